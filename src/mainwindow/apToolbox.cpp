/*
 * Describes the toolbox: a static table of buttons, variant groups for the buttons that pop up a
 * choice of tools, and the commands behind the toggle buttons. toolboxButtonInfo indexes the table
 * by the button enum, so the table's order must match that enum. A TToolVariantGroup holds its
 * variants and a checked index; shortcuts select or cycle the variants, and chooseByShortCut
 * returns the tool to activate. toolboxButtonOfTool maps a tool back to its button through the
 * groups and a fixed list of single-tool buttons. TToolboxCommands changes project state for snap
 * grid, symmetry, fixed background and selection, and some of its commands send UI update events.
 */
#include "mainwindow/apToolbox.h"

#include <stdexcept>

#include "canvas/apDrawingFramework.h"
#include "core/apSymmetry.h"
#include "document/history/hiOperationHistory.h"
#include "document/history/hiOperationUtil.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "document/project/prProjectSettings.h"
#include "document/selection/apPixelSelection.h"
#include "events/apAppEventQueue.h"

namespace qv {

using B = TToolboxButton;
using T = TToolIdentifier;

// Built once, on the first call. The six group buttons carry no hint or shortcut source (nullptr),
// because their variants have their own. tlUndefined marks a button with no single tool of its
// own.
const std::vector<TToolboxButtonInfo>& toolboxButtons() {
    static const std::vector<TToolboxButtonInfo> buttons = {
        {B::btnMoveTool, "btnMoveTool", 1, 1, T::tlMoveLayer, 156, true,
         "STRING_CONST.tool.movePixelSelection.toolbox.hint", "shortCutMovePixelSelection"},
        {B::btnSelectionTools, "btnSelectionTools", 33, 1, T::tlUndefined, 136, true, nullptr, nullptr},
        {B::btnFreehandPaintTools, "btnFreehandPaintTools", 65, 1, T::tlUndefined, 4, true, nullptr, nullptr},
        {B::btnLineTools, "btnLineTools", 97, 1, T::tlUndefined, 8, true, nullptr, nullptr},
        {B::btnRectangleTools, "btnRectangleTools", 129, 1, T::tlUndefined, 28, true, nullptr, nullptr},
        {B::btnCircleTools, "btnCircleTools", 161, 1, T::tlUndefined, 36, true, nullptr, nullptr},
        {B::btnFillTool, "btnFillTool", 193, 1, T::tlfloodfill, 60, true,
         "STRING_CONST.tool.fill.toolbox.hint", "shortCutFloodFill"},
        {B::btnBrushPickTools, "btnBrushPickTools", 225, 1, T::tlUndefined, 44, true, nullptr, nullptr},
        {B::btnTextBrush, "btnTextBrush", 257, 0, T::tlUndefined, 80, false,
         "STRING_CONST.tool.text.toolbox.hint", "shortCutTextBrushTool"},
        {B::btnColorPickerTool, "btnColorPickerTool", 289, 1, T::tlPipette, 100, true,
         "STRING_CONST.tool.pipette.toolbox.hint", "shortCutPipetteTool"},
        {B::btnCropTool, "btnCropTool", 321, 1, T::tlCrop, 112, false, "STRING_CONST.tool.crop.toolbox.hint",
         "miCrop"},
        {B::btnMagnifyTool, "btnMagnifyTool", 353, 1, T::tlMagnify, 64, true,
         "STRING_CONST.tool.magnify.toolbox.hint", "shortCutZoomTool"},
        {B::btnMoveCanvasTool, "btnMoveCanvasTool", 385, 1, T::tlMoveCanvas, 92, false,
         "STRING_CONST.tool.moveCanvas.toolbox.hint", "shortCutMoveCanvas"},
        {B::btnSnapGrid, "btnSnapGrid", 423, 2, T::tlUndefined, 68, true,
         "STRING_CONST.tool.lockGrid.toolbox.hint", "shortCutGridSnap"},
        {B::btnSymmetry, "btnSymmetry", 455, 3, T::tlUndefined, 120, true,
         "STRING_CONST.tool.symmetry.toolbox.hint", "miSymmetryMode"},
        {B::btnFixBackground, "btnFixBackground", 487, 4, T::tlUndefined, 104, false,
         "STRING_CONST.tool.fixBackground.toolbox.hint", "shortCutBackgroundFixed"},
        {B::btnSelectionState, "btnSelectionState", 519, 5, T::tlUndefined, 108, false,
         "STRING_CONST.tool.mask.toolbox.hint", "shortCutToggleSelection"},
        {B::btnAntiAliasing, "btnAntiAliasing", 551, 6, T::tlUndefined, 96, false,
         "STRING_CONST.tool.antiAlias.toolbox.hint", "shortCutAntiAlias"},
        {B::btnUndo, "btnUndo", 589, 0, T::tlUndefined, 84, false, "STRING_CONST.tool.undo.toolbox.hint",
         "miUndo"},
        {B::btnRedo, "btnRedo", 621, 0, T::tlUndefined, 88, false, "STRING_CONST.tool.redo.toolbox.hint",
         "miRedo"},
        {B::btnClear, "btnClear", -1, 0, T::tlUndefined, 76, true, "STRING_CONST.tool.clear.toolbox.hint",
         "miClearFrame"},
    };
    return buttons;
}

const TToolboxButtonInfo& toolboxButtonInfo(TToolboxButton button) {
    // Indexed by the enum's value: at() throws std::out_of_range for a value past the end, and an
    // entry out of order would give another button's data.
    return toolboxButtons().at(size_t(button));
}

// ---------------------------------------------------------------------------
// Variant groups

TToolVariantGroup::TToolVariantGroup(TToolboxButton button, std::string popupName,
                                     std::vector<TToolVariant> items)
    : FButton(button), FPopupName(std::move(popupName)), FItems(std::move(items)) {
    // A group needs at least one variant so the checked index always has something to name;
    // setChecked keeps it in range afterwards.
    if (FItems.empty()) throw std::invalid_argument("a tool group needs at least one variant");
}

void TToolVariantGroup::setChecked(int32_t index) {
    // An out-of-range index is ignored and the checked variant stays.
    if (index >= 0 && index < getCount()) FChecked = index;
}

int32_t TToolVariantGroup::indexOf(TToolIdentifier tool) const {
    // Linear search: the first match wins, and -1 means the tool is not in this group.
    for (int32_t i = 0; i < getCount(); ++i)
        if (FItems[size_t(i)].tool == tool) return i;
    return -1;
}

bool TToolVariantGroup::isAnyAvailable() const {
    for (const TToolVariant& item : FItems)
        if (item.available) return true;
    return false;
}

bool TToolVariantGroup::answers(int32_t index, TShortCut shortCut) const {
    // The index is not range-checked; callers pass values in 0..getCount()-1.
    const TToolVariant& item = FItems[size_t(index)];
    // An unavailable variant never answers, even when its shortcut matches.
    return item.available && item.shortCut == shortCut;
}

void TToolVariantGroup::selectNextVariantByShortCut(TShortCut shortCut) {
    // Shortcut 0 means none and selects nothing.
    if (shortCut == 0) return;
    const int32_t count = getCount();
    // When the checked variant has this shortcut (its availability is not tested), pressing it
    // again cycles forward and wraps around. e.g. three variants, checked 2, shortcut shared by 0
    // and 2: step 1 gives (2+1)%3 = 0, which answers, so 0 becomes checked. If no other variant
    // answers, the check stays.
    if (FItems[size_t(FChecked)].shortCut == shortCut) {
        for (int32_t step = 1; step < count; ++step) {
            const int32_t index = (FChecked + step) % count;
            if (answers(index, shortCut)) {
                FChecked = index;
                return;
            }
        }
        return;
    }
    // Otherwise the first available variant with the shortcut is checked; if none has it, the
    // check is unchanged.
    for (int32_t index = 0; index < count; ++index)
        if (answers(index, shortCut)) {
            FChecked = index;
            return;
        }
}

void TToolVariantGroup::selectVariantByShortCut(TShortCut shortCut) {
    // No cycling here: a checked variant that already answers stays checked.
    if (shortCut == 0 || answers(FChecked, shortCut)) return;
    for (int32_t index = 0; index < getCount(); ++index)
        if (answers(index, shortCut)) {
            FChecked = index;
            return;
        }
}

TToolIdentifier TToolVariantGroup::chooseByShortCut(TToolIdentifier activeTool, TShortCut shortCut) {
    // Cycling happens only while the active tool belongs to this group; otherwise the press first
    // enters the group, keeping the checked variant when it answers.
    if (contains(activeTool))
        selectNextVariantByShortCut(shortCut);
    else
        selectVariantByShortCut(shortCut);
    // An unavailable checked variant gives tlUndefined, so the caller activates nothing; this
    // happens when no variant answered and the old check is unavailable.
    return getChecked().available ? getChecked().tool : T::tlUndefined;
}

namespace {

TToolVariant variant(const char* name, TToolIdentifier tool, int32_t icon, const char* hintKey,
                     const char* shortCutSource) {
    // Only the five given fields are set; available is left at TToolVariant's default, and answers
    // depends on it.
    TToolVariant item;
    item.name = name;
    item.tool = tool;
    item.icon = icon;
    item.hintKey = hintKey;
    item.shortCutSource = shortCutSource;
    return item;
}

} // namespace

// Each call builds new groups with their own checked state; toolboxButtonOfTool keeps a separate
// copy.
std::vector<TToolVariantGroup> createToolVariantGroups() {
    std::vector<TToolVariantGroup> groups;
    groups.emplace_back(
        B::btnSelectionTools, "popupMenuSelectionTools",
        std::vector<TToolVariant>{
            variant("menuItemRectangularSelection", T::tlRectangleSelection, 136,
                    "STRING_CONST.tool.rectangularSelection.toolbox.hint", "shortCutRectangularSelection"),
            variant("menuItemOvalSelection", T::tlOvalSelection, 140,
                    "STRING_CONST.tool.ovalSelection.toolbox.hint", "shortCutOvalSelection"),
            variant("menuItemPolygonSelection", T::tlPolygonSelection, 148,
                    "STRING_CONST.tool.polygonSelection.toolbox.hint", "shortCutPolygonSelection"),
            variant("menuItemMagicWandSelection", T::tlMagicWandSelection, 152,
                    "STRING_CONST.tool.magicWandSelection.toolbox.hint", "shortCutMagicWandSelection"),
            variant("menuItemTileSelectionTool", T::tlTileSelection, 72,
                    "STRING_CONST.tool.tileSelection.toolbox.hint", "shortCutTileSelectionTool")});
    groups.emplace_back(
        B::btnFreehandPaintTools, "popupMenuFreeDrawTools",
        std::vector<TToolVariant>{
            variant("miPaintContinuous", T::tlPaintContinuous, 4,
                    "STRING_CONST.tool.paintContinuous.toolbox.hint", "shortCutPaintContinuous"),
            variant("miPaintDotted", T::tlPaintDotted, 0, "STRING_CONST.tool.paintDotted.toolbox.hint",
                    "shortCutPaintDotted"),
            variant("miAirbrush", T::tlSpray, 24, "STRING_CONST.tool.airBrush.toolbox.hint",
                    "shortCutAirBrush")});
    groups.emplace_back(
        B::btnLineTools, "popupMenuLineTools",
        std::vector<TToolVariant>{
            variant("miLine", T::tlline, 8, "STRING_CONST.0220", "shortCutDrawLine"),
            variant("miCurve", T::tlCurve, 20, "STRING_CONST.0223", "shortCutDrawCurve"),
            variant("miPolygon", T::tlPolygon, 12, "STRING_CONST.0221", "shortCutDrawPolygon"),
            variant("miFilledPolygon", T::tlFilledPolygon, 16, "STRING_CONST.0222",
                    "shortCutDrawFilledPolygon")});
    groups.emplace_back(
        B::btnRectangleTools, "popupMenuRectangleTools",
        std::vector<TToolVariant>{
            variant("miRectangle", T::tlRectangle, 28, "STRING_CONST.0224", "shortCutDrawRectangle"),
            variant("miFilledRectangle", T::tlFilledRectangle, 32, "STRING_CONST.0225",
                    "shortCutDrawFilledRectangle")});
    groups.emplace_back(B::btnCircleTools, "popupMenuCircleTools",
                        std::vector<TToolVariant>{
                            variant("miCircle", T::tlOval, 36, "STRING_CONST.0226", "shortCutDrawOval"),
                            variant("miFilledCircle", T::tlFilledOval, 40,
                                    "STRING_CONST.tool.filledOval.toolbox.hint", "shortCutDrawFilledOval")});
    groups.emplace_back(
        B::btnBrushPickTools, "popupMenuBrushPickupTools",
        std::vector<TToolVariant>{variant("miRectangularPickup", T::tlRectangularBrushPickup, 44,
                                          "STRING_CONST.tool.rectangularBrushPickup.toolbox.hint",
                                          "shortCutPickBrushRectangleSelection"),
                                  variant("miFreehandPickup", T::tlPolygonalBrushPickup, 52,
                                          "STRING_CONST.022C", "shortCutPickBrushPolygonSelection"),
                                  variant("miMagicWandPickup", T::tlMagicWandBrushPickup, 56,
                                          "STRING_CONST.1007", "shortCutPickBrushMagicWand")});
    return groups;
}

std::optional<TToolboxButton> toolboxButtonOfTool(TToolIdentifier tool) {
    // A private copy that is used only to test membership, so its checked state never matters.
    static const std::vector<TToolVariantGroup> groups = createToolVariantGroups();
    for (const TToolVariantGroup& group : groups)
        if (group.contains(tool)) return group.getButton();
    // Tools outside every group map to their single-tool buttons; any other tool has no button and
    // gives nullopt.
    switch (tool) {
    case T::tlMagnify:
        return B::btnMagnifyTool;
    case T::tlPipette:
        return B::btnColorPickerTool;
    case T::tlfloodfill:
        return B::btnFillTool;
    case T::tlMoveCanvas:
        return B::btnMoveCanvasTool;
    case T::tlCrop:
        return B::btnCropTool;
    case T::tlMoveLayer:
        return B::btnMoveTool;
    default:
        return std::nullopt;
    }
}

// ---------------------------------------------------------------------------
// Toggles and requests

namespace {

bool isFloatingSelectionActive(const TProject& project) {
    const TProjectPartFactories& factories = getProjectPartFactories();
    // The factory hook is optional: without it, or without a floating pixel definition, no
    // floating selection counts as active.
    return project.getFloatingPixelDefinition() != nullptr &&
           factories.isFloatingSelectionActive != nullptr &&
           factories.isFloatingSelectionActive(*project.getFloatingPixelDefinition());
}

void sendUiUpdate(const void* sender, TUiUpdateElementsSet elements) {
    processAppEventNow(std::make_unique<TUiUpdateEvent>(sender, elements));
}

} // namespace

TToolboxCommands::TToggleResult TToolboxCommands::setLockGridEnabled(TProject* project, bool enabled,
                                                                     const void* sender) {
    // Snap grid and symmetry exclude each other: turning the grid on while symmetry is on is
    // refused with trClash and no event is sent; turning it off is always allowed.
    if (enabled && project && project->getSymmetry().getEnabled()) return TToggleResult::trClash;
    if (project) {
        project->getLockGrid().Enabled = enabled;
        // The pattern preview shows the snapped pattern; the whole picture is shown anew.
        if (project->isPatternDrawingEnabled())
            project->restoreFramePlanes(0, 0, project->getWidth(), project->getHeight());
        if (TDrawingFramework* framework = getDrawingFramework())
            framework->updateViews(TViewUpdateMode::vumOverlaysOnly);
    }
    // Sent even without a project, which then returns trNoProject.
    sendUiUpdate(sender, {TUiUpdateElements::ueSnapGridStateChanged});
    return project ? TToggleResult::trChanged : TToggleResult::trNoProject;
}

TToolboxCommands::TToggleResult TToolboxCommands::setSymmetryEnabled(TProject* project, bool enabled,
                                                                     const void* sender) {
    if (!project) return TToggleResult::trNoProject;
    // The same rule the other way round: turning symmetry on while the grid is on clashes.
    if (enabled && project->getLockGrid().Enabled) return TToggleResult::trClash;
    project->getSymmetry().setEnabled(enabled);
    sendUiUpdate(sender, {TUiUpdateElements::ueSymmetrySettings});
    // The whole canvas is queued for an overlay update and the pending updates are processed at
    // once.
    if (TDrawingFramework* framework = getDrawingFramework()) {
        framework->includeForViewUpdate(TViewUpdateMode::vumOverlaysOnly,
                                        TRectangle::fromValues(project->getWidth(), project->getHeight()));
        framework->processPendingViewUpdates();
    }
    return TToggleResult::trChanged;
}

TToolboxCommands::TFixBackgroundResult TToolboxCommands::toggleFixedBackground(TProject* project) {
    if (!project) return TFixBackgroundResult::fbNoProject;
    // Releasing needs no checks. Fixing needs an active layer with frames, and a false from
    // fixBackGround is reported as fbNoMemory.
    if (project->isBackgroundFixed()) {
        project->fixBackGround(false);
        return TFixBackgroundResult::fbReleased;
    }
    const TProjectLayer* layer = project->getLayerStack().getActiveLayer();
    if (!layer || !layer->hasFrames()) return TFixBackgroundResult::fbNoFrames;
    return project->fixBackGround(true) ? TFixBackgroundResult::fbFixed : TFixBackgroundResult::fbNoMemory;
}

bool TToolboxCommands::toggleSelectionState(TProject* project, const std::function<bool()>& confirmEmpty) {
    if (!project) return false;
    TPixelSelection& selection = project->getPixelSelection();
    // Switching the selection off is recorded as a simple undo operation on the active frame;
    // switching it on records nothing.
    if (selection.getActive()) {
        project->enablePixelSelection(false);
        TOperationUtil::saveSimpleOperation(project, TSimpleOperationType::sotDisableMask,
                                            project->getActiveFrameIndex(), project->getActiveFrameIndex());
    } else {
        project->restorePixelSelection();
        // An empty selection locks every pixel: only on the user's word.
        if (selection.getActive() && selection.isEmpty() && !isFloatingSelectionActive(*project) &&
            !(confirmEmpty && confirmEmpty()))
            project->enablePixelSelection(false);
    }
    // Sent after either branch; the result is true whenever a project exists.
    sendUiUpdate(nullptr,
                 {TUiUpdateElements::ueCanvasOverlaysChanged, TUiUpdateElements::uePixelSelectionChanged});
    return true;
}

TFrameLayerSelection TToolboxCommands::clearRequesterLayerSelection(const TProject& project) {
    // Counts the selected layers of every type: 0 or 1 gives flsCurrent, 2 or more gives
    // flsSelected.
    const int32_t selected =
        project.getLayerStack().getLayerCount(TFrameLayerSelection::flsSelected, TLayerTypeSet::all(), {});
    return selected < 2 ? TFrameLayerSelection::flsCurrent : TFrameLayerSelection::flsSelected;
}

} // namespace qv
