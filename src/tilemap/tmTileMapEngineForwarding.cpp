#include "tilemap/tmTileMapEngineForwarding.h"

namespace qv {

void forwardPaletteChange(TTileMapEngine& /*engine*/, const std::string& /*layerId*/, int32_t /*frameIndex*/,
                          const TRGBTable8& /*palette*/, TFramePaletteStorageMode /*storageMode*/) {}

void forwardGradients(TTileMapEngine& /*engine*/) {}

} // namespace qv
