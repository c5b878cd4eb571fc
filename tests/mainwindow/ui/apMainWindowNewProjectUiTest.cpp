// New projects in the whole program: Ctrl+N opens the new-project dialog,
// whose values make the new current project; Cancel writes nothing; a tile
// map too wide is refused with the dialog left open; File > New makes
// projects from the brush and the clipboard with consecutive numbers.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "appframe/apSystemPresets.h"
#include "appframe/laLanguageManagement.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "document/project/prUnnamedProjectCounter.h"
#include "mainwindow/apNewProjectCommands.h"
#include "mainwindow/ui/apDlgCreateProject.h"
#include "mainwindow/ui/apDlgProjectPresetEdit.h"
#include "mainwindow/ui/apDlgProjectPresetManagement.h"
#include "mainwindow/ui/apMainForm.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "platform/apSettingsStore.h"
#include "projectfile/apProjectConfigurations.h"
#include "projectfile/prProjectManager.h"
#include "support/qvMainWindowProgramTest.h"
#include "support/qvMenuDriver.h"
#include "support/qvUiWait.h"
#include "tools/framework/apBitmapBrush.h"

namespace newProjectProgramTest {

using namespace qv;

// Drives the whole program through its new-project commands: Ctrl+N with the create-project
// dialog, the tile-map width limit, the File > New entries, and saving a dialog's values as a
// preset. Each test arms whenShown handlers before the key or menu entry that opens a window,
// because the dialogs are modal. The handlers fill and answer the dialogs as a user would. Values
// are captured into locals during runWithPicture and checked only after the program has returned
// 0. Remembered dialog values are read back from the settings store, and presets from the presets
// file.
template <class TWindow> TWindow* visibleWindow() {
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<TWindow*>(window); found && found->isVisible()) return found;
    return nullptr;
}

// Answers the window once it shows (gives up after two minutes).
template <class TWindow> void whenShown(QObject* owner, std::function<void(TWindow*)> answer) {
    // The finder returns the first visible top-level window of the type. The answer receives it
    // cast back to that type, so the handler can reach the dialog's own fields.
    qvtest::answerWhenShown(
        owner, [] { return static_cast<QWidget*>(visibleWindow<TWindow>()); },
        [answer](QWidget* window) { answer(static_cast<TWindow*>(window)); });
}

