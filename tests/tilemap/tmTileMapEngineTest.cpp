/*
 * Tests the tile-map engine against the project it belongs to. The fixture builds a project with
 * makeProject and then its engine with makeEngine, in that order, and routes the engine's error
 * dialogs into FDialogs so that refusals can be counted. The snapshot helpers pixels, maps and
 * library copy every byte of the frames, every packed cell of the maps (entries 1 and up) and
 * every tile into plain containers. Tests compare these snapshots before and after an operation to
 * prove it changed everything it should, or nothing at all. The tests cover settings and their
 * storage, the limits on tile settings, how maps follow frame and layer edits, tile coordinates,
 * rebuilding and rendering, refusals when the library would overflow, brush events and the project
 * services.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "document/history/frames/hiFrameMoveOperation.h"
#include "document/history/hiOperationHistory.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "platform/suPropertyContainerFacade.h"
#include "projectfile/apExtendedMemIniFile.h"
#include "projectfile/apProjectConfigurations.h"
#include "projectfile/prProjectSetup.h"
#include "support/qvSettingsFolderTest.h"
#include "tilemap/tmTileMapEngine.h"
#include "tilemap/tmTileMapEngineServices.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apBrushEvents.h"

namespace {

using qv::TFrame;
using qv::TFrameContainerType;
using qv::TProject;
using qv::TProjectLayer;
using qv::TRectangle;
using qv::TTileMap;
using qv::TTileMapEngine;
using qv::TTileOrientation;
using qv::TTileReference;
using TLayerType = qv::TProjectLayer::TLayerType;

constexpr TFrameContainerType kEngineColour = TFrameContainerType::fctIndexedColor;
constexpr TFrameContainerType kEngineAlpha = TFrameContainerType::fctAlpha;

// Keeps the error texts the engine asks to show.
class TScriptedEngineDialogs : public qv::ITileMapEngineDialogs {
public:
    void showError(const std::string& text) override { errors.push_back(text); }
    std::vector<std::string> errors;
};

class TTileMapEngineTest : public qvtest::TSettingsFolderTest {
protected:
    void SetUp() override {
        TSettingsFolderTest::SetUp();
        qv::createAppEventQueue();
        // Routes every error dialog the engine raises into FDialogs for the duration of the test.
        qv::setTileMapEngineDialogs(&FDialogs);
    }
    void TearDown() override {
        // The global current project is cleared first if it points here, so that it never refers
        // to the freed project.
        if (qv::getCurrentProject() == FProject.get()) qv::setCurrentProject(nullptr);
        FProject.reset();
        qv::setTileMapEngineDialogs(nullptr);
        qv::freeAppEventQueue();
        TSettingsFolderTest::TearDown();
    }

    // A tile-map project of the size and frames; its first layer is the
    // project's own multi-frame layer, more come with addLayers.
    TProject& makeProject(int32_t width, int32_t height, int32_t frames, bool alpha = false) {
        // Replaces any earlier project, which lets a loop call this once per round; the alpha
        // option adds an 8-bit alpha plane.
        FProject = std::make_unique<TProject>();
        EXPECT_TRUE(FProject->setSize(width, height, frames));
        if (alpha) {
            EXPECT_TRUE(FProject->enableAlpha(true, 8));
        }
        return *FProject;
    }
    TTileMapEngine& makeEngine(int32_t tileWidth, int32_t tileHeight) {
        // The project type is set before the engine is initialised; the engine replaces any
        // earlier one for this project.
        FProject->projectType = qv::TProjectType::ptTileMap;
        EXPECT_TRUE(FProject->initTileMappingEnine(tileWidth, tileHeight));
        return *FProject->getTileMapEngine();
    }
    TTileMapEngine& engine() { return *FProject->getTileMapEngine(); }
    qv::TProjectLayerStack& stack() { return FProject->getLayerStack(); }

    static TFrame* frameOf(TProjectLayer& layer, int32_t index, TFrameContainerType plane = kEngineColour) {
        return layer.getFramePlanes()->getFrame(plane, index);
    }

    // Every byte of every frame of every layer, colour and alpha.
    std::vector<std::vector<uint8_t>> pixels() const {
        std::vector<std::vector<uint8_t>> result;
        for (const auto& layer : FProject->getLayerStack().getLayers()) {
            if (!layer->hasFrames()) continue;
            for (int32_t f = 1; f <= FProject->getFrameCount(); ++f)
                for (TFrameContainerType plane : {kEngineColour, kEngineAlpha}) {
                    const TFrame* frame = layer->getFramePlanes()->getFrame(plane, f);
                    if (frame == nullptr) continue;
                    std::vector<uint8_t> bytes;
                    for (int32_t y = 0; y < frame->getHeight(); ++y)
                        for (int32_t x = 0; x < frame->getWidth(); ++x)
                            bytes.push_back(frame->getPixel(x, y));
                    result.push_back(std::move(bytes));
                }
        }
        return result;
    }
    // Every cell of every map of the engine, by layer and frame.
    std::map<std::string, std::vector<std::vector<uint32_t>>> maps() const {
        std::map<std::string, std::vector<std::vector<uint32_t>>> result;
        const TTileMapEngine& e = *FProject->getTileMapEngine();
        for (const auto& layer : FProject->getLayerStack().getLayers()) {
            const qv::TTileMapLayer* layerMaps = e.getTileMapsOfLayer(layer->getId());
            if (layerMaps == nullptr) continue;
            auto& entries = result[layer->getId()];
            for (int32_t i = 1; i < layerMaps->getCount(); ++i) {
                std::vector<uint32_t> cells;
                const TTileMap* map = layerMaps->getMap(i);
                for (int32_t y = 0; y < map->getHeight(); ++y)
                    for (int32_t x = 0; x < map->getWidth(); ++x)
                        cells.push_back(map->getTile(x, y)->toPacked());
                entries.push_back(std::move(cells));
            }
        }
        return result;
    }
    // The library's tiles as their bytes, in order.
    std::vector<std::vector<uint8_t>> library() const {
        std::vector<std::vector<uint8_t>> result;
        qv::ITileLibrary& lib = FProject->getTileMapEngine()->getTileLibrary();
        for (int32_t i = 0; i < lib.getTileCount(); ++i) {
            const qv::TTile* tile = lib.getTile(i);
            std::vector<uint8_t> bytes;
            for (const TFrame* frame : {&tile->getColorFrame(), tile->getAlphaFrame()}) {
                if (frame == nullptr) continue;
                for (int32_t y = 0; y < frame->getHeight(); ++y)
                    for (int32_t x = 0; x < frame->getWidth(); ++x)
                        bytes.push_back(frame->getPixel(x, y));
            }
            result.push_back(std::move(bytes));
        }
        return result;
    }

    TScriptedEngineDialogs FDialogs;
    std::unique_ptr<TProject> FProject;
};

// ---------------------------------------------------------------------------
// State and settings

TEST_F(TTileMapEngineTest, aNewEngineHasTheDefaultModesAndSettings) {
    // An engine made on its own, without a project.
    TTileMapEngine e;
    EXPECT_TRUE(e.getSyncModeEnabled());
    EXPECT_EQ(e.getUpdateMode(), qv::TTileMapUpdateMode::tmumModifyTiles);
    EXPECT_EQ(e.getExistingTilesEditMode(), qv::TExistingTilesEditMode::etemModify);
    EXPECT_EQ(e.getNewTilesEditMode(), qv::TNewTilesEditMode::ntemCreateTiles);
    EXPECT_FALSE(e.getDuplicateModeEnabled());
    EXPECT_EQ(e.getShowTileIndexesOnCanvas(), qv::TTileIndexDisplayMode::tidmNone);
    const qv::TExportSettings& x = e.getExportSettings();
    EXPECT_EQ(x.tileLibraryFileType, "png");
    EXPECT_EQ(x.tileMapFileType, "tmxmap");
    EXPECT_EQ(x.limitTilesPerLineInLibrary, 20);
    EXPECT_TRUE(x.exportConnectedProjectMaps);
    EXPECT_FALSE(x.oneImageFilePerTile);
    EXPECT_FALSE(x.executePostProcessor);
    const qv::TTileSetDisplaySettings& d = e.getTileSetDisplaySettings();
    EXPECT_TRUE(d.markDuplicateTiles);
    EXPECT_FALSE(d.markEmptyTiles);
    EXPECT_FALSE(d.useFixedTileColumns);
}

TEST_F(TTileMapEngineTest, equalsSeesEveryFieldOfTheSettingsRecords) {
    using Change = void (*)(qv::TExportSettings&);
    // One change per export field. Each must make equals false in both directions, so a field left
    // out of equals would fail here.
    const Change changes[] = {
        [](qv::TExportSettings& s) { s.tileLibraryFileType = "bmp"; },
        [](qv::TExportSettings& s) { s.oneImageFilePerTile = true; },
        [](qv::TExportSettings& s) { s.tileLibraryProjectUid = "u"; },
        [](qv::TExportSettings& s) { s.tileMapFileType = "stm"; },
        [](qv::TExportSettings& s) { s.limitTilesPerLineInLibrary = 21; },
        [](qv::TExportSettings& s) { s.exportConnectedProjectMaps = false; },
        [](qv::TExportSettings& s) { s.destinationDirectory = "/d"; },
        [](qv::TExportSettings& s) { s.baseFileName = "b"; },
        [](qv::TExportSettings& s) { s.tileLibraryFileName = "t"; },
        [](qv::TExportSettings& s) { s.executePostProcessor = true; },
        [](qv::TExportSettings& s) { s.postProcessorFile = "p"; },
    };
    const qv::TExportSettings base;
    EXPECT_TRUE(base.equals(qv::TExportSettings{}));
    for (Change change : changes) {
        qv::TExportSettings other;
        change(other);
        EXPECT_FALSE(base.equals(other));
        EXPECT_FALSE(other.equals(base));
    }
    const qv::TTileSetDisplaySettings display;
    // Each of the three display fields is changed alone.
    for (int field = 0; field < 3; ++field) {
        qv::TTileSetDisplaySettings other;
        if (field == 0) other.useFixedTileColumns = true;
        if (field == 1) other.markDuplicateTiles = false;
        if (field == 2) other.markEmptyTiles = true;
        EXPECT_FALSE(display.equals(other));
    }
    EXPECT_TRUE(display.equals(qv::TTileSetDisplaySettings{}));
}

TEST_F(TTileMapEngineTest, settingsTravelThroughTheContainerAndHostileLimitsAreMended) {
    TTileMapEngine source;
    qv::TExportSettings s;
    s.tileLibraryFileType = "bmp";
    s.oneImageFilePerTile = true;
    s.tileLibraryProjectUid = "{uid}";
    s.tileMapFileType = "stm";
    s.limitTilesPerLineInLibrary = 7;
    s.exportConnectedProjectMaps = false;
    s.destinationDirectory = "/out";
    s.baseFileName = "level";
    s.tileLibraryFileName = "/out/tiles.png";
    s.executePostProcessor = true;
    s.postProcessorFile = "/bin/true";
    source.setExportSettings(s);
    qv::TTileSetDisplaySettings d{true, false, true};
    source.setTileSetDisplaySettings(d);

    // An in-memory ini with no file behind it; the facade lets the engine store and load through
    // it.
    qv::TMemIniFile ini{std::filesystem::path()};
    qv::TPropertyContainerFacade facade(ini);
    // Everything goes out under two section names and comes back into a fresh engine, which must
    // end up with equal records.
    source.storeExportSettings(facade, "tileMapExport");
    source.storeTilesSetDisplaySettings(facade, "tileSetDisplay");
    TTileMapEngine target;
    target.loadExportSettings(facade, "tileMapExport");
    target.loadTileSetDisplaySettings(facade, "tileSetDisplay");
    EXPECT_TRUE(target.getExportSettings().equals(s));
    EXPECT_TRUE(target.getTileSetDisplaySettings().equals(d));

    // -1 is "no limit"; other values below 1 would make sheet lines of no
    // tiles; a missing key keeps what the engine has.
    const struct {
        const char* stored;
        int32_t expected;
    } limits[] = {{"-1", 40}, {"0", 1}, {"-7", 1}, {"-2147483648", 1}, {"5", 5}, {nullptr, 13}};
    for (const auto& c : limits) {
        qv::TMemIniFile limitIni{std::filesystem::path()};
        qv::TPropertyContainerFacade limitFacade(limitIni);
        if (c.stored != nullptr)
            limitIni.writeString("tileMapExport", "limitTilesPerLineInLibrary", c.stored);
        TTileMapEngine e;
        qv::TExportSettings current;
        current.limitTilesPerLineInLibrary = 13;
        e.setExportSettings(current);
        e.loadExportSettings(limitFacade, "tileMapExport");
        EXPECT_EQ(e.getExportSettings().limitTilesPerLineInLibrary, c.expected)
            << (c.stored ? c.stored : "absent");
    }
}

TEST_F(TTileMapEngineTest, hostileTileSettingsAreRefused) {
    const struct {
        int32_t canvasWidth, canvasHeight, tileWidth, tileHeight, tilesCount, mapWidth, mapHeight;
        bool sound;
    } cases[] = {
        {320, 240, 16, 16, 100, -1, -1, true},   {512, 256, 256, 256, 16384, 2, 1, true},
        {320, 240, 0, 16, 100, -1, -1, false},   {320, 240, 16, -16, 100, -1, -1, false},
        {512, 512, 257, 16, 100, -1, -1, false}, {320, 240, 16, 16, 16385, -1, -1, false},
        {321, 240, 16, 16, 100, -1, -1, false},  {320, 250, 16, 16, 100, -1, -1, false},
        {320, 240, 16, 16, 100, 21, 15, false},  {320, 240, 16, 16, 100, 20, 14, false},
        {320, 240, 16, 16, 100, 20, 15, true},   {0, 240, 16, 16, 100, -1, -1, false},
    };
    for (const auto& c : cases) {
        const std::string error = TTileMapEngine::checkTileSettings(
            c.canvasWidth, c.canvasHeight, c.tileWidth, c.tileHeight, c.tilesCount, c.mapWidth, c.mapHeight);
        EXPECT_EQ(error.empty(), c.sound) << c.canvasWidth << "x" << c.canvasHeight << " tiles "
                                          << c.tileWidth << "x" << c.tileHeight << " count " << c.tilesCount;
    }
}

// ---------------------------------------------------------------------------
// Maps that follow the project

TEST_F(TTileMapEngineTest, initializeGivesEveryLayerWithFramesItsMaps) {
    TProject& project = makeProject(64, 32, 5);
    TProjectLayer* multi = stack().getLayer(0);
    // Two multi-frame layers, one single-frame layer and a group, which has no frames.
    TProjectLayer* second = stack().insertLayer(multi, TLayerType::ltMultiFrame, false);
    TProjectLayer* single = stack().insertLayer(second, TLayerType::ltSingleFrame, false);
    TProjectLayer* group = stack().insertLayer(single, TLayerType::ltGroup, false);
    ASSERT_NE(group, nullptr);
    TTileMapEngine& e = makeEngine(16, 16);

    // 64 / 16 = 4 and 32 / 16 = 2 cells.
    EXPECT_EQ(e.getMapWidth(), 4);
    EXPECT_EQ(e.getMapHeight(), 2);
    EXPECT_EQ(e.getGrid().getWidth(), 16);
    EXPECT_EQ(e.getTileLibrary().getTileWidth(), 16);
    // Without connected projects, the only loaded project is the engine's own.
    EXPECT_EQ(e.getLoadedConnectedProjects(), std::vector<TProject*>{&project});
    for (TProjectLayer* layer : {multi, second}) {
        const qv::TTileMapLayer* maps = e.getTileMapsOfLayer(layer->getId());
        ASSERT_NE(maps, nullptr);
        // Five frames give six entries; entry 0 holds no map, and each multi-frame layer has its
        // own map per frame.
        EXPECT_EQ(maps->getCount(), 6);
        EXPECT_EQ(maps->getMap(0), nullptr);
        std::set<const TTileMap*> distinct;
        for (int32_t i = 1; i <= 5; ++i)
            distinct.insert(e.getTileMap(layer->getId(), i));
        EXPECT_EQ(distinct.size(), 5u);
    }
    const qv::TTileMapLayer* singleMaps = e.getTileMapsOfLayer(single->getId());
    ASSERT_NE(singleMaps, nullptr);
    EXPECT_EQ(singleMaps->getCount(), 6);
    // Every frame of a single-frame layer gives the same map as frame 1.
    for (int32_t i = 2; i <= 5; ++i)
        EXPECT_EQ(e.getTileMap(single->getId(), i), e.getTileMap(single->getId(), 1));
    EXPECT_EQ(e.getTileMapsOfLayer(group->getId()), nullptr);
    // An empty id is the active layer.
    stack().setActiveLayer(second, true);
    EXPECT_EQ(e.getTileMapsOfLayer(""), e.getTileMapsOfLayer(second->getId()));
}

TEST_F(TTileMapEngineTest, insertingAFrameWithCopyPreviousCopiesTheMapBeforeIt) {
    makeProject(32, 16, 5);
    TTileMapEngine& e = makeEngine(16, 16);
    const std::string id = stack().getLayer(0)->getId();
    // Map i holds i * 10 in cell (0, 0), so each map's place can be read back after the insertion.
    for (int32_t i = 1; i <= 5; ++i)
        e.getTileMap(id, i)->setTile(0, 0, i * 10);
    // One frame is inserted before frame 3, copying frame 2. The tags become 10, 20, 20, 30, 40,
    // 50 over six frames, or seven entries.
    ASSERT_TRUE(FProject->insertFrames(3, 1, true));
    ASSERT_EQ(e.getTileMapsOfLayer(id)->getCount(), 7);
    const int32_t expected[] = {10, 20, 20, 30, 40, 50};
    for (int32_t i = 1; i <= 6; ++i)
        EXPECT_EQ(e.getTileMap(id, i)->getTile(0, 0)->tileIndex, expected[i - 1]) << i;
    // The copy is a separate map, not a second pointer to frame 2's map.
    EXPECT_NE(e.getTileMap(id, 3), e.getTileMap(id, 2));
}

TEST_F(TTileMapEngineTest, aPartialMapInsertionIsTakenBackAndTheFramesStay) {
    makeProject(32, 16, 4);
    TProjectLayer* bottom = stack().getLayer(0);
    TProjectLayer* top = stack().insertLayer(bottom, TLayerType::ltMultiFrame, false);
    TTileMapEngine& e = makeEngine(16, 16);
    // The new layer went above the old one, so the top layer is handled first.
    ASSERT_EQ(stack().getLayer(0), top);
    for (int32_t i = 1; i <= 4; ++i)
        e.getTileMap(top->getId(), i)->setTile(1, 0, 100 + i);
    std::vector<TTileMap*> topMaps;
    for (int32_t i = 1; i <= 4; ++i)
        topMaps.push_back(e.getTileMap(top->getId(), i));
    // The bottom layer's maps cannot take a new one: the top layer, done
    // first, must lose the one it got.
    ASSERT_TRUE(e.setLayerTileMapCount(bottom->getId(), 1));
    EXPECT_FALSE(e.insertMap(2, false));
    ASSERT_EQ(e.getTileMapsOfLayer(top->getId())->getCount(), 5);
    for (int32_t i = 1; i <= 4; ++i) {
        EXPECT_EQ(e.getTileMap(top->getId(), i), topMaps[size_t(i - 1)]);
        EXPECT_EQ(e.getTileMap(top->getId(), i)->getTile(1, 0)->tileIndex, 100 + i);
    }
    // Through the project: the frames go again too.
    EXPECT_FALSE(FProject->insertFrames(2, 3, false));
    EXPECT_EQ(FProject->getFrameCount(), 4);
    EXPECT_EQ(e.getTileMapsOfLayer(top->getId())->getCount(), 5);
    EXPECT_FALSE(FProject->setFrameCount(6));
    EXPECT_EQ(FProject->getFrameCount(), 4);
    EXPECT_EQ(e.getTileMapsOfLayer(top->getId())->getCount(), 5);
}

// Maps and frames carry the same tag: cell (0, 0) of a map holds the tag as
// its index, pixels (0, 0) and (1, 0) of the frame hold it as two bytes and
// pixel (2, 0) marks the frame as tagged.
class TTileMapFollowTest : public TTileMapEngineTest {
protected:
    // The marker byte in pixel (2, 0) tells a tagged frame from one the test has not yet seen.
    static constexpr uint8_t kTagged = 0xA5;

    static int32_t frameTag(const TFrame& frame) {
        if (frame.getPixel(2, 0) != kTagged) return -1;
        // << binds tighter than |, so for example pixels 0x34 and 0x12 give 0x1234.
        return frame.getPixel(0, 0) | frame.getPixel(1, 0) << 8;
    }
    static void tagFrame(TFrame& frame, int32_t tag) {
        // The low byte goes in pixel (0, 0) and the high byte in pixel (1, 0), so tags above 65535
        // would not survive.
        frame.setPixel(0, 0, uint8_t(tag));
        frame.setPixel(1, 0, uint8_t(tag >> 8));
        frame.setPixel(2, 0, kTagged);
    }

    // Every layer with frames has maps, no other layer has, every map layer
    // has frame count + 1 entries, and map n carries frame n's tag; new
    // frames (untagged, with empty maps) get a fresh tag.
    void checkAndTag(const std::string& step) {
        SCOPED_TRACE(step);
        TTileMapEngine& e = engine();
        const int32_t frames = FProject->getFrameCount();
        for (const auto& layer : stack().getLayers()) {
            const qv::TTileMapLayer* maps = e.getTileMapsOfLayer(layer->getId());
            ASSERT_EQ(maps != nullptr, layer->hasFrames());
            if (!maps) continue;
            // One entry per frame plus the unused entry 0.
            ASSERT_EQ(maps->getCount(), frames + 1);
            for (int32_t f = 1; f <= frames; ++f) {
                TTileMap* map = e.getTileMap(layer->getId(), f);
                ASSERT_NE(map, nullptr);
                ASSERT_EQ(map->getWidth(), e.getMapWidth());
                TFrame& frame = *frameOf(*layer, f);
                const int32_t tag = frameTag(frame);
                if (tag < 0) {
                    // A frame without a tag is new, so its map must still be empty at cell (0, 0).
                    // The fresh tag goes into both the frame and the map, so later steps can tell
                    // whether they moved together.
                    ASSERT_EQ(map->getTile(0, 0)->tileIndex, 0) << "frame " << f;
                    const int32_t fresh = ++FNextTag;
                    tagFrame(frame, fresh);
                    map->setTile(0, 0, fresh);
                } else {
                    ASSERT_EQ(map->getTile(0, 0)->tileIndex, tag) << "frame " << f;
                }
            }
        }
    }

    int32_t FNextTag = 0;
};

TEST_F(TTileMapFollowTest, mapsFollowFramesAndLayersThroughRandomEditSequences) {
    std::mt19937 random(73);
    for (int round = 0; round < 12; ++round) {
        // One to five frames, on a 48 × 16 canvas of 3 × 1 tiles.
        makeProject(48, 16, 1 + int32_t(random() % 5));
        TProjectLayer* first = stack().getLayer(0);
        // Both layers are inserted relative to the first one, which gives a single-frame layer and
        // a group beside it.
        stack().insertLayer(first, TLayerType::ltSingleFrame, false);
        stack().insertLayer(first, TLayerType::ltGroup, false);
        makeEngine(16, 16);
        FNextTag = 0;
        checkAndTag("start");
        for (int step = 0; step < 40; ++step) {
            const int32_t frames = FProject->getFrameCount();
            // Draws an integer in low..high, both ends included; for example pick(1, 3) is 1 plus
            // a draw mod 3.
            const auto pick = [&random](int32_t low, int32_t high) {
                return low + int32_t(random() % uint32_t(high - low + 1));
            };
            const auto& layers = stack().getLayers();
            TProjectLayer* someLayer = layers[size_t(pick(0, int32_t(layers.size()) - 1))].get();
            std::string what;
            switch (random() % 8) {
            case 0: {
                // A position of frames + 1 appends after the last frame.
                const int32_t before = pick(1, frames + 1);
                const int32_t count = pick(1, 3);
                const bool copy = random() % 2 == 0;
                what = "insert " + std::to_string(count) + " at " + std::to_string(before) +
                       (copy ? " copy" : "");
                EXPECT_TRUE(FProject->insertFrames(before, count, copy));
                break;
            }
            case 1: {
                const int32_t from = pick(1, frames);
                const int32_t count = pick(1, 3);
                what = "remove " + std::to_string(count) + " at " + std::to_string(from);
                // The result of removeFrames is not checked: any outcome must still leave maps
                // that match the frames.
                FProject->removeFrames(from, count);
                break;
            }
            case 2: {
                const int32_t count = pick(1, 8);
                what = "frame count " + std::to_string(count);
                EXPECT_TRUE(FProject->setFrameCount(count));
                break;
            }
            case 3: {
                std::vector<int32_t> moved;
                for (int32_t f = 1; f <= frames; ++f)
                    if (random() % 3 == 0) moved.push_back(f);
                if (moved.empty()) moved.push_back(pick(1, frames));
                const int32_t destination = pick(1, frames);
                what = "move to " + std::to_string(destination);
                auto operation = std::make_unique<qv::TFrameMoveOperation>(&FProject->getOperationHistory());
                // The move enters the history only if it ran, and it may then be undone through
                // the history, which must put the maps back in their old order too.
                if (operation->execute(moved, destination, 1)) {
                    FProject->getOperationHistory().append(std::move(operation));
                    if (random() % 2 == 0) {
                        what += " undone";
                        FProject->getOperationHistory().undo(nullptr);
                    }
                }
                break;
            }
            case 4: {
                const TLayerType type =
                    random() % 3 == 0 ? TLayerType::ltSingleFrame : TLayerType::ltMultiFrame;
                what = "add layer";
                // The stack change is made first, then the test tells the engine, so that
                // checkAndTag finds maps exactly for the layers with frames.
                TProjectLayer* added = stack().insertLayer(someLayer, type, false);
                if (added != nullptr) {
                    EXPECT_TRUE(engine().addTileMapsForLayer(added->getId()));
                }
                break;
            }
            case 5: {
                what = "remove layer";
                const std::string id = someLayer->getId();
                if (stack().removeLayer(someLayer)) engine().removeMapsOfLayer(id);
                break;
            }
            case 6: {
                if (!someLayer->hasFrames()) break;
                what = "duplicate layer";
                int32_t position = -1;
                TProjectLayer* copy = stack().duplicateLayer(someLayer, position);
                if (copy != nullptr) {
                    // The engine copies the maps under the copy's id; the copied frames keep their
                    // tags, so the maps must carry them as well.
                    EXPECT_TRUE(engine().duplicateLayer(someLayer->getId(), copy->getId()));
                }
                break;
            }
            default: {
                const int32_t from = pick(1, frames);
                const int32_t to = pick(1, frames);
                what = "copy " + std::to_string(from) + " over " + std::to_string(to);
                for (const auto& layer : stack().getLayers())
                    if (layer->hasFrames() && from != to) frameOf(*layer, to)->assign(*frameOf(*layer, from));
                engine().copyMaps(from, to);
                break;
            }
            }
            checkAndTag("round " + std::to_string(round) + " step " + std::to_string(step) + ": " + what);
            // A fatal failure stops the test, since every later step would fail because of it.
            if (HasFatalFailure()) return;
        }
    }
}

// ---------------------------------------------------------------------------
// Coordinates

TEST_F(TTileMapEngineTest, tileAreasCoverEveryTouchedTile) {
    makeProject(64, 64, 1);
    TTileMapEngine& e = makeEngine(16, 16);
    // Pixels 10 to 29 span tiles 0 and 1, which gives two cells wide and one high.
    EXPECT_EQ(e.getTileArea(TRectangle::fromValues(10, 10, 20, 1)), TRectangle::fromValues(0, 0, 2, 1));
    // Pixels 16 to 31 lie wholly in tile 1.
    EXPECT_EQ(e.getTileArea(TRectangle::fromValues(16, 0, 16, 16)), TRectangle::fromValues(1, 0, 1, 1));
    EXPECT_TRUE(e.areaMatchesTileArea(TRectangle::fromValues(0, 0, 32, 16)));
    // A width of 24 ends inside a tile, and a start at 8 begins inside one, so neither is a tile
    // area.
    EXPECT_FALSE(e.areaMatchesTileArea(TRectangle::fromValues(0, 0, 24, 16)));
    EXPECT_FALSE(e.areaMatchesTileArea(TRectangle::fromValues(8, 0, 16, 16)));

    // Against a reading pixel by pixel, for odd tile sizes too.
    std::mt19937 random(7);
    for (int round = 0; round < 400; ++round) {
        const int32_t tw = 1 + int32_t(random() % 9);
        const int32_t th = 1 + int32_t(random() % 9);
        makeProject(tw * 8, th * 8, 1);
        TTileMapEngine& t = makeEngine(tw, th);
        // Areas may reach past the canvas; the reference divides each pixel position by the tile
        // size, whatever its range.
        const TRectangle area =
            TRectangle::fromValues(int32_t(random() % 60), int32_t(random() % 60), 1 + int32_t(random() % 30),
                                   1 + int32_t(random() % 30));
        std::set<std::pair<int32_t, int32_t>> touched;
        for (int32_t y = area.top; y < area.top + area.height; ++y)
            for (int32_t x = area.left; x < area.left + area.width; ++x)
                touched.insert({x / tw, y / th});
        const TRectangle cells = t.getTileArea(area);
        std::set<std::pair<int32_t, int32_t>> covered;
        for (int32_t y = cells.top; y < cells.top + cells.height; ++y)
            for (int32_t x = cells.left; x < cells.left + cells.width; ++x)
                covered.insert({x, y});
        ASSERT_EQ(covered, touched) << tw << "x" << th;
        // The pixel area of the covering cells lies on tile borders and contains the area, so its
        // overlap with the area is the area itself.
        const TRectangle pixelsOfCells = t.getTilePixelAreaFromFreePixelArea(area);
        EXPECT_TRUE(t.areaMatchesTileArea(pixelsOfCells));
        EXPECT_EQ(pixelsOfCells.getOverlay(area), area);
        const qv::TPoint p{area.left, area.top};
        EXPECT_EQ(t.getTilePos(p), (qv::TPoint{p.x / tw, p.y / th}));
        EXPECT_EQ(t.getTilePixelPosFromFreePixelPos(p), (qv::TPoint{p.x / tw * tw, p.y / th * th}));
    }
}

// ---------------------------------------------------------------------------
// Rendering and rebuilding

TEST_F(TTileMapEngineTest, aCellBeyondTheLibraryShowsTileZero) {
    makeProject(32, 16, 1);
    TTileMapEngine& e = makeEngine(16, 16);
    // The background colour and the fill of 3 are both set, so that any pixel the render leaves
    // alone would show up.
    e.getTileLibrary().setBackgroundColor(9);
    const std::string id = stack().getLayer(0)->getId();
    TFrame& frame = *frameOf(*stack().getLayer(0), 1);
    frame.fill(3);
    // Index 500 lies beyond the library, and cell (0, 0) still holds index 0. Both cells must
    // therefore show tile 0, which is what the x % 16 comparison reads.
    e.getTileMap(id, 1)->setTile(1, 0, 500);
    e.renderMap(id, 1);
    const qv::TTile& empty = *e.getTileLibrary().getTile(0);
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 32; ++x)
            ASSERT_EQ(frame.getPixel(x, y), empty.getColorFrame().getPixel(x % 16, y)) << x << "," << y;
}

TEST_F(TTileMapEngineTest, rebuildingARepeatedPatternAddsOneTileAndMirrorsIt) {
    makeProject(64, 32, 1);
    TTileMapEngine& e = makeEngine(16, 16);
    // Horizontal mirroring is allowed, so a mirrored block can reuse a tile.
    e.setMirrorX(true);
    std::mt19937 random(3);
    std::vector<uint8_t> pattern(256);
    for (uint8_t& p : pattern)
        p = uint8_t(1 + random() % 200);
    TFrame& frame = *frameOf(*stack().getLayer(0), 1);
    // Cell (cx, cy) holds the pattern flipped left to right where this table is true.
    const bool mirrored[2][4] = {{false, true, false, false}, {true, false, false, true}};
    for (int32_t cy = 0; cy < 2; ++cy)
        for (int32_t cx = 0; cx < 4; ++cx)
            for (int32_t y = 0; y < 16; ++y)
                for (int32_t x = 0; x < 16; ++x) {
                    const int32_t sx = mirrored[cy][cx] ? 15 - x : x;
                    frame.setPixel(cx * 16 + x, cy * 16 + y, pattern[size_t(y * 16 + sx)]);
                }
    const std::string id = stack().getLayer(0)->getId();
    ASSERT_TRUE(e.rebuildMap(id, 1));
    // Tile 0 plus the one pattern.
    ASSERT_EQ(e.getTileLibrary().getTileCount(), 2);
    for (int32_t cy = 0; cy < 2; ++cy)
        for (int32_t cx = 0; cx < 4; ++cx) {
            const TTileReference cell = *e.getTileMap(id, 1)->getTile(cx, cy);
            EXPECT_EQ(cell.tileIndex, 1);
            // The first block seen became the tile: blocks unlike it are its mirror.
            EXPECT_EQ(cell.orientation.mirrorX, mirrored[cy][cx] != mirrored[0][0]) << cx << "," << cy;
            EXPECT_FALSE(cell.orientation.mirrorY);
        }
}

// Pictures made of blocks from a small random set, each shown in a random
// orientation: rebuilding and then rendering gives every frame back.
TEST_F(TTileMapEngineTest, renderingRebuiltMapsGivesThePictureBack) {
    std::mt19937 random(116);
    for (int round = 0; round < 10; ++round) {
        const int32_t tw = 2 + int32_t(random() % 7);
        const int32_t th = 2 + int32_t(random() % 7);
        const int32_t columns = 1 + int32_t(random() % 6);
        const int32_t rows = 1 + int32_t(random() % 5);
        const int32_t frames = 1 + int32_t(random() % 3);
        const bool alpha = random() % 2 == 0;
        makeProject(tw * columns, th * rows, frames, alpha);
        stack().insertLayer(stack().getLayer(0),
                            random() % 2 ? TLayerType::ltSingleFrame : TLayerType::ltMultiFrame, false);
        TTileMapEngine& e = makeEngine(tw, th);
        const bool mirrorX = random() % 2 == 0;
        const bool mirrorY = random() % 2 == 0;
        e.setMirrorX(mirrorX);
        e.setMirrorY(mirrorY);
        // Each block holds tw × th colour bytes followed by as many alpha bytes, with values 0..3.
        std::vector<std::vector<uint8_t>> blocks(4, std::vector<uint8_t>(size_t(tw * th * 2)));
        for (auto& block : blocks)
            for (uint8_t& b : block)
                b = uint8_t(random() % 4);
        for (const auto& layer : stack().getLayers()) {
            if (!layer->hasFrames()) continue;
            for (int32_t f = 1; f <= frames; ++f) {
                TFrame* colour = frameOf(*layer, f);
                TFrame* alphaFrame = alpha ? frameOf(*layer, f, kEngineAlpha) : nullptr;
                for (int32_t cy = 0; cy < rows; ++cy)
                    for (int32_t cx = 0; cx < columns; ++cx) {
                        const auto& block = blocks[random() % blocks.size()];
                        const bool mx = mirrorX && random() % 2 == 0;
                        const bool my = mirrorY && random() % 2 == 0;
                        for (int32_t y = 0; y < th; ++y)
                            for (int32_t x = 0; x < tw; ++x) {
                                // Reading the block with its rows or columns reversed places it
                                // mirrored; alpha uses the same position offset by tw × th.
                                const size_t at = size_t((my ? th - 1 - y : y) * tw + (mx ? tw - 1 - x : x));
                                colour->setPixel(cx * tw + x, cy * th + y, block[at]);
                                if (alphaFrame)
                                    alphaFrame->setPixel(cx * tw + x, cy * th + y,
                                                         block[at + size_t(tw * th)]);
                            }
                    }
            }
        }
        const auto before = pixels();
        ASSERT_TRUE(e.rebuildMaps(false));
        // At most tile 0 plus four blocks in four orientations, which is 17.
        EXPECT_LE(e.getTileLibrary().getTileCount(), 1 + 4 * 4);
        for (const auto& layer : stack().getLayers())
            if (layer->hasFrames())
                for (int32_t f = 1; f <= frames; ++f) {
                    // The frames are scrambled, so only the maps can bring the picture back.
                    frameOf(*layer, f)->fill(uint8_t(random()));
                    if (alpha) frameOf(*layer, f, kEngineAlpha)->fill(uint8_t(random()));
                }
        e.renderMaps(false);
        ASSERT_EQ(pixels(), before) << "round " << round;

        // Rendering only the cells of some tiles touches those cells only.
        qv::TTileIndexSet chosen;
        chosen.include(1);
        const auto rendered = pixels();
        // 250 is never a block value, so a cell the selective render skips still reads 250.
        for (const auto& layer : stack().getLayers())
            if (layer->hasFrames()) frameOf(*layer, 1)->fill(250);
        // Only cells referring to tile 1 may be drawn; the check below tests the cells that were
        // not.
        e.renderMaps(chosen, false);
        for (const auto& layer : stack().getLayers()) {
            if (!layer->hasFrames()) continue;
            const TTileMap& map = *e.getTileMap(layer->getId(), 1);
            const TFrame& frame = *frameOf(*layer, 1);
            for (int32_t cy = 0; cy < rows; ++cy)
                for (int32_t cx = 0; cx < columns; ++cx) {
                    const bool drawn = map.getTile(cx, cy)->tileIndex == 1;
                    const uint8_t shown = frame.getPixel(cx * tw, cy * th);
                    if (!drawn) {
                        EXPECT_EQ(shown, 250);
                    }
                }
        }
        // A full render of frame 1 restores the state saved before the selective render.
        for (const auto& layer : stack().getLayers())
            if (layer->hasFrames()) {
                e.renderMap(layer->getId(), 1);
            }
        EXPECT_EQ(pixels(), rendered);
    }
}

// A picture of more different blocks than the library holds.
class TTileMapFullLibraryTest : public TTileMapEngineTest {
protected:
    // 2 x 1 tiles, every block its own pair of bytes: 128 x 130 cells.
    void paintDistinctBlocks() {
        // Cell (x, y) holds the bytes x and y, which gives 128 × 130 = 16640 distinct blocks, more
        // than the 16384 tiles allowed.
        TFrame& frame = *frameOf(*stack().getLayer(0), 1);
        for (int32_t y = 0; y < 130; ++y)
            for (int32_t x = 0; x < 128; ++x) {
                frame.setPixel(2 * x, y, uint8_t(x));
                frame.setPixel(2 * x + 1, y, uint8_t(y));
            }
    }
};

TEST_F(TTileMapFullLibraryTest, switchingSyncModeOnRefusesAndLeavesEveryByte) {
    makeProject(256, 130, 1);
    TTileMapEngine& e = makeEngine(2, 1);
    // A few tiles and cells from before, which must stay.
    TFrame& frame = *frameOf(*stack().getLayer(0), 1);
    frame.fill(0);
    frame.setPixel(0, 0, 7);
    // A zero picture with one changed pixel gives tile 0 plus one more tile.
    ASSERT_TRUE(e.rebuildMaps(false));
    ASSERT_EQ(e.getTileLibrary().getTileCount(), 2);
    // With sync off, the painting below leaves the maps and library as they were.
    ASSERT_TRUE(e.enableSyncMode(false));
    paintDistinctBlocks();
    const auto pixelsBefore = pixels();
    const auto mapsBefore = maps();
    const auto libraryBefore = library();

    // Switching sync on would need more tiles than allowed, so it is refused with one error shown,
    // and the pixels, maps and library all stay byte for byte.
    EXPECT_FALSE(e.enableSyncMode(true));
    EXPECT_FALSE(e.getSyncModeEnabled());
    EXPECT_EQ(pixels(), pixelsBefore);
    EXPECT_EQ(maps(), mapsBefore);
    EXPECT_EQ(library(), libraryBefore);
    EXPECT_EQ(FDialogs.errors.size(), 1u);

    // With room for every block it goes on, and the maps show the picture.
    frame.fill(0);
    // 100 distinct blocks in row 0 on a zero picture fit in the library.
    for (int32_t x = 0; x < 100; ++x)
        frame.setPixel(2 * x, 0, uint8_t(x));
    const auto small = pixels();
    EXPECT_TRUE(e.enableSyncMode(true));
    EXPECT_TRUE(e.getSyncModeEnabled());
    // The frame is wiped, so the picture can come back only from the maps built when sync was
    // switched on.
    frame.fill(1);
    e.renderMaps(true);
    EXPECT_EQ(pixels(), small);
}

TEST_F(TTileMapFullLibraryTest, turningSuchAPictureIntoATileMapProjectIsRefused) {
    makeProject(256, 130, 1);
    paintDistinctBlocks();
    const auto pixelsBefore = pixels();
    const int32_t historyBefore = FProject->getOperationHistory().getCount();
    qv::TProjectPreset preset;
    preset.tileWidth = 2;
    preset.tileHeight = 1;
    // The conversion is refused: the type stays unspecified, no engine is left, the pixels and
    // history are unchanged, and one error is shown.
    EXPECT_FALSE(qv::TProjectSetup::initTileMapProject(*FProject, preset, true));
    EXPECT_EQ(FProject->projectType, qv::TProjectType::ptUnspecified);
    EXPECT_EQ(FProject->getTileMapEngine(), nullptr);
    EXPECT_EQ(pixels(), pixelsBefore);
    EXPECT_EQ(FProject->getOperationHistory().getCount(), historyBefore);
    EXPECT_EQ(FDialogs.errors.size(), 1u);

    // A picture the library can hold becomes maps that show it.
    TFrame& frame = *frameOf(*stack().getLayer(0), 1);
    for (int32_t y = 0; y < 130; ++y)
        for (int32_t x = 0; x < 256; ++x)
            frame.setPixel(x, y, uint8_t((x / 2 + y) % 5));
    const auto picture = pixels();
    ASSERT_TRUE(qv::TProjectSetup::initTileMapProject(*FProject, preset, true));
    EXPECT_EQ(FProject->projectType, qv::TProjectType::ptTileMap);
    ASSERT_NE(FProject->getTileMapEngine(), nullptr);
    // The frame is overwritten, and rendering the maps must give the picture back.
    frame.fill(4);
    engine().renderMaps(false);
    EXPECT_EQ(pixels(), picture);
}

// ---------------------------------------------------------------------------
// Events

// Through the brush events the tools send, read as the editor reads them.
TEST_F(TTileMapEngineTest, aBrushOfPartTilesSwitchesToModifyingTiles) {
    makeProject(64, 64, 1);
    TTileMapEngine& e = makeEngine(16, 16);
    // The engine reacts to brush events only for the current project.
    qv::setCurrentProject(FProject.get());
    const struct {
        int32_t width, height;
        bool redefined;
        qv::TTileMapUpdateMode expected;
    } cases[] = {
        {32, 16, true, qv::TTileMapUpdateMode::tmumPlaceTiles},
        {24, 16, true, qv::TTileMapUpdateMode::tmumModifyTiles},
        {16, 48, false, qv::TTileMapUpdateMode::tmumPlaceTiles},
        {16, 1, false, qv::TTileMapUpdateMode::tmumModifyTiles},
    };
    for (const auto& c : cases) {
        qv::TBitmapBrush brush;
        brush.createRectangle(c.width, c.height);
        e.setUpdateMode(qv::TTileMapUpdateMode::tmumPlaceTiles);
        if (c.redefined) {
            qv::processAppEventNow(std::make_unique<qv::TBrushRedefinitionEvent>(&brush));
        } else {
            qv::processAppEventNow(std::make_unique<qv::TBrushModificationEvent>(&brush, false));
        }
        EXPECT_EQ(e.getUpdateMode(), c.expected) << c.width << "x" << c.height;
    }
    qv::TBitmapBrush partTiles;
    partTiles.createRectangle(24, 16);
    // The engine of a project that is not the current one leaves its mode alone.
    qv::setCurrentProject(nullptr);
    e.setUpdateMode(qv::TTileMapUpdateMode::tmumPlaceTiles);
    qv::processAppEventNow(std::make_unique<qv::TBrushRedefinitionEvent>(&partTiles));
    EXPECT_EQ(e.getUpdateMode(), qv::TTileMapUpdateMode::tmumPlaceTiles);
    // A freed engine hears nothing.
    qv::setCurrentProject(FProject.get());
    // With the engine removed, the event is still delivered, and no engine is left to act on it.
    FProject->removeTileMapEngine();
    qv::processAppEventNow(std::make_unique<qv::TBrushRedefinitionEvent>(&partTiles));
    qv::setCurrentProject(nullptr);
}

TEST_F(TTileMapEngineTest, theProjectServicesAnswerFromTheEngine) {
    makeProject(64, 32, 2);
    TTileMapEngine& e = makeEngine(16, 8);
    // The services answer with the engine's own values, for example its tile size and snap grid.
    EXPECT_EQ(qv::getTileSize(*FProject), (qv::TSize{16, 8}));
    qv::setTileMapUpdateMode(e, qv::TTileMapUpdateMode::tmumPlaceTiles);
    EXPECT_EQ(qv::getTileMapUpdateMode(e), qv::TTileMapUpdateMode::tmumPlaceTiles);
    EXPECT_EQ(FProject->getActiveDotSnapGrid(), &e.getGrid());
    EXPECT_TRUE(qv::isTileMapSyncModeEnabled(e));
    EXPECT_FALSE(qv::isUsingConnectedProjects(e));
    const std::string id = stack().getLayer(0)->getId();
    EXPECT_EQ(qv::getTileMap(e, id, 2), e.getTileMap(id, 2));
    // Pixels 3 to 16 on row 3 touch tiles 0 and 1 of row 0, which gives pixels 0..31 and 0..7.
    EXPECT_EQ(qv::getTilePixelAreaFromFreePixelArea(e, TRectangle::fromValues(3, 3, 14, 1)),
              TRectangle::fromValues(0, 0, 32, 8));
    // Resizing keeps maps of the canvas in tiles.
    ASSERT_TRUE(FProject->setSize(96, 16, 2));
    EXPECT_EQ(e.getMapWidth(), 6);
    EXPECT_EQ(e.getMapHeight(), 2);
    EXPECT_EQ(e.getTileMap(id, 1)->getWidth(), 6);
}

} // namespace
