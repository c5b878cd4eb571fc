// Pictures of the colour dialogs for a look under Xvfb (scripts/screenshots.sh):
// the colour editor on each pad tab and each model page, the palette pop-up
// and the three small dialogs. Skipped without a screenshot folder.

#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include "colourui/ui/apDlgBasicColorPalette.h"
#include "colourui/ui/apDlgChannelBitDepth.h"
#include "colourui/ui/apDlgColorConstraintSettings.h"
#include "colourui/ui/apDlgColorQuantization.h"
#include "colourui/ui/apDlgCreateColorPalette.h"
#include "colourui/ui/apDlgSingleColorEdit.h"
#include "colourui/ui/apDlgTransparentColor.h"
#include "pixeldata/apFrame.h"

namespace colourDialogsScreenshotTest {

using namespace qv;

// An empty result makes SetUp skip every test in this file.
QString screenshotFolder() {
    return qEnvironmentVariable("QV_SCREENSHOT_DIR");
}

// The 50 ms wait lets pending paint events run before the window is grabbed.
void savePicture(QWidget& window, const QString& name) {
    QTest::qWait(50);
    window.grab().save(QDir(screenshotFolder()).filePath(name));
}

class TScreenshotColourDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        // GTEST_SKIP in SetUp skips the test body, so nothing is drawn or saved.
        if (screenshotFolder().isEmpty()) GTEST_SKIP() << "no QV_SCREENSHOT_DIR";
    }
};

TEST_F(TScreenshotColourDialogs, colourEditorOnEveryTab) {
    TDlgSingleColorEdit dialog(nullptr, nullptr, "colorEdit.picks.general");
    // The colour is set before show, so every tab opens with the same colour.
    dialog.setSelectedColor(TColorBGR::fromChannels(220, 120, 40));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // Pads and models are paired by index, so the loop takes four pictures, each with one pad tab
    // and one model page.
    const char* const pads[] = {"square", "rgb-wheel", "ryb-wheel", "lch-wheel"};
    const char* const models[] = {"rgb", "hsb", "hsl", "lch"};
    for (int i = 0; i < 4; ++i) {
        dialog.pageControlColorPads->setCurrentIndex(i);
        dialog.pageControlEditMode->setCurrentIndex(i);
        savePicture(dialog, QStringLiteral("colour-edit-%1-%2.png").arg(pads[i], models[i]));
    }
    dialog.close();
}

TEST_F(TScreenshotColourDialogs, smallColourDialogs) {
    TFrame frame;
    ASSERT_TRUE(frame.resize(16, 16));
    // Red steps with the column and green with the row, in steps of 17 (15*17=255); blue falls
    // from 255 to 0.
    for (int i = 0; i < 256; ++i)
        (*frame.getRgbTablePtr())[size_t(i)] =
            TRGBTableEntry{uint8_t((i % 16) * 17), uint8_t((i / 16) * 17), uint8_t(255 - i), 0};
    TDlgBasicColorPalette popup;
    popup.palette = *frame.getRgbTablePtr();
    popup.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&popup));
    // A 16-pixel cell puts (40,70) on column 2, row 4, so the label shows a real entry in the
    // picture.
    QTest::mouseMove(&popup, QPoint(40, 70));
    savePicture(popup, "palette-popup.png");
    popup.close();

    TDlgColorQuantization quantisation;
    // 256 colours fill the count control in the picture.
    quantisation.presets.reduceNumColors = 256;
    quantisation.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&quantisation));
    savePicture(quantisation, "colour-quantisation.png");
    quantisation.close();

    TDlgTransparentColor transparent;
    transparent.frame = &frame;
    // A frame and an index are set so the colour label shows a real colour.
    transparent.colorIndex = 37;
    transparent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&transparent));
    savePicture(transparent, "transparent-colour.png");
    transparent.close();
}

// Under X the editor picks the colour of a window on the screen through the
// real screen probe.
// The channel depth record, the colour constraints and the palette
// generator with their defaults.
TEST_F(TScreenshotColourDialogs, depthConstraintAndGeneratorDialogs) {
    {
        TDlgColorChannels dialog;
        // Four different depths so every spin box shows its own value.
        dialog.channelBitDepthSettings = TChannelBitDepthSettings{5, 6, 5, 8};
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        savePicture(dialog, QStringLiteral("colour-channel-depths.png"));
        dialog.close();
    }
    {
        TDlgColorConstraintSettings dialog;
        // Tiles on and three global colours enable the tile controls and fill the global label.
        dialog.settings.limitOnTiles = true;
        dialog.settings.globalColors = {0, 5, 17};
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        savePicture(dialog, QStringLiteral("colour-constraints.png"));
        dialog.close();
    }
    {
        TDlgCreateColorPalette dialog;
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        savePicture(dialog, QStringLiteral("colour-palette-generator.png"));
        dialog.close();
    }
}

TEST_F(TScreenshotColourDialogs, screenPickingReadsARealWindow) {
    // Reading the screen needs an X server, so any other platform is skipped.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X display";
    QLabel patch;
    // A frameless window leaves only the green pixmap at the sampled point.
    patch.setWindowFlag(Qt::FramelessWindowHint);
    QPixmap green(120, 120);
    green.fill(QColor(23, 180, 77));
    patch.setPixmap(green);
    patch.setGeometry(700, 300, 120, 120);
    patch.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&patch));
    // Gives the window time to reach the screen before it is sampled.
    QTest::qWait(300);
    TDlgSingleColorEdit dialog(nullptr, nullptr, "colorEdit.picks.general");
    dialog.setSelectedColor(TColorBGR::fromChannels(0, 0, 0));
    // Placed at 20,20, away from the patch at 700,300, so the dialog does not cover the target.
    dialog.move(20, 20);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QTest::qWait(200);
    // The button enters screen pick mode; the release then ends it and takes the colour under the
    // point.
    QTest::mouseClick(dialog.btnPickColor, Qt::LeftButton);
    ASSERT_TRUE(dialog.isScreenColorPickModeActive());
    // (60,60) is the centre of the 120x120 patch.
    const QPoint target = patch.mapToGlobal(QPoint(60, 60));
    QTest::mouseMove(&dialog, dialog.mapFromGlobal(target));
    QTest::mouseRelease(&dialog, Qt::LeftButton, {}, dialog.mapFromGlobal(target));
    EXPECT_FALSE(dialog.isScreenColorPickModeActive());
    // Confirms the point fell on the patch, so a colour mismatch points at the probe and not at
    // the geometry.
    EXPECT_TRUE(patch.geometry().contains(target)) << target.x() << "," << target.y();
    EXPECT_EQ(dialog.mainColorSlot().red, 23);
    EXPECT_EQ(dialog.mainColorSlot().green, 180);
    EXPECT_EQ(dialog.mainColorSlot().blue, 77);
    dialog.close();
}

} // namespace colourDialogsScreenshotTest
