/*
 * Exercises TRectangle, an integer rectangle held as left, top, width and height, through its
 * factories, edge and corner getters, emptiness rules, clipping, overlap tests and growth methods.
 * The cases pin down conventions that are easy to confuse: which factories and getters use
 * inclusive far edges and which use exclusive ones, the kMax sentinel edges that empty rectangles
 * report, and how sums near the ends of the 32-bit range wrap. Tests that mutate one rectangle
 * chain their calls, so each expectation starts from the state the previous call left.
 */
#include "core/apGlobalDefinitions.h"
#include "core/apRectangle.h"

#include <gtest/gtest.h>

#include <limits>

using namespace qv;

namespace {

// kMax and kMin serve two roles: kMax is the edge value empty rectangles report, and both probe
// sums at the ends of the 32-bit range.
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

// Short form of fromValues, so expected values read as left, top, width, height.
TRectangle R(int32_t l, int32_t t, int32_t w, int32_t h) {
    return TRectangle::fromValues(l, t, w, h);
}

} // namespace

// fromDots takes two inclusive corner dots in any order: (5,5,2,3) sorts to x 2..5 and y 3..5,
// giving width 5-2+1 = 4 and height 5-3+1 = 3.
TEST(TRectangle, fromDotsOrdersCornersAndCountsBothInclusive) {
    EXPECT_EQ(TRectangle::fromDots(5, 5, 2, 3), R(2, 3, 4, 3));
    EXPECT_EQ(TRectangle::fromDots(1, 1, 1, 1), R(1, 1, 1, 1));
    // x runs from -3 to 2, giving 6 columns, and y from -1 to 4, giving 6 rows.
    EXPECT_EQ(TRectangle::fromDots(-3, 4, 2, -1), R(-3, -1, 6, 6));
    // fromPoints follows the same rule: x 3..7 gives 5, y 1..2 gives 2.
    EXPECT_EQ(TRectangle::fromPoints(TPoint{7, 1}, TPoint{3, 2}), R(3, 1, 5, 2));
    // The full 32-bit span wraps as 32-bit arithmetic does, without overflow traps.
    EXPECT_EQ(TRectangle::fromDots(kMin, 0, kMax, 0).width, 0);
}

TEST(TRectangle, constructorsAndEmptyValue) {
    EXPECT_EQ(TRectangle::fromValues(4, 5), R(0, 0, 4, 5));
    EXPECT_EQ(TRectangle::fromValues(TPoint{-1, 2}, 4, 5), R(-1, 2, 4, 5));
    // A negative size is stored as given, with no normalisation.
    EXPECT_EQ(TRectangle::fromValues(1, 2, -3, 4), R(1, 2, -3, 4));
    EXPECT_EQ(TRectangle::emptyRectangle(), R(0, 0, 0, 0));
    EXPECT_EQ(gEmptyRectangle, R(0, 0, 0, 0));
    EXPECT_TRUE(gEmptyRectangle.isEmpty());
    TRectangle r = R(1, 2, 3, 4);
    EXPECT_EQ(r.clone(), r);
    // setEmpty clears the position as well as the size, and its result compares equal to
    // gEmptyRectangle.
    EXPECT_EQ(r.setEmpty(), gEmptyRectangle);
}

// Emptiness means a width or height of zero or below, whatever the position; hasPositiveSize is
// the opposite for these cases.
TEST(TRectangle, emptinessLooksOnlyAtSize) {
    EXPECT_TRUE(R(5, 5, 0, 3).isEmpty());
    EXPECT_TRUE(R(5, 5, 3, -1).isEmpty());
    EXPECT_FALSE(R(-5, -5, 1, 1).isEmpty());
    EXPECT_TRUE(R(-5, -5, 1, 1).hasPositiveSize());
    EXPECT_FALSE(R(5, 5, 0, 3).hasPositiveSize());
}

TEST(TRectangle, platformRectangleRoundTrip) {
    // A TRect carries inclusive right and bottom edges on input, so 0..9 becomes a size of 10.
    const TRectangle r = TRectangle::fromRect(TRect{0, 0, 9, 9});
    EXPECT_EQ(r, R(0, 0, 10, 10));
    // asRect(true) returns inclusive far edges (left+width-1), and asRect(false) returns exclusive
    // ones (left+width).
    EXPECT_EQ(r.asRect(true), (TRect{0, 0, 9, 9}));
    EXPECT_EQ(r.asRect(false), (TRect{0, 0, 10, 10}));
    // Corners given in the wrong order are put in order first.
    EXPECT_EQ(TRectangle::fromRect(TRect{9, 8, 0, 1}), R(0, 1, 10, 8));
}

