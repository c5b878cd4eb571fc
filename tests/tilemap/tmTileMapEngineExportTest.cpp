// Export of a tile-map project: the files an export writes, their names and
// contents read back (the library picture by our PNG reader and by PIL, the
// maps by the map formats' own readers or compared with the engine's maps),
// the failures, and the program started afterwards.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "appframe/laLanguageManagement.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "fileio/fiFileAccessorManager.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "support/qvPeerProgram.h"
#include "support/qvSettingsFolderTest.h"
#include "tilemap/tmConnectedMapProjects.h"
#include "tilemap/tmGBATileMapFileAccessor.h"
#include "tilemap/tmTileLibrary.h"
#include "tilemap/tmTileMap.h"
#include "tilemap/tmTileMapEngine.h"
#include "tilemap/tmTmxFileAccessor.h"

namespace tileMapEngineExportTest {

namespace fs = std::filesystem;
using qv::TProject;
using qv::TProjectLayer;
using qv::TTileMapEngine;
using TLayerType = qv::TProjectLayer::TLayerType;
// Every frame in this file is painted on the indexed-colour plane, and its palette is set there;
// the export reads the library picture back in the same indexed form.
constexpr auto kExportColour = qv::TFrameContainerType::fctIndexedColor;

// Reads in binary mode so that the CR LF line ends of the file list survive for fileList to check.
// A file that cannot be opened gives no characters, so the result is an empty string.
std::string wholeFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Answers the engine's project lookups from the projects the fixture opened. The vector owns them,
// so clearing it frees every project and its engine. loadConnectedProject always returns nullptr,
// so a connected project is found only if it is already in the list.
class TExportOpenProjects : public qv::IConnectedProjectServices {
public:
    // An empty uid never matches, even if a project's uid is empty too.
    TProject* findByUid(const std::string& uid) const override {
        for (const auto& p : projects)
            if (!uid.empty() && p->getUid() == uid) return p.get();
        return nullptr;
    }
    TProject* findByFilename(const std::string& fileName) const override {
        for (const auto& p : projects)
            if (p->getFileName() == fileName) return p.get();
        return nullptr;
    }
    TProject* loadConnectedProject(TProject&, const std::string&) override { return nullptr; }
    std::vector<std::unique_ptr<TProject>> projects;
};

// Each test gets a settings folder, an event queue, the file accessor registry and the project
// list as connected-project services. TearDown undoes these in reverse: the projects are freed
// first, then the services pointer is cleared, then the registry and the queue are freed.
class TTileMapEngineExport : public qvtest::TSettingsFolderTest {
protected:
    void SetUp() override {
        TSettingsFolderTest::SetUp();
        qv::createAppEventQueue();
        qv::createFileAccessorManager();
        qv::setConnectedProjectServices(&FOpen);
        // The export folder is not created here; exporting must create it, and the
        // refused-base-name case checks that it still does not exist.
        FOut = FFolder / "out";
    }
    void TearDown() override {
        FOpen.projects.clear();
        qv::setConnectedProjectServices(nullptr);
        qv::freeFileAccessorManager();
        qv::freeAppEventQueue();
        TSettingsFolderTest::TearDown();
    }

