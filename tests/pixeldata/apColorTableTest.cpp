#include "pixeldata/apColorTable.h"
#include "pixeldata/apColorProcessing.h"
#include "support/qvCieLabCacheTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace qv;

namespace {

using CP = TColorProcessing;

class TColorTableSearch : public qvtest::TCieLabCacheTest {};
class TColorTableDerived : public qvtest::TCieLabCacheTest {};
class TColorTableEdit : public qvtest::TCieLabCacheTest {};
class TColorSorterOrder : public qvtest::TCieLabCacheTest {};

TRGBTableEntry rgb(int r, int g, int b) {
    return TRGBTableEntry{uint8_t(r), uint8_t(g), uint8_t(b), 0};
}

// A table of well-spread colours: entry i = (i, 7i mod 256, 255 - i).
TRGBTable8 spreadTable() {
    TRGBTable8 table{};
    for (int i = 0; i < 256; ++i)
        table[size_t(i)] = rgb(i, (i * 7) & 0xFF, 255 - i);
    return table;
}

TBoolArray8 flags(std::initializer_list<int> selected) {
    TBoolArray8 result{};
    for (int i : selected)
        result[size_t(i)] = true;
    return result;
}

TIntArray8 swapMap(std::initializer_list<std::pair<int, int>> moves) {
    TIntArray8 map;
    map.fill(-1);
    for (auto [to, from] : moves)
        map[size_t(to)] = from;
    return map;
}

std::array<int, 3> channels(const TColorTable& table, int index) {
    const TRGBTableEntry e = table.getColorEntry(uint8_t(index));
    return {e.red, e.green, e.blue};
}

} // namespace

TEST_F(TColorTableEdit, newTableIsBlackWithDefaultSettings) {
    TColorTable table;
    for (const TRGBTableEntry& e : table.rgbTable())
        EXPECT_EQ(e, rgb(0, 0, 0));
    EXPECT_FALSE(table.getGrayOnly());
    EXPECT_TRUE(table.getChannelBitDepthSettings().isDefault());
    EXPECT_EQ(table.getNearestColorCacheCount(), 0u);
    EXPECT_EQ(table.getRGBTablePtr(), &table.rgbTable());
}

TEST_F(TColorTableSearch, lowestIndexWinsATieAndTheTailSearchTheHighest) {
    TColorTable table;
    table.setPalette(spreadTable());
    table.setColorRGB(3, 10, 200, 30);
    table.setColorRGB(7, 10, 200, 30);
    EXPECT_EQ(table.getNearestColor(10, 200, 30, -1), 3);
    EXPECT_EQ(table.getNearestColor(TColorRGB(0x0AC81E), -1), 3);
    EXPECT_EQ(table.getNearestColor(rgb(10, 200, 30), -1), 3);
    EXPECT_EQ(table.findBestMatchFromTail(10, 200, 30), 7);
    // Skipping one exact match finds the other.
    EXPECT_EQ(table.getNearestColor(10, 200, 30, 3), 7);
}

TEST_F(TColorTableSearch, skipAndRangeAreHonoured) {
    TColorTable table;
    table.setPalette(spreadTable());
    const TRGBTableEntry e = table.getColorEntry(40);
    EXPECT_EQ(table.getNearestColor(e.red, e.green, e.blue, -1), 40);
    const uint8_t nextBest = table.getNearestColor(e.red, e.green, e.blue, 40);
    EXPECT_NE(nextBest, 40);
    // The next best of the whole table is the nearest once 40 is left out.
    for (int i = 0; i < 256; ++i)
        if (i != 40) {
            const TRGBTableEntry o = table.getColorEntry(uint8_t(i));
            EXPECT_GE(CP::getPerceivedDistance(e.red, e.green, e.blue, o.red, o.green, o.blue),
                      CP::getPerceivedDistance(e.red, e.green, e.blue, table.getColorEntry(nextBest).red,
                                               table.getColorEntry(nextBest).green,
                                               table.getColorEntry(nextBest).blue));
        }

    const uint8_t inRange = table.getNearestColor(e.red, e.green, e.blue, 100, 120, -1);
    EXPECT_GE(inRange, 100);
    EXPECT_LE(inRange, 120);
    // A range that holds only the skipped index, or none at all, answers its start.
    EXPECT_EQ(table.getNearestColor(e.red, e.green, e.blue, 5, 5, 5), 5);
    EXPECT_EQ(table.getNearestColor(e.red, e.green, e.blue, 20, 10, -1), 20);

    // HSB requests go through HSB to RGB.
    table.setColorRGB(200, 0, 255, 0);
    EXPECT_EQ(table.getNearestColorHsb(120, 100, 100, -1), 200);
    EXPECT_EQ(table.getNearestColorHsb(120, 100, 100, 0, 199, -1),
              table.getNearestColor(0, 255, 0, 0, 199, -1));
}

