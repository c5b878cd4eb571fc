/*
 * Carries out the integer rectangle's construction, queries and in-place changes. Far edges are
 * taken as one-past positions in 64 bits through end64, and sums stored back into the fields
 * mostly go through wrap32. As a result, comparisons see the true edge while the stored results
 * fold as 32-bit sums do. Each method handles empty rectangles in its own way. overlapsWith and
 * isCovering both rest on getOverlay, which clips a copy of the argument.
 */
#include "core/apRectangle.h"

#include "core/apGlobalDefinitions.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace qv {

namespace {

constexpr int32_t kMaxInt = std::numeric_limits<int32_t>::max();

// The low 32 bits of a 64-bit value as a signed 32-bit integer: the result
// that 32-bit arithmetic gives when it wraps around.
int32_t wrap32(int64_t value) {
    // 2147483647 + 1 held in 64 bits becomes -2147483648 here.
    return static_cast<int32_t>(static_cast<uint32_t>(value));
}

// One past the last pixel along an axis, without 32-bit wrap.
int64_t end64(int32_t position, int32_t size) {
    // Left 10 and width 5 give 15; the last pixel is 14.
    return int64_t{position} + size;
}

} // namespace

TRectangle TRectangle::fromValues(int32_t left, int32_t top, int32_t width, int32_t height) {
    return TRectangle{left, top, width, height};
}

TRectangle TRectangle::fromValues(int32_t width, int32_t height) {
    return TRectangle{0, 0, width, height};
}

TRectangle TRectangle::fromValues(TPoint topLeft, int32_t width, int32_t height) {
    return TRectangle{topLeft.x, topLeft.y, width, height};
}

TRectangle TRectangle::fromDots(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    // The difference is taken in 64 bits before the plus one; corners (5, 8) and (2, 3) give left
    // 2, top 3, width 4, height 6.
    return TRectangle{std::min(x1, x2), std::min(y1, y2), wrap32(std::abs(int64_t{x2} - x1) + 1),
                      wrap32(std::abs(int64_t{y2} - y1) + 1)};
}

TRectangle TRectangle::fromPoints(TPoint point1, TPoint point2) {
    return fromDots(point1.x, point1.y, point2.x, point2.y);
}

TRectangle TRectangle::fromPoints(const TFloatPoint& point1, const TFloatPoint& point2) {
    if (point1.isEmpty() || point2.isEmpty()) return gEmptyRectangle;
    return fromPoints(point1.intPoint(false), point2.intPoint(false));
}

TRectangle TRectangle::fromPoints(const TFloatPoint& point1) {
    return fromValues(point1.intPoint(false), 1, 1);
}

TRectangle TRectangle::fromRect(const TRect& rect) {
    return fromDots(rect.left, rect.top, rect.right, rect.bottom);
}

bool TRectangle::isOutOfBounds() const {
    // Left 2147483640 with width 10 ends at 2147483650, which wraps to -2147483646, so this is
    // true; a non-positive left or top is never flagged.
    return (left > 0 && wrap32(end64(left, width)) <= 0) || (top > 0 && wrap32(end64(top, height)) <= 0);
}

int64_t TRectangle::getSize() const {
    // 65536 x 65536 gives 4294967296, which a 32-bit product could not hold.
    return isEmpty() ? 0 : int64_t{width} * height;
}

int32_t TRectangle::getRight() const {
    return isEmpty() ? kMaxInt : wrap32(end64(left, width) - 1);
}

int32_t TRectangle::getBottom() const {
    return isEmpty() ? kMaxInt : wrap32(end64(top, height) - 1);
}

TPoint TRectangle::getTopRight() const {
    // There is no emptiness check here: a width of 0 gives left - 1 as the right column.
    return TPoint{wrap32(end64(left, width) - 1), top};
}

TPoint TRectangle::getBottomLeft() const {
    return TPoint{left, wrap32(end64(top, height) - 1)};
}

TPoint TRectangle::getBottomRight() const {
    if (isEmpty()) return TPoint{0, 0};
    return TPoint{wrap32(end64(left, width) - 1), wrap32(end64(top, height) - 1)};
}

TFloatPoint TRectangle::getCenter() const {
    if (isEmpty()) return TFloatPoint::asEmpty();
    // Halves in floating point, so left 0 and width 3 give 1.5.
    return TFloatPoint::from(left + width / 2.0, top + height / 2.0);
}

