// The pixel transformation tools in the real main window: started by Ctrl+T
// and from the Edit menu, a handle dragged with the mouse, finished with
// Enter or cancelled with Esc, and the result compared with an independent
// mapping of the selected pixels; Ctrl+Z takes every byte back.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QScreen>
#include <QTest>

#include <cmath>
#include <cstdint>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "appframe/apKeyboardShortCuts.h"
#include "canvas/ui/apDrawingAreaFrame.h"
#include "core/apBooleanMap.h"
#include "document/history/hiOperationHistory.h"
#include "document/project/prProject.h"
#include "document/selection/apFloatingPixelDefinition.h"
#include "document/selection/apFloatingSelectionUtils.h"
#include "document/selection/apPixelSelection.h"
#include "mainwindow/ui/apMainForm.h"
#include "mainwindow/ui/apMainFormProjects.h"
#include "pixeldata/apFrame.h"
#include "support/qvMainWindowProgramTest.h"
#include "support/qvScreenshotPlacement.h"
#include "support/qvUiWait.h"
#include "tools/apAbstractFourPointPixelTransformationTool.h"
#include "tools/framework/apCanvasTool.h"
#include "tools/framework/apToolManager.h"

using namespace qv;

// Named rather than anonymous: the test files of a program may be compiled together.
namespace qvtest_pixel_transformation_ui {

using T = TToolIdentifier;
using THandle = TFourPointTransformation::THandleType;
using qvtest::waitFor;

// Size of the picture written by SetUp. at() and maskBits assume the frame is exactly this wide.
constexpr int32_t kPictureWidth = 40;
constexpr int32_t kPictureHeight = 30;

// Gives tlUndefined when no tool is active.
T activeToolId() {
    const TCanvasTool* tool = getToolManager()->getActiveTool(true);
    return tool ? tool->getId() : T::tlUndefined;
}

// dynamic_cast yields null when the active tool is not a four-point transformation tool, and the
// tests assert on that.
TAbstractFourPointPixelTransformationTool* transformationTool() {
    return dynamic_cast<TAbstractFourPointPixelTransformationTool*>(getToolManager()->getActiveTool(true));
}

// All indices of the selected indexed-colour frame, row by row, in the layout at() reads.
std::vector<uint8_t> framePixels(const TProject& project) {
    const TFrame& frame = *project.getSelectedFramePlane(TFrameContainerType::fctIndexedColor);
    std::vector<uint8_t> result;
    for (int32_t y = 0; y < frame.getHeight(); ++y)
        for (int32_t x = 0; x < frame.getWidth(); ++x)
            result.push_back(frame.getPixel(x, y));
    return result;
}

// Row-major like framePixels. Every bit is false when the selection is inactive or has no map.
std::vector<bool> maskBits(const TProject& project) {
    std::vector<bool> result;
    const TPixelSelection& selection = project.getPixelSelection();
    const TBooleanMap* map = selection.getMap();
    for (int32_t y = 0; y < kPictureHeight; ++y)
        for (int32_t x = 0; x < kPictureWidth; ++x)
            result.push_back(selection.getActive() && map != nullptr && map->getValue(x, y));
    return result;
}

// Index y * 40 + x; for example, (8, 6) is element 248.
uint8_t at(const std::vector<uint8_t>& pixels, int32_t x, int32_t y) {
    return pixels[size_t(y) * kPictureWidth + size_t(x)];
}

// The user's rectangle selection (no selection tool is in the toolbox yet).
void selectRectangle(TProject& project, const TRectangle& area) {
    // Makes sure a selection exists, then replaces its mask with just the given area and backs the
    // selection up.
    TPixelSelectionUtil::ensurePixelSelection(project, false);
    TPixelSelection& selection = project.getPixelSelection();
    selection.getMap()->clear();
    selection.getMap()->fill(area, true);
    project.backupPixelSelection();
}

// Adds no half pixel: callers already pass pixel centres such as 17.5.
QPoint boxPoint(TDrawingAreaFrame* view, const TFloatPoint& projectPos) {
    const TPoint canvas = view->projectToCanvas(projectPos);
    return QPoint(canvas.x, canvas.y);
}

// One intermediate move at the midpoint between from and to, so the tool sees movement while the
// button is held before the release at to.
void mouseDrag(TDrawingAreaFrame* view, const TFloatPoint& from, const TFloatPoint& to) {
    QWidget* box = view->getPaintBox();
    QTest::mouseMove(box, boxPoint(view, from));
    waitFor(30);
    QTest::mousePress(box, Qt::LeftButton, Qt::NoModifier, boxPoint(view, from));
    QTest::mouseMove(box, boxPoint(view, from.median(to)));
    QTest::mouseMove(box, boxPoint(view, to));
    QTest::mouseRelease(box, Qt::LeftButton, Qt::NoModifier, boxPoint(view, to));
    waitFor(80);
}

// The 100 ms wait lets the shortcut's work finish before the caller reads history or pixels.
void key(QWidget* target, Qt::Key keyCode, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(target, keyCode, modifiers);
    waitFor(100);
}

class TPixelTransformationProgram : public qvtest::TMainWindowProgramTest {
protected:
    TPixelTransformationProgram() : TMainWindowProgramTest("qv_pixtrans") {}
    void SetUp() override {
        TMainWindowProgramTest::SetUp();
        // Pixel value 20 + (x*5 + y*11 + (x*y)%7) % 200 lies in 20..219 and varies from pixel to
        // pixel, so a misplaced pixel is caught. For example, (8, 6): 40 + 66 + 48%7 = 112, giving
        // index 132.
        QImage picture(kPictureWidth, kPictureHeight, QImage::Format_Indexed8);
        QList<QRgb> colours;
        for (int i = 0; i < 256; ++i)
            colours.push_back(qRgb(i, 255 - i, (i * 7) & 255));
        picture.setColorTable(colours);
        for (int y = 0; y < kPictureHeight; ++y)
            for (int x = 0; x < kPictureWidth; ++x)
                picture.setPixel(x, y, uint(20 + (x * 5 + y * 11 + (x * y) % 7) % 200));
        ASSERT_TRUE(picture.save(QString::fromStdString(FPicture), "PNG"));
    }

