/*
 * Checks TStencil, a table of one flag per colour index 0 to 255, through its text form, its
 * cached enabled flag, selection by colour distance in a frame's own palette, and the clearing of
 * a boolean map where pixels have protected colours. Each test builds fresh stencils. The
 * tolerance test reuses one frame and edits its palette midway. The mask test paints a small frame
 * and compares the map row by row.
 */
#include "document/selection/apStencil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "core/apBooleanMap.h"
#include "pixeldata/apFrame.h"
#include "support/qvTestBooleanMaps.h"
#include "support/qvTestFrames.h"

using qv::TBooleanMap;
using qv::TFrame;
using qv::TStencil;
using qvtest::booleanMapRows;

namespace {

// Changes one palette entry by copying the frame's current RGB table, editing the copy and writing
// it back with the fourth component zero; the tolerance test uses it to give entry 200 the same
// colour as entry 100.
void setEntry(TFrame& frame, int index, int red, int green, int blue) {
    qv::TRGBTable8 table = *frame.getRgbTablePtr();
    table[size_t(index)] = qv::TRGBTableEntry{uint8_t(red), uint8_t(green), uint8_t(blue), 0};
    frame.setPalette(table, qv::TFramePaletteStorageMode::fpsOnlyWriteCurrent);
}

} // namespace

TEST(TStencil, startsEmptyWithNoFrameAndAnInvalidCache) {
    TStencil stencil;
    EXPECT_EQ(stencil.frameIndex, -1);
    EXPECT_TRUE(stencil.isEmpty());
    EXPECT_FALSE(stencil.getEnabledFlagValid());
    // An empty stencil prints as 256 '0' characters, one per index.
    EXPECT_EQ(stencil.toString(), std::string(256, '0'));
}

TEST(TStencil, textFormHasOneDigitPerEntry) {
    TStencil stencil;
    stencil.setStencil(0);
    stencil.setStencil(255);
    // Character i stands for entry i, so entries 0 and 255 become the first and last characters.
    EXPECT_EQ(stencil.toString(), "1" + std::string(254, '0') + "1");

    TStencil read;
    read.setStencil(5);
    // Characters past the 256th are ignored, and entry 5, set before, is cleared because position
    // 5 of the text reads '0'.
    read.fromString(stencil.toString() + "1111");
    EXPECT_EQ(read.getStencil(), stencil.getStencil());

    // A short text changes only the entries it has; any other character than "0" protects.
    TStencil partial;
    partial.setStencil(3);
    partial.setStencil(1);
    partial.fromString("x0a");
    EXPECT_TRUE(partial.getStencil(0));
    EXPECT_FALSE(partial.getStencil(1));
    EXPECT_TRUE(partial.getStencil(2));
    EXPECT_TRUE(partial.getStencil(3));
    EXPECT_FALSE(partial.getStencil(4));
}

TEST(TStencil, enabledFlagIsCachedUntilAnEntryChanges) {
    TStencil stencil;
    // isEnabled(true) recomputes the flag from the entries and stores it; with no entry set it
    // gives false and the cache becomes valid.
    EXPECT_FALSE(stencil.isEnabled(true));
    EXPECT_TRUE(stencil.getEnabledFlagValid());
    stencil.setStencil(9);
    EXPECT_FALSE(stencil.isEnabled(false)); // the stale cached value
    EXPECT_TRUE(stencil.isEnabled(true));
    stencil.clearStencil(9);
    // The cached true from the last recompute is still reported after entry 9 is cleared, until a
    // recompute says false.
    EXPECT_TRUE(stencil.isEnabled(false));
    EXPECT_FALSE(stencil.isEnabled(true));
    stencil.invert();
    // Inverting drops the cached flag; every entry is now set, so the recompute below gives true.
    EXPECT_FALSE(stencil.getEnabledFlagValid());
    EXPECT_TRUE(stencil.isEnabled(true));
    stencil.clear();
    EXPECT_FALSE(stencil.isEnabled(true));

    qv::TBoolArray8 data{};
    data[17] = true;
    // Loading a whole array sets entry 17 and leaves the stencil reported as enabled.
    stencil.setStencil(data);
    EXPECT_TRUE(stencil.getEnabled());
    EXPECT_TRUE(stencil.getStencil(17));

    TStencil copy;
    copy.frameIndex = 4;
    stencil.frameIndex = 7;
    // assign copies the frame index along with the entries and the enabled flag, replacing the
    // copy's 4 with 7.
    copy.assign(stencil);
    EXPECT_EQ(copy.frameIndex, 7);
    EXPECT_EQ(copy.getStencil(), stencil.getStencil());
    EXPECT_EQ(copy.getEnabled(), stencil.getEnabled());
}

