// The brush pickup tools in the real main window: picked with the toolbox
// button and with their keys, a rectangle or polygon dragged or clicked on
// the canvas becomes the brush, the brush is stamped elsewhere with the
// freehand tool that follows, and Ctrl+Z takes the stamp (and a cut-out)
// back.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "appframe/apSystemPresets.h"
#include "canvas/ui/apDrawingAreaFrame.h"
#include "core/apSymmetry.h"
#include "document/history/hiOperationHistory.h"
#include "document/project/prProject.h"
#include "mainwindow/apToolbox.h"
#include "mainwindow/ui/apMainForm.h"
#include "mainwindow/ui/apMainFormProjects.h"
#include "mainwindow/ui/apToolbox.h"
#include "pixeldata/apFrame.h"
#include "support/qvMainWindowProgramTest.h"
#include "support/qvScreenshotPlacement.h"
#include "support/qvUiWait.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apCanvasTool.h"
#include "tools/framework/apToolManager.h"
#include "tools/framework/apToolSettings.h"

using namespace qv;

// Named rather than anonymous: the test files of a program may be compiled together.
namespace qvtest_brush_pickup_ui {

using B = TToolboxButton;
using T = TToolIdentifier;
using qvtest::waitFor;

constexpr int kWidth = 48;
constexpr int kHeight = 32;

using TPicture = std::vector<uint8_t>;

T activeTool() {
    const TCanvasTool* tool = getToolManager()->getActiveTool(true);
    return tool ? tool->getId() : T::tlUndefined;
}

TPicture pixelsOf(const TProject& project) {
    const TFrame& frame = *project.getSelectedFramePlane(TFrameContainerType::fctIndexedColor);
    TPicture result;
    for (int32_t y = 0; y < frame.getHeight(); ++y)
        for (int32_t x = 0; x < frame.getWidth(); ++x)
            result.push_back(frame.getPixel(x, y));
    return result;
}

uint8_t at(const TPicture& picture, int32_t x, int32_t y) {
    return picture[size_t(y) * kWidth + size_t(x)];
}

// The smallest rectangle holding every pixel where two pictures differ.
TRectangle changedArea(const TPicture& before, const TPicture& after) {
    TRectangle area;
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x)
            if (at(before, x, y) != at(after, x, y)) {
                const TRectangle pixel = TRectangle::fromValues(x, y, 1, 1);
                if (area.isEmpty())
                    area = pixel;
                else
                    area.include(pixel);
            }
    return area;
}

QPoint canvasPoint(TDrawingAreaFrame* view, int32_t x, int32_t y) {
    const TPoint c = view->projectToCanvas(TFloatPoint::from(x + 0.5, y + 0.5));
    return QPoint(c.x, c.y);
}

void drag(TDrawingAreaFrame* view, TPoint from, TPoint to, Qt::MouseButton button = Qt::LeftButton) {
    QWidget* box = view->getPaintBox();
    QTest::mouseMove(box, canvasPoint(view, from.x, from.y));
    QTest::mousePress(box, button, Qt::NoModifier, canvasPoint(view, from.x, from.y));
    for (int i = 1; i <= 4; ++i)
        QTest::mouseMove(
            box, canvasPoint(view, from.x + (to.x - from.x) * i / 4, from.y + (to.y - from.y) * i / 4));
    QTest::mouseRelease(box, button, Qt::NoModifier, canvasPoint(view, to.x, to.y));
    waitFor(80);
}

void click(TDrawingAreaFrame* view, TPoint at) {
    QWidget* box = view->getPaintBox();
    QTest::mouseMove(box, canvasPoint(view, at.x, at.y));
    waitFor(20);
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, canvasPoint(view, at.x, at.y));
    waitFor(40);
}

void undoByKey(QWidget* target) {
    QTest::keyClick(target, Qt::Key_Z, Qt::ControlModifier);
    waitFor(80);
}

// What the user did and what came of it, read back after the program ended.
struct TPickupRun {
    T brushToolBefore = T::tlUndefined;
    T afterButton = T::tlUndefined, afterRectanglePick = T::tlUndefined, afterKeyB = T::tlUndefined,
      afterAltB = T::tlUndefined, afterPolygonPick = T::tlUndefined;
    int32_t brushWidth = 0, brushHeight = 0, polygonBrushWidth = 0, polygonBrushHeight = 0;
    TPicture original, stamped, stampUndone, polygonStamped, cut, cutUndone;
    int32_t pickSteps = -1, stampSteps = -1, cutSteps = -1;
    TRectangle cutBrushArea;
};

