// The fill settings frame in the real program: the tool options window shown
// from the Options menu, the bucket picked in the toolbox, the fill mode and
// the isolated switch changed in the frame with keys and the mouse, and the
// next click on the canvas compared pixel by pixel with fills written here
// from the rules. Under Xvfb the frame is photographed in the window for the
// bucket with a gradient chosen and for the filled polygon.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTest>

#include <cstdint>
#include <deque>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "appframe/apSharedGlobalUIValues.h"
#include "core/apFileUtils.h"
#include "canvas/ui/apDrawingAreaFrame.h"
#include "document/history/hiOperationHistory.h"
#include "document/project/apShapeFillModeSettings.h"
#include "document/project/prProject.h"
#include "mainwindow/apToolbox.h"
#include "mainwindow/ui/apMainForm.h"
#include "mainwindow/ui/apMainFormProjects.h"
#include "mainwindow/ui/apToolbox.h"
#include "pixeldata/apFrame.h"
#include "support/qvMainWindowProgramTest.h"
#include "support/qvMenuDriver.h"
#include "support/qvPeerProgram.h"
#include "support/qvScreenshotPlacement.h"
#include "support/qvUiWait.h"
#include "tools/framework/apCanvasTool.h"
#include "tools/framework/apToolManager.h"
#include "toolwindows/ui/apDlgToolOptions.h"
#include "toolwindows/ui/apFrameFillSettings.h"

using namespace qv;

namespace qvtest_fill_settings_main_window {

using B = TToolboxButton;
using T = TToolIdentifier;
using qvtest::waitFor;
using qvtest::waitUntil;

constexpr int kW = 48;
constexpr int kH = 32;
constexpr uint8_t kInk = 9;
using TPixels = std::vector<uint8_t>;

// Worked: the 10 by 10 box at x 10..19, y 6..15 gets index 30 and is tested first. Column 30 and
// row 22 get 31. Every other pixel falls in 12 by 11 tiles alternating 200 and 201: (2,2) gives
// 200 + (0 + 0) % 2 = 200, and (14,2) gives 201. Tiles of the same index touch only at corners, so
// index 200 forms several separate 4-connected areas.
uint8_t pictureIndex(int x, int y) {
    if (x >= 10 && x < 20 && y >= 6 && y < 16) return 30;
    if (x == 30 || y == 22) return 31;
    return uint8_t(200 + ((x / 12 + y / 11) % 2));
}

// Reads the selected indexed-colour frame row by row, so index y * width + x matches the layout
// the reference fills below use.
TPixels pixelsOf(const TProject& project) {
    const TFrame& frame = *project.getSelectedFramePlane(TFrameContainerType::fctIndexedColor);
    TPixels result;
    for (int32_t y = 0; y < frame.getHeight(); ++y)
        for (int32_t x = 0; x < frame.getWidth(); ++x)
            result.push_back(frame.getPixel(x, y));
    return result;
}

// The 4-connected area of the clicked index.
std::set<std::pair<int, int>> connectedArea(const TPixels& p, int sx, int sy) {
    // Breadth-first search over the four neighbours. The start pixel is in the result, and the
    // seen set keeps each pixel from being queued twice. Bounds come from kW and kH, so p must
    // hold exactly kW * kH pixels.
    const uint8_t start = p[size_t(sy) * kW + size_t(sx)];
    std::set<std::pair<int, int>> seen{{sx, sy}};
    std::deque<std::pair<int, int>> queue{{sx, sy}};
    while (!queue.empty()) {
        const auto [x, y] = queue.front();
        queue.pop_front();
        const std::pair<int, int> next[4] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
        for (const auto& [nx, ny] : next)
            if (nx >= 0 && ny >= 0 && nx < kW && ny < kH && !seen.count({nx, ny}) &&
                p[size_t(ny) * kW + size_t(nx)] == start) {
                seen.insert({nx, ny});
                queue.push_back({nx, ny});
            }
    }
    return seen;
}

// The outline fill: the pixels of the area with a 4-neighbour outside it or
// on the picture's edge take the ink.
TPixels referenceOutline(const TPixels& p, int sx, int sy) {
    const auto area = connectedArea(p, sx, sy);
    TPixels result = p;
    for (const auto& [x, y] : area) {
        // A pixel counts as inner only if it is off the picture's border and all four neighbours
        // are in the area. Worked: clicking (12,8) in the box inks its 36 edge pixels and leaves
        // the 8 by 8 inside at 30.
        const bool inner = x > 0 && y > 0 && x < kW - 1 && y < kH - 1 && area.count({x - 1, y}) &&
                           area.count({x + 1, y}) && area.count({x, y - 1}) && area.count({x, y + 1});
        if (!inner) result[size_t(y) * kW + size_t(x)] = kInk;
    }
    return result;
}

// Not isolated: every pixel of the clicked index, wherever it is.
TPixels referenceAllMatching(const TPixels& p, int sx, int sy) {
    // Ignores connectivity: every pixel equal to the clicked index, including those in tiles that
    // touch only at corners, takes the ink.
    const uint8_t start = p[size_t(sy) * kW + size_t(sx)];
    TPixels result = p;
    for (uint8_t& pixel : result)
        if (pixel == start) pixel = kInk;
    return result;
}

// Maps the pixel's centre rather than its corner, so the mouse lands inside the intended pixel at
// any zoom. The canvas coordinates are then taken as whole widget points.
QPoint canvasPoint(TDrawingAreaFrame* view, int32_t x, int32_t y) {
    const TPoint c = view->projectToCanvas(TFloatPoint::from(x + 0.5, y + 0.5));
    return QPoint(c.x, c.y);
}

// The move comes before the click so the tool sees a hover position first, as with a real mouse.
// The wait lets the event loop apply the fill before the caller reads the pixels.
void clickCanvas(TDrawingAreaFrame* view, int32_t x, int32_t y) {
    QWidget* box = view->getPaintBox();
    QTest::mouseMove(box, canvasPoint(view, x, y));
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, canvasPoint(view, x, y));
    waitFor(80);
}

