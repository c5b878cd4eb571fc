// Golden pictures of the renderer and the canvas: small projects drawn by
// the layer renderer (onion skin, layer effects) and by the canvas view's
// rendering with its canvas elements (grids, selection outlines, floating
// pixels), compared pixel for pixel with tests/fixtures/golden/. After a
// deliberate change to what is drawn, QV_UPDATE_GOLDEN=1 rewrites them; look
// at every one before committing it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "appframe/apSystemPresets.h"
#include "canvas/apCanvasElementStack.h"
#include "canvas/apCanvasProjectParts.h"
#include "canvas/apCanvasTypes.h"
#include "canvas/apDrawingAreaGeometry.h"
#include "canvas/apDrawingAreaRendering.h"
#include "canvas/apLayerRenderer.h"
#include "canvas/apSelectionPattern.h"
#include "canvas/laLayerEffectRenderer.h"
#include "core/apBooleanMap.h"
#include "document/history/hiOperationHistory.h"
#include "document/history/selection/hiFloatingSelectionCreateOperation.h"
#include "document/layers/laLayerEffectStack.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/apGridSettings.h"
#include "document/project/apTimeLine.h"
#include "document/project/prProject.h"
#include "document/selection/apFloatingPixelDefinition.h"
#include "document/selection/apFloatingSelectionUtils.h"
#include "document/selection/apPixelSelection.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apBaseBitmap.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "projectfile/prProjectManager.h"
#include "support/qvGoldenImage.h"
#include "support/qvGoldenScenes.h"
#include "support/qvSettingsFolderTest.h"

namespace qv {
namespace {

using qvtest::matchesGolden;
using qvtest::TGoldenPicture;
using TLayerType = TProjectLayer::TLayerType;

using qvtest::goldenColorFrame;
using qvtest::setGoldenEntry;
using qvtest::setGoldenPalette;

// A diamond of radius 5 around (cx, cy) in warm colour 32, its inner part
// (radius 2) in 40 and its centre left empty.
void drawGoldenFigure(TFrame& frame, int32_t cx, int32_t cy) {
    for (int32_t y = cy - 5; y <= cy + 5; ++y)
        for (int32_t x = cx - 5; x <= cx + 5; ++x) {
            const int32_t d = std::abs(x - cx) + std::abs(y - cy);
            if (d == 0 || d > 5) continue;
            frame.setPixel(x, y, uint8_t(d <= 2 ? 40 : 32));
        }
}

TGoldenPicture renderGoldenLayers(TProjectLayerStack& stack, int32_t frame,
                                  const TLightTableSettings* lightTable = nullptr,
                                  const TTimeLine* timeLine = nullptr) {
    TLayerRenderer renderer(stack);
    renderer.frameIndex = frame;
    if (lightTable != nullptr) renderer.lightTableSettings = *lightTable;
    renderer.timeLine = timeLine;
    TBaseBitmap out;
    EXPECT_TRUE(out.resize(stack.getWidth(), stack.getHeight()));
    renderer.render(out, TRectangle::fromValues(0, 0, stack.getWidth(), stack.getHeight()), 0, 0);
    return TGoldenPicture::fromBitmap(out);
}

// ---------------------------------------------------------------------------
// Onion skin

// Each of the layer's three frames holds a block of the grey ramp (light on
// the left, dark on the right), moved seven pixels right per frame; the
// layer is onion-skinned.
void paintGoldenOnionSkinFrames(TProjectLayer& layer) {
    layer.setTransparentColor(0);
    layer.enableOnionSkin = true;
    for (int32_t f = 1; f <= 3; ++f) {
        TFrame& frame = goldenColorFrame(layer, f);
        setGoldenPalette(frame);
        frame.fill(0);
        const int32_t left = 1 + 7 * (f - 1);
        for (int32_t x = 0; x < 8; ++x)
            frame.fill(TRectangle::fromValues(left + x, 3, 1, 8), uint8_t(1 + x));
    }
}

// The shown frame at full strength, the frame before it in red and the one
// after it in blue at half strength; tinted or as silhouettes.
TLightTableSettings goldenOnionSkinSettings(bool tint) {
    TLightTableSettings lightTable;
    lightTable.activeFrame = {true, 100};
    lightTable.backwardFrames[0] = {true, 100};
    lightTable.forwardFrames[0] = {true, 50};
    lightTable.backwardLayerColorEnabled = true;
    lightTable.backwardLayerColor = TColorBGR::fromChannels(0xF0, 0x30, 0x30);
    lightTable.forwardLayerColorEnabled = true;
    lightTable.forwardLayerColor = TColorBGR::fromChannels(0x30, 0x60, 0xF0);
    lightTable.tint = tint;
    return lightTable;
}

// One animation layer of three frames over a white background.
struct TOnionSkinGolden : ::testing::Test {
    TProject project;
    TProjectLayerStack& stack = project.getLayerStack();
    TProjectLayer& layer = *stack.getLayer(0);
    TTimeLine timeLine{&project};

