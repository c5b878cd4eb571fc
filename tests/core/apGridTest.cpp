/*
 * Exercises TGrid, whose cell lines sit at align + k * size on each axis. It checks cell lookup,
 * snapping down to lines, candidate snap points, nearest-point snapping and rectangle snapping.
 * Two references give independent answers: lineAtOrBefore walks whole cells, and one test runs its
 * own nearest search over getSurroundingSnapPoints. makeGrid builds grids through the setters, so
 * their clamping applies to every grid it makes, and the random tests use fixed seeds so failures
 * repeat.
 */
#include "core/apGrid.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using qv::TGrid;
using qv::TPoint;
using qv::TRectangle;

namespace {

// The grid line at or before c, found by walking whole cells from align.
int32_t lineAtOrBefore(int32_t align, int32_t size, int32_t c) {
    // 64 bits so that stepping by a cell near the int32 ends cannot overflow; the two loops leave
    // line <= c < line + size.
    int64_t line = align;
    while (line > c)
        line -= size;
    while (line + size <= c)
        line += size;
    return int32_t(line);
}

TGrid makeGrid(int32_t width, int32_t height, int32_t alignLeft, int32_t alignTop, bool inbound) {
    TGrid grid;
    grid.setWidth(width);
    grid.setHeight(height);
    grid.setAlignLeft(alignLeft);
    grid.setAlignTop(alignTop);
    grid.setInbound(inbound);
    return grid;
}

} // namespace

TEST(TGrid, defaults) {
    const TGrid grid;
    // A new grid has 16 by 16 cells aligned at 0 with inbound on; after assign the copy compares
    // equal to it, its width of 3 overwritten.
    EXPECT_EQ(grid.getWidth(), 16);
    EXPECT_EQ(grid.getHeight(), 16);
    EXPECT_EQ(grid.getAlignLeft(), 0);
    EXPECT_EQ(grid.getAlignTop(), 0);
    EXPECT_TRUE(grid.getInbound());
    TGrid copy;
    copy.setWidth(3);
    copy.assign(grid);
    EXPECT_EQ(copy, grid);
}

TEST(TGrid, cellOfAPointIncludingNegativeCells) {
    const struct {
        TPoint position;
        TRectangle cell;
    } cases[] = {
        {{-1, -1}, TRectangle::fromValues(-16, -16, 16, 16)},
        {{15, 0}, TRectangle::fromValues(0, 0, 16, 16)},
        {{16, 0}, TRectangle::fromValues(16, 0, 16, 16)},
        {{-16, 5}, TRectangle::fromValues(-16, 0, 16, 16)},
        {{-17, -33}, TRectangle::fromValues(-32, -48, 16, 16)},
    };
    // Cells are found by floor division and not toward zero, so -1 falls in the cell from -16, -17
    // in the one from -32 and -33 in the one from -48.
    const TGrid grid;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.position.x) + "," + std::to_string(c.position.y));
        EXPECT_TRUE(grid.getRectangle(c.position).equals(c.cell));
    }
}

TEST(TGrid, snapDownWithAlignment) {
    // Lines at 4 + 16k. A point between 0 and the aligned line lies in the
    // cell that starts at -12: the cell must contain its point.
    const struct {
        int32_t c, expected;
    } cases[] = {{2, -12}, {-1, -12}, {4, 4}, {19, 4}, {20, 20}, {-12, -12}, {-13, -28}, {3, -12}, {0, -12}};
    for (const auto& c : cases)
        EXPECT_EQ(TGrid::snapDown(4, 16, c.c), c.expected) << c.c;
    // An aligned line further out than one cell.
    EXPECT_EQ(TGrid::snapDown(40, 16, 5), -8);
    EXPECT_EQ(TGrid::snapDown(40, 16, -1), -8);
    const TGrid aligned = makeGrid(16, 8, 4, 3, true);
    // x lines at 4 + 16k put 2 in the cell from -12, and y lines at 3 + 8k put 2 in the cell from
    // -5.
    EXPECT_TRUE(aligned.getRectangle({2, 2}).equals(TRectangle::fromValues(-12, -5, 16, 8)));
}

