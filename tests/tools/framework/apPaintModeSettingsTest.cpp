/*
 * Checks the defaults of a new TPaintModeSettings and the rules it keeps for its halftone state.
 * The tests cover clamped stepping of the halftone slot, reading and writing the active slot's
 * level in 256ths and as a fraction, and the horizontal pattern offset that stereo drawing sets.
 * Each case builds a fresh settings object, writes halftonePatternSlot directly, calls the method
 * under test and reads the result back through the object behind halftonePattern. A last test
 * treats TStereoDrawModeSet as a plain set of modes.
 */
#include "tools/framework/apPaintModeSettings.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

using namespace qv;

TEST(TPaintModeSettings, defaults) {
    TPaintModeSettings settings;
    EXPECT_EQ(settings.Brighten, 25);
    EXPECT_EQ(settings.Translucent, 63);
    EXPECT_EQ(settings.Saturation, 25);
    EXPECT_EQ(settings.Hue, 25);
    EXPECT_EQ(settings.alphaShade, 15);
    EXPECT_EQ(settings.halftonePatternSlot, 0);
    // The later tests dereference halftonePattern without creating one, so a fresh object must
    // already hold a pattern.
    ASSERT_NE(settings.halftonePattern, nullptr);
    EXPECT_EQ(settings.transparencyLockType, TTransparencyLockType::tlTransparent);
    EXPECT_TRUE(settings.mixPaintOnAlpha);
    EXPECT_FALSE(settings.transparencyLockEnabled);
    EXPECT_FALSE(settings.ditherWhileDrawing);
    EXPECT_FALSE(settings.ditherInverse);
}

TEST(TPaintModeSettings, cycleHalftonePatternSlotStopsAtTheEnds) {
    struct TCase {
        int32_t slot, delta, expected;
    };
    // Each case is slot + delta clamped to 0 .. 7, worked without wrapping: 6 + 3 = 9 gives 7, 1 -
    // 5 = -4 gives 0, and INT_MAX + 1 still gives 7 rather than a wrapped negative. A stored slot
    // that is already out of range, such as -40 or 12, is pulled back inside as well.
    const TCase cases[] = {{6, 3, 7},        {1, -5, 0},  {3, 2, 5},       {3, -2, 1},      {0, 0, 0},
                           {7, 1, 7},        {0, -1, 0},  {4, INT_MAX, 7}, {4, INT_MIN, 0}, {INT_MAX, 1, 7},
                           {INT_MIN, -1, 0}, {-40, 2, 0}, {12, -1, 7}};
    for (const TCase& c : cases) {
        TPaintModeSettings settings;
        settings.halftonePatternSlot = c.slot;
        settings.cycleHalftonePatternSlot(c.delta);
        EXPECT_EQ(settings.halftonePatternSlot, c.expected) << c.slot << " + " << c.delta;
    }
}

TEST(TPaintModeSettings, activeHalftoneLevelIsTheSelectedSlots) {
    TPaintModeSettings settings;
    // Writes a different level into each of the eight slots, so a read from the wrong slot shows
    // up; slot 7, for example, stores 7 * 30 + 1 = 211.
    for (int32_t slot = 0; slot < 8; ++slot) {
        settings.halftonePatternSlot = slot;
        settings.setActiveHalftoneLevel256(slot * 30 + 1);
    }
    for (int32_t slot = 0; slot < 8; ++slot) {
        settings.halftonePatternSlot = slot;
        EXPECT_EQ(settings.halftonePattern->levels[size_t(slot)], slot * 30 + 1);
        EXPECT_EQ(settings.getActiveHalfToneLevel256(), slot * 30 + 1);
        // The fraction is the 256ths value over 256; for slot 7 that is 211 / 256.0.
        EXPECT_DOUBLE_EQ(settings.getActiveHalftoneLevel(), (slot * 30 + 1) / 256.0);
    }
    settings.halftonePatternSlot = 2;
    // Writes are clamped to 0 .. 256: 300 is stored as 256, which reads back as exactly 1.0, and
    // -5 is stored as 0.
    settings.setActiveHalftoneLevel256(300);
    EXPECT_EQ(settings.getActiveHalfToneLevel256(), 256);
    EXPECT_DOUBLE_EQ(settings.getActiveHalftoneLevel(), 1.0);
    settings.setActiveHalftoneLevel256(-5);
    EXPECT_EQ(settings.getActiveHalfToneLevel256(), 0);

    // A stored slot out of range reads and writes the nearest slot, never the
    // unused ninth level.
    settings.halftonePattern->levels[8] = 99;
    settings.halftonePatternSlot = 8;
    settings.setActiveHalftoneLevel256(77);
    EXPECT_EQ(settings.halftonePattern->levels[7], 77);
    EXPECT_EQ(settings.halftonePattern->levels[8], 99);
    settings.halftonePatternSlot = -3;
    EXPECT_EQ(settings.getActiveHalfToneLevel256(), settings.halftonePattern->levels[0]);
}

