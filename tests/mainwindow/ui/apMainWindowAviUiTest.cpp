// AVI videos in the whole program: a video that ffmpeg made opens through
// File > Load Animation (the file dialog answered) as its frames and delays,
// and File > Save Animation As in the "AVI - Microsoft Video" type asks for
// the compressor in the compression dialog and writes a video that ffmpeg
// decodes to the same frames at the same rate.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "fileio/ui/apDlgAviCompressor.h"
#include "mainwindow/ui/apDlgFrameExportSettings.h"
#include "mainwindow/ui/apMainForm.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "platform/apAviCompressOptions.h"
#include "platform/apAviFile.h"
#include "projectfile/prProjectManager.h"
#include "support/qvImageFormatTest.h"
#include "support/qvMainWindowProgramTest.h"
#include "support/qvMenuDriver.h"
#include "support/qvPeerProgram.h"
#include "support/qvUiWait.h"

namespace aviProgramTest {

namespace fs = std::filesystem;
using namespace qv;

// Serves as the finder for answerWhenShown: it yields the active modal widget only when it is a
// QFileDialog that is already visible, and null for any other modal window or when none is open.
QWidget* shownFileDialog() {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    return dialog != nullptr && dialog->isVisible() ? dialog : nullptr;
}

// Answers a QFileDialog the way a user would: it selects the wanted type when a description is
// given, types the file name into the dialog's "fileNameEdit" line edit and presses Return. A
// window that is not a file dialog, or a dialog without that child, is left untouched.
void answerFileDialog(QWidget* window, const std::string& fileName, const QString& typeDescription = {}) {
    auto* dialog = qobject_cast<QFileDialog*>(window);
    if (dialog == nullptr) return;
    // An empty description keeps the dialog's current type. Requiring " (" right after the
    // description means only an entry of the form "AVI - Microsoft Video (...)" matches, not a
    // longer type name that merely begins with the same words.
    if (!typeDescription.isEmpty())
        for (const QString& filter : dialog->nameFilters())
            if (filter.startsWith(typeDescription + QStringLiteral(" ("))) dialog->selectNameFilter(filter);
    auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
    if (name == nullptr) return;
    name->setText(QString::fromStdString(fileName));
    QTest::keyClick(name, Qt::Key_Return);
}

// Generic answer for a modal dialog of type T. The finder casts the active modal widget to T, and
// the handler casts the window it is given back to T, relying on answerWhenShown passing in the
// window that the finder returned.
template <typename T> void answerDialog(QObject* owner, std::function<void(T&)> answer) {
    qvtest::answerWhenShown(
        owner, [] { return qobject_cast<T*>(QApplication::activeModalWidget()); },
        [answer](QWidget* window) { answer(*static_cast<T*>(window)); });
}

// Tells whether an FFV1 compressor is registered. The final check uses it to decide which
// compressor the compression dialog could have kept.
bool availableFfv1() {
    return findAviCompressor(aviFourCC('F', 'F', 'V', '1')) != nullptr;
}

// The frames of the current project as RGB bytes, one after another.
std::vector<uint8_t> projectRgb(TProject& project) {
    std::vector<uint8_t> rgb;
    const TProjectLayer& layer = *project.getLayerStack().getActiveLayer();
    // Frames are numbered from 1, so the loop runs up to and including getFrameCount. The 4-frame
    // 12 x 8 video gives 4 * 8 * 12 * 3 = 1152 bytes.
    for (int32_t f = 1; f <= project.getFrameCount(); ++f) {
        const TFrame& frame = *layer.getFramePlanes()->getFrame(TFrameContainerType::fctIndexedColor, f);
        for (int32_t y = 0; y < frame.getHeight(); ++y)
            for (int32_t x = 0; x < frame.getWidth(); ++x) {
                // The colour is split as red in bits 16-23, green in bits 8-15 and blue in bits
                // 0-7. That matches ffmpeg's rgb24 byte order, so the result compares directly
                // with FSource.
                const uint32_t c = qvtest::colourAt(frame, x, y);
                rgb.push_back(uint8_t(c >> 16));
                rgb.push_back(uint8_t(c >> 8));
                rgb.push_back(uint8_t(c));
            }
    }
    return rgb;
}

class TAviInTheProgram : public qvtest::TMainWindowProgramTest {
protected:
    TAviInTheProgram() : TMainWindowProgramTest("qv_avi") {}
    void SetUp() override {
        TMainWindowProgramTest::SetUp();
        FFfmpeg = qvtest::findProgram("ffmpeg");
        // Without ffmpeg the input video can neither be made nor the saved one checked, so the
        // test is skipped rather than failed.
        if (FFfmpeg.empty()) GTEST_SKIP() << "ffmpeg is not installed";
        // The start picture and a video of 4 frames of 12 x 8 at 20 frames a second.
        QImage start(4, 4, QImage::Format_Indexed8);
        start.setColorTable({qRgb(200, 0, 0), qRgb(0, 0, 0)});
        start.fill(0);
        ASSERT_TRUE(start.save(QString::fromStdString(FPicture), "PNG"));
        std::vector<uint8_t> rgb;
        for (int f = 0; f < 4; ++f)
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 12; ++x) {
                    // Stripes two pixels wide shift by one column per frame. At f = 0, columns 0-1
                    // and 4-5 are lit; at f = 1, (x + 1) % 4 < 2 lights columns 0, 3, 4, 7 and so
                    // on. Unlit red grows by 20 per frame and blue by 30 per row, so the frames
                    // and rows all differ.
                    const bool on = (x + f) % 4 < 2;
                    rgb.push_back(on ? 250 : uint8_t(20 * f));
                    rgb.push_back(on ? 200 : 40);
                    rgb.push_back(uint8_t(y * 30));
                }
        qvtest::writeFileBytes(path("source.rgb"), rgb);
        // The rgb24 bytes become an uncompressed bgr24 AVI at 20 frames a second. No lossy step is
        // involved, so a correct reader returns exactly FSource.
        ASSERT_EQ(qvtest::runProgram(FFfmpeg, {"-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "rgb24",
                                               "-s", "12x8", "-r", "20", "-i", path("source.rgb"), "-c:v",
                                               "rawvideo", "-pix_fmt", "bgr24", path("walk.avi")}),
                  0);
        FSource = rgb;
    }
    std::string path(const std::string& name) const { return (FFolder / name).string(); }
    // Decodes any video to rgb24 in a sibling file with a ".rgb" suffix. A failed ffmpeg run
    // returns an empty vector, which then fails the comparison with FSource.
    std::vector<uint8_t> ffmpegDecode(const std::string& file) {
        const std::string out = file + ".rgb";
        if (qvtest::runProgram(
                FFfmpeg, {"-v", "error", "-y", "-i", file, "-f", "rawvideo", "-pix_fmt", "rgb24", out}) != 0)
            return {};
        return qvtest::readFileBytes(out);
    }

