#pragma once

// The tile library commands of the tile set window, each one undo step of
// the project's history, and the brush's part in tile mapping (picking a
// library tile as the brush). They need the brush and the running tool
// interaction, so they sit above the engine (with the main window's model
// code); the engine reaches the brush through the hook installed by
// registerTileMappingUtils. The TTileMappingUtils members that need the
// same are defined in this unit's .cpp.

#include <cstdint>
#include <string>

#include "tilemap/tmTileMapEngineServices.h"

namespace qv {

class TBitmapBrush;
class TProject;

class TTileSetCommands {
public:
    // Why the library of the project cannot change now (a connected project
    // not loaded, sync mode off), or empty.
    static std::string checkLibraryChange(TProject& project);
    // Moves tile start to position destination (both 1 .. count - 1 and
    // different; anything else is ignored); the maps follow. A refusal is
    // shown as an error box. True when the step was recorded.
    static bool moveTile(TProject& project, int32_t start, int32_t destination);
    // A copy of the empty tile, or of the tile at position, inserted at
    // position (1 .. count - 1); the later tiles move up by one.
    static bool insertEmptyTile(TProject& project, int32_t position);
    static bool insertDuplicateTile(TProject& project, int32_t position);
    // The tiles equal to the one at index become the lowest of them.
    static bool joinDuplicateTiles(TProject& project, int32_t index);
    // After any library change: the group is unsaved, the duplicate marks
    // are fresh, every map is drawn into the pixels again and the windows
    // are told.
    static void updateAfterLibraryChange(TProject& project);
    // The brush becomes the library tile (its picture, tile number and the
    // project's colour tables); with autoActivatePlaceMode the engine goes
    // into tile placing. False (brush unchanged) for an index outside the
    // library.
    static bool useTileAsBrush(TBitmapBrush& brush, TProject& project, int32_t tileIndex,
                               bool autoActivatePlaceMode);
};

// Lets the engine's brush handler keep the current brush's tile number.
void registerTileMappingUtils();

} // namespace qv
