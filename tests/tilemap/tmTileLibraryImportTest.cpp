// Import of a picture into the tile library: the tiles it cuts, the three
// ways of adding them, the three ways of treating colours, refusals of
// pictures that do not fit or are not pictures, and one undo step that puts
// library, palette and pixels back byte for byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "appframe/laLanguageManagement.h"
#include "document/history/hiOperationHistory.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "fileio/fiFileAccessorManager.h"
#include "fileio/fiImageFileAccessor.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "pixeldata/suBitmapStatistics.h"
#include "support/qvSettingsFolderTest.h"
#include "tilemap/tmTileLibrary.h"
#include "tilemap/tmTileLibraryImport.h"
#include "tilemap/tmTileMapEngine.h"

namespace tileLibraryImportTest {

namespace fs = std::filesystem;
using qv::TFrame;
using qv::TProject;
using qv::TTileImportColorMode;
using qv::TTileImportMode;
// Every read and write in these tests goes through this indexed-colour frame plane.
constexpr auto kImportColour = qv::TFrameContainerType::fctIndexedColor;

// Library tiles, palette of every layer's frame 1 and every pixel.
struct TImportShot {
    // Each library tile's colour frame as raw bytes, in library order, so a change in tile count
    // or order also breaks equality.
    std::vector<std::vector<uint8_t>> tiles;
    // One palette per layer, read from frame 1 of that layer.
    std::vector<qv::TRGBTable8> palettes;
    // Pixels layer by layer, and within a layer frame 1 up to the frame count, so two frames give
    // two entries per layer.
    std::vector<std::vector<uint8_t>> pixels;
    // The defaulted comparison checks all three vectors element by element, which is what lets one
    // equality test stand for "undo restored every byte".
    bool operator==(const TImportShot&) const = default;
};

// Takes width × height bytes from the start of the picture buffer, treating an indexed frame as
// one byte per pixel with rows packed back to back; a 16 x 16 tile gives 256 bytes.
std::vector<uint8_t> bytesOf(const TFrame& frame) {
    return {frame.Picture.getPointer(),
            frame.Picture.getPointer() + size_t(frame.getWidth()) * frame.getHeight()};
}

// Each test starts from a new 64 x 32 two-frame tile-map project whose library is built from
// seeded pixels; pictures are written under FFolder from the base fixture.
class TTileLibraryImport : public qvtest::TSettingsFolderTest {
protected:
    // The event queue and file accessor manager are created before the project, and TearDown frees
    // them in the reverse order.
    void SetUp() override {
        TSettingsFolderTest::SetUp();
        qv::createAppEventQueue();
        qv::createFileAccessorManager();
        FProject = std::make_unique<TProject>();
        // 64 x 32 pixels with 16 x 16 tiles gives 4 x 2 cells per frame.
        ASSERT_TRUE(FProject->setSize(64, 32, 2));
        // Entry i is (i, i/2, 255-i), so entry 10 is (10, 5, 245); the red value equals the index,
        // so no two entries share a colour.
        for (int i = 0; i < 256; ++i)
            FPalette[size_t(i)] = qv::TRGBTableEntry{uint8_t(i), uint8_t(i / 2), uint8_t(255 - i), 0};
        FProject->setColorPalette(qv::TProjectLayerStack::kAllLayersId, 1, FPalette,
                                  qv::TFramePaletteStorageMode::fpsOverrideBackup, false);
        // A fixed seed makes the project's starting tiles the same on every run.
        std::mt19937 random(3);
        for (int32_t f = 1; f <= 2; ++f) {
            TFrame& frame = *FProject->getLayerStack().getLayer(0)->getFramePlanes()->getFrame(kImportColour, f);
            for (int32_t by = 0; by < 2; ++by)
                for (int32_t bx = 0; bx < 4; ++bx) {
                    // Pattern 0 leaves the cell all zero; otherwise a pixel is pattern*20 +
                    // (x^y)%7, so pattern 2 at x=3, y=5 gives 40 + 6 = 46. Cells with the same
                    // pattern hold the same bytes.
                    const int pattern = int(random() % 4);
                    for (int32_t y = 0; y < 16; ++y)
                        for (int32_t x = 0; x < 16; ++x)
                            frame.setPixel(bx * 16 + x, by * 16 + y, uint8_t(pattern == 0 ? 0 : pattern * 20 + (x ^ y) % 7));
                }
        }
        // The project is marked as a tile map before the engine is set up with 16 x 16 tiles, and
        // rebuildMaps then fills the library from the pixels just drawn.
        FProject->projectType = qv::TProjectType::ptTileMap;
        ASSERT_TRUE(FProject->initTileMappingEnine(16, 16));
        ASSERT_TRUE(FProject->getTileMapEngine()->rebuildMaps(false));
    }
    // The project is released first, while the manager and queue it was created alongside still
    // exist.
    void TearDown() override {
        FProject.reset();
        qv::freeFileAccessorManager();
        qv::freeAppEventQueue();
        TSettingsFolderTest::TearDown();
    }

