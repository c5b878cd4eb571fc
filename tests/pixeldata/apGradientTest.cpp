/*
 * Unit tests for TGradient, a list of slots on an indexed-colour or alpha plane plus a hidden slot
 * that stands in when the list is empty. Most tests build a gradient with addSlots, which appends
 * key slots with a fixed palette index and automatic slots, then relinks them. They then call
 * update with a 256-entry RGB table, which fills the automatic slots with interpolated colours and
 * the nearest palette indexes. Calculated colours, distances and interpolated indexes are only
 * readable after update. The remaining tests cover lookups by position, halftone and fixed-pattern
 * dithering, searches, colour cycling, palette scrolling, flip, sort, copying, slot editing and
 * TFrame::remapColors.
 */
#include "pixeldata/apGradient.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/apBooleanMap.h"
#include "pixeldata/apColorTable.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apHalftonePattern.h"

namespace qvtest_gradient {

using qv::TFrameContainerType;
using qv::TGradient;
using qv::TGradientSlot;
using qv::THalftonePattern;
using qv::TPatternOrientation;
using qv::TRectangle;
using qv::TRGBTable8;
using qv::TRGBTableEntry;

namespace {

// Entry i is the gray (i, i, i), so an interpolated colour maps back to the palette index of the
// same number. For example, the colour 127 becomes index 127, which lets the tests compare indexes
// directly.
TRGBTable8 grayRamp() {
    TRGBTable8 table{};
    for (int i = 0; i < 256; ++i)
        table[i] = TRGBTableEntry{uint8_t(i), uint8_t(i), uint8_t(i), 0};
    return table;
}

// The fourth byte is 0, as in grayRamp, so EXPECT_EQ can compare whole entries.
TRGBTableEntry rgb(int r, int g, int b) {
    return TRGBTableEntry{uint8_t(r), uint8_t(g), uint8_t(b), 0};
}

// Appends slots: a value >= 0 is a key slot with that index, -1 an automatic slot.
void addSlots(TGradient& gradient, const std::vector<int>& slots) {
    // A value of -1 leaves the slot as addSlot created it. The tests later read such a slot's
    // paletteIndex as -1 until update fills it.
    for (int value : slots) {
        TGradientSlot* slot = gradient.addSlot();
        if (value >= 0) {
            slot->isKeyIndex = true;
            slot->paletteIndex = value;
        }
    }
    // Moving a slot onto its own place relinks with the values just set.
    if (!gradient.isEmpty()) gradient.moveSlot(gradient.getSlot(0), 0);
}

// Covers slots 0 to getLength() - 1 only, so the hidden slot never appears and an empty gradient
// gives an empty vector.
std::vector<int> paletteIndexes(const TGradient& gradient) {
    std::vector<int> result;
    for (int i = 0; i < gradient.getLength(); ++i)
        result.push_back(gradient.getSlot(i)->paletteIndex);
    return result;
}

// Black key, three automatic slots, white key, updated on a gray ramp.
TGradient blackToWhite() {
    TGradient gradient(TFrameContainerType::fctIndexedColor);
    addSlots(gradient, {0, -1, -1, -1, 255});
    gradient.update(grayRamp());
    // Returns through the copy constructor, so callers rely on a copy keeping the updated palette
    // indexes, colours and distances.
    return TGradient(gradient);
}

} // namespace

// A new gradient has no visible slots, and its getSlot(0) returns the hidden slot, whose palette
// index is 0.
TEST(TGradient, newGradientDefaults) {
    TGradient gradient(TFrameContainerType::fctAlpha);
    EXPECT_TRUE(gradient.isEmpty());
    EXPECT_EQ(gradient.speed, 25);
    EXPECT_EQ(gradient.getPlaneType(), TFrameContainerType::fctAlpha);
    EXPECT_FALSE(gradient.getId().empty());
    EXPECT_TRUE(gradient.getHiddenSlot()->isHiddenSlot());
    EXPECT_EQ(gradient.getHiddenSlot()->paletteIndex, 0);
    EXPECT_EQ(gradient.getSlot(0), gradient.getHiddenSlot());
    // With no visible slots, any position reads the hidden slot's index 0.
    EXPECT_EQ(gradient.getPaletteIndex(3), 0);
    // Each gradient draws its own id, so two fresh gradients never share one.
    EXPECT_NE(TGradient(TFrameContainerType::fctAlpha).getId(), gradient.getId());
}

// setRange creates one key slot per index from start to end inclusive, stepping by +1 or -1 to
// match the direction. Equal ends give a single slot.
TEST(TGradient, setRangeBuildsKeySlotsInEitherDirection) {
    TGradient gradient(TFrameContainerType::fctIndexedColor);
    gradient.setRange(10, 13);
    EXPECT_EQ(paletteIndexes(gradient), (std::vector<int>{10, 11, 12, 13}));
    EXPECT_TRUE(gradient.isRangeGradient());
    EXPECT_FALSE(gradient.hasAutoSlots());
    gradient.setRange(13, 10);
    EXPECT_EQ(paletteIndexes(gradient), (std::vector<int>{13, 12, 11, 10}));
    EXPECT_TRUE(gradient.isRangeGradient());
    gradient.setRange(5, 5);
    EXPECT_EQ(paletteIndexes(gradient), (std::vector<int>{5}));
}

// A gradient counts as a range only when every slot is a key and the indexes step by exactly one
// in a single direction. An empty list and a single slot both count.
TEST(TGradient, rangeFlagFollowsTheSlots) {
    struct Case {
        std::vector<int> slots;
        bool range;
    };
    const Case cases[] = {
        // 10, 11, 8 runs neither up nor down from the first slot, so it is no range.
        {{10, 11, 13}, false}, {{10, 11, 8}, false},  {{10, 9, 8}, true}, {{10, 11, 12}, true},
        {{-1, 11, 12}, false}, {{10, -1, 12}, false}, {{7}, true},        {{}, true},
    };
    for (const Case& c : cases) {
        TGradient gradient(TFrameContainerType::fctIndexedColor);
        addSlots(gradient, c.slots);
        EXPECT_EQ(gradient.isRangeGradient(), c.range) << "slots " << ::testing::PrintToString(c.slots);
    }
}

TEST(TGradient, updateInterpolatesTheAutomaticSlots) {
    TGradient gradient(TFrameContainerType::fctIndexedColor);
    addSlots(gradient, {0, -1, -1, -1, 255, -1});
    // Adding slots marks the gradient for recalculation, and update clears the mark.
    EXPECT_TRUE(gradient.getCalculationRequired());
    gradient.update(grayRamp());
    EXPECT_FALSE(gradient.getCalculationRequired());
    // Channels 0 + Trunc(255 * 1/4) and so on; the slot after the last key stays empty.
    EXPECT_EQ(paletteIndexes(gradient), (std::vector<int>{0, 63, 127, 191, 255, -1}));
    EXPECT_EQ(gradient.getSlot(2)->calculatedColor, rgb(127, 127, 127));
    EXPECT_EQ(gradient.getSlot(2)->colorFromPalette, rgb(127, 127, 127));
    // A slot without a palette index reads black from the table.
    EXPECT_EQ(gradient.getSlot(5)->colorFromPalette, rgb(0, 0, 0));
    // Rounded distances from the previous key's colour: sqrt(3) * 63 = 109.1 ...
    EXPECT_EQ(gradient.getSlot(1)->autoRampColorDistance, 109);
    EXPECT_EQ(gradient.getSlot(3)->autoRampColorDistance, 331);
    EXPECT_EQ(gradient.getSlot(4)->autoRampColorDistance, 442);
    // The key links of an automatic slot, and the different-colour links.
    EXPECT_EQ(gradient.getSlot(2)->previousKeySlot, gradient.getSlot(0));
    EXPECT_EQ(gradient.getSlot(2)->nextKeySlot, gradient.getSlot(4));
    EXPECT_EQ(gradient.getSlot(4)->nextKeySlot, gradient.getSlot(5));
    // A key slot is its own previous key. The last key links to the trailing automatic slot as its
    // next key.
    EXPECT_EQ(gradient.getSlot(0)->previousKeySlot, gradient.getSlot(0));
    // Every neighbour of slot 2 has a different colour, so its different-colour links are simply
    // its direct neighbours.
    EXPECT_EQ(gradient.getSlot(2)->nextDifferentSlot, gradient.getSlot(3));
    EXPECT_EQ(gradient.getSlot(2)->previousDifferentSlot, gradient.getSlot(1));
}

// The mid colour of keys (200, 0, 0) and (0, 0, 200) is (100, 0, 100). Entry 3 lies sqrt(10^2 +
// 10^2) = 14.1 from it. Entries 1 and 2, and every black entry, lie about 141 away, so index 3
// wins.
TEST(TGradient, updatePicksTheNearestPaletteEntryOfTheInterpolatedColour) {
    TRGBTable8 table{};
    table[1] = rgb(200, 0, 0);
    table[2] = rgb(0, 0, 200);
    table[3] = rgb(110, 0, 90); // close to the mid colour (100, 0, 100)
    TGradient gradient(TFrameContainerType::fctIndexedColor);
    addSlots(gradient, {1, -1, 2});
    gradient.update(table);
    EXPECT_EQ(gradient.getSlot(1)->paletteIndex, 3);
    EXPECT_EQ(gradient.getSlot(1)->calculatedColor, rgb(100, 0, 100));
    EXPECT_EQ(gradient.getSlot(1)->colorFromPalette, rgb(110, 0, 90));
}

TEST(TGradient, keyWithIndexOutsideThePaletteReadsBlack) {
    TGradient gradient(TFrameContainerType::fctIndexedColor);
    addSlots(gradient, {0, 255});
    // The indexes are set after addSlots so that update reads them as given. Neither 4000 nor -1
    // lies in 0..255.
    gradient.getSlot(1)->paletteIndex = 4000;
    gradient.getSlot(0)->paletteIndex = -1;
    gradient.update(grayRamp());
    EXPECT_EQ(gradient.getSlot(1)->colorFromPalette, rgb(0, 0, 0));
    EXPECT_EQ(gradient.getSlot(0)->colorFromPalette, rgb(0, 0, 0));
}

TEST(TGradient, normalisedLookups) {
    TGradient gradient = blackToWhite();
    EXPECT_EQ(gradient.getSlotNormalized(1.0), gradient.getLastSlot());
    EXPECT_EQ(gradient.getSlotNormalized(7.0), gradient.getLastSlot());
    EXPECT_EQ(gradient.getSlotNormalized(-0.1), gradient.getFirstSlot()); // -0.4 rounds to 0
    EXPECT_EQ(gradient.getSlotNormalized(-1.0), gradient.getHiddenSlot());
    EXPECT_EQ(gradient.getSlotNormalized(0.5), gradient.getSlot(2));
    EXPECT_EQ(gradient.getSlotNormalized(0.125), gradient.getSlot(1)); // 0.5 rounds away from zero
    // 0.75 * 4 = 3 selects slot 3, whose index is 191.
    EXPECT_EQ(gradient.getPaletteIndexScaled(0.75), 191);
    // Position 6 reads slot 1 (index 63), that is 6 taken modulo the five slots. Position -1 reads
    // 0, which here is the value of both the hidden slot and the first slot.
    EXPECT_EQ(gradient.getPaletteIndex(6), 63);
    EXPECT_EQ(gradient.getPaletteIndex(-1), 0);
}

// Without a pattern, the position t * 4 is truncated rather than rounded. For example, 0.39 * 4 =
// 1.56 selects slot 1 (index 63), and -3.0 falls back to index 0.
TEST(TGradient, halftoneLookupWithoutPatternTruncates) {
    TGradient gradient = blackToWhite();
    EXPECT_EQ(gradient.getPaletteIndexHalftone(0.0, 0, 0, nullptr), 0);
    EXPECT_EQ(gradient.getPaletteIndexHalftone(0.39, 0, 0, nullptr), 63);
    EXPECT_EQ(gradient.getPaletteIndexHalftone(1.0, 0, 0, nullptr), 255);
    EXPECT_EQ(gradient.getPaletteIndexHalftone(-3.0, 0, 0, nullptr), 0);
    TGradient empty(TFrameContainerType::fctIndexedColor);
    // An empty gradient returns the hidden slot whatever the position.
    EXPECT_EQ(empty.getSlotHalftone(0.5, 0, 0, nullptr), empty.getHiddenSlot());
}

// At t = 0.5 between keys 10 and 20, the 16 Bayer levels 0/16 to 15/16 each occur once. Half of
// the cells, 8, therefore pick the upper key. At 0 and 1 no mixing remains, so every cell picks an
// end key.
TEST(TGradient, halftoneLookupDithersBetweenAdjacentKeys) {
    TGradient gradient(TFrameContainerType::fctIndexedColor);
    addSlots(gradient, {10, 20});
    gradient.update(grayRamp());
    THalftonePattern bayer;
    bayer.setBayer4();
    int upper = 0;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const int index = gradient.getPaletteIndexHalftone(0.5, x, y, &bayer);
            ASSERT_TRUE(index == 10 || index == 20);
            upper += index == 20;
        }
    EXPECT_EQ(upper, 8);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(gradient.getPaletteIndexHalftone(0.0, x, y, &bayer), 10);
            EXPECT_EQ(gradient.getPaletteIndexHalftone(1.0, x, y, &bayer), 20);
        }
}

