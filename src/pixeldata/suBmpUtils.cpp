/*
 * Converts between indexed frames and ARGB or platform bitmaps, and builds packed
 * device-independent bitmap blocks. Two adapters show an indexed frame as ARGB pixels: one uses a
 * single transparent palette index, the other a separate alpha frame whose indexes go through a
 * level table. The adapters keep raw pointers into the frames' pixel blocks, so the frames must
 * outlive them and keep their size. frame2Bmp and frame2Bmp32 read through an adapter for 32-bit
 * output and read the frames directly otherwise. bmp2Frame goes the other way: it unpacks palette
 * formats itself and quantizes 24- and 32-bit pictures. Where the 64-byte lookup is compiled in
 * and available, runs of 64 pixels are mapped in one step, and the scalar loops finish the rest.
 */
#include "pixeldata/suBmpUtils.h"

#include "pixeldata/suByteLookup.h"

#include "appframe/laLanguageManagement.h"
#include "pixeldata/Quantize.h"
#include "pixeldata/apColorProcessing.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "pixeldata/apResampler.h"
#include "platform/apPlatformBitmap.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace qv {

namespace {

// Sizes of the info header and of a palette of 256 four-byte entries.
constexpr int32_t kDibHeaderSize = 40;
constexpr int32_t kDibPaletteSize = 1024;

// Little-endian, as bitmap headers require: 0x1234 is stored as 0x34, 0x12.
void putUint16(uint8_t* target, uint16_t value) {
    target[0] = static_cast<uint8_t>(value);
    target[1] = static_cast<uint8_t>(value >> 8);
}

void putUint32(uint8_t* target, uint32_t value) {
    for (int32_t i = 0; i < 4; ++i)
        target[i] = static_cast<uint8_t>(value >> (8 * i));
}

// The 40-byte info header of an uncompressed bitmap stored bottom-up.
void writeInfoHeader(uint8_t* target, int32_t width, int32_t height, uint16_t bitCount, uint32_t imageSize,
                     uint32_t coloursUsed) {
    putUint32(target, kDibHeaderSize);
    putUint32(target + 4, static_cast<uint32_t>(width));
    // A positive height is what marks the rows as stored bottom-up.
    putUint32(target + 8, static_cast<uint32_t>(height));
    // One plane.
    putUint16(target + 12, 1);
    putUint16(target + 14, bitCount);
    // Compression 0 means the rows are uncompressed. The two resolution fields at offsets 24 and
    // 28 are left at 0.
    putUint32(target + 16, 0);
    putUint32(target + 20, imageSize);
    putUint32(target + 24, 0);
    putUint32(target + 28, 0);
    // Colours used and colours important get the same count. In the bitmap format, 0 means the
    // full palette for the bit depth.
    putUint32(target + 32, coloursUsed);
    putUint32(target + 36, coloursUsed);
}

// One 8-bit image of a frame: header, palette and rows, the last row first.
void writeFrameDib(uint8_t* target, const TFrame& frame, int32_t transparentColorIndex, int64_t rowSize) {
    const int32_t width = frame.getWidth();
    const int32_t height = frame.getHeight();
    // rowSize is the width rounded up to 4 bytes, so the image size includes the padding: width 5
    // and height 3 give 8 * 3 = 24 bytes.
    writeInfoHeader(target, width, height, 8, static_cast<uint32_t>(rowSize * height), 256);
    uint8_t* palette = target + kDibHeaderSize;
    const TRGBTable8& table = *frame.getRgbTablePtr();
    // Entries are stored blue, green, red, then a reserved byte. The reserved byte is 1 only at
    // the transparent index, so -1 marks no entry.
    for (int32_t i = 0; i < 256; ++i) {
        palette[i * 4] = table[i].blue;
        palette[i * 4 + 1] = table[i].green;
        palette[i * 4 + 2] = table[i].red;
        palette[i * 4 + 3] = i == transparentColorIndex ? 1 : 0;
    }
    uint8_t* rows = palette + kDibPaletteSize;
    // DIB row y holds frame row height-1-y, so the frame's top row comes last in the block. The
    // padding bytes are not written here.
    for (int32_t y = 0; y < height; ++y)
        frame.getPixels(0, height - 1 - y, rows + y * rowSize, width);
}

// Each 32-bit value is written little-endian, so an ARGB pixel lands in memory as blue, green,
// red, alpha.
void storePixelRow(const TPixelARGB* pixels, int32_t count, uint8_t* target) {
    for (int32_t i = 0; i < count; ++i)
        putUint32(target + i * 4, pixels[i].value);
}

void drawInvertedRows(const TBaseBitmap& source, TBaseBitmap& target, TPoint targetPosition,
                      const TRectangle& clipArea, bool monochrome) {
    // The destination is clipped first to clipArea and then to the target's bounds, each time
    // together with the source area. If either clip leaves nothing, nothing is drawn.
    TRectangle sourceArea = TRectangle::fromValues(0, 0, source.getWidth(), source.getHeight());
    TRectangle destArea = TRectangle::fromValues(targetPosition, source.getWidth(), source.getHeight());
    destArea.clipAndDelta(sourceArea, clipArea);
    if (destArea.isEmpty() || sourceArea.isEmpty()) return;
    destArea.clipAndDelta(sourceArea, target.getSizeAsRectangle());
    if (destArea.isEmpty() || sourceArea.isEmpty()) return;
    // One source row and one target row are buffered; the target row is read, changed and written
    // back.
    std::vector<TPixelARGB> sourceRow(static_cast<size_t>(destArea.width));
    std::vector<TPixelARGB> targetRow(static_cast<size_t>(destArea.width));
    for (int32_t r = 0; r < destArea.height; ++r) {
        source.getPixels(sourceArea.left, sourceArea.top + r, destArea.width, sourceRow.data());
        target.getPixels(destArea.left, destArea.top + r, destArea.width, targetRow.data());
        for (int32_t i = 0; i < destArea.width; ++i) {
            const uint32_t s = sourceRow[i].value;
            const uint32_t t = targetRow[i].value;
            // A fully transparent source pixel leaves the target pixel as it was.
            if ((s >> 24) == 0) continue;
            // The result is at least as opaque as either pixel, and its colour is the XOR of both
            // colours: source 0xFF00FF00 over target 0x80FFFFFF gives 0xFFFF00FF.
            const uint32_t alpha = std::max(s >> 24, t >> 24) << 24;
            uint32_t colour = (s ^ t) & 0x00FFFFFFu;
            // Monochrome turns the XOR colour white when its perceived brightness is 128 or more,
            // and black otherwise.
            if (monochrome) {
                const TColorRGB c(colour);
                colour = TColorProcessing::getPerceivedBrightness(c.red(), c.green(), c.blue()) >= 128
                             ? 0x00FFFFFFu
                             : 0u;
            }
            targetRow[i] = TPixelARGB(alpha | colour);
        }
        target.setPixels(destArea.left, destArea.top + r, destArea.width, targetRow.data());
    }
}

} // namespace

