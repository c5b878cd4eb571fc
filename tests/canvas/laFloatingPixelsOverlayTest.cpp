/*
 * Tests the floating-pixels overlay of a project's layer stack. They check where such overlays sit
 * in the stack's overlay list and which canvas areas a view update asks to redraw when the offset
 * or the transformation position moves. They check how plain floating pixels are drawn over a
 * layer in the layer's palette and opacity, and when a transformation provider is run again. Each
 * test gets a fresh 24 by 18 project and an app event queue from the fixture, and random data
 * comes from a fixed seed, so every run sees the same pixels.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "canvas/laFloatingPixelsOverlay.h"
#include "document/layers/laProjectOverlays.h"
#include "core/suRectangleList.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "document/selection/apFloatingPixelDefinition.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apBaseBitmap.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "support/qvSettingsFolderTest.h"

namespace qvtest_floating_pixels_overlay {

namespace {

using qv::TBaseBitmap;
using qv::TFloatingPixelData;
using qv::TFloatingPixelsOverlay;
using qv::TFrameContainerType;
using qv::TFramePlanes;
using qv::TPixelARGB;
using qv::TPlaneTypeSet;
using qv::TPoint;
using qv::TRectangle;

// Short names for the two plane types the tests fill and make visible.
constexpr auto kColour = TFrameContainerType::fctIndexedColor;
constexpr auto kAlpha = TFrameContainerType::fctAlpha;

// A view update of one overlay: the areas it asks to draw again.
std::vector<TRectangle> viewUpdate(TFloatingPixelsOverlay& overlay) {
    // The three calls run in the order a view uses. Areas are copied out in the list's order, and
    // the tests compare exact vectors, so an old place must come before a new one.
    overlay.prepareRendering();
    qv::TRectangleList areas;
    overlay.collectPendingRenderAreas(areas);
    overlay.finalizeRendering();
    std::vector<TRectangle> result;
    for (int32_t i = 0; i < areas.getCount(); ++i)
        result.push_back(areas.get(i));
    return result;
}

// Each test gets its own project, made in SetUp and destroyed in TearDown before the event queue
// is freed, the reverse of the creation order.
class TFloatingPixelsOverlayTest : public qvtest::TSettingsFolderTest {
protected:
    // The project's canvas size; the transformation tests render over this whole area.
    static constexpr int32_t kWidth = 24;
    static constexpr int32_t kHeight = 18;

    void SetUp() override {
        TSettingsFolderTest::SetUp();
        qv::createAppEventQueue();
        FProject = std::make_unique<qv::TProject>();
        ASSERT_TRUE(FProject->setSize(kWidth, kHeight, 2));
    }
    void TearDown() override {
        FProject.reset();
        qv::freeAppEventQueue();
        TSettingsFolderTest::TearDown();
    }
    // Dereferences the stack's active layer, so a freshly sized project must have one.
    qv::TProjectLayer& layer() { return *FProject->getLayerStack().getActiveLayer(); }

    // Floating data of one layer with random indexes 1 .. 40 and 0 as its
    // transparent colour in about a third of the pixels.
    std::shared_ptr<TFloatingPixelData> randomData(int32_t width, int32_t height,
                                                   const std::string& layerId) {
        TFramePlanes planes(false);
        EXPECT_TRUE(planes.setDimensions(TPlaneTypeSet{kColour}, width, height, 1));
        // The range is clamped to zero below, so the 21 values from -20 to 0 out of 61 all become
        // index 0, about a third of the pixels.
        std::uniform_int_distribution<int> index(-20, 40);
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                planes.getFrame(kColour, 1)->setPixel(x, y, uint8_t(std::max(0, index(FRandom))));
        auto data = std::make_shared<TFloatingPixelData>();
        // Index 0 is the value the compose test treats as see-through: where the data holds 0, it
        // expects the background to stay.
        EXPECT_TRUE(data->setup(planes, 0));
        // Ties the data to this layer id only; rendering any other layer leaves the bitmap
        // untouched, as aLayerWithoutFloatingPixelsIsLeftAlone shows.
        data->realignSingleLayer(layerId);
        return data;
    }

    std::unique_ptr<qv::TProject> FProject;
    // A fixed seed keeps sizes, offsets and pixels the same on every run, so a failing round can
    // be repeated.
    std::mt19937 FRandom{4127};
};

TEST_F(TFloatingPixelsOverlayTest, theStacksListHoldsTheFloatingOverlaysInTheirPlaces) {
    qv::TProjectOverlays& overlays = FProject->getLayerStack().getOverlays();
    // A new stack holds four overlays, and the floating selection is the third of them.
    ASSERT_EQ(overlays.getOverlays().size(), 4u);
    EXPECT_EQ(overlays.find("projectFloatingSelection"), overlays.getOverlays()[2].get());
    // Lookup by id is case-sensitive: a capitalised first letter finds nothing.
    EXPECT_EQ(overlays.find("ProjectFloatingSelection"), nullptr);
    for (const char* id : {"commonFloatingPixels", "projectFloatingSelection", "pixelTransformation"}) {
        auto* overlay = dynamic_cast<TFloatingPixelsOverlay*>(overlays.find(id));
        ASSERT_NE(overlay, nullptr) << id;
        // All three built-in floating overlays stay hidden until something is set up on them.
        EXPECT_FALSE(overlay->isVisible());
    }
    auto extra = std::make_unique<TFloatingPixelsOverlay>(FProject.get(), "extra");
    TFloatingPixelsOverlay* raw = extra.get();
    // The list takes ownership and appends; find still returns the same raw pointer.
    overlays.add(std::move(extra));
    ASSERT_EQ(overlays.getOverlays().size(), 5u);
    EXPECT_EQ(overlays.find("extra"), raw);
}

TEST_F(TFloatingPixelsOverlayTest, anOffsetChangeRedrawsTheOldAndTheNewPlace) {
    TFloatingPixelsOverlay overlay(FProject.get(), "test");
    // Before setUp there is nothing to draw, so no area is pending.
    EXPECT_TRUE(viewUpdate(overlay).empty()) << "not set up";
    overlay.setUp(randomData(5, 5, layer().getId()));
    overlay.setPlainModeOffset(TPoint{10, 10});
    // The first placement only redraws the 5 by 5 data at its new place.
    EXPECT_EQ(viewUpdate(overlay), std::vector<TRectangle>{TRectangle::fromValues(10, 10, 5, 5)});

    overlay.setPlainModeOffset(TPoint{12, 10});
    // A move of two pixels redraws the old and the new rectangle separately, even though they
    // overlap.
    EXPECT_EQ(viewUpdate(overlay), (std::vector<TRectangle>{TRectangle::fromValues(10, 10, 5, 5),
                                                            TRectangle::fromValues(12, 10, 5, 5)}));

    // Setting the same offset again marks nothing as changed and asks for no redraw.
    overlay.setPlainModeOffset(TPoint{12, 10});
    EXPECT_FALSE(overlay.getHasChanged());
    EXPECT_TRUE(viewUpdate(overlay).empty());

    // tearDown hides the overlay, resets the offset to 0,0 and drops the data provider.
    overlay.tearDown();
    EXPECT_FALSE(overlay.isVisible());
    EXPECT_EQ(overlay.getPlainModeOffset(), (TPoint{0, 0}));
    EXPECT_EQ(overlay.getLayerDataProvider(), nullptr);
}

TEST_F(TFloatingPixelsOverlayTest, plainPixelsComposeOverTheLayerInItsColours) {
    qv::TRGBTable8 table{};
    for (int i = 0; i < 256; ++i)
        table[i] = qv::TRGBTableEntry{uint8_t(i * 5), uint8_t(255 - i), uint8_t(i * 3)};
    layer().getFramePlanes()->setPalette(kColour, table);
    for (int round = 0; round < 30; ++round) {
        // Offsets and area corners range widely, so the data and the area can hang over any edge
        // of the 24 by 18 canvas.
        std::uniform_int_distribution<int32_t> coordinate(-6, 20);
        std::uniform_int_distribution<int32_t> size(1, 9);
        const int32_t w = size(FRandom), h = size(FRandom);
        auto data = randomData(w, h, layer().getId());
        TFloatingPixelsOverlay overlay(FProject.get(), "test");
        overlay.setUp(data);
        const TPoint offset{coordinate(FRandom), coordinate(FRandom)};
        overlay.setPlainModeOffset(offset);
        const TRectangle area =
            TRectangle::fromValues(coordinate(FRandom) + 6, coordinate(FRandom) + 6, 8, 7);
        TBaseBitmap bitmap;
        // The 8 by 7 area is drawn at 2,3 into a 12 by 11 bitmap, leaving a margin that must keep
        // the background: 2 columns left and right, 3 rows above and 1 below.
        ASSERT_TRUE(bitmap.resize(12, 11));
        bitmap.fill(TPixelARGB(0xFF102030u));
        const int32_t destX = 2, destY = 3;
        // Opacity 255 and frame 1; with full opacity a non-zero index replaces the background
        // pixel outright.
        overlay.render(bitmap, destX, destY, 255, area, &layer(), 1);

        const qv::TFrame& floating = *data->getFrames(layer().getId())->getFrame(kColour);
        for (int32_t y = 0; y < bitmap.getHeight(); ++y)
            for (int32_t x = 0; x < bitmap.getWidth(); ++x) {
                uint32_t expected = 0xFF102030u;
                // Maps a bitmap pixel to the canvas and then into the data. With area corner 5,4
                // and offset 3,1, bitmap pixel 2,3 maps to canvas 5,4 and data pixel 2,3.
                const int32_t px = x - destX + area.left, py = y - destY + area.top;
                const int32_t fx = px - offset.x, fy = py - offset.y;
                const bool inArea =
                    x >= destX && y >= destY && x < destX + area.width && y < destY + area.height;
                // Only pixels inside the drawn area, inside the data and with a non-zero index
                // take the palette colour; all others must stay the background.
                if (inArea && fx >= 0 && fy >= 0 && fx < w && fy < h && floating.getPixel(fx, fy) != 0) {
                    const qv::TRGBTableEntry c = table[floating.getPixel(fx, fy)];
                    expected = 0xFF000000u | uint32_t(c.red) << 16 | uint32_t(c.green) << 8 | c.blue;
                }
                TPixelARGB got;
                bitmap.getPixel(x, y, got);
                ASSERT_EQ(got.value, expected) << "round " << round << " at " << x << "," << y;
            }
    }
}

TEST_F(TFloatingPixelsOverlayTest, theLayersOpacityDecidesNotTheArgument) {
    // The layer is at 50 while render below is given 255; the expected blend uses 127, so the
    // layer's value, not the argument, sets the result.
    layer().setOpacity(50);
    TFramePlanes planes(false);
    ASSERT_TRUE(planes.setDimensions(TPlaneTypeSet{kColour}, 1, 1, 1));
    planes.getFrame(kColour, 1)->setPixel(0, 0, 1);
    qv::TRGBTable8 table{};
    table[1] = qv::TRGBTableEntry{255, 255, 255};
    layer().getFramePlanes()->setPalette(kColour, table);
    auto data = std::make_shared<TFloatingPixelData>();
    ASSERT_TRUE(data->setup(planes, 0));
    data->realignSingleLayer(layer().getId());
    TFloatingPixelsOverlay overlay(FProject.get(), "test");
    overlay.setUp(data);

    TBaseBitmap bitmap, reference;
    ASSERT_TRUE(bitmap.resize(1, 1));
    ASSERT_TRUE(reference.resize(1, 1));
    bitmap.fill(TPixelARGB(0xFF000000u));
    reference.fill(TPixelARGB(0xFF000000u));
    // The two-value rectangle is the 1 by 1 area at the origin.
    overlay.render(bitmap, 0, 0, 255, TRectangle::fromValues(1, 1), &layer(), 1);
    const TPixelARGB white(0xFFFFFFFFu);
    reference.combinePixels(0, 0, 1, &white, 127);
    TPixelARGB got, expected;
    bitmap.getPixel(0, 0, got);
    reference.getPixel(0, 0, expected);
    EXPECT_EQ(got, expected);
    // A red that is neither 0 nor 255 shows that a partial blend happened, not a skip or a full
    // copy.
    EXPECT_NE(got.red(), 0);
    EXPECT_NE(got.red(), 255);
}

TEST_F(TFloatingPixelsOverlayTest, aLayerWithoutFloatingPixelsIsLeftAlone) {
    TFloatingPixelsOverlay overlay(FProject.get(), "test");
    // The data belongs to a layer id that the active layer does not have.
    overlay.setUp(randomData(6, 6, "another layer"));
    TBaseBitmap bitmap;
    ASSERT_TRUE(bitmap.resize(6, 6));
    bitmap.fill(TPixelARGB(0xFF445566u));
    overlay.render(bitmap, 0, 0, 255, TRectangle::fromValues(6, 6), &layer(), 1);
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 6; ++x) {
            TPixelARGB got;
            bitmap.getPixel(x, y, got);
            ASSERT_EQ(got.value, 0xFF445566u);
        }
}

TEST_F(TFloatingPixelsOverlayTest, withOnlyTheAlphaPlaneVisibleAlphaShowsInTheAlphaTable) {
    // Adds an 8-bit alpha plane to the stack and shows only that plane, so colour indexes must not
    // reach the bitmap.
    ASSERT_TRUE(FProject->getLayerStack().addAlphaPlane(8));
    FProject->getLayerStack().setVisiblePlanes(TPlaneTypeSet{kAlpha});
    TFramePlanes planes(false);
    ASSERT_TRUE(planes.setDimensions(TPlaneTypeSet{kColour, kAlpha}, 2, 1, 1));
    planes.setAlphaBitDepth(8);
    planes.getFrame(kAlpha, 1)->setPixel(0, 0, 200);
    planes.getFrame(kAlpha, 1)->setPixel(1, 0, 0);
    planes.getFrame(kColour, 1)->setPixel(0, 0, 9);
    auto data = std::make_shared<TFloatingPixelData>();
    ASSERT_TRUE(data->setup(planes, -1));
    data->realignSingleLayer(layer().getId());
    TFloatingPixelsOverlay overlay(FProject.get(), "test");
    overlay.setUp(data);
    TBaseBitmap bitmap;
    ASSERT_TRUE(bitmap.resize(2, 1));
    bitmap.fill(TPixelARGB(0xFF808080u));
    overlay.render(bitmap, 0, 0, 255, TRectangle::fromValues(2, 1), &layer(), 1);
    const qv::TFrame& layerAlpha = *layer().getFramePlanes()->getFrame(kAlpha, 1);
    for (int32_t x = 0; x < 2; ++x) {
        // Both pixels must show the layer alpha frame's table colour for their alpha value. Even
        // alpha 0 gives its table entry rather than the grey background, and the colour index 9 in
        // pixel 0 does not show.
        const qv::TRGBTableEntry c = layerAlpha.getRgbTableEntry(x == 0 ? 200 : 0);
        TPixelARGB got;
        bitmap.getPixel(x, 0, got);
        EXPECT_EQ(got.value, 0xFF000000u | uint32_t(c.red) << 16 | uint32_t(c.green) << 8 | c.blue) << x;
    }
}

// A transformation that shifts the pixels to its position and counts its runs.
class TShiftTransformation : public qv::ITransformationProvider, public qv::ITransformationMapper {
public:
    qv::TTransFormationMap* getTransFormationMap() override { return nullptr; }
    // Reports the public position, so a test moves the result just by changing that field.
    TPoint getTargetPosition() override { return position; }
    TRectangle getTargetLimit() override { return TRectangle::emptyRectangle(); }
    bool update(const TRectangle&, bool) override { return false; }
    TRectangle getEffectiveTargetArea() override {
        // Always 3 by 2 at the position, matching the 3 by 2 data the tests set up.
        return TRectangle::fromValues(position.x, position.y, 3, 2);
    }
    uint32_t getHash(bool ignoreShiftOnly) override {
        // Without the shift the hash is the shape alone, so moving alone keeps it equal. With the
        // shift, shape 1 at 4,4 gives 1000 + 4*31 + 4 = 1128.
        return ignoreShiftOnly ? shape : shape * 1000u + uint32_t(position.x * 31 + position.y);
    }
    void transform(qv::ITransformationProvider&, qv::IFrameProvider& source, TFramePlanes& target,
                   int32_t targetFrameIndex) override {
        // Counts each call, and fills the whole target frame with the source's top-left index.
        ++runs;
        target.getFrame(kColour, targetFrameIndex)->fill(source.getFrame(kColour)->getPixel(0, 0));
    }
    TPoint position{4, 4};
    uint32_t shape = 1;
    int runs = 0;
};

TEST_F(TFloatingPixelsOverlayTest, aPureMoveOfTransformedPixelsTransformsNoMore) {
    auto shift = std::make_shared<TShiftTransformation>();
    TFloatingPixelsOverlay overlay(FProject.get(), "test");
    // The same object serves as both the provider and the mapper.
    overlay.setUp(randomData(3, 2, layer().getId()), shift, shift);
    // The first update redraws the effective target area at the default position 4,4.
    EXPECT_EQ(viewUpdate(overlay), std::vector<TRectangle>{TRectangle::fromValues(4, 4, 3, 2)});
    TBaseBitmap bitmap;
    ASSERT_TRUE(bitmap.resize(kWidth, kHeight));
    const TRectangle whole = TRectangle::fromValues(kWidth, kHeight);
    overlay.render(bitmap, 0, 0, 255, whole, &layer(), 1);
    // Rendering runs the transformation once and clears the force flag.
    EXPECT_EQ(shift->runs, 1);
    EXPECT_FALSE(overlay.getForceTransformation());

    shift->position = TPoint{6, 5};
    // Moving the target redraws the old and the new area, old first.
    EXPECT_EQ(viewUpdate(overlay), (std::vector<TRectangle>{TRectangle::fromValues(4, 4, 3, 2),
                                                            TRectangle::fromValues(6, 5, 3, 2)}));
    overlay.render(bitmap, 0, 0, 255, whole, &layer(), 1);
    // A pure move keeps the shift-ignoring hash, so the earlier result is reused without another
    // run.
    EXPECT_EQ(shift->runs, 1);

    shift->shape = 2;
    overlay.render(bitmap, 0, 0, 255, whole, &layer(), 1);
    // A new shape changes the hash and causes one more run.
    EXPECT_EQ(shift->runs, 2);
    overlay.setForceTransformation(true);
    // Forcing causes a run even though nothing changed.
    overlay.render(bitmap, 0, 0, 255, whole, &layer(), 1);
    EXPECT_EQ(shift->runs, 3);
}

TEST_F(TFloatingPixelsOverlayTest, twoFloatingLayersInOnePassTransformTwice) {
    qv::TProjectLayer* second =
        FProject->getLayerStack().insertLayer(&layer(), qv::TProjectLayer::TLayerType::ltMultiFrame, false);
    ASSERT_NE(second, nullptr);
    qv::TProjectLayer& first = *FProject->getLayerStack().getLayerById(
        FProject->getLayerStack().getNextLayerId(second->getId(), qv::TLayerTypeSet{}));
    auto data = randomData(3, 2, first.getId());
    // The same data now also floats on the second layer.
    ASSERT_TRUE(data->addLayer(second->getId(), 0));
    auto shift = std::make_shared<TShiftTransformation>();
    TFloatingPixelsOverlay overlay(FProject.get(), "test");
    overlay.setUp(data, shift, shift);
    TBaseBitmap bitmap;
    ASSERT_TRUE(bitmap.resize(kWidth, kHeight));
    const TRectangle whole = TRectangle::fromValues(kWidth, kHeight);
    overlay.render(bitmap, 0, 0, 255, whole, second, 1);
    overlay.render(bitmap, 0, 0, 255, whole, &first, 1);
    // Each layer rendered in the pass gets its own run; the result for one layer is not reused for
    // the other.
    EXPECT_EQ(shift->runs, 2);
}

} // namespace

} // namespace qvtest_floating_pixels_overlay
