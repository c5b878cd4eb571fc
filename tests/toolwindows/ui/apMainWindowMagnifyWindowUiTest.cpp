// The work window in the running program: it holds the work view in the
// workspace with the project's name in its title, its view options flip their
// settings, semi-transparency needs a project, its close button closes the
// project (not while playback runs) and without one switches the home screen
// off; the full-screen view takes over the work view's role and hands the
// zoom and position reached there back; indicator layer events reach the view.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "appframe/apSystemPresets.h"
#include "appframe/laLanguageManagement.h"
#include "appframe/ui/suToolingForm.h"
#include "canvas/apDrawingFramework.h"
#include "canvas/ui/apDrawingAreaFrame.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "events/apIndicatorLayerEvent.h"
#include "fileio/fiAnimationFileAccessorFlc.h"
#include "mainwindow/ui/apFrameHomeScreen.h"
#include "mainwindow/ui/apMainForm.h"
#include "mainwindow/ui/apMainFormProjects.h"
#include "pixeldata/apColorTable.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "projectfile/prProjectManager.h"
#include "support/qvMainWindowProgramTest.h"
#include "support/qvTestFlc.h"
#include "support/qvUiWait.h"
#include "toolwindows/apProjectPlayback.h"
#include "toolwindows/ui/apFullScreenMagnifyWindow.h"
#include "toolwindows/ui/apMagnifyWindow.h"

namespace magnifyWindowUiTest {

using namespace qv;
using qvtest::waitFor;
using qvtest::waitUntil;

class TMainWindowMagnifyWindowUiTest : public qvtest::TMainWindowProgramTest {
protected:
    // Fixture for the work window tests: before each test it writes a six-frame 40×30 indexed FLC
    // animation to FPicture in the test folder. The static helpers read and drive the work window
    // of whichever main form they are given.
    TMainWindowMagnifyWindowUiTest() : TMainWindowProgramTest("qv_magnify_ui") {}
    void SetUp() override {
        TMainWindowProgramTest::SetUp();
        FPicture = (FFolder / "walk.flc").string();
        // The planes are 40×30 pixels with six frames, which matches the loops below; frames are
        // numbered from 1.
        auto planes = qvtest::makeFlcPlanes(40, 30, 6, false);
        for (int32_t f = 1; f <= 6; ++f) {
            TFrame* frame = planes->getFrame(TFrameContainerType::fctIndexedColor, f);
            // Each frame takes the default palette, so the indices written below map to that
            // palette's colours.
            frame->setPalette(getDefaultPalette(), TFramePaletteStorageMode::fpsOverrideBackup);
            // Frame f gets indices f*20 plus a pattern of five values over 4×4-pixel cells. For
            // example, frame 2 at pixel (9, 5) gets 40 + (2 + 1) % 5 = 43. Each frame therefore
            // uses f*20 to f*20+4, and frame 6 reaches at most 124, which fits in uint8_t.
            for (int32_t y = 0; y < 30; ++y)
                for (int32_t x = 0; x < 40; ++x)
                    frame->setPixel(x, y, uint8_t(f * 20 + (x / 4 + y / 4) % 5));
        }
        TAnimationFileAccessorFlc writer;
        writer.setFilename(FPicture);
        // writeAnimation reports a problem as text; the assert requires that none came back and
        // stops the set-up otherwise.
        ASSERT_EQ(writer.writeAnimation(*planes), "");
    }

