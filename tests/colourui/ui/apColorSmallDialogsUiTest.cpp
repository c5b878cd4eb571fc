// The palette pop-up, the quantisation dialog and the transparent-colour
// dialog as widgets, driven with QTest events.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include "appframe/ui/apUiUtils.h"
#include "colourui/ui/apDlgBasicColorPalette.h"
#include "colourui/ui/apDlgChannelBitDepth.h"
#include "colourui/ui/apDlgColorConstraintSettings.h"
#include "colourui/ui/apDlgColorQuantization.h"
#include "colourui/ui/apDlgTransparentColor.h"
#include "pixeldata/apFrame.h"
#include "support/qvUiWait.h"

namespace colourSmallDialogsUiTest {

using namespace qv;

// Shows the pop-up modally and answers with a press and a release at the two
// points (form coordinates); the modal result and the index.
std::pair<int, int32_t> pickFromPopup(QPoint press, QPoint release) {
    // Every entry gets a distinct colour (i, 255-i, 7), so a picked index cannot be confused with
    // another.
    TDlgBasicColorPalette popup;
    for (int i = 0; i < 256; ++i)
        popup.palette[size_t(i)] = TRGBTableEntry{uint8_t(i), uint8_t(255 - i), 7, 0};
    // The clicks are queued on the event loop, so they run inside the modal loop that showModal
    // starts; placed after showModal they would run only once the pop-up had closed.
    QTimer::singleShot(0, [&] {
        QTest::mousePress(&popup, Qt::LeftButton, {}, press);
        QTest::mouseRelease(&popup, Qt::LeftButton, {}, release);
    });
    const int result = popup.showModal();
    // colorIndex is read after the pop-up has closed, so it holds the pick, or the untouched value
    // on cancel.
    return {result, popup.colorIndex};
}

TEST(TDlgBasicColorPalette, releaseInsideTheGridPicksOutsideCancels) {
    // Cells are 16 pixels square, so the index is (y/16)*16 + x/16; (255,255) lies in row 15,
    // column 15, which is 255.
    EXPECT_EQ(pickFromPopup({255, 255}, {255, 255}), std::make_pair(int(mrOk), 255));
    // x=17 lies in column 1 of row 0, which is index 1.
    EXPECT_EQ(pickFromPopup({17, 0}, {17, 0}), std::make_pair(int(mrOk), 1));
    // The press and the release fall on different pixels of the same cell (rows 16..31, columns
    // 0..15), and the pick still holds.
    EXPECT_EQ(pickFromPopup({0, 16}, {15, 31}), std::make_pair(int(mrOk), 16));
    // x=256 is one pixel past the 256-pixel-wide grid, so the release cancels.
    EXPECT_EQ(pickFromPopup({250, 0}, {256, 0}).first, int(mrCancel));
    // x=-1 is just left of the grid, so the release cancels.
    EXPECT_EQ(pickFromPopup({0, 10}, {-1, 10}).first, int(mrCancel));
    // Pressed inside, released below the grid.
    EXPECT_EQ(pickFromPopup({40, 40}, {40, 270}).first, int(mrCancel));
}

TEST(TDlgBasicColorPalette, labelDescribesTheEntryUnderTheMouse) {
    TDlgBasicColorPalette popup;
    popup.palette[17] = TRGBTableEntry{255, 128, 0, 0};
    popup.show();
    // A width of 256 gives 16 columns of 16 pixels each.
    EXPECT_EQ(popup.width(), 256);
    QTest::mouseMove(&popup, QPoint(16, 16));
    // The label format is index/r,g,b followed by the hex code; 255,128,0 becomes FF8000.
    EXPECT_EQ(popup.LabelColorIdx->text(), "17/255,128,0 #FF8000");
    // x=15 is the last pixel of column 0, so the label names entry 16 instead of 17.
    QTest::mouseMove(&popup, QPoint(15, 16));
    EXPECT_TRUE(popup.LabelColorIdx->text().startsWith("16/"));
    // y=258 lies below the 256-pixel grid, so the label shows the no-entry text.
    QTest::mouseMove(&popup, QPoint(100, 258));
    EXPECT_EQ(popup.LabelColorIdx->text(), "---");
    popup.close();
}

// The general palette-entry selection opens the pop-up below its control.
TEST(TColorDialogUtil, selectColorPaletteEntryAnswersTheClickedIndex) {
    // Installs pickPaletteEntry as the picker so that selectColorPaletteEntry opens this pop-up.
    TColorDialogUtil::setPaletteEntryPicker(&pickPaletteEntry);
    TRGBTable8 table{};
    QWidget owner;
    owner.setGeometry(100, 100, 60, 30);
    owner.show();
    int32_t index = 3;
    // The queued lambda finds the pop-up as the active modal widget; an ASSERT inside it only
    // returns from the lambda and does not end the test.
    QTimer::singleShot(0, [] {
        auto* popup = qobject_cast<TDlgBasicColorPalette*>(QApplication::activeModalWidget());
        ASSERT_NE(popup, nullptr);
        // Clicks the centre of cell 37, taken from the pop-up's own cell rectangle.
        QTest::mouseClick(popup, Qt::LeftButton, {}, popup->cellRect(37).center());
    });
    // A pick returns true and writes the index through the reference.
    EXPECT_TRUE(TColorDialogUtil::selectColorPaletteEntry(table, index, &owner));
    EXPECT_EQ(index, 37);
    QTimer::singleShot(0, [] {
        auto* popup = qobject_cast<TDlgBasicColorPalette*>(QApplication::activeModalWidget());
        ASSERT_NE(popup, nullptr);
        // x=300 lies outside the pop-up grid, so the click cancels.
        QTest::mouseClick(popup, Qt::LeftButton, {}, QPoint(300, 10));
    });
    // A cancel returns false and leaves the index at its earlier 37.
    EXPECT_FALSE(TColorDialogUtil::selectColorPaletteEntry(table, index, &owner));
    EXPECT_EQ(index, 37);
}

TEST(TDlgColorQuantization, okTakesTheChoicesAndRefusesCountsOutOfRange) {
    TDlgColorQuantization dialog;
    // The presets are set before show, so the dialog's controls take their state from them when it
    // opens.
    dialog.presets.method = TColorQuantizationMethod::cqmFloidSteinberg;
    dialog.presets.paletteBuildMode = TPaletteBuildMode::pbmCustom;
    dialog.presets.reduceNumColors = 64;
    dialog.presets.importAlphaData = true;
    // With this flag off the alpha import box is hidden, but its value must still pass through OK
    // unchanged.
    dialog.showAlphaImportSetting = false;
    dialog.show();
    EXPECT_TRUE(dialog.ErrorDiffusion->isChecked());
    EXPECT_TRUE(dialog.CustomPalette->isChecked());
    EXPECT_EQ(dialog.ReduceColSpin->value(), 64);
    EXPECT_FALSE(dialog.checkBoxImportAlphaData->isVisible());
    // Each refused count keeps the dialog open and leaves the preset at 64, so nothing is written
    // on a refused OK.
    for (const char* count : {"1", "257", "0"}) {
        dialog.ReduceColSpin->selectAll();
        QTest::keyClicks(dialog.ReduceColSpin, count);
        QTest::mouseClick(dialog.btnOk, Qt::LeftButton);
        EXPECT_TRUE(dialog.isVisible()) << count;
        EXPECT_EQ(dialog.presets.reduceNumColors, 64);
    }
    dialog.ReduceColSpin->selectAll();
    QTest::keyClicks(dialog.ReduceColSpin, "16");
    // Clicks near the left edge at half height, where the radio indicator sits.
    QTest::mouseClick(dialog.NearestColor, Qt::LeftButton, {}, QPoint(6, dialog.NearestColor->height() / 2));
    QTest::mouseClick(dialog.OptimizedPalette, Qt::LeftButton, {},
                      QPoint(6, dialog.OptimizedPalette->height() / 2));
    // Return in the spin box confirms the dialog just as the OK button does.
    QTest::keyClick(dialog.ReduceColSpin, Qt::Key_Return);
    EXPECT_EQ(dialog.result(), int(mrOk));
    EXPECT_EQ(dialog.presets.reduceNumColors, 16);
    EXPECT_EQ(dialog.presets.method, TColorQuantizationMethod::cqmNearestColor);
    EXPECT_EQ(dialog.presets.paletteBuildMode, TPaletteBuildMode::pbmOptimized);
    // The hidden alpha setting keeps the preset's true value.
    EXPECT_TRUE(dialog.presets.importAlphaData);
}

// An 8x6 frame filled with index 5, with one corner, (7,5), set to 9.
TEST(TDlgTransparentColor, guessTakesEqualCornersOnly) {
    TFrame frame;
    ASSERT_TRUE(frame.resize(8, 6));
    (*frame.getRgbTablePtr())[5] = TRGBTableEntry{10, 20, 30, 0};
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
            frame.setPixel(x, y, 5);
    frame.setPixel(7, 5, 9);
    TDlgTransparentColor dialog;
    dialog.frame = &frame;
    dialog.colorIndex = 3;
    dialog.show();
    // The scroll bar opens on the index it was given.
    EXPECT_EQ(dialog.ColScroll->value(), 3);
    ASSERT_TRUE(dialog.BtnGuess->isVisible());
    // The corners differ (5,5,5,9), so Guess keeps index 3.
    QTest::mouseClick(dialog.BtnGuess, Qt::LeftButton);
    EXPECT_EQ(dialog.ColScroll->value(), 3);
    // With all four corners at 5, Guess takes 5 and the label shows its colour.
    frame.setPixel(7, 5, 5);
    QTest::mouseClick(dialog.BtnGuess, Qt::LeftButton);
    EXPECT_EQ(dialog.ColScroll->value(), 5);
    // 10,20,30 in hex is 0A,14,1E.
    EXPECT_EQ(dialog.LabelColorInfo->text(), "5/10,20,30 #0A141E");
    // Return on the scroll bar accepts and writes the scroll value into colorIndex.
    QTest::keyClick(dialog.ColScroll, Qt::Key_Return);
    EXPECT_EQ(dialog.result(), int(mrOk));
    EXPECT_EQ(dialog.colorIndex, 5);
}

TEST(TDlgTransparentColor, withoutAFrameShowsNoColour) {
    TDlgTransparentColor dialog;
    dialog.colorIndex = 12;
    dialog.show();
    // Without a frame there is nothing to guess from, so the button is hidden and the label shows
    // no colour.
    EXPECT_FALSE(dialog.BtnGuess->isVisible());
    EXPECT_EQ(dialog.LabelColorInfo->text(), "---");
    // Clicking the colour shape opens no modal dialog when no frame is set.
    QTest::mouseClick(dialog.ShapeTransparentColor, Qt::LeftButton);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // Scrolling still works, and OK writes the new index even though no colour can be shown.
    dialog.ColScroll->setValue(40);
    EXPECT_EQ(dialog.LabelColorInfo->text(), "---");
    QTest::mouseClick(dialog.OkBtn, Qt::LeftButton);
    EXPECT_EQ(dialog.colorIndex, 40);
}

} // namespace colourSmallDialogsUiTest

