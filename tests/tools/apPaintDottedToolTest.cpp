/*
 * Tests the dotted paint tool by driving it through a tool test driver on a 48 by 40 frame that
 * starts filled with paper colour, using a one-pixel square brush in ink colour. Each test sets
 * fields of the global dottedPainting settings, then presses, moves and releases the cursor and
 * compares the set of ink pixels with the expected dots. The fixture backs up the filled frame and
 * selects the tool before every test, and TearDown resets dottedPainting so one test's settings do
 * not carry into the next. The tests cover distance spacing, brush-aligned grids, refresh, cancel,
 * mirror symmetry and the history a stroke leaves.
 */
#include "tools/apPaintDottedTool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "appframe/apDefaultShortCuts.h"
#include "appframe/apKeyboardShortCuts.h"
#include "appframe/apMenuModel.h"
#include "core/apSymmetry.h"
#include "document/history/hiOperationHistory.h"
#include "document/history/hiOperationUtil.h"
#include "document/project/prProject.h"
#include "pixeldata/apFrame.h"
#include "platform/apKeyState.h"
#include "support/qvToolTestDriver.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apToolManager.h"
#include "tools/framework/apToolSettings.h"

namespace qvtest_paint_dotted_tool {

using namespace qv;
using qvtest::TToolTestDriver;

namespace {

constexpr int32_t kWidth = 48;
constexpr int32_t kHeight = 40;
// Ink and paper must differ, or inkedPixels could not tell dots from background.
constexpr uint8_t kInk = 9;
constexpr uint8_t kPaper = 2;

using TPixelSet = std::set<std::pair<int32_t, int32_t>>;

TFloatPoint at(double x, double y) {
    return TFloatPoint::from(x, y);
}

class PaintDottedTool : public ::testing::Test {
protected:
    // Shortcut sets are built from the default menu before the driver exists; the cancel test
    // sends Escape through them.
    void SetUp() override {
        createShortcutSets();
        std::unique_ptr<TMenu> menu = createDefaultMainMenu();
        activeShortcuts().loadFromMenu(*menu);
        FDriver = std::make_unique<TToolTestDriver>(kWidth, kHeight);
        useSquareBrush(1);
        FDriver->framework().setPaintMode(TPaintMode::PMReplace);
        frame().fill(kPaper);
        project().backupActiveFrameData();
        FDriver->select(TToolIdentifier::tlPaintDotted);
    }
    void TearDown() override {
        FDriver.reset();
        freeShortcutSets();
        // dottedPainting is shared state assigned directly by the tests, so it goes back to its
        // defaults here.
        dottedPainting = TDottedPaintingSettings{};
    }

    // The brush is a side by side rectangle, so each dot covers a side by side block of ink.
    void useSquareBrush(int32_t side) {
        getCurrentBrush()->createRectangle(side, side);
        getCurrentBrush()->setColors(kInk, 0);
    }
    TProject& project() { return FDriver->project(); }
    TFrame& frame() { return *project().getSelectedFramePlane(); }
    TOperationHistory& history() { return project().getOperationHistory(); }
    // Scans every pixel and collects those equal to kInk, giving a path-independent picture of
    // what the stroke painted.
    TPixelSet inkedPixels() {
        TPixelSet result;
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
                if (frame().getPixel(x, y) == kInk) result.insert({x, y});
        return result;
    }

