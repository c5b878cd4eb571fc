#pragma once

#include <cstdint>

#include "core/apGlobalDefinitions.h"
#include "core/apRectangle.h"
#include "document/project/prProject.h"

namespace qv {

class TGrid;
class TTileMapEngine;

// What a project's size, transformation and mode operations ask of its
// tile-map engine. The project turns, mirrors or crops its pixels first;
// maps and library then follow, so that they agree with the pixels again.
TProjectPartPtr<TTileMapEngine> createTileMapEngine(TProject& project);
bool initializeTileMapEngine(TTileMapEngine& engine, TProject& project, int32_t mapWidth, int32_t mapHeight,
                             int32_t tileWidth, int32_t tileHeight, bool alphaEnabled);
// Keeps the cells of the tile area (in cells) of every map.
void cropTileMaps(TTileMapEngine& engine, const TRectangle& tileArea);
// Maps and every tile turn or mirror with the pixels; undone by the
// opposite turn (a mirror undoes itself).
void rotateTileMaps(TTileMapEngine& engine, TRotationMode rotation);
void flipTileMaps(TTileMapEngine& engine, TFlipMode flipMode);
// Passes the switch on to the projects connected to the engine too; the
// projects' histories are cleared, as the switch itself is not undoable.
void enableTileMapAlpha(TTileMapEngine& engine, bool enable, int32_t alphaBitDepth);
// Tells the project layer whether an engine keeps maps and pixels in sync and
// whether every member of its group is open (the commands that change tiles
// ask both); called once at start.
void registerTileMapProjectPart();
// The tile grid; null when the engine has none.
const TGrid* getTileMapGrid(const TTileMapEngine& engine);

} // namespace qv
