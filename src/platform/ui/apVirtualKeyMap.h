#pragma once

#include <Qt>

#include <cstdint>

namespace qv {

// The virtual-key code of a toolkit key, 0 for a key without one. Keys the
// toolkit reports by their shifted symbol (!, +, ?) map to the key that
// carries them on a US layout; keypad keys map to the keypad codes. The
// native key (an X keysym) tells the right Shift, Ctrl and Alt apart.
uint8_t qtKeyToVirtualKey(int qtKey, Qt::KeyboardModifiers modifiers, quint32 nativeVirtualKey = 0);

// The virtual-key code of a mouse button, 0 for other buttons.
uint8_t qtButtonToVirtualKey(Qt::MouseButton button);

} // namespace qv
