/*
 * Implements the brush pickup tools, which turn part of the picture into the current brush and
 * then hand over to a drawing tool. The shared base does the work in pickUp: grabBrush fills the
 * brush through TBrushUtils, the tile number is updated for single-frame tile projects, and with
 * cutOut cutOutArea clears the same pixels as one combined undo step or rolls everything back. The
 * rectangular tool follows a dragged rectangle in a TBoundingRectangleDefinition and picks up in
 * finish. The polygonal tool lets a TPolygonCanvasSelectionProcessor collect a polygon, rasterises
 * it into FOverallMask and then picks up. Both end with reset and switchToDrawingTool;
 * FModifiedArea, set by cutOutArea, drives the redraw and postProcessAndStoreChanges.
 */
#include "tools/apBrushPickupTool.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "appframe/apDlgNotification.h"
#include "appframe/apKeyboardShortCuts.h"
#include "appframe/apSystemPresets.h"
#include "appframe/laLanguageManagement.h"
#include "canvas/apCanvasElementStack.h"
#include "canvas/apDrawingFramework.h"
#include "canvas/apDrawingFrameworkServices.h"
#include "canvas/apPixelLineCanvasOverlay.h"
#include "canvas/apSharedCanvasElements.h"
#include "core/apLogging.h"
#include "document/history/hiFrameModificationProcessing.h"
#include "document/history/hiOperationHistory.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/apTimeLine.h"
#include "document/project/prProject.h"
#include "document/selection/apPixelSelection.h"
#include "document/selection/apStencil.h"
#include "events/apAppEventQueue.h"
#include "platform/apKeyState.h"
#include "tilemap/hiTileMapOperation.h"
#include "tilemap/tmTileMap.h"
#include "tilemap/tmTileMapEngine.h"
#include "tilemap/tmTileMapOperationBroker.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apBrushEvents.h"
#include "tools/framework/apBrushUtils.h"
#include "tools/framework/apToolEvents.h"
#include "tools/framework/apToolManager.h"
#include "tools/framework/apToolSettings.h"

