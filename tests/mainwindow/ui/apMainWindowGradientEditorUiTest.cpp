// The gradient chooser, the gradient manager and the gradient editor in the
// whole program, reached as a user reaches them: the chooser button and a
// double click on the tool bar's gradient strip, Q for the manager, the
// preset editor's Gradients button. The collection, the palette and the undo
// history are compared afterwards.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "appframe/laLanguageManagement.h"
#include "colourui/apGradientSlotEditor.h"
#include "colourui/suPaletteEditDisplay.h"
#include "colourui/ui/apDlgColorPalette.h"
#include "colourui/ui/apDlgEditGradient.h"
#include "colourui/ui/apDlgGradientSelect.h"
#include "colourui/ui/apDlgGradients.h"
#include "colourui/ui/apDlgSingleColorEdit.h"
#include "colourui/ui/apFrameGradientList.h"
#include "core/apRectangle.h"
#include "document/history/hiOperationHistory.h"
#include "document/project/prProject.h"
#include "mainwindow/ui/apDlgCreateProject.h"
#include "mainwindow/ui/apDlgProjectPresetEdit.h"
#include "mainwindow/ui/apMainForm.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apGradient.h"
#include "pixeldata/apGradientCollection.h"
#include "projectfile/apProjectConfigurations.h"
#include "support/qvMainWindowProgramTest.h"
#include "support/qvMenuDriver.h"
#include "support/qvUiWait.h"
#include "toolwindows/apProjectPlayback.h"

namespace gradientEditorProgramTest {

using namespace qv;

// Returns the active modal widget only when it is a TWindow, and null otherwise (qobject_cast
// gives null on a type mismatch). Each answerWhenShown call below uses it as the finder, so an
// answer goes only to the dialog type it was written for.
template <class TWindow> QWidget* modalGradientWindow() {
    return qobject_cast<TWindow*>(QApplication::activeModalWidget());
}

template <class TWindow> TWindow* visibleGradientWindow() {
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<TWindow*>(window); found && found->isVisible()) return found;
    return nullptr;
}

// The palette index of every slot.
std::vector<int32_t> gradientSlotIndexes(const TGradient& gradient) {
    std::vector<int32_t> indexes;
    // Reads the slots in order from 0 to getLength() - 1. Comparing two results therefore checks
    // both which palette entries are used and their order.
    for (int32_t i = 0; i < gradient.getLength(); ++i)
        indexes.push_back(gradient.getSlot(i)->paletteIndex);
    return indexes;
}

// Returns the ids in collection order. The undo checks compare these lists, so a gradient put back
// at the wrong place or with a new id would fail.
std::vector<std::string> gradientIds(const TGradientCollection& gradients) {
    std::vector<std::string> ids;
    for (const auto& gradient : gradients.getGradients())
        ids.push_back(gradient->getId());
    return ids;
}

// Both ends are included: runOf(40, 47) gives the eight values 40 through 47, and first > last
// gives an empty vector.
std::vector<int32_t> runOf(int32_t first, int32_t last) {
    std::vector<int32_t> run;
    for (int32_t i = first; i <= last; ++i)
        run.push_back(i);
    return run;
}

// Finds the middle of the entry's slot rectangle in the display's coordinates, which are the ones
// the palette paint box receives. The halves use integer division, so left 10 and width 7 give x =
// 13.
QPoint paletteEntryCentre(TDlgColorPalette& dialog, int32_t index) {
    const TRectangle slot = dialog.getPaletteEditDisplay().getColorSlotRect(index);
    return QPoint(slot.left + slot.width / 2, slot.top + slot.height / 2);
}

// A range of entries selected by a drag in range mode, then Add.
void addPaletteRange(TDlgColorPalette& dialog, int32_t first, int32_t last) {
    // Range mode must be switched on before the drag. Otherwise the press, move and release would
    // not select a range from first to last. Add then hands that selection to the dialog that
    // opened the palette.
    QTest::mouseClick(dialog.btnRangeSelectionCE, Qt::LeftButton);
    QTest::mousePress(dialog.PaintboxPalette, Qt::LeftButton, {}, paletteEntryCentre(dialog, first));
    QTest::mouseMove(dialog.PaintboxPalette, paletteEntryCentre(dialog, last));
    QTest::mouseRelease(dialog.PaintboxPalette, Qt::LeftButton, {}, paletteEntryCentre(dialog, last));
    QTest::mouseClick(dialog.btnAdd, Qt::LeftButton);
}