TEST(TGradient, halftoneLookupOverAutomaticSlots) {
    TGradient gradient = blackToWhite();
    THalftonePattern bayer;
    bayer.setBayer4();
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(gradient.getPaletteIndexHalftone(0.0, x, y, &bayer), 0);
            EXPECT_EQ(gradient.getPaletteIndexHalftone(1.0, x, y, &bayer), 255);
            const int middle = gradient.getPaletteIndexHalftone(0.5, x, y, &bayer);
            // Position 2 falls exactly on slot 2 (127), and the dither may pick that slot or the
            // one after it (191).
            EXPECT_TRUE(middle == 127 || middle == 191) << middle;
        }
}

// Keys 1 and 3 around the automatic slot 2: at t = 0.25 the colour step from
// the first key is 2 * 0.25 = 0.5, which rounds to even (0), so the colour
// there is the first key's own and every cell keeps index 1. Rounding the
// whole sum 1 + 0.5 would give 2 and push every cell onto the automatic slot.
TEST(TGradient, halftoneLookupRoundsOnlyTheStepFromTheFirstKey) {
    TGradient gradient(TFrameContainerType::fctIndexedColor);
    addSlots(gradient, {1, -1, 3});
    gradient.update(grayRamp());
    // Checks the premise of the comment above: the automatic slot gets 1 + Trunc((3 - 1) / 2) = 2
    // on the gray ramp.
    ASSERT_EQ(paletteIndexes(gradient), (std::vector<int>{1, 2, 3}));
    THalftonePattern bayer;
    bayer.setBayer4();
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(gradient.getPaletteIndexHalftone(0.25, x, y, &bayer), 1) << x << "," << y;
}

