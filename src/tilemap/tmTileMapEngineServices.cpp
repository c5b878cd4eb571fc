#include "tilemap/tmTileMapEngineServices.h"

#include "document/history/hiOperationHistory.h"
#include "document/project/prProject.h"

namespace qv {

TTileMapUpdateMode getTileMapUpdateMode(TTileMapEngine& /*engine*/) {
    return TTileMapUpdateMode::tmumModifyTiles;
}

void setTileMapUpdateMode(TTileMapEngine& /*engine*/, TTileMapUpdateMode /*mode*/) {}

bool isUsingConnectedProjects(TTileMapEngine& /*engine*/) {
    return false;
}

void setTileMapSize(TTileMapEngine& /*engine*/, int32_t /*columns*/, int32_t /*rows*/) {}

void rebuildTileMaps(TTileMapEngine& /*engine*/) {}

namespace {

TTileSizeSource gTileSizeSource = nullptr;

} // namespace

void setTileSizeSource(TTileSizeSource source) {
    gTileSizeSource = source;
}

TSize getTileSize(const TProject& project) {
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

bool isTileMapSyncModeEnabled(const TTileMapEngine&) {
    return false;
}

TTileMap* getTileMap(TTileMapEngine&, const std::string&, int32_t) {
    return nullptr;
}

TRectangle getTileArea(const TTileMapEngine&, const TRectangle&) {
    return TRectangle::emptyRectangle();
}

TRectangle getTilePixelAreaFromFreePixelArea(const TTileMapEngine&, const TRectangle& pixelArea) {
    return pixelArea;
}

} // namespace qv
