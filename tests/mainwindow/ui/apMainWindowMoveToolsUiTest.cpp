// The move tools in the real main window: the layer mover and the canvas
// mover picked with their toolbox buttons and keys and lent out by their
// hold keys, dragged on the canvas with the mouse; then the frame's pixels,
// the selection, the floating pixels, the view and the undo steps (Ctrl+Z)
// are compared with what the drags must have done.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QList>
#include <QMouseEvent>
#include <QPoint>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "appframe/apKeyboardShortCuts.h"
#include "appframe/apSharedGlobalUIValues.h"
#include "canvas/ui/apDrawingAreaFrame.h"
#include "core/apBooleanMap.h"
#include "document/history/hiOperationHistory.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "document/project/prProjectSettings.h"
#include "document/selection/apFloatingPixelDefinition.h"
#include "document/selection/apPixelSelection.h"
#include "mainwindow/apToolbox.h"
#include "mainwindow/ui/apDlgChooseDuplicatedKeyboardShortcut.h"
#include "mainwindow/ui/apMainForm.h"
#include "mainwindow/ui/apMainFormProjects.h"
#include "mainwindow/ui/apToolbox.h"
#include "pixeldata/apFrame.h"
#include "support/qvMainWindowProgramTest.h"
#include "support/qvUiWait.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apCanvasTool.h"
#include "tools/framework/apToolManager.h"

using namespace qv;

// Named rather than anonymous: the test files of a program may be compiled together.
namespace qvtest_move_tools_ui {

using B = TToolboxButton;
using T = TToolIdentifier;
using qvtest::waitFor;
using qvtest::waitUntil;

// Drives the real main window through the layer mover and the canvas mover, recording every
// observation into a TMoveRun during the program's run and checking it only after the program has
// ended. useMoveTools is the single scripted session, and its steps depend on each other. The tile
// selection made first is what the move tool cuts, and each undo restores the picture for the next
// step. The pixel and mask helpers read the 48 by 32 picture that SetUp saves. moveUiShiftedWhole
// and moveUiRectMask build the expected results from that original picture.
constexpr int kMoveW = 48;
// The picture, the pixel reads and the masks all use this 48 by 32 rectangle, so a pixel at (x, y)
// sits at index y * 48 + x.
constexpr int kMoveH = 32;

using TMovePixels = std::vector<uint8_t>;
using TMoveMask = std::vector<std::string>;

// Returns tlUndefined when the tool manager has no active tool, so a step where no tool was picked
// fails its check instead of crashing.
T moveUiToolInUse() {
    const TCanvasTool* tool = getToolManager()->getActiveTool(false);
    return tool ? tool->getId() : T::tlUndefined;
}

// Aims at the centre of the project pixel (x + 0.5, y + 0.5) rather than its corner, so the canvas
// point still falls inside that pixel after truncation at any zoom.
QPoint moveUiCanvasPoint(TDrawingAreaFrame* view, int32_t x, int32_t y) {
    const TPoint c = view->projectToCanvas(TFloatPoint::from(x + 0.5, y + 0.5));
    return QPoint(c.x, c.y);
}

// A left drag through canvas points with the modifiers held.
void moveUiDragCanvas(TDrawingAreaFrame* view, const std::vector<QPoint>& path,
                      Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // The path must not be empty, because front() and back() give the press and release points.
    QWidget* box = view->getPaintBox();
    QTest::mouseMove(box, path.front());
    waitFor(20);
    // The press carries the modifiers, so a held Ctrl or Alt is already in effect when the tool
    // starts its drag.
    QTest::mousePress(box, Qt::LeftButton, modifiers, path.front());
    waitFor(20);
    for (const QPoint& p : path) {
        // Each move is built by hand with LeftButton in its buttons, so the tool sees the button
        // held throughout. The first point is sent again so that the drag begins with a move at
        // the press position.
        QMouseEvent move(QEvent::MouseMove, QPointF(p), box->mapToGlobal(QPointF(p)), Qt::NoButton,
                         Qt::LeftButton, modifiers);
        QApplication::sendEvent(box, &move);
        waitFor(10);
    }
    QTest::mouseRelease(box, Qt::LeftButton, modifiers, path.back());
    // The longer wait after release gives the tool time to finish its operation before the caller
    // reads the project.
    waitFor(60);
}

void moveUiDrag(TDrawingAreaFrame* view, TPoint from, TPoint to,
                Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // Adds a midpoint by integer division; for a drag from (10, 10) to (20, 14) the path is (10,
    // 10), (15, 12), (20, 14).
    moveUiDragCanvas(view,
                     {moveUiCanvasPoint(view, from.x, from.y),
                      moveUiCanvasPoint(view, (from.x + to.x) / 2, (from.y + to.y) / 2),
                      moveUiCanvasPoint(view, to.x, to.y)},
                     modifiers);
}

// The key as typed on the canvas; a key two commands hold asks which one keeps it.
void moveUiTypeKey(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers, const char* keeper) {
    // The key click can block while the modal duplicate-shortcut dialog runs its own loop. The
    // timer answers that dialog from inside that loop, and `answered` makes sure it answers only
    // once.
    bool answered = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<TDlgChooseDuplicatedKeyboardShortcut*>(QApplication::activeModalWidget());
        if (!dialog || answered) return;
        answered = true;
        // The radio button whose text equals the keeper's full caption is checked; any other text
        // falls back to the second button.
        const std::string caption = activeShortcuts().findByName(keeper).fullHierarchyCaption;
        (dialog->radioButtonShortCut1->text().toStdString() == caption ? dialog->radioButtonShortCut1
                                                                       : dialog->radioButtonShortCut2)
            ->setChecked(true);
        QTest::mouseClick(dialog->btnOk, Qt::LeftButton);
    });
    // The timer polls every 20 ms until it is stopped after the 100 ms wait, so a key that no
    // command shares just passes through.
    watch.start(20);
    QTest::keyClick(target, key, modifiers);
    waitFor(100);
    watch.stop();
}

