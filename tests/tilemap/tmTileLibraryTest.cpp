/*
 * Checks the tile library against plain rules: its block and tile searches are compared with a
 * brute-force scan over seeded random libraries and random edits, and fixed cases pin down index
 * order, mirror permissions, duplicate and ambiguity marking, writing and reading tile sheets, the
 * tile-count limit, alpha switching, moves, removals and merging. The helpers build random
 * libraries, tiles whose two pixels encode a number, and a reference search that walks indexes and
 * then orientations. Every generator is seeded, so each run sees the same libraries and probes.
 */
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "pixeldata/apFrame.h"
#include "tilemap/tmTestTiles.h"
#include "tilemap/tmTileLibrary.h"

using qv::TFrame;
using qv::TTile;
using qv::TTileLibrary;
using qv::TTileOrientation;
using qv::TTileReference;

namespace librarytest {

// A library of tileCount tiles of the size, tile 0 empty, the others random.
std::shared_ptr<TTileLibrary> randomLibrary(std::mt19937& random, int32_t tileCount, int32_t w, int32_t h,
                                            bool alpha, int colours) {
    auto library = std::make_shared<TTileLibrary>();
    library->initialize(w, h, alpha);
    // The loop runs on the library's own count, so tile 0, already present after initialize,
    // counts toward tileCount and only tileCount - 1 random tiles are added.
    while (library->getTileCount() < tileCount) {
        auto tile = std::make_unique<TTile>(w, h, alpha);
        tmtest::randomize(*tile, random, colours);
        // Each addition must be accepted; the caller's count of tiles relies on it.
        EXPECT_TRUE(library->addTile(tile));
    }
    return library;
}

// Tile i with colour pixel (0, 0) = i % 256 and (1, 0) = i / 256: distinct in every orientation of a 2 x 1
// tile only without mirrors, which these libraries do not allow.
std::unique_ptr<TTile> numberedTile(int32_t i) {
    // A 2 x 1 tile has room for two pixels, so numbers up to 65535 stay distinct, for example i =
    // 300 gives pixels 44 and 1.
    auto tile = std::make_unique<TTile>(2, 1, false);
    tile->getColorFrame().setPixel(0, 0, uint8_t(i % 256));
    tile->getColorFrame().setPixel(1, 0, uint8_t(i / 256));
    // Called after the direct pixel writes, as the tests here do each time they change pixels
    // behind the library's back.
    tile->resetHashes();
    return tile;
}

// The search written from the rules alone: lowest index first, then the
// orientations no mirror, X, Y, both among the allowed ones, pixel by pixel.
TTileReference referenceBlockSearch(TTileLibrary& library, const TFrame& colours, const TFrame* alphas,
                                    qv::TPoint at) {
    // Indexes run outermost, so a lower index always wins even when a higher one matches without a
    // mirror; tile 0 is searched too.
    for (int32_t i = 0; i < library.getTileCount(); ++i) {
        const TTile& tile = *library.getTile(i);
        for (const TTileOrientation& o : tmtest::kAllOrientations) {
            // A forbidden mirror is skipped entirely, never tried and rejected.
            if ((o.mirrorX && !library.getAllowMirrorX()) || (o.mirrorY && !library.getAllowMirrorY()))
                continue;
            bool equal = true;
            for (int32_t y = 0; y < tile.getHeight() && equal; ++y)
                for (int32_t x = 0; x < tile.getWidth() && equal; ++x) {
                    // The block's pixel at at + (x, y) must equal what the tile shows there under
                    // orientation o.
                    equal = colours.getPixel(at.x + x, at.y + y) ==
                            tmtest::shownPixel(tile.getColorFrame(), o, x, y);
                    // Alpha is compared only when the caller passes an alpha frame, and then the
                    // tile must have one.
                    if (alphas != nullptr)
                        equal = equal && alphas->getPixel(at.x + x, at.y + y) ==
                                             tmtest::shownPixel(*tile.getAlphaFrame(), o, x, y);
                }
            if (equal) return TTileReference(uint16_t(i), o);
        }
    }
    // No tile in any allowed orientation matched the block.
    return TTileReference::notFound();
}

} // namespace librarytest

