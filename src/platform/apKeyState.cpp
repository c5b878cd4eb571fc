/*
 * Tracks held keys and mouse buttons in 256 flags indexed by virtual-key code, with the time of
 * each key's last press. Sided and plain modifier codes are kept in step, and keys whose release
 * may have been missed can be dropped. getKeyStateTracker returns an installed tracker when there
 * is one, else a process-wide one.
 */
#include "platform/apKeyState.h"

namespace qv {

namespace {

TKeyStateTracker gProcessTracker;
// Not owned; null means the process-wide tracker is in use.
TKeyStateTracker* gInstalledTracker = nullptr;

struct TModifierSides {
    uint8_t plain, left, right;
};

// Each row links a plain modifier code to its left and right codes; setKeyDown and isAgeless both
// read this table.
constexpr TModifierSides kModifiers[] = {
    {vk::Shift, vk::LShift, vk::RShift},
    {vk::Control, vk::LControl, vk::RControl},
    {vk::Menu, vk::LMenu, vk::RMenu},
};

// Keys that are not confirmed by repeated presses: the mouse buttons and
// the modifiers (whose state the events themselves carry).
bool isAgeless(uint8_t key) {
    if (key == vk::LButton || key == vk::RButton || key == vk::MButton || key == vk::XButton1 ||
        key == vk::XButton2)
        return true;
    for (const TModifierSides& m : kModifiers)
        if (key == m.plain || key == m.left || key == m.right) return true;
    return false;
}

} // namespace

void TKeyStateTracker::releaseKeys() {
    for (size_t key = 0; key < FDown.size(); ++key)
        if (!isAgeless(uint8_t(key))) FDown[key] = false;
}

// Example: with maxAge 500 ms, a key last pressed 800 ms before now is released, and one pressed
// 300 ms before now stays held.
void TKeyStateTracker::releaseUnconfirmedKeys(std::chrono::milliseconds maxAge, TClock::time_point now) {
    for (size_t key = 0; key < FDown.size(); ++key)
        if (FDown[key] && !isAgeless(uint8_t(key)) && now - FConfirmed[key] > maxAge) FDown[key] = false;
}

void TKeyStateTracker::setKeyDown(uint8_t key, bool down, TClock::time_point at) {
    // Only presses refresh the confirmation time; a release keeps the time of the last press.
    if (down) FConfirmed[key] = at;
    for (const TModifierSides& m : kModifiers) {
        // The plain code becomes the left side, so releasing plain Shift also releases LShift.
        if (key == m.plain) key = m.left;
        if (key == m.left || key == m.right) {
            FDown[key] = down;
            // Plain stays held while either side is: after LShift and RShift go down, releasing
            // LShift keeps Shift held.
            FDown[m.plain] = FDown[m.left] || FDown[m.right];
            return;
        }
    }
    FDown[key] = down;
}

TKeyStateTracker& getKeyStateTracker() {
    return gInstalledTracker ? *gInstalledTracker : gProcessTracker;
}

void installKeyStateTracker(TKeyStateTracker* tracker) {
    gInstalledTracker = tracker;
}

} // namespace qv
