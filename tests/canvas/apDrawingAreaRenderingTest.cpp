/*
 * Tests TDrawingAreaRendering, which composes a project into a screen bitmap for a
 * TDrawingAreaGeometry and reports each repainted canvas rectangle through onCopyToWindow. Each
 * test builds a TView that sets up the geometry, does a full renderScreen and then clears its copy
 * log, so later renderCanvas or renderLayers calls can be checked on their own. Results are
 * checked pixel by pixel against the project's own colours and the backdrop outside the viewport.
 * Other tests compare against a second view rendered another way: fresh, on one thread, with every
 * pixel composed, or through the viewport bitmap. Tests that change the global multithreading
 * preference save it first and write it back at the end.
 */
#include "canvas/apDrawingAreaRendering.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "appframe/apSystemPresets.h"
#include "canvas/apCanvasElement.h"
#include "canvas/apCanvasElementStack.h"
#include "canvas/apCanvasProjectParts.h"
#include "canvas/apDrawingAreaGeometry.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "support/qvTestCanvasProject.h"

using qv::TDrawingAreaGeometry;
using qv::TDrawingAreaRendering;
using qv::TPixelARGB;
using qv::TPoint;
using qv::TProject;
using qv::TRectangle;
using qv::TRectangleList;

namespace {

// Colour the tests expect on canvas pixels outside the project viewport, including a margin place
// an element has left.
constexpr uint32_t kBackdrop = 0xFF6E6E6Eu;

// Reads one pixel as its packed ARGB value, so pixels compare as plain integers and print as hex
// in failure messages.
uint32_t at(const qv::TBaseBitmap& bitmap, int32_t x, int32_t y) {
    TPixelARGB p;
    bitmap.getPixel(x, y, p);
    return p.value;
}

// Flattens a bitmap row by row, so index i maps back to x = i % width and y = i / width, which the
// small-change test relies on.
std::vector<uint32_t> pixelsOf(const qv::TBaseBitmap& bitmap) {
    std::vector<uint32_t> pixels;
    for (int32_t y = 0; y < bitmap.getHeight(); ++y)
        for (int32_t x = 0; x < bitmap.getWidth(); ++x)
            pixels.push_back(at(bitmap, x, y));
    return pixels;
}

// "" when both are equal, else the first differing pixel.
std::string firstDifference(const qv::TBaseBitmap& a, const qv::TBaseBitmap& b) {
    // Unequal sizes return a fixed text instead of scanning, which also keeps the pixel loop
    // inside both bitmaps.
    if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight()) return "sizes differ";
    for (int32_t y = 0; y < a.getHeight(); ++y)
        for (int32_t x = 0; x < a.getWidth(); ++x)
            if (at(a, x, y) != at(b, x, y)) {
                // 80 characters hold two coordinates and two eight-digit hex values with room to
                // spare, and snprintf truncates rather than writing past the buffer.
                char text[80];
                std::snprintf(text, sizeof text, "(%d, %d): %08X != %08X", x, y, at(a, x, y), at(b, x, y));
                return text;
            }
    return "";
}

// A view of a project: geometry, rendering and the canvas rectangles that
// reached the window.
struct TView {
    // Declared before rendering so it is constructed first, because rendering takes it in its
    // initializer.
    TDrawingAreaGeometry geometry;
    TDrawingAreaRendering rendering{geometry, nullptr};
    // Each canvas rectangle passed to onCopyToWindow after construction, in call order.
    std::vector<TRectangle> copied;

    // The defaults give a 300 x 200 panel that composes only shown pixels, straight into the
    // screen; tests pass other flags to compare the paths.
    TView(TProject& project, int32_t zoomValue, int32_t panelWidth = 300, int32_t panelHeight = 200,
          bool composeShownPixelsOnly = true, bool composeIntoScreen = true) {
        rendering.composeShownPixelsOnly = composeShownPixelsOnly;
        rendering.composeIntoScreen = composeIntoScreen;
        geometry.setPanelSize(panelWidth, panelHeight, 16, 16);
        // A pixel size whose x is zero or less falls back to 1 x 1, so the geometry never gets a
        // zero block width.
        const TPoint pixelSize = project.getProjectSettings().getPixelSize();
        geometry.setProject(project.getWidth(), project.getHeight(),
                            pixelSize.x > 0 ? pixelSize : TPoint{1, 1});
        // Allows the scales below 1:1 that the divisor zoom values ask for.
        geometry.setAllowBelowOne(true);
        // Centres the viewport on the project, so a small project has canvas margin on every side.
        geometry.setZoomValueAndCenter(zoomValue, project.getSizeAsRectangle().getCenter());
        // The lambda captures this, so the view must stay at its address for as long as rendering
        // can call it.
        rendering.onCopyToWindow = [this](const TRectangle& r) { copied.push_back(r); };
        rendering.renderScreen(&project);
        // The initial full render also reports copies; clearing them leaves only those caused by
        // the test's own render calls.
        copied.clear();
    }
};