    void SetUp() override {
        ASSERT_TRUE(stack.setDimensions(stack.getEnabledPlanes(), 24, 14, 3));
        timeLine.setFrameCount(3);
        stack.backGroundMode = TLayerBackgroundMode::lbmColor;
        stack.backgroundColor = 0xFFFFFF;
        paintGoldenOnionSkinFrames(layer);
    }
};

// Frame 2 in its own greys; frame 1 behind it tinted red at full strength,
// frame 3 tinted blue at half strength: the tint multiplies each frame's
// grey by the colour, so the ramp stays readable in the tint's hue.
TEST_F(TOnionSkinGolden, tintedNeighboursAroundTheShownFrame) {
    const TLightTableSettings lightTable = goldenOnionSkinSettings(true);
    EXPECT_TRUE(matchesGolden("onion-skin-tint", renderGoldenLayers(stack, 2, &lightTable, &timeLine)));
}

// Without the tint the neighbours become silhouettes in the plain colours.
TEST_F(TOnionSkinGolden, silhouettesWithoutTheTint) {
    const TLightTableSettings lightTable = goldenOnionSkinSettings(false);
    EXPECT_TRUE(matchesGolden("onion-skin-silhouette", renderGoldenLayers(stack, 2, &lightTable, &timeLine)));
}

// ---------------------------------------------------------------------------
// Layer effects

// Two layers of 24 x 18 over a light background: the lower one a band of
// greens across rows 10 .. 14, the upper one (which carries the effect) the
// diamond figure overlapping the band.
struct TLayerEffectGolden : ::testing::Test {
    TProject project;
    TProjectLayerStack& stack = project.getLayerStack();
    TProjectLayer& lower = *stack.getLayer(0);
    TProjectLayer* upper = nullptr;

