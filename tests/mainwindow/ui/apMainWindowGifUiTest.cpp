// Animated GIFs in the whole program: a gifsicle-made animation with local
// colour tables and disposals opened through File > Load Animation has the
// frames ImageMagick's -coalesce composes and the delays gifsicle reports;
// saved again through File > Save Animation As in the GIF type, gifsicle
// and PIL read back the same frames, delays and loop count.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "fileio/fiFileAccessorManager.h"
#include "mainwindow/ui/apDlgFrameExportSettings.h"
#include "mainwindow/ui/apMainForm.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "projectfile/prProjectManager.h"
#include "support/qvImageFormatTest.h"
#include "support/qvMainWindowProgramTest.h"
#include "support/qvMenuDriver.h"
#include "support/qvPeerProgram.h"
#include "support/qvTestFixtures.h"
#include "support/qvUiWait.h"

namespace gifProgramTest {

namespace fs = std::filesystem;
using namespace qv;

// Finder for answerWhenShown: returns the active modal QFileDialog while it is visible, and null
// otherwise.
QWidget* shownGifFileDialog() {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    return dialog != nullptr && dialog->isVisible() ? dialog : nullptr;
}

// Fills in a Qt file dialog as a user would. When a type description is given, it selects each
// name filter starting with it, so the last match wins. It then types the name into the child line
// edit named fileNameEdit and presses Return. A window that is not a QFileDialog, or has no such
// edit, is left untouched.
void answerGifFileDialog(QWidget* window, const std::string& fileName, const QString& typeDescription = {}) {
    auto* dialog = qobject_cast<QFileDialog*>(window);
    if (dialog == nullptr) return;
    if (!typeDescription.isEmpty())
        for (const QString& filter : dialog->nameFilters())
            if (filter.startsWith(typeDescription)) dialog->selectNameFilter(filter);
    auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
    if (name == nullptr) return;
    name->setText(QString::fromStdString(fileName));
    QTest::keyClick(name, Qt::Key_Return);
}

// Returns the whole file as text; a file that cannot be opened gives an empty string.
std::string gifText(const std::string& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Milliseconds per image from gifsicle --info.
std::vector<int32_t> gifsicleDelaysOf(const std::string& info) {
    // Each '+ image #' line opens a new entry at 0, and a later 'delay ' line sets the newest
    // entry. Seconds are rounded to milliseconds, so 'delay 0.15s' gives 150. A delay line before
    // any image is ignored, and an image without one keeps 0.
    std::vector<int32_t> delays;
    std::istringstream lines(info);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.find("+ image #") != std::string::npos) delays.push_back(0);
        const size_t at = line.find("delay ");
        if (at != std::string::npos && !delays.empty()) {
            double seconds = 0;
            std::sscanf(line.c_str() + at + 6, "%lfs", &seconds);
            delays.back() = int32_t(seconds * 1000 + 0.5);
        }
    }
    return delays;
}

// What the program holds of an opened animation: each frame's colours
// (0xFF000000 for the transparent index) and the delays.
struct TOpenedAnimation {
    // Frame size in pixels, taken from the project.
    int32_t width = 0, height = 0;
    // One row-major colour vector per frame, in frame order.
    std::vector<std::vector<uint32_t>> frames;
    // One delay per frame, copied from project.delays.
    std::vector<int32_t> delays;
};

// Marks a transparent pixel in both the program's frames and the peers' frames, so the two can be
// compared directly.
constexpr uint32_t kGifClear = 0xFF000000u;

// Reads frames 1 to the frame count from the active layer's indexed plane. A pixel whose index
// equals the layer's transparent colour becomes kGifClear; others take their colour from
// qvtest::colourAt. project.delays is indexed from 1, like the frames.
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
                                      ? kGifClear
                                      : qvtest::colourAt(frame, x, y));
        seen.frames.push_back(colours);
        seen.delays.push_back(project.delays[size_t(f)]);
    }
    return seen;
}

