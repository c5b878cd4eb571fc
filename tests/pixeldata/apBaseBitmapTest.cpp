#include "pixeldata/apBaseBitmap.h"

#include "pixeldata/apColorBlending.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

using namespace qv;

namespace {

using TResizeMode = TBaseBitmap::TResizeMode;
using TColoringMode = TBaseBitmap::TColoringMode;

TPixelARGB px(uint32_t value) {
    return TPixelARGB(value);
}

uint32_t pixelAt(const TBaseBitmap& bitmap, int32_t x, int32_t y) {
    TPixelARGB pixel(0xDEADBEEF);
    bitmap.getPixel(x, y, pixel);
    return pixel.value;
}

// A picture where every pixel differs from its neighbours.
void fillPattern(TBaseBitmap& bitmap) {
    for (int32_t y = 0; y < bitmap.getHeight(); ++y)
        for (int32_t x = 0; x < bitmap.getWidth(); ++x)
            bitmap.setPixel(x, y,
                            px(0xFF000000u | uint32_t(x * 37 + y * 11) % 256 << 16 |
                               uint32_t(x * 13 + y * 71) % 256 << 8 | uint32_t(x * 5 + y * 29) % 256));
}

// The 12-bit weights of the bilinear copies may sum to a little less than one
// pixel, so a flat area can come out one step darker.
void expectNear(uint32_t actual, uint32_t expected) {
    for (int shift = 0; shift < 32; shift += 8)
        EXPECT_NEAR(int(actual >> shift & 0xFF), int(expected >> shift & 0xFF), 1) << std::hex << actual;
}

// A row source that computes its pixels on the fly, as the indexed-frame views
// do, and fails the test on any read outside its picture.
class TStrictSource : public TBaseBitmap {
public:
    TStrictSource(int32_t width, int32_t height) : FW(width), FH(height) {}
    int32_t getWidth() const override { return FW; }
    int32_t getHeight() const override { return FH; }
    void getPixel(int32_t x, int32_t y, TPixelARGB& pixel) const override {
        if (x < 0 || x >= FW || y < 0 || y >= FH) {
            ADD_FAILURE() << "pixel read outside the source at " << x << ", " << y;
            return;
        }
        pixel = valueAt(x, y);
    }
    void getPixels(int32_t x, int32_t y, int32_t count, TPixelARGB* pixels) const override {
        if (x < 0 || y < 0 || y >= FH || count < 0 || int64_t(x) + count > FW) {
            ADD_FAILURE() << "run read outside the source at " << x << ", " << y << " for " << count;
            return;
        }
        for (int32_t i = 0; i < count; ++i)
            pixels[i] = valueAt(x + i, y);
    }
    static TPixelARGB valueAt(int32_t x, int32_t y) {
        return px(0xFF000000u | uint32_t(x * 40 % 256) << 16 | uint32_t(y * 50 % 256) << 8 |
                  uint32_t(x + y) % 256);
    }

private:
    int32_t FW, FH;
};

} // namespace

TEST(TBaseBitmap, resizeKeepsPixelsOnlyAtTheSameSize) {
    TBaseBitmap bitmap;
    EXPECT_EQ(bitmap.getWidth(), 0);
    ASSERT_TRUE(bitmap.resize(2, 4));
    EXPECT_EQ(bitmap.getScanlineByteSize(), 8);
    bitmap.fill(px(0xFF112233));
    ASSERT_TRUE(bitmap.resize(2, 4));
    EXPECT_EQ(pixelAt(bitmap, 1, 3), 0xFF112233u);
    // Same byte count, other shape: cleared all the same.
    ASSERT_TRUE(bitmap.resize(4, 2));
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 4; ++x)
            EXPECT_EQ(pixelAt(bitmap, x, y), 0u);
}

TEST(TBaseBitmap, resizeRefusesWidthsBeyondThe32BitRowSize) {
    TBaseBitmap bitmap;
    ASSERT_TRUE(bitmap.resize(3, 3));
    EXPECT_FALSE(bitmap.resize(600'000'000, 1));
    EXPECT_EQ(bitmap.getWidth(), 0);
    EXPECT_EQ(bitmap.getHeight(), 0);
    EXPECT_EQ(bitmap.getScanlineByteSize(), 0);
    EXPECT_FALSE(bitmap.resize(-1, 5));
}

TEST(TBaseBitmap, pixelAccessStaysInsideTheMemoryBlock) {
    TBaseBitmap bitmap;
    ASSERT_TRUE(bitmap.resize(3, 2));
    bitmap.setPixel(2, 1, px(0xFF010203));
    EXPECT_EQ(pixelAt(bitmap, 2, 1), 0xFF010203u);
    // Outside the block the target keeps its value.
    EXPECT_EQ(pixelAt(bitmap, 0, 100), 0xDEADBEEFu);
    EXPECT_EQ(pixelAt(bitmap, -1, 0), 0xDEADBEEFu);
    // A run past the end is cut; one before the start is dropped.
    const std::vector<TPixelARGB> run(10, px(0xFFABCDEF));
    bitmap.setPixels(1, 1, 10, run.data());
    EXPECT_EQ(pixelAt(bitmap, 2, 1), 0xFFABCDEFu);
    bitmap.setPixels(-2, 0, 3, run.data());
    EXPECT_EQ(pixelAt(bitmap, 0, 0), 0u);
    // Without row clipping a run reaches the next row.
    bitmap.setPixels(2, 0, 2, run.data());
    EXPECT_EQ(pixelAt(bitmap, 0, 1), 0xFFABCDEFu);
}

