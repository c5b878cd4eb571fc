/*
 * Tests for TBooleanMap, a one-bit-per-pixel map. It is stored row by row in a byte block, each
 * row padded to whole bytes, with the leftmost pixel in the most significant bit. Small maps are
 * drawn from strings with draw and read back with booleanMapRows, so expected contents are written
 * as pictures. Larger cases check the map's own queries and operations against pixel-by-pixel
 * formulas, on maps that randomMap fills from fixed seeds. Several tests fill the whole block
 * first, which also sets the padding bits past the width, to show that these tail bits never count
 * as pixels. Coordinates outside the map are clipped or ignored throughout.
 */
#include "core/apBooleanMap.h"

#include "support/qvTestBooleanMaps.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

using qv::TBooleanMap;
using qv::TFlipMode;
using qv::TRectangle;
using qv::TRotationMode;
using qvtest::booleanMapRows;

namespace {

TRectangle rect(int32_t l, int32_t t, int32_t w, int32_t h) {
    return TRectangle::fromValues(l, t, w, h);
}

// Rows of '#' (set) and '.' (clear), one string per row.
void draw(TBooleanMap& m, const std::vector<std::string>& rows) {
    // The width comes from the first row and the height from the row count. resize with false
    // keeps the bits when the size is unchanged, so on a map of the same shape draw only adds '#'
    // pixels and clears nothing.
    ASSERT_TRUE(m.resize(static_cast<int32_t>(rows[0].size()), static_cast<int32_t>(rows.size()), false));
    for (size_t y = 0; y < rows.size(); ++y)
        for (size_t x = 0; x < rows[y].size(); ++x)
            if (rows[y][x] == '#') m.setValue(static_cast<int32_t>(x), static_cast<int32_t>(y));
}

// A map of random rectangles and dots, reproducible from the seed.
void randomMap(TBooleanMap& m, int32_t w, int32_t h, unsigned seed, int shapes) {
    // The same seed always gives the same map, so a failing seed can be replayed.
    std::mt19937 rng(seed);
    ASSERT_TRUE(m.resize(w, h, false));
    // clear is needed because resize keeps the old bits when the size stays the same.
    m.clear();
    for (int i = 0; i < shapes; ++i) {
        // Positions run from -3 up to w and h, so some shapes fall partly or wholly outside the
        // map and exercise clipping. Sizes 0 to 6 include empty rectangles.
        std::uniform_int_distribution<int32_t> x(-3, w), y(-3, h), s(0, 6);
        // About one shape in three is a single pixel. Of the rectangles, one in four clears pixels
        // instead of setting them.
        if (rng() % 3 == 0)
            m.setValue(x(rng), y(rng));
        else
            m.fill(rect(x(rng), y(rng), s(rng), s(rng)), rng() % 4 != 0);
    }
}

// Bounding box of the set pixels inside area, relative to its corner, by brute force.
TRectangle bruteMinArea(const TBooleanMap& m, const TRectangle& area) {
    bool any = false;
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // getValue reads false outside the map, so areas that reach past the edges need no clipping
    // here.
    for (int32_t y = area.top; y < area.top + area.height; ++y)
        for (int32_t x = area.left; x < area.left + area.width; ++x)
            if (m.getValue(x, y)) {
                if (!any) {
                    x0 = x1 = x;
                    y0 = y1 = y;
                    any = true;
                }
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
    // With no set pixel, the result is the empty rectangle, just as getMinArea is expected to
    // return.
    if (!any) return TRectangle::emptyRectangle();
    // The box is relative to the area's corner. For example, a pixel at (5, 7) in an area starting
    // at (2, 3) gives (3, 4, 1, 1).
    return rect(x0 - area.left, y0 - area.top, x1 - x0 + 1, y1 - y0 + 1);
}

} // namespace

TEST(TBooleanMap, newMapIsFourByFourAndClear) {
    TBooleanMap m;
    EXPECT_EQ(m.getWidth(), 4);
    EXPECT_EQ(m.getHeight(), 4);
    // Rows are padded to whole bytes, so width 4 takes 8 bits per row.
    EXPECT_EQ(m.getInternalWidth(), 8);
    // The block holds one byte for each of the 4 rows, plus 8 extra bytes.
    EXPECT_EQ(m.getMemory().getSize(), 4 + 8);
    EXPECT_TRUE(m.isEmpty());
    // A new map reports that it still needs clearing; clear() turns this off.
    EXPECT_TRUE(m.getClearRequired());
    EXPECT_EQ(m.getSize(), rect(0, 0, 4, 4));
}

TEST(TBooleanMap, bitLayoutIsMostSignificantBitLeftmost) {
    TBooleanMap m;
    ASSERT_TRUE(m.resize(10, 3, false));
    // Width 10 rounds up to 16 bits, which is 2 bytes per row. Three rows plus the 8 extra bytes
    // give 14.
    EXPECT_EQ(m.getInternalWidth(), 16);
    EXPECT_EQ(m.getMemory().getSize(), 2 * 3 + 8);
    m.setValue(9, 0);
    // Pixel 9 of row 0 sits in byte 1 at offset 9 - 8 = 1 from the top bit, so the byte is 128 >>
    // 1 = 64.
    EXPECT_EQ(m.getMemory().getByte(1), 64);
    m.setValue(0, 1);
    // Row 1 starts at byte 2, and its pixel 0 is the top bit, 128.
    EXPECT_EQ(m.getMemory().getByte(2), 128);
    m.setValue(7, 2);
    // Row 2 starts at byte 4, 2 bytes per row times 2. Its pixel 7 is the lowest bit, 1.
    EXPECT_EQ(m.getMemory().getByte(4), 1);
    EXPECT_TRUE(m.getValue(9, 0));
    m.invertValue(9, 0);
    EXPECT_FALSE(m.getValue(9, 0));
    m.clearValue(0, 1);
    EXPECT_EQ(m.getMemory().getByte(2), 0);
}

TEST(TBooleanMap, pixelsOutsideTheMapAreIgnored) {
    TBooleanMap m;
    ASSERT_TRUE(m.resize(10, 2, false));
    // (15, 0) lies inside the padded row but beyond the width of 10, so it must be ignored like
    // the others.
    for (auto [x, y] : {std::pair{-1, 0}, {10, 0}, {0, -1}, {0, 2}, {15, 0}}) {
        m.setValue(x, y);
        m.invertValue(x, y);
        EXPECT_FALSE(m.getValue(x, y));
    }
    EXPECT_TRUE(m.isEmpty());
    EXPECT_EQ(m.getMemory().getByte(1), 0); // the tail bits of row 0 stay clear
}

TEST(TBooleanMap, rowTransferGivesBitValuesAndClipsLikeTheRowRule) {
    TBooleanMap m;
    ASSERT_TRUE(m.resize(12, 2, false));
    m.setValue(0, 1);
    m.setValue(1, 1);
    m.setValue(9, 1);
    uint8_t bytes[12];
    std::fill(std::begin(bytes), std::end(bytes), 0xEE);
    // getAsBytes writes one byte per pixel, holding that pixel's bit value within its own byte.
    // Pixel 0 gives 128, pixel 1 gives 64, and pixel 9 gives 64 because 9 mod 8 = 1.
    m.getAsBytes(0, 1, 12, bytes);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 12),
              (std::vector<uint8_t>{128, 64, 0, 0, 0, 0, 0, 0, 0, 64, 0, 0}));

    std::fill(std::begin(bytes), std::end(bytes), 0xEE);
    m.getAsBytes(-3, 1, 5, bytes); // pixels 0 and 1 into bytes 0 and 1
    EXPECT_EQ(bytes[0], 128);
    EXPECT_EQ(bytes[1], 64);
    EXPECT_EQ(bytes[2], 0xEE);
    m.getAsBytes(0, 2, 5, bytes); // row outside: untouched
    EXPECT_EQ(bytes[2], 0xEE);
    m.getAsBytes(10, 1, 5, bytes); // cut at the right edge
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(bytes[1], 0);
    EXPECT_EQ(bytes[2], 0xEE);

    uint32_t dwords[3] = {7, 7, 7};
    // Double words carry the same per-pixel bit values. Pixel 9 lands in dwords[1] as 64, and
    // pixel 8 is clear.
    m.getAsDoubleWords(8, 1, 3, dwords);
    EXPECT_EQ(dwords[1], 64u);
    EXPECT_EQ(dwords[0], 0u);

    const uint8_t in[5] = {1, 0, 255, 0, 1};
    m.setAsBytes(9, 0, 5, in); // only pixels 9..11 exist
    EXPECT_EQ(booleanMapRows(m)[0], ".........#.#");
    // Any nonzero input byte counts as set, so 1, 0, 255 ORs in pixels 0 and 2.
    m.logicOr(0, 0, 3, in);
    EXPECT_EQ(booleanMapRows(m)[0], "#.#......#.#");
    m.logicAnd(0, 0, 3, in + 1); // 0, 255, 0
    EXPECT_EQ(booleanMapRows(m)[0], ".........#.#");

    const uint8_t column[3] = {1, 1, 1};
    m.setAsBytesVertical(4, -1, 3, column); // clipped to rows 0 and 1
    uint8_t down[2] = {0, 0};
    m.getAsBytesVertical(4, 0, 2, down);
    // Pixel 4 is bit 3 of byte 0, so each row reads back as 8.
    EXPECT_EQ(down[0], 8);
    EXPECT_EQ(down[1], 8);
}

