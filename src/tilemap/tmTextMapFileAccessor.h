#pragma once

#include "tilemap/tmTileMapFileAccessor.h"

namespace qv {

// The text map, written only: one line per map row, the row's tile indexes
// in decimal separated by "," with no spaces, every line ended by CR LF;
// orientations are not written.
class TTextMapFileAccessor : public TTileMapFileAccessor {
public:
    bool getInfo(const std::string&) override { return true; }
    std::string getFileExtension() const override { return "txm"; }
    std::string getFileBoxDescription() const override;
    std::string getFileTypeId() const override { return "txtmap"; }
    // Not readable: false.
    bool loadFromFile(const std::string&, TTileMap&) override { return false; }
    bool saveToFile(const std::string& fileName, const TTileMap& tileMap) override;
    bool loadFromFile(const std::string&, std::vector<TTileMap*>&) override { return false; }
    bool saveToFile(const std::string&, const std::vector<const TTileMap*>&) override { return false; }

    // The file's text for a map.
    static std::string toText(const TTileMap& tileMap);
};

} // namespace qv
