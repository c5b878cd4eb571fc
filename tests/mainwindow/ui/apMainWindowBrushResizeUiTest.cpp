// The brush resize and bend tools in the real main window: a brush picked
// from the picture, the resize tool started by its key (Shift+Z), the corner
// dragged with the mouse and the brush compared with an independent stretch
// (and stamped on the canvas); the horizontal bend started from the Brush
// menu and dragged; neither change enters the history.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QMenuBar>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "canvas/ui/apDrawingAreaFrame.h"
#include "core/apRectangle.h"
#include "document/history/hiOperationHistory.h"
#include "document/project/prProject.h"
#include "mainwindow/apToolbox.h"
#include "mainwindow/ui/apMainForm.h"
#include "mainwindow/ui/apMainFormProjects.h"
#include "mainwindow/ui/apToolbox.h"
#include "pixeldata/apFrame.h"
#include "support/qvMainWindowProgramTest.h"
#include "support/qvMenuDriver.h"
#include "support/qvUiWait.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apCanvasTool.h"
#include "tools/framework/apToolManager.h"

using namespace qv;

namespace qvtest_brush_resize_ui {

using qvtest::waitFor;

// Size of the picture that SetUp writes. The stamp scan below also uses kRsWidth as the row stride
// of the flat pixel list that rsPixels returns, so both values must match the project picture.
constexpr int kRsWidth = 40;
constexpr int kRsHeight = 30;
// Index that fills the whole picture except the 8 x 8 patterned corner. Patch pixels are 40 + 9x +
// 3y, which runs from 40 to 124, so no patch pixel ever equals this ground index.
constexpr uint8_t kRsGround = 5;
// Zoom set on the work view. rsDragFromPointer multiplies project-pixel steps by it to get widget
// pixels: a drag of (4, 2) becomes (32, 16) on the paint box.
constexpr float kRsZoom = 8.0f;

// Row-major pixel block. at() indexes y * width + x with no bounds check. The defaulted ==
// compares width, height and pixels, so two blocks are equal only with the same size and the same
// content.
struct TRsBlock {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> pixels;
    uint8_t at(int32_t x, int32_t y) const { return pixels[size_t(y * width + x)]; }
    bool operator==(const TRsBlock&) const = default;
};

// Copies the current frame of the brush's indexed plane row by row into a block of the brush's own
// width and height.
TRsBlock rsBrushBlock(const TBitmapBrush& brush) {
    TRsBlock block{brush.getWidth(), brush.getHeight(), {}};
    const TFrame& frame = *brush.getCurrentFrame(TFrameContainerType::fctIndexedColor);
    for (int32_t y = 0; y < block.height; ++y)
        for (int32_t x = 0; x < block.width; ++x)
            block.pixels.push_back(frame.getPixel(x, y));
    return block;
}

// Target cell (x, y) takes source cell (x * w / W, y * h / H).
TRsBlock rsStretched(const TRsBlock& block, int32_t width, int32_t height) {
    TRsBlock result{width, height, {}};
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            result.pixels.push_back(block.at(x * block.width / width, y * block.height / height));
    return result;
}

// Flattens the project's selected indexed frame row by row, in the same layout as the index y *
// kRsWidth + x that the stamp scan uses.
std::vector<uint8_t> rsPixels(const TProject& project) {
    const TFrame& frame = *project.getSelectedFramePlane(TFrameContainerType::fctIndexedColor);
    std::vector<uint8_t> result;
    for (int32_t y = 0; y < frame.getHeight(); ++y)
        for (int32_t x = 0; x < frame.getWidth(); ++x)
            result.push_back(frame.getPixel(x, y));
    return result;
}

// Takes fractional project coordinates. Callers pass x.5 values to land on the centre of a project
// pixel.
QPoint rsCanvasPoint(TDrawingAreaFrame* view, double x, double y) {
    const TPoint c = view->projectToCanvas(TFloatPoint::from(x, y));
    return QPoint(c.x, c.y);
}

// Yields tlUndefined when the tool manager has no active tool.
TToolIdentifier rsActiveTool() {
    const TCanvasTool* tool = getToolManager()->getActiveTool(true);
    return tool ? tool->getId() : TToolIdentifier::tlUndefined;
}

// A press at the project position, a wait for the pointer the tool moved,
// then the drag by (dx, dy) project pixels from wherever the pointer is now
// and the release there.
void rsDragFromPointer(TDrawingAreaFrame* view, double x, double y, int32_t dx, int32_t dy) {
    QWidget* box = view->getPaintBox();
    QTest::mouseMove(box, rsCanvasPoint(view, x, y));
    waitFor(30);
    QTest::mousePress(box, Qt::LeftButton, Qt::NoModifier, rsCanvasPoint(view, x, y));
    waitFor(60);
    // mapFromGlobal turns the screen cursor position into paint-box coordinates, so the step below
    // is added to where the pointer actually is rather than to the press point.
    const QPoint pointer = box->mapFromGlobal(QCursor::pos());
    // Project-pixel offsets converted to widget pixels. The intermediate move at half the step
    // gives the tool a motion event before the final position.
    const QPoint step(int(dx * kRsZoom), int(dy * kRsZoom));
    QTest::mouseMove(box, pointer + step / 2);
    QTest::mouseMove(box, pointer + step);
    QTest::mouseRelease(box, Qt::LeftButton, Qt::NoModifier, pointer + step);
    waitFor(80);
}

class TBrushResizeProgram : public qvtest::TMainWindowProgramTest {
protected:
    TBrushResizeProgram() : TMainWindowProgramTest("qv_brushresize") {}
    void SetUp() override {
        TMainWindowProgramTest::SetUp();
        QImage picture(kRsWidth, kRsHeight, QImage::Format_Indexed8);
        QList<QRgb> colours;
        for (int i = 0; i < 256; ++i)
            colours.push_back(qRgb(i, (i * 5) & 255, 255 - i));
        picture.setColorTable(colours);
        // Ground first, then the 8 x 8 pattern over it. This leaves the plain region around (20,
        // 15) and (25, 20) free for the grab and the stamp.
        picture.fill(kRsGround);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                picture.setPixel(x, y, uint(40 + x * 9 + y * 3));
        ASSERT_TRUE(picture.save(QString::fromStdString(FPicture), "PNG"));
    }
};

// Filled inside the runWithPicture callback and checked only after it returns, so a failed ASSERT
// inside the callback leaves the remaining fields at their defaults.
struct TRsRun {
    TRsBlock picked, resized, bent;
    TToolIdentifier afterKey = TToolIdentifier::tlUndefined, afterResize = TToolIdentifier::tlUndefined,
                    afterMenu = TToolIdentifier::tlUndefined;
    bool bendEntryChosen = false;
    int32_t historyBefore = -1, historyAfter = -1;
    TBrushHandleType handleAfterResize = TBrushHandleType::bhtTopLeft;
    TRsBlock stampedBlock;
    std::vector<std::pair<std::string, TToolIdentifier>> entryTools;
};

TEST_F(TBrushResizeProgram, shiftZResizesThePickedBrushByADragAndTheMenuBendsIt) {
    TRsRun r;
    EXPECT_EQ(runWithPicture([&](TMainForm& form) {
                  TProject& project = *getCurrentProject();
                  TBitmapBrush& brush = *getCurrentBrush();
                  TDrawingAreaFrame* view = form.getProjects().getWorkView();
                  // From here on, one project pixel spans kRsZoom widget pixels. rsDragFromPointer
                  // depends on this when it converts its offsets.
                  view->setZoomFactorAndCenter(kRsZoom, project.getSizeAsRectangle().getCenter());
                  waitFor(100);
                  QWidget* box = view->getPaintBox();
                  form.activateWindow();
                  // The key clicks below are sent only once the window is active. The assert ends
                  // the callback if it never becomes active.
                  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));

                  // A 4 x 3 brush picked from the patterned corner.
                  QTest::mouseClick(form.getToolbox()->button(TToolboxButton::btnBrushPickTools),
                                    Qt::LeftButton);
                  waitFor(30);
                  // Drag from pixel (1, 2) to pixel (4, 4) covers columns 1..4 and rows 2..4,
                  // which gives the 4 x 3 brush asserted below.
                  QTest::mouseMove(box, rsCanvasPoint(view, 1.5, 2.5));
                  QTest::mousePress(box, Qt::LeftButton, Qt::NoModifier, rsCanvasPoint(view, 1.5, 2.5));
                  QTest::mouseMove(box, rsCanvasPoint(view, 3.5, 3.5));
                  QTest::mouseMove(box, rsCanvasPoint(view, 4.5, 4.5));
                  QTest::mouseRelease(box, Qt::LeftButton, Qt::NoModifier, rsCanvasPoint(view, 4.5, 4.5));
                  waitFor(80);
                  r.picked = rsBrushBlock(brush);
                  ASSERT_EQ(r.picked.width, 4);
                  ASSERT_EQ(r.picked.height, 3);

                  // Shift+Z, then the corner dragged 4 right and 2 down.
                  box->setFocus();
                  QTest::keyClick(box, Qt::Key_Z, Qt::ShiftModifier);
                  waitFor(100);
                  r.afterKey = rsActiveTool();
                  // Counts history entries before the resize, so a resize that added a step would
                  // show up as a difference.
                  r.historyBefore = project.getOperationHistory().getCount();
                  // Corner dragged 4 right and 2 down grows the 4 x 3 brush to 8 x 5, the size
                  // passed to rsStretched later.
                  rsDragFromPointer(view, 20.5, 15.5, 4, 2);
                  r.resized = rsBrushBlock(brush);
                  r.handleAfterResize = brush.handle.handleType;
                  r.afterResize = rsActiveTool();
                  r.historyAfter = project.getOperationHistory().getCount();

                  // Stamped on the plain part: the block shows the resized brush.
                  const std::vector<uint8_t> before = rsPixels(project);
                  QTest::mouseMove(box, rsCanvasPoint(view, 25.5, 20.5));
                  waitFor(20);
                  QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, rsCanvasPoint(view, 25.5, 20.5));
                  waitFor(60);
                  const std::vector<uint8_t> stamped = rsPixels(project);
                  // Bounding box of changed pixels, starting from an inverted box. right >= left
                  // holds only if at least one pixel changed.
                  int32_t left = kRsWidth, top = kRsHeight, right = -1, bottom = -1;
                  for (int32_t y = 0; y < kRsHeight; ++y)
                      for (int32_t x = 0; x < kRsWidth; ++x)
                          if (stamped[size_t(y * kRsWidth + x)] != before[size_t(y * kRsWidth + x)]) {
                              left = std::min(left, x), right = std::max(right, x);
                              top = std::min(top, y), bottom = std::max(bottom, y);
                          }
                  if (right >= left) {
                      // When nothing changed, stampedBlock stays 0 x 0 with no pixels, so the
                      // comparison with the 8 x 5 expected block fails.
                      r.stampedBlock = TRsBlock{right - left + 1, bottom - top + 1, {}};
                      for (int32_t y = top; y <= bottom; ++y)
                          for (int32_t x = left; x <= right; ++x)
                              r.stampedBlock.pixels.push_back(stamped[size_t(y * kRsWidth + x)]);
                  }

                  // The horizontal bend from the Brush menu: 5 right at the grab row.
                  r.bendEntryChosen =
                      qvtest::chooseMenuEntry(form.mainMenuBar, {"miBrush", "miBendBrushHorizontal"});
                  waitFor(100);
                  r.afterMenu = rsActiveTool();
                  // Horizontal-only drag: 5 project pixels right, none down.
                  rsDragFromPointer(view, 20.5, 15.5, 5, 0);
                  r.bent = rsBrushBlock(brush);

                  // The handle tools start from their entries; Esc leaves them.
                  for (const char* entry :
                       {"miBrushFreeTransform", "miSkewBrush", "miRotateBrushFree", "miBendBrushVertical"}) {
                      // Each handle tool is started from its entry and left with Escape before the
                      // next one. tlUndefined is recorded when an entry could not be chosen, which
                      // makes the comparison at the end fail.
                      const bool chosen = qvtest::chooseMenuEntry(form.mainMenuBar, {"miBrush", entry});
                      waitFor(80);
                      r.entryTools.push_back({entry, chosen ? rsActiveTool() : TToolIdentifier::tlUndefined});
                      box->setFocus();
                      QTest::keyClick(box, Qt::Key_Escape);
                      waitFor(80);
                  }
              }),
              0);

    EXPECT_EQ(r.afterKey, TToolIdentifier::tlResizeBrush);
    // The independent nearest-neighbour stretch of the picked 4 x 3 block, which both the resized
    // brush and the stamp must match.
    const TRsBlock expected = rsStretched(r.picked, 8, 5);
    EXPECT_EQ(r.resized.width, 8);
    EXPECT_EQ(r.resized.height, 5);
    EXPECT_EQ(r.resized, expected);
    EXPECT_EQ(r.handleAfterResize, TBrushHandleType::bhtCenter);
    EXPECT_EQ(r.historyAfter, r.historyBefore) << "the resize is not in the history";
    // After the drag the resize tool hands control to another tool.
    EXPECT_NE(r.afterResize, TToolIdentifier::tlResizeBrush);
    // No pixel of the picked patch is the ground colour, so the stamp shows all of it.
    EXPECT_EQ(r.stampedBlock, expected);

    EXPECT_TRUE(r.bendEntryChosen);
    EXPECT_EQ(r.afterMenu, TToolIdentifier::tlBendBrushHorizontal);
    // Bent 5 pixels: 5 wider, the grab row (the middle, 2) moved by all 5,
    // the first and last rows not at all.
    ASSERT_EQ(r.bent.width, 13);
    ASSERT_EQ(r.bent.height, 5);
    const std::vector<std::pair<std::string, TToolIdentifier>> tools = {
        {"miBrushFreeTransform", TToolIdentifier::tlFourPointBrushTransformation},
        {"miSkewBrush", TToolIdentifier::tlSkewBrush},
        {"miRotateBrushFree", TToolIdentifier::tlRotateBrush},
        {"miBendBrushVertical", TToolIdentifier::tlBendBrushVertical}};
    EXPECT_EQ(r.entryTools, tools);
    // Only rows 0, 2 and 4 are checked; rows 1 and 3 lie between the unmoved and the fully moved
    // rows.
    for (int32_t x = 0; x < 8; ++x) {
        EXPECT_EQ(r.bent.at(x, 0), expected.at(x, 0));
        EXPECT_EQ(r.bent.at(x + 5, 2), expected.at(x, 2));
        EXPECT_EQ(r.bent.at(x, 4), expected.at(x, 4));
    }
}

} // namespace qvtest_brush_resize_ui
