// The tile set window's library commands and the brush's tile number, in
// the model: each command is one undo step that gives every pixel, cell and
// tile byte back, the maps keep showing the same pixels, a refused command
// changes nothing and records nothing, and the brush follows the library.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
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
#include "events/apAppEventQueue.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "pixeldata/apItemSelection.h"
#include "support/qvSettingsFolderTest.h"
#include "tilemap/tmTileLibrary.h"
#include "tilemap/tmTileMapEngine.h"
#include "tilemap/tmTileMappingUtils.h"
#include "tools/framework/apBitmapBrush.h"

namespace tileMappingUtilsTest {

using qv::TFrame;
using qv::TProject;
using qv::TTile;
using qv::TTileMap;
using qv::TTileMapEngine;
using qv::TTileMappingUtils;
using qv::TTileSetCommands;

// The plane read both from the active layer and from the brush frames.
constexpr qv::TFrameContainerType kColour = qv::TFrameContainerType::fctIndexedColor;
// Tile edge in pixels; the levels are 4 x 4 cells, so 16 x 16 pixels.
constexpr int32_t kTile = 4;

// Installed as the engine's dialog hook so that each error text is collected, letting the tests
// check how many errors were reported and their text.
class TKeptErrors : public qv::ITileMapEngineDialogs {
public:
    void showError(const std::string& text) override { errors.push_back(text); }
    std::vector<std::string> errors;
};

// Pixels, cells and tiles (with codes) of the project.
struct TState {
    // Pixels of frame 1 of the active layer, row-major.
    std::vector<uint8_t> pixels;
    // Packed cells of the map, row-major, so indexes and flags are both compared.
    std::vector<uint32_t> cells;
    // One entry per library tile, in library order, as produced by tileBytes.
    std::vector<std::vector<uint8_t>> tiles;
    bool operator==(const TState&) const = default;
};

// Two code bytes, low byte first, then the colour pixels row-major; with kTile 4 that is 18 bytes,
// and libraryBytes below drops the first two.
std::vector<uint8_t> tileBytes(const TTile& tile) {
    std::vector<uint8_t> bytes{uint8_t(tile.getCode()), uint8_t(tile.getCode() >> 8)};
    for (int32_t y = 0; y < tile.getHeight(); ++y)
        for (int32_t x = 0; x < tile.getWidth(); ++x)
            bytes.push_back(tile.getColorFrame().getPixel(x, y));
    return bytes;
}

class TTileSetCommandsTest : public qvtest::TSettingsFolderTest {
protected:
    void SetUp() override {
        TSettingsFolderTest::SetUp();
        // The event queue and the dialog hook are set up before any project exists.
        qv::createAppEventQueue();
        qv::setTileMapEngineDialogs(&FErrors);
    }
    void TearDown() override {
        // The current project is cleared before the project is destroyed, and teardown runs in the
        // reverse order of SetUp.
        qv::setCurrentProject(nullptr);
        FProject.reset();
        qv::setTileMapEngineDialogs(nullptr);
        qv::freeAppEventQueue();
        TSettingsFolderTest::TearDown();
    }

