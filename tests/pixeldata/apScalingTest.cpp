/*
 * Tests TScaling on 8-bit indexed frames and on frame-plane sets: placing a source area in a
 * target of another size by anchor mode, the Scale2x and Scale3x enlargers, nearest-neighbour
 * stretching, and resampling that maps the result back to a colour table. Local helpers build
 * plane sets with a colour plane and an optional alpha plane whose pixel values encode position
 * and frame number, so an expected value can be computed from coordinates. applyScaling is checked
 * for cropping, padding with a fill index and zero alpha, per-frame tables, single-frame runs and
 * the transparent index. Death tests, left out of AddressSanitizer builds, cap the process's
 * address space so that a resample runs short of memory and must report that through its error
 * text.
 */
#include "pixeldata/apScaling.h"

#include "pixeldata/apFramePlanes.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include "support/qvAddressSanitizer.h"
#include "support/qvReferenceScale.h"
#include <cstdint>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace qvtest_scaling {

using namespace qv;

using qvtest::referenceScale2x;
using qvtest::referenceScale3x;

namespace {

using Mode = TScaling::TResizeMode;

// One getAreas case: mode, source and target sizes, block sizes for alignment, and the expected
// source area and target position.
struct TAreaCase {
    Mode mode;
    int32_t sourceWidth, sourceHeight, targetWidth, targetHeight, blockWidth, blockHeight;
    TRectangle sourceArea;
    TPoint targetPosition;
};

// Fills every pixel with an index drawn uniformly from 0 to colours - 1; with 2 or 3 colours many
// neighbours match, which drives the enlargers' edge rules, while with 256 matches are rare.
void fillFrame(TFrame& frame, std::mt19937& random, int32_t colours) {
    std::uniform_int_distribution<int> pick(0, colours - 1);
    for (int32_t y = 0; y < frame.getHeight(); ++y)
        for (int32_t x = 0; x < frame.getWidth(); ++x)
            frame.setPixel(x, y, static_cast<uint8_t>(pick(random)));
}

// Pixel-by-pixel equality of two frames; differing sizes count as different, and colour tables are
// not compared.
bool samePixels(const TFrame& a, const TFrame& b) {
    if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight()) return false;
    for (int32_t y = 0; y < a.getHeight(); ++y)
        for (int32_t x = 0; x < a.getWidth(); ++x)
            if (a.getPixel(x, y) != b.getPixel(x, y)) return false;
    return true;
}

} // namespace

TEST(TScalingGetAreas, anchorsCropPadAndAlign) {
    // Bottom-right, as an example: 10 x 10 to 6 x 8 keeps the last 6 columns and 8 rows, starting
    // at (10 - 6, 10 - 8) = (4, 2), while growing to 14 x 13 keeps the whole picture and moves it
    // to (4, 3). With 8 x 8 blocks, the centring offset (40 - 20) / 2 = 10 becomes 8.
    const TAreaCase cases[] = {
        // Shrinking at the centre keeps columns and rows 2..7.
        {Mode::rsmCenter, 10, 10, 6, 6, 1, 1, TRectangle::fromValues(2, 2, 6, 6), {0, 0}},
        // Growing at the centre puts the picture at (2, 2).
        {Mode::rsmCenter, 10, 10, 14, 14, 1, 1, TRectangle::fromValues(0, 0, 10, 10), {2, 2}},
        {Mode::rsmLeftCenter, 10, 20, 10, 10, 1, 1, TRectangle::fromValues(0, 5, 10, 10), {0, 0}},
        // Centring offsets snap down to the 8 x 8 blocks: (8, 8), not (10, 10).
        {Mode::rsmCenter, 20, 20, 40, 40, 8, 8, TRectangle::fromValues(0, 0, 20, 20), {8, 8}},
        {Mode::rsmCenter, 40, 40, 20, 20, 8, 8, TRectangle::fromValues(8, 8, 20, 20), {0, 0}},
        {Mode::rsmBottomRight, 10, 10, 6, 8, 1, 1, TRectangle::fromValues(4, 2, 6, 8), {0, 0}},
        {Mode::rsmBottomRight, 10, 10, 14, 13, 1, 1, TRectangle::fromValues(0, 0, 10, 10), {4, 3}},
        {Mode::rsmTopLeft, 10, 10, 6, 14, 1, 1, TRectangle::fromValues(0, 0, 6, 10), {0, 0}},
        {Mode::rsmTopCenter, 10, 10, 7, 14, 1, 1, TRectangle::fromValues(1, 0, 7, 10), {0, 0}},
        {Mode::rsmTopRight, 10, 10, 7, 14, 1, 1, TRectangle::fromValues(3, 0, 7, 10), {0, 0}},
        {Mode::rsmRightCenter, 10, 10, 15, 5, 1, 1, TRectangle::fromValues(0, 2, 10, 5), {5, 0}},
        {Mode::rsmBottomLeft, 10, 10, 15, 5, 1, 1, TRectangle::fromValues(0, 5, 10, 5), {0, 0}},
        {Mode::rsmBottomCenter, 10, 10, 15, 5, 1, 1, TRectangle::fromValues(0, 5, 10, 5), {2, 0}},
        // A mixed resize: wider but lower, centred both ways (odd differences round down).
        {Mode::rsmCenter, 9, 9, 14, 4, 1, 1, TRectangle::fromValues(0, 2, 9, 4), {2, 0}},
        // Block sizes below 1 count as 1.
        {Mode::rsmCenter, 10, 10, 14, 14, 0, -3, TRectangle::fromValues(0, 0, 10, 10), {2, 2}},
        // The scaling modes keep the top-left part at the origin.
        {Mode::rsmSimpleScale, 10, 10, 6, 14, 1, 1, TRectangle::fromValues(0, 0, 6, 10), {0, 0}},
        {Mode::rsmResampleOptimize, 10, 10, 6, 14, 8, 8, TRectangle::fromValues(0, 0, 6, 10), {0, 0}},
    };
    for (const TAreaCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        // Both outputs start at -1, so a field that getAreas leaves unset fails the comparison.
        TRectangle area = TRectangle::fromValues(-1, -1, -1, -1);
        TPoint position{-1, -1};
        // The source's own position is not used.
        TScaling::getAreas(TRectangle::fromValues(30, 40, c.sourceWidth, c.sourceHeight),
                           TSize{c.targetWidth, c.targetHeight}, c.mode, area, position, c.blockWidth,
                           c.blockHeight);
        EXPECT_EQ(area, c.sourceArea);
        EXPECT_EQ(position, c.targetPosition);
    }
}

