/*
 * Tests that a tile-map project survives a save and load through its zip project file, and that
 * damaged files are rejected. A fixture builds a seeded random tile-map project: the layers, a
 * palette, library tiles with some codes, random cells with flips, and pixels rendered from the
 * maps. tileStateOf then takes a snapshot of everything the file must keep, and the tests compare
 * snapshots taken before saving and after loading. Helpers read an archive into ordered
 * name/content pairs, edit members, and write the pairs back as a new zip. This lets the tests
 * fake older descriptors and damaged or hostile members. Popup messages are collected so each test
 * can count the errors a load reports.
 */
#include <gtest/gtest.h>

#include <zip.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "projectfile/prProjectManager.h"
#include "projectfile/prTileMapProjectMembers.h"
#include "projectfile/tlZipUtils.h"
#include "support/qvPeerProgram.h"
#include "support/qvSettingsFolderTest.h"
#include "tilemap/tmTile.h"
#include "tilemap/tmTileLibrary.h"
#include "tilemap/tmTileMap.h"
#include "tilemap/tmTileMapEngine.h"
#include "tilemap/tmTileMapLayer.h"

namespace {

namespace fs = std::filesystem;
using qv::TFrame;
using qv::TProject;
using qv::TProjectLayer;
using qv::TTileMapEngine;
using TLayerType = qv::TProjectLayer::TLayerType;
// Short names for the colour and alpha planes, used for both frames and tiles.
constexpr auto kTmColour = qv::TFrameContainerType::fctIndexedColor;
constexpr auto kTmAlpha = qv::TFrameContainerType::fctAlpha;

// Event handler that records the text of each message popup in a vector owned by the fixture, so
// tests can count the errors a load reports.
class TTileFileMessageLog : public qv::TAppEventHandler {
public:
    explicit TTileFileMessageLog(std::vector<std::string>& log) : FLog(log) {}
    // Only message popups are taken; other events are left to other handlers.
    bool canProcess(const qv::TAppEvent& event) override {
        return dynamic_cast<const qv::TMessagePopupEvent*>(&event) != nullptr;
    }
    void process(qv::TAppEvent& event) override {
        FLog.push_back(static_cast<qv::TMessagePopupEvent&>(event).getText());
    }

private:
    // Held by reference, so the fixture's vector must outlive the handler (TearDown frees the
    // queue before the fixture goes).
    std::vector<std::string>& FLog;
};

using TTileArchive = std::vector<std::pair<std::string, std::string>>;

// Reads every member of a zip, in archive order, as raw bytes in a string. Each member is capped
// at 2^28 = 268,435,456 bytes, and an empty error string means success.
TTileArchive readTileArchive(const fs::path& file) {
    qv::TZipArchiveReader reader;
    EXPECT_EQ(reader.open(file), "");
    TTileArchive members;
    for (const auto& member : reader.getMembers()) {
        std::vector<uint8_t> bytes;
        // The text of a non-empty error string becomes the failure message; the loop still goes on
        // with whatever bytes were read.
        EXPECT_EQ(reader.readMember(member.name, bytes, uint64_t(1) << 28), "");
        members.emplace_back(member.name, std::string(bytes.begin(), bytes.end()));
    }
    return members;
}

// Writes the pairs as a fresh zip in the given order, replacing any file already there. Used to
// hand the loader archives edited by a test.
void writeTileArchive(const fs::path& file, const TTileArchive& members) {
    int error = 0;
    // ZIP_TRUNCATE drops the members of an existing file, so reusing the name "bad.qvp" in a loop
    // starts clean each time.
    zip_t* zip = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(zip, nullptr);
    for (const auto& [name, content] : members) {
        // libzip reads the buffer only at zip_close, so each member gets its own heap copy that
        // outlives the loop's references. An empty member is passed as a null buffer of length 0.
        void* copy = content.empty() ? nullptr : std::malloc(content.size());
        if (copy != nullptr) std::memcpy(copy, content.data(), content.size());
        // A last argument of 1 hands the malloc'd copy to libzip, which frees it; nothing is
        // handed over when there is no copy.
        zip_source_t* source = zip_source_buffer(zip, copy, content.size(), copy != nullptr ? 1 : 0);
        ASSERT_NE(source, nullptr);
        ASSERT_GE(zip_file_add(zip, name.c_str(), source, 0), 0);
    }
    // Members are compressed and written only here, so a failure in any member shows at this
    // point.
    ASSERT_EQ(zip_close(zip), 0);
}

// Returns the content of the first member with that name, for reading or overwriting in place.
std::string& tileMemberOf(TTileArchive& members, const std::string& name) {
    for (auto& [n, content] : members)
        if (n == name) return content;
    // A missing member fails the test but still returns a writable string, a shared static one, so
    // callers that assign to it do not crash.
    ADD_FAILURE() << "no member " << name;
    static std::string none;
    return none;
}

void replaceInTileMember(std::string& text, const std::string& from, const std::string& to) {
    // The search resumes after the inserted text, so a replacement that contains the searched text
    // is not replaced again. For example, "version=8" becomes "version=6" once.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// What a tile-map project holds that the project file must keep.
struct TTileState {
    // Cells are copied as width × height × 4 bytes per map, in layer order (top first) and then
    // frame 1 upward.
    std::vector<std::vector<uint8_t>> maps;   // per layer with frames (top first) and frame
    // Tile 0 is left out. A tile without an alpha frame contributes colour bytes only.
    std::vector<std::vector<uint8_t>> tiles;  // colour then alpha bytes, tile 1 on
    std::vector<uint16_t> codes;              // tile 0 on
    // Only planes that have a frame add an entry, so a project without alpha has one entry per
    // layer and frame.
    std::vector<std::vector<uint8_t>> pixels; // per layer, frame, plane
    bool mirrorX = false, mirrorY = false, sync = true;
    // display holds the tile-index display mode cast to an integer, so two snapshots compare with
    // ==.
    int32_t tileWidth = 0, tileHeight = 0, display = 0;
    qv::TExportSettings exportSettings;
    qv::TTileSetDisplaySettings displaySettings;
    std::vector<std::string> connected;
};

// Builds a snapshot of the maps, rendered pixels, library and engine settings. Layers without
// frames (groups) are skipped, and frames are counted from 1.
TTileState tileStateOf(TProject& project) {
    TTileState s;
    TTileMapEngine& engine = *project.getTileMapEngine();
    for (const auto& layer : project.getLayerStack().getLayers()) {
        if (!layer->hasFrames()) continue;
        for (int32_t f = 1; f <= project.getFrameCount(); ++f) {
            const qv::TTileMap* map = engine.getTileMap(layer->getId(), f);
            // Every layer with frames must have a map for every frame; a missing one fails the
            // test and is skipped.
            EXPECT_NE(map, nullptr);
            if (map == nullptr) continue;
            const uint8_t* cells = map->getMemory().getPointer();
            s.maps.emplace_back(cells, cells + size_t(map->getWidth()) * size_t(map->getHeight()) * 4);
            for (auto plane : {kTmColour, kTmAlpha})
                if (const TFrame* frame = layer->getFramePlanes()->getFrame(plane, f))
                    s.pixels.emplace_back(frame->Picture.getPointer(),
                                          frame->Picture.getPointer() +
                                              size_t(frame->getWidth()) * frame->getHeight());
        }
    }
    qv::ITileLibrary& library = engine.getTileLibrary();
    // The codes include tile 0, but its pixels are not compared (see the continue below).
    for (int32_t i = 0; i < library.getTileCount(); ++i) {
        qv::TTile* tile = library.getTile(i);
        s.codes.push_back(tile->getCode());
        if (i == 0) continue;
        std::vector<uint8_t> bytes;
        for (const TFrame* frame : {static_cast<const TFrame*>(&tile->getColorFrame()),
                                    static_cast<const TFrame*>(tile->getAlphaFrame())})
            if (frame != nullptr)
                bytes.insert(bytes.end(), frame->Picture.getPointer(),
                             frame->Picture.getPointer() + size_t(frame->getWidth()) * frame->getHeight());
        s.tiles.push_back(std::move(bytes));
    }
    s.mirrorX = library.getAllowMirrorX();
    s.mirrorY = library.getAllowMirrorY();
    s.sync = engine.getSyncModeEnabled();
    s.tileWidth = engine.getTileWidth();
    s.tileHeight = engine.getTileHeight();
    s.display = int32_t(engine.getShowTileIndexesOnCanvas());
    s.exportSettings = engine.getExportSettings();
    s.displaySettings = engine.getTileSetDisplaySettings();
    // The connected list is taken as the engine stores it, not as the descriptor writes it (the
    // descriptor also lists the project itself).
    s.connected = engine.getStoredConnectedProjectFiles();
    return s;
}

// Compares field by field rather than as one struct, so a failure names the part that differs. The
// settings types are compared with their own equals.
void expectSameTileState(const TTileState& a, const TTileState& b) {
    EXPECT_EQ(a.maps, b.maps);
    EXPECT_EQ(a.tiles, b.tiles);
    EXPECT_EQ(a.codes, b.codes);
    EXPECT_EQ(a.pixels, b.pixels);
    EXPECT_EQ(a.mirrorX, b.mirrorX);
    EXPECT_EQ(a.mirrorY, b.mirrorY);
    EXPECT_EQ(a.sync, b.sync);
    EXPECT_EQ(a.tileWidth, b.tileWidth);
    EXPECT_EQ(a.tileHeight, b.tileHeight);
    EXPECT_EQ(a.display, b.display);
    EXPECT_TRUE(a.exportSettings.equals(b.exportSettings));
    EXPECT_TRUE(a.displaySettings.equals(b.displaySettings));
    EXPECT_EQ(a.connected, b.connected);
}

// Fixture with a private settings folder and an event queue whose popups go to FMessages. Projects
// are owned by FManager.
class TTileMapProjectFileTest : public qvtest::TSettingsFolderTest {
protected:
    void SetUp() override {
        TSettingsFolderTest::SetUp();
        // The queue must exist before the handler is added, and before any save or load posts a
        // message.
        qv::createAppEventQueue();
        qv::getAppEventQueue()->addHandler(std::make_unique<TTileFileMessageLog>(FMessages));
    }
    void TearDown() override {
        // Projects are closed before the queue is freed, so nothing they post on closing reaches a
        // freed queue or handler.
        FManager.clear();
        qv::freeAppEventQueue();
        TSettingsFolderTest::TearDown();
    }

    // A tile-map project of layers x frames on a canvas of cells, with tiles
    // random tiles in the library (tile codes on some), random cells in every
    // map and the pixels rendered from them.
    TProject& makeTileProject(int32_t layers, int32_t frames, bool alpha, int32_t tiles,
                              int32_t tileWidth = 16, int32_t tileHeight = 16, int32_t columns = 5,
                              int32_t rows = 3) {
        // The canvas is a whole number of tiles: with the defaults, 5 × 16 = 80 by 3 × 16 = 48
        // pixels, which makes a map of 5 × 3 cells.
        TProject* project =
            FManager.createNewProject(columns * tileWidth, rows * tileHeight, frames, alpha, false);
        EXPECT_NE(project, nullptr);
        qv::TProjectLayerStack& stack = project->getLayerStack();
        // New multi-frame layers are inserted at position 0, until the stack holds the requested
        // count.
        while (int32_t(stack.getCount()) < layers)
            EXPECT_NE(stack.insertLayer(stack.getLayer(0), TLayerType::ltMultiFrame, false), nullptr);
        // The frames share their colours; every entry differs from the others.
        for (const auto& layer : stack.getLayers())
            for (int32_t f = 1; f <= frames; ++f) {
                TFrame* frame = layer->getFramePlanes()->getFrame(kTmColour, f);
                // Entry i is (i, 255 − i, i × 7 mod 256), so entry 2 is (2, 253, 14). Every entry
                // differs in red, so a colour lookup maps back to one index.
                qv::TRGBTable8 table{};
                for (int i = 0; i < 256; ++i)
                    table[size_t(i)] = qv::TRGBTableEntry{uint8_t(i), uint8_t(255 - i), uint8_t(i * 7), 0};
                frame->setPalette(table, qv::TFramePaletteStorageMode::fpsOverrideBackup);
            }
        // The project type is set before the engine is created; the engine takes its tile size
        // from the arguments.
        project->projectType = qv::TProjectType::ptTileMap;
        EXPECT_TRUE(project->initTileMappingEnine(tileWidth, tileHeight));
        TTileMapEngine& engine = *project->getTileMapEngine();
        qv::ITileLibrary& library = engine.getTileLibrary();
        std::uniform_int_distribution<int> byte(0, 255);
        TFrame colours;
        TFrame alphas;
        EXPECT_TRUE(colours.resize(tileWidth, tileHeight));
        EXPECT_TRUE(alphas.resize(tileWidth, tileHeight));
        // What alpha hides shows the transparent colour, as the loader leaves it.
        const int32_t transparent = project->getTransparentColorIndex();
        // Tile 0 already exists in a fresh library, so adding tiles − 1 tiles leaves exactly tiles
        // entries. With tiles = 40 this gives tilesCount=40, and with tiles = 1 nothing is added.
        for (int32_t t = 1; t < tiles; ++t) {
            for (int32_t y = 0; y < tileHeight; ++y)
                for (int32_t x = 0; x < tileWidth; ++x) {
                    // About 40 in 256 pixels (roughly 16%) are fully transparent; the rest get a
                    // random alpha, which can also be 0.
                    const uint8_t a = uint8_t(byte(FRandom) < 40 ? 0 : byte(FRandom));
                    alphas.setPixel(x, y, a);
                    // Under zero alpha the colour is the transparent index, not a random one, so
                    // the saved and reloaded tile bytes match.
                    colours.setPixel(x, y,
                                     alpha && a == 0 && transparent >= 0 ? uint8_t(transparent)
                                                                         : uint8_t(byte(FRandom)));
                }
            // The alpha frame is passed only when the project has alpha, so the tile stores no
            // alpha otherwise.
            EXPECT_TRUE(library.addTile(colours, alpha ? &alphas : nullptr, qv::TPoint{0, 0}));
        }
        // Every third tile, starting at tile 0, gets a code: tile 0 gets 1000, tile 3 gets 1051,
        // tile 6 gets 1102.
        for (int32_t t = 0; t < library.getTileCount(); t += 3)
            library.getTile(t)->setCode(uint16_t(1000 + 17 * t));
        std::uniform_int_distribution<int> index(0, tiles - 1);
        // Each cell is flipped in X and in Y independently, each with a chance of 1 in 4.
        std::bernoulli_distribution flag(0.25);
        for (const auto& layer : stack.getLayers())
            for (int32_t f = 1; f <= frames; ++f)
                if (qv::TTileMap* map = engine.getTileMap(layer->getId(), f))
                    for (int32_t y = 0; y < map->getHeight(); ++y)
                        for (int32_t x = 0; x < map->getWidth(); ++x)
                            map->setTile(
                                x, y,
                                qv::TTileReference(uint16_t(index(FRandom)),
                                                   qv::TTileOrientation(flag(FRandom), flag(FRandom))));
        // The layer pixels are rendered from the maps, so the pixel part of the snapshot follows
        // from the cells and tiles.
        engine.renderMaps(false);
        return *project;
    }

    fs::path saveTileProject(TProject& project, const std::string& name) {
        const fs::path file = FFolder / name;
        // The error string is empty on success. The third argument is passed as true for every
        // save in these tests.
        EXPECT_EQ(FManager.save(project, file.string(), true), "");
        return file;
    }

    // A fixed seed makes each test build the same project on every run.
    std::mt19937 FRandom{7300};
    std::vector<std::string> FMessages;
    qv::TProjectManager FManager;
};

// A project of two layers of three frames with alpha, 40 tiles with codes
// and a connected member comes back from its file as it was saved: maps byte
// for byte, the library in order and content, the codes, the settings of the
// engine and the connected list; the tile members lie in the archive right
// behind the descriptor in the order of the member table.
TEST_F(TTileMapProjectFileTest, aTileMapProjectComesBackWholeFromItsFile) {
    // Two layers of three frames with alpha and 40 tiles, so the archive holds 2 × 3 = 6 map
    // members.
    TProject& project = makeTileProject(2, 3, true, 40);
    TTileMapEngine& engine = *project.getTileMapEngine();
    engine.setMirrorX(true);
    engine.setShowTileIndexesOnCanvas(qv::TTileIndexDisplayMode::tidmDuplicates);
    engine.setSyncModeEnabled(false);
    qv::TExportSettings exportSettings;
    exportSettings.tileLibraryFileType = "bmp";
    exportSettings.limitTilesPerLineInLibrary = 12;
    exportSettings.baseFileName = "level one";
    exportSettings.exportConnectedProjectMaps = false;
    engine.setExportSettings(exportSettings);
    qv::TTileSetDisplaySettings display;
    display.markEmptyTiles = true;
    display.markDuplicateTiles = false;
    engine.setTileSetDisplaySettings(display);
    // The connected file is not created, only its folder; the test checks how the path is stored,
    // not that the file loads.
    fs::create_directories(FFolder / "members");
    const std::string member = (FFolder / "members" / "b.qvp").string();
    engine.setStoredConnectedProjectFiles({member});
    // The snapshot is taken after the settings change, so the comparison covers the values that
    // were set.
    const TTileState before = tileStateOf(project);

    const fs::path file = saveTileProject(project, "level.qvp");
    const TTileArchive archive = readTileArchive(file);
    std::vector<std::string> names;
    for (const auto& m : archive)
        names.push_back(m.first);
    // The descriptor comes first, then the three library members, then each layer's maps by frame,
    // then layer 0's data. The members after these are not checked.
    const std::vector<std::string> leading = {
        "~quilvan.qvp",           "~quilvan.tlc",           "~quilvan.tla",
        "~quilvan.tls",           "~layer-0~tilemap-1.stm", "~layer-0~tilemap-2.stm",
        "~layer-0~tilemap-3.stm", "~layer-1~tilemap-1.stm", "~layer-1~tilemap-2.stm",
        "~layer-1~tilemap-3.stm", "~quilvan.layer-0.qvd"};
    ASSERT_GE(names.size(), leading.size());
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + std::ptrdiff_t(leading.size())),
              leading);
    // The member is stored relative to the project's folder, with "/"; the
    // project itself leads the list.
    const std::string descriptor = archive.front().second;
    // Both paths are stored relative to the project's folder, with the saved project at index 0.
    // This is why the count is 2 for one stored member.
    EXPECT_NE(descriptor.find("tileMapping.connectedProject.0.file=level.qvp"), std::string::npos);
    EXPECT_NE(descriptor.find("tileMapping.connectedProject.1.file=members/b.qvp"), std::string::npos);
    EXPECT_NE(descriptor.find("tileMapping.connectedProjects=2"), std::string::npos);
    EXPECT_NE(descriptor.find("tileMapping.tilesCount=40"), std::string::npos);
    // The sections must appear in this order. A missing section gives npos, which fails the
    // less-than checks.
    EXPECT_LT(descriptor.find("[settings]"), descriptor.find("[tileMapExport]"));
    EXPECT_LT(descriptor.find("[tileMapExport]"), descriptor.find("[tileSetDisplay]"));
    EXPECT_LT(descriptor.find("[tileSetDisplay]"), descriptor.find("[options]"));

