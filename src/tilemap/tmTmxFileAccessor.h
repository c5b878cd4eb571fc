#pragma once

#include <string>
#include <vector>

#include "tilemap/tmTile.h"
#include "tilemap/tmTileMapFileAccessor.h"

namespace qv {

// The XML map of tile map editors (".tmx"), written only: one orthogonal
// map whose tile set is the library picture written by the library export
// (tile k at position k, line by line, tile 0 first), one layer per map of
// the list from the bottom layer up, the cells as base64 of little-endian
// 32-bit numbers (0 for tile 0, else index + 1, bit 31 mirror X, bit 30
// mirror Y). Tiles with a code carry it as a "code" property. Needs the
// library; reading reads nothing.
class TTmxFileAccessor : public TTileMapFileAccessor {
public:
    TTmxFileAccessor();

    bool getInfo(const std::string&) override { return true; }
    std::string getFileExtension() const override { return "tmx"; }
    std::string getFileBoxDescription() const override;
    std::string getFileTypeId() const override { return "tmxmap"; }
    bool loadFromFile(const std::string&, TTileMap&) override { return true; }
    // The map as the only layer.
    bool saveToFile(const std::string& fileName, const TTileMap& tileMap) override;
    bool loadFromFile(const std::string&, std::vector<TTileMap*>&) override { return false; }
    // The maps top layer first, all of one size. False with the reason in
    // lastError when there is no library or no map, or the file cannot be
    // written (the old file then stays).
    bool saveToFile(const std::string& fileName, const std::vector<const TTileMap*>& tileMaps) override;

    // The document's text (UTF-8), for the writer and the tests.
    std::string buildDocument(const std::vector<const TTileMap*>& tileMaps) const;
    // The cell number of one cell.
    static uint32_t cellNumber(const TTileReference& cell);
    // A layer opacity (0..100) as a decimal fraction in its shortest form.
    static std::string opacityText(int32_t opacity);
};

} // namespace qv