    // Reaches the work window through the form's project handling; the pointer is dereferenced as
    // returned.
    static TmagnifyWindow& magnify(TMainForm& form) { return *form.getProjects().getMagnifyWindow(); }
    static std::string caption(TMainForm& form) {
        return magnify(form).labelTitleBarCaption->text().toStdString();
    }
    // The caption expected while a project is open: the localised active-project title, " : ", and
    // the project's short file label in fnlmAll mode.
    static std::string projectCaption(TProject& project) {
        return getText("STRING_CONST.magnifyWindow.title.projectActive") + " : " +
               project.getFilenameShortLabel(TFileNameLabelMode::fnlmAll);
    }
    // Opens the title bar's options and clicks the entry, as a user does.
    static void chooseViewOption(TMainForm& form, QAction* action) {
        TmagnifyWindow& window = magnify(form);
        // The options button must be visible to be clicked. The second test shows that it is
        // hidden once no project is open.
        ASSERT_TRUE(window.btnWindowOptions->isVisible());
        QTest::mouseClick(window.btnWindowOptions, Qt::LeftButton);
        // The popup must be on screen before its action geometry means anything, so the helper
        // waits up to five seconds.
        ASSERT_TRUE(waitUntil([&] { return window.PopupMenuExtra->isVisible(); }, 5000));
        // Clicks the centre of the entry's rectangle inside the open menu, so the action fires
        // through the menu as it would for a user.
        QTest::mouseClick(window.PopupMenuExtra, Qt::LeftButton, Qt::NoModifier,
                          window.PopupMenuExtra->actionGeometry(action).center());
        // The menu closes once the chosen entry has been handled, so callers can check the
        // settings straight after this returns.
        ASSERT_TRUE(waitUntil([&] { return !window.PopupMenuExtra->isVisible(); }, 5000));
    }
    static void wheel(QWidget* target, int delta) {
        // Sends a vertical wheel event at the centre of target. In Qt, a delta of 120 is one
        // standard wheel notch. sendEvent delivers it synchronously, so the zoom has changed when
        // this returns.
        const QPointF at(target->width() / 2.0, target->height() / 2.0);
        QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &event);
    }
};

