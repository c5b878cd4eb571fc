/*
 * Tests a resampler that draws a rectangle of a 32-bit ARGB surface into a destination rectangle
 * with one of four kernels, and the surface's own sizing. Each drawing test fills a source with a
 * position-dependent pattern or a flat colour, calls TResampler::draw, and reads raw pixel values
 * back through the local at helper. The cases cover kernel weights at chosen distances, unscaled
 * copies, flat colour kept through any size change, nearest blocks and linear averaging, clipping
 * of the destination, clamping to the source rectangle and surface, and drawing a surface into
 * itself.
 */
#include "pixeldata/apResampler.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

using namespace qv;

namespace {

// Every kernel that the drawing tests loop over, so each property is checked for all four in the
// same way.
constexpr TResampleKernel kAllKernels[] = {TResampleKernel::rkNearest, TResampleKernel::rkLinear,
                                           TResampleKernel::rkCubic, TResampleKernel::rkLanczos};

// Gives each channel of pixel (x, y) its own mix of x and y modulo 256, so neighbouring pixels and
// the four channels all differ and a misplaced or swapped pixel shows. Example: (1, 0) packs 53,
// 37, 13 and 5 from the top byte down.
void fillPattern(TSurface32& surface) {
    for (int32_t y = 0; y < surface.getHeight(); ++y)
        for (int32_t x = 0; x < surface.getWidth(); ++x)
            surface.getScanline(y)[x] =
                TPixelARGB(uint32_t(x * 53 + y * 7) % 256 << 24 | uint32_t(x * 37 + y * 11) % 256 << 16 |
                           uint32_t(x * 13 + y * 71) % 256 << 8 | uint32_t(x * 5 + y * 29) % 256);
}

// Raw 32-bit value of a pixel, so one comparison covers all four channels.
uint32_t at(const TSurface32& surface, int32_t x, int32_t y) {
    return surface.getScanline(y)[x].value;
}

} // namespace

TEST(TResamplerKernels, valuesAtKnownDistances) {
    using R = TResampler;
    // The linear kernel falls off as one minus the distance: 0.25 away gives 0.75, and a whole
    // unit away, on either side, gives 0.
    EXPECT_DOUBLE_EQ(R::kernelValue(TResampleKernel::rkLinear, 0.25), 0.75);
    EXPECT_DOUBLE_EQ(R::kernelValue(TResampleKernel::rkLinear, -1.0), 0.0);
    // Catmull-Rom: 1 at 0, 0 at the other whole numbers, 0.5625 half-way, -0.0625 at 1.5.
    EXPECT_DOUBLE_EQ(R::kernelValue(TResampleKernel::rkCubic, 0.0), 1.0);
    EXPECT_DOUBLE_EQ(R::kernelValue(TResampleKernel::rkCubic, 1.0), 0.0);
    EXPECT_DOUBLE_EQ(R::kernelValue(TResampleKernel::rkCubic, 0.5), 0.5625);
    EXPECT_DOUBLE_EQ(R::kernelValue(TResampleKernel::rkCubic, -1.5), -0.0625);
    EXPECT_DOUBLE_EQ(R::kernelValue(TResampleKernel::rkCubic, 2.0), 0.0);
    // Lanczos is 1 at 0 and near 0 at 2, is negative at 1.5, and is exactly 0 at 3.
    EXPECT_DOUBLE_EQ(R::kernelValue(TResampleKernel::rkLanczos, 0.0), 1.0);
    EXPECT_NEAR(R::kernelValue(TResampleKernel::rkLanczos, 2.0), 0.0, 1e-12);
    EXPECT_LT(R::kernelValue(TResampleKernel::rkLanczos, 1.5), 0.0);
    EXPECT_DOUBLE_EQ(R::kernelValue(TResampleKernel::rkLanczos, 3.0), 0.0);
}