TEST(TBooleanMap, packedRowsUseTheMapsOwnLayout) {
    TBooleanMap m;
    ASSERT_TRUE(m.resize(12, 2, false));
    const uint8_t bits[2] = {0xA5, 0xF0};
    // The bits are already packed in the map's order. 0xA5 = 10100101 gives '#.#..#.#', and the
    // top four bits of 0xF0 fill pixels 8 to 11.
    m.setAsBits(0, 1, 12, bits);
    EXPECT_EQ(booleanMapRows(m)[1], "#.#..#.#####");
    uint8_t out[2] = {0, 0};
    m.getAsBits(0, 1, 40, out); // count cut to the width
    EXPECT_EQ(out[0], 0xA5);
    EXPECT_EQ(out[1], 0xF0);
    // Rows outside the map are refused rather than read or written past the block.
    m.setAsBits(0, 2, 12, bits);
    m.setAsBits(0, -1, 12, bits);
    uint8_t untouched[2] = {1, 2};
    m.getAsBits(0, 5, 12, untouched);
    EXPECT_EQ(untouched[0], 1);
    EXPECT_EQ(booleanMapRows(m)[0], "............");
}

TEST(TBooleanMap, resizeKeepsOrClearsContents) {
    TBooleanMap m;
    draw(m, {"#..", ".#.", "..#"});
    EXPECT_TRUE(m.resize(3, 3, false)); // same size: bits stay
    EXPECT_EQ(booleanMapRows(m), (std::vector<std::string>{"#..", ".#.", "..#"}));
    // With true, growing keeps the overlapping pixels and the new area is clear.
    EXPECT_TRUE(m.resize(5, 4, true));
    EXPECT_EQ(booleanMapRows(m), (std::vector<std::string>{"#....", ".#...", "..#..", "....."}));
    // Shrinking with true keeps the top-left part.
    EXPECT_TRUE(m.resize(2, 2, true));
    EXPECT_EQ(booleanMapRows(m), (std::vector<std::string>{"#.", ".#"}));
    // Same byte count, other shape: still cleared.
    m.fill();
    EXPECT_TRUE(m.resize(1, 2, false));
    EXPECT_TRUE(m.isEmpty());
    // Byte 0 being 0 shows the earlier fill was wiped, tail bits included.
    EXPECT_EQ(m.getMemory().getByte(0), 0);
}

