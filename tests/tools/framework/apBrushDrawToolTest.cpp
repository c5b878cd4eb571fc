/*
 * Tests behaviour shared by the brush drawing tools through two of them, the continuous paint tool
 * and the temporary selection-drawing tool. A selection stroke edits the pixel selection instead
 * of the frame and records one undo step; the right button subtracts, the stencil is switched off,
 * and locked layers stop only painting. Further tests cover storeModifications on empty or
 * unchanged areas, colour-change events in cycle mode, rewinding an animated brush, and the brush
 * area around its handle. The fixture paints with a 1 x 1 brush of ink 5 on a frame filled with
 * paper 1 in replace mode, and counts colour-change and selection-change events.
 */
#include "tools/framework/apBrushDrawTool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "appframe/apDefaultShortCuts.h"
#include "appframe/apKeyboardShortCuts.h"
#include "appframe/apMenuModel.h"
#include "appframe/apSystemPresets.h"
#include "core/apBooleanMap.h"
#include "document/history/hiOperationHistory.h"
#include "document/history/hiOperationUtil.h"
#include "document/layers/laProjectLayer.h"
#include "document/project/prProject.h"
#include "document/selection/apPixelSelection.h"
#include "document/selection/apStencil.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apFrame.h"
#include "support/qvToolTestDriver.h"
#include "tools/apPaintContinuousTool.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apToolManager.h"

namespace qvtest_brush_draw_tool {

using namespace qv;
using qvtest::TToolTestDriver;

namespace {

constexpr int32_t kWidth = 32;
constexpr int32_t kHeight = 24;
// Ink and paper differ, so a painted pixel always stands out from the background.
constexpr uint8_t kInk = 5;
constexpr uint8_t kPaper = 1;

TFloatPoint at(double x, double y) {
    return TFloatPoint::from(x, y);
}

class BrushDrawTool : public ::testing::Test {
protected:
    void SetUp() override {
        createShortcutSets();
        std::unique_ptr<TMenu> menu = createDefaultMainMenu();
        activeShortcuts().loadFromMenu(*menu);
        FDriver = std::make_unique<TToolTestDriver>(kWidth, kHeight);
        getCurrentBrush()->createRectangle(1, 1);
        getCurrentBrush()->setColors(kInk, 0);
        FDriver->framework().setPaintMode(TPaintMode::PMReplace);
        frame().fill(kPaper);
        // Backs up after the fill so the stored state equals the paper frame;
        // aChangeThatMovedNoPixelRecordsNoStep depends on nothing differing from it.
        project().backupActiveFrameData();
        FDriver->select(TToolIdentifier::tlPaintContinuous);
        // Accepts every event; record counts only the two kinds the tests check.
        getAppEventQueue()->addHandler(std::make_unique<TEmbeddedAppEventHandler>(
            [](const TAppEvent&) { return true; }, [this](TAppEvent& event) { record(event); }));
    }
    void TearDown() override {
        FDriver.reset();
        freeShortcutSets();
        // The preset is global and one test sets it, so it is cleared for the tests that follow.
        appPresets.rewindAnimbrush = false;
    }

    void record(TAppEvent& event) {
        if (dynamic_cast<TDrawingColorChangedEvent*>(&event) != nullptr) ++FColourChangedEvents;
        if (auto* ui = dynamic_cast<TUiUpdateEvent*>(&event))
            if (ui->getElements().contains(TUiUpdateElements::uePixelSelectionChanged)) ++FSelectionEvents;
    }

    TProject& project() { return FDriver->project(); }
    TFrame& frame() { return *project().getSelectedFramePlane(); }
    TOperationHistory& history() { return project().getOperationHistory(); }
    // Looks the tool up by id, so it works even when another tool is selected.
    TPaintContinuousTool& continuous() {
        return dynamic_cast<TPaintContinuousTool&>(
            *FDriver->toolManager().findTool(TToolIdentifier::tlPaintContinuous));
    }
    std::vector<uint8_t> pixels() {
        // Reads one row of kWidth pixels at a time into the flat buffer.
        std::vector<uint8_t> result(size_t(kWidth) * kHeight);
        for (int32_t y = 0; y < kHeight; ++y)
            frame().getPixels(0, y, result.data() + size_t(y) * kWidth, kWidth);
        return result;
    }
    bool selected(int32_t x, int32_t y) {
        const TBooleanMap* map = project().getPixelSelection().getMap();
        // No map means nothing is selected.
        return map != nullptr && map->getValue(x, y);
    }

