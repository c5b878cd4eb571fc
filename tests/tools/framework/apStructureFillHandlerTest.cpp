/*
 * Tests TStructureFillHandler together with TBorderPixelDetector and TContourGradientFill. The
 * handler paints the area of a frame selected by a TBooleanMap mask in one of the TShapeFillMode
 * fills: gradients laid out by a start and an end point, outlines, contour gradients and brush
 * patterns. The fixture builds a 16 x 12 one-frame project painted with a paper index and selects
 * a gradient of the eight entries 10 .. 17. run() configures a handler with fixed foreground,
 * background and opacity, calls prepare with the project and mode, then apply on the frame, the
 * optional alpha frame and the mask. Tests read back pixels, and sometimes the mask, which apply
 * can narrow.
 */
#include "tools/framework/apStructureFillHandler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "core/apBooleanMap.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apGradient.h"
#include "pixeldata/apGradientCollection.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apBorderPixelDetector.h"

using namespace qv;

// Named rather than anonymous: the test files of a program may be compiled together.
namespace qvtest_structure_fill {

constexpr TFrameContainerType kColor = TFrameContainerType::fctIndexedColor;
constexpr TFrameContainerType kAlpha = TFrameContainerType::fctAlpha;
constexpr int32_t kW = 16;
constexpr int32_t kH = 12;
// Every test starts from this background index. It lies outside the gradient range and differs
// from the colours run() uses, so an unpainted pixel can be told apart.
constexpr uint8_t kPaper = 3;
constexpr uint8_t kFirst = 10; // gradient entries 10 .. 17

class StructureFill : public ::testing::Test {
protected:
    // Can be called again to rebuild the project. With alpha, the gray palette maps each alpha
    // index to itself, so alpha pixels read back as plain values, and the alpha frame starts fully
    // opaque at 255.
    void setUpProject(bool alpha) {
        TPlaneTypeSet planes{kColor};
        if (alpha) planes.include(kAlpha);
        ASSERT_TRUE(project.getLayerStack().setDimensions(planes, kW, kH, 1));
        project.getLayerStack().getActiveLayer()->setTransparentColor(-1);
        project.getLayerStack().setPlaneEditMode(alpha ? TPlaneEditMode::pemColorAndAlpha
                                                       : TPlaneEditMode::pemColorOnly);
        color().fill(kPaper);
        if (alpha) {
            TByteArray8 identity{};
            for (int i = 0; i < 256; ++i)
                identity[size_t(i)] = uint8_t(i);
            alphaFrame().setGrayPalette(identity);
            alphaFrame().fill(255);
        }
        // The mask matches the frame size and starts empty; each test fills the area it paints.
        map.resize(kW, kH, false);
        gradient = project.getGradients().addGradient();
        // Eight entries, 10 .. 17, so a fraction t maps to entry kFirst + trunc(t * 8), capped at
        // the last entry.
        gradient->setRange(kFirst, kFirst + 7);
        project.getGradients().setSelectedGradient(gradient);
    }
    void SetUp() override { setUpProject(false); }

    TFrame& color() { return *project.getSelectedFramePlane(kColor); }
    TFrame& alphaFrame() { return *project.getSelectedFramePlane(kAlpha); }
    void run(TShapeFillMode mode, TPoint start, TPoint end, bool inverse = false, bool update = true,
             TBitmapBrush* brush = nullptr, bool replace = false) {
        TStructureFillHandler handler(&settings);
        handler.setOpacity255(255);
        handler.setForegroundColor(200);
        handler.setBackgroundColor(201);
        handler.setReplace(replace);
        // prepare must run before apply; the area passed to apply is the mask's getMinArea.
        handler.prepare(&project, brush, mode, inverse, update);
        // The alpha frame is passed only when the project has alpha enabled.
        handler.apply(&color(), project.isAlphaEnabled() ? &alphaFrame() : nullptr, map, start, end,
                      map.getMinArea());
    }
    uint8_t at(int32_t x, int32_t y) { return color().getPixel(x, y); }

