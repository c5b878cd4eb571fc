/*
 * Tests the grid-settings editing helpers, reached through the alias E, on lists built by small
 * helpers. fillBoxes gives each box a width equal to its position plus one, so boxSizes reads the
 * list order back as a vector of sizes, and any insert, removal or swap shows up in it. The tests
 * cover the list text, adding, deleting and moving entries, and turning a brush into a pattern.
 * They also cover the preview backdrop and rendering, copying the settings to other projects, and
 * the rule that switches the grids off.
 */
#include "canvas/apDlgDrawingGridSettings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "appframe/laLanguageManagement.h"
#include "canvas/apScreenBitmap.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/apGridSettings.h"
#include "document/project/prProject.h"
#include "pixeldata/apFrame.h"
#include "support/qvScratchFolderTest.h"
#include "tools/framework/apBitmapBrush.h"

namespace qv {
namespace {

using E = TDrawingGridSettingsEditing;

// Both rules are on and the box is square, so a single size is enough to tell one entry from
// another in boxSizes.
std::unique_ptr<TGridEntry> boxEntry(int32_t size, TColorBGR color, bool enabled = true) {
    auto entry = std::make_unique<TGridEntry>();
    entry->mode = TGridEntryMode::grBox;
    entry->boxWidth = entry->boxHeight = size;
    entry->horizontalRule = entry->verticalRule = true;
    entry->color = color;
    entry->enabled = enabled;
    return entry;
}

// Replaces the whole list: entry i gets size i + 1 and colour i, so fillBoxes(s, 3) reads back as
// {1, 2, 3}.
void fillBoxes(TGridSettings& settings, int count) {
    settings.grids.clear();
    for (int i = 0; i < count; ++i)
        settings.grids.push_back(boxEntry(i + 1, TColorBGR(uint32_t(i))));
}

// Only boxWidth is read, which is enough because boxEntry makes width and height equal.
std::vector<int32_t> boxSizes(const TGridSettings& settings) {
    std::vector<int32_t> sizes;
    for (const auto& entry : settings.grids)
        sizes.push_back(entry->boxWidth);
    return sizes;
}

// The text is the kind name from the language table, then the size (box as width x height, pattern
// as X=..; Y=..), then the colour as #RRGGBB with the channels in the order fromChannels takes
// them, so (0xFF, 0x12, 0x03) gives #FF1203.
TEST(TDrawingGridSettingsEditing, itemTextsNameKindSizeAndColourRedFirst) {
    TGridEntry box;
    box.mode = TGridEntryMode::grBox;
    box.boxWidth = 16;
    box.boxHeight = 8;
    box.color = TColorBGR::fromChannels(0xFF, 0x12, 0x03);
    EXPECT_EQ(E::getItemText(box), getText("STRING_CONST.drawGrid.mode.box") + " 16x8; #FF1203");
    TGridEntry pattern;
    pattern.mode = TGridEntryMode::grPattern;
    pattern.patternWidth = 3;
    pattern.patternHeight = 2;
    pattern.color = TColorBGR::fromChannels(0, 0, 0xAB);
    EXPECT_EQ(E::getItemText(pattern), getText("STRING_CONST.drawGrid.mode.pattern") + " X=3; Y=2; #0000AB");
}

// The new entry goes to the front, so three boxes {1, 2, 3} become {1, 1, 2, 3}, where the first 1
// is the light grey one added.
TEST(TDrawingGridSettingsEditing, addPutsALightGreyOneByOneBoxFirstUpToThirtyTwoEntries) {
    TGridSettings settings;
    fillBoxes(settings, 3);
    ASSERT_TRUE(E::addEntry(settings));
    ASSERT_EQ(settings.grids.size(), 4u);
    const TGridEntry& added = *settings.grids[0];
    EXPECT_EQ(added.color, TColorBGR(0xC0C0C0));
    EXPECT_TRUE(added.enabled);
    EXPECT_EQ(added.mode, TGridEntryMode::grBox);
    EXPECT_EQ(added.boxWidth, 1);
    EXPECT_EQ(added.boxHeight, 1);
    EXPECT_TRUE(added.horizontalRule && added.verticalRule);
    EXPECT_EQ(added.zoomStartLimit, 0);
    EXPECT_EQ(added.zoomEndLimit, 0);
    EXPECT_EQ(added.offsetX, 0);
    EXPECT_EQ(added.offsetY, 0);
    EXPECT_EQ(E::getItemText(added), getText("STRING_CONST.drawGrid.mode.box") + " 1x1; #C0C0C0");
    EXPECT_EQ(boxSizes(settings), (std::vector<int32_t>{1, 1, 2, 3}));

    // At kMaxGridCount the add is refused and the list stays as it was; the first entry is still
    // the original size-1 box, not a new one.
    fillBoxes(settings, TGridSettings::kMaxGridCount);
    EXPECT_FALSE(E::addEntry(settings));
    EXPECT_EQ(int32_t(settings.grids.size()), TGridSettings::kMaxGridCount);
    EXPECT_EQ(settings.grids[0]->boxWidth, 1);
}

// deleteEntry answers the index to select after the removal, or -1 when nothing is removed; a list
// of one entry is never emptied.
TEST(TDrawingGridSettingsEditing, deleteAnswersTheItemToSelectAndKeepsTheLastEntry) {
    struct TCase {
        int count;
        int32_t index;
        int32_t selected;
        std::vector<int32_t> remaining;
    };
    const TCase cases[] = {
        {5, 4, 3, {1, 2, 3, 4}},                  // the last of five: the new last
        {5, 1, 1, {1, 3, 4, 5}},                  // one inside: the same position
        {5, 0, 0, {2, 3, 4, 5}}, {1, 0, -1, {1}}, // the only entry stays
        {3, 3, -1, {1, 2, 3}},                    // past the end
        {3, -1, -1, {1, 2, 3}},                   // nothing selected
    };
    for (const TCase& c : cases) {
        TGridSettings settings;
        fillBoxes(settings, c.count);
        // Streaming the count and index names the failing case in the test output.
        EXPECT_EQ(E::deleteEntry(settings, c.index), c.selected) << c.count << " " << c.index;
        EXPECT_EQ(boxSizes(settings), c.remaining) << c.count << " " << c.index;
    }
}

// Trace: {1, 2, 3, 4} with index 2 moved by -1 gives {1, 3, 2, 4}; index 2, now holding the 2,
// moved by +1 gives {1, 3, 4, 2}. A move that would leave the list returns false and changes
// nothing.
TEST(TDrawingGridSettingsEditing, moveExchangesNeighboursInsideTheList) {
    TGridSettings settings;
    fillBoxes(settings, 4);
    EXPECT_TRUE(E::moveEntry(settings, 2, -1));
    EXPECT_EQ(boxSizes(settings), (std::vector<int32_t>{1, 3, 2, 4}));
    EXPECT_TRUE(E::moveEntry(settings, 2, 1));
    EXPECT_EQ(boxSizes(settings), (std::vector<int32_t>{1, 3, 4, 2}));
    EXPECT_FALSE(E::moveEntry(settings, 0, -1));
    EXPECT_FALSE(E::moveEntry(settings, 3, 1));
    EXPECT_FALSE(E::moveEntry(settings, -1, 1));
    EXPECT_EQ(boxSizes(settings), (std::vector<int32_t>{1, 3, 4, 2}));
}

class TGridPatternFromBrush : public ::testing::Test {
protected:
    // A brush of the size filled with random opaque indexes 1 .. 7, inside a
    // transparent margin of two pixels that trimming takes off.
    static std::vector<uint8_t> makeBrush(TBitmapBrush& brush, int32_t width, int32_t height) {
        // Four extra pixels each way give the two-pixel margin on every side; the brush has one
        // indexed-colour frame.
        EXPECT_TRUE(brush.resize(width + 4, height + 4, 1, {TFrameContainerType::fctIndexedColor}));
        // The seed depends on the size, so each brush is the same on every run.
        std::mt19937 random(uint32_t(width * 1000 + height));
        std::vector<uint8_t> cells;
        TFrame& frame = *brush.getCurrentFrame(TFrameContainerType::fctIndexedColor);
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                // The cells are written at offset (2, 2), and the returned vector holds them row
                // by row for comparison with entry.pattern.
                const uint8_t index = uint8_t(1 + random() % 7);
                frame.setPixel(x + 2, y + 2, index);
                cells.push_back(index);
            }
        return cells;
    }
};

// 129 x 127 = 16383 cells, just within the 16384 limit, so the trimmed brush is taken and the mode
// switches to pattern.
TEST_F(TGridPatternFromBrush, aBrushOfAtMost16384CellsBecomesThePattern) {
    TBitmapBrush brush;
    const std::vector<uint8_t> cells = makeBrush(brush, 129, 127);
    TGridEntry entry;
    entry.mode = TGridEntryMode::grBox;
    ASSERT_TRUE(E::takePatternFromBrush(entry, brush));
    EXPECT_EQ(entry.mode, TGridEntryMode::grPattern);
    EXPECT_EQ(entry.patternWidth, 129);
    EXPECT_EQ(entry.patternHeight, 127);
    EXPECT_TRUE(std::equal(cells.begin(), cells.end(), entry.pattern.begin()));
    // The lines follow the cells: a left line wherever a cell differs from its
    // left neighbour (the first column compares with the last).
    for (int32_t y = 0; y < 127; y += 13)
        for (int32_t x = 0; x < 129; x += 7) {
            // For x == 0 the left neighbour wraps to column 128; for example y = 13, x = 0
            // compares cell 13 * 129 + 128.
            const uint8_t left = cells[size_t(y * 129 + (x == 0 ? 128 : x - 1))];
            // patternGridLines holds two entries per cell, and index 2 * cell is the left line.
            EXPECT_EQ(entry.patternGridLines[size_t(2 * (y * 129 + x))] != 0,
                      left != cells[size_t(y * 129 + x)]);
        }
}

// 128 x 129 = 16512 cells, over the 16384 limit, so the call fails and the entry keeps its mode,
// pattern and lines.
TEST_F(TGridPatternFromBrush, aLargerBrushLeavesTheEntryUnchanged) {
    TBitmapBrush brush;
    makeBrush(brush, 128, 129);
    TGridEntry entry;
    entry.mode = TGridEntryMode::grBox;
    entry.boxWidth = 5;
    entry.patternWidth = 2;
    entry.patternHeight = 1;
    entry.pattern[0] = 1;
    entry.pattern[1] = 2;
    // Computing the lines before the snapshot makes the comparison after the refused call cover
    // the lines as well.
    entry.calculateGridLines();
    const TGridEntry before = entry;
    EXPECT_FALSE(E::takePatternFromBrush(entry, brush));
    EXPECT_EQ(entry.mode, TGridEntryMode::grBox);
    EXPECT_EQ(entry.patternWidth, 2);
    EXPECT_EQ(entry.patternHeight, 1);
    EXPECT_EQ(entry.pattern, before.pattern);
    EXPECT_EQ(entry.patternGridLines, before.patternGridLines);
    // The two cells 1, 2 give left lines at both and no top lines.
    EXPECT_EQ(entry.patternGridLines[0], 1);
    EXPECT_EQ(entry.patternGridLines[2], 1);
    EXPECT_EQ(entry.patternGridLines[1], 0);
    EXPECT_EQ(entry.patternGridLines[3], 0);
}

// Blue follows x, green y, and red the product, all with alpha 0; at (128, 100) blue and green are
// 127, and red is 255 * 12800 / 51200 = 63.
TEST(TDrawingGridSettingsEditing, previewBackdropIsATransparentColourGradient) {
    TScreenBitmap bitmap;
    ASSERT_TRUE(bitmap.resize(256, 200));
    E::fillPreviewBackground(bitmap);
    for (int32_t y = 0; y < 200; ++y)
        for (int32_t x = 0; x < 256; ++x) {
            TPixelARGB pixel;
            bitmap.getPixel(x, y, pixel);
            ASSERT_EQ(pixel.alpha(), 0);
            ASSERT_EQ(pixel.blue(), 255 * x / 256);
            ASSERT_EQ(pixel.green(), 255 * y / 200);
            ASSERT_EQ(pixel.red(), 255 * x * y / (256 * 200)) << x << ", " << y;
        }
}

// The preview shows the project's grids at zoom 4 whatever their zoom
// range, and switches the grids on.
TEST(TDrawingGridSettingsEditing, previewDrawsEveryEnabledEntryAtZoomFourAndSwitchesTheGridsOn) {
    TProject project;
    project.gridSettings->grids.clear();
    project.gridSettings->enabled = false;
    // A red box of 16 project pixels, which at zoom 4 puts a line every 64 canvas pixels.
    auto entry = boxEntry(16, TColorBGR::fromChannels(255, 0, 0));
    entry->zoomStartLimit = 10; // would hide it at zoom 4 in a view
    project.gridSettings->grids.push_back(std::move(entry));
    // The green entry is disabled, so nothing green may appear in the preview.
    project.gridSettings->grids.push_back(boxEntry(5, TColorBGR::fromChannels(0, 255, 0), false));
    TScreenBitmap bitmap;
    // renderPreview sizes the bitmap itself and sets the project's grid switch on.
    E::renderPreview(bitmap, project, 256, 256);
    EXPECT_TRUE(project.gridSettings->enabled);
    ASSERT_EQ(bitmap.getWidth(), 256);
    ASSERT_EQ(bitmap.getHeight(), 256);
    for (int32_t x = 0; x < 256; ++x) {
        TPixelARGB pixel;
        bitmap.getPixel(x, 30, pixel);
        // Row 30 lies between horizontal lines, so only columns 0, 64, 128 and 192 are opaque red,
        // and every other pixel keeps alpha 0.
        const bool line = x % 64 == 0;
        EXPECT_EQ(pixel == TPixelARGB(0xFFFF0000u), line) << x;
        if (!line) {
            EXPECT_EQ(pixel.alpha(), 0) << x;
        }
    }
}

class TGridPropagation : public qvtest::TScratchFolderTest {
protected:
    TGridPropagation() : TScratchFolderTest("qv_grid_propagation") {}
};

// Every other project without a project file gets a copy of its own and
// keeps its on/off switch; a saved project keeps its grids.
TEST_F(TGridPropagation, copiesToOtherUnsavedProjectsOnly) {
    auto current = std::make_unique<TProject>();
    auto unsaved = std::make_unique<TProject>();
    auto saved = std::make_unique<TProject>();
    // The file is written to disk before setFileName, and the assert checks that this project
    // counts as saved.
    const std::filesystem::path file = FFolder / "saved.qvp";
    std::ofstream(file) << "x";
    saved->setFileName(file.string());
    ASSERT_TRUE(saved->hasProjectFile());

    fillBoxes(*current->gridSettings, 3);
    // A changed colour on the middle entry lets the copy be checked beyond its sizes.
    current->gridSettings->grids[1]->color = TColorBGR(0x123456);
    current->gridSettings->showPatternRepeatGrid = true;
    current->gridSettings->enabled = true;
    fillBoxes(*unsaved->gridSettings, 1);
    unsaved->gridSettings->enabled = false;
    fillBoxes(*saved->gridSettings, 2);

    // The source project is passed to be skipped, and the project list also holds the source
    // itself and a nullptr, which propagate must pass over.
    E::propagate(*current->gridSettings, current.get(), {current.get(), unsaved.get(), saved.get(), nullptr});
    EXPECT_EQ(boxSizes(*unsaved->gridSettings), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(unsaved->gridSettings->grids[1]->color, TColorBGR(0x123456));
    EXPECT_TRUE(unsaved->gridSettings->showPatternRepeatGrid);
    // The copy takes the entries and showPatternRepeatGrid, but the unsaved project keeps its own
    // switch (false) although the source's is true.
    EXPECT_FALSE(unsaved->gridSettings->enabled);
    EXPECT_EQ(boxSizes(*saved->gridSettings), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(boxSizes(*current->gridSettings), (std::vector<int32_t>{1, 2, 3}));

    // The copy is the project's own: closing the source leaves it whole.
    current.reset();
    EXPECT_EQ(boxSizes(*unsaved->gridSettings), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(unsaved->gridSettings->grids[1]->color, TColorBGR(0x123456));
}

// The switch stays on while at least one entry is enabled and goes off once none is.
TEST(TDrawingGridSettingsEditing, gridsGoOffOnlyWithoutAnEnabledEntry) {
    TGridSettings settings;
    fillBoxes(settings, 3);
    settings.enabled = true;
    for (auto& entry : settings.grids)
        entry->enabled = false;
    settings.grids[2]->enabled = true;
    E::switchOffWithoutEnabledEntries(settings);
    EXPECT_TRUE(settings.enabled);
    settings.grids[2]->enabled = false;
    E::switchOffWithoutEnabledEntries(settings);
    EXPECT_FALSE(settings.enabled);
}

} // namespace
} // namespace qv