    // A 4 x 4-tile level (tiles of 4 x 4) whose cells show `tiles` distinct
    // tiles, chosen at random (some cells empty), and the pixels to match.
    void makeLevel(int32_t tiles, uint32_t seed) {
        FProject = std::make_unique<TProject>();
        // One frame of 16 x 16 pixels; frame 1 is the frame that the helpers read.
        ASSERT_TRUE(FProject->setSize(4 * kTile, 4 * kTile, 1));
        FProject->projectType = qv::TProjectType::ptTileMap;
        ASSERT_TRUE(FProject->initTileMappingEnine(kTile, kTile));
        qv::setCurrentProject(FProject.get());
        TFrame block;
        ASSERT_TRUE(block.resize(kTile, kTile));
        for (int32_t t = 1; t <= tiles; ++t) {
            for (int32_t y = 0; y < kTile; ++y)
                for (int32_t x = 0; x < kTile; ++x)
                    block.setPixel(x, y, uint8_t(1 + (t * 29 + y * kTile + x) % 250));
            ASSERT_TRUE(library().addTile(block, nullptr, {0, 0}));
            // Codes of 1000 + t make the code bytes part of every comparison and let the emptying
            // test check that codes are kept.
            library().getTile(t)->setCode(uint16_t(1000 + t));
        }
        std::mt19937 random(seed);
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 4; ++x)
                map().setTile(x, y, int32_t(random() % uint32_t(tiles + 1)));
        engine().renderMaps(false);
        // The pixels are rendered from the cells first, then the active frame data is backed up,
        // before any command runs.
        FProject->backupActiveFrameData();
    }
    TTileMapEngine& engine() { return *FProject->getTileMapEngine(); }
    qv::ITileLibrary& library() { return engine().getTileLibrary(); }
    TTileMap& map() { return *engine().getTileMap(FProject->getActiveLayerId(), 1); }
    const TFrame& pixels() {
        return *FProject->getLayerStack().getActiveLayer()->getFramePlanes()->getFrame(kColour, 1);
    }
    // A full snapshot of pixels, cells and library that undo and redo have to reproduce byte for
    // byte.
    TState state() {
        TState s;
        for (int32_t y = 0; y < pixels().getHeight(); ++y)
            for (int32_t x = 0; x < pixels().getWidth(); ++x)
                s.pixels.push_back(pixels().getPixel(x, y));
        for (int32_t y = 0; y < map().getHeight(); ++y)
            for (int32_t x = 0; x < map().getWidth(); ++x)
                s.cells.push_back(map().getTile(x, y)->toPacked());
        for (int32_t i = 0; i < library().getTileCount(); ++i)
            s.tiles.push_back(tileBytes(*library().getTile(i)));
        return s;
    }
    // What each cell shows, as tile bytes (independent of the numbering).
    std::vector<std::vector<uint8_t>> shownTiles() {
        std::vector<std::vector<uint8_t>> shown;
        for (int32_t y = 0; y < map().getHeight(); ++y)
            for (int32_t x = 0; x < map().getWidth(); ++x)
                shown.push_back(tileBytes(*library().getTile(map().getTile(x, y)->tileIndex)));
        return shown;
    }
    // Right after makeLevel the tests expect a count of 1.
    int32_t steps() { return FProject->getOperationHistory().getCount(); }
    // One step: undo gives `before` back exactly, redo gives `after` back.
    void expectOneStep(int32_t stepsBefore, const TState& before, const TState& after) {
        EXPECT_EQ(steps(), stepsBefore + 1) << "one undo step";
        qv::TOperationHistory& history = FProject->getOperationHistory();
        ASSERT_TRUE(history.undo(nullptr));
        EXPECT_EQ(state(), before) << "undo";
        ASSERT_TRUE(history.redo(nullptr));
        EXPECT_EQ(state(), after) << "redo";
    }

    TKeptErrors FErrors;
    std::unique_ptr<TProject> FProject;
};

// Moving tile s to d is the list move of the library; every cell shows the
// same pixels as before with the tile's new number.
TEST_F(TTileSetCommandsTest, movingATileReordersTheLibraryAndTheMapsFollowAsOneStep) {
    // Moves forward and backward, including to and from tile 1 and the last tile, 6; the seed
    // comes from the pair, for example 52 for {5, 2}.
    for (const auto& [from, to] : std::vector<std::pair<int32_t, int32_t>>{{5, 2}, {2, 5}, {1, 6}, {6, 1}}) {
        makeLevel(6, uint32_t(from * 10 + to));
        const TState before = state();
        const auto shownBefore = shownTiles();
        const int32_t stepsBefore = steps();
        ASSERT_TRUE(TTileSetCommands::moveTile(*FProject, from, to));
        TTileSetCommands::updateAfterLibraryChange(*FProject);
        // The library order written from the list move alone.
        std::vector<std::vector<uint8_t>> expected = before.tiles;
        // The tile is copied before the erase; for 5 to 2 the order 0 1 2 3 4 5 6 becomes 0 1 5 2
        // 3 4 6.
        const auto moved = expected[size_t(from)];
        expected.erase(expected.begin() + from);
        expected.insert(expected.begin() + to, moved);
        EXPECT_EQ(state().tiles, expected) << from << " -> " << to;
        EXPECT_EQ(shownTiles(), shownBefore) << "the cells follow their tiles";
        EXPECT_EQ(state().pixels, before.pixels);
        expectOneStep(stepsBefore, before, state());
    }
}

