/*
 * Keeps one selection tool's modification mode and undo flag next to a reference to that tool,
 * reading modifier keys either from the key event being handled or from the global key-state
 * tracker. Shift is tested before the deselect key, so holding both gives smAdd.
 * resetSelectionOnInitialStartDraw sets FExecuteUndoOnStop after appending its clearing step; stop
 * consumes that flag to take the step back, while finish only drops it. Mode changes are pushed to
 * listeners through a tool canvas-options event carrying the tool's id.
 */
#include "tools/apSelectionToolsExtraBehavior.h"

#include <memory>
#include <string>

#include "appframe/apKeyboardShortCuts.h"
#include "appframe/laLanguageManagement.h"
#include "core/apBooleanMap.h"
#include "core/apLogging.h"
#include "document/history/hiOperationHistory.h"
#include "document/history/selection/hiPixelSelectionOperation.h"
#include "document/project/prProject.h"
#include "document/selection/apPixelSelection.h"
#include "events/apAppEventQueue.h"
#include "platform/apKeyState.h"
#include "tools/framework/apDrawTool.h"
#include "tools/framework/apToolEvents.h"
#include "tools/framework/apToolManager.h"

namespace qv {

namespace selectionextra {

// The plain modifier code of a sided one.
uint16_t plainSelectionModifierKey(uint16_t key) {
    // Left and right variants collapse to Shift, Control and Menu so they compare equal to the
    // codes getDeselectExtraKey and modeFromKeys test; any other key passes through unchanged,
    // e.g. LControl gives Control.
    switch (key) {
    case vk::LShift:
    case vk::RShift:
        return vk::Shift;
    case vk::LControl:
    case vk::RControl:
        return vk::Control;
    case vk::LMenu:
    case vk::RMenu:
        return vk::Menu;
    default:
        return key;
    }
}

} // namespace selectionextra

TSelectionToolsExtraBehavior::TSelectionToolsExtraBehavior(TDrawTool& selectionTool)
    : FSelectionTool(selectionTool) {
    // Sets smReset and clears the shape-options flag; FExecuteUndoOnStop keeps its in-class false
    // here.
    reset();
}

void TSelectionToolsExtraBehavior::reset() {
    FSelectionModificationMode = TSelectionModificationMode::smReset;
    FAllowExtraKeysForShapeOptions = false;
}

// Worked out on every call from the active shortcut table, so rebinding the layer mover changes
// the subtract key without any stored state.
uint8_t TSelectionToolsExtraBehavior::getDeselectExtraKey() {
    // The layer mover on Alt alone leaves Ctrl to subtract.
    const bool moverOnAlt =
        activeShortcutMatches("shortCutTemporaryLayerMover", vk::Menu, TShiftState{TShiftStateItem::ssAlt});
    return moverOnAlt ? vk::Control : vk::Menu;
}

std::string TSelectionToolsExtraBehavior::getDeselectKeyDisplayText() {
    // Picks whichever single-key shortcut text matches the key getDeselectExtraKey returns.
    return shortCutToDisplayText(getDeselectExtraKey() == vk::Control ? shortCutCtrlOnly : shortCutAltOnly);
}

// For its own key the event is trusted over the tracker, which may not yet reflect this press or
// release; e.g. an RShift release tested for Shift yields false even if the tracker still reports
// Shift down. Other keys, and calls with eventKnown false, use the tracker.
bool TSelectionToolsExtraBehavior::isKeyHeld(uint8_t key, uint16_t eventKey, bool down, bool eventKnown) {
    if (eventKnown && selectionextra::plainSelectionModifierKey(eventKey) == key) return down;
    return getKeyStateTracker().isKeyDown(key);
}

TSelectionToolsExtraBehavior::TSelectionModificationMode
TSelectionToolsExtraBehavior::modeFromKeys(uint16_t eventKey, bool down, bool eventKnown) const {
    if (isKeyHeld(vk::Shift, eventKey, down, eventKnown)) return TSelectionModificationMode::smAdd;
    if (isKeyHeld(getDeselectExtraKey(), eventKey, down, eventKnown))
        return TSelectionModificationMode::smSubtract;
    return TSelectionModificationMode::smReset;
}

bool TSelectionToolsExtraBehavior::processKeyToggle(uint16_t key, TShiftState /*extraKeys*/, bool down) {
    const uint16_t plain = selectionextra::plainSelectionModifierKey(key);
    // While a stroke runs the mode stays frozen: releasing Shift or the deselect key, or pressing
    // one during a smReset stroke, unlocks the shape options for the rest of the stroke, and the
    // key is never consumed.
    if (FSelectionTool.getInitialDrawAction() != TCursorDrawAction::cdaNone) {
        if ((!down || FSelectionModificationMode == TSelectionModificationMode::smReset) &&
            (plain == vk::Shift || plain == getDeselectExtraKey()))
            FAllowExtraKeysForShapeOptions = true;
        return false;
    }
    // While idle the mode is recomputed with this event's key; true only on a real change, so the
    // caller refreshes the cursor only then.
    const TSelectionModificationMode mode = modeFromKeys(key, down, true);
    if (mode == FSelectionModificationMode) return false;
    FSelectionModificationMode = mode;
    return true;
}

void TSelectionToolsExtraBehavior::refreshModeFromKeyState() {
    // Skipped during a stroke so the mode chosen at the press is kept; key 0 with eventKnown false
    // makes only the tracker count, and listeners hear only of an actual change.
    if (FSelectionTool.getInitialDrawAction() != TCursorDrawAction::cdaNone) return;
    const TSelectionModificationMode mode = modeFromKeys(0, false, false);
    if (mode == FSelectionModificationMode) return;
    FSelectionModificationMode = mode;
    announceCanvasOptionsChanged();
}

TCursorDrawAction TSelectionToolsExtraBehavior::startDrawAction(TCursorDrawAction drawAction,
                                                                bool applySubtractToInitialDrawAction) const {
    // Only a foreground stroke becomes background; a stroke begun with the other button is left as
    // it is, and without the flag every mode passes the action through.
    if (applySubtractToInitialDrawAction && drawAction == TCursorDrawAction::cdaForeground &&
        FSelectionModificationMode == TSelectionModificationMode::smSubtract)
        return TCursorDrawAction::cdaBackground;
    return drawAction;
}

void TSelectionToolsExtraBehavior::processStartDraw(bool applySubtractToInitialDrawAction) {
    // Both the initial and the active draw action are changed, so the whole stroke clears mask
    // bits; the announcement is sent whether or not anything changed.
    if (applySubtractToInitialDrawAction &&
        FSelectionTool.getActiveDrawAction() == TCursorDrawAction::cdaForeground &&
        FSelectionModificationMode == TSelectionModificationMode::smSubtract) {
        FSelectionTool.setInitialDrawAction(TCursorDrawAction::cdaBackground);
        FSelectionTool.setActiveDrawAction(TCursorDrawAction::cdaBackground);
    }
    announceCanvasOptionsChanged();
}

TRectangle TSelectionToolsExtraBehavior::resetSelectionOnInitialStartDraw(TPixelSelection& pixelSelection) {
    // Every early return below gives an empty rectangle, meaning nothing was cleared and no undo
    // step or combined operation was opened.
    const TRectangle none = TRectangle::emptyRectangle();
    TProject* project = FSelectionTool.getActiveProject();
    if (project == nullptr || !FSelectionTool.modifiesPixelSelection()) return none;
    // Keys held at this moment keep the old selection, whatever the mode says.
    if (isKeyHeld(vk::Shift, 0, false, false) || isKeyHeld(getDeselectExtraKey(), 0, false, false))
        return none;
    if (!pixelSelection.getActive() || pixelSelection.getMap() == nullptr) return none;
    if (FSelectionTool.getActiveDrawAction() != TCursorDrawAction::cdaForeground) return none;
    // Only the bounding area of set bits is recorded, so the history keeps just the part that
    // changes; a map with no set bits gives an empty area and no step.
    const TRectangle area = pixelSelection.getMap()->getMinArea(pixelSelection.getMap()->getSize());
    if (area.isEmpty()) return none;

    TOperationHistory& history = project->getOperationHistory();
    auto operation = std::make_unique<TPixelSelectionOperation>(&history, "");
    // A record that could not be written is reported by the operation; the
    // selection then stays, since the clearing could not be taken back.
    if (!operation->storeModification(area, false) || !operation->getContainsChanges()) return none;
    // The mask is copied before clearing so a failed redo record can put the old bits back
    // exactly.
    TBooleanMap kept;
    if (!kept.assign(*pixelSelection.getMap())) return none;
    pixelSelection.clear();
    // The state after the clearing is recorded now, while the selection is
    // on and empty: a redo then clears and leaves it on for the stroke's own
    // change, instead of switching it off with the old mask kept for later.
    if (!operation->storeSelectionRedoData()) {
        // Restores the copied bits at the origin and backs the selection up; the operation is
        // destroyed with its unique_ptr and never reaches the history.
        pixelSelection.getMap()->setValues(0, 0, kept);
        pixelSelection.backup();
        return none;
    }
    FSelectionTool.includeModifiedArea(area);
    // The combined operation is opened before the append so the clearing sits inside it and the
    // stroke's own change joins the same undo step; the flag then lets stop undo it on cancel.
    history.openCombinedOperation();
    history.append(std::move(operation));
    FExecuteUndoOnStop = true;
    return area;
}

bool TSelectionToolsExtraBehavior::controlTemporarySelectionMoveTool(TPixelSelection& pixelSelection,
                                                                     const TFloatPoint& position) {
    // The selection mover is asked first and its acceptance returns true at once; otherwise the
    // layer mover gets the position, and the result is true whenever the manager's active tool is
    // no longer this selection tool. No manager gives false.
    TToolManager* manager = getToolManager();
    if (manager == nullptr) return false;
    if (TCanvasTool* selectionMover = manager->findTool(TToolIdentifier::tlMoveSelection))
        if (selectionMover->controlTemporaryMoveTool(pixelSelection, position)) return true;
    if (TCanvasTool* layerMover = manager->findTool(TToolIdentifier::tlMoveLayer))
        layerMover->controlTemporaryOnFloatingPixels(position);
    return manager->getActiveTool(false) != &FSelectionTool;
}

void TSelectionToolsExtraBehavior::stop() {
    TProject* project = FSelectionTool.getActiveProject();
    // Without a project the pending undo is forgotten, not performed.
    if (project == nullptr) {
        FExecuteUndoOnStop = false;
        return;
    }
    if (FExecuteUndoOnStop) {
        FExecuteUndoOnStop = false;
        TOperationHistory& history = project->getOperationHistory();
        // The clearing is the last step (in the combined operation the stroke
        // opened, or closed before the shape's handles came up): taken back
        // and dropped, it leaves no redo step that would clear again.
        if (history.isCombinedOperationOpen())
            history.rollbackCombinedOperation();
        else if (history.undo(nullptr))
            history.removeRedoOperations();
    }
    TPixelSelection& selection = project->getPixelSelection();
    // Checked whether or not anything was rolled back: an active selection with no set bits is
    // switched off and the UI told immediately.
    if (selection.getActive() && selection.isEmpty()) {
        project->enablePixelSelection(false);
        processAppEventNow(std::make_unique<TUiUpdateEvent>(
            TUiUpdateElementsSet{TUiUpdateElements::uePixelSelectionChanged}));
    }
}

void TSelectionToolsExtraBehavior::finish() {
    // Cleared first so a later stop cannot undo the clearing, which now belongs to the stored
    // stroke's step.
    FExecuteUndoOnStop = false;
    reset();
    announceCanvasOptionsChanged();
}

TCursor TSelectionToolsExtraBehavior::cursorForMode(TCursor resetCursor, TCursor addCursor,
                                                    TCursor subtractCursor) const {
    // smReset leaves the switch and falls to resetCursor below.
    switch (FSelectionModificationMode) {
    case TSelectionModificationMode::smAdd:
        return addCursor;
    case TSelectionModificationMode::smSubtract:
        return subtractCursor;
    case TSelectionModificationMode::smReset:
        break;
    }
    return resetCursor;
}

void TSelectionToolsExtraBehavior::announceCanvasOptionsChanged() const {
    // Processed immediately and tagged with the tool's id, so the event names which tool's cursor
    // and hint changed.
    processAppEventNow(std::make_unique<TToolEvent>(
        TToolEventElementsSet{TToolEventElements::teToolCanvasOptionsChanged}, FSelectionTool.getId()));
}

} // namespace qv
