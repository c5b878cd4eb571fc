// The gradient and pattern windows in the whole program, opened from the
// Colors menu as a user does: a halftone pattern picked for the halftone
// paint mode, a palette range ramped in the palette dialog, a gradient
// dragged to another place in the gradient list; then the settings, the
// palette and the undo history compared.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "colourui/apHalftonePatternManager.h"
#include "colourui/suPaletteEditDisplay.h"
#include "colourui/ui/apDlgColorPalette.h"
#include "colourui/ui/apDlgGradients.h"
#include "colourui/ui/apDlgHalftonePatternManagement.h"
#include "colourui/ui/apFrameGradientList.h"
#include "core/apRectangle.h"
#include "document/history/hiOperationHistory.h"
#include "document/project/prProject.h"
#include "mainwindow/ui/apMainForm.h"
#include "pixeldata/apColorTable.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apGradient.h"
#include "pixeldata/apGradientCollection.h"
#include "platform/apSettingsStore.h"
#include "support/qvMainWindowProgramTest.h"
#include "support/qvMenuDriver.h"
#include "support/qvPeerProgram.h"
#include "support/qvUiWait.h"
#include "tools/framework/apPaintModeSettings.h"

namespace gradientWindowsProgramTest {

namespace fs = std::filesystem;
using namespace qv;

// Serves as the test that answerWhenShown polls. It yields the active modal widget only when it is
// a TWindow, because qobject_cast gives null for any other type and when no modal window is open.
template <class TWindow> QWidget* activeModal() {
    return qobject_cast<TWindow*>(QApplication::activeModalWidget());
}

// Returns the centre of a palette slot in the display's own coordinates, using integer halves: a
// slot at left 10 and width 15 gives x 17. Pressing and releasing on these points makes the drag
// start and end inside the intended entries.
QPoint gradientWindowsEntryCentre(TDlgColorPalette& dialog, int32_t index) {
    const TRectangle slot = dialog.getPaletteEditDisplay().getColorSlotRect(index);
    return QPoint(slot.left + slot.width / 2, slot.top + slot.height / 2);
}

// Dereferences without a check, so the project must have a selected indexed-colour plane.
const TFrame& activeColourFrame(const TProject& project) {
    return *project.getSelectedFramePlane(TFrameContainerType::fctIndexedColor);
}

// Each test starts the program on a 16 x 8 indexed picture. The settings name a folder holding
// three generated grey patterns as the halftone pattern folder.
class TGradientWindowsInTheProgram : public qvtest::TMainWindowProgramTest {
protected:
    TGradientWindowsInTheProgram() : TMainWindowProgramTest("qv_gradient_windows") {}
    void SetUp() override {
        TMainWindowProgramTest::SetUp();
        QImage picture(16, 8, QImage::Format_Indexed8);
        picture.setColorCount(256);
        for (int i = 0; i < 256; ++i)
            picture.setColor(i, qRgb(i, (i * i * 13) % 256, 255 - i));
        // Each pixel gets index x * 16 + y, with y below 8, so all 128 pixels have distinct
        // indexes between 0 and 247.
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x)
                picture.setPixel(x, y, uint(x * 16 + y));
        // FPicture is the file runWithPicture opens. An ASSERT failing in SetUp stops the test
        // before its body runs.
        ASSERT_TRUE(picture.save(QString::fromStdString(FPicture), "PNG"));
        // A pattern folder of the user's choice, as the settings name it.
        FPatterns = FFolder / "patterns";
        fs::create_directories(FPatterns);
        const std::string convert = qvtest::findProgram("convert");
        // The patterns come from ImageMagick, so setup fails outright when convert cannot be
        // found.
        ASSERT_FALSE(convert.empty()) << "ImageMagick's convert is needed";
        // Each pair holds a file name and an ImageMagick built-in generator. Every picture is made
        // 16 x 16 and grey, and the file name without extension is the title the dialog lists.
        const std::pair<const char*, const char*> pictures[] = {
            {"Ramp.png", "gradient:black-white"}, {"Noise.png", "plasma:"}, {"Half.png", "pattern:gray50"}};
        // Any non-zero exit code from convert fails setup, and the failure names the file.
        for (const auto& [name, builtIn] : pictures)
            ASSERT_EQ(qvtest::runProgram(convert, {"-size", "16x16", builtIn, "-colorspace", "Gray",
                                                   (FPatterns / name).string()}),
                      0)
                << name;
        // Written before the program starts, so the pattern manager already holds this folder when
        // the test checks it.
        writeSettingsString("Presets", "PM_halftonePatternsFolder", FPatterns.string());
    }
    fs::path FPatterns;
};

