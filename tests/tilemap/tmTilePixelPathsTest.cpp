// The pixel paths every tile-map update runs through many thousand times
// per stroke (placing, reloading and hashing tiles, rendering maps with and
// without a tile filter, propagating a stroke's changed tiles), each held
// against a pixel-by-pixel reference written from what the routine is for.

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "core/apBooleanMap.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "support/qvSettingsFolderTest.h"
#include "tilemap/tmTestTiles.h"
#include "tilemap/tmTileMapEngine.h"

namespace tilePixelPathsTest {

using namespace qv;

// Flattens a frame row by row into one byte per pixel, so pixel (x, y) sits at y * width + x.
// Tests use it to snapshot a frame before an operation and compare it afterwards, or to feed a
// CRC.
std::vector<uint8_t> framePixels(const TFrame& frame) {
    std::vector<uint8_t> bytes;
    for (int32_t y = 0; y < frame.getHeight(); ++y)
        for (int32_t x = 0; x < frame.getWidth(); ++x)
            bytes.push_back(frame.getPixel(x, y));
    return bytes;
}

// Computes zlib's CRC-32 of the bytes, starting from zlib's initial value 0. This is the reference
// each tile hash must match.
uint32_t zlibCrcOf(const std::vector<uint8_t>& bytes) {
    return static_cast<uint32_t>(::crc32(0L, bytes.data(), static_cast<uInt>(bytes.size())));
}

// Tile widths the copy routines treat alike and apart: odd ones, and the
// byte-multiple widths with fixed-length row copies.
constexpr int32_t kWidths[] = {1, 3, 5, 7, 8, 12, 16, 24, 32, 40};

// Every hash of the tile is zlib's CRC-32 of its bytes as shown.
void expectHashesOfShownBytes(TTile& tile) {
    // Runs through every orientation in tmtest::kAllOrientations. The byte order each orientation
    // shows comes from tmtest::hashInput, so a reload that leaves any one hash stale fails here.
    for (const TTileOrientation& o : tmtest::kAllOrientations)
        ASSERT_EQ(static_cast<uint32_t>(tile.getHash(o)), zlibCrcOf(tmtest::hashInput(tile, o)));
}

TEST(TTilePixelPaths, placeAndReloadEqualThePixelReferenceInEveryOrientation) {
    // A fixed seed makes every round, and any failure in it, reproducible.
    std::mt19937 random(1174);
    for (int round = 0; round < 400; ++round) {
        // Width comes from kWidths and height from 1 to 20. The frame is 0 to 8 pixels larger on
        // each axis, so the block can sit at an offset with pixels around it left to check.
        const int32_t w = kWidths[random() % std::size(kWidths)];
        const int32_t h = 1 + int32_t(random() % 20);
        const bool alpha = random() % 2 == 0;
        const int32_t fw = w + int32_t(random() % 9), fh = h + int32_t(random() % 9);
        TTile tile(w, h, alpha);
        tmtest::randomize(tile, random, 4);
        auto colours = tmtest::makeFrame(fw, fh);
        auto alphas = tmtest::makeFrame(fw, fh);
        tmtest::randomize(*colours, random, 4);
        tmtest::randomize(*alphas, random, 4);
        const TTileOrientation o = tmtest::kAllOrientations[random() % 4];
        // fw is at least w and fh at least h, so each modulus is at least 1 and the block always
        // fits. With w 5 and fw 9, x ranges over 0..4.
        const TPoint at{int32_t(random() % uint32_t(fw - w + 1)), int32_t(random() % uint32_t(fh - h + 1))};

        // Placing: the block shows the tile, every other pixel stays.
        const std::vector<uint8_t> colourBefore = framePixels(*colours), alphaBefore = framePixels(*alphas);
        // A tile without alpha gets nullptr for the alpha frame. The check below then expects the
        // alpha frame to be unchanged everywhere.
        tile.placeData(*colours, alpha ? alphas.get() : nullptr, at, o, nullptr);
        for (int32_t y = 0; y < fh; ++y)
            for (int32_t x = 0; x < fw; ++x) {
                // inBlock marks the w x h rectangle starting at `at`. Every pixel outside it must
                // equal the snapshot taken before placing.
                const bool inBlock = x >= at.x && x < at.x + w && y >= at.y && y < at.y + h;
                // k indexes the snapshots in the order framePixels wrote them.
                const size_t k = size_t(y) * size_t(fw) + size_t(x);
                ASSERT_EQ(colours->getPixel(x, y),
                          inBlock ? tmtest::shownPixel(tile.getColorFrame(), o, x - at.x, y - at.y)
                                  : colourBefore[k]);
                // Alpha may change only inside the block, and only when the tile has an alpha
                // plane.
                ASSERT_EQ(alphas->getPixel(x, y),
                          inBlock && alpha ? tmtest::shownPixel(*tile.getAlphaFrame(), o, x - at.x, y - at.y)
                                           : alphaBefore[k]);
            }

        // Reloading a block that shows the tile changes nothing.
        TTile same(tile);
        // Reloading from the very frames it was placed into must return false. It must also leave
        // the copy matching the original tile.
        ASSERT_FALSE(same.updateData(*colours, alpha ? alphas.get() : nullptr, at, o));
        ASSERT_TRUE(same.matches(tile));

        // Reloading a changed block: tile pixel (sx, sy) becomes block pixel (x, y).
        tmtest::randomize(*colours, random, 4);
        tmtest::randomize(*alphas, random, 4);
        TTile reloaded(tile);
        // changed is updateData's return. It is checked below against whether any reloaded pixel
        // really differs from the original tile.
        const bool changed = reloaded.updateData(*colours, alpha ? alphas.get() : nullptr, at, o);
        bool differs = false;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                // Block pixel (x, y) maps to tile pixel (sx, sy) by mirroring each axis. With w 5
                // and mirrorX, block column 0 lands in tile column 4.
                const int32_t sx = o.mirrorX ? w - 1 - x : x, sy = o.mirrorY ? h - 1 - y : y;
                const uint8_t colour = colours->getPixel(at.x + x, at.y + y);
                // differs collects whether the new block disagrees with the old tile anywhere, in
                // colour or, for alpha tiles, in alpha.
                differs = differs || tile.getColorFrame().getPixel(sx, sy) != colour;
                ASSERT_EQ(reloaded.getColorFrame().getPixel(sx, sy), colour);
                if (alpha) {
                    const uint8_t a = alphas->getPixel(at.x + x, at.y + y);
                    differs = differs || tile.getAlphaFrame()->getPixel(sx, sy) != a;
                    ASSERT_EQ(reloaded.getAlphaFrame()->getPixel(sx, sy), a);
                }
            }
        // updateData must report a change exactly when at least one pixel changed.
        ASSERT_EQ(changed, differs);
        // The hashes must follow the reloaded pixels in every orientation.
        expectHashesOfShownBytes(reloaded);

        // A masked reload takes exactly the marked block pixels.
        TBooleanMap mask;
        // The mask covers the whole frame, so it is read at frame coordinates, not tile
        // coordinates.
        ASSERT_TRUE(mask.resize(fw, fh, false));
        // Each frame pixel is marked with probability one in three.
        for (int32_t y = 0; y < fh; ++y)
            for (int32_t x = 0; x < fw; ++x)
                if (random() % 3 == 0) mask.setValue(x, y);
        tmtest::randomize(*colours, random, 4);
        tmtest::randomize(*alphas, random, 4);
        // masked starts as a copy of the original tile, so every unmarked pixel must keep the
        // original value.
        TTile masked(tile);
        masked.updateData(*colours, alpha ? alphas.get() : nullptr, at, o, mask);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const int32_t sx = o.mirrorX ? w - 1 - x : x, sy = o.mirrorY ? h - 1 - y : y;
                // The mark is read at the block pixel's frame position. The result is checked at
                // the mirrored tile pixel.
                const bool set = mask.getValue(at.x + x, at.y + y);
                ASSERT_EQ(masked.getColorFrame().getPixel(sx, sy),
                          set ? colours->getPixel(at.x + x, at.y + y)
                              : tile.getColorFrame().getPixel(sx, sy));
                if (alpha) {
                    ASSERT_EQ(masked.getAlphaFrame()->getPixel(sx, sy),
                              set ? alphas->getPixel(at.x + x, at.y + y)
                                  : tile.getAlphaFrame()->getPixel(sx, sy));
                }
            }
        // A masked reload must refresh the hashes just as a full reload does.
        expectHashesOfShownBytes(masked);
    }
}

