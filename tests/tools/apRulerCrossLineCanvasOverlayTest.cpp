/*
 * Tests the cross-line ruler overlay and its two symmetry-axis variants. It covers their defaults,
 * the update areas that showing, moving and hiding queue, the pixels a render draws on a 2x zoomed
 * view, clipping to the update area, four-and-four dashing, translucent blending, and how the axis
 * follows the project's symmetry settings. The fixture gives a 20 by 16 project and a canvas the
 * size of the view, filled with a background colour, and restores the global axis preference
 * afterwards. Overlays join an element stack through add(), which clears the recorder so each
 * check sees only the areas its own calls queued. Drawn pixels are found by comparing each canvas
 * pixel with the background.
 */
#include "tools/apRulerCrossLineCanvasOverlay.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "appframe/apSystemPresets.h"
#include "canvas/apCanvasElementStack.h"
#include "canvas/apCanvasUpdateAreaRecorder.h"
#include "core/apSymmetry.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "pixeldata/apBaseBitmap.h"
#include "support/qvTestCanvasView.h"

using namespace qv;
using qvtest::TTestCanvasView;

namespace {

// Every drawn-pixel helper counts pixels that differ from this colour, so the overlay colours
// under test must not equal it.
constexpr TPixelARGB kBackground{0xFF102030u};

TPixelARGB pixelAt(const TBaseBitmap& bitmap, int32_t x, int32_t y) {
    TPixelARGB pixel;
    bitmap.getPixel(x, y, pixel);
    return pixel;
}

// Auto-join is off so the list holds the rectangles exactly as given rather than merged.
TRectangleList listOf(std::initializer_list<TRectangle> rectangles) {
    TRectangleList list;
    list.setAutoJoin(false);
    for (const TRectangle& r : rectangles)
        list.add(r);
    return list;
}

// Copies the recorder's rectangles in order; gives an empty vector when the recorder holds no list
// at all.
std::vector<TRectangle> recorded(TCanvasElementStack& stack) {
    std::vector<TRectangle> result;
    if (const TRectangleList* list = stack.getUpdateAreaRecorder().get())
        for (int32_t i = 0; i < list->getCount(); ++i)
            result.push_back(list->get(i));
    return result;
}

// A missing list counts as not covering, so an area is only reported covered after something was
// actually queued.
bool recordedCovers(TCanvasElementStack& stack, const TRectangle& area) {
    const TRectangleList* list = stack.getUpdateAreaRecorder().get();
    return list != nullptr && list->isCovering(area);
}

class RulerOverlay : public ::testing::Test {
protected:
    void SetUp() override {
        // ASSERT inside SetUp stops the test at once if the project cannot take the 20 by 16 size
        // every expected coordinate relies on.
        ASSERT_TRUE(FProject.getLayerStack().setDimensions(
            TPlaneTypeSet{TFrameContainerType::fctIndexedColor}, 20, 16, 1));
        FCanvas.resize(FView.canvasArea.width, FView.canvasArea.height);
        FCanvas.fill(kBackground);
        // The preference is global; saving it here lets TearDown put it back after the axis test
        // changes it.
        FSavedShowAxis = appPresets.showSymmetryAxis;
    }
    void TearDown() override { appPresets.showSymmetryAxis = FSavedShowAxis; }

    // The stack owns the element and the raw pointer stays valid while the fixture lives; clearing
    // the recorder drops whatever the insertion queued.
    template <typename T, typename... Args> T* add(Args&&... args) {
        auto* element =
            static_cast<T*>(FStack.addElement(std::make_unique<T>(std::forward<Args>(args)...), true));
        FStack.getUpdateAreaRecorder().clear();
        return element;
    }
    // The update area is given in project pixels; the view maps it to canvas pixels for clipping.
    void render(TCanvasElement& element, const TRectangle& area) {
        element.render(listOf({area}), FCanvas, &FView);
    }
    // The canvas pixels of one row or column that are not background.
    std::vector<int32_t> drawnInRow(int32_t y) const {
        std::vector<int32_t> xs;
        for (int32_t x = 0; x < FCanvas.getWidth(); ++x)
            if (!(pixelAt(FCanvas, x, y) == kBackground)) xs.push_back(x);
        return xs;
    }
    std::vector<int32_t> drawnInColumn(int32_t x) const {
        std::vector<int32_t> ys;
        for (int32_t y = 0; y < FCanvas.getHeight(); ++y)
            if (!(pixelAt(FCanvas, x, y) == kBackground)) ys.push_back(y);
        return ys;
    }
    // Sums row by row, so a pixel where both lines cross is counted once.
    int32_t drawnCount() const {
        int32_t count = 0;
        for (int32_t y = 0; y < FCanvas.getHeight(); ++y)
            count += static_cast<int32_t>(drawnInRow(y).size());
        return count;
    }