    std::unique_ptr<TToolTestDriver> FDriver;
};

TEST_F(PaintDottedTool, isCreatedByTheToolManager) {
    ASSERT_NE(dynamic_cast<TPaintDottedTool*>(FDriver->toolInUse()), nullptr);
    EXPECT_EQ(FDriver->toolInUse()->getId(), TToolIdentifier::tlPaintDotted);
    EXPECT_EQ(FDriver->toolInUse()->getCursor(), 1);
}

// Mode 0: a dot once the rounded distance between the dots' corners reaches
// the spacing.
TEST_F(PaintDottedTool, aDotIsPlacedOnceTheCursorIsTheSpacingAway) {
    dottedPainting.mode = 0;
    dottedPainting.dotSpace = 5;
    const struct {
        double x, y;
        bool placesDot;
    } moves[] = {
        {4.5, 10.5, false},  // 4 pixels from the first dot
        {5.5, 10.5, true},   // 5
        {8.5, 13.5, false},  // sqrt(18) = 4.24 rounds to 4
        {8.5, 14.5, true},   // sqrt(25) = 5
        {11.5, 18.5, true},  // sqrt(9 + 16) = 5
        {14.5, 21.5, false}, // sqrt(18) again
        {15.5, 21.5, true},  // sqrt(16 + 9) = 5
    };
    // Captured so the test can check that a whole stroke, however many dots it has, adds exactly
    // one history step.
    const int32_t steps = history().getCount();
    FDriver->press(at(0.5, 10.5));
    TPixelSet expected{{0, 10}};
    EXPECT_EQ(inkedPixels(), expected);
    for (const auto& move : moves) {
        FDriver->move(at(move.x, move.y));
        // With a one-pixel brush a dot lands on the truncated cursor pixel, e.g. (5.5, 10.5) inks
        // (5, 10).
        if (move.placesDot) expected.insert({int32_t(move.x), int32_t(move.y)});
        EXPECT_EQ(inkedPixels(), expected) << move.x << "," << move.y;
    }
    FDriver->release(at(15.5, 21.5));
    EXPECT_EQ(inkedPixels(), expected);
    EXPECT_EQ(history().getCount(), steps + 1);
    TOperationUtil::executeStandardUndo(&project());
    EXPECT_TRUE(inkedPixels().empty());
}

// The distance is rounded half away from zero, not truncated.
TEST_F(PaintDottedTool, theSpacingComparesTheRoundedDistance) {
    dottedPainting.mode = 0;
    dottedPainting.dotSpace = 3;
    FDriver->press(at(5.5, 5.5));
    FDriver->move(at(7.5, 6.5)); // sqrt(5) = 2.24 rounds to 2
    EXPECT_EQ(inkedPixels(), (TPixelSet{{5, 5}}));
    FDriver->move(at(7.5, 7.5)); // sqrt(8) = 2.83 rounds to 3
    EXPECT_EQ(inkedPixels(), (TPixelSet{{5, 5}, {7, 7}}));
    FDriver->release(at(7.5, 7.5));
}

// A refresh during a stroke places a dot at the cursor at once.
TEST_F(PaintDottedTool, aRefreshPlacesADotAtTheCursor) {
    dottedPainting.mode = 0;
    dottedPainting.dotSpace = 10;
    FDriver->press(at(4.5, 4.5));
    // Clearing after the press removes the first dot, so only the refresh's dot can appear.
    frame().fill(kPaper);
    FDriver->move(at(6.5, 4.5)); // too close for a dot
    EXPECT_TRUE(inkedPixels().empty());
    FDriver->toolInUse()->refreshOperation();
    EXPECT_EQ(inkedPixels(), (TPixelSet{{6, 4}}));
    FDriver->release(at(6.5, 4.5));
}

TEST_F(PaintDottedTool, withoutSpacingEveryNewPixelGetsADot) {
    dottedPainting.mode = 0;
    dottedPainting.dotSpace = 0;
    // (2.7, 1.9) is still pixel (2, 1), so it adds nothing; the path visits pixels (1, 1), (2, 1)
    // and (3, 2).
    FDriver->drag({at(1.5, 1.5), at(2.5, 1.5), at(2.7, 1.9), at(3.5, 2.5)});
    EXPECT_EQ(inkedPixels(), (TPixelSet{{1, 1}, {2, 1}, {3, 2}}));
}

// Mode 1: the dots lie on a grid of brush-sized cells anchored at the first
// dot, whatever path the cursor takes.
TEST_F(PaintDottedTool, brushAlignedDotsLieOnTheGridOfTheFirstDot) {
    dottedPainting.mode = 1;
    useSquareBrush(3);
    // A fixed seed makes the random paths the same on every run; coordinates are drawn in tenths
    // of a pixel and kept two pixels from the edges.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> xs(20, kWidth * 10 - 20);
    std::uniform_int_distribution<int> ys(20, kHeight * 10 - 20);
    for (int round = 0; round < 25; ++round) {
        frame().fill(kPaper);
        project().backupActiveFrameData();
        std::vector<TFloatPoint> path;
        for (int i = 0; i < 8; ++i)
            path.push_back(at(xs(random) / 10.0, ys(random) / 10.0));
        // The 3 x 3 brush's handle is its centre: the first dot's corner.
        const TPoint origin = getCurrentBrush()->getOrigin(path.front(), true);
        FDriver->drag(path);
        const TPixelSet inked = inkedPixels();
        ASSERT_FALSE(inked.empty());
        ASSERT_TRUE(inked.count({origin.x, origin.y})) << "round " << round;
        // Every inked pixel belongs to a fully inked cell of the anchored grid.
        for (const auto& [x, y] : inked) {
            // Adding 300, a multiple of 3, keeps the dividend positive so truncating division
            // rounds down; e.g. origin.x 9 and x 7 give (298 / 3) * 3 - 300 = -3, so the cell
            // starts at 6 and covers 6 to 8.
            const int32_t cellX = origin.x + (x - origin.x + 300) / 3 * 3 - 300;
            const int32_t cellY = origin.y + (y - origin.y + 300) / 3 * 3 - 300;
            for (int32_t dy = 0; dy < 3; ++dy)
                for (int32_t dx = 0; dx < 3; ++dx) {
                    // Cells cut by the frame edge are checked only on their pixels that lie inside
                    // the frame.
                    const bool inside =
                        cellX + dx >= 0 && cellY + dy >= 0 && cellX + dx < kWidth && cellY + dy < kHeight;
                    if (inside) {
                        ASSERT_TRUE(inked.count({cellX + dx, cellY + dy})) << "round " << round;
                    }
                }
        }
    }
}

TEST_F(PaintDottedTool, aBrushAlignedMoveInsideTheCellPaintsNothing) {
    dottedPainting.mode = 1;
    useSquareBrush(3);
    FDriver->press(at(10.5, 10.5)); // corner (9, 9)
    frame().fill(kPaper);           // whatever the first dot did is gone
    FDriver->move(at(11.4, 10.5));  // corner (10, 9) snaps back to (9, 9)
    EXPECT_TRUE(inkedPixels().empty());
    FDriver->move(at(12.1, 10.5)); // corner (11, 9) snaps to (12, 9)
    // The snapped corner (12, 9) with the 3 by 3 brush inks x 12 to 14 and y 9 to 11.
    TPixelSet expected;
    for (int32_t y = 9; y < 12; ++y)
        for (int32_t x = 12; x < 15; ++x)
            expected.insert({x, y});
    EXPECT_EQ(inkedPixels(), expected);
    FDriver->release(at(12.1, 10.5));
}

TEST_F(PaintDottedTool, theCancelShortcutTakesTheDotsBack) {
    // Mode is left as reset by the previous TearDown; moves of 6 and then 7 pixels each exceed the
    // spacing of 3.
    dottedPainting.dotSpace = 3;
    const int32_t steps = history().getCount();
    FDriver->press(at(2.5, 2.5));
    FDriver->move(at(8.5, 2.5));
    FDriver->move(at(8.5, 9.5));
    // The press dot plus one dot for each move.
    ASSERT_EQ(inkedPixels().size(), size_t(3));
    FDriver->keyDown(vk::Escape);
    FDriver->keyUp(vk::Escape);
    FDriver->release(at(8.5, 9.5));
    EXPECT_TRUE(inkedPixels().empty());
    // Cancelling leaves no history step and restores the paper.
    EXPECT_EQ(history().getCount(), steps);
}

TEST_F(PaintDottedTool, aMirroredDotIsPaintedTwiceAndStoredOnce) {
    TSymmetry& symmetry = project().getSymmetry();
    // Mirroring about y = 20 maps pixel row 4, spanning 4 to 5, to 35 to 36, which is row 35.
    symmetry.setCenter(at(10.0, 20.0));
    symmetry.setSymmetryType(TSymmetryType::stYMirror);
    symmetry.setEnabled(true);
    const int32_t steps = history().getCount();
    FDriver->click(at(3.5, 4.5));
    EXPECT_EQ(inkedPixels(), (TPixelSet{{3, 4}, {3, 35}}));
    // Both the dot and its mirror belong to one history step, and one undo removes them together.
    EXPECT_EQ(history().getCount(), steps + 1);
    TOperationUtil::executeStandardUndo(&project());
    EXPECT_TRUE(inkedPixels().empty());
}

} // namespace

} // namespace qvtest_paint_dotted_tool