// Types a number into a spin box as a user does.
void typeNumber(QSpinBox* spin, int value) {
    spin->setFocus();
    // Ctrl+A selects the spin box's current text first, so the typed digits replace it instead of
    // adding to it.
    QTest::keyClick(spin, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(spin, QString::number(value));
}

bool rememberedExists(const char* name) {
    // Checks the same key and section the create-project dialog uses to remember its values; it
    // reports only whether the name is stored.
    TRegistryIniFile ini(TCreateProjectValues::getRegistryKey());
    return ini.valueExists(TCreateProjectValues::kSection, name);
}

int32_t remembered(const char* name) {
    const TRegistryIniFile ini(TCreateProjectValues::getRegistryKey());
    // Gives -1 for a name that is not stored, so a missing value can never match an expected width
    // or frame count.
    return ini.readInteger(TCreateProjectValues::kSection, name, -1);
}

class TNewProjectInTheProgram : public qvtest::TMainWindowProgramTest {
protected:
    TNewProjectInTheProgram() : TMainWindowProgramTest("qv_newproject") {}
    void SetUp() override {
        TMainWindowProgramTest::SetUp();
        // An indexed picture opens without a colour reduction question.
        QImage picture(8, 8, QImage::Format_Indexed8);
        picture.setColorTable({qRgb(10, 200, 30), qRgb(200, 10, 30)});
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                picture.setPixel(x, y, uint((x + y) % 2));
        ASSERT_TRUE(picture.save(QString::fromStdString(FPicture), "PNG"));
    }
};

TEST_F(TNewProjectInTheProgram, ctrlNMakesTheDescribedProjectAndCancelWritesNothing) {
    bool cancelShown = false, okShown = false;
    int32_t countBefore = 0, countAfterCancel = 0;
    bool writtenByCancel = true;
    int firstWidth = 0, firstHeight = 0, firstFrames = 0;
    std::string firstPreset, dialogName;
    int32_t width = 0, height = 0, frames = 0, rememberedWidth = 0, rememberedFrames = 0;
    bool defaultPalette = false;
    std::string projectName;
    EXPECT_EQ(runWithPicture([&](TMainForm& form) {
                  // The project count is taken before either dialog opens, so the count after
                  // Cancel can show that nothing was made.
                  countBefore = getProjectManager()->getCount();
                  // Cancel first: nothing is remembered and nothing made.
                  whenShown<TDlgCreateProject>(&form, [&](TDlgCreateProject* dialog) {
                      cancelShown = true;
                      // Types 99 before cancelling, so a remembered canvasWidth after Cancel would
                      // show that Cancel wrote a value.
                      typeNumber(dialog->spinCanvasWidth, 99);
                      QTest::mouseClick(dialog->CancelBtn, Qt::LeftButton);
                  });
                  form.activateWindow();
                  QTest::keyClick(&form, Qt::Key_N, Qt::ControlModifier);
                  // Waits up to 10,000 ms for the dialog to close, so the count is read after
                  // Cancel has taken effect.
                  qvtest::waitUntil([] { return visibleWindow<TDlgCreateProject>() == nullptr; }, 10000);
                  countAfterCancel = getProjectManager()->getCount();
                  // Either key being present counts as written.
                  writtenByCancel = rememberedExists("canvasWidth") || rememberedExists("projectType");

                  whenShown<TDlgCreateProject>(&form, [&](TDlgCreateProject* dialog) {
                      okShown = true;
                      // The first values are read before anything is typed, so the checks see the
                      // dialog's starting values on first use.
                      firstWidth = dialog->spinCanvasWidth->value();
                      firstHeight = dialog->spinCanvasHeight->value();
                      firstFrames = dialog->spinFrameCount->value();
                      firstPreset = dialog->comboBoxPreset->currentText().toStdString();
                      dialogName = dialog->EditProjectName->text().toStdString();
                      typeNumber(dialog->spinCanvasWidth, 40);
                      typeNumber(dialog->spinCanvasHeight, 24);
                      typeNumber(dialog->spinFrameCount, 3);
                      QTest::mouseClick(dialog->OKBtn, Qt::LeftButton);
                  });
                  form.activateWindow();
                  QTest::keyClick(&form, Qt::Key_N, Qt::ControlModifier);
                  qvtest::waitUntil([] { return visibleWindow<TDlgCreateProject>() == nullptr; }, 10000);
                  qvtest::waitFor(100);
                  TProject* project = getCurrentProject();
                  ASSERT_NE(project, nullptr);
                  width = project->getWidth();
                  height = project->getHeight();
                  frames = project->getFrameCount();
                  projectName = project->getFileName();
                  // Reads frame 1 of the indexed-colour planes of the active layer to compare its
                  // palette with the default palette.
                  const TFrame& frame =
                      *project->getLayerStack().getActiveLayerWithFrames()->getFramePlanes()->getFrame(
                          TFrameContainerType::fctIndexedColor, 1);
                  defaultPalette = *frame.getRgbTablePtr() == getDefaultPalette();
                  // The values typed before OK must be remembered; the checks expect 40 and 3.
                  rememberedWidth = remembered("canvasWidth");
                  rememberedFrames = remembered("frameCount");
              }),
              0);
    EXPECT_TRUE(cancelShown);
    EXPECT_TRUE(okShown);
    EXPECT_EQ(countAfterCancel, countBefore);
    EXPECT_FALSE(writtenByCancel);
    // First use: the built-in preset, overridden by the defaults.
    EXPECT_EQ(firstPreset, "Image 320 x 200");
    EXPECT_EQ(firstWidth, 64);
    EXPECT_EQ(firstHeight, 64);
    EXPECT_EQ(firstFrames, 1);
    EXPECT_EQ(width, 40);
    EXPECT_EQ(height, 24);
    EXPECT_EQ(frames, 3);
    EXPECT_TRUE(defaultPalette);
    EXPECT_EQ(projectName, dialogName);
    EXPECT_EQ(rememberedWidth, 40);
    EXPECT_EQ(rememberedFrames, 3);
}

TEST_F(TNewProjectInTheProgram, aTileMapTooWideIsRefusedWithTheDialogOpen) {
    bool shown = false, brushButtonHidden = false, stillOpen = false, accepted = false;
    std::string widthLabel, framesLabel, refusal;
    int32_t rememberedAfterRefusal = 0, width = 0, height = 0;
    bool tileMap = false;
    EXPECT_EQ(runWithPicture([&](TMainForm& form) {
                  whenShown<TDlgCreateProject>(&form, [&](TDlgCreateProject* dialog) {
                      shown = true;
                      dialog->ComboBoxMediaType->setFocus();
                      // Down in the media type combo selects the tile map type, which relabels
                      // width and frames as tiles and hides the brush-size button.
                      QTest::keyClick(dialog->ComboBoxMediaType, Qt::Key_Down);
                      widthLabel = dialog->labelCanvasWidth->text().toStdString();
                      framesLabel = dialog->labelFrameCount->text().toStdString();
                      brushButtonHidden = !dialog->btnUseBrushDimensions->isVisible();
                      // In tile map mode the width is counted in tiles, so 2049 tiles of 16 pixels
                      // make 32,784 pixels.
                      typeNumber(dialog->spinCanvasWidth, 2049);
                      typeNumber(dialog->spinCanvasHeight, 2);
                      typeNumber(dialog->spinTileWidth, 16);
                      typeNumber(dialog->spinTileHeight, 16);
                      // The refusal box is answered from inside the dialog's handler, because OK
                      // opens it while the handler is still running.
                      whenShown<QMessageBox>(dialog, [&](QMessageBox* box) {
                          refusal = box->text().toStdString();
                          box->accept();
                      });
                      QTest::mouseClick(dialog->OKBtn, Qt::LeftButton);
                      qvtest::waitFor(100);
                      stillOpen = dialog->isVisible();
                      // The refused width is already remembered as 2049 while the dialog stays
                      // open.
                      rememberedAfterRefusal = remembered("canvasWidth");
                      // 2,048 tiles of 16 pixels are exactly the widest canvas.
                      typeNumber(dialog->spinCanvasWidth, 2048);
                      QTest::mouseClick(dialog->OKBtn, Qt::LeftButton);
                      // Set after the second OK returns, so it shows that the handler ran to the
                      // end.
                      accepted = true;
                  });
                  form.activateWindow();
                  QTest::keyClick(&form, Qt::Key_N, Qt::ControlModifier);
                  qvtest::waitUntil([] { return visibleWindow<TDlgCreateProject>() == nullptr; }, 10000);
                  qvtest::waitFor(100);
                  // The project is read only if one is current; otherwise the zero values fail the
                  // checks.
                  if (TProject* project = getCurrentProject()) {
                      width = project->getWidth();
                      height = project->getHeight();
                      tileMap = project->projectType == TProjectType::ptTileMap;
                  }
              }),
              0);
    EXPECT_TRUE(shown);
    EXPECT_EQ(widthLabel, getText("STRING_CONST.newProject.label.widthAsTiles"));
    EXPECT_EQ(framesLabel, getText("STRING_CONST.newProject.label.framesAsTileMaps"));
    EXPECT_TRUE(brushButtonHidden);
    EXPECT_EQ(refusal, getText("STRING_CONST.0186"));
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(rememberedAfterRefusal, 2049);
    EXPECT_TRUE(accepted);
    // The 2048 by 2 tiles of 16 pixels give 32,768 by 32 pixels.
    EXPECT_EQ(width, 32768);
    EXPECT_EQ(height, 32);
    EXPECT_TRUE(tileMap);
}

TEST_F(TNewProjectInTheProgram, theNewSubMenuMakesProjectsWithConsecutiveNumbers) {
    bool clipboardEntryWhileEmpty = true, fromBrush = false, fromClipboard = false;
    int32_t countBeforeEmptyPaste = 0, countAfterEmptyPaste = -1;
    std::vector<std::string> names;
    std::vector<std::string> expected;
    int32_t brushWidth = 0, brushHeight = 0, width = 0, height = 0;
    EXPECT_EQ(
        runWithPicture([&](TMainForm& form) {
            // The system clipboard of this test starts empty.
            QApplication::clipboard()->clear();
            qvtest::waitFor(50);
            // With the clipboard empty the menu walk must fail to choose the clipboard entry; the
            // checks expect false.
            clipboardEntryWhileEmpty = qvtest::chooseMenuEntry(
                form.mainMenuBar, {"miFile", "miNewProject", "miCreateProjectfromClipboard"});
            // Popups left open by that walk are closed, so the later menu walks start from a
            // closed menu bar.
            for (QWidget* popup = QApplication::activePopupWidget(); popup;
                 popup = QApplication::activePopupWidget())
                popup->close();
            countBeforeEmptyPaste = getProjectManager()->getCount();
            // The command is run directly, so the empty-clipboard case is checked even though the
            // menu entry could not be chosen.
            form.executeCommand("miCreateProjectfromClipboard");
            countAfterEmptyPaste = getProjectManager()->getCount();

            // The next unnamed number is read now; the three projects made below must be UNTITLED
            // followed by this number, then the number + 1 and + 2.
            const int32_t first = getUnnamedProjectCounter();
            for (int i = 0; i < 3; ++i)
                expected.push_back(getText("STRING_CONST.UNTITLED") + " " + std::to_string(first + i));
            brushWidth = getCurrentBrush()->getWidth();
            brushHeight = getCurrentBrush()->getHeight();
            // The project made from the brush must have the brush's width and height, which are
            // read just before.
            fromBrush = qvtest::chooseMenuEntry(form.mainMenuBar,
                                                {"miFile", "miNewProject", "miCreateProjectFromBrush"});
            qvtest::waitFor(100);
            if (TProject* project = getCurrentProject()) {
                names.push_back(project->getFileName());
                width = project->getWidth();
                height = project->getHeight();
            }
            // Copy the whole new picture, then make a project of it.
            // (Ctrl+A and Ctrl+C have a second meaning: the menus say which.)
            EXPECT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miSelection", "miSelectAll"}));
            qvtest::waitFor(50);
            EXPECT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miEdit", "miCopySelectionToClipboard"}));
            qvtest::waitFor(100);
            fromClipboard = qvtest::chooseMenuEntry(
                form.mainMenuBar, {"miFile", "miNewProject", "miCreateProjectfromClipboard"});
            qvtest::waitFor(100);
            if (TProject* project = getCurrentProject()) names.push_back(project->getFileName());
            // The OK handler is armed before the menu entry, because the dialog is modal and opens
            // from inside the menu walk.
            whenShown<TDlgCreateProject>(
                &form, [](TDlgCreateProject* dialog) { QTest::mouseClick(dialog->OKBtn, Qt::LeftButton); });
            // The dialog from its entry in File > New.
            EXPECT_TRUE(
                qvtest::chooseMenuEntry(form.mainMenuBar, {"miFile", "miNewProject", "miCreateProject"}));
            // The third name is read only after the dialog has closed and made its project.
            qvtest::waitUntil([] { return visibleWindow<TDlgCreateProject>() == nullptr; }, 10000);
            if (TProject* project = getCurrentProject()) names.push_back(project->getFileName());
        }),
        0);
    EXPECT_FALSE(clipboardEntryWhileEmpty);
    EXPECT_EQ(countAfterEmptyPaste, countBeforeEmptyPaste);
    EXPECT_TRUE(fromBrush);
    EXPECT_TRUE(fromClipboard);
    EXPECT_EQ(width, brushWidth);
    EXPECT_EQ(height, brushHeight);
    EXPECT_EQ(names, expected);
}

// How many presets of the user's presets file carry the title.
int presetsTitled(const std::string& title) {
    // A missing file leaves the stream empty, so the count is 0.
    std::ifstream in(TProjectConfigurations::getPresetsFileName());
    std::string line;
    int count = 0;
    while (std::getline(in, line)) {
        // A trailing carriage return is removed, so lines of a CRLF file still match.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Only a line equal to "title=" followed by the exact title is counted, so each such line
        // counts as one preset.
        if (line == "title=" + title) ++count;
    }
    return count;
}

// Save as preset: the edit dialog opens on the dialog's values titled with
// the project name and without notes; OK adds one preset to the file,
// Cancel adds nothing. The preset management then shows it, and a built-in
// preset shows the warning in the edit dialog.
TEST_F(TNewProjectInTheProgram, theDialogsValuesBecomeAPresetOnlyOnOk) {
    std::string editTitle, editNotes;
    int afterCancel = -1, afterOk = -1;
    bool listed = false, warningShown = false, managementShown = false;
    EXPECT_EQ(runWithPicture([&](TMainForm& form) {
                  whenShown<TDlgCreateProject>(&form, [&](TDlgCreateProject* dialog) {
                      dialog->EditProjectName->setFocus();
                      // Ctrl+A selects the current name, so the typed "Walk cycle" replaces it.
                      QTest::keyClick(dialog->EditProjectName, Qt::Key_A, Qt::ControlModifier);
                      QTest::keyClicks(dialog->EditProjectName, QStringLiteral("Walk cycle"));
                      // The Cancel handler is armed before the click that opens the edit dialog;
                      // the count read just after must still be 0.
                      whenShown<TDlgProjectPresetEdit>(dialog, [](TDlgProjectPresetEdit* edit) {
                          QTest::mouseClick(edit->CancelBtn, Qt::LeftButton);
                      });
                      QTest::mouseClick(dialog->btnSaveAsPreset, Qt::LeftButton);
                      afterCancel = presetsTitled("Walk cycle");
                      // The second handler reads the title and notes the edit dialog starts with,
                      // then accepts it, which must add exactly one preset with the title.
                      whenShown<TDlgProjectPresetEdit>(dialog, [&](TDlgProjectPresetEdit* edit) {
                          editTitle = edit->editPresetName->text().toStdString();
                          editNotes = edit->editNotes->toPlainText().toStdString();
                          QTest::mouseClick(edit->OKBtn, Qt::LeftButton);
                      });
                      QTest::mouseClick(dialog->btnSaveAsPreset, Qt::LeftButton);
                      afterOk = presetsTitled("Walk cycle");
                      // After OK, the new preset is the combo's current entry.
                      listed = dialog->comboBoxPreset->currentText() == QStringLiteral("Walk cycle");
                      // The management lists it; editing the built-in first
                      // preset warns.
                      whenShown<TDlgProjectPresetManagement>(dialog, [&](TDlgProjectPresetManagement* m) {
                          managementShown = true;
                          // Clicks the row of the built-in "Image 320 x 200" preset, so the edit
                          // opened next is on a built-in preset and must show its warning.
                          for (int row = 0; row < m->listBoxPresets->count(); ++row)
                              if (QListWidgetItem* item = m->listBoxPresets->item(row);
                                  item->text() == QStringLiteral("Image 320 x 200"))
                                  QTest::mouseClick(m->listBoxPresets->viewport(), Qt::LeftButton, {},
                                                    m->listBoxPresets->visualItemRect(item).center());
                          whenShown<TDlgProjectPresetEdit>(m, [&](TDlgProjectPresetEdit* edit) {
                              warningShown = edit->labelBuiltInPresetWarning->isVisible();
                              QTest::mouseClick(edit->CancelBtn, Qt::LeftButton);
                          });
                          // The edit handler is armed just before clicking Edit; the management
                          // dialog is then cancelled.
                          QTest::mouseClick(m->btnEdit, Qt::LeftButton);
                          QTest::mouseClick(m->CancelBtn, Qt::LeftButton);
                      });
                      QTest::mouseClick(dialog->btnSelectPreset, Qt::LeftButton);
                      // The create-project dialog is cancelled at the end, so no project is made
                      // and the wait outside returns once it has closed.
                      QTest::mouseClick(dialog->CancelBtn, Qt::LeftButton);
                  });
                  form.activateWindow();
                  QTest::keyClick(&form, Qt::Key_N, Qt::ControlModifier);
                  qvtest::waitUntil([] { return visibleWindow<TDlgCreateProject>() == nullptr; }, 10000);
              }),
              0);
    EXPECT_EQ(afterCancel, 0);
    EXPECT_EQ(afterOk, 1);
    EXPECT_EQ(editTitle, "Walk cycle");
    EXPECT_EQ(editNotes, "");
    EXPECT_TRUE(listed);
    EXPECT_TRUE(managementShown);
    EXPECT_TRUE(warningShown);
}

} // namespace newProjectProgramTest