// Steps the combo with arrow keys until currentIndex equals the enum's integer value. This relies
// on the combo's entries following TShapeFillMode order, and the change goes through the combo's
// own key handling.
void chooseMode(QComboBox* combo, TShapeFillMode mode) {
    combo->setFocus();
    while (combo->currentIndex() < int(mode))
        QTest::keyClick(combo, Qt::Key_Down);
    while (combo->currentIndex() > int(mode))
        QTest::keyClick(combo, Qt::Key_Up);
}

// Gives tlUndefined when the manager returns no tool, so a missing tool still compares as a value.
T activeTool() {
    const TCanvasTool* tool = getToolManager()->getActiveTool(true);
    return tool ? tool->getId() : T::tlUndefined;
}

class TFillSettingsProgram : public qvtest::TMainWindowProgramTest {
protected:
    TFillSettingsProgram() : TMainWindowProgramTest("qv_fillsettings") {}
    // Before each test, writes the 48 by 32 picture as an indexed PNG to FPicture. Red equals the
    // index in the colour table, so every index has its own colour.
    void SetUp() override {
        TMainWindowProgramTest::SetUp();
        QImage picture(kW, kH, QImage::Format_Indexed8);
        QList<QRgb> colours;
        for (int i = 0; i < 256; ++i)
            colours.push_back(qRgb(i, 255 - i, (i * 7) & 255));
        picture.setColorTable(colours);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                picture.setPixel(x, y, pictureIndex(x, y));
        ASSERT_TRUE(picture.save(QString::fromStdString(FPicture), "PNG"));
    }
};

// Shows the window from the menu and picks the bucket in the toolbox.
TFrameFillSettings* showBucketFrame(TMainForm& form) {
    // Uses EXPECT rather than ASSERT because the function returns a value; callers stop on the
    // null result with their own ASSERT_NE.
    TDlgToolOptions* window = getToolOptionsWindow();
    EXPECT_NE(window, nullptr);
    if (window == nullptr) return nullptr;
    EXPECT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miOptions", "miShowToolOptions"}));
    EXPECT_TRUE(waitUntil([&] { return window->isVisible(); }, 3000));
    TToolbox* toolbox = form.getToolbox();
    QTest::mouseClick(toolbox->button(B::btnFreehandPaintTools), Qt::LeftButton);
    waitFor(30);
    // The paint tools button is clicked first, then the fill button; after each click a short wait
    // lets the toolbox react before the active tool is checked.
    QTest::mouseClick(toolbox->button(B::btnFillTool), Qt::LeftButton);
    waitFor(30);
    EXPECT_EQ(activeTool(), T::tlfloodfill);
    TFrameFillSettings* frame = window->FFrameFillSettings;
    // The window must show the fill frame, not just any settings element, once the bucket is
    // active.
    EXPECT_EQ(window->getCurrentSettingsElement(), frame);
    return frame;
}

