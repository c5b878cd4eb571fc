/*
 * Tests of the selection helpers that work without a project. They convert a TBooleanMap to a
 * 1-bit platform bitmap and back, and select by transparency over TFramePlanes sources. drawRows
 * and bitmapRows show maps and bitmaps as rows of '#' and '.', so each expectation reads as a
 * picture. The SelectByTransparency fixture builds two 4 x 3 indexed-colour layers with two frames
 * each and draws only frame 2.
 */
#include "document/selection/apSelectionUtils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/apBooleanMap.h"
#include "document/selection/apPixelSelection.h"
#include "pixeldata/apFramePlanes.h"
#include "platform/apPlatformBitmap.h"
#include "support/qvTestBooleanMaps.h"
#include "support/qvTestFrames.h"

namespace qvtest_selection_utils {

using namespace qv;
using qvtest::booleanMapRows;

namespace {

using TRows = std::vector<std::string>;

void drawRows(TBooleanMap& map, const TRows& rows) {
    map.clear();
    for (size_t y = 0; y < rows.size(); ++y)
        for (size_t x = 0; x < rows[y].size(); ++x)
            if (rows[y][x] == '#') map.setValue(int32_t(x), int32_t(y));
}

TRows bitmapRows(const TPlatformBitmap& bitmap) {
    TRows rows;
    for (int32_t y = 0; y < bitmap.getHeight(); ++y) {
        std::string row;
        for (int32_t x = 0; x < bitmap.getWidth(); ++x)
            row += (bitmap.getScanline(y)[x / 8] >> (7 - x % 8) & 1) ? '#' : '.';
        rows.push_back(row);
    }
    return rows;
}

} // namespace

TEST(TSelectionUtils, maskBecomesAOneBitBitmapWithSelectedPixelsWhite) {
    TBooleanMap map;
    ASSERT_TRUE(map.resize(11, 2, false));
    drawRows(map, {"#.........#", ".#########."});
    // The spare bits after the last pixel are no pixels.
    map.getBits()[1] |= 0x1F;
    auto bitmap = TSelectionUtils::selectionTo1BppBitmap(map);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->getPixelFormat(), TPixelFormat::pf1bit);
    EXPECT_EQ(bitmapRows(*bitmap), (TRows{"#.........#", ".#########."}));
    // Byte 1 of row 0 covers pixels 8–15, and only pixel 10 is selected, so the byte is exactly
    // 0x20. The spare bits set in the map did not reach the bitmap.
    EXPECT_EQ(bitmap->getScanline(0)[1], 0x20);
    ASSERT_EQ(bitmap->getPalette().size(), 2u);
    // Index 0, black, is an unselected pixel, and index 1, white, is a selected one.
    EXPECT_EQ(bitmap->getPalette()[0], (TPaletteEntry{0, 0, 0, 0}));
    EXPECT_EQ(bitmap->getPalette()[1], (TPaletteEntry{255, 255, 255, 0}));

    TBooleanMap back;
    ASSERT_TRUE(back.resize(11, 2, false));
    back.clear();
    // Reading the bitmap into a cleared map of the same size gives back the original rows.
    EXPECT_TRUE(TSelectionUtils::fillSelectionFrom1BppBitmap(back, *bitmap));
    EXPECT_EQ(booleanMapRows(back), booleanMapRows(map));
}

TEST(TSelectionUtils, readingCopiesOnlyTheOverlapOfMaskAndBitmap) {
    TPlatformBitmap bitmap;
    ASSERT_TRUE(bitmap.setPixelFormat(TPixelFormat::pf1bit));
    ASSERT_TRUE(bitmap.setSize(5, 2));
    bitmap.getScanline(0)[0] = 0xF8; // #####
    bitmap.getScanline(1)[0] = 0x50; // .#.#.
    TBooleanMap map;
    ASSERT_TRUE(map.resize(13, 3, false));
    drawRows(map, {"......#######", "#############", "#############"});
    // Only the 5 x 2 overlap is overwritten, in both directions: row 0 gains pixels 0–4, and row 1
    // loses pixels 0, 2 and 4. Column 5 onward and row 2 keep their old pixels.
    EXPECT_TRUE(TSelectionUtils::fillSelectionFrom1BppBitmap(map, bitmap));
    EXPECT_EQ(booleanMapRows(map), (TRows{"#####.#######", ".#.#.########", "#############"}));

    TBooleanMap small;
    ASSERT_TRUE(small.resize(3, 1, false));
    small.clear();
    // A bitmap larger than the 3 x 1 map is read only over the overlap.
    EXPECT_TRUE(TSelectionUtils::fillSelectionFrom1BppBitmap(small, bitmap));
    EXPECT_EQ(booleanMapRows(small), (TRows{"###"}));
}

TEST(TSelectionUtils, bitmapsOfOtherFormatsAreRefused) {
    TPlatformBitmap bitmap;
    ASSERT_TRUE(bitmap.setPixelFormat(TPixelFormat::pf8bit));
    ASSERT_TRUE(bitmap.setSize(4, 4));
    TBooleanMap map;
    ASSERT_TRUE(map.resize(4, 4, false));
    drawRows(map, {"#...", "....", "....", "...#"});
    // A bitmap that is not 1-bit is refused, and the map is left untouched.
    EXPECT_FALSE(TSelectionUtils::fillSelectionFrom1BppBitmap(map, bitmap));
    EXPECT_EQ(booleanMapRows(map), (TRows{"#...", "....", "....", "...#"}));
}

