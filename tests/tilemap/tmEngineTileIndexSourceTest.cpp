// The tile index labels' source over a real tile-map project: it answers
// what the engine, the library, an active floating selection and the brush
// hold, and the factory installed at start-up serves tile-map projects only.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "core/apBooleanMap.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "document/selection/apFloatingPixelDefinition.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apFrame.h"
#include "support/qvSettingsFolderTest.h"
#include "tilemap/tmEngineTileIndexSource.h"
#include "tilemap/tmTile.h"
#include "tilemap/tmTileLibrary.h"
#include "tilemap/tmTileMapEngine.h"
#include "tilemap/tmTileMappingUtils.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/foFontManager.h"

namespace engineTileIndexSourceTest {

using qv::TFrame;
using qv::TProject;
using qv::TTileIndexEntry;
using qv::TTileMapEngine;

constexpr int32_t kTile = 4;
constexpr int32_t kCells = 5;

class TEngineTileIndexSourceTest : public qvtest::TSettingsFolderTest {
protected:
    // Order matters: the settings folder and event queue come first, and the project gets its
    // tile-map type before initTileMappingEnine builds the engine. Only then is it made current.
    // The project is kCells * kTile = 20 pixels on each side, which gives a 5 by 5 grid of 4-pixel
    // tiles.
    void SetUp() override {
        TSettingsFolderTest::SetUp();
        qv::createAppEventQueue();
        FProject = std::make_unique<TProject>();
        ASSERT_TRUE(FProject->setSize(kCells * kTile, kCells * kTile, 1));
        FProject->projectType = qv::TProjectType::ptTileMap;
        ASSERT_TRUE(FProject->initTileMappingEnine(kTile, kTile));
        qv::setCurrentProject(FProject.get());
    }
    // Undoes SetUp in reverse order. The current-project pointer is cleared before the project is
    // destroyed, so it never points at a freed project.
    void TearDown() override {
        qv::setCurrentProject(nullptr);
        FProject.reset();
        qv::freeAppEventQueue();
        TSettingsFolderTest::TearDown();
    }
    // These accessors dereference without checks, so they are only valid while a project built by
    // SetUp exists.
    TTileMapEngine& engine() { return *FProject->getTileMapEngine(); }
    qv::ITileLibrary& library() { return engine().getTileLibrary(); }
    // The map the engine holds for the project's active layer.
    qv::TTileMap& map() { return *engine().getTileMap(FProject->getActiveLayerId(), 1); }

    // Tile `seed` of the library: distinct pixels per seed.
    static void fillBlock(TFrame& block, int32_t seed) {
        // The +1 and % 250 keep every pixel within 1..250, so a tile never gets a zero pixel.
        // Example: seed 1 at (0, 0) gives 1 + 37 % 250 = 38.
        for (int32_t y = 0; y < kTile; ++y)
            for (int32_t x = 0; x < kTile; ++x) block.setPixel(x, y, uint8_t(1 + (seed * 37 + y * 7 + x * 3) % 250));
    }
    // Tiles 1..3 distinct, tile 4 a copy of tile 2; cells at random with
    // mirrored orientations; duplicate flags marked.
    void makeLevel(uint32_t seed) {
        TFrame block;
        ASSERT_TRUE(block.resize(kTile, kTile));
        // The library already holds index 0, so these four blocks become tiles 1..4, and
        // getTileCount later reports 5.
        for (int32_t t : {1, 2, 3, 2}) {
            fillBlock(block, t);
            ASSERT_TRUE(library().addTile(block, nullptr, {0, 0}));
        }
        // Flags tiles that share a picture. Here that is tiles 2 and 4, which the first test
        // expects to report duplicates.
        library().markAmbiguousTiles();
        std::mt19937 random(seed);
        // Each cell gets an index from 0..4, so empty cells occur too. Mirror X is set with chance
        // 1/2 and mirror Y with chance 1/3. The fixed seed makes each level repeatable.
        for (int32_t y = 0; y < kCells; ++y)
            for (int32_t x = 0; x < kCells; ++x)
                map().setTile(x, y, int32_t(random() % 5), qv::TTileOrientation(random() % 2 == 0, random() % 3 == 0));
    }