    FManager.clear();
    FMessages.clear();
    // The second argument is passed as false for every load in these tests.
    TProject* loaded = FManager.load(file.string(), false);
    ASSERT_NE(loaded, nullptr);
    // A whole file loads without any message and, just after loading, has no unsaved changes.
    EXPECT_TRUE(FMessages.empty()) << FMessages.front();
    EXPECT_FALSE(loaded->getUnsavedChanges());
    ASSERT_TRUE(loaded->isTileMappingEnabled());
    ASSERT_NE(loaded->getTileMapEngine(), nullptr);
    expectSameTileState(tileStateOf(*loaded), before);
    // 80 × 48 pixels in 16-pixel tiles gives a 5 × 3 map.
    EXPECT_EQ(loaded->getTileMapEngine()->getMapWidth(), 5);
    EXPECT_EQ(loaded->getTileMapEngine()->getMapHeight(), 3);

    // Saved again under the same name, the file has the same members.
    const fs::path again = saveTileProject(*loaded, "level.qvp");
    TTileArchive second = readTileArchive(again);
    ASSERT_EQ(second.size(), archive.size());
    // Starting at 1 skips the descriptor. The brushes member is also skipped, so all other members
    // must match byte for byte and in place.
    for (size_t i = 1; i < archive.size(); ++i) {
        if (archive[i].first != "~quilvan.brc") {
            EXPECT_EQ(second[i], archive[i]) << archive[i].first;
        }
    }
}

