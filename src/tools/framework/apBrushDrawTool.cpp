/*
 * Draws with the current bitmap brush through one owned paint-mode draw handler.
 * preparePaintModeDrawHandler loads that handler with the tool's settings, opacity, colours, pen
 * translator, brush and start point before a stroke. Anim brushes are stepped and rewound to the
 * frame stored at stroke start, and anim painting stores each frame's changes before moving to the
 * next timeline frame. TDefaultBrushDrawToolCursorActionProcessor turns cursor start, move and end
 * into the tool's begin, continue and end steps, gating moves with FCanContinue and the initial
 * draw action. Events go through processEventNow at once.
 */
#include "tools/framework/apBrushDrawTool.h"

#include <memory>
#include <utility>

#include "appframe/apSharedGlobalUIValues.h"
#include "appframe/apSystemPresets.h"
#include "canvas/apDrawingFramework.h"
#include "document/history/hiOperationHistory.h"
#include "document/project/apTimeLine.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apBrushEvents.h"
#include "tools/framework/apPenPressureTranslator.h"

namespace qv {

namespace {

// The event is handed to the queue's process call at once, and it is dropped when there is no
// queue.
void processEventNow(std::unique_ptr<TAppEvent> event) {
    if (TAppEventQueue* queue = getAppEventQueue()) queue->process(std::move(event));
}

} // namespace

TBrushDrawTool::TBrushDrawTool(TDrawingFramework* drawingFramework)
    : TDrawTool(drawingFramework), FPaintModeDrawHandler(std::make_unique<TBrushToolDrawHandler>()) {}

TBrushDrawTool::~TBrushDrawTool() = default;

// The other brush members reach the brush through this call.
TBitmapBrush* TBrushDrawTool::getUsedBrush() const {
    return getCurrentBrush();
}

bool TBrushDrawTool::modifiesPixelSelection() const {
    TDrawingFramework* framework = getDrawingFramework();
    return framework != nullptr && framework->getPaintMode() == TPaintMode::PMSelection;
}

void TBrushDrawTool::reset() {
    TDrawTool::reset();
    FPreviousBrushPosition = TRectangle::emptyRectangle();
}

// The handler's opacity is re-read, so a changed global opacity reaches the next stroke.
void TBrushDrawTool::refreshOperation() {
    FPreviousBrushPosition = TRectangle::emptyRectangle();
    if (TSharedGlobalUIValues* values = getSharedGlobalUIValues())
        FPaintModeDrawHandler->setOpacity255(values->getOpacity255(false));
    TDrawTool::refreshOperation();
}

void TBrushDrawTool::preparePaintModeDrawHandler(TPoint initialBrushPos, bool inverseOperation,
                                                 bool usePressure, TPaintMode mode) {
    TBrushToolDrawHandler& handler = *FPaintModeDrawHandler;
    TBitmapBrush* brush = getUsedBrush();
    // Settings, colours and the pen translator are set before prepare, and prepareStroke comes
    // last.
    handler.setPaintModeSettings(getPaintModeSettings());
    if (TSharedGlobalUIValues* values = getSharedGlobalUIValues()) {
        handler.setOpacity255(values->getOpacity255(false));
        // The background drawing colour is narrowed to an 8-bit palette index.
        handler.setBackgroundColor(uint8_t(values->getBackgroundDrawingColor()));
    }
    if (brush != nullptr) handler.setForegroundColor(brush->getColor());
    handler.setPenPressureTranslator(getPenPressureTranslator());
    handler.prepare(getActiveProject(), brush, initialBrushPos, mode, inverseOperation, usePressure);
    handler.prepareStroke();
}

void TBrushDrawTool::rewindAnimBrush() {
    TBitmapBrush* brush = getUsedBrush();
    if (brush == nullptr) return;
    // An event is sent only when the frame actually changes, while the play direction is always
    // restored.
    if (brush->getCurrentFrameIndex() != FStartDrawAnimBrushFrame) {
        brush->setCurrentFrameIndex(FStartDrawAnimBrushFrame);
        processEventNow(std::make_unique<TBrushActiveFrameChangedEvent>(brush));
    }
    brush->setPlaybackDirection(FStartDrawAnimBrushPlayDirection);
}

void TBrushDrawTool::advanceAnimBrush() {
    TBitmapBrush* brush = getUsedBrush();
    if (brush == nullptr || !brush->isAnimBrush()) return;
    const TPenPressureTranslator* translator = getPenPressureTranslator();
    // When the pen translator can choose the frame from pressure, the brush is not stepped here.
    if (translator != nullptr && translator->canApplyAnimBrush(brush->getFrameCount(), true)) return;
    brush->playAnimBrush();
    processEventNow(
        std::make_unique<TUiUpdateEvent>(TUiUpdateElementsSet{TUiUpdateElements::ueBrushAttributes}));
}

void TBrushDrawTool::continueAnimPainting() {
    if (!FAnimPaintingActive) return;
    // The frame's changes are stored before the frame changes, so they are recorded against the
    // frame that produced them.
    storeModifications(false);
    // What is stored belongs to the frame just left; a cancel takes back
    // only what follows.
    FModifiedArea = TRectangle::emptyRectangle();
    gotoNextAnimPaintingFrame();
}

void TBrushDrawTool::gotoNextAnimPaintingFrame() {
    TProject* project = getActiveProject();
    if (project == nullptr) return;
    const TTimeLine& timeLine = project->getTimeLine();
    const int32_t first = timeLine.getPlaybackRangeStart();
    const int32_t last = timeLine.getPlaybackRangeEnd();
    // A range of one frame or none leaves the active frame as it is.
    if (last - first + 1 <= 1) return;
    int32_t next = project->getActiveFrameIndex() + 1;
    // Frames wrap around, and an active frame outside the range jumps to the start. For example,
    // range 3 .. 5 with active frame 5 goes to 3.
    if (next > last || next < first) next = first;
    project->setActiveFrameIndex(next);
    // The handler follows the new frame before the UI is told to update.
    FPaintModeDrawHandler->followActiveFrame();
    processEventNow(std::make_unique<TUiUpdateEvent>(
        TUiUpdateElementsSet{TUiUpdateElements::ueActiveFramePixelDisplay,
                             TUiUpdateElements::ueAnimationSettings, TUiUpdateElements::ueColorPalettes}));
}

TPoint TBrushDrawTool::getBrushOrigin(const TFloatPoint& pos) const {
    const TBitmapBrush* brush = getUsedBrush();
    // Without a brush, the position is only converted to an integer point, and an empty position
    // gives gUndefinedPoint.
    if (brush == nullptr || pos.isEmpty()) return pos.isEmpty() ? gUndefinedPoint : pos.intPoint(false);
    return brush->getOrigin(pos, true);
}

TRectangle TBrushDrawTool::getBrushAreaAt(const TFloatPoint& pos) const {
    const TBitmapBrush* brush = getUsedBrush();
    if (brush == nullptr || pos.isEmpty()) return TRectangle::emptyRectangle();
    return brush->getArea(pos);
}

TRectangle TBrushDrawTool::getBrushAreaFromTopLeft(TPoint point) const {
    const TBitmapBrush* brush = getUsedBrush();
    if (brush == nullptr || point == gUndefinedPoint) return TRectangle::emptyRectangle();
    return brush->getArea(point);
}

// ---------------------------------------------------------------------------

void TDefaultBrushDrawToolCursorActionProcessor::process(TCursorAction cursorAction,
                                                         TCursorDrawAction drawAction,
                                                         TFloatPoint& projectPos) {
    TBrushDrawTool& tool = *FBrushDrawTool;
    switch (cursorAction) {
    case TCursorAction::caMove:
        // Moves continue a started stroke, and they also reach the tool when nothing is drawing,
        // such as for hover.
        if (FCanContinue || tool.getActiveDrawAction() == TCursorDrawAction::cdaNone)
            tool.continueDrawing(projectPos);
        break;
    case TCursorAction::caStartDraw:
        // A second button pressed while another initial action is set is ignored.
        if (tool.getInitialDrawAction() != TCursorDrawAction::cdaNone &&
            tool.getInitialDrawAction() != drawAction)
            return;
        tool.setInitialDrawAction(drawAction);
        beginBrushStroke(drawAction, projectPos);
        if (FCanContinue) tool.startDrawing(projectPos);
        break;
    case TCursorAction::caEndDraw:
        // Releasing a different button while stop-on-other-button is set cancels the stroke with
        // stop(false) instead of ending it.
        if (drawAction != tool.getInitialDrawAction() && tool.getStopOnOtherMouseButton()) {
            tool.stop(false);
            FCanContinue = false;
            tool.setActiveDrawAction(TCursorDrawAction::cdaNone);
        } else if (FCanContinue) {
            tool.endDrawing(projectPos);
            endBrushStroke(drawAction, projectPos);
            FCanContinue = false;
        } else {
            // A stroke that never started must not leave the tool drawing.
            tool.setActiveDrawAction(TCursorDrawAction::cdaNone);
        }
        break;
    case TCursorAction::caAny:
        break;
    }
}

void TDefaultBrushDrawToolCursorActionProcessor::beginBrushStroke(TCursorDrawAction drawAction,
                                                                  const TFloatPoint& /*pos*/) {
    TBrushDrawTool& tool = *FBrushDrawTool;
    // The flag is cleared first, so every early return leaves moves and the end unable to continue
    // the stroke.
    FCanContinue = false;
    // Only foreground and background actions start a stroke.
    if (drawAction != TCursorDrawAction::cdaForeground && drawAction != TCursorDrawAction::cdaBackground)
        return;
    if (!tool.canApplyOperation()) return;
    TProject* project = tool.getActiveProject();
    tool.setActiveDrawAction(drawAction);
    // The modification map and the modified area are emptied before drawing, so only this stroke's
    // changes are tracked.
    project->clearModificationMap();
    tool.preProcessCanvasChanges();
    tool.setModifiedArea(TRectangle::emptyRectangle());
    // The brush frame and direction are remembered here for rewindAnimBrush.
    if (FStoreAnimBrushFrameOnStartDraw)
        if (const TBitmapBrush* brush = tool.getUsedBrush()) {
            tool.setStartDrawAnimBrushFrame(brush->getCurrentFrameIndex());
            tool.setStartDrawAnimBrushPlayDirection(brush->getPlaybackDirection());
        }
    FCanContinue = true;
}

void TDefaultBrushDrawToolCursorActionProcessor::endBrushStroke(TCursorDrawAction drawAction,
                                                                const TFloatPoint& pos) {
    TBrushDrawTool& tool = *FBrushDrawTool;
    TProject* project = tool.getActiveProject();
    if (tool.getAnimPaintingActive()) {
        tool.setAnimPaintingActive(false);
        // The combined history operation of anim painting is closed when the stroke ends.
        if (project != nullptr) project->getOperationHistory().closeCombinedOperation();
    }
    if (appPresets.rewindAnimbrush && tool.getRewindAnimBrushAfterUse()) tool.rewindAnimBrush();
    TDrawingFramework* framework = tool.getDrawingFramework();
    // In cycle paint mode, a foreground stroke sends a drawing-colour-changed event.
    if (framework != nullptr && framework->getPaintMode() == TPaintMode::PMCycle &&
        drawAction == TCursorDrawAction::cdaForeground)
        processEventNow(std::make_unique<TDrawingColorChangedEvent>());
    const TRectangle area = tool.getBrushAreaAt(pos);
    // The top-left of the brush area at the end point is kept as the latest brush place position.
    if (framework != nullptr && !area.isEmpty()) framework->latestBrushPickPlacePosition = area.getTopLeft();
    processEventNow(std::make_unique<TObjectSizeInfoEvent>());
    if (framework != nullptr) framework->processPendingViewUpdates();
    // The active draw action is cleared last, after all end-of-stroke events.
    tool.setActiveDrawAction(TCursorDrawAction::cdaNone);
}

} // namespace qv
