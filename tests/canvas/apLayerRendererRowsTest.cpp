// The renderer's row loops against the pixel-by-pixel reference: random
// projects with every blend mode, opacities, groups, alpha planes and
// effects, composed on 1, 2, 4 and 16 cores, equal byte for byte.

#include "canvas/apLayerRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "canvas/laLayerEffectRenderer.h"
#include "document/layers/laLayerEffectStack.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "pixeldata/apBaseBitmap.h"
#include "pixeldata/apBlendModes.h"
#include "pixeldata/apColorBlending.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "support/qvReferenceLayerCompose.h"

namespace {

using qv::TFrameContainerType;
using TRowsLayerType = qv::TProjectLayer::TLayerType;

// Copies the bitmap into one flat vector, row by row, with each row read through getPixels into
// the slice that starts at y * width. Index i then stands for x = i % width and y = i / width,
// which is how the failure messages turn the first differing index back into a position.
std::vector<uint32_t> rowsTestPixels(const qv::TBaseBitmap& bitmap) {
    std::vector<uint32_t> pixels(size_t(bitmap.getWidth()) * size_t(bitmap.getHeight()));
    for (int32_t y = 0; y < bitmap.getHeight(); ++y)
        bitmap.getPixels(0, y, bitmap.getWidth(),
                         reinterpret_cast<qv::TPixelARGB*>(&pixels[size_t(y) * size_t(bitmap.getWidth())]));
    return pixels;
}

// A random project: layers and groups holding some of them, opacities from 0
// to 100 %, every registered blend mode (and none, and an unknown id), alpha
// planes with levels from 0 to 255, effects, each background mode.
struct TRowsRandomProject {
    // Declared before stack on purpose: members are built in declaration order, so the project
    // already exists when stack binds to its layer stack.
    qv::TProject project;
    qv::TProjectLayerStack& stack = project.getLayerStack();