    // Fetched anew on each call, so it always reflects the engine's current library after an
    // import, undo or redo.
    qv::ITileLibrary& library() { return FProject->getTileMapEngine()->getTileLibrary(); }

    // Tile count and layer list are read at call time, so a snapshot taken after an import
    // includes any added tiles.
    TImportShot shot() {
        TImportShot s;
        for (int32_t i = 0; i < library().getTileCount(); ++i)
            s.tiles.push_back(bytesOf(library().getTile(i)->getColorFrame()));
        for (const auto& layer : FProject->getLayerStack().getLayers()) {
            s.palettes.push_back(*layer->getFramePlanes()->getFrame(kImportColour, 1)->getRgbTablePtr());
            for (int32_t f = 1; f <= FProject->getFrameCount(); ++f)
                s.pixels.push_back(bytesOf(*layer->getFramePlanes()->getFrame(kImportColour, f)));
        }
        return s;
    }

    // A picture of cells of 16 x 16, cell k filled from the seed (cells of
    // `empty` left at 0), written in the format with the palette.
    fs::path writePicture(const std::string& name, int32_t width, int32_t height, const std::string& type,
                          const qv::TRGBTable8& palette, uint32_t seed, std::vector<std::vector<uint8_t>>* cells = nullptr) {
        // The frame is sized and given its palette before any pixel is set.
        TFrame frame;
        EXPECT_TRUE(frame.resize(width, height));
        frame.setPalette(palette, qv::TFramePaletteStorageMode::fpsOverrideBackup);
        std::mt19937 random(seed);
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                frame.setPixel(x, y, uint8_t(1 + (x / 16 * 7 + y / 16 * 3 + int(random() % 3)) % 200));
        // Cell 0 is cleared so that it matches the all-zero empty tile.
        for (int32_t y = 0; y < 16; ++y)
            for (int32_t x = 0; x < 16; ++x)
                frame.setPixel(x, y, 0); // the cell of tile 0
        // Cells are taken row by row after cell 0 was cleared, so cells[0] is all zero; only whole
        // cells count, so a width of 130 yields 8 per row.
        if (cells != nullptr)
            for (int32_t cy = 0; cy < height / 16; ++cy)
                for (int32_t cx = 0; cx < width / 16; ++cx) {
                    std::vector<uint8_t> cell;
                    for (int32_t y = 0; y < 16; ++y)
                        for (int32_t x = 0; x < 16; ++x)
                            cell.push_back(frame.getPixel(cx * 16 + x, cy * 16 + y));
                    cells->push_back(cell);
                }
        // An accessor for the given format is requested; an empty error string from writeImage
        // below means the write succeeded.
        qv::TImageFileAccessor* writer = qv::getFileAccessorManager()->getImageFileAccessor(type, false, true);
        EXPECT_NE(writer, nullptr);
        const fs::path file = FFolder / name;
        // The writer's project and previous state are cleared before the new file name is set.
        writer->setProject(nullptr);
        writer->reset();
        writer->setFilename(file.string());
        EXPECT_EQ(writer->writeImage(&frame, nullptr, std::string()), "");
        return file;
    }

    // Returns the import's error text, empty on success, and expects no cancellation, so it serves
    // only calls whose chooser, if any, does not cancel.
    std::string import(const fs::path& file, TTileImportMode tiles, TTileImportColorMode colours,
                       const qv::TTileImportColorChooser& chooser = {}) {
        bool cancelled = false;
        const std::string error =
            qv::importTileLibrary(*FProject, file.string(), tiles, colours, chooser, cancelled);
        EXPECT_FALSE(cancelled);
        return error;
    }

