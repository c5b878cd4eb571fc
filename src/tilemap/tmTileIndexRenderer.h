#pragma once

#include <cstdint>
#include <unordered_set>

#include "core/apColorTypes.h"
#include "core/apRectangle.h"

namespace qv {

class ICanvasViewInformation;
class ITileIndexSource;
class TBaseBitmap;
class TProject;

// Writes the tile index of each map cell of the active layer into the
// cell's top-left corner on a view's canvas, outlined in black, in a colour
// that tells whether the tile is part of the brush, has duplicates or is
// mirrored. Cells too narrow for their label, and every cell at a zoom where
// the font does not fit the cell's height, get none.
class TTileIndexRenderer {
public:
    explicit TTileIndexRenderer(const TProject* project);

    // Labels over the cells that cover the project area, read from the
    // project's tile index source.
    void render(const TRectangle& area, TBaseBitmap& canvasBitmap,
                const ICanvasViewInformation& canvasViewInformation);
    // The same from a given source.
    void render(const ITileIndexSource& source, const TRectangle& area, TBaseBitmap& canvasBitmap,
                const ICanvasViewInformation& canvasViewInformation);
    // Forgets the brush's tiles; the next render looks them up again.
    void resetBrushTiles();
    bool isBrushTile(int32_t tileIndex) const { return FBrushTileIndices.count(tileIndex) != 0; }

    // Brush tiles magenta, else tiles with duplicates red, else mirrored
    // entries orange, else gray.
    static TPixelARGB labelColor(bool inBrush, bool hasDuplicate, bool mirrored);
    // Sum over the tiles of (index + 1) x hash, wrapping at 32 bits.
    static uint32_t libraryHash(const ITileIndexSource& source);

private:
    // Looks up the brush's tiles again when the library changed.
    void updateBrushTileIndices(const ITileIndexSource& source);

    const TProject* FProject;
    std::unordered_set<int32_t> FBrushTileIndices;
    // The library hash the brush tiles were found for; 0: not looked up.
    uint32_t FBrushIndicesLibraryHash = 0;
};

} // namespace qv
