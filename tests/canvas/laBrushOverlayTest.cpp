/*
 * Tests the brush preview overlay, which draws the current brush over the active layer. A fake
 * brush source hands the overlay a 3 x 3 brush together with the paint mode, symmetry copies,
 * stereo offset and selection mask that each test sets. The fixture builds a 20 x 20 project with
 * a two-entry palette and finds the overlay in the stack's overlays by name. It then points the
 * overlay at the fake source. Each test either renders through the layer renderer or calls the
 * overlay directly, then counts pixels of the brush colour.
 */
#include "canvas/laBrushOverlay.h"

#include <gtest/gtest.h>

#include <cmath>

#include "canvas/apLayerRenderer.h"
#include "document/layers/laProjectOverlays.h"
#include "core/apBooleanMap.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "pixeldata/apBaseBitmap.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"

namespace qvtest_brush_overlay {

using qv::TBaseBitmap;
using qv::TBrushOverlay;
using qv::TFloatPoint;
using qv::TPixelARGB;
using qv::TProject;
using qv::TProjectLayer;
using qv::TProjectLayerStack;
using qv::TRectangle;

namespace {

constexpr auto kColor = qv::TFrameContainerType::fctIndexedColor;

// A 3 x 3 brush of index 4 with a transparent (index 0) centre, its handle
// in the middle; symmetry and stereo as the test sets them.
class TFakeBrushSource : public qv::IBrushPreviewSource {
public:
    qv::TFrame brush;
    // The tests switch this to PMReplace and PMSelection to check how the overlay treats the layer
    // and the mask.
    qv::TPaintMode paintMode = qv::TPaintMode::PMPaint;
    bool tilePlacement = false;
    // Returned for any handle; the tests expect one extra copy per entry besides the copy at the
    // handle itself.
    std::vector<TFloatPoint> symmetric;
    // Empty means no stereo copy; with a value set, the tests expect the number of render areas to
    // double.
    std::optional<int32_t> stereo;
    // Null means no selection, so nothing is cut from the preview.
    const qv::TBooleanMap* mask = nullptr;

    TFakeBrushSource() {
        brush.resize(3, 3);
        brush.fill(4);
        // The centre takes index 0, which getBrushTransparentColor names as transparent, so a
        // single copy draws 8 of its 9 pixels.
        brush.setPixel(1, 1, 0);
    }
    const qv::TFrame* getBrushColorFrame() const override { return &brush; }
    const qv::TFrame* getBrushAlphaFrame() const override { return nullptr; }
    int32_t getBrushTransparentColor() const override { return 0; }
    qv::TPoint getBrushOrigin(const TFloatPoint& p) const override {
        // The brush is centred on the handle's pixel. For handle (5.5, 6.5) the origin is (4, 5),
        // so the brush covers x 4..6 and y 5..7. Handles (5.9, 6.1) and (5.5, 6.5) give the same
        // origin, while (6.0, 6.1) gives (5, 5).
        return {int32_t(std::floor(p.x())) - 1, int32_t(std::floor(p.y())) - 1};
    }
    qv::TPaintMode getPaintMode() const override { return paintMode; }
    bool isTilePlacementToolActive() const override { return tilePlacement; }
    std::vector<TFloatPoint> getSymmetricPositions(const TFloatPoint&, int32_t, int32_t) const override {
        return symmetric;
    }
    std::optional<int32_t> getStereoOffset() const override { return stereo; }
    const qv::TBooleanMap* getSelectionMask() const override { return mask; }
    // At full opacity, brush pixels come out as the exact palette colour, so they can be compared
    // with one value.
    int32_t getPaintingOpacity255() const override { return 255; }
};

uint32_t pixelAt(const TBaseBitmap& bitmap, int32_t x, int32_t y) {
    TPixelARGB p;
    bitmap.getPixel(x, y, p);
    return p.value;
}

struct TBrushPreview : ::testing::Test {
    TProject project;
    TProjectLayerStack& stack = project.getLayerStack();
    TProjectLayer& layer = *stack.getLayer(0);
    TFakeBrushSource source;
    // The dynamic_cast to a reference throws if the overlay registered under this name has another
    // type.
    TBrushOverlay& overlay = dynamic_cast<TBrushOverlay&>(*stack.getOverlays().find("brushPreview"));
    TBaseBitmap out;

