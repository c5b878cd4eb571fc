// The line and polygon tools in the real main window: picked with the
// toolbox buttons and with their keys, drawn with the mouse on the canvas,
// and taken back with Ctrl+Z as one step each. Under Xvfb the same drawing
// is photographed (scripts/screenshots.sh).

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
#include "support/qvScratchFolderTest.h"
#include "support/qvScreenshotPlacement.h"
#include "support/qvTestEnvironment.h"
#include "support/qvUiWait.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apCanvasTool.h"
#include "tools/framework/apToolManager.h"

using namespace qv;

// Named rather than anonymous: the test files of a program may be compiled together.
namespace qvtest_line_tools_ui {

namespace fs = std::filesystem;
using B = TToolboxButton;
using T = TToolIdentifier;
using qvtest::waitFor;
using qvtest::waitUntil;

constexpr int kWidth = 48;
constexpr int kHeight = 32;

using TPixelSet = std::set<std::pair<int32_t, int32_t>>;

T activeTool() {
    const TCanvasTool* tool = getToolManager()->getActiveTool(true);
    return tool ? tool->getId() : T::tlUndefined;
}

std::vector<uint8_t> pixelsOf(const TProject& project) {
    const TFrame& frame = *project.getSelectedFramePlane(TFrameContainerType::fctIndexedColor);
    std::vector<uint8_t> result;
    for (int32_t y = 0; y < frame.getHeight(); ++y)
        for (int32_t x = 0; x < frame.getWidth(); ++x)
            result.push_back(frame.getPixel(x, y));
    return result;
}

// The pixels where two pictures differ.
TPixelSet changed(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after) {
    TPixelSet result;
    for (size_t i = 0; i < before.size() && i < after.size(); ++i)
        if (before[i] != after[i]) result.insert({int32_t(i % kWidth), int32_t(i / kWidth)});
    return result;
}

// A straight pixel line from its rule alone: one dot per step of the longer
// axis, the other coordinate the exact slope rounded with halves toward the end.
void addLine(TPixelSet& pixels, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    const int64_t dx = x1 - x0;
    const int64_t dy = y1 - y0;
    const int64_t steps = std::max(std::llabs(dx), std::llabs(dy));
    if (steps == 0) {
        pixels.insert({x0, y0});
        return;
    }
    const bool xMajor = std::llabs(dx) >= std::llabs(dy);
    for (int64_t i = 0; i <= steps; ++i) {
        const int64_t major = i * ((xMajor ? dx : dy) < 0 ? -1 : 1);
        const int64_t minorDiff = xMajor ? dy : dx;
        const int64_t offset = (2 * i * std::llabs(minorDiff) + steps) / (2 * steps);
        const int64_t minor = minorDiff < 0 ? -offset : offset;
        if (xMajor)
            pixels.insert({int32_t(x0 + major), int32_t(y0 + minor)});
        else
            pixels.insert({int32_t(x0 + minor), int32_t(y0 + major)});
    }
}

QPoint canvasPoint(TDrawingAreaFrame* view, int32_t x, int32_t y) {
    const TPoint c = view->projectToCanvas(TFloatPoint::from(x + 0.5, y + 0.5));
    return QPoint(c.x, c.y);
}

// A line drawn as a user does: press at the start, a few moves, release at the end.
void dragLine(TDrawingAreaFrame* view, TPoint from, TPoint to) {
    QWidget* box = view->getPaintBox();
    QTest::mouseMove(box, canvasPoint(view, from.x, from.y));
    QTest::mousePress(box, Qt::LeftButton, Qt::NoModifier, canvasPoint(view, from.x, from.y));
    for (int i = 1; i <= 4; ++i)
        QTest::mouseMove(
            box, canvasPoint(view, from.x + (to.x - from.x) * i / 4, from.y + (to.y - from.y) * i / 4));
    QTest::mouseRelease(box, Qt::LeftButton, Qt::NoModifier, canvasPoint(view, to.x, to.y));
    waitFor(80);
}

void clickCanvas(TDrawingAreaFrame* view, TPoint at) {
    QWidget* box = view->getPaintBox();
    QTest::mouseMove(box, canvasPoint(view, at.x, at.y));
    waitFor(20);
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, canvasPoint(view, at.x, at.y));
    waitFor(40);
}

