/*
 * Checks the colour, alpha-table, array and geometry helpers from apGlobalDefinitions. Some checks
 * use hand-worked values and others use a reference computed inside the test. The three alpha
 * tables are compared with exactMultiply over all 65536 index pairs, and rgbTablesEqual is
 * compared with an entry-by-entry colour check over seeded random tables. The remaining tests pin
 * byte layouts, the edge behaviour of the small converters, brush handle offsets, record sizes and
 * enumeration ordinals.
 */
#include "core/apGlobalDefinitions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

using namespace qv;
using namespace qv::apGlobalDefinitions;

// Exact integer form of r * c / 255 rounded half up (no entry is a tie).
static int exactMultiply(int r, int c) {
    // Adding 255 before dividing by 510 is floor(r * c / 255 + 1/2) in integers; for r = c = 128
    // it gives (32768 + 255) / 510 = 64, the nearest whole number to 64.25.
    return (2 * r * c + 255) / 510;
}

TEST(AlphaTables, knownEntries) {
    // The union is r + c - r * c / 255 rounded: 128 and 128 give 256 - 64 = 192, and 64 and 192
    // give 256 - 48 = 208; a full 255 stays 255 whatever the other value.
    EXPECT_EQ(alphaUnion(1, 1), 2);
    EXPECT_EQ(alphaUnion(128, 128), 192);
    EXPECT_EQ(alphaUnion(64, 192), 208);
    EXPECT_EQ(alphaUnion(0, 0), 0);
    EXPECT_EQ(alphaUnion(255, 0), 255);
    EXPECT_EQ(alphaUnion(255, 77), 255);

    // 200 * 100 / 255 is 78.4, so the product rounds to 78; 255 acts as one and keeps the other
    // operand (31 stays 31).
    EXPECT_EQ(alphaMultiply(128, 128), 64);
    EXPECT_EQ(alphaMultiply(200, 100), 78);
    EXPECT_EQ(alphaMultiply(255, 255), 255);
    EXPECT_EQ(alphaMultiply(255, 31), 31);
    EXPECT_EQ(alphaMultiply(0, 255), 0);

    // The result is c * (255 - r) / 255 rounded: 64 and 192 give 192 * 191 / 255 = 143.8, so 144;
    // a source alpha of 0 leaves the base unchanged.
    EXPECT_EQ(inverseAlphaUnion(128, 128), 64);
    EXPECT_EQ(inverseAlphaUnion(64, 192), 144);
    EXPECT_EQ(inverseAlphaUnion(100, 200), 122);
    EXPECT_EQ(inverseAlphaUnion(0, 200), 200);
}

TEST(AlphaTables, everyEntryMatchesItsFormula) {
    // All 256 by 256 index pairs; ASSERT stops at the first mismatch and the streamed pair names
    // it.
    for (int r = 0; r < 256; ++r) {
        for (int c = 0; c < 256; ++c) {
            const auto row = static_cast<uint8_t>(r);
            const auto col = static_cast<uint8_t>(c);
            ASSERT_EQ(alphaMultiply(row, col), exactMultiply(r, c)) << r << "," << c;
            // The union expectation is built from the product formula, so a wrong product entry
            // shows up here as well.
            ASSERT_EQ(alphaUnion(row, col), r + c - exactMultiply(r, c)) << r << "," << c;
            ASSERT_EQ(alphaUnion(row, col), alphaUnion(col, row));
            // Removing source alpha r from base alpha c leaves c * (255 - r) / 255.
            ASSERT_EQ(inverseAlphaUnion(row, col), exactMultiply(c, 255 - r)) << r << "," << c;
        }
    }
    // A source alpha of 255 removes any base alpha entirely, as c * 0 / 255 is 0.
    for (int c = 0; c < 256; ++c)
        EXPECT_EQ(inverseAlphaUnion(255, static_cast<uint8_t>(c)), 0);
}

// The dword and the four named bytes share storage: alpha is the top byte and blue the bottom one,
// so 0x80FF4010 splits into 0x80, 0xFF, 0x40 and 0x10.
TEST(TPixel, bytesOverlayTheDword) {
    const TPixel p = TPixel::fromDword(0x80FF4010);
    EXPECT_EQ(p.alpha, 0x80);
    EXPECT_EQ(p.red, 0xFF);
    EXPECT_EQ(p.green, 0x40);
    EXPECT_EQ(p.blue, 0x10);
    // A default pixel is all zero, and writing single bytes changes only those bytes of the dword.
    TPixel q;
    EXPECT_EQ(q.data, 0u);
    q.red = 1;
    q.alpha = 2;
    EXPECT_EQ(q.data, 0x02010000u);
}

