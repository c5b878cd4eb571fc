/*
 * Routes canvas edits of tile-map projects through the tile-map engine and turns the resulting map
 * and library changes into undoable history steps. A canvas change fills a fresh map recorder and
 * library recorder from the engine's update. If the update fails, whatever was recorded is undone
 * at once and the cells are redrawn. Otherwise, commitUpdate wraps both recorders in one
 * operation, renders the changed maps, stores the step and marks the project group unsaved. One
 * broker lives in a global here, and the services at the end publish thin wrappers as function
 * pointers.
 */
#include "tilemap/tmTileMapOperationBroker.h"

#include <algorithm>
#include <utility>

#include "appframe/laLanguageManagement.h"
#include "core/apBooleanMap.h"
#include "document/history/hiFrameModificationProcessing.h"
#include "document/history/hiOperationHistory.h"
#include "document/history/hiOperationUtil.h"
#include "document/history/hiProcessedOperationUiConnector.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apFrame.h"
#include "tilemap/hiTileEngineOperation.h"
#include "tilemap/hiTileMapOperation.h"
#include "tilemap/tmTileLibraryModificationRecorder.h"
#include "tilemap/tmTileMapEngine.h"
#include "tilemap/tmTileMapModificationRecorder.h"
#include "tools/framework/apBitmapBrush.h"

