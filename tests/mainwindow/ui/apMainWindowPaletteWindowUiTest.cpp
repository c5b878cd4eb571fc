// The palette tool window in the running program: shown from the Options
// menu, a drag of an entry on its grid (palette and pixels move together,
// the canvas looks the same), Ctrl+Z in the main window back to every byte,
// a double click into the colour editor, the window's keys while it is
// active and not after, and pictures of its pages under Xvfb.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QList>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <cstdint>
#include <string>
#include <vector>

#include "canvas/ui/apDrawingAreaFrame.h"
#include "colourui/apFloatingPaletteEditCycle.h"
#include "colourui/suPaletteEditDisplay.h"
#include "colourui/ui/apDlgFloatingPalette.h"
#include "colourui/ui/apDlgSingleColorEdit.h"
#include "document/history/hiOperationHistory.h"
#include "document/project/prProject.h"
#include "document/selection/apStencil.h"
#include "mainwindow/ui/apMainForm.h"
#include "mainwindow/ui/apMainFormProjects.h"
#include "pixeldata/apFrame.h"
#include "support/qvMainWindowProgramTest.h"
#include "support/qvMenuDriver.h"
#include "support/qvScreenshotPlacement.h"
#include "support/qvUiWait.h"

using namespace qv;

// Named rather than anonymous: the test files of a program may be compiled together.
namespace qvtest_palette_window_ui {

using qvtest::waitFor;
using qvtest::waitUntil;

// The test picture is 24 by 12 pixels of 8-bit indices, so each state snapshot holds 288 bytes.
constexpr int kPaletteW = 24;
constexpr int kPaletteH = 12;

// A snapshot of the selected frame's index bytes and its 256-entry colour table. Equality compares
// the pixels first, then only red, green and blue of each entry, so any other field of an entry
// never counts.
struct TPaletteState {
    std::vector<uint8_t> pixels;
    TRGBTable8 palette{};
    friend bool operator==(const TPaletteState& a, const TPaletteState& b) {
        if (a.pixels != b.pixels) return false;
        for (size_t i = 0; i < 256; ++i)
            if (a.palette[i].red != b.palette[i].red || a.palette[i].green != b.palette[i].green ||
                a.palette[i].blue != b.palette[i].blue)
                return false;
        return true;
    }
};

// Copies width times height bytes from the start of the picture's data, 288 for the test picture,
// and assigns the whole colour table through its pointer, so later changes to the project don't
// reach the snapshot.
TPaletteState paletteStateOf(const TProject& project) {
    const TFrame& frame = *project.getSelectedFramePlane();
    TPaletteState state;
    state.pixels.assign(frame.Picture.getPointer(),
                        frame.Picture.getPointer() + size_t(frame.getWidth()) * size_t(frame.getHeight()));
    state.palette = *frame.getRgbTablePtr();
    return state;
}

// What every pixel shows: its colour.
std::vector<uint32_t> paletteLookOf(const TPaletteState& state) {
    // Packs each pixel's colour as 0xRRGGBB, so an entry with red 0x12, green 0x34 and blue 0x56
    // gives 0x123456. Two states with equal looks differ at most in how entries are numbered,
    // which a move or a flip of entries with their pixels must keep.
    std::vector<uint32_t> look;
    for (uint8_t p : state.pixels) {
        const TRGBTableEntry& e = state.palette[p];
        look.push_back(uint32_t(e.red) << 16 | uint32_t(e.green) << 8 | e.blue);
    }
    return look;
}

// The middle of the entry's slot in the grid's own coordinates, as the display reports it; halves
// are integer, so a slot 10 wide at left 20 gives x 25.
QPoint paletteSlotCentre(TDlgFloatingPalette& window, int32_t entry) {
    const TRectangle slot = window.cycle().display().getColorSlotRect(entry);
    return QPoint(slot.left + slot.width / 2, slot.top + slot.height / 2);
}

void paletteClickTab(QTabBar* bar, int index) {
    // A real mouse click on the middle of the tab, so the page changes through the tab bar's own
    // handling, then 30 ms for the events to run.
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(index).center());
    waitFor(30);
}

