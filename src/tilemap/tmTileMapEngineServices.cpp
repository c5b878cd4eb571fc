/*
 * Helpers let project code reach its tile-map engine: plain forwarders, a tile-size lookup with a
 * fallback source, and the step that makes tile maps follow pixel edits. updateFromCanvasChanges
 * marks the edited area, asks the engine to update each existing layer/frame map while two
 * recorders capture map and library changes, then either reverts everything and redraws the maps
 * or returns an operation built from the recorders. TTileMapUpdateModeScope holds an update mode
 * for its lifetime and restores the earlier one.
 */
#include "tilemap/tmTileMapEngineServices.h"

#include <utility>

#include "core/apBooleanMap.h"
#include "document/history/hiOperationHistory.h"
#include "document/history/hiProcessedOperationUiConnector.h"
#include "document/project/prProject.h"
#include "tilemap/hiTileEngineOperation.h"
#include "tilemap/tmTileLibraryModificationRecorder.h"
#include "tilemap/tmTileMapEngine.h"
#include "tilemap/tmTileMapModificationRecorder.h"

namespace qv {

TTileMapUpdateMode getTileMapUpdateMode(TTileMapEngine& engine) {
    return engine.getUpdateMode();
}

void setTileMapUpdateMode(TTileMapEngine& engine, TTileMapUpdateMode mode) {
    engine.setUpdateMode(mode);
}

bool isUsingConnectedProjects(TTileMapEngine& engine) {
    return engine.isUsingConnectedProjects();
}

bool setTileMapSize(TTileMapEngine& engine, int32_t columns, int32_t rows) {
    return engine.setMapSize(columns, rows);
}

bool rebuildTileMaps(TTileMapEngine& engine) {
    if (engine.rebuildMaps(true)) return true;
    // The maps cannot follow the new pixels: they are left alone until sync
    // mode is switched on again, which rebuilds them or reports the library.
    for (TProject* project : engine.getLoadedConnectedProjects())
        if (TTileMapEngine* member = project->getTileMapEngine()) member->setSyncModeEnabled(false);
    getTileMapEngineDialogs().showError("The tile library is full: the maps cannot follow the new picture. "
                                        "Sync mode is off.");
    return false;
}

namespace {

// Fallback consulted by getTileSize when tile mapping is on but the project has no engine; null
// until setTileSizeSource is called.
TTileSizeSource gTileSizeSource = nullptr;

} // namespace

void setTileSizeSource(TTileSizeSource source) {
    gTileSizeSource = source;
}

TSize getTileSize(const TProject& project) {
    // The engine's size wins; the source's answer is used only when both sides are at least 1, so
    // a source giving {0, 16} falls through to {1, 1}, the size also returned when tile mapping is
    // off.
    if (project.isTileMappingEnabled() && project.getTileMapEngine() != nullptr)
        return TSize{project.getTileMapEngine()->getTileWidth(), project.getTileMapEngine()->getTileHeight()};
    if (project.isTileMappingEnabled() && gTileSizeSource != nullptr) {
        const TSize tile = gTileSizeSource(project);
        if (tile.cx >= 1 && tile.cy >= 1) return tile;
    }
    return TSize{1, 1};
}

TTileMapCanvasUpdate TTileMappingUtils::updateFromCanvasChanges(TProject& project, const TRectangle& area,
                                                                const std::vector<std::string>& layerIds,
                                                                const std::vector<int32_t>& frameIndexes) {
    TTileMapCanvasUpdate result;
    TTileMapEngine* engine = project.getTileMapEngine();
    // With no engine or an empty area, the result is not failed and holds no operation.
    if (engine == nullptr || area.isEmpty()) return result;
    TBooleanMap& changes = project.getModificationMap();
    changes.fill(area, true);
    auto mapRecorder = std::make_unique<TTileMapModificationRecorder>();
    auto libraryRecorder = std::make_unique<TTileLibraryModificationRecorder>();
    // The maps to follow; a layer without a map of a frame has nothing to follow.
    std::vector<std::pair<std::string, int32_t>> maps;
    for (const std::string& layerId : layerIds)
        for (int32_t frameIndex : frameIndexes)
            if (engine->getTileMap(layerId, frameIndex) != nullptr) maps.emplace_back(layerId, frameIndex);
    // The loop stops at the first failing map; maps updated before it stay recorded, so the revert
    // below covers them.
    for (const auto& [layerId, frameIndex] : maps)
        if (!engine->updateAfterMapCanvasModification(area, changes, layerId, frameIndex,
                                                      TTileReference::kNotFoundIndex, mapRecorder.get(),
                                                      libraryRecorder.get())) {
            result.failed = true;
            break;
        }
    // Cleared on both paths, so the next edit starts from an unmarked map.
    project.clearModificationMap();
    if (result.failed) {
        // What the update did is taken back, and the changed pixels show
        // the maps again: the change leaves no trace.
        if (!mapRecorder->isEmpty() || !libraryRecorder->isEmpty()) {
            // A temporary operation over the recorders is undone at once, and the connector then
            // processes it for the project.
            TTileEngineOperation revert(&project.getOperationHistory(), "", std::move(mapRecorder),
                                        std::move(libraryRecorder));
            revert.undo();
            TProcessedOperationUiConnector connector(&project);
            connector.process(&revert);
        }
        for (const auto& [layerId, frameIndex] : maps)
            engine->renderMap(engine->getTilePixelAreaFromFreePixelArea(area), layerId, frameIndex);
        project.backupActiveFrameData();
        return result;
    }
    // A successful update that changed nothing gives the caller no operation.
    if (mapRecorder->isEmpty() && libraryRecorder->isEmpty()) return result;
    TTouchedTileIndexes touched;
    libraryRecorder->collectTouchedTileIndexes(touched);
    // Library tiles that changed are redrawn wherever the maps use their indexes.
    if (!touched.empty()) {
        TTileIndexSet indexes;
        for (int32_t index : touched)
            indexes.include(index);
        engine->renderMaps(indexes, true);
    }
    // The caller takes ownership of both recorders through this operation, whose undo reverses the
    // update.
    result.operation = std::make_unique<TTileEngineOperation>(&project.getOperationHistory(), "",
                                                              std::move(mapRecorder), std::move(libraryRecorder));
    return result;
}

TTileMapUpdateModeScope::TTileMapUpdateModeScope(TTileMapEngine* engine, TTileMapUpdateMode mode)
    : FEngine(engine) {
    // With a null engine the scope does nothing and FPrevious stays unset.
    if (!FEngine) return;
    FPrevious = getTileMapUpdateMode(*FEngine);
    setTileMapUpdateMode(*FEngine, mode);
}

TTileMapUpdateModeScope::~TTileMapUpdateModeScope() {
    // Restores the mode saved in the constructor, even when the scope ends by an exception.
    if (FEngine) setTileMapUpdateMode(*FEngine, FPrevious);
}

bool isTileMapSyncModeEnabled(const TTileMapEngine& engine) {
    return engine.getSyncModeEnabled();
}

TTileMap* getTileMap(TTileMapEngine& engine, const std::string& layerId, int32_t frameIndex) {
    return engine.getTileMap(layerId, frameIndex);
}

TRectangle getTileArea(const TTileMapEngine& engine, const TRectangle& pixelArea) {
    return engine.getTileArea(pixelArea);
}

TRectangle getTilePixelAreaFromFreePixelArea(const TTileMapEngine& engine, const TRectangle& pixelArea) {
    return engine.getTilePixelAreaFromFreePixelArea(pixelArea);
}

} // namespace qv