TEST(TTileLibrary, blockSearchEqualsThePlainReferenceOverRandomLibraries) {
    std::mt19937 random(17);
    for (int round = 0; round < 60; ++round) {
        // Tiles are 1 to 4 pixels on a side.
        const int32_t w = 1 + int32_t(random() % 4), h = 1 + int32_t(random() % 4);
        // One round in three uses alpha planes, so both comparison paths are covered.
        const bool alpha = round % 3 == 0;
        // Two colours and 2 to 31 tiles make chance matches frequent, so the order of index and
        // orientation is tested often.
        auto library = librarytest::randomLibrary(random, 2 + int32_t(random() % 30), w, h, alpha, 2);
        // Mirror permissions are drawn at random, giving all four combinations across the rounds.
        library->setAllowMirrorX(random() % 2 == 0);
        library->setAllowMirrorY(random() % 2 == 0);
        // The same 12 x 12 frames are refilled for every probe.
        auto colours = tmtest::makeFrame(12, 12), alphas = tmtest::makeFrame(12, 12);
        for (int probe = 0; probe < 20; ++probe) {
            tmtest::randomize(*colours, random, 2);
            tmtest::randomize(*alphas, random, 2);
            // The corner keeps the block inside the frame: with w = 4, random() % 9 gives x from 0
            // to 8 and the block ends at most at x = 11.
            const qv::TPoint at{int32_t(random() % uint32_t(13 - w)), int32_t(random() % uint32_t(13 - h))};
            // Half the probes show a library tile in some orientation.
            if (probe % 2 == 0) {
                // Any of the four orientations is used, forbidden ones too, so the shown tile may
                // only be found another way or not at all, and both searches must still agree.
                const TTile& shown = *library->getTile(int32_t(random() % uint32_t(library->getTileCount())));
                shown.placeData(*colours, alpha ? alphas.get() : nullptr, at,
                                tmtest::kAllOrientations[random() % 4], nullptr);
            }
            // Without alpha in the library the alpha frame is left out of both searches.
            const TFrame* a = alpha ? alphas.get() : nullptr;
            // The whole reference is compared, index and orientation, and a miss must be notFound
            // on both sides.
            ASSERT_EQ(library->findMatchingTile(*colours, a, at),
                      librarytest::referenceBlockSearch(*library, *colours, a, at));
        }
    }
}

TEST(TTileLibrary, lowerIndexWinsOverOrientationAndForbiddenMirrorsNeverAnswer) {
    std::mt19937 random(4);
    // With 200 colours the random 3 x 3 tiles are unlikely to equal one another or to be
    // symmetric, which the results below rely on.
    auto library = librarytest::randomLibrary(random, 7, 3, 3, false, 200);
    // Tile 5 is tile 3 turned half way: the block showing tile 3 mirrored in Y
    // equals tile 5 mirrored in X.
    TTile& three = *library->getTile(3);
    TTile& five = *library->getTile(5);
    // Tile 5 becomes a copy of tile 3 and is then flipped both ways.
    five.assign(&three);
    five.flip(qv::TFlipMode::fmHorizontal);
    five.flip(qv::TFlipMode::fmVertical);
    auto canvas = tmtest::makeFrame(3, 3);
    // The canvas shows tile 3 under the orientation {false, true}.
    three.placeData(*canvas, nullptr, {0, 0}, {false, true}, nullptr);
    // Guards the setup: the same canvas is also tile 5 under {true, false}, so two answers
    // compete.
    ASSERT_TRUE(five.compareData(*canvas, nullptr, {0, 0}, {true, false}));

    library->setAllowMirrorX(true);
    library->setAllowMirrorY(true);
    // With both mirrors allowed, the lower index 3 wins over tile 5.
    EXPECT_EQ(library->findMatchingTile(*canvas, nullptr, {0, 0}), TTileReference(3, {false, true}));
    library->setAllowMirrorX(false);
    library->setAllowMirrorY(false);
    // With no mirrors allowed, neither tile shows the canvas unmirrored, so nothing is found.
    EXPECT_TRUE(library->findMatchingTile(*canvas, nullptr, {0, 0}).isNotFound());
    TTile probe(3, 3, false);
    // The probe tile takes the canvas pixels, so the tile search meets the same forbidden
    // orientations.
    probe.setData(*canvas, nullptr, {0, 0});
    EXPECT_TRUE(library->findMatchingTile(probe).isNotFound());
    // A search with an alpha plane the library does not have finds nothing.
    auto alphas = tmtest::makeFrame(3, 3);
    // The canvas now shows tile 3 plainly, so the miss below comes from the alpha frame alone.
    three.placeData(*canvas, nullptr, {0, 0});
    EXPECT_TRUE(library->findMatchingTile(*canvas, alphas.get(), {0, 0}).isNotFound());
    // Without the alpha frame the same block is found as tile 3 with the default orientation.
    EXPECT_EQ(library->findMatchingTile(*canvas, nullptr, {0, 0}), TTileReference(3, {}));
}

