/*
 * Implements the crop tool as a two-phase state machine driven by FModificationMode. In the
 * selection phase the drag feeds the bounding rectangle definition through updateRectangle, which
 * posts position, size and start/end info events and moves the focused-rectangle and cross-dot
 * overlays. A release over a non-empty clipped rectangle calls enterHandles, which sets up the
 * resize-only handler on the canvas element stack, bookmarks the history and switches to the
 * handle phase. In that phase the handler's callbacks record each finished drag and reshape the
 * rectangle, while an event handler on the app event queue watches history, transformation and
 * snap-grid events. applyCrop stores the whole project, crops it, drops the handle steps and
 * appends the record as one combined step; reset returns everything to the selection phase.
 */
#include "tools/apCropTool.h"

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "appframe/apDlgNotification.h"
#include "appframe/apKeyboardShortCuts.h"
#include "appframe/laLanguageManagement.h"
#include "canvas/apCanvasElementStack.h"
#include "canvas/apDrawingAreaView.h"
#include "canvas/apDrawingFramework.h"
#include "canvas/apDrawingFrameworkServices.h"
#include "canvas/apFocusedRectangleCanvasOverlay.h"
#include "canvas/apPixelLineCanvasOverlay.h"
#include "canvas/apSharedCanvasElements.h"
#include "document/history/hiOperationHistory.h"
#include "document/history/layers/hiMultiLayerOperation.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/apTimeLine.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "platform/apKeyState.h"
#include "tools/apFourPointTransformationOperation.h"
#include "tools/framework/apCursorActionProcessor.h"
#include "tools/framework/apToolEvents.h"
#include "tools/framework/apToolManager.h"