class TGifInTheProgram : public qvtest::TMainWindowProgramTest {
protected:
    TGifInTheProgram() : TMainWindowProgramTest("qv_gif") {}
    void SetUp() override {
        TMainWindowProgramTest::SetUp();
        // Uses the first python3 that can import PIL.Image, trying /usr/bin/python3 before the one
        // found by findProgram. An empty candidate is passed over.
        for (const std::string& candidate : {std::string("/usr/bin/python3"), qvtest::findProgram("python3")})
            if (FPython.empty() && !candidate.empty() &&
                qvtest::runProgram(candidate, {"-c", "import PIL.Image"}) == 0)
                FPython = candidate;
        FConvert = qvtest::findProgram("convert");
        FGifsicle = qvtest::findProgram("gifsicle");
        // Without all three peers, the test is skipped rather than failed.
        if (FPython.empty() || FConvert.empty() || FGifsicle.empty())
            GTEST_SKIP() << "PIL, ImageMagick or gifsicle is not installed";
        FScript = qvtest::fixtureFile("images/peer_gif.py");
        // The picture the program starts with.
        QImage start(8, 8, QImage::Format_Indexed8);
        start.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
        start.fill(0);
        ASSERT_TRUE(start.save(QString::fromStdString(FPicture), "PNG"));
        // PIL's animation (a local table per frame), then gifsicle's with
        // disposal 2 and transparency.
        std::string spec = "{\"width\": 40, \"height\": 24, \"durations\": [80, 150, 60, 300], \"frames\": [";
        for (int f = 0; f < 4; ++f) {
            spec += std::string(f ? "," : "") + "{\"rgb\": [";
            for (int y = 0; y < 24; ++y)
                for (int x = 0; x < 40; ++x) {
                    // The background index c cycles 0 to 3 over 5 by 4 tiles. A 10 by 10 square
                    // with index 4 + f starts at x = 3 + 6 * f, so it moves 6 pixels right per
                    // frame. Each index maps to one RGB triple; e.g. c = 0 gives [0, 20, 150] and
                    // c = 4 gives [244, 176, 42].
                    int c = ((x / 5) + (y / 4)) % 4;
                    if (x >= 3 + 6 * f && x < 13 + 6 * f && y >= 5 && y < 15) c = 4 + f;
                    spec += std::string(x || y ? "," : "") + "[" + std::to_string((c * 61) & 255) + "," +
                            std::to_string((c * 103 + 20) & 255) + "," +
                            std::to_string((c * 37 + 150) & 255) + "]";
                }
            spec += "]}";
        }
        spec += "]}";
        std::ofstream(path("pil.json")) << spec;
        // The PIL script writes pil.gif. gifsicle then rewrites it as peer.gif with background
        // disposal and -O2 optimization, the file the program loads.
        ASSERT_EQ(qvtest::runProgram(FPython, {FScript, "pil-save", path("pil.json"), path("pil.gif")}), 0);
        ASSERT_EQ(qvtest::runProgram(FGifsicle, {"--disposal", "background", "-O2", path("pil.gif"), "-o",
                                                 path("peer.gif")}),
                  0);
    }

    // Every test file lives in the fixture's folder FFolder.
    std::string path(const std::string& name) const { return (FFolder / name).string(); }

