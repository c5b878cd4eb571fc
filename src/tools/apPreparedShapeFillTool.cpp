/*
 * Previews a shape fill whose direction the user drags, on behalf of a master tool that calls
 * start with an area, a fill start and two callbacks. Each move restores the area's frame planes
 * and fills again from the start to the floored cursor, widens the modified area and moves a
 * direction line overlay. Holding Space at the press shifts the start with the drag. finish
 * applies the last end, runs the post-process callback, closes any open combined history operation
 * and activates the master. stop or a frame or layer change reverts the area instead. reset clears
 * the session and calls the master's reset callback once.
 */
#include "tools/apPreparedShapeFillTool.h"

#include <cmath>
#include <memory>
#include <utility>

#include "appframe/apKeyboardShortCuts.h"
#include "appframe/laLanguageManagement.h"
#include "canvas/apCanvasElementStack.h"
#include "canvas/apDirectionLineCanvasOverlay.h"
#include "canvas/apDrawingFramework.h"
#include "canvas/apDrawingFrameworkServices.h"
#include "canvas/apSharedCanvasElements.h"
#include "document/history/hiOperationHistory.h"
#include "document/project/apShapeFillModeSettings.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "platform/apKeyState.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apInputUtils.h"
#include "tools/framework/apToolManager.h"
#include "tools/framework/apToolUtils.h"

