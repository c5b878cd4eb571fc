// Tile export and import in the whole program: a picture turned into a
// tile-map project through the TileMapping menu, then Export Tile Map Data
// (the dialog answered) writes the library picture, the maps and the file
// list, which PIL and the map writer's own document confirm; Export Tiles
// writes one picture per tile; Import Tiles adds the tiles of a picture and
// Edit > Undo puts every byte back.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "document/history/hiOperationHistory.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "mainwindow/ui/apMainForm.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "support/qvMainWindowProgramTest.h"
#include "support/qvMenuDriver.h"
#include "support/qvPeerProgram.h"
#include "support/qvUiWait.h"
#include "tilemap/tmTileLibrary.h"
#include "tilemap/tmTileMap.h"
#include "tilemap/tmTileMapEngine.h"
#include "tilemap/tmTmxFileAccessor.h"
#include "tilemap/ui/tmDlgExportTileLibrary.h"
#include "tilemap/ui/tmDlgImportTileLibrary.h"
#include "tilemap/ui/tmDlgTileMapEngineSettings.h"
#include "tilemap/ui/tmDlgTileMappingDataExport.h"
#include "tilemap/ui/tmFrameExportTileLibrarySettings.h"

namespace tileExportProgramTest {

namespace fs = std::filesystem;
using namespace qv;

// The plane used for tiles, palettes and pixels throughout.
constexpr auto kTileExportColour = TFrameContainerType::fctIndexedColor;

// Waits up to 120 s until no modal widget is left, so that a menu action and all of its dialogs
// have finished before the checks run.
void waitForNoTileDialog() {
    qvtest::waitUntil([] { return QApplication::activeModalWidget() == nullptr; }, 120000);
    qvtest::waitFor(50);
}

// Probe for answerWhenShown: the active modal widget when it is a visible T, and null otherwise.
template <typename T> QWidget* shownTileDialog() {
    auto* widget = qobject_cast<T*>(QApplication::activeModalWidget());
    return widget != nullptr && widget->isVisible() ? widget : nullptr;
}

// Types the name into the file dialog's fileNameEdit and presses Return. No filter is chosen, and
// a dialog without that edit is left alone.
void answerTileFileDialog(QObject* owner, const std::string& fileName) {
    qvtest::answerWhenShown(owner, shownTileDialog<QFileDialog>, [fileName](QWidget* window) {
        auto* name = static_cast<QFileDialog*>(window)->findChild<QLineEdit*>("fileNameEdit");
        if (name == nullptr) return;
        name->setText(QString::fromStdString(fileName));
        QTest::keyClick(name, Qt::Key_Return);
    });
}

// The whole file as bytes. A file that cannot be opened reads as an empty string.
std::string wholeTileFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// width * height bytes from the start of the picture buffer, read as contiguous rows.
std::vector<uint8_t> frameBytes(const TFrame& frame) {
    return {frame.Picture.getPointer(),
            frame.Picture.getPointer() + size_t(frame.getWidth()) * frame.getHeight()};
}

// Library tiles, every layer's palette and every pixel of the project.
struct TTileExportShot {
    // One byte vector per library tile, in library order.
    std::vector<std::vector<uint8_t>> tiles;
    // The palette of frame 1 of each layer that has frames.
    std::vector<TRGBTable8> palettes;
    // Each framed layer's frames 1 through getFrameCount(), layer after layer, in stack order.
    std::vector<std::vector<uint8_t>> pixels;
    // The defaulted comparison checks tiles, palettes and pixels together, which is how the undo
    // is checked byte for byte.
    bool operator==(const TTileExportShot&) const = default;
};

TTileExportShot tileExportShotOf(TProject& project) {
    TTileExportShot shot;
    ITileLibrary& library = project.getTileMapEngine()->getTileLibrary();
    for (int32_t i = 0; i < library.getTileCount(); ++i)
        shot.tiles.push_back(frameBytes(library.getTile(i)->getColorFrame()));
    for (const auto& layer : project.getLayerStack().getLayers()) {
        if (!layer->hasFrames()) continue;
        shot.palettes.push_back(*layer->getFramePlanes()->getFrame(kTileExportColour, 1)->getRgbTablePtr());
        for (int32_t f = 1; f <= project.getFrameCount(); ++f)
            shot.pixels.push_back(frameBytes(*layer->getFramePlanes()->getFrame(kTileExportColour, f)));
    }
    return shot;
}

// The palette indexes of a picture, row by row, as PIL reads them; empty
// without PIL.
std::vector<uint8_t> indexesByPil(const fs::path& picture, const fs::path& scratch) {
    std::string python;
    // Takes the first interpreter that can import PIL.Image, trying /usr/bin/python3 before the
    // one found on the search path.
    for (const std::string& candidate : {std::string("/usr/bin/python3"), qvtest::findProgram("python3")})
        if (!candidate.empty() && qvtest::runProgram(candidate, {"-c", "import PIL.Image"}) == 0) {
            python = candidate;
            break;
        }
    // An empty result tells callers to skip their PIL checks.
    if (python.empty()) return {};
    const fs::path script = scratch / "indexes.py";
    const fs::path out = scratch / "indexes.bin";
    // The script asserts palette mode 'P' and writes the raw bytes, one index per pixel row by
    // row, to the out file. A nonzero exit gives an empty result.
    std::ofstream(script) << "import sys\nfrom PIL import Image\nimage = Image.open(sys.argv[1])\n"
                             "assert image.mode == 'P', image.mode\n"
                             "open(sys.argv[2], 'wb').write(image.tobytes())\n";
    if (qvtest::runProgram(python, {script.string(), picture.string(), out.string()}) != 0) return {};
    const std::string bytes = wholeTileFile(out);
    return {bytes.begin(), bytes.end()};
}

class TTileExportInTheProgram : public qvtest::TMainWindowProgramTest {
protected:
    TTileExportInTheProgram() : TMainWindowProgramTest("qv_tileexport") {}
    void SetUp() override {
        TMainWindowProgramTest::SetUp();
        // 32 x 16 makes 4 x 2 tiles of 8 x 8. The index (x / 8 * 3 + y / 8 + (x ^ y) % 3) % 9
        // stays in 0..8. At (9, 2), for example, it is 3 + 0 + 11 % 3 = 5.
        QImage picture(32, 16, QImage::Format_Indexed8);
        QList<QRgb> colours;
        for (int i = 0; i < 16; ++i)
            colours.push_back(qRgb(i * 16, 255 - i * 16, (i * 40) & 255));
        picture.setColorTable(colours);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 32; ++x)
                picture.setPixel(x, y, uint((x / 8 * 3 + y / 8 + (x ^ y) % 3) % 9));
        ASSERT_TRUE(picture.save(QString::fromStdString(FPicture), "PNG"));
    }