TEST(TTileLibrary, tileSearchSkipsTheProbeItselfAndFindsEveryCopy) {
    std::mt19937 random(9);
    // With 100 colours the random 4 x 4 tiles are unlikely to collide, so only the copies made
    // below match.
    auto library = librarytest::randomLibrary(random, 10, 4, 4, true, 100);
    library->getTile(7)->assign(library->getTile(2));
    library->getTile(9)->assign(library->getTile(2));
    TTile& own = *library->getTile(2);
    // A probe that is itself a library tile skips its own entry, so the first copy, tile 7, is the
    // answer.
    EXPECT_EQ(library->findMatchingTile(own), TTileReference(7, {}));
    EXPECT_EQ(library->findAllMatchingTileIndices(own), (std::vector<int32_t>{7, 9}));
    TTile copy(own);
    // A copy outside the library is not skipped, so tile 2 appears too: skipping goes by identity,
    // not by content.
    EXPECT_EQ(library->findAllMatchingTileIndices(copy), (std::vector<int32_t>{2, 7, 9}));
    // The range 3 to 1 is empty, so nothing can be found.
    EXPECT_TRUE(library->findMatchingTile(copy, 3, 1).isNotFound());
}

TEST(TTileLibrary, duplicatesPointAtTheLowestEqualTileAndEmptyTilesAtTileZero) {
    std::mt19937 random(6);
    auto library = librarytest::randomLibrary(random, 8, 2, 2, false, 100);
    // Only mirroring in X is allowed, which makes the mirrored copy at tile 6 count as a
    // duplicate.
    library->setAllowMirrorX(true);
    library->getTile(1)->getColorFrame().fill(0); // empty, like tile 0
    library->getTile(1)->resetHashes();
    library->getTile(4)->getColorFrame().fill(0);
    library->getTile(4)->resetHashes();
    // Tile 6 becomes tile 3 mirrored horizontally.
    library->getTile(6)->assign(library->getTile(3));
    library->getTile(6)->flip(qv::TFlipMode::fmHorizontal);
    std::vector<TTileReference> xmap;
    library->findDuplicateTiles(xmap);
    // The map holds one entry per tile, tile 0 included.
    ASSERT_EQ(xmap.size(), 8u);
    EXPECT_EQ(xmap[1], TTileReference(1, {}));
    EXPECT_EQ(xmap[4], TTileReference(0, {}));
    // Tile 6 refers back to the lower tile 3, with the mirror needed to show it.
    EXPECT_EQ(xmap[6], TTileReference(3, {true, false}));
    // A tile with no lower equal maps to itself without mirror.
    EXPECT_EQ(xmap[5], TTileReference(5, {}));

    // Marking marks both tiles of an equal pair, not only the later one, and clears the refresh
    // flag.
    library->markAmbiguousTiles();
    EXPECT_FALSE(library->ambiguousTileRefreshRequired());
    EXPECT_TRUE(library->getTile(3)->getHasDuplicate());
    EXPECT_TRUE(library->getTile(6)->getHasDuplicate());
    EXPECT_FALSE(library->getTile(4)->getHasDuplicate()) << "tiles equal to the empty tile are never marked";
    EXPECT_FALSE(library->getTile(5)->getHasDuplicate());
    // A changed tile is searched again.
    library->getTile(6)->getColorFrame().setPixel(0, 0, 201);
    library->getTile(6)->resetHashes();
    library->markAmbiguousTiles();
    EXPECT_FALSE(library->getTile(6)->getHasDuplicate());
    // Tile 3 did not change, yet its mark goes, so marks are rebuilt rather than only added.
    EXPECT_FALSE(library->getTile(3)->getHasDuplicate()) << "a marked tile is searched again";

    // Mirror permission changes set the refresh flag only when they change something.
    library->markAmbiguousTiles();
    // Allowing a mirror that is already allowed changes nothing and leaves the flag clear.
    library->setAllowMirrorX(true);
    EXPECT_FALSE(library->ambiguousTileRefreshRequired());
    library->setAllowMirrorX(false);
    // Withdrawing it changes which tiles are equal and asks for a refresh.
    EXPECT_TRUE(library->ambiguousTileRefreshRequired());
}