TMovePixels moveUiPixels(TProject& project) {
    // One byte per pixel, filled row by row; for example row 2 is written starting at offset 2 *
    // 48 = 96.
    TMovePixels result(size_t(kMoveW * kMoveH));
    const TFrame& frame = *project.getSelectedFramePlane();
    for (int32_t y = 0; y < kMoveH; ++y)
        frame.getPixels(0, y, result.data() + size_t(y * kMoveW), kMoveW);
    return result;
}

TMoveMask moveUiMask(const TProject& project) {
    // Unselected pixels are '.' and selected ones '#', so a failed comparison prints readable
    // rows.
    TMoveMask rows(size_t(kMoveH), std::string(size_t(kMoveW), '.'));
    const TBooleanMap* mask = project.getPixelSelection().getMap();
    // A disabled selection or a missing map reads as all dots, the same as an empty selection.
    if (!project.isPixelSelectionEnabled() || mask == nullptr) return rows;
    for (int32_t y = 0; y < kMoveH; ++y)
        for (int32_t x = 0; x < kMoveW; ++x)
            if (mask->getValue(x, y)) rows[size_t(y)][size_t(x)] = '#';
    return rows;
}

// Clips the size by size square to the picture; moveUiRectMask(28, 0, 8) marks x 28..35 and y
// 0..7, which all fall inside the 48 by 32 picture.
TMoveMask moveUiRectMask(int32_t left, int32_t top, int32_t size) {
    TMoveMask rows(size_t(kMoveH), std::string(size_t(kMoveW), '.'));
    for (int32_t y = top; y < top + size; ++y)
        for (int32_t x = left; x < left + size; ++x)
            if (x >= 0 && y >= 0 && x < kMoveW && y < kMoveH) rows[size_t(y)][size_t(x)] = '#';
    return rows;
}

bool moveUiFloating(const TProject& project) {
    const TFloatingPixelDefinition* floating = project.getFloatingPixelDefinition();
    // Floating pixels count only when the definition exists and is active; a definition that is
    // present but inactive reads as false.
    return floating != nullptr && floating->isActive();
}

