/*
 * Tests the project tabs of the main window. The fixture builds the program's global services,
 * then opens a main form with the home screen turned off. addProject makes indexed projects of a
 * single colour. shownColour reads back the painted canvas, so a test can tell which project is
 * drawn. Each test switches projects through tabs, clicks, drags or commands, then checks several
 * things: the current project, the tab texts, the window title, which menu actions are enabled,
 * and the project manager's count and order.
 */
#include "mainwindow/ui/apMainFormProjects.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QImage>
#include <QTabBar>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <string>

#include "appframe/apKeyboardShortCuts.h"
#include "appframe/apSystemPresets.h"
#include "appframe/laLanguageManagement.h"
#include "appframe/ui/apSpinEditTrackBarDecorator.h"
#include "canvas/apCanvasProjectParts.h"
#include "canvas/apDrawingFramework.h"
#include "canvas/ui/apDrawingAreaFrame.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "mainwindow/ui/apMainForm.h"
#include "mainwindow/ui/apMainFormFileCommands.h"
#include "pixeldata/apBlendModes.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "projectfile/prProjectManager.h"
#include "support/qvSettingsFolderTest.h"
#include "support/qvUiWait.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apToolManager.h"

using namespace qv;

namespace {

using qvtest::waitFor;
using qvtest::waitUntil;

// Each test gets a fresh settings folder from the base fixture and a shown main form whose
// start-up steps have finished.
class TMainFormProjectsTest : public qvtest::TSettingsFolderTest {
protected:
    void SetUp() override {
        TSettingsFolderTest::SetUp();
        // The option is saved so TearDown can restore it. With the home screen off, the bar holds
        // only project tabs, so tab index N is the Nth project.
        FHome = appOptions.homeScreenEnabled;
        appOptions.homeScreenEnabled = false;
        // These globals exist before the form is built, and TearDown frees them in reverse order
        // once the form is gone.
        createTranslationMap();
        createAppEventQueue();
        apSpinEditTrackBarDecorator::createDecoratorList();
        createShortcutSets();
        registerBlendModes();
        registerCanvasProjectParts();
        createCurrentBrush();
        createProjectManager();
        createDrawingFramework();
        createToolManager();
        // Flags and preferences an earlier form may have changed are reset, so no new-project
        // dialog or tips window opens during start-up.
        applicationClosing = false;
        mainWindowIdleReached = false;
        preferences.NewOnStartup = false;
        preferences.showStartupTips = false;
        FForm = std::make_unique<TMainForm>(std::vector<std::string>{});
        FForm->resize(1100, 700);
        FForm->show();
        // A failed wait stops the test here, before any test body runs against a half-started
        // window.
        ASSERT_TRUE(waitUntil([&] { return FForm->isPostStartUpDone(); }));
    }
    void TearDown() override {
        // The form goes first and the current project is cleared, so neither outlives the tool
        // manager, drawing framework or project manager freed after them.
        FForm.reset();
        setCurrentProject(nullptr);
        freeToolManager();
        freeDrawingFramework();
        freeProjectManager();
        freeCurrentBrush();
        freeBlendModes();
        freeShortcutSets();
        apSpinEditTrackBarDecorator::freeDecoratorList();
        freeAppEventQueue();
        freeTranslationMap();
        appOptions.homeScreenEnabled = FHome;
        TSettingsFolderTest::TearDown();
    }

