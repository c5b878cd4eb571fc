/*
 * While an overlay is marked changed, both its last drawn areas and its pending ones are reported
 * for redrawing, so stale pixels get erased.
 */
#include "document/layers/laProjectOverlay.h"

namespace qv {

void TProjectOverlay::setVisible(bool value) {
    if (value != FVisible) FHasChanged = true;
    FVisible = value;
}

void TProjectOverlay::collectPendingRenderAreas(TRectangleList& modifiedAreas) const {
    if (!FHasChanged) return;
    modifiedAreas.append(FPreviousRenderAreas);
    modifiedAreas.append(FPendingRenderAreas);
}

void TProjectOverlay::finalizeRendering() {
    // An unchanged overlay keeps its previous areas.
    if (FHasChanged) FPreviousRenderAreas.assign(FPendingRenderAreas);
    FPendingRenderAreas.clear();
    FHasChanged = false;
}

} // namespace qv
