/*
 * Tests the frame time-line strip without its window: how the strip geometry follows from width,
 * height, frame count and first shown frame, and how mouse presses, clicks and drags change the
 * active frame, the selection and the frame order. The interaction fixture builds a ten-frame
 * project and marks each frame with its own value in pixel (0, 0), so order() reads back the frame
 * order after a move or copy. The interaction's callbacks are wired back to the project, so a
 * requested frame change becomes the active frame and each context-menu request is counted.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "document/history/hiOperationHistory.h"
#include "document/project/apTimeLine.h"
#include "document/project/prProject.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "pixeldata/apItemSelection.h"
#include "toolwindows/apFrameTimeLineModel.h"

namespace qv {
namespace {

TEST(TFrameTimeLineGeometry, scalesFromTwentyEightPixels) {
    // A height of 42 against the 28-pixel base gives scale 1.5, so the box becomes 48 by 33 (32 by
    // 22 at scale 1).
    TFrameTimeLineGeometry g = TFrameTimeLineGeometry::compute(600, 42, 30, 1);
    EXPECT_DOUBLE_EQ(g.scale, 1.5);
    EXPECT_EQ(g.frameBoxWidth, 48);
    EXPECT_EQ(g.frameBoxHeight, 33);
    EXPECT_EQ(g.boxStep(), 46);
    EXPECT_EQ(g.topPadding, 4);
    EXPECT_EQ(g.overallHeight, 42);
    // A height of 20 is below 28, yet the expected scale is 1.0, so a short strip does not shrink
    // the boxes.
    g = TFrameTimeLineGeometry::compute(364, 20, 30, 1);
    EXPECT_DOUBLE_EQ(g.scale, 1.0);
    EXPECT_EQ(g.frameBoxWidth, 32);
    EXPECT_EQ(g.frameBoxHeight, 22);
    // At width 364 and scale 1, eleven boxes fit, and all eleven are used because 30 frames are
    // more than that.
    EXPECT_EQ(g.maxFrameCount, 11);
    EXPECT_EQ(g.numFrameBoxes, 11);
    // Fewer frames than boxes.
    EXPECT_EQ(TFrameTimeLineGeometry::compute(364, 20, 4, 1).numFrameBoxes, 4);
    // Narrower than one box: no box, and the hit test still answers a frame.
    for (int32_t width : {0, 5, 8, 20, 37}) {
        // Every listed width is below 38, so each case expects zero boxes.
        g = TFrameTimeLineGeometry::compute(width, 20, 30, 1);
        EXPECT_EQ(g.numFrameBoxes, width >= 38 ? 1 : 0) << width;
        // Even with no box, the hit test answers frame 1 or later, never 0 or less.
        EXPECT_GE(g.hitTest(10, 30, false), 1);
    }
}

TEST(TFrameTimeLineGeometry, hitTestMatchesTheBoxes) {
    for (int32_t start : {1, 7}) {
        // The strip is 800 wide and 28 high for 40 frames, with frame 1 or frame 7 as the first
        // shown frame.
        const TFrameTimeLineGeometry g = TFrameTimeLineGeometry::compute(800, 28, 40, start);
        for (int32_t f = start; f <= g.lastShownFrame(40); ++f) {
            const TRectangle box = g.frameBox(f);
            // Every x from the box's left edge to the next box's left edge hits it.
            for (int32_t x = box.left; x < box.left + g.boxStep(); ++x)
                ASSERT_EQ(g.hitTest(x, 40, false), f) << x;
        }
        // Far to the right, the hit test stops at the last frame 40, or at 41 when its last
        // argument allows the slot after the end.
        EXPECT_EQ(g.hitTest(100000, 40, false), 40);
        EXPECT_EQ(g.hitTest(100000, 40, true), 41);
        // Left of the strip: the division truncates towards zero.
        EXPECT_EQ(g.hitTest(-100, 40, false), std::max(start - 3, 1));
    }
}

class TFrameTimeLineInteractionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The project gets 10 frames.
        ASSERT_TRUE(project.setSize(3, 2, 10));
        // Each frame's pixel (0, 0) tells it apart.
        for (int32_t f = 1; f <= 10; ++f)
            frame(f).setPixel(0, 0, uint8_t(f));
        interaction.setProject(&project);
        // Scale 1 (height 28), 600 wide, for the ten frames shown from frame 1.
        interaction.setGeometry(TFrameTimeLineGeometry::compute(600, 28, 10, 1));
        // Clicks show up as the project's active frame only through this callback.
        interaction.frameChangeRequested = [this](int32_t f) { project.setActiveFrameIndex(f); };
        interaction.contextMenuRequested = [this](TPoint) { ++menus; };
    }
    TFrame& frame(int32_t f) {
        return *project.getCurrentLayerPlanes()->getFrame(TFrameContainerType::fctIndexedColor, f);
    }
    // After a reorder, entry i holds the marker of the frame now at position i + 1.
    std::vector<int32_t> order() {
        std::vector<int32_t> result;
        for (int32_t f = 1; f <= project.getFrameCount(); ++f)
            result.push_back(frame(f).getPixel(0, 0));
        return result;
    }
    // The point 10 pixels inside a box's left edge lies within that box, since boxes are at least
    // 32 wide.
    int32_t xOf(int32_t f) { return interaction.getGeometry().frameBox(f).left + 10; }
    TItemSelection& selection() { return project.getTimeLine().getSelection(); }

    TProject project;
    TFrameTimeLineInteraction interaction;
    int32_t menus = 0;
};

TEST_F(TFrameTimeLineInteractionTest, pressingAnUnselectedFrameClearsTheSelectionAndASelectedOneKeepsIt) {
    // Frames 2 to 4 are selected, three frames.
    selection().select(2, 4, true);
    project.setActiveFrameIndex(3);
    // Arguments: x, y, right button, shift state.
    interaction.mouseDown(xOf(4), 5, false, {});
    interaction.mouseUp(xOf(4), 5, false, {});
    EXPECT_EQ(project.getActiveFrameIndex(), 4);
    EXPECT_EQ(selection().getNumSelected(), 3);
    // Frame 8 is outside the selection, so pressing it clears the selection.
    interaction.mouseDown(xOf(8), 5, false, {});
    interaction.mouseUp(xOf(8), 5, false, {});
    EXPECT_EQ(project.getActiveFrameIndex(), 8);
    EXPECT_TRUE(selection().isEmpty());
}

// Only a click on the frame that is already active toggles its selection.
TEST_F(TFrameTimeLineInteractionTest, clickingTheActiveFrameTogglesItsSelectionAnotherOnlyNavigates) {
    project.setActiveFrameIndex(5);
    interaction.mouseDown(xOf(5), 5, false, {});
    interaction.mouseUp(xOf(5), 5, false, {});
    EXPECT_TRUE(selection().isSelected(5));
    interaction.mouseDown(xOf(5), 5, false, {});
    interaction.mouseUp(xOf(5), 5, false, {});
    EXPECT_FALSE(selection().isSelected(5));
    interaction.mouseDown(xOf(7), 5, false, {});
    interaction.mouseUp(xOf(7), 5, false, {});
    EXPECT_EQ(project.getActiveFrameIndex(), 7);
    EXPECT_TRUE(selection().isEmpty());
    // The right button opens the menu.
    interaction.mouseDown(xOf(7), 5, true, {});
    interaction.mouseUp(xOf(7), 5, true, {});
    EXPECT_EQ(menus, 1);
}

TEST_F(TFrameTimeLineInteractionTest, altDragMovesTheActiveFrameAsOneUndoStep) {
    project.setActiveFrameIndex(2);
    const std::vector<int32_t> before = order();
    const int32_t steps = project.getOperationHistory().getCount();
    TShiftState alt;
    alt.include(TShiftStateItem::ssAlt);
    interaction.mouseDown(xOf(2), 5, false, alt);
    // Steps of 7 pixels cross every box between frames 2 and 6 before the final move lands on
    // frame 6.
    for (int32_t x = xOf(2); x <= xOf(6); x += 7)
        interaction.mouseMove(x, 5, true, false, alt);
    interaction.mouseMove(xOf(6), 5, true, false, alt);
    EXPECT_TRUE(interaction.isDragging());
    interaction.mouseUp(xOf(6), 5, false, alt);
    EXPECT_FALSE(interaction.isDragging());
    const std::vector<int32_t> after = order();
    // Frame 2 alone moved behind frame 6.
    EXPECT_EQ(after, (std::vector<int32_t>{1, 3, 4, 5, 6, 2, 7, 8, 9, 10}));
    // The whole drag is one history entry, and a single undo restores the old order.
    EXPECT_EQ(project.getOperationHistory().getCount(), steps + 1);
    ASSERT_TRUE(project.getOperationHistory().undo(nullptr));
    EXPECT_EQ(order(), before);
}

// With nothing selected, a left drag makes each frame passed active and leaves the order
// unchanged.
TEST_F(TFrameTimeLineInteractionTest, aPlainDragWithoutSelectionOnlyNavigates) {
    const std::vector<int32_t> before = order();
    interaction.mouseDown(xOf(1), 5, false, {});
    for (int32_t x = xOf(1); x <= xOf(5); x += 5)
        interaction.mouseMove(x, 5, true, false, {});
    interaction.mouseUp(xOf(5), 5, false, {});
    EXPECT_EQ(order(), before);
    EXPECT_EQ(project.getActiveFrameIndex(), 5);
}

TEST_F(TFrameTimeLineInteractionTest, rightDragPastTheLastFrameAppendsCopies) {
    selection().select(2, 3, true);
    project.setActiveFrameIndex(2);
    interaction.mouseDown(xOf(2), 5, true, {});
    // frameBox(11) is the slot after the last of the ten frames.
    const int32_t past = interaction.getGeometry().frameBox(11).left + 5;
    for (int32_t x = xOf(2); x <= past; x += 9)
        interaction.mouseMove(x, 5, true, true, {});
    interaction.mouseMove(past, 5, true, true, {});
    // The right drag past the end is an insert-copy drop that targets the slot after the end.
    EXPECT_EQ(interaction.getDragMode(), TFrameTimeLineInteraction::TDragMode::dmInsertCopy);
    EXPECT_EQ(interaction.getDraggingTargetFrame(), 11);
    interaction.mouseUp(past, 5, true, {});
    EXPECT_EQ(project.getFrameCount(), 12);
    // Frames 2 and 3 are copied onto the end, and the originals stay in place.
    EXPECT_EQ(order(), (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 2, 3}));
    // A right drag opens no context menu.
    EXPECT_EQ(menus, 0);
}

// Copying two frames into a project of 9998 would give 10000 frames, so the drop is refused and
// changes neither the frames nor the history.
TEST_F(TFrameTimeLineInteractionTest, aDropThatWouldReachTenThousandFramesChangesNothing) {
    TProject big;
    ASSERT_TRUE(big.setSize(1, 1, 9998));
    big.getTimeLine().getSelection().select(1, 2, true);
    const int32_t steps = big.getOperationHistory().getCount();
    EXPECT_FALSE(TFrameTimeLineInteraction::dropFrames(
        big, TFrameTimeLineInteraction::TDragMode::dmInsertCopy, 9999, 1));
    EXPECT_EQ(big.getFrameCount(), 9998);
    EXPECT_EQ(big.getOperationHistory().getCount(), steps);
    // A move onto itself changes nothing either.
    project.getTimeLine().getSelection().select(4, true);
    EXPECT_FALSE(
        TFrameTimeLineInteraction::dropFrames(project, TFrameTimeLineInteraction::TDragMode::dmMove, 4, 4));
}

TEST(TFrameTimeLineView, theActiveFrameIsBroughtIntoViewOncePerActiveFrame) {
    TProject project;
    ASSERT_TRUE(project.setSize(1, 1, 50));
    TTimeLine& timeLine = project.getTimeLine();
    project.setActiveFrameIndex(30);
    // Ten boxes are visible: active frame 30 becomes the last shown, so the start is 30 - 10 + 1 =
    // 21.
    TFrameTimeLineInteraction::keepActiveFrameInView(project, 10);
    EXPECT_EQ(timeLine.getDisplayStartPosition(), 21);
    // Scrolled by hand: kept until another frame becomes active.
    timeLine.setDisplayStartPosition(40);
    TFrameTimeLineInteraction::keepActiveFrameInView(project, 10);
    EXPECT_EQ(timeLine.getDisplayStartPosition(), 40);
    // Frame 12 lies left of the view at 40, and it becomes the first shown frame.
    project.setActiveFrameIndex(12);
    TFrameTimeLineInteraction::keepActiveFrameInView(project, 10);
    EXPECT_EQ(timeLine.getDisplayStartPosition(), 12);
}

} // namespace
} // namespace qv