TEST(TScalingGetAreas, valueBeyondTheModesLeavesResultsAlone) {
    TRectangle area = TRectangle::fromValues(1, 2, 3, 4);
    TPoint position{5, 6};
    // With a mode value of 13, getAreas writes neither output, so both keep the values they came
    // in with.
    TScaling::getAreas(TRectangle::fromValues(10, 10), TSize{6, 6}, static_cast<Mode>(13), area, position, 1,
                       1);
    EXPECT_EQ(area, TRectangle::fromValues(1, 2, 3, 4));
    EXPECT_EQ(position, (TPoint{5, 6}));
}

TEST(TScalingScale2x, uniformFrameStaysUniform) {
    TFrame source, dest;
    ASSERT_TRUE(source.resize(5, 4));
    ASSERT_TRUE(dest.resize(10, 8));
    source.fill(17);
    // An all-17 5 x 4 frame doubles to 10 x 8; with every neighbour equal, no corner rule can
    // change a pixel.
    TScaling::scale2x(source, dest);
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 10; ++x)
            ASSERT_EQ(dest.getPixel(x, y), 17) << x << "," << y;
}

TEST(TScalingScale2x, singlePixelBecomesTwoByTwoBlock) {
    TFrame source, dest;
    ASSERT_TRUE(source.resize(5, 5));
    ASSERT_TRUE(dest.resize(10, 10));
    source.fill(3);
    source.setPixel(2, 2, 9);
    // A lone pixel has no matching neighbours, so all four of its sub-pixels keep its value:
    // source (2, 2) becomes the block from (4, 4) to (5, 5).
    TScaling::scale2x(source, dest);
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 10; ++x) {
            const bool inBlock = (x == 4 || x == 5) && (y == 4 || y == 5);
            ASSERT_EQ(dest.getPixel(x, y), inBlock ? 9 : 3) << x << "," << y;
        }
}

TEST(TScalingScale2x, diagonalEdgeIsSmoothed) {
    // 1 1 0
    // 1 0 0   the inner corner pixel (1, 1) takes the colour of its two
    // 0 0 0   matching neighbours in its top-left quarter only.
    TFrame source, dest;
    ASSERT_TRUE(source.resize(3, 3));
    ASSERT_TRUE(dest.resize(6, 6));
    source.fill(0);
    source.setPixel(0, 0, 1);
    source.setPixel(1, 0, 1);
    source.setPixel(0, 1, 1);
    TScaling::scale2x(source, dest);
    EXPECT_EQ(dest.getPixel(2, 2), 1);
    EXPECT_EQ(dest.getPixel(3, 2), 0);
    EXPECT_EQ(dest.getPixel(2, 3), 0);
    EXPECT_EQ(dest.getPixel(3, 3), 0);
}

TEST(TScalingScale2x, outsideNeighboursCompareLikeIndexes) {
    // Top-left pixel 5: above counts as 248, left as 252. With 248 to its
    // right and 252 below, the rule picks them up in its corners.
    TFrame source, dest;
    ASSERT_TRUE(source.resize(2, 2));
    ASSERT_TRUE(dest.resize(4, 4));
    source.setPixel(0, 0, 5);
    source.setPixel(1, 0, 248);
    source.setPixel(0, 1, 252);
    source.setPixel(1, 1, 7);
    TScaling::scale2x(source, dest);
    EXPECT_EQ(dest.getPixel(0, 0), 5);
    EXPECT_EQ(dest.getPixel(1, 0), 248);
    EXPECT_EQ(dest.getPixel(0, 1), 252);
    // The top-left corner would need above and left equal (248 and 252), and the bottom-right
    // would need right and below equal (248 and 252); neither holds, so both corners keep 5.
    EXPECT_EQ(dest.getPixel(1, 1), 5);
}

