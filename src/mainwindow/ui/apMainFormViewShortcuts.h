#pragma once

#include <cstdint>

namespace qv {

class TMainForm;

// The keys of the hidden shortcut menu that move and zoom the canvas, switch
// the drawing grids, step through the project tabs and run the timeline bar's
// actions: Ctrl+1 .. Ctrl+0 zoom to a factor, "-" and "=" zoom one step, W
// swaps with the project's second zoom, Ctrl+Alt+F1 .. F8 switch a grid, N
// centres on the mouse, Home/End (with Shift: top/bottom) jump to an edge,
// Ctrl+(Shift+)Tab steps through the projects.
void installViewShortcutCommands(TMainForm& form);

namespace viewShortcuts {

// The tab the project keys select from selected among tabCount tabs, where
// hasProject(i) tells whether tab i carries a project (the home tab does
// not); -1 with fewer than three tabs.
template <typename THasProject>
int32_t nextProjectTab(int32_t selected, int32_t tabCount, bool forward, THasProject hasProject) {
    if (tabCount < 3) return -1;
    auto step = [&](int32_t index) {
        index += forward ? 1 : -1;
        if (index >= tabCount) index = 0;
        if (index < 0) index = tabCount - 1;
        return index;
    };
    int32_t index = step(selected);
    if (!hasProject(index)) index = step(index);
    return index;
}

} // namespace viewShortcuts

} // namespace qv
