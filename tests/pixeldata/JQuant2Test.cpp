#include "pixeldata/JQuant2.h"
#include "pixeldata/Quantize.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace qv;
using TDither = TTwoPassQuantizer::TDitherMode;

TEST(TTwoPassQuantizer, errorLimitTable) {
    const std::pair<int32_t, int32_t> cases[] = {
        {0, 0},     {1, 1},     {15, 15},   {16, 16},    {17, 17},    {18, 17}, {19, 18},
        {46, 31},   {47, 32},   {48, 32},   {200, 32},   {255, 32},   {-1, -1}, {-16, -16},
        {-17, -17}, {-18, -17}, {-47, -32}, {-200, -32}, {-255, -32},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(TTwoPassQuantizer::errorLimit(in), out) << in;
}

TEST(TTwoPassQuantizer, setupRefusesBadCountsWithTheirCodes) {
    struct Case {
        int32_t colours;
        int32_t components;
        int32_t code;
    };
    const Case cases[] = {{0, 3, 57}, {-5, 3, 57}, {257, 3, 58}, {300, 3, 58}, {16, 4, 48}, {16, 1, 48}};
    for (const Case& c : cases) {
        try {
            TTwoPassQuantizer quantizer(8, c.colours, TDither::dmNone, c.components);
            ADD_FAILURE() << "no error for " << c.colours << " colours, " << c.components << " components";
        } catch (const EJPEG& e) {
            EXPECT_EQ(e.getCode(), c.code);
            EXPECT_EQ(std::string(e.what()), "JPEG ERROR -- #" + std::to_string(c.code));
        }
    }
    EXPECT_NO_THROW(TTwoPassQuantizer(8, 1, TDither::dmNone));
    EXPECT_NO_THROW(TTwoPassQuantizer(8, 256, TDither::dmFloydSteinberg));
}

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
    quantizer.addHistogramRow(samples, 3);
    quantizer.selectColors();
    ASSERT_EQ(quantizer.getColorCount(), 1);
    // (4 + 2 * 20 + 1) div 3 = 15 for C0 and C2; (2 + 2 * 10 + 1) div 3 = 7 for C1.
    EXPECT_EQ(quantizer.getColorMapEntry(0, 0), 15);
    EXPECT_EQ(quantizer.getColorMapEntry(1, 0), 7);
    EXPECT_EQ(quantizer.getColorMapEntry(2, 0), 15);
}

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
        EXPECT_NEAR(quantizer.getColorMapEntry(0, k), samples[i * 3], 4);
        EXPECT_NEAR(quantizer.getColorMapEntry(1, k), samples[i * 3 + 1], 2);
        EXPECT_NEAR(quantizer.getColorMapEntry(2, k), samples[i * 3 + 2], 4);
    }
}

TEST(TTwoPassQuantizer, plainMappingPicksTheWeightedNearestColour) {
    TTwoPassQuantizer quantizer(3, 2, TDither::dmNone);
    quantizer.setColorMapEntry(0, 0, 0, 0);
    quantizer.setColorMapEntry(1, 255, 255, 255);
    quantizer.setColorCount(2);
    quantizer.startMappingPass();
    const uint8_t samples[] = {100, 100, 100, 140, 140, 140, 0, 255, 0};
    uint8_t indexes[3];
    quantizer.mapRow(samples, indexes);
    EXPECT_EQ(indexes[0], 0);
    EXPECT_EQ(indexes[1], 1);
    // C1 weighs 3, C0 and C2 together 2 + 1: green 255 is nearer white.
    EXPECT_EQ(indexes[2], 1);
}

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
    std::vector<uint8_t> indexes(8, 9);
    quantizer.mapRow(samples.data(), indexes.data());
    EXPECT_EQ(indexes, std::vector<uint8_t>(8, 0));
}
