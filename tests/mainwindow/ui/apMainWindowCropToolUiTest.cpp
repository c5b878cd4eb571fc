// The crop tool in the real main window: picked from the toolbox and by its
// key, a rectangle dragged on the canvas with the mouse, a handle dragged,
// the crop confirmed with the finish key, the project's size and pixels
// compared with the dragged area cut out of the picture, and the whole crop
// taken back by one Ctrl+Z.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QList>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "appframe/apKeyboardShortCuts.h"
#include "canvas/ui/apDrawingAreaFrame.h"
#include "document/history/hiOperationHistory.h"
#include "document/project/prProject.h"
#include "mainwindow/apToolbox.h"
#include "mainwindow/ui/apDlgChooseDuplicatedKeyboardShortcut.h"
#include "mainwindow/ui/apMainForm.h"
#include "mainwindow/ui/apMainFormProjects.h"
#include "mainwindow/ui/apToolbox.h"
#include "pixeldata/apFrame.h"
#include "support/qvMainWindowProgramTest.h"
#include "support/qvUiWait.h"
#include "tools/apCropTool.h"
#include "tools/framework/apCanvasTool.h"
#include "tools/framework/apToolManager.h"
#include "toolwindows/ui/apDlgToolOptions.h"

using namespace qv;

namespace qvtest_crop_tool_ui {

using qvtest::waitFor;
using qvtest::waitUntil;

// The test picture is 48 by 32 pixels. Both undo checks expect the project to come back at exactly
// this size.
constexpr int kCropUiWidth = 48;
constexpr int kCropUiHeight = 32;

// Gives each pixel its own palette index from x * 5 + y * 11 modulo 251, so values run from 0 to
// 250. A neighbour one column over differs by 5 and one row over by 11, so an area cut one pixel
// off gives other values. For example, (5, 4) gives 25 + 44 = 69, and (34, 20) gives 390 - 251 =
// 139.
uint8_t cropUiIndex(int x, int y) {
    return uint8_t((x * 5 + y * 11) % 251);
}

// Reads the id of the tool the manager reports as active, or tlUndefined when there is none, so
// the test can record the tool at any moment without a null check of its own.
TToolIdentifier cropUiActiveTool() {
    const TCanvasTool* tool = getToolManager()->getActiveTool(true);
    return tool ? tool->getId() : TToolIdentifier::tlUndefined;
}

// Copies the selected indexed-colour plane row by row, top to bottom, so the order matches
// cropUiExpected. After a crop the vector is shorter, because its length follows the frame's size.
std::vector<uint8_t> cropUiPixels(const TProject& project) {
    const TFrame& frame = *project.getSelectedFramePlane(TFrameContainerType::fctIndexedColor);
    std::vector<uint8_t> result;
    for (int32_t y = 0; y < frame.getHeight(); ++y)
        for (int32_t x = 0; x < frame.getWidth(); ++x)
            result.push_back(frame.getPixel(x, y));
    return result;
}

// Recomputes, from the same index rule, the pixels a crop of columns left .. left + width - 1 and
// rows top .. top + height - 1 must keep. For example, (5, 4, 30, 17) gives 510 values, starting
// with index 69.
std::vector<uint8_t> cropUiExpected(int left, int top, int width, int height) {
    std::vector<uint8_t> result;
    for (int y = top; y < top + height; ++y)
        for (int x = left; x < left + width; ++x)
            result.push_back(cropUiIndex(x, y));
    return result;
}

// Maps a point of the picture to the paint box's widget coordinates through the view's current
// zoom and scroll. Callers pass pixel centres such as 5.5 so that the rounding lands inside the
// intended pixel.
QPoint cropUiCanvasPoint(TDrawingAreaFrame* view, double x, double y) {
    const TPoint c = view->projectToCanvas(TFloatPoint::from(x, y));
    return QPoint(c.x, c.y);
}

// Performs a mouse drag the way a user would: a move to the start, a press, six moves each a sixth
// further along, and the release at the end. Because the sixth step of the integer division
// reaches b exactly, the last move and the release coincide. The waits let the tool handle the
// hover and the release before the next action.
void cropUiDrag(TDrawingAreaFrame* view, TFloatPoint from, TFloatPoint to) {
    QWidget* box = view->getPaintBox();
    const QPoint a = cropUiCanvasPoint(view, from.Fx, from.Fy);
    const QPoint b = cropUiCanvasPoint(view, to.Fx, to.Fy);
    QTest::mouseMove(box, a);
    waitFor(40);
    QTest::mousePress(box, Qt::LeftButton, Qt::NoModifier, a);
    for (int i = 1; i <= 6; ++i)
        QTest::mouseMove(box, QPoint(a.x() + (b.x() - a.x()) * i / 6, a.y() + (b.y() - a.y()) * i / 6));
    QTest::mouseRelease(box, Qt::LeftButton, Qt::NoModifier, b);
    waitFor(80);
}

// The key as typed; a key two commands share asks which one keeps it.
void cropUiTypeKey(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers, const std::string& keeper) {
    // Makes sure the question is answered only once, even if the timer fires again before the
    // dialog has closed.
    bool answered = false;
    QTimer watch;
    // The timer keeps firing while keyClick and the following wait process events, so a modal
    // question that opens during the key press is answered from inside them.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<TDlgChooseDuplicatedKeyboardShortcut*>(QApplication::activeModalWidget());
        if (!dialog || answered) return;
        answered = true;
        // The two radio buttons are told apart by text. The one showing the keeper's full
        // hierarchy caption is checked, and otherwise the second one is.
        const std::string caption = activeShortcuts().findByName(keeper).fullHierarchyCaption;
        (dialog->radioButtonShortCut1->text().toStdString() == caption ? dialog->radioButtonShortCut1
                                                                       : dialog->radioButtonShortCut2)
            ->setChecked(true);
        QTest::mouseClick(dialog->btnOk, Qt::LeftButton);
    });
    // Polling starts before the key is sent, so a dialog that opens at once is caught. It stops
    // after the wait, so later keys get no automatic answer.
    watch.start(20);
    QTest::keyClick(target, key, modifiers);
    waitFor(100);
    watch.stop();
}