    TProject FProject;
    TCanvasElementStack FStack;
    // Project pixel (x, y) covers canvas (50 + 2x, 50 + 2y) .. + 1.
    TTestCanvasView FView = TTestCanvasView::zoomed(2.0f, 20, 16);
    TBaseBitmap FCanvas;
    bool FSavedShowAxis = false;
};

// Inclusive at both ends: range(50, 82) holds 33 values.
std::vector<int32_t> range(int32_t from, int32_t to) {
    std::vector<int32_t> values;
    for (int32_t v = from; v <= to; ++v)
        values.push_back(v);
    return values;
}

TEST_F(RulerOverlay, construction) {
    // Before any centre is shown the centre and the line areas are empty, while both lines are
    // switched on.
    TRulerCrossLineCanvasOverlay ruler("ruler", 7, &FProject, TRulerType::rtColor);
    EXPECT_TRUE(ruler.getVisible());
    EXPECT_TRUE(ruler.getCanvasViewBound());
    EXPECT_EQ(ruler.getColor1(), TPixelARGB(0xFFFFFFFFu));
    EXPECT_EQ(ruler.getColor2(), TPixelARGB(0xFF000000u));
    EXPECT_TRUE(ruler.getShowHorizontalLine());
    EXPECT_TRUE(ruler.getShowVerticalLine());
    EXPECT_TRUE(ruler.getCrossCenter().isEmpty());
    EXPECT_TRUE(ruler.getVerticalLineArea().isEmpty());

    // The axis variants choose their own ruler type and colours; the definition overlay's stipple
    // repeats each colour four times, the axis's stipple is a single translucent colour.
    TSymmetryAxisCanvasOverlay axis("axis", 400, &FProject);
    EXPECT_EQ(axis.getRulerType(), TRulerType::rtColor);
    EXPECT_EQ(axis.getColor1(), TPixelARGB(0xC80000FFu));
    TSymmetryAxisDefinitionCanvasOverlay definition("definition", 401, &FProject);
    EXPECT_EQ(definition.getRulerType(), TRulerType::rtMultiColor);
    EXPECT_EQ(definition.getColor1(), TPixelARGB(0xFF0000FFu));
    EXPECT_EQ(definition.getColor2(), TPixelARGB(0xFF00FFFFu));
    const TPixelARGB a(0xFF0000FFu), b(0xFF00FFFFu);
    EXPECT_EQ(definition.getStipple(), (std::vector<TPixelARGB>{a, a, a, a, b, b, b, b}));
    EXPECT_EQ(axis.getStipple(), (std::vector<TPixelARGB>{TPixelARGB(0xC80000FFu)}));
}

TEST_F(RulerOverlay, showingMovingAndHidingQueueTheLineAreas) {
    auto* ruler = add<TRulerCrossLineCanvasOverlay>("ruler", 401, &FProject, TRulerType::rtColor);
    // Centre (10.5, 4.0) gives column 10 over the full height of 16 and row 4 over the full width
    // of 20, in project pixels.
    ruler->showCrossLine(TFloatPoint::from(10.5, 4.0));
    const TRectangle vertical = TRectangle::fromValues(10, 0, 1, 16);
    const TRectangle horizontal = TRectangle::fromValues(0, 4, 20, 1);
    EXPECT_EQ(ruler->getVerticalLineArea(), vertical);
    EXPECT_EQ(ruler->getHorizontalLineArea(), horizontal);
    EXPECT_TRUE(recordedCovers(FStack, vertical));
    EXPECT_TRUE(recordedCovers(FStack, horizontal));

    FStack.getUpdateAreaRecorder().clear();
    // A shift of 1e-8 counts as the same centre, so nothing is queued.
    ruler->showCrossLine(TFloatPoint::from(10.5 + 1e-8, 4.0));
    EXPECT_TRUE(recorded(FStack).empty());

    // Moving queues the old lines as well as the new ones, so the old ones can be erased from the
    // screen.
    ruler->showCrossLine(TFloatPoint::from(3.0, 12.5));
    EXPECT_TRUE(recordedCovers(FStack, vertical));
    EXPECT_TRUE(recordedCovers(FStack, horizontal));
    EXPECT_TRUE(recordedCovers(FStack, TRectangle::fromValues(3, 0, 1, 16)));
    EXPECT_TRUE(recordedCovers(FStack, TRectangle::fromValues(0, 12, 20, 1)));

    FStack.getUpdateAreaRecorder().clear();
    // Setting a flag to its current value queues nothing; switching the vertical line off queues
    // only its current column.
    ruler->setShowVerticalLine(true);
    EXPECT_TRUE(recorded(FStack).empty());
    ruler->setShowVerticalLine(false);
    EXPECT_EQ(recorded(FStack), (std::vector<TRectangle>{TRectangle::fromValues(3, 0, 1, 16)}));

    FStack.getUpdateAreaRecorder().clear();
    // Hiding empties the centre and queues the line still shown; a second hide has nothing left to
    // erase and queues nothing.
    ruler->hide();
    EXPECT_TRUE(ruler->getCrossCenter().isEmpty());
    EXPECT_TRUE(recordedCovers(FStack, TRectangle::fromValues(0, 12, 20, 1)));
    FStack.getUpdateAreaRecorder().clear();
    ruler->hide();
    EXPECT_TRUE(recorded(FStack).empty());
}

TEST_F(RulerOverlay, drawsBothLinesAcrossTheVisibleProject) {
    auto* ruler = add<TRulerCrossLineCanvasOverlay>("ruler", 401, &FProject, TRulerType::rtColor);
    ruler->setColor1(TPixelARGB(0xFFFF0000u));
    ruler->showCrossLine(TFloatPoint::from(10.0, 5.0));
    render(*ruler, TRectangle::fromValues(0, 0, 20, 16));
    // Canvas x = 50 + 2 * 10, y = 50 + 2 * 5; the lines run from the visible
    // project's first pixel to one past its last.
    EXPECT_EQ(drawnInColumn(70), range(50, 82));
    EXPECT_EQ(drawnInRow(60), range(50, 90));
    // 33 column pixels plus 41 row pixels, less the one pixel at (70, 60) where they cross.
    EXPECT_EQ(drawnCount(), 33 + 41 - 1);
    // Canvas (70, 77) lies on the vertical line well away from the crossing and carries colour 1.
    EXPECT_EQ(pixelAt(FCanvas, 70, 77), TPixelARGB(0xFFFF0000u));

    // Only the horizontal line.
    FCanvas.fill(kBackground);
    ruler->setShowVerticalLine(false);
    render(*ruler, TRectangle::fromValues(0, 0, 20, 16));
    // Only the 41 pixels of row 60 remain.
    EXPECT_EQ(drawnCount(), 41);
    EXPECT_EQ(drawnInRow(60), range(50, 90));

    // Nothing without a centre.
    FCanvas.fill(kBackground);
    ruler->hide();
    render(*ruler, TRectangle::fromValues(0, 0, 20, 16));
    // With the centre emptied by hide, render draws nothing.
    EXPECT_EQ(drawnCount(), 0);
}

TEST_F(RulerOverlay, drawsOnlyInsideTheUpdateAreaGrownByOne) {
    auto* ruler = add<TRulerCrossLineCanvasOverlay>("ruler", 401, &FProject, TRulerType::rtColor);
    ruler->showCrossLine(TFloatPoint::from(10.0, 5.0));
    render(*ruler, TRectangle::fromValues(0, 0, 5, 6));
    // Canvas clip (50, 50) .. (60, 62), one wider and taller than the area.
    EXPECT_EQ(drawnInRow(60), range(50, 60));
    EXPECT_TRUE(drawnInColumn(70).empty());
    EXPECT_EQ(drawnCount(), 11);
}

TEST_F(RulerOverlay, multiColourLineDashesFourAndFour) {
    auto* ruler = add<TSymmetryAxisDefinitionCanvasOverlay>("definition", 401, &FProject);
    ruler->setShowVerticalLine(false);
    // Centre y 2.5 puts the horizontal line on canvas row 50 + 2 * 2.5 = 55.
    ruler->showCrossLine(TFloatPoint::from(3.5, 2.5));
    render(*ruler, TRectangle::fromValues(0, 0, 20, 16));
    // The dash counts from the line's start at canvas x 50: x 53 gives 3 and colour 1, x 54 gives
    // 4 and colour 2, and x 58 starts over.
    for (int32_t x = 50; x <= 90; ++x)
        EXPECT_EQ(pixelAt(FCanvas, x, 55),
                  (x - 50) % 8 < 4 ? TPixelARGB(0xFF0000FFu) : TPixelARGB(0xFF00FFFFu))
            << x;
}

// The axis colour is translucent: it is blended over the picture and the
// screen bitmap stays opaque.
TEST_F(RulerOverlay, translucentColourIsBlendedOpaque) {
    std::vector<TPixelARGB> stipple{TPixelARGB(0x80FF0000u)};
    FCanvas.fill(TPixelARGB(0xFF0000FFu));
    // The line runs from (0, 0) to (4, 0) but is clipped to the 3 by 3 rectangle, so only x 0 to 2
    // may change.
    TRulerCrossLineCanvasOverlay::drawStippledLine(FCanvas, TFloatPoint::from(0, 0), TFloatPoint::from(4, 0),
                                                   TRectangle::fromValues(0, 0, 3, 3), stipple);
    // Half-opaque red over opaque blue leaves red near 128 and blue near 127, with alpha kept at
    // 255.
    const TPixelARGB p = pixelAt(FCanvas, 1, 0);
    EXPECT_EQ(p.alpha(), 255);
    EXPECT_NEAR(p.red(), 128, 1);
    EXPECT_NEAR(p.blue(), 127, 1);
    // x 3 lies outside the clip and stays opaque blue.
    EXPECT_EQ(pixelAt(FCanvas, 3, 0), TPixelARGB(0xFF0000FFu));
}

// For one symmetry type, whether its axis shows a horizontal line, a vertical line, or both.
struct TAxisCase {
    TSymmetryType type;
    bool horizontal;
    bool vertical;
};

TEST_F(RulerOverlay, symmetryAxesFollowTypeEnabledAndPreference) {
    // X mirroring shows only the vertical line, Y mirroring only the horizontal one, and the
    // remaining types show both.
    const TAxisCase cases[] = {
        {TSymmetryType::stXMirror, false, true},       {TSymmetryType::stYMirror, true, false},
        {TSymmetryType::stXYMirror, true, true},       {TSymmetryType::stMultiDotMirror, true, true},
        {TSymmetryType::stMultiDotCyclic, true, true},
    };
    auto* axis = add<TSymmetryAxisCanvasOverlay>("axis", 400, &FProject);
    TSymmetry& symmetry = FProject.getSymmetry();
    symmetry.setCenter(TFloatPoint::from(7.5, 6.0));
    for (const TAxisCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        symmetry.setSymmetryType(c.type);
        for (bool enabled : {false, true})
            for (bool preference : {false, true}) {
                symmetry.setEnabled(enabled);
                appPresets.showSymmetryAxis = preference;
                // prepareRendering reads the symmetry's enabled flag, type, centre and the
                // preference; the lines show only when both the flag and the preference are on.
                axis->prepareRendering();
                const bool on = enabled && preference;
                EXPECT_EQ(axis->getShowHorizontalLine(), on && c.horizontal);
                EXPECT_EQ(axis->getShowVerticalLine(), on && c.vertical);
                FCanvas.fill(kBackground);
                render(*axis, TRectangle::fromValues(0, 0, 20, 16));
                if (!on) {
                    EXPECT_EQ(drawnCount(), 0);
                    continue;
                }
                EXPECT_TRUE(axis->getCrossCenter().equals(TFloatPoint::from(7.5, 6.0), 1e-9));
                // Canvas row 62 and column 65, away from where the lines cross.
                EXPECT_EQ(!(pixelAt(FCanvas, 52, 62) == kBackground), c.horizontal);
                EXPECT_EQ(!(pixelAt(FCanvas, 65, 80) == kBackground), c.vertical);
                // The same counts as for full lines in the drawing test: 41 for the row, 33 for
                // the column, less 1 where they cross.
                EXPECT_EQ(drawnCount(), (c.horizontal ? 41 : 0) + (c.vertical ? 33 : 0) -
                                            (c.horizontal && c.vertical ? 1 : 0));
            }
    }
    // The axis follows a new centre without being told.
    symmetry.setSymmetryType(TSymmetryType::stXMirror);
    symmetry.setEnabled(true);
    appPresets.showSymmetryAxis = true;
    symmetry.setCenter(TFloatPoint::from(2.0, 2.0));
    // A new centre set on the symmetry alone is picked up at the next prepareRendering.
    axis->prepareRendering();
    EXPECT_TRUE(axis->getCrossCenter().equals(TFloatPoint::from(2.0, 2.0), 1e-9));
}

} // namespace