// Zoom value for a whole magnification, for example 4 for 4:1.
int32_t zoomValueOf(int32_t factor) {
    return qv::TZoomValues::getZoomValue(float(factor));
}
// Zoom values below the middle one step down by divisor: divisor 3 gives cMidZoomValue - 2, and
// the cursor test asserts that this is scale 1/3.
int32_t zoomValueOfDivisor(int32_t divisor) {
    return qv::TZoomValues::cMidZoomValue + 1 - divisor;
}

// One project is shared across loop iterations, and every case refills it with fillCanvasProject
// before building a view.
class TDrawingAreaRenderingTest : public ::testing::Test {
protected:
    TProject project;
};

} // namespace

// overlayGrowth is the rounded inverse scale plus one below 1:1 and 0 otherwise: 1/3 gives 3 + 1 =
// 4, 0.5 gives 2 + 1 = 3 and 0.25 gives 4 + 1 = 5, while 1 and 4 give 0.
TEST(TDrawingAreaRenderingGrowth, overlaysGrowByRoundedInverseScalePlusOneBelowOneToOne) {
    EXPECT_EQ(TDrawingAreaRendering::overlayGrowth(1.0f / 3.0f), 4);
    EXPECT_EQ(TDrawingAreaRendering::overlayGrowth(0.5f), 3);
    EXPECT_EQ(TDrawingAreaRendering::overlayGrowth(0.25f), 5);
    EXPECT_EQ(TDrawingAreaRendering::overlayGrowth(1.0f), 0);
    EXPECT_EQ(TDrawingAreaRendering::overlayGrowth(4.0f), 0);
}

// Every canvas pixel of the viewport shows the project pixel under it: whole
// blocks of scale x pixel size, starting at the viewport's top-left; the
// canvas around the viewport shows the backdrop.
TEST_F(TDrawingAreaRenderingTest, everyProjectPixelBecomesABlockOfScaleTimesPixelSize) {
    // Factors from 1 to 8 with square, wide and tall pixels; factor 3 with 2 x 1 pixels gives 6 x
    // 3 blocks.
    struct Case {
        int32_t factor;
        TPoint pixelSize;
    };
    for (const Case& c : {Case{1, {1, 1}}, Case{2, {1, 1}}, Case{3, {2, 1}}, Case{4, {1, 1}}, Case{1, {1, 3}},
                          Case{8, {1, 1}}}) {
        qvtest::fillCanvasProject(project, 61, 43, 11);
        project.getProjectSettings().setPixelSize(c.pixelSize);
        TView view(project, zoomValueOf(c.factor));
        // vc is where the viewport lies on the canvas and vp is the project rectangle it shows.
        // Integer division by the block size maps a canvas pixel to its project pixel: with bw 6,
        // canvas x = vc.left + 13 maps to project column vp.left + 2.
        const TRectangle vc = view.geometry.getViewPortCanvas();
        const TRectangle vp = view.geometry.getViewPortProject();
        const int32_t bw = c.factor * c.pixelSize.x;
        const int32_t bh = c.factor * c.pixelSize.y;
        // With an empty viewport every pixel would pass as backdrop and the test would check
        // nothing.
        ASSERT_FALSE(vc.isEmpty());
        const qv::TScreenBitmap& screen = view.rendering.getScreenBitmap();
        for (int32_t y = 0; y < screen.getHeight(); ++y)
            for (int32_t x = 0; x < screen.getWidth(); ++x) {
                uint32_t expected = kBackdrop;
                if (vc.isInArea(x, y))
                    expected = qvtest::canvasProjectPixel(project, vp.left + (x - vc.left) / bw,
                                                          vp.top + (y - vc.top) / bh);
                ASSERT_EQ(at(screen, x, y), expected)
                    << "factor " << c.factor << " pixel size " << c.pixelSize.x << "x" << c.pixelSize.y
                    << " at " << x << "," << y;
            }
    }
}

// Checks the block of project pixel (4, 7) directly: 3 x 2 canvas pixels wide and 3 x 1 tall, all
// in that pixel's colour.
TEST_F(TDrawingAreaRenderingTest, aPixelSizeOfTwoByOneAtScaleThreeDrawsSixByThreeBlocks) {
    qvtest::fillCanvasProject(project, 20, 20, 5);
    project.getProjectSettings().setPixelSize(TPoint{2, 1});
    TView view(project, zoomValueOf(3));
    const TRectangle block = view.geometry.projectToCanvas(TRectangle::fromValues(4, 7, 1, 1));
    EXPECT_EQ(block.width, 6);
    EXPECT_EQ(block.height, 3);
    const qv::TScreenBitmap& screen = view.rendering.getScreenBitmap();
    const uint32_t colour = qvtest::canvasProjectPixel(project, 4, 7);
    for (int32_t y = block.top; y < block.top + 3; ++y)
        for (int32_t x = block.left; x < block.left + 6; ++x)
            EXPECT_EQ(at(screen, x, y), colour);
}