// Tile sizes other than square ones, a project without alpha and a single
// tile (the empty one) keep their maps.
TEST_F(TTileMapProjectFileTest, otherTileSizesAndLibrariesComeBackToo) {
    // Each case sets the tile size, tile count, layers, frames and alpha. The canvas is always 4 ×
    // 6 tiles.
    const struct {
        int32_t tileWidth, tileHeight, tiles, layers, frames;
        bool alpha;
    } cases[] = {{8, 4, 1, 1, 1, false}, {3, 7, 300, 1, 2, false}, {32, 16, 17, 3, 2, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.tileWidth) + "x" + std::to_string(c.tileHeight));
        TProject& project =
            makeTileProject(c.layers, c.frames, c.alpha, c.tiles, c.tileWidth, c.tileHeight, 4, 6);
        const TTileState before = tileStateOf(project);
        const fs::path file = saveTileProject(project, "sizes.qvp");
        // Closing before the load means the loaded project is the only one open; closing again
        // frees it before the next case.
        FManager.clear();
        TProject* loaded = FManager.load(file.string(), false);
        ASSERT_NE(loaded, nullptr);
        expectSameTileState(tileStateOf(*loaded), before);
        FManager.clear();
    }
}

// The library sheet is an ordinary indexed BMP: PIL reads the tile indexes
// that the library laid out, ImageMagick the colours of the frame's table.
TEST_F(TTileMapProjectFileTest, theLibrarySheetOpensInPeerPrograms) {
    // One layer, one frame, no alpha and 40 tiles, so the sheet holds only colour indexes.
    TProject& project = makeTileProject(1, 1, false, 40);
    std::unique_ptr<TFrame> sheet;
    std::unique_ptr<TFrame> none;
    const qv::TRGBTable8 table = *project.getFramePlane(1, kTmColour)->getRgbTablePtr();
    // Lays out the library the way it is saved, giving the expected pixel indexes. No alpha sheet
    // is requested, and -1 is passed as the last argument.
    project.getTileMapEngine()->getTileLibrary().createTileFrames(table, {}, sheet, none, -1);
    ASSERT_TRUE(sheet);
    const fs::path file = saveTileProject(project, "sheet.qvp");
    TTileArchive archive = readTileArchive(file);
    const fs::path bmp = FFolder / "sheet.bmp";
    // The saved library member is written out as a .bmp file for the outside programs to open.
    std::ofstream(bmp, std::ios::binary) << tileMemberOf(archive, "~quilvan.tlc");
    std::vector<uint8_t> indexes;
    std::vector<uint8_t> rgb;
    // Expected values in row-major order, top row first: one index per pixel for PIL, and three
    // RGB bytes per pixel from the frame's table for ImageMagick.
    for (int32_t y = 0; y < sheet->getHeight(); ++y)
        for (int32_t x = 0; x < sheet->getWidth(); ++x) {
            const uint8_t i = sheet->getPixel(x, y);
            indexes.push_back(i);
            rgb.push_back(table[i].red);
            rgb.push_back(table[i].green);
            rgb.push_back(table[i].blue);
        }
    bool checked = false;
    // /usr/bin/python3 is tried first, then python3 on the path. A candidate counts only when it
    // can import PIL.
    const std::string python = [] {
        for (const std::string& candidate : {std::string("/usr/bin/python3"), qvtest::findProgram("python3")})
            if (!candidate.empty() && qvtest::runProgram(candidate, {"-c", "import PIL.Image"}) == 0)
                return candidate;
        return std::string();
    }();
    auto readFile = [](const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    };
    if (!python.empty()) {
        const fs::path out = FFolder / "pil.bin";
        ASSERT_EQ(
            qvtest::runProgram(python, {"-c",
                                        "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
                                        "assert im.mode == 'P', im.mode\n"
                                        "open(sys.argv[2], 'wb').write(im.tobytes())\n",
                                        bmp.string(), out.string()}),
            0);
        EXPECT_EQ(readFile(out), indexes);
        checked = true;
    }
    if (const std::string convert = qvtest::findProgram("convert"); !convert.empty()) {
        const fs::path out = FFolder / "magick.rgb";
        // The "rgb:" output format writes raw 8-bit RGB triples with no header, comparable byte
        // for byte with the table lookup.
        ASSERT_EQ(qvtest::runProgram(convert, {bmp.string(), "-depth", "8", "rgb:" + out.string()}), 0);
        EXPECT_EQ(readFile(out), rgb);
        checked = true;
    }
    // The test counts as run if either program checked the file; with neither installed it is
    // skipped, not passed.
    if (!checked) GTEST_SKIP() << "neither PIL nor ImageMagick is installed";
}