// Holds what was seen inside the program run, checked only after runWithPicture returns.
// autoCloseShown and polygonTolerance start true, the opposite of what the test expects, so a run
// that never reads them fails.
struct TRun {
    bool frameShown = false, toleranceShown = false, isolatedShown = false, layersShown = false,
         autoCloseShown = true;
    TShapeFillMode modeAfterKeys = TShapeFillMode::ftPaintMode;
    TPixels before, outlined, allMatching;
    int32_t outlineSteps = 0;
    bool isolatedOff = false;
    bool polygonAutoClose = false, polygonTolerance = true;
};

void fillThroughTheFrame(TMainForm& form, TProject& project, TRun& run) {
    // Sets the foreground index first, so every fill in this run paints with kInk, which the
    // picture itself never uses.
    getSharedGlobalUIValues()->setForegroundDrawingColor(kInk);
    TFrameFillSettings* frame = showBucketFrame(form);
    ASSERT_NE(frame, nullptr);
    run.frameShown = frame->isVisible();
    run.toleranceShown = frame->panelTolerance->isVisible();
    run.isolatedShown = frame->panelIsolatedFill->isVisible();
    run.layersShown = frame->panelStopOnVisibleLayers->isVisible();
    run.autoCloseShown = frame->panelAutoClose->isVisible();
    TDrawingAreaFrame* view = form.getProjects().getWorkView();

    chooseMode(frame->StyleCombo, TShapeFillMode::ftOutline);
    run.modeAfterKeys = shapeFillModeSettings->fillMode;
    run.before = pixelsOf(project);
    // The history position is read before the click, and the difference after it counts the
    // recorded steps; the test expects exactly one.
    const int32_t position = project.getOperationHistory().getPosition();
    clickCanvas(view, 12, 8);
    run.outlined = pixelsOf(project);
    run.outlineSteps = project.getOperationHistory().getPosition() - position;

    // Back to the paint mode, and the isolated switch cleared with the mouse.
    chooseMode(frame->StyleCombo, TShapeFillMode::ftPaintMode);
    // If the box starts cleared, a first click checks it; the second click then clears it. So the
    // final state is always reached by a real toggle. Point (6, mid-height) sits on the indicator
    // at the box's left.
    QCheckBox* isolated = frame->checkBoxIsolatedFill;
    if (!isolated->isChecked())
        QTest::mouseClick(isolated, Qt::LeftButton, Qt::NoModifier, QPoint(6, isolated->height() / 2));
    QTest::mouseClick(isolated, Qt::LeftButton, Qt::NoModifier, QPoint(6, isolated->height() / 2));
    run.isolatedOff = !shapeFillModeSettings->isolated && !isolated->isChecked();
    // (2,2) lies in the top-left index-200 tile, which the outline fill left unchanged.
    clickCanvas(view, 2, 2);
    run.allMatching = pixelsOf(project);

    // The filled polygon shows auto close and none of the bucket's switches.
    getToolManager()->setActiveTool(T::tlFilledPolygon);
    waitFor(30);
    run.polygonAutoClose = frame->panelAutoClose->isVisible();
    run.polygonTolerance = frame->panelTolerance->isVisible();
    // Puts isolated back to true on the shared settings after the clicks above cleared it.
    shapeFillModeSettings->isolated = true;
}