// Select all plus Backspace clears the field through key events instead of setText. The editor
// then sees the old title removed and the new one typed, just as from a keyboard.
void typeTitle(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

// A drag of one slot shape onto another as the mouse makes it.
void dragSlotShape(TDlgEditGradient& editor, int32_t from, int32_t to) {
    // Every event goes to the source shape, the widget that was pressed. The short first move
    // starts the drag while still on the source. The point over the target is then converted from
    // the target's coordinates, through global ones, into the source's coordinates.
    TGradientSlotShape* source = editor.getSlotShapes()[size_t(from)];
    TGradientSlotShape* target = editor.getSlotShapes()[size_t(to)];
    QTest::mousePress(source, Qt::LeftButton, {}, QPoint(4, 10));
    QTest::mouseMove(source, QPoint(9, 10));
    const QPoint over = source->mapFromGlobal(target->mapToGlobal(QPoint(4, 10)));
    QTest::mouseMove(source, over);
    QTest::mouseRelease(source, Qt::LeftButton, {}, over);
}

// The Functions button opens a popup. The test waits up to 5 s for it to show and then clicks the
// entry's centre inside that menu. If the menu never shows, ASSERT_TRUE returns from this helper
// and the test fails.
void chooseFunction(TDlgEditGradient& editor, QAction* entry) {
    QTest::mouseClick(editor.btnFunctions, Qt::LeftButton, {}, QPoint(10, 10));
    QMenu* menu = editor.popupMenuFunctions;
    ASSERT_TRUE(qvtest::waitUntil([menu] { return menu->isVisible(); }, 5000));
    const QPoint at = menu->actionGeometry(entry).center();
    QTest::mouseMove(menu, at);
    QTest::mouseClick(menu, Qt::LeftButton, {}, at);
}

class TGradientEditorInTheProgram : public qvtest::TMainWindowProgramTest {
protected:
    TGradientEditorInTheProgram() : TMainWindowProgramTest("qv_gradient_editor") {}
    // Writes a 16 by 8 indexed PNG to FPicture before each test, so every run starts from the same
    // picture and palette.
    void SetUp() override {
        TMainWindowProgramTest::SetUp();
        QImage picture(16, 8, QImage::Format_Indexed8);
        picture.setColorCount(256);
        // Entry i is (i, i*i*13 mod 256, 255 - i), so any entry's colour can be worked out. Entry
        // 32, for example, is (32, 13312 mod 256 = 0, 223).
        for (int i = 0; i < 256; ++i)
            picture.setColor(i, qRgb(i, (i * i * 13) % 256, 255 - i));
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x)
                picture.setPixel(x, y, uint(x * 16 + y));
        // If the file cannot be written, ASSERT_TRUE stops the test here, before any program run.
        ASSERT_TRUE(picture.save(QString::fromStdString(FPicture), "PNG"));
    }

    // Four range gradients of eight entries each, the first selected.
    static TGradientCollection& fourGradients(TMainForm& form) {
        TProject* project = getCurrentProject();
        TGradientCollection& gradients = project->getGradients(TFrameContainerType::fctIndexedColor);
        // Removes from the end until one gradient is left. The first gradient object is kept and
        // reused, so the count reaches one without ever going through zero.
        while (gradients.getCount() > 1)
            gradients.removeGradient(gradients.getGradient(gradients.getCount() - 1));
        gradients.getGradient(0)->setRange(0, 7);
        gradients.getGradient(0)->title = "Run 0";
        // n is the count before each add, so gradient n gets the range 16n to 16n + 7. Gradient 1
        // is 16..23, gradient 2 is 32..39 and gradient 3 is 48..55.
        while (gradients.getCount() < 4) {
            const int32_t n = gradients.getCount();
            TGradient* gradient = gradients.addGradient();
            gradient->setRange(16 * n, 16 * n + 7);
            gradient->title = "Run " + std::to_string(n);
        }
        // Passes the palette of the selected indexed plane to every gradient, so the slot colours
        // match the test picture's entries.
        gradients.updateGradients(
            *project->getSelectedFramePlane(TFrameContainerType::fctIndexedColor)->getRgbTablePtr());
        gradients.setSelectedGradient(gradients.getGradient(0));
        // Clears the unsaved flag. A later getUnsavedChanges() that returns true can then only
        // come from what the dialogs did.
        project->setUnsavedChanges(false);
        // Redraws the tool bar strip so it shows gradient 0 before any dialog is opened.
        form.updateGradientDisplay();
        return gradients;
    }
};

