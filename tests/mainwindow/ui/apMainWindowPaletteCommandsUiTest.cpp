// The palette window's commands in the running program: the edit page's
// right-click menu sorts, copies and pastes colours as text, removes unused
// colours and marks them; the contrast page's menu selects; Alt during a
// drag is taken by the window and the drag goes on. Every change is checked
// against the canvas and undone with Ctrl+Z in the main window.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QList>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "canvas/ui/apDrawingAreaFrame.h"
#include "colourui/apFloatingPaletteEditCycle.h"
#include "colourui/suPaletteEditDisplay.h"
#include "colourui/ui/apDlgEditGradient.h"
#include "colourui/ui/apDlgFloatingPalette.h"
#include "document/history/hiOperationHistory.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "mainwindow/ui/apMainForm.h"
#include "mainwindow/ui/apMainFormProjects.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apGradient.h"
#include "pixeldata/apGradientCollection.h"
#include "support/qvMainWindowProgramTest.h"
#include "support/qvMenuDriver.h"
#include "support/qvUiWait.h"

using namespace qv;

// Named rather than anonymous: the test files of a program may be compiled together.
namespace qvtest_palette_commands_ui {

using qvtest::waitFor;
using qvtest::waitUntil;

// The stripes in SetUp need a width of at least 3 × 8 = 24 to use all entries 0..7 in one row.
constexpr int kCommandsPictureW = 24;
constexpr int kCommandsPictureH = 12;

// The raw pixel indices plus the palette packed as 0xRRGGBB. The defaulted == compares both
// vectors, so a state equals the start only when pixels and colours both match.
struct TCommandsState {
    std::vector<uint8_t> pixels;
    std::vector<uint32_t> palette;
    friend bool operator==(const TCommandsState&, const TCommandsState&) = default;
};

// Width and height are multiplied as size_t before the copy. A colour with red 0x10, green 0x20
// and blue 0x30 packs to 0x102030.
TCommandsState commandsStateOf(const TProject& project) {
    const TFrame& frame = *project.getSelectedFramePlane();
    TCommandsState state;
    state.pixels.assign(frame.Picture.getPointer(),
                        frame.Picture.getPointer() + size_t(frame.getWidth()) * size_t(frame.getHeight()));
    for (const TRGBTableEntry& e : *frame.getRgbTablePtr())
        state.palette.push_back(uint32_t(e.red) << 16 | uint32_t(e.green) << 8 | e.blue);
    return state;
}

// What every pixel shows: its colour.
std::vector<uint32_t> commandsLookOf(const TCommandsState& state) {
    // Maps each pixel through the palette. A sort or compaction that renumbers pixels and reorders
    // colours together leaves this unchanged, even though both raw vectors differ.
    std::vector<uint32_t> look;
    for (uint8_t p : state.pixels)
        look.push_back(state.palette[p]);
    return look;
}

// Integer halving picks the slot's middle pixel, so clicks and moves hit the slot itself and not
// its border.
QPoint commandsSlotCentre(TDlgFloatingPalette& window, int32_t entry) {
    const TRectangle slot = window.cycle().display().getColorSlotRect(entry);
    return QPoint(slot.left + slot.width / 2, slot.top + slot.height / 2);
}

// Clicks the centre of the tab's rectangle, then waits 30 ms for the page to switch.
void commandsClickTab(QTabBar* bar, int index) {
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(index).center());
    waitFor(30);
}