// What the run saw, compared after the program ended.
struct TMoveRun {
    // Every tool starts as tlUndefined, so a step that never recorded its tool fails its check.
    T afterMoveButton = T::tlUndefined, afterVKey = T::tlUndefined, whileAltHeld = T::tlUndefined,
      afterAltReleased = T::tlUndefined, afterCanvasButton = T::tlUndefined, afterAltN = T::tlUndefined,
      whileSpaceHeld = T::tlUndefined, afterSpaceReleased = T::tlUndefined;
    TMovePixels original, afterCut, afterCutUndo, afterCopy, afterLayerMove, afterLayerMoveUndo,
        afterTemporaryMove;
    TMoveMask selectedCell, maskAfterCut, maskAfterCutUndo, maskAfterCopy;
    // Each flag starts at the opposite of what the checks expect, so an observation that was never
    // recorded cannot pass by default.
    bool floatingAfterCut = false, floatingAfterCutUndo = true, floatingAfterLayerMove = true;
    TPoint floatingOffsetAfterCut{}, floatingOffsetAfterCopy{};
    // Each step count is the change in the history position across one drag; the checks expect
    // exactly 1.
    int32_t stepsOfCut = 0, stepsOfLayerMove = 0;
    bool combinedOpenAfterCut = true;
    // A fill of -1 and a scale of 0 mark values that were never read; the checks assert the scale
    // is above 0 before dividing by it.
    int32_t fill = -1;
    double scale = 0;
    TFloatPoint centreBeforeDrag, centreAfterDrag, centreBeforeSpaceDrag, centreAfterSpaceDrag;
};