namespace {

// A 250 x 250 project whose pixel index grows along one axis, palette entry
// i with red i: the red of a screen pixel tells the project column (or row)
// it shows, and a blend of two neighbours lies between them.
void fillRamp(TProject& project, bool alongX) {
    qvtest::fillCanvasProject(project, 250, 250, 3);
    qv::TFrame& frame = qvtest::canvasProjectColorFrame(project);
    // Palette entry e gets red e, so red alone identifies the index; indices only reach 249,
    // within one byte.
    for (int e = 0; e < 256; ++e)
        (*frame.getRgbTablePtr())[e] = qv::TRGBTableEntry{uint8_t(e), uint8_t(255 - e), uint8_t(e * 37), 0};
    for (int32_t y = 0; y < 250; ++y)
        for (int32_t x = 0; x < 250; ++x)
            frame.setPixel(x, y, uint8_t(alongX ? x : y));
}

} // namespace

// Below 1:1 the cursor conversion meets the pixel the screen shows: every
// canvas column (row) of the viewport converts, as the tools round it, to
// the project column (row) whose colour it shows, and that converts back to
// the same canvas column (row); square pixels and a 2 x 1 pixel size.
TEST_F(TDrawingAreaRenderingTest, belowOneToOneTheCursorMeetsThePixelTheScreenShows) {
    // Divisors 2, 3, 5, 6 and 7, each with square and 2 x 1 pixels, along columns and along rows.
    for (int32_t divisor : {2, 3, 5, 6, 7})
        for (TPoint pixelSize : {TPoint{1, 1}, TPoint{2, 1}})
            for (bool alongX : {true, false}) {
                fillRamp(project, alongX);
                project.getProjectSettings().setPixelSize(pixelSize);
                TView view(project, zoomValueOfDivisor(divisor));
                // Confirms that zoomValueOfDivisor gives scale 1/divisor before any pixels are
                // compared.
                ASSERT_NEAR(view.geometry.getScale(), 1.0 / divisor, 1e-6);
                const TRectangle vc = view.geometry.getViewPortCanvas();
                const int32_t size = alongX ? pixelSize.x : pixelSize.y;
                const int32_t first = alongX ? vc.left : vc.top;
                const int32_t count = alongX ? vc.width : vc.height;
                // Requiring more than 30 samples keeps the check from passing on a nearly empty
                // viewport.
                ASSERT_GT(count, 30);
                for (int32_t c = first; c < first + count; ++c) {
                    // On the other axis it samples two pixels inside the viewport, away from its
                    // edge.
                    const TPoint canvas = alongX ? TPoint{c, vc.top + 2} : TPoint{vc.left + 2, c};
                    const TPoint pixel = view.geometry.canvasToProject(canvas).intPoint(false);
                    const int32_t p = alongX ? pixel.x : pixel.y;
                    const uint32_t shown = at(view.rendering.getScreenBitmap(), canvas.x, canvas.y);
                    // Red sits in bits 16 to 23 of the ARGB value and equals the palette index of
                    // the pixel shown.
                    const int32_t red = int32_t(shown >> 16 & 0xFF);
                    const std::string where =
                        "1/" + std::to_string(divisor) + " pixel size " + std::to_string(pixelSize.x) + "x" +
                        std::to_string(pixelSize.y) + (alongX ? " column " : " row ") + std::to_string(c);
                    // Where the screen samples between two pixels it blends p and p + 1.
                    if ((int64_t(c - first) * divisor) % size == 0)
                        ASSERT_EQ(red, p) << where;
                    else
                        ASSERT_TRUE(red == p || red == p + 1) << where << " red " << red;
                    // The round trip back to the canvas must land on the sampled column, so cursor
                    // and screen agree in both directions.
                    const TPoint back =
                        view.geometry.projectToCanvas(qv::TFloatPoint::from(pixel.x, pixel.y));
                    ASSERT_EQ(alongX ? back.x : back.y, c) << where;
                }
            }
}

