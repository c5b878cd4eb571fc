// Brush pictures in the whole program: Brush > Load Brush reads a palette
// picture into the brush with its indexes and colours and chooses the dotted
// freehand tool, and Brush > Save Brush writes the brush so that Qt's own
// reader sees the same colours.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "fileio/fiFileAccessorManager.h"
#include "mainwindow/ui/apMainForm.h"
#include "pixeldata/apFrame.h"
#include "support/qvMainWindowProgramTest.h"
#include "support/qvMenuDriver.h"
#include "support/qvUiWait.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apCanvasTool.h"
#include "tools/framework/apToolManager.h"
#include "tools/framework/apToolSettings.h"
#include "toolwindows/ui/apDlgAnimBrushSettings.h"

namespace brushFilesProgramTest {

namespace fs = std::filesystem;
using namespace qv;

// Finder for the brush file dialogs: the active modal widget if it is a visible QFileDialog,
// otherwise null.
QWidget* shownBrushFileDialog() {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    return dialog != nullptr && dialog->isVisible() ? dialog : nullptr;
}

// Picks the file type whose entry starts with the description, types the
// name and confirms it with Return.
void answerBrushFileDialog(QWidget* window, const std::string& fileName, const QString& typeDescription) {
    auto* dialog = qobject_cast<QFileDialog*>(window);
    if (dialog == nullptr) return;
    // Every entry that starts with the description is selected in turn, so when several match, the
    // last one in the list wins. An empty description keeps the dialog's default type.
    if (!typeDescription.isEmpty())
        for (const QString& filter : dialog->nameFilters())
            if (filter.startsWith(typeDescription)) dialog->selectNameFilter(filter);
    auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
    if (name == nullptr) return;
    name->setText(QString::fromStdString(fileName));
    QTest::keyClick(name, Qt::Key_Return);
}

class TBrushFilesInTheProgram : public qvtest::TMainWindowProgramTest {
protected:
    TBrushFilesInTheProgram() : TMainWindowProgramTest("qv_brushfiles") {}
    void SetUp() override {
        TMainWindowProgramTest::SetUp();
        // A plain black 16 x 16 picture is written to FPicture as the start picture for
        // runWithPicture.
        QImage start(16, 16, QImage::Format_Indexed8);
        start.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
        start.fill(0);
        ASSERT_TRUE(start.save(QString::fromStdString(FPicture), "PNG"));
        // The brush picture: 9 x 7, twelve colours in a pattern.
        QImage brush(9, 7, QImage::Format_Indexed8);
        QList<QRgb> table;
        for (int i = 0; i < 12; ++i)
            table.push_back(qRgb(20 * i, 255 - 17 * i, (i * 53) & 255));
        brush.setColorTable(table);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 9; ++x)
                brush.setPixel(x, y, uint(x * 3 + y * 5) % 12);
        ASSERT_TRUE(brush.save(QString::fromStdString(path("stamp.png")), "PNG"));
        // A copy is kept so the expected colours can be read back with QImage::pixel after the
        // program has run.
        FBrushPicture = brush;
    }
    std::string path(const std::string& name) const { return (FFolder / name).string(); }
    QImage FBrushPicture;
};

TEST_F(TBrushFilesInTheProgram, aBrushLoadsFromTheBrushMenuAndSavesBack) {
    std::vector<QRgb> brushColors;
    int32_t width = 0, height = 0;
    TToolIdentifier tool = TToolIdentifier::tlUndefined;
    bool saved = false;
    EXPECT_EQ(runWithPicture([&](TMainForm& form) {
                  const std::string file = path("stamp.png");
                  qvtest::answerWhenShown(&form, shownBrushFileDialog,
                                          [file](QWidget* d) { answerBrushFileDialog(d, file, {}); });
                  EXPECT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miBrush", "miLoadBrush"}));
                  TBitmapBrush* brush = getCurrentBrush();
                  ASSERT_NE(brush, nullptr);
                  // The result of this wait is not checked. A timeout shows up instead in the
                  // width check that follows.
                  qvtest::waitUntil([&] { return brush->getWidth() == 9; }, 20000);
                  width = brush->getWidth();
                  height = brush->getHeight();
                  const TFrame& frame = *brush->getCurrentFrame(TFrameContainerType::fctIndexedColor);
                  for (int32_t y = 0; y < frame.getHeight(); ++y)
                      for (int32_t x = 0; x < frame.getWidth(); ++x) {
                          // Each index is looked up in the frame's own colour table, so the
                          // comparison covers both the indexes and the palette that were loaded.
                          const TRGBTableEntry e = frame.getRgbTableEntry(frame.getPixel(x, y));
                          brushColors.push_back(qRgb(e.red, e.green, e.blue));
                      }
                  // When no active tool is returned, tool stays tlUndefined and the dotted-tool
                  // check fails.
                  if (TCanvasTool* active = getToolManager()->getActiveTool(true)) tool = active->getId();

                  const std::string out = path("out.png");
                  qvtest::answerWhenShown(&form, shownBrushFileDialog, [out](QWidget* d) {
                      // "PNG" is matched as a prefix, without " (", so any type whose entry begins
                      // with "PNG" can be the one selected.
                      answerBrushFileDialog(d, out, QStringLiteral("PNG"));
                  });
                  EXPECT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miBrush", "miSaveBrush"}));
                  // The file's appearance marks the save, and the short wait follows before the
                  // program is closed.
                  saved = qvtest::waitUntil([&] { return fs::exists(out); }, 20000);
                  qvtest::waitFor(200);
              }),
              0);
    EXPECT_EQ(width, 9);
    EXPECT_EQ(height, 7);
    EXPECT_EQ(tool, TToolIdentifier::tlPaintDotted);
    std::vector<QRgb> expected;
    // QImage::pixel and qRgb both give opaque ARGB values, so the colours read from the brush
    // compare directly with these.
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x)
            expected.push_back(FBrushPicture.pixel(x, y));
    EXPECT_EQ(brushColors, expected);
    ASSERT_TRUE(saved);
    QImage back(QString::fromStdString(path("out.png")));
    ASSERT_EQ(back.size(), QSize(9, 7));
    std::vector<QRgb> written;
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x)
            written.push_back(back.pixel(x, y) | 0xFF000000u);
    EXPECT_EQ(written, expected);
}

