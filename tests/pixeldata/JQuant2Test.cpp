/*
 * Tests the two-pass colour quantizer. In one use it builds a histogram from rows of
 * three-component samples, selects a colour map and then maps each row to indexes. In the other
 * use a colour map is given with setColorMapEntry and setColorCount, and only mapping runs. In
 * both uses startMappingPass must come before mapRow. Later mapRow calls carry dither state from
 * row to row. The golden tests check the palette and every index against a separate reference
 * implementation, row by row, with and without Floyd-Steinberg dithering.
 */
#include "pixeldata/JQuant2.h"
#include "pixeldata/Quantize.h"
#include "support/qvReferenceQuantizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

using namespace qv;
using TDither = TTwoPassQuantizer::TDitherMode;

// The table pins the error limit at each point: magnitudes up to 17 pass through unchanged. From
// 18 the result grows by one for every two inputs (18→17, 19→18, 46→31). It reaches 32 at 47 and
// stays there up to 255. Negative inputs mirror the positive ones.
TEST(TTwoPassQuantizer, errorLimitTable) {
    const std::pair<int32_t, int32_t> cases[] = {
        {0, 0},     {1, 1},     {15, 15},   {16, 16},    {17, 17},    {18, 17}, {19, 18},
        {46, 31},   {47, 32},   {48, 32},   {200, 32},   {255, 32},   {-1, -1}, {-16, -16},
        {-17, -17}, {-18, -17}, {-47, -32}, {-200, -32}, {-255, -32},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(TTwoPassQuantizer::errorLimit(in), out) << in;
}

// Colour counts below 1 fail with code 57 and counts above 256 with code 58. The component counts
// 4 and 1 both fail with 48. The message must read "JPEG ERROR -- #" followed by the code.
TEST(TTwoPassQuantizer, setupRefusesBadCountsWithTheirCodes) {
    struct Case {
        int32_t colours;
        int32_t components;
        int32_t code;
    };
    const Case cases[] = {{0, 3, 57}, {-5, 3, 57}, {257, 3, 58}, {300, 3, 58}, {16, 4, 48}, {16, 1, 48}};
    for (const Case& c : cases) {
        try {
            // The constructor alone must throw, so reaching the next line counts as a failure for
            // that case.
            TTwoPassQuantizer quantizer(8, c.colours, TDither::dmNone, c.components);
            ADD_FAILURE() << "no error for " << c.colours << " colours, " << c.components << " components";
        } catch (const EJPEG& e) {
            EXPECT_EQ(e.getCode(), c.code);
            EXPECT_EQ(std::string(e.what()), "JPEG ERROR -- #" + std::to_string(c.code));
        }
    }
    // 1 and 256 colours are the accepted bounds, checked here with the components argument left at
    // its default.
    EXPECT_NO_THROW(TTwoPassQuantizer(8, 1, TDither::dmNone));
    EXPECT_NO_THROW(TTwoPassQuantizer(8, 256, TDither::dmFloydSteinberg));
}

// Without a histogram pass or a given map the colour count is zero, and mapping refuses it with
// the same code 57 as a zero colour count.
TEST(TTwoPassQuantizer, mappingPassRefusesAnEmptyColourMap) {
    TTwoPassQuantizer quantizer(4, 16, TDither::dmNone);
    try {
        quantizer.startMappingPass();
        FAIL();
    } catch (const EJPEG& e) {
        EXPECT_EQ(e.getCode(), 57);
    }
}

TEST(TTwoPassQuantizer, boxColourIsTheWeightedMeanOfCellCentres) {
    // Cell centres: C0 and C2 at cell * 8 + 4, C1 at cell * 4 + 2.
    TTwoPassQuantizer quantizer(2, 1, TDither::dmNone);
    quantizer.startHistogramPass();
    const uint8_t samples[] = {0, 0, 0, 16, 8, 16, 16, 8, 16};
    // Three pixels of three samples each go into the histogram. Only the cell of each pixel is
    // counted, so the map colour comes from cell centres, not from the exact samples.
    quantizer.addHistogramRow(samples, 3);
    quantizer.selectColors();
    ASSERT_EQ(quantizer.getColorCount(), 1);
    // (4 + 2 * 20 + 1) div 3 = 15 for C0 and C2; (2 + 2 * 10 + 1) div 3 = 7 for C1.
    EXPECT_EQ(quantizer.getColorMapEntry(0, 0), 15);
    EXPECT_EQ(quantizer.getColorMapEntry(1, 0), 7);
    EXPECT_EQ(quantizer.getColorMapEntry(2, 0), 15);
}

// Four pixels fall in four distinct cells and eight colours are allowed, so each pixel gets a box
// of its own. Index order is not pinned, so each pixel is checked through the map entry it was
// given.
TEST(TTwoPassQuantizer, distinctCellsGetTheirOwnBoxes) {
    TTwoPassQuantizer quantizer(4, 8, TDither::dmNone);
    quantizer.startHistogramPass();
    const uint8_t samples[] = {0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 0, 255};
    quantizer.addHistogramRow(samples, 4);
    quantizer.selectColors();
    // Splitting stops when every box is a single cell.
    EXPECT_EQ(quantizer.getColorCount(), 4);
    quantizer.startMappingPass();
    uint8_t indexes[4];
    quantizer.mapRow(samples, indexes);
    for (int32_t i = 0; i < 4; ++i) {
        const int32_t k = indexes[i];
        // The tolerances are half a cell: 4 for C0 and C2, whose cells are 8 wide, and 2 for C1,
        // whose cells are 4 wide.
        EXPECT_NEAR(quantizer.getColorMapEntry(0, k), samples[i * 3], 4);
        EXPECT_NEAR(quantizer.getColorMapEntry(1, k), samples[i * 3 + 1], 2);
        EXPECT_NEAR(quantizer.getColorMapEntry(2, k), samples[i * 3 + 2], 4);
    }
}

TEST(TTwoPassQuantizer, plainMappingPicksTheWeightedNearestColour) {
    TTwoPassQuantizer quantizer(3, 2, TDither::dmNone);
    // The map is given directly and no histogram pass runs. setColorCount makes the two entries
    // visible to startMappingPass.
    quantizer.setColorMapEntry(0, 0, 0, 0);
    quantizer.setColorMapEntry(1, 255, 255, 255);
    quantizer.setColorCount(2);
    quantizer.startMappingPass();
    const uint8_t samples[] = {100, 100, 100, 140, 140, 140, 0, 255, 0};
    uint8_t indexes[3];
    quantizer.mapRow(samples, indexes);
    // Gray 100 lies nearer 0 than 255 on every component, and 140 lies nearer 255, so no weighting
    // can change these two results.
    EXPECT_EQ(indexes[0], 0);
    EXPECT_EQ(indexes[1], 1);
    // C1 weighs 3, C0 and C2 together 2 + 1: green 255 is nearer white.
    EXPECT_EQ(indexes[2], 1);
}

// A flat gray of 128 is mapped to black and white for 64 rows of 64 pixels. Summing the indexes
// counts the white pixels, which should be near 2048.
TEST(TTwoPassQuantizer, floydSteinbergKeepsTheMeanOfAFlatGray) {
    const int32_t width = 64;
    TTwoPassQuantizer quantizer(width, 2, TDither::dmFloydSteinberg);
    quantizer.setColorMapEntry(0, 0, 0, 0);
    quantizer.setColorMapEntry(1, 255, 255, 255);
    quantizer.setColorCount(2);
    quantizer.startMappingPass();
    std::vector<uint8_t> samples(width * 3, 128);
    std::vector<uint8_t> indexes(width);
    int32_t white = 0;
    bool rowsDiffer = false;
    std::vector<uint8_t> previous;
    for (int32_t row = 0; row < 64; ++row) {
        quantizer.mapRow(samples.data(), indexes.data());
        for (uint8_t index : indexes)
            white += index;
        // Rows can only differ if error is carried from one mapRow call to the next, since every
        // input row is identical.
        if (!previous.empty() && previous != indexes) rowsDiffer = true;
        previous = indexes;
    }
    // The error limit keeps the pattern from being an exact half, but close.
    EXPECT_NEAR(white, 64 * 64 / 2, 64 * 64 / 10);
    EXPECT_TRUE(rowsDiffer);
}

TEST(TTwoPassQuantizer, withoutDitherAFlatGrayStaysOneIndex) {
    TTwoPassQuantizer quantizer(8, 2, TDither::dmNone);
    quantizer.setColorMapEntry(0, 0, 0, 0);
    quantizer.setColorMapEntry(1, 255, 255, 255);
    quantizer.setColorCount(2);
    quantizer.startMappingPass();
    std::vector<uint8_t> samples(8 * 3, 120);
    // The index buffer starts at 9, so any entry mapRow did not write would show up in the
    // comparison.
    std::vector<uint8_t> indexes(8, 9);
    quantizer.mapRow(samples.data(), indexes.data());
    EXPECT_EQ(indexes, std::vector<uint8_t>(8, 0));
}

namespace {

// The golden picture: 12 x 8 pixels of a blue-to-orange ramp with a red and
// a green patch, as C0, C1, C2 samples.
std::vector<uint8_t> goldenPicture() {
    std::vector<uint8_t> p(12 * 8 * 3);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 12; ++x) {
            uint8_t* s = &p[size_t(y * 12 + x) * 3];
            // C0 rises 20 per column and 5 per row. It peaks at 20 * 11 + 5 * 7 = 255, so the
            // uint8_t never wraps. C2 falls from 230 to 230 - 18 * 11 = 32.
            s[0] = uint8_t(20 * x + 5 * y);
            s[1] = uint8_t(60 + 12 * y);
            s[2] = uint8_t(230 - 18 * x);
            // The red patch covers columns 8 to 11 of rows 0 to 2 and overwrites the ramp there.
            if (x >= 8 && y < 3) {
                s[0] = 200;
                s[1] = uint8_t(30 + x);
                s[2] = 40;
            }
            // The green patch covers columns 0 to 2 of rows 5 to 7.
            if (x < 3 && y >= 5) {
                s[0] = 30;
                s[1] = uint8_t(180 + 5 * y);
                s[2] = uint8_t(60 + x);
            }
        }
    return p;
}

struct TQuantized {
    std::vector<std::array<uint8_t, 3>> palette;
    // Keeping palette and rows as values lets a failing comparison print both sides readably.
    std::vector<std::string> rows; // one digit or letter per index
};

char indexChar(uint8_t index) {
    // Indexes 0 to 9 become digits and 10 upward become letters from 'a', so index 15 prints as
    // 'f'.
    return index < 10 ? char('0' + index) : char('a' + index - 10);
}

// Runs the quantizer in its required order: histogram pass, selectColors, then reading the
// palette, then startMappingPass, then mapRow per row.
TQuantized runProduction(const std::vector<uint8_t>& picture, int32_t width, int32_t height, int32_t colours,
                         bool dither) {
    TTwoPassQuantizer quantizer(width, colours, dither ? TDither::dmFloydSteinberg : TDither::dmNone);
    quantizer.startHistogramPass();
    for (int32_t y = 0; y < height; ++y)
        quantizer.addHistogramRow(&picture[size_t(y * width) * 3], width);
    quantizer.selectColors();
    TQuantized result;
    for (int32_t i = 0; i < quantizer.getColorCount(); ++i)
        result.palette.push_back({quantizer.getColorMapEntry(0, i), quantizer.getColorMapEntry(1, i),
                                  quantizer.getColorMapEntry(2, i)});
    quantizer.startMappingPass();
    std::vector<uint8_t> indexes(static_cast<size_t>(width), 0);
    for (int32_t y = 0; y < height; ++y) {
        quantizer.mapRow(&picture[size_t(y * width) * 3], indexes.data());
        std::string row;
        for (uint8_t index : indexes)
            row += indexChar(index);
        result.rows.push_back(row);
    }
    return result;
}

// The reference quantizer needs no start calls. It takes histogram rows directly and maps after
// selectColors.
TQuantized runReference(const std::vector<uint8_t>& picture, int32_t width, int32_t height, int32_t colours,
                        bool dither) {
    qvtest::TReferenceQuantizer quantizer(width, colours, dither);
    for (int32_t y = 0; y < height; ++y)
        quantizer.addHistogramRow(&picture[size_t(y * width) * 3]);
    quantizer.selectColors();
    TQuantized result;
    for (int32_t i = 0; i < quantizer.colorCount(); ++i)
        result.palette.push_back(quantizer.color(i));
    std::vector<uint8_t> indexes(static_cast<size_t>(width), 0);
    for (int32_t y = 0; y < height; ++y) {
        quantizer.mapRow(&picture[size_t(y * width) * 3], indexes.data());
        std::string row;
        for (uint8_t index : indexes)
            row += indexChar(index);
        result.rows.push_back(row);
    }
    return result;
}

using TPalette = std::vector<std::array<uint8_t, 3>>;

} // namespace