TFloatPoint TRectangle::getRightEdgeCenter() const {
    if (isEmpty()) return TFloatPoint::asEmpty();
    // The x is the last column itself, not the far edge: left 0 and width 4 give 3.0.
    return TFloatPoint::from(static_cast<double>(end64(left, width) - 1), top + height / 2.0);
}

void TRectangle::getPositions(int32_t& outLeft, int32_t& outTop, int32_t& outRight,
                              int32_t& outBottom) const {
    outLeft = left;
    outTop = top;
    outRight = wrap32(end64(left, width) - 1);
    outBottom = wrap32(end64(top, height) - 1);
}

void TRectangle::getPositions(TPoint& topLeft, TPoint& bottomRight) const {
    getPositions(topLeft.x, topLeft.y, bottomRight.x, bottomRight.y);
}

TRect TRectangle::asRect(bool innerBounds) const {
    if (isEmpty()) return TRect{kMaxInt, kMaxInt, kMaxInt, kMaxInt};
    const int64_t inset = innerBounds ? 1 : 0;
    return TRect{left, top, wrap32(end64(left, width) - inset), wrap32(end64(top, height) - inset)};
}

bool TRectangle::isInArea(int32_t x, int32_t y) const {
    // Far edges are compared in 64 bits, so a rectangle reaching 2147483647 still contains its
    // last column; with a zero size no x passes both tests.
    return left <= x && x < end64(left, width) && top <= y && y < end64(top, height);
}

TPoint TRectangle::getMatchingInArea(TPoint position) const {
    if (isInArea(position)) return position;
    // An empty rectangle contains nothing and so always lands here. Otherwise each axis is
    // clamped: rectangle 0, 0, 10, 10 and position (15, -3) give (9, 0).
    if (isEmpty()) return gUndefinedPoint;
    // Clamped against the unwrapped far edges, which never lie before the near ones.
    return TPoint{static_cast<int32_t>(std::clamp<int64_t>(position.x, left, end64(left, width) - 1)),
                  static_cast<int32_t>(std::clamp<int64_t>(position.y, top, end64(top, height) - 1))};
}

TRectangle TRectangle::getOverlay(const TRectangle& rectangle) const {
    // The argument is clipped, not this rectangle, so the result keeps the argument's position
    // wherever nothing is cut.
    TRectangle result = rectangle;
    result.clip(*this);
    return result;
}

bool TRectangle::overlapsWith(const TRectangle& rectangle) const {
    return !getOverlay(rectangle).isEmpty();
}

bool TRectangle::isCovering(const TRectangle& rectangle) const {
    // Comparing sizes is enough because clipping only cuts; an unchanged size means nothing lay
    // outside.
    return getOverlay(rectangle).sizeEquals(rectangle);
}

bool TRectangle::intersectsWith(const TRectangle& rectangle) const {
    const int64_t x1 = rectangle.left;
    const int64_t y1 = rectangle.top;
    const int64_t x2 = end64(rectangle.left, rectangle.width) - 1;
    const int64_t y2 = end64(rectangle.top, rectangle.height) - 1;
    const int64_t right = end64(left, width);
    const int64_t bottom = end64(top, height);
    auto inside = [&](int64_t x, int64_t y) { return left <= x && x < right && top <= y && y < bottom; };
    return inside(x1, y1) || inside(x2, y1) || inside(x1, y2) || inside(x2, y2);
}

bool TRectangle::canAttach(const TRectangle& rectangle) const {
    const TRectangle& r = rectangle;
    // (0, 0, 10, 5) and (10, 0, 4, 5) share a column edge and give true; the second test handles
    // rows the same way.
    if (top == r.top && height == r.height &&
        (r.left == end64(left, width) || end64(r.left, r.width) == left))
        return true;
    return left == r.left && width == r.width &&
           (r.top == end64(top, height) || end64(r.top, r.height) == top);
}

TRectangle& TRectangle::setEmpty() {
    *this = TRectangle{};
    return *this;
}

TRectangle& TRectangle::move(int32_t x, int32_t y) {
    left = wrap32(int64_t{left} + x);
    top = wrap32(int64_t{top} + y);
    return *this;
}

TRectangle& TRectangle::increase() {
    // increase(1) would turn 4, 4, 0, 0 into 3, 3, 2, 2; this overload leaves it empty.
    if (!isEmpty()) increase(1);
    return *this;
}

