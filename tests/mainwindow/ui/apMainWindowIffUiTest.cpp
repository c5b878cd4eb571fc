// Amiga IFF files in the whole program: an ILBM picture with a colour range
// opened through File > Load Image has its indexes, colours and the range
// as a cycling gradient; saved through File > Save Image As in the LBM type
// it reads back the same, range included; an ANIM opened through File >
// Load Animation has every picture and delay of the file.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "fileio/fiFileAccessorManager.h"
#include "fileio/fiImageFileAccessorLbm.h"
#include "mainwindow/ui/apDlgFrameExportSettings.h"
#include "mainwindow/ui/apMainForm.h"
#include "mainwindow/ui/apMainFormProjects.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "pixeldata/apGradient.h"
#include "pixeldata/apGradientCollection.h"
#include "projectfile/prProjectManager.h"
#include "support/qvIffBuilder.h"
#include "support/qvImageFormatTest.h"
#include "support/qvMainWindowProgramTest.h"
#include "support/qvMenuDriver.h"
#include "support/qvUiWait.h"

namespace iffProgramTest {

namespace fs = std::filesystem;
using namespace qv;

// The predicate for answerWhenShown. Only a QFileDialog that is the active modal widget and
// already visible counts; otherwise it returns null.
QWidget* shownFileDialog() {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    return dialog != nullptr && dialog->isVisible() ? dialog : nullptr;
}

// Answers a file dialog as a user would. It picks the name filter starting with the description
// (the last match wins), types the name into the dialog's fileNameEdit line edit and presses
// Return. It does nothing when the window is not a QFileDialog or has no such line edit.
void answerFileDialog(QWidget* window, const std::string& fileName, const QString& typeDescription = {}) {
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

// Reads the frame row by row, one index byte per pixel, so a 19 x 13 frame gives 247 bytes in the
// same order as the generated pictures.
std::vector<uint8_t> indexesOf(const TFrame& frame) {
    std::vector<uint8_t> result;
    for (int32_t y = 0; y < frame.getHeight(); ++y)
        for (int32_t x = 0; x < frame.getWidth(); ++x)
            result.push_back(frame.getPixel(x, y));
    return result;
}

// Turns the CMAP bytes into a table, taking three bytes per colour and setting the fourth field to
// 0. It stops at 256 colours, drops a trailing partial triplet and leaves unfilled entries zero:
// 96 bytes give 32 entries.
TRGBTable8 tableOf(const qvtest::TIffPicture& p) {
    TRGBTable8 table{};
    for (size_t i = 0; i < p.palette.size() / 3 && i < 256; ++i)
        table[i] = TRGBTableEntry{p.palette[3 * i], p.palette[3 * i + 1], p.palette[3 * i + 2], 0};
    return table;
}

// A range gradient of the plane from low to high at the speed, cycling.
bool hasCyclingRange(const TGradientCollection& gradients, int low, int high, int speed) {
    // One gradient has to match on every count: it is a range gradient, its length is high - low +
    // 1 (4 to 9 gives 6), its end slots are low and high, and it has the given speed and cycling
    // turned on.
    for (const auto& g : gradients.getGradients())
        if (g->isRangeGradient() && g->getLength() == high - low + 1 && g->getFirstSlot()->paletteIndex == low &&
            g->getLastSlot()->paletteIndex == high && g->speed == speed && g->cycleEnabled)
            return true;
    return false;
}

class TIffInTheProgram : public qvtest::TMainWindowProgramTest {
protected:
    TIffInTheProgram() : TMainWindowProgramTest("qv_iff") {}
    void SetUp() override {
        TMainWindowProgramTest::SetUp();
        // The picture the program starts with.
        QImage start(8, 8, QImage::Format_Indexed8);
        start.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
        start.fill(0);
        ASSERT_TRUE(start.save(QString::fromStdString(FPicture), "PNG"));
    }
    std::string path(const std::string& name) const { return (FFolder / name).string(); }
};

TEST_F(TIffInTheProgram, picturesAndAnimationsOpenFromTheFileMenuAndPicturesSaveAgain) {
    // The fixed seed makes the random picture and the animation identical on every run.
    std::mt19937 random(1401);
    // An ILBM of 5 planes with one cycling range from 4 to 9 at speed 30.
    const qvtest::TIffPicture picture = qvtest::randomIffPicture(19, 13, 5, random);
    {
        // Builds the ILBM chunks in the order header, colour map, range and body, then wraps them
        // in a FORM of type ILBM.
        qvtest::TIffBytes chunks;
        chunks.chunk("BMHD", qvtest::bitmapHeader(19, 13, 5, 0, 1));
        chunks.chunk("CMAP", picture.palette);
        // The range covers entries 4 to 9, which hasCyclingRange later looks for at speed 30.
        chunks.chunk("CRNG", qvtest::colorRange(30 * 273, 0, 1, 4, 9));
        chunks.chunk("BODY", qvtest::iffBody(picture, 5, false, 0, true));
        qvtest::writeFileBytes(path("picture.iff"), qvtest::TIffBytes::form("ILBM", chunks.bytes));
    }
    // An animation of four pictures.
    qvtest::TIffAnimation animation;
    animation.width = 21;
    animation.height = 9;
    animation.planes = 4;
    animation.pictures.push_back(qvtest::randomIffPicture(21, 9, 4, random));
    // Each later picture copies the one before it and sets 40 random pixels to indexes below 16
    // (four planes). A pixel may be hit twice or keep its old value, so neighbouring pictures
    // differ only slightly.
    for (int k = 1; k < 4; ++k) {
        qvtest::TIffPicture next = animation.pictures.back();
        for (int i = 0; i < 40; ++i)
            next.indexes[random() % next.indexes.size()] = uint8_t(random() % 16);
        animation.pictures.push_back(next);
    }
    // Six jiffy values for four pictures. The expected delays below match 6, 12, 3 and 9 of them.
    animation.jiffies = {0, 6, 12, 3, 9, 6};
    qvtest::writeFileBytes(path("animation.iff"), qvtest::buildAnimation(animation, random));

    // These are filled inside the program run and checked after it returns. An early return leaves
    // them empty or false, which then fails those checks.
    bool filtersListThem = false;
    std::vector<uint8_t> openedIndexes;
    TRGBTable8 openedPalette{};
    bool openedRange = false;
    bool saved = false;
    std::vector<std::vector<uint8_t>> openedFrames;
    std::vector<TRGBTable8> openedFramePalettes;
    std::vector<int32_t> openedDelays;
    const std::string savedFile = path("saved.lbm");
    EXPECT_EQ(
        runWithPicture([&](TMainForm& form) {
            TFileAccessorManager& registry = *getFileAccessorManager();
            // The read filter must list both .lbm and .iff. The write filter must offer the LBM
            // and IFF image types, and the animation filters must read .iff but not offer the IFF
            // animation type for writing.
            filtersListThem = registry.imageReadFileFilter().find("*.lbm") != std::string::npos &&
                              registry.imageReadFileFilter().find("*.iff") != std::string::npos &&
                              registry.imageWriteFileFilter().find("LBM - Deluxe Paint Image") != std::string::npos &&
                              registry.imageWriteFileFilter().find("IFF - Amiga Interchange File Format") !=
                                  std::string::npos &&
                              registry.animationReadFileFilter().find("*.iff") != std::string::npos &&
                              registry.animationWriteFileFilter().find("IFF - Amiga IFF Animation") ==
                                  std::string::npos;

            // File > Load Image.
            int32_t before = getProjectManager()->getCount();
            const std::string pictureFile = path("picture.iff");
            qvtest::answerWhenShown(&form, shownFileDialog,
                                    [pictureFile](QWidget* dialog) { answerFileDialog(dialog, pictureFile); });
            EXPECT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miFile", "miLoadImage"}));
            // Waits up to 20000 ms for one more project. On a timeout the lambda returns, and the
            // later checks fail on empty results.
            if (!qvtest::waitUntil([&] { return getProjectManager()->getCount() == before + 1; }, 20000)) return;
            qvtest::waitFor(200);
            TProject* project = getCurrentProject();
            if (project == nullptr) return;
            const TFrame& frame = *project->getSelectedFramePlane(TFrameContainerType::fctIndexedColor);
            openedIndexes = indexesOf(frame);
            openedPalette = *frame.getRgbTablePtr();
            openedRange = hasCyclingRange(project->getGradients(TFrameContainerType::fctIndexedColor), 4, 9, 30);

            // File > Save Image As, the LBM type.
            qvtest::answerWhenShown(&form, shownFileDialog, [savedFile](QWidget* dialog) {
                answerFileDialog(dialog, savedFile, QStringLiteral("LBM - Deluxe Paint Image"));
            });
            qvtest::answerWhenShown(
                &form, [] { return qobject_cast<TDlgFrameExportSettings*>(QApplication::activeModalWidget()); },
                [](QWidget* window) {
                    if (auto* dialog = qobject_cast<TDlgFrameExportSettings*>(window))
                        QTest::mouseClick(dialog->OkBtn, Qt::LeftButton);
                });
            EXPECT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miFile", "miSaveImageAs"}));
            // Counts as saved only if the file appears within 20 seconds.
            saved = qvtest::waitUntil([&] { return fs::exists(savedFile); }, 20000);
            qvtest::waitFor(200);

            // File > Load Animation.
            before = getProjectManager()->getCount();
            const std::string animationFile = path("animation.iff");
            qvtest::answerWhenShown(&form, shownFileDialog,
                                    [animationFile](QWidget* dialog) { answerFileDialog(dialog, animationFile); });
            EXPECT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miFile", "miLoadAnimation"}));
            if (!qvtest::waitUntil([&] { return getProjectManager()->getCount() == before + 1; }, 20000)) return;
            qvtest::waitFor(200);
            project = getCurrentProject();
            if (project == nullptr) return;
            const TProjectLayer& layer = *project->getLayerStack().getActiveLayer();
            // Frames are numbered from 1 to the frame count, and delays are indexed by the same
            // number.
            for (int32_t f = 1; f <= project->getFrameCount(); ++f) {
                const TFrame& animationFrame = *layer.getFramePlanes()->getFrame(TFrameContainerType::fctIndexedColor, f);
                openedFrames.push_back(indexesOf(animationFrame));
                openedFramePalettes.push_back(*animationFrame.getRgbTablePtr());
                openedDelays.push_back(project->delays[size_t(f)]);
            }
        }),
        0);
    EXPECT_TRUE(filtersListThem);
    EXPECT_EQ(openedIndexes, picture.indexes);
    EXPECT_EQ(openedPalette, tableOf(picture));
    EXPECT_TRUE(openedRange);

    // The saved file: a PBM form with the picture and the range.
    ASSERT_TRUE(saved);
    // An IFF file starts with FORM and a four-byte length, so bytes 8 to 11 hold the form type.
    // Saving as LBM must give PBM here.
    const std::vector<uint8_t> bytes = qvtest::readFileBytes(savedFile);
    ASSERT_GE(bytes.size(), 12u);
    EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 12), "PBM ");
    // Reads the saved file back outside the program with the LBM accessor. The range gradient goes
    // into the fresh project, and the frame is sized from the file information before the pixels
    // are loaded.
    TProject reread;
    TImageFileAccessorLbm reader;
    reader.setProject(&reread);
    reader.setFilename(savedFile);
    ASSERT_EQ(reader.getFileInfo(), "");
    TFrame color;
    ASSERT_TRUE(color.resize(reader.getWidth(), reader.getHeight()));
    ASSERT_EQ(reader.loadImage(&color, nullptr), "");
    EXPECT_EQ(indexesOf(color), picture.indexes);
    EXPECT_TRUE(hasCyclingRange(reread.getGradients(TFrameContainerType::fctIndexedColor), 4, 9, 30));

    // The animation: four frames, the first the first picture; each delay the
    // wait before the next picture (6, 12, 3 and, for the last, the loop's 9
    // sixtieths).
    ASSERT_EQ(openedFrames.size(), 4u);
    for (size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(openedFrames[k], animation.pictures[k].indexes) << k;
        // Every frame is compared with the first picture's palette.
        EXPECT_EQ(openedFramePalettes[k], tableOf(animation.pictures[0])) << k;
    }
    // Each delay is the jiffy count times 100 / 6: 6 gives 100, 12 gives 200, 3 gives 50 and 9
    // gives 150.
    EXPECT_EQ(openedDelays, (std::vector<int32_t>{100, 200, 50, 150}));
}

} // namespace iffProgramTest