TEST_F(TColorTableSearch, cacheKeysAndInvalidation) {
    TColorTable table;
    table.setPalette(spreadTable());
    table.getNearestColor(1, 2, 3, -1);
    EXPECT_EQ(table.getNearestColorCacheCount(), 1u);
    table.getNearestColor(1, 2, 3, -1);
    EXPECT_EQ(table.getNearestColorCacheCount(), 1u);
    // Another skip or another range is another entry.
    table.getNearestColor(1, 2, 3, 0);
    table.getNearestColor(1, 2, 3, 0, 10, -1);
    EXPECT_EQ(table.getNearestColorCacheCount(), 3u);

    // The identical palette keeps the caches; any change empties them and
    // the next request is searched again.
    table.setPalette(spreadTable());
    EXPECT_EQ(table.getNearestColorCacheCount(), 3u);
    const uint8_t before = table.getNearestColor(1, 2, 3, -1);
    table.setColorRGB(250, 1, 2, 3);
    EXPECT_EQ(table.getNearestColorCacheCount(), 0u);
    EXPECT_NE(before, 250);
    EXPECT_EQ(table.getNearestColor(1, 2, 3, -1), 250);

    TRGBTable8 changed = spreadTable();
    changed[17] = rgb(9, 9, 9);
    table.setPalette(changed);
    EXPECT_EQ(table.getNearestColorCacheCount(), 0u);

    // Moving entries by deleting one is a change too.
    table.getNearestColor(9, 9, 9, -1);
    table.deleteColor(0);
    EXPECT_EQ(table.getNearestColorCacheCount(), 0u);
    EXPECT_EQ(table.getNearestColor(9, 9, 9, -1), 16);
}

TEST_F(TColorTableSearch, cacheEmptiesPastItsBound) {
    TColorTable table;
    for (int i = 0; i < 10000; ++i)
        table.getNearestColor(i & 0xFF, (i >> 8) & 0xFF, 0, 0, 0, -1);
    EXPECT_EQ(table.getNearestColorCacheCount(), 10000u);
    table.getNearestColor(255, 255, 255, 0, 0, -1);
    EXPECT_EQ(table.getNearestColorCacheCount(), 0u);
}

TEST_F(TColorTableSearch, alphaResolve) {
    TColorTable table;
    table.fillWithGrayRamp();
    table.setColorRGB(10, 255, 0, 0);
    // Without a skip index the alpha is ignored.
    EXPECT_EQ(table.getNearestColorAlphaResolve(0, 255, 0, 0, 0, 100, -1), 10);
    // With one, a low alpha gives the background and full alpha the colour.
    EXPECT_EQ(table.getNearestColorAlphaResolve(77, 255, 0, 0, 100, 100, 5), 77);
    EXPECT_EQ(table.getNearestColorAlphaResolve(77, 255, 0, 0, 255, 100, 5), 10);
    // In between the colour is blended over the background entry:
    // white at alpha 128 over black is 128 gray.
    EXPECT_EQ(table.getNearestColorAlphaResolve(0, 255, 255, 255, 128, 100, 5), 128);
    // The blend's nearest colour also skips the skip index.
    EXPECT_NE(table.getNearestColorAlphaResolve(0, 255, 255, 255, 128, 100, 128), 128);
}

TEST_F(TColorTableDerived, translucentColour) {
    TColorTable table;
    table.fillWithGrayRamp();
    table.setColorRGB(9, 2, 2, 2); // the same colour as entry 2
    // Percent 100 answers the first index without a search.
    EXPECT_EQ(table.getTranslucentColor(9, 255, 100, -1), 9);
    EXPECT_EQ(table.getTranslucentColor(0, 255, 50, -1), 128);
    EXPECT_EQ(table.getTranslucentColor(0, 255, 25, -1), 191);
    EXPECT_EQ(table.getProcessingCacheCount(), 2u);
}