// Composing only the changed areas gives the same screen as composing
// everything afresh, at every scale (below 1:1 the bilinear neighbourhood of
// a change must be composed again as well).
TEST_F(TDrawingAreaRenderingTest, renderingChangedAreasEqualsAFullRender) {
    // A fixed seed makes the random changes repeat from run to run.
    std::mt19937 random(42);
    // Scales 1/3, 1/2, 1:1, 3:1 and 4:1, each with square and 2 x 1 pixels.
    for (int32_t zoomValue :
         {zoomValueOfDivisor(3), zoomValueOfDivisor(2), zoomValueOf(1), zoomValueOf(3), zoomValueOf(4)}) {
        for (TPoint pixelSize : {TPoint{1, 1}, TPoint{2, 1}}) {
            qvtest::fillCanvasProject(project, 150, 110, 9);
            project.getProjectSettings().setPixelSize(pixelSize);
            TView view(project, zoomValue);
            qv::TFrame& frame = qvtest::canvasProjectColorFrame(project);
            for (int change = 0; change < 6; ++change) {
                // Frame pixels are addressed without clipping: the change stays inside.
                TRectangle area =
                    TRectangle::fromValues(int32_t(random() % 150), int32_t(random() % 110),
                                           1 + int32_t(random() % 12), 1 + int32_t(random() % 12));
                // An origin near the edge plus a size of up to 12 can run past the project: an
                // origin at column 145 with width 12 is cut back to width 5.
                area.clip(project.getSizeAsRectangle());
                for (int32_t y = area.top; y < area.top + area.height; ++y)
                    for (int32_t x = area.left; x < area.left + area.width; ++x)
                        frame.setPixel(x, y, uint8_t(random() % 16));
                // Repaints only the changed area into the existing screen.
                view.rendering.renderCanvas(&project, area, -1);
            }
            // A view built now composes the whole changed project afresh and serves as the
            // reference.
            TView fresh(project, zoomValue);
            // Both views must show the same viewport, or comparing their pixels would mean
            // nothing.
            ASSERT_EQ(view.geometry.getViewPortCanvas(), fresh.geometry.getViewPortCanvas());
            EXPECT_EQ(firstDifference(view.rendering.getScreenBitmap(), fresh.rendering.getScreenBitmap()),
                      "")
                << "zoom value " << zoomValue << " pixel size " << pixelSize.x;
        }
    }
}

// A 4 x 4 change at zoom 4 reaches the window as exactly its 16 x 16 canvas rectangle.
TEST_F(TDrawingAreaRenderingTest, aSmallChangeReachesTheWindowAsItsCanvasRectangleOnly) {
    qvtest::fillCanvasProject(project, 40, 30, 2);
    TView view(project, zoomValueOf(4));
    const TRectangle area = TRectangle::fromValues(10, 12, 4, 4);
    // Snapshot taken before the change, used to prove that nothing outside the repainted rectangle
    // moved.
    const std::vector<uint32_t> before = pixelsOf(view.rendering.getScreenBitmap());
    qv::TFrame& frame = qvtest::canvasProjectColorFrame(project);
    for (int32_t y = 12; y < 16; ++y)
        for (int32_t x = 10; x < 14; ++x)
            frame.setPixel(x, y, uint8_t((frame.getPixel(x, y) + 1) % 16));
    view.rendering.renderCanvas(&project, area, -1);
    // At zoom 4, the project rectangle (10, 12, 4, 4) maps to a 16 x 16 canvas rectangle.
    const TRectangle canvas = view.geometry.projectToCanvas(area);
    // There must be exactly one copy to the window, and it must be that rectangle and no larger.
    ASSERT_EQ(view.copied.size(), 1u);
    EXPECT_EQ(view.copied[0], canvas);
    EXPECT_EQ(canvas.width, 16);
    EXPECT_EQ(canvas.height, 16);
    // Nothing outside that rectangle changed.
    const std::vector<uint32_t> after = pixelsOf(view.rendering.getScreenBitmap());
    const int32_t width = view.rendering.getScreenBitmap().getWidth();
    for (size_t i = 0; i < after.size(); ++i) {
        // Recovers the coordinates from the row-by-row index of pixelsOf.
        const int32_t x = int32_t(i) % width;
        const int32_t y = int32_t(i) / width;
        if (!canvas.isInArea(x, y)) {
            ASSERT_EQ(after[i], before[i]) << x << "," << y;
        }
    }
}

// At 1/3, a repaint must also cover the overlay growth of overlayGrowth(1/3) = 4 project pixels on
// every side.
TEST_F(TDrawingAreaRenderingTest, belowOneToOneTheRepaintedRectangleCoversTheGrownOverlay) {
    qvtest::fillCanvasProject(project, 300, 200, 2);
    TView view(project, zoomValueOfDivisor(3));
    const TRectangle area = TRectangle::fromValues(100, 80, 6, 6);
    view.rendering.renderCanvas(&project, area, -1);
    ASSERT_EQ(view.copied.size(), 1u);
    TRectangle grown = area;
    // The 6 x 6 area at (100, 80) grows to 14 x 14 at (96, 76).
    grown.increase(4);
    TRectangle expected = view.geometry.projectToCanvas(grown);
    // Only the part of the grown area that is visible on the canvas is required to be covered.
    expected.clip(view.geometry.getVisibleCanvasArea());
    // isCovering lets the copied rectangle be larger than the grown area.
    EXPECT_TRUE(view.copied[0].isCovering(expected));
}

