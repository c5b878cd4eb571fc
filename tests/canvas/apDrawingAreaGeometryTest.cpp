/*
 * Tests the zoom-value table, the converter between canvas and project coordinates, and the
 * drawing-area geometry that combines panel size, project size, zoom and scrolling. TZoomValues
 * maps integer zoom values to factors and steps between them; TCanvasCoordinateCalculator, built
 * from a canvas viewport, a project viewport, a scale and a pixel size, converts points,
 * rectangles and pixel counts both ways. TDrawingAreaGeometry is set up with setPanelSize, then
 * setProject, then a zoom value, and then answers viewports, scroll bars and conversions.
 * Randomised loops with fixed seeds check round trips and invariants over the whole zoom range.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "canvas/apCanvasCoordinateCalculator.h"
#include "canvas/apCanvasMath.h"
#include "canvas/apDrawingAreaGeometry.h"

using namespace qv;

namespace {

// The 1:1 value; the table below shows it is 63, so value kMid + n has factor n + 1.
constexpr int32_t kMid = TZoomValues::cMidZoomValue;

} // namespace

// From 63 up the factor is value - 62; below it, 1 / (64 - value). For example 52 gives 1/12 and 0
// gives 1/64.
TEST(TZoomValues, valueToFactorTable) {
    struct Case {
        int32_t value;
        float factor;
    };
    const Case cases[] = {{63, 1.0f},         {64, 2.0f},       {65, 3.0f},        {68, 6.0f},
                          {126, 64.0f},       {127, 65.0f},     {62, 1.0f / 2.0f}, {61, 1.0f / 3.0f},
                          {52, 1.0f / 12.0f}, {0, 1.0f / 64.0f}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(TZoomValues::getZoomFactor(c.value), c.factor) << "value " << c.value;
}

// Every value below the maximum converts to its factor and back to the same value.
TEST(TZoomValues, factorToValueInvertsEveryValue) {
    for (int32_t value = 0; value < TZoomValues::cMaxZoomValue; ++value)
        EXPECT_EQ(TZoomValues::getZoomValue(TZoomValues::getZoomFactor(value)), value) << "value " << value;
    // The top value's factor is cut to 64, which is value 126.
    EXPECT_EQ(TZoomValues::getZoomValue(64.0f), 126);
    // A factor of 0 counts as 1:1; fractions between the steps truncate.
    EXPECT_EQ(TZoomValues::getZoomValue(0.0f), kMid);
    // 2.9 lies between factors 2 and 3 and lands on 2 (kMid + 1); 0.4 lies between 1/2 and 1/3 and
    // lands on 1/3 (kMid - 2).
    EXPECT_EQ(TZoomValues::getZoomValue(2.9f), kMid + 1);
    EXPECT_EQ(TZoomValues::getZoomValue(0.4f), kMid - 2);
}

TEST(TZoomValues, zoomingInSteps) {
    // Up to factor 6 by the delta, then the fixed factors and the maximum.
    EXPECT_EQ(TZoomValues::getNextZoomInValue(kMid, 1), kMid + 1);
    // Below factor 6 the delta is added as it stands: kMid - 10 plus 3 gives kMid - 7.
    EXPECT_EQ(TZoomValues::getNextZoomInValue(kMid - 10, 3), kMid - 7);
    EXPECT_EQ(TZoomValues::getNextZoomInValue(kMid + 4, 1), kMid + 5);
    std::vector<int32_t> factors;
    int32_t value = kMid + 5;
    while (value < TZoomValues::cMaxZoomValue) {
        value = TZoomValues::getNextZoomInValue(value, 1);
        // Converts the value back to its factor, using factor = value - kMid + 1 for values from
        // kMid up.
        factors.push_back(value - kMid + 1);
    }
    // Starting at factor 6 (kMid + 5), the steps run through the fixed factors up to 48, then to
    // the top value, whose table factor is 65.
    EXPECT_EQ(factors, (std::vector<int32_t>{8, 12, 16, 24, 32, 48, 65}));
    // At the maximum, zooming in stays at the maximum.
    EXPECT_EQ(TZoomValues::getNextZoomInValue(TZoomValues::cMaxZoomValue, 1), TZoomValues::cMaxZoomValue);
    // Between two fixed factors the next one above.
    EXPECT_EQ(TZoomValues::getNextZoomInValue(kMid + 8, 1), kMid + 11);
}

// The reverse walk: the fixed factors down to 8, then one delta at a time (6, 5, 4) until the
// value is kMid + 3, which is factor 4.
TEST(TZoomValues, zoomingOutSteps) {
    std::vector<int32_t> factors;
    int32_t value = TZoomValues::cMaxZoomValue;
    while (value > kMid + 3) {
        value = TZoomValues::getPreviousZoomOutValue(value, 1);
        factors.push_back(value - kMid + 1);
    }
    EXPECT_EQ(factors, (std::vector<int32_t>{48, 32, 24, 16, 12, 8, 6, 5, 4}));
    EXPECT_EQ(TZoomValues::getPreviousZoomOutValue(kMid + 8, 1), kMid + 7); // factor 9 -> 8
    // At 1:1 and below, the delta is subtracted as it stands: kMid minus 2 is factor 1/3.
    EXPECT_EQ(TZoomValues::getPreviousZoomOutValue(kMid, 2), kMid - 2);
    // The sign of the delta picks the direction.
    EXPECT_EQ(TZoomValues::getNextZoomValue(kMid + 7, -1), kMid + 5);
    EXPECT_EQ(TZoomValues::getNextZoomValue(kMid + 5, 1), kMid + 7);
    // A delta of 0 leaves the value where it is.
    EXPECT_EQ(TZoomValues::getNextZoomValue(kMid, 0), kMid);
}

// Factors of 1 and up print as x and the integer; those below print as a percentage, with one
// decimal only under 10% (1/11 gives 9.1%, 1/3 gives 33%). The optional character is the decimal
// separator.
TEST(TZoomValues, labels) {
    struct Case {
        float factor;
        const char* label;
    };
    const Case cases[] = {{1.0f, "x1"},        {4.0f, "x4"},       {64.0f, "x64"}, {0.5f, "50%"},
                          {1.0f / 3, "33%"},   {0.25f, "25%"},     {0.1f, "10%"},  {1.0f / 11, "9.1%"},
                          {1.0f / 12, "8.3%"}, {1.0f / 64, "1.6%"}};
    for (const Case& c : cases)
        EXPECT_EQ(TZoomValues::getZoomLabel(c.factor), c.label) << "factor " << c.factor;
    EXPECT_EQ(TZoomValues::getZoomLabel(1.0f / 12, ','), "8,3%");
}

// Without below-one zoom, values under kMid are raised to kMid; values over 127 are cut to 127,
// and at 127 the geometry reports factor 64, not the table's 65.
TEST(TDrawingAreaGeometry, zoomValueIsLimitedByTheBarAndTheBelowOneSwitch) {
    TDrawingAreaGeometry geometry;
    geometry.setPanelSize(400, 300, 16, 16);
    geometry.setProject(100, 100, TPoint{1, 1});

    geometry.setZoomValue(127);
    EXPECT_EQ(geometry.getZoomValue(), 127);
    EXPECT_FLOAT_EQ(geometry.getZoomFactor(), 64.0f);
    EXPECT_EQ(geometry.getZoomLabel(), "x64");

    geometry.setZoomValue(500);
    EXPECT_EQ(geometry.getZoomValue(), 127);

    geometry.setZoomValue(10);
    EXPECT_EQ(geometry.getZoomValue(), kMid);
    EXPECT_FLOAT_EQ(geometry.getZoomFactor(), 1.0f);

    // With below-one zoom allowed, negative values are raised to 0, which is factor 1/64.
    geometry.setAllowBelowOne(true);
    geometry.setZoomValue(-5);
    EXPECT_EQ(geometry.getZoomValue(), 0);
    EXPECT_FLOAT_EQ(geometry.getZoomFactor(), 1.0f / 64);
    EXPECT_EQ(geometry.getZoomLabel(), "1.6%");
    geometry.setZoomValue(kMid - 3);
    EXPECT_EQ(geometry.getZoomLabel(), "25%");
}

// Canvas x is canvas.left + (project x - project.left) * scale * pixelSize.x. For example project
// 25 gives 50 + 5 * 2 = 60; on the way back canvas y 50 gives project 30.
TEST(TCanvasCoordinateCalculator, nonSquarePixels) {
    const TRectangle viewPortCanvas = TRectangle::fromValues(50, 50, 400, 300);
    const TRectangle viewPortProject = TRectangle::fromValues(20, 30, 200, 300);
    const auto calculator =
        TCanvasCoordinateCalculator::build(viewPortCanvas, viewPortProject, 1.0, TPoint{2, 1});

    // Canvas x 10 past the viewport's left edge is project x 5 past its project left.
    const TFloatPoint projectPos = calculator.canvasToProject(TPoint{60, 50});
    EXPECT_DOUBLE_EQ(projectPos.Fx, 25.0);
    EXPECT_DOUBLE_EQ(projectPos.Fy, 30.0);
    EXPECT_EQ(calculator.projectToCanvas(TPoint{25, 33}), (TPoint{60, 53}));
    // 25.75 maps to 50 + 5.75 * 2 = 61.5; rounding gives 62, truncation 61.
    EXPECT_EQ(calculator.projectToCanvas(TFloatPoint{25.75, 33.0}, true), (TPoint{62, 53}));
    EXPECT_EQ(calculator.projectToCanvas(TFloatPoint{25.75, 33.0}, false), (TPoint{61, 53}));

    // A project pixel is two canvas pixels wide and one high.
    EXPECT_EQ(calculator.projectToCanvas(TRectangle::fromValues(25, 33, 3, 2)),
              TRectangle::fromValues(60, 53, 6, 2));
    EXPECT_EQ(calculator.projectToCanvas(7, TPixelCountOrientation::pcoHorizontal), 14);
    EXPECT_EQ(calculator.projectToCanvas(7, TPixelCountOrientation::pcoVertical), 7);
    // 15 canvas pixels across are 7.5 project pixels, truncated to 7.
    EXPECT_EQ(calculator.canvasToProject(15, TPixelCountOrientation::pcoHorizontal), 7);
    EXPECT_EQ(calculator.canvasToProject(15, TPixelCountOrientation::pcoVertical), 15);

    // Zoomed: scale 3 with pixel size (1, 2) makes 3 x 6 blocks.
    const auto zoomed =
        TCanvasCoordinateCalculator::build(viewPortCanvas, viewPortProject, 3.0, TPoint{1, 2});
    // Project (21, 31) lies one pixel past the project viewport: x 50 + 1 * 3 = 53, y 50 + 1 * 3 *
    // 2 = 56, in a 3 x 6 block.
    EXPECT_EQ(zoomed.projectToCanvas(TRectangle::fromValues(21, 31, 1, 1)),
              TRectangle::fromValues(53, 56, 3, 6));
    EXPECT_EQ(zoomed.canvasToProject(TRectangle::fromValues(53, 56, 3, 6)),
              TRectangle::fromValues(21, 31, 1, 1));
    // 2 pixels * scale 3 * pixel height 2 = 12.
    EXPECT_EQ(zoomed.projectToCanvas(2, TPixelCountOrientation::pcoVertical), 12);
}

TEST(TCanvasCoordinateCalculator, emptyAndInvalidInput) {
    const auto calculator = TCanvasCoordinateCalculator::build(
        TRectangle::fromValues(50, 50, 10, 10), TRectangle::fromValues(0, 0, 10, 10), 2.0, TPoint{1, 1});
    // An empty point maps to (2147483647, 2147483647), the int32 maximum, whichever rounding is
    // chosen.
    EXPECT_EQ(calculator.projectToCanvas(TFloatPoint::asEmpty(), true), (TPoint{2147483647, 2147483647}));
    EXPECT_EQ(calculator.projectToCanvas(TFloatPoint::asEmpty(), false), (TPoint{2147483647, 2147483647}));
    EXPECT_TRUE(calculator.projectToCanvas(TRectangle::emptyRectangle()).isEmpty());
    // A canvas rectangle with zero width gives an empty project rectangle.
    EXPECT_TRUE(calculator.canvasToProject(TRectangle::fromValues(5, 5, 0, 3)).isEmpty());

    // Without a project (pixel size 0) or with no scale nothing divides: (0, 0).
    for (const auto& invalid :
         {TCanvasCoordinateCalculator::build(TRectangle::fromValues(50, 50, 10, 10),
                                             TRectangle::fromValues(3, 3, 10, 10), 2.0, TPoint{0, 0}),
          TCanvasCoordinateCalculator::build(TRectangle::fromValues(50, 50, 10, 10),
                                             TRectangle::fromValues(3, 3, 10, 10), 0.0000005,
                                             TPoint{1, 1})}) {
        const TFloatPoint p = invalid.canvasToProject(TPoint{70, 80});
        EXPECT_EQ(p.Fx, 0.0);
        EXPECT_EQ(p.Fy, 0.0);
        EXPECT_EQ(invalid.canvasToProject(20, TPixelCountOrientation::pcoHorizontal), 0);
    }
}

TEST(TCanvasCoordinateCalculator, halvesRoundAwayFromZero) {
    // Scale 1/2: project pixel 1 lies at canvas 0.5 past the viewport, -1 at -0.5.
    const auto calculator = TCanvasCoordinateCalculator::build(
        TRectangle::fromValues(0, 0, 10, 10), TRectangle::fromValues(0, 0, 10, 10), 0.5, TPoint{1, 1});
    // At scale 1/2, project 1 maps to 0.5 and 3 to 1.5, which round up to 1 and 2; -1 and -3 round
    // down to -1 and -2.
    EXPECT_EQ(calculator.projectToCanvas(TPoint{1, 3}), (TPoint{1, 2}));
    EXPECT_EQ(calculator.projectToCanvas(TPoint{-1, -3}), (TPoint{-1, -2}));
    // 3 pixels at scale 1/2 is 1.5 canvas pixels, rounded to 2.
    EXPECT_EQ(calculator.projectToCanvas(3, TPixelCountOrientation::pcoHorizontal), 2);
}

// Project -> canvas -> project at every zoom value, for random points and
// viewports: the way back lands within half a canvas pixel of the start,
// and from 1:1 up on the very pixel.
TEST(TCanvasCoordinateCalculator, roundTripsAtEveryZoom) {
    // The fixed seed makes every run draw the same points and viewports.
    std::mt19937 random(24);
    std::uniform_int_distribution<int32_t> coordinate(-2000, 2000);
    std::uniform_int_distribution<int32_t> offset(0, 500);
    for (const TPoint pixelSize : {TPoint{1, 1}, TPoint{2, 1}, TPoint{1, 3}}) {
        for (int32_t value = 0; value <= TZoomValues::cMaxZoomValue; ++value) {
            // The top zoom value has factor 65 in the table, so the scale is cut to
            // cMaxZoomFactor.
            const float scale = std::min(TZoomValues::getZoomFactor(value), TZoomValues::cMaxZoomFactor);
            const auto calculator = TCanvasCoordinateCalculator::build(
                TRectangle::fromValues(offset(random), offset(random), 400, 300),
                TRectangle::fromValues(offset(random), offset(random), 400, 300), scale, pixelSize);
            for (int i = 0; i < 50; ++i) {
                const TPoint p{coordinate(random), coordinate(random)};
                const TPoint canvas = calculator.projectToCanvas(p);
                const TFloatPoint back = calculator.canvasToProject(canvas);
                // Half a canvas pixel, at the exact 1/n the conversion uses below 1:1.
                const double exact = apCanvasMath::exactScale(scale);
                // Half a canvas pixel expressed in project units; the 1e-9 absorbs floating-point
                // error.
                const double toleranceX = 0.5 / (exact * pixelSize.x) + 1e-9;
                const double toleranceY = 0.5 / (exact * pixelSize.y) + 1e-9;
                ASSERT_LE(std::fabs(back.Fx - p.x), toleranceX) << "value " << value;
                ASSERT_LE(std::fabs(back.Fy - p.y), toleranceY) << "value " << value;
                // From 1:1 up, each project pixel covers a whole block of int(scale) * pixelSize
                // canvas pixels, so truncation returns the same pixel, and the block converts back
                // to exactly that pixel.
                if (scale >= 1.0f) {
                    ASSERT_EQ(back.intPoint(false), p) << "value " << value;
                    const TRectangle pixel = TRectangle::fromValues(p.x, p.y, 1, 1);
                    const TRectangle block = calculator.projectToCanvas(pixel);
                    ASSERT_EQ(block.width, int32_t(scale) * pixelSize.x);
                    ASSERT_EQ(block.height, int32_t(scale) * pixelSize.y);
                    ASSERT_EQ(calculator.canvasToProject(block), pixel) << "value " << value;
                }
                // Canvas -> project -> canvas gives the canvas pixel back at every zoom.
                const TPoint c{coordinate(random), coordinate(random)};
                // Converting a canvas point to the project and back with rounding returns the same
                // canvas point at every zoom.
                ASSERT_EQ(calculator.projectToCanvas(calculator.canvasToProject(c), true), c)
                    << "value " << value;
            }
        }
    }
}

namespace {

// Sets up a 400 x 300 panel (with both extra arguments 16), a project of the given size with
// square pixels, and below-one zoom allowed.
TDrawingAreaGeometry makeGeometry(int32_t projectWidth, int32_t projectHeight, bool panAround,
                                  bool centerOnFit) {
    TDrawingAreaGeometry geometry;
    geometry.panAroundCanvas = panAround;
    geometry.centerOnFit = centerOnFit;
    geometry.setPanelSize(400, 300, 16, 16);
    geometry.setProject(projectWidth, projectHeight, TPoint{1, 1});
    geometry.setAllowBelowOne(true);
    return geometry;
}

} // namespace

TEST(TDrawingAreaGeometry, areasOfThePaintBox) {
    TDrawingAreaGeometry geometry = makeGeometry(100, 100, false, true);
    // The canvas is 100 larger than the panel each way; the visible area starts at (50, 50) and is
    // 400 - 16 by 300 - 16.
    EXPECT_EQ(geometry.getCanvasArea(), TRectangle::fromValues(0, 0, 500, 400));
    EXPECT_EQ(geometry.getVisibleCanvasArea(), TRectangle::fromValues(50, 50, 384, 284));
    // The centre is (50 + 384 / 2, 50 + 284 / 2) = (242, 192).
    EXPECT_EQ(geometry.getCanvasCenter(), (TPoint{242, 192}));
}

TEST(TDrawingAreaGeometry, aFittingProjectIsCentredAndNotScrollable) {
    TDrawingAreaGeometry geometry = makeGeometry(100, 80, true, true);
    geometry.setZoomValue(kMid);
    EXPECT_EQ(geometry.getViewPortProject(), TRectangle::fromValues(0, 0, 100, 80));
    // Centred at 1:1: x is (400 - 100 - 16) / 2 + 50 = 192 and y is (300 - 80 - 16) / 2 + 50 =
    // 152.
    EXPECT_EQ(geometry.getViewPortCanvas(),
              TRectangle::fromValues((400 - 100 - 16) / 2 + 50, (300 - 80 - 16) / 2 + 50, 100, 80));
    EXPECT_FALSE(geometry.getHorizontalScrollBar().enabled);
    EXPECT_FALSE(geometry.getVerticalScrollBar().enabled);
    EXPECT_EQ(geometry.getClippedVisibleProjectArea(), TRectangle::fromValues(0, 0, 100, 80));

    // At zoom 8 it no longer fits and becomes scrollable.
    geometry.setZoomValue(kMid + 7);
    EXPECT_TRUE(geometry.getHorizontalScrollBar().enabled);
    EXPECT_TRUE(geometry.getVerticalScrollBar().enabled);
}

TEST(TDrawingAreaGeometry, visibleAreaAndViewportAgreeWithTheConversions) {
    std::mt19937 random(7);
    // Values from 40 include zooms below 1:1, so the checks also cover fractional scales.
    std::uniform_int_distribution<int32_t> zoomValue(40, 127);
    std::uniform_real_distribution<double> position(0.0, 1000.0);
    for (bool panAround : {false, true}) {
        TDrawingAreaGeometry geometry = makeGeometry(1000, 1000, panAround, false);
        for (int i = 0; i < 200; ++i) {
            geometry.setZoomValueAndCenter(zoomValue(random),
                                           TFloatPoint{position(random), position(random)});
            const TRectangle viewPortCanvas = geometry.getViewPortCanvas();
            const TRectangle viewPortProject = geometry.getViewPortProject();
            // The viewport starts on a project pixel and lies inside the project.
            ASSERT_GE(viewPortProject.left, 0);
            ASSERT_GE(viewPortProject.top, 0);
            ASSERT_LE(viewPortProject.left + viewPortProject.width, 1000);
            ASSERT_LE(viewPortProject.top + viewPortProject.height, 1000);
            // The canvas viewport's top-left corner, converted and truncated, is the project
            // viewport's top-left corner.
            ASSERT_EQ(geometry.canvasToProject(viewPortCanvas.getTopLeft()).intPoint(false),
                      viewPortProject.getTopLeft());
            // The clipped visible area lies in the project and in the unclipped one.
            const TRectangle visible = geometry.getClippedVisibleProjectArea();
            ASSERT_TRUE(TRectangle::fromValues(1000, 1000).isCovering(visible));
            ASSERT_TRUE(geometry.getVisibleProjectArea().isCovering(visible));
        }
    }
}

TEST(TDrawingAreaGeometry, centringPutsTheProjectPixelUnderTheCanvasCentre) {
    std::mt19937 random(11);
    std::uniform_int_distribution<int32_t> zoomValue(kMid, 127);
    // Away from the project's edges, where the scroll margins end.
    std::uniform_int_distribution<int32_t> pixel(200, 800);
    TDrawingAreaGeometry geometry = makeGeometry(1000, 1000, true, false);
    for (int i = 0; i < 300; ++i) {
        const TPoint target{pixel(random), pixel(random)};
        geometry.setZoomValueAndCenter(zoomValue(random), TFloatPoint::from(target));
        ASSERT_EQ(geometry.canvasToProject(geometry.getCanvasCenter()).intPoint(false), target)
            << "zoom " << geometry.getZoomValue();
    }
}

// Starting at factor 2, six zoom-in steps (factors 3 to 8) with alignment on keep the same project
// pixel under the cursor.
TEST(TDrawingAreaGeometry, zoomingAtTheCursorKeepsThePixelUnderIt) {
    TDrawingAreaGeometry geometry = makeGeometry(1000, 1000, true, false);
    geometry.setZoomValueAndCenter(kMid + 1, TFloatPoint{500, 500});
    const TPoint cursor{180, 150};
    const TPoint pixelUnderCursor = geometry.canvasToProject(cursor).intPoint(false);
    for (int32_t step = 0; step < 6; ++step) {
        geometry.setZoomValueAligned(geometry.getNextZoomInValue(1), cursor, true);
        ASSERT_EQ(geometry.canvasToProject(cursor).intPoint(false), pixelUnderCursor)
            << "zoom " << geometry.getZoomValue();
    }
}

TEST(TDrawingAreaGeometry, scrollingMovesTheViewportWithinItsLimits) {
    TDrawingAreaGeometry geometry = makeGeometry(1000, 1000, false, false);
    geometry.setZoomValueAndCenter(kMid + 1, TFloatPoint{500, 500});
    const TScrollBarSetup bar = geometry.getHorizontalScrollBar();
    EXPECT_EQ(bar.pageSize, geometry.getMaxProjectWidthOnCanvas());
    // The maximum covers the project, a margin on each side and half of 16, minus 1.
    EXPECT_EQ(bar.maximum, 1000 + 2 * geometry.getHorizontalProjectMargin() + 16 / 2 - 1);
    EXPECT_EQ(bar.smallChange, bar.largeChange / 10);

    const int32_t projectLeft = geometry.getViewPortProject().left;
    ASSERT_GT(bar.position, geometry.getHorizontalProjectMargin());
    // At factor 2, ten scroll units move the project viewport ten project pixels, and the viewport
    // starts at the canvas's left edge.
    geometry.horizontalScrollBarChanged(bar.position + 10);
    EXPECT_EQ(geometry.getViewPortProject().left, projectLeft + 10);
    EXPECT_EQ(geometry.getViewPortCanvas().left, 0);

    // Past the end the position is held at maximum - page size + 1.
    geometry.horizontalScrollBarChanged(bar.maximum);
    // Positions past the end are held so that the last page ends at the maximum.
    EXPECT_EQ(geometry.getHorizontalScrollBar().position, bar.maximum - bar.pageSize + 1);
    // Within the margin the project moves right on the canvas instead.
    geometry.horizontalScrollBarChanged(0);
    EXPECT_EQ(geometry.getViewPortProject().left, 0);
    EXPECT_EQ(geometry.getViewPortCanvas().left, geometry.getHorizontalProjectMargin() * 2);
}

TEST(TDrawingAreaGeometry, zoomToFitsTheAreaAndCentresIt) {
    TDrawingAreaGeometry geometry = makeGeometry(1000, 1000, true, false);
    // A 100 x 100 area in the 500 x 400 paint box fits at min(5, 4) = 4, centred on (150, 250).
    geometry.zoomTo(TRectangle::fromValues(100, 200, 100, 100));
    // The paint box is 500 x 400: factor min(5, 4) = 4.
    EXPECT_FLOAT_EQ(geometry.getZoomFactor(), 4.0f);
    EXPECT_EQ(geometry.canvasToProject(geometry.getCanvasCenter()).intPoint(false), (TPoint{150, 250}));
    // An area outside the project means the whole project.
    geometry.zoomTo(TRectangle::fromValues(5000, 5000, 10, 10));
    // The whole 1000 x 1000 project needs 1/3, since 1/2 would make it 500 high, taller than the
    // 400 of the paint box.
    EXPECT_FLOAT_EQ(geometry.getZoomFactor(), 1.0f / 3);
}

TEST(TDrawingAreaGeometry, focusAreaScrollsOnlyWhenTheAreaIsNotInView) {
    TDrawingAreaGeometry geometry = makeGeometry(1000, 1000, true, false);
    geometry.setZoomValueAndCenter(kMid + 3, TFloatPoint{500, 500});
    const TRectangle before = geometry.getViewPortProject();
    // The small area around the centre is already in view, so the viewport does not move.
    geometry.focusArea(TRectangle::fromValues(495, 495, 10, 10));
    EXPECT_EQ(geometry.getViewPortProject(), before);

    // A corner area out of view is scrolled in until the visible area covers it.
    geometry.focusArea(TRectangle::fromValues(10, 900, 4, 4));
    EXPECT_TRUE(geometry.getClippedVisibleProjectArea().isCovering(TRectangle::fromValues(10, 900, 4, 4)));
}

TEST(TDrawingAreaGeometry, withoutAProjectTheConversionsGiveTheOrigin) {
    // Without setProject the pixel size is (0, 0), so canvas-to-project gives the origin and an
    // empty point maps to the int32 maximum.
    TDrawingAreaGeometry geometry;
    geometry.setPanelSize(400, 300, 16, 16);
    const TFloatPoint p = geometry.canvasToProject(TPoint{120, 130});
    EXPECT_EQ(p.Fx, 0.0);
    EXPECT_EQ(p.Fy, 0.0);
    EXPECT_EQ(geometry.getPixelSize(), (TPoint{0, 0}));
    EXPECT_EQ(geometry.projectToCanvas(TFloatPoint::asEmpty()), (TPoint{2147483647, 2147483647}));
}

TEST(TDrawingAreaGeometry, maxSizeNeededShowsTheWholeProject) {
    TDrawingAreaGeometry geometry = makeGeometry(101, 50, false, true);
    geometry.setZoomValue(kMid + 2);
    // At factor 3 the project is 303 x 150; the width adds 16, the first argument and 8, and the
    // height adds 16, the other two arguments and 8.
    EXPECT_EQ(geometry.getMaxSizeNeeded(6, 30, 54), (TPoint{303 + 16 + 6 + 8, 150 + 16 + 54 + 30 + 8}));
    geometry.setZoomValue(kMid - 1);
    // 101 / 2 = 50.5 goes to the even 50.
    EXPECT_EQ(geometry.getMaxSizeNeeded(0, 0, 0).x, 50 + 16 + 8);
}
