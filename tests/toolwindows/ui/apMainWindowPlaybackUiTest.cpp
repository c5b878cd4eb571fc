// Playback in the real main window: a 12-frame animation played from the
// animation bar's buttons and the Animation menu's keys, ended with Escape
// and with the stop button; the preview window shown from the Options menu
// follows the frames.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "appframe/apSystemPresets.h"
#include "document/history/hiOperationHistory.h"
#include "document/project/apTimeLine.h"
#include "document/project/prProject.h"
#include "document/project/prProjectSettings.h"
#include "fileio/fiAnimationFileAccessorFlc.h"
#include "mainwindow/ui/apDlgAnimationSpeed.h"
#include "mainwindow/ui/apFrameRangeAndLayerSelection.h"
#include "mainwindow/ui/apMainForm.h"
#include "mainwindow/ui/apMainFormPlayback.h"
#include "pixeldata/apColorTable.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "pixeldata/apGradient.h"
#include "pixeldata/apGradientCollection.h"
#include "support/qvMainWindowProgramTest.h"
#include "support/qvPeerProgram.h"
#include "support/qvTestFlc.h"
#include "support/qvUiWait.h"
#include "toolwindows/apProjectPlayback.h"
#include "toolwindows/ui/apAnimationWindow.h"
#include "toolwindows/ui/apDlgEditKeyFrame.h"
#include "toolwindows/ui/apFrameTimeLine.h"
#include "toolwindows/ui/apPlaybackAudioPlayer.h"

using namespace qv;

namespace qvtest_playback_ui {

using qvtest::waitFor;
using qvtest::waitUntil;

// Fixture for the playback tests: before each test it writes a twelve-frame 20×14 indexed FLC
// animation to FPicture.
class TMainWindowPlaybackUiTest : public qvtest::TMainWindowProgramTest {
protected:
    TMainWindowPlaybackUiTest() : TMainWindowProgramTest("qv_playback_ui") {}
    void SetUp() override {
        TMainWindowProgramTest::SetUp();
        FPicture = (FFolder / "anim.flc").string();
        auto planes = qvtest::makeFlcPlanes(20, 14, 12, false);
        for (int32_t f = 1; f <= 12; ++f) {
            TFrame* frame = planes->getFrame(TFrameContainerType::fctIndexedColor, f);
            frame->setPalette(getDefaultPalette(), TFramePaletteStorageMode::fpsOverrideBackup);
            for (int32_t y = 0; y < 14; ++y)
                for (int32_t x = 0; x < 20; ++x)
                    frame->setPixel(x, y, uint8_t(f * 10 + (x + y) % 3));
        }
        TAnimationFileAccessorFlc writer;
        writer.setFilename(FPicture);
        ASSERT_EQ(writer.writeAnimation(*planes), "");
    }