void useMoveTools(TMainForm& form, TProject& project, TMoveRun& run) {
    TToolbox* toolbox = form.getToolbox();
    ASSERT_NE(toolbox, nullptr);
    TDrawingAreaFrame* view = form.getProjects().getWorkView();
    ASSERT_NE(view, nullptr);
    QWidget* box = view->getPaintBox();
    TOperationHistory& history = project.getOperationHistory();
    TProjectLayer& layer = *project.getLayerStack().getActiveLayer();
    // A vacated pixel takes the layer's transparent colour when it has one (any value of 0 or
    // more). Otherwise it takes the global background drawing colour, and the expected pictures
    // use the same choice.
    run.fill = layer.getTransparentColor() >= 0 ? layer.getTransparentColor()
                                                : getSharedGlobalUIValues()->getBackgroundDrawingColor();
    // Read before anything changes; every undo check compares against this picture.
    run.original = moveUiPixels(project);

    // The cell of an 8 x 8 grid with the block of 5, selected with the tile selection tool.
    TSnapGrid& grid = project.getLockGrid();
    // With the 8 by 8 grid on, a drag from pixel (10, 10) to (11, 11) selects the whole cell 8..15
    // by 8..15, which holds the block of 5.
    grid.setWidth(8);
    grid.setHeight(8);
    grid.Enabled = true;
    box->setFocus();
    moveUiTypeKey(box, Qt::Key_I, Qt::NoModifier, "shortCutTileSelectionTool");
    moveUiDrag(view, TPoint{10, 10}, TPoint{11, 11});
    // The grid is switched off again right after the selection drag, so the mask read next and
    // every later drag run without it.
    grid.Enabled = false;
    run.selectedCell = moveUiMask(project);

    // The move tool's button; a drag cuts the selected pixels and floats them.
    QTest::mouseClick(toolbox->button(B::btnMoveTool), Qt::LeftButton);
    waitFor(30);
    run.afterMoveButton = moveUiToolInUse();
    // The history position is taken just before the drag, so stepsOfCut counts only the steps that
    // this drag adds.
    int32_t position = history.getPosition();
    // An offset of (10, 4) moves the cell from (8, 8) to (18, 12), which is the floating offset
    // and mask the checks expect.
    moveUiDrag(view, TPoint{10, 10}, TPoint{20, 14});
    run.afterCut = moveUiPixels(project);
    run.maskAfterCut = moveUiMask(project);
    run.floatingAfterCut = moveUiFloating(project);
    // The offset is read only when pixels float, because the definition may be missing otherwise.
    if (run.floatingAfterCut) run.floatingOffsetAfterCut = project.getFloatingPixelDefinition()->getOffset();
    run.stepsOfCut = history.getPosition() - position;
    run.combinedOpenAfterCut = history.isCombinedOperationOpen();
    // Focus is put back on the paint box so that Ctrl+Z is typed there.
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier);
    waitFor(60);
    run.afterCutUndo = moveUiPixels(project);
    run.maskAfterCutUndo = moveUiMask(project);
    run.floatingAfterCutUndo = moveUiFloating(project);

    // The copy key held: the pixels stay, a copy floats.
    QTest::keyPress(box, Qt::Key_Control);
    waitFor(30);
    // The drag is (20, -8) from the restored cell at (8, 8), giving the expected offset (28, 0).
    moveUiDrag(view, TPoint{9, 9}, TPoint{29, 1}, Qt::ControlModifier);
    QTest::keyRelease(box, Qt::Key_Control);
    waitFor(30);
    run.afterCopy = moveUiPixels(project);
    run.maskAfterCopy = moveUiMask(project);
    if (moveUiFloating(project))
        run.floatingOffsetAfterCopy = project.getFloatingPixelDefinition()->getOffset();
    // Undoes the copy so that the layer move starts from the original picture.
    QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier);
    waitFor(60);

    // Without a selection the whole layer moves and is put down.
    QTest::keyClick(box, Qt::Key_D, Qt::ControlModifier);
    waitFor(60);
    position = history.getPosition();
    // Shifts the layer by (3, 1); the expected picture is the original shifted by the same amount,
    // with the fill colour in the vacated column and row.
    moveUiDrag(view, TPoint{20, 20}, TPoint{23, 21});
    run.afterLayerMove = moveUiPixels(project);
    run.floatingAfterLayerMove = moveUiFloating(project);
    run.stepsOfLayerMove = history.getPosition() - position;
    QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier);
    waitFor(60);
    run.afterLayerMoveUndo = moveUiPixels(project);

    // Its key V (the line tool holds V too: the move tool keeps it).
    QTest::mouseClick(toolbox->button(B::btnFreehandPaintTools), Qt::LeftButton);
    waitFor(30);
    box->setFocus();
    moveUiTypeKey(box, Qt::Key_V, Qt::NoModifier, "shortCutMovePixelSelection");
    run.afterVKey = moveUiToolInUse();

    // Alt held over the canvas lends it out from the freehand tool.
    QTest::mouseClick(toolbox->button(B::btnFreehandPaintTools), Qt::LeftButton);
    waitFor(30);
    box->setFocus();
    // The pointer is put over pixel (30, 20) in the block of 7 before Alt goes down, so the tool
    // swap happens while hovering the canvas.
    QTest::mouseMove(box, moveUiCanvasPoint(view, 30, 20));
    waitFor(20);
    QTest::keyPress(box, Qt::Key_Alt, Qt::AltModifier);
    waitFor(40);
    run.whileAltHeld = moveUiToolInUse();
    // Shifts the whole layer by (-2, 2), since no selection exists.
    moveUiDrag(view, TPoint{30, 20}, TPoint{28, 22}, Qt::AltModifier);
    run.afterTemporaryMove = moveUiPixels(project);
    // After release the freehand tool must be back; the checks expect tlPaintContinuous.
    QTest::keyRelease(box, Qt::Key_Alt, Qt::NoModifier);
    waitFor(40);
    run.afterAltReleased = moveUiToolInUse();
    // Undoes the Alt drag so later steps start from the original picture.
    QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier);
    waitFor(60);

    // The canvas mover: zoomed in, its button, then a drag of 40 by 24 canvas pixels.
    view->setZoomValueAndCenter(view->getZoomValue() + 6, TFloatPoint::from(24.0, 16.0));
    waitFor(60);
    // The canvas pixels per project pixel; with a scale of 8, for example, a drag of 40 by 24
    // canvas pixels moves the centre by 5 by 3 project pixels.
    run.scale = view->getGeometry().getProjectToCanvasMultiplier().Fx;
    QTest::mouseClick(toolbox->button(B::btnMoveCanvasTool), Qt::LeftButton);
    waitFor(30);
    run.afterCanvasButton = moveUiToolInUse();
    const QPoint middle = box->rect().center();
    run.centreBeforeDrag = view->getZoomCenter();
    // The drag is in canvas pixels from the box's middle, so no project-to-canvas mapping applies
    // to it.
    moveUiDragCanvas(view, {middle, middle + QPoint(20, 12), middle + QPoint(40, 24)});
    run.centreAfterDrag = view->getZoomCenter();

    // Alt+N.
    QTest::mouseClick(toolbox->button(B::btnFreehandPaintTools), Qt::LeftButton);
    waitFor(30);
    box->setFocus();
    // Typed with Alt held; if Alt+N is shared, the dialog gives it to shortCutMoveCanvas.
    moveUiTypeKey(box, Qt::Key_N, Qt::AltModifier, "shortCutMoveCanvas");
    run.afterAltN = moveUiToolInUse();

    // Space held lends it out from the freehand tool; a drag scrolls back.
    QTest::mouseClick(toolbox->button(B::btnFreehandPaintTools), Qt::LeftButton);
    waitFor(30);
    box->setFocus();
    QTest::mouseMove(box, middle);
    waitFor(20);
    // Space is pressed with the pointer already over the canvas, so the canvas mover is lent out
    // while the key stays down.
    QTest::keyPress(box, Qt::Key_Space);
    waitFor(40);
    run.whileSpaceHeld = moveUiToolInUse();
    run.centreBeforeSpaceDrag = view->getZoomCenter();
    // Drags the view by (-30, -16) canvas pixels, so the centre must move the opposite way, by +30
    // / scale and +16 / scale.
    moveUiDragCanvas(view, {middle, middle - QPoint(15, 0), middle - QPoint(30, 16)});
    run.centreAfterSpaceDrag = view->getZoomCenter();
    QTest::keyRelease(box, Qt::Key_Space);
    waitFor(40);
    // Read after Space is released, when the freehand tool must be active again.
    run.afterSpaceReleased = moveUiToolInUse();
}

