// The tool options window in the real program: shown from the Options menu,
// following the tool picked in the toolbox, and a switch clicked in its frame
// changing how the next stroke on the canvas is drawn. Under Xvfb the window
// is photographed for several tools and on the control tab
// (scripts/screenshots.sh).

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "canvas/ui/apDrawingAreaFrame.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "mainwindow/apToolbox.h"
#include "mainwindow/ui/apMainForm.h"
#include "mainwindow/ui/apMainFormProjects.h"
#include "mainwindow/ui/apToolbox.h"
#include "pixeldata/apFrame.h"
#include "support/qvMainWindowProgramTest.h"
#include "support/qvMenuDriver.h"
#include "support/qvScreenshotPlacement.h"
#include "support/qvToolTestDriver.h"
#include "support/qvUiWait.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apCanvasTool.h"
#include "tools/framework/apToolEvents.h"
#include "tools/framework/apToolManager.h"
#include "tools/framework/apToolSettings.h"
#include "toolwindows/ui/apDlgToolOptions.h"
#include "toolwindows/ui/apToolSettingsFrames.h"

using namespace qv;

namespace qvtest_tool_options_main_window {

using B = TToolboxButton;
using T = TToolIdentifier;
using qvtest::waitFor;
using qvtest::waitUntil;

constexpr int kWidth = 48;
constexpr int kHeight = 32;
constexpr uint8_t kPaper = 200;
constexpr uint8_t kInk = 9;

std::vector<uint8_t> pixelsOf(const TProject& project) {
    const TFrame& frame = *project.getSelectedFramePlane(TFrameContainerType::fctIndexedColor);
    std::vector<uint8_t> result;
    for (int32_t y = 0; y < frame.getHeight(); ++y)
        for (int32_t x = 0; x < frame.getWidth(); ++x)
            result.push_back(frame.getPixel(x, y));
    return result;
}

// A staircase with elbows: right, down, right, down, pixel by pixel.
std::vector<TPoint> strokePath() {
    std::vector<TPoint> path;
    TPoint at{4, 4};
    path.push_back(at);
    for (int leg = 0; leg < 4; ++leg)
        for (int step = 0; step < 3; ++step) {
            if (leg % 2 == 0)
                ++at.x;
            else
                ++at.y;
            path.push_back(at);
        }
    return path;
}

QPoint canvasPoint(TDrawingAreaFrame* view, TPoint at) {
    const TPoint c = view->projectToCanvas(TFloatPoint::from(at.x + 0.5, at.y + 0.5));
    return QPoint(c.x, c.y);
}

void drawStroke(TDrawingAreaFrame* view) {
    QWidget* box = view->getPaintBox();
    const std::vector<TPoint> path = strokePath();
    QTest::mouseMove(box, canvasPoint(view, path.front()));
    QTest::mousePress(box, Qt::LeftButton, Qt::NoModifier, canvasPoint(view, path.front()));
    for (size_t i = 1; i < path.size(); ++i) {
        QTest::mouseMove(box, canvasPoint(view, path[i]));
        waitFor(5);
    }
    QTest::mouseRelease(box, Qt::LeftButton, Qt::NoModifier, canvasPoint(view, path.back()));
    waitFor(80);
}

// The same stroke drawn by the model alone: the continuous freehand tool fed
// the same positions on a picture of the same size and colour.
std::vector<uint8_t> modelStroke(bool pixelPerfect, TPaintMode paintMode) {
    const TContinuousPaintingSettings saved = continuousPaintingSettings;
    continuousPaintingSettings.pixelPerfectDrawingEnabled = pixelPerfect;
    std::vector<uint8_t> result;
    {
        qvtest::TToolTestDriver driver(kWidth, kHeight);
        getCurrentBrush()->createRectangle(1, 1);
        getCurrentBrush()->setColors(kInk, 0);
        driver.framework().setPaintMode(paintMode);
        driver.project().getSelectedFramePlane()->fill(kPaper);
        driver.project().backupActiveFrameData();
        driver.select(T::tlPaintContinuous);
        std::vector<TFloatPoint> path;
        for (const TPoint& at : strokePath())
            path.push_back(TFloatPoint::from(at.x + 0.5, at.y + 0.5));
        driver.drag(path);
        result = pixelsOf(driver.project());
    }
    continuousPaintingSettings = saved;
    return result;
}

T activeTool() {
    const TCanvasTool* tool = getToolManager()->getActiveTool(true);
    return tool ? tool->getId() : T::tlUndefined;
}

struct TRun {
    bool itemEnabled = false, itemCheckedBefore = true, windowShown = false, itemCheckedAfter = false;
    T toolPicked = T::tlUndefined;
    bool continuousFrameShown = false, pixelPerfectOn = false;
    TPaintMode paintMode = TPaintMode::PMPaint;
    std::vector<uint8_t> before, after;
    bool hiddenAgain = false, itemUncheckedAgain = false;
};

class TToolOptionsProgram : public qvtest::TMainWindowProgramTest {
protected:
    TToolOptionsProgram() : TMainWindowProgramTest("qv_tooloptions") {}
    void SetUp() override {
        TMainWindowProgramTest::SetUp();
        QImage picture(kWidth, kHeight, QImage::Format_Indexed8);
        QList<QRgb> colours;
        for (int i = 0; i < 256; ++i)
            colours.push_back(qRgb(i, 255 - i, (i * 7) & 255));
        picture.setColorTable(colours);
        picture.fill(kPaper);
        ASSERT_TRUE(picture.save(QString::fromStdString(FPicture), "PNG"));
    }
    int runWithPicture(const std::function<void(TMainForm&, TProject&)>& body) {
        return TMainWindowProgramTest::runWithPicture([&](TMainForm& form) {
            getCurrentBrush()->createRectangle(1, 1);
            getCurrentBrush()->setColors(kInk, 0);
            body(form, *getCurrentProject());
        });
    }
};

void showFromMenuPickFreehandAndDraw(TMainForm& form, TProject& project, TRun& run) {
    QAction* item = form.findAction("miShowToolOptions");
    ASSERT_NE(item, nullptr);
    run.itemEnabled = item->isEnabled();
    run.itemCheckedBefore = item->isChecked();
    TDlgToolOptions* window = getToolOptionsWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miOptions", "miShowToolOptions"}));
    run.windowShown = waitUntil([&] { return window->isVisible(); }, 3000);
    run.itemCheckedAfter = item->isChecked();

    // Another tool first, so that the toolbox click is a real switch.
    TToolbox* toolbox = form.getToolbox();
    ASSERT_NE(toolbox, nullptr);
    QTest::mouseClick(toolbox->button(B::btnLineTools), Qt::LeftButton);
    waitFor(30);
    QTest::mouseClick(toolbox->button(B::btnFreehandPaintTools), Qt::LeftButton);
    waitFor(30);
    run.toolPicked = activeTool();
    TFrameContinuousPaintSettings* frame = window->FFrameContinuousPaintSettings;
    run.continuousFrameShown = window->getCurrentSettingsElement() == frame && frame->isVisible();
    QCheckBox* pixelPerfect = frame->checkBoxPixelPerfectDrawing;
    QTest::mouseClick(pixelPerfect, Qt::LeftButton, Qt::NoModifier, QPoint(6, pixelPerfect->height() / 2));
    run.pixelPerfectOn = continuousPaintingSettings.pixelPerfectDrawingEnabled && pixelPerfect->isChecked();
    run.paintMode = getDrawingFramework()->getPaintMode();

    run.before = pixelsOf(project);
    drawStroke(form.getProjects().getWorkView());
    run.after = pixelsOf(project);

    ASSERT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miOptions", "miShowToolOptions"}));
    run.hiddenAgain = waitUntil([&] { return !window->isVisible(); }, 3000);
    run.itemUncheckedAgain = !item->isChecked();
}

TEST_F(TToolOptionsProgram, pixelPerfectSwitchedOnInTheWindowShapesTheNextFreehandStroke) {
    TRun run;
    EXPECT_EQ(runWithPicture([&](TMainForm& form, TProject& project) {
                  showFromMenuPickFreehandAndDraw(form, project, run);
              }),
              0);
    EXPECT_TRUE(run.itemEnabled);
    EXPECT_FALSE(run.itemCheckedBefore);
    EXPECT_TRUE(run.windowShown);
    EXPECT_TRUE(run.itemCheckedAfter);
    EXPECT_EQ(run.toolPicked, T::tlPaintContinuous);
    EXPECT_TRUE(run.continuousFrameShown);
    EXPECT_TRUE(run.pixelPerfectOn);
    ASSERT_EQ(run.before, std::vector<uint8_t>(size_t(kWidth) * kHeight, kPaper));
    const std::vector<uint8_t> expected = modelStroke(true, run.paintMode);
    EXPECT_EQ(run.after, expected);
    // The switch mattered: without it the elbows stay.
    EXPECT_NE(expected, modelStroke(false, run.paintMode));
    EXPECT_TRUE(run.hiddenAgain);
    EXPECT_TRUE(run.itemUncheckedAgain);
}

// Under Xvfb: the window for several tools and on the control tab.
class TScreenshotToolOptions : public TToolOptionsProgram {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X display (platform " << QGuiApplication::platformName().toStdString()
                         << ")";
        TToolOptionsProgram::SetUp();
    }
};

QString screenshotFile(const QString& name) {
    const QString folder = qEnvironmentVariableIsSet("QV_SCREENSHOT_DIR")
                               ? qEnvironmentVariable("QV_SCREENSHOT_DIR")
                               : QDir::currentPath();
    QDir().mkpath(folder);
    return QDir(folder).filePath(name);
}

TEST_F(TScreenshotToolOptions, theWindowForLineSprayPickupMoveCanvasAndTheControlTab) {
    std::vector<QString> shots;
    EXPECT_EQ(runWithPicture([&](TMainForm& form, TProject&) {
                  form.resize(900, 600);
                  qvtest::placeOnScreen(form, QPoint(0, 0));
                  TDlgToolOptions* window = getToolOptionsWindow();
                  ASSERT_NE(window, nullptr);
                  ASSERT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miOptions", "miShowToolOptions"}));
                  ASSERT_TRUE(waitUntil([&] { return window->isVisible(); }, 3000));
                  window->resize(430, 240);
                  qvtest::placeBeside(*window, form);
                  waitFor(200);
                  qvtest::expectAllWindowsOnScreen();
                  auto shoot = [&](const QString& name) {
                      waitFor(150);
                      const QRect area = window->frameGeometry();
                      const QImage image =
                          QGuiApplication::primaryScreen()
                              ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                              .toImage();
                      const QString file = screenshotFile(name);
                      EXPECT_TRUE(image.save(file));
                      shots.push_back(file);
                  };
                  const std::pair<T, const char*> tools[] = {
                      {T::tlline, "tooloptions-line.png"},
                      {T::tlSpray, "tooloptions-spray.png"},
                      {T::tlRectangularBrushPickup, "tooloptions-pickup.png"},
                      {T::tlMoveCanvas, "tooloptions-movecanvas.png"}};
                  for (const auto& [tool, name] : tools) {
                      if (getToolManager()->findTool(tool) != nullptr) {
                          getToolManager()->setActiveTool(tool);
                          EXPECT_EQ(activeTool(), tool);
                      } else {
                          // A tool still being built: the change the manager would announce.
                          processAppEventNow(std::make_unique<TToolEvent>(
                              TToolEventElementsSet{TToolEventElements::teToolChanged}, tool));
                      }
                      shoot(QString::fromLatin1(name));
                  }
                  QTabBar* tabs = window->tabControlOverallEditSwitch;
                  QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(4).center());
                  EXPECT_EQ(window->getCurrentSettingsElement(), window->FFrameMouseControl);
                  shoot(QStringLiteral("tooloptions-control.png"));
              }),
              0);
    for (const QString& file : shots)
        EXPECT_TRUE(QFile::exists(file)) << file.toStdString();
}

} // namespace qvtest_tool_options_main_window