// Palette and indexes of the golden picture, worked out by a separate
// implementation written from the algorithm's description.
TEST(TTwoPassQuantizerGolden, smallPictureExactPaletteAndIndexes) {
    const std::vector<uint8_t> picture = goldenPicture();
    const TPalette palette{{33, 85, 210}, {62, 182, 99},  {195, 44, 53},
                           {98, 91, 154}, {202, 140, 79}, {186, 108, 82}};

    // Plain and dithered runs must yield the same palette, since dithering only changes the
    // mapping pass.
    const TQuantized plain = runProduction(picture, 12, 8, 6, false);
    EXPECT_EQ(plain.palette, palette);
    EXPECT_EQ(plain.rows,
              (std::vector<std::string>{"000033332222", "000333332222", "000333352222", "000333355555",
                                        "000333555555", "111333555444", "111335544444", "111114444444"}));

    const TQuantized dithered = runProduction(picture, 12, 8, 6, true);
    EXPECT_EQ(dithered.palette, palette);
    EXPECT_EQ(dithered.rows,
              (std::vector<std::string>{"000033232222", "000033322222", "000333322222", "000333355255",
                                        "000333555555", "111134354544", "111131544444", "111131444444"}));
}

// Random pictures of clustered colours (many equal boxes, ties in the cut and
// in the nearest colours) agree with the separate implementation exactly.
TEST(TTwoPassQuantizerGolden, randomPicturesMatchTheSeparateImplementation) {
    // The fixed seed makes every round repeatable, and the failure messages name the round.
    std::mt19937 random(2024);
    for (int round = 0; round < 60; ++round) {
        // Widths range from 5 to 44 and heights from 1 to 12.
        const int32_t width = 5 + int32_t(random() % 40), height = 1 + int32_t(random() % 12);
        std::vector<uint8_t> picture(size_t(width * height) * 3);
        const int clusters = 1 + int(random() % 9);
        std::vector<std::array<int, 3>> centres(static_cast<size_t>(clusters), std::array<int, 3>{});
        for (auto& c : centres)
            c = {int(random() % 256), int(random() % 256), int(random() % 256)};
        // In about one round in three the spread is 0. Every pixel is then exactly a cluster
        // centre, which gives many equal boxes and ties. Otherwise each component is offset by up
        // to the spread and clamped to 0..255.
        const int spread = int(random() % 3) == 0 ? 0 : 1 + int(random() % 60);
        for (size_t i = 0; i < picture.size(); i += 3) {
            const auto& c = centres[random() % centres.size()];
            for (int k = 0; k < 3; ++k) {
                const int offset = spread == 0 ? 0 : int(random() % unsigned(2 * spread + 1)) - spread;
                picture[i + size_t(k)] = uint8_t(std::clamp(c[size_t(k)] + offset, 0, 255));
            }
        }
        const int32_t counts[] = {1, 2, 3, 5, 8, 16, 40, 256};
        // The counts include both accepted bounds, 1 and 256.
        const int32_t colours = counts[random() % std::size(counts)];
        for (bool dither : {false, true}) {
            const TQuantized expected = runReference(picture, width, height, colours, dither);
            const TQuantized actual = runProduction(picture, width, height, colours, dither);
            ASSERT_EQ(actual.palette, expected.palette) << "round " << round << " colours " << colours;
            ASSERT_EQ(actual.rows, expected.rows) << "round " << round << " dither " << dither;
        }
    }
}

