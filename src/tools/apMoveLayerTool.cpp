/*
 * Drags pixels by lifting them into the project's floating selection and moving that selection's
 * offset with the cursor. startDrawing notes what the press found (an active pixel selection,
 * floating pixels) and may pick the layer under the cursor. The first foreground move step opens
 * one combined history step through openDragStep, lifts the pixels or leaves a copy, and records
 * the start position; every step then derives the offset from the press position. endDrag puts the
 * pixels down as the mode noted at the press requires, closes the step only if this drag opened it
 * (FDragProject), and resets. Key toggles and hovering over floating pixels lend the tool out as
 * the manager's temporary tool, or take it back.
 */
#include "tools/apMoveLayerTool.h"

#include <cmath>
#include <memory>
#include <vector>

#include "appframe/apMenuModel.h"
#include "appframe/laLanguageManagement.h"
#include "canvas/apDrawingAreaView.h"
#include "canvas/apDrawingFramework.h"
#include "document/history/hiOperationHistory.h"
#include "document/history/selection/hiFloatingSelectionCreateOperation.h"
#include "document/history/selection/hiFloatingSelectionMoveOperation.h"
#include "document/history/selection/hiPixelSelectionOperation.h"
#include "document/layers/laLayerUtils.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/layers/laProjectOverlays.h"
#include "document/project/prProject.h"
#include "document/selection/apFloatingPixelDefinition.h"
#include "document/selection/apFloatingSelectionUtils.h"
#include "document/selection/apPixelSelection.h"
#include "events/apAppEventQueue.h"
#include "platform/apKeyState.h"
#include "tools/apPickingToolServices.h"
#include "tools/framework/apCursorActionProcessor.h"
#include "tools/framework/apInputUtils.h"
#include "tools/framework/apToolEvents.h"
#include "tools/framework/apToolManager.h"
#include "tools/framework/apToolSettings.h"
#include "tools/framework/apToolUtils.h"