// With the vertical orientation the pixel row chooses among the four slots of setRange(10, 13)
// across the 8 rows of the area. Inverting mirrors the row. The pattern value decides only inside
// the transition zone between two slots.
TEST(TGradient, fixedPatternSplitsTheAreaAndMirrorsWhenInverted) {
    TGradient gradient(TFrameContainerType::fctIndexedColor);
    gradient.setRange(10, 13);
    THalftonePattern zeros;
    ASSERT_TRUE(zeros.resize(4, 4));
    const TRectangle area = TRectangle::fromValues(0, 0, 8, 8);
    // x stays 3 and the orientation stays vertical, so only the row, the inversion and the pattern
    // vary.
    const auto at = [&](int y, bool inverse, const THalftonePattern& pattern) {
        return gradient.getPaletteIndexFixedPattern(area, 3, y, inverse, &pattern,
                                                    TPatternOrientation::pdVertical);
    };
    EXPECT_EQ(at(0, false, zeros), 10);
    EXPECT_EQ(at(7, false, zeros), 13);
    // The first pixel row maps to the last slot when inverted.
    EXPECT_EQ(at(0, true, zeros), 13);
    EXPECT_EQ(at(7, true, zeros), 10);

    THalftonePattern ones;
    ASSERT_TRUE(ones.resize(4, 4));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            ones.setInt(x, y, 255);
    // Inside the transition zone between slots 0 and 1 a set pattern value picks slot 1.
    EXPECT_EQ(at(1, false, ones), 11);
    EXPECT_EQ(at(1, false, zeros), 10);
    // A zero-height area does not divide by zero: every row lies past the first zone.
    EXPECT_EQ(gradient.getPaletteIndexFixedPattern(TRectangle::fromValues(0, 0, 8, 0), 0, 5, false, &zeros,
                                                   TPatternOrientation::pdVertical),
              11);
    TGradient empty(TFrameContainerType::fctIndexedColor);
    // An empty gradient returns 0, the hidden slot's index.
    EXPECT_EQ(empty.getPaletteIndexFixedPattern(area, 0, 0, false, &zeros, TPatternOrientation::pdVertical),
              0);
}

