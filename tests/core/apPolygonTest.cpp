#include "core/apPolygon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace qv {
namespace {

TPolygon2d polygonOf(std::initializer_list<TFloatPoint> dots, bool optimize = false) {
    TPolygon2d polygon;
    polygon.setOptimize(optimize);
    for (const TFloatPoint& dot : dots)
        polygon.addDot(dot, false);
    return polygon;
}

std::vector<int32_t> crossings(const TPolygon2d& polygon, int32_t y) {
    std::vector<int32_t> result{99, 99}; // cleared by the call
    polygon.generateScanLineCrossPositions(y, result);
    return result;
}

// The x positions whose flags are set in the window limitXMin .. limitXMax.
std::vector<int32_t> flags(const TPolygon2d& polygon, int32_t y, int32_t limitXMin, int32_t limitXMax) {
    TBoolArray scanLine(static_cast<size_t>(limitXMax - limitXMin + 1), false);
    polygon.generateScanLine(y, limitXMin, limitXMax, scanLine);
    std::vector<int32_t> set;
    for (size_t i = 0; i < scanLine.size(); ++i)
        if (scanLine[i]) set.push_back(limitXMin + static_cast<int32_t>(i));
    return set;
}

std::vector<int32_t> range(int32_t from, int32_t to) {
    std::vector<int32_t> values;
    for (int32_t x = from; x <= to; ++x)
        values.push_back(x);
    return values;
}

const TPolygon2d& triangle() {
    static const TPolygon2d polygon = polygonOf({{0, 0}, {10, 0}, {0, 10}, {0, 0}});
    return polygon;
}

TEST(TPolygon2d, dotsAndEdges) {
    const TPolygon2d& polygon = triangle();
    EXPECT_EQ(polygon.getDotCount(), 4);
    EXPECT_EQ(polygon.getLineCount(), 3);
    EXPECT_TRUE(polygon.getLine(1).FStart.equals({10, 0}));
    EXPECT_TRUE(polygon.getLine(1).getEnd().equals({0, 10}));
    EXPECT_THROW(polygon.getLine(3), std::out_of_range);
    EXPECT_THROW(polygon.getLine(-1), std::out_of_range);
    EXPECT_TRUE(polygon.getDot(4).isEmpty());
    EXPECT_TRUE(polygon.getDot(-1).isEmpty());
    EXPECT_TRUE(polygon.getDot(2).equals({0, 10}));
    EXPECT_TRUE(polygon.getFirstDot().equals({0, 0}));
    EXPECT_TRUE(polygon.getLastDot().equals({0, 0}));
    EXPECT_TRUE(TPolygon2d{}.getFirstDot().isEmpty());
    EXPECT_TRUE(TPolygon2d{}.getLastDot().isEmpty());
    EXPECT_EQ(polygon.getOverallArea(), TRectangle::fromValues(0, 0, 11, 11));
    TPolygon2d fromIntegers;
    fromIntegers.addDot(TPoint{3, 4}, false);
    EXPECT_TRUE(fromIntegers.getDot(0).equals({3, 4}));
}

TEST(TPolygon2d, optimiseDropsDotsThatContinueTheLastEdge) {
    const TPolygon2d straight = polygonOf({{0, 0}, {5, 0}, {10, 0}}, true);
    ASSERT_EQ(straight.getDotCount(), 2);
    EXPECT_TRUE(straight.getDot(1).equals({10, 0}));
    EXPECT_EQ(straight.getLineCount(), 1);
    EXPECT_TRUE(straight.getLine(0).getEnd().equals({10, 0}));

    // Inside the last edge's range: kept.
    EXPECT_EQ(polygonOf({{0, 0}, {5, 0}, {3, 0}}, true).getDotCount(), 3);
    // A repeated dot is ignored; a turn is kept.
    EXPECT_EQ(polygonOf({{0, 0}, {5, 0}, {5, 0}, {5, 5}}, true).getDotCount(), 3);
    // Without optimisation every dot stays, and force keeps them too.
    EXPECT_EQ(polygonOf({{0, 0}, {5, 0}, {10, 0}, {10, 0}}).getDotCount(), 4);
    TPolygon2d forced;
    forced.setOptimize(true);
    forced.addDot(TFloatPoint{0, 0}, false);
    forced.addDot(TFloatPoint{0, 0}, true);
    EXPECT_EQ(forced.getDotCount(), 2);
}

TEST(TPolygon2d, closing) {
    TPolygon2d twoDots = polygonOf({{0, 0}, {5, 0}});
    EXPECT_FALSE(twoDots.isClosed());
    twoDots.close();
    EXPECT_EQ(twoDots.getDotCount(), 3);
    EXPECT_TRUE(twoDots.isClosed());

    TPolygon2d closed = triangle();
    closed.close();
    EXPECT_EQ(closed.getDotCount(), 4);

    TPolygon2d single = polygonOf({{2, 2}});
    single.close();
    EXPECT_EQ(single.getDotCount(), 2);
    EXPECT_EQ(single.getLineCount(), 1);

    // Nothing to repeat in an empty polygon.
    TPolygon2d empty;
    empty.close();
    EXPECT_TRUE(empty.isEmpty());

    const TPolygon2d open = polygonOf({{0, 0}, {10, 0}, {10, 10}});
    EXPECT_TRUE(open.dotCloses({0.5, 0.5}, 1.0));
    EXPECT_FALSE(open.dotCloses({2, 0}, 1.0));
    EXPECT_FALSE(polygonOf({{0, 0}, {1, 0}}).dotCloses({0, 0}, 5.0));
    EXPECT_FALSE(open.lastDotCloses(5.0));
    EXPECT_TRUE(polygonOf({{0, 0}, {10, 0}, {0, 1}}).lastDotCloses(1.0));
}

TEST(TPolygon2d, assignCloneAndEquals) {
    TPolygon2d original = polygonOf({{0, 0}, {4, 0}, {4, 4}}, true);
    const auto copy = original.clone();
    EXPECT_TRUE(copy->equals(original));
    EXPECT_TRUE(copy->getOptimize());
    EXPECT_EQ(copy->getLineCount(), 2);
    EXPECT_EQ(copy->getOverallArea(), original.getOverallArea());
    EXPECT_FALSE(polygonOf({{4, 0}, {0, 0}, {4, 4}}).equals(original));
    EXPECT_TRUE(polygonOf({{0, 0.0000001}, {4, 0}, {4, 4}}).equals(original));
    EXPECT_FALSE(polygonOf({{0, 0}, {4, 0}}).equals(original));
    original.reset();
    EXPECT_TRUE(original.isEmpty());
    EXPECT_EQ(original.getLineCount(), 0);
    EXPECT_TRUE(original.getOptimize());
}

TEST(TPolygon2d, evenOddTest) {
    const TPolygon2d square = polygonOf({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    EXPECT_TRUE(square.isDotInPolygon(TPoint{5, 5}));
    EXPECT_FALSE(square.isDotInPolygon(TPoint{10, 5}));
    EXPECT_TRUE(square.isDotInPolygon(TPoint{0, 5}));
    EXPECT_TRUE(square.isDotInPolygon(TPoint{0, 0}));
    EXPECT_FALSE(square.isDotInPolygon(TPoint{5, 10}));
    EXPECT_TRUE(square.isDotInPolygon(TFloatPoint{9.7, 9.2}));
    EXPECT_FALSE(square.isDotInPolygon(TFloatPoint{-0.2, 5}));
    EXPECT_FALSE(TPolygon2d{}.isDotInPolygon(TPoint{0, 0}));

    // A square with a square hole, joined by a doubled diagonal: the hole is outside.
    const TPolygon2d ring =
        polygonOf({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}, {3, 3}, {3, 7}, {7, 7}, {7, 3}, {3, 3}});
    EXPECT_TRUE(ring.isDotInPolygon(TPoint{1, 5}));
    EXPECT_FALSE(ring.isDotInPolygon(TPoint{5, 5}));
    EXPECT_FALSE(ring.isDotOnLine({0, 0}));
}

TEST(TPolygon2d, triangleCrossingsAndFlags) {
    const TPolygon2d& polygon = triangle();
    EXPECT_EQ(crossings(polygon, 5), (std::vector<int32_t>{0, 5}));
    EXPECT_EQ(crossings(polygon, 0), (std::vector<int32_t>{0, 10}));
    EXPECT_EQ(crossings(polygon, 10), (std::vector<int32_t>{0, 0}));
    EXPECT_TRUE(crossings(polygon, 11).empty());
    EXPECT_TRUE(crossings(polygon, -1).empty());
    EXPECT_TRUE(crossings(polygonOf({{0, 0}, {10, 10}}), 5).empty());

    EXPECT_EQ(flags(polygon, 5, 0, 10), range(0, 5));
    EXPECT_EQ(flags(polygon, 0, 0, 10), range(0, 10));
    EXPECT_EQ(flags(polygon, 10, 0, 10), range(0, 0));
    EXPECT_TRUE(flags(polygon, 11, 0, 10).empty());
}

TEST(TPolygon2d, crossingsCountVerticesOnce) {
    // Diamond: the row through the side vertices passes on through; the tips
    // are a peak and a valley, counted by both edges.
    const TPolygon2d diamond = polygonOf({{5, 0}, {10, 5}, {5, 10}, {0, 5}, {5, 0}});
    EXPECT_EQ(crossings(diamond, 5), (std::vector<int32_t>{0, 10}));
    EXPECT_EQ(crossings(diamond, 0), (std::vector<int32_t>{5, 5}));
    EXPECT_EQ(crossings(diamond, 10), (std::vector<int32_t>{5, 5}));
    EXPECT_EQ(crossings(diamond, 3), (std::vector<int32_t>{2, 8}));

    // An open square counts its closing edge; horizontal edges are skipped.
    const TPolygon2d square = polygonOf({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    EXPECT_EQ(crossings(square, 0), (std::vector<int32_t>{0, 10}));
    EXPECT_EQ(crossings(square, 10), (std::vector<int32_t>{0, 10}));
    EXPECT_EQ(crossings(square, 4), (std::vector<int32_t>{0, 10}));

    // A step: the row of the horizontal edge belongs to the wider part below it.
    const TPolygon2d step = polygonOf({{0, 0}, {4, 0}, {4, 4}, {8, 4}, {8, 8}, {0, 8}});
    EXPECT_EQ(crossings(step, 4), (std::vector<int32_t>{0, 8}));
    EXPECT_EQ(crossings(step, 2), (std::vector<int32_t>{0, 4}));
    EXPECT_EQ(crossings(step, 6), (std::vector<int32_t>{0, 8}));
}

TEST(TPolygon2d, shallowEdgesWidenTheSpans) {
    // Row 1 of the edge from (0, 0) to (10, 2) covers x = 3 .. 7.
    const TPolygon2d wedge = polygonOf({{0, 0}, {10, 2}, {0, 4}, {0, 0}});
    EXPECT_EQ(crossings(wedge, 1), (std::vector<int32_t>{0, 7}));
    EXPECT_EQ(flags(wedge, 1, 0, 10), range(0, 7));
    EXPECT_EQ(crossings(wedge, 3), (std::vector<int32_t>{0, 7}));
    EXPECT_EQ(flags(wedge, 3, 0, 10), range(0, 7));
    // Left ends move left over a shallow edge too.
    const TPolygon2d mirrored = polygonOf({{10, 0}, {0, 2}, {10, 4}, {10, 0}});
    EXPECT_EQ(crossings(mirrored, 1), (std::vector<int32_t>{3, 10}));
    EXPECT_EQ(flags(mirrored, 1, 0, 10), range(3, 10));
}

TEST(TPolygon2d, scanLineClipsToTheWindow) {
    const TPolygon2d square = polygonOf({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}});
    EXPECT_EQ(flags(square, 5, 3, 6), range(3, 6));
    EXPECT_EQ(flags(square, 5, -4, 2), range(0, 2));
    EXPECT_EQ(flags(square, 0, 3, 6), range(3, 6));
    EXPECT_EQ(flags(square, 5, 12, 20), std::vector<int32_t>{});
    // The top and bottom edges lie wholly right of the window: its border
    // pixel is outside the square and stays clear.
    const TPolygon2d farRight = polygonOf({{100, 0}, {110, 0}, {110, 10}, {100, 10}, {100, 0}});
    EXPECT_EQ(flags(farRight, 0, 0, 50), std::vector<int32_t>{});
    EXPECT_EQ(flags(farRight, 10, 0, 50), std::vector<int32_t>{});
    // A notch: on row 10 the right foot (15 .. 30) lies wholly right of the
    // window 0 .. 12, whose border pixel falls into the notch.
    const TPolygon2d notched =
        polygonOf({{0, 0}, {30, 0}, {30, 10}, {15, 10}, {15, 5}, {10, 5}, {10, 10}, {0, 10}, {0, 0}});
    EXPECT_EQ(flags(notched, 10, 0, 12), range(0, 10));

    // A flag array shorter than the window is never written past its end.
    TBoolArray shortLine(3, false);
    square.generateScanLine(5, 0, 10, shortLine);
    EXPECT_EQ(shortLine, (TBoolArray{true, true, true}));

    // Flags already set stay set.
    TBoolArray preset(11, false);
    preset[10] = true;
    polygonOf({{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}}).generateScanLine(2, 0, 10, preset);
    EXPECT_TRUE(preset[10]);
    EXPECT_TRUE(preset[2]);
}

TEST(TPolygon2d, overallAreaAfterATransformationHoldsEveryPixel) {
    // Shifted by 0.3 the dots lie in pixels 0 .. 10 and the rows' crossings
    // round down to x = 0; the area must start at 0, not at 1.
    TPolygon2d square = polygonOf({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}});
    square.shift(TFloatPoint{0.3, 0.3});
    const TRectangle area = square.getOverallArea();
    EXPECT_EQ(area.left, 0);
    EXPECT_EQ(area.top, 0);
    EXPECT_EQ(area.getRight(), 11);
    EXPECT_EQ(area.getBottom(), 11);
    for (int32_t y = area.top; y <= area.getBottom(); ++y)
        for (int32_t x : crossings(square, y)) {
            EXPECT_TRUE(area.isInArea(x, y)) << x << "," << y;
        }
    EXPECT_EQ(crossings(square, 1), (std::vector<int32_t>{0, 10}));
    EXPECT_EQ(flags(square, 1, area.left, area.getRight()), range(0, 10));

    // Negative coordinates: the minimum is floored, the maximum ceiled.
    TPolygon2d negative = polygonOf({{-2.5, -3.5}, {1.25, -3.5}, {1.25, 0.5}});
    negative.shift(TPoint{0, 0});
    EXPECT_EQ(negative.getOverallArea(), TRectangle::fromDots(-3, -4, 2, 1));

    // A single dot at (2.5, 3.5): its pixel while dots are added, its pixel and
    // the next ones after a transformation.
    TPolygon2d single = polygonOf({{2.5, 3.5}});
    EXPECT_EQ(single.getOverallArea(), TRectangle::fromValues(2, 3, 1, 1));
    single.shift(TPoint{0, 0});
    EXPECT_EQ(single.getOverallArea(), TRectangle::fromValues(2, 3, 2, 2));
}

TEST(TPolygon2d, rotatedPolygonCrossingsStayInsideItsArea) {
    // A quarter turn leaves rounding noise in the coordinates; the area is
    // still the turned square's, and every crossing lies inside it.
    TPolygon2d square = polygonOf({{2, 2}, {8, 2}, {8, 6}, {2, 6}, {2, 2}});
    square.rotate(TFloatPoint{5, 4}, 90);
    const TRectangle area = square.getOverallArea();
    EXPECT_EQ(area, TRectangle::fromValues(3, 1, 5, 7));
    bool anyRow = false;
    for (int32_t y = area.top; y <= area.getBottom(); ++y) {
        const auto row = crossings(square, y);
        if (!row.empty()) anyRow = true;
        for (int32_t x : row)
            EXPECT_TRUE(area.isInArea(x, y)) << x << "," << y;
    }
    EXPECT_TRUE(anyRow);
}

TEST(TPolygon2d, shiftRotateRoundAndClip) {
    TPolygon2d polygon = polygonOf({{3, 4}, {6, 4}, {6, 8}});
    polygon.resetOrigin();
    EXPECT_TRUE(polygon.equals(polygonOf({{0, 0}, {3, 0}, {3, 4}})));
    EXPECT_EQ(polygon.getLineCount(), 2);
    EXPECT_EQ(polygon.getOverallArea(), TRectangle::fromValues(0, 0, 4, 5));

    polygon.shift(TPoint{1, 2});
    EXPECT_TRUE(polygon.equals(polygonOf({{1, 2}, {4, 2}, {4, 6}})));
    EXPECT_TRUE(polygon.getLine(1).getEnd().equals({4, 6}));

    // A quarter turn counter-clockwise on the screen: right becomes up.
    TPolygon2d arm = polygonOf({{0, 0}, {10, 0}});
    arm.rotate(TFloatPoint{0, 0}, 90);
    EXPECT_TRUE(arm.getDot(1).equals({0, -10}));
    EXPECT_TRUE(arm.getLine(0).getEnd().equals({0, -10}));

    TPolygon2d fractions = polygonOf({{1.5, -1.5}, {2.4, 2.6}});
    TPolygon2d rounded = fractions;
    rounded.makeDiscrete(true);
    EXPECT_TRUE(rounded.equals(polygonOf({{2, -2}, {2, 3}})));
    fractions.makeDiscrete(false);
    EXPECT_TRUE(fractions.equals(polygonOf({{1, -2}, {2, 2}})));

    TPolygon2d clipped = polygonOf({{0, 0}, {5, 5}, {20, 5}, {5.9, 9.9}});
    clipped.clip(TRectangle::fromValues(0, 0, 10, 10));
    EXPECT_TRUE(clipped.equals(polygonOf({{0, 0}, {5, 5}, {5.9, 9.9}})));
    EXPECT_EQ(clipped.getLineCount(), 2);
    clipped.clip(TRectangle::fromValues(50, 50, 10, 10));
    EXPECT_TRUE(clipped.isEmpty());
    EXPECT_EQ(clipped.getLineCount(), 0);
}

TEST(TPolygon2d, chainsThroughHorizontalEdgesCountOnce) {
    // A falling chain with a horizontal edge inside it: row 5 runs along the
    // edge and the part below it reaches x = 20.
    const TPolygon2d quad = polygonOf({{0, 0}, {10, 5}, {20, 5}, {0, 10}});
    EXPECT_EQ(crossings(quad, 5), (std::vector<int32_t>{0, 20}));
    // The same shape upside down: row 5 belongs to the narrow part below.
    const TPolygon2d flipped = polygonOf({{0, 10}, {10, 5}, {20, 5}, {0, 0}});
    EXPECT_EQ(crossings(flipped, 5), (std::vector<int32_t>{0, 10}));
    // A zero-length edge inside a rising chain counts nothing of its own.
    const TPolygon2d doubled = polygonOf({{0, 0}, {10, 5}, {10, 5}, {0, 10}});
    EXPECT_EQ(crossings(doubled, 5), (std::vector<int32_t>{0, 10}));
    // A plateau between two rising edges (a peak) spans its whole length.
    const TPolygon2d plateau = polygonOf({{0, 10}, {5, 2}, {9, 2}, {14, 10}});
    EXPECT_EQ(crossings(plateau, 2), (std::vector<int32_t>{5, 9}));
}

// Shortest distance from p to the segment a..b.
double segmentDistance(const TFloatPoint& p, const TFloatPoint& a, const TFloatPoint& b) {
    const double dx = b.Fx - a.Fx, dy = b.Fy - a.Fy;
    const double lengthSquared = dx * dx + dy * dy;
    double t = lengthSquared == 0 ? 0 : ((p.Fx - a.Fx) * dx + (p.Fy - a.Fy) * dy) / lengthSquared;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(p.Fx - (a.Fx + t * dx), p.Fy - (a.Fy + t * dy));
}

std::string describe(const std::vector<TFloatPoint>& dots) {
    std::string text;
    for (const TFloatPoint& dot : dots)
        text += "(" + std::to_string(dot.Fx) + "," + std::to_string(dot.Fy) + ")";
    return text;
}

std::string describe(const std::vector<int32_t>& values) {
    std::string text;
    for (int32_t value : values)
        text += std::to_string(value) + " ";
    return text;
}

TEST(TPolygon2d, crossingPairsCoverTheEvenOddInside) {
    // Random concave and degenerate polygons on a small grid (repeated dots,
    // horizontal and collinear edges, half-pixel dots): a pixel is covered by
    // a pair exactly when the even-odd test puts it inside, except for pixels
    // the outline itself passes within one pixel of.
    std::mt19937 random(1234);
    std::uniform_int_distribution<int> coordinate(0, 24), dotCount(3, 9), kind(0, 3);
    int checkedRows = 0;
    for (int round = 0; round < 3000; ++round) {
        std::vector<TFloatPoint> dots;
        const int count = dotCount(random);
        for (int d = 0; d < count; ++d) {
            TFloatPoint dot{coordinate(random) / 2.0, coordinate(random) / 2.0};
            if (kind(random) != 0) dot = {std::round(dot.Fx), std::round(dot.Fy)};
            if (!dots.empty() && kind(random) == 0) dot.Fy = dots.back().Fy; // horizontal edge
            if (!dots.empty() && kind(random) == 0) dot = dots.back();       // zero-length edge
            dots.push_back(dot);
        }
        TPolygon2d polygon;
        for (const TFloatPoint& dot : dots)
            polygon.addDot(dot, false);
        const TRectangle area = polygon.getOverallArea();
        for (int32_t y = area.top; y < area.top + area.height; ++y) {
            const std::vector<int32_t> pairs = crossings(polygon, y);
            ASSERT_EQ(pairs.size() % 2, 0u);
            ++checkedRows;
            for (int32_t x = area.left - 2; x <= area.left + area.width + 2; ++x) {
                bool covered = false;
                for (size_t k = 0; k < pairs.size(); k += 2)
                    covered = covered || (pairs[k] <= x && x <= pairs[k + 1]);
                const bool inside = polygon.isDotInPolygon(TPoint{x, y});
                if (covered == inside) continue;
                double nearest = 1e9;
                for (size_t i = 0; i < dots.size(); ++i)
                    nearest = std::min(nearest, segmentDistance({double(x), double(y)}, dots[i],
                                                                dots[(i + 1) % dots.size()]));
                ASSERT_LE(nearest, 1.0 + 1e-9)
                    << "round " << round << " row " << y << " pixel " << x
                    << (inside ? " inside but not covered" : " covered but outside") << " " << describe(dots)
                    << " pairs " << describe(pairs);
            }
        }
    }
    EXPECT_GT(checkedRows, 10000);
}

} // namespace
} // namespace qv