    // A peer's composed frames as colours (kGifClear where transparent).
    std::vector<std::vector<uint32_t>> peerFrames(bool pil, const std::string& file, size_t count) {
        std::vector<std::vector<uint32_t>> frames;
        for (size_t i = 0; i < count; ++i) {
            const std::string name = pil ? file + ".pil." + std::to_string(i) + ".rgba"
                                         : file + ".im-" + std::to_string(i) + ".rgba";
            // At the first index, the peer writes every frame at once. The PIL script writes them
            // to file.pil.N.rgba, and ImageMagick writes them with -coalesce and +adjoin to
            // file.im-N.rgba as raw 8-bit RGBA. If the tool fails, the empty result makes the
            // caller's size check fail.
            if (i == 0) {
                const int made =
                    pil ? qvtest::runProgram(FPython, {FScript, "pil-frames", file, file + ".pil"})
                        : qvtest::runProgram(FConvert, {file, "-coalesce", "-depth", "8", "+adjoin",
                                                        "RGBA:" + file + ".im-%d.rgba"});
                if (made != 0) return frames;
            }
            const std::vector<uint8_t> rgba = qvtest::readFileBytes(name);
            std::vector<uint32_t> colours;
            // Four bytes per pixel: alpha 0 becomes kGifClear, and any other alpha gives 0xRRGGBB
            // with the top byte zero.
            for (size_t k = 0; k + 3 < rgba.size(); k += 4)
                colours.push_back(rgba[k + 3] == 0
                                      ? kGifClear
                                      : uint32_t(rgba[k]) << 16 | uint32_t(rgba[k + 1]) << 8 | rgba[k + 2]);
            frames.push_back(colours);
        }
        return frames;
    }

    // Paths of the three peer programs and the fixture script, set in SetUp.
    std::string FPython, FConvert, FGifsicle, FScript;
};