TEST_F(TMainWindowMagnifyWindowUiTest, holdsTheWorkViewAndKeepsItsCaptionAndViewOptions) {
    EXPECT_EQ(
        runWithPicture([](TMainForm& form) {
            // A fixed size gives the docked work window room in the workspace.
            form.resize(1000, 700);
            TmagnifyWindow& window = magnify(form);
            TProject& project = *getCurrentProject();
            // Docked in the workspace, with the work view shown and known
            // to the drawing framework.
            EXPECT_EQ(form.getWorkView(), &window);
            EXPECT_TRUE(window.isVisible());
            // The window's drawing area is the same object that the project handling reports as
            // the work view.
            EXPECT_EQ(window.drawingAreaFrame, form.getProjects().getWorkView());
            EXPECT_TRUE(window.drawingAreaFrame->isVisible());
            // The drawing framework's magnifyFrame points at this view. The full-screen test
            // checks that it moves away and comes back.
            EXPECT_EQ(getDrawingFramework()->magnifyFrame, window.drawingAreaFrame);
            EXPECT_EQ(window.drawingAreaFrame->getCanvasId(), "workWindow");
            EXPECT_FALSE(window.isHomeScreenShown());
            EXPECT_EQ(caption(form), projectCaption(project));

            // An event of another project leaves the caption; one of the
            // current project sets it.
            window.setCaption(QStringLiteral("marker"));
            // A separate project that is never opened acts as the owner of an event that does not
            // concern the current project.
            auto other = std::make_unique<TProject>();
            processAppEventNow(std::make_unique<TProjectEvent>(
                TProjectEventElementsSet{TProjectEventElements::peProjectFileNamingChanged}, other.get()));
            // The file-naming event names the other project, so the marker stays.
            EXPECT_EQ(caption(form), "marker");
            // An event of the current project that only reports a changed active layer also leaves
            // the marker in place. So not every event of the current project rebuilds the caption.
            processAppEventNow(std::make_unique<TProjectEvent>(
                TProjectEventElementsSet{TProjectEventElements::peActiveLayerChanged}, &project));
            EXPECT_EQ(caption(form), "marker");
            // A change in the unsaved-changes state of the current project rebuilds the caption
            // from the project.
            processAppEventNow(std::make_unique<TProjectEvent>(
                TProjectEventElementsSet{TProjectEventElements::peUnsavedChangesStateChanged}, &project));
            EXPECT_EQ(caption(form), projectCaption(project));

            // The view options flip their settings and the view's flags.
            const bool lightTable = appPresets.renderLightTableInMagnifyWindow;
            chooseViewOption(form, window.miRenderLightTable);
            EXPECT_EQ(appPresets.renderLightTableInMagnifyWindow, !lightTable);
            EXPECT_EQ(window.drawingAreaFrame->showLightTable, !lightTable);
            // The light table flag is checked both on the view's own field and in its rendering
            // settings.
            EXPECT_EQ(window.drawingAreaFrame->getRendering().showLightTable, !lightTable);
            const bool playback = appOptions.animationPlaybackInMagnifyWindow;
            chooseViewOption(form, window.actionShowAnimationPlayback);
            EXPECT_EQ(appOptions.animationPlaybackInMagnifyWindow, !playback);
            EXPECT_EQ(window.drawingAreaFrame->getRendering().showAnimationPlayback, !playback);
            const bool pan = appPresets.panArroundCanvas;
            chooseViewOption(form, window.miPanCanvas);
            EXPECT_EQ(appPresets.panArroundCanvas, !pan);
            EXPECT_EQ(window.drawingAreaFrame->getGeometry().panAroundCanvas, !pan);
            const bool grid = appPresets.showGridInMagnifyWindow;
            chooseViewOption(form, window.actionShowGrid);
            EXPECT_EQ(appPresets.showGridInMagnifyWindow, !grid);
            const bool follow = appPresets.magnifyWindowFollowsPreview;
            chooseViewOption(form, window.miFollowPreviewWindow);
            EXPECT_EQ(appPresets.magnifyWindowFollowsPreview, !follow);
            // Auto scrolling lives in preferences, not appPresets. The menu entry's check mark
            // must follow it.
            const bool autoScroll = preferences.allowCanvasAutoScrolling;
            chooseViewOption(form, window.actionAutoScroll);
            EXPECT_EQ(preferences.allowCanvasAutoScrolling, !autoScroll);
            EXPECT_EQ(window.actionAutoScroll->isChecked(), !autoScroll);

            // Semi-transparency: the window showing the work view is drawn
            // at 128 of 255 while the flag is on.
            ASSERT_FALSE(appPresets.semiTransparentCanvas);
            chooseViewOption(form, window.actionMakeFullyTransparent);
            EXPECT_TRUE(appPresets.semiTransparentCanvas);
            EXPECT_TRUE(window.actionMakeFullyTransparent->isChecked());
            // 128/255 is about 0.502; the 0.01 margin allows for rounding of the stored opacity.
            EXPECT_NEAR(window.window()->windowOpacity(), 128.0 / 255.0, 0.01);
            // A second click turns the flag off and restores full opacity.
            chooseViewOption(form, window.actionMakeFullyTransparent);
            EXPECT_FALSE(appPresets.semiTransparentCanvas);
            EXPECT_NEAR(window.window()->windowOpacity(), 1.0, 0.001);
        }),
        0);
}

