/*
 * Holds the process-wide overlay factory table and a layer stack's owning list of overlays with
 * lookup by id. The factories are set once, and each stack later reads them to make its overlays.
 */
#include "document/layers/laProjectOverlays.h"

#include <algorithm>

namespace qv {

namespace {

TProjectOverlayFactories gProjectOverlayFactories;

} // namespace

void setProjectOverlayFactories(const TProjectOverlayFactories& factories) {
    gProjectOverlayFactories = factories;
}

const TProjectOverlayFactories& getProjectOverlayFactories() {
    return gProjectOverlayFactories;
}

IFloatingPixelsOverlay* findFloatingPixelsOverlay(const TProjectOverlays& overlays, const std::string& id) {
    // Null both when no overlay has the id and when the one found does not implement
    // IFloatingPixelsOverlay.
    return dynamic_cast<IFloatingPixelsOverlay*>(overlays.find(id));
}

void TProjectOverlays::add(std::unique_ptr<TProjectOverlay> overlay) {
    if (!overlay) return;
    // Duplicates are judged by pointer, not by id.
    const bool held = std::any_of(FOverlays.begin(), FOverlays.end(),
                                  [&](const auto& entry) { return entry.get() == overlay.get(); });
    if (!held) FOverlays.push_back(std::move(overlay));
}

TProjectOverlay* TProjectOverlays::find(const std::string& id) const {
    for (const auto& overlay : FOverlays) {
        if (overlay->getId() == id) return overlay.get();
    }
    return nullptr;
}

} // namespace qv
