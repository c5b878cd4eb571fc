/*
 * Reads and writes a bitmap-font file as one indexed picture: a strip whose row 0 holds marker
 * pixels that separate the characters and whose lower rows hold the glyphs. getFileInfo parses the
 * header, the 6-bit palette, the info text and the character count, then walks the descriptors to
 * size the strip. readPlanes calls getFileInfo again and relies on the FFirstDescriptor and
 * FCharacterCount it leaves, replaying the descriptors to draw each glyph and its marker.
 * writePlanes cuts the strip back into characters with cutStrip and writes the header, palette and
 * one descriptor plus pixel rows per character.
 */
#include "fileio/fiImageFileAccessorBmf.h"

#include <algorithm>
#include <new>

#include "appframe/laLanguageManagement.h"
#include "core/apProgress.h"
#include "core/apSafeFileWriter.h"
#include "fileio/fiRegularFile.h"
#include "pixeldata/apColorTable.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"

namespace qv {

namespace bmffile {

// Written as the first four header bytes; kVersion follows them.
constexpr std::array<uint8_t, 4> kId{0xE1, 0xE6, 0xD5, 0x1A};
constexpr uint8_t kVersion = 0x11;
// Entries for the indexes 1 to 63 are written; index 0 is transparent.
constexpr int32_t kWrittenPaletteEntries = 63;
// The highest code; with kFirstCode it bounds how many characters a file can hold.
constexpr int32_t kLastCode = 255;

// The progress source is created on first use and shared by reads and writes.
int32_t progressSource() {
    static const int32_t source = newProgressSource();
    return source;
}

std::string named(const char* key, const std::string& name) {
    return getText(key) + " [" + name + "]";
}

std::string writeError(const std::string& name, const std::string& reason) {
    return getText("STRING_CONST.001F") + " [" + name + "] (" + reason + ")";
}

// An offset or space byte counts only below 128.
int32_t smallValue(uint8_t value) {
    // For example 5 stays 5, while 130 counts as 0.
    return value < 128 ? value : 0;
}

// One character descriptor.
struct TDescriptor {
    uint8_t code = 0;
    uint8_t width = 0;
    uint8_t height = 0;
    uint8_t xOffset = 0;
    uint8_t yOffset = 0;
    uint8_t advance = 0;
};

TDescriptor descriptorOf(const uint8_t* bytes) {
    return TDescriptor{bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5]};
}

} // namespace bmffile

TImageFileAccessorBmf::TImageFileAccessorBmf() {
    reset();
}

std::string TImageFileAccessorBmf::getFileBoxDescription() const {
    return getText("STRING_CONST.fileBoxDescription.bmf");
}

