/*
 * Fixed keyboard shortcut rules. They list the named commands that keep working while a mouse
 * button is held, test which key codes count as tab navigation, put the temporary pipette and
 * layer mover on opposite keys of Ctrl alone and Alt alone, and give the window-layout menu item
 * names. Commands are found in TKeyboardShortcuts by exact name.
 */
#include "mainwindow/apKeyboardShortcutRules.h"

#include "appframe/apKeyboardShortCuts.h"

namespace qv {

namespace {

// The position of each name matters, because allowedShortcutsWhenMouseDown returns keys in the
// same order. Names must match the command set's spelling exactly.
constexpr const char* kAllowedWhenMouseDown[] = {
    "shortCutSelectPreviousColor",
    "shortCutSelectNextColor",
    "shortCutIncreaseBrushSize",
    "shortCutDecreaseBrushSize",
    "shortCutLockPressure",
    "shortCutIncreasePaintModeValue",
    "shortCutDecreasePaintModeValue",
    "shortCutIncreaseDrawingOpacity",
    "shortCutDecreaseDrawingOpacity",
    "shortCutMoveViewRight",
    "shortCutMoveViewLeft",
    "shortCutMoveViewUp",
    "shortCutMoveViewDown",
    "shortCutMoveViewRightFast",
    "shortCutMoveViewLeftFast",
    "shortCutMoveViewUpFast",
    "shortCutMoveViewDownFast",
    "shortCutNudge",
    "shortCutCanvasBottom",
    "shortCutCanvasTop",
    "shortCutCanvasRight",
    "shortCutCanvasLeft",
    "shortCutStereoDrawDeltaPlus",
    "shortCutStereoDrawDeltaMinus",
    "shortCutCancelOperation",
    "shortCutSelectColorOfPreviousRow",
    "shortCutSelectColorNextRow",
    "shortCutPreviousGradient",
    "shortCutNextGradient",
    "shortCutPreviousGradientColor",
    "shortCutNextGradientColor",
    "shortCutFlipGradientDirection",
    "shortCutSwapForegroungBackgroundColor",
    "shortCutToggleMixPaintWhenAlpha",
    "shortCutToggleUseOpacityOnPainting",
};

} // namespace

std::span<const char* const> shortcutsAllowedWhenMouseDown() {
    return kAllowedWhenMouseDown;
}

std::vector<TShortCut> allowedShortcutsWhenMouseDown(const TKeyboardShortcuts& shortcuts) {
    std::vector<TShortCut> keys;
    // There is one slot per listed name, 35 in all, so the vector never grows after reserve.
    keys.reserve(std::size(kAllowedWhenMouseDown));
    for (const char* name : kAllowedWhenMouseDown)
        keys.push_back(shortcuts.findByName(name).shortCut);
    return keys;
}

bool isTabNavigationKey(uint8_t virtualKey) {
    // True for 9, 32 and 37 through 40 inclusive; for example, 36 and 41 give false.
    return virtualKey == 9 || virtualKey == 32 || (virtualKey >= 37 && virtualKey <= 40);
}

bool redefineAltKeyUsage(TKeyboardShortcuts& shortcuts, bool altPickColorMode) {
    const TKeyboardShortcut pipette = shortcuts.findByName("shortCutTemporaryPipette");
    const TKeyboardShortcut mover = shortcuts.findByName("shortCutTemporaryLayerMover");
    // Both commands are looked up before either is changed, so when one is missing the set stays
    // untouched.
    if (pipette.index < 0 || mover.index < 0) return false;
    // The two always end on opposite keys: a true altPickColorMode puts the pipette on Alt and the
    // mover on Ctrl, and false does the reverse.
    shortcuts.redefine(pipette.index, altPickColorMode ? shortCutAltOnly : shortCutCtrlOnly);
    shortcuts.redefine(mover.index, altPickColorMode ? shortCutCtrlOnly : shortCutAltOnly);
    return true;
}

std::vector<const char*> windowLayoutShortcutNames() {
    return {"miUseWindowLayout1", "miUseWindowLayout2", "miUseWindowLayout3", "miUseWindowLayout4",
            "miUseWindowLayout5", "miUseWindowLayout6", "miUseWindowLayout7", "miUseWindowLayout8",
            "miUseWindowLayout9", "miUseWindowLayout10"};
}

} // namespace qv