// The move event is built by hand so that its buttons report the left button as held while its
// button is NoButton, as in a real drag. The global position is mapped from the box.
void commandsMoveHeld(TDlgFloatingPalette& window, int32_t entry) {
    QWidget* box = window.PaintboxPalette;
    const QPoint at = commandsSlotCentre(window, entry);
    QMouseEvent move(QEvent::MouseMove, QPointF(at), box->mapToGlobal(QPointF(at)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box, &move);
    waitFor(10);
}

// A range selection from one entry to another by a drag with the left button
// (a first click on the last entry, outside, so that the drag selects rather
// than moves a selection it starts in).
void commandsSelectRange(TDlgFloatingPalette& window, int32_t from, int32_t to) {
    // The click on entry 255 comes first, outside every range used here, so the following press
    // starts a new selection and does not drag an existing one.
    QWidget* box = window.PaintboxPalette;
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, commandsSlotCentre(window, 255));
    QTest::mousePress(box, Qt::LeftButton, Qt::NoModifier, commandsSlotCentre(window, from));
    // Visits every entry from `from` to `to`, both included, so the display sees each slot the
    // drag passes.
    for (int32_t e = from; e <= to; ++e)
        commandsMoveHeld(window, e);
    QTest::mouseRelease(box, Qt::LeftButton, Qt::NoModifier, commandsSlotCentre(window, to));
    waitFor(50);
}

// Clicks the entries of an open pop-up menu along the path of object names
// (sub-menus by their own names). False when the menu does not open or an
// entry is missing or disabled.
bool choosePopupEntry(QMenu* menu, const std::vector<std::string>& path) {
    // Gives the pop-up up to 3 s to appear; a menu that never opens returns false.
    if (!waitUntil([menu] { return menu->isVisible(); }, 3000)) return false;
    for (const std::string& name : path) {
        QAction* entry = nullptr;
        // An entry matches by its own object name or by its sub-menu's name. When several match,
        // the last one wins.
        for (QAction* action : menu->actions())
            if (action->objectName().toStdString() == name ||
                (action->menu() && action->menu()->objectName().toStdString() == name))
                entry = action;
        // The menu is closed before returning false, so no pop-up is left open to swallow the
        // following clicks.
        if (entry == nullptr || !entry->isEnabled()) {
            menu->close();
            return false;
        }
        const QPoint at = menu->actionGeometry(entry).center();
        // Hovering first makes the entry active before the click, which matters for entries that
        // open sub-menus.
        QTest::mouseMove(menu, at);
        QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, at);
        // A sub-menu becomes the menu for the next name; a plain entry ends the walk with true
        // after a 100 ms wait.
        if (QMenu* sub = entry->menu()) {
            if (!waitUntil([sub] { return sub->isVisible(); }, 3000)) return false;
            menu = sub;
            continue;
        }
        waitFor(100);
        return true;
    }
    // Reached only when the path is empty or ends on a sub-menu, which counts as failure.
    return false;
}

// A right click on the grid and the path through the menu it opens.
bool rightClickMenu(TDlgFloatingPalette& window, QMenu* menu, int32_t entry,
                    const std::vector<std::string>& path) {
    // The right click lands on the given entry's slot. The menu is passed in because the edit and
    // contrast pages have different pop-ups.
    QTest::mouseClick(window.PaintboxPalette, Qt::RightButton, Qt::NoModifier,
                      commandsSlotCentre(window, entry));
    return choosePopupEntry(menu, path);
}

// Ctrl+Z goes to the main window's canvas with focus, so the main window's undo handles it and not
// the palette window.
void commandsUndoInMainWindow(TMainForm& form) {
    form.activateWindow();
    QWidget* canvas = form.getProjects().getWorkView()->getPaintBox();
    canvas->setFocus();
    QTest::keyClick(canvas, Qt::Key_Z, Qt::ControlModifier);
    waitFor(150);
}

// Waits 150 ms for repainting, then grabs the canvas widget, so the check compares what is shown
// and not the stored data.
QImage commandsCanvas(TMainForm& form) {
    waitFor(150);
    return form.getProjects().getWorkView()->getPaintBox()->grab().toImage();
}