TEST_F(TTileSetCommandsTest, movesOfTileZeroOntoTileZeroOrInPlaceAreIgnored) {
    makeLevel(4, 3);
    const TState before = state();
    for (const auto& [from, to] :
         std::vector<std::pair<int32_t, int32_t>>{{0, 2}, {2, 0}, {3, 3}, {-1, 2}, {2, 5}, {5, 2}})
        EXPECT_FALSE(TTileSetCommands::moveTile(*FProject, from, to)) << from << " -> " << to;
    EXPECT_EQ(state(), before);
    EXPECT_EQ(steps(), 1);
    // Refused moves produce no error text and no history step.
    EXPECT_TRUE(FErrors.errors.empty()) << "ignored silently";
}

TEST_F(TTileSetCommandsTest, insertingShiftsLaterTilesAndKeepsThePixels) {
    for (const bool duplicate : {false, true}) {
        makeLevel(5, duplicate ? 8 : 9);
        const TState before = state();
        const auto shownBefore = shownTiles();
        const int32_t stepsBefore = steps();
        ASSERT_TRUE(duplicate ? TTileSetCommands::insertDuplicateTile(*FProject, 3)
                              : TTileSetCommands::insertEmptyTile(*FProject, 3));
        TTileSetCommands::updateAfterLibraryChange(*FProject);
        std::vector<std::vector<uint8_t>> expected = before.tiles;
        // A duplicate copies tile 3 with its code, and an empty tile copies tile 0's bytes; both
        // go in at 3, pushing the old tile 3 and those after it up by one.
        std::vector<uint8_t> inserted = duplicate ? before.tiles[3] : before.tiles[0];
        expected.insert(expected.begin() + 3, inserted);
        EXPECT_EQ(state().tiles, expected);
        EXPECT_EQ(shownTiles(), shownBefore);
        EXPECT_EQ(state().pixels, before.pixels);
        expectOneStep(stepsBefore, before, state());
    }
    // Not before tile 0, not past the last tile.
    makeLevel(3, 4);
    // With tiles 0..3, inserting at 0 is refused, and so is inserting at 4, one past the last
    // tile.
    EXPECT_FALSE(TTileSetCommands::insertEmptyTile(*FProject, 0));
    EXPECT_FALSE(TTileSetCommands::insertDuplicateTile(*FProject, 4));
    EXPECT_EQ(steps(), 1);
}

TEST_F(TTileSetCommandsTest, joiningDuplicatesKeepsTheLowestAndTheCellsShowTheSame) {
    makeLevel(4, 5);
    // Tile 5 is a copy of tile 2, placed in two cells.
    TTile copy(*library().getTile(2));
    // Tile 5 has the same pixels as tile 2, and the count goes from 5 to 6.
    ASSERT_TRUE(library().addTile(copy.getColorFrame(), nullptr, {0, 0}));
    ASSERT_EQ(library().getTileCount(), 6);
    map().setTile(0, 0, 5);
    map().setTile(3, 3, 5);
    engine().renderMaps(false);
    const TState before = state();
    const int32_t stepsBefore = steps();
    // Joining keeps the lowest index of the duplicates, 2, drops tile 5, and points both cells at
    // 2.
    ASSERT_TRUE(TTileSetCommands::joinDuplicateTiles(*FProject, 5));
    TTileSetCommands::updateAfterLibraryChange(*FProject);
    EXPECT_EQ(library().getTileCount(), 5);
    EXPECT_EQ(map().getTile(0, 0)->tileIndex, 2);
    EXPECT_EQ(map().getTile(3, 3)->tileIndex, 2);
    EXPECT_EQ(state().pixels, before.pixels);
    expectOneStep(stepsBefore, before, state());
}

