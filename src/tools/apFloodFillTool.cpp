/*
 * The bucket tool's flow runs in this order. A press records FFillStart. A release either finishes
 * at once or, in the direction fill modes, detects the area and hands it to the prepared shape
 * fill tool, which calls back with the dragged direction. postProcessAndStoreChanges wraps all
 * frames in one combined history operation; fillSelectedFrames detects and fills each frame, and
 * completeFill adds the stereo and symmetry copies and stores the result. The project's
 * modification map is scratch space: detectArea rewrites it on every detection, so FFilledPixels
 * gathers each pass and hands the union back to the store.
 */
#include "tools/apFloodFillTool.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "appframe/apKeyboardShortCuts.h"
#include "appframe/apSystemPresets.h"
#include "appframe/laLanguageManagement.h"
#include "canvas/apDrawingFramework.h"
#include "core/apSymmetry.h"
#include "document/history/hiOperationHistory.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/apPatternDrawProcessor.h"
#include "document/project/apShapeFillModeSettings.h"
#include "document/project/apStereoDrawProcessor.h"
#include "document/project/apTimeLine.h"
#include "document/project/prProject.h"
#include "document/selection/apPixelSelection.h"
#include "events/apAppEventQueue.h"
#include "tools/apFloodFillAreaDetector.h"
#include "tools/apPreparedShapeFillTool.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apBrushEvents.h"
#include "tools/framework/apPaintModeSettings.h"
#include "tools/framework/apToolEvents.h"
#include "tools/framework/apToolManager.h"
#include "tools/framework/apToolUtils.h"