    std::unique_ptr<TProject> FProject;
};

TEST_F(TEngineTileIndexSourceTest, answersAsTheEngineHoldsIt) {
    // The fixture has already called SetUp once. Each seed calls SetUp again to get a fresh
    // project and level, then calls TearDown.
    for (uint32_t seed : {1u, 7u, 99u}) {
        SCOPED_TRACE(seed);
        SetUp();
        makeLevel(seed);
        engine().setShowTileIndexesOnCanvas(qv::TTileIndexDisplayMode::tidmDuplicates);
        engine().setSyncModeEnabled(seed % 2 == 0);
        // With no brush provider, the source reads only the engine and the library.
        const auto source = qv::createEngineTileIndexSource(*FProject, nullptr);
        ASSERT_NE(source, nullptr);
        EXPECT_EQ(source->getDisplayMode(), qv::TTileIndexDisplayMode::tidmDuplicates);
        EXPECT_EQ(source->isSyncModeEnabled(), seed % 2 == 0);
        EXPECT_EQ(source->getTileSize(), (qv::TSize{kTile, kTile}));
        ASSERT_TRUE(source->hasTileMap());
        // The loop also covers a ring of cells one step outside the grid. Those cells must return
        // false, and every cell inside must return true.
        for (int32_t y = -1; y <= kCells; ++y)
            for (int32_t x = -1; x <= kCells; ++x) {
                TTileIndexEntry entry;
                const bool inside = x >= 0 && y >= 0 && x < kCells && y < kCells;
                ASSERT_EQ(source->getEntry(x, y, entry), inside) << x << "," << y;
                if (!inside) continue;
                const qv::TTileReference& cell = *map().getTile(x, y);
                EXPECT_EQ(entry.tileIndex, cell.tileIndex);
                // An entry counts as mirrored when either mirror flag of the cell is set.
                EXPECT_EQ(entry.mirrored, cell.orientation.mirrorX || cell.orientation.mirrorY);
            }
        // The library: tiles 2 and 4 are one picture, the rest single.
        ASSERT_EQ(source->getTileCount(), 5);
        for (int32_t i = 0; i < 5; ++i) {
            bool duplicate = true;
            ASSERT_TRUE(source->getTileHasDuplicate(i, duplicate));
            EXPECT_EQ(duplicate, i == 2 || i == 4) << i;
            // Each hash is the library tile's own hash, narrowed to 32 bits.
            EXPECT_EQ(source->getTileHash(i), uint32_t(library().getTile(i)->getHash()));
        }
        EXPECT_EQ(source->getTileHash(2), source->getTileHash(4));
        bool unused = false;
        // Indices outside 0..4 give false for the duplicate query and 0 for the hash.
        EXPECT_FALSE(source->getTileHasDuplicate(5, unused));
        EXPECT_FALSE(source->getTileHasDuplicate(-1, unused));
        EXPECT_EQ(source->getTileHash(5), 0u);
        // The fixture's project registered no floating-selection part, so there is no floating
        // map.
        EXPECT_FALSE(source->hasFloatingTileMap());
        TearDown();
    }
    // Leaves a live project behind so the fixture's own TearDown has something to tear down.
    SetUp();
}

TEST_F(TEngineTileIndexSourceTest, marksTheBrushTiles) {
    makeLevel(5);
    qv::TBitmapBrush brush;
    ASSERT_TRUE(qv::TTileSetCommands::useTileAsBrush(brush, *FProject, 3, false));
    // The provider hands back the same local brush on every call, so later changes to the brush
    // show up through this source.
    const auto source = qv::createEngineTileIndexSource(*FProject, [&brush] { return &brush; });
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->getBrushTileNumber(), 3);
    EXPECT_EQ(source->findBrushTileIndices(), std::vector<int32_t>{3});
    // The copy of tile 2 matches tile 2 first.
    ASSERT_TRUE(qv::TTileSetCommands::useTileAsBrush(brush, *FProject, 4, false));
    // The tile number follows the brush (4), while the index search reports the first library tile
    // with the same picture (2).
    EXPECT_EQ(source->getBrushTileNumber(), 4);
    EXPECT_EQ(source->findBrushTileIndices(), std::vector<int32_t>{2});
    // A brush of no single tile marks none of its own.
    brush.setTileNumber(65535);
    // The brush's tile number does not read back; the source reports 0 instead.
    EXPECT_EQ(source->getBrushTileNumber(), 0);
    // Without a provider there is no brush, so the tile number is 0 and no indices are found.
    const auto without = qv::createEngineTileIndexSource(*FProject, nullptr);
    EXPECT_EQ(without->getBrushTileNumber(), 0);
    EXPECT_TRUE(without->findBrushTileIndices().empty());
}