TEST(TBooleanMap, widthsAboveTheRowBufferAreRefused) {
    TBooleanMap m;
    // kMaxWidth itself is allowed; one pixel more throws.
    ASSERT_TRUE(m.resize(TBooleanMap::kMaxWidth, 1, false));
    m.fill(rect(0, 0, TBooleanMap::kMaxWidth, 1), true);
    EXPECT_TRUE(m.isSet());
    try {
        m.resize(TBooleanMap::kMaxWidth + 1, 1, false);
        FAIL() << "no error raised";
    } catch (const std::runtime_error& e) {
        // The message quotes the refused width, kMaxWidth + 1, which is 32769.
        EXPECT_STREQ(e.what(), "Internal error: Bit mask width out of bounds ( 32769 )!");
    }
    EXPECT_EQ(m.getWidth(), TBooleanMap::kMaxWidth); // unchanged
    EXPECT_TRUE(m.isSet());
    // Copies wider than kMaxWidth return nullptr instead of throwing.
    EXPECT_EQ(m.createScaledCopy(TBooleanMap::kMaxWidth + 1, 1), nullptr);
    EXPECT_EQ(m.createCopy(rect(0, 0, 40000, 1)), nullptr);

    // A negative width fails and leaves a 0 by 0 empty map, from which a later resize still
    // succeeds.
    EXPECT_FALSE(m.resize(-1, 4, false));
    EXPECT_EQ(m.getWidth(), 0);
    EXPECT_EQ(m.getHeight(), 0);
    EXPECT_TRUE(m.isEmpty());
    EXPECT_TRUE(m.resize(3, 3, false));
}

TEST(TBooleanMap, fillInvertClearAndLimit) {
    TBooleanMap m;
    ASSERT_TRUE(m.resize(10, 3, false));
    // The row segment covers pixels -2 to 2, so only pixels 0 to 2 are set.
    m.fill(-2, 1, 5, true);
    EXPECT_EQ(booleanMapRows(m)[1], "###.......");
    // Rows -5 to 1 and columns 8 to 17 clip to rows 0 and 1, columns 8 and 9.
    m.fill(rect(8, -5, 10, 7), true);
    EXPECT_EQ(booleanMapRows(m), (std::vector<std::string>{"........##", "###.....##", ".........."}));
    m.invert();
    EXPECT_EQ(booleanMapRows(m)[1], "...#####..");
    // limit clears everything outside the rectangle. Here rows 1 to 5 clip to rows 1 and 2, and
    // columns 2 to 5 are kept.
    m.limit(rect(2, 1, 4, 5));
    EXPECT_EQ(booleanMapRows(m), (std::vector<std::string>{"..........", "...###....", "..####...."}));
    m.clear();
    EXPECT_FALSE(m.getClearRequired());
    EXPECT_TRUE(m.isEmpty());
    for (intptr_t i = 0; i < m.getMemory().getSize(); ++i)
        EXPECT_EQ(m.getMemory().getByte(i), 0);
    // A whole-block fill sets every byte, padding and the extra bytes included, so the last byte
    // is 0xFF.
    m.fill();
    EXPECT_EQ(m.getMemory().getByte(m.getMemory().getSize() - 1), 0xFF);
    EXPECT_TRUE(m.isSet());
}