TEST_F(TMainWindowMagnifyWindowUiTest, closingIsRefusedDuringPlaybackThenClosesTheProjectThenTheHomeScreen) {
    EXPECT_EQ(
        runWithPicture([](TMainForm& form) {
            TmagnifyWindow& window = magnify(form);
            TProject& project = *getCurrentProject();
            ASSERT_EQ(project.getFrameCount(), 6);
            // Delays are indexed by frame number from 1 to 6. At 40 each, one pass of the loop
            // takes about 240 ms.
            for (int32_t f = 1; f <= 6; ++f)
                project.delays[size_t(f)] = 40;
            // The home screen must be enabled so that closing the last project shows it in the
            // window instead of hiding the window.
            appOptions.homeScreenEnabled = true;
            // Answering No to the save question lets the close go ahead without a dialog stopping
            // the test.
            form.getProjects().onAskSaveChanges = [](const std::string&) { return TDialogAnswer::daNo; };
            QToolButton* loop = form.findChild<QToolButton*>(QStringLiteral("LoopFwdBtn"));
            QToolButton* stop = form.findChild<QToolButton*>(QStringLiteral("StopBtn"));
            ASSERT_NE(loop, nullptr);
            ASSERT_NE(stop, nullptr);
            bool playing = false, stillPlaying = false;
            int32_t openWhilePlaying = -1;
            // The checks run from a timer because the click on the loop button below does not
            // return while playback runs. The timer fires 300 ms into playback and ends it with
            // the stop button.
            QTimer::singleShot(300, &form, [&] {
                playing = project.isPlaybackRunning();
                // Refused outright: the project stays and playback goes on.
                QTest::mouseClick(window.btnCloseWindow, Qt::LeftButton);
                // The short wait lets any queued handling of the close click run before the
                // projects are counted.
                waitFor(50);
                openWhilePlaying = getProjectManager()->getCount();
                // Playback must still be running and not merely stopping, which shows the close
                // click did not start a stop.
                stillPlaying = project.isPlaybackRunning() && project.getPlayback()->getPlayMode() !=
                                                                  TProjectPlayback::TPlayMode::apmStopping;
                QTest::mouseClick(stop, Qt::LeftButton);
            });
            QTest::mouseClick(loop, Qt::LeftButton);
            EXPECT_TRUE(playing);
            // Exactly one project was still open while playback ran.
            EXPECT_EQ(openWhilePlaying, 1);
            EXPECT_TRUE(stillPlaying);
            EXPECT_FALSE(project.isPlaybackRunning());
            ASSERT_EQ(getProjectManager()->getCount(), 1);
            EXPECT_TRUE(window.isVisible());

            // Without playback the close button closes the project; the home
            // screen takes the view's place under the home title.
            QTest::mouseClick(window.btnCloseWindow, Qt::LeftButton);
            // Closing may finish later in the event loop, so the test waits up to five seconds for
            // the count to reach zero.
            ASSERT_TRUE(waitUntil([] { return getProjectManager()->getCount() == 0; }, 5000));
            EXPECT_EQ(getCurrentProject(), nullptr);
            EXPECT_TRUE(window.isVisible());
            EXPECT_TRUE(window.isHomeScreenShown());
            EXPECT_FALSE(window.drawingAreaFrame->isVisible());
            EXPECT_EQ(caption(form), getText("STRING_CONST.magnifyWindow.title.homeScreen"));
            // Without a project the view options are not offered and the
            // window stays opaque whatever the flag says.
            EXPECT_FALSE(window.btnWindowOptions->isVisible());
            // Without a project the transparency command still flips the preset, but the window
            // stays fully opaque.
            form.executeCommand("shortCutToggleCanvasWindowTransparency");
            EXPECT_TRUE(appPresets.semiTransparentCanvas);
            EXPECT_NEAR(window.window()->windowOpacity(), 1.0, 0.001);
            // Flipping it back leaves the preset off again.
            form.executeCommand("shortCutToggleCanvasWindowTransparency");
            EXPECT_FALSE(appPresets.semiTransparentCanvas);

            // Closing it again, without a project, switches the home screen off.
            QTest::mouseClick(window.btnCloseWindow, Qt::LeftButton);
            EXPECT_FALSE(appOptions.homeScreenEnabled);
            // The form no longer uses this window as its work view, and the window is hidden.
            EXPECT_NE(form.getWorkView(), &window);
            EXPECT_FALSE(window.isVisible());
        }),
        0);
}

