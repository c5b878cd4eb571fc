/*
 * Writes tile maps as Construct JSON text. buildRunString turns the cells into a run-length
 * string, and each engine variant's buildMapJson wraps that string with the map's pixel and cell
 * size. buildDictionaryJson nests one such document per layer as an escaped JSON string value.
 * saveToFile and saveDictionary check the library and build the whole text before calling
 * writeText, so an exception while building leaves no file written. Each save clears FLastError
 * first, and every failure path leaves its message there.
 */
#include "tilemap/tmConstructJsonMapFileAccessor.h"

#include <algorithm>
#include <exception>
#include <span>

#include "appframe/laLanguageManagement.h"
#include "core/apSafeFileWriter.h"
#include "tilemap/tmTile.h"
#include "tilemap/tmTileLibrary.h"
#include "tilemap/tmTileMap.h"

namespace qv {

namespace constructJsonDetail {

// Tile 0 is written as -1 whatever its orientation. Other tiles are the decimal index followed by
// h for mirrorX and v for mirrorY, so tile 5 mirrored both ways gives "5hv".
std::string cellText(const TTileReference& cell) {
    if (cell.tileIndex == 0) return "-1";
    std::string text = std::to_string(cell.tileIndex);
    if (cell.orientation.mirrorX) text += 'h';
    if (cell.orientation.mirrorY) text += 'v';
    return text;
}

// A text as a JSON string: quotes, backslashes and control characters escaped.
std::string jsonString(const std::string& text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "\"";
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            out += "\\u00";
            out += kHex[u >> 4];
            out += kHex[u & 15];
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// Neither part is escaped: the key must be a plain literal, and the value must already be valid
// JSON, such as a number, an object built here, or a jsonString result.
std::string member(const char* key, const std::string& value) {
    return std::string("\"") + key + "\":" + value;
}

std::string member(const char* key, int64_t value) { return member(key, std::to_string(value)); }

} // namespace constructJsonDetail

// The single-map writers declare only that they need a library; the layer-dictionary constructors
// replace this set to add layer support.
TConstructJsonMapFileAccessor::TConstructJsonMapFileAccessor() {
    FOptions = TAccessorOptionsSet{TAccessorOptions::tmfaRequiresLibrary};
}

// Scans the cells row by row, so a run can continue from the end of one row into the next. For
// example, a row of 3,3,3,5h,0 gives "3x3,5h,-1". Cells of tile 0 with different orientations form
// separate runs that both print -1. A map with no cells gives an empty string.
std::string TConstructJsonMapFileAccessor::buildRunString(const TTileMap& map) {
    std::string runs;
    int64_t length = 0;
    TTileReference current;
    auto flush = [&] {
        if (length == 0) return;
        if (!runs.empty()) runs += ',';
        if (length > 1) runs += std::to_string(length) + "x";
        runs += constructJsonDetail::cellText(current);
    };
    for (int32_t y = 0; y < map.getHeight(); ++y)
        for (int32_t x = 0; x < map.getWidth(); ++x) {
            const TTileReference cell = *map.getTile(x, y);
            // The length guard keeps the default-constructed current from absorbing the first cell
            // when that cell happens to equal it.
            if (length > 0 && cell.tileIndex == current.tileIndex && cell.orientation == current.orientation) {
                ++length;
                continue;
            }
            flush();
            current = cell;
            length = 1;
        }
    // The loop flushes a run only when a different cell arrives, so the last run must be emitted
    // here.
    flush();
    return runs;
}

std::string TConstruct2JsonMapFileAccessor::getFileBoxDescription() const {
    return getText("STRING_CONST.fileBoxDescription.c2jsonTileMap");
}

std::string TConstruct2JsonMapFileAccessor::buildMapJson(const TTileMap& map) const {
    using namespace constructJsonDetail;
    // Without a library the pixel size is 0. saveToFile refuses before this point, so only direct
    // callers of buildMapJson can see the zeros.
    const int64_t tileWidth = FTileLibrary ? FTileLibrary->getTileWidth() : 0;
    const int64_t tileHeight = FTileLibrary ? FTileLibrary->getTileHeight() : 0;
    // The world size in pixels is the tile size times the cell count, so 16-pixel tiles on a
    // 20-cell-wide map give w 320. The run string goes in as an escaped JSON string.
    return "{" + member("c2", "true") + "," +
           member("w", "{" + member("x", 0) + "," + member("y", 0) + "," + member("w", tileWidth * map.getWidth()) +
                           "," + member("h", tileHeight * map.getHeight()) + "," + member("zi", 0) + "," +
                           member("hX", 0) + "," + member("hY", 0) + "}") +
           "," +
           member("data", "{" + member("w", map.getWidth()) + "," + member("h", map.getHeight()) + "," +
                              member("d", jsonString(buildRunString(map))) + "}") +
           "}";
}

std::string TConstruct3JsonMapFileAccessor::getFileBoxDescription() const {
    return getText("STRING_CONST.fileBoxDescription.c3jsonTileMap");
}

std::string TConstruct3JsonMapFileAccessor::buildMapJson(const TTileMap& map) const {
    using namespace constructJsonDetail;
    const int64_t tileWidth = FTileLibrary ? FTileLibrary->getTileWidth() : 0;
    const int64_t tileHeight = FTileLibrary ? FTileLibrary->getTileHeight() : 0;
    // Same shape as the Construct 2 document, with oX/oY for hX/hY and an empty fx array. Data
    // also carries the tile size and zero tile offsets and spacing.
    return "{" + member("c3", "true") + "," +
           member("w", "{" + member("x", 0) + "," + member("y", 0) + "," + member("w", tileWidth * map.getWidth()) +
                           "," + member("h", tileHeight * map.getHeight()) + "," + member("zi", 0) + "," +
                           member("oX", 0) + "," + member("oY", 0) + "," + member("fx", "[]") + "}") +
           "," +
           member("data", "{" + member("tw", tileWidth) + "," + member("th", tileHeight) + "," + member("tox", 0) +
                              "," + member("toy", 0) + "," + member("tsx", 0) + "," + member("tsy", 0) + "," +
                              member("w", map.getWidth()) + "," + member("h", map.getHeight()) + "," +
                              member("d", jsonString(buildRunString(map))) + "}") +
           "}";
}

TConstruct2JsonMapLayerDictionaryFileAccessor::TConstruct2JsonMapLayerDictionaryFileAccessor() {
    FOptions = TAccessorOptionsSet{TAccessorOptions::tmfaRequiresLibrary, TAccessorOptions::tmfaSupportsLayers};
}

std::string TConstruct2JsonMapLayerDictionaryFileAccessor::getFileBoxDescription() const {
    return getText("STRING_CONST.fileBoxDescription.c2jsonTileMapLayerDictionary");
}

TConstruct3JsonMapLayerDictionaryFileAccessor::TConstruct3JsonMapLayerDictionaryFileAccessor() {
    FOptions = TAccessorOptionsSet{TAccessorOptions::tmfaRequiresLibrary, TAccessorOptions::tmfaSupportsLayers};
}

std::string TConstruct3JsonMapLayerDictionaryFileAccessor::getFileBoxDescription() const {
    return getText("STRING_CONST.fileBoxDescription.c3jsonTileMapLayerDictionary");
}

// The list is walked from its end, so the last map in the list becomes Layer_0. Each map document
// is embedded as a JSON string, with its quotes escaped, not as a nested object.
std::string TConstructJsonMapFileAccessor::buildDictionaryJson(const std::vector<const TTileMap*>& tileMaps) const {
    using namespace constructJsonDetail;
    // Indented by four spaces per level, CR LF line breaks, no break at the end.
    std::string text = "{\r\n    \"c2dictionary\": true,\r\n    \"data\": {";
    int32_t k = 0;
    for (auto map = tileMaps.rbegin(); map != tileMaps.rend(); ++map, ++k) {
        text += k == 0 ? "\r\n" : ",\r\n";
        text += "        " + jsonString("Layer_" + std::to_string(k)) + ": " + jsonString(buildMapJson(**map));
    }
    // With no maps the data object closes on the same line, as "data": {}.
    text += k == 0 ? "}" : "\r\n    }";
    text += "\r\n}";
    return text;
}

bool TConstructJsonMapFileAccessor::saveToFile(const std::string& fileName, const TTileMap& tileMap) {
    FLastError.clear();
    if (!FTileLibrary) {
        FLastError = writeError(fileName);
        return false;
    }
    std::string text;
    try {
        text = buildMapJson(tileMap);
    } catch (const std::exception& failure) {
        FLastError = writeError(fileName) + "\r\n" + failure.what();
        return false;
    }
    return writeText(fileName, text);
}

bool TConstructJsonMapFileAccessor::saveDictionary(const std::string& fileName,
                                                   const std::vector<const TTileMap*>& tileMaps) {
    FLastError.clear();
    // One null map refuses the whole dictionary, because buildDictionaryJson dereferences every
    // entry.
    if (!FTileLibrary ||
        std::any_of(tileMaps.begin(), tileMaps.end(), [](const TTileMap* map) { return map == nullptr; })) {
        FLastError = writeError(fileName);
        return false;
    }
    std::string text;
    try {
        text = buildDictionaryJson(tileMaps);
    } catch (const std::exception& failure) {
        FLastError = writeError(fileName) + "\r\n" + failure.what();
        return false;
    }
    return writeText(fileName, text);
}

bool TConstructJsonMapFileAccessor::writeText(const std::string& fileName, const std::string& text) {
    std::string reason;
    // The text's bytes are passed unchanged as a byte span. On failure, the reason writeFileSafely
    // gives is appended under the write error.
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    if (writeFileSafely(fileName, std::span<const uint8_t>(bytes, text.size()), reason)) return true;
    FLastError = writeError(fileName) + "\r\n" + reason;
    return false;
}

} // namespace qv
