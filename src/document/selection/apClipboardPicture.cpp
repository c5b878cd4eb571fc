/*
 * Decodes Windows bitmap data taken from the clipboard into a TClipboardPicture, builds a BMP file
 * from a work bitmap, and holds the PNG codec function pointers. readClipboardBitmap checks the
 * header size, dimensions, bit count, palette and pixel extent against the buffer before it
 * allocates anything. It then unpacks indexed rows into palette indexes, or true-colour rows into
 * blue-green-red-alpha bytes, top row first. The little-endian helpers and maskedChannel serve
 * both directions. The codec pointers are plain globals: setClipboardPngCodec writes them and the
 * getters return them.
 */
#include "document/selection/apClipboardPicture.h"

#include <algorithm>
#include <array>
#include <bit>
#include <new>

#include "core/apColorTypes.h"
#include "pixeldata/apBaseBitmap.h"

namespace qv {

namespace clipboardpicture {

// Both are null until setClipboardPngCodec runs, and the getters hand out whatever it last stored.
TClipboardPngEncoder gPngEncoder = nullptr;
TClipboardPngDecoder gPngDecoder = nullptr;

// These are the BMP compression field values for uncompressed rows, bit fields and alpha bit
// fields; any other value is rejected.
constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiBitFields = 3;
constexpr uint32_t kBiAlphaBitFields = 6;
// The BMP file header is 14 bytes, and its row offset at byte 10 counts from the start of the
// file.
constexpr size_t kFileHeaderSize = 14;

// These read little-endian values; each caller has already checked that the bytes lie inside the
// data.
uint16_t le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
// These write low byte first; put32 writes the low half and then the high half.
void put16(uint8_t* p, uint32_t value) {
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
}
void put32(uint8_t* p, uint32_t value) {
    put16(p, value & 0xFFFF);
    put16(p + 2, value >> 16);
}

// The channel under the mask scaled to 0..255; a missing mask reads as
// missingValue.
uint8_t maskedChannel(uint32_t value, uint32_t mask, uint8_t missingValue) {
    // With a 5-bit mask 0x7C00, shift is 10 and max is 31, so a channel of 16 becomes (16 * 255 +
    // 15) / 31 = 132, rounded to the nearest value. A zero mask yields 0 for colours and 255 for
    // alpha, as the callers pass.
    if (mask == 0) return missingValue;
    const int shift = std::countr_zero(mask);
    const uint32_t max = mask >> shift;
    const uint32_t channel = (value & mask) >> shift;
    return static_cast<uint8_t>((uint64_t(channel) * 255 + max / 2) / max);
}

// Turns a failed allocation into false so that a huge or damaged picture ends the read instead of
// throwing. The bytes start at zero.
bool allocate(std::vector<uint8_t>& out, size_t size) {
    try {
        out.assign(size, 0);
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    return true;
}

} // namespace clipboardpicture

// An indexed picture looks up each pixel's palette alpha, while a true-colour one checks every
// fourth byte. An empty picture gives false.
bool TClipboardPicture::hasPartialAlpha() const {
    if (indexed) {
        for (const uint8_t index : indexes)
            if (paletteAlpha[index] != 0 && paletteAlpha[index] != 255) return true;
        return false;
    }
    for (size_t i = 3; i < bgra.size(); i += 4)
        if (bgra[i] != 0 && bgra[i] != 255) return true;
    return false;
}

bool TClipboardPicture::hasZeroAlpha() const {
    if (indexed) {
        for (const uint8_t index : indexes)
            if (paletteAlpha[index] == 0) return true;
        return false;
    }
    for (size_t i = 3; i < bgra.size(); i += 4)
        if (bgra[i] == 0) return true;
    return false;
}

bool readClipboardBitmap(const uint8_t* data, size_t size, TClipboardPicture& picture) {
    // Starts from a default picture, so nothing from an earlier read remains in it.
    picture = TClipboardPicture{};
    if (data == nullptr) return false;
    size_t start = 0;
    int64_t fileOffBits = -1;
    // A BMP file needs its 14-byte header plus the 4-byte info header size. fileOffBits stays -1
    // for a bare bitmap, which has no row offset.
    if (size >= 2 && data[0] == 'B' && data[1] == 'M') {
        if (size < clipboardpicture::kFileHeaderSize + 4) return false;
        fileOffBits = clipboardpicture::le32(data + 10);
        start = clipboardpicture::kFileHeaderSize;
    }
    const uint8_t* header = data + start;
    // Offsets from here on count from the info header, not from the file start.
    const size_t available = size - start;
    if (available < 4) return false;
    const uint32_t headerSize = clipboardpicture::le32(header);
    if (headerSize != 12 && headerSize != 40 && headerSize != 52 && headerSize != 56 && headerSize != 108 &&
        headerSize != 124)
        return false;
    if (headerSize > available) return false;

    int64_t width = 0;
    int64_t height = 0;
    int32_t bitCount = 0;
    uint32_t compression = clipboardpicture::kBiRgb;
    uint32_t colorsUsed = 0;
    std::array<uint32_t, 4> masks{};
    size_t tableStart = headerSize;
    size_t entrySize = 4;
    // The 12-byte core header has 16-bit sides, no compression or colour count, and 3-byte palette
    // entries.
    if (headerSize == 12) {
        width = clipboardpicture::le16(header + 4);
        // Height is signed, and a negative height marks top-down rows.
        height = static_cast<int16_t>(clipboardpicture::le16(header + 6));
        bitCount = clipboardpicture::le16(header + 10);
        entrySize = 3;
    } else {
        width = static_cast<int32_t>(clipboardpicture::le32(header + 4));
        height = static_cast<int32_t>(clipboardpicture::le32(header + 8));
        bitCount = clipboardpicture::le16(header + 14);
        compression = clipboardpicture::le32(header + 16);
        colorsUsed = clipboardpicture::le32(header + 32);
        if (compression == clipboardpicture::kBiBitFields ||
            compression == clipboardpicture::kBiAlphaBitFields) {
            const size_t maskCount = compression == clipboardpicture::kBiAlphaBitFields ? 4 : 3;
            if (headerSize > 40) {
                // The masks sit in the longer headers.
                for (size_t i = 0; i < 4 && 40 + i * 4 + 4 <= headerSize; ++i)
                    masks[i] = clipboardpicture::le32(header + 40 + i * 4);
            } else {
                // After a short header the masks follow it.
                if (available < 40 + maskCount * 4) return false;
                for (size_t i = 0; i < maskCount; ++i)
                    masks[i] = clipboardpicture::le32(header + 40 + i * 4);
                // The palette, when there is one, follows the masks.
                tableStart += maskCount * 4;
            }
        } else if (compression != clipboardpicture::kBiRgb) {
            return false;
        } else if (headerSize >= 56) {
            // A longer header may name an alpha mask even without bit fields.
            masks[3] = clipboardpicture::le32(header + 52);
        }
    }
    // For example, a height of -100 gives top-down rows and a height of 100.
    const bool topDown = height < 0;
    if (topDown) height = -height;
    // Both sides are checked before the product is formed, so the product is at most 2^30 and
    // cannot overflow int64.
    if (width <= 0 || height <= 0 || width > kMaxClipboardPictureSide || height > kMaxClipboardPictureSide ||
        width * height > kMaxClipboardPicturePixels)
        return false;
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32)
        return false;
    if ((compression == clipboardpicture::kBiBitFields ||
         compression == clipboardpicture::kBiAlphaBitFields) &&
        bitCount != 16 && bitCount != 32)
        return false;
    if (colorsUsed > 256 || (bitCount <= 8 && colorsUsed > (1u << bitCount))) return false;
    const bool indexed = bitCount <= 8;
    // An indexed picture without a colour count has 2^bitCount entries, for example 16 at 4 bits.
    // A true-colour picture may still carry colorsUsed entries, which are only skipped.
    const size_t tableCount = indexed ? (colorsUsed == 0 ? (size_t(1) << bitCount) : colorsUsed) : colorsUsed;
    const size_t tableBytes = tableCount * entrySize;
    if (tableStart + tableBytes > available) return false;

