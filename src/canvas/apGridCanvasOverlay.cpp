/*
 * Canvas element that paints the project's grids through a TGridRenderer on the work and preview
 * canvases only, with the entries' zoom limits applied.
 */
#include "canvas/apGridCanvasOverlay.h"

#include "appframe/apSystemPresets.h"
#include "canvas/apCanvasCoordinateCalculator.h"
#include "canvas/apCanvasTypes.h"
#include "canvas/apGridRenderer.h"

namespace qv {

TGridCanvasOverlay::TGridCanvasOverlay(const std::string& id, int32_t zOrderPosition, const TProject* project)
    : TCanvasElement(id, zOrderPosition), FProject(project) {
    setVisible(true);
}

bool TGridCanvasOverlay::isShownOnCanvas(const std::string& canvasId) const {
    // Each of the two canvases follows its own preset, read at every call; any other canvas id
    // never shows the grid.
    if (canvasId == cCanvasIdPreviewWindow) return appPresets.showGridInPreviewWindow;
    if (canvasId == cCanvasIdWorkWindow) return appPresets.showGridInMagnifyWindow;
    return false;
}

void TGridCanvasOverlay::render(const TRectangleList& areas, TBaseBitmap& canvasBitmap,
                                const ICanvasViewInformation* canvasViewInformation) {
    if (canvasViewInformation == nullptr) return;
    const auto calculator = TCanvasCoordinateCalculator::build(*canvasViewInformation);
    for (int32_t i = 0; i < areas.getCount(); ++i) {
        TRectangle area = areas.get(i);
        // A renderer is built for each area that stays non-empty after clipping to the visible
        // project area.
        area.clip(canvasViewInformation->getVisibleProjectArea());
        if (area.isEmpty()) continue;
        TGridRenderer renderer(FProject);
        renderer.render(canvasBitmap, calculator.projectToCanvas(area), area, *canvasViewInformation, true);
    }
}

} // namespace qv
