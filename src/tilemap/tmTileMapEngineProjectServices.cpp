/*
 * Thin free functions let the project layer create, set up and transform its tile-map engine, each
 * forwarding to a single engine call, except cropping, which also rebuilds the maps afterwards.
 * registerTileMapProjectPart copies the project-part factory table, fills in two engine queries
 * and stores the table back, so those queries exist only after it has run.
 */
#include "tilemap/tmTileMapEngineProjectServices.h"

#include "tilemap/tmTileMapEngine.h"

namespace qv {

TProjectPartPtr<TTileMapEngine> createTileMapEngine(TProject& /*project*/) {
    // The returned pointer owns the engine and frees it through this deleter; the project argument
    // is not used.
    return TProjectPartPtr<TTileMapEngine>(new TTileMapEngine(),
                                           [](TTileMapEngine* engine) { delete engine; });
}

bool initializeTileMapEngine(TTileMapEngine& engine, TProject& project, int32_t mapWidth, int32_t mapHeight,
                             int32_t tileWidth, int32_t tileHeight, bool alphaEnabled) {
    return engine.initialize(project, mapWidth, mapHeight, tileWidth, tileHeight, alphaEnabled);
}

void cropTileMaps(TTileMapEngine& engine, const TRectangle& tileArea) {
    engine.cropMaps(tileArea);
    // The cropped pixels are whole tiles of the old picture, so the kept
    // cells show them; a map that was out of step is made to agree.
    engine.rebuildMaps(false);
}

void rotateTileMaps(TTileMapEngine& engine, TRotationMode rotation) {
    engine.rotate(rotation);
}

void flipTileMaps(TTileMapEngine& engine, TFlipMode flipMode) {
    engine.flip(flipMode);
}

void enableTileMapAlpha(TTileMapEngine& engine, bool enable, int32_t alphaBitDepth) {
    engine.enableAlpha(enable, alphaBitDepth);
}

void registerTileMapProjectPart() {
    // Working on a copy keeps every other factory already registered; only the two entries set
    // below change.
    TProjectPartFactories factories = getProjectPartFactories();
    factories.isTileMapEngineInSyncMode = [](const TTileMapEngine& engine) { return engine.getSyncModeEnabled(); };
    factories.areAllConnectedProjectsLoaded = [](TTileMapEngine& engine) {
        return engine.isAllConnectedProjectsLoaded(false);
    };
    setProjectPartFactories(factories);
}

const TGrid* getTileMapGrid(const TTileMapEngine& engine) {
    return &engine.getGrid();
}

} // namespace qv
