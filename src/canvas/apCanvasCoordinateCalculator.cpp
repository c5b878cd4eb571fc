/*
 * A calculator is a snapshot of one view's canvas and project viewports, scale and pixel size,
 * built by build() and never changed afterwards. Every conversion offsets a position by one
 * viewport's origin and scales it through toCanvas or toProject. Those two divide or multiply by n
 * when zoomDivisor recognises the scale as 1/n, and otherwise use scale × pixel size. Rectangles
 * are converted corner by corner and their width and height rebuilt, clamped to int32. Conversions
 * back to project space first check isInvertible.
 */
#include "canvas/apCanvasCoordinateCalculator.h"

#include <cmath>

#include "canvas/apCanvasMath.h"
#include "canvas/apCanvasTypes.h"

namespace qv {

using apCanvasMath::clampToInt32;
using apCanvasMath::roundHalfAway;
using apCanvasMath::truncToInt;
using apCanvasMath::zoomDivisor;

namespace {

TPoint undefinedPoint() {
    return TPoint{kUndefinedCoordinate, kUndefinedCoordinate};
}

// Rounded down, with TFloatPoint's tolerance for fractions within 1e-6.
TPoint floorPoint(const TFloatPoint& point) {
    return point.intPoint(false);
}

} // namespace

TCanvasCoordinateCalculator TCanvasCoordinateCalculator::build(const TRectangle& viewPortCanvas,
                                                               const TRectangle& viewPortProject,
                                                               double scale, TPoint pixelSize) {
    // Nothing is validated here: a zero scale or pixel size is stored as it is, and only the
    // conversions back to project space guard against it.
    TCanvasCoordinateCalculator calculator;
    calculator.FViewPortCanvas = viewPortCanvas;
    calculator.FViewPortProject = viewPortProject;
    calculator.FScale = scale;
    calculator.FPixelSize = pixelSize;
    return calculator;
}

TCanvasCoordinateCalculator
TCanvasCoordinateCalculator::build(const ICanvasViewInformation& canvasInformation) {
    return build(canvasInformation.getViewPortCanvas(), canvasInformation.getViewPortProject(),
                 canvasInformation.getScale(), canvasInformation.getPixelSize());
}

// At a zoom of 1/n a distance is multiplied or divided by n, which is exact:
// screen column k of the viewport is project column k x n, as the screen
// shows it, never the one before.
double TCanvasCoordinateCalculator::toCanvas(double projectDistance, int32_t pixelSize) const {
    // For example, at a scale of 1/3 with pixel size 1, a distance of 9 becomes 9 × 1 / 3 = 3
    // exactly, while multiplying by a rounded 0.333… could land just below 3.
    const int32_t n = zoomDivisor(FScale);
    if (n > 0) return projectDistance * pixelSize / n;
    return projectDistance * FScale * pixelSize;
}

double TCanvasCoordinateCalculator::toProject(double canvasDistance, int32_t pixelSize) const {
    const int32_t n = zoomDivisor(FScale);
    // For example, at a scale of 1/3 with pixel size 2, a canvas distance of 4 becomes 4 × 3 / 2 =
    // 6 project pixels.
    if (n > 0) return canvasDistance * n / pixelSize;
    return canvasDistance / FScale / pixelSize;
}

bool TCanvasCoordinateCalculator::isInvertible() const {
    // Scales within 1e-6 of zero count as zero, so toProject never divides by a near-zero scale.
    return FPixelSize.x != 0 && FPixelSize.y != 0 && std::fabs(FScale) > 0.000001;
}

TPoint TCanvasCoordinateCalculator::projectToCanvas(TPoint position) const {
    const double x =
        FViewPortCanvas.left + toCanvas(double(position.x) - FViewPortProject.left, FPixelSize.x);
    const double y = FViewPortCanvas.top + toCanvas(double(position.y) - FViewPortProject.top, FPixelSize.y);
    // Rounding is half away from zero: 2.5 gives 3 and -2.5 gives -3.
    return TPoint{roundHalfAway(x), roundHalfAway(y)};
}

TPoint TCanvasCoordinateCalculator::projectToCanvas(const TFloatPoint& position, bool round) const {
    if (position.isEmpty()) return undefinedPoint();
    // Computed in double precision, then held in single precision.
    const float x = static_cast<float>(FViewPortCanvas.left +
                                       toCanvas(position.Fx - FViewPortProject.left, FPixelSize.x));
    const float y =
        static_cast<float>(FViewPortCanvas.top + toCanvas(position.Fy - FViewPortProject.top, FPixelSize.y));
    // Truncation cuts toward zero, so -1.5 gives -1, whereas rounding gives -2.
    if (round) return TPoint{roundHalfAway(x), roundHalfAway(y)};
    return TPoint{truncToInt(x), truncToInt(y)};
}

TRectangle TCanvasCoordinateCalculator::projectToCanvas(const TRectangle& projectArea) const {
    if (projectArea.isEmpty()) return TRectangle::emptyRectangle();
    const TPoint topLeft = projectToCanvas(projectArea.getTopLeft());
    TPoint bottomRight;
    // At a scale of 1 or below, the last project pixel's canvas position is widened by the pixel
    // size minus 1. With scale 1, pixel size 2 and both viewports at 0, an area from 0 with width
    // 3 has its right edge 2 at canvas 4, so the bottom-right is 5 and the width 6.
    if (FScale <= 1.0) {
        const TPoint last = projectToCanvas(TPoint{projectArea.getRight(), projectArea.getBottom()});
        bottomRight = TPoint{clampToInt32(double(last.x) + FPixelSize.x - 1),
                             clampToInt32(double(last.y) + FPixelSize.y - 1)};
    } else {
        // When zoomed in, the position just past the area is converted and 1 is subtracted, so the
        // last project pixel's whole block is covered. With scale 3 and pixel size 1, an area from
        // 0 with width 2 ends before canvas 6, giving a width of 6.
        const TPoint after =
            projectToCanvas(TPoint{clampToInt32(double(projectArea.left) + projectArea.width),
                                   clampToInt32(double(projectArea.top) + projectArea.height)});
        bottomRight = TPoint{clampToInt32(double(after.x) - 1), clampToInt32(double(after.y) - 1)};
    }
    // Clamping keeps the rebuilt width and height within int32 even for areas at the coordinate
    // limits.
    return TRectangle::fromValues(topLeft.x, topLeft.y, clampToInt32(double(bottomRight.x) - topLeft.x + 1),
                                  clampToInt32(double(bottomRight.y) - topLeft.y + 1));
}

int32_t TCanvasCoordinateCalculator::projectToCanvas(int32_t projectPixelCount,
                                                     TPixelCountOrientation orientation) const {
    switch (orientation) {
    case TPixelCountOrientation::pcoHorizontal:
        return roundHalfAway(toCanvas(double(projectPixelCount), FPixelSize.x));
    case TPixelCountOrientation::pcoVertical:
        return roundHalfAway(toCanvas(double(projectPixelCount), FPixelSize.y));
    }
    // Only an orientation value outside the two enumerators reaches this line.
    return 0;
}

TFloatPoint TCanvasCoordinateCalculator::canvasToProject(TPoint position) const {
    // Returning before toProject keeps a zero pixel size or scale from being divided by.
    if (!isInvertible()) return TFloatPoint{0.0, 0.0};
    return TFloatPoint{
        toProject(double(position.x) - FViewPortCanvas.left, FPixelSize.x) + FViewPortProject.left,
        toProject(double(position.y) - FViewPortCanvas.top, FPixelSize.y) + FViewPortProject.top};
}

TRectangle TCanvasCoordinateCalculator::canvasToProject(const TRectangle& canvasArea) const {
    if (canvasArea.isEmpty()) return TRectangle::emptyRectangle();
    // With scale 2 and pixel size 1, canvas 0 to 5 maps to project 0 and 2.5; rounding down gives
    // 0 and 2, so the width is 3.
    const TPoint topLeft = floorPoint(canvasToProject(canvasArea.getTopLeft()));
    const TPoint bottomRight =
        floorPoint(canvasToProject(TPoint{canvasArea.getRight(), canvasArea.getBottom()}));
    return TRectangle::fromValues(topLeft.x, topLeft.y, clampToInt32(double(bottomRight.x) - topLeft.x + 1),
                                  clampToInt32(double(bottomRight.y) - topLeft.y + 1));
}

int32_t TCanvasCoordinateCalculator::canvasToProject(int32_t canvasPixelCount,
                                                     TPixelCountOrientation orientation) const {
    if (!isInvertible()) return 0;
    switch (orientation) {
    case TPixelCountOrientation::pcoHorizontal:
        // Truncation drops partial project pixels: at scale 2 with pixel size 1, 5 canvas pixels
        // give 2.5, then 2.
        return truncToInt(toProject(double(canvasPixelCount), FPixelSize.x));
    case TPixelCountOrientation::pcoVertical:
        return truncToInt(toProject(double(canvasPixelCount), FPixelSize.y));
    }
    return 0;
}

} // namespace qv
