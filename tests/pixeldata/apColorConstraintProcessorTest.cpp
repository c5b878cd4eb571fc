/*
 * Tests the colour constraint processor, which checks an indexed frame against its settings'
 * limits and writes an indicator frame of the same size. The limits are the overall colour count,
 * the highest palette entry allowed, colours per tile and tile sub-palettes, and the indicator
 * holds 1 at each offending pixel and 0 elsewhere. Helpers build frames from runs of indexes and
 * read back which indexes were marked and how many pixels. The settings tests cover equality,
 * emptiness, assignment and reset, and saving to and loading from an ini file and a settings
 * store, where loading replaces unusable values.
 */
#include "pixeldata/apColorConstraintProcessor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>

#include "pixeldata/apFrame.h"
#include "platform/apIniFile.h"
#include "platform/apSettingsStore.h"
#include "platform/suPropertyContainerFacade.h"
#include "support/qvScratchFolderTest.h"

using qv::TColorConstraintProcessor;
using qv::TColorConstraintSettings;
using qv::TFrame;
using qv::TPropertyContainerFacade;

namespace {

// The indexes whose pixels the indicator marks (and checks the indicator
// holds only 0 and 1).
std::set<int> markedIndexes(const TFrame& frame, const TFrame& indicator) {
    // Collects the frame's index under each indicator pixel of 1, and through EXPECTs requires
    // matching sizes and no mark other than 0 or 1.
    std::set<int> marked;
    EXPECT_EQ(indicator.getWidth(), frame.getWidth());
    EXPECT_EQ(indicator.getHeight(), frame.getHeight());
    for (int32_t y = 0; y < frame.getHeight(); ++y) {
        for (int32_t x = 0; x < frame.getWidth(); ++x) {
            const uint8_t mark = indicator.getPixel(x, y);
            EXPECT_LE(mark, 1);
            if (mark == 1) marked.insert(frame.getPixel(x, y));
        }
    }
    return marked;
}

int32_t markedCount(const TFrame& indicator) {
    // Summing the marks counts pixels only because every mark is 0 or 1.
    int32_t count = 0;
    for (int32_t y = 0; y < indicator.getHeight(); ++y)
        for (int32_t x = 0; x < indicator.getWidth(); ++x)
            count += indicator.getPixel(x, y);
    return count;
}

// A frame whose first pixels hold the given runs (index, pixel count), row by
// row; the rest stays index 0.
void fillRuns(TFrame& frame, int32_t width, int32_t height, std::initializer_list<std::pair<int, int>> runs) {
    // Runs are laid out row by row from the top left. With width 20, position 50 lands at x = 10,
    // y = 2.
    ASSERT_TRUE(frame.resize(width, height));
    frame.fill(0);
    int32_t position = 0;
    for (const auto& [index, count] : runs) {
        for (int i = 0; i < count; ++i, ++position)
            frame.setPixel(position % width, position / width, static_cast<uint8_t>(index));
    }
}

using TColorConstraintSettingsFiles = qvtest::TScratchFolderTest;

} // namespace

TEST(TColorConstraintProcessor, emptySettingsCheckNothing) {
    TColorConstraintProcessor processor;
    EXPECT_TRUE(processor.getSettings().isEmpty());
    TFrame frame;
    fillRuns(frame, 20, 10, {{1, 50}, {200, 50}});
    TFrame indicator;
    // With no limit set the frame passes and nothing is marked. The indicator's palette shows
    // entry 0 as green and entry 1 as red.
    EXPECT_TRUE(processor.checkConstraints(frame, indicator));
    EXPECT_EQ(markedCount(indicator), 0);
    EXPECT_EQ(indicator.getRgbTableEntry(0).green, 255);
    EXPECT_EQ(indicator.getRgbTableEntry(1).red, 255);
    EXPECT_EQ(indicator.getRgbTableEntry(1).green, 0);
    EXPECT_EQ(indicator.getRgbTableEntry(2).red, 0);
}

