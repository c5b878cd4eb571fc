// Maps and tiles following pixel changes: the engine's update of one map
// after a stroke, the propagation of changed tiles, and the operation broker
// that turns a stroke into one undoable step.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/apBooleanMap.h"
#include "document/history/hiFrameModificationProcessing.h"
#include "document/history/hiOperationHistory.h"
#include "document/history/hiProcessedOperationUiConnector.h"
#include "document/history/pixels/hiCanvasOperations.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "mainwindow/apFrameUtils.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "pixeldata/apItemSelection.h"
#include "support/qvSettingsFolderTest.h"
#include "tilemap/hiTileEngineOperation.h"
#include "tilemap/tmTileLibraryModificationRecorder.h"
#include "tilemap/tmTileMapEngine.h"
#include "tilemap/tmTileMapEngineServices.h"
#include "tilemap/tmTileMapModificationRecorder.h"
#include "tilemap/tmTileMapOperationBroker.h"
#include "tools/framework/apBitmapBrush.h"

namespace {

using namespace qv;

// Every helper reads and paints this plane of the active layer, so all tile content in these cases
// lives in indexed-colour pixels.
constexpr TFrameContainerType kSyncColour = TFrameContainerType::fctIndexedColor;
// Tile number that getSelectedBrushTileIndex returns, and that a brush holds after
// updateBrushSingleTileNumber, when no single tile applies; update() also passes it when no tile
// is preferred.
constexpr uint16_t kNone = 65535;
// Replies the log hands back to each popup question; TSyncEventLog::answer starts as kYes, and kNo
// is set where a case wants the question declined.
constexpr int32_t kYes = 6;
constexpr int32_t kNo = 7;

// Keeps the events the engine and the broker send, and answers questions.
class TSyncEventLog : public TAppEventHandler {
public:
    // Accepting every event lets the log see everything the engine, the broker and the history
    // send through the queue.
    bool canProcess(const TAppEvent&) override { return true; }
    // Each event goes to the first branch whose dynamic_cast succeeds: popups are answered at once
    // with `answer`, so an update never waits on a user; engine events are counted by the reverts
    // they report; frame and UI events are logged by name in arrival order.
    void process(TAppEvent& event) override {
        if (auto* box = dynamic_cast<TMessagePopupEvent*>(&event)) {
            ++questions;
            // The reply set here is what the engine reads back as the choice, so `answer` decides
            // whether a stroke with many new tiles goes on.
            box->setMsgDlgResult(answer);
            texts.push_back(box->getText());
        } else if (auto* engine = dynamic_cast<TTileMapEngineEvent*>(&event)) {
            order.push_back("engine");
            // A single engine event may carry both reverts, so the two checks are independent and
            // both counters can rise from one event.
            if (engine->getElements().contains(TTileMapEngineEventElements::tmTileMisplacementReverted))
                ++misplacements;
            if (engine->getElements().contains(TTileMapEngineEventElements::tmTileChangeRevertedDueToMissingProjects))
                ++missing;
        } else if (dynamic_cast<TFrameModificationEvent*>(&event) != nullptr) {
            order.push_back("frame");
        } else if (auto* ui = dynamic_cast<TUiUpdateEvent*>(&event)) {
            order.push_back("ui");
            // Only the most recent UI event is kept; an earlier one is overwritten.
            lastUi = ui->getElements();
        }
    }
    // Reply given to every popup; a case changes it before the stroke that will ask.
    int32_t answer = kYes;
    int questions = 0;
    int misplacements = 0;
    int missing = 0;
    // Names "engine", "frame" and "ui" in arrival order; an empty list means nothing was sent.
    std::vector<std::string> order;
    // Text of each question asked, one entry per popup.
    std::vector<std::string> texts;
    TUiUpdateElementsSet lastUi;
};

class TTileMapSynchronisation : public qvtest::TSettingsFolderTest {
protected:
    // The queue must exist before the log is added to it; the queue then owns the log, and FLog
    // stays a borrowed pointer that is valid until freeAppEventQueue in TearDown.
    void SetUp() override {
        TSettingsFolderTest::SetUp();
        createAppEventQueue();
        auto log = std::make_unique<TSyncEventLog>();
        FLog = log.get();
        getAppEventQueue()->addHandler(std::move(log));
        // The broker and the canvas services are set up after the queue, so anything they send
        // while a case runs reaches the log.
        createTileMapOperationBroker(nullptr);
        registerTileMapCanvasServices();
    }
    void TearDown() override {
        // The global current project is cleared only when it is this fixture's project, so no
        // global reference is left pointing at the project reset on the next line.
        if (getCurrentProject() == FProject.get()) setCurrentProject(nullptr);
        FProject.reset();
        // Broker and queue are freed after the project, the reverse of the order SetUp made them
        // in.
        freeTileMapOperationBroker();
        freeAppEventQueue();
        TSettingsFolderTest::TearDown();
    }

    // A tile-map project of cols x rows cells of 8 x 8 pixels, tiles
    // 1..tiles each one colour (tile t colour 10 + t) with a marked corner.
    TTileMapEngine& makeProject(int32_t cols, int32_t rows, int32_t tiles, int32_t frames = 1) {
        // Worked example: makeProject(4, 2, 3) gives a 32 x 16 pixel frame and a library whose
        // count the cases expect to be 4, index 0 plus tiles 1 to 3; tile 3 is colour 13 with
        // corner pixel 203.
        FProject = std::make_unique<TProject>();
        EXPECT_TRUE(FProject->setSize(cols * 8, rows * 8, frames));
        FProject->projectType = TProjectType::ptTileMap;
        // Cells are 8 x 8 pixels; every helper below divides or multiplies by 8 on that basis.
        EXPECT_TRUE(FProject->initTileMappingEnine(8, 8));
        for (int32_t t = 1; t <= tiles; ++t) {
            auto tile = std::make_unique<TTile>(8, 8, false);
            tile->getColorFrame().fill(uint8_t(10 + t));
            // The corner pixel 200 + t % 50 keeps tiles whose fill colours differ from also
            // sharing every other pixel.
            tile->getColorFrame().setPixel(0, 0, uint8_t(200 + t % 50));
            // Hashes are reset after the pixels are written and before the tile joins the library,
            // so matching sees the finished content.
            tile->resetHashes();
            EXPECT_TRUE(lib().addTile(tile));
        }
        // Backed up once the library is filled, before any cell is placed or painted.
        FProject->backupActiveFrameData();
        return engine();
    }
    TTileMapEngine& engine() { return *FProject->getTileMapEngine(); }
    ITileLibrary& lib() { return engine().getTileLibrary(); }
    std::string layerId() { return FProject->getActiveLayerId(); }
    TFrame& frame(int32_t f = 1) {
        // Frame f of the active layer's indexed-colour plane; frames are numbered from 1.
        return *FProject->getLayerStack().getActiveLayer()->getFramePlanes()->getFrame(kSyncColour, f);
    }
    // Map of the active layer for frame f, looked up fresh on each call.
    TTileMap& map(int32_t f = 1) { return *engine().getTileMap(layerId(), f); }