// At zoom 2 each project pixel is a 2 x 2 block, hence the division by 2 below. Pixels with index
// 0 show the transparency pattern read at canvas coordinates, not project coordinates.
TEST_F(TDrawingAreaRenderingTest, transparentPixelsShowThePatternAnchoredAtTheCanvasOrigin) {
    qvtest::fillCanvasProject(project, 40, 30, 8, 0);
    TView view(project, zoomValueOf(2));
    const TRectangle vc = view.geometry.getViewPortCanvas();
    const TRectangle vp = view.geometry.getViewPortProject();
    qv::TFrame& frame = qvtest::canvasProjectColorFrame(project);
    const qv::TScreenBitmap& screen = view.rendering.getScreenBitmap();
    int32_t transparent = 0;
    for (int32_t y = vc.top; y < vc.top + vc.height; ++y)
        for (int32_t x = vc.left; x < vc.left + vc.width; ++x) {
            const int32_t px = vp.left + (x - vc.left) / 2;
            const int32_t py = vp.top + (y - vc.top) / 2;
            if (frame.getPixel(px, py) == 0) {
                ++transparent;
                ASSERT_EQ(at(screen, x, y), screen.getPatternColor(x, y).value) << x << "," << y;
            } else {
                ASSERT_EQ(at(screen, x, y), qvtest::canvasProjectPixel(project, px, py));
            }
        }
    // At least one transparent pixel must be seen, or the pattern branch was never checked.
    EXPECT_GT(transparent, 0);
}

// With lbmColor, the layer stack's background colour replaces the pattern under transparent
// pixels.
TEST_F(TDrawingAreaRenderingTest, backgroundColourModeShowsTheColourUnderTransparentPixels) {
    qvtest::fillCanvasProject(project, 40, 30, 8, 0);
    project.getLayerStack().backGroundMode = qv::TLayerBackgroundMode::lbmColor;
    project.getLayerStack().backgroundColor = 0x2040C0u;
    // At 1:1, project pixel (x, y) sits at canvas (vc.left + x, vc.top + y).
    TView view(project, zoomValueOf(1));
    const TRectangle vc = view.geometry.getViewPortCanvas();
    qv::TFrame& frame = qvtest::canvasProjectColorFrame(project);
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 40; ++x)
            if (frame.getPixel(x, y) == 0) {
                // The screen holds the background colour with its top byte set to FF.
                ASSERT_EQ(at(view.rendering.getScreenBitmap(), vc.left + x, vc.top + y), 0xFF2040C0u);
            }
}

// While ignoreViewUpdates returns true, renderCanvas neither changes the screen nor copies to the
// window; once it returns false, the same call copies again.
TEST_F(TDrawingAreaRenderingTest, nothingIsDrawnWhileViewUpdatesAreIgnored) {
    qvtest::fillCanvasProject(project, 40, 30, 3);
    TView view(project, zoomValueOf(2));
    bool ignore = true;
    // The callback is asked on each render, so flipping ignore later takes effect without
    // rebuilding the view.
    view.rendering.ignoreViewUpdates = [&ignore] { return ignore; };
    const std::vector<uint32_t> before = pixelsOf(view.rendering.getScreenBitmap());
    qvtest::canvasProjectColorFrame(project).setPixel(5, 5, 15);
    qvtest::canvasProjectColorFrame(project).setPixel(5, 6, 14);
    view.rendering.renderCanvas(&project, project.getSizeAsRectangle(), -1);
    EXPECT_TRUE(view.copied.empty());
    EXPECT_EQ(pixelsOf(view.rendering.getScreenBitmap()), before);
    ignore = false;
    view.rendering.renderCanvas(&project, project.getSizeAsRectangle(), -1);
    EXPECT_FALSE(view.copied.empty());
}

// A null project, an area far outside the 40 x 30 project and an empty rectangle each render
// nothing and copy nothing.
TEST_F(TDrawingAreaRenderingTest, withoutProjectOrOutsideTheViewportNothingHappens) {
    qvtest::fillCanvasProject(project, 40, 30, 3);
    TView view(project, zoomValueOf(2));
    view.rendering.renderCanvas(nullptr, TRectangle::fromValues(0, 0, 10, 10), -1);
    EXPECT_TRUE(
        view.rendering.renderLayers(&project, TRectangle::fromValues(500, 500, 10, 10), -1).isEmpty());
    EXPECT_TRUE(view.rendering.renderLayers(&project, TRectangle{}, -1).isEmpty());
    EXPECT_TRUE(view.copied.empty());
}

