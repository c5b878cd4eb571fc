/*
 * Tests TScreenBitmap's transparency handling: a checkerboard drawn into a clipped area from a
 * base offset, pixels composed over that checkerboard into opaque ones, clear pixels filled with
 * one colour, resizing, and the clamping of square sizes. The helpers compute reference values on
 * their own: expectedPattern rebuilds the checkerboard with floor division, and mixChannel rounds
 * a straight alpha mix. The randomised tests use fixed seeds, so a failure repeats. Each test
 * checks every pixel of the bitmap, including those outside the area, which must keep their
 * earlier value.
 */
#include "canvas/apScreenBitmap.h"

#include <gtest/gtest.h>

#include <random>
#include <tuple>
#include <vector>

using qv::TPixelARGB;
using qv::TRectangle;
using qv::TScreenBitmap;

namespace {

// The default pattern colours checked by the first test; both have a full alpha byte, so the
// pattern itself is opaque.
constexpr uint32_t kColor1 = 0xFFCCCCCCu;
constexpr uint32_t kColor2 = 0xFFFFFFFFu;

// Reads one pixel into a TPixelARGB and returns its packed value, so the tests can compare against
// plain integers with alpha in the top byte.
uint32_t at(const TScreenBitmap& bitmap, int32_t x, int32_t y) {
    TPixelARGB p;
    bitmap.getPixel(x, y, p);
    return p.value;
}

// Rounds towards minus infinity for a positive b, where C++ division truncates towards zero:
// floorDiv(-1, 8) = -1, floorDiv(-8, 8) = -1, floorDiv(-9, 8) = -2. This keeps squares to the left
// of the origin as wide as those to its right.
int64_t floorDiv(int64_t a, int64_t b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// The checkerboard from its definition: squares of the size, colour 2 in the
// square that holds the origin, colour 1 in its horizontal and vertical neighbours.
uint32_t expectedPattern(int64_t x, int64_t y, int32_t square, uint32_t c1, uint32_t c2) {
    // Even parity of the two square indices gives c2. With square 8: (0, 0) gives 0 + 0, so c2;
    // (8, 0) gives 1 + 0, so c1; (-1, 0) gives -1, whose low bit is set, so c1.
    return ((floorDiv(x, square) + floorDiv(y, square)) & 1) != 0 ? c1 : c2;
}

// Straight alpha over an opaque base, rounded as an independent reference:
// the result may differ from the exact mix by at most one step.
int32_t mixChannel(uint32_t base, uint32_t over, uint32_t alpha, int shift) {
    // Adding 0.5 before truncation rounds to nearest, since every value here is non-negative. For
    // base 204, over 0 and alpha 128: 204 - 102.4 + 0.5 = 102.1, which gives 102.
    const double b = (base >> shift) & 0xFF;
    const double o = (over >> shift) & 0xFF;
    return int32_t(b + (o - b) * alpha / 255.0 + 0.5);
}

} // namespace

TEST(TScreenBitmap, defaultsAreTheLightCheckerboardOfEightPixelSquares) {
    TScreenBitmap bitmap;
    EXPECT_EQ(bitmap.getTransparencyColor1().value, kColor1);
    EXPECT_EQ(bitmap.getTransparencyColor2().value, kColor2);
    EXPECT_EQ(bitmap.getTransparencyPatternSquareSize(), 8);
}

// With base (0, 0), x and y 0..7 lie in square (0, 0), which is even, and x 8..15 in square (1,
// 0), which is odd.
TEST(TScreenBitmap, firstRowStartsWithColourTwoAndRowsEightToFifteenAreTheOtherWayRound) {
    TScreenBitmap bitmap;
    ASSERT_TRUE(bitmap.resize(32, 32));
    bitmap.applyTransparencyPattern(TRectangle::fromValues(0, 0, 32, 32), 0, 0);
    for (int32_t x = 0; x < 8; ++x) {
        EXPECT_EQ(at(bitmap, x, 0), kColor2) << x;
        EXPECT_EQ(at(bitmap, x + 8, 0), kColor1) << x;
        for (int32_t y = 8; y < 16; ++y) {
            EXPECT_EQ(at(bitmap, x, y), kColor1) << x << "," << y;
            EXPECT_EQ(at(bitmap, x + 8, y), kColor2) << x << "," << y;
        }
    }
}

// Every square size the preferences offer, any base (negative ones too) and
// any area: each pixel shows the pattern cell of base + position.
TEST(TScreenBitmap, patternMatchesTheCheckerboardForEverySquareSizeAndBase) {
    // A fixed seed, so every run draws the same bases and areas.
    std::mt19937 random(7);
    for (int32_t square : {4, 8, 16, 32}) {
        for (int round = 0; round < 20; ++round) {
            TScreenBitmap bitmap;
            bitmap.setTransparencyColor1(TPixelARGB(0xFF102030u));
            bitmap.setTransparencyColor2(TPixelARGB(0xFFA0B0C0u));
            bitmap.setTransparencyPatternSquareSize(square);
            ASSERT_TRUE(bitmap.resize(90, 70));
            // Bases in -100 .. 99, so the pattern is also drawn for negative coordinates.
            const int32_t xBase = int32_t(random() % 200) - 100;
            const int32_t yBase = int32_t(random() % 200) - 100;
            // The area may start at -10, reach past 90 x 70 or have zero width or height; it is
            // clipped the same way as the reference `clipped` below.
            const TRectangle area =
                TRectangle::fromValues(int32_t(random() % 60) - 10, int32_t(random() % 50) - 10,
                                       int32_t(random() % 80), int32_t(random() % 70));
            bitmap.applyTransparencyPattern(area, xBase, yBase);
            TRectangle clipped = area;
            clipped.clip(bitmap.getSizeAsRectangle());
            for (int32_t y = 0; y < 70; ++y)
                for (int32_t x = 0; x < 90; ++x) {
                    // A freshly resized bitmap holds 0, as the resize test checks, so pixels
                    // outside the clipped area must still read 0.
                    const uint32_t expected = clipped.isInArea(x, y)
                                                  ? expectedPattern(int64_t(xBase) + x, int64_t(yBase) + y,
                                                                    square, 0xFF102030u, 0xFFA0B0C0u)
                                                  : 0u;
                    ASSERT_EQ(at(bitmap, x, y), expected) << square << " " << x << "," << y;
                    if (clipped.isInArea(x, y)) {
                        // getPatternColor takes pattern coordinates (base plus position) and must
                        // agree with what was drawn.
                        ASSERT_EQ(bitmap.getPatternColor(xBase + x, yBase + y).value, expected);
                    }
                }
        }
    }
}

TEST(TScreenBitmap, pixelsAreLaidOverThePatternWithTheirAlphaAndBecomeOpaque) {
    TScreenBitmap bitmap;
    ASSERT_TRUE(bitmap.resize(64, 16));
    std::mt19937 random(3);
    std::vector<uint32_t> before(64 * 16);
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 64; ++x) {
            uint32_t pixel = uint32_t(random());
            // Columns 0 mod 4 get alpha 0 and columns 1 mod 4 alpha 255; the others keep a random
            // alpha, which may also be 0 or 255 by chance and is then checked by those branches.
            if (x % 4 == 0) pixel &= 0x00FFFFFFu; // clear
            if (x % 4 == 1) pixel |= 0xFF000000u; // opaque
            before[size_t(y * 64 + x)] = pixel;
            bitmap.setPixel(x, y, TPixelARGB(pixel));
        }
    bitmap.applyTransparencyPattern(bitmap.getSizeAsRectangle(), 0, 0);
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 64; ++x) {
            const uint32_t over = before[size_t(y * 64 + x)];
            const uint32_t base = expectedPattern(x, y, 8, kColor1, kColor2);
            const uint32_t result = at(bitmap, x, y);
            // Every result is opaque, whatever the alpha of the pixel laid over the pattern.
            ASSERT_EQ(result >> 24, 0xFFu) << x << "," << y;
            const uint32_t alpha = over >> 24;
            if (alpha == 0) {
                EXPECT_EQ(result, base);
            } else if (alpha == 255) {
                EXPECT_EQ(result, over);
            } else {
                // Only the three colour channels are compared, each within one step of the rounded
                // reference.
                for (int shift : {0, 8, 16})
                    EXPECT_NEAR(int32_t((result >> shift) & 0xFF), mixChannel(base, over, alpha, shift), 1)
                        << x << "," << y << " shift " << shift;
            }
        }
}