class TMoveToolsProgram : public qvtest::TMainWindowProgramTest {
protected:
    TMoveToolsProgram() : TMainWindowProgramTest("qv_movetools") {}
    void SetUp() override {
        TMainWindowProgramTest::SetUp();
        // Colour 200 with a block of 5 at (8..15, 8..15) holding a 6 at (9, 9),
        // and a block of 7 at (30..33, 20..23).
        QImage picture(kMoveW, kMoveH, QImage::Format_Indexed8);
        QList<QRgb> colours;
        // The red channel equals the index, so no two of the 256 palette entries are the same
        // colour.
        for (int i = 0; i < 256; ++i)
            colours.push_back(qRgb(i, 255 - i, (i * 7) & 255));
        picture.setColorTable(colours);
        picture.fill(200);
        for (int y = 8; y <= 15; ++y)
            for (int x = 8; x <= 15; ++x)
                picture.setPixel(x, y, 5);
        picture.setPixel(9, 9, 6);
        for (int y = 20; y <= 23; ++y)
            for (int x = 30; x <= 33; ++x)
                picture.setPixel(x, y, 7);
        // The picture is saved to FPicture, the path given by the base fixture; the setup stops
        // here if the save fails.
        ASSERT_TRUE(picture.save(QString::fromStdString(FPicture), "PNG"));
    }
};

// The picture moved by (dx, dy): where a moved pixel lands it wins, the
// vacated rest is `fill`; with copy the vacated pixels stay.
TMovePixels moveUiShiftedWhole(const TMovePixels& source, int32_t dx, int32_t dy, int32_t fill) {
    TMovePixels result(source.size(), uint8_t(fill));
    for (int32_t y = 0; y < kMoveH; ++y)
        for (int32_t x = 0; x < kMoveW; ++x) {
            const int32_t sx = x - dx, sy = y - dy;
            if (sx >= 0 && sy >= 0 && sx < kMoveW && sy < kMoveH)
                result[size_t(y * kMoveW + x)] = source[size_t(sy * kMoveW + sx)];
        }
    return result;
}

