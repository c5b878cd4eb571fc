/*
 * Tests the tool helpers that decide whether a project needs snapping and that snap a dragged
 * rectangle's two corners to the lock grid or to the tile grid, plus the movement lock processor
 * while tiles are placed. The fixture installs a parts object, so the tile mapping state reports
 * whatever tile size a test writes into it. Expected corners come from a separate TGrid with the
 * same settings snapping the ordered rectangle. The helper must give those corners back, but keep
 * the start-to-end direction of the drag on each axis.
 */
#include "tools/framework/apToolUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "canvas/apDrawingFramework.h"
#include "canvas/apDrawingFrameworkProjectParts.h"
#include "document/project/prProject.h"
#include "document/project/prProjectSettings.h"
#include "support/qvToolTestDriver.h"
#include "tilemap/tmTileMapEngine.h"
#include "tools/framework/apCursorActionProcessor.h"
#include "core/apGrid.h"

using namespace qv;
using qvtest::TToolTestDriver;

namespace {

// The project's own parts, with the tile size a tile-map engine would report.
class TTileParts : public TProjectDrawingFrameworkParts {
public:
    int32_t tileWidth = 0;
    int32_t tileHeight = 0;
    // Starts from the base state and replaces only the tile size, which stays 0 until a test sets
    // the two fields.
    TProjectTileMappingState getTileMappingState(const TProject& project) override {
        TProjectTileMappingState state = TProjectDrawingFrameworkParts::getTileMappingState(project);
        state.tileWidth = tileWidth;
        state.tileHeight = tileHeight;
        return state;
    }
};

class TToolUtilsTest : public ::testing::Test {
protected:
    // Before the driver: its framework reads the parts until it goes.
    TTileParts tiles;
    TToolTestDriver driver;

    // The framework gets only a pointer; the fixture keeps ownership of tiles, which is why tiles
    // is declared before the driver.
    void SetUp() override { driver.framework().setProjectParts(&tiles); }

    // Turns on the project's lock grid with the given cell size and alignment, and returns it so a
    // test can copy the same settings into a reference grid.
    TSnapGrid& enableLockGrid(int32_t width, int32_t height, int32_t alignLeft, int32_t alignTop) {
        TSnapGrid& grid = driver.project().getLockGrid();
        grid.Enabled = true;
        grid.setWidth(width);
        grid.setHeight(height);
        grid.setAlignLeft(alignLeft);
        grid.setAlignTop(alignTop);
        return grid;
    }
};

} // namespace

TEST_F(TToolUtilsTest, theLockGridOrTileMappingRequireSnapping) {
    // A default project has neither the lock grid nor tile mapping; each of the two alone must
    // then be enough to need snapping.
    EXPECT_FALSE(TToolUtils::projectRequiresSnapGridAction(driver.project()));
    driver.project().getLockGrid().Enabled = true;
    EXPECT_TRUE(TToolUtils::projectRequiresSnapGridAction(driver.project()));
    driver.project().getLockGrid().Enabled = false;
    driver.project().projectType = TProjectType::ptTileMap;
    EXPECT_TRUE(TToolUtils::projectRequiresSnapGridAction(driver.project()));
}

TEST_F(TToolUtilsTest, withoutAGridThePointsStayAsTheyAre) {
    TPoint start{9, 3}, end{2, 14};
    // With no grid the call returns false and leaves even a reversed drag (start right of end)
    // unordered.
    EXPECT_FALSE(TToolUtils::correctSnapGridBounds(driver.project(), start, end, 1, 1, false));
    EXPECT_EQ(start, (TPoint{9, 3}));
    EXPECT_EQ(end, (TPoint{2, 14}));
}

TEST_F(TToolUtilsTest, eachAxisKeepsTheDirectionOfTheDrag) {
    // The copy is an independent reference grid, and the offset alignment (3, -2) keeps cell edges
    // off zero.
    const TGrid grid = enableLockGrid(8, 6, 3, -2);
    // A fixed seed makes the 500 random drags the same on every run.
    std::mt19937 random(77);
    std::uniform_int_distribution<int32_t> coordinate(-40, 60);
    std::uniform_int_distribution<int32_t> size(1, 12);
    for (int i = 0; i < 500; ++i) {
        const TPoint start{coordinate(random), coordinate(random)};
        const TPoint end{coordinate(random), coordinate(random)};
        const int32_t w = size(random), h = size(random);
        const bool enlarge = i % 2 == 0;
        int32_t x1 = std::min(start.x, end.x), x2 = std::max(start.x, end.x);
        int32_t y1 = std::min(start.y, end.y), y2 = std::max(start.y, end.y);
        // The reference snaps the min/max ordered rectangle, which the helper's corners must match
        // once reordered.
        grid.snapRectangle(x1, y1, x2, y2, w, h, enlarge);

        TPoint s = start, e = end;
        ASSERT_TRUE(TToolUtils::correctSnapGridBounds(driver.project(), s, e, w, h, enlarge));
        // The same corners as the grid gives the ordered rectangle...
        EXPECT_EQ(std::min(s.x, e.x), std::min(x1, x2));
        EXPECT_EQ(std::max(s.x, e.x), std::max(x1, x2));
        EXPECT_EQ(std::min(s.y, e.y), std::min(y1, y2));
        EXPECT_EQ(std::max(s.y, e.y), std::max(y1, y2));
        // ... handed out in the drag's direction on each axis.
        if (end.x >= start.x)
            EXPECT_LE(s.x, e.x);
        else
            EXPECT_GE(s.x, e.x);
        if (end.y >= start.y)
            EXPECT_LE(s.y, e.y);
        else
            EXPECT_GE(s.y, e.y);
    }
}