    // A project of one colour: every pixel index 1, whose palette entry is the colour.
    TProject* addProject(const std::string& name, QRgb colour, int32_t width = 48, int32_t height = 32) {
        // The project manager keeps the new project, so each call adds one to its count and one
        // tab to the bar.
        TProject* project = getProjectManager()->createNewProject(width, height, 1, false, false);
        project->setFileName(name);
        TProjectLayer* layer = project->getLayerStack().getActiveLayerWithFrames();
        TFrame* frame = layer->getFramePlanes()->getFrame(TFrameContainerType::fctIndexedColor, 1);
        (*frame->getRgbTablePtr())[1] =
            TRGBTableEntry{uint8_t(qRed(colour)), uint8_t(qGreen(colour)), uint8_t(qBlue(colour)), 0};
        layer->setTransparentColor(-1);
        // Every pixel is set to index 1, e.g. 48 x 32 = 1536 pixels by default, so any point of
        // the canvas shows the palette colour.
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                frame->setPixel(x, y, 1);
        return project;
    }
    TMainFormProjects& projects() { return FForm->getProjects(); }
    QTabBar& bar() { return *FForm->TabSetProjects; }
    // The colour the work view shows at the middle of the project.
    QRgb shownColour() {
        // The short wait lets a pending repaint run before the picture is grabbed.
        waitFor(30);
        TDrawingAreaFrame* view = projects().getWorkView();
        TProject* project = getCurrentProject();
        // The project's centre is mapped to view coordinates. mapFrom then turns those into paint
        // box coordinates, because only the paint box is grabbed.
        const TPoint centre = view->projectToCanvas(project->getSizeAsRectangle().getCenter());
        const QImage picture = view->getPaintBox()->grab().toImage();
        const QPoint at = view->getPaintBox()->mapFrom(view, QPoint(centre.x, centre.y));
        // The mask drops the alpha byte, so callers compare against qRgb(...) & 0xFFFFFF.
        return picture.pixel(at) & 0xFFFFFF;
    }

