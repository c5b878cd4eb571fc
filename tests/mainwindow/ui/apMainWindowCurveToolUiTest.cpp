// The curve tool in the real main window: picked from the line group's
// pop-up, with the group's button and with a key of the user's, drawn with
// the mouse on the canvas (the line dragged, the bend moved to and fixed with
// a click), compared with the curve's path computed from its rule, and taken
// back with Ctrl+Z as one step. Under Xvfb the curve is photographed.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "appframe/apKeyboardShortCuts.h"
#include "appframe/apSystemPresets.h"
#include "appframe/ui/apProgramMain.h"
#include "canvas/ui/apDrawingAreaFrame.h"
#include "document/history/hiOperationHistory.h"
#include "document/project/prProject.h"
#include "mainwindow/apToolbox.h"
#include "mainwindow/ui/apDlgChooseDuplicatedKeyboardShortcut.h"
#include "mainwindow/ui/apMainForm.h"
#include "mainwindow/ui/apMainFormProjects.h"
#include "mainwindow/ui/apToolbox.h"
#include "pixeldata/apFrame.h"
#include "platform/apSettingsStore.h"
#include "support/qvMainWindowProgramTest.h"
#include "support/qvReferenceCurve.h"
#include "support/qvScratchFolderTest.h"
#include "support/qvScreenshotPlacement.h"
#include "support/qvTestEnvironment.h"
#include "support/qvUiWait.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apCanvasTool.h"
#include "tools/framework/apToolManager.h"

using namespace qv;

// Named rather than anonymous: the test files of a program may be compiled together.
namespace qvtest_curve_tool_ui {

namespace fs = std::filesystem;
using B = TToolboxButton;
using T = TToolIdentifier;
using qvtest::waitFor;
using qvtest::waitUntil;

// The picture is 48 by 32 pixels. changedCurvePixels turns a flat index back into a position using
// this width, so it must equal the frame's width.
constexpr int kCurveWidth = 48;
constexpr int kCurveHeight = 32;

using TCurvePixelSet = std::set<std::pair<int32_t, int32_t>>;

// Reads the id of the tool the manager reports as active, or tlUndefined when there is none.
T activeCurveTestTool() {
    const TCanvasTool* tool = getToolManager()->getActiveTool(true);
    return tool ? tool->getId() : T::tlUndefined;
}

// Copies the selected indexed plane row by row, top to bottom, which is the order
// changedCurvePixels decodes.
std::vector<uint8_t> curvePixelsOf(const TProject& project) {
    const TFrame& frame = *project.getSelectedFramePlane(TFrameContainerType::fctIndexedColor);
    std::vector<uint8_t> result;
    for (int32_t y = 0; y < frame.getHeight(); ++y)
        for (int32_t x = 0; x < frame.getWidth(); ++x)
            result.push_back(frame.getPixel(x, y));
    return result;
}

// Lists the positions whose index changed, with x = i % 48 and y = i / 48. For example, index 100
// is pixel (4, 2). Only the common length is compared. A set makes the comparison with the
// reference independent of drawing order.
TCurvePixelSet changedCurvePixels(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after) {
    TCurvePixelSet result;
    for (size_t i = 0; i < before.size() && i < after.size(); ++i)
        if (before[i] != after[i]) result.insert({int32_t(i % kCurveWidth), int32_t(i / kCurveWidth)});
    return result;
}

// Collects the support library's path for a start, a bend and an end point. Points the path visits
// twice become a single entry.
TCurvePixelSet referenceCurvePixels(TPoint start, TPoint curving, TPoint end) {
    TCurvePixelSet result;
    for (const TPoint& dot : qvtest::referenceCurvePath(start, curving, end))
        result.insert({dot.x, dot.y});
    return result;
}

// Aims at the centre of pixel (x, y), so rounding in the view cannot land on a neighbour.
QPoint curveCanvasPoint(TDrawingAreaFrame* view, int32_t x, int32_t y) {
    const TPoint c = view->projectToCanvas(TFloatPoint::from(x + 0.5, y + 0.5));
    return QPoint(c.x, c.y);
}

// As a user draws a curve: the line dragged with the button down, the bend
// moved to with the button up, and fixed with a click there.
void drawCurve(TDrawingAreaFrame* view, TPoint from, TPoint to, TPoint bend,
               Qt::MouseButton fixButton = Qt::LeftButton) {
    QWidget* box = view->getPaintBox();
    QTest::mouseMove(box, curveCanvasPoint(view, from.x, from.y));
    // The press starts the line at from. Four moves with the button down carry it to to, where the
    // release ends the straight part.
    QTest::mousePress(box, Qt::LeftButton, Qt::NoModifier, curveCanvasPoint(view, from.x, from.y));
    for (int i = 1; i <= 4; ++i)
        QTest::mouseMove(
            box, curveCanvasPoint(view, from.x + (to.x - from.x) * i / 4, from.y + (to.y - from.y) * i / 4));
    QTest::mouseRelease(box, Qt::LeftButton, Qt::NoModifier, curveCanvasPoint(view, to.x, to.y));
    waitFor(40);
    // With the button up, the same four-step walk moves from the line's end to the bend, so the
    // tool sees the bend follow the cursor.
    for (int i = 1; i <= 4; ++i)
        QTest::mouseMove(
            box, curveCanvasPoint(view, to.x + (bend.x - to.x) * i / 4, to.y + (bend.y - to.y) * i / 4));
    waitFor(40);
    // The click at the bend fixes the curve. A right click here is used further on to drop it.
    QTest::mouseClick(box, fixButton, Qt::NoModifier, curveCanvasPoint(view, bend.x, bend.y));
    waitFor(80);
}

// The key as typed on the canvas; a key two commands hold asks which one
// keeps it, and the answer names keeper.
void typeCurveKey(QWidget* target, Qt::Key key, const std::string& keeperWhenAsked) {
    // Makes sure the question is answered only once, even if the timer fires again before the
    // dialog has closed.
    bool answered = false;
    QTimer watch;
    // The timer keeps firing while keyClick and the wait after it process events, so a modal
    // question about a shared key is answered from inside them.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<TDlgChooseDuplicatedKeyboardShortcut*>(QApplication::activeModalWidget());
        if (!dialog || answered) return;
        answered = true;
        // The radio button whose text equals the keeper's full hierarchy caption is checked, and
        // otherwise the second one is.
        const std::string caption = activeShortcuts().findByName(keeperWhenAsked).fullHierarchyCaption;
        (dialog->radioButtonShortCut1->text().toStdString() == caption ? dialog->radioButtonShortCut1
                                                                       : dialog->radioButtonShortCut2)
            ->setChecked(true);
        QTest::mouseClick(dialog->btnOk, Qt::LeftButton);
    });
    // Polling starts before the key is sent and stops after the wait, so only this key press is
    // answered automatically.
    watch.start(20);
    QTest::keyClick(target, key);
    waitFor(100);
    watch.stop();
}

