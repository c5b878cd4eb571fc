// Format plug-ins in the whole program: this test program runs from a folder
// of its own whose "plugins" folder holds the test plug-ins (see
// CMakeLists.txt), as the editor's does. Their formats are offered by File >
// Load Image and File > Load Animation; a file of the image format opens as a
// project with its pixels and palette, is saved through File > Save Image As
// in that format, and a file of the animation format opens with its frames
// and delays.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QTest>

#include <cstdint>
#include <filesystem>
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
#include "support/qvTestFolders.h"
#include "support/qvUiWait.h"

namespace fileIoPluginProgramTest {

namespace fs = std::filesystem;
using namespace qv;

// Every test picture is 7 x 5, so each frame holds 35 indexes.
constexpr int32_t kWidth = 7;
constexpr int32_t kHeight = 5;

QWidget* shownFileDialog() {
    // This is the condition answerWhenShown polls. It yields the active modal widget only when
    // that widget is a file dialog and already visible, and null otherwise.
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    return dialog != nullptr && dialog->isVisible() ? dialog : nullptr;
}

// Notes the dialog's file types, chooses the one that starts with the
// description (when given), then enters the name.
void answerFileDialog(QWidget* window, const std::string& fileName, QStringList& offered,
                      const QString& typeDescription = {}) {
    auto* dialog = qobject_cast<QFileDialog*>(window);
    if (dialog == nullptr) return;
    // The offered types are kept before anything is entered, so the test can check them after the
    // dialog closes. Every filter starting with the description is selected in turn, so the last
    // such filter ends up selected.
    offered = dialog->nameFilters();
    if (!typeDescription.isEmpty())
        for (const QString& filter : dialog->nameFilters())
            if (filter.startsWith(typeDescription)) dialog->selectNameFilter(filter);
    // The file-name edit is found by its object name; if it is missing, nothing is entered. Return
    // then accepts the dialog as a typed name would.
    auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
    if (name == nullptr) return;
    name->setText(QString::fromStdString(fileName));
    QTest::keyClick(name, Qt::Key_Return);
}

bool offers(const QStringList& filters, const QString& description) {
    // A filter is matched by its start, because the dialog's filter text can carry file patterns
    // after the description.
    for (const QString& filter : filters)
        if (filter.startsWith(description)) return true;
    return false;
}

void putLe32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

// The test plug-in's layout: header, then per frame delay, palette, pixels.
std::vector<uint8_t> rawFile(int32_t frames, bool alpha, const std::vector<std::vector<uint8_t>>& pixels,
                             const std::vector<std::vector<uint8_t>>& rgb,
                             const std::vector<uint16_t>& delays) {
    // The file is built as the plug-in reads it: kWidth x kHeight, transparent -1, and the first
    // `frames` entries of each vector. No alpha blocks are written; the callers shown pass false.
    std::vector<uint8_t> out = {'Q', 'V', 'R', 'W'};
    putLe32(out, kWidth);
    putLe32(out, kHeight);
    putLe32(out, uint32_t(frames));
    // This writes -1, that is FF FF FF FF, which the plug-in reads back as -1.
    putLe32(out, uint32_t(-1));
    out.push_back(alpha ? 1 : 0);
    for (int32_t f = 0; f < frames; ++f) {
        out.push_back(uint8_t(delays[size_t(f)]));
        out.push_back(uint8_t(delays[size_t(f)] >> 8));
        out.insert(out.end(), rgb[size_t(f)].begin(), rgb[size_t(f)].end());
        out.insert(out.end(), pixels[size_t(f)].begin(), pixels[size_t(f)].end());
    }
    return out;
}

std::vector<uint8_t> pattern(int32_t seed, size_t n) {
    // The bytes are fixed per seed and lie in 0..250. Seed 0 starts 3, 40, 77 and seed 1 starts
    // 14, 51, 88, so each frame and palette differs from the others.
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i)
        bytes[i] = uint8_t((i * 37 + size_t(seed) * 11 + 3) % 251);
    return bytes;
}

