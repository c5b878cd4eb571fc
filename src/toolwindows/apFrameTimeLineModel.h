#pragma once

#include <cstdint>
#include <functional>

#include "core/apRectangle.h"
#include "platform/apShiftState.h"

namespace qv {

class TProject;

// The geometry of the timeline strip: numbered frame boxes 32 x 22 pixels
// at a strip height of 28, scaled with the strip's height. Neighbouring
// boxes share one border.
struct TFrameTimeLineGeometry {
    double scale = 1.0;
    int32_t overallHeight = 28;
    int32_t frameBoxHeight = 22;
    int32_t frameBoxWidth = 32;
    int32_t frameBoxBorderThickness = 2;
    int32_t topPadding = 3;
    int32_t persistentSelectionHeight = 5;
    int32_t maxFrameCount = 0;
    int32_t leftPadding = 4;
    int32_t activeFrameBorderThickness = 6;
    int32_t numFrameBoxes = 0;
    int32_t displayStart = 1;

    // For an image of the size showing frameCount frames from displayStart.
    static TFrameTimeLineGeometry compute(int32_t imageWidth, int32_t imageHeight, int32_t frameCount,
                                          int32_t displayStart);
    int32_t boxStep() const { return frameBoxWidth - frameBoxBorderThickness; }
    TRectangle frameBox(int32_t frame) const;
    // The frame under x, within 1 .. frame count (+ 1 with allowPastEnd).
    int32_t hitTest(int32_t x, int32_t frameCount, bool allowPastEnd) const;
    int32_t lastShownFrame(int32_t frameCount) const;
};

// The strip's mouse handling over a project's timeline: navigation, Ctrl
// and Shift selection, dragging selected frames to move them (or copy them
// with Ctrl or the right button) with one undo step per drop, and the
// automatic scrolling while dragging.
class TFrameTimeLineInteraction {
public:
    enum class TDragMode { dmInsertCopy, dmMove };
    static constexpr int32_t cDragThreshold = 5;

    // Makes the requested frame active (the main window's handler).
    std::function<void(int32_t frame)> frameChangeRequested;
    // Opens the context menu at the position.
    std::function<void(TPoint position)> contextMenuRequested;

    void setProject(TProject* project) { FProject = project; }
    TProject* getProject() const { return FProject; }
    void setGeometry(const TFrameTimeLineGeometry& geometry) { FGeometry = geometry; }
    const TFrameTimeLineGeometry& getGeometry() const { return FGeometry; }

    void mouseDown(int32_t x, int32_t y, bool rightButton, TShiftState shift);
    // buttonHeld: left or right button down.
    void mouseMove(int32_t x, int32_t y, bool buttonHeld, bool rightButton, TShiftState shift);
    void mouseUp(int32_t x, int32_t y, bool rightButton, TShiftState shift);

    bool isDragging() const { return FDraggingInProgress; }
    TDragMode getDragMode() const { return FDragMode; }
    int32_t getDraggingTargetFrame() const { return FDraggingTargetFrame; }
    int32_t getLatestFrameClicked() const { return FLatestFrameClicked; }

    // Brings the active frame into view once per newly active frame.
    static void keepActiveFrameInView(TProject& project, int32_t maxFrameCount);
    // Moves or copies the selected frames onto the target as one undoable
    // step; false when nothing changed.
    static bool dropFrames(TProject& project, TDragMode mode, int32_t targetFrame, int32_t sourceFrame);

private:
    void navigateTo(int32_t frame);
    void autoScroll(int32_t x);

    TProject* FProject = nullptr;
    TFrameTimeLineGeometry FGeometry;
    int32_t FLatestFrameClicked = -1;
    TPoint FLatestMouseClickPos{};
    bool FNavigationDone = false;
    int32_t FActiveFrameBeforeMouseDown = -1;
    bool FDraggingInProgress = false;
    int32_t FDraggingTargetFrame = -1;
    TDragMode FDragMode = TDragMode::dmMove;
};

} // namespace qv
