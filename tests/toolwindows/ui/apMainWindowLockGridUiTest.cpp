// The lock grid and symmetry tabs in the real program: the tool options
// window shown from the Options menu, a tab clicked, the project's grid shown
// and edited with the mouse; the symmetry centre placed on the canvas with the
// tab's button and shown in the tab. Under Xvfb both tabs are photographed.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QTabBar>
#include <QTest>

#include <vector>

#include "canvas/ui/apDrawingAreaFrame.h"
#include "core/apSymmetry.h"
#include "document/project/prProject.h"
#include "document/project/prProjectSettings.h"
#include "mainwindow/ui/apMainForm.h"
#include "mainwindow/ui/apMainFormProjects.h"
#include "support/qvMainWindowProgramTest.h"
#include "support/qvMenuDriver.h"
#include "support/qvScreenshotPlacement.h"
#include "support/qvUiWait.h"
#include "tools/framework/apCanvasTool.h"
#include "tools/framework/apToolManager.h"
#include "toolwindows/apToolOptionsTable.h"
#include "toolwindows/ui/apDlgToolOptions.h"
#include "toolwindows/ui/apFrameLockGridSettings.h"
#include "toolwindows/ui/apFrameSymmetrySettings.h"

using namespace qv;

namespace qvtest_lock_grid_main_window {

using qvtest::waitFor;
using qvtest::waitUntil;

class TLockGridProgram : public qvtest::TMainWindowProgramTest {
protected:
    TLockGridProgram() : TMainWindowProgramTest("qv_lockgrid") {}
    void SetUp() override {
        TMainWindowProgramTest::SetUp();
        // A uniform 40 by 30 grey picture (table entry i is grey i); these tests only need a
        // project, not pixel content.
        QImage picture(40, 30, QImage::Format_Indexed8);
        QList<QRgb> colours;
        for (int i = 0; i < 256; ++i)
            colours.push_back(qRgb(i, i, i));
        picture.setColorTable(colours);
        picture.fill(100);
        ASSERT_TRUE(picture.save(QString::fromStdString(FPicture), "PNG"));
    }
};

// Opens the window from the menu only when it is hidden. It then clicks the centre of tab
// int(tab), relying on the enum's values matching the tab order. ASSERT works here because the
// function returns void.
void showTab(TMainForm& form, TToolOptionsTab tab) {
    TDlgToolOptions* window = getToolOptionsWindow();
    ASSERT_NE(window, nullptr);
    if (!window->isVisible()) {
        ASSERT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miOptions", "miShowToolOptions"}));
        ASSERT_TRUE(waitUntil([&] { return window->isVisible(); }, 3000));
    }
    QTabBar* tabs = window->tabControlOverallEditSwitch;
    QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(int(tab)).center());
}

// Unlike showTab, always chooses the menu entry, then clicks the lock grid tab and returns the
// frame, or null if there is no window.
TFrameLockGridSettings* showLockGridTab(TMainForm& form) {
    TDlgToolOptions* window = getToolOptionsWindow();
    EXPECT_NE(window, nullptr);
    if (window == nullptr) return nullptr;
    EXPECT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miOptions", "miShowToolOptions"}));
    EXPECT_TRUE(waitUntil([&] { return window->isVisible(); }, 3000));
    QTabBar* tabs = window->tabControlOverallEditSwitch;
    QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier,
                      tabs->tabRect(int(TToolOptionsTab::totLockGrid)).center());
    EXPECT_EQ(window->getCurrentSettingsElement(), window->FFrameLockGridSettings);
    return window->FFrameLockGridSettings;
}

// Clicks a spin edit's arrow the given number of times, as a user does.
void clickArrow(QSpinBox* spin, QStyle::SubControl arrow, int times) {
    QStyleOptionSpinBox option;
    option.initFrom(spin);
    option.subControls = arrow;
    option.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
    const QPoint at = spin->style()->subControlRect(QStyle::CC_SpinBox, &option, arrow, spin).center();
    for (int click = 0; click < times && click < 2000; ++click)
        QTest::mouseClick(spin, Qt::LeftButton, Qt::NoModifier, at);
}