TEST(ColorHelpers, packingAndSwapping) {
    // Red lands in the low byte and blue in the third; the red argument 0x112 keeps only its low
    // byte 0x12.
    EXPECT_EQ(makeRgb(0x112, 0x34, 0x56), 0x00563412u);
    uint8_t r, g, b;
    splitRgb(0xAA563412, r, g, b);
    EXPECT_EQ(r, 0x12);
    EXPECT_EQ(g, 0x34);
    EXPECT_EQ(b, 0x56);
    // The swaps exchange the low and third bytes and clear the top byte, so 0xFF123456 becomes
    // 0x00563412.
    EXPECT_EQ(rgbToBgr(0xFF123456), 0x00563412u);
    EXPECT_EQ(bgrToRgb(0x00563412), 0x00123456u);
    EXPECT_EQ(rgbEntryToBgr(0x01ABCDEF), 0x00EFCDABu);
    EXPECT_EQ(removeAlpha(0xFF123456), 0x00123456u);
    // The top byte is replaced by 0x01 while the low three bytes stay.
    EXPECT_EQ(toPaletteIndexColor(0xFF000007), 0x01000007u);
    // Only the three low bytes are compared; the top bytes may differ.
    EXPECT_TRUE(rgbEqual(0xFF123456, 0x00123456));
    EXPECT_FALSE(rgbEqual(0x00123456, 0x00123457));
}

TEST(ColorHelpers, rgbTables) {
    TRGBTable8 a{}, b{};
    // The entries differ only in their fourth byte (9 against 0), which does not count for
    // equality.
    a[7] = {1, 2, 3, 9};
    b[7] = {1, 2, 3, 0};
    EXPECT_TRUE(rgbTablesEqual(a, b));
    b[255].blue = 1;
    EXPECT_FALSE(rgbTablesEqual(a, b));

    std::array<uint8_t, 768> triplets{};
    // Triplets drop the fourth byte, so entry 7 starts at index 7 * 3 = 21.
    rgbTableToTriplets(a, triplets);
    EXPECT_EQ(triplets[21], 1);
    EXPECT_EQ(triplets[22], 2);
    EXPECT_EQ(triplets[23], 3);

    TByteArray8 levels{};
    for (int i = 0; i < 256; ++i)
        levels[i] = static_cast<uint8_t>(255 - i);
    // Each entry takes its level for red, green and blue: entry 7 gets 255 - 7 = 248, while its
    // fourth byte 9 is left as it was.
    grayRgbTable(levels, a);
    EXPECT_EQ(a[7], (TRGBTableEntry{248, 248, 248, 9}));

    // Clearing zeroes the fourth bytes too, which memcmp over all 1024 bytes checks.
    clearRgbTable(a);
    TRGBTable8 zero{};
    EXPECT_EQ(std::memcmp(a.data(), zero.data(), sizeof(TRGBTable8)), 0);
}

// Tables differing in one entry's colour (or only in entries' fourth bytes,
// which do not count), anywhere in the table, against a comparison of each
// entry's three colours.
TEST(ColorHelpers, tablesAreEqualExactlyWhenEveryEntrysColourIs) {
    // A fixed seed keeps the 4000 rounds the same on every run.
    std::mt19937 random(1024);
    for (int round = 0; round < 4000; ++round) {
        TRGBTable8 a{};
        for (auto& entry : a)
            entry = {uint8_t(random()), uint8_t(random()), uint8_t(random()), uint8_t(random())};
        TRGBTable8 b = a;
        // Zero to three edits; two edits may flip the same bit back, so the expected result is
        // recomputed below and not assumed from the edit count.
        const int changes = int(random() % 4);
        for (int c = 0; c < changes; ++c) {
            TRGBTableEntry& entry = b[random() % 256];
            switch (random() % 4) {
            case 0: entry.red ^= uint8_t(1u << (random() % 8)); break;
            case 1: entry.green ^= uint8_t(1u << (random() % 8)); break;
            case 2: entry.blue ^= uint8_t(1u << (random() % 8)); break;
            // XOR with 1 to 255 always changes the fourth byte, and that change must never make
            // the tables unequal.
            default: entry.padder ^= uint8_t(1 + random() % 255); break;
            }
        }
        bool expected = true;
        for (size_t i = 0; i < 256; ++i)
            expected = expected && a[i].red == b[i].red && a[i].green == b[i].green && a[i].blue == b[i].blue;
        ASSERT_EQ(rgbTablesEqual(a, b), expected) << "round " << round;
        ASSERT_EQ(rgbTablesEqual(b, a), expected) << "round " << round;
    }
    // The first and the last entry's last colour byte.
    TRGBTable8 a{}, b{};
    b[0].red = 1;
    EXPECT_FALSE(rgbTablesEqual(a, b));
    b[0].red = 0;
    b[255].blue = 128;
    EXPECT_FALSE(rgbTablesEqual(a, b));
    EXPECT_TRUE(rgbTablesEqual(a, a));
}