TEST_F(TGradientEditorInTheProgram, chooserPicksARowOrAsksForTheManager) {
    QPoint shownAt, stripCorner;
    QRgb stripColour = 0;
    bool managerShown = false;
    std::string managerLabel;
    EXPECT_EQ(
        runWithPicture([&](TMainForm& form) {
            TGradientCollection& gradients = fourGradients(form);
            TGradient* wanted = gradients.getGradient(2);
            // History count before the chooser opens. Picking a row must leave it unchanged.
            const int32_t steps = getCurrentProject()->getOperationHistory().getCount();
            // The answer is registered before the click that opens the chooser, so it is in place
            // when the chooser becomes the active modal widget.
            qvtest::answerWhenShown(&form, modalGradientWindow<TDlgGradientSelect>, [&](QWidget* window) {
                // Recorded for the check that the chooser opens with its top-left corner at the
                // strip's top-left corner in global coordinates.
                shownAt = window->geometry().topLeft();
                // A single press on a row is enough.
                TFrameGradientListEntry* row = TFrameGradientList::getInstance()->getEntryOfGradient(wanted);
                ASSERT_NE(row, nullptr);
                // Only a press is sent, with no release, so the row must react to the press alone.
                QTest::mousePress(row, Qt::LeftButton, {}, QPoint(120, 30));
            });
            stripCorner = form.ImageGradient->mapToGlobal(QPoint(0, 0));
            QTest::mouseClick(form.btnSelectGradient, Qt::LeftButton);
            // Waits up to 60 s until no modal widget is left, which means the chooser has closed.
            qvtest::waitUntil([] { return QApplication::activeModalWidget() == nullptr; }, 60000);
            EXPECT_EQ(gradients.getSelectedGradient(), wanted);
            // The strip shows the chosen gradient: its first entry, 32, at the left.
            stripColour = form.ImageGradient->pixmap().toImage().pixel(1, 5);
            // Choosing records nothing.
            EXPECT_EQ(getCurrentProject()->getOperationHistory().getCount(), steps);
            // The shared gradient list comes from getInstance() and is shown inside the chooser.
            // Once the chooser has closed, the list must no longer have a parent widget.
            EXPECT_EQ(TFrameGradientList::getInstance()->parentWidget(), nullptr);

            // The manager button closes the chooser and opens the manager.
            qvtest::answerWhenShown(&form, modalGradientWindow<TDlgGradientSelect>, [&](QWidget* window) {
                // The manager's answer is registered only after this click. This works because the
                // manager opens after the chooser closes, not while the click is still running.
                QTest::mouseClick(static_cast<TDlgGradientSelect*>(window)->btnGradientManager,
                                  Qt::LeftButton);
                qvtest::answerWhenShown(&form, modalGradientWindow<TDlgGradients>, [&](QWidget* manager) {
                    managerShown = true;
                    // BitBtn2 is the button that closes the dialog without OK. Every dialog in
                    // this file is closed that way.
                    QTest::mouseClick(static_cast<TDlgGradients*>(manager)->BitBtn2, Qt::LeftButton);
                });
            });
            QTest::mouseClick(form.btnSelectGradient, Qt::LeftButton);
            // Between the chooser closing and the manager opening, there can be a moment with no
            // modal widget. Requiring managerShown as well keeps the wait from ending in that gap.
            qvtest::waitUntil([&] { return managerShown && QApplication::activeModalWidget() == nullptr; },
                              60000);
            // Opening the manager from the chooser and closing it again must not change the chosen
            // gradient.
            EXPECT_EQ(gradients.getSelectedGradient(), wanted);
        }),
        0);
    // These checks run after runWithPicture returns. They read the values the lambdas stored
    // through their reference captures.
    EXPECT_EQ(shownAt, stripCorner);
    EXPECT_EQ(stripColour, qRgb(32, (32 * 32 * 13) % 256, 255 - 32));
    EXPECT_TRUE(managerShown);
}

TEST_F(TGradientEditorInTheProgram, managerAddsAndRemovesAsUndoSteps) {
    std::vector<int32_t> added;
    std::string addedTitle, removedId;
    int32_t afterAdd = 0, afterRemove = 0;
    bool editorShown = false, paletteShown = false, selectedAfterAdd = false, nextSelected = false;
    EXPECT_EQ(
        runWithPicture([&](TMainForm& form) {
            TGradientCollection& gradients = fourGradients(form);
            TProject* project = getCurrentProject();
            // Ids and history count before the manager opens. The two undos at the end must bring
            // the ids back to exactly this list.
            const std::vector<std::string> before = gradientIds(gradients);
            const int32_t steps = project->getOperationHistory().getCount();
            qvtest::answerWhenShown(&form, modalGradientWindow<TDlgGradients>, [&](QWidget* window) {
                auto* manager = static_cast<TDlgGradients*>(window);
                // Three answers are nested. Each one is registered on the window that opens the
                // next dialog, before the click that opens it: manager, then editor, then palette.
                qvtest::answerWhenShown(manager, modalGradientWindow<TDlgEditGradient>, [&](QWidget* e) {
                    auto* editor = static_cast<TDlgEditGradient*>(e);
                    editorShown = true;
                    qvtest::answerWhenShown(editor, modalGradientWindow<TDlgColorPalette>, [&](QWidget* p) {
                        paletteShown = true;
                        // Selects entries 40..47 in range mode and adds them, so the new gradient
                        // should get those eight slots in order.
                        addPaletteRange(*static_cast<TDlgColorPalette*>(p), 40, 47);
                    });
                    QTest::mouseClick(editor->btAddPaletteColors, Qt::LeftButton);
                    typeTitle(editor->editTitle, QStringLiteral("Dawn"));
                    QTest::mouseClick(editor->OKBtn, Qt::LeftButton);
                });
                QTest::mouseClick(manager->btnAddGradient, Qt::LeftButton);
                // Four gradients plus the new one should give 5, and the new one is added at the
                // end.
                afterAdd = gradients.getCount();
                TGradient* last = gradients.getGradient(gradients.getCount() - 1);
                added = gradientSlotIndexes(*last);
                addedTitle = last->title;
                // The manager should select the gradient it has just added.
                selectedAfterAdd = manager->getSelectedGradient() == last;
                // The second gradient goes; the one after it is selected.
                TFrameGradientListEntry* second =
                    TFrameGradientList::getInstance()->getEntryOfGradient(gradients.getGradient(1));
                QTest::mouseClick(second, Qt::LeftButton, {}, QPoint(120, 30));
                // The id is read before Remove so that it refers to the removed gradient.
                // removedId is checked only to be non-empty, to show it was read.
                removedId = gradients.getGradient(1)->getId();
                // Pointer to the gradient that follows the one being removed. After the removal it
                // moves to index 1, and the manager should select it.
                TGradient* third = gradients.getGradient(2);
                QTest::mouseClick(manager->btnRemove, Qt::LeftButton);
                afterRemove = gradients.getCount();
                nextSelected = manager->getSelectedGradient() == third;
                QTest::mouseClick(manager->BitBtn2, Qt::LeftButton);
            });
            // The form is made active so that Q, the key that opens the manager, reaches it.
            form.activateWindow();
            QTest::keyClick(&form, Qt::Key_Q);
            qvtest::waitUntil([] { return QApplication::activeModalWidget() == nullptr; }, 60000);
            // Two steps: one for the add and one for the remove.
            EXPECT_EQ(project->getOperationHistory().getCount(), steps + 2);
            EXPECT_TRUE(project->getUnsavedChanges());
            // Undo puts the removed gradient back at its place with its id,
            // then takes the added one away.
            QTest::keyClick(&form, Qt::Key_Z, Qt::ControlModifier);
            qvtest::waitFor(100);
            std::vector<std::string> withAdded = before;
            // The added gradient's id was never stored, so it is read from the last position. The
            // test checks that everything before it matches the original ids and order.
            withAdded.push_back(gradients.getGradient(gradients.getCount() - 1)->getId());
            EXPECT_EQ(gradientIds(gradients), withAdded);
            QTest::keyClick(&form, Qt::Key_Z, Qt::ControlModifier);
            qvtest::waitFor(100);
            // The second undo takes away the added gradient, leaving exactly the starting ids.
            EXPECT_EQ(gradientIds(gradients), before);
        }),
        0);
    EXPECT_TRUE(editorShown);
    EXPECT_TRUE(paletteShown);
    EXPECT_EQ(afterAdd, 5);
    EXPECT_EQ(added, runOf(40, 47));
    EXPECT_EQ(addedTitle, "Dawn");
    EXPECT_TRUE(selectedAfterAdd);
    EXPECT_EQ(afterRemove, 4);
    EXPECT_TRUE(nextSelected);
    EXPECT_FALSE(removedId.empty());
}