TEST(TTileLibrary, tileFramesAndTheirReadingBackKeepTheTilesInOrder) {
    std::mt19937 random(12);
    // With 256 colours and an alpha plane both frames of the sheet carry distinct data.
    auto library = librarytest::randomLibrary(random, 23, 5, 3, true, 256);
    qv::TRGBTable8 table{};
    qv::TByteArray8 grays{};
    std::unique_ptr<TFrame> colours, alphas;
    // Seven tiles per line: 23 tiles need 4 lines, so the sheet is 7 * 5 = 35 pixels wide and 4 *
    // 3 = 12 high.
    library->createTileFrames(table, grays, colours, alphas, 7);
    ASSERT_EQ(colours->getWidth(), 35);
    ASSERT_EQ(colours->getHeight(), 12);
    ASSERT_NE(alphas, nullptr);
    auto back = std::make_shared<TTileLibrary>();
    back->initialize(5, 3, true);
    // Reading back with the known count adds every tile; the result 0 is the count of tiles left
    // out.
    EXPECT_EQ(back->createTilesFromFrames(*colours, alphas.get(), library->getTileCount()), 0);
    ASSERT_EQ(back->getTileCount(), library->getTileCount());
    // Tile 0 is skipped: it is not read from the sheet in the way the others are.
    for (int32_t i = 1; i < library->getTileCount(); ++i)
        ASSERT_TRUE(back->getTile(i)->matches(*library->getTile(i))) << "tile " << i;
    // Covering in both directions means each library holds every tile of the other.
    EXPECT_TRUE(back->covers(*library));
    EXPECT_TRUE(library->covers(*back));

    // A stored count of 0 (or less) tiles per line is one per line.
    library->createTileFrames(table, grays, colours, alphas, 0);
    EXPECT_EQ(colours->getWidth(), 5);
    EXPECT_EQ(colours->getHeight(), 23 * 3);
}