TEST(TScalingScale2x, matchesPerPixelRuleOnRandomFrames) {
    std::mt19937 random(7);
    // The sizes include 1 x 1 and single rows and columns, where some neighbours of every pixel
    // lie outside the frame.
    const std::pair<int32_t, int32_t> sizes[] = {{1, 1}, {2, 2}, {3, 2}, {1, 7}, {9, 1}, {13, 11}, {40, 3}};
    for (auto [w, h] : sizes) {
        for (int32_t colours : {2, 3, 256}) {
            SCOPED_TRACE(testing::Message() << w << "x" << h << " colours " << colours);
            TFrame source, dest, expected;
            ASSERT_TRUE(source.resize(w, h));
            ASSERT_TRUE(dest.resize(2 * w, 2 * h));
            ASSERT_TRUE(expected.resize(2 * w, 2 * h));
            fillFrame(source, random, colours);
            TScaling::scale2x(source, dest);
            // scale2x must agree with referenceScale2x pixel for pixel at every size and colour
            // count.
            referenceScale2x(source, expected);
            EXPECT_TRUE(samePixels(dest, expected));
        }
    }
}

TEST(TScalingScale2x, wrongDestinationSizeOrTablesUntouched) {
    TFrame source, dest;
    ASSERT_TRUE(source.resize(4, 4));
    source.fill(1);
    ASSERT_TRUE(dest.resize(8, 7));
    dest.fill(9);
    // An 8 x 7 destination is not twice 4 x 4, so scale2x leaves it untouched and both corners
    // still read 9.
    TScaling::scale2x(source, dest);
    EXPECT_EQ(dest.getPixel(0, 0), 9);
    EXPECT_EQ(dest.getPixel(7, 6), 9);

    // The destination's colour table stays as it was.
    ASSERT_TRUE(dest.resize(8, 8));
    TRGBTable8 table{};
    table[1] = TRGBTableEntry{10, 20, 30, 0};
    source.setPalette(table, TFramePaletteStorageMode::fpsOverrideBackup);
    // The source's entry 1 has red 10, but the destination's entry 1 still reads red 255
    // afterwards, so scale2x copies indexes only.
    TScaling::scale2x(source, dest);
    EXPECT_EQ(dest.getPixel(3, 3), 1);
    EXPECT_EQ(dest.getRgbTableEntry(1).red, 255);
}

TEST(TScalingScale3x, matchesPerPixelRuleOnRandomFrames) {
    std::mt19937 random(11);
    // As for Scale2x, the sizes include 1 x 1, single rows and columns, and odd sizes.
    const std::pair<int32_t, int32_t> sizes[] = {{1, 1}, {2, 2}, {3, 3}, {1, 6}, {7, 1}, {12, 9}, {31, 4}};
    for (auto [w, h] : sizes) {
        for (int32_t colours : {2, 3, 256}) {
            SCOPED_TRACE(testing::Message() << w << "x" << h << " colours " << colours);
            TFrame source, dest, expected;
            ASSERT_TRUE(source.resize(w, h));
            ASSERT_TRUE(dest.resize(3 * w, 3 * h));
            ASSERT_TRUE(expected.resize(3 * w, 3 * h));
            fillFrame(source, random, colours);
            TScaling::scale3x(source, dest);
            referenceScale3x(source, expected);
            EXPECT_TRUE(samePixels(dest, expected));
        }
    }
}

TEST(TScalingScale3x, singlePixelBecomesThreeByThreeBlockAndTableIsCopied) {
    TFrame source, dest;
    ASSERT_TRUE(source.resize(5, 5));
    ASSERT_TRUE(dest.resize(15, 15));
    source.fill(3);
    source.setPixel(2, 2, 9);
    TRGBTable8 table{};
    table[9] = TRGBTableEntry{1, 2, 3, 0};
    source.setPalette(table, TFramePaletteStorageMode::fpsOverrideBackup);
    // Unlike scale2x, scale3x also copies the source's table and its backup: entry 9 arrives with
    // blue 3 in the table and green 2 in the backup.
    TScaling::scale3x(source, dest);
    for (int32_t y = 0; y < 15; ++y)
        for (int32_t x = 0; x < 15; ++x) {
            const bool inBlock = x >= 6 && x <= 8 && y >= 6 && y <= 8;
            ASSERT_EQ(dest.getPixel(x, y), inBlock ? 9 : 3) << x << "," << y;
        }
    EXPECT_EQ(dest.getRgbTableEntry(9).blue, 3);
    EXPECT_EQ((*dest.getBackupRgbTablePtr())[9].green, 2);
}

TEST(TScalingScale3x, wrongDestinationSizeDoesNothing) {
    TFrame source, dest;
    ASSERT_TRUE(source.resize(3, 3));
    source.fill(1);
    ASSERT_TRUE(dest.resize(6, 6));
    dest.fill(4);
    // A 6 x 6 destination is not three times 3 x 3, so nothing is written.
    TScaling::scale3x(source, dest);
    EXPECT_EQ(dest.getPixel(0, 0), 4);
    EXPECT_EQ(dest.getPixel(5, 5), 4);
}

TEST(TScalingSimpleScale, workBitmapNearestNeighbour) {
    TBaseBitmap source;
    ASSERT_TRUE(source.resize(2, 2));
    const uint32_t colours[4] = {0xFF112233u, 0x80445566u, 0x00778899u, 0xFFAABBCCu};
    for (int32_t i = 0; i < 4; ++i)
        source.setPixel(i % 2, i / 2, TPixelARGB(colours[i]));
    // Stretching 2 x 2 to 4 x 6 makes each source pixel a 2 x 3 block: pixel (x, y) reads source
    // (x / 2, y / 3), with the stored alpha kept, 0x00 and 0x80 included.
    auto scaled = TScaling::simpleScale(source, TSize{4, 6});
    ASSERT_NE(scaled, nullptr);
    ASSERT_EQ(scaled->getWidth(), 4);
    ASSERT_EQ(scaled->getHeight(), 6);
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 4; ++x) {
            TPixelARGB pixel(0);
            scaled->getPixel(x, y, pixel);
            EXPECT_EQ(pixel.value, colours[(y / 3) * 2 + x / 2]) << x << "," << y;
        }
    // A negative width gives a null pointer instead of a bitmap.
    EXPECT_EQ(TScaling::simpleScale(source, TSize{-1, 4}), nullptr);
}