    // Rows are padded to 4 bytes. For example, 3 pixels at 24 bits give (72 + 31) / 32 * 4 = 12
    // bytes, that is 9 bytes of data and 3 of padding.
    const int64_t stride = (width * bitCount + 31) / 32 * 4;
    const int64_t pixelBytes = stride * height;
    int64_t pixelStart = int64_t(tableStart + tableBytes);
    if (fileOffBits >= 0) {
        // A file says where its rows start; it must not point into the headers.
        const int64_t fromHeader = fileOffBits - int64_t(clipboardpicture::kFileHeaderSize);
        if (fromHeader < int64_t(headerSize)) return false;
        pixelStart = fromHeader;
    }
    // The limit is written as a subtraction so that adding pixelStart cannot overflow.
    if (pixelStart < 0 || pixelBytes > int64_t(available) - pixelStart) return false;

    picture.width = static_cast<int32_t>(width);
    picture.height = static_cast<int32_t>(height);
    picture.indexed = indexed;
    // The BMP reader never lowers the palette alpha, so every entry stays opaque.
    picture.paletteAlpha.fill(255);
    const size_t pixelCount = size_t(width) * size_t(height);
    const uint8_t* rows = header + pixelStart;
    if (indexed) {
        for (size_t i = 0; i < tableCount; ++i) {
            const uint8_t* entry = header + tableStart + i * entrySize;
            // BMP entries are stored blue, green, red, reserved, so bytes 2, 1 and 0 are passed in
            // reverse.
            picture.palette[i] = TRGBTableEntry{entry[2], entry[1], entry[0], 0};
            // Only 4-byte entries have a reserved byte, and only the first entry whose reserved
            // byte is 1 counts.
            if (entrySize == 4 && entry[3] == 1 && picture.transparentIndex < 0)
                picture.transparentIndex = static_cast<int32_t>(i);
        }
        if (!clipboardpicture::allocate(picture.indexes, pixelCount)) return false;
        for (int64_t y = 0; y < height; ++y) {
            // Bottom-up data stores the last output row first, so output row y reads stored row
            // height - 1 - y.
            const uint8_t* row = rows + (topDown ? y : height - 1 - y) * stride;
            uint8_t* out = picture.indexes.data() + size_t(y) * size_t(width);
            for (int64_t x = 0; x < width; ++x) {
                if (bitCount == 8)
                    out[x] = row[x];
                else if (bitCount == 4)
                    out[x] = x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 0x0F;
                else
                    out[x] = (row[x / 8] >> (7 - x % 8)) & 1;
            }
        }
        return true;
    }