TEST(TPaintModeSettings, stereoDrawingShiftsThePatternOffset) {
    struct TCase {
        int32_t baseOffset, offsetDelta;
        std::vector<int32_t> shifts;
        int32_t expected;
    };
    // A 16-wide pattern: the offset is -d - (base mod 16), the remainder with
    // the sign of the base; beyond the 32-bit range the offset stops at its edge.
    const std::vector<TCase> cases = {
        {20, 3, {}, -3 - 4},
        {20, 3, {5, 9}, -5 - 4},
        {-20, 3, {}, -3 + 4},
        {0, 0, {}, 0},
        {16, -7, {}, 7},
        {5, 100, {-2}, 2 - 5},
        {INT_MIN, 0, {}, 0},
        {0, 0, {INT_MIN}, INT_MAX},
        {15, INT_MIN, {}, INT_MAX - 14},
        {INT_MAX, 0, {INT_MAX}, INT_MIN},
    };
    // Worked through: 20 mod 16 = 4 gives -3 - 4 = -7; -20 mod 16 = -4 gives -3 + 4 = 1; 16 is a
    // whole width, so 16 with delta -7 gives 7. Where shifts are given, the expected values use
    // the first entry in place of offsetDelta: {5, 9} gives -5 - 4 and {-2} gives 2 - 5. At the
    // edges, -INT_MIN - 0 = 2^31 stops at INT_MAX, and -INT_MAX - 15 stops at INT_MIN.
    for (const TCase& c : cases) {
        TPaintModeSettings settings;
        THalftonePattern& pattern = settings.halftonePattern->getPattern();
        // setBayer16 gives the pattern the width 16 that the expected values are worked with; the
        // ASSERT stops the case if it does not.
        pattern.setBayer16();
        ASSERT_EQ(pattern.getWidth(), 16);
        TStereoDrawSettings stereo;
        stereo.baseOffset = c.baseOffset;
        stereo.offsetDelta = c.offsetDelta;
        settings.applyStereoDrawingDeltaToHalftonePatternOffset(stereo, c.shifts);
        EXPECT_EQ(pattern.getOffsetX(), c.expected) << c.baseOffset << " " << c.offsetDelta;
        // The reset must return the offset to 0 from any value, including the clamped edges.
        settings.resetHalftonePatternOffset();
        EXPECT_EQ(pattern.getOffsetX(), 0);
    }
    // A pattern without cells has no width to take the base offset in.
    TPaintModeSettings settings;
    TStereoDrawSettings stereo;
    stereo.baseOffset = 9;
    stereo.offsetDelta = 4;
    // Without setBayer16 the base offset 9 drops out, and only -offsetDelta = -4 remains.
    settings.applyStereoDrawingDeltaToHalftonePatternOffset(stereo, {});
    EXPECT_EQ(settings.halftonePattern->getPattern().getOffsetX(), -4);
}

// Building the set from a list includes exactly those modes, and excluding each member leaves a
// set equal to the default-constructed empty one.
TEST(TStereoDrawModeSet, includesAndExcludes) {
    TStereoDrawModeSet modes{TStereoDrawMode::tdmCopy, TStereoDrawMode::tdmClone};
    EXPECT_TRUE(modes.contains(TStereoDrawMode::tdmCopy));
    EXPECT_TRUE(modes.contains(TStereoDrawMode::tdmClone));
    EXPECT_FALSE(modes.contains(TStereoDrawMode::tdmSmartCopy));
    EXPECT_FALSE(modes.contains(TStereoDrawMode::tdmNone));
    modes.exclude(TStereoDrawMode::tdmCopy);
    modes.exclude(TStereoDrawMode::tdmClone);
    EXPECT_TRUE(modes.isEmpty());
    EXPECT_EQ(modes, TStereoDrawModeSet{});
}