    TProject project;
    TShapeFillModeSettings settings;
    TBooleanMap map;
    TGradient* gradient = nullptr;
};

TEST_F(StructureFill, circularWithEndOnStartFillsOnlyTheCentre) {
    map.fill(TRectangle::fromValues(2, 2, 7, 5), true);
    // With the end on the start the circle has no radius: only the centre pixel is painted, with
    // the first entry, and the mask is narrowed to that one pixel.
    run(TShapeFillMode::ftCircularGradient, TPoint{5, 4}, TPoint{5, 4});
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x) {
            const bool centre = x == 5 && y == 4;
            EXPECT_EQ(at(x, y), centre ? kFirst : kPaper) << x << "," << y;
            EXPECT_EQ(map.getValue(x, y), centre) << x << "," << y;
        }
}

TEST_F(StructureFill, linearWithEndOnStartRunsOnePixelRight) {
    map.fill(TRectangle::fromValues(2, 2, 7, 5), true);
    // With no direction the end is taken one pixel right of the start. Only x = 6 lies strictly
    // beyond the start and at most one length away, with t = 1, which gives the last entry.
    run(TShapeFillMode::ftLinearGradient, TPoint{5, 4}, TPoint{5, 4});
    for (int32_t y = 2; y < 7; ++y)
        for (int32_t x = 2; x < 9; ++x)
            EXPECT_EQ(at(x, y), x == 6 ? kFirst + 7 : kPaper) << x << "," << y;
}

// The linear rule against its definition on random directions: only pixels
// strictly beyond the perpendicular through the start, at most one line
// length away, at trunc(t * 8).
TEST_F(StructureFill, linearFollowsTheProjectionOnRandomDirections) {
    std::mt19937 rng(8);
    for (int round = 0; round < 40; ++round) {
        color().fill(kPaper);
        map.fill(TRectangle::fromValues(0, 0, kW, kH), true);
        const TPoint s{int32_t(rng() % kW), int32_t(rng() % kH)};
        const TPoint e{int32_t(rng() % kW), int32_t(rng() % kH)};
        run(TShapeFillMode::ftLinearGradient, s, e, false, false);
        // The same rule as above for an end equal to the start.
        const TPoint end = s == e ? TPoint{s.x + 1, s.y} : e;
        const double vx = end.x - s.x, vy = end.y - s.y, len2 = vx * vx + vy * vy;
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x) {
                // Pixels with dot <= 0 lie on or behind the perpendicular through the start and
                // stay paper; pixels with t > 1 lie past the end.
                const double dot = (x - s.x) * vx + (y - s.y) * vy;
                // t is computed in float, divided by the length twice; the entry is capped at 7
                // because t = 1 gives 8.
                const auto t = float(dot / std::sqrt(len2) / std::sqrt(len2));
                const uint8_t expected =
                    dot > 0 && t <= 1.0f ? uint8_t(kFirst + std::min(7, int(double(t) * 8))) : kPaper;
                ASSERT_EQ(at(x, y), expected) << round << ": " << x << "," << y;
            }
    }
}

TEST_F(StructureFill, horizontalWithCentreLeftOfTheAreaIsOneHalf) {
    map.fill(TRectangle::fromValues(4, 2, 8, 3), true);
    run(TShapeFillMode::ftHorizontalGradient, TPoint{0, 0}, TPoint{3, 0});
    // Right part from x = 3, 9 pixels wide: x = 4 -> 1/9, x = 11 -> 8/9.
    EXPECT_EQ(at(4, 2), kFirst + 0);
    EXPECT_EQ(at(11, 2), kFirst + 7);
    // (7, 3) lies 4/9 of the way, and 4/9 * 8 = 3.55, so it takes entry kFirst + 3.
    EXPECT_EQ(at(7, 3), kFirst + int(4.0 / 9.0 * 8));
}

TEST_F(StructureFill, radialAngleGrowsCounterClockwiseOnScreen) {
    map.fill(TRectangle::fromValues(0, 0, kW, kH), true);
    // Screen y grows downward, so the quarter turn straight above the centre runs
    // counter-clockwise as seen: 0.25 * 8 = entry 2.
    run(TShapeFillMode::ftRadialGradient, TPoint{8, 6}, TPoint{12, 6});
    EXPECT_EQ(at(8, 2), kFirst + 2);  // straight above: a quarter turn
    EXPECT_EQ(at(12, 6), kFirst + 0); // along the start direction
    EXPECT_EQ(at(4, 6), kFirst + 4);  // opposite: half a turn
    EXPECT_EQ(at(8, 10), kFirst + 6); // straight below: three quarters
}

