// A picture of the animated-brush settings dialog on a real X display
// (scripts/screenshots.sh); skipped on the off-screen platform. The picture
// goes to the folder QV_SCREENSHOT_DIR names, else to the current folder.

#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include "support/qvScreenshotPlacement.h"
#include "support/qvSettingsFolderTest.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apToolSettings.h"
#include "toolwindows/ui/apDlgAnimBrushSettings.h"

namespace animBrushSettingsScreenshot {

using namespace qv;

// Screenshot fixture for the animated-brush dialog. The platform check runs before the base
// set-up, so on any platform other than xcb the test is skipped before the settings-folder base
// has done anything.
class TScreenshotAnimBrushSettings : public qvtest::TSettingsFolderTest {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X display (platform " << QGuiApplication::platformName().toStdString()
                         << ")";
        TSettingsFolderTest::SetUp();
    }
};

TEST_F(TScreenshotAnimBrushSettings, dialogOfAFourFrameBrush) {
    TBitmapBrush brush;
    // An 8x8 brush with four frames in one indexed-colour plane. Asserting the resize matters: the
    // current frame index 2 set below needs at least three frames.
    ASSERT_TRUE(brush.resize(8, 8, 4, {TFrameContainerType::fctIndexedColor}));
    brush.setPlaybackMode(TAnimBrushPlaybackMode::abpPingPong);
    brush.setCurrentFrameIndex(2);
    // A global tool setting, set before the dialog is built, so that the picture shows this value
    // in the grab-frames field.
    brushPickup.animBrushFramesToGrab = 10;
    TDlgAnimBrushSettings dialog(brush, nullptr);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // The dialog is moved to a fixed spot and given 150 ms to settle before every window is
    // checked to be on screen and the picture is taken.
    qvtest::placeOnScreen(dialog, QPoint(40, 40));
    QTest::qWait(150);
    qvtest::expectAllWindowsOnScreen();
    EXPECT_TRUE(dialog.PingPongBtn->isChecked());
    EXPECT_EQ(dialog.CurrentFrameSpin->value(), 2);
    // QV_SCREENSHOT_DIR wins when it is set, else the current folder; mkpath creates the folder
    // when it is missing and leaves an existing one alone.
    const QString folder = qEnvironmentVariableIsSet("QV_SCREENSHOT_DIR")
                               ? qEnvironmentVariable("QV_SCREENSHOT_DIR")
                               : QDir::currentPath();
    QDir().mkpath(folder);
    EXPECT_TRUE(dialog.grab().save(QDir(folder).filePath("dialog-anim-brush-settings.png")));
}

} // namespace animBrushSettingsScreenshot
