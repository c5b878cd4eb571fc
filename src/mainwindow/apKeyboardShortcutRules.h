#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "appframe/apMenuModel.h"

namespace qv {

class TKeyboardShortcuts;

// The commands whose keys still work while a mouse button is held (colour,
// brush size, paint-mode value, opacity, view moves, canvas edges, stereo
// offset, cancel, gradients and two drawing toggles), in their fixed order.
std::span<const char* const> shortcutsAllowedWhenMouseDown();
// Their current keys, in the same order (0 where a command has none or is
// not in the set).
std::vector<TShortCut> allowedShortcutsWhenMouseDown(const TKeyboardShortcuts& shortcuts);

// Tab, Space and the arrow keys: a focused control that takes part in tab
// navigation keeps them.
bool isTabNavigationKey(uint8_t virtualKey);

// The hold-to-use keys of the pipette and the layer mover on Ctrl alone and
// Alt alone, which of them takes Alt following altPickColorMode: both are
// redefined (each taking its key from any command of its group). False, and
// nothing changed, when the set lacks one of them.
bool redefineAltKeyUsage(TKeyboardShortcuts& shortcuts, bool altPickColorMode);

// The ten menu items that carry the keys of the window layouts.
std::vector<const char*> windowLayoutShortcutNames();

} // namespace qv
