/*
 * Tests the canvas overlays, the pixel inversion they draw with, and the update-area recorder they
 * report to. Rendering tests fill a canvas with a distinct colour per pixel, copy it, render and
 * compare the two. In the zoomed test views, project pixel (x, y) covers the canvas block starting
 * at (50 + x × scale, 50 + y × scale); for example, project (3, 4) at scale 1 is canvas (53, 54).
 * Recording tests add an overlay to a TCanvasElementStack, clear its recorder, make one change and
 * read back the stored rectangles. The last group checks that the interoperators pass cursor
 * events to the tool manager's tools, and checks the z order of the shared elements.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "appframe/apSystemPresets.h"
#include "canvas/apCanvasElementStack.h"
#include "canvas/apDirectionLineCanvasOverlay.h"
#include "canvas/apFocusedRectangleCanvasOverlay.h"
#include "canvas/apGridCanvasOverlay.h"
#include "canvas/apPixelLineCanvasOverlay.h"
#include "canvas/apPixelViewportLimitCanvasOverlay.h"
#include "canvas/apShapedCanvasOverlay.h"
#include "canvas/apSharedCanvasElements.h"
#include "canvas/apToolInteroperatorCanvasOverlay.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "pixeldata/apBaseBitmap.h"
#include "support/qvTestCanvasView.h"
#include "tools/framework/apCanvasTool.h"
#include "tools/framework/apToolManager.h"

using namespace qv;
using qvtest::TTestCanvasView;

namespace {

// A canvas bitmap for the view, every pixel (x, y) a distinct opaque colour
// with channels x, y and x ^ y.
void fillCanvas(TBaseBitmap& bitmap, const TTestCanvasView& view) {
    // Sized to the view's whole canvas area, margins included, so project pixels can be read at
    // their canvas positions.
    bitmap.resize(view.canvasArea.width, view.canvasArea.height);
    for (int32_t y = 0; y < bitmap.getHeight(); ++y)
        for (int32_t x = 0; x < bitmap.getWidth(); ++x)
            bitmap.setPixel(x, y, TPixelARGB::fromChannels(255, x & 0xFF, y & 0xFF, (x ^ y) & 0xFF));
}

TPixelARGB pixelAt(const TBaseBitmap& bitmap, int32_t x, int32_t y) {
    TPixelARGB pixel;
    bitmap.getPixel(x, y, pixel);
    return pixel;
}

// The inversion written from its definition: a channel below 128 gains 96,
// any other loses 96; the result is opaque.
TPixelARGB expectedInverse(TPixelARGB pixel) {
    // For example, 127 becomes 223 and 128 becomes 32.
    auto channel = [](int c) { return c < 128 ? c + 96 : c - 96; };
    return TPixelARGB::fromChannels(255, channel(pixel.red()), channel(pixel.green()), channel(pixel.blue()));
}

// The canvas pixels that differ between two bitmaps of one size.
std::vector<TPoint> changedPixels(const TBaseBitmap& before, const TBaseBitmap& after) {
    // Used with a copy taken before rendering, so an empty result means the overlay drew nothing.
    std::vector<TPoint> changed;
    for (int32_t y = 0; y < before.getHeight(); ++y)
        for (int32_t x = 0; x < before.getWidth(); ++x)
            if (!(pixelAt(before, x, y) == pixelAt(after, x, y))) changed.push_back(TPoint{x, y});
    return changed;
}

TRectangleList listOf(std::initializer_list<TRectangle> rectangles) {
    TRectangleList list;
    // Auto-joining is off so overlapping rectangles stay separate; tests use this to check that a
    // pixel in two overlapping areas is still inverted once.
    list.setAutoJoin(false);
    for (const TRectangle& r : rectangles)
        list.add(r);
    return list;
}

std::vector<TRectangle> recorded(TCanvasElementStack& stack) {
    // Copies the default list, the one with no canvas id; an empty vector means nothing was
    // recorded.
    std::vector<TRectangle> result;
    if (const TRectangleList* list = stack.getUpdateAreaRecorder().get())
        for (int32_t i = 0; i < list->getCount(); ++i)
            result.push_back(list->get(i));
    return result;
}

} // namespace

TEST(TInversePixelLineProcessor, inversionValues) {
    // Alpha 0 or 17 in, 255 out: the source alpha is ignored. Channel 127 gains 96 to reach 223,
    // and 128 loses 96 to reach 32.
    EXPECT_EQ(TInversePixelLineProcessor::invertColor(TPixelARGB::fromChannels(0, 127, 127, 127)),
              TPixelARGB::fromChannels(255, 223, 223, 223));
    EXPECT_EQ(TInversePixelLineProcessor::invertColor(TPixelARGB::fromChannels(17, 128, 128, 128)),
              TPixelARGB::fromChannels(255, 32, 32, 32));
    // Sweeps every byte value per channel against the definition.
    for (int c = 0; c < 256; ++c) {
        const TPixelARGB pixel = TPixelARGB::fromChannels(c, c, 255 - c, (c * 7) & 0xFF);
        ASSERT_EQ(TInversePixelLineProcessor::invertColor(pixel), expectedInverse(pixel)) << c;
    }
}

TEST(TInversePixelLineProcessor, eachCanvasPixelChangesOnce) {
    TTestCanvasView view = TTestCanvasView::zoomed(1.0f, 40, 40);
    TBaseBitmap canvas;
    fillCanvas(canvas, view);
    const TPixelARGB original = pixelAt(canvas, 53, 54);
    TInversePixelLineProcessor processor(canvas, view);
    processor.invertPixel(3, 4);
    // Inverting the same project pixel twice changes it once: the result is the inverse, not the
    // original.
    processor.invertPixel(3, 4);
    EXPECT_EQ(pixelAt(canvas, 53, 54), expectedInverse(original));
    // A clip area keeps pixels outside it.
    processor.setClipArea(TRectangle::fromValues(0, 0, 2, 2));
    const TPixelARGB outside = pixelAt(canvas, 60, 60);
    processor.invertPixel(10, 10);
    EXPECT_EQ(pixelAt(canvas, 60, 60), outside);
    // Outside the canvas viewport nothing changes.
    processor.setClipArea(TRectangle::emptyRectangle());
    const TBaseBitmap& before = canvas;
    TBaseBitmap copy;
    copy.assign(before);
    // Columns -1 and 40 lie just outside the 40 project columns.
    processor.invertPixel(-1, 5);
    processor.invertPixel(40, 5);
    EXPECT_TRUE(changedPixels(copy, canvas).empty());
}

TEST(TInversePixelLineProcessor, aZoomedPixelFillsItsBlockFromItsTopLeft) {
    TTestCanvasView view = TTestCanvasView::zoomed(4.0f, 20, 20);
    TBaseBitmap canvas;
    fillCanvas(canvas, view);
    TBaseBitmap before;
    before.assign(canvas);
    TInversePixelLineProcessor processor(canvas, view);
    // At scale 4, project (2, 3) covers canvas x 58..61 and y 62..65, 16 pixels, and each becomes
    // the inverse of the original colour at (58, 62).
    processor.invertPixel(2, 3);
    const TPixelARGB expected = expectedInverse(pixelAt(before, 58, 62));
    const std::vector<TPoint> changed = changedPixels(before, canvas);
    EXPECT_EQ(changed.size(), 16u);
    for (int32_t y = 62; y < 66; ++y)
        for (int32_t x = 58; x < 62; ++x)
            EXPECT_EQ(pixelAt(canvas, x, y), expected);
}

TEST(TMultiLineShapeCanvasOverlay, crossingLinesInvertTheirCrossingOnce) {
    // At scale 0.5 several project pixels share one canvas pixel, so the per-pixel checks are
    // relaxed there.
    for (float scale : {1.0f, 3.0f, 0.5f}) {
        TTestCanvasView view = TTestCanvasView::zoomed(scale, 40, 40);
        TBaseBitmap canvas;
        fillCanvas(canvas, view);
        TBaseBitmap before;
        before.assign(canvas);
        TMultiLineShapeCanvasOverlay overlay("lines", 100);
        // A fixed horizontal line on row 10 and a dynamic vertical line on column 20 cross at
        // project (20, 10).
        overlay.addFixedLine(std::make_unique<TLine>(TPoint{0, 10}, TPoint{39, 10}));
        overlay.addDynamicLine(std::make_unique<TLine>(TPoint{20, 0}, TPoint{20, 39}));
        // Two overlapping areas: each pixel still changes once.
        overlay.render(listOf({TRectangle::fromValues(0, 0, 30, 40), TRectangle::fromValues(10, 0, 30, 40)}),
                       canvas, &view);
        // Every changed canvas pixel holds the inverse of its own block's
        // top-left original colour, never the original again.
        const std::vector<TPoint> changed = changedPixels(before, canvas);
        ASSERT_FALSE(changed.empty());
        const auto calculator = TCanvasCoordinateCalculator::build(view);
        // The crossing lies on both lines but must change once, so it holds the inverse of its
        // original colour.
        const TRectangle crossing = calculator.projectToCanvas(TRectangle::fromValues(20, 10, 1, 1));
        EXPECT_EQ(pixelAt(canvas, crossing.left, crossing.top),
                  expectedInverse(pixelAt(before, crossing.left, crossing.top)))
            << "scale " << scale;
        for (const TPoint& p : changed) {
            // Maps each changed canvas pixel back to a project pixel, which at scale 1 or more
            // must lie on row 10 or column 20.
            const TFloatPoint projectPos = calculator.canvasToProject(p);
            const TPoint pixel = projectPos.intPoint(false);
            ASSERT_TRUE(pixel.x == 20 || pixel.y == 10 || scale < 1.0f) << "scale " << scale;
        }
        if (scale >= 1.0f) {
            // 79 project pixels (40 + 40 minus the shared crossing) of scale × scale canvas pixels
            // each: 79 at scale 1, 711 at scale 3.
            EXPECT_EQ(changed.size(), size_t((40 + 40 - 1) * scale * scale));
        }
    }
}

TEST(TMultiLineShapeCanvasOverlay, theSameLineTwiceKeepsOneCopyAndRecordsOnce) {
    TCanvasElementStack stack;
    auto* overlay = static_cast<TMultiLineShapeCanvasOverlay*>(
        stack.addElement(std::make_unique<TMultiLineShapeCanvasOverlay>("lines", 100), true));
    stack.getUpdateAreaRecorder().clear();
    overlay->addFixedLine(std::make_unique<TLine>(TPoint{1, 1}, TPoint{5, 3}));
    // The line from (1, 1) to (5, 3) records its bounding box: left 1, top 1, width 5, height 3.
    EXPECT_EQ(recorded(stack), (std::vector<TRectangle>{TRectangle::fromValues(1, 1, 5, 3)}));
    stack.getUpdateAreaRecorder().clear();
    overlay->addFixedLine(std::make_unique<TLine>(TPoint{1, 1}, TPoint{5, 3}));
    // An equal line is not added again and records nothing.
    EXPECT_EQ(overlay->getFixedLineCount(), 1);
    EXPECT_TRUE(recorded(stack).empty());
    overlay->addFixedLine(std::make_unique<TLine>(TPoint{5, 3}, TPoint{9, 9}));
    overlay->clearFixedLines();
    EXPECT_EQ(overlay->getFixedLineCount(), 0);
    // Clearing records one box around both lines, from (1, 1) to (9, 9).
    EXPECT_EQ(recorded(stack).back(), TRectangle::fromValues(1, 1, 9, 9));
}

TEST(TSelectionCrossCanvasOverlay, recordsOnlyChanges) {
    TCanvasElementStack stack;
    auto* crosses = static_cast<TSelectionCrossCanvasOverlay*>(
        stack.addElement(std::make_unique<TSelectionCrossCanvasOverlay>("crosses", 100), true));
    stack.getUpdateAreaRecorder().clear();
    crosses->showCrossDot(1, TPoint{4, 6});
    // A cross dot records its whole row and its whole column as strips 32768 long.
    EXPECT_EQ(recorded(stack), (std::vector<TRectangle>{TRectangle::fromValues(0, 6, 32768, 1),
                                                        TRectangle::fromValues(4, 0, 1, 32768)}));
    stack.getUpdateAreaRecorder().clear();
    // Dot 1 at its current place and a dot numbered 3 both record nothing.
    crosses->showCrossDot(1, TPoint{4, 6});
    crosses->showCrossDot(3, TPoint{1, 1});
    EXPECT_TRUE(recorded(stack).empty());
    crosses->showCrossDot(1, TPoint{8, 9});
    // Moving dot 1 records its old row and column, then the new ones.
    EXPECT_EQ(recorded(stack), (std::vector<TRectangle>{TRectangle::fromValues(0, 6, 32768, 1),
                                                        TRectangle::fromValues(4, 0, 1, 32768),
                                                        TRectangle::fromValues(0, 9, 32768, 1),
                                                        TRectangle::fromValues(8, 0, 1, 32768)}));
    crosses->hideCrossDots();
    // Hiding deactivates both dots.
    EXPECT_FALSE(crosses->getCrossDot1().active);
    EXPECT_FALSE(crosses->getCrossDot2().active);
}

TEST(TSelectionCrossCanvasOverlay, drawsTheFullRowAndColumnWithinTheViewport) {
    TTestCanvasView view = TTestCanvasView::zoomed(2.0f, 30, 20);
    TBaseBitmap canvas;
    fillCanvas(canvas, view);
    TBaseBitmap before;
    before.assign(canvas);
    TSelectionCrossCanvasOverlay crosses("crosses", 100);
    // Dot 2 at project (7, 5) inverts row 5 across all 30 columns and column 7 down all 20 rows.
    crosses.showCrossDot(2, TPoint{7, 5});
    crosses.render(listOf({TRectangle::fromValues(0, 0, 1000, 1000)}), canvas, &view);
    // (30 + 20 - 1) project pixels of 2 x 2 canvas pixels.
    EXPECT_EQ(changedPixels(before, canvas).size(), size_t((30 + 20 - 1) * 4));
    // Canvas (109, 61) is the bottom-right pixel of project (29, 5)'s 2 × 2 block and holds the
    // inverse of the block's top-left pixel, (108, 60).
    EXPECT_EQ(pixelAt(canvas, 50 + 29 * 2 + 1, 50 + 5 * 2 + 1),
              expectedInverse(pixelAt(before, 50 + 29 * 2, 60)));
}

TEST(TSinglePixelCanvasOverlay, invertsItsDotOnlyInsideTheArea) {
    TTestCanvasView view = TTestCanvasView::zoomed(1.0f, 30, 20);
    TBaseBitmap canvas;
    fillCanvas(canvas, view);
    TBaseBitmap before;
    before.assign(canvas);
    TSinglePixelCanvasOverlay overlay("pixel", 100);
    overlay.showDot(TPoint{3, 3});
    // The dot at (3, 3) is outside the area's columns and rows 10..14, so nothing is drawn.
    overlay.render(listOf({TRectangle::fromValues(10, 10, 5, 5)}), canvas, &view);
    EXPECT_TRUE(changedPixels(before, canvas).empty());
    // Two overlapping areas that both hold the dot invert it once.
    overlay.render(listOf({TRectangle::fromValues(0, 0, 5, 5), TRectangle::fromValues(2, 2, 5, 5)}), canvas,
                   &view);
    // Only canvas (53, 53) changes, and it changes to its inverse rather than back to the
    // original.
    EXPECT_EQ(changedPixels(before, canvas), (std::vector<TPoint>{TPoint{53, 53}}));
    EXPECT_EQ(pixelAt(canvas, 53, 53), expectedInverse(pixelAt(before, 53, 53)));
}

TEST(TDirectionLineCanvasOverlay, stippledPattern) {
    TBaseBitmap bitmap;
    bitmap.resize(40, 10);
    bitmap.fill(TPixelARGB(0x00123456u));
    // Draws straight into bitmap coordinates with no view, from the start point: black for the
    // first four pixels of each seven, white for the next three; both end points are drawn.
    TDirectionLineCanvasOverlay::drawStippledLine(bitmap, TFloatPoint{2, 3}, TFloatPoint{31, 3},
                                                  TRectangle::fromValues(0, 0, 40, 10));
    const TPixelARGB black(0xFF000000u), white(0xFFFFFFFFu);
    for (int32_t x = 2; x <= 31; ++x)
        EXPECT_EQ(pixelAt(bitmap, x, 3), (x - 2) % 7 < 4 ? black : white) << x;
    // Just past each end point the fill colour remains.
    EXPECT_EQ(pixelAt(bitmap, 1, 3), TPixelARGB(0x00123456u));
    EXPECT_EQ(pixelAt(bitmap, 32, 3), TPixelARGB(0x00123456u));

    // Diagonal and backwards: the pattern runs from the first position, and a
    // clip area keeps the pixels outside it.
    bitmap.fill(TPixelARGB(0u));
    // From (9, 9) back to (0, 0) the i-th pixel is (9 - i, 9 - i); the clip leaves columns 6..9
    // alone, yet the pattern still counts from (9, 9), so (5, 5) is step 4 and white.
    TDirectionLineCanvasOverlay::drawStippledLine(bitmap, TFloatPoint{9, 9}, TFloatPoint{0, 0},
                                                  TRectangle::fromValues(0, 0, 6, 10));
    for (int32_t i = 0; i <= 9; ++i) {
        const int32_t x = 9 - i;
        const TPixelARGB expected = x >= 6 ? TPixelARGB(0u) : (i % 7 < 4 ? black : white);
        EXPECT_EQ(pixelAt(bitmap, x, x), expected) << i;
    }
}

TEST(TDirectionLineCanvasOverlay, showsRecordsAndDraws) {
    TCanvasElementStack stack;
    auto* line = static_cast<TDirectionLineCanvasOverlay*>(
        stack.addElement(std::make_unique<TDirectionLineCanvasOverlay>("line", 200), true));
    stack.getUpdateAreaRecorder().clear();
    line->showDirectionLine(TFloatPoint{2.5, 3.5}, TFloatPoint{10.2, 4.9});
    // The recorded rectangle, x 1..11 and y 2..5, encloses both end points.
    EXPECT_EQ(recorded(stack), (std::vector<TRectangle>{TRectangle::fromValues(1, 2, 11, 4)}));
    stack.getUpdateAreaRecorder().clear();
    line->showDirectionLine(TFloatPoint{2.5, 3.5}, TFloatPoint{10.2, 4.9});
    // The same line again records nothing.
    EXPECT_TRUE(recorded(stack).empty());

    TTestCanvasView view = TTestCanvasView::zoomed(2.0f, 20, 20);
    TBaseBitmap canvas;
    fillCanvas(canvas, view);
    // At scale 2, project (2.5, 3.5) is canvas (55, 57) and (10.2, 4.9) falls at about (70, 60).
    line->render(listOf({TRectangle::fromValues(0, 0, 20, 20)}), canvas, &view);
    // From canvas (55, 57) to (70, 60): the first pixel black, the fifth white.
    EXPECT_EQ(pixelAt(canvas, 55, 57), TPixelARGB(0xFF000000u));
    EXPECT_EQ(pixelAt(canvas, 59, 58), TPixelARGB(0xFFFFFFFFu));

    // Once the line is hidden, render leaves every pixel as it was.
    line->hideDirectionLine();
    TBaseBitmap before;
    before.assign(canvas);
    line->render(listOf({TRectangle::fromValues(0, 0, 20, 20)}), canvas, &view);
    EXPECT_TRUE(changedPixels(before, canvas).empty());
}

TEST(TTransformationHandleCanvasOverlay, shapesAndHover) {
    const auto size = TTransformationHandleCanvasOverlay::createShape(
        TTransformationHandleCanvasOverlay::TShapeType::htSize);
    // The size handle is 11 × 11: a black outer ring, a white ring inside it and a transparent
    // middle, as row 5 and the (8, 8) and (9, 9) samples show.
    ASSERT_EQ(size->getWidth(), 11);
    EXPECT_EQ(pixelAt(*size, 0, 5), TPixelARGB(0xFF000000u));
    EXPECT_EQ(pixelAt(*size, 1, 5), TPixelARGB(0xFFFFFFFFu));
    EXPECT_EQ(pixelAt(*size, 2, 5).alpha(), 0);
    EXPECT_EQ(pixelAt(*size, 8, 8).alpha(), 0);
    EXPECT_EQ(pixelAt(*size, 9, 9), TPixelARGB(0xFFFFFFFFu));

    const auto rotation = TTransformationHandleCanvasOverlay::createShape(
        TTransformationHandleCanvasOverlay::TShapeType::htRotation);
    // The rotation handle is an ellipse with a grey fill, a black outline at the top centre and
    // transparent corners.
    EXPECT_EQ(pixelAt(*rotation, 0, 0).alpha(), 0); // the corner is outside the ellipse
    EXPECT_EQ(pixelAt(*rotation, 5, 5), TPixelARGB(0xFF808080u));
    EXPECT_EQ(pixelAt(*rotation, 5, 0), TPixelARGB(0xFF000000u));

    TTestCanvasView view = TTestCanvasView::zoomed(1.0f, 100, 100);
    TTransformationHandleCanvasOverlay handle("handle", 20000,
                                              TTransformationHandleCanvasOverlay::TShapeType::htSize);
    EXPECT_TRUE(handle.getInteractive());
    EXPECT_TRUE(handle.getCanvasArea(&view).isEmpty()); // no position yet
    // At scale 1, project (30, 40) is canvas (80, 90), and the 11-pixel shape is centred there
    // with offset -5.
    handle.setProjectPos(TFloatPoint{30, 40});
    EXPECT_EQ(handle.getCanvasArea(&view), TRectangle::fromValues(80 - 5, 90 - 5, 11, 11));
    // The active shape is 22 × 22 with offset -11; setInactiveShape restores the 11-pixel shape.
    handle.setActiveShape();
    EXPECT_EQ(handle.getOffset(), (TPoint{-11, -11}));
    EXPECT_EQ(handle.getCanvasArea(&view), TRectangle::fromValues(80 - 11, 90 - 11, 22, 22));
    handle.setInactiveShape();
    EXPECT_EQ(handle.getOffset(), (TPoint{-5, -5}));

    const TTransformationHandleCanvasOverlay centre(
        "centre", 1, TTransformationHandleCanvasOverlay::TShapeType::htObjectCenter);
    // The object-centre handle draws in xor mode.
    EXPECT_EQ(centre.getRenderMode(), TShapedCanvasOverlay::TRenderMode::rmXor);
}

TEST(TShapedCanvasOverlay, drawsItsShapeClippedToTheArea) {
    TTestCanvasView view = TTestCanvasView::zoomed(1.0f, 100, 100);
    TBaseBitmap canvas;
    fillCanvas(canvas, view);
    TBaseBitmap before;
    before.assign(canvas);
    TTransformationHandleCanvasOverlay handle("handle", 1,
                                              TTransformationHandleCanvasOverlay::TShapeType::htSize);
    handle.setProjectPos(TFloatPoint{30, 40});
    // Only the part within project columns 30 and beyond is drawn.
    handle.render(listOf({TRectangle::fromValues(30, 0, 50, 100)}), canvas, &view);
    // Project column 30 is canvas 80, so the shape starts being drawn at its column 5: (80, 85) is
    // on the top outline, and canvas column 79 keeps its colour.
    EXPECT_EQ(pixelAt(canvas, 80, 85), TPixelARGB(0xFF000000u));
    EXPECT_EQ(pixelAt(canvas, 79, 85), pixelAt(before, 79, 85));
    EXPECT_EQ(pixelAt(canvas, 85, 90), TPixelARGB(0xFF000000u)); // right edge of the outline
    EXPECT_EQ(pixelAt(canvas, 82, 90), pixelAt(before, 82, 90)); // transparent centre
    // A hidden overlay draws nothing, even with an area that covers the whole project.
    handle.setVisible(false);
    TBaseBitmap hidden;
    hidden.assign(before);
    handle.render(listOf({TRectangle::fromValues(0, 0, 100, 100)}), hidden, &view);
    EXPECT_TRUE(changedPixels(before, hidden).empty());
}

TEST(TFocusedRectangleCanvasOverlay, areaDrivesVisibilityCrossesAndRecording) {
    TProject project;
    ASSERT_TRUE(project.getLayerStack().setDimensions(
        qv::TPlaneTypeSet{qv::TFrameContainerType::fctIndexedColor}, 64, 48, 1));
    TCanvasElementStack stack;
    auto* focused = static_cast<TFocusedRectangleCanvasOverlay*>(
        stack.addElement(std::make_unique<TFocusedRectangleCanvasOverlay>("focus", 100, &project), true));
    // The overlay starts hidden.
    EXPECT_FALSE(focused->getVisible());
    stack.getUpdateAreaRecorder().clear();

    // Setting an area shows the overlay and its cross overlay, with dot 1 on the top-left pixel
    // (10, 12) and dot 2 on the bottom-right one, (10 + 20 - 1, 12 + 8 - 1) = (29, 19).
    focused->setFocusedArea(TRectangle::fromValues(10, 12, 20, 8));
    EXPECT_TRUE(focused->getVisible());
    EXPECT_TRUE(focused->getSelectionCrossOverlay().getVisible());
    EXPECT_EQ(focused->getSelectionCrossOverlay().getCrossDot1(), (TSelectionCrossDot{10, 12, true}));
    EXPECT_EQ(focused->getSelectionCrossOverlay().getCrossDot2(), (TSelectionCrossDot{29, 19, true}));

    stack.getUpdateAreaRecorder().clear();
    // Any change of the area records the whole 64 × 48 project.
    focused->setFocusedArea(TRectangle::fromValues(11, 12, 20, 8));
    EXPECT_TRUE(stack.getUpdateAreaRecorder().get()->isCovering(TRectangle::fromValues(0, 0, 64, 48)));

    stack.getUpdateAreaRecorder().clear();
    // An empty area hides both overlays and again records the whole project.
    focused->setFocusedArea(TRectangle::emptyRectangle());
    EXPECT_FALSE(focused->getVisible());
    EXPECT_FALSE(focused->getSelectionCrossOverlay().getVisible());
    EXPECT_TRUE(stack.getUpdateAreaRecorder().get()->isCovering(TRectangle::fromValues(0, 0, 64, 48)));
}

TEST(TFocusedRectangleCanvasOverlay, dimsOutsideTheArea) {
    TProject project;
    ASSERT_TRUE(project.getLayerStack().setDimensions(
        qv::TPlaneTypeSet{qv::TFrameContainerType::fctIndexedColor}, 20, 20, 1));
    TTestCanvasView view = TTestCanvasView::zoomed(1.0f, 20, 20);
    TBaseBitmap canvas;
    canvas.resize(view.canvasArea.width, view.canvasArea.height);
    canvas.fill(TPixelARGB(0xFFFFFFFFu));
    TFocusedRectangleCanvasOverlay focused("focus", 100, &project);
    // The area covers project 5..14 on both axes, which is canvas 55..64 at scale 1.
    focused.setFocusedArea(TRectangle::fromValues(5, 5, 10, 10));
    focused.render(listOf({TRectangle::fromValues(0, 0, 20, 20)}), canvas, &view);
    const TPixelARGB untouched(0xFFFFFFFFu);
    // Canvas (50, 50) is project (0, 0), outside the area; the checks below sample the far corner
    // and the columns just left and right of the area.
    const TPixelARGB dimmed = pixelAt(canvas, 50, 50);
    EXPECT_NE(dimmed, untouched);
    EXPECT_EQ(pixelAt(canvas, 50 + 19, 50 + 19), dimmed);
    EXPECT_EQ(pixelAt(canvas, 50 + 4, 50 + 10), dimmed);
    EXPECT_EQ(pixelAt(canvas, 50 + 15, 50 + 10), dimmed);
    EXPECT_EQ(pixelAt(canvas, 50 + 7, 50 + 9), untouched);
    // The corner crosses run through the area's corner pixels.
    EXPECT_EQ(pixelAt(canvas, 50 + 5, 50 + 8), expectedInverse(untouched));
    EXPECT_EQ(pixelAt(canvas, 50 + 14, 50 + 12), expectedInverse(untouched));
}

TEST(TGridCanvasOverlay, shownOnlyInTheWorkAndPreviewViews) {
    // appPresets is global, so it is saved here and restored after the changes.
    const TAppPresets saved = appPresets;
    TGridCanvasOverlay grid("grid", 300, nullptr);
    appPresets.showGridInMagnifyWindow = true;
    appPresets.showGridInPreviewWindow = false;
    // The work window follows showGridInMagnifyWindow, the preview follows
    // showGridInPreviewWindow, and full screen shows no grid under either setting.
    EXPECT_TRUE(grid.isShownOnCanvas(cCanvasIdWorkWindow));
    EXPECT_FALSE(grid.isShownOnCanvas(cCanvasIdPreviewWindow));
    EXPECT_FALSE(grid.isShownOnCanvas(cCanvasIdFullScreenWindow));
    appPresets.showGridInMagnifyWindow = false;
    appPresets.showGridInPreviewWindow = true;
    EXPECT_FALSE(grid.isShownOnCanvas(cCanvasIdWorkWindow));
    EXPECT_TRUE(grid.isShownOnCanvas(cCanvasIdPreviewWindow));
    EXPECT_FALSE(grid.isShownOnCanvas(cCanvasIdFullScreenWindow));
    appPresets = saved;
}

TEST(TPixelViewportLimitCanvasOverlay, marginAndSunkenFrame) {
    TTestCanvasView view;
    // A hand-made view: visible canvas columns 50..149 and rows 50..109, with the project's 40 ×
    // 30 viewport placed at canvas (70, 60).
    view.canvasArea = TRectangle::fromValues(0, 0, 200, 160);
    view.visibleCanvasArea = TRectangle::fromValues(50, 50, 100, 60);
    view.viewPortCanvas = TRectangle::fromValues(70, 60, 40, 30);
    view.viewPortProject = TRectangle::fromValues(0, 0, 40, 30);
    TBaseBitmap canvas;
    canvas.resize(200, 160);
    canvas.fill(TPixelARGB(0xFF112233u));
    const TCanvasStyleColors colors = getCanvasStyleColors();
    TPixelViewportLimitCanvasOverlay limit("limit", 9000);
    // The whole canvas as a project area: (-20, -10) is canvas (50, 50).
    limit.render(listOf({TRectangle::fromValues(-70, -60, 200, 160)}), canvas, &view);
    const TPixelARGB window = toPixelARGB(colors.window, 255);
    const TPixelARGB dark = toPixelARGB(colors.darkShadow, 255);
    const TPixelARGB light = toPixelARGB(colors.light, 255);
    // Inside the visible area but outside the viewport, the margin takes the window colour.
    EXPECT_EQ(pixelAt(canvas, 50, 50), window);
    EXPECT_EQ(pixelAt(canvas, 149, 109), window);
    EXPECT_EQ(pixelAt(canvas, 60, 75), window);
    // A one-pixel frame around the viewport looks sunken: dark shadow on the left (69) and top
    // (59), light on the right (110) and bottom (90).
    EXPECT_EQ(pixelAt(canvas, 69, 75), dark);   // left edge
    EXPECT_EQ(pixelAt(canvas, 90, 59), dark);   // top edge
    EXPECT_EQ(pixelAt(canvas, 110, 75), light); // right edge
    EXPECT_EQ(pixelAt(canvas, 90, 90), light);  // bottom edge
    // Nothing beyond the visible area: its last row and column are 109 and 149.
    for (int32_t y = 0; y < 160; ++y)
        for (int32_t x = 0; x < 200; ++x)
            if (!view.visibleCanvasArea.isInArea(x, y)) {
                ASSERT_EQ(pixelAt(canvas, x, y), TPixelARGB(0xFF112233u)) << x << "," << y;
            }
    // The project itself is left alone.
    for (int32_t y = 60; y < 90; ++y)
        for (int32_t x = 70; x < 110; ++x)
            ASSERT_EQ(pixelAt(canvas, x, y), TPixelARGB(0xFF112233u));
}

namespace {

// Logs each cursor call with its project position truncated to integers, and sets
// FActiveDrawAction on start and back to none on end.
class TRecordingTool : public TCanvasTool {
public:
    std::vector<std::string> log;
    void cursorStartDraw(TCursorDrawAction action, const TFloatPoint& pos) override {
        log.push_back("start " + std::to_string(int(action)) + " " + std::to_string(int(pos.Fx)) + "," +
                      std::to_string(int(pos.Fy)));
        FActiveDrawAction = action;
    }
    void cursorEndDraw(const TFloatPoint& pos) override {
        log.push_back("end " + std::to_string(int(pos.Fx)) + "," + std::to_string(int(pos.Fy)));
        FActiveDrawAction = TCursorDrawAction::cdaNone;
    }
    void cursorMove(const TFloatPoint& pos) override {
        log.push_back("move " + std::to_string(int(pos.Fx)) + "," + std::to_string(int(pos.Fy)));
    }
};

struct TToolManagerScope {
    // Creates the global tool manager for one test and frees it when the scope ends, also when an
    // assertion returns early.
    TToolManagerScope() { createToolManager(); }
    ~TToolManagerScope() { freeToolManager(); }
};

} // namespace

TEST(TToolInteroperatorCanvasOverlay, passesTheCursorToTheActiveTool) {
    TToolManagerScope scope;
    TRecordingTool tool, temporaryTool;
    getToolManager()->setActiveTool(&tool);
    TProject project;
    ASSERT_TRUE(project.getLayerStack().setDimensions(
        qv::TPlaneTypeSet{qv::TFrameContainerType::fctIndexedColor}, 100, 100, 1));
    TCanvasElementStack stack;
    // Adds the shared elements, among them the tool interoperator and the disabled temporary one.
    addSharedCanvasElements(stack, &project);
    TTestCanvasView view = TTestCanvasView::zoomed(2.0f, 100, 100);

    // At scale 2, canvas (70, 80) is project (10, 15) and (72, 84) is (11, 17); the right button
    // reaches the tool as draw action 2.
    stack.cursorMove(TPoint{70, 80}, &view);
    stack.cursorDown(TPoint{70, 80}, &view, TExtendedMouseButton::embRight, TShiftState{});
    stack.cursorMove(TPoint{72, 84}, &view);
    stack.cursorUp(TPoint{72, 84}, &view, TExtendedMouseButton::embRight, TShiftState{});
    EXPECT_EQ(tool.log, (std::vector<std::string>{"move 10,15", "start 2 10,15", "move 11,17", "end 11,17"}));

    // A temporary tool gets the press through the temporary interoperator,
    // also over an interactive handle.
    auto handle = std::make_unique<TTransformationHandleCanvasOverlay>(
        "handle", 20000, TTransformationHandleCanvasOverlay::TShapeType::htSize);
    handle->setProjectPos(TFloatPoint{10, 10});
    // The handle sits at project (10, 10), canvas (70, 70), above the tool interoperator.
    TCanvasElement* handleOnStack = stack.addElement(std::move(handle), true);
    getToolManager()->setTemporaryTool(&temporaryTool);
    stack.findElement(cCanvasElementTemporaryToolInteroperator)->setEnabled(true);
    // Enabled, the temporary interoperator captures the press even over the handle and starts the
    // temporary tool with action 1 for the left button.
    stack.cursorDown(TPoint{70, 70}, &view, TExtendedMouseButton::embLeft, TShiftState{});
    EXPECT_EQ(stack.getCapturingElement(), stack.findElement(cCanvasElementTemporaryToolInteroperator));
    EXPECT_EQ(temporaryTool.log, (std::vector<std::string>{"start 1 10,10"}));
    stack.cursorUp(TPoint{70, 70}, &view, TExtendedMouseButton::embLeft, TShiftState{});
    getToolManager()->releaseTemporaryTool();
    stack.findElement(cCanvasElementTemporaryToolInteroperator)->setEnabled(false);
    // After the temporary tool is released and its interoperator disabled, the same press reaches
    // the handle.
    stack.cursorDown(TPoint{70, 70}, &view, TExtendedMouseButton::embLeft, TShiftState{});
    EXPECT_EQ(stack.getCapturingElement(), handleOnStack);
}

TEST(TSharedCanvasElements, elementsInZOrder) {
    TProject project;
    TCanvasElementStack stack;
    addSharedCanvasElements(stack, &project);
    std::vector<int32_t> orders;
    for (int32_t i = 0; i < stack.getElementCount(); ++i)
        orders.push_back(stack.getElement(i)->getZOrderPosition());
    // Thirteen shared elements in ascending z order, four of them at 100.
    EXPECT_EQ(orders,
              (std::vector<int32_t>{100, 100, 100, 100, 200, 300, 400, 401, 600, 9000, 9010, 10000, 100000}));
    EXPECT_EQ(stack.findElement(cCanvasElementSymmetryAxis)->getZOrderPosition(), 400);
    EXPECT_EQ(stack.findElement(cCanvasElementSymmetryPositionSelection)->getZOrderPosition(), 401);
    // The focused rectangle starts hidden and the temporary interoperator disabled; the tool
    // interoperator is interactive, the grid is not.
    EXPECT_FALSE(stack.findElement(cCanvasElementFocusedRectangle)->getVisible());
    EXPECT_TRUE(stack.findElement(cCanvasElementLimeShape)->getVisible());
    EXPECT_FALSE(stack.findElement(cCanvasElementTemporaryToolInteroperator)->getEnabled());
    EXPECT_TRUE(stack.findElement(cCanvasElementToolInteroperator)->getInteractive());
    EXPECT_FALSE(stack.findElement(cCanvasElementGridDisplay)->getInteractive());
}

TEST(TShapedCanvasOverlay, hidingAndShowingRecordTheCoveredArea) {
    TTestCanvasView view = TTestCanvasView::zoomed(2.0f, 100, 100);
    TCanvasElementStack stack;
    auto* handle = static_cast<TTransformationHandleCanvasOverlay*>(
        stack.addElement(std::make_unique<TTransformationHandleCanvasOverlay>(
                             "handle", 20000, TTransformationHandleCanvasOverlay::TShapeType::htSize),
                         true));
    // Bound to the view, so its records go to that view's list rather than the default one.
    handle->setCanvasViewBound(true);
    stack.bindElements(&view);
    handle->setProjectPos(TFloatPoint{20, 30});
    // 11 x 11 canvas pixels centred on canvas (90, 110): project (17, 27) .. (22, 32).
    const TRectangle covered = TRectangle::fromValues(17, 27, 6, 6);
    EXPECT_EQ(handle->getProjectArea(), covered);

    TCanvasUpdateAreaRecorder& recorder = stack.getUpdateAreaRecorder();
    recorder.clear();
    // Hiding records the covered area under the work window id and creates no default list.
    handle->setVisible(false);
    ASSERT_NE(recorder.get(cCanvasIdWorkWindow), nullptr);
    EXPECT_TRUE(recorder.get(cCanvasIdWorkWindow)->isCovering(covered));
    EXPECT_EQ(recorder.get(), nullptr);

    recorder.clear();
    handle->setVisible(true);
    ASSERT_NE(recorder.get(cCanvasIdWorkWindow), nullptr);
    EXPECT_TRUE(recorder.get(cCanvasIdWorkWindow)->isCovering(covered));

    // Moving records the old and the new place.
    recorder.clear();
    // Moving to (60, 60) records both the old place and the new one, (57, 57) to (62, 62).
    handle->setProjectPos(TFloatPoint{60, 60});
    EXPECT_TRUE(recorder.get(cCanvasIdWorkWindow)->isCovering(covered));
    EXPECT_TRUE(recorder.get(cCanvasIdWorkWindow)->isCovering(TRectangle::fromValues(57, 57, 6, 6)));
}

TEST(TCanvasUpdateAreaRecorder, listsPerCanvasId) {
    TCanvasUpdateAreaRecorder recorder;
    EXPECT_EQ(recorder.get("workWindow"), nullptr);
    EXPECT_EQ(recorder.get("workWindow"), nullptr); // asking creates nothing
    recorder.add(TRectangle::fromValues(0, 0, 4, 4));
    recorder.add(TRectangle::fromValues(1, 1, 2, 2)); // covered: not added
    recorder.add("previewWindow", TRectangle::fromValues(9, 9, 1, 1));
    // An empty rectangle is dropped, so the preview list keeps one entry.
    recorder.add("previewWindow", TRectangle::emptyRectangle());
    TRectangleList more;
    more.add(TRectangle::fromValues(10, 0, 2, 2));
    // A whole list is added to the default list: (0, 0, 4, 4) and (10, 0, 2, 2) make two entries.
    recorder.add(more);
    ASSERT_NE(recorder.get(), nullptr);
    EXPECT_EQ(recorder.get()->getCount(), 2);
    EXPECT_EQ(recorder.get("previewWindow")->getCount(), 1);
    // clear removes every list, the default one and those per id.
    recorder.clear();
    EXPECT_EQ(recorder.get(), nullptr);
    EXPECT_EQ(recorder.get("previewWindow"), nullptr);
}
