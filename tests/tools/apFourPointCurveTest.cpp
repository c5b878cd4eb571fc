/*
 * Tests a cubic Bezier tool that samples a curve between two ends and two control points, joins
 * the samples into a pixel path, and reports that path through process under a dotting mode. A
 * reference sampler rebuilt from the sampling rule is the oracle for where the path must pass.
 * Random curves check the path's shape; fixed curves check straight lengths, very long bends, each
 * dotting mode, and what setting a control point changes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "tools/apFourPointCurve.h"

namespace fourpointcurvetest {

using qv::TDotMode;
using qv::TDottingSettings;
using qv::TFourPointCurve;
using qv::TPoint;

// The samples of a cubic Bezier curve, written from the sampling rule alone:
// S = sum of (trunc(1.2 * leg) + 1), t accumulated in steps of 1 / S for
// k = 1 .. S - 1, each coordinate rounded half away from zero.
std::vector<TPoint> referenceCurveSamples(const TPoint (&p)[4]) {
    // The sample count is the sum over the three control legs of trunc(1.2 * leg) + 1. For (0,0)
    // to (10,0) with both inner legs zero, that is 1 + 13 + 1 = 15.
    int64_t samples = 0;
    for (int i = 0; i < 3; ++i)
        samples +=
            int64_t(std::trunc(1.2 * std::hypot(double(p[i + 1].x - p[i].x), double(p[i + 1].y - p[i].y)))) +
            1;
    std::vector<TPoint> result{p[0]};
    double t = 0;
    // k stops at S - 1, so the last sample sits at t = (S - 1) / S, not at P3. That is why the
    // tests compare the path's end with samples.back() and not with p[3].
    for (int64_t k = 1; k < samples; ++k) {
        // t is summed step by step, not computed as k / S, so its floating-point drift follows the
        // stepping rule exactly.
        t += 1.0 / double(samples);
        const double u = 1 - t;
        auto at = [&](int32_t a, int32_t b, int32_t c, int32_t d) {
            // Bernstein form of the cubic, and std::round rounds halves away from zero.
            return int32_t(std::round(u * u * u * a + 3 * t * u * u * b + 3 * t * t * u * c + t * t * t * d));
        };
        result.push_back(TPoint{at(p[0].x, p[1].x, p[2].x, p[3].x), at(p[0].y, p[1].y, p[2].y, p[3].y)});
    }
    return result;
}

// True when a and c are diagonal neighbours and m is an orthogonal neighbour of both, as in (0,0),
// (1,0), (1,1). In such a triple the middle pixel is redundant.
bool isCurveLCorner(TPoint a, TPoint m, TPoint c) {
    const bool am = std::abs(a.x - m.x) + std::abs(a.y - m.y) == 1;
    const bool mc = std::abs(m.x - c.x) + std::abs(m.y - c.y) == 1;
    return am && mc && std::abs(a.x - c.x) == 1 && std::abs(a.y - c.y) == 1;
}

TEST(TFourPointCurve, aStraightCurveHasThreeSamplesMoreThanItsLength) {
    const struct {
        TPoint p0, p3;
    } cases[] = {{{0, 0}, {10, 0}}, {{3, 4}, {-7, 12}}, {{5, 5}, {5, 5}}, {{0, 0}, {1, 1}}};
    for (const auto& c : cases) {
        TFourPointCurve curve(c.p0, c.p3);
        const double length = std::hypot(double(c.p3.x - c.p0.x), double(c.p3.y - c.p0.y));
        // For (3,4) to (-7,12) the length is about 12.81, so the count is trunc(15.37) + 3 = 18.
        EXPECT_EQ(curve.getSampleCount(), int64_t(std::trunc(1.2 * length)) + 3);
        EXPECT_EQ(curve.getDots().front(), c.p0);
    }
    // A click without a drag: one dot.
    TFourPointCurve dot(TPoint{5, 5}, TPoint{5, 5});
    // Zero length still gives three samples by the rule, but they all coincide, so the path holds
    // one dot.
    EXPECT_EQ(dot.getDotCount(), 1);
}

// Over many random curves: the path starts at P0, ends at the last sample,
// is 8-connected with no repeated neighbour and no L corner, and passes
// next to every sample.
TEST(TFourPointCurve, everyPathIsEightConnectedWithoutLCorners) {
    // A fixed seed keeps every round reproducible; each failure message prints the round.
    std::mt19937 random(111);
    auto uni = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    for (int round = 0; round < 600; ++round) {
        // The first 500 rounds use small curves, the last 100 use wide ones.
        const int spread = round < 500 ? 40 : 400;
        TPoint p[4];
        for (TPoint& point : p)
            point = TPoint{uni(-spread, spread), uni(-spread, spread)};
        TFourPointCurve curve(p[0], p[3]);
        curve.setControlPoint(1, p[1]);
        curve.setControlPoint(2, p[2]);
        const std::vector<TPoint> dots = curve.getDots();
        const std::vector<TPoint> samples = referenceCurveSamples(p);
        ASSERT_FALSE(dots.empty());
        EXPECT_EQ(dots.front(), p[0]) << round;
        EXPECT_EQ(dots.back(), samples.back()) << round;
        for (size_t i = 1; i < dots.size(); ++i) {
            ASSERT_LE(std::abs(dots[i].x - dots[i - 1].x), 1) << round << " dot " << i;
            ASSERT_LE(std::abs(dots[i].y - dots[i - 1].y), 1) << round << " dot " << i;
            ASSERT_FALSE(dots[i] == dots[i - 1]) << round << " dot " << i;
            if (i + 1 < dots.size()) {
                ASSERT_FALSE(isCurveLCorner(dots[i - 1], dots[i], dots[i + 1])) << round << " dot " << i;
            }
        }
        // Each reference sample must lie within one pixel, horizontally and vertically, of some
        // path dot.
        for (const TPoint& sample : samples) {
            bool near = false;
            for (const TPoint& dot : dots)
                near = near || (std::abs(dot.x - sample.x) <= 1 && std::abs(dot.y - sample.y) <= 1);
            ASSERT_TRUE(near) << round << " sample " << sample.x << "," << sample.y;
        }
    }
}

// A far bend with few samples between far-apart control points adds many
// pixel-line dots; the path keeps them all.
TEST(TFourPointCurve, aLongBendKeepsEveryPixelOfItsPath) {
    // Only control point 1 is set, far outside the ends.
    TFourPointCurve curve(TPoint{0, 0}, TPoint{3000, 0});
    curve.setControlPoint(1, TPoint{-9000, 12000});
    const std::vector<TPoint> dots = curve.getDots();
    ASSERT_GT(dots.size(), size_t(1000));
    for (size_t i = 1; i < dots.size(); ++i)
        ASSERT_TRUE(std::abs(dots[i].x - dots[i - 1].x) <= 1 && std::abs(dots[i].y - dots[i - 1].y) <= 1)
            << i;
}

TEST(TFourPointCurve, dotsAreReportedByTheDottingMode) {
    TFourPointCurve curve(TPoint{0, 0}, TPoint{30, 10});
    curve.setControlPoint(1, TPoint{5, 25});
    const std::vector<TPoint> dots = curve.getDots();
    const int32_t count = int32_t(dots.size());
    auto collect = [&](TDotMode mode, int32_t n) {
        curve.setDottingSettings(TDottingSettings{n, mode});
        std::vector<std::pair<TPoint, int32_t>> reported;
        // The callback gets the dot's coordinates, the curve and an index.
        curve.process([&](int32_t x, int32_t y, const TFourPointCurve&, int32_t index) {
            reported.push_back({TPoint{x, y}, index});
        });
        return reported;
    };

    // Continuous mode reports every path dot in order, with its path position as the index.
    const auto all = collect(TDotMode::DContinous, 8);
    ASSERT_EQ(int32_t(all.size()), count);
    for (int32_t i = 0; i < count; ++i) {
        EXPECT_EQ(all[size_t(i)].first, dots[size_t(i)]);
        EXPECT_EQ(all[size_t(i)].second, i);
    }

    // Two dots land on the two ends. Here the index is the report's ordinal (1), not a path
    // position.
    const auto ends = collect(TDotMode::DNDots, 2);
    ASSERT_EQ(ends.size(), size_t(2));
    EXPECT_EQ(ends[0].first, dots.front());
    EXPECT_EQ(ends[1].first, dots.back());
    EXPECT_EQ(ends[1].second, 1);

    const auto spread = collect(TDotMode::DNDots, 5);
    ASSERT_EQ(spread.size(), size_t(5));
    for (int32_t k = 0; k < 5; ++k)
        EXPECT_EQ(spread[size_t(k)].first, dots[size_t(std::lround(double(k) / 4.0 * double(count - 1)))]);

    const auto nth = collect(TDotMode::DNthPixel, 4);
    ASSERT_FALSE(nth.empty());
    EXPECT_EQ(nth.front().first, dots.front());
    for (size_t i = 1; i < nth.size(); ++i) {
        const TPoint a = nth[i - 1].first;
        const TPoint b = nth[i].first;
        // Every-nth mode keeps reported dots at least n = 4 apart, and its index is the path
        // position.
        EXPECT_GE(std::hypot(double(b.x - a.x), double(b.y - a.y)), 4.0);
        EXPECT_EQ(b, dots[size_t(nth[i].second)]);
    }
}

TEST(TFourPointCurve, aChangedControlPointDiscardsThePath) {
    TFourPointCurve curve(TPoint{0, 0}, TPoint{10, 0});
    const std::vector<TPoint> straight = curve.getDots();
    curve.setControlPoint(1, TPoint{5, 9});
    // The changed control point must give a new path rather than the one computed before.
    EXPECT_NE(curve.getDots(), straight);
    // An out-of-range index changes nothing, so point 3 keeps its end value.
    curve.setControlPoint(7, TPoint{100, 100});
    EXPECT_EQ(curve.getControlPoint(3), (TPoint{10, 0}));
    EXPECT_EQ(curve.getArea(), qv::TRectangle::fromValues(0, 0, 11, 10));
}

} // namespace fourpointcurvetest
