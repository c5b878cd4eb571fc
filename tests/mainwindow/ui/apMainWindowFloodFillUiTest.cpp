// The bucket in the real main window: picked with its toolbox button and
// with its key, a click on the canvas fills the connected area of the
// clicked colour (compared with a fill written here from the rule), and
// Ctrl+Z takes the fill back as one step.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <cstdint>
#include <deque>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "appframe/apSharedGlobalUIValues.h"
#include "canvas/ui/apDrawingAreaFrame.h"
#include "document/history/hiOperationHistory.h"
#include "document/project/apShapeFillModeSettings.h"
#include "document/project/prProject.h"
#include "mainwindow/apToolbox.h"
#include "mainwindow/ui/apMainForm.h"
#include "mainwindow/ui/apMainFormProjects.h"
#include "mainwindow/ui/apToolbox.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apGradient.h"
#include "pixeldata/apGradientCollection.h"
#include "support/qvMainWindowProgramTest.h"
#include "support/qvScreenshotPlacement.h"
#include "support/qvUiWait.h"
#include "tools/framework/apCanvasTool.h"
#include "tools/framework/apToolManager.h"

using namespace qv;

// Named rather than anonymous: the test files of a program may be compiled together.
namespace qvtest_flood_fill_ui {

using B = TToolboxButton;
using T = TToolIdentifier;
using qvtest::waitFor;

// The picture is 48 by 32 pixels. referenceBucket uses these sizes for both indexing and bounds.
constexpr int kFillWidth = 48;
constexpr int kFillHeight = 32;
// The fill index. The picture uses only 30, 31, 200 and 201, so every filled pixel visibly
// changes.
constexpr uint8_t kFillInk = 9;

using TFillPixels = std::vector<uint8_t>;

TFillPixels fillPixelsOf(const TProject& project) {
    const TFrame& frame = *project.getSelectedFramePlane(TFrameContainerType::fctIndexedColor);
    TFillPixels result;
    for (int32_t y = 0; y < frame.getHeight(); ++y)
        for (int32_t x = 0; x < frame.getWidth(); ++x)
            result.push_back(frame.getPixel(x, y));
    return result;
}

// The picture: stripes and boxes of a few indexes.
uint8_t fillPictureIndex(int x, int y) {
    // Index 30 for a 10 by 10 box covering columns 10 .. 19 and rows 6 .. 15.
    if (x >= 10 && x < 20 && y >= 6 && y < 16) return 30;
    // Index 31 for column 30 and row 22. These lines cut the background into separate areas.
    if (x == 30 || y == 22) return 31;
    // A checkerboard of 12 by 11 blocks that alternate between 200 and 201. For example, (2, 2)
    // gives 200 and (12, 0) gives 201. Blocks of the same index touch only at corners, so they are
    // not 4-connected.
    return uint8_t(200 + ((x / 12 + y / 11) % 2));
}

// The 4-connected area of the clicked index, breadth first.
TFillPixels referenceBucket(const TFillPixels& p, int sx, int sy, uint8_t ink) {
    TFillPixels result = p;
    // The fill matches against the clicked pixel's index in the unchanged input p, so writing ink
    // into result never changes which pixels match.
    const uint8_t start = p[size_t(sy) * kFillWidth + size_t(sx)];
    // Each position is marked seen when it is queued, so no pixel is queued twice.
    std::set<std::pair<int, int>> seen{{sx, sy}};
    std::deque<std::pair<int, int>> queue{{sx, sy}};
    while (!queue.empty()) {
        const auto [x, y] = queue.front();
        queue.pop_front();
        result[size_t(y) * kFillWidth + size_t(x)] = ink;
        const std::pair<int, int> next[4] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
        // A neighbour is queued only if it lies inside the picture, has not been seen and has the
        // start index.
        for (const auto& [nx, ny] : next)
            if (nx >= 0 && ny >= 0 && nx < kFillWidth && ny < kFillHeight && !seen.count({nx, ny}) &&
                p[size_t(ny) * kFillWidth + size_t(nx)] == start) {
                seen.insert({nx, ny});
                queue.push_back({nx, ny});
            }
    }
    return result;
}

// Aims at the centre of pixel (x, y), so rounding in the view cannot land on a neighbour.
QPoint fillCanvasPoint(TDrawingAreaFrame* view, int32_t x, int32_t y) {
    const TPoint c = view->projectToCanvas(TFloatPoint::from(x + 0.5, y + 0.5));
    return QPoint(c.x, c.y);
}

// Reads the id of the tool the manager reports as active, or tlUndefined when there is none.
T activeFillTestTool() {
    const TCanvasTool* tool = getToolManager()->getActiveTool(true);
    return tool ? tool->getId() : T::tlUndefined;
}

struct TFillRun {
    T afterButton = T::tlUndefined, afterKey = T::tlUndefined;
    TFillPixels before, first, undone, second, secondUndone;
    int32_t firstSteps = 0, undoSteps = 0, secondSteps = 0;
};

// Moves to the pixel before clicking, so the tool gets a hover at the same position. The wait lets
// the fill finish.
void clickCanvas(TDrawingAreaFrame* view, int32_t x, int32_t y) {
    QWidget* box = view->getPaintBox();
    QTest::mouseMove(box, fillCanvasPoint(view, x, y));
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, fillCanvasPoint(view, x, y));
    waitFor(80);
}

