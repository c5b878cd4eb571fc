/*
 * Checks the basic contract of TPlatformBitmap. A new bitmap is 0 by 0 in pfDevice, and rows are
 * padded to whole four-byte units with scanlines exactly one row apart and null outside the rows.
 * Resizing zero-fills unless the size stays the same, and invalid sizes are refused without
 * change. Changes between true-colour formats carry colours across, while an indexed target starts
 * from zero. The palette keeps at most 256 entries.
 */
#include "platform/apPlatformBitmap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace qv;

TEST(TPlatformBitmap, newBitmapIsEmptyInTheDeviceFormat) {
    TPlatformBitmap bitmap;
    EXPECT_EQ(bitmap.getPixelFormat(), TPixelFormat::pfDevice);
    EXPECT_EQ(bitmap.getWidth(), 0);
    EXPECT_EQ(bitmap.getHeight(), 0);
    // With no rows, even row 0 has no scanline.
    EXPECT_EQ(bitmap.getScanline(0), nullptr);
}

TEST(TPlatformBitmap, rowsArePaddedToFourBytes) {
    struct Case {
        TPixelFormat format;
        int32_t width;
        int32_t rowBytes;
    };
    // Row bytes are the bits of one row rounded up to a multiple of 32, then divided by 8. For
    // example, 33 one-bit pixels need 33 bits, rounded to 64, so 8 bytes. Three 24-bit pixels take
    // 9 bytes, padded to 12. pfDevice at width 2 gives 8 bytes, so four bytes a pixel.
    const Case cases[] = {
        {TPixelFormat::pf1bit, 1, 4},  {TPixelFormat::pf1bit, 33, 8},  {TPixelFormat::pf4bit, 9, 8},
        {TPixelFormat::pf8bit, 3, 4},  {TPixelFormat::pf8bit, 5, 8},   {TPixelFormat::pf24bit, 3, 12},
        {TPixelFormat::pf24bit, 1, 4}, {TPixelFormat::pf32bit, 3, 12}, {TPixelFormat::pfDevice, 2, 8},
    };
    for (const Case& c : cases) {
        TPlatformBitmap bitmap;
        ASSERT_TRUE(bitmap.setPixelFormat(c.format));
        ASSERT_TRUE(bitmap.setSize(c.width, 2));
        EXPECT_EQ(bitmap.getRowByteSize(), c.rowBytes) << int(c.format) << " " << c.width;
        EXPECT_EQ(bitmap.getScanline(1) - bitmap.getScanline(0), c.rowBytes);
        // Height 2 allows scanlines 0 and 1 only; the rows on either side give null.
        EXPECT_EQ(bitmap.getScanline(2), nullptr);
        EXPECT_EQ(bitmap.getScanline(-1), nullptr);
    }
}

TEST(TPlatformBitmap, sizeChangeZeroFillsAndSameSizeKeepsPixels) {
    TPlatformBitmap bitmap;
    ASSERT_TRUE(bitmap.setPixelFormat(TPixelFormat::pf8bit));
    ASSERT_TRUE(bitmap.setSize(4, 2));
    bitmap.getScanline(1)[3] = 7;
    // Setting the same size again keeps the pixels.
    ASSERT_TRUE(bitmap.setSize(4, 2));
    EXPECT_EQ(bitmap.getScanline(1)[3], 7);
    // A real size change zero-fills the pixels.
    ASSERT_TRUE(bitmap.setSize(4, 3));
    EXPECT_EQ(bitmap.getScanline(1)[3], 0);
    // A negative width is refused and the previous size stays.
    EXPECT_FALSE(bitmap.setSize(-1, 3));
    EXPECT_EQ(bitmap.getWidth(), 4);
    EXPECT_EQ(bitmap.getHeight(), 3);
}

TEST(TPlatformBitmap, trueColourFormatChangesKeepColours) {
    TPlatformBitmap bitmap;
    ASSERT_TRUE(bitmap.setPixelFormat(TPixelFormat::pf32bit));
    ASSERT_TRUE(bitmap.setSize(2, 1));
    uint8_t* row = bitmap.getScanline(0);
    const uint8_t pixels[] = {1, 2, 3, 4, 5, 6, 7, 8};
    std::copy(pixels, pixels + 8, row);
    ASSERT_TRUE(bitmap.setPixelFormat(TPixelFormat::pf24bit));
    row = bitmap.getScanline(0);
    // Going to 24 bits drops the fourth byte of each pixel, and going back to 32 bits fills that
    // byte with 0.
    EXPECT_EQ(std::vector<uint8_t>(row, row + 6), (std::vector<uint8_t>{1, 2, 3, 5, 6, 7}));
    ASSERT_TRUE(bitmap.setPixelFormat(TPixelFormat::pf32bit));
    row = bitmap.getScanline(0);
    EXPECT_EQ(std::vector<uint8_t>(row, row + 8), (std::vector<uint8_t>{1, 2, 3, 0, 5, 6, 7, 0}));
    // Into an indexed format the pixels start again from zero.
    ASSERT_TRUE(bitmap.setPixelFormat(TPixelFormat::pf8bit));
    EXPECT_EQ(bitmap.getScanline(0)[0], 0);
    EXPECT_EQ(bitmap.getScanline(0)[1], 0);
}

TEST(TPlatformBitmap, paletteHoldsAtMost256Entries) {
    TPlatformBitmap bitmap;
    // 300 entries are cut down to the first 256.
    bitmap.setPalette(std::vector<TPaletteEntry>(300, TPaletteEntry{1, 2, 3, 0}));
    EXPECT_EQ(bitmap.getPalette().size(), 256u);
    // A new palette replaces the old one entirely instead of merging with it.
    bitmap.setPalette({TPaletteEntry{9, 8, 7, 1}});
    ASSERT_EQ(bitmap.getPalette().size(), 1u);
    EXPECT_EQ(bitmap.getPalette()[0], (TPaletteEntry{9, 8, 7, 1}));
}