// The alpha frame is 4 x 4 while the block starts at (8, 4), so no block pixel has an alpha
// source.
TEST(TTilePixelPaths, anAlphaPlaneTooSmallForTheBlockReadsAsTransparent) {
    std::mt19937 random(31);
    // The same situation is run once through the unmasked reload and once through the masked one.
    for (const bool masked : {false, true}) {
        TTile tile(8, 4, true);
        tmtest::randomize(tile, random, 5);
        // Alpha starts at 9, so a reload that reads transparency as 0 is a real change. That is
        // why the unmasked call must return true.
        tile.getAlphaFrame()->fill(9);
        auto colours = tmtest::makeFrame(16, 8);
        tmtest::randomize(*colours, random, 5);
        auto alphas = tmtest::makeFrame(4, 4, 200); // the block at (8, 4) lies outside it
        TBooleanMap mask;
        ASSERT_TRUE(mask.resize(16, 8, false));
        // fill marks every pixel, so the masked reload takes the whole block, just like the
        // unmasked one.
        mask.fill();
        // Orientation {true, false} mirrors only horizontally, as the colour check below shows:
        // block column x lands in tile column 7 - x.
        if (masked)
            tile.updateData(*colours, alphas.get(), {8, 4}, {true, false}, mask);
        else
            EXPECT_TRUE(tile.updateData(*colours, alphas.get(), {8, 4}, {true, false}));
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 8; ++x) {
                // Every alpha pixel of the tile must read as 0.
                EXPECT_EQ(tile.getAlphaFrame()->getPixel(x, y), 0);
                EXPECT_EQ(tile.getColorFrame().getPixel(7 - x, y), colours->getPixel(8 + x, 4 + y));
            }
        // Placing into those frames leaves the alpha plane alone.
        tile.placeData(*colours, alphas.get(), {8, 4}, {}, nullptr);
        // All 16 alpha bytes must still be the 200 they were made with.
        EXPECT_EQ(framePixels(*alphas), std::vector<uint8_t>(16, 200));
    }
}