TEST_F(TMoveToolsProgram, theMoveToolsArePickedByButtonKeyOrHoldKeyAndMoveAsDragged) {
    TMoveRun run;
    // The session runs inside the program, which must exit with 0; all checks follow afterwards on
    // the recorded run.
    EXPECT_EQ(runWithPicture([&](TMainForm& form) {
                  // A 1 by 1 brush is made before the session starts.
                  getCurrentBrush()->createRectangle(1, 1);
                  useMoveTools(form, *getCurrentProject(), run);
              }),
              0);
    ASSERT_EQ(run.original.size(), size_t(kMoveW * kMoveH));
    EXPECT_EQ(run.selectedCell, moveUiRectMask(8, 8, 8));

    EXPECT_EQ(run.afterMoveButton, T::tlMoveLayer);
    // Expected after the cut: the original picture with the selected cell 8..15 by 8..15 set to
    // the fill colour, while the cut pixels float elsewhere.
    TMovePixels cut = run.original;
    for (int32_t y = 8; y < 16; ++y)
        for (int32_t x = 8; x < 16; ++x)
            cut[size_t(y * kMoveW + x)] = uint8_t(run.fill);
    EXPECT_EQ(run.afterCut, cut);
    EXPECT_EQ(run.maskAfterCut, moveUiRectMask(18, 12, 8));
    EXPECT_TRUE(run.floatingAfterCut);
    EXPECT_EQ(run.floatingOffsetAfterCut, (TPoint{18, 12}));
    EXPECT_EQ(run.stepsOfCut, 1);
    EXPECT_FALSE(run.combinedOpenAfterCut);
    EXPECT_EQ(run.afterCutUndo, run.original);
    EXPECT_EQ(run.maskAfterCutUndo, moveUiRectMask(8, 8, 8));
    EXPECT_FALSE(run.floatingAfterCutUndo);

    EXPECT_EQ(run.afterCopy, run.original);
    EXPECT_EQ(run.maskAfterCopy, moveUiRectMask(28, 0, 8));
    EXPECT_EQ(run.floatingOffsetAfterCopy, (TPoint{28, 0}));

    // A layer move commits its pixels: the whole picture is shifted by (3, 1) and nothing stays
    // floating.
    EXPECT_EQ(run.afterLayerMove, moveUiShiftedWhole(run.original, 3, 1, run.fill));
    EXPECT_FALSE(run.floatingAfterLayerMove);
    EXPECT_EQ(run.stepsOfLayerMove, 1);
    EXPECT_EQ(run.afterLayerMoveUndo, run.original);

    EXPECT_EQ(run.afterVKey, T::tlMoveLayer);
    EXPECT_EQ(run.whileAltHeld, T::tlMoveLayer);
    EXPECT_EQ(run.afterTemporaryMove, moveUiShiftedWhole(run.original, -2, 2, run.fill));
    EXPECT_EQ(run.afterAltReleased, T::tlPaintContinuous);

    EXPECT_EQ(run.afterCanvasButton, T::tlMoveCanvas);
    // Zoomed in, the view scrolls by whole project pixels: the centre lands
    // on the nearest pixel step to the cursor's travel.
    constexpr double kMoveViewStep = 0.5 + 1e-9;
    ASSERT_GT(run.scale, 0);
    // A drag to the right and down moves the view centre left and up by the drag divided by the
    // scale.
    EXPECT_NEAR(run.centreAfterDrag.Fx, run.centreBeforeDrag.Fx - 40 / run.scale, kMoveViewStep);
    EXPECT_NEAR(run.centreAfterDrag.Fy, run.centreBeforeDrag.Fy - 24 / run.scale, kMoveViewStep);
    EXPECT_EQ(run.afterAltN, T::tlMoveCanvas);
    EXPECT_EQ(run.whileSpaceHeld, T::tlMoveCanvas);
    // The Space drag goes left and up, so the centre moves right and down by 30 / scale and 16 /
    // scale.
    EXPECT_NEAR(run.centreAfterSpaceDrag.Fx, run.centreBeforeSpaceDrag.Fx + 30 / run.scale, kMoveViewStep);
    EXPECT_NEAR(run.centreAfterSpaceDrag.Fy, run.centreBeforeSpaceDrag.Fy + 16 / run.scale, kMoveViewStep);
    EXPECT_EQ(run.afterSpaceReleased, T::tlPaintContinuous);
}

} // namespace qvtest_move_tools_ui
