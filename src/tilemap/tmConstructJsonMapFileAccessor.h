#pragma once

#include <string>
#include <vector>

#include "tilemap/tmTileMapFileAccessor.h"

namespace qv {

// The JSON tile-map data of the Construct game engines, written only. A map
// is a document of its size in pixels and cells and a run string of its
// cells ("3x5,5h,-1": runs of equal cells row by row, tile 0 as -1, mirror
// X as "h", mirror Y as "v"). The single-map writers write one map; the
// dictionary writers write all layer maps of one frame as "Layer_0" (the
// bottom layer) upwards. They need the library for the tile size; reading
// reads nothing.
class TConstructJsonMapFileAccessor : public TTileMapFileAccessor {
public:
    bool getInfo(const std::string&) override { return true; }
    std::string getFileExtension() const override { return "json"; }
    bool loadFromFile(const std::string&, TTileMap&) override { return true; }
    bool saveToFile(const std::string& fileName, const TTileMap& tileMap) override;
    bool loadFromFile(const std::string&, std::vector<TTileMap*>&) override { return false; }
    bool saveToFile(const std::string&, const std::vector<const TTileMap*>&) override { return false; }

    static std::string buildRunString(const TTileMap& map);
    // The document of one map, without whitespace.
    virtual std::string buildMapJson(const TTileMap& map) const = 0;

protected:
    TConstructJsonMapFileAccessor();
    // The dictionary document of the maps (top layer first in the list).
    std::string buildDictionaryJson(const std::vector<const TTileMap*>& tileMaps) const;
    bool saveDictionary(const std::string& fileName, const std::vector<const TTileMap*>& tileMaps);
    // Writes the text; false with the reason in lastError.
    bool writeText(const std::string& fileName, const std::string& text);
};

class TConstruct2JsonMapFileAccessor : public TConstructJsonMapFileAccessor {
public:
    std::string getFileBoxDescription() const override;
    std::string getFileTypeId() const override { return "c2jsonTileMap"; }
    std::string buildMapJson(const TTileMap& map) const override;
};

class TConstruct2JsonMapLayerDictionaryFileAccessor : public TConstruct2JsonMapFileAccessor {
public:
    TConstruct2JsonMapLayerDictionaryFileAccessor();
    std::string getFileBoxDescription() const override;
    std::string getFileTypeId() const override { return "c2jsonTileMapLayerDictionary"; }
    bool saveToFile(const std::string&, const TTileMap&) override { return false; }
    bool saveToFile(const std::string& fileName, const std::vector<const TTileMap*>& tileMaps) override {
        return saveDictionary(fileName, tileMaps);
    }
};

class TConstruct3JsonMapFileAccessor : public TConstructJsonMapFileAccessor {
public:
    std::string getFileBoxDescription() const override;
    std::string getFileTypeId() const override { return "c3jsonTileMap"; }
    std::string buildMapJson(const TTileMap& map) const override;
};

class TConstruct3JsonMapLayerDictionaryFileAccessor : public TConstruct3JsonMapFileAccessor {
public:
    TConstruct3JsonMapLayerDictionaryFileAccessor();
    std::string getFileBoxDescription() const override;
    std::string getFileTypeId() const override { return "c3jsonTileMapLayerDictionary"; }
    bool saveToFile(const std::string&, const TTileMap&) override { return false; }
    bool saveToFile(const std::string& fileName, const std::vector<const TTileMap*>& tileMaps) override {
        return saveDictionary(fileName, tileMaps);
    }
};

} // namespace qv
