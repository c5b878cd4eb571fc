#pragma once

#include <cstdint>
#include <vector>

#include "core/apMath2d.h"
#include "platform/apPlatformTypes.h"

namespace qv {

// Integer rectangle: position and size. It covers the pixels (x, y) with
// left <= x < left + width and top <= y < top + height, and is empty as soon
// as its width or its height is not positive. An empty rectangle may keep a
// position (clipping leaves it in place).
//
// Sums that may leave the 32-bit range wrap around as 32-bit integers do;
// they are computed in unsigned arithmetic, never as signed overflow.
struct TRectangle {
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;

    friend bool operator==(const TRectangle&, const TRectangle&) = default;

    // Construction
    static TRectangle fromValues(int32_t left, int32_t top, int32_t width, int32_t height);
    static TRectangle fromValues(int32_t width, int32_t height);
    static TRectangle fromValues(TPoint topLeft, int32_t width, int32_t height);
    // Two corners in any order, both inclusive.
    static TRectangle fromDots(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    static TRectangle fromPoints(TPoint point1, TPoint point2);
    // The pixels under two floating-point positions; empty when either is empty.
    static TRectangle fromPoints(const TFloatPoint& point1, const TFloatPoint& point2);
    // The 1 x 1 rectangle of the pixel under the position.
    static TRectangle fromPoints(const TFloatPoint& point1);
    // The platform rectangle read with right and bottom inclusive.
    static TRectangle fromRect(const TRect& rect);
    static TRectangle emptyRectangle() { return TRectangle{}; }
    TRectangle clone() const { return *this; }

    // Queries
    bool isEmpty() const { return width <= 0 || height <= 0; }
    bool hasPositiveSize() const { return width > 0 && height > 0; }
    // True when a positive left (top) plus the width (height) wraps to a
    // non-positive 32-bit value.
    bool isOutOfBounds() const;
    bool equals(const TRectangle& other) const { return *this == other; }
    bool sizeEquals(const TRectangle& other) const { return width == other.width && height == other.height; }
    // Number of pixels; 64-bit, so that large rectangles give the true count.
    int64_t getSize() const;
    TPoint getSizeAsPoint() const { return TPoint{width, height}; }
    // Inclusive right and bottom edges; 2147483647 when empty.
    int32_t getRight() const;
    int32_t getBottom() const;
    TPoint getTopLeft() const { return TPoint{left, top}; }
    TPoint getTopRight() const;
    TPoint getBottomLeft() const;
    // (0, 0) when empty.
    TPoint getBottomRight() const;
    // (left + width / 2, top + height / 2) in floating point; the empty point when empty.
    TFloatPoint getCenter() const;
    // (right edge, top + height / 2) in floating point; the empty point when empty.
    TFloatPoint getRightEdgeCenter() const;
    // Inclusive corners, without an emptiness check.
    void getPositions(int32_t& outLeft, int32_t& outTop, int32_t& outRight, int32_t& outBottom) const;
    void getPositions(TPoint& topLeft, TPoint& bottomRight) const;
    // Platform rectangle; right and bottom inclusive when innerBounds is true,
    // else one past. An empty rectangle gives 2147483647 in all four fields.
    TRect asRect(bool innerBounds) const;
    bool isInArea(int32_t x, int32_t y) const;
    bool isInArea(TPoint position) const { return isInArea(position.x, position.y); }
    // Whether the pixel under the position lies inside.
    bool isInArea(const TFloatPoint& position) const { return isInArea(position.intPoint(false)); }
    // The position itself when inside, else clamped into the rectangle; the
    // undefined point when the rectangle is empty.
    TPoint getMatchingInArea(TPoint position) const;
    // The argument copied and clipped to this rectangle.
    TRectangle getOverlay(const TRectangle& rectangle) const;
    bool overlapsWith(const TRectangle& rectangle) const;
    // True when the argument lies wholly inside; an empty argument is covered.
    bool isCovering(const TRectangle& rectangle) const;
    // True when one of the four corner pixels of the argument lies in this
    // rectangle. Only the corners are tested: an argument that encloses this
    // rectangle, or crosses it with no corner inside, gives false.
    bool intersectsWith(const TRectangle& rectangle) const;
    // True when the two share one complete edge.
    bool canAttach(const TRectangle& rectangle) const;

    // Changes in place; each returns this rectangle.
    TRectangle& setEmpty();
    TRectangle& move(int32_t x, int32_t y);
    // One pixel more on every side, unless empty.
    TRectangle& increase();
    // borderSize more on every side, also when empty.
    TRectangle& increase(int32_t borderSize);
    TRectangle& increase(int32_t leftRight, int32_t topBottom);
    // Unless empty: |byWidth| more on the left and right, |byHeight| on top and bottom.
    TRectangle& enlarge(int32_t byWidth, int32_t byHeight);
    // Per axis: moves in by borderSize on both sides, or keeps the position
    // with a zero size when the rectangle is too small for that.
    TRectangle& shrink(int32_t borderSize);
    // Add to the size; a negative result becomes 0.
    TRectangle& addWidth(int32_t size);
    TRectangle& addHeight(int32_t size);
    // Unless empty: add to both sizes, with no lower limit.
    TRectangle& addWidthHeight(int32_t byWidth, int32_t byHeight);
    // Grows to the bounding box of both.
    TRectangle& include(const TRectangle& rectangle);
    TRectangle& include(TPoint dot);
    // Each coordinate first moves away from zero to the next whole number,
    // unless it is within 1e-6 of one already. An empty point changes nothing.
    TRectangle& include(const TFloatPoint& dot);
    TRectangle& include(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    TRectangle& clip(const TRectangle& clipRect);
    // Clips this rectangle and cuts the same amounts off toDelta, so that two
    // areas of equal size (source and target of a copy) stay matched.
    TRectangle& clipAndDelta(TRectangle& toDelta, const TRectangle& clipRect);
    // Moves the top-left corner; the size is kept.
    TRectangle& setTopLeft(TPoint point);
    // Sizes the rectangle so that the point is its inclusive bottom-right corner.
    TRectangle& setBottomRight(TPoint point);
};

using TRectangleArray = std::vector<TRectangle>;

// The empty rectangle (all four fields 0), the value other code compares with.
inline constexpr TRectangle gEmptyRectangle{};

// A copy of the platform rectangle widened so that left <= x <= right and top <= y <= bottom.
TRect includeInRect(const TRect& rect, int32_t x, int32_t y);

} // namespace qv