// A descriptor below version 7 keeps one animation and one map per frame
// ("~tilemap-<F>.stm"); such a file loads with its maps.
TEST_F(TTileMapProjectFileTest, anOlderFileWithOneMapPerFrameLoads) {
    // One layer is needed, because the older form has one map per frame and no per-layer names.
    TProject& project = makeTileProject(1, 3, false, 12);
    const TTileState before = tileStateOf(project);
    const fs::path file = saveTileProject(project, "new.qvp");
    TTileArchive archive = readTileArchive(file);
    TTileArchive older;
    for (auto [name, content] : archive) {
        // Only the version number is lowered; the rest of the descriptor stays as written.
        if (name == "~quilvan.qvp") replaceInTileMember(content, "version=8", "version=6");
        if (name == "~quilvan.layer-0.qvd") name = "~quilvan.qvd";
        // Dropping the first 8 characters, "~layer-0", turns "~layer-0~tilemap-2.stm" into
        // "~tilemap-2.stm".
        if (name.rfind("~layer-0~tilemap-", 0) == 0) name = name.substr(8);
        older.emplace_back(name, content);
    }
    // Checks that the replacement happened, so the test does not load the current format by
    // mistake.
    ASSERT_NE(older.front().second.find("version=6"), std::string::npos);
    const fs::path olderFile = FFolder / "older.qvp";
    writeTileArchive(olderFile, older);
    FManager.clear();
    TProject* loaded = FManager.load(olderFile.string(), false);
    ASSERT_NE(loaded, nullptr) << (FMessages.empty() ? "" : FMessages.front());
    const TTileState after = tileStateOf(*loaded);
    // Settings are not compared here, only maps, tiles and pixels.
    EXPECT_EQ(after.maps, before.maps);
    EXPECT_EQ(after.tiles, before.tiles);
    EXPECT_EQ(after.pixels, before.pixels);
}