TEST(TBooleanMap, minAreaMatchesBruteForce) {
    TBooleanMap m;
    EXPECT_EQ(m.getMinArea(), TRectangle::emptyRectangle());
    ASSERT_TRUE(m.resize(20, 12, false));
    m.setValue(5, 7);
    EXPECT_EQ(m.getMinArea(), rect(5, 7, 1, 1));
    // getCachedMinArea returns the same box once getMinArea has run.
    EXPECT_EQ(m.getCachedMinArea(), rect(5, 7, 1, 1));
    // Inside an area the box is relative to its corner: (5 - 2, 7 - 3).
    EXPECT_EQ(m.getMinArea(rect(2, 3, 10, 8)), rect(3, 4, 1, 1));
    // An area starting at column 6 misses the pixel in column 5.
    EXPECT_EQ(m.getMinArea(rect(6, 0, 10, 10)), TRectangle::emptyRectangle());

    // Tail bits set by a whole-block fill are no pixels.
    m.fill();
    m.fill(rect(0, 0, 20, 12), false);
    EXPECT_TRUE(m.isEmpty());
    EXPECT_EQ(m.getMinArea(), TRectangle::emptyRectangle());

    for (unsigned seed = 1; seed <= 60; ++seed) {
        // Widths 1 to 70 and heights 1 to 23 vary with the seed, crossing byte boundaries.
        const int32_t w = 1 + static_cast<int32_t>(seed * 7 % 70),
                      h = 1 + static_cast<int32_t>(seed * 5 % 23);
        // seed % 6 shapes are drawn, so some maps get none and stay empty.
        randomMap(m, w, h, seed, static_cast<int>(seed % 6));
        EXPECT_EQ(m.getMinArea(), bruteMinArea(m, m.getSize())) << seed;
        // The inner area drops a quarter of the width on the left, a fifth on the right and a
        // third of the height at the top.
        const TRectangle inner = rect(w / 4, h / 3, w - w / 4 - w / 5, h - h / 3);
        EXPECT_EQ(m.getMinArea(inner), bruteMinArea(m, inner)) << seed;
        EXPECT_EQ(m.isEmpty(), bruteMinArea(m, m.getSize()).isEmpty()) << seed;
        EXPECT_EQ(m.isEmpty(inner), bruteMinArea(m, inner).isEmpty()) << seed;
    }
}

TEST(TBooleanMap, contentQueries) {
    TBooleanMap m;
    EXPECT_FALSE(m.isRectangle()); // empty
    draw(m, {"......", ".###..", ".###..", "......"});
    EXPECT_TRUE(m.isRectangle());
    EXPECT_TRUE(m.isSet(rect(1, 1, 3, 2)));
    EXPECT_FALSE(m.isSet(rect(1, 1, 4, 2)));
    EXPECT_TRUE(m.isSet(rect(3, 3, 0, 5)));   // empty area
    EXPECT_FALSE(m.isSet(rect(-1, 1, 2, 1))); // reaches outside
    EXPECT_FALSE(m.isMixed(rect(1, 1, 3, 2)));
    EXPECT_TRUE(m.isMixed(rect(0, 0, 2, 2)));
    // An area wholly outside the map holds no pixels and is not mixed.
    EXPECT_FALSE(m.isMixed(rect(10, 10, 3, 3)));
    m.clearValue(3, 2); // L shape
    EXPECT_FALSE(m.isRectangle());

    // A tall area whose only clear pixel lies in its last row.
    TBooleanMap tall;
    ASSERT_TRUE(tall.resize(3, 40, false));
    tall.fill();
    tall.clearValue(1, 39);
    EXPECT_TRUE(tall.isMixed(tall.getSize()));
    // A single clear pixel in the last row is enough to make isSet fail.
    EXPECT_FALSE(tall.isSet());
    EXPECT_FALSE(tall.isEmpty());
}

