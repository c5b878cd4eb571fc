#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class ITileLibrary;
class TTileMap;

// What a tile-map format needs: the tile library (handed over in
// tileLibrary before writing), or all layers of one frame in one file.
enum class TAccessorOptions { tmfaRequiresLibrary, tmfaSupportsLayers };

// A set of TAccessorOptions, one bit per value in declaration order.
class TAccessorOptionsSet {
public:
    TAccessorOptionsSet() = default;
    TAccessorOptionsSet(std::initializer_list<TAccessorOptions> options) {
        for (TAccessorOptions option : options)
            FBits = static_cast<uint8_t>(FBits | bit(option));
    }
    bool contains(TAccessorOptions option) const { return (FBits & bit(option)) != 0; }
    bool empty() const { return FBits == 0; }
    uint8_t toByte() const { return FBits; }

private:
    static uint8_t bit(TAccessorOptions option) {
        return static_cast<uint8_t>(1u << static_cast<int>(option));
    }
    uint8_t FBits = 0;
};

// One tile-map format: its name, extension and type id, and the reading and
// writing of one map or of the maps of one frame's layers. The registry owns
// one of each and shares it; between calls it keeps only lastError and the
// library handed over. A false answer leaves the reason in lastError.
//
// Map files are read as hostile: sizes are checked against the file and the
// map before anything is copied, and a refused file leaves the map unchanged.
class TTileMapFileAccessor {
public:
    virtual ~TTileMapFileAccessor();

    // Whether the file is of this format.
    virtual bool getInfo(const std::string& fileName) = 0;
    // Without the dot.
    virtual std::string getFileExtension() const = 0;
    virtual std::string getFileBoxDescription() const = 0;
    virtual std::string getFileTypeId() const = 0;
    // The map already has the size of the stored map.
    virtual bool loadFromFile(const std::string& fileName, TTileMap& tileMap) = 0;
    virtual bool saveToFile(const std::string& fileName, const TTileMap& tileMap) = 0;
    virtual bool loadFromFile(const std::string& fileName, std::vector<TTileMap*>& tileMaps) = 0;
    virtual bool saveToFile(const std::string& fileName, const std::vector<const TTileMap*>& tileMaps) = 0;

    const std::string& getLastError() const { return FLastError; }
    TAccessorOptionsSet getOptions() const { return FOptions; }
    const std::shared_ptr<ITileLibrary>& getTileLibrary() const { return FTileLibrary; }
    void setTileLibrary(std::shared_ptr<ITileLibrary> tileLibrary) { FTileLibrary = std::move(tileLibrary); }

protected:
    // The texts of a failure: the translated text, a line break and the file name.
    static std::string openError(const std::string& fileName);
    static std::string readError(const std::string& fileName);
    static std::string writeError(const std::string& fileName);

    std::string FLastError;
    TAccessorOptionsSet FOptions;
    std::shared_ptr<ITileLibrary> FTileLibrary;
};

// The whole content of a file when it is at most maxBytes long; false when
// it cannot be opened (openFailed set), cannot be read or is longer. Shared
// by the map readers, so that a file's own sizes never drive an allocation.
bool readMapFileBytes(const std::string& fileName, int64_t maxBytes, std::vector<uint8_t>& bytes,
                      bool& openFailed);

} // namespace qv