TEST(ColorHelpers, numbers) {
    EXPECT_EQ(clampToByte(-5), 0);
    EXPECT_EQ(clampToByte(300), 255);
    EXPECT_EQ(clampToByte(17), 17);
    // The percentage is truncated, not rounded: 254 * 100 / 255 is 99.6 yet gives 99, 128 gives
    // 50, and 0x1FF also gives 100.
    EXPECT_EQ(byteToPercent(255), 100);
    EXPECT_EQ(byteToPercent(128), 50);
    EXPECT_EQ(byteToPercent(1), 0);
    EXPECT_EQ(byteToPercent(254), 99);
    EXPECT_EQ(byteToPercent(0x1FF), 100);

    // Each character shifts the value by one hex digit and case does not matter; a non-hex
    // character such as G still shifts but adds nothing, so "1G" gives 0x10.
    EXPECT_EQ(hexTextToInt(""), 0u);
    EXPECT_EQ(hexTextToInt("1G"), 16u);
    EXPECT_EQ(hexTextToInt("ff"), 255u);
    EXPECT_EQ(hexTextToInt("DeadBeef"), 0xDEADBEEFu);
    EXPECT_EQ(hexTextToInt("123456789"), 0x23456789u); // wraps without a check

    // The distance is rounded to the nearest integer: the square root of 2 gives 1 and that of 8
    // (2.83) gives 3.
    EXPECT_EQ(getRoundedDistance({0, 0}, {3, 4}), 5);
    EXPECT_EQ(getRoundedDistance({0, 0}, {1, 1}), 1);
    EXPECT_EQ(getRoundedDistance({0, 0}, {2, 2}), 3);
    // The true distance of 4294967295 does not fit in int32 and comes back as the int32 maximum.
    EXPECT_EQ(getRoundedDistance({-2147483647 - 1, 0}, {2147483647, 0}), 2147483647);
}

TEST(ArrayHelpers, moveItem) {
    const std::vector<uint8_t> abcd{'a', 'b', 'c', 'd'};
    struct Case {
        int32_t first, target;
        const char* expected;
    };
    // The item at first is taken out and put back at target, so 0 to 2 turns abcd into bcad; an
    // index below 0 or at or past the size leaves the array unchanged, while target 3, the last
    // index, is accepted.
    const Case cases[] = {{0, 2, "bcad"}, {3, 1, "adbc"}, {1, 1, "abcd"}, {-1, 2, "abcd"},
                          {0, 4, "abcd"}, {0, 3, "bcda"}, {3, 0, "dabc"}};
    for (const auto& c : cases) {
        auto items = abcd;
        moveByteArrayItem(items, c.first, c.target);
        EXPECT_EQ(std::string(items.begin(), items.end()), c.expected) << c.first << "->" << c.target;
    }
    TWordArray words{10, 20, 30};
    moveWordArrayItem(words, 2, 0);
    EXPECT_EQ(words, (TWordArray{30, 10, 20}));
}

TEST(ArrayHelpers, getSegments) {
    // Runs of values that each exceed the previous one by exactly one become (start, count) pairs;
    // 2 after 10 starts a new run.
    EXPECT_EQ(getSegments({3, 4, 5, 9, 10, 2}), (TSegmentArray{{3, 3}, {9, 2}, {2, 1}}));
    EXPECT_EQ(getSegments({5}), (TSegmentArray{{5, 1}}));
    EXPECT_EQ(getSegments({1, 3, 5}), (TSegmentArray{{1, 1}, {3, 1}, {5, 1}}));
    EXPECT_TRUE(getSegments({}).empty());
    // INT32_MAX followed by INT32_MIN forms no run, so the next-value check does not wrap around.
    EXPECT_EQ(getSegments({2147483647, -2147483647 - 1}),
              (TSegmentArray{{2147483647, 1}, {-2147483647 - 1, 1}}));
}

