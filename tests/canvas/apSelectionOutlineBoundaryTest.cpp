/*
 * Tests the moving striped outline drawn around a pixel selection: the pattern generator's colours
 * and phase, and the overlay that paints the edge of the selection mask onto a canvas bitmap. Each
 * outline test fills a before and an after bitmap with the same alpha-254 colours. It then renders
 * the overlay into the after bitmap through a test view that places project (0, 0) at canvas (50,
 * 50). Finally it compares the two pixel by pixel against a reference worked out separately by
 * expectedOutline and stripeAt. The fixture shares global state with the code under test: it
 * starts the animation so the phase is 0, forces the mask-selection preset on and registers the
 * floating-selection project part, then restores all of these on teardown.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "appframe/apSystemPresets.h"
#include "canvas/apCanvasElementStack.h"
#include "canvas/apPixelSelectionCanvasOverlay.h"
#include "canvas/apSelectionPattern.h"
#include "canvas/apSharedCanvasElements.h"
#include "core/apBooleanMap.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "document/selection/apFloatingPixelDefinition.h"
#include "document/selection/apPixelSelection.h"
#include "document/selection/apStencil.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apBaseBitmap.h"
#include "support/qvSettingsFolderTest.h"
#include "support/qvTestCanvasView.h"

namespace qvtest_selection_outline_boundary {

using namespace qv;
using qvtest::TTestCanvasView;
using TRenderMode = TSelectionPatternGenerator::TRenderMode;

namespace {

// Opaque colour; alpha 255 keeps it apart from every canvas pixel fillCanvas writes, so a drawn
// pixel can never match an untouched one by chance.
TPixelARGB rgb(int r, int g, int b) {
    return TPixelARGB::fromChannels(255, r, g, b);
}

TPixelARGB pixelAt(const TBaseBitmap& bitmap, int32_t x, int32_t y) {
    TPixelARGB pixel;
    bitmap.getPixel(x, y, pixel);
    return pixel;
}

// Every canvas pixel a distinct colour no pattern uses (alpha 254).
void fillCanvas(TBaseBitmap& bitmap, int32_t width, int32_t height) {
    bitmap.resize(width, height);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            bitmap.setPixel(x, y, TPixelARGB::fromChannels(254, x & 0xFF, y & 0xFF, (x * 7 + y) & 0xFF));
}

// The stripe colour of a canvas pixel, from the definition of the stripes.
TPixelARGB stripeAt(int32_t x, int32_t y, int32_t phase, TPixelARGB a, TPixelARGB b) {
    // Bit 2 of the sum of the low three bits of x, y and the phase picks b, giving diagonal
    // stripes with a period of 8; for example x 53, y 54, phase 0 gives 5 + 6 + 0 = 11, bit 2
    // clear, so colour a.
    return (((x & 7) + (y & 7) + phase) & 4) != 0 ? b : a;
}

TRectangleList listOf(const std::vector<TRectangle>& rectangles) {
    TRectangleList list;
    // Auto-join is off so render receives the rectangles as listed, which the pieces test relies
    // on to repaint many small areas separately.
    list.setAutoJoin(false);
    for (const TRectangle& r : rectangles)
        list.add(r);
    return list;
}

// The canvas pixels an outline must cover, computed pixel by pixel: a canvas
// pixel inside the block of a selected project pixel is on the outline when
// it is on the block's top (bottom, left, right) border and the project
// pixel above (below, left, right) is not selected. Views show the project
// from (0, 0) at canvas (50, 50) with zx x zy canvas pixels per project pixel.
std::vector<std::vector<bool>> expectedOutline(const std::function<bool(int32_t, int32_t)>& selected,
                                               int32_t canvasWidth, int32_t canvasHeight, int32_t zx,
                                               int32_t zy) {
    // Rows above and columns left of canvas 50 stay false, so the reference never expects outline
    // pixels outside the project's displayed area.
    std::vector<std::vector<bool>> marked(size_t(canvasHeight),
                                          std::vector<bool>(size_t(canvasWidth), false));
    for (int32_t y = 50; y < canvasHeight; ++y)
        for (int32_t x = 50; x < canvasWidth; ++x) {
            // Example with zx 2: canvas x 53 gives project column 1 and offset 1, the last column
            // of its block, so it is marked when project column 2 is unselected.
            const int32_t px = (x - 50) / zx, py = (y - 50) / zy;
            const int32_t u = (x - 50) % zx, v = (y - 50) % zy;
            if (!selected(px, py)) continue;
            // A pixel may qualify on several sides at once and is still marked once; for
            // neighbours outside the mask the result depends on what the selected callback returns
            // for them.
            marked[size_t(y)][size_t(x)] =
                (v == 0 && !selected(px, py - 1)) || (v == zy - 1 && !selected(px, py + 1)) ||
                (u == 0 && !selected(px - 1, py)) || (u == zx - 1 && !selected(px + 1, py));
        }
    return marked;
}

class TPixelSelectionOutlineTest : public qvtest::TSettingsFolderTest {
protected:
    void SetUp() override {
        TSettingsFolderTest::SetUp();
        // Created before the project and freed after it in TearDown.
        createAppEventQueue();
        // Saved so the floating-selection part registered next can be removed again in TearDown;
        // the floating tests need getFloatingPixelDefinition to return a definition.
        FSavedFactories = getProjectPartFactories();
        registerFloatingSelectionProjectPart();
        FSavedShow = appPresets.showMaskSelection;
        // Forced on because isSelectionShown is false with this preset off, as coloursPerState
        // checks; the previous value is restored in TearDown.
        appPresets.showMaskSelection = true;
        // Starting the animation resets the phase to 0, which the stripe expectations assume until
        // a test ticks it.
        TSelectionPatternGenerator::startAnimation();
        project = std::make_unique<TProject>();
    }
    void TearDown() override {
        // The project is released first, while the animation, presets, factories and queue set up
        // before it still exist.
        project.reset();
        TSelectionPatternGenerator::stopAnimation();
        appPresets.showMaskSelection = FSavedShow;
        setProjectPartFactories(FSavedFactories);
        freeAppEventQueue();
        TSettingsFolderTest::TearDown();
    }

    // Sizes the layer stack and the selection mask together so that mask coordinates match project
    // pixels; a failing setDimensions aborts the test.
    void sizeProject(int32_t width, int32_t height, int32_t frames = 1) {
        ASSERT_TRUE(project->getLayerStack().setDimensions(
            TPlaneTypeSet{TFrameContainerType::fctIndexedColor}, width, height, frames));
        project->getPixelSelection().resize(TPoint{width, height});
    }

    // A random selection: blobs of set pixels of the given density.
    void randomSelection(uint32_t seed, int density) {
        TPixelSelection& selection = project->getPixelSelection();
        selection.setActive(true);
        TBooleanMap& map = *selection.getMap();
        // Clearing first makes the mask depend only on the seed and density: each pixel is set
        // when a draw modulo 100 falls below density, so the same seed always gives the same mask.
        map.clear();
        std::mt19937 random(seed);
        for (int32_t y = 0; y < map.getHeight(); ++y)
            for (int32_t x = 0; x < map.getWidth(); ++x)
                if (int(random() % 100) < density) map.setValue(x, y);
    }

    bool selectedInProject(int32_t x, int32_t y) const {
        return project->getPixelSelection().getMap()->getValue(x, y);
    }

    // Compares the bitmap after drawing with its state before: outline
    // pixels take the stripes of the mode, all others are unchanged.
    void expectOutline(const TBaseBitmap& before, const TBaseBitmap& after,
                       const std::vector<std::vector<bool>>& marked, TRenderMode mode) {
        const TPixelARGB a = TSelectionPatternGenerator::getColorA(mode);
        const TPixelARGB b = TSelectionPatternGenerator::getColorB(mode);
        // The phase is read at compare time, so a caller must tick only after comparing.
        const int32_t phase = TSelectionPatternGenerator::getPhase();
        int32_t wrong = 0;
        for (int32_t y = 0; y < after.getHeight(); ++y)
            for (int32_t x = 0; x < after.getWidth(); ++x) {
                const TPixelARGB expected =
                    marked[size_t(y)][size_t(x)] ? stripeAt(x, y, phase, a, b) : pixelAt(before, x, y);
                // Only the first five mismatches are reported in detail; the total count is
                // checked after the loop.
                if (!(pixelAt(after, x, y) == expected) && ++wrong <= 5)
                    ADD_FAILURE() << "canvas pixel " << x << "," << y << " marked "
                                  << marked[size_t(y)][size_t(x)];
            }
        EXPECT_EQ(wrong, 0);
    }

    std::unique_ptr<TProject> project;

private:
    TProjectPartFactories FSavedFactories;
    bool FSavedShow = false;
};

} // namespace

TEST(TSelectionPatternGenerator, coloursPerMode) {
    struct Row {
        TRenderMode mode;
        TPixelARGB a, b;
    };
    const Row rows[] = {
        {TRenderMode::rmNormal, rgb(0, 0, 0), rgb(255, 255, 255)},
        {TRenderMode::rmEmphasizeBlue, rgb(64, 255, 255), rgb(0, 0, 128)},
        {TRenderMode::rmEmphasizeGreen, rgb(64, 255, 64), rgb(0, 128, 0)},
        {TRenderMode::rmWarning, rgb(255, 255, 0), rgb(255, 0, 0)},
    };
    // At phase 0 cell (r, c) of each pattern follows the same (r + c) & 4 rule that stripeAt
    // applies to canvas coordinates.
    TSelectionPatternGenerator::startAnimation();
    for (const Row& row : rows) {
        EXPECT_EQ(TSelectionPatternGenerator::getColorA(row.mode), row.a);
        EXPECT_EQ(TSelectionPatternGenerator::getColorB(row.mode), row.b);
        const TSelectionPattern pattern = TSelectionPatternGenerator::getPattern(row.mode);
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 8; ++c)
                EXPECT_EQ(pattern[size_t(r)][size_t(c)], ((r + c) & 4) != 0 ? row.b : row.a) << r << "," << c;
    }
    TSelectionPatternGenerator::stopAnimation();
}

// Every tick moves the stripes by one pixel; eight ticks bring them back.
TEST(TSelectionPatternGenerator, phaseMarchesOnePixelPerTick) {
    TSelectionPatternGenerator::startAnimation();
    EXPECT_EQ(TSelectionPatternGenerator::getPhase(), 0);
    const TSelectionPattern start = TSelectionPatternGenerator::getPattern(TRenderMode::rmNormal);
    TSelectionPatternGenerator::animationTick();
    // One tick lowers the phase from 0 to 7, that is by one modulo 8; in the loop each new
    // pattern's row r must equal the previous pattern's row r - 1 modulo 8, a shift down by one
    // row.
    EXPECT_EQ(TSelectionPatternGenerator::getPhase(), 7);
    TSelectionPattern previous = start;
    for (int tick = 1; tick <= 8; ++tick) {
        const TSelectionPattern now = TSelectionPatternGenerator::getPattern(TRenderMode::rmNormal);
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 8; ++c)
                EXPECT_EQ(now[size_t(r)][size_t(c)], previous[size_t((r + 7) & 7)][size_t(c)])
                    << "tick " << tick << " at " << r << "," << c;
        previous = now;
        // Eight ticks are made in all, so the phase returns to 0 and the pattern equals the one at
        // start.
        if (tick < 8) TSelectionPatternGenerator::animationTick();
    }
    EXPECT_EQ(TSelectionPatternGenerator::getPhase(), 0);
    EXPECT_EQ(TSelectionPatternGenerator::getPattern(TRenderMode::rmNormal), start);
    // A new start begins at phase 0 again.
    TSelectionPatternGenerator::animationTick();
    TSelectionPatternGenerator::startAnimation();
    EXPECT_EQ(TSelectionPatternGenerator::getPhase(), 0);
    TSelectionPatternGenerator::stopAnimation();
    EXPECT_FALSE(TSelectionPatternGenerator::isAnimationRunning());
}

// The outline of random selections covers exactly the canvas pixels on the
// border between selected and unselected project pixels, in the stripes,
// at several zooms and pixel shapes and at every phase step.
TEST_F(TPixelSelectionOutlineTest, randomSelectionsTraceExactlyTheBoundary) {
    struct Case {
        float scale;
        TPoint pixelSize;
        int density;
    };
    // Each case runs with three seeds, 18 rounds in all, and one tick per round walks the phase
    // through every one of its 8 values, twice over.
    const Case cases[] = {{1.0f, {1, 1}, 50}, {2.0f, {1, 1}, 30}, {3.0f, {1, 1}, 70},
                          {8.0f, {1, 1}, 50}, {2.0f, {2, 1}, 40}, {1.0f, {1, 3}, 60}};
    const int32_t width = 23, height = 17;
    sizeProject(width, height);
    TPixelSelectionCanvasOverlay overlay("outline", 9010, project.get());
    uint32_t seed = 1;
    for (const Case& c : cases) {
        for (int round = 0; round < 3; ++round, ++seed) {
            SCOPED_TRACE(testing::Message() << "scale " << c.scale << " pixel " << c.pixelSize.x << "x"
                                            << c.pixelSize.y << " seed " << seed);
            randomSelection(seed, c.density);
            // Canvas pixels per project pixel: scale 2 with pixel size 2 x 1 gives zx 4 and zy 2.
            const int32_t zx = int32_t(c.scale) * c.pixelSize.x, zy = int32_t(c.scale) * c.pixelSize.y;
            TTestCanvasView view = TTestCanvasView::zoomed(c.scale, width, height);
            view.pixelSize = c.pixelSize;
            // The viewport starts at canvas (50, 50) as expectedOutline assumes, and the canvas
            // keeps 50 spare pixels on every side, so any drawing outside the project would show
            // up as a mismatch.
            view.viewPortCanvas = TRectangle::fromValues(50, 50, width * zx, height * zy);
            view.visibleCanvasArea = view.viewPortCanvas;
            view.canvasArea = TRectangle::fromValues(0, 0, width * zx + 100, height * zy + 100);
            TBaseBitmap before, after;
            fillCanvas(before, view.canvasArea.width, view.canvasArea.height);
            fillCanvas(after, view.canvasArea.width, view.canvasArea.height);
            // One rectangle covering the whole project, so every edge of the mask is repainted.
            overlay.render(listOf({project->getSizeAsRectangle()}), after, &view);
            expectOutline(before, after,
                          expectedOutline([&](int32_t x, int32_t y) { return selectedInProject(x, y); },
                                          view.canvasArea.width, view.canvasArea.height, zx, zy),
                          TRenderMode::rmNormal);
            // Ticks only after comparing, because expectOutline reads the current phase.
            TSelectionPatternGenerator::animationTick();
        }
    }
}

// Repainting the project in random pieces gives the same picture as one
// repaint of the whole: the rows and columns beyond a piece are read from
// the mask, not taken as unselected.
TEST_F(TPixelSelectionOutlineTest, piecesDrawTheSameOutlineAsTheWhole) {
    const int32_t width = 31, height = 26;
    sizeProject(width, height);
    TPixelSelectionCanvasOverlay overlay("outline", 9010, project.get());
    // A fixed seed makes the partition into pieces the same on every run.
    std::mt19937 random(77);
    for (uint32_t seed = 10; seed < 16; ++seed) {
        randomSelection(seed, 55);
        TTestCanvasView view = TTestCanvasView::zoomed(4.0f, width, height);
        TBaseBitmap whole, pieces;
        fillCanvas(whole, view.canvasArea.width, view.canvasArea.height);
        fillCanvas(pieces, view.canvasArea.width, view.canvasArea.height);
        // The whole-project render is the reference that the piecewise render must match exactly.
        overlay.render(listOf({project->getSizeAsRectangle()}), whole, &view);
        std::vector<TRectangle> parts;
        // Tiles the project row by row with pieces 1 to 7 wide and 1 to 6 high; the last piece of
        // a row or column may reach past the project's edge.
        for (int32_t y = 0; y < height;) {
            const int32_t h = 1 + int32_t(random() % 6);
            for (int32_t x = 0; x < width;) {
                const int32_t w = 1 + int32_t(random() % 7);
                parts.push_back(TRectangle::fromValues(x, y, w, h));
                x += w;
            }
            y += h;
        }
        overlay.render(listOf(parts), pieces, &view);
        // ASSERT stops the test at the first differing pixel rather than flooding the output.
        for (int32_t y = 0; y < whole.getHeight(); ++y)
            for (int32_t x = 0; x < whole.getWidth(); ++x)
                ASSERT_EQ(pixelAt(pieces, x, y), pixelAt(whole, x, y)) << x << "," << y << " seed " << seed;
    }
}

// One selected pixel at zoom 8 gets an 8-pixel run on each border of its
// block; at zoom 1 its one canvas pixel takes the stripe colour.
TEST_F(TPixelSelectionOutlineTest, singlePixelAtZoomEightAndOne) {
    sizeProject(10, 10);
    TPixelSelectionCanvasOverlay overlay("outline", 9010, project.get());
    project->getPixelSelection().setActive(true);
    project->getPixelSelection().getMap()->setValue(3, 4);

    TTestCanvasView view = TTestCanvasView::zoomed(8.0f, 10, 10);
    TBaseBitmap before, after;
    fillCanvas(before, view.canvasArea.width, view.canvasArea.height);
    fillCanvas(after, view.canvasArea.width, view.canvasArea.height);
    overlay.render(listOf({project->getSizeAsRectangle()}), after, &view);
    // Project pixel (3, 4) at zoom 8 covers canvas columns 74 to 81 and rows 82 to 89.
    const TRectangle block = TRectangle::fromValues(50 + 24, 50 + 32, 8, 8);
    int32_t changed = 0;
    for (int32_t y = 0; y < after.getHeight(); ++y)
        for (int32_t x = 0; x < after.getWidth(); ++x) {
            const bool border = block.isInArea(x, y) && (x == block.left || x == block.left + 7 ||
                                                         y == block.top || y == block.top + 7);
            if (!(pixelAt(after, x, y) == pixelAt(before, x, y))) ++changed;
            if (border) {
                const TPixelARGB p = pixelAt(after, x, y);
                EXPECT_TRUE(p == rgb(0, 0, 0) || p == rgb(255, 255, 255)) << x << "," << y;
            }
        }
    // The border of an 8 x 8 block has 4 x 8 - 4 = 28 pixels, and no other pixel may change.
    EXPECT_EQ(changed, 28);

    TTestCanvasView one = TTestCanvasView::zoomed(1.0f, 10, 10);
    fillCanvas(after, one.canvasArea.width, one.canvasArea.height);
    overlay.render(listOf({project->getSizeAsRectangle()}), after, &one);
    // At zoom 1 the pixel lands at canvas (53, 54); 5 + 6 + 0 = 11 has bit 2 clear, so it takes
    // colour a, black.
    EXPECT_EQ(pixelAt(after, 53, 54), stripeAt(53, 54, 0, rgb(0, 0, 0), rgb(255, 255, 255)));
    // Its right neighbour keeps the alpha 254 written by fillCanvas, so it was not drawn.
    EXPECT_EQ(pixelAt(after, 54, 54).alpha(), 254);
}

// Below zoom 1 every other mask value is sampled: a selected 8 x 8 block at
// half size outlines its 4 x 4 canvas square.
TEST_F(TPixelSelectionOutlineTest, zoomBelowOneSamplesTheMask) {
    sizeProject(20, 20);
    TPixelSelectionCanvasOverlay overlay("outline", 9010, project.get());
    project->getPixelSelection().setActive(true);
    // Project pixels 4 to 11 halve to canvas columns and rows 52 to 55, the square checked below.
    project->getPixelSelection().getMap()->fill(TRectangle::fromValues(4, 4, 8, 8), true);
    TTestCanvasView view = TTestCanvasView::zoomed(0.5f, 20, 20);
    TBaseBitmap before, after;
    fillCanvas(before, view.canvasArea.width, view.canvasArea.height);
    fillCanvas(after, view.canvasArea.width, view.canvasArea.height);
    overlay.render(listOf({project->getSizeAsRectangle()}), after, &view);
    for (int32_t y = 0; y < after.getHeight(); ++y)
        for (int32_t x = 0; x < after.getWidth(); ++x) {
            const bool inSquare = x >= 52 && x <= 55 && y >= 52 && y <= 55;
            const bool border = inSquare && (x == 52 || x == 55 || y == 52 || y == 55);
            EXPECT_EQ(!(pixelAt(after, x, y) == pixelAt(before, x, y)), border) << x << "," << y;
        }
}

// An edge on the mask's last row or column reads the row beyond as
// unselected, also when the repainted area starts on that row.
TEST_F(TPixelSelectionOutlineTest, edgesOnTheMasksBorder) {
    sizeProject(12, 9);
    TPixelSelectionCanvasOverlay overlay("outline", 9010, project.get());
    project->getPixelSelection().selectAll();
    TTestCanvasView view = TTestCanvasView::zoomed(2.0f, 12, 9);
    TBaseBitmap before, after;
    fillCanvas(before, view.canvasArea.width, view.canvasArea.height);
    fillCanvas(after, view.canvasArea.width, view.canvasArea.height);
    // Only the last project row (8) and the last column (11) are repainted.
    overlay.render(listOf({TRectangle::fromValues(0, 8, 12, 1), TRectangle::fromValues(11, 0, 1, 9)}), after,
                   &view);
    // Everything inside the 12 x 9 mask counts as selected and everything outside as unselected,
    // matching selectAll.
    auto selected = [&](int32_t x, int32_t y) {
        // Only the repainted pieces can change.
        return x >= 0 && x < 12 && y >= 0 && y < 9;
    };
    std::vector<std::vector<bool>> marked =
        expectedOutline(selected, view.canvasArea.width, view.canvasArea.height, 2, 2);
    for (int32_t y = 0; y < view.canvasArea.height; ++y)
        for (int32_t x = 0; x < view.canvasArea.width; ++x) {
            // At zoom 2, row 8 covers canvas rows 66 and 67 and column 11 covers canvas columns 72
            // and 73; outline pixels outside these bands must stay unchanged.
            const bool inPieces = (y >= 50 + 16 && y < 50 + 18) || (x >= 50 + 22 && x < 50 + 24);
            if (!inPieces) marked[size_t(y)][size_t(x)] = false;
        }
    expectOutline(before, after, marked, TRenderMode::rmNormal);
}

// The state picks the colours: floating pixels on the shown frame blue, a
// floating selection without data there yellow and red, the stencil green.
TEST_F(TPixelSelectionOutlineTest, coloursPerState) {
    sizeProject(16, 16, 3);
    TPixelSelectionCanvasOverlay overlay("outline", 9010, project.get());
    // A fresh project's selection is inactive, so nothing is shown until setActive.
    EXPECT_FALSE(overlay.isSelectionShown());
    project->getPixelSelection().setActive(true);
    EXPECT_TRUE(overlay.isSelectionShown());
    EXPECT_EQ(overlay.getRenderMode(), TRenderMode::rmNormal);
    // A stencil value alone, with no floating selection yet, switches the mode to green.
    project->getStencil().setStencil(uint8_t(5));
    EXPECT_EQ(overlay.getRenderMode(), TRenderMode::rmEmphasizeGreen);

    TFloatingPixelDefinition* floating = project->getFloatingPixelDefinition();
    ASSERT_NE(floating, nullptr);
    ASSERT_TRUE(floating->setup(TRectangle::fromValues(2, 3, 5, 4), {1, 2},
                                TPlaneTypeSet{TFrameContainerType::fctIndexedColor}, 1, 3));
    // After this setup the mode depends on the active frame: frame 2 gives blue and frame 3 gives
    // the warning colours.
    project->setActiveFrameIndex(2);
    EXPECT_EQ(overlay.getRenderMode(), TRenderMode::rmEmphasizeBlue);
    project->setActiveFrameIndex(3);
    EXPECT_EQ(overlay.getRenderMode(), TRenderMode::rmWarning);

    // The warning colours reach the canvas.
    floating->getSelectionMap()->setValue(0, 0);
    TTestCanvasView view = TTestCanvasView::zoomed(1.0f, 16, 16);
    TBaseBitmap bitmap;
    fillCanvas(bitmap, view.canvasArea.width, view.canvasArea.height);
    overlay.render(listOf({project->getSizeAsRectangle()}), bitmap, &view);
    // 4 + 5 + 0 = 9 has bit 2 clear, so the pixel takes colour a, yellow.
    EXPECT_EQ(pixelAt(bitmap, 52, 53), stripeAt(52, 53, 0, rgb(255, 255, 0), rgb(255, 0, 0)));

    // A floating selection switched off by a tool hides the outline, also
    // over an active pixel selection; so does the preset.
    floating->setEnabled(false);
    // Hidden even though the pixel selection is still active.
    EXPECT_FALSE(overlay.isSelectionShown());
    floating->setEnabled(true);
    appPresets.showMaskSelection = false;
    EXPECT_FALSE(overlay.isSelectionShown());
    fillCanvas(bitmap, view.canvasArea.width, view.canvasArea.height);
    TBaseBitmap untouched;
    fillCanvas(untouched, view.canvasArea.width, view.canvasArea.height);
    // With the preset off, the render must leave the canvas exactly as fillCanvas left it.
    overlay.render(listOf({project->getSizeAsRectangle()}), bitmap, &view);
    EXPECT_EQ(pixelAt(bitmap, 52, 53), pixelAt(untouched, 52, 53));
}

// While floating, the outline follows the floating mask at its offset, also
// where it hangs over the project's edge, and ignores the pixel selection.
TEST_F(TPixelSelectionOutlineTest, floatingMaskAtItsOffset) {
    const int32_t width = 20, height = 15;
    sizeProject(width, height, 1);
    randomSelection(5, 50);
    TFloatingPixelDefinition* floating = project->getFloatingPixelDefinition();
    ASSERT_NE(floating, nullptr);
    // Columns 13 to 21 extend past the 20-wide project, and rows -2 and -1 lie above it.
    const TRectangle area = TRectangle::fromValues(13, -2, 9, 8);
    ASSERT_TRUE(floating->setup(area, {1}, TPlaneTypeSet{TFrameContainerType::fctIndexedColor}, 1, 1));
    std::mt19937 random(9);
    TBooleanMap& mask = *floating->getSelectionMap();
    // A random mask unrelated to the pixel selection set earlier, which the outline must ignore
    // while floating.
    for (int32_t y = 0; y < mask.getHeight(); ++y)
        for (int32_t x = 0; x < mask.getWidth(); ++x)
            if (random() % 2) mask.setValue(x, y);
    TPixelSelectionCanvasOverlay overlay("outline", 9010, project.get());
    ASSERT_EQ(overlay.getRenderMode(), TRenderMode::rmEmphasizeBlue);
    // The view shows some canvas beyond the project, where floating pixels
    // hanging over the edge are outlined too.
    TTestCanvasView view = TTestCanvasView::zoomed(3.0f, width, height);
    // The viewport covers 4 project columns and 2 rows beyond the project, so the part hanging
    // over the right edge is on screen.
    view.viewPortCanvas = TRectangle::fromValues(50, 50, (width + 4) * 3, (height + 2) * 3);
    view.visibleCanvasArea = TRectangle::fromValues(50, 50, (width + 4) * 3, (height + 2) * 3);
    view.canvasArea = TRectangle::fromValues(0, 0, (width + 4) * 3 + 100, (height + 2) * 3 + 100);
    TBaseBitmap before, after;
    fillCanvas(before, view.canvasArea.width, view.canvasArea.height);
    fillCanvas(after, view.canvasArea.width, view.canvasArea.height);
    overlay.render(listOf({TRectangle::fromValues(0, 0, width + 4, height + 2)}), after, &view);
    // Project (x, y) is mask cell (x - 13, y + 2); because expectedOutline starts at canvas 50,
    // mask rows above project row 0 must leave the canvas unchanged.
    auto selected = [&](int32_t x, int32_t y) { return mask.getValue(x - area.left, y - area.top); };
    std::vector<std::vector<bool>> marked =
        expectedOutline(selected, view.canvasArea.width, view.canvasArea.height, 3, 3);
    expectOutline(before, after, marked, TRenderMode::rmEmphasizeBlue);
}

// On the project's element stack the outline is view-bound: drawn only in
// the view it is bound to.
TEST_F(TPixelSelectionOutlineTest, drawnOnlyInTheBoundView) {
    sizeProject(10, 10);
    project->getPixelSelection().setActive(true);
    project->getPixelSelection().getMap()->setValue(2, 2);
    TCanvasElementStack stack;
    addSharedCanvasElements(stack, project.get());
    TCanvasElement* outline = stack.findElement(cCanvasElementSelectionShape);
    ASSERT_NE(outline, nullptr);
    // The shared element uses the same z order 9010 as the overlays built directly in this file.
    EXPECT_EQ(outline->getZOrderPosition(), 9010);
    EXPECT_TRUE(outline->getVisible());
    EXPECT_TRUE(outline->getCanvasViewBound());

    TTestCanvasView work = TTestCanvasView::zoomed(1.0f, 10, 10);
    TTestCanvasView preview = TTestCanvasView::zoomed(1.0f, 10, 10);
    // A different canvas id makes the second view distinct from the work view for binding.
    preview.canvasId = cCanvasIdPreviewWindow;
    TBaseBitmap reference, bitmap;
    fillCanvas(reference, work.canvasArea.width, work.canvasArea.height);
    auto drawsIn = [&](TTestCanvasView& view) {
        fillCanvas(bitmap, view.canvasArea.width, view.canvasArea.height);
        // Repaints only project pixel (2, 2), canvas (52, 52) at zoom 1, which is selected and
        // lies on its own outline.
        stack.render(listOf({TRectangle::fromValues(2, 2, 1, 1)}), bitmap, &view);
        return !(pixelAt(bitmap, 52, 52) == pixelAt(reference, 52, 52));
    };
    // While bound to no view, the outline draws in none.
    EXPECT_FALSE(drawsIn(work));
    stack.bindElements(&preview);
    EXPECT_TRUE(drawsIn(preview));
    EXPECT_FALSE(drawsIn(work));
    stack.bindElements(&work);
    EXPECT_TRUE(drawsIn(work));
    EXPECT_FALSE(drawsIn(preview));
    // Unbinds before the local views go out of scope.
    stack.bindElements(nullptr);
}

} // namespace qvtest_selection_outline_boundary