    // Places a tile and draws it.
    void place(int32_t x, int32_t y, uint16_t index, TTileOrientation o = {}, int32_t f = 1) {
        // The cell is set and its map drawn again, so pixels and map agree; the modification map
        // is not touched, so placing is never seen as a stroke.
        map(f).setTile(x, y, TTileReference(index, o));
        engine().renderMap(layerId(), f);
        // Backing up after drawing makes the placed cell part of the state that later strokes and
        // undo start from.
        FProject->backupActiveFrameData();
    }
    // Paints a block with a tile's content shown in an orientation, marked as changed.
    void paintTile(int32_t x, int32_t y, uint16_t index, TTileOrientation o = {}, int32_t f = 1) {
        // Only pixels change here, never the map cell, so the engine must find out from the canvas
        // what was drawn; paintTile(1, 0, ...) covers pixels x 8 to 15, y 0 to 7.
        lib().getTile(index)->placeData(frame(f), nullptr, TPoint{x * 8, y * 8}, o, nullptr);
        // The whole 8 x 8 block is marked changed, even pixels that kept their colour.
        FProject->getModificationMap().fill(TRectangle::fromValues(x * 8, y * 8, 8, 8), true);
    }
    // Paints a pixel.
    void paintPixel(int32_t px, int32_t py, uint8_t colour, int32_t f = 1) {
        // Pixel and mark go together; a pixel set without its mark would not count as part of the
        // change.
        frame(f).setPixel(px, py, colour);
        FProject->getModificationMap().setValue(px, py);
    }
    void paintBlock(int32_t x, int32_t y, uint8_t colour, int32_t f = 1) {
        // 64 single-pixel paints, each marking its own pixel, so the block is marked cell-aligned.
        for (int32_t v = 0; v < 8; ++v)
            for (int32_t u = 0; u < 8; ++u)
                paintPixel(x * 8 + u, y * 8 + v, colour, f);
    }
    // Runs the engine on frame 1 only, whatever frame the case drew on; `preferred` is the tile
    // the engine should favour where several tiles match.
    bool update(const TRectangle& area, TTileMapModificationRecorder* maps = nullptr,
                TTileLibraryModificationRecorder* tiles = nullptr, uint16_t preferred = kNone) {
        const bool ok = engine().updateAfterMapCanvasModification(area, FProject->getModificationMap(), layerId(),
                                                                  1, preferred, maps, tiles);
        // The marks are cleared after every call, so one update's changes never leak into the
        // next.
        FProject->clearModificationMap();
        return ok;
    }
    TRectangle whole() { return FProject->getSizeAsRectangle(); }

    // Pixels that disagree with what the maps show.
    int64_t pixelsOffTheMaps() {
        int64_t off = 0;
        for (int32_t f = 1; f <= FProject->getFrameCount(); ++f) {
            const TTileMap& m = map(f);
            for (int32_t y = 0; y < frame(f).getHeight(); ++y)
                for (int32_t x = 0; x < frame(f).getWidth(); ++x) {
                    const TTileReference cell = *m.getTile(x / 8, y / 8);
                    // A cell whose index is at or beyond the library count is compared as tile 0,
                    // matching how the engine treats such cells.
                    const int32_t index = cell.tileIndex < lib().getTileCount() ? cell.tileIndex : 0;
                    // Mirroring reads the tile from the far side: pixel (13, 5) in a cell mirrored
                    // on X compares against tile pixel (7 - 5, 5) = (2, 5).
                    const int32_t u = cell.orientation.mirrorX ? 7 - x % 8 : x % 8;
                    const int32_t v = cell.orientation.mirrorY ? 7 - y % 8 : y % 8;
                    if (lib().getTile(index)->getColorFrame().getPixel(u, v) != frame(f).getPixel(x, y)) ++off;
                }
        }
        return off;
    }
    // Every frame byte, frame by frame in row order, so two snapshots are equal only when every
    // pixel is.
    std::vector<uint8_t> pixels() {
        std::vector<uint8_t> bytes;
        for (int32_t f = 1; f <= FProject->getFrameCount(); ++f)
            for (int32_t y = 0; y < frame(f).getHeight(); ++y)
                for (int32_t x = 0; x < frame(f).getWidth(); ++x)
                    bytes.push_back(frame(f).getPixel(x, y));
        return bytes;
    }
    // Every cell of every frame as its packed value, so index and orientation are both compared.
    std::vector<uint32_t> cells() {
        std::vector<uint32_t> all;
        for (int32_t f = 1; f <= FProject->getFrameCount(); ++f)
            for (int32_t y = 0; y < map(f).getHeight(); ++y)
                for (int32_t x = 0; x < map(f).getWidth(); ++x)
                    all.push_back(map(f).getTile(x, y)->toPacked());
        return all;
    }
    // Tile hashes in library order; a change of content, of count or of order shows up as a
    // difference.
    std::vector<int32_t> tileHashes() {
        std::vector<int32_t> hashes;
        for (int32_t i = 0; i < lib().getTileCount(); ++i)
            hashes.push_back(lib().getTile(i)->getHash());
        return hashes;
    }