TEST(TTileLibrary, tileFramesOfEightPixelTilesHoldAtMost2048TilesPerLine) {
    auto library = std::make_shared<TTileLibrary>();
    library->initialize(8, 1, false);
    // The tiles are all left blank, and the library still accepts every one, since adding does not
    // reject duplicates.
    for (int32_t i = 1; i < 3000; ++i) {
        auto tile = std::make_unique<TTile>(8, 1, false);
        ASSERT_TRUE(library->addTile(tile));
    }
    ASSERT_EQ(library->getTileCount(), 3000);
    qv::TRGBTable8 table{};
    qv::TByteArray8 grays{};
    std::unique_ptr<TFrame> colours, alphas;
    // A negative count asks for the widest line: 2048 tiles of 8 pixels, so 3000 tiles take two
    // lines of height 1.
    library->createTileFrames(table, grays, colours, alphas, -1);
    EXPECT_EQ(colours->getWidth(), 2048 * 8);
    EXPECT_EQ(colours->getHeight(), 2);
    // A library without alpha produces no alpha frame.
    EXPECT_EQ(alphas, nullptr);
}

TEST(TTileLibrary, readingFramesStopsAtTheCountOrDropsTrailingEmptyBlocks) {
    std::mt19937 random(1);
    // The sheet is 20 x 3 blocks of 2 x 2 pixels, 60 blocks in all.
    auto sheet = tmtest::makeFrame(20 * 2, 3 * 2);
    tmtest::randomize(*sheet, random, 256);
    auto library = std::make_shared<TTileLibrary>();
    library->initialize(2, 2, false);
    // With a count of 25 only blocks 0 to 24 are read; block b lands in tile b.
    EXPECT_EQ(library->createTilesFromFrames(*sheet, nullptr, 25), 0);
    ASSERT_EQ(library->getTileCount(), 25);
    for (int32_t b = 1; b < 25; ++b) {
        TTile block(2, 2, false);
        // Block b sits at column b % 20 and row b / 20, for example block 23 at pixel (6, 2).
        block.setData(*sheet, nullptr, {(b % 20) * 2, (b / 20) * 2});
        ASSERT_TRUE(library->getTile(b)->matches(block)) << "block " << b;
    }
    // No block empty but the last five (the background colour, tile 0's pixel).
    for (int32_t y = 0; y < sheet->getHeight(); ++y)
        for (int32_t x = 0; x < sheet->getWidth(); ++x)
            if (sheet->getPixel(x, y) == 0) sheet->setPixel(x, y, 1);
    // The rectangle from pixel (30, 4), 10 wide and 2 high, covers blocks 15 to 19 of the last
    // row, that is blocks 55 to 59.
    sheet->fill(qv::TRectangle::fromValues(15 * 2, 4, 10, 2), 0);
    // Without a count, reading stops before the trailing empty blocks: 60 - 5 = 55 tiles, which
    // replace the 25 read before.
    EXPECT_EQ(library->createTilesFromFrames(*sheet, nullptr, -1), 0);
    EXPECT_EQ(library->getTileCount(), 55);
}