// Key A opens the animated-brush settings: the values typed there reach the
// brush and the pick-up settings on OK; a step of 0 keeps OK disabled
// whichever value was changed last; a brush of one frame keeps frame 1.
TEST_F(TBrushFilesInTheProgram, animatedBrushSettingsFromKeyA) {
    // For the animated run the defaults are the opposite of the expected results, so a dialog that
    // never opens fails those checks.
    struct TSeen {
        bool okWithStepZero = true;
        bool okAfterFrameChange = true;
        bool currentFrameEnabled = false;
    } animated, single;
    TAnimBrushPlaybackMode mode = TAnimBrushPlaybackMode::abpForward;
    int32_t step = 0, frame = 0, singleFrame = 0, grab = 0;
    bool rewind = false;
    EXPECT_EQ(runWithPicture([&](TMainForm& form) {
                  TBitmapBrush* brush = getCurrentBrush();
                  ASSERT_NE(brush, nullptr);
                  // A 6 x 6 brush with 4 frames, so the dialog has frames to choose among and
                  // CurrentFrameSpin is expected to be enabled.
                  ASSERT_TRUE(brush->resize(6, 6, 4, {TFrameContainerType::fctIndexedColor}));
                  auto find = [] {
                      return qobject_cast<TDlgAnimBrushSettings*>(QApplication::activeModalWidget());
                  };
                  qvtest::answerWhenShown(&form, find, [&](QWidget* window) {
                      auto* d = static_cast<TDlgAnimBrushSettings*>(window);
                      animated.currentFrameEnabled = d->CurrentFrameSpin->isEnabled();
                      // Step 0 must disable OK. Changing the frame spin afterwards checks that OK
                      // stays disabled even when another field is the last one edited.
                      d->AnimStepSpin->setValue(0);
                      animated.okWithStepZero = d->OKBtn->isEnabled();
                      d->FrameSpin->setValue(7);
                      animated.okAfterFrameChange = d->OKBtn->isEnabled();
                      // Valid values follow: step 3, current frame 3, ping-pong mode and the
                      // rewind box toggled. Return then accepts the dialog.
                      d->AnimStepSpin->setValue(3);
                      d->CurrentFrameSpin->setValue(3);
                      QTest::mouseClick(d->PingPongBtn, Qt::LeftButton);
                      QTest::mouseClick(d->CheckBoxRewind, Qt::LeftButton);
                      QTest::keyClick(d, Qt::Key_Return);
                  });
                  // Key A goes to the main window's menu bar, where the shortcut opens the dialog;
                  // the answer registered above fills it in.
                  QTest::keyClick(form.mainMenuBar, Qt::Key_A);
                  // A step of 3 can only come from the dialog's OK, so it marks the moment to read
                  // the results.
                  qvtest::waitUntil([&] { return brush->getPlaybackStep() == 3; }, 20000);
                  mode = brush->getPlaybackMode();
                  step = brush->getPlaybackStep();
                  frame = brush->getCurrentFrameIndex();
                  grab = brushPickup.animBrushFramesToGrab;
                  rewind = appPresets.rewindAnimbrush;

                  // With one frame there is no other frame to pick: the dialog is expected to
                  // disable CurrentFrameSpin, and the brush stays on frame 1 after OK.
                  ASSERT_TRUE(brush->resize(5, 5, 1, {TFrameContainerType::fctIndexedColor}));
                  bool shown = false;
                  qvtest::answerWhenShown(&form, find, [&](QWidget* window) {
                      auto* d = static_cast<TDlgAnimBrushSettings*>(window);
                      shown = true;
                      single.currentFrameEnabled = d->CurrentFrameSpin->isEnabled();
                      QTest::mouseClick(d->OKBtn, Qt::LeftButton);
                  });
                  QTest::keyClick(form.mainMenuBar, Qt::Key_A);
                  qvtest::waitUntil([&] { return shown; }, 20000);
                  // The short wait lets the accepted dialog take effect before the frame index is
                  // read.
                  qvtest::waitFor(100);
                  singleFrame = brush->getCurrentFrameIndex();
              }),
              0);
    EXPECT_TRUE(animated.currentFrameEnabled);
    EXPECT_FALSE(animated.okWithStepZero);
    EXPECT_FALSE(animated.okAfterFrameChange);
    EXPECT_EQ(mode, TAnimBrushPlaybackMode::abpPingPong);
    EXPECT_EQ(step, 3);
    EXPECT_EQ(frame, 3);
    EXPECT_EQ(grab, 7);
    EXPECT_TRUE(rewind);
    EXPECT_FALSE(single.currentFrameEnabled);
    EXPECT_EQ(singleFrame, 1);
}

} // namespace brushFilesProgramTest
