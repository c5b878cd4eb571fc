// The picking and view tools in the real main window: each picked with its
// toolbox button or its key, used with the mouse on the canvas, and the
// project's state compared afterwards (drawing colour, zoom, active layer,
// stencil, selected grid cells, brush handle).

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
#include "appframe/apSharedGlobalUIValues.h"
#include "canvas/ui/apDrawingAreaFrame.h"
#include "core/apBooleanMap.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "document/project/prProjectSettings.h"
#include "document/selection/apPixelSelection.h"
#include "document/selection/apStencil.h"
#include "mainwindow/apToolbox.h"
#include "mainwindow/ui/apDlgChooseDuplicatedKeyboardShortcut.h"
#include "mainwindow/ui/apMainForm.h"
#include "mainwindow/ui/apMainFormProjects.h"
#include "mainwindow/ui/apToolbox.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "support/qvMainWindowProgramTest.h"
#include "support/qvUiWait.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apCanvasTool.h"
#include "tools/framework/apToolManager.h"

using namespace qv;

// Named rather than anonymous: the test files of a program may be compiled together.
namespace qvtest_picking_tools_ui {

using B = TToolboxButton;
using T = TToolIdentifier;
using qvtest::waitFor;
using qvtest::waitUntil;

// Width and height of the picture that SetUp saves; pickingMaskRows reads exactly this many
// columns and rows of the selection mask.
constexpr int kPickW = 48;
constexpr int kPickH = 32;

// Gives tlUndefined when the manager has no active tool, so a check against an expected tool fails
// instead of dereferencing null.
T pickingActiveTool() {
    const TCanvasTool* tool = getToolManager()->getActiveTool(false);
    return tool ? tool->getId() : T::tlUndefined;
}

// Adds 0.5 so the centre of pixel (x, y) is mapped rather than its corner. For example, (10, 10)
// becomes project point (10.5, 10.5), which projectToCanvas turns into paint-box coordinates at
// the current zoom and scroll.
QPoint pickingCanvasPoint(TDrawingAreaFrame* view, int32_t x, int32_t y) {
    const TPoint c = view->projectToCanvas(TFloatPoint::from(x + 0.5, y + 0.5));
    return QPoint(c.x, c.y);
}

// Moves to the pixel before clicking so the canvas has a hover position at that pixel when the
// press arrives. The waits let the event loop handle each event before the caller reads the
// project.
void pickingClick(TDrawingAreaFrame* view, TPoint at, Qt::MouseButton button = Qt::LeftButton,
                  Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* box = view->getPaintBox();
    QTest::mouseMove(box, pickingCanvasPoint(view, at.x, at.y));
    waitFor(20);
    QTest::mouseClick(box, button, modifiers, pickingCanvasPoint(view, at.x, at.y));
    waitFor(40);
}

// Presses at the first point, moves through every point of the path (the first one included), and
// releases at the last.
void pickingDrag(TDrawingAreaFrame* view, const std::vector<TPoint>& path,
                 Qt::MouseButton button = Qt::LeftButton) {
    QWidget* box = view->getPaintBox();
    QTest::mouseMove(box, pickingCanvasPoint(view, path.front().x, path.front().y));
    QTest::mousePress(box, button, Qt::NoModifier, pickingCanvasPoint(view, path.front().x, path.front().y));
    for (const TPoint& p : path) {
        // A hand-built event is sent so each move reports the held button in its buttons state, as
        // a real drag does. The global position comes from mapToGlobal of the same paint-box
        // point.
        QMouseEvent move(QEvent::MouseMove, QPointF(pickingCanvasPoint(view, p.x, p.y)),
                         box->mapToGlobal(QPointF(pickingCanvasPoint(view, p.x, p.y))), Qt::NoButton, button,
                         Qt::NoModifier);
        QApplication::sendEvent(box, &move);
        waitFor(10);
    }
    QTest::mouseRelease(box, button, Qt::NoModifier, pickingCanvasPoint(view, path.back().x, path.back().y));
    waitFor(60);
}

// The key as typed on the canvas; a key two commands hold asks which one keeps it.
void pickingTypeKey(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers, const char* keeper) {
    // Keeps the dialog from being answered twice if it is still the active modal widget on a later
    // tick.
    bool answered = false;
    QTimer watch;
    // The timer fires inside the event loop of the modal dialog that keyClick may open, which is
    // why the answer is given from a timer rather than after keyClick returns.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<TDlgChooseDuplicatedKeyboardShortcut*>(QApplication::activeModalWidget());
        if (!dialog || answered) return;
        answered = true;
        // The keeper's full caption is compared with the first radio button's text. On a match the
        // first button is checked; otherwise the second one is.
        const std::string caption = activeShortcuts().findByName(keeper).fullHierarchyCaption;
        (dialog->radioButtonShortCut1->text().toStdString() == caption ? dialog->radioButtonShortCut1
                                                                       : dialog->radioButtonShortCut2)
            ->setChecked(true);
        QTest::mouseClick(dialog->btnOk, Qt::LeftButton);
    });
    // Polls every 20 ms. If no dialog appears, each tick returns at once and the key acts
    // directly.
    watch.start(20);
    QTest::keyClick(target, key, modifiers);
    waitFor(100);
    watch.stop();
}