    std::unique_ptr<TProject> FProject;
    qv::TRGBTable8 FPalette{};
};

// A 128 x 64 picture has 8 x 4 = 32 cells; each mode is run from the same starting state because
// every pass ends with an undo.
TEST_F(TTileLibraryImport, eachTileModeCutsThePictureAndUndoesAsOneStep) {
    std::vector<std::vector<uint8_t>> cells;
    const fs::path picture = writePicture("sheet.png", 128, 64, "png", FPalette, 9, &cells);
    for (const TTileImportMode mode :
         {TTileImportMode::timOverwriteTiles, TTileImportMode::timPlainAppendTiles, TTileImportMode::timAppendNewTiles}) {
        // Taken fresh for each mode; the undo at the end of the previous pass must have restored
        // it.
        const TImportShot before = shot();
        const int32_t steps = FProject->getOperationHistory().getPosition();
        ASSERT_EQ(import(picture, mode, TTileImportColorMode::ticKeepCurrentColors), "");
        const TImportShot after = shot();
        // However many tiles change, the import adds exactly one history step.
        EXPECT_EQ(FProject->getOperationHistory().getPosition(), steps + 1);
        // Cells 1..31 of the picture, in order (no cell of the picture is empty).
        const int32_t oldCount = int32_t(before.tiles.size());
        if (mode == TTileImportMode::timOverwriteTiles) {
            // Overwriting writes cells 1..31 into slots 1..31, growing the library to 32 if it was
            // smaller; slot 0 is not checked.
            ASSERT_EQ(after.tiles.size(), std::max<size_t>(before.tiles.size(), 32));
            for (int32_t k = 1; k < 32; ++k)
                EXPECT_EQ(after.tiles[size_t(k)], cells[size_t(k)]) << "tile " << k;
        } else if (mode == TTileImportMode::timPlainAppendTiles) {
            // Plain append adds all 32 cells, the empty cell 0 included, after the old tiles.
            ASSERT_EQ(int32_t(after.tiles.size()), oldCount + 32);
            for (int32_t k = 1; k < 32; ++k)
                EXPECT_EQ(after.tiles[size_t(oldCount + k)], cells[size_t(k)]) << "tile " << k;
        } else {
            // Only tiles not yet held, in the picture's order.
            std::vector<std::vector<uint8_t>> expected = before.tiles;
            // A cell is expected only if it matches neither an old tile nor a cell appended
            // earlier in this pass.
            for (int32_t k = 1; k < 32; ++k)
                if (std::find(expected.begin(), expected.end(), cells[size_t(k)]) == expected.end())
                    expected.push_back(cells[size_t(k)]);
            EXPECT_EQ(after.tiles, expected);
        }
        // Undo, redo, undo: redo must rebuild exactly the imported state, and the final undo
        // leaves the project as it was for the next mode.
        ASSERT_TRUE(FProject->getOperationHistory().undo(nullptr));
        EXPECT_EQ(shot(), before) << "undo puts every byte back";
        ASSERT_TRUE(FProject->getOperationHistory().redo(nullptr));
        EXPECT_EQ(shot(), after);
        ASSERT_TRUE(FProject->getOperationHistory().undo(nullptr));
    }
}

TEST_F(TTileLibraryImport, appendingTilesThatAllExistStillRecordsOneStep) {
    // The project's own tiles as a picture: tile 0's cell first.
    std::unique_ptr<TFrame> sheet, alpha;
    // Builds a sheet picture from the library's own tiles in the FPalette colours, which is then
    // written back out as a PNG.
    library().createTileFrames(FPalette, {}, sheet, alpha, 4);
    qv::TImageFileAccessor* writer = qv::getFileAccessorManager()->getImageFileAccessor("png", false, true);
    const fs::path file = FFolder / "own.png";
    writer->reset();
    writer->setFilename(file.string());
    ASSERT_EQ(writer->writeImage(sheet.get(), nullptr, std::string()), "");
    const TImportShot before = shot();
    const int32_t steps = FProject->getOperationHistory().getPosition();
    ASSERT_EQ(import(file, TTileImportMode::timAppendNewTiles, TTileImportColorMode::ticOverwriteColors), "");
    // Every tile in the sheet is already held and its palette equals the project's, so nothing
    // changes even with the overwrite colour mode.
    EXPECT_EQ(shot(), before);
    // Even an import that adds nothing still records one history step.
    EXPECT_EQ(FProject->getOperationHistory().getPosition(), steps + 1);
}

// Each refusal must leave library, palettes, pixels and history position as they were.
TEST_F(TTileLibraryImport, picturesThatDoNotFitOrAreNoPicturesChangeNothing) {
    const std::string mismatch = qv::getText("STRING_CONST.tileMapping.error.import.tileLibraryImageMissmatch");
    const TImportShot before = shot();
    const int32_t steps = FProject->getOperationHistory().getPosition();
    // 130 = 8 × 16 + 2, so the width is not a whole number of tiles.
    EXPECT_EQ(import(writePicture("wide.png", 130, 64, "png", FPalette, 1), TTileImportMode::timPlainAppendTiles,
                     TTileImportColorMode::ticOverwriteColors),
              mismatch);
    // 60 = 3 × 16 + 12, so the height is not a whole number of tiles.
    EXPECT_EQ(import(writePicture("tall.png", 128, 60, "png", FPalette, 1), TTileImportMode::timPlainAppendTiles,
                     TTileImportColorMode::ticOverwriteColors),
              mismatch);
    // A PNG signature followed by junk must fail, though its exact error text is not fixed here.
    std::ofstream(FFolder / "noise.png", std::ios::binary) << std::string("\x89PNG\r\n\x1a\n garbage");
    EXPECT_NE(import(FFolder / "noise.png", TTileImportMode::timPlainAppendTiles,
                     TTileImportColorMode::ticOverwriteColors),
              "");
    std::ofstream(FFolder / "text.txt") << "not a picture at all";
    EXPECT_EQ(import(FFolder / "text.txt", TTileImportMode::timPlainAppendTiles,
                     TTileImportColorMode::ticOverwriteColors),
              qv::getText("STRING_CONST.102b"));
    // A file that does not exist must also give a non-empty error.
    EXPECT_NE(import(FFolder / "missing.png", TTileImportMode::timPlainAppendTiles,
                     TTileImportColorMode::ticOverwriteColors),
              "");
    EXPECT_EQ(shot(), before);
    EXPECT_EQ(FProject->getOperationHistory().getPosition(), steps);
}

TEST_F(TTileLibraryImport, colourModesDecideThePalette) {
    // Entry i is (255-i, i, i/3), which differs from the project's palette.
    qv::TRGBTable8 foreign{};
    for (int i = 0; i < 256; ++i)
        foreign[size_t(i)] = qv::TRGBTableEntry{uint8_t(255 - i), uint8_t(i), uint8_t(i / 3), 0};
    const fs::path picture = writePicture("foreign.png", 64, 32, "png", foreign, 4);
    const TImportShot before = shot();

    // Taking the picture's colours: every layer gets its palette; undo brings the old one back.
    ASSERT_EQ(import(picture, TTileImportMode::timPlainAppendTiles, TTileImportColorMode::ticOverwriteColors), "");
    // With overwritten colours every layer's frame-1 palette becomes the picture's.
    for (const qv::TRGBTable8& palette : shot().palettes)
        EXPECT_EQ(palette, foreign);
    ASSERT_TRUE(FProject->getOperationHistory().undo(nullptr));
    EXPECT_EQ(shot(), before);

    // Keeping the project's colours: the palette stays, the tiles show the
    // nearest project colours of the picture's.
    ASSERT_EQ(import(picture, TTileImportMode::timPlainAppendTiles, TTileImportColorMode::ticKeepCurrentColors), "");
    const TImportShot kept = shot();
    // Keeping colours leaves every palette alone while still adding tiles.
    EXPECT_EQ(kept.palettes, before.palettes);
    ASSERT_GT(kept.tiles.size(), before.tiles.size());
    ASSERT_TRUE(FProject->getOperationHistory().undo(nullptr));
    EXPECT_EQ(shot(), before);

    // The colour import dialog decides: its table and its index map.
    qv::TRGBTable8 chosenTable = FPalette;
    // The chosen table is the project palette with only entry 250 changed.
    chosenTable[250] = qv::TRGBTableEntry{1, 2, 3, 0};
    int asked = 0;
    auto chooser = [&](const qv::TRGBTable8& table, const qv::TBitmapStatistics&, qv::TRGBTable8& finalTable,
                       qv::TIntArray8& map) {
        ++asked;
        // The chooser is handed the picture's own palette.
        EXPECT_EQ(table, foreign);
        finalTable = chosenTable;
        for (int i = 0; i < 256; ++i)
            map[size_t(i)] = i == 0 ? 0 : 250;
        return true;
    };
    ASSERT_EQ(import(picture, TTileImportMode::timPlainAppendTiles, TTileImportColorMode::ticImportColors, chooser),
              "");
    // The chooser is asked exactly once for the whole picture.
    EXPECT_EQ(asked, 1);
    const TImportShot chosen = shot();
    for (const qv::TRGBTable8& palette : chosen.palettes)
        EXPECT_EQ(palette, chosenTable);
    // Every imported tile now holds only index 250 (the empty tile comes along first).
    for (size_t k = before.tiles.size() + 1; k < chosen.tiles.size(); ++k)
        for (uint8_t pixel : chosen.tiles[k])
            ASSERT_EQ(pixel, 250);
    ASSERT_TRUE(FProject->getOperationHistory().undo(nullptr));
    EXPECT_EQ(shot(), before);

    // Cancelled: nothing changes and nothing is recorded.
    const int32_t steps = FProject->getOperationHistory().getPosition();
    bool cancelled = false;
    // A chooser returning false cancels the import, which must report no error but set the
    // cancelled flag.
    EXPECT_EQ(qv::importTileLibrary(*FProject, picture.string(), TTileImportMode::timPlainAppendTiles,
                                    TTileImportColorMode::ticImportColors,
                                    [](const qv::TRGBTable8&, const qv::TBitmapStatistics&, qv::TRGBTable8&,
                                       qv::TIntArray8&) { return false; },
                                    cancelled),
              "");
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(shot(), before);
    EXPECT_EQ(FProject->getOperationHistory().getCount() - 1, steps);
}

TEST_F(TTileLibraryImport, keepingTheColoursShowsEveryPixelInItsOwnColour) {
    // The picture's colours all stand in the project's palette, at other places.
    qv::TRGBTable8 shuffled{};
    // Multiplying by 7, which shares no factor with 256, visits every index once, so this is a
    // reordering of FPalette; shuffled[1] = FPalette[10].
    for (int i = 0; i < 256; ++i)
        shuffled[size_t(i)] = FPalette[size_t((i * 7 + 3) % 256)];
    std::vector<std::vector<uint8_t>> cells;
    const fs::path picture = writePicture("shuffled.png", 64, 32, "png", shuffled, 12, &cells);
    const size_t before = shot().tiles.size();
    ASSERT_EQ(import(picture, TTileImportMode::timPlainAppendTiles, TTileImportColorMode::ticKeepCurrentColors), "");
    const TImportShot after = shot();
    ASSERT_EQ(after.tiles.size(), before + cells.size());
    for (size_t k = 1; k < cells.size(); ++k)
        for (size_t p = 0; p < cells[k].size(); ++p)
            ASSERT_EQ(FPalette[after.tiles[before + k][p]], shuffled[cells[k][p]]) << "tile " << k << " pixel " << p;
}

TEST_F(TTileLibraryImport, trueColourPicturesAreQuantisedToTheProjectPalette) {
    // Written as a true-colour picture, so the import has no palette indices to take and must
    // match colours to the project palette.
    const fs::path picture = writePicture("true.png", 64, 32, "png24", FPalette, 6);
    const TImportShot before = shot();
    ASSERT_EQ(import(picture, TTileImportMode::timPlainAppendTiles, TTileImportColorMode::ticKeepCurrentColors), "");
    const TImportShot after = shot();
    EXPECT_EQ(after.palettes, before.palettes);
    EXPECT_GT(after.tiles.size(), before.tiles.size());
    ASSERT_TRUE(FProject->getOperationHistory().undo(nullptr));
    EXPECT_EQ(shot(), before);
}

} // namespace tileLibraryImportTest
