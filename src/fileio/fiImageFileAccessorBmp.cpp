/*
 * Reads BMP files into a decoded picture and writes them from frame planes, either indexed with 1,
 * 4 or 8 bits or as true colour with 24 or 32 bits. On reading, readInfo checks the file and info
 * headers and loads the palette and masks into a TBmpFileInfo. decodePixels then turns
 * uncompressed, run-length or bit-field pixel data into a TDecodedPicture, which readPlanes hands
 * to storeDecodedPicture. getFileInfo runs only readInfo and copies its results into the
 * accessor's fields. On writing, fileHeaders builds the headers, the indexed writer sends them out
 * as gathered pieces, and the 24-bit accessor builds the whole file with encodeTrueColor and then
 * removes side files that would contradict it.
 */
#include "fileio/fiImageFileAccessorBmp.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <filesystem>
#include <new>
#include <span>
#include <sys/uio.h>
#include <system_error>
#include <vector>

#include "appframe/laLanguageManagement.h"
#include "core/apProgress.h"
#include "core/apSafeFileWriter.h"
#include "fileio/fiDecodedPicture.h"
#include "fileio/fiRegularFile.h"
#include "pixeldata/apBaseBitmap.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "pixeldata/fiPlaneFileNames.h"

namespace qv {

namespace bmpfile {

// The indexed colour plane is what gets read and written; the alpha plane is used instead when
// only alpha is asked for.
constexpr TFrameContainerType kColorPlane = TFrameContainerType::fctIndexedColor;
constexpr TFrameContainerType kAlphaPlane = TFrameContainerType::fctAlpha;
// Info header compression codes that the accessor class does not name: 4 and 5 are embedded JPEG
// and PNG, and 6 is bit fields with an alpha mask.
constexpr uint32_t kBiJpeg = 4;
constexpr uint32_t kBiPng = 5;
constexpr uint32_t kBiAlphaBitFields = 6;
// The longest info header known (version 5); longer ones are read this far.
constexpr int64_t kLongestHeader = 124;
// The file header is 'B', 'M', the file size, two reserved words and the offset of the pixel data.
constexpr uint32_t kFileHeaderSize = 14;

// Created on the first call only, so every later BMP read or write reports progress under this
// same source.
int32_t progressSource() {
    static const int32_t source = newProgressSource();
    return source;
}

// Used by readInfo for any header or palette problem, without naming the file.
std::string readError() {
    return getText("STRING_CONST.0037");
}

std::string dataError(const std::string& name) {
    return getText("STRING_CONST.0037") + " [" + name + "]";
}

// Used when run-length records are cut off or lead outside the row.
std::string rleError(const std::string& name) {
    return getText("STRING_CONST.028C") + " [" + name + "]";
}

// The reason goes in parentheses only when it is not empty.
std::string writeError(const std::string& name, const std::string& reason) {
    return getText("STRING_CONST.001F") + " [" + name + "]" + (reason.empty() ? "" : " (" + reason + ")");
}

// Bytes of one stored row: bits rounded up to whole 32-bit words.
int64_t storedRowBytes(int64_t width, int32_t bits) {
    // Example: width 3 at 24 bits gives (72 + 31) / 32 = 3 words, so 12 bytes; width 5 at 1 bit
    // gives 1 word, so 4 bytes.
    return (width * bits + 31) / 32 * 4;
}

// Reads the file and info headers and the palette.
std::string readInfo(const TFileByteSource& source, TBmpFileInfo& info, TRGBTable8& palette) {
    // Both outputs are reset first, so fields a core header lacks (compression, colours used,
    // masks) start from their defaults.
    info = TBmpFileInfo{};
    palette = TRGBTable8{};
    std::vector<uint8_t> head;
    // Reads 18 bytes: the file header plus the size field of the info header, which is needed to
    // know how much header follows.
    if (!source.read(0, kFileHeaderSize + 4, head)) return readError();
    if (head[0] != 'B' || head[1] != 'M') return readError();
    info.pixelDataOffset = readLe32(&head[10]);
    info.headerSize = readLe32(&head[14]);
    const int64_t fileSize = source.size();
    // Only a 12-byte core header may be shorter than 16 bytes; a shorter one would not reach the
    // bit count at offset 14.
    if (info.headerSize != 12 && (info.headerSize < 16 || info.headerSize > fileSize)) return readError();
    // At most the longest known header is read; the rest is skipped.
    std::vector<uint8_t> h;
    if (!source.read(kFileHeaderSize, std::min<int64_t>(info.headerSize, kLongestHeader), h))
        return readError();
    // Zero-padding a short header lets the fixed offsets below (colours used at 32, masks from 40)
    // read 0 instead of running past the buffer.
    h.resize(kLongestHeader, 0);

    int64_t height = 0;
    uint32_t colorsUsed = 0;
    const bool core = info.headerSize == 12;
    // Core headers hold 16-bit width and height and keep the bit count at offset 10.
    if (core) {
        info.width = readLe16(&h[4]);
        height = readLe16(&h[6]);
        info.bitCount = readLe16(&h[10]);
    } else {
        // Fields are signed 32-bit; a negative height marks rows stored top row first.
        info.width = static_cast<int32_t>(readLe32(&h[4]));
        height = static_cast<int32_t>(readLe32(&h[8]));
        info.bitCount = readLe16(&h[14]);
        info.compression = readLe32(&h[16]);
        colorsUsed = readLe32(&h[32]);
    }
    info.topDown = height < 0;
    height = height < 0 ? -height : height;
    // The size is checked before any row or buffer size is computed from it.
    if (!isPictureSizeAllowed(info.width, height)) return readError();
    info.height = static_cast<int32_t>(height);

    const int32_t bits = info.bitCount;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return readError();
    const bool rle = info.compression == TImageFileAccessorBmp::kBiRle8 ||
                     info.compression == TImageFileAccessorBmp::kBiRle4;
    const bool bitFields =
        info.compression == TImageFileAccessorBmp::kBiBitFields || info.compression == kBiAlphaBitFields;
    // JPEG or PNG inside a bitmap, and unknown compressions, are not read.
    if (info.compression == kBiJpeg || info.compression == kBiPng) return readError();
    // After this only uncompressed, run-length and bit-field data remain.
    if (info.compression != TImageFileAccessorBmp::kBiRgb && !rle && !bitFields) return readError();
    if (rle && bits > 8) return readError();
    if (bitFields && bits != 16 && bits != 32) return readError();
    // Run-length data is stored bottom-up only.
    if (rle && info.topDown) return readError();

    // Palette entries or separate masks start right after the info header.
    int64_t afterHeader = kFileHeaderSize + int64_t(info.headerSize);
    if (bitFields) {
        // Headers of 52 bytes or more carry the three colour masks at 40; at 56 bytes or more they
        // also carry the alpha mask.
        if (info.headerSize >= 52) {
            for (int i = 0; i < 3; ++i)
                info.masks[size_t(i)] = readLe32(&h[40 + 4 * i]);
            if (info.headerSize >= 56) info.masks[3] = readLe32(&h[52]);
        } else {
            // The masks follow a short header.
            const int count = info.compression == kBiAlphaBitFields ? 4 : 3;
            std::vector<uint8_t> masks;
            if (!source.read(afterHeader, 4 * count, masks)) return readError();
            for (int i = 0; i < count; ++i)
                info.masks[size_t(i)] = readLe32(&masks[size_t(4 * i)]);
            afterHeader += 4 * count;
        }
    } else if (bits == 16) {
        info.masks = {0x7C00, 0x03E0, 0x001F, 0};
    } else if (bits == 32) {
        info.masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
    }

    // Only depths up to 8 bits have a palette.
    if (bits <= 8) {
        const uint32_t maxEntries = 1u << bits;
        const int64_t entrySize = core ? 3 : 4;
        // A non-zero colours-used value below the maximum shortens the table: 8 bits with colours
        // used 16 reads 16 entries, while 0 or 256 reads 256. Core headers always get the full
        // table.
        int64_t count = (!core && colorsUsed != 0 && colorsUsed < maxEntries) ? colorsUsed : maxEntries;
        // A palette never reaches into the pixels the file header points at.
        if (info.pixelDataOffset > afterHeader)
            count = std::min<int64_t>(count, (info.pixelDataOffset - afterHeader) / entrySize);
        std::vector<uint8_t> entries;
        if (!source.read(afterHeader, count * entrySize, entries)) return readError();
        for (int64_t i = 0; i < count; ++i) {
            const uint8_t* e = &entries[size_t(i * entrySize)];
            // Entries are stored blue, green, red, and the fourth table field is set to 0.
            palette[size_t(i)] = TRGBTableEntry{e[2], e[1], e[0], 0};
        }
        info.paletteCount = static_cast<int32_t>(count);
        afterHeader += count * entrySize;
    }
    // An offset of 0 puts the pixels right after the palette or masks.
    if (info.pixelDataOffset == 0) info.pixelDataOffset = afterHeader;
    // The offset must lie past at least the file header and a core header, and inside the file.
    if (info.pixelDataOffset < kFileHeaderSize + 12 || info.pixelDataOffset > fileSize) return readError();
    return {};
}

// One colour component of a masked pixel value, scaled to 8 bits.
struct TMaskedChannel {
    // The shift is the count of trailing zero bits and FMax is the mask shifted down. Example:
    // mask 0x03E0 gives shift 5 and FMax 31.
    explicit TMaskedChannel(uint32_t mask)
        : FMask(mask), FShift(mask == 0 ? 0 : std::countr_zero(mask)), FMax(mask == 0 ? 0 : mask >> FShift) {}
    uint8_t operator()(uint32_t value) const {
        if (FMax == 0) return 0;
        // Widened to 64 bits because FMax times 255 can overflow 32 bits. Example: with FMax 31,
        // field 31 gives 255 and field 16 gives 16 * 255 / 31 = 131.
        return static_cast<uint8_t>(uint64_t((value & FMask) >> FShift) * 255 / FMax);
    }
    uint32_t FMask;
    int FShift;
    uint32_t FMax;
};

// Decodes the records of RLE4 or RLE8 data into the picture's rows (zero
// where no record reaches). Every byte is written once: the decoder only
// moves forward through the rows (bottom row first), so what a record,
// a delta or the end leaves out is cleared as it is passed.
std::string decodeRle(const TByteBlock& data, bool rle4, TDecodedPicture& picture, const std::string& name) {
    const int64_t width = picture.width;
    const size_t lineSize = size_t(width);
    const size_t size = data.size();
    uint8_t* const rows = picture.rowBlock.data();
    size_t at = 0;
    int64_t x = 0;
    // Run-length data starts with the bottom row, while the block's rows run top first, so the
    // walk goes from the last index down to 0.
    int64_t row = picture.height - 1;
    // Bytes of the current row that hold their final value.
    int64_t filled = 0;
    const auto line = [&] { return rows + size_t(row) * lineSize; };
    // Clears the current row up to column `to` (the row's end at most).
    const auto clearTo = [&](int64_t to) {
        to = std::min(to, width);
        if (to > filled) std::memset(line() + filled, 0, size_t(to - filled));
        filled = std::max(filled, to);
    };
    // Leaves the current row for the one `up` rows higher, clearing what
    // lies between.
    const auto leaveRow = [&](int64_t up) {
        // Example: row 10 with up 3 moves to row 7 and clears rows 8 and 9; with up 1 nothing lies
        // between. If the jump goes above the top, the clearing stops at row 0.
        clearTo(width);
        const int64_t next = row - up;
        const int64_t firstSkipped = std::max<int64_t>(next + 1, 0);
        if (row > firstSkipped)
            std::memset(rows + size_t(firstSkipped) * lineSize, 0, size_t(row - firstSkipped) * lineSize);
        row = next;
        filled = 0;
    };
    // Pixels from x on; those beyond the row's end are dropped.
    const auto put4 = [&](uint8_t index) {
        // Used for RLE4 nibbles; it keeps `filled` in step so the gap before a pixel is cleared
        // first.
        if (x < width) {
            clearTo(x);
            line()[x] = index;
            filled = x + 1;
        }
        ++x;
    };
    // Decoding stops when the data ends the bitmap or when a delta or line end moves above the top
    // row.
    while (row >= 0) {
        // A record past the data, or a position beyond the row, is damage.
        if (x > width + 1 || at + 2 > size) return rleError(name);
        const uint8_t count = data[at];
        const uint8_t value = data[at + 1];
        at += 2;
        // A non-zero count is an encoded run of `count` pixels.
        if (count > 0) {
            if (rle4) {
                for (int i = 0; i < count; ++i)
                    put4(uint8_t((i & 1) ? value & 0x0F : value >> 4));
            } else {
                // One index for the whole run, cut at the row's end.
                if (x < width) {
                    clearTo(x);
                    const int64_t end = std::min<int64_t>(x + count, width);
                    std::memset(line() + x, value, size_t(end - x));
                    filled = end;
                }
                x += count;
            }
            continue;
        }
        // A zero count is an escape: 0 ends the line, 1 ends the bitmap, 2 is a delta and 3 or
        // more starts an absolute run of that many pixels.
        if (value == 0) {
            leaveRow(1);
            x = 0;
        } else if (value == 1) {
            break;
        } else if (value == 2) {
            if (at + 2 > size) return rleError(name);
            const uint8_t up = data[at + 1];
            // A delta moves `up` rows up and dx columns right. The column is not reset, and the
            // new row's start is cleared by the next clearTo.
            if (up > 0) leaveRow(up);
            x += data[at];
            at += 2;
        } else {
            // Absolute run, padded to a whole 16-bit word.
            const size_t bytes = rle4 ? (size_t(value) + 1) / 2 : size_t(value);
            if (at + bytes > size) return rleError(name);
            if (rle4) {
                for (int i = 0; i < value; ++i)
                    put4(uint8_t((i & 1) ? data[at + size_t(i / 2)] & 0x0F : data[at + size_t(i / 2)] >> 4));
            } else {
                if (x < width) {
                    clearTo(x);
                    const int64_t end = std::min<int64_t>(x + value, width);
                    std::memcpy(line() + x, data.data() + at, size_t(end - x));
                    filled = end;
                }
                x += value;
            }
            at += (bytes + 1) & ~size_t(1);
        }
    }
    // The end of the data: the rest of the picture stays 0.
    if (row >= 0) leaveRow(row + 1);
    return {};
}

// Decodes the pixels that the headers describe.
std::string decodePixels(const TFileByteSource& source, const TBmpFileInfo& info, const TRGBTable8& palette,
                         const std::string& name, TDecodedPicture& picture) {
    picture = TDecodedPicture{};
    picture.width = info.width;
    picture.height = info.height;
    const size_t width = size_t(info.width);
    const size_t height = size_t(info.height);
    const int32_t bits = info.bitCount;
    TByteBlock data;
    const bool rle = info.compression == TImageFileAccessorBmp::kBiRle8 ||
                     info.compression == TImageFileAccessorBmp::kBiRle4;
    const int64_t rowBytes = storedRowBytes(info.width, bits);
    // Uncompressed pixels must lie within the file before anything is made.
    // Rows of 8 bits are read into place: top row first, whatever the file's
    // order.
    const bool rowsInPlace = bits == 8 && !rle;
    // Run-length data is read from the offset to the end of the file; uncompressed data as
    // `height` rows of `rowBytes` each.
    const bool read = rle ? source.read(info.pixelDataOffset, source.size() - info.pixelDataOffset, data)
                          : source.readRows(info.pixelDataOffset, rowBytes, info.height,
                                            rowsInPlace && !info.topDown, data);
    if (!read) return dataError(name);

    try {
        if (bits <= 8) {
            picture.indexed = true;
            picture.palette = palette;
            // The stride includes the row padding, so the block read from the file serves as the
            // picture without copying.
            if (rowsInPlace) {
                // The rows stay in the bytes as read.
                picture.rowStride = ptrdiff_t(rowBytes);
                picture.rowOffset = 0;
                picture.rowBlock = std::move(data);
                return {};
            }
            // Decoded run-length rows are packed tightly, one byte per pixel.
            if (rle) {
                picture.rowBlock.resize(width * height);
                picture.rowStride = ptrdiff_t(width);
                picture.rowOffset = 0;
                return decodeRle(data, bits == 4, picture, name);
            }
            // Only 1 and 4 bits reach this point, since 8-bit uncompressed rows were kept in
            // place.
            picture.indexes.assign(width * height, 0);
            for (size_t r = 0; r < height; ++r) {
                const uint8_t* in = data.data() + r * size_t(rowBytes);
                uint8_t* out = picture.indexes.data() + (info.topDown ? r : height - 1 - r) * width;
                // Packed pixels, the first in the high bits.
                const int perByte = 8 / bits;
                const uint8_t mask = uint8_t((1u << bits) - 1);
                for (size_t x = 0; x < width; ++x) {
                    // Example: at 4 bits, x = 3 has shift 8 - 4 * 2 = 0, which is the low nibble
                    // of byte 1; at 1 bit, x = 0 has shift 7.
                    const int shift = 8 - bits * (1 + int(x % size_t(perByte)));
                    out[x] = uint8_t((in[x / size_t(perByte)] >> shift) & mask);
                }
            }
            return {};
        }

        picture.indexed = false;
        // A failure to set up the colour bitmap is reported with the same text as running out of
        // memory.
        if (!picture.colors.setPixelFormat(TPixelFormat::pf24bit) ||
            !picture.colors.setSize(info.width, info.height))
            return getText("STRING_CONST.0016") + " [" + name + "]";
        const bool alphaMask = info.masks[3] != 0;
        if (alphaMask) picture.alpha.assign(width * height, 0);
        const TMaskedChannel red(info.masks[0]), green(info.masks[1]), blue(info.masks[2]),
            alpha(info.masks[3]);
        bool anyAlpha = false;
        for (size_t r = 0; r < height; ++r) {
            const uint8_t* in = data.data() + r * size_t(rowBytes);
            const size_t y = info.topDown ? r : height - 1 - r;
            uint8_t* out = picture.colors.getScanline(int32_t(y));
            for (size_t x = 0; x < width; ++x, out += 3) {
                // 24-bit pixels are already blue, green, red, the byte order that the masked path
                // writes too.
                if (bits == 24) {
                    std::copy_n(in + 3 * x, 3, out);
                    continue;
                }
                // Example: 16-bit 0x7FFF with 5-5-5 masks gives 255 for each colour.
                const uint32_t value = bits == 16 ? readLe16(in + 2 * x) : readLe32(in + 4 * x);
                out[0] = blue(value);
                out[1] = green(value);
                out[2] = red(value);
                if (alphaMask) {
                    const uint8_t level = alpha(value);
                    picture.alpha[y * width + x] = level;
                    anyAlpha = anyAlpha || level != 0;
                }
            }
        }
        // Plain 32-bit files of many programs leave the fourth byte 0: such a
        // file is opaque. An alpha mask the file states is taken as it is.
        picture.hasAlpha = alphaMask && (anyAlpha || info.compression != TImageFileAccessorBmp::kBiRgb);
        if (!picture.hasAlpha) picture.alpha.clear();
    } catch (const std::bad_alloc&) {
        return getText("STRING_CONST.0016") + " [" + name + "]";
    }
    return {};
}

// The 14-byte file header and the 40-byte info header of an uncompressed
// file; the 108-byte header with bit fields when masks are given.
std::vector<uint8_t> fileHeaders(int32_t width, int32_t height, int32_t bits, uint32_t paletteEntries,
                                 bool alphaBitFields) {
    // 108 bytes is the version 4 header, the shortest one with room for the masks and colour space
    // fields.
    const uint32_t infoSize = alphaBitFields ? 108 : 40;
    // Example: 8 bits with 256 entries gives 14 + 40 + 1024 = 1078.
    const uint32_t offset = kFileHeaderSize + infoSize + 4 * paletteEntries;
    const uint64_t imageSize = uint64_t(storedRowBytes(width, bits)) * uint64_t(height);
    std::vector<uint8_t> out(offset, 0);
    out[0] = 'B';
    out[1] = 'M';
    // Sizes are clamped to 32 bits; very large pictures carry an incorrect size field instead of a
    // wrapped one.
    putLe32(out, 2, uint32_t(std::min<uint64_t>(offset + imageSize, UINT32_MAX)));
    putLe32(out, 10, offset);
    putLe32(out, 14, infoSize);
    putLe32(out, 18, uint32_t(width));
    // A positive height means the rows are written bottom row first.
    putLe32(out, 22, uint32_t(height));
    putLe16(out, 26, 1);
    putLe16(out, 28, uint32_t(bits));
    putLe32(out, 30, alphaBitFields ? TImageFileAccessorBmp::kBiBitFields : TImageFileAccessorBmp::kBiRgb);
    putLe32(out, 34, uint32_t(std::min<uint64_t>(imageSize, UINT32_MAX)));
    // Resolution in pixels per metre, about 72 dpi, for both axes.
    putLe32(out, 38, 2835);
    putLe32(out, 42, 2835);
    putLe32(out, 46, paletteEntries);
    if (alphaBitFields) {
        // The four masks start 40 bytes into the info header and describe blue, green, red, alpha
        // bytes in each pixel word.
        putLe32(out, 54, 0x00FF0000);
        putLe32(out, 58, 0x0000FF00);
        putLe32(out, 62, 0x000000FF);
        putLe32(out, 66, 0xFF000000);
        putLe32(out, 70, 0x57696E20); // "Win ": the sRGB space of the system
    }
    return out;
}

std::string saveBytes(const std::string& fileName, const std::vector<uint8_t>& bytes) {
    std::string reason;
    if (!writeFileSafely(fileName, bytes, reason)) return writeError(fileName, reason);
    return {};
}

// The bytes of a 24-bit file, or of a 32-bit one with alpha, of the pixels
// that pixelAt gives as blue, green, red, alpha.
template <typename TPixelAt>
std::vector<uint8_t> encodeTrueColor(int32_t width, int32_t height, bool withAlpha, const TPixelAt& pixelAt) {
    const int32_t bits = withAlpha ? 32 : 24;
    std::vector<uint8_t> out = fileHeaders(width, height, bits, 0, withAlpha);
    const size_t headerSize = out.size();
    const size_t rowBytes = size_t(storedRowBytes(width, bits));
    // Zero-filling leaves the row padding at 0.
    out.resize(headerSize + rowBytes * size_t(height), 0);
    uint8_t pixel[4];
    for (int32_t y = 0; y < height; ++y) {
        // Picture row y goes to stored row height - 1 - y, because the header height is positive.
        uint8_t* row = out.data() + headerSize + size_t(height - 1 - y) * rowBytes;
        for (int32_t x = 0; x < width; ++x) {
            pixelAt(x, y, pixel);
            // For 24-bit output the fourth byte that pixelAt gives is not stored.
            std::copy_n(pixel, withAlpha ? 4 : 3, row + size_t(x) * (withAlpha ? 4 : 3));
        }
    }
    return out;
}

} // namespace bmpfile

TImageFileAccessorBmp::TImageFileAccessorBmp() {
    reset();
}

// Also clears the header details and top-down flag of the last file read.
void TImageFileAccessorBmp::reset() {
    TImageFileAccessor::reset();
    FInfo = TBmpFileInfo{};
    FBmpIsTopDown = false;
}

std::string TImageFileAccessorBmp::getFileBoxDescription() const {
    return getText("STRING_CONST.fileBoxDescription.bmp");
}

std::string TImageFileAccessorBmp::getFileInfo(const std::string& name) {
    TFileHandle file = openRegularFile(name);
    if (!file) return fileOpenError(name);
    const TFileByteSource source(file.get());
    TBmpFileInfo info;
    TRGBTable8 palette{};
    const std::string error = bmpfile::readInfo(source, info, palette);
    if (!error.empty()) return error;
    FInfo = info;
    FBmpIsTopDown = info.topDown;
    FWidth = info.width;
    FHeight = info.height;
    FColorBitDepth = info.bitCount;
    FColorTable = palette;
    FAlphaEnabled = info.masks[3] != 0;
    // A 32-bit file is reported as 24-bit colour, with its alpha shown by FAlphaEnabled.
    if (FColorBitDepth == 32) FColorBitDepth = 24;
    return {};
}

std::string TImageFileAccessorBmp::readPlanes(const std::string& fileName, TFramePlanes& framePlanes,
                                              TPlaneTypeSet planeTypes) {
    TFileProgressScope progress(bmpfile::progressSource());
    TFileHandle file = openRegularFile(fileName);
    if (!file) return fileOpenError(fileName);
    const TFileByteSource source(file.get());
    TBmpFileInfo info;
    TRGBTable8 palette{};
    std::string error = bmpfile::readInfo(source, info, palette);
    if (!error.empty()) return error;
    TDecodedPicture picture;
    error = bmpfile::decodePixels(source, info, palette, fileName, picture);
    if (!error.empty()) return error;
    // The handle is released once decoding has finished; storing works only from the decoded
    // picture.
    file.reset();
    return storeDecodedPicture(picture, framePlanes, planeTypes);
}

std::string TImageFileAccessorBmp::writePlanes(const std::string& fileName, TFramePlanes& framePlanes,
                                               TPlaneTypeSet planeTypes) {
    TFileProgressScope progress(bmpfile::progressSource());
    const bool alphaOnly = isAlphaPlaneOnly(planeTypes);
    TFrame* frame = framePlanes.getFrame(alphaOnly ? bmpfile::kAlphaPlane : bmpfile::kColorPlane, 1);
    if (frame == nullptr || frame->getWidth() < 1 || frame->getHeight() < 1)
        return bmpfile::writeError(fileName, "empty picture");
    int32_t bits = 8;
    // Example: a highest colour index of 9 gives 4 bits and a 16-entry palette; 0 or 1 gives 1
    // bit.
    if (FMinimizeColorDepth && !alphaOnly) {
        const int32_t highest = frame->getMaxColorUsed();
        bits = highest < 2 ? 1 : highest < 16 ? 4 : 8;
    }
    const int32_t width = frame->getWidth();
    const int32_t height = frame->getHeight();
    // The palette always has the full 2^bits entries, whatever the frame uses.
    const uint32_t entries = 1u << bits;
    std::vector<uint8_t> head;
    std::vector<uint8_t> packed;
    std::vector<struct iovec> pieces;
    try {
        head = bmpfile::fileHeaders(width, height, bits, entries, false);
        const TRGBTable8& table = *frame->getRgbTablePtr();
        // Palette entries follow the 40-byte info header; their fourth byte stays 0 from
        // fileHeaders.
        for (uint32_t i = 0; i < entries; ++i) {
            const size_t at = bmpfile::kFileHeaderSize + 40 + 4 * i;
            head[at] = table[i].blue;
            head[at + 1] = table[i].green;
            head[at + 2] = table[i].red;
        }
        const size_t rowBytes = size_t(bmpfile::storedRowBytes(width, bits));
        pieces.push_back({head.data(), head.size()});
        // For 8 bits the pieces point into the frame and head, so neither may change before
        // writeFileSafely returns.
        if (bits == 8) {
            // The frame's rows go to the file from where they lie, bottom row
            // first, each followed by its padding.
            static const uint8_t kPadding[4] = {0, 0, 0, 0};
            // Example: width 10 gives 12 stored bytes and 2 padding bytes per row.
            const size_t padding = rowBytes - size_t(width);
            pieces.reserve(size_t(height) * (padding != 0 ? 2 : 1) + 1);
            for (int32_t y = height - 1; y >= 0; --y) {
                pieces.push_back({frame->Picture.getPointer() + size_t(y) * size_t(width), size_t(width)});
                if (padding != 0) pieces.push_back({const_cast<uint8_t*>(kPadding), padding});
            }
        } else {
            packed.assign(rowBytes * size_t(height), 0);
            const int perByte = 8 / bits;
            for (int32_t y = 0; y < height; ++y) {
                uint8_t* row = packed.data() + size_t(height - 1 - y) * rowBytes;
                for (int32_t x = 0; x < width; ++x) {
                    const int shift = 8 - bits * (1 + x % perByte);
                    // Example: at 1 bit, x = 9 sets bit 6 of byte 1.
                    row[x / perByte] = uint8_t(row[x / perByte] | (frame->getPixel(x, y) << shift));
                }
            }
            pieces.push_back({packed.data(), packed.size()});
        }
    } catch (const std::bad_alloc&) {
        return bmpfile::writeError(fileName, "out of memory");
    }
    std::string reason;
    // The pieces are written in order: headers and palette, then the rows.
    if (!writeFileSafely(fileName, std::span<const struct iovec>(pieces), reason))
        return bmpfile::writeError(fileName, reason);
    return {};
}

std::string TImageFileAccessorBmp24::getFileBoxDescription() const {
    return getText("STRING_CONST.fileBoxDescription.bmp24");
}

std::string TImageFileAccessorBmp24::writePlanes(const std::string& fileName, TFramePlanes& framePlanes,
                                                 TPlaneTypeSet /*planeTypes*/) {
    TFileProgressScope progress(bmpfile::progressSource());
    TFrame* color = framePlanes.getFrame(bmpfile::kColorPlane, 1);
    TFrame* alpha = framePlanes.getFrame(bmpfile::kAlphaPlane, 1);
    if (color == nullptr || color->getWidth() < 1 || color->getHeight() < 1)
        return bmpfile::writeError(fileName, "empty picture");
    // Only an index from 0 to 255 counts as the transparent colour; anything else means none.
    const int32_t transparent = FTransparentColor >= 0 && FTransparentColor < 256 ? FTransparentColor : -1;
    // An alpha frame or a transparent colour makes the file 32-bit with bit fields; otherwise it
    // is 24-bit.
    const bool withAlpha = alpha != nullptr || transparent >= 0;
    const TRGBTable8& table = *color->getRgbTablePtr();
    const TRGBTable8* alphaTable = alpha != nullptr ? alpha->getRgbTablePtr() : nullptr;
    std::vector<uint8_t> out;
    try {
        out = bmpfile::encodeTrueColor(color->getWidth(), color->getHeight(), withAlpha,
                                       [&](int32_t x, int32_t y, uint8_t* pixel) {
                                           const uint8_t index = color->getPixel(x, y);
                                           pixel[0] = table[index].blue;
                                           pixel[1] = table[index].green;
                                           pixel[2] = table[index].red;
                                           // Alpha levels come from the red component of the alpha
                                           // frame's table; pixels outside a smaller alpha frame
                                           // are opaque.
                                           if (alphaTable != nullptr)
                                               pixel[3] = x < alpha->getWidth() && y < alpha->getHeight()
                                                              ? (*alphaTable)[alpha->getPixel(x, y)].red
                                                              : 255;
                                           else
                                               pixel[3] = index == transparent ? 0 : 255;
                                       });
    } catch (const std::bad_alloc&) {
        return bmpfile::writeError(fileName, "out of memory");
    }
    std::string error = bmpfile::saveBytes(fileName, out);
    if (!error.empty()) return error;
    // The alpha lives in the file now: no side file may contradict it.
    std::error_code removeError;
    // Failure to remove the side file is ignored, and the saved file still counts as written.
    std::filesystem::remove(planeFileName(fileName, TFrameContainerType::fctAlpha, ""), removeError);
    // The colour table is kept and written beside the file; saveSeparatePalette may set the
    // returned error.
    if (FSaveTrueColorWithPalette) {
        FColorTable = table;
        saveSeparatePalette(fileName, error);
    }
    return error;
}

// Writes a work bitmap as a 32-bit file with alpha bit fields, under the colour plane's file name
// for the layer.
std::string TImageFileAccessorBmp24::writeImageTrueColor(const TBaseBitmap& bmp,
                                                         const std::string& layerIdentifier) {
    TFileProgressScope progress(bmpfile::progressSource());
    const std::string fileName = getPlaneFilename(bmpfile::kColorPlane, layerIdentifier);
    const int32_t width = bmp.getWidth();
    const int32_t height = bmp.getHeight();
    const TMemory* memory = bmp.getMemory();
    if (memory == nullptr || memory->getPointer() == nullptr || width <= 0 || height <= 0)
        return bmpfile::writeError(fileName, "empty picture");
    // Work bitmap pixels are 0xAARRGGBB words: blue, green, red, alpha bytes.
    const size_t stride = static_cast<size_t>(bmp.getScanlineByteSize());
    std::vector<uint8_t> out;
    try {
        out = bmpfile::encodeTrueColor(width, height, true, [&](int32_t x, int32_t y, uint8_t* pixel) {
            // Each pixel's 4 bytes are copied as they lie, which already matches the blue, green,
            // red, alpha order of the file.
            std::copy_n(memory->getPointer() + size_t(y) * stride + size_t(x) * 4, 4, pixel);
        });
    } catch (const std::bad_alloc&) {
        return bmpfile::writeError(fileName, "out of memory");
    }
    const std::string error = bmpfile::saveBytes(fileName, out);
    // No side file may contradict the new picture.
    std::error_code removeError;
    // Both side files are removed even when saving failed, and their removal errors are ignored.
    std::filesystem::remove(getPlaneFilename(bmpfile::kAlphaPlane, layerIdentifier), removeError);
    std::filesystem::remove(getSeparatePaletteFilename(FFilename), removeError);
    return error;
}

} // namespace qv
