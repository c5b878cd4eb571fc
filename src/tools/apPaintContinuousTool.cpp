/*
 * Paints connected strokes. startDrawing prepares the paint-mode draw handler and one
 * pixel-perfect processor per symmetric copy. Each move through continueDrawing then calls
 * strokeTo, which draws a straight brush line from FLastStrokePos to the new point for every
 * symmetric copy and runs the changed area through canvas processing. endDrawing and finish store
 * the collected FModifiedArea and reset the tool. With FSelectionDrawMode the same path writes
 * into the pixel selection instead, and releasing a key picks the next tool from
 * FSelectionDrawingWasUsed.
 */
#include "tools/apPaintContinuousTool.h"

#include <cmath>
#include <memory>
#include <utility>

#include "appframe/laLanguageManagement.h"
#include "canvas/apDrawingFramework.h"
#include "core/apSymmetry.h"
#include "document/history/hiOperationHistory.h"
#include "document/project/prProject.h"
#include "document/project/prProjectSettings.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apGradientCollection.h"
#include "platform/apKeyState.h"
#include "tools/apAbstractBrushLine.h"
#include "tools/apSymmetryUtils.h"
#include "tools/framework/apBitmapBrush.h"
#include "core/apGrid.h"
#include "tools/framework/apToolManager.h"
#include "tools/framework/apToolSettings.h"
#include "tools/framework/apToolUtils.h"

