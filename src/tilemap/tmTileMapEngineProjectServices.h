#pragma once

#include <cstdint>

#include "core/apGlobalDefinitions.h"
#include "core/apRectangle.h"
#include "document/project/prProject.h"

namespace qv {

class TGrid;
class TTileMapEngine;

// What a project's size, transformation and mode operations ask of its
// tile-map engine.
//
// Seam: turning and mirroring the maps and the library and the alpha switch
// of the library come with the tile-map maintenance work; until then these
// three leave the maps and the library alone.
TProjectPartPtr<TTileMapEngine> createTileMapEngine(TProject& project);
bool initializeTileMapEngine(TTileMapEngine& engine, TProject& project, int32_t mapWidth, int32_t mapHeight,
                             int32_t tileWidth, int32_t tileHeight, bool alphaEnabled);
// Keeps the cells of the tile area (in cells) of every map.
void cropTileMaps(TTileMapEngine& engine, const TRectangle& tileArea);
void rotateTileMaps(TTileMapEngine& engine, TRotationMode rotation);
void flipTileMaps(TTileMapEngine& engine, TFlipMode flipMode);
// Passes the switch on to the projects connected to the engine too.
void enableTileMapAlpha(TTileMapEngine& engine, bool enable, int32_t alphaBitDepth);
// The tile grid; null when the engine has none.
const TGrid* getTileMapGrid(const TTileMapEngine& engine);

} // namespace qv