void useTheBucket(TMainForm& form, TProject& project, TFillRun& run) {
    TToolbox* toolbox = form.getToolbox();
    ASSERT_NE(toolbox, nullptr);
    TDrawingAreaFrame* view = form.getProjects().getWorkView();
    QWidget* box = view->getPaintBox();
    TOperationHistory& history = project.getOperationHistory();
    // The bucket fills with the foreground drawing colour, so this sets it to kFillInk whenever
    // the shared values exist.
    if (TSharedGlobalUIValues* values = getSharedGlobalUIValues())
        values->setForegroundDrawingColor(kFillInk);

    QTest::mouseClick(toolbox->button(B::btnFillTool), Qt::LeftButton);
    waitFor(30);
    run.afterButton = activeFillTestTool();
    run.before = fillPixelsOf(project);
    int32_t position = history.getPosition();
    // (12, 8) lies in the index-30 box, so the fill should cover exactly the 100 pixels of the
    // box.
    clickCanvas(view, 12, 8);
    run.first = fillPixelsOf(project);
    run.firstSteps = history.getPosition() - position;
    position = history.getPosition();
    QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier);
    waitFor(80);
    // Undoing should move the history position back by exactly one step.
    run.undoSteps = position - history.getPosition();
    run.undone = fillPixelsOf(project);

    // Away to the freehand tools and back with the bucket's key.
    QTest::mouseClick(toolbox->button(B::btnFreehandPaintTools), Qt::LeftButton);
    waitFor(30);
    box->setFocus();
    // F should pick the bucket while the paint box has focus.
    QTest::keyClick(box, Qt::Key_F);
    waitFor(80);
    run.afterKey = activeFillTestTool();
    position = history.getPosition();
    // (2, 2) lies in the top-left 200 block. Without the box's notch (columns 10 .. 11, rows 6 ..
    // 10), that leaves 132 - 10 = 122 pixels to fill.
    clickCanvas(view, 2, 2);
    run.second = fillPixelsOf(project);
    run.secondSteps = history.getPosition() - position;
    QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier);
    waitFor(80);
    run.secondUndone = fillPixelsOf(project);
}

class TFloodFillProgram : public qvtest::TMainWindowProgramTest {
protected:
    TFloodFillProgram() : TMainWindowProgramTest("qv_floodfill") {}
    void SetUp() override {
        TMainWindowProgramTest::SetUp();
        QImage picture(kFillWidth, kFillHeight, QImage::Format_Indexed8);
        QList<QRgb> colours;
        for (int i = 0; i < 256; ++i)
            colours.push_back(qRgb(i, 255 - i, (i * 7) & 255));
        picture.setColorTable(colours);
        for (int y = 0; y < kFillHeight; ++y)
            for (int x = 0; x < kFillWidth; ++x)
                picture.setPixel(x, y, fillPictureIndex(x, y));
        ASSERT_TRUE(picture.save(QString::fromStdString(FPicture), "PNG"));
    }
};

TEST_F(TFloodFillProgram, theBucketIsPickedByButtonAndKeyFillsTheClickedAreaAndUndoesAsOneStep) {
    TFillRun run;
    EXPECT_EQ(runWithPicture([&](TMainForm& form) { useTheBucket(form, *getCurrentProject(), run); }), 0);
    EXPECT_EQ(run.afterButton, T::tlfloodfill);
    ASSERT_EQ(run.before.size(), size_t(kFillWidth) * kFillHeight);
    EXPECT_EQ(run.first, referenceBucket(run.before, 12, 8, kFillInk));
    EXPECT_NE(run.first, run.before);
    EXPECT_EQ(run.firstSteps, 1);
    EXPECT_EQ(run.undoSteps, 1);
    EXPECT_EQ(run.undone, run.before);
    EXPECT_EQ(run.afterKey, T::tlfloodfill);
    // The second fill is compared with the reference taken on run.before, which holds only because
    // the first undo restored the picture.
    EXPECT_EQ(run.second, referenceBucket(run.before, 2, 2, kFillInk));
    EXPECT_EQ(run.secondSteps, 1);
    EXPECT_EQ(run.secondUndone, run.before);
}

// A linear gradient placed with the mouse: the release on the canvas hands
// the area to the direction placement, the gradient follows the cursor with
// the direction line, a click confirms as one step and the bucket is back.
struct TGradientRun {
    // afterRelease is the tool right after the first click. afterConfirm is the tool after the
    // confirming click.
    T afterRelease = T::tlUndefined, afterConfirm = T::tlUndefined;
    TFillPixels before, following, confirmed, undone;
    int32_t steps = 0;
    std::string shot;
};