namespace {

// Draws a red block at a fixed canvas rectangle (in the canvas margin).
class TBlockElement : public qv::TCanvasElement {
public:
    // Made visible at once, so the element stack draws it without further setup.
    TBlockElement() : TCanvasElement("block", 100) { setVisible(true); }
    // Records the areas it was asked to draw and then fills its whole block whatever they are, so
    // tests can check both the requested areas and where the block lands.
    void render(const TRectangleList& areas, qv::TBaseBitmap& bitmap,
                const qv::ICanvasViewInformation*) override {
        renderedAreas.assign(areas);
        bitmap.fill(block, TPixelARGB(0xFFFF0000u));
    }
    using TCanvasElement::render;
    // Canvas rectangle to fill; tests set it directly between renders.
    TRectangle block;
    TRectangleList renderedAreas;
};

// Registers the canvas project parts for each test so that a new project gets a canvas element
// stack, then restores the previous factories afterwards.
class TDrawingAreaRenderingWithElements : public ::testing::Test {
protected:
    void SetUp() override {
        // Saves the global factory set so that the registration below does not leak into other
        // tests.
        FSaved = qv::getProjectPartFactories();
        qv::registerCanvasProjectParts();
        project = std::make_unique<TProject>();
    }
    void TearDown() override {
        // The project is destroyed while the canvas parts are still registered, before the old
        // factories return.
        project.reset();
        qv::setProjectPartFactories(FSaved);
    }
    std::unique_ptr<TProject> project;

private:
    qv::TProjectPartFactories FSaved;
};

} // namespace

// An element that moves in the margin around the project leaves no trail:
// its old place gets the backdrop back before the elements draw.
TEST_F(TDrawingAreaRenderingWithElements, anOverlayOutsideTheProjectLeavesNoTrail) {
    qvtest::fillCanvasProject(*project, 20, 20, 4);
    ASSERT_NE(project->getCanvasElementStack(), nullptr);
    auto* element = static_cast<TBlockElement*>(
        project->getCanvasElementStack()->addElement(std::make_unique<TBlockElement>(), true));
    TView view(*project, zoomValueOf(2));
    const TRectangle vc = view.geometry.getViewPortCanvas();
    // At least 70 canvas pixels of left margin are needed so that both block positions, 20 and 60
    // pixels left of the viewport, lie on the canvas.
    ASSERT_GT(vc.left, 70);
    const TRectangle first = TRectangle::fromValues(vc.left - 20, vc.top + 4, 8, 8);
    element->block = first;
    TRectangleList overlays;
    // Overlay areas are passed in project coordinates, hence the canvasToProject conversion.
    overlays.add(view.geometry.canvasToProject(first));
    // No project pixels are listed as changed; only the overlay area is rendered again.
    view.rendering.renderCanvas(project.get(), TRectangleList{}, overlays, -1);
    EXPECT_EQ(at(view.rendering.getScreenBitmap(), first.left + 1, first.top + 1), 0xFFFF0000u);

    element->block = TRectangle::fromValues(vc.left - 60, vc.top + 4, 8, 8);
    overlays.clear();
    // Listing the old place makes it part of the repaint, and the checks below expect it to return
    // to the backdrop.
    overlays.add(view.geometry.canvasToProject(first));
    overlays.add(view.geometry.canvasToProject(element->block));
    view.rendering.renderCanvas(project.get(), TRectangleList{}, overlays, -1);
    for (int32_t y = first.top; y < first.top + first.height; ++y)
        for (int32_t x = first.left; x < first.left + first.width; ++x)
            ASSERT_EQ(at(view.rendering.getScreenBitmap(), x, y), kBackdrop) << x << "," << y;
    EXPECT_EQ(at(view.rendering.getScreenBitmap(), element->block.left, element->block.top), 0xFFFF0000u);
}

// Large areas are scaled and laid on the pattern in parallel bands: the
// screen is the same byte for byte as on one thread.
TEST(TDrawingAreaRenderingBands, parallelBandsGiveTheSamePixelsAsOneThread) {
    // A 900 x 700 project in a 700 x 500 panel gives areas large enough for banded work.
    TProject project;
    qvtest::fillCanvasProject(project, 900, 700, 21, 0);
    // preferences is global, so the saved value is written back after the loop.
    const bool saved = qv::preferences.enableMultiThreading;
    for (int32_t zoomValue : {zoomValueOfDivisor(3), zoomValueOf(1), zoomValueOf(3)}) {
        qv::preferences.enableMultiThreading = false;
        // The two views differ only in the preference in force when they are built, which is when
        // their full render runs.
        TView single(project, zoomValue, 700, 500);
        qv::preferences.enableMultiThreading = true;
        TView parallel(project, zoomValue, 700, 500);
        EXPECT_EQ(firstDifference(single.rendering.getScreenBitmap(), parallel.rendering.getScreenBitmap()),
                  "")
            << "zoom value " << zoomValue;
    }
    qv::preferences.enableMultiThreading = saved;
}

