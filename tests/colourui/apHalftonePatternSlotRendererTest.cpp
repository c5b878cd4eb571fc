// The halftone slot renderer against a per-pixel model written from its
// description, over random patterns, sizes, zooms and levels, and the cases
// a user sees in the pattern window.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "appframe/apSystemPresets.h"
#include "colourui/apHalftonePatternSlotRenderer.h"
#include "colourui/apImage32.h"
#include "core/apColorTypes.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apHalftonePattern.h"
#include "support/qvTestFrames.h"

using namespace qv;

namespace {

constexpr TPixelARGB kSlotWhite(0xFFFFFFFFu);
constexpr TPixelARGB kSlotBlack(0xFF000000u);

uint32_t slotPixel(TImage32& image, int32_t x, int32_t y) {
    TPixelARGB pixel;
    image.bitmap.getPixel(x, y, pixel);
    return pixel.value;
}

TImage32 slotImage(int32_t width, int32_t height) {
    return TImage32{width, height, {}};
}

// A pattern of random threshold values (a repeating pattern).
void randomSlotPattern(THalftonePattern& pattern, std::mt19937& random) {
    ASSERT_TRUE(pattern.resize(1 + int32_t(random() % 9), 1 + int32_t(random() % 9)));
    for (int32_t y = 0; y < pattern.getHeight(); ++y)
        for (int32_t x = 0; x < pattern.getWidth(); ++x)
            pattern.setInt(x, y, int32_t(random() % 256));
}

// A two-tone picture, which the pattern takes as a fixed transition pattern.
void fixedSlotPattern(THalftonePattern& pattern, const std::vector<std::vector<int>>& rows) {
    TFrame frame;
    ASSERT_TRUE(frame.resize(int32_t(rows[0].size()), int32_t(rows.size())));
    frame.setGrayPalette(qvtest::identityGrayTable());
    qvtest::setFramePixels(frame, rows);
    ASSERT_TRUE(pattern.apply(frame));
    ASSERT_EQ(pattern.getPatternType(), TPatternType::ptFixed);
}

// The model: what pixel (left + i, y) of a field shows.
uint32_t modelScaledPixel(const THalftonePattern& pattern, int32_t imageWidth, int32_t i, int32_t y,
                          int32_t scale256, TPoint pixelSize, int32_t zoom, TPixelARGB fg, TPixelARGB bg) {
    const int32_t z = zoom < 1 ? 1 : zoom;
    const int32_t cw = z * pixelSize.x;
    const int32_t rh = z * pixelSize.y;
    int32_t n = imageWidth / cw;
    if (n < 1) n = 1;
    const int32_t m = i / cw;
    const int32_t r = y / rh;
    // Thresholds are value / 256; a cell is set while its threshold lies below the level.
    const double level = scale256 == -1 ? double(m) / n : scale256 / 256.0;
    const int32_t value = pattern.getInt(m, r);
    const bool foreground = value / 256.0 < level;
    const TPixelARGB chosen = foreground ? fg : bg;
    if (chosen.alpha() != 0) return chosen.value;
    const bool oddColumn = (i / 8) % 2 == 1;
    const bool oddRow = (y / 8) % 2 == 1;
    return oddColumn != oddRow ? THalftonePatternSlotRenderer::transparencyColor1().value
                               : THalftonePatternSlotRenderer::transparencyColor2().value;
}

TEST(THalftonePatternSlotRenderer, scaledFieldsMatchTheModelForRandomInputs) {
    // Two checker colours that differ, so that the squares can be told apart.
    preferences.transparencyPatternColor1 = 0x404040;
    preferences.transparencyPatternColor2 = 0x10C0F0;
    std::mt19937 random(1350);
    const TPixelARGB colours[] = {kSlotWhite, kSlotBlack, TPixelARGB(0x00FF0000u), TPixelARGB(0x80123456u),
                                  TPixelARGB(0x00000000u)};
    for (int round = 0; round < 60; ++round) {
        THalftonePattern pattern;
        randomSlotPattern(pattern, random);
        const int32_t width = 1 + int32_t(random() % 120);
        const int32_t height = 1 + int32_t(random() % 40);
        const TPoint pixelSize{1 + int32_t(random() % 3), 1 + int32_t(random() % 3)};
        const int32_t zoom = int32_t(random() % 4) - 1;
        const int32_t scale = random() % 3 == 0 ? -1 : int32_t(random() % 257);
        const TPixelARGB fg = colours[random() % 5];
        const TPixelARGB bg = colours[random() % 5];
        const int32_t left = int32_t(random() % width);
        const int32_t fieldWidth = int32_t(random() % (width - left + 1));
        TImage32 image = slotImage(width, height);
        ASSERT_TRUE(image.fitBitmap());
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                image.bitmap.setPixel(x, y, TPixelARGB(0x12345678u));
        THalftonePatternSlotRenderer::renderScaledHalftonePattern(image, pattern, fg, bg, scale, left,
                                                                  fieldWidth, pixelSize, zoom);
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                const bool inside = x >= left && x < left + fieldWidth;
                const uint32_t expected =
                    inside ? modelScaledPixel(pattern, width, x - left, y, scale, pixelSize, zoom, fg, bg)
                           : 0x12345678u;
                ASSERT_EQ(slotPixel(image, x, y), expected) << "round " << round << " at " << x << "," << y;
            }
    }
    preferences = TPreferences{};
}