// Adapters

intptr_t TIndexedBitmapAdapter::clampedOffset(int64_t x, int32_t y) const {
    // -1 means nothing can be read: there is no source or the size is empty. Otherwise coordinates
    // are clamped to the edges, so x = -3 reads column 0 and a y below the picture reads the last
    // row. x is 64-bit so that x + i cannot overflow.
    if (FSourceBitmap == nullptr || FSourceBitmapWidth <= 0 || FSourceBitmapHeight <= 0) return -1;
    x = std::clamp<int64_t>(x, 0, FSourceBitmapWidth - 1);
    y = std::clamp(y, 0, FSourceBitmapHeight - 1);
    return static_cast<intptr_t>(y) * FSourceBitmapWidth + x;
}

TIndexedBitmapSimpleTransparency::TIndexedBitmapSimpleTransparency() {
    buildRgbaMap();
}

TIndexedBitmapSimpleTransparency::TIndexedBitmapSimpleTransparency(const TFrame& sourceFrame,
                                                                   int32_t transparentColor) {
    // setDataSource stores a pointer into the frame's picture, so the frame must outlive this
    // adapter.
    setDataSource(sourceFrame, transparentColor);
}

void TIndexedBitmapSimpleTransparency::setDataSource(const TFrame& sourceFrame, int32_t transparentColor) {
    setDataSource(sourceFrame.Picture.getPointer(), sourceFrame.getWidth(), sourceFrame.getHeight(),
                  *sourceFrame.getRgbTablePtr(), transparentColor);
}

void TIndexedBitmapSimpleTransparency::setDataSource(const uint8_t* sourceBitmap, int32_t sourceBitmapWidth,
                                                     int32_t sourceBitmapHeight, const TRGBTable8& rgbTable,
                                                     int32_t transparentColor) {
    FSourceBitmap = sourceBitmap;
    FSourceBitmapWidth = sourceBitmapWidth;
    FSourceBitmapHeight = sourceBitmapHeight;
    FTransparentColor = transparentColor;
    // The map is rebuilt through setColorPalette after FTransparentColor is stored, so the new
    // transparent index takes effect.
    setColorPalette(rgbTable);
}

void TIndexedBitmapSimpleTransparency::setColorPalette(const TRGBTable8& rgbTable) {
    FRGBTable = rgbTable;
    buildRgbaMap();
}

void TIndexedBitmapSimpleTransparency::buildRgbaMap() {
    for (int32_t i = 0; i < 256; ++i)
        FRgbaMap[i] = TPixelARGB::fromChannels(255, FRGBTable[i].red, FRGBTable[i].green, FRGBTable[i].blue);
    // An index outside 0..255, such as -1, leaves every entry opaque. A valid index loses only its
    // alpha and keeps its colour.
    if (FTransparentColor >= 0 && FTransparentColor <= 255)
        FRgbaMap[FTransparentColor] = TPixelARGB(FRgbaMap[FTransparentColor].value & 0x00FFFFFFu);
    // FChannelBytes holds the same map split by channel for the 64-pixel path: row 0 is alpha, 1
    // red, 2 green and 3 blue, taken from bits 24, 16, 8 and 0 of each value.
    for (size_t i = 0; i < 256; ++i)
        for (size_t k = 0; k < 4; ++k)
            FChannelBytes[k][i] = static_cast<uint8_t>(FRgbaMap[i].value >> (24 - 8 * k));
}

