#pragma once

// What the tile set window computes without widgets: where each library
// tile lies in its grid, which tile a point hits, the window's zoom steps,
// the zoom of the enlarged tile view, and the memory of what the grid
// showed when it was last drawn (so that only changed cells are drawn).

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "core/apGlobalDefinitions.h"
#include "core/apMath2d.h"
#include "core/apRectangle.h"

namespace qv {

class ITileLibrary;

// The grid of the library: tile i lies in column i mod columns, row i div
// columns; every cell is tile size times pixel size.
struct TTileSetGridLayout {
    int32_t tileCount = 0;
    int32_t columns = 1;
    int32_t rows = 0;
    int32_t cellWidth = 1;
    int32_t cellHeight = 1;

    // fixedColumns > 0: that many columns; otherwise as many whole cells
    // as availableWidth holds. At least one column either way.
    static TTileSetGridLayout make(int32_t tileCount, int32_t tileWidth, int32_t tileHeight, TPoint pixelSize,
                                   int32_t fixedColumns, int32_t availableWidth);
    int32_t getBitmapWidth() const { return columns * cellWidth; }
    int32_t getBitmapHeight() const { return rows * cellHeight; }
    // The cell of grid position index (a tile or a placeholder cell); empty
    // for a negative index.
    TRectangle getCellArea(int32_t index) const;
    // The grid position under a bitmap position; -1 outside the bitmap.
    // Positions at or above tileCount are placeholder cells, no tile.
    int32_t getTileIndexAt(const TFloatPoint& bitmapPos) const;
    // The tile under the position, or -1 (outside, or a placeholder cell).
    int32_t getTileAt(const TFloatPoint& bitmapPos) const;
};

// The window's zoom scroll bar: positions -9 .. 9.
class TTileSetZoom {
public:
    static constexpr int32_t cMinPosition = -9;
    static constexpr int32_t cMaxPosition = 9;
    // 1 + p / 10 below 0 (0.1 .. 0.9), p + 1 from 0 (1 .. 10).
    static float scaleOfPosition(int32_t position);
    // The position that gives a stored factor back (0 counts as 1).
    static int32_t positionOfScale(float factor);
    // "3x" from 1 up, "70%" below.
    static std::string scaleText(float scale);
};

// The zoom of the enlarged view of one tile (tile width w and height h in
// tile pixels, pixel size of the project, scale of the grid view).
class TTileZoom {
public:
    // The zoom asked of the view: four times the grid scale (at least 1),
    // raised so that the smaller side shows at least 64 pixels.
    static int32_t requestedZoom(float frameScale, int32_t tileWidth, int32_t tileHeight);
    // What the view makes of it: at least 128 pixels wide, at most 256 (and
    // never below 1, so that a tile wider than 256 still shows).
    static int32_t shownZoom(int32_t zoom, int32_t tileWidth, TPoint pixelSize);
    // The screen position of the view for a cursor at (x, y): right of and
    // below the cursor unless that leaves the desktop.
    static TPoint placement(TPoint cursor, TPoint windowSize, TPoint desktopSize);
};

// What the grid showed when it was last drawn: per tile index the selection
// state, the duplicate mark and the content hash, and the library and
// colour table of the last full drawing.
class TTileSetRenderState {
public:
    static constexpr int32_t cCapacity = 16385;

    TTileSetRenderState();
    // The next drawing is a full one.
    void reset();
    // A full drawing is needed: another library, or another colour (the
    // fourth byte of each entry is ignored).
    bool needsUpdate(const ITileLibrary* library, const TRGBTable8& rgbTable) const;
    // The cell of index must be drawn again.
    bool needsUpdate(int32_t index, bool selected, bool hasDuplicate, uint32_t hash) const;
    void storeState(int32_t index, bool hasDuplicate, uint32_t hash);
    void storeSelection(int32_t index, bool selected);
    void storeInstance(const std::shared_ptr<ITileLibrary>& library, const TRGBTable8& rgbTable);

private:
    std::unique_ptr<std::array<bool, cCapacity>> FSelections;
    std::unique_ptr<std::array<bool, cCapacity>> FDuplications;
    std::unique_ptr<std::array<uint32_t, cCapacity>> FHashes;
    TRGBTable8 FRGBTable{};
    std::weak_ptr<ITileLibrary> FTileLibrary;
};

} // namespace qv