namespace qv {

namespace {

// Null before createTileMapOperationBroker and after freeTileMapOperationBroker, so every user
// must accept a null broker.
std::unique_ptr<TTileMapOperationBroker> gTileMapOperationBroker;

// Used both as "no preferred tile" for the engine and as a brush's "no tile number".
constexpr uint16_t kNoTile = TTileReference::kNotFoundIndex;

bool recordersEmpty(const TTileMapModificationRecorder& maps, const TTileLibraryModificationRecorder& tiles) {
    // When both recorders are empty there is nothing to store or take back, and callers skip the
    // step.
    return maps.isEmpty() && tiles.isEmpty();
}

void markGroupUnsaved(TProject& project) {
    project.setUnsavedChanges(true);
    // Loaded connected projects of the engine are marked too, since the engine's change reaches
    // them.
    if (TTileMapEngine* engine = project.getTileMapEngine())
        for (TProject* member : engine->getLoadedConnectedProjects())
            member->setUnsavedChanges(true);
}

void sendStrokeEvents(TProject& project) {
    // The frame is named without asking for the active-frame backup: the
    // stroke's own record still compares the pixels with it.
    processAppEventNow(
        TFrameModificationEvent::createForFrame(&project, project.getActiveLayerId(), project.getActiveFrameIndex()));
    // Both the frame's pixels and the tile library display are refreshed, since a stroke can
    // change both.
    processAppEventNow(std::make_unique<TUiUpdateEvent>(
        TUiUpdateElementsSet{TUiUpdateElements::ueActiveFramePixelDisplay, TUiUpdateElements::ueTileLibrary}));
}

// Draws the cells of a stroke from the maps again, so that pixels the
// update left as drawn (a change that was taken back) follow the maps.
void renderStrokeCells(TTileMapEngine& engine, const TRectangle& area, const std::string& layerId,
                       int32_t frameIdx) {
    // The free pixel area is first turned into the tile-aligned pixel area, so whole cells are
    // redrawn.
    engine.renderMap(engine.getTilePixelAreaFromFreePixelArea(area), layerId, frameIdx);
}

} // namespace

void createTileMapOperationBroker(TProjectManager* projectManager) {
    // A second call replaces the earlier broker and destroys it.
    gTileMapOperationBroker = std::make_unique<TTileMapOperationBroker>(projectManager);
}

void freeTileMapOperationBroker() {
    gTileMapOperationBroker.reset();
}

TTileMapOperationBroker* getTileMapOperationBroker() {
    return gTileMapOperationBroker.get();
}

// ---------------------------------------------------------------------------
// Canvas changes

void TTileMapOperationBroker::processCanvasChange(TProject& project, const std::string& layerId, int32_t frameIdx,
                                                  TBitmapBrush* brushUsed, TRectangle& modifiedArea,
                                                  TCombinedOperation* combinedOperation) {
    // An empty area returns before any change, leaving the rectangle as passed.
    if (modifiedArea.isEmpty()) return;
    int32_t startX = modifiedArea.left;
    int32_t startY = modifiedArea.top;
    // The rectangle becomes inclusive dots; for example, left 4, width 3 gives startX 4 and endX
    // 6.
    int32_t endX = modifiedArea.left + modifiedArea.width - 1;
    int32_t endY = modifiedArea.top + modifiedArea.height - 1;
    processCanvasChange(project, layerId, frameIdx, brushUsed, startX, startY, endX, endY, combinedOperation);
    // The rectangle is rebuilt from the dots, so it grows to the whole project only when the call
    // below widened them.
    modifiedArea = TRectangle::fromDots(startX, startY, endX, endY);
}

void TTileMapOperationBroker::processCanvasChange(TProject& project, const std::string& layerId, int32_t frameIdx,
                                                  TBitmapBrush* brushUsed, int32_t& startX, int32_t& startY,
                                                  int32_t& endX, int32_t& endY,
                                                  TCombinedOperation* combinedOperation) {
    // Non-tile-map projects, a missing engine or a missing layer return with the coordinates
    // untouched.
    if (project.projectType != TProjectType::ptTileMap) return;
    TTileMapEngine* engine = project.getTileMapEngine();
    if (engine == nullptr) return;
    TProjectLayer* layer = project.getLayerStack().getLayerById(engine->determineLayerId(layerId));
    if (layer == nullptr) return;
    const TRectangle area = TRectangle::fromDots(startX, startY, endX, endY);
    if (!engine->getSyncModeEnabled()) {
        // Without sync mode, the maps do not follow the canvas; only the bitmap data of the area
        // is saved through TOperationUtil.
        TOperationUtil::saveBitmapData(&project, frameIdx, area, project.getLayerStack().getEditablePlanes(), true);
        return;
    }
    TBooleanMap& changes = project.getModificationMap();
    // Only modify-tiles mode spreads the change through the change map before the update reads it.
    if (engine->getUpdateMode() == TTileMapUpdateMode::tmumModifyTiles)
        engine->propagateCanvasChanges(area, project.getSizeAsRectangle(), &changes, layer->getId(), frameIdx);

    auto mapRecorder = std::make_unique<TTileMapModificationRecorder>();
    auto libraryRecorder = std::make_unique<TTileLibraryModificationRecorder>();
    // The brush's tile becomes the preferred index only when its pixels match that library tile;
    // otherwise this is kNoTile.
    const uint16_t preferred = getSelectedBrushTileIndex(brushUsed, engine->getTileLibrary());
    const bool updated = engine->updateAfterMapCanvasModification(
        area, changes, layer->getId(), frameIdx, preferred, mapRecorder.get(), libraryRecorder.get());
    if (!updated) {
        // Partial changes are undone first, so the redraw below shows the maps as they were before
        // the stroke.
        if (!recordersEmpty(*mapRecorder, *libraryRecorder))
            revertRecordedModifications(project, std::move(mapRecorder), std::move(libraryRecorder));
        // A change that was taken back leaves no pixel of its own behind,
        // propagated cells included.
        renderStrokeCells(*engine, engine->getPropagatedArea(area), layer->getId(), frameIdx);
        return;
    }
    // When nothing was recorded, commitUpdate returns false and the coordinates stay as they came
    // in.
    if (!commitUpdate(project, std::move(mapRecorder), std::move(libraryRecorder), combinedOperation)) return;
    // After a commit, the whole canvas is reported as changed, since rendering the modified maps
    // can redraw cells beyond the stroke.
    startX = 0;
    startY = 0;
    endX = project.getWidth() - 1;
    endY = project.getHeight() - 1;
}

void TTileMapOperationBroker::processCanvasChange(TProject& project, TCombinedOperation* combinedOperation) {
    // The whole project area is processed for the active layer and frame, with no brush.
    TRectangle area = project.getSizeAsRectangle();
    processCanvasChange(project, project.getActiveLayerId(), project.getActiveFrameIndex(), nullptr, area,
                        combinedOperation);
}

void TTileMapOperationBroker::processCanvasChange(TProject& project, int32_t startFrameIdx, int32_t numFrames,
                                                  const TRectangle& areaToProcess,
                                                  TCombinedOperation* combinedOperation) {
    TTileMapEngine* engine = project.getTileMapEngine();
    // This path needs tile mapping enabled, an engine and sync mode.
    if (!project.isTileMappingEnabled() || engine == nullptr || !engine->getSyncModeEnabled()) return;
    const int32_t frameCount = project.getFrameCount();
    if (frameCount < 1) return;
    const std::string layerId = project.getActiveLayerId();
    auto mapRecorder = std::make_unique<TTileMapModificationRecorder>();
    auto libraryRecorder = std::make_unique<TTileLibraryModificationRecorder>();
    bool failed = false;
    for (int32_t n = 0; n < numFrames; ++n) {
        // Frames wrap from the last back to frame 1. For example, with frameCount 5, startFrameIdx
        // 4 and numFrames 4, the maps are 4, 5, 1, 2. The 64-bit sum keeps start−1+n from
        // overflowing.
        const int32_t mapIdx = int32_t((int64_t(startFrameIdx) - 1 + n) % frameCount + frameCount) % frameCount + 1;
        if (engine->getUpdateMode() == TTileMapUpdateMode::tmumModifyTiles)
            engine->propagateCanvasChanges(areaToProcess, project.getSizeAsRectangle(), &project.getModificationMap(),
                                           layerId, mapIdx);
        // No brush is involved, so no tile is preferred.
        if (!engine->updateAfterMapCanvasModification(areaToProcess, project.getModificationMap(), layerId, mapIdx,
                                                      kNoTile, mapRecorder.get(), libraryRecorder.get())) {
            // The first failing frame stops the loop; the frames before it were recorded into the
            // same recorders and are taken back together.
            failed = true;
            break;
        }
    }
    if (failed) {
        if (!recordersEmpty(*mapRecorder, *libraryRecorder))
            revertRecordedModifications(project, std::move(mapRecorder), std::move(libraryRecorder));
        // Unlike the single-frame path, no cells are redrawn after the revert.
        return;
    }
    commitUpdate(project, std::move(mapRecorder), std::move(libraryRecorder), combinedOperation);
}

bool TTileMapOperationBroker::commitUpdate(TProject& project,
                                           std::unique_ptr<TTileMapModificationRecorder> mapRecorder,
                                           std::unique_ptr<TTileLibraryModificationRecorder> libraryRecorder,
                                           TCombinedOperation* combinedOperation) {
    // With nothing recorded, there is no step, no render and no events, and false is returned.
    if (recordersEmpty(*mapRecorder, *libraryRecorder)) return false;
    // Raw pointers are kept before the recorders move into the operation, so the renderer can
    // still read them.
    const TTileMapModificationRecorder* maps = mapRecorder.get();
    const TTileLibraryModificationRecorder* tiles = libraryRecorder.get();
    auto operation = std::make_unique<TTileEngineOperation>(&project.getOperationHistory(), "",
                                                            std::move(mapRecorder), std::move(libraryRecorder));
    // Rendering happens while the local operation still holds the recorders, before it is handed
    // on.
    renderModifiedMaps(project, maps, tiles);
    // Inside a combined operation, this step becomes part of it instead of a history entry of its
    // own.
    if (combinedOperation != nullptr)
        combinedOperation->addOperation(std::move(operation));
    else
        project.getOperationHistory().append(std::move(operation));
    markGroupUnsaved(project);
    sendStrokeEvents(project);
    return true;
}

void TTileMapOperationBroker::revertRecordedModifications(
    TProject& project, std::unique_ptr<TTileMapModificationRecorder> tileMapModificationRecorder,
    std::unique_ptr<TTileLibraryModificationRecorder> tileLibraryModificationRecorder) {
    // This operation only carries the recorders for the undo below; it is never stored and ends at
    // return.
    TTileEngineOperation operation(&project.getOperationHistory(), "", std::move(tileMapModificationRecorder),
                                   std::move(tileLibraryModificationRecorder));
    // undo takes back the recorded changes, and the connector then passes the processed operation
    // on for UI updates.
    operation.undo();
    TProcessedOperationUiConnector connector(&project);
    connector.process(&operation);
}

// ---------------------------------------------------------------------------
// Replaying records

void TTileMapOperationBroker::applyRecordedMapModifications(TTileMapModificationRecorder* tileMapModificationRecorder,
                                                            TProject* /*project*/, bool reverse) {
    // Every record acts on the map of its own project.
    if (tileMapModificationRecorder != nullptr) tileMapModificationRecorder->applyModifications(reverse);
}

// An empty project list applies nothing, even when the recorder holds records.
void TTileMapOperationBroker::applyRecordedMapModifications(TTileMapModificationRecorder* tileMapModificationRecorder,
                                                            const std::vector<TProject*>& projects, bool reverse) {
    // The records set cells to stored values: one pass serves the group.
    if (!projects.empty()) applyRecordedMapModifications(tileMapModificationRecorder, projects.front(), reverse);
}

void TTileMapOperationBroker::applyRecordedLibraryModifications(
    TTileLibraryModificationRecorder* tileLibraryModificationRecorder, TProject* /*project*/, bool reverse) {
    // A null recorder is ignored; the project argument is not used.
    if (tileLibraryModificationRecorder != nullptr) tileLibraryModificationRecorder->applyModifications(reverse);
}

void TTileMapOperationBroker::renderModifiedMaps(TProject& project, const TTileMapModificationRecorder* mapRecorder,
                                                 const TTileLibraryModificationRecorder* libraryRecorder) {
    TTileEngineOperation::renderModifiedMaps(project, mapRecorder, libraryRecorder);
}

// ---------------------------------------------------------------------------
// Commands

bool TTileMapOperationBroker::optimize(TProject& project, TTileOptimizationSet tileOptimization) {
    TTileMapEngine* engine = project.getTileMapEngine();
    if (engine == nullptr) return false;
    auto mapRecorder = std::make_unique<TTileMapModificationRecorder>();
    auto libraryRecorder = std::make_unique<TTileLibraryModificationRecorder>();
    // The engine fills both recorders; on failure there is no step and the result is false.
    if (!engine->optimize(tileOptimization, libraryRecorder.get(), mapRecorder.get())) return false;
    // A step is appended only when something was recorded, but the group is marked unsaved
    // whenever optimize succeeded.
    if (!recordersEmpty(*mapRecorder, *libraryRecorder))
        project.getOperationHistory().append(std::make_unique<TTileEngineOperation>(
            &project.getOperationHistory(), "", std::move(mapRecorder), std::move(libraryRecorder)));
    markGroupUnsaved(project);
    return true;
}

bool TTileMapOperationBroker::enableSyncMode(TProject& project, bool enable) {
    TTileMapEngine* engine = project.getTileMapEngine();
    if (engine == nullptr) return false;
    // Asking for the mode already set returns false without a step.
    if (engine->getSyncModeEnabled() == enable) return false;
    std::unique_ptr<TTileEngineOperation> operation;
    if (enable) {
        auto mapRecorder = std::make_unique<TTileMapModificationRecorder>();
        auto libraryRecorder = std::make_unique<TTileLibraryModificationRecorder>();
        // Enabling records the map and library changes made while switching, so undo can take them
        // back.
        if (!engine->enableSyncMode(true, mapRecorder.get(), libraryRecorder.get())) return false;
        operation = std::make_unique<TTileEngineSyncEnableOperation>(&project.getOperationHistory(), "",
                                                                     std::move(mapRecorder),
                                                                     std::move(libraryRecorder));
    } else {
        // Disabling records nothing; the operation's type alone carries the switch.
        if (!engine->enableSyncMode(false)) return false;
        operation = std::make_unique<TTileEngineSyncDisableOperation>(&project.getOperationHistory(), "");
    }
    // Only a mode that changed becomes a step: undoing a step that changed
    // nothing would switch the mode the other way.
    if (engine->getSyncModeEnabled() != enable) return false;
    project.getOperationHistory().append(std::move(operation));
    markGroupUnsaved(project);
    return true;
}

bool TTileMapOperationBroker::clearMaps(TProject& project, TFrameLayerSelection layerSelection, int32_t firstMap,
                                        int32_t lastMap) {
    // The operation applies itself first and is appended only when apply reports success.
    auto operation = std::make_unique<TClearTileMapsOperation>(&project.getOperationHistory(), "", layerSelection,
                                                               firstMap, lastMap);
    if (!operation->apply()) return false;
    project.getOperationHistory().append(std::move(operation));
    markGroupUnsaved(project);
    return true;
}

// ---------------------------------------------------------------------------
// The brush's tile

uint16_t TTileMapOperationBroker::getSelectedBrushTileIndex(const TBitmapBrush* brush, ITileLibrary& tileLibrary) {
    if (brush == nullptr || brush->getTileNumber() == kNoTile) return kNoTile;
    // A brush whose size differs from the library's tile size cannot be one tile.
    if (brush->getWidth() != tileLibrary.getTileWidth() || brush->getHeight() != tileLibrary.getTileHeight())
        return kNoTile;
    const TFrame* color = brush->getCurrentFrame(TFrameContainerType::fctIndexedColor);
    if (color == nullptr) return kNoTile;
    // The brush's alpha frame is used only when both the library and the brush have alpha;
    // otherwise null is passed.
    const TFrame* alpha = tileLibrary.getIsAlphaEnabled() && brush->isAlphaEnabled()
                              ? brush->getCurrentFrame(TFrameContainerType::fctAlpha)
                              : nullptr;
    // A probe tile is filled from the brush's pixels at (0,0) and matched against every library
    // tile.
    TTile probe(tileLibrary.getTileWidth(), tileLibrary.getTileHeight(), tileLibrary.getIsAlphaEnabled());
    probe.setData(*color, alpha, TPoint{0, 0});
    const std::vector<int32_t> matches = tileLibrary.findAllMatchingTileIndices(probe);
    // The brush's own number must be among the matches. For example, number 7 with matches {3,7}
    // gives 7, while matches {3} gives kNoTile.
    return std::find(matches.begin(), matches.end(), int32_t(brush->getTileNumber())) != matches.end()
               ? brush->getTileNumber()
               : kNoTile;
}

void TTileMapOperationBroker::updateBrushSingleTileNumber(TProject& project, int32_t frameIdx,
                                                          TBitmapBrush* brushUsed, const TRectangle& areaPickedUp) {
    if (brushUsed == nullptr) return;
    TTileMapEngine* engine = project.getTileMapEngine();
    // The number stays kNoTile unless the brush is tile-sized, an engine exists and the area is
    // not empty.
    uint16_t number = kNoTile;
    if (engine != nullptr && brushUsed->getWidth() == engine->getTileWidth() &&
        brushUsed->getHeight() == engine->getTileHeight() && !areaPickedUp.isEmpty()) {
        // Only the top-left cell of the tile area under the picked-up pixels decides the number.
        const TRectangle cells = engine->getTileArea(areaPickedUp);
        // No map, or an area outside it: the brush shows no tile of the map.
        if (const TTileMap* map = engine->getTileMap("", frameIdx))
            if (const TTileReference* cell = map->getTile(cells.left, cells.top)) number = cell->tileIndex;
    }
    // The number is written even when no check passed, so a number from an earlier pick-up is
    // replaced by kNoTile.
    brushUsed->setTileNumber(number);
}

// ---------------------------------------------------------------------------
// Services

namespace {

TTileMapUpdateMode serviceUpdateMode(const TTileMapEngine& engine) {
    return engine.getUpdateMode();
}

void servicePropagate(TTileMapEngine& engine, const TRectangle& areaWithModifications,
                      const TRectangle& maxPropagationArea, TBooleanMap* changesMap, const std::string& layerId,
                      int32_t mapIdx) {
    engine.propagateCanvasChanges(areaWithModifications, maxPropagationArea, changesMap, layerId, mapIdx);
}

TRectangle servicePropagatedArea(TTileMapEngine& engine) {
    return engine.getPropagatedArea();
}

void serviceProcessCanvasChange(TProject& project, const std::string& layerId, int32_t frameIdx,
                                TBitmapBrush* brushUsed, TRectangle& modifiedArea,
                                TCombinedOperation* combinedOperation) {
    // Canvas code reaches the broker only through this wrapper, which looks up the global broker
    // on each call.
    TTileMapOperationBroker* broker = getTileMapOperationBroker();
    if (broker == nullptr) {
        // No broker: the maps cannot follow; the pixels are still recorded
        // by the caller, and the maps are rebuilt when sync mode comes on.
        return;
    }
    broker->processCanvasChange(project, layerId, frameIdx, brushUsed, modifiedArea, combinedOperation);
}

bool serviceSyncMode(const TTileMapEngine& engine) {
    return engine.getSyncModeEnabled();
}

} // namespace

void registerTileMapCanvasServices() {
    // The service table is read, four entries are changed and it is written back, so entries set
    // elsewhere are kept.
    TCanvasModificationServices services = getCanvasModificationServices();
    services.getTileMapUpdateMode = &serviceUpdateMode;
    services.propagateCanvasChanges = &servicePropagate;
    services.getPropagatedArea = &servicePropagatedArea;
    services.processCanvasChange = &serviceProcessCanvasChange;
    setCanvasModificationServices(services);
    // The factory table is updated the same way, changing only the sync-mode query.
    TProjectPartFactories factories = getProjectPartFactories();
    factories.isTileMapEngineInSyncMode = &serviceSyncMode;
    setProjectPartFactories(factories);
}

} // namespace qv
