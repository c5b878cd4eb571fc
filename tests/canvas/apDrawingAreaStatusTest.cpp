/*
 * Checks the pure text helpers of TDrawingAreaStatusTexts that fill the drawing area's status
 * panels: brush size, project size, tile, font character and stereo texts, plus the rule for panel
 * widths. Each test calls a static function with fixed inputs and compares the returned string or
 * number.
 */
#include "canvas/apDrawingAreaStatus.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using qv::TDrawingAreaStatusTexts;
using TBrushInfo = qv::TDrawingAreaStatusTexts::TBrushInfo;
using TTileInfo = qv::TDrawingAreaStatusTexts::TTileInfo;

// A 32x16 brush measured in 16x16 tiles is reported as 2x1 (32/16 and 16/16). Without a tile size
// the pixel size is shown.
TEST(TDrawingAreaStatusTexts, brushPanelCountsTilesOnlyWhenTilesArePlaced) {
    TBrushInfo brush;
    brush.width = 32;
    brush.height = 16;
    EXPECT_EQ(TDrawingAreaStatusTexts::brushText(brush, 16, 16), "2x1");
    EXPECT_EQ(TDrawingAreaStatusTexts::brushText(brush), "32x16");
}

// The frame counter appears only when there is more than one frame, and the current index is
// printed as it is stored. The S (shape) and A (alpha) flags follow the size and the counter, in
// that order.
TEST(TDrawingAreaStatusTexts, brushPanelShowsFramesShapeAndAlpha) {
    struct Case {
        int32_t frames, current;
        bool shape, alpha;
        std::string text;
    };
    for (const Case& c : {Case{1, 1, false, false, "5x7"}, Case{4, 2, false, false, "5x7 [2/4]"},
                          Case{1, 1, true, false, "5x7 S"}, Case{1, 1, false, true, "5x7 A"},
                          Case{3, 3, true, true, "5x7 [3/3] SA"}}) {
        TBrushInfo brush;
        brush.width = 5;
        brush.height = 7;
        brush.frameCount = c.frames;
        brush.currentFrameIndex = c.current;
        brush.shapeBrush = c.shape;
        brush.hasAlpha = c.alpha;
        EXPECT_EQ(TDrawingAreaStatusTexts::brushText(brush), c.text);
    }
}

TEST(TDrawingAreaStatusTexts, projectSizePanelGivesSizeAndFrames) {
    EXPECT_EQ(TDrawingAreaStatusTexts::projectSizeText(320, 200, 12), "320x200 [12]");
    // With 16x8 tiles, 320x200 becomes 20x25 (320/16, 200/8). The frame count stays in brackets.
    EXPECT_EQ(TDrawingAreaStatusTexts::projectSizeText(320, 200, 1, 16, 8), "20x25 [1]");
}

// When tiles are not shown the text is "-" whatever the tile info holds. A missing tile gives an
// empty string. Mirror flags add " M" followed by x, y or both.
TEST(TDrawingAreaStatusTexts, tilePanelTexts) {
    EXPECT_EQ(TDrawingAreaStatusTexts::tileText(false, TTileInfo{5, true, false}), "-");
    EXPECT_EQ(TDrawingAreaStatusTexts::tileText(true, std::nullopt), "");
    EXPECT_EQ(TDrawingAreaStatusTexts::tileText(true, TTileInfo{17, false, false}), "17");
    EXPECT_EQ(TDrawingAreaStatusTexts::tileText(true, TTileInfo{3, true, false}), "3 Mx");
    EXPECT_EQ(TDrawingAreaStatusTexts::tileText(true, TTileInfo{3, false, true}), "3 My");
    EXPECT_EQ(TDrawingAreaStatusTexts::tileText(true, TTileInfo{0, true, true}), "0 Mxy");
}

// Marker row: marker colour 9 at columns 0, 2, 5 (characters start at them).
TEST(TDrawingAreaStatusTexts, fontCharacterCountsMarkersUpToTheCursorColumn) {
    // The character code is 32 plus the number of markers at or before the column. Column 0 sees
    // one marker, giving 33 "!". Column 5 sees three, giving 35 "#". Columns outside the row give
    // a space.
    const std::vector<uint8_t> row{9, 1, 9, 1, 1, 9, 1};
    const std::vector<std::pair<int32_t, std::string>> cases{{0, "!"}, {1, "!"}, {2, "\""}, {4, "\""},
                                                             {5, "#"}, {6, "#"}, {-1, " "}, {7, " "}};
    for (const auto& [column, text] : cases)
        EXPECT_EQ(TDrawingAreaStatusTexts::fontCharacterText(row, column), std::optional<std::string>(text))
            << column;
}

TEST(TDrawingAreaStatusTexts, fontWhoseFirstTwoMarkerPixelsAreEqualIsInvalid) {
    // A row whose first two pixels are equal cannot define a marker colour, so no text is
    // returned, not even a space.
    EXPECT_EQ(TDrawingAreaStatusTexts::fontCharacterText(std::vector<uint8_t>{4, 4, 1}, 2), std::nullopt);
}

TEST(TDrawingAreaStatusTexts, fontCharactersBeyondAsciiAreUtf8) {
    std::vector<uint8_t> row(200, 1);
    // Every even column holds a marker, so the count keeps rising past 127. That code is returned
    // as a two-byte UTF-8 sequence, not as a single byte.
    for (size_t i = 0; i < row.size(); i += 2)
        row[i] = 7;
    // 100 markers up to column 198: code 132.
    EXPECT_EQ(TDrawingAreaStatusTexts::fontCharacterText(row, 198), std::optional<std::string>("\xC2\x84"));
}

TEST(TDrawingAreaStatusTexts, stereoPanelListsShiftValuesFromTwoOn) {
    // With fewer than two shift values the first argument is shown alone. From two values on, the
    // list is joined with ", ".
    EXPECT_EQ(TDrawingAreaStatusTexts::stereoText(5, {}), "5");
    EXPECT_EQ(TDrawingAreaStatusTexts::stereoText(5, {3}), "5");
    EXPECT_EQ(TDrawingAreaStatusTexts::stereoText(5, {3, -2, 8}), "3, -2, 8");
}

TEST(TDrawingAreaStatusTexts, panelsGrowToTensAndNeverShrink) {
    // The third argument is rounded up to a multiple of ten (31 becomes 40, 30 stays 30) and 17 is
    // added, giving 57 and 47. A current width of 80 is larger than 47, so it is kept.
    EXPECT_EQ(TDrawingAreaStatusTexts::panelWidth(0, 17, 31), 57);
    EXPECT_EQ(TDrawingAreaStatusTexts::panelWidth(0, 17, 30), 47);
    EXPECT_EQ(TDrawingAreaStatusTexts::panelWidth(80, 17, 30), 80);
}