TRectangle& TRectangle::increase(int32_t borderSize) {
    return increase(borderSize, borderSize);
}

TRectangle& TRectangle::increase(int32_t leftRight, int32_t topBottom) {
    left = wrap32(int64_t{left} - leftRight);
    top = wrap32(int64_t{top} - topBottom);
    // A negative value shrinks: increase(-1) on 0, 0, 10, 10 gives 1, 1, 8, 8.
    width = wrap32(int64_t{width} + 2 * int64_t{leftRight});
    height = wrap32(int64_t{height} + 2 * int64_t{topBottom});
    return *this;
}

TRectangle& TRectangle::enlarge(int32_t byWidth, int32_t byHeight) {
    if (isEmpty()) return *this;
    // Absolute values are used, so the rectangle only grows: enlarge(-2, 3) on 5, 5, 10, 10 gives
    // 3, 2, 14, 16.
    const int64_t dx = std::abs(int64_t{byWidth});
    const int64_t dy = std::abs(int64_t{byHeight});
    left = wrap32(left - dx);
    top = wrap32(top - dy);
    width = wrap32(width + 2 * dx);
    height = wrap32(height + 2 * dy);
    return *this;
}

TRectangle& TRectangle::shrink(int32_t borderSize) {
    const int64_t twice = 2 * int64_t{borderSize};
    auto shrinkAxis = [&](int32_t& position, int32_t& size) {
        // Width 5 with border 3 needs 6, so the width becomes 0 and left stays; width 10 gives
        // left + 3 and width 4.
        if (size < twice) {
            size = 0;
        } else {
            position = wrap32(int64_t{position} + borderSize);
            size = wrap32(size - twice);
        }
    };
    shrinkAxis(left, width);
    shrinkAxis(top, height);
    return *this;
}

TRectangle& TRectangle::addWidth(int32_t size) {
    width = std::max(wrap32(int64_t{width} + size), 0);
    return *this;
}

TRectangle& TRectangle::addHeight(int32_t size) {
    height = std::max(wrap32(int64_t{height} + size), 0);
    return *this;
}

TRectangle& TRectangle::addWidthHeight(int32_t byWidth, int32_t byHeight) {
    if (isEmpty()) return *this;
    // Width 3 plus -5 gives -2 here, unlike addWidth.
    width = wrap32(int64_t{width} + byWidth);
    height = wrap32(int64_t{height} + byHeight);
    return *this;
}

TRectangle& TRectangle::include(const TRectangle& rectangle) {
    if (rectangle.isEmpty()) return *this;
    if (isEmpty()) {
        *this = rectangle;
        return *this;
    }
    // The far edges are taken before left and top move, since the new sizes are measured from the
    // new near edges: 0, 0, 4, 4 with 10, 2, 3, 3 gives 0, 0, 13, 5.
    const int64_t right = std::max(end64(left, width), end64(rectangle.left, rectangle.width));
    const int64_t bottom = std::max(end64(top, height), end64(rectangle.top, rectangle.height));
    left = std::min(left, rectangle.left);
    top = std::min(top, rectangle.top);
    width = wrap32(right - left);
    height = wrap32(bottom - top);
    return *this;
}

TRectangle& TRectangle::include(TPoint dot) {
    return include(TRectangle{dot.x, dot.y, 1, 1});
}

TRectangle& TRectangle::include(const TFloatPoint& dot) {
    if (dot.isEmpty()) return *this;
    // Away from zero to the next whole number, clamped into the 32-bit range.
    auto outward = [](double v) {
        double whole = std::trunc(v);
        // 2.3 gives 3 and -2.3 gives -3, while 2.0000001 stays 2.
        if (std::abs(v - whole) >= 1e-6) whole += v < 0 ? -1.0 : 1.0;
        return static_cast<int32_t>(
            std::clamp(whole, double{std::numeric_limits<int32_t>::min()}, double{kMaxInt}));
    };
    return include(TPoint{outward(dot.Fx), outward(dot.Fy)});
}

TRectangle& TRectangle::include(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    return include(fromDots(x1, y1, x2, y2));
}

