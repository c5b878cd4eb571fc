#include "tools/apFourPointTransformation.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace qv;

namespace {

using THandle = TFourPointTransformation::THandleType;
using TDock = TFourPointTransformation::TReferencePointDock;

constexpr THandle kFptCorners[] = {THandle::hetTopLeft, THandle::hetTopRight, THandle::hetBottomRight,
                                   THandle::hetBottomLeft};
constexpr THandle kFptEdges[] = {THandle::hetTopCenter, THandle::hetRightCenter, THandle::hetBottomCenter,
                                 THandle::hetLeftCenter};

TFloatPoint pt(double x, double y) {
    return TFloatPoint::from(x, y);
}

bool near(const TFloatPoint& a, const TFloatPoint& b, double tolerance = 1e-9) {
    return std::fabs(a.Fx - b.Fx) <= tolerance && std::fabs(a.Fy - b.Fy) <= tolerance;
}

std::string show(const TFloatPoint& p) {
    return "(" + std::to_string(p.Fx) + ", " + std::to_string(p.Fy) + ")";
}

// A transformation with the four corners where the test wants them.
void placeQuad(TFourPointTransformation& t, const std::array<TFloatPoint, 4>& clockwiseFromTopLeft) {
    t.initialize(pt(0.5, 0.5), TPoint{10, 10}, TPoint{10, 10});
    for (size_t i = 0; i < 4; ++i)
        t.setPosition(kFptCorners[i], clockwiseFromTopLeft[i]);
}

// ---------------------------------------------------------------------------
// Reference geometry in homogeneous coordinates: lines and points are
// 3-vectors, a line through two points and the crossing of two lines are
// both cross products, and parallel lines meet in a point at infinity
// without a special case.

struct THomogeneous {
    double x, y, w;
};

THomogeneous homogeneous(const TFloatPoint& p) {
    return {p.Fx, p.Fy, 1.0};
}

THomogeneous crossProduct(const THomogeneous& a, const THomogeneous& b) {
    return {a.y * b.w - a.w * b.y, a.w * b.x - a.x * b.w, a.x * b.y - a.y * b.x};
}

THomogeneous joinPoints(const TFloatPoint& a, const TFloatPoint& b) {
    return crossProduct(homogeneous(a), homogeneous(b));
}

TFloatPoint toPoint(const THomogeneous& h) {
    return pt(h.x / h.w, h.y / h.w);
}

// The corner move that keeps the opposite corner and the two vanishing
// points (one per pair of opposite edges), written from that description.
std::array<TFloatPoint, 4> referenceScalingMove(const std::array<TFloatPoint, 4>& quad, size_t moved,
                                                const TFloatPoint& target) {
    const TFloatPoint h = quad[moved];
    const TFloatPoint cw = quad[(moved + 1) % 4];
    const TFloatPoint o = quad[(moved + 2) % 4];
    const TFloatPoint ccw = quad[(moved + 3) % 4];
    const THomogeneous vanishingCcw = crossProduct(joinPoints(ccw, h), joinPoints(o, cw));
    const THomogeneous vanishingCw = crossProduct(joinPoints(h, cw), joinPoints(o, ccw));
    const THomogeneous t = homogeneous(target);
    std::array<TFloatPoint, 4> result = quad;
    result[moved] = target;
    result[(moved + 3) % 4] = toPoint(crossProduct(joinPoints(o, ccw), crossProduct(t, vanishingCcw)));
    result[(moved + 1) % 4] = toPoint(crossProduct(joinPoints(o, cw), crossProduct(t, vanishingCw)));
    return result;
}

// The edge move along the diagonal: the moved edge passes through the target
// and through the vanishing point of the edge and its opposite edge; its
// ends stay on the two side edges.
std::array<TFloatPoint, 4> referenceEdgeMove(const std::array<TFloatPoint, 4>& quad, size_t edge,
                                             const TFloatPoint& target) {
    // Edge k runs from corner k to corner k + 1 (clockwise from the top left).
    const TFloatPoint a = quad[edge];
    const TFloatPoint b = quad[(edge + 1) % 4];
    const TFloatPoint c = quad[(edge + 2) % 4];
    const TFloatPoint d = quad[(edge + 3) % 4];
    const THomogeneous vanishing = crossProduct(joinPoints(a, b), joinPoints(c, d));
    const THomogeneous moved = crossProduct(homogeneous(target), vanishing);
    std::array<TFloatPoint, 4> result = quad;
    result[edge] = toPoint(crossProduct(joinPoints(d, a), moved));
    result[(edge + 1) % 4] = toPoint(crossProduct(joinPoints(b, c), moved));
    return result;
}

std::array<TFloatPoint, 4> cornersOf(const TFourPointTransformation& t) {
    return {t.getPosition(THandle::hetTopLeft), t.getPosition(THandle::hetTopRight),
            t.getPosition(THandle::hetBottomRight), t.getPosition(THandle::hetBottomLeft)};
}

// A convex quadrilateral: a point on each side of a random box, so that no
// three corners are collinear and opposite edges are rarely parallel.
std::array<TFloatPoint, 4> randomConvexQuad(std::mt19937& random) {
    std::uniform_real_distribution<double> side(0.2, 0.8);
    std::uniform_real_distribution<double> size(20.0, 200.0);
    std::uniform_real_distribution<double> offset(-100.0, 100.0);
    const double x = offset(random), y = offset(random), w = size(random), h = size(random);
    // Top, right, bottom, left: clockwise on the screen from the top.
    return {pt(x + w * side(random), y), pt(x + w, y + h * side(random)), pt(x + w * side(random), y + h),
            pt(x, y + h * side(random))};
}

// ---------------------------------------------------------------------------

TEST(TFourPointTransformation, neighbourTablesMatchTheGeometryOfAPlacedRectangle) {
    TFourPointTransformation t;
    t.initialize(pt(10.5, 20.5), TPoint{30, 12}, TPoint{30, 12});
    const TFloatPoint center = t.getEdgeCenterDiagonalsCrossPoint();
    EXPECT_TRUE(near(center, pt(10.5 + 14.5, 20.5 + 5.5)));
    for (THandle corner : kFptCorners) {
        const TFloatPoint c = t.getPosition(corner);
        const TFloatPoint cw = t.getPosition(TFourPointTransformation::getCwCornerHandle(corner));
        const TFloatPoint ccw = t.getPosition(TFourPointTransformation::getCcwCornerHandle(corner));
        // Clockwise on the screen (y down): the turn from c over its clockwise
        // neighbour to the centre is a right turn.
        EXPECT_GT(TVector2::from(c, cw).crossMultiply(TVector2::from(c, center)), 0.0);
        EXPECT_LT(TVector2::from(c, ccw).crossMultiply(TVector2::from(c, center)), 0.0);
        EXPECT_TRUE(
            near(t.getPosition(TFourPointTransformation::getCwEdgeCenterHandle(corner)), c.median(cw)));
        EXPECT_TRUE(
            near(t.getPosition(TFourPointTransformation::getCcwEdgeCenterHandle(corner)), c.median(ccw)));
    }
    for (THandle edge : kFptEdges) {
        const THandle c1 = TFourPointTransformation::getCcwCornerHandle(edge);
        const THandle c2 = TFourPointTransformation::getCwCornerHandle(edge);
        EXPECT_EQ(TFourPointTransformation::getCwCornerHandle(c1), c2);
        EXPECT_TRUE(near(t.getPosition(edge), t.getPosition(c1).median(t.getPosition(c2))));
    }
    for (uint8_t value = 1; value <= 8; ++value) {
        const auto handle = static_cast<THandle>(value);
        const THandle opposite = TFourPointTransformation::getOppositeHandle(handle);
        EXPECT_EQ(TFourPointTransformation::getOppositeHandle(opposite), handle);
        EXPECT_TRUE(near(t.getPosition(handle).median(t.getPosition(opposite)), center));
        EXPECT_EQ(TFourPointTransformation::isCornerHandle(handle), value % 2 == 1);
        EXPECT_EQ(TFourPointTransformation::isEdgeHandle(handle), value % 2 == 0);
        EXPECT_EQ(
            TFourPointTransformation::handleTypeFromName(TFourPointTransformation::getHandleTypeName(handle)),
            handle);
        // The dock of a handle sits where the handle sits.
        TFourPointTransformation docked;
        docked.assign(t);
        docked.setReferencePoint(TFourPointTransformation::getHandleDock(handle));
        EXPECT_TRUE(near(docked.getPosition(THandle::hetReferencePoint), t.getPosition(handle)));
    }
    for (THandle special : {THandle::hetNone, THandle::hetReferencePoint}) {
        EXPECT_EQ(TFourPointTransformation::getCwCornerHandle(special), special);
        EXPECT_EQ(TFourPointTransformation::getCcwEdgeCenterHandle(special), special);
        EXPECT_EQ(TFourPointTransformation::getOppositeHandle(special), special);
    }
}

TEST(TFourPointTransformation, singlePixelPutsAllCornersOnTheTopLeftAndEdgesFallBackToShortLines) {
    TFourPointTransformation t;
    t.initialize(pt(3.5, 4.5), TPoint{1, 1}, TPoint{1, 1});
    for (THandle corner : kFptCorners)
        EXPECT_TRUE(near(t.getPosition(corner), pt(3.5, 4.5)));
    const struct {
        THandle handle;
        double dx, dy;
    } expected[] = {{THandle::hetTopLeft, 0.001, 0},      {THandle::hetTopCenter, 0.001, 0},
                    {THandle::hetTopRight, 0, 0.001},     {THandle::hetRightCenter, 0, 0.001},
                    {THandle::hetBottomRight, -0.001, 0}, {THandle::hetBottomCenter, -0.001, 0},
                    {THandle::hetBottomLeft, 0, -0.001},  {THandle::hetLeftCenter, 0, -0.001}};
    for (const auto& e : expected) {
        const TLine2 edge = t.getEdge(e.handle);
        EXPECT_TRUE(near(edge.FStart, pt(3.5, 4.5))) << int(e.handle);
        EXPECT_TRUE(near(edge.getEnd(), pt(3.5 + e.dx, 4.5 + e.dy), 1e-12)) << int(e.handle);
    }
    EXPECT_EQ(t.getTargetArea(), TRectangle::fromValues(3, 4, 1, 1));
    EXPECT_TRUE(t.isInitial());
}

TEST(TFourPointTransformation, handleNeverStoredReadsZero) {
    TFourPointTransformation t;
    EXPECT_TRUE(t.isEmpty());
    for (uint8_t value = 0; value <= 9; ++value)
        EXPECT_TRUE(near(t.getPosition(static_cast<THandle>(value)), pt(0, 0)));
    t.setPosition(THandle::hetTopLeft, pt(5, 6));
    EXPECT_FALSE(t.isEmpty());
    EXPECT_TRUE(near(t.getPosition(THandle::hetTopLeft), pt(5, 6)));
    // The corners never set still read (0, 0); the edge centres follow them.
    EXPECT_TRUE(near(t.getPosition(THandle::hetBottomRight), pt(0, 0)));
    EXPECT_TRUE(near(t.getPosition(THandle::hetTopCenter), pt(2.5, 3)));
    t.reset();
    EXPECT_TRUE(t.isEmpty());
    EXPECT_TRUE(near(t.getPosition(THandle::hetTopLeft), pt(0, 0)));
    EXPECT_TRUE(t.getInitialTopLeftPosition().isEmpty());
}

TEST(TFourPointTransformation, referencePointDocking) {
    TFourPointTransformation t;
    t.initialize(pt(0.5, 0.5), TPoint{21, 11}, TPoint{21, 11});
    ASSERT_EQ(t.getReferencePointDock(), TDock::rpdCenter);
    EXPECT_TRUE(near(t.getPosition(THandle::hetReferencePoint), pt(10.5, 5.5)));

    // A negative snap distance always undocks, also on a handle.
    t.setReferencePoint(t.getPosition(THandle::hetTopLeft), -1);
    EXPECT_EQ(t.getReferencePointDock(), TDock::rpdNone);
    // Zero keeps the dock, whatever the position.
    t.setReferencePoint(TDock::rpdBottomRight);
    t.setReferencePoint(pt(3, 3), 0);
    EXPECT_EQ(t.getReferencePointDock(), TDock::rpdBottomRight);
    EXPECT_TRUE(near(t.getPosition(THandle::hetReferencePoint), pt(3, 3)));
    // The stored point goes onto its dock with the next corner change.
    t.updateExtraHandles();
    EXPECT_TRUE(near(t.getPosition(THandle::hetReferencePoint), pt(20.5, 10.5)));
    // Nearer to the centre than the snap distance: docked at the centre.
    t.setReferencePoint(pt(12, 5.5), 4);
    EXPECT_EQ(t.getReferencePointDock(), TDock::rpdCenter);
    // Near a handle, farther from the centre: docked at that handle.
    const struct {
        THandle handle;
        TDock dock;
    } docks[] = {
        {THandle::hetTopLeft, TDock::rpdTopLeft},         {THandle::hetTopCenter, TDock::rpdTopCenter},
        {THandle::hetTopRight, TDock::rpdTopRight},       {THandle::hetRightCenter, TDock::rpdRightCenter},
        {THandle::hetBottomRight, TDock::rpdBottomRight}, {THandle::hetBottomCenter, TDock::rpdBottomCenter},
        {THandle::hetBottomLeft, TDock::rpdBottomLeft},   {THandle::hetLeftCenter, TDock::rpdLeftCenter}};
    for (const auto& d : docks) {
        t.setReferencePoint(t.getPosition(d.handle).add(0.5, -0.5), 2);
        EXPECT_EQ(t.getReferencePointDock(), d.dock) << int(d.handle);
    }
    // Far from everything: undocked, and the point stays where it was put.
    t.setReferencePoint(pt(40, 40), 2);
    EXPECT_EQ(t.getReferencePointDock(), TDock::rpdNone);
    t.moveCorners(pt(1, 0));
    EXPECT_TRUE(near(t.getPosition(THandle::hetReferencePoint), pt(40, 40)));
}

TEST(TFourPointTransformation, rotationTurnsAboutTheReferencePoint) {
    TFourPointTransformation t;
    t.initialize(pt(0.5, 0.5), TPoint{11, 5}, TPoint{11, 5});
    // Undocked: about the stored point.
    t.setReferencePoint(pt(20.5, 0.5), -1);
    t.rotate(90);
    // A quarter turn counter-clockwise on the screen (y down): (x, y) about
    // (20.5, 0.5) goes to (20.5 + (y - 0.5), 0.5 - (x - 20.5)).
    for (const auto& [corner, before] :
         std::vector<std::pair<THandle, TFloatPoint>>{{THandle::hetTopLeft, pt(0.5, 0.5)},
                                                      {THandle::hetTopRight, pt(10.5, 0.5)},
                                                      {THandle::hetBottomRight, pt(10.5, 4.5)},
                                                      {THandle::hetBottomLeft, pt(0.5, 4.5)}})
        EXPECT_TRUE(near(t.getPosition(corner), pt(20.5 + (before.Fy - 0.5), 0.5 - (before.Fx - 20.5))))
            << show(t.getPosition(corner));
    EXPECT_TRUE(near(t.getPosition(THandle::hetReferencePoint), pt(20.5, 0.5)));

    // Docked at a corner: that corner stays, the point follows it.
    TFourPointTransformation u;
    u.initialize(pt(0.5, 0.5), TPoint{11, 5}, TPoint{11, 5});
    u.setReferencePoint(TDock::rpdBottomRight);
    const TFloatPoint pivot = u.getPosition(THandle::hetBottomRight);
    u.rotate(33);
    EXPECT_TRUE(near(u.getPosition(THandle::hetBottomRight), pivot));
    EXPECT_TRUE(near(u.getPosition(THandle::hetReferencePoint), pivot));
    EXPECT_FALSE(near(u.getPosition(THandle::hetTopLeft), pt(0.5, 0.5), 1e-3));
    EXPECT_NEAR(u.getBottomEdgeRotationAngle(), 33.0, 1e-9);
}

TEST(TFourPointTransformation, wholeObjectMovesTakeAnUndockedReferencePointOnlyWhenRelative) {
    for (bool relative : {false, true}) {
        TFourPointTransformation t;
        t.initialize(pt(0.5, 0.5), TPoint{4, 4}, TPoint{4, 4});
        t.setRelativeReferencePoint(relative);
        t.setReferencePoint(pt(10, 10), -1);
        t.moveCorners(pt(3, -2));
        EXPECT_TRUE(near(t.getPosition(THandle::hetTopLeft), pt(3.5, -1.5)));
        EXPECT_TRUE(near(t.getPosition(THandle::hetReferencePoint), relative ? pt(13, 8) : pt(10, 10)));
        t.realign(pt(0.5, 0.5));
        EXPECT_TRUE(near(t.getPosition(THandle::hetBottomRight), pt(3.5, 3.5)));
        EXPECT_TRUE(near(t.getPosition(THandle::hetReferencePoint), pt(10, 10)));
    }
    // A docked point follows its dock whatever the flag.
    TFourPointTransformation docked;
    docked.initialize(pt(0.5, 0.5), TPoint{4, 4}, TPoint{4, 4});
    docked.moveCorners(pt(3, -2));
    EXPECT_TRUE(near(docked.getPosition(THandle::hetReferencePoint), pt(5, 0)));
}

TEST(TFourPointTransformation, assignCopiesEverythingButTheRelativeFlag) {
    TFourPointTransformation a;
    a.initialize(pt(2.5, 3.5), TPoint{7, 9}, TPoint{8, 6});
    a.setReferencePoint(TDock::rpdTopRight);
    a.setRelativeReferencePoint(true);
    TFourPointTransformation b;
    b.assign(a);
    EXPECT_TRUE(b.equals(a));
    EXPECT_EQ(b.getReferencePointDock(), TDock::rpdTopRight);
    EXPECT_EQ(b.getSourceSize(), (TPoint{7, 9}));
    EXPECT_TRUE(near(b.getInitialTopLeftPosition(), pt(2.5, 3.5)));
    EXPECT_FALSE(b.getRelativeReferencePoint());
    b.setRelativeReferencePoint(true);
    a.setRelativeReferencePoint(false);
    b.assign(a);
    EXPECT_TRUE(b.getRelativeReferencePoint());
}

TEST(TFourPointTransformation, comparisons) {
    TFourPointTransformation a;
    a.initialize(pt(0.5, 0.5), TPoint{10, 10}, TPoint{10, 10});
    TFourPointTransformation b;
    b.assign(a);
    EXPECT_TRUE(a.isIntTranslationOnly(b));
    EXPECT_FALSE(a.isCornersDifferent(b, false));
    b.moveCorners(pt(3, -7));
    EXPECT_TRUE(a.isIntTranslationOnly(b));
    EXPECT_TRUE(a.isCornersDifferent(b, true));
    // One corner crosses a pixel border by a fraction, the others stay.
    b.assign(a);
    b.setPosition(THandle::hetBottomRight, pt(10.2, 9.5));
    EXPECT_FALSE(a.isIntTranslationOnly(b));
    EXPECT_TRUE(a.isCornersDifferent(b, true));
    b.assign(a);
    b.setPosition(THandle::hetTopRight, pt(9.5, -0.1));
    EXPECT_FALSE(a.isIntTranslationOnly(b));
    // Moved as a whole, but one corner by a pixel more downwards.
    b.assign(a);
    b.moveCorners(pt(2, 3));
    b.setPosition(THandle::hetBottomLeft, b.getPosition(THandle::hetBottomLeft).add(0, 1));
    EXPECT_FALSE(a.isIntTranslationOnly(b));
    // A fraction within the pixel is no difference when fractions are ignored.
    b.assign(a);
    b.setPosition(THandle::hetBottomRight, pt(9.9, 9.1));
    EXPECT_TRUE(a.isIntTranslationOnly(b));
    EXPECT_FALSE(a.isCornersDifferent(b, true));
    EXPECT_TRUE(a.isCornersDifferent(b, false));
    // Only the reference point moved.
    b.assign(a);
    EXPECT_FALSE(a.isObjectCenterChangeOnly(b));
    b.setReferencePoint(pt(1, 1), -1);
    EXPECT_TRUE(a.isObjectCenterChangeOnly(b));
    EXPECT_FALSE(a.equals(b));

    EXPECT_TRUE(a.isInitial());
    EXPECT_TRUE(a.isRotationOnly());
    a.rotate(37);
    EXPECT_FALSE(a.isInitial());
    EXPECT_TRUE(a.isRotationOnly());
    a.moveCornerPointScaling(THandle::hetTopLeft, a.getPosition(THandle::hetTopLeft).add(-3, -3));
    EXPECT_FALSE(a.isRotationOnly());
}

TEST(TFourPointTransformation, flipsMirrorAboutTheReferencePoint) {
    TFourPointTransformation t;
    t.initialize(pt(0.5, 0.5), TPoint{6, 3}, TPoint{6, 3});
    t.setReferencePoint(pt(10, 10), -1);
    t.flipHorizontal();
    EXPECT_TRUE(t.isHorizontallyFlipped());
    EXPECT_FALSE(t.isVerticallyFlipped());
    EXPECT_TRUE(t.isFlipped());
    EXPECT_TRUE(near(t.getPosition(THandle::hetTopLeft), pt(19.5, 0.5)));
    t.flipVertical();
    EXPECT_TRUE(t.isVerticallyFlipped());
    EXPECT_FALSE(t.isFlipped()); // two mirrors make a half turn
    EXPECT_TRUE(near(t.getPosition(THandle::hetBottomRight), pt(14.5, 17.5)));
}

TEST(TFourPointTransformation, nearestPointOnTheLinesThroughTheCenter) {
    std::mt19937 random(5801);
    std::uniform_real_distribution<double> coordinate(-50.0, 50.0);
    for (int run = 0; run < 300; ++run) {
        TFourPointTransformation t;
        placeQuad(t, randomConvexQuad(random));
        const TFloatPoint c = t.getEdgeCenterDiagonalsCrossPoint();
        const TFloatPoint p = pt(coordinate(random), coordinate(random));
        // The lines are the horizontal, the vertical and the two diagonals.
        double best = 1e300;
        TFloatPoint expected;
        for (const TVector2 dir : {TVector2{1, 0}, TVector2{1, -1}, TVector2{0, 1}, TVector2{1, 1}}) {
            const TVector2 unit = dir.normalize();
            const double along = TVector2::from(c, p).scalarMultiply(unit);
            const TFloatPoint foot = pt(c.Fx + unit.Fx * along, c.Fy + unit.Fy * along);
            if (foot.getDistance(p) < best - 1e-9) {
                best = foot.getDistance(p);
                expected = foot;
            }
        }
        EXPECT_TRUE(near(t.getNearestPointOnLinesFromCenter(p), expected, 1e-7)) << run;
    }
}

TEST(TFourPointTransformation, centerScaledMoveScalesAboutTheReferencePointAndMirrorsAcrossAxes) {
    std::mt19937 random(5802);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::uniform_real_distribution<double> target(-80.0, 80.0);
    for (int run = 0; run < 300; ++run) {
        const int w = 3 + int(unit(random) * 40), h = 3 + int(unit(random) * 40);
        TFourPointTransformation t;
        t.initialize(pt(0.5, 0.5), TPoint{w, h}, TPoint{w, h});
        // A reference point strictly inside, off the corners' axes.
        const TFloatPoint r = pt(1.0 + unit(random) * (w - 3) + 0.25, 1.0 + unit(random) * (h - 3) + 0.25);
        t.setReferencePoint(r, -1);
        const THandle corner = kFptCorners[run % 4];
        const TFloatPoint c = t.getPosition(corner);
        const TFloatPoint goal = pt(target(random), target(random));
        const bool lock = run % 3 == 0;
        const std::array<TFloatPoint, 4> before = cornersOf(t);
        t.moveCornerPointCenterScaled(corner, goal, lock);
        double fx = (goal.Fx - r.Fx) / (c.Fx - r.Fx);
        double fy = (goal.Fy - r.Fy) / (c.Fy - r.Fy);
        if (lock) {
            const double s = std::max(std::fabs(fx), std::fabs(fy));
            fx = fx < 0 ? -s : s;
            fy = fy < 0 ? -s : s;
        }
        const std::array<TFloatPoint, 4> after = cornersOf(t);
        for (size_t i = 0; i < 4; ++i) {
            const TFloatPoint expected =
                pt(r.Fx + (before[i].Fx - r.Fx) * fx, r.Fy + (before[i].Fy - r.Fy) * fy);
            EXPECT_TRUE(near(after[i], expected, 1e-7))
                << run << " corner " << i << show(after[i]) << show(expected);
        }
        if (!lock) {
            EXPECT_TRUE(near(t.getPosition(corner), goal, 1e-7));
        }
        EXPECT_EQ(t.isHorizontallyFlipped(), fx < 0) << run;
        EXPECT_EQ(t.isVerticallyFlipped(), fy < 0) << run;
    }
}

TEST(TFourPointTransformation, centerScaledMoveOfACornerOnAnAxisChangesNothing) {
    TFourPointTransformation t;
    t.initialize(pt(0.5, 0.5), TPoint{10, 10}, TPoint{10, 10});
    TFourPointTransformation before;
    // Docked at the corner itself: on both axes.
    t.setReferencePoint(TDock::rpdTopLeft);
    before.assign(t);
    t.moveCornerPointCenterScaled(THandle::hetTopLeft, pt(-5, -5), false);
    EXPECT_TRUE(t.equals(before));
    EXPECT_TRUE(t.isFinite());
    // Docked at the top centre: the top-left corner lies on the horizontal axis.
    t.setReferencePoint(TDock::rpdTopCenter);
    before.assign(t);
    t.moveCornerPointCenterScaled(THandle::hetTopLeft, pt(-5, -5), true);
    EXPECT_TRUE(t.equals(before));
    EXPECT_TRUE(t.isFinite());
}

TEST(TFourPointTransformation, snappingToMiddlesRelativeToAPreviousState) {
    TFourPointTransformation previous;
    previous.initialize(pt(0.5, 0.5), TPoint{10, 10}, TPoint{10, 10});
    previous.setPosition(THandle::hetTopRight, pt(9.2, 0.5));
    TFourPointTransformation t;
    t.assign(previous);
    t.setPosition(THandle::hetTopLeft, pt(0.9, 0.1));      // both within half a pixel
    t.setPosition(THandle::hetTopRight, pt(9.7, 2.2));     // x within, y beyond
    t.setPosition(THandle::hetBottomRight, pt(11.3, 9.0)); // x beyond, y within
    t.setPosition(THandle::hetBottomLeft, pt(-1.2, 9.5));  // x beyond, below zero
    t.snapCornersToMiddles(previous);
    EXPECT_TRUE(near(t.getPosition(THandle::hetTopLeft), pt(0.5, 0.5)));
    EXPECT_TRUE(near(t.getPosition(THandle::hetTopRight), pt(9.2, 2.5)));
    EXPECT_TRUE(near(t.getPosition(THandle::hetBottomRight), pt(11.5, 9.5)));
    EXPECT_TRUE(near(t.getPosition(THandle::hetBottomLeft), pt(-1.5, 9.5)));
    EXPECT_TRUE(near(t.getPosition(THandle::hetTopCenter), pt(0.5, 0.5).median(pt(9.2, 2.5))));

    t.setPosition(THandle::hetTopLeft, pt(3.9, -0.2));
    t.snapCornersToMiddles();
    EXPECT_TRUE(near(t.getPosition(THandle::hetTopLeft), pt(3.5, -0.5)));
}

// The scaling corner move keeps the opposite corner and both vanishing
// points: compared with the same move computed in homogeneous coordinates.
TEST(TFourPointTransformation, scalingCornerMoveMatchesTheProjectiveReference) {
    std::mt19937 random(5803);
    std::uniform_real_distribution<double> shift(-15.0, 15.0);
    for (int run = 0; run < 1000; ++run) {
        const std::array<TFloatPoint, 4> quad = randomConvexQuad(random);
        TFourPointTransformation t;
        placeQuad(t, quad);
        const size_t moved = size_t(run % 4);
        const TFloatPoint target = quad[moved].add(shift(random), shift(random));
        t.moveCornerPointScaling(kFptCorners[moved], target);
        const std::array<TFloatPoint, 4> expected = referenceScalingMove(quad, moved, target);
        const std::array<TFloatPoint, 4> actual = cornersOf(t);
        for (size_t i = 0; i < 4; ++i)
            EXPECT_TRUE(near(actual[i], expected[i], 1e-6))
                << run << " corner " << i << show(actual[i]) << show(expected[i]);
        // The opposite corner stays, and the edges through it stay on their lines.
        const TFloatPoint o = quad[(moved + 2) % 4];
        EXPECT_TRUE(near(actual[(moved + 2) % 4], o, 0.0));
        EXPECT_NEAR(TLine2::from(o, quad[(moved + 1) % 4]).getDistance(actual[(moved + 1) % 4]), 0.0, 1e-6);
        EXPECT_NEAR(TLine2::from(o, quad[(moved + 3) % 4]).getDistance(actual[(moved + 3) % 4]), 0.0, 1e-6);
    }
    // Parallel edges (a rotated rectangle) stay parallel.
    for (int run = 0; run < 200; ++run) {
        TFourPointTransformation t;
        t.initialize(pt(0.5, 0.5), TPoint{20, 12}, TPoint{20, 12});
        t.rotate(shift(random) * 12);
        const std::array<TFloatPoint, 4> quad = cornersOf(t);
        const size_t moved = size_t(run % 4);
        const TFloatPoint target = quad[moved].add(shift(random), shift(random));
        t.moveCornerPointScaling(kFptCorners[moved], target);
        const std::array<TFloatPoint, 4> expected = referenceScalingMove(quad, moved, target);
        const std::array<TFloatPoint, 4> actual = cornersOf(t);
        for (size_t i = 0; i < 4; ++i)
            EXPECT_TRUE(near(actual[i], expected[i], 1e-6)) << "rectangle " << run << " corner " << i;
    }
}

// The proportional move scales a parallelogram about the opposite corner.
TEST(TFourPointTransformation, proportionalCornerMoveScalesAboutTheOppositeCorner) {
    std::mt19937 random(5804);
    std::uniform_real_distribution<double> value(-40.0, 40.0);
    for (int run = 0; run < 300; ++run) {
        const TFloatPoint a = pt(value(random), value(random));
        const TVector2 u{10 + std::fabs(value(random)), value(random) / 4};
        const TVector2 v{value(random) / 4, 10 + std::fabs(value(random))};
        const std::array<TFloatPoint, 4> quad = {a, a.add(u.Fx, u.Fy), a.add(u.Fx + v.Fx, u.Fy + v.Fy),
                                                 a.add(v.Fx, v.Fy)};
        TFourPointTransformation t;
        placeQuad(t, quad);
        const size_t moved = size_t(run % 4);
        const TFloatPoint o = quad[(moved + 2) % 4];
        const TFloatPoint target = pt(value(random), value(random));
        t.moveCornerPointProportionalScaling(kFptCorners[moved], target);
        // The target projected on the diagonal gives the scale.
        const TVector2 diagonal = TVector2::from(o, quad[moved]);
        const double s =
            TVector2::from(o, target).scalarMultiply(diagonal) / diagonal.scalarMultiply(diagonal);
        const std::array<TFloatPoint, 4> actual = cornersOf(t);
        for (size_t i = 0; i < 4; ++i) {
            const TFloatPoint expected = pt(o.Fx + (quad[i].Fx - o.Fx) * s, o.Fy + (quad[i].Fy - o.Fy) * s);
            EXPECT_TRUE(near(actual[i], expected, 1e-6)) << run << " corner " << i;
        }
    }
}

// The edge move along the diagonal keeps the vanishing point of the edge
// and its opposite edge, and the side edges' lines.
TEST(TFourPointTransformation, edgeMoveOnDiagonalMatchesTheProjectiveReference) {
    std::mt19937 random(5805);
    std::uniform_real_distribution<double> shift(-15.0, 15.0);
    for (int run = 0; run < 1000; ++run) {
        const std::array<TFloatPoint, 4> quad = randomConvexQuad(random);
        TFourPointTransformation t;
        placeQuad(t, quad);
        const size_t edge = size_t(run % 4);
        const TFloatPoint target = t.getPosition(kFptEdges[edge]).add(shift(random), shift(random));
        t.moveEdgeOnDiagonal(kFptEdges[edge], target);
        const std::array<TFloatPoint, 4> expected = referenceEdgeMove(quad, edge, target);
        const std::array<TFloatPoint, 4> actual = cornersOf(t);
        for (size_t i = 0; i < 4; ++i)
            EXPECT_TRUE(near(actual[i], expected[i], 1e-6))
                << run << " corner " << i << show(actual[i]) << show(expected[i]);
    }
}

TEST(TFourPointTransformation, edgeMovesAlongAndAcrossTheEdge) {
    TFourPointTransformation t;
    t.initialize(pt(0.5, 0.5), TPoint{11, 7}, TPoint{11, 7});
    TFourPointTransformation start;
    start.assign(t);
    // Skew: the top edge slides along itself, the target's distance off the edge is ignored.
    t.moveEdgeCenterOnEdge(THandle::hetTopCenter, pt(8.5, -4), false);
    EXPECT_TRUE(near(t.getPosition(THandle::hetTopLeft), pt(3.5, 0.5)));
    EXPECT_TRUE(near(t.getPosition(THandle::hetBottomLeft), pt(0.5, 6.5)));
    // Mirrored: the bottom edge slides the other way.
    t.assign(start);
    t.moveEdgeCenterOnEdge(THandle::hetTopCenter, pt(8.5, -4), true);
    EXPECT_TRUE(near(t.getPosition(THandle::hetBottomLeft), pt(-2.5, 6.5)));
    EXPECT_TRUE(near(t.getPosition(THandle::hetTopRight), pt(13.5, 0.5)));
    // Freely: the whole edge goes where the centre goes, the opposite one the other way.
    t.assign(start);
    t.moveEdgeCenterFreely(THandle::hetRightCenter, pt(12.5, 5.5), true);
    EXPECT_TRUE(near(t.getPosition(THandle::hetTopRight), pt(12.5, 2.5)));
    EXPECT_TRUE(near(t.getPosition(THandle::hetBottomLeft), pt(-1.5, 4.5)));
    // Symmetric about the reference point, whatever the target's height.
    t.assign(start);
    t.moveEdgesCenterPointScaled(THandle::hetRightCenter, pt(15.5, 100));
    EXPECT_TRUE(near(t.getPosition(THandle::hetTopRight), pt(15.5, 0.5)));
    EXPECT_TRUE(near(t.getPosition(THandle::hetBottomLeft), pt(-4.5, 6.5)));
    EXPECT_TRUE(near(t.getPosition(THandle::hetReferencePoint), pt(5.5, 3.5)));
}

TEST(TFourPointTransformation, cornerMovesAlongEdges) {
    TFourPointTransformation t;
    t.initialize(pt(0.5, 0.5), TPoint{11, 11}, TPoint{11, 11});
    TFourPointTransformation start;
    start.assign(t);
    // Nearer to the top edge: the corner slides along it.
    t.moveCornerPointOnNearesNeibourEdge(THandle::hetTopLeft, pt(3.5, 1.5));
    EXPECT_TRUE(near(t.getPosition(THandle::hetTopLeft), pt(3.5, 0.5)));
    // Symmetric along the nearer edge: the other end moves the same amount inwards.
    t.assign(start);
    t.moveCornerPointEdgeSymmetric(THandle::hetTopLeft, pt(2.5, 0.5));
    EXPECT_TRUE(near(t.getPosition(THandle::hetTopLeft), pt(2.5, 0.5)));
    EXPECT_TRUE(near(t.getPosition(THandle::hetTopRight), pt(8.5, 0.5)));
    EXPECT_TRUE(near(t.getPosition(THandle::hetBottomLeft), pt(0.5, 10.5)));
    // Diagonally inverted: the opposite corner moves the other way.
    t.assign(start);
    t.moveCornerPointDiagonalInverted(THandle::hetTopLeft, pt(-1.5, -0.5));
    EXPECT_TRUE(near(t.getPosition(THandle::hetBottomRight), pt(12.5, 11.5)));
    t.assign(start);
    t.moveCornerPointFreely(THandle::hetBottomLeft, pt(-3, 20));
    EXPECT_TRUE(near(t.getPosition(THandle::hetBottomLeft), pt(-3, 20)));
    EXPECT_TRUE(near(t.getPosition(THandle::hetLeftCenter), pt(-1.25, 10.25)));
}

TEST(TFourPointTransformation, targetArea) {
    TFourPointTransformation t;
    t.initialize(pt(2.5, 3.5), TPoint{5, 4}, TPoint{5, 4});
    EXPECT_EQ(t.getTargetArea(), TRectangle::fromValues(2, 3, 5, 4));
    t.setPosition(THandle::hetBottomLeft, pt(-0.25, 9.9));
    EXPECT_EQ(t.getTargetArea(), TRectangle::fromValues(-1, 3, 8, 7));
    EXPECT_DOUBLE_EQ(t.getMinX(), -0.25);
    EXPECT_DOUBLE_EQ(t.getMaxX(), 6.5);
    EXPECT_TRUE(t.isInArea(pt(3, 5)));
    EXPECT_FALSE(t.isInArea(pt(20, 5)));
    // Far beyond the 32-bit range the area is clamped, not wrapped.
    t.setPosition(THandle::hetTopRight, pt(1e12, 3.5));
    EXPECT_GT(t.getTargetArea().width, 1000000);
}

// Quadrilaterals from a tiny grid (coincident corners, collinear corners,
// crossing edges, zero area) under every edit with random targets: no edit
// leaves a non-finite handle, and an edit that cannot be made changes nothing.
TEST(TFourPointTransformation, degenerateQuadrilateralsNeverGetNonFiniteHandles) {
    std::mt19937 random(5806);
    std::uniform_int_distribution<int> grid(0, 3);
    std::uniform_real_distribution<double> target(-6.0, 9.0);
    std::uniform_int_distribution<int> handlePick(1, 9);
    using TEdit = std::function<void(TFourPointTransformation&, THandle, const TFloatPoint&)>;
    const std::vector<TEdit> edits = {
        [](auto& t, THandle h, const TFloatPoint& p) { t.moveCornerPointFreely(h, p); },
        [](auto& t, THandle h, const TFloatPoint& p) { t.moveCornerPointScaling(h, p); },
        [](auto& t, THandle h, const TFloatPoint& p) { t.moveCornerPointProportionalScaling(h, p); },
        [](auto& t, THandle h, const TFloatPoint& p) { t.moveCornerPointOnNearesNeibourEdge(h, p); },
        [](auto& t, THandle h, const TFloatPoint& p) { t.moveCornerPointDiagonalInverted(h, p); },
        [](auto& t, THandle h, const TFloatPoint& p) { t.moveCornerPointCenterScaled(h, p, false); },
        [](auto& t, THandle h, const TFloatPoint& p) { t.moveCornerPointCenterScaled(h, p, true); },
        [](auto& t, THandle h, const TFloatPoint& p) { t.moveCornerPointEdgeSymmetric(h, p); },
        [](auto& t, THandle h, const TFloatPoint& p) { t.moveEdgeOnDiagonal(h, p); },
        [](auto& t, THandle h, const TFloatPoint& p) { t.moveEdgesCenterPointScaled(h, p); },
        [](auto& t, THandle h, const TFloatPoint& p) { t.moveEdgeCenterFreely(h, p, true); },
        [](auto& t, THandle h, const TFloatPoint& p) { t.moveEdgeCenterOnEdge(h, p, true); },
        [](auto& t, THandle, const TFloatPoint& p) { t.rotate(p.Fx * 40); },
        [](auto& t, THandle, const TFloatPoint&) { t.flipHorizontal(); },
        [](auto& t, THandle, const TFloatPoint&) { t.flipVertical(); },
        [](auto& t, THandle, const TFloatPoint& p) { t.setReferencePoint(p, 1.5); },
        [](auto& t, THandle, const TFloatPoint& p) { t.setReferencePoint(TDock(int(std::fabs(p.Fx)) % 10)); },
        [](auto& t, THandle, const TFloatPoint&) { t.snapCornersToMiddles(); },
    };
    int changedEdits = 0;
    for (int run = 0; run < 3000; ++run) {
        TFourPointTransformation t;
        std::array<TFloatPoint, 4> quad;
        for (auto& corner : quad)
            corner = pt(grid(random), grid(random));
        placeQuad(t, quad);
        t.setReferencePoint(TDock(run % 10));
        for (int step = 0; step < 6; ++step) {
            TFourPointTransformation before;
            before.assign(t);
            const TFloatPoint goal =
                step % 2 ? pt(grid(random), grid(random)) : pt(target(random), target(random));
            edits[size_t(random() % edits.size())](t, static_cast<THandle>(handlePick(random)), goal);
            ASSERT_TRUE(t.isFinite()) << run << " step " << step;
            for (uint8_t value = 1; value <= 9; ++value) {
                const TFloatPoint p = t.getPosition(static_cast<THandle>(value));
                ASSERT_TRUE(std::isfinite(p.Fx) && std::isfinite(p.Fy)) << run << " handle " << int(value);
            }
            if (!t.equals(before)) ++changedEdits;
            const TRectangle area = t.getTargetArea();
            EXPECT_GE(area.width, 1);
            EXPECT_GE(area.height, 1);
        }
    }
    // The edits did work on most of these shapes.
    EXPECT_GT(changedEdits, 3000);
}

} // namespace