// The key as typed on the canvas; a key two commands hold asks which one
// keeps it, and the answer names keeper.
void typeKey(QWidget* target, Qt::Key key, const std::string& keeperWhenAsked) {
    bool answered = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<TDlgChooseDuplicatedKeyboardShortcut*>(QApplication::activeModalWidget());
        if (!dialog || answered) return;
        answered = true;
        const std::string caption = activeShortcuts().findByName(keeperWhenAsked).fullHierarchyCaption;
        (dialog->radioButtonShortCut1->text().toStdString() == caption ? dialog->radioButtonShortCut1
                                                                       : dialog->radioButtonShortCut2)
            ->setChecked(true);
        QTest::mouseClick(dialog->btnOk, Qt::LeftButton);
    });
    watch.start(20);
    QTest::keyClick(target, key);
    waitFor(100);
    watch.stop();
}

void undoByKey(QWidget* target) {
    QTest::keyClick(target, Qt::Key_Z, Qt::ControlModifier);
    waitFor(80);
}

void pickFromPopup(TToolbox* toolbox, B group, const char* item) {
    QToolButton* button = toolbox->button(group);
    QMenu* popup = toolbox->popupOf(group);
    QTest::mousePress(button, Qt::LeftButton);
    if (!waitUntil([&] { return popup->isVisible(); }, 3000)) {
        ADD_FAILURE() << "the pop-up of the group did not open";
        QTest::mouseRelease(button, Qt::LeftButton);
        return;
    }
    QAction* action = popup->findChild<QAction*>(QString::fromLatin1(item));
    if (!action) {
        ADD_FAILURE() << "no item " << item;
        popup->hide();
        return;
    }
    QTest::mouseClick(popup, Qt::LeftButton, Qt::NoModifier, popup->actionGeometry(action).center());
    waitUntil([&] { return !popup->isVisible(); }, 3000);
}

// What the user did and what came of it, read back after the program ended.
struct TLineToolsRun {
    bool lineButtonEnabled = false;
    T afterKeyV = T::tlUndefined, afterLineButton = T::tlUndefined, afterSecondV = T::tlUndefined,
      afterPopupLine = T::tlUndefined, afterPopupPolygon = T::tlUndefined,
      afterPolygonButton = T::tlUndefined;
    bool lineGroupPressed = false;
    std::vector<uint8_t> beforeLine, line, lineUndone, beforeSecondLine, secondLine, beforePolygon, polygon,
        polygonUndone;
    int32_t lineSteps = 0, polygonSteps = 0, polygonUndoSteps = 0;
    bool polygonEnded = false;
    std::string lineShot, polygonShot;
};

