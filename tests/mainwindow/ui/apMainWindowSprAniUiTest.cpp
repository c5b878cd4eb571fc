// Sprite (SPR) and animated cursor (ANI) animations in the whole program: a
// sprite file opened through File > Load Animation, saved through File >
// Save Animation As in the ANI type and in the SPR type, and both files
// opened again through File > Load Animation give the same frames and
// delays.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QTest>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "mainwindow/ui/apDlgFrameExportSettings.h"
#include "mainwindow/ui/apMainForm.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "projectfile/prProjectManager.h"
#include "support/qvImageFormatTest.h"
#include "support/qvMainWindowProgramTest.h"
#include "support/qvMenuDriver.h"
#include "support/qvTestFixtures.h"
#include "support/qvUiWait.h"

namespace sprAniProgramTest {

namespace fs = std::filesystem;
using namespace qv;

// Returns the active modal widget only when it is a visible QFileDialog, and otherwise null; it
// serves as the "is it shown yet" test handed to answerWhenShown.
QWidget* shownFileDialog() {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    return dialog != nullptr && dialog->isVisible() ? dialog : nullptr;
}

// Fills in and accepts a file dialog by typing the name into its "fileNameEdit" line edit and
// pressing Return; it does nothing if the window is not a QFileDialog or has no such edit.
void answerFileDialog(QWidget* window, const std::string& fileName, const QString& typeDescription = {}) {
    auto* dialog = qobject_cast<QFileDialog*>(window);
    if (dialog == nullptr) return;
    // Every filter starting with the description is selected in turn, so the last match wins; an
    // empty description leaves the dialog's current filter alone.
    if (!typeDescription.isEmpty())
        for (const QString& filter : dialog->nameFilters())
            if (filter.startsWith(typeDescription)) dialog->selectNameFilter(filter);
    auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
    if (name == nullptr) return;
    name->setText(QString::fromStdString(fileName));
    QTest::keyClick(name, Qt::Key_Return);
}

constexpr uint32_t kClear = 0xFF000000u;

// What the program holds of an opened animation: each frame's colours
// (kClear for the transparent index) and the delays.
struct TOpenedAnimation {
    int32_t width = 0, height = 0;
    std::vector<std::vector<uint32_t>> frames;
    std::vector<int32_t> delays;
};

// Reads frames 1 to getFrameCount(), which are one-based, from the active layer's indexed-colour
// planes, row by row, so pixel (x, y) lands at y * width + x.
TOpenedAnimation openedAnimation(const TProject& project) {
    TOpenedAnimation seen;
    seen.width = project.getWidth();
    seen.height = project.getHeight();
    const TProjectLayer& layer = *project.getLayerStack().getActiveLayer();
    for (int32_t f = 1; f <= project.getFrameCount(); ++f) {
        const TFrame& frame = *layer.getFramePlanes()->getFrame(TFrameContainerType::fctIndexedColor, f);
        std::vector<uint32_t> colours;
        for (int32_t y = 0; y < frame.getHeight(); ++y)
            for (int32_t x = 0; x < frame.getWidth(); ++x)
                colours.push_back(frame.getPixel(x, y) == layer.getTransparentColor()
                                      ? kClear
                                      : qvtest::colourAt(frame, x, y));
        seen.frames.push_back(colours);
        // The delays are indexed by the same one-based frame number, so delays[0] is never read.
        seen.delays.push_back(project.delays[size_t(f)]);
    }
    return seen;
}

// A 32 x 32 sprite of four frames laid out by hand: stripes of indexes 1 to
// 12 over a palette of distinct colours per frame, delays 64 to 256 ms.
std::vector<uint8_t> spriteFile() {
    // The 9-byte header is the three letters, then the frame count, width and height as
    // little-endian 16-bit values (4, 32, 32).
    std::vector<uint8_t> out = {'S', 'P', 'R', 4, 0, 32, 0, 32, 0};
    for (int f = 0; f < 4; ++f) {
        // Each delay is written low byte first, so 256 becomes 0, 1.
        const int delay = 64 * (f + 1);
        out.push_back(uint8_t(delay));
        out.push_back(uint8_t(delay >> 8));
        // 256 palette entries of three bytes each, 768 in all, with each byte wrapping modulo 256;
        // for example i = 2, f = 0 gives 18, 190, 34.
        for (int i = 0; i < 256; ++i) {
            out.push_back(uint8_t(i * 9 + 30 * f));
            out.push_back(uint8_t(200 - i * 5));
            out.push_back(uint8_t(i * 17 + f));
        }
        // 1024 index bytes, row-major, always in 1..12, so index 0 is never used; for example x =
        // 5, y = 0, f = 0 gives 1 + (1 + 0 + 0) % 12 = 2.
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                out.push_back(uint8_t(1 + (x / 4 + y / 3 + f) % 12));
    }
    return out;
}

class TSprAniInTheProgram : public qvtest::TMainWindowProgramTest {
protected:
    TSprAniInTheProgram() : TMainWindowProgramTest("qv_sprani") {}
    void SetUp() override {
        TMainWindowProgramTest::SetUp();
        // Writes an 8 x 8 two-colour indexed PNG to FPicture and the hand-made sprite into the
        // test folder before each test.
        QImage start(8, 8, QImage::Format_Indexed8);
        start.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
        start.fill(0);
        ASSERT_TRUE(start.save(QString::fromStdString(FPicture), "PNG"));
        qvtest::writeWholeFile(path("start.spr"), spriteFile());
    }
    std::string path(const std::string& name) const { return (FFolder / name).string(); }