// Any empty rectangle, whatever its position or whichever size is non-positive, reports kMax for
// both far edges and in both asRect forms, (0,0) as its bottom-right and an area of 0.
TEST(TRectangle, emptyRectangleGivesSentinelEdges) {
    for (const TRectangle& empty : {R(0, 0, 0, 0), R(20, 20, 0, 0), R(3, 4, -2, 5)}) {
        EXPECT_EQ(empty.asRect(true), (TRect{kMax, kMax, kMax, kMax}));
        EXPECT_EQ(empty.asRect(false), (TRect{kMax, kMax, kMax, kMax}));
        EXPECT_EQ(empty.getRight(), kMax);
        EXPECT_EQ(empty.getBottom(), kMax);
        EXPECT_EQ(empty.getBottomRight(), (TPoint{0, 0}));
        EXPECT_EQ(empty.getSize(), 0);
    }
}

TEST(TRectangle, edgesAndCorners) {
    const TRectangle r = R(2, 3, 4, 5);
    // Far edges are inclusive: right = 2+4-1 = 5 and bottom = 3+5-1 = 7.
    EXPECT_EQ(r.getRight(), 5);
    EXPECT_EQ(r.getBottom(), 7);
    EXPECT_EQ(r.getTopLeft(), (TPoint{2, 3}));
    EXPECT_EQ(r.getTopRight(), (TPoint{5, 3}));
    EXPECT_EQ(r.getBottomLeft(), (TPoint{2, 7}));
    EXPECT_EQ(r.getBottomRight(), (TPoint{5, 7}));
    EXPECT_EQ(r.getSizeAsPoint(), (TPoint{4, 5}));
    // The area is 4*5 = 20.
    EXPECT_EQ(r.getSize(), 20);

    int32_t l = 0, t = 0, rt = 0, b = 0;
    // getPositions writes the same inclusive edges that getRight and getBottom return.
    r.getPositions(l, t, rt, b);
    EXPECT_EQ((TRect{l, t, rt, b}), (TRect{2, 3, 5, 7}));
    // No emptiness check: an empty rectangle gives its raw corners.
    TPoint tl, br;
    // With zero sizes the inclusive far corner lands one pixel before the top-left: 4-1 gives
    // (3,3).
    R(4, 4, 0, 0).getPositions(tl, br);
    EXPECT_EQ(tl, (TPoint{4, 4}));
    EXPECT_EQ(br, (TPoint{3, 3}));
}

TEST(TRectangle, sizeCountsBeyond32Bits) {
    // 65536*65536 = 2^32 does not fit in int32, so the area is computed in 64 bits.
    EXPECT_EQ(R(0, 0, 65536, 65536).getSize(), int64_t{1} << 32);
}

TEST(TRectangle, comparisons) {
    EXPECT_TRUE(R(1, 2, 3, 4).equals(R(1, 2, 3, 4)));
    EXPECT_FALSE(R(1, 2, 3, 4).equals(R(1, 2, 3, 5)));
    // Only width and height are compared, and their order matters: (3,4) does not equal (4,3).
    EXPECT_TRUE(R(1, 2, 3, 4).sizeEquals(R(9, 9, 3, 4)));
    EXPECT_FALSE(R(1, 2, 3, 4).sizeEquals(R(1, 2, 4, 3)));
}

TEST(TRectangle, isInAreaExcludesFarEdges) {
    const TRectangle r = R(2, 3, 4, 5);
    EXPECT_TRUE(r.isInArea(2, 3));
    EXPECT_TRUE(r.isInArea(5, 7));
    EXPECT_FALSE(r.isInArea(6, 3));
    EXPECT_FALSE(r.isInArea(2, 8));
    EXPECT_FALSE(r.isInArea(1, 3));
    EXPECT_FALSE(r.isInArea(TPoint{2, 2}));
    // A zero-width rectangle contains no point, not even its own top-left.
    EXPECT_FALSE(R(0, 0, 0, 5).isInArea(0, 0));
    // Near the end of the 32-bit range the far edge does not wrap.
    EXPECT_TRUE(R(kMax - 1, 0, 2, 1).isInArea(kMax, 0));
}