    void SetUp() override {
        ASSERT_TRUE(stack.setDimensions(stack.getEnabledPlanes(), 24, 18, 1));
        upper = stack.insertLayer(&lower, TLayerType::ltMultiFrame, false);
        ASSERT_NE(upper, nullptr);
        for (TProjectLayer* layer : {&lower, upper}) {
            layer->setTransparentColor(0);
            setGoldenPalette(goldenColorFrame(*layer));
            goldenColorFrame(*layer).fill(0);
        }
        for (int32_t x = 0; x < 24; ++x)
            goldenColorFrame(lower).fill(TRectangle::fromValues(x, 10, 1, 5), uint8_t(16 + x % 8));
        drawGoldenFigure(goldenColorFrame(*upper), 11, 8);
        stack.backGroundMode = TLayerBackgroundMode::lbmColor;
        stack.backgroundColor = 0xE8E4DC;
        upper->getEffectStack()->setEnableEffects(true);
    }
    template <typename TEffect> TEffect& addEffect() {
        auto* effect = dynamic_cast<TEffect*>(
            upper->getEffectStack()->addEffectRenderer(TEffect::kTypeIdentifier, &project, upper));
        EXPECT_NE(effect, nullptr);
        effect->setEnabled(true);
        return *effect;
    }
};

// The figure's opaque pixels in dark grey at 60 percent, three right and two
// down, below the figure and above the band.
TEST_F(TLayerEffectGolden, dropShadow) {
    auto& shadow = addEffect<TDropShadowEffectRenderer>();
    shadow.displayOffset = {3, 2};
    shadow.color = 0x303030;
    shadow.opacity = 60;
    EXPECT_TRUE(matchesGolden("effect-drop-shadow", renderGoldenLayers(stack, 1)));
}

// A blue stroke around the figure and in its empty centre: the round brush
// of 2 x 2 is stamped with its top-left one pixel up and left of every
// transparent pixel next to the figure, into a copy of the layer, so it also
// covers some of the figure's own edge pixels.
TEST_F(TLayerEffectGolden, strokeOutline) {
    auto& stroke = addEffect<TStrokeEffectRenderer>();
    stroke.size = 2;
    stroke.color = 9;
    EXPECT_TRUE(matchesGolden("effect-stroke-outline", renderGoldenLayers(stack, 1)));
}

// The figure's own edge pixels (also those around its empty centre) in blue.
TEST_F(TLayerEffectGolden, strokeBorder) {
    auto& stroke = addEffect<TStrokeEffectRenderer>();
    stroke.size = 1;
    stroke.color = 9;
    stroke.mode = TStrokeEffectRenderer::TMode::smBorder;
    EXPECT_TRUE(matchesGolden("effect-stroke-border", renderGoldenLayers(stack, 1)));
}

// Where the figure lies over the band, the band's index plus the figure's
// index (48 .. 63) is looked up in the figure's palette, where those entries
// are a violet ramp; elsewhere the band shows as it is and the figure not at
// all: the effect takes the place of the layer's own pixels.
TEST_F(TLayerEffectGolden, reapplyPalette) {
    auto& add = addEffect<TIndexAddEffectRenderer>();
    add.addIndices = true;
    add.replacePalette = true;
    for (int i = 48; i < 96; ++i)
        setGoldenEntry(goldenColorFrame(*upper), i,
                       uint32_t(0x40 + (i - 48) * 4) << 16 | 0x20 << 8 | uint32_t(0xF0 - (i - 48) * 3));
    EXPECT_TRUE(matchesGolden("effect-reapply-palette", renderGoldenLayers(stack, 1)));
}

// Another open project of 6 x 5 (a checker of two greys with a blue corner)
// drawn into the upper layer's place, moved by (2, 1) and repeated side by
// side along its rows.
TEST_F(TLayerEffectGolden, anotherProject) {
    struct TManagerScope {
        TManagerScope() { createProjectManager(); }
        ~TManagerScope() { freeProjectManager(); }
    } managerScope;
    TProject* other = getProjectManager()->createNewProject(6, 5, 1, false, false);
    ASSERT_NE(other, nullptr);
    other->setFileName("/projects/tile.qvp");
    TFrame& tile = goldenColorFrame(*other->getLayerStack().getActiveLayerWithFrames());
    setGoldenPalette(tile);
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 6; ++x)
            tile.setPixel(x, y, uint8_t((x + y) % 2 == 0 ? 2 : 6));
    tile.setPixel(0, 0, 9);
    goldenColorFrame(*upper).fill(0);
    auto& effect = addEffect<TExternalProjectEffectRenderer>();
    effect.setProjectFile(other->getFileName());
    effect.displayOffset = {2, 1};
    effect.repeatX = true;
    EXPECT_TRUE(matchesGolden("effect-another-project", renderGoldenLayers(stack, 1)));
}

// ---------------------------------------------------------------------------
// The canvas: what a work view shows, canvas elements included

// The view as the canvas elements see it: the answers of the canvas widget,
// which passes its geometry on as it stands.
class TGoldenGeometryView : public ICanvasViewInformation {
public:
    explicit TGoldenGeometryView(const TDrawingAreaGeometry& geometry) : FGeometry(geometry) {}
    TRectangle getCanvasArea() const override { return FGeometry.getCanvasArea(); }
    TRectangle getVisibleCanvasArea() const override { return FGeometry.getVisibleCanvasArea(); }
    TRectangle getVisibleProjectArea() const override { return FGeometry.getVisibleProjectArea(); }
    TRectangle getViewPortCanvas() const override { return FGeometry.getViewPortCanvas(); }
    TRectangle getViewPortProject() const override { return FGeometry.getViewPortProject(); }
    float getScale() const override { return FGeometry.getScale(); }
    TPoint getPixelSize() const override { return FGeometry.getPixelSize(); }
    std::string getCanvasId() const override { return cCanvasIdWorkWindow; }
    bool isCursorCaptured(bool) const override { return false; }
    void captureCursor() override {}
    void releaseCursorCapture() override {}

private:
    const TDrawingAreaGeometry& FGeometry;
};

int32_t goldenZoomValueOf(int32_t factor) {
    return TZoomValues::getZoomValue(float(factor));
}
int32_t goldenZoomValueOfDivisor(int32_t divisor) {
    return TZoomValues::cMidZoomValue + 1 - divisor;
}

class TCanvasGolden : public qvtest::TSettingsFolderTest {
protected:
    void SetUp() override {
        TSettingsFolderTest::SetUp();
        FSavedPresets = appPresets;
        FSavedFactories = getProjectPartFactories();
        createAppEventQueue();
        registerCanvasProjectParts();
        registerFloatingSelectionProjectPart();
        appPresets.showGridInMagnifyWindow = true;
        appPresets.showMaskSelection = true;
        // The marching ants stand still at their first phase.
        TSelectionPatternGenerator::startAnimation();
        project = std::make_unique<TProject>();
    }
    void TearDown() override {
        project.reset();
        TSelectionPatternGenerator::stopAnimation();
        freeAppEventQueue();
        setProjectPartFactories(FSavedFactories);
        appPresets = FSavedPresets;
        TSettingsFolderTest::TearDown();
    }

