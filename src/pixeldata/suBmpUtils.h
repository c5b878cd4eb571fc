#pragma once

#include "core/apGlobalDefinitions.h"
#include "core/apRectangle.h"
#include "pixeldata/apBaseBitmap.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class TFrame;
class TFramePlanes;
class TPlatformBitmap;
class TSurface32;

// A read-only view of an indexed frame as a work bitmap: getPixel and
// getPixels look the pixels up on the fly. Every other operation works on the
// adapter's own empty memory, so an adapter serves only as a row source for
// other bitmaps. The frame must keep its memory and size while the adapter
// is in use; a changed table reaches it only through setColorPalette or a new
// data source. Reads outside the frame repeat its nearest column and row.
class TIndexedBitmapAdapter : public TBaseBitmap {
public:
    int32_t getWidth() const override { return FSourceBitmapWidth; }
    int32_t getHeight() const override { return FSourceBitmapHeight; }
    // Reads other indexes of the same size rules through the tables already
    // built (a row gathered elsewhere); nothing else changes.
    void setPixelSource(const uint8_t* sourceBitmap, int32_t sourceBitmapWidth, int32_t sourceBitmapHeight) {
        FSourceBitmap = sourceBitmap;
        FSourceBitmapWidth = sourceBitmapWidth;
        FSourceBitmapHeight = sourceBitmapHeight;
    }

protected:
    // The byte offset of the frame pixel nearest to (x, y); -1 for an empty frame.
    intptr_t clampedOffset(int64_t x, int32_t y) const;
    // The run of pixelCount pixels from (x, y) lies wholly inside the frame.
    bool runInside(int32_t x, int32_t y, int32_t pixelCount) const {
        return x >= 0 && y >= 0 && y < FSourceBitmapHeight && int64_t{x} + pixelCount <= FSourceBitmapWidth;
    }

    const uint8_t* FSourceBitmap = nullptr;
    int32_t FSourceBitmapWidth = 0;
    int32_t FSourceBitmapHeight = 0;
};

// Pixel of index i: opaque table colour i; the transparent index keeps its
// colour bits with alpha 0.
class TIndexedBitmapSimpleTransparency : public TIndexedBitmapAdapter {
public:
    TIndexedBitmapSimpleTransparency();
    TIndexedBitmapSimpleTransparency(const TFrame& sourceFrame, int32_t transparentColor);

    void setDataSource(const TFrame& sourceFrame, int32_t transparentColor);
    void setDataSource(const uint8_t* sourceBitmap, int32_t sourceBitmapWidth, int32_t sourceBitmapHeight,
                       const TRGBTable8& rgbTable, int32_t transparentColor);
    void setColorPalette(const TRGBTable8& rgbTable);
    int32_t getTransparentColor() const { return FTransparentColor; }
    const TRGBTable8& getColorPalette() const { return FRGBTable; }
    // The pixel of each index, and its alpha, red, green and blue bytes as four tables.
    const std::array<TPixelARGB, 256>& getRgbaMap() const { return FRgbaMap; }
    const std::array<std::array<uint8_t, 256>, 4>& getChannelBytes() const { return FChannelBytes; }

    void getPixel(int32_t x, int32_t y, TPixelARGB& pixel) const override;
    void getPixels(int32_t x, int32_t y, int32_t pixelCount, TPixelARGB* pixels) const override;

private:
    void buildRgbaMap();

    TRGBTable8 FRGBTable{};
    std::array<TPixelARGB, 256> FRgbaMap{};
    // The map's alpha, red, green and blue bytes as four tables, for the row loops.
    std::array<std::array<uint8_t, 256>, 4> FChannelBytes{};
    int32_t FTransparentColor = -1;
};

// Pixel: the level of its alpha index as alpha over its table colour;
// transparent white where the level is 0.
class TIndexedBitmapAlphaTransparency : public TIndexedBitmapAdapter {
public:
    TIndexedBitmapAlphaTransparency();
    // Colour table of the colour frame, levels of the alpha frame's gray table.
    TIndexedBitmapAlphaTransparency(const TFrame& colorFrame, TFrame& alphaFrame);

    void setDataSource(const uint8_t* sourceBitmap, const uint8_t* sourceAlpha, int32_t sourceBitmapWidth,
                       int32_t sourceBitmapHeight, const TRGBTable8& rgbTable, const TByteArray8& alphaTable);
    void setColorPalette(const TRGBTable8& rgbTable);
    void setAlphaPalette(const TByteArray8& alphaTable) { FAlphaTable = alphaTable; }
    // Other colour and alpha indexes through the tables already built.
    void setPixelSource(const uint8_t* sourceBitmap, const uint8_t* sourceAlpha, int32_t sourceBitmapWidth,
                        int32_t sourceBitmapHeight) {
        TIndexedBitmapAdapter::setPixelSource(sourceBitmap, sourceBitmapWidth, sourceBitmapHeight);
        FSourceAlpha = sourceAlpha;
    }

