#include "tilemap/tmTileMapEngineServices.h"

#include "canvas/apDrawingFramework.h"
#include "canvas/apDrawingFrameworkServices.h"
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

TSize getTileSize(const TProject& project) {
    TDrawingFramework* framework = getDrawingFramework();
    if (project.isTileMappingEnabled() && framework != nullptr && framework->getProjectParts() != nullptr) {
        const TProjectTileMappingState tiles = framework->getProjectParts()->getTileMappingState(project);
        if (tiles.enabled && tiles.tileWidth >= 1 && tiles.tileHeight >= 1)
            return TSize{tiles.tileWidth, tiles.tileHeight};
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