    // Wraps runWithPicture for every test in this file.
    int run(const std::function<void(TMainForm&, TProject&, TDrawingAreaFrame*)>& body) {
        return runWithPicture([&](TMainForm& form) {
            TProject& project = *getCurrentProject();
            TDrawingAreaFrame* view = form.getProjects().getWorkView();
            // Zoom 8 centred on the picture, so handle positions fall well inside the paint box;
            // the focus on the paint box routes the key clicks to the canvas.
            view->setZoomFactorAndCenter(8.0f, project.getSizeAsRectangle().getCenter());
            waitFor(100);
            view->getPaintBox()->setFocus();
            body(form, project, view);
        });
    }
};

// What came of the run, read after the program ended.
struct TScaleRun {
    // Frame snapshots at each stage: before the tool, after the cut, after Enter, after Ctrl+Z,
    // and after Esc.
    std::vector<uint8_t> original, cut, finished, undone, cancelled;
    std::vector<bool> maskFinished, maskUndone;
    T afterCtrlT = T::tlUndefined, afterEnter = T::tlUndefined, afterNoSelection = T::tlUndefined;
    bool noSelectionMenuEnabled = false;
    // History positions at each stage; the checks compare them with start and afterCut.
    int32_t start = 0, afterCut = 0, afterDrag = 0, afterUndoDrag = 0, afterRefusedUndo = 0, afterFinish = 0,
            afterUndo = 0, afterCancel = 0;
    TFloatPoint cornerAfterDrag = TFloatPoint::asEmpty(), cornerAfterUndo = TFloatPoint::asEmpty(),
                cornerAfterSecondDrag = TFloatPoint::asEmpty(),
                topLeftAfterSecondDrag = TFloatPoint::asEmpty();
    // Defaults to true, so if the run never gets to read it, EXPECT_FALSE fails.
    bool floatingAfterFinish = true;
};

// Left 8, top 6, width 10, height 8: pixels 8..17 by 6..13. The corner handles sit on the pixel
// centres 8.5 and 17.5, and 6.5 and 13.5.
constexpr TRectangle kSelected{8, 6, 10, 8};

TEST_F(TPixelTransformationProgram, ctrlTScalesTheSelectionByACornerDragEnterPlacesItAndCtrlZTakesItBack) {
    TScaleRun r;
    EXPECT_EQ(run([&](TMainForm& form, TProject& project, TDrawingAreaFrame* view) {
                  QWidget* box = view->getPaintBox();
                  TOperationHistory& history = project.getOperationHistory();
                  r.original = framePixels(project);

                  // With nothing selected the scale tool does not start.
                  QAction* scale = form.findAction("miScaleSelection");
                  r.noSelectionMenuEnabled = scale != nullptr && scale->isEnabled();
                  if (scale != nullptr) scale->trigger();
                  waitFor(100);
                  r.afterNoSelection = activeToolId();

                  selectRectangle(project, kSelected);
                  r.start = history.getPosition();
                  key(box, Qt::Key_T, Qt::ControlModifier);
                  r.afterCtrlT = activeToolId();
                  r.afterCut = history.getPosition();
                  r.cut = framePixels(project);
                  TAbstractFourPointPixelTransformationTool* tool = transformationTool();
                  ASSERT_NE(tool, nullptr);
                  TFourPointTransformation& t = tool->getHandler().getTransformation();

                  // The bottom-right corner 6 pixels right and 4 down.
                  mouseDrag(view, TFloatPoint{17.5, 13.5}, TFloatPoint{23.5, 17.5});
                  r.afterDrag = history.getPosition();
                  r.cornerAfterDrag = t.getPosition(THandle::hetBottomRight);
                  // Undo steps back through the drag, never past the cut.
                  key(box, Qt::Key_Z, Qt::ControlModifier);
                  r.afterUndoDrag = history.getPosition();
                  r.cornerAfterUndo = t.getPosition(THandle::hetBottomRight);
                  key(box, Qt::Key_Z, Qt::ControlModifier);
                  r.afterRefusedUndo = history.getPosition();

                  // Same drag again, so Enter places the 16 x 12 result checked below.
                  mouseDrag(view, TFloatPoint{17.5, 13.5}, TFloatPoint{23.5, 17.5});
                  r.topLeftAfterSecondDrag = t.getPosition(THandle::hetTopLeft);
                  r.cornerAfterSecondDrag = t.getPosition(THandle::hetBottomRight);
                  key(box, Qt::Key_Return);
                  r.afterEnter = activeToolId();
                  r.afterFinish = history.getPosition();
                  r.finished = framePixels(project);
                  r.maskFinished = maskBits(project);
                  r.floatingAfterFinish = project.getFloatingPixelDefinition() != nullptr &&
                                          project.getFloatingPixelDefinition()->isActive();

                  // A single undo after Enter is expected to restore both the pixels and the mask.
                  key(box, Qt::Key_Z, Qt::ControlModifier);
                  r.afterUndo = history.getPosition();
                  r.undone = framePixels(project);
                  r.maskUndone = maskBits(project);

                  // Started again and cancelled with Esc: nothing stays.
                  key(box, Qt::Key_T, Qt::ControlModifier);
                  // A drag inward before Esc, so the cancel has a changed transformation to drop.
                  mouseDrag(view, TFloatPoint{17.5, 13.5}, TFloatPoint{12.5, 9.5});
                  key(box, Qt::Key_Escape);
                  r.afterCancel = history.getPosition();
                  r.cancelled = framePixels(project);
              }),
              0);

    EXPECT_TRUE(r.noSelectionMenuEnabled);
    EXPECT_EQ(r.afterNoSelection, T::tlPaintContinuous);
    EXPECT_EQ(r.afterCtrlT, T::tlFourPointPixelTransformation);
    EXPECT_EQ(r.afterCut, r.start + 1) << "the cut is one step";
    ASSERT_EQ(r.original.size(), size_t(kPictureWidth) * kPictureHeight);
    ASSERT_EQ(r.cut.size(), r.original.size());
    // The cut leaves one fill colour in the selected area and nothing else changed.
    const uint8_t fill = at(r.cut, kSelected.left, kSelected.top);
    for (int32_t y = 0; y < kPictureHeight; ++y)
        for (int32_t x = 0; x < kPictureWidth; ++x)
            ASSERT_EQ(at(r.cut, x, y), kSelected.isInArea(x, y) ? fill : at(r.original, x, y))
                << x << "," << y;

    EXPECT_EQ(r.afterDrag, r.afterCut + 1);
    EXPECT_TRUE(r.cornerAfterDrag.equals(TFloatPoint{23.5, 17.5}, 1e-9));
    EXPECT_EQ(r.afterUndoDrag, r.afterCut);
    EXPECT_TRUE(r.cornerAfterUndo.equals(TFloatPoint{17.5, 13.5}, 1e-9));
    EXPECT_EQ(r.afterRefusedUndo, r.afterCut);
    EXPECT_TRUE(r.topLeftAfterSecondDrag.equals(TFloatPoint{8.5, 6.5}, 1e-9))
        << r.topLeftAfterSecondDrag.Fx << "," << r.topLeftAfterSecondDrag.Fy;
    EXPECT_TRUE(r.cornerAfterSecondDrag.equals(TFloatPoint{23.5, 17.5}, 1e-9))
        << r.cornerAfterSecondDrag.Fx << "," << r.cornerAfterSecondDrag.Fy;

    // Finished: one step over the start, the tool gone, no floating selection.
    EXPECT_EQ(r.afterEnter, T::tlPaintContinuous);
    EXPECT_EQ(r.afterFinish, r.start + 1);
    EXPECT_FALSE(r.floatingAfterFinish);
    // The independent mapping: the 10 x 8 source stretched onto 16 x 12 by
    // the ratio of distances, nearest source pixel.
    const TRectangle scaled{8, 6, 16, 12};
    ASSERT_EQ(r.finished.size(), r.original.size());
    for (int32_t y = 0; y < kPictureHeight; ++y)
        for (int32_t x = 0; x < kPictureWidth; ++x) {
            uint8_t expected = at(r.original, x, y);
            if (scaled.isInArea(x, y)) {
                // u maps target columns 0..15 onto source columns 0..9; for example, x = 23 gives
                // u = 9, source column 17, and x = 13 gives u = 3, source column 11. 3k/5 and
                // 7k/11 are never a half, so the rounding has no ties.
                const double u = 9.0 * (x - scaled.left) / 15.0;
                const double v = 7.0 * (y - scaled.top) / 11.0;
                expected = at(r.original, kSelected.left + int32_t(std::round(u)),
                              kSelected.top + int32_t(std::round(v)));
            } else if (kSelected.isInArea(x, y)) {
                expected = fill;
            }
            EXPECT_EQ(at(r.finished, x, y), expected) << x << "," << y;
            EXPECT_EQ(r.maskFinished[size_t(y) * kPictureWidth + size_t(x)], scaled.isInArea(x, y))
                << "mask " << x << "," << y;
        }

    // Ctrl+Z: every byte and the selection as before the tool.
    EXPECT_EQ(r.afterUndo, r.start);
    EXPECT_EQ(r.undone, r.original);
    for (int32_t y = 0; y < kPictureHeight; ++y)
        for (int32_t x = 0; x < kPictureWidth; ++x)
            EXPECT_EQ(r.maskUndone[size_t(y) * kPictureWidth + size_t(x)], kSelected.isInArea(x, y))
                << "mask " << x << "," << y;

    // Esc took the cut back and left no step.
    EXPECT_EQ(r.afterCancel, r.start);
    EXPECT_EQ(r.cancelled, r.original);
}

// Ctrl+C while the scaling runs copies the scaled pixels: other programs get
// the scaled picture, Ctrl+X ends the tool, and Ctrl+V brings the scaled
// pixels back as a floating selection.
TEST_F(TPixelTransformationProgram, copyAndCutWhileScalingTakeTheScaledPixels) {
    std::vector<uint8_t> original;
    QImage offered;
    T afterCopy = T::tlUndefined, afterCut = T::tlUndefined;
    TPoint pastedSize{};
    std::vector<uint8_t> pasted;
    std::vector<QRgb> palette;
    EXPECT_EQ(run([&](TMainForm&, TProject& project, TDrawingAreaFrame* view) {
                  QWidget* box = view->getPaintBox();
                  original = framePixels(project);
                  const TFrame& frame = *project.getSelectedFramePlane(TFrameContainerType::fctIndexedColor);
                  // The frame's own palette, so the clipboard image can be compared in RGB.
                  for (int i = 0; i < 256; ++i) {
                      const TRGBTableEntry e = frame.getRgbTableEntry(i);
                      palette.push_back(qRgb(e.red, e.green, e.blue));
                  }
                  selectRectangle(project, kSelected);
                  key(box, Qt::Key_T, Qt::ControlModifier);
                  mouseDrag(view, TFloatPoint{17.5, 13.5}, TFloatPoint{23.5, 17.5});
                  // Cleared first, so any image found afterwards comes from this Ctrl+C.
                  QGuiApplication::clipboard()->clear();
                  key(box, Qt::Key_C, Qt::ControlModifier);
                  afterCopy = activeToolId();
                  if (const QMimeData* data = QGuiApplication::clipboard()->mimeData())
                      offered = QImage::fromData(data->data(QStringLiteral("image/png")));
                  key(box, Qt::Key_X, Qt::ControlModifier);
                  afterCut = activeToolId();
                  // The paste follows the cut, which ended the tool.
                  key(box, Qt::Key_V, Qt::ControlModifier);
                  const TFloatingPixelDefinition* floating = project.getFloatingPixelDefinition();
                  if (floating != nullptr && floating->isActive()) {
                      pastedSize = floating->getSize();
                      // The pasted indices come from the first layer of the floating pixel data.
                      const TFrame& layer = *floating->getPixelData()
                                                 ->getLayers()
                                                 .front()
                                                 ->getFrameProvider()
                                                 ->getSourceFramePlanes()
                                                 ->getFrame(TFrameContainerType::fctIndexedColor, 1);
                      for (int32_t y = 0; y < layer.getHeight(); ++y)
                          for (int32_t x = 0; x < layer.getWidth(); ++x)
                              pasted.push_back(layer.getPixel(x, y));
                  }
              }),
              0);
    EXPECT_EQ(afterCopy, T::tlFourPointPixelTransformation) << "a copy leaves the tool running";
    EXPECT_NE(afterCut, T::tlFourPointPixelTransformation) << "a cut ends it";
    // The independent mapping of the scaling test: 10 x 8 stretched onto 16 x 12.
    const TRectangle scaled{8, 6, 16, 12};
    // Same mapping as the scaling test, with x and y relative to the 16 x 12 result.
    auto expectedIndex = [&](int32_t x, int32_t y) {
        const double u = 9.0 * x / 15.0;
        const double v = 7.0 * y / 11.0;
        return at(original, kSelected.left + int32_t(std::round(u)), kSelected.top + int32_t(std::round(v)));
    };
    ASSERT_EQ(offered.width(), scaled.width);
    ASSERT_EQ(offered.height(), scaled.height);
    for (int32_t y = 0; y < scaled.height; ++y)
        for (int32_t x = 0; x < scaled.width; ++x)
            ASSERT_EQ(offered.pixel(x, y), palette[expectedIndex(x, y)] | 0xFF000000u) << x << "," << y;
    ASSERT_EQ(pastedSize.x, scaled.width);
    ASSERT_EQ(pastedSize.y, scaled.height);
    for (int32_t y = 0; y < scaled.height; ++y)
        for (int32_t x = 0; x < scaled.width; ++x)
            ASSERT_EQ(pasted[size_t(y * scaled.width + x)], expectedIndex(x, y)) << x << "," << y;
}

// Edit > Rotate Selection, a quarter turn clockwise by ninety presses of the
// one-degree key, Enter: the 4 x 4 pixels and their mask turned, one undo
// step, no handle steps left.
TEST_F(TPixelTransformationProgram, rotateSelectionTurnsFourByFourPixelsAQuarterAndUndoesAsOneStep) {
    // Pixels 10..13 by 10..13.
    const TRectangle square{10, 10, 4, 4};
    std::vector<uint8_t> original, turned, undone;
    std::vector<bool> mask;
    T afterMenu = T::tlUndefined, afterEnter = T::tlUndefined;
    int32_t start = 0, afterFinish = 0, afterUndo = 0, stepsWhileTurning = 0;
    EXPECT_EQ(run([&](TMainForm& form, TProject& project, TDrawingAreaFrame* view) {
                  QWidget* box = view->getPaintBox();
                  TOperationHistory& history = project.getOperationHistory();
                  original = framePixels(project);
                  selectRectangle(project, square);
                  start = history.getPosition();
                  QAction* rotate = form.findAction("miRotateSelection");
                  ASSERT_NE(rotate, nullptr);
                  rotate->trigger();
                  waitFor(100);
                  afterMenu = activeToolId();
                  const int32_t cut = history.getPosition();
                  // Ninety presses sent back to back, followed by a single wait.
                  for (int i = 0; i < 90; ++i)
                      QTest::keyClick(box, Qt::Key_Right, Qt::ControlModifier);
                  waitFor(100);
                  // History steps added by the presses alone, counted from the position after the
                  // cut.
                  stepsWhileTurning = history.getPosition() - cut;
                  key(box, Qt::Key_Return);
                  afterEnter = activeToolId();
                  afterFinish = history.getPosition();
                  turned = framePixels(project);
                  mask = maskBits(project);
                  key(box, Qt::Key_Z, Qt::ControlModifier);
                  afterUndo = history.getPosition();
                  undone = framePixels(project);
              }),
              0);
    EXPECT_EQ(afterMenu, T::tlRotatePixels);
    EXPECT_EQ(stepsWhileTurning, 90) << "each key press is a step while the tool runs";
    EXPECT_EQ(afterEnter, T::tlPaintContinuous);
    // Enter folds the cut and the 90 handle steps into one step.
    EXPECT_EQ(afterFinish, start + 1) << "one combined step, the handle steps gone";
    ASSERT_EQ(turned.size(), size_t(kPictureWidth) * kPictureHeight);
    // A clockwise quarter turn on the screen, written independently: the
    // target pixel (i, j) of the square takes the source pixel (j, 3 - i).
    for (int32_t y = 0; y < kPictureHeight; ++y)
        for (int32_t x = 0; x < kPictureWidth; ++x) {
            uint8_t expected = at(original, x, y);
            if (square.isInArea(x, y)) {
                const int32_t i = x - square.left, j = y - square.top;
                // For example, target (0, 0) takes source (0, 3), the bottom-left pixel, which is
                // what a clockwise turn puts at the top-left.
                expected = at(original, square.left + j, square.top + 3 - i);
            }
            EXPECT_EQ(at(turned, x, y), expected) << x << "," << y;
            EXPECT_EQ(mask[size_t(y) * kPictureWidth + size_t(x)], square.isInArea(x, y))
                << "mask " << x << "," << y;
        }
    EXPECT_EQ(afterUndo, start);
    EXPECT_EQ(undone, original);
}

// Every transformation entry of the Edit menu on the selected 10 x 8 pixels:
// the entry starts its tool, one handle drag of the mouse (what the tool's
// handles allow), Enter places the pixels and transforms the selection mask,
// Ctrl+Z takes every byte and the mask back in one step.
struct TEntryCase {
    const char* action;
    T tool;
    TFloatPoint from, to;
    // Where the drag leaves the corners that stand for the source's
    // top-left, top-right and bottom-left pixel centres.
    TFloatPoint topLeft, topRight, bottomLeft;
};

// What one case produced, kept for the checks made after the program ends.
struct TEntryRun {
    T afterMenu = T::tlUndefined, afterEnter = T::tlUndefined;
    TFloatPoint topLeft = TFloatPoint::asEmpty(), topRight = TFloatPoint::asEmpty(),
                bottomLeft = TFloatPoint::asEmpty();
    std::vector<uint8_t> cut, finished, undone;
    std::vector<bool> maskFinished, maskUndone;
    int32_t start = 0, afterFinish = 0, afterUndo = 0;
};

// The source pixel nearest to the inverse of the affine map that takes the
// source's pixel centres (0, 0), (w - 1, 0) and (0, h - 1) onto the three
// corners; false for a target pixel whose centre lies outside the source.
bool sourceOf(const TEntryCase& c, const TRectangle& source, int32_t x, int32_t y, TPoint& result) {
    // a and b are the edge vectors from the top-left corner to the top-right and bottom-left
    // corners; p is the target pixel's centre relative to the top-left corner.
    const double ax = c.topRight.Fx - c.topLeft.Fx, ay = c.topRight.Fy - c.topLeft.Fy;
    const double bx = c.bottomLeft.Fx - c.topLeft.Fx, by = c.bottomLeft.Fy - c.topLeft.Fy;
    const double px = x + 0.5 - c.topLeft.Fx, py = y + 0.5 - c.topLeft.Fy;
    const double det = ax * by - ay * bx;
    // Cramer's rule solves p = s*a + t*b, and s and t are scaled to source pixel steps. Scale
    // case: a = (13, 0), b = (0, 11), det = 143; target (17, 13) gives p = (13, 11), u = 9, v = 7,
    // source (17, 13).
    const double u = (px * by - py * bx) / det * (source.width - 1);
    const double v = (ax * py - ay * px) / det * (source.height - 1);
    constexpr double eps = 1e-6;
    // The epsilon keeps centres lying exactly on the edge of the source inside.
    if (u < -eps || v < -eps || u > source.width - 1 + eps || v > source.height - 1 + eps) return false;
    result = TPoint{source.left + int32_t(std::lround(u)), source.top + int32_t(std::lround(v))};
    return true;
}

TEST_F(TPixelTransformationProgram, eachEditEntryTransformsTheSelectionByAHandleDragAndUndoesInOneStep) {
    // The selection's corners sit on the pixel centres 8.5 .. 17.5 and 6.5 .. 13.5.
    // Extents of an odd count of pixel steps keep every source position off a half.
    const TEntryCase cases[] = {
        // The top-right corner out to (21.5, 2.5): 14 x 12 pixels.
        {"miFreeTransformSelection",
         T::tlFourPointPixelTransformation,
         {17.5, 6.5},
         {21.5, 2.5},
         {8.5, 2.5},
         {21.5, 2.5},
         {8.5, 13.5}},
        // Dragged round the centre (13, 10) from its right to below it: a quarter turn.
        {"miRotateSelection",
         T::tlRotatePixels,
         {20.5, 10.0},
         {13.0, 17.5},
         {16.5, 5.5},
         {16.5, 14.5},
         {9.5, 5.5}},
        // The top-left corner out to (4.5, 2.5): 14 x 12 pixels.
        {"miScaleSelection", T::tlScalePixels, {8.5, 6.5}, {4.5, 2.5}, {4.5, 2.5}, {17.5, 2.5}, {4.5, 13.5}},
        // The middle of the bottom edge 7 to the right: each row one pixel further.
        {"miSkewSelection",
         T::tlSkewPixels,
         {13.0, 13.5},
         {20.0, 13.5},
         {8.5, 6.5},
         {17.5, 6.5},
         {15.5, 13.5}},
    };
    std::vector<uint8_t> original;
    std::vector<TEntryRun> runs(std::size(cases));
    EXPECT_EQ(run([&](TMainForm& form, TProject& project, TDrawingAreaFrame* view) {
                  QWidget* box = view->getPaintBox();
                  TOperationHistory& history = project.getOperationHistory();
                  original = framePixels(project);
                  // Each case reselects the same rectangle and relies on the previous case's undo
                  // having restored the picture and the mask.
                  for (size_t i = 0; i < std::size(cases); ++i) {
                      const TEntryCase& c = cases[i];
                      TEntryRun& r = runs[i];
                      selectRectangle(project, kSelected);
                      r.start = history.getPosition();
                      QAction* entry = form.findAction(c.action);
                      ASSERT_NE(entry, nullptr) << c.action;
                      entry->trigger();
                      waitFor(100);
                      r.afterMenu = activeToolId();
                      r.cut = framePixels(project);
                      TAbstractFourPointPixelTransformationTool* tool = transformationTool();
                      ASSERT_NE(tool, nullptr) << c.action;
                      const TFourPointTransformation& t = tool->getHandler().getTransformation();
                      mouseDrag(view, c.from, c.to);
                      // The corners are read before Enter, while the tool still holds its
                      // transformation.
                      r.topLeft = t.getPosition(THandle::hetTopLeft);
                      r.topRight = t.getPosition(THandle::hetTopRight);
                      r.bottomLeft = t.getPosition(THandle::hetBottomLeft);
                      key(box, Qt::Key_Return);
                      r.afterEnter = activeToolId();
                      r.afterFinish = history.getPosition();
                      r.finished = framePixels(project);
                      r.maskFinished = maskBits(project);
                      key(box, Qt::Key_Z, Qt::ControlModifier);
                      r.afterUndo = history.getPosition();
                      r.undone = framePixels(project);
                      r.maskUndone = maskBits(project);
                  }
              }),
              0);
    ASSERT_EQ(original.size(), size_t(kPictureWidth) * kPictureHeight);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const TEntryCase& c = cases[i];
        const TEntryRun& r = runs[i];
        SCOPED_TRACE(c.action);
        EXPECT_EQ(r.afterMenu, c.tool);
        auto near = [](const TFloatPoint& a, const TFloatPoint& b) { return a.equals(b, 1e-6); };
        ASSERT_TRUE(near(r.topLeft, c.topLeft)) << r.topLeft.Fx << "," << r.topLeft.Fy;
        ASSERT_TRUE(near(r.topRight, c.topRight)) << r.topRight.Fx << "," << r.topRight.Fy;
        ASSERT_TRUE(near(r.bottomLeft, c.bottomLeft)) << r.bottomLeft.Fx << "," << r.bottomLeft.Fy;
        EXPECT_EQ(r.afterEnter, T::tlPaintContinuous);
        EXPECT_EQ(r.afterFinish, r.start + 1) << "one step: the cut, the drag and the placing";
        ASSERT_EQ(r.finished.size(), original.size());
        ASSERT_EQ(r.cut.size(), original.size());
        // Read from this case's cut, since each entry makes its own cut.
        const uint8_t fill = at(r.cut, kSelected.left, kSelected.top);
        int32_t covered = 0;
        for (int32_t y = 0; y < kPictureHeight; ++y)
            for (int32_t x = 0; x < kPictureWidth; ++x) {
                TPoint source{};
                // Inside the mapped area a pixel takes its nearest source pixel; elsewhere old
                // selected pixels keep the fill and all other pixels are unchanged.
                const bool inside = sourceOf(c, kSelected, x, y, source);
                covered += inside ? 1 : 0;
                const uint8_t expected = inside                     ? at(original, source.x, source.y)
                                         : kSelected.isInArea(x, y) ? fill
                                                                    : at(original, x, y);
                EXPECT_EQ(at(r.finished, x, y), expected) << x << "," << y;
                EXPECT_EQ(r.maskFinished[size_t(y) * kPictureWidth + size_t(x)], inside)
                    << "mask " << x << "," << y;
            }
        // At least the 80 source pixels are covered.
        EXPECT_GE(covered, kSelected.width * kSelected.height) << "the mapping covers at least the source";
        EXPECT_EQ(r.afterUndo, r.start);
        EXPECT_EQ(r.undone, original);
        for (int32_t y = 0; y < kPictureHeight; ++y)
            for (int32_t x = 0; x < kPictureWidth; ++x)
                EXPECT_EQ(r.maskUndone[size_t(y) * kPictureWidth + size_t(x)], kSelected.isInArea(x, y))
                    << "mask " << x << "," << y;
    }
}