TEST(TBooleanMap, equalsOtherComparesPixelsOnly) {
    TBooleanMap a, b;
    draw(a, {"#..#", ".##.", "#..#"});
    draw(b, {"#..#", ".##.", "#..#"});
    b.fill(); // tail bits differ ...
    b.fill(rect(0, 0, 4, 3), false);
    // The size is unchanged, so draw only adds pixels on top of the cleared area. The tail bits
    // stay set.
    draw(b, {"#..#", ".##.", "#..#"});
    // equalsOther ignores the padding bits.
    EXPECT_TRUE(a.equalsOther(b));
    b.invertValue(3, 2); // differs only in the last column
    EXPECT_FALSE(a.equalsOther(b));

    TBooleanMap part;
    draw(part, {".#", "#."});
    // The offset form compares part with the 2 by 2 window of a at that offset. At (2, 0) that
    // window reads '.#' and '#.'.
    EXPECT_TRUE(a.equalsOther(2, 0, part));
    EXPECT_TRUE(a.equalsOther(0, 1, part));
    EXPECT_FALSE(a.equalsOther(1, 0, part));
    EXPECT_FALSE(a.equalsOther(2, 1, part));
    EXPECT_FALSE(a.equalsOther(3, 1, part)); // does not fit
    EXPECT_FALSE(a.equalsOther(-1, 0, part));
}

TEST(TBooleanMap, minDifferenceIsEmptyWhenNothingDiffers) {
    TBooleanMap a, b;
    // Two new 4 by 4 maps differ nowhere.
    EXPECT_EQ(a.getMinDifference(b, rect(0, 0, 4, 4)), TRectangle::emptyRectangle());
    ASSERT_TRUE(a.resize(16, 10, false));
    ASSERT_TRUE(b.resize(16, 10, false));
    a.fill(rect(2, 2, 5, 5), true);
    b.fill(rect(2, 2, 5, 5), true);
    EXPECT_EQ(a.getMinDifference(b, a.getSize()), TRectangle::emptyRectangle());
    b.setValue(12, 3);
    b.clearValue(3, 6);
    b.setValue(9, 8);
    // The differences at (12, 3), (3, 6) and (9, 8) span x 3 to 12 and y 3 to 8, giving (3, 3, 10,
    // 6).
    EXPECT_EQ(a.getMinDifference(b, a.getSize()), rect(3, 3, 10, 6));
    // An area ending before row 7 and column 10 contains only the difference at (3, 6).
    EXPECT_EQ(a.getMinDifference(b, rect(0, 0, 10, 7)), rect(3, 6, 1, 1));
    EXPECT_EQ(a.getMinDifference(b, rect(0, 0, 3, 3)), TRectangle::emptyRectangle());
    TBooleanMap c;
    EXPECT_EQ(a.getMinDifference(c, a.getSize()), TRectangle::emptyRectangle()); // sizes differ
}

TEST(TBooleanMap, combiningPlacesTheOtherMap) {
    TBooleanMap m, other;
    draw(other, {"##", "#."});
    draw(m, {".....", ".....", "....."});
    m.add(-1, -1, other); // only other's pixel (1, 1) lands, and it is clear
    EXPECT_EQ(booleanMapRows(m), (std::vector<std::string>{".....", ".....", "....."}));
    m.add(4, 1, other); // cut at the right
    EXPECT_EQ(booleanMapRows(m), (std::vector<std::string>{".....", "....#", "....#"}));
    // The source rectangle picks other's second column, '#' then '.', and ORs it in at (0, 0).
    m.logicOr(0, 0, other, rect(1, 0, 1, 2));
    EXPECT_EQ(booleanMapRows(m), (std::vector<std::string>{"#....", "....#", "....#"}));
    // setValues copies other's clear pixels as well as its set ones over the 2 by 2 at (1, 1).
    m.setValues(1, 1, other, rect(0, 0, 2, 2));
    EXPECT_EQ(booleanMapRows(m), (std::vector<std::string>{"#....", ".##.#", ".#..#"}));
    // subtract clears m wherever other is set. Placed at (0, 1), that means (0, 1), (1, 1) and (0,
    // 2).
    m.subtract(0, 1, other);
    EXPECT_EQ(booleanMapRows(m), (std::vector<std::string>{"#....", "..#.#", ".#..#"}));

    TBooleanMap mask;
    draw(mask, {"#####", "#.#.#", "#####"});
    m.logicAnd(rect(0, 0, 3, 3), mask); // only columns 0..2 take part
    EXPECT_EQ(booleanMapRows(m), (std::vector<std::string>{"#....", "..#.#", ".#..#"}));
    // Mask row 1 is '#.#.#', and m's row 1 is set only where the mask is set, so nothing changes.
    m.logicAnd(rect(0, 1, 5, 1), mask);
    EXPECT_EQ(booleanMapRows(m), (std::vector<std::string>{"#....", "..#.#", ".#..#"}));
    TBooleanMap small;
    draw(small, {"#."});
    m.logicAnd(3, 1, small); // clears (4, 1) only
    EXPECT_EQ(booleanMapRows(m), (std::vector<std::string>{"#....", "..#..", ".#..#"}));
    // ORing over the whole map with the mask makes m equal to the mask.
    m.logicOr(rect(0, 0, 5, 3), mask);
    EXPECT_EQ(booleanMapRows(m), (std::vector<std::string>{"#####", "#.#.#", "#####"}));

    m.setValues(0, 0, m, rect(1, 1, 4, 2)); // a map combined with itself
    // The result equals placing a copy of the old pixels. Old row 1, columns 1 to 4 ('.#.#'),
    // becomes row 0, columns 0 to 3.
    EXPECT_EQ(booleanMapRows(m), (std::vector<std::string>{".#.##", "#####", "#####"}));
}

