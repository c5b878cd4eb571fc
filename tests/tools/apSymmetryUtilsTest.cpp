/*
 * Tests how TSymmetryUtils turns one input position into its symmetric copies, as brush top-left
 * points, lines, three-point curves or polygons. Each result list starts with the copy of the
 * input itself, followed by the mirrored or rotated copies in the order of the symmetry's points.
 * With a brush, a copy is the top-left of the brush placed at the mirrored handle; without one, it
 * is the pixel under the mirrored point. An optional movement lock processor snaps the copies, but
 * not the input, to its grid.
 */
#include "tools/apSymmetryUtils.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/apPolygon.h"
#include "core/apSymmetry.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apCursorActionProcessor.h"
#include "core/apGrid.h"

using qv::TBitmapBrush;
using qv::TFloatPoint;
using qv::TLinePoints;
using qv::TPoint;
using qv::TSymmetry;
using qv::TSymmetryType;
using qv::TSymmetryUtils;

namespace {

// Builds an enabled symmetry by default, with 6 dots unless a test asks for another count.
TSymmetry makeSymmetry(TSymmetryType type, double cx, double cy, bool enabled = true, int32_t numDots = 6) {
    TSymmetry symmetry;
    symmetry.setEnabled(enabled);
    symmetry.setSymmetryType(type);
    symmetry.setCenter(TFloatPoint::from(cx, cy));
    symmetry.setNumDots(numDots);
    return symmetry;
}

// A brush of the size with its handle at the top-left pixel.
std::unique_ptr<TBitmapBrush> makeBrush(int32_t width, int32_t height) {
    auto brush = std::make_unique<TBitmapBrush>();
    brush->resize(width, height, 1, {qv::TFrameContainerType::fctIndexedColor});
    brush->handle.handleType = qv::TBrushHandleType::bhtTopLeft;
    return brush;
}

// A disabled symmetry yields exactly the input: one point and one line, each the brush top-left at
// the given position.
TEST(TSymmetryUtils, disabledSymmetryGivesTheInputOnly) {
    const TSymmetry symmetry = makeSymmetry(TSymmetryType::stXYMirror, 10, 10, false);
    auto brush = makeBrush(3, 3);
    const TFloatPoint start = TFloatPoint::from(4.5, 6.5), end = TFloatPoint::from(8.2, 1.7);
    const qv::TPointArray points = TSymmetryUtils::getSymmetryPoints(*brush, symmetry, nullptr, start);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0], brush->getArea(start).getTopLeft());
    const qv::TLinePointsArray lines =
        TSymmetryUtils::getSymmetryLines(*brush, symmetry, nullptr, start, end);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], (TLinePoints{brush->getArea(start).getTopLeft(), brush->getArea(end).getTopLeft()}));
    // The brushless overload floors the positions to pixels: 4.5, 6.5 gives 4, 6 and 8.2, 1.7
    // gives 8, 1.
    EXPECT_EQ(TSymmetryUtils::getSymmetryLines(symmetry, start, end),
              (qv::TLinePointsArray{TLinePoints{{4, 6}, {8, 1}}}));
}

// Around a vertical axis at x = 10 pixel 3 faces pixel 16, around a
// horizontal one at y = 8 pixel 2 faces pixel 13.
TEST(TSymmetryUtils, mirroredPixelLinesFaceEachOtherAcrossTheAxes) {
    // Pixel x mirrors to 2c - 1 - x: 2 * 10 - 1 - 5 = 14 and 2 * 8 - 1 - 6 = 9. Copies come in the
    // order input, X mirror, Y mirror, both.
    const TSymmetry symmetry = makeSymmetry(TSymmetryType::stXYMirror, 10, 8);
    const qv::TLinePointsArray lines =
        TSymmetryUtils::getSymmetryLines(symmetry, TFloatPoint::from(3.7, 2.2), TFloatPoint::from(5.1, 6.9));
    const qv::TLinePointsArray expected{
        {{3, 2}, {5, 6}}, {{16, 2}, {14, 6}}, {{3, 13}, {5, 9}}, {{16, 13}, {14, 9}}};
    EXPECT_EQ(lines, expected);
}