// Filled in while the program runs and checked after runWithPicture returns. The tlUndefined and
// -1 defaults make any step that never ran, for example after an early ASSERT return, fail its
// check.
struct TPickingRun {
    T afterPipetteButton = T::tlUndefined, afterCommaKey = T::tlUndefined, whileCtrlHeld = T::tlUndefined,
      afterCtrlReleased = T::tlUndefined;
    T afterFirstPick = T::tlUndefined;
    int32_t pickedByButton = -1, pickedByKey = -1, pickedByRight = -1, pickedTemporarily = -1;
    T afterMagnifyButton = T::tlUndefined, afterMKey = T::tlUndefined;
    int32_t zoomBefore = 0, zoomAfterLeft = 0, zoomAfterRight = 0;
    T afterShiftT = T::tlUndefined, afterLayerPick = T::tlUndefined;
    bool topPicked = false, bottomPickedAgain = false;
    T afterETap = T::tlUndefined;
    std::string stencilAfterDrag;
    bool selectionShowsStencil = false;
    T afterIKey = T::tlUndefined;
    std::vector<std::string> cellsAfterDrag;
    T afterAltH = T::tlUndefined, afterHandle = T::tlUndefined;
    TPoint handle{-1, -1};
    // What the tools read at the clicked pixels, for the failure messages.
    std::string diagnostics;
    TBrushHandleType handleType = TBrushHandleType::bhtCenter;
};

// Renders the mask as rows of '#' (selected) and '.' (not selected). All dots when the pixel
// selection is disabled or has no map, so a comparison reports an empty grid instead of reading
// null.
std::vector<std::string> pickingMaskRows(const TProject& project) {
    std::vector<std::string> rows(kPickH, std::string(kPickW, '.'));
    const TBooleanMap* mask = project.getPixelSelection().getMap();
    if (!project.isPixelSelectionEnabled() || mask == nullptr) return rows;
    for (int32_t y = 0; y < kPickH; ++y)
        for (int32_t x = 0; x < kPickW; ++x)
            if (mask->getValue(x, y)) rows[size_t(y)][size_t(x)] = '#';
    return rows;
}

