/*
 * Turns key presses into shortcut values and implements the hot-key line edit that records them.
 * shortCutOfKeyEvent maps the Qt key to a virtual-key code, folds the side-specific modifier codes
 * into the generic ones and ORs in the flags of the held modifiers. THotkey's keyPressEvent lets
 * plain Tab, Enter and Escape pass on, ignores presses of a modifier alone, and otherwise stores
 * the value and then calls the change handler.
 */
#include "mainwindow/ui/apExtCtrls.h"

#include <QKeyEvent>

#include "appframe/laLanguageManagement.h"
#include "platform/ui/apVirtualKeyMap.h"

namespace qv {

namespace {

constexpr uint8_t kShift = 0x10;
constexpr uint8_t kControl = 0x11;
constexpr uint8_t kMenu = 0x12;

// The left and right modifier keys count as the generic ones.
uint8_t genericModifierKey(uint8_t key) {
    // Each pair of codes below folds into one generic modifier code; every other code passes
    // through unchanged.
    switch (key) {
    case 0xA0:
    case 0xA1:
        return kShift;
    case 0xA2:
    case 0xA3:
        return kControl;
    case 0xA4:
    case 0xA5:
        return kMenu;
    default:
        return key;
    }
}

bool isModifierKey(uint8_t key) {
    return key == kShift || key == kControl || key == kMenu;
}

} // namespace

TShortCut shortCutOfKeyEvent(const QKeyEvent& event) {
    const uint8_t key =
        genericModifierKey(qtKeyToVirtualKey(event.key(), event.modifiers(), event.nativeVirtualKey()));
    // No modifier flags are added to an unknown key, so callers can treat 0 as no key at all.
    if (key == 0) return 0;
    TShortCut value = key;
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    // The key's own code sets its flag too, whether or not modifiers() already lists that
    // modifier.
    if (modifiers.testFlag(Qt::ShiftModifier) || key == kShift) value |= scShift;
    if (modifiers.testFlag(Qt::ControlModifier) || key == kControl) value |= scCtrl;
    if (modifiers.testFlag(Qt::AltModifier) || key == kMenu) value |= scAlt;
    return value;
}

THotkey::THotkey(QWidget* parent) : QLineEdit(parent) {
    setReadOnly(true);
    setContextMenuPolicy(Qt::NoContextMenu);
}

void THotkey::setHotKey(TShortCut hotKey) {
    FHotKey = hotKey;
    setText(hotKey == 0 ? QString() : QString::fromStdString(shortCutToDisplayText(hotKey)));
}

void THotkey::takeKey(TShortCut hotKey) {
    setHotKey(hotKey);
    if (FOnChange) FOnChange();
}

void THotkey::keyPressEvent(QKeyEvent* event) {
    // Plain means neither Ctrl nor Alt is held, so Shift+Tab still counts as plain and is passed
    // on.
    const bool plain = (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) == 0;
    switch (event->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        if (plain) {
            // Ignored, the event goes on to the parent, so focus changes and the dialog's buttons
            // keep working.
            event->ignore();
            return;
        }
        break;
    default:
        break;
    }
    const TShortCut value = shortCutOfKeyEvent(*event);
    event->accept();
    // The low byte holds the key code. A press of a modifier alone is accepted but leaves the hot
    // key as it was.
    if (value == 0 || isModifierKey(static_cast<uint8_t>(value & 0xFF))) return;
    takeKey(value);
}

void THotkey::keyReleaseEvent(QKeyEvent* event) {
    event->accept();
}

} // namespace qv