TEST(TBooleanMap, copiesCropAndScale) {
    TBooleanMap m;
    draw(m, {"#..#", ".##.", "...#"});
    // The copy takes the rectangle's size and the pixels inside it.
    auto copy = m.createCopy(rect(1, 1, 3, 2));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(booleanMapRows(*copy), (std::vector<std::string>{"##.", "..#"}));
    auto whole = m.createCopy();
    EXPECT_TRUE(whole->equalsOther(m));
    auto below = m.createCopy(rect(0, 2, 4, 3)); // rows past the bottom are clear
    EXPECT_EQ(booleanMapRows(*below), (std::vector<std::string>{"...#", "....", "...."}));

    // Scaling 4 by 3 to 8 by 6 doubles each pixel in both directions.
    auto scaled = m.createScaledCopy(8, 6);
    ASSERT_NE(scaled, nullptr);
    EXPECT_EQ(booleanMapRows(*scaled), (std::vector<std::string>{"##....##", "##....##", "..####..",
                                                                 "..####..", "......##", "......##"}));
    auto shrunk = m.createScaledCopy(2, 1);
    // The pixels are sampled, not ORed. Row 0 '#..#' has a set pixel in each half, yet only the
    // left result pixel is set.
    EXPECT_EQ(booleanMapRows(*shrunk), (std::vector<std::string>{"#."}));

    // crop keeps the rectangle's pixels and shrinks the map to that size.
    m.crop(rect(2, 0, 2, 3));
    EXPECT_EQ(booleanMapRows(m), (std::vector<std::string>{".#", "#.", ".#"}));
}

TEST(TBooleanMap, copiesAndCropsKeepPixelsInPlaceLeftOfTheMap) {
    TBooleanMap m;
    draw(m, {"#.#", ".#."});
    auto left = m.createCopy(rect(-3, 0, 6, 1));
    ASSERT_NE(left, nullptr);
    // A rectangle starting at -3 moves the pixels 3 places right in the copy; the part left of the
    // map stays clear.
    EXPECT_EQ(booleanMapRows(*left), (std::vector<std::string>{"...#.#"}));
    // Wider than the map on both sides, and above it.
    auto around = m.createCopy(rect(-2, -1, 7, 4));
    EXPECT_EQ(booleanMapRows(*around),
              (std::vector<std::string>{".......", "..#.#..", "...#...", "......."}));
    // Far to the left across a byte boundary.
    TBooleanMap wide;
    draw(wide, {"#........#"});
    auto far = wide.createCopy(rect(-11, 0, 22, 1));
    // Pixels 0 and 9 land at 11 and 20.
    EXPECT_EQ(booleanMapRows(*far), (std::vector<std::string>{"...........#........#."}));

    m.crop(rect(-1, 0, 3, 2));
    // Columns -1 to 1 are kept, so row 0 '#.#' becomes '.#.', with the set pixel still in its
    // place.
    EXPECT_EQ(booleanMapRows(m), (std::vector<std::string>{".#.", "..#"}));
}

TEST(TBooleanMap, flipMirrorsRowsOrColumns) {
    TBooleanMap m;
    draw(m, {"#..", "##.", "..#"});
    m.flip(TFlipMode::fmVertical); // odd height: middle row stays
    EXPECT_EQ(booleanMapRows(m), (std::vector<std::string>{"..#", "##.", "#.."}));
    m.flip(TFlipMode::fmHorizontal);
    EXPECT_EQ(booleanMapRows(m), (std::vector<std::string>{"#..", ".##", "..#"}));
    TBooleanMap wide;
    draw(wide, {"#........#.", "..#........"});
    // Width 11 is not a multiple of 8, so no padding bit may come into view. Pixel 0 moves to 10
    // and pixel 9 moves to 1.
    wide.flip(TFlipMode::fmHorizontal);
    EXPECT_EQ(booleanMapRows(wide), (std::vector<std::string>{".#........#", "........#.."}));
}

