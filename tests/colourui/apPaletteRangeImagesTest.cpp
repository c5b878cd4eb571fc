// The palette window's range images: each pixel shows what the bar below it
// would give the foreground entry at that position, and a click picks the
// bar position under it. Compared with the conversions done here per pixel.

#include "colourui/apPaletteRangeImages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "pixeldata/apColorProcessing.h"

using namespace qv;

namespace {

uint32_t rangeTestPixel(int32_t r, int32_t g, int32_t b) {
    return 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}

// Keeps the top bits of an 8-bit value and stretches them back to 0..255.
int32_t rangeTestCut(int32_t value, int32_t bits) {
    if (bits >= 8) return value;
    const int32_t top = value >> (8 - bits);
    return int32_t(std::lround(double(top) * 255.0 / double((1 << bits) - 1)));
}

} // namespace

TEST(PaletteRangeImages, rgbRowsShowTheChannelAtEachPositionWithTheOtherTwoKept) {
    std::mt19937 random(99);
    for (int round = 0; round < 200; ++round) {
        const int32_t width = 1 + int32_t(random() % 400);
        const int32_t channel = int32_t(random() % 3);
        const TRGBTableEntry entry{uint8_t(random()), uint8_t(random()), uint8_t(random()), 0};
        TChannelBitDepthSettings bits;
        bits.redBits = 1 + int32_t(random() % 8);
        bits.greenBits = 1 + int32_t(random() % 8);
        bits.blueBits = 1 + int32_t(random() % 8);
        const int32_t channelBits[] = {bits.redBits, bits.greenBits, bits.blueBits};
        const std::vector<uint32_t> row = rgbChannelRangeRow(channel, width, entry, bits, false);
        ASSERT_EQ(row.size(), size_t(width));
        for (int32_t x = 0; x < width; ++x) {
            int32_t rgb[] = {entry.red, entry.green, entry.blue};
            const int32_t position = int32_t(std::lround(255.0 * x / width));
            rgb[channel] = TColorProcessing::rebit(position, channelBits[channel]);
            ASSERT_EQ(row[size_t(x)], rangeTestPixel(rgb[0], rgb[1], rgb[2]))
                << "round " << round << " x " << x;
            ASSERT_NEAR(rgb[channel], rangeTestCut(position, channelBits[channel]), 1);
        }
    }
    // Alpha mode: the red image is gray.
    const std::vector<uint32_t> gray =
        rgbChannelRangeRow(0, 256, TRGBTableEntry{1, 2, 3, 0}, TChannelBitDepthSettings{}, true);
    EXPECT_EQ(gray[128], rangeTestPixel(128, 128, 128));
    EXPECT_EQ(gray[0], rangeTestPixel(0, 0, 0));
    EXPECT_TRUE(rgbChannelRangeRow(0, 0, TRGBTableEntry{}, TChannelBitDepthSettings{}, false).empty());
}

TEST(PaletteRangeImages, hslRowsShowTheComponentAtEachPositionCutToTheDepths) {
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        const int32_t width = 1 + int32_t(random() % 400);
        const int32_t component = int32_t(random() % 3);
        const int32_t h = int32_t(random() % 360), s = int32_t(random() % 101), l = int32_t(random() % 101);
        TChannelBitDepthSettings bits;
        bits.redBits = 1 + int32_t(random() % 8);
        bits.greenBits = 1 + int32_t(random() % 8);
        bits.blueBits = 1 + int32_t(random() % 8);
        const std::vector<uint32_t> row = hslComponentRangeRow(component, width, h, s, l, bits);
        ASSERT_EQ(row.size(), size_t(width));
        for (int32_t x = 0; x < width; ++x) {
            int32_t hsl[] = {h, s, l};
            hsl[component] = int32_t(std::lround((component == 0 ? 359.0 : 100.0) * x / width));
            int32_t r = 0, g = 0, b = 0;
            TColorProcessing::HSL2RGB(hsl[0], hsl[1], hsl[2], r, g, b);
            ASSERT_EQ(row[size_t(x)], rangeTestPixel(TColorProcessing::rebit(r, bits.redBits),
                                                     TColorProcessing::rebit(g, bits.greenBits),
                                                     TColorProcessing::rebit(b, bits.blueBits)))
                << "round " << round << " x " << x;
        }
    }
}

TEST(PaletteRangeImages, aClickPicksTheBarPositionUnderIt) {
    struct TCase {
        int32_t x, width, maximum, expected;
    };
    const TCase cases[] = {
        {0, 100, 255, 0},    {100, 100, 255, 255}, {50, 100, 255, 127},
        {99, 100, 255, 252}, {-5, 100, 255, 0},    {500, 100, 359, 359},
        {1, 3, 100, 33},     {40, 0, 255, 0},      {37, 200, 359, 66},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(rangeImagePosition(c.x, c.width, c.maximum), c.expected)
            << c.x << " of " << c.width << " up to " << c.maximum;
}