class TScreenshotPixelTransformation : public TPixelTransformationProgram {
protected:
    void SetUp() override {
        // The screenshot needs the X11 platform; on any other platform the test is skipped before
        // the program starts.
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X display (platform " << QGuiApplication::platformName().toStdString()
                         << ")";
        TPixelTransformationProgram::SetUp();
    }
};

// A selection of 12 x 10 pixels turned by 30 degrees, once by the rotation
// tool (its one handle, the reference point, in the middle) and once by the
// free transformation (Ctrl+T: the corner and edge handles turned with the
// pixels): the turned pixels float over the hole they left (in the
// background colour), inside the turned selection outline, and the status
// bar shows the angle. Esc drops the turn and leaves the picture as it was.
TEST_F(TScreenshotPixelTransformation, aSelectionBeingRotated) {
    // Screenshots go to QV_SCREENSHOT_DIR when it is set, otherwise to the current directory,
    // which is created if missing.
    const QString folder = qEnvironmentVariableIsSet("QV_SCREENSHOT_DIR")
                               ? qEnvironmentVariable("QV_SCREENSHOT_DIR")
                               : QDir::currentPath();
    QDir().mkpath(folder);
    struct TShot {
        const char* action;
        const char* file;
        T tool;
        T whileTurning = T::tlUndefined;
        std::vector<uint8_t> cancelled;
    };
    TShot shots[] = {{"miRotateSelection", "mainwindow-rotate-selection.png", T::tlRotatePixels, T::tlUndefined, {}},
                     {"miFreeTransformSelection", "mainwindow-free-transform-rotated.png",
                      T::tlFourPointPixelTransformation, T::tlUndefined, {}}};
    std::vector<uint8_t> original;
    EXPECT_EQ(run([&](TMainForm& form, TProject& project, TDrawingAreaFrame* view) {
                  // A fixed window size, checked to lie on screen, gives comparable pictures.
                  form.resize(1100, 700);
                  waitFor(200);
                  qvtest::expectAllWindowsOnScreen();
                  view->setZoomFactorAndCenter(12.0f, project.getSizeAsRectangle().getCenter());
                  QWidget* box = view->getPaintBox();
                  box->setFocus();
                  original = framePixels(project);
                  for (TShot& shot : shots) {
                      // Pixels 14..25 by 10..19, reselected for each shot after the previous Esc.
                      selectRectangle(project, TRectangle{14, 10, 12, 10});
                      QAction* action = form.findAction(shot.action);
                      ASSERT_NE(action, nullptr);
                      action->trigger();
                      waitFor(100);
                      // Thirty one-degree presses make the 30-degree turn.
                      for (int i = 0; i < 30; ++i)
                          QTest::keyClick(box, Qt::Key_Right, Qt::ControlModifier);
                      waitFor(300);
                      shot.whileTurning = activeToolId();
                      // grabWindow(0) captures the whole screen.
                      QGuiApplication::primaryScreen()->grabWindow(0).toImage().save(
                          QDir(folder).filePath(QString::fromLatin1(shot.file)));
                      // Esc drops the turn; the frame read next must equal the original.
                      key(box, Qt::Key_Escape);
                      shot.cancelled = framePixels(project);
                  }
              }),
              0);
    for (const TShot& shot : shots) {
        EXPECT_EQ(shot.whileTurning, shot.tool) << shot.action;
        EXPECT_TRUE(QFile::exists(QDir(folder).filePath(QString::fromLatin1(shot.file)))) << shot.file;
        EXPECT_EQ(shot.cancelled, original) << shot.action << ": Esc leaves the picture as it was";
    }
}

} // namespace qvtest_pixel_transformation_ui
