/*
 * Tests a processor that takes the middle pixel out of L-shaped corners as a stroke is drawn, in
 * two variants. The point variant gets pixels one at a time and reports each pixel it takes out
 * through a callback. The bitmap variant also restores that pixel's colour and alpha from backup
 * frames, and tracks removals against a shared modification map. Helpers rebuild the stroke as
 * finally drawn by appending each new pixel and erasing the second-to-last one on each reported
 * removal. Tests then check that table cases, random walks and line paths come out connected, with
 * their ends kept and no corners left. In the bitmap tests, the processor must see each pixel
 * before the fixture paints it and sets its map bit.
 */
#include "tools/apPixelPerfectDrawProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "core/apBooleanMap.h"
#include "core/apLine.h"
#include "pixeldata/apFrame.h"

namespace qvtest_pixel_perfect_draw_processor {

using qv::TBitmapPixelPerfectDrawProcessor;
using qv::TBooleanMap;
using qv::TFrame;
using qv::TPixelPerfectDrawProcessor;
using qv::TPoint;

namespace {

using TPoints = std::vector<TPoint>;

// Largest coordinate difference, so 1 means the pixels touch by edge or corner: (0,0),(1,1) gives
// 1 and (0,0),(2,1) gives 2.
int chebyshev(TPoint a, TPoint b) {
    return std::max(std::abs(a.x - b.x), std::abs(a.y - b.y));
}

// Manhattan distance of exactly one, so the pixels share an edge: (1,0),(1,1) gives 0 + 1 = 1.
bool orthogonalNeighbours(TPoint a, TPoint b) {
    return std::abs(a.x - b.x) + std::abs(a.y - b.y) == 1;
}

// Both differences must be one, so the pixels touch only at a corner.
bool diagonalNeighbours(TPoint a, TPoint b) {
    return std::abs(a.x - b.x) == 1 && std::abs(a.y - b.y) == 1;
}

// An L corner read straight from what pixel-perfect drawing is for: the
// middle touches both neighbours orthogonally, the neighbours touch
// diagonally.
bool isLCorner(TPoint a, TPoint middle, TPoint c) {
    // For example, (0,0),(1,0),(1,1) is a corner. Out-and-back (0,0),(1,0),(0,0) is not, because a
    // and c coincide and so are not diagonal.
    return orthogonalNeighbours(a, middle) && orthogonalNeighbours(middle, c) && diagonalNeighbours(a, c);
}

// Feeds the points and returns what was taken out and what stays in the
// window.
struct TPointRun {
    // Reverted pixels in the order the callback reported them.
    TPoints removed;
    // The processor's recorded pixels after the last point. In the table cases this is at most the
    // last two pixels.
    TPoints window;
};

// A fresh processor for each run, so no window carries over between cases. The callback holds run
// by reference, and the processor is destroyed before run is returned.
TPointRun runPoints(const TPoints& points) {
    TPointRun run;
    TPixelPerfectDrawProcessor processor;
    processor.setOnPixelPerfectDrawRevertPixel([&run](TPoint p) { run.removed.push_back(p); });
    for (TPoint p : points)
        processor.processPixel(p);
    run.window = processor.getRecordedPixels();
    return run;
}

// name becomes the test-name suffix through the generator lambda, so it must be a unique
// identifier.
struct TPointCase {
    const char* name;
    TPoints input;
    TPoints removed;
    TPoints window;
};

class TPixelPerfectDrawProcessorTable : public ::testing::TestWithParam<TPointCase> {};

// Both vectors are compared in order, so the order of removals matters as well as their content.
TEST_P(TPixelPerfectDrawProcessorTable, removesCornersOnly) {
    const TPointCase& c = GetParam();
    const TPointRun run = runPoints(c.input);
    EXPECT_EQ(run.removed, c.removed);
    EXPECT_EQ(run.window, c.window);
}

// The lambda names each instance after its case, which gtest requires to be alphanumeric and
// unique.
INSTANTIATE_TEST_SUITE_P(
    TPixelPerfectDrawProcessor, TPixelPerfectDrawProcessorTable,
    ::testing::Values(
        TPointCase{"rightThenDown", {{0, 0}, {1, 0}, {1, 1}}, {{1, 0}}, {{0, 0}, {1, 1}}},
        TPointCase{"downThenLeft", {{5, 5}, {5, 6}, {4, 6}}, {{5, 6}}, {{5, 5}, {4, 6}}},
        TPointCase{"upThenLeft", {{3, 3}, {3, 2}, {2, 2}}, {{3, 2}}, {{3, 3}, {2, 2}}},
        TPointCase{"leftThenUpNegative", {{-1, -1}, {-2, -1}, {-2, -2}}, {{-2, -1}}, {{-1, -1}, {-2, -2}}},
        TPointCase{"horizontalRun", {{0, 0}, {1, 0}, {2, 0}}, {}, {{1, 0}, {2, 0}}},
        TPointCase{"verticalRun", {{0, 0}, {0, 1}, {0, 2}, {0, 3}}, {}, {{0, 2}, {0, 3}}},
        TPointCase{"diagonalRun", {{0, 0}, {1, 1}, {2, 2}}, {}, {{1, 1}, {2, 2}}},
        TPointCase{"antiDiagonalRun", {{0, 0}, {1, -1}, {2, -2}, {3, -3}}, {}, {{2, -2}, {3, -3}}},
        TPointCase{"shallowSlopeHasNoCorner", {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}}, {}, {{3, 1}, {4, 2}}},
        TPointCase{"repeatedPointIgnored", {{0, 0}, {0, 0}, {1, 0}, {1, 1}}, {{1, 0}}, {{0, 0}, {1, 1}}},
        TPointCase{"repeatAfterCornerIgnored", {{0, 0}, {1, 0}, {1, 1}, {1, 1}}, {{1, 0}}, {{0, 0}, {1, 1}}},
        // Stepping out and straight back is no corner: nothing is lost.
        TPointCase{"outAndBack", {{0, 0}, {1, 0}, {0, 0}}, {}, {{1, 0}, {0, 0}}},
        // After a removal the next dot is judged against the two pixels left.
        TPointCase{"judgedAfterRemoval", {{0, 0}, {1, 0}, {1, 1}, {2, 1}}, {{1, 0}}, {{1, 1}, {2, 1}}},
        TPointCase{"staircase",
                   {{0, 0}, {1, 0}, {1, 1}, {2, 1}, {2, 2}, {3, 2}},
                   {{1, 0}, {2, 1}},
                   {{2, 2}, {3, 2}}},
        // Points far apart (a snapped or dotted path) never form corners.
        TPointCase{"jumps", {{0, 0}, {4, 0}, {4, 4}}, {}, {{4, 0}, {4, 4}}},
        TPointCase{"singlePoint", {{7, 7}}, {}, {{7, 7}}}),
    [](const ::testing::TestParamInfo<TPointCase>& info) { return std::string(info.param.name); });

// Without the reset, (0,0),(1,0),(1,1) would form a corner and remove (1,0). After it, only
// (1,1),(2,1) are in the window, so nothing may be removed.
TEST(TPixelPerfectDrawProcessor, resetStartsAFreshWindow) {
    TPoints removed;
    TPixelPerfectDrawProcessor processor;
    processor.setOnPixelPerfectDrawRevertPixel([&removed](TPoint p) { removed.push_back(p); });
    processor.processPixel({0, 0});
    processor.processPixel({1, 0});
    processor.reset();
    EXPECT_TRUE(processor.getRecordedPixels().empty());
    processor.processPixel({1, 1});
    processor.processPixel({2, 1});
    EXPECT_TRUE(removed.empty());
}

// No callback is set, yet the corner (1,0) must still leave the window.
TEST(TPixelPerfectDrawProcessor, worksWithoutCallback) {
    TPixelPerfectDrawProcessor processor;
    for (TPoint p : TPoints{{0, 0}, {1, 0}, {1, 1}})
        processor.processPixel(p);
    EXPECT_EQ(processor.getRecordedPixels(), (TPoints{{0, 0}, {1, 1}}));
}

// A random walk of steps to one of the eight neighbours or to the same pixel.
TPoints randomWalk(std::mt19937& random, int length, TPoint start) {
    // Nine steps including staying put, so repeated pixels occur. The distribution's range 0..8
    // matches the array.
    static const TPoint steps[] = {{0, 0}, {1, 0},  {-1, 0}, {0, 1},  {0, -1},
                                   {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
    std::uniform_int_distribution<int> pick(0, 8);
    // length counts the start, so length 1 yields just the start point.
    TPoints walk{start};
    for (int i = 1; i < length; ++i) {
        const TPoint s = steps[pick(random)];
        walk.push_back({walk.back().x + s.x, walk.back().y + s.y});
    }
    return walk;
}

// Collapses only consecutive duplicates; a later return to an earlier pixel stays.
TPoints withoutRepeats(const TPoints& points) {
    TPoints result;
    for (TPoint p : points)
        if (result.empty() || !(result.back() == p)) result.push_back(p);
    return result;
}

// The stroke as finally drawn: every new pixel is appended; a pixel taken out
// is always the one before the newest.
struct TKeptSequence {
    // The stroke as drawn: distinct consecutive pixels, minus every removed one.
    TPoints kept;
    // Cleared when a removal is not the second-to-last kept pixel or is not the middle of an L.
    bool removalsWereCorners = true;
};

// Each new pixel is appended before processPixel, so a callback fired by it sees that pixel at the
// back. newest keeps the same value for the corner check.
TKeptSequence keptSequence(const TPoints& walk) {
    TKeptSequence result;
    TPixelPerfectDrawProcessor processor;
    TPoint newest{};
    processor.setOnPixelPerfectDrawRevertPixel([&](TPoint p) {
        TPoints& k = result.kept;
        if (k.size() < 3 || !(k[k.size() - 2] == p) || !isLCorner(k[k.size() - 3], p, newest))
            result.removalsWereCorners = false;
        // The size guard keeps the erase in range even after a removal was flagged as wrong.
        if (k.size() >= 2) k.erase(k.end() - 2);
    });
    for (TPoint p : walk) {
        // Repeats are not appended, matching the table cases where a repeated point changes
        // nothing.
        if (result.kept.empty() || !(result.kept.back() == p)) result.kept.push_back(p);
        newest = p;
        processor.processPixel(p);
    }
    return result;
}

TEST(TPixelPerfectDrawProcessor, randomWalksStayConnectedWithoutCornersAndKeepTheirEnds) {
    // 400 seeds give walk lengths 1..80 (seed % 80 + 1), each reproducible through SCOPED_TRACE.
    for (unsigned seed = 1; seed <= 400; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        const TPoints walk = randomWalk(random, 1 + static_cast<int>(seed % 80), {0, 0});
        const TPoints distinct = withoutRepeats(walk);
        const TKeptSequence result = keptSequence(walk);
        const TPoints& kept = result.kept;
        ASSERT_TRUE(result.removalsWereCorners);
        ASSERT_FALSE(kept.empty());
        // Neither end of the distinct path may be taken out; a one-point walk has the same front
        // and back.
        EXPECT_EQ(kept.front(), distinct.front());
        EXPECT_EQ(kept.back(), distinct.back());
        // Removing an L's middle leaves its two neighbours diagonal, so the distance stays 1
        // throughout.
        for (size_t i = 1; i < kept.size(); ++i)
            ASSERT_EQ(chebyshev(kept[i - 1], kept[i]), 1) << "gap at " << i;
        for (size_t i = 1; i + 1 < kept.size(); ++i)
            ASSERT_FALSE(isLCorner(kept[i - 1], kept[i], kept[i + 1])) << "corner left at " << i;
        // Only corners go: one pixel per removal, never more.
        EXPECT_LE(kept.size(), distinct.size());
    }
}

// Random endpoints in [-40, 40], possibly equal. The test expects the pixels TLine emits between
// them never to trigger a removal.
TEST(TPixelPerfectDrawProcessor, lineWalksPassUnchanged) {
    std::mt19937 random(77);
    std::uniform_int_distribution<int> coordinate(-40, 40);
    for (int i = 0; i < 300; ++i) {
        const TPoint a{coordinate(random), coordinate(random)};
        const TPoint b{coordinate(random), coordinate(random)};
        TPoints dots;
        qv::TLine(a, b).process([&dots](int32_t x, int32_t y, const qv::TLine&, int32_t) {
            dots.push_back({x, y});
        });
        const TPointRun run = runPoints(dots);
        EXPECT_TRUE(run.removed.empty()) << a.x << "," << a.y << " -> " << b.x << "," << b.y;
    }
}

// ---------------------------------------------------------------------------
// Bitmap variant

constexpr uint8_t kBackup = 3;
// Stroke, earlier-work and backup values all differ, so each pixel's final value shows where it
// came from.
constexpr uint8_t kStroke = 200;
constexpr uint8_t kEarlier = 90;

// Colour and its backup start at kBackup, alpha and its backup at 10, and the map is all false, so
// a restored pixel is indistinguishable from an untouched one.
struct TBitmapFixture {
    TFrame color, colorBackup, alpha, alphaBackup;
    TBooleanMap map;

    explicit TBitmapFixture(int32_t size = 16) {
        for (TFrame* f : {&color, &colorBackup, &alpha, &alphaBackup})
            f->resize(size, size);
        map.resize(size, size, false);
        for (int32_t y = 0; y < size; ++y)
            for (int32_t x = 0; x < size; ++x) {
                color.setPixel(x, y, kBackup);
                colorBackup.setPixel(x, y, kBackup);
                alpha.setPixel(x, y, 10);
                alphaBackup.setPixel(x, y, 10);
            }
    }

    // What a one-pixel dab does after the processor has seen the pixel.
    void paint(TBitmapPixelPerfectDrawProcessor& processor, TPoint p, bool withAlpha = true) {
        // The processor runs before the pixel is painted and its map bit set, so it still sees
        // whether this pixel was modified earlier. withAlpha false passes null for both alpha
        // frames.
        processor.processPixel(&color, withAlpha ? &alpha : nullptr, p, &colorBackup,
                               withAlpha ? &alphaBackup : nullptr);
        color.setPixel(p.x, p.y, kStroke);
        alpha.setPixel(p.x, p.y, 255);
        map.setValue(p.x, p.y);
    }
};

// (2,2),(3,2),(3,3) is an L, so (3,2) goes back to colour 3 and alpha 10 while both ends keep 200.
TEST(TBitmapPixelPerfectDrawProcessor, restoresTheCornerFromTheBackups) {
    TBitmapFixture f;
    TBitmapPixelPerfectDrawProcessor processor(f.map);
    for (TPoint p : TPoints{{2, 2}, {3, 2}, {3, 3}})
        f.paint(processor, p);
    EXPECT_EQ(f.color.getPixel(3, 2), kBackup);
    EXPECT_EQ(f.alpha.getPixel(3, 2), 10);
    EXPECT_EQ(f.color.getPixel(2, 2), kStroke);
    EXPECT_EQ(f.color.getPixel(3, 3), kStroke);
    ASSERT_EQ(processor.getRemovedPixels().size(), 1u);
    // The flag is false here and true in the next-but-one test, where the map bit was set before
    // processing. It follows the map at the time the pixel was seen.
    EXPECT_EQ(processor.getRemovedPixels()[0], qv::TRecordedPixel::create({3, 2}, false));
    // The bit of the removed pixel stays until asked to go.
    EXPECT_TRUE(f.map.getValue(3, 2));
    // Only this call clears the map bits of removed pixels.
    processor.applyRemovedPixelsToModificationMap();
    EXPECT_FALSE(f.map.getValue(3, 2));
    EXPECT_TRUE(f.map.getValue(2, 2));
}

// The corner (3,2) is completed by a direct call whose alpha backup is null.
TEST(TBitmapPixelPerfectDrawProcessor, alphaIsRestoredOnlyWithBothAlphaFrames) {
    TBitmapFixture f;
    TBitmapPixelPerfectDrawProcessor processor(f.map);
    for (TPoint p : TPoints{{2, 2}, {3, 2}})
        f.paint(processor, p);
    processor.processPixel(&f.color, &f.alpha, {3, 3}, &f.colorBackup, nullptr);
    EXPECT_EQ(f.color.getPixel(3, 2), kBackup);
    // Colour is restored from its backup, but alpha keeps the painted 255.
    EXPECT_EQ(f.alpha.getPixel(3, 2), 255);
}

// (3,2) is marked in the map before the processor runs, as if painted earlier.
TEST(TBitmapPixelPerfectDrawProcessor, keepsAPixelModifiedBeforeItWasRecorded) {
    TBitmapFixture f;
    // Painted earlier in the same stroke (another copy or an earlier segment).
    f.color.setPixel(3, 2, kEarlier);
    f.map.setValue(3, 2);
    TBitmapPixelPerfectDrawProcessor processor(f.map);
    processor.processPixel(&f.color, &f.alpha, {2, 2}, &f.colorBackup, &f.alphaBackup);
    processor.processPixel(&f.color, &f.alpha, {3, 2}, &f.colorBackup, &f.alphaBackup);
    processor.processPixel(&f.color, &f.alpha, {3, 3}, &f.colorBackup, &f.alphaBackup);
    // The corner stays, with its earlier value, and it remains in the window with its modified
    // flag true.
    EXPECT_EQ(f.color.getPixel(3, 2), kEarlier);
    EXPECT_TRUE(processor.getRemovedPixels().empty());
    const std::vector<qv::TRecordedPixel> expected{qv::TRecordedPixel::create({3, 2}, true),
                                                   qv::TRecordedPixel::create({3, 3}, false)};
    EXPECT_EQ(processor.getRecordedPixels(), expected);
}

// A 4 x 4 map, with every point outside it. The corner at (-1,-1) is still reported, but applying
// it changes no map bit.
TEST(TBitmapPixelPerfectDrawProcessor, outsideTheMapCountsAsUnmodifiedAndTouchesNothing) {
    TBitmapFixture f(4);
    TBitmapPixelPerfectDrawProcessor processor(f.map);
    for (TPoint p : TPoints{{-1, 0}, {-1, -1}, {0, -1}})
        processor.processPixel(&f.color, &f.alpha, p, &f.colorBackup, &f.alphaBackup);
    ASSERT_EQ(processor.getRemovedPixels().size(), 1u);
    EXPECT_EQ(processor.getRemovedPixels()[0].position, (TPoint{-1, -1}));
    processor.applyRemovedPixelsToModificationMap();
    EXPECT_TRUE(f.map.isEmpty());
}

// reset empties the window but keeps the removed list. (3,3),(4,3),(4,4) would be a corner, but
// after the reset only two pixels are in the window.
TEST(TBitmapPixelPerfectDrawProcessor, resetKeepsTheRemovedList) {
    TBitmapFixture f;
    TBitmapPixelPerfectDrawProcessor processor(f.map);
    for (TPoint p : TPoints{{2, 2}, {3, 2}, {3, 3}})
        f.paint(processor, p);
    processor.reset();
    EXPECT_TRUE(processor.getRecordedPixels().empty());
    EXPECT_EQ(processor.getRemovedPixels().size(), 1u);
    // A fresh window: the next corner needs three new pixels.
    f.paint(processor, {4, 3});
    f.paint(processor, {4, 4});
    EXPECT_EQ(processor.getRemovedPixels().size(), 1u);
}

// Coordinates where the frame differs from its backup; pairs keep them ordered in a std::set.
std::set<std::pair<int, int>> changedPixels(const TFrame& frame, const TFrame& backup) {
    std::set<std::pair<int, int>> changed;
    for (int32_t y = 0; y < frame.getHeight(); ++y)
        for (int32_t x = 0; x < frame.getWidth(); ++x)
            if (frame.getPixel(x, y) != backup.getPixel(x, y)) changed.insert({x, y});
    return changed;
}

// Painting a random walk: the pixels that end up changed are exactly the
// stroke as kept (connected, ends kept); corners survive only where the pixel
// had been modified before; a pixel modified before is never restored.
TEST(TBitmapPixelPerfectDrawProcessor, randomWalksPaintAConnectedStrokeAndNeverRestoreEarlierWork) {
    // A 40 x 40 fixture, with the walk starting at its centre (20, 20).
    constexpr int32_t kSize = 40;
    for (unsigned seed = 1; seed <= 300; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        TBitmapFixture f(kSize);
        // Some pixels were painted before this copy of the stroke got there.
        std::set<std::pair<int, int>> earlier;
        // Seeds divisible by 3 get no earlier work; the others get seed % 40 random pixels, and
        // duplicates collapse in the set.
        const int earlierCount = static_cast<int>(seed % 3 == 0 ? 0 : seed % 40);
        std::uniform_int_distribution<int> coordinate(5, kSize - 6);
        for (int i = 0; i < earlierCount; ++i) {
            const int x = coordinate(random), y = coordinate(random);
            earlier.insert({x, y});
            f.color.setPixel(x, y, kEarlier);
            f.map.setValue(x, y);
        }
        // At least two points, up to 61.
        const TPoints walk = randomWalk(random, 2 + static_cast<int>(seed % 60), {kSize / 2, kSize / 2});

        TBitmapPixelPerfectDrawProcessor processor(f.map);
        TPoints kept;
        size_t removedSeen = 0;
        std::vector<bool> recordedAsModified;
        for (TPoint p : walk) {
            // A repeated pixel is painted again but not appended to kept.
            const bool isNew = kept.empty() || !(kept.back() == p);
            if (isNew) {
                kept.push_back(p);
                // Read before paint, which sets the bit, so this is the pixel's state when the
                // processor sees it.
                recordedAsModified.push_back(f.map.getValue(p.x, p.y));
            }
            f.paint(processor, p);
            // Each dab may cause at most one removal, checked at once so kept stays in step.
            if (processor.getRemovedPixels().size() > removedSeen) {
                ASSERT_EQ(processor.getRemovedPixels().size(), removedSeen + 1);
                ASSERT_GE(kept.size(), 3u);
                const TPoint removed = processor.getRemovedPixels().back().position;
                ASSERT_EQ(kept[kept.size() - 2], removed);
                // A removed pixel must not have been modified before it was recorded.
                ASSERT_FALSE(recordedAsModified[recordedAsModified.size() - 2]);
                ASSERT_TRUE(isLCorner(kept[kept.size() - 3], removed, kept.back()));
                // Earlier work is never restored to the backup.
                ASSERT_EQ(earlier.count({removed.x, removed.y}), 0u);
                // Erases the same second-to-last entry as the processor, keeping both vectors
                // aligned.
                kept.erase(kept.end() - 2);
                recordedAsModified.erase(recordedAsModified.end() - 2);
                ++removedSeen;
            }
        }
        EXPECT_EQ(kept.front(), walk.front());
        EXPECT_EQ(kept.back(), walk.back());
        for (size_t i = 1; i < kept.size(); ++i)
            ASSERT_EQ(chebyshev(kept[i - 1], kept[i]), 1);
        for (size_t i = 1; i + 1 < kept.size(); ++i)
            if (isLCorner(kept[i - 1], kept[i], kept[i + 1])) {
                ASSERT_TRUE(recordedAsModified[i]) << i;
            }

        // The frame: the kept pixels hold the stroke, earlier work outside the
        // stroke stays, everything else is the backup.
        std::set<std::pair<int, int>> expectedStroke;
        // The stroke value wins where it overlaps earlier work.
        for (TPoint p : kept)
            expectedStroke.insert({p.x, p.y});
        for (int32_t y = 0; y < kSize; ++y)
            for (int32_t x = 0; x < kSize; ++x) {
                const uint8_t expected = expectedStroke.count({x, y}) ? kStroke
                                         : earlier.count({x, y})      ? kEarlier
                                                                      : kBackup;
                ASSERT_EQ(f.color.getPixel(x, y), expected) << x << "," << y;
            }
    }
}

// Without earlier work and without revisits both variants take out the same
// pixels in the same order.
TEST(TBitmapPixelPerfectDrawProcessor, agreesWithThePointVariantOnFreshPaths) {
    for (unsigned seed = 1; seed <= 300; ++seed) {
        SCOPED_TRACE(seed);
        // Multiplying the seed gives different walks from the other tests with the same seed
        // range.
        std::mt19937 random(seed * 7919u);
        TPoints walk = randomWalk(random, 2 + static_cast<int>(seed % 50), {20, 20});
        std::set<std::pair<int, int>> seen;
        TPoints fresh;
        // Consecutive repeats are dropped first. The path is then cut at its first revisit, so
        // every pixel is fresh and unmarked in the map.
        for (TPoint p : withoutRepeats(walk)) {
            if (!seen.insert({p.x, p.y}).second) break;
            fresh.push_back(p);
        }
        TBitmapFixture f(40);
        TBitmapPixelPerfectDrawProcessor bitmapProcessor(f.map);
        for (TPoint p : fresh)
            f.paint(bitmapProcessor, p, false);
        TPoints bitmapRemoved;
        for (const qv::TRecordedPixel& r : bitmapProcessor.getRemovedPixels())
            bitmapRemoved.push_back(r.position);
        // Same removals in the same order as the point variant on the same path.
        EXPECT_EQ(bitmapRemoved, runPoints(fresh).removed);
        std::set<std::pair<int, int>> expectedFresh;
        // Every fresh pixel was painted with 200, unlike the backup's 3, so only those not
        // restored may differ from the backup.
        for (TPoint p : fresh)
            if (!std::count(bitmapRemoved.begin(), bitmapRemoved.end(), p)) expectedFresh.insert({p.x, p.y});
        EXPECT_EQ(changedPixels(f.color, f.colorBackup), expectedFresh);
    }
}

} // namespace

} // namespace qvtest_pixel_perfect_draw_processor