// On the gray ramp, 190 lies nearest to index 200, which slots 1 and 2 both hold, so the earlier
// slot 1 wins. A range from 2 to 3 starts past slot 1 and finds slot 2. A reversed range searches
// nothing and returns the hidden slot.
TEST(TGradient, bestMatchPrefersTheEarliestOfEqualSlots) {
    TGradient gradient(TFrameContainerType::fctIndexedColor);
    addSlots(gradient, {5, 200, 200, 100});
    gradient.update(grayRamp());
    EXPECT_EQ(gradient.findBestMatchingEntry(rgb(190, 190, 190)), gradient.getSlot(1));
    EXPECT_EQ(gradient.findBestMatchingEntry(0, 0, 0), gradient.getSlot(0));
    EXPECT_EQ(gradient.findBestMatchingEntry(190, 190, 190, 2, 3), gradient.getSlot(2));
    EXPECT_EQ(gradient.findBestMatchingEntry(190, 190, 190, 3, 2), gradient.getHiddenSlot());
    // A range reaching past the list is cut to it.
    EXPECT_EQ(gradient.findBestMatchingEntry(190, 190, 190, 3, 99), gradient.getSlot(3));
    // Without a pattern, the halftone search matches the plain search.
    EXPECT_EQ(gradient.findBestMatchingEntryHalftone(190, 190, 190, 0, 0, nullptr), gradient.getSlot(1));
}

