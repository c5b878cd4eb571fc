// The selection tools and the magic wands in the real main window: picked
// by their keys (M cycling the rectangle and oval selections, Ctrl+M the
// pickup wand) and from the toolbox's pop-up, dragged or clicked on the
// canvas with the mouse; the selection mask compared with the dragged box or
// the clicked colour's area, and every change taken back by Ctrl+Z as one
// step. A drag cancelled with Esc leaves the old selection and no step.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QList>
#include <QMenu>
#include <QPoint>
#include <QPushButton>
#include <QRadioButton>
#include <QString>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "appframe/apKeyboardShortCuts.h"
#include "canvas/ui/apDrawingAreaFrame.h"
#include "document/history/hiOperationHistory.h"
#include "document/project/prProject.h"
#include "document/selection/apPixelSelection.h"
#include "mainwindow/apToolbox.h"
#include "mainwindow/ui/apDlgChooseDuplicatedKeyboardShortcut.h"
#include "mainwindow/ui/apMainForm.h"
#include "mainwindow/ui/apMainFormProjects.h"
#include "mainwindow/ui/apToolbox.h"
#include "support/qvMainWindowProgramTest.h"
#include "support/qvUiWait.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apCanvasTool.h"
#include "tools/framework/apToolManager.h"
#include "tools/framework/apToolSettings.h"

using namespace qv;

namespace qvtest_selection_tools_ui {

using B = TToolboxButton;
using T = TToolIdentifier;
using qvtest::waitFor;
using qvtest::waitUntil;

constexpr int kSelPictureWidth = 48;
constexpr int kSelPictureHeight = 32;

using TSelectionBits = std::vector<uint8_t>;

// The tool picked (a move tool that took the cursor over selected pixels
// is only lent it).
T selectionToolInUse() {
    const TCanvasTool* tool = getToolManager()->getActiveTool(true);
    // A missing tool yields tlUndefined, so a failed pick shows up as a wrong identifier in the
    // checks rather than as a null dereference.
    return tool ? tool->getId() : T::tlUndefined;
}

// Every mask bit, or nothing while the selection is off.
TSelectionBits selectionBitsOf(const TProject& project) {
    TSelectionBits bits;
    // An empty vector stands for "selection off". A full-size vector of zeros is a different
    // value, so the .empty() checks below tell a disabled selection apart from an enabled but
    // empty one.
    if (!project.isPixelSelectionEnabled()) return bits;
    const TBooleanMap& map = *project.getPixelSelection().getMap();
    for (int32_t y = 0; y < kSelPictureHeight; ++y)
        for (int32_t x = 0; x < kSelPictureWidth; ++x)
            bits.push_back(map.getValue(x, y) ? 1 : 0);
    return bits;
}

// Builds the expected mask for an inclusive box, both corners counted, at full picture size, so
// the result can be compared with selectionBitsOf as a whole. For example selectionBox(4, 4, 20,
// 14) sets 17 × 11 = 187 bits, and bit (x, y) sits at index y * 48 + x. The coordinates must lie
// inside the 48 × 32 picture.
TSelectionBits selectionBox(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    TSelectionBits bits(size_t(kSelPictureWidth) * kSelPictureHeight, 0);
    for (int32_t y = top; y <= bottom; ++y)
        for (int32_t x = left; x <= right; ++x)
            bits[size_t(y) * kSelPictureWidth + size_t(x)] = 1;
    return bits;
}

QPoint selectionPixelPoint(TDrawingAreaFrame* view, int32_t x, int32_t y) {
    // The half-pixel offset aims at the pixel's centre rather than its corner, so the view's
    // rounding back to picture coordinates lands on the intended pixel.
    const TPoint c = view->projectToCanvas(TFloatPoint::from(x + 0.5, y + 0.5));
    return QPoint(c.x, c.y);
}

// The button is pressed at from and released at to, with four moves in between at quarter steps
// (integer division). For example, from (4, 4) to (20, 14) the moves go to (8, 6), (12, 9), (16,
// 11) and (20, 14).
void dragSelection(TDrawingAreaFrame* view, TPoint from, TPoint to, Qt::KeyboardModifiers modifiers = {}) {
    QWidget* box = view->getPaintBox();
    // The cursor is moved onto the start pixel and given a moment there before the button goes
    // down, so the press arrives at a known position.
    QTest::mouseMove(box, selectionPixelPoint(view, from.x, from.y));
    waitFor(20);
    QTest::mousePress(box, Qt::LeftButton, modifiers, selectionPixelPoint(view, from.x, from.y));
    for (int i = 1; i <= 4; ++i)
        QTest::mouseMove(box, selectionPixelPoint(view, from.x + (to.x - from.x) * i / 4,
                                                  from.y + (to.y - from.y) * i / 4));
    QTest::mouseRelease(box, Qt::LeftButton, modifiers, selectionPixelPoint(view, to.x, to.y));
    // The wait lets the queued mouse events be handled before the caller reads the mask or the
    // history.
    waitFor(80);
}

void clickSelection(TDrawingAreaFrame* view, TPoint at, Qt::KeyboardModifiers modifiers = {}) {
    QWidget* box = view->getPaintBox();
    QTest::mouseMove(box, selectionPixelPoint(view, at.x, at.y));
    waitFor(20);
    QTest::mouseClick(box, Qt::LeftButton, modifiers, selectionPixelPoint(view, at.x, at.y));
    waitFor(60);
}

// The key as typed; a key two commands share asks which one keeps it.
void typeSelectionKey(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers,
                      const std::string& keeper) {
    // answered limits the dialog handling to one answer per key. The timer polls every 20 ms and
    // is started before the key is sent, so it can fire while the modal dialog is open; with no
    // dialog each tick does nothing.
    bool answered = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<TDlgChooseDuplicatedKeyboardShortcut*>(QApplication::activeModalWidget());
        if (!dialog || answered) return;
        answered = true;
        // The dialog's radio buttons carry each command's full hierarchy caption, so comparing
        // them with the keeper's caption picks that command. When the first button does not match,
        // the second is checked.
        const std::string caption = activeShortcuts().findByName(keeper).fullHierarchyCaption;
        (dialog->radioButtonShortCut1->text().toStdString() == caption ? dialog->radioButtonShortCut1
                                                                       : dialog->radioButtonShortCut2)
            ->setChecked(true);
        QTest::mouseClick(dialog->btnOk, Qt::LeftButton);
    });
    watch.start(20);
    QTest::keyClick(target, key, modifiers);
    waitFor(100);
    watch.stop();
}