    // Builds the colour plane, and the alpha plane when asked, at the given size, then adds
    // layerCount - 1 layers relative to layer 0. layerCount is 2 to 6, and each added layer is a
    // group one time in five. The blend modes must already be registered, since the mode list is
    // read here.
    TRowsRandomProject(std::mt19937& random, int32_t width, int32_t height, bool alphaPlanes, bool effects) {
        qv::TPlaneTypeSet planes{TFrameContainerType::fctIndexedColor};
        if (alphaPlanes) planes.include(TFrameContainerType::fctAlpha);
        EXPECT_TRUE(stack.setDimensions(planes, width, height, 1));
        stack.setVisiblePlanes(planes);
        // random() % 5 gives 0 to 4, so layerCount runs from 2 (one layer added) to 6 (five
        // added).
        const int layerCount = 2 + int(random() % 5);
        for (int i = 1; i < layerCount; ++i)
            stack.insertLayer(stack.getLayer(0),
                              random() % 5 == 0 ? TRowsLayerType::ltGroup : TRowsLayerType::ltMultiFrame,
                              false);
        // Each entry is equally likely, so the two empty ids make "no blend mode" twice as likely
        // as any single mode. "noSuchMode" covers an id that no registered mode answers to.
        std::vector<std::string> modes{"", "", "noSuchMode"};
        for (const auto& mode : qv::getColorBlendManager()->getBlendModes())
            modes.push_back(mode->getId());
        std::string group;
        // Walks from the highest index down, remembering the last group met. Every non-group layer
        // seen after it in this walk joins that group with probability 1/2, so groups only take
        // layers with lower indexes than their own.
        for (int32_t i = stack.getCount() - 1; i >= 0; --i) {
            qv::TProjectLayer& layer = *stack.getLayer(i);
            if (layer.isGroup()) {
                group = layer.getId();
            } else if (!group.empty() && random() % 2 == 0) {
                layer.setParentId(group);
            }
            // pick 0 gives any opacity from 0 to 100, pick 1 gives 60, and picks 2 and 3 give 100,
            // so half the layers are fully opaque.
            const uint32_t pick = random() % 4;
            layer.setOpacity(pick == 0 ? int32_t(random() % 101) : pick == 1 ? 60 : 100);
            // One layer in seven is hidden.
            layer.setIsVisible(random() % 7 != 0);
            layer.setBlendModeId(modes[random() % modes.size()]);
            // Layers without frames, such as groups, keep only the opacity, visibility and mode
            // set above.
            if (!layer.hasFrames()) continue;
            // A quarter of the layers have no transparent colour (-1). The rest use an index from
            // 0 to 7, which lies inside the 0 to 9 range fillRuns writes, so transparent pixels do
            // occur.
            layer.setTransparentColor(random() % 4 == 0 ? -1 : int32_t(random() % 8));
            qv::TFrame& color = *layer.getFramePlanes()->getFrame(TFrameContainerType::fctIndexedColor, 1);
            // Every palette entry gets random red, green and blue, with its fourth byte 0.
            for (auto& e : *color.getRgbTablePtr())
                e = qv::TRGBTableEntry{uint8_t(random()), uint8_t(random()), uint8_t(random()), 0};
            // Colour indexes 0 to 9.
            fillRuns(random, color, 10);
            if (alphaPlanes) {
                qv::TFrame& alpha = *layer.getFramePlanes()->getFrame(TFrameContainerType::fctAlpha, 1);
                // Levels 0 and 255 often, any level sometimes.
                for (int e = 0; e < 256; ++e) {
                    const uint32_t kind = random() % 4;
                    // kind 0 gives level 0 and kind 1 gives 255, one quarter each; kinds 2 and 3
                    // draw any byte.
                    const uint8_t level = kind == 0 ? 0 : kind == 1 ? 255 : uint8_t(random());
                    (*alpha.getRgbTablePtr())[e] = qv::TRGBTableEntry{level, level, level, 0};
                }
                // Alpha indexes 0 to 11, each picking one of the random grey levels above.
                fillRuns(random, alpha, 12);
            }
            // One layer in three gets a drop shadow when effects are asked for, and half of those
            // also get a stroke.
            if (effects && random() % 3 == 0) {
                auto& effectStack = *layer.getEffectStack();
                effectStack.setEnableEffects(true);
                auto* shadow = dynamic_cast<qv::TDropShadowEffectRenderer*>(
                    effectStack.addEffectRenderer("DropShadowEffectRenderer", &project, &layer));
                shadow->setEnabled(true);
                // Offsets from -3 to 3 on each axis, so the shadow can move in any direction or
                // not at all; opacity is 0 to 100.
                shadow->displayOffset = {int32_t(random() % 7) - 3, int32_t(random() % 7) - 3};
                shadow->opacity = int32_t(random() % 101);
                if (random() % 2 == 0) {
                    auto* stroke = static_cast<qv::TStrokeEffectRenderer*>(
                        effectStack.addEffectRenderer("strokeEffectRenderer", &project, &layer));
                    stroke->setEnabled(true);
                    // Stroke width 1 to 3, colour index 0 to 255, and one of the first two modes.
                    stroke->size = 1 + int32_t(random() % 3);
                    stroke->color = int32_t(random() % 256);
                    stroke->mode = qv::TStrokeEffectRenderer::TMode(random() % 2);
                }
            }
        }
        // One of the first three background modes, a 24-bit colour (top byte masked off) and an
        // index from 0 to 255.
        stack.backGroundMode = qv::TLayerBackgroundMode(random() % 3);
        stack.backgroundColor = uint32_t(random()) & 0xFFFFFFu;
        stack.backgroundColorIndex = int32_t(random() % 256);
    }