namespace colourSmallDialogsUiTest {

// The depth record's editor: depths outside 1..8 show as 8, OK takes the
// typed values, Cancel leaves the record as it was.
TEST(TDlgColorChannels, okTakesTheSpinValuesAndCancelKeepsTheRecord) {
    // Runs once confirming with Return and once cancelling, with the same starting record.
    for (bool ok : {true, false}) {
        TDlgColorChannels dialog;
        // Blue 0 and alpha 9 lie outside 1..8, so they must show as 8.
        dialog.channelBitDepthSettings = TChannelBitDepthSettings{3, 4, 0, 9};
        TChannelBitDepthSettings shown{};
        QTimer::singleShot(0, [&] {
            // Reads the values the controls show before anything is typed.
            shown = dialog.values();
            dialog.GreenBitSpin->setFocus();
            dialog.GreenBitSpin->selectAll();
            // Replaces the green 4 with 6 by selecting the text first and then typing.
            QTest::keyClicks(dialog.GreenBitSpin, QStringLiteral("6"));
            if (ok)
                QTest::keyClick(dialog.GreenBitSpin, Qt::Key_Return);
            else
                QTest::mouseClick(dialog.BtnCancel, Qt::LeftButton);
        });
        const int result = dialog.showModal();
        EXPECT_EQ(shown.redBits, 3);
        EXPECT_EQ(shown.greenBits, 4);
        EXPECT_EQ(shown.blueBits, 8);
        EXPECT_EQ(shown.alphaBits, 8);
        EXPECT_EQ(result, ok ? int(mrOk) : int(mrCancel));
        EXPECT_EQ(dialog.channelBitDepthSettings.greenBits, ok ? 6 : 4);
        // OK also writes back the blue 8 that was shown in place of 0; Cancel leaves the 0.
        EXPECT_EQ(dialog.channelBitDepthSettings.blueBits, ok ? 8 : 0);
    }
}

} // namespace colourSmallDialogsUiTest

