/*
 * Keeps a stippled line between two project positions as a canvas element and draws it into canvas
 * bitmaps. showDirectionLine and hideDirectionLine queue the line's project area, grown by one, as
 * a pending update area around each change, so the old and new places both get repainted. render
 * converts both ends to canvas coordinates once. It then has drawStippledLine walk the whole line
 * for each requested area, clipped to that area.
 */
#include "canvas/apDirectionLineCanvasOverlay.h"

#include <algorithm>
#include <cmath>

#include "canvas/apCanvasCoordinateCalculator.h"
#include "canvas/apCanvasMath.h"
#include "canvas/apCanvasTypes.h"
#include "pixeldata/apBaseBitmap.h"

namespace qv {

TDirectionLineCanvasOverlay::TDirectionLineCanvasOverlay(const std::string& id, int32_t zOrderPosition)
    : TCanvasElement(id, zOrderPosition), FProjectPos1(TFloatPoint::asEmpty()),
      FProjectPos2(TFloatPoint::asEmpty()) {
    setVisible(true);
}

void TDirectionLineCanvasOverlay::showDirectionLine(const TFloatPoint& position1,
                                                    const TFloatPoint& position2) {
    // The same ends while active change nothing, and no repaint is queued.
    if (FActive && position1.equals(FProjectPos1) && position2.equals(FProjectPos2)) return;
    // The old area is queued only when the line was shown, before the ends move.
    if (FActive) addPendingUpdateArea(getProjectArea());
    FProjectPos1 = position1;
    FProjectPos2 = position2;
    FActive = true;
    addPendingUpdateArea(getProjectArea());
}

void TDirectionLineCanvasOverlay::hideDirectionLine() {
    // The area is queued before the flag drops, so the next repaint removes the drawn line.
    addPendingUpdateArea(getProjectArea());
    FActive = false;
}

TRectangle
TDirectionLineCanvasOverlay::getCanvasArea(const ICanvasViewInformation* canvasViewInformation) const {
    if (canvasViewInformation == nullptr || FProjectPos1.isEmpty() || FProjectPos2.isEmpty())
        return TRectangle::emptyRectangle();
    const auto calculator = TCanvasCoordinateCalculator::build(*canvasViewInformation);
    TRectangle area = TRectangle::fromPoints(calculator.projectToCanvas(FProjectPos1, true),
                                             calculator.projectToCanvas(FProjectPos2, true));
    // Grown by one pixel on each side so the rounded end pixels lie inside.
    return area.increase(1);
}

TRectangle
TDirectionLineCanvasOverlay::getProjectArea(const ICanvasViewInformation* /*canvasViewInformation*/) const {
    if (FProjectPos1.isEmpty() || FProjectPos2.isEmpty()) return TRectangle::emptyRectangle();
    TRectangle area = TRectangle::fromPoints(FProjectPos1, FProjectPos2);
    return area.increase(1);
}

void TDirectionLineCanvasOverlay::drawStippledLine(TBaseBitmap& bitmap, const TFloatPoint& from,
                                                   const TFloatPoint& to, const TRectangle& clipArea) {
    if (from.isEmpty() || to.isEmpty()) return;
    TRectangle clip = clipArea;
    clip.clip(bitmap.getSizeAsRectangle());
    if (clip.isEmpty()) return;
    const double dx = to.Fx - from.Fx;
    const double dy = to.Fy - from.Fy;
    // The step count is the larger axis distance rounded up, so successive samples move at most
    // one pixel per axis. From (0,0) to (5,2) this gives 5 steps and 6 pixels.
    const double steps = std::ceil(std::max(std::fabs(dx), std::fabs(dy)));
    // A line longer than any canvas is a caller's mistake; keep the walk bounded.
    if (!(steps < 1e7)) return;
    const int64_t count = int64_t(steps);
    for (int64_t i = 0; i <= count; ++i) {
        // With count zero a single pixel is drawn at the start.
        const double t = count == 0 ? 0.0 : double(i) / double(count);
        const int32_t x = apCanvasMath::roundHalfAway(from.Fx + dx * t);
        const int32_t y = apCanvasMath::roundHalfAway(from.Fy + dy * t);
        // The pattern index counts from the start end, including pixels outside the clip. The
        // stipple therefore stays in the same phase whichever areas are repainted.
        if (clip.isInArea(x, y))
            bitmap.setPixel(x, y, cStipplePattern[size_t(i % int64_t(cStipplePattern.size()))]);
    }
}

void TDirectionLineCanvasOverlay::render(const TRectangleList& areas, TBaseBitmap& canvasBitmap,
                                         const ICanvasViewInformation* canvasViewInformation) {
    if (!FActive || canvasViewInformation == nullptr || FProjectPos1.isEmpty() || FProjectPos2.isEmpty())
        return;
    const auto calculator = TCanvasCoordinateCalculator::build(*canvasViewInformation);
    const TFloatPoint from = TFloatPoint::from(calculator.projectToCanvas(FProjectPos1, true));
    const TFloatPoint to = TFloatPoint::from(calculator.projectToCanvas(FProjectPos2, true));
    for (int32_t i = 0; i < areas.getCount(); ++i) {
        // Areas arrive in project coordinates. Each is grown by one after conversion so pixels on
        // its edge are redrawn.
        TRectangle clipArea = calculator.projectToCanvas(areas.get(i));
        if (clipArea.isEmpty()) continue;
        drawStippledLine(canvasBitmap, from, to, clipArea.increase(1));
    }
}

} // namespace qv
