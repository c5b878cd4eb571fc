/*
 * Maps toolkit key and mouse-button values to one-byte virtual-key codes for the key-state tracker
 * and for key messages. qtKeyToVirtualKey tries, in order, the keypad table, the ISO extra key,
 * the letter, digit and function-key ranges, and then a table of single keys. The first match
 * wins, and 0 means the key has no code.
 */
#include "platform/ui/apVirtualKeyMap.h"

#include "platform/apKeyState.h"

namespace qv {

namespace {

// X keysyms of the right-hand modifiers.
constexpr quint32 kXkShiftR = 0xffe2;
constexpr quint32 kXkControlR = 0xffe4;
constexpr quint32 kXkAltR = 0xffea;
// Keysyms that X keymaps report for Meta on the Alt keys; see the Key_Meta case.
constexpr quint32 kXkMetaL = 0xffe7;
constexpr quint32 kXkMetaR = 0xffe8;
// The X keycode of the extra key of ISO keyboards (evdev's LSGT).
constexpr quint32 kIsoExtraKeyScanCode = 94;
// The code given to the ISO extra key, whatever symbol it produces.
constexpr uint8_t kVkOem102 = 0xE2;

uint8_t keypadKey(int qtKey) {
    // Keypad digits sit at 0x60 upward: Key_5 gives 0x65.
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return uint8_t(0x60 + (qtKey - Qt::Key_0));
    switch (qtKey) {
    case Qt::Key_Asterisk:
        return 0x6A;
    case Qt::Key_Plus:
        return 0x6B;
    case Qt::Key_Minus:
        return 0x6D;
    case Qt::Key_Period:
    // The keypad decimal key may produce a comma under some layouts; both symbols give 0x6E.
    case Qt::Key_Comma:
        return 0x6E;
    case Qt::Key_Slash:
        return 0x6F;
    case Qt::Key_Enter:
        // Keypad Enter shares the code of Return.
        return 0x0D;
    default:
        return 0;
    }
}

} // namespace

uint8_t qtKeyToVirtualKey(int qtKey, Qt::KeyboardModifiers modifiers, quint32 nativeVirtualKey,
                          quint32 nativeScanCode) {
    if (modifiers & Qt::KeypadModifier) {
        // The keypad is tried first, so a keypad 5 gives 0x65 rather than the main-row digit code,
        // and a keypad plus gives 0x6B rather than the punctuation code. A key with no keypad code
        // falls through to the checks below.
        if (const uint8_t key = keypadKey(qtKey)) return key;
    }
    // This comes before the punctuation table because the key reports symbols such as < or |,
    // which would otherwise map to the comma or backslash code.
    if (nativeScanCode == kIsoExtraKeyScanCode && qtKey != 0 && qtKey != Qt::Key_unknown) return kVkOem102;
    // Letters map in order: Key_C gives 0x43.
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return uint8_t(0x41 + (qtKey - Qt::Key_A));
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return uint8_t(0x30 + (qtKey - Qt::Key_0));
    // F1 to F24 give 0x70 to 0x87.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return uint8_t(0x70 + (qtKey - Qt::Key_F1));
    switch (qtKey) {
    case Qt::Key_Backspace:
        return vk::Back;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return vk::Tab;
    case Qt::Key_Clear:
        return 0x0C;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return vk::Return;
    case Qt::Key_Shift:
        // Without a native keysym (the default 0) the left side is assumed. The same holds for
        // Ctrl and Alt.
        return nativeVirtualKey == kXkShiftR ? vk::RShift : vk::LShift;
    case Qt::Key_Control:
        return nativeVirtualKey == kXkControlR ? vk::RControl : vk::LControl;
    case Qt::Key_Alt:
        return nativeVirtualKey == kXkAltR ? vk::RMenu : vk::LMenu;
    case Qt::Key_AltGr:
        // AltGr counts as the right Alt.
        return vk::RMenu;
    case Qt::Key_Pause:
        return 0x13;
    case Qt::Key_CapsLock:
        return 0x14;
    case Qt::Key_Escape:
        return vk::Escape;
    case Qt::Key_Space:
        return vk::Space;
    case Qt::Key_PageUp:
        return 0x21;
    case Qt::Key_PageDown:
        return 0x22;
    case Qt::Key_End:
        return 0x23;
    case Qt::Key_Home:
        return 0x24;
    case Qt::Key_Left:
        return 0x25;
    case Qt::Key_Up:
        return 0x26;
    case Qt::Key_Right:
        return 0x27;
    case Qt::Key_Down:
        return 0x28;
    case Qt::Key_Select:
        return 0x29;
    case Qt::Key_Print:
        return 0x2C;
    case Qt::Key_Insert:
        return 0x2D;
    case Qt::Key_Delete:
        return 0x2E;
    case Qt::Key_Help:
        return 0x2F;
    case Qt::Key_Meta:
        // X keymaps put Meta on the second level of the Alt keys: Alt pressed
        // with Shift held arrives as Meta.
        if (nativeVirtualKey == kXkMetaL) return vk::LMenu;
        if (nativeVirtualKey == kXkMetaR) return vk::RMenu;
        // Any other Meta key shares the code of the left Super key.
        return 0x5B;
    case Qt::Key_Super_L:
        return 0x5B;
    case Qt::Key_Super_R:
        return 0x5C;
    case Qt::Key_Menu:
        return 0x5D;
    case Qt::Key_Sleep:
        return 0x5F;
    case Qt::Key_NumLock:
        return 0x90;
    case Qt::Key_ScrollLock:
        return 0x91;
    case Qt::Key_VolumeMute:
        return 0xAD;
    case Qt::Key_VolumeDown:
        return 0xAE;
    case Qt::Key_VolumeUp:
        return 0xAF;
    case Qt::Key_MediaNext:
        return 0xB0;
    case Qt::Key_MediaPrevious:
        return 0xB1;
    case Qt::Key_MediaStop:
        return 0xB2;
    case Qt::Key_MediaTogglePlayPause:
        return 0xB3;
    case Qt::Key_MediaPlay:
        return 0xFA;
    // The punctuation keys of a US layout, plain and shifted.
    case Qt::Key_Semicolon:
    case Qt::Key_Colon:
        return 0xBA;
    case Qt::Key_Equal:
    case Qt::Key_Plus:
        return 0xBB;
    case Qt::Key_Comma:
    case Qt::Key_Less:
        return 0xBC;
    case Qt::Key_Minus:
    case Qt::Key_Underscore:
        return 0xBD;
    case Qt::Key_Period:
    case Qt::Key_Greater:
        return 0xBE;
    case Qt::Key_Slash:
    case Qt::Key_Question:
        return 0xBF;
    case Qt::Key_QuoteLeft:
    case Qt::Key_AsciiTilde:
        return 0xC0;
    case Qt::Key_BracketLeft:
    case Qt::Key_BraceLeft:
        return 0xDB;
    case Qt::Key_Backslash:
    case Qt::Key_Bar:
        return 0xDC;
    case Qt::Key_BracketRight:
    case Qt::Key_BraceRight:
        return 0xDD;
    case Qt::Key_Apostrophe:
    case Qt::Key_QuoteDbl:
        return 0xDE;
    case Qt::Key_Exclam:
        // Shifted digit symbols map to their digit key: ! gives 0x31, the code of 1, and ) gives
        // 0x30.
        return 0x31;
    case Qt::Key_At:
        return 0x32;
    case Qt::Key_NumberSign:
        return 0x33;
    case Qt::Key_Dollar:
        return 0x34;
    case Qt::Key_Percent:
        return 0x35;
    case Qt::Key_AsciiCircum:
        return 0x36;
    case Qt::Key_Ampersand:
        return 0x37;
    case Qt::Key_Asterisk:
        // Outside the keypad, an asterisk is the shifted 8.
        return 0x38;
    case Qt::Key_ParenLeft:
        return 0x39;
    case Qt::Key_ParenRight:
        return 0x30;
    default:
        return 0;
    }
}

uint8_t toMessageVirtualKey(uint8_t virtualKey) {
    switch (virtualKey) {
    // Both sides of each modifier collapse to one code. Every other code, 0 included, is returned
    // unchanged.
    case vk::LShift:
    case vk::RShift:
        return vk::Shift;
    case vk::LControl:
    case vk::RControl:
        return vk::Control;
    case vk::LMenu:
    case vk::RMenu:
        return vk::Menu;
    default:
        return virtualKey;
    }
}

uint8_t qtButtonToVirtualKey(Qt::MouseButton button) {
    switch (button) {
    case Qt::LeftButton:
        return vk::LButton;
    case Qt::RightButton:
        return vk::RButton;
    case Qt::MiddleButton:
        return vk::MButton;
    case Qt::BackButton:
        // Back and Forward become the two extra-button codes; any other button yields 0.
        return vk::XButton1;
    case Qt::ForwardButton:
        return vk::XButton2;
    default:
        return 0;
    }
}

} // namespace qv
