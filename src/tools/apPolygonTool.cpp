/*
 * Builds a polygon outline from freehand and straight segments by sending cursor input to a
 * continuous-paint tool and a line tool that it owns, with FDrawMode telling which one is live.
 * startDrawing, continueDrawing and endDrawing move the mode between none, free and line.
 * FLastStrokeOrLineEndDot carries each segment's end into the next one's start, and FVeryFirstDot
 * marks the polygon as open. The first press bookmarks the operation-history position, and finish
 * or stop fold every step stored after it into one. A registered event handler forwards project
 * and history events to processAppEvent.
 */
#include "tools/apPolygonTool.h"

#include <cmath>
#include <memory>
#include <utility>

#include "appframe/apKeyboardShortCuts.h"
#include "appframe/apSystemPresets.h"
#include "appframe/laLanguageManagement.h"
#include "canvas/apDrawingFramework.h"
#include "document/history/hiOperationHistory.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "tools/apLineTool.h"
#include "tools/apPaintContinuousTool.h"
#include "tools/framework/apInputUtils.h"

namespace qv {

namespace polygontool {

constexpr TCursor kPolygonCursor = 17;
// A release or press closer than this to the first point ends the polygon.
constexpr double kCloseDistance = 2.0;

// True when both points land in the same integer pixel after flooring each coordinate. An empty
// point never matches, so comparing against an unset start counts as having moved. Example: (3.2,
// 5.9) and (3.8, 5.1) both floor to (3, 5) and match, while (2.99, 5) floors to (2, 5) and does
// not.
bool samePixelOf(const TFloatPoint& a, const TFloatPoint& b) {
    if (a.isEmpty() || b.isEmpty()) return false;
    return std::floor(a.Fx) == std::floor(b.Fx) && std::floor(a.Fy) == std::floor(b.Fy);
}

class TPolygonToolEventHandler : public TAppEventHandler {
public:
    explicit TPolygonToolEventHandler(TPolygonTool& tool) : FTool(tool) {}
    // Accepts only project and operation-history events; this handler ignores all other events.
    bool canProcess(const TAppEvent& event) override {
        return dynamic_cast<const TProjectEvent*>(&event) != nullptr ||
               dynamic_cast<const TOperationHistoryEvent*>(&event) != nullptr;
    }
    void process(TAppEvent& event) override { FTool.processAppEvent(event); }

private:
    TPolygonTool& FTool;
};

} // namespace polygontool

using D = TPolygonTool::TDrawMode;

TPolygonTool::TPolygonTool(TDrawingFramework* drawingFramework)
    : TBrushDrawTool(drawingFramework),
      FPaintContinuousTool(std::make_unique<TPaintContinuousTool>(drawingFramework)),
      FLineTool(std::make_unique<TLineTool>(drawingFramework)) {
    FRespectLayerVisibility = true;
    FRespectLayerLock = true;
    FRequiresLayerWithFrames = true;
    FAllowsTemporaryPipette = true;
    FAllowsTemporaryLayerMover = true;
    FAutoScroll = true;
    FSupportsDoubleClick = false;
    FShowBrushSymmentry = true;
    FRewindAnimBrushAfterUse = false;
    FSupportsAlpha = true;
    FSupportsPressure = false;
    FSupportsSmartCopy = false;

    // Pressure and per-stroke animated painting are off in both sub-tools, matching the polygon's
    // own FSupportsPressure = false.
    FPaintContinuousTool->setAllowAnimPainting(false);
    FPaintContinuousTool->setSupportsPressure(false);
    FLineTool->setAllowAnimPainting(false);
    FLineTool->setAllowCenteredMode(false);
    FLineTool->setHandleStereoDrawingShiftValues(false);

    // The default brush processor is kept as a typed pointer so that startDrawing and reset can
    // switch whether an animated brush frame is stored at each stroke start.
    addCursorActionProcessor(std::make_unique<TDrawToolStartProcessor>(this));
    FBrushDrawToolCursorActionProcessor = static_cast<TDefaultBrushDrawToolCursorActionProcessor*>(
        addCursorActionProcessor(std::make_unique<TDefaultBrushDrawToolCursorActionProcessor>(this)));
    registerEventHandler();
    // Runs after the processor pointer is set, so reset also switches frame storing back on here.
    reset();
}

TPolygonTool::~TPolygonTool() {
    unregisterEventHandler();
}

void TPolygonTool::registerEventHandler() {
    // The slot gets a factory; the handler it builds holds a reference to this tool, which is why
    // the destructor unregisters it.
    FEventHandlerSlot.add([this] { return std::make_unique<polygontool::TPolygonToolEventHandler>(*this); });
}

void TPolygonTool::unregisterEventHandler() {
    FEventHandlerSlot.remove();
}

bool TPolygonTool::allowsTemporaryPipette() const {
    return FVeryFirstDot.isEmpty() && TBrushDrawTool::allowsTemporaryPipette();
}

bool TPolygonTool::allowsTemporaryLayerMover() const {
    return FVeryFirstDot.isEmpty() && TBrushDrawTool::allowsTemporaryLayerMover();
}

// While a straight segment follows the cursor, the hint explains how to fix or end it.
std::string TPolygonTool::getHint() const {
    if (FDrawMode == D::dmLine) return getText("STRING_CONST.tool.polygon.usage.line.hint");
    return getText("STRING_CONST.tool.polygon.usage.hint");
}

// The polygon cursor is used only when the base class reports crDefault; any other cursor the base
// picks wins.
TCursor TPolygonTool::getCursor() const {
    const TCursor cursor = TBrushDrawTool::getCursor();
    return cursor != crDefault ? cursor : polygontool::kPolygonCursor;
}

// Paint mode and pixel-selection behaviour come from the freehand sub-tool, so both segment kinds
// report alike.
bool TPolygonTool::usesPaintMode() const {
    return FPaintContinuousTool->usesPaintMode();
}

bool TPolygonTool::modifiesPixelSelection() const {
    return FPaintContinuousTool->modifiesPixelSelection();
}

// Each prepare registers the handler again and clears all polygon state, returning the base result
// either way.
bool TPolygonTool::prepare() {
    const bool result = TBrushDrawTool::prepare();
    registerEventHandler();
    reset();
    return result;
}

// Returns to an idle polygon: mode none, no segment end, no first point, no history bookmark. The
// freehand tool's move lock is turned back on here because continueDrawing turns it off for
// segments dragged from a fixed corner.
void TPolygonTool::reset() {
    TBrushDrawTool::reset();
    FDrawMode = D::dmNone;
    FPaintContinuousTool->reset();
    FPaintContinuousTool->getBrushMovementLockProcessor().setApplyMoveLock(true);
    FLineTool->reset();
    FLastStrokeOrLineEndDot = TFloatPoint::asEmpty();
    FVeryFirstDot = TFloatPoint::asEmpty();
    FFreeSegmentLeftStart = false;
    FHistoryBookmark = -1;
    FBookmarkedProject = nullptr;
    if (FBrushDrawToolCursorActionProcessor != nullptr)
        FBrushDrawToolCursorActionProcessor->setStoreAnimBrushFrameOnStartDraw(true);
}

// Sends a tool event tagged with this tool's id at once through processAppEventNow.
void TPolygonTool::processToolEvent(TToolEventElements element) {
    processAppEventNow(std::make_unique<TToolEvent>(TToolEventElementsSet{element}, getId()));
}

void TPolygonTool::cursorStartDraw(TCursorDrawAction drawAction, const TFloatPoint& projectPos) {
    // The other button while a straight segment follows the cursor ends the
    // polygon with that segment stored.
    if (FDrawMode == D::dmLine && drawAction != TCursorDrawAction::cdaNone &&
        FInitialDrawAction != TCursorDrawAction::cdaNone && drawAction != FInitialDrawAction) {
        finish();
        releaseViewCursor();
        processToolEvent(TToolEventElements::teToolCanvasOptionsChanged);
        return;
    }
    TBrushDrawTool::cursorStartDraw(drawAction, projectPos);
}

// Handles a press. The first press of a polygon records the first point and the history bookmark.
// A press with no segment live starts a freehand segment. A press while a line follows the cursor
// fixes that line, then either ends the polygon (Ctrl) or gets ready for the next segment.
void TPolygonTool::startDrawing(const TFloatPoint& projectPos) {
    TProject* project = getActiveProject();
    // Without an active project the press changes no state.
    if (project == nullptr) return;
    if (FVeryFirstDot.isEmpty()) {
        FVeryFirstDot = projectPos;
        // An animated brush runs on across the segments.
        FBrushDrawToolCursorActionProcessor->setStoreAnimBrushFrameOnStartDraw(false);
        // The project is stored with the position so that foldSegmentSteps leaves history alone if
        // another project is active by then.
        FBookmarkedProject = project;
        FHistoryBookmark = project->getOperationHistory().getPosition();
    }

    if (FDrawMode == D::dmNone) {
        // Cleared so that endDrawing can tell a plain click from a drag for this segment.
        FFreeSegmentLeftStart = false;
        // Starting at the previous end keeps the outline joined. Example: after a line ending at
        // (40, 10), a press at (55, 30) still starts the freehand segment at (40, 10).
        FPaintContinuousTool->cursorStartDraw(
            FActiveDrawAction, FLastStrokeOrLineEndDot.isEmpty() ? projectPos : FLastStrokeOrLineEndDot);
        FDrawMode = D::dmFree;
        processToolEvent(TToolEventElements::teToolCanvasOptionsChanged);
        return;
    }
    if (FDrawMode == D::dmLine) {
        // The straight segment ends where the press is; the next one starts
        // at its (possibly locked) end.
        FLineTool->cursorMove(projectPos);
        // The effective end can differ from the press when the line tool locks its end; that end
        // starts the next segment. An empty result keeps the previous end.
        const TFloatPoint lineEnd = FLineTool->getBoundingRectangle().getEffectiveEndPosition();
        if (!lineEnd.isEmpty()) FLastStrokeOrLineEndDot = lineEnd;
        FLineTool->cursorEndDraw(projectPos);
        FDrawMode = D::dmNone;
        // Ctrl ends the polygon right after this segment. Otherwise the first stereo shift value
        // is dropped and a stereo-settings event is sent before the next segment.
        if (TInputUtils::isCtrlDown()) {
            finish();
            releaseViewCursor();
            processToolEvent(TToolEventElements::teToolCanvasOptionsChanged);
        } else {
            if (TDrawingFramework* framework = getDrawingFramework())
                framework->removeFirstStereoDrawingShiftValue();
            processToolEvent(TToolEventElements::teStereoDrawingSettingsChanged);
        }
        processToolEvent(TToolEventElements::teToolCanvasOptionsChanged);
    }
}

// Handles cursor moves. A live line just follows the cursor. With no segment live but a button
// held, the first move off the press pixel starts a freehand segment from the last end. During a
// freehand segment, moves go to the freehand tool.
void TPolygonTool::continueDrawing(const TFloatPoint& projectPos) {
    if (FDrawMode == D::dmLine) {
        FLineTool->cursorMove(projectPos);
        return;
    }
    if (FDrawMode == D::dmNone && isDrawing()) {
        // Dragging on from a fixed corner starts a freehand segment there.
        if (!polygontool::samePixelOf(projectPos, FStrokeStartPosition)) {
            FPaintContinuousTool->reset();
            // The move lock stays off for this dragged segment until reset turns it on again.
            FPaintContinuousTool->getBrushMovementLockProcessor().setApplyMoveLock(false);
            const TFloatPoint from = FLastStrokeOrLineEndDot.isEmpty() ? projectPos : FLastStrokeOrLineEndDot;
            FPaintContinuousTool->cursorStartDraw(FActiveDrawAction, from);
            FDrawMode = D::dmFree;
            FFreeSegmentLeftStart = true;
            // The current position is sent at once so the new segment reaches the cursor in this
            // same move.
            FPaintContinuousTool->cursorMove(projectPos);
        }
        return;
    }
    // Leaving the pixel of FStrokeStartPosition is recorded once and stays set for the segment;
    // endDrawing reads it to tell a drag from a click.
    if (FDrawMode == D::dmFree && !polygontool::samePixelOf(projectPos, FStrokeStartPosition))
        FFreeSegmentLeftStart = true;
    FPaintContinuousTool->cursorMove(projectPos);
}

// Handles a release. It closes any freehand segment. If the release is within kCloseDistance of
// the first point after an earlier segment, it ends the polygon. Otherwise it starts a straight
// segment from the last end that follows the cursor, but only for the button that began the
// polygon.
void TPolygonTool::endDrawing(const TFloatPoint& projectPos) {
    // Read before the freehand branch updates FLastStrokeOrLineEndDot, so it still tells whether
    // this release ends the polygon's first segment.
    const bool noSegmentEndedBefore = FLastStrokeOrLineEndDot.isEmpty();
    if (FDrawMode == D::dmFree) {
        const TFloatPoint lastStroke = FPaintContinuousTool->getLastStrokePos();
        if (!lastStroke.isEmpty()) FLastStrokeOrLineEndDot = lastStroke;
        // A first click without a drag paints no dot: the polygon starts
        // with a straight segment there.
        if (noSegmentEndedBefore && !FFreeSegmentLeftStart) {
            // stop(false) drops the unmoved click so no dot is stored; the click position becomes
            // the start of the straight segment that follows.
            FPaintContinuousTool->stop(false);
            FLastStrokeOrLineEndDot = projectPos;
        } else {
            FPaintContinuousTool->cursorEndDraw(projectPos);
        }
        FDrawMode = D::dmNone;
    }

    // The first point alone cannot close the polygon. Example: a first click at (10, 10) released
    // at (10.5, 10) is 0.5 away, but noSegmentEndedBefore is true and the mode was just set to
    // none, so a line opens instead.
    if (!FVeryFirstDot.isEmpty() && projectPos.getDistance(FVeryFirstDot) < polygontool::kCloseDistance &&
        (FDrawMode == D::dmLine || !noSegmentEndedBefore)) {
        finish();
        processToolEvent(TToolEventElements::teToolCanvasOptionsChanged);
        return;
    }
    // A release of the other button opens no line. The view cursor is captured until finish or
    // stop releases it.
    if (FActiveDrawAction != TCursorDrawAction::cdaNone && FActiveDrawAction == FInitialDrawAction) {
        FLineTool->cursorStartDraw(FActiveDrawAction,
                                   FLastStrokeOrLineEndDot.isEmpty() ? projectPos : FLastStrokeOrLineEndDot);
        FLineTool->cursorMove(projectPos);
        FDrawMode = D::dmLine;
        captureViewCursor();
        processToolEvent(TToolEventElements::teToolCanvasOptionsChanged);
    }
}

// Stores the live segment at its current position, folds all segment steps into one, sends
// start/end and size info events, rewinds an animated brush when the presets ask, clears stereo
// shift values and resets. With no initial draw action there is nothing to store, so it only
// resets.
void TPolygonTool::finish() {
    if (FInitialDrawAction == TCursorDrawAction::cdaNone) {
        reset();
        return;
    }
    releaseViewCursor();
    if (FDrawMode == D::dmLine) {
        FLineTool->cursorEndDraw(FLineTool->getCurrentPosition());
    } else if (FDrawMode == D::dmFree) {
        // The freehand end is recorded before the segment ends, as endDrawing does.
        const TFloatPoint lastStroke = FPaintContinuousTool->getLastStrokePos();
        if (!lastStroke.isEmpty()) FLastStrokeOrLineEndDot = lastStroke;
        FPaintContinuousTool->cursorEndDraw(FPaintContinuousTool->getCurrentPosition());
    }
    foldSegmentSteps();
    processAppEventNow(std::make_unique<TObjectStartEndInfoEvent>());
    processAppEventNow(std::make_unique<TObjectSizeInfoEvent>());
    if (appPresets.rewindAnimbrush) rewindAnimBrush();
    if (TDrawingFramework* framework = getDrawingFramework()) framework->resetStereoDrawingShiftValues();
    reset();
}

// The live segment is stopped instead of ended. The steps already stored are still folded, so the
// finished segments undo as one step. The rewind applies only if a stroke had begun.
void TPolygonTool::stop(bool /*toolSwitch*/) {
    releaseViewCursor();
    if (FDrawMode == D::dmLine)
        FLineTool->stop(false);
    else if (FDrawMode == D::dmFree)
        FPaintContinuousTool->stop(false);
    foldSegmentSteps();
    processAppEventNow(std::make_unique<TObjectStartEndInfoEvent>());
    processAppEventNow(std::make_unique<TObjectSizeInfoEvent>());
    if (FInitialDrawAction != TCursorDrawAction::cdaNone && appPresets.rewindAnimbrush) rewindAnimBrush();
    hideBrushPreview();
    reset();
    if (TDrawingFramework* framework = getDrawingFramework()) framework->processPendingViewUpdates();
}

// Stores through the base class, then clears the stereo shift values and all polygon state.
void TPolygonTool::postProcessAndStoreChanges() {
    storeModifications(true);
    if (TDrawingFramework* framework = getDrawingFramework()) framework->resetStereoDrawingShiftValues();
    reset();
}

void TPolygonTool::foldSegmentSteps() {
    TProject* project = getActiveProject();
    // Nothing is folded when no polygon began or when the active project is not the one
    // bookmarked.
    if (project == nullptr || project != FBookmarkedProject || FHistoryBookmark < 0) return;
    TOperationHistory& history = project->getOperationHistory();
    // The open combined operation is closed before merging. Example, if each merge joins the last
    // step into the one before: with bookmark 4 and segment steps 5, 6 and 7 (position 7, count
    // 8), the loop merges 7 into 6 and then 6 into 5, and stops when count - 1 is 5. It also stops
    // once the position is no longer at the last step.
    history.closeCombinedOperation();
    // The first segment's step sits right after the bookmark; the later ones
    // join it, newest first.
    while (history.getPosition() == history.getCount() - 1 && history.getCount() - 1 > FHistoryBookmark + 1)
        history.mergeLastOperation();
}

// On key release, the finish and cancel shortcuts end or drop the polygon and are consumed. Every
// other key, and every key press, goes to the line tool while a line is live and to the freehand
// tool otherwise.
bool TPolygonTool::processKeyToggle(uint16_t& key, TShiftState extraKeys, bool down) {
    if (!down) {
        if (activeShortcutMatches("shortCutFinishOperation", key, extraKeys)) {
            finish();
            return true;
        }
        if (activeShortcutMatches("shortCutCancelOperation", key, extraKeys)) {
            stop(false);
            return true;
        }
    }
    if (FDrawMode == D::dmLine) return FLineTool->processKeyToggle(key, extraKeys, down);
    return FPaintContinuousTool->processKeyToggle(key, extraKeys, down);
}

void TPolygonTool::cursorEnter(const TFloatPoint& projectPos) {
    // The freehand tool gets the enter only when no line is live and canApplyOperation allows it.
    if (FDrawMode != D::dmLine && canApplyOperation()) FPaintContinuousTool->cursorEnter(projectPos);
}

void TPolygonTool::cursorLeave() {
    TBrushDrawTool::cursorLeave();
    if (FDrawMode != D::dmLine) FPaintContinuousTool->cursorLeave();
}

void TPolygonTool::refreshOperation() {
    TBrushDrawTool::refreshOperation();
    // A live line is refreshed as well as the base operation.
    if (FDrawMode == D::dmLine) FLineTool->refreshOperation();
}

// Does nothing while the tool is inactive. A frame or layer change, announced before or after,
// ends an open polygon with its segments stored, then flushes pending view updates.
void TPolygonTool::processAppEvent(TAppEvent& event) {
    if (!FActive) return;
    if (auto* projectEvent = dynamic_cast<TProjectEvent*>(&event)) {
        using P = TProjectEventElements;
        const TProjectEventElementsSet elements = projectEvent->getElements();
        if (isPolygonOpen() &&
            (elements.contains(P::peBeforeActiveFrameChange) || elements.contains(P::peActiveFrameChanged) ||
             elements.contains(P::peBeforeActiveLayerChange) || elements.contains(P::peActiveLayerChanged))) {
            finish();
            if (TDrawingFramework* framework = getDrawingFramework()) framework->processPendingViewUpdates();
        }
        return;
    }
    if (auto* historyEvent = dynamic_cast<TOperationHistoryEvent*>(&event)) {
        // No undo while the polygon runs: its steps become one at its end.
        if (historyEvent->operationEventType == TOperationEventType::oetBeforeUndo &&
            (FDrawMode != D::dmNone || isPolygonOpen()))
            historyEvent->abortOperation = true;
    }
}

} // namespace qv