TEST(TSymmetryUtils, brushCopiesAreTopLeftsOfTheMirroredHandle) {
    const TSymmetry symmetry = makeSymmetry(TSymmetryType::stXMirror, 10, 0);
    auto brush = makeBrush(1, 1);
    // A centred handle on a 1 x 1 brush puts the top-left at the floor of the position, so 3.5,
    // 4.5 gives 3, 4.
    brush->handle.handleType = qv::TBrushHandleType::bhtCenter;
    const qv::TPointArray points =
        TSymmetryUtils::getSymmetryPoints(*brush, symmetry, nullptr, TFloatPoint::from(3.5, 4.5));
    // Pixel 3 faces pixel 16 across the axis at x = 10.
    EXPECT_EQ(points, (qv::TPointArray{{3, 4}, {16, 4}}));

    const qv::TCurvePointsArray curves =
        TSymmetryUtils::getSymmetryCurves(*brush, symmetry, nullptr, TFloatPoint::from(3.5, 4.5),
                                          TFloatPoint::from(6.5, 1.5), TFloatPoint::from(2.5, 9.5));
    // Each curve point is mirrored on its own: 6 becomes 13 and 2 becomes 17, while y is unchanged
    // for stXMirror.
    EXPECT_EQ(curves, (qv::TCurvePointsArray{{{3, 4}, {6, 1}, {2, 9}}, {{16, 4}, {13, 1}, {17, 9}}}));

    // A 4 x 2 brush covering x 3..6 is mirrored to x 13..16.
    auto wide = makeBrush(4, 2);
    wide->handle.handleType = qv::TBrushHandleType::bhtCenter;
    // The mirrored top-left is 2 * 10 minus the right edge: the brush spans 3..6, so 20 - 7 = 13.
    EXPECT_EQ(TSymmetryUtils::getSymmetryPoints(*wide, symmetry, nullptr, TFloatPoint::from(5.0, 5.0)),
              (qv::TPointArray{{3, 4}, {13, 4}}));
}

// Each copy of a line is the copy of its start followed by the copy of its
// end: the two ends are calculated independently.
TEST(TSymmetryUtils, linesAgreeWithPointsForEveryType) {
    auto brush = makeBrush(3, 2);
    brush->handle.handleType = qv::TBrushHandleType::bhtCenter;
    const TFloatPoint start = TFloatPoint::from(20.3, 7.8), end = TFloatPoint::from(3.1, 14.6);
    for (TSymmetryType type : {TSymmetryType::stXMirror, TSymmetryType::stYMirror, TSymmetryType::stXYMirror,
                               TSymmetryType::stMultiDotMirror, TSymmetryType::stMultiDotCyclic}) {
        // Tags failures with the type's numeric value.
        SCOPED_TRACE(static_cast<int>(type));
        // Five dots for the multi-dot types; the centre at 12.5 lies between two pixels.
        const TSymmetry symmetry = makeSymmetry(type, 12.5, 9, true, 5);
        const qv::TPointArray starts = TSymmetryUtils::getSymmetryPoints(*brush, symmetry, nullptr, start);
        const qv::TPointArray ends = TSymmetryUtils::getSymmetryPoints(*brush, symmetry, nullptr, end);
        const qv::TLinePointsArray lines =
            TSymmetryUtils::getSymmetryLines(*brush, symmetry, nullptr, start, end);
        // One line per copy, as many as the symmetry targets for its type.
        ASSERT_EQ(static_cast<int32_t>(lines.size()), symmetry.getTargetResultPointCount());
        ASSERT_EQ(starts.size(), lines.size());
        for (size_t k = 0; k < lines.size(); ++k)
            EXPECT_EQ(lines[k], (TLinePoints{starts[k], ends[k]})) << k;
        // Every copy of a rotation lies as far from the centre as the input.
        if (type == TSymmetryType::stMultiDotCyclic) {
            // The handle of the centred 3 x 2 brush lies at (1.5, 1) from its top-left.
            auto distance = [](TPoint topLeft) {
                // Measures from the brush's handle, not from its top-left, to the centre 12.5, 9.
                return std::hypot(topLeft.x + 1.5 - 12.5, topLeft.y + 1.0 - 9.0);
            };
            for (size_t k = 1; k < starts.size(); ++k) {
                // The 1.5 pixels of slack allow for the copies being whole-pixel top-lefts of
                // rotated points.
                EXPECT_NEAR(distance(starts[k]), distance(starts[0]), 1.5) << k;
            }
        }
    }
}

