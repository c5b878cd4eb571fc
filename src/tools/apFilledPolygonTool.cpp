/*
 * Fills polygons that the user outlines on the canvas. A polygon selection processor collects the
 * clicks and draws the rubber band. Once it reports stFinalized, applyPolygonFill closes the
 * outline and fills the enclosed area into the project's modification map.
 * postProcessAndStoreChanges then adds mirrored copies for symmetry, stores everything as one
 * change and resets. For a direction fill type the commit is postponed: the prepared shape fill
 * tool asks for the direction and calls back to commit or reset. TFilledPolygonTool sets the
 * capability flags and takes its fill mode and auto close from the shared shape fill settings.
 */
#include "tools/apFilledPolygonTool.h"

#include <memory>
#include <utility>

#include "appframe/apKeyboardShortCuts.h"
#include "appframe/laLanguageManagement.h"
#include "canvas/apDrawingFramework.h"
#include "core/apBooleanMap.h"
#include "core/apSymmetry.h"
#include "document/project/prProject.h"
#include "document/selection/apPixelSelection.h"
#include "platform/apKeyState.h"
#include "tools/apPolygonCanvasSelectionProcessor.h"
#include "tools/apPreparedShapeFillTool.h"
#include "tools/framework/apCursorActionProcessor.h"
#include "tools/framework/apFloodFillHandler.h"
#include "tools/framework/apToolManager.h"
#include "tools/framework/apToolUtils.h"