TEST(TGrid, snapDownAgreesWithWalkingTheCells) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int32_t> coordinate(-5000, 5000);
    std::uniform_int_distribution<int32_t> size(1, 70);
    for (int i = 0; i < 20000; ++i) {
        const int32_t align = coordinate(random), cell = size(random), c = coordinate(random);
        const int32_t line = TGrid::snapDown(align, cell, c);
        ASSERT_EQ(line, lineAtOrBefore(align, cell, c)) << align << " " << cell << " " << c;
        const TRectangle rect = makeGrid(cell, cell, align, align, true).getRectangle({c, c});
        // The cell returned for a point must contain it, whatever the alignment.
        ASSERT_TRUE(rect.isInArea(c, c));
    }
}

TEST(TGrid, sizesBelowOneBecomeOne) {
    TGrid grid;
    grid.setWidth(0);
    grid.setHeight(-7);
    // The setters raise 0 and -7 to 1.
    EXPECT_EQ(grid.getWidth(), 1);
    EXPECT_EQ(grid.getHeight(), 1);
    // The geometry of such a grid divides by nothing.
    TGrid raw;
    raw.setWidth(0);
    raw.setHeight(-3);
    EXPECT_TRUE(raw.getRectangle({5, -2}).equals(TRectangle::fromValues(5, -2, 1, 1)));
    // A size of 0 passed straight to snapDown returns the coordinate unchanged.
    EXPECT_EQ(TGrid::snapDown(3, 0, 9), 9);
    // With one-pixel cells every point is on a line and snaps to itself.
    EXPECT_EQ(raw.getSnapPosition({5, 6}, 1, 1), (TPoint{5, 6}));
}

TEST(TGrid, surroundingSnapPointsInOrder) {
    TGrid grid = makeGrid(16, 10, 0, 0, false);
    const std::vector<TPoint> corners{{16, 20}, {32, 20}, {16, 30}, {32, 30}};
    // Without inbound the candidates are the four corners of the cell holding the point: top left,
    // top right, bottom left, bottom right.
    EXPECT_EQ(grid.getSurroundingSnapPoints({20, 25}, 4, 3), corners);
    grid.setInbound(true);
    const std::vector<TPoint> all{{16, 20}, {28, 20}, {28, 27}, {16, 27}, {32, 20}, {44, 20},
                                  {44, 27}, {32, 27}, {16, 30}, {28, 30}, {28, 37}, {16, 37},
                                  {32, 30}, {44, 30}, {44, 37}, {32, 37}};
    // With inbound each corner is followed by the object placed inside the cell, clockwise from
    // top left, e.g. x 16 + 16 - 4 = 28 and y 20 + 10 - 3 = 27.
    EXPECT_EQ(grid.getSurroundingSnapPoints({20, 25}, 4, 3), all);
}

TEST(TGrid, snapPositionPicksTheNearestAndTheEarlierOnATie) {
    const TGrid grid;
    // For a 4 by 4 object the far border of the cell gives 16 - 4 = 12 as a candidate, so (13, 1)
    // snaps to (12, 0) and (6, 0) ties between 0 and 12.
    const struct {
        TPoint position;
        int32_t objectWidth, objectHeight;
        TPoint expected;
    } cases[] = {
        {{3, 2}, 16, 16, {0, 0}},   {{9, 2}, 16, 16, {16, 0}},
        {{8, 0}, 16, 16, {0, 0}}, // tie between (0, 0) and (16, 0)
        {{8, 8}, 16, 16, {0, 0}}, // four-way tie
        {{0, 8}, 16, 16, {0, 0}}, // tie between (0, 0) and (0, 16)
        {{13, 1}, 4, 4, {12, 0}}, // the far border of a small object
        {{13, 13}, 4, 4, {12, 12}}, {{-3, -14}, 4, 4, {-4, -16}},
        {{6, 0}, 4, 4, {0, 0}},  // tie between (0, 0) and (12, 0)
        {{6, 0}, 16, 4, {0, 0}}, // tie between (0, 0) and (16, 0)
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.position.x) + "," + std::to_string(c.position.y));
        EXPECT_EQ(grid.getSnapPosition(c.position, c.objectWidth, c.objectHeight), c.expected);
    }
}

