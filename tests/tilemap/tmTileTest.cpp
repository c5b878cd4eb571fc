/*
 * Tests the tile type: how a tile reference packs an index and two mirror flags, and how a tile's
 * hash is the zlib CRC-32 of its colour rows followed by its alpha rows as shown through an
 * orientation. Further tests place a tile into a larger frame through an orientation, compare and
 * reload it, find a block's orientation, apply a masked update, turn a tile by a quarter, and
 * check emptiness and assignment. Random tests use seeded std::mt19937 generators, so each run
 * sees the same tiles.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>

#include "core/apBooleanMap.h"
#include "tilemap/tmTestTiles.h"
#include "tilemap/tmTile.h"

using qv::TFrame;
using qv::TTile;
using qv::TTileOrientation;
using qv::TTileReference;

namespace tiletest {

// Runs zlib's crc32 from its start value 0 over the whole buffer, giving the value that tile
// hashes are compared against.
uint32_t zlibCrc(const std::vector<uint8_t>& bytes) {
    return static_cast<uint32_t>(::crc32(0L, bytes.data(), static_cast<uInt>(bytes.size())));
}

} // namespace tiletest

TEST(TTileReference, packsIndexAndMirrorsAndNamesNotFound) {
    // The packed form keeps the index in the low 16 bits, the X mirror from bit 16 and the Y
    // mirror from bit 24: index 0x1234 with mirrorX packs to 0x00011234, and 0x01000005 unpacks to
    // index 5 with only mirrorY set.
    const TTileReference reference(0x1234, TTileOrientation(true, false));
    EXPECT_EQ(reference.toPacked(), 0x00011234u);
    EXPECT_EQ(TTileReference::fromPacked(0x01000005u), TTileReference(5, TTileOrientation(false, true)));
    // The not-found reference is index 65535 with no mirror; the same index with a mirror flag set
    // is an ordinary reference.
    EXPECT_EQ(TTileReference::notFound().toPacked(), 0xFFFFu);
    EXPECT_TRUE(TTileReference::notFound().isNotFound());
    EXPECT_FALSE(TTileReference(65535, TTileOrientation(true, false)).isNotFound());
    // Stored flag bytes other than 0 and 1 read as set and are written back as 1.
    const uint8_t stored[4] = {7, 0, 0x80, 2};
    // The first two stored bytes give index 7 and each later byte one mirror flag, so {7, 0, 0x80,
    // 2} reads as index 7 with both mirrors set.
    uint8_t written[4] = {};
    TTileReference::fromBytes(stored).toBytes(written);
    EXPECT_EQ(std::vector<uint8_t>(written, written + 4), (std::vector<uint8_t>{7, 0, 1, 1}));
}

TEST(TTile, hashCoversColourThenAlphaRowsAsShownAndEqualsZlib) {
    // A 2 x 1 tile with alpha: colours 1, 2 and alphas 255, 0 make the hash input {1, 2, 255, 0};
    // mirrored in X each row is reversed, giving {2, 1, 0, 255}.
    TTile tile(2, 1, true);
    tile.getColorFrame().setPixel(0, 0, 1);
    tile.getColorFrame().setPixel(1, 0, 2);
    tile.getAlphaFrame()->setPixel(0, 0, 255);
    tile.getAlphaFrame()->setPixel(1, 0, 0);
    // The frames were edited directly, so the hashes are reset before any is read.
    tile.resetHashes();
    EXPECT_EQ(tmtest::hashInput(tile, {}), (std::vector<uint8_t>{1, 2, 255, 0}));
    EXPECT_EQ(tmtest::hashInput(tile, {true, false}), (std::vector<uint8_t>{2, 1, 0, 255}));
    EXPECT_EQ(static_cast<uint32_t>(tile.getHash()), tiletest::zlibCrc({1, 2, 255, 0}));
    EXPECT_EQ(static_cast<uint32_t>(tile.getHash({true, false})), tiletest::zlibCrc({2, 1, 0, 255}));

    // Without an alpha frame only the colour rows are hashed, so the input is just {1, 2}.
    TTile plain(2, 1, false);
    plain.getColorFrame().setPixel(0, 0, 1);
    plain.getColorFrame().setPixel(1, 0, 2);
    plain.resetHashes();
    EXPECT_EQ(static_cast<uint32_t>(plain.getHash()), tiletest::zlibCrc({1, 2}));
}

TEST(TTile, hashOfEveryOrientationEqualsTheHashOfAMirroredCopy) {
    std::mt19937 random(11);
    for (int round = 0; round < 200; ++round) {
        // Sizes run from 1 to 9 in each direction and even rounds carry an alpha frame, so
        // one-pixel rows and columns and both frame layouts are covered.
        const int32_t w = 1 + int32_t(random() % 9), h = 1 + int32_t(random() % 9);
        TTile tile(w, h, round % 2 == 0);
        tmtest::randomize(tile, random, 4);
        for (const TTileOrientation& o : tmtest::kAllOrientations) {
            // Each copy is really mirrored; its plain hash must equal the original's hash taken
            // through the same orientation, and that hash must be the CRC-32 of the helper's
            // reading of the shown pixels.
            TTile copy(tile);
            copy.applyOrientation(o);
            copy.resetHashes();
            ASSERT_EQ(tile.getHash(o), copy.getHash());
            ASSERT_EQ(static_cast<uint32_t>(tile.getHash(o)), tiletest::zlibCrc(tmtest::hashInput(tile, o)));
        }
    }
}

TEST(TTile, oneRowOrColumnHashesAlikeWithTheMirrorAcrossIt) {
    std::mt19937 random(5);
    // Mirroring a 7 x 1 row in Y, or a 1 x 7 column in X, leaves its pixels where they are, so
    // those hashes match; for the pixels seed 5 gives, the other mirror reverses the line into a
    // different sequence and changes the hash.
    TTile row(7, 1, true), column(1, 7, false);
    tmtest::randomize(row, random, 200);
    tmtest::randomize(column, random, 200);
    EXPECT_EQ(row.getHash(), row.getHash({false, true}));
    EXPECT_NE(row.getHash(), row.getHash({true, false}));
    EXPECT_EQ(column.getHash(), column.getHash({true, false}));
    EXPECT_NE(column.getHash(), column.getHash({false, true}));
}

TEST(TTile, placedDataComparesEqualInItsOwnOrientation) {
    std::mt19937 random(3);
    for (int round = 0; round < 300; ++round) {
        const int32_t w = 1 + int32_t(random() % 6), h = 1 + int32_t(random() % 6);
        const bool alpha = random() % 2 == 0;
        TTile tile(w, h, alpha);
        tmtest::randomize(tile, random, 3);
        auto colours = tmtest::makeFrame(20, 20);
        auto alphas = tmtest::makeFrame(20, 20);
        tmtest::randomize(*colours, random, 3);
        const TTileOrientation o = tmtest::kAllOrientations[random() % 4];
        // The offset runs from 0 to 20 - w and 0 to 20 - h, so the block always lies inside the 20
        // x 20 frames: for w = 6, random() % 15 gives 0 to 14, and 14 + 6 = 20.
        const qv::TPoint at{int32_t(random() % uint32_t(21 - w)), int32_t(random() % uint32_t(21 - h))};
        // The tile's colours, and its alphas when it has them, are written into the frames at the
        // offset as the orientation shows them; the last argument is left null here.
        tile.placeData(*colours, alpha ? alphas.get() : nullptr, at, o, nullptr);
        // The block shows the tile pixel by pixel as the geometry says.
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                ASSERT_EQ(colours->getPixel(at.x + x, at.y + y),
                          tmtest::shownPixel(tile.getColorFrame(), o, x, y));
        ASSERT_TRUE(tile.compareData(*colours, alpha ? alphas.get() : nullptr, at, o));
        TTileOrientation found;
        // With only three pixel values small tiles are often symmetric, so the orientation found
        // can differ from the one used to place the data.
        ASSERT_TRUE(tile.determineOrientation(*colours, alpha ? alphas.get() : nullptr, at, found));
        // The first orientation tried that shows the same pixels.
        for (const TTileOrientation& earlier : tmtest::kAllOrientations) {
            if (earlier == found) break;
            ASSERT_FALSE(tile.compareData(*colours, alpha ? alphas.get() : nullptr, at, earlier));
        }
        // Loading the block back through the orientation gives the tile.
        TTile loaded(w, h, alpha);
        // Reading the block through the same orientation undoes the mirroring, so a fresh tile
        // ends with the same pixels, alphas included when present.
        loaded.updateData(*colours, alpha ? alphas.get() : nullptr, at, o);
        ASSERT_TRUE(loaded.matches(tile));
    }
}

TEST(TTile, determineOrientationPrefersNoMirrorAndLeavesBothFlagsWhenNothingMatches) {
    // Columns 0 and 2 are equal in each row, so mirroring in X shows the same picture.
    TTile symmetric(3, 2, false);
    for (int32_t y = 0; y < 2; ++y) {
        symmetric.getColorFrame().setPixel(0, y, uint8_t(5 + y));
        symmetric.getColorFrame().setPixel(1, y, 9);
        symmetric.getColorFrame().setPixel(2, y, uint8_t(5 + y));
    }
    auto canvas = tmtest::makeFrame(3, 2);
    // The data is placed mirrored in X, yet the picture is symmetric, so the unmirrored
    // orientation matches too and is the one reported, replacing the both-mirrors value set
    // beforehand.
    symmetric.placeData(*canvas, nullptr, {0, 0}, {true, false}, nullptr);
    TTileOrientation o(true, true);
    EXPECT_TRUE(symmetric.determineOrientation(*canvas, nullptr, {0, 0}, o));
    EXPECT_EQ(o, TTileOrientation());

    // The middle column held 9 in both rows and no mirror moves it to another column, so once (1,
    // 1) is 3 no orientation matches.
    canvas->setPixel(1, 1, 3);
    // On a miss the result is false and the output holds both mirror flags, even though it held no
    // mirror before the call.
    EXPECT_FALSE(symmetric.determineOrientation(*canvas, nullptr, {0, 0}, o));
    EXPECT_EQ(o, TTileOrientation(true, true));
}

TEST(TTile, updateDataOnAnEqualBlockChangesNothingAndKeepsTheHashes) {
    std::mt19937 random(8);
    TTile tile(4, 4, true);
    tmtest::randomize(tile, random, 50);
    auto colours = tmtest::makeFrame(8, 8), alphas = tmtest::makeFrame(8, 8);
    // The 4 x 4 tile at (4, 2) covers x 4 to 7 and y 2 to 5 of the 8 x 8 frames.
    tile.placeData(*colours, alphas.get(), {4, 2}, {false, true}, nullptr);
    const int32_t hash = tile.getHash();
    // The duplicate flag serves as a marker here: updateData is expected to clear it only when the
    // pixels really change.
    tile.setDuplicateFlagValid(true);
    EXPECT_FALSE(tile.updateData(*colours, alphas.get(), {4, 2}, {false, true}));
    EXPECT_TRUE(tile.getDuplicateFlagValid()) << "the cached hashes were dropped";
    // Pixel (5, 3) lies inside the block; the uint8_t cast wraps 255 to 0, so the value always
    // changes.
    colours->setPixel(5, 3, uint8_t(colours->getPixel(5, 3) + 1));
    // A real change returns true, clears the duplicate flag and yields a new hash.
    EXPECT_TRUE(tile.updateData(*colours, alphas.get(), {4, 2}, {false, true}));
    EXPECT_FALSE(tile.getDuplicateFlagValid());
    EXPECT_NE(tile.getHash(), hash);
}

TEST(TTile, maskedUpdateReachesTheTileThroughTheOrientation) {
    std::mt19937 random(21);
    for (int round = 0; round < 100; ++round) {
        TTile tile(4, 3, false);
        tmtest::randomize(tile, random, 6);
        TTile before(tile);
        auto canvas = tmtest::makeFrame(10, 10);
        tmtest::randomize(*canvas, random, 6);
        qv::TBooleanMap mask;
        mask.resize(10, 10, false);
        for (int32_t y = 0; y < 10; ++y)
            for (int32_t x = 0; x < 10; ++x)
                if (random() % 3 == 0) mask.setValue(x, y);
        const TTileOrientation o = tmtest::kAllOrientations[random() % 4];
        // The block at (3, 5) covers x 3 to 6 and y 5 to 7 of the 10 x 10 canvas, and the mask is
        // read in those canvas coordinates.
        const qv::TPoint at{3, 5};
        // Only masked canvas pixels are taken, each into the tile pixel the orientation shows at
        // that place; all other tile pixels keep their values.
        tile.updateData(*canvas, nullptr, at, o, mask);
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < 4; ++x) {
                // Cell pixel (x, y) shows tile pixel (tx, ty).
                const int32_t tx = o.mirrorX ? 3 - x : x, ty = o.mirrorY ? 2 - y : y;
                // For example with mirrorX, cell x = 0 shows tile x = 3, so an unmasked cell there
                // expects the old tile pixel (3, y).
                const uint8_t expected = mask.getValue(at.x + x, at.y + y)
                                             ? canvas->getPixel(at.x + x, at.y + y)
                                             : before.getColorFrame().getPixel(tx, ty);
                ASSERT_EQ(tile.getColorFrame().getPixel(tx, ty), expected);
            }
    }
}

TEST(TTile, quarterTurnOfAnEightBySixteenTile) {
    std::mt19937 random(2);
    TTile tile(8, 16, true);
    tmtest::randomize(tile, random, 256);
    TTile old(tile);
    // A quarter turn swaps the sides: 8 x 16 becomes 16 x 8.
    tile.rotate(qv::TRotationMode::rm90);
    ASSERT_EQ(tile.getWidth(), 16);
    ASSERT_EQ(tile.getHeight(), 8);
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 8; ++x) {
            // Old pixel (x, y) moves to (y, 7 - x): the old top-left (0, 0) lands at (0, 7) and
            // the old top-right (7, 0) at (0, 0); the alpha frame turns with the colours.
            ASSERT_EQ(tile.getColorFrame().getPixel(y, 7 - x), old.getColorFrame().getPixel(x, y));
            ASSERT_EQ(tile.getAlphaFrame()->getPixel(y, 7 - x), old.getAlphaFrame()->getPixel(x, y));
        }
}

TEST(TTile, emptinessAndAssign) {
    TTile tile(3, 3, true);
    tile.getColorFrame().fill(9);
    EXPECT_TRUE(tile.isEmpty(0)) << "all alpha 0 is empty whatever the colours";
    // With alpha, emptiness follows the alphas alone: a single alpha of 1 makes the tile non-empty
    // even though every colour equals the value passed.
    tile.getAlphaFrame()->setPixel(2, 2, 1);
    EXPECT_FALSE(tile.isEmpty(9));
    TTile plain(3, 3, false);
    plain.getColorFrame().fill(4);
    // Without alpha a tile is empty only when every colour equals the value passed, so the fill
    // value 4 counts and 0 does not.
    EXPECT_TRUE(plain.isEmpty(4));
    EXPECT_FALSE(plain.isEmpty(0));

    plain.setCode(77);
    TTile target(3, 3, false);
    // A hash is computed first so the target holds cached state; assign then takes the code and
    // the pixels and leaves the duplicate flag invalid.
    target.getHash();
    target.assign(&plain);
    EXPECT_EQ(target.getCode(), 77);
    EXPECT_FALSE(target.getDuplicateFlagValid());
    EXPECT_TRUE(target.matches(plain));
}