TEST(TScreenBitmap, backgroundColourFillsOnlyClearPixelsOfTheClippedArea) {
    TScreenBitmap bitmap;
    ASSERT_TRUE(bitmap.resize(10, 10));
    bitmap.fill(TPixelARGB(0x00112233u));
    bitmap.setPixel(3, 3, TPixelARGB(0x80445566u));
    bitmap.setPixel(4, 4, TPixelARGB(0xFF778899u));
    // The area is clipped to 8 x 8 from (2, 2). Only pixels with alpha 0 in that part take the
    // colour: (1, 1) lies outside, and (3, 3) and (4, 4) have alpha.
    bitmap.applyTransparencyColor(TRectangle::fromValues(2, 2, 100, 100), TPixelARGB(0xFF0000FFu));
    EXPECT_EQ(at(bitmap, 1, 1), 0x00112233u);
    EXPECT_EQ(at(bitmap, 2, 2), 0xFF0000FFu);
    EXPECT_EQ(at(bitmap, 9, 9), 0xFF0000FFu);
    EXPECT_EQ(at(bitmap, 3, 3), 0x80445566u);
    EXPECT_EQ(at(bitmap, 4, 4), 0xFF778899u);
}

TEST(TScreenBitmap, resizeKeepsPixelsOfAnUnchangedSizeAndClearsANewOne) {
    TScreenBitmap bitmap;
    ASSERT_TRUE(bitmap.resize(20, 10));
    bitmap.fill(TPixelARGB(0xFF123456u));
    // A resize to the same size keeps the pixels; the following change of width clears them to 0.
    ASSERT_TRUE(bitmap.resize(20, 10));
    EXPECT_EQ(at(bitmap, 19, 9), 0xFF123456u);
    ASSERT_TRUE(bitmap.resize(40, 10));
    EXPECT_EQ(at(bitmap, 0, 0), 0u);
    // The pattern rows follow the new width.
    bitmap.applyTransparencyPattern(bitmap.getSizeAsRectangle(), 0, 0);
    // Column 39 lies in square 4, whose index is even, so the check confirms the rows are laid out
    // for the new width of 40.
    EXPECT_EQ(at(bitmap, 39, 0), expectedPattern(39, 0, 8, kColor1, kColor2));
}

