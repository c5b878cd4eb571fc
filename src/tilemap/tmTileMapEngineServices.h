#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/apRectangle.h"
#include "platform/apPlatformTypes.h"
#include "tilemap/tmTileMapUpdateMode.h"

namespace qv {

class TBitmapBrush;
class TItemSelection;
class TProcessedOperation;
class TProject;
class TTileMapEngine;

// What the project-wide commands ask of a project's tile-map engine; each
// answers through the engine's own member.
TTileMapUpdateMode getTileMapUpdateMode(TTileMapEngine& engine);
void setTileMapUpdateMode(TTileMapEngine& engine, TTileMapUpdateMode mode);
bool isUsingConnectedProjects(TTileMapEngine& engine);
// False when a map cannot take the size.
bool setTileMapSize(TTileMapEngine& engine, int32_t columns, int32_t rows);
// Every map of the group from the pixels. When the library cannot take every
// block, maps and library stay as they were, sync mode goes off in the group
// (the maps no longer follow the pixels) and that is reported; false.
bool rebuildTileMaps(TTileMapEngine& engine);
// Tile width and height of a tile-map project; 1 x 1 when unknown.
TSize getTileSize(const TProject& project);
// Where getTileSize asks for the tile size of a tile-map project: the
// drawing framework's project parts, which the canvas installs at start-up.
// Answers TSize{0, 0} when it does not know.
using TTileSizeSource = TSize (*)(const TProject& project);
void setTileSizeSource(TTileSizeSource source);

// What bringing maps and tiles in step with whole-frame pixel changes gave:
// the step that undoes and redoes it (null: nothing recorded), or a failure
// (the library full, the many-tiles question declined, a member missing)
// after which maps, library and the changed pixels are as before the change.
struct TTileMapCanvasUpdate {
    std::unique_ptr<TProcessedOperation> operation;
    bool failed = false;
};

class TTileMappingUtils {
public:
    // After whole-frame pixel changes (scrolling frame contents, editing
    // pixel rows and columns) of the area in the frames of the layers.
    static TTileMapCanvasUpdate updateFromCanvasChanges(TProject& project, const TRectangle& area,
                                                        const std::vector<std::string>& layerIds,
                                                        const std::vector<int32_t>& frameIndexes);

    // The members below need the brush and the tool interaction, which live
    // above the engine: they are defined in tilemap/tmTileMappingUtils.cpp.

    // The brush's tile number from its picture: kept while the library tile
    // of that number shows it in some orientation, else the first tile that
    // matches (0 when none does); 65535 when the brush is not one tile in
    // size. A new number sends the brush-tile event.
    static void updateBrushTileIndex(TBitmapBrush& brush, TProject& project);
    // The brush becomes the tile delta places further in the library
    // (wrapping both ways); nothing unless it shows a tile. True when it did.
    static bool cycleBrushTile(TBitmapBrush& brush, TProject& project, int32_t delta);
    // Tiles take the empty tile's pixels (their codes stay), as one undo
    // step. Refused with an error box when a connected project is missing or
    // sync mode is off. True when a step was recorded.
    static bool emptyTiles(TProject& project, const std::vector<int32_t>& tileIndexes);
    // The selected tiles, or the focused one when none is selected.
    static bool emptySelectedTiles(TProject& project, const TItemSelection& selection);
    // Removes the tiles (their cells become empty, later tiles move down) as
    // one undo step; the same refusals. Tile 0 stays.
    static bool removeTiles(TProject& project, const std::vector<int32_t>& tileIndexes);
    static bool removeSelectedTiles(TProject& project, const TItemSelection& selection);
};

// Keeps the engine's update mode at a value while it lives; every way out
// restores the mode it found.
class TTileMapUpdateModeScope {
public:
    TTileMapUpdateModeScope(TTileMapEngine* engine, TTileMapUpdateMode mode);
    ~TTileMapUpdateModeScope();
    TTileMapUpdateModeScope(const TTileMapUpdateModeScope&) = delete;
    TTileMapUpdateModeScope& operator=(const TTileMapUpdateModeScope&) = delete;

private:
    TTileMapEngine* FEngine;
    TTileMapUpdateMode FPrevious = TTileMapUpdateMode::tmumModifyTiles;
};

class TTileMap;

// What the floating selection asks of the tile-map engine.

// The engine's sync mode (maps of connected projects kept in step).
bool isTileMapSyncModeEnabled(const TTileMapEngine& engine);
// The map of one layer and project frame, or null.
TTileMap* getTileMap(TTileMapEngine& engine, const std::string& layerId, int32_t frameIndex);
// The cells that cover a pixel area.
TRectangle getTileArea(const TTileMapEngine& engine, const TRectangle& pixelArea);
// The tile-aligned pixel area that covers a free pixel area.
TRectangle getTilePixelAreaFromFreePixelArea(const TTileMapEngine& engine, const TRectangle& pixelArea);

} // namespace qv
