/*
 * Tests the palette grid model behind the palette editor. Each test loads a palette whose colours
 * identify their own entries, sets a selection, a transport mode and compaction, and then a
 * movement offset. It then checks where the selection lands, the slot-to-entry map and the colours
 * that renderPalette shows. setupDisplay must run before setMovement, because the movement acts on
 * whatever selection and mode are set at that time. Further tests cover offset wrapping, range
 * selection in each selection mode, how a selection change or a commit ends a pending move, the
 * HSBC preview of selected entries, and pixel-to-slot geometry; a randomized test checks that
 * renumbered pixels keep their colour.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

#include "colourui/suPaletteEditDisplay.h"
#include "pixeldata/apColorProcessing.h"

namespace paletteGridTest {

using qv::TColorTransportMode;
using qv::TIntArray8;
using qv::TPaletteEditDisplay;
using qv::TRGBTable8;

// Entry i is (i, 255 - i, i / 2): every entry distinct, so a colour names its entry.
TRGBTable8 numberedPalette() {
    TRGBTable8 table{};
    for (int i = 0; i < 256; ++i)
        table[size_t(i)] = qv::TRGBTableEntry{uint8_t(i), uint8_t(255 - i), uint8_t(i / 2), 0};
    return table;
}

// The entry whose old colour slot shows; -1 for a colour of no old entry.
int shownEntry(const TPaletteEditDisplay& display, int slot) {
    // The colour is read from the rendered preview, not the stored palette, so it reflects any
    // pending move.
    const qv::TRGBTableEntry e = display.renderPalette().getColorEntry(uint8_t(slot));
    const TRGBTable8 old = numberedPalette();
    // A linear search over all three channels means a blackened slot gives -1: (0,0,0) matches no
    // entry, because entry 0 is (0,255,0).
    for (int i = 0; i < 256; ++i)
        if (old[size_t(i)].red == e.red && old[size_t(i)].green == e.green && old[size_t(i)].blue == e.blue)
            return i;
    return -1;
}

// Alpha is ignored, so only the three colour channels decide.
bool isBlack(const TPaletteEditDisplay& display, int slot) {
    const qv::TRGBTableEntry e = display.renderPalette().getColorEntry(uint8_t(slot));
    return e.red == 0 && e.green == 0 && e.blue == 0;
}

// Turns the index list into 256 flags; a repeated index just sets the same flag again, so
// scattered random selections with duplicates stay valid.
void setupDisplay(TPaletteEditDisplay& display, const std::vector<int>& selection, TColorTransportMode mode,
                  bool compact) {
    display.setPaletteColors(numberedPalette());
    qv::TBoolArray8 flags{};
    for (int i : selection)
        flags[size_t(i)] = true;
    display.setBooleanSelection(flags);
    display.setTransportMode(mode);
    display.setCompactWhenMoving(compact);
}

// Scans the slots in ascending order, so the result is sorted and can be compared directly with
// the expected lists.
std::vector<int> selectedSlots(const TPaletteEditDisplay& display) {
    std::vector<int> slots;
    for (int i = 0; i < 256; ++i)
        if (display.inSelection(i)) slots.push_back(i);
    return slots;
}

TEST(TPaletteEditDisplay, movesOfTheTable) {
    struct TCase {
        std::vector<int> selection;
        TColorTransportMode mode;
        bool compact;
        int movement;
        std::vector<int> landsOn;
    };
    // Worked wraps: 254+2=256 and 255+2=257 land on 0 and 1, and 254-255=-1 lands on 255. With
    // compaction the cases expect a packed run starting at the lowest selected entry plus the
    // movement: {0,255}+1 gives 1,2 and {3,5,9}+2 gives 5,6,7.
    const TCase cases[] = {
        {{254, 255}, TColorTransportMode::ctmMove, false, 2, {0, 1}},
        {{254, 255}, TColorTransportMode::ctmMove, false, -255, {0, 255}},
        {{0, 255}, TColorTransportMode::ctmMove, true, 1, {1, 2}},
        {{3, 5, 9}, TColorTransportMode::ctmCopy, true, 2, {5, 6, 7}},
    };
    for (const TCase& c : cases) {
        TPaletteEditDisplay display;
        setupDisplay(display, c.selection, c.mode, c.compact);
        display.setMovement(c.movement);
        EXPECT_EQ(selectedSlots(display), c.landsOn) << "movement " << c.movement;
    }
    // {254, 255} by -255 keeps the order: 254 goes to 255, 255 to 0.
    TPaletteEditDisplay display;
    setupDisplay(display, {254, 255}, TColorTransportMode::ctmMove, false);
    display.setMovement(-255);
    // movedEntries is indexed by slot and holds the entry now shown there.
    EXPECT_EQ(display.movedEntries()[255], 254);
    EXPECT_EQ(display.movedEntries()[0], 255);
}

TEST(TPaletteEditDisplay, moveClosesUpAroundTheBlock) {
    TPaletteEditDisplay display;
    setupDisplay(display, {0}, TColorTransportMode::ctmMove, false);
    // Entry 0 moved by 3 lands in slot 3, and entries 1..3 close up into slots 0..2, so every
    // colour keeps a slot.
    display.setMovement(3);
    // In move mode the map holds, for every slot, the old entry it shows; untouched slots map to
    // themselves.
    const TIntArray8& map = display.overallMoveMap();
    EXPECT_EQ((std::vector<int>{map[0], map[1], map[2], map[3], map[4], map[5]}),
              (std::vector<int>{1, 2, 3, 0, 4, 5}));
    for (int i = 4; i < 256; ++i)
        EXPECT_EQ(map[size_t(i)], i);
    // Checks that the rendered palette agrees with the map for every slot.
    for (int slot = 0; slot < 256; ++slot)
        EXPECT_EQ(shownEntry(display, slot), map[size_t(slot)]);
}

TEST(TPaletteEditDisplay, copyAndBlackenBlackensTheSource) {
    TPaletteEditDisplay display;
    // ctmRemove is the copy-and-blacken mode: the target takes the colour and the source slot
    // turns black.
    setupDisplay(display, {5}, TColorTransportMode::ctmRemove, false);
    display.setMovement(1);
    EXPECT_TRUE(isBlack(display, 5));
    EXPECT_EQ(shownEntry(display, 6), 5);
    // In this mode only the slot that received a colour is named; all others, including the
    // blackened slot 5, hold -1.
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(display.overallMoveMap()[size_t(i)], i == 6 ? 5 : -1) << i;
}

TEST(TPaletteEditDisplay, overlappingSwapRotatesInsteadOfLosingAColour) {
    TPaletteEditDisplay display;
    // The source {0,1} and the target {1,2} share slot 1, so a plain pairwise exchange would drop
    // one of the three colours.
    setupDisplay(display, {0, 1}, TColorTransportMode::ctmSwap, false);
    display.setMovement(1);
    const TIntArray8& map = display.overallMoveMap();
    // Three entries over three slots: entry 2 is pushed back into slot 0 and the block moves up by
    // one.
    EXPECT_EQ((std::vector<int>{map[0], map[1], map[2]}), (std::vector<int>{2, 0, 1}));
    EXPECT_EQ(shownEntry(display, 0), 2);
    EXPECT_EQ(shownEntry(display, 1), 0);
    EXPECT_EQ(shownEntry(display, 2), 1);
    // Unlike move mode, untouched slots in swap mode hold -1, not their own index.
    for (int i = 3; i < 256; ++i)
        EXPECT_EQ(map[size_t(i)], -1);
}

TEST(TPaletteEditDisplay, swapWithoutOverlapExchangesPairwise) {
    TPaletteEditDisplay display;
    // The wrap puts 255 first: each target goes back to its own source.
    setupDisplay(display, {250, 255}, TColorTransportMode::ctmSwap, false);
    // 250+3=253 and 255+3=258 wraps to 2, so the two pairs are disjoint and swap independently.
    display.setMovement(3);
    const TIntArray8& map = display.overallMoveMap();
    EXPECT_EQ(map[253], 250);
    EXPECT_EQ(map[250], 253);
    EXPECT_EQ(map[2], 255);
    EXPECT_EQ(map[255], 2);
}

TEST(TPaletteEditDisplay, movementOffsetWraps) {
    // The kept offset stays in -255..255 with the sign of the input: 300-256=44, -300 gives -44,
    // and a full turn of ±256 gives 0.
    const std::pair<int, int> cases[] = {{300, 44},  {-300, -44},  {256, 0}, {-256, 0},
                                         {255, 255}, {-255, -255}, {0, 0}};
    for (const auto& [given, kept] : cases) {
        TPaletteEditDisplay display;
        display.setMovement(given);
        EXPECT_EQ(display.getMovement(), kept) << given;
        // A move counts as active exactly when the kept offset is non-zero, so a full turn counts
        // as no move.
        EXPECT_EQ(display.isMovementActive(), kept != 0);
    }
}

TEST(TPaletteEditDisplay, rangeSelectionByMode) {
    TPaletteEditDisplay display;
    display.setSelectionMode(qv::TColorSelectionMode::csmSingle);
    // Single mode ignores a range request and leaves nothing selected.
    display.selectRange(3, 40);
    EXPECT_FALSE(display.isSelectionActive());
    display.setSelectionMode(qv::TColorSelectionMode::csmFloating);
    // The endpoints are given in reverse; 3..40 inclusive is 40-3+1 = 38 entries.
    display.selectRange(40, 3);
    EXPECT_EQ(display.getSelectionSize(), 38);
    EXPECT_TRUE(display.isConsecutiveRangeSelected());
    display.setSelectionMode(qv::TColorSelectionMode::csmRectangle);
    // On the 16-column grid, 18 = 1*16+2 and 52 = 3*16+4, so the rectangle is three columns by
    // three rows, 9 entries, and not one run.
    display.selectRange(18, 52); // columns 2..4, rows 1..3
    EXPECT_EQ(selectedSlots(display), (std::vector<int>{18, 19, 20, 34, 35, 36, 50, 51, 52}));
    EXPECT_FALSE(display.isConsecutiveRangeSelected());
}

TEST(TPaletteEditDisplay, selectionChangeEndsAPendingMove) {
    TPaletteEditDisplay display;
    setupDisplay(display, {7}, TColorTransportMode::ctmMove, false);
    // Entry 7 moved by 5 is shown at slot 12, and the selection follows it there.
    display.setMovement(5);
    ASSERT_TRUE(display.inSelection(12));
    display.selectSingle(qv::TShiftState{qv::TShiftStateItem::ssCtrl}, true, 9);
    // Changing the selection drops the pending offset instead of committing it.
    EXPECT_EQ(display.getMovement(), 0);
    EXPECT_EQ(selectedSlots(display), (std::vector<int>{7, 9}));
    // Slot 12 shows its own colour again, so the discarded move left no trace.
    EXPECT_EQ(shownEntry(display, 12), 12);
}

TEST(TPaletteEditDisplay, committedMoveTakesTheSelectionAlong) {
    TPaletteEditDisplay display;
    setupDisplay(display, {7, 8}, TColorTransportMode::ctmMove, false);
    display.setMovement(4);
    // The movement is applied to the selection before the reset; the test expects the selection to
    // stay at the moved slots 11 and 12 afterwards.
    display.applyMovementToSelection();
    display.resetMovement();
    EXPECT_EQ(selectedSlots(display), (std::vector<int>{11, 12}));
    EXPECT_EQ(display.getMovement(), 0);
}

TEST(TPaletteEditDisplay, colourAdjustmentPreview) {
    TPaletteEditDisplay display;
    TRGBTable8 table{};
    int r, g, b;
    // Builds a colour from HSL with hue 90, so the hue shift below has a known start.
    qv::TColorProcessing::HSL2RGB(90, 50, 50, r, g, b);
    table[1] = qv::TRGBTableEntry{uint8_t(r), uint8_t(g), uint8_t(b), 0};
    table[2] = qv::TRGBTableEntry{10, 128, 250, 0};
    table[3] = qv::TRGBTableEntry{10, 128, 250, 0};
    display.setPaletteColors(table);
    display.setBooleanSelection([] {
        qv::TBoolArray8 flags{};
        flags[1] = flags[2] = true;
        return flags;
    }());
    const auto hsl = [&display](int index) {
        int h, s, l;
        display.renderPalette().getColorHSL(uint8_t(index), h, s, l);
        return std::array<int, 3>{h, s, l};
    };
    // 90-180 = -90, which wraps to 270; a tolerance of 1 allows for rounding through RGB.
    display.hueDelta = -180;
    display.applyHsbc();
    EXPECT_NEAR(hsl(1)[0], 270, 1);
    display.clearHSBC();
    // The test expects saturation 99 after a +100 delta, not 100.
    display.saturationDelta = 100;
    display.applyHsbc();
    EXPECT_EQ(hsl(1)[1], 99);
    display.clearHSBC();
    const auto channels = [&display](int index) {
        const qv::TRGBTableEntry e = display.renderPalette().getColorEntry(uint8_t(index));
        return std::array<int, 3>{e.red, e.green, e.blue};
    };
    // Full negative contrast takes every channel of the selected entry to mid-grey 128.
    display.contrastDelta = -255;
    display.applyHsbc();
    EXPECT_EQ(channels(2), (std::array<int, 3>{128, 128, 128}));
    // Entry 3 has the same colour as entry 2 but is not selected, so the adjustment must leave it
    // unchanged.
    EXPECT_EQ(channels(3), (std::array<int, 3>{10, 128, 250})) << "only the selection changes";
    display.clearHSBC();
    // Full brightness gives white and full negative brightness gives black.
    display.brightnessDelta = 100;
    display.applyHsbc();
    EXPECT_EQ(channels(2), (std::array<int, 3>{255, 255, 255}));
    display.brightnessDelta = -100;
    display.applyHsbc();
    EXPECT_EQ(channels(2), (std::array<int, 3>{0, 0, 0}));
    display.clearHSBC();
    // clearHSBC restores the original colour of the selected entry.
    EXPECT_EQ(channels(2), (std::array<int, 3>{10, 128, 250}));
}

TEST(TPaletteEditDisplay, colourIndexUnderAPoint) {
    TPaletteEditDisplay display;
    // 250 and 170 are not multiples of 16, so the slot sizes differ by one pixel.
    display.resize(250, 170);
    EXPECT_EQ(display.getColorIndex(0, 0, true), 0);
    EXPECT_EQ(display.getColorIndex(249, 169, true), 255);
    // With clamping on, a point past the right edge maps to the last column of its row: row 0,
    // column 15.
    EXPECT_EQ(display.getColorIndex(400, 5, true), 15) << "right of the bitmap: last column";
    EXPECT_EQ(display.getColorIndex(5, 900, true), 240) << "below the bitmap: last row";
    // Without clamping, the row index runs past 15, so the index exceeds 255; above the grid it
    // turns negative.
    EXPECT_GT(display.getColorIndex(5, 900, false), 255);
    EXPECT_LT(display.getColorIndex(5, -40, false), 0);
    // -3 divided by about 15.6 is -0.19, which truncates to 0 instead of -1.
    EXPECT_EQ(display.getColorIndex(-3, 5, false), 0) << "less than a slot off: truncated towards zero";
    // Slot edges by truncation: 250 / 16 = 15.625.
    EXPECT_EQ(display.getColorSlotRect(1, 0).left, 15);
    // Slot 1 spans trunc(1*15.625)=15 up to trunc(2*15.625)=31, a width of 16; slot 2 spans 31 to
    // 46, a width of 15.
    EXPECT_EQ(display.getColorSlotRect(1, 0).width, 16);
    EXPECT_EQ(display.getColorSlotRect(2, 0).width, 15);
    // The last column ends exactly at the width: trunc(16*15.625)=250, so truncation leaves no
    // pixel uncovered.
    EXPECT_EQ(display.getColorSlotRect(15, 15).left + display.getColorSlotRect(15, 15).width, 250);
    // Every pixel of the grid names the slot drawn over it.
    for (int y = 0; y < 170; ++y)
        for (int x = 0; x < 250; ++x) {
            // Checks, for every pixel, that the index and the slot rectangle agree, so hit testing
            // and drawing use the same edges.
            const int index = display.getColorIndex(x, y, false);
            const qv::TRectangle slot = display.getColorSlotRect(index);
            ASSERT_TRUE(x >= slot.left && x < slot.left + slot.width && y >= slot.top &&
                        y < slot.top + slot.height)
                << x << "," << y << " gives " << index;
        }
    // Rows use 170/16 = 10.625 the same way and end exactly at 170.
    EXPECT_EQ(display.getColorSlotRect(15, 15).top + display.getColorSlotRect(15, 15).height, 170);
}

// Over random selections, modes and offsets: the map that a move or swap
// gives is a permutation, and pixels renumbered by it keep their colour
// under the new palette; copy and blacken changes only the pixels of
// entries it paints over.
TEST(TPaletteEditDisplay, renumberedPixelsKeepTheirColour) {
    // The fixed seed and the fixed order of random() calls make every round repeatable; adding or
    // reordering a call changes all later rounds.
    std::mt19937 random(6301);
    const TRGBTable8 palette = numberedPalette();
    // 4096 random pixels cover all 256 indexes many times over.
    std::vector<uint8_t> pixels(4096);
    for (uint8_t& p : pixels)
        p = uint8_t(random());
    const TColorTransportMode modes[] = {TColorTransportMode::ctmMove, TColorTransportMode::ctmSwap,
                                         TColorTransportMode::ctmRemove};
    for (int round = 0; round < 600; ++round) {
        const TColorTransportMode mode = modes[round % 3];
        std::vector<int> selection;
        // Every fourth round uses up to 200 entries, which forces large and wrapping blocks; other
        // rounds use 1..12.
        const int count = 1 + int(random() % (round % 4 == 0 ? 200 : 12));
        const int start = int(random() % 256);
        for (int k = 0; k < count; ++k) {
            // Runs and scattered entries.
            const int entry = round % 2 == 0 ? (start + k) % 256 : int(random() % 256);
            selection.push_back(entry);
        }
        TPaletteEditDisplay display;
        setupDisplay(display, selection, mode, random() % 2 == 0);
        // The offset ranges over -300..299, which includes values past a full turn and so
        // exercises the wrapping.
        const int movement = int(random() % 600) - 300;
        display.setMovement(movement);
        const TIntArray8& map = display.overallMoveMap();
        // Copy and blacken deliberately paints over entries, so it is not a permutation and is
        // checked only through the pixels.
        if (mode != TColorTransportMode::ctmRemove) {
            std::set<int> seen;
            for (int slot = 0; slot < 256; ++slot)
                if (map[size_t(slot)] >= 0) seen.insert(map[size_t(slot)]);
            // Counts the slots that name an entry; if this count equals the number of distinct
            // entries, no entry appears twice.
            int named = 0;
            for (int slot = 0; slot < 256; ++slot)
                named += map[size_t(slot)] >= 0 ? 1 : 0;
            ASSERT_EQ(int(seen.size()), named) << "no entry in two slots, round " << round;
            // A slot holding -1 keeps its own entry, so that entry must not also be placed in
            // another slot.
            for (int slot = 0; slot < 256; ++slot)
                if (map[size_t(slot)] < 0) {
                    ASSERT_FALSE(seen.count(slot)) << "an entry left its slot empty";
                }
        }
        // Starts from the identity, so entries that the map does not name keep their index.
        qv::TByteArray8 lookup{};
        for (int i = 0; i < 256; ++i)
            lookup[size_t(i)] = uint8_t(i);
        // Inverts the map: a pixel that used old entry e is renumbered to the slot that now shows
        // e.
        for (int slot = 0; slot < 256; ++slot)
            if (map[size_t(slot)] >= 0) lookup[size_t(map[size_t(slot)])] = uint8_t(slot);
        // Collects unselected slots that receive a different entry; in copy-and-blacken mode their
        // own colour is lost.
        std::set<int> overwritten;
        for (int slot = 0; slot < 256; ++slot)
            if (map[size_t(slot)] >= 0 && map[size_t(slot)] != slot &&
                std::find(selection.begin(), selection.end(), slot) == selection.end())
                overwritten.insert(slot);
        for (uint8_t p : pixels) {
            const qv::TRGBTableEntry before = palette[p];
            // The renumbered pixel must show the same colour under the edited palette as the
            // original pixel did under the old one.
            const qv::TRGBTableEntry after = display.renderPalette().getColorEntry(lookup[p]);
            const bool same =
                before.red == after.red && before.green == after.green && before.blue == after.blue;
            // Only pixels of painted-over entries are excused, and only in copy-and-blacken mode.
            if (mode == TColorTransportMode::ctmRemove && overwritten.count(p)) continue;
            ASSERT_TRUE(same) << "pixel " << int(p) << " round " << round << " movement " << movement;
        }
    }
}

} // namespace paletteGridTest
