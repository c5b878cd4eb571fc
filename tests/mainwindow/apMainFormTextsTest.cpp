/*
 * Checks the text helpers: menuCaptionFromName builds a spaced caption from a component name,
 * isMemoryLow applies a five-percent threshold, memoryUsageText shows free memory in MB, and
 * readMemoryStatus reads this system's memory.
 */
#include "mainwindow/apMainFormTexts.h"

#include <gtest/gtest.h>

using namespace qv;

// The prefixes "mi" and "shortCuts"/"shortcut" are dropped and words split at capitals. Digit
// groups and capital runs such as "RGBHSB" stay whole, "3d" becomes "3D", and some names gain
// "...". A bare prefix or an empty name is returned unchanged.
TEST(MainFormTexts, menuCaptionsSplitTheComponentName) {
    const std::pair<const char*, const char*> cases[] = {
        {"miFile", "File"},
        {"miSaveModifiedProjects", "Save Modified Projects"},
        {"miLoadAnimationAsSingleImages", "Load Animation As Single Images"},
        {"miRotateBrush90CCW", "Rotate Brush 90\xC2\xB0 CCW"},
        {"miRotateBrush90CW", "Rotate Brush 90\xC2\xB0 CW"},
        {"shortCutsPaletteEditorRGBHSBTabs", "Palette Editor RGBHSB Tabs"},
        {"miGetBrushfromClipboard", "Get Brush from Clipboard"},
        {"miEnable3DView", "Enable 3D View"},
        {"miEnable3DAnaglyphView", "Enable 3D Anaglyph View"},
        {"miCreate3dProjectCopy", "Create 3D Project Copy"},
        {"shortcutFindShortcuts", "Find Shortcuts"},
        {"miAdjustZoomgrid", "Adjust Zoom Grid..."},
        {"miSaveProjectas", "Save Project As..."},
        {"miRoundBrush16x16", "Round Brush 16x16"},
        {"miPaintMode", "Paint Mode"},
        {"miPaintModeEmboss1", "Emboss 1"},
        {"miPaintModeLightEdgesSE", "Light Edges SE"},
        {"miShowAllTileNumbers", "Show All Tile Numbers"},
        {"miExit", "Exit"},
        {"mi", "mi"},
        {"", ""},
    };
    for (const auto& [name, caption] : cases)
        EXPECT_EQ(menuCaptionFromName(name), caption) << name;
}

// Memory is low only when available memory is strictly below five percent of total: 49 of 1000
// million is low, while exactly 50 million is not.
TEST(MainFormTexts, memoryIsLowBelowFivePercentOfTheTotal) {
    TMemoryStatus status;
    status.totalPhysical = 1000000000;
    status.availablePhysical = 49000000;
    EXPECT_TRUE(isMemoryLow(status));
    status.availablePhysical = 50000000;
    EXPECT_FALSE(isMemoryLow(status));
    status.totalPhysical = 1001; // 5 % is 50.05, truncated to 50
    status.availablePhysical = 50;
    EXPECT_FALSE(isMemoryLow(status));
    status.availablePhysical = 49;
    EXPECT_TRUE(isMemoryLow(status));
}

// The MB figure is the byte count divided by one million and truncated, so 1999999 bytes show as
// 1.
TEST(MainFormTexts, memoryTextCountsMillionsOfBytes) {
    TMemoryStatus status;
    status.availablePhysical = 1999999;
    EXPECT_EQ(memoryUsageText(status), "1 MB free");
    status.availablePhysical = 24323000000ull;
    EXPECT_EQ(memoryUsageText(status), "24323 MB free");
}

// This reads the real machine, so it checks only that a status exists, its total is positive and
// available memory does not exceed the total.
TEST(MainFormTexts, memoryStatusOfThisSystem) {
    const std::optional<TMemoryStatus> status = readMemoryStatus();
    ASSERT_TRUE(status.has_value());
    EXPECT_GT(status->totalPhysical, 0u);
    EXPECT_LE(status->availablePhysical, status->totalPhysical);
}