    TProjectLayer& bottomLayer() { return *project->getLayerStack().getLayer(0); }

    void makeProject(int32_t width, int32_t height) {
        ASSERT_TRUE(qvtest::makeGoldenCanvasProject(*project, width, height));
    }

    // What a work view of the panel size at the zoom, centred on the
    // project and drawn afresh with every canvas element, shows: the visible
    // part of its screen bitmap.
    TGoldenPicture screen(int32_t zoomValue, int32_t panelWidth, int32_t panelHeight,
                          bool showLightTable = false) {
        TDrawingAreaGeometry geometry;
        geometry.setPanelSize(panelWidth, panelHeight, 0, 0);
        geometry.setProject(project->getWidth(), project->getHeight(), TPoint{1, 1});
        geometry.setAllowBelowOne(true);
        geometry.setZoomValueAndCenter(zoomValue, project->getSizeAsRectangle().getCenter());
        TGoldenGeometryView view(geometry);
        TDrawingAreaRendering rendering(geometry, &view);
        rendering.showLightTable = showLightTable;
        // The cursor is in the view: the elements bound to a view (the
        // selection outline) draw on it.
        TCanvasElementStack* stack = project->getCanvasElementStack();
        if (stack == nullptr) {
            ADD_FAILURE() << "the project has no canvas elements";
            return {};
        }
        stack->cursorEnter(&view);
        rendering.renderScreen(project.get());
        stack->unbindElements();
        const TRectangle visible = geometry.getVisibleCanvasArea();
        EXPECT_EQ(visible,
                  TRectangle::fromValues(TDrawingAreaGeometry::cCanvasBorder,
                                         TDrawingAreaGeometry::cCanvasBorder, panelWidth, panelHeight));
        const TGoldenPicture canvas = TGoldenPicture::fromBitmap(rendering.getScreenBitmap());
        TGoldenPicture shown = TGoldenPicture::sized(visible.width, visible.height);
        for (int32_t y = 0; y < visible.height; ++y)
            for (int32_t x = 0; x < visible.width; ++x)
                shown.at(x, y) = canvas.at(visible.left + x, visible.top + y);
        return shown;
    }