namespace {

// Shorthand names for the colour and alpha plane kinds.
constexpr auto kColor = TFrameContainerType::fctIndexedColor;
constexpr auto kAlpha = TFrameContainerType::fctAlpha;

// Colour pixel (x, y) of frame f is 16 * f + x + 3 * y (low byte), alpha is
// 100 + x; every frame has a table whose entry 0 has red 10 * f.
std::unique_ptr<TFramePlanes> makePlanes(int32_t width, int32_t height, int32_t frames, bool withAlpha,
                                         bool singleFrameInstance = false) {
    auto planes = std::make_unique<TFramePlanes>(singleFrameInstance);
    TPlaneTypeSet types{kColor};
    if (withAlpha) types.include(kAlpha);
    EXPECT_TRUE(planes->setDimensions(types, width, height, frames));
    // Frames are numbered from 1.
    for (int32_t f = 1; f <= frames; ++f) {
        TFrame* colour = planes->getFrame(kColor, f);
        TRGBTable8 table{};
        table[0].red = static_cast<uint8_t>(10 * f);
        colour->setPalette(table, TFramePaletteStorageMode::fpsOverrideBackup);
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                // Frame 2, pixel (1, 1) holds 32 + 1 + 3 = 36, so a pixel value tells both its
                // frame and its position.
                colour->setPixel(x, y, static_cast<uint8_t>(16 * f + x + 3 * y));
                if (withAlpha) planes->getFrame(kAlpha, f)->setPixel(x, y, static_cast<uint8_t>(100 + x));
            }
    }
    return planes;
}

// A plane set with the same plane kinds and frame count as source at a new size, to receive a
// scaling.
std::unique_ptr<TFramePlanes> sizedLike(const TFramePlanes& source, int32_t width, int32_t height) {
    auto planes = std::make_unique<TFramePlanes>(false);
    EXPECT_TRUE(planes->setDimensions(source.getFramePlanes(), width, height, source.getFrameCount()));
    return planes;
}

} // namespace

TEST(TScalingApplyScaling, centreShrinkKeepsMiddleColumnsAndRows) {
    auto source = makePlanes(10, 10, 2, true);
    auto dest = sizedLike(*source, 6, 6);
    // As these tests use it: frame -1 for every frame, then resize mode, sample mode, dither, fill
    // index 7, transparent index -1, and block width and height of 1.
    ASSERT_TRUE(TScaling::applyScaling(*source, *dest, -1, Mode::rsmCenter, TScaling::TSampleMode::smNone,
                                       false, 7, -1, 1, 1));
    for (int32_t f = 1; f <= 2; ++f)
        for (int32_t y = 0; y < 6; ++y)
            for (int32_t x = 0; x < 6; ++x) {
                ASSERT_EQ(dest->getFrame(kColor, f)->getPixel(x, y),
                          source->getFrame(kColor, f)->getPixel(x + 2, y + 2));
                // Alpha is 100 + x in the source, and destination column x reads source column x +
                // 2, so it holds 102 + x.
                ASSERT_EQ(dest->getFrame(kAlpha, f)->getPixel(x, y), 100 + x + 2);
            }
    // Each frame takes its own source frame's table.
    EXPECT_EQ(dest->getFrame(kColor, 2)->getRgbTableEntry(0).red, 20);
    EXPECT_EQ((*dest->getFrame(kColor, 2)->getBackupRgbTablePtr())[0].red, 20);
}

TEST(TScalingApplyScaling, centreGrowPadsWithFillAndZeroAlpha) {
    auto source = makePlanes(10, 10, 1, true);
    auto dest = sizedLike(*source, 14, 14);
    // Both planes are filled with 1 first, so pixels that applyScaling writes can be told from
    // untouched ones.
    dest->getFrame(kColor, 1)->fill(1);
    dest->getFrame(kAlpha, 1)->fill(1);
    ASSERT_TRUE(TScaling::applyScaling(*source, *dest, -1, Mode::rsmCenter, TScaling::TSampleMode::smNone,
                                       false, 7, -1, 1, 1));
    const TFrame& colour = *dest->getFrame(kColor, 1);
    const TFrame& alpha = *dest->getFrame(kAlpha, 1);
    for (int32_t y = 0; y < 14; ++y)
        for (int32_t x = 0; x < 14; ++x) {
            const bool inside = x >= 2 && x < 12 && y >= 2 && y < 12;
            // Inside the 10 x 10 picture placed at (2, 2) the colour is the source's index; every
            // other pixel gets the fill index 7 and alpha 0.
            ASSERT_EQ(colour.getPixel(x, y), inside ? 16 + (x - 2) + 3 * (y - 2) : 7) << x << "," << y;
            ASSERT_EQ(alpha.getPixel(x, y), inside ? 100 + x - 2 : 0) << x << "," << y;
        }
}