void pickCurveFromPopup(TToolbox* toolbox) {
    QToolButton* button = toolbox->button(B::btnLineTools);
    QMenu* popup = toolbox->popupOf(B::btnLineTools);
    // A press held on the group button opens its pop-up. The release only comes with the click on
    // the menu item.
    QTest::mousePress(button, Qt::LeftButton);
    // If the pop-up does not open within 3 seconds, the failure is recorded and the button
    // released, so the mouse is not left pressed for the rest of the run.
    if (!waitUntil([&] { return popup->isVisible(); }, 3000)) {
        ADD_FAILURE() << "the pop-up of the line group did not open";
        QTest::mouseRelease(button, Qt::LeftButton);
        return;
    }
    // The item is found by its object name. The click goes to the centre of its geometry inside
    // the pop-up.
    QAction* action = popup->findChild<QAction*>(QStringLiteral("miCurve"));
    if (!action) {
        ADD_FAILURE() << "no curve item";
        popup->hide();
        return;
    }
    QTest::mouseClick(popup, Qt::LeftButton, Qt::NoModifier, popup->actionGeometry(action).center());
    waitUntil([&] { return !popup->isVisible(); }, 3000);
}

// Holds what drawCurves records inside the program, so checkCurveRun can compare it after the
// program has exited. The step counts are differences of history positions.
struct TCurveToolRun {
    bool curveItemEnabled = false;
    T afterPopup = T::tlUndefined, afterButton = T::tlUndefined, afterKey = T::tlUndefined;
    std::vector<uint8_t> before, curve, undone, beforeDropped, dropped, beforeSecond, second;
    int32_t curveSteps = 0, undoSteps = 0, droppedSteps = 0, secondSteps = 0;
    std::string shot;
};

