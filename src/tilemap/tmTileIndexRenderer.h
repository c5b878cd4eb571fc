#pragma once

#include <cstdint>
#include <unordered_set>

#include "core/apRectangle.h"

namespace qv {

class ICanvasViewInformation;
class TBaseBitmap;
class TProject;

// How the tile-map engine labels map cells on the canvas.
enum class TTileIndexDisplayMode { tidmNone, tidmAll, tidmDuplicates, tidmBrush, tidmMirrored };

// Writes the tile index of each map cell of the active layer into the cell's
// top-left corner on the canvas.
//
// Seam: the labels need the tile-map engine, its library and the bitmap
// font, none of which exist yet; so far this keeps the brush tile set the
// overlay resets and draws nothing. The tile mapping work completes it.
class TTileIndexRenderer {
public:
    explicit TTileIndexRenderer(const TProject* project) : FProject(project) {}

    void render(const TRectangle& area, TBaseBitmap& canvasBitmap,
                const ICanvasViewInformation& canvasViewInformation);
    // The brush tile set is computed again at the next render.
    void resetBrushTiles();
    int32_t getBrushIndicesLibraryHash() const { return FBrushIndicesLibraryHash; }

private:
    const TProject* FProject;
    std::unordered_set<int32_t> FBrushTileIndices;
    int32_t FBrushIndicesLibraryHash = 0;
};

} // namespace qv