TEST(THalftonePatternSlotRenderer, rampHasOneLevelPerPatternColumn) {
    // A pattern column of thresholds 0..255 down its rows shows its level as
    // the number of set rows: column m of 256 at level m / 256 sets m rows.
    THalftonePattern pattern;
    ASSERT_TRUE(pattern.resize(1, 256));
    for (int32_t y = 0; y < 256; ++y)
        pattern.setInt(0, y, y);
    TImage32 image = slotImage(512, 512);
    THalftonePatternSlotRenderer::renderScaledHalftonePattern(image, pattern, kSlotWhite, kSlotBlack, -1, 0,
                                                              512, TPoint{1, 1}, 2);
    for (int32_t m = 0; m < 256; ++m) {
        int32_t setRows = 0;
        for (int32_t r = 0; r < 256; ++r) {
            // Both screen columns and both screen rows of a cell agree.
            const uint32_t cell = slotPixel(image, 2 * m, 2 * r);
            ASSERT_EQ(slotPixel(image, 2 * m + 1, 2 * r + 1), cell);
            setRows += cell == kSlotWhite.value ? 1 : 0;
        }
        ASSERT_EQ(setRows, m) << m;
    }
}

TEST(THalftonePatternSlotRenderer, pixelSizeStretchesColumnsAndRows) {
    THalftonePattern pattern;
    ASSERT_TRUE(pattern.resize(2, 2));
    pattern.setInt(0, 0, 0);
    pattern.setInt(1, 0, 255);
    pattern.setInt(0, 1, 255);
    pattern.setInt(1, 1, 0);
    TImage32 image = slotImage(16, 8);
    THalftonePatternSlotRenderer::renderScaledHalftonePattern(image, pattern, kSlotWhite, kSlotBlack, 128, 0,
                                                              16, TPoint{2, 1}, 2);
    // Pattern columns 4 px wide, pattern rows 2 px high.
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 16; ++x) {
            const bool set = ((x / 4) + (y / 2)) % 2 == 0;
            ASSERT_EQ(slotPixel(image, x, y), set ? kSlotWhite.value : kSlotBlack.value) << x << "," << y;
        }
}

TEST(THalftonePatternSlotRenderer, eightSlotsOfAManagedPatternUseTheirOwnLevels) {
    TManagedHalftonePattern managed;
    managed.getPattern().setBayer8();
    managed.setScales("0,32,64,96,128,160,192,255");
    TImage32 image = slotImage(256, 16);
    THalftonePatternSlotRenderer::renderHalftonePattern(image, kSlotWhite, kSlotBlack, managed, TPoint{1, 1},
                                                        1);
    std::vector<int32_t> white(8, 0);
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 256; ++x)
            white[size_t(x / 32)] += slotPixel(image, x, y) == kSlotWhite.value ? 1 : 0;
    EXPECT_EQ(white[0], 0);
    // 32 x 16 pixels a field: at level 255 of 256 (nearly) all of it.
    EXPECT_GE(white[7], 32 * 16 - 8);
    for (size_t i = 1; i < 8; ++i)
        EXPECT_GT(white[i], white[i - 1]) << i;
    // Each field starts its pattern at its own left edge: field 4 (level 1/2)
    // repeats the left 32 columns of the same level drawn alone.
    TImage32 alone = slotImage(256, 16);
    THalftonePatternSlotRenderer::renderScaledHalftonePattern(alone, managed.getPattern(), kSlotWhite,
                                                              kSlotBlack, 128, 0, 32, TPoint{1, 1}, 1);
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 32; ++x)
            ASSERT_EQ(slotPixel(image, 128 + x, y), slotPixel(alone, x, y));
}