#ifdef QV_BYTE_LOOKUP_64
namespace {

// 64 pixels a step through the four channel tables of the map.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) int32_t
simpleRun64(const uint8_t* indexes, int32_t count, TPixelARGB* pixels,
            const std::array<std::array<uint8_t, 256>, 4>& channels) {
    const TByteTable64 alpha = loadByteTable64(channels[0]), red = loadByteTable64(channels[1]),
                       green = loadByteTable64(channels[2]), blue = loadByteTable64(channels[3]);
    // Only whole blocks of 64 are done here, and the number handled is returned for the caller to
    // continue from. 150 pixels give 128 here and 22 in the caller.
    int32_t i = 0;
    for (; i + 64 <= count; i += 64) {
        const TPixels64 looked = lookupPixels64(_mm512_loadu_si512(indexes + i), alpha, red, green, blue);
        auto* out = reinterpret_cast<__m512i*>(pixels + i);
        for (int k = 0; k < 4; ++k)
            _mm512_storeu_si512(out + k, looked.pixels[k]);
    }
    return i;
}

} // namespace
#endif

void TIndexedBitmapSimpleTransparency::getPixel(int32_t x, int32_t y, TPixelARGB& pixel) const {
    const intptr_t offset = clampedOffset(x, y);
    // When nothing can be read, the pixel keeps its previous value.
    if (offset >= 0) pixel = FRgbaMap[FSourceBitmap[offset]];
}

void TIndexedBitmapSimpleTransparency::getPixels(int32_t x, int32_t y, int32_t pixelCount,
                                                 TPixelARGB* pixels) const {
    if (pixelCount <= 0) return;
    // With nothing to read, the whole run becomes transparent black.
    if (clampedOffset(x, y) < 0) {
        std::fill(pixels, pixels + pixelCount, TPixelARGB(0));
        return;
    }
    // When runInside accepts the run, indexes are read straight from the row. Otherwise each pixel
    // is clamped on its own, which repeats edge pixels for the parts outside the picture.
    if (runInside(x, y, pixelCount)) {
        const uint8_t* row = FSourceBitmap + static_cast<intptr_t>(y) * FSourceBitmapWidth + x;
        int32_t i = 0;
#ifdef QV_BYTE_LOOKUP_64
        // The 64-wide path runs only for runs of at least 64 pixels, and only when the CPU check
        // passes.
        if (pixelCount >= 64 && hasByteLookup64()) i = simpleRun64(row, pixelCount, pixels, FChannelBytes);
#endif
        for (; i < pixelCount; ++i)
            pixels[i] = FRgbaMap[row[i]];
        return;
    }
    for (int32_t i = 0; i < pixelCount; ++i)
        pixels[i] = FRgbaMap[FSourceBitmap[clampedOffset(int64_t{x} + i, y)]];
}

TIndexedBitmapAlphaTransparency::TIndexedBitmapAlphaTransparency() = default;

TIndexedBitmapAlphaTransparency::TIndexedBitmapAlphaTransparency(const TFrame& colorFrame,
                                                                 TFrame& alphaFrame) {
    // Both pictures are read at the same offsets, so only their common size is shown.
    const int32_t width = std::min(colorFrame.getWidth(), alphaFrame.getWidth());
    // Both pictures are stepped with one shared width, so rows would drift apart when the widths
    // differ; height 0 then shows nothing. A colour frame 100 wide with an alpha frame 80 wide
    // gives width 80 and height 0.
    const int32_t height = colorFrame.getWidth() == alphaFrame.getWidth()
                               ? std::min(colorFrame.getHeight(), alphaFrame.getHeight())
                               : 0;
    // The alpha frame's gray-scale palette becomes the level table, through which each alpha index
    // is mapped to the alpha written out.
    setDataSource(colorFrame.Picture.getPointer(), alphaFrame.Picture.getPointer(), width, height,
                  *colorFrame.getRgbTablePtr(), alphaFrame.getGrayScalePalette());
}

void TIndexedBitmapAlphaTransparency::setDataSource(const uint8_t* sourceBitmap, const uint8_t* sourceAlpha,
                                                    int32_t sourceBitmapWidth, int32_t sourceBitmapHeight,
                                                    const TRGBTable8& rgbTable,
                                                    const TByteArray8& alphaTable) {
    FSourceBitmap = sourceBitmap;
    FSourceAlpha = sourceAlpha;
    FSourceBitmapWidth = sourceBitmapWidth;
    FSourceBitmapHeight = sourceBitmapHeight;
    FAlphaTable = alphaTable;
    setColorPalette(rgbTable);
}

void TIndexedBitmapAlphaTransparency::setColorPalette(const TRGBTable8& rgbTable) {
    // FRgbPacked holds each colour with alpha 0, so the scalar loop only has to OR the level into
    // the top byte. FRed, FGreen and FBlue feed the 64-pixel path.
    FRgbTable = rgbTable;
    for (size_t i = 0; i < 256; ++i) {
        FRgbPacked[i] =
            TPixelARGB::fromChannels(0, rgbTable[i].red, rgbTable[i].green, rgbTable[i].blue).value;
        FRed[i] = rgbTable[i].red;
        FGreen[i] = rgbTable[i].green;
        FBlue[i] = rgbTable[i].blue;
    }
}