// The whole sequence; with shots set the screen is photographed after the
// line and after the polygon.
void drawLinesAndPolygon(TMainForm& form, TProject& project, TLineToolsRun& run, bool shots,
                         const std::function<QString(const QString&)>& outputFile) {
    TToolbox* toolbox = form.getToolbox();
    ASSERT_NE(toolbox, nullptr);
    TDrawingAreaFrame* view = form.getProjects().getWorkView();
    QWidget* box = view->getPaintBox();
    TOperationHistory& history = project.getOperationHistory();
    run.lineButtonEnabled = toolbox->button(B::btnLineTools)->isEnabled();

    // The freehand tool first; then V, the line's key, which the move tool
    // shares by default: the user keeps it for the line.
    QTest::mouseClick(toolbox->button(B::btnFreehandPaintTools), Qt::LeftButton);
    waitFor(30);
    box->setFocus();
    typeKey(box, Qt::Key_V, "shortCutDrawLine");
    run.afterKeyV = activeTool();
    run.lineGroupPressed = toolbox->button(B::btnLineTools)->isChecked();

    run.beforeLine = pixelsOf(project);
    int32_t position = history.getPosition();
    dragLine(view, TPoint{4, 4}, TPoint{40, 14});
    run.line = pixelsOf(project);
    run.lineSteps = history.getPosition() - position;
    if (shots) {
        const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        run.lineShot = outputFile(QStringLiteral("mainwindow-line.png")).toStdString();
        screen.save(QString::fromStdString(run.lineShot));
    }
    undoByKey(box);
    run.lineUndone = pixelsOf(project);

    // The toolbox button picks the line again after another tool.
    QTest::mouseClick(toolbox->button(B::btnFreehandPaintTools), Qt::LeftButton);
    waitFor(30);
    QTest::mouseClick(toolbox->button(B::btnLineTools), Qt::LeftButton);
    waitFor(30);
    run.afterLineButton = activeTool();
    run.beforeSecondLine = pixelsOf(project);
    dragLine(view, TPoint{40, 28}, TPoint{10, 20});
    run.secondLine = pixelsOf(project);
    undoByKey(box);

    // The pop-up of the group picks each variant.
    pickFromPopup(toolbox, B::btnLineTools, "miPolygon");
    run.afterPopupPolygon = activeTool();
    pickFromPopup(toolbox, B::btnLineTools, "miLine");
    run.afterPopupLine = activeTool();

    // The user gives the polygon the line's key as well (the shortcut
    // dialog's change): the same key again steps on to the polygon.
    TKeyboardShortcuts& shortcuts = activeShortcuts();
    shortcuts.redefine(shortcuts.findByName("shortCutDrawPolygon").index, TShortCut('V'));
    shortcuts.storeToMenu(form.getMainMenu());
    form.applyKeyboardShortcuts();
    box->setFocus();
    typeKey(box, Qt::Key_V, "shortCutDrawPolygon");
    run.afterSecondV = activeTool();
    QTest::mouseClick(toolbox->button(B::btnFreehandPaintTools), Qt::LeftButton);
    waitFor(30);
    QTest::mouseClick(toolbox->button(B::btnLineTools), Qt::LeftButton);
    waitFor(30);
    run.afterPolygonButton = activeTool();

    // Click, click, click, and a click next to the first point closes it.
    run.beforePolygon = pixelsOf(project);
    position = history.getPosition();
    clickCanvas(view, TPoint{6, 6});
    clickCanvas(view, TPoint{30, 8});
    clickCanvas(view, TPoint{24, 26});
    clickCanvas(view, TPoint{6, 7});
    const auto* polygonTool = getToolManager()->getActiveTool(true);
    run.polygonEnded =
        polygonTool != nullptr && polygonTool->getInitialDrawAction() == TCursorDrawAction::cdaNone;
    run.polygon = pixelsOf(project);
    run.polygonSteps = history.getPosition() - position;
    if (shots) {
        waitFor(200);
        const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        run.polygonShot = outputFile(QStringLiteral("mainwindow-polygon.png")).toStdString();
        screen.save(QString::fromStdString(run.polygonShot));
    }
    position = history.getPosition();
    undoByKey(box);
    run.polygonUndoSteps = position - history.getPosition();
    run.polygonUndone = pixelsOf(project);
}