// Index 30 appears twice, so getPositionOfColor reports the first position and hasDistinctEntries
// is false. getNeighbourPaletteIndex starts from that position and moves by the step, clamped to
// the list. For example, 30 + 1 gives slot 2 (40), and 40 + 5 gives the last slot (30).
TEST(TGradient, neighboursAndPositions) {
    TGradient gradient(TFrameContainerType::fctIndexedColor);
    addSlots(gradient, {20, 30, 40, 30});
    EXPECT_EQ(gradient.getPositionOfColor(30), 1);
    EXPECT_EQ(gradient.getPositionOfColor(31), -1);
    EXPECT_FALSE(gradient.hasDistinctEntries());
    EXPECT_EQ(gradient.getNeighbourPaletteIndex(30, 1), 40);
    EXPECT_EQ(gradient.getNeighbourPaletteIndex(20, -1), 20);
    EXPECT_EQ(gradient.getNeighbourPaletteIndex(40, 5), 30);
    // On the indexed plane, an index not found in the list comes back unchanged.
    EXPECT_EQ(gradient.getNeighbourPaletteIndex(33, 1), 33);
    // 33 lies nearest to 30, whose first holder is slot 1.
    EXPECT_EQ(gradient.findNearestPaletteIndexSlot(33), gradient.getSlot(1));
    // Slot 2 is itself a key, so the search returns its own position.
    EXPECT_EQ(gradient.findNextKeySlotIndex(2), 2);

    TGradient alpha(TFrameContainerType::fctAlpha);
    addSlots(alpha, {0, 128, 255});
    // On the alpha plane a value between slots starts from the nearest slot.
    EXPECT_EQ(alpha.getNeighbourPaletteIndex(120, 1), 255);
    // An empty gradient has no nearest slot, so the lookup returns nullptr rather than the hidden
    // slot.
    EXPECT_EQ(TGradient(TFrameContainerType::fctAlpha).findNearestPaletteIndexSlot(3), nullptr);
}