TEST_F(StructureFill, lineContourRunsStartAtTheFirstEntry) {
    // Three runs: the single pixel (1, 1), the horizontal run x = 4 .. 7 on row 1, and the
    // vertical run y = 0 .. 7 at x = 10.
    map.setValue(1, 1);
    map.fill(TRectangle::fromValues(4, 1, 4, 1), true);
    map.fill(TRectangle::fromValues(10, 0, 1, 8), true);
    run(TShapeFillMode::ftHorizLineContourGradient, TPoint{0, 0}, TPoint{0, 0});
    EXPECT_EQ(at(1, 1), kFirst);
    // Position i in a run of length n takes entry i * 8 / n: in the 4-pixel run, x = 4, 5 and 7
    // give 0, 2 and 6; in the 8-pixel column the last pixel gets 7.
    EXPECT_EQ(at(4, 1), kFirst + 0);
    EXPECT_EQ(at(5, 1), kFirst + 2);
    EXPECT_EQ(at(7, 1), kFirst + 6);
    color().fill(kPaper);
    run(TShapeFillMode::ftVertLineContourGradient, TPoint{0, 0}, TPoint{0, 0});
    EXPECT_EQ(at(10, 0), kFirst);
    EXPECT_EQ(at(10, 7), kFirst + 7);
}

TEST_F(StructureFill, oneEntryAndEmptyGradients) {
    map.fill(TRectangle::fromValues(2, 2, 5, 5), true);
    // A one-entry gradient paints that entry wherever the mask is set, in each listed mode.
    gradient->setRange(42, 42);
    for (const TShapeFillMode mode :
         {TShapeFillMode::ftRadialGradient, TShapeFillMode::ftOutlineGradient,
          TShapeFillMode::ftContourGradient, TShapeFillMode::ftHorizLineContourGradient}) {
        color().fill(kPaper);
        run(mode, TPoint{4, 4}, TPoint{6, 6});
        for (int32_t y = 2; y < 7; ++y)
            for (int32_t x = 2; x < 7; ++x)
                ASSERT_EQ(at(x, y), 42) << int(mode) << " " << x << "," << y;
    }
    // A cleared gradient paints index 0.
    gradient->clear();
    color().fill(kPaper);
    run(TShapeFillMode::ftRadialGradient, TPoint{4, 4}, TPoint{6, 6});
    EXPECT_EQ(at(3, 3), 0);
}

TEST_F(StructureFill, outlineTouchingTheFrameBorderIsPainted) {
    map.fill(TRectangle::fromValues(0, 0, 5, 5), true);
    // The 5 x 5 area sits at the frame's corner. Its edge pixels, including those on the frame
    // border, take the foreground 200; inverse uses the background 201.
    run(TShapeFillMode::ftOutline, TPoint{0, 0}, TPoint{0, 0});
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 5; ++x)
            EXPECT_EQ(at(x, y), (x == 0 || y == 0 || x == 4 || y == 4) ? 200 : kPaper) << x << "," << y;
    color().fill(kPaper);
    run(TShapeFillMode::ftOutline, TPoint{0, 0}, TPoint{0, 0}, true);
    EXPECT_EQ(at(0, 3), 201);
}

TEST_F(StructureFill, outlineGradientRingsOfASquareAndASinglePixel) {
    map.fill(TRectangle::fromValues(3, 3, 5, 5), true);
    // Rings are counted from the edge inward: edge pixels get the last entry, the next ring one
    // less, and the centre (5, 5) gets kFirst + 5. A lone pixel is all edge.
    run(TShapeFillMode::ftOutlineGradient, TPoint{0, 0}, TPoint{0, 0});
    EXPECT_EQ(at(3, 3), kFirst + 7);
    EXPECT_EQ(at(4, 5), kFirst + 6);
    EXPECT_EQ(at(5, 5), kFirst + 5);
    map.clear();
    color().fill(kPaper);
    map.setValue(9, 9);
    run(TShapeFillMode::ftOutlineGradient, TPoint{0, 0}, TPoint{0, 0});
    EXPECT_EQ(at(9, 9), kFirst + 7);
}