// The next message box's text, answered with OK.
void answerGradientRefusal(QObject* owner, QString& text) {
    // Waits for the next QMessageBox to become the active modal widget, stores its text and
    // accepts it. Callers register it before the click that should be refused. text is captured by
    // reference, so it must be one of the test's own variables, which outlive the run.
    qvtest::answerWhenShown(
        owner, [] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); },
        [&text](QWidget* window) {
            auto* box = static_cast<QMessageBox*>(window);
            text = box->text();
            box->accept();
        });
}

TEST_F(TGradientEditorInTheProgram, managerRefusalsAndTheCyclingSpeed) {
    QString lastRefusal, speedRefusal, fullRefusal, duplicateRefusal;
    int32_t countAfterRemove = 0, countAfterFullAdd = 0;
    int speedAfterRefusal = -1;
    bool cyclingAfterSpeed = false, rowShowsCycling = false;
    int32_t stepsAfterSpeed = -1, steps = 0;
    EXPECT_EQ(
        runWithPicture([&](TMainForm& form) {
            TGradientCollection& gradients = fourGradients(form);
            TProject* project = getCurrentProject();
            // One not a range: its key slots leave a gap.
            TGradient* gaps = gradients.getGradient(3);
            gaps->clear();
            for (int32_t index : {60, 62, 64}) {
                TGradientSlot* slot = gaps->addSlot();
                slot->isKeyIndex = true;
                slot->paletteIndex = index;
            }
            // Fills the new slots' colours from the palette, the same way fourGradients does for
            // its gradients.
            gaps->update(
                *project->getSelectedFramePlane(TFrameContainerType::fctIndexedColor)->getRgbTablePtr());
            ASSERT_FALSE(gaps->isRangeGradient());
            steps = project->getOperationHistory().getCount();
            qvtest::answerWhenShown(&form, modalGradientWindow<TDlgGradients>, [&](QWidget* window) {
                auto* manager = static_cast<TDlgGradients*>(window);
                TFrameGradientList* list = TFrameGradientList::getInstance();
                // A step of the speed bar on a range gradient turns its cycling on.
                QTest::mouseClick(list->getEntryOfGradient(gradients.getGradient(1)), Qt::LeftButton, {},
                                  QPoint(120, 30));
                manager->speedScrollbar->setFocus();
                QTest::keyClick(manager->speedScrollbar, Qt::Key_Right);
                cyclingAfterSpeed = gradients.getGradient(1)->cycleEnabled;
                rowShowsCycling = list->getEntryOfGradient(gradients.getGradient(1))
                                      ->btnGradientColorCyclingEnabled->isChecked();
                stepsAfterSpeed = project->getOperationHistory().getCount();
                // Refused on a gradient that is not a range.
                QTest::mouseClick(list->getEntryOfGradient(gaps), Qt::LeftButton, {}, QPoint(120, 30));
                answerGradientRefusal(manager, speedRefusal);
                manager->speedScrollbar->setFocus();
                QTest::keyClick(manager->speedScrollbar, Qt::Key_Right);
                speedAfterRefusal = gaps->speed;
                // The last gradient stays.
                while (gradients.getCount() > 1) {
                    QTest::mouseClick(list->getEntryOfGradient(gradients.getGradient(0)), Qt::LeftButton, {},
                                      QPoint(120, 30));
                    QTest::mouseClick(manager->btnRemove, Qt::LeftButton);
                }
                answerGradientRefusal(manager, lastRefusal);
                // Removing the only gradient is refused with a message, and the count stays at 1.
                QTest::mouseClick(manager->btnRemove, Qt::LeftButton);
                countAfterRemove = gradients.getCount();
                // No more than 64.
                while (gradients.getCount() < TDlgGradients::kMaxGradients)
                    gradients.addGradient()->setRange(1, 2);
                manager->BitBtn2->setFocus();
                answerGradientRefusal(manager, fullRefusal);
                // Add and Duplicate are each refused with the same maxReached message, and neither
                // changes the count.
                QTest::mouseClick(manager->btnAddGradient, Qt::LeftButton);
                answerGradientRefusal(manager, duplicateRefusal);
                QTest::mouseClick(manager->btnDuplicate, Qt::LeftButton);
                countAfterFullAdd = gradients.getCount();
                QTest::mouseClick(manager->BitBtn2, Qt::LeftButton);
            });
            // The manager is opened through the Colors menu, by the entries' object names. Its
            // answer is already registered above.
            EXPECT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miColors", "miEditGradients"}));
            qvtest::waitUntil([] { return QApplication::activeModalWidget() == nullptr; }, 60000);
        }),
        0);
    EXPECT_TRUE(cyclingAfterSpeed);
    EXPECT_TRUE(rowShowsCycling);
    EXPECT_EQ(stepsAfterSpeed, steps + 1);
    // Each refusal text is compared with the string the language layer returns for the same key.
    EXPECT_EQ(speedRefusal.toStdString(), getText("STRING_CONST.gradient.colorCyclingRequiresRangeGradient"));
    EXPECT_EQ(speedAfterRefusal, 25);
    EXPECT_EQ(lastRefusal.toStdString(), getText("STRING_CONST.gradient.atLeastOneGradientRequired"));
    EXPECT_EQ(countAfterRemove, 1);
    EXPECT_EQ(fullRefusal.toStdString(), getText("STRING_CONST.gradient.maxReached"));
    EXPECT_EQ(duplicateRefusal.toStdString(), getText("STRING_CONST.gradient.maxReached"));
    EXPECT_EQ(countAfterFullAdd, TDlgGradients::kMaxGradients);
}

