#pragma once

// The window-free rules of the tool windows: which part of the border the
// mouse is over, the client size inside the own title bar and frame, and the
// stored pinned state. The tool window in appframe/ui/suToolingForm.h calls these.

#include "appframe/suBaseForm.h"

#include <cstdint>
#include <string>

namespace qv {

class TRegistryIniFile;

// What a point of a tool window is for sizing it.
enum class TBorderHit {
    bhNone,
    bhLeft,
    bhRight,
    bhTop,
    bhTopLeft,
    bhTopRight,
    bhBottom,
    bhBottomLeft,
    bhBottomRight
};

class TToolingGeometry {
public:
    // How far inside its edges a tool window can be grabbed for sizing.
    static constexpr int32_t cBorderGrip = 6;
    // The frame the tool window paints around its content.
    static constexpr int32_t cFrameWidth = 2;

    // Only windows designed with a sizeable border can be sized by theirs.
    static bool hasSizingBorder(TFormBorderStyle initialBorderStyle);
    // (x, y) relative to the window's top-left corner in a w x h window:
    // corners before edges, in the order bottom-right, top-right, top-left,
    // bottom-left, then left, top, right, bottom.
    static TBorderHit hitTestBorder(int32_t x, int32_t y, int32_t w, int32_t h);
    // The window sides a border grip moves.
    static TFormSides sidesOfBorderHit(TBorderHit hit);

    // Title bar height + 2.
    static int32_t getHeaderHeight(int32_t titleBarHeight);
    // The content's height and width inside the title bar and the frame, and
    // the window's client size that gives a wanted content size.
    static int32_t getClientHeight(int32_t formClientHeight, int32_t headerHeight);
    static int32_t formClientHeightFor(int32_t clientHeight, int32_t headerHeight);
    static int32_t getClientWidth(int32_t formClientWidth);
    static int32_t formClientWidthFor(int32_t clientWidth);
};

class TToolingPinState {
public:
    // The pinned state of a tool window stored in the Dialogs key under the
    // section named after its class: an older "formStyle" value (3 = stay on
    // top) wins and is removed; else "pinnedWindow", else the current state.
    static bool load(TRegistryIniFile& dialogs, const std::string& section, bool current);
    static void save(TRegistryIniFile& dialogs, const std::string& section, bool pinned);
};

} // namespace qv