#ifdef QV_BYTE_LOOKUP_64
// GCC 12 warns about the undefined source register inside _mm512_shuffle_i64x2.
#pragma GCC diagnostic push
#ifndef __clang__
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
namespace {

// 64 pixels a step: the four channels looked up 64 bytes at once, transparent
// white where the level is 0, then interleaved into B, G, R, A memory order.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) int32_t
alphaRun64(const uint8_t* colors, const uint8_t* alphas, int32_t count, TPixelARGB* pixels,
           const std::array<uint8_t, 256>& redTable, const std::array<uint8_t, 256>& greenTable,
           const std::array<uint8_t, 256>& blueTable, const std::array<uint8_t, 256>& alphaTable) {
    const TByteTable64 red = loadByteTable64(redTable), green = loadByteTable64(greenTable),
                       blue = loadByteTable64(blueTable), level = loadByteTable64(alphaTable);
    const __m512i white = _mm512_set1_epi8(static_cast<char>(0xFF));
    int32_t i = 0;
    for (; i + 64 <= count; i += 64) {
        const __m512i c = _mm512_loadu_si512(colors + i);
        const __m512i a = lookup64(level, _mm512_loadu_si512(alphas + i));
        const __mmask64 clear = _mm512_cmpeq_epi8_mask(a, _mm512_setzero_si512());
        const __m512i r = _mm512_mask_blend_epi8(clear, lookup64(red, c), white);
        const __m512i g = _mm512_mask_blend_epi8(clear, lookup64(green, c), white);
        const __m512i b = _mm512_mask_blend_epi8(clear, lookup64(blue, c), white);
        __m512i pixels64[4];
        interleavePixels64(a, r, g, b, pixels64);
        auto* out = reinterpret_cast<__m512i*>(pixels + i);
        for (int k = 0; k < 4; ++k)
            _mm512_storeu_si512(out + k, pixels64[k]);
    }
    return i;
}

} // namespace
#pragma GCC diagnostic pop
#endif

// Level 0 gives transparent white, 0x00FFFFFF, the same value the run loop and the 64-pixel path
// produce.
TPixelARGB TIndexedBitmapAlphaTransparency::pixelAt(intptr_t offset) const {
    const uint8_t alpha = FAlphaTable[FSourceAlpha[offset]];
    if (alpha == 0) return TPixelARGB(0x00FFFFFFu);
    const TRGBTableEntry& e = FRgbTable[FSourceBitmap[offset]];
    return TPixelARGB::fromChannels(alpha, e.red, e.green, e.blue);
}

void TIndexedBitmapAlphaTransparency::getPixel(int32_t x, int32_t y, TPixelARGB& pixel) const {
    // Without an alpha source nothing is read, and the pixel is left unchanged.
    const intptr_t offset = FSourceAlpha != nullptr ? clampedOffset(x, y) : -1;
    if (offset >= 0) pixel = pixelAt(offset);
}

void TIndexedBitmapAlphaTransparency::getPixels(int32_t x, int32_t y, int32_t pixelCount,
                                                TPixelARGB* pixels) const {
    if (pixelCount <= 0) return;
    if (FSourceAlpha == nullptr || clampedOffset(x, y) < 0) {
        std::fill(pixels, pixels + pixelCount, TPixelARGB(0));
        return;
    }
    if (runInside(x, y, pixelCount)) {
        // The common case: a run inside the frame, two table lookups a pixel.
        const intptr_t offset = static_cast<intptr_t>(y) * FSourceBitmapWidth + x;
        const uint8_t* colors = FSourceBitmap + offset;
        const uint8_t* alphas = FSourceAlpha + offset;
        int32_t i = 0;
#ifdef QV_BYTE_LOOKUP_64
        if (pixelCount >= 64 && hasByteLookup64())
            i = alphaRun64(colors, alphas, pixelCount, pixels, FRed, FGreen, FBlue, FAlphaTable);
#endif
        for (; i < pixelCount; ++i) {
            const uint32_t alpha = FAlphaTable[alphas[i]];
            const uint32_t pixel = alpha << 24 | FRgbPacked[colors[i]];
            // Level 128 with a colour entry of red 10, green 20 and blue 30 gives 0x800A141E;
            // level 0 gives 0x00FFFFFF.
            pixels[i] = TPixelARGB(alpha == 0 ? 0x00FFFFFFu : pixel);
        }
        return;
    }
    // Runs reaching outside the picture are clamped pixel by pixel, as in the simple adapter.
    for (int32_t i = 0; i < pixelCount; ++i)
        pixels[i] = pixelAt(clampedOffset(int64_t{x} + i, y));
}

// Conversions

