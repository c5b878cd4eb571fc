#pragma once

namespace qv {

// What a change of pixels does in a tile-map project: place whole tiles,
// modify the tiles of the library, or bring maps and pixels in step again.
enum class TTileMapUpdateMode { tmumPlaceTiles, tmumModifyTiles, tmumResynchronize };

} // namespace qv