    void SetUp() override {
        // The stack is sized before frame 1's palette is reached through the layer's frame planes.
        ASSERT_TRUE(stack.setDimensions(stack.getEnabledPlanes(), 20, 20, 1));
        auto& table = *layer.getFramePlanes()->getFrame(kColor, 1)->getRgbTablePtr();
        // Index 1 fills the layer and renders as 0xFF102030. Index 4 is the brush and renders as
        // 0xFFF08000, the colour brushPixels counts.
        table[1] = qv::TRGBTableEntry{0x10, 0x20, 0x30, 0};
        table[4] = qv::TRGBTableEntry{0xF0, 0x80, 0x00, 0};
        layer.getFramePlanes()->getFrame(kColor, 1)->fill(1);
        overlay.setSource(&source);
        ASSERT_TRUE(out.resize(20, 20));
    }
    void render() {
        qv::TLayerRenderer renderer(stack);
        renderer.frameIndex = 1;
        // Only the brush preview and floating pixels are asked for, besides the layers themselves.
        renderer.renderElements.include(qv::TLayerRenderElement::lreBrushPreview);
        renderer.renderElements.include(qv::TLayerRenderElement::lreFloatingPixels);
        renderer.render(out, TRectangle::fromValues(0, 0, 20, 20), 0, 0);
    }
    // Counts exact matches with the brush colour, so the transparent centre, which shows the
    // layer, is never counted.
    int brushPixels() {
        int count = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x)
                count += pixelAt(out, x, y) == 0xFFF08000u;
        return count;
    }
};

} // namespace

TEST_F(TBrushPreview, drawsNothingUntilPlacedAndShown) {
    render();
    EXPECT_EQ(brushPixels(), 0);
    overlay.setVisible(true);
    render();
    EXPECT_EQ(brushPixels(), 0) << "no handle position yet";
    overlay.setHandlePosition(TFloatPoint::from(5.5, 6.5));
    render();
    EXPECT_EQ(brushPixels(), 8);
    // (4, 5) is the brush's top-left pixel for handle (5.5, 6.5).
    EXPECT_EQ(pixelAt(out, 4, 5), 0xFFF08000u);
    EXPECT_EQ(pixelAt(out, 5, 6), 0xFF102030u) << "the brush's transparent centre shows the layer";
}

TEST_F(TBrushPreview, visibilityAndAreaBookkeeping) {
    overlay.setHandlePosition(TFloatPoint::from(5.5, 6.5));
    // Clearing the flag first means the checks below see only what setVisible does.
    overlay.setHasChanged(false);
    overlay.setVisible(false);
    EXPECT_FALSE(overlay.getHasChanged()) << "the same visibility changes nothing";
    overlay.setVisible(true);
    EXPECT_TRUE(overlay.getHasChanged());
    overlay.prepareRendering();
    qv::TRectangleList collected;
    overlay.collectPendingRenderAreas(collected);
    ASSERT_EQ(collected.getCount(), 1);
    // The pending area is the brush origin (4, 5) with the brush's 3 x 3 size.
    EXPECT_EQ(collected.get(0), TRectangle::fromValues(4, 5, 3, 3));
    overlay.finalizeRendering();
    EXPECT_TRUE(overlay.getPendingRenderAreas().isEmpty());
    qv::TRectangleList unchanged;
    overlay.collectPendingRenderAreas(unchanged);
    EXPECT_EQ(unchanged.getCount(), 0);
    // Hiding redraws the old place and forgets it.
    overlay.setVisible(false);
    overlay.prepareRendering();
    qv::TRectangleList hidden;
    overlay.collectPendingRenderAreas(hidden);
    ASSERT_EQ(hidden.getCount(), 1);
    overlay.finalizeRendering();
    EXPECT_TRUE(overlay.getPreviousRenderAreas().isEmpty());
    // Moving within the same origin is no change.
    overlay.setHandlePosition(TFloatPoint::from(5.9, 6.1));
    EXPECT_FALSE(overlay.getHasChanged());
    overlay.setHandlePosition(TFloatPoint::from(6.0, 6.1));
    EXPECT_TRUE(overlay.getHasChanged());
}

TEST_F(TBrushPreview, symmetryAndStereoCopies) {
    overlay.setVisible(true);
    // Handle (3.5, 3.5) gives origin (2, 2). The three symmetric positions give origins (14, 2),
    // (2, 14) and (14, 14), so no two copies overlap on the 20 x 20 canvas.
    overlay.setHandlePosition(TFloatPoint::from(3.5, 3.5));
    source.symmetric = {TFloatPoint::from(15.5, 3.5), TFloatPoint::from(3.5, 15.5),
                        TFloatPoint::from(15.5, 15.5)};
    // Three symmetric positions plus the handle give 4 areas; a stereo offset doubles that to 8.
    EXPECT_EQ(overlay.getRenderAreas()->getCount(), 4);
    source.stereo = 1;
    EXPECT_EQ(overlay.getRenderAreas()->getCount(), 8);
    // Stereo is dropped before rendering, so 4 copies of 8 pixels give 32.
    source.stereo.reset();
    render();
    EXPECT_EQ(brushPixels(), 32);
}