TEST_F(TColorTableDerived, hslShiftsClampInsteadOfWrapping) {
    TColorTable table;
    table.setColorHSL(1, 350, 100, 50);
    table.setColorHSL(2, 20, 100, 50);
    table.setColorHSL(3, 0, 100, 50);
    int h, s, l;
    table.getColorHSL(1, h, s, l);
    ASSERT_EQ(h, 350);
    // Hue 350 + 30 searches with hue 360, which is nearest to hue 350 itself.
    EXPECT_EQ(table.getHueShiftedColor(1, 30, -1), 1);
    EXPECT_EQ(table.getHueShiftedColor(1, 30, 1), 2);

    TColorTable grays;
    grays.fillWithGrayRamp();
    // 50% lightness (128) plus 20 is 70%: grays 178 and 179 both have it,
    // the lower index wins.
    EXPECT_EQ(grays.getBrighterColor(128, 20, -1), 178);
    EXPECT_EQ(grays.getBrighterColor(128, -100, -1), 0);
    // No gray gets saturated: lightness 50 is gray 127 first.
    EXPECT_EQ(grays.getSaturationShiftedColor(128, 50, -1), 127);
    EXPECT_EQ(grays.getProcessingCacheCount(), 3u);
    // A percent too wide for the key field is searched every time.
    EXPECT_EQ(grays.getBrighterColor(0, 1000, -1), 254);
    EXPECT_EQ(grays.getProcessingCacheCount(), 3u);
}

TEST_F(TColorTableDerived, otherDerivedColours) {
    TColorTable table;
    table.fillWithGrayRamp();
    table.setColorRGB(1, 255, 0, 0);
    table.setColorRGB(2, 0, 255, 255);
    table.setColorRGB(3, 255, 255, 0);
    EXPECT_EQ(table.getInvertedColor(1, -1), 2);
    EXPECT_EQ(table.getDifferenceColor(1, 3, -1), table.getNearestColor(0, 255, 0, -1));
    EXPECT_EQ(table.getGrayColor(1, -1), 125);
    EXPECT_EQ(table.getBetweenColor(0, 255, 0.5, -1), 128); // 127.5 to even
    EXPECT_EQ(table.getBetweenColor(0, 255, 0.25, -1), 64); // 63.75
    // Hue and saturation of red with the brightness of gray 128 (50%).
    EXPECT_EQ(table.getColorized(1, 128, -1), table.getNearestColor(128, 0, 0, -1));
}

TEST_F(TColorTableEdit, writesAreRebittedUnlessGrayOnly) {
    TColorTable table;
    TChannelBitDepthSettings bits;
    bits.redBits = bits.greenBits = bits.blueBits = 4;
    table.setChannelBitDepthSettings(bits);
    table.setColorRGB(1, 200, 250, 3);
    EXPECT_EQ(channels(table, 1), (std::array{204, 255, 0}));
    table.setColorEntry(2, TRGBTableEntry{200, 0, 0, 77});
    EXPECT_EQ(table.getColorEntry(2), rgb(204, 0, 0)); // the fourth byte becomes 0
    // setPalette stores the bytes as they come.
    TRGBTable8 raw{};
    raw[0] = TRGBTableEntry{200, 100, 50, 9};
    table.setPalette(raw);
    EXPECT_EQ(table.getColorEntry(0), (TRGBTableEntry{200, 100, 50, 9}));

    table.setGrayOnly(true);
    table.setColorRGB(1, 200, 250, 3);
    EXPECT_EQ(channels(table, 1), (std::array{200, 250, 3}));
    table.setColorHSB(2, 120, 100, 100);
    EXPECT_EQ(channels(table, 2), (std::array{255, 255, 255}));
    table.setColorHSL(3, 240, 100, 25);
    EXPECT_EQ(channels(table, 3), (std::array{64, 64, 64}));
    // A gray table turns a palette into its red levels.
    table.setPalette(spreadTable());
    EXPECT_EQ(channels(table, 10), (std::array{10, 10, 10}));

    TColorTable colour;
    colour.setColorHSB(2, 120, 100, 100);
    EXPECT_EQ(colour.getColorRGB(2), TColorRGB(0x00FF00));
    EXPECT_EQ(colour.getWebColor(2), TColorRGB(0x00FF00));
}

TEST_F(TColorTableEdit, insertDeleteCopySwap) {
    TColorTable table;
    table.setPalette(spreadTable());
    const TRGBTableEntry removed = table.deleteColor(0);
    EXPECT_EQ(removed, rgb(0, 0, 255));
    EXPECT_EQ(table.getColorEntry(0), spreadTable()[1]);
    EXPECT_EQ(table.getColorEntry(254), spreadTable()[255]);
    EXPECT_EQ(table.getColorEntry(255), spreadTable()[255]); // held twice now

    table.setPalette(spreadTable());
    table.insertColor(255, rgb(1, 2, 3));
    EXPECT_EQ(table.getColorEntry(254), spreadTable()[254]);
    EXPECT_EQ(table.getColorEntry(255), rgb(1, 2, 3));
    table.insertColor(0, rgb(4, 5, 6));
    EXPECT_EQ(table.getColorEntry(0), rgb(4, 5, 6));
    EXPECT_EQ(table.getColorEntry(1), spreadTable()[0]);
    EXPECT_EQ(table.getColorEntry(255), spreadTable()[254]);

    table.setPalette(spreadTable());
    table.copy(3, 4);
    EXPECT_EQ(table.getColorEntry(4), spreadTable()[3]);
    table.swap(0, 255);
    EXPECT_EQ(table.getColorEntry(0), spreadTable()[255]);
    EXPECT_EQ(table.getColorEntry(255), spreadTable()[0]);
}

