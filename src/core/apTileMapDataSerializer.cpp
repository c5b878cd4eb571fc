/*
 * Writes and reads "TMAP" records holding the cells of a rectangle of the tile map of one layer
 * and frame. write clips the area to the map, then emits the fixed header through put32, then the
 * area's rows straight from the map's memory. read loops over records until the stream ends. It
 * checks tag and length, looks the map up in the engine, skips records it cannot place, and copies
 * the rest row by row into the same cell offsets the writer read from.
 */
#include "core/apTileMapDataSerializer.h"

#include <array>
#include <cstring>
#include <vector>

#include "appframe/laLanguageManagement.h"
#include "core/suFileReader.h"
#include "core/suFileWriter.h"
#include "pixeldata/apLayerDataSerializer.h"
#include "tilemap/tmTileMap.h"
#include "tilemap/tmTileMapEngine.h"

namespace qv {

namespace tilemaprecord {

constexpr size_t kTagSize = 8;
constexpr size_t kLengthOffset = 8;
constexpr size_t kLayerIdOffset = 12;
constexpr size_t kFrameIndexOffset = 116;
constexpr size_t kAreaOffset = 120;
constexpr int64_t kHeaderSize = TTileMapDataSerializer::kHeaderSize;
constexpr int64_t kCellSize = 4;
constexpr uint8_t kTag[kTagSize] = {'T', 0, 'M', 0, 'A', 0, 'P', 0};
// This fails to compile if the layer id field and the frame index would overlap or leave a gap.
// The four area values then end at 120 + 16 = 136, the header size.
static_assert(kLayerIdOffset + TLayerDataSerializer::kLayerIdFieldSize == kFrameIndexOffset);

using THeader = std::array<uint8_t, TTileMapDataSerializer::kHeaderSize>;

// Little-endian: 0x01020304 is stored as bytes 04 03 02 01, and get32 reads it back.
void put32(uint8_t* p, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t get32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

} // namespace tilemaprecord

std::string TTileMapDataSerializer::write(const std::string& layerId, const TTileMap* map,
                                          const TRectangle& area, int32_t frameIndex) {
    using namespace tilemaprecord;
    if (map == nullptr) return getText("STRING_CONST.028D");
    TRectangle inside = area;
    inside.clip(map->getSizeAsRectangle());
    // An area wholly outside the map still gives a record: zero size at its clipped corner, with
    // length 136.
    if (inside.isEmpty()) inside = TRectangle::fromValues(inside.left, inside.top, 0, 0);
    // The length is computed in 64 bits. 1000 x 1000 cells give 136 + 4,000,000 bytes, and the
    // next check keeps the length within the 32-bit field.
    const int64_t length = kHeaderSize + int64_t{inside.width} * inside.height * kCellSize;
    if (length > INT32_MAX) return getText("STRING_CONST.028D");

    THeader header{};
    std::memcpy(header.data(), kTag, kTagSize);
    put32(header.data() + kLengthOffset, static_cast<uint32_t>(length));
    TLayerDataSerializer::putLayerIdField(header.data() + kLayerIdOffset, layerId);
    put32(header.data() + kFrameIndexOffset, static_cast<uint32_t>(frameIndex));
    put32(header.data() + kAreaOffset, static_cast<uint32_t>(inside.left));
    put32(header.data() + kAreaOffset + 4, static_cast<uint32_t>(inside.top));
    put32(header.data() + kAreaOffset + 8, static_cast<uint32_t>(inside.width));
    put32(header.data() + kAreaOffset + 12, static_cast<uint32_t>(inside.height));
    if (!FFileWriter.write(header.data(), kHeaderSize)) return FFileWriter.getLatestErrorMessage();
    const uint8_t* cells = map->getMemory().getPointer();
    for (int32_t r = 0; r < inside.height; ++r) {
        // A row starts at ((top + r) * map width + left) * 4 bytes. Map width 20, left 3 and top 2
        // give 172 for the first row.
        const uint8_t* row = cells + ((int64_t{inside.top} + r) * map->getWidth() + inside.left) * kCellSize;
        if (!FFileWriter.write(row, int64_t{inside.width} * kCellSize))
            return FFileWriter.getLatestErrorMessage();
    }
    return {};
}

std::string TTileMapDataDeserializer::read(TTileMapEngine& tileMapEngine) {
    using namespace tilemaprecord;
    THeader header{};
    std::vector<uint8_t> row;
    while (true) {
        // This is checked before every record, so the loop only ends cleanly between whole
        // records.
        if (FFileReader.isAtEnd()) return {};
        // A block that could not be read while looking for the end.
        const std::string blockError = FFileReader.getLatestErrorMessage();
        if (!blockError.empty()) return blockError;
        // Tag and length are read first (12 bytes), so a bad length is caught before the rest of
        // the header is read.
        if (!FFileReader.read(header.data(), kLengthOffset + 4)) return FFileReader.getLatestErrorMessage();
        if (std::memcmp(header.data(), kTag, kTagSize) != 0) return getText("STRING_CONST.0037");
        const int64_t length = get32(header.data() + kLengthOffset);
        if (length < kHeaderSize) return getText("STRING_CONST.0037");
        if (!FFileReader.read(header.data() + kLengthOffset + 4, kHeaderSize - kLengthOffset - 4))
            return FFileReader.getLatestErrorMessage();

        const std::string layerId = TLayerDataSerializer::getLayerIdField(header.data() + kLayerIdOffset);
        const int32_t frameIndex = static_cast<int32_t>(get32(header.data() + kFrameIndexOffset));
        // Each field is read back as signed 32 bits. A negative width or height is then rejected,
        // and a negative corner gets the record skipped.
        const int64_t left = static_cast<int32_t>(get32(header.data() + kAreaOffset));
        const int64_t top = static_cast<int32_t>(get32(header.data() + kAreaOffset + 4));
        const int64_t width = static_cast<int32_t>(get32(header.data() + kAreaOffset + 8));
        const int64_t height = static_cast<int32_t>(get32(header.data() + kAreaOffset + 12));
        // The length must match the area exactly: width 3 and height 2 need 136 + 24 = 160.
        if (width < 0 || height < 0 || length != kHeaderSize + width * height * kCellSize)
            return getText("STRING_CONST.0037");

        // An empty id would stand for the active layer: no record names it.
        TTileMap* map =
            layerId.empty() || frameIndex < 1 ? nullptr : tileMapEngine.getTileMap(layerId, frameIndex);
        const bool inside = map != nullptr && left >= 0 && top >= 0 && left + width <= map->getWidth() &&
                            top + height <= map->getHeight();
        if (!inside) {
            // The payload is skipped by its length, which keeps the stream on the start of the
            // next record.
            if (!FFileReader.skip(length - kHeaderSize)) return FFileReader.getLatestErrorMessage();
            continue;
        }
        const int64_t rowBytes = width * kCellSize;
        // One row buffer is reused across all records.
        row.resize(static_cast<size_t>(rowBytes));
        uint8_t* cells = map->getMemory().getPointer();
        for (int64_t r = 0; r < height; ++r) {
            if (!FFileReader.read(row.data(), rowBytes)) return FFileReader.getLatestErrorMessage();
            // The map's cells keep their mirror bytes 0 or 1.
            for (int64_t c = 0; c < width; ++c)
                TTileReference::fromBytes(row.data() + c * kCellSize).toBytes(row.data() + c * kCellSize);
            std::memcpy(cells + ((top + r) * map->getWidth() + left) * kCellSize, row.data(),
                        static_cast<size_t>(rowBytes));
        }
    }
}

} // namespace qv
