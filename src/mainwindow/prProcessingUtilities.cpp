/*
 * Runs project-wide processing commands for the main window: remapping colours, reducing colours,
 * building a sprite sheet from the frames, switching the alpha channel and trading the active
 * frame with the spare frame. Each command checks its project first, shows errors as translated
 * message boxes through the application event queue, and cancels any active tooling before it
 * changes pixels. Dialog-driven steps go through an IProcessingDialogs object set from outside;
 * when none is set, those commands do nothing. Tile-mapped projects take separate paths that
 * require connected projects to be loaded and, for some commands, sync mode.
 */
#include "mainwindow/prProcessingUtilities.h"

#include <memory>
#include <utility>
#include <vector>

#include "appframe/apDlgNotification.h"
#include "appframe/laLanguageManagement.h"
#include "document/history/hiOperationHistory.h"
#include "document/history/hiOperationUtil.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerProcessing.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "document/project/prProjectSettings.h"
#include "events/apAppEventQueue.h"
#include "mainwindow/suProcessingUtilities.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "projectfile/prProjectManager.h"
#include "tilemap/hiTileEngineOperation.h"
#include "tilemap/tmTileLibrary.h"
#include "tilemap/tmTileLibraryModificationRecorder.h"
#include "tilemap/tmTileMapEngine.h"
#include "tilemap/tmTileMapModificationRecorder.h"