TEST(TColorConstraintProcessor, overallLimitMarksLeastUsedColour) {
    TColorConstraintProcessor processor;
    auto& settings = processor.getSettings();
    settings.limitOverallColors = true;
    settings.overallColors = 4;
    settings.globalColors = {0};
    TFrame frame;
    // 100 + 50 + 40 + 30 + 5 = 225 of 250 pixels, so index 0 covers 125. Five indexes are used
    // against a limit of 4, so the least used, index 4 with 5 pixels, is marked.
    fillRuns(frame, 25, 10, {{0, 100}, {1, 50}, {2, 40}, {3, 30}, {4, 5}});
    // The last 25 pixels stay index 0 as well.
    TFrame indicator;
    EXPECT_FALSE(processor.checkConstraints(frame, indicator));
    EXPECT_EQ(markedIndexes(frame, indicator), std::set<int>{4});
    EXPECT_EQ(markedCount(indicator), 5);
}

TEST(TColorConstraintProcessor, maxPaletteEntrySparesGlobalColours) {
    TColorConstraintProcessor processor;
    auto& settings = processor.getSettings();
    settings.limitMaxPaletteEntry = true;
    settings.maxPaletteEntry = 15;
    settings.globalColors = {20};
    TFrame frame;
    // In an 8 by 2 frame, 20 covers positions 0..2, 16 covers 3..4 and 15 covers 5..8. Index 15 is
    // at the limit and 20 is a global colour, so only 16 is marked.
    fillRuns(frame, 8, 2, {{20, 3}, {16, 2}, {15, 4}});
    TFrame indicator;
    EXPECT_FALSE(processor.checkConstraints(frame, indicator));
    EXPECT_EQ(markedIndexes(frame, indicator), std::set<int>{16});
}

TEST(TColorConstraintProcessor, tilesCutByTheEdgeAreMarkedWhole) {
    TColorConstraintProcessor processor;
    auto& settings = processor.getSettings();
    settings.limitOnTiles = true;
    settings.colorsPerTile = 4;
    TFrame frame;
    // The frame uses a single index, so no colour count can be the cause of marks. Those 64 marks
    // are columns 16..19 in all 16 rows, the tile column cut by the right edge at 20.
    ASSERT_TRUE(frame.resize(20, 16));
    frame.fill(0);
    TFrame indicator;
    EXPECT_FALSE(processor.checkConstraints(frame, indicator));
    EXPECT_EQ(markedCount(indicator), 4 * 16);
    for (int32_t y = 0; y < 16; ++y) {
        EXPECT_EQ(indicator.getPixel(15, y), 0);
        EXPECT_EQ(indicator.getPixel(16, y), 1);
        EXPECT_EQ(indicator.getPixel(19, y), 1);
    }
}

TEST(TColorConstraintProcessor, coloursPerTile) {
    struct Case {
        int32_t colorsPerTile;
        int32_t expectedMarked;
    };
    // A tile of 40 colours: with 32 allowed no tile colour check happens;
    // with 23 the 17 least used colours are marked.
    for (const Case c : {Case{32, 0}, Case{23, 17}}) {
        TColorConstraintProcessor processor;
        auto& settings = processor.getSettings();
        settings.limitOnTiles = true;
        settings.colorsPerTile = c.colorsPerTile;
        TFrame frame;
        ASSERT_TRUE(frame.resize(8, 8));
        // Indexes 1..40: 1..24 twice each (48 pixels), 25..40 once (16 pixels).
        int32_t position = 0;
        // 24 indexes twice plus 16 once make the 64 pixels of the 8 by 8 frame. 40 colours against
        // 23 allowed means 40 - 23 = 17 are marked.
        for (int index = 1; index <= 40; ++index) {
            for (int n = 0; n < (index <= 24 ? 2 : 1); ++n, ++position)
                frame.setPixel(position % 8, position / 8, static_cast<uint8_t>(index));
        }
        ASSERT_EQ(position, 64);
        TFrame indicator;
        EXPECT_EQ(processor.checkConstraints(frame, indicator), c.expectedMarked == 0);
        const std::set<int> marked = markedIndexes(frame, indicator);
        EXPECT_EQ(static_cast<int32_t>(marked.size()), c.expectedMarked) << c.colorsPerTile;
        if (c.expectedMarked == 17) {
            // Ranked by count, then by index: 1..23 stay, 24..40 are marked.
            EXPECT_EQ(*marked.begin(), 24);
            EXPECT_EQ(*marked.rbegin(), 40);
        }
    }
}

