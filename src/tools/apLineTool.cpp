/*
 * Implements the straight-line brush tool. The press prepares the paint mode and sets the start;
 * each move reverts the last preview and repaints the line, its symmetry copies and an optional
 * stereo copy; the release or the finish shortcut paints it once more and stores it. redrawLine is
 * the shared path: updateLineDefinition fixes start and end from the held modes, drawLines paints
 * every line, and FModifiedArea collects what must be reverted or stored. The Ctrl and Shift modes
 * are read at reset and then follow key toggles.
 */
#include "tools/apLineTool.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <utility>

#include "appframe/apKeyboardShortCuts.h"
#include "appframe/apSystemPresets.h"
#include "appframe/laLanguageManagement.h"
#include "canvas/apDrawingFramework.h"
#include "core/apLine.h"
#include "document/history/hiOperationHistory.h"
#include "document/project/apStereoDrawProcessor.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apGradientCollection.h"
#include "platform/apKeyState.h"
#include "tools/apAbstractBrushLine.h"
#include "tools/apSymmetryUtils.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apInputUtils.h"
#include "tools/framework/apPaintModeSettings.h"
#include "tools/framework/apToolSettings.h"
#include "tools/framework/apToolUtils.h"

namespace qv {

namespace linetool {

using O = TCanvasModificationProcessingOption;

// Returned by getCursor only when the base tool answers crDefault.
constexpr TCursor kLineCursor = 7;

// The post-processing of the preview during a drag; nothing is recorded.
const TCanvasModificationProcessingOptions kPreviewOptions{O::cmpoRestorByPixelSelection,
                                                           O::cmpoPatternDrawing, O::cmpoSimpleStereoDrawing,
                                                           O::cmpoTileMappingPreview};

// Adds in 64 bits and clamps to the int32 range, so a large offset cannot wrap. Example: x
// 2147483600 with shift 100 gives 2147483647.
int32_t shiftedX(int32_t x, int64_t shift) {
    return int32_t(std::clamp<int64_t>(int64_t(x) + shift, std::numeric_limits<int32_t>::min(),
                                       std::numeric_limits<int32_t>::max()));
}

} // namespace linetool

// The movement-lock processor is owned by the tool and reaches the chain only through a proxy, so
// the tool can still switch its move lock from key handling. The processors are added in this
// order: lock, position info, start, default brush actions.
TLineTool::TLineTool(TDrawingFramework* drawingFramework)
    : TBrushDrawTool(drawingFramework),
      FBoundingRectangle(std::make_unique<TBoundingRectangleDefinition>(this)),
      FBrushMovementLockProcessor(std::make_unique<TMovementLockProcessor>(drawingFramework)) {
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
    FBrushMovementLockProcessor->setAlignBrush(true);
    // The axis lock of the cursor follows Shift as the key handling sets it.
    FBrushMovementLockProcessor->setApplyMoveLock(false);
    addCursorActionProcessor(
        std::make_unique<TCursorActionProcessorProxy>(FBrushMovementLockProcessor.get()));
    addCursorActionProcessor(std::make_unique<TCanvasPositionInfoProcessor>());
    addCursorActionProcessor(std::make_unique<TDrawToolStartProcessor>(this));
    addCursorActionProcessor(std::make_unique<TDefaultBrushDrawToolCursorActionProcessor>(this));
    // reset reads Ctrl and Shift as they are now, so a key already held when the tool is made sets
    // its mode.
    reset();
}

TLineTool::~TLineTool() = default;

// While a draw action runs, the active-line hint is shown; otherwise the idle hint.
std::string TLineTool::getHint() const {
    if (FActiveDrawAction != TCursorDrawAction::cdaNone)
        return getText("STRING_CONST.tool.line.usage.lineActive.hint");
    return getText("STRING_CONST.tool.line.usage.hint");
}

TCursor TLineTool::getCursor() const {
    const TCursor cursor = TBrushDrawTool::getCursor();
    return cursor != crDefault ? cursor : linetool::kLineCursor;
}

// reset follows the base prepare so that the modes and the bounding rectangle start fresh; the
// base result is passed on unchanged.
bool TLineTool::prepare() {
    const bool result = TBrushDrawTool::prepare();
    reset();
    return result;
}

void TLineTool::reset() {
    TBrushDrawTool::reset();
    // The modes follow their keys: one still held after a line holds for
    // the next one as well (its release alone would not change a flag).
    FCenteredMode = TInputUtils::isCtrlDown();
    FApplyIsomentricLock = TInputUtils::isShiftDown();
    FBoundingRectangle->reset();
}

// Reverts the preview painted so far, so nothing of the unstored line remains. Pending view
// updates are processed before reset.
void TLineTool::stop(bool /*toolSwitch*/) {
    revertAllModified();
    hideBrushPreview();
    if (TDrawingFramework* framework = getDrawingFramework()) framework->processPendingViewUpdates();
    reset();
}

// The brush preview is hidden as soon as the cursor leaves, and the views are updated at once.
void TLineTool::cursorLeave() {
    TBrushDrawTool::cursorLeave();
    hideBrushPreview();
    if (TDrawingFramework* framework = getDrawingFramework()) framework->processPendingViewUpdates();
}

// Ctrl and Shift only switch modes and answer false, so the key is never consumed.
// refreshOperation runs only on a real change, so repeated key-down events do not redraw.
bool TLineTool::processKeyToggle(uint16_t& key, TShiftState extraKeys, bool down) {
    if (key == vk::Control) {
        if (FCenteredMode != down) {
            FCenteredMode = down;
            refreshOperation();
        }
        return false;
    }
    if (key == vk::Shift) {
        if (FApplyIsomentricLock != down) {
            FApplyIsomentricLock = down;
            // Before a stroke Shift keeps the brush on one axis; during one
            // the line's own angle lock applies instead.
            FBrushMovementLockProcessor->setApplyMoveLock(down &&
                                                          FActiveDrawAction == TCursorDrawAction::cdaNone);
            refreshOperation();
        }
        return false;
    }
    // Past the modifier keys, presses are ignored; only releases are matched against the cancel
    // and finish shortcuts.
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

void TLineTool::processToolEvent(TToolEventElements element) {
    processAppEventNow(std::make_unique<TToolEvent>(TToolEventElementsSet{element}, getId()));
}

// The brush size and handle offset make the rectangle cover whole dots; without a brush, the sizes
// set earlier stay. Centred mode needs both Ctrl and FAllowCenteredMode. With Shift held, the lock
// is the even-step lock when the snap type is stEvenStep and isometric otherwise.
void TLineTool::updateLineDefinition(const TFloatPoint& p) {
    TBoundingRectangleDefinition& definition = *FBoundingRectangle;
    if (const TBitmapBrush* brush = getUsedBrush()) {
        definition.setDotSizes(brush->getWidth(), brush->getHeight());
        definition.setOffset(brush->handle.getObjectOffset(brush->getWidth(), brush->getHeight()));
    }
    definition.setCenteredMode(FCenteredMode && FAllowCenteredMode);
    using L = TBoundingRectangleDefinition::TLockType;
    definition.setLockType(!FApplyIsomentricLock                                ? L::ltNone
                           : lineSettings.snapType == TLineSnapType::stEvenStep ? L::ltEvenStep
                                                                                : L::ltIsometric);
    definition.updateBoundingRectangle(FStrokeStartPosition, p);

    processAppEventNow(std::make_unique<TCursorPositionInfoEvent>(p, false));
    const TRectangle& rectangle = definition.getTopLeftAlignedRectangle();
    // An empty rectangle clears the start/end and size displays with argument-less events.
    if (rectangle.isEmpty()) {
        processAppEventNow(std::make_unique<TObjectStartEndInfoEvent>());
        processAppEventNow(std::make_unique<TObjectSizeInfoEvent>());
        return;
    }
    // The displayed start, end and angle use the whole-pixel points of the effective positions,
    // which may differ from the press point in centred mode.
    const TPoint start = definition.getEffectiveStartPosition().intPoint(false);
    const TPoint end = definition.getEffectiveEndPosition().intPoint(false);
    processAppEventNow(std::make_unique<TObjectStartEndInfoEvent>(start, end));
    processAppEventNow(std::make_unique<TObjectSizeInfoEvent>(rectangle.width, rectangle.height,
                                                              TLine::getDegree(start, end)));
}

// Null without a project. FTileSnapGrid is handed over as storage, so the returned grid may live
// in the tool and stays valid while the lines are drawn.
const TGrid* TLineTool::getDotSnapGrid() {
    TProject* project = getActiveProject();
    return project != nullptr ? TToolUtils::getDotSnapGrid(*project, FTileSnapGrid) : nullptr;
}

// Each line gets its own brush rewind, stroke preparation and fresh TStraightBrushLine, so an
// animated brush and the paint-mode state restart for every symmetry copy. The union of the brush
// rectangles at both ends covers every dot of a straight line between them. That area joins
// FModifiedArea before painting, so a later revert reaches all of it.
TRectangle TLineTool::drawLines(const TLinePointsArray& lines, bool isMove) {
    TProject* project = getActiveProject();
    TRectangle result = TRectangle::emptyRectangle();
    if (project == nullptr) return result;
    const TGrid* snapGrid = getDotSnapGrid();
    for (const TLinePoints& line : lines) {
        rewindAnimBrush();
        FPaintModeDrawHandler->prepareStroke();
        TRectangle area = getBrushAreaFromTopLeft(line.startPosition);
        area.include(getBrushAreaFromTopLeft(line.endPosition));
        FModifiedArea.include(area);

        TStraightBrushLine brushLine;
        brushLine.setLineSettings(lineSettings);
        brushLine.setGradient(project->getGradients().getSelectedGradient());
        brushLine.setPaintModeDrawHandler(FPaintModeDrawHandler.get());
        brushLine.setSnapGrid(snapGrid);
        // Over frames every dot lands on a frame of its own: what was painted
        // is stored with the frame before the next one becomes active.
        brushLine.setOnFrameSwitch([this, area] {
            FModifiedArea.include(area);
            continueAnimPainting();
        });
        brushLine.setAnimPainting(FAnimPaintingActive);
        brushLine.prepare();
        brushLine.draw(line.startPosition, line.endPosition);
        brushLine.finish();

        // On a move, the preview post-processing runs for each line and its resulting area is what
        // gets returned. On a final draw, only the raw brush area is returned.
        if (isMove)
            result.include(processCanvasChanges(area, linetool::kPreviewOptions));
        else
            result.include(area);
        // The stroke is finalized only after the canvas changes of this line were processed.
        FPaintModeDrawHandler->finalizeStroke();
    }
    return result;
}

// The start is shifted by baseOffset plus shifts[0] and the end by baseOffset plus shifts[1], so
// the copy's slant can differ from the original. Example: baseOffset 100, shifts {2, 5} and a line
// from x 10 to x 40 give 112 to 145. With fewer than two shift values, nothing is drawn.
TRectangle TLineTool::drawStereoCopy(const TLinePointsArray& lines, bool isMove) {
    TDrawingFramework* framework = getDrawingFramework();
    TProject* project = getActiveProject();
    if (framework == nullptr || project == nullptr) return TRectangle::emptyRectangle();
    // A split that the project file put outside the canvas copies nothing.
    const TStereoDrawProcessor* stereo = project->getStereoDrawProcessor();
    if (stereo == nullptr || !stereo->hasValidSplit()) return TRectangle::emptyRectangle();
    // Value 0 keeps the offset delta of the line's start, value 1 follows the latest.
    framework->applyLatestOffsetToStereoDrawingShiftValue(1);
    const std::vector<int32_t> shifts = framework->getStereoDrawingShiftValues();
    if (shifts.size() < 2) return TRectangle::emptyRectangle();
    const TStereoDrawSettings settings = stereo->getSettings();
    TLinePointsArray copies = lines;
    for (TLinePoints& copy : copies) {
        copy.startPosition.x =
            linetool::shiftedX(copy.startPosition.x, int64_t(settings.baseOffset) + shifts[0]);
        copy.endPosition.x = linetool::shiftedX(copy.endPosition.x, int64_t(settings.baseOffset) + shifts[1]);
    }
    // The halftone pattern offset is moved only for the copy and reset right after, so the next
    // left-image drawing uses the unshifted pattern.
    TPaintModeSettings* paintModeSettings = getPaintModeSettings();
    if (paintModeSettings != nullptr)
        paintModeSettings->applyStereoDrawingDeltaToHalftonePatternOffset(settings, shifts);
    const TRectangle area = drawLines(copies, isMove);
    if (paintModeSettings != nullptr) paintModeSettings->resetHalftonePatternOffset();
    return area;
}

// The definition and the position displays are updated before the skip check, so the info stays
// current even when nothing is repainted. The skip applies only to moves; start and finish always
// repaint.
void TLineTool::redrawLine(const TFloatPoint& p, bool isMove) {
    TProject* project = getActiveProject();
    TBitmapBrush* brush = getUsedBrush();
    if (project == nullptr || brush == nullptr) return;
    updateLineDefinition(p);
    const TRectangle brushArea = getBrushAreaAt(p);
    // The same brush rectangle shows the same line.
    if (isMove && brushArea == FPreviousBrushPosition) return;

    // Reveals the brush area, reverts the previous preview, then repaints every symmetry line.
    // FModifiedArea is replaced by the new area rather than grown, since the old preview was just
    // reverted.
    if (isDrawing()) {
        ++FRedrawCount;
        ensureAreaVisible(brushArea);
        revertAllModified();
        const TBoundingRectangleDefinition& definition = *FBoundingRectangle;
        if (!definition.getTopLeftAlignedRectangle().isEmpty()) {
            // A local lock processor with brush alignment is given to the symmetry computation
            // instead of the member one, whose start position belongs to the cursor chain.
            TMovementLockProcessor lockProcessor(getDrawingFramework());
            lockProcessor.setAlignBrush(true);
            const TLinePointsArray lines = TSymmetryUtils::getSymmetryLines(
                *brush, project->getSymmetry(), &lockProcessor, definition.getEffectiveStartPosition(),
                definition.getEffectiveEndPosition());
            TRectangle drawn = drawLines(lines, isMove);
            // The second, shifted copy is drawn only in the smart-copy stereo mode.
            if (isStereoDrawingEnabled({TStereoDrawMode::tdmSmartCopy}))
                drawn.include(drawStereoCopy(lines, isMove));
            FModifiedArea = drawn;
        }
        hideBrushPreview();
    } else {
        // Before a stroke, only the brush preview follows the cursor.
        showBrushPreview(p);
    }
    FPreviousBrushPosition = brushArea;
    // Also runs after a preview-only update, so the area of an earlier line preview is repainted.
    invalidateArea(extendAreaForProjectModes(FModifiedArea));
}

void TLineTool::startDrawing(const TFloatPoint& projectPos) {
    TProject* project = getActiveProject();
    TDrawingFramework* framework = getDrawingFramework();
    if (project == nullptr) return;
    const bool background = FActiveDrawAction == TCursorDrawAction::cdaBackground;
    // A stroke that changes the pixel selection needs one enabled; if none could be made ready,
    // the stroke is dropped through reset.
    if (modifiesPixelSelection()) {
        ensurePixelSelection(background);
        if (!project->isPixelSelectionEnabled()) {
            reset();
            return;
        }
    }
    // The stereo shift values restart at the press, so the shifts used later belong to this line
    // alone.
    if (FHandleStereoDrawingShiftValues && framework != nullptr) {
        framework->resetStereoDrawingShiftValues();
        processToolEvent(TToolEventElements::teStereoDrawingSettingsChanged);
    }
    preparePaintModeDrawHandler(getBrushOrigin(projectPos), background, false,
                                framework != nullptr ? framework->getPaintMode() : TPaintMode::PMPaint);
    // The lock start is set before the first redraw, so any axis lock is measured from the press
    // point.
    FBrushMovementLockProcessor->setStartPosition(projectPos);
    redrawLine(projectPos, false);
    if (framework != nullptr) framework->processPendingViewUpdates();
    processToolEvent(TToolEventElements::teToolCanvasOptionsChanged);
}

void TLineTool::continueDrawing(const TFloatPoint& projectPos) {
    redrawLine(projectPos, true);
    if (TDrawingFramework* framework = getDrawingFramework()) framework->processPendingViewUpdates();
}

void TLineTool::endDrawing(const TFloatPoint& /*projectPos*/) {
    finish();
}

// Without a started draw action, finish only resets. Otherwise the preview is reverted, the line
// is painted once more at FCurrentPosition without preview post-processing, and it is stored. The
// Alt check sits between revert and repaint, so every frame's dots fall inside the combined
// operation it opens.
void TLineTool::finish() {
    if (FInitialDrawAction == TCursorDrawAction::cdaNone) {
        reset();
        return;
    }
    TProject* project = getActiveProject();
    revertAllModified();
    // Alt without Ctrl at the release paints the line over frames, all of
    // them one undo step.
    if (FAllowAnimPainting && project != nullptr && TInputUtils::isAltDown() && !TInputUtils::isCtrlDown() &&
        isDrawing() && !modifiesPixelSelection()) {
        FAnimPaintingActive = true;
        project->getOperationHistory().openCombinedOperation();
    }
    if (isDrawing()) redrawLine(FCurrentPosition, false);
    postProcessAndStoreChanges();
    reset();
    if (TDrawingFramework* framework = getDrawingFramework()) framework->processPendingViewUpdates();
    processToolEvent(TToolEventElements::teToolCanvasOptionsChanged);
}

// storeModifications runs before the combined operation is closed, so the last frame's change
// belongs to the same undo step. The stereo shift values restart after the line.
void TLineTool::postProcessAndStoreChanges() {
    storeModifications(true);
    if (FAnimPaintingActive) {
        // The combined step is closed; the frames painted stay as they are.
        FAnimPaintingActive = false;
        if (TProject* project = getActiveProject()) project->getOperationHistory().closeCombinedOperation();
    }
    reset();
    if (FHandleStereoDrawingShiftValues) {
        if (TDrawingFramework* framework = getDrawingFramework()) framework->resetStereoDrawingShiftValues();
        processToolEvent(TToolEventElements::teStereoDrawingSettingsChanged);
    }
}

} // namespace qv
