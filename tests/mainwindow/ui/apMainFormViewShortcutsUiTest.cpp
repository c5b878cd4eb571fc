// The view and navigation keys in the whole program with a picture open:
// every item of their groups is in the shortcut set with its default key and
// has its command; the keys zoom, swap the zoom, jump to the canvas edges,
// centre on the mouse and switch the drawing grids as typed on the canvas; an
// item without a default key works by the key a user gives it.

#include <gtest/gtest.h>

#include <QCursor>
#include <QImage>
#include <QTabBar>
#include <QTest>

#include <cmath>
#include <string>
#include <vector>

#include "appframe/apKeyboardShortCuts.h"
#include "canvas/apDrawingAreaGeometry.h"
#include "canvas/ui/apDrawingAreaFrame.h"
#include "document/project/apGridSettings.h"
#include "document/project/prProject.h"
#include "mainwindow/ui/apMainForm.h"
#include "mainwindow/ui/apMainFormProjects.h"
#include "mainwindow/ui/apMainFormShortcutCommands.h"
#include "mainwindow/ui/apMainFormViewShortcuts.h"
#include "support/qvMainWindowProgramTest.h"
#include "support/qvUiWait.h"
#include "tools/framework/apToolSettings.h"

namespace viewshortcutsuitest {

using namespace qv;
using qvtest::waitFor;

constexpr int kPictureW = 400;
constexpr int kPictureH = 300;

// The items of the groups with their default key values as the design lists
// them (0: no default key) and whether the main window runs them.
struct TExpectedItem {
    const char* name;
    int key;
    bool hasCommand;
};

const TExpectedItem kItems[] = {
    {"shortCutAnimationSpeedSetting", 16454, true},
    {"shortCutCycleGradient", 0, true},
    {"shortCutCanvasWindowShowAnimationPlayback", 0, true},
    {"shortCutZoom1", 16433, true},
    {"shortCutZoom2", 16434, true},
    {"shortCutZoom3", 16435, true},
    {"shortCutZoom4", 16436, true},
    {"shortCutZoom5", 16437, true},
    {"shortCutZoom6", 16438, true},
    {"shortCutZoom7", 16439, true},
    {"shortCutZoom8", 16440, true},
    {"shortCutZoom9", 16441, true},
    {"shortCutZoom10", 16432, true},
    {"shortCutZoomOut", 189, true},
    {"shortCutZoomIn", 187, true},
    {"shortCutSwapZoomLevel", 87, true},
    {"shortCutToggleRelativeZoomMode", 0, true},
    {"shortCutToggleZoomGrid1", 49264, true},
    {"shortCutToggleZoomGrid2", 49265, true},
    {"shortCutToggleZoomGrid3", 49266, true},
    {"shortCutToggleZoomGrid4", 49267, true},
    {"shortCutToggleZoomGrid5", 49268, true},
    {"shortCutToggleZoomGrid6", 49269, true},
    {"shortCutToggleZoomGrid7", 49270, true},
    {"shortCutToggleZoomGrid8", 49271, true},
    {"shortCutNudge", 78, true},
    {"shortCutCanvasBottom", 8227, true},
    {"shortCutCanvasTop", 8228, true},
    {"shortCutCanvasRight", 35, true},
    {"shortCutCanvasLeft", 36, true},
    // Moved by the canvas's own key handling.
    {"shortCutMoveViewRight", 39, false},
    {"shortCutMoveViewLeft", 37, false},
    {"shortCutMoveViewUp", 38, false},
    {"shortCutMoveViewDown", 40, false},
    {"shortCutMoveViewRightFast", 8231, false},
    {"shortCutMoveViewLeftFast", 8229, false},
    {"shortCutMoveViewUpFast", 8230, false},
    {"shortCutMoveViewDownFast", 8232, false},
    {"shortCutToggleAnimationWindowCenterPosition", 32854, true},
    {"shortCutToggleFullScreen", 85, true},
    {"shortCutPreviousProject", 24585, true},
    {"shortCutNextProject", 16393, true},
    {"shortCutOpenProjectList", 0, true},
    {"shortCutSetAsPlaybackLimit", 0, true},
    {"shortCutResetPlaybackLimit", 0, true},
    {"shortCutReverseFrames", 0, true},
    {"shortCutKeyFrameProperties", 0, true},
    {"shortCutSelectAllFrames", 0, true},
    {"shortCutSelectNoFrames", 0, true},
    {"shortCutAudioTrackSettings", 0, true},
    {"shortCutToggleCanvasWindowTransparency", 0, true},
};

struct TViewKeysRun {
    std::vector<std::string> missing;
    std::vector<std::string> wrongKey;
    std::vector<std::string> withoutCommand;
    std::vector<std::string> unexpectedCommand;
    std::vector<float> factorKeys;   // after Ctrl+1, Ctrl+3, Ctrl+9, Ctrl+0
    std::vector<float> zoomingIn;    // "=" from 1:1
    std::vector<float> zoomingOut;   // "-" from there
    float centerBeforeZoomX = 0, centerAfterZoomX = 0;
    float swapStart = 0, swapFirst = 0, swapSecond = 0;
    float swapDamaged = 0, swapDamagedStored = 0, swapNegative = 0;
    TRectangle afterHome, afterEnd, afterShiftHome, afterShiftEnd;
    TFloatPoint nudgeTarget, afterNudge;
    int32_t visibleWidth = 0;
    TFloatPoint beforeArrow, afterRight, afterShiftLeft;
    TFloatPoint underMouseBefore, underMouseAfter, centerBeforeMouseZoom, centerAfterMouseZoom;
    float mouseZoomFactor = 0;
    bool gridBefore = false, gridAfterOne = false, gridAfterTwo = false;
    bool relativeBefore = false, relativeAfter = false;
    int tabBefore = -1, tabAfter = -1;
};

void pressOnCanvas(TMainForm& form, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* canvas = form.getProjects().getWorkView()->getPaintBox();
    canvas->setFocus();
    QTest::keyClick(canvas, key, modifiers);
    waitFor(30);
}

void runViewKeys(TMainForm& form, TViewKeysRun& run) {
    form.activateWindow();
    TDrawingAreaFrame* view = form.getProjects().getWorkView();
    TProject* project = getCurrentProject();
    for (const TExpectedItem& item : kItems) {
        const TKeyboardShortcut entry = activeShortcuts().findByName(item.name);
        if (entry.index < 0) {
            run.missing.push_back(item.name);
            continue;
        }
        if (entry.shortCut != item.key) run.wrongKey.push_back(item.name);
        if (item.hasCommand && !form.hasCommand(item.name)) run.withoutCommand.push_back(item.name);
        if (!item.hasCommand && form.hasCommand(item.name)) run.unexpectedCommand.push_back(item.name);
    }

    // Fixed factors.
    for (Qt::Key key : {Qt::Key_1, Qt::Key_3, Qt::Key_9, Qt::Key_0}) {
        pressOnCanvas(form, key, Qt::ControlModifier);
        run.factorKeys.push_back(view->getZoomFactor());
    }
    // Steps with the mouse off the canvas keep the view's centre (the pointer
    // goes to the window's top-left corner, the menu bar, wherever a test
    // before this one left it).
    QCursor::setPos(form.mapToGlobal(QPoint(1, 1)));
    pressOnCanvas(form, Qt::Key_1, Qt::ControlModifier);
    run.centerBeforeZoomX = view->getZoomCenter().x();
    for (int i = 0; i < 12; ++i) {
        pressOnCanvas(form, Qt::Key_Equal);
        run.zoomingIn.push_back(view->getZoomFactor());
    }
    run.centerAfterZoomX = view->getZoomCenter().x();
    for (int i = 0; i < 12; ++i) {
        pressOnCanvas(form, Qt::Key_Minus);
        run.zoomingOut.push_back(view->getZoomFactor());
    }

    // Swap: the present factor against the project's second one.
    pressOnCanvas(form, Qt::Key_2, Qt::ControlModifier);
    run.swapStart = project->ZoomValueZSP;
    pressOnCanvas(form, Qt::Key_W);
    run.swapFirst = view->getZoomFactor();
    pressOnCanvas(form, Qt::Key_W);
    run.swapSecond = view->getZoomFactor();
    // A second factor that is no zoom (a damaged project file) swaps to 1:1.
    project->ZoomValueZSP = std::nanf("");
    pressOnCanvas(form, Qt::Key_W);
    run.swapDamaged = view->getZoomFactor();
    run.swapDamagedStored = project->ZoomValueZSP;
    project->ZoomValueZSP = -4.0f;
    pressOnCanvas(form, Qt::Key_W);
    run.swapNegative = view->getZoomFactor();

    // Edges at a zoom where the picture does not fit.
    pressOnCanvas(form, Qt::Key_8, Qt::ControlModifier);
    pressOnCanvas(form, Qt::Key_Home);
    run.afterHome = view->getVisibleProjectArea();
    pressOnCanvas(form, Qt::Key_End);
    run.afterEnd = view->getVisibleProjectArea();
    pressOnCanvas(form, Qt::Key_Home, Qt::ShiftModifier);
    run.afterShiftHome = view->getVisibleProjectArea();
    pressOnCanvas(form, Qt::Key_End, Qt::ShiftModifier);
    run.afterShiftEnd = view->getVisibleProjectArea();

    // The arrow keys move the view by a tenth of what it shows, with Shift by all of it.
    view->setZoomCenter(TFloatPoint(kPictureW / 2.0f, kPictureH / 2.0f));
    run.visibleWidth = view->getVisibleProjectArea().width;
    run.beforeArrow = view->getZoomCenter();
    pressOnCanvas(form, Qt::Key_Right);
    run.afterRight = view->getZoomCenter();
    pressOnCanvas(form, Qt::Key_Left, Qt::ShiftModifier);
    run.afterShiftLeft = view->getZoomCenter();

    // Nudge: the project point under the mouse becomes the centre.
    pressOnCanvas(form, Qt::Key_4, Qt::ControlModifier);
    view->setZoomCenter(TFloatPoint(kPictureW / 2.0f, kPictureH / 2.0f));
    QWidget* canvas = view->getPaintBox();
    const QPoint at(canvas->width() / 2 + 60, canvas->height() / 2 - 40);
    QTest::mouseMove(canvas, at);
    waitFor(50);
    run.nudgeTarget = view->desktopScreenPosToProject(TPoint(canvas->mapToGlobal(at).x(), canvas->mapToGlobal(at).y()));
    pressOnCanvas(form, Qt::Key_N);
    run.afterNudge = view->getZoomCenter();
    // Zooming in over the canvas keeps the pixel under the mouse.
    const QPoint globalAt = canvas->mapToGlobal(at);
    QTest::mouseMove(canvas, at);
    waitFor(30);
    run.underMouseBefore = view->desktopScreenPosToProject(TPoint(globalAt.x(), globalAt.y()));
    run.centerBeforeMouseZoom = view->getZoomCenter();
    pressOnCanvas(form, Qt::Key_Equal);
    run.mouseZoomFactor = view->getZoomFactor();
    run.underMouseAfter = view->desktopScreenPosToProject(TPoint(globalAt.x(), globalAt.y()));
    run.centerAfterMouseZoom = view->getZoomCenter();
    QTest::mouseMove(form.TabSetProjects, QPoint(2, 2));

    // The first drawing grid on and off again.
    if (project->gridSettings && !project->gridSettings->grids.empty()) {
        run.gridBefore = project->gridSettings->grids[0]->enabled;
        pressOnCanvas(form, Qt::Key_F1, Qt::ControlModifier | Qt::AltModifier);
        run.gridAfterOne = project->gridSettings->grids[0]->enabled;
        pressOnCanvas(form, Qt::Key_F1, Qt::ControlModifier | Qt::AltModifier);
        run.gridAfterTwo = project->gridSettings->grids[0]->enabled;
    }

    // An item without a default key, given Ctrl+Alt+F12.
    const TKeyboardShortcut relative = activeShortcuts().findByName("shortCutToggleRelativeZoomMode");
    if (relative.index >= 0) {
        activeShortcuts().setShortCut(relative.index, 0xC000 | 0x7B);
        applyShortcutsToMainForm(form);
        run.relativeBefore = magnifier.relativeZoom;
        pressOnCanvas(form, Qt::Key_F12, Qt::ControlModifier | Qt::AltModifier);
        run.relativeAfter = magnifier.relativeZoom;
        magnifier.relativeZoom = run.relativeBefore;
    }

    // One project: Ctrl+Tab stays on it.
    run.tabBefore = form.TabSetProjects->currentIndex();
    pressOnCanvas(form, Qt::Key_Tab, Qt::ControlModifier);
    run.tabAfter = form.TabSetProjects->currentIndex();
}

class TMainFormViewShortcutsProgram : public qvtest::TMainWindowProgramTest {
protected:
    TMainFormViewShortcutsProgram() : TMainWindowProgramTest("qv_viewkeys") {}
    void SetUp() override {
        TMainWindowProgramTest::SetUp();
        QImage picture(kPictureW, kPictureH, QImage::Format_Indexed8);
        QList<QRgb> colours;
        for (int i = 0; i < 256; ++i) colours.push_back(qRgb(i, 255 - i, (i * 7) & 255));
        picture.setColorTable(colours);
        for (int y = 0; y < kPictureH; ++y)
            for (int x = 0; x < kPictureW; ++x) picture.setPixel(x, y, uint32_t((x + y) & 255));
        ASSERT_TRUE(picture.save(QString::fromStdString(FPicture), "PNG"));
    }
};

TEST_F(TMainFormViewShortcutsProgram, keysZoomMoveAndSwitchTheViewOfThePicture) {
    TViewKeysRun run;
    ASSERT_EQ(runWithPicture([&](TMainForm& form) { runViewKeys(form, run); }), 0);

    EXPECT_TRUE(run.missing.empty()) << run.missing.front();
    EXPECT_TRUE(run.wrongKey.empty()) << run.wrongKey.front();
    EXPECT_TRUE(run.withoutCommand.empty()) << run.withoutCommand.front();
    EXPECT_TRUE(run.unexpectedCommand.empty()) << run.unexpectedCommand.front();

    EXPECT_EQ(run.factorKeys, (std::vector<float>{1, 3, 9, 10}));
    // The last step reaches the view's largest factor.
    const std::vector<float> ladder{2, 3, 4, 5, 6, 8, 12, 16, 24, 32, 48, TZoomValues::cMaxZoomFactor};
    EXPECT_EQ(run.zoomingIn, ladder);
    EXPECT_EQ(run.zoomingOut, (std::vector<float>{48, 32, 24, 16, 12, 8, 6, 5, 4, 3, 2, 1}));
    EXPECT_NEAR(run.centerAfterZoomX, run.centerBeforeZoomX, 1.0f);

    // A new project keeps the preferred zoom (8) as its second factor.
    EXPECT_EQ(run.swapStart, 8.0f);
    EXPECT_EQ(run.swapFirst, 8.0f);
    EXPECT_EQ(run.swapSecond, 2.0f);
    EXPECT_EQ(run.swapDamaged, 1.0f);
    EXPECT_EQ(run.swapDamagedStored, 2.0f);
    EXPECT_EQ(run.swapNegative, 1.0f);

    // The view may scroll a little past the edge: the edge is in sight, the
    // far side is not.
    EXPECT_LE(run.afterHome.left, 0);
    EXPECT_LT(run.afterHome.left + run.afterHome.width, kPictureW);
    EXPECT_GE(run.afterEnd.left + run.afterEnd.width, kPictureW);
    EXPECT_GT(run.afterEnd.left, 0);
    EXPECT_LE(run.afterShiftHome.top, 0);
    EXPECT_LT(run.afterShiftHome.top + run.afterShiftHome.height, kPictureH);
    EXPECT_GE(run.afterShiftEnd.top + run.afterShiftEnd.height, kPictureH);
    EXPECT_GT(run.afterShiftEnd.top, 0);

    EXPECT_NEAR(run.afterRight.x() - run.beforeArrow.x(), run.visibleWidth / 10.0f, 1.0f);
    EXPECT_NEAR(run.afterRight.x() - run.afterShiftLeft.x(), float(run.visibleWidth), 1.0f);
    EXPECT_EQ(run.afterRight.y(), run.beforeArrow.y());

    ASSERT_FALSE(run.nudgeTarget.isEmpty());
    EXPECT_NEAR(run.afterNudge.x(), run.nudgeTarget.x(), 1.0f);
    EXPECT_NEAR(run.afterNudge.y(), run.nudgeTarget.y(), 1.0f);
    EXPECT_GT(std::abs(run.nudgeTarget.x() - kPictureW / 2.0f), 5.0f);
    EXPECT_EQ(run.mouseZoomFactor, 5.0f);
    EXPECT_NEAR(run.underMouseAfter.x(), run.underMouseBefore.x(), 1.0f);
    EXPECT_NEAR(run.underMouseAfter.y(), run.underMouseBefore.y(), 1.0f);
    EXPECT_GT(std::abs(run.centerAfterMouseZoom.x() - run.centerBeforeMouseZoom.x()), 1.0f);

    EXPECT_NE(run.gridAfterOne, run.gridBefore);
    EXPECT_EQ(run.gridAfterTwo, run.gridBefore);
    EXPECT_NE(run.relativeAfter, run.relativeBefore);
    EXPECT_EQ(run.tabAfter, run.tabBefore);
}

// The project keys step over the home tab and wrap at both ends; with fewer
// than three tabs they do nothing.
TEST(TMainFormViewShortcuts, projectKeysSkipTheHomeTab) {
    const struct {
        std::vector<bool> tabs; // whether the tab carries a project
        int32_t selected;
        bool forward;
        int32_t expected;
    } cases[] = {
        {{false, true}, 1, true, -1},
        {{false, true, true}, 1, true, 2},
        {{false, true, true}, 2, true, 1},
        {{false, true, true}, 1, false, 2},
        {{false, true, true}, 2, false, 1},
        {{false, true, true, true}, 3, true, 1},
        {{false, true, true, true}, 0, true, 1},
        {{true, true, true}, 2, true, 0},
        {{true, false, true}, 0, true, 2},
        {{true, true, false}, 0, false, 1},
    };
    for (const auto& c : cases) {
        const int32_t got = viewShortcuts::nextProjectTab(
            c.selected, int32_t(c.tabs.size()), c.forward, [&](int32_t i) { return bool(c.tabs[size_t(i)]); });
        EXPECT_EQ(got, c.expected) << c.tabs.size() << " tabs, from " << c.selected << (c.forward ? " on" : " back");
    }
}

} // namespace viewshortcutsuitest
