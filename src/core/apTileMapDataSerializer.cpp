#include "core/apTileMapDataSerializer.h"

namespace qv {

namespace {

const char* const kNotBuilt = "Tile-map records cannot be kept: tile mapping is not available.";

} // namespace

std::string TTileMapDataSerializer::write(const std::string& /*layerId*/, const TTileMap* /*map*/,
                                          const TRectangle& /*area*/, int32_t /*frameIndex*/) {
    (void)FFileWriter;
    return kNotBuilt;
}

std::string TTileMapDataDeserializer::read(TTileMapEngine& /*tileMapEngine*/) {
    (void)FFileReader;
    return kNotBuilt;
}

} // namespace qv