TEST(TResampler, sameSizeIsAnExactCopyWithEveryKernel) {
    TSurface32 source, dest;
    ASSERT_TRUE(source.setSize(9, 7));
    fillPattern(source);
    ASSERT_TRUE(dest.setSize(9, 7));
    for (TResampleKernel kernel : kAllKernels) {
        // Equal source and destination sizes must reproduce every pixel exactly whatever the
        // kernel, so no kernel may blur an unscaled draw.
        TResampler::draw(dest, dest.getBoundsRect(), source, source.getBoundsRect(), kernel);
        for (int32_t y = 0; y < 7; ++y)
            for (int32_t x = 0; x < 9; ++x)
                ASSERT_EQ(at(dest, x, y), at(source, x, y)) << int(kernel) << " at " << x << ", " << y;
    }
}

TEST(TResampler, flatPictureStaysFlatWhenEnlargedOrShrunk) {
    TSurface32 source, dest;
    ASSERT_TRUE(source.setSize(10, 6));
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 10; ++x)
            source.getScanline(y)[x] = TPixelARGB(0x80C86432);
    for (TResampleKernel kernel : kAllKernels)
        for (auto [w, h] : {std::pair{23, 17}, std::pair{3, 2}, std::pair{1, 1}}) {
            ASSERT_TRUE(dest.setSize(w, h));
            TResampler::draw(dest, dest.getBoundsRect(), source, source.getBoundsRect(), kernel);
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x)
                    ASSERT_EQ(at(dest, x, y), 0x80C86432u) << int(kernel);
        }
}

TEST(TResampler, nearestEnlargesIntoBlocksAndLinearShrinksToTheMean) {
    TSurface32 source, dest;
    ASSERT_TRUE(source.setSize(2, 1));
    source.getScanline(0)[0] = TPixelARGB(0xFF000000);
    source.getScanline(0)[1] = TPixelARGB(0xFFFFFFFF);
    ASSERT_TRUE(dest.setSize(6, 2));
    // Six columns from two: each source pixel covers three destination columns, so columns 0 to 2
    // are black and 3 to 5 are white.
    TResampler::draw(dest, dest.getBoundsRect(), source, source.getBoundsRect(), TResampleKernel::rkNearest);
    for (int32_t x = 0; x < 6; ++x)
        EXPECT_EQ(at(dest, x, 1), x < 3 ? 0xFF000000u : 0xFFFFFFFFu);

    // Shrinking widens the kernel, so both pixels count equally.
    ASSERT_TRUE(dest.setSize(1, 1));
    TResampler::draw(dest, dest.getBoundsRect(), source, source.getBoundsRect(), TResampleKernel::rkLinear);
    // The mean of 0x00 and 0xFF is 127.5; the tolerance of one allows either rounding, while
    // alpha, 0xFF in both pixels, must stay 0xFF.
    EXPECT_NEAR(int(at(dest, 0, 0) & 0xFF), 128, 1);
    EXPECT_EQ(at(dest, 0, 0) >> 24, 0xFFu);
}

TEST(TResampler, partOfTheDestinationEqualsTheSamePixelsOfTheWhole) {
    TSurface32 source, whole, part;
    ASSERT_TRUE(source.setSize(7, 5));
    fillPattern(source);
    ASSERT_TRUE(whole.setSize(20, 13));
    ASSERT_TRUE(part.setSize(8, 6));
    for (TResampleKernel kernel : kAllKernels) {
        TResampler::draw(whole, whole.getBoundsRect(), source, source.getBoundsRect(), kernel);
        // The same destination rectangle moved so that only (6, 4, 8, 6) of it lands in part.
        TResampler::draw(part, TRectangle::fromValues(-6, -4, 20, 13), source, source.getBoundsRect(),
                         kernel);
        // Pixel (x, y) of part must equal (x + 6, y + 4) of whole, so clipping the destination
        // rectangle changes only which pixels are written, never the weights they get.
        for (int32_t y = 0; y < 6; ++y)
            for (int32_t x = 0; x < 8; ++x)
                ASSERT_EQ(at(part, x, y), at(whole, x + 6, y + 4)) << int(kernel);
    }
}

