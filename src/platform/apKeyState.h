#pragma once

#include <array>
#include <chrono>
#include <cstdint>

namespace qv {

// Virtual-key codes of the keys and mouse buttons the input tests name.
namespace vk {
inline constexpr uint8_t LButton = 0x01;
inline constexpr uint8_t RButton = 0x02;
inline constexpr uint8_t MButton = 0x04;
inline constexpr uint8_t XButton1 = 0x05;
inline constexpr uint8_t XButton2 = 0x06;
inline constexpr uint8_t Back = 0x08;
inline constexpr uint8_t Tab = 0x09;
inline constexpr uint8_t Return = 0x0D;
inline constexpr uint8_t Shift = 0x10;
inline constexpr uint8_t Control = 0x11;
inline constexpr uint8_t Menu = 0x12; // Alt
inline constexpr uint8_t Escape = 0x1B;
inline constexpr uint8_t Space = 0x20;
inline constexpr uint8_t LShift = 0xA0;
inline constexpr uint8_t RShift = 0xA1;
inline constexpr uint8_t LControl = 0xA2;
inline constexpr uint8_t RControl = 0xA3;
inline constexpr uint8_t LMenu = 0xA4;
inline constexpr uint8_t RMenu = 0xA5;
} // namespace vk

// Which keys and mouse buttons are held, by virtual-key code. An application
// event filter feeds the process-wide tracker from the toolkit's key and
// mouse events; tests feed one of their own and install it.
class TKeyStateTracker {
public:
    using TClock = std::chrono::steady_clock;

    // A sided modifier (left or right Shift, Ctrl, Alt) also holds or
    // releases the plain modifier code, which stays held while either side
    // is; a plain modifier code is taken as its left side. A press (also an
    // auto-repeated one) confirms the key as held at that moment.
    void setKeyDown(uint8_t key, bool down, TClock::time_point at = TClock::now());
    bool isKeyDown(uint8_t key) const { return FDown[key]; }
    // Releases every key, as when the application loses the keyboard.
    void clear() { FDown.fill(false); }
    // Releases the keyboard keys other than the modifiers; the mouse buttons
    // and modifiers stay (a window gained the focus: a key held before may
    // have been released elsewhere, unseen).
    void releaseKeys();
    // Releases the keyboard keys other than the modifiers whose last press
    // lies longer than maxAge before now: a key really held repeats its
    // press, one whose release was lost does not.
    void releaseUnconfirmedKeys(std::chrono::milliseconds maxAge, TClock::time_point now = TClock::now());

private:
    std::array<bool, 256> FDown{};
    std::array<TClock::time_point, 256> FConfirmed{};
};

// The tracker the input tests read: the installed one, else the
// process-wide one.
TKeyStateTracker& getKeyStateTracker();
// Puts a tracker in place of the process-wide one; null restores it. The
// caller keeps ownership.
void installKeyStateTracker(TKeyStateTracker* tracker);

} // namespace qv