TEST(TTileLibrary, addingStopsAtTheTileLimitInEveryPathAndTellsTheRest) {
    auto library = std::make_shared<TTileLibrary>();
    library->initialize(2, 1, false);
    // Numbered tiles keep every tile distinct while the library is filled to one below the limit.
    while (library->getTileCount() < qv::kMaxTileCount - 1) {
        auto tile = librarytest::numberedTile(library->getTileCount());
        ASSERT_TRUE(library->addTile(tile));
    }
    auto last = librarytest::numberedTile(16383);
    EXPECT_TRUE(library->addTile(last));
    auto over = librarytest::numberedTile(16384);
    // Past the limit the tile is refused.
    EXPECT_FALSE(library->addTile(over));
    // The refused pointer is not released or moved from.
    EXPECT_NE(over, nullptr) << "a refused tile stays with the caller";
    // Inserting is refused too, and the count stays at the limit.
    EXPECT_FALSE(library->insertTile(1, over));
    EXPECT_EQ(library->getTileCount(), qv::kMaxTileCount);

    // A sheet of 16,400 distinct blocks: block 0 is tile 0's place.
    auto sheet = tmtest::makeFrame(2 * 8200, 2);
    for (int32_t b = 0; b < 16400; ++b)
        librarytest::numberedTile(b + 1)->placeData(*sheet, nullptr, {2 * (b % 8200), b / 8200});
    auto fromSheet = std::make_shared<TTileLibrary>();
    fromSheet->initialize(2, 1, false);
    // Block 0 is tile 0's place, so the tiles stop at the limit and the return counts the blocks
    // that did not fit, 16400 - kMaxTileCount.
    EXPECT_EQ(fromSheet->createTilesFromFrames(*sheet, nullptr, -1), 16);
    EXPECT_EQ(fromSheet->getTileCount(), qv::kMaxTileCount);
    // With an explicit count of 16400 the same blocks are left over.
    EXPECT_EQ(fromSheet->createTilesFromFrames(*sheet, nullptr, 16400), 16);
    EXPECT_EQ(fromSheet->getTileCount(), qv::kMaxTileCount);

    // include of a library whose new tiles do not all fit.
    auto partial = std::make_shared<TTileLibrary>();
    partial->initialize(2, 1, false);
    // Tiles 1 to 9999 with tile 0 make 10000.
    for (int32_t i = 1; i < 10000; ++i) {
        auto tile = librarytest::numberedTile(i);
        partial->addTile(tile);
    }
    auto other = std::make_shared<TTileLibrary>();
    other->initialize(2, 1, false);
    // Numbers 10000 to 16399 give 6400 new tiles; the other library's empty tile 0 is already
    // held.
    for (int32_t i = 10000; i < 16400; ++i) {
        auto tile = librarytest::numberedTile(i);
        other->addTile(tile);
    }
    // The return is the number of new tiles that found no room: 6400 minus the kMaxTileCount -
    // 10000 free places.
    EXPECT_EQ(partial->include(*other), 16400 - 10000 - (qv::kMaxTileCount - 10000));
    EXPECT_EQ(partial->getTileCount(), qv::kMaxTileCount);

    // assign of a full library into one of another size.
    auto small = std::make_shared<TTileLibrary>();
    small->initialize(4, 4, true);
    // Assigning takes the other library's tile size along with its tiles, even into a library set
    // up as 4 x 4 with alpha; 0 tiles are left out.
    EXPECT_EQ(small->assign(*library), 0);
    EXPECT_EQ(small->getTileCount(), qv::kMaxTileCount);
    EXPECT_EQ(small->getTileWidth(), 2);
    EXPECT_TRUE(small->covers(*library));
}

TEST(TTileLibrary, alphaSwitchKeepsCodesAndDerivesAlphaFromTheTransparentColour) {
    auto library = std::make_shared<TTileLibrary>();
    library->initialize(2, 1, false);
    for (int32_t i = 1; i < 5; ++i) {
        auto tile = librarytest::numberedTile(i);
        // Codes 101 to 104 must survive the switch to alpha and back.
        tile->setCode(uint16_t(100 + i));
        library->addTile(tile);
    }
    library->getTile(0)->setCode(9);
    // Index 0 is the transparent colour here, so each pixel of value 0 gets alpha 0 and the rest
    // 255.
    library->enableAlpha(true, 0, 8);
    ASSERT_TRUE(library->getIsAlphaEnabled());
    EXPECT_EQ(library->getTile(0)->getCode(), 9);
    for (int32_t i = 1; i < 5; ++i) {
        ASSERT_EQ(library->getTile(i)->getCode(), 100 + i);
        ASSERT_NE(library->getTile(i)->getAlphaFrame(), nullptr);
        // Tile i has pixel (0, 0) = i, never 0 for i from 1 to 4, so it is opaque.
        EXPECT_EQ(library->getTile(i)->getAlphaFrame()->getPixel(0, 0), 255);
        // Pixel (1, 0) is i / 256 = 0 for these tiles, so it is transparent.
        EXPECT_EQ(library->getTile(i)->getAlphaFrame()->getPixel(1, 0), 0)
            << "index 0 is the transparent colour";
    }
    // Disabling alpha drops the alpha frames but keeps the codes.
    library->disableAlpha();
    EXPECT_EQ(library->getTile(3)->getCode(), 103);
    EXPECT_EQ(library->getTile(3)->getAlphaFrame(), nullptr);
    EXPECT_TRUE(library->getTilesHaveCodes());
}

