// The bitmap display frame's geometry and overlay renderers without a
// window: the picture centred in its paint box, scroll bars exactly when
// part of the bitmap is out of sight, conversions that undo each other, and
// the pixel-aligned box drawn band by band.

#include "tilemap/apBitmapDisplayFrame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>

#include "canvas/apCanvasTypes.h"
#include "pixeldata/apBaseBitmap.h"

namespace qvtest_bitmap_display_frame {

using namespace qv;

// Builds a geometry for a paint box with 17-pixel scroll bars; the scale goes through clampScale
// first, so each test sees the scale that arrange actually uses.
TBitmapDisplayGeometry geometryOf(int32_t bw, int32_t bh, int32_t pw, int32_t ph, float scale) {
    TBitmapDisplayGeometry g;
    g.bitmapWidth = bw;
    g.bitmapHeight = bh;
    g.paintBoxWidth = pw;
    g.paintBoxHeight = ph;
    g.scale = TBitmapDisplayGeometry::clampScale(scale);
    g.horizontalBarHeight = 17;
    g.verticalBarWidth = 17;
    return g;
}

TEST(TBitmapDisplayGeometry, aSmallPictureIsCentredWithoutScrollBars) {
    TBitmapDisplayGeometry g = geometryOf(100, 40, 400, 300, 2.0f);
    ASSERT_TRUE(g.arrange());
    EXPECT_FALSE(g.horizontalBarVisible);
    EXPECT_FALSE(g.verticalBarVisible);
    EXPECT_EQ(g.viewPortBitmap, TRectangle::fromValues(0, 0, 100, 40));
    // At scale 2 the 100 x 40 bitmap covers 200 x 80 screen pixels, centred as (400 - 200) / 2 =
    // 100 and (300 - 80) / 2 = 110.
    EXPECT_EQ(g.viewPortScreen, TRectangle::fromValues(100, 110, 200, 80));
    TBitmapDisplayGeometry empty = geometryOf(0, 40, 400, 300, 2.0f);
    // A bitmap with no width has nothing to arrange, so arrange reports false.
    EXPECT_FALSE(empty.arrange());
}

TEST(TBitmapDisplayGeometry, scrollBarsShowExactlyWhenPartOfTheBitmapIsHidden) {
    struct TCase {
        int32_t bw, bh;
        float scale;
        bool horizontal, vertical;
    };
    // Paint box 400 x 300: 392 x 292 usable, less 17 for a bar.
    const TCase cases[] = {
        {100, 1000, 1.0f, false, true}, {1000, 100, 1.0f, true, false}, {1000, 1000, 1.0f, true, true},
        {392, 292, 1.0f, false, false}, {393, 292, 1.0f, true, true},    {196, 146, 2.0f, false, false},
        // One column out of sight still needs its bar.
        {393, 100, 1.0f, true, false},
        {784, 584, 0.5f, false, false}, {785, 100, 0.5f, true, false},
    };
    // Worked case: 393 x 292 at scale 1 is one column wider than 392 and needs the horizontal bar;
    // that bar leaves 292 - 17 = 275 rows, fewer than 292, so the vertical bar follows. The case
    // 393 x 100 gets only the horizontal bar, because 100 rows still fit in 275. At scale 0.5, 785
    // columns make 392.5 screen pixels, just over 392.
    for (const TCase& c : cases) {
        // Names the failing case in each message, since all cases share one test.
        SCOPED_TRACE(std::to_string(c.bw) + "x" + std::to_string(c.bh) + " at " + std::to_string(c.scale));
        TBitmapDisplayGeometry g = geometryOf(c.bw, c.bh, 400, 300, c.scale);
        ASSERT_TRUE(g.arrange());
        EXPECT_EQ(g.horizontalBarVisible, c.horizontal);
        EXPECT_EQ(g.verticalBarVisible, c.vertical);
        // Whatever is out of sight has a bar to reach it.
        EXPECT_EQ(g.viewPortBitmap.width < c.bw, c.horizontal);
        EXPECT_EQ(g.viewPortBitmap.height < c.bh, c.vertical);
        // The viewport lies inside both the bitmap and the paint box.
        EXPECT_GE(g.viewPortScreen.left, 0);
        EXPECT_GE(g.viewPortScreen.top, 0);
        EXPECT_LE(g.viewPortScreen.left + g.viewPortScreen.width, 400);
        EXPECT_LE(g.viewPortScreen.top + g.viewPortScreen.height, 300);
    }
}

TEST(TBitmapDisplayGeometry, aViewportScrolledTooFarComesBackToTheEdge) {
    TBitmapDisplayGeometry g = geometryOf(1000, 1000, 400, 300, 1.0f);
    // The viewport starts 100 and 50 pixels before the far edges but is much smaller than the
    // screen room; arrange is expected to grow it and move it back so its far edges meet the
    // bitmap's edges at 1000.
    g.viewPortBitmap = TRectangle::fromValues(900, 950, 10, 10);
    ASSERT_TRUE(g.arrange());
    EXPECT_EQ(g.viewPortBitmap.left + g.viewPortBitmap.width, 1000);
    EXPECT_EQ(g.viewPortBitmap.top + g.viewPortBitmap.height, 1000);
}

TEST(TBitmapDisplayGeometry, scalesAreCappedAndAreasShownWhole) {
    EXPECT_EQ(TBitmapDisplayGeometry::clampScale(80.0f), 50.0f);
    EXPECT_EQ(TBitmapDisplayGeometry::clampScale(3.0f), 3.0f);
    // A zero scale is still raised above 0, so nothing divides by a zero scale.
    EXPECT_GT(TBitmapDisplayGeometry::clampScale(0.0f), 0.0f);
    TBitmapDisplayGeometry g = geometryOf(100, 40, 400, 300, 1.0f);
    // An empty area gives 4, which is 400 / 100, the paint box width over the bitmap width; 300 /
    // 40 = 7.5 would be larger.
    EXPECT_FLOAT_EQ(g.scaleToShow(TRectangle{}), 4.0f);
    // A 10 x 10 area gives min(400 / 10, 300 / 10) = 30, with the height deciding.
    EXPECT_FLOAT_EQ(g.scaleToShow(TRectangle::fromValues(0, 0, 10, 10)), 30.0f);
    // This area reaches past the 100 x 40 bitmap; only its 10 x 10 part inside it counts, so the
    // scale matches the line above.
    EXPECT_FLOAT_EQ(g.scaleToShow(TRectangle::fromValues(90, 30, 50, 50)), 30.0f);
}

TEST(TBitmapDisplayGeometry, screenAndBitmapPositionsConvertBothWays) {
    TBitmapDisplayGeometry half = geometryOf(2000, 2000, 400, 300, 0.5f);
    ASSERT_TRUE(half.arrange());
    const TFloatPoint p = half.screenToBitmap(
        TPoint{half.viewPortScreen.left + 10, half.viewPortScreen.top + 10});
    // At scale 0.5 each screen pixel spans two bitmap pixels, so 10 screen pixels in are 20 bitmap
    // pixels in.
    EXPECT_DOUBLE_EQ(p.x(), half.viewPortBitmap.left + 20.0);
    EXPECT_DOUBLE_EQ(p.y(), half.viewPortBitmap.top + 20.0);
    // A fixed seed makes the random viewports and points the same on each run.
    std::mt19937 random(5);
    for (float scale : {0.25f, 0.5f, 1.0f, 2.0f, 3.0f, 7.5f}) {
        TBitmapDisplayGeometry g = geometryOf(300, 200, 400, 300, scale);
        // The 1 x 1 viewport is only a starting corner; arrange enlarges it, so the width and
        // height used as divisors below are greater than 0.
        g.viewPortBitmap = TRectangle::fromValues(int32_t(random() % 100), int32_t(random() % 100), 1, 1);
        ASSERT_TRUE(g.arrange());
        for (int i = 0; i < 50; ++i) {
            const TPoint bitmap{g.viewPortBitmap.left + int32_t(random() % uint32_t(g.viewPortBitmap.width)),
                                g.viewPortBitmap.top + int32_t(random() % uint32_t(g.viewPortBitmap.height))};
            const TPoint screen = g.bitmapToScreen(bitmap);
            const TFloatPoint back = g.screenToBitmap(screen);
            // Rounding to whole screen pixels moves by at most half of one.
            EXPECT_NEAR(back.x(), bitmap.x, 0.5 / scale + 1e-9);
            EXPECT_NEAR(back.y(), bitmap.y, 0.5 / scale + 1e-9);
            const TRectangle block = g.bitmapToScreen(TRectangle::fromValues(bitmap.x, bitmap.y, 1, 1));
            // The expected width truncates the scale: 7.5 gives 7, while 0.25 and 0.5 give 0.
            EXPECT_EQ(block.width, int32_t(scale));
        }
    }
}

TEST(TBitmapDisplayGeometry, belowScale1RenderingReachesFurtherButStaysInTheViewport) {
    TBitmapDisplayGeometry g = geometryOf(2000, 2000, 400, 300, 0.5f);
    g.viewPortBitmap = TRectangle::fromValues(100, 100, 1, 1);
    ASSERT_TRUE(g.arrange());
    const TRectangle area = g.renderArea(TRectangle::fromValues(200, 200, 10, 10));
    // At scale 0.5 the area from 200 to 210 is widened by 6 on each side, to 194 and 22 wide.
    EXPECT_EQ(area, TRectangle::fromValues(194, 194, 22, 22));
    // An area far outside the shown part of the bitmap yields an empty render area.
    EXPECT_TRUE(g.renderArea(TRectangle::fromValues(1900, 1900, 10, 10)).isEmpty());
    const TRectangle edge = g.renderArea(TRectangle::fromValues(100, 100, 4, 4));
    // The viewport begins at 100, so an area starting there is not widened to the left or upward.
    EXPECT_EQ(edge.left, 100);
    EXPECT_EQ(edge.top, 100);
}

// A view of its own: the viewports and scale given.
class TFixedView : public ICanvasViewInformation {
public:
    // Each view answers with fixed values, so a renderer's screen positions depend only on the
    // given canvas viewport, project viewport and scale.
    TFixedView(TRectangle canvas, TRectangle project, float scale) : FCanvas(canvas), FProject(project), FScale(scale) {}
    TRectangle getCanvasArea() const override { return TRectangle::fromValues(0, 0, 200, 200); }
    TRectangle getVisibleCanvasArea() const override { return getCanvasArea(); }
    TRectangle getVisibleProjectArea() const override { return FProject; }
    TRectangle getViewPortCanvas() const override { return FCanvas; }
    TRectangle getViewPortProject() const override { return FProject; }
    float getScale() const override { return FScale; }
    TPoint getPixelSize() const override { return TPoint{1, 1}; }
    std::string getCanvasId() const override { return "test"; }
    bool isCursorCaptured(bool) const override { return false; }
    void captureCursor() override {}
    void releaseCursorCapture() override {}

private:
    TRectangle FCanvas, FProject;
    float FScale;
};

// How many pixels differ from the starting grey, and how many are exactly c.
struct TCounts {
    int changed = 0;
    int exact = 0;
};
// Counts every pixel of the bitmap, comparing against the grey the tests fill it with first.
TCounts countOf(const TBaseBitmap& bitmap, TPixelARGB c) {
    TCounts counts;
    for (int32_t y = 0; y < bitmap.getHeight(); ++y)
        for (int32_t x = 0; x < bitmap.getWidth(); ++x) {
            TPixelARGB p;
            bitmap.getPixel(x, y, p);
            counts.changed += p.value != 0xFF808080u ? 1 : 0;
            counts.exact += p.value == c.value ? 1 : 0;
        }
    return counts;
}

TEST(TPixelAlignedBoxRenderer, drawsFillAndBorderOnlyWhereTheirAlphaIsSet) {
    // Scale 4 with the canvas viewport at (10, 10): bitmap (2, 3) maps to 10 + 2 * 4 = 18 and 10 +
    // 3 * 4 = 22.
    const TFixedView view(TRectangle::fromValues(10, 10, 180, 180), TRectangle::fromValues(0, 0, 45, 45), 4.0f);
    const TPixelARGB red(0xFFFF0000u);
    const TPixelARGB blue(0xFF0000FFu);
    struct TCase {
        TPixelARGB border, content;
        int changed;
    };
    // Box of 5 x 3 bitmap pixels at (2, 3): 20 x 12 screen pixels at (18, 22).
    const TCase cases[] = {
        {TPixelARGB(0), TPixelARGB(0), 0},
        {TPixelARGB(0), blue, 20 * 12},
        {red, TPixelARGB(0), 20 * 12 - 16 * 8},
        {red, blue, 20 * 12},
    };
    for (const TCase& c : cases) {
        TBaseBitmap bitmap;
        ASSERT_TRUE(bitmap.resize(200, 200));
        bitmap.fill(TPixelARGB(0xFF808080u));
        // A border 2 pixels wide around a 20 x 12 box leaves a 16 x 8 inside, so the border alone
        // covers 240 - 128 = 112 pixels.
        TPixelAlignedBoxRenderer box(TRectangle::fromValues(2, 3, 5, 3), c.border, 2, c.content);
        EXPECT_EQ(TPixelAlignedBoxRenderer::screenBox(TRectangle::fromValues(2, 3, 5, 3), view),
                  TRectangle::fromValues(18, 22, 20, 12));
        box.render(bitmap, TRectangle{}, TRectangle{}, view);
        // When a border is drawn, only its colour is counted; a content-only case counts the fill
        // colour.
        const TCounts counts = countOf(bitmap, c.border.alpha() ? c.border : c.content);
        EXPECT_EQ(counts.changed, c.changed);
        if (c.border.alpha() != 0) {
            EXPECT_EQ(counts.exact, 20 * 12 - 16 * 8);
        }
    }
}

TEST(TPixelAlignedBoxRenderer, aBoxNarrowerThanTwoBordersIsCoveredBySideBands) {
    const TRectangle viewPort = TRectangle::fromValues(0, 0, 100, 100);
    // The 3-wide box cannot hold two 2-wide side bands side by side, so the right band starts at
    // 11 and overlaps the left band in column 11.
    const auto bands = TPixelAlignedBoxRenderer::borderBands(TRectangle::fromValues(10, 10, 3, 20), 2, viewPort);
    ASSERT_EQ(bands.size(), 4u);
    EXPECT_EQ(bands[0], TRectangle::fromValues(10, 10, 2, 20));
    EXPECT_EQ(bands[1], TRectangle::fromValues(11, 10, 2, 20));
    // With the side bands already covering the full height, the top and bottom bands stay empty.
    EXPECT_TRUE(bands[2].isEmpty());
    EXPECT_TRUE(bands[3].isEmpty());
    // Bands are clipped to the viewport.
    const auto clipped = TPixelAlignedBoxRenderer::borderBands(TRectangle::fromValues(-5, 10, 20, 20), 2, viewPort);
    // The left band lies at x -5 to -3, wholly left of the viewport, and clips to nothing.
    EXPECT_TRUE(clipped[0].isEmpty());
    // The band at index 2 starts at -5 as well and is cut to begin at the viewport's left edge.
    EXPECT_EQ(clipped[2].left, 0);
}

TEST(TMultiOverlayRenderer, drawsItsRenderersInListOrder) {
    const TFixedView view(TRectangle::fromValues(0, 0, 200, 200), TRectangle::fromValues(0, 0, 200, 200), 1.0f);
    TMultiOverlayRenderer multi;
    multi.add(std::make_unique<TPixelAlignedBoxRenderer>(TRectangle::fromValues(0, 0, 10, 10), TPixelARGB(0), 0,
                                                         TPixelARGB(0xFFFF0000u)));
    multi.add(std::make_unique<TPixelAlignedBoxRenderer>(TRectangle::fromValues(5, 5, 10, 10), TPixelARGB(0), 0,
                                                         TPixelARGB(0xFF00FF00u)));
    TBaseBitmap bitmap;
    ASSERT_TRUE(bitmap.resize(20, 20));
    bitmap.fill(TPixelARGB(0xFF808080u));
    multi.render(bitmap, TRectangle{}, TRectangle{}, view);
    TPixelARGB p;
    // Pixel (7, 7) lies in both boxes; it shows green because the second box is drawn after the
    // first.
    bitmap.getPixel(7, 7, p);
    EXPECT_EQ(p.value, 0xFF00FF00u);
    // Pixel (2, 2) lies only in the first box and keeps its red.
    bitmap.getPixel(2, 2, p);
    EXPECT_EQ(p.value, 0xFFFF0000u);
}

} // namespace qvtest_bitmap_display_frame