// The fixture names its program "qv_croptool". Its SetUp writes the picture file FPicture that
// runWithPicture opens.
class TCropToolProgram : public qvtest::TMainWindowProgramTest {
protected:
    TCropToolProgram() : TMainWindowProgramTest("qv_croptool") {}
    void SetUp() override {
        TMainWindowProgramTest::SetUp();
        // An 8-bit indexed picture. Every colour table entry has a different red value, so no two
        // indexes share a colour.
        QImage picture(kCropUiWidth, kCropUiHeight, QImage::Format_Indexed8);
        QList<QRgb> colours;
        for (int i = 0; i < 256; ++i)
            colours.push_back(qRgb(i, (i * 3) & 255, 255 - i));
        picture.setColorTable(colours);
        for (int y = 0; y < kCropUiHeight; ++y)
            for (int x = 0; x < kCropUiWidth; ++x)
                picture.setPixel(x, y, cropUiIndex(x, y));
        // If the picture cannot be written, the test stops here instead of running on a missing
        // file.
        ASSERT_TRUE(picture.save(QString::fromStdString(FPicture), "PNG"));
    }
};

TEST_F(TCropToolProgram, toolboxAndKeyCropTheDraggedAreaAndCtrlZTakesItBack) {
    TToolIdentifier before = TToolIdentifier::tlUndefined, afterButton = TToolIdentifier::tlUndefined,
                    afterFinish = TToolIdentifier::tlUndefined, afterKey = TToolIdentifier::tlUndefined;
    std::vector<uint8_t> original, cropped, undone, keyCropped, keyUndone;
    TPoint croppedSize{0, 0}, undoneSize{0, 0}, keyCroppedSize{0, 0}, keyUndoneSize{0, 0};
    // Starts at -1, so a run that never reaches the measurement cannot pass as one step.
    int32_t steps = -1;
    bool extendedAfterRelease = false;
    // The lambda only records values inside the running program. All the checks below run after it
    // returns, and the program's exit code must be 0.
    EXPECT_EQ(runWithPicture([&](TMainForm& form) {
                  TProject& project = *getCurrentProject();
                  TToolbox* toolbox = form.getToolbox();
                  ASSERT_NE(toolbox, nullptr);
                  TDrawingAreaFrame* view = form.getProjects().getWorkView();
                  QWidget* box = view->getPaintBox();
                  original = cropUiPixels(project);
                  // The tool active before the crop. After Return the crop tool should hand
                  // control back to it.
                  before = cropUiActiveTool();

                  // From the toolbox: a drag from pixel (5, 4) to pixel (30, 20).
                  QToolButton* button = toolbox->button(TToolboxButton::btnCropTool);
                  ASSERT_TRUE(button->isEnabled());
                  QTest::mouseClick(button, Qt::LeftButton);
                  waitFor(40);
                  afterButton = cropUiActiveTool();
                  // The history position is taken before both drags, so the difference counts the
                  // rectangle, the handle move and the confirmation together.
                  const int32_t position = project.getOperationHistory().getPosition();
                  // Pixel centres: the drag runs from pixel (5, 4) to pixel (30, 20).
                  cropUiDrag(view, TFloatPoint::from(5.5, 4.5), TFloatPoint::from(30.5, 20.5));
                  auto* crop = dynamic_cast<TCropTool*>(getToolManager()->getActiveTool(true));
                  ASSERT_NE(crop, nullptr);
                  // After the release the tool should be in its extended mode, in which the
                  // handles can be grabbed. The handle drag below depends on this.
                  extendedAfterRelease =
                      crop->getModificationMode() == TCropTool::TModificationMode::mmExtended;
                  // The right edge's handle, 4 pixels further right.
                  const TFloatPoint handle = crop->getHandler().getTransformation().getPosition(
                      TFourPointTransformation::THandleType::hetRightCenter);
                  cropUiDrag(view, handle, TFloatPoint::from(handle.Fx + 4, handle.Fy));
                  // Focus goes back to the paint box so that Return and Ctrl+Z reach the canvas
                  // and not the toolbox button.
                  box->setFocus();
                  QTest::keyClick(box, Qt::Key_Return);
                  waitFor(100);
                  cropped = cropUiPixels(project);
                  croppedSize = TPoint{project.getWidth(), project.getHeight()};
                  steps = project.getOperationHistory().getPosition() - position;
                  afterFinish = cropUiActiveTool();
                  QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier);
                  waitFor(100);
                  undone = cropUiPixels(project);
                  undoneSize = TPoint{project.getWidth(), project.getHeight()};

                  // By its key: the whole picture but a border of 2 pixels.
                  box->setFocus();
                  // Shift+W may be held by more than one command. If the program asks, "miCrop"
                  // keeps it.
                  cropUiTypeKey(box, Qt::Key_W, Qt::ShiftModifier, "miCrop");
                  afterKey = cropUiActiveTool();
                  // Dragging from the centre of pixel (2, 2) to the centre of pixel (45, 29)
                  // leaves columns 2 .. 45 and rows 2 .. 29, which is 44 by 28 pixels.
                  cropUiDrag(view, TFloatPoint::from(2.5, 2.5), TFloatPoint::from(45.5, 29.5));
                  box->setFocus();
                  QTest::keyClick(box, Qt::Key_Return);
                  waitFor(100);
                  keyCropped = cropUiPixels(project);
                  keyCroppedSize = TPoint{project.getWidth(), project.getHeight()};
                  QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier);
                  waitFor(100);
                  keyUndone = cropUiPixels(project);
                  keyUndoneSize = TPoint{project.getWidth(), project.getHeight()};
              }),
              0);
    EXPECT_EQ(afterButton, TToolIdentifier::tlCrop);
    EXPECT_TRUE(extendedAfterRelease);
    // Columns 5 .. 34 (30 + 4), rows 4 .. 20.
    EXPECT_EQ(croppedSize, (TPoint{30, 17}));
    EXPECT_EQ(cropped, cropUiExpected(5, 4, 30, 17));
    // The drags and the confirmation together must add exactly one history entry, so a single
    // Ctrl+Z undoes the whole crop.
    EXPECT_EQ(steps, 1);
    // Finishing the crop returns to the tool that was active before the crop tool was picked.
    EXPECT_EQ(afterFinish, before);
    EXPECT_EQ(undoneSize, (TPoint{kCropUiWidth, kCropUiHeight}));
    EXPECT_EQ(undone, original);
    EXPECT_EQ(afterKey, TToolIdentifier::tlCrop);
    EXPECT_EQ(keyCroppedSize, (TPoint{44, 28}));
    EXPECT_EQ(keyCropped, cropUiExpected(2, 2, 44, 28));
    EXPECT_EQ(keyUndoneSize, (TPoint{kCropUiWidth, kCropUiHeight}));
    EXPECT_EQ(keyUndone, original);
}