// ---------------------------------------------------------------------------
// Maps

class TTileMapPixelPaths : public qvtest::TSettingsFolderTest {
protected:
    // The event queue is created after the settings folder is set up.
    void SetUp() override {
        TSettingsFolderTest::SetUp();
        createAppEventQueue();
    }
    void TearDown() override {
        // The project is released first, so it is destroyed while the event queue still exists.
        // The base class is torn down last.
        FProject.reset();
        freeAppEventQueue();
        TSettingsFolderTest::TearDown();
    }

    // cols x rows cells of tw x th pixels, frames frames, tiles random tiles
    // (tile 0 stays empty), mirrors allowed; every cell random, some beyond
    // the library.
    void makeProject(std::mt19937& random, int32_t cols, int32_t rows, int32_t tw, int32_t th, int32_t tiles,
                     int32_t frames) {
        FProject = std::make_unique<TProject>();
        // The canvas is exactly cols x rows cells of tw x th pixels, so every pixel belongs to
        // exactly one cell.
        ASSERT_TRUE(FProject->setSize(cols * tw, rows * th, frames));
        FProject->projectType = TProjectType::ptTileMap;
        ASSERT_TRUE(FProject->initTileMappingEnine(tw, th));
        // Both mirrors are enabled so cells may use all four orientations.
        engine().setMirrorX(true);
        engine().setMirrorY(true);
        // Tiles are added with t running from 1, and each gets random pixels; the library's own
        // tile 0 is left untouched.
        for (int32_t t = 1; t <= tiles; ++t) {
            auto tile = std::make_unique<TTile>(tw, th, false);
            tmtest::randomize(*tile, random, 6);
            ASSERT_TRUE(lib().addTile(tile));
        }
        for (int32_t f = 1; f <= frames; ++f)
            for (int32_t y = 0; y < rows; ++y)
                for (int32_t x = 0; x < cols; ++x) {
                    // random() % (tiles + 3) yields 0..tiles + 2. With tiles 3, for example, cells
                    // get indexes 0..5.
                    const int32_t index =
                        int32_t(random() % uint32_t(tiles + 3)); // up to two beyond the count
                    // Frames are numbered from 1, on both the map side and the frame side.
                    map(f).setTile(x, y, index, tmtest::kAllOrientations[random() % 4]);
                }
    }
    TTileMapEngine& engine() { return *FProject->getTileMapEngine(); }
    ITileLibrary& lib() { return engine().getTileLibrary(); }
    std::string layerId() { return FProject->getActiveLayerId(); }
    // Returns indexed-colour frame f of the active layer, the frame the maps render into.
    TFrame& frame(int32_t f) {
        return *FProject->getLayerStack().getActiveLayer()->getFramePlanes()->getFrame(
            TFrameContainerType::fctIndexedColor, f);
    }
    TTileMap& map(int32_t f) { return *engine().getTileMap(layerId(), f); }

