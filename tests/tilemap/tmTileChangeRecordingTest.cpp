/*
 * Tests that the records the tile-map engine keeps for undo and redo restore a project exactly.
 * captureTileProjectState snapshots every map cell, tile byte, tile code, orientation hash and
 * frame pixel, so two snapshots compare whole projects. The fixture builds a tile-map project of
 * three layers; it installs a dialog sink and an event queue before any project exists and removes
 * them only after the projects are gone. TTileRecordedEditTest makes random library and map edits,
 * files each into a pair of recorders per step, then undoes and redoes all steps twice against
 * saved snapshots. Further tests cover records that no longer fit, area trimming, closed projects,
 * touched tile indexes and the sync-mode rebuild as a history step.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "document/history/hiOperationHistory.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "support/qvSettingsFolderTest.h"
#include "tilemap/hiTileEngineOperation.h"
#include "tilemap/tmTileLibrary.h"
#include "tilemap/tmTileLibraryModificationRecorder.h"
#include "tilemap/tmTileMap.h"
#include "tilemap/tmTileMapEngine.h"
#include "tilemap/tmTileMapLayer.h"
#include "tilemap/tmTileMapModificationRecorder.h"

namespace tmchangetest {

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

// Receives the engine's error dialogs: each text is kept in errors instead of being shown. SetUp
// installs it before any project is made.
class TRecordingDialogs : public qv::ITileMapEngineDialogs {
public:
    void showError(const std::string& text) override { errors.push_back(text); }
    std::vector<std::string> errors;
};

// Everything a tile step may change: every map cell, every tile's bytes,
// code and hashes in the four orientations, and the pixels of every frame.
struct TTileProjectState {
    // Per layer id, one packed cell list per map number from 1 up, with cells row by row.
    std::map<std::string, std::vector<std::vector<uint32_t>>> maps;
    // Per library tile: its code as two bytes, then the colour pixels, then the alpha pixels when
    // there are any.
    std::vector<std::vector<uint8_t>> tiles;
    // Four per tile, in the fixed orientation order used by captureTileProjectState.
    std::vector<int32_t> hashes;
    // Per layer with frames and per frame: the colour plane, then the alpha plane where it exists.
    std::vector<std::vector<uint8_t>> pixels;
    // Defaulted equality compares all four members, which lets ASSERT_EQ compare whole projects.
    bool operator==(const TTileProjectState&) const = default;
};

TTileProjectState captureTileProjectState(TProject& project) {
    TTileProjectState state;
    TTileMapEngine& engine = *project.getTileMapEngine();
    for (const auto& layer : project.getLayerStack().getLayers()) {
        // Layers without frames have neither their maps nor their pixels captured.
        if (!layer->hasFrames()) continue;
        if (const qv::TTileMapLayer* layerMaps = engine.getTileMapsOfLayer(layer->getId())) {
            auto& entries = state.maps[layer->getId()];
            // Map numbers here run from 1 to getCount() - 1.
            for (int32_t i = 1; i < layerMaps->getCount(); ++i) {
                std::vector<uint32_t> cells;
                const TTileMap* map = layerMaps->getMap(i);
                for (int32_t y = 0; y < map->getHeight(); ++y)
                    for (int32_t x = 0; x < map->getWidth(); ++x)
                        cells.push_back(map->getTile(x, y)->toPacked());
                entries.push_back(std::move(cells));
            }
        }
        // Frames count from 1. Planes the layer lacks, such as alpha in a project without alpha,
        // are skipped.
        for (int32_t f = 1; f <= project.getFrameCount(); ++f)
            for (TFrameContainerType plane :
                 {TFrameContainerType::fctIndexedColor, TFrameContainerType::fctAlpha}) {
                const TFrame* frame = layer->getFramePlanes()->getFrame(plane, f);
                if (frame == nullptr) continue;
                std::vector<uint8_t> bytes;
                for (int32_t y = 0; y < frame->getHeight(); ++y)
                    for (int32_t x = 0; x < frame->getWidth(); ++x)
                        bytes.push_back(frame->getPixel(x, y));
                state.pixels.push_back(std::move(bytes));
            }
    }
    qv::ITileLibrary& library = engine.getTileLibrary();
    for (int32_t i = 0; i < library.getTileCount(); ++i) {
        TTile* tile = library.getTile(i);
        // The code is stored as well, so tiles with equal pixels but different codes still differ;
        // the overall edit makes such tiles.
        std::vector<uint8_t> bytes{uint8_t(tile->getCode()), uint8_t(tile->getCode() >> 8)};
        const TTile& shown = *tile;
        // The alpha frame is null when the project has no alpha.
        for (const TFrame* frame : {&shown.getColorFrame(), shown.getAlphaFrame()}) {
            if (frame == nullptr) continue;
            for (int32_t y = 0; y < frame->getHeight(); ++y)
                for (int32_t x = 0; x < frame->getWidth(); ++x)
                    bytes.push_back(frame->getPixel(x, y));
        }
        state.tiles.push_back(std::move(bytes));
        // The hashes of all four orientations are kept, so a record that restored pixels but not
        // hashes would show.
        for (const TTileOrientation o : {TTileOrientation(false, false), TTileOrientation(true, false),
                                         TTileOrientation(false, true), TTileOrientation(true, true)})
            state.hashes.push_back(tile->getHash(o));
    }
    return state;
}

class TTileChangeRecordingTest : public qvtest::TSettingsFolderTest {
protected:
    // The event queue and the dialog sink exist before any test makes a project.
    void SetUp() override {
        TSettingsFolderTest::SetUp();
        qv::createAppEventQueue();
        qv::setTileMapEngineDialogs(&FDialogs);
    }
    // Both projects are destroyed while the dialog sink and the event queue are still installed;
    // only then are those removed.
    void TearDown() override {
        FOther.reset();
        FProject.reset();
        qv::setTileMapEngineDialogs(nullptr);
        qv::freeAppEventQueue();
        TSettingsFolderTest::TearDown();
    }

    // A tile-map project of columns x rows tiles and the frames, with a
    // second multi-frame layer and a single-frame layer below the first.
    static std::unique_ptr<TProject> makeTileProject(int32_t tileWidth, int32_t tileHeight, int32_t columns,
                                                     int32_t rows, int32_t frames, bool alpha) {
        auto project = std::make_unique<TProject>();
        // EXPECT rather than ASSERT, because gtest's ASSERT macros work only in functions
        // returning void. The image is tileWidth * columns by tileHeight * rows; for example, 4 *
        // 2 by 4 * 2 gives 8 x 8.
        EXPECT_TRUE(project->setSize(tileWidth * columns, tileHeight * rows, frames));
        if (alpha) {
            EXPECT_TRUE(project->enableAlpha(true, 8));
        }
        qv::TProjectLayerStack& stack = project->getLayerStack();
        // The multi-frame layer is inserted relative to layer 0, and the single-frame layer
        // relative to the multi-frame one.
        TProjectLayer* second = stack.insertLayer(stack.getLayer(0), TLayerType::ltMultiFrame, false);
        stack.insertLayer(second, TLayerType::ltSingleFrame, false);
        // The project type is set before the engine is created from the tile size.
        project->projectType = qv::TProjectType::ptTileMap;
        EXPECT_TRUE(project->initTileMappingEnine(tileWidth, tileHeight));
        return project;
    }

    // Valid only once FProject is set.
    TTileMapEngine& engine() { return *FProject->getTileMapEngine(); }
    qv::ITileLibrary& library() { return engine().getTileLibrary(); }

    // The maps of every layer with frames and every map number, in order
    // (a single-map layer's shared map once).
    std::vector<std::pair<std::string, int32_t>> mapKeys() {
        std::vector<std::pair<std::string, int32_t>> keys;
        for (const auto& layer : FProject->getLayerStack().getLayers()) {
            const qv::TTileMapLayer* maps = engine().getTileMapsOfLayer(layer->getId());
            if (maps == nullptr) continue;
            // For a single-map layer the loop stops after map 1, because all its map numbers share
            // one map.
            for (int32_t i = 1; i < maps->getCount(); ++i) {
                keys.emplace_back(layer->getId(), i);
                if (maps->getSingleMapInstance()) break;
            }
        }
        return keys;
    }

    // A tile of the library's tile size: colours 0 to 5, so repeats are likely; alpha, where the
    // tile has it, in steps of 40 from 0 to 200; and a code below 1000.
    std::unique_ptr<TTile> randomTile(std::mt19937& random) {
        auto tile = library().createEmptyTile();
        std::uniform_int_distribution<int> pick(0, 5);
        for (int32_t y = 0; y < tile->getHeight(); ++y)
            for (int32_t x = 0; x < tile->getWidth(); ++x) {
                tile->getColorFrame().setPixel(x, y, uint8_t(pick(random)));
                if (tile->getAlphaFrame()) tile->getAlphaFrame()->setPixel(x, y, uint8_t(pick(random) * 40));
            }
        tile->setCode(uint16_t(random() % 1000));
        // resetHashes comes after the pixel writes, as in tmtest::randomize.
        tile->resetHashes();
        return tile;
    }

    TRecordingDialogs FDialogs;
    // The project under test. FOther is a second project for the closed-project test, and TearDown
    // frees both.
    std::unique_ptr<TProject> FProject;
    std::unique_ptr<TProject> FOther;
};

// ---------------------------------------------------------------------------
// Recorded edits replayed

enum class TRecordedEditKind {
    // The kinds addition to overall are library records, filed in the step's tiles recorder; area
    // and entries are map records, filed in its maps recorder.
    addition,
    insertion,
    deletion,
    movement,
    modification,
    overall,
    area,
    entries
};

// One undo step. checkReplay applies its maps recorder before its tiles recorder, both in undo and
// in redo.
struct TRecordedStep {
    qv::TTileMapModificationRecorder maps;
    qv::TTileLibraryModificationRecorder tiles;
};

class TTileRecordedEditTest : public TTileChangeRecordingTest {
protected:
    // Makes one edit of the kind the way the engine makes it (the change
    // itself, then its record) and records it into the step.
    void makeEdit(TRecordedEditKind kind, TRecordedStep& step, std::mt19937& random) {
        qv::ITileLibrary& lib = library();
        const auto keys = mapKeys();
        const auto& key = keys[random() % keys.size()];
        TTileMap& map = *engine().getTileMap(key.first, key.second);
        // The tile count before the edit, tile 0 included. Insertion, deletion and movement use
        // positions from 1 so tile 0 stays put; a modification may pick tile 0.
        const int32_t count = lib.getTileCount();
        // Cell indexes run from 0 to count, both included, with random mirrors.
        auto randomCell = [&]() {
            return TTileReference(uint16_t(random() % uint32_t(count + 1)),
                                  TTileOrientation(random() % 2 == 0, random() % 2 == 0));
        };
        auto& libraryRecords = step.tiles.getModificationEntries();
        switch (kind) {
        case TRecordedEditKind::addition: {
            std::unique_ptr<TTile> tile = randomTile(random);
            // The copy is taken before addTile, which receives the owning pointer. A record is
            // filed only when the addition succeeded.
            const TTile copy(*tile);
            if (lib.addTile(tile))
                libraryRecords.push_back(std::make_unique<qv::TTileAddition>(FProject.get(), copy));
            break;
        }
        case TRecordedEditKind::insertion: {
            // Position 1 to count, never 0.
            const int32_t position = 1 + int32_t(random() % uint32_t(count));
            auto record = std::make_unique<qv::TTileInsertion>(FProject.get(), *randomTile(random), position);
            // Insertion, deletion and movement records make their own change: applying forwards
            // (false) performs the edit, then the record is filed.
            record->applyModifications(false);
            libraryRecords.push_back(std::move(record));
            break;
        }
        case TRecordedEditKind::deletion: {
            // Needs a tile besides tile 0. Positions run from 1 to count - 1; for example, 1 to 4
            // when there are 5 tiles.
            if (count < 2) break;
            const int32_t position = 1 + int32_t(random() % uint32_t(count - 1));
            auto record =
                std::make_unique<qv::TTileDeletion>(FProject.get(), *lib.getTile(position), position);
            record->applyModifications(false);
            libraryRecords.push_back(std::move(record));
            break;
        }
        case TRecordedEditKind::movement: {
            // From and to are each 1 to count - 1 and may be equal.
            if (count < 3) break;
            const int32_t from = 1 + int32_t(random() % uint32_t(count - 1));
            const int32_t to = 1 + int32_t(random() % uint32_t(count - 1));
            auto record = std::make_unique<qv::TTileMovement>(FProject.get(), from, to);
            record->applyModifications(false);
            libraryRecords.push_back(std::move(record));
            break;
        }
        case TRecordedEditKind::modification: {
            const int32_t index = int32_t(random() % uint32_t(count));
            TTile& tile = *lib.getTile(index);
            // The old tile is copied before assign changes it in place, so the record holds both
            // sides.
            const TTile before(tile);
            tile.assign(randomTile(random).get());
            libraryRecords.push_back(
                std::make_unique<qv::TTileModification>(FProject.get(), index, before, tile));
            break;
        }
        case TRecordedEditKind::overall: {
            qv::TTileLibrary before;
            // The whole library before the edit, for the record's undo side. The loop below walks
            // from the top, so removals do not shift tiles not yet visited. Each tile from 1 up is
            // removed with chance 1 in 3; tile 0 never is.
            before.assign(lib);
            // Some tiles dropped, one changed, one added and a tile of the
            // same pixels as another but its own code: a new library.
            for (int32_t i = lib.getTileCount() - 1; i >= 1; --i)
                if (random() % 3 == 0) lib.removeTile(i);
            if (lib.getTileCount() > 1)
                lib.getTile(1 + int32_t(random() % uint32_t(lib.getTileCount() - 1)))
                    ->assign(randomTile(random).get());
            std::unique_ptr<TTile> added = randomTile(random);
            lib.addTile(added);
            // After the addition there are at least two tiles, so the modulus is never zero.
            const int32_t twin = 1 + int32_t(random() % uint32_t(lib.getTileCount() - 1));
            auto copy = std::make_unique<TTile>(*lib.getTile(twin));
            // The twin differs only in its code (code + 1, wrapping at 16 bits) and is inserted at
            // the twin's own position.
            copy->setCode(uint16_t(copy->getCode() + 1));
            lib.insertTile(twin, copy);
            libraryRecords.push_back(std::make_unique<qv::TOverallModification>(FProject.get(), before, lib));
            break;
        }
        case TRecordedEditKind::area: {
            // The map before the writes; the record compares it with the map inside area.
            const std::unique_ptr<TTileMap> before = map.clone();
            // The origin lies inside the map, and width and height are each 1 to 4. Between 0 and
            // 5 cells inside the rectangle are then written.
            const TRectangle area = TRectangle::fromValues(
                int32_t(random() % uint32_t(map.getWidth())), int32_t(random() % uint32_t(map.getHeight())),
                1 + int32_t(random() % 4), 1 + int32_t(random() % 4));
            const int32_t writes = int32_t(random() % 6);
            for (int32_t i = 0; i < writes; ++i)
                map.setTile(area.left + int32_t(random() % uint32_t(area.width)),
                            area.top + int32_t(random() % uint32_t(area.height)), randomCell());
            auto record = std::make_unique<qv::TMapAreaModification>(FProject.get(), key.first, key.second,
                                                                     *before, map, area);
            // Zero writes, or writes of equal cells, give an empty record, which is dropped.
            if (!record->isEmpty()) step.maps.getMapModificationEntries().push_back(std::move(record));
            break;
        }
        case TRecordedEditKind::entries: {
            auto record =
                std::make_unique<qv::TMapEntriesModification>(FProject.get(), key.first, key.second);
            // 1 to 150 writes. Only writes that change a cell are recorded, each with the cell's
            // value just before it.
            const int32_t writes = 1 + int32_t(random() % 150);
            for (int32_t i = 0; i < writes; ++i) {
                // Cells may change more than once in one record.
                const int32_t x = int32_t(random() % uint32_t(map.getWidth()));
                const int32_t y = int32_t(random() % uint32_t(map.getHeight()));
                const TTileReference previous = *map.getTile(x, y);
                const TTileReference next = randomCell();
                map.setTile(x, y, next);
                if (!(previous == next)) record->addTileMapEntryChange(x, y, previous, next);
            }
            if (!record->isEmpty()) step.maps.getMapModificationEntries().push_back(std::move(record));
            break;
        }
        }
    }

    // Steps of random edits of the kinds; after each the state is kept.
    // Replayed backwards (maps before the library), every earlier state must
    // come back byte for byte; replayed forwards, every later one.
    void checkReplay(const std::vector<TRecordedEditKind>& kinds, uint32_t seed) {
        std::mt19937 random(seed);
        // Tile size 3 to 5 by 2 to 5 comes from the seed, with 5 x 4 tiles and 3 frames, and alpha
        // on even seeds. Seed 2, for example, gives 5 x 4-pixel tiles with alpha.
        FProject = makeTileProject(3 + int32_t(seed % 3), 2 + int32_t(seed % 4), 5, 4, 3, seed % 2 == 0);
        library().setAllowMirrorX(true);
        // Four tiles on top of tile 0, so deletions and movements have tiles to work on from the
        // first step.
        for (int i = 0; i < 4; ++i) {
            std::unique_ptr<TTile> tile = randomTile(random);
            ASSERT_TRUE(library().addTile(tile));
        }
        // states[0] is the project before any step; states[s + 1] is the project after step s.
        std::vector<TTileProjectState> states{captureTileProjectState(*FProject)};
        std::vector<std::unique_ptr<TRecordedStep>> steps;
        // 12 steps of 1 to 4 edits each, with every kind drawn from kinds.
        for (int s = 0; s < 12; ++s) {
            auto step = std::make_unique<TRecordedStep>();
            const int edits = 1 + int(random() % 4);
            for (int e = 0; e < edits; ++e)
                makeEdit(kinds[random() % kinds.size()], *step, random);
            steps.push_back(std::move(step));
            states.push_back(captureTileProjectState(*FProject));
        }
        // Two passes, so the records are checked again after a full undo and redo.
        for (int pass = 0; pass < 2; ++pass) {
            // Steps are undone from the last one. After undoing step s the project must equal
            // states[s]; for example, undoing step 11 gives the state after step 10.
            for (size_t s = steps.size(); s-- > 0;) {
                steps[s]->maps.applyModifications(true);
                steps[s]->tiles.applyModifications(true);
                ASSERT_EQ(captureTileProjectState(*FProject), states[s])
                    << "undo of step " << s << ", pass " << pass;
            }
            for (size_t s = 0; s < steps.size(); ++s) {
                steps[s]->maps.applyModifications(false);
                steps[s]->tiles.applyModifications(false);
                ASSERT_EQ(captureTileProjectState(*FProject), states[s + 1])
                    << "redo of step " << s << ", pass " << pass;
            }
        }
    }
};

// Every library kind except modification and addition itself is paired with addition, so the
// library also gains tiles while edits remove or move them.
TEST_F(TTileRecordedEditTest, replayingRecordsBackwardsAndForwardsRestoresEveryByteOfEachKind) {
    using K = TRecordedEditKind;
    const struct {
        const char* name;
        std::vector<TRecordedEditKind> kinds;
    } cases[] = {
        {"additions", {K::addition}},
        {"insertions", {K::insertion, K::addition}},
        {"deletions", {K::deletion, K::addition}},
        {"movements", {K::movement, K::addition}},
        {"modifications", {K::modification}},
        {"whole libraries", {K::overall, K::addition}},
        {"map areas", {K::area}},
        {"map entries", {K::entries}},
        {"everything",
         {K::addition, K::insertion, K::deletion, K::movement, K::modification, K::overall, K::area,
          K::entries}},
    };
    // Six seeds per case, which also vary the tile size and alpha.
    for (const auto& c : cases)
        for (uint32_t seed = 1; seed <= 6; ++seed) {
            SCOPED_TRACE(std::string(c.name) + ", seed " + std::to_string(seed));
            checkReplay(c.kinds, seed);
            // An ASSERT failure leaves only checkReplay, so the test stops here on the first one.
            if (HasFatalFailure()) return;
        }
}

// ---------------------------------------------------------------------------
// Single records

TEST_F(TTileChangeRecordingTest, undoingAnAdditionRemovesTheLastTileAndRedoAppendsAFreshCopy) {
    std::mt19937 random(7);
    FProject = makeTileProject(4, 4, 2, 2, 1, false);
    std::unique_ptr<TTile> added = randomTile(random);
    // The record gets its own copy, not the tile the library now owns.
    const TTile kept(*added);
    ASSERT_TRUE(library().addTile(added));
    qv::TTileAddition record(FProject.get(), kept);
    // Another tile came after it: undo takes the last one, whatever it shows.
    std::unique_ptr<TTile> later = randomTile(random);
    TTile* laterTile = later.get();
    ASSERT_TRUE(library().addTile(later));
    // Undo removes the last tile, here the later one: three tiles become two, and tile 1 is still
    // the first one added.
    record.applyModifications(true);
    ASSERT_EQ(library().getTileCount(), 2);
    EXPECT_NE(library().getTile(1), laterTile);
    // Each redo appends a copy of its own, never the kept tile.
    record.applyModifications(false);
    record.applyModifications(false);
    ASSERT_EQ(library().getTileCount(), 4);
    EXPECT_NE(library().getTile(2), library().getTile(3));
    for (int32_t i : {2, 3}) {
        TTile* tile = library().getTile(i);
        EXPECT_TRUE(tile->matches(const_cast<TTile&>(kept), TTileOrientation()));
        EXPECT_EQ(tile->getCode(), kept.getCode());
    }
    // Tile 0 is never removed.
    for (int i = 0; i < 6; ++i)
        record.applyModifications(true);
    // Six undos against three tiles beyond tile 0: the count stops at 1.
    EXPECT_EQ(library().getTileCount(), 1);
}

TEST_F(TTileChangeRecordingTest, recordsThatNoLongerFitTheLibraryDoNothing) {
    std::mt19937 random(8);
    FProject = makeTileProject(4, 4, 2, 2, 1, false);
    std::unique_ptr<TTile> tile = randomTile(random);
    const TTile initial(*tile);
    // The library holds tile 0 and this tile, so index 2 and beyond lie past the count.
    ASSERT_TRUE(library().addTile(tile));
    const TTile changed(*randomTile(random));
    const auto before = captureTileProjectState(*FProject);
    struct {
        const char* name;
        std::unique_ptr<qv::TTileLibraryModification> record;
    } cases[] = {
        {"modification beyond the count",
         std::make_unique<qv::TTileModification>(FProject.get(), 2, initial, changed)},
        {"modification at -1", std::make_unique<qv::TTileModification>(FProject.get(), -1, initial, changed)},
        {"insertion beyond the count", std::make_unique<qv::TTileInsertion>(FProject.get(), changed, 5)},
        {"deletion beyond the count", std::make_unique<qv::TTileDeletion>(FProject.get(), changed, 7)},
        {"movement beyond the count", std::make_unique<qv::TTileMovement>(FProject.get(), 1, 9)},
        {"movement from -1", std::make_unique<qv::TTileMovement>(FProject.get(), -1, 1)},
        {"tile of another size",
         std::make_unique<qv::TTileModification>(FProject.get(), 1, TTile(3, 4, false), TTile(3, 4, false))},
    };
    // Each record is redone and then undone, and neither may change anything; this includes the 3
    // x 4 tiles set against the library's 4 x 4 tiles.
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.record->applyModifications(false);
        c.record->applyModifications(true);
        // A deletion's undo puts its tile back only where the library reaches.
        EXPECT_EQ(captureTileProjectState(*FProject), before);
    }
}

TEST_F(TTileChangeRecordingTest, anAreaRecordKeepsOnlyTheSmallestDifferingRectangle) {
    FProject = makeTileProject(4, 4, 8, 6, 1, false);
    TTileMap before(8, 6);
    TTileMap after(8, 6);
    const std::string id = FProject->getLayerStack().getLayer(0)->getId();
    // Equal maps over the whole 8 x 6 give an empty record with an empty area.
    qv::TMapAreaModification equal(FProject.get(), id, 1, before, after, TRectangle::fromValues(0, 0, 8, 6));
    EXPECT_TRUE(equal.isEmpty());
    EXPECT_TRUE(equal.getArea().isEmpty());

    after.setTile(2, 1, 3);
    after.setTile(4, 3, 5, TTileOrientation(true, false));
    after.setTile(7, 5, 6); // outside the checked area
    // The checked area (1, 0, 5, 5) spans x 1 to 5 and y 0 to 4. It holds (2, 1) and (4, 3), whose
    // bounding rectangle is x 2 to 4 and y 1 to 3, that is (2, 1, 3, 3).
    qv::TMapAreaModification differing(FProject.get(), id, 1, before, after,
                                       TRectangle::fromValues(1, 0, 5, 5));
    ASSERT_FALSE(differing.isEmpty());
    EXPECT_EQ(differing.getArea(), TRectangle::fromValues(2, 1, 3, 3));
    // An area reaching outside both maps is cut to them.
    qv::TMapAreaModification wide(FProject.get(), id, 1, before, after,
                                  TRectangle::fromValues(-5, -5, 100, 100));
    // Cut to 8 x 6, the area also takes in (7, 5): x 2 to 7 and y 1 to 5 give (2, 1, 6, 5).
    EXPECT_EQ(wide.getArea(), TRectangle::fromValues(2, 1, 6, 5));

    TTileMap& map = *engine().getTileMap(id, 1);
    // A cell outside the record's area, which neither direction touches.
    map.setTile(0, 0, 9);
    // Redo writes the after cells of the area only; (7, 5) lies outside it and stays 0.
    differing.applyModifications(false);
    EXPECT_EQ(*map.getTile(2, 1), TTileReference(3, TTileOrientation()));
    EXPECT_EQ(*map.getTile(4, 3), TTileReference(5, TTileOrientation(true, false)));
    EXPECT_EQ(map.getTile(7, 5)->tileIndex, 0);
    EXPECT_EQ(map.getTile(0, 0)->tileIndex, 9);
    differing.applyModifications(true);
    EXPECT_EQ(map.getTile(2, 1)->tileIndex, 0);
    EXPECT_EQ(map.getTile(4, 3)->tileIndex, 0);
    EXPECT_EQ(map.getTile(0, 0)->tileIndex, 9);
}

TEST_F(TTileChangeRecordingTest, theRecordsOfAClosedProjectDoNothingAndTheOthersStillApply) {
    std::mt19937 random(9);
    FProject = makeTileProject(4, 4, 2, 2, 1, false);
    FOther = makeTileProject(4, 4, 2, 2, 1, false);
    const std::string id = FProject->getLayerStack().getLayer(0)->getId();
    const std::string otherId = FOther->getLayerStack().getLayer(0)->getId();
    // Kept as an address so that the closed project's records can be made now and checked after
    // the project is freed.
    TProject* closed = FOther.get();
    qv::TTileMapModificationRecorder maps;
    qv::TTileLibraryModificationRecorder tiles;
    // Each project gets a map record that sets its cell (1, 1) to tile 1, and a tile addition.
    for (TProject* project : {FProject.get(), closed}) {
        auto entries =
            std::make_unique<qv::TMapEntriesModification>(project, project == closed ? otherId : id, 1);
        entries->addTileMapEntryChange(1, 1, TTileReference(), TTileReference(1, TTileOrientation()));
        maps.getMapModificationEntries().push_back(std::move(entries));
        tiles.getModificationEntries().push_back(
            std::make_unique<qv::TTileAddition>(project, *randomTile(random)));
    }
    // Closing FOther leaves its two records pointing at a project that no longer exists.
    FOther.reset();
    EXPECT_FALSE(maps.getMapModificationEntries()[1]->projectExists());
    EXPECT_TRUE(maps.getMapModificationEntries()[0]->projectExists());
    // A project made now may take the closed one's address: it is not that project.
    FOther = makeTileProject(4, 4, 2, 2, 1, false);
    // Even if the new FOther reuses the address, its records do not take it for their project.
    EXPECT_FALSE(tiles.getModificationEntries()[1]->projectExists());
    const auto otherBefore = captureTileProjectState(*FOther);

    // Only FProject's records act: its cell (1, 1) becomes 1 and its library grows from 1 tile to
    // 2.
    maps.applyModifications(false);
    tiles.applyModifications(false);
    EXPECT_EQ(engine().getTileMap(id, 1)->getTile(1, 1)->tileIndex, 1);
    EXPECT_EQ(library().getTileCount(), 2);
    maps.applyModifications(true);
    tiles.applyModifications(true);
    EXPECT_EQ(engine().getTileMap(id, 1)->getTile(1, 1)->tileIndex, 0);
    EXPECT_EQ(library().getTileCount(), 1);
    // The new project received no change in either direction.
    EXPECT_EQ(captureTileProjectState(*FOther), otherBefore);
}

TEST_F(TTileChangeRecordingTest, recordsTellWhichTileIndexesTheyTouch) {
    std::mt19937 random(10);
    FProject = makeTileProject(4, 4, 2, 2, 1, false);
    // Five tiles on top of tile 0, six in all.
    for (int i = 0; i < 5; ++i) {
        std::unique_ptr<TTile> tile = randomTile(random);
        ASSERT_TRUE(library().addTile(tile));
    }
    // A second library of the same tile size, set up by initialize.
    qv::TTileLibrary smaller;
    smaller.initialize(4, 4, false);
    const std::string id = FProject->getLayerStack().getLayer(0)->getId();
    const TTile some(*library().getTile(2));

    const auto touched = [](const auto& record) {
        qv::TTouchedTileIndexes indexes;
        record.collectTouchedTileIndexes(indexes);
        return indexes;
    };
    // A modification touches its own index only.
    EXPECT_EQ(touched(qv::TTileModification(FProject.get(), 3, some, some)), (qv::TTouchedTileIndexes{3}));
    // A whole library touches every index below the larger count, in either order.
    EXPECT_EQ(touched(qv::TOverallModification(FProject.get(), smaller, library())),
              (qv::TTouchedTileIndexes{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(touched(qv::TOverallModification(FProject.get(), library(), smaller)),
              (qv::TTouchedTileIndexes{0, 1, 2, 3, 4, 5}));
    qv::TMapEntriesModification entries(FProject.get(), id, 1);
    entries.addTileMapEntryChange(0, 0, TTileReference(4, TTileOrientation()), TTileReference(7, {}));
    entries.addTileMapEntryChange(1, 0, TTileReference(7, TTileOrientation(true, true)),
                                  TTileReference(2, {}));
    // The old and new indexes of both changes, 4, 7, 7 and 2, make the set {2, 4, 7}; orientation
    // plays no part.
    EXPECT_EQ(touched(entries), (qv::TTouchedTileIndexes{2, 4, 7}));
    // Additions, insertions, deletions, movements and area records report no indexes.
    EXPECT_TRUE(touched(qv::TTileAddition(FProject.get(), some)).empty());
    EXPECT_TRUE(touched(qv::TTileInsertion(FProject.get(), some, 1)).empty());
    EXPECT_TRUE(touched(qv::TTileDeletion(FProject.get(), some, 1)).empty());
    EXPECT_TRUE(touched(qv::TTileMovement(FProject.get(), 1, 2)).empty());
    TTileMap a(2, 2);
    TTileMap b(2, 2);
    b.setTile(0, 0, 5);
    EXPECT_TRUE(
        touched(qv::TMapAreaModification(FProject.get(), id, 1, a, b, a.getSizeAsRectangle())).empty());

    // A recorder asks every record.
    qv::TTileMapModificationRecorder maps;
    // A new recorder is empty.
    EXPECT_TRUE(maps.isEmpty());
    auto moved = std::make_unique<qv::TMapEntriesModification>(FProject.get(), id, 1);
    moved->addTileMapEntryChange(0, 0, TTileReference(9, {}), TTileReference(1, {}));
    maps.getMapModificationEntries().push_back(std::move(moved));
    qv::TTileLibraryModificationRecorder tiles;
    tiles.getModificationEntries().push_back(
        std::make_unique<qv::TTileModification>(FProject.get(), 5, some, some));
    qv::TTouchedTileIndexes indexes;
    // Both recorders add to one set: 9 and 1 from the map change, 5 from the tile change.
    maps.collectTouchedTileIndexes(indexes);
    tiles.collectTouchedTileIndexes(indexes);
    EXPECT_EQ(indexes, (qv::TTouchedTileIndexes{1, 5, 9}));
}

// ---------------------------------------------------------------------------
// The rebuild records what it changes

TEST_F(TTileChangeRecordingTest, switchingSyncModeOnIsOneStepThatUndoAndRedoReplay) {
    std::mt19937 random(11);
    // 3 x 2-pixel tiles, 6 x 5 of them, three frames and alpha, so the image is 18 x 10.
    FProject = makeTileProject(3, 2, 6, 5, 3, true);
    // With sync mode off, the pixel writes below leave the maps as they are.
    ASSERT_TRUE(engine().enableSyncMode(false));
    // Pixels of a few blocks, some repeated; the maps do not show them yet.
    for (const auto& layer : FProject->getLayerStack().getLayers()) {
        if (!layer->hasFrames()) continue;
        for (int32_t f = 1; f <= layer->getFramePlanes()->getFrameCount(); ++f) {
            TFrame* colour = layer->getFramePlanes()->getFrame(TFrameContainerType::fctIndexedColor, f);
            TFrame* alpha = layer->getFramePlanes()->getFrame(TFrameContainerType::fctAlpha, f);
            for (int32_t y = 0; y < colour->getHeight(); ++y)
                for (int32_t x = 0; x < colour->getWidth(); ++x) {
                    // The colour depends on the 3 x 2 block through (x / 3 + y / 2) % 3, times a
                    // random 0 or 1 per pixel, and alpha is 0 or 255, so some blocks repeat and
                    // others differ.
                    colour->setPixel(x, y, uint8_t(((x / 3 + y / 2) % 3) * (random() % 2)));
                    alpha->setPixel(x, y, uint8_t(255 * (random() % 2)));
                }
        }
    }
    const auto off = captureTileProjectState(*FProject);
    auto maps = std::make_unique<qv::TTileMapModificationRecorder>();
    auto tiles = std::make_unique<qv::TTileLibraryModificationRecorder>();
    // Switching on with recorders rebuilds the maps and the library and files each change into the
    // recorders.
    ASSERT_TRUE(engine().enableSyncMode(true, maps.get(), tiles.get()));
    EXPECT_FALSE(maps->isEmpty());
    EXPECT_FALSE(tiles->isEmpty());
    const auto on = captureTileProjectState(*FProject);
    ASSERT_NE(on.maps, off.maps);
    qv::TOperationHistory& history = FProject->getOperationHistory();
    // The operation takes both recorders, so from here the history owns them.
    history.append(std::make_unique<qv::TTileEngineSyncEnableOperation>(&history, "", std::move(maps),
                                                                        std::move(tiles)));
    // Two rounds of undo and redo. Undo must leave sync off and the project as before the rebuild;
    // redo must bring back the rebuilt state.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(history.undo(nullptr));
        EXPECT_FALSE(engine().getSyncModeEnabled());
        EXPECT_EQ(captureTileProjectState(*FProject), off);
        ASSERT_TRUE(history.redo(nullptr));
        EXPECT_TRUE(engine().getSyncModeEnabled());
        EXPECT_EQ(captureTileProjectState(*FProject), on);
    }

    // Switching off: the step only switches.
    ASSERT_TRUE(engine().enableSyncMode(false));
    // The disable step carries no records. Undoing it turns sync back on, and the state stays the
    // rebuilt one.
    history.append(std::make_unique<qv::TTileEngineSyncDisableOperation>(&history, ""));
    ASSERT_TRUE(history.undo(nullptr));
    EXPECT_TRUE(engine().getSyncModeEnabled());
    EXPECT_EQ(captureTileProjectState(*FProject), on);
    ASSERT_TRUE(history.redo(nullptr));
    EXPECT_FALSE(engine().getSyncModeEnabled());
}

TEST_F(TTileChangeRecordingTest, aRebuildThatCannotFinishRecordsNothing) {
    // 2 x 1 tiles and more distinct blocks than the library holds.
    FProject = makeTileProject(2, 1, 128, 130, 1, false);
    ASSERT_TRUE(engine().enableSyncMode(false));
    TFrame& frame = *FProject->getLayerStack().getLayer(0)->getFramePlanes()->getFrame(
        TFrameContainerType::fctIndexedColor, 1);
    // Each 2 x 1 block holds x and y as its two pixels, so all 128 * 130 = 16640 blocks differ.
    for (int32_t y = 0; y < 130; ++y)
        for (int32_t x = 0; x < 128; ++x) {
            frame.setPixel(2 * x, y, uint8_t(x));
            frame.setPixel(2 * x + 1, y, uint8_t(y));
        }
    const auto before = captureTileProjectState(*FProject);
    qv::TTileMapModificationRecorder maps;
    qv::TTileLibraryModificationRecorder tiles;
    // The rebuild fails: neither recorder gets an entry, and the project is unchanged.
    EXPECT_FALSE(engine().enableSyncMode(true, &maps, &tiles));
    EXPECT_TRUE(maps.isEmpty());
    EXPECT_TRUE(tiles.isEmpty());
    EXPECT_EQ(captureTileProjectState(*FProject), before);
    const std::string id = FProject->getLayerStack().getLayer(0)->getId();
    // Rebuilding map 1 of layer 0 on its own fails the same way and also records nothing.
    EXPECT_FALSE(engine().rebuildMap(id, 1, &maps, &tiles));
    EXPECT_TRUE(maps.isEmpty());
    EXPECT_TRUE(tiles.isEmpty());
    EXPECT_EQ(captureTileProjectState(*FProject), before);
}

} // namespace tmchangetest