// The crop frame of the tool options window: its button asks the active
// crop tool for the smallest area that shows the picture, and the handles
// come up around it.
TEST_F(TCropToolProgram, theToolOptionsButtonPreselectsTheSmallestArea) {
    // Both flags start false, so a run that stops early fails these checks.
    bool handlesUp = false, windowShown = false;
    TRectangle area;
    EXPECT_EQ(runWithPicture([&](TMainForm& form) {
                  TToolbox* toolbox = form.getToolbox();
                  ASSERT_NE(toolbox, nullptr);
                  QToolButton* button = toolbox->button(TToolboxButton::btnCropTool);
                  ASSERT_NE(button, nullptr);
                  QTest::mouseClick(button, Qt::LeftButton);
                  waitFor(50);
                  ASSERT_EQ(cropUiActiveTool(), TToolIdentifier::tlCrop);
                  // Opens the tool options window through the Options menu, following the entries
                  // by their object names.
                  ASSERT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miOptions", "miShowToolOptions"}));
                  TDlgToolOptions* window = getToolOptionsWindow();
                  ASSERT_NE(window, nullptr);
                  windowShown = waitUntil([window] { return window->isVisible(); }, 3000);
                  QPushButton* select = nullptr;
                  // The options window may hold several buttons with this name. Only a visible one
                  // is taken, and the last visible one found wins. Polling allows up to 3 seconds
                  // for the crop frame to appear.
                  waitUntil(
                      [&] {
                          for (QPushButton* candidate :
                               window->findChildren<QPushButton*>(QStringLiteral("btnSelectMinimum")))
                              if (candidate->isVisible()) select = candidate;
                          return select != nullptr;
                      },
                      3000);
                  ASSERT_NE(select, nullptr);
                  QTest::mouseClick(select, Qt::LeftButton);
                  waitFor(80);
                  auto* crop = dynamic_cast<TCropTool*>(getToolManager()->getActiveTool(true));
                  ASSERT_NE(crop, nullptr);
                  // The button should leave the crop tool in extended mode, with its handles shown
                  // around the chosen area.
                  handlesUp = crop->getModificationMode() == TCropTool::TModificationMode::mmExtended;
                  area = crop->getCropRectangle();
              }),
              0);
    EXPECT_TRUE(windowShown);
    EXPECT_TRUE(handlesUp);
    // The expected area is built from 0, 0 and the picture's full width and height.
    EXPECT_EQ(area, TRectangle::fromValues(0, 0, kCropUiWidth, kCropUiHeight));
}

} // namespace qvtest_crop_tool_ui
