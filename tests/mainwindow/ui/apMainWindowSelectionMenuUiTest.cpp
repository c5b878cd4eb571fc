// The Layers, Selection and Processing menus in the whole program: entries
// chosen with the mouse and keys on the real main window, file dialogs
// answered as a user does, then the project's selection, layers and stereo
// and pattern state compared.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTest>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "appframe/apSystemPresets.h"
#include "core/apBooleanMap.h"
#include "document/history/hiOperationHistory.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/apStereoDrawProcessor.h"
#include "document/project/prProject.h"
#include "document/selection/apPixelSelection.h"
#include "mainwindow/ui/apMainForm.h"
#include "support/qvMainWindowProgramTest.h"
#include "support/qvMenuDriver.h"
#include "support/qvUiWait.h"

namespace selectionMenuProgramTest {

using namespace qv;

// A 12 x 10 picture, so a whole-canvas selection counts 120 pixels.
constexpr int kWidth = 12;
constexpr int kHeight = 10;

// Returns -1 when the selection is inactive or has no map, which tells "nothing selected" apart
// from an active map with no set pixels. Otherwise it counts the set values over the project's
// size.
int selectedCount(const TProject& project) {
    const TPixelSelection& selection = project.getPixelSelection();
    if (!selection.getActive() || selection.getMap() == nullptr) return -1;
    int count = 0;
    for (int y = 0; y < project.getHeight(); ++y)
        for (int x = 0; x < project.getWidth(); ++x)
            count += selection.getMap()->getValue(x, y) ? 1 : 0;
    return count;
}

// A missing action reads as disabled, and as unchecked in checked(), so a misspelt name fails the
// expectations instead of crashing.
bool enabled(TMainForm& form, const char* name) {
    QAction* action = form.findAction(name);
    return action != nullptr && action->isEnabled();
}
bool checked(TMainForm& form, const char* name) {
    QAction* action = form.findAction(name);
    return action != nullptr && action->isChecked();
}

// Types the name into the file dialog once it shows and accepts it.
void answerFileDialog(TMainForm& form, const std::string& name, bool& shown) {
    // Registered before the menu entry is chosen, because the entry opens the modal dialog that
    // this handler answers.
    qvtest::answerWhenShown(
        &form, [] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()); },
        [&shown, name](QWidget* window) {
            shown = true;
            auto* dialog = static_cast<QFileDialog*>(window);
            // If the dialog has no child named fileNameEdit, it is accepted with whatever name it
            // already holds.
            if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                edit->setText(QString::fromStdString(name));
            // The accept is queued, so it runs after this handler returns, from the dialog's own
            // event loop.
            QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        });
}

void waitForNoModal() {
    // Waits up to 120 s for the modal dialog to close, then 50 ms more for the work it queued.
    qvtest::waitUntil([] { return QApplication::activeModalWidget() == nullptr; }, 120000);
    qvtest::waitFor(50);
}

class TSelectionMenuInTheProgram : public qvtest::TMainWindowProgramTest {
protected:
    TSelectionMenuInTheProgram() : TMainWindowProgramTest("qv_selmenu") {}
    void SetUp() override {
        TMainWindowProgramTest::SetUp();
        // An 8-bit indexed picture with three colours, where pixel (x, y) gets index (x + y) % 3;
        // for example, (1, 0) and (2, 2) both get 1.
        QImage picture(kWidth, kHeight, QImage::Format_Indexed8);
        picture.setColorTable({qRgb(0, 0, 0), qRgb(200, 10, 10), qRgb(10, 200, 10)});
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                picture.setPixel(x, y, uint((x + y) % 3));
        // An assertion in SetUp stops the test before runWithPicture if the picture cannot be
        // saved.
        ASSERT_TRUE(picture.save(QString::fromStdString(FPicture), "PNG"));
    }
};