bool TBitmapUtils::frame2Bmp(TFrame& colorFrame, TFrame* alphaFrame, TPlatformBitmap& bmp,
                             bool minimizeColorDepth, int32_t transparentColor) {
    // The output format starts from the bitmap's current one. With an alpha frame it is always
    // 32-bit, and the transparent index is dropped.
    TPixelFormat format = bmp.getPixelFormat();
    if (alphaFrame != nullptr) {
        format = TPixelFormat::pf32bit;
        transparentColor = -1;
    } else {
        // Without a transparent index, the device and 32-bit formats are replaced by 24 bits.
        if ((format == TPixelFormat::pfDevice || format == TPixelFormat::pf32bit) && transparentColor == -1)
            format = TPixelFormat::pf24bit;
        // Minimizing overrides the choice by the highest used index: 0 or 1 gives 1 bit, 9 gives 4
        // bits and 200 gives 8 bits, even when 32 bits were picked above.
        if (minimizeColorDepth) {
            const int32_t highest = colorFrame.getMaxColorUsed();
            format = highest < 2    ? TPixelFormat::pf1bit
                     : highest < 16 ? TPixelFormat::pf4bit
                                    : TPixelFormat::pf8bit;
        }
    }
    const int32_t width = colorFrame.getWidth();
    const int32_t height = colorFrame.getHeight();
    // If either call fails, false is returned before any palette or pixel is written.
    if (!bmp.setPixelFormat(format) || !bmp.setSize(width, height)) return false;

    if (format == TPixelFormat::pf1bit || format == TPixelFormat::pf4bit || format == TPixelFormat::pf8bit) {
        // All 256 entries are set, each with flag 1, even for the 1- and 4-bit formats.
        std::vector<TPaletteEntry> palette(256);
        const TRGBTable8& table = *colorFrame.getRgbTablePtr();
        for (int32_t i = 0; i < 256; ++i)
            palette[i] = TPaletteEntry{table[i].red, table[i].green, table[i].blue, 1};
        bmp.setPalette(palette);
    }

    // The device format gets no pixels: callers choose a format with pixels first.
    if (format == TPixelFormat::pfDevice) return true;

    std::vector<uint8_t> indexes(static_cast<size_t>(width));
    std::unique_ptr<TBaseBitmap> adapter;
    std::vector<TPixelARGB> pixels;
    if (format == TPixelFormat::pf32bit) {
        adapter = createBaseBitmapAdapter(colorFrame, alphaFrame, transparentColor);
        pixels.resize(static_cast<size_t>(width));
    }
    const TRGBTable8& table = *colorFrame.getRgbTablePtr();
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = bmp.getScanline(y);
        // A missing scanline ends the copy, and the call still returns true.
        if (row == nullptr) break;
        // Rows are cleared first because the 1-bit case only ORs bits in, and no case writes the
        // padding.
        std::memset(row, 0, static_cast<size_t>(bmp.getRowByteSize()));
        // Indexes are fetched for every format, though the 32-bit case reads its pixels through
        // the adapter instead.
        colorFrame.getPixels(0, y, indexes.data(), width);
        switch (format) {
        case TPixelFormat::pf24bit:
            for (int32_t x = 0; x < width; ++x) {
                const TRGBTableEntry& e = table[indexes[x]];
                row[x * 3] = e.blue;
                row[x * 3 + 1] = e.green;
                row[x * 3 + 2] = e.red;
            }
            break;
        case TPixelFormat::pf32bit:
            adapter->getPixels(0, y, width, pixels.data());
            storePixelRow(pixels.data(), width, row);
            break;
        case TPixelFormat::pf8bit:
            std::memcpy(row, indexes.data(), static_cast<size_t>(width));
            break;
        case TPixelFormat::pf4bit:
            // Two pixels per byte, the left one in the high nibble: indexes 3 and 10 give 0x3A. An
            // odd last pixel leaves the low nibble 0.
            for (int32_t x = 0; x < width; x += 2) {
                uint8_t value = static_cast<uint8_t>(indexes[x] << 4);
                if (x + 1 < width) value = static_cast<uint8_t>(value | (indexes[x + 1] & 0x0F));
                row[x / 2] = value;
            }
            break;
        case TPixelFormat::pf1bit:
            // Eight pixels per byte, the leftmost in the top bit, keeping only the lowest bit of
            // each index. Pixel 10 with an odd index sets 0x20 in byte 1.
            for (int32_t x = 0; x < width; ++x)
                if (indexes[x] & 1) row[x / 8] = static_cast<uint8_t>(row[x / 8] | (0x80 >> (x % 8)));
            break;
        case TPixelFormat::pfDevice:
            break;
        }
    }
    return true;
}

bool TBitmapUtils::frame2Bmp(TFramePlanes& framePlanes, TPlatformBitmap& bmp, bool minimizeColorDepth,
                             int32_t transparentColor) {
    // The colour frame is plane number 1. Without any frames, false is returned.
    TFrame* colorFrame = framePlanes.getFrameCount() >= 1
                             ? framePlanes.getFrame(TFrameContainerType::fctIndexedColor, 1)
                             : nullptr;
    if (colorFrame == nullptr) return false;
    // The alpha plane may be absent, in which case the conversion runs without one.
    TFrame* alphaFrame = framePlanes.getFrame(TFrameContainerType::fctAlpha, 1);
    return frame2Bmp(*colorFrame, alphaFrame, bmp, minimizeColorDepth, transparentColor);
}