namespace qv {

namespace croptool {

using THandle = TFourPointTransformation::THandleType;

// Prefers the stack that the drawing framework's project parts keep for this project, and falls
// back to the project's own stack when there is no framework or no project parts.
TCanvasElementStack* cropElementStack(TProject& project) {
    TDrawingFramework* framework = getDrawingFramework();
    if (framework != nullptr && framework->getProjectParts() != nullptr)
        return framework->getProjectParts()->getCanvasElementStack(project);
    return project.getCanvasElementStack();
}

// Finds an overlay by id and casts it to the wanted type. It returns null when there is no
// project, no stack, no element with that id, or an element of another type, so callers skip the
// overlay without error.
template <class TElement> TElement* cropElement(TProject* project, const char* id) {
    if (project == nullptr) return nullptr;
    TCanvasElementStack* stack = cropElementStack(*project);
    return stack != nullptr ? dynamic_cast<TElement*>(stack->findElement(id)) : nullptr;
}

// The corner a handle drag stands for: an edge handle counts as the corner
// that follows it clockwise.
THandle cropCornerOf(THandle handle) {
    // Example: a drag on hetTopCenter counts as hetTopRight, so applyHandlesToRectangle spans the
    // rectangle from hetBottomLeft to hetTopRight.
    switch (handle) {
    case THandle::hetTopLeft:
    case THandle::hetTopRight:
    case THandle::hetBottomRight:
    case THandle::hetBottomLeft:
        return handle;
    case THandle::hetTopCenter:
        return THandle::hetTopRight;
    case THandle::hetRightCenter:
        return THandle::hetBottomRight;
    case THandle::hetBottomCenter:
        return THandle::hetBottomLeft;
    case THandle::hetLeftCenter:
        return THandle::hetTopLeft;
    // Any other value, including the case where no handle is active, counts as bottom-right, so a
    // corner pair is always produced.
    default:
        return THandle::hetBottomRight;
    }
}

THandle cropOppositeCorner(THandle corner) {
    // Bottom-right, and any value not listed, maps to top-left.
    switch (corner) {
    case THandle::hetTopLeft:
        return THandle::hetBottomRight;
    case THandle::hetTopRight:
        return THandle::hetBottomLeft;
    case THandle::hetBottomLeft:
        return THandle::hetTopRight;
    default:
        return THandle::hetTopLeft;
    }
}

// Passes to processAppEvent only UI updates that touch the snap-grid settings or state, history
// events and transformation-triggered events. Every other event is left for other handlers.
class TCropToolEventHandler : public TAppEventHandler {
public:
    explicit TCropToolEventHandler(TCropTool& tool) : FTool(tool) {}
    bool canProcess(const TAppEvent& event) override {
        if (const auto* ui = dynamic_cast<const TUiUpdateEvent*>(&event)) {
            const TUiUpdateElementsSet elements = ui->getElements();
            return elements.contains(TUiUpdateElements::ueSnapGridSettings) ||
                   elements.contains(TUiUpdateElements::ueSnapGridStateChanged);
        }
        return dynamic_cast<const TOperationHistoryEvent*>(&event) != nullptr ||
               dynamic_cast<const TTransformationOperationTriggered*>(&event) != nullptr;
    }
    void process(TAppEvent& event) override { FTool.processAppEvent(event); }

private:
    TCropTool& FTool;
};

} // namespace croptool

TCropTool::TCropTool(TDrawingFramework* drawingFramework)
    : TCanvasTool(drawingFramework),
      FBoundingRectangleDefinition(std::make_unique<TBoundingRectangleDefinition>(this)),
      FFourPointTransformationHandler(std::make_unique<TFourPointTransformationHandler>(
          TFourPointTransformationHandler::TMode::fptmResizeOnly)) {
    // The crop does not check layer visibility, frames or locks.
    FRespectLayerVisibility = false;
    FRequiresLayerWithFrames = false;
    FRespectLayerLock = false;
    FAllowsTemporaryPipette = false;
    FAllowsTemporaryLayerMover = true;
    FAutoScroll = true;
    FSupportsDoubleClick = false;
    FBoundingRectangleDefinition->setAutoEnlargeSnapGrid(true);

    addCursorActionProcessor(std::make_unique<TMovementLockProcessor>(drawingFramework));
    addCursorActionProcessor(std::make_unique<TCanvasPositionInfoProcessor>());
    addCursorActionProcessor(std::make_unique<TCanvasToolStartProcessor>(this));
    addCursorActionProcessor(std::make_unique<TDefaultToolCursorActionProcessor>(this));

    TFourPointTransformationHandler& handler = *FFourPointTransformationHandler;
    // Corners snap both while a corner is dragged and while an edge handle moves, so both kinds of
    // drag keep the handles on the grid.
    handler.setCornerSnapMode(TFourPointTransformationHandler::TCornerSnapMode::csmOnCornerMoveAndEdgeMove);
    // Shared by entering a handle and by changes to the operation options: it tells tool option
    // listeners and refreshes the position, size and start/end read-outs.
    const auto optionsChanged = [this] {
        processAppEventNow(std::make_unique<TToolEvent>(
            TToolEventElementsSet{TToolEventElements::teToolCanvasOptionsChanged}, getId()));
        showRectangleInfo(FFourPointTransformationHandler->getCurrentCursorPos());
    };
    handler.onCursorEnterHandle = [optionsChanged](TFourPointTransformationHandler::THandleType) {
        optionsChanged();
    };
    handler.onOperationOptionsChanged = optionsChanged;
    // Leaving a handle triggers no update.
    handler.onCursorLeaveHandle = [](TFourPointTransformationHandler::THandleType) {};
    handler.onCanvasCursorMove = [this](const TFloatPoint& position) { showRectangleInfo(position); };
    // Each finished handle drag becomes its own undo step holding the new and the previous
    // transformation. Nothing is recorded without an active project or outside the handle phase.
    handler.onTansformationChangeFinalized = [this](TFourPointTransformation& previous) {
        TProject* project = getActiveProject();
        if (project == nullptr || FModificationMode != TModificationMode::mmExtended) return;
        TOperationHistory& history = project->getOperationHistory();
        history.append(std::make_unique<TFourPointTransformationOperation>(
            &history, std::string(), FFourPointTransformationHandler->getTransformation(), previous));
    };
    // Every live change to the handles reshapes the crop rectangle, but only while the handles are
    // up.
    handler.onTransformationChanged = [this](TFourPointTransformation&, TFourPointTransformation&) {
        if (FModificationMode == TModificationMode::mmExtended) applyHandlesToRectangle();
    };
    // The event handler is registered here and again in prepare, and removed in the destructor.
    registerEventHandler();
    reset();
}

TCropTool::~TCropTool() {
    unregisterEventHandler();
}

void TCropTool::registerEventHandler() {
    FEventHandlerSlot.add([this] { return std::make_unique<croptool::TCropToolEventHandler>(*this); });
}

void TCropTool::unregisterEventHandler() {
    FEventHandlerSlot.remove();
}

bool TCropTool::allowsTemporaryLayerMover() const {
    // The base setting alone is not enough: the mover is refused as soon as the handles are up.
    return FModificationMode == TModificationMode::mmInitialAreaSelection &&
           TCanvasTool::allowsTemporaryLayerMover();
}

TRectangle TCropTool::getCropRectangle() const {
    // Example: a dragged rectangle from (-10,-10), 50 by 50, on a 100 by 100 project keeps only
    // the part inside the project, 40 by 40 at the origin. Without an active project the result is
    // empty, which blocks every later step that checks for emptiness.
    TRectangle area = FBoundingRectangleDefinition->getTopLeftAlignedRectangle();
    const TProject* project = getActiveProject();
    if (project == nullptr) return TRectangle::emptyRectangle();
    return area.getOverlay(project->getSizeAsRectangle());
}

std::string TCropTool::getHint() const {
    // With the handles up the hint describes the handle edit; otherwise it describes the drag.
    if (FModificationMode == TModificationMode::mmExtended)
        return handleEditHint(*FFourPointTransformationHandler,
                              "STRING_CONST.tool.crop.transform.usage.hint");
    return getText("STRING_CONST.tool.crop.usage.hint");
}

TCursor TCropTool::getCursor() const {
    // A cursor from the base class, such as one for a temporary tool, wins. Next comes the
    // handler's cursor over a handle in the handle phase, and otherwise the crop cursor.
    const TCursor cursor = TCanvasTool::getCursor();
    if (cursor != crDefault) return cursor;
    if (FModificationMode == TModificationMode::mmExtended) {
        const TCursor handlerCursor = FFourPointTransformationHandler->getCursor();
        if (handlerCursor != crDefault) return handlerCursor;
    }
    return kCropCursor;
}

bool TCropTool::isShortCutUsed(TShortCut shortCut) const {
    // In the selection phase no shortcut is claimed, so every shortcut reaches other handlers.
    return FModificationMode == TModificationMode::mmExtended &&
           FFourPointTransformationHandler->isShortCutUsed(shortCut);
}

bool TCropTool::processKeyToggle(uint16_t& key, TShiftState extraKeys, bool down) {
    // In the handle phase the handler gets the key first. Other key presses are passed on; cancel
    // and finish act only on the release.
    if (FModificationMode == TModificationMode::mmExtended &&
        FFourPointTransformationHandler->processKeyToggle(key, extraKeys, down))
        return true;
    if (down) return false;
    if (activeShortcutMatches("shortCutCancelOperation", key, extraKeys)) {
        stop(false);
        return true;
    }
    if (activeShortcutMatches("shortCutFinishOperation", key, extraKeys)) {
        finish();
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Overlays

void TCropTool::processPendingViewUpdates() {
    if (TDrawingFramework* framework = getDrawingFramework()) framework->processPendingViewUpdates();
}

void TCropTool::setFocusedRectangle(const TRectangle& area) {
    if (auto* focused = croptool::cropElement<TFocusedRectangleCanvasOverlay>(getActiveProject(),
                                                                              cCanvasElementFocusedRectangle))
        focused->setFocusedArea(area);
}

void TCropTool::showCrossDot(const TFloatPoint* position) {
    auto* crosses = croptool::cropElement<TSelectionCrossCanvasOverlay>(getActiveProject(),
                                                                        cCanvasElementSelectionCrosses);
    if (crosses == nullptr) return;
    if (position != nullptr && !position->isEmpty())
        crosses->showCrossDot(1, position->intPoint(false));
    else
        crosses->hideCrossDots();
}

void TCropTool::clearOverlays() {
    showCrossDot(nullptr);
    setFocusedRectangle(TRectangle::emptyRectangle());
}

// Emptying the last position makes the next point count as new in continueDrawing.
void TCropTool::cursorLeave() {
    TCanvasTool::cursorLeave();
    FLastPosition = TFloatPoint::asEmpty();
    showCrossDot(nullptr);
    processPendingViewUpdates();
}

// ---------------------------------------------------------------------------
// Life cycle

void TCropTool::reset() {
    TCanvasTool::reset();
    clearOverlays();
    // The handler is torn down only if enterHandles set it up, which is exactly when the mode is
    // mmExtended.
    if (FModificationMode == TModificationMode::mmExtended) FFourPointTransformationHandler->tearDown();
    FBoundingRectangleDefinition->reset();
    FModificationMode = TModificationMode::mmInitialAreaSelection;
    // The handle moves of a crop that did not happen leave no undo steps.
    FUndoHistoryBookmark.dropHandleSteps(getActiveProject());
    FLastPosition = TFloatPoint::asEmpty();
    clearOverlays();
}

bool TCropTool::prepare() {
    // The base result is returned, but registration and reset run in every case.
    const bool prepared = TCanvasTool::prepare();
    registerEventHandler();
    reset();
    return prepared;
}

// The toolSwitch flag is ignored; stopping always drops the rectangle and any handles.
void TCropTool::stop(bool /*toolSwitch*/) {
    clearOverlays();
    processPendingViewUpdates();
    reset();
}

// Nothing is stored here, because applyCrop records the crop itself; this only resets.
void TCropTool::postProcessAndStoreChanges() {
    reset();
}

// ---------------------------------------------------------------------------
// The drag

void TCropTool::cursorStartDraw(TCursorDrawAction drawAction, const TFloatPoint& projectPos) {
    if (FModificationMode == TModificationMode::mmExtended) return;
    TCanvasTool::cursorStartDraw(drawAction, projectPos);
}

void TCropTool::startDrawing(const TFloatPoint& projectPos) {
    // Clearing the last position forces the first point of every drag to be handled as new.
    FLastPosition = TFloatPoint::asEmpty();
    continueDrawing(projectPos);
}

void TCropTool::continueDrawing(const TFloatPoint& projectPos) {
    // Once the handles are up, drag points do nothing here.
    if (FModificationMode != TModificationMode::mmInitialAreaSelection) return;
    // A point is new when either point is empty, when it falls into another whole pixel, when
    // hasZeroCrossing holds, or while drawing with an empty crop. Example: going from x 3.2 to 3.9
    // keeps floor 3 and is skipped, while going from 3.9 to 4.1 is handled.
    const bool isNew = FLastPosition.isEmpty() || projectPos.isEmpty() ||
                       std::floor(FLastPosition.Fx) != std::floor(projectPos.Fx) ||
                       std::floor(FLastPosition.Fy) != std::floor(projectPos.Fy) ||
                       FLastPosition.hasZeroCrossing(projectPos) ||
                       (getCropRectangle().isEmpty() && isDrawing());
    if (!isNew) return;
    FLastPosition = projectPos;
    // Outside a drag the start is empty, so hovering only passes the end point to the definition.
    updateRectangle(isDrawing() ? FStrokeStartPosition : TFloatPoint::asEmpty(), projectPos);
    // An empty rectangle shows the cross at the cursor. A real one gets the focus overlay and
    // scrolls the view to keep the cursor visible.
    if (getCropRectangle().isEmpty()) {
        processAppEventNow(std::make_unique<TCursorPositionInfoEvent>(projectPos, false));
        showCrossDot(&projectPos);
    } else {
        setFocusedRectangle(getCropRectangle());
        ensurePositionVisible(projectPos);
    }
    processPendingViewUpdates();
}

void TCropTool::updateRectangle(const TFloatPoint& start, const TFloatPoint& end) {
    TBoundingRectangleDefinition& definition = *FBoundingRectangleDefinition;
    definition.updateBoundingRectangle(start, end);
    processAppEventNow(std::make_unique<TCursorPositionInfoEvent>(end, false));
    const TRectangle crop = getCropRectangle();
    // Events built without arguments clear the start/end and size displays, and the focus overlay
    // is emptied too.
    if (crop.isEmpty()) {
        processAppEventNow(std::make_unique<TObjectStartEndInfoEvent>());
        processAppEventNow(std::make_unique<TObjectSizeInfoEvent>());
        setFocusedRectangle(crop);
        return;
    }
    processAppEventNow(std::make_unique<TObjectStartEndInfoEvent>(definition.getStrokeStartPosition(),
                                                                  definition.getStrokeEndPosition()));
    processAppEventNow(std::make_unique<TObjectSizeInfoEvent>(crop));
    showCrossDot(nullptr);
    setFocusedRectangle(crop);
}

void TCropTool::endDrawing(const TFloatPoint& /*projectPos*/) {
    // Only a non-empty clipped rectangle brings up the handles; a click without extent stays in
    // the selection phase.
    if (FModificationMode == TModificationMode::mmInitialAreaSelection && !getCropRectangle().isEmpty()) {
        showCrossDot(nullptr);
        enterHandles();
    }
    processPendingViewUpdates();
}

// ---------------------------------------------------------------------------
// The handles

void TCropTool::enterHandles() {
    TProject* project = getActiveProject();
    const TRectangle crop = getCropRectangle();
    if (project == nullptr || crop.isEmpty()) return;
    TCanvasElementStack* stack = croptool::cropElementStack(*project);
    if (stack == nullptr) return;
    TFourPointTransformationHandler& handler = *FFourPointTransformationHandler;
    // The handles start at the crop's top-left, with the crop size passed for both size arguments.
    handler.setup(*stack, TFloatPoint::from(crop.getTopLeft()), crop.getSizeAsPoint(), crop.getSizeAsPoint());
    handler.showCanvasElements();
    handler.enableElements();
    handler.refresh();
    if (IDrawingAreaView* view = getActiveDrawingArea()) stack->bindElements(view);
    // The bookmark is taken once the handles are set up, so refusesUndo and dropHandleSteps work
    // from this history position.
    FUndoHistoryBookmark.set(*project);
    // The mode switch comes before the tool event, so listeners already see the handle phase.
    FModificationMode = TModificationMode::mmExtended;
    processAppEventNow(std::make_unique<TToolEvent>(
        TToolEventElementsSet{TToolEventElements::teToolCanvasOptionsChanged}, getId()));
}

void TCropTool::applyHandlesToRectangle() {
    using croptool::THandle;
    const TFourPointTransformationHandler& handler = *FFourPointTransformationHandler;
    const TFourPointTransformation& transformation = handler.getTransformation();
    // Example: dragging hetLeftCenter counts as hetTopLeft. The rectangle is then redefined from
    // the transformation's bottom-right position to its top-left position.
    const THandle corner = croptool::cropCornerOf(handler.getActiveHandle());
    FBoundingRectangleDefinition->updateBoundingRectangle(
        transformation.getPosition(croptool::cropOppositeCorner(corner)), transformation.getPosition(corner));
    setFocusedRectangle(getCropRectangle());
    showRectangleInfo(handler.getCurrentCursorPos());
    processPendingViewUpdates();
}

void TCropTool::showRectangleInfo(const TFloatPoint& cursorPosition) {
    // The size and start/end events below use the clipped rectangle, not the raw handle positions.
    processAppEventNow(std::make_unique<TCursorPositionInfoEvent>(cursorPosition, false));
    const TRectangle crop = getCropRectangle();
    if (crop.isEmpty()) {
        processAppEventNow(std::make_unique<TObjectSizeInfoEvent>());
        processAppEventNow(std::make_unique<TObjectStartEndInfoEvent>());
    } else {
        processAppEventNow(std::make_unique<TObjectSizeInfoEvent>(crop.width, crop.height));
        processAppEventNow(std::make_unique<TObjectStartEndInfoEvent>(crop));
    }
}

void TCropTool::preselectMinArea() {
    // The prepare call resets the tool and ends any earlier rectangle or handles first.
    prepare();
    TProject* project = getActiveProject();
    if (project == nullptr) return;
    const std::vector<int32_t> frames = project->getTimeLine().getSelectedFrames();
    const TProjectLayerStack& layers = project->getLayerStack();
    const TFrameLayerSelection selection = layers.getSelection().getNumSelected() == 1
                                               ? TFrameLayerSelection::flsVisible
                                               : TFrameLayerSelection::flsSelected;
    const TRectangle area = layers.findMinOpaqueArea(selection, frames);
    if (area.isEmpty()) return;
    const TFloatPoint start = TFloatPoint::from(area.getTopLeft());
    const TFloatPoint end = TFloatPoint::from(area.getBottomRight());
    // updateRectangle runs for its displays and overlays. The definition is then reset and fed the
    // same two corners before the handles come up.
    updateRectangle(start, end);
    FBoundingRectangleDefinition->reset();
    FBoundingRectangleDefinition->updateBoundingRectangle(start, end);
    enterHandles();
    processPendingViewUpdates();
}

void TCropTool::processAppEvent(TAppEvent& event) {
    // Events are ignored while the tool is inactive or in the selection phase.
    if (!FActive || FModificationMode != TModificationMode::mmExtended) return;
    if (auto* history = dynamic_cast<TOperationHistoryEvent*>(&event)) {
        // Undo goes back through the handle moves, not past the handles' start.
        if (history->operationEventType == TOperationEventType::oetBeforeUndo &&
            history->operationHistory != nullptr &&
            FUndoHistoryBookmark.refusesUndo(*history->operationHistory))
            history->abortOperation = true;
        return;
    }
    if (auto* triggered = dynamic_cast<TTransformationOperationTriggered*>(&event)) {
        // An undone or redone handle move: the rectangle follows the handles.
        if (triggered->FOperation ==
            TTransformationOperationTriggered::TOperation::opTransformationModifiedSeparately) {
            FFourPointTransformationHandler->updateTransformation();
            applyHandlesToRectangle();
        }
        return;
    }
    // The snap grid changed: the rectangle is snapped anew.
    applyHandlesToRectangle();
    refreshCursorAndViews();
    processPendingViewUpdates();
}

// ---------------------------------------------------------------------------
// The crop

void TCropTool::finish() {
    // In the selection phase finish only flushes the views.
    if (FModificationMode == TModificationMode::mmExtended) applyCrop();
    processPendingViewUpdates();
}

bool TCropTool::applyCrop() {
    TProject* project = getActiveProject();
    const TRectangle area = getCropRectangle();
    if (project == nullptr || area.isEmpty()) return false;
    TOperationHistory& history = project->getOperationHistory();
    // The whole project before the crop; a record that cannot be written
    // (it tells the user) leaves the handles up and the project as it was.
    auto record = std::make_unique<TMultiLayerOperation>(&history, "Crop", -1, -1,
                                                         TMultiLayerOperationType::mlotResize);
    // The record is stored before anything changes; if the store fails, the crop does not happen
    // and the handles stay.
    if (!record->store()) return false;
    // The size before the crop is kept to compare later. A crop that leaves the size as it was
    // appends no record, but it still resets the tool and returns to the previous tool.
    const int32_t oldWidth = project->getWidth();
    const int32_t oldHeight = project->getHeight();
    FFourPointTransformationHandler->hideCanvasElements();
    if (!project->crop(area)) {
        FFourPointTransformationHandler->showCanvasElements();
        processAppEventNow(std::make_unique<TNotificationDisplayEvent>(TNotificationKind::nkError,
                                                                       getText("STRING_CONST.000D"), 20000));
        return false;
    }
    // The handle moves leave the history before the crop's step comes in.
    FUndoHistoryBookmark.dropHandleSteps(project);
    const bool changed = project->getWidth() != oldWidth || project->getHeight() != oldHeight;
    if (changed) {
        // The record is appended inside a combined operation, so the crop forms a single undo
        // step.
        history.openCombinedOperation();
        history.append(std::move(record));
        history.closeCombinedOperation();
        project->setUnsavedChanges(true);
        processAppEventNow(
            std::make_unique<TUiUpdateEvent>(TUiUpdateElementsSet{TUiUpdateElements::ueAllProjectElements}));
        const TRectangle size = project->getSizeAsRectangle();
        if (IDrawingAreaView* view = getActiveDrawingArea())
            view->centerDrawingArea(TFloatPoint::from(size.width / 2.0, size.height / 2.0));
        if (TDrawingFramework* framework = getDrawingFramework()) framework->repositionViews(size, true);
    }
    reset();
    processPendingViewUpdates();
    // Every successful call ends here, so the tool hands over whether or not the size changed.
    if (TToolManager* manager = getToolManager()) manager->gotoPreviousTool();
    return true;
}

} // namespace qv
