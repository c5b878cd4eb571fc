#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/apColorTypes.h"
#include "platform/apPlatformTypes.h"

namespace qv {

class TBaseBitmap;
class TProject;

// Which map cells get a tile index label on the canvas.
enum class TTileIndexDisplayMode { tidmNone, tidmAll, tidmDuplicates, tidmBrush, tidmMirrored };

// One entry of a tile map as the labels read it.
struct TTileIndexEntry {
    int32_t tileIndex = 0;
    // The entry's orientation mirrors the tile.
    bool mirrored = false;
};

// What the tile index display reads of a tile-map project for its active
// layer and frame: the engine's display and sync modes, tile size and maps,
// the tile library, the tiles the current brush consists of, and the font
// manager's system font to write the labels with (a source answers the three
// font questions with TSystemFontLabels of tools/framework/foFontManager).
// The program's factory (tilemap/tmEngineTileIndexSource) serves a project
// from its tile-map engine; it is installed at start-up.
class ITileIndexSource {
public:
    virtual ~ITileIndexSource() = default;

    virtual TTileIndexDisplayMode getDisplayMode() const = 0;
    // The engine keeps the maps in step with the pixels.
    virtual bool isSyncModeEnabled() const = 0;
    // Tile width and height in project pixels.
    virtual TSize getTileSize() const = 0;
    // The active layer has a map for the active frame.
    virtual bool hasTileMap() const = 0;
    // The entry of the active layer's map at cell (x, y); false: none.
    virtual bool getEntry(int32_t x, int32_t y, TTileIndexEntry& entry) const = 0;
    // The map of an active floating selection for the active layer and frame,
    // when it holds one, and the cell its top-left lies on.
    virtual bool hasFloatingTileMap() const = 0;
    virtual TPoint getFloatingTileOrigin() const = 0;
    // The entry at cell (x, y) of the floating map; false outside it.
    virtual bool getFloatingEntry(int32_t x, int32_t y, TTileIndexEntry& entry) const = 0;

    // The tile library: tiles 0 .. count - 1, each with its content hash and
    // whether another tile of the library has the same content.
    virtual int32_t getTileCount() const = 0;
    virtual uint32_t getTileHash(int32_t tileIndex) const = 0;
    // False when the library has no such tile.
    virtual bool getTileHasDuplicate(int32_t tileIndex, bool& hasDuplicate) const = 0;
    // The indexes of the first tiles matching the current brush's frames,
    // and the brush's own tile number (0: none).
    virtual std::vector<int32_t> findBrushTileIndices() const = 0;
    virtual int32_t getBrushTileNumber() const = 0;

    // The system font, with 2 pixels between characters.
    virtual int32_t getFontHeight() const = 0;
    virtual int32_t getTextWidth(const std::string& text) const = 0;
    // Draws the text's glyph pixels opaque in the colour, top-left at (x, y).
    virtual void renderText(TBaseBitmap& bitmap, int32_t x, int32_t y, const std::string& text,
                            TPixelARGB color) const = 0;
};

using TTileIndexSourceFactory = std::function<std::unique_ptr<ITileIndexSource>(const TProject& project)>;
void setTileIndexSourceFactory(TTileIndexSourceFactory factory);
// The source of the project's tile indexes; null without a factory or when
// the factory has none for the project.
std::unique_ptr<ITileIndexSource> createTileIndexSource(const TProject& project);

} // namespace qv