TEST_F(TColorTableEdit, includes) {
    TColorTable table;
    table.setPalette(spreadTable());
    TRGBTable8 other{};
    other[0] = spreadTable()[77];
    other[1] = spreadTable()[3];
    other[2] = rgb(1, 2, 3);
    EXPECT_TRUE(table.includes(other, 2));
    EXPECT_FALSE(table.includes(other, 3));
    EXPECT_TRUE(table.includes(other, 0));
}

TEST_F(TColorTableEdit, ramps) {
    TColorTable table;
    table.setColorRGB(10, 0, 0, 0);
    table.setColorRGB(20, 100, 200, 50);
    table.setColorRGB(30, 255, 0, 255);
    table.ramp(flags({10, 20, 30}));
    // The middle of three selected entries is the exact midpoint.
    EXPECT_EQ(channels(table, 20), (std::array{128, 0, 128}));

    TColorTable range;
    range.setColorRGB(0, 0, 0, 0);
    range.setColorRGB(4, 10, 20, 255);
    range.ramp(0, 5, 1);
    EXPECT_EQ(channels(range, 1), (std::array{2, 5, 64}));   // 2.5 and 63.75: halves to even
    EXPECT_EQ(channels(range, 2), (std::array{5, 10, 128})); // 127.5 to even
    EXPECT_EQ(channels(range, 3), (std::array{8, 15, 191}));
    // A length past the table is cut; lengths of 2 or less and a zero step do nothing.
    range.setColorRGB(255, 255, 255, 255);
    range.setColorRGB(253, 1, 1, 1);
    range.ramp(253, 100, 1);
    EXPECT_EQ(channels(range, 254), (std::array{128, 128, 128}));
    range.setColorRGB(254, 7, 7, 7);
    range.ramp(253, 2, 1);
    range.ramp(253, 3, 0);
    EXPECT_EQ(channels(range, 254), (std::array{7, 7, 7}));

    // HSV and HSL ramps interpolate the hue as a plain number.
    TColorTable hsv;
    hsv.setColorHSB(0, 0, 100, 100);
    hsv.setColorHSB(2, 240, 100, 100);
    hsv.RampHSV(0, 3, 1);
    EXPECT_EQ(hsv.getColorRGB(1), TColorRGB(0x00FF00));
    hsv.setColorHSL(5, 240, 100, 50);
    hsv.setColorHSL(7, 0, 100, 50);
    hsv.RampHSL(flags({5, 6, 7}));
    EXPECT_EQ(hsv.getColorRGB(6), TColorRGB(0x00FF00));
    hsv.setColorRGB(6, 0, 0, 0);
    hsv.RampHSV(flags({5, 6, 7}));
    EXPECT_EQ(hsv.getColorRGB(6), TColorRGB(0x00FF00));
    hsv.setColorRGB(1, 0, 0, 0);
    hsv.RampHSL(0, 3, 1);
    EXPECT_EQ(hsv.getColorRGB(1), TColorRGB(0x00FF00));
}

TEST_F(TColorTableEdit, flips) {
    TColorTable table;
    table.setPalette(spreadTable());
    const TIntArray8 map = table.flip(10, 13);
    EXPECT_EQ(map, swapMap({{10, 13}, {11, 12}, {12, 11}, {13, 10}}));
    EXPECT_EQ(table.getColorEntry(10), spreadTable()[13]);
    EXPECT_EQ(table.getColorEntry(12), spreadTable()[11]);

    table.setPalette(spreadTable());
    const TIntArray8 whole = table.flip(-1, 0);
    EXPECT_EQ(whole[0], 255);
    EXPECT_EQ(whole[255], 0);
    EXPECT_EQ(table.getColorEntry(0), spreadTable()[255]);
}