void TBitmapUtils::frame2Bmp32(TFrame& colorFrame, TFrame* alphaFrame, TSurface32& bmp,
                               int32_t transparentColor) {
    // If the resize fails, nothing is written.
    if (!bmp.setSize(colorFrame.getWidth(), colorFrame.getHeight())) return;
    const std::unique_ptr<TBaseBitmap> adapter =
        createBaseBitmapAdapter(colorFrame, alphaFrame, transparentColor);
    // The adapter writes straight into each scanline, since a TSurface32 row is an array of ARGB
    // pixels.
    for (int32_t y = 0; y < bmp.getHeight(); ++y)
        adapter->getPixels(0, y, bmp.getWidth(), bmp.getScanline(y));
}

std::string TBitmapUtils::bmp2Frame(const TPlatformBitmap& bmp, TFrame& colorFrame, TFrame* alphaFrame,
                                    int32_t numQuantizeColors, int32_t dither, bool useFrameColors) {
    const TPixelFormat format = bmp.getPixelFormat();
    // Only the area both share is copied; the frame keeps its size, and its pixels outside that
    // area stay as they were.
    const int32_t width = std::min(bmp.getWidth(), colorFrame.getWidth());
    const int32_t height = std::min(bmp.getHeight(), colorFrame.getHeight());
    std::string errorText;

    if (format == TPixelFormat::pf1bit || format == TPixelFormat::pf4bit || format == TPixelFormat::pf8bit) {
        TRGBTable8 table{};
        const std::vector<TPaletteEntry>& palette = bmp.getPalette();
        // Up to 256 palette entries are taken, with each entry's flags in the fourth byte. Entries
        // the bitmap lacks stay zero.
        for (size_t i = 0; i < palette.size() && i < 256; ++i)
            table[i] =
                TRGBTableEntry{palette[i].peRed, palette[i].peGreen, palette[i].peBlue, palette[i].peFlags};
        // The palette is set before the pixels and again after them. The second time, entries past
        // the format's range are cleared: past 2 for 1 bit, past 16 for 4 bits.
        colorFrame.setPalette(table, TFramePaletteStorageMode::fpsOverrideBackup);
        std::vector<uint8_t> indexes(static_cast<size_t>(std::max(width, 0)));
        for (int32_t y = 0; y < height; ++y) {
            const uint8_t* row = bmp.getScanline(y);
            for (int32_t x = 0; x < width; ++x) {
                // The unpacking mirrors frame2Bmp: 1 bit takes the top bit first, and 4 bits take
                // the high nibble for even x.
                if (format == TPixelFormat::pf1bit)
                    indexes[x] = (row[x / 8] >> (7 - x % 8)) & 1;
                else if (format == TPixelFormat::pf4bit)
                    indexes[x] = x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 0x0F;
                else
                    indexes[x] = row[x];
            }
            colorFrame.setPixels(0, y, indexes.data(), width);
        }
        const size_t kept = format == TPixelFormat::pf1bit ? 2 : format == TPixelFormat::pf4bit ? 16 : 256;
        for (size_t i = kept; i < 256; ++i)
            table[i] = TRGBTableEntry{};
        colorFrame.setPalette(table, TFramePaletteStorageMode::fpsOverrideBackup);
        return errorText;
    }

    if (format == TPixelFormat::pfDevice) {
        // The screen format is read as 24 bits.
        TPlatformBitmap copy;
        // The first three bytes of each 4-byte device pixel are copied, and the copy then goes
        // through the 24-bit branch below.
        if (!copy.setPixelFormat(TPixelFormat::pf24bit) || !copy.setSize(bmp.getWidth(), bmp.getHeight()))
            return getText("STRING_CONST.000D");
        for (int32_t y = 0; y < bmp.getHeight(); ++y) {
            const uint8_t* from = bmp.getScanline(y);
            uint8_t* to = copy.getScanline(y);
            for (int32_t x = 0; x < bmp.getWidth(); ++x)
                std::memcpy(to + x * 3, from + x * 4, 3);
        }
        return bmp2Frame(copy, colorFrame, alphaFrame, numQuantizeColors, dither, useFrameColors);
    }

    if (format == TPixelFormat::pf24bit) {
        // Quantizing fills the colour frame's pixels and palette and reports a failure through
        // errorText.
        quantizeBitmap(bmp, colorFrame, numQuantizeColors, dither, useFrameColors, errorText);
        return errorText;
    }

    // 32 bits: the alpha bytes become the alpha frame's indexes over a gray ramp.
    bool someAlpha = false;
    // Levels come from the fourth byte of each pixel, over the area the bitmap and the alpha frame
    // share.
    if (alphaFrame != nullptr) {
        const int32_t alphaWidth = std::min(bmp.getWidth(), alphaFrame->getWidth());
        const int32_t alphaHeight = std::min(bmp.getHeight(), alphaFrame->getHeight());
        std::vector<uint8_t> levels(static_cast<size_t>(std::max(alphaWidth, 0)));
        for (int32_t y = 0; y < alphaHeight; ++y) {
            const uint8_t* row = bmp.getScanline(y);
            for (int32_t x = 0; x < alphaWidth; ++x) {
                levels[x] = row[x * 4 + 3];
                if (levels[x] != 0) someAlpha = true;
            }
            alphaFrame->setPixels(0, y, levels.data(), alphaWidth);
        }
        // The gray ramp maps alpha index i to gray i, so each level reads back unchanged.
        TRGBTable8 ramp{};
        for (int32_t i = 0; i < 256; ++i)
            ramp[i] = TRGBTableEntry{uint8_t(i), uint8_t(i), uint8_t(i), 0};
        alphaFrame->setPalette(ramp, TFramePaletteStorageMode::fpsOverrideBackup);
        // A picture whose alpha is all zero carries no alpha at all: opaque.
        if (!someAlpha) alphaFrame->fill(255);
    }
    quantizeBitmap(bmp, colorFrame, numQuantizeColors, dither, useFrameColors, errorText);
    // This runs only when some alpha was found and the palette came from quantizing rather than
    // from the frame's own colours.
    if (alphaFrame != nullptr && someAlpha && !useFrameColors) {
        colorFrame.freeIndex(0);
        colorFrame.setColorForZeroAlpha(*alphaFrame, 0);
    }
    return errorText;
}