TEST_F(TGradientEditorInTheProgram, playButtonCyclesWhileHeldAndChooserAddsAGradient) {
    bool runningWhileHeld = false, stoppedAfterRelease = false, cyclingOn = false;
    int32_t stepsAfterPlay = -1, steps = 0, stepsAfterChooserAdd = -1;
    bool paletteKept = false, newSelected = false;
    std::vector<int32_t> chooserAdded;
    EXPECT_EQ(
        runWithPicture([&](TMainForm& form) {
            TGradientCollection& gradients = fourGradients(form);
            TProject* project = getCurrentProject();
            TProjectPlayback* playback = project->getPlayback();
            ASSERT_NE(playback, nullptr);
            // Copy of the palette before playing. Cycling changes the shown colours, so this copy
            // is used to prove that the stored palette entries end up unchanged.
            const TRGBTable8 before =
                *project->getSelectedFramePlane(TFrameContainerType::fctIndexedColor)->getRgbTablePtr();
            steps = project->getOperationHistory().getCount();
            bool released = false;
            qvtest::answerWhenShown(&form, modalGradientWindow<TDlgGradients>, [&](QWidget* window) {
                auto* manager = static_cast<TDlgGradients*>(window);
                // The timer is armed before the press. It fires about 300 ms later while the
                // button is still held, records whether the animation is running, and then
                // releases the button. Because the manager is the context object, Qt drops the
                // call if the manager is already gone.
                QTimer::singleShot(300, manager, [&, manager] {
                    runningWhileHeld = playback->isAnimationRunning();
                    QTest::mouseRelease(manager->GradPlayBtn, Qt::LeftButton, {}, QPoint(5, 5));
                    released = true;
                });
                QTest::mousePress(manager->GradPlayBtn, Qt::LeftButton, {}, QPoint(5, 5));
                // Waits up to 20 s until the release has happened and the animation has stopped.
                qvtest::waitUntil([&] { return released && !playback->isAnimationRunning(); }, 20000);
                stoppedAfterRelease = !playback->isAnimationRunning();
                // Playing is expected to turn cycling on for gradient 0, the selected one.
                cyclingOn = gradients.getGradient(0)->cycleEnabled;
                QTest::mouseClick(manager->BitBtn2, Qt::LeftButton);
            });
            EXPECT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miColors", "miEditGradients"}));
            qvtest::waitUntil([] { return QApplication::activeModalWidget() == nullptr; }, 60000);
            stepsAfterPlay = project->getOperationHistory().getCount();
            const TRGBTable8 after =
                *project->getSelectedFramePlane(TFrameContainerType::fctIndexedColor)->getRgbTablePtr();
            paletteKept = true;
            // Compares red, green and blue of every entry. Any entry left in a cycled colour would
            // make paletteKept false.
            for (size_t i = 0; i < after.size(); ++i)
                paletteKept = paletteKept && after[i].red == before[i].red &&
                              after[i].green == before[i].green && after[i].blue == before[i].blue;

            // The chooser's Add: the new gradient is chosen, one undo step.
            qvtest::answerWhenShown(&form, modalGradientWindow<TDlgGradientSelect>, [&](QWidget* window) {
                auto* chooser = static_cast<TDlgGradientSelect*>(window);
                // The chooser's Add opens the editor. The palette step adds entries 100..103, and
                // no title is typed.
                qvtest::answerWhenShown(chooser, modalGradientWindow<TDlgEditGradient>, [&](QWidget* e) {
                    auto* editor = static_cast<TDlgEditGradient*>(e);
                    qvtest::answerWhenShown(editor, modalGradientWindow<TDlgColorPalette>, [&](QWidget* p) {
                        addPaletteRange(*static_cast<TDlgColorPalette*>(p), 100, 103);
                    });
                    QTest::mouseClick(editor->btAddPaletteColors, Qt::LeftButton);
                    QTest::mouseClick(editor->OKBtn, Qt::LeftButton);
                });
                QTest::mouseClick(chooser->btnAdd, Qt::LeftButton);
            });
            QTest::mouseClick(form.btnSelectGradient, Qt::LeftButton);
            qvtest::waitUntil([] { return QApplication::activeModalWidget() == nullptr; }, 60000);
            stepsAfterChooserAdd = project->getOperationHistory().getCount();
            chooserAdded = gradientSlotIndexes(*gradients.getGradient(gradients.getCount() - 1));
            // The gradient added through the chooser should be the last one and should become the
            // selected gradient.
            newSelected = gradients.getSelectedGradient() == gradients.getGradient(gradients.getCount() - 1);
        }),
        0);
    EXPECT_TRUE(runningWhileHeld);
    EXPECT_TRUE(stoppedAfterRelease);
    EXPECT_TRUE(cyclingOn);
    // Turning cycling on is the one step; the cycled colours were only shown.
    EXPECT_EQ(stepsAfterPlay, steps + 1);
    EXPECT_TRUE(paletteKept);
    EXPECT_EQ(chooserAdded, runOf(100, 103));
    EXPECT_TRUE(newSelected);
    EXPECT_EQ(stepsAfterChooserAdd, stepsAfterPlay + 1);
}

