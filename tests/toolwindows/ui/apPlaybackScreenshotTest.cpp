// Pictures of playback in the real main window under Xvfb
// (scripts/screenshots.sh): the preview window and the timeline while a
// 12-frame animation plays, the timeline with key frames, a playback range
// and the sound marker, and the speed, key-frame and sound dialogs.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <cstdint>
#include <string>

#include "appframe/apSystemPresets.h"
#include "document/project/apTimeLine.h"
#include "document/project/prProject.h"
#include "fileio/fiAnimationFileAccessorFlc.h"
#include "mainwindow/ui/apMainForm.h"
#include "mainwindow/ui/apMainFormPlayback.h"
#include "pixeldata/apColorTable.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "support/qvMainWindowProgramTest.h"
#include "support/qvScreenshotPlacement.h"
#include "support/qvTestFlc.h"
#include "support/qvUiWait.h"
#include "toolwindows/ui/apAnimationWindow.h"
#include "toolwindows/ui/apFrameTimeLine.h"

using namespace qv;

namespace qvtest_playback_screenshots {

using qvtest::waitFor;

class TScreenshotPlayback : public qvtest::TMainWindowProgramTest {
protected:
    TScreenshotPlayback() : TMainWindowProgramTest("qv_playback_shots") {}
    // Skips before the base SetUp unless the platform is xcb. It then replaces FPicture with a
    // 12-frame 48x32 animation. Each frame gets its own copy of the default palette with indices
    // 40 and 15 set. Pixels within radius 5 of (4 + 3f, 16) get index 40 and all others get 15, so
    // the ball's centre moves from x = 7 in frame 1 to x = 40 in frame 12.
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X display (platform " << QGuiApplication::platformName().toStdString()
                         << ")";
        TMainWindowProgramTest::SetUp();
        FPicture = (FFolder / "walk.flc").string();
        auto planes = qvtest::makeFlcPlanes(48, 32, 12, false);
        for (int32_t f = 1; f <= 12; ++f) {
            TFrame* frame = planes->getFrame(TFrameContainerType::fctIndexedColor, f);
            TRGBTable8 palette = getDefaultPalette();
            palette[40] = TRGBTableEntry{230, 60, 40, 0};
            palette[15] = TRGBTableEntry{236, 236, 220, 0};
            frame->setPalette(palette, TFramePaletteStorageMode::fpsOverrideBackup);
            // A ball that moves across the frames.
            for (int32_t y = 0; y < 32; ++y)
                for (int32_t x = 0; x < 48; ++x) {
                    const int32_t dx = x - (4 + f * 3), dy = y - 16;
                    frame->setPixel(x, y, uint8_t(dx * dx + dy * dy < 25 ? 40 : 15));
                }
        }
        TAnimationFileAccessorFlc writer;
        writer.setFilename(FPicture);
        // writeAnimation returns an empty string when it succeeds, so any message fails the
        // assertion.
        ASSERT_EQ(writer.writeAnimation(*planes), "");
    }
    // Grabs the whole screen (window 0), not just the form, so separate windows and dialogs appear
    // in the picture. The method is static so the timer lambdas can call it without capturing
    // this.
    static void shot(const char* name) {
        const QString folder = qEnvironmentVariableIsSet("QV_SCREENSHOT_DIR")
                                   ? qEnvironmentVariable("QV_SCREENSHOT_DIR")
                                   : QDir::currentPath();
        QDir().mkpath(folder);
        const QPixmap picture = QGuiApplication::primaryScreen()->grabWindow(0);
        ASSERT_FALSE(picture.isNull());
        EXPECT_TRUE(picture.save(QDir(folder).filePath(QString::fromLatin1(name))));
    }
};

TEST_F(TScreenshotPlayback, previewAndTimelineDuringPlayback) {
    EXPECT_EQ(runWithPicture([](TMainForm& form) {
                  form.resize(1100, 650);
                  form.move(0, 0);
                  TProject& project = *getCurrentProject();
                  // Gives frames 1 to 12 a delay of 80 each before playback starts.
                  for (int32_t f = 1; f <= 12; ++f)
                      project.delays[size_t(f)] = 80;
                  TMainFormPlayback& playback = *form.getPlayback();
                  TAnimationWindow& preview = *playback.getAnimationWindow();
                  form.executeCommand("miShowAnimationWindow");
                  preview.setGeometry(760, 300, 300, 260);
                  waitFor(300);
                  // The timeline with key frames, a main key frame, a range and the sound marker.
                  TTimeLine& timeLine = project.getTimeLine();
                  timeLine.getKeyFrame(2, true)->title = "start";
                  TTimeLineKeyFrame* main = timeLine.getKeyFrame(7, true);
                  timeLine.setMainKeyFrame(main);
                  timeLine.setPlaybackEndFrame(10);
                  timeLine.setPlaybackStartFrame(3);
                  timeLine.getAudio().filePath = "theme.wav";
                  timeLine.getAudio().startFrame = 5;
                  timeLine.getSelection().select(8, 9, true);
                  project.setActiveFrameIndex(4);
                  // refreshFromProject is called after all the timeline changes so the timeline
                  // shows them before the picture is taken.
                  playback.refreshFromProject();
                  waitFor(300);
                  qvtest::expectAllWindowsOnScreen();
                  shot("playback-timeline-marks.png");
                  // The selection is cleared after the marks picture, so it does not appear in the
                  // running pictures.
                  timeLine.getSelection().clear();
                  // Two seconds of looped playback, pictures on the way.
                  int32_t shots = 0;
                  QTimer timer;
                  // The timer fires every 200 ms while play is running. It takes pictures at ticks
                  // 3 and 7 (about 600 ms and 1400 ms) and stops playback from tick 10 on. The
                  // test relies on play returning only after stop, and then checks that playback
                  // is no longer running.
                  QObject::connect(&timer, &QTimer::timeout, &form, [&] {
                      ++shots;
                      if (shots == 3) shot("playback-running-1.png");
                      if (shots == 7) shot("playback-running-2.png");
                      if (shots >= 10) playback.stop();
                  });
                  timer.start(200);
                  playback.play(TProjectPlayback::TPlayMode::apmLoopForward);
                  timer.stop();
                  EXPECT_FALSE(project.isPlaybackRunning());
              }),
              0);
}

TEST_F(TScreenshotPlayback, theThreeDialogs) {
    EXPECT_EQ(runWithPicture([](TMainForm& form) {
                  form.resize(1100, 650);
                  form.move(0, 0);
                  for (const char* command : {"shortCutAnimationSpeedSetting", "shortCutKeyFrameProperties",
                                              "shortCutAudioTrackSettings"}) {
                      const std::string name = std::string("playback-dialog-") + command + ".png";
                      // Set before executeCommand opens its dialog. The single shot fires 400 ms
                      // later while the dialog is up, takes the picture and closes the active
                      // modal widget. That lets executeCommand return so the next command can run.
                      // The name is captured by value because the string changes on each loop
                      // pass.
                      QTimer::singleShot(400, &form, [name] {
                          shot(name.c_str());
                          if (QWidget* dialog = QApplication::activeModalWidget()) dialog->close();
                      });
                      form.executeCommand(command);
                  }
              }),
              0);
}

} // namespace qvtest_playback_screenshots