    void getPixel(int32_t x, int32_t y, TPixelARGB& pixel) const override;
    void getPixels(int32_t x, int32_t y, int32_t pixelCount, TPixelARGB* pixels) const override;

private:
    TPixelARGB pixelAt(intptr_t offset) const;

    const uint8_t* FSourceAlpha = nullptr;
    TRGBTable8 FRgbTable{};
    // The table's colours as packed pixels without alpha, and as three
    // channel tables, for the row loops.
    std::array<uint32_t, 256> FRgbPacked{};
    std::array<uint8_t, 256> FRed{}, FGreen{}, FBlue{};
    TByteArray8 FAlphaTable{};
};

// Conversions between frames, work bitmaps, drawing surfaces, platform
// bitmaps and device-independent bitmaps (byte blocks: a 40-byte info header,
// palette and rows bottom-up, as the clipboard carries them).
class TBitmapUtils {
public:
    // A frame (and its alpha frame, or null) into the platform bitmap. With an
    // alpha frame the bitmap becomes 32 bits; otherwise it keeps its format,
    // except that the device and 32-bit formats become 24 bits without a
    // transparent colour, and minimizeColorDepth chooses 1, 4 or 8 bits by the
    // highest index used. False when the bitmap cannot take the size.
    static bool frame2Bmp(TFrame& colorFrame, TFrame* alphaFrame, TPlatformBitmap& bmp,
                          bool minimizeColorDepth, int32_t transparentColor);
    // Frame 1 of the colour plane and, when there is one, of the alpha plane.
    static bool frame2Bmp(TFramePlanes& framePlanes, TPlatformBitmap& bmp, bool minimizeColorDepth,
                          int32_t transparentColor);
    // The surface takes the frame's size (nothing more when it cannot) and
    // the adapter's rows.
    static void frame2Bmp32(TFrame& colorFrame, TFrame* alphaFrame, TSurface32& bmp,
                            int32_t transparentColor);

    // A platform bitmap into a frame (and alpha frame, or null): indexed
    // formats copy their indexes and palette, 24 and 32 bits are quantised.
    // The result is the quantiser's error text, empty on success.
    static std::string bmp2Frame(const TPlatformBitmap& bmp, TFrame& colorFrame, TFrame* alphaFrame,
                                 int32_t numQuantizeColors, int32_t dither, bool useFrameColors);
    static std::string bmp2Frame(const TPlatformBitmap& bmp, TFramePlanes& framePlanes,
                                 int32_t numQuantizeColors, int32_t dither, bool useFrameColors);

    // An 8-bit device-independent bitmap of the frame, followed by one of the
    // alpha frame when given; the transparent index's palette entry is
    // flagged. Empty when the memory cannot be had.
    static std::vector<uint8_t> createDib(const TFrame& colorFrame, const TFrame* alphaFrame,
                                          int32_t transparentColorIndex);
    // A 32-bit device-independent bitmap of the work bitmap; empty when the
    // memory cannot be had.
    static std::vector<uint8_t> createDib(const TBaseBitmap& bitmap);

    // An alpha-transparency adapter over both frames when alphaFrame is
    // given, else a simple-transparency adapter with the transparent index.
    static std::unique_ptr<TBaseBitmap> createBaseBitmapAdapter(TFrame& colorFrame, TFrame* alphaFrame,
                                                                int32_t transparentColor);

    // A 32-bit platform bitmap of the same pixels; unfilled when it cannot
    // take the size.
    static std::unique_ptr<TPlatformBitmap> convertBitmap(const TBaseBitmap& bitmap);
    // A work bitmap of the platform bitmap's size: 32 bits as they are, 24
    // bits opaque (the transparent colour of a transparent bitmap becomes
    // transparent black); other formats leave it transparent black.
    static std::unique_ptr<TBaseBitmap> convertBitmap(const TPlatformBitmap& bitmap);

    // Row copies after sizing the destination; false when it cannot take the size.
    static bool convert(const TSurface32& source, TBaseBitmap& dest);
    static bool convert(const TBaseBitmap& source, TSurface32& dest);
    static bool convert(const TSurface32& source, TPlatformBitmap& dest);

    // Every pixel whose alpha is at most maxLevel gets alpha newAlpha.
    static void overrideTransparentPixelAlpha(TSurface32& source, int32_t maxLevel, int32_t newAlpha);

    // Under the source's non-transparent pixels the target's colour is
    // XOR-ed with the source's, keeping the larger alpha; clipped to clipArea
    // and to the target.
    static void drawInverted(const TBaseBitmap& source, TBaseBitmap& target, TPoint targetPosition,
                             const TRectangle& clipArea);
    // The same, each changed pixel then black or white by its brightness.
    static void drawInvertedMonochrome(const TBaseBitmap& source, TBaseBitmap& target, TPoint targetPosition,
                                       const TRectangle& clipArea);
};

} // namespace qv