TEST(TBooleanMap, rotateTurnsByQuarters) {
    TBooleanMap m;
    draw(m, {"..#", "#.."}); // 3 by 2
    // A quarter turn swaps width and height. The new pixel (x, y) is the old (W - 1 - y, x), as
    // the loop below checks.
    m.rotate(TRotationMode::rm90);
    ASSERT_EQ(m.getWidth(), 2);
    ASSERT_EQ(m.getHeight(), 3);
    EXPECT_TRUE(m.getValue(0, 0)); // old (2, 0)
    EXPECT_EQ(booleanMapRows(m), (std::vector<std::string>{"#.", "..", ".#"}));
    m.rotate(TRotationMode::rm270);
    EXPECT_EQ(booleanMapRows(m), (std::vector<std::string>{"..#", "#.."}));
    // This 3 by 2 picture reads the same after a half turn.
    m.rotate(TRotationMode::rm180);
    EXPECT_EQ(booleanMapRows(m), (std::vector<std::string>{"..#", "#.."}));

    // Against the pixel formulas on larger, odd-sized maps.
    for (unsigned seed = 1; seed <= 8; ++seed) {
        TBooleanMap src;
        // Widths run from 8 to 43 and heights from 5 to 26, so half the seeds give odd widths.
        randomMap(src, 3 + static_cast<int32_t>(seed) * 5, 2 + static_cast<int32_t>(seed) * 3, seed, 12);
        const int32_t W = src.getWidth(), H = src.getHeight();
        for (TRotationMode r : {TRotationMode::rm90, TRotationMode::rm180, TRotationMode::rm270}) {
            TBooleanMap t;
            ASSERT_TRUE(t.assign(src));
            t.rotate(r);
            for (int32_t y = 0; y < t.getHeight(); ++y)
                for (int32_t x = 0; x < t.getWidth(); ++x) {
                    bool expected = false;
                    if (r == TRotationMode::rm90) expected = src.getValue(W - 1 - y, x);
                    if (r == TRotationMode::rm180) expected = src.getValue(W - 1 - x, H - 1 - y);
                    if (r == TRotationMode::rm270) expected = src.getValue(y, H - 1 - x);
                    ASSERT_EQ(t.getValue(x, y), expected)
                        << seed << " " << static_cast<int>(r) << " " << x << "," << y;
                }
        }
    }
}

TEST(TBooleanMap, enlargeGrowsByOnePixelInFourDirections) {
    TBooleanMap m;
    draw(m, {".....", ".....", "..#..", ".....", "....."});
    // enlarge sets the four direct neighbours of each set pixel, not the diagonal ones.
    m.enlarge();
    EXPECT_EQ(booleanMapRows(m), (std::vector<std::string>{".....", "..#..", ".###.", "..#..", "....."}));
    m.enlarge();
    EXPECT_EQ(booleanMapRows(m), (std::vector<std::string>{"..#..", ".###.", "#####", ".###.", "..#.."}));

    TBooleanMap edge;
    draw(edge, {"#.........", "..........", ".........#"});
    edge.enlarge();
    // At the edges, growth is clipped to the map.
    EXPECT_EQ(booleanMapRows(edge), (std::vector<std::string>{"##........", "#........#", "........##"}));

    // Set tail bits (from a whole-block fill) must not grow into the last column.
    TBooleanMap tail;
    ASSERT_TRUE(tail.resize(10, 2, false));
    tail.fill();
    // A fill with the map's own size clears the pixels but leaves the padding bits set.
    tail.fill(tail.getSize(), false);
    tail.enlarge();
    EXPECT_TRUE(tail.isEmpty());
}

TEST(TBooleanMap, hashFollowsTheBlock) {
    TBooleanMap a, b;
    ASSERT_TRUE(a.resize(30, 7, false));
    ASSERT_TRUE(b.resize(30, 7, false));
    // Two maps of equal size and content hash alike.
    EXPECT_EQ(a.getHash(), b.getHash());
    a.setValue(29, 6);
    const uint32_t changed = a.getHash();
    EXPECT_NE(changed, b.getHash());
    b.setValue(29, 6);
    EXPECT_EQ(changed, b.getHash());
    a.clearValue(29, 6);
    EXPECT_NE(a.getHash(), changed); // recomputed on every call
}

TEST(TBooleanMap, assignCopiesSizeAndBits) {
    TBooleanMap a, b;
    draw(a, {"#.#.#.#.#", ".#.#.#.#."});
    ASSERT_TRUE(b.assign(a));
    EXPECT_EQ(booleanMapRows(b), booleanMapRows(a));
    EXPECT_TRUE(b.getClearRequired());
    b.clear();
    EXPECT_TRUE(b.isEmpty());
    // Assigning a map to itself succeeds.
    EXPECT_TRUE(b.assign(b));
}