// A colour map given in place of the cut (as the re-mapping of a frame to a
// new palette does) maps and dithers as the separate implementation does.
TEST(TTwoPassQuantizerGolden, givenColourMapMatchesTheSeparateImplementation) {
    std::mt19937 random(77);
    for (int round = 0; round < 20; ++round) {
        const int32_t width = 3 + int32_t(random() % 50), height = 1 + int32_t(random() % 8);
        std::vector<uint8_t> picture(size_t(width * height) * 3);
        for (uint8_t& sample : picture)
            sample = uint8_t(random());
        // The palette has between 1 and 256 random entries, and random pixels mostly fall between
        // them.
        TPalette palette(static_cast<size_t>(1 + random() % 256), std::array<uint8_t, 3>{});
        for (auto& entry : palette)
            entry = {uint8_t(random()), uint8_t(random()), uint8_t(random())};
        for (bool dither : {false, true}) {
            qvtest::TReferenceQuantizer reference(width, 256, dither);
            reference.setColorMap(palette);
            TTwoPassQuantizer production(width, 256, dither ? TDither::dmFloydSteinberg : TDither::dmNone);
            // The quantizer is built for 256 colours, but setColorCount limits mapping to the
            // entries given.
            production.setColorCount(int32_t(palette.size()));
            for (size_t i = 0; i < palette.size(); ++i)
                production.setColorMapEntry(int32_t(i), palette[i][0], palette[i][1], palette[i][2]);
            production.startMappingPass();
            std::vector<uint8_t> expected(static_cast<size_t>(width), 0),
                actual(static_cast<size_t>(width), 0);
            for (int32_t y = 0; y < height; ++y) {
                reference.mapRow(&picture[size_t(y * width) * 3], expected.data());
                production.mapRow(&picture[size_t(y * width) * 3], actual.data());
                // Comparing after each row also checks the dither error carried between rows.
                ASSERT_EQ(actual, expected) << "round " << round << " row " << y << " dither " << dither;
            }
        }
    }
}