// Runs every action of the curve test in order. Each stage depends on the one before: the dropped
// curve and the later drawing start from the undone picture. With shot set, the whole screen is
// saved to the path outputFile gives for the file name.
void drawCurves(TMainForm& form, TProject& project, TCurveToolRun& run, bool shot,
                const std::function<QString(const QString&)>& outputFile) {
    TToolbox* toolbox = form.getToolbox();
    ASSERT_NE(toolbox, nullptr);
    TDrawingAreaFrame* view = form.getProjects().getWorkView();
    QWidget* box = view->getPaintBox();
    TOperationHistory& history = project.getOperationHistory();

    // The curve from the line group's pop-up.
    QTest::mouseClick(toolbox->button(B::btnFreehandPaintTools), Qt::LeftButton);
    waitFor(30);
    // Reads whether the curve item is enabled before the pop-up is opened.
    if (QAction* item = toolbox->popupOf(B::btnLineTools)->findChild<QAction*>(QStringLiteral("miCurve")))
        run.curveItemEnabled = item->isEnabled();
    pickCurveFromPopup(toolbox);
    run.afterPopup = activeCurveTestTool();

    run.before = curvePixelsOf(project);
    int32_t position = history.getPosition();
    // The line runs from (4, 4) to (40, 14) and bends towards (20, 28). The reference takes the
    // bend as its middle argument.
    drawCurve(view, TPoint{4, 4}, TPoint{40, 14}, TPoint{20, 28});
    run.curve = curvePixelsOf(project);
    run.curveSteps = history.getPosition() - position;
    if (shot) {
        waitFor(200);
        // Grabs window 0, which means the whole primary screen, not only the main form.
        const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        run.shot = outputFile(QStringLiteral("mainwindow-curve.png")).toStdString();
        screen.save(QString::fromStdString(run.shot));
    }
    // Undoing one step should move the history position back by exactly one.
    position = history.getPosition();
    QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier);
    waitFor(80);
    run.undoSteps = position - history.getPosition();
    run.undone = curvePixelsOf(project);

    // A right click while the line bends drops the curve.
    run.beforeDropped = curvePixelsOf(project);
    position = history.getPosition();
    drawCurve(view, TPoint{2, 28}, TPoint{44, 28}, TPoint{24, 2}, Qt::RightButton);
    run.dropped = curvePixelsOf(project);
    run.droppedSteps = history.getPosition() - position;

    // The toolbox button keeps the group's curve; the user's own key for
    // the curve (it has none by default) picks it too.
    QTest::mouseClick(toolbox->button(B::btnFreehandPaintTools), Qt::LeftButton);
    waitFor(30);
    QTest::mouseClick(toolbox->button(B::btnLineTools), Qt::LeftButton);
    waitFor(30);
    run.afterButton = activeCurveTestTool();
    TKeyboardShortcuts& shortcuts = activeShortcuts();
    // Gives the curve command the key K. The shortcuts are stored into the main menu and then
    // applied, so the form reacts to the new key.
    shortcuts.redefine(shortcuts.findByName("shortCutDrawCurve").index, TShortCut('K'));
    shortcuts.storeToMenu(form.getMainMenu());
    form.applyKeyboardShortcuts();
    // Moves away from the curve again, so only the key can bring it back.
    QTest::mouseClick(toolbox->button(B::btnFreehandPaintTools), Qt::LeftButton);
    waitFor(30);
    box->setFocus();
    // If K is also held by another command, the program asks which one keeps it, and the curve
    // command is named.
    typeCurveKey(box, Qt::Key_K, "shortCutDrawCurve");
    run.afterKey = activeCurveTestTool();

    run.beforeSecond = curvePixelsOf(project);
    position = history.getPosition();
    drawCurve(view, TPoint{44, 2}, TPoint{6, 20}, TPoint{40, 30});
    run.second = curvePixelsOf(project);
    run.secondSteps = history.getPosition() - position;
}

