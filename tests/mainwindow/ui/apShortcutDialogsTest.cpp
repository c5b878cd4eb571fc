// The shortcut dialogs over the shortcuts of the real main window's menus:
// keys typed on the list, the edit dialog's rules, the find dialog's size and
// choice, and the hot-key control.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "appframe/apKeyboardShortCuts.h"
#include "appframe/apSharedGlobalUIValues.h"
#include "appframe/apSystemPresets.h"
#include "appframe/laLanguageManagement.h"
#include "appframe/ui/apSpinEditTrackBarDecorator.h"
#include "events/apAppEventQueue.h"
#include "mainwindow/ui/apDlgEditKeyboardShortcut.h"
#include "mainwindow/ui/apDlgFindKeyboardShortCuts.h"
#include "mainwindow/ui/apDlgKeyboardShortCuts.h"
#include "mainwindow/ui/apExtCtrls.h"
#include "mainwindow/ui/apMainForm.h"
#include "mainwindow/ui/apMainFormShortcutCommands.h"
#include "platform/apSettingsStore.h"
#include "support/qvSettingsFolderTest.h"
#include "support/qvTestFolders.h"
#include "tools/framework/apBitmapBrush.h"

using namespace qv;

namespace shortcutDialogsTest {

constexpr TShortCut kCtrlK = 0x404B;
constexpr TShortCut kCtrlW = 0x4057;

// Answers every message box that opens while it lives with the button, and
// keeps the texts.
class TMessageBoxAnswers {
public:
    // Polls every 20 ms for a visible modal message box. A box opened by the code under test runs
    // its own event loop, so only a timer that the nested loop keeps firing can answer it. The
    // timer is a member, so it stops when this object goes out of scope.
    explicit TMessageBoxAnswers(QMessageBox::StandardButton answer) : FAnswer(answer) {
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible()) return;
            // The text is recorded before the click, so a test can count the boxes and read each
            // question even after the box has closed.
            texts.push_back(box->text().toStdString());
            // If the box does not offer the chosen button, for example Yes on a plain error box,
            // it is rejected instead, so a wrong guess still closes the box and does not hang the
            // test.
            if (QAbstractButton* button = box->button(FAnswer))
                button->click();
            else
                box->reject();
        });
        FTimer.start(20);
    }
    // Texts of the boxes answered, in the order they appeared; the tests check its size to prove
    // that a box appeared exactly once or not at all.
    std::vector<std::string> texts;

private:
    QMessageBox::StandardButton FAnswer;
    QTimer FTimer;
};

// Each test gets a fresh settings folder, a real main form and an active shortcut set reset to the
// defaults, so values stored or redefined by one test never leak into the next.
class TShortcutDialogsTest : public qvtest::TSettingsFolderTest {
protected:
    void SetUp() override {
        // The settings folder comes first, so everything built after it, the form included, reads
        // and writes settings inside the test's own folder.
        TSettingsFolderTest::SetUp();
        createTranslationMap();
        createAppEventQueue();
        apSpinEditTrackBarDecorator::createDecoratorList();
        createShortcutSets();
        applicationClosing = false;
        preferences.NewOnStartup = false;
        preferences.showStartupTips = false;
        // The shortcut sets have to exist before the form is built.
        FForm = std::make_unique<TMainForm>(std::vector<std::string>{});
        // Runs after the form is built, so each test starts from the default values whatever the
        // form's construction left in the active set.
        activeShortcuts().assign(defaultShortcuts());
    }
    void TearDown() override {
        // Teardown runs in reverse order: the form is freed first, because it still uses the
        // brush, shared values, shortcut sets, decorators, event queue and translations freed
        // after it.
        FForm.reset();
        freeCurrentBrush();
        freeSharedGlobalUIValues();
        freeShortcutSets();
        apSpinEditTrackBarDecorator::freeDecoratorList();
        freeAppEventQueue();
        freeTranslationMap();
        TSettingsFolderTest::TearDown();
    }

