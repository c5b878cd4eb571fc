#include "tilemap/tmTileMapEngineFrameMaps.h"

namespace qv {

void copyMaps(TTileMapEngine& /*engine*/, int32_t /*fromIndex*/, int32_t /*toIndex*/) {}

void moveMaps(TTileMapEngine& /*engine*/, const TItemMovement& /*movement*/, bool /*reverse*/) {}

void moveLayerMaps(TTileMapEngine& /*engine*/, const std::string& /*layerId*/,
                   const TItemMovement& /*movement*/, bool /*reverse*/) {}

} // namespace qv