    // File > Load Animation of the file; the new project, or null.
    TProject* loadAnimation(TMainForm& form, const std::string& file) {
        // Success is judged by the project count growing by exactly one within the timeout; the
        // project current after a short settle is returned.
        const int32_t before = getProjectManager()->getCount();
        // The answer is set up before the menu entry is chosen, so it is in place when the dialog
        // appears.
        qvtest::answerWhenShown(&form, shownFileDialog, [file](QWidget* dialog) { answerFileDialog(dialog, file); });
        EXPECT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miFile", "miLoadAnimation"}));
        if (!qvtest::waitUntil([&] { return getProjectManager()->getCount() == before + 1; }, 20000))
            return nullptr;
        qvtest::waitFor(200);
        return getCurrentProject();
    }
    // File > Save Animation As in the type of that description.
    bool saveAnimationAs(TMainForm& form, const std::string& file, const QString& type) {
        // Two answers are queued: the file dialog gets the name and type filter, then the frame
        // export settings dialog is accepted with OK.
        qvtest::answerWhenShown(&form, shownFileDialog,
                                [file, type](QWidget* dialog) { answerFileDialog(dialog, file, type); });
        qvtest::answerWhenShown(
            &form, [] { return qobject_cast<TDlgFrameExportSettings*>(QApplication::activeModalWidget()); },
            [](QWidget* window) {
                if (auto* dialog = qobject_cast<TDlgFrameExportSettings*>(window))
                    QTest::mouseClick(dialog->OkBtn, Qt::LeftButton);
            });
        EXPECT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miFile", "miSaveAnimationAs"}));
        // Only the file's existence is checked here, not its content; the reload below checks the
        // content.
        const bool saved = qvtest::waitUntil([&] { return fs::exists(file); }, 20000);
        qvtest::waitFor(300);
        return saved;
    }
};

TEST_F(TSprAniInTheProgram, aSpriteSavedAsCursorAndAsSpriteOpensAgainWithItsFramesAndDelays) {
    TOpenedAnimation opened, fromCursor, fromSprite;
    bool savedCursor = false, savedSprite = false;
    // If the first load fails, the lambda returns early and leaves opened empty, so the size
    // assertion below stops the test.
    EXPECT_EQ(runWithPicture([&](TMainForm& form) {
                  TProject* project = loadAnimation(form, path("start.spr"));
                  if (project == nullptr) return;
                  opened = openedAnimation(*project);
                  savedCursor = saveAnimationAs(form, path("saved.ani"), QStringLiteral("ANI - Windows Cursor"));
                  savedSprite =
                      saveAnimationAs(form, path("saved.spr"), QStringLiteral("SPR - Quillavine Simple Sprite"));
                  if (TProject* cursor = loadAnimation(form, path("saved.ani"))) fromCursor = openedAnimation(*cursor);
                  if (TProject* sprite = loadAnimation(form, path("saved.spr"))) fromSprite = openedAnimation(*sprite);
              }),
              0);
    ASSERT_EQ(opened.frames.size(), 4u);
    EXPECT_EQ(opened.width, 32);
    EXPECT_EQ(opened.delays, (std::vector<int32_t>{64, 128, 192, 256}));
    // The sprite's own colours, by hand.
    const std::vector<uint8_t> file = spriteFile();
    for (size_t f = 0; f < 4; ++f) {
        // Each frame record is 2 + 768 + 1024 = 1794 bytes after the 9-byte header; for example
        // frame 1 (f = 1) starts at 1803.
        const size_t record = 9 + f * (2 + 768 + 1024);
        // Takes the index of pixel 5, that is x = 5, y = 0, and assembles its palette colour as
        // 0xRRGGBB; for f = 0 the index is 2, giving 0x12BE22.
        const uint8_t index = file[record + 2 + 768 + 5];
        const uint32_t colour = uint32_t(file[record + 2 + 3 * index]) << 16 |
                                uint32_t(file[record + 3 + 3 * index]) << 8 | file[record + 4 + 3 * index];
        EXPECT_EQ(opened.frames[f][5], colour) << "frame " << f + 1;
    }
    ASSERT_TRUE(savedCursor);
    ASSERT_TRUE(savedSprite);
    ASSERT_EQ(fromCursor.frames.size(), 4u);
    EXPECT_EQ(fromCursor.width, 32);
    // Cursor frames are compared one by one so a failure names the frame.
    for (size_t f = 0; f < 4; ++f)
        EXPECT_EQ(fromCursor.frames[f], opened.frames[f]) << "cursor frame " << f + 1;
    EXPECT_EQ(fromCursor.delays, opened.delays);
    ASSERT_EQ(fromSprite.frames.size(), 4u);
    // The sprite round trip must reproduce all frames and delays exactly.
    EXPECT_EQ(fromSprite.frames, opened.frames);
    EXPECT_EQ(fromSprite.delays, opened.delays);
}

} // namespace sprAniProgramTest
