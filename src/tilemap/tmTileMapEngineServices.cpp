#include "tilemap/tmTileMapEngineServices.h"

#include "document/history/hiOperationHistory.h"
#include "document/project/prProject.h"
#include "tilemap/tmTileMapEngine.h"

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

TTileSizeSource gTileSizeSource = nullptr;

} // namespace

void setTileSizeSource(TTileSizeSource source) {
    gTileSizeSource = source;
}

TSize getTileSize(const TProject& project) {
    if (project.isTileMappingEnabled() && project.getTileMapEngine() != nullptr)
        return TSize{project.getTileMapEngine()->getTileWidth(), project.getTileMapEngine()->getTileHeight()};
    if (project.isTileMappingEnabled() && gTileSizeSource != nullptr) {
        const TSize tile = gTileSizeSource(project);
        if (tile.cx >= 1 && tile.cy >= 1) return tile;
    }
    return TSize{1, 1};
}

std::unique_ptr<TProcessedOperation>
TTileMappingUtils::updateFromCanvasChanges(TProject& /*project*/, const TRectangle& /*area*/,
                                           const std::vector<std::string>& /*layerIds*/,
                                           const std::vector<int32_t>& /*frameIndexes*/) {
    return nullptr;
}

TTileMapUpdateModeScope::TTileMapUpdateModeScope(TTileMapEngine* engine, TTileMapUpdateMode mode)
    : FEngine(engine) {
    if (!FEngine) return;
    FPrevious = getTileMapUpdateMode(*FEngine);
    setTileMapUpdateMode(*FEngine, mode);
}

TTileMapUpdateModeScope::~TTileMapUpdateModeScope() {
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
