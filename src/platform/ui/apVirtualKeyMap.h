#pragma once

#include <Qt>

#include <cstdint>

namespace qv {

// The virtual-key code of a toolkit key, 0 for a key without one. Keys the
// toolkit reports by their shifted symbol (!, +, ?) map to the key that
// carries them on a US layout; keypad keys map to the keypad codes. The
// native key (an X keysym) tells the right Shift, Ctrl and Alt apart.
// The native scan code (an X keycode) tells the extra key of ISO keyboards
// (left of Z) from the comma and backslash keys that share its symbols.
uint8_t qtKeyToVirtualKey(int qtKey, Qt::KeyboardModifiers modifiers, quint32 nativeVirtualKey = 0,
                          quint32 nativeScanCode = 0);

// The code a key message carries: a left or right Shift, Ctrl or Alt
// becomes the plain modifier code (Ctrl alone is 0x11 with the Ctrl flag);
// every other code stays.
uint8_t toMessageVirtualKey(uint8_t virtualKey);

// The virtual-key code of a mouse button, 0 for other buttons.
uint8_t qtButtonToVirtualKey(Qt::MouseButton button);

} // namespace qv