TEST_F(TGradientWindowsInTheProgram, halftonePatternsPicksThePaintModePattern) {
    std::vector<std::string> listed;
    EXPECT_EQ(runWithPicture([&](TMainForm& form) {
                  // The pattern and palette windows follow Edit Gradients.
                  std::vector<std::string> entries;
                  // Collects the object names of the Colors menu's actions in menu order, so the
                  // positions of the entries after Edit Gradients can be checked.
                  for (QAction* action : form.mainMenuBar->findChild<QMenu*>("miColors")->actions())
                      entries.push_back(action->objectName().toStdString());
                  const auto gradientsEntry = std::find(entries.begin(), entries.end(), "miEditGradients");
                  // Requires three positions from Edit Gradients up to the end. This guarantees
                  // that the two following entries exist before they are dereferenced.
                  ASSERT_LE(gradientsEntry + 3, entries.end());
                  EXPECT_EQ(*(gradientsEntry + 1), "miHalftonePatterns");
                  EXPECT_EQ(*(gradientsEntry + 2), "miEditColorPalette");
                  ASSERT_NE(getHalftonePatternManager(), nullptr);
                  ASSERT_EQ(getHalftonePatternManager()->getFolder(), FPatterns.string());
                  // The handler has to be registered before the menu entry is chosen. The dialog
                  // is modal, so it is answered from inside its own event loop while
                  // chooseMenuEntry opens it.
                  qvtest::answerWhenShown(
                      &form, activeModal<TDlgHalftonePatternManagement>, [&](QWidget* window) {
                          auto* dialog = static_cast<TDlgHalftonePatternManagement*>(window);
                          // Records the title of every row in the order shown. The list is checked
                          // only after the run returns.
                          for (const auto* row : dialog->getEntries())
                              listed.push_back(row->getPattern()->getTitle());
                          // A click at x 300 in the Ramp row selects that pattern. OK then closes
                          // the dialog with the choice applied.
                          for (auto* row : dialog->getEntries())
                              if (row->getPattern()->getTitle() == "Ramp")
                                  QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(300, 10));
                          QTest::mouseClick(dialog->OKBtn, Qt::LeftButton);
                      });
                  EXPECT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miColors", "miHalftonePatterns"}));
                  // Waits up to 60000 ms for the modal window to close before the paint mode
                  // settings are read.
                  qvtest::waitUntil([] { return QApplication::activeModalWidget() == nullptr; }, 60000);
                  // The paint mode settings must now hold the chosen pattern with its full file
                  // path, its title and pattern data that is not empty.
                  TManagedHalftonePattern& chosen = *getPaintModeSettings()->halftonePattern;
                  EXPECT_EQ(chosen.getFileName(), (FPatterns / "Ramp.png").string());
                  EXPECT_EQ(chosen.getTitle(), "Ramp");
                  EXPECT_FALSE(chosen.getPattern().isEmpty());
              }),
              0);
    // The halftone paint mode lists repeating patterns only.
    EXPECT_EQ(listed, (std::vector<std::string>{"Noise", "Ramp"}));
    // The choice was stored with the settings at the end.
    EXPECT_EQ(readSettingsString("Presets", "PM_halftonePatternFileName", ""),
              (FPatterns / "Ramp.png").string());
}

// Opens the palette dialog from the Colors menu, selects entries 40 to 60 by dragging, ramps them
// in RGB, and checks that this is a single undoable step.
TEST_F(TGradientWindowsInTheProgram, paletteDialogRampsARangeAsOneUndoStep) {
    EXPECT_EQ(runWithPicture([&](TMainForm& form) {
                  TProject* project = getCurrentProject();
                  // A copy of the colour table taken before the dialog opens. It is compared with
                  // the result and again after undo.
                  const TRGBTable8 original = *activeColourFrame(*project).getRgbTablePtr();
                  // The history position before the dialog, so the test can tell that exactly one
                  // step was added.
                  const int32_t position = project->getOperationHistory().getPosition();
                  bool shown = false;
                  qvtest::answerWhenShown(&form, activeModal<TDlgColorPalette>, [&](QWidget* window) {
                      auto* dialog = static_cast<TDlgColorPalette*>(window);
                      shown = true;
                      EXPECT_TRUE(dialog->OKBtn->isVisible());
                      // Switches to range selection first. The press on entry 40, the move and the
                      // release on entry 60 then select the range 40 to 60 rather than a single
                      // entry.
                      QTest::mouseClick(dialog->btnRangeSelectionCE, Qt::LeftButton);
                      QTest::mousePress(dialog->PaintboxPalette, Qt::LeftButton, {},
                                        gradientWindowsEntryCentre(*dialog, 40));
                      QTest::mouseMove(dialog->PaintboxPalette, gradientWindowsEntryCentre(*dialog, 60));
                      QTest::mouseRelease(dialog->PaintboxPalette, Qt::LeftButton, {},
                                          gradientWindowsEntryCentre(*dialog, 60));
                      // Ramping applies to the selected range, and OK commits it to the project.
                      QTest::mouseClick(dialog->btnRampColorsRgb, Qt::LeftButton);
                      QTest::mouseClick(dialog->OKBtn, Qt::LeftButton);
                  });
                  EXPECT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miColors", "miEditColorPalette"}));
                  qvtest::waitUntil([] { return QApplication::activeModalWidget() == nullptr; }, 60000);
                  ASSERT_TRUE(shown);
                  // The expected result repeats the ramp on a copy of the original table. Entries
                  // 40 to 60 inclusive are 21 entries, hence the call ramp(40, 21, 1).
                  TColorTable expected;
                  expected.setPalette(original);
                  expected.ramp(40, 21, 1);
                  EXPECT_EQ(*activeColourFrame(*project).getRgbTablePtr(), expected.rgbTable());
                  // Makes sure the ramp actually changed colours, so the equality check above is
                  // not passed by an untouched table.
                  EXPECT_NE(expected.rgbTable(), original);
                  EXPECT_EQ(project->getOperationHistory().getPosition(), position + 1);
                  EXPECT_TRUE(project->getUnsavedChanges());
                  // Ctrl+Z on the main form undoes the one step. The 100 ms wait lets the undo's
                  // events run before the table is compared with the original.
                  QTest::keyClick(&form, Qt::Key_Z, Qt::ControlModifier);
                  qvtest::waitFor(100);
                  EXPECT_EQ(*activeColourFrame(*project).getRgbTablePtr(), original);
              }),
              0);
}

