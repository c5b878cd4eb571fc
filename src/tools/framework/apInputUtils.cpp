/*
 * Tracks a pen from toolkit tablet reports and turns its changes into pen events, keeps the one
 * process-wide pen back end, and answers key and mouse-button tests from the key-state tracker.
 * processPenSample and processProximity update the position, pressure and button fields of the
 * tablet base and fire the enter, pressure, button and move events in that order. getDrawingTablet
 * owns the back end and routes its pressure reports to the pressure translator and the shared UI
 * values. The key tests are built from held() reads, and isShortCutDown builds a modifier set and
 * hands it to isShiftStateExactlyDown.
 */
#include "tools/framework/apInputUtils.h"

#include <algorithm>
#include <cmath>

#include "appframe/apSharedGlobalUIValues.h"
#include "appframe/apSystemUtils.h"
#include "platform/apKeyState.h"
#include "tools/framework/apPenPressureTranslator.h"

namespace qv {

namespace {

// Owns the single back end and is reset when the tablet is renewed or freed, so a pointer from
// getDrawingTablet is not to be kept past either step.
std::unique_ptr<TAbstractDrawingTablet> gDrawingTablet;

bool held(uint8_t key) {
    return getKeyStateTracker().isKeyDown(key);
}

// Keys that never count as another key held for isOnlyKeyDown: IME and
// navigation keys, Num Lock, the media keys and the mouse buttons.
bool isIgnoredForOnlyKey(uint32_t key) {
    switch (key) {
    case 0x01:
    case 0x02:
    case 0x04:
    case 0x05:
    case 0x06:
    case 0x15:
    case 0x17:
    case 0x18:
    case 0x19:
    case 0x21:
    case 0x22:
    case 0x25:
    case 0x26:
    case 0x27:
    case 0x28:
    case 0x90:
    case 0xAD:
    case 0xAE:
    case 0xAF:
    case 0xFA:
        return true;
    default:
        return false;
    }
}

} // namespace

// Changes the button set without firing any event; processPenSample compares the set before and
// after its four calls to decide which events to fire.
void TAbstractDrawingTablet::setPenButton(TPenButton button, bool isHeld) {
    if (isHeld)
        FButtonState.include(button);
    else
        FButtonState.exclude(button);
}

void TDrawingTabletQt::changePressure(double pressure) {
    // An unchanged pressure fires nothing, so listeners see only changes; the comparison is exact.
    if (pressure == FPenPressure) return;
    FPenPressure = pressure;
    if (FOnPressureChange) FOnPressureChange(pressure);
}

void TDrawingTabletQt::enterSurface() {
    // Keeps a second enter event from firing while the pen stays in range.
    if (FPenOnSurface) return;
    FPenOnSurface = true;
    if (FOnSurfaceEnter) FOnSurfaceEnter(FSurfacePosition.x, FSurfacePosition.y, FButtonState);
}

void TDrawingTabletQt::processPenSample(const TPenSample& sample) {
    FTabletPresent = true;
    FSurfacePosition = sample.screenPosition;
    FCanvasPosition = sample.screenPosition;
    // Compared before the stored position is overwritten; only a real change fires the move event
    // at the end.
    const bool moved = !(sample.screenPosition == FScreenPosition);
    FScreenPosition = sample.screenPosition;
    // A pen report means the pen is in range, even where the toolkit sends
    // no proximity event.
    enterSurface();

    // Not-a-number counts as no pressure.
    const double pressure = std::isnan(sample.pressure) ? 0.0 : std::clamp(sample.pressure, 0.0, 1.0);
    changePressure(pressure);

    // The old set is kept so that each button's change can be found once all four setPenButton
    // calls have run.
    const TPenButtons before = FButtonState;
    setPenButton(TPenButton::pbTip, sample.tip);
    setPenButton(TPenButton::pbFirstPenButton, sample.firstButton);
    setPenButton(TPenButton::pbSecondPenButton, sample.secondButton);
    setPenButton(TPenButton::pbEraser, sample.eraser);
    // Only the first newly pressed button in this order fires a down event, and only the first
    // released one fires an up event, so a sample that changes two buttons still fires at most one
    // of each; the tip is checked last.
    const TPenButton order[] = {TPenButton::pbFirstPenButton, TPenButton::pbSecondPenButton,
                                TPenButton::pbEraser, TPenButton::pbTip};
    for (TPenButton button : order) {
        if (!before.contains(button) && FButtonState.contains(button)) {
            if (FOnButtonDown)
                FOnButtonDown(FCanvasPosition.x, FCanvasPosition.y, FPenPressure, FButtonState);
            break;
        }
    }
    for (TPenButton button : order) {
        if (before.contains(button) && !FButtonState.contains(button)) {
            if (FOnButtonUp) FOnButtonUp(FCanvasPosition.x, FCanvasPosition.y, FPenPressure, FButtonState);
            break;
        }
    }
    if (moved && FOnMove) FOnMove(FCanvasPosition.x, FCanvasPosition.y, FPenPressure, FButtonState);
}

void TDrawingTabletQt::processProximity(bool entering) {
    if (entering) {
        enterSurface();
        return;
    }
    // Leaving while not on the surface does nothing, so repeated leave reports fire a single leave
    // event.
    if (!FPenOnSurface) return;
    FPenOnSurface = false;
    // A pen out of range presses on nothing.
    setPenButton(TPenButton::pbTip, false);
    // Fires a pressure event only if the pressure was not already 0.
    changePressure(0);
    if (FOnSurfaceLeave) FOnSurfaceLeave(FSurfacePosition.x, FSurfacePosition.y, FButtonState);
}

TAbstractDrawingTablet* TInputUtils::getDrawingTablet(bool renew) {
    if (renew) {
        // The old back end is destroyed before the new one is built.
        gDrawingTablet.reset();
        // Both stored tablet types use the toolkit's tablet events.
        auto tablet = std::make_unique<TDrawingTabletQt>();
        // Both receivers are looked up at each report, so either one may be absent.
        tablet->setOnPressureChange([](double pressure) {
            // Until the drawing framework takes over the pressure reports,
            // the report reaches the translator here.
            if (TPenPressureTranslator* translator = getPenPressureTranslator())
                translator->processPressureReport(pressure);
            if (TSharedGlobalUIValues* values = getSharedGlobalUIValues())
                values->penPressureChange(pressure);
        });
        gDrawingTablet = std::move(tablet);
    }
    return gDrawingTablet.get();
}

void TInputUtils::createDrawingTablet() {
    getDrawingTablet(true);
}

void TInputUtils::freeDrawingTablet() {
    gDrawingTablet.reset();
}

bool TInputUtils::isShiftDown() {
    return held(vk::Shift);
}

bool TInputUtils::isCtrlDown() {
    return held(vk::Control);
}

bool TInputUtils::isAltDown() {
    return held(vk::Menu);
}

bool TInputUtils::isKeyDown(uint8_t key) {
    return held(key);
}

bool TInputUtils::isEscapeDown() {
    // The hook of the system utilities answers for callers that poll while
    // no event filter runs.
    return held(vk::Escape) || isEscapeKeyDown();
}

bool TInputUtils::isMiddleMouseButtonDown() {
    return held(vk::MButton);
}

bool TInputUtils::isAnyMouseButtonDown() {
    return held(vk::LButton) || held(vk::RButton) || held(vk::MButton) || held(vk::XButton1) ||
           held(vk::XButton2);
}

bool TInputUtils::isAnyModifierDown(TShiftState shift) {
    return (shift.contains(TShiftStateItem::ssShift) && isShiftDown()) ||
           (shift.contains(TShiftStateItem::ssCtrl) && isCtrlDown()) ||
           (shift.contains(TShiftStateItem::ssAlt) && isAltDown());
}

bool TInputUtils::isShiftStateExactlyDown(TShiftState shift) {
    // An empty set matches whatever is held.
    if (shift.isEmpty()) return true;
    return shift.contains(TShiftStateItem::ssShift) == isShiftDown() &&
           shift.contains(TShiftStateItem::ssAlt) == isAltDown() &&
           shift.contains(TShiftStateItem::ssCtrl) == isCtrlDown();
}

bool TInputUtils::isOnlyKeyDown(uint8_t key) {
    if (!held(key)) return false;
    // For Shift, Ctrl or Alt, the left and right variants of the same key do not count as other
    // keys.
    uint8_t left = 0, right = 0;
    if (key == vk::Shift) left = vk::LShift, right = vk::RShift;
    if (key == vk::Control) left = vk::LControl, right = vk::RControl;
    if (key == vk::Menu) left = vk::LMenu, right = vk::RMenu;
    // Scans every key code from 8 up; any held key that is not the key itself, not an ignored key
    // and not one of its own side variants makes the answer false.
    for (uint32_t other = 8; other <= 254; ++other) {
        if (other == key || isIgnoredForOnlyKey(other)) continue;
        if (left != 0 && (other == left || other == right)) continue;
        if (held(uint8_t(other))) return false;
    }
    return true;
}

bool TInputUtils::isShortCutDown(TShortCut shortCut) {
    if (shortCut == 0) return false;
    // The low byte is the key code; the scShift, scCtrl and scAlt bits name the modifiers.
    if (!held(uint8_t(shortCut & 0xFF))) return false;
    TShiftState modifiers;
    if (shortCut & scShift) modifiers.include(TShiftStateItem::ssShift);
    if (shortCut & scCtrl) modifiers.include(TShiftStateItem::ssCtrl);
    if (shortCut & scAlt) modifiers.include(TShiftStateItem::ssAlt);
    // With modifiers, Shift, Ctrl and Alt must be held exactly as listed; without any, none of the
    // three may be held, so a bare shortcut does not fire while Ctrl is down.
    if (!modifiers.isEmpty()) return isShiftStateExactlyDown(modifiers);
    return !isShiftDown() && !isCtrlDown() && !isAltDown();
}

TExtendedMouseButton TInputUtils::toExtendedMouseButton(TMouseButton button) {
    switch (button) {
    case TMouseButton::mbLeft:
        return TExtendedMouseButton::embLeft;
    case TMouseButton::mbRight:
        return TExtendedMouseButton::embRight;
    case TMouseButton::mbMiddle:
        return TExtendedMouseButton::embMiddle;
    // Buttons with no extended counterpart map to embNone.
    default:
        return TExtendedMouseButton::embNone;
    }
}

} // namespace qv
