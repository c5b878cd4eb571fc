// The Colors menu in the whole program: entries chosen with the mouse and
// keys on the real main window, dialogs answered as a user does, then the
// project's palette, the saved file and the message compared.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "appframe/apSharedGlobalUIValues.h"
#include "appframe/apSystemPresets.h"
#include "colourui/ui/apDlgChannelBitDepth.h"
#include "colourui/ui/apDlgColorConstraintSettings.h"
#include "colourui/ui/apDlgColorImport.h"
#include "colourui/ui/apDlgColorPalette.h"
#include "colourui/ui/apDlgCreateColorPalette.h"
#include "document/history/hiOperationHistory.h"
#include "document/project/prProject.h"
#include "document/project/prProjectSettings.h"
#include "mainwindow/ui/apMainForm.h"
#include "pixeldata/apColorConstraintProcessor.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apGradientCollection.h"
#include "support/qvMainWindowProgramTest.h"
#include "support/qvMenuDriver.h"
#include "support/qvUiWait.h"
#include "tools/framework/apBitmapBrush.h"

namespace colorMenuProgramTest {

using namespace qv;

// A 6 by 4 picture is small enough that the pixel loops below check every pixel.
constexpr int kColorMenuWidth = 6;
constexpr int kColorMenuHeight = 4;

// Registers an answer for the next modal QFileDialog: it types name into the dialog's file-name
// field and accepts. name is captured by copy, because callers pass temporaries, while shown is
// captured by reference, so the caller's bool must outlive the dialog.
void answerColorFileDialog(TMainForm& form, const std::string& name, bool& shown) {
    qvtest::answerWhenShown(
        &form, [] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()); },
        [&shown, name](QWidget* window) {
            shown = true;
            auto* dialog = static_cast<QFileDialog*>(window);
            // The edit is looked up by the object name that Qt's own widget-based file dialog
            // gives it; if it is not found, the dialog is accepted with whatever name it already
            // shows.
            if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                edit->setText(QString::fromStdString(name));
            // accept is queued, so it runs from the event loop after this handler returns rather
            // than inside it.
            QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        });
}

void waitForNoColorModal() {
    // This waits up to 120000 ms for every modal window to close, then 50 ms more so that work
    // queued by the last dialog can run before the project is read.
    qvtest::waitUntil([] { return QApplication::activeModalWidget() == nullptr; }, 120000);
    qvtest::waitFor(50);
}

// Returns a copy of the selected indexed plane's colour table, so later changes to the project do
// not alter a value already taken.
TRGBTable8 activeTable() {
    return *getCurrentProject()
                ->getSelectedFramePlane(TFrameContainerType::fctIndexedColor)
                ->getRgbTablePtr();
}

class TColorMenuInTheProgram : public qvtest::TMainWindowProgramTest {
protected:
    TColorMenuInTheProgram() : TMainWindowProgramTest("qv_colmenu") {}
    void SetUp() override {
        TMainWindowProgramTest::SetUp();
        // The indexed picture keeps its 256-entry table, entry i being (i, 3i & 255, 255 - i), for
        // example (10, 30, 245) for entry 10.
        QImage picture(kColorMenuWidth, kColorMenuHeight, QImage::Format_Indexed8);
        QList<QRgb> colours;
        for (int i = 0; i < 256; ++i)
            colours.push_back(qRgb(i, (i * 3) & 255, 255 - i));
        picture.setColorTable(colours);
        // Pixel (x, y) gets 10 + (x + y) % 3: (0,0) is 10, (1,0) is 11 and (2,3) is 12, so exactly
        // the indexes 10, 11 and 12 are used.
        for (int y = 0; y < kColorMenuHeight; ++y)
            for (int x = 0; x < kColorMenuWidth; ++x)
                picture.setPixel(x, y, uint(10 + (x + y) % 3));
        ASSERT_TRUE(picture.save(QString::fromStdString(FPicture), "PNG"));
    }
};

