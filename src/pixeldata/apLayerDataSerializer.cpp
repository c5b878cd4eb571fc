/*
 * Writes and reads frame records. Each record is a fixed header (tag, total length, layer id as
 * UTF-16, 1-based frame index, plane type, clipped area, current and backup colour tables)
 * followed by the area's pixel bytes row by row, with every integer stored as 32-bit
 * little-endian. TLayerDataSerializer::write emits, for one frame index, one record per requested
 * plane type that the planes hold. TLayerDataDeserializer::read loops over records until the
 * reader reports its end, finds each record's frame through the lookup, and skips the pixel bytes
 * of records it cannot place. Both return an empty string on success and an error text otherwise.
 */
#include "pixeldata/apLayerDataSerializer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "appframe/laLanguageManagement.h"
#include "core/apLogging.h"
#include "core/suFileReader.h"
#include "core/suFileWriter.h"
#include "pixeldata/apFramePlanes.h"

namespace qv {

namespace {

// Header layout in bytes: tag 0..7, total record length 8..11, layer id from 12, frame index 116,
// plane type 120, area left/top/width/height 124..139, current colour table 140, backup table
// 1164; the pixel bytes follow the header.
constexpr size_t kTagSize = 8;
constexpr size_t kLengthOffset = 8;
constexpr size_t kLayerIdOffset = 12;
constexpr size_t kLayerIdSize = TLayerDataSerializer::kLayerIdFieldSize;
constexpr size_t kFrameIndexOffset = 116;
constexpr size_t kPlaneTypeOffset = 120;
constexpr size_t kAreaOffset = 124;
constexpr size_t kTableOffset = 140;
constexpr size_t kBackupTableOffset = 1164;
constexpr uint8_t kTag[kTagSize] = {'F', 0, 'R', 0, 'A', 0, 'M', 0};
// Rows are moved in pieces of at most this many bytes.
constexpr int64_t kPieceSize = 65536;
constexpr int64_t kHeaderSize = TLayerDataSerializer::kHeaderSize;

using THeader = std::array<uint8_t, TLayerDataSerializer::kHeaderSize>;

// Little-endian: put32(p, 0x01020304) stores 04 03 02 01.
void put32(uint8_t* p, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t get32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// The id as UTF-16 code units, cut to the longest stored id (a pair of
// surrogates is not split).
void putLayerId(uint8_t* field, const std::string& layerId) {
    const std::string units = utf8ToUtf16Le(layerId);
    // Units beyond the longest stored id are cut, and if the last kept unit is a high surrogate it
    // is dropped too, so no half pair is written. In write the rest of the field stays zero from
    // the zero-initialised header.
    size_t count = std::min(units.size() / 2, static_cast<size_t>(TLayerDataSerializer::kMaxLayerIdLength));
    if (count > 0) {
        const uint16_t last = static_cast<uint16_t>(static_cast<uint8_t>(units[2 * count - 2]) |
                                                    static_cast<uint8_t>(units[2 * count - 1]) << 8);
        if (last >= 0xD800 && last <= 0xDBFF) --count;
    }
    std::memcpy(field, units.data(), 2 * count);
}

// UTF-8 by code range: U+00E9 gives C3 A9.
void appendUtf8(std::string& text, uint32_t code) {
    if (code < 0x80) {
        text += static_cast<char>(code);
    } else if (code < 0x800) {
        text += static_cast<char>(0xC0 | code >> 6);
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        text += static_cast<char>(0xE0 | code >> 12);
        text += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | code >> 18);
        text += static_cast<char>(0x80 | (code >> 12 & 0x3F));
        text += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// The UTF-16 text of the field up to its first 0; a lone surrogate becomes U+FFFD.
std::string getLayerId(const uint8_t* field) {
    std::string text;
    const size_t units = kLayerIdSize / 2;
    for (size_t i = 0; i < units; ++i) {
        const uint32_t unit = field[2 * i] | field[2 * i + 1] << 8;
        if (unit == 0) break;
        // A high surrogate followed by a low one forms one code point: D83D DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = U+1F600. A high surrogate in the last unit has no partner and
        // falls through to U+FFFD.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units) {
            const uint32_t next = field[2 * i + 2] | field[2 * i + 3] << 8;
            if (next >= 0xDC00 && next <= 0xDFFF) {
                appendUtf8(text, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
                ++i;
                continue;
            }
        }
        appendUtf8(text, unit >= 0xD800 && unit <= 0xDFFF ? 0xFFFD : unit);
    }
    return text;
}

std::string corruptRecordText() {
    return getText("STRING_CONST.0037");
}

} // namespace

void TLayerDataSerializer::putLayerIdField(uint8_t* field, const std::string& layerId) {
    putLayerId(field, layerId);
}

std::string TLayerDataSerializer::getLayerIdField(const uint8_t* field) {
    return getLayerId(field);
}

std::string TLayerDataSerializer::write(const std::string& layerId, const TFramePlanes& planes,
                                        TPlaneTypeSet planeTypes, const TRectangle& area,
                                        int32_t frameIndex) {
    // Records already written stay in the file when a later plane fails.
    for (TFrameContainerType type : kAllPlaneTypes) {
        if (!planeTypes.contains(type) || !planes.contains(type)) continue;
        const TFrameContainer* plane = planes.getPlane(type);
        // frameIndex counts from 1.
        if (plane == nullptr || frameIndex < 1 || frameIndex > plane->getFrameCount())
            return getText("STRING_CONST.028D");
        const TFrame& frame = *planes.getFrame(type, frameIndex);
        // Only the part of the area inside the frame is stored. An area wholly outside keeps its
        // left and top but gets size 0, so its record is a bare header.
        TRectangle inside = area;
        inside.clip(frame.getRectangle());
        if (inside.isEmpty()) inside = TRectangle::fromValues(inside.left, inside.top, 0, 0);
        const int64_t length = kHeaderSize + int64_t{inside.width} * inside.height;
        // The length field is 32 bits and the reader compares it with header plus width times
        // height, so a record longer than INT32_MAX is refused here.
        if (length > INT32_MAX) return getText("STRING_CONST.028D");

        THeader header{};
        std::memcpy(header.data(), kTag, kTagSize);
        put32(header.data() + kLengthOffset, static_cast<uint32_t>(length));
        putLayerId(header.data() + kLayerIdOffset, layerId);
        put32(header.data() + kFrameIndexOffset, static_cast<uint32_t>(frameIndex));
        put32(header.data() + kPlaneTypeOffset, static_cast<uint32_t>(type));
        put32(header.data() + kAreaOffset, static_cast<uint32_t>(inside.left));
        put32(header.data() + kAreaOffset + 4, static_cast<uint32_t>(inside.top));
        put32(header.data() + kAreaOffset + 8, static_cast<uint32_t>(inside.width));
        put32(header.data() + kAreaOffset + 12, static_cast<uint32_t>(inside.height));
        std::memcpy(header.data() + kTableOffset, frame.getRgbTablePtr()->data(), sizeof(TRGBTable8));
        std::memcpy(header.data() + kBackupTableOffset, frame.getBackupRgbTablePtr()->data(),
                    sizeof(TRGBTable8));
        if (!FFileWriter.write(header.data(), kHeaderSize)) return FFileWriter.getLatestErrorMessage();
        // Rows are taken from the frame's picture as width bytes per row, starting at the clipped
        // left column.
        for (int32_t r = 0; r < inside.height; ++r) {
            const uint8_t* row = frame.Picture.getPointer() +
                                 (static_cast<intptr_t>(inside.top) + r) * frame.getWidth() + inside.left;
            if (!FFileWriter.write(row, inside.width)) return FFileWriter.getLatestErrorMessage();
        }
    }
    return {};
}

std::string TLayerDataDeserializer::read(const TLayerFramePlanesLookup& findLayerPlanes) {
    THeader header{};
    std::vector<uint8_t> piece;
    while (true) {
        // A clean end between records is success: every record was either read or skipped.
        if (FFileReader.isAtEnd()) return {};
        // A block that could not be read while looking for the end.
        const std::string blockError = FFileReader.getLatestErrorMessage();
        if (!blockError.empty()) return blockError;
        // Tag and length are read first, so a bad tag or a length shorter than the header stops
        // reading before the rest of the header is taken.
        if (!FFileReader.read(header.data(), kLengthOffset + 4)) return FFileReader.getLatestErrorMessage();
        if (std::memcmp(header.data(), kTag, kTagSize) != 0) return corruptRecordText();
        const int64_t length = get32(header.data() + kLengthOffset);
        if (length < kHeaderSize) return corruptRecordText();
        if (!FFileReader.read(header.data() + kLengthOffset + 4, kHeaderSize - kLengthOffset - 4))
            return FFileReader.getLatestErrorMessage();

        const std::string layerId = getLayerId(header.data() + kLayerIdOffset);
        const int32_t frameIndex = static_cast<int32_t>(get32(header.data() + kFrameIndexOffset));
        const uint32_t planeTypeValue = get32(header.data() + kPlaneTypeOffset);
        const TRectangle area =
            TRectangle::fromValues(static_cast<int32_t>(get32(header.data() + kAreaOffset)),
                                   static_cast<int32_t>(get32(header.data() + kAreaOffset + 4)),
                                   static_cast<int32_t>(get32(header.data() + kAreaOffset + 8)),
                                   static_cast<int32_t>(get32(header.data() + kAreaOffset + 12)));
        // The area fields are read as signed, so a stored width or height above INT32_MAX shows as
        // negative and is refused, as is a plane type above fctAlpha or a length that disagrees
        // with the area.
        if (planeTypeValue > static_cast<uint32_t>(TFrameContainerType::fctAlpha) || area.width < 0 ||
            area.height < 0 || length != kHeaderSize + int64_t{area.width} * area.height)
            return corruptRecordText();
        const auto planeType = static_cast<TFrameContainerType>(planeTypeValue);

        TFrame* frame = nullptr;
        // The lookup may be empty or return null. A record whose layer, plane or 1-based frame is
        // not found has its pixel bytes skipped, and reading goes on with the next record.
        if (TFramePlanes* planes = findLayerPlanes ? findLayerPlanes(layerId) : nullptr) {
            const TFrameContainer* plane =
                planes->contains(planeType) ? planes->getPlane(planeType) : nullptr;
            if (plane != nullptr && frameIndex >= 1 && frameIndex <= plane->getFrameCount())
                frame = planes->getFrame(planeType, frameIndex);
        }
        if (frame == nullptr) {
            if (!FFileReader.skip(length - kHeaderSize)) return FFileReader.getLatestErrorMessage();
            continue;
        }

        TRGBTable8 table;
        std::memcpy(table.data(), header.data() + kBackupTableOffset, sizeof(TRGBTable8));
        frame->setPalette(table, TFramePaletteStorageMode::fpsOverrideBackup);
        std::memcpy(table.data(), header.data() + kTableOffset, sizeof(TRGBTable8));
        frame->setPalette(table, TFramePaletteStorageMode::fpsOnlyWriteCurrent);

        // Each stored row is read whole; what lies inside the frame is written.
        const int64_t frameWidth = frame->getWidth();
        const int64_t frameHeight = frame->getHeight();
        // The frame columns that the stored rows can reach. Example: left -10 and width 100 on a
        // frame 50 wide give columns 0..49, copied from byte 10 of each stored row.
        const int64_t firstColumn = std::max<int64_t>(area.left, 0);
        const int64_t endColumn = std::min<int64_t>(int64_t{area.left} + area.width, frameWidth);
        // The buffer holds one piece of a row, at most kPieceSize bytes; for a width of 0 no row
        // bytes are read.
        piece.resize(static_cast<size_t>(std::min<int64_t>(area.width, kPieceSize)));
        for (int64_t r = 0; r < area.height; ++r) {
            const int64_t y = int64_t{area.top} + r;
            const bool rowInside = y >= 0 && y < frameHeight && firstColumn < endColumn;
            // Rows above, below or beside the frame are still read, which keeps the file position
            // at the start of the next record.
            for (int64_t done = 0; done < area.width;) {
                const int64_t n = std::min<int64_t>(kPieceSize, area.width - done);
                if (!FFileReader.read(piece.data(), n)) return FFileReader.getLatestErrorMessage();
                // The part of this piece that falls inside [firstColumn, endColumn), turned into
                // an offset within the piece.
                const int64_t from = std::max(firstColumn, int64_t{area.left} + done);
                const int64_t to = std::min(endColumn, int64_t{area.left} + done + n);
                if (rowInside && from < to)
                    std::memcpy(frame->Picture.getPointer() + y * frameWidth + from,
                                piece.data() + (from - area.left - done), static_cast<size_t>(to - from));
                done += n;
            }
        }
    }
}

} // namespace qv
