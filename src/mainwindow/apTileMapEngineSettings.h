#pragma once

// What the tile and engine settings dialogs compute and apply, without
// widgets: the dialogs call these, and so do tests.

#include <cstdint>
#include <string>

#include "platform/apPlatformTypes.h"

namespace qv {

class TProject;
class TTile;
class TTileMapEngine;

// The tile code as the tile settings dialog shows it: "$" and four
// hexadecimal digits (values are cut to 0 .. 65535).
std::string tileCodeHexText(int32_t code);
// The tile's code becomes the value (0 .. 65535); not an undo step.
void applyTileCode(TTile& tile, int32_t code);

// The values the engine settings dialog edits.
struct TTileMapEngineSettingsValues {
    int32_t tileWidth = 16;
    int32_t tileHeight = 16;
    bool mirrorX = false;
    bool mirrorY = false;
    // The colour index that fills tile 0 (the library's background colour).
    int32_t tile0Color = 0;
};
inline constexpr int32_t kMinTileSize = 4;
inline constexpr int32_t kMaxTileSizeInDialog = 256;

// The values the dialog shows first: a tile-map project's own settings; for
// another project the default tile size, no mirroring and a proposed tile 0
// colour (the transparent colour; without one, with the alpha plane the
// entry nearest to white searched from the end of the active layer's first
// frame's palette, else the layer stack's background colour index).
TTileMapEngineSettingsValues getInitialEngineSettings(const TProject& project);
// With the alpha plane: whether the index is not white on the active layer
// (edges would flicker); always false without alpha.
bool isTile0ColorWarningShown(const TProject& project, int32_t tile0Color);

// The canvas size grown to whole tiles (each side to the next multiple).
TSize tileAlignedCanvasSize(TSize size, int32_t tileWidth, int32_t tileHeight);

// Changing a tile-map project's settings turns off a mirroring that was
// allowed: maps that use it need a repair, which the user is told first.
bool isMirrorRepairNoticeNeeded(const TTileMapEngine& engine, bool mirrorX, bool mirrorY);
// Applies mirroring and tile 0 colour to a tile-map project (the tile size
// stays): with the alpha plane every connected project's layers take the
// colour as transparent colour; the maps are drawn again and the library's
// duplicate marks refreshed; every connected project is marked as changed.
void applyEngineSettings(TProject& project, const TTileMapEngineSettingsValues& values);

// Turns an ordinary project into a tile-map project: the canvas grows to
// whole tiles (anchored top left, new pixels in the transparent colour),
// opaque layers of a project without alpha get the tile 0 colour as
// background, the layers take it as transparent colour, and the maps and
// library are made from the pixels. The history is cleared (there is no way
// back but turning the project into an ordinary one). Empty on success; on
// failure the text says why and the project is as it was.
// canvasResized tells the caller to refresh the views' sizes.
std::string convertIntoTileMapProject(TProject& project, const TTileMapEngineSettingsValues& values,
                                      bool& canvasResized);

} // namespace qv
