/*
 * Tests TLine: the pixel walks of process and processPixelPrecise in each dotting mode and snap
 * type, and the hit tests that must agree with those walks. It also covers the static helpers for
 * length, angle, ratio and end-point locks, plus clone, equals and symmetric copies. walk and
 * walkPrecise record each callback as a Visit of position and dot number, and numbered builds the
 * expected list for modes where every pixel is a dot. The exhaustive tests compare walks with
 * referenceMinor, an exact integer rounding of the minor coordinate, and a random test compares
 * the hit tests with the sets of walked pixels.
 */
#include "core/apLine.h"

#include "core/apGlobalDefinitions.h"
#include "core/apSymmetry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

namespace qv {
namespace {

// dotNumber is what the callback reports: the pixel index in the n-th pixel mode (0, 3, 6, 9) but
// the dot ordinal in the n-dots mode (0, 1, 2).
struct Visit {
    int32_t x, y, dotNumber;
    friend bool operator==(const Visit&, const Visit&) = default;
};

// gtest calls this to print a Visit in failure messages.
void PrintTo(const Visit& v, std::ostream* os) {
    *os << "(" << v.x << "," << v.y << " #" << v.dotNumber << ")";
}

std::vector<Visit> walk(const TLine& line) {
    std::vector<Visit> visits;
    line.process([&](int32_t x, int32_t y, const TLine& walked, int32_t dotNumber) {
        // The callback must receive the very line that is being walked.
        EXPECT_EQ(&walked, &line);
        visits.push_back({x, y, dotNumber});
    });
    return visits;
}

std::vector<Visit> walkPrecise(const TLine& line) {
    std::vector<Visit> visits;
    line.processPixelPrecise([&](int32_t x, int32_t y, const TLine&, int32_t dotNumber) {
        visits.push_back({x, y, dotNumber});
    });
    return visits;
}

// Pixels numbered 0, 1, 2, ... in visiting order.
std::vector<Visit> numbered(std::initializer_list<TPoint> points) {
    std::vector<Visit> visits;
    int32_t i = 0;
    for (const TPoint& p : points)
        visits.push_back({p.x, p.y, i++});
    return visits;
}

TLine lineWith(TPoint first, TPoint last, TDotMode mode, int32_t n,
               TLineSnapType snap = TLineSnapType::stIsometric) {
    TLine line(first, last);
    TLineSettings settings;
    settings.dottingSettings.mode = mode;
    settings.dottingSettings.n = n;
    settings.snapType = snap;
    line.setLineSettings(settings);
    return line;
}

TEST(TLine, derivedFieldsFollowTheDots) {
    TLine line({8, 2}, {0, 0});
    EXPECT_EQ(line.getDiffX(), -8);
    EXPECT_EQ(line.getDiffY(), -2);
    // Width and height count pixels inclusively (9 by 3), while the diffs are last minus first.
    EXPECT_EQ(line.getWidth(), 9);
    EXPECT_EQ(line.getHeight(), 3);
    EXPECT_EQ(line.getDirectionX(), -1);
    EXPECT_EQ(line.getDirectionY(), -1);
    // The slopes take their sign from the direction and their size from the extents: 9 / 3 = 3 and
    // 3 / 9 for the plain ones, and 8 / 2 = 4 and 2 / 8 for the scaled ones, which use the diffs.
    EXPECT_DOUBLE_EQ(line.getSlopeX(), -3.0);
    EXPECT_DOUBLE_EQ(line.getSlopeY(), -1.0 / 3.0);
    EXPECT_DOUBLE_EQ(line.getSlopeXScaled(), -4.0);
    EXPECT_DOUBLE_EQ(line.getSlopeYScaled(), -0.25);
    EXPECT_EQ(line.getMinX(), 0);
    EXPECT_EQ(line.getMaxX(), 8);
    EXPECT_EQ(line.getMinY(), 0);
    EXPECT_EQ(line.getMaxY(), 2);

    TLine flat({0, 0}, {5, 0});
    // A horizontal line reports a y direction of +1 and x slopes of 0.
    EXPECT_EQ(flat.getDirectionY(), 1);
    EXPECT_EQ(flat.getSlopeX(), 0.0);
    EXPECT_EQ(flat.getSlopeXScaled(), 0.0);
    EXPECT_EQ(flat.getDotCount(), 6);
    EXPECT_EQ(flat.getArea(), TRectangle::fromValues(0, 0, 6, 1));
}

TEST(TLine, newLineHasDefaultSettings) {
    TLine line({0, 0}, {3, 1});
    EXPECT_EQ(line.getLineSettings().dottingSettings.n, 0);
    EXPECT_EQ(line.getLineSettings().dottingSettings.mode, TDotMode::DContinous);
    EXPECT_FALSE(line.getLineSettings().extendedEditMode);
    EXPECT_EQ(line.getLineSettings().snapType, TLineSnapType::stIsometric);
}

TEST(TLine, continuousHalvesRoundTowardTheLastDot) {
    // Forward, y = i * 2 / 8: at i = 2 the 0.5 rounds up to 1 and at i = 6 the 1.5 rounds up to 2,
    // both toward the last dot.
    EXPECT_EQ(walk(TLine({0, 0}, {8, 2})),
              numbered({{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 2}, {7, 2}, {8, 2}}));
    // Backward the halves at x = 6 and x = 2 go down instead.
    EXPECT_EQ(walk(TLine({8, 2}, {0, 0})),
              numbered({{8, 2}, {7, 2}, {6, 1}, {5, 1}, {4, 1}, {3, 1}, {2, 0}, {1, 0}, {0, 0}}));
}

TEST(TLine, continuousCoversEveryOctant) {
    struct Case {
        TPoint first, last;
        std::vector<Visit> pixels;
    };
    const std::vector<Case> cases = {
        {{0, 0},
         {-8, 2},
         numbered({{0, 0}, {-1, 0}, {-2, 1}, {-3, 1}, {-4, 1}, {-5, 1}, {-6, 2}, {-7, 2}, {-8, 2}})},
        {{0, 0},
         {8, -2},
         numbered({{0, 0}, {1, 0}, {2, -1}, {3, -1}, {4, -1}, {5, -1}, {6, -2}, {7, -2}, {8, -2}})},
        {{0, 0},
         {-8, -2},
         numbered({{0, 0}, {-1, 0}, {-2, -1}, {-3, -1}, {-4, -1}, {-5, -1}, {-6, -2}, {-7, -2}, {-8, -2}})},
        {{0, 0}, {2, 5}, numbered({{0, 0}, {0, 1}, {1, 2}, {1, 3}, {2, 4}, {2, 5}})},
        {{0, 0}, {-2, 5}, numbered({{0, 0}, {0, 1}, {-1, 2}, {-1, 3}, {-2, 4}, {-2, 5}})},
        {{0, 0}, {2, -5}, numbered({{0, 0}, {0, -1}, {1, -2}, {1, -3}, {2, -4}, {2, -5}})},
        {{0, 0}, {-2, -5}, numbered({{0, 0}, {0, -1}, {-1, -2}, {-1, -3}, {-2, -4}, {-2, -5}})},
        // Ties along y: forward and backward differ in the middle pixel.
        {{0, 0}, {1, 2}, numbered({{0, 0}, {1, 1}, {1, 2}})},
        {{1, 2}, {0, 0}, numbered({{1, 2}, {0, 1}, {0, 0}})},
        {{3, 3}, {0, 0}, numbered({{3, 3}, {2, 2}, {1, 1}, {0, 0}})},
        {{0, 0}, {3, -3}, numbered({{0, 0}, {1, -1}, {2, -2}, {3, -3}})},
        {{0, 0}, {5, 0}, numbered({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}})},
        {{2, 4}, {2, 1}, numbered({{2, 4}, {2, 3}, {2, 2}, {2, 1}})},
        {{7, -3}, {7, -3}, numbered({{7, -3}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "(" << c.first.x << "," << c.first.y << ")-(" << c.last.x << "," << c.last.y << ")");
        EXPECT_EQ(walk(TLine(c.first, c.last)), c.pixels);
    }
}

// The minor coordinate of pixel i by its definition: first + i * diffMinor /
// |diffMajor| as an exact fraction, a half going toward the last dot.
int32_t referenceMinor(int32_t start, int32_t diffMinor, int32_t absDiffMajor, int32_t i) {
    // For start 0, diffMinor 2, |diffMajor| 8 and i 2: num 8, den 16, whole 0, rest 8, a half
    // raised to 1 because diffMinor is positive; with diffMinor -2 the floor step gives whole -1,
    // rest 8, and the half stays at -1.
    const int32_t num = 2 * i * diffMinor; // twice the offset, over 2 * |diffMajor|
    const int32_t den = 2 * absDiffMajor;
    int32_t whole = num / den, rest = num % den; // toward zero
    // Turns the truncating division into a floor division, so rest is never negative.
    if (rest < 0) {
        whole -= 1;
        rest += den;
    }
    // now offset = whole + rest / den with 0 <= rest < den
    if (2 * rest > den || (2 * rest == den && diffMinor > 0)) whole += 1;
    return start + whole;
}

TEST(TLine, continuousMatchesTheExactRoundingEverywhere) {
    for (int32_t dx = -17; dx <= 17; ++dx)
        for (int32_t dy = -17; dy <= 17; ++dy) {
            const TLine line({3, -2}, {3 + dx, -2 + dy});
            const auto visits = walk(line);
            // Every pixel is visited once, so the count equals getDotCount.
            ASSERT_EQ(static_cast<int32_t>(visits.size()), line.getDotCount());
            for (const Visit& v : visits) {
                const int32_t i = v.dotNumber;
                TPoint expected;
                // The axis with the larger extent steps by one per pixel; equal extents step both
                // axes, so a 45-degree line never rounds.
                if (std::abs(dx) > std::abs(dy))
                    expected = {3 + i * line.getDirectionX(), referenceMinor(-2, dy, std::abs(dx), i)};
                else if (std::abs(dy) > std::abs(dx))
                    expected = {referenceMinor(3, dx, std::abs(dy), i), -2 + i * line.getDirectionY()};
                else
                    expected = {3 + i * line.getDirectionX(), -2 + i * line.getDirectionY()};
                ASSERT_EQ(v.x, expected.x) << dx << "," << dy << " #" << i;
                ASSERT_EQ(v.y, expected.y) << dx << "," << dy << " #" << i;
            }
            EXPECT_EQ(visits.back().x, 3 + dx);
            EXPECT_EQ(visits.back().y, -2 + dy);
        }
}

TEST(TLine, evenSteppingGivesEqualRunsWhenDivisible) {
    // Width 9 divides by height 3, so the minor coordinate changes every three pixels instead of
    // following the rounding.
    EXPECT_EQ(walk(lineWith({0, 0}, {8, 2}, TDotMode::DContinous, 0, TLineSnapType::stEvenStep)),
              numbered({{0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 1}, {5, 1}, {6, 2}, {7, 2}, {8, 2}}));
    EXPECT_EQ(
        walk(lineWith({0, 0}, {-2, -8}, TDotMode::DContinous, 0, TLineSnapType::stEvenStep)),
        numbered({{0, 0}, {0, -1}, {0, -2}, {-1, -3}, {-1, -4}, {-1, -5}, {-2, -6}, {-2, -7}, {-2, -8}}));
    // Not divisible (10 by 3): the ordinary rounding applies.
    EXPECT_EQ(walk(lineWith({0, 0}, {9, 2}, TDotMode::DContinous, 0, TLineSnapType::stEvenStep)),
              walk(TLine({0, 0}, {9, 2})));
}

TEST(TLine, evenSteppingRunsStayEqualForLongRuns) {
    // 98 by 2: runs of exactly 49, where a product in floating point would
    // fall just short of the step.
    const auto visits = walk(lineWith({0, 0}, {97, 1}, TDotMode::DContinous, 0, TLineSnapType::stEvenStep));
    ASSERT_EQ(visits.size(), 98u);
    for (const Visit& v : visits)
        EXPECT_EQ(v.y, v.x < 49 ? 0 : 1) << v.x;
}

TEST(TLine, nthPixelPassesDotsAtTheDistance) {
    // The 11 pixels from 0 to 10 pass dots at 0, 3, 6 and 9; the last dot at 10 is not passed
    // because it is not a multiple of 3 away.
    EXPECT_EQ(walk(lineWith({0, 0}, {10, 0}, TDotMode::DNthPixel, 3)),
              (std::vector<Visit>{{0, 0, 0}, {3, 0, 3}, {6, 0, 6}, {9, 0, 9}}));
    // Diagonal steps are 1.41 apart, rounded to 1: with n = 2 every second pixel.
    EXPECT_EQ(walk(lineWith({0, 0}, {4, 4}, TDotMode::DNthPixel, 2)),
              (std::vector<Visit>{{0, 0, 0}, {2, 2, 2}, {4, 4, 4}}));
    // A single-pixel line still passes its one dot.
    EXPECT_EQ(walk(lineWith({5, 5}, {5, 5}, TDotMode::DNthPixel, 3)), (std::vector<Visit>{{5, 5, 0}}));
}

TEST(TLine, nthPixelRoundsHalvesAwayFromZero) {
    // The continuous walk rounds the halves toward the last dot (down here);
    // this mode rounds them away from zero (up here).
    EXPECT_EQ(walk(lineWith({0, 2}, {8, 0}, TDotMode::DNthPixel, 1)),
              numbered({{0, 2}, {1, 2}, {2, 2}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 0}, {8, 0}}));
    // At i = 2 y is 2 - 0.5 = 1.5: the n-th pixel mode gives 2 and the continuous walk gives 1.
    EXPECT_EQ(walk(TLine({0, 2}, {8, 0})),
              numbered({{0, 2}, {1, 2}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 0}, {7, 0}, {8, 0}}));
    // Even stepping does not apply.
    EXPECT_EQ(walk(lineWith({0, 0}, {8, 2}, TDotMode::DNthPixel, 1, TLineSnapType::stEvenStep)),
              walk(TLine({0, 0}, {8, 2})));
}

TEST(TLine, nDotsSpreadsDotsEvenly) {
    // Three dots split the span into two equal gaps of 10 / 2 = 5.
    EXPECT_EQ(walk(lineWith({0, 0}, {10, 0}, TDotMode::DNDots, 3)),
              (std::vector<Visit>{{0, 0, 0}, {5, 0, 1}, {10, 0, 2}}));
    // 9 / 2 = 4.5 rounds away from zero to 5.
    EXPECT_EQ(walk(lineWith({0, 0}, {9, 0}, TDotMode::DNDots, 3)),
              (std::vector<Visit>{{0, 0, 0}, {5, 0, 1}, {9, 0, 2}}));
    // The middle dot at (-4.5, 1.5) rounds away from zero on both axes to (-5, 2).
    EXPECT_EQ(walk(lineWith({0, 0}, {-9, 3}, TDotMode::DNDots, 3)),
              (std::vector<Visit>{{0, 0, 0}, {-5, 2, 1}, {-9, 3, 2}}));
    EXPECT_EQ(walk(lineWith({4, 4}, {9, 9}, TDotMode::DNDots, 1)), (std::vector<Visit>{{4, 4, 0}}));
    // One dot passes only the first dot; a count of zero or below passes none.
    EXPECT_TRUE(walk(lineWith({4, 4}, {9, 9}, TDotMode::DNDots, 0)).empty());
    EXPECT_TRUE(walk(lineWith({4, 4}, {9, 9}, TDotMode::DNDots, -2)).empty());
    // On a zero-length line all three dots fall on its single pixel, with ordinals 0 to 2.
    EXPECT_EQ(walk(lineWith({1, 1}, {1, 1}, TDotMode::DNDots, 3)),
              (std::vector<Visit>{{1, 1, 0}, {1, 1, 1}, {1, 1, 2}}));
}

TEST(TLine, pixelPreciseMakesRunsOfNearlyEqualLength) {
    // Pixel-precise walks spread the minor steps into runs: 9 pixels over 3 rows give 3, 3 and 3.
    EXPECT_EQ(walkPrecise(TLine({0, 0}, {8, 2})),
              numbered({{0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 1}, {5, 1}, {6, 2}, {7, 2}, {8, 2}}));
    // 10 pixels over 3 rows give runs of 3, 4 and 3.
    EXPECT_EQ(walkPrecise(TLine({0, 0}, {9, 2})),
              numbered({{0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 2}, {8, 2}, {9, 2}}));
    EXPECT_EQ(
        walkPrecise(TLine({0, 0}, {-8, -2})),
        numbered({{0, 0}, {-1, 0}, {-2, 0}, {-3, -1}, {-4, -1}, {-5, -1}, {-6, -2}, {-7, -2}, {-8, -2}}));
    EXPECT_EQ(walkPrecise(TLine({0, 0}, {2, -8})),
              numbered({{0, 0}, {0, -1}, {0, -2}, {1, -3}, {1, -4}, {1, -5}, {2, -6}, {2, -7}, {2, -8}}));
    EXPECT_EQ(walkPrecise(TLine({2, 2}, {0, 0})), numbered({{2, 2}, {1, 1}, {0, 0}}));
    EXPECT_EQ(walkPrecise(TLine({3, 1}, {3, 1})), numbered({{3, 1}}));
}

TEST(TLine, pixelPreciseEndsOnTheLastDot) {
    for (int32_t dx = -12; dx <= 12; ++dx)
        for (int32_t dy = -12; dy <= 12; ++dy) {
            const TLine line({1, 2}, {1 + dx, 2 + dy});
            const auto visits = walkPrecise(line);
            // As in the continuous walk, each dot is visited once and the walk ends on the last
            // dot.
            ASSERT_EQ(static_cast<int32_t>(visits.size()), line.getDotCount());
            EXPECT_EQ(visits.back().x, 1 + dx) << dx << "," << dy;
            EXPECT_EQ(visits.back().y, 2 + dy) << dx << "," << dy;
        }
}

TEST(TLine, callbackExceptionEndsTheWalk) {
    const TLine line({0, 0}, {10, 0});
    int32_t calls = 0;
    auto throwing = [&](int32_t x, int32_t, const TLine&, int32_t) {
        ++calls;
        if (x == 3) throw std::runtime_error("stop");
    };
    EXPECT_THROW(line.process(throwing), std::runtime_error);
    // The exception leaves process at x 3 after four calls for x 0 to 3, and no later pixel is
    // visited.
    EXPECT_EQ(calls, 4);
}

TEST(TLine, hitTests) {
    // Forward walk of (0, 0) to (8, 2): y = 0, 0, 1, 1, 1, 1, 2, 2, 2.
    const TLine line({0, 0}, {8, 2});
    EXPECT_TRUE(line.isOnLine({0, 0}));
    EXPECT_TRUE(line.isOnLine({2, 1}));
    EXPECT_FALSE(line.isOnLine({2, 0}));
    EXPECT_TRUE(line.isOnLine({5, 1}));
    EXPECT_FALSE(line.isOnLine({5, 2}));
    EXPECT_TRUE(line.isOnLine({8, 2}));
    EXPECT_FALSE(line.isOnLine({9, 2}));
    // Backward the halves round the other way.
    const TLine backward({8, 2}, {0, 0});
    EXPECT_TRUE(backward.isOnLine({2, 0}));
    EXPECT_FALSE(backward.isOnLine({2, 1}));

    const TLine steep({0, 0}, {-2, 8});
    // Steep line: x = -2i / 8, so i = 1 gives -0.25, which rounds to 0, and i = 3 gives -0.75,
    // which rounds to -1; y 9 lies past the last dot.
    EXPECT_TRUE(steep.isOnLine({0, 1}));
    EXPECT_TRUE(steep.isOnLine({-1, 3}));
    EXPECT_FALSE(steep.isOnLine({-1, 9}));

    // Pixel-precise runs of three: y = 0, 0, 0, 1, 1, 1, 2, 2, 2.
    EXPECT_TRUE(line.isOnLinePixelPrecise({0, 0}));
    EXPECT_TRUE(line.isOnLinePixelPrecise({3, 1}));
    EXPECT_TRUE(line.isOnLinePixelPrecise({4, 1}));
    EXPECT_TRUE(line.isOnLinePixelPrecise({6, 2}));
    EXPECT_FALSE(line.isOnLinePixelPrecise({2, 1}));
    // Points outside the box are rejected.
    EXPECT_FALSE(line.isOnLinePixelPrecise({-3, -1}));

    const TLine diagonal({3, 3}, {0, 0});
    EXPECT_TRUE(diagonal.isOnLinePixelPrecise({1, 1}));
    EXPECT_FALSE(diagonal.isOnLinePixelPrecise({1, 2}));
    // On a diagonal both hit tests accept only the pixels of the 45-degree run.
    EXPECT_TRUE(diagonal.isOnLine({2, 2}));

    // The range checks include both min and max.
    EXPECT_TRUE(line.isXinRange(8));
    EXPECT_FALSE(line.isXinRange(9));
    EXPECT_TRUE(line.isYinRange(0));
    EXPECT_FALSE(line.isYinRange(-1));
}

TEST(TLine, hitTestsAnswerExactlyForTheWalkedPixels) {
    // Random lines, even stepping on and off: every pixel a walk visits is on
    // the line, and every other pixel of the box around it is not.
    std::srand(77);
    // Each pixel of the box grown by one on every side is checked, so a missed or an extra pixel
    // fails; every third round uses even stepping, and srand fixes the sequence.
    for (int round = 0; round < 4000; ++round) {
        const TPoint first{std::rand() % 41 - 20, std::rand() % 41 - 20};
        const TPoint last{std::rand() % 41 - 20, std::rand() % 41 - 20};
        const bool evenStep = round % 3 == 0;
        const TLine line = lineWith(first, last, TDotMode::DContinous, 1,
                                    evenStep ? TLineSnapType::stEvenStep : TLineSnapType::stIsometric);
        std::set<std::pair<int32_t, int32_t>> walked, precise;
        for (const Visit& v : walk(line))
            walked.insert({v.x, v.y});
        for (const Visit& v : walkPrecise(line))
            precise.insert({v.x, v.y});
        for (int32_t y = line.getMinY() - 1; y <= line.getMaxY() + 1; ++y)
            for (int32_t x = line.getMinX() - 1; x <= line.getMaxX() + 1; ++x) {
                ASSERT_EQ(line.isOnLine({x, y}), walked.count({x, y}) == 1)
                    << first.x << "," << first.y << " to " << last.x << "," << last.y << " at " << x << ","
                    << y;
                ASSERT_EQ(line.isOnLinePixelPrecise({x, y}), precise.count({x, y}) == 1)
                    << first.x << "," << first.y << " to " << last.x << "," << last.y << " at " << x << ","
                    << y;
            }
    }
}

TEST(TLine, lengthOfVeryLongLinesIsClamped) {
    const int32_t big = std::numeric_limits<int32_t>::max(), small = std::numeric_limits<int32_t>::min();
    // The true lengths exceed int32, about 6.07e9 for the diagonal, and come back as the int32
    // maximum; a length of exactly INT32_MAX is returned as it is.
    EXPECT_EQ(TLine({small, small}, {big, big}).getLength(), big);
    EXPECT_EQ(TLine({small, 0}, {big, 0}).getLength(), big);
    EXPECT_EQ(TLine({0, 0}, {big, 0}).getLength(), big);
    EXPECT_EQ(TLine({0, 0}, {0, 1000000}).getLength(), 1000000);
}

TEST(TLine, coversAreaTestsTheBoundingBox) {
    const TLine line({2, 2}, {5, 4});
    // The box spans x 2 to 5 and y 2 to 4 inclusive; a rectangle counts when it overlaps that box
    // in at least one pixel, so one touching (5, 4) passes and one ending at x 1 does not.
    EXPECT_TRUE(line.coversArea(TRectangle::fromValues(5, 4, 1, 1)));
    EXPECT_TRUE(line.coversArea(TRectangle::fromValues(0, 0, 3, 3)));
    EXPECT_FALSE(line.coversArea(TRectangle::fromValues(0, 0, 2, 10)));
    EXPECT_FALSE(line.coversArea(TRectangle::fromValues(6, 0, 5, 10)));
    EXPECT_FALSE(line.coversArea(TRectangle::fromValues(0, 5, 10, 10)));
}

TEST(TLine, lengthAndDegrees) {
    // The instance getLength rounds, 1.41 to 1 and 2.83 to 3, while the static overload returns
    // the exact double.
    EXPECT_EQ(TLine({0, 0}, {3, 4}).getLength(), 5);
    EXPECT_EQ(TLine({0, 0}, {1, 1}).getLength(), 1);
    EXPECT_EQ(TLine({0, 0}, {2, 2}).getLength(), 3);
    EXPECT_DOUBLE_EQ(TLine::getLength(TPoint{1, 1}, TPoint{4, 5}), 5.0);
    // Degrees grow counterclockwise on screen with y pointing down: (0, 5) is straight down at 270
    // and (1, -1) is up-right at 45; identical points give 90.
    EXPECT_DOUBLE_EQ(TLine::getDegree(TPoint{0, 0}, TPoint{0, 5}), 270.0);
    EXPECT_DOUBLE_EQ(TLine::getDegree(TPoint{0, 0}, TPoint{-3, 0}), 180.0);
    EXPECT_DOUBLE_EQ(TLine::getDegree(TPoint{0, 0}, TPoint{1, -1}), 45.0);
    EXPECT_DOUBLE_EQ(TLine::getDegree(0, 0, 1, 1), 315.0);
    EXPECT_DOUBLE_EQ(TLine::getDegree(0, 0, 5, 0), 0.0);
    EXPECT_DOUBLE_EQ(TLine::getDegree(2, 2, 2, 2), 90.0);
}

TEST(TLine, nearestDegreeWrapsOneWay) {
    const std::vector<int32_t> targets{0, 90, 180, 270};
    // 350 is 10 away from 0.
    const double a350 = TLine::getDegree(0, 0, 100, 18);
    ASSERT_EQ(int(a350), 349);
    // The angle is about 349.8, 10.2 from 0 across the wrap, so index 0 wins.
    EXPECT_EQ(TLine::getNearestDegree(0, 0, 100, 18, targets), 0);
    EXPECT_EQ(TLine::getNearestDegree(0, 0, 1, -1, std::vector<int32_t>{0, 90}), 0); // tie: the first
    // (-5, 1) lies at about 191.3 degrees, nearest to 180 at index 2; without targets the result
    // is -1.
    EXPECT_EQ(TLine::getNearestDegree(0, 0, -5, 1, targets), 2);
    EXPECT_EQ(TLine::getNearestDegree(0, 0, 5, 1, std::vector<int32_t>{}), -1);
    // 10 against 350: only the forward wrap is taken, so 350 counts as 340 away.
    EXPECT_EQ(TLine::getNearestDegree(0, 0, 100, -18, std::vector<int32_t>{350, 200}), 1);
}

TEST(TLine, ratios) {
    EXPECT_EQ(TLine::getRatio(0, 0, 3, 1), (TPoint{2, 1}));
    EXPECT_EQ(TLine::getRatio(0, 0, 5, 2), (TPoint{2, 1}));
    EXPECT_EQ(TLine::getRatio(0, 0, -3, -3), (TPoint{-1, -1}));
    EXPECT_EQ(TLine::getRatio(0, 0, -1, -1), (TPoint{0, 0}));
    EXPECT_EQ(TLine::getRatio(0, 0, 4, -1), (TPoint{1, 0}));

    const std::vector<TPoint> targets{{1, 1}, {2, 1}, {3, 1}};
    // The result is an index into the targets: end (5, 2) matches {2, 1}, (9, 2) matches {3, 1}
    // and (3, 3) matches {1, 1}; an empty list gives -1.
    EXPECT_EQ(TLine::getNearestRatio(0, 0, 5, 2, targets), 1);
    EXPECT_EQ(TLine::getNearestRatio(0, 0, 9, 2, targets), 2);
    EXPECT_EQ(TLine::getNearestRatio(0, 0, 3, 3, targets), 0);
    EXPECT_EQ(TLine::getNearestRatio(0, 0, 3, 3, std::vector<TPoint>{}), -1);
}

TEST(TLine, isometricLockSnapsToSixteenDirections) {
    struct Case {
        TPoint start, end, expected;
    };
    const std::vector<Case> cases = {
        {{0, 0}, {10, -4}, {9, -4}}, // nearest 2:1 up, 10 wide and 5 high
        {{0, 0}, {10, 1}, {10, 0}},  // horizontal
        {{0, 0}, {1, 7}, {0, 7}},    // vertical
        {{0, 0}, {3, 3}, {3, 3}},    // already diagonal
        {{0, 0}, {4, 5}, {5, 5}},    // diagonal, y major: k = 6
        {{5, 5}, {-5, 9}, {-4, 9}},  // 2:1 to the left and down, x major: k = 11 div 2
        {{0, 0}, {0, 0}, {0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TLine::applyIsomentricLock(c.start, c.end), c.expected) << c.end.x << "," << c.end.y;
    // An undefined start leaves the end as it is, and an undefined end is returned unchanged.
    EXPECT_EQ(TLine::applyIsomentricLock(gUndefinedPoint, TPoint{10, -4}), (TPoint{10, -4}));
    EXPECT_EQ(TLine::applyIsomentricLock(TPoint{0, 0}, gUndefinedPoint), gUndefinedPoint);
}

TEST(TLine, snapBestRatioLeavesTheEndWithoutTargets) {
    // Without targets the end is not moved.
    EXPECT_EQ(TLine::snapBestRatio({0, 0}, {7, 3}, std::vector<TPoint>{}), (TPoint{7, 3}));
    EXPECT_EQ(TLine::snapBestRatio({0, 0}, {7, 3}, std::vector<TPoint>{{3, -1}}), (TPoint{5, 1}));
}

TEST(TLine, evenSteppingLockMakesTheMajorExtentAMultiple) {
    struct Case {
        TPoint start, end, expected;
    };
    const std::vector<Case> cases = {
        {{0, 0}, {9, 2}, {8, 2}},  // three steps of 3
        {{0, 0}, {10, 3}, {8, 2}}, // the minor extent shrinks to 3
        {{0, 0}, {7, 2}, {5, 2}},  // the run length shrinks to 2
        {{0, 0}, {-9, -2}, {-8, -2}}, {{0, 0}, {2, 9}, {2, 8}},
        {{0, 0}, {-2, 10}, {-2, 8}}, // y major: h 11, w 3, e 4 is too long, e becomes 3
        {{0, 0}, {4, 4}, {4, 4}},     {{0, 0}, {5, 0}, {5, 0}},
        {{3, 1}, {3, 9}, {3, 9}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TLine::applyEvenSteppingLock(c.start, c.end), c.expected) << c.end.x << "," << c.end.y;
}

TEST(TLine, evenSteppingLockResultDrawsEqualRuns) {
    for (int32_t dx = 1; dx <= 20; ++dx)
        for (int32_t dy = 1; dy <= 20; ++dy) {
            // For any end, the locked result's inclusive major extent must be a multiple of its
            // minor extent, so an even-step walk draws equal runs.
            const TPoint end = TLine::applyEvenSteppingLock({0, 0}, {dx, dy});
            const TLine line({0, 0}, end);
            const int32_t major = std::max(line.getWidth(), line.getHeight());
            const int32_t minor = std::min(line.getWidth(), line.getHeight());
            EXPECT_EQ(major % minor, 0) << dx << "," << dy;
        }
}

TEST(TLine, cloneAndEquals) {
    TLine line = lineWith({1, 2}, {7, 3}, TDotMode::DNDots, 4);
    const auto copy = line.clone();
    // equals compares the dots and not the settings: the clone has default settings yet equals the
    // line set to n dots.
    EXPECT_TRUE(copy->equals(line));
    EXPECT_EQ(copy->getSlopeYScaled(), line.getSlopeYScaled());
    EXPECT_EQ(copy->getLineSettings(), TLineSettings{});
    // Reversed end points make a different line.
    EXPECT_FALSE(TLine({7, 3}, {1, 2}).equals(line));
    // setFirstLastDot recomputes the derived fields, such as the x direction.
    line.setFirstLastDot({7, 3}, {1, 2});
    EXPECT_TRUE(TLine({7, 3}, {1, 2}).equals(line));
    EXPECT_EQ(line.getDirectionX(), -1);
}

TEST(TLine, symmetricLinesCopyTheLineUnderTheSymmetry) {
    const TLine line({2, 3}, {5, 3});
    TSymmetry symmetry;
    symmetry.setCenter(TFloatPoint::from(10, 6));
    symmetry.setSymmetryType(TSymmetryType::stXYMirror);

    auto lines = line.getSymmetricLines(symmetry);
    ASSERT_EQ(lines.size(), 1u);
    // With symmetry disabled the result holds a single line, equal to the original.
    EXPECT_TRUE(lines[0]->equals(line));

    symmetry.setEnabled(true);
    lines = line.getSymmetricLines(symmetry);
    // The XY mirror yields the original first, then the x mirror, the y mirror and both.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_TRUE(lines[0]->equals(line));
    // Mirrored across the pixel border at x = 10 and at y = 6.
    EXPECT_TRUE(lines[1]->equals(TLine({17, 3}, {14, 3})));
    // Mirroring across x = 10 maps x to 19 - x (2 to 17, 5 to 14), and mirroring across y = 6 maps
    // y to 11 - y (3 to 8).
    EXPECT_TRUE(lines[2]->equals(TLine({2, 8}, {5, 8})));
    EXPECT_TRUE(lines[3]->equals(TLine({17, 8}, {14, 8})));
}

} // namespace
} // namespace qv
