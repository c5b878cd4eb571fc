#include "mainwindow/suProcessingUtilities.h"
#include "document/project/prProjectTooling.h"

#include <memory>
#include <new>
#include <string>
#include <utility>

#include "appframe/apDlgNotification.h"
#include "appframe/laLanguageManagement.h"
#include "canvas/apDrawingFramework.h"
#include "core/apBooleanMap.h"
#include "document/history/frames/hiFrameInsertOperation.h"
#include "document/history/hiOperationHistory.h"
#include "document/history/layers/hiLayerOperation.h"
#include "document/history/layers/hiMultiLayerOperation.h"
#include "document/history/pixels/hiBitmapOperation.h"
#include "document/history/pixels/hiCanvasOperations.h"
#include "document/history/pixels/hiMultiFrameOperation.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/apStereoDrawProcessor.h"
#include "document/project/apTimeLine.h"
#include "document/project/prProject.h"
#include "document/selection/apFloatingSelectionUtils.h"
#include "document/selection/apPixelSelection.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/Quantize.h"
#include "pixeldata/apColorTable.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFrameContainer.h"
#include "tilemap/tmTileMapEngineServices.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apCanvasTool.h"
#include "tools/framework/apToolManager.h"

namespace qv {

namespace {

constexpr int32_t kRefusalNotificationMs = 5000;
constexpr TFrameContainerType kColor = TFrameContainerType::fctIndexedColor;
constexpr TFrameContainerType kAlpha = TFrameContainerType::fctAlpha;

void showErrorBox(const std::string& text) {
    if (TAppEventQueue* queue = getAppEventQueue()) {
        TMessagePopupEvent box(text, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
        queue->process(&box, false);
    }
}

void showErrorNotification(const std::string& text) {
    if (TAppEventQueue* queue = getAppEventQueue())
        queue->process(std::make_unique<TNotificationDisplayEvent>(TNotificationKind::nkError, text,
                                                                   kRefusalNotificationMs));
}

void sendEvents(TProcessedOperation& operation) {
    if (TAppEventQueue* queue = getAppEventQueue()) operation.applyEvents(*queue, false);
}

bool isFloatingSelectionActive(const TProject& project) {
    const TProjectPartFactories& factories = getProjectPartFactories();
    return project.getFloatingPixelDefinition() != nullptr &&
           factories.isFloatingSelectionActive != nullptr &&
           factories.isFloatingSelectionActive(*project.getFloatingPixelDefinition());
}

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

bool buildsNewPalettes(TScaling::TResizeMode mode) {
    return mode == TScaling::TResizeMode::rsmResampleOptimizeSinglePalette ||
           mode == TScaling::TResizeMode::rsmResampleOptimize;
}

bool isScalingMode(TScaling::TResizeMode mode) {
    return mode <= TScaling::TResizeMode::rsmResampleOptimize;
}

// A 256-colour palette over all frames of the containers, sorted, given to
// every frame of each container with its pixels moved to it.
void applyOptimizedPalette(const std::vector<TFrameContainer*>& containers, int32_t frameCount,
                           const std::vector<int32_t>& transparentColors) {
    TRGBTable8 built{};
    buildSharedPalette(containers, 1, frameCount, 256, built);
    TColorTable table;
    table.setPalette(built);
    table.sort();
    for (size_t i = 0; i < containers.size(); ++i) {
        containers[i]->setPalette(-1, table.rgbTable(), TFramePaletteStorageMode::fpsBackupCurrent);
        containers[i]->remapColors(transparentColors[i]);
    }
}

bool defaultPlanesSizer(TFramePlanes& planes, TPlaneTypeSet planeTypes, int32_t width, int32_t height,
                        int32_t frameCount) {
    return planes.setDimensions(planeTypes, width, height, frameCount);
}

TProcessingUtil::TPlanesSizer gPlanesSizer = &defaultPlanesSizer;

// The new planes of one layer, made and filled before any layer changes.
struct TPreparedLayer {
    TProjectLayer* layer = nullptr;
    std::unique_ptr<TFramePlanes> planes;
};

} // namespace

TProcessingUtil::TPlanesSizer TProcessingUtil::setPlanesSizer(TPlanesSizer sizer) {
    TPlanesSizer previous = gPlanesSizer;
    gPlanesSizer = sizer != nullptr ? sizer : &defaultPlanesSizer;
    return previous;
}

// Tools and guards

bool TProcessingUtil::isTransformationTool(TToolIdentifier id) {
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

bool TProcessingUtil::isTransformationToolActive() {
    const TToolManager* manager = getToolManager();
    const TCanvasTool* tool = manager != nullptr ? manager->getActiveTool(true) : nullptr;
    return tool != nullptr && isTransformationTool(tool->getId());
}

void TProcessingUtil::stopActiveTool(bool resetToDefaultTool) {
    if (TToolManager* manager = getToolManager()) {
        manager->stopActiveTool();
        if (resetToDefaultTool || isTransformationToolActive())
            manager->setActiveTool(TToolIdentifier::tlPaintContinuous);
    }
}

void TProcessingUtil::cancelAnyTooling(TProject* project, bool startCombinedOperation,
                                       bool resetToDefaultTool, bool keepFloatingSelection) {
    cancelProjectTooling(project, startCombinedOperation, resetToDefaultTool, keepFloatingSelection);
}

void TProcessingUtil::finishAnyTooling(TProject* project, bool startCombinedOperation) {
    if (TToolManager* manager = getToolManager()) manager->finishActiveTool();
    // The mask of a floating selection stays as the pixel selection, except
    // for one made by a paste; which one it is the floating selection tells
    // once it exists.
    if (project != nullptr) TFloatingSelectionUtils::fixate(*project, startCombinedOperation, true);
}

bool TProcessingUtil::ensureSelectionForPatternDrawingOrComplain(TProject& project) {
    if (!project.isPatternDrawingEnabled()) return true;
    if (project.getPixelSelection().getActive() || isFloatingSelectionActive(project)) return true;
    showErrorBox(getText("STRING_CONST.patternDrawing.error.needSelectionForFunction"));
    return false;
}

bool TProcessingUtil::ensureSelectedLayersCanBeModifiedOrComplain(TProject& project) {
    if (isFloatingSelectionActive(project)) return true;
    using TType = TProjectLayer::TLayerType;
    using TOption = TProjectLayerStack::TFilterOption;
    const int32_t count = project.getLayerStack().getLayerCount(
        TFrameLayerSelection::flsSelected, TLayerTypeSet{TType::ltMultiFrame, TType::ltSingleFrame},
        {TOption::foNotLocked, TOption::foVisible, TOption::foIncludeLayersOfSelectedGroups});
    if (count > 0) return true;
    showErrorNotification(getText("STRING_CONST.layerModification.error.allLayersLockedOrInvisible"));
    return false;
}

bool TProcessingUtil::denyFunctionAndComplainIfPatternDrawingEnabled(TProject& project) {
    if (!project.isPatternDrawingEnabled()) return true;
    showErrorBox(getText("STRING_CONST.patternDrawing.error.functionCurrentlyNotSupported"));
    return false;
}

// Resize

bool TProcessingUtil::resize(TProject& project, int32_t width, int32_t height, TResizeMode resizeMode,
                             TSampleMode sampleMode, bool dither, int32_t defaultFillColor, bool saveUndo) {
    if (width < 1 || height < 1) return false;
    project.releaseFixedBackground();
    cancelAnyTooling(&project, true, false, false);

    TSize alignment{1, 1};
    if (project.isTileMappingEnabled()) alignment = getTileSize(project);

    TRectangle sourceArea;
    TPoint targetPosition{0, 0};
    TScaling::getAreas(project.getSizeAsRectangle(), TSize{width, height}, resizeMode, sourceArea,
                       targetPosition, alignment.cx, alignment.cy);

    TProjectLayerStack& stack = project.getLayerStack();
    const int32_t frameCount = project.getFrameCount();
    const bool alphaEnabled = project.isAlphaEnabled();

    // Every layer's new planes first: a layer that cannot have them leaves
    // the whole project as it was.
    std::vector<TPreparedLayer> prepared;
    std::unique_ptr<TFramePlanes> spare;
    try {
        for (const auto& owned : stack.getLayers()) {
            TProjectLayer* layer = owned.get();
            if (!layer->hasFrames()) continue;
            const TFramePlanes& oldPlanes = *layer->getFramePlanes();
            auto planes = std::make_unique<TFramePlanes>(oldPlanes.isSingleFrameInstance());
            if (!gPlanesSizer(*planes, oldPlanes.getFramePlanes(), width, height, frameCount)) return false;
            if (alphaEnabled && planes->contains(kAlpha))
                planes->setAlphaBitDepth(project.getProjectSettings().getChannels().alphaBits);

            int32_t fillColor = layer->getTransparentColor();
            if (fillColor < 0) fillColor = defaultFillColor;
            if (fillColor < 0) fillColor = layer->guessTransparentColor(false);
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
    if (!modificationMap.resize(width, height, false)) return false;

    if (saveUndo) {
        auto record = std::make_unique<TMultiLayerOperation>(&project.getOperationHistory(), "Resize", -1, -1,
                                                             TMultiLayerOperationType::mlotResize);
        if (!record->store()) {
            modificationMap.resize(project.getWidth(), project.getHeight(), false);
            return false;
        }
        project.getOperationHistory().openCombinedOperation();
        project.getOperationHistory().append(std::move(record));
    }

    TPixelSelection& selection = project.getPixelSelection();
    if (isScalingMode(resizeMode))
        selection.scale(TPoint{width, height});
    else
        selection.cut(sourceArea, targetPosition, TPoint{width, height});
    // A size that cuts away every selected pixel leaves no selection, as
    // cropping and setting the size do; the redo then finds it the same.
    if (selection.getActive() && selection.isEmpty()) selection.setActive(false);

    const bool sharedPalette =
        resizeMode == TResizeMode::rsmResampleOptimizeSinglePalette && stack.isLayerColorPalettesEqual();
    const bool perLayerPalette = buildsNewPalettes(resizeMode) && !sharedPalette;
    std::vector<TFrameContainer*> sharedContainers;
    std::vector<int32_t> sharedTransparentColors;

    for (TPreparedLayer& entry : prepared) {
        TProjectLayer* layer = entry.layer;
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
            layer->guessTransparentColor(true);
        }
        TFrameContainer* colors = layer->getFramePlanes()->getPlane(kColor);
        if (perLayerPalette && colors != nullptr) {
            applyOptimizedPalette({colors}, frameCount, {layer->getTransparentColor()});
            layer->setIndexedColorTablesEqual(true);
        } else if (sharedPalette && colors != nullptr) {
            sharedContainers.push_back(colors);
            sharedTransparentColors.push_back(layer->getTransparentColor());
            layer->setIndexedColorTablesEqual(true);
        } else {
            layer->setIndexedColorTablesEqual(layer->scanIfIndexedColorTablesEqual());
        }
    }
    stack.updateSizeInfo(width, height);
    if (spare) project.setSpareFramePlanes(std::move(spare));

    // One palette for all layers, built once every layer has its new pixels.
    if (!sharedContainers.empty())
        applyOptimizedPalette(sharedContainers, frameCount, sharedTransparentColors);
    stack.setLayerColorPalettesEqual(stack.scanIfLayerColorPalettesEqual());

    if (project.projectType == TProjectType::ptTileMap) {
        if (TTileMapEngine* engine = project.getTileMapEngine()) {
            setTileMapSize(*engine, width / alignment.cx, height / alignment.cy);
            rebuildTileMaps(*engine);
        }
    } else if (TStereoDrawProcessor* stereo = project.getStereoDrawProcessor()) {
        stereo->initialize(&project);
    }
    project.zoomCenter = TFloatPoint::from(width / 2.0, height / 2.0);

    if (saveUndo) project.getOperationHistory().closeCombinedOperation();
    project.backupActiveFrameData();
    return true;
}

// Pixel columns and rows

void TProcessingUtil::modifyPixelColumn(TProject& project, int32_t x, bool insert,
                                        uint8_t defaultBackgroundColor) {
    modifyPixelLine(project, x, true, insert, defaultBackgroundColor);
}

void TProcessingUtil::modifyPixelRow(TProject& project, int32_t y, bool insert,
                                     uint8_t defaultBackgroundColor) {
    modifyPixelLine(project, y, false, insert, defaultBackgroundColor);
}

void TProcessingUtil::modifyPixelLine(TProject& project, int32_t position, bool column, bool insert,
                                      uint8_t defaultBackgroundColor) {
    const int32_t width = project.getWidth();
    const int32_t height = project.getHeight();
    if (position < 0 || position >= (column ? width : height)) return;
    const std::vector<std::string> layerIds = modifiableSelectedLayerIds(project);
    if (layerIds.empty()) return;

    const bool sync = isTileMapSyncModeEnabled(project);
    TTileMapUpdateModeScope updateMode(project.isTileMappingEnabled() ? project.getTileMapEngine() : nullptr,
                                       TTileMapUpdateMode::tmumModifyTiles);
    std::unique_ptr<TMultiFrameOperation> record;
    if (!sync) {
        record = std::make_unique<TMultiFrameOperation>(&project.getOperationHistory(),
                                                        column ? "Pixel column" : "Pixel row",
                                                        TMultiFrameOperationType::mfotModification, false);
        record->beginStorage();
    }

    const TRectangle area = column ? TRectangle::fromValues(position, 0, width - position, height)
                                   : TRectangle::fromValues(0, position, width, height - position);
    const std::vector<int32_t> frames = project.getTimeLine().getSelectedFrames();
    TProjectLayerStack& stack = project.getLayerStack();
    const TPlaneTypeSet planes = stack.getEditablePlanes();

    for (const std::string& id : layerIds) {
        TProjectLayer* layer = stack.getLayerById(id);
        if (layer == nullptr || !layer->hasFrames()) continue;
        TFramePlanes* layerPlanes = layer->getFramePlanes();
        // An image layer shows one picture in every frame: it moves once.
        std::vector<int32_t> layerFrames = frames;
        if (layerPlanes->isSingleFrameInstance() && !layerFrames.empty()) layerFrames.resize(1);
        for (int32_t frameIndex : layerFrames) {
            if (frameIndex < 1 || frameIndex > layerPlanes->getFrameCount()) continue;
            project.backupFrameData(layer, frameIndex);
            for (TFrameContainerType plane : kAllPlaneTypes) {
                if (!planes.contains(plane)) continue;
                TFrame* frame = layerPlanes->getFrame(plane, frameIndex);
                if (frame == nullptr) continue;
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
            project.restoreNotInPixelSelection(layer, frameIndex, layerPlanes->getSizeAsRectangle());

            if (record && !record->store(id, frameIndex, area, planes)) {
                // Nothing stays changed without its undo data: this frame
                // comes back from the backup, the earlier ones from their
                // records. The failed record has told the user.
                project.restoreFrameData(layer, frameIndex, layerPlanes->getSizeAsRectangle());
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
        if (record->getContainsChanges()) history.append(std::move(record));
    } else if (auto tiles = TTileMappingUtils::updateFromCanvasChanges(project, area, layerIds, frames)) {
        sendEvents(*tiles);
        history.append(std::move(tiles));
    }
    project.backupActiveFrameData(area);
    project.setUnsavedChanges(true);
}

// Flipping, rotating and scrolling

void TProcessingUtil::flipCanvas(TProject& project, TFlipMode mode) {
    if (project.isTileMappingEnabled() && project.getTileMapEngine() != nullptr &&
        isUsingConnectedProjects(*project.getTileMapEngine())) {
        showErrorBox(
            getText("STRING_CONST.tileMapping.error.canvasFlipNotAvailableWhenUsingConnectedProjects"));
        return;
    }
    cancelAnyTooling(&project, false, false, false);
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
    cancelAnyTooling(&project, false, true, true);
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
    if (selection.getActive() && selection.getMap() != nullptr) {
        if (!selection.getMap()->isRectangle()) {
            showErrorNotification(getText("STRING_CONST.frameScrolling.error.invalidSelection"));
            return;
        }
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
        TProcessedOperation* appended = operation.get();
        project.getOperationHistory().append(std::move(operation));
        sendEvents(*appended);
    }
    project.backupActiveFrameData();
    project.setUnsavedChanges(true);
}

// Brush frames

void TProcessingUtil::appendBrushAsFrameToActiveProject(TBitmapBrush& brush) {
    TProject* project = getCurrentProject();
    if (project == nullptr) return;
    const bool transformation = isTransformationToolActive();
    if (!transformation) cancelAnyTooling(project, true, false, false);
    TOperationHistory& history = project->getOperationHistory();

    const int32_t oldCount = project->getFrameCount();
    const int32_t activeFrame = project->getActiveFrameIndex();
    const int32_t brushFrames = brush.getFrameCount();
    const int64_t newCount = int64_t(oldCount) + brushFrames;

    auto insert = std::make_unique<TFrameInsertOperation>(&history, "Append brush frames");
    if (brushFrames < 1 || newCount >= 10000) {
        if (brushFrames >= 1)
            showErrorBox(getText("STRING_CONST.01CD") + std::to_string(newCount) +
                         getText("STRING_CONST.01CE") + "\r\n" + getText("STRING_CONST.01CF"));
    } else if (insert->execute(oldCount + 1, brushFrames, false)) {
        auto combined = std::make_unique<TCombinedOperation>(&history, "Append brush frames");
        combined->FProject = project;
        combined->addOperation(std::move(insert));
        auto pixels = std::make_unique<TMultiBitmapOperation>(&history, "Append brush frames");

        TProjectLayerStack& stack = project->getLayerStack();
        TProjectLayer* layer = stack.getActiveLayerWithFrames();
        TFramePlanes& brushPlanes = brush.getFramePlanes();
        const TRectangle brushArea = brush.getSizeAsRectangle();
        TFramePlanes work(false);
        if (layer != nullptr &&
            work.setDimensions(brushPlanes.getFramePlanes(), brush.getWidth(), brush.getHeight(), 1)) {
            TFramePlanes& target = *layer->getFramePlanes();
            const TRectangle storedArea = brushArea.getOverlay(target.getSizeAsRectangle());
            pixels->beginStorage();
            for (int32_t i = 1; i <= brushFrames; ++i) {
                const int32_t frameIndex = oldCount + i;
                // The new frame as it is before the brush arrives. Without
                // that record the new frames go again (the record has told
                // the user).
                if (!pixels->store(layer->getId(), frameIndex, storedArea, stack.getEnabledPlanes(), false)) {
                    try {
                        combined->getOperation(0)->undo();
                    } catch (const EOperationStepFailed&) {
                        // Reported by the operation.
                    }
                    project->setActiveFrameIndex(activeFrame);
                    project->backupActiveFrameData();
                    return;
                }
                brushPlanes.copyFrame(i, work, 1, 0, 0);
                TFrame* workColor = work.getFrame(kColor, 1);
                const TFrame* brushColor = brushPlanes.getFrame(kColor, i);
                const TFrame* targetColor = target.getFrame(kColor, frameIndex);
                if (workColor != nullptr && brushColor != nullptr) {
                    workColor->setPalettes(*brushColor);
                    if (targetColor != nullptr &&
                        *workColor->getRgbTablePtr() != *targetColor->getRgbTablePtr()) {
                        workColor->setPalette(*targetColor->getRgbTablePtr(),
                                              TFramePaletteStorageMode::fpsBackupCurrent);
                        workColor->remapColors(brush.getTransparentColor());
                    }
                }
                work.copyFrame(1, brushArea, brush.getTransparentColor(), target, frameIndex, 0, 0, nullptr);
            }
            pixels->endStorage();
        }
        if (!pixels->isEmpty()) combined->addOperation(std::move(pixels));
        history.append(std::move(combined));
        project->setActiveFrameIndex(activeFrame);
        project->setUnsavedChanges(true);
        project->backupActiveFrameData();
        if (TAppEventQueue* queue = getAppEventQueue())
            queue->enqueue(std::make_unique<TUiUpdateEvent>(frameStructureUiUpdateElements));
        if (TDrawingFramework* framework = getDrawingFramework()) framework->cursorRefresh(false);
    }
    if (!transformation) history.closeCombinedOperation();
}

} // namespace qv