namespace qv {

namespace brushpickuptool {

using O = TCanvasModificationProcessingOption;
using TLayerType = TProjectLayer::TLayerType;
using TFilterOption = TProjectLayerStack::TFilterOption;

// Cursors returned when the base tool reports crDefault; the values are passed through to the
// cursor system unchanged.
constexpr TCursor kRectangularPickupCursor = 9;
constexpr TCursor kPolygonalPickupCursor = 16;
// The shortcut that isShortCutUsed reserves while pickAnimBrush is on. It is built from vk::Menu,
// the key processKeyToggle uses to switch the animated-brush mode.
constexpr TShortCut kAltAloneShortCut = 0x8000 | vk::Menu;

// Flushes queued view updates so changes to the crosses or the polygon preview show at once. With
// no framework it does nothing.
void pendingViewUpdates(TDrawingFramework* framework) {
    if (framework != nullptr) framework->processPendingViewUpdates();
}

// The element stack comes from the framework's project parts when both exist, otherwise from the
// project itself. Returns null when there is no stack or the element found is not a
// TSelectionCrossCanvasOverlay.
TSelectionCrossCanvasOverlay* selectionCrosses(TProject& project) {
    TDrawingFramework* framework = getDrawingFramework();
    TCanvasElementStack* stack = framework != nullptr && framework->getProjectParts() != nullptr
                                     ? framework->getProjectParts()->getCanvasElementStack(project)
                                     : project.getCanvasElementStack();
    if (stack == nullptr) return nullptr;
    return dynamic_cast<TSelectionCrossCanvasOverlay*>(stack->findElement(cCanvasElementSelectionCrosses));
}

} // namespace brushpickuptool

// ---------------------------------------------------------------------------
// TBrushPickupTool

TBrushPickupTool::TBrushPickupTool(TDrawingFramework* drawingFramework) : TDrawTool(drawingFramework) {
    FRespectLayerVisibility = true;
    FRequiresLayerWithFrames = false;
    // cutOutArea skips effectively locked layers by itself, so the general lock flag stays off at
    // this level.
    FRespectLayerLock = false;
    FAllowsTemporaryPipette = true;
    FAllowsTemporaryLayerMover = true;
    FAutoScroll = true;
    FSupportsDoubleClick = false;
    FSupportsAlpha = true;
    FSupportsPressure = false;
    FSupportsSmartCopy = false;
}

TBrushPickupTool::~TBrushPickupTool() = default;

void TBrushPickupTool::reset() {
    TDrawTool::reset();
    // A reset also drops the animated-brush mode, so the next pickup grabs one frame until Alt is
    // pressed again.
    FAnimBrushMode = false;
}

bool TBrushPickupTool::processKeyToggle(uint16_t& key, TShiftState extraKeys, bool down) {
    // Alt is handled on press and on release. The mode is on only while Alt is held and
    // pickAnimBrush is set, and the key is always reported as used.
    if (key == vk::Menu) {
        FAnimBrushMode = down && brushPickup.pickAnimBrush;
        return true;
    }
    // The shortcuts below act only on key release. Presses of any key other than Alt fall through
    // unhandled.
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

bool TBrushPickupTool::canApplyOperation() const {
    TProject* project = getActiveProject();
    if (project == nullptr) return false;
    TProjectLayerStack& stack = project->getLayerStack();
    // FRequiresLayerWithFrames is false after construction; when set, the active layer must also
    // have frames.
    if (FRequiresLayerWithFrames) {
        const TProjectLayer* active = stack.getActiveLayer();
        if (active == nullptr || !active->hasFrames()) return false;
    }
    using namespace brushpickuptool;
    // Only single-frame and multi-frame layers count. The visible filter means a selection made
    // only of hidden layers does not allow the operation.
    const TLayerTypeSet frameLayers{TLayerType::ltMultiFrame, TLayerType::ltSingleFrame};
    return !stack
                .getLayers(TFrameLayerSelection::flsSelected, frameLayers,
                           {TFilterOption::foVisible, TFilterOption::foIncludeLayersOfSelectedGroups})
                .empty();
}

bool TBrushPickupTool::isShortCutUsed(TShortCut shortCut) const {
    return brushPickup.pickAnimBrush && shortCut == brushpickuptool::kAltAloneShortCut;
}

bool TBrushPickupTool::grabBrush(TProject& project, const TRectangle& area, int32_t firstFrame,
                                 int32_t frameCount, bool includeAlpha, const TBooleanMap* mask,
                                 TBrushPickupTransparencyMode transparencyMode,
                                 TFrameLayerSelection layerSelection) {
    TBitmapBrush* brush = getCurrentBrush();
    // Without a current brush nothing is grabbed, and pickUp reports failure.
    if (brush == nullptr) return false;
    return TBrushUtils::getFromRectangleArea(*brush, project, area, firstFrame, frameCount, includeAlpha,
                                             mask, transparencyMode, layerSelection);
}

bool TBrushPickupTool::pickUp(bool cutOut, const TRectangle& area, const TBooleanMap* mask,
                              TBrushPickupTransparencyMode transparencyMode) {
    TProject* project = getActiveProject();
    TBitmapBrush* brush = getCurrentBrush();
    if (project == nullptr || brush == nullptr) return false;
    // The layer selection is chosen for this brush and project and is passed on to cutOutArea, so
    // the cut covers the same layers the brush was taken from.
    const TFrameLayerSelection layerSelection = TBrushUtils::getBrushPickupLayerSelection(brush, project);
    int32_t firstFrame = project->getActiveFrameIndex();
    int32_t frameCount = 1;
    // Example: with Alt held, a 10-frame project and frames 3 to 6 selected in the timeline,
    // firstFrame becomes 3 and frameCount the selected count. With no selected range, the count
    // comes from animBrushFramesToGrab instead.
    if (FAnimBrushMode && project->getFrameCount() > 1) {
        const TTimeLine& timeLine = project->getTimeLine();
        if (timeLine.getSelectedFrames().size() > 1 &&
            timeLine.getSelectedRangeEnd() > timeLine.getSelectedRangeStart()) {
            firstFrame = timeLine.getSelectedRangeStart();
            frameCount = timeLine.getSelectedFrameCount();
        } else {
            // The settings file's value is clamped when it is read.
            frameCount = std::clamp(brushPickup.animBrushFramesToGrab, 1, kMaxAnimBrushFramesToGrab);
        }
    }
    // Alpha is grabbed only when both the colour and alpha planes are being edited.
    const bool includeAlpha = project->getLayerStack().getPlaneEditMode() == TPlaneEditMode::pemColorAndAlpha;
    // On failure an error notification is shown and the function returns before any cut or
    // position update, so the picture stays untouched.
    if (!grabBrush(*project, area, firstFrame, frameCount, includeAlpha, mask, transparencyMode,
                   layerSelection)) {
        processAppEventNow(std::make_unique<TNotificationDisplayEvent>(TNotificationKind::nkError,
                                                                       getText("STRING_CONST.0016"), 20000));
        return false;
    }
    // Only single-frame projects get this. The broker stores the tile number found under the area
    // in the brush, and the engine event reports that the brush tile changed.
    if (project->isTileMappingEnabled() && project->getFrameCount() == 1) {
        // The brush carries the tile of the cell it was picked from.
        if (TTileMapOperationBroker* broker = getTileMapOperationBroker()) {
            broker->updateBrushSingleTileNumber(*project, firstFrame, brush, area);
            processAppEventNow(std::make_unique<TTileMapEngineEvent>(
                TTileMapEngineEventElementsSet{TTileMapEngineEventElements::tmBrushTileChanged}, project));
        }
    }
    // The transparent colour is read from the brush after the grab. The result of the cut is not
    // passed on: once the brush exists, pickUp returns true.
    if (cutOut) cutOutArea(firstFrame, frameCount, area, mask, layerSelection, brush->getTransparentColor());
    if (TDrawingFramework* framework = getDrawingFramework())
        framework->latestBrushPickPlacePosition = area.getTopLeft();
    return true;
}

bool TBrushPickupTool::cutOutArea(int32_t firstFrame, int32_t frameCount, const TRectangle& area,
                                  const TBooleanMap* mask, TFrameLayerSelection layerSelection,
                                  uint8_t transparentColor) {
    using namespace brushpickuptool;
    // FModifiedArea is cleared first, so callers see only what this call changed. An empty area,
    // or one lying wholly outside the project, counts as success with nothing done.
    FModifiedArea = TRectangle::emptyRectangle();
    TProject* project = getActiveProject();
    if (project == nullptr || area.isEmpty()) return true;
    TRectangle clipped = area;
    // Clipping keeps every fill and backup inside the frames. Example: area (-5,-5) sized 20x20 on
    // a 100x100 project becomes (0,0) sized 15x15.
    clipped.clip(project->getSizeAsRectangle());
    if (clipped.isEmpty()) return true;

    // In sync mode the maps are cut: the covered cells become the empty
    // tile, which is rendered into the pixels of the whole tiles.
    TTileMapEngine* tileEngine = project->isTileMappingEnabled() ? project->getTileMapEngine() : nullptr;
    // Without sync mode the tile maps are ignored and the pixels are cut directly.
    if (tileEngine != nullptr && !tileEngine->getSyncModeEnabled()) tileEngine = nullptr;
    std::vector<std::unique_ptr<TTileMapOperation>> tileSteps;

    TProjectLayerStack& stack = project->getLayerStack();
    // The planes being edited decide which of the colour and alpha frames get filled below.
    const TPlaneTypeSet planes = stack.getEditablePlanes();
    const TLayerTypeSet frameLayers{TLayerType::ltMultiFrame, TLayerType::ltSingleFrame};
    // Unlike canApplyOperation, this call has no visible filter, so hidden layers of the selection
    // are cut too.
    const std::vector<TProjectLayer*> layers =
        stack.getLayers(layerSelection, frameLayers, {TFilterOption::foIncludeLayersOfSelectedGroups});

    // The mask the fill goes through: the given one (stencil applied per
    // frame when asked), or the whole area.
    TBooleanMap& modificationMap = project->getModificationMap();
    // The project's shared modification map is overwritten. If the mask copy fails, the function
    // returns before anything is backed up or changed.
    if (mask != nullptr) {
        if (!modificationMap.assign(*mask)) return false;
    } else {
        modificationMap.clear();
        modificationMap.fill(clipped, true);
    }
    // The stencil only narrows a given mask. It applies only when pixel selection, an enabled
    // stencil and autoUpdateStencilOnSwitch are all on.
    const bool applyStencil = mask != nullptr && project->isPixelSelectionEnabled() &&
                              project->getStencil().isEnabled(true) && appPresets.autoUpdateStencilOnSwitch;
    std::unique_ptr<TBooleanMap> stencilMask;

    // The sum is computed in 64 bits so a large frameCount cannot overflow, then capped at the
    // project's frame count. Example: firstFrame 4 and frameCount 3 give 6; on a 5-frame project
    // that is capped to 5.
    const int32_t lastFrame =
        int32_t(std::min<int64_t>(int64_t(firstFrame) + frameCount - 1, project->getFrameCount()));
    TOperationHistory& history = project->getOperationHistory();
    // Collects the undo records of each modified frame. Its recorded operation is later either
    // appended to the history or undone.
    TFrameModificationProcessing processing(project, true, planes);
    bool failed = false;
    for (TProjectLayer* layer : layers) {
        if (failed) break;
        // Locked layers and layers without frames keep their pixels.
        if (layer->isEffectivelyLocked() || !layer->hasFrames()) continue;
        TFramePlanes* layerPlanes = layer->getFramePlanes();
        // Frames are counted from 1. A layer with fewer frames than lastFrame stops at its own
        // last frame.
        for (int32_t f = std::max(firstFrame, 1); f <= lastFrame; ++f) {
            if (f > layerPlanes->getFrameCount()) break;
            if (tileEngine != nullptr) {
                TTileMap* map = tileEngine->getTileMap(layer->getId(), f);
                if (map == nullptr) continue;
                // The step stores the cells before the fill so it can undo them later. If the
                // store fails, both loops end and the rollback runs.
                auto step = std::make_unique<TTileMapOperation>(&history, "", layer->getId(), f);
                if (!step->store(clipped)) {
                    failed = true;
                    break;
                }
                tileSteps.push_back(std::move(step));
                map->fill(tileEngine->getTileArea(clipped), 0);
                tileEngine->renderMap(clipped, layer->getId(), f);
                // The modified area grows to whole tiles, because rendering covers each tile that
                // the clipped area touches.
                FModifiedArea.include(tileEngine->getTilePixelAreaFromFreePixelArea(clipped));
                continue;
            }
            // This backup lets a failed record restore this frame further down.
            project->backupFrameData(layer, f, clipped);
            const TBooleanMap* fillMask = mask;
            if (applyStencil) {
                // A fresh copy is made for each frame, because the stencil depends on that frame's
                // colour pixels. One frame's stencil must not carry into the next.
                stencilMask = mask->createCopy();
                if (!stencilMask) {
                    failed = true;
                    break;
                }
                if (const TFrame* colorFrame = layerPlanes->getFrame(TFrameContainerType::fctIndexedColor, f))
                    project->getStencil().applyToMask(*stencilMask, *colorFrame, clipped);
                fillMask = stencilMask.get();
            }
            if (planes.contains(TFrameContainerType::fctIndexedColor)) {
                // The fill colour is chosen per layer by TBrushUtils, from the
                // brushPickupTransparencyMode setting and the brush's transparent colour.
                if (TFrame* frame = layerPlanes->getFrame(TFrameContainerType::fctIndexedColor, f))
                    frame->fillArea(
                        TBrushUtils::getColorToUseOnCutOutArea(
                            *project, brushPickup.brushPickupTransparencyMode, *layer, transparentColor),
                        clipped, fillMask);
            }
            if (planes.contains(TFrameContainerType::fctAlpha)) {
                // Alpha is set to 0 under the mask, so cut pixels become fully transparent
                // wherever the alpha plane is edited.
                if (TFrame* frame = layerPlanes->getFrame(TFrameContainerType::fctAlpha, f))
                    frame->fillArea(0, clipped, fillMask);
            }
            // Records the undo data and runs the follow-up processing for this frame. The returned
            // rectangle is the part that actually changed.
            const TRectangle done = processing.processModification(
                layer->getId(), f, clipped, {O::cmpoPatternDrawing, O::cmpoTileMapping, O::fmpoAntiAliasing});
            if (processing.hasRecordFailed()) {
                // No frame stays cut without its undo data: this one comes
                // back from its backup, the earlier ones from their records.
                project->restoreFrameData(layer, f, clipped);
                failed = true;
                break;
            }
            FModifiedArea.include(done);
        }
    }
    // The rollback runs in reverse order of creation: tile steps newest first, then the pixel
    // records. Errors are only logged, so one failing undo does not stop the rest.
    if (failed) {
        // Cut maps come back from their steps, the last first.
        for (auto step = tileSteps.rbegin(); step != tileSteps.rend(); ++step) {
            try {
                (*step)->undo();
            } catch (const std::exception& error) {
                log(std::string("brush pickup: a cut tile map could not be taken back: ") + error.what());
            }
        }
        if (std::unique_ptr<TCombinedOperation> recorded = processing.consumeRecordedOperation()) {
            try {
                recorded->undo();
            } catch (const std::exception& error) {
                log(std::string("brush pickup: the cut-out could not be taken back: ") + error.what());
            }
        }
        // Same cleanup as on success, but FModifiedArea is emptied so callers neither redraw nor
        // store anything. The clipped area is still invalidated so the restored pixels are shown.
        project->clearModificationMap();
        project->backupActiveFrameData(clipped);
        invalidateArea(clipped);
        FModifiedArea = TRectangle::emptyRectangle();
        return false;
    }
    // Tile steps and pixel records go into one combined operation, so a single undo takes back the
    // whole cut. When nothing was recorded, no history entry is made.
    if (processing.hasRecordedOperation() || !tileSteps.empty()) {
        history.openCombinedOperation();
        for (auto& step : tileSteps)
            history.append(std::move(step));
        if (processing.hasRecordedOperation()) history.append(processing.consumeRecordedOperation());
        history.closeCombinedOperation();
    }
    // The modification map is released and the active frame's backup is refreshed for the clipped
    // area, so later work starts from the cut picture.
    project->clearModificationMap();
    project->backupActiveFrameData(clipped);
    return true;
}

void TBrushPickupTool::switchToDrawingTool() {
    TToolManager* manager = getToolManager();
    // With no tool manager nothing switches, and the pickup tool stays active.
    if (manager == nullptr) return;
    if (preferences.SingleDot)
        manager->setActiveTool(TToolIdentifier::tlPaintDotted);
    else
        manager->gotoLastBrushDrawTool(false);
}

void TBrushPickupTool::announceBrushRedefinition() {
    processAppEventNow(std::make_unique<TBrushRedefinitionEvent>(getCurrentBrush()));
}

void TBrushPickupTool::showCrossDots(const TPoint* dot1, const TPoint* dot2) {
    TProject* project = getActiveProject();
    // A null point hides that dot, so showCrossDots(nullptr, nullptr) clears both. With no project
    // or no overlay nothing happens.
    if (project == nullptr) return;
    TSelectionCrossCanvasOverlay* crosses = brushpickuptool::selectionCrosses(*project);
    if (crosses == nullptr) return;
    if (dot1 != nullptr)
        crosses->showCrossDot(1, *dot1);
    else
        crosses->hideCrossDot(1);
    if (dot2 != nullptr)
        crosses->showCrossDot(2, *dot2);
    else
        crosses->hideCrossDot(2);
}

// ---------------------------------------------------------------------------
// TRectangularBrushPickupTool

TRectangularBrushPickupTool::TRectangularBrushPickupTool(TDrawingFramework* drawingFramework)
    : TBrushPickupTool(drawingFramework),
      FBoundingRectangleDefinition(std::make_unique<TBoundingRectangleDefinition>(this)) {
    addCursorActionProcessor(std::make_unique<TMovementLockProcessor>(drawingFramework));
    addCursorActionProcessor(std::make_unique<TCanvasPositionInfoProcessor>());
    addCursorActionProcessor(std::make_unique<TDrawToolStartProcessor>(this));
    addCursorActionProcessor(std::make_unique<TDefaultToolCursorActionProcessor>(this));
    // reset needs FBoundingRectangleDefinition, which the initialiser list has already created.
    reset();
}

TRectangularBrushPickupTool::~TRectangularBrushPickupTool() = default;

std::string TRectangularBrushPickupTool::getHint() const {
    return getText("STRING_CONST.tool.rectangularBrushPickup.usage.hint");
}

TCursor TRectangularBrushPickupTool::getCursor() const {
    const TCursor cursor = TBrushPickupTool::getCursor();
    return cursor != crDefault ? cursor : brushpickuptool::kRectangularPickupCursor;
}

void TRectangularBrushPickupTool::reset() {
    TBrushPickupTool::reset();
    FBoundingRectangleDefinition->reset();
    // Every reset clears the rectangle and sets its dot sizes back to 1 by 1.
    FBoundingRectangleDefinition->setDotSizes(1, 1);
}

bool TRectangularBrushPickupTool::prepare() {
    // The base result is returned, while the tool state is reset afterwards in any case.
    const bool result = TBrushPickupTool::prepare();
    reset();
    return result;
}

void TRectangularBrushPickupTool::stop(bool /*toolSwitch*/) {
    // Cancelling drops the rectangle without a pickup and hides both crosses.
    reset();
    showCrossDots(nullptr, nullptr);
    brushpickuptool::pendingViewUpdates(getDrawingFramework());
}

void TRectangularBrushPickupTool::cursorLeave() {
    TBrushPickupTool::cursorLeave();
    showCrossDots(nullptr, nullptr);
    brushpickuptool::pendingViewUpdates(getDrawingFramework());
}

void TRectangularBrushPickupTool::updateRectangle(const TFloatPoint& pos) {
    TBoundingRectangleDefinition& definition = *FBoundingRectangleDefinition;
    // Rebuilds the rectangle from the stroke start to pos and reports the cursor position. While
    // the rectangle is empty, a single cross marks the cursor; otherwise the crosses mark the
    // effective corners.
    definition.updateBoundingRectangle(FStrokeStartPosition, pos);
    processAppEventNow(std::make_unique<TCursorPositionInfoEvent>(pos, false));
    const TRectangle& rectangle = definition.getTopLeftAlignedRectangle();
    if (!rectangle.isEmpty()) {
        // Scrolls so the whole rectangle stays in view during the drag.
        ensureAreaVisible(rectangle);
        processAppEventNow(std::make_unique<TObjectStartEndInfoEvent>(definition.getStrokeStartPosition(),
                                                                      definition.getStrokeEndPosition()));
        processAppEventNow(std::make_unique<TObjectSizeInfoEvent>(rectangle.width, rectangle.height));
        const TPoint start = definition.getEffectiveStartPosition().intPoint(false);
        const TPoint end = definition.getEffectiveEndPosition().intPoint(false);
        showCrossDots(&start, &end);
    } else {
        const TPoint at = pos.intPoint(false);
        showCrossDots(&at, nullptr);
    }
    brushpickuptool::pendingViewUpdates(getDrawingFramework());
}

void TRectangularBrushPickupTool::startDrawing(const TFloatPoint& projectPos) {
    updateRectangle(projectPos);
}

void TRectangularBrushPickupTool::continueDrawing(const TFloatPoint& projectPos) {
    // Moves that stay on the same pixel as the previous position are ignored, which spares the
    // events and the redraw.
    if (!FPreviousPosition.isEmpty() && FPreviousPosition.intPoint(false) == projectPos.intPoint(false))
        return;
    updateRectangle(projectPos);
}

void TRectangularBrushPickupTool::endDrawing(const TFloatPoint& /*projectPos*/) {
    finish();
}

void TRectangularBrushPickupTool::finish() {
    // With no active draw action, for example when the finish shortcut comes before any press, the
    // tool only stops.
    if (FActiveDrawAction == TCursorDrawAction::cdaNone) {
        stop(false);
        return;
    }
    TProject* project = getActiveProject();
    TBitmapBrush* brush = getCurrentBrush();
    const TBoundingRectangleDefinition& definition = *FBoundingRectangleDefinition;
    // The unclipped rectangle is kept because the handle offset is measured from its top-left,
    // even when clipping moves the picked area.
    const TRectangle unclipped = definition.getTopLeftAlignedRectangle();
    TRectangle area = unclipped;
    if (project != nullptr) area.clip(project->getSizeAsRectangle());
    if (project != nullptr && brush != nullptr && !area.isEmpty()) {
        // The background draw action also cuts the area out.
        const bool cutOut = FActiveDrawAction == TCursorDrawAction::cdaBackground;
        // An active pixel selection limits the pickup to its set pixels.
        const TBooleanMap* selection =
            project->isPixelSelectionEnabled() ? project->getPixelSelection().getMap() : nullptr;
        if (pickUp(cutOut, area, selection, brushPickup.brushPickupTransparencyMode)) {
            if (brushPickup.assignHandleOnBrushPickup) {
                // Example: a rectangle dragged from (10,20) to (25,30) puts the handle at offset
                // (15,10), the drag end. Offsets clamp at 0 when the end lies left of or above the
                // top-left corner.
                const TFloatPoint end = definition.getStrokeEndPosition();
                brush->handle.handleType = TBrushHandleType::bhtCustom;
                brush->handle.customCenterOffset = TPoint{std::max(0, int32_t(end.x()) - unclipped.left),
                                                          std::max(0, int32_t(end.y()) - unclipped.top)};
            } else if (brush->handle.handleType == TBrushHandleType::bhtCustom) {
                brush->handle.handleType = TBrushHandleType::bhtCenter;
            }
            // Only a cut changes the picture, so FModifiedArea is redrawn only then.
            if (cutOut) invalidateArea(FModifiedArea);
            const TCanvasModificationServices& services = getCanvasModificationServices();
            // True when tile mapping is on and the engine is not in modify-tiles update mode, or
            // that mode cannot be asked. In that case, as with the lock grid on, the brush is not
            // trimmed.
            const bool tileEngineOutsideUpdate =
                project->isTileMappingEnabled() &&
                !(project->getTileMapEngine() != nullptr && services.getTileMapUpdateMode != nullptr &&
                  services.getTileMapUpdateMode(*project->getTileMapEngine()) ==
                      TTileMapUpdateMode::tmumModifyTiles);
            if (brushPickup.trimOnBrushPickup && !project->getLockGrid().Enabled && !tileEngineOutsideUpdate)
                brush->trim();
            announceBrushRedefinition();
        }
    }
    // The empty info events clear the size and start/end readouts. This runs whether or not a
    // pickup happened.
    processAppEventNow(std::make_unique<TObjectSizeInfoEvent>());
    processAppEventNow(std::make_unique<TObjectStartEndInfoEvent>());
    reset();
    showCrossDots(nullptr, nullptr);
    brushpickuptool::pendingViewUpdates(getDrawingFramework());
    // The hand-over happens after each finish that had a draw action, whether the pickup succeeded
    // or not.
    switchToDrawingTool();
}

void TRectangularBrushPickupTool::postProcessAndStoreChanges() {
    // The cut is stored only if cutOutArea changed pixels. reset follows either way.
    if (!FModifiedArea.isEmpty()) storeModifications(true);
    reset();
}

// ---------------------------------------------------------------------------
// TPolygonalBrushPickupTool

TPolygonalBrushPickupTool::TPolygonalBrushPickupTool(TDrawingFramework* drawingFramework)
    : TBrushPickupTool(drawingFramework),
      FPolygonCanvasSelectionProcessor(std::make_unique<TPolygonCanvasSelectionProcessor>(this)) {
    // The other mouse button does not cancel here: reset turns it into closing the polygon. This
    // tool does not support alpha.
    FStopOnOtherMouseButton = false;
    FSupportsAlpha = false;
    // The pointer is kept so processKeyToggle can switch the move lock; the processor chain owns
    // the object. The move lock starts off and only Shift turns it on.
    FMovementLockProcessor = static_cast<TMovementLockProcessor*>(
        addCursorActionProcessor(std::make_unique<TMovementLockProcessor>(drawingFramework)));
    FMovementLockProcessor->setApplyMoveLock(false);
    addCursorActionProcessor(std::make_unique<TCanvasPositionInfoProcessor>());
    addCursorActionProcessor(std::make_unique<TDrawToolStartProcessor>(this));
    addCursorActionProcessor(std::make_unique<TDefaultToolCursorActionProcessor>(this));
    reset();
}

TPolygonalBrushPickupTool::~TPolygonalBrushPickupTool() = default;

std::string TPolygonalBrushPickupTool::getHint() const {
    return getText("STRING_CONST.tool.polygonalBrushPickup.usage.hint");
}

TCursor TPolygonalBrushPickupTool::getCursor() const {
    const TCursor cursor = TBrushPickupTool::getCursor();
    return cursor != crDefault ? cursor : brushpickuptool::kPolygonalPickupCursor;
}

void TPolygonalBrushPickupTool::reset() {
    TBrushPickupTool::reset();
    // The mask shrinks to 1x1 between pickups, so the project-sized buffer exists only during
    // pickUpPolygon.
    FOverallMask.resize(1, 1, false);
    FPolygonCanvasSelectionProcessor->setCloseOnOtherMouseButton(!FStopOnOtherMouseButton);
    FPolygonCanvasSelectionProcessor->reset();
    // Lending out temporary tools is allowed again after each reset, undoing the block set in
    // startDrawing.
    FAllowsTemporaryPipette = true;
    FAllowsTemporaryLayerMover = true;
}

bool TPolygonalBrushPickupTool::prepare() {
    const bool result = TBrushPickupTool::prepare();
    reset();
    return result;
}

void TPolygonalBrushPickupTool::stop(bool /*toolSwitch*/) {
    // The polygon entry is stopped before reset discards its state.
    FPolygonCanvasSelectionProcessor->stop();
    reset();
    brushpickuptool::pendingViewUpdates(getDrawingFramework());
}

void TPolygonalBrushPickupTool::cursorLeave() {
    TBrushPickupTool::cursorLeave();
    FPolygonCanvasSelectionProcessor->cursorLeave();
    brushpickuptool::pendingViewUpdates(getDrawingFramework());
}

void TPolygonalBrushPickupTool::cursorStartDraw(TCursorDrawAction drawAction, const TFloatPoint& projectPos) {
    using TState = TPolygonCanvasSelectionProcessor::TState;
    // During the line preview, a press of a different button than the one that started the polygon
    // bypasses the base start logic. It goes straight to the polygon entry, provided both actions
    // are set and the operation is allowed.
    if (FPolygonCanvasSelectionProcessor->getState() == TState::stLinePreview &&
        drawAction != TCursorDrawAction::cdaNone && FInitialDrawAction != TCursorDrawAction::cdaNone &&
        drawAction != FInitialDrawAction && canApplyOperation()) {
        FActiveDrawAction = drawAction;
        FCurrentPosition = projectPos;
        FPolygonCanvasSelectionProcessor->cursorStartDraw(drawAction, projectPos);
        brushpickuptool::pendingViewUpdates(getDrawingFramework());
        return;
    }
    TBrushPickupTool::cursorStartDraw(drawAction, projectPos);
}

bool TPolygonalBrushPickupTool::processKeyToggle(uint16_t& key, TShiftState extraKeys, bool down) {
    // The base keys come first (Alt, cancel, finish). The polygon entry sees the key only if the
    // base did not consume it.
    if (TBrushPickupTool::processKeyToggle(key, extraKeys, down)) return true;
    const bool handled = FPolygonCanvasSelectionProcessor->processKeyToggle(key, extraKeys, down);
    // Shift means isometric line lock while the rubber band runs, and movement lock otherwise. The
    // other lock is switched off so only one applies at a time.
    if (key == vk::Shift) {
        if (FPolygonCanvasSelectionProcessor->getState() ==
            TPolygonCanvasSelectionProcessor::TState::stLinePreview) {
            FMovementLockProcessor->setApplyMoveLock(false);
            FPolygonCanvasSelectionProcessor->setIsometricLineLock(down);
        } else {
            FPolygonCanvasSelectionProcessor->setIsometricLineLock(false);
            FMovementLockProcessor->setApplyMoveLock(down);
        }
        refreshOperation();
    }
    return handled;
}

void TPolygonalBrushPickupTool::startDrawing(const TFloatPoint& projectPos) {
    // autoClose is read at each start, so a changed setting applies from the next polygon on.
    FPolygonCanvasSelectionProcessor->setAutoClose(brushPickup.autoClose);
    FPolygonCanvasSelectionProcessor->cursorStartDraw(FActiveDrawAction, projectPos);
    brushpickuptool::pendingViewUpdates(getDrawingFramework());
    // No tool is lent out while a polygon is entered.
    FAllowsTemporaryPipette = false;
    FAllowsTemporaryLayerMover = false;
}

void TPolygonalBrushPickupTool::continueDrawing(const TFloatPoint& projectPos) {
    FPolygonCanvasSelectionProcessor->cursorMove(projectPos);
    // Autoscroll follows the cursor during the line preview or while a button is held.
    if (FPolygonCanvasSelectionProcessor->getState() ==
            TPolygonCanvasSelectionProcessor::TState::stLinePreview ||
        FActiveDrawAction == TCursorDrawAction::cdaForeground ||
        FActiveDrawAction == TCursorDrawAction::cdaBackground)
        ensurePositionVisible(projectPos);
    brushpickuptool::pendingViewUpdates(getDrawingFramework());
}

void TPolygonalBrushPickupTool::endDrawing(const TFloatPoint& projectPos) {
    using TState = TPolygonCanvasSelectionProcessor::TState;
    // A release without a draw action drops the polygon entirely.
    if (FActiveDrawAction == TCursorDrawAction::cdaNone) {
        stop(false);
        return;
    }
    // The release is passed on only if the polygon is not yet final. If that release finalises it,
    // the pickup runs at once.
    if (FPolygonCanvasSelectionProcessor->getState() != TState::stFinalized)
        FPolygonCanvasSelectionProcessor->cursorEndDraw(projectPos);
    if (FPolygonCanvasSelectionProcessor->getState() == TState::stFinalized) pickUpPolygon();
    brushpickuptool::pendingViewUpdates(getDrawingFramework());
}

void TPolygonalBrushPickupTool::finish() {
    // Picks up the polygon entered so far. In the processor's initial state nothing happens.
    if (!FPolygonCanvasSelectionProcessor->isInitial()) pickUpPolygon();
    brushpickuptool::pendingViewUpdates(getDrawingFramework());
}

void TPolygonalBrushPickupTool::pickUpPolygon() {
    TProject* project = getActiveProject();
    TBitmapBrush* brush = getCurrentBrush();
    TPolygon2d polygon;
    polygon.assign(FPolygonCanvasSelectionProcessor->getPolygon());
    // Closed so the scan lines below see an enclosed shape, even when the entry was finished
    // early.
    polygon.close();
    // The area is cut out when the polygon was started with the background action and the
    // operation is allowed.
    const bool cutOut =
        FPolygonCanvasSelectionProcessor->getFirstDrawAction() == TCursorDrawAction::cdaBackground &&
        canApplyOperation();
    if (project != nullptr && brush != nullptr && !polygon.isEmpty()) {
        TRectangle area = polygon.getOverallArea();
        area.clip(project->getSizeAsRectangle());
        const int32_t width = project->getWidth(), height = project->getHeight();
        // The mask is project-sized because pickUp and cutOutArea take masks in project
        // coordinates. A failed resize skips the pickup, but reset and the hand-over still run.
        if (!area.isEmpty() && FOverallMask.resize(width, height, false)) {
            FOverallMask.clear();
            TBoolArray scanLine;
            std::vector<uint8_t> bytes(size_t(area.width));
            // Each row of the area is scanned, and the inside pixels are copied into the mask as
            // 0/1 bytes. Example: area left 10 and width 5 scan columns 10 to 14 inclusive.
            for (int32_t y = area.top; y < area.top + area.height; ++y) {
                scanLine.assign(size_t(area.width), false);
                polygon.generateScanLine(y, area.left, area.left + area.width - 1, scanLine);
                for (int32_t x = 0; x < area.width; ++x)
                    bytes[size_t(x)] = scanLine[size_t(x)] ? 1 : 0;
                FOverallMask.setAsBytes(area.left, y, area.width, bytes.data());
            }
            // With an active pixel selection, only pixels inside both the polygon and the
            // selection stay set.
            if (project->isPixelSelectionEnabled())
                if (const TBooleanMap* selection = project->getPixelSelection().getMap())
                    FOverallMask.logicAnd(area, *selection);
            TBrushPickupTransparencyMode mode = brushPickup.brushPickupTransparencyMode;
            // Auto transparency is taken as layer transparency for polygon pickups.
            if (mode == TBrushPickupTransparencyMode::bptAuto) mode = TBrushPickupTransparencyMode::bptLayer;
            // After a failed pickup the old brush stays as it was: no trim,
            // no new handle, nothing announced.
            if (pickUp(cutOut, area, &FOverallMask, mode)) {
                if (brushPickup.trimOnBrushPickup) brush->trim();
                // After a polygon pickup the handle is always centred, whatever handle setting is
                // in use.
                brush->handle.handleType = TBrushHandleType::bhtCenter;
                announceBrushRedefinition();
                if (!FModifiedArea.isEmpty()) invalidateArea(FModifiedArea);
            }
        }
    }
    // reset and the hand-over happen whether or not anything was picked.
    reset();
    switchToDrawingTool();
}

void TPolygonalBrushPickupTool::postProcessAndStoreChanges() {
    if (!FModifiedArea.isEmpty()) storeModifications(true);
    reset();
}

} // namespace qv
