/*
 * Draws a brush curve in two phases, switched by FInitialLineDefinitionMode. In the first phase
 * the cursor, key, leave and refresh calls go to an owned line tool, which defines a straight
 * line. A valid release copies the line's effective ends, captures the view cursor and enters the
 * bend phase. In the bend phase the base brush drawing calls startDrawing and continueDrawing, and
 * each call reverts the preview and redraws every symmetry curve with the cursor as the curving
 * point, plus a shifted stereo copy when smart copy is on. commitCurve stores the drawing and stop
 * reverts it; an event handler drops or refreshes the preview around undo, redo and frame or layer
 * changes.
 */
#include "tools/apCurveTool.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "appframe/apKeyboardShortCuts.h"
#include "appframe/apSystemPresets.h"
#include "appframe/laLanguageManagement.h"
#include "canvas/apDrawingFramework.h"
#include "document/history/hiOperationHistory.h"
#include "document/project/apStereoDrawProcessor.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apGradientCollection.h"
#include "tools/apBoundingRectangleDefinition.h"
#include "tools/apFourPointCurve.h"
#include "tools/apLineTool.h"
#include "tools/apSymmetryUtils.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apCursorActionProcessor.h"
#include "tools/framework/apPaintModeSettings.h"
#include "tools/framework/apToolSettings.h"
#include "tools/framework/apToolUtils.h"

