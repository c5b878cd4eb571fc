// The tile set window's geometry without widgets: the grid of the library,
// the hit test, the zoom steps of the window and of the enlarged tile view,
// and the memory of the last drawing that decides what is drawn again.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>

#include "tilemap/tmTileLibrary.h"
#include "tilemap/tmTileSetLayout.h"

namespace tileSetLayoutTest {

using qv::TFloatPoint;
using qv::TPoint;
using qv::TRectangle;
using qv::TTileSetGridLayout;
using qv::TTileSetRenderState;
using qv::TTileSetZoom;
using qv::TTileZoom;

TEST(TTileSetGridLayout, rowsColumnsAndCellsFollowTheLibrary) {
    struct TCase {
        int32_t tiles, fixed, available, columns, rows;
    };
    // 16 x 16 tiles at pixel size 1: a cell is 16 wide.
    const TCase cases[] = {
        {15, 7, 0, 7, 3},  {14, 7, 0, 7, 2},  {1, 7, 0, 7, 1},     {15, 0, 7 * 16 + 15, 7, 3},
        {15, 0, 5, 1, 15}, {15, 0, 0, 1, 15}, {20, 20, 16, 20, 1}, {16384, 0, 1600, 100, 164},
    };
    for (const TCase& c : cases) {
        const TTileSetGridLayout layout =
            TTileSetGridLayout::make(c.tiles, 16, 16, {1, 1}, c.fixed, c.available);
        EXPECT_EQ(layout.columns, c.columns) << c.tiles << " tiles, fixed " << c.fixed;
        EXPECT_EQ(layout.rows, c.rows) << c.tiles << " tiles, fixed " << c.fixed;
        EXPECT_EQ(layout.getBitmapWidth(), c.columns * 16);
        EXPECT_EQ(layout.getBitmapHeight(), c.rows * 16);
    }
    // Pixel size widens the cells: 8 x 4 tiles at 2 x 3 make 16 x 12 cells.
    const TTileSetGridLayout wide = TTileSetGridLayout::make(10, 8, 4, {2, 3}, 4, 0);
    EXPECT_EQ(wide.getCellArea(0), TRectangle::fromValues(0, 0, 16, 12));
    EXPECT_EQ(wide.getCellArea(5), TRectangle::fromValues(16, 12, 16, 12));
    EXPECT_EQ(wide.getCellArea(-1), TRectangle{});
}

TEST(TTileSetGridLayout, hitTestFindsTheTileUnderEveryPixelAndNoneElsewhere) {
    const TTileSetGridLayout layout = TTileSetGridLayout::make(15, 16, 16, {1, 1}, 7, 0);
    // Every pixel of the bitmap against the cell rectangles.
    for (int32_t y = 0; y < layout.getBitmapHeight(); ++y)
        for (int32_t x = 0; x < layout.getBitmapWidth(); ++x) {
            const TFloatPoint at = TFloatPoint::from(x + 0.5, y + 0.25);
            const int32_t index = layout.getTileIndexAt(at);
            ASSERT_GE(index, 0);
            EXPECT_TRUE(layout.getCellArea(index).isInArea(x, y));
            // Cells after the last tile are placeholders: no tile.
            EXPECT_EQ(layout.getTileAt(at), index < 15 ? index : -1);
        }
    for (const TFloatPoint outside :
         {TFloatPoint::from(-0.5, 3), TFloatPoint::from(3, -0.01), TFloatPoint::from(7 * 16, 3),
          TFloatPoint::from(3, 3 * 16), TFloatPoint::asEmpty()})
        EXPECT_EQ(layout.getTileIndexAt(outside), -1);
}

TEST(TTileSetZoom, positionsScalesAndTextsAgree) {
    struct TCase {
        int32_t position;
        float scale;
        const char* text;
    };
    const TCase cases[] = {{-9, 0.1f, "10%"}, {-3, 0.7f, "70%"}, {-1, 0.9f, "90%"},
                           {0, 1.0f, "1x"},   {1, 2.0f, "2x"},   {9, 10.0f, "10x"}};
    for (const TCase& c : cases) {
        EXPECT_FLOAT_EQ(TTileSetZoom::scaleOfPosition(c.position), c.scale) << c.position;
        EXPECT_EQ(TTileSetZoom::scaleText(TTileSetZoom::scaleOfPosition(c.position)), c.text) << c.position;
    }
    // A stored factor comes back as the step it was saved at.
    for (int32_t p = TTileSetZoom::cMinPosition; p <= TTileSetZoom::cMaxPosition; ++p)
        EXPECT_EQ(TTileSetZoom::positionOfScale(TTileSetZoom::scaleOfPosition(p)), p);
    // An unset factor is 1; hostile stored values stay on the bar.
    EXPECT_EQ(TTileSetZoom::positionOfScale(0.0f), 0);
    EXPECT_EQ(TTileSetZoom::positionOfScale(1e30f), TTileSetZoom::cMaxPosition);
    EXPECT_EQ(TTileSetZoom::positionOfScale(-5.0f), TTileSetZoom::cMinPosition);
    EXPECT_EQ(TTileSetZoom::positionOfScale(NAN), 0);
}

TEST(TTileZoom, theEnlargedTileIsAtLeast128AndAtMost256PixelsWide) {
    // An 8 x 8 tile at grid scale 1: 64 div 8 + 1 = 9, then 128 div 8 = 16.
    EXPECT_EQ(TTileZoom::requestedZoom(1.0f, 8, 8), 9);
    EXPECT_EQ(TTileZoom::shownZoom(9, 8, {1, 1}), 16);
    // A 256-wide tile shows at its own size.
    EXPECT_EQ(TTileZoom::shownZoom(TTileZoom::requestedZoom(1.0f, 256, 256), 256, {1, 1}), 1);
    // Wider than 256: still shown, not a zero-sized picture.
    EXPECT_EQ(TTileZoom::shownZoom(4, 300, {1, 1}), 1);
    // Over random sizes and scales: within the limits whenever the tile fits.
    std::mt19937 random(11);
    for (int i = 0; i < 2000; ++i) {
        const int32_t w = 4 + int32_t(random() % 253);
        const int32_t h = 4 + int32_t(random() % 253);
        const TPoint pixel{1 + int32_t(random() % 3), 1 + int32_t(random() % 3)};
        const float scale = float(random() % 200) / 10.0f;
        const int32_t zoom = TTileZoom::shownZoom(TTileZoom::requestedZoom(scale, w, h), w, pixel);
        const int32_t shown = w * pixel.x * zoom;
        ASSERT_GE(zoom, 1);
        if (w * pixel.x <= 256) {
            EXPECT_LE(shown, 256) << w << " x " << pixel.x;
        }
        if (w * pixel.x <= 128) {
            EXPECT_GT(shown + w * pixel.x, 128) << w << " x " << pixel.x;
        }
    }
}

TEST(TTileZoom, theViewStaysOnTheDesktop) {
    const TPoint desktop{1000, 800};
    EXPECT_EQ(TTileZoom::placement({100, 100}, {200, 150}, desktop), (TPoint{124, 124}));
    EXPECT_EQ(TTileZoom::placement({900, 700}, {200, 150}, desktop), (TPoint{692, 542}));
}

TEST(TTileSetRenderState, aFullDrawingFollowsLibraryAndColoursAndCellsFollowTheirState) {
    TTileSetRenderState state;
    auto library = std::make_shared<qv::TTileLibrary>();
    qv::TRGBTable8 table{};
    table[3] = qv::TRGBTableEntry{10, 20, 30, 0};
    EXPECT_TRUE(state.needsUpdate(library.get(), table)) << "nothing drawn yet";
    state.storeInstance(library, table);
    EXPECT_FALSE(state.needsUpdate(library.get(), table));
    qv::TRGBTable8 padded = table;
    padded[3].padder = 99;
    EXPECT_FALSE(state.needsUpdate(library.get(), padded)) << "the fourth byte means nothing";
    for (int channel = 0; channel < 3; ++channel) {
        qv::TRGBTable8 other = table;
        (channel == 0 ? other[255].red : channel == 1 ? other[255].green : other[255].blue) = 1;
        EXPECT_TRUE(state.needsUpdate(library.get(), other)) << channel;
    }
    auto another = std::make_shared<qv::TTileLibrary>();
    EXPECT_TRUE(state.needsUpdate(another.get(), table));
    // A library freed and another at the same address: still a full drawing.
    const qv::ITileLibrary* address = library.get();
    library.reset();
    EXPECT_TRUE(state.needsUpdate(address, table));

    state.storeState(5, true, 0xABCDu);
    state.storeSelection(5, true);
    EXPECT_FALSE(state.needsUpdate(5, true, true, 0xABCDu));
    EXPECT_TRUE(state.needsUpdate(5, false, true, 0xABCDu));
    EXPECT_TRUE(state.needsUpdate(5, true, false, 0xABCDu));
    EXPECT_TRUE(state.needsUpdate(5, true, true, 0xABCEu));
    EXPECT_FALSE(state.needsUpdate(TTileSetRenderState::cCapacity, true, true, 1)) << "outside: never";
    state.reset();
    EXPECT_TRUE(state.needsUpdate(5, true, true, 0xABCDu));
}

} // namespace tileSetLayoutTest