// Random removals and emptyings: undo gives every byte back, redo the
// result; cells of removed tiles become empty, the others keep their tiles.
TEST_F(TTileSetCommandsTest, removingAndEmptyingRandomTilesIsOneStepThatUndoesExactly) {
    std::mt19937 random(2026);
    for (int round = 0; round < 24; ++round) {
        // Levels have 3..10 tiles plus tile 0; removal and emptying alternate between rounds.
        makeLevel(3 + int32_t(random() % 8), uint32_t(random()));
        const int32_t count = library().getTileCount();
        std::set<int32_t> chosen;
        const int32_t picks = 1 + int32_t(random() % 3);
        for (int i = 0; i < picks; ++i)
            chosen.insert(int32_t(random() % uint32_t(count)));
        qv::TItemSelection selection(count);
        for (int32_t index : chosen)
            selection.select(index, true);
        const TState before = state();
        const auto shownBefore = shownTiles();
        std::vector<int32_t> cellsBefore;
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 4; ++x)
                cellsBefore.push_back(map().getTile(x, y)->tileIndex);
        const int32_t stepsBefore = steps();
        const bool remove = round % 2 == 0;
        const bool onlyTileZero = chosen == std::set<int32_t>{0};
        const bool changed = remove ? TTileMappingUtils::removeSelectedTiles(*FProject, selection)
                                    : TTileMappingUtils::emptySelectedTiles(*FProject, selection);
        // A selection of tile 0 alone must be refused and change nothing; tile 0 in a larger
        // selection is skipped.
        ASSERT_EQ(changed, !onlyTileZero) << "tile 0 stays as it is";
        if (!changed) {
            EXPECT_EQ(state(), before);
            continue;
        }
        TTileSetCommands::updateAfterLibraryChange(*FProject);
        const TState after = state();
        if (remove) {
            int32_t removed = 0;
            for (int32_t index : chosen)
                removed += index > 0 ? 1 : 0;
            EXPECT_EQ(library().getTileCount(), count - removed);
            const auto shownAfter = shownTiles();
            for (size_t c = 0; c < cellsBefore.size(); ++c)
                if (cellsBefore[c] > 0 && chosen.count(cellsBefore[c]) != 0)
                    EXPECT_EQ(map().getTile(int32_t(c % 4), int32_t(c / 4))->tileIndex, 0) << c;
                else
                    EXPECT_EQ(shownAfter[c], shownBefore[c]) << c;
        } else {
            for (int32_t index : chosen) {
                if (index == 0) continue;
                const TTile& tile = *library().getTile(index);
                // An emptied tile keeps its place and its code, and only its pixels become the
                // background colour.
                EXPECT_TRUE(tile.isEmpty(library().getBackgroundColor())) << index;
                EXPECT_EQ(tile.getCode(), uint16_t(1000 + index)) << "the code stays";
            }
            EXPECT_EQ(library().getTileCount(), count);
        }
        expectOneStep(stepsBefore, before, after);
    }
}

TEST_F(TTileSetCommandsTest, everyLibraryChangeIsRefusedWithoutSyncModeAndChangesNothing) {
    makeLevel(5, 6);
    // With sync mode off, every command below has to refuse, report exactly one error, and leave
    // the state and the history alone.
    engine().setSyncModeEnabled(false);
    const TState before = state();
    qv::TItemSelection selection(library().getTileCount());
    selection.select(2, true);
    const std::vector<std::function<bool()>> commands = {
        [&] { return TTileSetCommands::moveTile(*FProject, 4, 2); },
        [&] { return TTileSetCommands::insertEmptyTile(*FProject, 2); },
        [&] { return TTileSetCommands::insertDuplicateTile(*FProject, 2); },
        [&] { return TTileSetCommands::joinDuplicateTiles(*FProject, 2); },
        [&] { return TTileMappingUtils::removeSelectedTiles(*FProject, selection); },
        [&] { return TTileMappingUtils::emptySelectedTiles(*FProject, selection); },
        [&] {
            // These take explicit index lists instead of a selection.
            return TTileMappingUtils::removeTiles(*FProject, {1, 3});
        },
        [&] {
            return TTileMappingUtils::emptyTiles(*FProject, {1, 3});
        },
    };
    for (size_t i = 0; i < commands.size(); ++i) {
        FErrors.errors.clear();
        EXPECT_FALSE(commands[i]()) << i;
        ASSERT_EQ(FErrors.errors.size(), 1u) << "said once: " << i;
        EXPECT_EQ(FErrors.errors[0], qv::getText("STRING_CONST.tileMapping.error.syncModeRequired")) << i;
        EXPECT_EQ(state(), before) << i;
        EXPECT_EQ(steps(), 1) << i;
    }
}