TEST_F(TFillSettingsProgram, modeAndIsolatedSwitchChosenInTheFrameShapeTheNextBucketFill) {
    TRun run;
    EXPECT_EQ(runWithPicture([&](TMainForm& form) { fillThroughTheFrame(form, *getCurrentProject(), run); }),
              0);
    EXPECT_TRUE(run.frameShown);
    EXPECT_TRUE(run.toleranceShown);
    EXPECT_TRUE(run.isolatedShown);
    EXPECT_TRUE(run.layersShown);
    EXPECT_FALSE(run.autoCloseShown);
    EXPECT_EQ(run.modeAfterKeys, TShapeFillMode::ftOutline);
    ASSERT_EQ(run.before.size(), size_t(kW) * kH);
    // The reference is built from the pixels read before the click, so the program's fill is
    // compared with the rules rather than with itself.
    const TPixels expectedOutline = referenceOutline(run.before, 12, 8);
    EXPECT_EQ(run.outlined, expectedOutline);
    // The mode mattered: the box's inside kept its colour.
    EXPECT_EQ(run.outlined[size_t(10) * kW + 14], 30);
    EXPECT_EQ(run.outlineSteps, 1);
    EXPECT_TRUE(run.isolatedOff);
    // Built from expectedOutline, the state the second click started from, so the two fills are
    // checked one after the other.
    const TPixels expectedAll = referenceAllMatching(expectedOutline, 2, 2);
    EXPECT_EQ(run.allMatching, expectedAll);
    // And so did the switch: more than the clicked tile changed.
    EXPECT_GT(std::count(run.allMatching.begin(), run.allMatching.end(), kInk) -
                  std::count(expectedOutline.begin(), expectedOutline.end(), kInk),
              int(connectedArea(expectedOutline, 2, 2).size()));
    EXPECT_TRUE(run.polygonAutoClose);
    EXPECT_FALSE(run.polygonTolerance);
}

// Skips unless Qt runs on xcb, since grabbing the screen needs a real X display such as Xvfb.
class TScreenshotFillSettings : public TFillSettingsProgram {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X display (platform " << QGuiApplication::platformName().toStdString()
                         << ")";
        TFillSettingsProgram::SetUp();
        // The default halftone pattern of the user's pattern folder, a ramp
        // of greys, so that the preview shows it.
        const std::string convert = qvtest::findProgram("convert");
        if (convert.empty()) GTEST_SKIP() << "ImageMagick's convert is needed";
        const std::string pattern = (getPatternsFolder() / "Ordered Dither (Bayer 8x8).png").string();
        ASSERT_EQ(
            qvtest::runProgram(convert, {"-size", "16x16", "gradient:black-white", "-rotate", "90", pattern}),
            0);
    }
};

TEST_F(TScreenshotFillSettings, theFillFrameForTheBucketWithAGradientAndForTheFilledPolygon) {
    // Screenshots go to QV_SCREENSHOT_DIR when set, otherwise to the current directory, which is
    // created if missing.
    const QString folder = qEnvironmentVariableIsSet("QV_SCREENSHOT_DIR")
                               ? qEnvironmentVariable("QV_SCREENSHOT_DIR")
                               : QDir::currentPath();
    QDir().mkpath(folder);
    std::vector<QString> shots;
    EXPECT_EQ(runWithPicture([&](TMainForm& form) {
                  form.resize(900, 600);
                  qvtest::placeOnScreen(form, QPoint(0, 0));
                  TFrameFillSettings* frame = showBucketFrame(form);
                  ASSERT_NE(frame, nullptr);
                  TDlgToolOptions* window = getToolOptionsWindow();
                  window->resize(430, 260);
                  qvtest::placeBeside(*window, form);
                  waitFor(200);
                  qvtest::expectAllWindowsOnScreen();
                  // Waits for repaint, then grabs the window's frame rectangle from the whole
                  // screen (window id 0), so the title bar and border are included.
                  const auto shoot = [&](const char* name) {
                      waitFor(200);
                      const QRect area = window->frameGeometry();
                      const QImage image =
                          QGuiApplication::primaryScreen()
                              ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                              .toImage();
                      const QString file = QDir(folder).filePath(QString::fromLatin1(name));
                      EXPECT_TRUE(image.save(file));
                      shots.push_back(file);
                  };
                  chooseMode(frame->StyleCombo, TShapeFillMode::ftRadialGradient);
                  // A gradient mode must show the halftone panel, so the picture shows the pattern
                  // preview.
                  EXPECT_TRUE(frame->panelHalftonePattern->isVisible());
                  shoot("tooloptions-fill-bucket-radial.png");
                  chooseMode(frame->StyleCombo, TShapeFillMode::ftPaintMode);
                  getToolManager()->setActiveTool(T::tlFilledPolygon);
                  shoot("tooloptions-fill-polygon.png");
              }),
              0);
    // Checked after the run, because the lambda only records names; a failed save also shows here.
    for (const QString& file : shots)
        EXPECT_TRUE(QFile::exists(file)) << file.toStdString();
}

} // namespace qvtest_fill_settings_main_window