TEST_F(TGradientEditorInTheProgram, stripDoubleClickEditsTheSelectedGradientAsOneStep) {
    std::vector<int32_t> afterDrag, inEditor;
    bool cancelled = false, patternTickedBefore = true, patternTickedAfter = false;
    EXPECT_EQ(runWithPicture([&](TMainForm& form) {
                  TGradientCollection& gradients = fourGradients(form);
                  TProject* project = getCurrentProject();
                  // Gradient 1 (16..23) is selected and the strip redrawn, so a double click on
                  // the strip edits this gradient.
                  TGradient* gradient = gradients.getGradient(1);
                  gradients.setSelectedGradient(gradient);
                  form.updateGradientDisplay();
                  const std::vector<int32_t> original = gradientSlotIndexes(*gradient);
                  const int32_t steps = project->getOperationHistory().getCount();

                  // Cancel after edits: nothing reaches the gradient or the history.
                  qvtest::answerWhenShown(&form, modalGradientWindow<TDlgEditGradient>, [&](QWidget* e) {
                      auto* editor = static_cast<TDlgEditGradient*>(e);
                      // Flip, Remove and the pattern box act on the editor's own copy, read
                      // through getEditor().getGradient(). Cancel must then leave the project's
                      // gradient and the history untouched.
                      chooseFunction(*editor, editor->miFlip);
                      QTest::mouseClick(editor->btnRemoveSlot, Qt::LeftButton);
                      // The preview options are remembered even after Cancel.
                      patternTickedBefore = editor->checkBoxUsePattern->isChecked();
                      // Records the box before clicking it. The second editor, opened after
                      // Cancel, should show it ticked.
                      QTest::mouseClick(editor->checkBoxUsePattern, Qt::LeftButton, {}, QPoint(5, 5));
                      inEditor = gradientSlotIndexes(editor->getEditor().getGradient());
                      cancelled = true;
                      QTest::mouseClick(editor->BitBtn2, Qt::LeftButton);
                  });
                  // A double click on the tool bar strip opens the editor for the selected
                  // gradient.
                  QTest::mouseDClick(form.ImageGradient, Qt::LeftButton, {}, QPoint(10, 10));
                  qvtest::waitUntil([&] { return cancelled && QApplication::activeModalWidget() == nullptr; },
                                    60000);
                  EXPECT_EQ(gradientSlotIndexes(*gradient), original);
                  EXPECT_EQ(project->getOperationHistory().getCount(), steps);

                  // A drag of the first slot onto the fourth, a flip and a new title.
                  bool done = false;
                  qvtest::answerWhenShown(&form, modalGradientWindow<TDlgEditGradient>, [&](QWidget* e) {
                      auto* editor = static_cast<TDlgEditGradient*>(e);
                      patternTickedAfter = editor->checkBoxUsePattern->isChecked();
                      // Dragging slot 0 onto slot 3 turns 16, 17, 18, 19, ... into 17, 18, 19, 16,
                      // 20, 21, 22, 23. The moved slot takes position 3 and the slots between move
                      // one place left.
                      dragSlotShape(*editor, 0, 3);
                      afterDrag = gradientSlotIndexes(editor->getEditor().getGradient());
                      chooseFunction(*editor, editor->miFlip);
                      typeTitle(editor->editTitle, QStringLiteral("Turned"));
                      // Enter confirms.
                      QTest::keyClick(editor->editTitle, Qt::Key_Return);
                      done = true;
                  });
                  QTest::mouseDClick(form.ImageGradient, Qt::LeftButton, {}, QPoint(10, 10));
                  qvtest::waitUntil([&] { return done && QApplication::activeModalWidget() == nullptr; },
                                    60000);
                  // The flip after the drag reverses the dragged order, giving 23, 22, 21, 20, 16,
                  // 19, 18, 17.
                  std::vector<int32_t> expected = {17, 18, 19, 16, 20, 21, 22, 23};
                  std::reverse(expected.begin(), expected.end());
                  EXPECT_EQ(gradientSlotIndexes(*gradient), expected);
                  EXPECT_EQ(gradient->title, "Turned");
                  // All the edits from one confirmed editor session form a single history step, so
                  // one undo restores both the slots and the title.
                  EXPECT_EQ(project->getOperationHistory().getCount(), steps + 1);
                  QTest::keyClick(&form, Qt::Key_Z, Qt::ControlModifier);
                  qvtest::waitFor(100);
                  EXPECT_EQ(gradientSlotIndexes(*gradient), original);
                  EXPECT_EQ(gradient->title, "Run 1");
              }),
              0);
    // The flip takes the selected first slot to the end, where Remove finds it.
    std::vector<int32_t> flippedWithoutFirst = runOf(17, 23);
    std::reverse(flippedWithoutFirst.begin(), flippedWithoutFirst.end());
    EXPECT_EQ(inEditor, flippedWithoutFirst);
    EXPECT_EQ(afterDrag, (std::vector<int32_t>{17, 18, 19, 16, 20, 21, 22, 23}));
    EXPECT_FALSE(patternTickedBefore);
    EXPECT_TRUE(patternTickedAfter);
}