// The tolerance is measured in the frame's own colour table, whatever the
// current project's palette is.
TEST(TStencil, toleranceSelectsColoursNearTheStartColourOfTheFrame) {
    TFrame frame;
    qv::TRGBTable8 table{};
    for (int i = 0; i < 256; ++i)
        table[size_t(i)] = qv::TRGBTableEntry{uint8_t(i), uint8_t(i / 2), uint8_t(255 - i), 0};
    // Entry i holds (i, i/2, 255-i), so nearby indexes have nearby colours; entry 100 is (100, 50,
    // 155).
    frame.setPalette(table, qv::TFramePaletteStorageMode::fpsOverrideBackup);

    TStencil all;
    // Tolerance 255 spans the full scale, so every entry is selected.
    all.applyByTolerance(true, 10, frame, 255);
    EXPECT_EQ(all.toString(), std::string(256, '1'));

    TStencil one;
    // Tolerance 0 selects only the start entry itself.
    one.applyByTolerance(true, 10, frame, 0);
    std::string expected(256, '0');
    expected[10] = '1';
    EXPECT_EQ(one.toString(), expected);
    // Clearing with a negative tolerance still takes the start entry off.
    one.applyByTolerance(false, 10, frame, -4);
    EXPECT_TRUE(one.isEmpty());

    for (int tolerance : {1, 5, 20, 100}) {
        TStencil stencil;
        stencil.applyByTolerance(true, 100, frame, tolerance);
        for (int i = 0; i < 256; ++i) {
            const double dr = i - 100, dg = i / 2 - 50, db = (255 - i) - 155;
            // Expected rule: RGB distance scaled so that 442 maps to 255. For i = 101 the
            // difference is (1, 0, -1), distance about 1.41, scaled about 0.82, within tolerance
            // 1; for i = 102 it is (2, 1, -2), distance 3, scaled about 1.73, outside.
            const bool within = tolerance >= std::sqrt(dr * dr + dg * dg + db * db) / 442.0 * 255.0;
            // The start entry is expected whatever the tolerance.
            EXPECT_EQ(stencil.getStencil(uint8_t(i)), within || i == 100) << tolerance << " " << i;
        }
        // Clearing with the same tolerance takes exactly those entries off again.
        stencil.applyByTolerance(false, 100, frame, tolerance);
        EXPECT_TRUE(stencil.isEmpty());
    }

    // Two entries of one colour go together, however far their indexes lie apart.
    setEntry(frame, 200, 100, 50, 155);
    TStencil twins;
    twins.applyByTolerance(true, 100, frame, 1);
    EXPECT_TRUE(twins.getStencil(200));

    TStencil outside;
    // Start indexes outside 0..255 select nothing.
    outside.applyByTolerance(true, 256, frame, 50);
    outside.applyByTolerance(true, -1, frame, 0);
    EXPECT_TRUE(outside.isEmpty());
}

TEST(TStencil, appliedToAMaskLeavesOutProtectedColours) {
    TFrame frame;
    ASSERT_TRUE(frame.resize(6, 3));
    qvtest::setFramePixels(frame, {{0, 0, 0, 1, 2, 3}, {0, 0, 0, 4, 4, 4}, {0, 0, 0, 0, 7, 0}});
    TStencil stencil;
    stencil.setStencil(0);
    TBooleanMap mask;
    ASSERT_TRUE(mask.resize(6, 3, false));
    mask.fill();
    stencil.applyToMask(mask, frame);
    // Only pixels of index 0 are protected, so those columns are cleared and every other colour
    // keeps its bit.
    EXPECT_EQ(booleanMapRows(mask), (std::vector<std::string>{"...###", "...###", "....#."}));

    // The area form changes only its part, clipped to frame and mask.
    stencil.setStencil(4);
    mask.fill();
    stencil.applyToMask(mask, frame, qv::TRectangle::fromValues(3, -2, 10, 4));
    EXPECT_EQ(booleanMapRows(mask), (std::vector<std::string>{"######", "###...", "######"}));
}
