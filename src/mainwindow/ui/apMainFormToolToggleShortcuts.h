#pragma once

#include <cstdint>

namespace qv {

class TMainForm;
class TMenu;

// The hidden keys of the tool options, the animated brush's playback, the
// paint-mode options, the pen pressure, the brush operations, stereo drawing
// and the miscellaneous commands (undo all, pixel columns and rows).
// Commands whose work is not built yet get none: their key does nothing and
// the shortcut dialog shows them disabled.
void installToolToggleShortcutCommands(TMainForm& form);

// The items of those groups that have no default key join their hidden
// groups (tool-option sub-groups and the stencil group are made as needed),
// so that the user can give them a key. Before the default keys are read.
void addToolToggleShortcutMenuItems(TMenu& menu);

namespace tooltoggleshortcuts {

// The new side of a brush whose reference side is r (after a restore,
// restored) for a step of scalePercent: one pixel at least. Exposed for tests.
struct TBrushSizeStep {
    int32_t width;
    int32_t height;
};
TBrushSizeStep steppedBrushSize(int32_t width, int32_t height, int32_t restoredWidth, int32_t restoredHeight,
                                int32_t scalePercent, bool increase);

} // namespace tooltoggleshortcuts

} // namespace qv
