// The layers window in the running program: shown from the Options menu, a
// layer added with its button, painted on, dragged below the other, shown
// alone with Alt on its eye, its opacity typed, its blend mode chosen and
// its opaque pixels selected with Ctrl on its eye. After each step the
// layer stack, the selection and the canvas are compared, and Ctrl+Z in the
// main window brings back every byte of the state before it.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "canvas/ui/apDrawingAreaFrame.h"
#include "core/apBooleanMap.h"
#include "document/history/hiOperationHistory.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "document/selection/apPixelSelection.h"
#include "document/selection/apStencil.h"
#include "mainwindow/apToolbox.h"
#include "mainwindow/ui/apMainForm.h"
#include "mainwindow/ui/apMainFormProjects.h"
#include "mainwindow/ui/apToolbox.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "support/qvMainWindowProgramTest.h"
#include "support/qvMenuDriver.h"
#include "support/qvUiWait.h"
#include "tools/framework/apBitmapBrush.h"
#include "toolwindows/ui/laDlgLayers.h"
#include "toolwindows/ui/laDlgLightTableSettings.h"
#include "toolwindows/ui/laFrameLayerList.h"

using namespace qv;

namespace qvtest_layers_window_ui {

using qvtest::waitFor;
using qvtest::waitUntil;

// Size of the test picture saved in SetUp; lwProjectState also scans the pixel selection over this
// area, so the two must match the project's size.
constexpr int kLwWidth = 24;
constexpr int kLwHeight = 16;

// Every byte of the project that the layers window can change: the stack's
// order and tree, each layer's settings and pixels, the layer selection,
// the pixel selection and the stencil.
std::string lwProjectState(const TProject& project) {
    // Everything is written into one string so that a whole state compares with a single
    // EXPECT_EQ, and any difference is printed in readable form.
    std::ostringstream out;
    const TProjectLayerStack& stack = project.getLayerStack();
    // Shows "-" when the stack has no active layer, so a missing active layer still gives a
    // comparable line.
    out << "active " << (stack.getActiveLayer() ? stack.getActiveLayer()->getId() : "-") << "\n";
    // One line per layer in stack order, so a reordering alone changes the string even when every
    // layer's settings are the same.
    for (const auto& layer : stack.getLayers()) {
        out << layer->getId() << " p=" << layer->getParentId() << " t=" << int(layer->getLayerType())
            << " v=" << layer->isVisible() << " l=" << layer->isLocked() << " o=" << layer->getOpacity()
            << " b=" << layer->getBlendModeId() << " tc=" << layer->getTransparentColor()
            << " s=" << layer->isSelected() << " c=" << layer->getCaption() << "\n";
        // A layer without frames adds only its settings line.
        if (!layer->hasFrames()) continue;
        // Frames are numbered from 1 up to getFrameCount inclusive; a frame the planes do not hold
        // is skipped rather than dereferenced.
        for (int32_t f = 1; f <= stack.getFrameCount(); ++f) {
            const TFrame* frame = layer->getFramePlanes()->getFrame(TFrameContainerType::fctIndexedColor, f);
            if (frame == nullptr) continue;
            for (int32_t y = 0; y < frame->getHeight(); ++y)
                for (int32_t x = 0; x < frame->getWidth(); ++x)
                    out << char('a' + frame->getPixel(x, y) % 26);
            out << "\n";
        }
    }
    const TPixelSelection& selection = project.getPixelSelection();
    // The map is written only while the selection is active and has a map; an inactive selection
    // shows as "selection 0" alone.
    out << "selection " << selection.getActive() << "\n";
    if (selection.getActive() && selection.getMap() != nullptr)
        for (int32_t y = 0; y < kLwHeight; ++y)
            for (int32_t x = 0; x < kLwWidth; ++x)
                out << (selection.getMap()->getValue(x, y) ? '#' : '.');
    out << "\nstencil ";
    // One digit for each of the 256 palette indices, in index order.
    for (int i = 0; i < 256; ++i)
        out << (project.getStencil().getStencil(uint8_t(i)) ? '1' : '0');
    return out.str();
}

// The canvas as the user sees it, once the redraws have settled.
QImage lwCanvas(TDrawingAreaFrame* view) {
    // Every grab is converted to RGB32 so that two grabs compare pixel by pixel whatever format
    // the paint box renders in.
    const auto grab = [view] {
        return view->getPaintBox()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    };
    QImage last = grab();
    // Polls at most 20 times, 150 ms apart. The i >= 1 check discards a match in the first round,
    // so the earliest return is after two waits, when two grabs in a row agree. After about 3
    // seconds without a match, the last grab is returned anyway.
    for (int i = 0; i < 20; ++i) {
        waitFor(150);
        QImage next = grab();
        if (next == last && i >= 1) return next;
        last = next;
    }
    return last;
}

// The pixels in which two canvas pictures differ, with the first of them.
std::string lwCanvasDifference(const QImage& a, const QImage& b) {
    // Pictures of different sizes are not compared pixel by pixel; the result is just "size".
    if (a.size() != b.size()) return "size";
    int count = 0;
    std::string first;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if ((a.pixel(x, y) & 0xFFFFFF) != (b.pixel(x, y) & 0xFFFFFF)) {
                // The post-increment makes only the first differing pixel fill in the text; later
                // ones are only counted.
                if (count++ == 0)
                    first = " first at " + std::to_string(x) + "," + std::to_string(y) + ": " +
                            std::to_string(a.pixel(x, y) & 0xFFFFFF) + " vs " +
                            std::to_string(b.pixel(x, y) & 0xFFFFFF);
            }
    // An empty string means the pictures are the same; the tests compare against "" for both equal
    // and not equal.
    return count == 0 ? std::string() : std::to_string(count) + " pixels" + first;
}

QPoint lwCanvasPoint(TDrawingAreaFrame* view, int32_t x, int32_t y) {
    // Aims at the centre of the project pixel (x + 0.5, y + 0.5) rather than its corner, so
    // rounding in projectToCanvas lands inside that pixel.
    const TPoint c = view->projectToCanvas(TFloatPoint::from(x + 0.5, y + 0.5));
    return QPoint(c.x, c.y);
}

// Presses at from, then makes six moves along the line, with integer division for each step. For
// example, {2,3} to {20,3} moves through x = 5, 8, 11, 14, 17, 20, and then releases at to.
void lwStroke(TDrawingAreaFrame* view, TPoint from, TPoint to) {
    QWidget* box = view->getPaintBox();
    QTest::mouseMove(box, lwCanvasPoint(view, from.x, from.y));
    QTest::mousePress(box, Qt::LeftButton, Qt::NoModifier, lwCanvasPoint(view, from.x, from.y));
    for (int i = 1; i <= 6; ++i)
        QTest::mouseMove(
            box, lwCanvasPoint(view, from.x + (to.x - from.x) * i / 6, from.y + (to.y - from.y) * i / 6));
    QTest::mouseRelease(box, Qt::LeftButton, Qt::NoModifier, lwCanvasPoint(view, to.x, to.y));
    // Gives the tool and the history time to take in the release before the caller reads the
    // state.
    waitFor(80);
}

void lwUndo(TDrawingAreaFrame* view) {
    // A pop-up left open (the opacity's track bar) closes first, as a
    // click elsewhere closes it.
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    // The main window becomes active again, as a click on it makes it.
    view->window()->activateWindow();
    // Both calls are made so that the next key reaches the main window and not the layers window,
    // which the earlier steps made active.
    QApplication::setActiveWindow(view->window());
    waitFor(50);
    // Focus goes to the paint box so that Ctrl+Z is sent to the canvas, as a user would type it
    // there.
    view->getPaintBox()->setFocus();
    QTest::keyClick(view->getPaintBox(), Qt::Key_Z, Qt::ControlModifier);
    // Waits for the undo and its redraw to finish before the state is compared.
    waitFor(150);
}

TFrameLayerListEntry* lwRow(TDlgLayers& window, const TProjectLayer* layer) {
    // Returns the list row that shows the layer; callers assert it is not null before using it.
    return window.getLayerList()->findEntry(layer);
}

class TLayersWindowProgram : public qvtest::TMainWindowProgramTest {
protected:
    // The name passed here is given to the base class, which uses it for this test's own program
    // run.
    TLayersWindowProgram() : TMainWindowProgramTest("qv_layerswin") {}
    void SetUp() override {
        TMainWindowProgramTest::SetUp();
        // An indexed 24 x 16 picture with a full 256-entry colour table. Every pixel is set to
        // index 20, except the left third (x < 8), which is a gradient 60 + x + y running from 60
        // to 82, so that blend and opacity changes show on the canvas.
        QImage picture(kLwWidth, kLwHeight, QImage::Format_Indexed8);
        QList<QRgb> colours;
        for (int i = 0; i < 256; ++i)
            colours.push_back(qRgb(i, 255 - i, (i * 7) & 255));
        picture.setColorTable(colours);
        picture.fill(20);
        for (int y = 0; y < kLwHeight; ++y)
            for (int x = 0; x < kLwWidth / 3; ++x)
                picture.setPixel(x, y, uint(60 + x + y));
        // Saved as PNG to the path the base class keeps in FPicture, which runWithPicture then
        // opens.
        ASSERT_TRUE(picture.save(QString::fromStdString(FPicture), "PNG"));
    }
};

TEST_F(TLayersWindowProgram, layersWindowDrivenFromTheMainWindow) {
    // The whole scenario runs inside runWithPicture, and its result must be 0.
    EXPECT_EQ(runWithPicture([&](TMainForm& form) {
                  TProject& project = *getCurrentProject();
                  TProjectLayerStack& stack = project.getLayerStack();
                  TDrawingAreaFrame* view = form.getProjects().getWorkView();
                  ASSERT_NE(view, nullptr);
                  TOperationHistory& history = project.getOperationHistory();

                  // Shown from the Options menu; the entry is checked while it shows.
                  TDlgLayers* window = getLayersWindow();
                  ASSERT_NE(window, nullptr);
                  // The menu is driven by the object names of its entries, so the path does not
                  // depend on translated captions.
                  ASSERT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miOptions", "miShowLayerWindow"}));
                  ASSERT_TRUE(waitUntil([&] { return window->isVisible(); }, 5000));
                  EXPECT_TRUE(form.findAction("miShowLayerWindow")->isChecked());
                  ASSERT_EQ(window->getLayerList()->entries().size(), 1u);
                  // Before any layer is added, the only layer (index 0) is the imported picture.
                  TProjectLayer* picture = stack.getLayer(0);

                  // A layer added with the window's button lands above the active one.
                  const std::string beforeAdd = lwProjectState(project);
                  const QImage canvasBefore = lwCanvas(view);
                  // The state and the canvas are recorded before the click, so the undo can be
                  // checked against every byte.
                  QTest::mouseClick(window->BtnAddLayer, Qt::LeftButton);
                  waitFor(100);
                  ASSERT_EQ(stack.getCount(), 2);
                  // Index 0 is the top of the stack: the new layer takes index 0 and pushes the
                  // picture to index 1.
                  TProjectLayer* added = stack.getLayer(0);
                  EXPECT_EQ(stack.getLayer(1), picture);
                  EXPECT_EQ(stack.getActiveLayer(), added);
                  ASSERT_EQ(window->getLayerList()->entries().size(), 2u);
                  EXPECT_EQ(window->getLayerList()->entries()[0]->getLayer(), added);
                  lwUndo(view);
                  EXPECT_EQ(lwProjectState(project), beforeAdd);
                  ASSERT_EQ(window->getLayerList()->entries().size(), 1u);
                  // A layer is added again after the undo because every later step needs a second
                  // layer.
                  QTest::mouseClick(window->BtnAddLayer, Qt::LeftButton);
                  waitFor(100);
                  ASSERT_EQ(stack.getCount(), 2);
                  added = stack.getLayer(0);
                  ASSERT_EQ(stack.getActiveLayer(), added);

                  // A stroke on the new layer shows over the picture.
                  getCurrentBrush()->createRectangle(1, 1);
                  // A 1 x 1 brush in index 240, which the picture does not use, so the stroke
                  // changes the canvas.
                  getCurrentBrush()->setColors(240, 0);
                  QTest::mouseClick(form.getToolbox()->button(TToolboxButton::btnFreehandPaintTools),
                                    Qt::LeftButton);
                  waitFor(30);
                  // Paints row 3 from x 2 to x 20 on the active, new layer.
                  lwStroke(view, TPoint{2, 3}, TPoint{20, 3});
                  const QImage canvasStroke = lwCanvas(view);
                  ASSERT_NE(lwCanvasDifference(canvasStroke, canvasBefore), "");
                  EXPECT_EQ(stack.getLayer(1), picture) << "the picture layer took no paint";

                  // The new layer dragged below the picture: the picture covers it.
                  const std::string beforeDrag = lwProjectState(project);
                  // The history position is read first so that the move can be shown to add
                  // exactly one step.
                  int32_t position = history.getPosition();
                  TFrameLayerListEntry* source = lwRow(*window, added);
                  TFrameLayerListEntry* target = lwRow(*window, picture);
                  ASSERT_TRUE(source && target);
                  // Every mouse event goes to the source row, which received the press.
                  QTest::mousePress(source, Qt::LeftButton, Qt::NoModifier, QPoint(120, 10));
                  // Seven pixels are not yet a drag.
                  QTest::mouseMove(source, QPoint(120, 17));
                  EXPECT_FALSE(window->getLayerList()->isDragging());
                  // The point over the target row is mapped from the target's coordinates to the
                  // source's, since the events keep going to the source widget.
                  const QPoint onTarget = source->mapFromGlobal(target->mapToGlobal(QPoint(120, 12)));
                  QTest::mouseMove(source, QPoint(120, 18));
                  EXPECT_TRUE(window->getLayerList()->isDragging());
                  QTest::mouseMove(source, onTarget);
                  EXPECT_TRUE(window->getLayerList()->panelDropIndicator->isVisible());
                  // y 20 in the target row is where the test releases the drag, and the assert
                  // below shows that this drops the layer under the picture.
                  const QPoint lowerHalf = source->mapFromGlobal(target->mapToGlobal(QPoint(120, 20)));
                  QTest::mouseMove(source, lowerHalf);
                  QTest::mouseRelease(source, Qt::LeftButton, Qt::NoModifier, lowerHalf);
                  waitFor(100);
                  EXPECT_FALSE(window->getLayerList()->panelDropIndicator->isVisible());
                  ASSERT_EQ(stack.getLayer(0), picture);
                  ASSERT_EQ(stack.getLayer(1), added);
                  EXPECT_EQ(history.getPosition(), position + 1) << "one step for the move";
                  EXPECT_EQ(window->getLayerList()->entries()[0]->getLayer(), picture);
                  // The picture covers every project pixel with an opaque index, so with the new
                  // layer below it the canvas matches the one taken before any layer was added.
                  EXPECT_EQ(lwCanvasDifference(lwCanvas(view), canvasBefore), "")
                      << "the opaque picture hides the stroke";
                  lwUndo(view);
                  EXPECT_EQ(lwProjectState(project), beforeDrag);
                  EXPECT_EQ(window->getLayerList()->entries()[0]->getLayer(), added);
                  EXPECT_EQ(lwCanvasDifference(lwCanvas(view), canvasStroke), "");

                  // Alt on the picture's eye: the picture alone; again: both back.
                  const std::string beforeSolo = lwProjectState(project);
                  QToolButton* pictureEye = lwRow(*window, picture)->btnToggleVisibility;
                  QTest::mouseClick(pictureEye, Qt::LeftButton, Qt::AltModifier);
                  waitFor(50);
                  EXPECT_TRUE(picture->isVisible());
                  EXPECT_FALSE(added->isVisible());
                  EXPECT_EQ(lwCanvasDifference(lwCanvas(view), canvasBefore), "");
                  // The eye button is looked up again after the first click rather than reused.
                  pictureEye = lwRow(*window, picture)->btnToggleVisibility;
                  QTest::mouseClick(pictureEye, Qt::LeftButton, Qt::AltModifier);
                  waitFor(50);
                  // A second Alt click restores every byte without an undo, so visibility toggles
                  // are compared against the saved state directly.
                  EXPECT_EQ(lwProjectState(project), beforeSolo);
                  EXPECT_EQ(lwCanvasDifference(lwCanvas(view), canvasStroke), "");

                  // A plain click on the eye hides the layer; another shows it.
                  QToolButton* addedEye = lwRow(*window, added)->btnToggleVisibility;
                  QTest::mouseClick(addedEye, Qt::LeftButton);
                  waitFor(50);
                  EXPECT_FALSE(added->isVisible());
                  EXPECT_EQ(lwCanvasDifference(lwCanvas(view), canvasBefore), "");
                  QTest::mouseClick(lwRow(*window, added)->btnToggleVisibility, Qt::LeftButton);
                  waitFor(50);
                  EXPECT_TRUE(added->isVisible());

                  // The opacity typed into its field: one step after a second.
                  const std::string beforeOpacity = lwProjectState(project);
                  position = history.getPosition();
                  // A click on the window makes it the active one, as the window manager does.
                  window->activateWindow();
                  QApplication::setActiveWindow(window);
                  QTest::mouseClick(window->spinEditOpacity, Qt::LeftButton);
                  window->spinEditOpacity->setFocus();
                  // selectAll makes the typed "40" replace the current value (100) rather than add
                  // to it.
                  window->spinEditOpacity->selectAll();
                  QTest::keyClicks(window->spinEditOpacity, QStringLiteral("40"));
                  waitFor(50);
                  EXPECT_EQ(added->getOpacity(), 40);
                  EXPECT_EQ(picture->getOpacity(), 100);
                  EXPECT_EQ(lwRow(*window, added)->labelAdditionalInfo->text().toStdString(), "40%");
                  // The change takes effect at once, but the history step follows only after a
                  // delay, so this waits up to 3 seconds for it.
                  ASSERT_TRUE(waitUntil([&] { return history.getPosition() == position + 1; }, 3000));
                  // At 40% opacity the stroke blends with the picture, so the canvas differs from
                  // the one with the fully opaque stroke.
                  EXPECT_NE(lwCanvasDifference(lwCanvas(view), canvasStroke), "");
                  lwUndo(view);
                  EXPECT_EQ(added->getOpacity(), 100);
                  EXPECT_EQ(lwProjectState(project), beforeOpacity);

                  // A blend mode from the list, for the active layer alone.
                  const std::string beforeBlend = lwProjectState(project);
                  // Finds the entry by its item data, not by its shown text, which the language
                  // setting could change.
                  int multiply = -1;
                  for (int i = 0; i < window->comboBoxBlendMode->count(); ++i)
                      if (window->comboBoxBlendMode->itemData(i).toString() == QStringLiteral("multiply"))
                          multiply = i;
                  // The assert needs an entry before multiply, because the selection is set there
                  // and then moved onto multiply with the Down key, as a user would choose it.
                  ASSERT_GT(multiply, 0);
                  window->comboBoxBlendMode->setFocus();
                  window->comboBoxBlendMode->setCurrentIndex(multiply - 1);
                  QTest::keyClick(window->comboBoxBlendMode, Qt::Key_Down);
                  waitFor(50);
                  EXPECT_EQ(added->getBlendModeId(), "multiply");
                  // The picture keeps the empty blend mode id, so the choice changed the active
                  // layer alone.
                  EXPECT_EQ(picture->getBlendModeId(), "");
                  lwUndo(view);
                  EXPECT_EQ(lwProjectState(project), beforeBlend);

                  // Ctrl on the new layer's eye: its opaque pixels become the selection.
                  const std::string beforeSelect = lwProjectState(project);
                  QTest::mouseClick(lwRow(*window, added)->btnToggleVisibility, Qt::LeftButton,
                                    Qt::ControlModifier);
                  waitFor(80);
                  EXPECT_TRUE(added->isVisible()) << "a Ctrl click never changes the visibility";
                  ASSERT_TRUE(project.getPixelSelection().getActive());
                  const TFrame& strokeFrame =
                      *added->getFramePlanes()->getFrame(TFrameContainerType::fctIndexedColor, 1);
                  int selected = 0;
                  for (int32_t y = 0; y < kLwHeight; ++y)
                      for (int32_t x = 0; x < kLwWidth; ++x) {
                          // Both sides are compared as int32_t, because the transparent colour is
                          // signed and can be -1, a value no index in 0..255 equals.
                          const bool opaque =
                              int32_t(strokeFrame.getPixel(x, y)) != added->getTransparentColor();
                          EXPECT_EQ(project.getPixelSelection().getMap()->getValue(x, y), opaque)
                              << x << "," << y;
                          selected += opaque;
                      }
                  // Making sure something is selected keeps the per-pixel check from passing on an
                  // empty layer.
                  EXPECT_GT(selected, 0);
                  lwUndo(view);
                  EXPECT_EQ(lwProjectState(project), beforeSelect);

                  // The light-table settings open by key; Cancel leaves them as they were.
                  const TLightTableSettings lightTable = project.lightTableSettings;
                  bool lightTableShown = false;
                  // When the modal settings dialog appears, the callback changes one setting (the
                  // fifth forward-frame button) and then presses Cancel, so the comparison shows
                  // that Cancel throws the change away.
                  qvtest::answerWhenShown(
                      &form,
                      [] { return qobject_cast<TDlgLightTableSettings*>(QApplication::activeModalWidget()); },
                      [&lightTableShown](QWidget* dialog) {
                          lightTableShown = true;
                          auto* settings = static_cast<TDlgLightTableSettings*>(dialog);
                          QTest::mouseClick(settings->forwardFrameSpeedButtons[4], Qt::LeftButton);
                          QTest::mouseClick(settings->BtnCancel, Qt::LeftButton);
                      });
                  view->window()->activateWindow();
                  QApplication::setActiveWindow(view->window());
                  view->getPaintBox()->setFocus();
                  // Ctrl+Alt+L is typed on the paint box of the main window, which was made active
                  // again first.
                  QTest::keyClick(view->getPaintBox(), Qt::Key_L, Qt::ControlModifier | Qt::AltModifier);
                  EXPECT_TRUE(waitUntil([&] { return lightTableShown; }, 5000));
                  EXPECT_TRUE(project.lightTableSettings == lightTable);

                  // Hidden from the menu again.
                  ASSERT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miOptions", "miShowLayerWindow"}));
                  EXPECT_TRUE(waitUntil([&] { return !window->isVisible(); }, 5000));
                  EXPECT_FALSE(form.findAction("miShowLayerWindow")->isChecked());
              }),
              0);
}

} // namespace qvtest_layers_window_ui