    // Runs of one index from 0 to indexes - 1, so that neighbours share their fate.
    static void fillRuns(std::mt19937& random, qv::TFrame& frame, uint32_t indexes) {
        // Each row restarts its runs, and the last run is cut at the row's end. For example, with
        // width 5 and runs of 3 and 4, pixels 0 to 2 get the first index and 3 to 4 the second.
        for (int32_t y = 0; y < frame.getHeight(); ++y)
            for (int32_t x = 0; x < frame.getWidth();) {
                const int run = 1 + int(random() % 9);
                const uint8_t index = uint8_t(random() % indexes);
                for (int k = 0; k < run && x < frame.getWidth(); ++k, ++x)
                    frame.setPixel(x, y, index);
            }
    }
};

// Registers the blend modes before each test and frees them after, so the mode ids chosen by
// TRowsRandomProject resolve while the project is built and rendered.
class TLayerRendererRows : public ::testing::Test {
protected:
    void SetUp() override { qv::registerBlendModes(); }
    void TearDown() override { qv::freeBlendModes(); }
};

// Every layer's colour plane made of long runs of its transparent colour
// (1 to 80 pixels) between short runs of others: whole blocks of a row
// where the layer shows nothing, and blocks where it shows a few pixels.
void makeLayersSparse(std::mt19937& random, qv::TProjectLayerStack& stack) {
    // Layers without a transparent colour get index 0, so the long runs below are transparent.
    for (int32_t i = 0; i < stack.getCount(); ++i) {
        qv::TProjectLayer& layer = *stack.getLayer(i);
        if (!layer.hasFrames()) continue;
        if (layer.getTransparentColor() < 0) layer.setTransparentColor(0);
        const int32_t transparent = layer.getTransparentColor();
        qv::TFrame& color = *layer.getFramePlanes()->getFrame(TFrameContainerType::fctIndexedColor, 1);
        for (int32_t y = 0; y < color.getHeight(); ++y)
            for (int32_t x = 0; x < color.getWidth();) {
                // A transparent run of 1 to 80 pixels, then a run of 1 to 6 random indexes. Those
                // random indexes can themselves hit the transparent one.
                for (int k = 1 + int(random() % 80); k > 0 && x < color.getWidth(); --k, ++x)
                    color.setPixel(x, y, uint8_t(transparent));
                for (int k = 1 + int(random() % 6); k > 0 && x < color.getWidth(); --k, ++x)
                    color.setPixel(x, y, uint8_t(random()));
            }
    }
}

// With a mode id, every layer takes that blend mode; sparse makes every
// layer mostly transparent.
void expectSameAsReference(std::mt19937& random, bool alphaPlanes, bool effects, int rounds,
                           const std::string& everyLayersMode = "", bool sparse = false) {
    // Each round builds a new random project from the shared generator, so successive calls and
    // rounds see different projects.
    for (int round = 0; round < rounds; ++round) {
        // Wide and tall enough to split into bands and to reach the 64-pixel loops.
        const int32_t width = 180 + int32_t(random() % 140), height = 150 + int32_t(random() % 60);
        TRowsRandomProject p(random, width, height, alphaPlanes, effects);
        if (!everyLayersMode.empty())
            for (int32_t i = 0; i < p.stack.getCount(); ++i)
                p.stack.getLayer(i)->setBlendModeId(everyLayersMode);
        if (sparse) makeLayersSparse(random, p.stack);
        // left runs from -10 to 19 and top from -5 to 14, so the area can begin outside the
        // layers. Its width is between width - 19 and width, and its height is the full height.
        const qv::TRectangle area = qv::TRectangle::fromValues(
            int32_t(random() % 30) - 10, int32_t(random() % 20) - 5, width - int32_t(random() % 20), height);
        const int32_t dx = 3, dy = 2;
        qv::TBaseBitmap expected;
        // Six columns and four rows larger than the layers, with the area drawn at offset (3, 2).
        ASSERT_TRUE(expected.resize(width + 6, height + 4));
        // A sentinel fill: pixels that neither compose touches must also match, so any write
        // outside the area shows up.
        expected.fill(qv::TPixelARGB(0x12345678u));
        // The reference is composed once per round and reused for every core count.
        qvtest::referenceCompose(p.stack, 1, area, expected, dx, dy);
        const std::vector<uint32_t> want = rowsTestPixels(expected);
        for (int32_t cores : {1, 2, 4, 16}) {
            // A new renderer for each core count, so no state carries over from one run to the
            // next.
            qv::TLayerRenderer renderer(p.stack);
            renderer.enableMultiThreading = true;
            renderer.coreCount = cores;
            // Frame 1, the same frame passed to the reference.
            renderer.frameIndex = 1;
            qv::TBaseBitmap out;
            ASSERT_TRUE(out.resize(width + 6, height + 4));
            out.fill(qv::TPixelARGB(0x12345678u));
            renderer.render(out, area, dx, dy);
            const std::vector<uint32_t> got = rowsTestPixels(out);
            // got differs from want here and both vectors have the same size, so the scan below
            // stops at a valid index.
            if (got == want) continue;
            size_t first = 0;
            while (got[first] == want[first])
                ++first;
            FAIL() << "round " << round << ", " << cores << " cores: first difference at x "
                   << first % size_t(out.getWidth()) << ", y " << first / size_t(out.getWidth()) << ": got "
                   << std::hex << got[first] << ", want " << want[first];
        }
    }
}

} // namespace

