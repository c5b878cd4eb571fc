/*
 * Reads and writes the STM raw map format for one tile map at a time, from a file or from the
 * in-memory bytes of a project member. loadFromFile only reads exactly as many bytes as the target
 * map's size needs and hands them to loadFromBytes, which checks them before touching the map. The
 * map must therefore already have its width and height set before loading. saveToFile lays out the
 * header and the raw cell memory in one buffer and writes it through writeFileSafely. Each public
 * call first clears FLastError and fills it on failure.
 */
#include "tilemap/tmSimpleMapFileAccessor.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "appframe/laLanguageManagement.h"
#include "core/apSafeFileWriter.h"
#include "tilemap/tmTileMap.h"

namespace qv {

namespace {

// The four signature bytes, without a terminator; they are always compared with memcmp over 4
// bytes.
constexpr char kStmMagic[4] = {'S', 'T', 'M', 'P'};

} // namespace

std::string TSimpleMapFileAccessor::getFileBoxDescription() const {
    return getText("STRING_CONST.fileBoxDescription.stm");
}

// The open failure is the only case that sets FLastError; a file shorter than four bytes gives
// false with the message left empty.
bool TSimpleMapFileAccessor::getInfo(const std::string& fileName) {
    FLastError.clear();
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(fileName.c_str(), "rb"), &std::fclose);
    if (!file) {
        FLastError = getText("STRING_CONST.0037") + "\r\n" + std::strerror(errno);
        return false;
    }
    char magic[4] = {};
    if (std::fread(magic, 1, 4, file.get()) != 4) return false;
    return std::memcmp(magic, kStmMagic, 4) == 0;
}

bool TSimpleMapFileAccessor::loadFromFile(const std::string& fileName, TTileMap& tileMap) {
    FLastError.clear();
    // The expected length comes from the map's present size, so a file of another size fails in
    // loadFromBytes.
    const int64_t cellBytes = int64_t{tileMap.getWidth()} * tileMap.getHeight() * 4;
    std::vector<uint8_t> bytes;
    bool openFailed = false;
    if (!readMapFileBytes(fileName, kHeaderBytes + cellBytes, bytes, openFailed)) {
        FLastError = openFailed ? openError(fileName) : readError(fileName);
        return false;
    }
    return loadFromBytes(bytes, fileName, tileMap);
}

bool TSimpleMapFileAccessor::loadFromBytes(const std::vector<uint8_t>& bytes, const std::string& fileName,
                                           TTileMap& tileMap) {
    FLastError.clear();
    // Computed in 64 bits: a 65535 x 65535 map is 17,179,344,900 cell bytes, more than 32 bits
    // hold. The size test comes first in the condition and short-circuits, so bytes[4..7] are only
    // read from a vector long enough to hold them. The header is little-endian: a width of 300 is
    // stored as 0x2C, 0x01.
    const int64_t cellBytes = int64_t{tileMap.getWidth()} * tileMap.getHeight() * 4;
    // A file of another map size, a short file and one with bytes after the
    // cells are all refused before a cell is copied.
    if (static_cast<int64_t>(bytes.size()) != kHeaderBytes + cellBytes ||
        std::memcmp(bytes.data(), kStmMagic, 4) != 0 ||
        (bytes[4] | (bytes[5] << 8)) != (tileMap.getWidth() & 0xFFFF) ||
        (bytes[6] | (bytes[7] << 8)) != (tileMap.getHeight() & 0xFFFF)) {
        FLastError = readError(fileName);
        return false;
    }
    uint8_t* cells = tileMap.getMemory().getPointer();
    // Each cell is decoded and re-encoded instead of block-copied, so every stored flag byte
    // becomes 0 or 1 in the map memory.
    for (int64_t at = 0; at < cellBytes; at += 4)
        TTileReference::fromBytes(bytes.data() + kHeaderBytes + at).toBytes(cells + at);
    return true;
}

bool TSimpleMapFileAccessor::saveToFile(const std::string& fileName, const TTileMap& tileMap) {
    FLastError.clear();
    // The header holds 16 bits per side; a wider map would be stored with a truncated width and
    // could not load again.
    if (tileMap.getWidth() > 0xFFFF || tileMap.getHeight() > 0xFFFF) {
        FLastError = writeError(fileName) + "\r\n" + getText("STRING_CONST.tileMapping.error.stmMapTooLarge");
        return false;
    }
    const int64_t cellBytes = int64_t{tileMap.getWidth()} * tileMap.getHeight() * 4;
    std::vector<uint8_t> bytes(static_cast<size_t>(kHeaderBytes + cellBytes));
    std::memcpy(bytes.data(), kStmMagic, 4);
    // Low byte first, matching the read in loadFromBytes.
    bytes[4] = static_cast<uint8_t>(tileMap.getWidth());
    bytes[5] = static_cast<uint8_t>(tileMap.getWidth() >> 8);
    bytes[6] = static_cast<uint8_t>(tileMap.getHeight());
    bytes[7] = static_cast<uint8_t>(tileMap.getHeight() >> 8);
    // A map with no cells writes only the 8 header bytes and skips the copy from its memory
    // pointer.
    if (cellBytes > 0)
        std::memcpy(bytes.data() + kHeaderBytes, tileMap.getMemory().getPointer(),
                    static_cast<size_t>(cellBytes));
    std::string reason;
    // The cell bytes go out exactly as the map memory holds them, flags included.
    if (!writeFileSafely(fileName, bytes, reason)) {
        FLastError = writeError(fileName) + "\r\n" + reason;
        return false;
    }
    return true;
}

} // namespace qv