std::string TBitmapUtils::bmp2Frame(const TPlatformBitmap& bmp, TFramePlanes& framePlanes,
                                    int32_t numQuantizeColors, int32_t dither, bool useFrameColors) {
    // Same plane lookup as frame2Bmp. Without frames, an empty text is returned, which callers
    // cannot tell from success.
    TFrame* colorFrame = framePlanes.getFrameCount() >= 1
                             ? framePlanes.getFrame(TFrameContainerType::fctIndexedColor, 1)
                             : nullptr;
    if (colorFrame == nullptr) return std::string();
    TFrame* alphaFrame = framePlanes.getFrame(TFrameContainerType::fctAlpha, 1);
    return bmp2Frame(bmp, *colorFrame, alphaFrame, numQuantizeColors, dither, useFrameColors);
}

std::vector<uint8_t> TBitmapUtils::createDib(const TFrame& colorFrame, const TFrame* alphaFrame,
                                             int32_t transparentColorIndex) {
    // Rows are padded to 4 bytes (width 5 gives 8), and the sizes are 64-bit so the products
    // cannot overflow. With height 3 the colour image takes 40 + 1,024 + 24 = 1,088 bytes.
    const int64_t rowSize = (static_cast<int64_t>(colorFrame.getWidth()) + 3) / 4 * 4;
    const int64_t imageSize = kDibHeaderSize + kDibPaletteSize + rowSize * colorFrame.getHeight();
    const int64_t alphaRowSize = alphaFrame ? (static_cast<int64_t>(alphaFrame->getWidth()) + 3) / 4 * 4 : 0;
    // The alpha image, with its own header and palette, follows the colour image in the same
    // block.
    const int64_t alphaImageSize =
        alphaFrame ? kDibHeaderSize + kDibPaletteSize + alphaRowSize * alphaFrame->getHeight() : 0;
    std::vector<uint8_t> block;
    try {
        // Zero-filled, so the row padding holds no stale bytes.
        block.assign(static_cast<size_t>(imageSize + alphaImageSize), 0);
    } catch (const std::bad_alloc&) {
        // A failed allocation gives an empty block instead of an exception.
        return {};
    } catch (const std::length_error&) {
        return {};
    }
    writeFrameDib(block.data(), colorFrame, transparentColorIndex, rowSize);
    // The alpha image's palette gets the same transparent-index flag as the colour image.
    if (alphaFrame != nullptr)
        writeFrameDib(block.data() + imageSize, *alphaFrame, transparentColorIndex, alphaRowSize);
    return block;
}

std::vector<uint8_t> TBitmapUtils::createDib(const TBaseBitmap& bitmap) {
    const int32_t width = std::max(bitmap.getWidth(), 0);
    const int32_t height = std::max(bitmap.getHeight(), 0);
    const int64_t imageSize = static_cast<int64_t>(width) * height * 4;
    // The header's image size field is 32 bits, so larger images are refused with an empty block.
    if (imageSize > 0xFFFFFFFFll) return {};
    std::vector<uint8_t> block;
    std::vector<TPixelARGB> row;
    try {
        block.assign(static_cast<size_t>(44 + imageSize), 0);
        row.resize(static_cast<size_t>(width));
    } catch (const std::bad_alloc&) {
        return {};
    }
    // Colours used is 0 and no palette is written, so the rows start right after the 40-byte
    // header.
    writeInfoHeader(block.data(), width, height, 32, static_cast<uint32_t>(imageSize), 0);
    uint8_t* rows = block.data() + kDibHeaderSize;
    for (int32_t y = 0; y < height; ++y) {
        bitmap.getPixels(0, height - 1 - y, width, row.data());
        // Rows are written bottom-up with no padding, since 4-byte pixels already keep every row a
        // multiple of 4 bytes.
        storePixelRow(row.data(), width, rows + static_cast<int64_t>(y) * width * 4);
    }
    return block;
}

std::unique_ptr<TBaseBitmap> TBitmapUtils::createBaseBitmapAdapter(TFrame& colorFrame, TFrame* alphaFrame,
                                                                   int32_t transparentColor) {
    // With an alpha frame the transparent index is ignored. Either adapter keeps pointers into the
    // frames, so they must outlive it.
    if (alphaFrame != nullptr)
        return std::make_unique<TIndexedBitmapAlphaTransparency>(colorFrame, *alphaFrame);
    return std::make_unique<TIndexedBitmapSimpleTransparency>(colorFrame, transparentColor);
}