namespace qv {

namespace curvetool {

using O = TCanvasModificationProcessingOption;

constexpr TCursor kCurveCursor = 19;

// The post-processing of the preview while the curve bends; nothing is recorded.
const TCanvasModificationProcessingOptions kCurvePreviewOptions{
    O::cmpoRestorByPixelSelection, O::cmpoPatternDrawing, O::cmpoSimpleStereoDrawing,
    O::cmpoTileMappingPreview};

// The shift is added in 64 bits and the result clamped to the int32 range. Example: x 2147483600
// with a shift of 100 gives 2147483647 instead of wrapping.
int32_t shiftedCurveX(int32_t x, int64_t shift) {
    return int32_t(std::clamp<int64_t>(int64_t(x) + shift, std::numeric_limits<int32_t>::min(),
                                       std::numeric_limits<int32_t>::max()));
}

// Passes project events and history events to processAppEvent and leaves every other event to
// other handlers.
class TCurveToolEventHandler : public TAppEventHandler {
public:
    explicit TCurveToolEventHandler(TCurveTool& tool) : FTool(tool) {}
    bool canProcess(const TAppEvent& event) override {
        return dynamic_cast<const TProjectEvent*>(&event) != nullptr ||
               dynamic_cast<const TOperationHistoryEvent*>(&event) != nullptr;
    }
    void process(TAppEvent& event) override { FTool.processAppEvent(event); }

private:
    TCurveTool& FTool;
};

} // namespace curvetool

TCurveTool::TCurveTool(TDrawingFramework* drawingFramework)
    : TBrushDrawTool(drawingFramework), FLineTool(std::make_unique<TLineTool>(drawingFramework)) {
    FRespectLayerVisibility = true;
    FRespectLayerLock = true;
    FRequiresLayerWithFrames = true;
    FAllowsTemporaryPipette = true;
    FAllowsTemporaryLayerMover = true;
    FAutoScroll = true;
    FSupportsDoubleClick = false;
    FShowBrushSymmentry = true;
    FRewindAnimBrushAfterUse = true;
    FSupportsAlpha = true;
    FSupportsPressure = false;
    FSupportsSmartCopy = true;
    // The curve tool handles the stereo shift values over both phases.
    FLineTool->setHandleStereoDrawingShiftValues(false);
    addCursorActionProcessor(std::make_unique<TCanvasPositionInfoProcessor>());
    addCursorActionProcessor(std::make_unique<TDrawToolStartProcessor>(this));
    auto* processor = static_cast<TDefaultBrushDrawToolCursorActionProcessor*>(
        addCursorActionProcessor(std::make_unique<TDefaultBrushDrawToolCursorActionProcessor>(this)));
    // The brush frame is taken when the line ends.
    processor->setStoreAnimBrushFrameOnStartDraw(false);
    registerEventHandler();
    reset();
}

TCurveTool::~TCurveTool() {
    unregisterEventHandler();
}

void TCurveTool::registerEventHandler() {
    FEventHandlerSlot.add([this] { return std::make_unique<curvetool::TCurveToolEventHandler>(*this); });
}

void TCurveTool::unregisterEventHandler() {
    FEventHandlerSlot.remove();
}

std::string TCurveTool::getHint() const {
    // While bending, the hint is about the curving target. While the line drag is active it is the
    // line tool's hint; before that it is the straight-line hint.
    if (!FInitialLineDefinitionMode) return getText("STRING_CONST.tool.curve.usage.curveTarget.hint");
    if (FActiveDrawAction != TCursorDrawAction::cdaNone) return FLineTool->getHint();
    return getText("STRING_CONST.tool.curve.usage.straightLine.hint");
}

TCursor TCurveTool::getCursor() const {
    const TCursor cursor = TBrushDrawTool::getCursor();
    return cursor != crDefault ? cursor : curvetool::kCurveCursor;
}

bool TCurveTool::prepare() {
    const bool result = TBrushDrawTool::prepare();
    registerEventHandler();
    reset();
    return result;
}

void TCurveTool::reset() {
    TBrushDrawTool::reset();
    FInitialLineDefinitionMode = true;
    // The pipette and layer mover, switched off for the bend, are allowed again for the next line.
    FAllowsTemporaryPipette = true;
    FAllowsTemporaryLayerMover = true;
    FLineStart = TFloatPoint::asEmpty();
    FLineEnd = TFloatPoint::asEmpty();
    FLineTool->reset();
}

void TCurveTool::processToolEvent(TToolEventElements element) {
    processAppEventNow(std::make_unique<TToolEvent>(TToolEventElementsSet{element}, getId()));
}

void TCurveTool::cursorStartDraw(TCursorDrawAction drawAction, const TFloatPoint& projectPos) {
    TDrawingFramework* framework = getDrawingFramework();
    if (FInitialLineDefinitionMode) {
        // Each new line starts from fresh stereo shift values.
        if (framework != nullptr) framework->resetStereoDrawingShiftValues();
        processToolEvent(TToolEventElements::teStereoDrawingSettingsChanged);
        FLineTool->cursorStartDraw(drawAction, projectPos);
        // The paint-mode handler is prepared for background painting when the line is drawn with
        // the background action.
        preparePaintModeDrawHandler(getBrushOrigin(projectPos),
                                    drawAction == TCursorDrawAction::cdaBackground, false,
                                    framework != nullptr ? framework->getPaintMode() : TPaintMode::PMPaint);
        FActiveDrawAction = drawAction;
        // The starting action is remembered so the bend must use the same button.
        FInitialDrawAction = drawAction;
        FCurrentPosition = projectPos;
        return;
    }
    // The bend: the other button drops the curve.
    if (drawAction != FInitialDrawAction) {
        stop(false);
        processToolEvent(TToolEventElements::teToolCanvasOptionsChanged);
        return;
    }
    // The same button starts the bend through the base drawing, which leads to startDrawing.
    processToolEvent(TToolEventElements::teToolCanvasOptionsChanged);
    TBrushDrawTool::cursorStartDraw(drawAction, projectPos);
}

void TCurveTool::cursorMove(const TFloatPoint& projectPos) {
    if (FInitialLineDefinitionMode) {
        // The current position is what finish and the finish key commit at.
        FCurrentPosition = projectPos;
        FLineTool->cursorMove(projectPos);
        FPreviousPosition = projectPos;
        return;
    }
    TBrushDrawTool::cursorMove(projectPos);
}

void TCurveTool::cursorEndDraw(const TFloatPoint& projectPos) {
    if (!FInitialLineDefinitionMode) {
        TBrushDrawTool::cursorEndDraw(projectPos);
        return;
    }
    TLineTool& line = *FLineTool;
    // The line must be applicable, still active and drawn with the action it started with;
    // anything else drops the whole curve.
    if (!line.canApplyOperation() || line.getActiveDrawAction() == TCursorDrawAction::cdaNone ||
        line.getActiveDrawAction() != line.getInitialDrawAction()) {
        stop(false);
        return;
    }
    // The line is defined; from here on the cursor bends it.
    FInitialLineDefinitionMode = false;
    FLineStart = line.getBoundingRectangle().getEffectiveStartPosition();
    FLineEnd = line.getBoundingRectangle().getEffectiveEndPosition();
    // A click without movement leaves the end empty, so the curve then starts and ends at the same
    // point.
    if (FLineEnd.isEmpty()) FLineEnd = FLineStart;
    line.rewindAnimBrush();
    // The anim brush frame and play direction are taken here, at the end of the line, rather than
    // on the first press.
    if (const TBitmapBrush* brush = getUsedBrush()) {
        FStartDrawAnimBrushFrame = brush->getCurrentFrameIndex();
        FStartDrawAnimBrushPlayDirection = brush->getPlaybackDirection();
    }
    FAllowsTemporaryPipette = false;
    FAllowsTemporaryLayerMover = false;
    TDrawingFramework* framework = getDrawingFramework();
    preparePaintModeDrawHandler(getBrushOrigin(projectPos),
                                FInitialDrawAction == TCursorDrawAction::cdaBackground, false,
                                framework != nullptr ? framework->getPaintMode() : TPaintMode::PMPaint);
    // The line tool is stopped only after its ends were copied above.
    line.stop(false);
    // An empty previous rectangle means the first redrawCurve in a move never matches it, so it
    // always draws.
    FPreviousBrushPosition = TRectangle::emptyRectangle();
    // No draw action is active between the line and the bend; the next press starts the bend.
    FActiveDrawAction = TCursorDrawAction::cdaNone;
    captureViewCursor();
    // With the mode switched, this move goes to the base brush tool.
    cursorMove(projectPos);
    processToolEvent(TToolEventElements::teStereoDrawingSettingsChanged);
    processToolEvent(TToolEventElements::teToolCanvasOptionsChanged);
}

void TCurveTool::startDrawing(const TFloatPoint& projectPos) {
    if (FInitialLineDefinitionMode) return;
    // The first point of the bend is drawn without the preview post-processing.
    redrawCurve(projectPos, false);
    if (TDrawingFramework* framework = getDrawingFramework()) framework->processPendingViewUpdates();
}

void TCurveTool::continueDrawing(const TFloatPoint& projectPos) {
    if (FInitialLineDefinitionMode) return;
    redrawCurve(projectPos, true);
    if (TDrawingFramework* framework = getDrawingFramework()) framework->processPendingViewUpdates();
}

void TCurveTool::endDrawing(const TFloatPoint& projectPos) {
    if (FInitialLineDefinitionMode) return;
    commitCurve(projectPos);
}

TRectangle TCurveTool::drawCurves(const TCurvePointsArray& curves, bool isMove) {
    TProject* project = getActiveProject();
    TRectangle result = TRectangle::emptyRectangle();
    if (project == nullptr) return result;
    const TGrid* snapGrid = TToolUtils::getDotSnapGrid(*project, FTileSnapGrid);
    // Each symmetry curve is drawn as its own stroke, with the anim brush rewound first.
    for (const TCurvePoints& points : curves) {
        rewindAnimBrush();
        FPaintModeDrawHandler->prepareStroke();
        // The area is the brush's bounds at the start, end and curving points, added to the
        // modified area before drawing.
        TRectangle area = getBrushAreaFromTopLeft(points.startPosition);
        area.include(getBrushAreaFromTopLeft(points.endPosition));
        area.include(getBrushAreaFromTopLeft(points.curvingPosition));
        FModifiedArea.include(area);

        TBrushCurve curve;
        curve.setLineSettings(lineSettings);
        curve.setGradient(project->getGradients().getSelectedGradient());
        curve.setPaintModeDrawHandler(FPaintModeDrawHandler.get());
        curve.setSnapGrid(snapGrid);
        // On each anim frame switch the area is added again, so the area of the frame being left
        // stays marked as modified.
        curve.setOnFrameSwitch([this, area] {
            FModifiedArea.include(area);
            continueAnimPainting();
        });
        curve.setAnimPainting(FAnimPaintingActive);
        curve.prepare();
        curve.draw(points.startPosition, points.endPosition, points.curvingPosition);
        curve.finish();

        // Moves return the processed preview area; otherwise the raw area is returned and no
        // preview options are applied.
        if (isMove)
            result.include(processCanvasChanges(area, curvetool::kCurvePreviewOptions));
        else
            result.include(area);
        FPaintModeDrawHandler->finalizeStroke();
    }
    return result;
}

TRectangle TCurveTool::drawStereoCopy(const TCurvePointsArray& curves, bool isMove) {
    TDrawingFramework* framework = getDrawingFramework();
    TProject* project = getActiveProject();
    if (framework == nullptr || project == nullptr) return TRectangle::emptyRectangle();
    const TStereoDrawProcessor* stereo = project->getStereoDrawProcessor();
    if (stereo == nullptr || !stereo->hasValidSplit()) return TRectangle::emptyRectangle();
    // Start, end and curving position each keep the offset delta they were given at.
    framework->applyLatestOffsetToStereoDrawingShiftValue(2);
    const std::vector<int32_t> shifts = framework->getStereoDrawingShiftValues();
    if (shifts.size() < 3) return TRectangle::emptyRectangle();
    const TStereoDrawSettings settings = stereo->getSettings();
    const int64_t base = settings.baseOffset;
    TCurvePointsArray copies = curves;
    // Example: with a base offset of 12 and shifts {2, 3, 4}, start x 100 becomes 114, end x 200
    // becomes 215 and curving x 150 becomes 166.
    for (TCurvePoints& copy : copies) {
        copy.startPosition.x = curvetool::shiftedCurveX(copy.startPosition.x, base + shifts[0]);
        copy.endPosition.x = curvetool::shiftedCurveX(copy.endPosition.x, base + shifts[1]);
        copy.curvingPosition.x = curvetool::shiftedCurveX(copy.curvingPosition.x, base + shifts[2]);
    }
    TPaintModeSettings* paintModeSettings = getPaintModeSettings();
    // The halftone offset follows the stereo shift for the copy and is reset right after it.
    if (paintModeSettings != nullptr)
        paintModeSettings->applyStereoDrawingDeltaToHalftonePatternOffset(settings, shifts);
    const TRectangle area = drawCurves(copies, isMove);
    if (paintModeSettings != nullptr) paintModeSettings->resetHalftonePatternOffset();
    return area;
}

void TCurveTool::redrawCurve(const TFloatPoint& p, bool isMove) {
    TProject* project = getActiveProject();
    TBitmapBrush* brush = getUsedBrush();
    if (project == nullptr || brush == nullptr || FLineStart.isEmpty()) return;
    // The position display updates even when no redraw follows.
    processAppEventNow(std::make_unique<TCursorPositionInfoEvent>(p, false));
    const TRectangle brushArea = getBrushAreaAt(p);
    // The same brush rectangle shows the same curve.
    if (isMove && brushArea == FPreviousBrushPosition) return;
    ++FRedrawCount;
    ensureAreaVisible(brushArea);
    // The old preview is reverted before drawing, so only one curve is ever visible.
    revertAllModified();
    TMovementLockProcessor lockProcessor(getDrawingFramework());
    lockProcessor.setAlignBrush(true);
    // The symmetry curves are built with the brush aligned, and the cursor serves as the curving
    // point for each one.
    const TCurvePointsArray curves = TSymmetryUtils::getSymmetryCurves(
        *brush, project->getSymmetry(), &lockProcessor, FLineStart, FLineEnd, p);
    TRectangle drawn = drawCurves(curves, isMove);
    if (isStereoDrawingEnabled({TStereoDrawMode::tdmSmartCopy}))
        drawn.include(drawStereoCopy(curves, isMove));
    // The modified area is replaced rather than grown; after the revert it holds only this curve
    // and its stereo copy.
    FModifiedArea = drawn;
    FPreviousBrushPosition = brushArea;
    invalidateArea(extendAreaForProjectModes(FModifiedArea));
}

void TCurveTool::commitCurve(const TFloatPoint& p) {
    releaseViewCursor();
    // The preview is reverted and drawn again without preview options, so the stored pixels carry
    // no preview post-processing.
    revertAllModified();
    redrawCurve(p, false);
    postProcessAndStoreChanges();
    reset();
    if (TDrawingFramework* framework = getDrawingFramework()) framework->processPendingViewUpdates();
}

void TCurveTool::postProcessAndStoreChanges() {
    // The modifications are stored first; the later reset and the stereo reset then clear the
    // curve state.
    storeModifications(true);
    reset();
    releaseViewCursor();
    if (TDrawingFramework* framework = getDrawingFramework()) framework->resetStereoDrawingShiftValues();
    processToolEvent(TToolEventElements::teStereoDrawingSettingsChanged);
    processToolEvent(TToolEventElements::teToolCanvasOptionsChanged);
}

void TCurveTool::finish() {
    // With no line started, only a reset is needed. During the line it is dropped, and during the
    // bend the curve is committed at the last position.
    if (FInitialDrawAction == TCursorDrawAction::cdaNone) {
        reset();
        return;
    }
    if (FInitialLineDefinitionMode) {
        stop(false);
        return;
    }
    commitCurve(FCurrentPosition);
}

void TCurveTool::stop(bool /*toolSwitch*/) {
    hideBrushPreview();
    // The line tool is stopped as well, so a line cancelled in its first phase leaves no preview.
    FLineTool->stop(false);
    revertAllModified();
    if (TDrawingFramework* framework = getDrawingFramework()) {
        framework->processPendingViewUpdates();
        framework->resetStereoDrawingShiftValues();
    }
    releaseViewCursor();
    reset();
}

bool TCurveTool::processKeyToggle(uint16_t& key, TShiftState extraKeys, bool down) {
    // In the line phase every key goes to the line tool.
    if (FInitialLineDefinitionMode) return FLineTool->processKeyToggle(key, extraKeys, down);
    if (down) {
        if (activeShortcutMatches("shortCutFinishOperation", key, extraKeys)) {
            // A finish press commits at once. After the reset the tool is back in the line phase,
            // so the release of the same key goes to the line tool.
            commitCurve(FCurrentPosition);
            return true;
        }
        return false;
    }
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

void TCurveTool::cursorLeave() {
    // In the line phase only the line tool reacts; in the bend phase the brush preview is hidden.
    if (FInitialLineDefinitionMode) {
        FLineTool->cursorLeave();
        return;
    }
    TBrushDrawTool::cursorLeave();
    hideBrushPreview();
    if (TDrawingFramework* framework = getDrawingFramework()) framework->processPendingViewUpdates();
}

void TCurveTool::refreshOperation() {
    // A refresh goes to whichever phase is active.
    if (FInitialLineDefinitionMode) {
        FLineTool->refreshOperation();
        return;
    }
    TBrushDrawTool::refreshOperation();
}

void TCurveTool::processAppEvent(TAppEvent& event) {
    if (!FActive) return;
    if (auto* historyEvent = dynamic_cast<TOperationHistoryEvent*>(&event)) {
        // The preview lies in the layer: an undo or redo over it would keep
        // it. The curve in progress is dropped first.
        const bool inProgress =
            !FInitialLineDefinitionMode || FInitialDrawAction != TCursorDrawAction::cdaNone;
        if (inProgress && (historyEvent->operationEventType == TOperationEventType::oetBeforeUndo ||
                           historyEvent->operationEventType == TOperationEventType::oetBeforeRedo))
            stop(false);
        return;
    }
    auto* projectEvent = dynamic_cast<TProjectEvent*>(&event);
    if (projectEvent == nullptr) return;
    using P = TProjectEventElements;
    const TProjectEventElementsSet elements = projectEvent->getElements();
    // A change may arrive as a before and an after in one event. Before the change the preview is
    // reverted so it does not stay in the old frame or layer; after it the operation is refreshed.
    const bool before =
        elements.contains(P::peBeforeActiveFrameChange) || elements.contains(P::peBeforeActiveLayerChange);
    const bool after =
        elements.contains(P::peActiveFrameChanged) || elements.contains(P::peActiveLayerChanged);
    if (!before && !after) return;
    if (before) revertAllModified();
    if (after) refreshOperation();
    if (TDrawingFramework* framework = getDrawingFramework()) framework->processPendingViewUpdates();
}

} // namespace qv
