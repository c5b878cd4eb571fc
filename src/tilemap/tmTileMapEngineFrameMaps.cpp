/*
 * Free functions through which frame copy and move operations reach a project's tile-map engine.
 * Each one passes its arguments unchanged to the engine member of the same name.
 */
#include "tilemap/tmTileMapEngineFrameMaps.h"

#include "tilemap/tmTileMapEngine.h"

namespace qv {

void copyMaps(TTileMapEngine& engine, int32_t fromIndex, int32_t toIndex) {
    engine.copyMaps(fromIndex, toIndex);
}

void moveMaps(TTileMapEngine& engine, const TItemMovement& movement, bool reverse) {
    engine.moveMaps(movement, reverse);
}

void moveLayerMaps(TTileMapEngine& engine, const std::string& layerId, const TItemMovement& movement,
                   bool reverse) {
    engine.moveLayerMaps(layerId, movement, reverse);
}

} // namespace qv
