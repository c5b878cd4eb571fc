/*
 * Provides two flood-fill tools. The selection tool detects an area at the press over the
 * project's modification map and fills it into the pixel selection, inverted for a background
 * click; mirrored areas for symmetry are added when the change is stored.
 * TSelectionToolsExtraBehavior supplies the selection mode, the clearing on a fresh click, and a
 * temporary move tool between strokes. The brush pickup tool detects an area on the active layer
 * at the release, picks it up as the current brush, and then returns to the drawing tool. In both
 * tools, finish only resets when no draw action started.
 */
#include "tools/apMagicWandTools.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "appframe/apDlgNotification.h"
#include "appframe/apKeyboardShortCuts.h"
#include "appframe/apSharedGlobalUIValues.h"
#include "appframe/laLanguageManagement.h"
#include "canvas/apDrawingFramework.h"
#include "core/apBooleanMap.h"
#include "core/apSymmetry.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/apPatternDrawProcessor.h"
#include "document/project/prProject.h"
#include "document/selection/apPixelSelection.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apFrameContainer.h"
#include "tools/apFloodFillAreaDetector.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apCursorActionProcessor.h"
#include "tools/framework/apToolSettings.h"
#include "tools/framework/apToolUtils.h"

namespace qv {

namespace magicwand {

// Fallback cursors. The selection value is the first of a run that getCursor indexes by the
// selection modification mode.
constexpr TCursor kWandPickupCursor = 23;
constexpr TCursor kWandSelectionResetCursor = 46;

// Floors rather than truncates, so -0.5 gives -1, not 0.
TPoint wandFloor(const TFloatPoint& p) {
    return TPoint{int32_t(std::floor(p.x())), int32_t(std::floor(p.y()))};
}

void processWandViewUpdates(const TCanvasTool& tool) {
    if (TDrawingFramework* framework = tool.getDrawingFramework()) framework->processPendingViewUpdates();
}

// Grows by one pixel on each side. Example: left 10, width 5 gives left 9, width 7. An empty area
// is returned as it is, not turned into a non-empty one.
TRectangle grownByOne(const TRectangle& area) {
    if (area.isEmpty()) return area;
    return TRectangle::fromValues(area.left - 1, area.top - 1, area.width + 2, area.height + 2);
}

} // namespace magicwand

// ---------------------------------------------------------------------------
// TMagicWandSelectionTool

TMagicWandSelectionTool::TMagicWandSelectionTool(TDrawingFramework* drawingFramework)
    : TDrawTool(drawingFramework),
      FSelectionToolsExtraBehavior(std::make_unique<TSelectionToolsExtraBehavior>(*this)) {
    FRespectLayerVisibility = false;
    FRequiresLayerWithFrames = true;
    FRespectLayerLock = false;
    FAllowsTemporaryPipette = false;
    FAllowsTemporaryLayerMover = true;
    FAutoScroll = false;
    FSupportsDoubleClick = false;
    FSupportsAlpha = false;
    FSupportsPressure = false;
    FSupportsSmartCopy = false;
    addCursorActionProcessor(std::make_unique<TCanvasPositionInfoProcessor>());
    addCursorActionProcessor(std::make_unique<TDrawToolStartProcessor>(this));
    addCursorActionProcessor(std::make_unique<TDefaultToolCursorActionProcessor>(this));
    // The extra behavior already exists here because it is made in the initializer list, so reset
    // reaches it.
    reset();
}

TMagicWandSelectionTool::~TMagicWandSelectionTool() = default;

// The mode refresh and the rewrite of the draw action happen only at the first press of a stroke;
// later presses pass through unchanged.
void TMagicWandSelectionTool::cursorStartDraw(TCursorDrawAction drawAction, const TFloatPoint& projectPos) {
    if (FInitialDrawAction == TCursorDrawAction::cdaNone) {
        FSelectionToolsExtraBehavior->refreshModeFromKeyState();
        // A subtracting click is a background click from the start: without a
        // selection the one made ready for it is full, so that everything but
        // the area ends up selected.
        drawAction = FSelectionToolsExtraBehavior->startDrawAction(drawAction, true);
    }
    TDrawTool::cursorStartDraw(drawAction, projectPos);
}

// The clip stays empty unless pattern drawing is on with a processor; then it is the pattern area
// at the position. An empty result means nothing was found or there is no project.
TRectangle TMagicWandSelectionTool::detectArea(const TFloatPoint& position) {
    TProject* project = getActiveProject();
    if (project == nullptr) return TRectangle::emptyRectangle();
    TRectangle clip = TRectangle::emptyRectangle();
    if (project->isPatternDrawingEnabled() && project->getPatternDrawProcessor() != nullptr)
        clip =
            project->getPatternDrawProcessor()->getPatternArea(int32_t(position.x()), int32_t(position.y()));
    // The settings file's values are clamped when read; kept in range here too.
    const int32_t tolerance = std::clamp(magicWandSelection.tolerance, 0, kMaxFillTolerance);
    return TFloodFillAreaDetector::detectAreaToFill(project->getModificationMap(), nullptr, clip,
                                                    magicwand::wandFloor(position), project->getLayerStack(),
                                                    project->getActiveFrameIndex(), tolerance,
                                                    magicWandSelection.isolated != 0, false);
}

// The floored stroke start serves as both shape ends; inverse selects the background fill. Nothing
// happens without a project or with an empty area.
void TMagicWandSelectionTool::applySelectionFill(bool inverse, const TRectangle& area) {
    TProject* project = getActiveProject();
    if (project == nullptr || area.isEmpty()) return;
    const TPoint start = magicwand::wandFloor(FStrokeStartPosition);
    TToolUtils::applyShapeFill(*project, nullptr, project->getModificationMap(), area, start, start,
                               TPaintMode::PMSelection, TShapeFillMode::ftPaintMode, inverse, false);
}

// The extra behavior runs first and may clear the selection on a fresh click; the cleared area is
// repainted at once. The area is then detected at the stroke start when one is set, else at
// projectPos.
void TMagicWandSelectionTool::startDrawing(const TFloatPoint& projectPos) {
    TProject* project = getActiveProject();
    if (project == nullptr) return;
    FSelectionToolsExtraBehavior->processStartDraw(true);
    const TRectangle cleared =
        FSelectionToolsExtraBehavior->resetSelectionOnInitialStartDraw(project->getPixelSelection());
    if (!cleared.isEmpty()) {
        invalidateArea(cleared);
        refreshCursorAndViews();
    }
    const TRectangle area = detectArea(FStrokeStartPosition.isEmpty() ? projectPos : FStrokeStartPosition);
    FModifiedArea.include(area);
    if (FModifiedArea.isEmpty()) {
        // Nothing detected and nothing cleared: the click changes nothing.
        dropEmptyPixelSelection();
        reset();
        return;
    }
    // The selection is made ready by the initial action, while the fill's inverse follows the
    // active action.
    ensurePixelSelection(FInitialDrawAction == TCursorDrawAction::cdaBackground);
    applySelectionFill(FActiveDrawAction == TCursorDrawAction::cdaBackground, area);
    // The area is grown by one so the pixels bordering the change are repainted too.
    invalidateArea(magicwand::grownByOne(FModifiedArea));
    magicwand::processWandViewUpdates(*this);
}

// During a stroke, only the cursor display follows. With no draw action at all, moves feed the
// extra behavior's temporary selection move tool.
void TMagicWandSelectionTool::continueDrawing(const TFloatPoint& projectPos) {
    processAppEventNow(std::make_unique<TCursorPositionInfoEvent>(projectPos, false));
    TProject* project = getActiveProject();
    if (project == nullptr || projectPos.isEmpty() || FActiveDrawAction != TCursorDrawAction::cdaNone ||
        FInitialDrawAction != TCursorDrawAction::cdaNone)
        return;
    FSelectionToolsExtraBehavior->controlTemporarySelectionMoveTool(project->getPixelSelection(), projectPos);
}

void TMagicWandSelectionTool::endDrawing(const TFloatPoint& /*projectPos*/) {
    finish();
}

// Saves the modification map first. Then, for each symmetry point from index 1 on, it clears the
// map, detects and fills that point's area, and ORs the result into the saved copy over that area.
// The copy finally replaces the map, which then holds the first fill plus every mirrored one. If
// the copy cannot be made, no mirrors are added.
void TMagicWandSelectionTool::applySymmetryCopies() {
    TProject* project = getActiveProject();
    if (project == nullptr || !project->getSymmetry().getEnabled()) return;
    TBooleanMap& map = project->getModificationMap();
    TBooleanMap copy;
    if (!copy.assign(map)) return;
    // A mirror is inverted when either the initial or the active action was a background one.
    const bool inverse = FActiveDrawAction == TCursorDrawAction::cdaBackground ||
                         FInitialDrawAction == TCursorDrawAction::cdaBackground;
    const std::unique_ptr<TSymmetry> points = createSymmetryPoints(FStrokeStartPosition);
    for (int32_t i = 1; i < points->getResultPointCount(); ++i) {
        map.clear();
        const TRectangle area = detectArea(points->getPoint(i));
        if (area.isEmpty()) continue;
        applySelectionFill(inverse, area);
        FModifiedArea.include(area);
        copy.logicOr(area, map);
    }
    map.assign(copy);
}

void TMagicWandSelectionTool::postProcessAndStoreChanges() {
    applySymmetryCopies();
    // The selection change, and the combined step the clearing opened, closed.
    storeModifications(true);
}

// Symmetry copies are added and the change is stored before reset; the extra behavior is finished
// last.
void TMagicWandSelectionTool::finish() {
    if (FInitialDrawAction == TCursorDrawAction::cdaNone) {
        reset();
        return;
    }
    postProcessAndStoreChanges();
    magicwand::processWandViewUpdates(*this);
    reset();
    FSelectionToolsExtraBehavior->finish();
}

// Only a started stroke has anything to revert; reset runs in any case.
void TMagicWandSelectionTool::stop(bool /*toolSwitch*/) {
    if (FInitialDrawAction != TCursorDrawAction::cdaNone) {
        revertAllModified();
        FSelectionToolsExtraBehavior->stop();
        magicwand::processWandViewUpdates(*this);
    }
    reset();
}

void TMagicWandSelectionTool::reset() {
    TDrawTool::reset();
    // The null check lets reset run even while the extra behavior does not exist.
    if (FSelectionToolsExtraBehavior) FSelectionToolsExtraBehavior->reset();
}

bool TMagicWandSelectionTool::prepare() {
    const bool result = TDrawTool::prepare();
    reset();
    return result;
}

std::string TMagicWandSelectionTool::getHint() const {
    return getTextWithArguments("STRING_CONST.tool.magicWandSelection.usage.hint",
                                {TSelectionToolsExtraBehavior::getDeselectKeyDisplayText()});
}

// The base cursor wins. Otherwise the cursor is the selection fallback plus the mode's integer
// value, so each mode has its own consecutive cursor.
TCursor TMagicWandSelectionTool::getCursor() const {
    const TCursor cursor = TDrawTool::getCursor();
    if (cursor != crDefault) return cursor;
    return magicwand::kWandSelectionResetCursor +
           int32_t(FSelectionToolsExtraBehavior->getSelectionModificationMode());
}

// The shortcuts act only on release. Mode keys reach the extra behavior only while no stroke has
// started, and the change is announced only when the extra behavior reports one.
bool TMagicWandSelectionTool::processKeyToggle(uint16_t& key, TShiftState extraKeys, bool down) {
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
    if (FInitialDrawAction == TCursorDrawAction::cdaNone &&
        FSelectionToolsExtraBehavior->processKeyToggle(key, extraKeys, down))
        FSelectionToolsExtraBehavior->announceCanvasOptionsChanged();
    return false;
}

// ---------------------------------------------------------------------------
// TMagicWandBrushPickupTool

TMagicWandBrushPickupTool::TMagicWandBrushPickupTool(TDrawingFramework* drawingFramework)
    : TBrushPickupTool(drawingFramework) {
    FRespectLayerVisibility = true;
    FRequiresLayerWithFrames = true;
    FRespectLayerLock = false;
    FAllowsTemporaryPipette = true;
    FAllowsTemporaryLayerMover = true;
    FAutoScroll = false;
    FSupportsDoubleClick = false;
    FSupportsAlpha = true;
    FSupportsPressure = false;
    FSupportsSmartCopy = false;
    addCursorActionProcessor(std::make_unique<TCanvasPositionInfoProcessor>());
    addCursorActionProcessor(std::make_unique<TCanvasToolStartProcessor>(this));
    addCursorActionProcessor(std::make_unique<TDefaultToolCursorActionProcessor>(this));
    reset();
}

TMagicWandBrushPickupTool::~TMagicWandBrushPickupTool() = default;

// Only the position display follows the cursor; the pickup waits for the release.
void TMagicWandBrushPickupTool::continueDrawing(const TFloatPoint& projectPos) {
    processAppEventNow(std::make_unique<TCursorPositionInfoEvent>(projectPos, false));
}

void TMagicWandBrushPickupTool::endDrawing(const TFloatPoint& /*projectPos*/) {
    finish();
}

// Answers false without picking when project, brush, active layer or position is missing, or when
// the project-sized mask cannot be allocated; an error notice is shown in that last case.
// FModifiedArea is cleared first, so an earlier area is neither invalidated nor stored.
bool TMagicWandBrushPickupTool::pickUpAt(const TFloatPoint& position) {
    FModifiedArea = TRectangle::emptyRectangle();
    TProject* project = getActiveProject();
    TBitmapBrush* brush = getCurrentBrush();
    TProjectLayerStack* stack = project != nullptr ? &project->getLayerStack() : nullptr;
    TProjectLayer* layer = stack != nullptr ? stack->getActiveLayer() : nullptr;
    if (project == nullptr || brush == nullptr || layer == nullptr || position.isEmpty()) return false;

    TBooleanMap mask;
    if (!mask.resize(project->getWidth(), project->getHeight(), false)) {
        processAppEventNow(std::make_unique<TNotificationDisplayEvent>(TNotificationKind::nkError,
                                                                       getText("STRING_CONST.0016"), 20000));
        return false;
    }
    // The settings file's values are clamped when read; kept in range here too.
    const int32_t limitType = std::min<int32_t>(magicWandBrushPickup.limitType, 2);
    TFloodFillAreaDetector detector;
    detector.setStartLayer(layer);
    detector.setFrameIndex(project->getActiveFrameIndex());
    detector.setStartPosition(magicwand::wandFloor(position));
    detector.setTolerance(std::clamp(magicWandBrushPickup.tolerance, 0, kMaxFillTolerance));
    detector.setIsolate(magicWandBrushPickup.isolated != 0);
    const TPixelSelection& selection = project->getPixelSelection();
    // The fill stays inside the pixel selection only while the selection is enabled.
    detector.setMask(project->isPixelSelectionEnabled() ? selection.getMap() : nullptr);
    detector.setMap(&mask);
    // The detector works on the alpha plane alone when that is the main edit plane, else on the
    // indexed colours alone.
    detector.setPlanesToProcess(stack->getMainEditPlane() == TFrameContainerType::fctAlpha
                                    ? TPlaneTypeSet{TFrameContainerType::fctAlpha}
                                    : TPlaneTypeSet{TFrameContainerType::fctIndexedColor});
    int32_t stopColor = -1;
    if (limitType == 1) {
        const TSharedGlobalUIValues* values = getSharedGlobalUIValues();
        stopColor = values != nullptr ? values->getBackgroundDrawingColor() : -1;
    } else if (limitType == 2) {
        stopColor = layer->getTransparentColor();
    }
    // A value outside 0..255, including -1 for missing UI values, means no stop colour.
    detector.setStopColor(stopColor >= 0 && stopColor <= 255 ? stopColor : -1);
    const TRectangle area = detector.process();
    // A click on the stop colour itself finds no area to pick: the detector
    // would answer the clicked pixel alone.
    if (area.isEmpty() || (stopColor >= 0 && detector.getStartColorIndex() == stopColor)) return false;

    // A background click passes cutOut to the pickup.
    const bool cutOut = FInitialDrawAction == TCursorDrawAction::cdaBackground;
    // Stopped at the background drawing colour, that colour is the brush's
    // transparent one; else the layer's transparent colour is.
    const TBrushPickupTransparencyMode mode = limitType == 1 ? TBrushPickupTransparencyMode::bptSecondColor
                                                             : TBrushPickupTransparencyMode::bptLayer;
    if (!pickUp(cutOut, area, &mask, mode)) return false;
    // The brush is trimmed only when the setting asks for it; the handle is then centred and the
    // redefinition announced.
    if (brushPickup.trimOnBrushPickup) brush->trim();
    brush->handle.handleType = TBrushHandleType::bhtCenter;
    announceBrushRedefinition();
    // The area is invalidated only when something set it after the clearing at the start.
    if (!FModifiedArea.isEmpty()) invalidateArea(FModifiedArea);
    return true;
}

void TMagicWandBrushPickupTool::finish() {
    if (FInitialDrawAction == TCursorDrawAction::cdaNone) {
        reset();
        return;
    }
    // Picks at the current position, or at the stroke start when the cursor never moved.
    pickUpAt(FCurrentPosition.isEmpty() ? FStrokeStartPosition : FCurrentPosition);
    magicwand::processWandViewUpdates(*this);
    reset();
    // Back to drawing, also when nothing was picked: the old brush stays.
    switchToDrawingTool();
}

// Stores only when the pickup changed the canvas; reset runs in any case.
void TMagicWandBrushPickupTool::postProcessAndStoreChanges() {
    if (!FModifiedArea.isEmpty()) storeModifications(true);
    reset();
}

void TMagicWandBrushPickupTool::reset() {
    TBrushPickupTool::reset();
}

bool TMagicWandBrushPickupTool::prepare() {
    const bool result = TBrushPickupTool::prepare();
    reset();
    return result;
}

// Nothing is painted before the release, so stop only resets.
void TMagicWandBrushPickupTool::stop(bool /*toolSwitch*/) {
    reset();
}

std::string TMagicWandBrushPickupTool::getHint() const {
    return getText("STRING_CONST.tool.magicWandBrushPickup.usage.hint");
}

TCursor TMagicWandBrushPickupTool::getCursor() const {
    const TCursor cursor = TBrushPickupTool::getCursor();
    return cursor != crDefault ? cursor : magicwand::kWandPickupCursor;
}

void TMagicWandBrushPickupTool::cursorLeave() {
    TBrushPickupTool::cursorLeave();
    magicwand::processWandViewUpdates(*this);
}

} // namespace qv