TEST(TBaseBitmapCombine, examples) {
    struct Case {
        uint32_t base, overlay;
        int32_t opacity;
        uint32_t expected;
    };
    const Case cases[] = {
        {0xFF0000FF, 0x80FF0000, 255, 0xFF7F007F}, // half-way, alpha from the union table
        {0x000000FF, 0x80FF0000, 255, 0x80FF0000}, // transparent base takes the overlay
        {0x00ABCDEF, 0x80FF0000, 255, 0x80FF0000},
        {0xFF102030, 0x40F0E0D0, 128, 0xFF2C3844}, // overlay alpha first scaled to 32
        {0xFF102030, 0x40F0E0D0, 0, 0xFF102030},   // opacity 0 changes nothing
        {0xFF102030, 0x40F0E0D0, -5, 0xFF102030},
        {0xFF0000FF, 0x80FF0000, 1000, 0xFF7F007F}, // above 255 acts as 255
        {0x00000000, 0xFF123456, 128, 0x80123456},  // alpha 255 at opacity 128 becomes 128
        {0xFF0000FF, 0xFF123456, 255, 0xFF123456},  // opaque overlay replaces
        {0x80000000, 0x80FFFFFF, 255, 0xC07F7F7F},  // alphas 128 and 128 join to 192
        {0xFF102030, 0x00FFFFFF, 255, 0xFF102030},  // transparent overlay leaves the base
    };
    TBaseBitmap bitmap;
    for (const Case& c : cases) {
        TPixelARGB base(c.base);
        const TPixelARGB overlay(c.overlay);
        bitmap.combinePixels(1, &base, &overlay, c.opacity);
        EXPECT_EQ(base.value, c.expected)
            << std::hex << c.base << " + " << c.overlay << " @" << std::dec << c.opacity;
    }
}

TEST(TBaseBitmapCombine, blendModeChangesOnlyTheColourOnAVisibleBase) {
    const TChannelColorBlendMode multiply("multiply", "Multiply", "a * b");
    TBaseBitmap bitmap;
    bitmap.setBlendMode(&multiply);
    // Red 255 x 128 = 128, green 128 x 128 = 64, blue 0 x 128 = 0.
    TPixelARGB base(0xFFFF8000);
    TPixelARGB overlay(0xFF808080);
    bitmap.combinePixels(1, &base, &overlay, 255);
    EXPECT_EQ(base.value, 0xFF804000u);
    // Half alpha: the blended colour is mixed in by the alpha.
    base = px(0xFFFF8000);
    overlay = px(0x80808080);
    bitmap.combinePixels(1, &base, &overlay, 255);
    EXPECT_EQ(base.value, 0xFFBF6000u);
    // A transparent base takes the overlay unblended.
    base = px(0x00FF8000);
    overlay = px(0xFF808080);
    bitmap.combinePixels(1, &base, &overlay, 255);
    EXPECT_EQ(base.value, 0xFF808080u);
    // An overlay of alpha 0 leaves the base even with a blend mode.
    base = px(0xFFFF8000);
    overlay = px(0x00808080);
    bitmap.combinePixels(1, &base, &overlay, 255);
    EXPECT_EQ(base.value, 0xFFFF8000u);
}

TEST(TBaseBitmapCombine, blockIsClippedToBothBitmaps) {
    TBaseBitmap source, target;
    ASSERT_TRUE(source.resize(4, 4));
    ASSERT_TRUE(target.resize(5, 5));
    source.fill(px(0xFF0000FF));
    target.fill(px(0xFF00FF00));
    // Starts left of and above the target: source pixels (2..3, 2..3) land on (0..1, 0..1).
    target.combinePixels(-2, -2, 4, 4, source, 0, 0, 255);
    EXPECT_EQ(pixelAt(target, 0, 0), 0xFF0000FFu);
    EXPECT_EQ(pixelAt(target, 1, 1), 0xFF0000FFu);
    EXPECT_EQ(pixelAt(target, 2, 2), 0xFF00FF00u);
    // Source rectangle partly outside the source.
    target.fill(px(0xFF00FF00));
    target.combinePixels(3, 3, 4, 4, source, 2, 2, 255);
    EXPECT_EQ(pixelAt(target, 4, 4), 0xFF0000FFu);
    EXPECT_EQ(pixelAt(target, 2, 4), 0xFF00FF00u);
    // Nothing overlaps: nothing happens.
    target.fill(px(0xFF00FF00));
    target.combinePixels(0, 0, 2, 2, source, 10, 10, 255);
    EXPECT_EQ(pixelAt(target, 0, 0), 0xFF00FF00u);
}

TEST(TBaseBitmapCombine, rectangleOfOneColour) {
    TBaseBitmap bitmap;
    ASSERT_TRUE(bitmap.resize(3, 3));
    bitmap.fill(px(0xFF0000FF));
    bitmap.combine(TRectangle::fromValues(2, -1, 5, 2), px(0x80FF0000), 255);
    EXPECT_EQ(pixelAt(bitmap, 2, 0), 0xFF7F007Fu);
    EXPECT_EQ(pixelAt(bitmap, 1, 0), 0xFF0000FFu);
    EXPECT_EQ(pixelAt(bitmap, 2, 1), 0xFF0000FFu);
}

TEST(TBaseBitmapCombine, toOpaquePixels) {
    TPixelARGB base[3] = {px(0x000000FF), px(0x000000FF), px(0x000000FF)};
    const TPixelARGB overlay[3] = {px(0x00FF0000), px(0x7AFF0000), px(0xFF00FF00)};
    TBaseBitmap::combinePixelsToOpaquePixels(base, overlay, 3);
    EXPECT_EQ(base[0].value, 0x000000FFu);
    // Red 0xFF * 0x7A >> 8 = 0x79; blue moves down by the packed (borrowing) product.
    EXPECT_EQ(base[1].value, 0xFF790085u);
    EXPECT_EQ(base[2].value, 0xFF00FF00u);
}