// According to the table, a rectangle is out of bounds when its left or top is positive and adding
// the matching size, with 32-bit wrapping, gives 0 or less. For example, 10 + (kMax-9) wraps to
// kMin, while 10 + (kMax-10) is exactly kMax and still fits.
TEST(TRectangle, isOutOfBoundsWhenTheFarEdgeWraps) {
    struct Case {
        TRectangle r;
        bool expected;
    };
    const Case cases[] = {
        {R(1, 0, kMax, 1), true},                                  // 1 + max wraps to min
        {R(10, 0, kMax - 9, 1), true},                             // exactly max + 1
        {R(10, 0, kMax - 10, 1), false},                           // exactly max
        {R(0, 0, kMax, 1), false},                                 // left not positive
        {R(-5, 0, kMax, 1), false},      {R(0, 1, 1, kMax), true}, // the same along y
        {R(0, 5, 1, -5), true},                                    // a sum of exactly 0 counts too
        {R(0, 0, 10, 10), false},
    };
    // The streamed values identify the failing case.
    for (const Case& c : cases)
        EXPECT_EQ(c.r.isOutOfBounds(), c.expected)
            << c.r.left << "," << c.r.top << "," << c.r.width << "," << c.r.height;
}

// r lies before the clip area, so its left and top are raised to the area's 20,20, and the width
// and height, cut to the part inside the area, become 0.
TEST(TRectangle, clipKeepsPosition) {
    TRectangle r = R(0, 0, 10, 10);
    r.clip(R(20, 20, 5, 5));
    EXPECT_EQ(r, R(20, 20, 0, 0));
    EXPECT_TRUE(r.isEmpty());
}

TEST(TRectangle, clipCutsEachSide) {
    struct Case {
        TRectangle r, clipRect, expected;
    };
    // Tracing the first case: left -2 and top -3 are raised to 0, and the exclusive far edges 8
    // and 7 are cut to 5, giving R(0,0,5,5). In the last case the exclusive far edge kMin+kMax =
    // -1 puts the last pixel at -2, and raising left to -10 leaves a width of 9.
    const Case cases[] = {
        {R(-2, -3, 10, 10), R(0, 0, 5, 5), R(0, 0, 5, 5)},
        {R(1, 1, 3, 3), R(0, 0, 5, 5), R(1, 1, 3, 3)},                       // wholly inside
        {R(3, 2, 10, 2), R(0, 0, 5, 5), R(3, 2, 2, 2)},                      // right side only
        {R(1, 4, 2, 10), R(0, 0, 5, 5), R(1, 4, 2, 1)},                      // bottom only
        {R(10, 10, 5, 5), R(0, 0, 5, 5), R(10, 10, 0, 0)},                   // beyond the far corner
        {R(0, 0, 5, 5), R(1, 1, 0, 0), R(1, 1, 0, 0)},                       // empty clip area
        {R(3, 4, -2, 6), R(0, 0, 1, 1), R(3, 4, -2, 6)},                     // empty stays as it is
        {R(1, 0, kMax, 5), R(0, 0, 9, 9), R(0, 0, 0, 0)},                    // out of bounds
        {R(kMin, kMin, kMax, kMax), R(-10, -10, 20, 20), R(-10, -10, 9, 9)}, // ends at -2
    };
    for (const Case& c : cases) {
        TRectangle r = c.r;
        EXPECT_EQ(r.clip(c.clipRect), c.expected);
    }
}

