/*
 * Tests the undo and redo steps of the tile-map engine. The steps covered are a stored map area,
 * clearing maps over a frame range of the selected layers, a tile-engine step built from recorded
 * library and map changes, and the layer-level map steps for single or per-frame maps, add,
 * remove, duplicate and complete backup. The fixture makes a project with two layers, a seeded
 * generator and six random tiles added to the library, and `scramble` fills one map with random
 * cells and renders it. Most tests snapshot cells and pixels, build a step, append it to the
 * history, and then compare the snapshots after undo and redo. Many tests run two rounds of undo
 * and redo to show that repeating them gives the same state.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "document/history/hiOperationHistory.h"
#include "document/history/hiProcessedOperationUiConnector.h"
#include "document/history/layers/hiDuplicateLayersOperation.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "support/qvSettingsFolderTest.h"
#include "tilemap/hiTileEngineOperation.h"
#include "tilemap/hiTileMapLayerOperation.h"
#include "tilemap/hiTileMapOperation.h"
#include "tilemap/tmTileLibrary.h"
#include "tilemap/tmTileLibraryModificationRecorder.h"
#include "tilemap/tmTileMap.h"
#include "tilemap/tmTileMapEngine.h"
#include "tilemap/tmTileMapLayer.h"
#include "tilemap/tmTileMapModificationRecorder.h"

namespace tmoperationstest {

using qv::TFrame;
using qv::TFrameContainerType;
using qv::TProject;
using qv::TProjectLayer;
using qv::TRectangle;
using qv::TTile;
using qv::TTileMap;
using qv::TTileMapEngine;
using qv::TTileOrientation;
using qv::TTileReference;
using TLayerType = qv::TProjectLayer::TLayerType;

// Stands in for the engine's error dialog by keeping each text, and is installed for every test in
// SetUp.
class TOperationDialogs : public qv::ITileMapEngineDialogs {
public:
    void showError(const std::string& text) override { errors.push_back(text); }
    std::vector<std::string> errors;
};

// Cells of a map as packed values, row by row.
std::vector<uint32_t> cellsOfTileMap(const TTileMap& map) {
    // Row-major order puts cell (x, y) at index y * width + x; the part-area test indexes its
    // expected vector that way.
    std::vector<uint32_t> cells;
    for (int32_t y = 0; y < map.getHeight(); ++y)
        for (int32_t x = 0; x < map.getWidth(); ++x)
            cells.push_back(map.getTile(x, y)->toPacked());
    return cells;
}

// The pixels come in the same row-major order, so two equal vectors from frames of one size mean
// equal frames.
std::vector<uint8_t> bytesOfFrame(const TFrame& frame) {
    std::vector<uint8_t> bytes;
    for (int32_t y = 0; y < frame.getHeight(); ++y)
        for (int32_t x = 0; x < frame.getWidth(); ++x)
            bytes.push_back(frame.getPixel(x, y));
    return bytes;
}

class TTileMapOperationsTest : public qvtest::TSettingsFolderTest {
protected:
    // Each test gets a fresh app event queue and the dialogs hook before any project exists;
    // TearDown removes them in reverse order.
    void SetUp() override {
        TSettingsFolderTest::SetUp();
        qv::createAppEventQueue();
        qv::setTileMapEngineDialogs(&FDialogs);
    }
    void TearDown() override {
        // The project goes first, while the queue and the dialogs it was made with are still
        // installed.
        FProject.reset();
        qv::setTileMapEngineDialogs(nullptr);
        qv::freeAppEventQueue();
        TSettingsFolderTest::TearDown();
    }

    // columns x rows tiles, the frames, the project's own layer and a second
    // multi-frame layer; a library of a few random tiles.
    void makeProject(int32_t tileWidth, int32_t tileHeight, int32_t columns, int32_t rows, int32_t frames,
                     uint32_t seed) {
        // Seeding per test makes the tile pixels and every scramble repeatable, so a failure
        // reproduces with the same data.
        FRandom.seed(seed);
        FProject = std::make_unique<TProject>();
        // The pixel size is the tile size times the tile count, so each map has exactly columns x
        // rows cells; for example 4 x 3 tiles over 10 x 8 gives 40 x 24 pixels.
        ASSERT_TRUE(FProject->setSize(tileWidth * columns, tileHeight * rows, frames));
        // The new layer is inserted relative to layer 0, and the next line takes whichever of the
        // first two layers is not the new one as the project's own layer.
        FSecond = stack().insertLayer(stack().getLayer(0), TLayerType::ltMultiFrame, false);
        FFirst = stack().getLayer(0) == FSecond ? stack().getLayer(1) : stack().getLayer(0);
        FProject->projectType = qv::TProjectType::ptTileMap;
        // Tile mapping starts only after both layers exist, and the tests then read maps of both
        // layers from the engine.
        ASSERT_TRUE(FProject->initTileMappingEnine(tileWidth, tileHeight));
        for (int i = 0; i < 6; ++i) {
            auto tile = engine().getTileLibrary().createEmptyTile();
            for (int32_t y = 0; y < tileHeight; ++y)
                for (int32_t x = 0; x < tileWidth; ++x)
                    tile->getColorFrame().setPixel(x, y, uint8_t(FRandom() % 7));
            // Runs after the pixels change and before the tile enters the library, so the hashes
            // belong to the new pixels.
            tile->resetHashes();
            ASSERT_TRUE(engine().getTileLibrary().addTile(tile));
        }
    }
    TTileMapEngine& engine() { return *FProject->getTileMapEngine(); }
    qv::TProjectLayerStack& stack() { return FProject->getLayerStack(); }
    qv::TOperationHistory& history() { return FProject->getOperationHistory(); }
    // Frames are indexed from 1 to the frame count throughout these tests.
    TFrame& frameOf(TProjectLayer& layer, int32_t index) {
        return *layer.getFramePlanes()->getFrame(TFrameContainerType::fctIndexedColor, index);
    }

    // Random cells (indexes up to the tile count, some beyond) in the map,
    // and the pixels rendered from it.
    void scramble(TProjectLayer& layer, int32_t mapIndex) {
        // The map is dereferenced without a check, so the layer must already have maps in the
        // engine.
        TTileMap& map = *engine().getTileMap(layer.getId(), mapIndex);
        const int32_t count = engine().getTileLibrary().getTileCount();
        for (int32_t y = 0; y < map.getHeight(); ++y)
            for (int32_t x = 0; x < map.getWidth(); ++x)
                map.setTile(x, y, int32_t(FRandom() % uint32_t(count + 1)),
                            TTileOrientation(FRandom() % 2 == 0, FRandom() % 2 == 0));
        // Rendering makes the layer's pixels follow the new cells, so pixel snapshots taken after
        // a scramble match the map.
        engine().renderMap(layer.getId(), mapIndex);
    }

    TOperationDialogs FDialogs;
    std::mt19937 FRandom;
    std::unique_ptr<TProject> FProject;
    TProjectLayer* FFirst = nullptr;
    TProjectLayer* FSecond = nullptr;
};

// ---------------------------------------------------------------------------
// One map area

TEST_F(TTileMapOperationsTest, undoRedoUndoOfAMapAreaRestoresTheMapExactlyAndKeepsTheFirstRedoData) {
    // 200 x 200 cells: the kept cells take more than one block.
    makeProject(2, 2, 200, 200, 2, 21);
    // The map and pixels of frame 2 of the second layer are the data under test.
    const std::string id = FSecond->getId();
    scramble(*FSecond, 2);
    TTileMap& map = *engine().getTileMap(id, 2);
    const auto before = cellsOfTileMap(map);
    const auto pixelsBefore = bytesOfFrame(frameOf(*FSecond, 2));

    // The step is made before the second scramble, so what it stores is the "before" state.
    auto operation = std::make_unique<qv::TTileMapOperation>(&history(), "", id, 2);
    // The rectangle reaches past the project on every side and is clipped to it: 400 x 400 pixels
    // with 2 x 2 tiles gives a tile area of 200 x 200 cells.
    ASSERT_TRUE(operation->store(TRectangle::fromValues(-10, -10, 1000, 1000)));
    EXPECT_EQ(operation->getPixelArea(), FProject->getSizeAsRectangle());
    EXPECT_EQ(operation->getTileArea(), TRectangle::fromValues(0, 0, 200, 200));
    scramble(*FSecond, 2);
    const auto after = cellsOfTileMap(map);
    const auto pixelsAfter = bytesOfFrame(frameOf(*FSecond, 2));
    ASSERT_NE(after, before);
    // A raw pointer is kept because the history takes ownership on append.
    qv::TTileMapOperation* kept = operation.get();
    history().append(std::move(operation));

    // Undo gives back both the cells and the rendered pixels of the state when the step was
    // stored.
    ASSERT_TRUE(history().undo(nullptr));
    EXPECT_EQ(cellsOfTileMap(map), before);
    EXPECT_EQ(bytesOfFrame(frameOf(*FSecond, 2)), pixelsBefore);
    // After the undo the step holds the redo data, taken from the map as it stood before undoing.
    EXPECT_TRUE(kept->isRedoDataStored());
    ASSERT_TRUE(history().redo(nullptr));
    EXPECT_EQ(cellsOfTileMap(map), after);
    EXPECT_EQ(bytesOfFrame(frameOf(*FSecond, 2)), pixelsAfter);
    // A change the history does not know of: a second undo keeps the redo
    // data of the first, so the redo gives the step's own result.
    map.setTile(5, 5, 1);
    ASSERT_TRUE(history().undo(nullptr));
    EXPECT_EQ(cellsOfTileMap(map), before);
    ASSERT_TRUE(history().redo(nullptr));
    EXPECT_EQ(cellsOfTileMap(map), after);
}

TEST_F(TTileMapOperationsTest, aPartAreaKeepsTheCoveringTilesOnly) {
    makeProject(4, 3, 10, 8, 1, 22);
    const std::string id = FFirst->getId();
    scramble(*FFirst, 1);
    TTileMap& map = *engine().getTileMap(id, 1);
    const auto before = cellsOfTileMap(map);
    qv::TTileMapOperation operation(&history(), "", id, 1);
    // Pixels 5..10 x 4..6: tiles 1..2 x 1..2.
    ASSERT_TRUE(operation.store(TRectangle::fromValues(5, 4, 6, 3)));
    EXPECT_EQ(operation.getTileArea(), TRectangle::fromValues(1, 1, 2, 2));
    scramble(*FFirst, 1);
    auto expected = cellsOfTileMap(map);
    // Only the 2 x 2 covered cells go back to their old values; every other cell keeps the second
    // scramble, using 10 columns per row.
    for (int32_t y = 1; y <= 2; ++y)
        for (int32_t x = 1; x <= 2; ++x)
            expected[size_t(y * 10 + x)] = before[size_t(y * 10 + x)];
    // The step is undone directly, without a history, which is enough for a stored area.
    operation.undo();
    EXPECT_EQ(cellsOfTileMap(map), expected);
}

TEST_F(TTileMapOperationsTest, undoWithSyncModeOffChangesTheMapButNotThePixelsAndRedoRendersThem) {
    makeProject(3, 3, 6, 5, 1, 23);
    const std::string id = FFirst->getId();
    scramble(*FFirst, 1);
    TTileMap& map = *engine().getTileMap(id, 1);
    const auto before = cellsOfTileMap(map);
    auto operation = std::make_unique<qv::TTileMapOperation>(&history(), "", id, 1);
    ASSERT_TRUE(operation->store(FProject->getSizeAsRectangle()));
    scramble(*FFirst, 1);
    const auto after = cellsOfTileMap(map);
    const auto pixelsAfter = bytesOfFrame(frameOf(*FFirst, 1));
    history().append(std::move(operation));
    // Sync mode is switched off after the append, so only the history's own undo and redo run
    // without it.
    engine().setSyncModeEnabled(false);

    ASSERT_TRUE(history().undo(nullptr));
    EXPECT_EQ(cellsOfTileMap(map), before);
    EXPECT_EQ(bytesOfFrame(frameOf(*FFirst, 1)), pixelsAfter);
    // Filling the frame with 99 makes it visible whether redo writes pixels at all.
    frameOf(*FFirst, 1).fill(99);
    ASSERT_TRUE(history().redo(nullptr));
    EXPECT_EQ(cellsOfTileMap(map), after);
    EXPECT_EQ(bytesOfFrame(frameOf(*FFirst, 1)), pixelsAfter);
}

TEST_F(TTileMapOperationsTest, clearingMapsOfTwoLayersIsOneStepThatUndoRestoresAndRenders) {
    makeProject(3, 2, 5, 4, 4, 24);
    for (TProjectLayer* layer : {FFirst, FSecond})
        for (int32_t f = 1; f <= 4; ++f)
            scramble(*layer, f);
    stack().selectNone();
    FFirst->setIsSelected(true);
    FSecond->setIsSelected(true);
    // The stack reads the layers' flags back, so a selection-based step sees both layers as
    // selected.
    stack().readSelectionStatesFromLayers();
    const auto cells = [&](TProjectLayer* layer, int32_t f) {
        return cellsOfTileMap(*engine().getTileMap(layer->getId(), f));
    };
    std::map<std::pair<TProjectLayer*, int32_t>, std::vector<uint32_t>> mapsBefore;
    std::map<std::pair<TProjectLayer*, int32_t>, std::vector<uint8_t>> pixelsBefore;
    for (TProjectLayer* layer : {FFirst, FSecond})
        for (int32_t f = 1; f <= 4; ++f) {
            mapsBefore[{layer, f}] = cells(layer, f);
            pixelsBefore[{layer, f}] = bytesOfFrame(frameOf(*layer, f));
        }

    auto operation = std::make_unique<qv::TClearTileMapsOperation>(
        &history(), "", qv::TFrameLayerSelection::flsSelected, 3, 3);
    ASSERT_TRUE(operation->apply());
    // There is one map change per layer and frame in the range: 2 layers x 1 frame = 2.
    EXPECT_EQ(operation->getCombinedOperation().getCount(), 2);
    // A 5 x 4 map has 20 cells, and a cleared cell packs to 0.
    const std::vector<uint32_t> empty(20, 0);
    // The frame is 15 x 8 pixels (5 x 3 by 4 x 2), all 0 once the cleared map is rendered.
    const std::vector<uint8_t> emptyPixels(size_t(15 * 8), 0);
    for (TProjectLayer* layer : {FFirst, FSecond}) {
        EXPECT_EQ(cells(layer, 3), empty);
        EXPECT_EQ(bytesOfFrame(frameOf(*layer, 3)), emptyPixels);
        for (int32_t f : {1, 2, 4})
            EXPECT_EQ(cells(layer, f), (mapsBefore[{layer, f}]));
    }
    history().append(std::move(operation));
    // Two rounds show that undo and redo can repeat with the same result.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(history().undo(nullptr));
        for (TProjectLayer* layer : {FFirst, FSecond})
            for (int32_t f = 1; f <= 4; ++f) {
                EXPECT_EQ(cells(layer, f), (mapsBefore[{layer, f}]));
                EXPECT_EQ(bytesOfFrame(frameOf(*layer, f)), (pixelsBefore[{layer, f}]));
            }
        ASSERT_TRUE(history().redo(nullptr));
        for (TProjectLayer* layer : {FFirst, FSecond}) {
            EXPECT_EQ(cells(layer, 3), empty);
            EXPECT_EQ(bytesOfFrame(frameOf(*layer, 3)), emptyPixels);
        }
    }

    // A range that is empty clears nothing.
    qv::TClearTileMapsOperation none(&history(), "", qv::TFrameLayerSelection::flsAll, 4, 3);
    ASSERT_TRUE(none.apply());
    EXPECT_EQ(none.getCombinedOperation().getCount(), 0);
}

// ---------------------------------------------------------------------------
// Tile engine steps

TEST_F(TTileMapOperationsTest, aTileEngineStepRendersTheTouchedTilesOnUndoAndRedo) {
    makeProject(3, 3, 6, 4, 2, 25);
    for (TProjectLayer* layer : {FFirst, FSecond})
        for (int32_t f = 1; f <= 2; ++f)
            scramble(*layer, f);
    const auto picture = [&]() {
        std::vector<std::vector<uint8_t>> all;
        for (TProjectLayer* layer : {FFirst, FSecond})
            for (int32_t f = 1; f <= 2; ++f)
                all.push_back(bytesOfFrame(frameOf(*layer, f)));
        return all;
    };
    const auto before = picture();
    // Tile 2 gets new pixels; one cell of the first layer's map 1 moves to
    // tile 5; both recorded as the engine records them.
    auto tiles = std::make_unique<qv::TTileLibraryModificationRecorder>();
    auto maps = std::make_unique<qv::TTileMapModificationRecorder>();
    TTile& tile = *engine().getTileLibrary().getTile(2);
    // A copy of the tile taken before the change serves as the "before" side of the library
    // record.
    const TTile initial(tile);
    tile.getColorFrame().fill(200);
    tile.resetHashes();
    tiles->getModificationEntries().push_back(
        std::make_unique<qv::TTileModification>(FProject.get(), 2, initial, tile));
    TTileMap& map = *engine().getTileMap(FFirst->getId(), 1);
    const TTileReference previous = *map.getTile(1, 1);
    map.setTile(1, 1, 5);
    auto entries = std::make_unique<qv::TMapEntriesModification>(FProject.get(), FFirst->getId(), 1);
    // The record pairs the cell's old reference with tile 5 in default orientation, matching the
    // setTile call.
    entries->addTileMapEntryChange(1, 1, previous, TTileReference(5, TTileOrientation()));
    maps->getMapModificationEntries().push_back(std::move(entries));
    // Only maps using the changed tile or the changed cell are rendered, across both layers and
    // both frames.
    qv::TTileEngineOperation::renderModifiedMaps(*FProject, maps.get(), tiles.get());
    const auto after = picture();
    // A full render must give the same pixels as the partial one; otherwise some frame using tile
    // 2 was missed.
    engine().renderMaps(true);
    ASSERT_EQ(picture(), after) << "the touched tiles were all rendered";
    history().append(
        std::make_unique<qv::TTileEngineOperation>(&history(), "", std::move(maps), std::move(tiles)));

    // Undo must put back tile 2's pixels and the moved cell, and redraw every frame that shows
    // them.
    ASSERT_TRUE(history().undo(nullptr));
    EXPECT_EQ(picture(), before);
    ASSERT_TRUE(history().redo(nullptr));
    EXPECT_EQ(picture(), after);
}

TEST_F(TTileMapOperationsTest, theUiConnectorKnowsTheTileSteps) {
    makeProject(3, 3, 4, 4, 3, 26);
    // Each case pairs a step with the set of UI parts that the connector must report for it.
    const struct {
        const char* name;
        std::unique_ptr<qv::TProcessedOperation> operation;
        qv::TUiUpdateElementsSet elements;
    } cases[] = {
        {"engine step",
         std::make_unique<qv::TTileEngineOperation>(&history(), "", nullptr, nullptr),
         {qv::TUiUpdateElements::ueActiveFramePixelDisplay, qv::TUiUpdateElements::ueTileMappingEditOptions,
          qv::TUiUpdateElements::ueTileLibrary}},
        {"sync switch",
         std::make_unique<qv::TTileEngineSyncDisableOperation>(&history(), ""),
         {qv::TUiUpdateElements::ueActiveFramePixelDisplay, qv::TUiUpdateElements::ueTileMappingEditOptions,
          qv::TUiUpdateElements::ueTileLibrary}},
        {"clearing",
         std::make_unique<qv::TClearTileMapsOperation>(&history(), "", qv::TFrameLayerSelection::flsAll, 1,
                                                       1),
         {qv::TUiUpdateElements::ueActiveFramePixelDisplay}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qv::TProcessedOperationUiConnector connector(FProject.get());
        connector.process(c.operation.get());
        // Set equality: the reported parts must be exactly these, no more.
        EXPECT_EQ(connector.getUiUpdateElements(), c.elements);
    }
    qv::TTileMapOperation map(&history(), "", FSecond->getId(), 3);
    // Processing a stored map step reports the step's frame, here 3, as the latest modified frame.
    ASSERT_TRUE(map.store(TRectangle::fromValues(1, 2, 5, 4)));
    qv::TProcessedOperationUiConnector connector(FProject.get());
    connector.process(&map);
    EXPECT_EQ(connector.getLatestModifiedFrameIndex(), 3);
}

TEST_F(TTileMapOperationsTest, anEngineEventDismissesOnlyEventsOfItsProjectItHoldsAllOf) {
    makeProject(3, 3, 2, 2, 1, 27);
    TProject other;
    using E = qv::TTileMapEngineEventElements;
    // The event holds two elements of FProject; the checks show it can dismiss an event of the
    // same project whose elements it all holds.
    const qv::TTileMapEngineEvent event({E::tmBrushTileChanged, E::tmTileMisplacementReverted},
                                        FProject.get());
    const qv::TTileMapEngineEvent brush({E::tmBrushTileChanged}, FProject.get());
    const qv::TTileMapEngineEvent missing({E::tmTileChangeRevertedDueToMissingProjects}, FProject.get());
    const qv::TTileMapEngineEvent elsewhere({E::tmBrushTileChanged}, &other);
    const qv::TUiUpdateEvent unrelated(qv::TUiUpdateElementsSet{qv::TUiUpdateElements::ueTileLibrary});
    EXPECT_TRUE(event.canDismiss(brush));
    EXPECT_TRUE(event.canDismiss(event));
    // The missing-projects element is not among the event's own elements.
    EXPECT_FALSE(event.canDismiss(missing));
    EXPECT_FALSE(event.canDismiss(elsewhere));
    EXPECT_FALSE(event.canDismiss(unrelated));
    // A smaller event cannot dismiss a larger one, because the larger one has an element the
    // smaller lacks.
    EXPECT_FALSE(brush.canDismiss(event));
}

// ---------------------------------------------------------------------------
// Map layers following layer changes

class TTileMapLayerOperationTest : public TTileMapOperationsTest {
protected:
    // Every cell of every map of every layer, by layer id (a single-map
    // layer's shared map per frame as well).
    std::map<std::string, std::vector<std::vector<uint32_t>>> allMaps() {
        std::map<std::string, std::vector<std::vector<uint32_t>>> result;
        for (const auto& layer : stack().getLayers()) {
            const qv::TTileMapLayer* maps = engine().getTileMapsOfLayer(layer->getId());
            if (maps == nullptr) continue;
            // Index 0 is skipped and maps 1..count-1 belong to the frames; a 3-frame layer has 4
            // maps.
            for (int32_t i = 1; i < maps->getCount(); ++i)
                result[layer->getId()].push_back(cellsOfTileMap(*maps->getMap(i)));
        }
        return result;
    }
};

TEST_F(TTileMapLayerOperationTest, undoingTheTurnIntoASingleMapBringsBackEveryFramesMap) {
    makeProject(3, 2, 4, 3, 4, 31);
    for (int32_t f = 1; f <= 4; ++f)
        scramble(*FSecond, f);
    const auto before = allMaps();
    std::set<std::vector<uint32_t>> distinct(before.at(FSecond->getId()).begin(),
                                             before.at(FSecond->getId()).end());
    // Four distinct maps make it visible which frame's map the single map was taken from.
    ASSERT_EQ(distinct.size(), 4u);

    auto operation = std::make_unique<qv::TTileMapLayerOperation>(&history(), "");
    // Frame 3's map becomes the one map; in the snapshot, frame 3 is element [2] because the list
    // starts at frame 1.
    operation->executeTurnToSingleMapLayer(FSecond->getId(), 3);
    const qv::TTileMapLayer& maps = *engine().getTileMapsOfLayer(FSecond->getId());
    EXPECT_TRUE(maps.getSingleMapInstance());
    for (int32_t f = 1; f <= 4; ++f)
        EXPECT_EQ(cellsOfTileMap(*maps.getMap(f)), before.at(FSecond->getId())[2]);
    // Taken as the redo state, so each round can check redo against it.
    const auto single = allMaps();
    history().append(std::move(operation));
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(history().undo(nullptr));
        EXPECT_FALSE(engine().getTileMapsOfLayer(FSecond->getId())->getSingleMapInstance());
        EXPECT_EQ(allMaps(), before);
        ASSERT_TRUE(history().redo(nullptr));
        EXPECT_TRUE(engine().getTileMapsOfLayer(FSecond->getId())->getSingleMapInstance());
        EXPECT_EQ(allMaps(), single);
    }
}

TEST_F(TTileMapLayerOperationTest, undoingTheTurnIntoOneMapPerFrameKeepsTheFirstMapShared) {
    makeProject(3, 2, 4, 3, 3, 32);
    // The layer is inserted after tile mapping started, so its maps are added by hand; a
    // single-frame layer starts with one shared map.
    TProjectLayer* image = stack().insertLayer(FFirst, TLayerType::ltSingleFrame, false);
    ASSERT_TRUE(engine().addTileMapsForLayer(image->getId()));
    ASSERT_TRUE(engine().getTileMapsOfLayer(image->getId())->getSingleMapInstance());
    scramble(*image, 1);
    const auto before = allMaps();
    auto operation = std::make_unique<qv::TTileMapLayerOperation>(&history(), "");
    operation->executeTurnToMultiMapLayer(image->getId());
    EXPECT_FALSE(engine().getTileMapsOfLayer(image->getId())->getSingleMapInstance());
    // The frames' maps go their own ways before the step is undone.
    engine().getTileMap(image->getId(), 2)->setTile(0, 0, 4);
    engine().getTileMap(image->getId(), 3)->setTile(1, 0, 5);
    history().append(std::move(operation));
    ASSERT_TRUE(history().undo(nullptr));
    EXPECT_TRUE(engine().getTileMapsOfLayer(image->getId())->getSingleMapInstance());
    EXPECT_EQ(allMaps(), before);
}

TEST_F(TTileMapLayerOperationTest, addingRemovingAndDuplicatingFollowUndoAndRedo) {
    makeProject(3, 2, 4, 3, 3, 33);
    for (int32_t f = 1; f <= 3; ++f)
        scramble(*FSecond, f);
    const auto start = allMaps();

    // Removing: the maps go and come back whole.
    auto removal = std::make_unique<qv::TTileMapLayerOperation>(&history(), "");
    // The removal step takes the layer's maps out of the engine and keeps them for undo.
    removal->executeRemoveLayer(FSecond->getId());
    EXPECT_EQ(engine().getTileMapsOfLayer(FSecond->getId()), nullptr);
    history().append(std::move(removal));
    ASSERT_TRUE(history().undo(nullptr));
    EXPECT_EQ(allMaps(), start);
    ASSERT_TRUE(history().redo(nullptr));
    EXPECT_EQ(engine().getTileMapsOfLayer(FSecond->getId()), nullptr);
    // A second undo after the redo shows that the restore can repeat.
    ASSERT_TRUE(history().undo(nullptr));
    EXPECT_EQ(allMaps(), start);

    // Duplicating: the copy's maps are the source's, and go with undo.
    TProjectLayer* copy = stack().insertLayer(FSecond, TLayerType::ltMultiFrame, false);
    auto duplicate = std::make_unique<qv::TTileMapLayerOperation>(&history(), "");
    duplicate->executeDuplicaterLayer(FSecond->getId(), copy->getId());
    EXPECT_EQ(allMaps().at(copy->getId()), start.at(FSecond->getId()));
    history().append(std::move(duplicate));
    ASSERT_TRUE(history().undo(nullptr));
    EXPECT_EQ(engine().getTileMapsOfLayer(copy->getId()), nullptr);
    ASSERT_TRUE(history().redo(nullptr));
    EXPECT_EQ(allMaps().at(copy->getId()), start.at(FSecond->getId()));

    // Adding: empty maps for the new layer, gone with undo.
    TProjectLayer* added = stack().insertLayer(FFirst, TLayerType::ltMultiFrame, false);
    auto addition = std::make_unique<qv::TTileMapLayerOperation>(&history(), "");
    addition->executeAddLayer(added->getId());
    ASSERT_NE(engine().getTileMapsOfLayer(added->getId()), nullptr);
    // Three frames give four maps, index 0 plus one per frame.
    EXPECT_EQ(engine().getTileMapsOfLayer(added->getId())->getCount(), 4);
    history().append(std::move(addition));
    ASSERT_TRUE(history().undo(nullptr));
    EXPECT_EQ(engine().getTileMapsOfLayer(added->getId()), nullptr);

    // A complete backup brings the maps back after any change.
    auto backup = std::make_unique<qv::TTileMapLayerOperation>(&history(), "");
    // The backup is taken before the changes, so undo puts back the maps from that moment.
    backup->executeCompleteBackup(FSecond->getId());
    for (int32_t f = 1; f <= 3; ++f)
        scramble(*FSecond, f);
    history().append(std::move(backup));
    ASSERT_TRUE(history().undo(nullptr));
    EXPECT_EQ(allMaps().at(FSecond->getId()), start.at(FSecond->getId()));
}

TEST_F(TTileMapLayerOperationTest, duplicatedLayersTakeTheirMapsAlongThroughUndoAndRedo) {
    makeProject(3, 2, 4, 3, 3, 34);
    for (int32_t f = 1; f <= 3; ++f)
        scramble(*FSecond, f);
    const auto start = allMaps();
    stack().selectNone();
    FSecond->setIsSelected(true);
    // Only the second layer is selected, so the duplicate step copies just that one.
    stack().readSelectionStatesFromLayers();
    std::unique_ptr<qv::TDuplicateLayersOperation> operation =
        qv::TDuplicateLayersOperation::execute(FProject.get());
    ASSERT_NE(operation, nullptr);
    const std::vector<std::string> copies = operation->getCreatedLayerIds();
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(allMaps().at(copies[0]), start.at(FSecond->getId()));
    history().append(std::move(operation));
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(history().undo(nullptr));
        // Undo removes the copied layer itself along with its maps.
        EXPECT_EQ(stack().getLayerById(copies[0]), nullptr);
        EXPECT_EQ(allMaps(), start);
        ASSERT_TRUE(history().redo(nullptr));
        EXPECT_EQ(allMaps().at(copies[0]), start.at(FSecond->getId()));
    }
}

} // namespace tmoperationstest