TEST_F(TEngineTileIndexSourceTest, readsTheFloatingSelectionsMap) {
    // The project takes a floating selection of its own while this runs.
    const qv::TProjectPartFactories kept = qv::getProjectPartFactories();
    qv::registerFloatingSelectionProjectPart();
    // Replaces the fixture's project with one built after the registration, so this one owns a
    // floating definition. It repeats the steps of SetUp.
    FProject = std::make_unique<TProject>();
    ASSERT_TRUE(FProject->setSize(kCells * kTile, kCells * kTile, 1));
    FProject->projectType = qv::TProjectType::ptTileMap;
    ASSERT_TRUE(FProject->initTileMappingEnine(kTile, kTile));
    qv::setCurrentProject(FProject.get());
    makeLevel(11);
    engine().renderMaps(false);
    engine().setUpdateMode(qv::TTileMapUpdateMode::tmumPlaceTiles);
    // Cells (1, 2) .. (2, 3) lifted.
    qv::TBooleanMap selection;
    ASSERT_TRUE(selection.resize(kCells * kTile, kCells * kTile, false));
    // The rectangle starts at pixel (4, 8) and is 8 by 8 pixels. That covers cells x 1..2 and y
    // 2..3.
    selection.fill(qv::TRectangle::fromValues(1 * kTile, 2 * kTile, 2 * kTile, 2 * kTile), true);
    std::vector<uint32_t> lifted;
    // The packed references are recorded in row-major order before lifting, to be compared with
    // the floating map later.
    for (int32_t y = 2; y <= 3; ++y)
        for (int32_t x = 1; x <= 2; ++x) lifted.push_back(map().getTile(x, y)->toPacked());
    qv::TFloatingPixelDefinition* floating = FProject->getFloatingPixelDefinition();
    ASSERT_NE(floating, nullptr);
    ASSERT_TRUE(floating->setup(FProject->getLayerStack(), {FProject->getActiveLayerId()}, &engine(), {1}, 1, 1,
                                &selection));
    ASSERT_TRUE(floating->isActive());
    // The cells under it change; the floating map keeps what was lifted.
    for (int32_t y = 0; y < kCells; ++y)
        for (int32_t x = 0; x < kCells; ++x) map().setTile(x, y, 3);
    const auto source = qv::createEngineTileIndexSource(*FProject, nullptr);
    ASSERT_NE(source, nullptr);
    ASSERT_TRUE(source->hasFloatingTileMap());
    // The origin is counted in cells: pixel (4, 8) divided by kTile gives (1, 2).
    EXPECT_EQ(source->getFloatingTileOrigin(), (qv::TPoint{1, 2}));
    std::vector<uint32_t> seen;
    for (int32_t y = 0; y <= 1; ++y)
        for (int32_t x = 0; x <= 1; ++x) {
            TTileIndexEntry entry;
            ASSERT_TRUE(source->getFloatingEntry(x, y, entry));
            // Rebuilds each lifted cell from the packed value as this test reads it. The low 16
            // bits hold the index, bit 16 holds mirror X and bit 24 holds mirror Y.
            const qv::TTileReference cell(uint16_t(lifted[size_t(y * 2 + x)] & 0xFFFF),
                                          qv::TTileOrientation((lifted[size_t(y * 2 + x)] >> 16) & 1,
                                                               (lifted[size_t(y * 2 + x)] >> 24) & 1));
            EXPECT_EQ(entry.tileIndex, cell.tileIndex);
            EXPECT_EQ(entry.mirrored, cell.orientation.isUsed());
        }
    TTileIndexEntry outside;
    // x = 2 lies outside the 2 by 2 floating map.
    EXPECT_FALSE(source->getFloatingEntry(2, 0, outside));
    // Moved by whole tiles, the origin follows.
    floating->setOffset(qv::TPoint{3 * kTile, 0});
    EXPECT_EQ(source->getFloatingTileOrigin(), (qv::TPoint{3, 0}));
    // Once the selection is released, the same source reports no floating map.
    floating->release();
    EXPECT_FALSE(source->hasFloatingTileMap());
    // Tears down this test's own project and restores the saved factories. The fixture's TearDown
    // then resets an already empty pointer.
    qv::setCurrentProject(nullptr);
    FProject.reset();
    qv::setProjectPartFactories(kept);
}

TEST_F(TEngineTileIndexSourceTest, factoryServesTileMapProjectsOnly) {
    // Installs the engine-backed factory, which gives a source for the fixture's tile-map project.
    qv::registerEngineTileIndexSource();
    EXPECT_NE(qv::createTileIndexSource(*FProject), nullptr);
    // A plain picture project, never given the tile-map type, gets no source.
    TProject picture;
    ASSERT_TRUE(picture.setSize(8, 8, 1));
    EXPECT_EQ(qv::createTileIndexSource(picture), nullptr);
    // Once the factory is cleared, even the tile-map project gets no source.
    qv::setTileIndexSourceFactory(nullptr);
    EXPECT_EQ(qv::createTileIndexSource(*FProject), nullptr);
}

TEST_F(TEngineTileIndexSourceTest, fontQuestionsGoToTheSystemFont) {
    const auto source = qv::createEngineTileIndexSource(*FProject, nullptr);
    ASSERT_NE(source, nullptr);
    // Font height and text width come straight from the system font labels.
    EXPECT_EQ(source->getFontHeight(), qv::TSystemFontLabels::getFontHeight());
    EXPECT_EQ(source->getTextWidth("1234"), qv::TSystemFontLabels::getTextWidth("1234"));
}

} // namespace engineTileIndexSourceTest