TEST_F(TGradientEditorInTheProgram, slotDoubleClickEditsThePaletteEntryAsAStepOfItsOwn) {
    bool colourEditorShown = false;
    EXPECT_EQ(
        runWithPicture([&](TMainForm& form) {
            TGradientCollection& gradients = fourGradients(form);
            TProject* project = getCurrentProject();
            // Gradient 0 covers entries 0..7, so its third slot is palette entry 2.
            TGradient* gradient = gradients.getGradient(0);
            const TRGBTable8 before =
                *project->getSelectedFramePlane(TFrameContainerType::fctIndexedColor)->getRgbTablePtr();
            const int32_t steps = project->getOperationHistory().getCount();
            bool done = false;
            qvtest::answerWhenShown(&form, modalGradientWindow<TDlgEditGradient>, [&](QWidget* e) {
                auto* editor = static_cast<TDlgEditGradient*>(e);
                // The colour editor's answer is registered before the double click that opens it.
                // It replaces the hex text with 10E0F0, and waitFor gives the dialog 50 ms to take
                // in the typed value before OK.
                qvtest::answerWhenShown(editor, modalGradientWindow<TDlgSingleColorEdit>, [&](QWidget* c) {
                    auto* colour = static_cast<TDlgSingleColorEdit*>(c);
                    colourEditorShown = true;
                    colour->EditRGB->setFocus();
                    colour->EditRGB->selectAll();
                    QTest::keyClick(colour->EditRGB, Qt::Key_Backspace);
                    QTest::keyClicks(colour->EditRGB, QStringLiteral("10E0F0"));
                    qvtest::waitFor(50);
                    QTest::mouseClick(colour->OKBtn, Qt::LeftButton);
                });
                TGradientSlotShape* third = editor->getSlotShapes()[2];
                // The slot is clicked once, then double-clicked at the same point. Only the double
                // click is expected to open the colour editor.
                QTest::mouseClick(third, Qt::LeftButton, {}, QPoint(4, 10));
                QTest::mouseDClick(third, Qt::LeftButton, {}, QPoint(4, 10));
                // The copy shows the new colour of its slot.
                const TRGBTableEntry shown = editor->getEditor().getGradient().getSlot(2)->colorFromPalette;
                EXPECT_EQ(qRgb(shown.red, shown.green, shown.blue), qRgb(0x10, 0xE0, 0xF0));
                // Cancel keeps the palette change: it is a step of its own.
                QTest::mouseClick(editor->BitBtn2, Qt::LeftButton);
                done = true;
            });
            QTest::mouseDClick(form.ImageGradient, Qt::LeftButton, {}, QPoint(10, 10));
            qvtest::waitUntil([&] { return done && QApplication::activeModalWidget() == nullptr; }, 60000);
            // Palette after the editor was cancelled. Entry 2 should hold the new colour, and
            // every other entry should match the copy taken before.
            const TRGBTable8 after =
                *project->getSelectedFramePlane(TFrameContainerType::fctIndexedColor)->getRgbTablePtr();
            EXPECT_EQ(qRgb(after[2].red, after[2].green, after[2].blue), qRgb(0x10, 0xE0, 0xF0));
            for (int i = 0; i < 256; ++i) {
                if (i == 2) continue;
                EXPECT_EQ(qRgb(after[size_t(i)].red, after[size_t(i)].green, after[size_t(i)].blue),
                          qRgb(before[size_t(i)].red, before[size_t(i)].green, before[size_t(i)].blue))
                    << i;
            }
            // The gradient's slots stay 0..7, and the one new history step is the palette edit.
            EXPECT_EQ(gradientSlotIndexes(*gradient), runOf(0, 7));
            EXPECT_EQ(project->getOperationHistory().getCount(), steps + 1);
            // Undoing that step should restore entry 2's original colour.
            QTest::keyClick(&form, Qt::Key_Z, Qt::ControlModifier);
            qvtest::waitFor(100);
            const TRGBTable8 undone =
                *project->getSelectedFramePlane(TFrameContainerType::fctIndexedColor)->getRgbTablePtr();
            EXPECT_EQ(qRgb(undone[2].red, undone[2].green, undone[2].blue),
                      qRgb(before[2].red, before[2].green, before[2].blue));
        }),
        0);
    EXPECT_TRUE(colourEditorShown);
}