    // The pixel a cell shows: its tile (tile 0 for an index beyond the
    // library) as its orientation shows it.
    uint8_t shownByMap(int32_t f, int32_t px, int32_t py) {
        // A pixel's cell is (px / tw, py / th) and its place inside the cell is (px % tw, py %
        // th). With tw 5, px 12 falls in cell column 2 at column 2.
        const int32_t tw = engine().getTileWidth(), th = engine().getTileHeight();
        const TTileReference cell = *map(f).getTile(px / tw, py / th);
        // An index at or beyond the tile count shows tile 0 in the default orientation, whatever
        // orientation the cell stores.
        const bool known = cell.tileIndex < lib().getTileCount();
        const TTile& tile = *lib().getTile(known ? cell.tileIndex : 0);
        return tmtest::shownPixel(tile.getColorFrame(), known ? cell.orientation : TTileOrientation(),
                                  px % tw, py % th);
    }

    std::unique_ptr<TProject> FProject;
};

TEST_F(TTileMapPixelPaths, wholeAndFilteredRendersEqualThePixelReference) {
    std::mt19937 random(116);
    for (int round = 0; round < 12; ++round) {
        // Each round picks the tile width from kWidths, a height of 1 to 12, and 1 to 9 cells on
        // each axis, over two frames.
        const int32_t tw = kWidths[random() % std::size(kWidths)], th = 1 + int32_t(random() % 12);
        const int32_t cols = 1 + int32_t(random() % 9), rows = 1 + int32_t(random() % 9), frames = 2;
        const int32_t tiles = 1 + int32_t(random() % 12);
        makeProject(random, cols, rows, tw, th, tiles, frames);
        // The full render must set every pixel of every frame to what its cell shows.
        engine().renderMaps(false);
        for (int32_t f = 1; f <= frames; ++f)
            for (int32_t y = 0; y < rows * th; ++y)
                for (int32_t x = 0; x < cols * tw; ++x)
                    ASSERT_EQ(frame(f).getPixel(x, y), shownByMap(f, x, y)) << x << ":" << y;

        // A filter draws the cells of its tiles (an index beyond the library
        // draws tile 0) and no other pixel.
        TTileIndexSet chosen;
        // The array is sized kMaxTileCount + 1 so it can be indexed by any index a cell holds,
        // including those beyond the library.
        std::vector<bool> isChosen(size_t(kMaxTileCount) + 1, false);
        // Candidates cover 0..tiles + 2, the same range the cells use. Each is chosen with
        // probability one in three.
        for (int32_t i = 0; i <= tiles + 2; ++i)
            if (random() % 3 == 0) {
                chosen.include(i);
                isChosen[size_t(i)] = true;
            }
        // The frames are overwritten with random values first, so pixels the filter must leave
        // alone stand out from rendered ones.
        for (int32_t f = 1; f <= frames; ++f)
            tmtest::randomize(frame(f), random, 250);
        std::vector<std::vector<uint8_t>> before;
        for (int32_t f = 1; f <= frames; ++f)
            before.push_back(framePixels(frame(f)));
        engine().renderMaps(chosen, false);
        for (int32_t f = 1; f <= frames; ++f)
            for (int32_t y = 0; y < rows * th; ++y)
                for (int32_t x = 0; x < cols * tw; ++x) {
                    // Whether a cell is drawn depends on its stored index. An index beyond the
                    // library is drawn, as tile 0, only when that index itself was chosen;
                    // choosing 0 does not draw it.
                    const bool drawn = isChosen[map(f).getTile(x / tw, y / th)->tileIndex];
                    ASSERT_EQ(frame(f).getPixel(x, y),
                              drawn ? shownByMap(f, x, y) : before[size_t(f - 1)][size_t(y * cols * tw + x)])
                        << x << ":" << y;
                }
    }
}