// At 1/3 an overlay area grows by 4 project pixels on every side before the
// elements draw it.
TEST_F(TDrawingAreaRenderingWithElements, belowOneToOneElementsDrawTheGrownOverlayAreas) {
    qvtest::fillCanvasProject(*project, 300, 200, 4);
    auto* element = static_cast<TBlockElement*>(
        project->getCanvasElementStack()->addElement(std::make_unique<TBlockElement>(), true));
    TView view(*project, zoomValueOfDivisor(3));
    TRectangleList overlays;
    // The 5 x 5 area at (100, 60) grows by 4 to 13 x 13 at (96, 56) at 1/3, and stays unchanged at
    // 1:1, where overlayGrowth is 0.
    overlays.add(TRectangle::fromValues(100, 60, 5, 5));
    view.rendering.renderCanvas(project.get(), TRectangleList{}, overlays, -1);
    ASSERT_EQ(element->renderedAreas.getCount(), 1);
    EXPECT_EQ(element->renderedAreas.get(0), TRectangle::fromValues(96, 56, 13, 13));

    // renderedAreas is overwritten by every call to render, so the check below reads what the 1:1
    // renderCanvas asked for.
    TView oneToOne(*project, zoomValueOf(1));
    oneToOne.rendering.renderCanvas(project.get(), TRectangleList{}, overlays, -1);
    ASSERT_EQ(element->renderedAreas.getCount(), 1);
    EXPECT_EQ(element->renderedAreas.get(0), TRectangle::fromValues(100, 60, 5, 5));
}

namespace {

// Four layers, the upper three at 60 % with a transparent colour.
void fillFourLayerProject(TProject& project, int32_t width, int32_t height, uint32_t seed) {
    qvtest::fillCanvasProject(project, width, height, seed, 0);
    qv::TProjectLayerStack& stack = project.getLayerStack();
    std::mt19937 random(seed);
    for (int i = 0; i < 3; ++i) {
        qv::TProjectLayer* layer =
            stack.insertLayer(stack.getLayer(0), qv::TProjectLayer::TLayerType::ltMultiFrame, false);
        layer->setOpacity(60);
        layer->setTransparentColor(0);
        // Colour frame 1 of each new layer gets a random palette and random pixels.
        qv::TFrame& frame = *layer->getFramePlanes()->getFrame(qv::TFrameContainerType::fctIndexedColor, 1);
        for (auto& e : *frame.getRgbTablePtr())
            e = qv::TRGBTableEntry{uint8_t(random()), uint8_t(random()), uint8_t(random()), 0};
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                frame.setPixel(x, y, uint8_t(random() % 3 == 0 ? 0 : random() % 256));
    }
}

} // namespace

// Below 1:1 only the pixels the screen shows are composed: the screen is the
// same, byte for byte, as when every pixel is composed, after a full repaint
// and after repaints of random rectangles, on one thread and on all.
TEST_F(TDrawingAreaRenderingTest, composingOnlyTheShownPixelsGivesTheSameScreen) {
    // A fixed seed makes the rectangles and pixel values repeat from run to run.
    std::mt19937 random(4512);
    const bool saved = qv::preferences.enableMultiThreading;
    for (const bool threads : {false, true}) {
        qv::preferences.enableMultiThreading = threads;
        for (const int32_t divisor : {2, 3, 4, 5}) {
            TProject layered;
            // The seed depends on the divisor, so each scale sees a different project.
            fillFourLayerProject(layered, 700, 520, 30 + uint32_t(divisor));
            // The fifth argument sets composeShownPixelsOnly; both views compose straight into the
            // screen.
            TView sampled(layered, zoomValueOfDivisor(divisor), 260, 190, true);
            TView whole(layered, zoomValueOfDivisor(divisor), 260, 190, false);
            ASSERT_EQ(firstDifference(sampled.rendering.getScreenBitmap(), whole.rendering.getScreenBitmap()),
                      "")
                << "1/" << divisor << " full repaint";
            // One random layer, chosen once per divisor, receives all eight changes.
            qv::TFrame& frame = *layered.getLayerStack()
                                     .getLayer(int32_t(random() % 4))
                                     ->getFramePlanes()
                                     ->getFrame(qv::TFrameContainerType::fctIndexedColor, 1);
            for (int change = 0; change < 8; ++change) {
                TRectangle area =
                    TRectangle::fromValues(int32_t(random() % 700), int32_t(random() % 520),
                                           1 + int32_t(random() % 40), 1 + int32_t(random() % 40));
                // Areas of up to 40 x 40 from any origin, clipped to the 700 x 520 project.
                area.clip(layered.getSizeAsRectangle());
                for (int32_t y = area.top; y < area.top + area.height; ++y)
                    for (int32_t x = area.left; x < area.left + area.width; ++x)
                        frame.setPixel(x, y, uint8_t(random()));
                // Both views repaint the same area after each change.
                sampled.rendering.renderCanvas(&layered, area, -1);
                whole.rendering.renderCanvas(&layered, area, -1);
            }
            EXPECT_EQ(firstDifference(sampled.rendering.getScreenBitmap(), whole.rendering.getScreenBitmap()),
                      "")
                << "1/" << divisor << " after partial repaints, threads " << threads;
            // A view built after all the changes composes every pixel afresh, so the partial
            // repaints are also checked against a full one.
            TView fresh(layered, zoomValueOfDivisor(divisor), 260, 190, false);
            EXPECT_EQ(firstDifference(sampled.rendering.getScreenBitmap(), fresh.rendering.getScreenBitmap()),
                      "")
                << "1/" << divisor << " against a fresh full repaint, threads " << threads;
        }
    }
    qv::preferences.enableMultiThreading = saved;
}