namespace colourSmallDialogsUiTest {

TEST(TDlgColorConstraintSettings, theGlobalColoursLabel) {
    // An empty list gives the no-colour text; otherwise the label gives the count, a colon and the
    // indexes.
    EXPECT_EQ(globalColorsLabelText({}), "---");
    EXPECT_EQ(globalColorsLabelText({0, 5, 17}), "3: 0,5,17");
    EXPECT_EQ(globalColorsLabelText({255}), "1: 255");
}

// What OK writes back: the overall limit raised to the global colours'
// count, values of disabled controls taken too, the global colours dropped
// when their box is off; what the enabling shows; Cancel writes nothing.
TEST(TDlgColorConstraintSettings, okCancelAndEnabling) {
    // The overall limit of 4 is below the six global colours; the tile limit is off while tile
    // palettes are on.
    TColorConstraintSettings start;
    start.limitOverallColors = true;
    start.overallColors = 4;
    start.globalColors = {1, 2, 3, 4, 5, 6};
    start.limitOnTiles = false;
    start.tileWidth = 16;
    start.tileHeight = 12;
    start.useTilePalettes = true;
    start.useColor0InsteadOfTilePaletteColor0 = true;

    struct TSeen {
        bool color0Enabled = true, tileWidthEnabled = true, color0EnabledWithTiles = false, color0Checked = false;
        QString label;
    } seen;
    {
        TDlgColorConstraintSettings dialog;
        dialog.settings.assign(start);
        QTimer::singleShot(0, [&] {
            seen.label = dialog.labelColorsAllowedEveryWhere->text();
            seen.color0Enabled = dialog.checkBoxUseColor0InsteadOfTilePaletteColor0->isEnabled();
            seen.color0Checked = dialog.checkBoxUseColor0InsteadOfTilePaletteColor0->isChecked();
            seen.tileWidthEnabled = dialog.spinEditTileWidth->isEnabled();
            // Turns the tile limit on to see the colour-0 box enabled, then off again so OK saves
            // the starting tile setting.
            QTest::mouseClick(dialog.checkBoxLimitOnTiles, Qt::LeftButton);
            seen.color0EnabledWithTiles = dialog.checkBoxUseColor0InsteadOfTilePaletteColor0->isEnabled();
            QTest::mouseClick(dialog.checkBoxLimitOnTiles, Qt::LeftButton);
            QTest::mouseClick(dialog.OKBtn, Qt::LeftButton);
        });
        ASSERT_EQ(dialog.showModal(), int(mrOk));
        EXPECT_EQ(seen.label, QStringLiteral("6: 1,2,3,4,5,6"));
        EXPECT_FALSE(seen.color0Enabled) << "tile palettes are on but the tile limit is off";
        EXPECT_TRUE(seen.color0Checked);
        EXPECT_FALSE(seen.tileWidthEnabled);
        EXPECT_TRUE(seen.color0EnabledWithTiles);
        // The overall limit of 4 rises to 6, the count of global colours.
        EXPECT_EQ(dialog.settings.overallColors, 6) << "raised to the global colours";
        EXPECT_EQ(dialog.settings.tileWidth, 16) << "a disabled control's value is kept";
        EXPECT_EQ(dialog.settings.tileHeight, 12);
        EXPECT_EQ(dialog.settings.globalColors.size(), 6u);
    }
    {
        TDlgColorConstraintSettings dialog;
        dialog.settings.assign(start);
        QTimer::singleShot(0, [&] {
            // Turning global colours off clears their list, so the overall limit of 4 has nothing
            // to rise to.
            QTest::mouseClick(dialog.checkBoxAllowGlobalColors, Qt::LeftButton);
            QTest::mouseClick(dialog.OKBtn, Qt::LeftButton);
        });
        ASSERT_EQ(dialog.showModal(), int(mrOk));
        EXPECT_TRUE(dialog.settings.globalColors.empty());
        EXPECT_EQ(dialog.settings.overallColors, 4);
    }
    {
        TDlgColorConstraintSettings dialog;
        dialog.settings.assign(start);
        QTimer::singleShot(0, [&] {
            // A box is changed before Cancel, and the settings must still equal the start.
            QTest::mouseClick(dialog.checkBoxLimitOverallColors, Qt::LeftButton);
            QTest::mouseClick(dialog.CancelBtn, Qt::LeftButton);
        });
        ASSERT_EQ(dialog.showModal(), int(mrCancel));
        EXPECT_TRUE(dialog.settings.equals(start));
    }
}

} // namespace colourSmallDialogsUiTest
