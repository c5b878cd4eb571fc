/*
 * Exercises the 2D geometry types. It covers TFloatPoint's empty state, its tolerant conversion to
 * integer pixels and its half-snapping; TFloatPointMath's angles, rotation, line crossings and end
 * positions; TVector2's products and orientation checks; TLine2 as a start point plus a direction
 * with a scale; and apMath2d's point checks and direction sectors. Every point is built with the
 * local P helper and compared coordinate by coordinate through expectPoint. Angles are in degrees
 * and grow counter-clockwise on a screen whose y axis points down, so (1, -1) lies at 45 and (0,
 * 1) at 270. An empty point stays empty through every transform tested here.
 */
#include "core/apGlobalDefinitions.h"
#include "core/apMath2d.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

using namespace qv;

namespace {
// Shorthand that keeps the case tables compact; every point in these tests goes through
// TFloatPoint::from.
TFloatPoint P(double x, double y) {
    return TFloatPoint::from(x, y);
}

// Checks each coordinate on its own with EXPECT_NEAR, so a failure names the coordinate that is
// off. The 1e-9 default absorbs rounding from rotations and divisions.
void expectPoint(const TFloatPoint& actual, double x, double y, double eps = 1e-9) {
    EXPECT_NEAR(actual.Fx, x, eps);
    EXPECT_NEAR(actual.Fy, y, eps);
}
} // namespace

TEST(TFloatPoint, emptyPoint) {
    const TFloatPoint e = TFloatPoint::asEmpty();
    EXPECT_TRUE(e.isEmpty());
    // The empty point has one fixed bit pattern in both coordinates. It is compared as raw bits
    // because a floating-point equality check cannot pin down a bit pattern.
    EXPECT_EQ(std::bit_cast<uint64_t>(e.Fx), 0xFFF8000000000000ull);
    EXPECT_EQ(std::bit_cast<uint64_t>(e.Fy), 0xFFF8000000000000ull);
    // A single NaN coordinate is enough to make a point empty.
    EXPECT_TRUE(P(1.0, std::nan("")).isEmpty());
    EXPECT_FALSE(P(0.0, 0.0).isEmpty());
    // isZero works with a tolerance, so 1e-7 in both coordinates counts as zero, while the empty
    // point is not zero.
    EXPECT_FALSE(e.isZero());
    EXPECT_TRUE(P(1e-7, -1e-7).isZero());

    // Converting from an integer point gives empty for gUndefinedPoint and for any coordinate at
    // the int32 maximum; other integer points convert exactly.
    EXPECT_TRUE(TFloatPoint::from(gUndefinedPoint).isEmpty());
    EXPECT_TRUE(TFloatPoint::from(TPoint{3, 2147483647}).isEmpty());
    expectPoint(TFloatPoint::from(TPoint{-3, 4}), -3, 4);

    // Going back to integers, empty becomes gUndefinedPoint whether intPoint floors (false) or
    // rounds (true).
    EXPECT_EQ(e.intPoint(false), gUndefinedPoint);
    EXPECT_EQ(e.intPoint(true), gUndefinedPoint);
    // Every transform of an empty point stays empty, and so does replaceInt when its argument is
    // the empty one.
    for (const TFloatPoint& q : {e.truncate(), e.roundHalfUp(), e.setToHalf(), e.setToHalfX(), e.setToHalfY(),
                                 e.snap(), e.replaceInt(1, 2), P(1.5, 2.5).replaceInt(e)})
        EXPECT_TRUE(q.isEmpty());
}