std::vector<uint8_t> indexesOf(const TFrame& frame) {
    // Indexes are read row by row, left to right, which is the order the file stores them, so the
    // result compares directly with a pattern.
    std::vector<uint8_t> result;
    for (int32_t y = 0; y < frame.getHeight(); ++y)
        for (int32_t x = 0; x < frame.getWidth(); ++x)
            result.push_back(frame.getPixel(x, y));
    return result;
}

std::vector<uint8_t> rgbOf(const TFrame& frame) {
    // Three bytes are taken per colour table entry, in red, green, blue order, matching the file's
    // 768-byte palette.
    std::vector<uint8_t> rgb;
    for (const TRGBTableEntry& e : *frame.getRgbTablePtr()) {
        rgb.push_back(e.red);
        rgb.push_back(e.green);
        rgb.push_back(e.blue);
    }
    return rgb;
}

class TFileIoPluginsInTheProgram : public qvtest::TMainWindowProgramTest {
protected:
    TFileIoPluginsInTheProgram() : TMainWindowProgramTest("qv_plugin_program") {}
    void SetUp() override {
        TMainWindowProgramTest::SetUp();
        // An 8 x 8 two-colour indexed PNG, filled with index 0, is written to FPicture.
        QImage start(8, 8, QImage::Format_Indexed8);
        start.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
        start.fill(0);
        ASSERT_TRUE(start.save(QString::fromStdString(FPicture), "PNG"));
        for (int32_t f = 0; f < 3; ++f) {
            FPixels.push_back(pattern(f, size_t(kWidth) * kHeight));
            FRgb.push_back(pattern(f + 10, 768));
        }
        // The pixels use seeds 0 to 2 and the palettes seeds 10 to 12. The delays end with 65535,
        // the largest a uint16 holds. picture.qvtr receives only frame one; moving.qvta receives
        // all three.
        FDelays = {40, 250, 65535};
        qvtest::writeWholeFile(path("picture.qvtr"), rawFile(1, false, FPixels, FRgb, FDelays));
        qvtest::writeWholeFile(path("moving.qvta"), rawFile(3, false, FPixels, FRgb, FDelays));
    }
    std::string path(const std::string& name) const { return (FFolder / name).string(); }

    std::vector<std::vector<uint8_t>> FPixels, FRgb;
    std::vector<uint16_t> FDelays;
};

