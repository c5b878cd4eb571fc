#pragma once

#include <memory>
#include <vector>

#include "core/apGlobalDefinitions.h"
#include "core/apMath2d.h"
#include "platform/apPlatformTypes.h"

namespace qv {

class TBitmapBrush;
class TMovementLockProcessor;
class TPolygon2d;
class TSymmetry;

using TPolygon2dList = std::vector<std::unique_ptr<TPolygon2d>>;

// Turns one brush position, line, curve or polygon into all its symmetric
// copies. Index 0 of every result is the input itself; the copies follow in
// the symmetry's point order. With a brush, positions are the brush's
// top-left corners for its handle at the (mirrored) position, ready for
// painting; the copies are snapped by the movement lock processor's grid lock
// when one is given (the input itself never is).
class TSymmetryUtils {
public:
    // The number of copies including the input: the symmetry's target count
    // when it is enabled, else 1.
    static int32_t getCopyCount(const TSymmetry& symmetry);

    static TPointArray getSymmetryPoints(const TBitmapBrush& brush, const TSymmetry& symmetry,
                                         TMovementLockProcessor* movementLockProcessor,
                                         const TFloatPoint& startPosition);
    static TLinePointsArray getSymmetryLines(const TBitmapBrush& brush, const TSymmetry& symmetry,
                                             TMovementLockProcessor* movementLockProcessor,
                                             const TFloatPoint& startPosition,
                                             const TFloatPoint& endPosition);
    static TCurvePointsArray getSymmetryCurves(const TBitmapBrush& brush, const TSymmetry& symmetry,
                                               TMovementLockProcessor* movementLockProcessor,
                                               const TFloatPoint& startPosition,
                                               const TFloatPoint& endPosition,
                                               const TFloatPoint& curvingPoint);
    // Pixel positions without a brush: the ends are floored first and the
    // copies are the floored images of the floored ends.
    static TLinePointsArray getSymmetryLines(const TSymmetry& symmetry, const TFloatPoint& startPosition,
                                             const TFloatPoint& endPosition);
    // One polygon per point of the symmetry (enabled or not): polygon k holds
    // point k of every dot, so polygon 0 is a copy of the input.
    static TPolygon2dList getSymmetryPolygons(const TPolygon2d& polygon, const TSymmetry& symmetry);
};

} // namespace qv