TEST(TBrushHandle, objectOffset) {
    TBrushHandle handle;
    struct Case {
        TBrushHandleType type;
        TPoint expected;
    };
    const Case cases[] = {
        {TBrushHandleType::bhtTopLeft, {0, 0}},     {TBrushHandleType::bhtCenter, {2, 2}},
        {TBrushHandleType::bhtBottomRight, {4, 3}}, {TBrushHandleType::bhtCustom, {7, -1}},
        {TBrushHandleType::bhtTopRight, {4, 0}},    {TBrushHandleType::bhtBottomLeft, {0, 3}},
    };
    // For a 5 by 4 object the centre is (5 / 2, 4 / 2) = (2, 2) and the far corners use width - 1
    // and height - 1; the custom type returns customCenterOffset unchanged, even when it is
    // negative.
    handle.customCenterOffset = {7, -1};
    for (const auto& c : cases) {
        handle.handleType = c.type;
        EXPECT_EQ(handle.getObjectOffset(5, 4), c.expected) << static_cast<int>(c.type);
    }
}

TEST(TBrushHandle, objectOrigin) {
    TBrushHandle handle;
    const TFloatPoint at = TFloatPoint::from(10.0, 20.0);
    handle.handleType = TBrushHandleType::bhtCenter;
    // 10 - 2.5 = 7.5: floored to 7, rounded half away from zero to 8.
    EXPECT_EQ(handle.getObjectOrigin(at, 5, 4, false), (TPoint{7, 18}));
    // In y the result is 20 - 4 / 2 = 18 exactly, so floor and rounding agree.
    EXPECT_EQ(handle.getObjectOrigin(at, 5, 4, true), (TPoint{8, 18}));
    handle.handleType = TBrushHandleType::bhtCustom;
    handle.customCenterOffset = {2, 3};
    // Both expectations fit 10 - 2 - 0.5 = 7.5 and 20 - 3 - 0.5 = 16.5, floored to (7, 16) or
    // rounded to (8, 17).
    EXPECT_EQ(handle.getObjectOrigin(at, 5, 4, false), (TPoint{7, 16}));
    EXPECT_EQ(handle.getObjectOrigin(at, 5, 4, true), (TPoint{8, 17}));
    handle.handleType = TBrushHandleType::bhtBottomRight;
    EXPECT_EQ(handle.getObjectOrigin(at, 5, 4, false), (TPoint{6, 17}));
    handle.handleType = TBrushHandleType::bhtTopRight;
    // -0.5 floors to -1, not to 0 as truncation would.
    EXPECT_EQ(handle.getObjectOrigin(TFloatPoint::from(-0.5, 0.0), 1, 4, false), (TPoint{-1, 0}));
    EXPECT_EQ(handle.getObjectOrigin(TFloatPoint::asEmpty(), 5, 4, false), gUndefinedPoint);
}

TEST(TChannelBitDepthSettings, resetAndCompare) {
    TChannelBitDepthSettings s;
    // A default-constructed record is default, and reset restores that state after a field
    // changes.
    EXPECT_TRUE(s.isDefault());
    s.alphaBits = 1;
    EXPECT_FALSE(s.isDefault());
    EXPECT_FALSE(s.equals(TChannelBitDepthSettings{}));
    s.reset();
    EXPECT_TRUE(s.equals(TChannelBitDepthSettings{}));
}

TEST(SharedEnumerations, ordinalsFollowTheListedOrder) {
    // Pins the ordinals of selected enumerators, so reordering an enumeration fails here.
    EXPECT_EQ(static_cast<int>(TPaintMode::PMSelection), 33);
    EXPECT_EQ(static_cast<int>(TPaintMode::PMFormula), 4);
    EXPECT_EQ(static_cast<int>(TPaintMode::PMRub), 25);
    EXPECT_EQ(static_cast<int>(TToolIdentifier::tlMoveSelection), 42);
    EXPECT_EQ(static_cast<int>(TToolIdentifier::tlfloodfill), 14);
    EXPECT_EQ(static_cast<int>(TToolIdentifier::tlPickLayer), 30);
    EXPECT_EQ(static_cast<int>(TBrushHandleType::bhtBottomLeft), 5);
    EXPECT_EQ(static_cast<int>(TFrameLayerSelection::flsPredefined), 5);
    EXPECT_EQ(static_cast<int>(TExtendedMouseButton::embExtra2), 5);
    EXPECT_EQ(static_cast<int>(TColorTransportMode::ctmMove), 4);
}

TEST(SharedRecords, layouts) {
    // 256 entries of four bytes give 1024.
    EXPECT_EQ(sizeof(TRGBTable8), 1024u);
    EXPECT_EQ(sizeof(TByteArray16), 65536u);
    EXPECT_EQ(std::tuple_size_v<TDelays>, 10000u);
    EXPECT_EQ(std::tuple_size_v<TConvolutionMatrix>, 11u);
    EXPECT_EQ(gUndefinedPoint, (TPoint{2147483647, 2147483647}));
}