// clipAndDelta clips the source and applies the same cuts to the target. Here the source's left
// rises by 2 and its top by 3, so the target moves to 102,203, and both take the clipped sizes 5
// and 6.
TEST(TRectangle, clipAndDeltaCutsTheSameAmountsFromBoth) {
    TRectangle source = R(-2, -3, 10, 10);
    TRectangle target = R(100, 200, 10, 10);
    source.clipAndDelta(target, R(0, 0, 5, 6));
    EXPECT_EQ(source, R(0, 0, 5, 6));
    EXPECT_EQ(target, R(102, 203, 5, 6));

    source = R(1, 1, 3, 3);
    target = R(50, 50, 3, 3);
    source.clipAndDelta(target, R(0, 0, 5, 5));
    EXPECT_EQ(source, R(1, 1, 3, 3));
    EXPECT_EQ(target, R(50, 50, 3, 3));

    // Clipped away: sizes become 0 on both.
    source = R(0, 0, 4, 4);
    target = R(10, 10, 4, 4);
    // The source lies left of the area starting at x=8, so its left rises by 8 and its width
    // becomes 0. The target moves by the same 8 to 18 and also gets width 0, while both heights
    // stay 4.
    source.clipAndDelta(target, R(8, 0, 4, 4));
    EXPECT_EQ(source, R(8, 0, 0, 4));
    EXPECT_EQ(target, R(18, 10, 0, 4));
}

// When either the source or the clip area is empty, both rectangles are reset to the origin with
// zero size, rather than being moved as in the previous case.
TEST(TRectangle, clipAndDeltaWithAnEmptySideEmptiesBoth) {
    for (const auto& [r, clipRect] :
         {std::pair{R(0, 0, 0, 4), R(0, 0, 9, 9)}, std::pair{R(0, 0, 4, 4), R(2, 2, 0, 9)}}) {
        TRectangle source = r;
        TRectangle target = R(5, 5, 4, 4);
        source.clipAndDelta(target, clipRect);
        EXPECT_EQ(source, gEmptyRectangle);
        EXPECT_EQ(target, gEmptyRectangle);
    }
}

TEST(TRectangle, overlayOverlapAndCovering) {
    const TRectangle r = R(0, 0, 10, 10);
    // getOverlay returns the intersection: x and y 5..9 give R(5,5,5,5).
    EXPECT_EQ(r.getOverlay(R(5, 5, 10, 10)), R(5, 5, 5, 5));
    EXPECT_TRUE(r.overlapsWith(R(9, 9, 10, 10)));
    // r's exclusive right edge is 10, so a rectangle starting at x=10 only touches it and does not
    // overlap.
    EXPECT_FALSE(r.overlapsWith(R(10, 0, 10, 10)));
    EXPECT_TRUE(r.isCovering(R(0, 0, 10, 10)));
    EXPECT_TRUE(r.isCovering(R(2, 2, 3, 3)));
    EXPECT_FALSE(r.isCovering(R(2, 2, 9, 3)));
    EXPECT_FALSE(r.isCovering(R(-1, 2, 3, 3)));
    // An empty argument is covered by anything, but an empty receiver covers nothing that has a
    // size.
    EXPECT_TRUE(r.isCovering(R(50, 50, 0, 0))); // an empty argument counts as covered
    EXPECT_FALSE(R(0, 0, 0, 0).isCovering(R(0, 0, 1, 1)));
}

// intersectsWith asks only whether one of the argument's four corners lies inside the receiver. It
// is therefore not symmetric, and a band crossing the receiver with all its corners outside does
// not count.
TEST(TRectangle, intersectsWithTestsOnlyTheArgumentsCorners) {
    EXPECT_FALSE(R(2, 2, 2, 2).intersectsWith(R(0, 0, 10, 10))); // encloses: no corner inside
    EXPECT_TRUE(R(0, 0, 10, 10).intersectsWith(R(2, 2, 2, 2)));
    EXPECT_TRUE(R(0, 0, 10, 10).intersectsWith(R(9, 9, 5, 5)));   // top-left corner
    EXPECT_TRUE(R(0, 0, 10, 10).intersectsWith(R(-4, -4, 5, 5))); // bottom-right corner
    EXPECT_TRUE(R(0, 0, 10, 10).intersectsWith(R(9, -4, 5, 5)));  // bottom-left corner
    EXPECT_TRUE(R(0, 0, 10, 10).intersectsWith(R(-4, 9, 5, 5)));  // top-right corner
    EXPECT_FALSE(R(0, 0, 10, 10).intersectsWith(R(10, 0, 5, 5)));
    EXPECT_FALSE(R(0, 0, 10, 10).intersectsWith(R(3, -5, 2, 20))); // crosses without a corner inside
}

