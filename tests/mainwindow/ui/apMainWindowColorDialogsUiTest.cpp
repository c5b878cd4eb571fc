// The colour dialogs in the whole program: a true-colour picture opened at
// start-up asks for its quantisation, the grid settings' swatch opens the
// colour editor, and Colors > Reduce Colors opens the reduction dialog; each
// answered with mouse and key events, then the project compared.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

#include <set>
#include <string>
#include <vector>

#include "canvas/ui/apDlgDrawingGridSettings.h"
#include "colourui/ui/apDlgColorQuantization.h"
#include "colourui/ui/apDlgSingleColorEdit.h"
#include "document/history/hiOperationHistory.h"
#include "document/project/apGridSettings.h"
#include "document/project/prProject.h"
#include "mainwindow/ui/apDlgReduceColors.h"
#include "mainwindow/ui/apMainForm.h"
#include "pixeldata/apFrame.h"
#include "support/qvMainWindowProgramTest.h"
#include "support/qvMenuDriver.h"
#include "support/qvUiWait.h"

namespace colorDialogsProgramTest {

using namespace qv;

constexpr int kWidth = 32;
constexpr int kHeight = 16;

// Yields the active modal widget only when it is a TWindow, and null for any other dialog or none;
// it returns QWidget* so each instantiation can be handed to answerWhenShown to recognise one kind
// of dialog.
template <class TWindow> QWidget* modalOf() {
    return qobject_cast<TWindow*>(QApplication::activeModalWidget());
}

// The menu path of an action: the menus from the bar down to the entry.
std::vector<std::string> menuPathOf(TMainForm& form, const char* name) {
    // Searches every QMenu under the menu bar, nested submenus included, and the first action
    // whose objectName matches wins; the entry's place is therefore found rather than hard-coded.
    for (QMenu* menu : form.mainMenuBar->findChildren<QMenu*>())
        for (QAction* action : menu->actions())
            if (action->objectName() == QLatin1String(name)) {
                // The path starts with the action's own name, and each enclosing menu's name is
                // then put in front of it.
                std::vector<std::string> path{name};
                // Walking parentWidget stops at the first ancestor that is not a QMenu, which is
                // the menu bar, so an action "a" in menu "sub" inside menu "top" gives {"top",
                // "sub", "a"}.
                for (QWidget* m = menu; qobject_cast<QMenu*>(m); m = m->parentWidget())
                    path.insert(path.begin(), m->objectName().toStdString());
                return path;
            }
    // An empty path means no menu holds the action; the caller asserts on this before choosing the
    // entry.
    return {};
}

// Returns the distinct palette indexes found in the selected indexed-colour plane, so its size is
// the number of colours actually drawn; the frame pointer is dereferenced without a check.
std::set<uint8_t> usedIndexes(const TProject& project) {
    const TFrame& frame = *project.getSelectedFramePlane(TFrameContainerType::fctIndexedColor);
    std::set<uint8_t> used;
    for (int32_t y = 0; y < frame.getHeight(); ++y)
        for (int32_t x = 0; x < frame.getWidth(); ++x)
            used.insert(frame.getPixel(x, y));
    return used;
}

// Strip i gets, for example, (0, 40, 255) for i = 0 and (53, 137, 240) for i = 1; because 53 is
// odd, the red channel alone differs for every i from 0 to 255, so the sixteen strips are sixteen
// distinct colours.
QRgb stripColour(int i) {
    return qRgb((i * 53) % 256, (i * 97 + 40) % 256, (255 - i * 15) % 256);
}

// Each test writes its own picture, starts the whole program with it through runWithPicture, and
// checks the project from inside the callback it passes.
class TColorDialogsInTheProgram : public qvtest::TMainWindowProgramTest {
protected:
    TColorDialogsInTheProgram() : TMainWindowProgramTest("qv_colours") {}
    // The base SetUp runs first because FPicture, the path the picture is saved to, comes from the
    // base fixture.
    void SetUp() override {
        TMainWindowProgramTest::SetUp();
        // A true-colour picture of 16 colours in vertical strips.
        QImage picture(kWidth, kHeight, QImage::Format_RGB888);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                picture.setPixel(x, y, stripColour(x / 2));
        ASSERT_TRUE(picture.save(QString::fromStdString(FPicture), "PNG"));
        // The picture asks for its quantisation while the program starts.
        qvtest::answerWhenShown(qApp, modalOf<TDlgColorQuantization>, [this](QWidget* window) {
            auto* dialog = static_cast<TDlgColorQuantization*>(window);
            FQuantisationShown = true;
            // Clicking at x = 6, mid-height, lands on the indicator at the button's left edge; a
            // click at the centre of a wide radio button can fall on blank space, which does not
            // toggle it.
            QTest::mouseClick(dialog->OptimizedPalette, Qt::LeftButton, {},
                              QPoint(6, dialog->OptimizedPalette->height() / 2));
            QTest::mouseClick(dialog->NearestColor, Qt::LeftButton, {},
                              QPoint(6, dialog->NearestColor->height() / 2));
            // Focus plus selectAll makes the typed "16" replace the spin box's current value
            // instead of being appended to it.
            dialog->ReduceColSpin->setFocus();
            dialog->ReduceColSpin->selectAll();
            QTest::keyClicks(dialog->ReduceColSpin, "16");
            QTest::mouseClick(dialog->btnOk, Qt::LeftButton);
        });
    }
    // Set only inside the quantisation answer, so the tests can tell that the dialog really
    // appeared rather than being skipped.
    bool FQuantisationShown = false;
};

TEST_F(TColorDialogsInTheProgram, trueColourPictureGetsTheQuantisationChosen) {
    EXPECT_EQ(runWithPicture([&](TMainForm&) {
                  TProject* project = getCurrentProject();
                  // An ASSERT inside the callback leaves only the callback; the zero checked on
                  // runWithPicture's result is separate.
                  ASSERT_TRUE(FQuantisationShown);
                  const TFrame& frame = *project->getSelectedFramePlane(TFrameContainerType::fctIndexedColor);
                  const TRGBTable8& table = *frame.getRgbTablePtr();
                  // Sixteen colours fit sixteen entries: every pixel keeps its colour.
                  for (int y = 0; y < kHeight; ++y)
                      for (int x = 0; x < kWidth; ++x) {
                          // Each pixel's index is looked up in the frame's own table, so the
                          // comparison is by colour and does not depend on which index the
                          // quantiser gave each strip.
                          const TRGBTableEntry& entry = table[frame.getPixel(x, y)];
                          ASSERT_EQ(qRgb(entry.red, entry.green, entry.blue), stripColour(x / 2))
                              << x << "," << y;
                      }
                  // Sixteen distinct indexes confirms that no two strips were merged onto one
                  // entry.
                  EXPECT_EQ(usedIndexes(*project).size(), 16u);
              }),
              0);
}

TEST_F(TColorDialogsInTheProgram, gridSwatchOpensTheColourEditor) {
    // Set by the nested editor answer, so a grid dialog that closed without opening the editor
    // fails the later check.
    bool edited = false;
    EXPECT_EQ(runWithPicture([&](TMainForm& form) {
                  TProject* project = getCurrentProject();
                  // Registered before the menu entry is chosen so that it is waiting when the grid
                  // settings dialog opens.
                  qvtest::answerWhenShown(&form, modalOf<TDlgDrawingGridSettings>, [&](QWidget* window) {
                      auto* grid = static_cast<TDlgDrawingGridSettings*>(window);
                      // A grid is added only when the project has none, so that grids[0] exists
                      // for the colour check afterwards.
                      if (project->gridSettings->grids.empty())
                          QTest::mouseClick(grid->btnAdd, Qt::LeftButton);
                      // The editor's answer is registered before the swatch click that opens it,
                      // because the swatch opens a second modal dialog on top of the grid
                      // settings.
                      qvtest::answerWhenShown(&form, modalOf<TDlgSingleColorEdit>, [&](QWidget* editor) {
                          auto* dialog = static_cast<TDlgSingleColorEdit*>(editor);
                          edited = true;
                          dialog->EditRGB->setFocus();
                          dialog->EditRGB->selectAll();
                          // After selectAll, Backspace clears the field, so the six typed hex
                          // digits form the whole value: 12, AB and 34 are read as red, green and
                          // blue.
                          QTest::keyClick(dialog->EditRGB, Qt::Key_Backspace);
                          QTest::keyClicks(dialog->EditRGB, "12AB34");
                          QTest::mouseClick(dialog->OKBtn, Qt::LeftButton);
                      });
                      QTest::mouseClick(grid->GridColorShape, Qt::LeftButton);
                      QTest::mouseClick(grid->OkBtn, Qt::LeftButton);
                  });
                  // The entry is located through menuPathOf instead of being spelled out as a menu
                  // path.
                  const std::vector<std::string> path = menuPathOf(form, "miAdjustZoomgrid");
                  ASSERT_FALSE(path.empty());
                  EXPECT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, path));
                  // Both dialogs must be gone before the project is read; the limit is 60000 ms.
                  qvtest::waitUntil([] { return QApplication::activeModalWidget() == nullptr; }, 60000);
                  ASSERT_TRUE(edited);
                  ASSERT_FALSE(project->gridSettings->grids.empty());
                  // 0x12, 0xAB and 0x34 are exactly the channels typed into the editor.
                  EXPECT_EQ(project->gridSettings->grids[0]->color,
                            TColorBGR::fromChannels(0x12, 0xAB, 0x34));
                  // The editor's picked list stayed the rulers' own.
                  EXPECT_EQ(readSettingsString("Presets", "colorEdit.picks.general", "none"), "none");
                  // The rulers' picks key no longer holds the "none" default, so the edit was
                  // recorded under that key and not under the general one.
                  EXPECT_NE(readSettingsString("Presets", "colorEdit.picks.rulers", "none"), "none");
              }),
              0);
}

