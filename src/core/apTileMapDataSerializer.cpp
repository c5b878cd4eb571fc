#include "core/apTileMapDataSerializer.h"

namespace qv {

std::string TTileMapDataSerializer::write(const std::string& /*layerId*/, const TTileMap* /*map*/,
                                          const TRectangle& /*area*/, int32_t /*frameIndex*/) {
    (void)FFileWriter;
    return {};
}

std::string TTileMapDataDeserializer::read(TTileMapEngine& /*tileMapEngine*/) {
    (void)FFileReader;
    return {};
}

} // namespace qv
