/*
 * Turns tile maps and the tile library into a TMX text document and writes it to disk.
 * buildDocument assembles the whole XML in memory from the library (tile size, sheet layout, tile
 * codes) and from each map (size, name, opacity, cells), using cellNumber and opacityText for cell
 * and layer values. saveToFile checks for a library and non-null maps, builds the text and hands
 * its bytes to writeFileSafely; any failure, thrown or reported, ends up in FLastError with its
 * reason.
 */
#include "tilemap/tmTmxFileAccessor.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <span>

#include "appframe/laLanguageManagement.h"
#include "core/apSafeFileWriter.h"
#include "tilemap/tmMapExportText.h"
#include "tilemap/tmTileLibrary.h"
#include "tilemap/tmTileMap.h"

namespace qv {

namespace tmxWriterDetail {

// Tiles per line when the library was never exported as one picture: the
// layout of a sheet whose lines are at most 16,384 pixels wide.
int32_t tilesPerLineOf(const ITileLibrary& library) {
    // A stored tiles-per-line value wins; otherwise the width is clamped to at least 1 so the
    // division cannot be by zero. Example: tile width 24 and 1000 tiles give 16384 / 24 = 682 per
    // line; 10 tiles give 10; no tiles still give 1.
    if (library.getTilesPerLine() > 0) return library.getTilesPerLine();
    const int32_t width = std::max(1, library.getTileWidth());
    return std::max(1, std::min(library.getTileCount(), 16384 / width));
}

// Each attribute starts with a space so calls chain straight after the element name; text values
// go through escapeXmlText, while numbers need no escaping.
std::string attribute(const char* name, const std::string& value) {
    return std::string(" ") + name + "=\"" + escapeXmlText(value) + "\"";
}

std::string attribute(const char* name, int64_t value) {
    return std::string(" ") + name + "=\"" + std::to_string(value) + "\"";
}

} // namespace tmxWriterDetail

TTmxFileAccessor::TTmxFileAccessor() {
    FOptions = TAccessorOptionsSet{TAccessorOptions::tmfaRequiresLibrary, TAccessorOptions::tmfaSupportsLayers};
}

std::string TTmxFileAccessor::getFileBoxDescription() const {
    return getText("STRING_CONST.fileBoxDescription.tmxmap");
}

uint32_t TTmxFileAccessor::cellNumber(const TTileReference& cell) {
    // Tile 0 is written as an empty cell; any other index is shifted by one to match firstgid 1 of
    // the tile set. Example: tile 5 mirrored in X becomes 6 | 0x80000000 = 0x80000006.
    uint32_t number = cell.tileIndex == 0 ? 0u : uint32_t{cell.tileIndex} + 1u;
    if (cell.orientation.mirrorX) number |= 0x80000000u;
    if (cell.orientation.mirrorY) number |= 0x40000000u;
    return number;
}

std::string TTmxFileAccessor::opacityText(int32_t opacity) {
    // Out-of-range values are clamped first. Example: 35 gives "0.35", 50 gives "0.5" (no trailing
    // zero), 5 gives "0.05".
    opacity = std::clamp(opacity, 0, 100);
    if (opacity == 100) return "1";
    if (opacity == 0) return "0";
    std::string text = "0.";
    text += char('0' + opacity / 10);
    if (opacity % 10 != 0) text += char('0' + opacity % 10);
    return text;
}

std::string TTmxFileAccessor::buildDocument(const std::vector<const TTileMap*>& tileMaps) const {
    using namespace tmxWriterDetail;
    // Callers must have checked that the library is set and the list holds at least one map; the
    // map element takes its width and height from the first map.
    ITileLibrary& library = *FTileLibrary;
    const TTileMap& first = *tileMaps.front();
    const int32_t tileWidth = library.getTileWidth();
    const int32_t tileHeight = library.getTileHeight();
    const int32_t perLine = tilesPerLineOf(library);
    // Rounded-up number of sheet lines, e.g. 100 tiles at 30 per line give 4; the image size below
    // is computed in 64 bits.
    const int64_t lines = (int64_t{library.getTileCount()} + perLine - 1) / perLine;
    // Only the file name is kept, so the picture is referenced relative to the TMX file.
    const std::string imageName = std::filesystem::path(library.getImageFileName()).filename().string();

    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";
    xml += "<map" + attribute("version", "1.0") + attribute("orientation", "orthogonal") +
           attribute("renderorder", "right-down") + attribute("width", first.getWidth()) +
           attribute("height", first.getHeight()) + attribute("tilewidth", tileWidth) +
           attribute("tileheight", tileHeight) + ">\r\n";
    xml += "<tileset" + attribute("firstgid", 1) + attribute("name", imageName) + attribute("tilewidth", tileWidth) +
           attribute("tileheight", tileHeight) + ">\r\n";
    xml += "<image" + attribute("source", imageName) + attribute("width", int64_t{perLine} * tileWidth) +
           attribute("height", int64_t{tileHeight} * lines) + "/>\r\n";
    for (int32_t k = 0; k < library.getTileCount(); ++k) {
        const TTile* tile = library.getTile(k);
        // Only tiles with a non-zero code get a tile element; its id is the library index k.
        if (tile == nullptr || tile->getCode() == 0) continue;
        xml += "<tile" + attribute("id", k) + "><property" + attribute("name", "code") +
               attribute("value", tile->getCode()) + "/></tile>\r\n";
    }
    xml += "</tileset>\r\n";
    // The list comes top layer first while TMX lists layers bottom first, so it is walked in
    // reverse.
    for (auto map = tileMaps.rbegin(); map != tileMaps.rend(); ++map) {
        const TTileMap& layer = **map;
        std::vector<uint8_t> cells;
        cells.reserve(size_t(layer.getWidth()) * size_t(layer.getHeight()) * 4);
        for (int32_t y = 0; y < layer.getHeight(); ++y)
            for (int32_t x = 0; x < layer.getWidth(); ++x) {
                const uint32_t number = cellNumber(*layer.getTile(x, y));
                // Four bytes per cell, lowest byte first, filling the space reserved above.
                for (int shift = 0; shift < 32; shift += 8)
                    cells.push_back(uint8_t(number >> shift));
            }
        xml += "<layer" + attribute("name", layer.getName()) + attribute("width", layer.getWidth()) +
               attribute("height", layer.getHeight()) + attribute("opacity", opacityText(layer.getOpacity())) +
               attribute("tilewidth", tileWidth) + attribute("tileheight", tileHeight) + ">\r\n";
        xml += "<data" + attribute("encoding", "base64") + ">" + encodeBase64(cells) + "\r\n</data>\r\n";
        xml += "</layer>\r\n";
    }
    xml += "</map>\r\n";
    return xml;
}

bool TTmxFileAccessor::saveToFile(const std::string& fileName, const TTileMap& tileMap) {
    return saveToFile(fileName, std::vector<const TTileMap*>{&tileMap});
}

bool TTmxFileAccessor::saveToFile(const std::string& fileName, const std::vector<const TTileMap*>& tileMaps) {
    // Cleared first so a successful save leaves no stale error.
    FLastError.clear();
    if (!FTileLibrary || tileMaps.empty() ||
        std::any_of(tileMaps.begin(), tileMaps.end(), [](const TTileMap* map) { return map == nullptr; })) {
        FLastError = writeError(fileName);
        return false;
    }
    std::string reason;
    // Building can throw, for instance on allocation; its message becomes the reason, just like a
    // reason reported by writeFileSafely.
    try {
        const std::string text = buildDocument(tileMaps);
        const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
        if (writeFileSafely(fileName, std::span<const uint8_t>(bytes, text.size()), reason)) return true;
    } catch (const std::exception& failure) {
        reason = failure.what();
    }
    FLastError = writeError(fileName) + "\r\n" + reason;
    return false;
}

} // namespace qv
