/*
 * Tests the tile map grid and the classes built on it: cell storage and its byte layout, resizing,
 * area copies, turns and flips, the smallest changed rectangle and index relocation on TTileMap,
 * then per-frame maps in TTileMapLayer, the folding of painted canvas pixels back into library
 * tiles, and the tile code file. The randomized tests draw maps from seeded mt19937 generators, so
 * each run repeats exactly, and compare every result with a reference built cell by cell through
 * getTile and setTile. The file test writes and reads real files in the scratch folder that its
 * fixture provides.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "core/apBooleanMap.h"
#include "pixeldata/apItemMovement.h"
#include "support/qvScratchFolderTest.h"
#include "tilemap/tmBaseTileSettingsFileIo.h"
#include "tilemap/tmCanvasModificationMerger.h"
#include "tilemap/tmTestTiles.h"
#include "tilemap/tmTileLibrary.h"
#include "tilemap/tmTileMap.h"
#include "tilemap/tmTileMapLayer.h"

using qv::TRectangle;
using qv::TTileMap;
using qv::TTileMapLayer;
using qv::TTileOrientation;
using qv::TTileReference;

namespace maptest {

// Draws three values per cell: an index below 70000, which the uint16_t cast wraps, so values from
// 65536 up become 0..4463, and two independent orientation flags.
TTileReference randomCell(std::mt19937& random) {
    return TTileReference(uint16_t(random() % 70000), TTileOrientation(random() % 2 == 0, random() % 2 == 0));
}

// Fills row by row, so the random values a map takes depend only on the seed state and w * h.
std::unique_ptr<TTileMap> randomMap(std::mt19937& random, int32_t w, int32_t h) {
    auto map = std::make_unique<TTileMap>(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            map->setTile(x, y, randomCell(random));
    return map;
}

// Compares the packed 32-bit form so that index and both flags count; getTile is dereferenced
// unchecked, so x and y must lie inside the map.
uint32_t cell(const TTileMap& map, int32_t x, int32_t y) {
    return map.getTile(x, y)->toPacked();
}

// pick returns lo + random % (hi - lo + 1); with range 10, left and top fall in -10..10 and width
// and height in -2..10, so empty, negative, partly outside and fully outside areas all occur.
TRectangle randomArea(std::mt19937& random, int32_t range) {
    const auto pick = [&](int32_t lo, int32_t hi) { return lo + int32_t(random() % uint32_t(hi - lo + 1)); };
    return TRectangle::fromValues(pick(-range, range), pick(-range, range), pick(-2, range), pick(-2, range));
}

} // namespace maptest

TEST(TTileMap, newMapsAndCellAccess) {
    TTileMap map;
    EXPECT_EQ(map.getWidth(), 16);
    EXPECT_EQ(map.getHeight(), 16);
    // A default map is 16 x 16 cells of 4 bytes each, and the test expects its memory block to
    // hold 8 bytes more than the cells.
    EXPECT_EQ(map.getMemory().getSize(), 16 * 16 * 4 + 8);
    map.setTile(3, 2, 517, TTileOrientation(false, true));
    // Cells are stored row-major, so cell (3, 2) starts at byte (3 + 2 * 16) * 4 = 140.
    const uint8_t* bytes = map.getMemory().getPointer() + (3 + 2 * 16) * 4;
    // Index 517 = 0x0205 is stored low byte first, followed by one byte per orientation flag: 0
    // for the first flag, 1 for the second.
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 4), (std::vector<uint8_t>{0x05, 0x02, 0, 1}));
    // Writes outside the map are ignored rather than failing, and reads there return nullptr.
    map.setTile(-1, 0, 5);
    map.setTile(16, 0, 5);
    EXPECT_EQ(map.getTile(16, 0), nullptr);
    // getTile hands out a pointer into the stored cell, so writing through it changes the map.
    map.getTile(0, 0)->tileIndex = 9;
    EXPECT_EQ(maptest::cell(map, 0, 0), 9u);
    EXPECT_TRUE(map.isTileUsed(517));
    // The fill area 14..18 is clipped to 14..15, so only the 2 x 2 corner, 4 cells, becomes tile
    // 4.
    map.fill(TRectangle::fromValues(14, 14, 5, 5), 4);
    EXPECT_EQ(maptest::cell(map, 15, 15), 4u);
    std::vector<int32_t> usage;
    map.updateTileUsage(usage);
    ASSERT_GT(usage.size(), 517u);
    EXPECT_EQ(usage[4], 4);
    EXPECT_EQ(usage[517], 1);
    // Of the 256 cells, 4 hold tile 4, one holds 517 and one holds 9, so 250 stay at index 0.
    EXPECT_EQ(usage[0], 256 - 6);
}

TEST(TTileMap, resizeClearsOnAChangeKeepsOnTheSameSizeAndKeepsAllOnFailure) {
    std::mt19937 random(1);
    auto map = maptest::randomMap(random, 10, 10);
    auto before = map->clone();
    // A resize to the current size keeps the cells; only a real change clears them.
    EXPECT_TRUE(map->resize(10, 10));
    EXPECT_TRUE(map->sameCells(*before));
    // An oversized or negative request is refused and leaves both the size and the cells as they
    // were.
    EXPECT_FALSE(map->resize(1 << 20, 1 << 20));
    EXPECT_FALSE(map->resize(-1, 3));
    EXPECT_EQ(map->getWidth(), 10);
    EXPECT_TRUE(map->sameCells(*before)) << "a failed resize keeps the old cells";
    EXPECT_TRUE(map->resize(12, 10));
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 12; ++x)
            ASSERT_EQ(maptest::cell(*map, x, y), 0u);
}

TEST(TTileMap, areaCopiesEqualACellByCellReference) {
    std::mt19937 random(2);
    for (int round = 0; round < 300; ++round) {
        // Source and target get independent sizes of 1..9 per side, so areas often reach past one
        // map but not the other.
        auto source = maptest::randomMap(random, 1 + int32_t(random() % 9), 1 + int32_t(random() % 9));
        auto target = maptest::randomMap(random, 1 + int32_t(random() % 9), 1 + int32_t(random() % 9));
        const TRectangle area = maptest::randomArea(random, 10);

        // getCopy clips the area to the source and returns nullptr when nothing is left.
        std::unique_ptr<TTileMap> copy = source->getCopy(area);
        TRectangle clipped = area;
        clipped.clip(source->getSizeAsRectangle());
        if (clipped.isEmpty()) {
            ASSERT_EQ(copy, nullptr);
        } else {
            ASSERT_EQ(copy->getWidth(), clipped.width);
            for (int32_t y = 0; y < clipped.height; ++y)
                for (int32_t x = 0; x < clipped.width; ++x)
                    ASSERT_EQ(maptest::cell(*copy, x, y),
                              maptest::cell(*source, clipped.left + x, clipped.top + y));
        }

        // setData: source cell (area.left + i, area.top + j) lands on (dx + i, dy + j) where both exist.
        const int32_t dx = int32_t(random() % 15) - 5, dy = int32_t(random() % 15) - 5;
        // The reference walks the unclipped area and skips every pair where the source or the
        // target has no cell, which is the clipping setData has to match.
        auto expected = target->clone();
        for (int32_t j = 0; j < area.height; ++j)
            for (int32_t i = 0; i < area.width; ++i) {
                const TTileReference* from = source->getTile(area.left + i, area.top + j);
                if (from != nullptr && expected->getTile(dx + i, dy + j) != nullptr)
                    expected->setTile(dx + i, dy + j, *from);
            }
        target->setData(dx, dy, *source, area);
        ASSERT_TRUE(target->sameCells(*expected)) << "round " << round;

        // copyTo between maps of the same size.
        auto backup = maptest::randomMap(random, source->getWidth(), source->getHeight());
        // copyTo keeps coordinates: inside the area each backup cell takes the source cell at the
        // same x and y, and outside it the backup keeps its own.
        auto expectedBackup = backup->clone();
        for (int32_t y = 0; y < source->getHeight(); ++y)
            for (int32_t x = 0; x < source->getWidth(); ++x)
                if (x >= area.left && y >= area.top && x < area.left + area.width &&
                    y < area.top + area.height)
                    expectedBackup->setTile(x, y, *source->getTile(x, y));
        source->copyTo(*backup, area);
        ASSERT_TRUE(backup->sameCells(*expectedBackup));
    }
    TTileMap map(4, 4);
    // The area begins at x = 4 on a 4-wide map, so the clip is empty and no copy is made.
    EXPECT_EQ(map.getCopy(TRectangle::fromValues(4, 0, 3, 3)), nullptr);
}

TEST(TTileMap, turnsAndFlipsFollowTheGeometryAndComeBackWhole) {
    TTileMap small(3, 2);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 3; ++x)
            small.setTile(x, y, 1 + x + 3 * y);
    // A quarter turn swaps the sides, 3 x 2 becoming 2 x 3; cell (x, y) moves to (y, w - 1 - x),
    // so old (2, 0), holding 3, lands on (0, 0).
    small.rotate(qv::TRotationMode::rm90);
    ASSERT_EQ(small.getWidth(), 2);
    ASSERT_EQ(small.getHeight(), 3);
    EXPECT_EQ(maptest::cell(small, 0, 0), 3u) << "the old cell (2, 0)";

    TTileMap five(5, 1);
    for (int32_t x = 0; x < 5; ++x)
        five.setTile(x, 0, 1 + x, TTileOrientation(x == 0, false));
    // A horizontal flip sends x to 4 - x: the middle cell keeps value 3, and tile 1 moves to x = 4
    // with its mirrorX flag unchanged, not toggled.
    five.flip(qv::TFlipMode::fmHorizontal);
    EXPECT_EQ(maptest::cell(five, 2, 0), 3u);
    EXPECT_EQ(five.getTile(4, 0)->tileIndex, 1);
    EXPECT_TRUE(five.getTile(4, 0)->orientation.mirrorX) << "cells keep their flags";

    std::mt19937 random(3);
    for (int round = 0; round < 50; ++round) {
        const int32_t w = 1 + int32_t(random() % 7), h = 1 + int32_t(random() % 7);
        auto map = maptest::randomMap(random, w, h);
        auto original = map->clone();
        // Every rotation against the cell geometry.
        for (qv::TRotationMode mode :
             {qv::TRotationMode::rm90, qv::TRotationMode::rm180, qv::TRotationMode::rm270}) {
            auto turned = original->clone();
            turned->rotate(mode);
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x) {
                    // Target of cell (x, y) per mode: rm90 gives (y, w - 1 - x), rm180 gives (w -
                    // 1 - x, h - 1 - y), rm270 gives (h - 1 - y, x); for w = 3, h = 2, rm270 sends
                    // (2, 0) to (1, 2).
                    const int32_t nx = mode == qv::TRotationMode::rm90    ? y
                                       : mode == qv::TRotationMode::rm180 ? w - 1 - x
                                                                          : h - 1 - y;
                    const int32_t ny = mode == qv::TRotationMode::rm90    ? w - 1 - x
                                       : mode == qv::TRotationMode::rm180 ? h - 1 - y
                                                                          : x;
                    ASSERT_EQ(maptest::cell(*turned, nx, ny), maptest::cell(*original, x, y));
                }
        }
        // Four quarter turns must give back the original cells and size.
        for (int i = 0; i < 4; ++i)
            map->rotate(qv::TRotationMode::rm90);
        ASSERT_TRUE(map->sameCells(*original));
        for (qv::TFlipMode mode : {qv::TFlipMode::fmHorizontal, qv::TFlipMode::fmVertical}) {
            // Each flip is checked and then undone by the same flip, so the next mode starts from
            // the original again.
            map->flip(mode);
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x)
                    ASSERT_EQ(maptest::cell(*map, x, y), mode == qv::TFlipMode::fmHorizontal
                                                             ? maptest::cell(*original, w - 1 - x, y)
                                                             : maptest::cell(*original, x, h - 1 - y));
            map->flip(mode);
            ASSERT_TRUE(map->sameCells(*original));
        }
    }
}

TEST(TTileMap, minDifferenceIsTheSmallestRectangleOfChangedCells) {
    std::mt19937 random(4);
    TTileMap a(4, 4), b(4, 4);
    // Identical maps give an empty rectangle, and so does comparing with this map of another size.
    EXPECT_TRUE(a.getMinDifference(b, a.getSizeAsRectangle()).isEmpty());
    EXPECT_TRUE(a.getMinDifference(TTileMap(3, 4), a.getSizeAsRectangle()).isEmpty());
    for (int round = 0; round < 100; ++round) {
        auto one = maptest::randomMap(random, 8, 6);
        auto two = one->clone();
        // The sentinels let a round with no change leave maxX at -1, which selects the empty case
        // below.
        int32_t minX = 99, minY = 99, maxX = -1, maxY = -1;
        for (int changes = int32_t(random() % 4); changes > 0; --changes) {
            const int32_t x = int32_t(random() % 8), y = int32_t(random() % 6);
            TTileReference changed = *two->getTile(x, y);
            // Only the mirrorY flag is toggled, so the index stays the same and the difference has
            // to come from the orientation bits.
            changed.orientation.mirrorY = !changed.orientation.mirrorY;
            two->setTile(x, y, changed);
            minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y),
            maxY = std::max(maxY, y);
        }
        const TRectangle found = one->getMinDifference(*two, one->getSizeAsRectangle());
        if (maxX < 0)
            ASSERT_TRUE(found.isEmpty());
        else
            ASSERT_EQ(found, TRectangle::fromValues(minX, minY, maxX - minX + 1, maxY - minY + 1));
    }
}

TEST(TTileMap, relocationRenumbersAndReportsEachChange) {
    TTileMap map(3, 1);
    map.setTile(0, 0, 4, TTileOrientation(true, false));
    map.setTile(1, 0, 5);
    map.setTile(2, 0, 4);
    int changes = 0;
    // The callback runs once for each changed cell with its old and new reference; the index is
    // renumbered, the orientation carried over, and the cell at x = 1, holding 5, is not in the
    // table.
    map.relocateTileIndexes({{4, 2}}, [&](int32_t x, int32_t, TTileReference previous, TTileReference next) {
        ++changes;
        EXPECT_EQ(previous.tileIndex, 4);
        EXPECT_EQ(next.tileIndex, 2);
        EXPECT_EQ(next.orientation, previous.orientation);
        EXPECT_NE(x, 1);
    });
    EXPECT_EQ(changes, 2);
    // Packed 0x10002 is index 2 with the mirrorX flag kept from the old cell.
    EXPECT_EQ(maptest::cell(map, 0, 0), 0x10002u);
}

TEST(TTileMapLayer, mapCountsInBothModes) {
    for (bool single : {false, true}) {
        TTileMapLayer layer(5, 4, single);
        EXPECT_EQ(layer.getCount(), 1);
        // A new layer has a count of 1, and slot 0 holds no map in either mode.
        EXPECT_EQ(layer.getMap(0), nullptr);
        ASSERT_TRUE(layer.setMapCount(4));
        ASSERT_EQ(layer.getCount(), 4);
        EXPECT_EQ(layer.getMap(1)->getWidth(), 5);
        // In single mode every frame from 1 on shares one map object; in multiple mode each frame
        // owns its own.
        EXPECT_EQ(layer.getMap(2) == layer.getMap(3), single);
        EXPECT_EQ(layer.getMap(1) == layer.getMap(3), single);
        ASSERT_TRUE(layer.setMapCount(1));
        EXPECT_EQ(layer.getCount(), 1);
        ASSERT_TRUE(layer.setMapCount(4));
        EXPECT_EQ(layer.getCount(), 4);
        // Slots run 0..count - 1; index 4 of 4 throws rather than returning null.
        EXPECT_THROW(layer.getMap(4), std::out_of_range);
    }
}

TEST(TTileMapLayer, turningSingleKeepsTheChosenFrameAndMultiCopiesIt) {
    TTileMapLayer layer(3, 3, false);
    ASSERT_TRUE(layer.setMapCount(5));
    // Frames 1..4 get tiles 10, 20, 30 and 40, so the frame that was kept can be told apart
    // afterwards.
    for (int32_t i = 1; i < 5; ++i)
        layer.getMap(i)->fill(layer.getMap(i)->getSizeAsRectangle(), 10 * i);
    // Frame 3's map, filled with 30, becomes the one map that every frame shares.
    layer.turnIntoSingleMap(3);
    EXPECT_TRUE(layer.getSingleMapInstance());
    for (int32_t i = 1; i < 5; ++i) {
        EXPECT_EQ(layer.getMap(i), layer.getMap(1));
        EXPECT_EQ(layer.getMap(i)->getTile(2, 2)->tileIndex, 30);
    }
    // Splitting gives each frame its own copy, so the edit to frame 2 below must not reach frame
    // 3.
    layer.turnIntoMultipleMaps();
    EXPECT_NE(layer.getMap(2), layer.getMap(3));
    layer.getMap(2)->setTile(0, 0, 7);
    EXPECT_EQ(layer.getMap(3)->getTile(0, 0)->tileIndex, 30);

    // Inserting at 2 with copying duplicates the map in slot 1, filled with 30, and shifts the old
    // slot 2, holding 7, to slot 3.
    ASSERT_TRUE(layer.insertMap(2, true));
    EXPECT_EQ(layer.getCount(), 6);
    EXPECT_EQ(layer.getMap(2)->getTile(0, 0)->tileIndex, 30) << "copied from the map before";
    EXPECT_EQ(layer.getMap(3)->getTile(0, 0)->tileIndex, 7);
    layer.deleteMap(2);
    EXPECT_EQ(layer.getMap(2)->getTile(0, 0)->tileIndex, 7);
    // Deleting slot 0 leaves the count at 5, the same as after the previous delete.
    layer.deleteMap(0);
    EXPECT_EQ(layer.getCount(), 5);

    TTileMapLayer copy(3, 3, true);
    copy.setMapCount(5);
    // assign copies the mode as well as the maps: the single-mode target ends up in multiple mode.
    copy.assign(layer);
    EXPECT_FALSE(copy.getSingleMapInstance());
    EXPECT_TRUE(copy.getMap(2)->sameCells(*layer.getMap(2)));
    TTileMapLayer empty(3, 3, false);
    // A fresh layer has a count of 1, so inserting at slot 1 is out of range and throws.
    EXPECT_THROW(empty.insertMap(1, false), std::out_of_range);
}

TEST(TTileMapLayer, mapsFollowTheirFramesMoves) {
    TTileMapLayer layer(1, 1, false);
    layer.setMapCount(5);
    std::vector<TTileMap*> before = layer.getMaps();
    qv::TItemMovement movement;
    movement.addMovement(1, 4);
    movement.addMovement(2, 3);
    layer.moveMaps(movement, false);
    // Slot 0 stays null, and the other four maps are the same objects in a new order.
    EXPECT_EQ(layer.getMaps(), (std::vector<TTileMap*>{nullptr, before[2], before[4], before[3], before[1]}));
    // Moving with the second argument true reverses the same movement and restores the original
    // order.
    layer.moveMaps(movement, true);
    EXPECT_EQ(layer.getMaps(), before);
}

TEST(TCanvasModificationMerger, changesOfTwoCellsOfOneTileReachOneCopyThroughTheirOrientations) {
    auto library = std::make_shared<qv::TTileLibrary>();
    // Tiles are 3 x 2, and tile 1 gets pixel values 10..15 in row-major order.
    library->initialize(3, 2, false);
    auto tile = std::make_unique<qv::TTile>(3, 2, false);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 3; ++x)
            tile->getColorFrame().setPixel(x, y, uint8_t(10 + x + 3 * y));
    library->addTile(tile);
    TTileMap map(2, 1);
    map.setTile(0, 0, 1);
    // Both cells show tile 1; the right one is mirrored in X, so its column c shows tile column 2
    // - c.
    map.setTile(1, 0, 1, TTileOrientation(true, false));
    auto canvas = tmtest::makeFrame(6, 2);
    library->getTile(1)->placeData(*canvas, nullptr, {0, 0});
    // The canvas is rendered from the two cells side by side, left cell at x 0..2 and right cell
    // at x 3..5.
    library->getTile(1)->placeData(*canvas, nullptr, {3, 0}, {true, false}, nullptr);
    // The stroke paints the left cell's pixel (0, 0) and the right cell's pixel (3 + 0, 1).
    qv::TBooleanMap changes;
    changes.resize(6, 2, false);
    canvas->setPixel(0, 0, 99);
    changes.setValue(0, 0);
    // Canvas (3, 1) is pixel (0, 1) of the mirrored right cell, which is tile pixel (3 - 1 - 0, 1)
    // = (2, 1).
    canvas->setPixel(3, 1, 77);
    changes.setValue(3, 1);

    qv::TCanvasModificationMerger merger(library);
    merger.mergeModification(*canvas, nullptr, map.getSizeAsRectangle(), changes, map);
    // Both cells refer to tile 1, so both edits go into a single modified copy under key 1.
    ASSERT_EQ(merger.getModifiedTiles().size(), 1u);
    const qv::TTile& merged = *merger.getModifiedTiles().getValue(1);
    EXPECT_EQ(merged.getColorFrame().getPixel(0, 0), 99);
    EXPECT_EQ(merged.getColorFrame().getPixel(2, 1), 77)
        << "the mirrored cell's pixel (0, 1) is tile pixel (2, 1)";
    // Pixel (1, 0) was not painted and keeps its original value 10 + 1.
    EXPECT_EQ(merged.getColorFrame().getPixel(1, 0), 11);
    const qv::TBooleanMap& mask = *merger.getModifiedTilesChangeMaps().getValue(1);
    EXPECT_TRUE(mask.getValue(0, 0));
    // The change map marks (0, 1), the position inside the mirrored cell, and not (2, 1), where
    // the pixel landed in the tile.
    EXPECT_TRUE(mask.getValue(0, 1));
    EXPECT_FALSE(mask.getValue(2, 1));
    EXPECT_EQ(library->getTile(1)->getColorFrame().getPixel(0, 0), 10) << "the library tile is untouched";
}

class TBaseTileSettingsFileIoTest : public qvtest::TScratchFolderTest {};

TEST_F(TBaseTileSettingsFileIoTest, codesTwoBytesPerTileFromTileZero) {
    auto library = std::make_shared<qv::TTileLibrary>();
    library->initialize(2, 2, false);
    for (int32_t i = 1; i < 5; ++i) {
        auto tile = std::make_unique<qv::TTile>(2, 2, false);
        // Tiles 1..4 get codes 0x0101, 0x0201, 0x0301 and 0x0401.
        tile->setCode(uint16_t(0x0100 * i + 1));
        library->addTile(tile);
    }
    library->getTile(0)->setCode(0xBEEF);
    qv::TBaseTileSettingsFileIo io;
    const auto file = FFolder / "codes.tls";
    // Save and load return an error text; the failing cases at the end return a non-empty one.
    ASSERT_EQ(io.saveToFile(file, *library), "");
    std::ifstream in(file, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Two bytes per tile, low byte first, starting at tile 0: 0xBEEF is written as EF BE and
    // 0x0201 as 01 02.
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0xEF, 0xBE, 1, 1, 1, 2, 1, 3, 1, 4}));

    // Every code is overwritten first, so the load has to restore each of them.
    for (int32_t i = 0; i < 5; ++i)
        library->getTile(i)->setCode(5);
    ASSERT_EQ(io.loadFromToFile(file, *library), "");
    EXPECT_EQ(library->getTile(0)->getCode(), 0xBEEF);
    EXPECT_EQ(library->getTile(4)->getCode(), 0x0401);

    // Short: the tiles not reached get 0; long: the rest is ignored.
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        // Five bytes make two whole pairs and one leftover byte: tiles 0 and 1 are read, the
        // leftover byte is not, and tiles 2..4 get 0.
        out.write("\x01\x00\x02\x00\x03", 5);
    }
    ASSERT_EQ(io.loadFromToFile(file, *library), "");
    EXPECT_EQ(library->getTile(1)->getCode(), 2);
    EXPECT_EQ(library->getTile(2)->getCode(), 0);
    EXPECT_EQ(library->getTile(4)->getCode(), 0);
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        // A hundred equal bytes: the first ten give every tile 0x0707, and the other 90 are
        // ignored.
        out << std::string(100, '\x07');
    }
    ASSERT_EQ(io.loadFromToFile(file, *library), "");
    EXPECT_EQ(library->getTile(4)->getCode(), 0x0707);
    // A file that cannot be opened is reported and leaves the codes as they were; saving into a
    // missing folder also fails.
    EXPECT_NE(io.loadFromToFile(FFolder / "missing.tls", *library), "");
    EXPECT_EQ(library->getTile(4)->getCode(), 0x0707) << "a failed read changes no code";
    EXPECT_NE(io.saveToFile(FFolder / "no" / "such" / "folder.tls", *library), "");
}