TEST_F(TToolUtilsTest, aDragFromRightToLeftLeavesStartRightOfEnd) {
    enableLockGrid(10, 10, 0, 0);
    // Worked case: 27 > 3 on x, so start stays right of end after snapping; 4 < 16 on y, so start
    // stays above.
    TPoint start{27, 4}, end{3, 16};
    ASSERT_TRUE(TToolUtils::correctSnapGridBounds(driver.project(), start, end, 1, 1, true));
    EXPECT_GT(start.x, end.x);
    EXPECT_LT(start.y, end.y);
}

TEST_F(TToolUtilsTest, withTileMappingAOnePixelObjectAlwaysEnlargesToWholeTiles) {
    driver.project().projectType = TProjectType::ptTileMap;
    // Without a tile grid there is nothing to snap to; the lock grid does not
    // apply while tile mapping is on.
    enableLockGrid(4, 4, 0, 0);
    TPoint start{5, 5}, end{21, 13};
    // The lock grid is on, but with tile mapping and no tile engine there is nothing to snap to,
    // so the call returns false.
    EXPECT_FALSE(TToolUtils::correctSnapGridBounds(driver.project(), start, end, 1, 1, false));

    // The engine, the parts and the inbound reference grid all use 16 by 8 tiles.
    ASSERT_TRUE(driver.project().initTileMappingEnine(16, 8));
    tiles.tileWidth = 16;
    tiles.tileHeight = 8;
    TGrid tileGrid;
    tileGrid.setWidth(16);
    tileGrid.setHeight(8);
    tileGrid.setInbound(true);
    // For a 1 by 1 object, both values of autoEnlarge must give the enlarged snap.
    for (bool autoEnlarge : {false, true}) {
        int32_t x1 = 5, y1 = 5, x2 = 21, y2 = 13;
        tileGrid.snapRectangle(x1, y1, x2, y2, 1, 1, true);
        TPoint s{5, 5}, e{21, 13};
        ASSERT_TRUE(TToolUtils::correctSnapGridBounds(driver.project(), s, e, 1, 1, autoEnlarge));
        EXPECT_EQ(s, (TPoint{x1, y1}));
        EXPECT_EQ(e, (TPoint{x2, y2}));
    }
    // The case tells enlarging from not enlarging.
    int32_t plain[4] = {5, 5, 21, 13};
    tileGrid.snapRectangle(plain[0], plain[1], plain[2], plain[3], 1, 1, false);
    int32_t enlarged[4] = {5, 5, 21, 13};
    tileGrid.snapRectangle(enlarged[0], enlarged[1], enlarged[2], enlarged[3], 1, 1, true);
    // Without this check, the loop above would prove nothing, because for this rectangle the plain
    // snap and the enlarged snap could be the same.
    ASSERT_FALSE(std::equal(plain, plain + 4, enlarged));
    // Larger objects keep the caller's choice.
    int32_t x1 = 5, y1 = 5, x2 = 21, y2 = 13;
    tileGrid.snapRectangle(x1, y1, x2, y2, 3, 2, false);
    TPoint s{5, 5}, e{21, 13};
    // A 3 by 2 object without enlarging must match the reference snap that does not enlarge.
    ASSERT_TRUE(TToolUtils::correctSnapGridBounds(driver.project(), s, e, 3, 2, false));
    EXPECT_EQ(s, (TPoint{x1, y1}));
    EXPECT_EQ(e, (TPoint{x2, y2}));
}

TEST_F(TToolUtilsTest, theGridLockSnapsWholeTilesWhileTilesArePlaced) {
    driver.project().projectType = TProjectType::ptTileMap;
    ASSERT_TRUE(driver.project().initTileMappingEnine(16, 8));
    // Drawing that changes tiles goes where the pen goes.
    {
        TMovementLockProcessor free;
        TFloatPoint pos = TFloatPoint::from(21.4, 13.6);
        free.process(TCursorAction::caMove, TCursorDrawAction::cdaNone, pos);
        // The update mode is not yet set to placing tiles, so the lock leaves the fractional
        // position as it is.
        EXPECT_TRUE(pos.equals(TFloatPoint::from(21.4, 13.6)));
    }
    driver.project().getTileMapEngine()->setUpdateMode(qv::TTileMapUpdateMode::tmumPlaceTiles);
    tiles.tileWidth = 16;
    tiles.tileHeight = 8;
    TMovementLockProcessor lock;
    TGrid tileGrid;
    tileGrid.setWidth(16);
    tileGrid.setHeight(8);
    TFloatPoint pos = TFloatPoint::from(21.4, 13.6);
    lock.process(TCursorAction::caMove, TCursorDrawAction::cdaNone, pos);
    // Expected: (21.4, 13.6) rounds to (21, 14), which is then snapped on the 16 by 8 tile grid.
    EXPECT_TRUE(pos.equals(TFloatPoint::from(tileGrid.getSnapPosition(TPoint{21, 14}, 16, 8))));
}