std::string TImageFileAccessorBmf::getFileInfo(const std::string& name) {
    // State is cleared first so a failed read leaves no counts from an earlier file.
    FFileHeader = TFileHeaderBmf{};
    FInfo.clear();
    FCharacterCount = 0;
    FFirstDescriptor = 0;
    TFileHandle file = openRegularFile(name);
    if (!file) return fileOpenError(name);
    const TFileByteSource source(file.get());
    std::vector<uint8_t> bytes;
    if (!source.read(0, kHeaderSize, bytes)) return bmffile::named("STRING_CONST.001A", name);
    TFileHeaderBmf header;
    std::copy_n(bytes.begin(), 4, header.id.begin());
    header.version = bytes[4];
    header.lineHeight = bytes[5];
    header.sizeOverBaseLine = bytes[6];
    header.sizeUnderBaseLine = bytes[7];
    header.addSpaceAfterChar = bytes[8];
    header.innerSizeNonCaps = bytes[9];
    header.usedColors = bytes[10];
    header.highestColorUsed = bytes[11];
    std::copy_n(bytes.begin() + 12, 4, header.reserved1.begin());
    header.numberOfPaletteEntries = bytes[16];
    FFileHeader = header;

    // Three bytes per palette entry.
    const int64_t paletteSize = int64_t(header.numberOfPaletteEntries) * 3;
    if (!source.read(kHeaderSize, paletteSize, bytes)) return bmffile::named("STRING_CONST.0028", name);
    FColorTable = TRGBTable8{};
    // Components run from 0 to 63; a damaged larger one stays the brightest.
    const auto component = [](uint8_t value) { return uint8_t(std::min(int32_t(value) * 4, 255)); };
    // Entries fill indexes 1 upward, so index 0 stays black; a stored 63 becomes 252.
    for (int32_t i = 0; i < header.numberOfPaletteEntries; ++i)
        FColorTable[size_t(i + 1)] = TRGBTableEntry{component(bytes[size_t(3 * i)]),
                                                    component(bytes[size_t(3 * i + 1)]),
                                                    component(bytes[size_t(3 * i + 2)]), 0};

    // After the palette come a length byte, that many info bytes, then a 16-bit little-endian
    // character count.
    int64_t at = kHeaderSize + paletteSize;
    if (!source.read(at, 1, bytes)) return bmffile::named("STRING_CONST.0028", name);
    const int64_t infoLength = bytes[0];
    ++at;
    if (!source.read(at, infoLength, bytes)) return bmffile::named("STRING_CONST.0028", name);
    FInfo.assign(bytes.begin(), bytes.end());
    at += infoLength;
    if (!source.read(at, 2, bytes)) return bmffile::named("STRING_CONST.0028", name);
    const uint16_t count = readLe16(bytes.data());
    at += 2;
    // readPlanes starts reading descriptors at this offset.
    FFirstDescriptor = at;

    // The strip: one column before the first character, each character its
    // advance and a marker column, each missing code two columns.
    int64_t width = 1;
    int64_t height = int64_t(header.lineHeight) + 1;
    int32_t expected = kFirstCode;
    uint16_t read = 0;
    // A descriptor that cannot be read ends the walk; FCharacterCount keeps only the ones read.
    for (; read < count; ++read) {
        if (!source.read(at, kDescriptorSize, bytes)) break;
        const bmffile::TDescriptor d = bmffile::descriptorOf(bytes.data());
        // Codes below kFirstCode take no columns, but their glyph bytes are still skipped.
        if (d.code >= kFirstCode) {
            // If expected is c and the code is c + 2, the two missing codes add 4 columns.
            if (d.code > expected) width += 2 * (int64_t(d.code) - expected);
            // A glyph 6 wide with advance 8 and one extra space byte takes max(6, 8) + 1 + 1 = 10
            // columns.
            width += std::max(d.width, d.advance) + 1 + bmffile::smallValue(header.addSpaceAfterChar);
            // The height covers the glyph's vertical offset plus the marker row.
            height = std::max<int64_t>(height, bmffile::smallValue(d.yOffset) + int64_t(d.height) + 1);
            expected = d.code + 1;
        }
        at += kDescriptorSize + int64_t(d.width) * d.height;
    }
    FCharacterCount = read;
    // The size is checked before FWidth and FHeight change.
    if (!isPictureSizeAllowed(width, height)) return bmffile::named("STRING_CONST.0028", name) + " (too large)";
    FWidth = int32_t(width);
    FHeight = int32_t(height);
    FColorBitDepth = 8;
    FTransparentColor = -1;
    return {};
}