    // Looks a command up in the active set. The EXPECT only records a failure, so an unknown name
    // still returns its negative index and the test goes on.
    static int32_t indexOf(const std::string& name) {
        const int32_t index = activeShortcuts().findByName(name).index;
        EXPECT_GE(index, 0) << name;
        return index;
    }
    // Collects the key of every entry in set order, so two whole sets can be compared with a
    // single EXPECT_EQ.
    static std::vector<TShortCut> valuesOf(const TKeyboardShortcuts& set) {
        std::vector<TShortCut> values;
        for (int32_t i = 0; i < set.getCount(); ++i)
            values.push_back(set.getShortcut(i).shortCut);
        return values;
    }
    // Shows the dialog and selects the row of the command, found by its
    // caption in the filter box.
    static void selectCommand(TDlgKeyboardShortCuts& dialog, const std::string& name) {
        // Reads from the dialog's working copy and not from the active set, so the caption matches
        // what the list shows.
        const TKeyboardShortcut entry = dialog.getWorkingCopy().findByName(name);
        // Filtering by the caption keeps the list short. Rows and set entries are still told apart
        // only through shortcutIndexOfRow, because two commands can share a caption.
        dialog.editShortcutFilter->setText(QString::fromStdString(entry.caption));
        QTreeWidget* list = dialog.ListViewShortCuts;
        for (int row = 0; row < list->topLevelItemCount(); ++row)
            if (shortcutIndexOfRow(list, row) == entry.index) {
                // ClearAndSelect with Rows leaves this row as the only selection, so a later key
                // press or button acts on this one command alone.
                list->setCurrentItem(list->topLevelItem(row), 0,
                                     QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
                // The list needs focus, because the tests send keys to it expecting them to become
                // the selected command's new key.
                list->setFocus();
                return;
            }
        ADD_FAILURE() << name << " is not listed";
    }

    std::unique_ptr<TMainForm> FForm;
};

TEST_F(TShortcutDialogsTest, theCommandsHaveTheirCaptionsInTheList) {
    // Captions and the parent hierarchy come from the main form's real menus, here the File menu.
    const TKeyboardShortcut close = activeShortcuts().findByName("miCloseProject");
    EXPECT_EQ(close.caption, "Close Project");
    EXPECT_NE(close.parentHierarchyCaption.find("File"), std::string::npos);
    EXPECT_EQ(activeShortcuts().findByName("miKeyboradShortCuts").caption, "Keyboard Shortcuts...");
}

TEST_F(TShortcutDialogsTest, theKeyACommandAlreadyHasChangesNothingAndAsksNothing) {
    // Redefined in the active set before the dialog is built, so the dialog's working copy starts
    // with Ctrl+K on miLoadProject.
    activeShortcuts().redefine(indexOf("miLoadProject"), kCtrlK);
    TDlgKeyboardShortCuts dialog(FForm.get());
    dialog.show();
    selectCommand(dialog, "miLoadProject");
    const std::vector<TShortCut> before = valuesOf(dialog.getWorkingCopy());
    TMessageBoxAnswers answers(QMessageBox::Yes);
    QTest::keyClick(dialog.ListViewShortCuts, Qt::Key_K, Qt::ControlModifier);
    // Gives the 20 ms answer timer a few turns, so a box that did open would have been recorded by
    // now.
    QTest::qWait(60);
    EXPECT_TRUE(answers.texts.empty());
    EXPECT_EQ(valuesOf(dialog.getWorkingCopy()), before);
}

TEST_F(TShortcutDialogsTest, aKeyOfAnotherGroupOrOfTheSameCycleIsAssignedWithoutAQuestion) {
    TDlgKeyboardShortCuts dialog(FForm.get());
    dialog.show();
    // A reference to the dialog's own copy, so each read below sees the change at once without
    // looking up the copy again.
    TKeyboardShortcuts& copy = dialog.getWorkingCopy();
    TMessageBoxAnswers answers(QMessageBox::No);
    // The palette editor's keys are a group of their own.
    ASSERT_NE(copy.findByName("shortCutFlipcolors").groupId, copy.findByName("miCloseProject").groupId);
    selectCommand(dialog, "shortCutFlipcolors");
    // miCloseProject holds Ctrl+W in the defaults (the saved file below has 16471, which is
    // 0x4057). Because the groups differ, both commands keep the key and no question is asked.
    QTest::keyClick(dialog.ListViewShortCuts, Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(copy.findByName("shortCutFlipcolors").shortCut, kCtrlW);
    EXPECT_EQ(copy.findByName("miCloseProject").shortCut, kCtrlW);
    // The two rectangle tools take turns on one key.
    ASSERT_NE(copy.findByName("shortCutDrawRectangle").cycleId, 0);
    ASSERT_EQ(copy.findByName("shortCutDrawRectangle").cycleId,
              copy.findByName("shortCutDrawFilledRectangle").cycleId);
    selectCommand(dialog, "shortCutDrawFilledRectangle");
    // The plain R key, with no modifier. Members of one cycle take turns on a key, so sharing R is
    // allowed inside the group.
    QTest::keyClick(dialog.ListViewShortCuts, Qt::Key_R);
    EXPECT_EQ(copy.findByName("shortCutDrawFilledRectangle").shortCut, 'R');
    EXPECT_EQ(copy.findByName("shortCutDrawRectangle").shortCut, 'R');
    QTest::qWait(60);
    EXPECT_TRUE(answers.texts.empty());
    // The list shows the new key.
    EXPECT_EQ(dialog.ListViewShortCuts->currentItem()->text(2).toStdString(), shortCutToDisplayText('R'));
    // Nothing reached the current set before OK.
    EXPECT_EQ(activeShortcuts().findByName("shortCutFlipcolors").shortCut, 'X');
}

TEST_F(TShortcutDialogsTest, aKeyOfTheSameGroupIsAskedForAndTakenOnlyOnYes) {
    // Runs the same clash twice with a new dialog each time. Nothing is saved between the runs, so
    // the Yes run starts from the same values as the No run.
    for (const QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
        TDlgKeyboardShortCuts dialog(FForm.get());
        dialog.show();
        TKeyboardShortcuts& copy = dialog.getWorkingCopy();
        selectCommand(dialog, "miLoadProject");
        TMessageBoxAnswers answers(answer);
        // Sent from a zero-delay timer because the key opens a modal question. qWait then runs the
        // event loop in which TMessageBoxAnswers answers it.
        QTimer::singleShot(
            0, [&] { QTest::keyClick(dialog.ListViewShortCuts, Qt::Key_W, Qt::ControlModifier); });
        QTest::qWait(400);
        ASSERT_EQ(answers.texts.size(), 1u);
        const std::string& question = answers.texts.front();
        EXPECT_NE(question.find(shortCutToDisplayText(kCtrlW)), std::string::npos) << question;
        // The question names the command that holds the key, with its caption followed by a quote
        // and an exclamation mark, then the translated text of STRING_CONST.0271.
        EXPECT_NE(question.find("Close Project\"!"), std::string::npos) << question;
        EXPECT_NE(question.find(getText("STRING_CONST.0271")), std::string::npos) << question;
        if (answer == QMessageBox::No) {
            // On No nothing moves: miLoadProject keeps its default 0x404C and miCloseProject keeps
            // Ctrl+W.
            EXPECT_EQ(copy.findByName("miLoadProject").shortCut, 0x404C);
            EXPECT_EQ(copy.findByName("miCloseProject").shortCut, kCtrlW);
        } else {
            EXPECT_EQ(copy.findByName("miLoadProject").shortCut, kCtrlW);
            // On Yes the key moves over, and the command that held it is left with 0, no key.
            EXPECT_EQ(copy.findByName("miCloseProject").shortCut, 0);
        }
    }
}

TEST_F(TShortcutDialogsTest, removeTakesTheKeysOfEverySelectedRow) {
    TDlgKeyboardShortCuts dialog(FForm.get());
    dialog.show();
    // The filter leaves at least four rows, so rows 0, 1 and 3 can be selected with row 2 left out
    // between them.
    dialog.editShortcutFilter->setText(QStringLiteral("paint mode"));
    QTreeWidget* list = dialog.ListViewShortCuts;
    ASSERT_GE(list->topLevelItemCount(), 4);
    std::vector<int32_t> chosen;
    list->clearSelection();
    for (int row : {0, 1, 3}) {
        list->topLevelItem(row)->setSelected(true);
        chosen.push_back(shortcutIndexOfRow(list, row));
    }
    // Row 2 stays unselected. Remove has to leave its key as it is, which shows that only selected
    // rows are cleared and not a whole range.
    const TKeyboardShortcut untouched = dialog.getWorkingCopy().getShortcut(shortcutIndexOfRow(list, 2));
    for (int32_t index : chosen)
        ASSERT_NE(dialog.getWorkingCopy().getShortcut(index).shortCut, 0);
    ASSERT_TRUE(dialog.btnRemove->isEnabled());
    QTest::mouseClick(dialog.btnRemove, Qt::LeftButton);
    for (int32_t index : chosen)
        EXPECT_EQ(dialog.getWorkingCopy().getShortcut(index).shortCut, 0) << index;
    EXPECT_EQ(dialog.getWorkingCopy().getShortcut(untouched.index).shortCut, untouched.shortCut);
}

// "ctrl", two blanks, "z": every command whose texts hold both words, in
// the order of the set.
TEST_F(TShortcutDialogsTest, theFilterListsTheCommandsHoldingEveryWord) {
    TDlgKeyboardShortCuts dialog(FForm.get());
    dialog.show();
    // The double blank must not give an empty word. Each word is matched on its own, anywhere in
    // the texts.
    QTest::keyClicks(dialog.editShortcutFilter, QStringLiteral("ctrl  z"));
    std::vector<int32_t> listed;
    for (int row = 0; row < dialog.ListViewShortCuts->topLevelItemCount(); ++row)
        listed.push_back(shortcutIndexOfRow(dialog.ListViewShortCuts, row));
    std::vector<int32_t> expected;
    for (int32_t i = 0; i < activeShortcuts().getCount(); ++i) {
        const TKeyboardShortcut& e = activeShortcuts().getShortcut(i);
        // Rebuilds the searched text the way the test expects it: hierarchy, caption, hint and key
        // text, upper-cased so that case does not matter. The "~" keeps a word from being found
        // across the border of two texts.
        QString text = QString::fromStdString(e.parentHierarchyCaption + "~" + e.caption + "~" + e.hint +
                                              "~" + shortCutToDisplayText(e.shortCut))
                           .toUpper();
        if (text.contains(QLatin1String("CTRL")) && text.contains(QLatin1Char('Z'))) expected.push_back(i);
    }
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(listed, expected);
    // miUndo must be among the results, so the match on the key text is tested.
    EXPECT_NE(std::find(listed.begin(), listed.end(), indexOf("miUndo")), listed.end());
    // The box takes at most 32 characters.
    dialog.editShortcutFilter->clear();
    // 40 characters are typed and only the first 32 are kept.
    QTest::keyClicks(dialog.editShortcutFilter, QString(40, QLatin1Char('a')));
    EXPECT_EQ(dialog.editShortcutFilter->text().size(), 32);
}

TEST_F(TShortcutDialogsTest, okStoresTheCopyAndCancelLeavesTheCurrentSet) {
    // Cancel runs first, while nothing has been stored yet, so its check sees the untouched
    // default; OK runs second.
    for (const bool ok : {false, true}) {
        TDlgKeyboardShortCuts dialog(FForm.get());
        // Everything runs inside the modal loop that showModal starts, so this timer fires only
        // once the dialog is open.
        QTimer::singleShot(0, [&] {
            selectCommand(dialog, "miRedo");
            QTest::keyClick(dialog.ListViewShortCuts, Qt::Key_F9, Qt::ShiftModifier);
            QTest::mouseClick(ok ? dialog.OkBtn : dialog.CancelBtn, Qt::LeftButton);
        });
        EXPECT_EQ(dialog.showModal(), ok ? mrOk : mrCancel);
        TKeyboardShortcuts stored;
        // A fresh set loaded from the defaults and then from the user settings shows what OK
        // actually wrote to the settings folder.
        stored.assign(defaultShortcuts());
        stored.updateFromUserSettings();
        // 0x2078 is what Shift+F9 gives on OK. 0x4059 is miRedo's default, since SetUp gave the
        // active set the defaults.
        const TShortCut expected = ok ? TShortCut(0x2078) : TShortCut(0x4059);
        EXPECT_EQ(activeShortcuts().findByName("miRedo").shortCut, expected) << ok;
        EXPECT_EQ(stored.findByName("miRedo").shortCut, expected) << ok;
    }
}

TEST_F(TShortcutDialogsTest, resetGivesTheDefaultsBackWithoutAsking) {
    activeShortcuts().redefine(indexOf("miRedo"), 0x2078);
    activeShortcuts().redefine(indexOf("miUndo"), 0);
    TDlgKeyboardShortCuts dialog(FForm.get());
    dialog.show();
    // The answer No would have kept the changed keys had a question been asked. Matching defaults
    // and no texts together show that none was.
    TMessageBoxAnswers answers(QMessageBox::No);
    QTest::mouseClick(dialog.BtnResetShortCuts, Qt::LeftButton);
    EXPECT_EQ(valuesOf(dialog.getWorkingCopy()), valuesOf(defaultShortcuts()));
    QTest::qWait(60);
    EXPECT_TRUE(answers.texts.empty());
}

TEST_F(TShortcutDialogsTest, savingAndLoadingGoThroughShortcutFilesAndReportFailuresOnce) {
    TDlgKeyboardShortCuts dialog(FForm.get());
    dialog.show();
    const std::string file = (FFolder / "keys.scc").string();
    dialog.saveToFile(file);
    const std::string text = qvtest::readTextFile(file);
    EXPECT_NE(text.find("[ShortCuts]\n"), std::string::npos);
    // Entries are stored as name=value with the key in decimal: 16471 is kCtrlW, 0x4057.
    EXPECT_NE(text.find("\nmiCloseProject=16471\n"), std::string::npos);
    {
        // An existing file is kept when the overwrite question is answered No.
        TMessageBoxAnswers answers(QMessageBox::No);
        // The copy now differs from the file, so an unchanged file proves that No kept it and that
        // nothing was written.
        dialog.getWorkingCopy().redefine(dialog.getWorkingCopy().findByName("miCloseProject").index, 0);
        // Deferred, because the overwrite question is modal and would block the test before qWait
        // could answer it.
        QTimer::singleShot(0, [&] { dialog.saveToFile(file); });
        QTest::qWait(300);
        EXPECT_EQ(answers.texts.size(), 1u);
        EXPECT_EQ(qvtest::readTextFile(file), text);
    }
    // A file written by an older version, with values that are no shortcut.
    const std::string old = (FFolder / "old.scc").string();
    qvtest::writeTextFile(old, "[ShortCuts]\nUp1=16422\nNoSuchCommand=5\nmiSaveProject=abc\nmiUndo=70000\n");
    dialog.loadFromFile(old);
    TKeyboardShortcuts& copy = dialog.getWorkingCopy();
    // An entry under the name Up1 lands on miScrollFrameUp with its value as written.
    EXPECT_EQ(copy.findByName("miScrollFrameUp").shortCut, 16422);
    EXPECT_EQ(copy.findByName("miSaveProject").shortCut, 0x4053);
    // A value that is not a number (abc) or too large (70000) is ignored, and those commands keep
    // the values they had.
    EXPECT_EQ(copy.findByName("miUndo").shortCut, 0x405A);
    // A folder is no shortcut file: one error box, nothing changed.
    const std::vector<TShortCut> before = valuesOf(copy);
    {
        TMessageBoxAnswers answers(QMessageBox::Ok);
        // Loading a folder as a file must fail with exactly one error box and must leave every key
        // of the copy as it was.
        QTimer::singleShot(0, [&] { dialog.loadFromFile(FFolder.string()); });
        QTest::qWait(300);
        EXPECT_EQ(answers.texts.size(), 1u);
    }
    EXPECT_EQ(valuesOf(copy), before);
    // A file that cannot be written: one error box.
    {
        TMessageBoxAnswers answers(QMessageBox::Ok);
        // The parent folders do not exist, so the write fails; the answers object counts a single
        // box.
        QTimer::singleShot(0, [&] { dialog.saveToFile((FFolder / "no" / "folder" / "keys.scc").string()); });
        QTest::qWait(300);
        EXPECT_EQ(answers.texts.size(), 1u);
    }
}

TEST_F(TShortcutDialogsTest, theEditDialogTakesEveryKeyAndAllowsALoneModifierOnlyWherePermitted) {
    TDlgEditKeyboardShortcut dialog(FForm.get());
    // The edit dialog reads the entry and the set to search before show, so both fields are set
    // first.
    dialog.FShortcutToEdit = activeShortcuts().findByName("miLoadProject");
    dialog.FCurrentShortCuts = &activeShortcuts();
    ASSERT_FALSE(dialog.FShortcutToEdit.allowExtraKeyOnly);
    dialog.show();
    // Ctrl pressed alone: the key becomes shortCutCtrlOnly with an empty main key. OK stays
    // disabled because this command does not allow a lone modifier.
    QTest::keyClick(&dialog, Qt::Key_Control, Qt::ControlModifier);
    EXPECT_EQ(dialog.FShortcutToEdit.shortCut, shortCutCtrlOnly);
    EXPECT_TRUE(dialog.editMainKey->text().isEmpty());
    EXPECT_TRUE(dialog.checkBoxCtrl->isChecked());
    EXPECT_FALSE(dialog.OkBtn->isEnabled());
    // A key with modifiers; the text below names the command that holds it.
    QTest::keyClick(&dialog, Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(dialog.FShortcutToEdit.shortCut, kCtrlW);
    EXPECT_EQ(dialog.editMainKey->text(), QStringLiteral("W"));
    EXPECT_TRUE(dialog.OkBtn->isEnabled());
    // The label ends with the caption of the command that already holds Ctrl+W, even though the
    // edited command is another one.
    EXPECT_TRUE(dialog.labelUsedFor->text().endsWith(QStringLiteral("\nClose Project")))
        << dialog.labelUsedFor->text().toStdString();
    // The boxes change the modifiers of the key.
    QTest::mouseClick(dialog.checkBoxShift, Qt::LeftButton);
    EXPECT_EQ(dialog.FShortcutToEdit.shortCut, kCtrlW | scShift);
    // Escape and Enter are keys like any other here.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_EQ(dialog.FShortcutToEdit.shortCut, 0x1B);
    EXPECT_TRUE(dialog.isVisible());
    QTest::keyClick(&dialog, Qt::Key_Return);
    EXPECT_EQ(dialog.FShortcutToEdit.shortCut, 0x0D);
    EXPECT_TRUE(dialog.isVisible());
    // No key: the checked modifier becomes the key; two are never a shortcut.
    QTest::mouseClick(dialog.btnReset, Qt::LeftButton);
    EXPECT_EQ(dialog.FShortcutToEdit.shortCut, 0);
    EXPECT_TRUE(dialog.labelUsedFor->text().isEmpty());
    EXPECT_FALSE(dialog.OkBtn->isEnabled());
    // With no main key, one checked modifier becomes the key on its own.
    QTest::mouseClick(dialog.checkBoxAlt, Qt::LeftButton);
    EXPECT_EQ(dialog.FShortcutToEdit.shortCut, shortCutAltOnly);
    QTest::mouseClick(dialog.checkBoxCtrl, Qt::LeftButton);
    // Checking a second modifier gives shortCutCtrlOnly with scAlt added. Two modifiers without a
    // key are refused, even for a command that would accept one alone.
    EXPECT_EQ(dialog.FShortcutToEdit.shortCut, shortCutCtrlOnly | scAlt);
    EXPECT_FALSE(dialog.OkBtn->isEnabled());

    // The temporary pipette may have Ctrl alone.
    TDlgEditKeyboardShortcut pipette(FForm.get());
    pipette.FShortcutToEdit = activeShortcuts().findByName("shortCutTemporaryPipette");
    pipette.FCurrentShortCuts = &activeShortcuts();
    ASSERT_TRUE(pipette.FShortcutToEdit.allowExtraKeyOnly);
    pipette.show();
    // Here allowExtraKeyOnly is true, so Ctrl alone enables OK; adding Shift gives two modifiers
    // and disables it again.
    QTest::keyClick(&pipette, Qt::Key_Control, Qt::ControlModifier);
    EXPECT_TRUE(pipette.OkBtn->isEnabled());
    QTest::mouseClick(pipette.checkBoxShift, Qt::LeftButton);
    EXPECT_FALSE(pipette.OkBtn->isEnabled());
}

TEST_F(TShortcutDialogsTest, modifyChangesTheSelectedCommandThroughTheEditDialog) {
    TDlgKeyboardShortCuts dialog(FForm.get());
    dialog.show();
    selectCommand(dialog, "miRedo");
    // Runs in the event loop of the edit dialog that Modify opens modally. If no edit dialog is
    // active it does nothing, and the check below fails instead of the test hanging.
    QTimer::singleShot(0, [] {
        auto* edit = qobject_cast<TDlgEditKeyboardShortcut*>(QApplication::activeModalWidget());
        if (!edit) return;
        QTest::keyClick(edit, Qt::Key_F11, Qt::AltModifier);
        QTest::mouseClick(edit->OkBtn, Qt::LeftButton);
    });
    QTest::mouseClick(dialog.btnModify, Qt::LeftButton);
    // Alt+F11 gives 0x807A. The change goes to the working copy, not to the active set.
    EXPECT_EQ(dialog.getWorkingCopy().findByName("miRedo").shortCut, 0x807A);
}

TEST_F(TShortcutDialogsTest, theFindDialogShowsAtMost42RowsAndShrinksWhenNothingIsFound) {
    TDlgFindKeyboardShortCuts dialog(FForm.get());
    dialog.show();
    QTreeWidget* list = dialog.ListViewShortCuts;
    // More commands than kMaxRowsShown exist, so the height limit is actually reached.
    ASSERT_GT(list->topLevelItemCount(), TDlgFindKeyboardShortCuts::kMaxRowsShown);
    ASSERT_TRUE(list->isVisible());
    const int fullHeight = dialog.height();
    // Row 42 (the 42nd) lies wholly in view, the 43rd does not.
    list->scrollToTop();
    const int viewport = list->viewport()->height();
    // Zero-based rows 41 and 42 are the 42nd and 43rd, measured from the top after scrolling
    // there.
    EXPECT_LE(list->visualItemRect(list->topLevelItem(41)).bottom(), viewport);
    EXPECT_GT(list->visualItemRect(list->topLevelItem(42)).bottom(), viewport);
    QTest::keyClicks(dialog.editShortcutFilter, QStringLiteral("nothing like this"));
    EXPECT_EQ(list->topLevelItemCount(), 0);
    EXPECT_FALSE(list->isVisible());
    // With no match the list is hidden and the dialog shrinks to just below the filter box, within
    // 20 pixels.
    EXPECT_LT(dialog.height(), dialog.editShortcutFilter->geometry().bottom() + 20);
    EXPECT_LT(dialog.height(), fullHeight);
    // A few rows: no room left over below them.
    dialog.editShortcutFilter->setText(QStringLiteral("close project"));
    ASSERT_GE(list->topLevelItemCount(), 1);
    ASSERT_LT(list->topLevelItemCount(), 5);
    EXPECT_TRUE(list->isVisible());
    EXPECT_LT(dialog.height(), fullHeight);
    // A scroll bar maximum of 0 means all rows fit, so the dialog is sized to its rows rather than
    // kept at full height.
    EXPECT_EQ(list->verticalScrollBar()->maximum(), 0);
}

// Enter chooses the selected command only when its entry and the menus
// above it are enabled; the dialog closes either way.
TEST_F(TShortcutDialogsTest, theFindDialogChoosesOnlyACommandThatCanRun) {
    auto* file = FForm->mainMenuBar->findChild<QMenu*>(QStringLiteral("miFile"));
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(FForm->hasCommand("miKeyboradShortCuts"));
    // The File menu is switched on and off, so the command's own entry stays enabled and only the
    // menu above it decides.
    for (const bool menuEnabled : {true, false}) {
        file->menuAction()->setEnabled(menuEnabled);
        TDlgFindKeyboardShortCuts dialog(FForm.get());
        // The dialog asks this callback whether a command can run; isShortcutCommandEnabled looks
        // at the form's menus and actions.
        dialog.setCommandEnabled(
            [this](const TKeyboardShortcut& entry) { return isShortcutCommandEnabled(*FForm, entry); });
        QTimer::singleShot(0, [&] {
            dialog.editShortcutFilter->clear();
            // Keyboard Shortcuts lies under File, and the filter leaves it as the only row, so
            // Return has a single candidate.
            QTest::keyClicks(dialog.editShortcutFilter, QStringLiteral("keyboard shortcuts"));
            EXPECT_EQ(dialog.ListViewShortCuts->topLevelItemCount(), 1);
            QTest::keyClick(dialog.editShortcutFilter, Qt::Key_Return);
        });
        dialog.showModal();
        EXPECT_FALSE(dialog.isVisible());
        if (menuEnabled)
            EXPECT_EQ(dialog.shortcutToExecute.name, "miKeyboradShortCuts");
        else
            EXPECT_EQ(dialog.shortcutToExecute.index, -1);
    }
    // The menu is enabled again, so the checks below depend only on the command's own action.
    file->menuAction()->setEnabled(true);
    // An entry of its own disabled, or one without a command.
    FForm->findAction("miKeyboradShortCuts")->setEnabled(false);
    EXPECT_FALSE(isShortcutCommandEnabled(*FForm, activeShortcuts().findByName("miKeyboradShortCuts")));
    FForm->findAction("miKeyboradShortCuts")->setEnabled(true);
    EXPECT_TRUE(isShortcutCommandEnabled(*FForm, activeShortcuts().findByName("miKeyboradShortCuts")));
    TKeyboardShortcut unknown;
    unknown.name = "noSuchCommand";
    // A name the form has no command for counts as disabled.
    EXPECT_FALSE(isShortcutCommandEnabled(*FForm, unknown));
}

TEST_F(TShortcutDialogsTest, aRightClickInTheFindDialogEditsTheCurrentSet) {
    TDlgFindKeyboardShortCuts dialog(FForm.get());
    dialog.show();
    dialog.editShortcutFilter->setText(QStringLiteral("redo"));
    QTreeWidget* list = dialog.ListViewShortCuts;
    int row = 0;
    while (row < list->topLevelItemCount() && shortcutIndexOfRow(list, row) != indexOf("miRedo"))
        ++row;
    ASSERT_LT(row, list->topLevelItemCount());
    // Answers the edit dialog that the right-click opens modally, with Shift+F12 and OK.
    QTimer::singleShot(0, [] {
        auto* edit = qobject_cast<TDlgEditKeyboardShortcut*>(QApplication::activeModalWidget());
        if (!edit) return;
        QTest::keyClick(edit, Qt::Key_F12, Qt::ShiftModifier);
        QTest::mouseClick(edit->OkBtn, Qt::LeftButton);
    });
    QTest::mouseClick(list->viewport(), Qt::RightButton, Qt::NoModifier,
                      list->visualItemRect(list->topLevelItem(row)).center());
    // 0x207B is Shift+F12. Unlike the list dialog, the change goes straight into the active set.
    EXPECT_EQ(activeShortcuts().findByName("miRedo").shortCut, 0x207B);
    EXPECT_TRUE(dialog.shortcutsModified);
    EXPECT_TRUE(dialog.isVisible());
    // Editing marks shortcutsModified but chooses nothing, and the dialog stays open.
    EXPECT_EQ(dialog.shortcutToExecute.index, -1);
    // The words searched for are there again the next time.
    dialog.reject();
    TDlgFindKeyboardShortCuts again(FForm.get());
    again.show();
    EXPECT_EQ(again.editShortcutFilter->text(), QStringLiteral("redo"));
}

TEST_F(TShortcutDialogsTest, theHotKeyControlTakesTheSpaceBarWithItsModifiers) {
    THotkey hotkey;
    int changes = 0;
    // Counts the accepted keys; an ignored key must not count.
    hotkey.setOnChange([&] { ++changes; });
    hotkey.show();
    QTest::keyClick(&hotkey, Qt::Key_Space, Qt::ControlModifier);
    // Ctrl adds 0x4000 to the key: Space alone is 0x20, as the next press shows.
    EXPECT_EQ(hotkey.getHotKey(), 0x4020);
    EXPECT_EQ(changes, 1);
    QTest::keyClick(&hotkey, Qt::Key_Space);
    EXPECT_EQ(hotkey.getHotKey(), 0x20);
    QTest::keyClick(&hotkey, Qt::Key_K, Qt::ShiftModifier | Qt::AltModifier);
    // Shift with Alt adds 0xA000 to K's 0x4B. Three accepted keys make three changes.
    EXPECT_EQ(hotkey.getHotKey(), 0xA04B);
    EXPECT_EQ(changes, 3);
    // Modifiers alone and the dialog's own keys change nothing.
    QTest::keyClick(&hotkey, Qt::Key_Shift, Qt::ShiftModifier);
    QTest::keyClick(&hotkey, Qt::Key_Escape);
    QTest::keyClick(&hotkey, Qt::Key_Return);
    EXPECT_EQ(hotkey.getHotKey(), 0xA04B);
    EXPECT_EQ(changes, 3);
    // The control's text is the same display text that the lists use for the key.
    EXPECT_EQ(hotkey.text().toStdString(), shortCutToDisplayText(0xA04B));
}

} // namespace shortcutDialogsTest

namespace shortcutDialogsTest {

TEST_F(TShortcutDialogsTest, enterAnywhereInTheListDialogIsOk) {
    TDlgKeyboardShortCuts dialog(FForm.get());
    // Return in the filter box closes with OK instead of being typed as a key.
    QTimer::singleShot(0, [&] {
        QTest::keyClicks(dialog.editShortcutFilter, QStringLiteral("redo"));
        QTest::keyClick(dialog.editShortcutFilter, Qt::Key_Return);
    });
    EXPECT_EQ(dialog.showModal(), mrOk);
    TDlgKeyboardShortCuts again(FForm.get());
    QTimer::singleShot(0, [&] {
        selectCommand(again, "miRedo");
        // Key_Enter on the list also means OK and is not taken as miRedo's new key, so miRedo
        // keeps its default 0x4059.
        QTest::keyClick(again.ListViewShortCuts, Qt::Key_Enter);
    });
    EXPECT_EQ(again.showModal(), mrOk);
    EXPECT_EQ(activeShortcuts().findByName("miRedo").shortCut, 0x4059);
}

TEST_F(TShortcutDialogsTest, downAndUpMoveBetweenTheFindBoxAndItsList) {
    TDlgFindKeyboardShortCuts dialog(FForm.get());
    dialog.show();
    // Focus checks need an active window, so the test waits until the window manager has made the
    // dialog active.
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    dialog.editShortcutFilter->setText(QStringLiteral("frame"));
    ASSERT_GE(dialog.ListViewShortCuts->topLevelItemCount(), 3);
    dialog.editShortcutFilter->setFocus();
    // Down in the filter box moves focus into the list.
    QTest::keyClick(dialog.editShortcutFilter, Qt::Key_Down);
    EXPECT_TRUE(dialog.ListViewShortCuts->hasFocus());
    QTest::keyClick(dialog.ListViewShortCuts, Qt::Key_Down);
    // Down in the list moves to the second row.
    EXPECT_EQ(dialog.ListViewShortCuts->currentItem(), dialog.ListViewShortCuts->topLevelItem(1));
    // Up to the first row stays in the list; Up on it goes back to the box.
    QTest::keyClick(dialog.ListViewShortCuts, Qt::Key_Up);
    EXPECT_TRUE(dialog.ListViewShortCuts->hasFocus());
    EXPECT_EQ(dialog.ListViewShortCuts->currentItem(), dialog.ListViewShortCuts->topLevelItem(0));
    QTest::keyClick(dialog.ListViewShortCuts, Qt::Key_Up);
    EXPECT_TRUE(dialog.editShortcutFilter->hasFocus());
}

} // namespace shortcutDialogsTest