    // A tile-map project of 4 x 3 tiles of 8 x 6 pixels, `frames` frames and
    // two layers captioned fg (top) and bg, whose pixels are seeded noise in
    // blocks so that tiles repeat; the maps follow the pixels.
    TProject& open(const std::string& fileName, int32_t frames, uint32_t seed) {
        // 32 x 18 pixels at 8 x 6 tiles gives a map of 4 x 3 cells per frame.
        auto project = std::make_unique<TProject>();
        EXPECT_TRUE(project->setSize(32, 18, frames));
        qv::TProjectLayerStack& stack = project->getLayerStack();
        // The new layer's place in the stack is left open, so `first` is taken as whichever of the
        // two layers is not the new one; both layers are then painted below.
        TProjectLayer* second = stack.insertLayer(stack.getLayer(0), TLayerType::ltMultiFrame, false);
        TProjectLayer* first = stack.getLayer(0) == second ? stack.getLayer(1) : stack.getLayer(0);
        // Captions go by stack position, so index 0 (the top layer) is fg whatever the insertion
        // did. Its opacity of 50 reaches the TMX output through the maps built in the first test.
        stack.getLayer(0)->setCaption("fg");
        stack.getLayer(1)->setCaption("bg");
        stack.getLayer(0)->setOpacity(50);
        std::mt19937 random(seed);
        // Palette entry i is (i, 255 - i, i * 5 truncated to a byte, 0). For example, entry 7 is
        // red 7, green 248, blue 35; the first test reads back the first two of these from the
        // sheet.
        qv::TRGBTable8 table{};
        for (int i = 0; i < 256; ++i)
            table[size_t(i)] = qv::TRGBTableEntry{uint8_t(i), uint8_t(255 - i), uint8_t(i * 5), 0};
        for (TProjectLayer* layer : {first, second})
            for (int32_t f = 1; f <= frames; ++f) {
                qv::TFrame* frame = layer->getFramePlanes()->getFrame(kExportColour, f);
                frame->setPalette(table, qv::TFramePaletteStorageMode::fpsOverrideBackup);
                for (int32_t by = 0; by < 3; ++by)
                    for (int32_t bx = 0; bx < 4; ++bx) {
                        // Each 8 x 6 block takes one of five patterns. Pattern 0 is all index 0.
                        // The others use index (pattern * 37 + x * 3 + y) % 250 + 1, which is in
                        // 1..250. For example, pattern 1 at x 0, y 0 gives 38. Because only five
                        // blocks exist, many of the 12 cells per frame share a tile.
                        const uint32_t pattern = random() % 5;
                        for (int32_t y = 0; y < 6; ++y)
                            for (int32_t x = 0; x < 8; ++x)
                                frame->setPixel(bx * 8 + x, by * 6 + y,
                                                uint8_t(pattern == 0 ? 0 : (pattern * 37 + x * 3 + y) % 250 + 1));
                    }
            }
        project->setFileName(fileName);
        project->projectType = qv::TProjectType::ptTileMap;
        // The tile size must divide the canvas; rebuildMaps then fills the library and every
        // layer's maps from the painted pixels.
        EXPECT_TRUE(project->initTileMappingEnine(8, 6));
        EXPECT_TRUE(project->getTileMapEngine()->rebuildMaps(false));
        FOpen.projects.push_back(std::move(project));
        return *FOpen.projects.back();
    }

    // Connected-project maps are off, so only this project's maps are written; the library is one
    // PNG named after the base "level".
    qv::TExportSettings settingsFor(const std::string& mapType) const {
        qv::TExportSettings settings;
        settings.tileLibraryFileType = "png";
        settings.tileMapFileType = mapType;
        settings.destinationDirectory = FOut.string();
        settings.baseFileName = "level";
        settings.exportConnectedProjectMaps = false;
        return settings;
    }

    // Every line must end with CR before the newline. The CR is checked and then stripped, so the
    // caller compares bare names.
    std::vector<std::string> fileList() const {
        std::vector<std::string> lines;
        std::stringstream text(wholeFile(FOut / "level.filelist.txt"));
        std::string line;
        while (std::getline(text, line)) {
            EXPECT_FALSE(line.empty() || line.back() != '\r') << "lines end with CR LF";
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
        }
        return lines;
    }