TEST(TGrid, oneCellWideObjectsAndGridsWithoutInboundSnapToCornersOnly) {
    std::mt19937 random(11);
    std::uniform_int_distribution<int32_t> coordinate(-300, 300);
    std::uniform_int_distribution<int32_t> objectSize(1, 40);
    const TGrid inbound = makeGrid(16, 12, 5, -3, true);
    const TGrid outbound = makeGrid(16, 12, 5, -3, false);
    for (int i = 0; i < 2000; ++i) {
        const TPoint p{coordinate(random), coordinate(random)};
        // An object the size of the cell has its inner positions on the corners, so both results
        // must be grid lines, which snapDown leaving them unchanged confirms.
        const TPoint a = inbound.getSnapPosition(p, 16, 12);
        const TPoint b = outbound.getSnapPosition(p, objectSize(random), objectSize(random));
        for (const TPoint& s : {a, b}) {
            ASSERT_EQ(TGrid::snapDown(5, 16, s.x), s.x);
            ASSERT_EQ(TGrid::snapDown(-3, 12, s.y), s.y);
        }
    }
}

TEST(TGrid, snapPositionAgreesWithABruteForceSearch) {
    std::mt19937 random(3);
    std::uniform_int_distribution<int32_t> coordinate(-200, 200);
    std::uniform_int_distribution<int32_t> size(1, 30);
    for (int i = 0; i < 3000; ++i) {
        const TGrid grid =
            makeGrid(size(random), size(random), coordinate(random), coordinate(random), i % 2 == 0);
        const TPoint p{coordinate(random), coordinate(random)};
        const int32_t ow = size(random), oh = size(random);
        const auto candidates = grid.getSurroundingSnapPoints(p, ow, oh);
        TPoint best = candidates[0];
        int64_t bestDistance = INT64_MAX;
        for (const TPoint& c : candidates) {
            // Squared distances in 64 bits; only a strictly smaller one replaces the best, so the
            // first of tied candidates wins, as it must in getSnapPosition.
            const int64_t d = int64_t(c.x - p.x) * (c.x - p.x) + int64_t(c.y - p.y) * (c.y - p.y);
            if (d < bestDistance) bestDistance = d, best = c;
        }
        ASSERT_EQ(grid.getSnapPosition(p, ow, oh), best);
    }
}

TEST(TGrid, allowedAreaLimitsTheCandidates) {
    const TGrid grid;
    // (0, 0) would win; the area leaves it out.
    EXPECT_EQ(grid.getSnapPosition({3, 2}, TRectangle::fromValues(10, 0, 40, 40), 16, 16), (TPoint{16, 0}));
    // An empty area allows every candidate.
    EXPECT_EQ(grid.getSnapPosition({3, 2}, TRectangle{}, 16, 16), (TPoint{0, 0}));
    // An area without any candidate leaves the point as it is.
    EXPECT_EQ(grid.getSnapPosition({3, 2}, TRectangle::fromValues(100, 100, 5, 5), 16, 16), (TPoint{3, 2}));
}

TEST(TGrid, snapRectangle) {
    const TGrid grid;
    struct Case {
        int32_t x1, y1, x2, y2, objectWidth, objectHeight;
        bool autoEnlarge;
        int32_t X1, Y1, X2, Y2;
    };
    const Case cases[] = {
        // An object of one cell: both corners go to the nearest cell corners.
        {3, 3, 30, 30, 16, 16, false, 0, 0, 32, 32},
        // A one-pixel object dragged from the first cell into the second
        // covers the first cell up to its last pixel.
        {3, 3, 20, 20, 1, 1, true, 0, 0, 15, 15},
        {3, 3, 20, 20, 1, 1, false, 0, 0, 15, 15},
        // Both corners in one cell: enlarging makes the rectangle cover it.
        {3, 3, 6, 6, 1, 1, true, 0, 0, 15, 15},
        {3, 3, 6, 6, 1, 1, false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        int32_t x1 = c.x1, y1 = c.y1, x2 = c.x2, y2 = c.y2;
        grid.snapRectangle(x1, y1, x2, y2, c.objectWidth, c.objectHeight, c.autoEnlarge);
        EXPECT_EQ((std::vector<int32_t>{x1, y1, x2, y2}), (std::vector<int32_t>{c.X1, c.Y1, c.X2, c.Y2}));
    }
    TGrid outbound = grid;
    outbound.setInbound(false);
    int32_t x1 = 3, y1 = 3, x2 = 20, y2 = 20;
    // Without inbound the end of the one-pixel object goes to the next line at 16, not to the last
    // pixel 15 of the first cell.
    outbound.snapRectangle(x1, y1, x2, y2, 1, 1, true);
    EXPECT_EQ((std::vector<int32_t>{x1, y1, x2, y2}), (std::vector<int32_t>{0, 0, 16, 16}));
}