    // A finished stroke as the drawing tools hand it over: the processing
    // with tile mapping, its step appended, the backup brought up to date.
    TRectangle stroke(const TRectangle& area, TBitmapBrush* brush = nullptr) {
        // The processing gets the project's editable planes and asks for tile mapping, as a
        // finished stroke would.
        TFrameModificationProcessing processing(FProject.get(), true,
                                                FProject->getLayerStack().getEditablePlanes());
        processing.brushUsed = brush;
        // The returned rectangle is what the processing reports as affected, which may be wider
        // than `area` once tiles changed elsewhere.
        const TRectangle affected = processing.processModification(
            layerId(), FProject->getActiveFrameIndex(), area,
            {TCanvasModificationProcessingOption::cmpoTileMapping});
        // A step is appended only if one was recorded, so a refused or empty stroke leaves the
        // history count unchanged, which several cases check.
        if (processing.hasRecordedOperation())
            FProject->getOperationHistory().append(processing.consumeRecordedOperation());
        // Marks are cleared and the backup renewed after each stroke, so the next stroke starts
        // from this result.
        FProject->clearModificationMap();
        FProject->backupActiveFrameData();
        return affected;
    }
    bool undo() {
        // A connector is made per call and bound to the project; it lives only as long as the
        // undo.
        TProcessedOperationUiConnector connector(FProject.get());
        return FProject->getOperationHistory().undo(&connector);
    }
    bool redo() {
        TProcessedOperationUiConnector connector(FProject.get());
        return FProject->getOperationHistory().redo(&connector);
    }