// Reset to the default palette from the menu and back with Ctrl+Z; the
// palette saved under another extension lands in the writer's file and loads
// back; the colour count answers in a message.
TEST_F(TColorMenuInTheProgram, resetSaveLoadAndCountThroughTheMenu) {
    // Palettes are saved into their own subfolder, so the directory scan below finds the saved
    // file and nothing else.
    const std::filesystem::path folder = FFolder / "palettes";
    std::filesystem::create_directories(folder);
    EXPECT_EQ(runWithPicture([&](TMainForm& form) {
                  const TRGBTable8 original = activeTable();
                  ASSERT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar,
                                                      {"miColors", "miResetColorPaletteToDefault"}));
                  qvtest::waitFor(50);
                  // The reset must produce exactly the program's default palette, and the Ctrl+Z
                  // that follows must bring back the picture's table.
                  EXPECT_EQ(activeTable(), getDefaultPalette());
                  QTest::keyClick(&form, Qt::Key_Z, Qt::ControlModifier);
                  qvtest::waitFor(50);
                  EXPECT_EQ(activeTable(), original);

                  bool saveShown = false;
                  // The typed name ends in .act, which lets the test see the writer replace it
                  // with its own extension.
                  answerColorFileDialog(form, (folder / "mine.act").string(), saveShown);
                  ASSERT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miColors", "miSaveColorPalette"}));
                  waitForNoColorModal();
                  EXPECT_TRUE(saveShown);
                  std::string saved;
                  // The loop keeps the last entry it sees; the folder is expected to hold only the
                  // one saved file.
                  for (const auto& entry : std::filesystem::directory_iterator(folder))
                      saved = entry.path().string();
                  ASSERT_FALSE(saved.empty());
                  EXPECT_EQ(std::filesystem::path(saved).stem().string(), "mine");
                  EXPECT_NE(std::filesystem::path(saved).extension().string(), ".act")
                      << "the writer's extension replaces the typed one";

                  // The palette is reset before loading, so the compared table can only match the
                  // original if the load restored it.
                  ASSERT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar,
                                                      {"miColors", "miResetColorPaletteToDefault"}));
                  qvtest::waitFor(50);
                  bool loadShown = false;
                  answerColorFileDialog(form, saved, loadShown);
                  ASSERT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miColors", "miLoadColorPalette"}));
                  waitForNoColorModal();
                  EXPECT_TRUE(loadShown);
                  const TRGBTable8 loaded = activeTable();
                  // Only the red channel is compared, allowing a difference of up to 7 per entry
                  // between the loaded and the original palette.
                  for (int i = 0; i < 256; ++i)
                      EXPECT_LE(std::abs(int(loaded[size_t(i)].red) - int(original[size_t(i)].red)), 7) << i;

                  // The count: the frame-range dialog when the project asks for one
                  // (a one-frame, one-layer project does not), then a message with
                  // the number; every window is read and accepted as it opens.
                  QString message;
                  // Each answer reads every label of the window that opened, presses Return, and
                  // registers itself again until the text gathered so far mentions colors; a
                  // frame-range dialog, when shown, is answered and then the message is waited
                  // for. It captures by reference, so it must live until waitForNoColorModal
                  // returns.
                  std::function<void()> answerNext = [&] {
                      qvtest::answerWhenShown(
                          &form, [] { return QApplication::activeModalWidget(); },
                          [&](QWidget* window) {
                              for (QLabel* label : window->findChildren<QLabel*>())
                                  message += label->text() + QLatin1Char('\n');
                              QTest::keyClick(window, Qt::Key_Return);
                              if (!message.contains(QStringLiteral("colors"), Qt::CaseInsensitive))
                                  answerNext();
                          });
                  };
                  answerNext();
                  ASSERT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miColors", "miCountColorsUsed"}));
                  waitForNoColorModal();
                  // Three unique colours because the picture uses only the indexes 10, 11 and 12.
                  EXPECT_TRUE(message.contains(QStringLiteral("unique colors: 3"), Qt::CaseInsensitive))
                      << message.toStdString();
              }),
              0);
}