// Composing straight into the screen bitmap (at 1:1, and below by a whole
// factor the shown pixels only) gives the same screen, byte for byte, as
// composing into the viewport bitmap and scaling from there: after a full
// repaint, after repaints of random rectangles and after an element that
// draws over the project moved (its old place gets the picture back without
// a repaint of the pixels), on one thread and on all.
TEST_F(TDrawingAreaRenderingWithElements, composingIntoTheScreenGivesTheSameScreenAsThroughTheViewport) {
    std::mt19937 random(4513);
    const bool saved = qv::preferences.enableMultiThreading;
    for (const bool threads : {false, true})
        for (const int32_t zoomValue : {zoomValueOf(1), zoomValueOfDivisor(2), zoomValueOfDivisor(3),
                                        zoomValueOfDivisor(5), zoomValueOf(2)}) {
            qv::preferences.enableMultiThreading = threads;
            // A new project for each case, so the element and layers start from scratch; the
            // fixture's TearDown releases the last one.
            project = std::make_unique<TProject>();
            fillFourLayerProject(*project, 700, 520, 40 + uint32_t(zoomValue));
            auto* element = static_cast<TBlockElement*>(
                project->getCanvasElementStack()->addElement(std::make_unique<TBlockElement>(), true));
            // Both views compose only shown pixels; the last flag chooses the screen bitmap or the
            // viewport bitmap.
            TView direct(*project, zoomValue, 260, 190, true, true);
            TView through(*project, zoomValue, 260, 190, true, false);
            ASSERT_EQ(
                firstDifference(direct.rendering.getScreenBitmap(), through.rendering.getScreenBitmap()), "")
                << "zoom value " << zoomValue << " full repaint";
            const TRectangle vc = direct.geometry.getViewPortCanvas();
            qv::TFrame& frame = *project->getLayerStack()
                                     .getLayer(int32_t(random() % 4))
                                     ->getFramePlanes()
                                     ->getFrame(qv::TFrameContainerType::fctIndexedColor, 1);
            for (int change = 0; change < 10; ++change) {
                // Even-numbered changes move the element's block, and odd-numbered ones repaint
                // random rectangles of one layer.
                if (change % 2 == 0) {
                    // A block of the element over the project, moved.
                    const TRectangle before = element->block;
                    // The new block starts inside the viewport's canvas rectangle, with a size of
                    // 1 to 12 in each direction.
                    element->block =
                        TRectangle::fromValues(vc.left + int32_t(random() % uint32_t(vc.width)),
                                               vc.top + int32_t(random() % uint32_t(vc.height)),
                                               1 + int32_t(random() % 12), 1 + int32_t(random() % 12));
                    TRectangleList overlays;
                    // An empty previous block adds no overlay; otherwise its old place is
                    // repainted together with the new one.
                    if (!before.isEmpty()) overlays.add(direct.geometry.canvasToProject(before));
                    overlays.add(direct.geometry.canvasToProject(element->block));
                    // Both views receive identical overlay lists, so any difference comes from the
                    // compose path alone.
                    direct.rendering.renderCanvas(project.get(), TRectangleList{}, overlays, -1);
                    through.rendering.renderCanvas(project.get(), TRectangleList{}, overlays, -1);
                } else {
                    TRectangle area =
                        TRectangle::fromValues(int32_t(random() % 700), int32_t(random() % 520),
                                               1 + int32_t(random() % 60), 1 + int32_t(random() % 60));
                    area.clip(project->getSizeAsRectangle());
                    for (int32_t y = area.top; y < area.top + area.height; ++y)
                        for (int32_t x = area.left; x < area.left + area.width; ++x)
                            frame.setPixel(x, y, uint8_t(random()));
                    direct.rendering.renderCanvas(project.get(), area, -1);
                    through.rendering.renderCanvas(project.get(), area, -1);
                }
                // Comparing after every change reports the first step at which the two paths
                // diverge.
                ASSERT_EQ(
                    firstDifference(direct.rendering.getScreenBitmap(), through.rendering.getScreenBitmap()),
                    "")
                    << "zoom value " << zoomValue << ", change " << change << ", threads " << threads;
            }
        }
    qv::preferences.enableMultiThreading = saved;
}