// Colour-only editing on a project with alpha: no alpha changes, but mask
// pixels whose alpha is 0 take the transparent index.
TEST_F(StructureFill, colourOnlyEditingTouchesNoAlpha) {
    // Rebuilds the project with an alpha plane over the one made by SetUp.
    setUpProject(true);
    project.getLayerStack().getActiveLayer()->setTransparentColor(7);
    project.getLayerStack().setPlaneEditMode(TPlaneEditMode::pemColorOnly);
    alphaFrame().fill(128);
    alphaFrame().setPixel(4, 4, 0);
    map.fill(TRectangle::fromValues(2, 2, 5, 5), true);
    run(TShapeFillMode::ftRadialGradient, TPoint{3, 3}, TPoint{6, 3});
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x)
            EXPECT_EQ(alphaFrame().getPixel(x, y), x == 4 && y == 4 ? 0 : 128) << x << "," << y;
    // (4, 4) has alpha 0, so it takes the transparent index 7 instead of a gradient entry.
    EXPECT_EQ(at(4, 4), 7);
    project.getLayerStack().setPlaneEditMode(TPlaneEditMode::pemColorAndAlpha);
    // In colour-and-alpha mode the masked pixels become fully opaque, while pixels outside the
    // mask keep 128.
    run(TShapeFillMode::ftRadialGradient, TPoint{3, 3}, TPoint{6, 3});
    EXPECT_EQ(alphaFrame().getPixel(3, 4), 255);
    EXPECT_EQ(alphaFrame().getPixel(0, 0), 128);
}

// Brush patterns: transparent brush pixels leave the mask unless replacing;
// the aligned pattern starts its tiling at the area's top-left.
TEST_F(StructureFill, brushPatterns) {
    TBitmapBrush brush;
    // A 3 x 2 brush of index 50 with one pixel set to 0, which the expected values treat as
    // transparent.
    ASSERT_TRUE(brush.resize(3, 2, 1, {kColor}));
    TFrame& b = *brush.getCurrentFrame(kColor);
    b.fill(50);
    b.setPixel(1, 0, 0);
    brush.setColors(50, 0);
    map.fill(TRectangle::fromValues(4, 5, 6, 4), true);
    run(TShapeFillMode::ftBrushPattern, TPoint{0, 0}, TPoint{0, 0}, false, true, &brush);
    // Canvas tiling: brush pixel (x mod 3, y mod 2); (1, 0) is transparent.
    for (int32_t y = 5; y < 9; ++y)
        for (int32_t x = 4; x < 10; ++x) {
            const bool transparent = x % 3 == 1 && y % 2 == 0;
            EXPECT_EQ(at(x, y), transparent ? kPaper : 50) << x << "," << y;
            EXPECT_EQ(map.getValue(x, y), !transparent) << x << "," << y;
        }
    map.fill(TRectangle::fromValues(4, 5, 6, 4), true);
    color().fill(kPaper);
    // With replace, the transparent brush pixel is painted too: (4, 6) falls on brush pixel (1, 0)
    // and gets 0.
    run(TShapeFillMode::ftBrushPattern, TPoint{0, 0}, TPoint{0, 0}, false, true, &brush, true);
    EXPECT_EQ(at(4, 6), 0);
    color().fill(kPaper);
    run(TShapeFillMode::ftAlignedBrushPattern, TPoint{0, 0}, TPoint{0, 0}, false, false, &brush);
    EXPECT_EQ(at(5, 5), kPaper); // brush (1, 0) at the area's top-left + (1, 0)
    EXPECT_EQ(at(4, 5), 50);
}

TEST_F(StructureFill, backgroundActionReversesGradients) {
    map.fill(TRectangle::fromValues(0, 0, kW, kH), true);
    // Inverse runs the gradient backwards: the start direction takes the last entry, and the
    // quarter turn takes 7 - 2 = 5.
    run(TShapeFillMode::ftRadialGradient, TPoint{8, 6}, TPoint{12, 6}, true);
    EXPECT_EQ(at(12, 6), kFirst + 7);
    EXPECT_EQ(at(8, 2), kFirst + 5);
}