void checkCurveRun(const TCurveToolRun& run) {
    EXPECT_TRUE(run.curveItemEnabled);
    EXPECT_EQ(run.afterPopup, T::tlCurve);
    // The frame must hold all 48 × 32 pixels, so the changed-pixel sets cover the whole picture.
    ASSERT_EQ(run.before.size(), size_t(kCurveWidth) * kCurveHeight);
    // With a one-pixel brush in a colour the picture lacks, the changed pixels must be exactly the
    // reference path's pixels.
    EXPECT_EQ(changedCurvePixels(run.before, run.curve),
              referenceCurvePixels(TPoint{4, 4}, TPoint{20, 28}, TPoint{40, 14}));
    EXPECT_EQ(run.curveSteps, 1);
    EXPECT_EQ(run.undoSteps, 1);
    EXPECT_EQ(run.undone, run.before);
    // The dropped curve leaves the picture unchanged and adds no history step.
    EXPECT_EQ(run.dropped, run.beforeDropped);
    EXPECT_EQ(run.droppedSteps, 0);
    EXPECT_EQ(run.afterButton, T::tlCurve);
    EXPECT_EQ(run.afterKey, T::tlCurve);
    EXPECT_EQ(changedCurvePixels(run.beforeSecond, run.second),
              referenceCurvePixels(TPoint{44, 2}, TPoint{40, 30}, TPoint{6, 20}));
    EXPECT_EQ(run.secondSteps, 1);
}

class TCurveToolProgram : public qvtest::TMainWindowProgramTest {
protected:
    TCurveToolProgram() : TMainWindowProgramTest("qv_curvetool") {}
    void SetUp() override {
        TMainWindowProgramTest::SetUp();
        // An indexed picture of one colour, so that every stroke shows.
        QImage picture(kCurveWidth, kCurveHeight, QImage::Format_Indexed8);
        QList<QRgb> colours;
        for (int i = 0; i < 256; ++i)
            colours.push_back(qRgb(i, 255 - i, (i * 7) & 255));
        picture.setColorTable(colours);
        // Every pixel gets index 200, which differs from the brush's index 9.
        picture.fill(200);
        ASSERT_TRUE(picture.save(QString::fromStdString(FPicture), "PNG"));
    }

    // Hides the base class's runWithPicture so that every body starts with the same brush and
    // receives the current project directly.
    int runWithPicture(const std::function<void(TMainForm&, TProject&)>& body) {
        return TMainWindowProgramTest::runWithPicture([&](TMainForm& form) {
            // A one-pixel brush in a colour the picture does not have.
            getCurrentBrush()->createRectangle(1, 1);
            getCurrentBrush()->setColors(9, 0);
            body(form, *getCurrentProject());
        });
    }
};

// Resolves a file name in the current folder. drawCurves only calls it when shot is set.
QString curveCurrentFolderFile(const QString& name) {
    return QDir::current().filePath(name);
}

TEST_F(TCurveToolProgram, theCurveIsPickedByPopupButtonAndKeyDrawnWithTheMouseAndUndoneAsOneStep) {
    TCurveToolRun run;
    EXPECT_EQ(runWithPicture([&](TMainForm& form, TProject& project) {
                  drawCurves(form, project, run, false, curveCurrentFolderFile);
              }),
              0);
    checkCurveRun(run);
}

class TScreenshotCurveTool : public TCurveToolProgram {
protected:
    void SetUp() override {
        // The skip happens before the base SetUp, so no picture is written when there is no X
        // display.
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X display (platform " << QGuiApplication::platformName().toStdString()
                         << ")";
        TCurveToolProgram::SetUp();
    }
};

QString curveScreenshotFile(const QString& name) {
    // Screenshots go to QV_SCREENSHOT_DIR if it is set, otherwise to the current folder. The
    // folder is created if it is missing.
    const QString folder = qEnvironmentVariableIsSet("QV_SCREENSHOT_DIR")
                               ? qEnvironmentVariable("QV_SCREENSHOT_DIR")
                               : QDir::currentPath();
    QDir().mkpath(folder);
    return QDir(folder).filePath(name);
}

TEST_F(TScreenshotCurveTool, aCurveOnTheCanvas) {
    TCurveToolRun run;
    EXPECT_EQ(runWithPicture([&](TMainForm& form, TProject& project) {
                  // A fixed window size before the screen is checked and photographed.
                  form.resize(1100, 700);
                  waitFor(200);
                  qvtest::expectAllWindowsOnScreen();
                  drawCurves(form, project, run, true, curveScreenshotFile);
              }),
              0);
    checkCurveRun(run);
    EXPECT_TRUE(QFile::exists(QString::fromStdString(run.shot)));
}

} // namespace qvtest_curve_tool_ui