// Attaching requires the two rectangles to touch along one whole edge, with no gap and no overlap,
// and to have the same extent along that edge. Each case is checked in both directions.
TEST(TRectangle, canAttachNeedsACompleteSharedEdge) {
    struct Case {
        TRectangle a, b;
        bool expected;
    };
    const Case cases[] = {
        {R(0, 0, 4, 4), R(4, 0, 3, 4), true},  // right
        {R(0, 0, 4, 4), R(-3, 0, 3, 4), true}, // left
        {R(0, 0, 4, 4), R(0, 4, 4, 2), true},  // below
        {R(0, 0, 4, 4), R(0, -2, 4, 2), true}, // above
        {R(0, 0, 4, 4), R(4, 1, 3, 4), false}, // shifted
        {R(0, 0, 4, 4), R(4, 0, 3, 3), false}, // shorter edge
        {R(0, 0, 4, 4), R(5, 0, 3, 4), false}, // gap
        {R(0, 0, 4, 4), R(3, 0, 3, 4), false}, // overlap
        {R(0, 0, 4, 4), R(1, 4, 4, 2), false}, // below, shifted
        {R(0, 0, 4, 4), R(0, 4, 3, 2), false}, // below, narrower
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a.canAttach(c.b), c.expected) << c.b.left << "," << c.b.top;
        EXPECT_EQ(c.b.canAttach(c.a), c.expected) << c.b.left << "," << c.b.top;
    }
}

TEST(TRectangle, moveAndCorners) {
    TRectangle r = R(1, 2, 3, 4);
    // move shifts left and top, keeps the size, and returns the rectangle, so the calls below
    // chain on r.
    EXPECT_EQ(r.move(-5, 10), R(-4, 12, 3, 4));
    EXPECT_EQ(r.setTopLeft(TPoint{7, 8}), R(7, 8, 3, 4));
    // setBottomRight keeps the top-left and takes an inclusive corner: width 9-7+1 = 3 and height
    // 8-8+1 = 1. With x=5 the width becomes 5-7+1 = -1, with no clamp.
    EXPECT_EQ(r.setBottomRight(TPoint{9, 8}), R(7, 8, 3, 1));
    EXPECT_EQ(r.setBottomRight(TPoint{5, 8}), R(7, 8, -1, 1));
    // Moving past the end of the range wraps as 32-bit integers do.
    TRectangle far = R(kMax, 0, 1, 1);
    EXPECT_EQ(far.move(1, 0).left, kMin);
}

TEST(TRectangle, increaseAndEnlarge) {
    TRectangle r = R(5, 5, 2, 3);
    // Each call grows every side by the given amounts. increase() turns (5,5,2,3) into (4,4,4,5),
    // increase(2) then gives (2,2,8,9), and increase(1,3) gives left 1, top -1, width 8+2 = 10 and
    // height 9+6 = 15.
    EXPECT_EQ(r.increase(), R(4, 4, 4, 5));
    EXPECT_EQ(r.increase(2), R(2, 2, 8, 9));
    EXPECT_EQ(r.increase(1, 3), R(1, -1, 10, 15));

    TRectangle empty = R(5, 5, 0, 3);
    // Only the argument-free form skips an empty rectangle; increase(1) grows it to left 4, width
    // 0+2 and height 3+2.
    EXPECT_EQ(empty.increase(), R(5, 5, 0, 3));  // no change when empty
    EXPECT_EQ(empty.increase(1), R(4, 4, 2, 5)); // also when empty

    TRectangle e = R(5, 5, 2, 2);
    // The signs are dropped: |-2| = 2 moves left to 3 and gives width 6, and 1 moves top to 4 and
    // gives height 4.
    EXPECT_EQ(e.enlarge(-2, 1), R(3, 4, 6, 4)); // absolute values
    TRectangle emptyToEnlarge = R(5, 5, 0, 2);
    EXPECT_EQ(emptyToEnlarge.enlarge(3, 3), R(5, 5, 0, 2));
    TRectangle extreme = R(0, 0, 1, 1);
    // The absolute value of kMin does not fit in int32, yet left still ends at kMin.
    extreme.enlarge(kMin, 0); // |min| is taken without overflow
    EXPECT_EQ(extreme.left, kMin);
}