void pickAndStamp(TMainForm& form, TProject& project, TPickupRun& run) {
    TToolbox* toolbox = form.getToolbox();
    ASSERT_NE(toolbox, nullptr);
    TDrawingAreaFrame* view = form.getProjects().getWorkView();
    QWidget* box = view->getPaintBox();
    TOperationHistory& history = project.getOperationHistory();
    run.original = pixelsOf(project);
    run.brushToolBefore = activeTool();

    // The toolbox button, then a dragged rectangle becomes the brush.
    QTest::mouseClick(toolbox->button(B::btnBrushPickTools), Qt::LeftButton);
    waitFor(30);
    run.afterButton = activeTool();
    int32_t position = history.getPosition();
    drag(view, TPoint{4, 5}, TPoint{9, 8});
    run.pickSteps = history.getPosition() - position;
    run.afterRectanglePick = activeTool();
    run.brushWidth = getCurrentBrush()->getWidth();
    run.brushHeight = getCurrentBrush()->getHeight();

    // The freehand tool that follows stamps it with a click elsewhere.
    position = history.getPosition();
    click(view, TPoint{30, 20});
    run.stamped = pixelsOf(project);
    run.stampSteps = history.getPosition() - position;
    undoByKey(box);
    run.stampUndone = pixelsOf(project);

    // B picks the rectangular pickup, Alt+B the polygonal one.
    box->setFocus();
    QTest::keyClick(box, Qt::Key_B);
    waitFor(80);
    run.afterKeyB = activeTool();
    QTest::mouseClick(toolbox->button(B::btnFreehandPaintTools), Qt::LeftButton);
    waitFor(30);
    // With the single-dot preference the dotted tool follows this pickup.
    preferences.SingleDot = true;
    box->setFocus();
    QTest::keyClick(box, Qt::Key_B, Qt::AltModifier);
    waitFor(80);
    run.afterAltB = activeTool();

    // A polygon round (20, 3) .. (26, 9), closed next to its first corner.
    for (const TPoint& p : {TPoint{20, 3}, TPoint{26, 3}, TPoint{26, 9}, TPoint{20, 9}, TPoint{20, 4}})
        click(view, p);
    run.afterPolygonPick = activeTool();
    run.polygonBrushWidth = getCurrentBrush()->getWidth();
    run.polygonBrushHeight = getCurrentBrush()->getHeight();
    click(view, TPoint{10, 22});
    run.polygonStamped = pixelsOf(project);
    undoByKey(box);

    // The second button cuts the rectangle out; Ctrl+Z puts it back.
    QTest::mouseClick(toolbox->button(B::btnBrushPickTools), Qt::LeftButton);
    waitFor(30);
    if (activeTool() != T::tlRectangularBrushPickup) {
        box->setFocus();
        QTest::keyClick(box, Qt::Key_B);
        waitFor(80);
    }
    const TPicture beforeCut = pixelsOf(project);
    position = history.getPosition();
    drag(view, TPoint{36, 12}, TPoint{41, 15}, Qt::RightButton);
    run.cut = pixelsOf(project);
    run.cutSteps = history.getPosition() - position;
    run.cutBrushArea = changedArea(beforeCut, run.cut);
    undoByKey(box);
    run.cutUndone = pixelsOf(project);
}

// The stamped block shows the picked block: same size, same pixels.
void expectStampOf(const TPicture& original, const TPicture& stamped, TRectangle source, TPoint clicked) {
    const TRectangle area = changedArea(original, stamped);
    ASSERT_EQ(area.width, source.width);
    ASSERT_EQ(area.height, source.height);
    EXPECT_TRUE(area.isInArea(clicked));
    for (int32_t y = 0; y < area.height; ++y)
        for (int32_t x = 0; x < area.width; ++x)
            EXPECT_EQ(at(stamped, area.left + x, area.top + y), at(original, source.left + x, source.top + y))
                << x << "," << y;
}

class TBrushPickupProgram : public qvtest::TMainWindowProgramTest {
protected:
    TBrushPickupProgram() : TMainWindowProgramTest("qv_brushpickup") {}
    void SetUp() override {
        TMainWindowProgramTest::SetUp();
        // An indexed picture whose every pixel differs from its neighbours
        // and from the paper of the stamps.
        QImage picture(kWidth, kHeight, QImage::Format_Indexed8);
        QList<QRgb> colours;
        for (int i = 0; i < 256; ++i)
            colours.push_back(qRgb(i, 255 - i, (i * 7) & 255));
        picture.setColorTable(colours);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                picture.setPixel(x, y, uint(20 + (x * 7 + y * 13) % 200));
        ASSERT_TRUE(picture.save(QString::fromStdString(FPicture), "PNG"));
    }
};