// The nearest border pixel against brute force over all border pixels, on
// random masks and query positions; the outline scan of one pixel.
TEST(BorderPixelDetector, nearestPixelEqualsBruteForce) {
    // Each mask is made of up to 12 random rectangles, the scanned area is 25 x 20 at a random
    // offset, and query points reach 5 pixels beyond the map on each side.
    std::mt19937 rng(118);
    for (int round = 0; round < 60; ++round) {
        TBooleanMap m;
        m.resize(40, 30, false);
        for (int i = 0; i < 12; ++i)
            m.fill(TRectangle::fromValues(int32_t(rng() % 40), int32_t(rng() % 30), 1 + int32_t(rng() % 12),
                                          1 + int32_t(rng() % 10)),
                   true);
        const TRectangle area = TRectangle::fromValues(int32_t(rng() % 10), int32_t(rng() % 8), 25, 20);
        TBorderPixelDetector detector;
        detector.scan(m, area, TScanMode::smArea);
        std::vector<TBorderPixel> all;
        for (const auto& line : detector.getPixelLines())
            all.insert(all.end(), line.begin(), line.end());
        for (int q = 0; q < 30; ++q) {
            const int32_t x = int32_t(rng() % 50) - 5, y = int32_t(rng() % 40) - 5;
            const TBorderPixel* found = detector.getNearestPixel(x, y);
            // An area with no set pixels has no border pixels, and getNearestPixel then returns
            // nullptr.
            if (all.empty()) {
                EXPECT_EQ(found, nullptr);
                continue;
            }
            double best = 1e300;
            for (const TBorderPixel& p : all)
                best = std::min(best, p.getAbsoluteDistance(x, y));
            ASSERT_NE(found, nullptr);
            // Only the distance is compared, because several border pixels can lie equally near.
            ASSERT_DOUBLE_EQ(found->distance, best) << round << " " << x << "," << y;
        }
    }
    TBooleanMap one;
    one.resize(8, 8, false);
    one.setValue(0, 3);
    TBorderPixelDetector outline;
    // An outline scan of the single pixel (0, 3) collects its neighbours. The scanned area grows
    // by one pixel around it, clipped at the map's left edge, to x 0 .. 1 and y 2 .. 4, with one
    // pixel found in each of the three rows.
    outline.scan(one, TRectangle::fromValues(0, 3, 1, 1), TScanMode::smOutline);
    ASSERT_EQ(outline.getScannedArea(), TRectangle::fromValues(0, 2, 2, 3));
    const auto& lines = outline.getPixelLines();
    ASSERT_EQ(lines[0].size(), 1u);
    ASSERT_EQ(lines[1].size(), 1u);
    ASSERT_EQ(lines[2].size(), 1u);
    EXPECT_EQ(lines[0][0].x, 0);
    EXPECT_EQ(lines[1][0].x, 1);
    EXPECT_EQ(lines[2][0].y, 4);
}

// Pixels on the area's edge count as border pixels even where the map goes on.
TEST(BorderPixelDetector, theAreaEdgeIsABorder) {
    TBooleanMap m;
    m.resize(20, 20, false);
    m.fill(TRectangle::fromValues(0, 0, 20, 20), true);
    TBorderPixelDetector detector;
    detector.scan(m, TRectangle::fromValues(5, 5, 4, 4), TScanMode::smArea);
    // (5, 7) lies on the area's left edge, at distance 0; (6, 6) lies one pixel inside both the
    // left edge and the top edge.
    EXPECT_EQ(detector.getNearestPixel(5, 7)->distance, 0.0);
    EXPECT_EQ(detector.getNearestPixel(6, 6)->distance, 1.0);
    std::vector<TBorderPixel*> quadrants;
    // One nearest pixel is found in each of the four quadrants around (6, 6).
    detector.getNearestQuadrantPixels(6, 6, quadrants);
    EXPECT_EQ(quadrants.size(), 4u);
}

// The contour variant gives a border pixel lying on the highlight position
// fraction 0 instead of dividing by zero.
TEST(ContourGradientFill, borderOnTheHighlightTakesTheFirstEntry) {
    TBooleanMap m;
    m.resize(10, 10, false);
    m.fill(TRectangle::fromValues(2, 2, 3, 3), true);
    TFrame frame;
    ASSERT_TRUE(frame.resize(10, 10));
    frame.fill(3);
    TGradient g(kColor);
    g.setRange(10, 17);
    // The highlight (2, 2) is itself a border pixel of the 3 x 3 square.
    TContourGradientFill(TRectangle::fromValues(2, 2, 3, 3), m)
        .fillContourGradient(frame, g, nullptr, TPoint{2, 2});
    EXPECT_EQ(frame.getPixel(2, 2), 10);
}

} // namespace qvtest_structure_fill