    std::string FFfmpeg;
    std::vector<uint8_t> FSource;
};

TEST_F(TAviInTheProgram, aVideoOpensFromTheMenuAndIsSavedBackThroughTheCompressionDialog) {
    std::vector<uint8_t> opened;
    std::vector<int32_t> delays;
    int32_t width = 0, height = 0;
    int compressionDialogs = 0;
    uint32_t keptCompressor = 0;
    bool saved = false;
    const std::string video = path("walk.avi");
    const std::string savedVideo = path("saved.avi");
    EXPECT_EQ(
        runWithPicture([&](TMainForm& form) {
            // The load is detected by the project count growing by one. If that does not happen
            // within 20 s, the lambda returns early and the later checks fail against their empty
            // defaults.
            const int32_t before = getProjectManager()->getCount();
            qvtest::answerWhenShown(&form, shownFileDialog,
                                    [video](QWidget* dialog) { answerFileDialog(dialog, video); });
            EXPECT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miFile", "miLoadAnimation"}));
            if (!qvtest::waitUntil([&] { return getProjectManager()->getCount() == before + 1; }, 20000))
                return;
            qvtest::waitFor(200);
            TProject* project = getCurrentProject();
            ASSERT_NE(project, nullptr);
            width = project->getWidth();
            height = project->getHeight();
            opened = projectRgb(*project);
            // Delays are indexed by frame number from 1. At 20 frames a second each one is
            // expected to be 1000 / 20 = 50.
            for (int32_t f = 1; f <= project->getFrameCount(); ++f)
                delays.push_back(project->delays[size_t(f)]);

            // Saved back as AVI, FFV1 chosen in the compression dialog.
            qvtest::answerWhenShown(&form, shownFileDialog, [savedVideo](QWidget* dialog) {
                answerFileDialog(dialog, savedVideo, QStringLiteral("AVI - Microsoft Video"));
            });
            answerDialog<TDlgFrameExportSettings>(&form, [](TDlgFrameExportSettings& dialog) {
                QTest::mouseClick(dialog.OkBtn, Qt::LeftButton);
            });
            answerDialog<TDlgAviCompressor>(&form, [&compressionDialogs](TDlgAviCompressor& dialog) {
                ++compressionDialogs;
                // The combo box holds FourCC codes as item data. FFV1 is chosen when it is listed;
                // otherwise index 0 is taken, which the final check expects to be 'DIB '.
                const int ffv1 =
                    dialog.ComboBoxCompressor->findData(QVariant(uint(aviFourCC('F', 'F', 'V', '1'))));
                dialog.ComboBoxCompressor->setCurrentIndex(ffv1 >= 0 ? ffv1 : 0);
                QTest::mouseClick(dialog.OkBtn, Qt::LeftButton);
            });
            EXPECT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miFile", "miSaveAnimationAs"}));
            saved = qvtest::waitUntil([&] { return fs::exists(savedVideo); }, 20000);
            qvtest::waitFor(300);
            // The project records the chosen compressor in its AVI options, and this value is what
            // the check compares against.
            keptCompressor = project->AviCompressOptions.fccHandler;
        }),
        0);
    EXPECT_EQ(width, 12);
    EXPECT_EQ(height, 8);
    EXPECT_EQ(opened, FSource);
    EXPECT_EQ(delays, (std::vector<int32_t>{50, 50, 50, 50}));
    ASSERT_TRUE(saved);
    // A single save should ask for the compressor exactly once.
    EXPECT_EQ(compressionDialogs, 1);
    EXPECT_EQ(keptCompressor,
              availableFfv1() ? aviFourCC('F', 'F', 'V', '1') : aviFourCC('D', 'I', 'B', ' '));
    // Lossless: ffmpeg decodes the saved video to the frames that were opened.
    EXPECT_EQ(ffmpegDecode(savedVideo), FSource);
}

} // namespace aviProgramTest