TEST(TScalingApplyScaling, leftCentreAndAlignedCentre) {
    {
        auto source = makePlanes(10, 20, 1, false);
        auto dest = sizedLike(*source, 10, 10);
        // Left-centre keeps the full width and the middle 10 of 20 rows, so destination row y
        // shows source row y + 5.
        ASSERT_TRUE(TScaling::applyScaling(*source, *dest, -1, Mode::rsmLeftCenter,
                                           TScaling::TSampleMode::smNone, false, 0, -1, 1, 1));
        for (int32_t y = 0; y < 10; ++y)
            EXPECT_EQ(dest->getFrame(kColor, 1)->getPixel(4, y),
                      source->getFrame(kColor, 1)->getPixel(4, y + 5));
    }
    {
        auto source = makePlanes(20, 20, 1, false);
        auto dest = sizedLike(*source, 40, 40);
        // The centring offset (40 - 20) / 2 = 10 becomes 8 with 8 x 8 blocks, so the picture
        // covers 8 to 27, and 7 and 28 hold the fill index 9.
        ASSERT_TRUE(TScaling::applyScaling(*source, *dest, -1, Mode::rsmCenter, TScaling::TSampleMode::smNone,
                                           false, 9, -1, 8, 8));
        const TFrame& colour = *dest->getFrame(kColor, 1);
        EXPECT_EQ(colour.getPixel(7, 7), 9);
        EXPECT_EQ(colour.getPixel(8, 8), source->getFrame(kColor, 1)->getPixel(0, 0));
        EXPECT_EQ(colour.getPixel(27, 27), source->getFrame(kColor, 1)->getPixel(19, 19));
        EXPECT_EQ(colour.getPixel(28, 28), 9);
    }
}

TEST(TScalingApplyScaling, singleFrameAndSingleInstanceSources) {
    // Only the named frame changes.
    auto source = makePlanes(4, 4, 3, false);
    auto dest = sizedLike(*source, 4, 4);
    for (int32_t f = 1; f <= 3; ++f)
        dest->getFrame(kColor, f)->fill(200);
    // Frame 2 alone is scaled: its pixel (1, 1) becomes 32 + 1 + 3 = 36, while frames 1 and 3 keep
    // 200.
    ASSERT_TRUE(TScaling::applyScaling(*source, *dest, 2, Mode::rsmTopLeft, TScaling::TSampleMode::smNone,
                                       false, 0, -1, 1, 1));
    EXPECT_EQ(dest->getFrame(kColor, 1)->getPixel(1, 1), 200);
    EXPECT_EQ(dest->getFrame(kColor, 2)->getPixel(1, 1), 32 + 1 + 3);
    EXPECT_EQ(dest->getFrame(kColor, 3)->getPixel(1, 1), 200);
    // A frame beyond either set is skipped, not an error.
    EXPECT_TRUE(TScaling::applyScaling(*source, *dest, 9, Mode::rsmTopLeft, TScaling::TSampleMode::smNone,
                                       false, 0, -1, 1, 1));

    // A source in single-frame instance mode gives frame 1 only.
    auto shared = makePlanes(4, 4, 1, false, true);
    // The source gets three frames; afterwards the target's frame 1 holds index 16 and its frame 2
    // still holds 200.
    ASSERT_TRUE(shared->setFrameCount(3));
    auto target = sizedLike(*shared, 4, 4);
    for (int32_t f = 1; f <= 3; ++f)
        target->getFrame(kColor, f)->fill(200);
    ASSERT_TRUE(TScaling::applyScaling(*shared, *target, -1, Mode::rsmSimpleScale,
                                       TScaling::TSampleMode::smNone, false, 0, -1, 1, 1));
    EXPECT_EQ(target->getFrame(kColor, 1)->getPixel(0, 0), 16);
    EXPECT_EQ(target->getFrame(kColor, 2)->getPixel(0, 0), 200);
}

TEST(TScalingApplyScaling, simpleScaleStretchesBothPlanesWithTheirTables) {
    auto source = makePlanes(3, 2, 1, true);
    TByteArray8 gray{};
    for (int i = 0; i < 256; ++i)
        gray[i] = static_cast<uint8_t>(255 - i);
    // The alpha frame's grey table is reversed, entry i holding 255 - i, so red 255 in the
    // destination's entry 0 shows that the alpha table was carried over as well.
    source->getFrame(kAlpha, 1)->setGrayPalette(gray);
    auto dest = sizedLike(*source, 6, 6);
    ASSERT_TRUE(TScaling::applyScaling(*source, *dest, -1, Mode::rsmSimpleScale,
                                       TScaling::TSampleMode::smNone, false, 0, -1, 1, 1));
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 6; ++x) {
            // 3 x 2 to 6 x 6 doubles columns and triples rows: destination (x, y) reads source (x
            // / 2, y / 3).
            ASSERT_EQ(dest->getFrame(kColor, 1)->getPixel(x, y), 16 + x / 2 + 3 * (y / 3));
            ASSERT_EQ(dest->getFrame(kAlpha, 1)->getPixel(x, y), 100 + x / 2);
        }
    EXPECT_EQ(dest->getFrame(kColor, 1)->getRgbTableEntry(0).red, 10);
    EXPECT_EQ(dest->getFrame(kAlpha, 1)->getRgbTableEntry(0).red, 255);
}

