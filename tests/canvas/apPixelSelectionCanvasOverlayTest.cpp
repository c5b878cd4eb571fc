/*
 * Tests the selection outline overlay and the stripe pattern behind it. It checks the two colours
 * of each render mode, the 8 × 8 diagonal stripes, and how the stripe phase steps with animation
 * ticks. It also checks exactly which canvas pixels the overlay paints for a pixel mask at whole
 * zooms. The fixture turns the mask-selection preset on and registers the floating-selection
 * project part, then creates a 12 × 10 project with 3 frames; TearDown undoes these in reverse
 * order. A reference function lists the expected outline pixels, and expectOutline requires each
 * canvas pixel to hold either its pattern colour or the untouched background.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <set>
#include <tuple>
#include <vector>

#include "appframe/apSystemPresets.h"
#include "canvas/apPixelSelectionCanvasOverlay.h"
#include "canvas/apSelectionPattern.h"
#include "core/apBooleanMap.h"
#include "document/project/prProject.h"
#include "document/selection/apFloatingPixelDefinition.h"
#include "document/selection/apPixelSelection.h"
#include "document/selection/apStencil.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apBaseBitmap.h"
#include "support/qvSettingsFolderTest.h"
#include "support/qvTestCanvasView.h"

namespace {

using qv::TPixelARGB;
using qv::TPixelSelectionCanvasOverlay;
using qv::TRectangle;
using qv::TSelectionPatternGenerator;
using TMode = qv::TSelectionPatternGenerator::TRenderMode;

// Every canvas is filled with this before rendering, so any pixel still holding it was not drawn.
constexpr uint32_t kBackground = 0xFF3C5A78u;

TEST(TSelectionPatternGenerator, coloursPerState) {
    // Each row holds a render mode, then its colour A, then its colour B.
    const std::tuple<TMode, uint32_t, uint32_t> table[] = {
        {TMode::rmNormal, 0xFF000000u, 0xFFFFFFFFu},
        {TMode::rmEmphasizeBlue, 0xFF40FFFFu, 0xFF000080u},
        {TMode::rmEmphasizeGreen, 0xFF40FF40u, 0xFF008000u},
        {TMode::rmWarning, 0xFFFFFF00u, 0xFFFF0000u},
    };
    for (const auto& [mode, a, b] : table) {
        EXPECT_EQ(TSelectionPatternGenerator::getColorA(mode).value, a);
        EXPECT_EQ(TSelectionPatternGenerator::getColorB(mode).value, b);
    }
}

TEST(TSelectionPatternGenerator, stripesMoveOnePixelPerTick) {
    // Starting the animation resets the phase to 0.
    TSelectionPatternGenerator::startAnimation();
    EXPECT_EQ(TSelectionPatternGenerator::getPhase(), 0);
    for (int tick = 0; tick < 9; ++tick) {
        const int32_t phase = TSelectionPatternGenerator::getPhase();
        // The phase counts down modulo 8: 0, 7, 6, … 1, then 0 again on the ninth tick.
        EXPECT_EQ(phase, (8 - tick % 8) % 8);
        const qv::TSelectionPattern pattern = TSelectionPatternGenerator::getPattern(TMode::rmNormal);
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 8; ++c)
                ASSERT_EQ(pattern[r][c].value, ((r + c + phase) & 4) != 0 ? 0xFFFFFFFFu : 0xFF000000u);
        TSelectionPatternGenerator::animationTick();
    }
    TSelectionPatternGenerator::stopAnimation();
    const int32_t stopped = TSelectionPatternGenerator::getPhase();
    // Once stopped, ticks no longer move the phase.
    TSelectionPatternGenerator::animationTick();
    EXPECT_EQ(TSelectionPatternGenerator::getPhase(), stopped);
}

class TPixelSelectionCanvasOverlayTest : public qvtest::TSettingsFolderTest {
protected:
    static constexpr int32_t kWidth = 12;
    static constexpr int32_t kHeight = 10;

    void SetUp() override {
        TSettingsFolderTest::SetUp();
        qv::createAppEventQueue();
        // The preset is global, so it is saved here and restored in TearDown.
        FSavedShow = qv::appPresets.showMaskSelection;
        qv::appPresets.showMaskSelection = true;
        // The current factories are saved before the floating-selection part is added, so TearDown
        // can restore them.
        FSavedFactories = qv::getProjectPartFactories();
        qv::registerFloatingSelectionProjectPart();
        FProject = std::make_unique<qv::TProject>();
        ASSERT_TRUE(FProject->setSize(kWidth, kHeight, 3));
        // Frame 1 is active; the render-mode test depends on this.
        FProject->setActiveFrameIndex(1);
        TSelectionPatternGenerator::startAnimation();
    }
    void TearDown() override {
        TSelectionPatternGenerator::stopAnimation();
        FProject.reset();
        qv::setProjectPartFactories(FSavedFactories);
        qv::appPresets.showMaskSelection = FSavedShow;
        qv::freeAppEventQueue();
        TSettingsFolderTest::TearDown();
    }

    // Each call activates and clears the selection, so calling it again drops earlier bits.
    qv::TBooleanMap& selection() {
        qv::TPixelSelection& pixelSelection = FProject->getPixelSelection();
        pixelSelection.setActive(true);
        pixelSelection.clear();
        return *pixelSelection.getMap();
    }
    static void prepareCanvas(qv::TBaseBitmap& bitmap, const qvtest::TTestCanvasView& view) {
        EXPECT_TRUE(bitmap.resize(view.canvasArea.width, view.canvasArea.height));
        bitmap.fill(TPixelARGB(kBackground));
    }
    static uint32_t pixel(const qv::TBaseBitmap& bitmap, int32_t x, int32_t y) {
        TPixelARGB value;
        bitmap.getPixel(x, y, value);
        return value.value;
    }
    // The overlay takes a list of areas; tests pass just one.
    void render(TPixelSelectionCanvasOverlay& overlay, const TRectangle& area, qv::TBaseBitmap& bitmap,
                const qvtest::TTestCanvasView& view) {
        qv::TRectangleList areas;
        areas.add(area);
        overlay.render(areas, bitmap, &view);
    }

    std::unique_ptr<qv::TProject> FProject;
    qv::TProjectPartFactories FSavedFactories;
    bool FSavedShow = false;
};

// Canvas pixels drawn for the mask at a whole zoom, over the project pixels
// inside area: the first and last canvas row and column of every selected
// pixel that borders an unselected one (outside the mask counts as unselected).
std::set<std::pair<int32_t, int32_t>> expectedOutline(const qv::TBooleanMap& mask, int32_t zoom,
                                                      const TRectangle& area) {
    // Project pixel (px, py) starts at canvas (50 + px × zoom, 50 + py × zoom), as the zoom-1
    // check below expects for pixel (3, 4) at (53, 54).
    std::set<std::pair<int32_t, int32_t>> result;
    for (int32_t py = area.top; py < area.top + area.height; ++py)
        for (int32_t px = area.left; px < area.left + area.width; ++px) {
            if (!mask.getValue(px, py)) continue;
            for (int32_t v = 0; v < zoom; ++v)
                for (int32_t u = 0; u < zoom; ++u) {
                    // A sub-pixel on the top, bottom, left or right edge of a selected pixel is
                    // drawn when the neighbour across that side is unselected.
                    const bool edge = (v == 0 && !mask.getValue(px, py - 1)) ||
                                      (v == zoom - 1 && !mask.getValue(px, py + 1)) ||
                                      (u == 0 && !mask.getValue(px - 1, py)) ||
                                      (u == zoom - 1 && !mask.getValue(px + 1, py));
                    if (edge) result.insert({50 + px * zoom + u, 50 + py * zoom + v});
                }
        }
    return result;
}

void expectOutline(const qv::TBaseBitmap& bitmap, const std::set<std::pair<int32_t, int32_t>>& outline,
                   TMode mode) {
    const qv::TSelectionPattern pattern = TSelectionPatternGenerator::getPattern(mode);
    for (int32_t y = 0; y < bitmap.getHeight(); ++y)
        for (int32_t x = 0; x < bitmap.getWidth(); ++x) {
            TPixelARGB value;
            bitmap.getPixel(x, y, value);
            // The pattern is indexed by x first, then y, each taken modulo 8.
            const uint32_t expected = outline.count({x, y}) ? pattern[x & 7][y & 7].value : kBackground;
            ASSERT_EQ(value.value, expected) << "at " << x << "," << y;
        }
}

TEST_F(TPixelSelectionCanvasOverlayTest, aSinglePixelAtZoomEightGetsEightPixelRunsOnItsBorders) {
    selection().setValue(3, 4);
    TPixelSelectionCanvasOverlay overlay("outline", 9010, FProject.get());
    const auto view = qvtest::TTestCanvasView::zoomed(8.0f, kWidth, kHeight);
    qv::TBaseBitmap bitmap;
    prepareCanvas(bitmap, view);
    render(overlay, TRectangle::fromValues(kWidth, kHeight), bitmap, view);
    const auto outline =
        expectedOutline(*FProject->getPixelSelection().getMap(), 8, TRectangle::fromValues(kWidth, kHeight));
    // An isolated pixel at zoom 8 outlines its 8 × 8 block: 64 − 6 × 6 = 28 edge pixels.
    EXPECT_EQ(outline.size(), 28u);
    expectOutline(bitmap, outline, TMode::rmNormal);

    const auto one = qvtest::TTestCanvasView::zoomed(1.0f, kWidth, kHeight);
    qv::TBaseBitmap small;
    prepareCanvas(small, one);
    render(overlay, TRectangle::fromValues(kWidth, kHeight), small, one);
    EXPECT_NE(pixel(small, 53, 54), kBackground);
    // At zoom 1 the single pixel is its own border, one canvas pixel.
    expectOutline(small, {{53, 54}}, TMode::rmNormal);
}

TEST_F(TPixelSelectionCanvasOverlayTest, outlinesOfRandomMasksOverPartialAreas) {
    std::mt19937 random(5108);
    for (int round = 0; round < 40; ++round) {
        qv::TBooleanMap& mask = selection();
        std::bernoulli_distribution set(0.45);
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
                if (set(random)) mask.setValue(x, y);
        // Zooms cycle through 1 to 4.
        const int32_t zoom = 1 + round % 4;
        std::uniform_int_distribution<int32_t> corner(-2, 9);
        // Corners from −2 to 9 with a 6 × 5 size make areas that cross the project's edges on
        // either side.
        const TRectangle area = TRectangle::fromValues(corner(random), corner(random), 6, 5);
        TPixelSelectionCanvasOverlay overlay("outline", 9010, FProject.get());
        const auto view = qvtest::TTestCanvasView::zoomed(float(zoom), kWidth, kHeight);
        qv::TBaseBitmap bitmap;
        prepareCanvas(bitmap, view);
        render(overlay, area, bitmap, view);
        // Only the part of the area inside the project may be drawn; every other pixel must stay
        // background.
        TRectangle inside = area;
        inside.clip(TRectangle::fromValues(kWidth, kHeight));
        SCOPED_TRACE(testing::Message() << "round " << round << " zoom " << zoom);
        expectOutline(bitmap, expectedOutline(mask, zoom, inside), TMode::rmNormal);
    }
}

TEST_F(TPixelSelectionCanvasOverlayTest, nothingWhileThePresetIsOffOrThereIsNoSelection) {
    TPixelSelectionCanvasOverlay overlay("outline", 9010, FProject.get());
    const auto view = qvtest::TTestCanvasView::zoomed(2.0f, kWidth, kHeight);
    qv::TBaseBitmap bitmap;
    prepareCanvas(bitmap, view);
    // An empty selection draws nothing.
    render(overlay, TRectangle::fromValues(kWidth, kHeight), bitmap, view);
    expectOutline(bitmap, {}, TMode::rmNormal);
    selection().fill();
    qv::appPresets.showMaskSelection = false;
    // Even with the whole project selected, nothing is drawn while the preset is off.
    render(overlay, TRectangle::fromValues(kWidth, kHeight), bitmap, view);
    expectOutline(bitmap, {}, TMode::rmNormal);
}

TEST_F(TPixelSelectionCanvasOverlayTest, coloursTellTheState) {
    TPixelSelectionCanvasOverlay overlay("outline", 9010, FProject.get());
    selection().setValue(1, 1);
    EXPECT_EQ(overlay.getRenderMode(), TMode::rmNormal);
    // Setting a stencil switches to the green mode.
    FProject->getStencil().setStencil(uint8_t(5));
    EXPECT_EQ(overlay.getRenderMode(), TMode::rmEmphasizeGreen);

    qv::TFloatingPixelDefinition& floating = *FProject->getFloatingPixelDefinition();
    ASSERT_TRUE(floating.setup(TRectangle::fromValues(2, 2, 3, 3), {1}, qv::TPlaneTypeSet{}, 2, 3));
    floating.getSelectionMap()->fill();
    // Once the floating selection is set up on active frame 1, the mode becomes the warning mode.
    EXPECT_EQ(overlay.getRenderMode(), TMode::rmWarning) << "no floating frame on project frame 1";
    const auto view = qvtest::TTestCanvasView::zoomed(1.0f, kWidth, kHeight);
    qv::TBaseBitmap bitmap;
    prepareCanvas(bitmap, view);
    render(overlay, TRectangle::fromValues(kWidth, kHeight), bitmap, view);
    // The floating map's outline is computed at its own origin, then shifted by (2, 2) to where it
    // was placed.
    const auto outline = expectedOutline(*floating.getSelectionMap(), 1, TRectangle::fromValues(3, 3));
    std::set<std::pair<int32_t, int32_t>> placed;
    for (const auto& [x, y] : outline)
        placed.insert({x + 2, y + 2});
    expectOutline(bitmap, placed, TMode::rmWarning);

    FProject->setActiveFrameIndex(2);
    // Moving to frame 2 switches to the blue mode.
    EXPECT_EQ(overlay.getRenderMode(), TMode::rmEmphasizeBlue);
    floating.setEnabled(false);
    EXPECT_FALSE(overlay.isSelectionShown());
}

TEST_F(TPixelSelectionCanvasOverlayTest, theOutlineShowsOnlyInItsBoundView) {
    TPixelSelectionCanvasOverlay overlay("outline", 9010, FProject.get());
    EXPECT_TRUE(overlay.getVisible());
    EXPECT_TRUE(overlay.getCanvasViewBound());
    // Until a view is set, the overlay does not display on the work window.
    EXPECT_FALSE(overlay.displaysOnCanvas(qv::cCanvasIdWorkWindow));
    auto work = qvtest::TTestCanvasView::zoomed(1.0f, kWidth, kHeight);
    overlay.setCanvasView(&work);
    EXPECT_TRUE(overlay.displaysOnCanvas(qv::cCanvasIdWorkWindow));
    EXPECT_FALSE(overlay.displaysOnCanvas(qv::cCanvasIdPreviewWindow));
    // The overlay is unbound before the local view goes out of scope.
    overlay.setCanvasView(nullptr);
}

} // namespace