TEST_F(TLayerRendererRows, blendModesOpacitiesAndGroupsEqualThePixelByPixelComposite) {
    std::mt19937 random(4501);
    // Ten rounds with neither alpha planes nor effects.
    expectSameAsReference(random, false, false, 10);
}

// The modes that have row loops of their own: the rounded product computed
// rather than looked up, and the colour-space modes' row call.
TEST_F(TLayerRendererRows, modesWithRowLoopsOfTheirOwnEqualThePixelByPixelComposite) {
    std::mt19937 random(4506);
    for (const char* mode : {"multiply", "hue", "saturation", "color", "luminance", "screen"}) {
        SCOPED_TRACE(mode);
        // For each mode, two rounds without alpha planes and one with them.
        expectSameAsReference(random, false, false, 2, mode);
        expectSameAsReference(random, true, false, 1, mode);
    }
}

// Colour-space layers that are mostly transparent, so that the blocks of a
// row where a layer shows nothing are left out of its blend, with the
// vector and the plain rows of the modes.
TEST_F(TLayerRendererRows, sparseColourSpaceLayersEqualThePixelByPixelComposite) {
    std::mt19937 random(4519);
    for (bool vector : {true, false}) {
        // The switch is global, so it is set back to vector rows at the end for the tests that
        // follow. A failure inside expectSameAsReference only returns from that helper, so the
        // reset still runs.
        qv::TColorBlend::setVectorRows(vector);
        for (const char* mode : {"hue", "saturation", "color", "luminance"}) {
            SCOPED_TRACE(std::string(mode) + (vector ? ", vector rows" : ", plain rows"));
            // The last argument makes every layer mostly transparent.
            expectSameAsReference(random, false, false, 2, mode, true);
            expectSameAsReference(random, true, false, 1, mode, true);
        }
    }
    qv::TColorBlend::setVectorRows(true);
}

TEST_F(TLayerRendererRows, alphaPlanesEqualThePixelByPixelComposite) {
    std::mt19937 random(4502);
    // Ten rounds with alpha planes and no effects.
    expectSameAsReference(random, true, false, 10);
}

// With alpha planes and one plane shown alone, only the active layer is
// drawn: its colour indexes all opaque, or its alpha levels as grey, at its
// opacity and in its blend mode. The other layers are hidden here so that
// the reference, which draws every visible layer, draws the same one.
TEST_F(TLayerRendererRows, onePlaneShownAloneEqualsThePixelByPixelComposite) {
    std::mt19937 random(4507);
    // Even rounds show the colour plane alone and odd rounds the alpha plane alone.
    for (int round = 0; round < 12; ++round) {
        const int32_t width = 180 + int32_t(random() % 140), height = 150 + int32_t(random() % 60);
        TRowsRandomProject p(random, width, height, true, false);
        std::vector<qv::TProjectLayer*> painted;
        for (int32_t i = 0; i < p.stack.getCount(); ++i)
            if (p.stack.getLayer(i)->hasFrames()) painted.push_back(p.stack.getLayer(i));
        ASSERT_FALSE(painted.empty());
        qv::TProjectLayer* active = painted[random() % painted.size()];
        for (int32_t i = 0; i < p.stack.getCount(); ++i)
            p.stack.getLayer(i)->setIsVisible(p.stack.getLayer(i) == active);
        // Takes the layer out of any group, so its effective visibility and its drawing do not
        // depend on a group that is now hidden.
        active->setParentId("");
        // Full opacity without a blend mode, the quickest route, in most rounds.
        if (round % 3 != 2) {
            active->setOpacity(100);
            active->setBlendModeId("");
        }
        p.stack.setActiveLayer(active, false);
        ASSERT_EQ(p.stack.getActiveLayer(), active);
        // Checks that hiding the other layers did not also hide this one before the comparison
        // relies on it.
        ASSERT_TRUE(active->isEffectivelyVisible());
        const bool colorShown = round % 2 == 0;
        p.stack.setVisiblePlanes(qv::TPlaneTypeSet{colorShown ? TFrameContainerType::fctIndexedColor
                                                              : TFrameContainerType::fctAlpha});
        const qv::TRectangle area = qv::TRectangle::fromValues(
            int32_t(random() % 30) - 10, int32_t(random() % 20) - 5, width - int32_t(random() % 20), height);
        const int32_t dx = 3, dy = 2;
        qv::TBaseBitmap expected;
        ASSERT_TRUE(expected.resize(width + 6, height + 4));
        expected.fill(qv::TPixelARGB(0x12345678u));
        qvtest::referenceCompose(p.stack, 1, area, expected, dx, dy);
        const std::vector<uint32_t> want = rowsTestPixels(expected);
        for (int32_t cores : {1, 2, 4, 16}) {
            qv::TLayerRenderer renderer(p.stack);
            renderer.enableMultiThreading = true;
            renderer.coreCount = cores;
            renderer.frameIndex = 1;
            qv::TBaseBitmap out;
            ASSERT_TRUE(out.resize(width + 6, height + 4));
            out.fill(qv::TPixelARGB(0x12345678u));
            renderer.render(out, area, dx, dy);
            const std::vector<uint32_t> got = rowsTestPixels(out);
            if (got == want) continue;
            size_t first = 0;
            while (got[first] == want[first])
                ++first;
            FAIL() << "round " << round << ", " << (colorShown ? "colour" : "alpha") << " shown, " << cores
                   << " cores: first difference at x " << first % size_t(out.getWidth()) << ", y "
                   << first / size_t(out.getWidth()) << ": got " << std::hex << got[first] << ", want "
                   << want[first];
        }
    }
}

