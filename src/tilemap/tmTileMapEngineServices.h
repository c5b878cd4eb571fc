#pragma once

#include <cstdint>
#include <string>

#include "core/apRectangle.h"
#include "tilemap/tmTileIndexRenderer.h"
#include "tilemap/tmTileMapUpdateMode.h"

namespace qv {

class TTileMap;
class TTileMapEngine;

// What the floating selection asks of a project's tile-map engine.
//
// Seam: the tile-map engine is not built yet and a project has none until
// it is, so these are never reached with a real engine; they give the
// answers of an engine that places no tiles. The tile mapping work replaces
// them with the engine's own services.

TTileMapUpdateMode getTileMapUpdateMode(const TTileMapEngine& engine);
// The engine's sync mode (maps of connected projects kept in step).
bool isTileMapSyncModeEnabled(const TTileMapEngine& engine);
// How map cells are labelled on the canvas.
TTileIndexDisplayMode getTileIndexDisplayMode(const TTileMapEngine& engine);
// The map of one layer and project frame, or null.
TTileMap* getTileMap(TTileMapEngine& engine, const std::string& layerId, int32_t frameIndex);
// The cells that cover a pixel area.
TRectangle getTileArea(const TTileMapEngine& engine, const TRectangle& pixelArea);
// The tile-aligned pixel area that covers a free pixel area.
TRectangle getTilePixelAreaFromFreePixelArea(const TTileMapEngine& engine, const TRectangle& pixelArea);

} // namespace qv
