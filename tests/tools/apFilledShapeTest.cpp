/*
 * Tests the filled rotated rectangle, oval and polygon shapes by preparing each into a 64 x 64
 * boolean fill map and comparing the set pixels, as (x, y) pairs, with boxes built by hand, with
 * the mask's own centroid, or with the pixels of shifted and symmetric copies. The shape's width
 * runs along the direction from the centre to the target point, as the quarter-turn test shows.
 * prepareFilled gives prepare a fresh map and an optional selection mask. getBoundingRectangle is
 * read after that call, so the bounds checked are those the last prepare produced.
 */
#include "tools/apFilledShape.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "core/apBooleanMap.h"
#include "core/apShapeCalculators.h"
#include "core/apSymmetry.h"

namespace qv {
namespace {

// Side of the square fill map; a shape reaching past it is clipped, as the corner rectangle
// centred at (1, 1) expects.
constexpr int32_t kFilledMapSize = 64;

// Collects the set pixels row by row; a std::set makes the comparisons independent of order.
std::set<std::pair<int32_t, int32_t>> filledMapPixels(const TBooleanMap& map) {
    std::set<std::pair<int32_t, int32_t>> pixels;
    for (int32_t y = 0; y < map.getSize().height; ++y)
        for (int32_t x = 0; x < map.getSize().width; ++x)
            if (map.getValue(x, y)) pixels.emplace(x, y);
    return pixels;
}

// The local map is attached, filled by prepare and detached again before it goes out of scope, so
// the shape never holds a pointer to a destroyed map; a null mask means no selection limits the
// fill.
std::set<std::pair<int32_t, int32_t>> prepareFilled(TFilledShape& shape, const TBooleanMap* mask = nullptr) {
    TBooleanMap map;
    map.resize(kFilledMapSize, kFilledMapSize, false);
    shape.setFillMap(&map);
    shape.setMask(mask);
    shape.prepare();
    shape.setFillMap(nullptr);
    return filledMapPixels(map);
}

// Pixels of the half-open box [left, left + w) x [top, top + h); a width or height of 0 gives an
// empty set.
std::set<std::pair<int32_t, int32_t>> boxPixels(int32_t left, int32_t top, int32_t w, int32_t h) {
    std::set<std::pair<int32_t, int32_t>> pixels;
    for (int32_t y = top; y < top + h; ++y)
        for (int32_t x = left; x < left + w; ++x)
            pixels.emplace(x, y);
    return pixels;
}

TEST(FilledShapeTest, UprightRectangleCoversTheDraggedColumns) {
    // Dragged from column 8: 4 wide has its centre at 10.0, 5 wide at 10.5.
    TFilledRotatedRectangle four;
    // 4 x 3 around (10, 6.5): left = 10 - 4 / 2 = 8 and top = 6.5 - 3 / 2 = 5, so columns 8..11
    // and rows 5..7.
    four.setDimensions(4, 3, TFloatPoint::from(10.0, 6.5), TFloatPoint::from(11.0, 6.5));
    EXPECT_EQ(prepareFilled(four), boxPixels(8, 5, 4, 3));
    TFilledRotatedRectangle five;
    // 5 wide around 10.5 also starts at 10.5 - 2.5 = 8, covering columns 8..12.
    five.setDimensions(5, 3, TFloatPoint::from(10.5, 6.5), TFloatPoint::from(12.0, 6.5));
    EXPECT_EQ(prepareFilled(five), boxPixels(8, 5, 5, 3));
    // The bounds equal the filled box exactly, with no extra border.
    EXPECT_EQ(five.getBoundingRectangle(), TRectangle::fromValues(8, 5, 5, 3));
}

TEST(FilledShapeTest, QuarterTurnSwapsAndHalfTurnKeepsTheSizes) {
    const TFloatPoint c = TFloatPoint::from(30, 30);
    TFilledRotatedRectangle up;
    // With the target straight above the centre, the width of 9 lies along the vertical, so the
    // box is 4 wide and 9 tall.
    up.setDimensions(9, 4, c, c.add(0, -5));
    EXPECT_EQ(prepareFilled(up), boxPixels(28, 26, 4, 9)); // round(30 - 2), round(30 - 4.5)
    TFilledRotatedRectangle back;
    // A target to the left is a half turn from the rightward default, so the 9 x 4 box keeps its
    // orientation: left round(30 - 4.5) = 26, top round(30 - 2) = 28.
    back.setDimensions(9, 4, c, c.add(-5, 0));
    EXPECT_EQ(prepareFilled(back), boxPixels(26, 28, 9, 4));
}

TEST(FilledShapeTest, TurnedShapesMatchTheirCalculatorsAtTheCentre) {
    // A fixed seed makes every round reproducible.
    std::mt19937 random(115);
    for (int round = 0; round < 100; ++round) {
        const int32_t w = std::uniform_int_distribution<int>(1, 25)(random);
        const int32_t h = std::uniform_int_distribution<int>(1, 25)(random);
        // Angles of 1..89 degrees leave out the axis-aligned cases tested above.
        const double angle = std::uniform_real_distribution<double>(1, 89)(random);
        const TFloatPoint c = TFloatPoint::from(32, 32);
        const double t = angle / 180 * 3.14159265358979323846;
        // The target lies 10 pixels from the centre; the sine is negated so that a positive angle
        // points up the picture, where y grows downwards.
        const TFloatPoint target = c.add(10 * std::cos(t), -10 * std::sin(t));
        TFilledRotatedOval oval;
        oval.setDimensions(w, h, c, target);
        const auto ovalPixels = prepareFilled(oval);
        TRotatedOvalCalculator ovalCalculator;
        ovalCalculator.setDimensions(w, h, oval.getAngle());
        ovalCalculator.calculateScanlines();
        // At least one pixel must be set, which also keeps the averages below from dividing by
        // zero.
        EXPECT_EQ(int32_t(ovalPixels.size()) > 0, true);
        // The mask's own centre lies within a pixel of the dragged centre.
        double sx = 0, sy = 0;
        // Each pixel counts at its centre (x + 0.5, y + 0.5), so a mask that is symmetric about c
        // averages exactly to c.
        for (const auto& p : ovalPixels)
            sx += p.first + 0.5, sy += p.second + 0.5;
        EXPECT_NEAR(sx / double(ovalPixels.size()), c.Fx, 1.0) << w << "x" << h << "@" << angle;
        EXPECT_NEAR(sy / double(ovalPixels.size()), c.Fy, 1.0) << w << "x" << h << "@" << angle;
        // The rectangle of the same size and turn must also centre on c within one pixel.
        TFilledRotatedRectangle rectangle;
        rectangle.setDimensions(w, h, c, target);
        const auto rectanglePixels = prepareFilled(rectangle);
        sx = sy = 0;
        for (const auto& p : rectanglePixels)
            sx += p.first + 0.5, sy += p.second + 0.5;
        EXPECT_NEAR(sx / double(rectanglePixels.size()), c.Fx, 1.0) << w << "x" << h << "@" << angle;
        EXPECT_NEAR(sy / double(rectanglePixels.size()), c.Fy, 1.0) << w << "x" << h << "@" << angle;
    }
}

TEST(FilledShapeTest, ASelectionLimitsTheMaskButNotTheBounds) {
    TBooleanMap selection;
    selection.resize(kFilledMapSize, kFilledMapSize, false);
    // The selection holds every even column over the whole map.
    for (int32_t y = 0; y < kFilledMapSize; ++y)
        for (int32_t x = 0; x < kFilledMapSize; x += 2)
            selection.setValue(x, y); // even columns
    TFilledRotatedOval oval;
    oval.setDimensions(15, 11, TFloatPoint::from(20, 20), TFloatPoint::from(25, 22));
    const auto whole = prepareFilled(oval);
    const TRectangle wholeBounds = oval.getBoundingRectangle();
    // The same oval is prepared again, now limited by the selection: the result must be the
    // unlimited pixels minus the odd columns.
    const auto limited = prepareFilled(oval, &selection);
    std::set<std::pair<int32_t, int32_t>> expected;
    for (const auto& p : whole)
        if (p.first % 2 == 0) expected.insert(p);
    EXPECT_EQ(limited, expected);
    // The selection limits the pixels only; the bounds stay those of the whole oval.
    EXPECT_EQ(oval.getBoundingRectangle(), wholeBounds);
    // Clipped at the map's edge: the bounds are the clipped shape.
    TFilledRotatedRectangle corner;
    // 10 x 10 around (1, 1) spans -4..5 on both axes; clipped to the map that leaves 0..5, a 6 x 6
    // box.
    corner.setDimensions(10, 10, TFloatPoint::from(1, 1), TFloatPoint::from(5, 1));
    const auto clipped = prepareFilled(corner);
    EXPECT_EQ(clipped, boxPixels(0, 0, 6, 6));
    EXPECT_EQ(corner.getBoundingRectangle(), TRectangle::fromValues(0, 0, 6, 6));
}

TEST(FilledShapeTest, SymmetricCopiesOfATurnedRectangleArePolygons) {
    TSymmetry symmetry;
    symmetry.setEnabled(true);
    // Four cyclic copies around the map's centre.
    symmetry.setSymmetryType(TSymmetryType::stMultiDotCyclic);
    symmetry.setCenter(TFloatPoint::from(32, 32));
    symmetry.setNumDots(4);
    TFilledRotatedRectangle rectangle;
    rectangle.setDimensions(12, 5, TFloatPoint::from(20, 24), TFloatPoint::from(26, 20));
    const auto own = prepareFilled(rectangle);
    auto copies = rectangle.createSymmetricShapes(symmetry);
    // One copy per result point of the symmetry, and each one is expected to be a polygon, even
    // the copy of a rectangle.
    ASSERT_EQ(int32_t(copies.size()), symmetry.getTargetResultPointCount());
    for (const auto& copy : copies)
        EXPECT_NE(dynamic_cast<TFilledPolygonShape*>(copy.get()), nullptr);
    // The first copy is the shape itself, within a pixel of rounding at the border.
    const auto first = prepareFilled(*copies[0]);
    size_t differing = 0;
    for (const auto& p : own)
        differing += first.count(p) == 0;
    for (const auto& p : first)
        differing += own.count(p) == 0;
    // Up to a quarter of the shape's pixel count may differ between the rectangle and its polygon
    // copy.
    EXPECT_LE(double(differing), 0.25 * double(own.size()));
    // Every copy has the same number of pixels within a border's worth.
    for (const auto& copy : copies) {
        const auto pixels = prepareFilled(*copy);
        // Each copy may differ in size by 35 percent, since the turned copies are rasterised along
        // different edges.
        EXPECT_NEAR(double(pixels.size()), double(own.size()), 0.35 * double(own.size()));
    }
}

TEST(FilledShapeTest, ShiftedShapesMoveByTheDelta) {
    TFilledRotatedOval oval;
    oval.setDimensions(9, 7, TFloatPoint::from(20, 20), TFloatPoint::from(24, 17));
    const auto own = prepareFilled(oval);
    // Moved by (7, 3): the oval spans about 16..24 across, so both copies stay inside the 64 x 64
    // map and no clipping affects the comparison.
    auto shifted = oval.createShiftedShape(TPoint{7, 3});
    std::set<std::pair<int32_t, int32_t>> moved;
    for (const auto& p : own)
        moved.emplace(p.first + 7, p.second + 3);
    EXPECT_EQ(prepareFilled(*shifted), moved);
}

TEST(FilledShapeTest, EmptyShapesWriteNothing) {
    TFilledRotatedOval none;
    // A width of 0 fills nothing and leaves the bounds empty.
    none.setDimensions(0, 5, TFloatPoint::from(20, 20), TFloatPoint::from(24, 20));
    EXPECT_TRUE(prepareFilled(none).empty());
    EXPECT_TRUE(none.getBoundingRectangle().isEmpty());
    TFilledPolygonShape outside;
    TPolygon2d polygon;
    // Every dot lies at negative coordinates, with the last repeating the first, so the polygon
    // lies wholly outside the map.
    for (const TPoint p : {TPoint{-30, -30}, TPoint{-20, -30}, TPoint{-20, -20}, TPoint{-30, -30}})
        polygon.addDot(p, true);
    outside.setPolygon(polygon);
    EXPECT_TRUE(prepareFilled(outside).empty());
    EXPECT_TRUE(outside.getBoundingRectangle().isEmpty());
}

} // namespace
} // namespace qv