// Holding the button down on the group opens its pop-up. If the pop-up does not open within 3000
// ms, or the item is missing, a failure is recorded without ending the test, and the button is
// released or the menu hidden so later steps are not blocked by it.
void pickSelectionFromPopup(TToolbox* toolbox, B group, const char* item) {
    QToolButton* button = toolbox->button(group);
    QMenu* popup = toolbox->popupOf(group);
    QTest::mousePress(button, Qt::LeftButton);
    if (!waitUntil([&] { return popup->isVisible(); }, 3000)) {
        ADD_FAILURE() << "the pop-up of the group did not open";
        QTest::mouseRelease(button, Qt::LeftButton);
        return;
    }
    // The item is looked up by the action's object name, not by its visible text.
    QAction* action = popup->findChild<QAction*>(QString::fromLatin1(item));
    if (!action) {
        ADD_FAILURE() << "no item " << item;
        popup->hide();
        return;
    }
    // The click goes to the centre of the item's rectangle inside the menu.
    QTest::mouseClick(popup, Qt::LeftButton, Qt::NoModifier, popup->actionGeometry(action).center());
    waitUntil([&] { return !popup->isVisible(); }, 3000);
}

// One selection step: the mask before, after, and after one Ctrl+Z, with
// the number of history steps the gesture added.
struct TSelectionStep {
    // Each mask is a selectionBitsOf result, so an empty one means the selection was off at that
    // moment.
    TSelectionBits before, after, undone;
    // The difference in history position across the gesture. A gesture that stores nothing gives
    // 0, one that stores two steps gives 2.
    int32_t steps = 0;
    // The tool active just before the gesture, which the check compares with the tool the key or
    // pop-up should have picked.
    T tool = T::tlUndefined;
};