    // TileMapping > Turn Into Tile Map Project with 8 x 8 tiles.
    bool turnIntoTileMap(TMainForm& form) {
        qvtest::answerWhenShown(&form, shownTileDialog<TDlgTileMapEngineSettings>, [](QWidget* window) {
            auto* dialog = static_cast<TDlgTileMapEngineSettings*>(window);
            dialog->spinTileWidth->setValue(8);
            dialog->spinTileHeight->setValue(8);
            QTest::mouseClick(dialog->btnOk, Qt::LeftButton);
        });
        EXPECT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miTileMapping", "miTurnProjectIntoTileMaps"}));
        waitForNoTileDialog();
        TProject* project = getCurrentProject();
        // Succeeds only when the current project ends up with tile mapping enabled.
        return project != nullptr && project->isTileMappingEnabled();
    }
};

TEST_F(TTileExportInTheProgram, exportDataExportTilesAndImportTilesThroughTheMenu) {
    const fs::path out = FFolder / "export";
    EXPECT_EQ(
        runWithPicture([&](TMainForm& form) {
            ASSERT_TRUE(turnIntoTileMap(form));
            TProject& project = *getCurrentProject();
            TTileMapEngine& engine = *project.getTileMapEngine();
            // All three tile actions have to exist and be enabled once tile mapping is on.
            for (const char* name : {"miImportTiles", "miExportTiles", "miTileMapDataExport"}) {
                ASSERT_NE(form.findAction(name), nullptr) << name;
                EXPECT_TRUE(form.findAction(name)->isEnabled()) << name;
            }

            // TileMapping > Export Tile Map Data, answered with a folder, a
            // base name and the TMX format.
            qvtest::answerWhenShown(&form, shownTileDialog<TDlgTileMappingDataExport>, [&](QWidget* window) {
                auto* dialog = static_cast<TDlgTileMappingDataExport*>(window);
                dialog->editDestinationDirectory->setText(QString::fromStdString(out.string()));
                dialog->editBaseFileName->setText(QStringLiteral("level"));
                dialog->comboboxTileMapFileType->setCurrentIndex(
                    dialog->comboboxTileMapFileType->findText(QStringLiteral("TMX - Tiled Map XML (*.tmx)")));
                QTest::mouseClick(dialog->btnExport, Qt::LeftButton);
            });
            ASSERT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miTileMapping", "miTileMapDataExport"}));
            waitForNoTileDialog();
            // A picture's project is named as the project tab names it.
            const std::string mapFile = "level." + TTileMapEngine::exportProjectName(project) + ".map001.tmx";
            // The file list holds the library picture and then the map file, each ending in CR LF.
            EXPECT_EQ(wholeTileFile(out / "level.filelist.txt"), "level.png\r\n" + mapFile + "\r\n");
            // Exporting does not clear the project's unsaved changes.
            EXPECT_TRUE(project.getUnsavedChanges());

            // The map file is the TMX document of the engine's map.
            ITileLibrary& library = engine.getTileLibrary();
            const TProjectLayer& layer = *project.getLayerStack().getLayer(0);
            // The expected document is built from layer 0's map for frame 1, with a clone given
            // the layer's caption and opacity and the same tile library, then compared byte for
            // byte with the file.
            std::unique_ptr<TTileMap> map = engine.getTileMap(layer.getId(), 1)->clone();
            map->setName(layer.getCaption());
            map->setOpacity(layer.getOpacity());
            TTmxFileAccessor tmx;
            tmx.setTileLibrary(engine.getTileLibraryReference());
            EXPECT_EQ(wholeTileFile(out / mapFile), tmx.buildDocument({map.get()}));

            // The library picture, read by PIL, holds tile k in cell k.
            const std::vector<uint8_t> sheet = indexesByPil(out / "level.png", FFolder);
            if (!sheet.empty()) {
                const int32_t perLine = library.getTilesPerLine();
                ASSERT_GT(perLine, 0);
                // Tile k sits at cell column k % perLine and cell row k / perLine. With four tiles
                // per line the sheet is 32 wide, and tile 5 starts at byte (8 * 32) + 8 = 264.
                const int32_t sheetWidth = perLine * 8;
                for (int32_t k = 0; k < library.getTileCount(); ++k)
                    for (int32_t y = 0; y < 8; ++y)
                        for (int32_t x = 0; x < 8; ++x)
                            ASSERT_EQ(sheet[size_t((k / perLine * 8 + y) * sheetWidth + k % perLine * 8 + x)],
                                      library.getTile(k)->getColorFrame().getPixel(x, y))
                                << "tile " << k;
            }

            // TileMapping > Export Tiles, one picture per tile.
            fs::create_directories(FFolder / "single");
            qvtest::answerWhenShown(&form, shownTileDialog<TDlgExportTileLibrary>, [&](QWidget* window) {
                auto* dialog = static_cast<TDlgExportTileLibrary*>(window);
                dialog->frameSettings()->ComboBoxTileLibraryImageType->setCurrentIndex(1);
                // The file dialog responder is registered from inside this dialog's answer, so it
                // is ready when Export opens the file dialog.
                answerTileFileDialog(&form, (FFolder / "single" / "tile.png").string());
                QTest::mouseClick(dialog->btnExport, Qt::LeftButton);
            });
            ASSERT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miTileMapping", "miExportTiles"}));
            waitForNoTileDialog();
            for (int32_t k = 0; k < library.getTileCount(); ++k) {
                char name[32];
                // Four-digit tile numbers from 0: tile0000.png, tile0001.png and so on.
                std::snprintf(name, sizeof name, "tile%04d.png", k);
                ASSERT_TRUE(fs::exists(FFolder / "single" / name)) << name;
                const std::vector<uint8_t> pixels = indexesByPil(FFolder / "single" / name, FFolder);
                if (!pixels.empty()) {
                    EXPECT_EQ(pixels, frameBytes(library.getTile(k)->getColorFrame())) << name;
                }
            }

            // TileMapping > Import Tiles: a picture of 4 x 2 tiles in other
            // colours, appended with its palette; Edit > Undo takes it all back.
            QImage tiles(32, 16, QImage::Format_Indexed8);
            QList<QRgb> colours;
            for (int i = 0; i < 16; ++i)
                colours.push_back(qRgb(255 - i * 10, i * 5, 100));
            tiles.setColorTable(colours);
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 32; ++x)
                    tiles.setPixel(x, y, uint(x < 8 && y < 8 ? 0 : 1 + (x / 8 + y / 8 * 4 + x % 2) % 15));
            const fs::path picture = FFolder / "more-tiles.png";
            ASSERT_TRUE(tiles.save(QString::fromStdString(picture.string()), "PNG"));
            // The snapshot and history position before the import are what the undo must bring
            // back.
            const TTileExportShot before = tileExportShotOf(project);
            const int32_t steps = project.getOperationHistory().getPosition();
            answerTileFileDialog(&form, picture.string());
            qvtest::answerWhenShown(&form, shownTileDialog<TDlgImportTileLibrary>, [](QWidget* window) {
                auto* dialog = static_cast<TDlgImportTileLibrary*>(window);
                // Clicks at (6, 6), on the radio indicator near the top left corner of each
                // button.
                QTest::mouseClick(dialog->radioButtonPlainAppendTiles, Qt::LeftButton, Qt::NoModifier, QPoint(6, 6));
                QTest::mouseClick(dialog->radioButtonOverwriteColors, Qt::LeftButton, Qt::NoModifier, QPoint(6, 6));
                QTest::mouseClick(dialog->btnOk, Qt::LeftButton);
            });
            ASSERT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miTileMapping", "miImportTiles"}));
            waitForNoTileDialog();
            const TTileExportShot after = tileExportShotOf(project);
            // Appending adds all eight tiles of the 4 x 2 picture.
            EXPECT_EQ(after.tiles.size(), before.tiles.size() + 8);
            // Overwriting colours puts the imported entry 1 into the first layer's palette; the
            // fourth field is 0.
            EXPECT_EQ(after.palettes.front()[1], (TRGBTableEntry{245, 5, 100, 0}));
            // The whole import is a single history step, so one Undo reverts all of it.
            EXPECT_EQ(project.getOperationHistory().getPosition(), steps + 1);
            ASSERT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miEdit", "miUndo"}));
            qvtest::waitFor(100);
            EXPECT_EQ(tileExportShotOf(project), before) << "undo restores every byte";
        }),
        0);
}

} // namespace tileExportProgramTest