TEST(TTileLibrary, moveRemoveAndBackground) {
    auto library = std::make_shared<TTileLibrary>();
    library->initialize(2, 1, false);
    std::vector<TTile*> made;
    for (int32_t i = 1; i < 5; ++i) {
        auto tile = librarytest::numberedTile(i);
        made.push_back(tile.get());
        library->addTile(tile);
    }
    // The tile at 1 moves to position 3, and those at 2 and 3 each move one place down.
    library->moveTile(1, 3);
    EXPECT_EQ(library->getTiles(),
              (std::vector<TTile*>{library->getTile(0), made[1], made[2], made[0], made[3]}));
    // A tile's tag follows its new index.
    EXPECT_EQ(made[0]->getTag(), 3);
    // Index 5 is one past the last of the 5 tiles.
    EXPECT_THROW(library->moveTile(0, 5), std::out_of_range);
    // Tile 0 cannot be removed; the call leaves the count unchanged.
    library->removeTile(0);
    EXPECT_EQ(library->getTileCount(), 5) << "tile 0 stays";
    // Removal by pointer shifts the later tiles down, so index 4 is now past the end.
    library->removeTile(made[2]);
    EXPECT_EQ(library->getTileCount(), 4);
    EXPECT_EQ(library->getTile(4), nullptr);
    library->setBackgroundColor(7);
    EXPECT_EQ(library->getBackgroundColor(), 7);
    // The empty tile takes the background colour as its pixels.
    EXPECT_TRUE(library->getEmptyTile().isEmpty(7));
}

TEST(TTileLibrary, searchesFollowTilesThatChangeMoveOrGoAfterEarlierSearches) {
    std::mt19937 random(23);
    // Two colours and 2 x 2 tiles make matches common, so the searches have many hits to agree on.
    auto library = librarytest::randomLibrary(random, 40, 2, 2, false, 2);
    library->setAllowMirrorX(true);
    library->setAllowMirrorY(true);
    auto canvas = tmtest::makeFrame(8, 8);
    // Each step edits the library in one of eight ways, then both searches must agree with a fresh
    // scan, whatever changed since the last search.
    for (int step = 0; step < 400; ++step) {
        tmtest::randomize(*canvas, random, 2);
        // The corner stays within 0 to 6, so a 2 x 2 block fits the 8 x 8 canvas.
        const qv::TPoint at{int32_t(random() % 7), int32_t(random() % 7)};
        const int32_t count = library->getTileCount();
        // Edited tiles come from 1 to count - 1, never tile 0.
        TTile& some = *library->getTile(1 + int32_t(random() % uint32_t(count - 1)));
        switch (random() % 8) {
        case 0:
            some.setData(*canvas, nullptr, at);
            break;
        case 1:
            some.updateData(*canvas, nullptr, at, tmtest::kAllOrientations[random() % 4]);
            break;
        case 2:
            some.flip(qv::TFlipMode::fmVertical);
            break;
        case 3: {
            auto tile = std::make_unique<TTile>(2, 2, false);
            tmtest::randomize(*tile, random, 2);
            library->insertTile(1 + int32_t(random() % uint32_t(count - 1)), tile);
            break;
        }
        case 4:
            library->moveTile(int32_t(random() % uint32_t(count)), int32_t(random() % uint32_t(count)));
            break;
        case 5:
            // Removal only happens above 3 tiles, so the library never shrinks below 3.
            if (count > 3) library->removeTile(1 + int32_t(random() % uint32_t(count - 1)));
            break;
        case 6:
            library->addTile(*canvas, nullptr, at);
            break;
        default:
            // The background stays within the two colours of the tiles.
            library->setBackgroundColor(uint8_t(random() % 2));
            break;
        }
        // lo runs from -1 to 3; hi is -1 about one time in three, otherwise 0 to 39 and possibly
        // past the last index.
        const int32_t lo = int32_t(random() % 5) - 1, hi = random() % 3 == 0 ? -1 : int32_t(random() % 40);
        ASSERT_EQ(library->findMatchingTile(*canvas, nullptr, at),
                  librarytest::referenceBlockSearch(*library, *canvas, nullptr, at))
            << "step " << step;
        // The tile search over a range against a plain scan with matches.
        TTile probe(2, 2, false);
        probe.setData(*canvas, nullptr, at);
        TTileReference expected = TTileReference::notFound();
        // A lo of -1 starts the range at tile 1, skipping the empty tile.
        const int32_t first = lo == -1 ? 1 : std::max(lo, 0);
        // A hi of -1 means the last tile, and a larger hi is cut to the last index.
        const int32_t last =
            hi == -1 ? library->getTileCount() - 1 : std::clamp(hi, 0, library->getTileCount() - 1);
        // All four orientations are tried, since both mirrors are allowed; the first index with
        // any match wins.
        for (int32_t i = first; i <= last && expected.isNotFound(); ++i)
            for (const TTileOrientation& o : tmtest::kAllOrientations)
                if (library->getTile(i)->matches(probe, o)) {
                    expected = TTileReference(uint16_t(i), o);
                    break;
                }
        ASSERT_EQ(library->findMatchingTile(probe, lo, hi), expected) << "step " << step;
    }
}