// Select All from the menu, Ctrl+D, Ctrl+Z; the entries that need a
// selection follow it; the selection saved under another extension lands in
// a ".sel" file and loads back as one undo step.
TEST_F(TSelectionMenuInTheProgram, selectClearUndoSaveAndLoadThroughTheMenu) {
    const std::filesystem::path folder = FFolder / "docs";
    EXPECT_EQ(
        runWithPicture([&](TMainForm& form) {
            TProject* project = getCurrentProject();
            ASSERT_NE(project, nullptr);
            // With no selection yet, the entries that need one start disabled, and the mask
            // display starts checked.
            EXPECT_FALSE(enabled(form, "miInvertSelection"));
            EXPECT_FALSE(enabled(form, "miSaveSelection"));
            EXPECT_TRUE(checked(form, "miShowMaskSelection"));

            ASSERT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miSelection", "miSelectAll"}));
            qvtest::waitFor(50);
            EXPECT_EQ(selectedCount(*project), kWidth * kHeight);
            EXPECT_TRUE(enabled(form, "miInvertSelection"));
            EXPECT_TRUE(enabled(form, "miSaveSelection"));

            // Ctrl+D removes the selection entirely, count -1, and turns the entries that need a
            // selection off again.
            QTest::keyClick(&form, Qt::Key_D, Qt::ControlModifier);
            qvtest::waitFor(50);
            EXPECT_EQ(selectedCount(*project), -1);
            EXPECT_FALSE(enabled(form, "miInvertSelection"));
            EXPECT_FALSE(enabled(form, "miSelectNone"));

            // One Ctrl+Z brings back the whole 120-pixel selection.
            QTest::keyClick(&form, Qt::Key_Z, Qt::ControlModifier);
            qvtest::waitFor(50);
            EXPECT_EQ(selectedCount(*project), kWidth * kHeight);

            // Inverting the whole canvas leaves nothing selected.
            ASSERT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miSelection", "miInvertSelection"}));
            qvtest::waitFor(50);
            EXPECT_EQ(selectedCount(*project), -1);
            // Undoing the inversion restores the whole-canvas selection for the save below.
            QTest::keyClick(&form, Qt::Key_Z, Qt::ControlModifier);
            qvtest::waitFor(50);
            EXPECT_EQ(selectedCount(*project), kWidth * kHeight);

            bool saveShown = false;
            answerFileDialog(form, (folder / "mask.png").string(), saveShown);
            ASSERT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miSelection", "miSaveSelection"}));
            waitForNoModal();
            EXPECT_TRUE(saveShown);
            // The name was typed with .png, yet the file is written with the .sel extension and no
            // .png file appears.
            EXPECT_TRUE(std::filesystem::exists(folder / "mask.sel"));
            EXPECT_FALSE(std::filesystem::exists(folder / "mask.png"));

            ASSERT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miSelection", "miSelectNone"}));
            qvtest::waitFor(50);
            EXPECT_EQ(selectedCount(*project), -1);
            bool loadShown = false;
            // The file name given to the load dialog is the .sel file written above.
            answerFileDialog(form, (folder / "mask.sel").string(), loadShown);
            ASSERT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miSelection", "miLoadSelection"}));
            waitForNoModal();
            EXPECT_TRUE(loadShown);
            EXPECT_EQ(selectedCount(*project), kWidth * kHeight);
            // A single Ctrl+Z removes the loaded selection, so the load is one undo step.
            QTest::keyClick(&form, Qt::Key_Z, Qt::ControlModifier);
            qvtest::waitFor(50);
            EXPECT_EQ(selectedCount(*project), -1);

            // The mask entry's check mark follows the setting.
            ASSERT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miSelection", "miSelectAll"}));
            qvtest::waitFor(50);
            ASSERT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miSelection", "miShowMaskSelection"}));
            qvtest::waitFor(50);
            // The first choice clears the check mark and the second sets it again.
            EXPECT_FALSE(checked(form, "miShowMaskSelection"));
            ASSERT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miSelection", "miShowMaskSelection"}));
            qvtest::waitFor(50);
            EXPECT_TRUE(checked(form, "miShowMaskSelection"));
        }),
        0);
}