class SelectByTransparency : public ::testing::Test {
protected:
    void SetUp() override {
        // Layer a: transparent colour 0 on the left half; layer b: opaque
        // only in the middle row.
        ASSERT_TRUE(FLayerA.setDimensions({TFrameContainerType::fctIndexedColor}, 4, 3, 2));
        ASSERT_TRUE(FLayerB.setDimensions({TFrameContainerType::fctIndexedColor}, 4, 3, 2));
        // Layer a has colour 0 in columns 0–1 and 5 in columns 2–3. Layer b has 9 in rows 0 and 2
        // and 1 in the middle row.
        qvtest::setFramePixels(*FLayerA.getFrame(TFrameContainerType::fctIndexedColor, 2),
                               {{0, 0, 5, 5}, {0, 0, 5, 5}, {0, 0, 5, 5}});
        qvtest::setFramePixels(*FLayerB.getFrame(TFrameContainerType::fctIndexedColor, 2),
                               {{9, 9, 9, 9}, {1, 1, 1, 1}, {9, 9, 9, 9}});
        // The selection has its size but stays off until the first selection switches it on.
        FSelection.resize(TPoint{4, 3});
    }

    TRows select(const std::vector<TTransparencySource>& sources, TSelectionModificationMode mode) {
        TSelectionUtils::selectByTransparency(FSelection, sources, mode);
        return booleanMapRows(*FSelection.getMap());
    }

    TFramePlanes FLayerA{false};
    TFramePlanes FLayerB{false};
    TPixelSelection FSelection;
};

TEST_F(SelectByTransparency, combinesTheOpaquePixelsOfEachLayer) {
    // Each source names frame planes, a frame index and the transparent colour: a hides colour 0
    // and b hides colour 9.
    const TTransparencySource a{&FLayerA, 2, 0}, b{&FLayerB, 2, 9};
    EXPECT_EQ(select({a}, TSelectionModificationMode::smmAdd), (TRows{"..##", "..##", "..##"}));
    EXPECT_TRUE(FSelection.getActive());
    // Add keeps a's columns 2–3 and adds b's middle row.
    EXPECT_EQ(select({b}, TSelectionModificationMode::smmAdd), (TRows{"..##", "####", "..##"}));
    EXPECT_EQ(select({b}, TSelectionModificationMode::smmSet), (TRows{"....", "####", "...."}));
    EXPECT_EQ(select({a, b}, TSelectionModificationMode::smmSet), (TRows{"..##", "####", "..##"}));
    // Remove takes b's middle row away and keeps a's pixels elsewhere.
    EXPECT_EQ(select({b}, TSelectionModificationMode::smmRemove), (TRows{"..##", "....", "..##"}));
    FSelection.selectAll();
    // From a full selection, and keeps only pixels opaque in both layers: columns 2–3 of the
    // middle row.
    EXPECT_EQ(select({a, b}, TSelectionModificationMode::smmAnd), (TRows{"....", "..##", "...."}));
}

TEST_F(SelectByTransparency, aLayerWhoseTransparentColourCoversTheFrameClearsAnAnd) {
    FSelection.selectAll();
    // Frame 1 of layer b is never drawn, and with transparent colour 0 none of its pixels counts
    // as opaque, so the and clears every pixel.
    EXPECT_EQ(select({{&FLayerB, 1, 0}}, TSelectionModificationMode::smmAnd), TRows(3, "...."));
}

// A layer without a transparent colour has no transparent pixel.
TEST_F(SelectByTransparency, aLayerWithoutTransparentColourIsOpaqueEverywhere) {
    // A transparent colour of −1 means no transparent colour, so every pixel of the frame is
    // selected.
    EXPECT_EQ(select({{&FLayerA, 2, -1}}, TSelectionModificationMode::smmSet), TRows(3, "####"));
    // A layer that is opaque everywhere does not narrow an and, so a's columns 2–3 remain.
    EXPECT_EQ(select({{&FLayerA, 2, 0}, {&FLayerB, 2, -1}}, TSelectionModificationMode::smmAnd),
              (TRows{"..##", "..##", "..##"}));
}

TEST_F(SelectByTransparency, alphaDecidesWhenTheLayerHasIt) {
    TFramePlanes layer(false);
    ASSERT_TRUE(
        layer.setDimensions({TFrameContainerType::fctIndexedColor, TFrameContainerType::fctAlpha}, 4, 3, 1));
    qvtest::setFramePixels(*layer.getFrame(TFrameContainerType::fctAlpha, 1),
                           {{0, 1, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 255}});
    // Only the alpha plane decides here: alpha values 1 and 255 both select their pixel, while the
    // undrawn colour plane and transparent colour 7 play no part.
    EXPECT_EQ(select({{&layer, 1, 7}}, TSelectionModificationMode::smmSet), (TRows{".#..", "....", "...#"}));
}

} // namespace qvtest_selection_utils
