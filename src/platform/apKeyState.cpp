#include "platform/apKeyState.h"

namespace qv {

namespace {

TKeyStateTracker gProcessTracker;
TKeyStateTracker* gInstalledTracker = nullptr;

struct TModifierSides {
    uint8_t plain, left, right;
};

constexpr TModifierSides kModifiers[] = {
    {vk::Shift, vk::LShift, vk::RShift},
    {vk::Control, vk::LControl, vk::RControl},
    {vk::Menu, vk::LMenu, vk::RMenu},
};

} // namespace

void TKeyStateTracker::setKeyDown(uint8_t key, bool down) {
    for (const TModifierSides& m : kModifiers) {
        if (key == m.plain) key = m.left;
        if (key == m.left || key == m.right) {
            FDown[key] = down;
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