// The foreground and background pixels trade places from the menu (the
// picture holds 10, 11 and 12; 10 and 12 are the drawing colours) and come
// back with Ctrl+Z.
TEST_F(TColorMenuInTheProgram, swappingTheDrawingColoursPixelsThroughTheMenu) {
    EXPECT_EQ(runWithPicture([&](TMainForm& form) {
                  TSharedGlobalUIValues* values = getSharedGlobalUIValues();
                  ASSERT_NE(values, nullptr);
                  // The drawing colours are set directly on the shared values, so the swap
                  // concerns exactly indexes 10 and 12 while 11 stays put.
                  values->setForegroundDrawingColor(10);
                  values->setBackgroundDrawingColor(12);
                  const TFrame* frame =
                      getCurrentProject()->getSelectedFramePlane(TFrameContainerType::fctIndexedColor);
                  ASSERT_NE(frame, nullptr);
                  ASSERT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar,
                                                      {"miColors", "miSwapForegrondBackgroundColorPixels"}));
                  qvtest::waitFor(50);
                  for (int y = 0; y < kColorMenuHeight; ++y)
                      for (int x = 0; x < kColorMenuWidth; ++x) {
                          const int before = 10 + (x + y) % 3;
                          // For example, a pixel at (0,0) holding 10 must now hold 12, and a pixel
                          // at (1,0) holding 11 keeps 11.
                          const int swapped = before == 10 ? 12 : before == 12 ? 10 : before;
                          EXPECT_EQ(int(frame->getPixel(x, y)), swapped) << x << "," << y;
                      }
                  // The swap must mark the project changed, just as an edit made by drawing does.
                  EXPECT_TRUE(getCurrentProject()->getUnsavedChanges());
                  QTest::keyClick(&form, Qt::Key_Z, Qt::ControlModifier);
                  qvtest::waitFor(50);
                  // The selected plane is looked up again after the undo instead of relying on the
                  // pointer taken before the swap.
                  frame = getCurrentProject()->getSelectedFramePlane(TFrameContainerType::fctIndexedColor);
                  for (int y = 0; y < kColorMenuHeight; ++y)
                      for (int x = 0; x < kColorMenuWidth; ++x)
                          EXPECT_EQ(int(frame->getPixel(x, y)), 10 + (x + y) % 3) << x << "," << y;
              }),
              0);
}

// Colors > Change Color Channel Bits: the spin edits typed into preview the
// reduced palette, Cancel puts it back and records nothing, OK reduces it as
// one step that Ctrl+Z takes back.
TEST_F(TColorMenuInTheProgram, channelBitDepthsThroughTheMenu) {
    EXPECT_EQ(
        runWithPicture([&](TMainForm& form) {
            const TRGBTable8 original = activeTable();
            const int32_t position = getCurrentProject()->getOperationHistory().getPosition();
            // The same bit count is typed into the red, green and blue spin boxes, each selected
            // first so that the number replaces the old value.
            auto typeBits = [](TDlgModifyColorChannel* dialog, int bits) {
                for (QSpinBox* spin : {dialog->RedBitSpin, dialog->GreenBitSpin, dialog->BlueBitSpin}) {
                    spin->setFocus();
                    spin->selectAll();
                    QTest::keyClicks(spin, QString::number(bits));
                }
            };
            TRGBTable8 previewed{};
            qvtest::answerWhenShown(
                &form,
                [] { return qobject_cast<TDlgModifyColorChannel*>(QApplication::activeModalWidget()); },
                [&](QWidget* window) {
                    auto* dialog = static_cast<TDlgModifyColorChannel*>(window);
                    typeBits(dialog, 1);
                    qvtest::waitFor(50);
                    // The palette is read while the dialog is still open, so what is captured is
                    // the live preview and not the result of OK.
                    previewed = activeTable();
                    QTest::mouseClick(dialog->BtnCancel, Qt::LeftButton);
                });
            ASSERT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miColors", "miChangeColorChannelBits"}));
            waitForNoColorModal();
            for (int i = 0; i < 256; ++i)
                ASSERT_TRUE(previewed[size_t(i)].red == 0 || previewed[size_t(i)].red == 255) << i;
            // After Cancel the palette must equal the original and the history position must not
            // have moved.
            EXPECT_EQ(activeTable(), original) << "cancel puts the palette back";
            EXPECT_EQ(getCurrentProject()->getOperationHistory().getPosition(), position);

            qvtest::answerWhenShown(
                &form,
                [] { return qobject_cast<TDlgModifyColorChannel*>(QApplication::activeModalWidget()); },
                [&](QWidget* window) {
                    auto* dialog = static_cast<TDlgModifyColorChannel*>(window);
                    typeBits(dialog, 5);
                    // Return on the last spin box closes the dialog as accepted; no OK button is
                    // clicked.
                    QTest::keyClick(dialog->BlueBitSpin, Qt::Key_Return);
                });
            ASSERT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miColors", "miChangeColorChannelBits"}));
            waitForNoColorModal();
            const TRGBTable8 reduced = activeTable();
            for (int i = 0; i < 256; ++i) {
                // Five bits keep the top five of eight, mask 248, and the kept value is stretched
                // back to 0..255: green 44 gives 40 * 255 / 248 = 41, and green 253 gives 248 *
                // 255 / 248 = 255.
                const int mask = 248;
                EXPECT_EQ(int(reduced[size_t(i)].green), (int(original[size_t(i)].green) & mask) * 255 / mask)
                    << i;
            }
            EXPECT_EQ(getCurrentProject()->getProjectSettings().getChannels().redBits, 5);
            // Exactly one history step, so the single Ctrl+Z below must restore the whole palette.
            EXPECT_EQ(getCurrentProject()->getOperationHistory().getPosition(), position + 1);
            QTest::keyClick(&form, Qt::Key_Z, Qt::ControlModifier);
            qvtest::waitFor(50);
            EXPECT_EQ(activeTable(), original);
        }),
        0);
}