void placeLinearGradient(TMainForm& form, TProject& project, TGradientRun& run, const QString& shotFile) {
    TToolbox* toolbox = form.getToolbox();
    ASSERT_NE(toolbox, nullptr);
    TDrawingAreaFrame* view = form.getProjects().getWorkView();
    QWidget* box = view->getPaintBox();
    // A new gradient covering entries 100 .. 107 becomes the selected one, so changed pixels can
    // be recognised by their index.
    TGradient* gradient = project.getGradients().addGradient();
    gradient->setRange(100, 107);
    project.getGradients().setSelectedGradient(gradient);
    ASSERT_TRUE(shapeFillModeSettings != nullptr);
    // The fill mode is shared through shapeFillModeSettings, so it is set back to paint mode at
    // the end of the run.
    shapeFillModeSettings->fillMode = TShapeFillMode::ftLinearGradient;
    QTest::mouseClick(toolbox->button(B::btnFillTool), Qt::LeftButton);
    waitFor(30);
    run.before = fillPixelsOf(project);
    const int32_t position = project.getOperationHistory().getPosition();
    // (32, 3) is in a 200 block to the right of column 30. The fill area is columns 31 .. 35 of
    // rows 0 .. 10.
    clickCanvas(view, 32, 3);
    run.afterRelease = activeFillTestTool();
    // Six diagonal moves of two pixels each end at (44, 15), the same pixel the confirming click
    // uses.
    for (int i = 1; i <= 6; ++i) {
        QTest::mouseMove(box, fillCanvasPoint(view, 32 + i * 2, 3 + i * 2));
        waitFor(20);
    }
    run.following = fillPixelsOf(project);
    // An empty shotFile means no screenshot is taken.
    if (!shotFile.isEmpty()) {
        waitFor(200);
        const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        run.shot = shotFile.toStdString();
        screen.save(shotFile);
    }
    clickCanvas(view, 44, 15);
    run.afterConfirm = activeFillTestTool();
    run.confirmed = fillPixelsOf(project);
    // The history difference spans everything from the first click to the confirmation, which
    // should be one step.
    run.steps = project.getOperationHistory().getPosition() - position;
    QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier);
    waitFor(80);
    run.undone = fillPixelsOf(project);
    shapeFillModeSettings->fillMode = TShapeFillMode::ftPaintMode;
}

void checkGradientRun(const TGradientRun& run) {
    EXPECT_EQ(run.afterRelease, T::tlPreparedShapeFill);
    EXPECT_NE(run.following, run.before);
    EXPECT_EQ(run.afterConfirm, T::tlfloodfill);
    EXPECT_NE(run.confirmed, run.before);
    // Only pixels of the clicked area change, and only to gradient entries.
    for (size_t i = 0; i < run.before.size(); ++i)
        if (run.confirmed[i] != run.before[i]) {
            // Each changed pixel must have had the clicked pixel's original index, so the gradient
            // stays inside the clicked area.
            EXPECT_EQ(run.before[i], run.before[size_t(3) * kFillWidth + 32]) << i;
            EXPECT_TRUE(run.confirmed[i] >= 100 && run.confirmed[i] <= 107) << i;
        }
    EXPECT_EQ(run.steps, 1);
    EXPECT_EQ(run.undone, run.before);
}

TEST_F(TFloodFillProgram, aLinearGradientIsPlacedWithTheMouseAndConfirmedAsOneStep) {
    TGradientRun run;
    EXPECT_EQ(
        runWithPicture([&](TMainForm& form) { placeLinearGradient(form, *getCurrentProject(), run, {}); }),
        0);
    checkGradientRun(run);
}

class TScreenshotFloodFill : public TFloodFillProgram {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X display (platform " << QGuiApplication::platformName().toStdString()
                         << ")";
        TFloodFillProgram::SetUp();
    }
};

TEST_F(TScreenshotFloodFill, aLinearGradientBeingPlaced) {
    // Screenshots go to QV_SCREENSHOT_DIR if it is set, otherwise to the current folder. The
    // folder is created if it is missing.
    const QString folder = qEnvironmentVariableIsSet("QV_SCREENSHOT_DIR")
                               ? qEnvironmentVariable("QV_SCREENSHOT_DIR")
                               : QDir::currentPath();
    QDir().mkpath(folder);
    TGradientRun run;
    EXPECT_EQ(runWithPicture([&](TMainForm& form) {
                  // A fixed window size before the screen is checked and photographed.
                  form.resize(1100, 700);
                  waitFor(200);
                  qvtest::expectAllWindowsOnScreen();
                  placeLinearGradient(
                      form, *getCurrentProject(), run,
                      QDir(folder).filePath(QStringLiteral("mainwindow-linear-gradient.png")));
              }),
              0);
    checkGradientRun(run);
    EXPECT_TRUE(QFile::exists(QString::fromStdString(run.shot)));
}

} // namespace qvtest_flood_fill_ui