TEST(TScalingSimpleScale, newSetViewOrFailure) {
    auto source = makePlanes(4, 2, 2, true);
    // The plane-set overload takes a frame argument, -1 here, and returns a new set; at 8 x 4,
    // destination (7, 3) of frame 2 reads source (3, 1), which is 32 + 3 + 3.
    auto scaled = TScaling::simpleScale(*source, -1, TSize{8, 4});
    ASSERT_NE(scaled, nullptr);
    EXPECT_EQ(scaled->getWidth(), 8);
    EXPECT_EQ(scaled->getFrameCount(), 2);
    EXPECT_TRUE(scaled->contains(kAlpha));
    EXPECT_EQ(scaled->getFrame(kColor, 2)->getPixel(7, 3), 32 + 3 + 3);
    // A real rescale gives the new set frames of its own, not the source's.
    EXPECT_NE(scaled->getFrame(kColor, 1), source->getFrame(kColor, 1));

    // The same size gives a view on the source's own frames.
    auto view = TScaling::simpleScale(*source, -1, TSize{4, 2});
    ASSERT_NE(view, nullptr);
    // An unchanged size returns the source's very frame objects, so writes through the view reach
    // the source.
    EXPECT_EQ(view->getFrame(kColor, 1), source->getFrame(kColor, 1));

    // A size the frames cannot take is reported, not answered with the unscaled source.
    EXPECT_EQ(TScaling::simpleScale(*source, -1, TSize{32768, 2}), nullptr);
    EXPECT_EQ(TScaling::simpleScale(*source, -1, TSize{4, 40000}), nullptr);
}

TEST(TScalingScale2x, planeSetsNeedMatchingAlpha) {
    auto source = makePlanes(3, 3, 2, true);
    auto dest = sizedLike(*source, 6, 6);
    // Both sets have alpha, so every frame doubles: alpha 102 at source column 2 of row 0 reaches
    // column 5.
    TScaling::scale2x(*source, *dest);
    for (int32_t f = 1; f <= 2; ++f) {
        EXPECT_EQ(dest->getFrame(kColor, f)->getPixel(5, 5), source->getFrame(kColor, f)->getPixel(2, 2));
        EXPECT_EQ(dest->getFrame(kAlpha, f)->getPixel(5, 0), 102);
    }

    auto noAlpha = std::make_unique<TFramePlanes>(false);
    ASSERT_TRUE(noAlpha->setDimensions(TPlaneTypeSet{kColor}, 6, 6, 2));
    noAlpha->getFrame(kColor, 1)->fill(9);
    // The destination has no alpha plane while the source has one, so scale2x writes nothing and
    // the 9 stays.
    TScaling::scale2x(*source, *noAlpha);
    EXPECT_EQ(noAlpha->getFrame(kColor, 1)->getPixel(0, 0), 9);
}

TEST(TScale3xFrameProcessor, sizesAndPlaneChecks) {
    TScale3xFrameProcessor processor;
    // Each side comes out three times as long.
    EXPECT_EQ(processor.getOutWidth(7), 21);
    EXPECT_EQ(processor.getOutHeight(5), 15);

    auto source = makePlanes(3, 2, 2, true);
    auto dest = sizedLike(*source, 9, 6);
    // Source frame 2 is drawn into destination frame 1: pixel (2, 1) lands at (8, 5), and the
    // table comes along, with red 20 in entry 0.
    processor.process(*source, 2, *dest, 1);
    EXPECT_EQ(dest->getFrame(kColor, 1)->getPixel(8, 5), source->getFrame(kColor, 2)->getPixel(2, 1));
    EXPECT_EQ(dest->getFrame(kAlpha, 1)->getPixel(8, 5), 102);
    EXPECT_EQ(dest->getFrame(kColor, 1)->getRgbTableEntry(0).red, 20);

    // Every frame at once, only with matching frame counts.
    auto all = sizedLike(*source, 9, 6);
    // The whole-set overload scales frame f into frame f.
    processor.process(*source, *all);
    EXPECT_EQ(all->getFrame(kColor, 1)->getPixel(0, 0), 16);
    EXPECT_EQ(all->getFrame(kColor, 2)->getPixel(0, 0), 32);
    auto fewer = std::make_unique<TFramePlanes>(false);
    ASSERT_TRUE(fewer->setDimensions(source->getFramePlanes(), 9, 6, 1));
    // One destination frame against two source frames: nothing is written, and the pixel stays 0.
    processor.process(*source, *fewer);
    EXPECT_EQ(fewer->getFrame(kColor, 1)->getPixel(0, 0), 0);

    // Nothing when only one set has an alpha plane.
    auto noAlpha = std::make_unique<TFramePlanes>(false);
    ASSERT_TRUE(noAlpha->setDimensions(TPlaneTypeSet{kColor}, 9, 6, 2));
    // Only the source has an alpha plane, so the frame is left as it was.
    processor.process(*source, 1, *noAlpha, 1);
    EXPECT_EQ(noAlpha->getFrame(kColor, 1)->getPixel(0, 0), 0);
}

