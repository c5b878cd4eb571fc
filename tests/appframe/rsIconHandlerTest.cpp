/*
 * Checks the icon helpers of TIconImages on small hand-built bitmaps. It covers how a design size
 * grows with the screen scale, how a strip is cut into equal tiles, how one colour turns
 * transparent, how scaling treats transparent edges and how near-transparent alpha is cleared.
 * Each test builds a bitmap, calls one static helper and reads pixels back through pixelAt.
 */
#include "appframe/rsIconHandler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

using namespace qv;

namespace {

// Reads one pixel as its packed ARGB value with alpha in the top byte, so tests can compare whole
// colours or shift out the alpha.
uint32_t pixelAt(const TBaseBitmap& bitmap, int32_t x, int32_t y) {
    TPixelARGB pixel;
    bitmap.getPixel(x, y, pixel);
    return pixel.value;
}

} // namespace

TEST(TIconImages, scaledSizeFollowsTheScreenBeyondATenthOfTheDesign) {
    struct Case {
        int32_t dpi;
        int32_t size;
        int32_t expected;
    };
    // Expected sizes drop the fraction: 13 at 144 dpi is 19.5 and gives 19, and 13 at 120 dpi is
    // 16.25 and gives 16. Scales of about 1.04 (100 dpi) and 1.09 (105 dpi) lie within a tenth of
    // 1 and keep the design size of 16.
    const Case cases[] = {
        {96, 16, 16},  {100, 16, 16}, {105, 16, 16}, {120, 16, 20}, {120, 13, 16},
        {144, 16, 24}, {144, 13, 19}, {192, 32, 64}, {72, 16, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dpi);
        const TSize size = TIconImages::getScaledSize(c.size, c.size, c.dpi / 96.0);
        EXPECT_EQ(size, (TSize{c.expected, c.expected}));
    }
    EXPECT_TRUE(TIconImages::keepsDesignSize(0.95));
    EXPECT_FALSE(TIconImages::keepsDesignSize(0.85));
    // A scale that is not a number also keeps the design size.
    EXPECT_EQ(TIconImages::getScaledSize(16, 16, std::nan("")), (TSize{16, 16}));
}

TEST(TIconImages, splitStripCutsRowByRowAndDropsRemnants) {
    TBaseBitmap strip;
    // 14 x 11 pixels hold three 4-pixel columns and two 4-pixel rows, with 2 and 3 pixels left
    // over; each pixel carries its tile row in the green byte and its tile column in the blue
    // byte.
    ASSERT_TRUE(strip.resize(3 * 4 + 2, 2 * 4 + 3));
    for (int32_t y = 0; y < strip.getHeight(); ++y)
        for (int32_t x = 0; x < strip.getWidth(); ++x)
            strip.setPixel(x, y, TPixelARGB(0xFF000000u | uint32_t(y / 4) << 8 | uint32_t(x / 4)));
    const auto images = TIconImages::splitStrip(strip, 4, 4);
    ASSERT_EQ(images.size(), 6u);
    for (size_t i = 0; i < images.size(); ++i) {
        ASSERT_EQ(images[i]->getWidth(), 4);
        ASSERT_EQ(images[i]->getHeight(), 4);
        // Image i comes from tile row i / 3 and column i % 3, so images run left to right along
        // the top row first; image 4, for example, reads 0xFF000101.
        EXPECT_EQ(pixelAt(*images[i], 3, 3), 0xFF000000u | uint32_t(i / 3) << 8 | uint32_t(i % 3));
    }
    // A zero tile width, or one wider than the 14-pixel strip, yields no images.
    EXPECT_TRUE(TIconImages::splitStrip(strip, 0, 4).empty());
    EXPECT_TRUE(TIconImages::splitStrip(strip, 20, 4).empty());
}

TEST(TIconImages, whiteBecomesTransparentInPicturesWithoutAlpha) {
    TBaseBitmap bitmap;
    ASSERT_TRUE(bitmap.resize(2, 1));
    bitmap.setPixel(0, 0, TPixelARGB(0xFFFFFFFFu));
    bitmap.setPixel(1, 0, TPixelARGB(0xFFFFFFFEu));
    // Only an exact match turns transparent, and then only its alpha drops to 0 while the colour
    // bits stay; 0xFFFFFFFE, one off in blue, keeps full alpha.
    TIconImages::makeColorTransparent(bitmap, TColorRGB(0xFFFFFF));
    EXPECT_EQ(pixelAt(bitmap, 0, 0), 0x00FFFFFFu);
    EXPECT_EQ(pixelAt(bitmap, 1, 0), 0xFFFFFFFEu);
}

TEST(TIconImages, scaledIconKeepsColourAndLeavesNoFringe) {
    // A 16 x 16 icon: an opaque red 8 x 8 square in the middle on transparent white.
    TBaseBitmap icon;
    ASSERT_TRUE(icon.resize(16, 16));
    icon.fill(TPixelARGB(0x00FFFFFFu));
    icon.fill(TRectangle::fromValues(4, 4, 8, 8), TPixelARGB(0xFFFF0000u));
    TBaseBitmap scaled;
    // Going from 16 to 20 is a factor of 1.25, so the square at 4..11 lands around 5..14 and (10,
    // 10) lies well inside it.
    TIconImages::scaleIcon(icon, scaled, 20, 20);
    ASSERT_EQ(scaled.getWidth(), 20);
    ASSERT_EQ(scaled.getHeight(), 20);
    EXPECT_EQ(pixelAt(scaled, 10, 10), 0xFFFF0000u);
    // Far from the square everything is fully transparent, never alpha 1.
    EXPECT_EQ(pixelAt(scaled, 0, 0) >> 24, 0u);
    EXPECT_EQ(pixelAt(scaled, 19, 0) >> 24, 0u);
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x < 20; ++x)
            EXPECT_NE(pixelAt(scaled, x, y) >> 24, 1u);
    // The edge keeps red: the transparent neighbours carry no black into it.
    const uint32_t edge = pixelAt(scaled, 5, 10);
    EXPECT_GT(edge >> 24, 0u);
    EXPECT_GE((edge >> 16) & 0xFF, 0xF0u);
}

TEST(TIconImages, overrideTransparentPixelAlphaClearsOnlyAlphaOneAndZero) {
    TBaseBitmap bitmap;
    ASSERT_TRUE(bitmap.resize(3, 1));
    bitmap.setPixel(0, 0, TPixelARGB(0x01123456u));
    bitmap.setPixel(1, 0, TPixelARGB(0x02123456u));
    bitmap.setPixel(2, 0, TPixelARGB(0x00123456u));
    // Alpha 1 counts as invisible and is cleared to 0 with the colour bits kept; alpha 2 is left
    // as it is, and alpha 0 is unchanged.
    TIconImages::overrideTransparentPixelAlpha(bitmap);
    EXPECT_EQ(pixelAt(bitmap, 0, 0), 0x00123456u);
    EXPECT_EQ(pixelAt(bitmap, 1, 0), 0x02123456u);
    EXPECT_EQ(pixelAt(bitmap, 2, 0), 0x00123456u);
}