TEST(TFloatPoint, intPointFloorsWithTolerance) {
    struct Case {
        double v;
        int32_t floor;
        int32_t rounded;
    };
    // The floor column is checked on x through intPoint(false), the rounded column on y through
    // intPoint(true). The near-integer rows bound the tolerance: 5e-7 below -2 still floors to -2,
    // but 2e-6 below floors to -3. Ties go away from zero: 2.5 rounds to 3 and -2.5 to -3.
    const Case cases[] = {
        {2.7, 2, 3},    {-0.5, -1, -1}, {2.99999999999995, 3, 3}, {-2.0000005, -2, -2}, {-3.0000004, -3, -3},
        {-2.7, -3, -3}, {2.5, 2, 3},    {-2.5, -3, -3},           {0.5, 0, 1},          {-0.4, -1, 0},
        {0.0, 0, 0},    {-0.0, 0, 0},   {-2.000002, -3, -2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(P(c.v, 0).intPoint(false).x, c.floor) << c.v;
        EXPECT_EQ(P(0, c.v).intPoint(true).y, c.rounded) << c.v;
    }
    // x and y are converted independently, each with its own tolerance.
    EXPECT_EQ(P(-0.5, 2.99999999999995).intPoint(false), (TPoint{-1, 3}));
    EXPECT_EQ(P(0.5, -0.5).intPoint(true), (TPoint{1, -1}));
}

TEST(TFloatPoint, intPointOfHugeValuesIsDefined) {
    // Far outside 32 bits: the 64-bit value is clamped, then its low 32 bits are kept.
    const TPoint p = P(1e300, -1e300).intPoint(false);
    // 1e300 clamps to the int64 maximum, whose low 32 bits are all ones, so x is -1. -1e300 clamps
    // to the int64 minimum, whose low 32 bits are zero, so y is 0.
    EXPECT_EQ(p.x, -1);
    EXPECT_EQ(p.y, 0);
    // 2^32 + 5 fits in 64 bits, and keeping its low 32 bits gives 5.
    EXPECT_EQ(P(4294967296.0 + 5.0, 0).intPoint(true).x, 5);
}

TEST(TFloatPoint, halvesSnapsAndFractions) {
    // setToHalf keeps the integer part, counted toward zero, and puts the coordinate on its .5:
    // 2.3 becomes 2.5 and -2.3 becomes -2.5.
    expectPoint(P(2.3, -2.3).setToHalf(), 2.5, -2.5);
    expectPoint(P(2.3, -2.3).setToHalfX(), 2.5, -2.3);
    expectPoint(P(2.3, -2.3).setToHalfY(), 2.3, -2.5);
    // roundHalfUp sends ties away from zero, the same way intPoint(true) does.
    expectPoint(P(2.5, -2.5).roundHalfUp(), 3, -3);
    expectPoint(P(2.49, -2.49).roundHalfUp(), 2, -2);
    // truncate forgives a value just below an integer (2.99999999999995 gives 3) and otherwise
    // cuts toward zero (-2.7 gives -2).
    expectPoint(P(2.99999999999995, -2.7).truncate(), 3, -2);

    // snap moves each coordinate to the nearest whole or half: 2.1 goes to 2.0, 2.3 to 2.5, 2.74
    // to 2.5 and 2.75 to 3.0.
    expectPoint(P(2.1, 2.3).snap(), 2.0, 2.5);
    expectPoint(P(2.74, 2.75).snap(), 2.5, 3.0);
    expectPoint(P(2.99999999999995, 0.0).snap(), 3.0, 0.0);
    expectPoint(P(-2.1, -2.6).snap(), -2.0, -2.5);
    expectPoint(P(-2.8, 0.2).snap(), -3.0, 0.0);

    // The pixel (3, -3) with the fractions of the position it came from.
    expectPoint(P(3, -3).realignByFraction(P(7.25, -2.75)), 3.25, -2.75);
    // The fraction is measured from the floor of the source. -2.25 has fraction 0.75 above -3, so
    // pixel -3 becomes -2.25; 0.5 added to pixel 3 gives 3.5.
    expectPoint(P(-3, 3).realignByFraction(P(-2.25, 0.5)), -2.25, 3.5);
    // A whole position below zero stays in its pixel.
    expectPoint(P(-5, -1).realignByFraction(P(-2, 4)), -5, -1);
    // For any fraction in [0, 1), the realigned coordinate floors back to the pixel it started
    // from.
    for (const double x : {-7.0, -1.0, 0.0, 3.0})
        for (const double fraction : {0.0, 0.25, 0.5, 0.99})
            EXPECT_EQ(std::floor(P(x, 0).realignByFraction(P(fraction, 0)).Fx), x) << x << " " << fraction;

    // replaceInt keeps the receiver's signed fraction and takes the integer part of the argument,
    // counted toward zero. 5.9 gives 5 + 0.25 = 5.25, and -7.9 gives -7 - 0.75 = -7.75.
    expectPoint(P(2.25, -1.75).replaceInt(5.9, -7.9), 5.25, -7.75);
    // With a point as the argument: -5 + 0.25 = -4.75 and 3 - 0.75 = 2.25.
    expectPoint(P(2.25, -1.75).replaceInt(P(-5.5, 3.0)), -4.75, 2.25);
}

TEST(TFloatPoint, arithmeticAndComparison) {
    const TFloatPoint a = P(1, 2);
    expectPoint(a.add(P(3, 4)), 4, 6);
    expectPoint(a.add(1, 1), 2, 3);
    expectPoint(a.subtract(P(3, 5)), -2, -3);
    expectPoint(a.subtract(1, 1), 0, 1);
    // multiply works per component: (1·3, 2·-1) = (3, -2).
    expectPoint(a.multiply(P(3, -1)), 3, -2);
    expectPoint(a.addX(1), 2, 2);
    expectPoint(a.addY(1), 1, 3);
    expectPoint(a.setX(9), 9, 2);
    expectPoint(a.setY(9), 1, 9);
    expectPoint(a.negate(), -1, -2);
    expectPoint(a.swap(), 2, 1);
    // median is the midpoint, ((1+3)/2, (2+6)/2) = (2, 4).
    expectPoint(a.median(P(3, 6)), 2, 4);
    EXPECT_DOUBLE_EQ(P(0, 0).getDistance(P(3, 4)), 5.0);

    // These cases vary only x while y stays positive. An end that touches zero counts as a
    // crossing, as does a sign change.
    EXPECT_TRUE(P(0, 5).hasZeroCrossing(P(1, 5)));
    EXPECT_TRUE(P(-1, 5).hasZeroCrossing(P(1, 5)));
    EXPECT_FALSE(P(1, 5).hasZeroCrossing(P(2, 6)));
    // Two zeros of opposite sign do not count as a crossing.
    EXPECT_FALSE(P(-0.0, 5).hasZeroCrossing(P(0.0, 5)));

    const TFloatPoint e = TFloatPoint::asEmpty();
    // Two empty points are equal, but an empty point never equals a defined one, in either order.
    EXPECT_TRUE(e.equals(TFloatPoint::asEmpty()));
    EXPECT_FALSE(e.equals(a));
    EXPECT_FALSE(a.equals(e));
    // The default tolerance accepts a difference of 9e-7 and rejects 2e-6; the third argument
    // widens it.
    EXPECT_TRUE(a.equals(P(1.0000009, 1.9999991)));
    EXPECT_FALSE(a.equals(P(1.000002, 2)));
    EXPECT_TRUE(a.equals(P(1.05, 2), 0.1));
}

TEST(TFloatPointMath, angles) {
    const TFloatPoint o = P(0, 0);
    struct Case {
        TFloatPoint p;
        double angle;
    };
    // Coincident points give 90. Points just above and just below the x axis both give 0, so a
    // tiny downward offset does not wrap to 360.
    const Case cases[] = {{P(1, 0), 0},     {P(1, -1), 45},  {P(0, -1), 90},  {P(-1, 0), 180},
                          {P(0, 1), 270},   {P(1, 1), 315},  {P(0, 0), 90},   {P(1, -1e-12), 0},
                          {P(1, 1e-12), 0}, {P(-1, 1), 225}, {P(-1, -1), 135}};
    for (const auto& c : cases)
        EXPECT_NEAR(TFloatPointMath::getAngle(o, c.p), c.angle, 1e-9) << c.p.Fx << "," << c.p.Fy;
    // The empty point as origin, and an empty vector, both yield an angle of 0.
    EXPECT_EQ(TFloatPointMath::getAngle(TFloatPoint::asEmpty(), P(1, 1)), 0.0);
    EXPECT_EQ(TVector2::from(TFloatPoint::asEmpty()).getAngle(), 0.0);
    EXPECT_NEAR(TVector2::from(-2.0, 0.0).getAngle(), 180.0, 1e-9);
}

TEST(TFloatPointMath, rotateTurnsCounterClockwiseOnScreen) {
    // Rotating (1, 0) by 90 around the origin lands at (0, -1), which is upward on screen and
    // matches getAngle growing counter-clockwise.
    expectPoint(TFloatPointMath::rotate(P(0, 0), P(1, 0), 90), 0, -1);
    expectPoint(TFloatPointMath::rotate(P(10, 10), P(11, 10), 180), 9, 10);
    // Rotating by 33 must add exactly 33 to the angle that getAngle reports around the same
    // centre. The original angle here is about 21.8, so no wrap at 360 interferes.
    const TFloatPoint turned = TFloatPointMath::rotate(P(2, 3), P(7, 1), 33);
    EXPECT_NEAR(TFloatPointMath::getAngle(P(2, 3), turned), TFloatPointMath::getAngle(P(2, 3), P(7, 1)) + 33,
                1e-9);
}

TEST(TFloatPointMath, crossPoints) {
    // getCrossPoint writes its result into this out parameter and reports success through its
    // return value.
    TFloatPoint cp;
    // The two lines are each given by two points and are crossed as infinite lines.
    EXPECT_TRUE(TFloatPointMath::getCrossPoint(P(0, 0), P(2, 2), P(0, 2), P(2, 0), cp));
    expectPoint(cp, 1, 1);
    // Infinite lines: the crossing may lie outside both segments.
    EXPECT_TRUE(TFloatPointMath::getCrossPoint(P(0, 0), P(1, 0), P(5, 1), P(5, 2), cp));
    expectPoint(cp, 5, 0);

    // Parallel lines fail, and the out point is set to empty rather than left untouched.
    EXPECT_FALSE(TFloatPointMath::getCrossPoint(P(0, 0), P(1, 1), P(0, 1), P(1, 2), cp));
    EXPECT_TRUE(cp.isEmpty());
    // Collinear lines also fail.
    EXPECT_FALSE(TFloatPointMath::getCrossPoint(P(0, 0), P(1, 0), P(3, 0), P(2, 0), cp));

    // A degenerate pair stands for the perpendicular through its point.
    EXPECT_TRUE(TFloatPointMath::getCrossPoint(P(3, 7), P(3, 7), P(0, 0), P(10, 0), cp));
    expectPoint(cp, 3, 0);
    EXPECT_TRUE(TFloatPointMath::getCrossPoint(P(4, 4), P(4, 4), P(4, 4), P(4, 4), cp));
    expectPoint(cp, 4, 4);
    // Two different single points have no crossing.
    EXPECT_FALSE(TFloatPointMath::getCrossPoint(P(1, 1), P(1, 1), P(5, 5), P(5, 5), cp));
    EXPECT_TRUE(cp.isEmpty());
}

TEST(TFloatPointMath, endPositions) {
    // The line from (0, 0) to (3, 4) counts 6 pixels.
    expectPoint(TFloatPointMath::getEndPosForLength(P(0, 0), P(3, 4), 12), 6, 8);
    // A delta of 0 keeps the end, and a delta of 6 adds one more line length, doubling the end to
    // (6, 8).
    expectPoint(TFloatPointMath::getEndPosForLengthDelta(P(0, 0), P(3, 4), 0), 3, 4);
    expectPoint(TFloatPointMath::getEndPosForLengthDelta(P(0, 0), P(3, 4), 6), 6, 8);
    // The expected end is the direction (3, 4) scaled by 10/6.
    expectPoint(TFloatPointMath::getEndPosScaled(P(0, 0), P(3, 4), 2), 3 * 10.0 / 6, 4 * 10.0 / 6);
}

TEST(TVector2, basics) {
    EXPECT_DOUBLE_EQ(TVector2::from(3.0, 4.0).getLength(), 5.0);
    const TVector2 n = TVector2::from(3.0, 4.0).normalize();
    EXPECT_DOUBLE_EQ(n.Fx, 0.6);
    EXPECT_DOUBLE_EQ(n.Fy, 0.8);
    // Normalizing a zero vector leaves it zero instead of dividing by its zero length.
    const TVector2 z = TVector2::from(0.0, 0.0).normalize();
    EXPECT_EQ(z.Fx, 0.0);
    EXPECT_EQ(z.Fy, 0.0);

    // The cross product is 1·4 - 2·3 = -2, and the scalar product is 1·3 + 2·4 = 11.
    EXPECT_DOUBLE_EQ(TVector2::from(1.0, 2.0).crossMultiply(TVector2::from(3.0, 4.0)), -2.0);
    EXPECT_DOUBLE_EQ(TVector2::from(1.0, 2.0).scalarMultiply(TVector2::from(3.0, 4.0)), 11.0);

    const TVector2 o = TVector2::from(-3.0, 4.0).applyOrientation(TVector2::from(5.0, 0.0));
    EXPECT_EQ(o.Fx, 3.0);
    EXPECT_EQ(o.Fy, 0.0);

    // getSlopeY is Fx/Fy and getSlopeX is Fy/Fx; a zero divisor yields 0, as the first two checks
    // show. For (2, 4) these are 0.5 and 2.
    EXPECT_EQ(TVector2::from(2.0, 0.0).getSlopeY(), 0.0);
    EXPECT_EQ(TVector2::from(0.0, 2.0).getSlopeX(), 0.0);
    EXPECT_DOUBLE_EQ(TVector2::from(2.0, 4.0).getSlopeY(), 0.5);
    EXPECT_DOUBLE_EQ(TVector2::from(2.0, 4.0).getSlopeX(), 2.0);

    // The dot product (1·-1 + 1·1) is 0, so the vectors are orthogonal; components of 5e-7 are
    // still within isNull's tolerance.
    EXPECT_TRUE(TVector2::from(1.0, 1.0).isOrthogonal(TVector2::from(-1.0, 1.0)));
    EXPECT_TRUE(TVector2::from(5e-7, -5e-7).isNull());
}

TEST(TVector2, isParallel) {
    struct Case {
        TVector2 a, b;
        bool parallel;
    };
    // Each row gives two vectors and the expected answer, and a failure prints the first vector.
    const Case cases[] = {
        {{1, 1}, {-2, -2}, true}, {{1, 1}, {2, 2}, true}, {{0, 1}, {0, -1}, false}, {{0, 1}, {0, 3}, true},
        {{1, 0}, {-1, 0}, false}, {{2, 0}, {1, 0}, true}, {{1, 2}, {2, 1}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.a.isParallel(c.b), c.parallel) << c.a.Fx << "," << c.a.Fy;
}

TEST(TVector2, isCcwSide) {
    // (0, -1) - (0, 0) crossed with (1, 0) is 1: the point above the line (on
    // the screen) is on the counter-clockwise side.
    EXPECT_TRUE(TVector2::isCcw(P(0, -1), P(0, 0), P(1, 0)));
    // A point below the line on screen is on the other side.
    EXPECT_FALSE(TVector2::isCcw(P(0, 1), P(0, 0), P(1, 0)));
    // A point on the line itself is not counted as counter-clockwise.
    EXPECT_FALSE(TVector2::isCcw(P(5, 0), P(0, 0), P(1, 0)));
}

TEST(TLine2, constructionAndEnds) {
    // from stores the start and the direction end minus start, here (3, 4), with FScale 1; getEnd
    // is start + direction · FScale.
    const TLine2 l = TLine2::from(P(1, 1), P(4, 5));
    EXPECT_EQ(l.FScale, 1.0);
    expectPoint(l.getEnd(), 4, 5);
    EXPECT_DOUBLE_EQ(l.getLength(), 5.0);
    expectPoint(l.getCenter(), 2.5, 3);
    // Scaling by 2 gives 1 + 2·3 = 7 and 1 + 2·4 = 9.
    expectPoint(l.scaleLength(2).getEnd(), 7, 9);
    EXPECT_DOUBLE_EQ(l.scaleLength(2).getLength(), 10.0);
    // getScaledPoint uses the scale it is given, not FScale, so scale 1 still lands on the
    // original end.
    expectPoint(l.scaleLength(2).getScaledPoint(1), 4, 5);
    // setLength(10) on a line of length 5 reaches the same end as scaleLength(2).
    expectPoint(l.setLength(10).getEnd(), 7, 9);
    expectPoint(l.flip().FStart, 4, 5);
    expectPoint(l.flip().getEnd(), 1, 1);
    expectPoint(l.move(TVector2::from(1.0, -1.0)).getEnd(), 5, 4);
    expectPoint(l.setStart(P(0, 0)).getEnd(), 3, 4);
    // setEnd keeps the start and recomputes the direction from the new end point.
    expectPoint(TLine2::from(P(10, 10), P(20, 20)).setEnd(P(0.001, 0)).getEnd(), 10.001, 10);
    // The orthogonal line starts at the given point, with the direction (3, 4) turned to (-4, 3).
    expectPoint(l.getOrthogonalLine(P(0, 0)).getEnd(), -4, 3);

    // An empty line has scale 0; a line whose start equals its end, or whose scale is 0, counts as
    // empty.
    EXPECT_TRUE(TLine2::asEmpty().isEmpty());
    EXPECT_EQ(TLine2::asEmpty().FScale, 0.0);
    EXPECT_TRUE(TLine2::from(P(1, 1), P(1, 1)).isEmpty());
    EXPECT_TRUE(l.scaleLength(0).isEmpty());
    EXPECT_FALSE(l.isEmpty());

    // An undefined integer start converts to an empty start point.
    const TLine2 fromUndefined = TLine2::from(gUndefinedPoint, TPoint{1, 1});
    EXPECT_TRUE(fromUndefined.FStart.isEmpty());
}

TEST(TLine2, scaleOfPointAndRange) {
    const TLine2 l = TLine2::from(P(0, 0), P(10, 0));
    // The scale of a point is its projected position as a fraction of the line: 5 on a line of 10
    // gives 0.5, and points behind the start give negative values.
    EXPECT_DOUBLE_EQ(l.getScaleOfPoint(P(5, 0)), 0.5);
    EXPECT_DOUBLE_EQ(l.getScaleOfPoint(P(-5, 0)), -0.5);
    // The start gives exactly 0, and a zero-length line returns 0 for any point instead of
    // dividing by zero.
    EXPECT_EQ(l.getScaleOfPoint(P(0, 0)), 0.0);
    EXPECT_EQ(TLine2::from(P(0, 0), P(0, 0)).getScaleOfPoint(P(3, 0)), 0.0);
    // A point off the direction's quadrant counts as negative.
    EXPECT_LT(l.getScaleOfPoint(P(5, 1)), 0.0);
    // The line's own scale divides once more.
    EXPECT_DOUBLE_EQ(l.scaleLength(2).getScaleOfPoint(P(10, 0)), 0.25);

    // Both end points count as in range; anything beyond either end does not.
    EXPECT_TRUE(l.isInRange(P(0, 0)));
    EXPECT_TRUE(l.isInRange(P(10, 0)));
    EXPECT_TRUE(l.isInRange(P(5, 0)));
    EXPECT_FALSE(l.isInRange(P(11, 0)));
    EXPECT_FALSE(l.isInRange(P(-1, 0)));
}

TEST(TLine2, crossingsAndDistances) {
    const TLine2 diagonal = TLine2::from(P(0, 0), P(2, 2));
    expectPoint(diagonal.getCrossPoint(TLine2::from(P(0, 2), P(2, 0))), 1, 1);
    // Parallel lines give an empty crossing instead of a flag.
    EXPECT_TRUE(diagonal.getCrossPoint(TLine2::from(P(0, 1), P(1, 2))).isEmpty());

    const TLine2 horizontal = TLine2::from(P(0, 2), P(10, 2));
    // The nearest point is the foot of the perpendicular, and the distance is the length of that
    // perpendicular.
    expectPoint(horizontal.getNearestPoint(P(4, 7)), 4, 2);
    EXPECT_DOUBLE_EQ(horizontal.getDistance(P(4, 7)), 5.0);
    expectPoint(diagonal.getNearestPoint(P(0, 2)), 1, 1);
    EXPECT_NEAR(diagonal.getDistance(P(0, 2)), std::sqrt(2.0), 1e-12);

    // getY extends the line past its ends: slope 2 from (0, 1) gives 1 + 2·3 = 7 at x = 3. A
    // vertical line has no single y, so it gives NaN.
    EXPECT_DOUBLE_EQ(TLine2::from(P(0, 1), P(2, 5)).getY(3), 7.0);
    EXPECT_DOUBLE_EQ(horizontal.getY(-50), 2.0);
    EXPECT_TRUE(std::isnan(TLine2::from(P(3, 0), P(3, 5)).getY(1)));

    EXPECT_TRUE(horizontal.isHorizontal());
    EXPECT_FALSE(horizontal.isVertical());
    // Parallelism ignores direction, so reversed lines still count as parallel.
    EXPECT_TRUE(horizontal.isParallel(TLine2::from(P(5, 5), P(1, 5))));
    EXPECT_TRUE(TLine2::from(P(1, 0), P(1, 5)).isParallel(TLine2::from(P(2, 5), P(2, 0))));
    EXPECT_TRUE(diagonal.isParallel(TLine2::from(P(5, 5), P(3, 3))));
    EXPECT_TRUE(diagonal.isOrthogonal(TLine2::from(P(0, 2), P(2, 0))));
    // Points on opposite sides of the line must give opposite answers.
    EXPECT_NE(horizontal.isCcw(P(5, 0)), horizontal.isCcw(P(5, 4)));
}

TEST(apMath2d, pointsAndSectors) {
    // A point is undefined if either coordinate is at the int32 maximum; one less is still
    // defined.
    EXPECT_FALSE(apMath2d::isPointDefined(gUndefinedPoint));
    EXPECT_FALSE(apMath2d::isPointDefined(TPoint{0, 2147483647}));
    EXPECT_TRUE(apMath2d::isPointDefined(TPoint{2147483646, 0}));
    EXPECT_TRUE(apMath2d::isPointZero(TPoint{0, 0}));
    EXPECT_FALSE(apMath2d::isPointZero(TPoint{0, 1}));

    struct Case {
        double x2, y2;
        int32_t sectors, expected;
    };
    // The cases fit rounding the angle divided by 360/sectors with ties to even: (0, -5) is 90/90
    // = 1 and (5, 5) is 315/45 = 7. An angle just below 360 gives 4 of 4 rather than wrapping to
    // 0, and coincident points give 0.
    const Case cases[] = {
        {0, -5, 4, 1}, {5, 0, 4, 0},    {-5, 0, 4, 2}, {0, 5, 4, 3},  {0, 0, 4, 0}, {5, -5, 8, 1},
        {5, 5, 8, 7},  {5, 0.01, 4, 4}, {-5, 5, 8, 5}, {1, -1, 4, 0}, // 45 deg: 0.5 rounds to even
    };
    for (const auto& c : cases)
        EXPECT_EQ(apMath2d::getDirectionSector(0, 0, c.x2, c.y2, c.sectors), c.expected)
            << c.x2 << "," << c.y2;
}