namespace {

// A table of distinct colours: entry i is (i, 255 - i, (i * 7) mod 256).
TRGBTable8 distinctTable() {
    TRGBTable8 table{};
    for (int i = 0; i < 256; ++i)
        table[i] = TRGBTableEntry{uint8_t(i), uint8_t(255 - i), uint8_t((i * 7) & 0xFF), 0};
    return table;
}

// Left half index 'left', right half index 'right'; with alpha, left half
// alpha index 0 and right half 255 over a gray ramp.
std::unique_ptr<TFramePlanes> halves(int32_t size, uint8_t left, uint8_t right, bool withAlpha) {
    auto planes = std::make_unique<TFramePlanes>(false);
    TPlaneTypeSet types{kColor};
    if (withAlpha) types.include(kAlpha);
    EXPECT_TRUE(planes->setDimensions(types, size, size, 1));
    TFrame& colour = *planes->getFrame(kColor, 1);
    colour.setPalette(distinctTable(), TFramePaletteStorageMode::fpsOverrideBackup);
    for (int32_t y = 0; y < size; ++y)
        for (int32_t x = 0; x < size; ++x)
            colour.setPixel(x, y, x < size / 2 ? left : right);
    if (withAlpha) {
        TFrame& alpha = *planes->getFrame(kAlpha, 1);
        alpha.setGrayPalette(8);
        for (int32_t y = 0; y < size; ++y)
            for (int32_t x = 0; x < size; ++x)
                alpha.setPixel(x, y, x < size / 2 ? 0 : 255);
    }
    return planes;
}

// The colour a pixel shows, its index looked up in the frame's table, so tests can compare colours
// when indexes differ.
TRGBTableEntry shownColour(const TFrame& frame, int32_t x, int32_t y) {
    return frame.getRgbTableEntry(frame.getPixel(x, y));
}

} // namespace

TEST(TScalingApplyScaling, resampleMapsToTheFrameTable) {
    auto source = halves(8, 40, 200, false);
    // smNone is in the list too: with rsmResample every sample mode must map the result back into
    // the source's table.
    for (auto kernel : {TScaling::TSampleMode::smNone, TScaling::TSampleMode::smBilinear,
                        TScaling::TSampleMode::smBicubic, TScaling::TSampleMode::smLanczos}) {
        SCOPED_TRACE(static_cast<int>(kernel));
        auto dest = sizedLike(*source, 16, 16);
        std::string error = "old";
        // The error text starts out non-empty, so a successful call is seen to clear it.
        ASSERT_TRUE(TScaling::applyScaling(*source, *dest, -1, Mode::rsmResample, kernel, false, 0, -1, 1, 1,
                                           &error));
        EXPECT_TRUE(error.empty());
        const TFrame& colour = *dest->getFrame(kColor, 1);
        // The table stays the source's; far from the edge the indexes stay.
        EXPECT_EQ(*colour.getRgbTablePtr(), distinctTable());
        // Far from the seam between columns 7 and 8 of the 16-wide result only one colour is
        // blended, so the original index comes back.
        EXPECT_EQ(colour.getPixel(0, 0), 40);
        EXPECT_EQ(colour.getPixel(3, 12), 40);
        EXPECT_EQ(colour.getPixel(15, 15), 200);
        EXPECT_EQ(colour.getPixel(12, 3), 200);
    }
}

TEST(TScalingApplyScaling, resampleOptimizeBuildsATableThatKeepsTheColours) {
    auto source = halves(6, 10, 250, false);
    for (bool dither : {false, true}) {
        // Both optimizing modes, with and without dither, build a new table and may renumber the
        // indexes, so the test compares the colours shown at the far corners.
        for (Mode mode : {Mode::rsmResampleOptimize, Mode::rsmResampleOptimizeSinglePalette}) {
            auto dest = sizedLike(*source, 12, 9);
            std::string error;
            ASSERT_TRUE(TScaling::applyScaling(*source, *dest, -1, mode, TScaling::TSampleMode::smBilinear,
                                               dither, 0, -1, 1, 1, &error));
            EXPECT_TRUE(error.empty());
            const TFrame& colour = *dest->getFrame(kColor, 1);
            EXPECT_EQ(shownColour(colour, 0, 0), distinctTable()[10]);
            EXPECT_EQ(shownColour(colour, 11, 8), distinctTable()[250]);
        }
    }
}

TEST(TScalingApplyScaling, resampleKeepsAlphaLevels) {
    // The destination's alpha frames come with the default (white) table; the
    // levels must still arrive.
    auto source = halves(8, 3, 4, true);
    for (Mode mode : {Mode::rsmResample, Mode::rsmResampleOptimize}) {
        SCOPED_TRACE(static_cast<int>(mode));
        auto dest = sizedLike(*source, 16, 16);
        ASSERT_TRUE(TScaling::applyScaling(*source, *dest, -1, mode, TScaling::TSampleMode::smBilinear, false,
                                           0, -1, 1, 1));
        TFrame& alpha = *dest->getFrame(kAlpha, 1);
        // Levels are read through the alpha frame's grey table, so the test holds whatever indexes
        // the destination uses for 0 and 255.
        EXPECT_EQ(alpha.getGrayScalePalette()[alpha.getPixel(0, 8)], 0);
        EXPECT_EQ(alpha.getGrayScalePalette()[alpha.getPixel(15, 8)], 255);
        // The right half, index 4 and alpha 255, still shows entry 4's colour.
        EXPECT_EQ(shownColour(*dest->getFrame(kColor, 1), 15, 8), distinctTable()[4]);
    }
}

TEST(TScalingApplyScaling, resampleKeepsTheTransparentIndex) {
    // Without an alpha plane, the transparent index marks the see-through
    // pixels; they come back as that index.
    auto source = halves(8, 0, 90, false);
    auto dest = sizedLike(*source, 16, 16);
    ASSERT_TRUE(TScaling::applyScaling(*source, *dest, -1, Mode::rsmResample,
                                       TScaling::TSampleMode::smBilinear, false, 0, 0, 1, 1));
    const TFrame& colour = *dest->getFrame(kColor, 1);
    EXPECT_EQ(colour.getPixel(1, 5), 0);
    EXPECT_EQ(colour.getPixel(14, 5), 90);
}