// The order matters. Tool and mask are read before the history position is noted, the gesture
// runs, and only then is the new position read, before the undo, so the undo itself never counts
// as a step.
template <class TGesture> TSelectionStep selectAndUndo(TProject& project, QWidget* box, TGesture gesture) {
    TSelectionStep step;
    TOperationHistory& history = project.getOperationHistory();
    step.tool = selectionToolInUse();
    step.before = selectionBitsOf(project);
    const int32_t position = history.getPosition();
    gesture();
    step.after = selectionBitsOf(project);
    step.steps = history.getPosition() - position;
    // Focus goes back to the canvas before Ctrl+Z, since a gesture may leave it elsewhere, and the
    // key must reach the widget that takes the shortcut.
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier);
    waitFor(80);
    step.undone = selectionBitsOf(project);
    return step;
}

class TSelectionToolsProgram : public qvtest::TMainWindowProgramTest {
protected:
    TSelectionToolsProgram() : TMainWindowProgramTest("qv_selectiontools") {}
    void SetUp() override {
        TMainWindowProgramTest::SetUp();
        // Colour 10 on the left, 20 on the right, a block of 30 at [30, 39] x [4, 11].
        QImage picture(kSelPictureWidth, kSelPictureHeight, QImage::Format_Indexed8);
        // Index i maps to red i, so every palette index has its own colour, and the wand sees
        // indices 10, 20 and 30 as different areas.
        QList<QRgb> colours;
        for (int i = 0; i < 256; ++i)
            colours.push_back(qRgb(i, 255 - i, (i * 7) & 255));
        picture.setColorTable(colours);
        for (int y = 0; y < kSelPictureHeight; ++y)
            for (int x = 0; x < kSelPictureWidth; ++x)
                picture.setPixel(x, y, x < 24 ? 10 : 20);
        for (int y = 4; y <= 11; ++y)
            for (int x = 30; x <= 39; ++x)
                picture.setPixel(x, y, 30);
        // The picture is written to the fixture's file before every test, so each run starts from
        // the same pixels.
        ASSERT_TRUE(picture.save(QString::fromStdString(FPicture), "PNG"));
        // The settings are global. Resetting them here keeps a change made by an earlier test,
        // such as the limit type set below, from reaching this one.
        selectionToolSettings = TSelectionToolSettings{};
        magicWandSelection = TMagicWandSelectionSettings{};
        magicWandBrushPickup = TMagicWandBrushPickupSettings{};
    }
    void TearDown() override {
        selectionToolSettings = TSelectionToolSettings{};
        TMainWindowProgramTest::TearDown();
    }
};