TEST(TColorConstraintProcessor, tilePalettes) {
    TColorConstraintProcessor processor;
    auto& settings = processor.getSettings();
    settings.limitOnTiles = true;
    settings.useTilePalettes = true;
    // With 4 colours per tile, sub-palettes are runs of 4 entries: 0..3, 4..7 and so on.
    settings.colorsPerTile = 4;
    settings.useColor0InsteadOfTilePaletteColor0 = true;
    TFrame frame;
    // Left tile: 0, 5, 6, 7; right tile: 4, 5, 6.
    ASSERT_TRUE(frame.resize(8, 4));
    for (int32_t y = 0; y < 4; ++y) {
        for (int32_t x = 0; x < 4; ++x) {
            const uint8_t left[4] = {0, 5, 6, 7};
            const uint8_t right[4] = {4, 5, 6, 6};
            frame.setPixel(x, y, left[x]);
            frame.setPixel(x + 4, y, right[x]);
        }
    }
    settings.tileWidth = 4;
    settings.tileHeight = 4;
    TFrame indicator;
    // Index 4 is the first entry of sub-palette 4..7, and index 0 stands in for it. So index 0 in
    // the left tile passes, while index 4 itself, at x = 4 in every row, is marked.
    EXPECT_FALSE(processor.checkConstraints(frame, indicator));
    for (int32_t y = 0; y < 4; ++y) {
        for (int32_t x = 0; x < 8; ++x)
            EXPECT_EQ(indicator.getPixel(x, y), x == 4 ? 1 : 0) << x << "," << y;
    }

    // Mixing two sub-palettes in one tile marks the smaller share.
    frame.fill(5);
    // 5 lies in sub-palette 4..7 and 9 in 8..11. The single 9 is outnumbered by fifteen 5s in that
    // tile.
    frame.setPixel(1, 1, 9);
    EXPECT_FALSE(processor.checkConstraints(frame, indicator));
    EXPECT_EQ(markedIndexes(frame, indicator), std::set<int>{9});

    // Without index 0 standing in, one sub-palette may use its first entry.
    settings.useColor0InsteadOfTilePaletteColor0 = false;
    frame.fill(4);
    frame.setPixel(2, 2, 6);
    // 4 and 6 share sub-palette 4..7, so the frame passes. The 0 added at (3, 3) comes from
    // sub-palette 0..3 in the same tile and is marked.
    EXPECT_TRUE(processor.checkConstraints(frame, indicator));
    frame.setPixel(3, 3, 0);
    EXPECT_FALSE(processor.checkConstraints(frame, indicator));
    EXPECT_EQ(markedIndexes(frame, indicator), std::set<int>{0});
}

TEST(TColorConstraintProcessor, invalidTileSizesStillEndTheWalk) {
    TColorConstraintProcessor processor;
    auto& settings = processor.getSettings();
    settings.limitOnTiles = true;
    settings.tileWidth = 0;
    settings.tileHeight = -3;
    settings.colorsPerTile = 0;
    settings.useTilePalettes = true;
    TFrame frame;
    ASSERT_TRUE(frame.resize(6, 5));
    frame.fill(3);
    TFrame indicator;
    // Taken as 1 x 1 tiles and sub-palettes of one entry, where every index
    // but 0 is a first entry that index 0 stands in for.
    EXPECT_FALSE(processor.checkConstraints(frame, indicator));
    // All 6 * 5 = 30 pixels of index 3 are marked.
    EXPECT_EQ(markedCount(indicator), 30);
    settings.useTilePalettes = false;
    // Without sub-palettes, one index per 1 by 1 tile breaks no limit, and the indicator still
    // takes the frame's size.
    EXPECT_TRUE(processor.checkConstraints(frame, indicator));
    EXPECT_EQ(indicator.getWidth(), 6);
}