TEST_F(TLayerRendererRows, effectsEqualThePixelByPixelComposite) {
    std::mt19937 random(4503);
    // Six rounds with effects only, then four with alpha planes too.
    expectSameAsReference(random, false, true, 6);
    expectSameAsReference(random, true, true, 4);
}

namespace {

// With a row step, the composed rows equal the reference and every other
// row keeps what the destination held; with effects every row is composed.
void expectRowStepsSameAsReference(std::mt19937& random, bool alphaPlanes, bool effects, int rounds) {
    // The area starts 0 to 19 pixels in and is 25 pixels smaller than the layers on each axis, so
    // it lies inside them.
    for (int round = 0; round < rounds; ++round) {
        const int32_t width = 150 + int32_t(random() % 100), height = 120 + int32_t(random() % 60);
        TRowsRandomProject p(random, width, height, alphaPlanes, effects);
        // Any layer whose effect stack is enabled and holds an enabled effect counts, whether the
        // layer is visible or not; then every row must be composed.
        bool anyEffects = false;
        for (int32_t i = 0; i < p.stack.getCount(); ++i) {
            qv::TProjectLayer& layer = *p.stack.getLayer(i);
            anyEffects =
                anyEffects || (layer.supportsEffects() && layer.getEffectStack()->getEnableEffects() &&
                               layer.getEffectStack()->isAnyEffectEnabled());
        }
        const qv::TRectangle area = qv::TRectangle::fromValues(int32_t(random() % 20), int32_t(random() % 20),
                                                               width - 25, height - 25);
        const int32_t dx = 3, dy = 2;
        // The destination's fill. A row the step skips must keep exactly this value.
        const uint32_t kUntouched = 0x12345678u;
        qv::TBaseBitmap expected;
        ASSERT_TRUE(expected.resize(width + 6, height + 4));
        expected.fill(qv::TPixelARGB(kUntouched));
        qvtest::referenceCompose(p.stack, 1, area, expected, dx, dy);
        const std::vector<uint32_t> reference = rowsTestPixels(expected);
        for (const int32_t step : {2, 3, 5}) {
            // A phase from -5 to 5, so y - phase can be negative.
            const int32_t phase = int32_t(random() % 11) - 5;
            std::vector<uint32_t> want = reference;
            if (!anyEffects)
                for (int32_t y = area.top; y < area.top + area.height; ++y)
                    if (((y - phase) % step + step) % step != 0)
                        std::fill_n(want.begin() + ptrdiff_t(dy + y - area.top) * expected.getWidth(),
                                    expected.getWidth(), kUntouched);
            for (int32_t cores : {1, 2, 4, 16}) {
                qv::TLayerRenderer renderer(p.stack);
                renderer.enableMultiThreading = true;
                renderer.coreCount = cores;
                renderer.frameIndex = 1;
                // rowStep and rowPhase pick the composed rows by the same rule as above.
                renderer.rowStep = step;
                renderer.rowPhase = phase;
                qv::TBaseBitmap out;
                ASSERT_TRUE(out.resize(width + 6, height + 4));
                out.fill(qv::TPixelARGB(kUntouched));
                renderer.render(out, area, dx, dy);
                const std::vector<uint32_t> got = rowsTestPixels(out);
                if (got == want) continue;
                size_t first = 0;
                while (got[first] == want[first])
                    ++first;
                FAIL() << "round " << round << ", step " << step << ", phase " << phase << ", " << cores
                       << " cores: first difference at x " << first % size_t(out.getWidth()) << ", y "
                       << first / size_t(out.getWidth()) << ": got " << std::hex << got[first] << ", want "
                       << want[first];
            }
        }
    }
}

} // namespace