TEST_F(TColorTableEdit, flipHorizontalReversesTheFirstRunOfEachRow) {
    TColorTable table;
    table.setPalette(spreadTable());
    const TIntArray8 map = table.flipHorizontal(flags({2, 3, 4, 5, 20, 21}), 16);
    EXPECT_EQ(map, swapMap({{2, 5}, {3, 4}, {4, 3}, {5, 2}, {20, 21}, {21, 20}}));
    EXPECT_EQ(table.getColorEntry(2), spreadTable()[5]);
    EXPECT_EQ(table.getColorEntry(21), spreadTable()[20]);

    // Two runs in one row: only the first is reversed.
    table.setPalette(spreadTable());
    const TIntArray8 first = table.flipHorizontal(flags({1, 2, 6, 7, 8}), 16);
    EXPECT_EQ(first, swapMap({{1, 2}, {2, 1}}));
    EXPECT_EQ(table.getColorEntry(6), spreadTable()[6]);
    // A run does not continue into the next row.
    table.setPalette(spreadTable());
    EXPECT_EQ(table.flipHorizontal(flags({14, 15, 16}), 16), swapMap({{14, 15}, {15, 14}, {16, 16}}));
    EXPECT_EQ(table.flipHorizontal(flags({1, 2}), 0), swapMap({}));
}

TEST_F(TColorTableEdit, grayInvertFillAndRebit) {
    TColorTable table;
    table.setPalette(spreadTable());
    table.gray(flags({0}));
    EXPECT_EQ(channels(table, 0), (std::array{66, 66, 66}));
    EXPECT_EQ(table.getColorEntry(1), spreadTable()[1]);
    table.gray(-1, 0);
    for (int i = 0; i < 256; ++i) {
        const auto c = channels(table, i);
        EXPECT_TRUE(c[0] == c[1] && c[1] == c[2]);
    }

    table.setPalette(spreadTable());
    table.Invert(flags({0}));
    EXPECT_EQ(channels(table, 0), (std::array{255, 255, 0}));
    EXPECT_EQ(table.getColorEntry(1), spreadTable()[1]);
    table.Invert();
    EXPECT_EQ(channels(table, 0), (std::array{0, 0, 255}));
    EXPECT_EQ(channels(table, 1), (std::array{254, 248, 1}));

    table.fillRgb(flags({4, 9}), 1, 2, 3);
    EXPECT_EQ(channels(table, 9), (std::array{1, 2, 3}));
    EXPECT_EQ(channels(table, 5), (std::array{250, 220, 5}));

    table.createGrayRamp(2);
    EXPECT_EQ(channels(table, 63), (std::array{0, 0, 0}));
    EXPECT_EQ(channels(table, 64), (std::array{85, 85, 85}));
    EXPECT_EQ(channels(table, 255), (std::array{255, 255, 255}));

    table.fillWithGrayRamp();
    table.rebitChannels(1, 8, 8);
    EXPECT_EQ(channels(table, 127), (std::array{0, 127, 127}));
    EXPECT_EQ(channels(table, 128), (std::array{255, 128, 128}));
}

TEST_F(TColorTableEdit, applySwapMap) {
    TColorTable table;
    table.setPalette(spreadTable());
    TIntArray8 map = swapMap({{0, 5}, {5, 0}, {7, 7}, {9, 300}});
    table.applySwapMap(map);
    EXPECT_EQ(table.getColorEntry(0), spreadTable()[5]);
    EXPECT_EQ(table.getColorEntry(5), spreadTable()[0]);
    EXPECT_EQ(table.getColorEntry(7), spreadTable()[7]);
    EXPECT_EQ(table.getColorEntry(9), spreadTable()[9]); // outside the table: ignored
}

TEST_F(TColorSorterOrder, byColourRestartsFromWhiteAfterBlack) {
    TColorTable table;
    table.setColorRGB(0, 255, 255, 255);
    table.setColorRGB(1, 0, 0, 0);
    table.setColorRGB(2, 255, 0, 0);
    TColorSorterByColor sorter;
    sorter.applySelection(flags({0, 1, 2}));
    EXPECT_EQ(sorter.sort(table), swapMap({{0, 0}, {1, 2}, {2, 1}}));

    table.applySwapMap(sorter.sort(table));
    EXPECT_EQ(table.getColorRGB(1), TColorRGB(0xFF0000));
    EXPECT_EQ(table.getColorRGB(2), TColorRGB(0x000000));
}

TEST_F(TColorSorterOrder, byColourWholeTable) {
    // The whole-table sort: white first, black entries end chains.
    TColorTable table;
    table.setColorRGB(5, 255, 255, 255);
    table.setColorRGB(6, 250, 250, 250);
    table.sort();
    EXPECT_EQ(table.getColorRGB(0), TColorRGB(0xFFFFFF));
    EXPECT_EQ(table.getColorRGB(1), TColorRGB(0xFAFAFA));
    EXPECT_EQ(table.getColorRGB(2), TColorRGB(0x000000));
}