// A member beside the tile part that cannot be read (here the brushes) is
// reported, and the tile part is still read: the project opens with its maps,
// marked as changed.
TEST_F(TTileMapProjectFileTest, anUnreadableMemberBesideTheTilePartLeavesTheMapsWhole) {
    // Two layers of two frames without alpha, 9 tiles.
    TProject& project = makeTileProject(2, 2, false, 9);
    const TTileState before = tileStateOf(project);
    const fs::path file = saveTileProject(project, "brushes.qvp");
    TTileArchive members = readTileArchive(file);
    // The brushes member is replaced by bytes that cannot be read as brushes.
    tileMemberOf(members, "~quilvan.brc") = "no brushes of ours";
    const fs::path damaged = FFolder / "damaged.qvp";
    writeTileArchive(damaged, members);
    FManager.clear();
    FMessages.clear();
    TProject* loaded = FManager.load(damaged.string(), false);
    ASSERT_NE(loaded, nullptr);
    // Exactly one message, for the brushes; the tile part adds none.
    EXPECT_EQ(FMessages.size(), 1u);
    // A project that loaded only in part is marked as changed.
    EXPECT_TRUE(loaded->getUnsavedChanges());
    ASSERT_NE(loaded->getTileMapEngine(), nullptr);
    const TTileState after = tileStateOf(*loaded);
    EXPECT_EQ(after.maps, before.maps);
    EXPECT_EQ(after.tiles, before.tiles);
}