    std::unique_ptr<TMainForm> FForm;
    bool FHome = false;
};

// Three tabs with the middle one current. Closing it makes the tab on its right current, and that
// tab moves from index 2 to 1.
TEST_F(TMainFormProjectsTest, closingTheMiddleOfThreeTabsMakesTheThirdCurrent) {
    addProject("left", qRgb(200, 0, 0));
    TProject* middle = addProject("middle", qRgb(0, 200, 0));
    TProject* right = addProject("right", qRgb(0, 0, 200));
    projects().getProjectTabs().switchProject(middle, false);
    ASSERT_EQ(bar().count(), 3);
    EXPECT_TRUE(bar().isVisible());
    EXPECT_EQ(bar().currentIndex(), 1);
    // The close button sits on the tab's right side. qobject_cast yields null if that widget is
    // not a button, which the next assertion catches.
    QAbstractButton* close = qobject_cast<QAbstractButton*>(bar().tabButton(1, QTabBar::RightSide));
    ASSERT_NE(close, nullptr);
    close->click();
    EXPECT_EQ(getCurrentProject(), right);
    ASSERT_EQ(bar().count(), 2);
    EXPECT_EQ(bar().tabText(0), "left");
    EXPECT_EQ(bar().tabText(1), "right");
    EXPECT_EQ(bar().currentIndex(), 1);
    EXPECT_EQ(getProjectManager()->getCount(), 2);
    // The canvas now paints the blue project.
    EXPECT_EQ(shownColour(), qRgb(0, 0, 200) & 0xFFFFFF);
}

TEST_F(TMainFormProjectsTest, selectingATabSwitchesTheCurrentProjectAndTheCanvasShowsIt) {
    TProject* red = addProject("red", qRgb(220, 30, 30));
    // A different size (20 x 60) from the red project's default, so switching must also change the
    // geometry the view draws.
    TProject* teal = addProject("teal", qRgb(20, 160, 150), 20, 60);
    projects().getProjectTabs().switchProject(red, false);
    EXPECT_EQ(getCurrentProject(), red);
    EXPECT_EQ(getDrawingFramework()->getActiveDrawingArea(), projects().getWorkView());
    EXPECT_TRUE(projects().getWorkView()->isVisible());
    EXPECT_EQ(shownColour(), qRgb(220, 30, 30) & 0xFFFFFF);
    // Only the bar's index changes here, with no switchProject call, so the tab bar itself drives
    // the project switch.
    bar().setCurrentIndex(1);
    EXPECT_EQ(getCurrentProject(), teal);
    EXPECT_EQ(projects().getTabMenu() != nullptr, true);
    EXPECT_EQ(shownColour(), qRgb(20, 160, 150) & 0xFFFFFF);
    // Back again: the first project's view state came back with it.
    const float zoom = projects().getWorkView()->getZoomFactor();
    bar().setCurrentIndex(0);
    EXPECT_EQ(getCurrentProject(), red);
    EXPECT_EQ(shownColour(), qRgb(220, 30, 30) & 0xFFFFFF);
    EXPECT_FLOAT_EQ(teal->ZoomLevel, zoom);
}

TEST_F(TMainFormProjectsTest, titleAndMenusFollowTheProjectState) {
    // The program's own file commands, as the program installs them.
    installFileCommands(*FForm);
    const std::string product = getText("STRING_CONST.100C");
    QAction* undo = FForm->findAction("miUndo");
    QAction* saveProject = FForm->findAction("miSaveProject");
    ASSERT_NE(undo, nullptr);
    ASSERT_NE(saveProject, nullptr);
    EXPECT_FALSE(undo->isEnabled()) << "no project: the project menus are locked";
    EXPECT_FALSE(saveProject->isEnabled());
    EXPECT_FALSE(bar().isVisible());
    EXPECT_FALSE(projects().getWorkView()->isVisible());

    // The name is a full path; the tab and the title show only its file name part.
    TProject* sprite = addProject("/tmp/sprite.qvp", qRgb(1, 2, 3));
    projects().getProjectTabs().switchProject(sprite, false);
    EXPECT_TRUE(undo->isEnabled());
    EXPECT_TRUE(saveProject->isEnabled());
    EXPECT_EQ(FForm->windowTitle().toStdString(), std::string("sprite.qvp") + " - " + product);
    QAction* closeOthers = projects().findChild<QAction*>("actionCloseOtherProjects");
    ASSERT_NE(closeOthers, nullptr);
    EXPECT_FALSE(closeOthers->isEnabled()) << "one project: nothing else to close";

    // An unsaved change appends "*" to both the title and the tab text; clearing it removes the
    // mark again.
    sprite->setUnsavedChanges(true);
    EXPECT_EQ(FForm->windowTitle().toStdString(), std::string("sprite.qvp*") + " - " + product);
    EXPECT_EQ(bar().tabText(0), "sprite.qvp*");
    sprite->setUnsavedChanges(false);
    EXPECT_EQ(FForm->windowTitle().toStdString(), std::string("sprite.qvp") + " - " + product);

    TProject* level = addProject("/tmp/level.qvp", qRgb(4, 5, 6));
    projects().getProjectTabs().switchProject(level, false);
    EXPECT_TRUE(closeOthers->isEnabled());
    EXPECT_EQ(FForm->windowTitle().toStdString(), std::string("level.qvp") + " - " + product);
    // A change of the other project marks its tab, not the title.
    sprite->setUnsavedChanges(true);
    EXPECT_EQ(bar().tabText(0), "sprite.qvp*");
    EXPECT_EQ(FForm->windowTitle().toStdString(), std::string("level.qvp") + " - " + product);
    sprite->setUnsavedChanges(false);

    // Neither project has unsaved changes here, so closing all removes both without a question and
    // locks the project menus again.
    FForm->executeCommand("miCloseAllProjects");
    EXPECT_EQ(getProjectManager()->getCount(), 0);
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_FALSE(saveProject->isEnabled());
    EXPECT_FALSE(bar().isVisible());
    EXPECT_EQ(FForm->windowTitle().toStdString(), getText("STRING_CONST.100C"));
}

// installFileCommands is not called in this test, so a Yes answer finds no save to run and the
// close is given up.
TEST_F(TMainFormProjectsTest, closingAModifiedProjectWithoutTheSaveCommandsKeepsIt) {
    TProject* sprite = addProject("sprite", qRgb(1, 2, 3));
    projects().getProjectTabs().switchProject(sprite, false);
    sprite->setUnsavedChanges(true);
    int asked = 0;
    // The callback stands in for the save-changes dialog and answers Yes each time.
    projects().onAskSaveChanges = [&](const std::string&) {
        ++asked;
        return TDialogAnswer::daYes;
    };
    FForm->executeCommand("miCloseProject");
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(getProjectManager()->getCount(), 1) << "a save that could not run keeps the project";
    // Closing all asks the general question, which without the save commands refuses.
    FForm->executeCommand("miCloseAllProjects");
    EXPECT_EQ(getProjectManager()->getCount(), 1);
}

// Middle-clicking tab 1 closes "second", which has unsaved changes. Cancel leaves all three
// projects open; No discards the changes and closes it.
TEST_F(TMainFormProjectsTest, middleClickAsksAboutChangesAndDraggingReordersTheProjects) {
    TProject* first = addProject("first", qRgb(1, 1, 1));
    TProject* second = addProject("second", qRgb(2, 2, 2));
    TProject* third = addProject("third", qRgb(3, 3, 3));
    projects().getProjectTabs().switchProject(first, false);
    second->setUnsavedChanges(true);
    int asked = 0;
    projects().onAskSaveChanges = [&](const std::string&) {
        ++asked;
        return TDialogAnswer::daCancel;
    };
    QTest::mouseClick(&bar(), Qt::MiddleButton, Qt::NoModifier, bar().tabRect(1).center());
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(getProjectManager()->getCount(), 3) << "Cancel keeps the project";
    projects().onAskSaveChanges = [&](const std::string&) { return TDialogAnswer::daNo; };
    QTest::mouseClick(&bar(), Qt::MiddleButton, Qt::NoModifier, bar().tabRect(1).center());
    ASSERT_EQ(getProjectManager()->getCount(), 2);
    EXPECT_EQ(getProjectManager()->indexOf(second), -1);
    // The last tab dragged to the front.
    bar().moveTab(1, 0);
    EXPECT_EQ(getProjectManager()->getProject(0), third);
    EXPECT_EQ(getProjectManager()->getProject(1), first);
    EXPECT_EQ(bar().tabText(0), "third");
}

// Two projects open in the window; with QV_SCREENSHOT set, a picture of it.
TEST_F(TMainFormProjectsTest, twoProjectsOpenShowTheirTabsAndTheCurrentCanvas) {
    TProject* sunset = addProject("/tmp/sunset.qvp", qRgb(240, 140, 40), 160, 120);
    TProject* sea = addProject("/tmp/sea.qvp", qRgb(30, 90, 200), 160, 120);
    // The sunset project's frame is fetched again so it can be repainted with more than one
    // colour.
    TFrame* frame = sunset->getLayerStack().getActiveLayerWithFrames()->getFramePlanes()->getFrame(
        TFrameContainerType::fctIndexedColor, 1);
    // Palette entries 2 to 39 form a gradient; e.g. i = 2 gives (244, 88, 64).
    for (int i = 2; i < 40; ++i)
        (*frame->getRgbTablePtr())[i] =
            TRGBTableEntry{uint8_t(250 - i * 3), uint8_t(80 + i * 4), uint8_t(60 + i * 2), 0};
    // Rows map to index 2 + y*37/120, so y = 0 gives 2 and y = 119 gives 2 + 4403/120 = 38.
    for (int32_t y = 0; y < 120; ++y)
        for (int32_t x = 0; x < 160; ++x)
            frame->setPixel(x, y, uint8_t(2 + (y * 37) / 120));
    // A disc of radius 28 around (80, 60), the picture's centre, uses index 1, so the centre still
    // shows (240, 140, 40) for shownColour.
    for (int32_t y = 30; y < 90; ++y)
        for (int32_t x = 50; x < 110; ++x)
            if ((x - 80) * (x - 80) + (y - 60) * (y - 60) < 28 * 28) frame->setPixel(x, y, 1);
    // Switching to sea and then clicking tab 0 brings sunset back through the bar, with sea left
    // unsaved in the second tab.
    projects().getProjectTabs().switchProject(sea, false);
    bar().setCurrentIndex(0);
    sea->setUnsavedChanges(true);
    EXPECT_EQ(getCurrentProject(), sunset);
    EXPECT_EQ(bar().tabText(0), "sunset.qvp");
    EXPECT_EQ(bar().tabText(1), "sea.qvp*");
    EXPECT_EQ(shownColour(), qRgb(240, 140, 40) & 0xFFFFFF);
    // The screenshot is saved only when the variable names a path. The longer wait lets the whole
    // window finish painting first.
    if (const char* path = std::getenv("QV_SCREENSHOT")) {
        waitFor(300);
        EXPECT_TRUE(FForm->grab().save(QString::fromLocal8Bit(path)));
    }
}

} // namespace