TEST_F(TTileMapPixelPaths, propagationEqualsThePixelReferenceOverRandomStrokes) {
    std::mt19937 random(1112);
    // Tile widths whose cells start on whole bytes of the change map, and others.
    const int32_t sizes[][2] = {{8, 8}, {16, 16}, {16, 4}, {12, 6}, {5, 7}, {24, 3}};
    for (int round = 0; round < 24; ++round) {
        // The six size pairs take turns, each used in four of the 24 rounds.
        const int32_t tw = sizes[round % 6][0], th = sizes[round % 6][1];
        // The map always has at least 2 x 2 cells.
        const int32_t cols = 2 + int32_t(random() % 8), rows = 2 + int32_t(random() % 8);
        const int32_t tiles = 1 + int32_t(random() % 5);
        makeProject(random, cols, rows, tw, th, tiles, 1);
        engine().renderMaps(false);
        TFrame& canvas = frame(1);
        const int32_t width = cols * tw, height = rows * th;

        // A stroke: random pixels in a random rectangle, painted and marked.
        TBooleanMap& changes = FProject->getModificationMap();
        // Cleared so the only marks are the ones this round sets.
        changes.clear();
        // left and top lie inside the canvas, and the width and height stop at its edge. With
        // width 40 and left 35, the rectangle is 1 to 5 pixels wide.
        const int32_t left = int32_t(random() % uint32_t(width)), top = int32_t(random() % uint32_t(height));
        const TRectangle area =
            TRectangle::fromValues(left, top, 1 + int32_t(random() % uint32_t(width - left)),
                                   1 + int32_t(random() % uint32_t(height - top)));
        for (int32_t y = area.top; y < area.top + area.height; ++y)
            for (int32_t x = area.left; x < area.left + area.width; ++x)
                if (random() % 4 == 0) {
                    // Painted values are 100..149. A pixel is marked even when the new value
                    // equals the old one.
                    canvas.setPixel(x, y, uint8_t(100 + random() % 50));
                    changes.setValue(x, y);
                }
        // Marks outside the cells of the stroke (left by earlier work) are
        // kept wherever the propagation adds its own.
        const TRectangle cellArea =
            TRectangle::fromDots(area.left / tw, area.top / th, (area.left + area.width - 1) / tw,
                                 (area.top + area.height - 1) / th);
        // cellArea spans the cells holding the stroke's first and last pixels. With tw 8, left 5
        // and width 12, pixels 5..16 give cells 0..2. About one pixel in five outside those cells
        // is marked.
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                if (!cellArea.isInArea(x / tw, y / th) && random() % 5 == 0) changes.setValue(x, y);

        // The reference: every changed cell of the area (row by row, the
        // later cell winning) brings its pixels into one copy of its tile
        // through its orientation and adds its marks, in cell space, to the
        // tile's mask; then every cell of a changed tile shows that copy
        // and takes the mask into the changes.
        std::map<int32_t, std::unique_ptr<TTile>> merged;
        // Each tile's mask is indexed v * tw + u in cell space, so it does not depend on
        // orientation.
        std::map<int32_t, std::vector<bool>> masks;
        for (int32_t cy = cellArea.top; cy < cellArea.top + cellArea.height; ++cy)
            for (int32_t cx = cellArea.left; cx < cellArea.left + cellArea.width; ++cx) {
                // Cells are visited row by row, so the later cell's pixel wins when two cells of
                // one tile write the same tile pixel.
                const TTileReference cell = *map(1).getTile(cx, cy);
                // Tile 0 and indexes beyond the library never feed a tile copy.
                if (cell.tileIndex == 0 || cell.tileIndex >= lib().getTileCount()) continue;
                bool touched = false;
                for (int32_t v = 0; v < th; ++v)
                    for (int32_t u = 0; u < tw; ++u)
                        touched = touched || changes.getValue(cx * tw + u, cy * th + v);
                // A cell takes part only if at least one of its own pixels is marked.
                if (!touched) continue;
                auto& copy = merged[cell.tileIndex];
                // The first changed cell of a tile copies the library tile. Later cells of the
                // same tile write into that same copy.
                if (!copy) copy = std::make_unique<TTile>(*lib().getTile(cell.tileIndex));
                auto& mask = masks[cell.tileIndex];
                // The resize keeps the marks already added by an earlier cell of the same tile.
                mask.resize(size_t(tw * th), false);
                for (int32_t v = 0; v < th; ++v)
                    for (int32_t u = 0; u < tw; ++u)
                        if (changes.getValue(cx * tw + u, cy * th + v)) {
                            mask[size_t(v * tw + u)] = true;
                            // The cell's orientation maps its pixel back to the tile pixel it
                            // shows, as in the reload checks above.
                            const int32_t su = cell.orientation.mirrorX ? tw - 1 - u : u;
                            const int32_t sv = cell.orientation.mirrorY ? th - 1 - v : v;
                            copy->getColorFrame().setPixel(su, sv, canvas.getPixel(cx * tw + u, cy * th + v));
                        }
            }
        // The expected canvas starts as the painted canvas, so cells of unchanged tiles keep their
        // pixels.
        std::vector<uint8_t> expectedPixels = framePixels(canvas);
        // The expected marks start as all current marks, the extra ones included, so none may be
        // lost.
        std::vector<bool> expectedChanges(size_t(width) * size_t(height));
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                expectedChanges[size_t(y * width + x)] = changes.getValue(x, y);
        TRectangle expectedArea = TRectangle::emptyRectangle();
        // Every cell of the whole map holding a changed tile is rewritten, even outside the
        // stroke's cells. Its rectangle joins the expected area.
        for (int32_t cy = 0; cy < rows; ++cy)
            for (int32_t cx = 0; cx < cols; ++cx) {
                const TTileReference cell = *map(1).getTile(cx, cy);
                const auto found = merged.find(cell.tileIndex);
                if (found == merged.end()) continue;
                expectedArea.include(TRectangle::fromValues(cx * tw, cy * th, tw, th));
                for (int32_t v = 0; v < th; ++v)
                    for (int32_t u = 0; u < tw; ++u) {
                        const size_t k = size_t((cy * th + v) * width + cx * tw + u);
                        expectedPixels[k] =
                            tmtest::shownPixel(found->second->getColorFrame(), cell.orientation, u, v);
                        // Each such cell gets the tile's mask at the same cell positions, whatever
                        // its orientation.
                        if (masks[cell.tileIndex][size_t(v * tw + u)]) expectedChanges[k] = true;
                    }
            }

        engine().propagateCanvasChanges(area, FProject->getSizeAsRectangle(), &changes, layerId(), 1);
        ASSERT_EQ(framePixels(canvas), expectedPixels) << "round " << round;
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                ASSERT_EQ(changes.getValue(x, y), bool(expectedChanges[size_t(y * width + x)]))
                    << "round " << round << " at " << x << ":" << y;
        // The propagated area must be the union of all rewritten cells. It stays empty when no
        // tile changed.
        ASSERT_EQ(engine().getPropagatedArea(), expectedArea) << "round " << round;
        // The marks set byte-wise are cleared like any other.
        changes.clear();
        // After clear, the map must report itself empty.
        ASSERT_TRUE(changes.isEmpty());
    }
}

} // namespace tilePixelPathsTest