// Automatic slots still holding -1 do not count as duplicates of each other. Giving one of them
// 255 duplicates the first key.
TEST(TGradient, distinctEntriesIgnoreEmptySlots) {
    TGradient gradient(TFrameContainerType::fctIndexedColor);
    addSlots(gradient, {255, -1, -1, 7});
    EXPECT_TRUE(gradient.hasDistinctEntries());
    gradient.getSlot(2)->paletteIndex = 255;
    EXPECT_FALSE(gradient.hasDistinctEntries());
}

// On three slots, stepping forward with wrapping visits 1, 2, 0, 1. Without wrapping it stops on
// the last slot. resetCycleIndex returns to position 0 and gives that slot's index.
TEST(TGradient, cyclingStepsAndTurnsAround) {
    TGradient gradient(TFrameContainerType::fctIndexedColor);
    gradient.setRange(40, 42);
    std::vector<int> positions;
    for (int i = 0; i < 4; ++i) {
        gradient.getCycledNextPaletteIndex(true);
        positions.push_back(gradient.getCurrentCycleIndex());
    }
    EXPECT_EQ(positions, (std::vector<int>{1, 2, 0, 1}));

    EXPECT_EQ(gradient.resetCycleIndex(), 40);
    EXPECT_EQ(gradient.getCycledNextPaletteIndex(false), 41);
    EXPECT_EQ(gradient.getCycledNextPaletteIndex(false), 42);
    EXPECT_EQ(gradient.getCycledNextPaletteIndex(false), 42);
    EXPECT_EQ(gradient.getCurrentCycleIndex(), 2);

    gradient.resetCycleIndex();
    // Stepping backward from position 0 wraps to the last slot (42) when wrapping is on. With
    // wrapping off it stays on the first slot (40).
    EXPECT_EQ(gradient.getCycledPreviousPaletteIndex(true), 42);
    EXPECT_EQ(gradient.getCycledPreviousPaletteIndex(true), 41);
    gradient.resetCycleIndex();
    EXPECT_EQ(gradient.getCycledPreviousPaletteIndex(false), 40);

    // setCycleIndex clamps to 0..2, the bounds of the three slots.
    gradient.setCycleIndex(9);
    EXPECT_EQ(gradient.getCurrentCycleIndex(), 2);
    gradient.setCycleIndex(-9);
    EXPECT_EQ(gradient.getCurrentCycleIndex(), 0);

    TGradient empty(TFrameContainerType::fctIndexedColor);
    // With no visible slots, every cycling call gives 0.
    EXPECT_EQ(empty.getCycledNextPaletteIndex(true), 0);
    EXPECT_EQ(empty.getCycledPreviousPaletteIndex(true), 0);
    EXPECT_EQ(empty.getCurrentCycleIndex(), 0);
}

