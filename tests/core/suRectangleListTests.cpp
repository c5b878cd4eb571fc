/*
 * Checks the rectangle list: adding with and without auto-join, which drops empty rectangles and
 * ones an earlier rectangle already holds; indexed access and its range errors; bulk copies;
 * clipping and growing; trimming and joining neighbours; the coverage grid, which cuts the plane
 * at every rectangle edge; and optimize, which must give the same pixels as non-overlapping,
 * non-empty rectangles, checked pixel by pixel over a window for random lists.
 */
#include "core/suRectangleList.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>

namespace qvtest_rectangle_list {

using namespace qv;

namespace {

// Left, top, width and height, as an overall area of R(0, 0, 11, 11) for R(0, 0, 2, 2) and R(10,
// 10, 1, 1) shows.
TRectangle R(int32_t l, int32_t t, int32_t w, int32_t h) {
    return TRectangle::fromValues(l, t, w, h);
}

TRectangleArray contents(const TRectangleList& list) {
    TRectangleArray result;
    for (int32_t i = 0; i < list.getCount(); ++i)
        result.push_back(list.get(i));
    return result;
}

TRectangleList listOf(std::initializer_list<TRectangle> rects, bool autoJoin = true) {
    TRectangleList list;
    // Auto-join is set before the adds, so it decides which of them are kept.
    list.setAutoJoin(autoJoin);
    for (const TRectangle& r : rects)
        list.add(r);
    return list;
}

// How many rectangles of the list hold each pixel of a window around them.
std::vector<int> coverageCounts(const TRectangleArray& rects, const TRectangle& window) {
    // One counter per window pixel, row by row: window pixel (x, y) sits at y * width + x.
    std::vector<int> counts(static_cast<std::size_t>(window.width * window.height), 0);
    for (const TRectangle& r : rects)
        for (int32_t y = 0; y < window.height; ++y)
            for (int32_t x = 0; x < window.width; ++x)
                if (r.isInArea(window.left + x, window.top + y))
                    ++counts[static_cast<std::size_t>(y * window.width + x)];
    return counts;
}

// The optimised list must hold every pixel the original held, exactly once,
// and no other pixel.
void expectSamePixelsWithoutOverlap(const TRectangleArray& before, const TRectangleArray& after,
                                    const TRectangle& window) {
    const std::vector<int> original = coverageCounts(before, window);
    const std::vector<int> optimised = coverageCounts(after, window);
    for (std::size_t i = 0; i < original.size(); ++i) {
        // A pixel held before must be held exactly once after, any other pixel not at all; ASSERT
        // stops at the first wrong pixel and names it in plane coordinates.
        ASSERT_EQ(optimised[i], original[i] > 0 ? 1 : 0)
            << "pixel " << window.left + static_cast<int32_t>(i) % window.width << ","
            << window.top + static_cast<int32_t>(i) / window.width;
    }
    for (const TRectangle& r : after)
        EXPECT_FALSE(r.isEmpty());
}

} // namespace

TEST(TRectangleList, addIgnoresEmptyAndCoveredRectangles) {
    TRectangleList list;
    EXPECT_TRUE(list.getAutoJoin());
    // Width 0 is empty and is not added.
    list.add(R(3, 3, 0, 5));
    EXPECT_TRUE(list.isEmpty());
    list.add(R(0, 0, 10, 10));
    // Lies inside the first rectangle and is dropped under auto-join.
    list.add(R(2, 2, 3, 3));
    EXPECT_EQ(contents(list), (TRectangleArray{R(0, 0, 10, 10)}));
    // A larger rectangle is still appended; the earlier one stays.
    list.add(R(-1, 0, 12, 10));
    EXPECT_EQ(list.getCount(), 2);

    // Without auto-join every rectangle is kept, even a duplicate and a covered one.
    TRectangleList plain = listOf({R(0, 0, 10, 10), R(2, 2, 3, 3), R(0, 0, 10, 10)}, false);
    EXPECT_EQ(contents(plain), (TRectangleArray{R(0, 0, 10, 10), R(2, 2, 3, 3), R(0, 0, 10, 10)}));
}

TEST(TRectangleList, indexedAccess) {
    TRectangleList list = listOf({R(0, 0, 1, 1), R(5, 5, 1, 1)});
    EXPECT_EQ(list.get(1), R(5, 5, 1, 1));
    EXPECT_THROW(list.get(2), std::out_of_range);
    EXPECT_THROW(list.get(-1), std::out_of_range);
    list.overwrite(0, R(9, 9, 0, 0)); // overwrite may store an empty rectangle
    EXPECT_EQ(list.get(0), R(9, 9, 0, 0));
    EXPECT_THROW(list.overwrite(2, R(0, 0, 1, 1)), std::out_of_range);

    // Indices outside the list are ignored by deleteAt, while get and overwrite throw.
    list.deleteAt(5);
    list.deleteAt(-1);
    EXPECT_EQ(list.getCount(), 2);
    EXPECT_EQ(list.pop(), R(9, 9, 0, 0));
    EXPECT_EQ(list.pop(), R(5, 5, 1, 1));
    EXPECT_TRUE(list.isEmpty());
    EXPECT_THROW(list.pop(), std::out_of_range);
}

TEST(TRectangleList, assignAppendAndClone) {
    TRectangleList source = listOf({R(0, 0, 4, 4), R(1, 1, 2, 2)}, false);
    TRectangleList target = listOf({R(50, 50, 1, 1)});
    target.assign(source); // adds with the target's auto-join: the covered one is dropped
    // The target's own rectangle is gone, so assign replaces the contents.
    EXPECT_EQ(contents(target), (TRectangleArray{R(0, 0, 4, 4)}));

    const std::unique_ptr<TRectangleList> copy = source.clone();
    // The clone has auto-join on although the source had it off, and holds only the rectangle that
    // was not covered.
    EXPECT_TRUE(copy->getAutoJoin());
    EXPECT_EQ(contents(*copy), (TRectangleArray{R(0, 0, 4, 4)}));

    const TRectangleArray array{R(10, 0, 2, 2), R(0, 0, 0, 0), R(0, 0, 1, 1)};
    target.append(array);
    // The empty and the covered rectangles of the array are dropped.
    EXPECT_EQ(contents(target), (TRectangleArray{R(0, 0, 4, 4), R(10, 0, 2, 2)}));
    target.append(listOf({R(20, 0, 1, 1)}));
    EXPECT_EQ(target.getCount(), 3);

    target.clear();
    EXPECT_TRUE(target.isEmpty());
}

TEST(TRectangleList, assignAndAppendOfItselfKeepTheRectangles) {
    TRectangleList list = listOf({R(0, 0, 4, 4), R(10, 0, 2, 2)}, false);
    list.assign(list);
    EXPECT_EQ(contents(list), (TRectangleArray{R(0, 0, 4, 4), R(10, 0, 2, 2)}));
    // With auto-join off, appending the list to itself yields both rectangles twice.
    list.append(list);
    EXPECT_EQ(contents(list),
              (TRectangleArray{R(0, 0, 4, 4), R(10, 0, 2, 2), R(0, 0, 4, 4), R(10, 0, 2, 2)}));
}

TEST(TRectangleList, coveringAndOverallArea) {
    TRectangleList list = listOf({R(0, 0, 2, 2), R(10, 10, 1, 1)});
    EXPECT_EQ(list.getOverallArea(), R(0, 0, 11, 11));
    EXPECT_EQ(TRectangleList().getOverallArea(), gEmptyRectangle);
    EXPECT_TRUE(list.isCovering(R(1, 1, 1, 1)));
    // Covered only by both together: not covered by one single rectangle.
    TRectangleList halves = listOf({R(0, 0, 2, 4), R(2, 0, 2, 4)});
    // Each half misses part of R(1, 1, 2, 2), so covering needs one rectangle holding the whole
    // area.
    EXPECT_FALSE(halves.isCovering(R(1, 1, 2, 2)));
}

TEST(TRectangleList, clipKeepsClippedAwayRectanglesAndIncreaseGrowsAll) {
    TRectangleList list = listOf({R(0, 0, 4, 4), R(20, 20, 2, 2)});
    list.clip(R(2, 2, 10, 10));
    // The rectangle outside the clip area stays as an empty one at its own left and top; increase
    // grows every side by 1, so that empty one becomes R(19, 19, 2, 2).
    EXPECT_EQ(contents(list), (TRectangleArray{R(2, 2, 2, 2), R(20, 20, 0, 0)}));
    list.increase(1);
    EXPECT_EQ(contents(list), (TRectangleArray{R(1, 1, 4, 4), R(19, 19, 2, 2)}));
}

TEST(TRectangleList, trimRemovesEmptyAndCoveredRectangles) {
    TRectangleList list = listOf({R(0, 0, 5, 5), R(1, 1, 2, 2), R(7, 7, 1, 1)}, false);
    // An empty rectangle in place of R(7, 7, 1, 1) must also go.
    list.overwrite(2, R(3, 3, 0, 0));
    list.trim();
    EXPECT_EQ(contents(list), (TRectangleArray{R(0, 0, 5, 5)}));

    // Of two equal rectangles the later one survives, in its own place.
    TRectangleList equal = listOf({R(0, 0, 3, 3), R(10, 0, 1, 1), R(0, 0, 3, 3)}, false);
    equal.trim();
    EXPECT_EQ(contents(equal), (TRectangleArray{R(10, 0, 1, 1), R(0, 0, 3, 3)}));

    // A later rectangle covering an earlier one replaces it.
    TRectangleList grown = listOf({R(1, 1, 1, 1), R(5, 5, 1, 1), R(0, 0, 3, 3)}, false);
    grown.trim();
    EXPECT_EQ(contents(grown), (TRectangleArray{R(5, 5, 1, 1), R(0, 0, 3, 3)}));
}

TEST(TRectangleList, joinNeighboursJoinsCompleteEdgesOnly) {
    TRectangleList vertical = listOf({R(0, 0, 4, 2), R(0, 2, 4, 3)});
    vertical.joinNeighbours();
    EXPECT_EQ(contents(vertical), (TRectangleArray{R(0, 0, 4, 5)}));

    TRectangleList shifted = listOf({R(0, 0, 4, 2), R(1, 2, 4, 3)});
    shifted.joinNeighbours();
    EXPECT_EQ(contents(shifted), (TRectangleArray{R(0, 0, 4, 2), R(1, 2, 4, 3)}));

    // The rectangle at -4 comes last yet joins at the left end: -4 plus width 10 reaches 6.
    TRectangleList row = listOf({R(0, 0, 2, 2), R(2, 0, 3, 2), R(5, 0, 1, 2), R(-4, 0, 4, 2)});
    row.joinNeighbours();
    EXPECT_EQ(contents(row), (TRectangleArray{R(-4, 0, 10, 2)}));
}

TEST(TRectangleList, coverageGridCutsThePlaneAtEveryEdge) {
    EXPECT_TRUE(TRectangleList().getCoverageGrid().empty());

    const TRectangleList list = listOf({R(0, 0, 4, 4), R(2, 2, 4, 4)});
    const TRectangleList::TCoverageGrid grid = list.getCoverageGrid();
    ASSERT_EQ(grid.size(), 3u);
    const bool expectedCovered[3][3] = {{true, true, false}, {true, true, true}, {false, true, true}};
    // Edges 0, 2, 4, 6 on both axes give 3 x 3 cells of 2 x 2; the corner cells at x 4..6, y 0..2
    // and at x 0..2, y 4..6 lie in neither rectangle.
    const int32_t edges[] = {0, 2, 4, 6};
    for (std::size_t row = 0; row < 3; ++row) {
        ASSERT_EQ(grid[row].size(), 3u);
        for (std::size_t col = 0; col < 3; ++col) {
            EXPECT_EQ(grid[row][col].area, R(edges[col], edges[row], 2, 2));
            EXPECT_EQ(grid[row][col].covered, expectedCovered[row][col]) << row << "," << col;
        }
    }
}

TEST(TRectangleList, coverageGridOfOnlyEmptyRectanglesIsEmpty) {
    TRectangleList list = listOf({R(0, 0, 4, 4)});
    // Clipping leaves one empty rectangle, which the grid ignores and optimize removes.
    list.clip(R(10, 10, 2, 2));
    ASSERT_EQ(list.getCount(), 1);
    EXPECT_TRUE(list.getCoverageGrid().empty());
    list.optimize();
    EXPECT_TRUE(list.isEmpty());
}

TEST(TRectangleList, optimizeJoinsRowsOfEqualWidth) {
    TRectangleList stacked = listOf({R(0, 0, 10, 5), R(0, 5, 10, 5)});
    stacked.optimize();
    EXPECT_EQ(contents(stacked), (TRectangleArray{R(0, 0, 10, 10)}));

    TRectangleList ell = listOf({R(0, 0, 10, 2), R(0, 2, 2, 8)});
    ell.optimize();
    // The two rows differ in width, so they stay two rectangles.
    EXPECT_EQ(contents(ell), (TRectangleArray{R(0, 0, 10, 2), R(0, 2, 2, 8)}));
}

TEST(TRectangleList, optimizeOfOverlappingRectanglesCoversTheUnionOnce) {
    const TRectangleArray before{R(0, 0, 4, 4), R(2, 2, 4, 4)};
    TRectangleList list = listOf({before[0], before[1]});
    list.optimize();
    // Per grid row: x 0..4 in y 0..2, all of x 0..6 in y 2..4, and x 2..6 in y 4..6, each as one
    // rectangle.
    EXPECT_EQ(contents(list), (TRectangleArray{R(0, 0, 4, 2), R(0, 2, 6, 2), R(2, 4, 4, 2)}));
    expectSamePixelsWithoutOverlap(before, contents(list), R(-1, -1, 9, 9));
}

TEST(TRectangleList, optimizeKeepsExactlyTheCoveredPixels) {
    std::mt19937 random(12345);
    // Positions from -8 to 24 with sizes up to 12 end by 36, inside the window from -10 to 40;
    // sizes of -1 and 0 give empty rectangles.
    std::uniform_int_distribution<int32_t> position(-8, 24);
    std::uniform_int_distribution<int32_t> size(-1, 12);
    std::uniform_int_distribution<int32_t> count(0, 9);
    const TRectangle window = R(-10, -10, 50, 50);
    for (int round = 0; round < 300; ++round) {
        TRectangleArray before;
        const int32_t n = count(random);
        for (int32_t i = 0; i < n; ++i)
            before.push_back(R(position(random), position(random), size(random), size(random)));
        TRectangleList list;
        // Rounds alternate auto-join on and off.
        list.setAutoJoin(round % 2 == 0);
        list.append(before);
        list.optimize();
        const TRectangleArray after = contents(list);
        SCOPED_TRACE(round);
        expectSamePixelsWithoutOverlap(before, after, window);
        // The helper's ASSERT only leaves the helper, so this return stops at the first failing
        // round.
        if (::testing::Test::HasFatalFailure()) return;
    }
}

} // namespace qvtest_rectangle_list