TEST(TBooleanMap, placementAndGrowthMatchPixelRules) {
    // Placements come from their own generator, fixed at 99, apart from the map seeds.
    std::mt19937 rng(99);
    for (unsigned seed = 1; seed <= 40; ++seed) {
        TBooleanMap target, source;
        randomMap(target, 5 + static_cast<int32_t>(seed % 19), 3 + static_cast<int32_t>(seed % 11), seed, 8);
        randomMap(source, 2 + static_cast<int32_t>(seed % 13), 2 + static_cast<int32_t>(seed % 7), seed + 500,
                  6);
        std::uniform_int_distribution<int32_t> pos(-6, 20), size(0, 12);
        const int32_t x = pos(rng), y = pos(rng);
        // Area corners run from -3 to 10 and sizes from 0 to 12. The area may therefore reach
        // outside the source, where its pixels read as clear.
        const TRectangle area = rect(pos(rng) / 2, pos(rng) / 2, size(rng), size(rng));
        for (int how = 0; how < 3; ++how) {
            TBooleanMap t;
            ASSERT_TRUE(t.assign(target));
            if (how == 0) t.add(x, y, source, area);
            if (how == 1) t.subtract(x, y, source, area);
            if (how == 2) t.setValues(x, y, source, area);
            for (int32_t ty = 0; ty < t.getHeight(); ++ty)
                for (int32_t tx = 0; tx < t.getWidth(); ++tx) {
                    // (i, j) is the target pixel's offset into the placed area. Only offsets
                    // inside area.width by area.height change the target, even where the area runs
                    // off the source.
                    const int32_t i = tx - x, j = ty - y;
                    const bool placed = i >= 0 && j >= 0 && i < area.width && j < area.height;
                    const bool s = placed && source.getValue(area.left + i, area.top + j);
                    bool expected = target.getValue(tx, ty);
                    if (placed && how == 0) expected = expected || s;
                    if (placed && how == 1) expected = expected && !s;
                    if (placed && how == 2) expected = s;
                    ASSERT_EQ(t.getValue(tx, ty), expected) << seed << " " << how << " " << tx << "," << ty;
                }
        }

        TBooleanMap grown;
        ASSERT_TRUE(grown.assign(target));
        grown.enlarge();
        for (int32_t ty = 0; ty < target.getHeight(); ++ty)
            for (int32_t tx = 0; tx < target.getWidth(); ++tx) {
                // A grown pixel is set if it or any of its four direct neighbours was set;
                // neighbours outside the map read as clear.
                const bool expected = target.getValue(tx, ty) || target.getValue(tx - 1, ty) ||
                                      target.getValue(tx + 1, ty) || target.getValue(tx, ty - 1) ||
                                      target.getValue(tx, ty + 1);
                ASSERT_EQ(grown.getValue(tx, ty), expected) << seed << " " << tx << "," << ty;
            }
    }
}

TEST(TBooleanMap, scansOfWideRowsMatchPixelRules) {
    // Rows over 80 pixels wide, with long runs of whole set and clear bytes,
    // reach the word-by-word skipping of the row scans; some maps have their
    // tail bits set by a whole-block fill.
    std::mt19937 rng(2024);
    auto pick = [&](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); };
    for (int round = 0; round < 300; ++round) {
        const int32_t w = pick(81, 300), h = pick(1, 6);
        TBooleanMap a;
        ASSERT_TRUE(a.resize(w, h, false));
        if (pick(0, 2) == 0) a.fill();
        for (int i = pick(0, 5); i > 0; --i)
            a.fill(rect(pick(-10, w), pick(-2, h), pick(0, w), pick(0, h)), pick(0, 2) != 0);
        for (int i = pick(0, 3); i > 0; --i)
            a.invertValue(pick(0, w - 1), pick(0, h - 1));
        TBooleanMap b;
        ASSERT_TRUE(b.assign(a));
        for (int i = pick(0, 3); i > 0; --i)
            b.invertValue(pick(0, w - 1), pick(0, h - 1));
        // The area may start left of and above the map, and may reach past its right and bottom
        // edges.
        const TRectangle area = rect(pick(-9, w), pick(-2, h), pick(0, w + 9), pick(0, h + 2));

        bool anySet = false, anyClear = false, allSet = true;
        TRectangle setBox, diffBox;
        for (int32_t y = area.top; y < area.top + area.height; ++y)
            for (int32_t x = area.left; x < area.left + area.width; ++x) {
                const bool inside = x >= 0 && y >= 0 && x < w && y < h;
                const bool v = a.getValue(x, y);
                // Pixels outside the map read as clear, so allSet turns false for any area that
                // reaches outside.
                allSet = allSet && v;
                // Only pixels inside the map count towards set, clear and the two boxes.
                if (!inside) continue;
                (v ? anySet : anyClear) = true;
                // setBox is relative to the area's corner and diffBox is in map coordinates,
                // matching getMinArea and getMinDifference.
                if (v) setBox.include(TRectangle::fromValues(x - area.left, y - area.top, 1, 1));
                if (v != b.getValue(x, y)) diffBox.include(TRectangle::fromValues(x, y, 1, 1));
            }
        SCOPED_TRACE(::testing::Message() << "round " << round << ", " << w << " x " << h);
        EXPECT_EQ(a.isEmpty(area), !anySet);
        EXPECT_EQ(a.isMixed(area), anySet && anyClear);
        EXPECT_EQ(a.isSet(area), allSet);
        EXPECT_EQ(a.getMinArea(area), setBox);
        EXPECT_EQ(a.getMinDifference(b, area), diffBox);
        // equalsOther must agree with an empty difference over the whole map.
        EXPECT_EQ(a.equalsOther(b), a.getMinDifference(b, a.getSize()).isEmpty());
    }
}