TEST_F(TColorDialogsInTheProgram, reduceColorsFromTheColorsMenu) {
    bool shown = false;
    EXPECT_EQ(runWithPicture([&](TMainForm& form) {
                  TProject* project = getCurrentProject();
                  // The entry is looked up twice, and ASSERT_NE guards the second call from a null
                  // action.
                  ASSERT_NE(form.findAction("miReduceColors"), nullptr);
                  EXPECT_TRUE(form.findAction("miReduceColors")->isEnabled());
                  // The history position is taken before the dialog runs, so the later
                  // greater-than check proves the reduction was recorded as history.
                  const int32_t position = project->getOperationHistory().getPosition();
                  qvtest::answerWhenShown(&form, modalOf<TDlgReduceColors>, [&](QWidget* window) {
                      auto* dialog = static_cast<TDlgReduceColors*>(window);
                      shown = true;
                      // The reduce box starts disabled and becomes enabled only after the
                      // optimised single palette is chosen, which is why the click order here
                      // matters.
                      EXPECT_FALSE(dialog->checkBoxReduceColors->isEnabled());
                      QTest::mouseClick(dialog->radioOptimizedSinglePalette, Qt::LeftButton, {},
                                        QPoint(6, dialog->radioOptimizedSinglePalette->height() / 2));
                      EXPECT_TRUE(dialog->checkBoxReduceColors->isEnabled());
                      QTest::mouseClick(dialog->checkBoxReduceColors, Qt::LeftButton, {},
                                        QPoint(6, dialog->checkBoxReduceColors->height() / 2));
                      // Selecting the spin box's text first makes "4" its whole value.
                      dialog->spinEditMaxColors->setFocus();
                      dialog->spinEditMaxColors->selectAll();
                      QTest::keyClicks(dialog->spinEditMaxColors, "4");
                      // This click only toggles dithering from whatever state the dialog opened
                      // with.
                      QTest::mouseClick(dialog->checkBoxDither, Qt::LeftButton, {},
                                        QPoint(6, dialog->checkBoxDither->height() / 2));
                      QTest::mouseClick(dialog->OkBtn, Qt::LeftButton);
                  });
                  EXPECT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miColors", "miReduceColors"}));
                  qvtest::waitUntil([] { return QApplication::activeModalWidget() == nullptr; }, 60000);
                  ASSERT_TRUE(shown);
                  // At most four indexes are allowed, not exactly four, because the reduction may
                  // use fewer entries than the limit.
                  EXPECT_LE(usedIndexes(*project).size(), 4u);
                  EXPECT_GT(project->getOperationHistory().getPosition(), position);
                  // Ctrl+Z goes to the main window; the 100 ms wait lets the undo run before all
                  // sixteen strips are expected back.
                  QTest::keyClick(&form, Qt::Key_Z, Qt::ControlModifier);
                  qvtest::waitFor(100);
                  EXPECT_EQ(usedIndexes(*project).size(), 16u);

                  // Individual palettes chosen and confirmed last time; a caller
                  // that does not allow them sees its own mode.
                  {
                      // Each block builds the dialog directly on the stack and shows it without a
                      // menu; the dialog is destroyed at the block's end, and only what it
                      // remembers between instances carries over to the next block.
                      TDlgReduceColors dialog(&form, *project);
                      dialog.show();
                      // The radio button is checked and then Cancel is pressed, so this choice is
                      // made but never confirmed.
                      dialog.radioOptimizedIndividualPalettes->setChecked(true);
                      QTest::mouseClick(dialog.btnCancel, Qt::LeftButton);
                  }
                  {
                      // This time the individual palettes are clicked and confirmed with OK, which
                      // is the "last time" choice the next block relies on.
                      TDlgReduceColors dialog(&form, *project);
                      dialog.show();
                      QTest::mouseClick(dialog.radioOptimizedIndividualPalettes, Qt::LeftButton, {},
                                        QPoint(6, dialog.radioOptimizedIndividualPalettes->height() / 2));
                      QTest::mouseClick(dialog.OkBtn, Qt::LeftButton);
                      EXPECT_EQ(dialog.colorPaletteSelectionMode,
                                TColorPaletteSelectionMode::cpsIndividualOptimized);
                  }
                  {
                      TDlgReduceColors dialog(&form, *project);
                      // Set before show(), the point at which the test expects it to take effect:
                      // the individual radio button is disabled and the current-palette mode
                      // replaces the remembered individual one.
                      dialog.allowIndividualPalettes = false;
                      dialog.show();
                      EXPECT_FALSE(dialog.radioOptimizedIndividualPalettes->isEnabled());
                      EXPECT_TRUE(dialog.radioCurrentPalette->isChecked());
                      // Unchecked reduce box: no count whatever the spin shows.
                      QTest::mouseClick(dialog.OkBtn, Qt::LeftButton);
                      EXPECT_EQ(dialog.numColorsToReduceTo, -1);
                      EXPECT_EQ(dialog.colorPaletteSelectionMode, TColorPaletteSelectionMode::cpsCurrent);
                  }
                  {
                      // A tile-map project never dithers; the unchecked reduce
                      // box gives no colour count.
                      const TProjectType type = project->projectType;
                      // The project type is switched to tile map only for this dialog and is
                      // restored right after OK, before the checks, so later code sees the
                      // original type.
                      project->projectType = TProjectType::ptTileMap;
                      TDlgReduceColors dialog(&form, *project);
                      // dither is preset to true so that the unchecked, disabled box proves the
                      // tile-map rule overrides a stored true.
                      dialog.dither = true;
                      dialog.show();
                      EXPECT_FALSE(dialog.checkBoxDither->isChecked());
                      EXPECT_FALSE(dialog.checkBoxDither->isEnabled());
                      QTest::mouseClick(dialog.radioOptimizedSinglePalette, Qt::LeftButton, {},
                                        QPoint(6, dialog.radioOptimizedSinglePalette->height() / 2));
                      // The reduce box may come up ticked after the single-palette click, so it is
                      // clicked only when ticked; either way it ends up unticked.
                      if (dialog.checkBoxReduceColors->isChecked())
                          QTest::mouseClick(dialog.checkBoxReduceColors, Qt::LeftButton, {},
                                            QPoint(6, dialog.checkBoxReduceColors->height() / 2));
                      QTest::mouseClick(dialog.OkBtn, Qt::LeftButton);
                      project->projectType = type;
                      // dither reads false after OK even though it was set to true before show().
                      EXPECT_FALSE(dialog.dither);
                      EXPECT_EQ(dialog.numColorsToReduceTo, -1);
                  }
              }),
              0);
}

} // namespace colorDialogsProgramTest