    // Sorted, so the comparison does not depend on the order of directory iteration. A folder that
    // was never made gives an empty list.
    std::vector<std::string> writtenFiles() const {
        std::vector<std::string> names;
        if (fs::exists(FOut))
            for (const auto& entry : fs::directory_iterator(FOut))
                names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // Copies width × height bytes straight from the picture buffer. Two frames compare equal only
    // when those packed bytes match.
    static std::vector<uint8_t> pixelsOf(const qv::TFrame& frame) {
        return {frame.Picture.getPointer(),
                frame.Picture.getPointer() + size_t(frame.getWidth()) * frame.getHeight()};
    }

    TExportOpenProjects FOpen;
    fs::path FOut;
};

TEST_F(TTileMapEngineExport, exportAllWritesSheetLayeredMapsAndTheList) {
    TProject& project = open("/projects/world1.qvp", 3, 1);
    TTileMapEngine& engine = *project.getTileMapEngine();
    engine.setExportSettings(settingsFor("tmxmap"));
    // An empty result means success; any other string is the error text.
    ASSERT_EQ(engine.exportAll(), "");
    // Map names are base, project file stem, then "map" with the frame number in three digits. The
    // list file itself is written but not named in the list.
    const std::vector<std::string> expected = {"level.filelist.txt", "level.png", "level.world1.map001.tmx",
                                               "level.world1.map002.tmx", "level.world1.map003.tmx"};
    EXPECT_EQ(writtenFiles(), expected);
    EXPECT_EQ(fileList(), (std::vector<std::string>{"level.png", "level.world1.map001.tmx", "level.world1.map002.tmx",
                                                    "level.world1.map003.tmx"}));

    // The sheet, read back, holds tile k in cell k of lines of 20 tiles.
    qv::ITileLibrary& library = engine.getTileLibrary();
    EXPECT_EQ(fs::path(library.getImageFileName()).filename(), "level.png");
    EXPECT_EQ(library.getImageFileType(), "png");
    std::unique_ptr<qv::TFrame> sheet, alpha;
    ASSERT_EQ(qv::TFileAccessorManager::loadImageFile((FOut / "level.png").string(), sheet, alpha), "");
    // The library's tiles-per-line limit defaults to 20 and settingsFor leaves it unchanged. With
    // 7 tiles the sheet would be one line of 7 cells, 56 pixels wide.
    const int32_t perLine = std::min(20, library.getTileCount());
    EXPECT_EQ(library.getTilesPerLine(), perLine);
    EXPECT_EQ(sheet->getWidth(), perLine * 8);
    // Tile k sits at column k % perLine and row k / perLine. For example, with 20 per line, tile
    // 23 is cell (3, 1), so its pixels start at x 24, y 6.
    for (int32_t k = 0; k < library.getTileCount(); ++k)
        for (int32_t y = 0; y < 6; ++y)
            for (int32_t x = 0; x < 8; ++x)
                ASSERT_EQ(sheet->getPixel(k % perLine * 8 + x, k / perLine * 6 + y),
                          library.getTile(k)->getColorFrame().getPixel(x, y))
                    << "tile " << k;
    // The sheet keeps the project's palette: entry 7 was built as red 7, green 248.
    EXPECT_EQ(sheet->getRgbTableEntry(7).red, 7);
    EXPECT_EQ(sheet->getRgbTableEntry(7).green, 248);

    // Each map file is the TMX document of that frame's layer maps.
    for (int32_t n = 1; n <= 3; ++n) {
        // Builds the expected document: a clone of each layer's map for frame n, named and given
        // opacity from its layer, in stack order. The written file must equal what the TMX
        // accessor makes of that list.
        std::vector<std::unique_ptr<qv::TTileMap>> maps;
        std::vector<const qv::TTileMap*> list;
        for (const auto& layer : project.getLayerStack().getLayers()) {
            maps.push_back(engine.getTileMap(layer->getId(), n)->clone());
            maps.back()->setName(layer->getCaption());
            maps.back()->setOpacity(layer->getOpacity());
            list.push_back(maps.back().get());
        }
        qv::TTmxFileAccessor tmx;
        tmx.setTileLibrary(engine.getTileLibraryReference());
        const std::string file = "level.world1.map00" + std::to_string(n) + ".tmx";
        EXPECT_EQ(wholeFile(FOut / file), tmx.buildDocument(list)) << file;
    }
    EXPECT_NE(wholeFile(FOut / "level.world1.map001.tmx").find("<layer name=\"bg\""), std::string::npos);
    // The registry's accessor holds no library after the export.
    EXPECT_EQ(qv::getFileAccessorManager()->getTileMapFileAccessor("tmxmap")->getTileLibrary(), nullptr);
}

// A map format without layers writes one file per layer and frame, named "layer-" plus the
// caption. The list gives all of fg's frames, then all of bg's.
TEST_F(TTileMapEngineExport, aFormatWithoutLayersWritesOneFilePerLayerAndFrame) {
    TProject& project = open("/projects/world1.qvp", 3, 2);
    TTileMapEngine& engine = *project.getTileMapEngine();
    engine.setExportSettings(settingsFor("gbamap"));
    ASSERT_EQ(engine.exportAll(), "");
    std::vector<std::string> maps;
    for (const char* layer : {"fg", "bg"})
        for (int n = 1; n <= 3; ++n)
            maps.push_back("level.world1.layer-" + std::string(layer) + ".map00" + std::to_string(n) + ".map");
    EXPECT_EQ(fileList(), (std::vector<std::string>{"level.png", maps[0], maps[1], maps[2], maps[3], maps[4], maps[5]}));
    qv::TGBATileMapFileAccessor gba;
    for (int32_t l = 0; l < 2; ++l)
        for (int32_t n = 1; n <= 3; ++n) {
            // Layer 0 is fg, so index l * 3 + n - 1 picks the same file as the list order above.
            const qv::TTileMap& own = *engine.getTileMap(project.getLayerStack().getLayer(l)->getId(), n);
            // The read-back map is sized like the engine's map before loading, and sameCells
            // compares the two cell by cell.
            qv::TTileMap read(own.getWidth(), own.getHeight());
            ASSERT_TRUE(gba.loadFromFile((FOut / maps[size_t(l * 3 + n - 1)]).string(), read)) << gba.getLastError();
            EXPECT_TRUE(read.sameCells(own)) << maps[size_t(l * 3 + n - 1)];
        }
}

// Two layers of one caption each keep their own files: the second gets a
// number instead of replacing the first one's maps.
TEST_F(TTileMapEngineExport, layersOfTheSameCaptionWriteFilesOfTheirOwn) {
    TProject& project = open("/projects/world1.qvp", 2, 2);
    TTileMapEngine& engine = *project.getTileMapEngine();
    // Both layers get the caption fg; the second one in stack order is expected to be written as
    // "fg-2".
    for (int32_t l = 0; l < 2; ++l)
        project.getLayerStack().getLayer(l)->setCaption("fg");
    engine.setExportSettings(settingsFor("gbamap"));
    ASSERT_EQ(engine.exportAll(), "");
    const std::vector<std::string> maps = {"level.world1.layer-fg.map001.map", "level.world1.layer-fg.map002.map",
                                           "level.world1.layer-fg-2.map001.map", "level.world1.layer-fg-2.map002.map"};
    EXPECT_EQ(fileList(), (std::vector<std::string>{"level.png", maps[0], maps[1], maps[2], maps[3]}));
    qv::TGBATileMapFileAccessor gba;
    for (int32_t l = 0; l < 2; ++l)
        for (int32_t n = 1; n <= 2; ++n) {
            const qv::TTileMap& own = *engine.getTileMap(project.getLayerStack().getLayer(l)->getId(), n);
            qv::TTileMap read(own.getWidth(), own.getHeight());
            // Index l * 2 + n - 1 follows the list: both frames of the first fg layer, then both
            // of fg-2.
            const std::string& file = maps[size_t(l * 2 + n - 1)];
            ASSERT_TRUE(gba.loadFromFile((FOut / file).string(), read)) << gba.getLastError();
            EXPECT_TRUE(read.sameCells(own)) << file;
        }
}

TEST_F(TTileMapEngineExport, oneImagePerTileWritesEveryTileWithTheFormatsExtension) {
    TProject& project = open("/projects/world1.qvp", 1, 3);
    TTileMapEngine& engine = *project.getTileMapEngine();
    qv::ITileLibrary& library = engine.getTileLibrary();
    qv::TExportSettings settings = settingsFor("tmxmap");
    settings.oneImageFilePerTile = true;
    engine.setExportSettings(settings);
    // Tile 1 gets a code whose two bytes differ, so that the byte order can be checked in the code
    // file.
    library.getTile(1)->setCode(0x1234);
    ASSERT_EQ(engine.exportAll(), "");
    const std::vector<std::string> list = fileList();
    // The list holds one picture per tile, then the code file, then the single frame's map, which
    // gives tile count + 2 entries.
    ASSERT_EQ(int32_t(list.size()), library.getTileCount() + 2);
    for (int32_t k = 0; k < library.getTileCount(); ++k) {
        char name[32];
        // Picture names are the base plus the tile index in four zero-padded digits, starting at
        // 0; tile 1 is level0001.png.
        std::snprintf(name, sizeof name, "level%04d.png", k);
        EXPECT_EQ(list[size_t(k)], name);
        std::unique_ptr<qv::TFrame> picture, alpha;
        ASSERT_EQ(qv::TFileAccessorManager::loadImageFile((FOut / name).string(), picture, alpha), "") << name;
        EXPECT_EQ(pixelsOf(*picture), pixelsOf(library.getTile(k)->getColorFrame())) << name;
    }
    // Tile codes go beside them in the project's code file.
    EXPECT_EQ(list[size_t(library.getTileCount())], "world1.tlc");
    const std::string codes = wholeFile(FOut / "world1.tlc");
    // Two bytes per tile, in tile order. Tile 1's code 0x1234 is at offsets 2 and 3, low byte
    // first.
    ASSERT_EQ(codes.size(), size_t(library.getTileCount()) * 2);
    EXPECT_EQ(uint8_t(codes[2]), 0x34);
    EXPECT_EQ(uint8_t(codes[3]), 0x12);
}

TEST_F(TTileMapEngineExport, connectedMembersAreWrittenUnderTheirOwnNames) {
    // Both projects go into the fixture's list, so the engine can find south by uid or file name
    // without loading it.
    TProject& a = open("/projects/north.qvp", 2, 4);
    TProject& b = open("/projects/south.qvp", 1, 5);
    qv::TConnectedMapProjects list;
    list.add(a.getUid(), a.getFileName());
    list.add(b.getUid(), b.getFileName());
    a.getTileMapEngine()->setConnectedProjects(list, true);
    qv::TExportSettings settings = settingsFor("c2jsonTileMapLayerDictionary");
    // With connected maps on, one library picture is shared and each member's maps carry its own
    // file stem. Here that is two frames for north and one for south.
    settings.exportConnectedProjectMaps = true;
    a.getTileMapEngine()->setExportSettings(settings);
    ASSERT_EQ(a.getTileMapEngine()->exportAll(), "");
    EXPECT_EQ(fileList(), (std::vector<std::string>{"level.png", "level.north.map001.json", "level.north.map002.json",
                                                    "level.south.map001.json"}));
}

TEST_F(TTileMapEngineExport, failuresReportTheirTextAndWriteNoList) {
    TProject& project = open("/projects/world1.qvp", 2, 6);
    TTileMapEngine& engine = *project.getTileMapEngine();
    // An unknown map format: the library is written, then the error.
    engine.setExportSettings(settingsFor("nosuchmap"));
    EXPECT_EQ(engine.exportAll(), qv::getText("STRING_CONST.tileMapping.error.export.invalidTileMapFileType"));
    // The library picture is written before the map type is looked up, so it stays behind and no
    // list is written.
    EXPECT_EQ(writtenFiles(), (std::vector<std::string>{"level.png"}));
    // An unknown picture format: nothing more.
    fs::remove_all(FOut);
    qv::TExportSettings settings = settingsFor("tmxmap");
    settings.tileLibraryFileType = "nosuchpicture";
    engine.setExportSettings(settings);
    EXPECT_EQ(engine.exportAll(), qv::getText("STRING_CONST.tileMapping.error.export.invalidTileLibraryFileType"));
    EXPECT_EQ(writtenFiles(), std::vector<std::string>{});
    // A folder that cannot be made: a file stands in its way.
    std::ofstream(FFolder / "blocked") << "x";
    settings = settingsFor("tmxmap");
    settings.destinationDirectory = (FFolder / "blocked" / "out").string();
    engine.setExportSettings(settings);
    // The error is the message, CR LF, then the folder path in double quotes.
    EXPECT_EQ(engine.exportAll(), qv::getText("STRING_CONST.general.error.couldNotCreateFolder") + "\r\n\"" +
                                      settings.destinationDirectory + "\"");
    // A base name that names another folder is refused before anything is written.
    fs::remove_all(FOut);
    settings = settingsFor("tmxmap");
    // A base name with a parent-folder step is refused; the checks below show that nothing was
    // written next to the folder or in it.
    settings.baseFileName = "../escape";
    engine.setExportSettings(settings);
    EXPECT_EQ(engine.exportAll(),
              qv::getText("STRING_CONST.tileMapping.error.export.invalidBaseFileName") + "\r\n\"../escape\"");
    EXPECT_FALSE(fs::exists(FFolder / "escape.png"));
    EXPECT_FALSE(fs::exists(FOut)) << "not even the folder is made";
}

TEST_F(TTileMapEngineExport, aFailedTilePictureIsReportedEvenWhenLaterTilesAreWritten) {
    TProject& project = open("/projects/world1.qvp", 1, 7);
    TTileMapEngine& engine = *project.getTileMapEngine();
    // More than three tiles means that tiles after index 1 exist and may still be written after
    // the failure.
    ASSERT_GT(engine.getTileLibrary().getTileCount(), 3);
    qv::TExportSettings settings = settingsFor("tmxmap");
    settings.oneImageFilePerTile = true;
    engine.setExportSettings(settings);
    // A folder standing where tile 1's picture would go makes that one write fail.
    fs::create_directories(FOut / "level0001.png"); // cannot be replaced by a picture
    EXPECT_NE(engine.exportAll(), "");
    // A failure anywhere means no list file, even if later tiles were written.
    EXPECT_FALSE(fs::exists(FOut / "level.filelist.txt"));
}

TEST_F(TTileMapEngineExport, layerCaptionsNeverLeaveTheFolder) {
    TProject& project = open("/projects/world1.qvp", 1, 8);
    // The caption holds parent-folder steps and slashes.
    project.getLayerStack().getLayer(0)->setCaption("../../evil");
    TTileMapEngine& engine = *project.getTileMapEngine();
    engine.setExportSettings(settingsFor("stm"));
    ASSERT_EQ(engine.exportAll(), "");
    // The slashes in the caption become underscores and the dots stay, so the file lands inside
    // the export folder under the layer-caption name.
    EXPECT_TRUE(fs::exists(FOut / "level.world1.layer-.._.._evil.map001.stm"));
    EXPECT_FALSE(fs::exists(FFolder / "evil.map001.stm"));
}

TEST_F(TTileMapEngineExport, theChosenProgramRunsWithFolderAndBaseAfterASuccessOnly) {
    // The script needs sh; without it the test is skipped rather than failed.
    const std::string shell = qvtest::findProgram("sh");
    if (shell.empty()) GTEST_SKIP() << "no sh";
    TProject& project = open("/projects/world1.qvp", 1, 9);
    TTileMapEngine& engine = *project.getTileMapEngine();
    const fs::path script = FFolder / "post process.sh";
    const fs::path record = FFolder / "arguments.txt";
    // The script prints each argument on its own line to a temporary file and then renames it.
    // This way the polling below never reads a half-written record.
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << record.string() << ".tmp'\nmv '"
                          << record.string() << ".tmp' '" << record.string() << "'\n";
    // owner_all gives the owner read, write and execute and removes every permission for others.
    fs::permissions(script, fs::perms::owner_all);
    // The map type is unknown, so this first export fails after writing the library.
    qv::TExportSettings settings = settingsFor("nosuchmap");
    settings.executePostProcessor = true;
    settings.postProcessorFile = script.string();
    // A space, a semicolon and a command substitution in the base name. They must reach the
    // program as one argument, unchanged, and no shell may act on them.
    settings.baseFileName = "lev el;$(touch pwned)";
    engine.setExportSettings(settings);
    EXPECT_NE(engine.exportAll(), "");
    // The program would run on its own, so the test waits before treating the absent record as
    // proof that nothing started.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(fs::exists(record)) << "not started after a failed export";

    settings.tileMapFileType = "tmxmap";
    engine.setExportSettings(settings);
    ASSERT_EQ(engine.exportAll(), "");
    // Polls up to 100 times 50 ms, five seconds in all, for the record to appear.
    for (int i = 0; i < 100 && !fs::exists(record); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Exactly two arguments arrive: the export folder and the base name, each verbatim.
    EXPECT_EQ(wholeFile(record), FOut.string() + "\nlev el;$(touch pwned)\n");
    EXPECT_FALSE(fs::exists(FFolder / "pwned"));
    EXPECT_FALSE(fs::exists(FOut / "pwned"));
}

} // namespace tileMapEngineExportTest