// Scrolling rotates only table entries 16..19 by one place. A rising range moves the last colour
// to the front, a falling range moves the first colour to the back, and entries outside the range
// stay put.
TEST(TGradient, paletteScrollRotatesTheRangeByOneEntry) {
    const TRGBTableEntry a = rgb(1, 0, 0), b = rgb(2, 0, 0), c = rgb(3, 0, 0), d = rgb(4, 0, 0);
    TRGBTable8 table = grayRamp();
    table[16] = a;
    table[17] = b;
    table[18] = c;
    table[19] = d;
    const TRGBTable8 start = table;

    TGradient up(TFrameContainerType::fctIndexedColor);
    up.setRange(16, 19);
    up.scrollGradientColors(table);
    EXPECT_EQ(table[16], d);
    EXPECT_EQ(table[17], a);
    EXPECT_EQ(table[18], b);
    EXPECT_EQ(table[19], c);
    EXPECT_EQ(table[15], start[15]);
    EXPECT_EQ(table[20], start[20]);

    table = start;
    TGradient down(TFrameContainerType::fctIndexedColor);
    down.setRange(19, 16);
    down.scrollGradientColors(table);
    EXPECT_EQ(table[16], b);
    EXPECT_EQ(table[17], c);
    EXPECT_EQ(table[18], d);
    EXPECT_EQ(table[19], a);

    // Only range gradients scroll.
    table = start;
    TGradient other(TFrameContainerType::fctIndexedColor);
    addSlots(other, {16, 18, 19});
    other.scrollGradientColors(table);
    EXPECT_EQ(table, start);
}

// Flip reverses the slot order and renumbers slotIndex. It resets the cycle position, which was 1
// after one step, to 0. autoRampColorDistance stays with the position rather than with the moved
// slot.
TEST(TGradient, flipReversesSlotsButKeepsDistancesByPosition) {
    TGradient gradient = blackToWhite();
    gradient.getCycledNextPaletteIndex(true);
    std::vector<int> distances;
    for (int i = 0; i < gradient.getLength(); ++i)
        distances.push_back(gradient.getSlot(i)->autoRampColorDistance);
    gradient.flip();
    EXPECT_EQ(paletteIndexes(gradient), (std::vector<int>{255, 191, 127, 63, 0}));
    EXPECT_EQ(gradient.getCurrentCycleIndex(), 0);
    for (int i = 0; i < gradient.getLength(); ++i) {
        EXPECT_EQ(gradient.getSlot(i)->autoRampColorDistance, distances[i]);
        EXPECT_EQ(gradient.getSlot(i)->slotIndex, i);
    }
}

// The brightness sorter orders the slots from brightest to darkest on the gray ramp. The slots
// move as objects: the pointer to slot 1 is afterwards slot 0.
TEST(TGradient, sortOrdersTheSlotsBySorter) {
    TGradient gradient(TFrameContainerType::fctIndexedColor);
    addSlots(gradient, {40, 200, 10, 90});
    gradient.update(grayRamp());
    TGradientSlot* brightest = gradient.getSlot(1);
    qv::TColorSorterByBrightness sorter;
    gradient.sort(sorter);
    EXPECT_EQ(paletteIndexes(gradient), (std::vector<int>{200, 90, 40, 10}));
    // The slot objects themselves are kept.
    EXPECT_EQ(gradient.getSlot(0), brightest);
}

// equals compares content, including the key flag and the title, whose comparison distinguishes
// letter case. A copy gets its own id and its own slot objects. assign restores equality.
TEST(TGradient, copiesAreEqualButKeepTheirOwnId) {
    TGradient gradient = blackToWhite();
    gradient.title = "Skin";
    gradient.cycleEnabled = true;
    TGradient copy(gradient);
    EXPECT_TRUE(copy.equals(gradient));
    EXPECT_NE(copy.getId(), gradient.getId());
    for (int i = 0; i < copy.getLength(); ++i)
        EXPECT_NE(copy.getSlot(i), gradient.getSlot(i));
    copy.getSlot(2)->isKeyIndex = true;
    EXPECT_FALSE(copy.equals(gradient));
    copy.assign(gradient);
    EXPECT_TRUE(copy.equals(gradient));
    copy.title = "skin";
    EXPECT_FALSE(copy.equals(gradient));
}

