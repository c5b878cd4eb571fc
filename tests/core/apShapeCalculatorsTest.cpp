/*
 * Tests the shape calculators, which turn an oval, a rectangle, a turned oval, a turned rectangle
 * or a polygon into one run per row. Some of them also produce a list of border dots. Each test
 * sets the size and angle, or the polygon, then calls calculateScanlines or calculateDots. The dot
 * tests call only calculateDots and then read the rows. Results are checked against independent
 * geometry: point symmetry, coverage of the ideal shape within a slack band, swapped extents at
 * quarter turns, dots at the row ends, a clockwise border walk and the polygon's own inside test.
 */
#include "core/apShapeCalculators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "core/apGlobalDefinitions.h"
#include "core/apPolygon.h"

namespace qv {
namespace {

constexpr double kShapeTestPi = 3.14159265358979323846;

// Pixels of the rows, row r at y = r (rows as the calculator keeps them).
std::set<std::pair<int32_t, int32_t>> shapeTestPixelsOf(const TScanlineAreaArray& rows) {
    // The set removes duplicate pixels and allows lookup by (x, y).
    std::set<std::pair<int32_t, int32_t>> pixels;
    for (size_t y = 0; y < rows.size(); ++y)
        for (int32_t x = rows[y].offset; x < rows[y].offset + rows[y].width; ++x)
            pixels.emplace(x, int32_t(y));
    return pixels;
}

// Normalised radius of a point relative to an oval of half axes a, b turned
// by angle degrees (counter-clockwise on the screen, y down) around c.
double ovalRadius(double px, double py, double cx, double cy, double a, double b, double angleDeg) {
    const double t = angleDeg / 180.0 * kShapeTestPi;
    const double dx = px - cx, dy = py - cy;
    // Screen counter-clockwise with y down: undo the turn.
    const double u = dx * std::cos(t) - dy * std::sin(t);
    const double v = dx * std::sin(t) + dy * std::cos(t);
    // The result is 1 on the outline and below 1 inside. For example, a = 2, b = 1, u = 2, v = 0
    // gives exactly 1.
    return std::sqrt((u * u) / (a * a) + (v * v) / (b * b));
}

TEST(ShapeCalculatorsTest, TurnedOvalRowsStayInTheirArrayHoldOneRunAndArePointSymmetric) {
    std::mt19937 random(59);
    // 1600 sizes, each at a random whole-degree angle from seed 59.
    for (int32_t w = 1; w <= 40; ++w)
        for (int32_t h = 1; h <= 40; ++h) {
            const float angle = float(std::uniform_int_distribution<int>(0, 359)(random));
            TRotatedOvalCalculator calculator;
            calculator.setDimensions(w, h, angle);
            calculator.calculateScanlines();
            SCOPED_TRACE(::testing::Message() << w << " x " << h << " at " << angle);
            ASSERT_FALSE(calculator.getScanlineAreas().empty());
            const auto& rows = calculator.getScanlineAreas();
            // Empty rows are gone; the first and the last row mirror each other.
            int32_t sumLeft = rows.front().offset + rows.back().offset + rows.back().width - 1;
            for (size_t i = 0; i < rows.size(); ++i) {
                const TScanlineArea& row = rows[i];
                const TScanlineArea& mirror = rows[rows.size() - 1 - i];
                EXPECT_GT(row.width, 0);
                EXPECT_GE(row.offset, 0);
                EXPECT_EQ(row.width, mirror.width) << "row " << i;
                EXPECT_EQ(row.offset + mirror.offset + mirror.width - 1, sumLeft) << "row " << i;
            }
            // Empty rows are dropped, so the content height equals the number of rows kept.
            EXPECT_EQ(calculator.getContentArea().height, int32_t(rows.size()));
        }
}

TEST(ShapeCalculatorsTest, TurnedOvalCoversTheIdealOvalWithinAPixel) {
    // Every angle: pixels well inside the ideal turned oval are set, pixels
    // well outside are not.
    for (int32_t angle = 0; angle < 360; angle += 7)
        for (const auto& [w, h] :
             std::vector<std::pair<int32_t, int32_t>>{{9, 5}, {20, 11}, {33, 33}, {40, 7}}) {
            TRotatedOvalCalculator calculator;
            calculator.setDimensions(w, h, float(angle));
            calculator.calculateScanlines();
            const auto pixels = shapeTestPixelsOf(calculator.getScanlineAreas());
            // The calculator's own measured centre is used, so the check does not depend on where
            // the oval sits inside its area.
            const TFloatPoint c = calculator.measuredRotationCenter();
            const double a = w / 2.0, b = h / 2.0;
            SCOPED_TRACE(::testing::Message() << w << " x " << h << " at " << angle);
            const TRectangle area = calculator.getOverallArea();
            for (int32_t y = -2; y < area.height + 2; ++y)
                for (int32_t x = -2; x < area.width + 2; ++x) {
                    // Pixel (x, y) is tested at its centre, half a pixel in from its corner.
                    const double r = ovalRadius(x + 0.5, y + 0.5, c.Fx, c.Fy, a, b, angle);
                    const bool set = pixels.count({x, y}) != 0;
                    // Within 1.6 pixels of the outline either answer is fine.
                    const double slack = 1.6 / std::min(a, b);
                    if (r < 1 - slack) {
                        EXPECT_TRUE(set) << x << "," << y;
                    }
                    if (r > 1 + slack) {
                        EXPECT_FALSE(set) << x << "," << y;
                    }
                }
        }
}

TEST(ShapeCalculatorsTest, TurnedOvalQuarterTurnsSwapTheExtents) {
    // The closed form rounds both row ends half away from zero: a row may
    // reach one pixel further on each side than the upright oval.
    for (const float angle : {0.0F, 90.0F, 180.0F, 270.0F}) {
        TRotatedOvalCalculator calculator;
        calculator.setDimensions(21, 9, angle);
        calculator.calculateScanlines();
        const bool quarter = angle == 90.0F || angle == 270.0F;
        // The tolerance of 2 allows one extra pixel at each end from the rounding described above.
        EXPECT_NEAR(calculator.getContentArea().width, quarter ? 9 : 21, 2) << angle;
        EXPECT_NEAR(calculator.getContentArea().height, quarter ? 21 : 9, 2) << angle;
    }
}

TEST(ShapeCalculatorsTest, TurnedOvalDotsLieOnTheRowEnds) {
    TRotatedOvalCalculator calculator;
    calculator.setDimensions(17, 8, 33.0F);
    calculator.calculateDots();
    ASSERT_GT(calculator.getDotCount(), 0);
    const auto& rows = calculator.getScanlineAreas();
    std::set<std::pair<int32_t, int32_t>> ends;
    for (size_t y = 0; y < rows.size(); ++y) {
        ends.emplace(rows[y].offset, int32_t(y));
        ends.emplace(rows[y].offset + rows[y].width - 1, int32_t(y));
    }
    const auto pixels = shapeTestPixelsOf(rows);
    std::set<std::pair<int32_t, int32_t>> dots;
    // Every dot must be a covered pixel.
    for (int32_t i = 0; i < calculator.getDotCount(); ++i) {
        const TPoint dot = calculator.getDot(i);
        EXPECT_EQ(pixels.count({dot.x, dot.y}), 1U) << dot.x << "," << dot.y;
        dots.emplace(dot.x, dot.y);
    }
    // Every row's first and last pixel must be a dot. In a one-pixel row both ends are the same
    // pixel, and the set keeps it once.
    for (const auto& end : ends)
        EXPECT_EQ(dots.count(end), 1U) << end.first << "," << end.second;
}

TEST(ShapeCalculatorsTest, TurnedOvalOfOneRowStillHasItsDots) {
    TRotatedOvalCalculator calculator;
    calculator.setDimensions(6, 1, 0.01F);
    calculator.calculateDots();
    EXPECT_GT(calculator.getDotCount(), 0);
    TRotatedOvalCalculator empty;
    // A zero width gives neither dots nor rows.
    empty.setDimensions(0, 5, 30.0F);
    empty.calculateDots();
    EXPECT_EQ(empty.getDotCount(), 0);
    EXPECT_TRUE(empty.getScanlineAreas().empty());
}

TEST(ShapeCalculatorsTest, RectangleDotsWalkClockwiseAndRowsAreFull) {
    // Independent walk: all border pixels of a w x h box, clockwise from (0, 0).
    for (int32_t w = 1; w <= 6; ++w)
        for (int32_t h = 1; h <= 6; ++h) {
            TRectangleCalculator calculator;
            calculator.setSize(w, h);
            calculator.calculateDots();
            // The walk goes along the top row left to right, down the right column without its
            // corners, along the bottom row right to left, then up the left column. For example, 3
            // x 2 gives (0,0), (1,0), (2,0), (2,1), (1,1), (0,1).
            std::vector<TPoint> expected;
            for (int32_t x = 0; x < w; ++x)
                expected.push_back({x, 0});
            for (int32_t y = 1; y < h - 1; ++y)
                expected.push_back({w - 1, y});
            for (int32_t x = w - 1; x >= 0; --x)
                expected.push_back({x, h - 1});
            for (int32_t y = h - 2; y >= 1; --y)
                expected.push_back({0, y});
            ASSERT_EQ(calculator.getDotCount(), int32_t(expected.size())) << w << "x" << h;
            for (size_t i = 0; i < expected.size(); ++i)
                EXPECT_EQ(calculator.getDot(int32_t(i)), expected[i]);
            EXPECT_EQ(calculator.getContentArea(), TRectangle::fromValues(0, 0, w, h));
            calculator.calculateScanlines();
            // A box has exactly one full-width run per row.
            ASSERT_EQ(calculator.getScanlineAreas().size(), size_t(h));
            for (const TScanlineArea& run : calculator.getScanlineAreas())
                EXPECT_EQ(run, (TScanlineArea{0, w}));
        }
}

TEST(ShapeCalculatorsTest, TurnedRectangleCoversTheIdealRectangle) {
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        const int32_t w = std::uniform_int_distribution<int>(1, 30)(random);
        const int32_t h = std::uniform_int_distribution<int>(1, 30)(random);
        const double angle = std::uniform_real_distribution<double>(0, 360)(random);
        TRotatedRectangleCalculator calculator;
        calculator.setDimensions(w, h, float(angle));
        calculator.calculateScanlines();
        const auto pixels = shapeTestPixelsOf(calculator.getScanlineAreas());
        SCOPED_TRACE(::testing::Message() << w << " x " << h << " at " << angle);
        ASSERT_FALSE(pixels.empty());
        // The pixel centres of the ideal corners' box, turned: a pixel whose
        // centre is more than 1.5 inside that box is set, one more than 1.5
        // outside it is not.
        std::unique_ptr<TPolygon2d> polygon = calculator.getAsPolygon();
        // The centre is taken as the mean of the covered pixels. The shape is point symmetric, so
        // this places the ideal box without relying on the calculator's placement.
        double cx = 0, cy = 0;
        for (const auto& p : pixels)
            cx += p.first, cy += p.second;
        cx /= double(pixels.size());
        cy /= double(pixels.size());
        const double t = angle / 180 * kShapeTestPi;
        for (int32_t y = -3; y < calculator.getOverallArea().height + 3; ++y)
            for (int32_t x = -3; x < calculator.getOverallArea().width + 3; ++x) {
                const double dx = x - cx, dy = y - cy;
                const double u = dx * std::cos(t) - dy * std::sin(t);
                const double v = dx * std::sin(t) + dy * std::cos(t);
                // ou and ov are the distances outside a box whose half-extents reach the outermost
                // pixel centres, (w - 1) / 2 and (h - 1) / 2; negative means inside. For example,
                // w = 5 and |u| = 1 give ou = -1. That is inside, but not by enough to assert.
                const double ou = std::fabs(u) - (w - 1) / 2.0, ov = std::fabs(v) - (h - 1) / 2.0;
                const bool set = pixels.count({x, y}) != 0;
                // Only pixels more than 1.5 inside on both axes must be set. Only pixels more than
                // 1.5 outside on either axis must be unset. Within the band, either answer is
                // accepted.
                if (ou < -1.5 && ov < -1.5) {
                    EXPECT_TRUE(set) << x << "," << y;
                }
                if (ou > 1.5 || ov > 1.5) {
                    EXPECT_FALSE(set) << x << "," << y;
                }
            }
        // One run per row and no empty row inside the shape.
        for (const TScanlineArea& run : calculator.getScanlineAreas())
            EXPECT_GT(run.width, 0);
    }
}

TEST(ShapeCalculatorsTest, PolygonRowsRunFromTheFirstToTheLastCoveredPixel) {
    // A convex polygon: its rows equal the pixels the polygon's own
    // inside test finds, per row from first to last.
    TPolygon2d triangle;
    // The first point is repeated at the end, closing the triangle.
    for (const TPoint p : {TPoint{12, 3}, TPoint{20, 15}, TPoint{4, 11}, TPoint{12, 3}})
        triangle.addDot(p, true);
    TPolygonCalculator calculator;
    calculator.setPolygon(triangle);
    calculator.calculateScanlines();
    // Row r lies at y = area.top + r, and run offsets count from area.left.
    const TRectangle area = triangle.getOverallArea();
    ASSERT_EQ(calculator.getScanlineAreas().size(), size_t(area.height));
    for (int32_t row = 0; row < area.height; ++row) {
        TBoolArray line(size_t(area.width), false);
        // The inside test fills the flags for x from area.left through the area's last column.
        triangle.generateScanLine(area.top + row, area.left, area.left + area.width - 1, line);
        int32_t first = -1, last = -1;
        for (int32_t x = 0; x < area.width; ++x)
            if (line[size_t(x)]) {
                if (first < 0) first = x;
                last = x;
            }
        const TScanlineArea run = calculator.getScanlineAreas()[size_t(row)];
        // Unlike the oval's rows, a polygon row without any covered pixel stays in the list with
        // width 0.
        if (first < 0) {
            EXPECT_EQ(run.width, 0);
        } else {
            EXPECT_EQ(run.offset, first) << row;
            EXPECT_EQ(run.width, last - first + 1) << row;
        }
    }
    calculator.calculateDots();
    // The polygon calculator produces no dots, and its content height equals the polygon's area
    // height.
    EXPECT_EQ(calculator.getDotCount(), 0);
    EXPECT_EQ(calculator.getContentArea().height, area.height);
}

} // namespace
} // namespace qv