namespace qv {

namespace {

// Used only when the base draw tool reports crDefault, that is, has no cursor of its own.
constexpr TCursor kFloodFillCursor = 3;
// 2^30 = 1073741824. The stereo shift is clamped to ±this before it is added to a coordinate, so a
// shifted canvas position floored by floodFloor still fits in int32.
constexpr int64_t kFloodShiftLimit = int64_t(1) << 30;

// Without a queue the event is dropped, and the unique_ptr destroys it here.
void processFloodFillEvent(std::unique_ptr<TAppEvent> event) {
    if (TAppEventQueue* queue = getAppEventQueue()) queue->process(std::move(event));
}

// Floors rather than truncates, so -0.5 becomes pixel -1 and not 0.
TPoint floodFloor(const TFloatPoint& p) {
    return TPoint{int32_t(std::floor(p.x())), int32_t(std::floor(p.y()))};
}

// With no shape fill settings this falls back to paint mode; every mode check in this file except
// respectLayerLock and getUsedBrush goes through here.
TShapeFillMode floodSettingsFillMode() {
    return shapeFillModeSettings ? shapeFillModeSettings->fillMode : TShapeFillMode::ftPaintMode;
}

} // namespace

TFloodFillTool::TFloodFillTool(TDrawingFramework* drawingFramework) : TDrawTool(drawingFramework) {
    FRespectLayerVisibility = true;
    FRequiresLayerWithFrames = false;
    FRespectLayerLock = true;
    FAllowsTemporaryPipette = true;
    FAllowsTemporaryLayerMover = true;
    FAutoScroll = true;
    FSupportsDoubleClick = false;
    FSupportsAlpha = true;
    FSupportsPressure = false;
    FSupportsSmartCopy = true;
    addCursorActionProcessor(std::make_unique<TCanvasPositionInfoProcessor>());
    addCursorActionProcessor(std::make_unique<TDrawToolStartProcessor>(this));
    addCursorActionProcessor(std::make_unique<TDefaultToolCursorActionProcessor>(this));
}

TFloodFillTool::~TFloodFillTool() = default;

std::string TFloodFillTool::getHint() const {
    return getText("STRING_CONST.tool.floodFill.usage.hint");
}

TCursor TFloodFillTool::getCursor() const {
    const TCursor cursor = TDrawTool::getCursor();
    return cursor != crDefault ? cursor : kFloodFillCursor;
}

// Tells the base tool whether the plain paint mode applies or a shape fill mode (gradient, brush
// and so on) replaces it.
bool TFloodFillTool::usesPaintMode() const {
    return floodSettingsFillMode() == TShapeFillMode::ftPaintMode;
}

// True only when the paint mode is selection within plain paint mode; the fill then extends the
// pixel selection instead of layer pixels.
bool TFloodFillTool::modifiesPixelSelection() const {
    const TDrawingFramework* framework = getDrawingFramework();
    return floodSettingsFillMode() == TShapeFillMode::ftPaintMode && framework != nullptr &&
           framework->getPaintMode() == TPaintMode::PMSelection;
}

// Reads the project's proposed shape fill type rather than the global setting. With no project the
// answer is false, and a fill into the pixel selection ignores the layer lock.
bool TFloodFillTool::respectLayerLock() const {
    const TProject* project = getActiveProject();
    if (project == nullptr) return false;
    const TDrawingFramework* framework = getDrawingFramework();
    if (project->getProposedShapeFillType() == TShapeFillMode::ftPaintMode && framework != nullptr &&
        framework->getPaintMode() == TPaintMode::PMSelection)
        return false;
    return true;
}

// A brush is used only in the brush fill modes; in all others the fill needs none.
TBitmapBrush* TFloodFillTool::getUsedBrush() const {
    const TProject* project = getActiveProject();
    if (project == nullptr || !isBrushFillMode(project->getProposedShapeFillType())) return nullptr;
    return getCurrentBrush();
}

// Acts on key release only; a key press is left unhandled so that it passes on.
bool TFloodFillTool::processKeyToggle(uint16_t& key, TShiftState extraKeys, bool down) {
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

bool TFloodFillTool::prepare() {
    const bool prepared = TDrawTool::prepare();
    // Runs after the base prepare so the fill start and direction are empty whatever that left
    // behind.
    reset();
    return prepared;
}

void TFloodFillTool::reset() {
    TDrawTool::reset();
    FFillStart = TFloatPoint::asEmpty();
    FFillOrientationStart = TFloatPoint::asEmpty();
    FFillOrientationEnd = TFloatPoint::asEmpty();
}

void TFloodFillTool::startDrawing(const TFloatPoint& projectPos) {
    FFillStart = projectPos;
    // The stereo shift values start fresh for each fill and are reset again after the store.
    if (TDrawingFramework* framework = getDrawingFramework()) framework->resetStereoDrawingShiftValues();
    continueDrawing(projectPos);
}

void TFloodFillTool::continueDrawing(const TFloatPoint& projectPos) {
    processFloodFillEvent(std::make_unique<TCursorPositionInfoEvent>(projectPos, false));
}

void TFloodFillTool::endDrawing(const TFloatPoint& /*projectPos*/) {
    // Without a direction to drag, the fill start serves as both ends of the direction and the
    // fill happens immediately.
    if (!isDirectionFillMode(floodSettingsFillMode())) {
        FFillOrientationStart = FFillStart;
        FFillOrientationEnd = FFillStart;
        finish();
        return;
    }
    // The user drags the direction first: the area waits in the prepared
    // shape fill tool, which hands the direction back here.
    FModifiedArea = detectArea(FFillStart);
    TToolManager* manager = getToolManager();
    auto* prepared =
        manager != nullptr
            ? dynamic_cast<TPreparedShapeFillTool*>(manager->findTool(TToolIdentifier::tlPreparedShapeFill))
            : nullptr;
    // Either a background-button press or a background action makes the fill inverse.
    const bool inverse = FActiveDrawAction == TCursorDrawAction::cdaBackground ||
                         FInitialDrawAction == TCursorDrawAction::cdaBackground;
    // The first callback receives the dragged direction and runs the whole per-frame store. The
    // second stops the fill unless the tool manager is about to return to this tool.
    const bool started =
        prepared != nullptr &&
        prepared->start(
            FModifiedArea, floodFloor(FFillStart), inverse, true, TToolIdentifier::tlfloodfill,
            [this](TPoint start, TPoint end) {
                FFillOrientationStart = TFloatPoint::from(start.x, start.y);
                FFillOrientationEnd = TFloatPoint::from(end.x, end.y);
                postProcessAndStoreChanges();
            },
            [this] {
                const TToolManager* tools = getToolManager();
                if (tools == nullptr || tools->getToolToActivate() != TToolIdentifier::tlfloodfill)
                    stop(false);
            });
    // If no prepared tool exists or it refuses to start, the detected area is reverted at once.
    if (started)
        manager->setActiveTool(TToolIdentifier::tlPreparedShapeFill);
    else
        stop(false);
    if (TDrawingFramework* framework = getDrawingFramework()) framework->processPendingViewUpdates();
}

void TFloodFillTool::finish() {
    // No draw action means nothing was started, so there is nothing to store.
    if (FInitialDrawAction == TCursorDrawAction::cdaNone) {
        reset();
        return;
    }
    postProcessAndStoreChanges();
    cycleDrawingColor(true);
    reset();
}

void TFloodFillTool::stop(bool toolSwitch) {
    // The fill waits in the prepared shape fill tool while that one runs.
    if (toolSwitch) {
        const TToolManager* manager = getToolManager();
        if (manager != nullptr && manager->getToolToActivate() == TToolIdentifier::tlPreparedShapeFill)
            return;
    }
    // Something was detected or filled: undo it, roll back the open history step and tell the
    // canvas options to refresh.
    if (!FModifiedArea.isEmpty()) {
        revertAllModified();
        if (TProject* project = getActiveProject())
            if (project->getOperationHistory().isCombinedOperationOpen())
                project->getOperationHistory().rollbackCombinedOperation();
        processFloodFillEvent(std::make_unique<TToolEvent>(
            TToolEventElementsSet{TToolEventElements::teToolCanvasOptionsChanged}, getId()));
        if (TDrawingFramework* framework = getDrawingFramework()) framework->processPendingViewUpdates();
    }
    reset();
}

void TFloodFillTool::postProcessAndStoreChanges() {
    TProject* project = getActiveProject();
    if (project == nullptr) {
        reset();
        return;
    }
    TOperationHistory& history = project->getOperationHistory();
    // Only an operation this call opened is closed here; opened is false when it was not opened
    // here.
    const bool opened = history.openCombinedOperation();
    // The brush frame and playback direction are remembered so that, with the rewind preset, the
    // anim brush ends where it began even though each frame advanced it.
    TBitmapBrush* brush = getUsedBrush();
    const int32_t brushFrame = brush != nullptr ? brush->getCurrentFrameIndex() : 0;
    const int32_t brushDirection = brush != nullptr ? brush->getPlaybackDirection() : 0;
    try {
        fillSelectedFrames();
        if (brush != nullptr && appPresets.rewindAnimbrush) {
            if (brush->getCurrentFrameIndex() != brushFrame) {
                brush->setCurrentFrameIndex(brushFrame);
                processFloodFillEvent(std::make_unique<TBrushActiveFrameChangedEvent>(brush));
            }
            brush->setPlaybackDirection(brushDirection);
        }
    } catch (...) {
        // The step is closed on every path, so that the history never stays open.
        if (opened) history.closeCombinedOperation();
        // On failure the scratch map and the detected area are dropped before the exception moves
        // on.
        project->clearModificationMap();
        FModifiedArea = TRectangle::emptyRectangle();
        reset();
        throw;
    }
    if (opened) history.closeCombinedOperation();
    reset();
    processFloodFillEvent(std::make_unique<TObjectStartEndInfoEvent>());
    processFloodFillEvent(std::make_unique<TObjectSizeInfoEvent>());
    if (TDrawingFramework* framework = getDrawingFramework()) framework->resetStereoDrawingShiftValues();
}

// Expects an active project; postProcessAndStoreChanges checks for one first. Earlier
// modifications, such as an area detected in endDrawing, are reverted before filling anew.
void TFloodFillTool::fillSelectedFrames() {
    TProject* project = getActiveProject();
    revertAllModified();
    const int32_t active = project->getActiveFrameIndex();
    std::vector<int32_t> frames = project->getTimeLine().getSelectedFrames();
    // A selection fill works on the frame the user sees: the selection is one for all frames.
    if (indexOf(frames, int32_t(frames.size()) - 1, active) < 0 || modifiesPixelSelection())
        frames = {active};
    for (const int32_t frame : frames) {
        project->setActiveFrameIndex(frame);
        // A frame the project would not activate is skipped.
        if (project->getActiveFrameIndex() != frame) continue;
        // Sized to the project and emptied for each frame, so one frame's pixels never reach
        // another's store.
        FFilledPixels.resize(project->getWidth(), project->getHeight(), false);
        FFilledPixels.clear();
        FModifiedArea = detectAndFill(FFillStart, FFillOrientationStart, FFillOrientationEnd);
        completeFill();
    }
    project->setActiveFrameIndex(active);
}

TRectangle TFloodFillTool::detectArea(const TFloatPoint& pos) {
    TProject* project = getActiveProject();
    if (project == nullptr) return TRectangle::emptyRectangle();
    const TPoint start = floodFloor(pos);
    TRectangle clip = TRectangle::emptyRectangle();
    // With pattern drawing the fill is clipped to the pattern cell around the click; otherwise the
    // clip stays empty and does not limit it.
    if (project->isPatternDrawingEnabled())
        clip = project->getPatternDrawProcessor()->getPatternArea(int32_t(pos.x()), int32_t(pos.y()));
    const TBooleanMap* mask = nullptr;
    // A selection fill makes sure a selection exists and runs unmasked; any other fill is limited
    // to the enabled pixel selection.
    if (modifiesPixelSelection())
        ensurePixelSelection(false);
    else if (project->isPixelSelectionEnabled())
        mask = project->getPixelSelection().getMap();
    const TShapeFillModeSettings* settings = shapeFillModeSettings.get();
    // Clamped so, for example, a stored tolerance of 300 is used as 255 and -4 as 0.
    const int32_t tolerance = settings != nullptr ? std::clamp(settings->tolerance, 0, 255) : 0;
    return TFloodFillAreaDetector::detectAreaToFill(project->getModificationMap(), mask, clip, start,
                                                    project->getLayerStack(), project->getActiveFrameIndex(),
                                                    tolerance, settings != nullptr && settings->isolated,
                                                    settings != nullptr && settings->stopOnVisibleLayers);
}

void TFloodFillTool::applyFill(TPoint start, TPoint end, bool inverse, const TRectangle& area) {
    TProject* project = getActiveProject();
    TDrawingFramework* framework = getDrawingFramework();
    // An empty area, a missing project or a missing framework paints nothing.
    if (area.isEmpty() || project == nullptr || framework == nullptr) return;
    TToolUtils::applyShapeFill(*project, getCurrentBrush(), project->getModificationMap(), area, start, end,
                               framework->getPaintMode(), project->getProposedShapeFillType(), inverse, true);
}

// Each detection rewrites the modification map, so the area's pixels are ORed into FFilledPixels
// before a later copy's detection overwrites them.
TRectangle TFloodFillTool::detectAndFill(const TFloatPoint& detectAt, const TFloatPoint& start,
                                         const TFloatPoint& end) {
    TProject* project = getActiveProject();
    const TRectangle area = detectArea(detectAt);
    if (area.isEmpty()) return area;
    applyFill(floodFloor(start), floodFloor(end), FInitialDrawAction == TCursorDrawAction::cdaBackground,
              area);
    FFilledPixels.logicOr(area, project->getModificationMap());
    return area;
}

// The stereo copy of the main fill comes first, then the symmetric copies, each with its own
// stereo copy. Only then is the union put back into the modification map for the store.
void TFloodFillTool::completeFill() {
    TProject* project = getActiveProject();
    applyStereoCopy(FFillOrientationStart, FFillOrientationEnd);
    applySymmetryCopies();
    // The store sees every pixel that was filled, copies included.
    if (!FModifiedArea.isEmpty()) project->getModificationMap().logicOr(FModifiedArea, FFilledPixels);
    if (modifiesPixelSelection())
        storePixelSelectionChanges();
    else
        storeFrameChanges();
    project->clearModificationMap();
    cycleDrawingColor(true);
    // In brush fill mode an anim brush moves on one frame after each stored frame.
    if (isBrushFillMode(project->getProposedShapeFillType()))
        if (TBitmapBrush* brush = getUsedBrush(); brush != nullptr && brush->isAnimBrush()) {
            brush->playAnimBrush();
            processFloodFillEvent(std::make_unique<TBrushActiveFrameChangedEvent>(brush));
        }
}

// Selection fills get no stereo copy, and neither does a missing or invalid split.
void TFloodFillTool::applyStereoCopy(const TFloatPoint& start, const TFloatPoint& end) {
    TProject* project = getActiveProject();
    if (project == nullptr || modifiesPixelSelection() ||
        !isStereoDrawingEnabled({TStereoDrawMode::tdmSmartCopy}))
        return;
    const TStereoDrawProcessor* stereo = project->getStereoDrawProcessor();
    if (stereo == nullptr || !stereo->hasValidSplit()) return;
    // A shift from a project file may lie far outside the canvas; it then copies nothing.
    const auto shift = double(std::clamp<int64_t>(stereo->getXShift(), -kFloodShiftLimit, kFloodShiftLimit));
    TPaintModeSettings* paintModeSettings = getPaintModeSettings();
    // The halftone pattern is offset for the copy and reset afterwards, so the next fill starts
    // from the plain pattern.
    if (paintModeSettings != nullptr)
        paintModeSettings->applyStereoDrawingDeltaToHalftonePatternOffset(stereo->getSettings(), {});
    // The copy detects at the shifted fill start, not at FFillStart shifted.
    const TFloatPoint shiftedStart = TFloatPoint::from(start.x() + shift, start.y());
    FModifiedArea.include(
        detectAndFill(shiftedStart, shiftedStart, TFloatPoint::from(end.x() + shift, end.y())));
    if (paintModeSettings != nullptr) paintModeSettings->resetHalftonePatternOffset();
}

// Start and end points are mirrored separately, and the pairs are taken up to the shorter of the
// two lists.
void TFloodFillTool::applySymmetryCopies() {
    TProject* project = getActiveProject();
    if (project == nullptr || !project->getSymmetry().getEnabled()) return;
    const std::unique_ptr<TSymmetry> starts = createSymmetryPoints(FFillOrientationStart);
    const std::unique_ptr<TSymmetry> ends = createSymmetryPoints(FFillOrientationEnd);
    const int32_t count = std::min(starts->getResultPointCount(), ends->getResultPointCount());
    // Index 0 is skipped; each later pair detects and fills at its start point and then adds its
    // own stereo copy.
    for (int32_t i = 1; i < count; ++i) {
        const TFloatPoint start = starts->getPoint(i);
        const TFloatPoint end = ends->getPoint(i);
        FModifiedArea.include(detectAndFill(start, start, end));
        applyStereoCopy(start, end);
    }
}

} // namespace qv