TEST_F(TTileSetCommandsTest, thePickedTileBecomesTheBrushAndTheWheelStepsThroughTheLibrary) {
    makeLevel(4, 7);
    qv::TBitmapBrush brush;
    engine().setUpdateMode(qv::TTileMapUpdateMode::tmumModifyTiles);
    // Picking a tile switches the engine from modifying tiles to placing them, and the brush frame
    // becomes the tile's pixels.
    ASSERT_TRUE(TTileSetCommands::useTileAsBrush(brush, *FProject, 3, true));
    EXPECT_EQ(brush.getTileNumber(), 3);
    EXPECT_EQ(engine().getUpdateMode(), qv::TTileMapUpdateMode::tmumPlaceTiles);
    auto brushBytes = [&brush] {
        std::vector<uint8_t> bytes;
        const TFrame& frame = *brush.getCurrentFrame(kColour);
        for (int32_t y = 0; y < frame.getHeight(); ++y)
            for (int32_t x = 0; x < frame.getWidth(); ++x)
                bytes.push_back(frame.getPixel(x, y));
        return bytes;
    };
    auto libraryBytes = [this](int32_t index) {
        std::vector<uint8_t> bytes = tileBytes(*library().getTile(index));
        return std::vector<uint8_t>(bytes.begin() + 2, bytes.end());
    };
    EXPECT_EQ(brushBytes(), libraryBytes(3));
    // With tiles 0..4 there is no tile 5, so the request is refused and the brush keeps tile 3.
    EXPECT_FALSE(TTileSetCommands::useTileAsBrush(brush, *FProject, 5, true)) << "no tile 5";
    EXPECT_EQ(brush.getTileNumber(), 3);

    // The wheel wraps both ways: 3, 4, 0, 4, 3.
    for (const auto& [delta, expected] :
         std::vector<std::pair<int32_t, int32_t>>{{1, 4}, {1, 0}, {-1, 4}, {-1, 3}}) {
        ASSERT_TRUE(TTileMappingUtils::cycleBrushTile(brush, *FProject, delta));
        EXPECT_EQ(brush.getTileNumber(), expected);
        EXPECT_EQ(brushBytes(), libraryBytes(expected));
    }
    brush.setTileNumber(0);
    ASSERT_TRUE(TTileMappingUtils::cycleBrushTile(brush, *FProject, -1));
    EXPECT_EQ(brush.getTileNumber(), 4) << "below 0 is the last tile";
    // 65535 is the number of a brush that shows no tile, and cycling from it is refused.
    brush.setTileNumber(65535);
    EXPECT_FALSE(TTileMappingUtils::cycleBrushTile(brush, *FProject, 1)) << "a brush that shows no tile";
}

TEST_F(TTileSetCommandsTest, theBrushTileNumberFollowsItsPicture) {
    makeLevel(4, 8);
    // Mirroring is switched on in the engine before the mirrored picture is checked.
    engine().setMirrorX(true);
    qv::TBitmapBrush brush;
    ASSERT_TRUE(TTileSetCommands::useTileAsBrush(brush, *FProject, 2, false));
    // The picture of tile 2 under a wrong number: found again.
    brush.setTileNumber(4);
    // The tile number is found again from the brush picture, whatever number the brush carried.
    TTileMappingUtils::updateBrushTileIndex(brush, *FProject);
    EXPECT_EQ(brush.getTileNumber(), 2);
    // Mirrored, it still shows tile 2.
    TFrame& frame = *brush.getCurrentFrame(kColour);
    TFrame mirrored;
    ASSERT_TRUE(mirrored.resize(kTile, kTile));
    for (int32_t y = 0; y < kTile; ++y)
        for (int32_t x = 0; x < kTile; ++x)
            mirrored.setPixel(kTile - 1 - x, y, frame.getPixel(x, y));
    for (int32_t y = 0; y < kTile; ++y)
        for (int32_t x = 0; x < kTile; ++x)
            frame.setPixel(x, y, mirrored.getPixel(x, y));
    TTileMappingUtils::updateBrushTileIndex(brush, *FProject);
    EXPECT_EQ(brush.getTileNumber(), 2);
    // A brush of another size shows no tile.
    TFrame big;
    ASSERT_TRUE(big.resize(kTile * 2, kTile));
    // An 8 x 4 picture matches no 4 x 4 tile, so the number becomes 65535.
    ASSERT_TRUE(brush.pickFromFrames(big, nullptr, qv::TRectangle::fromValues(0, 0, kTile * 2, kTile), 0));
    TTileMappingUtils::updateBrushTileIndex(brush, *FProject);
    EXPECT_EQ(brush.getTileNumber(), 65535);
}

} // namespace tileMappingUtilsTest
