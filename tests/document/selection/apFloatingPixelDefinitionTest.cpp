/*
 * Tests how floating pixels map onto project frames, and how a floating definition is built from a
 * project, turned, tested for selection, merged, copied and released. TFloatingPixelData keeps a
 * list of frame offsets relative to a first project frame, which wraps once past the project's
 * end. It also keeps one frame provider per layer id. TFloatingPixelDefinition wraps that data
 * with a project offset, a size and a selection map. The fixtures create the settings folder, then
 * the app event queue, then any project, and they tear these down in the reverse order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/apBooleanMap.h"
#include "core/apMath2d.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "document/selection/apFloatingPixelDefinition.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "support/qvSettingsFolderTest.h"

namespace qvtest_floating_pixel_definition {

namespace {

using qv::TBooleanMap;
using qv::TFloatingPixelData;
using qv::TFloatingPixelDefinition;
using qv::TFrameContainerType;
using qv::TFramePlanes;
using qv::TPlaneTypeSet;
using qv::TPoint;
using qv::TProjectLayer;
using qv::TRectangle;
using TLayerType = qv::TProjectLayer::TLayerType;

// Plane type used for every pixel read and write below; kAlpha only appears where an extra plane
// is set up for copying.
constexpr auto kColour = TFrameContainerType::fctIndexedColor;
constexpr auto kAlpha = TFrameContainerType::fctAlpha;

// ---------------------------------------------------------------------------
// Frame mapping

struct TMappingCase {
    // Offsets of the floating frames, 1-based, relative to first; floating frame i uses entry i-1.
    std::vector<int32_t> frameIndices;
    // Project frame that relative offset 1 lands on.
    int32_t first;
    // Project frame count, the modulus of the wrap.
    int32_t projectFrames;
    // Expected project frame for each floating frame, in floating order.
    std::vector<int32_t> projectFramesOfFloating;
    int32_t last;
};

TEST(TFloatingPixelData, framesMapOntoProjectFramesAndWrapOnce) {
    // Fourth case traced: offsets 1,2,4,6 from frame 7 in an 8 frame project give 7, 8, then 10
    // and 12, which wrap to 2 and 4.
    const std::vector<TMappingCase> cases = {
        {{1, 3, 4}, 5, 10, {5, 7, 8}, 8},      // a selection of frames 5, 7, 8
        {{1, 2, 3}, 9, 10, {9, 10, 1}, 1},     // pasted near the end
        {{1}, 10, 10, {10}, 10},               // one frame on the last one
        {{1, 2, 4, 6}, 7, 8, {7, 8, 2, 4}, 4}, // gaps across the wrap
    };
    for (const TMappingCase& c : cases) {
        TFloatingPixelData data;
        data.setup(4, 3, c.frameIndices, TPlaneTypeSet{kColour}, c.first, c.projectFrames);
        ASSERT_EQ(data.getFrameCount(), int32_t(c.frameIndices.size()));
        for (int32_t i = 1; i <= data.getFrameCount(); ++i)
            EXPECT_EQ(data.getProjectFrameIndex(i), c.projectFramesOfFloating[size_t(i - 1)])
                << "floating " << i;
        // The last project frame is the image of the last floating frame, so after a wrap it can
        // be lower than first: 1 in the second case, 4 in the fourth.
        EXPECT_EQ(data.getLastProjectFrameIndex(), c.last);
        // The reverse lookup must return the 1-based floating position for covered project frames
        // and -1 for every other one, and the validity test must agree with it.
        for (int32_t p = 1; p <= c.projectFrames; ++p) {
            const auto at = std::find(c.projectFramesOfFloating.begin(), c.projectFramesOfFloating.end(), p);
            const int32_t expected = at == c.projectFramesOfFloating.end()
                                         ? -1
                                         : int32_t(at - c.projectFramesOfFloating.begin()) + 1;
            EXPECT_EQ(data.getFrameIndex(p), expected) << "project frame " << p;
            EXPECT_EQ(data.isValidProjectFrameIndex(p), expected != -1);
        }
    }
}

TEST(TFloatingPixelData, frameMappingRoundTripsOverRandomSelections) {
    // Fixed seed, so any failing round reproduces.
    std::mt19937 random(1107);
    for (int round = 0; round < 300; ++round) {
        const int32_t projectFrames = std::uniform_int_distribution<int32_t>(1, 40)(random);
        // A set of relative frames spanning at most the project.
        std::set<int32_t> relative{1};
        const int32_t extra = std::uniform_int_distribution<int32_t>(0, projectFrames - 1)(random);
        for (int32_t k = 0; k < extra; ++k)
            relative.insert(std::uniform_int_distribution<int32_t>(1, projectFrames)(random));
        const std::vector<int32_t> indices(relative.begin(), relative.end());
        const int32_t first = std::uniform_int_distribution<int32_t>(1, projectFrames)(random);
        TFloatingPixelData data;
        data.setup(2, 2, indices, TPlaneTypeSet{kColour}, first, projectFrames);
        for (int32_t i = 1; i <= data.getFrameCount(); ++i) {
            const int32_t p = data.getProjectFrameIndex(i);
            // Independent form: one wrap of the offset from the first frame.
            const int32_t expected = (first - 1 + indices[size_t(i - 1)] - 1) % projectFrames + 1;
            ASSERT_EQ(p, expected);
            // The round trip holds because distinct offsets below the project size map to distinct
            // project frames.
            ASSERT_EQ(data.getFrameIndex(p), i);
        }
    }
}

// ---------------------------------------------------------------------------
// A project to lift pixels from

class TFloatingSelectionTest : public qvtest::TSettingsFolderTest {
protected:
    static constexpr int32_t kWidth = 20;
    static constexpr int32_t kHeight = 16;
    static constexpr int32_t kFrames = 10;

    // The app event queue is created before the project and freed after it is reset in TearDown.
    void SetUp() override {
        TSettingsFolderTest::SetUp();
        qv::createAppEventQueue();
        FProject = std::make_unique<qv::TProject>();
        // A fatal failure here makes gtest skip the test body.
        ASSERT_TRUE(FProject->setSize(kWidth, kHeight, kFrames));
        FProject->setActiveFrameIndex(1);
    }
    void TearDown() override {
        FProject.reset();
        qv::freeAppEventQueue();
        TSettingsFolderTest::TearDown();
    }

    qv::TProjectLayerStack& stack() { return FProject->getLayerStack(); }
    TProjectLayer& activeLayer() { return *stack().getActiveLayer(); }
    // Colour-plane frame of a layer at a 1-based frame index.
    qv::TFrame& frame(TProjectLayer& layer, int32_t index) {
        return *layer.getFramePlanes()->getFrame(kColour, index);
    }

    // Every pixel of every frame of the layer a random index of 1 .. maxIndex.
    void paintRandom(TProjectLayer& layer, int maxIndex) {
        std::uniform_int_distribution<int> index(1, maxIndex);
        for (int32_t f = 1; f <= kFrames; ++f)
            for (int32_t y = 0; y < kHeight; ++y)
                for (int32_t x = 0; x < kWidth; ++x)
                    frame(layer, f).setPixel(x, y, uint8_t(index(FRandom)));
    }
    // Sets about 40% of pixels inside x 2..14 and y 3..11, so the mask's minimal area lies within
    // that box; clear() gives a known all-unset start after the resize.
    std::unique_ptr<TBooleanMap> randomMask() {
        auto mask = std::make_unique<TBooleanMap>();
        EXPECT_TRUE(mask->resize(kWidth, kHeight, false));
        mask->clear();
        std::bernoulli_distribution set(0.4);
        for (int32_t y = 3; y < 12; ++y)
            for (int32_t x = 2; x < 15; ++x)
                if (set(FRandom)) mask->setValue(x, y);
        return mask;
    }

    std::unique_ptr<qv::TProject> FProject;
    // Fixed seed for reproducible pixels and masks.
    std::mt19937 FRandom{4107};
};

TEST_F(TFloatingSelectionTest, liftTakesTheSelectedPixelsOfTheSelectedFrames) {
    TProjectLayer& layer = activeLayer();
    layer.setTransparentColor(0);
    paintRandom(layer, 200);
    std::unique_ptr<TBooleanMap> mask = randomMask();
    TFloatingPixelDefinition definition(FProject->getUid());
    // Frames are given unsorted as 8, 5, 7 with first 5, so the stored offsets become 1, 3 and 4.
    ASSERT_TRUE(definition.setup(stack(), {layer.getId()}, nullptr, {8, 5, 7}, 5, kFrames, mask.get()));

    // Offset and size come from the mask's bounding area, and the selection map is the mask
    // cropped to that area.
    const TRectangle area = mask->getMinArea();
    EXPECT_EQ(definition.getOffset(), (TPoint{area.left, area.top}));
    EXPECT_EQ(definition.getSize(), (TPoint{area.width, area.height}));
    EXPECT_TRUE(definition.getSelectionMapGiven());
    TFloatingPixelData& data = *definition.getPixelData();
    EXPECT_EQ(data.getFrameIndices(), (std::vector<int32_t>{1, 3, 4}));
    EXPECT_EQ(data.getFirstProjectFrameIndex(), 5);
    // Project frame 6 lies between selected frames and maps to no floating frame.
    EXPECT_EQ(data.getFrameIndex(6), -1);
    ASSERT_EQ(data.getLayerIds(), std::vector<std::string>{layer.getId()});

    TFramePlanes& lifted = *data.getFrames(layer.getId())->getSourceFramePlanes();
    ASSERT_EQ(lifted.getFrameCount(), 3);
    const int32_t projectFrames[] = {5, 7, 8};
    for (int32_t i = 1; i <= 3; ++i)
        for (int32_t y = 0; y < area.height; ++y)
            for (int32_t x = 0; x < area.width; ++x) {
                const bool selected = mask->getValue(area.left + x, area.top + y);
                ASSERT_EQ(definition.getSelectionMap()->getValue(x, y), selected);
                // Unselected pixels must hold the layer's transparent index 0, and selected pixels
                // the pixel of the matching project frame.
                const int expected =
                    selected ? frame(layer, projectFrames[i - 1]).getPixel(area.left + x, area.top + y) : 0;
                ASSERT_EQ(lifted.getFrame(kColour, i)->getPixel(x, y), expected)
                    << i << ": " << x << "," << y;
            }
}

TEST_F(TFloatingSelectionTest, liftWithoutTransparentColourFillsWithTheLowestUnusedIndex) {
    TProjectLayer& layer = activeLayer();
    layer.setTransparentColor(-1);
    // Indexes 0 .. 40 and 42 .. 60 are used somewhere; 41 is the lowest unused one.
    std::uniform_int_distribution<int> index(0, 59);
    for (int32_t f = 1; f <= kFrames; ++f)
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x) {
                const int v = index(FRandom);
                frame(layer, f).setPixel(x, y, uint8_t(v >= 41 ? v + 1 : v));
            }
    // Writes every value 0..60 except 41 into frame 10, at (v % 20, v / 20). This makes 41 the
    // lowest unused index in the layer whatever the random draws were, even though only frame 2 is
    // lifted.
    for (int v = 0; v <= 60; ++v)
        if (v != 41) frame(layer, 10).setPixel(v % kWidth, v / kWidth, uint8_t(v));

    std::unique_ptr<TBooleanMap> mask = randomMask();
    TFloatingPixelDefinition definition(FProject->getUid());
    ASSERT_TRUE(definition.setup(stack(), {layer.getId()}, nullptr, {2}, 2, kFrames, mask.get()));
    auto provider = definition.getPixelData()->getFrames(layer.getId());
    // With no layer transparent colour, the lowest unused index becomes the provider's transparent
    // index.
    EXPECT_EQ(provider->getTransparentColorIndex(), 41);
    const TRectangle area = mask->getMinArea();
    const qv::TFrame& lifted = *provider->getSourceFramePlanes()->getFrame(kColour, 1);
    for (int32_t y = 0; y < area.height; ++y)
        for (int32_t x = 0; x < area.width; ++x)
            if (!mask->getValue(area.left + x, area.top + y)) {
                ASSERT_EQ(lifted.getPixel(x, y), 41);
            }
}

TEST_F(TFloatingSelectionTest, liftFromALayerUsingAllIndexesClearsToZeroWithoutTransparentColour) {
    TProjectLayer& layer = activeLayer();
    layer.setTransparentColor(-1);
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x)
            frame(layer, 1).setPixel(x, y, uint8_t((x + y * kWidth) % 256 == 0 ? 7 : (x + y * kWidth) % 256));
    // Adds index 0 in another frame, so all 256 indexes are used in the layer and none is free.
    frame(layer, 3).setPixel(0, 0, 0);
    std::unique_ptr<TBooleanMap> mask = randomMask();
    TFloatingPixelDefinition definition(FProject->getUid());
    ASSERT_TRUE(definition.setup(stack(), {layer.getId()}, nullptr, {1}, 1, kFrames, mask.get()));
    auto provider = definition.getPixelData()->getFrames(layer.getId());
    // No free index leaves the provider without a transparent colour, and unselected pixels fall
    // back to 0.
    EXPECT_EQ(provider->getTransparentColorIndex(), -1);
    const TRectangle area = mask->getMinArea();
    const qv::TFrame& lifted = *provider->getSourceFramePlanes()->getFrame(kColour, 1);
    for (int32_t y = 0; y < area.height; ++y)
        for (int32_t x = 0; x < area.width; ++x)
            if (!mask->getValue(area.left + x, area.top + y)) {
                ASSERT_EQ(lifted.getPixel(x, y), 0);
            }
}

TEST_F(TFloatingSelectionTest, liftWithoutMaskTakesTheOpaqueAreaOfAllLayers) {
    TProjectLayer& bottom = activeLayer();
    bottom.setTransparentColor(0);
    TProjectLayer* top = stack().insertLayer(&bottom, TLayerType::ltMultiFrame, false);
    ASSERT_NE(top, nullptr);
    top->setTransparentColor(0);
    // Opaque pixels at (3,9) on frame 4 and (11,2) on frame 6 give an area from x 3 to 11 and y 2
    // to 9, that is left 3, top 2, width 9, height 8.
    frame(bottom, 4).setPixel(3, 9, 5);
    frame(*top, 6).setPixel(11, 2, 6);
    frame(*top, 9).setPixel(17, 14, 6); // not a selected frame
    TFloatingPixelDefinition definition(FProject->getUid());
    ASSERT_TRUE(
        definition.setup(stack(), {top->getId(), bottom.getId()}, nullptr, {4, 6}, 4, kFrames, nullptr));
    EXPECT_FALSE(definition.getSelectionMapGiven());
    EXPECT_EQ(definition.getProjectArea(), TRectangle::fromValues(3, 2, 9, 8));
    // Without a mask the definition makes its own selection map and reports it as not given.
    EXPECT_TRUE(definition.getSelectionMap()->isSet());
    // Layer ids keep the order they were passed in.
    EXPECT_EQ(definition.getPixelData()->getLayerIds(),
              (std::vector<std::string>{top->getId(), bottom.getId()}));

    TFloatingPixelDefinition nothing(FProject->getUid());
    // The top layer has nothing opaque on frame 1, so there is no area to lift; setup fails and
    // the definition stays inactive.
    EXPECT_FALSE(nothing.setup(stack(), {top->getId()}, nullptr, {1}, 1, kFrames, nullptr));
    EXPECT_FALSE(nothing.isActive());
}

TEST_F(TFloatingSelectionTest, floatingPixelsFollowTheProjectsActiveFrame) {
    TProjectLayer& layer = activeLayer();
    layer.setTransparentColor(0);
    paintRandom(layer, 90);
    std::unique_ptr<TBooleanMap> mask = randomMask();
    TFloatingPixelDefinition definition(FProject->getUid());
    // First 1 with project frames 5, 7, 8 gives offsets 5, 7, 8, so floating frames 1, 2, 3 sit on
    // project frames 5, 7, 8.
    ASSERT_TRUE(definition.setup(stack(), {layer.getId()}, nullptr, {5, 7, 8}, 1, kFrames, mask.get()));
    auto provider = definition.getPixelData()->getFrames(layer.getId());
    const TRectangle area = mask->getMinArea();

    // Visits covered frames and the uncovered frame 6 in an unsorted order, so the active floating
    // frame must follow each change.
    for (int32_t projectFrame : {7, 6, 8, 5}) {
        FProject->setActiveFrameIndex(projectFrame);
        const int32_t floating = definition.getPixelData()->getFrameIndex(projectFrame);
        EXPECT_EQ(definition.getPixelData()->getActiveFrameIndex(), floating);
        // Without a frame index the provider returns the frame of the current active floating
        // frame.
        const qv::TFrame& shown = *provider->getFrame(kColour);
        for (int32_t y = 0; y < area.height; ++y)
            for (int32_t x = 0; x < area.width; ++x) {
                const bool selected = mask->getValue(area.left + x, area.top + y);
                // On an uncovered project frame the shown frame must be all zeros.
                const int expected = floating == -1 || !selected
                                         ? 0
                                         : frame(layer, projectFrame).getPixel(area.left + x, area.top + y);
                ASSERT_EQ(shown.getPixel(x, y), expected) << "project frame " << projectFrame;
            }
    }

    // Another project's frame changes are none of its business.
    qv::TProject other;
    ASSERT_TRUE(other.setSize(4, 4, kFrames));
    FProject->setActiveFrameIndex(7);
    other.setActiveFrameIndex(8);
    // Project frame 7 maps to floating frame 2; the other project's change to frame 8 must not
    // move it.
    EXPECT_EQ(definition.getPixelData()->getActiveFrameIndex(), 2);
}

TEST_F(TFloatingSelectionTest, rotationTurnsAboutTheCentre) {
    TFloatingPixelDefinition definition(FProject->getUid());
    ASSERT_TRUE(
        definition.setup(TRectangle::fromValues(10, 10, 5, 3), {1}, TPlaneTypeSet{kColour}, 1, kFrames));
    ASSERT_TRUE(definition.getPixelData()->addLayer("a", 0));
    ASSERT_TRUE(definition.createSelectionFromPixels());
    // Clears one corner of the map so the mask's turning can be traced.
    definition.getSelectionMap()->clearValue(0, 0);
    definition.rotate(qv::TRotationMode::rm90);
    EXPECT_EQ(definition.getSize(), (TPoint{3, 5}));
    // The centre stays at (12.5, 11.5): the new 3x5 area starts at 12.5 - 1.5 = 11 and 11.5 - 2.5
    // = 9.
    EXPECT_EQ(definition.getOffset(), (TPoint{11, 9}));
    EXPECT_EQ(definition.getPixelData()->getWidth(), 3);
    EXPECT_EQ(definition.getPixelData()->getHeight(), 5);
    EXPECT_EQ(definition.getSelectionMap()->getSize(), TRectangle::fromValues(3, 5));
    EXPECT_EQ(definition.getPixelData()->getFrames("a")->getSourceFramePlanes()->getWidth(), 3);

    // Four quarter turns bring back place, size and mask.
    for (int k = 0; k < 3; ++k)
        definition.rotate(qv::TRotationMode::rm90);
    // Three more quarter turns make four, which return the original area and put the cleared
    // corner back at (0,0) with its neighbour still set.
    EXPECT_EQ(definition.getProjectArea(), TRectangle::fromValues(10, 10, 5, 3));
    EXPECT_FALSE(definition.getSelectionMap()->getValue(0, 0));
    EXPECT_TRUE(definition.getSelectionMap()->getValue(1, 0));
}

TEST_F(TFloatingSelectionTest, rotationOfUnplacedPixelsKeepsTheUndefinedOffset) {
    TFramePlanes planes(false);
    ASSERT_TRUE(planes.setDimensions(TPlaneTypeSet{kColour}, 5, 3, 2));
    TFloatingPixelDefinition definition(FProject->getUid());
    // Set up from bare planes, the definition has no project offset.
    ASSERT_TRUE(definition.setup(planes, 0));
    definition.rotate(qv::TRotationMode::rm270);
    // A turn swaps width and height but keeps the offset undefined.
    EXPECT_FALSE(qv::apMath2d::isPointDefined(definition.getOffset()));
    EXPECT_EQ(definition.getSize(), (TPoint{3, 5}));
}

TEST_F(TFloatingSelectionTest, selectionTestFloorsPositionsIntoTheMask) {
    TFloatingPixelDefinition definition(FProject->getUid());
    // Before setup, no point is in the selection.
    EXPECT_FALSE(definition.inSelection(qv::TFloatPoint::from(1.0, 1.0)));
    ASSERT_TRUE(
        definition.setup(TRectangle::fromValues(4, 6, 3, 2), {1}, TPlaneTypeSet{kColour}, 1, kFrames));
    definition.getSelectionMap()->setValue(0, 0);
    definition.getSelectionMap()->setValue(2, 1);
    EXPECT_TRUE(definition.inSelection(qv::TFloatPoint::from(4.0, 6.0)));
    // 4.9 and 6.9 floor to 4 and 6, which is mask (0,0).
    EXPECT_TRUE(definition.inSelection(qv::TFloatPoint::from(4.9, 6.9)));
    // 3.9 floors to 3, left of the area.
    EXPECT_FALSE(definition.inSelection(qv::TFloatPoint::from(3.9, 6.5)));
    // 6.5 and 7.5 floor to 6 and 7, which is mask (2,1).
    EXPECT_TRUE(definition.inSelection(qv::TFloatPoint::from(6.5, 7.5)));
    // x 7 is mask column 3, past the width of 3.
    EXPECT_FALSE(definition.inSelection(qv::TFloatPoint::from(7.0, 7.5)));
    // Mask (1,0) lies inside the area but is not set.
    EXPECT_FALSE(definition.inSelection(qv::TFloatPoint::from(5.0, 6.0)));
    EXPECT_FALSE(definition.inSelection(qv::TFloatPoint::asEmpty()));
}

TEST_F(TFloatingSelectionTest, mergeComposesEveryFloatingFrameOnItsOwn) {
    TProjectLayer& bottom = activeLayer();
    bottom.setTransparentColor(0);
    TProjectLayer* top = stack().insertLayer(&bottom, TLayerType::ltMultiFrame, false);
    ASSERT_NE(top, nullptr);
    top->setTransparentColor(0);
    paintRandom(bottom, 30);
    std::uniform_int_distribution<int> sparse(0, 3);
    for (int32_t f = 1; f <= kFrames; ++f)
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
                frame(*top, f).setPixel(x, y, uint8_t(sparse(FRandom) == 0 ? 40 + f : 0));
    std::unique_ptr<TBooleanMap> mask = randomMask();
    TFloatingPixelDefinition definition(FProject->getUid());
    ASSERT_TRUE(definition.setup(stack(), {top->getId(), bottom.getId()}, nullptr, {5, 7, 8}, 5, kFrames,
                                 mask.get()));
    // Merging collapses the layers into one and keeps the frame offsets and first project frame.
    ASSERT_TRUE(definition.merge());

    TFloatingPixelData& data = *definition.getPixelData();
    ASSERT_EQ(data.getLayers().size(), 1u);
    // The merged layer has an empty id.
    EXPECT_EQ(data.getLayerIds(), std::vector<std::string>{std::string()});
    EXPECT_EQ(data.getFrameIndices(), (std::vector<int32_t>{1, 3, 4}));
    EXPECT_EQ(data.getFirstProjectFrameIndex(), 5);
    auto provider = data.getFrames("");
    EXPECT_EQ(provider->getTransparentColorIndex(), 0);
    const TFramePlanes& merged = *provider->getSourceFramePlanes();
    ASSERT_EQ(merged.getFrameCount(), 3);
    const TRectangle area = mask->getMinArea();
    const int32_t projectFrames[] = {5, 7, 8};
    for (int32_t i = 1; i <= 3; ++i)
        for (int32_t y = 0; y < area.height; ++y)
            for (int32_t x = 0; x < area.width; ++x) {
                const int32_t px = area.left + x, py = area.top + y;
                int expected = 0;
                if (mask->getValue(px, py)) {
                    const int upper = frame(*top, projectFrames[i - 1]).getPixel(px, py);
                    // For each floating frame, an opaque top pixel wins and otherwise the bottom
                    // pixel of the same project frame shows; unselected pixels stay 0.
                    expected = upper != 0 ? upper : frame(bottom, projectFrames[i - 1]).getPixel(px, py);
                }
                ASSERT_EQ(merged.getFrame(kColour, i)->getPixel(x, y), expected)
                    << i << ": " << x << "," << y;
            }
}

TEST_F(TFloatingSelectionTest, mergeThroughTrueColourMakesIndexZeroTransparent) {
    TProjectLayer& bottom = activeLayer();
    bottom.setTransparentColor(3);
    TProjectLayer* top = stack().insertLayer(&bottom, TLayerType::ltMultiFrame, false);
    ASSERT_NE(top, nullptr);
    top->setTransparentColor(3);
    for (int32_t f = 1; f <= kFrames; ++f) {
        // Both layers are transparent index 3 everywhere, with one opaque pixel each: bottom at
        // (2,2) and top at (4,2).
        frame(bottom, f).fill(3);
        frame(*top, f).fill(3);
        frame(bottom, f).setPixel(2, 2, 9);
        frame(*top, f).setPixel(4, 2, 10);
    }
    qv::TRGBTable8 table = *frame(*top, 1).getRgbTablePtr();
    // Flipping the top bit of green in entry 10 of the top layer's palette makes the two palettes
    // differ.
    table[10].green = uint8_t(table[10].green ^ 0x80);
    top->getFramePlanes()->setPalette(kColour, table);
    TFloatingPixelDefinition definition(FProject->getUid());
    ASSERT_TRUE(definition.setup(stack(), {top->getId(), bottom.getId()}, nullptr, {1}, 1, kFrames, nullptr));
    // The opaque area spans both pixels and the transparent one between them.
    ASSERT_EQ(definition.getProjectArea(), TRectangle::fromValues(2, 2, 3, 1));
    // After the merge index 0 is transparent, even though both sources used 3.
    ASSERT_TRUE(definition.merge());
    auto provider = definition.getPixelData()->getFrames("");
    ASSERT_EQ(provider->getTransparentColorIndex(), 0);
    const qv::TFrame& merged = *provider->getSourceFramePlanes()->getFrame(kColour, 1);
    // The transparent pixel between the two opaque ones becomes 0; the opaque pixels keep their
    // source colours in the merged palette.
    EXPECT_EQ(merged.getPixel(1, 0), 0);
    ASSERT_NE(merged.getPixel(0, 0), 0);
    ASSERT_NE(merged.getPixel(2, 0), 0);
    const qv::TRGBTableEntry lower = frame(bottom, 1).getRgbTableEntry(9);
    EXPECT_EQ(merged.getRgbTableEntry(merged.getPixel(0, 0)).red, lower.red);
    EXPECT_EQ(merged.getRgbTableEntry(merged.getPixel(0, 0)).green, lower.green);
    EXPECT_EQ(merged.getRgbTableEntry(merged.getPixel(2, 0)).green, table[10].green);
}

TEST_F(TFloatingSelectionTest, realignSingleLayerOnlyWithOneLayer) {
    TFloatingPixelData data;
    data.setup(3, 3, {1}, TPlaneTypeSet{kColour}, 1, 1);
    ASSERT_TRUE(data.addLayer("a", 0));
    // A single layer is renamed.
    data.realignSingleLayer("b");
    EXPECT_EQ(data.getLayerIds(), std::vector<std::string>{"b"});
    ASSERT_TRUE(data.addLayer("c", 0));
    // With two layers the rename does nothing.
    data.realignSingleLayer("d");
    EXPECT_EQ(data.getLayerIds(), (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(data.getLayer("c"), data.getLayers()[1].get());
    // An unknown id finds no provider.
    EXPECT_EQ(data.getFrames("x"), nullptr);
    data.removeLayerIds();
    // Ids are blanked but the layers remain.
    EXPECT_EQ(data.getLayerIds(), (std::vector<std::string>{"", ""}));
}

TEST_F(TFloatingSelectionTest, assignCopiesDeeplyAndKeepsTheUndefinedOffset) {
    TFramePlanes planes(false);
    ASSERT_TRUE(planes.setDimensions(TPlaneTypeSet{kColour, kAlpha}, 4, 3, 3));
    planes.getFrame(kColour, 2)->setPixel(1, 1, 77);
    TFloatingPixelDefinition clipboard(FProject->getUid());
    // Transparent index 5 is passed in; no offset is given, so it stays undefined.
    ASSERT_TRUE(clipboard.setup(planes, 5));
    clipboard.setCreatedByPaste(true);
    clipboard.getSelectionMap()->clearValue(3, 2);

    TFloatingPixelDefinition copy(FProject->getUid());
    ASSERT_TRUE(copy.assign(clipboard));
    EXPECT_FALSE(qv::apMath2d::isPointDefined(copy.getOffset()));
    EXPECT_EQ(copy.getSize(), (TPoint{4, 3}));
    // The created-by-paste flag is not carried over by assign, but the selection map and the
    // transparent index are.
    EXPECT_FALSE(copy.getCreatedByPaste());
    EXPECT_FALSE(copy.getSelectionMap()->getValue(3, 2));
    EXPECT_TRUE(copy.getSelectionMap()->getValue(2, 2));
    TFramePlanes& copied = *copy.getPixelData()->getFrames("")->getSourceFramePlanes();
    EXPECT_EQ(copied.getFrameCount(), 3);
    EXPECT_EQ(copied.getFrame(kColour, 2)->getPixel(1, 1), 77);
    EXPECT_EQ(copy.getPixelData()->getFrames("")->getTransparentColorIndex(), 5);
    // Changing the copy's pixels must leave the clipboard's unchanged, which shows the frames are
    // copied deeply.
    copied.getFrame(kColour, 2)->setPixel(1, 1, 9);
    EXPECT_EQ(
        clipboard.getPixelData()->getFrames("")->getSourceFramePlanes()->getFrame(kColour, 2)->getPixel(1, 1),
        77);
}

TEST_F(TFloatingSelectionTest, pixelDataOutlivesTheDefinitionsRelease) {
    TFramePlanes planes(false);
    ASSERT_TRUE(planes.setDimensions(TPlaneTypeSet{kColour}, 4, 3, 1));
    TFloatingPixelDefinition definition(FProject->getUid());
    ASSERT_TRUE(definition.setup(planes, 0));
    // The shared reference keeps the pixel data alive after release() deactivates the definition.
    std::shared_ptr<qv::ILayerDataProvider> held = definition.getPixelDataRef();
    definition.release();
    EXPECT_FALSE(definition.isActive());
    EXPECT_EQ(held->getWidth(), 4);
    EXPECT_NE(held->getFrames(""), nullptr);
}

TEST_F(TFloatingSelectionTest, harmonizeRetargetsAndTakesTheLayersTransparentColour) {
    TProjectLayer& layer = activeLayer();
    layer.setTransparentColor(4);
    TFramePlanes planes(false);
    ASSERT_TRUE(planes.setDimensions(TPlaneTypeSet{kColour}, 3, 1, 1));
    // The layer's palette is used, so the pixel colours match the layer.
    planes.setPalette(kColour, *frame(layer, 1).getRgbTablePtr());
    planes.getFrame(kColour, 1)->setPixel(0, 0, 7);
    planes.getFrame(kColour, 1)->setPixel(1, 0, 12);
    planes.getFrame(kColour, 1)->setPixel(2, 0, 7);
    TFloatingPixelData data;
    // Data built from planes has a single layer with an empty id and transparent index 7.
    ASSERT_TRUE(data.setup(planes, 7));
    // Harmonize binds the data to the stack's only layer. It swaps the old transparent index 7 for
    // the layer's 4 and leaves the other pixel values alone.
    data.harmonize(stack());
    ASSERT_EQ(data.getLayerIds(), std::vector<std::string>{layer.getId()});
    auto provider = data.getFrames(layer.getId());
    EXPECT_EQ(provider->getTransparentColorIndex(), 4);
    const qv::TFrame& pixels = *provider->getSourceFramePlanes()->getFrame(kColour, 1);
    EXPECT_EQ(pixels.getPixel(0, 0), 4);
    EXPECT_EQ(pixels.getPixel(1, 0), 12);
    EXPECT_EQ(pixels.getPixel(2, 0), 4);
}

} // namespace

namespace {

class TFloatingSelectionProjectPartTest : public qvtest::TSettingsFolderTest {
protected:
    void SetUp() override {
        TSettingsFolderTest::SetUp();
        qv::createAppEventQueue();
        // Saves the global part factories before registering the floating selection part, and
        // TearDown restores them so the registration does not leak into other tests.
        FSaved = qv::getProjectPartFactories();
        qv::registerFloatingSelectionProjectPart();
    }
    void TearDown() override {
        qv::setProjectPartFactories(FSaved);
        qv::freeAppEventQueue();
        TSettingsFolderTest::TearDown();
    }
    qv::TProjectPartFactories FSaved;
};

// A normal project gets an enabled but inactive definition bound to its uid, with an undefined
// offset. A project built with true gets none.
TEST_F(TFloatingSelectionProjectPartTest, everyVisibleProjectOwnsAnInactiveFloatingSelection) {
    qv::TProject project;
    TFloatingPixelDefinition* definition = project.getFloatingPixelDefinition();
    ASSERT_NE(definition, nullptr);
    EXPECT_EQ(definition->getProjectUid(), project.getUid());
    EXPECT_FALSE(definition->isActive());
    EXPECT_TRUE(definition->getEnabled());
    EXPECT_FALSE(qv::apMath2d::isPointDefined(definition->getOffset()));
    qv::TProject hidden(true);
    EXPECT_EQ(hidden.getFloatingPixelDefinition(), nullptr);
}

} // namespace

} // namespace qvtest_floating_pixel_definition