struct TRun {
    bool enabled = false, showsProject = false;
    int32_t widthShown = 0, width = 0, height = 0, left = 0;
    bool showGrid = false, projectIsShown = false;
};

TEST_F(TLockGridProgram, theTabShowsAndEditsTheCurrentProjectsGrid) {
    TRun run;
    EXPECT_EQ(runWithPicture([&](TMainForm& form) {
                  TProject* project = getCurrentProject();
                  TFrameLockGridSettings* frame = showLockGridTab(form);
                  ASSERT_NE(frame, nullptr);
                  run.enabled = frame->isEnabled();
                  run.projectIsShown = frame->getProject() == project;
                  run.widthShown = frame->spinEditWidth->value();
                  run.showsProject = run.widthShown == project->getLockGrid().getWidth();
                  // Each edit stepped with its arrows, from the project's 16, 16, 0.
                  clickArrow(frame->spinEditWidth, QStyle::SC_SpinBoxDown, run.widthShown - 8);
                  clickArrow(frame->spinEditHeight, QStyle::SC_SpinBoxDown,
                             frame->spinEditHeight->value() - 6);
                  clickArrow(frame->ALeft, QStyle::SC_SpinBoxUp, 2 - frame->ALeft->value());
                  QCheckBox* show = frame->checkBoxShowGrid;
                  // A single click on the indicator; the test expects the grid to be shown
                  // afterwards.
                  QTest::mouseClick(show, Qt::LeftButton, Qt::NoModifier, QPoint(6, show->height() / 2));
                  waitFor(120);
                  // Read from the project after the wait, so this checks that the widget edits
                  // reached the project's grid, not only the spin boxes.
                  const TSnapGrid& grid = project->getLockGrid();
                  run.width = grid.getWidth();
                  run.height = grid.getHeight();
                  run.left = grid.getAlignLeft();
                  run.showGrid = grid.showGrid;
              }),
              0);
    EXPECT_TRUE(run.enabled);
    EXPECT_TRUE(run.projectIsShown);
    EXPECT_TRUE(run.showsProject);
    EXPECT_EQ(run.width, 8);
    EXPECT_EQ(run.height, 6);
    EXPECT_EQ(run.left, 2);
    EXPECT_TRUE(run.showGrid);
}

// Results of the symmetry run, checked after the program exits. The tool defaults to tlUndefined
// so a run that never sets it fails.
struct TSymmetryRun {
    bool shown = false, enabled = false, placeEnabled = false;
    TToolIdentifier toolAfterPlace = TToolIdentifier::tlUndefined;
    TFloatPoint centre;
    QString textX, textY;
};

TEST_F(TLockGridProgram, theSymmetryCentrePlacedFromTheTabIsShownInIt) {
    TSymmetryRun run;
    EXPECT_EQ(runWithPicture([&](TMainForm& form) {
                  showTab(form, TToolOptionsTab::totSymmetry);
                  TDlgToolOptions* window = getToolOptionsWindow();
                  TFrameSymmetrySettings* frame = window->FFrameSymmetrySettings;
                  run.shown = window->getCurrentSettingsElement() == frame;
                  run.enabled = frame->isEnabled();
                  run.placeEnabled = frame->btnPlaceSymmetryCenter->isEnabled();
                  // Pressing the button must switch the active tool to the centre-placing tool
                  // before the canvas click.
                  QTest::mouseClick(frame->btnPlaceSymmetryCenter, Qt::LeftButton);
                  waitFor(50);
                  const TCanvasTool* tool = getToolManager()->getActiveTool(true);
                  run.toolAfterPlace = tool ? tool->getId() : TToolIdentifier::tlUndefined;
                  TDrawingAreaFrame* view = form.getProjects().getWorkView();
                  // Targets project point (20.5, 10.5), the centre of pixel (20, 10), converted to
                  // paint box coordinates.
                  const TPoint at = view->projectToCanvas(TFloatPoint::from(20.5, 10.5));
                  QWidget* box = view->getPaintBox();
                  QTest::mouseMove(box, QPoint(at.x, at.y));
                  QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(at.x, at.y));
                  waitFor(100);
                  run.centre = getCurrentProject()->getSymmetry().getCenter();
                  run.textX = frame->editSymmetryX->text();
                  run.textY = frame->editSymmetryY->text();
              }),
              0);
    EXPECT_TRUE(run.shown);
    EXPECT_TRUE(run.enabled);
    EXPECT_TRUE(run.placeEnabled);
    EXPECT_EQ(run.toolAfterPlace, TToolIdentifier::tlSetSymmetryCenter);
    // The picked centre lies at the click and the tab shows it.
    EXPECT_NEAR(run.centre.Fx, 20.5, 1.0);
    EXPECT_NEAR(run.centre.Fy, 10.5, 1.0);
    EXPECT_EQ(run.textX.toDouble(), run.centre.Fx);
    EXPECT_EQ(run.textY.toDouble(), run.centre.Fy);
}

