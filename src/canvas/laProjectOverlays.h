#pragma once

#include <memory>
#include <string>
#include <vector>

#include "canvas/laProjectOverlay.h"

namespace qv {

// The ids of the overlays every layer stack carries, in their order.
inline constexpr const char* kBrushPreviewOverlayId = "brushPreview";
inline constexpr const char* kCommonFloatingPixelsOverlayId = "commonFloatingPixels";
inline constexpr const char* kProjectFloatingSelectionOverlayId = "projectFloatingSelection";
inline constexpr const char* kPixelTransformationOverlayId = "pixelTransformation";

// A layer stack's list of its overlays; it owns them.
class TProjectOverlays {
public:
    // Appends the overlay unless the list already holds it.
    void add(std::unique_ptr<TProjectOverlay> overlay);
    // The first overlay with exactly that id, or null.
    TProjectOverlay* find(const std::string& id) const;
    const std::vector<std::unique_ptr<TProjectOverlay>>& getOverlays() const { return FOverlays; }

private:
    std::vector<std::unique_ptr<TProjectOverlay>> FOverlays;
};

} // namespace qv