std::unique_ptr<TPlatformBitmap> TBitmapUtils::convertBitmap(const TBaseBitmap& bitmap) {
    auto result = std::make_unique<TPlatformBitmap>();
    // If the format or size cannot be set, the unfilled bitmap is still returned, not null.
    if (!result->setPixelFormat(TPixelFormat::pf32bit) ||
        !result->setSize(bitmap.getWidth(), bitmap.getHeight()))
        return result;
    std::vector<TPixelARGB> row(static_cast<size_t>(bitmap.getWidth()));
    for (int32_t y = 0; y < bitmap.getHeight(); ++y) {
        bitmap.getPixels(0, y, bitmap.getWidth(), row.data());
        storePixelRow(row.data(), bitmap.getWidth(), result->getScanline(y));
    }
    return result;
}

std::unique_ptr<TBaseBitmap> TBitmapUtils::convertBitmap(const TPlatformBitmap& bitmap) {
    auto result = std::make_unique<TBaseBitmap>();
    if (!result->resize(bitmap.getWidth(), bitmap.getHeight())) return result;
    const TPixelFormat format = bitmap.getPixelFormat();
    // Only 24- and 32-bit pictures are copied; for other formats the bitmap keeps the pixels
    // resize gave it.
    if (format != TPixelFormat::pf24bit && format != TPixelFormat::pf32bit) return result;
    const int32_t width = bitmap.getWidth();
    std::vector<TPixelARGB> row(static_cast<size_t>(width));
    const TColorRGB transparent = bitmap.getTransparentColor();
    for (int32_t y = 0; y < bitmap.getHeight(); ++y) {
        const uint8_t* bytes = bitmap.getScanline(y);
        for (int32_t x = 0; x < width; ++x) {
            if (format == TPixelFormat::pf32bit) {
                const uint8_t* p = bytes + x * 4;
                // Bytes lie in memory as blue, green, red, alpha; the alpha byte is taken as it
                // is.
                row[x] = TPixelARGB::fromChannels(p[3], p[2], p[1], p[0]);
            } else {
                const uint8_t* p = bytes + x * 3;
                // In 24 bits, one colour can stand for transparency: pixels matching it become 0,
                // and all others are fully opaque.
                const bool isTransparent = bitmap.getTransparent() && p[2] == transparent.red() &&
                                           p[1] == transparent.green() && p[0] == transparent.blue();
                row[x] = isTransparent ? TPixelARGB(0) : TPixelARGB::fromChannels(255, p[2], p[1], p[0]);
            }
        }
        result->setPixels(0, y, width, row.data());
    }
    return result;
}

// The surface's rows are already ARGB pixels, so each row is handed over whole.
bool TBitmapUtils::convert(const TSurface32& source, TBaseBitmap& dest) {
    if (!dest.resize(source.getWidth(), source.getHeight())) return false;
    for (int32_t y = 0; y < source.getHeight(); ++y)
        dest.setPixels(0, y, source.getWidth(), source.getScanline(y));
    return true;
}

bool TBitmapUtils::convert(const TBaseBitmap& source, TSurface32& dest) {
    if (!dest.setSize(source.getWidth(), source.getHeight())) return false;
    for (int32_t y = 0; y < source.getHeight(); ++y)
        source.getPixels(0, y, source.getWidth(), dest.getScanline(y));
    return true;
}

// The platform bitmap is forced to 32 bits, and each pixel value is stored little-endian.
bool TBitmapUtils::convert(const TSurface32& source, TPlatformBitmap& dest) {
    if (!dest.setPixelFormat(TPixelFormat::pf32bit) || !dest.setSize(source.getWidth(), source.getHeight()))
        return false;
    for (int32_t y = 0; y < source.getHeight(); ++y)
        storePixelRow(source.getScanline(y), source.getWidth(), dest.getScanline(y));
    return true;
}

void TBitmapUtils::overrideTransparentPixelAlpha(TSurface32& source, int32_t maxLevel, int32_t newAlpha) {
    // Only the low byte of newAlpha is used, so 256 counts as 0. Pixels whose alpha is at or below
    // maxLevel take it and keep their colour: maxLevel 0 with newAlpha 1 lifts fully transparent
    // pixels to alpha 1.
    const uint32_t alpha = (static_cast<uint32_t>(newAlpha) & 0xFFu) << 24;
    for (int32_t y = 0; y < source.getHeight(); ++y) {
        TPixelARGB* row = source.getScanline(y);
        for (int32_t x = 0; x < source.getWidth(); ++x)
            if (row[x].alpha() <= maxLevel) row[x] = TPixelARGB((row[x].value & 0x00FFFFFFu) | alpha);
    }
}

void TBitmapUtils::drawInverted(const TBaseBitmap& source, TBaseBitmap& target, TPoint targetPosition,
                                const TRectangle& clipArea) {
    drawInvertedRows(source, target, targetPosition, clipArea, false);
}

void TBitmapUtils::drawInvertedMonochrome(const TBaseBitmap& source, TBaseBitmap& target,
                                          TPoint targetPosition, const TRectangle& clipArea) {
    drawInvertedRows(source, target, targetPosition, clipArea, true);
}

} // namespace qv