TEST(TColorConstraintSettings, equalsAndEmpty) {
    TColorConstraintSettings a;
    TColorConstraintSettings b;
    a.globalColors = {3, 7};
    b.globalColors = {3, 7};
    EXPECT_TRUE(a.equals(b));
    EXPECT_FALSE(a.isEmpty());
    // globalColors is compared in order, so {7, 3} differs from {3, 7}.
    b.globalColors = {7, 3};
    EXPECT_FALSE(a.equals(b));
    b.assign(a);
    EXPECT_TRUE(b.equals(a));
    // After assign, a change to any single field, here the tile height, makes them unequal again.
    b.tileHeight = 16;
    EXPECT_FALSE(a.equals(b));
    b.reset();
    // reset returns the settings to the empty state the processor starts with.
    EXPECT_TRUE(b.isEmpty());
}

TEST_F(TColorConstraintSettingsFiles, saveAndLoadThroughIniFile) {
    const auto path = FFolder / "preset.cfg";
    TColorConstraintSettings written;
    // The duplicate 3 is kept on saving, as the stored "3,9,3" shows.
    written.globalColors = {3, 9, 3};
    written.limitOnTiles = true;
    written.tileWidth = 16;
    written.tileHeight = 12;
    written.colorsPerTile = 16;
    written.useTilePalettes = true;
    written.useColor0InsteadOfTilePaletteColor0 = false;
    written.limitMaxPaletteEntry = true;
    written.maxPaletteEntry = 63;
    written.limitOverallColors = true;
    written.overallColors = 32;
    {
        qv::TIniFile ini(path);
        TPropertyContainerFacade facade(ini);
        written.save(facade, "preset1", "colorConstraints");
        facade.updateFile();
    }
    qv::TIniFile ini(path);
    EXPECT_EQ(ini.readString("preset1", "colorConstraints.globalColors", ""), "3,9,3");
    EXPECT_EQ(ini.readString("preset1", "colorConstraints.useTilePalettes", ""), "1");
    const std::vector<std::string> keys = ini.readSection("preset1");
    // The eleven settings fields give eleven keys, each the prefix, a dot and the field name. The
    // first is globalColors and the last is overallColors.
    ASSERT_EQ(keys.size(), 11u);
    EXPECT_EQ(keys.front(), "colorConstraints.globalColors");
    EXPECT_EQ(keys.back(), "colorConstraints.overallColors");
    TPropertyContainerFacade facade(ini);
    TColorConstraintSettings read;
    read.load(facade, "preset1", "colorConstraints");
    // Reading back through a facade gives settings equal to those written, booleans stored as "1"
    // included.
    EXPECT_TRUE(read.equals(written));
}

TEST_F(TColorConstraintSettingsFiles, loadRejectsHostileValues) {
    qv::TSettingsStore store(FFolder);
    qv::TRegistryIniFile registry("\\Software\\Brantel\\Quillavine 8", store);
    registry.writeString("settings", "c.globalColors", "3,300,x,7");
    registry.writeString("settings", "c.tileWidth", "0");
    registry.writeString("settings", "c.tileHeight", "-8");
    registry.writeString("settings", "c.colorsPerTile", "-1");
    registry.writeString("settings", "c.limitOnTiles", "1");
    TPropertyContainerFacade facade(registry);
    TColorConstraintSettings settings;
    settings.load(facade, "settings", "c");
    // 300 and x are dropped from the list while 3 and 7 are kept. A tile side of 0 or -8 becomes
    // 8, and -1 colours per tile becomes 4.
    EXPECT_EQ(settings.globalColors, (std::vector<int32_t>{3, 7}));
    EXPECT_TRUE(settings.limitOnTiles);
    EXPECT_EQ(settings.tileWidth, 8);
    EXPECT_EQ(settings.tileHeight, 8);
    EXPECT_EQ(settings.colorsPerTile, 4);

    // Spaces separate entries as commas do, and the quotes around 7 are removed.
    registry.writeString("settings", "c.globalColors", " 5 6,\"7\"");
    registry.writeString("settings", "c.tileWidth", "32");
    settings.load(facade, "settings", "c");
    EXPECT_EQ(settings.globalColors, (std::vector<int32_t>{5, 6, 7}));
    EXPECT_EQ(settings.tileWidth, 32);
    // Key names are matched without regard to case.
    EXPECT_TRUE(facade.valueExists("settings", "C.TILEWIDTH"));
    EXPECT_FALSE(facade.valueExists("settings", "c.nothing"));
}