TEST_F(TBrushPreview, replaceModeRemovesTheLayerPixelsAtEveryCopy) {
    overlay.setVisible(true);
    overlay.setHandlePosition(TFloatPoint::from(3.5, 3.5));
    source.symmetric = {TFloatPoint::from(15.5, 15.5)};
    source.paintMode = qv::TPaintMode::PMReplace;
    // With a colour background, the brush centres show white where replace mode removes the layer
    // pixels.
    stack.backGroundMode = qv::TLayerBackgroundMode::lbmColor;
    stack.backgroundColor = 0xFFFFFF;
    render();
    // The brush's transparent centre shows the background at both copies.
    EXPECT_EQ(pixelAt(out, 3, 3), 0xFFFFFFFFu);
    EXPECT_EQ(pixelAt(out, 15, 15), 0xFFFFFFFFu);
    // (9, 9) lies between the two copies, so the layer stays there.
    EXPECT_EQ(pixelAt(out, 9, 9), 0xFF102030u);
    // Two copies of 8 brush pixels each give 16.
    EXPECT_EQ(brushPixels(), 16);
}

TEST_F(TBrushPreview, selectionCutsThePreviewExceptInTheSelectionPaintMode) {
    qv::TBooleanMap mask;
    ASSERT_TRUE(mask.resize(20, 20, false));
    // Columns 0..4 are selected. The brush covers columns 4..6 in rows 5..7, so only its 3 pixels
    // in column 4 lie inside.
    mask.fill(TRectangle::fromValues(0, 0, 5, 20), true);
    source.mask = &mask;
    overlay.setVisible(true);
    overlay.setHandlePosition(TFloatPoint::from(5.5, 6.5));
    render();
    EXPECT_EQ(brushPixels(), 3) << "only column 4 lies in the selection";
    // In selection paint mode, the mask no longer cuts the preview, and all 8 pixels show.
    source.paintMode = qv::TPaintMode::PMSelection;
    render();
    EXPECT_EQ(brushPixels(), 8);
}

TEST_F(TBrushPreview, onlyTheActiveLayerShowsIt) {
    TProjectLayer* other = stack.insertLayer(&layer, TProjectLayer::TLayerType::ltMultiFrame, false);
    ASSERT_NE(other, nullptr);
    // The first layer is made active, so the inserted layer is not.
    stack.setActiveLayer(&layer, true);
    overlay.setVisible(true);
    overlay.setHandlePosition(TFloatPoint::from(5.5, 6.5));
    TBaseBitmap direct;
    ASSERT_TRUE(direct.resize(20, 20));
    // Drawn for the inactive layer, the overlay leaves the freshly resized bitmap at 0.
    overlay.render(direct, 0, 0, 255, TRectangle::fromValues(0, 0, 20, 20), other, 1);
    EXPECT_EQ(pixelAt(direct, 4, 5), 0u);
    overlay.render(direct, 0, 0, 255, TRectangle::fromValues(0, 0, 20, 20), &layer, 1);
    EXPECT_EQ(pixelAt(direct, 4, 5), 0xFFF08000u);
    EXPECT_FALSE(overlay.replacesLayerPixels(&layer));
    // The tests expect replacesLayerPixels to be true only with the tile placement tool active,
    // and then only for the active layer.
    source.tilePlacement = true;
    EXPECT_TRUE(overlay.replacesLayerPixels(&layer));
    EXPECT_FALSE(overlay.replacesLayerPixels(other));
}

TEST_F(TBrushPreview, colourOnlyEditingWritesNothingWhileOnlyAlphaIsShown) {
    ASSERT_TRUE(stack.addAlphaPlane(8));
    // Only the alpha plane is shown from here on.
    stack.setVisiblePlanes({qv::TFrameContainerType::fctAlpha});
    overlay.setVisible(true);
    overlay.setHandlePosition(TFloatPoint::from(5.5, 6.5));
    // Counts pixels that differ from the opaque black fill, whatever colour the overlay writes.
    auto drawn = [&] {
        TBaseBitmap direct;
        EXPECT_TRUE(direct.resize(20, 20));
        direct.fill(TPixelARGB(0xFF000000u));
        overlay.render(direct, 0, 0, 255, TRectangle::fromValues(0, 0, 20, 20), &layer, 1);
        int count = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x)
                count += pixelAt(direct, x, y) != 0xFF000000u;
        return count;
    };
    // Under colour-only editing nothing is drawn while only alpha is visible; alpha-only editing
    // draws the brush's 8 pixels.
    stack.setPlaneEditMode(qv::TPlaneEditMode::pemColorOnly);
    EXPECT_EQ(drawn(), 0);
    stack.setPlaneEditMode(qv::TPlaneEditMode::pemAlphaOnly);
    EXPECT_EQ(drawn(), 8);
}

} // namespace qvtest_brush_overlay