    std::unique_ptr<TProject> FProject;
    TSyncEventLog* FLog = nullptr;
};

// ---------------------------------------------------------------------------
// Placement

TEST_F(TTileMapSynchronisation, placementTakesAMirroredMatchOnlyWhereMirroringIsAllowed) {
    // Nine tiles, 0 to 8; with mirror-X allowed a mirrored copy of tile 7 is taken as tile 7
    // mirrored, with no revert.
    makeProject(4, 2, 8);
    engine().setUpdateMode(TTileMapUpdateMode::tmumPlaceTiles);
    engine().setMirrorX(true);
    paintTile(1, 0, 7, TTileOrientation(true, false));
    EXPECT_TRUE(update(whole()));
    EXPECT_EQ(*map().getTile(1, 0), TTileReference(7, TTileOrientation(true, false)));
    EXPECT_EQ(FLog->misplacements, 0);

    // With mirroring off, mirrored tiles 7 and 6 match nothing allowed; the cells keep tiles 2 and
    // 3, the pixels go back to the snapshot, and one revert event covers both cells.
    engine().setMirrorX(false);
    place(1, 0, 2);
    place(2, 1, 3);
    const std::vector<uint8_t> before = pixels();
    paintTile(1, 0, 7, TTileOrientation(true, false));
    paintTile(2, 1, 6, TTileOrientation(true, false));
    EXPECT_TRUE(update(whole()));
    EXPECT_EQ(map().getTile(1, 0)->tileIndex, 2);
    EXPECT_EQ(map().getTile(2, 1)->tileIndex, 3);
    EXPECT_EQ(pixels(), before);
    EXPECT_EQ(FLog->misplacements, 1);
}

TEST_F(TTileMapSynchronisation, placementPrefersTheBrushTileOverALowerMatch) {
    makeProject(4, 2, 4);
    // Tile 3 now has the same pixels as tile 2, so a block showing tile 3 matches both.
    lib().getTile(3)->assign(lib().getTile(2));
    engine().setUpdateMode(TTileMapUpdateMode::tmumPlaceTiles);
    paintTile(0, 0, 3);
    // Preferring 3 picks tile 3; the update on the following lines passes no preference, and the
    // lower index 2 wins.
    EXPECT_TRUE(update(whole(), nullptr, nullptr, 3));
    EXPECT_EQ(map().getTile(0, 0)->tileIndex, 3);
    paintTile(1, 0, 3);
    EXPECT_TRUE(update(whole()));
    EXPECT_EQ(map().getTile(1, 0)->tileIndex, 2);
}

TEST_F(TTileMapSynchronisation, placementWithDuplicatesGivesOneCopyPerMatchedTile) {
    // Seven tiles, 0 to 6; both cells show tile 5 while duplicate mode is on.
    makeProject(4, 2, 6);
    engine().setUpdateMode(TTileMapUpdateMode::tmumPlaceTiles);
    engine().setDuplicateModeEnabled(true);
    TTileLibraryModificationRecorder tiles;
    paintTile(0, 0, 5);
    paintTile(3, 1, 5);
    EXPECT_TRUE(update(whole(), nullptr, &tiles));
    // One copy, index 7, serves both cells showing tile 5, and the recorder holds a single entry.
    EXPECT_EQ(lib().getTileCount(), 8);
    EXPECT_EQ(map().getTile(0, 0)->tileIndex, 7);
    EXPECT_EQ(map().getTile(3, 1)->tileIndex, 7);
    EXPECT_EQ(tiles.getModificationEntries().size(), 1u);
    EXPECT_EQ(pixelsOffTheMaps(), 0);
}

// ---------------------------------------------------------------------------
// Modification: the decision table

TEST_F(TTileMapSynchronisation, newContentInEmptyCellsFollowsTheNewTilesMode) {
    // Each row gives a mode, whether the painted content is already a library tile, how many tiles
    // the update must add, and whether both cells end up sharing a tile.
    struct TCase {
        TNewTilesEditMode mode;
        bool contentInLibrary;
        int32_t newTiles;
        bool sameTile;
    };
    for (const TCase& c : {TCase{TNewTilesEditMode::ntemCreateTiles, false, 2, false},
                           TCase{TNewTilesEditMode::ntemMergeNewTiles, false, 1, true},
                           TCase{TNewTilesEditMode::ntemReuseMatching, true, 0, true}}) {
        SCOPED_TRACE(int(c.mode));
        // A fresh project per row, so library counts from one row never reach the next.
        makeProject(4, 2, 3);
        engine().setNewTilesEditMode(c.mode);
        if (c.contentInLibrary) {
            paintBlock(0, 0, 99);
            paintBlock(2, 1, 99);
            // The content is tile 3 already.
            lib().getTile(3)->setData(frame(), nullptr, TPoint{0, 0});
        } else {
            paintBlock(0, 0, 99);
            paintBlock(2, 1, 99);
        }
        const int32_t count = lib().getTileCount();
        EXPECT_TRUE(update(whole()));
        // Create adds two tiles, merge one shared tile, and reuse none, placing tile 3 in both
        // cells.
        EXPECT_EQ(lib().getTileCount() - count, c.newTiles);
        EXPECT_EQ(map().getTile(0, 0)->tileIndex == map().getTile(2, 1)->tileIndex, c.sameTile);
        // In every mode the cells stop being empty.
        EXPECT_NE(map().getTile(0, 0)->tileIndex, 0);
        if (c.contentInLibrary) {
            EXPECT_EQ(map().getTile(0, 0)->tileIndex, 3);
        }
        EXPECT_EQ(pixelsOffTheMaps(), 0);
    }
}

TEST_F(TTileMapSynchronisation, mergeModePlacesTheTileMadeEarlierWhenDuplicatesAreMadeToo) {
    // A copy made by modifying a placed tile comes between the merged tiles:
    // the second cell of the new content must still get the merged tile.
    makeProject(4, 2, 3);
    // Duplicate-and-modify makes a copy when cell (1, 0), which shows tile 2, is changed, so a new
    // tile index lands between the two blocks of colour 99.
    engine().setNewTilesEditMode(TNewTilesEditMode::ntemMergeNewTiles);
    engine().setExistingTilesEditMode(TExistingTilesEditMode::etemDuplicateAndModify);
    place(1, 0, 2);
    paintBlock(0, 0, 99);
    // Pixel (11, 3) lies in cell (1, 0), at local pixel (3, 3).
    paintPixel(8 + 3, 3, 98);
    paintBlock(2, 0, 99);
    EXPECT_TRUE(update(whole()));
    // Both colour-99 blocks must end on one tile even though the copy was made while they were
    // processed.
    EXPECT_EQ(map().getTile(0, 0)->tileIndex, map().getTile(2, 0)->tileIndex);
    EXPECT_EQ(pixelsOffTheMaps(), 0);
}

TEST_F(TTileMapSynchronisation, backgroundPaintIntoAnEmptyCellMakesNoTile) {
    makeProject(4, 2, 3);
    // With background colour 0, a block filled with 0 in an empty cell is left as the empty tile,
    // and the library keeps its four tiles.
    lib().setBackgroundColor(0);
    paintBlock(1, 1, 0);
    EXPECT_TRUE(update(whole()));
    EXPECT_EQ(map().getTile(1, 1)->tileIndex, 0);
    EXPECT_EQ(lib().getTileCount(), 4);
}

TEST_F(TTileMapSynchronisation, modifyChangesATileOncePerStrokeAndEverywhere) {
    makeProject(4, 2, 5);
    // Tile 4 sits in three cells; two of them are painted.
    place(0, 0, 4);
    place(3, 0, 4);
    place(2, 1, 4);
    TTileLibraryModificationRecorder tiles;
    paintPixel(2, 2, 77);
    // Pixel (29, 5) is local (5, 5) in cell (3, 0); both painted cells show tile 4, so one
    // recorder entry covers both edits.
    paintPixel(3 * 8 + 5, 5, 78);
    EXPECT_TRUE(update(whole(), nullptr, &tiles));
    EXPECT_EQ(tiles.getModificationEntries().size(), 1u);
    EXPECT_EQ(lib().getTile(4)->getColorFrame().getPixel(2, 2), 77);
    // The other cells follow when the maps are drawn again.
    TTileEngineOperation::renderModifiedMaps(*FProject, nullptr, &tiles);
    EXPECT_EQ(frame().getPixel(2 * 8 + 2, 8 + 2), 77);
}

TEST_F(TTileMapSynchronisation, duplicateAndModifyLeavesTheShownTileAndMakesANewOne) {
    makeProject(4, 2, 5);
    engine().setExistingTilesEditMode(TExistingTilesEditMode::etemDuplicateAndModify);
    // Tile 4 mirrored at (1, 0) and plain at (2, 0); the edit at (9, 1) is in the mirrored cell.
    place(1, 0, 4, TTileOrientation(true, false));
    place(2, 0, 4);
    const std::vector<int32_t> hashes = tileHashes();
    paintPixel(8 + 1, 1, 77);
    // In duplicate-and-modify mode propagation draws nothing into other cells, so the propagated
    // area stays empty.
    engine().propagateCanvasChanges(whole(), whole(), &FProject->getModificationMap(), layerId(), 1);
    EXPECT_TRUE(engine().getPropagatedArea().isEmpty());
    EXPECT_TRUE(update(whole()));
    // Seven tiles: the original 0 to 5 plus copy 6 for the edited cell, while tile 4 keeps its
    // hash and its other cell.
    EXPECT_EQ(lib().getTileCount(), 7);
    EXPECT_EQ(map().getTile(1, 0)->tileIndex, 6);
    EXPECT_EQ(map().getTile(2, 0)->tileIndex, 4);
    EXPECT_EQ(lib().getTile(4)->getHash(), hashes[4]);
    EXPECT_EQ(pixelsOffTheMaps(), 0);
}

TEST_F(TTileMapSynchronisation, propagationDrawsAChangedTileIntoItsOtherCells) {
    makeProject(4, 2, 5);
    place(0, 0, 4);
    // The second cell shows tile 4 mirrored on Y, so tile pixel (1, 1) appears at cell pixel (1,
    // 6), canvas pixel (25, 14).
    place(3, 1, 4, TTileOrientation(false, true));
    paintPixel(1, 1, 77);
    engine().propagateCanvasChanges(TRectangle::fromValues(1, 1, 1, 1), whole(), &FProject->getModificationMap(),
                                    layerId(), 1);
    EXPECT_EQ(frame().getPixel(3 * 8 + 1, 8 + 6), 77);
    // The area spans both cells showing tile 4, which here is the whole 32 x 16 canvas.
    EXPECT_EQ(engine().getPropagatedArea(), TRectangle::fromValues(0, 0, 32, 16));
    EXPECT_TRUE(update(whole()));
    EXPECT_EQ(pixelsOffTheMaps(), 0);
}

TEST_F(TTileMapSynchronisation, manyNewTilesAskOnceAndNoTakesTheCallBack) {
    for (int32_t answer : {kYes, kNo}) {
        SCOPED_TRACE(answer);
        // An empty library of one tile and 512 cells, each painted distinctly below.
        makeProject(32, 16, 0);
        FLog->questions = 0;
        FLog->answer = answer;
        // 512 cells of different content: 512 new tiles wanted.
        for (int32_t y = 0; y < 16; ++y)
            for (int32_t x = 0; x < 32; ++x) {
                // Cell i gets fill 1 + i % 250 and corner 1 + i / 250, a pair no other cell has,
                // so each cell needs its own tile.
                paintBlock(x, y, uint8_t(1 + (x + y * 32) % 250));
                paintPixel(x * 8, y * 8, uint8_t(1 + (x + y * 32) / 250));
            }
        TTileMapModificationRecorder maps;
        TTileLibraryModificationRecorder tiles;
        const bool ok = update(whole(), &maps, &tiles);
        // One question for the whole update, whatever the answer.
        EXPECT_EQ(FLog->questions, 1);
        if (answer == kYes) {
            EXPECT_TRUE(ok);
            // Yes gives 512 new tiles plus tile 0, with every cell shown correctly.
            EXPECT_EQ(lib().getTileCount(), 513);
            EXPECT_EQ(pixelsOffTheMaps(), 0);
        } else {
            // No makes the update report failure, with the library left at 501 tiles.
            EXPECT_FALSE(ok);
            EXPECT_EQ(lib().getTileCount(), 501);
        }
    }
}

TEST_F(TTileMapSynchronisation, aFullLibraryRefusesTheStrokeAndTheBrokerTakesItBack) {
    makeProject(4, 2, 3);
    place(1, 1, 2);
    // Fill the library up to its limit.
    while (lib().getTileCount() < kMaxTileCount) {
        auto tile = std::make_unique<TTile>(8, 8, false);
        tile->getColorFrame().setPixel(lib().getTileCount() % 8, (lib().getTileCount() / 8) % 8, 1);
        tile->getColorFrame().setPixel(0, 7, uint8_t(lib().getTileCount() / 64));
        tile->resetHashes();
        ASSERT_TRUE(lib().addTile(tile));
    }
    const std::vector<uint8_t> pixelsBefore = pixels();
    const std::vector<uint32_t> cellsBefore = cells();
    const int32_t steps = FProject->getOperationHistory().getCount();
    // The three pixels change cells (0, 0) and (1, 1), needing new tiles that a full library
    // cannot add.
    paintPixel(3, 3, 250);
    paintPixel(4, 3, 251);
    paintPixel(9, 9, 252);
    // The stroke is refused as a whole: count, cells, pixels and history length are all as before.
    stroke(whole());
    EXPECT_EQ(lib().getTileCount(), kMaxTileCount);
    EXPECT_EQ(cells(), cellsBefore);
    EXPECT_EQ(pixels(), pixelsBefore);
    EXPECT_EQ(FProject->getOperationHistory().getCount(), steps);
}

TEST_F(TTileMapSynchronisation, anAreaOutsideTheFrameDoesNothing) {
    makeProject(4, 2, 3);
    TTileMapModificationRecorder maps;
    TTileLibraryModificationRecorder tiles;
    // A rectangle wholly outside the 32 x 16 frame makes the update return false without recording
    // or sending anything.
    EXPECT_FALSE(update(TRectangle::fromValues(100, 100, 8, 8), &maps, &tiles));
    EXPECT_TRUE(maps.isEmpty());
    EXPECT_TRUE(tiles.isEmpty());
    EXPECT_TRUE(FLog->order.empty());
}

TEST_F(TTileMapSynchronisation, cellsBeyondTheLibraryCountAsEmpty) {
    makeProject(4, 2, 3);
    // Indices 9000 and 9001 are beyond the four-tile library, so both cells count as empty.
    map().setTile(2, 0, TTileReference(9000, TTileOrientation()));
    map().setTile(3, 0, TTileReference(9001, TTileOrientation()));
    engine().setUpdateMode(TTileMapUpdateMode::tmumModifyTiles);
    paintBlock(2, 0, 55);
    EXPECT_TRUE(update(whole()));
    // The painted cell gets new tile 4; untouched cell (3, 0) keeps its index and is compared as
    // tile 0.
    EXPECT_EQ(map().getTile(2, 0)->tileIndex, 4);
    // An untouched hostile cell showing the empty tile is left for the
    // integrity check; its pixels agree with what it shows.
    EXPECT_EQ(pixelsOffTheMaps(), 0);
}

// ---------------------------------------------------------------------------
// The broker

TEST_F(TTileMapSynchronisation, brokerLeavesOtherProjectsAndRecordsPixelsWithSyncOff) {
    makeProject(4, 2, 3);
    // For a project that is not a tile map the broker does nothing: no step, no tile, and the area
    // unchanged.
    FProject->projectType = TProjectType::ptUnspecified;
    paintBlock(0, 0, 99);
    TRectangle area = TRectangle::fromValues(0, 0, 8, 8);
    TCombinedOperation combined(&FProject->getOperationHistory(), "");
    getTileMapOperationBroker()->processCanvasChange(*FProject, layerId(), 1, nullptr, area, &combined);
    EXPECT_TRUE(combined.isEmpty());
    EXPECT_EQ(lib().getTileCount(), 4);
    EXPECT_EQ(area, TRectangle::fromValues(0, 0, 8, 8));

    FProject->projectType = TProjectType::ptTileMap;
    // With sync off the pixel change becomes its own step in the history rather than in
    // `combined`, and the map and library stay as they were.
    engine().setSyncModeEnabled(false);
    const int32_t steps = FProject->getOperationHistory().getCount();
    getTileMapOperationBroker()->processCanvasChange(*FProject, layerId(), 1, nullptr, area, &combined);
    EXPECT_TRUE(combined.isEmpty());
    EXPECT_EQ(FProject->getOperationHistory().getCount(), steps + 1);
    EXPECT_EQ(map().getTile(0, 0)->tileIndex, 0);
    EXPECT_EQ(lib().getTileCount(), 4);
}

TEST_F(TTileMapSynchronisation, aStrokeThatMatchesItsTilesRecordsNothing) {
    makeProject(4, 2, 3);
    place(1, 0, 2);
    // Painting tile 2 over a cell already showing tile 2 changes nothing the engine must follow,
    // so no step, no event, and the area is left alone.
    paintTile(1, 0, 2);
    TRectangle area = TRectangle::fromValues(8, 0, 8, 8);
    TCombinedOperation combined(&FProject->getOperationHistory(), "");
    getTileMapOperationBroker()->processCanvasChange(*FProject, layerId(), 1, nullptr, area, &combined);
    EXPECT_TRUE(combined.isEmpty());
    EXPECT_EQ(area, TRectangle::fromValues(8, 0, 8, 8));
    EXPECT_TRUE(FLog->order.empty());
}

TEST_F(TTileMapSynchronisation, aStrokeThatMakesATileBecomesOneStepOverTheWholeCanvas) {
    makeProject(4, 2, 3);
    // A new colour-99 block in empty cell (2, 1) needs a new tile.
    paintBlock(2, 1, 99);
    TRectangle area = TRectangle::fromValues(16, 8, 8, 8);
    TCombinedOperation combined(&FProject->getOperationHistory(), "");
    getTileMapOperationBroker()->processCanvasChange(*FProject, layerId(), 1, nullptr, area, &combined);
    // One tile-engine operation is recorded, and the area is widened to the whole canvas.
    ASSERT_EQ(combined.getCount(), 1);
    EXPECT_NE(dynamic_cast<TTileEngineOperation*>(combined.getOperation(0)), nullptr);
    EXPECT_EQ(area, whole());
    // The frame event comes before the UI event, and the UI update names both the pixel display
    // and the tile library.
    EXPECT_EQ(FLog->order, (std::vector<std::string>{"frame", "ui"}));
    EXPECT_TRUE(FLog->lastUi.contains(TUiUpdateElements::ueActiveFramePixelDisplay));
    EXPECT_TRUE(FLog->lastUi.contains(TUiUpdateElements::ueTileLibrary));
    EXPECT_TRUE(FProject->getUnsavedChanges());
}

TEST_F(TTileMapSynchronisation, aDeclinedStrokeLeavesNoTrace) {
    // 512 cells and two placed tiles; each cell is then painted distinctly, with the corner at
    // local (1, 0) this time.
    makeProject(32, 16, 2);
    place(0, 0, 1);
    place(5, 5, 2);
    FLog->answer = kNo;
    const std::vector<uint8_t> pixelsBefore = pixels();
    const std::vector<uint32_t> cellsBefore = cells();
    const std::vector<int32_t> hashesBefore = tileHashes();
    const int32_t steps = FProject->getOperationHistory().getCount();
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 32; ++x) {
            paintBlock(x, y, uint8_t(1 + (x + y * 32) % 250));
            paintPixel(x * 8 + 1, y * 8, uint8_t(1 + (x + y * 32) / 250));
        }
    // Declining the single question undoes the whole stroke: every pixel, cell and hash is as
    // before and no step is added.
    stroke(whole());
    EXPECT_EQ(FLog->questions, 1);
    EXPECT_EQ(pixels(), pixelsBefore);
    EXPECT_EQ(cells(), cellsBefore);
    EXPECT_EQ(tileHashes(), hashesBefore);
    EXPECT_EQ(FProject->getOperationHistory().getCount(), steps);
}