TEST_F(TGifInTheProgram, aPeerAnimationOpensFromTheFileMenuAndSavesAsGifAgain) {
    // The values are gathered inside the program run and checked after it returns. An early return
    // leaves opened empty, which the frame-count assertion then reports.
    TOpenedAnimation opened;
    TOpenedAnimation reopened;
    int32_t loopCount = 0;
    bool filtersListGif = false;
    bool saved = false;
    const std::string savedFile = path("saved.gif");
    EXPECT_EQ(
        runWithPicture([&](TMainForm& form) {
            // The read filter must list *.gif, and the write filter must offer the 'GIF -
            // Compuserve' type that the save below selects.
            const std::string& filter = getFileAccessorManager()->animationReadFileFilter();
            filtersListGif = filter.find("*.gif") != std::string::npos &&
                             getFileAccessorManager()->animationWriteFileFilter().find("GIF - Compuserve") !=
                                 std::string::npos;
            const int32_t before = getProjectManager()->getCount();
            const std::string file = path("peer.gif");
            // The file dialog's answer is armed before the menu entry is chosen. The load counts
            // as done once the project manager holds one more project.
            qvtest::answerWhenShown(&form, shownGifFileDialog,
                                    [file](QWidget* dialog) { answerGifFileDialog(dialog, file); });
            EXPECT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miFile", "miLoadAnimation"}));
            if (!qvtest::waitUntil([&] { return getProjectManager()->getCount() == before + 1; }, 20000))
                return;
            qvtest::waitFor(200);
            TProject* project = getCurrentProject();
            if (project == nullptr) return;
            opened = openedAnimation(*project);
            // The loop count is kept for comparison with what gifsicle and PIL read from the saved
            // file.
            loopCount = project->getProjectSettings().getGifLoopCount();

            // Both answers are armed before Save Animation As: first the file dialog with the GIF
            // type, then the export settings dialog, accepted as it opens.
            qvtest::answerWhenShown(&form, shownGifFileDialog, [savedFile](QWidget* dialog) {
                answerGifFileDialog(dialog, savedFile, QStringLiteral("GIF - Compuserve"));
            });
            qvtest::answerWhenShown(
                &form,
                [] { return qobject_cast<TDlgFrameExportSettings*>(QApplication::activeModalWidget()); },
                [](QWidget* window) {
                    if (auto* dialog = qobject_cast<TDlgFrameExportSettings*>(window))
                        QTest::mouseClick(dialog->OkBtn, Qt::LeftButton);
                });
            EXPECT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miFile", "miSaveAnimationAs"}));
            // The save counts as done once the file exists; a further 300 ms passes before the
            // project is read again.
            saved = qvtest::waitUntil([&] { return fs::exists(savedFile); }, 20000);
            qvtest::waitFor(300);
            // reopened is read from the same project in memory after saving, not from the saved
            // file; the PIL frames are checked against it.
            reopened = openedAnimation(*project);
        }),
        0);
    EXPECT_TRUE(filtersListGif);
    ASSERT_EQ(opened.frames.size(), 4u);
    ASSERT_EQ(opened.width, 40);
    // The frames ImageMagick composes, and the delays gifsicle reports.
    const auto coalesced = peerFrames(false, path("peer.gif"), 4);
    ASSERT_EQ(coalesced.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(opened.frames[i], coalesced[i]) << "frame " << i + 1;
    // The delays must match both gifsicle's report and the durations written into the spec.
    ASSERT_EQ(qvtest::runProgramToFile(FGifsicle, {"--info", path("peer.gif")}, path("peer.info")), 0);
    EXPECT_EQ(opened.delays, gifsicleDelaysOf(gifText(path("peer.info"))));
    EXPECT_EQ(opened.delays, (std::vector<int32_t>{80, 150, 60, 300}));

    // Saved again: gifsicle and PIL read the frames, delays and loop count.
    ASSERT_TRUE(saved);
    ASSERT_EQ(qvtest::runProgramToFile(FGifsicle, {"--info", savedFile}, savedFile + ".info"), 0);
    const std::string info = gifText(savedFile + ".info");
    // gifsicle's info for the saved file must name four images and the loop count that the project
    // held.
    EXPECT_NE(info.find("4 images"), std::string::npos) << info;
    EXPECT_NE(info.find("loop count " + std::to_string(loopCount)), std::string::npos) << info;
    EXPECT_EQ(gifsicleDelaysOf(info), opened.delays);
    // PIL's frames of the saved file must equal the program's frames after saving. The script's
    // .pil.loop file must hold the same loop count followed by a newline.
    const auto pil = peerFrames(true, savedFile, 4);
    ASSERT_EQ(pil.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(pil[i], reopened.frames[i]) << "frame " << i + 1;
    EXPECT_EQ(gifText(savedFile + ".pil.loop"), std::to_string(loopCount) + "\n");
}

// The main window with the peer animation open on a real X display
// (scripts/screenshots.sh): the picture goes to QV_SCREENSHOT_DIR as
// "mainwindow-gif.png".
class TScreenshotGif : public TGifInTheProgram {};

TEST_F(TScreenshotGif, anOpenedAnimatedGifShowsItsFirstFrame) {
    // The screenshot is taken only on the xcb platform; any other platform skips the test.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X display (platform " << QGuiApplication::platformName().toStdString()
                     << ")";
    bool shown = false;
    EXPECT_EQ(runWithPicture([&](TMainForm& form) {
                  // A fixed window size gives the screenshot the same layout each run.
                  form.resize(1100, 700);
                  const int32_t before = getProjectManager()->getCount();
                  const std::string file = path("peer.gif");
                  qvtest::answerWhenShown(&form, shownGifFileDialog,
                                          [file](QWidget* dialog) { answerGifFileDialog(dialog, file); });
                  EXPECT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miFile", "miLoadAnimation"}));
                  shown =
                      qvtest::waitUntil([&] { return getProjectManager()->getCount() == before + 1; }, 20000);
                  qvtest::waitFor(500);
                  // grabWindow(0) captures the whole primary screen. The picture goes to
                  // QV_SCREENSHOT_DIR if it is set, or else to the current directory, and the
                  // folder is created if it is missing.
                  const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
                  const QString folder = qEnvironmentVariableIsSet("QV_SCREENSHOT_DIR")
                                             ? qEnvironmentVariable("QV_SCREENSHOT_DIR")
                                             : QDir::currentPath();
                  QDir().mkpath(folder);
                  screen.save(QDir(folder).filePath("mainwindow-gif.png"));
              }),
              0);
    EXPECT_TRUE(shown);
}

} // namespace gifProgramTest
