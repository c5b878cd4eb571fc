#include "tilemap/tmTileMapEngineServices.h"

namespace qv {

TTileMapUpdateMode getTileMapUpdateMode(const TTileMapEngine&) {
    return TTileMapUpdateMode::tmumResynchronize;
}

bool isTileMapSyncModeEnabled(const TTileMapEngine&) {
    return false;
}

TTileIndexDisplayMode getTileIndexDisplayMode(const TTileMapEngine&) {
    return TTileIndexDisplayMode::tidmNone;
}

TTileMap* getTileMap(TTileMapEngine&, const std::string&, int32_t) {
    return nullptr;
}

TRectangle getTileArea(const TTileMapEngine&, const TRectangle&) {
    return TRectangle::emptyRectangle();
}

TRectangle getTilePixelAreaFromFreePixelArea(const TTileMapEngine&, const TRectangle& pixelArea) {
    return pixelArea;
}

} // namespace qv
