/*
 * Free functions that pass palette and gradient forwarding straight on to the tile-map engine's
 * members of the same name, so callers need only a reference to the engine.
 */
#include "tilemap/tmTileMapEngineForwarding.h"

#include "tilemap/tmTileMapEngine.h"

namespace qv {

void forwardPaletteChange(TTileMapEngine& engine, const std::string& layerId, int32_t frameIndex,
                          const TRGBTable8& palette, TFramePaletteStorageMode storageMode) {
    engine.forwardPaletteChange(layerId, frameIndex, palette, storageMode);
}

void forwardGradients(TTileMapEngine& engine) {
    engine.forwardGradients();
}

} // namespace qv
