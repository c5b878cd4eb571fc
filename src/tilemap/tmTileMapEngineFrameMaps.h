#pragma once

#include <cstdint>
#include <string>

namespace qv {

class TItemMovement;
class TTileMapEngine;

// What the frame structure operations ask of a project's tile-map engine:
// its maps follow the frames when frames are copied or moved.

// TTileMapEngine.copyMaps: the map of one frame over another, in every layer.
void copyMaps(TTileMapEngine& engine, int32_t fromIndex, int32_t toIndex);
// TTileMapEngine.moveMaps: the maps of every layer reordered like the frames.
void moveMaps(TTileMapEngine& engine, const TItemMovement& movement, bool reverse);
// TTileMapLayer.moveMaps of the map layer of one project layer.
void moveLayerMaps(TTileMapEngine& engine, const std::string& layerId, const TItemMovement& movement,
                   bool reverse);

} // namespace qv