// Colors > Color Constraint Settings: the project's constraints shown, a
// limit switched on with the mouse, OK stores them in the project and marks
// it changed; global colours picked in the palette dialog come back sorted.
TEST_F(TColorMenuInTheProgram, colourConstraintSettingsThroughTheMenu) {
    EXPECT_EQ(
        runWithPicture([&](TMainForm& form) {
            TProject* project = getCurrentProject();
            // The global colours are stored unsorted and the changed flag is cleared, so the later
            // checks show that OK sorted the list and marked the project changed.
            project->getColorConstraintSettings().globalColors = {12, 3};
            project->setUnsavedChanges(false);
            bool paletteShown = false;
            qvtest::answerWhenShown(
                &form,
                [] { return qobject_cast<TDlgColorConstraintSettings*>(QApplication::activeModalWidget()); },
                [&](QWidget* window) {
                    auto* dialog = static_cast<TDlgColorConstraintSettings*>(window);
                    QTest::mouseClick(dialog->checkBoxLimitMaxPaletteIndex, Qt::LeftButton);
                    dialog->spinEditMaxPaletteEntry->setFocus();
                    dialog->spinEditMaxPaletteEntry->selectAll();
                    QTest::keyClicks(dialog->spinEditMaxPaletteEntry, QStringLiteral("99"));
                    // Registered on the constraint dialog before the button that opens the palette
                    // dialog is clicked, so that answer is waiting on top of it.
                    qvtest::answerWhenShown(
                        dialog,
                        [] { return qobject_cast<TDlgColorPalette*>(QApplication::activeModalWidget()); },
                        [&](QWidget* palette) {
                            paletteShown = true;
                            QTest::mouseClick(static_cast<TDlgColorPalette*>(palette)->OKBtn, Qt::LeftButton);
                        });
                    QTest::mouseClick(dialog->btnSelectGlobalColors, Qt::LeftButton);
                    // OK is clicked only once the constraint dialog is the active modal window
                    // again, so the click is not sent while the palette dialog is still open; the
                    // limit is 10000 ms.
                    qvtest::waitUntil([dialog] { return QApplication::activeModalWidget() == dialog; },
                                      10000);
                    QTest::mouseClick(dialog->OKBtn, Qt::LeftButton);
                });
            ASSERT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miColors", "miColorConstraintSettings"}));
            waitForNoColorModal();
            EXPECT_TRUE(paletteShown);
            const TColorConstraintSettings& stored = project->getColorConstraintSettings();
            EXPECT_TRUE(stored.limitMaxPaletteEntry);
            EXPECT_EQ(stored.maxPaletteEntry, 99);
            // {12, 3} comes back as {3, 12}; the palette dialog was confirmed without any changes.
            EXPECT_EQ(stored.globalColors, (std::vector<int32_t>{3, 12}));
            EXPECT_TRUE(project->getUnsavedChanges());
        }),
        0);
}

// Colors > Generate Color Palette: four hue steps typed in, the runs added as
// gradients, OK puts the previewed palette into the project with a gradient
// per run; Ctrl+Z takes palette and gradients back.
TEST_F(TColorMenuInTheProgram, generatedPaletteThroughTheMenu) {
    EXPECT_EQ(
        runWithPicture([&](TMainForm& form) {
            TProject* project = getCurrentProject();
            const TRGBTable8 original = activeTable();
            // The gradient count is taken beforehand, because the project already holds gradients
            // and only the difference is checked.
            const int32_t gradients = project->getGradients().getCount();
            TRGBTable8 previewed{};
            qvtest::answerWhenShown(
                &form,
                [] { return qobject_cast<TDlgCreateColorPalette*>(QApplication::activeModalWidget()); },
                [&](QWidget* window) {
                    auto* dialog = static_cast<TDlgCreateColorPalette*>(window);
                    dialog->SpinEditHueSteps->setFocus();
                    dialog->SpinEditHueSteps->selectAll();
                    QTest::keyClicks(dialog->SpinEditHueSteps, QStringLiteral("4"));
                    QTest::mouseClick(dialog->checkBoxAddGradientsToManager, Qt::LeftButton);
                    // The generated table is read from the dialog before OK, so the project's
                    // palette can be compared with what the dialog showed.
                    previewed = dialog->generatedPalette();
                    QTest::mouseClick(dialog->OKBtn, Qt::LeftButton);
                });
            ASSERT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miColors", "miGenerateColorPalette"}));
            waitForNoColorModal();
            EXPECT_EQ(activeTable(), previewed);
            EXPECT_NE(activeTable(), original);
            // Five new gradients, one for the grays and one for each of the four hues typed in,
            // and the Ctrl+Z below must remove all five along with the palette.
            EXPECT_EQ(project->getGradients().getCount(), gradients + 5) << "the grays and four hues";
            QTest::keyClick(&form, Qt::Key_Z, Qt::ControlModifier);
            qvtest::waitFor(50);
            EXPECT_EQ(activeTable(), original);
            EXPECT_EQ(project->getGradients().getCount(), gradients);
        }),
        0);
}