    std::unique_ptr<TToolTestDriver> FDriver;
    int FColourChangedEvents = 0;
    int FSelectionEvents = 0;
};

// With a 1 x 1 brush, the stroke from 2.5 to 6.5 selects exactly pixels 2..6 of row 3. The frame
// keeps its pixels, and one history entry holds the change, which undo removes.
TEST_F(BrushDrawTool, aSelectionStrokeSelectsItsPixelsLeavesTheFrameAndIsOneUndoStep) {
    const std::vector<uint8_t> before = pixels();
    FDriver->select(TToolIdentifier::tlTemporarySelectionDrawing);
    const int32_t steps = history().getCount();
    FDriver->drag({at(2.5, 3.5), at(6.5, 3.5)});
    ASSERT_TRUE(project().isPixelSelectionEnabled());
    for (int32_t x = 2; x <= 6; ++x)
        EXPECT_TRUE(selected(x, 3)) << x;
    EXPECT_FALSE(selected(7, 3));
    EXPECT_FALSE(selected(2, 4));
    EXPECT_EQ(pixels(), before);
    EXPECT_EQ(history().getCount(), steps + 1);
    EXPECT_GT(FSelectionEvents, 0);

    TOperationUtil::executeStandardUndo(&project());
    for (int32_t x = 2; x <= 6; ++x)
        EXPECT_FALSE(selected(x, 3)) << x;
}

// The selection-drawing tool lives while its key is held: releasing a key
// after a stroke returns to the tool that was in use before.
TEST_F(BrushDrawTool, releasingTheKeyAfterASelectionStrokeReturnsToThePreviousTool) {
    FDriver->select(TToolIdentifier::tlTemporarySelectionDrawing);
    FDriver->drag({at(2.5, 3.5), at(6.5, 3.5)});
    auto& selection = dynamic_cast<TPaintContinuousTool&>(*FDriver->toolInUse());
    EXPECT_TRUE(selection.getSelectionDrawingWasUsed());
    // Tapping S after a stroke ends the temporary tool, since it was used.
    FDriver->keyDown('S');
    FDriver->keyUp('S');
    EXPECT_EQ(FDriver->toolManager().getActiveTool(true)->getId(), TToolIdentifier::tlPaintContinuous);
}

// Right-dragging with no selection first selects everything, then removes the stroke. This leaves
// pixels 4..8 of row 4 out and the rest, corners included, in.
TEST_F(BrushDrawTool, aBackgroundSelectionStrokeWithoutSelectionSelectsAllThenSubtracts) {
    FDriver->select(TToolIdentifier::tlTemporarySelectionDrawing);
    ASSERT_FALSE(project().isPixelSelectionEnabled());
    FDriver->drag({at(4.5, 4.5), at(8.5, 4.5)}, TExtendedMouseButton::embRight);
    ASSERT_TRUE(project().isPixelSelectionEnabled());
    for (int32_t x = 4; x <= 8; ++x)
        EXPECT_FALSE(selected(x, 4)) << x;
    EXPECT_TRUE(selected(3, 4));
    EXPECT_TRUE(selected(9, 4));
    EXPECT_TRUE(selected(0, 0));
    EXPECT_TRUE(selected(kWidth - 1, kHeight - 1));
}

// A stroke of the selection tool leaves the stencil reported as disabled.
TEST_F(BrushDrawTool, aSelectionStrokeTakesTheStencilProtectionAway) {
    project().getStencil().setStencil(uint8_t(3));
    ASSERT_TRUE(project().getStencil().isEnabled(true));
    FDriver->select(TToolIdentifier::tlTemporarySelectionDrawing);
    FDriver->drag({at(1.5, 1.5), at(2.5, 1.5)});
    EXPECT_FALSE(project().getStencil().isEnabled(true));
}

// Painting refuses a locked layer; selection drawing leaves the frame's pixels alone, so it may
// still run.
TEST_F(BrushDrawTool, theSelectionToolWorksOnALockedLayerThePaintingToolDoesNot) {
    project().getLayerStack().getActiveLayer()->setLocked(true);
    EXPECT_FALSE(continuous().canApplyOperation());
    auto& selection = dynamic_cast<TPaintContinuousTool&>(
        *FDriver->toolManager().findTool(TToolIdentifier::tlTemporarySelectionDrawing));
    EXPECT_TRUE(selection.canApplyOperation());
}

// An empty modified area stores nothing, yet the modification map is still cleared, so marks from
// earlier work do not linger.
TEST_F(BrushDrawTool, anEmptyChangeRecordsNothingAndClearsTheModificationMap) {
    TPaintContinuousTool& tool = continuous();
    project().getModificationMap().setValue(3, 3);
    const int32_t steps = history().getCount();
    tool.setModifiedArea(TRectangle::emptyRectangle());
    tool.storeModifications(true);
    EXPECT_EQ(history().getCount(), steps);
    EXPECT_FALSE(project().getModificationMap().getValue(3, 3));
}

// No pixel in 2, 2, 4 x 4 differs from the backup, so storing records no step.
TEST_F(BrushDrawTool, aChangeThatMovedNoPixelRecordsNoStep) {
    // The modified area covers pixels that were painted back to what they were.
    TPaintContinuousTool& tool = continuous();
    const int32_t steps = history().getCount();
    tool.setModifiedArea(TRectangle::fromValues(2, 2, 4, 4));
    tool.storeModifications(true);
    EXPECT_EQ(history().getCount(), steps);
}

// Only a left stroke in cycle mode announces a colour change; a right stroke, or a left one in
// replace mode, adds none.
TEST_F(BrushDrawTool, onlyAForegroundStrokeInTheColourCycleModeAnnouncesAColourChange) {
    FDriver->framework().setPaintMode(TPaintMode::PMCycle);
    FDriver->drag({at(1.5, 1.5), at(3.5, 1.5)}, TExtendedMouseButton::embRight);
    EXPECT_EQ(FColourChangedEvents, 0);
    FDriver->drag({at(1.5, 1.5), at(3.5, 1.5)});
    EXPECT_GT(FColourChangedEvents, 0);
    const int afterForeground = FColourChangedEvents;
    FDriver->framework().setPaintMode(TPaintMode::PMReplace);
    FDriver->drag({at(1.5, 5.5), at(3.5, 5.5)});
    EXPECT_EQ(FColourChangedEvents, afterForeground);
}

TEST_F(BrushDrawTool, theAnimatedBrushIsRewoundOnlyWhenThePresetAsks) {
    TBitmapBrush& brush = *getCurrentBrush();
    ASSERT_TRUE(brush.resize(1, 1, 4, brush.getFramePlanes().getFramePlanes()));
    brush.setCurrentFrameIndex(1);
    brush.setPlaybackMode(TAnimBrushPlaybackMode::abpForward);
    // Without the preset, the stroke moves the forward-playing brush away from frame 1 and leaves
    // it there.
    FDriver->drag({at(1.5, 1.5), at(5.5, 1.5)});
    const int32_t reached = brush.getCurrentFrameIndex();
    EXPECT_NE(reached, 1);

    appPresets.rewindAnimbrush = true;
    brush.setCurrentFrameIndex(2);
    // With the preset set, the brush ends the stroke on the frame it started on.
    FDriver->drag({at(1.5, 3.5), at(5.5, 3.5)});
    EXPECT_EQ(brush.getCurrentFrameIndex(), 2);
}

TEST_F(BrushDrawTool, theBrushAreaFollowsTheHandle) {
    TPaintContinuousTool& tool = continuous();
    getCurrentBrush()->createRectangle(4, 2);
    // The 4 x 2 brush's handle is its centre: 10 - 4 / 2 = 8 and 10 - 2 / 2 = 9 give the top-left.
    // An empty point or gUndefinedPoint gives an empty area.
    EXPECT_EQ(tool.getBrushAreaAt(at(10.0, 10.0)), TRectangle::fromValues(8, 9, 4, 2));
    EXPECT_TRUE(tool.getBrushAreaAt(TFloatPoint::asEmpty()).isEmpty());
    // Starting from a top-left, the area needs no handle offset.
    EXPECT_EQ(tool.getBrushAreaFromTopLeft(TPoint{3, 4}), TRectangle::fromValues(3, 4, 4, 2));
    EXPECT_TRUE(tool.getBrushAreaFromTopLeft(gUndefinedPoint).isEmpty());
}

} // namespace

} // namespace qvtest_brush_draw_tool