TEST_F(TTileMapSynchronisation, theBrushTileCountsOnlyForAOneTileBrushThatStillShowsIt) {
    makeProject(4, 2, 5);
    TBitmapBrush brush;
    // An 8 x 8 brush, one cell in size, showing tile 3 exactly and naming tile 3, counts as tile
    // 3.
    ASSERT_TRUE(brush.resize(8, 8, 1, {kSyncColour}));
    lib().getTile(3)->placeData(*brush.getCurrentFrame(kSyncColour), nullptr, TPoint{0, 0});
    brush.setTileNumber(3);
    EXPECT_EQ(TTileMapOperationBroker::getSelectedBrushTileIndex(&brush, lib()), 3);
    // One pixel changed means the brush no longer shows tile 3, so no tile counts.
    brush.getCurrentFrame(kSyncColour)->setPixel(4, 4, 1);
    EXPECT_EQ(TTileMapOperationBroker::getSelectedBrushTileIndex(&brush, lib()), kNone);
    TBitmapBrush wide;
    // A 16 x 8 brush spans two cells, so even tile number 0 does not count.
    ASSERT_TRUE(wide.resize(16, 8, 1, {kSyncColour}));
    wide.setTileNumber(0);
    EXPECT_EQ(TTileMapOperationBroker::getSelectedBrushTileIndex(&wide, lib()), kNone);
    EXPECT_EQ(TTileMapOperationBroker::getSelectedBrushTileIndex(nullptr, lib()), kNone);
}

