/*
 * Tests that writing per-row spans, each an offset and a width placed from a rectangle's left and
 * top edges, into a boolean map sets only the pixels that land inside the map. The call also
 * returns the rectangle clipped to the map. With a mask, each written pixel takes the mask's bit
 * instead of being set. Two hand-traced cases fix the clipping, and a seeded random test compares
 * whole maps against the rule written pixel by pixel.
 */
#include "core/apScanlineArea.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "core/apBooleanMap.h"

using namespace qv;

namespace {

// A rectangle partly left of and above the map: only the parts of the spans
// inside the map are set.
TEST(ScanlineAreaToBooleanMap, writesOnlyTheVisiblePartsOfTheSpans) {
    TBooleanMap map;
    map.resize(6, 4, false);
    // One span per rectangle row, from row -1 down to row 3. Row 2, span {2, 4}, covers x 0 .. 3.
    // Row 1 lies wholly left of the map, so it writes nothing.
    const TScanlineAreaArray spans = {{0, 3}, {1, 5}, {0, 2}, {2, 4}, {0, 9}};
    const TRectangle clipped =
        scanlineAreaToBooleanMap(TRectangle::fromValues(-2, -1, 8, 5), spans, map, nullptr);
    // The rectangle covers x -2 .. 5 and y -1 .. 3. Clipped to the 6 x 4 map, that is x 0 .. 5 and
    // y 0 .. 3.
    EXPECT_EQ(clipped, TRectangle::fromValues(0, 0, 6, 4));
    // Row -1 is skipped with its span; row 0 (span {1, 5}) covers x -1 .. 3,
    // row 1 (span {0, 2}) only x -2 .. -1, row 3 (span {0, 9}) x -2 .. 6.
    std::vector<std::vector<int>> actual(4, std::vector<int>(6));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            actual[size_t(y)][size_t(x)] = map.getValue(x, y) ? 1 : 0;
    const std::vector<std::vector<int>> written = {
        {1, 1, 1, 1, 0, 0},
        {0, 0, 0, 0, 0, 0},
        {1, 1, 1, 1, 0, 0},
        {1, 1, 1, 1, 1, 1},
    };
    EXPECT_EQ(actual, written);
}

TEST(ScanlineAreaToBooleanMap, anAreaOutsideTheMapWritesNothing) {
    TBooleanMap map;
    map.resize(5, 5, false);
    const TRectangle clipped =
        scanlineAreaToBooleanMap(TRectangle::fromValues(-9, 1, 4, 2), {{0, 20}, {0, 20}}, map, nullptr);
    EXPECT_TRUE(clipped.isEmpty());
    EXPECT_TRUE(map.isEmpty());
}

// Against the rule written pixel by pixel, over random rectangles, spans,
// starting maps and masks.
TEST(ScanlineAreaToBooleanMap, matchesThePixelRuleOnRandomAreas) {
    // The fixed seed makes a failing round repeat on every run.
    std::mt19937 random(808);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    for (int round = 0; round < 300; ++round) {
        const int w = pick(1, 20), h = pick(1, 20);
        TBooleanMap map, mask;
        map.resize(w, h, false);
        mask.resize(w, h, false);
        const std::vector<int> emptyRow(static_cast<size_t>(w), 0);
        std::vector<std::vector<int>> expected(static_cast<size_t>(h), emptyRow);
        std::vector<std::vector<int>> maskBits(static_cast<size_t>(h), emptyRow);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // The comma operator sets the map pixel and its expected value together. About
                // half the pixels start set, and two thirds of the mask's bits are set.
                if (pick(0, 1)) map.setValue(x, y), expected[size_t(y)][size_t(x)] = 1;
                if (pick(0, 2)) mask.setValue(x, y), maskBits[size_t(y)][size_t(x)] = 1;
            }
        const bool withMask = round % 2 == 1;
        const TRectangle rect =
            TRectangle::fromValues(pick(-10, w + 2), pick(-10, h + 2), pick(1, 30), pick(1, 30));
        TScanlineAreaArray spans;
        for (int r = 0; r < rect.height; ++r)
            spans.push_back({pick(0, rect.width), pick(0, rect.width)});
        TRectangle expectedClip = rect;
        expectedClip.clip(map.getSize());
        // When the clip is empty, the rule expects nothing written, even where a span reaching
        // past the rectangle's right edge would land inside the map.
        if (!expectedClip.isEmpty())
            for (int r = 0; r < rect.height; ++r)
                for (int i = 0; i < spans[size_t(r)].width; ++i) {
                    const int px = rect.left + spans[size_t(r)].offset + i, py = rect.top + r;
                    if (px < 0 || py < 0 || px >= w || py >= h) continue;
                    // With a mask, a clear mask bit clears a pixel that was already set in the
                    // map.
                    expected[size_t(py)][size_t(px)] = withMask ? maskBits[size_t(py)][size_t(px)] : 1;
                }
        EXPECT_EQ(scanlineAreaToBooleanMap(rect, spans, map, withMask ? &mask : nullptr), expectedClip);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(map.getValue(x, y) ? 1 : 0, expected[size_t(y)][size_t(x)])
                    << "round " << round << " at " << x << ", " << y;
    }
}

} // namespace