namespace qv {

namespace preparedfill {

constexpr TCursor kPreparedFillCursor = 3;
// Both coordinates at the int32 maximum mark a fill position as unset; the header's field
// initialisers use the same value.
constexpr TPoint kUndefinedFillPoint{2147483647, 2147483647};

// Floors instead of truncating, so negative coordinates round down: (-0.5, 2.7) gives (-1, 2), not
// (0, 2).
TPoint floorPoint(const TFloatPoint& p) {
    return TPoint{int32_t(std::floor(p.x())), int32_t(std::floor(p.y()))};
}

class TPreparedShapeFillEventHandler : public TAppEventHandler {
public:
    explicit TPreparedShapeFillEventHandler(TPreparedShapeFillTool& tool) : FTool(tool) {}
    // Accepts only project events.
    bool canProcess(const TAppEvent& event) override {
        return dynamic_cast<const TProjectEvent*>(&event) != nullptr;
    }
    void process(TAppEvent& event) override { FTool.processAppEvent(event); }

private:
    TPreparedShapeFillTool& FTool;
};

} // namespace preparedfill

TPreparedShapeFillTool::TPreparedShapeFillTool(TDrawingFramework* drawingFramework)
    : TDrawTool(drawingFramework) {
    FRespectLayerVisibility = true;
    FRequiresLayerWithFrames = true;
    FRespectLayerLock = true;
    FAllowsTemporaryPipette = true;
    FAllowsTemporaryLayerMover = true;
    FAutoScroll = true;
    FSupportsDoubleClick = false;
    FSupportsAlpha = true;
    FSupportsPressure = false;
    FSupportsSmartCopy = false;
    addCursorActionProcessor(std::make_unique<TCanvasPositionInfoProcessor>());
    addCursorActionProcessor(std::make_unique<TDrawToolStartProcessor>(this));
    addCursorActionProcessor(std::make_unique<TDefaultToolCursorActionProcessor>(this));
    registerEventHandler();
}

TPreparedShapeFillTool::~TPreparedShapeFillTool() {
    unregisterEventHandler();
}

void TPreparedShapeFillTool::registerEventHandler() {
    FEventHandlerSlot.add(
        [this] { return std::make_unique<preparedfill::TPreparedShapeFillEventHandler>(*this); });
}

void TPreparedShapeFillTool::unregisterEventHandler() {
    FEventHandlerSlot.remove();
}

std::string TPreparedShapeFillTool::getHint() const {
    return getText("STRING_CONST.tool.preparedShapeFillTool.usage.hint");
}

TCursor TPreparedShapeFillTool::getCursor() const {
    const TCursor cursor = TDrawTool::getCursor();
    return cursor != crDefault ? cursor : preparedfill::kPreparedFillCursor;
}

// Claims only Space, which startDrawing reads to move the whole direction.
bool TPreparedShapeFillTool::isShortCutUsed(TShortCut shortCut) const {
    return shortCut == TShortCut(vk::Space);
}

// Acts on key release only, and never consumes a key press. Cancel reverts through stop; finish
// stores through finish.
bool TPreparedShapeFillTool::processKeyToggle(uint16_t& key, TShiftState extraKeys, bool down) {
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

// Resets first, so an earlier session's reset callback runs before the new callbacks are stored.
// The area is clipped to the project size. An area hanging 20 pixels past an edge keeps only its
// inside part, and one wholly outside returns false.
bool TPreparedShapeFillTool::start(const TRectangle& affectedArea, TPoint fillStartPosition,
                                   bool inverseOperation, bool revertOnFinish, TToolIdentifier masterTool,
                                   TPreparedShapeFillToolPostProcessFunction postProcessFunction,
                                   TPreparedShapeFillToolOriginatorResetFunction resetFunction) {
    reset();
    TProject* project = getActiveProject();
    if (project == nullptr) return false;
    TRectangle area = affectedArea;
    area.clip(project->getSizeAsRectangle());
    if (area.isEmpty()) return false;
    // The end equals the start until a move or release sets it.
    FFillStartPosition = fillStartPosition;
    FFillEndPosition = fillStartPosition;
    FAffectedArea = area;
    FInverseOperation = inverseOperation;
    FMasterToolId = masterTool;
    FPostProcessFunction = std::move(postProcessFunction);
    FResetFunction = std::move(resetFunction);
    FRevertOnFinish = revertOnFinish;
    // The tool behaves as if a stroke were running until the user confirms.
    FInitialDrawAction =
        inverseOperation ? TCursorDrawAction::cdaBackground : TCursorDrawAction::cdaForeground;
    // Captured until finish or stop releases it.
    captureViewCursor();
    return true;
}

// Each call restores the whole area's frame planes before filling, so previews never pile up. The
// fill uses the project's modification map, the current brush, the framework's paint mode and the
// fill mode from shapeFillModeSettings, falling back to paint mode when those settings are absent.
void TPreparedShapeFillTool::applyFill(TPoint endPosition) {
    TProject* project = getActiveProject();
    TDrawingFramework* framework = getDrawingFramework();
    if (FAffectedArea.isEmpty() || project == nullptr || framework == nullptr) return;
    // The previous gradient disappears first.
    project->restoreFramePlanes(FAffectedArea);
    const TShapeFillMode mode =
        shapeFillModeSettings ? shapeFillModeSettings->fillMode : TShapeFillMode::ftPaintMode;
    TToolUtils::applyShapeFill(*project, getCurrentBrush(), project->getModificationMap(), FAffectedArea,
                               FFillStartPosition, endPosition, framework->getPaintMode(), mode,
                               FInverseOperation, false);
    TCanvasModificationProcessingOptions options{TCanvasModificationProcessingOption::cmpoPatternDrawing,
                                                 TCanvasModificationProcessingOption::cmpoTileMappingPreview};
    // FModifiedArea is only widened here, so invalidation covers every area any preview has
    // touched.
    FModifiedArea.include(processCanvasChanges(FAffectedArea, options));
    FModifiedArea.include(FAffectedArea);
}

// With Space held, the press and the current fill start are recorded so that continueDrawing can
// move the start by the drag offset. Otherwise only pending view updates are flushed.
void TPreparedShapeFillTool::startDrawing(const TFloatPoint& projectPos) {
    if (TInputUtils::isKeyDown(vk::Space)) {
        FDragStartPosition = projectPos;
        FFillStartPositionOnStartDrag = TFloatPoint::from(FFillStartPosition.x, FFillStartPosition.y);
    }
    if (TDrawingFramework* framework = getDrawingFramework()) framework->processPendingViewUpdates();
}

void TPreparedShapeFillTool::continueDrawing(const TFloatPoint& projectPos) {
    if (FAffectedArea.isEmpty()) return;
    // Example: start (10, 10) recorded, press at (50.0, 50.0), cursor at (53.6, 48.2). The start
    // becomes the floor of (13.6, 8.2), which is (13, 8), and the end is the floored cursor (53,
    // 48).
    if (!FDragStartPosition.isEmpty())
        FFillStartPosition = preparedfill::floorPoint(
            TFloatPoint::from(FFillStartPositionOnStartDrag.x() + projectPos.x() - FDragStartPosition.x(),
                              FFillStartPositionOnStartDrag.y() + projectPos.y() - FDragStartPosition.y()));
    // The end shown is the end that Enter confirms.
    FFillEndPosition = preparedfill::floorPoint(projectPos);
    applyFill(FFillEndPosition);
    invalidateArea(FModifiedArea);
    showDirectionLine(projectPos);
    if (TDrawingFramework* framework = getDrawingFramework()) framework->processPendingViewUpdates();
    if (TAppEventQueue* queue = getAppEventQueue())
        queue->process(std::make_unique<TCursorPositionInfoEvent>(projectPos, false));
}

void TPreparedShapeFillTool::endDrawing(const TFloatPoint& projectPos) {
    if (!FDragStartPosition.isEmpty()) {
        // After moving the whole direction the user goes on choosing the end.
        FDragStartPosition = TFloatPoint::asEmpty();
        return;
    }
    // A release that follows no Space drag fixes the end at the floored release position and
    // confirms.
    FFillEndPosition = preparedfill::floorPoint(projectPos);
    finish();
}

// Does more than reset only when a session was started with a non-empty area. The closing reset
// runs after the master is active again, and the reset callback is cleared by the first reset, so
// the master's reset runs once.
void TPreparedShapeFillTool::finish() {
    if (FInitialDrawAction != TCursorDrawAction::cdaNone && !FAffectedArea.isEmpty()) {
        releaseViewCursor();
        hideDirectionLine();
        applyFill(FFillEndPosition);
        // Runs after the final fill, so the callback gets the confirmed start and end. With
        // FRevertOnFinish the area is reverted just before the callback.
        postProcessAndStoreChanges();
        invalidateArea(FModifiedArea);
        // A combined history operation still open after post-processing is closed here.
        if (TProject* project = getActiveProject())
            if (project->getOperationHistory().isCombinedOperationOpen())
                project->getOperationHistory().closeCombinedOperation();
        if (TDrawingFramework* framework = getDrawingFramework()) framework->processPendingViewUpdates();
        // The id is copied before reset and written back, so activateMaster uses this session's
        // master.
        const TToolIdentifier master = FMasterToolId;
        reset();
        FMasterToolId = master;
        activateMaster();
    }
    reset();
}

// The running flag is cleared on a normal return and on an exception. While the callback runs,
// processAppEvent ignores frame and layer events, so the callback cannot cancel the tool it runs
// in.
void TPreparedShapeFillTool::postProcessAndStoreChanges() {
    hideDirectionLine();
    if (FRevertOnFinish) revertArea(FAffectedArea);
    if (!FPostProcessFunction) return;
    FPostProcessFunctionRunning = true;
    try {
        FPostProcessFunction(FFillStartPosition, FFillEndPosition);
    } catch (...) {
        FPostProcessFunctionRunning = false;
        throw;
    }
    FPostProcessFunctionRunning = false;
}

void TPreparedShapeFillTool::stop(bool toolSwitch) {
    if (FInitialDrawAction != TCursorDrawAction::cdaNone && !FAffectedArea.isEmpty()) {
        releaseViewCursor();
        revertArea(FAffectedArea);
        hideDirectionLine();
        if (TDrawingFramework* framework = getDrawingFramework()) framework->processPendingViewUpdates();
        // With toolSwitch true the master is not activated again; otherwise it returns as in
        // finish.
        if (!toolSwitch) {
            const TToolIdentifier master = FMasterToolId;
            reset();
            FMasterToolId = master;
            activateMaster();
        }
    }
    reset();
}

// Does nothing without a tool manager or when no master was given.
void TPreparedShapeFillTool::activateMaster() {
    TToolManager* manager = getToolManager();
    if (manager != nullptr && FMasterToolId != TToolIdentifier::tlUndefined)
        manager->setActiveTool(FMasterToolId);
}

void TPreparedShapeFillTool::reset() {
    // Sets every session field back to unset. FMasterToolId, FInverseOperation and FRevertOnFinish
    // are not changed by this method.
    FFillStartPosition = preparedfill::kUndefinedFillPoint;
    FFillEndPosition = preparedfill::kUndefinedFillPoint;
    FAffectedArea = TRectangle::emptyRectangle();
    FPostProcessFunction = nullptr;
    if (FResetFunction) {
        // Cleared before the call: the master's reset may reach this tool again.
        TPreparedShapeFillToolOriginatorResetFunction resetMaster = std::move(FResetFunction);
        FResetFunction = nullptr;
        resetMaster();
    }
    FDragStartPosition = TFloatPoint::asEmpty();
    FFillStartPositionOnStartDrag = TFloatPoint::asEmpty();
    TDrawTool::reset();
}

bool TPreparedShapeFillTool::prepare() {
    return TDrawTool::prepare();
}

// Ignored unless the tool is active and outside the post-process callback. A frame or layer
// change, before or after, during a session cancels it through stop(false), which also activates
// the master again.
void TPreparedShapeFillTool::processAppEvent(TAppEvent& event) {
    auto* projectEvent = dynamic_cast<TProjectEvent*>(&event);
    if (projectEvent == nullptr || !FActive || FPostProcessFunctionRunning) return;
    using P = TProjectEventElements;
    const TProjectEventElementsSet elements = projectEvent->getElements();
    if (!(elements.contains(P::peBeforeActiveFrameChange) || elements.contains(P::peActiveFrameChanged) ||
          elements.contains(P::peBeforeActiveLayerChange) || elements.contains(P::peActiveLayerChanged)))
        return;
    if (FAffectedArea.isEmpty()) return;
    stop(false);
    if (TDrawingFramework* framework = getDrawingFramework()) framework->processPendingViewUpdates();
}

namespace preparedfill {

// Looks for the direction line overlay in the framework's per-project element stack first, then in
// the project's own stack. Returns null when there is no stack or when the found element is not
// that overlay type.
TDirectionLineCanvasOverlay* directionLineOf(TProject* project, TDrawingFramework* framework) {
    if (project == nullptr) return nullptr;
    TCanvasElementStack* stack = nullptr;
    if (framework != nullptr && framework->getProjectParts() != nullptr)
        stack = framework->getProjectParts()->getCanvasElementStack(*project);
    if (stack == nullptr) stack = project->getCanvasElementStack();
    if (stack == nullptr) return nullptr;
    return dynamic_cast<TDirectionLineCanvasOverlay*>(stack->findElement(cCanvasElementDirectionLine));
}

} // namespace preparedfill

// The line starts at the centre of the start pixel and ends at the unfloored cursor; for example,
// start (13, 8) draws from (13.5, 8.5). Nothing is shown when no overlay is found.
void TPreparedShapeFillTool::showDirectionLine(const TFloatPoint& cursor) {
    if (TDirectionLineCanvasOverlay* line =
            preparedfill::directionLineOf(getActiveProject(), getDrawingFramework()))
        line->showDirectionLine(TFloatPoint::from(FFillStartPosition.x + 0.5, FFillStartPosition.y + 0.5),
                                cursor);
}

void TPreparedShapeFillTool::hideDirectionLine() {
    if (TDirectionLineCanvasOverlay* line =
            preparedfill::directionLineOf(getActiveProject(), getDrawingFramework()))
        line->hideDirectionLine();
}

} // namespace qv
