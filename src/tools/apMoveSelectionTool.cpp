/*
 * Moves the pixel selection mask, not the pixels, by dragging. startDrawing copies the mask's
 * bounding portion and backs the mask up; each move step clears the portion's old place and writes
 * the copy at the new one. finish records the changed area in history, or restores it from the
 * backup when the record fails; stop restores it from the backup. controlTemporaryMoveTool lends
 * this tool out while the cursor hovers over selected pixels under an idle selection tool, and
 * takes it back otherwise. processKeyToggle handles the cancel and finish shortcuts and checks the
 * hover again after key changes.
 */
#include "tools/apMoveSelectionTool.h"

#include <cmath>
#include <memory>

#include "appframe/apKeyboardShortCuts.h"
#include "appframe/laLanguageManagement.h"
#include "canvas/apDrawingAreaView.h"
#include "canvas/apDrawingFramework.h"
#include "document/history/hiOperationUtil.h"
#include "document/project/prProject.h"
#include "document/selection/apPixelSelection.h"
#include "events/apAppEventQueue.h"
#include "platform/apKeyState.h"
#include "tools/framework/apCursorActionProcessor.h"
#include "tools/framework/apInputUtils.h"
#include "tools/framework/apToolManager.h"
#include "tools/framework/apToolUtils.h"

