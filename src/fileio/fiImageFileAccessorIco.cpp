/*
 * Reads and writes icon and cursor files that hold one picture. readInfo parses the directory, its
 * first entry and that entry's header, which is either a PNG signature or a bitmap info header.
 * decodePicture turns the pixel data into a TDecodedPicture, and storeDecodedPicture places it in
 * the planes. readPlanesFrom then turns the masked palette index into alpha or into the
 * transparent colour. encode builds a whole file in memory from frame 1, and writePlanes writes it
 * and tidies side files. File and memory entry points share takeFileInfo and readPlanesFrom
 * through TFileByteSource, and one progress source serves reading and writing.
 */
#include "fileio/fiImageFileAccessorIco.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <new>
#include <vector>

#include "appframe/laLanguageManagement.h"
#include "core/apProgress.h"
#include "core/apSafeFileWriter.h"
#include "document/selection/apClipboardPicture.h"
#include "fileio/fiImageFileAccessorPng.h"
#include "fileio/fiRegularFile.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "pixeldata/fiPlaneFileNames.h"

namespace qv {

namespace icofile {

constexpr TFrameContainerType kColorPlane = TFrameContainerType::fctIndexedColor;
constexpr TFrameContainerType kAlphaPlane = TFrameContainerType::fctAlpha;
// The colour the AND mask's transparent pixels get in a palette picture.
constexpr TRGBTableEntry kMaskColor{0, 128, 128, 0};

// Created on the first call and shared by every reader and writer of this format, so progress
// scopes and sendProgress calls name the same source.
int32_t progressSource() {
    static const int32_t source = newProgressSource();
    return source;
}

// What the directory and the first picture's header say.
struct TIcoInfo {
    // 1 for an icon, 2 for a cursor; for a cursor, entryPlanes and entryBitCount are taken as the
    // hot spot's x and y instead (see takeFileInfo).
    int32_t type = 0;
    int32_t entryPlanes = 0;
    int32_t entryBitCount = 0;
    // Where the picture's data starts and how many bytes the entry claims, both taken from the
    // directory entry.
    int64_t dataOffset = 0;
    int64_t dataSize = 0;
    // A picture stored as a PNG stream instead of a bitmap.
    bool png = false;
    // Size and bits per pixel come from the picture's own header, not from the directory; PNG
    // pictures report 32 bits.
    int32_t width = 0;
    int32_t height = 0;
    int32_t bits = 0;
};

// Needs the 6-byte directory plus the first 16-byte entry, 22 bytes in all; a shorter source fails
// as an open error. Only the first entry is looked at, whatever count the directory gives, as long
// as that count is not zero.
std::string readInfo(const TFileByteSource& source, const std::string& name, TIcoInfo& info) {
    info = TIcoInfo{};
    std::vector<uint8_t> head;
    if (!source.read(0, TImageFileAccessorIco::kDirectorySize + TImageFileAccessorIco::kEntrySize, head))
        return fileOpenError(name);
    // Bytes 2 and 4 of the directory hold the type and the picture count, both little-endian.
    info.type = readLe16(&head[2]);
    if (info.type != 1 && info.type != 2) return getText("STRING_CONST.0046");
    if (readLe16(&head[4]) == 0) return getText("STRING_CONST.0046");
    // Entry bytes 4, 6, 8 and 12 hold planes, bit count, data size and data offset.
    const uint8_t* entry = head.data() + TImageFileAccessorIco::kDirectorySize;
    info.entryPlanes = readLe16(&entry[4]);
    info.entryBitCount = readLe16(&entry[6]);
    info.dataSize = readLe32(&entry[8]);
    info.dataOffset = readLe32(&entry[12]);
    std::vector<uint8_t> header;
    // Eight bytes at the data offset tell a PNG stream, by its signature, from a bitmap header; an
    // offset past the end of the source fails here.
    if (!source.read(info.dataOffset, 8, header)) return getText("STRING_CONST.0037");
    if (header[0] == 0x89 && header[1] == 'P' && header[2] == 'N' && header[3] == 'G') {
        info.png = true;
        // The picture's own header tells its size.
        if (!source.read(info.dataOffset, 24, header)) return getText("STRING_CONST.0037");
        // PNG stores numbers big-endian; the first chunk's width and height sit at bytes 16 and 20
        // of the stream.
        const auto be32 = [&header](size_t at) {
            return (uint32_t(header[at]) << 24) | (uint32_t(header[at + 1]) << 16) |
                   (uint32_t(header[at + 2]) << 8) | uint32_t(header[at + 3]);
        };
        const int64_t width = be32(16);
        const int64_t height = be32(20);
        if (!isPictureSizeAllowed(width, height)) return getText("STRING_CONST.0046");
        info.width = int32_t(width);
        info.height = int32_t(height);
        info.bits = 32;
        return {};
    }
    if (!source.read(info.dataOffset, TImageFileAccessorIco::kInfoHeaderSize, header))
        return getText("STRING_CONST.0037");
    // The header's own size field must be at least the 40 bytes just read.
    if (readLe32(&header[0]) < TImageFileAccessorIco::kInfoHeaderSize) return getText("STRING_CONST.0046");
    const int64_t width = int32_t(readLe32(&header[4]));
    const int64_t doubleHeight = int32_t(readLe32(&header[8]));
    info.bits = readLe16(&header[14]);
    // Only uncompressed bitmaps (compression 0) are accepted, and only the bit depths listed
    // below.
    const uint32_t compression = readLe32(&header[16]);
    // The height field holds the colour rows and the mask rows.
    if (!isPictureSizeAllowed(width, doubleHeight / 2) || compression != 0) return getText("STRING_CONST.0046");
    if (info.bits != 1 && info.bits != 4 && info.bits != 8 && info.bits != 24 && info.bits != 32)
        return getText("STRING_CONST.0046");
    info.width = int32_t(width);
    // A stored height of 64 gives a picture 32 rows high.
    info.height = int32_t(doubleHeight / 2);
    return {};
}

// A picture stored as PNG inside the icon, under the PNG reader's rules.
std::string decodePngPicture(const TFileByteSource& source, const TIcoInfo& info, TDecodedPicture& picture,
                             int32_t& transparentIndex) {
    // Reads no more than the entry's size and no more than what is left of the source after the
    // offset.
    std::vector<uint8_t> bytes;
    const int64_t available = source.size() - info.dataOffset;
    if (!source.read(info.dataOffset, std::min(info.dataSize, available), bytes))
        return getText("STRING_CONST.0037");
    TClipboardPicture decoded;
    // The PNG decoder's result is copied over: palette pictures keep their indexes, palette and
    // transparent index, which goes back to the caller as the masked index.
    if (!decodeClipboardPng(bytes.data(), bytes.size(), decoded)) return getText("STRING_CONST.0037");
    picture.width = decoded.width;
    picture.height = decoded.height;
    if (decoded.indexed) {
        picture.indexed = true;
        picture.indexes = std::move(decoded.indexes);
        picture.palette = decoded.palette;
        transparentIndex = decoded.transparentIndex;
        return {};
    }
    // True-colour PNGs become a 24-bit picture plus an alpha array: each pixel's first three bytes
    // in the decoder's four-byte buffer go to the colour row and the fourth to alpha.
    picture.indexed = false;
    if (!picture.colors.setPixelFormat(TPixelFormat::pf24bit) ||
        !picture.colors.setSize(decoded.width, decoded.height))
        return getText("STRING_CONST.0016");
    const size_t width = size_t(decoded.width);
    picture.alpha.assign(width * size_t(decoded.height), 255);
    for (int32_t y = 0; y < decoded.height; ++y) {
        uint8_t* out = picture.colors.getScanline(y);
        const uint8_t* in = decoded.bgra.data() + size_t(y) * width * 4;
        for (size_t x = 0; x < width; ++x) {
            std::copy_n(in + 4 * x, 3, out + 3 * x);
            picture.alpha[size_t(y) * width + x] = in[4 * x + 3];
        }
    }
    // Every true-colour PNG is reported with alpha, even when all of its levels are 255.
    picture.hasAlpha = true;
    return {};
}

// Decodes the first picture whole. For palette pictures, maskedIndex is the
// index the AND mask's transparent pixels take: the highest index the
// picture does not use, else the index of the first masked pixel (-1: none).
std::string decodePicture(const TFileByteSource& source, const TIcoInfo& info, TDecodedPicture& picture,
                          int32_t& maskedIndex) {
    // Starts from an empty picture and no masked index, so an early error return leaves nothing of
    // an earlier decode.
    picture = TDecodedPicture{};
    maskedIndex = -1;
    if (info.png) return decodePngPicture(source, info, picture, maskedIndex);
    const int32_t width = info.width;
    const int32_t height = info.height;
    const int32_t bits = info.bits;
    // A palette of 2 to the power of bits entries (2, 16 or 256, 4 bytes each) follows the 40-byte
    // header; 24- and 32-bit pictures have none. Colour rows follow, then the mask. For 32x32 at 4
    // bits: palette at offset+40, pixels at offset+104 with 16 bytes a row, mask at offset+616.
    const int64_t paletteEntries = bits <= 8 ? (int64_t(1) << bits) : 0;
    const int64_t rowBytes = TImageFileAccessorIco::colorRowBytes(width, bits);
    const int64_t maskBytes = TImageFileAccessorIco::maskRowBytes(width);
    const int64_t paletteAt = info.dataOffset + TImageFileAccessorIco::kInfoHeaderSize;
    const int64_t pixelsAt = paletteAt + paletteEntries * 4;
    const int64_t maskAt = pixelsAt + rowBytes * height;
    // Everything up to the end of the colour rows must be in the file before
    // anything is allocated for it.
    if (maskAt > source.size()) return getText("STRING_CONST.0037");
    std::vector<uint8_t> palette;
    std::vector<uint8_t> rows;
    // Both reads need every byte, so a file cut inside the palette or the colour rows ends in an
    // error.
    if (!source.read(paletteAt, paletteEntries * 4, palette) || !source.read(pixelsAt, rowBytes * height, rows))
        return getText("STRING_CONST.0037");
    // The AND mask of a palette picture; true-colour pictures carry their own.
    std::vector<uint8_t> mask;
    // A missing mask of a palette picture is an error, while for 32 bits a missing mask is
    // tolerated further down.
    if (bits <= 8 && !source.read(maskAt, maskBytes * height, mask)) return getText("STRING_CONST.0037");
    // The vectors resized below may throw bad_alloc, which turns into the out-of-memory text.
    try {
        picture.width = width;
        picture.height = height;
        const size_t pixelCount = size_t(width) * size_t(height);
        if (bits <= 8) {
            // Short palettes repeat over the whole table, so that 1-bit index
            // 255 is the second colour.
            for (size_t i = 0; i < 256; ++i) {
                const uint8_t* e = palette.data() + 4 * (i % size_t(paletteEntries));
                // Palette entries are stored blue, green, red, reserved; the fourth field of the
                // table entry is set to 0.
                picture.palette[i] = TRGBTableEntry{e[2], e[1], e[0], 0};
            }
            picture.indexed = true;
            picture.indexes.resize(pixelCount);
            for (int32_t y = 0; y < height; ++y) {
                // Rows are stored bottom-up: picture row 0 is the last stored row.
                const uint8_t* row = rows.data() + size_t(height - 1 - y) * size_t(rowBytes);
                uint8_t* out = picture.indexes.data() + size_t(y) * size_t(width);
                for (int32_t x = 0; x < width; ++x) {
                    // 4-bit pixels take the high nibble first; 1-bit pixels take the highest bit
                    // first and become index 0 or 255.
                    if (bits == 8) out[x] = row[x];
                    else if (bits == 4) out[x] = uint8_t((row[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 15);
                    else out[x] = (row[x / 8] >> (7 - x % 8)) & 1 ? 255 : 0;
                }
                // Reports y*100/height, so row 16 of 32 reports 50 and the last row stays below
                // 100.
                sendProgress(progressSource(), int32_t(int64_t(y) * 100 / height));
            }
            // The mask's transparent pixels take the highest index not in use.
            std::array<bool, 256> used{};
            for (uint8_t index : picture.indexes)
                used[index] = true;
            // If all 256 indexes are used, t stays -1 until the first masked pixel, whose own
            // index then becomes t, so every masked pixel shares one index either way.
            int32_t t = -1;
            for (int32_t i = 255; i >= 0 && t < 0; --i)
                if (!used[size_t(i)]) t = i;
            if (t >= 0) picture.palette[size_t(t)] = kMaskColor;
            for (int32_t y = 0; y < height; ++y) {
                const uint8_t* row = mask.data() + size_t(height - 1 - y) * size_t(maskBytes);
                uint8_t* out = picture.indexes.data() + size_t(y) * size_t(width);
                for (int32_t x = 0; x < width; ++x) {
                    // A set mask bit marks a transparent pixel; pixels whose bit is clear keep
                    // their colour index.
                    if (((row[x / 8] >> (7 - x % 8)) & 1) == 0) continue;
                    if (t < 0) t = out[x];
                    out[x] = uint8_t(t);
                }
            }
            // -1 only when no index was free and no pixel was masked.
            maskedIndex = t;
            return {};
        }
        picture.indexed = false;
        if (!picture.colors.setPixelFormat(TPixelFormat::pf24bit) || !picture.colors.setSize(width, height))
            return getText("STRING_CONST.0016");
        // 3 or 4 bytes a pixel; the first three stored bytes of each pixel are copied unchanged
        // into the 24-bit scanline.
        const int32_t step = bits / 8;
        if (bits == 32) picture.alpha.resize(pixelCount);
        bool anyAlpha = false;
        for (int32_t y = 0; y < height; ++y) {
            const uint8_t* row = rows.data() + size_t(height - 1 - y) * size_t(rowBytes);
            uint8_t* out = picture.colors.getScanline(y);
            for (int32_t x = 0; x < width; ++x) {
                std::copy_n(row + size_t(x) * size_t(step), 3, out + 3 * size_t(x));
                if (bits == 32) {
                    const uint8_t level = row[size_t(x) * 4 + 3];
                    picture.alpha[size_t(y) * size_t(width) + size_t(x)] = level;
                    // Records whether any pixel has a nonzero alpha byte, which decides whether
                    // the mask fallback below runs.
                    anyAlpha = anyAlpha || level != 0;
                }
            }
            sendProgress(progressSource(), int32_t(int64_t(y) * 100 / height));
        }
        if (bits == 32 && !anyAlpha) {
            // A 32-bit picture whose alpha bytes are all 0 was made for the
            // mask: the mask says what is transparent (opaque without one).
            std::vector<uint8_t> oldMask;
            // A failed mask read is not an error here: the picture then becomes fully opaque.
            const bool haveMask = source.read(maskAt, maskBytes * height, oldMask);
            for (int32_t y = 0; y < height; ++y) {
                const uint8_t* row = haveMask ? oldMask.data() + size_t(height - 1 - y) * size_t(maskBytes) : nullptr;
                for (int32_t x = 0; x < width; ++x) {
                    const bool transparent = row != nullptr && ((row[x / 8] >> (7 - x % 8)) & 1) != 0;
                    picture.alpha[size_t(y) * size_t(width) + size_t(x)] = transparent ? 0 : 255;
                }
            }
        }
        // 24-bit pictures get no alpha at all, so their alpha vector is emptied.
        picture.hasAlpha = bits == 32;
        if (!picture.hasAlpha) picture.alpha.clear();
    } catch (const std::bad_alloc&) {
        return getText("STRING_CONST.0016");
    }
    return {};
}

// The generic write-failure text shared by encode and writePlanes.
std::string writeError() {
    return getText("STRING_CONST.001F");
}

} // namespace icofile

TImageFileAccessorIco::TImageFileAccessorIco() {
    reset();
}

// Only the base's state is reset; hotX and hotY keep their values.
void TImageFileAccessorIco::reset() {
    TImageFileAccessor::reset();
}

// Rows are padded to a multiple of 4 bytes: width 10 at 4 bits is 40 bits, so (40+31)/32*4 = 8
// bytes, and the 1-bit mask row of width 10 is 4 bytes.
int64_t TImageFileAccessorIco::colorRowBytes(int32_t width, int32_t bits) {
    return (int64_t(width) * bits + 31) / 32 * 4;
}

int64_t TImageFileAccessorIco::maskRowBytes(int32_t width) {
    return colorRowBytes(width, 1);
}

std::string TImageFileAccessorIco::getFileBoxDescription() const {
    return getText("STRING_CONST.fileBoxDescription.ico");
}

// Opens the file and hands it to takeFileInfo, the same path the in-memory variant takes without a
// name.
std::string TImageFileAccessorIco::getFileInfo(const std::string& name) {
    TFileHandle file = openRegularFile(name);
    if (!file) return fileOpenError(name);
    return takeFileInfo(TFileByteSource(file.get()), name);
}

std::string TImageFileAccessorIco::getFileInfoFromMemory(const std::vector<uint8_t>& bytes) {
    return takeFileInfo(TFileByteSource(bytes.data(), bytes.size()), {});
}

// Fills the accessor's size, depth, alpha flag and transparent colour from readInfo and leaves
// them untouched on error. A 32-bit picture reports 8 bits of colour plus alpha. Only cursors set
// hotX and hotY; an icon leaves any earlier hot spot in place.
std::string TImageFileAccessorIco::takeFileInfo(const TFileByteSource& source, const std::string& name) {
    icofile::TIcoInfo info;
    const std::string error = icofile::readInfo(source, name, info);
    if (!error.empty()) return error;
    FWidth = info.width;
    FHeight = info.height;
    FColorBitDepth = info.bits == 32 ? 8 : info.bits;
    FAlphaEnabled = info.bits == 32;
    FTransparentColor = 0;
    if (info.type == 2) {
        hotX = info.entryPlanes;
        hotY = info.entryBitCount;
    }
    return {};
}

std::string TImageFileAccessorIco::readPlanes(const std::string& fileName, TFramePlanes& framePlanes,
                                              TPlaneTypeSet planeTypes) {
    // The progress scope lasts until the read returns, covering the row-by-row reports of
    // decodePicture.
    TFileProgressScope progress(icofile::progressSource());
    TFileHandle file = openRegularFile(fileName);
    if (!file) return fileOpenError(fileName);
    return readPlanesFrom(TFileByteSource(file.get()), fileName, framePlanes, planeTypes);
}

std::string TImageFileAccessorIco::readFromMemory(const std::vector<uint8_t>& bytes, TFramePlanes& framePlanes,
                                                  TPlaneTypeSet planeTypes) {
    return readPlanesFrom(TFileByteSource(bytes.data(), bytes.size()), {}, framePlanes, planeTypes);
}

std::string TImageFileAccessorIco::readPlanesFrom(const TFileByteSource& source, const std::string& fileName,
                                                  TFramePlanes& framePlanes, TPlaneTypeSet planeTypes) {
    // takeFileInfo updates the accessor's fields first; readInfo then runs again to get the
    // directory details that decodePicture needs.
    std::string error = takeFileInfo(source, fileName);
    if (!error.empty()) return error;
    icofile::TIcoInfo info;
    error = icofile::readInfo(source, fileName, info);
    if (!error.empty()) return error;
    TDecodedPicture picture;
    int32_t transparent = -1;
    error = icofile::decodePicture(source, info, picture, transparent);
    if (!error.empty()) return error;
    error = storeDecodedPicture(picture, framePlanes, planeTypes);
    // True-colour pictures and reads of the alpha plane alone need no further step, and errors
    // from storing pass straight through.
    if (!error.empty() || !picture.indexed || isAlphaPlaneOnly(planeTypes)) return error;
    // The masked pixels of a palette picture: transparent in the alpha plane,
    // or the picture's transparent colour.
    TFrame* color = framePlanes.getFrame(icofile::kColorPlane, 1);
    TFrame* alpha = planeTypes.contains(icofile::kAlphaPlane) ? framePlanes.getFrame(icofile::kAlphaPlane, 1)
                                                              : nullptr;
    // With both planes at hand, pixels of the masked index get alpha 0; the loop covers only the
    // area all three sizes share, in case the frames differ from the picture.
    if (alpha != nullptr && color != nullptr) {
        if (transparent < 0) return {};
        const int32_t width = std::min({picture.width, color->getWidth(), alpha->getWidth()});
        const int32_t height = std::min({picture.height, color->getHeight(), alpha->getHeight()});
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                if (color->getPixel(x, y) == transparent) alpha->setPixel(x, y, 0);
    } else {
        // Without an alpha frame the masked index is kept as the transparent colour, or -1 when
        // there is none.
        FTransparentColor = transparent;
    }
    return {};
}

// Builds the whole file in a zero-filled buffer, so mask bits start at 0 (opaque), palette slots
// and row padding left alone stay 0, and 4-bit pixels can be ORed into place.
std::string TImageFileAccessorIco::encode(TFramePlanes& framePlanes, std::vector<uint8_t>& out, int32_t& bits) {
    TFrame* frame = framePlanes.getFrame(icofile::kColorPlane, 1);
    TFrame* alpha = framePlanes.getFrame(icofile::kAlphaPlane, 1);
    if (frame == nullptr || frame->getWidth() < 1 || frame->getHeight() < 1) return icofile::writeError();
    const int32_t width = frame->getWidth();
    const int32_t height = frame->getHeight();
    // The directory names at most 256 pixels a side; a larger picture would
    // make a file other programs read at the wrong size.
    if (width > kMaxIconSide || height > kMaxIconSide)
        return getText("STRING_CONST.ico.error.tooLarge");
    // Bit depth is 32 whenever an alpha frame exists, otherwise 8. With FMinimizeColorDepth it is
    // the frame's colour depth raised to 4 or 8 and capped at 8: depth 1 gives 4, depth 5 gives 8
    // and depth 24 gives 8.
    bits = 8;
    if (alpha != nullptr) {
        bits = 32;
    } else if (FMinimizeColorDepth) {
        bits = frame->getMaxColorDepth();
        bits = bits < 4 ? 4 : bits < 8 ? 8 : bits;
        bits = std::min(bits, 8);
    }
    // Only indexes 0 to 255 can name a transparent colour; any other value writes no mask bits for
    // palette pictures.
    const int32_t transparent = FTransparentColor >= 0 && FTransparentColor < 256 ? FTransparentColor : -1;
    const int64_t paletteEntries = bits == 4 ? 16 : bits == 8 ? 256 : 0;
    const int64_t rowBytes = colorRowBytes(width, bits);
    const int64_t maskBytes = maskRowBytes(width);
    // For 32x32 at 8 bits: 40 + 1024 palette bytes + (32 + 4) * 32 rows = 2216 bytes, after the 22
    // bytes of directory and entry.
    const int64_t dataSize = kInfoHeaderSize + paletteEntries * 4 + (rowBytes + maskBytes) * height;
    const TRGBTable8& table = *frame->getRgbTablePtr();
    out.clear();
    try {
        out.assign(size_t(kDirectorySize + kEntrySize + dataSize), 0);
        // A hot spot of -1 writes an icon (type 1); anything else writes a cursor (type 2) with
        // the hot spot where an icon keeps planes and bit count.
        const bool cursor = hotX >= 0;
        putLe16(out, 2, cursor ? 2 : 1);
        putLe16(out, 4, 1);
        const size_t entry = size_t(kDirectorySize);
        // Sides are stored in one byte, so 256 truncates to 0, the directory's way of saying 256;
        // the colour count byte is 16 only for 4-bit pictures.
        out[entry] = uint8_t(width);
        out[entry + 1] = uint8_t(height);
        out[entry + 2] = bits == 4 ? 16 : 0;
        putLe16(out, entry + 4, cursor ? uint32_t(std::min(hotX, 65535)) : 1);
        putLe16(out, entry + 6, cursor ? uint32_t(std::clamp(hotY, 0, 65535)) : uint32_t(bits));
        putLe32(out, entry + 8, uint32_t(dataSize));
        putLe32(out, entry + 12, uint32_t(kDirectorySize + kEntrySize));
        const size_t header = size_t(kDirectorySize + kEntrySize);
        putLe32(out, header, uint32_t(kInfoHeaderSize));
        putLe32(out, header + 4, uint32_t(width));
        // The header's height counts colour and mask rows together, hence twice the picture
        // height.
        putLe32(out, header + 8, uint32_t(height * 2));
        putLe16(out, header + 12, 1);
        putLe16(out, header + 14, uint32_t(bits));
        // The palette comes from the colour frame's RGB table; 32-bit pictures write none.
        const size_t paletteAt = header + size_t(kInfoHeaderSize);
        for (int64_t i = 0; i < paletteEntries; ++i) {
            uint8_t* e = out.data() + paletteAt + size_t(i) * 4;
            if (i == transparent && bits == 8) continue; // written black
            e[0] = table[size_t(i)].blue;
            e[1] = table[size_t(i)].green;
            e[2] = table[size_t(i)].red;
        }
        const size_t pixelsAt = paletteAt + size_t(paletteEntries) * 4;
        const size_t maskAt = pixelsAt + size_t(rowBytes) * size_t(height);
        // For 32 bits, the alpha level is the red component of the alpha frame's table entry for
        // its pixel; pixels outside the alpha frame are written opaque.
        const TRGBTable8* alphaTable = alpha != nullptr ? alpha->getRgbTablePtr() : nullptr;
        for (int32_t y = 0; y < height; ++y) {
            // Rows are written bottom-up, matching what decodePicture reads.
            uint8_t* row = out.data() + pixelsAt + size_t(height - 1 - y) * size_t(rowBytes);
            uint8_t* maskRow = out.data() + maskAt + size_t(height - 1 - y) * size_t(maskBytes);
            for (int32_t x = 0; x < width; ++x) {
                const uint8_t index = frame->getPixel(x, y);
                bool clear = false;
                if (bits == 32) {
                    const uint8_t level = x < alpha->getWidth() && y < alpha->getHeight()
                                              ? (*alphaTable)[alpha->getPixel(x, y)].red
                                              : 255;
                    uint8_t* p = row + size_t(x) * 4;
                    p[0] = table[index].blue;
                    p[1] = table[index].green;
                    p[2] = table[index].red;
                    p[3] = level;
                    // A fully transparent pixel also sets its mask bit, so readers that use only
                    // the mask still see it as transparent.
                    clear = level == 0;
                } else {
                    clear = index == transparent;
                    if (bits == 8) {
                        row[x] = index;
                    } else {
                        // A transparent 4-bit pixel gets value 0; other pixels keep only the
                        // index's low four bits, with the high nibble first.
                        const uint8_t value = clear ? 0 : uint8_t(index & 15);
                        row[x / 2] = uint8_t(row[x / 2] | (x % 2 == 0 ? value << 4 : value));
                    }
                }
                // Mask bits run from the highest bit of each byte: x = 10 sets bit 0x20 of byte 1.
                if (clear) maskRow[x / 8] = uint8_t(maskRow[x / 8] | (0x80 >> (x % 8)));
            }
            sendProgress(icofile::progressSource(), int32_t(int64_t(y) * 100 / height));
        }
    } catch (const std::bad_alloc&) {
        return getText("STRING_CONST.0016");
    }
    return {};
}

// The in-memory form discards the chosen bit depth, which only writePlanes needs.
std::string TImageFileAccessorIco::encodeToMemory(TFramePlanes& framePlanes, std::vector<uint8_t>& out) {
    int32_t bits = 0;
    return encode(framePlanes, out, bits);
}

std::string TImageFileAccessorIco::writePlanes(const std::string& fileName, TFramePlanes& framePlanes,
                                               TPlaneTypeSet /*planeTypes*/) {
    TFileProgressScope progress(icofile::progressSource());
    std::vector<uint8_t> out;
    int32_t bits = 0;
    std::string error = encode(framePlanes, out, bits);
    if (!error.empty()) return error;
    // encode succeeded, so frame 1 of the colour plane exists here.
    const TRGBTable8& table = *framePlanes.getFrame(icofile::kColorPlane, 1)->getRgbTablePtr();
    std::string reason;
    // The reason text from writeFileSafely is appended to the error along with the file name.
    if (!writeFileSafely(fileName, out, reason)) return icofile::writeError() + " [" + fileName + "] (" + reason + ")";
    // The alpha lives in the file now: no side file may contradict it.
    std::error_code removeError;
    if (bits == 32) std::filesystem::remove(planeFileName(fileName, icofile::kAlphaPlane, ""), removeError);
    // With FSaveTrueColorWithPalette, a 32-bit write also saves the colour table to a separate
    // palette file, since the icon itself carries none.
    if (bits == 32 && FSaveTrueColorWithPalette) {
        FColorTable = table;
        std::string paletteError;
        if (!saveSeparatePalette(fileName, paletteError)) return paletteError;
    }
    return {};
}

} // namespace qv