// Colors > Import Colors from Brush: the brush's colour that the project
// lacks is placed automatically on the project's longest unused run, Import
// writes the palette and renumbers the brush; Ctrl+Z takes the palette back.
TEST_F(TColorMenuInTheProgram, importingTheBrushsColoursThroughTheMenu) {
    EXPECT_EQ(
        runWithPicture([&](TMainForm& form) {
            TBitmapBrush* brush = getCurrentBrush();
            ASSERT_NE(brush, nullptr);
            TFrame* brushFrame =
                brush->getFrame(TFrameContainerType::fctIndexedColor, brush->getCurrentFrameIndex());
            ASSERT_NE(brushFrame, nullptr);
            // Every brush pixel gets index 77, whose colour the project lacks.
            brushFrame->fill(uint8_t(77));
            TRGBTable8 brushTable = *brushFrame->getRgbTablePtr();
            // Only entry 77 of the brush's copied table is changed; the green value 254 is what
            // identifies the imported colour in the project afterwards.
            brushTable[77] = TRGBTableEntry{1, 254, 3, 0};
            brushFrame->setPalette(brushTable, TFramePaletteStorageMode::fpsOverrideBackup);
            const TRGBTable8 original = activeTable();
            int32_t expectedEntry = -1;
            bool shown = false;
            qvtest::answerWhenShown(
                &form, [] { return qobject_cast<TDlgColorImport*>(QApplication::activeModalWidget()); },
                [&](QWidget* window) {
                    auto* dialog = static_cast<TDlgColorImport*>(window);
                    shown = true;
                    QTest::mouseClick(dialog->btnAuto, Qt::LeftButton);
                    // The mapping is read after the automatic placement, giving the project entry
                    // that brush index 77 was assigned to; it stays -1 if the dialog never opens.
                    expectedEntry = dialog->mapping().importToProjectMap()[77];
                    // A picture of the dialog when one is asked for (under Xvfb).
                    const QString folder = qEnvironmentVariable("QV_SCREENSHOT_DIR");
                    // The picture is saved only when QV_SCREENSHOT_DIR is set and non-empty; the
                    // 100 ms wait lets the dialog paint before it is grabbed.
                    if (!folder.isEmpty()) {
                        qvtest::waitFor(100);
                        dialog->grab().save(QDir(folder).filePath(QStringLiteral("colour-import.png")));
                    }
                    QTest::mouseClick(dialog->btnImport, Qt::LeftButton);
                });
            ASSERT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miColors", "miImportColorsfromBrush"}));
            waitForNoColorModal();
            ASSERT_TRUE(shown);
            ASSERT_GE(expectedEntry, 0);
            const TRGBTable8 imported = activeTable();
            // The chosen project entry now holds the brush's colour, checked through its green
            // value of 254.
            EXPECT_EQ(imported[size_t(expectedEntry)].green, 254);
            // The brush frame is fetched again after the import instead of reusing the earlier
            // pointer.
            brushFrame = brush->getFrame(TFrameContainerType::fctIndexedColor, brush->getCurrentFrameIndex());
            EXPECT_EQ(int(brushFrame->getPixel(0, 0)), expectedEntry) << "the brush renumbered";
            // Only the project palette is compared after Ctrl+Z; the brush is not checked again.
            QTest::keyClick(&form, Qt::Key_Z, Qt::ControlModifier);
            qvtest::waitFor(50);
            EXPECT_EQ(activeTable(), original);
        }),
        0);
}

} // namespace colorMenuProgramTest