namespace qv {

namespace filledpolygon {

constexpr TCursor kFilledPolygonCursor = 18;

// Flushes pending view updates so preview changes show at once; does nothing when the tool has no
// drawing framework.
void processFilledPolygonViewUpdates(const TCanvasTool& tool) {
    if (TDrawingFramework* framework = tool.getDrawingFramework()) framework->processPendingViewUpdates();
}

// Falls back to paint mode when no shape fill settings object exists.
TShapeFillMode filledPolygonFillMode() {
    return shapeFillModeSettings ? shapeFillModeSettings->fillMode : TShapeFillMode::ftPaintMode;
}

using TPolygonState = TPolygonCanvasSelectionProcessor::TState;

} // namespace filledpolygon

TAbstractFilledPolygonTool::TAbstractFilledPolygonTool(TDrawingFramework* drawingFramework)
    : TDrawTool(drawingFramework),
      FPolygonCanvasSelectionProcessor(std::make_unique<TPolygonCanvasSelectionProcessor>(this)) {
    // The movement lock aligns the brush but starts with its move lock off; processKeyToggle
    // switches it with Shift. The raw pointer comes from the value addCursorActionProcessor
    // returns, so the tool's processor list owns the object.
    FPolygonCanvasSelectionProcessor->setSupportsSymmetry(true);
    auto lock = std::make_unique<TMovementLockProcessor>(drawingFramework);
    lock->setAlignBrush(true);
    lock->setApplyMoveLock(false);
    FMovementLockProcessor = static_cast<TMovementLockProcessor*>(addCursorActionProcessor(std::move(lock)));
    addCursorActionProcessor(std::make_unique<TCanvasPositionInfoProcessor>());
    addCursorActionProcessor(std::make_unique<TDrawToolStartProcessor>(this));
    addCursorActionProcessor(std::make_unique<TDefaultToolCursorActionProcessor>(this));
}

TAbstractFilledPolygonTool::~TAbstractFilledPolygonTool() = default;

bool TAbstractFilledPolygonTool::allowsTemporaryPipette() const {
    // An outline in progress (initial draw action set) refuses the temporary pipette.
    if (FInitialDrawAction != TCursorDrawAction::cdaNone) return false;
    return TDrawTool::allowsTemporaryPipette();
}

bool TAbstractFilledPolygonTool::allowsTemporaryLayerMover() const {
    // Same rule as the pipette: no temporary layer mover once an outline has started.
    if (FInitialDrawAction != TCursorDrawAction::cdaNone) return false;
    return TDrawTool::allowsTemporaryLayerMover();
}

bool TAbstractFilledPolygonTool::isInverseOperation() const {
    // Only an outline begun with the background button is filled inversely.
    return FPolygonCanvasSelectionProcessor->getFirstDrawAction() == TCursorDrawAction::cdaBackground;
}

void TAbstractFilledPolygonTool::cursorStartDraw(TCursorDrawAction drawAction,
                                                 const TFloatPoint& projectPos) {
    // The other button while the rubber band runs closes the polygon.
    if (FPolygonCanvasSelectionProcessor->getState() == filledpolygon::TPolygonState::stLinePreview &&
        drawAction != TCursorDrawAction::cdaNone && FInitialDrawAction != TCursorDrawAction::cdaNone &&
        drawAction != FInitialDrawAction && canApplyOperation()) {
        // The processor receives the second button directly, bypassing TDrawTool::cursorStartDraw,
        // so this press closes the polygon instead of starting a new one.
        FActiveDrawAction = drawAction;
        FCurrentPosition = projectPos;
        FPolygonCanvasSelectionProcessor->cursorStartDraw(drawAction, projectPos);
        filledpolygon::processFilledPolygonViewUpdates(*this);
        return;
    }
    TDrawTool::cursorStartDraw(drawAction, projectPos);
}

void TAbstractFilledPolygonTool::startDrawing(const TFloatPoint& projectPos) {
    // Auto close is read on each press, so a changed setting takes effect with the next point.
    FPolygonCanvasSelectionProcessor->setAutoClose(isAutoCloseEnabled());
    FPolygonCanvasSelectionProcessor->cursorStartDraw(FActiveDrawAction, projectPos);
    filledpolygon::processFilledPolygonViewUpdates(*this);
}

void TAbstractFilledPolygonTool::continueDrawing(const TFloatPoint& projectPos) {
    FPolygonCanvasSelectionProcessor->cursorMove(projectPos);
    // Auto-scroll follows the cursor only during the rubber band or while a button is held.
    if (FPolygonCanvasSelectionProcessor->getState() == filledpolygon::TPolygonState::stLinePreview ||
        FActiveDrawAction == TCursorDrawAction::cdaForeground ||
        FActiveDrawAction == TCursorDrawAction::cdaBackground)
        ensurePositionVisible(projectPos);
    filledpolygon::processFilledPolygonViewUpdates(*this);
}

void TAbstractFilledPolygonTool::endDrawing(const TFloatPoint& projectPos) {
    // Clears any direction request left from an earlier fill; applyPolygonFill sets it again if
    // needed.
    FPostFillToolRequired = false;
    // The polygon can already be finalized, for example by the other button in cursorStartDraw.
    // State is checked again afterwards because this release itself may finalize it.
    if (FPolygonCanvasSelectionProcessor->getState() != filledpolygon::TPolygonState::stFinalized)
        FPolygonCanvasSelectionProcessor->cursorEndDraw(projectPos);
    if (FPolygonCanvasSelectionProcessor->getState() == filledpolygon::TPolygonState::stFinalized)
        applyPolygonFill();
    filledpolygon::processFilledPolygonViewUpdates(*this);
    // Ends the current press; FInitialDrawAction stays set until reset.
    FActiveDrawAction = TCursorDrawAction::cdaNone;
}

void TAbstractFilledPolygonTool::finish() {
    // An outline that has begun and has points is filled as it stands; otherwise finishing just
    // resets.
    if (FInitialDrawAction != TCursorDrawAction::cdaNone && !FPolygonCanvasSelectionProcessor->isInitial()) {
        applyPolygonFill();
        filledpolygon::processFilledPolygonViewUpdates(*this);
        return;
    }
    reset();
}

TRectangle TAbstractFilledPolygonTool::fillPolygon(const TPolygon2d& polygon, TPaintMode paintMode,
                                                   TShapeFillMode fillMode, bool inverse,
                                                   TPoint directionStart, TPoint directionEnd) {
    TProject* project = getActiveProject();
    if (project == nullptr) return TRectangle::emptyRectangle();
    // When the tool edits the pixel selection, a selection must exist before it is filled. It is
    // prepared with the inverse flag.
    if (modifiesPixelSelection()) ensurePixelSelection(inverse);
    // An enabled pixel selection masks the fill, except when the fill itself targets the
    // selection.
    const TBooleanMap* mask = project->isPixelSelectionEnabled() && !modifiesPixelSelection()
                                  ? project->getPixelSelection().getMap()
                                  : nullptr;
    TBooleanMap& map = project->getModificationMap();
    // The area comes back empty when nothing inside the polygon can be filled; the brush is then
    // not applied.
    const TRectangle area = TFloodFillHandler::detectAreaToFill(map, mask, polygon);
    if (area.isEmpty()) return area;
    TToolUtils::applyShapeFill(*project, getUsedBrush(), map, area, directionStart, directionEnd, paintMode,
                               fillMode, inverse, true);
    return area;
}

TRectangle TAbstractFilledPolygonTool::fillSymmetricPolygons(TPaintMode paintMode, TShapeFillMode fillMode,
                                                             bool inverse) {
    // Returns the union of all mirrored fills, or an empty rectangle when there is no project,
    // symmetry is off or the map cannot be copied.
    TRectangle area = TRectangle::emptyRectangle();
    TProject* project = getActiveProject();
    if (project == nullptr || !project->getSymmetry().getEnabled()) return area;
    TBooleanMap& map = project->getModificationMap();
    TBooleanMap saved;
    if (!saved.assign(map)) return area;
    TPolygon2dList polygons = FPolygonCanvasSelectionProcessor->getPolygonsToRender();
    // Both orientation points are mirrored the same way as the outline, so polygon i uses start i
    // and end i.
    const std::unique_ptr<TSymmetry> starts = createSymmetryPoints(TFloatPoint::from(FFillOrientationStart));
    const std::unique_ptr<TSymmetry> ends = createSymmetryPoints(TFloatPoint::from(FFillOrientationEnd));
    // Index 0 is the original outline, already filled by applyPolygonFill. With four symmetric
    // polygons, only indices 1 to 3 are filled here.
    for (size_t i = 1; i < polygons.size(); ++i) {
        // Each copy is filled into an empty map so detectAreaToFill sees only that copy. Its
        // pixels are then OR-ed into the saved map within the filled rectangle.
        map.clear();
        TPolygon2d polygon;
        polygon.assign(*polygons[i]);
        polygon.close();
        const TRectangle filled =
            fillPolygon(polygon, paintMode, fillMode, inverse, starts->getPoint(int32_t(i)).intPoint(false),
                        ends->getPoint(int32_t(i)).intPoint(false));
        if (filled.isEmpty()) continue;
        area.include(filled);
        saved.logicOr(filled, map);
    }
    // Puts back the original fill together with all copies.
    map.assign(saved);
    return area;
}

void TAbstractFilledPolygonTool::applyPolygonFill() {
    TProject* project = getActiveProject();
    if (project == nullptr) {
        // Without a project nothing can be filled, so the outline is dropped.
        reset();
        return;
    }
    FInverseOperationToApply = isInverseOperation();
    TPolygon2d polygon;
    polygon.assign(FPolygonCanvasSelectionProcessor->getPolygon());
    polygon.close();
    // The centre of the bounding area is the default fill direction; bounds (0,0)-(10,6) give
    // start and end (5,3).
    const TPoint center = polygon.getOverallArea().getCenter().intPoint(false);
    FFillOrientationStart = center;
    FFillOrientationEnd = center;
    const TDrawingFramework* framework = getDrawingFramework();
    const TPaintMode paintMode = framework != nullptr ? framework->getPaintMode() : TPaintMode::PMPaint;
    const TShapeFillMode proposed = project->getProposedShapeFillType();
    TRectangle area;
    // Three cases: selection editing always fills with plain paint mode into the selection; a
    // direction fill type on a tool that does not use paint mode fills plainly now and asks for
    // the direction afterwards; anything else fills at once with the proposed type.
    if (modifiesPixelSelection()) {
        FPaintModeToApply = TPaintMode::PMSelection;
        FFillTypeToApply = TShapeFillMode::ftPaintMode;
        area = fillPolygon(polygon, FPaintModeToApply, FFillTypeToApply, FInverseOperationToApply, center,
                           center);
    } else if (!usesPaintMode() && isDirectionFillMode(proposed)) {
        FPaintModeToApply = paintMode;
        // The proposed type is kept for the later commit, where it is applied to the symmetric
        // copies.
        FFillTypeToApply = proposed;
        area = fillPolygon(polygon, TPaintMode::PMPaint, TShapeFillMode::ftPaintMode,
                           FInverseOperationToApply, center, center);
        FPostFillToolRequired = true;
    } else {
        FPaintModeToApply = paintMode;
        FFillTypeToApply = proposed;
        area = fillPolygon(polygon, FPaintModeToApply, FFillTypeToApply, FInverseOperationToApply, center,
                           center);
    }
    FModifiedArea.include(area);
    if (FPostFillToolRequired) {
        TToolManager* manager = getToolManager();
        auto* prepared = manager != nullptr ? dynamic_cast<TPreparedShapeFillTool*>(
                                                  manager->findTool(TToolIdentifier::tlPreparedShapeFill))
                                            : nullptr;
        // The accept callback stores the chosen direction and commits; the cancel callback drops
        // the fill.
        const bool started =
            prepared != nullptr && prepared->start(
                                       FModifiedArea, FFillOrientationStart, FInverseOperationToApply, false,
                                       TToolIdentifier::tlFilledPolygon,
                                       [this](TPoint start, TPoint end) {
                                           FFillOrientationStart = start;
                                           FFillOrientationEnd = end;
                                           FPostFillToolRequired = false;
                                           postProcessAndStoreChanges();
                                       },
                                       [this] { reset(); });
        if (started) {
            // The outline's visual selection is removed before control passes to the prepared
            // tool.
            FPolygonCanvasSelectionProcessor->removeVisualSelection(false);
            filledpolygon::processFilledPolygonViewUpdates(*this);
            manager->setActiveTool(TToolIdentifier::tlPreparedShapeFill);
        } else {
            // Without the prepared tool, or if it refuses to start, the fill is committed at once
            // as already painted.
            FPostFillToolRequired = false;
        }
    }
    if (!FPostFillToolRequired) postProcessAndStoreChanges();
}

void TAbstractFilledPolygonTool::postProcessAndStoreChanges() {
    // Symmetric copies are filled with the same paint mode, fill type and inverse flag as the
    // original.
    const TRectangle copies =
        fillSymmetricPolygons(FPaintModeToApply, FFillTypeToApply, FInverseOperationToApply);
    FModifiedArea.include(copies);
    // Read before storeModifications and reset. Only outlines drawn with the foreground button
    // move on to the next drawing colour.
    const bool foreground = FInitialDrawAction == TCursorDrawAction::cdaForeground;
    storeModifications(true);
    if (foreground) cycleDrawingColor(true);
    reset();
}

bool TAbstractFilledPolygonTool::processKeyToggle(uint16_t& key, TShiftState extraKeys, bool down) {
    // The processor sees every key first, and its result is returned unless a finish or cancel
    // shortcut matches on key release.
    const bool handled = FPolygonCanvasSelectionProcessor->processKeyToggle(key, extraKeys, down);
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
    // Shift locks isometric lines during the rubber band and otherwise locks movement. The other
    // lock is switched off, so only one applies, and neither applies while editing the selection.
    if (!modifiesPixelSelection() && key == vk::Shift) {
        if (FPolygonCanvasSelectionProcessor->getState() == filledpolygon::TPolygonState::stLinePreview) {
            FPolygonCanvasSelectionProcessor->setIsometricLineLock(down);
            FMovementLockProcessor->setApplyMoveLock(false);
        } else {
            FPolygonCanvasSelectionProcessor->setIsometricLineLock(false);
            FMovementLockProcessor->setApplyMoveLock(down);
        }
        refreshOperation();
    }
    return handled;
}

void TAbstractFilledPolygonTool::reset() {
    TDrawTool::reset();
    // The other mouse button closes the polygon unless the tool is set to stop on it.
    FPolygonCanvasSelectionProcessor->setCloseOnOtherMouseButton(!FStopOnOtherMouseButton);
    FPolygonCanvasSelectionProcessor->reset();
    FPostFillToolRequired = false;
}

bool TAbstractFilledPolygonTool::prepare() {
    const bool result = TDrawTool::prepare();
    // Reset runs after the base preparation, while the base result is returned unchanged.
    reset();
    return result;
}

void TAbstractFilledPolygonTool::stop(bool /*toolSwitch*/) {
    if (FInitialDrawAction == TCursorDrawAction::cdaNone) {
        reset();
        return;
    }
    // While the prepared shape fill tool holds the pending fill, stop does nothing; that tool's
    // callbacks later commit or reset.
    if (FPostFillToolRequired) return;
    reset();
    FPolygonCanvasSelectionProcessor->stop();
    filledpolygon::processFilledPolygonViewUpdates(*this);
}

void TAbstractFilledPolygonTool::cursorLeave() {
    TDrawTool::cursorLeave();
    FPolygonCanvasSelectionProcessor->cursorLeave();
    filledpolygon::processFilledPolygonViewUpdates(*this);
}

// ---------------------------------------------------------------------------
// TFilledPolygonTool

TFilledPolygonTool::TFilledPolygonTool(TDrawingFramework* drawingFramework)
    : TAbstractFilledPolygonTool(drawingFramework) {
    FRespectLayerVisibility = true;
    FRequiresLayerWithFrames = true;
    FRespectLayerLock = true;
    FAllowsTemporaryPipette = true;
    FAllowsTemporaryLayerMover = true;
    FAutoScroll = true;
    FSupportsDoubleClick = false;
    // With this false, reset lets the other mouse button close the polygon.
    FStopOnOtherMouseButton = false;
    FSupportsAlpha = true;
    FSupportsPressure = false;
    FSupportsSmartCopy = false;
    // Reset applies these flags to the polygon processor.
    reset();
}

TCursor TFilledPolygonTool::getCursor() const {
    const TCursor cursor = TAbstractFilledPolygonTool::getCursor();
    // The filled polygon cursor is used only where the base class gives crDefault.
    return cursor != crDefault ? cursor : filledpolygon::kFilledPolygonCursor;
}

std::string TFilledPolygonTool::getHint() const {
    return getText("STRING_CONST.tool.filledPolygon.usage.hint");
}

bool TFilledPolygonTool::usesPaintMode() const {
    // False for every other fill mode, which lets applyPolygonFill take the direction fill path.
    return filledpolygon::filledPolygonFillMode() == TShapeFillMode::ftPaintMode;
}

bool TFilledPolygonTool::modifiesPixelSelection() const {
    // The tool edits the pixel selection only when the fill mode is paint mode and the framework
    // paints into the selection.
    const TDrawingFramework* framework = getDrawingFramework();
    return filledpolygon::filledPolygonFillMode() == TShapeFillMode::ftPaintMode && framework != nullptr &&
           framework->getPaintMode() == TPaintMode::PMSelection;
}

bool TFilledPolygonTool::isAutoCloseEnabled() const {
    // Auto close is off when no shape fill settings exist.
    return shapeFillModeSettings != nullptr && shapeFillModeSettings->autoClose;
}

} // namespace qv