TEST(TRectangle, shrink) {
    TRectangle r = R(10, 20, 5, 20);
    // Shrinking width 5 by 3 on each side would leave -1, so the width becomes 0 and left stays
    // 10. The height 20-6 = 14 is fine, so top moves to 23.
    EXPECT_EQ(r.shrink(3), R(10, 23, 0, 14)); // too narrow: position stays, width 0
    TRectangle s = R(0, 0, 6, 6);
    // A result of exactly 0 is not too narrow, so the position still moves by 3.
    EXPECT_EQ(s.shrink(3), R(3, 3, 0, 0));
    TRectangle t = R(0, 0, 10, 8);
    EXPECT_EQ(t.shrink(1), R(1, 1, 8, 6));
}

TEST(TRectangle, addSizes) {
    TRectangle r = R(0, 0, 5, 5);
    // addWidth clamps at 0 (5-7 gives 0), and addHeight still works on that empty rectangle.
    // addWidthHeight leaves an empty rectangle untouched, but on a non-empty one it does not
    // clamp.
    EXPECT_EQ(r.addWidth(-7), R(0, 0, 0, 5));
    EXPECT_EQ(r.addHeight(3), R(0, 0, 0, 8));
    EXPECT_EQ(r.addWidthHeight(4, 4), R(0, 0, 0, 8)); // empty: unchanged
    TRectangle s = R(0, 0, 5, 5);
    EXPECT_EQ(s.addWidthHeight(-7, 1), R(0, 0, -2, 6)); // no lower limit
}

TEST(TRectangle, includeGrowsToTheBoundingBox) {
    TRectangle r = R(0, 0, 2, 2);
    // include grows the rectangle to the bounding box, with exclusive far edge 10+1 = 11 on both
    // axes.
    EXPECT_EQ(r.include(R(10, 10, 1, 1)), R(0, 0, 11, 11));
    EXPECT_EQ(r.include(R(-5, 3, 0, 0)), R(0, 0, 11, 11)); // empty argument: no change
    // The new left is -5 while the far edge stays at max(11, -3) = 11, giving width 16. The top
    // stays 0 because 3 > 0.
    EXPECT_EQ(r.include(R(-5, 3, 2, 1)), R(-5, 0, 16, 11));

    TRectangle empty = R(7, 7, 0, 0);
    EXPECT_EQ(empty.include(R(1, 2, 3, 4)), R(1, 2, 3, 4)); // empty: becomes a copy

    TRectangle dots = gEmptyRectangle;
    // A dot counts as a 1x1 pixel. After (3,4), adding (-1,6) gives left -1, exclusive right 4
    // (width 5), top 4 and bottom 7 (height 3).
    dots.include(TPoint{3, 4});
    EXPECT_EQ(dots, R(3, 4, 1, 1));
    dots.include(TPoint{-1, 6});
    EXPECT_EQ(dots, R(-1, 4, 5, 3));
    // The four values are two corner dots, (8,0) and (7,1), as in fromDots: x then spans -1..8
    // (width 10) and y spans 0..6 (height 7).
    dots.include(8, 0, 7, 1);
    EXPECT_EQ(dots, R(-1, 0, 10, 7));
}

TEST(TRectangle, includeInRectWidensThePlatformRectangle) {
    // includeInRect moves whichever TRect edge is needed to take in the point: x 7 pushes right to
    // 7, and y -2 pulls top to -2.
    EXPECT_EQ(includeInRect(TRect{0, 0, 5, 5}, 7, -2), (TRect{0, -2, 7, 5}));
    EXPECT_EQ(includeInRect(TRect{0, 0, 5, 5}, 3, 3), (TRect{0, 0, 5, 5}));
    EXPECT_EQ(includeInRect(TRect{0, 0, 5, 5}, -1, 9), (TRect{-1, 0, 5, 9}));
}