TEST_F(TTileMapSynchronisation, aPickedUpBrushTakesTheTileUnderItOrNone) {
    makeProject(4, 2, 5);
    place(2, 1, 5);
    TBitmapBrush brush;
    ASSERT_TRUE(brush.resize(8, 8, 1, {kSyncColour}));
    TTileMapOperationBroker& broker = *getTileMapOperationBroker();
    // The rectangle covers cell (2, 1), which shows tile 5, so the brush takes 5.
    broker.updateBrushSingleTileNumber(*FProject, 1, &brush, TRectangle::fromValues(16, 8, 8, 8));
    EXPECT_EQ(brush.getTileNumber(), 5);
    // A rectangle off the canvas, or frame 7 in a one-frame project, leaves the brush with no
    // tile.
    broker.updateBrushSingleTileNumber(*FProject, 1, &brush, TRectangle::fromValues(400, 8, 8, 8));
    EXPECT_EQ(brush.getTileNumber(), kNone);
    broker.updateBrushSingleTileNumber(*FProject, 7, &brush, TRectangle::fromValues(16, 8, 8, 8));
    EXPECT_EQ(brush.getTileNumber(), kNone);
}

TEST_F(TTileMapSynchronisation, switchingSyncModeIsAStepOnlyWhenTheModeChanges) {
    makeProject(4, 2, 3);
    TTileMapOperationBroker& broker = *getTileMapOperationBroker();
    const int32_t steps = FProject->getOperationHistory().getCount();
    // Enabling sync when it is already on returns false and adds no step.
    EXPECT_FALSE(broker.enableSyncMode(*FProject, true));
    EXPECT_EQ(FProject->getOperationHistory().getCount(), steps);
    EXPECT_TRUE(broker.enableSyncMode(*FProject, false));
    EXPECT_FALSE(engine().getSyncModeEnabled());
    // Painted while sync is off and unmarked, so the block is only picked up when sync is turned
    // back on.
    paintBlock(1, 1, 99);
    FProject->clearModificationMap();
    EXPECT_TRUE(broker.enableSyncMode(*FProject, true));
    EXPECT_TRUE(engine().getSyncModeEnabled());
    // Turning sync on maps the block to new tile 4; the two switches are two steps, and undoing
    // them turns sync off and empties the cell, then turns it on again.
    EXPECT_EQ(map().getTile(1, 1)->tileIndex, 4);
    EXPECT_EQ(FProject->getOperationHistory().getCount(), steps + 2);
    EXPECT_TRUE(undo());
    EXPECT_FALSE(engine().getSyncModeEnabled());
    EXPECT_EQ(map().getTile(1, 1)->tileIndex, 0);
    EXPECT_TRUE(undo());
    EXPECT_TRUE(engine().getSyncModeEnabled());
}