namespace qv {

namespace {

// Cursor id used whenever the base cursor is the default.
constexpr TCursor cMoveSelectionCursor = 58;

// The tools that lend the cursor to the selection mover while they hover.
bool isSelectionMoverHost(const TCanvasTool* tool) {
    // Only the four selection tools lend the cursor; any other tool, or none, does not.
    if (tool == nullptr) return false;
    switch (tool->getId()) {
    case TToolIdentifier::tlRectangleSelection:
    case TToolIdentifier::tlOvalSelection:
    case TToolIdentifier::tlPolygonSelection:
    case TToolIdentifier::tlMagicWandSelection:
        return true;
    default:
        return false;
    }
}

// The position lies on a selected pixel of the picture.
bool isOnSelectedPixel(const TProject& project, const TPixelSelection& selection,
                       const TFloatPoint& position) {
    // The bounds check comes before getValue, so the mask is read only inside the picture.
    if (position.isEmpty()) return false;
    const TPoint pixel = position.intPoint(false);
    if (!project.getSizeAsRectangle().isInArea(pixel)) return false;
    const TBooleanMap* mask = selection.getMap();
    return selection.getActive() && mask != nullptr && mask->getValue(pixel.x, pixel.y);
}

void postSelectionOverlaysChanged() {
    processAppEventNow(
        std::make_unique<TUiUpdateEvent>(TUiUpdateElementsSet{TUiUpdateElements::ueCanvasOverlaysChanged}));
}

} // namespace

// Layer visibility and locks are not consulted: the tool writes only the selection mask.
TMoveSelectionTool::TMoveSelectionTool(TDrawingFramework* drawingFramework) : TCanvasTool(drawingFramework) {
    FRespectLayerVisibility = false;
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

TMoveSelectionTool::~TMoveSelectionTool() = default;

std::string TMoveSelectionTool::getHint() const {
    return getText("STRING_CONST.tool.moveSelection.usage.hint");
}

TCursor TMoveSelectionTool::getCursor() const {
    const TCursor cursor = TCanvasTool::getCursor();
    return cursor == crDefault ? cMoveSelectionCursor : cursor;
}

bool TMoveSelectionTool::prepare() {
    const bool prepared = TCanvasTool::prepare();
    reset();
    return prepared;
}

// Drops the portion copy and marks the start position, offset and portion area as undefined.
void TMoveSelectionTool::reset() {
    TCanvasTool::reset();
    FFloatingSelectionPortion.reset();
    FFDragStartPosition = TFloatPoint::asEmpty();
    FFloatingSelectionPortionInitialOffset = TPoint{kUndefinedCoordinate, kUndefinedCoordinate};
    FPortionArea = TRectangle::emptyRectangle();
}

bool TMoveSelectionTool::isTemporary() const {
    const TToolManager* manager = getToolManager();
    return manager != nullptr && manager->getTemporaryTool() == this;
}

// Returns true only when this call lent the tool out. Any case where the conditions fail releases
// the tool if it is lent out, and returns false.
bool TMoveSelectionTool::controlTemporaryMoveTool(TPixelSelection& pixelSelection,
                                                  const TFloatPoint& position) {
    TToolManager* manager = getToolManager();
    TProject* project = getActiveProject();
    TDrawingFramework* framework = getDrawingFramework();
    if (manager == nullptr) return false;
    const TCanvasTool* host = manager->getActiveTool(true);
    const TCanvasTool* inUse = manager->getActiveTool(false);
    // A held shortcut other than none or this tool's own one belongs to something else.
    const TShortCut heldShortCut = framework != nullptr ? framework->getActiveShortCut() : 0;
    // A tool in the middle of its work (a drag, or polygon points placed)
    // keeps the cursor.
    const bool hostIdle = host != nullptr && host->getActiveDrawAction() == TCursorDrawAction::cdaNone &&
                          host->getInitialDrawAction() == TCursorDrawAction::cdaNone;
    const bool inUseIdle = inUse == nullptr || inUse->getActiveDrawAction() == TCursorDrawAction::cdaNone;
    // Shift, Ctrl or Alt held over the selection mean adding to it,
    // taking from it or the layer mover: the selection tool keeps the cursor.
    const bool modifierHeld = TInputUtils::isKeyDown(vk::Shift) || TInputUtils::isKeyDown(vk::Control) ||
                              TInputUtils::isKeyDown(vk::Menu);
    // Floating pixels block the mover. Every condition must hold at once.
    const bool applies = project != nullptr && !modifierHeld &&
                         (heldShortCut == 0 || heldShortCut == FTemporaryActivationShortCut) &&
                         isOnSelectedPixel(*project, pixelSelection, position) && hostIdle && inUseIdle &&
                         !TToolUtils::isFloatingSelectionActive(*project);
    if (applies) {
        // Already lent out, or a host that is not a selection tool: nothing changes.
        if (manager->getTemporaryTool() == this || !isSelectionMoverHost(host)) return false;
        manager->setTemporaryTool(this, framework != nullptr ? framework->getActiveDrawingArea() : nullptr,
                                  true);
        return true;
    }
    if (isTemporary()) manager->releaseTemporaryTool();
    return false;
}

// Example: a press at (40.6, 30.2), the cursor at (45.1, 28.0) and an initial offset of (12, 8)
// give floor(4.5) = 4 and floor(-2.2) = -3, so the top left is (16, 5) before tile snapping; the
// size is the portion's size.
TRectangle TMoveSelectionTool::getMovedArea(const TFloatPoint& pos) const {
    if (!FFloatingSelectionPortion || FFDragStartPosition.isEmpty() || pos.isEmpty())
        return TRectangle::emptyRectangle();
    TPoint topLeft{
        int32_t(std::floor(pos.Fx - FFDragStartPosition.Fx)) + FFloatingSelectionPortionInitialOffset.x,
        int32_t(std::floor(pos.Fy - FFDragStartPosition.Fy)) + FFloatingSelectionPortionInitialOffset.y};
    if (TProject* project = getActiveProject()) TToolUtils::snapToTilePixelPos(*project, topLeft);
    return TRectangle::fromValues(topLeft, FFloatingSelectionPortion->getSize().width,
                                  FFloatingSelectionPortion->getSize().height);
}

// Only a foreground press on an active mask with a position starts a drag; anything else resets.
void TMoveSelectionTool::startDrawing(const TFloatPoint& projectPos) {
    TProject* project = getActiveProject();
    TPixelSelection* selection = project != nullptr ? &project->getPixelSelection() : nullptr;
    TBooleanMap* mask = selection != nullptr ? selection->getMap() : nullptr;
    if (FActiveDrawAction != TCursorDrawAction::cdaForeground || mask == nullptr || !selection->getActive() ||
        projectPos.isEmpty()) {
        reset();
        return;
    }
    // The smallest rectangle around the set bits. An empty mask gives nothing to move.
    const TRectangle portionArea = mask->getMinArea();
    if (portionArea.isEmpty()) {
        reset();
        return;
    }
    FFloatingSelectionPortion = mask->createCopy(portionArea);
    if (!FFloatingSelectionPortion) {
        reset();
        return;
    }
    // The backup is what the drag is recorded against and what a cancel
    // brings back: it must hold the mask as the press found it.
    project->backupPixelSelection();
    // At the press the movement is zero, so the first moveStep puts the portion at its own place,
    // or at its snapped place.
    FFloatingSelectionPortionInitialOffset = portionArea.getTopLeft();
    FFDragStartPosition = projectPos;
    FPortionArea = portionArea;
    // Seeded with the portion's place, so finish and stop also cover the spot the selection left.
    FModifiedArea = portionArea;
    moveStep(projectPos);
}

// Moves inside one pixel are dropped.
void TMoveSelectionTool::continueDrawing(const TFloatPoint& projectPos) {
    if (!FPreviousPosition.isEmpty() && !projectPos.isEmpty() &&
        FPreviousPosition.intPoint(false) == projectPos.intPoint(false))
        return;
    moveStep(projectPos);
}

void TMoveSelectionTool::moveStep(const TFloatPoint& pos) {
    if (!pos.isEmpty()) processAppEventNow(std::make_unique<TCursorPositionInfoEvent>(pos, false));
    TProject* project = getActiveProject();
    // Without a drag, the step only checks whether the tool should be lent out or taken back.
    if (FActiveDrawAction != TCursorDrawAction::cdaForeground) {
        if (project != nullptr) controlTemporaryMoveTool(project->getPixelSelection(), pos);
        return;
    }
    TBooleanMap* mask = project != nullptr ? project->getPixelSelection().getMap() : nullptr;
    const TRectangle area = getMovedArea(pos);
    // getMovedArea is empty before startDrawing set a portion, so stray steps do nothing.
    if (mask == nullptr || area.isEmpty()) return;
    processAppEventNow(std::make_unique<TObjectSizeInfoEvent>(area));
    const TRectangle formerArea = FPortionArea;
    // An unchanged area skips the mask writes; only the info event and the views are refreshed.
    if (area != formerArea) {
        // Outside the portion's place the mask is clear during the drag:
        // clearing that place and writing the new one moves every bit.
        mask->fill(formerArea, false);
        mask->setValues(area.left, area.top, *FFloatingSelectionPortion);
        FPortionArea = area;
    }
    // The union of every place so far is what finish records and stop restores.
    FModifiedArea.include(area);
    TDrawingFramework* framework = getDrawingFramework();
    if (framework == nullptr) return;
    // The outline is drawn around the pixels: one more on every side.
    for (TRectangle changed : {formerArea, area})
        framework->includeForViewUpdate(TViewUpdateMode::vumOverlaysOnly, changed.increase(1));
    framework->repositionViews(area, true);
    refreshCursorAndViews();
}

void TMoveSelectionTool::finish() {
    TProject* project = getActiveProject();
    TRectangle area = FModifiedArea;
    // A portion dragged partly off the picture is recorded only inside it.
    if (project != nullptr) area.clip(project->getSizeAsRectangle());
    if (project == nullptr || area.isEmpty()) {
        reset();
        return;
    }
    // On success the backup is refreshed for that area, so the next drag's backup matches the new
    // mask.
    if (TOperationUtil::savePixelSelectionData(project, area, true, false)) {
        project->backupPixelSelection(area);
    } else {
        // Not recorded (the record has told the user why): the selection
        // goes back to where it was, rather than moving without an undo.
        project->restorePixelSelectionFromBackup(area);
    }
    processAppEventNow(std::make_unique<TObjectSizeInfoEvent>());
    postSelectionOverlaysChanged();
    reset();
    if (TDrawingFramework* framework = getDrawingFramework()) framework->processPendingViewUpdates();
}

// Only a drag that took a portion restores the mask. startDrawing took the backup before any
// change.
void TMoveSelectionTool::stop(bool /*toolSwitch*/) {
    TProject* project = getActiveProject();
    TRectangle area = FModifiedArea;
    if (project != nullptr && FFloatingSelectionPortion) {
        area.clip(project->getSizeAsRectangle());
        if (!area.isEmpty()) {
            project->restorePixelSelectionFromBackup(area);
            postSelectionOverlaysChanged();
        }
    }
    reset();
}

bool TMoveSelectionTool::processKeyToggle(uint16_t& key, TShiftState extraKeys, bool down) {
    // Cancel and finish act on key release and end the key handling.
    if (!down) {
        if (activeShortcutMatches("shortCutCancelOperation", key, extraKeys)) {
            stop(false);
            return true;
        }
        if (activeShortcutMatches("shortCutFinishOperation", key, extraKeys)) {
            finish();
            return true;
        }
    }
    TToolManager* manager = getToolManager();
    if (manager == nullptr) return false;
    // A running drag keeps the cursor until the button goes up.
    if (FActiveDrawAction != TCursorDrawAction::cdaNone) return false;
    // A tool lent out by hover (no hold shortcut) goes back on any key release.
    if (!down && isTemporary() && FTemporaryActivationShortCut == 0) {
        // The selection tool underneath gets the cursor back and reads the
        // keys anew.
        manager->releaseTemporaryTool();
        return true;
    }
    TDrawingFramework* framework = getDrawingFramework();
    const TFloatPoint mouse = framework != nullptr ? framework->getMouseProjectPos() : FCurrentPosition;
    // The mouse is checked again under the new key state, which may lend the tool out or take it
    // back.
    if (TProject* project = getActiveProject()) controlTemporaryMoveTool(project->getPixelSelection(), mouse);
    TCanvasTool* now = manager->getActiveTool(false);
    // The key goes on to the tool now in use, so a tool that just got the cursor back sees the
    // change.
    if (now != nullptr && now != this) now->processKeyToggle(key, extraKeys, down);
    return false;
}

} // namespace qv
