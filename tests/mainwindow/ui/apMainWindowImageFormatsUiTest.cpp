// BMP, PCX and TGA pictures in the whole program: files made by peer
// programs open through File > Load Image with the peer's indexes and
// palette in the project and its colours on the canvas, and a picture saved
// through File > Save Image As in another of these formats decodes in PIL
// to the same pixels.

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

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "canvas/ui/apDrawingAreaFrame.h"
#include "colourui/ui/apDlgColorQuantization.h"
#include "document/project/prProject.h"
#include "fileio/fiFileAccessorManager.h"
#include "mainwindow/ui/apDlgFrameExportSettings.h"
#include "mainwindow/ui/apMainForm.h"
#include "mainwindow/ui/apMainFormProjects.h"
#include "pixeldata/apFrame.h"
#include "projectfile/prProjectManager.h"
#include "support/qvImageFormatTest.h"
#include "support/qvMainWindowProgramTest.h"
#include "support/qvMenuDriver.h"
#include "support/qvPeerProgram.h"
#include "support/qvTestFixtures.h"
#include "support/qvUiWait.h"

namespace imageFormatsProgramTest {

namespace fs = std::filesystem;
using namespace qv;

// The same predicate as for the other file dialogs: a visible QFileDialog that is the active modal
// widget, otherwise null.
QWidget* shownFileDialog() {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    return dialog != nullptr && dialog->isVisible() ? dialog : nullptr;
}

// Chooses the file type whose entry names the description, then puts the
// name into the dialog and confirms it with Return.
void answerFileDialog(QWidget* window, const std::string& fileName, const QString& typeDescription = {}) {
    // When several filters start with the description, the last one selected in the loop wins.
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

// Confirms the export settings that Save Image As asks for with OK.
void confirmExportSettingsWhenShown(QObject* owner) {
    // Must be registered before Save Image As is chosen, since the settings dialog is modal and
    // can only be answered from inside its own event loop.
    qvtest::answerWhenShown(
        owner, [] { return qobject_cast<TDlgFrameExportSettings*>(QApplication::activeModalWidget()); },
        [](QWidget* window) {
            if (auto* dialog = qobject_cast<TDlgFrameExportSettings*>(window))
                QTest::mouseClick(dialog->OkBtn, Qt::LeftButton);
        });
}

// PIL's decoding of a file: indexes and palette of a palette picture,
// RGBA of any.
struct TPilPicture {
    // One byte per pixel, row by row. All three fields stay empty when decoding fails.
    std::vector<uint8_t> indexes;
    // The palette as RGB triplets, three bytes per index.
    std::vector<uint8_t> palette;
    // Four bytes per pixel, alpha last.
    std::vector<uint8_t> rgba;
};

// Each test needs a Python 3 with PIL and a script in the fixtures that saves and decodes
// pictures. The script writes the peer files of a 19 x 13 source of 30 colours.
class TImageFormatsInTheProgram : public qvtest::TMainWindowProgramTest {
protected:
    TImageFormatsInTheProgram() : TMainWindowProgramTest("qv_formats") {}
    void SetUp() override {
        TMainWindowProgramTest::SetUp();
        // Tries /usr/bin/python3 first and then the one found on the search path. It keeps the
        // first that can import PIL.Image.
        for (const std::string& candidate : {std::string("/usr/bin/python3"), qvtest::findProgram("python3")})
            if (FPython.empty() && !candidate.empty() &&
                qvtest::runProgram(candidate, {"-c", "import PIL.Image"}) == 0)
                FPython = candidate;
        // Skipping in SetUp also skips the test body.
        if (FPython.empty()) GTEST_SKIP() << "PIL is not installed";
        FScript = qvtest::fixtureFile("images/peer_images.py");
        // The picture the program starts with.
        QImage start(8, 8, QImage::Format_Indexed8);
        start.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
        start.fill(0);
        ASSERT_TRUE(start.save(QString::fromStdString(FPicture), "PNG"));
        // A source of 30 colours, and the peers' files of it.
        std::string ppm = "P6\n19 13\n255\n";
        for (int i = 0; i < 19 * 13; ++i) {
            const int c = (i * 7 + i / 19) % 30;
            ppm += char(c * 8);
            ppm += char(255 - c * 5);
            ppm += char((c * 37) & 255);
        }
        const std::string source = path("source.ppm");
        qvtest::writeFileBytes(source, std::vector<uint8_t>(ppm.begin(), ppm.end()));
        // Every peer file is saved in palette mode, and the TGA is also run-length compressed.
        ASSERT_EQ(qvtest::runProgram(FPython, {FScript, "save", source, path("peer.bmp"), "BMP", "P"}), 0);
        ASSERT_EQ(qvtest::runProgram(FPython, {FScript, "save", source, path("peer.pcx"), "PCX", "P"}), 0);
        ASSERT_EQ(qvtest::runProgram(FPython, {FScript, "save", source, path("peer.tga"), "TGA", "P",
                                               "compression=tga_rle"}),
                  0);
    }

    std::string path(const std::string& name) const { return (FFolder / name).string(); }

    // Runs the script's decode command, which writes three files named after the output prefix. A
    // non-zero exit returns an empty result, whose sizes then fail the callers' checks.
    TPilPicture pil(const std::string& file) {
        TPilPicture result;
        if (qvtest::runProgram(FPython, {FScript, "decode", file, file + ".pil"}) != 0) return result;
        result.indexes = qvtest::readFileBytes(file + ".pil.idx");
        result.palette = qvtest::readFileBytes(file + ".pil.pal");
        result.rgba = qvtest::readFileBytes(file + ".pil.rgba");
        return result;
    }

    std::string FPython;
    std::string FScript;
};

// Row by row, one index byte per pixel, matching the order of PIL's index file.
std::vector<uint8_t> indexesOf(const TFrame& frame) {
    std::vector<uint8_t> result;
    for (int32_t y = 0; y < frame.getHeight(); ++y)
        for (int32_t x = 0; x < frame.getWidth(); ++x)
            result.push_back(frame.getPixel(x, y));
    return result;
}

// What the program showed of one opened file.
struct TOpened {
    std::string name;
    int32_t width = 0;
    std::vector<uint8_t> indexes;
    TRGBTable8 palette{};
    // Canvas colours of three pixels, and the palette colours of those pixels.
    std::vector<QRgb> shown;
    std::vector<QRgb> expected;
};

TEST_F(TImageFormatsInTheProgram, peerPicturesOpenFromTheFileMenuAndSaveInAnotherFormat) {
    std::vector<TOpened> opened;
    bool filtersListThem = false;
    bool savedPcx = false, savedBmp = false;
    EXPECT_EQ(
        runWithPicture([&](TMainForm& form) {
            // The formats are offered in the dialogs that the registry fills.
            const std::string& readFilter = getFileAccessorManager()->imageReadFileFilter();
            const std::string& writeFilter = getFileAccessorManager()->imageWriteFileFilter();
            filtersListThem = readFilter.find("*.bmp") != std::string::npos &&
                              readFilter.find("*.pcx") != std::string::npos &&
                              readFilter.find("*.tga") != std::string::npos &&
                              writeFilter.find("PCX - PC Paintbrush") != std::string::npos &&
                              writeFilter.find("TGA - Targa Image 24/32 bit") != std::string::npos;
            // For each peer file: note the project count, answer the file dialog, choose Load
            // Image and wait for one more project. On a timeout the loop moves to the next file,
            // so fewer than three results fail the size check.
            for (const std::string name : {"peer.bmp", "peer.pcx", "peer.tga"}) {
                const int32_t before = getProjectManager()->getCount();
                const std::string file = path(name);
                qvtest::answerWhenShown(&form, shownFileDialog,
                                        [file](QWidget* dialog) { answerFileDialog(dialog, file); });
                EXPECT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miFile", "miLoadImage"})) << name;
                if (!qvtest::waitUntil([&] { return getProjectManager()->getCount() == before + 1; }, 20000))
                    continue;
                qvtest::waitFor(200);
                TProject* project = getCurrentProject();
                if (project == nullptr) continue;
                TOpened seen;
                seen.name = name;
                seen.width = project->getWidth();
                const TFrame& frame = *project->getSelectedFramePlane(TFrameContainerType::fctIndexedColor);
                seen.indexes = indexesOf(frame);
                seen.palette = *frame.getRgbTablePtr();
                TDrawingAreaFrame* view = form.getProjects().getWorkView();
                // The grab shows the paint box as drawn. Each sample maps the pixel centre (x +
                // 0.5, y + 0.5) to canvas coordinates so that it lands inside the pixel's screen
                // area.
                const QImage canvas = view->getPaintBox()->grab().toImage();
                for (const auto& [x, y] : std::vector<std::pair<int, int>>{{0, 0}, {7, 5}, {18, 12}}) {
                    const TPoint at = view->projectToCanvas(TFloatPoint::from(x + 0.5, y + 0.5));
                    seen.shown.push_back(canvas.pixel(at.x, at.y) & 0xFFFFFF);
                    // The expected colour is the palette entry of the pixel's index in the project
                    // frame.
                    const TRGBTableEntry e = frame.getRgbTableEntry(frame.getPixel(x, y));
                    seen.expected.push_back(qRgb(e.red, e.green, e.blue) & 0xFFFFFF);
                }
                opened.push_back(seen);
            }
            // The TGA (open last) saved as PCX, then as indexed BMP.
            const std::string pcx = path("saved.pcx");
            qvtest::answerWhenShown(&form, shownFileDialog, [pcx](QWidget* dialog) {
                answerFileDialog(dialog, pcx, QStringLiteral("PCX - PC Paintbrush"));
            });
            confirmExportSettingsWhenShown(&form);
            EXPECT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miFile", "miSaveImageAs"}));
            savedPcx = qvtest::waitUntil([&] { return fs::exists(pcx); }, 20000);
            qvtest::waitFor(200);
            const std::string bmp = path("saved.bmp");
            qvtest::answerWhenShown(&form, shownFileDialog, [bmp](QWidget* dialog) {
                answerFileDialog(dialog, bmp, QStringLiteral("BMP - Windows Bitmap indexed"));
            });
            confirmExportSettingsWhenShown(&form);
            EXPECT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miFile", "miSaveImageAs"}));
            savedBmp = qvtest::waitUntil([&] { return fs::exists(bmp); }, 20000);
            qvtest::waitFor(200);
        }),
        0);
    EXPECT_TRUE(filtersListThem);
    ASSERT_EQ(opened.size(), 3u);
    for (const TOpened& seen : opened) {
        SCOPED_TRACE(seen.name);
        // Each opened file is compared with PIL's decoding of the same file: equal width and
        // indexes, and for every index used, the same RGB in both palettes.
        const TPilPicture peer = pil(path(seen.name));
        EXPECT_EQ(seen.width, 19);
        ASSERT_EQ(seen.indexes.size(), peer.indexes.size());
        EXPECT_EQ(seen.indexes, peer.indexes);
        for (uint8_t index : seen.indexes) {
            EXPECT_EQ(seen.palette[index].red, peer.palette[3 * size_t(index)]);
            EXPECT_EQ(seen.palette[index].green, peer.palette[3 * size_t(index) + 1]);
            EXPECT_EQ(seen.palette[index].blue, peer.palette[3 * size_t(index) + 2]);
        }
        EXPECT_EQ(seen.shown, seen.expected);
    }
    // What was saved decodes in PIL to the TGA's colours.
    ASSERT_TRUE(savedPcx);
    ASSERT_TRUE(savedBmp);
    // Both saved files must decode to RGBA equal byte for byte to the TGA's, so the two writers
    // keep every pixel's colour.
    const TPilPicture tga = pil(path("peer.tga"));
    for (const char* saved : {"saved.pcx", "saved.bmp"}) {
        SCOPED_TRACE(saved);
        const TPilPicture peer = pil(path(saved));
        ASSERT_EQ(peer.rgba.size(), tga.rgba.size());
        EXPECT_EQ(peer.rgba, tga.rgba);
    }
}

// An icon written by ImageMagick (with a mask of transparent pixels) opens
// through File > Load Image with the colours PIL decodes on its opaque
// pixels, and is saved through Save Image As as an icon that PIL decodes to
// the same colours and transparency.
TEST_F(TImageFormatsInTheProgram, iconsOpenAndSaveThroughTheFileMenu) {
    const std::string convert = qvtest::findProgram("convert");
    if (convert.empty()) GTEST_SKIP() << "ImageMagick is not installed";
    // The alpha expression sets alpha to 0 where column i is below 4 and row j is below 3. That
    // makes a 4 x 3 corner of 12 transparent pixels, the count checked at the end.
    ASSERT_EQ(qvtest::runProgram(convert, {path("source.ppm"), "-alpha", "set", "-channel", "A", "-fx",
                                           "(i<4&&j<3)?0:1", "+channel", path("peer.ico")}),
              0);
    bool opened = false;
    bool saved = false;
    int32_t width = 0;
    EXPECT_EQ(runWithPicture([&](TMainForm& form) {
                  EXPECT_NE(getFileAccessorManager()->imageReadFileFilter().find("*.ico"), std::string::npos);
                  const int32_t before = getProjectManager()->getCount();
                  const std::string file = path("peer.ico");
                  qvtest::answerWhenShown(&form, shownFileDialog,
                                          [file](QWidget* dialog) { answerFileDialog(dialog, file); });
                  EXPECT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miFile", "miLoadImage"}));
                  opened = qvtest::waitUntil([&] { return getProjectManager()->getCount() == before + 1; }, 20000);
                  qvtest::waitFor(200);
                  // A failed open returns early. The assertions after the run then report the
                  // failure.
                  if (!opened || getCurrentProject() == nullptr) return;
                  width = getCurrentProject()->getWidth();
                  const std::string ico = path("saved.ico");
                  qvtest::answerWhenShown(&form, shownFileDialog, [ico](QWidget* dialog) {
                      answerFileDialog(dialog, ico, QStringLiteral("ICO - Windows Icon"));
                  });
                  confirmExportSettingsWhenShown(&form);
                  EXPECT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miFile", "miSaveImageAs"}));
                  saved = qvtest::waitUntil([&] { return fs::exists(ico); }, 20000);
                  qvtest::waitFor(200);
              }),
              0);
    ASSERT_TRUE(opened);
    EXPECT_EQ(width, 19);
    ASSERT_TRUE(saved);
    const TPilPicture source = pil(path("peer.ico"));
    const TPilPicture ours = pil(path("saved.ico"));
    // 19 x 13 pixels at four bytes each is 988 bytes.
    ASSERT_EQ(source.rgba.size(), size_t(19 * 13 * 4));
    ASSERT_EQ(ours.rgba.size(), source.rgba.size());
    int transparent = 0;
    // Every pixel must be transparent in both files or in neither. Colours are compared only on
    // opaque pixels, and transparent pixels are only counted.
    for (size_t i = 0; i < source.rgba.size(); i += 4) {
        ASSERT_EQ(ours.rgba[i + 3] == 0, source.rgba[i + 3] == 0) << i / 4;
        if (source.rgba[i + 3] == 0) {
            ++transparent;
            continue;
        }
        ASSERT_EQ(std::vector<uint8_t>(ours.rgba.begin() + long(i), ours.rgba.begin() + long(i) + 3),
                  std::vector<uint8_t>(source.rgba.begin() + long(i), source.rgba.begin() + long(i) + 3))
            << i / 4;
    }
    EXPECT_EQ(transparent, 12);
}

// A JPEG written by PIL opens through File > Load Image reduced to an
// indexed picture, and is saved through Save Image As as a Dr. Halo CUT with
// its palette file, which ImageMagick reads to the project's colours.
TEST_F(TImageFormatsInTheProgram, aJpegOpensAndIsSavedAsACutPicture) {
    const std::string convert = qvtest::findProgram("convert");
    if (convert.empty()) GTEST_SKIP() << "ImageMagick is not installed";
    // PIL writes the JPEG from the shared PPM source at quality 90, with the two paths passed in
    // as arguments.
    ASSERT_EQ(qvtest::runProgram(FPython, {"-c",
                                           "import sys\nfrom PIL import Image\n"
                                           "Image.open(sys.argv[1]).save(sys.argv[2], quality=90)\n",
                                           path("source.ppm"), path("peer.jpg")}),
              0);
    bool opened = false;
    bool saved = false;
    bool quantised = false;
    std::vector<uint32_t> colours;
    EXPECT_EQ(runWithPicture([&](TMainForm& form) {
                  const int32_t before = getProjectManager()->getCount();
                  const std::string file = path("peer.jpg");
                  qvtest::answerWhenShown(&form, shownFileDialog,
                                          [file](QWidget* dialog) { answerFileDialog(dialog, file); });
                  // A true-colour picture asks how to reduce its colours: the defaults.
                  qvtest::answerWhenShown(
                      &form, [] { return qobject_cast<TDlgColorQuantization*>(QApplication::activeModalWidget()); },
                      [&quantised](QWidget* window) {
                          quantised = true;
                          QTest::mouseClick(static_cast<TDlgColorQuantization*>(window)->btnOk, Qt::LeftButton);
                      });
                  EXPECT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miFile", "miLoadImage"}));
                  opened = qvtest::waitUntil([&] { return getProjectManager()->getCount() == before + 1; }, 20000);
                  qvtest::waitFor(200);
                  TProject* project = getCurrentProject();
                  if (!opened || project == nullptr) return;
                  const TFrame& frame = *project->getSelectedFramePlane(TFrameContainerType::fctIndexedColor);
                  // Records every pixel's palette colour as 0xRRGGBB, row by row, for comparison
                  // with ImageMagick's reading of the CUT.
                  for (int32_t y = 0; y < frame.getHeight(); ++y)
                      for (int32_t x = 0; x < frame.getWidth(); ++x) {
                          const TRGBTableEntry e = frame.getRgbTableEntry(frame.getPixel(x, y));
                          colours.push_back(uint32_t(e.red) << 16 | uint32_t(e.green) << 8 | e.blue);
                      }
                  const std::string cut = path("saved.cut");
                  qvtest::answerWhenShown(&form, shownFileDialog, [cut](QWidget* dialog) {
                      answerFileDialog(dialog, cut, QStringLiteral("CUT - Dr Halo"));
                  });
                  confirmExportSettingsWhenShown(&form);
                  EXPECT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miFile", "miSaveImageAs"}));
                  // Counts as saved only when both the CUT file and its palette file exist.
                  saved = qvtest::waitUntil([&] { return fs::exists(cut) && fs::exists(path("saved.pal")); }, 20000);
                  qvtest::waitFor(200);
              }),
              0);
    ASSERT_TRUE(opened);
    EXPECT_TRUE(quantised);
    ASSERT_EQ(colours.size(), size_t(19 * 13));
    ASSERT_TRUE(saved);
    // ImageMagick converts the CUT to raw 8-bit RGB: 247 pixels make 741 bytes. Each triple is
    // packed as 0xRRGGBB and must equal the project colour at the same position.
    ASSERT_EQ(qvtest::runProgram(convert, {path("saved.cut"), "-depth", "8", "RGB:" + path("saved.rgb")}), 0);
    const std::vector<uint8_t> rgb = qvtest::readFileBytes(path("saved.rgb"));
    ASSERT_EQ(rgb.size(), colours.size() * 3);
    for (size_t i = 0; i < colours.size(); ++i)
        ASSERT_EQ(uint32_t(rgb[3 * i]) << 16 | uint32_t(rgb[3 * i + 1]) << 8 | rgb[3 * i + 2], colours[i]) << i;
}

// Saves the current picture through Save Image As in the format of the
// description, then opens the saved file through Load Image; the frame the
// program then shows, or an empty frame when a step failed.
std::unique_ptr<TFrame> saveAndOpenAgain(TMainForm& form, const std::string& file, const QString& description) {
    qvtest::answerWhenShown(&form, shownFileDialog, [file, description](QWidget* dialog) {
        answerFileDialog(dialog, file, description);
    });
    confirmExportSettingsWhenShown(&form);
    EXPECT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miFile", "miSaveImageAs"}));
    if (!qvtest::waitUntil([&] { return fs::exists(file); }, 20000)) return nullptr;
    qvtest::waitFor(200);
    const int32_t before = getProjectManager()->getCount();
    qvtest::answerWhenShown(&form, shownFileDialog, [file](QWidget* dialog) { answerFileDialog(dialog, file); });
    EXPECT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miFile", "miLoadImage"}));
    if (!qvtest::waitUntil([&] { return getProjectManager()->getCount() == before + 1; }, 20000)) return nullptr;
    qvtest::waitFor(200);
    auto result = std::make_unique<TFrame>();
    const TFrame* frame = getCurrentProject()->getSelectedFramePlane(TFrameContainerType::fctIndexedColor);
    if (frame != nullptr && result->resize(frame->getWidth(), frame->getHeight())) {
        frame->copyTo(*result, frame->getRectangle(), 0, 0);
        result->setPalette(*frame->getRgbTablePtr(), TFramePaletteStorageMode::fpsOverrideBackup);
    }
    return result;
}

// An indexed picture of the given colours and index of each pixel.
QImage indexedPicture(int width, int height, const QList<QRgb>& colours, const std::function<int(int, int)>& index) {
    QImage picture(width, height, QImage::Format_Indexed8);
    picture.setColorTable(colours);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.setPixel(x, y, uint(index(x, y)));
    return picture;
}

// A tile picture of 3 x 2 tiles (and 5 columns past the last whole tile) is
// saved through Save Image As as Game Boy tiles with their palette file and
// opens again through Load Image as one row of the six tiles, in grid order,
// with the colours fifteen bits keep.
TEST_F(TImageFormatsInTheProgram, tilesAreSavedAsCelAndOpenAgain) {
    // A picture of 29 x 16 holds three whole 8 x 8 tiles across, with five columns left over, and
    // two rows of tiles.
    QList<QRgb> colours;
    for (int i = 0; i < 16; ++i)
        colours.push_back(qRgb(i * 16, 255 - i * 9, (i * 53) & 255));
    // For example, pixel x = 2, y = 1 gets index (6 + 5 + 2) % 16 = 13.
    const QImage tiles = indexedPicture(29, 16, colours, [](int x, int y) { return (x * 3 + y * 5 + x * y) % 16; });
    ASSERT_TRUE(tiles.save(QString::fromStdString(FPicture), "PNG"));
    std::unique_ptr<TFrame> result;
    EXPECT_EQ(runWithPicture([&](TMainForm& form) {
                  result = saveAndOpenAgain(form, path("tiles.cel"), QStringLiteral("CEL - Gameboy Tiles"));
              }),
              0);
    ASSERT_NE(result, nullptr);
    const TFrame& opened = *result;
    EXPECT_TRUE(fs::exists(path("tiles.pal")));
    // Six tiles placed in one row give 48 x 8. The five leftover columns are not written.
    ASSERT_EQ(opened.getWidth(), 48);
    ASSERT_EQ(opened.getHeight(), 8);
    for (int t = 0; t < 6; ++t)
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                // Tile t comes from grid column t % 3 and row t / 3. Tile 4 starts at (8, 8) in
                // the source and at x = 32 in the reopened strip.
                const int index = tiles.pixelIndex((t % 3) * 8 + x, (t / 3) * 8 + y);
                ASSERT_EQ(opened.getPixel(t * 8 + x, y), index) << t << ": " << x << "," << y;
                const TRGBTableEntry e = opened.getRgbTableEntry(uint8_t(index));
                // Each component keeps its top five bits, scaled back to 0 to 255: 200 becomes 25,
                // which becomes 205.
                const auto kept = [](int v) { return (v >> 3) * 255 / 31; };
                ASSERT_EQ(qRgb(e.red, e.green, e.blue),
                          qRgb(kept(qRed(colours[index])), kept(qGreen(colours[index])), kept(qBlue(colours[index]))));
            }
}

// A font strip (marker index 9 in row 0 after each character) is saved
// through Save Image As as a BMF font and opens again through Load Image as
// the same strip: the glyphs, the marker columns, and the colours in six
// bits a component.
TEST_F(TImageFormatsInTheProgram, aFontStripIsSavedAsBmfAndOpensAgain) {
    QList<QRgb> colours;
    for (int i = 0; i < 40; ++i)
        colours.push_back(qRgb(i * 6, 250 - i * 5, (i * 71) & 255));
    const std::vector<int> widths{3, 1, 5, 2, 4};
    // With widths 3, 1, 5, 2 and 4 the marker columns are 0, 4, 6, 12, 15 and 20, so the strip is
    // 21 pixels wide.
    std::vector<int> markers{0};
    for (int w : widths)
        markers.push_back(markers.back() + w + 1);
    const int width = markers.back() + 1;
    // Row 0 has index 9 in marker columns and 0 elsewhere. Rows 1 to 7 have 0 in marker columns
    // and glyph colours (x * 7 + y * 3) % 40 elsewhere.
    const QImage strip = indexedPicture(width, 8, colours, [&](int x, int y) {
        if (y > 0) return std::find(markers.begin(), markers.end(), x) != markers.end() ? 0 : (x * 7 + y * 3) % 40;
        return std::find(markers.begin(), markers.end(), x) != markers.end() ? 9 : 0;
    });
    ASSERT_TRUE(strip.save(QString::fromStdString(FPicture), "PNG"));
    std::unique_ptr<TFrame> result;
    EXPECT_EQ(runWithPicture([&](TMainForm& form) {
                  result = saveAndOpenAgain(form, path("font.bmf"), QStringLiteral("BMF - Bitmap Font Format"));
              }),
              0);
    ASSERT_NE(result, nullptr);
    const TFrame& opened = *result;
    ASSERT_EQ(opened.getWidth(), width);
    ASSERT_EQ(opened.getHeight(), 8);
    // The marker index is read from column 0 of row 0 and must not be 0. It does not have to stay
    // 9.
    const uint8_t marker = opened.getPixel(0, 0);
    EXPECT_NE(marker, 0);
    for (int x = 0; x < width; ++x) {
        const bool isMarker = std::find(markers.begin(), markers.end(), x) != markers.end();
        // Row 0 must show the marker exactly in the marker columns.
        EXPECT_EQ(opened.getPixel(x, 0) == marker, isMarker) << x;
        for (int y = 1; y < 8; ++y) {
            const int index = strip.pixelIndex(x, y);
            ASSERT_EQ(opened.getPixel(x, y), index) << x << "," << y;
            // Index 0 is only checked as an index, not by its colour.
            if (index == 0) continue;
            const TRGBTableEntry e = opened.getRgbTableEntry(uint8_t(index));
            // The mask keeps the top six bits of each component (0xFC), so it matches a colour
            // stored with six bits per component.
            ASSERT_EQ(qRgb(e.red, e.green, e.blue), colours[index] & 0xFFFCFCFC) << index;
        }
    }
}

// The main window with a run-length TGA of PIL open, on a real X display
// (scripts/screenshots.sh): the picture goes to QV_SCREENSHOT_DIR as
// "mainwindow-tga.png", and the canvas shows the colours of the picture.
class TScreenshotImageFormats : public TImageFormatsInTheProgram {};

TEST_F(TScreenshotImageFormats, anOpenedTgaShowsItsColours) {
    // Skipped unless the platform is xcb, because the test grabs the real screen.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X display (platform " << QGuiApplication::platformName().toStdString()
                     << ")";
    // Set before the run, so the program starts with the peer TGA already open.
    FPicture = path("peer.tga");
    std::vector<QRgb> shown, expected;
    EXPECT_EQ(runWithPicture([&](TMainForm& form) {
                  form.resize(1100, 700);
                  qvtest::waitFor(500);
                  TProject* project = getCurrentProject();
                  ASSERT_NE(project, nullptr);
                  const TFrame& frame = *project->getSelectedFramePlane(TFrameContainerType::fctIndexedColor);
                  TDrawingAreaFrame* view = form.getProjects().getWorkView();
                  // Window 0 grabs the whole screen. The image is saved in the folder named by
                  // QV_SCREENSHOT_DIR, or in the current folder when it is not set.
                  const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
                  const QString folder = qEnvironmentVariableIsSet("QV_SCREENSHOT_DIR")
                                             ? qEnvironmentVariable("QV_SCREENSHOT_DIR")
                                             : QDir::currentPath();
                  QDir().mkpath(folder);
                  screen.save(QDir(folder).filePath("mainwindow-tga.png"));
                  for (const auto& [x, y] : std::vector<std::pair<int, int>>{{0, 0}, {9, 6}, {18, 12}}) {
                      const TPoint at = view->projectToCanvas(TFloatPoint::from(x + 0.5, y + 0.5));
                      // Logical global coordinates are multiplied by the device pixel ratio to
                      // address the screenshot's physical pixels: at ratio 2, (100, 50) becomes
                      // (200, 100).
                      const QPoint global =
                          view->getPaintBox()->mapToGlobal(QPoint(at.x, at.y)) * screen.devicePixelRatio();
                      shown.push_back(screen.pixel(global) & 0xFFFFFF);
                      const TRGBTableEntry e = frame.getRgbTableEntry(frame.getPixel(x, y));
                      expected.push_back(qRgb(e.red, e.green, e.blue) & 0xFFFFFF);
                  }
              }),
              0);
    EXPECT_EQ(shown, expected);
}

} // namespace imageFormatsProgramTest