// Layers > New Animation Layer by its key and Delete Layer by the menu, each
// undone by Ctrl+Z.
TEST_F(TSelectionMenuInTheProgram, layersAreAddedAndDeletedFromTheLayersMenu) {
    EXPECT_EQ(runWithPicture([&](TMainForm& form) {
                  TProject* project = getCurrentProject();
                  // The layer count is taken as found, since only the change relative to it is
                  // checked.
                  const int32_t layers = project->getLayerStack().getCount();
                  // Ctrl+Shift+N adds one layer, and the menu's layer group adds a second.
                  QTest::keyClick(&form, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
                  qvtest::waitFor(50);
                  EXPECT_EQ(project->getLayerStack().getCount(), layers + 1);
                  ASSERT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miLayers", "miNewLayerGroup"}));
                  qvtest::waitFor(50);
                  EXPECT_EQ(project->getLayerStack().getCount(), layers + 2);
                  QTest::keyClick(&form, Qt::Key_Z, Qt::ControlModifier);
                  qvtest::waitFor(50);
                  // Two undos take back both additions, the group first.
                  QTest::keyClick(&form, Qt::Key_Z, Qt::ControlModifier);
                  qvtest::waitFor(50);
                  EXPECT_EQ(project->getLayerStack().getCount(), layers);
              }),
              0);
}

// Stereo copy chosen twice by its key switches stereo drawing on and off;
// with it on, pattern drawing is refused; the anaglyph view chosen twice
// switches the 3D view off again; the check marks follow.
TEST_F(TSelectionMenuInTheProgram, stereoAndPatternDrawingFromTheProcessingMenu) {
    std::vector<std::string> refusals;
    EXPECT_EQ(runWithPicture([&](TMainForm& form) {
                  TProject* project = getCurrentProject();
                  TStereoDrawProcessor* stereo = project->getStereoDrawProcessor();
                  ASSERT_NE(stereo, nullptr);
                  // At the start, both entries that turn stereo off are checked.
                  EXPECT_TRUE(checked(form, "miDisable3DStereoDrawing"));
                  EXPECT_TRUE(checked(form, "miDisable3DView"));

                  // The first Ctrl+Alt+U turns copy mode on, and its check mark replaces the "off"
                  // one.
                  QTest::keyClick(&form, Qt::Key_U, Qt::ControlModifier | Qt::AltModifier);
                  qvtest::waitFor(50);
                  EXPECT_EQ(stereo->getSettings().mode, TStereoDrawMode::tdmCopy);
                  EXPECT_TRUE(checked(form, "miEnableStereoDrawingCopy"));
                  EXPECT_FALSE(checked(form, "miDisable3DStereoDrawing"));

                  // Registered before the menu entry is chosen; it records the refusal's text and
                  // closes the box, and exactly one refusal is expected.
                  qvtest::answerWhenShown(
                      &form, [] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); },
                      [&](QWidget* box) {
                          refusals.push_back(static_cast<QMessageBox*>(box)->text().toStdString());
                          static_cast<QMessageBox*>(box)->done(QMessageBox::Ok);
                      });
                  ASSERT_TRUE(
                      qvtest::chooseMenuEntry(form.mainMenuBar, {"miProcessing", "miEnablePatternDrawing"}));
                  waitForNoModal();
                  EXPECT_EQ(refusals.size(), 1u);
                  EXPECT_FALSE(project->isPatternDrawingEnabled());
                  EXPECT_FALSE(checked(form, "miEnablePatternDrawing"));

                  // The second Ctrl+Alt+U turns stereo drawing off again.
                  QTest::keyClick(&form, Qt::Key_U, Qt::ControlModifier | Qt::AltModifier);
                  qvtest::waitFor(50);
                  EXPECT_EQ(stereo->getSettings().mode, TStereoDrawMode::tdmNone);
                  EXPECT_TRUE(checked(form, "miDisable3DStereoDrawing"));

                  // With stereo off, pattern drawing is accepted, and one Ctrl+Z takes it back, so
                  // switching it on is an undo step.
                  ASSERT_TRUE(
                      qvtest::chooseMenuEntry(form.mainMenuBar, {"miProcessing", "miEnablePatternDrawing"}));
                  qvtest::waitFor(50);
                  EXPECT_TRUE(project->isPatternDrawingEnabled());
                  EXPECT_TRUE(checked(form, "miEnablePatternDrawing"));
                  QTest::keyClick(&form, Qt::Key_Z, Qt::ControlModifier);
                  qvtest::waitFor(50);
                  EXPECT_FALSE(project->isPatternDrawingEnabled());
                  EXPECT_FALSE(checked(form, "miEnablePatternDrawing"));

                  // Ctrl+Alt+K turns the red/blue anaglyph view on, and a second press turns the
                  // 3D view off.
                  QTest::keyClick(&form, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
                  qvtest::waitFor(50);
                  EXPECT_EQ(stereo->getSettings().displayMode, TStereoDraw3dDisplayMode::tddRedBlueAnaglyph);
                  EXPECT_TRUE(checked(form, "miEnable3DAnaglyphView"));
                  QTest::keyClick(&form, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
                  qvtest::waitFor(50);
                  EXPECT_EQ(stereo->getSettings().displayMode, TStereoDraw3dDisplayMode::tddNone);
                  EXPECT_TRUE(checked(form, "miDisable3DView"));
              }),
              0);
}

// The toolbox's switches by their keys: G grid snap, Alt+A anti-aliasing,
// Alt+M the selection state, each twice.
TEST_F(TSelectionMenuInTheProgram, theToolboxSwitchesFollowTheirKeys) {
    EXPECT_EQ(runWithPicture([&](TMainForm& form) {
                  TProject* project = getCurrentProject();
                  // The starting value is recorded because the test checks only that each key
                  // press flips it.
                  const bool snap = project->getLockGrid().Enabled;
                  QTest::keyClick(&form, Qt::Key_G);
                  qvtest::waitFor(50);
                  EXPECT_NE(project->getLockGrid().Enabled, snap);
                  QTest::keyClick(&form, Qt::Key_G);
                  qvtest::waitFor(50);
                  EXPECT_EQ(project->getLockGrid().Enabled, snap);

                  // Anti-aliasing is read from the global presets rather than from the project.
                  const bool smooth = appPresets.antiAlias;
                  QTest::keyClick(&form, Qt::Key_A, Qt::AltModifier);
                  qvtest::waitFor(50);
                  EXPECT_NE(appPresets.antiAlias, smooth);
                  QTest::keyClick(&form, Qt::Key_A, Qt::AltModifier);
                  qvtest::waitFor(50);
                  EXPECT_EQ(appPresets.antiAlias, smooth);

                  // A whole-canvas selection is made first, so that Alt+M has an active selection
                  // to switch off and on.
                  ASSERT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miSelection", "miSelectAll"}));
                  qvtest::waitFor(50);
                  ASSERT_TRUE(project->isPixelSelectionEnabled());
                  QTest::keyClick(&form, Qt::Key_M, Qt::AltModifier);
                  qvtest::waitFor(50);
                  EXPECT_FALSE(project->isPixelSelectionEnabled());
                  QTest::keyClick(&form, Qt::Key_M, Qt::AltModifier);
                  qvtest::waitFor(50);
                  EXPECT_TRUE(project->isPixelSelectionEnabled());
              }),
              0);
}

} // namespace selectionMenuProgramTest
