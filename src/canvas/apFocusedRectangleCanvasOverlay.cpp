/*
 * Dims the project outside a focused rectangle and leaves the corner crosses to a
 * TSelectionCrossCanvasOverlay it owns. setFocusedArea queues the repaints, stores the area and
 * shows or hides both elements; render paints the four grey bands around the area, then the
 * crosses over them.
 */
#include "canvas/apFocusedRectangleCanvasOverlay.h"

#include "canvas/apCanvasCoordinateCalculator.h"
#include "canvas/apCanvasTypes.h"
#include "document/project/prProject.h"
#include "pixeldata/apBaseBitmap.h"

namespace qv {

TFocusedRectangleCanvasOverlay::TFocusedRectangleCanvasOverlay(const std::string& id, int32_t zOrderPosition,
                                                               const TProject* project)
    : TCanvasElement(id, zOrderPosition), FProject(project),
      FSelectionCrossOverlay(std::make_unique<TSelectionCrossCanvasOverlay>(std::string(), zOrderPosition)) {}

TFocusedRectangleCanvasOverlay::~TFocusedRectangleCanvasOverlay() = default;

TRectangle TFocusedRectangleCanvasOverlay::projectArea() const {
    return FProject != nullptr ? FProject->getSizeAsRectangle() : TRectangle::emptyRectangle();
}

void TFocusedRectangleCanvasOverlay::setVisible(bool value) {
    if (!FFocusedArea.isEmpty() && value != getVisible()) addPendingUpdateArea(FFocusedArea);
    TCanvasElement::setVisible(value);
}

void TFocusedRectangleCanvasOverlay::setFocusedArea(const TRectangle& area) {
    FSelectionCrossOverlay->setUpdateAreaRecorder(getUpdateAreaRecorder());
    // The dimming spans the whole project, so a shown overlay, or one being cleared, repaints all
    // of it before the area changes.
    if (getVisible() || area.isEmpty()) addPendingUpdateArea(projectArea());
    // Stored before setVisible so that its check sees the new area.
    FFocusedArea = area;
    const bool show = !area.isEmpty();
    setVisible(show);
    FSelectionCrossOverlay->setVisible(show);
    if (show) {
        // getRight and getBottom are the last pixels inside the area, so the crosses sit on its
        // corner pixels.
        FSelectionCrossOverlay->showCrossDot(1, area.getTopLeft());
        FSelectionCrossOverlay->showCrossDot(2, TPoint{area.getRight(), area.getBottom()});
    }
}

void TFocusedRectangleCanvasOverlay::render(const TRectangleList& areas, TBaseBitmap& canvasBitmap,
                                            const ICanvasViewInformation* canvasViewInformation) {
    if (FFocusedArea.isEmpty() || canvasViewInformation == nullptr) return;
    const auto calculator = TCanvasCoordinateCalculator::build(*canvasViewInformation);
    const TRectangle project = projectArea();
    const TRectangle& f = FFocusedArea;
    // For a project of 100 x 80 and an area at left 10, top 20, 30 x 40 (getRight 39, getBottom
    // 59) the bands are (0,0,100x20), (0,20,10x40), (40,20,60x40) and (0,60,100x20).
    const TRectangle bands[] = {
        TRectangle::fromValues(0, 0, project.width, f.top),
        TRectangle::fromValues(0, f.top, f.left, f.height),
        TRectangle::fromValues(f.getRight() + 1, f.top, project.width - f.getRight() - 1, f.height),
        TRectangle::fromValues(0, f.getBottom() + 1, project.width, project.height - f.getBottom() - 1)};
    const TPixelARGB grey(0xFF808080u);
    // Each band is clipped to each update area and to the viewport, then blended with opaque grey
    // at weight 128.
    for (int32_t i = 0; i < areas.getCount(); ++i) {
        const TRectangle area = areas.get(i);
        for (TRectangle band : bands) {
            band.clip(area);
            band.clip(canvasViewInformation->getViewPortProject());
            if (!band.isEmpty()) canvasBitmap.combine(calculator.projectToCanvas(band), grey, 128);
        }
    }
    FSelectionCrossOverlay->render(areas, canvasBitmap, canvasViewInformation);
}

} // namespace qv