TEST_F(TColorSorterOrder, aSingleFlagSelectsEverything) {
    TColorTable table;
    table.fillWithGrayRamp();
    TColorSorterByBrightness sorter;
    sorter.applySelection(flags({3}));
    const TIntArray8 map = sorter.sort(table);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(map[size_t(i)], 255 - i);
    sorter.applySelection(flags({}));
    EXPECT_EQ(sorter.sort(table), map);
}

TEST_F(TColorSorterOrder, brightnessTiesFollowTheExchangeSort) {
    TColorTable table;
    table.setColorRGB(0, 100, 100, 100); // x
    table.setColorRGB(1, 100, 100, 100); // y, equal to x
    table.setColorRGB(2, 200, 200, 200); // z, brightest
    TColorSorterByBrightness sorter;
    sorter.applySelection(flags({0, 1, 2}));
    // z is exchanged with x first; x and y, being equal, then stay as they
    // are, so y ends before x (a stable sort would give z, x, y).
    EXPECT_EQ(sorter.sort(table), swapMap({{0, 2}, {1, 1}, {2, 0}}));
}

TEST_F(TColorSorterOrder, hueAndSaturationWithTolerances) {
    TColorTable table;
    table.setColorHSL(0, 200, 50, 50); // a
    table.setColorHSL(1, 100, 50, 50); // b
    table.setColorHSL(2, 102, 50, 70); // c: hue within 4 of b, same saturation, lighter
    table.setColorHSL(3, 101, 90, 50); // d: hue within 4 of b, more saturated
    int h[4], s[4], l[4];
    for (int i = 0; i < 4; ++i)
        table.getColorHSL(uint8_t(i), h[i], s[i], l[i]);
    ASSERT_EQ((std::array{h[1], h[2], h[3]}), (std::array{100, 102, 101}));
    ASSERT_EQ((std::array{s[1], s[2], s[3]}), (std::array{50, 50, 90}));

    // By hue: b, c and d are one hue; c (lighter) goes before b, d (more
    // saturated) after both; a comes last.
    TColorSorterByHue byHue;
    byHue.applySelection(flags({0, 1, 2, 3}));
    EXPECT_EQ(byHue.sort(table), swapMap({{0, 2}, {1, 1}, {2, 3}, {3, 0}}));

    // By saturation: d (90) last; among the 50s, b and c share a hue and c is
    // lighter, a has the largest hue.
    TColorSorterBySaturation bySaturation;
    bySaturation.applySelection(flags({0, 1, 2, 3}));
    EXPECT_EQ(bySaturation.sort(table), swapMap({{0, 2}, {1, 1}, {2, 0}, {3, 3}}));
}

// ---- The search against a plain loop over the entries