// A drag on the grid from one entry to another, slot by slot.
void paletteDrag(TDlgFloatingPalette& window, int32_t from, int32_t to) {
    // The press and release go through QTest, the moves in between are built by hand so that each
    // carries the held left button, as a real drag does.
    QWidget* box = window.PaintboxPalette;
    QTest::mouseMove(box, paletteSlotCentre(window, from));
    QTest::mousePress(box, Qt::LeftButton, Qt::NoModifier, paletteSlotCentre(window, from));
    // Visits every slot from from to to, both included, in either direction: 0 to 3 moves over 0,
    // 1, 2, 3 and 5 to 2 over 5, 4, 3, 2. The bound is one step past to so the target itself is
    // visited.
    for (int32_t e = from; e != to + (to > from ? 1 : -1); e += to > from ? 1 : -1) {
        const QPoint at = paletteSlotCentre(window, e);
        QMouseEvent move(QEvent::MouseMove, QPointF(at), box->mapToGlobal(QPointF(at)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(box, &move);
        waitFor(10);
    }
    QTest::mouseRelease(box, Qt::LeftButton, Qt::NoModifier, paletteSlotCentre(window, to));
    // 150 ms after the release for the move to be applied and stored before the caller reads the
    // project.
    waitFor(150);
}

QImage paletteCanvasImage(TMainForm& form) {
    // The wait lets pending repaints run, so the grab shows the canvas after the last step; tests
    // compare these images whole.
    waitFor(150);
    return form.getProjects().getWorkView()->getPaintBox()->grab().toImage();
}

// Activation is asked of the window system and arrives later, so this polls up to 3000 ms until Qt
// reports the window active. It returns false on timeout, and the callers record that rather than
// stopping.
bool paletteActivate(QWidget* window) {
    window->activateWindow();
    window->raise();
    return waitUntil([window] { return QApplication::activeWindow() == window; }, 3000);
}

// Results are gathered here inside the program run and checked by the test after runWithPicture
// returns. quickAfterFieldKey starts at qpaCopy and checkAfterHide at true, the opposite of what
// the test expects, so a step that never runs fails its check.
struct TPaletteRun {
    bool menuEnabled = false, shownByMenu = false, checkAfterShow = false;
    TPaletteState start, afterDrag, afterUndo, afterEdit;
    QImage canvasBefore, canvasAfterDrag, canvasAfterEdit;
    int32_t dragSteps = 0, editSteps = 0;
    bool editorOpened = false;
    bool activated = false, deactivated = false;
    TPaletteState beforeFlip, afterFlip, afterInactiveX;
    bool activatedAgain = false, webFieldFocused = false;
    TQuickPaletteAction quickAfterGridKey = TQuickPaletteAction::qpaNone;
    TQuickPaletteAction quickAfterFieldKey = TQuickPaletteAction::qpaCopy;
    std::string webText;
    bool hiddenByMenu = false, checkAfterHide = true;
};

// The steps depend on their order: Ctrl+Z undoes the drag only because the drag is the last
// history step before it, and the history position is read just before each measured step so the
// difference counts the steps that action added.
void usePaletteWindow(TMainForm& form, TProject& project, TPaletteRun& run) {
    TDlgFloatingPalette* window = getFloatingPalette();
    ASSERT_NE(window, nullptr) << "the window exists from start-up";
    ASSERT_FALSE(window->isVisible());
    run.menuEnabled =
        form.findAction("miShowPaletteWindow") && form.findAction("miShowPaletteWindow")->isEnabled();
    // Menu entries are found by object name; the same entry shows and hides the window, so
    // choosing it again at the end hides it.
    ASSERT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miOptions", "miShowPaletteWindow"}));
    run.shownByMenu = waitUntil([window] { return window->isVisible(); }, 3000);
    run.checkAfterShow = form.findAction("miShowPaletteWindow")->isChecked();
    // A fixed size keeps slot positions, and so the slot centres the drags use, the same in each
    // run.
    window->resize(320, 480);
    waitFor(100);

    // The edit area, the edit and move page, single selection.
    paletteClickTab(window->tabControlOverallEditSwitch, 1);
    // The page tab is chosen by its enum value, so the tab order must match TFloatingPalettePage.
    paletteClickTab(window->PageControlModes->tabBar(), int(TFloatingPalettePage::fppEdit));
    // With single selection the drag below moves one entry only.
    QTest::mouseClick(window->btnSingleSelectCE, Qt::LeftButton);
    waitFor(30);
    EXPECT_EQ(window->cycle().page(), TFloatingPalettePage::fppEdit);

    // Presses on the grid leave the drawing colours alone, so that the
    // brush under the mouse keeps its colour in the canvas pictures.
    window->miAutoSelectFirstColor->trigger();
    EXPECT_FALSE(window->cycle().switches.autoSelectFirstColor);
    run.start = paletteStateOf(project);
    run.canvasBefore = paletteCanvasImage(form);
    int32_t position = project.getOperationHistory().getPosition();
    // Entry 0 goes to slot 3; the test expects entries 1 to 3 to move down one slot each, so slot
    // 0 then holds the old entry 1.
    paletteDrag(*window, 0, 3);
    run.afterDrag = paletteStateOf(project);
    run.canvasAfterDrag = paletteCanvasImage(form);
    run.dragSteps = project.getOperationHistory().getPosition() - position;

    QWidget* canvas = form.getProjects().getWorkView()->getPaintBox();
    // Ctrl+Z belongs to the main window, so that window is activated and its canvas focused first;
    // the undo must bring back all 288 bytes and the table.
    paletteActivate(&form);
    canvas->setFocus();
    QTest::keyClick(canvas, Qt::Key_Z, Qt::ControlModifier);
    waitFor(150);
    run.afterUndo = paletteStateOf(project);

    // A double click on entry 5 opens the colour editor with the window as
    // its listener; its OK stores the colour as one step.
    position = project.getOperationHistory().getPosition();
    // The answer is set up before the double click that opens the editor, and finds the editor as
    // the active modal widget.
    qvtest::answerWhenShown(
        window, [] { return qobject_cast<TDlgSingleColorEdit*>(QApplication::activeModalWidget()); },
        [&run](QWidget* found) {
            auto* dialog = static_cast<TDlgSingleColorEdit*>(found);
            run.editorOpened = true;
            dialog->EditRGB->setFocus();
            // Select all and Backspace empty the field, so only the six typed digits remain:
            // 10E0F0 gives red 0x10, green 0xE0 and blue 0xF0.
            dialog->EditRGB->selectAll();
            QTest::keyClick(dialog->EditRGB, Qt::Key_Backspace);
            QTest::keyClicks(dialog->EditRGB, QStringLiteral("10E0F0"));
            waitFor(50);
            QTest::mouseClick(dialog->OKBtn, Qt::LeftButton);
        });
    QTest::mouseDClick(window->PaintboxPalette, Qt::LeftButton, Qt::NoModifier,
                       paletteSlotCentre(*window, 5));
    waitFor(200);
    run.afterEdit = paletteStateOf(project);
    run.canvasAfterEdit = paletteCanvasImage(form);
    run.editSteps = project.getOperationHistory().getPosition() - position;

    // Range selection 0..3, then the main window's flip key while the
    // window is active.
    QTest::mouseClick(window->btnRangeSelectionCE, Qt::LeftButton);
    run.activated = paletteActivate(window);
    paletteDrag(*window, 0, 3);
    run.beforeFlip = paletteStateOf(project);
    window->PaintboxPalette->setFocus();
    // X with the palette window active reverses the selected entries and their pixels: old entry 3
    // lands in slot 0 and the look stays the same.
    QTest::keyClick(window->PaintboxPalette, Qt::Key_X);
    waitFor(100);
    run.afterFlip = paletteStateOf(project);
    // Deactivated, the key is the main window's again.
    run.deactivated = paletteActivate(&form);
    canvas->setFocus();
    // With the main window active again, X must leave entries 0 to 3 as the flip left them; the
    // test compares their reds.
    QTest::keyClick(canvas, Qt::Key_X);
    waitFor(100);
    run.afterInactiveX = paletteStateOf(project);
    // On the RGB page C waits for the target of a quick copy; typed into the
    // web colour field it is a hexadecimal digit and no palette command.
    paletteClickTab(window->PageControlModes->tabBar(), int(TFloatingPalettePage::fppRGB));
    run.activatedAgain = paletteActivate(window);
    window->PaintboxPalette->setFocus();
    // C on the grid leaves a quick copy pending; the reset after it makes the field check start
    // from no pending action.
    QTest::keyClick(window->PaintboxPalette, Qt::Key_C);
    waitFor(50);
    run.quickAfterGridKey = window->cycle().quickActionPending();
    window->cycle().setQuickAction(TQuickPaletteAction::qpaNone);
    window->editWebColor->setFocus();
    // Select all lets the typed C replace the field's text, so it reads exactly "C" afterwards.
    window->editWebColor->selectAll();
    QTest::keyClick(window->editWebColor, Qt::Key_C);
    waitFor(50);
    run.webFieldFocused = QApplication::focusWidget() == window->editWebColor;
    run.quickAfterFieldKey = window->cycle().quickActionPending();
    run.webText = window->editWebColor->text().toStdString();
    // Focus goes back to the grid before the menu hides the window.
    window->PaintboxPalette->setFocus();
    waitFor(50);

    ASSERT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miOptions", "miShowPaletteWindow"}));
    run.hiddenByMenu = waitUntil([window] { return !window->isVisible(); }, 3000);
    run.checkAfterHide = form.findAction("miShowPaletteWindow")->isChecked();
}

class TPaletteWindowProgram : public qvtest::TMainWindowProgramTest {
protected:
    // Each test gets the base's program setup under this name; SetUp then writes the test picture
    // as PNG to the base's FPicture path.
    TPaletteWindowProgram() : TMainWindowProgramTest("qv_palettewindow") {}
    void SetUp() override {
        TMainWindowProgramTest::SetUp();
        QImage picture(kPaletteW, kPaletteH, QImage::Format_Indexed8);
        QList<QRgb> colours;
        for (int i = 0; i < 256; ++i)
            colours.push_back(qRgb((i * 37) & 255, (i * 91 + 40) & 255, (255 - i * 13) & 255));
        picture.setColorTable(colours);
        // Entries 0..7 in stripes.
        for (int y = 0; y < kPaletteH; ++y)
            for (int x = 0; x < kPaletteW; ++x)
                picture.setPixel(x, y, uint32_t((x / 3 + y) % 8));
        ASSERT_TRUE(picture.save(QString::fromStdString(FPicture), "PNG"));
    }
};

TEST_F(TPaletteWindowProgram, dragUndoDoubleClickAndKeysOfThePaletteWindow) {
    TPaletteRun run;
    EXPECT_EQ(runWithPicture([&](TMainForm& form) { usePaletteWindow(form, *getCurrentProject(), run); }), 0);
    EXPECT_TRUE(run.menuEnabled);
    EXPECT_TRUE(run.shownByMenu);
    EXPECT_TRUE(run.checkAfterShow);
    ASSERT_FALSE(run.start.pixels.empty());

    // The drag moved entry 0 to slot 3, its pixels with it.
    EXPECT_EQ(run.dragSteps, 1);
    EXPECT_EQ(run.afterDrag.palette[3].red, run.start.palette[0].red);
    EXPECT_EQ(run.afterDrag.palette[3].green, run.start.palette[0].green);
    EXPECT_EQ(run.afterDrag.palette[0].blue, run.start.palette[1].blue);
    // The indices change because entries were renumbered, yet each pixel's colour stays the same.
    EXPECT_NE(run.afterDrag.pixels, run.start.pixels);
    EXPECT_EQ(paletteLookOf(run.afterDrag), paletteLookOf(run.start));
    EXPECT_EQ(run.canvasAfterDrag, run.canvasBefore) << "the canvas looks the same";
    EXPECT_TRUE(run.afterUndo == run.start) << "Ctrl+Z brings back palette and pixels";

    EXPECT_TRUE(run.editorOpened);
    EXPECT_EQ(run.editSteps, 1);
    EXPECT_EQ(run.afterEdit.palette[5].red, 0x10);
    EXPECT_EQ(run.afterEdit.palette[5].green, 0xE0);
    EXPECT_EQ(run.afterEdit.palette[5].blue, 0xF0);
    // Editing a colour leaves every pixel index as it was.
    EXPECT_EQ(run.afterEdit.pixels, run.start.pixels);
    EXPECT_NE(run.canvasAfterEdit, run.canvasBefore) << "entry 5 shows in the canvas";

    EXPECT_TRUE(run.activated);
    // Entries 0..3 reversed, the pixels with them.
    EXPECT_EQ(run.afterFlip.palette[0].red, run.beforeFlip.palette[3].red);
    EXPECT_EQ(run.afterFlip.palette[3].green, run.beforeFlip.palette[0].green);
    EXPECT_EQ(paletteLookOf(run.afterFlip), paletteLookOf(run.beforeFlip));
    EXPECT_TRUE(run.deactivated);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(run.afterInactiveX.palette[i].red, run.afterFlip.palette[i].red) << i;
    EXPECT_TRUE(run.activatedAgain);
    EXPECT_EQ(run.quickAfterGridKey, TQuickPaletteAction::qpaCopy);
    EXPECT_TRUE(run.webFieldFocused);
    EXPECT_EQ(run.quickAfterFieldKey, TQuickPaletteAction::qpaNone);
    EXPECT_EQ(run.webText, "C");
    EXPECT_TRUE(run.hiddenByMenu);
    EXPECT_FALSE(run.checkAfterHide);
}

// Clicks on the range images above the RGB and HSL bars: the click's
// position picks the bar's value, the foreground entry of the project takes
// it live, and the images show the colours the bar's positions give.
TEST_F(TPaletteWindowProgram, rangeImageClicksSetTheBarsAndTheEntry) {
    // Values read inside the run and checked after it; redBar and hueBar start at -1 so an unread
    // bar fails its check.
    struct TRangeRun {
        bool shown = false;
        int redWidth = 0, redAt = 0, redBar = -1;
        TRGBTableEntry entryAfterRed{};
        uint32_t redImagePixel = 0, redImageLast = 0;
        int hueWidth = 0, hueAt = 0, hueBar = -1;
        TRGBTableEntry entryAfterHue{};
        int32_t foreground = -1;
    } run;
    EXPECT_EQ(
        runWithPicture([&](TMainForm& form) {
            TDlgFloatingPalette* window = getFloatingPalette();
            ASSERT_NE(window, nullptr);
            ASSERT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miOptions", "miShowPaletteWindow"}));
            run.shown = waitUntil([window] { return window->isVisible(); }, 3000);
            window->resize(320, 480);
            waitFor(100);
            paletteClickTab(window->tabControlOverallEditSwitch, 1);
            paletteClickTab(window->PageControlModes->tabBar(), int(TFloatingPalettePage::fppRGB));
            waitFor(100);
            run.foreground = window->cycle().foregroundEntry();

            TPaletteRangeImage* red = window->imageRGBRedRange;
            ASSERT_NE(red, nullptr);
            run.redWidth = red->width();
            // A click a third of the way along: with a width of 300 that is x 100, and the bar
            // becomes 100 * 255 / 300 = 85.
            run.redAt = red->width() / 3;
            QTest::mouseClick(red, Qt::LeftButton, Qt::NoModifier, QPoint(run.redAt, red->height() / 2));
            waitFor(100);
            run.redBar = window->scrollbarRGBRed->value();
            run.entryAfterRed =
                (*getCurrentProject()->getSelectedFramePlane()->getRgbTablePtr())[size_t(run.foreground)];
            // Read from the green image after the red click, so it shows the entry's new red.
            run.redImagePixel = window->imageRGBGreenRange->pixelAt(0);
            run.redImageLast = red->pixelAt(red->width() - 1);

            paletteClickTab(window->PageControlModes->tabBar(), int(TFloatingPalettePage::fppHSL));
            waitFor(100);
            TPaletteRangeImage* hue = window->ImageHueRange;
            ASSERT_NE(hue, nullptr);
            run.hueWidth = hue->width();
            // Two thirds along: with a width of 300 that is x 200, and the hue bar becomes 200 *
            // 359 / 300 = 239, integer division dropping the rest.
            run.hueAt = hue->width() * 2 / 3;
            QTest::mouseClick(hue, Qt::LeftButton, Qt::NoModifier, QPoint(run.hueAt, hue->height() / 2));
            waitFor(100);
            run.hueBar = window->scrollbarHSLHue->value();
            run.entryAfterHue =
                (*getCurrentProject()->getSelectedFramePlane()->getRgbTablePtr())[size_t(run.foreground)];
        }),
        0);
    ASSERT_TRUE(run.shown);
    ASSERT_GT(run.redWidth, 10);
    // 8 bits a channel: the bar takes x * 255 / width and the entry that value.
    EXPECT_EQ(run.redBar, run.redAt * 255 / run.redWidth);
    EXPECT_EQ(int(run.entryAfterRed.red), run.redBar);
    // The green image's first pixel: green 0 with the entry's red and blue.
    EXPECT_EQ(run.redImagePixel,
              0xFF000000u | uint32_t(run.entryAfterRed.red) << 16 | run.entryAfterRed.blue);
    // The red image ends near full red, with the entry's green and blue.
    EXPECT_GE((run.redImageLast >> 16) & 0xFF, 250u);
    // The low 16 bits hold green and blue, which the red image must take from the entry.
    EXPECT_EQ(run.redImageLast & 0xFFFF, uint32_t(run.entryAfterRed.green) << 8 | run.entryAfterRed.blue);
    ASSERT_GT(run.hueWidth, 10);
    EXPECT_EQ(run.hueBar, run.hueAt * 359 / run.hueWidth);
    // Moving the hue after the red click must change the entry again.
    EXPECT_FALSE(run.entryAfterHue == run.entryAfterRed) << "the hue changed the entry";
}

// Pictures of the window, on an X display.
class TScreenshotPaletteWindow : public TPaletteWindowProgram {
protected:
    void SetUp() override {
        // Only Qt's X platform runs these tests; the skip comes before the base SetUp, so no
        // picture is written for a skipped test.
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X display (platform " << QGuiApplication::platformName().toStdString()
                         << ")";
        TPaletteWindowProgram::SetUp();
    }
};

TEST_F(TScreenshotPaletteWindow, pagesPendingMoveAndStencil) {
    // Pictures go to the folder named by QV_SCREENSHOT_DIR, or to the current directory; mkpath
    // creates any missing parents and succeeds when the folder exists.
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
            // 340 px in from the form's right edge, so the 320 px window sits inside the form, 60
            // px below its top.
            window->move(form.geometry().right() - 340, form.geometry().top() + 60);
            window->resize(320, 480);
            waitFor(200);
            qvtest::expectAllWindowsOnScreen();
            // Waits 200 ms, saves the window's own rendering under the name, and keeps the path so
            // the end can check that every file exists.
            auto shoot = [&](const char* name) {
                waitFor(200);
                const QString file = QDir(folder).filePath(QString::fromLatin1(name));
                window->grab().save(file);
                shots.push_back(file);
            };
            shoot("palette-window-select-area.png");
            paletteClickTab(window->tabControlOverallEditSwitch, 1);
            const char* pages[] = {"palette-window-rgb.png", "palette-window-hsl.png",
                                   "palette-window-edit.png", "palette-window-contrast.png",
                                   "palette-window-stencil.png"};
            // Tab indices 0 to 4 in tab order, so the names array must follow that order; the
            // stencil page gets a right click on entry 2 and a left click on entry 40, with 400 ms
            // to draw, before its picture.
            for (int page = 0; page < 5; ++page) {
                paletteClickTab(window->PageControlModes->tabBar(), page);
                if (page == int(TFloatingPalettePage::fppStencil)) {
                    QTest::mouseClick(window->PaintboxPalette, Qt::RightButton, Qt::NoModifier,
                                      paletteSlotCentre(*window, 2));
                    QTest::mouseClick(window->PaintboxPalette, Qt::LeftButton, Qt::NoModifier,
                                      paletteSlotCentre(*window, 40));
                    waitFor(400);
                }
                shoot(pages[page]);
            }
            // A pending move: the switch off, a drag, OK and cancel showing.
            window->miAutoCommitMovement->setChecked(false);
            paletteClickTab(window->PageControlModes->tabBar(), int(TFloatingPalettePage::fppEdit));
            QTest::mouseClick(window->btnRangeSelectionCE, Qt::LeftButton);
            // Range selection of 16 to 19, then a second drag pressed on 17, inside that range,
            // moving over 18, 34 and 50.
            paletteDrag(*window, 16, 19);
            QWidget* box = window->PaintboxPalette;
            QTest::mousePress(box, Qt::LeftButton, Qt::NoModifier, paletteSlotCentre(*window, 17));
            for (int32_t e : {17, 18, 34, 50}) {
                const QPoint at = paletteSlotCentre(*window, e);
                QMouseEvent move(QEvent::MouseMove, QPointF(at), box->mapToGlobal(QPointF(at)), Qt::NoButton,
                                 Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(box, &move);
                waitFor(20);
            }
            QTest::mouseRelease(box, Qt::LeftButton, Qt::NoModifier, paletteSlotCentre(*window, 50));
            EXPECT_TRUE(window->btnOkCE->isVisible());
            EXPECT_TRUE(window->btnCancelCE->isVisible());
            shoot("palette-window-pending-move.png");
            // Cancel drops the pending move before the whole screen, window 0 on X, is grabbed.
            QTest::mouseClick(window->btnCancelCE, Qt::LeftButton);
            waitFor(100);
            const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
            const QString whole = QDir(folder).filePath(QStringLiteral("palette-window-in-program.png"));
            screen.save(whole);
            shots.push_back(whole);
        }),
        0);
    // Each picture taken, the five pages and the pending move and the whole screen, must exist on
    // disk.
    for (const QString& file : shots)
        EXPECT_TRUE(QFile::exists(file)) << file.toStdString();
}

} // namespace qvtest_palette_window_ui