TEST_F(TFileIoPluginsInTheProgram, theFileMenuOffersOpensAndSavesThePluginFormats) {
    QStringList imageTypes, animationTypes, saveTypes;
    bool imageOpened = false, animationOpened = false, saved = false;
    std::vector<uint8_t> imageIndexes, imageRgb;
    std::vector<std::vector<uint8_t>> frameIndexes, frameRgb;
    std::vector<uint16_t> delays;
    std::string animationType;
    EXPECT_EQ(
        runWithPicture([&](TMainForm& form) {
            // An empty text means every plug-in in the program's plugins folder loaded.
            EXPECT_EQ(getFileAccessorManager()->getPluginLoadErrors(), "");
            // File > Load Image.
            int32_t before = getProjectManager()->getCount();
            const std::string picture = path("picture.qvtr");
            // The handler is registered before the menu entry is chosen, so it is already waiting
            // when the modal file dialog opens.
            qvtest::answerWhenShown(&form, shownFileDialog,
                                    [&](QWidget* dialog) { answerFileDialog(dialog, picture, imageTypes); });
            EXPECT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miFile", "miLoadImage"}));
            // Opening counts as done when the project count rises by one within 20000 ms. The 200
            // ms wait comes before the new project is read.
            imageOpened =
                qvtest::waitUntil([&] { return getProjectManager()->getCount() == before + 1; }, 20000);
            qvtest::waitFor(200);
            if (imageOpened) {
                TProject& project = *getCurrentProject();
                // The selected indexed plane of the opened picture is compared later with frame
                // one.
                const TFrame& frame = *project.getSelectedFramePlane(TFrameContainerType::fctIndexedColor);
                imageIndexes = indexesOf(frame);
                imageRgb = rgbOf(frame);

                // File > Save Image As, in the plug-in's format.
                const std::string copy = path("copy.qvtr");
                qvtest::answerWhenShown(&form, shownFileDialog, [&](QWidget* dialog) {
                    // The plug-in's type is chosen by its description in the save dialog.
                    answerFileDialog(dialog, copy, saveTypes, QStringLiteral("Test raw image (plug-in)"));
                });
                // The export settings dialog that follows the file dialog is confirmed with OK.
                qvtest::answerWhenShown(
                    &form,
                    [] { return qobject_cast<TDlgFrameExportSettings*>(QApplication::activeModalWidget()); },
                    [](QWidget* window) {
                        if (auto* dialog = qobject_cast<TDlgFrameExportSettings*>(window))
                            QTest::mouseClick(dialog->OkBtn, Qt::LeftButton);
                    });
                EXPECT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miFile", "miSaveImageAs"}));
                // Saving counts as done once the copy exists on disk.
                saved = qvtest::waitUntil([&] { return fs::exists(copy); }, 20000);
                qvtest::waitFor(200);
            }

            // File > Load Animation.
            before = getProjectManager()->getCount();
            const std::string moving = path("moving.qvta");
            qvtest::answerWhenShown(&form, shownFileDialog, [&](QWidget* dialog) {
                answerFileDialog(dialog, moving, animationTypes);
            });
            EXPECT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miFile", "miLoadAnimation"}));
            animationOpened =
                qvtest::waitUntil([&] { return getProjectManager()->getCount() == before + 1; }, 20000);
            qvtest::waitFor(200);
            if (animationOpened) {
                TProject& project = *getCurrentProject();
                animationType = project.animationFileType;
                const TFramePlanes& planes = *project.getLayerStack().getActiveLayer()->getFramePlanes();
                // Frames are numbered from 1 to the frame count, and project.delays is indexed by
                // the same numbers.
                for (int32_t f = 1; f <= project.getFrameCount(); ++f) {
                    const TFrame& frame = *planes.getFrame(TFrameContainerType::fctIndexedColor, f);
                    frameIndexes.push_back(indexesOf(frame));
                    frameRgb.push_back(rgbOf(frame));
                    delays.push_back(project.delays[size_t(f)]);
                }
            }
        }),
        0);
    EXPECT_TRUE(offers(imageTypes, "Test raw image (plug-in)")) << imageTypes.join("; ").toStdString();
    EXPECT_TRUE(offers(saveTypes, "Test raw image (plug-in)")) << saveTypes.join("; ").toStdString();
    EXPECT_TRUE(offers(animationTypes, "Test raw animation (plug-in)"))
        << animationTypes.join("; ").toStdString();
    // These checks run after runWithPicture has returned, using what its callback gathered.
    ASSERT_TRUE(imageOpened);
    EXPECT_EQ(imageIndexes, FPixels[0]);
    EXPECT_EQ(imageRgb, FRgb[0]);
    // The saved file is the opened picture in the plug-in's layout.
    ASSERT_TRUE(saved);
    const std::vector<uint8_t> written = qvtest::readFileBytes(path("copy.qvtr"));
    // The copy must hold at least the header (21), one delay (2), the palette (768) and 35
    // indexes.
    ASSERT_GE(written.size(), 21u + 2 + 768 + FPixels[0].size());
    // The palette starts at 21 + 2 = 23, and the indexes at 23 + 768 = 791.
    EXPECT_EQ(std::vector<uint8_t>(written.begin() + 23, written.begin() + 23 + 768), FRgb[0]);
    EXPECT_EQ(
        std::vector<uint8_t>(written.begin() + 23 + 768, written.begin() + 23 + 768 + FPixels[0].size()),
        FPixels[0]);
    ASSERT_TRUE(animationOpened);
    // This is the type id the animation build of the plug-in reports.
    EXPECT_EQ(animationType, "qvtestanim");
    ASSERT_EQ(frameIndexes.size(), 3u);
    for (size_t f = 0; f < 3; ++f) {
        EXPECT_EQ(frameIndexes[f], FPixels[f]) << "frame " << f + 1;
        EXPECT_EQ(frameRgb[f], FRgb[f]) << "frame " << f + 1;
        EXPECT_EQ(delays[f], FDelays[f]) << "frame " << f + 1;
    }
}

} // namespace fileIoPluginProgramTest
