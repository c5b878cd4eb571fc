#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "appframe/apMenuModel.h"
#include "core/apGlobalDefinitions.h"

namespace qv {

class TProject;

// The buttons of the toolbox strip, top to bottom; btnClear is not shown.
enum class TToolboxButton {
    btnMoveTool,
    btnSelectionTools,
    btnFreehandPaintTools,
    btnLineTools,
    btnRectangleTools,
    btnCircleTools,
    btnFillTool,
    btnBrushPickTools,
    btnTextBrush,
    btnColorPickerTool,
    btnCropTool,
    btnMagnifyTool,
    btnMoveCanvasTool,
    btnSnapGrid,
    btnSymmetry,
    btnFixBackground,
    btnSelectionState,
    btnAntiAliasing,
    btnUndo,
    btnRedo,
    btnClear
};
inline constexpr int32_t kToolboxButtonCount = 21;

// What a button of the strip is: its place, its radio group (1 for the tool
// buttons, 2 to 6 for the toggles, 0 for none), the tool it selects, its
// icon in the 32-pixel strip, whether a double click counts as a right click,
// and the text key and command whose key its hint shows.
struct TToolboxButtonInfo {
    TToolboxButton button;
    const char* name;
    int32_t top;
    int32_t groupIndex;
    TToolIdentifier tool; // tlUndefined for buttons that select no single tool
    int32_t icon;
    bool doubleClicks;
    const char* hintKey;        // null for group buttons: they show their variant's hint
    const char* shortCutSource; // the command whose key the hint shows
};
const std::vector<TToolboxButtonInfo>& toolboxButtons();
const TToolboxButtonInfo& toolboxButtonInfo(TToolboxButton button);

// One tool of a group button's pop-up.
struct TToolVariant {
    std::string name;
    TToolIdentifier tool = TToolIdentifier::tlUndefined;
    int32_t icon = 0;
    std::string hintKey;
    std::string shortCutSource;
    TShortCut shortCut = 0;
    // The tool exists; a variant whose tool is not built is never chosen.
    bool available = true;
};

// The variants of one group button in their pop-up order, which is also the
// order in which a key steps through them; exactly one is checked, and the
// checked one is the variant the group comes back with.
class TToolVariantGroup {
public:
    TToolVariantGroup(TToolboxButton button, std::string popupName, std::vector<TToolVariant> items);

    TToolboxButton getButton() const { return FButton; }
    const std::string& getPopupName() const { return FPopupName; }
    int32_t getCount() const { return int32_t(FItems.size()); }
    const TToolVariant& getItem(int32_t index) const { return FItems.at(size_t(index)); }
    TToolVariant& item(int32_t index) { return FItems.at(size_t(index)); }
    int32_t getCheckedIndex() const { return FChecked; }
    const TToolVariant& getChecked() const { return FItems.at(size_t(FChecked)); }
    void setChecked(int32_t index);
    // The position of the tool's variant, or -1.
    int32_t indexOf(TToolIdentifier tool) const;
    bool contains(TToolIdentifier tool) const { return indexOf(tool) >= 0; }
    bool isAnyAvailable() const;

    // The same key again: the next variant after the checked one (cyclic)
    // that has the key; another key: the first variant in list order that
    // has it. Nothing changes when no variant answers to the key.
    void selectNextVariantByShortCut(TShortCut shortCut);
    // The checked variant stays when it answers to the key; else the first
    // variant in list order that has it.
    void selectVariantByShortCut(TShortCut shortCut);
    // A key of the group: steps on while one of the group's tools is active
    // (activeTool), otherwise brings the group back. Answers the tool to
    // select, or tlUndefined when the checked variant has no tool.
    TToolIdentifier chooseByShortCut(TToolIdentifier activeTool, TShortCut shortCut);

private:
    bool answers(int32_t index, TShortCut shortCut) const;

    TToolboxButton FButton;
    std::string FPopupName;
    std::vector<TToolVariant> FItems;
    int32_t FChecked = 0;
};

// The six groups, each with its first variant checked.
std::vector<TToolVariantGroup> createToolVariantGroups();

// The button that shows the tool as active, when the strip has one: the
// group button for a variant, the tool's own button for the single tools.
std::optional<TToolboxButton> toolboxButtonOfTool(TToolIdentifier tool);

// What the toolbox's toggles and requests do to the current project. Each
// answers what happened so that the window can say why it refused.
class TToolboxCommands {
public:
    TToolboxCommands() = delete;

    enum class TToggleResult { trChanged, trClash, trNoProject };
    // Grid snap and symmetry exclude each other: turning one on while the
    // other is on changes nothing and answers trClash.
    static TToggleResult setLockGridEnabled(TProject* project, bool enabled, const void* sender);
    static TToggleResult setSymmetryEnabled(TProject* project, bool enabled, const void* sender);

    enum class TFixBackgroundResult { fbReleased, fbFixed, fbNoFrames, fbNoMemory, fbNoProject };
    // Releases a fixed background, else keeps a copy of the active layer's
    // current frame; a layer without frames of its own (a group) has
    // nothing to fix and nothing changes.
    static TFixBackgroundResult toggleFixedBackground(TProject* project);

    // Switches the pixel selection off (one undo step) or on again. When the
    // selection would come back empty and no floating selection is active,
    // confirmEmpty is asked; any answer but true switches it off again.
    // False without a project.
    static bool toggleSelectionState(TProject* project, const std::function<bool()>& confirmEmpty);

    // The layers the clear requester starts on: the selected ones when two
    // or more are selected, else the current layer.
    static TFrameLayerSelection clearRequesterLayerSelection(const TProject& project);
};

} // namespace qv