    // Every frame 40 ms, playback from frame 1 with the given rewind setting.
    static TProject& prepare(bool autoRewind) {
        TProject& project = *getCurrentProject();
        // EXPECT is used rather than ASSERT because gtest's fatal asserts only work in functions
        // that return void, and this one returns a reference.
        EXPECT_EQ(project.getFrameCount(), 12);
        for (int32_t f = 1; f <= 12; ++f)
            project.delays[size_t(f)] = 40;
        appPresets.autoRewindAfterPlaybackStop = autoRewind;
        project.setActiveFrameIndex(1);
        return project;
    }
};

TEST_F(TMainWindowPlaybackUiTest, thePlayButtonLoopsUntilEscapeWhichActivatesTheNextFrame) {
    runWithPicture([](TMainForm& form) {
        TProject& project = prepare(false);
        TMainFormPlayback* playback = form.getPlayback();
        ASSERT_NE(playback, nullptr);
        QToolButton* loop = form.findChild<QToolButton*>(QStringLiteral("LoopFwdBtn"));
        ASSERT_NE(loop, nullptr);
        ASSERT_TRUE(loop->isEnabled());
        // The history length is recorded so the test can show that playing and stopping add no
        // undo step.
        const int32_t steps = project.getOperationHistory().getCount();
        int32_t shownAtEscape = -1;
        bool checkedWhilePlaying = false;
        bool runningWhilePlaying = false;
        // The timer runs inside playback, because the click on the loop button does not return
        // until playback ends. At 450 ms playback is near the end of its first pass.
        QTimer::singleShot(450, &form, [&] {
            runningWhilePlaying = project.isPlaybackRunning();
            checkedWhilePlaying = loop->isChecked();
            shownAtEscape = project.getActiveFrameIndexWithPlayback();
            // Only the press is sent from inside playback. The matching release follows once the
            // click has returned, so the key does not stay down.
            QTest::keyPress(&form, Qt::Key_Escape);
        });
        QTest::mouseClick(loop, Qt::LeftButton);
        QTest::keyRelease(&form, Qt::Key_Escape);
        EXPECT_TRUE(runningWhilePlaying);
        EXPECT_TRUE(checkedWhilePlaying);
        // About eleven frames at 40 ms each have been shown.
        ASSERT_GT(shownAtEscape, 1);
        EXPECT_FALSE(project.isPlaybackRunning());
        EXPECT_FALSE(loop->isChecked());
        // -1 means no frame is being played.
        EXPECT_EQ(project.getPlaybackFrame(), -1);
        // Escape ends the frame being shown; the next one becomes active.
        EXPECT_EQ(project.getActiveFrameIndex(), shownAtEscape % 12 + 1);
        EXPECT_EQ(project.getOperationHistory().getCount(), steps);
    });
}

TEST_F(TMainWindowPlaybackUiTest, theStopButtonEndsPlaybackAndAutoRewindKeepsTheFrame) {
    runWithPicture([](TMainForm& form) {
        TProject& project = prepare(true);
        // With auto rewind on, the active frame must be back at 3 after stopping, wherever
        // playback had reached.
        project.setActiveFrameIndex(3);
        QToolButton* play = form.findChild<QToolButton*>(QStringLiteral("PlayPingPongBtn"));
        QToolButton* stop = form.findChild<QToolButton*>(QStringLiteral("StopBtn"));
        ASSERT_NE(play, nullptr);
        ASSERT_NE(stop, nullptr);
        bool stopped = false;
        QTimer::singleShot(300, &form, [&] {
            EXPECT_TRUE(project.isPlaybackRunning());
            QTest::mouseClick(stop, Qt::LeftButton);
            // Right after the stop click, playback may still be in apmStopping until its loop
            // unwinds, so either state counts as stopped.
            stopped = !project.isPlaybackRunning() ||
                      project.getPlayback()->getPlayMode() == TProjectPlayback::TPlayMode::apmStopping;
        });
        QTest::mouseClick(play, Qt::LeftButton);
        EXPECT_TRUE(stopped);
        EXPECT_FALSE(project.isPlaybackRunning());
        EXPECT_EQ(project.getActiveFrameIndex(), 3);
    });
}

TEST_F(TMainWindowPlaybackUiTest, theForwardKeyPlaysTheRangeOnceAndThePreviewTitleFollows) {
    runWithPicture([](TMainForm& form) {
        TProject& project = prepare(false);
        // The preview window from the Options menu.
        QAction* show = form.findAction("miShowAnimationWindow");
        ASSERT_NE(show, nullptr);
        ASSERT_TRUE(show->isEnabled());
        show->trigger();
        TAnimationWindow* preview = form.getPlayback()->getAnimationWindow();
        ASSERT_TRUE(waitUntil([&] { return preview->isVisible(); }, 2000));
        EXPECT_TRUE(show->isChecked());
        std::string titleDuringPlay;
        // The caption is captured 200 ms in, about five frames into the 480 ms pass.
        QTimer::singleShot(200, &form,
                           [&] { titleDuringPlay = preview->labelTitleBarCaption->text().toStdString(); });
        form.activateWindow();
        // Key 5 plays forward once; the range ends at the last frame, so the
        // frame active before stays active.
        QTest::keyClick(&form, Qt::Key_5);
        EXPECT_FALSE(project.isPlaybackRunning());
        EXPECT_EQ(project.getActiveFrameIndex(), 1);
        // The caption has the form "n/12  [1-12]". The first check requires the range part. The
        // second, using rfind from position 0 as a prefix test, requires that the caption did not
        // start with "1/12", so playback had moved past frame 1.
        EXPECT_NE(titleDuringPlay.find("/12  [1-12]"), std::string::npos) << titleDuringPlay;
        EXPECT_NE(titleDuringPlay.rfind("1/12", 0), 0u) << titleDuringPlay;
        // Once playback has ended the preview shows frame 1 again.
        EXPECT_EQ(preview->labelTitleBarCaption->text().toStdString(), "1/12  [1-12]");
        show->trigger();
        EXPECT_FALSE(preview->isVisible());
        EXPECT_FALSE(show->isChecked());
    });
}

TEST_F(TMainWindowPlaybackUiTest, theSpeedDialogSetsTwelveFramesPerSecondAsOneUndoStep) {
    runWithPicture([](TMainForm& form) {
        TProject& project = prepare(false);
        // With frames per second off, the dialog opens in milliseconds mode.
        project.getProjectSettings().setUseFps(false);
        bool seen = false;
        QTimer::singleShot(200, &form, [&] {
            auto* dialog = qobject_cast<TDlgAnimationSpeed*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            seen = true;
            // Milliseconds first: the active frame's delay.
            EXPECT_TRUE(dialog->radioMs->isChecked());
            EXPECT_EQ(dialog->SpinEditMs->value(), 40);
            // Selecting all frames makes the change reach all twelve, as the loop below checks.
            QTest::mouseClick(dialog->frameRangeAndLayerSelection->btnAll, Qt::LeftButton);
            dialog->spinEditFps->setFocus();
            dialog->spinEditFps->selectAll();
            QTest::keyClicks(dialog->spinEditFps, QStringLiteral("12"));
            EXPECT_TRUE(dialog->radioFps->isChecked());
            // Typing 12 frames per second switches to the FPS radio button and sets the
            // milliseconds field to 1000 / 12 = 83.3, shown as 83.
            EXPECT_EQ(dialog->SpinEditMs->value(), 83);
            QTest::mouseClick(dialog->btnOk, Qt::LeftButton);
        });
        // Ctrl+F opens the speed dialog.
        QTest::keyClick(&form, Qt::Key_F, Qt::ControlModifier);
        ASSERT_TRUE(seen);
        for (int32_t f = 1; f <= 12; ++f)
            EXPECT_EQ(project.delays[size_t(f)], 83) << f;
        // Choosing FPS in the dialog is stored in the project settings.
        EXPECT_TRUE(project.getProjectSettings().getUseFps());
        // A single Ctrl+Z restores all twelve delays, which shows the change was one undo step.
        QTest::keyClick(&form, Qt::Key_Z, Qt::ControlModifier);
        for (int32_t f = 1; f <= 12; ++f)
            EXPECT_EQ(project.delays[size_t(f)], 40) << f;
    });
}

TEST_F(TMainWindowPlaybackUiTest, theKeyFrameDialogLeavesNoKeyFrameOnCancelAndStoresOneOnOk) {
    runWithPicture([](TMainForm& form) {
        TProject& project = prepare(false);
        project.setActiveFrameIndex(4);
        // Clearing the unsaved flag lets the test show that Cancel does not mark the project as
        // changed.
        project.setUnsavedChanges(false);
        QTimer::singleShot(200, &form, [] {
            auto* dialog = qobject_cast<TDlgEditKeyFrame*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            QTest::mouseClick(dialog->BtnCancel, Qt::LeftButton);
        });
        TFrameTimeLine* timeLine = form.getPlayback()->getTimeLine();
        timeLine->redraw();
        // A point 7 px inside frame 4's box. Its colour before any key frame exists is compared
        // after each dialog.
        const TRectangle box = timeLine->getInteraction().getGeometry().frameBox(4);
        const QPoint inside(box.left + 7, box.top + 7);
        const QRgb plain = timeLine->getImage().pixel(inside);
        // The command runs the modal dialog, which the timer cancels; the true result only means
        // the command was handled.
        ASSERT_TRUE(form.executeCommand("shortCutKeyFrameProperties"));
        EXPECT_EQ(project.getTimeLine().getKeyFrame(4, false), nullptr);
        EXPECT_FALSE(project.getUnsavedChanges());
        // The strip shows no key frame either.
        EXPECT_EQ(timeLine->getImage().pixel(inside), plain);
        QTimer::singleShot(200, &form, [] {
            auto* dialog = qobject_cast<TDlgEditKeyFrame*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            dialog->editCaption->setText(QStringLiteral("run cycle"));
            // Return in the caption field accepts the dialog just as OK would.
            QTest::keyClick(dialog->editCaption, Qt::Key_Return);
        });
        ASSERT_TRUE(form.executeCommand("shortCutKeyFrameProperties"));
        ASSERT_NE(project.getTimeLine().getKeyFrame(4, false), nullptr);
        EXPECT_EQ(project.getTimeLine().getKeyFrame(4, false)->title, "run cycle");
        EXPECT_TRUE(project.getUnsavedChanges());
        EXPECT_NE(timeLine->getImage().pixel(inside), plain);
        QTimer::singleShot(200, &form, [] {
            auto* dialog = qobject_cast<TDlgEditAudioFile*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            dialog->editFileName->setText(QStringLiteral("  track.wav "));
            dialog->spinEditFrameNumber->setValue(50);
            QTest::mouseClick(dialog->OKBtn, Qt::LeftButton);
        });
        ASSERT_TRUE(form.executeCommand("shortCutAudioTrackSettings"));
        // The surrounding spaces typed into the file name are gone in the stored path.
        EXPECT_EQ(project.getTimeLine().getAudio().filePath, "track.wav");
        // The frame number 50 typed into the dialog is stored as 12, the animation's last frame.
        EXPECT_EQ(project.getTimeLine().getAudio().startFrame, 12);
    });
}

TEST_F(TMainWindowPlaybackUiTest, closingTheProjectDuringPlaybackStopsItAndTheLoopReturns) {
    runWithPicture([](TMainForm& form) {
        TProject& project = prepare(false);
        // The uid identifies this project after close attempts, because the reference alone cannot
        // show whether it is still current.
        const std::string uid = project.getUid();
        bool closeRefused = false;
        QTimer::singleShot(300, &form, [&] {
            ASSERT_TRUE(project.isPlaybackRunning());
            // The close command is accepted, but the project is still current right after it while
            // playback is active.
            ASSERT_TRUE(form.executeCommand("miCloseProject"));
            // Closing stops playback; the project stays until the loop has returned.
            closeRefused = getCurrentProject() != nullptr && getCurrentProject()->getUid() == uid;
        });
        QToolButton* loop = form.findChild<QToolButton*>(QStringLiteral("LoopFwdBtn"));
        QTest::mouseClick(loop, Qt::LeftButton);
        EXPECT_TRUE(closeRefused);
        ASSERT_NE(getCurrentProject(), nullptr);
        EXPECT_FALSE(getCurrentProject()->isPlaybackRunning());
        // Now the project closes.
        project.setUnsavedChanges(false);
        ASSERT_TRUE(form.executeCommand("miCloseProject"));
        // Afterwards there is either no current project or a different one.
        EXPECT_TRUE(getCurrentProject() == nullptr || getCurrentProject()->getUid() != uid);
    });
}

// A WAV file written by ffmpeg opens in the sound back end, where the machine has one.
TEST_F(TMainWindowPlaybackUiTest, aWavFileFromFfmpegOpensInTheSoundBackEnd) {
    const std::string ffmpeg = qvtest::findProgram("ffmpeg");
    // findProgram gives an empty path when ffmpeg is not found, and the test is then skipped.
    if (ffmpeg.empty()) GTEST_SKIP() << "ffmpeg is not installed";
    const std::string wav = (FFolder / "tone.wav").string();
    // ffmpeg's lavfi sine source writes a one-second 440 Hz tone; -y overwrites any earlier file.
    ASSERT_EQ(qvtest::runProgram(ffmpeg, {"-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                          "sine=frequency=440:duration=1", wav}),
              0);
    runWithPicture([&](TMainForm&) {
        TPlaybackAudioPlayer player;
        ASSERT_EQ(player.open(wav), "");
        // Opening may finish later, so the test waits for either a loaded file or an error
        // message.
        ASSERT_TRUE(waitUntil([&] { return player.isLoaded() || !player.getLastError().empty(); }, 5000));
        if (!player.getLastError().empty())
            GTEST_SKIP() << "no sound back end here: " << player.getLastError();
        EXPECT_TRUE(player.isLoaded());
        EXPECT_FALSE(player.isPlaying());
        // A file that is not a WAV file is an error, never a crash.
        const std::string bad = (FFolder / "bad.wav").string();
        { std::ofstream(bad) << "RIFF....WAVEfmt garbage"; }
        player.open(bad);
        // The wait's result is not asserted; what matters is that an error message is set.
        waitUntil([&] { return player.isLoaded() || !player.getLastError().empty(); }, 5000);
        EXPECT_FALSE(player.getLastError().empty());
    });
}

// Lists pixel (0, 0) of each frame of the current layer. With the set-up's pattern, the unchanged
// order is 10, 20, … 120, so any reordering of frames changes the list.
std::vector<int32_t> playbackUiFrameOrder(TProject& project) {
    std::vector<int32_t> order;
    for (int32_t f = 1; f <= project.getFrameCount(); ++f)
        order.push_back(project.getCurrentLayerPlanes()
                            ->getFrame(TFrameContainerType::fctIndexedColor, f)
                            ->getPixel(0, 0));
    return order;
}

TEST_F(TMainWindowPlaybackUiTest, aFrameDraggedInTheTimelineMovesAndCtrlZTakesItBack) {
    runWithPicture([](TMainForm& form) {
        TProject& project = prepare(false);
        TFrameTimeLine* timeLine = form.getPlayback()->getTimeLine();
        ASSERT_NE(timeLine, nullptr);
        ASSERT_TRUE(timeLine->isVisible());
        project.setActiveFrameIndex(2);
        timeLine->redraw();
        const TFrameTimeLineGeometry& g = timeLine->getInteraction().getGeometry();
        // At least six boxes must be laid out so that frames 2 and 5 both have boxes on screen.
        ASSERT_GE(g.numFrameBoxes, 6);
        // The active frame's marker is drawn around its box.
        const TRectangle box = g.frameBox(2);
        // The active frame's marker is sampled at the middle of the top edge of box 2.
        EXPECT_EQ(timeLine->getImage().pixelColor(box.left + box.width / 2, box.top).rgb(),
                  TFrameTimeLine::activeFrameColor().rgb());
        const std::vector<int32_t> before = playbackUiFrameOrder(project);
        const QPoint from(box.left + 8, box.top + box.height / 2);
        const QPoint to(g.frameBox(5).left + 8, from.y());
        QTest::mousePress(timeLine, Qt::LeftButton, Qt::AltModifier, from);
        // Alt is held on press, moves and release. Moves are sent in 6 px steps with the left
        // button held, so the timeline sees a drag from frame 2 to frame 5.
        for (int x = from.x(); x <= to.x(); x += 6) {
            QMouseEvent move(QEvent::MouseMove, QPointF(x, from.y()),
                             timeLine->mapToGlobal(QPointF(x, from.y())), Qt::NoButton, Qt::LeftButton,
                             Qt::AltModifier);
            QApplication::sendEvent(timeLine, &move);
        }
        EXPECT_TRUE(timeLine->getInteraction().isDragging());
        QTest::mouseRelease(timeLine, Qt::LeftButton, Qt::AltModifier, to);
        const std::vector<int32_t> after = playbackUiFrameOrder(project);
        // Only a change of order is required; the exact new position is not checked.
        EXPECT_NE(after, before);
        // One Ctrl+Z restores the original order.
        QTest::keyClick(&form, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(playbackUiFrameOrder(project), before);
    });
}

TEST_F(TMainWindowPlaybackUiTest, theTimelineShowsTheFrameBeingPlayedInGreen) {
    runWithPicture([](TMainForm& form) {
        TProject& project = prepare(false);
        TFrameTimeLine* timeLine = form.getPlayback()->getTimeLine();
        int32_t played = -1;
        QColor seen;
        // At 300 ms the box of the frame being played is sampled from the timeline image, and
        // Escape then ends playback.
        QTimer::singleShot(300, &form, [&] {
            played = project.getPlaybackFrame();
            const TRectangle box = timeLine->getInteraction().getGeometry().frameBox(played);
            // Just inside the box's border, clear of the number.
            seen = timeLine->getImage().pixelColor(box.left + 3, box.top + 3);
            QTest::keyPress(&form, Qt::Key_Escape);
        });
        // Key 4 starts playback; the click returns only after Escape has ended it.
        QTest::keyClick(&form, Qt::Key_4);
        QTest::keyRelease(&form, Qt::Key_Escape);
        // A positive number shows a frame was being played when the sample was taken.
        ASSERT_GT(played, 0);
        EXPECT_EQ(seen.rgb(), TFrameTimeLine::playedFrameColor().rgb());
    });
}

TEST_F(TMainWindowPlaybackUiTest, theColourCyclingButtonCyclesWithoutChangingThePalette) {
    runWithPicture([](TMainForm& form) {
        TProject& project = prepare(false);
        // A new gradient over indices 20 to 40 with cycling enabled, so the button has colours to
        // cycle.
        TGradient& gradient = *project.getGradients().addGradient();
        gradient.setRange(20, 40);
        gradient.speed = 100;
        gradient.cycleEnabled = true;
        const TFrame& frame =
            *project.getCurrentLayerPlanes()->getFrame(TFrameContainerType::fctIndexedColor, 1);
        // The palette is copied before cycling so it can be compared afterwards.
        const TRGBTable8 before = *frame.getRgbTablePtr();
        const int32_t steps = project.getOperationHistory().getCount();
        project.setUnsavedChanges(false);
        QToolButton* cycling = form.btnPlayColorCycling;
        ASSERT_NE(cycling, nullptr);
        ASSERT_TRUE(cycling->isEnabled());
        bool running = false;
        QTimer::singleShot(300, &form, [&] {
            running = project.getPlayback()->getPlayMode() == TProjectPlayback::TPlayMode::apmColorCycling &&
                      cycling->isChecked();
            // The button again stops it.
            QTest::mouseClick(cycling, Qt::LeftButton);
        });
        // The click returns only after the timer's second click has stopped cycling.
        QTest::mouseClick(cycling, Qt::LeftButton);
        EXPECT_TRUE(running);
        EXPECT_FALSE(project.getPlayback()->isAnimationRunning());
        EXPECT_FALSE(cycling->isChecked());
        // After cycling the palette equals the copy, and the project has no new undo step and no
        // unsaved changes.
        EXPECT_TRUE(*frame.getRgbTablePtr() == before);
        EXPECT_EQ(project.getOperationHistory().getCount(), steps);
        EXPECT_FALSE(project.getUnsavedChanges());
    });
}

} // namespace qvtest_playback_ui
