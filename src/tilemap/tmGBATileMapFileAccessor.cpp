/*
 * Reads and writes the GBA tile map as raw bytes: an eight-byte header of width and height, then
 * two little-endian bytes per cell. Loading reads the byte count expected for the map's current
 * size and hands it to loadFromBytes, which checks the size and header before touching any cell.
 * Saving packs every cell into a buffer first and writes the file only when every index fits.
 */
#include "tilemap/tmGBATileMapFileAccessor.h"

#include "appframe/laLanguageManagement.h"
#include "core/apSafeFileWriter.h"
#include "tilemap/tmTileMap.h"

namespace qv {

namespace {

// Assembles four bytes least significant first, so bytes 0x14,0,0,0 give 20.
int32_t readGbaInt32(const uint8_t* bytes) {
    return static_cast<int32_t>(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                                uint32_t(bytes[3]) << 24);
}

void writeGbaInt32(uint8_t* bytes, int32_t value) {
    const auto v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<uint8_t>(v >> (8 * i));
}

} // namespace

std::string TGBATileMapFileAccessor::getFileBoxDescription() const {
    return getText("STRING_CONST.fileBoxDescription.gbamap");
}

bool TGBATileMapFileAccessor::loadFromFile(const std::string& fileName, TTileMap& tileMap) {
    FLastError.clear();
    // Computed in 64 bits so that width times height times 2 cannot overflow int32.
    const int64_t cellBytes = int64_t{tileMap.getWidth()} * tileMap.getHeight() * 2;
    std::vector<uint8_t> bytes;
    bool openFailed = false;
    // openFailed separates a file that could not be opened from one that could not be read, which
    // chooses the message.
    if (!readMapFileBytes(fileName, kHeaderBytes + cellBytes, bytes, openFailed)) {
        FLastError = openFailed ? openError(fileName) : readError(fileName);
        return false;
    }
    return loadFromBytes(bytes, fileName, tileMap);
}

bool TGBATileMapFileAccessor::loadFromBytes(const std::vector<uint8_t>& bytes, const std::string& fileName,
                                            TTileMap& tileMap) {
    FLastError.clear();
    const int32_t width = tileMap.getWidth();
    const int32_t height = tileMap.getHeight();
    const int64_t cellBytes = int64_t{width} * height * 2;
    // A wrong total size or a header that differs from the map's own size fails before any cell is
    // set, so the map stays unchanged.
    if (static_cast<int64_t>(bytes.size()) != kHeaderBytes + cellBytes ||
        readGbaInt32(bytes.data()) != width || readGbaInt32(bytes.data() + 4) != height) {
        FLastError = readError(fileName);
        return false;
    }
    const uint8_t* cell = bytes.data() + kHeaderBytes;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x, cell += 2) {
            // For example, 0x0C05 gives tile 5 from the low ten bits, mirrorX from 0x400 and
            // mirrorY from 0x800. Bits 12-15 are masked away.
            const uint32_t value = uint32_t(cell[0]) | uint32_t(cell[1]) << 8;
            tileMap.setTile(x, y,
                            TTileReference(static_cast<uint16_t>(value & 0x3FF),
                                           TTileOrientation((value & 0x400) != 0, (value & 0x800) != 0)));
        }
    return true;
}

bool TGBATileMapFileAccessor::saveToFile(const std::string& fileName, const TTileMap& tileMap) {
    FLastError.clear();
    const int32_t width = tileMap.getWidth();
    const int32_t height = tileMap.getHeight();
    std::vector<uint8_t> bytes(static_cast<size_t>(kHeaderBytes + int64_t{width} * height * 2));
    writeGbaInt32(bytes.data(), width);
    writeGbaInt32(bytes.data() + 4, height);
    uint8_t* cell = bytes.data() + kHeaderBytes;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x, cell += 2) {
            const TTileReference reference = *tileMap.getTile(x, y);
            // The format holds ten bits of index: a larger one would name another tile.
            if (reference.tileIndex > kMaxTileIndex) {
                FLastError = writeError(fileName) + "\r\n" +
                             getText("STRING_CONST.tileMapping.error.gbaTileIndexTooLarge");
                return false;
            }
            const uint32_t value = uint32_t{reference.tileIndex} |
                                   (reference.orientation.mirrorX ? 0x400u : 0u) |
                                   (reference.orientation.mirrorY ? 0x800u : 0u);
            cell[0] = static_cast<uint8_t>(value);
            cell[1] = static_cast<uint8_t>(value >> 8);
        }
    std::string reason;
    // The file is written only after the whole buffer is built; the writer's reason is appended
    // under the write error.
    if (!writeFileSafely(fileName, bytes, reason)) {
        FLastError = writeError(fileName) + "\r\n" + reason;
        return false;
    }
    return true;
}

} // namespace qv