// With an 8 x 8 grid, each copy lands on a multiple of 8 while the input stays at its floored
// pixel 5, 6.
TEST(TSymmetryUtils, copiesAreGridLockedButTheInputIsNot) {
    qv::TGrid grid;
    grid.setWidth(8);
    grid.setHeight(8);
    grid.setInbound(false);
    qv::TMovementLockProcessor processor;
    processor.setGrid(&grid);
    auto brush = makeBrush(1, 1);
    const TSymmetry symmetry = makeSymmetry(TSymmetryType::stXYMirror, 20, 20);
    const qv::TPointArray points =
        TSymmetryUtils::getSymmetryPoints(*brush, symmetry, &processor, TFloatPoint::from(5.2, 6.1));
    // The input plus the three mirror copies of stXYMirror.
    ASSERT_EQ(points.size(), 4u);
    EXPECT_EQ(points[0], (TPoint{5, 6}));
    for (size_t k = 1; k < points.size(); ++k) {
        EXPECT_EQ(points[k].x % 8, 0) << k;
        EXPECT_EQ(points[k].y % 8, 0) << k;
    }
    // The unlocked copies lie within half a cell of the locked ones.
    const qv::TPointArray free =
        TSymmetryUtils::getSymmetryPoints(*brush, symmetry, nullptr, TFloatPoint::from(5.2, 6.1));
    for (size_t k = 1; k < points.size(); ++k) {
        EXPECT_LE(std::abs(points[k].x - free[k].x), 4) << k;
        EXPECT_LE(std::abs(points[k].y - free[k].y), 4) << k;
    }
}

// Each dot of the polygon is passed through the symmetry on its own, so copy k holds the k-th
// computed point of every dot.
TEST(TSymmetryUtils, polygonsHoldOneCopyOfEveryDot) {
    qv::TPolygon2d polygon;
    for (TPoint p : {TPoint{1, 1}, TPoint{6, 1}, TPoint{6, 4}, TPoint{1, 4}})
        polygon.addDot(p, true);
    const TSymmetry symmetry = makeSymmetry(TSymmetryType::stXYMirror, 10, 10);
    const qv::TPolygon2dList polygons = TSymmetryUtils::getSymmetryPolygons(polygon, symmetry);
    ASSERT_EQ(polygons.size(), 4u);
    for (const auto& p : polygons)
        EXPECT_EQ(p->getDotCount(), 4);
    EXPECT_TRUE(polygons[0]->equals(polygon));
    TSymmetry copy;
    // Works on a copy, because calculatePoints stores its results in the symmetry it runs on and
    // symmetry is const.
    copy.assign(symmetry);
    for (int32_t i = 0; i < polygon.getDotCount(); ++i) {
        copy.calculatePoints(polygon.getDot(i));
        for (int32_t k = 0; k < 4; ++k) {
            EXPECT_NEAR(polygons[k]->getDot(i).Fx, copy.getPoint(k).Fx, 1e-9);
            EXPECT_NEAR(polygons[k]->getDot(i).Fy, copy.getPoint(k).Fy, 1e-9);
        }
    }
    // The mirrored rectangle of x 1..6 lies at x 14..19.
    EXPECT_NEAR(polygons[1]->getDot(1).Fx, 14, 1e-6);
    // Polygon dots mirror as points, x to 2c - x, not as pixels: dot 1 at x 6 goes to 20 - 6 = 14
    // and dot 0 at x 1 to 19, one more than the pixel rule gives.
    EXPECT_NEAR(polygons[1]->getDot(0).Fx, 19, 1e-6);
}

} // namespace