namespace {

// The search as a plain loop: every entry in the range but the skipped one
// measured through the colour distance, the first strictly nearer one kept.
uint8_t plainNearest(const TRGBTable8& table, int r, int g, int b, int start, int end, int skip) {
    uint8_t result = uint8_t(start);
    double best = 100000.0;
    for (int i = start; i <= end; ++i) {
        if (i == skip) continue;
        const TRGBTableEntry& e = table[size_t(i)];
        const double distance = CP::getPerceivedDistance(r, g, b, e.red, e.green, e.blue);
        if (distance < best) {
            best = distance;
            result = uint8_t(i);
        }
    }
    return result;
}

// The nearest entry of another colour than excluded, as a plain loop.
uint8_t plainNearestOtherThan(const TRGBTable8& table, int r, int g, int b, const TRGBTableEntry& excluded,
                              uint8_t notFound) {
    uint8_t result = notFound;
    double best = 100000.0;
    for (int i = 0; i < 256; ++i) {
        const TRGBTableEntry& e = table[size_t(i)];
        if (e.red == excluded.red && e.green == excluded.green && e.blue == excluded.blue) continue;
        const double distance = CP::getPerceivedDistance(r, g, b, e.red, e.green, e.blue);
        if (distance < best) {
            best = distance;
            result = uint8_t(i);
        }
    }
    return result;
}

// Random tables; the odd ones draw from a few colours only, so that many
// entries repeat a colour and searches end in ties.
TRGBTable8 randomTable(std::mt19937& random, bool fewColours) {
    std::vector<TRGBTableEntry> pool;
    for (int k = 0; k < 6; ++k)
        pool.push_back(rgb(int(random() % 256), int(random() % 256), int(random() % 256)));
    TRGBTable8 table{};
    for (TRGBTableEntry& e : table)
        e = fewColours ? pool[random() % pool.size()]
                       : rgb(int(random() % 256), int(random() % 256), int(random() % 256));
    return table;
}

// Mostly byte channels, now and then one outside (derived colours can ask for those).
int randomChannel(std::mt19937& random) {
    return random() % 16 == 0 ? int(random() % 700) - 200 : int(random() % 256);
}

int randomSkip(std::mt19937& random) {
    switch (random() % 4) {
    case 0:
        return -1;
    case 1:
        return random() % 2 == 0 ? 300 : -7;
    default:
        return int(random() % 256);
    }
}

// Every index the table answers against the plain loop over its current
// entries: each entry's own colour (an exact match, lowest index first) and
// random colours, with random skips and ranges.
void expectPlainSearchResults(TColorTable& table, std::mt19937& random, const std::string& what,
                              bool entryColours = true, int randomColours = 200) {
    const TRGBTable8 entries = table.rgbTable();
    for (int i = 0; entryColours && i < 256; ++i) {
        const TRGBTableEntry e = entries[size_t(i)];
        ASSERT_EQ(table.getNearestColor(e.red, e.green, e.blue, -1),
                  plainNearest(entries, e.red, e.green, e.blue, 0, 255, -1))
            << what << ", colour of entry " << i;
        // Leaving the entry out, or starting the range there, finds the next
        // entry of its colour where there is one.
        ASSERT_EQ(table.getNearestColor(e.red, e.green, e.blue, i),
                  plainNearest(entries, e.red, e.green, e.blue, 0, 255, i))
            << what << ", colour of entry " << i << " skipped";
        const int start = std::min(i + 1, 255);
        ASSERT_EQ(table.getNearestColor(e.red, e.green, e.blue, uint8_t(start), 255, -1),
                  plainNearest(entries, e.red, e.green, e.blue, start, 255, -1))
            << what << ", colour of entry " << i << " from " << start;
    }
    for (int n = 0; n < randomColours; ++n) {
        const int r = randomChannel(random), g = randomChannel(random), b = randomChannel(random);
        const int skip = randomSkip(random);
        int start = 0, end = 255;
        if (random() % 2 == 0) {
            start = int(random() % 256);
            end = int(random() % 256);
        }
        ASSERT_EQ(table.getNearestColor(r, g, b, uint8_t(start), uint8_t(end), skip),
                  plainNearest(entries, r, g, b, start, end, skip))
            << what << ", colour " << r << "," << g << "," << b << " skip " << skip << " range " << start
            << ".." << end;
    }
}

} // namespace

TEST_F(TColorTableSearch, searchAnswersAsThePlainLoopOverRandomTables) {
    std::mt19937 random(20261213);
    for (int round = 0; round < 12; ++round) {
        TColorTable table;
        table.setPalette(randomTable(random, round % 2 == 1));
        expectPlainSearchResults(table, random, "round " + std::to_string(round));
        // Searches answered from the table's cache agree as well.
        expectPlainSearchResults(table, random, "again, round " + std::to_string(round));
    }
}

TEST_F(TColorTableSearch, searchOfAnotherColourAnswersAsThePlainLoop) {
    std::mt19937 random(77);
    for (int round = 0; round < 24; ++round) {
        const TRGBTable8 entries = randomTable(random, round % 2 == 1);
        const TNearestColorSearch search(entries);
        for (int n = 0; n < 200; ++n) {
            const int r = randomChannel(random), g = randomChannel(random), b = randomChannel(random);
            const TRGBTableEntry excluded = entries[random() % 256];
            const uint8_t notFound = uint8_t(random() % 256);
            ASSERT_EQ(search.findNearestOtherThan(r, g, b, excluded, notFound),
                      plainNearestOtherThan(entries, r, g, b, excluded, notFound))
                << "round " << round << ", colour " << r << "," << g << "," << b;
        }
    }
    // A table of one colour leaves nothing else to find.
    TRGBTable8 single{};
    single.fill(rgb(5, 6, 7));
    EXPECT_EQ(TNearestColorSearch(single).findNearestOtherThan(0, 0, 0, rgb(5, 6, 7), 42), 42);
}