    std::unique_ptr<TProject> project;

private:
    TAppPresets FSavedPresets;
    TProjectPartFactories FSavedFactories;
};

// Zoom 4: each project pixel a block of 4 x 4; a pale line at every second
// project pixel, a red one at every fourth, both on the first canvas row
// and column of their pixel.
TEST_F(TCanvasGolden, gridsAtZoomFour) {
    makeProject(12, 10);
    qvtest::addGoldenGrids(*project);
    EXPECT_TRUE(matchesGolden("grid-zoom-4", screen(goldenZoomValueOf(4), 64, 56)));
}

// Zoom 1/3: the project scaled down; the red 24 x 24 grid every eight
// canvas pixels, the pale 10 x 10 grid every 3 1/3 (its lines at the
// rounded positions, three or four apart), the blue 2 x 2 grid left out: its
// lines would stand closer than three canvas pixels.
TEST_F(TCanvasGolden, gridsAtZoomOneThird) {
    makeProject(96, 72);
    project->gridSettings->grids.push_back(
        qvtest::goldenBoxGrid(24, TColorBGR::fromChannels(0xD0, 0x20, 0x20)));
    project->gridSettings->grids.push_back(
        qvtest::goldenBoxGrid(10, TColorBGR::fromChannels(0xF0, 0xF0, 0xA0)));
    project->gridSettings->grids.push_back(
        qvtest::goldenBoxGrid(2, TColorBGR::fromChannels(0x20, 0x20, 0xD0)));
    project->gridSettings->enabled = true;
    EXPECT_TRUE(matchesGolden("grid-zoom-1-3", screen(goldenZoomValueOfDivisor(3), 40, 32)));
}

// Four layers, the upper three at 60 %, with the transparency pattern
// showing through in places: the whole project at 1/3 (only the project
// pixels shown are composed) and at 1:1.
TEST_F(TCanvasGolden, fourLayersAt60PercentAtOneThirdAndOneToOne) {
    ASSERT_TRUE(qvtest::makeGoldenFourLayerProject(*project));
    EXPECT_TRUE(matchesGolden("four-layers-60-zoom-1-3", screen(goldenZoomValueOfDivisor(3), 220, 130)));
    EXPECT_TRUE(matchesGolden("four-layers-60-zoom-1", screen(goldenZoomValueOf(1), 620, 350)));
}

// A selection with a notch and a hole at zoom 4: black and white ants
// along every edge between selected and unselected pixels.
TEST_F(TCanvasGolden, selectionOutlineAtZoomFour) {
    makeProject(12, 10);
    qvtest::selectGoldenArea(*project);
    EXPECT_TRUE(matchesGolden("selection-outline-zoom-4", screen(goldenZoomValueOf(4), 64, 56)));
}

// Pixels lifted from the lower of two layers and moved by (4, 2): they float at
// the lower layer's place in the stack, so the upper layer's bar still
// covers them; the place they left is empty; blue ants run around them.
TEST_F(TCanvasGolden, floatingSelectionOverLayers) {
    makeProject(12, 10);
    TProjectLayerStack& stack = project->getLayerStack();
    TProjectLayer& lower = bottomLayer();
    TFrame& lowerFrame = goldenColorFrame(lower);
    lowerFrame.fill(TRectangle::fromValues(1, 2, 4, 4), 34);
    lowerFrame.fill(TRectangle::fromValues(2, 3, 2, 2), 9);
    TProjectLayer* upper = stack.insertLayer(&lower, TLayerType::ltMultiFrame, false);
    ASSERT_NE(upper, nullptr);
    upper->setTransparentColor(0);
    setGoldenPalette(goldenColorFrame(*upper));
    goldenColorFrame(*upper).fill(0);
    goldenColorFrame(*upper).fill(TRectangle::fromValues(7, 0, 2, 10), 7);
    stack.setActiveLayer(&lower, true);
    for (const auto& layer : stack.getLayers())
        layer->setIsSelected(layer.get() == &lower);
    project->backupActiveFrameData();

    TPixelSelection& selection = project->getPixelSelection();
    selection.setActive(true);
    selection.getMap()->clear();
    for (int32_t y = 2; y < 6; ++y)
        for (int32_t x = 1; x < 5; ++x)
            selection.getMap()->setValue(x, y);
    selection.backup();
    std::unique_ptr<TFloatingSelectionCreateOperation> lift =
        TFloatingSelectionUtils::createFromSelection(*project, true, true);
    ASSERT_NE(lift, nullptr);
    project->getOperationHistory().append(std::move(lift));
    TFloatingSelectionUtils::moveBy(*project, nullptr, 4, 2);
    ASSERT_TRUE(project->getFloatingPixelDefinition()->isActive());
    selection.reset();
    EXPECT_TRUE(matchesGolden("floating-selection-over-layers", screen(goldenZoomValueOf(4), 64, 56)));
}

// The onion skin as the work view shows it with its light-table option on:
// the project's own settings, frame 2 shown, at zoom 2.
TEST_F(TCanvasGolden, onionSkinInTheWorkView) {
    ASSERT_TRUE(project->setSize(24, 14, 3));
    project->setActiveFrameIndex(2);
    paintGoldenOnionSkinFrames(bottomLayer());
    project->getLayerStack().backGroundMode = TLayerBackgroundMode::lbmColor;
    project->getLayerStack().backgroundColor = 0xFFFFFF;
    project->lightTableSettings = goldenOnionSkinSettings(true);
    EXPECT_TRUE(matchesGolden("onion-skin-tint-work-view", screen(goldenZoomValueOf(2), 64, 44, true)));
}

} // namespace
} // namespace qv