// Everything observed inside the running program, checked after runWithPicture returns. Each
// *Steps field is the change in the history position across one command; 1 means one undoable
// step.
struct TCommandsRun {
    bool shown = false;
    TCommandsState start;
    QImage canvasStart;
    bool sortChosen = false;
    TCommandsState afterSort, afterSortUndo;
    QImage canvasAfterSort;
    int32_t sortSteps = 0;
    bool copyChosen = false;
    std::string copied, expectedCopy;
    bool pasteChosen = false, floatingAfterPaste = false, okVisible = false;
    std::vector<int32_t> pastedSelection;
    TCommandsState afterPaste, afterPasteUndo;
    int32_t pasteSteps = 0;
    bool marksShown = false;
    // Value-initialised, so every entry starts false.
    TBoolArray8 marks{}, expectedUnused{};
    bool removeChosen = false;
    TCommandsState afterRemove, afterRemoveUndo;
    int32_t removeSteps = 0;
    bool altAccepted = false, dragGoesOn = false;
    TCommandsState afterAltDrag;
    int32_t altDragSteps = 0;
    bool pendingCancelVisible = false, gradientEditorShown = false;
    int32_t gradientsAdded = 0, gradientSteps = 0, gradientsAfterUndo = -1, gradientKeyColor = -1;
    std::vector<bool> enabledWhilePending, enabledAfterCancel;
    bool contrastChosen = false;
    int32_t contrastSelected = 0;
};