TEST_F(TMainWindowMagnifyWindowUiTest, fullScreenTakesOverAndHandsZoomAndPositionBack) {
    EXPECT_EQ(
        runWithPicture([](TMainForm& form) {
            form.resize(1000, 700);
            TmagnifyWindow& window = magnify(form);
            TDrawingAreaFrame* work = window.drawingAreaFrame;
            // The form is made the active window, and the test waits for that, before the U key is
            // sent to it.
            form.activateWindow();
            ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &form; }, 5000));
            // The full-screen key (U) opens the full-screen view with the
            // work view's zoom and centre.
            QTest::keyClick(&form, Qt::Key_U);
            TfullScreenMagnifyWindow* full = form.getProjects().getFullScreenWindow();
            ASSERT_NE(full, nullptr);
            ASSERT_TRUE(waitUntil([&] { return full->drawingAreaFrame->isVisible(); }, 5000));
            EXPECT_EQ(full->drawingAreaFrame->getCanvasId(), "fullScreenWindow");
            // While full screen is open, the drawing framework's magnifyFrame is the full-screen
            // drawing area instead of the work view.
            EXPECT_EQ(getDrawingFramework()->magnifyFrame, full->drawingAreaFrame);
            EXPECT_FLOAT_EQ(full->drawingAreaFrame->getZoomFactor(), work->getZoomFactor());
            // The full-screen window is half transparent whenever the flag is on.
            appPresets.semiTransparentCanvas = true;
            form.getProjects().updateCanvasTransparency();
            EXPECT_NEAR(full->windowOpacity(), 128.0 / 255.0, 0.01);
            appPresets.semiTransparentCanvas = false;
            form.getProjects().updateCanvasTransparency();
            EXPECT_NEAR(full->windowOpacity(), 1.0, 0.001);

            // Zoomed in and moved there by the wheel and the view's centre.
            const float before = work->getZoomFactor();
            wheel(full->drawingAreaFrame->getPaintBox(), 120);
            wheel(full->drawingAreaFrame->getPaintBox(), 120);
            const float zoomed = full->drawingAreaFrame->getZoomFactor();
            EXPECT_GT(zoomed, before);
            // The centre is read back after setting it, so the later comparison uses what the view
            // actually holds rather than the requested value.
            full->drawingAreaFrame->setZoomCenter(TFloatPoint::from(31.5, 7.5));
            const TFloatPoint center = full->drawingAreaFrame->getZoomCenter();

            // The same key closes it: the work view takes both back and is
            // the framework's view again.
            full->activateWindow();
            waitUntil([&] { return QApplication::activeWindow() == full; }, 2000);
            QTest::keyClick(QApplication::activeWindow() ? QApplication::activeWindow() : &form, Qt::Key_U);
            // The form's full-screen pointer becomes null once the window has closed.
            ASSERT_TRUE(waitUntil([&] { return form.getProjects().getFullScreenWindow() == nullptr; }, 5000));
            EXPECT_EQ(getDrawingFramework()->magnifyFrame, work);
            // The work view is both the framework's magnify frame and its active drawing area
            // again.
            EXPECT_EQ(getDrawingFramework()->getActiveDrawingArea(), work);
            EXPECT_FLOAT_EQ(work->getZoomFactor(), zoomed);
            // The returned centre may differ by up to half a unit on each axis.
            EXPECT_NEAR(work->getZoomCenter().x(), center.x(), 0.5);
            EXPECT_NEAR(work->getZoomCenter().y(), center.y(), 0.5);
        }),
        0);
}