TEST_F(TGradientEditorInTheProgram, presetEditorEditsThePresetsOwnGradients) {
    int32_t presetGradients = -1, presetGradientsBefore = -1;
    std::vector<int32_t> presetSlots;
    bool gradientsShown = false, playHidden = false, okHidden = false;
    int32_t projectSteps = -1, projectStepsAfter = -2;
    EXPECT_EQ(
        runWithPicture([&](TMainForm& form) {
            // History count of the open project. Editing a preset's gradients must not add to it.
            projectSteps = getCurrentProject()->getOperationHistory().getCount();
            bool done = false;
            // Ctrl+N below opens the create-project dialog. Its answer in turn expects Save as
            // preset to open the preset editor, and Edit gradients to open the manager.
            qvtest::answerWhenShown(&form, modalGradientWindow<TDlgCreateProject>, [&](QWidget* c) {
                auto* create = static_cast<TDlgCreateProject*>(c);
                qvtest::answerWhenShown(create, modalGradientWindow<TDlgProjectPresetEdit>, [&](QWidget* p) {
                    auto* edit = static_cast<TDlgProjectPresetEdit*>(p);
                    // The button follows its option box.
                    if (!edit->checkBoxGradients->isChecked())
                        QTest::mouseClick(edit->checkBoxGradients, Qt::LeftButton, {}, QPoint(5, 5));
                    EXPECT_TRUE(edit->btnEditGradients->isEnabled());
                    presetGradientsBefore = edit->getSelectedPreset().gradients.getCount();
                    qvtest::answerWhenShown(edit, modalGradientWindow<TDlgGradients>, [&](QWidget* g) {
                        auto* manager = static_cast<TDlgGradients*>(g);
                        gradientsShown = true;
                        // Opened from a preset, the manager is expected to hide its play button
                        // and its OK button.
                        playHidden = !manager->GradPlayBtn->isVisible();
                        okHidden = !manager->OKBtn->isVisible();
                        qvtest::answerWhenShown(
                            manager, modalGradientWindow<TDlgEditGradient>, [&](QWidget* e) {
                                auto* editor = static_cast<TDlgEditGradient*>(e);
                                qvtest::answerWhenShown(
                                    editor, modalGradientWindow<TDlgColorPalette>, [&](QWidget* d) {
                                        // Adds entries 3..6, so the preset's new gradient should
                                        // end with those four slots.
                                        addPaletteRange(*static_cast<TDlgColorPalette*>(d), 3, 6);
                                    });
                                QTest::mouseClick(editor->btAddPaletteColors, Qt::LeftButton);
                                QTest::mouseClick(editor->OKBtn, Qt::LeftButton);
                            });
                        QTest::mouseClick(manager->btnAddGradient, Qt::LeftButton);
                        QTest::mouseClick(manager->BitBtn2, Qt::LeftButton);
                    });
                    QTest::mouseClick(edit->btnEditGradients, Qt::LeftButton);
                    // Read after the manager has closed, from the preset the editor has selected.
                    // The count check guards against reading the last gradient of an empty
                    // collection.
                    TGradientCollection& gradients = edit->getSelectedPreset().gradients;
                    presetGradients = gradients.getCount();
                    if (gradients.getCount() > 0)
                        presetSlots = gradientSlotIndexes(*gradients.getGradient(gradients.getCount() - 1));
                    // Both the preset editor and the create-project dialog are cancelled, so no
                    // new project is made. The checks then compare the preset's gradients and the
                    // history count that were read earlier.
                    QTest::mouseClick(edit->CancelBtn, Qt::LeftButton);
                });
                QTest::mouseClick(create->btnSaveAsPreset, Qt::LeftButton);
                QTest::mouseClick(create->CancelBtn, Qt::LeftButton);
                done = true;
            });
            form.activateWindow();
            QTest::keyClick(&form, Qt::Key_N, Qt::ControlModifier);
            qvtest::waitUntil([&] { return done && QApplication::activeModalWidget() == nullptr; }, 60000);
            projectStepsAfter = getCurrentProject()->getOperationHistory().getCount();
        }),
        0);
    EXPECT_TRUE(gradientsShown);
    EXPECT_TRUE(playHidden);
    EXPECT_TRUE(okHidden);
    EXPECT_EQ(presetGradients, presetGradientsBefore + 1);
    EXPECT_EQ(presetSlots, runOf(3, 6));
    // The project's history knows nothing of it.
    EXPECT_EQ(projectStepsAfter, projectSteps);
}

} // namespace gradientEditorProgramTest