// Damaged or hostile tile parts are a load error: no project is left open,
// nothing crashes, and the error is shown once.
TEST_F(TTileMapProjectFileTest, hostileTilePartsAreALoadErrorAndLeaveNoProjectOpen) {
    // With alpha and 20 tiles, so the descriptor holds tilesCount=20 and the archive holds an
    // alpha sheet to remove.
    TProject& project = makeTileProject(2, 2, true, 20);
    const fs::path file = saveTileProject(project, "good.qvp");
    const TTileArchive good = readTileArchive(file);
    // A named edit of the archive; the name labels failures through SCOPED_TRACE.
    struct TMutation {
        const char* what;
        void (*apply)(TTileArchive&);
    };
    const TMutation mutations[] = {
        {"a cut map member", [](TTileArchive& a) { tileMemberOf(a, "~layer-1~tilemap-2.stm").resize(20); }},
        {"a map member of another size",
         [](TTileArchive& a) {
             // Byte 4 is set to 4 and the member is cut to 8 + 4 × 3 × 4 = 56 bytes, so it
             // describes a map of another size than the canvas.
             std::string& m = tileMemberOf(a, "~layer-0~tilemap-1.stm");
             m[4] = 4;
             m.resize(8 + 4 * 3 * 4);
         }},
        {"a missing map member",
         [](TTileArchive& a) {
             a.erase(std::remove_if(a.begin(), a.end(),
                                    [](auto& m) { return m.first == "~layer-1~tilemap-1.stm"; }),
                     a.end());
         }},
        {"a missing library sheet",
         [](TTileArchive& a) {
             a.erase(std::remove_if(a.begin(), a.end(), [](auto& m) { return m.first == "~quilvan.tlc"; }),
                     a.end());
         }},
        {"a missing alpha sheet",
         [](TTileArchive& a) {
             a.erase(std::remove_if(a.begin(), a.end(), [](auto& m) { return m.first == "~quilvan.tla"; }),
                     a.end());
         }},
        {"a cut library sheet", [](TTileArchive& a) { tileMemberOf(a, "~quilvan.tlc").resize(300); }},
        {"a sheet that is no picture",
         [](TTileArchive& a) { tileMemberOf(a, "~quilvan.tlc") = "not a picture"; }},
        {"a tile count above the limit",
         [](TTileArchive& a) {
             // The descriptor's count is set to 16385, which the case's label calls above the
             // limit.
             replaceInTileMember(tileMemberOf(a, "~quilvan.qvp"), "tilesCount=20", "tilesCount=16385");
         }},
        {"more tiles stated than the sheet holds",
         [](TTileArchive& a) {
             // 900 tiles are stated while the sheet holds 20.
             replaceInTileMember(tileMemberOf(a, "~quilvan.qvp"), "tilesCount=20", "tilesCount=900");
         }},
        {"a tile width of 0",
         [](TTileArchive& a) {
             replaceInTileMember(tileMemberOf(a, "~quilvan.qvp"), "tileMapping.tileWidth=16",
                                 "tileMapping.tileWidth=0");
         }},
        {"a tile size the canvas is no whole number of",
         [](TTileArchive& a) {
             // The canvas is 80 pixels wide, and 80 / 12 is not a whole number (6 remainder 8).
             replaceInTileMember(tileMemberOf(a, "~quilvan.qvp"), "tileMapping.tileWidth=16",
                                 "tileMapping.tileWidth=12");
         }},
        {"a sheet of a width that is no whole number of tiles",
         [](TTileArchive& a) {
             // The BMP's width field, two pixels narrower.
             std::string& m = tileMemberOf(a, "~quilvan.tlc");
             // Offset 18 is the low byte of the BMP width field (little-endian), so the sheet
             // becomes two pixels narrower than a whole number of tiles.
             m[18] = char(uint8_t(m[18]) - 2);
         }},
        {"a huge sheet",
         [](TTileArchive& a) {
             // Offsets 22 to 24 are the low three bytes of the BMP height field; they are set to
             // 0x100000 = 1,048,576 in those bytes.
             std::string& m = tileMemberOf(a, "~quilvan.tlc");
             m[22] = 0;
             m[23] = 0;
             m[24] = 0x10;
         }},
    };
    // Each edit starts from a fresh copy of the good archive, so the edits never add up.
    for (const TMutation& mutation : mutations) {
        SCOPED_TRACE(mutation.what);
        TTileArchive members = good;
        mutation.apply(members);
        const fs::path bad = FFolder / "bad.qvp";
        writeTileArchive(bad, members);
        FManager.clear();
        FMessages.clear();
        // A failed load leaves no project open and posts exactly one message.
        EXPECT_EQ(FManager.load(bad.string(), false), nullptr);
        EXPECT_EQ(FManager.getCount(), 0);
        EXPECT_EQ(FMessages.size(), 1u);
    }
}

} // namespace