    if (!clipboardpicture::allocate(picture.bgra, pixelCount * 4)) return false;
    const bool fields =
        compression == clipboardpicture::kBiBitFields || compression == clipboardpicture::kBiAlphaBitFields;
    // 16 bits without bit fields means 5 bits each of red, green and blue. The zero alpha mask
    // makes these pixels opaque.
    if (!fields && bitCount == 16) masks = {0x7C00, 0x03E0, 0x001F, 0};
    // A 32-bit picture without bit fields keeps its fourth byte as alpha.
    const bool plain32 = !fields && bitCount == 32;
    bool anyAlpha = false;
    for (int64_t y = 0; y < height; ++y) {
        const uint8_t* row = rows + (topDown ? y : height - 1 - y) * stride;
        uint8_t* out = picture.bgra.data() + size_t(y) * size_t(width) * 4;
        for (int64_t x = 0; x < width; ++x, out += 4) {
            if (bitCount == 24) {
                out[0] = row[x * 3];
                out[1] = row[x * 3 + 1];
                out[2] = row[x * 3 + 2];
                out[3] = 255;
            } else if (plain32) {
                std::copy_n(row + x * 4, 4, out);
                anyAlpha = anyAlpha || out[3] != 0;
            } else {
                const uint32_t value = bitCount == 16 ? clipboardpicture::le16(row + x * 2)
                                                      : clipboardpicture::le32(row + x * 4);
                // masks[0..3] are red, green, blue and alpha, and the output order is blue, green,
                // red, alpha.
                out[0] = clipboardpicture::maskedChannel(value, masks[2], 0);
                out[1] = clipboardpicture::maskedChannel(value, masks[1], 0);
                out[2] = clipboardpicture::maskedChannel(value, masks[0], 0);
                out[3] = clipboardpicture::maskedChannel(value, masks[3], 255);
            }
        }
    }
    // Many programs leave the fourth byte of 32-bit rows at 0: a picture
    // whose alpha is 0 throughout carries no alpha and is opaque.
    if (plain32 && !anyAlpha)
        for (size_t i = 3; i < picture.bgra.size(); i += 4)
            picture.bgra[i] = 255;
    return true;
}

void setClipboardPngCodec(TClipboardPngEncoder encoder, TClipboardPngDecoder decoder) {
    clipboardpicture::gPngEncoder = encoder;
    clipboardpicture::gPngDecoder = decoder;
}

TClipboardPngEncoder getClipboardPngEncoder() {
    return clipboardpicture::gPngEncoder;
}

TClipboardPngDecoder getClipboardPngDecoder() {
    return clipboardpicture::gPngDecoder;
}

// Negative sides become 0, and an empty bitmap yields an empty file. The total must fit the 32-bit
// size field; for example, 1000 x 1000 gives 4,000,054 bytes.
std::vector<uint8_t> createClipboardBitmapFile(const TBaseBitmap& bitmap) {
    const int32_t width = std::max(bitmap.getWidth(), 0);
    const int32_t height = std::max(bitmap.getHeight(), 0);
    const uint64_t imageSize = uint64_t(width) * uint64_t(height) * 4;
    const uint64_t fileSize = clipboardpicture::kFileHeaderSize + 40 + imageSize;
    if (width == 0 || height == 0 || fileSize > 0xFFFFFFFFull) return {};
    std::vector<uint8_t> file;
    std::vector<TPixelARGB> row;
    try {
        file.assign(static_cast<size_t>(fileSize), 0);
        row.resize(static_cast<size_t>(width));
    } catch (const std::bad_alloc&) {
        return {};
    }
    uint8_t* p = file.data();
    p[0] = 'B';
    p[1] = 'M';
    // The rows start after both headers, at byte 54.
    clipboardpicture::put32(p + 2, static_cast<uint32_t>(fileSize));
    clipboardpicture::put32(p + 10, clipboardpicture::kFileHeaderSize + 40);
    uint8_t* info = p + clipboardpicture::kFileHeaderSize;
    clipboardpicture::put32(info, 40);
    clipboardpicture::put32(info + 4, static_cast<uint32_t>(width));
    // The height is positive, so the rows are stored bottom-up. Compression stays 0, which means
    // uncompressed.
    clipboardpicture::put32(info + 8, static_cast<uint32_t>(height));
    clipboardpicture::put16(info + 12, 1);
    clipboardpicture::put16(info + 14, 32);
    clipboardpicture::put32(info + 20, static_cast<uint32_t>(imageSize));
    uint8_t* rows = info + 40;
    for (int32_t y = 0; y < height; ++y) {
        // File row y takes bitmap row height - 1 - y, so the file's first row is the bitmap's
        // bottom row.
        bitmap.getPixels(0, height - 1 - y, width, row.data());
        uint8_t* out = rows + size_t(y) * size_t(width) * 4;
        for (int32_t x = 0; x < width; ++x)
            clipboardpicture::put32(out + size_t(x) * 4, row[size_t(x)].value);
    }
    return file;
}

} // namespace qv