// Long runs (taken 16 pixels a step where the processor allows) equal the
// same pixels combined one at a time: clear overlay pixels keep the base,
// opaque ones replace it, others mix, in any order and at any offset.
TEST(TBaseBitmapCombine, toOpaquePixelsInLongRunsEqualsOnePixelAtATime) {
    std::mt19937 random(16);
    for (int round = 0; round < 100; ++round) {
        const int32_t count = int32_t(random() % 120);
        std::vector<TPixelARGB> base(size_t(count) + 3), overlay(size_t(count) + 3);
        const bool onlyClearOrOpaque = round % 2 == 0;
        for (size_t i = 0; i < base.size(); ++i) {
            base[i] = px(uint32_t(random()) | 0xFF000000u);
            uint32_t alpha = random() % 2 ? 255 : 0;
            if (!onlyClearOrOpaque && random() % 8 == 0) alpha = uint32_t(random() % 256);
            overlay[i] = px(alpha << 24 | (uint32_t(random()) & 0xFFFFFFu));
        }
        const int32_t offset = int32_t(random() % 4);
        const int32_t n = std::max(0, std::min(count, int32_t(base.size()) - offset));
        std::vector<TPixelARGB> expected = base;
        for (int32_t i = 0; i < n; ++i)
            TBaseBitmap::combinePixelsToOpaquePixels(&expected[size_t(offset + i)],
                                                     &overlay[size_t(offset + i)], 1);
        TBaseBitmap::combinePixelsToOpaquePixels(base.data() + offset, overlay.data() + offset, n);
        for (size_t i = 0; i < base.size(); ++i)
            ASSERT_EQ(base[i].value, expected[i].value) << "round " << round << " at " << i;
    }
}

TEST(TBaseBitmap, colourOnlyAndAlphaOnlyWrites) {
    TBaseBitmap bitmap;
    ASSERT_TRUE(bitmap.resize(3, 1));
    const TPixelARGB start[3] = {px(0x80112233), px(0x00112233), px(0x80112233)};
    bitmap.setPixels(0, 0, 3, start);
    const TPixelARGB colour[3] = {px(0x01AABBCC), px(0xFFAABBCC), px(0x00AABBCC)};
    bitmap.setPixelsColorOnly(0, 0, 3, colour);
    EXPECT_EQ(pixelAt(bitmap, 0, 0), 0x80AABBCCu);
    EXPECT_EQ(pixelAt(bitmap, 1, 0), 0x00112233u); // transparent existing pixel unchanged
    EXPECT_EQ(pixelAt(bitmap, 2, 0), 0x80112233u); // transparent given pixel ignored
    const TPixelARGB alpha[3] = {px(0x40000000), px(0x00FFFFFF), px(0xFF000000)};
    bitmap.setPixelsAlphaOnly(0, 0, 3, alpha);
    EXPECT_EQ(pixelAt(bitmap, 0, 0), 0x40AABBCCu);
    EXPECT_EQ(pixelAt(bitmap, 1, 0), 0x00112233u); // an alpha of 0 is never written
    EXPECT_EQ(pixelAt(bitmap, 2, 0), 0xFF112233u);
}

TEST(TBaseBitmapColumnRun, isClippedAtBothEnds) {
    TBaseBitmap bitmap;
    ASSERT_TRUE(bitmap.resize(2, 3));
    const TPixelARGB column[5] = {px(0xFF000000), px(0xFF000001), px(0xFF000002), px(0xFF000003),
                                  px(0xFF000004)};
    // From y = -2: elements 2, 3, 4 go to rows 0, 1, 2.
    bitmap.setPixelsVertical(1, -2, 5, column);
    EXPECT_EQ(pixelAt(bitmap, 1, 0), 0xFF000002u);
    EXPECT_EQ(pixelAt(bitmap, 1, 1), 0xFF000003u);
    EXPECT_EQ(pixelAt(bitmap, 1, 2), 0xFF000004u);
    EXPECT_EQ(pixelAt(bitmap, 0, 0), 0u);
    // Cut at the bottom.
    bitmap.setPixelsVertical(0, 1, 5, column);
    EXPECT_EQ(pixelAt(bitmap, 0, 1), 0xFF000000u);
    EXPECT_EQ(pixelAt(bitmap, 0, 2), 0xFF000001u);
    // x outside or nothing left: no change, and no wrap into another column.
    bitmap.setPixelsVertical(2, 0, 3, column);
    bitmap.setPixelsVertical(-1, 0, 3, column);
    bitmap.setPixelsVertical(0, -5, 5, column);
    bitmap.setPixelsVertical(0, 3, 5, column);
    EXPECT_EQ(pixelAt(bitmap, 0, 0), 0u);
    EXPECT_EQ(pixelAt(bitmap, 1, 0), 0xFF000002u);

    // Reading clips the same way; elements outside stay as they were.
    TPixelARGB read[5] = {px(7), px(7), px(7), px(7), px(7)};
    bitmap.getPixelsVertical(1, -2, 5, read);
    EXPECT_EQ(read[0].value, 7u);
    EXPECT_EQ(read[1].value, 7u);
    EXPECT_EQ(read[2].value, 0xFF000002u);
    EXPECT_EQ(read[4].value, 0xFF000004u);

    // The combine twin skips the same elements.
    const TPixelARGB overlay[4] = {px(0xFFFFFFFF), px(0xFF0000FF), px(0xFF00FF00), px(0xFFFF0000)};
    bitmap.combinePixelsVertical(0, -1, 4, overlay, 255);
    EXPECT_EQ(pixelAt(bitmap, 0, 0), 0xFF0000FFu);
    EXPECT_EQ(pixelAt(bitmap, 0, 1), 0xFF00FF00u);
    EXPECT_EQ(pixelAt(bitmap, 0, 2), 0xFFFF0000u);
}

TEST(TBaseBitmap, replaceColourComparesOnlyTheColourBits) {
    TBaseBitmap bitmap;
    ASSERT_TRUE(bitmap.resize(3, 1));
    const TPixelARGB start[3] = {px(0x10123456), px(0xFF123456), px(0xFF654321)};
    bitmap.setPixels(0, 0, 3, start);
    bitmap.replaceColor(bitmap.getSizeAsRectangle(), px(0x00123456), px(0x80ABCDEF));
    EXPECT_EQ(pixelAt(bitmap, 0, 0), 0x80ABCDEFu);
    EXPECT_EQ(pixelAt(bitmap, 1, 0), 0x80ABCDEFu);
    EXPECT_EQ(pixelAt(bitmap, 2, 0), 0xFF654321u);
    bitmap.replaceDifferentColor(bitmap.getSizeAsRectangle(), px(0xFFABCDEF), px(0xFF000000));
    EXPECT_EQ(pixelAt(bitmap, 0, 0), 0x80ABCDEFu);
    EXPECT_EQ(pixelAt(bitmap, 2, 0), 0xFF000000u);
}

