/*
 * Carries out whole-project pixel and frame commands, plus the edge smoothing of a painted stroke.
 * The commands cover resizing, inserting and removing pixel rows and columns, flipping, rotating
 * and scrolling, appending brush frames, inserting and deleting frames, and turning the undo
 * history into an animation. Most commands follow one order: cancel or finish the active tool, do
 * the work while recording undo data, append the step to the project's history, send its events to
 * the event queue when one exists, then refresh the active frame's backup. Two replaceable
 * file-wide hooks are shared state: gPlanesSizer, used by resize to size every new plane set, and
 * gAnimationReplayHook, called once per frame made from the history. The aa_engine classes carry
 * out the smoothing that antiAliasFrameArea starts, with one horizontal pass followed by one
 * vertical pass over the changed area.
 */
#include "mainwindow/suProcessingUtilities.h"
#include "document/project/prProjectTooling.h"

#include <algorithm>
#include <array>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

#include "appframe/apDlgNotification.h"
#include "appframe/laLanguageManagement.h"
#include "canvas/apDrawingFramework.h"
#include "core/apBooleanMap.h"
#include "document/history/frames/hiFrameDeleteOperation.h"
#include "document/history/frames/hiFrameInsertOperation.h"
#include "document/history/hiOperationHistory.h"
#include "document/history/layers/hiLayerOperation.h"
#include "document/history/layers/hiMultiLayerOperation.h"
#include "document/history/pixels/hiBitmapOperation.h"
#include "document/history/pixels/hiCanvasOperations.h"
#include "document/history/pixels/hiMultiFrameOperation.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerProcessing.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/apStereoDrawProcessor.h"
#include "document/project/apTimeLine.h"
#include "document/project/prProject.h"
#include "document/selection/apFloatingSelectionUtils.h"
#include "document/selection/apPixelSelection.h"
#include "events/apAppEventQueue.h"
#include "mainwindow/apFrameUtils.h"
#include "pixeldata/Quantize.h"
#include "pixeldata/apColorTable.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFrameContainer.h"
#include "pixeldata/apNearestColorCache.h"
#include "projectfile/prProjectManager.h"
#include "tilemap/tmTileMapEngineServices.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apCanvasTool.h"
#include "tools/framework/apToolManager.h"
#include "tools/framework/apToolUtils.h"