// Skips unless Qt runs on xcb, so the screenshots are taken only with an X display.
class TScreenshotLockGrid : public TLockGridProgram {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X display (platform " << QGuiApplication::platformName().toStdString()
                         << ")";
        TLockGridProgram::SetUp();
    }
};

// Grabs the window's frame area with the lock grid tab showing and saves it under a fixed name in
// the screenshot folder.
TEST_F(TScreenshotLockGrid, theLockGridTab) {
    const QString folder = qEnvironmentVariableIsSet("QV_SCREENSHOT_DIR")
                               ? qEnvironmentVariable("QV_SCREENSHOT_DIR")
                               : QDir::currentPath();
    QDir().mkpath(folder);
    const QString file = QDir(folder).filePath(QStringLiteral("tooloptions-lockgrid.png"));
    EXPECT_EQ(runWithPicture([&](TMainForm& form) {
                  form.resize(900, 600);
                  qvtest::placeOnScreen(form, QPoint(0, 0));
                  ASSERT_NE(showLockGridTab(form), nullptr);
                  TDlgToolOptions* window = getToolOptionsWindow();
                  window->resize(430, 240);
                  qvtest::placeBeside(*window, form);
                  waitFor(300);
                  qvtest::expectAllWindowsOnScreen();
                  const QRect area = window->frameGeometry();
                  EXPECT_TRUE(QGuiApplication::primaryScreen()
                                  ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                                  .toImage()
                                  .save(file));
              }),
              0);
    EXPECT_TRUE(QFile::exists(file));
}

// Same capture as the lock grid shot, but showTab opens the symmetry tab, and the window is reused
// if already visible.
TEST_F(TScreenshotLockGrid, theSymmetryTab) {
    const QString folder = qEnvironmentVariableIsSet("QV_SCREENSHOT_DIR")
                               ? qEnvironmentVariable("QV_SCREENSHOT_DIR")
                               : QDir::currentPath();
    QDir().mkpath(folder);
    const QString file = QDir(folder).filePath(QStringLiteral("tooloptions-symmetry.png"));
    EXPECT_EQ(runWithPicture([&](TMainForm& form) {
                  form.resize(900, 600);
                  qvtest::placeOnScreen(form, QPoint(0, 0));
                  showTab(form, TToolOptionsTab::totSymmetry);
                  TDlgToolOptions* window = getToolOptionsWindow();
                  window->resize(430, 240);
                  qvtest::placeBeside(*window, form);
                  waitFor(300);
                  qvtest::expectAllWindowsOnScreen();
                  const QRect area = window->frameGeometry();
                  EXPECT_TRUE(QGuiApplication::primaryScreen()
                                  ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                                  .toImage()
                                  .save(file));
              }),
              0);
    EXPECT_TRUE(QFile::exists(file));
}

} // namespace qvtest_lock_grid_main_window