std::string TImageFileAccessorBmf::readPlanes(const std::string& fileName, TFramePlanes& framePlanes,
                                              TPlaneTypeSet planeTypes) {
    // Reparsing the header also sets the palette, counts and strip size for this file.
    std::string error = getFileInfo(fileName);
    if (!error.empty()) return error;
    const bool alphaOnly = isAlphaPlaneOnly(planeTypes);
    TFrame* frame =
        framePlanes.getFrame(alphaOnly ? TFrameContainerType::fctAlpha : TFrameContainerType::fctIndexedColor, 1);
    if (frame == nullptr) return getText("STRING_CONST.0028");

    // The marker: the colour nearest to the inverse of entry 255. Index 0
    // fills the strip, so a marker of index 0 would mark every column; it
    // is left out of the search.
    TColorTable colors;
    colors.setPalette(FColorTable);
    const uint8_t marker = colors.getInvertedColor(255, 0);

    TFileProgressScope progress(bmffile::progressSource());
    TDecodedPicture picture;
    try {
        picture.width = FWidth;
        picture.height = FHeight;
        picture.indexed = true;
        // An allocation failure for the strip is reported instead of raised.
        picture.indexes.assign(size_t(FWidth) * size_t(FHeight), 0);
    } catch (const std::bad_alloc&) {
        return getText("STRING_CONST.0016");
    }
    // Writes outside the strip are dropped, so odd offsets cannot write past the buffer.
    const auto put = [&picture](int64_t x, int64_t y, uint8_t value) {
        if (x >= 0 && y >= 0 && x < picture.width && y < picture.height)
            picture.indexes[size_t(y) * size_t(picture.width) + size_t(x)] = value;
    };

    TFileHandle file = openRegularFile(fileName);
    if (!file) return fileOpenError(fileName);
    const TFileByteSource source(file.get());
    int64_t at = FFirstDescriptor;
    // Column 0 holds the leading marker, so characters start at column 1.
    int64_t x = 1;
    int32_t expected = kFirstCode;
    put(0, 0, marker);
    std::vector<uint8_t> descriptor, glyph;
    for (int32_t c = 0; c < FCharacterCount; ++c) {
        if (!source.read(at, kDescriptorSize, descriptor)) return bmffile::named("STRING_CONST.0028", fileName);
        const bmffile::TDescriptor d = bmffile::descriptorOf(descriptor.data());
        const int64_t glyphSize = int64_t(d.width) * d.height;
        if (!source.read(at + kDescriptorSize, glyphSize, glyph))
            return bmffile::named("STRING_CONST.0028", fileName);
        at += kDescriptorSize + glyphSize;
        if (d.code >= kFirstCode) {
            // A missing code: one empty column and its marker.
            for (int32_t missing = expected; missing < d.code && x < picture.width; ++missing) {
                put(x + 1, 0, marker);
                x += 2;
            }
            // The top is shifted by one row because row 0 belongs to the markers.
            const int64_t left = x + bmffile::smallValue(d.xOffset);
            const int64_t top = int64_t(bmffile::smallValue(d.yOffset)) + 1;
            for (int32_t k = 0; k < d.height; ++k)
                for (int32_t i = 0; i < d.width; ++i)
                    put(left + i, top + k, glyph[size_t(k) * d.width + size_t(i)]);
            // The same advance as getFileInfo uses, so the strip width computed there fits.
            x += std::max(d.width, d.advance) + 1 + bmffile::smallValue(FFileHeader.addSpaceAfterChar);
            // The marker sits in the last column of the character's cell.
            put(x - 1, 0, marker);
            expected = d.code + 1;
        }
        // The percentage counts descriptors read, so it runs from 0 up to just below 100.
        sendProgress(bmffile::progressSource(), int32_t(int64_t(c) * 100 / FCharacterCount));
    }
    // For the alpha plane the frame's own table is kept instead of the file's colours.
    picture.palette = alphaOnly ? *frame->getRgbTablePtr() : FColorTable;
    return storeDecodedPicture(picture, framePlanes, planeTypes);
}

// Markers 0, 5 and 7 in a strip 10 wide give characters at columns 1-4, 6 and 8-9.
std::vector<TImageFileAccessorBmf::TGlyphColumns> TImageFileAccessorBmf::cutStrip(const TFrame& strip) {
    std::vector<TGlyphColumns> glyphs;
    const int32_t width = strip.getWidth();
    if (strip.getHeight() < 2 || width < 2) return glyphs;
    std::vector<uint8_t> row0(static_cast<size_t>(width));
    strip.getPixels(0, 0, row0.data(), width);
    // Whatever index pixel (0, 0) has is taken as the marker.
    const uint8_t marker = row0[0];
    // A character runs up to the next marker; the column right after a
    // marker always belongs to the next character.
    int32_t start = 1, search = 1;
    while (start < width) {
        while (search < width && row0[size_t(search)] != marker)
            ++search;
        const int32_t end = search - 1;
        // The last character runs to the strip's right edge when no further marker follows.
        glyphs.push_back(TGlyphColumns{start, std::max(end - start + 1, 0)});
        start = end + 2;
        // Skipping the column after a marker lets a character's first column hold the marker's
        // index.
        search = end + 3;
    }
    return glyphs;
}