TEST(TBaseBitmap, fillsClipToTheBitmap) {
    TBaseBitmap bitmap;
    ASSERT_TRUE(bitmap.resize(4, 3));
    bitmap.fill(TRectangle::fromValues(-10, -10, 100, 100), px(0xFF111111));
    EXPECT_EQ(pixelAt(bitmap, 3, 2), 0xFF111111u);
    bitmap.fill(TRectangle::fromValues(3, 1, 5, 5), px(0xFF222222));
    EXPECT_EQ(pixelAt(bitmap, 3, 1), 0xFF222222u);
    EXPECT_EQ(pixelAt(bitmap, 3, 2), 0xFF222222u);
    EXPECT_EQ(pixelAt(bitmap, 2, 1), 0xFF111111u);
    EXPECT_EQ(pixelAt(bitmap, 0, 2), 0xFF111111u); // no wrap into the next row
    bitmap.fill(TRectangle::fromValues(0, 0, 0, 5), px(0xFF333333));
    EXPECT_EQ(pixelAt(bitmap, 0, 0), 0xFF111111u);
    bitmap.clear();
    EXPECT_EQ(pixelAt(bitmap, 3, 2), 0u);
}

TEST(TBaseBitmapBlockCopy, copiesReplicatesAndRepeats) {
    TBaseBitmap source, target;
    ASSERT_TRUE(source.resize(3, 2));
    fillPattern(source);
    ASSERT_TRUE(target.resize(8, 6));
    target.setPixels(1, 1, 2, 2, source, 1, 0);
    EXPECT_EQ(pixelAt(target, 1, 1), pixelAt(source, 1, 0));
    EXPECT_EQ(pixelAt(target, 2, 2), pixelAt(source, 2, 1));
    EXPECT_EQ(pixelAt(target, 0, 1), 0u);

    // Block upscaling: every source pixel a 2 x 3 block.
    target.clear();
    target.setPixels(0, 0, 2, 3, source, 0, 0, 3, 2);
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 6; ++x)
            EXPECT_EQ(pixelAt(target, x, y), pixelAt(source, x / 2, y / 3));

    // A run with each pixel repeated.
    const TPixelARGB run[2] = {px(0xFF000001), px(0xFF000002)};
    target.setPixels(1, 5, 3, 2, run);
    EXPECT_EQ(pixelAt(target, 3, 5), 0xFF000001u);
    EXPECT_EQ(pixelAt(target, 4, 5), 0xFF000002u);
    EXPECT_EQ(pixelAt(target, 6, 5), 0xFF000002u);

    TBaseBitmap copy;
    copy.assign(source);
    EXPECT_EQ(copy.getWidth(), 3);
    EXPECT_EQ(pixelAt(copy, 2, 1), pixelAt(source, 2, 1));
}