TEST_F(TSelectionToolsProgram, selectionToolsArePickedByKeyAndToolboxAndEachGestureIsOneUndoStep) {
    std::map<std::string, TSelectionStep> steps;
    // The two history counts start at different values, so if the body stops before recording
    // them, the equality check after the run fails instead of passing.
    T afterSecondM = T::tlUndefined, afterCtrlM = T::tlUndefined, afterPickup = T::tlUndefined;
    TSelectionBits beforeCancel, afterCancel;
    int32_t historyCountBeforeCancel = -1, historyCountAfterCancel = -2;
    int32_t brushWidth = 0, brushHeight = 0;
    EXPECT_EQ(
        qvtest::TMainWindowProgramTest::runWithPicture([&](TMainForm& form) {
            TProject& project = *getCurrentProject();
            TToolbox* toolbox = form.getToolbox();
            ASSERT_NE(toolbox, nullptr);
            TDrawingAreaFrame* view = form.getProjects().getWorkView();
            QWidget* box = view->getPaintBox();
            box->setFocus();

            // M is shared by the rectangle and oval selections; if the duplicate-key dialog
            // appears, it is answered in favour of the rectangle.
            typeSelectionKey(box, Qt::Key_M, Qt::NoModifier, "shortCutRectangularSelection");
            // The first gesture starts with the selection off, so before is empty.
            steps["rectangle"] = selectAndUndo(project, box, [&] { dragSelection(view, {4, 4}, {20, 14}); });

            // A selection to replace, then a replacing drag cancelled with Esc.
            dragSelection(view, {2, 20}, {12, 28});
            beforeCancel = selectionBitsOf(project);
            // The total count of stored steps, not the position, so any step the cancelled drag
            // stored would show up even if the position did not move.
            historyCountBeforeCancel = project.getOperationHistory().getCount();
            QTest::mouseMove(box, selectionPixelPoint(view, 30, 2));
            QTest::mousePress(box, Qt::LeftButton, Qt::NoModifier, selectionPixelPoint(view, 30, 2));
            QTest::mouseMove(box, selectionPixelPoint(view, 40, 10));
            // Esc comes while the button is still held. The release that follows must neither
            // select nor store a step.
            QTest::keyClick(box, Qt::Key_Escape);
            waitFor(40);
            QTest::mouseRelease(box, Qt::LeftButton, Qt::NoModifier, selectionPixelPoint(view, 40, 10));
            waitFor(60);
            afterCancel = selectionBitsOf(project);
            historyCountAfterCancel = project.getOperationHistory().getCount();

            // Ctrl held: the drag removes from the selection.
            steps["subtract"] = selectAndUndo(project, box, [&] {
                // Ctrl is pressed as a key and also carried on each mouse event, so the modifier
                // state is the same whichever way the tool reads it.
                QTest::keyPress(box, Qt::Key_Control);
                dragSelection(view, {6, 22}, {8, 30}, Qt::ControlModifier);
                QTest::keyRelease(box, Qt::Key_Control);
            });

            box->setFocus();
            // A second M with the rectangle selection active moves on to the oval selection, and
            // the dialog, if shown, is answered for the oval.
            typeSelectionKey(box, Qt::Key_M, Qt::NoModifier, "shortCutOvalSelection");
            afterSecondM = selectionToolInUse();
            steps["oval"] = selectAndUndo(project, box, [&] { dragSelection(view, {24, 2}, {44, 22}); });

            pickSelectionFromPopup(toolbox, B::btnSelectionTools, "menuItemPolygonSelection");
            steps["polygon"] = selectAndUndo(project, box, [&] {
                // The four clicks place the corners of the box 26..44 × 16..30, and Return closes
                // the polygon. (35, 23) lies inside it and (5, 5) outside.
                clickSelection(view, {26, 16});
                clickSelection(view, {44, 16});
                clickSelection(view, {44, 30});
                clickSelection(view, {26, 30});
                QTest::keyClick(box, Qt::Key_Return);
                waitFor(60);
            });

            pickSelectionFromPopup(toolbox, B::btnSelectionTools, "menuItemMagicWandSelection");
            // (33, 6) lies in the block of colour 30 at 30..39 × 4..11, so the wand should select
            // exactly those 80 pixels.
            steps["wand"] = selectAndUndo(project, box, [&] { clickSelection(view, {33, 6}); });
            // A plain click on colour 10 replaces the selection with columns 0..23 over the full
            // height. This is outside any step and becomes wandShift.before.
            clickSelection(view, {5, 5});
            steps["wandShift"] = selectAndUndo(project, box, [&] {
                QTest::keyPress(box, Qt::Key_Shift);
                clickSelection(view, {33, 6}, Qt::ShiftModifier);
                QTest::keyRelease(box, Qt::Key_Shift);
            });

            box->setFocus();
            QTest::keyClick(box, Qt::Key_D, Qt::ControlModifier);
            waitFor(60);
            // Limit type 0: the clicked colour alone, not everything up to the transparent colour.
            magicWandBrushPickup.limitType = 0;
            typeSelectionKey(box, Qt::Key_M, Qt::ControlModifier, "shortCutPickBrushMagicWand");
            afterCtrlM = selectionToolInUse();
            // (35, 8) lies in the block of colour 30. With limit type 0 the brush taken is that
            // block, 10 pixels wide (30..39) and 8 high (4..11).
            clickSelection(view, {35, 8});
            // Read after the pickup, to check that the active tool is no longer the pickup wand.
            afterPickup = selectionToolInUse();
            brushWidth = getCurrentBrush()->getWidth();
            brushHeight = getCurrentBrush()->getHeight();
        }),
        0);

    const TSelectionStep& rectangle = steps["rectangle"];
    EXPECT_EQ(rectangle.tool, T::tlRectangleSelection);
    // Both masks are empty: the selection was off before the drag, and the undo turned it off
    // again rather than only clearing its bits.
    EXPECT_TRUE(rectangle.before.empty());
    EXPECT_EQ(rectangle.after, selectionBox(4, 4, 20, 14));
    EXPECT_EQ(rectangle.steps, 1);
    EXPECT_TRUE(rectangle.undone.empty());

    // The cancelled replacing drag from (30, 2) to (40, 10) must leave this box unchanged, with no
    // stored step.
    EXPECT_EQ(beforeCancel, selectionBox(2, 20, 12, 28));
    EXPECT_EQ(afterCancel, beforeCancel);
    EXPECT_EQ(historyCountAfterCancel, historyCountBeforeCancel);

    const TSelectionStep& subtract = steps["subtract"];
    // The Ctrl drag covers columns 6..8 and rows 22..30, but the old box ends at row 28, so only
    // rows 22..28 of those columns are cleared.
    TSelectionBits expected = selectionBox(2, 20, 12, 28);
    for (int32_t y = 22; y <= 28; ++y)
        for (int32_t x = 6; x <= 8; ++x)
            expected[size_t(y) * kSelPictureWidth + size_t(x)] = 0;
    EXPECT_EQ(subtract.after, expected);
    EXPECT_EQ(subtract.steps, 1);
    EXPECT_EQ(subtract.undone, subtract.before);

    EXPECT_EQ(afterSecondM, T::tlOvalSelection);
    const TSelectionStep& oval = steps["oval"];
    ASSERT_FALSE(oval.after.empty());
    // Inside the dragged box, touching its sides, the corners left out, and
    // the old selection replaced.
    int32_t left = kSelPictureWidth, right = -1, top = kSelPictureHeight, bottom = -1;
    for (int32_t y = 0; y < kSelPictureHeight; ++y)
        for (int32_t x = 0; x < kSelPictureWidth; ++x)
            if (oval.after[size_t(y) * kSelPictureWidth + size_t(x)] != 0) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    EXPECT_EQ(left, 24);
    EXPECT_EQ(right, 44);
    EXPECT_EQ(top, 2);
    EXPECT_EQ(bottom, 22);
    // (24, 2) is the box's corner, which an oval leaves out. (34, 12) is the box's centre, (24 +
    // 44) / 2 and (2 + 22) / 2.
    EXPECT_EQ(oval.after[size_t(2) * kSelPictureWidth + 24], 0);
    EXPECT_EQ(oval.after[size_t(12) * kSelPictureWidth + 34], 1);
    EXPECT_EQ(oval.steps, 1);
    EXPECT_EQ(oval.undone, oval.before);

    const TSelectionStep& polygon = steps["polygon"];
    EXPECT_EQ(polygon.tool, T::tlPolygonSelection);
    ASSERT_FALSE(polygon.after.empty());
    EXPECT_EQ(polygon.after[size_t(23) * kSelPictureWidth + 35], 1);
    EXPECT_EQ(polygon.after[size_t(5) * kSelPictureWidth + 5], 0);
    EXPECT_EQ(polygon.steps, 1);
    EXPECT_EQ(polygon.undone, polygon.before);

    const TSelectionStep& wand = steps["wand"];
    EXPECT_EQ(wand.tool, T::tlMagicWandSelection);
    EXPECT_EQ(wand.after, selectionBox(30, 4, 39, 11));
    EXPECT_EQ(wand.steps, 1);
    EXPECT_EQ(wand.undone, wand.before);

    const TSelectionStep& wandShift = steps["wandShift"];
    // The left half is the area of colour 10 that the plain click at (5, 5) selected.
    EXPECT_EQ(wandShift.before, selectionBox(0, 0, 23, kSelPictureHeight - 1));
    TSelectionBits both = selectionBox(0, 0, 23, kSelPictureHeight - 1);
    // The expected result of the Shift click is the union, bit by bit, of the left half and the
    // block of colour 30.
    for (size_t i = 0; i < both.size(); ++i)
        both[i] = both[i] | selectionBox(30, 4, 39, 11)[i];
    EXPECT_EQ(wandShift.after, both);
    EXPECT_EQ(wandShift.steps, 1);
    EXPECT_EQ(wandShift.undone, wandShift.before);

    EXPECT_EQ(afterCtrlM, T::tlMagicWandBrushPickup);
    EXPECT_EQ(brushWidth, 10);
    EXPECT_EQ(brushHeight, 8);
    EXPECT_NE(afterPickup, T::tlMagicWandBrushPickup);
}

} // namespace qvtest_selection_tools_ui