// Scripted strokes over the decision table on random tile projects: after
// every step the pixels show the maps, undo then redo of every step gives
// back every frame byte and every tile, and a refused step leaves no trace.
TEST_F(TTileMapSynchronisation, randomStrokesKeepPixelsMapsAndLibraryInStepThroughUndoAndRedo) {
    // Fixed seed, so every run takes the same rounds.
    std::mt19937 random(74);
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        // Each round: 48 x 32 pixels, two frames, seven tiles 0 to 6; mirror-X is allowed on even
        // rounds and mirror-Y on every third.
        makeProject(6, 4, 6, 2);
        engine().setMirrorX(round % 2 == 0);
        engine().setMirrorY(round % 3 == 0);
        for (int32_t f = 1; f <= 2; ++f)
            for (int32_t y = 0; y < 4; ++y)
                for (int32_t x = 0; x < 6; ++x)
                    map(f).setTile(x, y, TTileReference(uint16_t(random() % 7),
                                                        TTileOrientation(engine().isAllowMirrorX() && random() % 2,
                                                                         engine().isAllowMirrorY() && random() % 2)));
        engine().renderMaps(false);
        FProject->backupActiveFrameData();
        struct TState {
            std::vector<uint8_t> pixels;
            std::vector<uint32_t> cells;
            std::vector<int32_t> hashes;
        };
        // states[0] is the start; a state is added for each step that changes the history
        // position.
        std::vector<TState> states{{pixels(), cells(), tileHashes()}};
        for (int step = 0; step < 8; ++step) {
            engine().setUpdateMode(random() % 3 == 0 ? TTileMapUpdateMode::tmumPlaceTiles
                                                     : TTileMapUpdateMode::tmumModifyTiles);
            // The edit modes are chosen by casting 0 to 2, so every value of each of the three
            // enums is tried.
            engine().setNewTilesEditMode(TNewTilesEditMode(random() % 3));
            engine().setExistingTilesEditMode(TExistingTilesEditMode(random() % 3));
            engine().setDuplicateModeEnabled(random() % 2 == 0);
            TRectangle area;
            const int kind = int(random() % 3);
            const int32_t cx = int32_t(random() % 6);
            const int32_t cy = int32_t(random() % 4);
            if (kind == 0) {
                // A few pixels.
                for (int i = 0; i < 4; ++i) {
                    const int32_t px = cx * 8 + int32_t(random() % 8);
                    const int32_t py = cy * 8 + int32_t(random() % 8);
                    paintPixel(px, py, uint8_t(random() % 4));
                    area.include(TRectangle::fromValues(px, py, 1, 1));
                }
            } else if (kind == 1) {
                // A library tile in some orientation.
                paintTile(cx, cy, uint16_t(random() % lib().getTileCount()),
                          TTileOrientation(random() % 2, random() % 2));
                area = TRectangle::fromValues(cx * 8, cy * 8, 8, 8);
            } else {
                // Two blocks of one new colour.
                const uint8_t colour = uint8_t(100 + random() % 3);
                paintBlock(cx, cy, colour);
                // The second block is three columns right and one row down, wrapping, so it never
                // lands on the first block's cell.
                paintBlock((cx + 3) % 6, (cy + 1) % 4, colour);
                area = TRectangle::fromValues(0, 0, 48, 32);
            }
            const int32_t before = FProject->getOperationHistory().getPosition();
            stroke(area);
            ASSERT_EQ(pixelsOffTheMaps(), 0) << "step " << step;
            // A step is kept only if the history position moved; otherwise the cells must match
            // the last kept state.
            if (FProject->getOperationHistory().getPosition() != before)
                states.push_back({pixels(), cells(), tileHashes()});
            else
                // Nothing recorded: nothing changed in maps or library.
                ASSERT_EQ(cells(), states.back().cells);
        }
        // Back to the start step by step, and forward again.
        for (size_t i = states.size() - 1; i > 0; --i) {
            ASSERT_TRUE(undo());
            EXPECT_EQ(pixels(), states[i - 1].pixels);
            EXPECT_EQ(cells(), states[i - 1].cells);
            EXPECT_EQ(tileHashes(), states[i - 1].hashes);
        }
        for (size_t i = 1; i < states.size(); ++i) {
            ASSERT_TRUE(redo());
            EXPECT_EQ(pixels(), states[i].pixels);
            EXPECT_EQ(cells(), states[i].cells);
            EXPECT_EQ(tileHashes(), states[i].hashes);
        }
    }
}

