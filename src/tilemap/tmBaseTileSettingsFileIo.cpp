/*
 * Converts between a tile library's codes and the bytes of the tile-code file, and moves those
 * bytes to and from disk. encode and decode work on bytes only. saveToFile encodes the whole
 * library and hands the buffer to writeFileSafely. loadFromToFile reads at most two bytes per
 * library tile and passes however many it got to decode. Failures come back as localized text with
 * the file name in brackets.
 */
#include "tilemap/tmBaseTileSettingsFileIo.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "appframe/laLanguageManagement.h"
#include "core/apSafeFileWriter.h"
#include "tilemap/tmTileLibrary.h"

namespace qv {

std::vector<uint8_t> TBaseTileSettingsFileIo::encode(ITileLibrary& tiles) {
    std::vector<uint8_t> bytes;
    const int32_t count = tiles.getTileCount();
    bytes.reserve(static_cast<size_t>(count) * 2);
    for (int32_t i = 0; i < count; ++i) {
        const uint16_t code = tiles.getTile(i)->getCode();
        // Low byte first, then high byte: a code of 0x1234 is stored as 0x34 followed by 0x12.
        bytes.push_back(static_cast<uint8_t>(code));
        bytes.push_back(static_cast<uint8_t>(code >> 8));
    }
    return bytes;
}

void TBaseTileSettingsFileIo::decode(const uint8_t* bytes, size_t size, ITileLibrary& tiles) {
    const int32_t count = tiles.getTileCount();
    for (int32_t i = 0; i < count; ++i) {
        const size_t at = static_cast<size_t>(i) * 2;
        // A tile whose whole byte pair does not fit in size gets 0. With size 3, tile 0 reads
        // bytes 0 and 1, while tile 1 would need bytes 2 and 3 and so gets code 0.
        const uint16_t code = at + 2 <= size ? static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8)) : 0;
        tiles.getTile(i)->setCode(code);
    }
}

std::string TBaseTileSettingsFileIo::saveToFile(const std::filesystem::path& fileName,
                                                ITileLibrary& tiles) const {
    const std::vector<uint8_t> bytes = encode(tiles);
    std::string error;
    if (!writeFileSafely(fileName, bytes, error))
        return getText("STRING_CONST.001F") + " [" + fileName.string() + "]: " + error;
    return {};
}

std::string TBaseTileSettingsFileIo::loadFromToFile(const std::filesystem::path& fileName,
                                                    ITileLibrary& tiles) const {
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(fileName.c_str(), "rb"), &std::fclose);
    if (!file) return getText("STRING_CONST.001A") + " [" + fileName.string() + "]: " + std::strerror(errno);
    // Only the bytes of the tiles the library holds are read, however long the file is.
    std::vector<uint8_t> bytes(static_cast<size_t>(tiles.getTileCount()) * 2);
    // A short read is not a failure: got may stay below bytes.size() at end of file, and decode
    // then sets the unreached tiles to 0. Only a stream error returns early, before any code is
    // changed.
    const size_t got = std::fread(bytes.data(), 1, bytes.size(), file.get());
    if (std::ferror(file.get())) return getText("STRING_CONST.0037") + " [" + fileName.string() + "]";
    decode(bytes.data(), got, tiles);
    return {};
}

} // namespace qv