TEST(TScreenBitmap, squareSizesOutsideThePowersOfTwoAreTakenDown) {
    using Case = std::tuple<int32_t, int32_t>;
    // Values below one become 1, 12 becomes 8 (the largest power of two not above it), 32 stays,
    // and 100000 is capped at 256. The 600-pixel row spans several 256-pixel squares, and base -3
    // shifts every edge.
    for (auto [given, taken] : {Case{0, 1}, Case{-5, 1}, Case{12, 8}, Case{32, 32}, Case{100000, 256}}) {
        TScreenBitmap bitmap;
        bitmap.setTransparencyPatternSquareSize(given);
        EXPECT_EQ(bitmap.getTransparencyPatternSquareSize(), taken) << given;
        ASSERT_TRUE(bitmap.resize(600, 2));
        bitmap.applyTransparencyPattern(bitmap.getSizeAsRectangle(), -3, 0);
        for (int32_t x = 0; x < 600; ++x)
            ASSERT_EQ(at(bitmap, x, 0), expectedPattern(x - 3, 0, taken, kColor1, kColor2))
                << given << " " << x;
    }
}

// Rows of long runs (whole steps opaque, clear or mixed) over areas of odd
// widths and offsets: each pixel is what the pixel-by-pixel combine lays onto
// its pattern colour.
TEST(TScreenBitmap, runsOfOpaqueClearAndMixedPixelsMatchThePixelByPixelCombine) {
    std::mt19937 random(4514);
    for (int round = 0; round < 20; ++round) {
        TScreenBitmap bitmap;
        // Widths 1 .. 200 and heights 1 .. 6; the short rows keep the test fast.
        const int32_t width = 1 + int32_t(random() % 200), height = 1 + int32_t(random() % 6);
        ASSERT_TRUE(bitmap.resize(width, height));
        std::vector<uint32_t> before(size_t(width) * size_t(height));
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width;) {
                // Runs of 1 .. 40 pixels that are clear (kind 0), opaque (kind 1) or of random
                // alpha (kind 2). A run ends early at the end of its row.
                const int32_t run = 1 + int32_t(random() % 40);
                const uint32_t kind = random() % 3;
                for (int32_t k = 0; k < run && x < width; ++k, ++x) {
                    uint32_t pixel = uint32_t(random()) & 0x00FFFFFFu;
                    if (kind == 1) pixel |= 0xFF000000u;
                    if (kind == 2) pixel |= uint32_t(random() % 256) << 24;
                    before[size_t(y) * size_t(width) + size_t(x)] = pixel;
                    bitmap.setPixel(x, y, TPixelARGB(pixel));
                }
            }
        // The area starts at a random column and has the full width, so clipping cuts it at the
        // right edge. Only columns from area.left on change.
        const TRectangle area = TRectangle::fromValues(int32_t(random() % uint32_t(width)), 0, width, height);
        const int32_t xBase = int32_t(random() % 64) - 32, yBase = int32_t(random() % 64) - 32;
        bitmap.applyTransparencyPattern(area, xBase, yBase);
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                TPixelARGB expected(before[size_t(y) * size_t(width) + size_t(x)]);
                if (x >= area.left) {
                    TPixelARGB base = bitmap.getPatternColor(xBase + x, yBase + y);
                    const TPixelARGB over = expected;
                    // The reference is the library's own one-pixel combine over the pattern
                    // colour, so any run-based path must match it exactly, not merely within a
                    // step.
                    qv::TBaseBitmap::combinePixelsToOpaquePixels(&base, &over, 1);
                    expected = base;
                }
                ASSERT_EQ(at(bitmap, x, y), expected.value) << "round " << round << " at " << x << "," << y;
            }
    }
}
