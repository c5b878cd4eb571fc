#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

#include "appframe/apMenuModel.h"
#include "core/apGlobalDefinitions.h"
#include "platform/apPlatformTypes.h"
#include "platform/apShiftState.h"

namespace qv {

// The buttons of a pen; the eraser end counts as a button.
enum class TPenButton : uint8_t { pbFirstPenButton, pbSecondPenButton, pbEraser, pbTip };

// A set of TPenButton values.
class TPenButtons {
public:
    constexpr TPenButtons() = default;
    constexpr TPenButtons(std::initializer_list<TPenButton> items) {
        for (TPenButton item : items)
            include(item);
    }
    constexpr bool contains(TPenButton item) const { return (FBits & bit(item)) != 0; }
    constexpr bool isEmpty() const { return FBits == 0; }
    constexpr void include(TPenButton item) { FBits = uint8_t(FBits | bit(item)); }
    constexpr void exclude(TPenButton item) { FBits = uint8_t(FBits & ~bit(item)); }
    friend constexpr bool operator==(TPenButtons, TPenButtons) = default;

private:
    static constexpr uint8_t bit(TPenButton item) { return uint8_t(1u << unsigned(item)); }
    uint8_t FBits = 0;
};

using TPenPositionEvent = std::function<void(int32_t x, int32_t y, TPenButtons penButtons)>;
using TPressureChangeEvent = std::function<void(double pressure)>;
using TDrawEvent = std::function<void(int32_t x, int32_t y, double pressure, TPenButtons penButtons)>;

// What a pen back end delivers for one pen report.
struct TPenSample {
    TPoint screenPosition;
    double pressure = 0; // 0..1; out-of-range values are clamped
    bool tip = false;    // the tip touches the surface
    bool firstButton = false;
    bool secondButton = false;
    bool eraser = false; // the pen is turned over
};

// A source of pen pressure, pen presence and the pen's buttons. Cursor
// positions and mouse buttons keep coming from the canvas's mouse events.
class TAbstractDrawingTablet {
public:
    virtual ~TAbstractDrawingTablet() = default;
    virtual bool isTabletPresent() const = 0;

    bool getPenOnSurface() const { return FPenOnSurface; }
    void setPenOnSurface(bool value) { FPenOnSurface = value; }
    double getPenPressure() const { return FPenPressure; }
    void setPenPressure(double value) { FPenPressure = value; }
    TPoint getScreenPosition() const { return FScreenPosition; }
    TPenButtons getButtonState() const { return FButtonState; }
    void setButtonState(TPenButtons value) { FButtonState = value; }
    TPoint getCanvasPosition() const { return FCanvasPosition; }
    TPoint getSurfacePosition() const { return FSurfacePosition; }
    void setPenButton(TPenButton button, bool held);

    // The pen events; each may stay empty.
    void setOnSurfaceEnter(TPenPositionEvent handler) { FOnSurfaceEnter = std::move(handler); }
    void setOnSurfaceLeave(TPenPositionEvent handler) { FOnSurfaceLeave = std::move(handler); }
    void setOnPressureChange(TPressureChangeEvent handler) { FOnPressureChange = std::move(handler); }
    void setOnMove(TDrawEvent handler) { FOnMove = std::move(handler); }
    void setOnButtonDown(TDrawEvent handler) { FOnButtonDown = std::move(handler); }
    void setOnButtonUp(TDrawEvent handler) { FOnButtonUp = std::move(handler); }
    void setOnCanvasEnter(TPenPositionEvent handler) { FOnCanvasEnter = std::move(handler); }
    void setOnCanvasLeave(TPenPositionEvent handler) { FOnCanvasLeave = std::move(handler); }

protected:
    bool FPenOnSurface = false;
    double FPenPressure = 0;
    TPoint FScreenPosition;
    TPenButtons FButtonState;
    // No canvas control is bound: the canvas position is the screen position.
    TPoint FCanvasPosition;
    bool FPenOnCanvas = false;
    bool FPenLockedToCanvas = false;
    TPoint FSurfacePosition;

    TPenPositionEvent FOnSurfaceEnter;
    TPenPositionEvent FOnSurfaceLeave;
    TPressureChangeEvent FOnPressureChange;
    TDrawEvent FOnMove;
    TDrawEvent FOnButtonDown;
    TDrawEvent FOnButtonUp;
    TPenPositionEvent FOnCanvasEnter;
    TPenPositionEvent FOnCanvasLeave;
};

// The back end over the toolkit's tablet events (its toolkit half lies in
// platform/ui/apTabletEventFilter). A tablet counts as present from its first pen
// report on, so mouse-only users never take the pressure path.
class TDrawingTabletQt : public TAbstractDrawingTablet {
public:
    bool isTabletPresent() const override { return FTabletPresent; }

    // A pen press, move or release: position, pressure (clamped to 0..1),
    // buttons and eraser; fires the pressure, button and move events.
    void processPenSample(const TPenSample& sample);
    // The pen came into or left the range of the surface. Leaving lifts the
    // tip and drops the pressure to 0.
    void processProximity(bool entering);

    void setTabletPresent(bool value) { FTabletPresent = value; }

private:
    bool FTabletPresent = false;

    void changePressure(double pressure);
    void enterSurface();
};

// Key and mouse-state tests that tools use during interaction, and the
// process-wide pen back end. The key tests read the key-state tracker
// (platform/apKeyState.h).
class TInputUtils {
public:
    // The current back end; with renew, a new one replaces it, its pressure
    // reports going to the shared drawing values and the pressure translator.
    // Null before the first creation.
    static TAbstractDrawingTablet* getDrawingTablet(bool renew = false);
    // The start-up and shut-down steps of the back end.
    static void createDrawingTablet();
    static void freeDrawingTablet();

    static bool isShiftDown();
    static bool isCtrlDown();
    static bool isAltDown();
    static bool isKeyDown(uint8_t key);
    // True while the Escape key is held down.
    static bool isEscapeDown();
    static bool isMiddleMouseButtonDown();
    // Left, right, middle or either extra button.
    static bool isAnyMouseButtonDown();
    // Shift, Ctrl or Alt held and in the set; false for an empty set.
    static bool isAnyModifierDown(TShiftState shift);
    // Shift, Ctrl and Alt each held exactly when in the set; true for an
    // empty set.
    static bool isShiftStateExactlyDown(TShiftState shift);
    // The key is held and no other key that matters is.
    static bool isOnlyKeyDown(uint8_t key);
    // The shortcut's key is held with exactly its modifiers; false for 0.
    static bool isShortCutDown(TShortCut shortCut);
    static TExtendedMouseButton toExtendedMouseButton(TMouseButton button);
};

} // namespace qv