// Whole-frame changes: a scroll whose new blocks the full library cannot
// take is refused as a whole, and one that it can take is one step.
TEST_F(TTileMapSynchronisation, aFrameScrollTheMapsCannotFollowLeavesNoTrace) {
    makeProject(4, 2, 3);
    place(0, 0, 1);
    place(1, 0, 2);
    place(3, 1, 3, TTileOrientation(true, false));
    // A canvas that already matches its maps needs no update: no failure and no operation.
    TTileMapCanvasUpdate fits = TTileMappingUtils::updateFromCanvasChanges(*FProject, whole(), {layerId()}, {1});
    EXPECT_FALSE(fits.failed);
    EXPECT_EQ(fits.operation, nullptr);

    // With a library of four tiles the scroll's new blocks fit; both scroll and its undo leave
    // canvas and maps in agreement.
    auto scrolled = TFrameScrollOperation::execute(*FProject, {layerId()}, {1}, TFramePlanes::TScrollMode::smLeft,
                                                   whole());
    ASSERT_NE(scrolled, nullptr);
    EXPECT_EQ(pixelsOffTheMaps(), 0);
    scrolled->undo();
    EXPECT_EQ(pixelsOffTheMaps(), 0);

    while (lib().getTileCount() < kMaxTileCount) {
        auto tile = std::make_unique<TTile>(8, 8, false);
        tile->getColorFrame().setPixel(lib().getTileCount() % 8, (lib().getTileCount() / 8) % 8, 1);
        tile->getColorFrame().setPixel(0, 7, uint8_t(lib().getTileCount() / 64));
        tile->resetHashes();
        ASSERT_TRUE(lib().addTile(tile));
    }
    const std::vector<uint8_t> pixelsBefore = pixels();
    const std::vector<uint32_t> cellsBefore = cells();
    const std::vector<int32_t> hashesBefore = tileHashes();
    // With the library full the scroll is refused as a whole, returns nullptr, and leaves pixels,
    // cells and hashes as they were.
    EXPECT_EQ(TFrameScrollOperation::execute(*FProject, {layerId()}, {1}, TFramePlanes::TScrollMode::smLeft, whole()),
              nullptr);
    EXPECT_EQ(pixels(), pixelsBefore);
    EXPECT_EQ(cells(), cellsBefore);
    EXPECT_EQ(tileHashes(), hashesBefore);
}

// Clearing frames of a tile-map project in sync mode clears their maps: the
// pixels follow, and one undo brings maps and pixels back.
TEST_F(TTileMapSynchronisation, clearingFramesInSyncModeClearsTheirMapsAsOneStep) {
    makeProject(4, 2, 3, 3);
    for (int32_t f = 1; f <= 3; ++f)
        for (int32_t x = 0; x < 4; ++x)
            map(f).setTile(x, 1, TTileReference(uint16_t(1 + (x + f) % 3), TTileOrientation()));
    engine().renderMaps(false);
    FProject->backupActiveFrameData();
    const std::vector<uint8_t> pixelsBefore = pixels();
    const std::vector<uint32_t> cellsBefore = cells();
    const int32_t position = FProject->getOperationHistory().getPosition();
    // Frames 2 and 3 are selected for clearing; frame 1 keeps its tiles.
    TItemSelection frames(4);
    frames.select(2, 3, true);
    TFrameUtils::clearFrames(*FProject, frames, TFrameLayerSelection::flsAll, 5, true);
    // All cleared frames together are one step: their row-1 cells go to 0, pixels follow, and a
    // single undo brings both back.
    EXPECT_EQ(FProject->getOperationHistory().getPosition(), position + 1);
    for (int32_t x = 0; x < 4; ++x) {
        EXPECT_NE(map(1).getTile(x, 1)->tileIndex, 0);
        EXPECT_EQ(map(2).getTile(x, 1)->tileIndex, 0);
        EXPECT_EQ(map(3).getTile(x, 1)->tileIndex, 0);
    }
    EXPECT_EQ(pixelsOffTheMaps(), 0);
    EXPECT_TRUE(undo());
    EXPECT_EQ(cells(), cellsBefore);
    EXPECT_EQ(pixels(), pixelsBefore);
}

TEST_F(TTileMapSynchronisation, optimisingIsOneStepOnlyWhenItDropsTiles) {
    makeProject(4, 2, 4);
    // Tile 3 copies tile 1 and tile 4 is never placed, so optimising can drop both, leaving three
    // tiles with cell (2, 0) moved to tile 1.
    lib().getTile(3)->assign(lib().getTile(1));
    place(0, 0, 1);
    place(1, 0, 2);
    place(2, 0, 3);
    const std::vector<uint8_t> pixelsBefore = pixels();
    const int32_t steps = FProject->getOperationHistory().getCount();
    const TTileOptimizationSet all{TTileOptimization::toRemoveDuplicateTiles, TTileOptimization::toRemoveUnusedTiles,
                                   TTileOptimization::toRemoveEmptyTiles};
    // Cleared first, so the check after optimising shows the broker marked the project unsaved.
    FProject->setUnsavedChanges(false);
    EXPECT_TRUE(getTileMapOperationBroker()->optimize(*FProject, all));
    EXPECT_EQ(FProject->getOperationHistory().getCount(), steps + 1);
    EXPECT_EQ(lib().getTileCount(), 3);
    EXPECT_EQ(map().getTile(2, 0)->tileIndex, 1);
    EXPECT_EQ(pixels(), pixelsBefore);
    EXPECT_TRUE(FProject->getUnsavedChanges());
    // Nothing more to drop: marked unsaved, no step.
    FProject->setUnsavedChanges(false);
    // A second pass finds nothing to drop: it still returns true and marks the project unsaved,
    // but adds no step.
    EXPECT_TRUE(getTileMapOperationBroker()->optimize(*FProject, all));
    EXPECT_EQ(FProject->getOperationHistory().getCount(), steps + 1);
    EXPECT_TRUE(FProject->getUnsavedChanges());
    // Undo of the single step brings back all five tiles and cell (2, 0) on tile 3, with pixels
    // unchanged throughout.
    EXPECT_TRUE(undo());
    EXPECT_EQ(lib().getTileCount(), 5);
    EXPECT_EQ(map().getTile(2, 0)->tileIndex, 3);
    EXPECT_EQ(pixels(), pixelsBefore);
}

} // namespace
