/*
 * Reads and writes selection masks as uncompressed 1-bit bitmaps. The reader checks the signature,
 * the header size, the sides, the bit depth, the compression, the size limit and the file length
 * before it allocates anything, then copies rows in pieces of about a megabyte into a TBooleanMap,
 * turning bottom-up rows over. The writer builds a whole file with a 40-byte info header in memory
 * and hands it to writeFileSafely. TSelectionFileAccessor holds the mask and the last error text.
 */
#include "fileio/fiSelectionFileAccessor.h"


#include <algorithm>
#include <cstring>
#include <exception>
#include <vector>

#include "appframe/laLanguageManagement.h"
#include "core/apSafeFileWriter.h"
#include "platform/apStreams.h"

namespace qv {

namespace {

namespace fs = std::filesystem;

constexpr int32_t kFileHeaderSize = 14;
constexpr int32_t kInfoHeaderSize = 40;
// 14 + 40 + 8 = 62: the two 4-byte colour entries follow the headers.
constexpr int32_t kPixelDataOffset = kFileHeaderSize + kInfoHeaderSize + 2 * 4;
// Rows are read in pieces of about this many bytes.
constexpr int64_t kReadPieceSize = 1 << 20;

// Fields are little-endian: the low byte comes first.
uint16_t get16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

uint32_t get32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void put16(uint8_t* p, uint32_t value) {
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
}

void put32(uint8_t* p, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(value >> (8 * i));
}

// Bytes of one stored row of a 1-bit bitmap: whole double words.
int64_t rowStride(int64_t width) {
    // Each row is rounded up to whole 32-bit words: width 33 gives (33 + 31) / 32 * 4 = 8 bytes,
    // width 32 gives 4.
    return (width + 31) / 32 * 4;
}

// The last byte of a row keeps only the bits of pixels.
void clearTailBits(uint8_t* row, int32_t width) {
    // Pixels fill each byte from its highest bit: width 10 gives byte 1 and 0xFF00 >> 2, cut to
    // 0xC0, which keeps two pixels.
    if (width % 8 != 0) row[(width - 1) / 8] &= static_cast<uint8_t>(0xFF00 >> (width % 8));
}

std::unique_ptr<TBooleanMap> readSelectionBitmap(const fs::path& fileName, std::string& error) {
    const std::string notABitmap = getText("STRING_CONST.0028");
    const std::string truncated = getText("STRING_CONST.general.error.unexpectedEOF");
    try {
        TFileStream stream(fileName, TFileStream::TMode::fmOpenRead);
        const int64_t fileSize = stream.getSize();
        // Room for the file header plus the largest info header, 124 bytes.
        uint8_t header[kFileHeaderSize + 124] = {};
        // The file header and the info size field are read first: under 2 bytes or a wrong
        // signature is not a bitmap, any other short read is a truncated file.
        const int64_t got = stream.read(header, kFileHeaderSize + 4);
        if (got < 2 || header[0] != 'B' || header[1] != 'M') {
            error = notABitmap;
            return nullptr;
        }
        if (got < kFileHeaderSize + 4) {
            error = truncated;
            return nullptr;
        }
        const uint32_t dataOffsetField = get32(header + 10);
        const uint32_t infoSize = get32(header + 14);
        // Only the known header sizes pass, which also keeps the next read inside the header
        // buffer.
        if (infoSize != 12 && infoSize != 40 && infoSize != 52 && infoSize != 56 && infoSize != 64 &&
            infoSize != 108 && infoSize != 124) {
            error = notABitmap;
            return nullptr;
        }
        // The 4-byte size field is already in the buffer.
        if (stream.read(header + kFileHeaderSize + 4, infoSize - 4) != static_cast<int64_t>(infoSize - 4)) {
            error = truncated;
            return nullptr;
        }
        const uint8_t* info = header + kFileHeaderSize;
        int64_t width = 0;
        int64_t height = 0;
        uint32_t bitsPerPixel = 0;
        uint32_t compression = 0;
        int32_t paletteEntrySize = 4;
        // The 12-byte core header has 16-bit unsigned sides, 3-byte colour entries and no
        // compression field.
        if (infoSize == 12) {
            width = get16(info + 4);
            height = get16(info + 6);
            bitsPerPixel = get16(info + 10);
            paletteEntrySize = 3;
        } else {
            // The cast to int32_t keeps the sign of a negative height.
            width = static_cast<int32_t>(get32(info + 4));
            height = static_cast<int32_t>(get32(info + 8));
            bitsPerPixel = get16(info + 14);
            compression = get32(info + 16);
        }
        const bool topDown = height < 0;
        height = topDown ? -height : height;
        if (width <= 0 || height <= 0) {
            error = notABitmap;
            return nullptr;
        }
        if (bitsPerPixel != 1) {
            error = getText("STRING_CONST.018E");
            return nullptr;
        }
        if (compression != 0) {
            error = notABitmap;
            return nullptr;
        }
        // The limit is checked before any allocation, and at 32768 a side stride * height stays at
        // most 4096 * 32768.
        if (width > TSelectionFileAccessor::kMaxSide || height > TSelectionFileAccessor::kMaxSide) {
            error = getText("STRING_CONST.000D");
            return nullptr;
        }
        // A data offset inside the headers cannot be right; the rows then
        // follow the two colours.
        const int64_t headersEnd = kFileHeaderSize + int64_t{infoSize};
        // With a 40-byte info header and a zero offset field, the rows start at 54 + 2 * 4 = 62.
        const int64_t dataOffset =
            dataOffsetField >= headersEnd ? int64_t{dataOffsetField} : headersEnd + 2 * paletteEntrySize;
        const int64_t stride = rowStride(width);
        // The whole pixel area must lie in the file before the map is made: width 100 and height
        // 10 need 16 * 10 = 160 bytes after the offset.
        if (dataOffset + stride * height > fileSize) {
            error = truncated;
            return nullptr;
        }
        auto map = std::make_unique<TBooleanMap>();
        if (!map->resize(static_cast<int32_t>(width), static_cast<int32_t>(height), false)) {
            error = getText("STRING_CONST.000D");
            return nullptr;
        }
        stream.setPosition(dataOffset);
        // Width 100 gives a stride of 16 and 65536 rows per piece; at least one row is always
        // read.
        const int64_t rowsPerPiece = std::max<int64_t>(1, kReadPieceSize / stride);
        // A small image gets a buffer only as big as its rows.
        std::vector<uint8_t> piece(static_cast<size_t>(std::min(rowsPerPiece, height) * stride));
        for (int64_t first = 0; first < height; first += rowsPerPiece) {
            const int64_t rows = std::min(rowsPerPiece, height - first);
            if (stream.read(piece.data(), rows * stride) != rows * stride) {
                error = truncated;
                return nullptr;
            }
            for (int64_t i = 0; i < rows; ++i) {
                uint8_t* row = piece.data() + i * stride;
                clearTailBits(row, static_cast<int32_t>(width));
                const int64_t fileRow = first + i;
                // In a bottom-up file, file row 0 is image row height - 1.
                const int64_t y = topDown ? fileRow : height - 1 - fileRow;
                map->setAsBits(0, static_cast<int32_t>(y), static_cast<int32_t>(width), row);
            }
        }
        return map;
    } catch (const std::bad_alloc&) {
        error = getText("STRING_CONST.000D");
    } catch (const std::exception& e) {
        error = e.what();
    }
    return nullptr;
}

// The whole file: headers, two colours and the rows bottom-up.
std::vector<uint8_t> encodeSelectionBitmap(const TBooleanMap& map) {
    const int32_t width = map.getWidth();
    const int32_t height = map.getHeight();
    const int64_t stride = rowStride(width);
    const int64_t pixelBytes = stride * height;
    // Zero-filled, so the compression, resolution, reserved and padding bytes are all zero.
    std::vector<uint8_t> file(static_cast<size_t>(kPixelDataOffset + pixelBytes), 0);
    uint8_t* p = file.data();
    p[0] = 'B';
    p[1] = 'M';
    // File size at 2, data offset at 10, info size at 14, width at 18, a positive height at 22
    // (rows bottom-up), planes and bit depth at 26 and 28, pixel bytes at 34, colours used at 46.
    put32(p + 2, static_cast<uint32_t>(file.size()));
    put32(p + 10, kPixelDataOffset);
    put32(p + 14, kInfoHeaderSize);
    put32(p + 18, static_cast<uint32_t>(width));
    put32(p + 22, static_cast<uint32_t>(height));
    put16(p + 26, 1);
    put16(p + 28, 1);
    put32(p + 34, static_cast<uint32_t>(pixelBytes));
    put32(p + 46, 2);
    // Colour 0 black, colour 1 white (blue, green, red, reserved).
    p[58] = p[59] = p[60] = 255;
    for (int32_t y = 0; y < height; ++y) {
        // Image row y goes to file row height - 1 - y, since a positive height means bottom-up
        // rows.
        uint8_t* row = p + kPixelDataOffset + static_cast<int64_t>(height - 1 - y) * stride;
        map.getAsBits(0, y, width, row);
        clearTailBits(row, width);
    }
    return file;
}

// Replaces the file through the program's safe writer; an error text, empty on success.
std::string replaceFile(const fs::path& fileName, const std::vector<uint8_t>& bytes) {
    std::string reason;
    if (writeFileSafely(fileName, bytes, reason)) return {};
    // The system's reason follows the failure text in parentheses.
    return getText("STRING_CONST.001F") + " (" + reason + ")";
}

} // namespace

void TSelectionFileAccessor::setSelection(const TBooleanMap* map) {
    // The held mask is dropped first, so null leaves none held.
    FSelection.reset();
    if (map != nullptr) FSelection = map->createCopy();
}

void TSelectionFileAccessor::reset() {
    FSelection.reset();
    FLastError.clear();
}

bool TSelectionFileAccessor::loadFromFile(const std::filesystem::path& fileName) {
    // The old mask and error go first, so a failed load leaves nothing held.
    reset();
    std::string error;
    std::unique_ptr<TBooleanMap> map = readSelectionBitmap(fileName, error);
    if (!map) {
        // The general text stands in when the reader left no text.
        FLastError = error.empty() ? getText("STRING_CONST.0028") : error;
        return false;
    }
    FSelection = std::move(map);
    return true;
}

bool TSelectionFileAccessor::saveToFile(const std::filesystem::path& fileName) {
    FLastError.clear();
    // A missing or empty mask is not written.
    if (!FSelection || FSelection->getWidth() <= 0 || FSelection->getHeight() <= 0) {
        FLastError = getText("STRING_CONST.028D");
        FSelection.reset();
        return false;
    }
    try {
        // Encoding a large mask can throw bad_alloc before the target is touched.
        FLastError = replaceFile(fileName, encodeSelectionBitmap(*FSelection));
    } catch (const std::bad_alloc&) {
        FLastError = getText("STRING_CONST.000D");
    }
    if (!FLastError.empty()) {
        FSelection.reset();
        return false;
    }
    return true;
}

} // namespace qv