// Row buffers are sized from the work, not fixed: rows wider than 32,768
// pixels and pictures taller than 65,535 rows go through whole.
TEST(TBaseBitmapLargeSizes, wideRowsAndTallColumns) {
    TBaseBitmap wide, wideTarget;
    ASSERT_TRUE(wide.resize(40'000, 2));
    wide.fill(px(0x80FF0000));
    wide.setPixel(39'999, 1, px(0xFF00FF00));
    ASSERT_TRUE(wideTarget.resize(40'000, 2));
    wideTarget.fill(px(0xFF0000FF));
    wideTarget.combinePixels(0, 0, 40'000, 2, wide, 0, 0, 255);
    EXPECT_EQ(pixelAt(wideTarget, 0, 0), 0xFF7F007Fu);
    EXPECT_EQ(pixelAt(wideTarget, 39'999, 1), 0xFF00FF00u);
    wideTarget.setPixels(0, 0, 40'000, 2, wide, 0, 0);
    EXPECT_EQ(pixelAt(wideTarget, 39'999, 1), 0xFF00FF00u);
    // Widened beyond 32,768 by block upscaling.
    TBaseBitmap upscaled;
    ASSERT_TRUE(upscaled.resize(80'000, 1));
    upscaled.setPixels(0, 0, 2, 1, wide, 0, 1, 40'000, 1);
    EXPECT_EQ(pixelAt(upscaled, 79'999, 0), 0xFF00FF00u);
    EXPECT_EQ(pixelAt(upscaled, 79'997, 0), 0x80FF0000u);

    constexpr int32_t kTall = 70'000;
    TBaseBitmap tall, tallTarget;
    ASSERT_TRUE(tall.resize(2, kTall));
    ASSERT_TRUE(tallTarget.resize(2, kTall));
    std::vector<TPixelARGB> column(kTall);
    for (int32_t i = 0; i < kTall; ++i)
        column[i] = px(0xFF000000u | uint32_t(i));
    tall.setPixelsVertical(1, 0, kTall, column.data());
    EXPECT_EQ(pixelAt(tall, 1, kTall - 1), 0xFF000000u | uint32_t(kTall - 1));
    tallTarget.setPixels(0, 0, 2, kTall, tall, 0, 0);
    EXPECT_EQ(pixelAt(tallTarget, 1, kTall - 1), 0xFF000000u | uint32_t(kTall - 1));
    std::vector<TPixelARGB> read(kTall);
    tallTarget.getPixelsVertical(1, 0, kTall, read.data());
    EXPECT_EQ(read[kTall - 1].value, 0xFF000000u | uint32_t(kTall - 1));
}

TEST(TBaseBitmapScaledCopy, unitScaleIsAnExactBlockCopy) {
    TBaseBitmap source, target;
    ASSERT_TRUE(source.resize(5, 4));
    fillPattern(source);
    ASSERT_TRUE(target.resize(6, 6));
    for (TResizeMode mode : {TResizeMode::rmNearestNeighbour, TResizeMode::rmBilinear,
                             TResizeMode::rmAlignedBilinear, TResizeMode::rmBicubic}) {
        target.clear();
        target.setPixels(TRectangle::fromValues(1, 2, 3, 2), TPoint{1, 2}, source, TPoint{2, 1}, 1.0, 1.0,
                         mode);
        EXPECT_EQ(pixelAt(target, 1, 2), pixelAt(source, 2, 1));
        EXPECT_EQ(pixelAt(target, 3, 3), pixelAt(source, 4, 2));
        EXPECT_EQ(pixelAt(target, 0, 2), 0u);
        EXPECT_EQ(pixelAt(target, 4, 2), 0u);
    }
}

TEST(TBaseBitmapScaledCopy, nearestNeighbourAndLinearThroughTheSurfaces) {
    TBaseBitmap source, target;
    ASSERT_TRUE(source.resize(2, 2));
    fillPattern(source);
    ASSERT_TRUE(target.resize(6, 6));
    target.setPixels(TRectangle::fromValues(1, 1, 4, 4), TPoint{1, 1}, source, TPoint{0, 0}, 2.0, 2.0,
                     TResizeMode::rmNearestNeighbour);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
            EXPECT_EQ(pixelAt(target, 1 + x, 1 + y), pixelAt(source, x / 2, y / 2));
    EXPECT_EQ(pixelAt(target, 0, 0), 0u);
    EXPECT_EQ(pixelAt(target, 5, 5), 0u);

    // A flat picture stays flat under the linear and the cubic kernel.
    source.fill(px(0x80406080));
    for (TResizeMode mode : {TResizeMode::rmBilinear, TResizeMode::rmBicubic}) {
        target.clear();
        target.setPixels(TRectangle::fromValues(0, 0, 5, 3), TPoint{0, 0}, source, TPoint{0, 0}, 2.5, 1.5,
                         mode);
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < 5; ++x)
                EXPECT_EQ(pixelAt(target, x, y), 0x80406080u);
        EXPECT_EQ(pixelAt(target, 5, 0), 0u);
    }
}

TEST(TBaseBitmapAlignedBilinear, subAreaEqualsTheSamePixelsOfTheWholeCopy) {
    TBaseBitmap source;
    ASSERT_TRUE(source.resize(7, 5));
    fillPattern(source);
    struct Case {
        double scaleX, scaleY;
        TPoint sourceOrigin;
    };
    for (const Case& c :
         {Case{2.5, 3.0, {0, 0}}, Case{0.7, 0.6, {0, 0}}, Case{1.75, 1.3, {2, 1}}, Case{4.0, 0.5, {1, 0}}}) {
        const int32_t width = int32_t((7 - c.sourceOrigin.x) * c.scaleX);
        const int32_t height = int32_t((5 - c.sourceOrigin.y) * c.scaleY);
        TBaseBitmap whole, part;
        ASSERT_TRUE(whole.resize(width, height));
        ASSERT_TRUE(part.resize(width, height));
        whole.setPixels(whole.getSizeAsRectangle(), TPoint{0, 0}, source, c.sourceOrigin, c.scaleX, c.scaleY,
                        TResizeMode::rmAlignedBilinear);
        // Tiles of odd sizes, including the right and bottom edges.
        for (int32_t top = 0; top < height; top += 3)
            for (int32_t left = 0; left < width; left += 5)
                part.setPixels(
                    TRectangle::fromValues(left, top, std::min(5, width - left), std::min(3, height - top)),
                    TPoint{0, 0}, source, c.sourceOrigin, c.scaleX, c.scaleY, TResizeMode::rmAlignedBilinear);
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                ASSERT_EQ(pixelAt(part, x, y), pixelAt(whole, x, y))
                    << "scale " << c.scaleX << " x " << c.scaleY << " at " << x << ", " << y;
    }
}

// Every pixel of the aligned copy on its own: the 12-bit source position of
// the column and row, clamped to the picture, and the four neighbours mixed
// by the products of the fractions. Zooms 1/n (where every fraction is 0),
// other scales below and above one, shifted origins and partial areas.
TEST(TBaseBitmapAlignedBilinear, matchesAPixelByPixelMixOverRandomScales) {
    std::mt19937 random(4096);
    auto channelMix = [](uint32_t p00, uint32_t p01, uint32_t p10, uint32_t p11, int64_t fx, int64_t fy) {
        uint32_t result = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            const int64_t sum = (((4096 - fx) * (4096 - fy)) >> 12) * (p00 >> shift & 0xFF) +
                                (((4096 - fx) * fy) >> 12) * (p01 >> shift & 0xFF) +
                                ((fx * (4096 - fy)) >> 12) * (p10 >> shift & 0xFF) +
                                ((fx * fy) >> 12) * (p11 >> shift & 0xFF);
            result |= uint32_t(sum >> 12) << shift;
        }
        return result;
    };
    const double scales[] = {1.0 / 2, 1.0 / 3, 1.0 / 4, 1.0 / 7, 2.0 / 3, 0.37, 1.5, 2.0 / 5};
    for (int round = 0; round < 40; ++round) {
        TBaseBitmap source;
        ASSERT_TRUE(source.resize(20 + int32_t(random() % 60), 10 + int32_t(random() % 40)));
        for (int32_t y = 0; y < source.getHeight(); ++y)
            for (int32_t x = 0; x < source.getWidth(); ++x)
                source.setPixel(x, y, px(uint32_t(random())));
        const double scaleX = scales[random() % 8];
        const double scaleY = random() % 2 ? scaleX : scales[random() % 8];
        const TPoint sourceOrigin{int32_t(random() % 5), int32_t(random() % 5)};
        const TPoint destOrigin{int32_t(random() % 7) - 3, int32_t(random() % 7) - 3};
        TBaseBitmap target;
        ASSERT_TRUE(target.resize(40, 30));
        const TRectangle area =
            TRectangle::fromValues(int32_t(random() % 10), int32_t(random() % 10), 1 + int32_t(random() % 30),
                                   1 + int32_t(random() % 20));
        target.setPixels(area, destOrigin, source, sourceOrigin, scaleX, scaleY,
                         TResizeMode::rmAlignedBilinear);
        const int64_t w = source.getWidth(), h = source.getHeight();
        for (int32_t y = area.top; y < area.top + area.height; ++y)
            for (int32_t x = area.left; x < area.left + area.width; ++x) {
                const int64_t vx =
                    int64_t(double(x - destOrigin.x) / scaleX * 4096.0) + sourceOrigin.x * 4096;
                const int64_t vy =
                    int64_t(double(y - destOrigin.y) / scaleY * 4096.0) + sourceOrigin.y * 4096;
                const int64_t x0 = std::clamp<int64_t>(vx >> 12, 0, w - 1);
                const int64_t x1 = std::clamp<int64_t>((vx >> 12) + 1, 0, w - 1);
                const int64_t y0 = std::clamp<int64_t>(vy >> 12, 0, h - 1);
                const int64_t y1 = std::min<int64_t>(y0 + 1, h - 1);
                const uint32_t expected = channelMix(
                    pixelAt(source, int32_t(x0), int32_t(y0)), pixelAt(source, int32_t(x0), int32_t(y1)),
                    pixelAt(source, int32_t(x1), int32_t(y0)), pixelAt(source, int32_t(x1), int32_t(y1)),
                    vx & 0xFFF, vy & 0xFFF);
                ASSERT_EQ(pixelAt(target, x, y), expected) << "round " << round << ", scale " << scaleX
                                                           << " x " << scaleY << " at " << x << ", " << y;
            }
    }
}

TEST(TBaseBitmapAlignedBilinear, weightsAndEdgesOnAKnownPicture) {
    TBaseBitmap source, target;
    ASSERT_TRUE(source.resize(2, 2));
    const TPixelARGB rows[4] = {px(0xFF000000), px(0xFF0000FF), px(0xFF00FF00), px(0xFFFF0000)};
    source.setPixels(0, 0, 2, rows);
    source.setPixels(0, 1, 2, rows + 2);
    ASSERT_TRUE(target.resize(4, 4));
    target.setPixels(target.getSizeAsRectangle(), TPoint{0, 0}, source, TPoint{0, 0}, 2.0, 2.0,
                     TResizeMode::rmAlignedBilinear);
    EXPECT_EQ(pixelAt(target, 0, 0), 0xFF000000u);
    EXPECT_EQ(pixelAt(target, 1, 0), 0xFF00007Fu); // half-way: 2048 x 255 >> 12
    EXPECT_EQ(pixelAt(target, 0, 1), 0xFF007F00u);
    EXPECT_EQ(pixelAt(target, 1, 1), 0xFF3F3F3Fu);
    // The last column and row repeat: nothing from outside the picture mixes in.
    EXPECT_EQ(pixelAt(target, 2, 0), 0xFF0000FFu);
    EXPECT_EQ(pixelAt(target, 3, 0), 0xFF0000FFu);
    EXPECT_EQ(pixelAt(target, 3, 3), 0xFFFF0000u);
    EXPECT_EQ(pixelAt(target, 0, 3), 0xFF00FF00u);
}

// The copies read only inside the source, also where the scaled picture
// passes its right and bottom edges and for a source origin outside it.
TEST(TBaseBitmapAlignedBilinear, readsNothingOutsideTheSource) {
    TStrictSource strict(5, 4);
    TBaseBitmap target;
    ASSERT_TRUE(target.resize(20, 20));
    target.setPixels(target.getSizeAsRectangle(), TPoint{0, 0}, strict, TPoint{0, 0}, 3.3, 4.6,
                     TResizeMode::rmAlignedBilinear);
    expectNear(pixelAt(target, 19, 19), TStrictSource::valueAt(4, 3).value);
    target.setPixels(TRectangle::fromValues(2, 3, 10, 10), TPoint{0, 0}, strict, TPoint{3, 2}, 0.9, 1.7,
                     TResizeMode::rmAlignedBilinear);
    target.setPixels(target.getSizeAsRectangle(), TPoint{0, 0}, strict, TPoint{-2, -3}, 2.0, 2.0,
                     TResizeMode::rmAlignedBilinear);
    EXPECT_EQ(pixelAt(target, 0, 0), TStrictSource::valueAt(0, 0).value);
    target.setPixels(target.getSizeAsRectangle(), TPoint{0, 0}, strict, TPoint{1, 1}, 2.5,
                     TResizeMode::rmBilinear);
    expectNear(pixelAt(target, 19, 19), TStrictSource::valueAt(4, 3).value);
}

TEST(TBaseBitmapOneScaleCopy, matchesTheAlignedCopyAndReusesItsMaps) {
    TBaseBitmap source;
    ASSERT_TRUE(source.resize(6, 5));
    fillPattern(source);
    TBaseBitmap viaMaps, aligned;
    ASSERT_TRUE(viaMaps.resize(15, 12));
    ASSERT_TRUE(aligned.resize(15, 12));
    for (double scale : {2.5, 2.5, 0.75, 1.0}) {
        viaMaps.clear();
        aligned.clear();
        const TRectangle area = TRectangle::fromValues(1, 2, 13, 9);
        viaMaps.setPixels(area, TPoint{0, 0}, source, TPoint{0, 0}, scale, TResizeMode::rmNearestNeighbour);
        aligned.setPixels(area, TPoint{0, 0}, source, TPoint{0, 0}, scale, scale,
                          TResizeMode::rmAlignedBilinear);
        if (scale == 1.0) {
            // The aligned path takes unit scales as a block copy from the origin.
            EXPECT_EQ(pixelAt(viaMaps, 1, 2), pixelAt(source, 1, 2));
            continue;
        }
        for (int32_t y = 0; y < 12; ++y)
            for (int32_t x = 0; x < 15; ++x)
                ASSERT_EQ(pixelAt(viaMaps, x, y), pixelAt(aligned, x, y))
                    << scale << " at " << x << ", " << y;
    }
}

TEST(TBaseBitmapOneScaleCopy, areaBeyondTheBitmapsOwnMaps) {
    // The target is smaller than the offsets the copy asks for.
    TBaseBitmap source, target;
    ASSERT_TRUE(source.resize(40, 40));
    fillPattern(source);
    ASSERT_TRUE(target.resize(4, 4));
    target.setPixels(target.getSizeAsRectangle(), TPoint{-20, -30}, source, TPoint{0, 0}, 2.0,
                     TResizeMode::rmBilinear);
    EXPECT_EQ(pixelAt(target, 0, 0), pixelAt(source, 10, 15));
}

TEST(TBaseBitmapBicubic, keepsFlatAreasAndMeetsTheEnds) {
    TBaseBitmap source, target;
    ASSERT_TRUE(source.resize(6, 5));
    source.fill(px(0xC8649632));
    ASSERT_TRUE(target.resize(13, 9));
    target.resampleBicubic(0, 0, 13, 9, source, 0, 0, 6, 5);
    for (int32_t y = 0; y < 9; ++y)
        for (int32_t x = 0; x < 13; ++x)
            ASSERT_EQ(pixelAt(target, x, y), 0xC8649632u) << x << ", " << y;

    fillPattern(source);
    target.resampleBicubic(0, 0, 11, 9, source, 0, 0, 6, 5);
    // Both ends of the destination meet both ends of the source.
    EXPECT_EQ(pixelAt(target, 0, 0), pixelAt(source, 0, 0));
    EXPECT_EQ(pixelAt(target, 10, 8), pixelAt(source, 5, 4));
    EXPECT_EQ(pixelAt(target, 10, 0), pixelAt(source, 5, 0));
    // Every second destination column lands on a source column.
    EXPECT_EQ(pixelAt(target, 4, 2), pixelAt(source, 2, 1));
}

TEST(TBaseBitmapBicubic, singlePixelDestinationTakesTheMiddle) {
    TBaseBitmap source, target;
    ASSERT_TRUE(source.resize(3, 3));
    source.fill(px(0xFF000000));
    source.setPixel(1, 1, px(0xFF123456));
    ASSERT_TRUE(target.resize(2, 2));
    target.resampleBicubic(1, 1, 1, 1, source, 0, 0, 3, 3);
    EXPECT_EQ(pixelAt(target, 1, 1), 0xFF123456u);
    EXPECT_EQ(pixelAt(target, 0, 0), 0u);
    // One row across, several columns.
    TBaseBitmap row;
    ASSERT_TRUE(row.resize(3, 1));
    row.resampleBicubic(0, 0, 3, 1, source, 0, 0, 3, 3);
    EXPECT_EQ(pixelAt(row, 1, 0), 0xFF123456u);
    EXPECT_EQ(pixelAt(row, 0, 0), 0xFF000000u);
}

TEST(TBaseBitmapAdapter, sharesThePixelMemory) {
    TBaseBitmap bitmap;
    ASSERT_TRUE(bitmap.resize(3, 2));
    TSurface32& surface = bitmap.getBitmap32Adapter();
    EXPECT_EQ(surface.getWidth(), 3);
    EXPECT_EQ(surface.getHeight(), 2);
    surface.getScanline(1)[2] = px(0xFF445566);
    EXPECT_EQ(pixelAt(bitmap, 2, 1), 0xFF445566u);
    // Sizing the surface resizes the bitmap; resizing the bitmap shows in the surface.
    ASSERT_TRUE(surface.setSize(5, 4));
    EXPECT_EQ(bitmap.getWidth(), 5);
    EXPECT_EQ(bitmap.getHeight(), 4);
    ASSERT_TRUE(bitmap.resize(2, 7));
    EXPECT_EQ(surface.getWidth(), 2);
    EXPECT_EQ(surface.getHeight(), 7);
    bitmap.setPixel(1, 6, px(0xFF010101));
    EXPECT_EQ(surface.getScanline(6)[1].value, 0xFF010101u);
    EXPECT_EQ(&bitmap.getBitmap32Adapter(), &surface);
}

TEST(TBaseBitmapLines, auxiliaryLinesAreClipped) {
    TBaseBitmap bitmap;
    ASSERT_TRUE(bitmap.resize(4, 4));
    bitmap.fill(px(0x00FFFFFF));
    bitmap.horizontalLine(-1, 1, 10, TColoringMode::cmContrast);
    EXPECT_EQ(pixelAt(bitmap, 0, 1), 0xFF8000C0u);
    EXPECT_EQ(pixelAt(bitmap, 3, 1), 0xFF8000C0u);
    EXPECT_EQ(pixelAt(bitmap, 0, 2), 0x00FFFFFFu);
    bitmap.horizontalLine(-1, 0, 3, TColoringMode::cmBlackWhite);
    EXPECT_EQ(pixelAt(bitmap, 0, 0), 0xFFE0E0E0u); // position 1 from the start
    EXPECT_EQ(pixelAt(bitmap, 1, 0), 0xFF202020u);
    EXPECT_EQ(pixelAt(bitmap, 2, 0), 0x00FFFFFFu);
    bitmap.verticalLine(3, 2, 5, TColoringMode::cmBlackWhite);
    EXPECT_EQ(pixelAt(bitmap, 3, 2), 0xFF000000u);
    EXPECT_EQ(pixelAt(bitmap, 3, 3), 0x00FFFFFFu);
    bitmap.verticalLine(2, 0, 4, TColoringMode::cmSet);
    EXPECT_EQ(pixelAt(bitmap, 2, 3), 0x00FFFFFFu);
}

TEST(TBaseBitmapWuLine, straightLinesAreSolid) {
    TBaseBitmap bitmap;
    ASSERT_TRUE(bitmap.resize(6, 6));
    bitmap.drawWuLine(0, 0, 4, 0, px(0xFF102030));
    for (int32_t x = 0; x <= 4; ++x)
        EXPECT_EQ(pixelAt(bitmap, x, 0), 0xFF102030u);
    EXPECT_EQ(pixelAt(bitmap, 5, 0), 0u);
    bitmap.clear();
    bitmap.drawWuLine(3, 3, 0, 0, px(0xFF102030));
    int32_t touched = 0;
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 6; ++x)
            if (pixelAt(bitmap, x, y) != 0) {
                ++touched;
                EXPECT_EQ(x, y);
            }
    EXPECT_EQ(touched, 4);
    bitmap.clear();
    bitmap.drawWuLine(5, 1, 5, 4, px(0xFF102030));
    EXPECT_EQ(pixelAt(bitmap, 5, 1), 0xFF102030u);
    EXPECT_EQ(pixelAt(bitmap, 5, 4), 0xFF102030u);
    EXPECT_EQ(pixelAt(bitmap, 5, 5), 0u);
    // Going left and up on the diagonal.
    bitmap.clear();
    bitmap.drawWuLine(4, 0, 1, 3, px(0xFF102030));
    EXPECT_EQ(pixelAt(bitmap, 3, 1), 0xFF102030u);
    EXPECT_EQ(pixelAt(bitmap, 1, 3), 0xFF102030u);
}

TEST(TBaseBitmapWuLine, steepAndFlatLinesShareEachStepBetweenTwoPixels) {
    TBaseBitmap bitmap;
    ASSERT_TRUE(bitmap.resize(8, 8));
    // Steep: (0, 0) to (1, 4); the accumulator adds 16384 per row.
    bitmap.drawWuLine(0, 0, 1, 4, px(0xFFFFFFFF));
    EXPECT_EQ(pixelAt(bitmap, 0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(pixelAt(bitmap, 1, 4), 0xFFFFFFFFu);
    // Row 1: weight 64 for (0, 1), 191 for (1, 1): 191 and 64 of 255 in every channel.
    const uint32_t a = pixelAt(bitmap, 0, 1), b = pixelAt(bitmap, 1, 1);
    EXPECT_NEAR(int(a & 0xFF), 191, 1);
    EXPECT_NEAR(int(b & 0xFF), 64, 1);
    EXPECT_EQ(a >> 24, a & 0xFF); // alpha blended like the colour
    // Row 2: weight 128 on both sides.
    EXPECT_NEAR(int(pixelAt(bitmap, 0, 2) & 0xFF), 127, 1);
    EXPECT_NEAR(int(pixelAt(bitmap, 1, 2) & 0xFF), 128, 1);
    EXPECT_EQ(pixelAt(bitmap, 2, 2), 0u);

    // Flat going left: (6, 7) to (1, 5) is drawn from (1, 5) on; y steps on overflow.
    bitmap.clear();
    bitmap.drawWuLine(6, 7, 1, 5, px(0xFF0000FF));
    EXPECT_EQ(pixelAt(bitmap, 1, 5), 0xFF0000FFu);
    EXPECT_EQ(pixelAt(bitmap, 6, 7), 0xFF0000FFu);
    for (int32_t x = 2; x <= 5; ++x) {
        int32_t inColumn = 0;
        for (int32_t y = 0; y < 8; ++y)
            inColumn += pixelAt(bitmap, x, y) != 0 ? 1 : 0;
        EXPECT_GE(inColumn, 1) << x;
        EXPECT_LE(inColumn, 2) << x;
    }
}

// More than 65,536 rows per column step: the accumulator's step would be 0 in
// 16 bits, which would step x on every row.
TEST(TBaseBitmapWuLine, linesLongerThan65535Rows) {
    constexpr int32_t kTall = 70'000;
    TBaseBitmap bitmap;
    ASSERT_TRUE(bitmap.resize(3, kTall));
    bitmap.drawWuLine(0, 0, 1, kTall - 1, px(0xFFFFFFFF));
    EXPECT_EQ(pixelAt(bitmap, 0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(pixelAt(bitmap, 1, kTall - 1), 0xFFFFFFFFu);
    std::vector<TPixelARGB> first(kTall), second(kTall), third(kTall);
    bitmap.getPixelsVertical(0, 0, kTall, first.data());
    bitmap.getPixelsVertical(1, 0, kTall, second.data());
    bitmap.getPixelsVertical(2, 0, kTall, third.data());
    for (int32_t y = 1; y < kTall - 1; ++y) {
        ASSERT_TRUE(first[y].value != 0 || second[y].value != 0) << y;
        ASSERT_EQ(third[y].value, 0u) << y;
    }
    // The weight moves from the first column to the second along the line.
    EXPECT_GT(first[10].value & 0xFF, 250u);
    EXPECT_LT(second[10].value & 0xFF, 5u);
    EXPECT_LT(first[kTall - 10].value & 0xFF, 5u);
    EXPECT_GT(second[kTall - 10].value & 0xFF, 250u);
}

TEST(TBaseBitmapLines, invertedLineAddsHalfToEveryChannel) {
    TBaseBitmap bitmap;
    ASSERT_TRUE(bitmap.resize(4, 3));
    bitmap.fill(px(0x00908070));
    bitmap.drawInvertedLine(TPoint{0, 1}, TPoint{3, 1});
    // A plain 32-bit addition: carries pass from one channel to the next.
    EXPECT_EQ(pixelAt(bitmap, 0, 1), 0xFF1100F0u);
    EXPECT_EQ(pixelAt(bitmap, 3, 1), 0xFF1100F0u);
    EXPECT_EQ(pixelAt(bitmap, 0, 0), 0x00908070u);
    // Partly outside: only the pixels inside change, nothing wraps into another row.
    bitmap.fill(px(0));
    bitmap.drawInvertedLine(TPoint{-3, 2}, TPoint{1, 2});
    EXPECT_EQ(pixelAt(bitmap, 0, 2), 0xFF808080u);
    EXPECT_EQ(pixelAt(bitmap, 1, 2), 0xFF808080u);
    EXPECT_EQ(pixelAt(bitmap, 2, 2), 0u);
    EXPECT_EQ(pixelAt(bitmap, 3, 1), 0u);
    EXPECT_EQ(pixelAt(bitmap, 2, 1), 0u);
    // Wholly outside: nothing.
    bitmap.drawInvertedLine(TPoint{5, 0}, TPoint{9, 2});
    EXPECT_EQ(pixelAt(bitmap, 3, 0), 0u);
}

// However far a tiny scale spreads the source positions, only the source's
// own columns are buffered, and positions beyond it take its last column.
TEST(TBaseBitmapAlignedBilinear, tinyScaleReadsOnlyTheSourceRow) {
    TBaseBitmap source, target;
    ASSERT_TRUE(source.resize(4, 4));
    fillPattern(source);
    ASSERT_TRUE(target.resize(3, 3));
    target.setPixels(target.getSizeAsRectangle(), TPoint{0, 0}, source, TPoint{0, 0}, 1e-9, 1e-9,
                     TResizeMode::rmAlignedBilinear);
    EXPECT_EQ(pixelAt(target, 0, 0), pixelAt(source, 0, 0));
    EXPECT_EQ(pixelAt(target, 2, 0), pixelAt(source, 3, 0));
    expectNear(pixelAt(target, 2, 2), pixelAt(source, 3, 3));
}