// The steps share the project, the brush and the UI colour values, so their order matters. Most
// sections click the freehand button first so each shortcut starts from the same tool. An ASSERT
// failure returns from this function only, leaving the rest of run at its defaults.
void usePickingTools(TMainForm& form, TProject& project, TPickingRun& run) {
    TToolbox* toolbox = form.getToolbox();
    ASSERT_NE(toolbox, nullptr);
    TDrawingAreaFrame* view = form.getProjects().getWorkView();
    ASSERT_NE(view, nullptr);
    QWidget* box = view->getPaintBox();
    TSharedGlobalUIValues& values = *getSharedGlobalUIValues();

    // Pipette: button, left and right clicks; then its key.
    QTest::mouseClick(toolbox->button(B::btnColorPickerTool), Qt::LeftButton);
    waitFor(30);
    run.afterPipetteButton = pickingActiveTool();
    // Pixel (10, 10) lies in the block of colour 5 (8..12 in both directions), so the foreground
    // is expected to become 5.
    pickingClick(view, TPoint{10, 10});
    run.pickedByButton = values.getForegroundColor();
    // Picking once (the default) hands back to the tool before.
    run.afterFirstPick = pickingActiveTool();
    // The pipette is chosen again, because the single pick has handed control back to the previous
    // tool.
    QTest::mouseClick(toolbox->button(B::btnColorPickerTool), Qt::LeftButton);
    waitFor(30);
    // (30, 20) lies in the colour-6 block (28..32, 18..22); the reading is kept only for the
    // failure message.
    run.diagnostics +=
        "pipette reads " +
        std::to_string(getToolManager()->findTool(T::tlPipette)->getColorIndexUnderCursor({30, 20})) +
        " at (30, 20); ";
    // A right click picks into the background colour, expected to be 6.
    pickingClick(view, TPoint{30, 20}, Qt::RightButton);
    run.diagnostics += "tool after the right click " + std::to_string(int(pickingActiveTool())) + "; ";
    run.pickedByRight = values.getBackgroundColor();
    QTest::mouseClick(toolbox->button(B::btnFreehandPaintTools), Qt::LeftButton);
    waitFor(30);
    // Focus on the paint box so the key goes to the canvas shortcuts.
    box->setFocus();
    pickingTypeKey(box, Qt::Key_Comma, Qt::NoModifier, "shortCutPipetteTool");
    run.afterCommaKey = pickingActiveTool();
    // (2, 2) is outside both blocks, so the pick gives the fill colour 200.
    pickingClick(view, TPoint{2, 2});
    run.pickedByKey = values.getForegroundColor();

    // The temporary pipette on Ctrl alone, over the canvas, from the freehand tool.
    QTest::mouseClick(toolbox->button(B::btnFreehandPaintTools), Qt::LeftButton);
    waitFor(30);
    box->setFocus();
    QTest::mouseMove(box, pickingCanvasPoint(view, 10, 10));
    waitFor(20);
    // Ctrl is pressed while the cursor is over the canvas, which is the situation the temporary
    // pipette is expected to need.
    QTest::keyPress(box, Qt::Key_Control);
    waitFor(40);
    run.whileCtrlHeld = pickingActiveTool();
    // Foreground is set to 1 first, so a 5 read afterwards can only come from this Ctrl-click.
    values.setForegroundDrawingColor(1);
    // The click carries ControlModifier because Ctrl is still held down.
    QTest::mouseClick(box, Qt::LeftButton, Qt::ControlModifier, pickingCanvasPoint(view, 10, 10));
    waitFor(40);
    run.pickedTemporarily = values.getForegroundColor();
    // Releasing Ctrl should give back the freehand tool.
    QTest::keyRelease(box, Qt::Key_Control);
    waitFor(40);
    run.afterCtrlReleased = pickingActiveTool();

    // Magnify: button, a left click in, a right click out; its key.
    QTest::mouseClick(toolbox->button(B::btnMagnifyTool), Qt::LeftButton);
    waitFor(30);
    run.afterMagnifyButton = pickingActiveTool();
    // The expected zoom values are relative to this one: one step in after the left click and back
    // to it after the right click.
    run.zoomBefore = view->getZoomValue();
    pickingClick(view, TPoint{20, 15});
    run.zoomAfterLeft = view->getZoomValue();
    pickingClick(view, TPoint{20, 15}, Qt::RightButton);
    run.zoomAfterRight = view->getZoomValue();
    QTest::mouseClick(toolbox->button(B::btnFreehandPaintTools), Qt::LeftButton);
    waitFor(30);
    box->setFocus();
    pickingTypeKey(box, Qt::Key_M, Qt::NoModifier, "shortCutZoomTool");
    run.afterMKey = pickingActiveTool();

    // Pick layer: a second layer, opaque at one pixel only; Shift+T.
    TProjectLayerStack& stack = project.getLayerStack();
    TProjectLayer* bottom = stack.getActiveLayer();
    TProjectLayer* top = stack.insertLayer(bottom, TProjectLayer::TLayerType::ltMultiFrame, false);
    ASSERT_NE(top, nullptr);
    // Transparent colour 0 plus a fill of 0 leaves the top layer see-through everywhere except
    // (40, 5), which gets index 77.
    top->setTransparentColor(0);
    bottom->setTransparentColor(-1);
    TFrame& topFrame = *top->getFramePlanes()->getFrame(TFrameContainerType::fctIndexedColor, 1);
    topFrame.fill(0);
    topFrame.setPixel(40, 5, 77);
    // Bottom is made active again, so a pick at (40, 5) has to change the active layer for
    // topPicked to become true.
    stack.setActiveLayer(bottom, true);
    QTest::mouseClick(toolbox->button(B::btnFreehandPaintTools), Qt::LeftButton);
    waitFor(30);
    box->setFocus();
    pickingTypeKey(box, Qt::Key_T, Qt::ShiftModifier, "shortCutPickLayerTool");
    run.afterShiftT = pickingActiveTool();
    // The only opaque pixel of the top layer, so the pick is expected to select top and then hand
    // back to freehand.
    pickingClick(view, TPoint{40, 5});
    run.topPicked = stack.getActiveLayer() == top;
    run.afterLayerPick = pickingActiveTool();
    box->setFocus();
    // (41, 5) is transparent in the top layer, so the second pick is expected to land on bottom.
    pickingTypeKey(box, Qt::Key_T, Qt::ShiftModifier, "shortCutPickLayerTool");
    pickingClick(view, TPoint{41, 5});
    run.bottomPickedAgain = stack.getActiveLayer() == bottom;

    // Stencil: a tap of the selection-drawing key leads to the stencil tool;
    // a left drag across two colours adds both.
    QTest::mouseClick(toolbox->button(B::btnFreehandPaintTools), Qt::LeftButton);
    waitFor(30);
    box->setFocus();
    // The cursor is placed over the canvas before the key tap.
    QTest::mouseMove(box, pickingCanvasPoint(view, 5, 5));
    pickingTypeKey(box, Qt::Key_E, Qt::NoModifier, "shortCutQuickSelectionTool");
    run.afterETap = pickingActiveTool();
    run.diagnostics +=
        std::string("active layer is ") + (stack.getActiveLayer() == bottom ? "bottom" : "not bottom") + "; ";
    // The path passes through colour 5 at (10, 10), the fill at (20, 10) and colour 6 at (30, 20).
    pickingDrag(view, {TPoint{10, 10}, TPoint{20, 10}, TPoint{30, 20}});
    // Stencil entries 0..9 as '1' or '0'. The expected "0000011000" means only entries 5 and 6 are
    // set among those ten.
    for (int i = 0; i < 10; ++i)
        run.stencilAfterDrag += project.getStencil().getStencil(uint8_t(i)) ? '1' : '0';
    run.selectionShowsStencil = project.isPixelSelectionEnabled();
    const TFrame& colors = *project.getSelectedFramePlane();
    for (int32_t y = 0; y < kPickH && run.selectionShowsStencil; ++y)
        for (int32_t x = 0; x < kPickW; ++x)
            if (project.getPixelSelection().getMap()->getValue(x, y) ==
                project.getStencil().getStencil(colors.getPixel(x, y)))
                run.selectionShowsStencil = false;
    // Select nothing again before the next tool.
    project.getStencil().clear();
    project.getPixelSelection().getMap()->clear();
    project.backupPixelSelection();
    project.enablePixelSelection(false);

    // Tile selection: cells of an 8 x 8 lock grid; its key I.
    TSnapGrid& grid = project.getLockGrid();
    grid.setWidth(8);
    grid.setHeight(8);
    grid.Enabled = true;
    QTest::mouseClick(toolbox->button(B::btnFreehandPaintTools), Qt::LeftButton);
    waitFor(30);
    box->setFocus();
    pickingTypeKey(box, Qt::Key_I, Qt::NoModifier, "shortCutTileSelectionTool");
    run.afterIKey = pickingActiveTool();
    // The points fall in the cells at (0, 0), (8, 0) and (8, 8); the cell at (0, 8) is never
    // touched.
    pickingDrag(view, {TPoint{3, 3}, TPoint{12, 4}, TPoint{13, 12}});
    run.cellsAfterDrag = pickingMaskRows(project);
    // The grid is switched off once the mask has been read.
    grid.Enabled = false;

    // Brush handle: Alt+H, then press on the one-pixel brush and release
    // three right and two down.
    QTest::mouseClick(toolbox->button(B::btnFreehandPaintTools), Qt::LeftButton);
    waitFor(30);
    // The handle is reset to a centre handle at offset (0, 0), so the offset read afterwards comes
    // from this drag alone.
    getCurrentBrush()->handle = TBrushHandle{TPoint{0, 0}, TBrushHandleType::bhtCenter};
    box->setFocus();
    pickingTypeKey(box, Qt::Key_H, Qt::AltModifier, "miSetBrushHandlePosition");
    run.afterAltH = pickingActiveTool();
    // Press at (20, 20), release at (23, 22): 3 pixels right and 2 down, expected as custom offset
    // {3, 2}.
    pickingDrag(view, {TPoint{20, 20}, TPoint{21, 21}, TPoint{23, 22}});
    run.handle = getCurrentBrush()->handle.customCenterOffset;
    run.handleType = getCurrentBrush()->handle.handleType;
    run.afterHandle = pickingActiveTool();
}

