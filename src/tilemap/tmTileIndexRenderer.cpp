#include "tilemap/tmTileIndexRenderer.h"

namespace qv {

void TTileIndexRenderer::render(const TRectangle&, TBaseBitmap&, const ICanvasViewInformation&) {}

void TTileIndexRenderer::resetBrushTiles() {
    FBrushTileIndices.clear();
    FBrushIndicesLibraryHash = 0;
}

} // namespace qv
