/*
 * Turns a drag from a stroke start to a stroke end into a pixel rectangle by applying, in a fixed
 * order, the square or aspect-ratio proportion, the centred mirror, the isometric or even-step
 * lock and the project's snap grid. Each step works on the integer pixels of the stroke, and the
 * result is then put back at the cursor's sub-pixel fraction. The stored start, end and
 * top-left-aligned rectangle feed the corner, centre and edge queries below, which return the
 * stroke positions or the unchanged input while no rectangle is set.
 */
#include "tools/apBoundingRectangleDefinition.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "core/apLine.h"
#include "document/project/prProject.h"
#include "tools/framework/apCanvasTool.h"
#include "tools/framework/apToolUtils.h"

namespace qv {

namespace boundingrectangle {

// Pixel arithmetic runs in 64 bits; a result outside the 32-bit range
// stops at its edge.
int32_t clampToInt32(int64_t value) {
    return int32_t(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

int32_t clampToInt32(double value) {
    // NaN is the only value that is not equal to itself; it maps to 0, since clamping it would
    // give no defined result.
    if (value != value) return 0;
    return int32_t(std::clamp(value, double(std::numeric_limits<int32_t>::min()),
                              double(std::numeric_limits<int32_t>::max())));
}

int64_t absolute(int64_t value) {
    return value < 0 ? -value : value;
}

} // namespace boundingrectangle

using boundingrectangle::absolute;
using boundingrectangle::clampToInt32;

TBoundingRectangleDefinition::TBoundingRectangleDefinition(const TCanvasTool* owner) : FCanvasTool(owner) {}

void TBoundingRectangleDefinition::reset() {
    FDotWidth = 1;
    FDotHeight = 1;
    FStrokeStartPosition = TFloatPoint::asEmpty();
    FStrokeEndPosition = TFloatPoint::asEmpty();
    FEffectiveStartPosition = TFloatPoint::asEmpty();
    FEffectiveEndPosition = TFloatPoint::asEmpty();
    FTopLeftAlignedRectangle = TRectangle::emptyRectangle();
    FSquareMode = false;
    FCenteredMode = false;
    FAspectRatio = TPoint{0, 0};
}

void TBoundingRectangleDefinition::updateBoundingRectangle(TPoint strokeStartPosition,
                                                           TPoint strokePosition) {
    updateBoundingRectangle(TFloatPoint::from(strokeStartPosition), TFloatPoint::from(strokePosition));
}

void TBoundingRectangleDefinition::updateBoundingRectangle(const TFloatPoint& newStrokeStartPosition,
                                                           const TFloatPoint& newStrokeEndPosition) {
    // An empty start clears every state field, including the modes and the aspect ratio.
    if (newStrokeStartPosition.isEmpty()) {
        reset();
        return;
    }
    FStrokeStartPosition = newStrokeStartPosition;
    // A missing end collapses the drag to a single point at the start.
    FStrokeEndPosition = newStrokeEndPosition.isEmpty() ? newStrokeStartPosition : newStrokeEndPosition;

    const TPoint strokeStartPixel = FStrokeStartPosition.intPoint(false);
    TPoint s = strokeStartPixel;
    TPoint e = FStrokeEndPosition.intPoint(false);
    const int64_t dx = int64_t(e.x) - s.x;
    const int64_t dy = int64_t(e.y) - s.y;
    // A zero delta counts as positive, so a square drawn from a flat drag grows right and down.
    const int64_t signX = dx < 0 ? -1 : 1;
    const int64_t signY = dy < 0 ? -1 : 1;

    // 1. Proportion: the square wins over the aspect ratio.
    if (FSquareMode) {
        const int64_t w = absolute(dx);
        const int64_t h = absolute(dy);
        // The longer side wins: with dx 3 and dy -7, e.x becomes s.x + 7, giving a 7 by 7 square.
        if (h > w)
            e.x = clampToInt32(s.x + signX * h);
        else
            e.y = clampToInt32(s.y + signY * w);
    } else if (FAspectRatio.x != 0 || FAspectRatio.y != 0) {
        const int64_t ax = absolute(FAspectRatio.x);
        const int64_t ay = absolute(FAspectRatio.y);
        // Exact for every drag a canvas can hold; beyond that the product
        // cannot overflow in floating point.
        if (ay > ax)
            e.x = clampToInt32(s.x +
                               std::trunc(double(signX) * double(absolute(dy)) * double(ax) / double(ay)));
        else
            e.y = clampToInt32(s.y +
                               std::trunc(double(signY) * double(absolute(dx)) * double(ay) / double(ax)));
    }

    // 2. Centred: the start pixel is the middle, the rectangle grows both ways.
    if (FCenteredMode) s = TPoint{clampToInt32(2 * int64_t(s.x) - e.x), clampToInt32(2 * int64_t(s.y) - e.y)};

    // 3. The lock: the end against the start as dragged, then the (mirrored)
    // start against the new end.
    const bool locked = FLockType != TLockType::ltNone;
    if (FLockType == TLockType::ltIsometric) {
        // The end is locked against the start pixel as dragged, not the mirrored one, and the
        // start is then locked against that end so both corners obey the lock.
        e = TLine::applyIsomentricLock(strokeStartPixel, e);
        s = TLine::applyIsomentricLock(e, s);
    } else if (FLockType == TLockType::ltEvenStep) {
        e = TLine::applyEvenSteppingLock(strokeStartPixel, e);
        s = TLine::applyEvenSteppingLock(e, s);
    }

    // 4. The snap grid fits the brush, not its handle.
    TProject* project = FCanvasTool != nullptr ? FCanvasTool->getActiveProject() : nullptr;
    if (project != nullptr && TToolUtils::projectRequiresSnapGridAction(*project)) {
        // The offset is removed before the grid correction and added back after it, so the grid is
        // fitted to the brush's corner rather than to the point being held.
        s = TPoint{clampToInt32(int64_t(s.x) - FOffset.x), clampToInt32(int64_t(s.y) - FOffset.y)};
        e = TPoint{clampToInt32(int64_t(e.x) - FOffset.x), clampToInt32(int64_t(e.y) - FOffset.y)};
        TToolUtils::correctSnapGridBounds(*project, s, e, FDotWidth, FDotHeight, FAutoEnlargeSnapGrid);
        s = TPoint{clampToInt32(int64_t(s.x) + FOffset.x), clampToInt32(int64_t(s.y) + FOffset.y)};
        e = TPoint{clampToInt32(int64_t(e.x) + FOffset.x), clampToInt32(int64_t(e.y) + FOffset.y)};
    }

    // 5. The constrained pixels at the cursor's sub-pixel place.
    FEffectiveStartPosition = TFloatPoint::from(s).realignByFraction(FStrokeStartPosition);
    // Under a lock the end takes the start's fraction, so both corners share one sub-pixel offset
    // and the locked angle holds.
    FEffectiveEndPosition =
        TFloatPoint::from(e).realignByFraction(locked ? FStrokeStartPosition : FStrokeEndPosition);
    FTopLeftAlignedRectangle = TRectangle::fromPoints(FEffectiveStartPosition, FEffectiveEndPosition);
}

TPoint TBoundingRectangleDefinition::getOpposite(TPoint position) const {
    const TRectangle& r = FTopLeftAlignedRectangle;
    if (r.isEmpty()) return position;
    // right and bottom are the last pixels inside the rectangle, not one past them.
    const int32_t right = clampToInt32(int64_t(r.left) + r.width - 1);
    const int32_t bottom = clampToInt32(int64_t(r.top) + r.height - 1);
    // Only the four corners have an opposite; any other point comes back unchanged.
    if (position == TPoint{r.left, r.top}) return TPoint{right, bottom};
    if (position == TPoint{right, r.top}) return TPoint{r.left, bottom};
    if (position == TPoint{right, bottom}) return TPoint{r.left, r.top};
    if (position == TPoint{r.left, bottom}) return TPoint{right, r.top};
    return position;
}

TFloatPoint TBoundingRectangleDefinition::getCenterPosition() const {
    const TRectangle& r = FTopLeftAlignedRectangle;
    if (r.isEmpty()) return FStrokeEndPosition;
    // The middle can fall on a half pixel: left 2 and width 5 give 4.5.
    return TFloatPoint::from(r.left + r.width / 2.0, r.top + r.height / 2.0);
}

TFloatPoint TBoundingRectangleDefinition::getDiagonalStartPosition() const {
    if (!FCenteredMode || FStrokeStartPosition.isEmpty() || FStrokeEndPosition.isEmpty())
        return FStrokeStartPosition;
    // In centred mode the diagonal runs from the mirrored start, worked out in floats so the
    // sub-pixel place is kept: start (10.5,10) and end (14,13) give (7,7).
    return TFloatPoint::from(2 * FStrokeStartPosition.Fx - FStrokeEndPosition.Fx,
                             2 * FStrokeStartPosition.Fy - FStrokeEndPosition.Fy);
}

TFloatPoint TBoundingRectangleDefinition::getRightEdgeCenter() const {
    if (FStrokeStartPosition.isEmpty() || FStrokeEndPosition.isEmpty()) return TFloatPoint::asEmpty();
    // The right edge is the larger of the two x values, and its height is the mean of the stroke's
    // y values.
    return TFloatPoint::from(std::max(FStrokeStartPosition.Fx, FStrokeEndPosition.Fx),
                             (FStrokeStartPosition.Fy + FStrokeEndPosition.Fy) / 2);
}

} // namespace qv
