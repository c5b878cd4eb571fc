#pragma once

#include <cstdint>
#include <memory>

#include "appframe/apSystemPresets.h"
#include "core/apMath2d.h"
#include "core/apRectangle.h"
#include "platform/apShiftState.h"

namespace qv {

class TBitmapBrush;
class TProject;

// Adds wheel deltas up to whole notches of 120. Fine-grained wheels and
// touch pads send a notch in parts; the rest of a turn waits for the next
// one, and a turn in the other direction starts again from nothing.
class TWheelNotchAccumulator {
public:
    static constexpr int32_t kNotch = 120;

    // The whole notches (signed) that this delta completes.
    int32_t add(int32_t delta);
    int32_t getRemainder() const { return FRemainder; }
    void reset() { FRemainder = 0; }

private:
    int32_t FRemainder = 0;
};

// A canvas view the wheel zooms: the work window's drawing area.
class IMouseWheelZoomView {
public:
    virtual ~IMouseWheelZoomView() = default;
    // The zoom ladder's next value, upwards for a positive delta.
    virtual int32_t getNextZoomValue(int32_t delta) const = 0;
    virtual TFloatPoint desktopScreenPosToProject(TPoint screenPos) const = 0;
    virtual TPoint desktopScreenPosToCanvasPos(TPoint screenPos) const = 0;
    // The project point becomes the view's centre.
    virtual void setZoomValueAndCenter(int32_t value, const TFloatPoint& center) = 0;
    // The canvas point keeps showing the same project point.
    virtual void setZoomValueAligned(int32_t value, TPoint alignedCanvasPosition, bool zoomingIn) = 0;
    virtual TRectangle getVisibleProjectArea() const = 0;
    // The screen point lies on the view's canvas.
    virtual bool isOnCanvas(TPoint screenPos) const = 0;
};

// What the wheel processing asks of the windows around it.
class IMouseWheelWindows {
public:
    virtual ~IMouseWheelWindows() = default;
    virtual bool isModalDialogOpen() const = 0;
    // The active drawing area as a view the wheel can zoom; null without one.
    virtual IMouseWheelZoomView* getActiveZoomView() const = 0;
};

// One wheel turn as a window received it.
struct TMouseWheelTurn {
    // 120 a notch, positive away from the user.
    int32_t delta = 0;
    // The modifier keys and mouse buttons held.
    TShiftState state;
    // The mouse position on the desktop.
    TPoint screenPos;
    // The window or control under the mouse handles the wheel itself.
    bool overOwnWheelHandling = false;
};

// Turns of the mouse wheel over the canvas become one of the ten actions of
// TMouseWheelOptions, chosen in the preferences for the plain wheel and for
// the wheel with Shift, Ctrl or Alt. Some of its operations also serve
// keyboard shortcuts. One process-wide instance.
class TMouseWheelProcessing {
public:
    // The sticky zoom point: within this many screen pixels of the point
    // where it was taken, a run of zoom steps keeps zooming around it.
    static constexpr int32_t kZoomPointTolerance = 16;
    // The wheel never makes the changed side of a brush larger than this.
    static constexpr int32_t kMaxWheelBrushSide = 1500;

    // True when the turn was used. The main window's hook asks with
    // skipFormsHavingIndividualProcessing, the work view without.
    bool processCanvasMouseWheelAction(const TMouseWheelTurn& turn, bool skipFormsHavingIndividualProcessing);

    // delta div 120, truncated toward zero.
    static int32_t decodeMouseWheelDelta(int32_t delta) { return delta / TWheelNotchAccumulator::kNotch; }
    // The action for the held modifiers: Shift, then Ctrl, then Alt, else the plain wheel's.
    static TMouseWheelOptions getActionFor(TShiftState state);

    // Zooms the active drawing area by delta steps of the zoom ladder.
    void modifyZoomLevel(int32_t delta, bool centerToMouse, TPoint screenPos);
    // Grows (positive) or shrinks the current brush by wheel notches.
    void modifyBrushSize(int32_t delta);
    // The foreground colour delta palette entries further, wrapping.
    void cycleColorSlot(int32_t delta);
    // The foreground colour delta places further in the selected gradient, wrapping.
    void cycleGradientColorSlot(int32_t delta);
    void switchBrushTile(int32_t delta);
    void switchHalftonePatternSlot(int32_t delta);

    // The brush size the wheel makes of a width x height brush for delta
    // notches; false when the brush stays as it is.
    static bool computeWheelBrushSize(int32_t width, int32_t height, int32_t delta, int32_t& newWidth,
                                      int32_t& newHeight);

    // The windows the processing asks; null while there are none. Not owned.
    void setWindows(IMouseWheelWindows* windows) { FWindows = windows; }
    IMouseWheelWindows* getWindows() const { return FWindows; }

    const TWheelNotchAccumulator& getNotches() const { return FNotches; }
    const TFloatPoint& getMouseWheelProjectPos() const { return FMouseWheelProjectPos; }
    TPoint getZoomMouseScreenPos() const { return FZoomMouseScreenPos; }

private:
    void switchFrame(TProject& project, int32_t delta);
    void switchAnimBrushFrame(int32_t delta);
    void getBrushFromContainer(int32_t delta);
    void setForegroundColor(int32_t index, bool forceTransparency);

    IMouseWheelWindows* FWindows = nullptr;
    TWheelNotchAccumulator FNotches;
    TFloatPoint FMouseWheelProjectPos;
    TPoint FZoomMouseScreenPos;
    // No zoom point was taken yet, or it belongs to another project.
    bool FZoomPointTaken = false;
    const TProject* FZoomPointProject = nullptr;
};

// Start step 39 and shut-down step 1.
void createGlobalMouseWheelProcessing();
void freeGlobalMouseWheelProcessing();
// Null outside that time.
TMouseWheelProcessing* getMouseWheelProcessing();

} // namespace qv
