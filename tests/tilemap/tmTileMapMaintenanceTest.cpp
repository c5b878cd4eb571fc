/*
 * Tests the tile-map engine's maintenance routines (optimising, inserting, removing, moving,
 * joining and remapping tiles, resolving mirrors) and the project transforms that must keep maps
 * and tiles in step (rotate, flip, crop, alpha switch). The fixture builds a fresh tile-map
 * project, paints tile-sized blocks of colour, fills the library and sets cells. Each routine runs
 * through step(), which hands it fresh recorders, redraws the touched maps and appends one history
 * operation. snapshot() captures pixels, cells, tile codes, pixels and hashes, and map size.
 * Comparing snapshots before, after, on undo and on redo checks that a step changes only what it
 * should and is exactly reversible.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "appframe/laLanguageManagement.h"
#include "document/history/hiOperationHistory.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "document/project/prProjectSettings.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "support/qvSettingsFolderTest.h"
#include "tilemap/hiTileEngineOperation.h"
#include "tilemap/tmTileLibrary.h"
#include "tilemap/tmTileLibraryModificationRecorder.h"
#include "tilemap/tmTileMapEngine.h"
#include "tilemap/tmTileMapModificationRecorder.h"

namespace tileMapMaintenanceTest {

using qv::TFrame;
using qv::TFrameContainerType;
using qv::TProject;
using qv::TProjectLayer;
using qv::TRectangle;
using qv::TTile;
using qv::TTileMap;
using qv::TTileMapEngine;
using qv::TTileOptimization;
using qv::TTileOrientation;
using qv::TTileReference;
using TLayerType = qv::TProjectLayer::TLayerType;

// The two frame planes; snapshot() visits both for every frame, and alpha projects paint into the
// second.
constexpr TFrameContainerType kColour = TFrameContainerType::fctIndexedColor;
constexpr TFrameContainerType kAlpha = TFrameContainerType::fctAlpha;

// Records engine error texts in a list instead of showing them; SetUp registers it with the engine
// for the whole test.
class TKeptEngineDialogs : public qv::ITileMapEngineDialogs {
public:
    // Appends each message, keeping the order in which they arrived.
    void showError(const std::string& text) override { errors.push_back(text); }
    std::vector<std::string> errors;
};

// Everything a step may change: pixels, cells, and the library's tiles with
// their codes and hashes.
struct TSnapshot {
    // One row-major byte vector per existing frame plane, per frame, per layer with frames, in
    // stack order.
    std::vector<std::vector<uint8_t>> pixels;
    // Keyed by layer id; one vector of packed cells per map of that layer, starting at map index
    // 1.
    std::map<std::string, std::vector<std::vector<uint32_t>>> maps;
    // Per library tile: the code's low byte, its high byte, then the colour pixels, then the alpha
    // pixels if the tile has any.
    std::vector<std::vector<uint8_t>> tiles;
    // Four hashes per tile, in the order plain, mirrored in X, mirrored in Y, mirrored in both.
    std::vector<int32_t> hashes;
    // Map size in cells as the engine reports it; a rotation that forgot to swap it would show up
    // here.
    int32_t mapWidth = 0;
    int32_t mapHeight = 0;
    // The defaulted comparison checks every member, so one EXPECT_EQ compares whole states.
    bool operator==(const TSnapshot&) const = default;
};

// A tile-map project whose maps are changed by the maintenance routines
// and taken back through the tile-engine history step.
class TTileMapMaintenanceTest : public qvtest::TSettingsFolderTest {
protected:
    // The event queue and the dialogs hook are installed before any project is built; TearDown
    // removes them in reverse order.
    void SetUp() override {
        TSettingsFolderTest::SetUp();
        qv::createAppEventQueue();
        qv::setTileMapEngineDialogs(&FDialogs);
    }
    void TearDown() override {
        // The global current project is cleared only if it is ours, and before the reset, so it
        // never points at the destroyed project.
        if (qv::getCurrentProject() == FProject.get()) qv::setCurrentProject(nullptr);
        FProject.reset();
        qv::setTileMapEngineDialogs(nullptr);
        qv::freeAppEventQueue();
        TSettingsFolderTest::TearDown();
    }

    // Replaces any earlier project, so a test may call this several times. Order matters: size,
    // then optional 8-bit alpha, then the tile-map type, then tile mapping with the tile size.
    // EXPECT rather than ASSERT lets the test go on and report more.
    TTileMapEngine& makeProject(int32_t width, int32_t height, int32_t frames, int32_t tileWidth,
                                int32_t tileHeight, bool alpha = false) {
        FProject = std::make_unique<TProject>();
        EXPECT_TRUE(FProject->setSize(width, height, frames));
        if (alpha) {
            EXPECT_TRUE(FProject->enableAlpha(true, 8));
        }
        FProject->projectType = qv::TProjectType::ptTileMap;
        EXPECT_TRUE(FProject->initTileMappingEnine(tileWidth, tileHeight));
        return engine();
    }
    // The accessors below always go through the current FProject, so they follow a project
    // replaced by makeProject.
    TTileMapEngine& engine() { return *FProject->getTileMapEngine(); }
    qv::ITileLibrary& library() { return engine().getTileLibrary(); }
    qv::TProjectLayerStack& stack() { return FProject->getLayerStack(); }
    // Layer 0 is the top of the stack; a layer inserted above it takes this place.
    std::string firstLayer() { return stack().getLayer(0)->getId(); }
    // Tile map of the first layer for a frame counted from 1.
    TTileMap& map(int32_t frame = 1) { return *engine().getTileMap(firstLayer(), frame); }
    // A frame plane of the first layer, frame counted from 1.
    TFrame& frame(int32_t index = 1, TFrameContainerType plane = kColour) {
        return *stack().getLayer(0)->getFramePlanes()->getFrame(plane, index);
    }

    // A block of distinct colours seeded by n, shown in the orientation.
    void paintBlock(TFrame& target, int32_t cx, int32_t cy, int32_t n, TTileOrientation o = {}) {
        // Colour is 1 + (n*37 + sy*tw + sx) % 250, so a non-zero n never gives 0 and n == 0 gives
        // an all-zero block. The mirror flips the source coordinate: with 8 x 8 tiles and n = 2,
        // pixel (0,0) gets 75 plain and 82 mirrored in X, as it reads source x = 7.
        const int32_t tw = engine().getTileWidth();
        const int32_t th = engine().getTileHeight();
        for (int32_t y = 0; y < th; ++y)
            for (int32_t x = 0; x < tw; ++x) {
                const int32_t sx = o.mirrorX ? tw - 1 - x : x;
                const int32_t sy = o.mirrorY ? th - 1 - y : y;
                target.setPixel(cx * tw + x, cy * th + y, uint8_t(n == 0 ? 0 : 1 + (n * 37 + sy * tw + sx) % 250));
            }
    }
    // The library gets one tile per listed block (in order), the cells of
    // the first row show them.
    void libraryFromRow(const std::vector<int32_t>& blocks) {
        // All blocks are painted before any tile is taken. Tile i is added from pixel x = i *
        // tileWidth and cell i shows index i + 1, as index 0 is the empty tile. The frame must be
        // wide enough for every block.
        for (size_t i = 0; i < blocks.size(); ++i)
            paintBlock(frame(), int32_t(i), 0, blocks[i]);
        for (size_t i = 0; i < blocks.size(); ++i) {
            // ASSERT inside a void helper only leaves the helper; the test goes on.
            ASSERT_TRUE(library().addTile(frame(), nullptr, {int32_t(i) * engine().getTileWidth(), 0}));
            map().setTile(int32_t(i), 0, int32_t(i) + 1);
        }
    }

    // Layers without frames are skipped for both pixels and maps. Missing planes (for example
    // alpha in a project without it) return null and are skipped.
    TSnapshot snapshot() {
        TSnapshot s;
        for (const auto& layer : stack().getLayers()) {
            if (!layer->hasFrames()) continue;
            for (int32_t f = 1; f <= FProject->getFrameCount(); ++f)
                for (TFrameContainerType plane : {kColour, kAlpha}) {
                    const TFrame* fr = layer->getFramePlanes()->getFrame(plane, f);
                    if (fr == nullptr) continue;
                    std::vector<uint8_t> bytes;
                    for (int32_t y = 0; y < fr->getHeight(); ++y)
                        for (int32_t x = 0; x < fr->getWidth(); ++x)
                            bytes.push_back(fr->getPixel(x, y));
                    s.pixels.push_back(std::move(bytes));
                }
            const qv::TTileMapLayer* maps = engine().getTileMapsOfLayer(layer->getId());
            if (maps == nullptr) continue;
            auto& entries = s.maps[layer->getId()];
            // Map index 1 belongs to frame 1; the loop stops below getCount().
            for (int32_t i = 1; i < maps->getCount(); ++i) {
                std::vector<uint32_t> cells;
                const TTileMap* m = maps->getMap(i);
                for (int32_t y = 0; y < m->getHeight(); ++y)
                    for (int32_t x = 0; x < m->getWidth(); ++x)
                        cells.push_back(m->getTile(x, y)->toPacked());
                entries.push_back(std::move(cells));
            }
        }
        for (int32_t i = 0; i < library().getTileCount(); ++i) {
            TTile& tile = *library().getTile(i);
            // The code goes in as two bytes so any change of code shows in the comparison.
            std::vector<uint8_t> bytes{uint8_t(tile.getCode()), uint8_t(tile.getCode() >> 8)};
            // Both pointers are cast to one type so they fit one initializer list; the alpha frame
            // is null without alpha.
            for (const TFrame* fr : {static_cast<const TFrame*>(&tile.getColorFrame()), static_cast<const TFrame*>(tile.getAlphaFrame())}) {
                if (fr == nullptr) continue;
                for (int32_t y = 0; y < fr->getHeight(); ++y)
                    for (int32_t x = 0; x < fr->getWidth(); ++x)
                        bytes.push_back(fr->getPixel(x, y));
            }
            s.tiles.push_back(std::move(bytes));
            // Hashes in all four orientations, so a transform that turns pixels but not hashes is
            // caught.
            for (const TTileOrientation& o : {TTileOrientation(), TTileOrientation(true, false),
                                              TTileOrientation(false, true), TTileOrientation(true, true)})
                s.hashes.push_back(tile.getHash(o));
        }
        s.mapWidth = engine().getMapWidth();
        s.mapHeight = engine().getMapHeight();
        return s;
    }

    // Cell indexes of the first map's first row.
    std::vector<int32_t> rowIndexes(int32_t count) {
        std::vector<int32_t> indexes;
        for (int32_t x = 0; x < count; ++x)
            indexes.push_back(map().getTile(x, 0)->tileIndex);
        return indexes;
    }

    // Runs one maintenance routine as the broker does: fresh recorders, the
    // touched maps drawn again, one tile-engine step in the history.
    template <typename TRoutine> bool step(TRoutine routine) {
        auto maps = std::make_unique<qv::TTileMapModificationRecorder>();
        auto tiles = std::make_unique<qv::TTileLibraryModificationRecorder>();
        const bool done = routine(maps.get(), tiles.get());
        if (!done) {
            EXPECT_TRUE(maps->isEmpty());
            EXPECT_TRUE(tiles->isEmpty());
            return false;
        }
        qv::TTileEngineOperation::renderModifiedMaps(*FProject, maps.get(), tiles.get());
        qv::TOperationHistory& history = FProject->getOperationHistory();
        // The empty caption is enough for the test; history then owns both recorders.
        history.append(std::make_unique<qv::TTileEngineOperation>(&history, "", std::move(maps), std::move(tiles)));
        return true;
    }
    // Undo then redo of the last step give both states back byte for byte.
    void expectUndoRedo(const TSnapshot& before, const TSnapshot& after) {
        qv::TOperationHistory& history = FProject->getOperationHistory();
        ASSERT_TRUE(history.undo(nullptr));
        EXPECT_EQ(snapshot(), before) << "undo";
        ASSERT_TRUE(history.redo(nullptr));
        EXPECT_EQ(snapshot(), after) << "redo";
    }

    // Lives as long as the fixture, since its address stays registered until TearDown.
    TKeptEngineDialogs FDialogs;
    std::unique_ptr<TProject> FProject;
};

// ---------------------------------------------------------------------------
// Optimisation

TEST_F(TTileMapMaintenanceTest, optimisingWithAllModesDropsEmptyAndMirroredDuplicates) {
    // Three 16 x 16 cells in one row. Mirroring in X is enabled so that tile 3, tile 1 mirrored,
    // counts as a duplicate.
    makeProject(48, 16, 1, 16, 16);
    engine().setMirrorX(true);
    // Tile 1 a pattern, tile 2 empty, tile 3 tile 1 mirrored in X.
    paintBlock(frame(), 0, 0, 5);
    paintBlock(frame(), 1, 0, 0);
    paintBlock(frame(), 2, 0, 5, {true, false});
    for (int32_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(library().addTile(frame(), nullptr, {i * 16, 0}));
        map().setTile(i, 0, i + 1);
    }
    ASSERT_EQ(engine().checkIntegrity(), "");
    const TSnapshot before = snapshot();

    ASSERT_TRUE(step([&](auto* maps, auto* tiles) {
        // Library of four (empty plus three) should shrink to two: tile 2 is empty, tile 3 joins
        // tile 1. Cell 1 then shows the empty tile and cell 2 tile 1 mirrored in X.
        return engine().optimize({TTileOptimization::toRemoveDuplicateTiles, TTileOptimization::toRemoveUnusedTiles,
                                  TTileOptimization::toRemoveEmptyTiles},
                                 tiles, maps);
    }));
    EXPECT_EQ(library().getTileCount(), 2);
    EXPECT_EQ(*map().getTile(0, 0), TTileReference(1, {}));
    EXPECT_EQ(*map().getTile(1, 0), TTileReference(0, {}));
    EXPECT_EQ(*map().getTile(2, 0), TTileReference(1, {true, false}));
    EXPECT_EQ(engine().checkIntegrity(), "");
    const TSnapshot after = snapshot();
    // Only the library and cells change; the drawn pixels stay as they were.
    EXPECT_EQ(after.pixels, before.pixels);
    expectUndoRedo(before, after);
}

TEST_F(TTileMapMaintenanceTest, optimisingUnusedTilesLowersHigherIndexesInEveryMap) {
    makeProject(64, 32, 2, 16, 16);
    // The new single-frame layer goes above, so it becomes layer 0 and the painted layer moves to
    // index 1.
    stack().insertLayer(stack().getLayer(0), TLayerType::ltSingleFrame, false);
    ASSERT_TRUE(engine().addTileMapsForLayer(stack().getLayer(0)->getId()));
    // Library 1..4 from the bottom layer's first frame; tile 2 is used nowhere.
    TFrame& bottom = *stack().getLayer(1)->getFramePlanes()->getFrame(kColour, 1);
    // Tiles 1..4 come from blocks 10..13, then block 1 is painted empty so tile 2 is used by no
    // cell.
    for (int32_t i = 0; i < 4; ++i) {
        paintBlock(bottom, i, 0, 10 + i);
        ASSERT_TRUE(library().addTile(bottom, nullptr, {i * 16, 0}));
    }
    for (int32_t i = 0; i < 4; ++i)
        paintBlock(bottom, i, 0, i == 1 ? 0 : 10 + i);
    TFrame& second = *stack().getLayer(1)->getFramePlanes()->getFrame(kColour, 2);
    // Frame 2 of the bottom layer and the top layer each use a tile (4 and 3) so renumbering is
    // checked in other maps too.
    paintBlock(second, 3, 1, 13);
    TFrame& top = *stack().getLayer(0)->getFramePlanes()->getFrame(kColour, 1);
    paintBlock(top, 2, 1, 12);
    // Rebuilding derives every cell from the pixels; the library then holds the empty tile plus
    // four.
    ASSERT_TRUE(engine().rebuildMaps(false));
    ASSERT_EQ(library().getTileCount(), 5);
    ASSERT_EQ(engine().findUnusedTiles(), std::vector<int32_t>{2});
    ASSERT_FALSE(engine().isTileUsed(2));
    ASSERT_TRUE(engine().isTileUsed(4));
    const TSnapshot before = snapshot();

    ASSERT_TRUE(step([&](auto* maps, auto* tiles) {
        return engine().optimize({TTileOptimization::toRemoveUnusedTiles}, tiles, maps);
    }));
    // Dropping tile 2 lowers 3 and 4 to 2 and 3 in every map, including frame 2 and the top layer.
    EXPECT_EQ(library().getTileCount(), 4);
    const std::string bottomId = stack().getLayer(1)->getId();
    const std::string topId = stack().getLayer(0)->getId();
    EXPECT_EQ(engine().getTileMap(bottomId, 1)->getTile(0, 0)->tileIndex, 1);
    EXPECT_EQ(engine().getTileMap(bottomId, 1)->getTile(2, 0)->tileIndex, 2);
    EXPECT_EQ(engine().getTileMap(bottomId, 1)->getTile(3, 0)->tileIndex, 3);
    EXPECT_EQ(engine().getTileMap(bottomId, 2)->getTile(3, 1)->tileIndex, 3);
    EXPECT_EQ(engine().getTileMap(topId, 1)->getTile(2, 1)->tileIndex, 2);
    // The single-frame layer's map for frame 2 must show the same change as frame 1.
    EXPECT_EQ(engine().getTileMap(topId, 2)->getTile(2, 1)->tileIndex, 2) << "the shared map";
    EXPECT_EQ(engine().checkIntegrity(), "");
    EXPECT_EQ(snapshot().pixels, before.pixels);
    expectUndoRedo(before, snapshot());
}

// An empty set, or a library with nothing to drop, records nothing: the
// caller appends no step.
TEST_F(TTileMapMaintenanceTest, optimisingThatFindsNothingRecordsNothing) {
    makeProject(32, 16, 1, 16, 16);
    libraryFromRow({3, 3});
    const TSnapshot before = snapshot();
    EXPECT_FALSE(step([&](auto* maps, auto* tiles) {
        // The routine counts as done only if it also recorded something; an empty set must not.
        return engine().optimize({}, tiles, maps) && (!maps->isEmpty() || !tiles->isEmpty());
    }));
    EXPECT_EQ(snapshot(), before);
    // A fresh project: two distinct, used, non-empty tiles leave nothing to drop.
    makeProject(32, 16, 1, 16, 16);
    libraryFromRow({3, 4});
    const TSnapshot clean = snapshot();
    EXPECT_FALSE(step([&](auto* maps, auto* tiles) {
        return engine().optimize({TTileOptimization::toRemoveDuplicateTiles, TTileOptimization::toRemoveUnusedTiles,
                                  TTileOptimization::toRemoveEmptyTiles},
                                 tiles, maps) &&
               (!maps->isEmpty() || !tiles->isEmpty());
    }));
    EXPECT_EQ(snapshot(), clean);
}

// Hostile cells beyond the library are neither counted into the tables nor
// given another tile's number; the integrity check names them.
TEST_F(TTileMapMaintenanceTest, cellsBeyondTheLibrarySurviveOptimisingAndAreNamedByTheCheck) {
    makeProject(64, 32, 2, 16, 16);
    // Blocks 1 and 3 match, so the library of five (empty plus four) becomes four when tile 3
    // joins tile 1.
    libraryFromRow({1, 2, 1, 3});
    stack().getLayer(0)->setCaption("Ground");
    // Two cells in frame 2 get indexes the library cannot hold.
    engine().getTileMap(firstLayer(), 2)->setTile(3, 1, 60000);
    engine().getTileMap(firstLayer(), 2)->setTile(2, 1, qv::kMaxTileCount);
    ASSERT_TRUE(step([&](auto* maps, auto* tiles) {
        return engine().optimize({TTileOptimization::toRemoveDuplicateTiles, TTileOptimization::toRemoveUnusedTiles,
                                  TTileOptimization::toRemoveEmptyTiles},
                                 tiles, maps);
    }));
    EXPECT_EQ(library().getTileCount(), 4);
    // The cell beyond the library keeps its number rather than being renumbered.
    EXPECT_EQ(engine().getTileMap(firstLayer(), 2)->getTile(3, 1)->tileIndex, 60000);
    const std::string text = engine().checkIntegrity();
    // The message names the project label, the layer caption, frame 2 and cell 2:1; cell 2:1 comes
    // before 3:1 in the row, so it is the first bad cell reported.
    EXPECT_EQ(text, qv::getTextWithArguments("STRING_CONST.tileMapping.error.integrityCheckFailed",
                                             {FProject->getFilenameShortLabel(qv::TFileNameLabelMode::fnlmProjectOnly),
                                              "Ground", "2", "2:1"}));
    EXPECT_NE(text.find("Ground"), std::string::npos);
    EXPECT_NE(text.find("2:1"), std::string::npos);
}

TEST_F(TTileMapMaintenanceTest, theIntegrityCheckFindsTheFirstCellThatDoesNotShowItsTile) {
    makeProject(64, 32, 2, 16, 16);
    libraryFromRow({1, 2, 3});
    stack().getLayer(0)->setCaption("Walls");
    EXPECT_EQ(engine().checkIntegrity(), "");
    // Each case breaks one cell, checks that the message names layer, cell and frame, then
    // restores the cell so the cases stay independent.
    const struct {
        const char* name;
        int32_t frame, x, y;
        TTileReference cell;
    } cases[] = {
        {"index beyond the count", 2, 3, 1, TTileReference(9, {})},
        {"another tile", 1, 1, 0, TTileReference(3, {})},
        {"a mirror the pixels do not show", 1, 2, 0, TTileReference(3, {false, true})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TTileMap& m = *engine().getTileMap(firstLayer(), c.frame);
        // The cell's original reference, written back after the check.
        const TTileReference kept = *m.getTile(c.x, c.y);
        m.setTile(c.x, c.y, c.cell);
        const std::string text = engine().checkIntegrity();
        EXPECT_NE(text.find("Walls"), std::string::npos) << text;
        EXPECT_NE(text.find(std::to_string(c.x) + ":" + std::to_string(c.y)), std::string::npos) << text;
        EXPECT_NE(text.find(std::to_string(c.frame)), std::string::npos) << text;
        m.setTile(c.x, c.y, kept);
        EXPECT_EQ(engine().checkIntegrity(), "");
    }
}

// ---------------------------------------------------------------------------
// Tile operations

TEST_F(TTileMapMaintenanceTest, insertingRemovingAndMovingTilesRenumbersTheCells) {
    // Cells 0..6 of the row show tiles 0..6 (cell 0 the empty tile).
    const struct {
        // Case name; a "remove" prefix also turns off the pixel and integrity checks below.
        const char* name;
        // Receives the engine and both recorders, as step() supplies them.
        std::function<bool(TTileMapEngine&, qv::TTileMapModificationRecorder*, qv::TTileLibraryModificationRecorder*)>
            routine;
        // Expected tile indexes of the seven row cells after the routine.
        std::vector<int32_t> cells;
        // Expected library size, counting the empty tile.
        int32_t tileCount;
    } cases[] = {
        {"insertTile(2)",
         [](TTileMapEngine& e, auto* m, auto* t) {
             // A fitting 8 x 8 tile; inserting it at 2 shifts tiles 2..6 up to 3..7, giving eight
             // tiles.
             TTile tile(8, 8, false);
             tile.getColorFrame().fill(200);
             return e.insertTile(2, tile, m, t);
         },
         {0, 1, 3, 4, 5, 6, 7},
         8},
        {"removeTile(2)", [](TTileMapEngine& e, auto* m, auto* t) { return e.removeTile(2, m, t); },
         {0, 1, 0, 2, 3, 4, 5},
         6},
        {"moveTile(2, 5)", [](TTileMapEngine& e, auto* m, auto* t) { return e.moveTile(2, 5, m, t); },
         {0, 1, 5, 2, 3, 4, 6},
         7},
        {"moveTile(5, 2)", [](TTileMapEngine& e, auto* m, auto* t) { return e.moveTile(5, 2, m, t); },
         {0, 1, 3, 4, 5, 2, 6},
         7},
        {"removeTiles(5, 2)",
         [](TTileMapEngine& e, auto* m, auto* t) { return e.removeTiles({5, 2, 0, 99}, m, t); },
         // The cells of removed tiles must have been moved before: they keep their index.
         {0, 1, 2, 2, 3, 5, 4},
         5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh project per case: empty cell 0, then tiles 1..6 from blocks 3, 6, ..., 18 shown
        // by cells 1..6.
        makeProject(56, 8, 1, 8, 8);
        paintBlock(frame(), 0, 0, 0);
        for (int32_t i = 1; i < 7; ++i) {
            paintBlock(frame(), i, 0, i * 3);
            ASSERT_TRUE(library().addTile(frame(), nullptr, {i * 8, 0}));
            map().setTile(i, 0, i);
        }
        const TSnapshot before = snapshot();
        const std::vector<std::vector<uint8_t>> tilesBefore = before.tiles;
        ASSERT_TRUE(step([&](auto* maps, auto* tiles) { return c.routine(engine(), maps, tiles); }));
        EXPECT_EQ(rowIndexes(7), c.cells);
        EXPECT_EQ(library().getTileCount(), c.tileCount);
        // A prefix test on the case name. Removals change what cells show, so the pixel and
        // integrity checks are skipped for them.
        if (std::string(c.name).rfind("remove", 0) != 0) {
            // Every cell still shows the pixels it showed.
            EXPECT_EQ(snapshot().pixels, before.pixels);
            EXPECT_EQ(engine().checkIntegrity(), "");
        }
        expectUndoRedo(before, snapshot());
    }
}

// Frame 2 gets a second cell of tile 2, painted to match, so removal must empty cells in another
// map too.
TEST_F(TTileMapMaintenanceTest, removingATileEmptiesItsCellsAndTheStepDrawsThem) {
    makeProject(32, 16, 2, 8, 8);
    libraryFromRow({4, 5, 6, 7});
    map(2).setTile(1, 1, 2);
    paintBlock(frame(2), 1, 1, 5);
    ASSERT_EQ(engine().checkIntegrity(), "");
    const TSnapshot before = snapshot();
    ASSERT_TRUE(step([&](auto* maps, auto* tiles) { return engine().removeTile(2, maps, tiles); }));
    // Row becomes 1, 0, 2, 3: tile 2's cell is emptied and 3, 4 drop by one.
    EXPECT_EQ(rowIndexes(4), (std::vector<int32_t>{1, 0, 2, 3}));
    EXPECT_EQ(map(2).getTile(1, 1)->tileIndex, 0);
    // Passes only because step() redraws the emptied cells.
    EXPECT_EQ(engine().checkIntegrity(), "") << "the emptied cells were drawn";
    expectUndoRedo(before, snapshot());
}

TEST_F(TTileMapMaintenanceTest, removingSeveralTilesDeletesTheHighestFirst) {
    // Ten tiles from blocks 2, 4, ..., 20 in one row; the library holds eleven with the empty
    // tile.
    makeProject(80, 8, 1, 8, 8);
    std::vector<int32_t> blocks;
    for (int32_t i = 1; i <= 10; ++i)
        blocks.push_back(i * 2);
    libraryFromRow(blocks);
    qv::TTileMapModificationRecorder maps;
    qv::TTileLibraryModificationRecorder tiles;
    // Direct recorders instead of step(), so their entries can be read.
    ASSERT_TRUE(engine().removeTiles({2, 9, 5}, &maps, &tiles));
    std::vector<int32_t> order;
    for (const auto& entry : tiles.getModificationEntries())
        order.push_back(dynamic_cast<const qv::TTileDeletion&>(*entry).getPosition());
    // Deleting from the highest down keeps every later position valid in the library as it was
    // before.
    EXPECT_EQ(order, (std::vector<int32_t>{9, 5, 2}));
    EXPECT_EQ(library().getTileCount(), 8);
    // Cells of 3 4 | 6 7 8 | 10 now show 2 3 | 4 5 6 | 7.
    const std::vector<int32_t> cells = rowIndexes(10);
    // Removed tiles 2, 5 and 9 keep their indexes in their cells; the others drop by how many
    // removed tiles lie below them.
    EXPECT_EQ(cells, (std::vector<int32_t>{1, 2, 2, 3, 5, 4, 5, 6, 9, 7}));
}

TEST_F(TTileMapMaintenanceTest, refusedTileOperationsChangeAndRecordNothing) {
    // Library of six: the empty tile plus five distinct blocks.
    makeProject(48, 8, 1, 8, 8);
    libraryFromRow({1, 2, 3, 4, 5});
    // Four pixels wide, so it does not fit the library's 8 x 8 tiles.
    TTile wrongSize(4, 8, false);
    TTile fitting(8, 8, false);
    const struct {
        const char* name;
        std::function<bool(TTileMapEngine&, qv::TTileMapModificationRecorder*, qv::TTileLibraryModificationRecorder*)>
            routine;
    } cases[] = {
        {"insert before the empty tile", [&](TTileMapEngine& e, auto* m, auto* t) { return e.insertTile(0, fitting, m, t); }},
        {"insert beyond the end", [&](TTileMapEngine& e, auto* m, auto* t) { return e.insertTile(7, fitting, m, t); }},
        {"insert a tile of another size",
         [&](TTileMapEngine& e, auto* m, auto* t) { return e.insertTile(2, wrongSize, m, t); }},
        {"remove the empty tile", [](TTileMapEngine& e, auto* m, auto* t) { return e.removeTile(0, m, t); }},
        {"remove beyond the end", [](TTileMapEngine& e, auto* m, auto* t) { return e.removeTile(6, m, t); }},
        {"remove an empty list", [](TTileMapEngine& e, auto* m, auto* t) { return e.removeTiles({}, m, t); }},
        {"remove only outside tiles", [](TTileMapEngine& e, auto* m, auto* t) { return e.removeTiles({0, -3, 6, 900}, m, t); }},
        {"move from the empty tile", [](TTileMapEngine& e, auto* m, auto* t) { return e.moveTile(0, 3, m, t); }},
        {"move beyond the end", [](TTileMapEngine& e, auto* m, auto* t) { return e.moveTile(2, 6, m, t); }},
        {"move from a negative position", [](TTileMapEngine& e, auto* m, auto* t) { return e.moveTile(-1, 2, m, t); }},
        {"join a tile without equals", [](TTileMapEngine& e, auto* m, auto* t) { return e.joinDuplicateTiles(3, m, t); }},
        {"join beyond the end", [](TTileMapEngine& e, auto* m, auto* t) { return e.joinDuplicateTiles(40, m, t); }},
    };
    const TSnapshot before = snapshot();
    // The history count before the cases; no refused case may add to it.
    const int32_t historyBefore = FProject->getOperationHistory().getCount();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case must return false with empty recorders and leave the project unchanged.
        EXPECT_FALSE(step([&](auto* maps, auto* tiles) { return c.routine(engine(), maps, tiles); }));
        EXPECT_EQ(snapshot(), before);
    }
    EXPECT_EQ(FProject->getOperationHistory().getCount(), historyBefore);
}

TEST_F(TTileMapMaintenanceTest, joiningDuplicatesKeepsTheLowestInTheOrientationOfThePixels) {
    // Joining is started from each member of the group in turn; all three must give the same
    // result.
    for (int32_t joined : {2, 6, 9}) {
        SCOPED_TRACE(joined);
        makeProject(80, 8, 1, 8, 8);
        engine().setMirrorX(true);
        // Tiles 1..10; 6 is tile 2 mirrored in X, 9 equals tile 2.
        std::vector<int32_t> blocks{1, 2, 3, 4, 5, 2, 7, 8, 2, 10};
        for (size_t i = 0; i < blocks.size(); ++i)
            paintBlock(frame(), int32_t(i), 0, blocks[i], {i == 5, false});
        for (int32_t i = 0; i < 10; ++i) {
            std::unique_ptr<TTile> tile = std::make_unique<TTile>(8, 8, false);
            // Fills the tile from the frame, then adds it through the overload taking ownership.
            tile->setData(frame(), nullptr, {i * 8, 0});
            ASSERT_TRUE(library().addTile(tile));
            map().setTile(i, 0, i + 1);
        }
        const TSnapshot before = snapshot();
        ASSERT_TRUE(step([&](auto* maps, auto* tiles) { return engine().joinDuplicateTiles(joined, maps, tiles); }));
        // Eleven tiles become nine: 6 and 9 join 2.
        EXPECT_EQ(library().getTileCount(), 9);
        EXPECT_EQ(*map().getTile(5, 0), TTileReference(2, {true, false}));
        EXPECT_EQ(*map().getTile(8, 0), TTileReference(2, {}));
        // Tiles above the joined ones drop: old 7 and 8 become 6 and 7, old 10 becomes 8.
        EXPECT_EQ(rowIndexes(10), (std::vector<int32_t>{1, 2, 3, 4, 5, 2, 6, 7, 2, 8}));
        EXPECT_EQ(engine().checkIntegrity(), "");
        EXPECT_EQ(snapshot().pixels, before.pixels);
        expectUndoRedo(before, snapshot());
    }
}

// ---------------------------------------------------------------------------
// A full library: blocks that need a new tile fail the whole step.

class TTileMapMaintenanceFullLibraryTest : public TTileMapMaintenanceTest {
protected:
    // 2 x 1 tiles; the library holds every tile it may, none with the
    // colours 250 and 251.
    void fillLibrary() {
        // Adds tiles until the library reaches kMaxTileCount. The tile added at index i holds i's
        // low byte and one more than its high byte, so index 300 holds 44 and 2 and every tile
        // added is distinct.
        while (library().getTileCount() < qv::kMaxTileCount) {
            const int32_t i = library().getTileCount();
            TTile tile(2, 1, false);
            tile.getColorFrame().setPixel(0, 0, uint8_t(i & 0xFF));
            tile.getColorFrame().setPixel(1, 0, uint8_t(1 + (i >> 8)));
            ASSERT_TRUE(library().addTile(tile));
        }
    }
};

TEST_F(TTileMapMaintenanceFullLibraryTest, mirrorResolutionAndRemappingIntoAFullLibraryTakeEverythingBack) {
    // Eight cells of 2 x 1 pixels in one row.
    makeProject(16, 1, 1, 2, 1);
    engine().setMirrorX(true);
    fillLibrary();
    // Cell 0 shows tile 300 but is placed mirrored; cell 1 shows a block no
    // tile holds, placed as a mirrored tile 5.
    frame().setPixel(0, 0, uint8_t(300 & 0xFF));
    frame().setPixel(1, 0, uint8_t(1 + (300 >> 8)));
    map().setTile(0, 0, 300, {true, false});
    frame().setPixel(2, 0, 250);
    frame().setPixel(3, 0, 251);
    map().setTile(1, 0, 5, {true, false});
    const TSnapshot before = snapshot();

    qv::TTileMapModificationRecorder maps;
    qv::TTileLibraryModificationRecorder tiles;
    // One cell needs a new tile the full library cannot take, so the whole call is expected to
    // fail with empty recorders and no change.
    EXPECT_FALSE(engine().resolveUnknownTileMirrors(library(), &maps, &tiles));
    EXPECT_TRUE(maps.isEmpty());
    EXPECT_TRUE(tiles.isEmpty());
    EXPECT_EQ(snapshot(), before);

    // Remapping: cell 0 (300 -> 301) finds tile 300 in its pixels again;
    // cell 1 (5 -> 6) needs a tile the library cannot take.
    qv::TTileIndexArray table;
    // Identity table, then two entries changed.
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = uint16_t(i);
    table[300] = 301;
    table[5] = 6;
    // Fails as a whole like the mirror resolution: nothing is recorded or changed.
    EXPECT_FALSE(engine().remapTiles(table, &maps, &tiles));
    EXPECT_TRUE(maps.isEmpty());
    EXPECT_TRUE(tiles.isEmpty());
    EXPECT_EQ(snapshot(), before);

    // With room for one tile both go through and the cells show their pixels.
    library().removeTile(qv::kMaxTileCount - 1);
    ASSERT_TRUE(step([&](auto* m, auto* t) { return engine().resolveUnknownTileMirrors(library(), m, t); }));
    // Cell 0 is set to tile 300 unmirrored, matching its pixels.
    EXPECT_EQ(*map().getTile(0, 0), TTileReference(300, {}));
    // Cell 1's block takes the freed last index.
    EXPECT_EQ(map().getTile(1, 0)->tileIndex, qv::kMaxTileCount - 1);
    EXPECT_EQ(engine().checkIntegrity(), "");
}

// ---------------------------------------------------------------------------
// Geometry through the project's own transforms

TEST_F(TTileMapMaintenanceTest, turningTheProjectTurnsMapsAndTilesInAgreement) {
    const struct {
        const char* name;
        int32_t tileWidth, tileHeight;
        qv::TRotationMode rotation;
        int32_t mapWidth, mapHeight;
    } cases[] = {
        {"rm90", 4, 4, qv::TRotationMode::rm90, 10, 20},
        {"rm180", 4, 4, qv::TRotationMode::rm180, 20, 10},
        {"rm270", 4, 4, qv::TRotationMode::rm270, 10, 20},
        {"rm90 with 16 x 8 tiles", 16, 8, qv::TRotationMode::rm90, 10, 20},
        {"rm180 with 16 x 8 tiles", 16, 8, qv::TRotationMode::rm180, 20, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A 20 x 10 cell project in both frames; both mirrors are enabled so every painted
        // orientation matches an existing tile.
        makeProject(20 * c.tileWidth, 10 * c.tileHeight, 2, c.tileWidth, c.tileHeight);
        engine().setMirrorX(true);
        engine().setMirrorY(true);
        // Fixed seed so every run paints the same blocks 0..3 with the same mirrors.
        std::mt19937 random(11);
        for (int32_t f = 1; f <= 2; ++f)
            for (int32_t cy = 0; cy < 10; ++cy)
                for (int32_t cx = 0; cx < 20; ++cx)
                    paintBlock(frame(f), cx, cy, int32_t(random() % 4),
                               {random() % 2 == 0, random() % 2 == 0});
        ASSERT_TRUE(engine().rebuildMaps(false));
        // The lock grid is set to the tile size so the test can check the rotation turns it too.
        FProject->getLockGrid().setWidth(c.tileWidth);
        FProject->getLockGrid().setHeight(c.tileHeight);
        const TSnapshot before = snapshot();
        ASSERT_TRUE(FProject->rotate(c.rotation));
        EXPECT_EQ(engine().getMapWidth(), c.mapWidth);
        EXPECT_EQ(engine().getMapHeight(), c.mapHeight);
        EXPECT_EQ(map(2).getWidth(), c.mapWidth);
        EXPECT_EQ(map(2).getHeight(), c.mapHeight);
        // A quarter turn swaps map and tile sizes; with 16 x 8 tiles and rm90 the tiles become 8
        // wide and 16 high and the map 10 x 20. A half turn keeps both.
        const bool quarter = c.rotation != qv::TRotationMode::rm180;
        const int32_t tw = quarter ? c.tileHeight : c.tileWidth;
        const int32_t th = quarter ? c.tileWidth : c.tileHeight;
        EXPECT_EQ(engine().getTileWidth(), tw);
        EXPECT_EQ(engine().getTileHeight(), th);
        EXPECT_EQ(library().getTileWidth(), tw);
        EXPECT_EQ(library().getTileHeight(), th);
        EXPECT_EQ(engine().getGrid().getWidth(), tw);
        EXPECT_EQ(engine().getGrid().getHeight(), th);
        EXPECT_EQ(FProject->getLockGrid().getWidth(), tw);
        EXPECT_EQ(FProject->getLockGrid().getHeight(), th);
        EXPECT_EQ(engine().checkIntegrity(), "");
        // The opposite turn gives every byte back.
        const qv::TRotationMode back = c.rotation == qv::TRotationMode::rm90    ? qv::TRotationMode::rm270
                                       : c.rotation == qv::TRotationMode::rm270 ? qv::TRotationMode::rm90
                                                                                : qv::TRotationMode::rm180;
        ASSERT_TRUE(FProject->rotate(back));
        // Byte for byte, including tile codes and hashes.
        EXPECT_EQ(snapshot(), before);
    }
}

TEST_F(TTileMapMaintenanceTest, mirroringAndCroppingTheProjectKeepMapsAndPixelsInAgreement) {
    for (qv::TFlipMode mode : {qv::TFlipMode::fmHorizontal, qv::TFlipMode::fmVertical}) {
        // A fresh 6 x 4 cell project per mode, with alpha; only X mirroring is enabled, even for
        // the vertical flip.
        makeProject(24, 16, 2, 4, 4, true);
        engine().setMirrorX(true);
        std::mt19937 random(7);
        for (int32_t f = 1; f <= 2; ++f)
            for (int32_t cy = 0; cy < 4; ++cy)
                for (int32_t cx = 0; cx < 6; ++cx) {
                    // Colour blocks 0..4 with random X mirrors, and alpha blocks of 0 or 1, drawn
                    // from seed 7.
                    paintBlock(frame(f), cx, cy, int32_t(random() % 5), {random() % 2 == 0, false});
                    paintBlock(frame(f, kAlpha), cx, cy, int32_t(random() % 2));
                }
        ASSERT_TRUE(engine().rebuildMaps(false));
        const TSnapshot before = snapshot();
        // Flipping twice must give every byte back.
        FProject->flip(mode);
        EXPECT_EQ(engine().checkIntegrity(), "");
        FProject->flip(mode);
        EXPECT_EQ(snapshot(), before);
    }
    // Crop: a rectangle that is widened to whole tiles.
    ASSERT_TRUE(FProject->crop(TRectangle::fromValues(5, 3, 10, 6)));
    EXPECT_EQ(FProject->getWidth(), 12);
    EXPECT_EQ(engine().getMapWidth(), 3);
    EXPECT_EQ(engine().getMapHeight(), FProject->getHeight() / 4);
    EXPECT_EQ(map(2).getWidth(), 3);
    EXPECT_EQ(engine().checkIntegrity(), "");
}

TEST_F(TTileMapMaintenanceTest, clearingMapContentsEmptiesEveryCell) {
    // Maps of 4 x 2 cells in three frames, one cell of frame 3 set as well.
    makeProject(32, 16, 3, 8, 8);
    libraryFromRow({1, 2, 3});
    map(3).setTile(2, 1, 2);
    engine().clearMapContents();
    // Every cell of every frame must pack to 0.
    for (int32_t f = 1; f <= 3; ++f)
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < 4; ++x)
                EXPECT_EQ(map(f).getTile(x, y)->toPacked(), 0u);
}

TEST_F(TTileMapMaintenanceTest, switchingAlphaGivesTheLibraryAndTheProjectOnePlaneAndDrawsTheMaps) {
    makeProject(32, 16, 2, 8, 8);
    libraryFromRow({3, 0, 5});
    ASSERT_EQ(engine().checkIntegrity(), "");
    // Switched on after the library exists; the library and each tile must gain an alpha plane.
    ASSERT_TRUE(FProject->enableAlpha(true, 8));
    EXPECT_TRUE(library().getIsAlphaEnabled());
    EXPECT_TRUE(library().getTile(1)->isAlphaEnabled());
    EXPECT_EQ(FProject->getTransparentColorIndex(), library().getBackgroundColor());
    // The history holds only its base entry after the switch.
    EXPECT_EQ(FProject->getOperationHistory().getCount(), 1) << "only the base entry is left";
    EXPECT_EQ(engine().checkIntegrity(), "");
    ASSERT_TRUE(FProject->enableAlpha(false, 8));
    EXPECT_FALSE(library().getIsAlphaEnabled());
    // Switching off removes the tiles' alpha frames again.
    EXPECT_EQ(library().getTile(1)->getAlphaFrame(), nullptr);
    EXPECT_EQ(engine().checkIntegrity(), "");
}

// ---------------------------------------------------------------------------
// Property: random maintenance on random tile projects

TEST_F(TTileMapMaintenanceTest, randomMaintenanceKeepsMapsPixelsAndLibraryInAgreementAndUndoes) {
    // Fixed seed; each of 12 rounds picks tiles 2..4 pixels per side, 3..6 columns, 2..4 rows,
    // 1..3 frames and alpha in one round of three.
    std::mt19937 random(113);
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        const int32_t tw = 2 + int32_t(random() % 3);
        const int32_t th = 2 + int32_t(random() % 3);
        const int32_t columns = 3 + int32_t(random() % 4);
        const int32_t rows = 2 + int32_t(random() % 3);
        const int32_t frames = 1 + int32_t(random() % 3);
        const bool alpha = random() % 3 == 0;
        makeProject(tw * columns, th * rows, frames, tw, th, alpha);
        // Half the rounds add a single- or multi-frame layer on top with its own maps.
        if (random() % 2 == 0) {
            stack().insertLayer(stack().getLayer(0),
                                random() % 2 ? TLayerType::ltSingleFrame : TLayerType::ltMultiFrame, false);
            ASSERT_TRUE(engine().addTileMapsForLayer(stack().getLayer(0)->getId()));
        }
        // Mirror modes are random; without them rebuildMaps keeps mirrored blocks as separate
        // tiles.
        engine().setMirrorX(random() % 2 == 0);
        engine().setMirrorY(random() % 2 == 0);
        for (const auto& layer : stack().getLayers()) {
            if (!layer->hasFrames()) continue;
            for (int32_t f = 1; f <= layer->getFramePlanes()->getFrameCount(); ++f) {
                TFrame& colour = *layer->getFramePlanes()->getFrame(kColour, f);
                for (int32_t cy = 0; cy < rows; ++cy)
                    for (int32_t cx = 0; cx < columns; ++cx) {
                        paintBlock(colour, cx, cy, int32_t(random() % 6),
                                   {random() % 2 == 0, random() % 2 == 0});
                        if (alpha)
                            paintBlock(*layer->getFramePlanes()->getFrame(kAlpha, f), cx, cy,
                                       int32_t(random() % 2));
                    }
            }
        }
        // Derives the library and cells from the painted pixels.
        ASSERT_TRUE(engine().rebuildMaps(false));
        // Spare tiles used nowhere, some equal to used ones.
        for (int i = 0; i < 3; ++i) {
            TTile tile(tw, th, alpha);
            tile.getColorFrame().fill(uint8_t(random() % 3));
            // The result is ignored; a fill of 0 may equal the empty tile, others may equal
            // painted blocks.
            library().addTile(tile);
        }
        ASSERT_EQ(engine().checkIntegrity(), "");
        const TSnapshot initial = snapshot();
        // Each accepted step's state is kept to check the undo chain at the end.
        std::vector<TSnapshot> states{initial};
        for (int s = 0; s < 10; ++s) {
            const TSnapshot before = snapshot();
            const int32_t count = library().getTileCount();
            // Positions run from 0 to count, so the position just past the last tile is sometimes
            // picked to test refusals.
            const int32_t a = int32_t(random() % uint32_t(count + 1));
            const int32_t b = int32_t(random() % uint32_t(count + 1));
            const int kind = int(random() % 6);
            const bool done = step([&](auto* maps, auto* tiles) {
                switch (kind) {
                case 0: {
                    TTile tile(engine().getTileWidth(), engine().getTileHeight(), alpha);
                    tile.getColorFrame().fill(uint8_t(random()));
                    return engine().insertTile(a, tile, maps, tiles);
                }
                case 1:
                    return engine().removeTile(a, maps, tiles);
                case 2:
                    // A move may succeed yet record nothing, which counts as refused here.
                    return engine().moveTile(a, b, maps, tiles) && (!maps->isEmpty() || !tiles->isEmpty());
                case 3:
                    return engine().joinDuplicateTiles(a, maps, tiles);
                case 4: {
                    qv::TTileOptimizationSet set;
                    if (random() % 2) set.include(TTileOptimization::toRemoveDuplicateTiles);
                    if (random() % 2) set.include(TTileOptimization::toRemoveUnusedTiles);
                    if (random() % 2) set.include(TTileOptimization::toRemoveEmptyTiles);
                    return engine().optimize(set, tiles, maps) && (!maps->isEmpty() || !tiles->isEmpty());
                }
                default: {
                    std::vector<int32_t> unused = engine().findUnusedTiles();
                    // At most the first two unused tiles; an empty list is refused.
                    if (unused.size() > 2) unused.resize(2);
                    return engine().removeTiles(unused, maps, tiles);
                }
                }
            });
            // A refused step appends no history entry, so states stays in line with the history.
            if (!done) {
                EXPECT_EQ(snapshot(), before) << "a refused step leaves no trace, kind " << kind;
                continue;
            }
            ASSERT_EQ(engine().checkIntegrity(), "") << "kind " << kind;
            const TSnapshot after = snapshot();
            expectUndoRedo(before, after);
            states.push_back(after);
        }
        // Undoing every step gives the first state back.
        qv::TOperationHistory& history = FProject->getOperationHistory();
        // Undoes from the newest step to the first, comparing with each earlier state down to
        // states[0].
        for (size_t i = states.size() - 1; i > 0; --i) {
            ASSERT_TRUE(history.undo(nullptr));
            ASSERT_EQ(snapshot(), states[i - 1]) << "undo to state " << i - 1;
        }
    }
}

} // namespace