namespace qv {

namespace {

// Only showErrorNotification uses this duration.
constexpr int32_t kRefusalNotificationMs = 5000;
constexpr TFrameContainerType kColor = TFrameContainerType::fctIndexedColor;
constexpr TFrameContainerType kAlpha = TFrameContainerType::fctAlpha;

// With no event queue the message is dropped, and the caller still returns its refusal. The box is
// handed over as a stack object, so it must be used up before process returns.
void showErrorBox(const std::string& text) {
    if (TAppEventQueue* queue = getAppEventQueue()) {
        TMessagePopupEvent box(text, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
        queue->process(&box, false);
    }
}

// Unlike showErrorBox, the event is handed over as an owned object, so the queue may keep it after
// this call returns.
void showErrorNotification(const std::string& text) {
    if (TAppEventQueue* queue = getAppEventQueue())
        queue->process(std::make_unique<TNotificationDisplayEvent>(TNotificationKind::nkError, text,
                                                                   kRefusalNotificationMs));
}

// Only the windows' refresh depends on the queue; callers append the operation to the history
// whether or not a queue exists.
void sendEvents(TProcessedOperation& operation) {
    if (TAppEventQueue* queue = getAppEventQueue()) operation.applyEvents(*queue, false);
}

// A missing factory hook counts as "no floating selection", the same as a project without a
// floating pixel definition.
bool isFloatingSelectionActive(const TProject& project) {
    const TProjectPartFactories& factories = getProjectPartFactories();
    return project.getFloatingPixelDefinition() != nullptr &&
           factories.isFloatingSelectionActive != nullptr &&
           factories.isFloatingSelectionActive(*project.getFloatingPixelDefinition());
}

// False when tile mapping is off, when the project has no engine, or when the factory hook is
// missing; only then does an operation record its own undo data instead of going through the tile
// maps.
bool isTileMapSyncModeEnabled(const TProject& project) {
    const TProjectPartFactories& factories = getProjectPartFactories();
    return project.isTileMappingEnabled() && project.getTileMapEngine() != nullptr &&
           factories.isTileMapEngineInSyncMode != nullptr &&
           factories.isTileMapEngineInSyncMode(*project.getTileMapEngine());
}

// The selected layers with frames that are not locked, with the members of
// selected groups: the layers the pixel operations change.
std::vector<std::string> modifiableSelectedLayerIds(const TProject& project) {
    using TType = TProjectLayer::TLayerType;
    using TOption = TProjectLayerStack::TFilterOption;
    return project.getLayerStack().getLayerIds(
        TFrameLayerSelection::flsSelected, TLayerTypeSet{TType::ltMultiFrame, TType::ltSingleFrame},
        {TOption::foNotLocked, TOption::foIncludeLayersOfSelectedGroups});
}

// These are the only two modes that give layers newly computed palettes; resize then guesses
// transparency anew and remaps the pixels.
bool buildsNewPalettes(TScaling::TResizeMode mode) {
    return mode == TScaling::TResizeMode::rsmResampleOptimizeSinglePalette ||
           mode == TScaling::TResizeMode::rsmResampleOptimize;
}

// Relies on the enumerators being ordered with all scaling modes up to rsmResampleOptimize first;
// every later mode cuts or places the picture instead of scaling it.
bool isScalingMode(TScaling::TResizeMode mode) {
    return mode <= TScaling::TResizeMode::rsmResampleOptimize;
}

// A 256-colour palette over all frames of the containers, sorted, given to
// every frame of each container with its pixels moved to it.
void applyOptimizedPalette(const std::vector<TFrameContainer*>& containers, int32_t frameCount,
                           const std::vector<int32_t>& transparentColors) {
    // The palette is built from frames 1 through frameCount of every container together. Sorting
    // it gives each container the same index order. transparentColors must hold one entry per
    // container, matched by position.
    TRGBTable8 built{};
    buildSharedPalette(containers, 1, frameCount, 256, built);
    TColorTable table;
    table.setPalette(built);
    table.sort();
    for (size_t i = 0; i < containers.size(); ++i) {
        // Frame -1 gives the palette to every frame, and the old palette is kept as a backup so
        // that remapColors can move each pixel from its old colour to the nearest new one, with
        // the transparent index treated apart.
        containers[i]->setPalette(-1, table.rgbTable(), TFramePaletteStorageMode::fpsBackupCurrent);
        containers[i]->remapColors(transparentColors[i]);
    }
}

// The default sizer only allocates the planes. Its false result makes resize give up before any
// layer has changed.
bool defaultPlanesSizer(TFramePlanes& planes, TPlaneTypeSet planeTypes, int32_t width, int32_t height,
                        int32_t frameCount) {
    return planes.setDimensions(planeTypes, width, height, frameCount);
}

// resize calls this once per layer with frames and once for the spare frame; setPlanesSizer swaps
// it.
TProcessingUtil::TPlanesSizer gPlanesSizer = &defaultPlanesSizer;

// The new planes of one layer, made and filled before any layer changes.
struct TPreparedLayer {
    // The layer is not owned here. The planes stay owned until resize moves them into the layer,
    // so a refusal frees them.
    TProjectLayer* layer = nullptr;
    std::unique_ptr<TFramePlanes> planes;
};

} // namespace

// A null sizer brings back the default. The former sizer is returned so that the caller can put it
// back afterwards.
TProcessingUtil::TPlanesSizer TProcessingUtil::setPlanesSizer(TPlanesSizer sizer) {
    TPlanesSizer previous = gPlanesSizer;
    gPlanesSizer = sizer != nullptr ? sizer : &defaultPlanesSizer;
    return previous;
}

// Tools and guards

bool TProcessingUtil::isTransformationTool(TToolIdentifier id) {
    // isTransformationToolActive relies on this list, and stopActiveTool uses it to leave no
    // transformation tool active.
    switch (id) {
    case TToolIdentifier::tlRotateBrush:
    case TToolIdentifier::tlSkewBrush:
    case TToolIdentifier::tlFourPointBrushTransformation:
    case TToolIdentifier::tlFourPointPixelTransformation:
    case TToolIdentifier::tlRotatePixels:
    case TToolIdentifier::tlScalePixels:
    case TToolIdentifier::tlSkewPixels:
        return true;
    default:
        return false;
    }
}

// A missing tool manager or a missing active tool both mean "no transformation tool".
bool TProcessingUtil::isTransformationToolActive() {
    const TToolManager* manager = getToolManager();
    const TCanvasTool* tool = manager != nullptr ? manager->getActiveTool(true) : nullptr;
    return tool != nullptr && isTransformationTool(tool->getId());
}

// After stopping, a transformation tool is always replaced by continuous painting, even when
// resetToDefaultTool is false.
void TProcessingUtil::stopActiveTool(bool resetToDefaultTool) {
    if (TToolManager* manager = getToolManager()) {
        manager->stopActiveTool();
        if (resetToDefaultTool || isTransformationToolActive())
            manager->setActiveTool(TToolIdentifier::tlPaintContinuous);
    }
}

// Kept as a member so that callers of TProcessingUtil need not know where the project tooling
// lives.
void TProcessingUtil::cancelAnyTooling(TProject* project, bool startCombinedOperation,
                                       bool resetToDefaultTool, bool keepFloatingSelection) {
    cancelProjectTooling(project, startCombinedOperation, resetToDefaultTool, keepFloatingSelection);
}

// The active tool is finished, not cancelled, so its pending result stays. The floating selection
// is then fixed onto the layer.
void TProcessingUtil::finishAnyTooling(TProject* project, bool startCombinedOperation) {
    if (TToolManager* manager = getToolManager()) manager->finishActiveTool();
    // The mask of a floating selection stays as the pixel selection, except
    // for one made by a paste; which one it is the floating selection tells
    // once it exists.
    if (project != nullptr) TFloatingSelectionUtils::fixate(*project, startCombinedOperation, true);
}

// Returns true, meaning proceed, whenever pattern drawing is off. With pattern drawing on, either
// an active pixel selection or an active floating selection is enough.
bool TProcessingUtil::ensureSelectionForPatternDrawingOrComplain(TProject& project) {
    if (!project.isPatternDrawingEnabled()) return true;
    if (project.getPixelSelection().getActive() || isFloatingSelectionActive(project)) return true;
    showErrorBox(getText("STRING_CONST.patternDrawing.error.needSelectionForFunction"));
    return false;
}

bool TProcessingUtil::ensureSelectedLayersCanBeModifiedOrComplain(TProject& project) {
    // The move tools ask the same at their press.
    return TToolUtils::ensureSelectedLayersCanBeModifiedOrComplain(project);
}

// Despite the name, true means the function may go ahead; false comes only with pattern drawing
// on, after the error box.
bool TProcessingUtil::denyFunctionAndComplainIfPatternDrawingEnabled(TProject& project) {
    if (!project.isPatternDrawingEnabled()) return true;
    showErrorBox(getText("STRING_CONST.patternDrawing.error.functionCurrentlyNotSupported"));
    return false;
}

// Resize

bool TProcessingUtil::resize(TProject& project, int32_t width, int32_t height, TResizeMode resizeMode,
                             TSampleMode sampleMode, bool dither, int32_t defaultFillColor, bool saveUndo) {
    // Zero or negative sizes are refused before anything, including the tooling, is touched.
    if (width < 1 || height < 1) return false;
    project.releaseFixedBackground();
    // Starts a combined operation so that the tool's pending step and the resize can be undone
    // together.
    cancelAnyTooling(&project, true, false, false);

    TSize alignment{1, 1};
    // In a tile-map project the areas and the scaling snap to whole tiles, so the tile grid stays
    // aligned.
    if (project.isTileMappingEnabled()) alignment = getTileSize(project);

    TRectangle sourceArea;
    TPoint targetPosition{0, 0};
    // Works out which part of the old picture is kept and where it lands; only the non-scaling
    // modes use these, for the pixel selection's cut.
    TScaling::getAreas(project.getSizeAsRectangle(), TSize{width, height}, resizeMode, sourceArea,
                       targetPosition, alignment.cx, alignment.cy);

    TProjectLayerStack& stack = project.getLayerStack();
    const int32_t frameCount = project.getFrameCount();
    const bool alphaEnabled = project.isAlphaEnabled();

    // Every layer's new planes first: a layer that cannot have them leaves
    // the whole project as it was.
    std::vector<TPreparedLayer> prepared;
    std::unique_ptr<TFramePlanes> spare;
    // Everything inside this try only builds new objects; a refusal or an allocation failure here
    // leaves the project unchanged.
    try {
        for (const auto& owned : stack.getLayers()) {
            TProjectLayer* layer = owned.get();
            // Layers without frames have no pixels to resize.
            if (!layer->hasFrames()) continue;
            const TFramePlanes& oldPlanes = *layer->getFramePlanes();
            // The new planes keep the old single-frame setting, so image layers stay image layers.
            auto planes = std::make_unique<TFramePlanes>(oldPlanes.isSingleFrameInstance());
            if (!gPlanesSizer(*planes, oldPlanes.getFramePlanes(), width, height, frameCount)) return false;
            if (alphaEnabled && planes->contains(kAlpha))
                planes->setAlphaBitDepth(project.getProjectSettings().getChannels().alphaBits);

            int32_t fillColor = layer->getTransparentColor();
            if (fillColor < 0) fillColor = defaultFillColor;
            if (fillColor < 0) fillColor = layer->guessTransparentColor(false);
            // Fill colour order: the layer's transparent colour, then defaultFillColor, then a
            // guess from the picture, then 0 whenever the result is outside 0..255. For example,
            // with no transparent colour and defaultFillColor 12, the fill is 12.
            if (fillColor < 0 || fillColor > 255) fillColor = 0;

            if (!TScaling::applyScaling(oldPlanes, *planes, -1, resizeMode, sampleMode, dither,
                                        uint8_t(fillColor), layer->getTransparentColor(), alignment.cx,
                                        alignment.cy))
                return false;
            prepared.push_back(TPreparedLayer{layer, std::move(planes)});
        }
        // The spare frame keeps the picture's size: it is resized like a layer.
        if (const TFramePlanes* oldSpare = project.getSpareFramePlanes()) {
            spare = std::make_unique<TFramePlanes>(false);
            if (!gPlanesSizer(*spare, oldSpare->getFramePlanes(), width, height, 1)) return false;
            if (alphaEnabled && spare->contains(kAlpha))
                spare->setAlphaBitDepth(project.getProjectSettings().getChannels().alphaBits);
            // The spare frame borrows the transparent colour of the active layer with frames; -1
            // when there is none.
            const TProjectLayer* active = stack.getActiveLayerWithFrames();
            const int32_t transparentColor = active ? active->getTransparentColor() : -1;
            int32_t fillColor = transparentColor >= 0 ? transparentColor : defaultFillColor;
            if (fillColor < 0 || fillColor > 255) fillColor = 0;
            if (!TScaling::applyScaling(*oldSpare, *spare, -1, resizeMode, sampleMode, dither,
                                        uint8_t(fillColor), transparentColor, alignment.cx, alignment.cy))
                return false;
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    TBooleanMap& modificationMap = project.getModificationMap();
    // This is the last step that can fail before something changes. Its failure still leaves every
    // layer as it was.
    if (!modificationMap.resize(width, height, false)) return false;

    if (saveUndo) {
        auto record = std::make_unique<TMultiLayerOperation>(&project.getOperationHistory(), "Resize", -1, -1,
                                                             TMultiLayerOperationType::mlotResize);
        // The undo record is stored before any layer changes. If storing fails, the modification
        // map is put back to the project's current size, which has not changed yet.
        if (!record->store()) {
            modificationMap.resize(project.getWidth(), project.getHeight(), false);
            return false;
        }
        // The combined operation opened here lets later settings records join the resize; it is
        // closed at the end, or rolled back on failure.
        project.getOperationHistory().openCombinedOperation();
        project.getOperationHistory().append(std::move(record));
    }

    TPixelSelection& selection = project.getPixelSelection();
    // The selection follows the pixels: it is scaled in scaling modes and cut with the same areas
    // in the other modes.
    if (isScalingMode(resizeMode))
        selection.scale(TPoint{width, height});
    else
        selection.cut(sourceArea, targetPosition, TPoint{width, height});
    // A size that cuts away every selected pixel leaves no selection, as
    // cropping and setting the size do; the redo then finds it the same.
    if (selection.getActive() && selection.isEmpty()) selection.setActive(false);

    // One shared palette is made only in single-palette mode and only when all layers already
    // share their palettes. Otherwise rsmResampleOptimizeSinglePalette falls back to a palette per
    // layer, as rsmResampleOptimize always does.
    const bool sharedPalette =
        resizeMode == TResizeMode::rsmResampleOptimizeSinglePalette && stack.isLayerColorPalettesEqual();
    const bool perLayerPalette = buildsNewPalettes(resizeMode) && !sharedPalette;
    std::vector<TFrameContainer*> sharedContainers;
    std::vector<int32_t> sharedTransparentColors;

    for (TPreparedLayer& entry : prepared) {
        TProjectLayer* layer = entry.layer;
        // From here on the layers are changed, and the only way out is the rollback below.
        layer->replaceFramePlanes(std::move(entry.planes));
        // New palettes move the indexes: the transparent colour is guessed
        // anew from the resized picture's corners.
        if (buildsNewPalettes(resizeMode) && layer->getTransparentColor() != -1 && !alphaEnabled) {
            if (saveUndo) {
                auto settings = std::make_unique<TLayerOperation>(&project.getOperationHistory(), "Resize",
                                                                  TLayerOperationType::lotChangeSettings,
                                                                  std::vector<std::string>{layer->getId()});
                // The settings are kept in memory; should even that fail, the
                // whole resize is taken back rather than left without undo.
                if (!settings->store()) {
                    project.getOperationHistory().rollbackCombinedOperation();
                    return false;
                }
                project.getOperationHistory().append(std::move(settings));
            }
            // The guess runs on the already replaced planes, so the new palette is built from the
            // new picture's corners.
            layer->guessTransparentColor(true);
        }
        TFrameContainer* colors = layer->getFramePlanes()->getPlane(kColor);
        if (perLayerPalette && colors != nullptr) {
            // Each layer gets its own 256-colour palette, shared by all of its frames; so its
            // colour tables are equal.
            applyOptimizedPalette({colors}, frameCount, {layer->getTransparentColor()});
            layer->setIndexedColorTablesEqual(true);
        } else if (sharedPalette && colors != nullptr) {
            sharedContainers.push_back(colors);
            sharedTransparentColors.push_back(layer->getTransparentColor());
            layer->setIndexedColorTablesEqual(true);
        } else {
            // Without new palettes, the layer's tables are scanned, since scaling may have changed
            // nothing or everything.
            layer->setIndexedColorTablesEqual(layer->scanIfIndexedColorTablesEqual());
        }
    }
    // Called only after every layer has its new planes, so the stack never holds layers of two
    // sizes.
    stack.updateSizeInfo(width, height);
    if (spare) project.setSpareFramePlanes(std::move(spare));

    // One palette for all layers, built once every layer has its new pixels.
    if (!sharedContainers.empty())
        applyOptimizedPalette(sharedContainers, frameCount, sharedTransparentColors);
    // Scanned after the shared palette is applied, so the flag matches what the layers now hold.
    stack.setLayerColorPalettesEqual(stack.scanIfLayerColorPalettesEqual());

    if (project.projectType == TProjectType::ptTileMap) {
        if (TTileMapEngine* engine = project.getTileMapEngine()) {
            // The map size counts tiles: a 320 x 240 picture with 16 x 16 tiles gives a 20 x 15
            // map. The alignment above keeps the width and height multiples of the tile size.
            setTileMapSize(*engine, width / alignment.cx, height / alignment.cy);
            rebuildTileMaps(*engine);
        }
    } else if (TStereoDrawProcessor* stereo = project.getStereoDrawProcessor()) {
        stereo->initialize(&project);
    }
    project.zoomCenter = TFloatPoint::from(width / 2.0, height / 2.0);

    if (saveUndo) project.getOperationHistory().closeCombinedOperation();
    // Refreshes the active frame's backup, which later pixel steps compare against.
    project.backupActiveFrameData();
    return true;
}

// Pixel columns and rows

void TProcessingUtil::modifyPixelColumn(TProject& project, int32_t x, bool insert,
                                        uint8_t defaultBackgroundColor) {
    // Columns and rows share one routine; only the axis differs.
    modifyPixelLine(project, x, true, insert, defaultBackgroundColor);
}

void TProcessingUtil::modifyPixelRow(TProject& project, int32_t y, bool insert,
                                     uint8_t defaultBackgroundColor) {
    modifyPixelLine(project, y, false, insert, defaultBackgroundColor);
}

// Inserts or removes one line of pixels at position in the selected frames of each modifiable
// selected layer. Pixels outside the pixel selection are put back afterwards, so a selection
// limits the shift.
void TProcessingUtil::modifyPixelLine(TProject& project, int32_t position, bool column, bool insert,
                                      uint8_t defaultBackgroundColor) {
    const int32_t width = project.getWidth();
    const int32_t height = project.getHeight();
    // A position outside the picture does nothing; for example, column 100 of a 100-pixel-wide
    // picture is refused.
    if (position < 0 || position >= (column ? width : height)) return;
    const std::vector<std::string> layerIds = modifiableSelectedLayerIds(project);
    if (layerIds.empty()) return;

    // In tile-map sync mode, no record of its own is kept: the tile-map update after the loop
    // yields the undo step.
    const bool sync = isTileMapSyncModeEnabled(project);
    // The scope keeps the engine in tile-modifying mode until the function returns, on every path.
    TTileMapUpdateModeScope updateMode(project.isTileMappingEnabled() ? project.getTileMapEngine() : nullptr,
                                       TTileMapUpdateMode::tmumModifyTiles);
    std::unique_ptr<TMultiFrameOperation> record;
    if (!sync) {
        record = std::make_unique<TMultiFrameOperation>(&project.getOperationHistory(),
                                                        column ? "Pixel column" : "Pixel row",
                                                        TMultiFrameOperationType::mfotModification, false);
        record->beginStorage();
    }

    // Every pixel from the position to the far edge moves, so the stored area reaches that edge:
    // column 30 of a 100-wide picture gives left 30, width 70.
    const TRectangle area = column ? TRectangle::fromValues(position, 0, width - position, height)
                                   : TRectangle::fromValues(0, position, width, height - position);
    // With no selected frames the loops do nothing, and only the history and backup steps below
    // run.
    const std::vector<int32_t> frames = project.getTimeLine().getSelectedFrames();
    TProjectLayerStack& stack = project.getLayerStack();
    const TPlaneTypeSet planes = stack.getEditablePlanes();

    for (const std::string& id : layerIds) {
        TProjectLayer* layer = stack.getLayerById(id);
        if (layer == nullptr || !layer->hasFrames()) continue;
        TFramePlanes* layerPlanes = layer->getFramePlanes();
        // An image layer shows one picture in every frame: it moves once.
        std::vector<int32_t> layerFrames = frames;
        // The first selected frame index stands for the single picture; if it is above the layer's
        // frame count, the check below skips the layer.
        if (layerPlanes->isSingleFrameInstance() && !layerFrames.empty()) layerFrames.resize(1);
        for (int32_t frameIndex : layerFrames) {
            if (frameIndex < 1 || frameIndex > layerPlanes->getFrameCount()) continue;
            // Saved before the change so that the selection restore and the failure path below can
            // put pixels back.
            project.backupFrameData(layer, frameIndex);
            for (TFrameContainerType plane : kAllPlaneTypes) {
                if (!planes.contains(plane)) continue;
                TFrame* frame = layerPlanes->getFrame(plane, frameIndex);
                if (frame == nullptr) continue;
                // Planes other than colour are always filled with 0; the colour plane uses the
                // layer's transparent colour, or the given background colour when the layer has
                // none.
                uint8_t fill = 0;
                if (plane == kColor)
                    fill = layer->getTransparentColor() >= 0 ? uint8_t(layer->getTransparentColor())
                                                             : defaultBackgroundColor;
                if (column) {
                    if (insert)
                        frame->insertColumn(position, fill);
                    else
                        frame->removeColumn(position, fill);
                } else {
                    if (insert)
                        frame->insertRow(position, fill);
                    else
                        frame->removeRow(position, fill);
                }
            }
            // Pixels the selection does not cover return to their backup, so only selected pixels
            // shift.
            project.restoreNotInPixelSelection(layer, frameIndex, layerPlanes->getSizeAsRectangle());

            // The record is stored after each frame changes; the frame and area given let it keep
            // what the undo needs.
            if (record && !record->store(id, frameIndex, area, planes)) {
                // Nothing stays changed without its undo data: this frame
                // comes back from the backup, the earlier ones from their
                // records. The failed record has told the user.
                project.restoreFrameData(layer, frameIndex, layerPlanes->getSizeAsRectangle());
                // Storage is ended before revert, so the revert covers exactly the frames that
                // were stored.
                record->endStorage();
                (void)record->revert();
                project.backupActiveFrameData();
                return;
            }
        }
    }

    TOperationHistory& history = project.getOperationHistory();
    if (record) {
        record->endStorage();
        // A record without changes is dropped, so no empty undo step appears.
        if (record->getContainsChanges()) history.append(std::move(record));
    } else {
        // Covers the same area, layers and frames as the pixel loop, so the tiles follow exactly
        // the changed pixels.
        TTileMapCanvasUpdate tiles = TTileMappingUtils::updateFromCanvasChanges(project, area, layerIds, frames);
        if (tiles.failed) {
            // The maps could not follow: the pixels are back as they were.
            project.backupActiveFrameData();
            return;
        }
        if (tiles.operation) {
            sendEvents(*tiles.operation);
            history.append(std::move(tiles.operation));
        }
    }
    // The backup is refreshed only over the area that moved.
    project.backupActiveFrameData(area);
    project.setUnsavedChanges(true);
}

// Flipping, rotating and scrolling

void TProcessingUtil::flipCanvas(TProject& project, TFlipMode mode) {
    // Canvas flips are refused when the tile-map engine uses connected projects; the refusal comes
    // before the tooling is cancelled, so the active tool is kept.
    if (project.isTileMappingEnabled() && project.getTileMapEngine() != nullptr &&
        isUsingConnectedProjects(*project.getTileMapEngine())) {
        showErrorBox(
            getText("STRING_CONST.tileMapping.error.canvasFlipNotAvailableWhenUsingConnectedProjects"));
        return;
    }
    cancelAnyTooling(&project, false, false, false);
    // No null check here, unlike rotateCanvas; the flip is always appended as one step.
    auto operation = TCanvasFlipOperation::execute(project, mode);
    sendEvents(*operation);
    project.getOperationHistory().append(std::move(operation));
}

void TProcessingUtil::rotateCanvas(TProject& project, TRotationMode mode) {
    if (project.isTileMappingEnabled() && project.getTileMapEngine() != nullptr &&
        isUsingConnectedProjects(*project.getTileMapEngine())) {
        showErrorBox(
            getText("STRING_CONST.tileMapping.error.canvasRotationNotAvailableWhenUsingConnectedProjects"));
        return;
    }
    cancelAnyTooling(&project, false, false, false);
    auto operation = TCanvasRotateOperation::execute(project, mode);
    // A null operation is the only refusal after the tooling was cancelled.
    if (!operation) {
        // The layers could not take the turned size; nothing changed.
        showErrorBox(getText("STRING_CONST.0016"));
        return;
    }
    sendEvents(*operation);
    project.getOperationHistory().append(std::move(operation));
}

void TProcessingUtil::flipFrames(TProject& project, TFlipMode mode) {
    if (!ensureSelectedLayersCanBeModifiedOrComplain(project)) return;
    if (!ensureSelectionForPatternDrawingOrComplain(project)) return;
    // Unlike the canvas commands, these reset to the default tool and keep the floating selection,
    // so the flip can act on it.
    cancelAnyTooling(&project, false, true, true);
    // A null operation means nothing was flipped, and no step is added.
    if (auto operation = TFrameFlipOperation::execute(project, mode)) {
        sendEvents(*operation);
        project.getOperationHistory().append(std::move(operation));
    }
}

void TProcessingUtil::rotateFrames(TProject& project, TRotationMode mode) {
    if (!ensureSelectedLayersCanBeModifiedOrComplain(project)) return;
    if (!ensureSelectionForPatternDrawingOrComplain(project)) return;
    cancelAnyTooling(&project, false, true, true);
    if (auto operation = TFrameRotateOperation::execute(project, mode)) {
        sendEvents(*operation);
        project.getOperationHistory().append(std::move(operation));
    }
}

void TProcessingUtil::scrollFrames(TProject& project, const std::vector<int32_t>& frameIndexes,
                                   TFramePlanes::TScrollMode mode) {
    TRectangle area = project.getSizeAsRectangle();
    const TPixelSelection& selection = project.getPixelSelection();
    // Only an active selection with a map limits the scroll; otherwise the whole picture scrolls.
    if (selection.getActive() && selection.getMap() != nullptr) {
        if (!selection.getMap()->isRectangle()) {
            showErrorNotification(getText("STRING_CONST.frameScrolling.error.invalidSelection"));
            return;
        }
        // A rectangular selection scrolls only inside its bounding area.
        area = selection.getMap()->getMinArea();
    }
    {
        TTileMapUpdateModeScope updateMode(project.isTileMappingEnabled() ? project.getTileMapEngine()
                                                                          : nullptr,
                                           TTileMapUpdateMode::tmumModifyTiles);
        auto operation = TFrameScrollOperation::execute(project, modifiableSelectedLayerIds(project),
                                                        frameIndexes, mode, area);
        // Nothing would move: there is no step to record.
        if (!operation) return;
        // The raw pointer is taken before the move so that the events can be sent after the
        // operation already sits in the history.
        TProcessedOperation* appended = operation.get();
        project.getOperationHistory().append(std::move(operation));
        sendEvents(*appended);
    }
    // Runs after the block, so the tile-map update mode has already been restored.
    project.backupActiveFrameData();
    project.setUnsavedChanges(true);
}

// Brush frames

void TProcessingUtil::appendBrushAsFrameToActiveProject(TBitmapBrush& brush) {
    // Works on the current project, not on one passed in; without a current project nothing
    // happens.
    TProject* project = getCurrentProject();
    if (project == nullptr) return;
    // While a transformation tool runs, its combined operation stays open: nothing is cancelled
    // here, and nothing is closed at the end.
    const bool transformation = isTransformationToolActive();
    if (!transformation) cancelAnyTooling(project, true, false, false);
    TOperationHistory& history = project->getOperationHistory();

    const int32_t oldCount = project->getFrameCount();
    const int32_t activeFrame = project->getActiveFrameIndex();
    const int32_t brushFrames = brush.getFrameCount();
    // Computed in 64 bits so that a huge brush frame count cannot overflow the sum.
    const int64_t newCount = int64_t(oldCount) + brushFrames;

    auto insert = std::make_unique<TFrameInsertOperation>(&history, "Append brush frames");
    // The total must stay below 10000: 9990 frames plus a 10-frame brush is refused. A brush
    // without frames is refused without a message.
    if (brushFrames < 1 || newCount >= 10000) {
        if (brushFrames >= 1)
            showErrorBox(getText("STRING_CONST.01CD") + std::to_string(newCount) +
                         getText("STRING_CONST.01CE") + "\r\n" + getText("STRING_CONST.01CF"));
    } else if (insert->execute(oldCount + 1, brushFrames, false)) {
        auto combined = std::make_unique<TCombinedOperation>(&history, "Append brush frames");
        combined->setProject(project);
        combined->addOperation(std::move(insert));
        auto pixels = std::make_unique<TMultiBitmapOperation>(&history, "Append brush frames");

        TProjectLayerStack& stack = project->getLayerStack();
        TProjectLayer* layer = stack.getActiveLayerWithFrames();
        TFramePlanes& brushPlanes = brush.getFramePlanes();
        const TRectangle brushArea = brush.getSizeAsRectangle();
        // A one-frame scratch copy of the brush; each brush frame passes through it so that its
        // palette can be changed without touching the brush.
        TFramePlanes work(false);
        if (layer != nullptr &&
            work.setDimensions(brushPlanes.getFramePlanes(), brush.getWidth(), brush.getHeight(), 1)) {
            TFramePlanes& target = *layer->getFramePlanes();
            // Only the part of the brush that lies on the layer is stored for undo.
            const TRectangle storedArea = brushArea.getOverlay(target.getSizeAsRectangle());
            pixels->beginStorage();
            for (int32_t i = 1; i <= brushFrames; ++i) {
                const int32_t frameIndex = oldCount + i;
                // The new frame as it is before the brush arrives. Without
                // that record the new frames go again (the record has told
                // the user).
                if (!pixels->store(layer->getId(), frameIndex, storedArea, stack.getEnabledPlanes(), false)) {
                    // Undoes the frame insertion, the first operation in the combined step; the
                    // combined step is then dropped and never reaches the history.
                    try {
                        combined->getOperation(0)->undo();
                    } catch (const EOperationStepFailed&) {
                        // Reported by the operation.
                    }
                    project->setActiveFrameIndex(activeFrame);
                    project->backupActiveFrameData();
                    return;
                }
                // Brush frame i goes into frame 1 of the scratch planes at offset 0,0.
                brushPlanes.copyFrame(i, work, 1, 0, 0);
                TFrame* workColor = work.getFrame(kColor, 1);
                const TFrame* brushColor = brushPlanes.getFrame(kColor, i);
                const TFrame* targetColor = target.getFrame(kColor, frameIndex);
                if (workColor != nullptr && brushColor != nullptr) {
                    // The scratch frame first takes the brush frame's palettes. If the target
                    // frame's palette differs, the pixels are remapped to it, keeping the brush's
                    // transparent index apart, so the colours stay close in the layer.
                    workColor->setPalettes(*brushColor);
                    if (targetColor != nullptr &&
                        *workColor->getRgbTablePtr() != *targetColor->getRgbTablePtr()) {
                        workColor->setPalette(*targetColor->getRgbTablePtr(),
                                              TFramePaletteStorageMode::fpsBackupCurrent);
                        workColor->remapColors(brush.getTransparentColor());
                    }
                }
                // Pixels equal to the brush's transparent colour are skipped, so the new frame
                // shows through them.
                work.copyFrame(1, brushArea, brush.getTransparentColor(), target, frameIndex, 0, 0, nullptr);
            }
            pixels->endStorage();
        }
        // With no active layer or failed scratch planes, only the frame insertion is recorded.
        if (!pixels->isEmpty()) combined->addOperation(std::move(pixels));
        history.append(std::move(combined));
        // The active frame goes back to the one in use before the frames were appended.
        project->setActiveFrameIndex(activeFrame);
        project->setUnsavedChanges(true);
        project->backupActiveFrameData();
        if (TAppEventQueue* queue = getAppEventQueue())
            queue->enqueue(std::make_unique<TUiUpdateEvent>(frameStructureUiUpdateElements));
        if (TDrawingFramework* framework = getDrawingFramework()) framework->cursorRefresh(false);
    }
    if (!transformation) history.closeCombinedOperation();
}

// ---------------------------------------------------------------------------
// Frame routines

namespace {

// Null by default, so no hook is called.
TAnimationReplayHook gAnimationReplayHook = nullptr;

// Steps of a replay tell no window: the new project is refreshed once.
class TSilentReplayPostProcessor : public TAbstractOperationPostProcessor {
public:
    // All three overrides do nothing, so the many redo steps of a replay reach no window.
    void processEvents(TProcessedOperation*, bool) override {}
    void process(const std::vector<TProcessedOperation*>&) override {}
    void process(TProcessedOperation*) override {}
};

// Frame 1 of the project's visible layers, flattened into a frame of the
// target layer.
bool flattenFirstFrameInto(TProject& project, TProjectLayer& target, int32_t destinationFrame) {
    using TType = TProjectLayer::TLayerType;
    // Only visible multi-frame and single-frame layers are merged; layers of other types are left
    // out.
    const TProjectLayerStack::TLayerList layers = project.getLayerStack().getLayers(
        TFrameLayerSelection::flsVisible, TLayerTypeSet{TType::ltMultiFrame, TType::ltSingleFrame}, {});
    // Merges frame 1 into destinationFrame of the target; the caller places each history step as a
    // new last frame.
    return TProjectLayerProcessing(&project).mergeLayers(layers, &target, 1, 1, destinationFrame, {});
}

} // namespace

// Returns the former hook so that the caller can put it back; a null hook turns the calls off.
TAnimationReplayHook setAnimationReplayHook(TAnimationReplayHook hook) {
    TAnimationReplayHook former = gAnimationReplayHook;
    gAnimationReplayHook = hook;
    return former;
}

// The inserted frames follow the active frame; createCopies is passed to the insert operation
// unchanged.
void insertFramesAfterActiveFrame(TProject& project, int32_t numberOfFrames, bool createCopies) {
    const bool transformation = TProcessingUtil::isTransformationToolActive();
    if (!transformation) TProcessingUtil::cancelAnyTooling(&project, true, false, false);
    TOperationHistory& history = project.getOperationHistory();
    auto insert = std::make_unique<TFrameInsertOperation>(&history, "");
    if (insert->execute(project.getActiveFrameIndex() + 1, numberOfFrames, createCopies)) {
        history.append(std::move(insert));
        project.setUnsavedChanges(true);
        project.backupActiveFrameData();
        if (TAppEventQueue* queue = getAppEventQueue())
            queue->process(std::make_unique<TUiUpdateEvent>(frameStructureUiUpdateElements));
    }
    // Closes the combined operation opened by cancelAnyTooling, even when the insertion failed.
    if (!transformation) history.closeCombinedOperation();
}

void deleteSelectedFrames(TProject& project) {
    const int32_t frameCount = project.getFrameCount();
    const std::vector<int32_t> frames = project.getTimeLine().getSelectedFrames();
    // At least one frame must remain: with 5 frames and all 5 selected nothing happens, and a
    // one-frame project is never changed.
    if (frameCount <= 1 || int32_t(frames.size()) >= frameCount) return;
    const bool transformation = TProcessingUtil::isTransformationToolActive();
    if (!transformation) TProcessingUtil::cancelAnyTooling(&project, true, false, false);
    TOperationHistory& history = project.getOperationHistory();
    auto remove = std::make_unique<TFrameDeleteOperation>(&history, "");
    const std::string error =
        remove->execute(frames.empty() ? std::vector<int32_t>{project.getActiveFrameIndex()} : frames);
    // An empty error text means success; any other text is shown and no step is added.
    if (!error.empty()) {
        showErrorBox(error);
    } else {
        history.append(std::move(remove));
        project.setUnsavedChanges(true);
        project.backupActiveFrameData();
        if (TAppEventQueue* queue = getAppEventQueue())
            queue->process(std::make_unique<TUiUpdateEvent>(frameStructureUiUpdateElements));
    }
    if (!transformation) history.closeCombinedOperation();
}

TProject* createAnimationFromUndoHistory(TProject& project) {
    TProjectManager* manager = getProjectManager();
    if (manager == nullptr) return nullptr;
    TOperationHistory& history = project.getOperationHistory();
    // The current place in the history; the replay runs up to it and returns to it on every path.
    const int32_t position = history.getPosition();
    TSilentReplayPostProcessor silent;
    // Going back to the start silently shows the project as it was before the first recorded step.
    history.jumpTo(0, &silent);
    TProject* animation = nullptr;
    try {
        // The new project has the start picture's size and one frame.
        animation = manager->createNewProject(project.getWidth(), project.getHeight(), 1,
                                              project.isAlphaEnabled(), false);
        if (animation != nullptr) {
            animation->setFileName(nextUntitledName());
            animation->setUnsavedChanges(true);
            TProjectLayer* target = animation->getLayerStack().getActiveLayerWithFrames();
            // A failure here throws, so the half-made project is deleted in the catch.
            if (target == nullptr || !flattenFirstFrameInto(project, *target, animation->getFrameCount()))
                throw std::runtime_error("the first frame could not be made");
            while (history.getPosition() < position) {
                // The replay stops at the frame limit with a message; the frames made so far are
                // kept.
                if (animation->getFrameCount() >= TProject::kMaxFrameCount) {
                    showErrorBox(getText("STRING_CONST.0011"));
                    break;
                }
                // Each redone step becomes one new last frame. A failed redo or insert ends the
                // replay early, keeping what was made.
                if (!history.redo(&silent)) break;
                if (!animation->insertFrame(animation->getFrameCount() + 1, false)) break;
                // When a step changed the picture size, the animation follows it, anchored top
                // left and filled with the target's transparent colour, or 0. It keeps no undo
                // steps of its own.
                if ((project.getWidth() != animation->getWidth() ||
                     project.getHeight() != animation->getHeight()) &&
                    !TProcessingUtil::resize(*animation, project.getWidth(), project.getHeight(),
                                             TScaling::TResizeMode::rsmTopLeft, TScaling::TSampleMode::smNone,
                                             false, std::max(target->getTransparentColor(), 0), false))
                    break;
                if (!flattenFirstFrameInto(project, *target, animation->getFrameCount()))
                    throw std::runtime_error("a frame could not be made");
                // The hook receives the number of frames made so far.
                if (gAnimationReplayHook) gAnimationReplayHook(animation->getFrameCount());
            }
            TFramePlanes& planes = *target->getFramePlanes();
            // Removes each frame equal to its predecessor without advancing, so runs of any length
            // collapse: frames A A A B end as A B.
            for (int32_t i = 2; i <= animation->getFrameCount();) {
                if (planes.isFramesEqual(i - 1, i))
                    animation->removeFrames(i, 1);
                else
                    ++i;
            }
            // Duplicate removal can change whether the palettes are equal, so they are scanned
            // afterwards.
            if (TFrameContainer* colors = planes.getPlane(kColor))
                colors->setPalettesEqual(target->scanIfIndexedColorTablesEqual());
            animation->setActiveFrameIndex(1);
            animation->backupActiveFrameData();
        }
    } catch (const std::exception&) {
        // Only failures that throw delete the new project; the early breaks above keep it.
        if (animation != nullptr) manager->deleteProject(animation);
        animation = nullptr;
    }
    // Always runs, so the source project ends at its original history place even when the
    // animation failed.
    history.jumpTo(position, &silent);
    project.backupActiveFrameData();
    return animation;
}

// ---------------------------------------------------------------------------
// Anti-aliasing of a stroke's outline

namespace aa_engine {

// A stretch [lo, hi] of one line; lo < 0 means none.
struct TAaSpan {
    // Both ends are inclusive; the default {-1, -1} means no stretch.
    int32_t lo = -1;
    int32_t hi = -1;
    bool none() const { return lo < 0; }
};

// The next run of set bytes at or after position from.
TAaSpan aaNextRun(const uint8_t* line, int32_t length, int32_t from) {
    // A negative start is treated as 0. The run found is extended to its last set byte, so {i, hi}
    // covers the whole run.
    for (int32_t i = std::max(from, 0); i < length; ++i) {
        if (!line[i]) continue;
        int32_t hi = i;
        while (hi + 1 < length && line[hi + 1])
            ++hi;
        return {i, hi};
    }
    return {};
}

// The next run of set bytes at or before position from, searching down.
TAaSpan aaPreviousRun(const uint8_t* line, int32_t from) {
    // from must lie inside the line. The run is extended down to its first set byte, so the
    // returned span is the whole run that ends at the highest set byte at or below from.
    for (int32_t i = from; i >= 0; --i) {
        if (!line[i]) continue;
        int32_t lo = i;
        while (lo - 1 >= 0 && line[lo - 1])
            --lo;
        return {lo, i};
    }
    return {};
}

// The stretch from start on (forwards below limit, or backwards to 0) where
// line is set and stopLine is clear; at start itself stopLine may be set.
// With allowSingle false a stretch of one position counts as none.
TAaSpan aaStepSpan(const uint8_t* line, const uint8_t* stopLine, int32_t start, int32_t limit, bool backwards,
                   bool allowSingle) {
    int32_t i = start;
    int32_t count = 0;
    while (backwards ? i >= 0 : i < limit) {
        if (!line[i] || (i != start && stopLine[i])) break;
        ++count;
        i += backwards ? -1 : 1;
    }
    if (count == 0 || (count == 1 && !allowSingle)) return {};
    // i has stepped one past the last counted position, so it is moved back by one in the walking
    // direction.
    const int32_t last = backwards ? i + 1 : i - 1;
    return backwards ? TAaSpan{last, start} : TAaSpan{start, last};
}

// Reflects a span on a line of the given length: {2, 4} on 10 positions becomes {5, 7}. A missing
// span stays missing.
TAaSpan aaMirror(const TAaSpan& span, int32_t length) {
    if (span.none()) return span;
    return {length - 1 - span.hi, length - 1 - span.lo};
}

// (c1 * (n - w) + c2 * w) / n, the nearest integer, halves to even.
int32_t aaBlend(int32_t c1, int32_t c2, int32_t w, int32_t n) {
    // 64-bit so that the products cannot overflow. n must be positive; applyRamp only calls with n
    // >= 2.
    const int64_t numerator = int64_t{c1} * (n - w) + int64_t{c2} * w;
    int64_t quotient = numerator / n;
    const int64_t twiceRest = 2 * (numerator % n);
    // For example, 10, 20, w 1, n 4: the numerator is 50, the quotient 12, and twice the rest is
    // 4, equal to n; 12 is even, so the result stays 12.
    if (twiceRest > n || (twiceRest == n && (quotient & 1) != 0)) ++quotient;
    return int32_t(quotient);
}

// The lines of one plane: the previous, current and next line.
struct TAaLines {
    // Three buffers per plane hold a sliding window of lines; the pointers move over them and the
    // bytes are never copied.
    std::vector<uint8_t> buffers[3];
    uint8_t* previous = nullptr;
    uint8_t* current = nullptr;
    uint8_t* next = nullptr;
    void allocate(size_t size) {
        for (auto& buffer : buffers)
            buffer.assign(size, 0);
        previous = buffers[0].data();
        current = buffers[1].data();
        next = buffers[2].data();
    }
    // The former previous line becomes the free next slot; pass then fills it for the following
    // line.
    void rotate() {
        uint8_t* old = previous;
        previous = current;
        current = next;
        next = old;
    }
};

// Smooths the stair steps along the edge of the marked pixels in one plane pair: reference frames
// hold the pixels before the change, and colour and alpha frames hold them after it, with the
// result written into the latter.
class TAntiAliasEngine {
public:
    TAntiAliasEngine(TFrame& colorFrame, TFrame* alphaFrame, const TFrame& referenceColorFrame,
                     const TFrame* referenceAlphaFrame, const TBooleanMap& modificationMap,
                     const TBooleanMap* mask, const TRectangle& area)
        : FColorFrame(colorFrame), FAlphaFrame(alphaFrame), FReferenceColorFrame(referenceColorFrame),
          FReferenceAlphaFrame(referenceAlphaFrame), FModificationMap(modificationMap), FMask(mask),
          FArea(area) {
        // The buffers are sized for the longer side, so the horizontal pass and the vertical pass
        // use the same buffers.
        const size_t size = size_t(std::max(area.width, area.height));
        FMaskLines.allocate(size);
        FColorLines.allocate(size);
        FReferenceColorLines.allocate(size);
        if (FAlphaFrame) {
            FAlphaLines.allocate(size);
            FReferenceAlphaLines.allocate(size);
        }
        FSelectionLine.assign(size, 0);
        // Nearest-colour lookups search the frame's own palette, so blended colours become indexes
        // of that palette.
        FNearest.usePalette(*colorFrame.getRgbTablePtr());
        FPalette = *colorFrame.getRgbTablePtr();
        FReferencePalette = *referenceColorFrame.getRgbTablePtr();
        if (FAlphaFrame) {
            for (int32_t i = 0; i < 256; ++i) {
                // An alpha index's level is taken from the red component of its palette entry.
                // referenceAlphaFrame must be present whenever alphaFrame is; antiAliasFrameArea
                // makes sure of that.
                FAlphaLevels[size_t(i)] = (*FAlphaFrame->getRgbTablePtr())[size_t(i)].red;
                FReferenceAlphaLevels[size_t(i)] = (*FReferenceAlphaFrame->getRgbTablePtr())[size_t(i)].red;
            }
        }
    }

    // The vertical pass reads the frames after the horizontal pass has written into them, so it
    // smooths the horizontally smoothed pixels.
    void run() {
        pass(false);
        pass(true);
    }

private:
    // One pass over the rows (or the columns) of the area.
    void pass(bool vertical) {
        // In the vertical pass each line is a column of the area and the positions run top to
        // bottom.
        FVertical = vertical;
        FLength = vertical ? FArea.height : FArea.width;
        const int32_t lineCount = vertical ? FArea.width : FArea.height;
        const int32_t lineStart = vertical ? FArea.left : FArea.top;
        // Lines outside both the map and the frame are read as empty, so the mask never reads past
        // either.
        const int32_t lineLimit = vertical ? std::min(FModificationMap.getWidth(), FColorFrame.getWidth())
                                           : std::min(FModificationMap.getHeight(), FColorFrame.getHeight());
        const size_t bytes = size_t(FLength);
        // Clearing the previous and current masks gives the first real line an empty line above
        // it.
        std::fill_n(FMaskLines.previous, bytes, uint8_t(0));
        std::fill_n(FMaskLines.current, bytes, uint8_t(0));
        // One extra iteration, up to lineCount, feeds an empty or outside line as the next line,
        // so the last real line is processed with a line below it and written back one step late.
        for (int32_t i = 0; i <= lineCount; ++i) {
            const int32_t line = lineStart + i;
            if (line >= 0 && line < lineLimit)
                readLine(line);
            else
                std::fill_n(FMaskLines.next, bytes, uint8_t(0));
            processLine();
            // The line written back is the one that was just processed as current, one behind the
            // line just read.
            if (i > 0) writeLine(line - 1);
            FMaskLines.rotate();
            FColorLines.rotate();
            FReferenceColorLines.rotate();
            if (FAlphaFrame) {
                FAlphaLines.rotate();
                FReferenceAlphaLines.rotate();
            }
        }
    }

    // The selection mask's bytes of a line into FSelectionLine (clear beyond
    // the mask's edges).
    void readSelectionLine(int32_t line) {
        // The clear comes first because the mask may fill fewer bytes than FLength where it ends.
        std::fill_n(FSelectionLine.data(), size_t(FLength), uint8_t(0));
        if (FVertical)
            FMask->getAsBytesVertical(line, FArea.top, FLength, FSelectionLine.data());
        else
            FMask->getAsBytes(FArea.left, line, FLength, FSelectionLine.data());
    }

    void readFrameLine(const TFrame& frame, int32_t line, uint8_t* buffer) const {
        if (FVertical)
            frame.getPixelsVertical(line, FArea.top, buffer, FLength);
        else
            frame.getPixels(FArea.left, line, buffer, FLength);
    }

    // A pixel counts as changed only when it is marked in the modification map and, with a
    // selection, also selected.
    void readLine(int32_t line) {
        uint8_t* maskLine = FMaskLines.next;
        std::fill_n(maskLine, size_t(FLength), uint8_t(0));
        if (FVertical)
            FModificationMap.getAsBytesVertical(line, FArea.top, FLength, maskLine);
        else
            FModificationMap.getAsBytes(FArea.left, line, FLength, maskLine);
        if (FMask) {
            readSelectionLine(line);
            for (int32_t j = 0; j < FLength; ++j)
                if (!FSelectionLine[size_t(j)]) maskLine[j] = 0;
        }
        readFrameLine(FColorFrame, line, FColorLines.next);
        readFrameLine(FReferenceColorFrame, line, FReferenceColorLines.next);
        if (FAlphaFrame) {
            readFrameLine(*FAlphaFrame, line, FAlphaLines.next);
            readFrameLine(*FReferenceAlphaFrame, line, FReferenceAlphaLines.next);
        }
    }

    // Puts the current line back; with a selection only its selected pixels.
    void writeFrameLine(TFrame& frame, int32_t line, const uint8_t* buffer) {
        // With a selection, only selected pixels are written back, so smoothing never changes
        // unselected pixels.
        const uint8_t* mask = FMask ? FSelectionLine.data() : nullptr;
        if (!FVertical) {
            frame.setPixels(FArea.left, line, buffer, FLength, mask);
            return;
        }
        // Columns are written through the picture pointer, stepping down one frame width per
        // pixel.
        uint8_t* pixel = frame.Picture.getPointer(intptr_t(FArea.top) * frame.getWidth() + line);
        for (int32_t j = 0; j < FLength; ++j, pixel += frame.getWidth())
            if (!mask || mask[j]) *pixel = buffer[j];
    }

    void writeLine(int32_t line) {
        // The selection is read again for the written line, since readLine has already moved
        // FSelectionLine on to the next line.
        if (FMask) readSelectionLine(line);
        writeFrameLine(FColorFrame, line, FColorLines.current);
        if (FAlphaFrame) writeFrameLine(*FAlphaFrame, line, FAlphaLines.current);
    }

    // For each run of changed pixels, each end is checked for a step: the line above or below
    // reaches beyond the run end without being covered by it. A ramp is made only when exactly one
    // of the two neighbour lines has such a step.
    void processLine() {
        const uint8_t* above = FMaskLines.previous;
        const uint8_t* current = FMaskLines.current;
        const uint8_t* below = FMaskLines.next;
        for (TAaSpan run = aaNextRun(current, FLength, 0); !run.none();
             run = aaNextRun(current, FLength, run.hi + 1)) {
            const int32_t s = run.lo;
            const int32_t e = run.hi;
            // Left end.
            TAaSpan a = aaStepSpan(above, current, s, FLength, true, false);
            TAaSpan b = aaStepSpan(below, current, s, FLength, true, false);
            // When nothing reaches beyond the end at the end itself, one position further out is
            // tried, where a single pixel is enough.
            if (a.none() && s - 1 >= 0) a = aaStepSpan(above, current, s - 1, FLength, true, true);
            if (b.none() && s - 1 >= 0) b = aaStepSpan(below, current, s - 1, FLength, true, true);
            if (a.none() != b.none())
                stepRamp(a.none() ? b : a, run, aaNextRun(a.none() ? above : below, FLength, s));
            // Right end.
            a = aaStepSpan(above, current, e, FLength, false, false);
            b = aaStepSpan(below, current, e, FLength, false, false);
            if (e + 1 < FLength) {
                if (a.none()) a = aaStepSpan(above, current, e + 1, FLength, false, true);
                if (b.none()) b = aaStepSpan(below, current, e + 1, FLength, false, true);
            }
            if (a.none() != b.none())
                stepRamp(a.none() ? b : a, run, aaPreviousRun(a.none() ? above : below, e));
        }
    }

    void stepRamp(TAaSpan p, TAaSpan c, TAaSpan n) {
        bool reversed = false;
        // The spans are mirrored when the step lies to the right, so the code below only treats
        // one direction.
        if (c.lo < p.lo || (c.lo == p.lo && c.hi < p.hi)) {
            p = aaMirror(p, FLength);
            c = aaMirror(c, FLength);
            n = aaMirror(n, FLength);
            reversed = true;
        }
        // No ramp when the neighbour's next run starts where this run does and the step is two or
        // more positions wide.
        if (c.lo == n.lo && c.lo - p.lo >= 2) return;
        const int32_t d = c.lo - p.lo;
        int32_t from, to;
        // A step of one gives a short ramp: with p.lo 4 and c.lo 5 it runs from 3 to 5, and a
        // missing third span may widen it to min((5 + c.hi) / 2, 6), so 6 when c.hi is 9.
        if (d == 1) {
            from = p.lo - 1;
            to = c.lo;
        } else {
            // Wider steps start the ramp midway between the starts, one position earlier for steps
            // under 3, or for a two-pixel run on a step of 2.
            from = (p.lo + c.lo) / 2;
            if (d < 3) --from;
            if (c.hi - c.lo == 1 && d == 2) --from;
            to = std::min((c.lo + c.hi) / 2, 2 * c.lo - from - 1);
        }
        if (n.none()) {
            to = std::min((c.lo + c.hi) / 2, 2 * c.lo - p.lo);
        } else {
            if (c.hi - n.lo > 1) to = std::min(2 * c.lo - p.lo + 1, n.lo - 1);
            to = std::max(to, c.lo);
        }
        // The vertical pass skips ramps with one position or none inside, so it leaves the
        // shortest ramps alone.
        if (FVertical && to - from <= 2) return;
        // Mirroring back swaps the ends, so from stays the lower position.
        if (reversed) {
            const int32_t mirroredFrom = FLength - 1 - to;
            to = FLength - 1 - from;
            from = mirroredFrom;
            c = aaMirror(c, FLength);
        }
        applyRamp(from, to, c, reversed);
    }

    // Only the positions strictly between from and to change. The weight w grows toward the run,
    // or falls in a reversed ramp, so the first inner pixel takes the most of the old colour.
    void applyRamp(int32_t from, int32_t to, const TAaSpan& run, bool reversed) {
        const int32_t n = to - from;
        if (n < 2) return;
        uint8_t* colors = FColorLines.current;
        const uint8_t* references = FReferenceColorLines.current;
        for (int32_t pos = std::max(from + 1, 0); pos <= std::min(to - 1, FLength - 1); ++pos) {
            const int32_t w = reversed ? n - (pos - from) : pos - from;
            // q is the nearest pixel inside the run, which supplies the painted colour and alpha.
            const int32_t q = reversed ? std::min(pos, run.hi) : std::max(pos, run.lo);
            const TRGBTableEntry& o = FReferencePalette[references[pos]];
            const TRGBTableEntry& p = FPalette[colors[q]];
            // For example, from 3 to 6 gives n 3; position 4 has w 1, so two thirds of the old
            // colour and one third of the painted one, snapped to the nearest palette entry.
            colors[pos] = FNearest.nearest(uint8_t(aaBlend(o.red, p.red, w, n)),
                                           uint8_t(aaBlend(o.green, p.green, w, n)),
                                           uint8_t(aaBlend(o.blue, p.blue, w, n)));
            if (FAlphaFrame) {
                const int32_t levelBefore = FReferenceAlphaLevels[FReferenceAlphaLines.current[pos]];
                const int32_t levelPainted = FAlphaLevels[FAlphaLines.current[q]];
                // The alpha byte receives the blend of the two levels taken from the palettes, not
                // an index looked up again.
                FAlphaLines.current[pos] = uint8_t(aaBlend(levelBefore, levelPainted, w, n));
            }
        }
    }

    TFrame& FColorFrame;
    TFrame* FAlphaFrame;
    const TFrame& FReferenceColorFrame;
    const TFrame* FReferenceAlphaFrame;
    const TBooleanMap& FModificationMap;
    const TBooleanMap* FMask;
    TRectangle FArea;
    bool FVertical = false;
    int32_t FLength = 0;
    TAaLines FMaskLines, FColorLines, FReferenceColorLines, FAlphaLines, FReferenceAlphaLines;
    std::vector<uint8_t> FSelectionLine;
    // The blends met in earlier calls with the same palette are found again
    // without a search.
    TNearestColorCache& FNearest = TNearestColorCache::forThisThread();
    TRGBTable8 FPalette{};
    TRGBTable8 FReferencePalette{};
    std::array<uint8_t, 256> FAlphaLevels{};
    std::array<uint8_t, 256> FReferenceAlphaLevels{};
};

} // namespace aa_engine

// Returns the area that was smoothed, or an empty rectangle when nothing could be done.
TRectangle antiAliasFrameArea(TFrame* colorFrame, TFrame* alphaFrame, const TFrame* referenceColorFrame,
                              const TFrame* referenceAlphaFrame, TBooleanMap* modificationMap,
                              const TBooleanMap* mask, const TRectangle& area) {
    // A missing colour frame, reference colour frame or modification map means that nothing is
    // smoothed.
    if (!colorFrame || !referenceColorFrame || !modificationMap) return TRectangle{};
    // The alpha plane is smoothed only with its state before the change.
    if (!referenceAlphaFrame) alphaFrame = nullptr;
    // The area is clipped to every frame it touches, so the engine never reads or writes outside
    // any of them.
    TRectangle clipped = area;
    clipped.clip(colorFrame->getRectangle());
    clipped.clip(referenceColorFrame->getRectangle());
    if (alphaFrame) {
        clipped.clip(alphaFrame->getRectangle());
        clipped.clip(referenceAlphaFrame->getRectangle());
    }
    // Both sides are checked against kMaxWidth, because the line buffers are sized by the longer
    // side.
    if (clipped.isEmpty() || clipped.width > TFrame::kMaxWidth || clipped.height > TFrame::kMaxWidth)
        return TRectangle{};
    aa_engine::TAntiAliasEngine(*colorFrame, alphaFrame, *referenceColorFrame, referenceAlphaFrame,
                                *modificationMap, mask, clipped)
        .run();
    // Only marks are added to the map, so the stroke and every smoothed
    // pixel end in it without a copy that could fail.
    TFrameUtils::recordDifferences(*colorFrame, *referenceColorFrame, *modificationMap, clipped);
    if (alphaFrame)
        TFrameUtils::recordDifferences(*alphaFrame, *referenceAlphaFrame, *modificationMap, clipped);
    return clipped;
}

} // namespace qv