TEST(TTileLibrary, arrangedSheetsMergingAndPlacing) {
    std::mt19937 random(41);
    // With 256 colours the 3 x 2 tiles are unlikely to equal one another, so each sheet position
    // maps back to a single tile.
    auto library = librarytest::randomLibrary(random, 9, 3, 2, false, 256);
    // An arranged sheet holding tiles 1..8 in another order.
    auto shuffled = std::make_shared<TTileLibrary>();
    shuffled->initialize(3, 2, false);
    const std::vector<int32_t> order{5, 2, 8, 1, 7, 3, 6, 4};
    for (int32_t i : order)
        shuffled->addTile(*library->getTile(i));
    qv::TRGBTable8 table{};
    std::unique_ptr<TFrame> colours, alphas;
    // Four tiles per line makes a sheet of 3 lines holding shuffled's 9 tiles.
    shuffled->createTileFrames(table, qv::TByteArray8{}, colours, alphas, 4);
    const std::map<int32_t, int32_t> arranged = library->getArrangedTileIndices(*colours, nullptr);
    for (size_t k = 0; k < order.size(); ++k)
        EXPECT_EQ(arranged.at(order[k]), int32_t(k + 1)) << "tile " << order[k];

    // append takes every tile (tile 0 too); include only the ones not held.
    auto merged = std::make_shared<TTileLibrary>();
    merged->initialize(3, 2, false);
    merged->append(*shuffled);
    // Appending adds shuffled's 9 tiles, its tile 0 included, after merged's own tile 0.
    EXPECT_EQ(merged->getTileCount(), 1 + 9);
    // Every tile of the library is already held, its tile 0 as the empty tile, so none is added
    // and 0 is returned.
    EXPECT_EQ(merged->include(*library), 0);
    EXPECT_EQ(merged->getTileCount(), 10) << "every tile of the library is held already";
    // place puts the other's tiles at their own indexes and keeps the rest.
    auto placed = std::make_shared<TTileLibrary>();
    placed->initialize(3, 2, false);
    placed->place(*library);
    EXPECT_TRUE(placed->covers(*library));
    // Placing leaves no extra tiles: the count equals the library's own.
    EXPECT_EQ(placed->getTileCount(), library->getTileCount());
    // Merged holds its tiles in shuffled order, which placed does not cover.
    EXPECT_FALSE(placed->covers(*merged));
}
