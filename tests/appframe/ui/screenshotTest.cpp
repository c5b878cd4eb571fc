/*
 * Takes pictures of real windows on an X display: a warning banner on the whole screen, and the
 * colour read back from a known screen pixel. The fixture skips each test on any platform other
 * than xcb. Otherwise it prepares a fresh settings folder and the notification display before the
 * test and frees them afterwards. outputFile decides where a picture is saved and creates that
 * folder.
 */
#include "appframe/ui/apDlgNotification.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTest>

#include "appframe/ui/apUiUtils.h"
#include "settingsFolderFixture.h"
#include "support/qvScreenshotPlacement.h"

namespace qv {
namespace {

// Pictures of real windows on an X display (scripts/screenshots.sh runs these
// under Xvfb); skipped on the off-screen platform. The picture goes to the
// folder QV_SCREENSHOT_DIR names, else to the current folder.
class TScreenshot : public TSettingsFolderTest {
protected:
    void SetUp() override {
        // The settings folder and notification display are only set up once this check has passed.
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X display (platform " << QGuiApplication::platformName().toStdString()
                         << ")";
        TSettingsFolderTest::SetUp();
        createNotificationDisplay();
    }
    void TearDown() override {
        // A skipped test never got the fixture's setup, so there is nothing to free and the base
        // teardown must not run either.
        if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
        freeNotificationDisplay();
        TSettingsFolderTest::TearDown();
    }

    static QString outputFile(const QString& name) {
        const QString folder = qEnvironmentVariableIsSet("QV_SCREENSHOT_DIR")
                                   ? qEnvironmentVariable("QV_SCREENSHOT_DIR")
                                   : QDir::currentPath();
        // mkpath also creates missing parent folders, so the save below cannot fail because a
        // folder is missing.
        QDir().mkpath(folder);
        return QDir(folder).filePath(name);
    }
};

TEST_F(TScreenshot, warningBanner) {
    showNotification(
        "The palette holds 12 colours that no frame uses. They are kept when the project is saved; "
        "use Palette > Remove unused colours to drop them.",
        TNotificationKind::nkWarning, false, "", "", 20000);
    TDlgNotification* banner = nullptr;
    // The banner isn't returned by showNotification, so it is looked up among the visible
    // top-level windows. If several are visible, the last one found is used.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* b = qobject_cast<TDlgNotification*>(widget); b && b->isVisible()) banner = b;
    ASSERT_NE(banner, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(banner));
    // The short wait gives the window manager time to finish drawing before the grab.
    QTest::qWait(200);
    qvtest::expectAllWindowsOnScreen();
    // Window id 0 grabs the whole screen, not just the banner.
    const QPixmap picture = QGuiApplication::primaryScreen()->grabWindow(0);
    ASSERT_FALSE(picture.isNull());
    EXPECT_TRUE(picture.save(outputFile("notification-warning.png")));
    banner->close();
}

TEST_F(TScreenshot, screenPixelIsReadOnX11) {
    QWidget swatch(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    QPalette palette = swatch.palette();
    palette.setColor(QPalette::Window, QColor(0x12, 0x34, 0x56));
    swatch.setPalette(palette);
    swatch.setAutoFillBackground(true);
    swatch.setGeometry(40, 300, 60, 60);
    swatch.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&swatch));
    QTest::qWait(100);
    // The point (30, 30) is the middle of the 60 x 60 swatch, mapped to screen coordinates. The
    // colour is read from the display itself.
    const std::optional<TColorBGR> color = getScreenPixelColor(swatch.mapToGlobal(QPoint(30, 30)));
    ASSERT_TRUE(color.has_value());
    EXPECT_EQ(*color, TColorBGR::fromChannels(0x12, 0x34, 0x56));
}

} // namespace
} // namespace qv