void checkRun(const TLineToolsRun& run) {
    EXPECT_TRUE(run.lineButtonEnabled);
    EXPECT_EQ(run.afterKeyV, T::tlline);
    EXPECT_TRUE(run.lineGroupPressed);
    ASSERT_EQ(run.beforeLine.size(), size_t(kWidth) * kHeight);

    TPixelSet line;
    addLine(line, 4, 4, 40, 14);
    EXPECT_EQ(changed(run.beforeLine, run.line), line);
    EXPECT_EQ(run.lineSteps, 1);
    EXPECT_EQ(run.lineUndone, run.beforeLine);

    EXPECT_EQ(run.afterLineButton, T::tlline);
    TPixelSet second;
    addLine(second, 40, 28, 10, 20);
    EXPECT_EQ(changed(run.beforeSecondLine, run.secondLine), second);

    EXPECT_EQ(run.afterPopupPolygon, T::tlPolygon);
    EXPECT_EQ(run.afterPopupLine, T::tlline);
    EXPECT_EQ(run.afterSecondV, T::tlPolygon);
    EXPECT_EQ(run.afterPolygonButton, T::tlPolygon);

    TPixelSet polygon;
    addLine(polygon, 6, 6, 30, 8);
    addLine(polygon, 30, 8, 24, 26);
    addLine(polygon, 24, 26, 6, 7);
    EXPECT_TRUE(run.polygonEnded);
    EXPECT_EQ(changed(run.beforePolygon, run.polygon), polygon);
    EXPECT_EQ(run.polygonSteps, 1);
    EXPECT_EQ(run.polygonUndoSteps, 1);
    EXPECT_EQ(run.polygonUndone, run.beforePolygon);
}

class TLineToolsProgram : public qvtest::TMainWindowProgramTest {
protected:
    TLineToolsProgram() : TMainWindowProgramTest("qv_linetools") {}
    void SetUp() override {
        TMainWindowProgramTest::SetUp();
        // An indexed picture of one colour, so that every stroke shows.
        QImage picture(kWidth, kHeight, QImage::Format_Indexed8);
        QList<QRgb> colours;
        for (int i = 0; i < 256; ++i)
            colours.push_back(qRgb(i, 255 - i, (i * 7) & 255));
        picture.setColorTable(colours);
        picture.fill(200);
        ASSERT_TRUE(picture.save(QString::fromStdString(FPicture), "PNG"));
    }

    int runWithPicture(const std::function<void(TMainForm&, TProject&)>& body) {
        return TMainWindowProgramTest::runWithPicture([&](TMainForm& form) {
            // A one-pixel brush in a colour the picture does not have.
            getCurrentBrush()->createRectangle(1, 1);
            getCurrentBrush()->setColors(9, 0);
            body(form, *getCurrentProject());
        });
    }
};

QString currentFolderFile(const QString& name) {
    return QDir::current().filePath(name);
}

TEST_F(TLineToolsProgram, lineAndPolygonArePickedByButtonAndKeyDrawnWithTheMouseAndUndoneAsOneStep) {
    TLineToolsRun run;
    EXPECT_EQ(runWithPicture([&](TMainForm& form, TProject& project) {
                  drawLinesAndPolygon(form, project, run, false, currentFolderFile);
              }),
              0);
    checkRun(run);
}

// Under Xvfb: the same drawing on the screen, photographed after the line
// and after the polygon.
class TScreenshotLineTools : public TLineToolsProgram {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X display (platform " << QGuiApplication::platformName().toStdString()
                         << ")";
        TLineToolsProgram::SetUp();
    }
};

QString screenshotFile(const QString& name) {
    const QString folder = qEnvironmentVariableIsSet("QV_SCREENSHOT_DIR")
                               ? qEnvironmentVariable("QV_SCREENSHOT_DIR")
                               : QDir::currentPath();
    QDir().mkpath(folder);
    return QDir(folder).filePath(name);
}

TEST_F(TScreenshotLineTools, aLineAndAPolygonOnTheCanvas) {
    TLineToolsRun run;
    EXPECT_EQ(runWithPicture([&](TMainForm& form, TProject& project) {
                  form.resize(1100, 700);
                  waitFor(200);
                  qvtest::expectAllWindowsOnScreen();
                  drawLinesAndPolygon(form, project, run, true, screenshotFile);
              }),
              0);
    checkRun(run);
    EXPECT_TRUE(QFile::exists(QString::fromStdString(run.lineShot)));
    EXPECT_TRUE(QFile::exists(QString::fromStdString(run.polygonShot)));
}

} // namespace qvtest_line_tools_ui
