/*
 * Checks the pixel mover. A reposition map says which old entry each palette slot now shows, with
 * -1 for none. The mover turns the map into a lookup table from old pixel value to new value,
 * rewrites the frames that use the changed palette, and records the change in the fixture's
 * combined undo step. Each fixture project is seeded, with frame 1 active and its data backed up
 * before any mover runs. Each test compares byte snapshots before the move, after it, on undo and
 * on redo. Other cases cover which layers and frames a move reaches, tile libraries, the rectangle
 * an undo step covers, and commitPaletteMove, which writes map and colour table together and
 * leaves the project untouched when its undo step cannot be written.
 */
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "pixeldata/apFrame.h"

#include "colourui/apPixelMover.h"
#include "colourui/suPaletteEditDisplay.h"
#include "document/history/hiOperationHistory.h"
#include "document/history/pixels/hiBitmapOperation.h"
#include "qvPaletteProjectTest.h"
#include "support/qvFileSizeLimit.h"
#include "tilemap/tmTile.h"
#include "tilemap/tmTileLibrary.h"
#include "tilemap/tmTileMapEngine.h"

namespace pixelMoverTest {

using qv::TIntArray8;
using qv::TPixelMover;

// Every slot holds -1 and so names no entry, which means nothing moves.
TIntArray8 noMove() {
    TIntArray8 map{};
    map.fill(-1);
    return map;
}

// Slot t shows entry t - 1 (wrapping): every pixel value goes up by one.
TIntArray8 rotateByOne() {
    // (t + 255) % 256 is t - 1 with wrapping: slot 0 shows entry 255 and slot 5 shows entry 4. In
    // the lookup, old value v becomes v + 1, and 255 becomes 0.
    TIntArray8 map{};
    for (int t = 0; t < 256; ++t)
        map[size_t(t)] = (t + 255) % 256;
    return map;
}

class TPixelMoverTest : public qvtest::TPaletteProjectTest {
protected:
    // Builds a canvas of layers x frames, each 19 x 13 pixels, from a seeded palette and seeded
    // pixels. It then makes frame 1 active and backs up its data, so every test starts from the
    // same active frame.
    void build(int32_t layers, int32_t frames, uint32_t seed = 7) {
        qvtest::buildCanvasProject(*FProject, layers, frames, 19, 13, qvtest::randomCanvasPalette(seed),
                                   seed);
        FProject->setActiveFrameIndex(1);
        FProject->backupActiveFrameData();
    }
    qv::TCombinedOperation& undoStep() {
        // The combined step is created on first use and then reused, so two movers in one test
        // record into the same step.
        if (!FUndo) FUndo = std::make_unique<qv::TCombinedOperation>(&FProject->getOperationHistory(), "");
        return *FUndo;
    }
    std::unique_ptr<qv::TCombinedOperation> FUndo;
};

TEST_F(TPixelMoverTest, mapWithoutMovesChangesAndRecordsNothing) {
    build(3, 4);
    const qvtest::TProjectBytes before = snapshot();
    TPixelMover mover(stack(), &undoStep());
    mover.setRepositionMap(noMove());
    // The layer id and frame index 1 choose which frames the move can reach.
    ASSERT_TRUE(mover.applyMovement(layer(0).getId(), 1));
    EXPECT_FALSE(mover.hasRenumbered());
    // A map without moves adds no operation to the step and leaves every snapshot byte unchanged.
    EXPECT_TRUE(undoStep().isEmpty());
    EXPECT_EQ(snapshot(), before);
}

// A tile-map project: the tiles are renumbered, the maps show them, and the
// one tile-engine step takes tiles and pixels back and brings them again.
TEST_F(TPixelMoverTest, tilesAreRenumberedAsOneStepThatUndoAndRedoReplay) {
    qvtest::buildCanvasProject(*FProject, 2, 2, 20, 12, qvtest::randomCanvasPalette(41), 41, 3);
    FProject->projectType = qv::TProjectType::ptTileMap;
    ASSERT_TRUE(FProject->initTileMappingEnine(4, 4));
    qv::TTileMapEngine& engine = *FProject->getTileMapEngine();
    ASSERT_TRUE(engine.rebuildMaps(false));
    qv::ITileLibrary& library = engine.getTileLibrary();
    // Copies every tile's colour frame, width x height bytes per tile, so all tiles can be
    // compared by value before and after the move.
    const auto tileBytes = [&library]() {
        std::vector<std::vector<uint8_t>> all;
        for (int32_t i = 0; i < library.getTileCount(); ++i) {
            const qv::TFrame& f = library.getTile(i)->getColorFrame();
            all.emplace_back(f.Picture.getPointer(),
                             f.Picture.getPointer() + size_t(f.getWidth() * f.getHeight()));
        }
        return all;
    };
    const qvtest::TProjectBytes before = snapshot();
    const auto tilesBefore = tileBytes();
    ASSERT_GT(tilesBefore.size(), 2u);

    TPixelMover mover(stack(), &undoStep());
    mover.setRepositionMap(rotateByOne());
    std::string error;
    // On failure, error receives the reason, and the assertion prints it.
    ASSERT_TRUE(mover.applyMovementToTileLibrary(*FProject, error)) << error;
    EXPECT_TRUE(mover.hasRenumbered());
    // Every tile byte and every pixel of the colour plane went up by one.
    const auto tilesAfter = tileBytes();
    ASSERT_EQ(tilesAfter.size(), tilesBefore.size());
    // With rotateByOne every byte goes up by one, and the uint8_t cast turns 255 + 1 into 0, the
    // same wrap the lookup uses.
    for (size_t i = 0; i < tilesAfter.size(); ++i)
        for (size_t b = 0; b < tilesAfter[i].size(); ++b)
            ASSERT_EQ(tilesAfter[i][b], uint8_t(tilesBefore[i][b] + 1)) << "tile " << i;
    const qvtest::TProjectBytes after = snapshot();
    for (size_t f = 0; f < after.pixels.size(); ++f)
        for (size_t b = 0; b < after.pixels[f].size(); ++b)
            ASSERT_EQ(after.pixels[f][b], uint8_t(before.pixels[f][b] + 1)) << "frame " << f;
    // The tile change and the frames' pixel change together count as a single operation in the
    // undo step.
    ASSERT_EQ(undoStep().getCount(), 1);

    // Two rounds show that undo and redo can be repeated, and each one returns to the same bytes.
    for (int round = 0; round < 2; ++round) {
        undoStep().undo();
        EXPECT_EQ(snapshot(), before);
        EXPECT_EQ(tileBytes(), tilesBefore);
        undoStep().redo();
        EXPECT_EQ(snapshot(), after);
        EXPECT_EQ(tileBytes(), tilesAfter);
    }
}

TEST_F(TPixelMoverTest, lookupTableFollowsTheMapHighestSlotWinning) {
    build(1, 1);
    TPixelMover mover(stack(), nullptr);
    TIntArray8 map = noMove();
    // Entry 0 moved by +3: slots 0..3 show entries 1, 2, 3, 0.
    map[0] = 1;
    map[1] = 2;
    map[2] = 3;
    map[3] = 0;
    // Slots 40 and 41 both name entry 9. The lookup for 9 takes the higher slot, 41, and entry 40,
    // which no slot names, keeps its value.
    map[40] = 9;
    map[41] = 9;
    mover.setRepositionMap(map);
    const qv::TByteArray8& lookup = mover.getLookupTable();
    // The lookup inverts the map: if slot s shows entry e, then lookup[e] = s. So map[3] = 0 gives
    // lookup[0] = 3, and map[0] = 1 gives lookup[1] = 0.
    EXPECT_EQ(lookup[0], 3);
    EXPECT_EQ(lookup[1], 0);
    EXPECT_EQ(lookup[2], 1);
    EXPECT_EQ(lookup[3], 2);
    EXPECT_EQ(lookup[9], 41);
    EXPECT_EQ(lookup[40], 40) << "an entry no slot names keeps its value";
    // Pixels 0..5 of a frame.
    qv::TFrame& f = frame(0, 1);
    for (int x = 0; x < 6; ++x)
        f.setPixel(x, 0, uint8_t(x));
    // After the move, pixels 0..3 take their new slots 3, 0, 1, 2, while pixels 4 and 5 keep their
    // values because no slot names them.
    ASSERT_TRUE(mover.applyMovement(layer(0).getId(), 1));
    EXPECT_EQ((std::vector<int>{f.getPixel(0, 0), f.getPixel(1, 0), f.getPixel(2, 0), f.getPixel(3, 0),
                                f.getPixel(4, 0), f.getPixel(5, 0)}),
              (std::vector<int>{3, 0, 1, 2, 4, 5}));
}

TEST_F(TPixelMoverTest, everyLayerHiddenAndLockedToo_whenLayersShareThePalette) {
    // With the default shared palettes, a hidden layer and a locked layer are rewritten like every
    // other layer, and every byte of every frame goes up by one.
    build(3, 2);
    layer(1).setIsVisible(false);
    layer(2).setLocked(true);
    const qvtest::TProjectBytes before = snapshot();
    TPixelMover mover(stack(), &undoStep());
    mover.setRepositionMap(rotateByOne());
    ASSERT_TRUE(mover.applyMovement(layer(0).getId(), 1));
    const qvtest::TProjectBytes after = snapshot();
    ASSERT_EQ(after.pixels.size(), before.pixels.size());
    for (size_t f = 0; f < before.pixels.size(); ++f)
        for (size_t i = 0; i < before.pixels[f].size(); ++i)
            ASSERT_EQ(after.pixels[f][i], uint8_t(before.pixels[f][i] + 1)) << "frame " << f;
}

TEST_F(TPixelMoverTest, ownPalettes_onlyTheActiveLayerAndItsActiveFrame) {
    build(3, 3);
    // With shared palettes turned off both across layers and inside layer 1, the move reaches only
    // layer 1's frame 2, which is snapshot entry 4.
    stack().setLayerColorPalettesEqual(false);
    colours(1).setPalettesEqual(false);
    const qvtest::TProjectBytes before = snapshot();
    TPixelMover mover(stack(), &undoStep());
    mover.setRepositionMap(rotateByOne());
    ASSERT_TRUE(mover.applyMovement(layer(1).getId(), 2));
    const qvtest::TProjectBytes after = snapshot();
    // Frames in snapshot order: layer 0 frames 1..3, layer 1 frames 1..3, layer 2 (image) 1..3.
    for (size_t f = 0; f < before.pixels.size(); ++f)
        EXPECT_EQ(after.pixels[f] != before.pixels[f], f == 4) << "frame " << f;

    // With its frames sharing one palette the whole layer changes, still no other.
    colours(1).setPalettesEqual(true);
    // The second mover records into the same undo step. Because layer 1's frames share one palette
    // again, snapshot entries 3..5 change and no others do.
    TPixelMover again(stack(), &undoStep());
    again.setRepositionMap(rotateByOne());
    ASSERT_TRUE(again.applyMovement(layer(1).getId(), 2));
    const qvtest::TProjectBytes third = snapshot();
    for (size_t f = 0; f < before.pixels.size(); ++f)
        EXPECT_EQ(third.pixels[f] != after.pixels[f], f >= 3 && f <= 5) << "frame " << f;
}

TEST_F(TPixelMoverTest, imageLayerIsRemappedOnce) {
    build(3, 4);
    stack().setLayerColorPalettesEqual(false);
    // The image layer has one frame instance that appears at every frame position. Comparing with
    // +1 catches the case where that frame is rewritten once per position, which would add 4.
    ASSERT_TRUE(colours(2).isSingleFrameInstance());
    const std::vector<uint8_t> before(frame(2, 1).Picture.getPointer(),
                                      frame(2, 1).Picture.getPointer() + 19 * 13);
    TPixelMover mover(stack(), &undoStep());
    mover.setRepositionMap(rotateByOne());
    ASSERT_TRUE(mover.applyMovement(layer(2).getId(), 3));
    for (size_t i = 0; i < before.size(); ++i)
        ASSERT_EQ(frame(2, 1).Picture.getPointer()[i], uint8_t(before[i] + 1));
    EXPECT_EQ(undoStep().getCount(), 1) << "one shared frame, one step";
}

TEST_F(TPixelMoverTest, undoStepCoversTheSmallestChangedRectangle) {
    build(1, 1);
    qv::TFrame& f = frame(0, 1);
    f.fill(0);
    f.setPixel(4, 3, 9);
    f.setPixel(11, 8, 9);
    f.setPixel(6, 5, 10);
    // Only entry 9 moves, to slot 20. Its pixels are at (4, 3) and (11, 8), so the step covers x
    // 4..11 and y 3..8, an 8 x 6 rectangle. The value-10 pixel at (6, 5) lies inside that
    // rectangle but keeps its value.
    TIntArray8 map = noMove();
    map[20] = 9;
    TPixelMover mover(stack(), &undoStep());
    mover.setRepositionMap(map);
    ASSERT_TRUE(mover.applyMovement(layer(0).getId(), 1));
    ASSERT_EQ(undoStep().getCount(), 1);
    auto* step = dynamic_cast<qv::TBitmapOperation*>(undoStep().getOperation(0));
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(step->getAffectedArea(qv::TFrameContainerType::fctIndexedColor),
              qv::TRectangle::fromValues(4, 3, 8, 6));
    EXPECT_EQ(f.getPixel(6, 5), 10);
    EXPECT_EQ(f.getPixel(11, 8), 20);
}

// Over random projects (layers, frames, sizes) and random moves and swaps
// committed with their pixels: every pixel shows the colour it showed, one
// undo brings back every byte, and redo the state after the move.
TEST_F(TPixelMoverTest, committedMovesKeepThePictureAndUndoRestoresEveryByte) {
    // A fixed seed makes each of the 24 rounds repeatable. Every round starts a fresh project,
    // replacing the one made in SetUp.
    std::mt19937 random(6302);
    for (int round = 0; round < 24; ++round) {
        FProject = std::make_unique<qv::TProject>();
        const int32_t layers = 1 + int32_t(random() % 4), frames = 1 + int32_t(random() % 3);
        qvtest::buildCanvasProject(*FProject, layers, frames, 3 + int32_t(random() % 30),
                                   2 + int32_t(random() % 20),
                                   qvtest::randomCanvasPalette(uint32_t(random())), uint32_t(random()));
        FProject->setActiveFrameIndex(1 + int32_t(random() % uint32_t(frames)));
        FProject->backupActiveFrameData();
        qv::TPaletteEditDisplay display;
        display.setPaletteColors(*frame(0, 1).getRgbTablePtr());
        qv::TBoolArray8 selection{};
        const int start = int(random() % 256), count = 1 + int(random() % 40);
        for (int k = 0; k < count; ++k)
            selection[size_t(random() % 3 == 0 ? random() % 256 : (start + k) % 256)] = true;
        display.setBooleanSelection(selection);
        // Even rounds move the selected colours and odd rounds swap them.
        display.setTransportMode(round % 2 == 0 ? qv::TColorTransportMode::ctmMove
                                                : qv::TColorTransportMode::ctmSwap);
        display.setCompactWhenMoving(random() % 2 == 0);
        // The movement lies in -255..255.
        display.setMovement(int(random() % 511) - 255);

        const qvtest::TProjectBytes before = snapshot();
        const std::vector<uint32_t> shown = shownColours();
        std::string error;
        // true asks for the pixels to be rewritten along with the colour table. Compare the last
        // test, where false leaves the pixels as they are.
        ASSERT_TRUE(qv::commitPaletteMove(*FProject, display.overallMoveMap(),
                                          display.renderPalette().rgbTable(), true, error))
            << error;
        // The test compares shown colours rather than indices. A correct move changes pixels and
        // table together so that each pixel keeps its colour, and pixels of the transparent index
        // compare as a marker.
        ASSERT_EQ(shownColours(), shown) << "round " << round;
        const qvtest::TProjectBytes after = snapshot();
        ASSERT_TRUE(undo());
        ASSERT_EQ(snapshot(), before) << "round " << round;
        ASSERT_TRUE(redo());
        ASSERT_EQ(snapshot(), after) << "round " << round;
    }
}

// The undo step of the second frame cannot be written (a file size limit
// below its record, above the first frame's): the first frame is put back,
// palette and history stay as they were.
TEST_F(TPixelMoverTest, moveWhoseUndoStepCannotBeWrittenChangesNothing) {
    // Random pixels, which no record packs small; frame 1 has entry 5 only
    // in a 4 x 4 block, frame 2 all over.
    qvtest::buildCanvasProject(*FProject, 1, 2, 64, 64, qvtest::randomCanvasPalette(3), 3, 256);
    // Clearing values 5 and 6 to 7 first leaves entry 5 only where it is placed below and entry 6
    // nowhere. Frame 2's changed area then spans the whole 64 x 64 picture through its two corner
    // pixels, while frame 1's area is its 4 x 4 block.
    for (int32_t frameIndex : {1, 2})
        for (int32_t y = 0; y < 64; ++y)
            for (int32_t x = 0; x < 64; ++x)
                if (frame(0, frameIndex).getPixel(x, y) == 5 || frame(0, frameIndex).getPixel(x, y) == 6)
                    frame(0, frameIndex).setPixel(x, y, 7);
    frame(0, 1).fill(qv::TRectangle::fromValues(10, 10, 4, 4), 5);
    frame(0, 2).setPixel(0, 0, 5);
    frame(0, 2).setPixel(63, 63, 5);
    FProject->setActiveFrameIndex(1);
    FProject->backupActiveFrameData();
    const qvtest::TProjectBytes before = snapshot();
    const int32_t steps = FProject->getOperationHistory().getCount();
    TIntArray8 map = noMove();
    map[6] = 5;
    map[5] = 6;
    qv::TRGBTable8 swapped = *frame(0, 1).getRgbTablePtr();
    std::swap(swapped[5], swapped[6]);
    std::string error;
    bool done = true;
    {
        // The limit lasts only for this block, so the retry below runs without it.
        qvtest::TFileSizeLimit limit(2000);
        done = qv::commitPaletteMove(*FProject, map, swapped, true, error);
    }
    EXPECT_FALSE(done);
    EXPECT_EQ(snapshot(), before);
    // The history count must also be unchanged, so a failed commit leaves no partial step behind.
    EXPECT_EQ(FProject->getOperationHistory().getCount(), steps);
    // Without the limit the same move goes through.
    ASSERT_TRUE(qv::commitPaletteMove(*FProject, map, swapped, true, error));
    // Because the map swaps 5 and 6, a former 5 pixel in either frame now holds 6.
    EXPECT_EQ(frame(0, 2).getPixel(0, 0), 6);
    EXPECT_EQ(frame(0, 1).getPixel(11, 11), 6);
}

TEST_F(TPixelMoverTest, paletteMoveWithoutPixelsRepaintsAndUndoes) {
    build(2, 2);
    const qvtest::TProjectBytes before = snapshot();
    qv::TRGBTable8 swapped = *frame(0, 1).getRgbTablePtr();
    std::swap(swapped[3], swapped[4]);
    TIntArray8 map = noMove();
    map[3] = 4;
    map[4] = 3;
    std::string error;
    // false changes only the colour table. Pixels keep their indices, while layer 1's frame 2
    // takes the swapped colours, as its entry 3 shows.
    ASSERT_TRUE(qv::commitPaletteMove(*FProject, map, swapped, false, error));
    EXPECT_EQ(snapshot().pixels, before.pixels);
    EXPECT_EQ((*frame(1, 2).getRgbTablePtr())[3].red, swapped[3].red);
    ASSERT_TRUE(undo());
    EXPECT_EQ(snapshot(), before);
}

} // namespace pixelMoverTest