// After every kind of edit the search measures the new entries, never the
// ones it converted before the edit.
TEST_F(TColorTableSearch, searchFollowsEveryEditOfTheTable) {
    using TEdit = std::function<void(TColorTable&, std::mt19937&)>;
    auto anyIndex = [](std::mt19937& random) { return uint8_t(random() % 256); };
    auto selection = [](std::mt19937& random) {
        TBoolArray8 selected{};
        for (auto&& flag : selected)
            flag = random() % 3 == 0;
        return selected;
    };
    const std::vector<std::pair<std::string, TEdit>> edits = {
        {"setPalette", [](TColorTable& t, std::mt19937& r) { t.setPalette(randomTable(r, false)); }},
        {"setColorRGB",
         [&](TColorTable& t, std::mt19937& r) {
             t.setColorRGB(anyIndex(r), int(r() % 256), int(r() % 256), int(r() % 256));
         }},
        {"setColorEntry",
         [&](TColorTable& t, std::mt19937& r) {
             t.setColorEntry(anyIndex(r), rgb(int(r() % 256), int(r() % 256), int(r() % 256)));
         }},
        {"setColorHSB",
         [&](TColorTable& t, std::mt19937& r) {
             t.setColorHSB(anyIndex(r), int(r() % 360), int(r() % 101), int(r() % 101));
         }},
        {"setColorHSL",
         [&](TColorTable& t, std::mt19937& r) {
             t.setColorHSL(anyIndex(r), int(r() % 360), int(r() % 101), int(r() % 101));
         }},
        {"insertColor",
         [&](TColorTable& t, std::mt19937& r) {
             t.insertColor(anyIndex(r), rgb(int(r() % 256), int(r() % 256), int(r() % 256)));
         }},
        {"deleteColor", [&](TColorTable& t, std::mt19937& r) { t.deleteColor(anyIndex(r)); }},
        {"copy", [&](TColorTable& t, std::mt19937& r) { t.copy(anyIndex(r), anyIndex(r)); }},
        {"swap", [&](TColorTable& t, std::mt19937& r) { t.swap(anyIndex(r), anyIndex(r)); }},
        {"ramp", [](TColorTable& t, std::mt19937&) { t.ramp(10, 40, 1); }},
        {"ramp of a selection", [&](TColorTable& t, std::mt19937& r) { t.ramp(selection(r)); }},
        {"RampHSV", [](TColorTable& t, std::mt19937&) { t.RampHSV(60, 30, 1); }},
        {"RampHSV of a selection", [&](TColorTable& t, std::mt19937& r) { t.RampHSV(selection(r)); }},
        {"RampHSL", [](TColorTable& t, std::mt19937&) { t.RampHSL(100, 50, 2); }},
        {"RampHSL of a selection", [&](TColorTable& t, std::mt19937& r) { t.RampHSL(selection(r)); }},
        {"flip", [](TColorTable& t, std::mt19937&) { t.flip(-1, 0); }},
        {"flipHorizontal", [&](TColorTable& t, std::mt19937& r) { t.flipHorizontal(selection(r), 16); }},
        {"gray", [](TColorTable& t, std::mt19937&) { t.gray(0, 127); }},
        {"gray of a selection", [&](TColorTable& t, std::mt19937& r) { t.gray(selection(r)); }},
        {"Invert", [](TColorTable& t, std::mt19937&) { t.Invert(); }},
        {"Invert of a selection", [&](TColorTable& t, std::mt19937& r) { t.Invert(selection(r)); }},
        {"fillRgb",
         [&](TColorTable& t, std::mt19937& r) {
             t.fillRgb(selection(r), int(r() % 256), int(r() % 256), int(r() % 256));
         }},
        {"fillWithGrayRamp", [](TColorTable& t, std::mt19937&) { t.fillWithGrayRamp(); }},
        {"createGrayRamp", [](TColorTable& t, std::mt19937&) { t.createGrayRamp(3); }},
        {"rebitChannels", [](TColorTable& t, std::mt19937&) { t.rebitChannels(2, 3, 1); }},
        {"sort", [](TColorTable& t, std::mt19937&) { t.sort(); }},
        {"applySwapMap",
         [&](TColorTable& t, std::mt19937& r) {
             TIntArray8 map;
             for (auto& source : map)
                 source = r() % 2 == 0 ? -1 : int(r() % 256);
             t.applySwapMap(map);
         }},
    };
    std::mt19937 random(4242);
    for (const auto& [name, edit] : edits) {
        TColorTable table;
        table.setPalette(randomTable(random, false));
        // The entries are converted and searched before the edit...
        expectPlainSearchResults(table, random, "before " + name, false, 20);
        edit(table, random);
        // ...and the edit is seen by the very next search.
        expectPlainSearchResults(table, random, "after " + name, true, 60);
    }

    // A copy searches the same entries, and the edits of either stay its own.
    TColorTable table;
    table.setPalette(randomTable(random, false));
    expectPlainSearchResults(table, random, "original", false, 20);
    TColorTable copy = table;
    expectPlainSearchResults(copy, random, "copy", true, 20);
    copy.setColorRGB(0, 1, 2, 3);
    expectPlainSearchResults(copy, random, "edited copy", true, 20);
    expectPlainSearchResults(table, random, "original of the edited copy", true, 20);
    table.setColorRGB(255, 3, 2, 1);
    expectPlainSearchResults(table, random, "edited original", true, 20);
    expectPlainSearchResults(copy, random, "copy of the edited original", true, 20);
}
