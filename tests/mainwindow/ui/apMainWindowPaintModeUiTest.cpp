// The PaintMode menu and the upper tool bar's colour controls in the whole
// program: F-keys and menu entries chosen as a user does, the strip, the
// default-colours image and the opacity controls clicked, then the paint
// mode, the label, the check marks and the drawing colours compared.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QMenuBar>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include <cstdint>
#include <string>
#include <vector>

#include "appframe/apMenuModel.h"
#include "appframe/apSharedGlobalUIValues.h"
#include "canvas/apDrawingFramework.h"
#include "document/project/prProject.h"
#include "mainwindow/apMainFormTexts.h"
#include "mainwindow/ui/apMainForm.h"
#include "pixeldata/apGradient.h"
#include "pixeldata/apGradientCollection.h"
#include "support/qvMainWindowProgramTest.h"
#include "support/qvMenuDriver.h"
#include "support/qvUiWait.h"
#include "tools/framework/apPaintModeSettings.h"

namespace paintModeProgramTest {

using namespace qv;

// The paint mode lives in the drawing framework, not in the form. The tests read it after a short
// wait, so the key or menu handling has run first.
TPaintMode currentMode() {
    return getDrawingFramework()->getPaintMode();
}

// A missing action counts as unchecked, so a renamed entry fails the expectation instead of
// dereferencing null.
bool checkedEntry(TMainForm& form, const char* name) {
    QAction* action = form.findAction(name);
    return action != nullptr && action->isChecked();
}

// The label shows the menu caption without its accelerator marks, so every '&' is dropped before
// comparing; a caption "&X" compares as "X".
QString labelOf(const char* entry) {
    QString caption = QString::fromStdString(menuCaptionFromName(entry));
    caption.remove(QLatin1Char('&'));
    return caption;
}

// Before each test, SetUp writes a small indexed PNG to FPicture, which runWithPicture then opens
// in the program.
class TPaintModeInTheProgram : public qvtest::TMainWindowProgramTest {
protected:
    TPaintModeInTheProgram() : TMainWindowProgramTest("qv_paintmode") {}
    void SetUp() override {
        TMainWindowProgramTest::SetUp();
        // An 8×6 picture with one byte per pixel, so the colour table decides every drawing
        // colour.
        QImage picture(8, 6, QImage::Format_Indexed8);
        QList<QRgb> colours;
        // Red stays within 40..89, green within 60..99 and blue within 80..109, so no generated
        // entry is white or black. Only the three entries set below are: whites at 12 and 20,
        // black at 4. The default-colours test therefore expects 12 (the lower white) and 4.
        for (int i = 0; i < 256; ++i)
            colours.push_back(qRgb(40 + i % 50, 60 + i % 40, 80 + i % 30));
        colours[12] = qRgb(255, 255, 255);
        colours[20] = qRgb(255, 255, 255);
        colours[4] = qRgb(0, 0, 0);
        picture.setColorTable(colours);
        // Every pixel uses entry 1, so the white and black entries exist only in the table.
        picture.fill(1);
        // ASSERT in SetUp ends the test before runWithPicture when the picture cannot be written.
        ASSERT_TRUE(picture.save(QString::fromStdString(FPicture), "PNG"));
    }
};

// F3 twice and the menu's Erase entry: erase, back to paint, erase again;
// the label and the radio marks follow. Brighten shows its amount, which
// reaches the setting.
TEST_F(TPaintModeInTheProgram, keysAndEntriesChooseTheModeAndTheSameOneAgainGoesBack) {
    // Results are gathered inside the callback and checked only after runWithPicture has returned
    // 0, outside the running program.
    std::vector<TPaintMode> modes;
    std::vector<QString> labels;
    bool eraseChecked = false, paintCheckedAfter = false, menuChosen = false, scaleShown = false;
    int brighten = 0;
    EXPECT_EQ(runWithPicture([&](TMainForm& form) {
                  // The form must be active for the F3 key clicks to reach it.
                  form.activateWindow();
                  QTest::keyClick(&form, Qt::Key_F3);
                  // Each wait lets queued events run before the mode, label and check marks are
                  // read.
                  qvtest::waitFor(50);
                  modes.push_back(currentMode());
                  labels.push_back(form.lblPaintMode->text());
                  eraseChecked = checkedEntry(form, "miPaintModeErase");
                  QTest::keyClick(&form, Qt::Key_F3);
                  qvtest::waitFor(50);
                  modes.push_back(currentMode());
                  labels.push_back(form.lblPaintMode->text());
                  paintCheckedAfter = checkedEntry(form, "miPaintModePaint");
                  // The path is the top menu's name, then the entry's name.
                  menuChosen = qvtest::chooseMenuEntry(form.mainMenuBar, {"miPaintMode", "miPaintModeErase"});
                  qvtest::waitFor(50);
                  modes.push_back(currentMode());
                  // The new call stands left of &&, so it always runs. A failure in either pick
                  // leaves menuChosen false.
                  menuChosen =
                      qvtest::chooseMenuEntry(form.mainMenuBar, {"miPaintMode", "miPaintModeBrighten"}) &&
                      menuChosen;
                  qvtest::waitFor(50);
                  modes.push_back(currentMode());
                  // The scale panel is expected to be visible while Brighten is the mode.
                  scaleShown = form.panelPaintModeScale->isVisible();
                  // The spin box change is read back at once from the settings, so it must reach
                  // Brighten without waiting: 61 in, 61 expected.
                  form.spinEditPaintModeScale->setValue(61);
                  brighten = getPaintModeSettings()->Brighten;
              }),
              0);
    // Sizes are asserted first, so the indexing below cannot run past the end when a step was
    // skipped.
    ASSERT_EQ(modes.size(), 4u);
    EXPECT_EQ(modes[0], TPaintMode::PMErase);
    EXPECT_EQ(modes[1], TPaintMode::PMPaint);
    EXPECT_EQ(modes[2], TPaintMode::PMErase);
    EXPECT_EQ(modes[3], TPaintMode::PMBrighten);
    EXPECT_TRUE(menuChosen);
    EXPECT_TRUE(eraseChecked);
    EXPECT_TRUE(paintCheckedAfter);
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_EQ(labels[0], labelOf("miPaintModeErase"));
    EXPECT_EQ(labels[1], labelOf("miPaintModePaint"));
    EXPECT_TRUE(scaleShown);
    EXPECT_EQ(brighten, 61);
}

// Multi-shade without a gradient enabled for it: the error box, and the mode
// stays.
TEST_F(TPaintModeInTheProgram, multiShadeWithoutItsGradientIsRefused) {
    // PMNone is not an expected result, so a value that was never written fails the check.
    TPaintMode after = TPaintMode::PMNone;
    bool boxShown = false;
    EXPECT_EQ(runWithPicture([&](TMainForm& form) {
                  // The answer is registered before the menu pick, so the modal error box is found
                  // and dismissed with Return when it appears.
                  qvtest::answerWhenShown(
                      &form, [] { return QApplication::activeModalWidget(); },
                      [&boxShown](QWidget* window) {
                          boxShown = true;
                          QTest::keyClick(window, Qt::Key_Return);
                      });
                  qvtest::chooseMenuEntry(form.mainMenuBar, {"miPaintMode", "miPaintModeMultiShade"});
                  // Up to 20 s for the modal box to close before the mode is read.
                  qvtest::waitUntil([] { return QApplication::activeModalWidget() == nullptr; }, 20000);
                  after = currentMode();
              }),
              0);
    EXPECT_TRUE(boxShown);
    // PMPaint is the mode the program starts in; the refused choice leaves it unchanged.
    EXPECT_EQ(after, TPaintMode::PMPaint);
}

// The strip of a 16-slot gradient: a left click on its last pixel takes the
// 16th colour as foreground, a right click on its first the first as
// background; the default-colours image then takes the first nearest white
// and black; the opacity box follows its check box.
TEST_F(TPaintModeInTheProgram, theStripTheDefaultColoursAndTheOpacityControls) {
    // -1 is no palette index and no cycle index, so a value that is never set fails its check.
    int32_t foregroundPicked = -1, backgroundPicked = -1, cycleIndex = -1;
    int32_t foregroundDefault = -1, backgroundDefault = -1;
    bool spinEnabledOff = true, useOpacityOff = true, spinEnabledOn = false;
    int opacity = 0;
    EXPECT_EQ(runWithPicture([&](TMainForm& form) {
                  TProject& project = *getCurrentProject();
                  // setRange(100, 115) gives 16 slots, entries 100..115. The last slot is 115 at
                  // cycle index 15 = 115 − 100, and the first slot is 100.
                  TGradient* gradient = project.getGradients().addGradient();
                  gradient->setRange(100, 115);
                  project.getGradients().setSelectedGradient(gradient);
                  // The strip is redrawn for the newly selected gradient before its width is used
                  // for the click position.
                  form.updateGradientDisplay();
                  ASSERT_NE(form.ImageGradient, nullptr);
                  // The last pixel column of the strip; y = 5 lies inside the strip's height.
                  const int right = form.ImageGradient->width() - 1;
                  QTest::mouseClick(form.ImageGradient, Qt::LeftButton, Qt::NoModifier, QPoint(right, 5));
                  QTest::mouseClick(form.ImageGradient, Qt::RightButton, Qt::NoModifier, QPoint(0, 5));
                  foregroundPicked = getSharedGlobalUIValues()->getForegroundDrawingColor();
                  backgroundPicked = getSharedGlobalUIValues()->getBackgroundDrawingColor();
                  cycleIndex = gradient->getCurrentCycleIndex();
                  ASSERT_NE(form.DefColors, nullptr);
                  // The default-colours image should pick entry 12 as foreground and entry 4 as
                  // background from the table built in SetUp.
                  QTest::mouseClick(form.DefColors, Qt::LeftButton);
                  foregroundDefault = getSharedGlobalUIValues()->getForegroundDrawingColor();
                  backgroundDefault = getSharedGlobalUIValues()->getBackgroundDrawingColor();
                  // Both controls are shown explicitly, so the mouse clicks below land on visible
                  // widgets.
                  form.checkBoxUseOpacity->setVisible(true);
                  form.spinEditOpacityForDrawing->setVisible(true);
                  // Checked first, so the first click unchecks it (opacity off, spin box disabled)
                  // and the second checks it again.
                  form.checkBoxUseOpacity->setChecked(true);
                  QTest::mouseClick(form.checkBoxUseOpacity, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
                  spinEnabledOff = form.spinEditOpacityForDrawing->isEnabled();
                  useOpacityOff = getSharedGlobalUIValues()->useOpacity;
                  QTest::mouseClick(form.checkBoxUseOpacity, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
                  spinEnabledOn = form.spinEditOpacityForDrawing->isEnabled();
                  // The spin box value should reach opacity100 unchanged: 42 in, 42 expected.
                  form.spinEditOpacityForDrawing->setValue(42);
                  opacity = getSharedGlobalUIValues()->opacity100;
              }),
              0);
    EXPECT_EQ(foregroundPicked, 115);
    EXPECT_EQ(cycleIndex, 15);
    EXPECT_EQ(backgroundPicked, 100);
    EXPECT_EQ(foregroundDefault, 12) << "the first white";
    EXPECT_EQ(backgroundDefault, 4);
    EXPECT_FALSE(spinEnabledOff);
    EXPECT_FALSE(useOpacityOff);
    EXPECT_TRUE(spinEnabledOn);
    EXPECT_EQ(opacity, 42);
}

} // namespace paintModeProgramTest
