#include "tilemap/tmTileMapEngineProjectServices.h"

namespace qv {

TProjectPartPtr<TTileMapEngine> createTileMapEngine(TProject& /*project*/) {
    return noProjectPart<TTileMapEngine>();
}

bool initializeTileMapEngine(TTileMapEngine& /*engine*/, TProject& /*project*/, int32_t /*mapWidth*/,
                             int32_t /*mapHeight*/, int32_t /*tileWidth*/, int32_t /*tileHeight*/,
                             bool /*alphaEnabled*/) {
    return false;
}

void cropTileMaps(TTileMapEngine& /*engine*/, const TRectangle& /*tileArea*/) {}

void rotateTileMaps(TTileMapEngine& /*engine*/, TRotationMode /*rotation*/) {}

void flipTileMaps(TTileMapEngine& /*engine*/, TFlipMode /*flipMode*/) {}

void enableTileMapAlpha(TTileMapEngine& /*engine*/, bool /*enable*/, int32_t /*alphaBitDepth*/) {}

const TGrid* getTileMapGrid(const TTileMapEngine& /*engine*/) {
    return nullptr;
}

} // namespace qv