TEST_F(TLayerRendererRows, aRowStepComposesOnlyItsRowsEqualToThePixelByPixelComposite) {
    std::mt19937 random(4504);
    expectRowStepsSameAsReference(random, false, false, 4);
    expectRowStepsSameAsReference(random, true, false, 3);
    expectRowStepsSameAsReference(random, false, true, 3);
}

namespace {

// With a column step (and a row step, 1 included), the pixels of the
// sampled rows and columns equal the reference and every other pixel keeps
// what the destination held; with effects every pixel is composed. Drawn
// over what the destination holds, the sampled pixels equal those of the
// renderer composing every pixel over the same destination.
void expectPixelStepsSameAsReference(std::mt19937& random, bool alphaPlanes, bool effects, int rounds) {
    for (int round = 0; round < rounds; ++round) {
        const int32_t width = 150 + int32_t(random() % 100), height = 120 + int32_t(random() % 60);
        TRowsRandomProject p(random, width, height, alphaPlanes, effects);
        // pick 0 or 1 shows both planes, 2 the colour plane alone and 3 the alpha plane alone.
        if (alphaPlanes) {
            // Both planes shown mostly, sometimes one of them alone.
            const uint32_t pick = random() % 4;
            qv::TPlaneTypeSet visible{TFrameContainerType::fctIndexedColor, TFrameContainerType::fctAlpha};
            if (pick == 2) visible = qv::TPlaneTypeSet{TFrameContainerType::fctIndexedColor};
            if (pick == 3) visible = qv::TPlaneTypeSet{TFrameContainerType::fctAlpha};
            p.stack.setVisiblePlanes(visible);
        }
        bool anyEffects = false;
        for (int32_t i = 0; i < p.stack.getCount(); ++i) {
            qv::TProjectLayer& layer = *p.stack.getLayer(i);
            anyEffects =
                anyEffects || (layer.supportsEffects() && layer.getEffectStack()->getEnableEffects() &&
                               layer.getEffectStack()->isAnyEffectEnabled());
        }
        // Effects only force every pixel to be composed while every enabled plane is shown; with
        // one plane alone the steps still apply.
        anyEffects = anyEffects && p.stack.getVisiblePlanes() == p.stack.getEnabledPlanes();
        const qv::TRectangle area = qv::TRectangle::fromValues(int32_t(random() % 20), int32_t(random() % 20),
                                                               width - 25, height - 25);
        const int32_t dx = 3, dy = 2;
        const uint32_t kUntouched = 0x12345678u;
        qv::TBaseBitmap expected;
        ASSERT_TRUE(expected.resize(width + 6, height + 4));
        expected.fill(qv::TPixelARGB(kUntouched));
        // The reference covers only the case where all enabled planes are shown.
        if (p.stack.getVisiblePlanes() == p.stack.getEnabledPlanes()) {
            qvtest::referenceCompose(p.stack, 1, area, expected, dx, dy);
        } else {
            // One plane shown alone, which the reference does not cover:
            // the renderer composing every pixel.
            qv::TLayerRenderer renderer(p.stack);
            renderer.frameIndex = 1;
            renderer.render(expected, area, dx, dy);
        }
        const std::vector<uint32_t> reference = rowsTestPixels(expected);
        // A destination of random pixels for the additive renders, and what
        // the renderer composing every pixel leaves on it.
        qv::TBaseBitmap start;
        ASSERT_TRUE(start.resize(width + 6, height + 4));
        for (int32_t y = 0; y < start.getHeight(); ++y)
            for (int32_t x = 0; x < start.getWidth(); ++x)
                start.setPixel(x, y, qv::TPixelARGB(uint32_t(random())));
        qv::TBaseBitmap whole;
        ASSERT_TRUE(whole.resize(width + 6, height + 4));
        // A copy of start, composed additively below with no steps, gives the value each sampled
        // pixel must have in the additive runs.
        whole.setPixels(0, 0, start.getWidth(), start.getHeight(), start, 0, 0);
        {
            qv::TLayerRenderer renderer(p.stack);
            renderer.frameIndex = 1;
            renderer.additive = true;
            renderer.render(whole, area, dx, dy);
        }
        const std::vector<uint32_t> startPixels = rowsTestPixels(start);
        const std::vector<uint32_t> additiveReference = rowsTestPixels(whole);
        // Row step and column step pairs. {1, 2} keeps every row and samples only columns.
        const int32_t steps[][2] = {{1, 2}, {2, 2}, {3, 3}, {5, 4}, {2, 7}};
        for (const auto& [rowStep, columnStep] : steps) {
            const int32_t rowPhase = int32_t(random() % 11) - 5;
            const int32_t columnPhase = int32_t(random() % 11) - 5;
            for (const bool additive : {false, true}) {
                // Non-additive runs start from the sentinel fill and additive ones from the random
                // start pixels, so each compares with its own reference and its own untouched
                // values.
                std::vector<uint32_t> want = additive ? additiveReference : reference;
                const std::vector<uint32_t>& untouched =
                    additive ? startPixels : std::vector<uint32_t>(want.size(), kUntouched);
                if (!anyEffects)
                    for (int32_t y = area.top; y < area.top + area.height; ++y)
                        for (int32_t x = area.left; x < area.left + area.width; ++x) {
                            // A pixel is composed only if both its row and its column are sampled.
                            // For example, with rowStep 2 and rowPhase -1, y = 1 gives (2 % 2 + 2)
                            // % 2 = 0, so the row is shown.
                            const bool rowShown = ((y - rowPhase) % rowStep + rowStep) % rowStep == 0;
                            const bool columnShown =
                                ((x - columnPhase) % columnStep + columnStep) % columnStep == 0;
                            if (rowShown && columnShown) continue;
                            // Same mapping as the rows: area (x, y) lands at destination (dx + x -
                            // area.left, dy + y - area.top).
                            const size_t i = size_t(dy + y - area.top) * size_t(expected.getWidth()) +
                                             size_t(dx + x - area.left);
                            want[i] = untouched[i];
                        }
                for (int32_t cores : {1, 2, 4, 16}) {
                    qv::TLayerRenderer renderer(p.stack);
                    renderer.enableMultiThreading = true;
                    renderer.coreCount = cores;
                    renderer.frameIndex = 1;
                    renderer.additive = additive;
                    renderer.rowStep = rowStep;
                    renderer.rowPhase = rowPhase;
                    renderer.columnStep = columnStep;
                    renderer.columnPhase = columnPhase;
                    qv::TBaseBitmap out;
                    ASSERT_TRUE(out.resize(width + 6, height + 4));
                    // The additive render draws over a copy of the same start pixels that produced
                    // additiveReference.
                    if (additive)
                        out.setPixels(0, 0, start.getWidth(), start.getHeight(), start, 0, 0);
                    else
                        out.fill(qv::TPixelARGB(kUntouched));
                    renderer.render(out, area, dx, dy);
                    const std::vector<uint32_t> got = rowsTestPixels(out);
                    if (got == want) continue;
                    size_t first = 0;
                    while (got[first] == want[first])
                        ++first;
                    FAIL() << "round " << round << ", steps " << rowStep << " x " << columnStep << ", phases "
                           << rowPhase << ", " << columnPhase << ", additive " << additive << ", " << cores
                           << " cores: first difference at x " << first % size_t(out.getWidth()) << ", y "
                           << first / size_t(out.getWidth()) << ": got " << std::hex << got[first]
                           << ", want " << want[first];
                }
            }
        }
    }
}

} // namespace

TEST_F(TLayerRendererRows, aColumnStepComposesOnlyItsPixelsEqualToThePixelByPixelComposite) {
    std::mt19937 random(4505);
    // Four rounds plain, four with alpha planes, then two with effects.
    expectPixelStepsSameAsReference(random, false, false, 4);
    expectPixelStepsSameAsReference(random, true, false, 4);
    expectPixelStepsSameAsReference(random, false, true, 2);
}