// Runs the commands in a fixed order. After each change, Ctrl+Z in the main window must restore
// the start state, so every section begins from the same palette and pixels.
void runPaletteCommands(TMainForm& form, TProject& project, TCommandsRun& run) {
    TDlgFloatingPalette* window = getFloatingPalette();
    ASSERT_NE(window, nullptr);
    // The palette window is shown through the Options menu, as a user would, then sized so all 256
    // slots fit.
    ASSERT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miOptions", "miShowPaletteWindow"}));
    run.shown = waitUntil([window] { return window->isVisible(); }, 3000);
    window->resize(320, 480);
    waitFor(100);
    // Switches to the second overall tab, then the edit page, and sets range-selection mode for
    // the drags below.
    commandsClickTab(window->tabControlOverallEditSwitch, 1);
    commandsClickTab(window->PageControlModes->tabBar(), int(TFloatingPalettePage::fppEdit));
    QTest::mouseClick(window->btnRangeSelectionCE, Qt::LeftButton);
    // The right button opens the menu only while picks leave the drawing colours.
    window->miAutoSelectFirstColor->trigger();
    ASSERT_FALSE(window->cycle().switches.autoSelectFirstColor);
    // trigger toggles the action, so it is triggered only when move-on-drag is off.
    if (!window->actionMoveOnDrag->isChecked()) window->actionMoveOnDrag->trigger();

    run.start = commandsStateOf(project);
    run.canvasStart = commandsCanvas(form);

    // Sort entries 0..7 by brightness from the menu.
    commandsSelectRange(*window, 0, 7);
    // The history position before the command; the difference afterwards counts the steps it
    // added.
    int32_t position = project.getOperationHistory().getPosition();
    run.sortChosen =
        rightClickMenu(*window, window->PopupMenuColorEdit, 3, {"menuSortColors", "ActionSortByBrightness"});
    run.afterSort = commandsStateOf(project);
    run.canvasAfterSort = commandsCanvas(form);
    run.sortSteps = project.getOperationHistory().getPosition() - position;
    commandsUndoInMainWindow(form);
    run.afterSortUndo = commandsStateOf(project);
    // The undo made the main window active, so the palette window is activated again before the
    // next drag.
    window->activateWindow();
    waitFor(50);

    // Copy entries 2..4 as text; the clipboard holds the palette text.
    commandsSelectRange(*window, 2, 4);
    run.copyChosen = rightClickMenu(*window, window->PopupMenuColorEdit, 3, {"ActionCopyColors"});
    run.copied = QGuiApplication::clipboard()->text().toStdString();
    const TCommandsState now = commandsStateOf(project);
    // 128 bytes hold the 51 characters of three "n=#RRGGBB;" items after the prefix. %06X writes
    // uppercase hex with six digits, e.g. 0x102030 as "102030".
    char expected[128];
    std::snprintf(expected, sizeof expected, "PALETTE-SELECTION:2=#%06X;3=#%06X;4=#%06X;", now.palette[2],
                  now.palette[3], now.palette[4]);
    run.expectedCopy = expected;

    // Another program's palette text: entry 7 (short code) and entry 9,
    // pasted by the main window's paste key while the window is active.
    QGuiApplication::clipboard()->setText(QStringLiteral("PALETTE-SELECTION:7=#abc;9=#102030;"));
    position = project.getOperationHistory().getPosition();
    window->activateWindow();
    // pasteChosen here records whether the palette window became active, which is the condition
    // for the paste key to reach it.
    run.pasteChosen = waitUntil([window] { return QApplication::activeWindow() == window; }, 3000);
    window->PaintboxPalette->setFocus();
    QTest::keyClick(window->PaintboxPalette, Qt::Key_V, Qt::ControlModifier);
    waitFor(100);
    // The paste should leave the colours floating with OK shown, so they are not stored until OK
    // is clicked.
    run.floatingAfterPaste = window->cycle().display().getTransportMode() == TColorTransportMode::ctmFloating;
    run.okVisible = window->btnOkCE->isVisible();
    // Scans all 256 entries; the pasted entries should form the selection {7, 9}.
    for (int32_t i = 0; i < 256; ++i)
        if (window->cycle().display().inSelection(i)) run.pastedSelection.push_back(i);
    QTest::mouseClick(window->btnOkCE, Qt::LeftButton);
    waitFor(100);
    run.afterPaste = commandsStateOf(project);
    run.pasteSteps = project.getOperationHistory().getPosition() - position;
    commandsUndoInMainWindow(form);
    run.afterPasteUndo = commandsStateOf(project);
    window->activateWindow();
    waitFor(50);

    // The unused entries marked by the edit page's switch.
    QTest::mouseClick(window->btnShowUnusedColorsCE, Qt::LeftButton);
    waitFor(50);
    run.marksShown = window->ActionShowUnusedColors->isChecked();
    run.marks = window->cycle().display().getMarks();
    // Counts each index's uses in the current pixels. After the undo these are the stripes, which
    // use entries 0..7, so entries 8..255 are expected to be marked.
    std::vector<int64_t> counts(256, 0);
    for (uint8_t p : commandsStateOf(project).pixels)
        ++counts[p];
    for (size_t i = 0; i < 256; ++i)
        run.expectedUnused[i] = counts[i] == 0;
    // The second click turns the marks off again before the next command.
    QTest::mouseClick(window->btnShowUnusedColorsCE, Qt::LeftButton);

    // Unused colours removed by compacting: one step, undone by Ctrl+Z.
    position = project.getOperationHistory().getPosition();
    // Compacting should renumber the pixels without changing their colours: one step, and the same
    // look as at the start.
    run.removeChosen = rightClickMenu(*window, window->PopupMenuColorEdit, 3,
                                      {"menuRemoveColors", "menuItemRemoveUnusedColorsByCompacting"});
    run.afterRemove = commandsStateOf(project);
    run.removeSteps = project.getOperationHistory().getPosition() - position;
    commandsUndoInMainWindow(form);
    run.afterRemoveUndo = commandsStateOf(project);
    window->activateWindow();
    waitFor(50);

    // Alt pressed during a drag of entry 0: the window takes the key, the
    // drag goes on and the release stores the move.
    QTest::mouseClick(window->btnSingleSelectCE, Qt::LeftButton);
    window->activateWindow();
    waitUntil([window] { return QApplication::activeWindow() == window; }, 3000);
    const TCommandsState beforeAlt = commandsStateOf(project);
    position = project.getOperationHistory().getPosition();
    QWidget* box = window->PaintboxPalette;
    QTest::mousePress(box, Qt::LeftButton, Qt::NoModifier, commandsSlotCentre(*window, 0));
    commandsMoveHeld(*window, 1);
    // Keys go to the focused widget of the active window and climb to the form.
    window->PaintboxPalette->setFocus();
    // Falls back to the window when no widget has focus, so the key event always has a receiver.
    QWidget* focus = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : window;
    QKeyEvent alt(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
    QApplication::sendEvent(focus, &alt);
    // Accepted means some receiver on the path from the focused widget up to the window handled
    // Alt.
    run.altAccepted = alt.isAccepted();
    QKeyEvent altUp(QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier);
    QApplication::sendEvent(focus, &altUp);
    commandsMoveHeld(*window, 2);
    // After the press on entry 0 and moves through 1 to 2, the drag's movement is expected to read
    // 2, proving Alt did not end it.
    run.dragGoesOn = window->cycle().display().getMovement() == 2;
    QTest::mouseRelease(box, Qt::LeftButton, Qt::NoModifier, commandsSlotCentre(*window, 2));
    waitFor(100);
    run.afterAltDrag = commandsStateOf(project);
    run.altDragSteps = project.getOperationHistory().getPosition() - position;
    // Moving an entry renumbers the pixels with it, so the canvas colours stay the same. The main
    // test checks that start entry 0 now sits at 2.
    EXPECT_EQ(commandsLookOf(run.afterAltDrag), commandsLookOf(beforeAlt));

    // While a move waits for OK, the commands that move or use the
    // selection are disabled; cancel enables them again.
    window->miAutoCommitMovement->trigger();
    QTest::mousePress(box, Qt::LeftButton, Qt::NoModifier, commandsSlotCentre(*window, 16));
    commandsMoveHeld(*window, 17);
    commandsMoveHeld(*window, 18);
    QTest::mouseRelease(box, Qt::LeftButton, Qt::NoModifier, commandsSlotCentre(*window, 18));
    waitFor(50);
    run.pendingCancelVisible = window->btnCancelCE->isVisible();
    // The same four actions are read while the move waits and after Cancel: all false, then all
    // true.
    for (const char* name : {"ActionSortByHue", "ActionFlipColors", "ActionGrayColors", "ActionCopyColors"})
        run.enabledWhilePending.push_back(window->actionNamed(name)->isEnabled());
    QTest::mouseClick(window->btnCancelCE, Qt::LeftButton);
    waitFor(50);
    for (const char* name : {"ActionSortByHue", "ActionFlipColors", "ActionGrayColors", "ActionCopyColors"})
        run.enabledAfterCancel.push_back(window->actionNamed(name)->isEnabled());

    // A gradient from the selected entries opens in the gradient editor; OK
    // keeps it as one step, which Ctrl+Z takes away again.
    QTest::mouseClick(window->btnRangeSelectionCE, Qt::LeftButton);
    commandsSelectRange(*window, 16, 23);
    // The gradients of the main edit plane, which are counted before and after the command.
    TGradientCollection& gradients = project.getGradients(project.getLayerStack().getMainEditPlane());
    const int32_t gradientsBefore = gradients.getCount();
    position = project.getOperationHistory().getPosition();
    // Registered before the trigger, so the modal gradient editor is answered with OK as soon as
    // it opens.
    qvtest::answerWhenShown(
        window, [] { return qobject_cast<TDlgEditGradient*>(QApplication::activeModalWidget()); },
        [&run](QWidget* editor) {
            run.gradientEditorShown = true;
            QTest::mouseClick(static_cast<TDlgEditGradient*>(editor)->OKBtn, Qt::LeftButton);
        });
    window->actionNamed("ActionCreateGradient")->trigger();
    waitFor(100);
    run.gradientsAdded = gradients.getCount() - gradientsBefore;
    run.gradientSteps = project.getOperationHistory().getPosition() - position;
    // The first key colour is read only when exactly one non-empty gradient was added and
    // selected; otherwise it stays -1 and fails.
    if (run.gradientsAdded == 1 && gradients.getSelectedGradient() != nullptr &&
        gradients.getSelectedGradient()->getLength() > 0)
        run.gradientKeyColor = gradients.getSelectedGradient()->getPaletteIndex(0);
    commandsUndoInMainWindow(form);
    // 0 means Ctrl+Z removed the added gradient again.
    run.gradientsAfterUndo = gradients.getCount() - gradientsBefore;
    window->activateWindow();
    waitFor(50);

    // The contrast page's menu.
    commandsClickTab(window->PageControlModes->tabBar(), int(TFloatingPalettePage::fppContrast));
    run.contrastChosen = rightClickMenu(*window, window->PopupMenuContrast, 5, {"miSelectAllCT"});
    run.contrastSelected = window->cycle().display().getSelectionSize();
}

class TPaletteCommandsProgram : public qvtest::TMainWindowProgramTest {
protected:
    TPaletteCommandsProgram() : TMainWindowProgramTest("qv_palettecommands") {}
    void SetUp() override {
        TMainWindowProgramTest::SetUp();
        QImage picture(kCommandsPictureW, kCommandsPictureH, QImage::Format_Indexed8);
        QList<QRgb> colours;
        for (int i = 0; i < 256; ++i)
            colours.push_back(qRgb((i * 37) & 255, (i * 91 + 40) & 255, (255 - i * 13) & 255));
        picture.setColorTable(colours);
        // Entries 0..7 in stripes.
        for (int y = 0; y < kCommandsPictureH; ++y)
            for (int x = 0; x < kCommandsPictureW; ++x)
                picture.setPixel(x, y, uint32_t((x / 3 + y) % 8));
        ASSERT_TRUE(picture.save(QString::fromStdString(FPicture), "PNG"));
    }
};

TEST_F(TPaletteCommandsProgram, menusOfThePaletteWindowSortCopyPasteRemoveAndSelect) {
    TCommandsRun run;
    EXPECT_EQ(runWithPicture([&](TMainForm& form) { runPaletteCommands(form, *getCurrentProject(), run); }),
              0);
    ASSERT_TRUE(run.shown);

    // The sort moved colours and pixels together: the canvas looks the same.
    EXPECT_TRUE(run.sortChosen);
    // One step per command, so a single Ctrl+Z is enough to undo it.
    EXPECT_EQ(run.sortSteps, 1);
    EXPECT_NE(run.afterSort.palette, run.start.palette);
    EXPECT_NE(run.afterSort.pixels, run.start.pixels);
    // Raw palette and pixels both changed, yet each pixel shows the same colour and the grabbed
    // canvas is identical.
    EXPECT_EQ(commandsLookOf(run.afterSort), commandsLookOf(run.start));
    EXPECT_EQ(run.canvasAfterSort, run.canvasStart);
    EXPECT_TRUE(run.afterSortUndo == run.start) << "Ctrl+Z brings back palette and pixels";

    EXPECT_TRUE(run.copyChosen);
    EXPECT_EQ(run.copied, run.expectedCopy);

    EXPECT_TRUE(run.pasteChosen);
    EXPECT_TRUE(run.floatingAfterPaste);
    EXPECT_TRUE(run.okVisible);
    // The paste selects exactly the entries named in the text, in index order.
    EXPECT_EQ(run.pastedSelection, (std::vector<int32_t>{7, 9}));
    EXPECT_EQ(run.pasteSteps, 1);
    EXPECT_EQ(run.afterPaste.palette[7], 0xABC000u);
    EXPECT_EQ(run.afterPaste.palette[9], 0x102030u);
    EXPECT_EQ(run.afterPaste.pixels, run.start.pixels) << "a paste renumbers no pixel";
    EXPECT_TRUE(run.afterPasteUndo == run.start);

    EXPECT_TRUE(run.marksShown);
    EXPECT_EQ(run.marks, run.expectedUnused);

    EXPECT_TRUE(run.removeChosen);
    EXPECT_EQ(run.removeSteps, 1);
    EXPECT_EQ(commandsLookOf(run.afterRemove), commandsLookOf(run.start));
    EXPECT_TRUE(run.afterRemoveUndo == run.start);

    EXPECT_TRUE(run.altAccepted) << "the window takes Alt during a drag";
    EXPECT_TRUE(run.dragGoesOn);
    EXPECT_EQ(run.altDragSteps, 1);
    // Start entry 0 moved to slot 2 by the drag that Alt interrupted.
    EXPECT_EQ(run.afterAltDrag.palette[2], run.start.palette[0]);

    EXPECT_TRUE(run.pendingCancelVisible);
    EXPECT_EQ(run.enabledWhilePending, (std::vector<bool>{false, false, false, false}));
    EXPECT_EQ(run.enabledAfterCancel, (std::vector<bool>{true, true, true, true}));
    EXPECT_TRUE(run.gradientEditorShown);
    EXPECT_EQ(run.gradientsAdded, 1);
    EXPECT_EQ(run.gradientSteps, 1);
    EXPECT_EQ(run.gradientKeyColor, 16) << "the gradient starts with the first selected entry";
    EXPECT_EQ(run.gradientsAfterUndo, 0);

    EXPECT_TRUE(run.contrastChosen);
    EXPECT_EQ(run.contrastSelected, 256);
}

// Pictures of the edit page's menu and the unused-colour marks, on an X display.
class TScreenshotPaletteCommands : public TPaletteCommandsProgram {
protected:
    void SetUp() override {
        // Skipped before the base SetUp, so no picture is written and no program runs on other
        // platforms.
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X display (platform " << QGuiApplication::platformName().toStdString()
                         << ")";
        TPaletteCommandsProgram::SetUp();
    }
};

TEST_F(TScreenshotPaletteCommands, editMenuAndUnusedMarks) {
    // QV_SCREENSHOT_DIR names the folder when set; otherwise the current directory is used. The
    // folder is created if needed.
    const QString folder = qEnvironmentVariableIsSet("QV_SCREENSHOT_DIR")
                               ? qEnvironmentVariable("QV_SCREENSHOT_DIR")
                               : QDir::currentPath();
    QDir().mkpath(folder);
    std::vector<QString> shots;
    EXPECT_EQ(
        runWithPicture([&](TMainForm& form) {
            TDlgFloatingPalette* window = getFloatingPalette();
            ASSERT_NE(window, nullptr);
            form.resize(1000, 650);
            ASSERT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miOptions", "miShowPaletteWindow"}));
            ASSERT_TRUE(waitUntil([window] { return window->isVisible(); }, 3000));
            // Places the palette window near the form's right edge, so the whole-screen shot shows
            // both.
            window->move(form.geometry().right() - 340, form.geometry().top() + 60);
            window->resize(320, 480);
            waitFor(200);
            commandsClickTab(window->tabControlOverallEditSwitch, 1);
            commandsClickTab(window->PageControlModes->tabBar(), int(TFloatingPalettePage::fppEdit));
            QTest::mouseClick(window->btnRangeSelectionCE, Qt::LeftButton);
            commandsSelectRange(*window, 16, 23);
            QTest::mouseClick(window->btnShowUnusedColorsCE, Qt::LeftButton);
            waitFor(200);
            const QString marks = QDir(folder).filePath(QStringLiteral("palette-window-unused-marks.png"));
            window->grab().save(marks);
            shots.push_back(marks);
            QTest::mouseClick(window->btnMenuColorEdit, Qt::LeftButton);
            ASSERT_TRUE(waitUntil([window] { return window->PopupMenuColorEdit->isVisible(); }, 3000));
            waitFor(300);
            const QString menu = QDir(folder).filePath(QStringLiteral("palette-window-edit-menu.png"));
            // The pop-up menu is a separate window, so the whole screen is grabbed (window id 0)
            // rather than the palette window.
            QGuiApplication::primaryScreen()->grabWindow(0).toImage().save(menu);
            shots.push_back(menu);
            window->PopupMenuColorEdit->close();
        }),
        0);
    // The test passes only if every picture file was actually written.
    for (const QString& file : shots)
        EXPECT_TRUE(QFile::exists(file)) << file.toStdString();
}

} // namespace qvtest_palette_commands_ui
