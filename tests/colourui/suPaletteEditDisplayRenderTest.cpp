/*
 * Renders the palette edit display into its bitmap and checks single pixels as well as a stored
 * golden picture. The fixture gives entry i the colour (i, 128, 255 - i). It also sets checker
 * colours, selection 17, mark 68, stencil 34, transparent entry 51, foreground 255 and background
 * 0, enables those overlays, and renders at the size the test asks for. Entries fill a 16 x 16
 * grid, and slot edges come from truncating the size divided by 16. Tests probe a 256 grid, a 250
 * x 170 grid and the floating transport mode.
 */
#include <gtest/gtest.h>

#include "colourui/suPaletteEditDisplay.h"
#include "document/selection/apStencil.h"
#include "support/qvGoldenImage.h"

namespace paletteGridRenderTest {

using qv::TPaletteEditDisplay;
using qv::TRenderOption;

// Every slot colour has green 128 and none of these constants does, so a probe always tells an
// overlay apart from the slot colour beneath it.
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kCyan = 0xFF00FFFFu;
constexpr uint32_t kChecker1 = 0xFF102030u;
constexpr uint32_t kChecker2 = 0xFFE0D0C0u;

// Entry i shows (i, 128, 255 - i).
uint32_t slotColour(int entry) {
    // For example, entry 17 gives 0xFF1180EE.
    return 0xFF000000u | uint32_t(entry) << 16 | 128u << 8 | uint32_t(255 - entry);
}

class TPaletteGridRender : public ::testing::Test {
protected:
    void prepare(uint32_t width, uint32_t height) {
        qv::TRGBTable8 table{};
        for (int i = 0; i < 256; ++i)
            table[size_t(i)] = qv::TRGBTableEntry{uint8_t(i), 128, uint8_t(255 - i), 0};
        display.setPaletteColors(table);
        display.resize(width, height);
        display.setTransparencyColors(qv::TPixelARGB(kChecker1), qv::TPixelARGB(kChecker2));
        qv::TBoolArray8 selection{};
        selection[17] = true;
        display.setBooleanSelection(selection);
        qv::TBoolArray8 marks{};
        marks[68] = true;
        display.setMarks(marks);
        stencil.setStencil(34);
        display.setStencil(&stencil);
        display.setTransparentColor(51);
        display.setForegroundColor(255);
        display.setBackgroundColor(0);
        // Each of the five options turns on one overlay that the tests probe.
        display.setRenderOptions({TRenderOption::roSingleColor, TRenderOption::roSelection,
                                  TRenderOption::roStencil, TRenderOption::roMarks,
                                  TRenderOption::roTransparentColor});
        display.render();
    }
    uint32_t at(int x, int y) const {
        qv::TPixelARGB pixel;
        // pixel.value is the packed ARGB word, in the same layout as the constants.
        display.bitmap().getPixel(x, y, pixel);
        return pixel.value;
    }

    TPaletteEditDisplay display;
    qv::TStencil stencil;
};

TEST_F(TPaletteGridRender, overlaysOnA256Grid) {
    // On a 256 x 256 bitmap each slot is 16 pixels square. Entry 17, at row 1 and column 1, spans
    // 16..31 both ways, and entry 34 spans 32..47.
    prepare(256, 256);
    EXPECT_EQ(at(20, 5), slotColour(1));
    // Selection of entry 17: white frame, black frame inside, colour within.
    EXPECT_EQ(at(16, 16), kWhite);
    EXPECT_EQ(at(31, 20), kWhite);
    EXPECT_EQ(at(17, 17), kBlack);
    EXPECT_EQ(at(30, 25), kBlack);
    EXPECT_EQ(at(18, 18), slotColour(17));
    // Stencil of entry 34: white outer frame, black inset frame, the black
    // diagonal from the top right.
    EXPECT_EQ(at(32, 40), kWhite);
    EXPECT_EQ(at(47, 40), kWhite);
    EXPECT_EQ(at(33, 40), kBlack);
    EXPECT_EQ(at(44, 36), kBlack);
    EXPECT_EQ(at(42, 35), slotColour(34));
    // Checker of the transparent entry 51 in its lower left quarter.
    EXPECT_EQ(at(49, 57), kChecker2);
    EXPECT_EQ(at(54, 57), kChecker1);
    EXPECT_EQ(at(49, 62), kChecker1);
    EXPECT_EQ(at(49, 50), slotColour(51)) << "upper half";
    EXPECT_EQ(at(58, 60), slotColour(51)) << "right half";
    // Mark of entry 68: a white and a black diagonal.
    EXPECT_EQ(at(70, 70), kWhite);
    EXPECT_EQ(at(70, 73), kBlack);
    // Foreground triangle on 255, background triangle on 0.
    EXPECT_EQ(at(240, 240), kBlack);
    EXPECT_EQ(at(241, 241), kWhite);
    EXPECT_EQ(at(252, 241), slotColour(255));
    EXPECT_EQ(at(14, 14), kBlack);
    EXPECT_EQ(at(15, 15), kWhite);
    EXPECT_EQ(at(3, 3), slotColour(0));
    EXPECT_TRUE(
        qvtest::matchesGolden("palette-grid-256", qvtest::TGoldenPicture::fromBitmap(display.bitmap())));
}

TEST_F(TPaletteGridRender, slotEdgesByTruncationOnA250By170Grid) {
    prepare(250, 170);
    // 250 / 16 = 15.625, 170 / 16 = 10.625: column 1 begins at 15, row 1 at 10.
    EXPECT_EQ(at(20, 5), slotColour(1));
    EXPECT_EQ(at(14, 3), slotColour(0));
    EXPECT_EQ(at(15, 3), slotColour(1));
    EXPECT_EQ(at(40, 9), slotColour(2));
    // y 9 still lies in row 0, which holds entry 2, while y 10 starts row 1, where the same column
    // shows entry 18.
    EXPECT_EQ(at(40, 10), slotColour(18));
    // The last slot spans [234, 250) x [159, 170): the foreground triangle.
    EXPECT_EQ(at(234, 159), kBlack);
    EXPECT_EQ(at(235, 160), kWhite);
    EXPECT_EQ(at(248, 168), slotColour(255));
    // The selection of entry 17 spans [15, 31) x [10, 21).
    EXPECT_EQ(at(15, 10), kWhite);
    EXPECT_EQ(at(30, 20), kWhite);
    EXPECT_EQ(at(16, 11), kBlack);
    EXPECT_EQ(at(20, 15), slotColour(17));
    EXPECT_TRUE(
        qvtest::matchesGolden("palette-grid-250x170", qvtest::TGoldenPicture::fromBitmap(display.bitmap())));
}

TEST_F(TPaletteGridRender, floatingSelectionIsFramedInCyan) {
    // The transport mode is set before prepare renders. In floating mode the selection's outer
    // frame turns cyan instead of white, and the black inner frame stays.
    display.setTransportMode(qv::TColorTransportMode::ctmFloating);
    prepare(256, 256);
    EXPECT_EQ(at(16, 16), kCyan);
    EXPECT_EQ(at(17, 17), kBlack);
}

} // namespace paletteGridRenderTest