TEST(THalftonePatternSlotRenderer, transparentForegroundShowsTheCheckerboard) {
    preferences.transparencyPatternColor1 = 0x202020;
    preferences.transparencyPatternColor2 = 0x0000FF; // red as a Windows colour value
    THalftonePattern pattern;
    pattern.setBayer4();
    TImage32 image = slotImage(32, 24);
    THalftonePatternSlotRenderer::renderHalftonePatternSlot(image, 1, 2, 256, TPixelARGB(0x00FFFFFFu),
                                                            kSlotBlack, pattern, TPoint{1, 1}, 1);
    // The field starts at x 16; its top-left square takes the second colour.
    EXPECT_EQ(slotPixel(image, 16, 0), 0xFFFF0000u);
    EXPECT_EQ(slotPixel(image, 23, 7), 0xFFFF0000u);
    EXPECT_EQ(slotPixel(image, 24, 0), 0xFF202020u);
    EXPECT_EQ(slotPixel(image, 16, 8), 0xFF202020u);
    EXPECT_EQ(slotPixel(image, 24, 8), 0xFFFF0000u);
    // The first field was not drawn.
    EXPECT_EQ(slotPixel(image, 15, 0), 0u);
    preferences = TPreferences{};
}

TEST(THalftonePatternSlotRenderer, fixedPatternsAndRowPreviews) {
    THalftonePattern fixed;
    fixedSlotPattern(fixed, {{0, 0, 255, 255}, {0, 0, 255, 255}, {0, 0, 255, 255}, {0, 0, 255, 255}});
    const TPoint size = THalftonePatternSlotRenderer::getRowPreviewSize(fixed, TPoint{1, 1});
    EXPECT_EQ(size, (TPoint{8, 8}));
    TImage32 image;
    THalftonePatternSlotRenderer::renderRowPreview(image, fixed, TPoint{1, 1});
    ASSERT_EQ(image.bitmap.getWidth(), 8);
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x)
            ASSERT_EQ(slotPixel(image, x, y),
                      fixed.getInt(x / 2, y / 2) != 0 ? kSlotWhite.value : kSlotBlack.value);
    // A fixed pattern never shows a scaled level.
    TImage32 scaled = slotImage(8, 8);
    THalftonePatternSlotRenderer::renderScaledHalftonePattern(scaled, fixed, kSlotWhite, kSlotBlack, 256, 0,
                                                              8, TPoint{1, 1}, 1);
    EXPECT_EQ(slotPixel(scaled, 3, 3), kSlotBlack.value);

    // Large fixed patterns are capped at the row's design size.
    THalftonePattern large;
    std::vector<std::vector<int>> rows(300, std::vector<int>(400, 0));
    rows[0][0] = 255;
    fixedSlotPattern(large, rows);
    EXPECT_EQ(THalftonePatternSlotRenderer::getRowPreviewSize(large, TPoint{3, 3}), (TPoint{512, 128}));
    EXPECT_EQ(THalftonePatternSlotRenderer::getRowPreviewSize(large, TPoint{1, 1}), (TPoint{512, 128}));
    // Repeating and empty (unreadable) patterns get the strip; the empty one stays blank.
    THalftonePattern empty;
    EXPECT_EQ(THalftonePatternSlotRenderer::getRowPreviewSize(empty, TPoint{4, 4}), (TPoint{512, 48}));
    TImage32 blank;
    THalftonePatternSlotRenderer::renderRowPreview(blank, empty, TPoint{1, 1});
    ASSERT_EQ(blank.bitmap.getWidth(), 512);
    for (int32_t x = 0; x < 512; x += 7)
        EXPECT_EQ(slotPixel(blank, x, 20), 0u);
    // The ramp runs from black at the left to white at the right.
    THalftonePattern bayer;
    bayer.setBayer8();
    TImage32 ramp;
    THalftonePatternSlotRenderer::renderRowPreview(ramp, bayer, TPoint{1, 1});
    EXPECT_EQ(slotPixel(ramp, 0, 0), kSlotBlack.value);
    EXPECT_EQ(slotPixel(ramp, 511, 47), kSlotWhite.value);
}

} // namespace
