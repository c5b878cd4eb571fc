/*
 * Turns the timeline strip's pixel size into box geometry, and pixel positions into frame numbers,
 * then drives mouse handling on top of that geometry. TFrameTimeLineInteraction keeps the state of
 * one press-move-release cycle. mouseDown records the clicked frame and the active frame.
 * mouseMove chooses between plain navigation and dragging once the pointer passes the threshold.
 * mouseUp either drops the dragged frames through an undoable history operation or toggles the
 * clicked frame's selection. The geometry must be set before mouse events arrive, and autoScroll
 * writes the new display start into both the project's timeline and the held geometry.
 */
#include "toolwindows/apFrameTimeLineModel.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "document/history/frames/hiFrameInsertCopyOperation.h"
#include "document/history/frames/hiFrameMoveOperation.h"
#include "document/history/hiOperationHistory.h"
#include "document/project/apTimeLine.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apItemSelection.h"

namespace qv {

TFrameTimeLineGeometry TFrameTimeLineGeometry::compute(int32_t imageWidth, int32_t imageHeight,
                                                       int32_t frameCount, int32_t displayStart) {
    TFrameTimeLineGeometry g;
    // Strip heights up to 28 keep scale 1. A 56-pixel strip gives scale 2: boxes of 64 x 44 with
    // top padding 6. Left padding and border thickness are not scaled.
    g.scale = imageHeight < 29 ? 1.0 : imageHeight / 28.0;
    g.overallHeight = int32_t(28 * g.scale);
    g.frameBoxHeight = int32_t(22 * g.scale);
    g.frameBoxWidth = int32_t(32 * g.scale);
    g.topPadding = int32_t(3 * g.scale);
    // A strip narrower than one box shows none.
    g.maxFrameCount = std::max((imageWidth - 8) / g.boxStep(), 0);
    g.displayStart = std::max(displayStart, 1);
    // Only frames from displayStart to the end are shown. With 10 frames, start 8 and room for 6,
    // that is 3 boxes; a start past the last frame gives 0.
    g.numFrameBoxes = std::max(std::min(g.maxFrameCount, frameCount - g.displayStart + 1), 0);
    return g;
}

TRectangle TFrameTimeLineGeometry::frameBox(int32_t frame) const {
    return TRectangle::fromValues((frame - displayStart) * boxStep() + leftPadding, topPadding, frameBoxWidth,
                                  frameBoxHeight);
}

int32_t TFrameTimeLineGeometry::hitTest(int32_t x, int32_t frameCount, bool allowPastEnd) const {
    // Integer division truncates toward zero, so x slightly left of leftPadding still maps to
    // displayStart. With step 30 and leftPadding 4, x 64 gives 60 / 30 = 2, so displayStart + 2.
    const int32_t frame = (x - leftPadding) / boxStep() + displayStart;
    // The upper bound never drops below 1, so an empty project still answers frame 1. allowPastEnd
    // lets a copy drop land after the last frame.
    return std::clamp(frame, 1, std::max(frameCount + (allowPastEnd ? 1 : 0), 1));
}

int32_t TFrameTimeLineGeometry::lastShownFrame(int32_t frameCount) const {
    return std::min(frameCount, displayStart + maxFrameCount - 1);
}

void TFrameTimeLineInteraction::keepActiveFrameInView(TProject& project, int32_t maxFrameCount) {
    TTimeLine& timeLine = project.getTimeLine();
    const int32_t active = project.getActiveFrameIndex();
    // Acting only when a different frame has become active means a manual scroll away from the
    // active frame is not undone by repeated calls.
    if (active == timeLine.getLastAutoRangeResetFrame()) return;
    // A frame left of the view becomes the first one shown. A frame at or past the last shown box
    // moves to the right edge: active 20 with 6 boxes starts the view at 15.
    if (active < timeLine.getDisplayStartPosition())
        timeLine.setDisplayStartPosition(active);
    else if (maxFrameCount > 0 && active >= timeLine.getDisplayStartPosition() + maxFrameCount - 1)
        timeLine.setDisplayStartPosition(std::max(active - maxFrameCount + 1, 1));
    timeLine.setLastAutoRangeResetFrame(active);
}

bool TFrameTimeLineInteraction::dropFrames(TProject& project, TDragMode mode, int32_t targetFrame,
                                           int32_t sourceFrame) {
    // The frames to move come from the timeline selection. sourceFrame is passed on to the
    // operation.
    const std::vector<int32_t> frames = project.getTimeLine().getSelection().getSelectionIndexes(false);
    if (frames.empty()) return false;
    TOperationHistory& history = project.getOperationHistory();
    bool done = false;
    if (mode == TDragMode::dmMove) {
        auto operation = std::make_unique<TFrameMoveOperation>(&history);
        done = operation->execute(frames, targetFrame, sourceFrame);
        // An operation whose execute reports no change is discarded and adds no undo step.
        if (done) history.append(std::move(operation));
    } else {
        auto operation = std::make_unique<TFrameInsertCopyOperation>(&history);
        done = operation->execute(frames, targetFrame, sourceFrame);
        if (done) history.append(std::move(operation));
    }
    if (done) {
        using E = TUiUpdateElements;
        // The update goes through processAppEventNow, so pixel display, animation settings and
        // palettes are refreshed before this returns true.
        processAppEventNow(std::make_unique<TUiUpdateEvent>(
            TUiUpdateElementsSet{E::ueActiveFramePixelDisplay, E::ueAnimationSettings, E::ueColorPalettes}));
    }
    return done;
}

void TFrameTimeLineInteraction::navigateTo(int32_t frame) {
    // Without a project, a callback, or a change of frame, nothing is requested.
    if (FProject == nullptr || frame == FProject->getActiveFrameIndex()) return;
    if (frameChangeRequested) frameChangeRequested(frame);
}

void TFrameTimeLineInteraction::mouseDown(int32_t x, int32_t y, bool rightButton, TShiftState shift) {
    if (FProject == nullptr) return;
    // A press past the last box clamps to the last frame.
    const int32_t frame = FGeometry.hitTest(x, FProject->getFrameCount(), false);
    FLatestFrameClicked = frame;
    FLatestMouseClickPos = TPoint{x, y};
    FNavigationDone = false;
    // Remembered so that mouseUp can tell a click on the frame that was already active.
    FActiveFrameBeforeMouseDown = FProject->getActiveFrameIndex();
    TItemSelection& selection = FProject->getTimeLine().getSelection();
    if (!rightButton) {
        if (shift.contains(TShiftStateItem::ssShift) || shift.contains(TShiftStateItem::ssCtrl)) {
            // With Shift or Ctrl and nothing selected yet, the active frame is selected first, so
            // the extension starts from it.
            if (selection.isEmpty() && frame != FProject->getActiveFrameIndex())
                selection.select(FProject->getActiveFrameIndex(), true);
            selection.processSelectAction(shift, frame);
        } else if (!selection.isEmpty() && frame != FProject->getActiveFrameIndex() &&
                   !selection.isSelected(frame)) {
            // A plain click outside the selection clears it. A click inside keeps it, so it can be
            // dragged.
            selection.clear();
        }
    }
    navigateTo(frame);
}

void TFrameTimeLineInteraction::mouseMove(int32_t x, int32_t, bool buttonHeld, bool rightButton,
                                          TShiftState shift) {
    // FLatestFrameClicked starts at -1, so a move with no preceding mouseDown does nothing.
    if (FProject == nullptr || !buttonHeld || FLatestFrameClicked < 1) return;
    TItemSelection& selection = FProject->getTimeLine().getSelection();
    // Only horizontal distance counts, and it must exceed 5 pixels.
    const bool farEnough = std::abs(x - FLatestMouseClickPos.x) > cDragThreshold;
    if (!FDraggingInProgress && farEnough) {
        // A drag starts only with a selection or Alt; Alt alone selects the pressed frame.
        // Otherwise the move just navigates, and FNavigationDone keeps mouseUp from toggling.
        if (!selection.isEmpty() || shift.contains(TShiftStateItem::ssAlt)) {
            if (selection.isEmpty()) selection.select(FLatestFrameClicked, true);
            FDraggingInProgress = true;
        } else {
            FNavigationDone = true;
        }
    }
    if (FDraggingInProgress) {
        // The mode is re-read on every move, so pressing or releasing Ctrl switches between move
        // and copy mid-drag.
        FDragMode = shift.contains(TShiftStateItem::ssCtrl) || rightButton ? TDragMode::dmInsertCopy
                                                                           : TDragMode::dmMove;
        FDraggingTargetFrame =
            FGeometry.hitTest(x, FProject->getFrameCount(), FDragMode == TDragMode::dmInsertCopy);
        autoScroll(x);
    }
    // Navigation follows the pointer during a drag as well.
    navigateTo(FGeometry.hitTest(x, FProject->getFrameCount(), false));
}

void TFrameTimeLineInteraction::autoScroll(int32_t x) {
    TTimeLine& timeLine = FProject->getTimeLine();
    const int32_t step = FGeometry.frameBoxWidth - FGeometry.frameBoxBorderThickness;
    // The hot zones sit half a box inside each end. With 6 boxes, width 32, border 2 and padding
    // 4, right is 30 * 6 + 4 - 16 = 168 and left is 20.
    const int32_t right =
        step * FGeometry.numFrameBoxes + FGeometry.leftPadding - FGeometry.frameBoxWidth / 2;
    const int32_t left = FGeometry.frameBoxWidth / 2 + FGeometry.leftPadding;
    int32_t position = timeLine.getDisplayStartPosition();
    // Speed grows with distance: x 188 scrolls by (188 - 168) / 4 = 5. Scrolling right happens
    // only while frames remain beyond the view.
    if (x > right && position < FProject->getFrameCount() - FGeometry.maxFrameCount)
        position += std::abs(x - right) / 4;
    else if (x < left)
        position -= std::abs(x - left) / 4;
    // The clamp keeps the last page full: 10 frames with 6 boxes allow starts 1 to 5.
    position = std::clamp(position, 1, std::max(FProject->getFrameCount() - FGeometry.maxFrameCount + 1, 1));
    timeLine.setDisplayStartPosition(position);
    // hitTest reads displayStart from the held geometry, so it must follow the scroll at once.
    FGeometry.displayStart = position;
}

void TFrameTimeLineInteraction::mouseUp(int32_t x, int32_t y, bool rightButton, TShiftState shift) {
    if (FProject == nullptr) return;
    if (FDraggingInProgress) {
        FDraggingInProgress = false;
        // The frame pressed at mouseDown is the drag's source. The return skips the toggle below.
        dropFrames(*FProject, FDragMode, FDraggingTargetFrame, FLatestFrameClicked);
        return;
    }
    TItemSelection& selection = FProject->getTimeLine().getSelection();
    const int32_t frame = FGeometry.hitTest(x, FProject->getFrameCount(), false);
    if (!rightButton) {
        // A toggle happens only on a plain click of the frame that was active before the press,
        // with no navigation by moving and at most one frame selected.
        if (!shift.contains(TShiftStateItem::ssShift) && !shift.contains(TShiftStateItem::ssCtrl) &&
            !FNavigationDone && frame == FActiveFrameBeforeMouseDown && selection.getNumSelected() <= 1)
            selection.toggle(frame);
    } else if (contextMenuRequested) {
        contextMenuRequested(TPoint{x, y});
    }
}

} // namespace qv