namespace qv {

namespace {

using O = TCanvasModificationProcessingOption;

constexpr TCursor kFreehandCursor = 1;
constexpr TCursor kSelectionDrawingCursor = 31;

// Two positions fall on the same pixel.
bool samePixel(const TFloatPoint& a, const TFloatPoint& b) {
    // An empty point never matches, so the first move after a reset is always drawn. floor, unlike
    // truncation, separates the pixels around zero: -0.5 and 0.2 floor to -1 and 0.
    if (a.isEmpty() || b.isEmpty()) return false;
    return std::floor(a.Fx) == std::floor(b.Fx) && std::floor(a.Fy) == std::floor(b.Fy);
}

// Holds the tile-map grid while a brush line points at it; the tools run on
// the user-interface thread only.
TGrid gDotSnapGrid;

} // namespace

TPaintContinuousTool::TPaintContinuousTool(TDrawingFramework* drawingFramework, bool selectionDrawMode)
    : TPaintFreehandTool(drawingFramework), FSelectionDrawMode(selectionDrawMode) {
    FRespectLayerVisibility = true;
    FRequiresLayerWithFrames = true;
    FAllowsTemporaryPipette = true;
    FAllowsTemporaryLayerMover = true;
    FAutoScroll = true;
    FShowBrushSymmentry = true;
    FSupportsPressure = true;
    // The selection-draw variant ignores the layer lock, has no alpha support and does not rewind
    // the animated brush after use.
    FRespectLayerLock = !selectionDrawMode;
    FSupportsAlpha = !selectionDrawMode;
    FRewindAnimBrushAfterUse = !selectionDrawMode;
    FSupportsDoubleClick = false;
    FSupportsSmartCopy = false;
    installCursorActionProcessors();
}

TPaintContinuousTool::~TPaintContinuousTool() = default;

TToolIdentifier TPaintContinuousTool::getId() const {
    return FSelectionDrawMode ? TToolIdentifier::tlTemporarySelectionDrawing
                              : TToolIdentifier::tlPaintContinuous;
}

std::string TPaintContinuousTool::getHint() const {
    // No animation hints here, because startDrawing never starts animation painting or multi-frame
    // stamping in selection-draw mode.
    if (FSelectionDrawMode) return getText("STRING_CONST.tool.temporarySelectionDrawing.usage.hint");
    return getText("STRING_CONST.tool.paintContinuous.usage.hint") + getAnimHints();
}

TCursor TPaintContinuousTool::getCursor() const {
    const TCursor cursor = TPaintFreehandTool::getCursor();
    // A cursor chosen by the base class, such as the multi-frame stamp cursor, wins; the tool's
    // own cursor is used only when the base answers crDefault.
    if (cursor != crDefault) return cursor;
    return FSelectionDrawMode ? kSelectionDrawingCursor : kFreehandCursor;
}

TPaintMode TPaintContinuousTool::getEffectivePaintMode() const {
    if (FSelectionDrawMode) return TPaintMode::PMSelection;
    TDrawingFramework* framework = getDrawingFramework();
    // Without a drawing framework the tool falls back to plain painting.
    return framework != nullptr ? framework->getPaintMode() : TPaintMode::PMPaint;
}

bool TPaintContinuousTool::modifiesPixelSelection() const {
    // Also true in normal mode when the framework's paint mode is PMSelection.
    return FSelectionDrawMode || getEffectivePaintMode() == TPaintMode::PMSelection;
}

bool TPaintContinuousTool::isShortCutUsed(TShortCut shortCut) const {
    const TShortCut altKey = TShortCut(vk::Menu);
    // Alt is claimed only when animation painting is enabled both globally and on this instance;
    // Ctrl+Alt only when a multi-frame stamp is possible.
    if (shortCut == TShortCut(altKey | scAlt) && globalMiscToolSettings.animPainting && FAllowAnimPainting)
        return true;
    return shortCut == TShortCut(altKey | scAlt | scCtrl) && isMultiFrameStampAvailable();
}

bool TPaintContinuousTool::processKeyToggle(uint16_t& key, TShiftState extraKeys, bool down) {
    if (FSelectionDrawMode) {
        // In selection-draw mode a key press is left unhandled, while the release of any key ends
        // the temporary tool and is consumed.
        if (down) return false;
        TToolManager* manager = getToolManager();
        if (manager != nullptr) {
            // Returns to the previous tool if a stroke changed the selection; otherwise it moves
            // on to stencil definition.
            if (FSelectionDrawingWasUsed)
                manager->gotoPreviousTool();
            else
                manager->setActiveTool(TToolIdentifier::tlStencilDefinition);
        }
        return true;
    }
    return TPaintFreehandTool::processKeyToggle(key, extraKeys, down);
}

void TPaintContinuousTool::reset() {
    TBrushDrawTool::reset();
    FSelectionDrawingWasUsed = false;
    // Empty, so that the next stroke starts on its own click point rather than joining the old
    // stroke.
    FLastStrokePos = TFloatPoint::asEmpty();
    resetMovementLock();
    FRefreshRequired = false;
}

void TPaintContinuousTool::finish() {
    // Makes the next resetMovementLock keep the movement lock; that call clears the flag again, so
    // only one reset is skipped.
    FSkipMoveLockReset = true;
    if (FInitialDrawAction == TCursorDrawAction::cdaNone) {
        reset();
        return;
    }
    if (isDrawing()) {
        // Must be read before postProcessAndStoreChanges empties FModifiedArea.
        const bool used = FSelectionDrawMode && !FModifiedArea.isEmpty();
        postProcessAndStoreChanges();
        FSelectionDrawingWasUsed = used;
    }
    if (TDrawingFramework* framework = getDrawingFramework()) framework->processPendingViewUpdates();
    // reset and the base finish clear FSelectionDrawingWasUsed, so its value is kept across them
    // for processKeyToggle to use.
    const bool used = FSelectionDrawingWasUsed;
    reset();
    TPaintFreehandTool::finish();
    FSelectionDrawingWasUsed = used;
}

void TPaintContinuousTool::postProcessAndStoreChanges() {
    storeModifications(true);
    // The next stroke starts collecting its changed area from nothing.
    FModifiedArea = TRectangle::emptyRectangle();
}

void TPaintContinuousTool::refreshOperation() {
    // Forces the next strokeTo to draw even if the cursor is still on the pixel of FLastStrokePos.
    FRefreshRequired = true;
    TPaintFreehandTool::refreshOperation();
}

void TPaintContinuousTool::cursorLeave() {
    TPaintFreehandTool::cursorLeave();
    hideBrushPreview();
    if (TDrawingFramework* framework = getDrawingFramework()) framework->processPendingViewUpdates();
}

void TPaintContinuousTool::createPixelPerfectProcessors() {
    FPixelPerfectDrawProcessors.clear();
    TProject* project = getActiveProject();
    if (project == nullptr) return;
    const TSymmetry& symmetry = project->getSymmetry();
    // One processor per symmetric result point, because strokeTo pairs processor i with line i;
    // without symmetry there is one.
    const int32_t count = symmetry.getEnabled() ? symmetry.getTargetResultPointCount() : 1;
    for (int32_t i = 0; i < count; ++i)
        FPixelPerfectDrawProcessors.push_back(
            std::make_unique<TBitmapPixelPerfectDrawProcessor>(project->getModificationMap()));
}

void TPaintContinuousTool::startDrawing(const TFloatPoint& projectPos) {
    TProject* project = getActiveProject();
    TDrawingFramework* framework = getDrawingFramework();
    if (project == nullptr) return;
    // A Ctrl+Alt stamp replaces the stroke entirely: nothing more is drawn and the tool resets.
    if (!FSelectionDrawMode && isMultiFrameStampRequested()) {
        multiFrameStamp(projectPos);
        reset();
        if (framework != nullptr) framework->processPendingViewUpdates();
        return;
    }
    // Cleared first, so that an animation-painting stroke has no pixel-perfect processors.
    FPixelPerfectDrawProcessors.clear();
    if (!FSelectionDrawMode && FAllowAnimPainting && globalMiscToolSettings.animPainting &&
        isAnimPaintingKeyHeld()) {
        FAnimPaintingActive = true;
        // The combined operation stays open while animation painting runs; stop() closes it if the
        // stroke is cancelled.
        project->getOperationHistory().openCombinedOperation();
    } else {
        createPixelPerfectProcessors();
    }
    if (modifiesPixelSelection()) {
        ensurePixelSelection(FActiveDrawAction == TCursorDrawAction::cdaBackground);
        // If no pixel selection could be set up, the stroke is abandoned.
        if (!project->isPixelSelectionEnabled()) {
            reset();
            return;
        }
    } else {
        hideBrushPreview();
    }
    // Empty, so that the first strokeTo starts and ends on the click point and paints a single
    // dab.
    FLastStrokePos = TFloatPoint::asEmpty();
    preparePaintModeDrawHandler(getBrushOrigin(projectPos),
                                FActiveDrawAction == TCursorDrawAction::cdaBackground, true,
                                getEffectivePaintMode());
    // isStart skips finalizing a previous segment and cycling the colour, since there is no
    // previous segment.
    strokeTo(projectPos, false, true);
    if (framework != nullptr) framework->processPendingViewUpdates();
}

void TPaintContinuousTool::continueDrawing(const TFloatPoint& point) {
    // Passing false posts object info only for brushes that are not 1×1.
    postPositionInfo(point, getBrushAreaAt(point), false);
    if (isDrawing()) strokeTo(point, true, false);
    // The preview is hidden while pixels are painted, and shown while hovering or drawing a
    // selection.
    if (isDrawing() && !modifiesPixelSelection())
        hideBrushPreview();
    else
        showBrushPreview(point);
    if (TDrawingFramework* framework = getDrawingFramework()) framework->processPendingViewUpdates();
}

void TPaintContinuousTool::endDrawing(const TFloatPoint& /*projectPos*/) {
    bool used = false;
    if (isDrawing()) {
        // Captured before storing, as in finish.
        used = FSelectionDrawMode && !FModifiedArea.isEmpty();
        postProcessAndStoreChanges();
        // Colour cycling, animated-brush advance and animation painting move on only when painting
        // pixels.
        if (!FSelectionDrawMode) {
            cycleDrawingColor(true);
            advanceAnimBrush();
            continueAnimPainting();
        }
    }
    // Keeps the movement lock through the reset that follows.
    FSkipMoveLockReset = true;
    reset();
    FSelectionDrawingWasUsed = used;
    if (TDrawingFramework* framework = getDrawingFramework()) framework->processPendingViewUpdates();
}

const TGrid* TPaintContinuousTool::getDotSnapGrid() const {
    TProject* project = getActiveProject();
    // gDotSnapGrid is passed as storage, so the returned pointer may refer to it and must not
    // outlive its use in drawSegment.
    return project != nullptr ? TToolUtils::getDotSnapGrid(*project, gDotSnapGrid) : nullptr;
}

void TPaintContinuousTool::drawSegment(TPoint from, TPoint to,
                                       TBitmapPixelPerfectDrawProcessor* pixelPerfectProcessor) {
    TProject* project = getActiveProject();
    TStraightBrushLine line;
    // A fresh line is built for every segment; a null pixelPerfectProcessor means the segment is
    // drawn unfiltered.
    line.setProcessingMode(TAbstractBrushLine::TProcessingMode::pmIndividual);
    line.setGradient(project != nullptr ? project->getGradients().getSelectedGradient() : nullptr);
    line.setPaintModeDrawHandler(FPaintModeDrawHandler.get());
    line.setPixelPerfectDrawProcessor(pixelPerfectProcessor);
    line.setSnapGrid(getDotSnapGrid());
    line.prepare();
    line.draw(from, to);
    line.finish();
}

void TPaintContinuousTool::strokeTo(const TFloatPoint& point, bool isMove, bool isStart) {
    TProject* project = getActiveProject();
    TBitmapBrush* brush = getUsedBrush();
    if (project == nullptr || brush == nullptr) return;
    const TRectangle area = getBrushAreaAt(point);
    // Auto-scrolling runs before the same-pixel test, so the view follows the cursor even when
    // nothing is drawn.
    ensureAreaVisible(area);
    if (isMove && samePixel(FLastStrokePos, point) && !FRefreshRequired) return;
    FRefreshRequired = false;

    // Every segment after the first finalizes the previous one in the draw handler and advances
    // the colour and animation painting, so these change once per drawn segment, not once per
    // stroke.
    if (!FSelectionDrawMode && !isStart) {
        FPaintModeDrawHandler->finalizeStroke();
        cycleDrawingColor(true);
        continueAnimPainting();
    }

    TMovementLockProcessor lockProcessor(getDrawingFramework());
    lockProcessor.setAlignBrush(true);
    // On the first call the line runs from the point to itself, which gives one dab.
    const TFloatPoint from = FLastStrokePos.isEmpty() ? point : FLastStrokePos;
    const TLinePointsArray lines =
        TSymmetryUtils::getSymmetryLines(*brush, project->getSymmetry(), &lockProcessor, from, point);

    // Lines beyond the processor count get no processor, for example when there are more symmetry
    // lines than processors created at stroke start.
    const bool pixelPerfect = continuousPaintingSettings.pixelPerfectDrawingEnabled && !FAnimPaintingActive;
    TRectangle lastProcessed;
    TRectangle movePainted;
    for (size_t i = 0; i < lines.size(); ++i) {
        TBitmapPixelPerfectDrawProcessor* processor = pixelPerfect && i < FPixelPerfectDrawProcessors.size()
                                                          ? FPixelPerfectDrawProcessors[i].get()
                                                          : nullptr;
        drawSegment(lines[i].startPosition, lines[i].endPosition, processor);
        // The processed area covers the brush at both ends of the segment.
        TRectangle segmentArea = getBrushAreaFromTopLeft(lines[i].startPosition);
        segmentArea.include(getBrushAreaFromTopLeft(lines[i].endPosition));
        lastProcessed =
            processCanvasChanges(segmentArea, {O::cmpoRestorByPixelSelection, O::cmpoSimpleStereoDrawing});
        FModifiedArea.include(lastProcessed);
        movePainted.include(lastProcessed);
    }
    // A second pass over the whole stroke area, for pattern drawing and the tile-mapping preview,
    // after every segment has been processed.
    lastProcessed = processCanvasChanges(FModifiedArea, {O::cmpoPatternDrawing, O::cmpoTileMappingPreview});
    FLastStrokePos = point;
    // getMoveUpdateArea swaps in the whole-stroke area when pattern drawing or tile mapping is on;
    // otherwise only this move is repainted.
    invalidateArea(extendAreaForProjectModes(getMoveUpdateArea(movePainted, lastProcessed)));
    if (TDrawingFramework* framework = getDrawingFramework()) framework->processPendingViewUpdates();
}

} // namespace qv