#if !QV_UNDER_ADDRESS_SANITIZER
namespace {

// Runs a resample in a process with little address space left, so that the
// true-colour copy of a large destination cannot be had. Exits with 3 when
// the failure was reported with a text.
[[noreturn]] void resampleWithTooLittleMemory() {
    auto source = halves(4, 1, 2, false);
    auto dest = sizedLike(*source, 4096, 4096);
    // The first field of /proc/self/statm is the process's total size in pages.
    long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    // The limit is what is mapped now plus 32 MiB, while a 4096 x 4096 copy at 32 bits a pixel
    // needs 64 MiB.
    const rlim_t limit = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (rlim_t(32) << 20);
    rlimit bound{};
    bound.rlim_cur = limit;
    bound.rlim_max = limit;
    // Soft and hard limits both drop, so nothing in this child process can raise them again.
    setrlimit(RLIMIT_AS, &bound);
    std::string error;
    const bool done = TScaling::applyScaling(*source, *dest, -1, Mode::rsmResample,
                                             TScaling::TSampleMode::smBilinear, false, 0, -1, 1, 1, &error);
    // _exit ends the child at once with the code that EXPECT_EXIT checks: 3 for a failure with a
    // message, 4 otherwise.
    _exit(!done && !error.empty() ? 3 : 4);
}

} // namespace

TEST(TScalingApplyScalingDeathTest, resampleReportsMissingMemory) {
    // EXPECT_EXIT runs the function in a child process, so the address-space limit never reaches
    // the other tests.
    EXPECT_EXIT(resampleWithTooLittleMemory(), testing::ExitedWithCode(3), "");
}

namespace {

// Limits the address space to what the process maps now plus the margin
// (the hard limit stays, so that a later call can raise it again).
void limitAddressSpace(rlim_t margin) {
    long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    rlimit bound{};
    getrlimit(RLIMIT_AS, &bound);
    // Pages times page size gives the bytes mapped now.
    bound.rlim_cur = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + margin;
    setrlimit(RLIMIT_AS, &bound);
}

// Back to the hard limit, without allocating anything on the way.
void unlimitAddressSpace() {
    rlimit bound{};
    getrlimit(RLIMIT_AS, &bound);
    bound.rlim_cur = bound.rlim_max;
    setrlimit(RLIMIT_AS, &bound);
}

// Resamples with ever more memory left, from almost none to enough: every
// call either succeeds or reports the failure with a text; nothing escapes.
// Exits with 3 when all calls behaved and the last one succeeded.
[[noreturn]] void resampleWithGrowingMemory() {
    auto source = halves(300, 1, 2, true);
    bool lastDone = false;
    // Margins grow in 64 KiB steps from 256 KiB to 6 MiB, so the memory runs out at a different
    // point of the work on different rounds.
    for (rlim_t margin = rlim_t(256) << 10; margin <= (rlim_t(6) << 20); margin += rlim_t(64) << 10) {
        for (Mode mode : {Mode::rsmResample, Mode::rsmResampleOptimize}) {
            // The destination is built before the limit is set, so only the memory that
            // applyScaling itself needs is limited.
            auto dest = sizedLike(*source, 170, 130);
            limitAddressSpace(margin);
            std::string error;
            const bool done =
                TScaling::applyScaling(*source, *dest, -1, mode, TScaling::TSampleMode::smLanczos,
                                       mode == Mode::rsmResampleOptimize, 0, -1, 1, 1, &error);
            // The limit is lifted before the next iteration allocates its destination.
            unlimitAddressSpace();
            // A success must leave the error text empty and a failure must fill it; any mismatch
            // ends the child with 4.
            if (done != error.empty()) _exit(4);
            lastDone = done;
        }
    }
    // Exit code 5 means even the 6 MiB margin was not enough.
    _exit(lastDone ? 3 : 5);
}

// Shrinks a tall picture to a few rows with the widest kernel when only its
// true-colour copy and a little more fit: the filter must not keep a window
// of source rows as tall as the shrink factor. Exits with 3 on success.
[[noreturn]] void shrinkWithTheSourceCopyAndLittleMore() {
    auto source = halves(2048, 1, 2, false); // 2048 x 2048: a 16 MiB true-colour copy
    auto dest = sizedLike(*source, 2048, 2);
    // The margin is 16 MiB for the copy plus 6 MiB; a window of 1024 source rows of 2048 pixels at
    // 32 bits would take another 8 MiB.
    limitAddressSpace((rlim_t(16) + 6) << 20);
    std::string error;
    const bool done = TScaling::applyScaling(*source, *dest, -1, Mode::rsmResample,
                                             TScaling::TSampleMode::smLanczos, false, 0, -1, 1, 1, &error);
    _exit(done ? 3 : 4);
}

} // namespace

TEST(TScalingApplyScalingDeathTest, missingWorkingMemoryIsReportedNeverThrown) {
    EXPECT_EXIT(resampleWithGrowingMemory(), testing::ExitedWithCode(3), "");
}

TEST(TScalingApplyScalingDeathTest, shrinkingNeedsMemoryOfTheDestinationOnly) {
    EXPECT_EXIT(shrinkWithTheSourceCopyAndLittleMore(), testing::ExitedWithCode(3), "");
}
#endif

} // namespace qvtest_scaling