class TPickingToolsProgram : public qvtest::TMainWindowProgramTest {
protected:
    TPickingToolsProgram() : TMainWindowProgramTest("qv_pickingtools") {}
    void SetUp() override {
        TMainWindowProgramTest::SetUp();
        // Colour 200 with a block of 5 at (8..12, 8..12) and of 6 at (28..32, 18..22).
        QImage picture(kPickW, kPickH, QImage::Format_Indexed8);
        QList<QRgb> colours;
        // The red channel equals the index, so all 256 entries are distinct colours; index 5, for
        // example, is (5, 250, 35).
        for (int i = 0; i < 256; ++i)
            colours.push_back(qRgb(i, 255 - i, (i * 7) & 255));
        picture.setColorTable(colours);
        picture.fill(200);
        for (int y = 8; y <= 12; ++y)
            for (int x = 8; x <= 12; ++x)
                picture.setPixel(x, y, 5);
        for (int y = 18; y <= 22; ++y)
            for (int x = 28; x <= 32; ++x)
                picture.setPixel(x, y, 6);
        // The PNG is written to FPicture, the path that runWithPicture uses.
        ASSERT_TRUE(picture.save(QString::fromStdString(FPicture), "PNG"));
    }
};

TEST_F(TPickingToolsProgram, eachToolIsPickedByButtonOrKeyAndChangesTheProjectAsClicked) {
    TPickingRun run;
    EXPECT_EQ(runWithPicture([&](TMainForm& form) {
                  // A 1 x 1 brush, which the brush-handle step presses on.
                  getCurrentBrush()->createRectangle(1, 1);
                  usePickingTools(form, *getCurrentProject(), run);
              }),
              0);
    EXPECT_EQ(run.afterPipetteButton, T::tlPipette);
    EXPECT_EQ(run.pickedByButton, 5);
    EXPECT_EQ(run.afterFirstPick, T::tlPaintContinuous);
    EXPECT_EQ(run.pickedByRight, 6) << run.diagnostics;
    EXPECT_EQ(run.afterCommaKey, T::tlPipette);
    EXPECT_EQ(run.pickedByKey, 200);
    EXPECT_EQ(run.whileCtrlHeld, T::tlPipette);
    EXPECT_EQ(run.pickedTemporarily, 5);
    EXPECT_EQ(run.afterCtrlReleased, T::tlPaintContinuous);

    EXPECT_EQ(run.afterMagnifyButton, T::tlMagnify);
    EXPECT_EQ(run.zoomAfterLeft, run.zoomBefore + 1);
    EXPECT_EQ(run.zoomAfterRight, run.zoomBefore);
    EXPECT_EQ(run.afterMKey, T::tlMagnify);

    EXPECT_EQ(run.afterShiftT, T::tlPickLayer);
    EXPECT_TRUE(run.topPicked);
    EXPECT_EQ(run.afterLayerPick, T::tlPaintContinuous);
    EXPECT_TRUE(run.bottomPickedAgain);

    EXPECT_EQ(run.afterETap, T::tlStencilDefinition);
    EXPECT_EQ(run.stencilAfterDrag, "0000011000") << run.diagnostics;
    EXPECT_TRUE(run.selectionShowsStencil);

    EXPECT_EQ(run.afterIKey, T::tlTileSelection);
    std::vector<std::string> cells(kPickH, std::string(kPickW, '.'));
    // The expected mask is the 16 x 16 square made of the three touched cells, without the
    // bottom-left 8 x 8 cell.
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x)
            // The cells at (0, 0), (8, 0) and (8, 8) that the drag touched.
            if (!(x < 8 && y >= 8)) cells[size_t(y)][size_t(x)] = '#';
    EXPECT_EQ(run.cellsAfterDrag, cells);

    EXPECT_EQ(run.afterAltH, T::tlSetBrushHandle);
    EXPECT_EQ(run.handleType, TBrushHandleType::bhtCustom);
    EXPECT_EQ(run.handle, (TPoint{3, 2}));
    EXPECT_EQ(run.afterHandle, T::tlPaintContinuous);
}

} // namespace qvtest_picking_tools_ui