// Each coordinate goes to the pixel below it: 2.7→2, -0.5→-1, -2.7→-3 and 3.0→3. As inclusive dots
// that gives x -3..2 (6) and y -1..3 (5).
TEST(TRectangle, floatingPointPositionsTakeThePixelUnderThem) {
    EXPECT_EQ(TRectangle::fromPoints(TFloatPoint::from(2.7, -0.5), TFloatPoint::from(-2.7, 3.0)),
              R(-3, -1, 6, 5));
    // If either point is empty, the result is the empty rectangle.
    EXPECT_EQ(TRectangle::fromPoints(TFloatPoint::from(1.5, 1.5), TFloatPoint::asEmpty()), gEmptyRectangle);
    EXPECT_EQ(TRectangle::fromPoints(TFloatPoint::asEmpty(), TFloatPoint::from(1.5, 1.5)), gEmptyRectangle);
    // A single point gives the 1x1 pixel containing it.
    EXPECT_EQ(TRectangle::fromPoints(TFloatPoint::from(-0.5, 4.2)), R(-1, 4, 1, 1));

    const TRectangle r = R(0, 0, 4, 4);
    EXPECT_TRUE(r.isInArea(TFloatPoint::from(3.9, 0.0)));
    EXPECT_TRUE(r.isInArea(TFloatPoint::from(-0.0000004, 0.0))); // within 1e-6 of 0 counts as 0
    EXPECT_FALSE(r.isInArea(TFloatPoint::from(-0.1, 0.0)));
    EXPECT_FALSE(r.isInArea(TFloatPoint::from(4.0, 2.0)));
}

TEST(TRectangle, centersInFloatingPoint) {
    // The center is position plus half the size: 1+5/2 = 3.5 and 2+4/2 = 4.0.
    const TFloatPoint center = R(1, 2, 5, 4).getCenter();
    EXPECT_DOUBLE_EQ(center.Fx, 3.5);
    EXPECT_DOUBLE_EQ(center.Fy, 4.0);
    // x is the inclusive right edge 1+5-1 = 5, and y is the vertical middle 2+3/2 = 3.5.
    const TFloatPoint edge = R(1, 2, 5, 3).getRightEdgeCenter();
    EXPECT_DOUBLE_EQ(edge.Fx, 5.0);
    EXPECT_DOUBLE_EQ(edge.Fy, 3.5);
    // Empty rectangles give an empty floating-point result.
    EXPECT_TRUE(R(1, 2, 0, 4).getCenter().isEmpty());
    EXPECT_TRUE(R(1, 2, 5, -1).getRightEdgeCenter().isEmpty());
}

TEST(TRectangle, getMatchingInAreaClampsIntoTheRectangle) {
    const TRectangle r = R(2, 3, 4, 5);
    // Each coordinate is clamped into the inclusive range: x -10 becomes 2 and y 100 becomes 7; x
    // 6 becomes 5 and y 2 becomes 3.
    EXPECT_EQ(r.getMatchingInArea(TPoint{4, 4}), (TPoint{4, 4}));
    EXPECT_EQ(r.getMatchingInArea(TPoint{-10, 100}), (TPoint{2, 7}));
    EXPECT_EQ(r.getMatchingInArea(TPoint{6, 2}), (TPoint{5, 3}));
    // An empty rectangle has no point to clamp to, so the result is gUndefinedPoint.
    EXPECT_EQ(R(2, 3, 0, 5).getMatchingInArea(TPoint{2, 3}), gUndefinedPoint);
    // A rectangle whose far edge lies past the 32-bit range still clamps sensibly.
    EXPECT_EQ(R(10, 0, kMax, 1).getMatchingInArea(TPoint{kMin, 0}), (TPoint{10, 0}));
}

// A dot goes to the pixel away from zero (2.3→3, -2.3→-3, 0.5→1). Values within about 1e-6 of a
// whole number snap to it, and huge magnitudes clamp to kMax and kMin.
TEST(TRectangle, includeOfAFloatingPointDotRoundsAwayFromZero) {
    struct Case {
        double x, y;
        TPoint pixel;
    };
    const Case cases[] = {
        {2.3, -2.3, {3, -3}}, {2.0000004, -4.0000004, {2, -4}}, {0.5, -0.5, {1, -1}},
        {7.0, 0.0, {7, 0}},   {1e300, -1e300, {kMax, kMin}}, // clamped into the 32-bit range
    };
    for (const Case& c : cases) {
        TRectangle r = gEmptyRectangle;
        r.include(TFloatPoint::from(c.x, c.y));
        EXPECT_EQ(r, R(c.pixel.x, c.pixel.y, 1, 1)) << c.x << "," << c.y;
    }
    TRectangle unchanged = R(1, 1, 2, 2);
    // An empty floating-point dot leaves the rectangle as it was.
    EXPECT_EQ(unchanged.include(TFloatPoint::asEmpty()), R(1, 1, 2, 2));
}
