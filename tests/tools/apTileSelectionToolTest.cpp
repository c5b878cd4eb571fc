/*
 * Tests the tile selection tool, which selects whole cells of the project's lock grid under the
 * cursor with the left button and deselects them with the right. Cells are clipped to the project,
 * and each stroke is one undo step. The fixture makes a 13 x 10 project with a 4 x 4 grid aligned
 * at (1, 2), answers every message popup and records its text, and selects the tool. picture
 * renders the selection as rows of text, and referenceCell derives the expected cells
 * independently, so the two can be compared row by row.
 */
#include "tools/apTileSelectionTool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "appframe/apDefaultShortCuts.h"
#include "appframe/apKeyboardShortCuts.h"
#include "appframe/apMenuModel.h"
#include "core/apBooleanMap.h"
#include "document/history/hiOperationHistory.h"
#include "document/project/prProject.h"
#include "document/project/prProjectSettings.h"
#include "document/selection/apPixelSelection.h"
#include "events/apAppEventQueue.h"
#include "support/qvToolTestDriver.h"
#include "tools/framework/apToolManager.h"

using namespace qv;
using qvtest::TToolTestDriver;

namespace {

// The selection as rows of '#' and '.', all '.' while the selection is off.
using TTileMaskPicture = std::vector<std::string>;

class TileSelectionTool : public ::testing::Test {
protected:
    // Neither project side is a multiple of the cell size, so edge cells can be partial.
    static constexpr int32_t kW = 13;
    static constexpr int32_t kH = 10;
    static constexpr int32_t kCell = 4;

    void SetUp() override {
        createShortcutSets();
        std::unique_ptr<TMenu> menu = createDefaultMainMenu();
        activeShortcuts().loadFromMenu(*menu);
        FDriver = std::make_unique<TToolTestDriver>(kW, kH);
        getAppEventQueue()->addHandler(std::make_unique<TEmbeddedAppEventHandler>(
            [](const TAppEvent& event) { return dynamic_cast<const TMessagePopupEvent*>(&event) != nullptr; },
            [this](TAppEvent& event) {
                FMessages.push_back(static_cast<TMessagePopupEvent&>(event).getText());
                // Answers the popup with result 1 so the tool's error box returns.
                static_cast<TMessagePopupEvent&>(event).setMsgDlgResult(1);
            }));
        TSnapGrid& grid = project().getLockGrid();
        grid.setWidth(kCell);
        grid.setHeight(kCell);
        // The alignment puts cell edges at x 1, 5, 9 and y 2, 6, so column 0 and rows 0..1 belong
        // to cells that start outside the project.
        grid.setAlignLeft(1);
        grid.setAlignTop(2);
        grid.Enabled = true;
        FDriver->select(TToolIdentifier::tlTileSelection);
    }
    void TearDown() override {
        FDriver.reset();
        freeShortcutSets();
    }

    TProject& project() { return FDriver->project(); }
    TOperationHistory& history() { return project().getOperationHistory(); }
    TBooleanMap& mask() { return *project().getPixelSelection().getMap(); }
    // The centre of pixel x, y, so rounding cannot move a press into a neighbouring pixel.
    static TFloatPoint at(int32_t x, int32_t y) { return TFloatPoint::from(x + 0.5, y + 0.5); }
    TTileMaskPicture picture() {
        TTileMaskPicture rows(size_t(kH), std::string(size_t(kW), '.'));
        if (!project().isPixelSelectionEnabled()) return rows;
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x)
                if (mask().getValue(x, y)) rows[size_t(y)][size_t(x)] = '#';
        return rows;
    }
    // Written from the rule: cells of the grid through (1, 2) of 4 x 4.
    static void referenceCell(TTileMaskPicture& rows, int32_t x, int32_t y, bool select) {
        // Uses floor, not truncation: for x = 0, (0 - 1) / 4 = -0.25 floors to -1, giving the cell
        // at -3, where truncating toward zero would give 1.
        const int32_t cx = 1 + int32_t(std::floor((x - 1) / double(kCell))) * kCell;
        const int32_t cy = 2 + int32_t(std::floor((y - 2) / double(kCell))) * kCell;
        // Walks the whole cell and keeps only the pixels inside the project.
        for (int32_t yy = cy; yy < cy + kCell; ++yy)
            for (int32_t xx = cx; xx < cx + kCell; ++xx)
                if (xx >= 0 && yy >= 0 && xx < kW && yy < kH)
                    rows[size_t(yy)][size_t(xx)] = select ? '#' : '.';
    }

    std::unique_ptr<TToolTestDriver> FDriver;
    std::vector<std::string> FMessages;
};

// Without an enabled grid, the stroke shows one message naming the grid and leaves both the
// selection and the history untouched.
TEST_F(TileSelectionTool, withoutAGridAnErrorBoxAndNoChange) {
    project().getLockGrid().Enabled = false;
    const int32_t before = history().getPosition();
    FDriver->drag({at(2, 3), at(8, 8)});
    ASSERT_EQ(FMessages.size(), 1u);
    EXPECT_NE(FMessages[0].find("grid"), std::string::npos) << FMessages[0];
    EXPECT_FALSE(project().isPixelSelectionEnabled());
    EXPECT_EQ(history().getPosition(), before);
}

