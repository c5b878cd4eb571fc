// Pictures of the main window's animation bar in both delay units and of
// the brush-tip pop-up with its history (Xvfb, scripts/screenshots.sh).

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <memory>
#include <string>

#include "document/project/apTimeLine.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "mainwindow/ui/apAnimationBar.h"
#include "mainwindow/ui/apDelayedSubMenuHandler.h"
#include "mainwindow/ui/apMainForm.h"
#include "mainwindow/ui/apMainFormBrushCommands.h"
#include "support/qvMainWindowProgramTest.h"
#include "support/qvUiWait.h"

using namespace qv;

namespace qvtest_animation_bar_screenshot {

using qvtest::waitFor;

// Waits 300 ms so pending repaints land, then grabs the whole primary screen and saves it under
// the given name. The folder is QV_SCREENSHOT_DIR when that variable is set, else the current
// folder, and it is created if missing. An empty grab or a failed save fails the test.
void asSave(const QString& name) {
    waitFor(300);
    const QString folder = qEnvironmentVariableIsSet("QV_SCREENSHOT_DIR")
                               ? qEnvironmentVariable("QV_SCREENSHOT_DIR")
                               : QDir::currentPath();
    QDir().mkpath(folder);
    const QPixmap picture = QGuiApplication::primaryScreen()->grabWindow(0);
    ASSERT_FALSE(picture.isNull());
    EXPECT_TRUE(picture.save(QDir(folder).filePath(name)));
}

class TScreenshotAnimationBar : public qvtest::TMainWindowProgramTest {
protected:
    TScreenshotAnimationBar() : TMainWindowProgramTest("qv_animbarshot") {}
    void SetUp() override {
        // The check runs before the base SetUp, so on any platform other than xcb the fixture
        // skips without building anything.
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X display (platform " << QGuiApplication::platformName().toStdString()
                         << ")";
        TMainWindowProgramTest::SetUp();
        // Each palette index i maps to red i, green (i*5)&255 and blue 255-i. Each pixel takes
        // index (x/8 + y/8) * 17, which makes 8-pixel blocks; for example x=16, y=8 gives (2+1)*17
        // = 51. The largest index is (7+5)*17 = 204, so the % 256 never wraps.
        QImage picture(64, 48, QImage::Format_Indexed8);
        QList<QRgb> colours;
        for (int i = 0; i < 256; ++i)
            colours.push_back(qRgb(i, (i * 5) & 255, 255 - i));
        picture.setColorTable(colours);
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x)
                picture.setPixel(x, y, uint((x / 8 + y / 8) * 17 % 256));
        ASSERT_TRUE(picture.save(QString::fromStdString(FPicture), "PNG"));
    }
};

TEST_F(TScreenshotAnimationBar, animationBarAndBrushTips) {
    EXPECT_EQ(runWithPicture([&](TMainForm& form) {
                  form.showMaximized();
                  waitFor(200);
                  TProject& project = *getCurrentProject();
                  // Twelve frames of 40 ms each, with frame 5 active inside a playback range of 3
                  // to 9. The bar then shows a position, a range and a delay all at once.
                  ASSERT_TRUE(project.setFrameCount(12));
                  project.delays.fill(40);
                  project.setActiveFrameIndex(5);
                  project.getTimeLine().setPlaybackStartFrame(3);
                  project.getTimeLine().setPlaybackEndFrame(9);
                  // The update is handled at once so the bar is redrawn before the first picture
                  // is taken.
                  processAppEventNow(std::make_unique<TUiUpdateEvent>(frameChangeUiUpdateElements));
                  asSave("main-window-animation-bar-ms.png");
                  // In frames per second, the 40 ms delay shows as 1000 / 40 = 25, which the
                  // spin-box check below confirms.
                  project.getProjectSettings().setUseFps(true);
                  processAppEventNow(std::make_unique<TUiUpdateEvent>(
                      TUiUpdateElementsSet{TUiUpdateElements::ueAnimationSettings}));
                  auto* bar = form.findChild<TAnimationBar*>();
                  ASSERT_NE(bar, nullptr);
                  EXPECT_EQ(bar->DelayBtn->text(), QStringLiteral("fps"));
                  EXPECT_EQ(bar->spinEditFrameDelay->value(), 25);
                  asSave("main-window-animation-bar-fps.png");

                  // Three tips in the history, then the pop-up held open.
                  auto* tips = form.findChild<TBrushTipControls*>();
                  ASSERT_NE(tips, nullptr);
                  // Each pass sets a new brush size and then clicks the tip button, so the history
                  // holds sizes 5, 11 and 23.
                  for (int size : {5, 11, 23}) {
                      form.spinEditBrushSize->setValue(size);
                      QTest::mouseClick(tips->brushTipBtn, Qt::LeftButton);
                  }
                  // The timer polls every 50 ms from whichever event loop runs while the pop-up is
                  // up. It takes the picture only once the menu is visible, then closes the menu.
                  // The saved flag stops a second picture. The wait gives up after 5000 ms, and
                  // the release follows either way.
                  bool saved = false;
                  QTimer shooter;
                  QObject::connect(&shooter, &QTimer::timeout, [&] {
                      if (saved || !tips->popupMenuBrushTips->isVisible()) return;
                      saved = true;
                      asSave("main-window-brush-tips.png");
                      tips->popupMenuBrushTips->close();
                  });
                  shooter.start(50);
                  QTest::mousePress(tips->brushTipBtn, Qt::LeftButton);
                  qvtest::waitUntil([&] { return saved; }, 5000);
                  QTest::mouseRelease(tips->brushTipBtn, Qt::LeftButton);
                  EXPECT_TRUE(saved);
              }),
              0);
}

} // namespace qvtest_animation_bar_screenshot