// Moving a slot renumbers slotIndex. insertSlot adds an automatic slot with no index, and
// removeSlot ignores positions outside the list.
TEST(TGradient, slotEditsRelink) {
    TGradient gradient(TFrameContainerType::fctIndexedColor);
    addSlots(gradient, {1, 2, 3});
    TGradientSlot* last = gradient.getSlot(2);
    gradient.moveSlot(last, 0);
    EXPECT_EQ(paletteIndexes(gradient), (std::vector<int>{3, 1, 2}));
    EXPECT_EQ(last->slotIndex, 0);
    EXPECT_EQ(gradient.indexOfSlot(last), 0);
    gradient.insertSlot(1);
    EXPECT_EQ(paletteIndexes(gradient), (std::vector<int>{3, -1, 1, 2}));
    EXPECT_TRUE(gradient.hasAutoSlots());
    gradient.removeSlot(-1);
    gradient.removeSlot(7);
    EXPECT_EQ(gradient.getLength(), 4);
    gradient.removeSlot(0);
    EXPECT_EQ(paletteIndexes(gradient), (std::vector<int>{-1, 1, 2}));
    // After the removal, the automatic slot's next key is the new slot 1, so removeSlot relinks.
    EXPECT_EQ(gradient.getSlot(0)->nextKeySlot, gradient.getSlot(1));
    // fixateAutoSlots turns the automatic slots into keys, so none remain.
    gradient.fixateAutoSlots();
    EXPECT_FALSE(gradient.hasAutoSlots());
    gradient.clear();
    EXPECT_TRUE(gradient.isEmpty());
    EXPECT_EQ(gradient.getFirstSlot(), gradient.getHiddenSlot());
}

// On a gray palette with keys 20 and 180, each pixel moves to the palette index of the nearest
// key. For example, 10 and 5 become 20, while 200 and 250 become 180. With 0 as the third argument
// the pixels of value 0 keep their value, and the palette stays as it was.
TEST(TFrame, remapColorsMovesPixelsOntoTheGradient) {
    qv::TFrame frame;
    ASSERT_TRUE(frame.resize(4, 2));
    const TRGBTable8 gray = grayRamp();
    frame.setPalette(gray, qv::TFramePaletteStorageMode::fpsOverrideBackup);
    const uint8_t pixels[8] = {10, 200, 0, 250, 10, 200, 0, 5};
    frame.setPixels(0, 0, pixels, 4);
    frame.setPixels(0, 1, pixels + 4, 4);

    TGradient gradient(TFrameContainerType::fctIndexedColor);
    addSlots(gradient, {20, 180});
    gradient.update(gray);

    qv::TFrame whole;
    ASSERT_TRUE(whole.assign(frame));
    whole.remapColors(gradient, nullptr, 0);
    const std::vector<int> expected = {20, 180, 0, 180, 20, 180, 0, 20};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(whole.getPixel(i % 4, i / 4), expected[i]) << i;
    EXPECT_EQ(*whole.getRgbTablePtr(), gray);

    // Only pixels inside the mask change.
    qv::TBooleanMap mask;
    // Only cells (3, 0) and (0, 1) are set, so only 250 and the second-row 10 change.
    ASSERT_TRUE(mask.resize(4, 2, false));
    mask.setValue(3, 0);
    mask.setValue(0, 1);
    qv::TFrame masked;
    ASSERT_TRUE(masked.assign(frame));
    masked.remapColors(gradient, &mask, -1);
    const std::vector<int> maskedExpected = {10, 200, 0, 180, 20, 200, 0, 5};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(masked.getPixel(i % 4, i / 4), maskedExpected[i]) << i;

    // An empty gradient, or a nearest slot without palette index, leaves pixels alone.
    qv::TFrame untouched;
    ASSERT_TRUE(untouched.assign(frame));
    untouched.remapColors(TGradient(TFrameContainerType::fctIndexedColor), nullptr, -1);
    TGradient unset(TFrameContainerType::fctIndexedColor);
    addSlots(unset, {-1});
    untouched.remapColors(unset, nullptr, -1);
    EXPECT_TRUE(untouched.equals(frame));
}

} // namespace qvtest_gradient