TEST(TResampler, readsOnlyInsideTheSourceRectangleAndSurface) {
    TSurface32 source, dest;
    ASSERT_TRUE(source.setSize(6, 6));
    fillPattern(source);
    ASSERT_TRUE(dest.setSize(8, 8));
    // Only the 2 x 2 block at (2, 2) is sampled and its edges repeat; a wide
    // kernel reaches far beyond it without reading outside.
    TResampler::draw(dest, dest.getBoundsRect(), source, TRectangle::fromValues(2, 2, 2, 2),
                     TResampleKernel::rkLanczos);
    // Nearest on the 2 x 2 block maps the destination's top-left corner to source (2, 2) and its
    // bottom-right corner to (3, 3).
    TResampler::draw(dest, dest.getBoundsRect(), source, TRectangle::fromValues(2, 2, 2, 2),
                     TResampleKernel::rkNearest);
    EXPECT_EQ(at(dest, 0, 0), at(source, 2, 2));
    EXPECT_EQ(at(dest, 7, 7), at(source, 3, 3));
    // A source rectangle reaching past the surface is read up to the surface's edge.
    TResampler::draw(dest, dest.getBoundsRect(), source, TRectangle::fromValues(4, 4, 8, 8),
                     TResampleKernel::rkCubic);
    // Only (4, 4) to (5, 5) of that rectangle lie inside the 6 x 6 surface, so the bottom-right
    // destination pixel shows source (5, 5).
    EXPECT_EQ(at(dest, 7, 7), at(source, 5, 5));
    // Nothing readable or nothing visible: nothing drawn.
    const uint32_t before = at(dest, 3, 3);
    TResampler::draw(dest, dest.getBoundsRect(), source, TRectangle::fromValues(10, 10, 4, 4),
                     TResampleKernel::rkLinear);
    TResampler::draw(dest, TRectangle::fromValues(9, 0, 4, 4), source, source.getBoundsRect(),
                     TResampleKernel::rkLinear);
    TResampler::draw(dest, TRectangle::fromValues(0, 0, 0, 4), source, source.getBoundsRect(),
                     TResampleKernel::rkLinear);
    // A source rectangle wholly outside the surface, a destination rectangle starting past the
    // 8-pixel width and a zero-width destination all leave this pixel unchanged.
    EXPECT_EQ(at(dest, 3, 3), before);
}

TEST(TResampler, drawingASurfaceIntoItselfReadsTheOriginal) {
    TSurface32 surface, expected;
    ASSERT_TRUE(surface.setSize(8, 8));
    ASSERT_TRUE(expected.setSize(8, 8));
    fillPattern(surface);
    TSurface32 original;
    ASSERT_TRUE(original.setSize(8, 8));
    fillPattern(original);
    TResampler::draw(expected, expected.getBoundsRect(), original, TRectangle::fromValues(0, 0, 4, 4),
                     TResampleKernel::rkLinear);
    // Source and destination are the same surface, and the result must match drawing from an
    // untouched copy, so the output may not depend on pixels the same draw has already written.
    TResampler::draw(surface, surface.getBoundsRect(), surface, TRectangle::fromValues(0, 0, 4, 4),
                     TResampleKernel::rkLinear);
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x)
            ASSERT_EQ(at(surface, x, y), at(expected, x, y));
}

TEST(TSurface32, sizingKeepsOrClearsAndRefusesNegativeSizes) {
    TSurface32 surface;
    EXPECT_EQ(surface.getBits(), nullptr);
    ASSERT_TRUE(surface.setSize(3, 2));
    surface.getScanline(1)[2] = TPixelARGB(0xFF123456);
    // Setting the same size again keeps the pixel written earlier.
    ASSERT_TRUE(surface.setSize(3, 2));
    EXPECT_EQ(at(surface, 2, 1), 0xFF123456u);
    // A different size gives a surface whose pixels read zero.
    ASSERT_TRUE(surface.setSize(2, 3));
    EXPECT_EQ(at(surface, 1, 2), 0u);
    // A negative size fails and leaves the surface empty, with zero width and no bits.
    EXPECT_FALSE(surface.setSize(-1, 3));
    EXPECT_EQ(surface.getWidth(), 0);
    EXPECT_EQ(surface.getBits(), nullptr);
}
