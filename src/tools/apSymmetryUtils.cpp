/*
 * Expands one brush position, line, curve or polygon into its symmetric copies. calculatePoints
 * fills a symmetry's own point list for one input point, so each function works on clones of the
 * given const symmetry, through clone or a TSymmetryPair. There is one clone for each input point
 * that must be held at the same time (start, end, curving point), and point k of each clone
 * together forms copy k. The brush variants turn every point into the brush's top-left corner with
 * getArea. In the brush and line variants, index 0 comes straight from the input, and only the
 * copies pass through the grid lock.
 */
#include "tools/apSymmetryUtils.h"

#include "core/apPolygon.h"
#include "core/apSymmetry.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apCursorActionProcessor.h"

namespace qv {

namespace {

// The brush's top-left for its handle at point index of the calculated
// symmetry, grid-locked when a processor is given.
TPoint brushTopLeftOfCopy(const TBitmapBrush& brush, const TSymmetry& calculated, int32_t index,
                          TMovementLockProcessor* movementLockProcessor) {
    // The handle position of copy index is snapped before the brush offset is applied, so the grid
    // lock works on the mirrored handle, not on the corner.
    TFloatPoint position = calculated.getPoint(index);
    if (movementLockProcessor != nullptr) movementLockProcessor->processGridLock(position);
    return brush.getArea(position).getTopLeft();
}

TPoint brushTopLeft(const TBitmapBrush& brush, const TFloatPoint& handlePosition) {
    return brush.getArea(handlePosition).getTopLeft();
}

} // namespace

int32_t TSymmetryUtils::getCopyCount(const TSymmetry& symmetry) {
    // A disabled symmetry yields 1, so callers get arrays that hold only the input.
    return symmetry.getEnabled() ? symmetry.getTargetResultPointCount() : 1;
}

TPointArray TSymmetryUtils::getSymmetryPoints(const TBitmapBrush& brush, const TSymmetry& symmetry,
                                              TMovementLockProcessor* movementLockProcessor,
                                              const TFloatPoint& startPosition) {
    const int32_t n = getCopyCount(symmetry);
    TPointArray result(static_cast<size_t>(n));
    // Index 0 needs no symmetry calculation and is never grid-locked.
    result[0] = brushTopLeft(brush, startPosition);
    if (n > 1) {
        // The clone is made only when there are copies; it is needed because calculatePoints
        // changes the symmetry it runs on, and the caller's symmetry stays const.
        std::unique_ptr<TSymmetry> copy = symmetry.clone();
        copy->calculatePoints(startPosition);
        for (int32_t k = 1; k < n; ++k)
            result[static_cast<size_t>(k)] = brushTopLeftOfCopy(brush, *copy, k, movementLockProcessor);
    }
    return result;
}

TLinePointsArray TSymmetryUtils::getSymmetryLines(const TBitmapBrush& brush, const TSymmetry& symmetry,
                                                  TMovementLockProcessor* movementLockProcessor,
                                                  const TFloatPoint& startPosition,
                                                  const TFloatPoint& endPosition) {
    const int32_t n = getCopyCount(symmetry);
    TLinePointsArray result(static_cast<size_t>(n));
    result[0] = TLinePoints{brushTopLeft(brush, startPosition), brushTopLeft(brush, endPosition)};
    if (n > 1) {
        // Two symmetries are used because start and end must each keep their own point list while
        // copy k pairs point k of both.
        TSymmetryPair pair(symmetry);
        pair.getSymmetry1().calculatePoints(startPosition);
        pair.getSymmetry2().calculatePoints(endPosition);
        for (int32_t k = 1; k < n; ++k)
            result[static_cast<size_t>(k)] =
                TLinePoints{brushTopLeftOfCopy(brush, pair.getSymmetry1(), k, movementLockProcessor),
                            brushTopLeftOfCopy(brush, pair.getSymmetry2(), k, movementLockProcessor)};
    }
    return result;
}

TCurvePointsArray TSymmetryUtils::getSymmetryCurves(const TBitmapBrush& brush, const TSymmetry& symmetry,
                                                    TMovementLockProcessor* movementLockProcessor,
                                                    const TFloatPoint& startPosition,
                                                    const TFloatPoint& endPosition,
                                                    const TFloatPoint& curvingPoint) {
    const int32_t n = getCopyCount(symmetry);
    TCurvePointsArray result(static_cast<size_t>(n));
    result[0] = TCurvePoints{brushTopLeft(brush, startPosition), brushTopLeft(brush, endPosition),
                             brushTopLeft(brush, curvingPoint)};
    if (n > 1) {
        TSymmetryPair pair(symmetry);
        // A third symmetry holds the curving point's list; the pair holds the two ends.
        std::unique_ptr<TSymmetry> curving = symmetry.clone();
        pair.getSymmetry1().calculatePoints(startPosition);
        pair.getSymmetry2().calculatePoints(endPosition);
        curving->calculatePoints(curvingPoint);
        for (int32_t k = 1; k < n; ++k)
            result[static_cast<size_t>(k)] =
                TCurvePoints{brushTopLeftOfCopy(brush, pair.getSymmetry1(), k, movementLockProcessor),
                             brushTopLeftOfCopy(brush, pair.getSymmetry2(), k, movementLockProcessor),
                             brushTopLeftOfCopy(brush, *curving, k, movementLockProcessor)};
    }
    return result;
}

TLinePointsArray TSymmetryUtils::getSymmetryLines(const TSymmetry& symmetry, const TFloatPoint& startPosition,
                                                  const TFloatPoint& endPosition) {
    const int32_t n = getCopyCount(symmetry);
    // Both ends become whole pixels before any symmetry is calculated, so each copy mirrors that
    // pixel; the copies are converted the same way afterwards.
    const TPoint start = startPosition.intPoint(false);
    const TPoint end = endPosition.intPoint(false);
    TLinePointsArray result(static_cast<size_t>(n));
    result[0] = TLinePoints{start, end};
    if (n > 1) {
        TSymmetryPair pair(symmetry);
        pair.getSymmetry1().calculatePoints(start);
        pair.getSymmetry2().calculatePoints(end);
        for (int32_t k = 1; k < n; ++k)
            result[static_cast<size_t>(k)] = TLinePoints{pair.getSymmetry1().getPoint(k).intPoint(false),
                                                         pair.getSymmetry2().getPoint(k).intPoint(false)};
    }
    return result;
}

TPolygon2dList TSymmetryUtils::getSymmetryPolygons(const TPolygon2d& polygon, const TSymmetry& symmetry) {
    // Unlike the other functions, this one ignores whether the symmetry is enabled: a disabled
    // symmetry still yields its full target count.
    const int32_t n = symmetry.getTargetResultPointCount();
    TPolygon2dList result;
    for (int32_t k = 0; k < n; ++k)
        result.push_back(std::make_unique<TPolygon2d>());
    std::unique_ptr<TSymmetry> copy = symmetry.clone();
    // Each dot runs through the same clone in turn, and point k of the dot is appended to polygon
    // k, so every polygon keeps the input's dot order. Example: a triangle under a four-point
    // symmetry gives four polygons of three dots each.
    for (int32_t i = 0; i < polygon.getDotCount(); ++i) {
        copy->calculatePoints(polygon.getDot(i));
        for (int32_t k = 0; k < n; ++k)
            result[static_cast<size_t>(k)]->addDot(copy->getPoint(k), true);
    }
    return result;
}

} // namespace qv