namespace qv {

namespace {

// Cursor ids returned by getCursor when the base cursor is the default: the first for a plain
// move, the second while the copy key is down.
constexpr TCursor cMoveLayerCursor = 53;
constexpr TCursor cMoveLayerCopyCursor = 56;

// Shift, Ctrl and Alt (vk::Menu). They count as this tool's own shortcuts, and while the tool is
// lent out they do not send it back.
bool isMoveLayerModifierKey(uint16_t key) {
    return key == vk::Shift || key == vk::Control || key == vk::Menu;
}

// Null whenever the floating selection is not active, even if the project holds a definition
// object, so callers can read null as "no floating pixels".
TFloatingPixelDefinition* activeFloatingPixels(TProject& project) {
    TFloatingPixelDefinition* definition = project.getFloatingPixelDefinition();
    return TToolUtils::isFloatingSelectionActive(project) ? definition : nullptr;
}

void postMoveLayerUiUpdate(TUiUpdateElementsSet elements) {
    processAppEventNow(std::make_unique<TUiUpdateEvent>(elements));
}

} // namespace

// Layer locks are not checked by the framework here; canApplyOperation and
// ensureSelectedLayersCanBeModifiedOrComplain check them instead. The tool does not let the layer
// mover be lent over itself.
TMoveLayerTool::TMoveLayerTool(TDrawingFramework* drawingFramework) : TCanvasTool(drawingFramework) {
    FRespectLayerVisibility = true;
    FRequiresLayerWithFrames = false;
    FRespectLayerLock = false;
    FAllowsTemporaryPipette = false;
    FAllowsTemporaryLayerMover = false;
    FAutoScroll = true;
    FSupportsDoubleClick = false;
    addCursorActionProcessor(std::make_unique<TCanvasPositionInfoProcessor>());
    addCursorActionProcessor(std::make_unique<TCanvasToolStartProcessor>(this));
    addCursorActionProcessor(std::make_unique<TDefaultToolCursorActionProcessor>(this));
}

// Strips the modifier bits. A hold shortcut made only of modifiers gives 0, and 0 turns the
// hold-key route off.
uint16_t TMoveLayerTool::getActivationKey() const {
    return uint16_t(FTemporaryActivationShortCut & ~scModifierMask);
}

// If the hold shortcut includes Ctrl, holding it would also read as the copy key, so the copy key
// becomes Alt. Otherwise it is Ctrl.
uint8_t TMoveLayerTool::getCopyKey() const {
    return (FTemporaryActivationShortCut & scCtrl) != 0 ? uint8_t(vk::Menu) : uint8_t(vk::Control);
}

bool TMoveLayerTool::isCopyKeyDown() const {
    return TInputUtils::isKeyDown(getCopyKey());
}

// True only while the manager has lent this tool out, not when it was picked from the toolbox.
bool TMoveLayerTool::isTemporary() const {
    const TToolManager* manager = getToolManager();
    return manager != nullptr && manager->getTemporaryTool() == this;
}

// The hint switches text while floating pixels exist. The display name of the copy key fills the
// text's argument.
std::string TMoveLayerTool::getHint() const {
    TProject* project = getActiveProject();
    const bool floating = project != nullptr && activeFloatingPixels(*project) != nullptr;
    return getTextWithArguments(floating ? "STRING_CONST.tool.moveLayer.usage.floatingSelectionActive.hint"
                                         : "STRING_CONST.tool.moveLayer.usage.hint",
                                {shortCutToDisplayText(getCopyKey())});
}

// A non-default base cursor wins (for example one that says the press is not allowed); only the
// default is replaced.
TCursor TMoveLayerTool::getCursor() const {
    const TCursor cursor = TCanvasTool::getCursor();
    if (cursor != crDefault) return cursor;
    return isCopyKeyDown() ? cMoveLayerCopyCursor : cMoveLayerCursor;
}

// Floating pixels can be moved whatever the layers are. Otherwise the tool needs at least one
// selected, unlocked frame layer, counting layers inside selected groups. cursorStartDraw uses
// this to refuse a press.
bool TMoveLayerTool::canApplyOperation() const {
    TProject* project = getActiveProject();
    if (project == nullptr) return false;
    if (activeFloatingPixels(*project) != nullptr) return true;
    using TType = TProjectLayer::TLayerType;
    using TOption = TProjectLayerStack::TFilterOption;
    return project->getLayerStack().getLayerCount(
               TFrameLayerSelection::flsSelected, TLayerTypeSet{TType::ltMultiFrame, TType::ltSingleFrame},
               {TOption::foNotLocked, TOption::foIncludeLayersOfSelectedGroups}) > 0;
}

// The key goes through pickingGenericKey with its modifier bits stripped, so a hold key pressed
// with modifiers still matches. Shift, Ctrl and Alt count as used whatever the hold key is.
bool TMoveLayerTool::isShortCutUsed(TShortCut shortCut) const {
    const uint16_t key = pickingGenericKey(uint16_t(shortCut & ~scModifierMask));
    const uint16_t activationKey = getActivationKey();
    return (activationKey != 0 && key == activationKey) || isMoveLayerModifierKey(key);
}

// Clears the per-drag state but not FDragProject. An open history step is ended only by
// closeDragStep or abandonDragStep.
void TMoveLayerTool::reset() {
    TCanvasTool::reset();
    FSelectionAvailableAtStart = false;
    FFDragStartFloatingSelectionOffset = TPoint{kUndefinedCoordinate, kUndefinedCoordinate};
    FFirstMoveDone = false;
    FIsLayerMoveMode = false;
    FFloatingSelectionActiveOnDragStart = false;
    FPositionStored = false;
}

// The base result is returned after the drag state is cleared, so a fresh tool starts with no
// stale press.
bool TMoveLayerTool::prepare() {
    const bool prepared = TCanvasTool::prepare();
    reset();
    return prepared;
}

// False for an empty position or when no floating selection is active; otherwise the definition's
// inSelection decides.
bool TMoveLayerTool::isOverFloatingPixels(const TFloatPoint& position) const {
    TProject* project = getActiveProject();
    if (project == nullptr || position.isEmpty()) return false;
    const TFloatingPixelDefinition* definition = activeFloatingPixels(*project);
    return definition != nullptr && definition->inSelection(position);
}

// ---------------------------------------------------------------------------
// Temporary use

void TMoveLayerTool::activateTemporaryOnKeyStroke(const TFloatPoint& position, uint16_t key) {
    // Without a manager or project there is nothing to lend the tool to.
    TToolManager* manager = getToolManager();
    TProject* project = getActiveProject();
    if (manager == nullptr || project == nullptr) return;
    TCanvasTool* underneath = manager->getActiveTool(true);
    TCanvasTool* inUse = manager->getActiveTool(false);
    // The tool is never stacked on itself, whether it is in use or lies underneath.
    if (inUse == this || underneath == this) return;
    const uint16_t activationKey = getActivationKey();
    // Only the hold key counts, and only when one is set.
    if (activationKey == 0 || pickingGenericKey(key) != activationKey) return;
    // The key must still be down at this moment, so a stroke already released does not activate
    // the tool.
    if (!TInputUtils::isKeyDown(uint8_t(activationKey))) return;
    // The cursor must lie on the picture: its pixel has to fall inside the project rectangle.
    if (position.isEmpty() || !project->getSizeAsRectangle().isInArea(position.intPoint(false))) return;
    // The tool underneath refuses if it uses the same shortcut itself, does not allow the layer
    // mover, or is in the middle of a drag.
    if (underneath != nullptr && (underneath->isShortCutUsed(FTemporaryActivationShortCut) ||
                                  !underneath->allowsTemporaryLayerMover() ||
                                  underneath->getActiveDrawAction() != TCursorDrawAction::cdaNone))
        return;
    // Another tool lent out just now must not be cut off in its own drag.
    if (inUse != nullptr && inUse->getActiveDrawAction() != TCursorDrawAction::cdaNone) return;
    // A shortcut the current tool uses for stereo drawing stays with that tool.
    if (manager->isShortCutUsedByCurrentToolForStereoDrawing(FTemporaryActivationShortCut)) return;
    TDrawingFramework* framework = getDrawingFramework();
    manager->setTemporaryTool(this, framework != nullptr ? framework->getActiveDrawingArea() : nullptr, true);
}

// Returns true when it took the cursor or let it go. In every other case, including a missing
// manager or project, it returns false.
bool TMoveLayerTool::controlTemporaryOnFloatingPixels(const TFloatPoint& position) {
    TToolManager* manager = getToolManager();
    if (manager == nullptr || getActiveProject() == nullptr) return false;
    const bool over = isOverFloatingPixels(position);
    if (over && !isTemporary()) {
        // The tool below any temporary one decides whether the layer mover may come in.
        TCanvasTool* underneath = manager->getActiveTool(true);
        // Another temporary tool (a held key's) keeps the cursor.
        if (manager->getTemporaryTool() != nullptr || underneath == this ||
            (underneath != nullptr && !underneath->allowsTemporaryLayerMover()))
            return false;
        TDrawingFramework* framework = getDrawingFramework();
        manager->setTemporaryTool(this, framework != nullptr ? framework->getActiveDrawingArea() : nullptr,
                                  true);
        return true;
    }
    // Letting go needs three things: the cursor has left the floating pixels, the hold key is up
    // (so a hold-key lending is not cut short by moving off the pixels), and no drag is running.
    const uint16_t activationKey = getActivationKey();
    const bool holdKeyDown = activationKey != 0 && TInputUtils::isKeyDown(uint8_t(activationKey));
    if (!over && isTemporary() && !holdKeyDown && FActiveDrawAction == TCursorDrawAction::cdaNone) {
        manager->releaseTemporaryTool();
        return true;
    }
    return false;
}

// Returns true only when this call released the temporary tool. The key is not changed here.
bool TMoveLayerTool::processKeyToggle(uint16_t& key, TShiftState extraKeys, bool down) {
    const uint16_t generic = pickingGenericKey(key);
    const bool modifier = isMoveLayerModifierKey(generic);
    bool released = false;
    TToolManager* manager = getToolManager();
    if (manager != nullptr && isTemporary()) {
        TDrawingFramework* framework = getDrawingFramework();
        // Falls back to the last known tool position when there is no framework.
        const TFloatPoint mouse = framework != nullptr ? framework->getMouseProjectPos() : FCurrentPosition;
        // Ctrl or Alt pressed over floating pixels keeps the tool, so the copy key can be used on
        // them.
        const bool keptByFloatingPixels = modifier && isOverFloatingPixels(mouse);
        const TCanvasTool* underneath = manager->getActiveTool(true);
        // The shortcut is built from the raw key and the extra keys, so the tool underneath sees
        // the combination the user pressed.
        const bool usedUnderneath =
            down && underneath != nullptr && underneath->isShortCutUsed(makeShortCut(key, extraKeys));
        const bool otherKeyPressed = down && !modifier;
        const bool holdKeyReleased = !down && generic == getActivationKey();
        // Any other key down, the hold key going up, or a key the tool underneath uses sends the
        // cursor back, unless the floating pixels keep it.
        if (!keptByFloatingPixels && (otherKeyPressed || holdKeyReleased || usedUnderneath)) {
            manager->releaseTemporaryTool();
            released = true;
        }
    }
    // Cursor and hint follow the copy key.
    if (generic == vk::Control || generic == vk::Menu)
        processAppEventNow(std::make_unique<TToolEvent>(
            TToolEventElementsSet{TToolEventElements::teToolCanvasOptionsChanged}, getId()));
    return released;
}

// ---------------------------------------------------------------------------
// The drag

void TMoveLayerTool::pickLayerAt(TProject& project, const TFloatPoint& position) {
    // Takes the topmost layer that is not transparent at the cursor pixel in the active frame. A
    // transparent spot changes nothing.
    if (position.isEmpty()) return;
    TProjectLayerStack& stack = project.getLayerStack();
    const TPoint pixel = position.intPoint(false);
    TProjectLayer* layer =
        stack.getFirstNonTransparentLayer(project.getActiveFrameIndex(), pixel.x, pixel.y, nullptr);
    if (layer == nullptr) return;
    // Shift flips the layer's own selected flag, then makes it active. The flag passed to
    // setActiveLayer differs between the two branches.
    if (TInputUtils::isShiftDown()) {
        layer->setIsSelected(!layer->isSelected());
        stack.setActiveLayer(layer, false);
    } else {
        stack.setActiveLayer(layer, !layer->isSelected());
    }
    TLayerUtils::openParentGroups(layer);
    // The selection flags were changed on the layer itself, so the stack reads them back before
    // the UI is told.
    stack.readSelectionStatesFromLayers();
    postMoveLayerUiUpdate({TUiUpdateElements::ueLayers});
}

// Only a real press is checked. A cdaNone call (hover) always goes on to the base.
void TMoveLayerTool::cursorStartDraw(TCursorDrawAction drawAction, const TFloatPoint& projectPos) {
    TProject* project = getActiveProject();
    // Every selected layer locked: the cursor says "not allowed", and the
    // press says why.
    if (project != nullptr && drawAction != TCursorDrawAction::cdaNone && !canApplyOperation()) {
        // Shows the reason to the user; reset leaves no press state, and the base is not called,
        // so no drag starts.
        TToolUtils::ensureSelectedLayersCanBeModifiedOrComplain(*project);
        reset();
        return;
    }
    TCanvasTool::cursorStartDraw(drawAction, projectPos);
}

// Without a project the press is dropped.
void TMoveLayerTool::startDrawing(const TFloatPoint& projectPos) {
    TProject* project = getActiveProject();
    if (project == nullptr) {
        reset();
        return;
    }
    const TFloatingPixelDefinition* floating = activeFloatingPixels(*project);
    FSelectionAvailableAtStart = project->getPixelSelection().getActive();
    FFirstMoveDone = false;
    FPositionStored = false;
    // Layer move mode means no pixel selection and no floating pixels. For example, a plain press
    // on a layer lifts the selected layers whole at the first move and fixates them at the
    // release.
    FIsLayerMoveMode = !FSelectionAvailableAtStart && floating == nullptr;
    if (floating != nullptr) FFDragStartFloatingSelectionOffset = floating->getOffset();
    // Auto-select is skipped while pixels float, so dragging them does not change the active
    // layer.
    if (floating == nullptr && moveLayer.autoSelectLayer) pickLayerAt(*project, projectPos);
    // The check runs after the pick, so it covers the layer just picked. On failure, reset drops
    // everything noted above.
    if (!TToolUtils::ensureSelectedLayersCanBeModifiedOrComplain(*project)) reset();
}

// Moves inside one pixel are dropped. For example, 10.2 to 10.7 stays on pixel 10, so no step is
// taken.
void TMoveLayerTool::continueDrawing(const TFloatPoint& projectPos) {
    if (!FPreviousPosition.isEmpty() && !projectPos.isEmpty() &&
        FPreviousPosition.intPoint(false) == projectPos.intPoint(false))
        return;
    moveStep(projectPos);
}

// Runs once per drag: a set FDragProject means this drag already opened its step.
void TMoveLayerTool::openDragStep(TProject& project) {
    if (FDragProject != nullptr) return;
    TOperationHistory& history = project.getOperationHistory();
    // A step some other work left open takes the drag in; only a step this
    // drag opened is closed by it.
    if (history.openCombinedOperation()) FDragProject = &project;
}

// The pointer is cleared first, so a repeated call does nothing. The step is closed only while its
// project is still the active one.
void TMoveLayerTool::closeDragStep() {
    TProject* project = FDragProject;
    FDragProject = nullptr;
    if (project != nullptr && project == getActiveProject())
        project->getOperationHistory().closeCombinedOperation();
}

// The same rule as closeDragStep, but what the drag recorded is rolled back instead of kept.
void TMoveLayerTool::abandonDragStep() {
    TProject* project = FDragProject;
    FDragProject = nullptr;
    if (project != nullptr && project == getActiveProject())
        project->getOperationHistory().rollbackCombinedOperation();
}

// Notes whether pixels already floated, because only then is nothing lifted. The history step is
// opened before any record is appended.
bool TMoveLayerTool::createFloatingSelection(TProject& project) {
    FFloatingSelectionActiveOnDragStart = activeFloatingPixels(project) != nullptr;
    openDragStep(project);
    TOperationHistory& history = project.getOperationHistory();
    TDrawingFramework* framework = getDrawingFramework();
    if (!FFloatingSelectionActiveOnDragStart) {
        if (project.getPixelSelection().getActive()) {
            // The mask as it is now: the release moves it along with the pixels.
            auto selectionRecord = std::make_unique<TPixelSelectionOperation>(&history, "");
            // A failed record of the mask aborts the lift, and the caller abandons the step.
            if (!selectionRecord->storeModification(false)) return false;
            history.append(std::move(selectionRecord));
        }
        // Without the copy key the pixels are cut from their layers. With it they stay and a copy
        // floats.
        const bool cut = !isCopyKeyDown();
        std::unique_ptr<TFloatingSelectionCreateOperation> lifted =
            TFloatingSelectionUtils::createFromSelection(project, cut, true);
        if (lifted) {
            const TRectangle affected = lifted->getOverallAffectedArea();
            history.append(std::move(lifted));
            postMoveLayerUiUpdate({TUiUpdateElements::uePixelSelectionChanged});
            // Cut pixels left their layers, so that area needs a full redraw, not just the
            // overlays.
            if (cut && framework != nullptr)
                framework->includeForViewUpdate(TViewUpdateMode::vumAll, affected);
        }
    }
    TFloatingPixelDefinition* floating = activeFloatingPixels(project);
    // Nothing could be lifted, for example because the selection was empty. Pending redraws are
    // flushed and the caller ends the drag.
    if (floating == nullptr) {
        if (framework != nullptr) framework->processPendingViewUpdates();
        FFirstMoveDone = false;
        return false;
    }
    FFDragStartFloatingSelectionOffset = floating->getOffset();
    // The overlay draws at the offset the drag starts from.
    if (IFloatingPixelsOverlay* overlay = findFloatingPixelsOverlay(project.getLayerStack().getOverlays(),
                                                                    kProjectFloatingSelectionOverlayId))
        overlay->setPlainModeOffset(FFDragStartFloatingSelectionOffset);
    if (std::unique_ptr<TFloatingSelectionPositionStoreOperation> position =
            TFloatingSelectionPositionStoreOperation::execute(&project))
        history.append(std::move(position));
    // The start position counts as recorded, so moveStep does not record it a second time.
    FPositionStored = true;
    if (framework != nullptr) framework->processPendingViewUpdates();
    return true;
}

void TMoveLayerTool::moveStep(const TFloatPoint& pos) {
    // A step needs both a previous and a current position.
    if (FPreviousPosition.isEmpty() || pos.isEmpty()) return;
    processAppEventNow(std::make_unique<TCursorPositionInfoEvent>(pos, false));
    TProject* project = getActiveProject();
    if (project == nullptr) return;
    TDrawingFramework* framework = getDrawingFramework();
    // Only a foreground drag moves pixels. Other draw actions only refresh the info events below.
    if (FActiveDrawAction == TCursorDrawAction::cdaForeground) {
        const bool floatingBefore = activeFloatingPixels(*project) != nullptr;
        if (floatingBefore) {
            // Floating pixels dragged for the first time with the copy key down are first stamped
            // onto the canvas.
            if (!FFirstMoveDone && !FPositionStored && isCopyKeyDown()) {
                // The drag leaves the pixels where they are as a copy.
                openDragStep(*project);
                TRectangle placed;
                bool recordFailed = false;
                // If placeToCanvas returns nothing and no record failed, the drag goes on without
                // leaving a copy.
                if (std::unique_ptr<TCombinedOperation> placing =
                        TFloatingSelectionUtils::placeToCanvas(*project, placed, &recordFailed)) {
                    project->getOperationHistory().append(std::move(placing));
                    if (framework != nullptr)
                        framework->includeForViewUpdate(TViewUpdateMode::vumAll, placed);
                } else if (recordFailed) {
                    // Nothing was placed (the record has told the user): no drag.
                    abandonDragStep();
                    reset();
                    return;
                }
            }
        } else if (!createFloatingSelection(*project)) {
            abandonDragStep();
            reset();
            return;
        }
        if (TFloatingPixelDefinition* floating = activeFloatingPixels(*project)) {
            if (floatingBefore && !FPositionStored) {
                // The place before the drag becomes undoable, with the drag
                // as one step.
                openDragStep(*project);
                if (std::unique_ptr<TFloatingSelectionPositionStoreOperation> position =
                        TFloatingSelectionPositionStoreOperation::execute(project))
                    project->getOperationHistory().append(std::move(position));
                FPositionStored = true;
            }
            const TRectangle formerArea = floating->getProjectArea();
            // Offset = whole-pixel cursor movement + the offset at the start. For example, a start
            // at (10.5, 20.5), the cursor at (13.2, 18.9) and a start offset of (100, 50) give
            // floor(2.7) = 2 and floor(-1.6) = -2, so (102, 48) before tile snapping.
            TPoint offset{
                int32_t(std::floor(pos.Fx - FStrokeStartPosition.Fx)) + FFDragStartFloatingSelectionOffset.x,
                int32_t(std::floor(pos.Fy - FStrokeStartPosition.Fy)) + FFDragStartFloatingSelectionOffset.y};
            TToolUtils::snapToTilePixelPos(*project, offset);
            floating->setOffset(offset);
            if (IFloatingPixelsOverlay* overlay = findFloatingPixelsOverlay(
                    project->getLayerStack().getOverlays(), kProjectFloatingSelectionOverlayId))
                overlay->setPlainModeOffset(offset);
            if (framework != nullptr) {
                // Both the old and the new area are redrawn, overlays only, because the pixels
                // still float above the layers.
                framework->includeForViewUpdate(TViewUpdateMode::vumOverlaysOnly, formerArea);
                framework->includeForViewUpdate(TViewUpdateMode::vumOverlaysOnly, floating->getProjectArea());
            }
            postMoveLayerUiUpdate({TUiUpdateElements::ueCanvasOverlaysChanged});
            FFirstMoveDone = true;
        }
    }
    // The info events report the floating area, or empty ones when nothing floats.
    if (const TFloatingPixelDefinition* floating = activeFloatingPixels(*project)) {
        processAppEventNow(std::make_unique<TObjectStartEndInfoEvent>(floating->getProjectArea()));
        processAppEventNow(std::make_unique<TObjectSizeInfoEvent>(floating->getProjectArea()));
    } else {
        processAppEventNow(std::make_unique<TObjectStartEndInfoEvent>());
        processAppEventNow(std::make_unique<TObjectSizeInfoEvent>());
    }
    if (framework != nullptr) framework->processPendingViewUpdates();
}

void TMoveLayerTool::endDrag() {
    TProject* project = getActiveProject();
    // Put-down work runs only if a press happened. A selection present at the press is applied
    // back; layer move mode fixates the lifted layers.
    if (FInitialDrawAction != TCursorDrawAction::cdaNone && project != nullptr) {
        if (FSelectionAvailableAtStart) TFloatingSelectionUtils::applySelectionToProject(*project, true);
        if (FIsLayerMoveMode) TFloatingSelectionUtils::fixate(*project, false, FSelectionAvailableAtStart);
        postMoveLayerUiUpdate({TUiUpdateElements::ueCanvasOverlaysChanged});
    }
    // The lift, the moves and the drop are one undo step; later edits are
    // steps of their own.
    closeDragStep();
    // reset comes after closeDragStep, which reads FDragProject; reset leaves that pointer alone
    // anyway.
    reset();
    if (TDrawingFramework* framework = getDrawingFramework()) framework->processPendingViewUpdates();
}

// endDrawing, finish and stop all run endDrag, so switching tools puts the pixels down just as a
// release does.
void TMoveLayerTool::endDrawing(const TFloatPoint& /*projectPos*/) {
    endDrag();
}

void TMoveLayerTool::finish() {
    endDrag();
}

void TMoveLayerTool::stop(bool /*toolSwitch*/) {
    endDrag();
}

} // namespace qv