// The tool remembers the last cell it handled: moves inside cell 1..4 x 2..5 skip it, and coming
// back from the cell at x 5 handles it again.
TEST_F(TileSelectionTool, aCellIsHandledOnceWhileTheCursorStaysInIt) {
    FDriver->press(at(2, 3));
    EXPECT_TRUE(mask().getValue(1, 2));
    // Take a bit away behind the tool's back: staying in the cell does not set it again.
    mask().clearValue(1, 2);
    FDriver->move(at(4, 5));
    EXPECT_FALSE(mask().getValue(1, 2));
    FDriver->move(at(6, 5));
    FDriver->move(at(3, 4));
    EXPECT_TRUE(mask().getValue(1, 2));
    FDriver->release(at(3, 4));
}

// Pixel 12, 9 lies in cell 9..12 x 6..9. The point -4.5, -3.5 falls in cell -7..-4 x -6..-3,
// wholly outside, so nothing changes and no step is recorded.
TEST_F(TileSelectionTool, cellsAreClippedToTheProjectAndOutsideCellsDoNothing) {
    FDriver->click(at(12, 9));
    TTileMaskPicture expected(size_t(kH), std::string(size_t(kW), '.'));
    referenceCell(expected, 12, 9, true);
    EXPECT_EQ(picture(), expected);
    const int32_t before = history().getPosition();
    FDriver->click(TFloatPoint::from(-4.5, -3.5));
    EXPECT_EQ(picture(), expected);
    EXPECT_EQ(history().getPosition(), before);
}

// Deselecting with no selection has nothing to remove, so no step is recorded and the selection
// stays off.
TEST_F(TileSelectionTool, aRightDragWithoutASelectionChangesNothing) {
    const int32_t before = history().getPosition();
    FDriver->drag({at(2, 3), at(8, 8)}, TExtendedMouseButton::embRight);
    EXPECT_FALSE(project().isPixelSelectionEnabled());
    EXPECT_EQ(history().getPosition(), before);
}

// Random strokes, tile mapping off: every stroke changes the selection as
// the reference says and is at most one undo step of its own; undoing the
// steps walks back through the selections before each stroke.
TEST_F(TileSelectionTool, everyStrokeIsOneStepOverRandomStrokes) {
    ASSERT_FALSE(project().isTileMappingEnabled());
    std::mt19937 random(3109);
    std::vector<TTileMaskPicture> before;
    int32_t changingStrokes = 0;
    for (int stroke = 0; stroke < 14; ++stroke) {
        // The first three strokes always select, so later right drags usually have cells to
        // remove.
        const bool right = stroke > 2 && random() % 3 == 0;
        std::vector<TFloatPoint> path;
        const TTileMaskPicture start = picture();
        TTileMaskPicture expected = start;
        // One to four path points per stroke, each applied to the expected picture in path order.
        const int points = 1 + int(random() % 4);
        for (int i = 0; i < points; ++i) {
            const int32_t x = int32_t(random() % kW);
            const int32_t y = int32_t(random() % kH);
            path.push_back(at(x, y));
            referenceCell(expected, x, y, !right);
        }
        const int32_t position = history().getPosition();
        // A selection emptied by a right drag goes off: it shows nothing either way.
        FDriver->drag(path, right ? TExtendedMouseButton::embRight : TExtendedMouseButton::embLeft);
        EXPECT_EQ(picture(), expected) << stroke;
        const int32_t steps = history().getPosition() - position;
        // A stroke may record no step only if it left the picture as it was.
        EXPECT_TRUE(steps == 1 || (steps == 0 && picture() == start)) << stroke << " " << steps;
        // Keeps the picture from before each recorded step, so undoing in reverse order should
        // bring them back one by one.
        if (steps == 1) before.push_back(start);
        if (picture() != start) ++changingStrokes;
    }
    // Guards against a sequence with almost no changes, which would leave the undo check nearly
    // empty.
    ASSERT_GT(changingStrokes, 2);
    for (size_t i = before.size(); i > 0; --i) {
        ASSERT_TRUE(history().undo(nullptr));
        EXPECT_EQ(picture(), before[i - 1]) << i;
    }
}

// Escape during the drag puts back the selection from before the press, including cells the drag
// had already changed.
TEST_F(TileSelectionTool, cancelPutsTheSelectionBack) {
    FDriver->click(at(2, 3));
    const TTileMaskPicture before = picture();
    FDriver->press(at(7, 7));
    FDriver->move(at(11, 7));
    EXPECT_NE(picture(), before);
    FDriver->keyDown(vk::Escape);
    FDriver->keyUp(vk::Escape);
    FDriver->release(at(11, 7));
    EXPECT_EQ(picture(), before);
}

} // namespace