// Drags the first gradient of the list onto the fourth inside the gradients dialog. It then checks
// the new order, the selection, the single undo step and that undo restores the order.
TEST_F(TGradientWindowsInTheProgram, gradientListReordersAsOneUndoStep) {
    EXPECT_EQ(runWithPicture([&](TMainForm& form) {
                  TProject* project = getCurrentProject();
                  TGradientCollection& gradients =
                      project->getGradients(TFrameContainerType::fctIndexedColor);
                  // Gradients the project already has (a loaded project brings its own).
                  while (gradients.getCount() < 4) {
                      TGradient* gradient = gradients.addGradient();
                      gradient->setRange(8 * gradients.getCount(), 8 * gradients.getCount() + 7);
                      gradient->title = "Run " + std::to_string(gradients.getCount());
                  }
                  // Clears the unsaved flag, so that a true flag later can only come from the
                  // dialog.
                  project->setUnsavedChanges(false);
                  std::vector<std::string> before;
                  for (const auto& gradient : gradients.getGradients())
                      before.push_back(gradient->getId());
                  const int32_t position = project->getOperationHistory().getPosition();
                  bool shown = false;
                  qvtest::answerWhenShown(&form, activeModal<TDlgGradients>, [&](QWidget*) {
                      shown = true;
                      // The gradient list is a single shared instance that the dialog hosts while
                      // open. Entries 0 and 3 are the drag source and the drop target.
                      TFrameGradientList* list = TFrameGradientList::getInstance();
                      TFrameGradientListEntry* source = list->getEntries()[0];
                      TFrameGradientListEntry* target = list->getEntries()[3];
                      // The press and a 10-pixel move start the drag. The target's point is mapped
                      // into the source's coordinates because every mouse event is sent to the
                      // source widget.
                      QTest::mousePress(source, Qt::LeftButton, {}, QPoint(120, 20));
                      QTest::mouseMove(source, QPoint(120, 30));
                      const QPoint over = source->mapFromGlobal(target->mapToGlobal(QPoint(120, 20)));
                      QTest::mouseMove(source, over);
                      QTest::mouseRelease(source, Qt::LeftButton, {}, over);
                      // Clicks the entry now at position 3, which is the moved gradient, so it
                      // becomes the selected one that the test checks.
                      QTest::mouseClick(list->getEntries()[3], Qt::LeftButton, {}, QPoint(120, 30));
                      // OK is reached through the active modal widget, which is the gradients
                      // dialog at this point.
                      QTest::mouseClick(static_cast<TDlgGradients*>(QApplication::activeModalWidget())->OKBtn,
                                        Qt::LeftButton);
                  });
                  EXPECT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miColors", "miEditGradients"}));
                  qvtest::waitUntil([] { return QApplication::activeModalWidget() == nullptr; }, 60000);
                  ASSERT_TRUE(shown);
                  std::vector<std::string> after;
                  for (const auto& gradient : gradients.getGradients())
                      after.push_back(gradient->getId());
                  // The expected order moves the first id to index 3: A B C D becomes B C D A.
                  std::vector<std::string> expected = before;
                  expected.erase(expected.begin());
                  expected.insert(expected.begin() + 3, before[0]);
                  EXPECT_EQ(after, expected);
                  EXPECT_EQ(gradients.getSelectedGradient()->getId(), before[0]);
                  EXPECT_EQ(project->getOperationHistory().getPosition(), position + 1);
                  EXPECT_TRUE(project->getUnsavedChanges());
                  // The list went back to its place outside the window.
                  EXPECT_EQ(TFrameGradientList::getInstance()->parentWidget(), nullptr);
                  // A single Ctrl+Z has to bring back the original order, showing that the whole
                  // drag was one step.
                  QTest::keyClick(&form, Qt::Key_Z, Qt::ControlModifier);
                  qvtest::waitFor(100);
                  after.clear();
                  for (const auto& gradient : gradients.getGradients())
                      after.push_back(gradient->getId());
                  EXPECT_EQ(after, before);
              }),
              0);
}

} // namespace gradientWindowsProgramTest
