#pragma once

#include "tilemap/tmTileMapFileAccessor.h"

namespace qv {

// STM, the program's own raw map format (little-endian): "STMP", the width
// and the height in cells as 16 bits each, then every cell as the four bytes
// of the map memory (tile index, mirrorX, mirrorY), row by row. The project
// file keeps each map of a tile-map project as such a member.
class TSimpleMapFileAccessor : public TTileMapFileAccessor {
public:
    static constexpr int64_t kHeaderBytes = 8;

    bool getInfo(const std::string& fileName) override;
    std::string getFileExtension() const override { return "stm"; }
    std::string getFileBoxDescription() const override;
    std::string getFileTypeId() const override { return "stm"; }
    // The stored width and height must be the map's; the map is unchanged
    // unless every cell arrived. Mirror bytes are made 0 or 1; tile indexes
    // are kept as stored.
    bool loadFromFile(const std::string& fileName, TTileMap& tileMap) override;
    // Maps wider or higher than 65535 cells do not fit the header: refused.
    bool saveToFile(const std::string& fileName, const TTileMap& tileMap) override;
    // Lists of maps are not supported: false, lastError kept.
    bool loadFromFile(const std::string&, std::vector<TTileMap*>&) override { return false; }
    bool saveToFile(const std::string&, const std::vector<const TTileMap*>&) override { return false; }

    // The same on the bytes of a file (the project file's members).
    bool loadFromBytes(const std::vector<uint8_t>& bytes, const std::string& fileName, TTileMap& tileMap);
};

} // namespace qv