TEST_F(TBrushPickupProgram, pickupToolsArePickedByButtonAndKeyAndTheirBrushStampsThePickedPixels) {
    TPickupRun run;
    EXPECT_EQ(runWithPicture([&](TMainForm& form) {
                  // Every picked pixel is part of the brush.
                  brushPickup.brushPickupTransparencyMode = TBrushPickupTransparencyMode::bptNoTransparency;
                  brushPickup.assignHandleOnBrushPickup = false;
                  preferences.SingleDot = false;
                  pickAndStamp(form, *getCurrentProject(), run);
              }),
              0);
    EXPECT_EQ(run.afterButton, T::tlRectangularBrushPickup);
    EXPECT_EQ(run.pickSteps, 0);
    // The pickup hands back to the brush tool in use before.
    EXPECT_NE(run.brushToolBefore, T::tlUndefined);
    EXPECT_EQ(run.afterRectanglePick, run.brushToolBefore);
    EXPECT_EQ(run.brushWidth, 6);
    EXPECT_EQ(run.brushHeight, 4);
    expectStampOf(run.original, run.stamped, TRectangle::fromValues(4, 5, 6, 4), TPoint{30, 20});
    EXPECT_EQ(run.stampSteps, 1);
    EXPECT_EQ(run.stampUndone, run.original);

    EXPECT_EQ(run.afterKeyB, T::tlRectangularBrushPickup);
    EXPECT_EQ(run.afterAltB, T::tlPolygonalBrushPickup);
    EXPECT_EQ(run.afterPolygonPick, T::tlPaintDotted);
    EXPECT_EQ(run.polygonBrushWidth, 7);
    EXPECT_EQ(run.polygonBrushHeight, 7);
    expectStampOf(run.original, run.polygonStamped, TRectangle::fromValues(20, 3, 7, 7), TPoint{10, 22});

    EXPECT_EQ(run.cutSteps, 1);
    EXPECT_EQ(run.cutBrushArea, TRectangle::fromValues(36, 12, 6, 4));
    EXPECT_EQ(run.cutUndone, run.original);
}

// Under Xvfb: a polygon being entered with the polygonal pickup, with the
// project's symmetry on, photographed with its edges, the rubber band and
// their mirrored copies.
class TScreenshotBrushPickup : public TBrushPickupProgram {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X display (platform " << QGuiApplication::platformName().toStdString()
                         << ")";
        TBrushPickupProgram::SetUp();
    }
};

TEST_F(TScreenshotBrushPickup, aPolygonBeingEnteredWithItsSymmetricCopies) {
    QString shot;
    bool stillEntering = false;
    EXPECT_EQ(runWithPicture([&](TMainForm& form) {
                  form.resize(1100, 700);
                  waitFor(200);
                  qvtest::expectAllWindowsOnScreen();
                  TProject& project = *getCurrentProject();
                  project.getSymmetry().setCenter(TFloatPoint::from(kWidth / 2.0, kHeight / 2.0));
                  project.getSymmetry().setSymmetryType(TSymmetryType::stXMirror);
                  project.getSymmetry().setEnabled(true);
                  TDrawingAreaFrame* view = form.getProjects().getWorkView();
                  QWidget* box = view->getPaintBox();
                  box->setFocus();
                  QTest::keyClick(box, Qt::Key_B, Qt::AltModifier);
                  waitFor(80);
                  for (const TPoint& p : {TPoint{4, 4}, TPoint{16, 6}, TPoint{12, 20}})
                      click(view, p);
                  QTest::mouseMove(box, canvasPoint(view, 6, 26));
                  waitFor(300);
                  stillEntering = activeTool() == T::tlPolygonalBrushPickup;
                  const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
                  const QString folder = qEnvironmentVariableIsSet("QV_SCREENSHOT_DIR")
                                             ? qEnvironmentVariable("QV_SCREENSHOT_DIR")
                                             : QDir::currentPath();
                  QDir().mkpath(folder);
                  shot = QDir(folder).filePath(QStringLiteral("mainwindow-polygon-pickup.png"));
                  screen.save(shot);
                  // Escape leaves the polygon without a pickup.
                  QTest::keyClick(box, Qt::Key_Escape);
                  waitFor(80);
              }),
              0);
    EXPECT_TRUE(stillEntering);
    EXPECT_TRUE(QFile::exists(shot));
}

} // namespace qvtest_brush_pickup_ui