namespace qv {

namespace {

using TType = TProjectLayer::TLayerType;
constexpr TFrameContainerType kSharedCmdColor = TFrameContainerType::fctIndexedColor;
constexpr TFrameContainerType kSharedCmdAlpha = TFrameContainerType::fctAlpha;
// The box result compared against in toggleAlphaChannel; only this value lets that command go on.
constexpr int32_t kSharedCmdModalResultYes = 6;
// How long the shared-palette hint stays shown, in milliseconds (20 seconds).
constexpr int32_t kGlobalPaletteHintMs = 20000;

// Set by setProcessingDialogs; while null, the dialog-driven commands return at once.
IProcessingDialogs* gProcessingDialogs = nullptr;
// The shared-palette hint is shown once per program run.
bool gGlobalPaletteHintShown = false;

// Shows a translated message through the event queue, processing it synchronously, and answers the
// chosen button. With no queue it answers 0, which differs from the Yes code, so a missing queue
// counts as a refusal.
int32_t sharedCmdAskBox(const std::string& key, TMsgDlgType type, TMsgDlgButtons buttons) {
    TAppEventQueue* queue = getAppEventQueue();
    if (queue == nullptr) return 0;
    TMessagePopupEvent box(getText(key), type, buttons);
    queue->process(&box, false);
    return box.getMsgDlgResult();
}

void sharedCmdErrorBox(const std::string& key) {
    sharedCmdAskBox(key, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
}

// Posts a refresh of the given UI elements; nothing is posted when there is no queue.
void sharedCmdUiUpdate(TUiUpdateElementsSet elements) {
    if (TAppEventQueue* queue = getAppEventQueue())
        queue->process(std::make_unique<TUiUpdateEvent>(elements));
}

// True only when the project has an engine and the factories supply a sync-mode test that answers
// yes; a missing test counts as no sync mode.
bool tileMapSyncMode(TProject& project) {
    const TProjectPartFactories& factories = getProjectPartFactories();
    return project.getTileMapEngine() != nullptr && factories.isTileMapEngineInSyncMode != nullptr &&
           factories.isTileMapEngineInSyncMode(*project.getTileMapEngine());
}

// The opposite default from tileMapSyncMode: no engine or no test counts as all loaded, so only an
// engine that reports unloaded projects blocks the caller.
bool allConnectedProjectsLoaded(TProject& project) {
    const TProjectPartFactories& factories = getProjectPartFactories();
    return project.getTileMapEngine() == nullptr || factories.areAllConnectedProjectsLoaded == nullptr ||
           factories.areAllConnectedProjectsLoaded(*project.getTileMapEngine());
}

// The spare frame exists afterwards, or the user was told why not.
bool ensureSpareFrameOrSay(TProject& project) {
    // On failure an error box is shown and false tells the caller to stop.
    if (project.createSpareFrame()) return true;
    sharedCmdErrorBox("STRING_CONST.0162");
    return false;
}

} // namespace

// Answers the previous dialogs object so the caller can put it back later.
IProcessingDialogs* setProcessingDialogs(IProcessingDialogs* dialogs) {
    IProcessingDialogs* former = gProcessingDialogs;
    gProcessingDialogs = dialogs;
    return former;
}

IProcessingDialogs* getProcessingDialogs() {
    return gProcessingDialogs;
}

// Every tile of the library is remapped to the project's current palette
// (through the gradient when one is given); with sync mode the maps show the
// remapped tiles, without it the frames are remapped the same way. The
// changed tiles and the frames are one undo step.
namespace {

// Needs both the engine and a selected colour frame, whose palettes are copied onto every tile.
// Without sync mode, a project that uses connected projects is refused.
void remapTileLibraryColors(TProject& project, const TGradient* gradient) {
    TTileMapEngine* engine = project.getTileMapEngine();
    const TFrame* selected = project.getSelectedFramePlane(TFrameContainerType::fctIndexedColor);
    if (engine == nullptr || selected == nullptr) {
        sharedCmdErrorBox("STRING_CONST.tileMapping.error.tileLibraryNotAvailable");
        return;
    }
    const bool syncMode = tileMapSyncMode(project);
    if (!syncMode && engine->isUsingConnectedProjects()) {
        sharedCmdErrorBox("STRING_CONST.tileMapping.error.syncModeRequired");
        return;
    }
    TOperationHistory& history = project.getOperationHistory();
    // The tile changes and the frame remap below share one undo step. The combined operation is
    // closed only when this call opened it, so an outer one stays open.
    const bool opened = history.openCombinedOperation();
    ITileLibrary& library = engine->getTileLibrary();
    const int32_t transparent = library.getBackgroundColor();
    auto recorder = std::make_unique<TTileLibraryModificationRecorder>();
    for (int32_t index = 0; index < library.getTileCount(); ++index) {
        TTile* tile = library.getTile(index);
        if (tile == nullptr) continue;
        // A copy of the tile, compared afterwards so that only tiles that actually changed are
        // recorded.
        TTile before(*tile);
        TFrame& colours = tile->getColorFrame();
        // The backup table is set first and the current table after it, so each tile carries both
        // of the selected frame's tables. The colours are then remapped, passing the library's
        // background colour.
        colours.setPalette(*selected->getBackupRgbTablePtr(), TFramePaletteStorageMode::fpsOverrideBackup);
        colours.setPalette(*selected->getRgbTablePtr(), TFramePaletteStorageMode::fpsOnlyWriteCurrent);
        if (gradient != nullptr)
            colours.remapColors(*gradient, nullptr, transparent);
        else
            colours.remapColors(transparent);
        // Hashes are reset because the pixels may have changed, and matches then compares the tile
        // against the copy.
        tile->resetHashes();
        if (!tile->matches(before))
            recorder->getModificationEntries().push_back(
                std::make_unique<TTileModification>(&project, index, before, *tile));
    }
    // The operation is appended even when no tile changed.
    auto operation = std::make_unique<TTileEngineOperation>(&history, "", nullptr, std::move(recorder));
    operation->setRenderMap(syncMode);
    history.append(std::move(operation));
    // With sync mode, the maps are rendered from the remapped tiles and every loaded connected
    // project is marked unsaved. Without it, all frames from 1 to the last on all layers are
    // remapped, without dithering.
    if (syncMode) {
        engine->renderMaps(true);
        for (TProject* member : engine->getLoadedConnectedProjects())
            member->setUnsavedChanges(true);
    } else {
        project.remapColors(1, project.getFrameCount(), TFrameLayerSelection::flsAll, gradient, false);
    }
    if (opened) history.closeCombinedOperation();
}

} // namespace

// Tile-mapped projects skip the frame-range dialog and remap the tile library instead. Other
// projects ask for a range and layers, starting on the current frame, and remap with the caller's
// dither choice. A cancelled dialog changes nothing.
void remapFrameColors(TProject& project, bool dither, const TGradient* gradient) {
    TProcessingUtil::cancelAnyTooling(&project, false, false, false);
    if (project.isTileMappingEnabled()) {
        if (!allConnectedProjectsLoaded(project)) {
            sharedCmdErrorBox("STRING_CONST.tileMapping.error.connectedProjectsNotLoaded");
            return;
        }
        remapTileLibraryColors(project, gradient);
        return;
    }
    IProcessingDialogs* dialogs = getProcessingDialogs();
    if (dialogs == nullptr) return;
    IProcessingDialogs::TFrameRangeRequest request;
    request.project = &project;
    request.allowLayerSelectionChange = true;
    request.autoSelectRange = true;
    request.preferCurrentFrame = true;
    request.registryClassifier = "remapColors";
    if (!dialogs->askFrameRange(request)) return;
    project.remapColors(request.firstFrame, request.lastFrame, request.layerSelection, gradient, dither);
}

// Tile-mapped projects are forced onto all layers with the layer choice locked. After reducing,
// the stack's palette-equal flag is recomputed. When this reduction is the first in the run to
// make all palettes equal, a one-time hint is posted.
void reduceColorsWithDialog(TFrameLayerSelection layerSelection, int32_t firstFrame, int32_t lastFrame,
                            bool allowLayerSelectionChange, bool allowFrameRangeChange,
                            bool allowIndividualPalettes) {
    TProject* project = getCurrentProject();
    IProcessingDialogs* dialogs = getProcessingDialogs();
    if (project == nullptr || dialogs == nullptr) return;
    TProcessingUtil::cancelAnyTooling(project, false, false, false);
    IProcessingDialogs::TReduceColorsRequest request;
    request.layerSelection = layerSelection;
    request.allowLayerSelectionChange = allowLayerSelectionChange;
    if (project->isTileMappingEnabled()) {
        request.layerSelection = TFrameLayerSelection::flsAll;
        request.allowLayerSelectionChange = false;
    }
    request.allowFrameRangeChange = allowFrameRangeChange;
    request.allowIndividualPalettes = allowIndividualPalettes;
    request.firstFrame = firstFrame;
    request.lastFrame = lastFrame;
    if (!dialogs->askReduceColors(request)) return;
    // The tiles of a tile-map project share one palette: never dither there.
    if (project->isTileMappingEnabled()) request.dither = false;
    TProjectLayerStack& stack = project->getLayerStack();
    // Scanned before and after, so the hint follows only a change from unequal to equal palettes.
    const bool equalBefore = stack.scanIfLayerColorPalettesEqual();
    project->reduceColors(request.layerSelection, request.firstFrame, request.lastFrame,
                          request.colorPaletteSelectionMode, request.dither, request.numColorsToReduceTo);
    const bool equalAfter = stack.scanIfLayerColorPalettesEqual();
    stack.setLayerColorPalettesEqual(equalAfter);
    if (equalAfter && !equalBefore && !gGlobalPaletteHintShown) {
        gGlobalPaletteHintShown = true;
        if (TAppEventQueue* queue = getAppEventQueue()) {
            auto hint = std::make_unique<TNotificationDisplayEvent>(
                TNotificationKind::nkInfo, getText("STRING_CONST.hint.globalPaletteEnabled"),
                kGlobalPaletteHintMs);
            hint->setOncePerSession(true);
            hint->setRegId("globalPalEnabled");
            queue->process(std::move(hint));
        }
    }
}

// Lays out every frame of the current project in a grid on the single frame of a new project. The
// row count must divide the frame count; for example, 12 frames in 3 rows give 4 columns. Fewer
// than two frames, a cancelled dialog or an uneven split leave without a sheet.
bool createSpriteSheet() {
    TProject* project = getCurrentProject();
    TProjectManager* manager = getProjectManager();
    IProcessingDialogs* dialogs = getProcessingDialogs();
    if (project == nullptr || manager == nullptr || dialogs == nullptr) return false;
    const int32_t frameCount = project->getFrameCount();
    if (frameCount < 2) {
        sharedCmdErrorBox("STRING_CONST.1004");
        return false;
    }
    int32_t rows = 0;
    if (!dialogs->askSpriteSheetRows(frameCount, rows)) return false;
    if (rows < 1 || frameCount % rows != 0) return false;
    TProcessingUtil::cancelAnyTooling(project, false, false, false);
    const int32_t columns = frameCount / rows;
    const int32_t width = project->getWidth();
    const int32_t height = project->getHeight();
    // A sheet beyond the canvas limit is refused before any project is made.
    if (int64_t{columns} * width > kMaxProjectCanvasSize || int64_t{rows} * height > kMaxProjectCanvasSize) {
        sharedCmdErrorBox("STRING_CONST.0186");
        return false;
    }
    // The sheet follows the source's alpha setting: with alpha it takes the alpha bit depth,
    // otherwise the transparent colour index.
    const bool alpha = project->isAlphaEnabled();
    TProject* sheet = manager->createNewProject(columns * width, rows * height, 1, alpha, true);
    if (sheet == nullptr) return false;
    sheet->setFileName(nextUntitledName());
    if (alpha)
        sheet->setAlphaBitDepth(project->getProjectSettings().getChannels().alphaBits);
    else
        sheet->setTransparentColorIndex(project->getTransparentColorIndex());

    // All visible multi-frame and single-frame layers are merged, with effects, into a temporary
    // layer that has one frame per source frame.
    TProjectLayerProcessing processing(project);
    std::unique_ptr<TProjectLayer> flattened = processing.createTemporaryLayer(frameCount);
    const TProjectLayerStack::TLayerList layers = project->getLayerStack().getLayers(
        TFrameLayerSelection::flsVisible, TLayerTypeSet{TType::ltMultiFrame, TType::ltSingleFrame}, {});
    TProjectLayer* target = sheet->getLayerStack().getActiveLayerWithFrames();
    if (!flattened || target == nullptr ||
        !processing.mergeLayers(layers, flattened.get(), 1, frameCount, 1,
                                {TLayerFlatteningOption::lfoUseOptimizedPalette,
                                 TLayerFlatteningOption::lfoFlattenEffects,
                                 TLayerFlatteningOption::lfoUseEffectsOfAllLayers})) {
        // No empty project stays behind.
        manager->deleteProject(sheet);
        return false;
    }
    TFramePlanes& source = *flattened->getFramePlanes();
    TFramePlanes& destination = *target->getFramePlanes();
    // The sheet takes the palette of the flattened layer's first frame.
    destination.getFrame(kSharedCmdColor, 1)
        ->setPalette(*source.getFrame(kSharedCmdColor, 1)->getRgbTablePtr(),
                     TFramePaletteStorageMode::fpsOverrideBackup);
    // Each source frame is copied row by row into its cell: frame r*columns+c+1 goes to x =
    // c*width, y = r*height. With 4 columns, frame 7 lands at row 1, column 2. The colour and
    // alpha planes are each copied only where both sides have them.
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < columns; ++c) {
            const int32_t frame = r * columns + c + 1;
            for (TFrameContainerType plane : {kSharedCmdColor, kSharedCmdAlpha}) {
                if (!source.contains(plane) || !destination.contains(plane)) continue;
                const TFrame& from = *source.getFrame(plane, frame);
                TFrame& to = *destination.getFrame(plane, 1);
                std::vector<uint8_t> row(static_cast<size_t>(width));
                for (int32_t y = 0; y < height; ++y) {
                    from.getPixels(0, y, row.data(), width);
                    to.setPixels(c * width, r * height + y, row.data(), width);
                }
            }
        }
    // The new sheet is marked unsaved and its frame data backed up, then it is shown through the
    // dialogs object.
    sheet->setUnsavedChanges(true);
    sheet->backupActiveFrameData();
    dialogs->switchToProject(*sheet);
    return true;
}

// In a tile-mapped project, alpha can be toggled only when all connected projects are loaded and
// sync mode is on. The user must answer Yes to the warning that the undo history is erased. Alpha
// is then switched off, or on with the project's stored bit depth, and the whole UI is refreshed.
void toggleAlphaChannel(TProject& project) {
    if (project.isTileMappingEnabled()) {
        // The engine names the missing projects itself.
        if (!allConnectedProjectsLoaded(project)) return;
        if (!tileMapSyncMode(project)) {
            sharedCmdErrorBox("STRING_CONST.tileMapping.error.syncModeRequired");
            return;
        }
    }
    if (sharedCmdAskBox("STRING_CONST.general.warning.functionErasesUndoHistory", TMsgDlgType::mtWarning,
                        {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}) != kSharedCmdModalResultYes)
        return;
    TProcessingUtil::cancelAnyTooling(&project, false, false, false);
    if (project.isAlphaEnabled())
        project.disableAlpha();
    else if (!project.enableAlpha(true, project.getProjectSettings().getChannels().alphaBits)) {
        sharedCmdErrorBox("STRING_CONST.000D");
        return;
    }
    sharedCmdUiUpdate(fullUiUpdateElements);
}

// Copies the active layer's active frame into the spare frame, creating the spare frame first; a
// layer without frames is skipped without a message.
void storeActiveFrameInSpareFrame(TProject& project) {
    TProjectLayer* layer = project.getLayerStack().getActiveLayer();
    if (layer == nullptr || !layer->hasFrames()) return;
    if (!ensureSpareFrameOrSay(project)) return;
    project.copyFrameToSpareFrame(layer, project.getActiveFrameIndex());
    sharedCmdUiUpdate(TUiUpdateElementsSet{TUiUpdateElements::ueQuickSigns});
}

// A locked layer is refused with a message; a layer without frames is skipped without one.
void swapActiveFrameWithSpareFrame(TProject& project) {
    TProjectLayer* layer = project.getLayerStack().getActiveLayer();
    if (layer == nullptr || !layer->hasFrames()) return;
    if (layer->isEffectivelyLocked()) {
        sharedCmdErrorBox("STRING_CONST.layers.error.functionSkippedBecauseLayerIsLocked");
        return;
    }
    if (!ensureSpareFrameOrSay(project)) return;
    const int32_t frame = project.getActiveFrameIndex();
    TOperationHistory& history = project.getOperationHistory();
    // The same swap again takes the first one back.
    if (const auto* last = dynamic_cast<const TSimpleOperation*>(history.getOperation(history.getPosition()));
        last != nullptr && last->getOperationType() == TSimpleOperationType::sotSpareFrameSwap &&
        last->getLastFrame() == frame && last->getLayerId() == layer->getId()) {
        // Only the newest history step is checked, so a swap followed by any other operation
        // records a fresh swap.
        TOperationUtil::executeStandardUndo(&project);
        return;
    }
    // A failed swap records nothing.
    if (!project.swapFrameWithSpareFrame(layer, frame)) return;
    // The step is recorded only after the swap succeeded. The frame data is then backed up and the
    // change announced, so the frame display, quick signs and palettes redraw.
    TOperationUtil::saveSimpleOperation(&project, TSimpleOperationType::sotSpareFrameSwap, 0, frame);
    project.backupActiveFrameData();
    project.setUnsavedChanges(true);
    if (TAppEventQueue* queue = getAppEventQueue()) {
        queue->process(TFrameModificationEvent::createForActiveFrame(&project));
        queue->process(std::make_unique<TUiUpdateEvent>(
            TUiUpdateElementsSet{TUiUpdateElements::ueActiveFramePixelDisplay,
                                 TUiUpdateElements::ueQuickSigns, TUiUpdateElements::ueColorPalettes}));
    }
}

} // namespace qv