TRectangle& TRectangle::clip(const TRectangle& clipRect) {
    if (isEmpty()) return *this;
    // An empty rectangle keeps its position; one flagged by isOutOfBounds becomes 0, 0, 0, 0.
    if (isOutOfBounds()) return setEmpty();
    // Worked in 64 bits; the results only shrink, so they fit back.
    int64_t l = left, t = top, w = width, h = height;
    const int64_t clipRight = end64(clipRect.left, clipRect.width);
    const int64_t clipBottom = end64(clipRect.top, clipRect.height);
    // 0, 0, 10, 10 clipped by 4, 6, 10, 10: the left and top cuts give 4, 6, 6, 4, and the far
    // edges 14 and 16 cut nothing more.
    if (l < clipRect.left) {
        w -= clipRect.left - l;
        l = clipRect.left;
    }
    if (t < clipRect.top) {
        h -= clipRect.top - t;
        t = clipRect.top;
    }
    if (l + w > clipRight) w = clipRight - l;
    if (t + h > clipBottom) h = clipBottom - t;
    left = static_cast<int32_t>(l);
    top = static_cast<int32_t>(t);
    // A disjoint rectangle ends with a negative size, stored as 0: 0, 0, 5, 5 clipped by 10, 0, 5,
    // 5 becomes 10, 0, 0, 5.
    width = static_cast<int32_t>(std::max<int64_t>(w, 0));
    height = static_cast<int32_t>(std::max<int64_t>(h, 0));
    return *this;
}

TRectangle& TRectangle::clipAndDelta(TRectangle& toDelta, const TRectangle& clipRect) {
    if (isEmpty() || clipRect.isEmpty()) {
        toDelta.setEmpty();
        return setEmpty();
    }
    int64_t l = left, t = top, w = width, h = height;
    int64_t dl = toDelta.left, dt = toDelta.top, dw = toDelta.width, dh = toDelta.height;
    const int64_t clipRight = end64(clipRect.left, clipRect.width);
    const int64_t clipBottom = end64(clipRect.top, clipRect.height);
    if (l >= clipRect.left && t >= clipRect.top && l + w <= clipRight && t + h <= clipBottom) return *this;
    if (l < clipRect.left) {
        const int64_t cut = clipRect.left - l;
        l += cut;
        w -= cut;
        // A near-side cut moves and shrinks toDelta alike: this -3, 0, 10, 5 with toDelta 20, 40,
        // 10, 5 and clip 0, 0, 100, 100 gives 0, 0, 7, 5 and 23, 40, 7, 5.
        dl += cut;
        dw -= cut;
    }
    if (t < clipRect.top) {
        const int64_t cut = clipRect.top - t;
        t += cut;
        h -= cut;
        dt += cut;
        dh -= cut;
    }
    if (l + w > clipRight) {
        const int64_t cut = l + w - clipRight;
        w -= cut;
        // A far-side cut shrinks only the sizes; both positions stay.
        dw -= cut;
    }
    if (t + h > clipBottom) {
        const int64_t cut = t + h - clipBottom;
        h -= cut;
        dh -= cut;
    }
    left = static_cast<int32_t>(l);
    top = static_cast<int32_t>(t);
    width = static_cast<int32_t>(std::max<int64_t>(w, 0));
    height = static_cast<int32_t>(std::max<int64_t>(h, 0));
    toDelta.left = wrap32(dl);
    toDelta.top = wrap32(dt);
    toDelta.width = wrap32(std::max<int64_t>(dw, 0));
    toDelta.height = wrap32(std::max<int64_t>(dh, 0));
    return *this;
}

TRectangle& TRectangle::setTopLeft(TPoint point) {
    left = point.x;
    top = point.y;
    return *this;
}

TRectangle& TRectangle::setBottomRight(TPoint point) {
    // Left 2 and point x 6 give width 5; a point left of left gives a size of 0 or less, which is
    // empty.
    width = wrap32(int64_t{point.x} - left + 1);
    height = wrap32(int64_t{point.y} - top + 1);
    return *this;
}

TRect includeInRect(const TRect& rect, int32_t x, int32_t y) {
    // The fields are read as inclusive edges with no emptiness test: 0, 0, 5, 5 with (8, -2) gives
    // 0, -2, 8, 5.
    TRect result = rect;
    result.left = std::min(result.left, x);
    result.right = std::max(result.right, x);
    result.top = std::min(result.top, y);
    result.bottom = std::max(result.bottom, y);
    return result;
}

} // namespace qv
