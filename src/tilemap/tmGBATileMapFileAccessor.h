#pragma once

#include "tilemap/tmTileMapFileAccessor.h"

namespace qv {

// The GBA tile map (little-endian): width and height in cells as signed 32
// bits, then one 16-bit value per cell, row by row: bits 0-9 the tile index,
// bit 10 mirrorX, bit 11 mirrorY, bits 12-15 zero (ignored when read). The
// format has no signature.
class TGBATileMapFileAccessor : public TTileMapFileAccessor {
public:
    static constexpr int64_t kHeaderBytes = 8;
    // The largest tile index a cell can hold.
    static constexpr int32_t kMaxTileIndex = 1023;

    bool getInfo(const std::string&) override { return true; }
    std::string getFileExtension() const override { return "map"; }
    std::string getFileBoxDescription() const override;
    std::string getFileTypeId() const override { return "gbamap"; }
    // The stored width and height must be the map's and every cell must
    // arrive; otherwise the read error and the map is unchanged.
    bool loadFromFile(const std::string& fileName, TTileMap& tileMap) override;
    // A map that uses a tile index above kMaxTileIndex is refused.
    bool saveToFile(const std::string& fileName, const TTileMap& tileMap) override;
    bool loadFromFile(const std::string&, std::vector<TTileMap*>&) override { return false; }
    bool saveToFile(const std::string&, const std::vector<const TTileMap*>&) override { return false; }

    bool loadFromBytes(const std::vector<uint8_t>& bytes, const std::string& fileName, TTileMap& tileMap);
};

} // namespace qv