TEST_F(TMainWindowMagnifyWindowUiTest, indicatorLayerEventsReachTheViewAndReplaceOnlyTheirOwnKind) {
    EXPECT_EQ(runWithPicture([](TMainForm& form) {
                  TmagnifyWindow& window = magnify(form);
                  TProject& project = *getCurrentProject();
                  TAppEventQueue* queue = getAppEventQueue();
                  ASSERT_NE(queue, nullptr);
                  // A newer indicator event replaces a queued one of its kind and
                  // leaves other queued events alone.
                  queue->processQueuedEvents();
                  queue->enqueue(
                      std::make_unique<TUiUpdateEvent>(TUiUpdateElementsSet{TUiUpdateElements::ueLayers}));
                  queue->enqueue(std::make_unique<TIndicatorLayerEvent>());
                  queue->enqueue(std::make_unique<TIndicatorLayerEvent>());
                  // Three events went in and two remain: the second indicator event replaced the
                  // first, and the UI update event was kept.
                  EXPECT_EQ(queue->queuedEventCount(), 2);
                  queue->processQueuedEvents();

                  // The project's flag alone is not checked. The indicator event, processed at
                  // once, carries it to the view's field and to its rendering settings.
                  project.enableIndicatorLayer(true);
                  processAppEventNow(std::make_unique<TIndicatorLayerEvent>());
                  EXPECT_TRUE(window.drawingAreaFrame->showIndicatorLayer);
                  EXPECT_TRUE(window.drawingAreaFrame->getRendering().showIndicatorLayer);
                  project.enableIndicatorLayer(false);
                  processAppEventNow(std::make_unique<TIndicatorLayerEvent>());
                  // After disabling, only the rendering flag is checked.
                  EXPECT_FALSE(window.drawingAreaFrame->getRendering().showIndicatorLayer);
              }),
              0);
}

void saveMagnifyPicture(QWidget& window, const QString& name) {
    // Waits 300 ms before grabbing. The picture goes to QV_SCREENSHOT_DIR when that variable is
    // set and to the current directory otherwise; mkpath creates the folder if it is missing.
    waitFor(300);
    const QString folder = qEnvironmentVariableIsSet("QV_SCREENSHOT_DIR")
                               ? qEnvironmentVariable("QV_SCREENSHOT_DIR")
                               : QDir::currentPath();
    QDir().mkpath(folder);
    const QPixmap picture = window.grab();
    // An empty grab fails the test instead of saving nothing.
    ASSERT_FALSE(picture.isNull());
    EXPECT_TRUE(picture.save(QDir(folder).filePath(name)));
}

// A separate fixture over the same set-up, so the screenshot test has its own suite name.
class TScreenshotMagnifyWindow : public TMainWindowMagnifyWindowUiTest {};

TEST_F(TScreenshotMagnifyWindow, workWindowWithAProjectAndWithTheHomeScreen) {
    EXPECT_EQ(runWithPicture([](TMainForm& form) {
                  form.resize(1000, 700);
                  appOptions.homeScreenEnabled = true;
                  TmagnifyWindow& window = magnify(form);
                  // Zoom 8 centred on (20, 15), the middle of the 40×30 picture.
                  window.drawingAreaFrame->setZoomFactorAndCenter(8, TFloatPoint::from(20, 15));
                  saveMagnifyPicture(form, "work-window-project.png");
                  QTest::mouseClick(window.btnWindowOptions, Qt::LeftButton);
                  ASSERT_TRUE(waitUntil([&] { return window.PopupMenuExtra->isVisible(); }, 5000));
                  // A short wait gives the open menu time to paint before it is grabbed.
                  waitFor(200);
                  const QPixmap menu = window.PopupMenuExtra->grab();
                  // This uses the same folder choice as saveMagnifyPicture but creates no folder;
                  // it relies on the earlier call having made it.
                  const QString folder = qEnvironmentVariableIsSet("QV_SCREENSHOT_DIR")
                                             ? qEnvironmentVariable("QV_SCREENSHOT_DIR")
                                             : QDir::currentPath();
                  EXPECT_TRUE(menu.save(QDir(folder).filePath("work-window-view-options.png")));
                  // The menu is closed before the close button is clicked.
                  window.PopupMenuExtra->close();
                  form.getProjects().onAskSaveChanges = [](const std::string&) {
                      return TDialogAnswer::daNo;
                  };
                  QTest::mouseClick(window.btnCloseWindow, Qt::LeftButton);
                  ASSERT_TRUE(waitUntil([] { return getProjectManager()->getCount() == 0; }, 5000));
                  saveMagnifyPicture(form, "work-window-home-screen.png");
              }),
              0);
}

} // namespace magnifyWindowUiTest