std::string TImageFileAccessorBmf::writePlanes(const std::string& fileName, TFramePlanes& framePlanes,
                                               TPlaneTypeSet planeTypes) {
    TFrame* frame = framePlanes.getFrame(
        isAlphaPlaneOnly(planeTypes) ? TFrameContainerType::fctAlpha : TFrameContainerType::fctIndexedColor, 1);
    if (frame == nullptr) return bmffile::writeError(fileName, "no picture");
    // A frame whose getMaxColorDepth is 7 or more is refused; only the 63 entries after index 0
    // are written.
    if (frame->getMaxColorDepth() >= 7) return getText("STRING_CONST.bmfformat.error.tooManyColorsForSaving");
    TFileProgressScope progress(bmffile::progressSource());
    const std::vector<TGlyphColumns> glyphs = cutStrip(*frame);
    // Row 0 is the marker row, so the font is one row shorter than the strip.
    const int32_t fontHeight = frame->getHeight() - 1;
    // What the file's bytes cannot hold is refused rather than cut.
    if (glyphs.empty()) return bmffile::writeError(fileName, "no characters");
    if (fontHeight > 255) return bmffile::writeError(fileName, "font higher than 255 rows");
    if (int32_t(glyphs.size()) > bmffile::kLastCode - kFirstCode + 1)
        return bmffile::writeError(fileName, "more characters than codes up to 255");
    for (const TGlyphColumns& glyph : glyphs)
        if (glyph.width > 255) return bmffile::writeError(fileName, "character wider than 255 columns");

    std::vector<uint8_t> out;
    try {
        out.assign(size_t(kHeaderSize), 0);
        std::copy(bmffile::kId.begin(), bmffile::kId.end(), out.begin());
        out[4] = bmffile::kVersion;
        // Line height, size over baseline and inner size all take the font height; the size under
        // the baseline and the extra space are 0, and bytes 12-15 stay 0.
        out[5] = uint8_t(fontHeight);
        out[6] = uint8_t(fontHeight);
        out[7] = 0;
        out[8] = 0;
        out[9] = uint8_t(fontHeight);
        out[10] = uint8_t(frame->countColorsUsed());
        out[11] = uint8_t(frame->getMaxColorUsed());
        out[16] = uint8_t(bmffile::kWrittenPaletteEntries);
        const TRGBTable8& table = *frame->getRgbTablePtr();
        for (int32_t i = 1; i <= bmffile::kWrittenPaletteEntries; ++i) {
            // Dividing by 4 gives the file's 6-bit components: 255 becomes 63.
            out.push_back(uint8_t(table[size_t(i)].red / 4));
            out.push_back(uint8_t(table[size_t(i)].green / 4));
            out.push_back(uint8_t(table[size_t(i)].blue / 4));
        }
        // An empty info text.
        out.push_back(0);
        // The character count, little-endian.
        out.push_back(uint8_t(glyphs.size()));
        out.push_back(uint8_t(glyphs.size() >> 8));
        std::vector<uint8_t> row;
        for (size_t j = 0; j < glyphs.size(); ++j) {
            const TGlyphColumns& glyph = glyphs[j];
            const uint8_t width = uint8_t(glyph.width);
            // Characters get consecutive codes from kFirstCode in strip order, zero offsets and an
            // advance equal to their width.
            out.insert(out.end(), {uint8_t(kFirstCode + int32_t(j)), width, uint8_t(fontHeight), 0, 0, width});
            row.resize(size_t(glyph.width));
            // Glyph rows are strip rows 1 to fontHeight; a zero-width character adds no pixel
            // bytes.
            for (int32_t y = 1; y <= fontHeight && glyph.width > 0; ++y) {
                frame->getPixels(glyph.left, y, row.data(), glyph.width);
                out.insert(out.end(), row.begin(), row.end());
            }
            sendProgress(bmffile::progressSource(), int32_t(int64_t(j) * 100 / int64_t(glyphs.size())));
        }
    } catch (const std::bad_alloc&) {
        return bmffile::writeError(fileName, "out of memory");
    }
    std::string reason;
    // Nothing reaches the file until the whole byte buffer is built.
    if (!writeFileSafely(fileName, out, reason)) return bmffile::writeError(fileName, reason);
    return {};
}

} // namespace qv
