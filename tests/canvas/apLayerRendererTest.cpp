/*
 * Tests for the layer renderer, in three groups. The first checks how calculateBands splits rows
 * among threads. The second checks that output is byte-identical for every core count. The third
 * rebuilds the expected image pixel by pixel from the background, each visible layer's palette
 * entry, its transparent colour, its effective opacity and its blend mode. A seeded random-project
 * builder makes varied stacks that repeat exactly on failure. A three-frame fixture, with one flat
 * colour per frame, covers onion-skin distances, range limits, key frames, light-table colouring,
 * layer selection, clipping and the render depth limit.
 */
#include "canvas/apLayerRenderer.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "canvas/laLayerEffectRenderer.h"
#include "document/layers/laLayerEffectStack.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/apTimeLine.h"
#include "document/project/prProject.h"
#include "pixeldata/apBaseBitmap.h"
#include "pixeldata/apBlendModes.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"

namespace qvtest_layer_renderer {

using qv::TBaseBitmap;
using qv::TLayerRenderer;
using qv::TPixelARGB;
using qv::TProject;
using qv::TProjectLayer;
using qv::TProjectLayerStack;
using qv::TRectangle;
using TLayerType = qv::TProjectLayer::TLayerType;
using TBand = qv::TLayerRenderer::TBand;

namespace {

// Every layer's pixels and palettes are read and written through the indexed-colour container of
// its frame planes.
constexpr auto kColor = qv::TFrameContainerType::fctIndexedColor;

// Frames are numbered from 1 here, and the result is dereferenced directly, so the layer must hold
// that frame.
qv::TFrame& colorFrame(TProjectLayer& layer, int32_t frame) {
    return *layer.getFramePlanes()->getFrame(kColor, frame);
}

// Splits a 0xRRGGBB value into bytes, e.g. 0x604020 gives red 0x60, green 0x40 and blue 0x20; the
// fourth field is set to 0.
void setEntry(qv::TFrame& frame, int index, uint32_t rgb) {
    (*frame.getRgbTablePtr())[index] =
        qv::TRGBTableEntry{uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb), 0};
}

// Returns the packed value with alpha in the top byte, which is why tests compare against forms
// such as 0xFF000000 | colour.
uint32_t pixelAt(const TBaseBitmap& bitmap, int32_t x, int32_t y) {
    TPixelARGB p;
    bitmap.getPixel(x, y, p);
    return p.value;
}

// Flattens the bitmap into width × height values, row after row, so two renders compare with one
// equality.
std::vector<uint32_t> allPixels(const TBaseBitmap& bitmap) {
    std::vector<uint32_t> pixels(size_t(bitmap.getWidth()) * bitmap.getHeight());
    for (int32_t y = 0; y < bitmap.getHeight(); ++y)
        bitmap.getPixels(0, y, bitmap.getWidth(),
                         reinterpret_cast<TPixelARGB*>(&pixels[size_t(y) * bitmap.getWidth()]));
    return pixels;
}

// Tests that look blend modes up by id run in this fixture, which registers the modes before each
// test and frees them after.
class TLayerRendererWithBlendModes : public ::testing::Test {
protected:
    void SetUp() override { qv::registerBlendModes(); }
    void TearDown() override { qv::freeBlendModes(); }
};

// A project with layers of random pictures, palettes, transparent colours,
// opacities, visibility, blend modes and groups.
struct TRandomProject {
    // Declared before stack, so the project exists when the reference below is bound to it.
    TProject project;
    TProjectLayerStack& stack = project.getLayerStack();

    TRandomProject(std::mt19937& random, int32_t width, int32_t height, int32_t frames, bool blendModes,
                   bool effects) {
        // Sizes every enabled plane to width × height with the given frame count, before any layer
        // is inserted.
        EXPECT_TRUE(stack.setDimensions(stack.getEnabledPlanes(), width, height, frames));
        // Gives 1 to 5 layers; the loop starts at 1 because layer 0 already exists.
        const int layerCount = 1 + int(random() % 5);
        for (int i = 1; i < layerCount; ++i) {
            // About one in five added layers is a group.
            const bool group = random() % 5 == 0;
            stack.insertLayer(stack.getLayer(0), group ? TLayerType::ltGroup : TLayerType::ltMultiFrame,
                              false);
        }
        // Three of the eight ids are empty, so plain compositing stays common; "noSuchMode"
        // exercises an unknown id.
        static const char* kModes[] = {"", "", "", "multiply", "screen", "hue", "noSuchMode", "difference"};
        for (const auto& owned : stack.getLayers()) {
            TProjectLayer& layer = *owned;
            // One layer in three gets a random opacity from 0 to 100; the rest stay at 100.
            layer.setOpacity(random() % 3 == 0 ? int32_t(random() % 101) : 100);
            layer.setIsVisible(random() % 6 != 0);
            if (blendModes) layer.setBlendModeId(kModes[random() % 8]);
            // Layers without frames keep only opacity, visibility and blend mode.
            if (!layer.hasFrames()) continue;
            // A value of -1 matches no pixel index. Otherwise the value is 0 to 7, which overlaps
            // the indices 0 to 9 painted below, so transparency really shows.
            layer.setTransparentColor(random() % 4 == 0 ? -1 : int32_t(random() % 8));
            for (int32_t f = 1; f <= frames; ++f) {
                qv::TFrame& frame = colorFrame(layer, f);
                // All 256 entries get random 24-bit colours; the top byte is masked off.
                for (int e = 0; e < 256; ++e)
                    setEntry(frame, e, uint32_t(random()) & 0xFFFFFFu);
                // Runs of one index, so that blocks of pixels share their fate.
                for (int32_t y = 0; y < height; ++y)
                    for (int32_t x = 0; x < width;) {
                        // Runs are 1 to 9 pixels long and use indices 0 to 9; a run is cut short
                        // at the row's end.
                        const int run = 1 + int(random() % 9);
                        const uint8_t index = uint8_t(random() % 10);
                        for (int k = 0; k < run && x < width; ++k, ++x)
                            frame.setPixel(x, y, index);
                    }
            }
            // With effects on, half the frame-holding layers get a drop shadow, offset -3 to 3 on
            // each axis, with opacity 0 to 100.
            if (effects && random() % 2 == 0) {
                auto& stackOfEffects = *layer.getEffectStack();
                stackOfEffects.setEnableEffects(true);
                auto* shadow = dynamic_cast<qv::TDropShadowEffectRenderer*>(
                    stackOfEffects.addEffectRenderer("DropShadowEffectRenderer", &project, &layer));
                shadow->setEnabled(true);
                shadow->displayOffset = {int32_t(random() % 7) - 3, int32_t(random() % 7) - 3};
                shadow->opacity = int32_t(random() % 101);
                // Half of those also get a stroke, 1 to 4 wide, with colour index 0 to 255,
                // offsetY -2 to 2 and one of the first two modes.
                if (random() % 2 == 0) {
                    auto* stroke = static_cast<qv::TStrokeEffectRenderer*>(
                        stackOfEffects.addEffectRenderer("strokeEffectRenderer", &project, &layer));
                    stroke->setEnabled(true);
                    stroke->size = 1 + int32_t(random() % 4);
                    stroke->color = int32_t(random() % 256);
                    stroke->offsetY = int32_t(random() % 5) - 2;
                    stroke->mode = qv::TStrokeEffectRenderer::TMode(random() % 2);
                }
                // A third also get an index-add effect.
                if (random() % 3 == 0) {
                    auto* add = stackOfEffects.addEffectRenderer("IndexAddEffectRenderer", &project, &layer);
                    add->setEnabled(true);
                    static_cast<qv::TIndexAddEffectRenderer*>(add)->addIndices = true;
                }
            }
        }
        // Picks one of the first three background modes, so the colour and palette-index branches
        // of the references are both reached.
        stack.backGroundMode = qv::TLayerBackgroundMode(random() % 3);
        stack.backgroundColor = uint32_t(random()) & 0xFFFFFFu;
        stack.backgroundColorIndex = int32_t(random() % 256);
    }
};

// Multi-threading is always on, so calls differ only in coreCount. The bitmap is 6 wider and 4
// taller than the area and is drawn at (3, 2) over a fill value, so comparing whole bitmaps also
// covers the margin around the drawn rectangle.
std::vector<uint32_t> renderWithCores(TProjectLayerStack& stack, int32_t cores, int32_t frame,
                                      const TRectangle& area, const qv::TLightTableSettings* lightTable) {
    TLayerRenderer renderer(stack);
    renderer.enableMultiThreading = true;
    renderer.coreCount = cores;
    renderer.frameIndex = frame;
    // Light-table settings are copied only when given; otherwise the renderer keeps its own.
    if (lightTable) renderer.lightTableSettings = *lightTable;
    TBaseBitmap out;
    EXPECT_TRUE(out.resize(area.width + 6, area.height + 4));
    out.fill(TPixelARGB(0x12345678u));
    renderer.render(out, area, 3, 2);
    return allPixels(out);
}

} // namespace

TEST(TLayerRendererBands, splitThresholds) {
    // 32000 pixels stay on the calling thread; one more splits.
    EXPECT_EQ(TLayerRenderer::calculateBands(320, 100, 8, true).size(), 1u);
    // 1600 × 20 is also exactly 32000, while 1601 × 20 = 32020 splits: the limit is on width ×
    // height, not on either one alone.
    EXPECT_EQ(TLayerRenderer::calculateBands(1600, 20, 8, true).size(), 1u);
    EXPECT_GT(TLayerRenderer::calculateBands(1601, 20, 8, true).size(), 1u);
    EXPECT_GT(TLayerRenderer::calculateBands(32001, 20, 2, true).size(), 1u);
    // Fewer than 20 rows, one core, or multi-threading off: one band.
    EXPECT_EQ(TLayerRenderer::calculateBands(10000, 19, 8, true).size(), 1u);
    EXPECT_EQ(TLayerRenderer::calculateBands(1000, 1000, 1, true).size(), 1u);
    EXPECT_EQ(TLayerRenderer::calculateBands(1000, 1000, 8, false).size(), 1u);
    // A zero width gives no band at all, not one empty band.
    EXPECT_TRUE(TLayerRenderer::calculateBands(0, 100, 8, true).empty());
}

TEST(TLayerRendererBands, bandHeightsAndCoverage) {
    struct TCase {
        int32_t rows, cores;
        size_t bands;
        int32_t bandHeight;
    };
    // Each band except the last is rows ÷ bands high, rounded down, and the last takes the rest.
    // For example, 1000 rows on 7 cores gives six bands of 142 (852 rows) and a last band of 148.
    // With 20 rows on 16 cores the height becomes 2, so only 10 bands are made.
    for (const TCase& c :
         {TCase{100, 16, 16, 6}, TCase{20, 16, 10, 2}, TCase{1080, 8, 8, 135}, TCase{1000, 3, 3, 333},
          TCase{1000, 7, 7, 142}, TCase{21, 2, 2, 10}, TCase{997, 16, 16, 62}}) {
        // Width 2000 puts even 20 rows (40000 pixels) over the threshold, so only rows and cores
        // decide the split.
        const auto bands = TLayerRenderer::calculateBands(2000, c.rows, c.cores, true);
        ASSERT_EQ(bands.size(), c.bands) << c.rows << " rows on " << c.cores;
        // next is where the following band must start, so bands must be contiguous, with no gap
        // and no overlap.
        int32_t next = 0;
        for (size_t k = 0; k < bands.size(); ++k) {
            EXPECT_EQ(bands[k].top, next);
            // The last band's height is left unchecked because it absorbs the remainder.
            if (k + 1 < bands.size()) {
                EXPECT_EQ(bands[k].height, c.bandHeight);
            }
            next += bands[k].height;
        }
        EXPECT_EQ(next, c.rows) << "every row is drawn";
    }
    // 100 rows on 16 cores: the sixteenth band runs from row 90 to the bottom.
    const auto bands = TLayerRenderer::calculateBands(2000, 100, 16, true);
    // Fifteen bands of 6 rows end at row 90, leaving 10 rows for the last.
    EXPECT_EQ(bands.back().top, 90);
    EXPECT_EQ(bands.back().height, 10);
}

TEST_F(TLayerRendererWithBlendModes, sameBytesForEveryCoreCount) {
    // A fixed seed makes every round, and so any failure, repeat exactly.
    std::mt19937 random(20261212);
    for (int round = 0; round < 12; ++round) {
        // 211 × 173 = 36503 pixels is over the split threshold, and 173 rows do not divide evenly
        // by 2, 4 or 16, so unequal last bands are exercised.
        TRandomProject p(random, 211, 173, 3, true, true);
        qv::TLightTableSettings lightTable;
        // forwardFrames[1] is distance 2, so onion skins come from one frame back, two frames
        // forward and the active frame.
        lightTable.backwardFrames[0] = {true, 40};
        lightTable.forwardFrames[1] = {true, 70};
        lightTable.activeFrame = {true, 80};
        lightTable.forwardLayerColorEnabled = round % 2 == 0;
        lightTable.forwardLayerColor = qv::TColorBGR(0x2080F0u);
        lightTable.tint = round % 3 == 0;
        p.stack.getLayer(0)->enableOnionSkin = true;
        // Odd rounds draw the whole project; even rounds draw an offset area, so band tops are not
        // aligned with project row 0.
        const TRectangle area =
            round % 2 ? TRectangle::fromValues(0, 0, 211, 173) : TRectangle::fromValues(7, 5, 190, 168);
        const int32_t frame = 1 + round % 3;
        // The single-core render is the reference every other core count must equal exactly.
        const auto one = renderWithCores(p.stack, 1, frame, area, &lightTable);
        for (int32_t cores : {2, 4, 16})
            ASSERT_EQ(renderWithCores(p.stack, cores, frame, area, &lightTable), one)
                << "round " << round << ", " << cores << " cores";
    }
}

// The normal composite of visible layers, pixel by pixel: the background,
// then every layer from the bottom up, its index through its frame's table,
// transparent where the index is the layer's transparent colour, at the
// opacity of the layer and its groups, mixed by the work bitmap's combine
// step. Groups draw nothing of their own.
TEST(TLayerRendererReference, normalCompositeMatchesPixelByPixel) {
    std::mt19937 random(77);
    for (int round = 0; round < 20; ++round) {
        TRandomProject p(random, 97, 61, 2, false, false);
        const int32_t frame = 1 + round % 2;
        // The origin moves up to 19 right and 9 down while the size stays 97 × 61, so the area
        // crosses the project's edge and is clipped.
        const TRectangle area =
            TRectangle::fromValues(int32_t(random() % 20), int32_t(random() % 10), 97, 61);
        TLayerRenderer renderer(p.stack);
        renderer.frameIndex = frame;
        // Even rounds render in bands and odd rounds on one thread; both must match the same
        // reference.
        renderer.enableMultiThreading = round % 2 == 0;
        renderer.coreCount = 4;
        TBaseBitmap out;
        ASSERT_TRUE(out.resize(97, 61));
        renderer.render(out, area, 0, 0);

        // Output pixel (x, y) shows project pixel (clipped.left + x, clipped.top + y); output
        // outside clipped is not checked.
        TRectangle clipped = area;
        clipped.clip(TRectangle::fromValues(0, 0, 97, 61));
        // Used when the mode is neither colour nor palette index: transparent white.
        TPixelARGB background(0x00FFFFFFu);
        if (p.stack.backGroundMode == qv::TLayerBackgroundMode::lbmColor)
            background = TPixelARGB(0xFF000000u | p.stack.backgroundColor);
        // A palette-index background reads its colour from the root table of the active layer that
        // has frames.
        if (p.stack.backGroundMode == qv::TLayerBackgroundMode::lbmPaletteIndex) {
            const auto& e = (*p.stack.getActiveLayerWithFrames()
                                  ->getFramePlanes()
                                  ->getRootRGBTablePtr())[p.stack.backgroundColorIndex];
            background = TPixelARGB::fromChannels(255, e.red, e.green, e.blue);
        }
        // The bitmap itself is never drawn into; only its combinePixels step is used.
        TBaseBitmap mixer;
        for (int32_t y = 0; y < clipped.height; ++y)
            for (int32_t x = 0; x < clipped.width; ++x) {
                TPixelARGB expected = background;
                // Runs from the last index to index 0, so layer 0 is laid last, on top.
                for (int32_t i = p.stack.getCount() - 1; i >= 0; --i) {
                    TProjectLayer& layer = *p.stack.getLayer(i);
                    if (!layer.isEffectivelyVisible() || !layer.hasFrames()) continue;
                    qv::TFrame& f = colorFrame(layer, frame);
                    const uint8_t index = f.getPixel(clipped.left + x, clipped.top + y);
                    const auto& e = (*f.getRgbTablePtr())[index];
                    // A pixel whose index equals the transparent colour becomes fully transparent;
                    // with -1 no index matches.
                    const int alpha = index == layer.getTransparentColor() ? 0 : 255;
                    const TPixelARGB source = TPixelARGB::fromChannels(alpha, e.red, e.green, e.blue);
                    // The percentage is scaled to 0–255 with integer division, e.g. 40 % gives 40
                    // × 255 ÷ 100 = 102.
                    mixer.combinePixels(1, &expected, &source, layer.calculateEffectiveOpacity() * 255 / 100);
                }
                ASSERT_EQ(pixelAt(out, x, y), expected.value) << "round " << round << " at " << x << "," << y;
            }
    }
}

namespace {

// One animation layer of 3 frames, each frame one flat colour, over an
// opaque white background.
struct TLayerRendererThreeFrames : ::testing::Test {
    // Members initialise in declaration order: project, then the stack bound to it, its layer 0,
    // and a time line attached to the project.
    TProject project;
    TProjectLayerStack& stack = project.getLayerStack();
    TProjectLayer& layer = *stack.getLayer(0);
    qv::TTimeLine timeLine{&project};
    // colors[f] is frame f's flat colour; entry 0 is unused because frames start at 1.
    const uint32_t colors[4] = {0, 0xFF0000u, 0x00FF00u, 0x0000FFu};

    void SetUp() override {
        ASSERT_TRUE(stack.setDimensions(stack.getEnabledPlanes(), 40, 30, 3));
        timeLine.setFrameCount(3);
        stack.backGroundMode = qv::TLayerBackgroundMode::lbmColor;
        stack.backgroundColor = 0xFFFFFF;
        for (int32_t f = 1; f <= 3; ++f) {
            // Frame f sets palette entry f to its colour and is filled with index f, so each frame
            // is one solid colour.
            setEntry(colorFrame(layer, f), f, colors[f]);
            colorFrame(layer, f).fill(uint8_t(f));
        }
        // Onion skin is on by default, so tests wanting a plain render switch it off.
        layer.enableOnionSkin = true;
    }
    // Every frame is flat, so the single pixel at (5, 5) stands for the whole image.
    uint32_t renderPixel(TLayerRenderer& renderer) {
        TBaseBitmap out;
        EXPECT_TRUE(out.resize(40, 30));
        renderer.render(out, TRectangle::fromValues(0, 0, 40, 30), 0, 0);
        return pixelAt(out, 5, 5);
    }
};

} // namespace

TEST_F(TLayerRendererThreeFrames, onionSkinWrapsRoundTheSequence) {
    for (int d = 1; d <= 5; ++d) {
        TLayerRenderer renderer(stack);
        renderer.frameIndex = 3;
        // forwardFrames[d − 1] is distance d. Only that slot is on, and the active frame is off,
        // so the pixel shows exactly one frame.
        renderer.lightTableSettings.forwardFrames[size_t(d - 1)] = {true, 100};
        // Distance d forward from frame 3 of 3 is frame ((3 + d - 1) mod 3) + 1.
        const int expectedFrame = (3 + d - 1) % 3 + 1;
        EXPECT_EQ(renderPixel(renderer), 0xFF000000u | colors[expectedFrame]) << "distance " << d;
        TLayerRenderer back(stack);
        back.frameIndex = 1;
        back.lightTableSettings.backwardFrames[size_t(d - 1)] = {true, 100};
        const int backFrame = int(3 - (d - 1 + 3 - 1) % 3);
        // C++ % keeps the sign, so 3 is added before the last mod. From frame 1, distance 1 gives
        // frame 3 and distance 2 gives frame 2.
        EXPECT_EQ(renderPixel(back), 0xFF000000u | colors[((1 - d) % 3 + 3 + 2) % 3 + 1]) << backFrame;
    }
}

TEST_F(TLayerRendererThreeFrames, onionSkinWithoutTheActiveFrameDrawsOnlyTheOtherFrames) {
    TLayerRenderer renderer(stack);
    renderer.frameIndex = 2;
    // No light-table slot is on, so only the white background shows.
    EXPECT_EQ(renderPixel(renderer), 0xFFFFFFFFu) << "the onion-skinned layer's own frame is left out";
    renderer.lightTableSettings.backwardFrames[0] = {true, 100};
    // One frame back from frame 2 is frame 1.
    EXPECT_EQ(renderPixel(renderer), 0xFF000000u | colors[1]);
    renderer.lightTableSettings.activeFrame = {true, 100};
    // The active frame at 100 % covers frame 1 completely.
    EXPECT_EQ(renderPixel(renderer), 0xFF000000u | colors[2]);
    // Without the light table among the elements the layer is not onion-skinned.
    renderer.lightTableSettings.activeFrame = {false, 0};
    // Excluding the light table draws the layer's current frame normally, even though activeFrame
    // is off.
    renderer.renderElements.exclude(qv::TLayerRenderElement::lreLightTable);
    EXPECT_EQ(renderPixel(renderer), 0xFF000000u | colors[2]);
}

TEST_F(TLayerRendererThreeFrames, limitKeepsTheOnionSkinInsideTheSelectedRange) {
    // The project grows to 6 frames so a playback range of 2 to 5 can leave frame 1 outside it.
    ASSERT_TRUE(stack.setFrameCount(6));
    timeLine.setFrameCount(6);
    timeLine.setPlaybackStartFrame(2);
    timeLine.setPlaybackEndFrame(5);
    ASSERT_EQ(timeLine.getSelectedRangeStart(), 2);
    for (int32_t f = 4; f <= 6; ++f)
        colorFrame(layer, f).fill(uint8_t(f));
    TLayerRenderer renderer(stack);
    // The renderer needs the time line to know the selected range.
    renderer.timeLine = &timeLine;
    renderer.frameIndex = 2;
    renderer.lightTableSettings.backwardFrames[0] = {true, 100};
    renderer.lightTableSettings.limit = true;
    // With limit on, frame 1 lies outside the range, so only the background remains.
    EXPECT_EQ(renderPixel(renderer), 0xFFFFFFFFu) << "frame 1 lies before the range";
    renderer.lightTableSettings.limit = false;
    EXPECT_EQ(renderPixel(renderer), 0xFF000000u | colors[1]);
}

TEST_F(TLayerRendererThreeFrames, keyFramesOnlyShowsKeyFrames) {
    TLayerRenderer renderer(stack);
    renderer.timeLine = &timeLine;
    renderer.frameIndex = 3;
    renderer.lightTableSettings.backwardFrames[0] = {true, 100};
    renderer.lightTableSettings.backwardFrames[1] = {true, 100};
    renderer.lightTableSettings.keyFramesOnly = true;
    // Neither frame 1 nor frame 2 is a key frame yet, so both backward slots draw nothing.
    EXPECT_EQ(renderPixel(renderer), 0xFFFFFFFFu);
    timeLine.getKeyFrame(1, true);
    // After the call above, frame 1 counts as a key frame and is drawn; frame 2 still is not.
    EXPECT_EQ(renderPixel(renderer), 0xFF000000u | colors[1]);
}

TEST_F(TLayerRendererThreeFrames, activeFrameOpacityMultipliesTheLayerOpacity) {
    layer.setOpacity(80);
    TLayerRenderer renderer(stack);
    renderer.frameIndex = 1;
    renderer.lightTableSettings.activeFrame = {true, 50};
    // 80 x 50 div 100 = 40 percent, composited with 40 x 255 div 100 = 102.
    TBaseBitmap mixer;
    TPixelARGB expected(0xFFFFFFFFu);
    const TPixelARGB red(0xFFFF0000u);
    // The expected pixel is built with the same combine step at alpha 102.
    mixer.combinePixels(1, &expected, &red, 102);
    EXPECT_EQ(renderPixel(renderer), expected.value);
    TPixelARGB notExpected(0xFFFFFFFFu);
    // Alpha 103 gives a different pixel, so the check really catches rounding up instead of down.
    mixer.combinePixels(1, &notExpected, &red, 103);
    EXPECT_NE(expected.value, notExpected.value);
}

TEST_F(TLayerRendererThreeFrames, lightTableColourMakesASilhouetteOrATint) {
    setEntry(colorFrame(layer, 1), 1, 0x604020u);
    TLayerRenderer renderer(stack);
    renderer.frameIndex = 2;
    renderer.lightTableSettings.backwardFrames[0] = {true, 100};
    renderer.lightTableSettings.backwardLayerColorEnabled = true;
    renderer.lightTableSettings.backwardLayerColor = qv::TColorBGR::fromChannels(0x10, 0x80, 0xF0);
    // With the colour on and tint off, the back frame is painted flat in the colour: a silhouette.
    EXPECT_EQ(renderPixel(renderer), 0xFF1080F0u);
    renderer.lightTableSettings.tint = true;
    // Gray (0x60 + 0x40 + 0x20) div 3 = 0x40, times each channel shr 8.
    const uint32_t gray = 0x40;
    // Worked out: 0x40 × 0x10 >> 8 = 0x04, 0x40 × 0x80 >> 8 = 0x20 and 0x40 × 0xF0 >> 8 = 0x3C,
    // giving 0xFF04203C.
    EXPECT_EQ(renderPixel(renderer),
              0xFF000000u | (gray * 0x10 >> 8) << 16 | (gray * 0x80 >> 8) << 8 | (gray * 0xF0 >> 8));
}

TEST_F(TLayerRendererThreeFrames, predefinedLayerIsDrawnEvenWhenHidden) {
    // The new layer sits above layer 0 and covers it with an opaque fill in frame 1.
    TProjectLayer* top = stack.insertLayer(&layer, TLayerType::ltMultiFrame, false);
    ASSERT_NE(top, nullptr);
    setEntry(colorFrame(*top, 1), 7, 0x123456u);
    colorFrame(*top, 1).fill(7);
    top->setIsVisible(false);
    layer.enableOnionSkin = false;
    TLayerRenderer renderer(stack);
    renderer.frameIndex = 1;
    EXPECT_EQ(renderPixel(renderer), 0xFFFF0000u) << "hidden layers stay out";
    // The predefined selection draws the preselected layer even though it is hidden.
    renderer.layerSelection = qv::TFrameLayerSelection::flsPredefined;
    renderer.preselectedLayer = top;
    EXPECT_EQ(renderPixel(renderer), 0xFF123456u);
    // The all-layers selection shows the hidden layer too.
    renderer.layerSelection = qv::TFrameLayerSelection::flsAll;
    EXPECT_EQ(renderPixel(renderer), 0xFF123456u);
}

TEST_F(TLayerRendererThreeFrames, negativeFrameOrAreaOutsideDrawsNothing) {
    TBaseBitmap out;
    ASSERT_TRUE(out.resize(40, 30));
    out.fill(TPixelARGB(0x01020304u));
    layer.enableOnionSkin = false;
    TLayerRenderer renderer(stack);
    // A negative frame index draws nothing; the fill value survives.
    renderer.frameIndex = -1;
    renderer.render(out, TRectangle::fromValues(0, 0, 40, 30), 0, 0);
    EXPECT_EQ(pixelAt(out, 0, 0), 0x01020304u);
    renderer.frameIndex = 1;
    // An area starting at x = 40 lies wholly outside the 40-pixel-wide project.
    renderer.render(out, TRectangle::fromValues(40, 0, 10, 10), 0, 0);
    EXPECT_EQ(pixelAt(out, 0, 0), 0x01020304u);
    // Clipping the area does not move the destination.
    renderer.render(out, TRectangle::fromValues(-5, -5, 10, 10), 10, 10);
    EXPECT_EQ(pixelAt(out, 10, 10), 0xFFFF0000u);
    EXPECT_EQ(pixelAt(out, 9, 9), 0x01020304u);
}

TEST_F(TLayerRendererThreeFrames, nestedRendersDrawInlineAndStopAtTheDepthLimit) {
    layer.enableOnionSkin = false;
    TLayerRenderer renderer(stack);
    renderer.frameIndex = 1;
    renderer.enableMultiThreading = true;
    renderer.coreCount = 16;
    // Rendering still happens at exactly the maximum depth, even with 16 cores requested.
    renderer.renderDepth = TLayerRenderer::kMaxRenderDepth;
    EXPECT_EQ(renderPixel(renderer), 0xFFFF0000u);
    // One level deeper, render returns without drawing.
    renderer.renderDepth = TLayerRenderer::kMaxRenderDepth + 1;
    TBaseBitmap out;
    ASSERT_TRUE(out.resize(40, 30));
    out.fill(TPixelARGB(0x01020304u));
    renderer.render(out, TRectangle::fromValues(0, 0, 40, 30), 0, 0);
    EXPECT_EQ(pixelAt(out, 5, 5), 0x01020304u);
}

TEST_F(TLayerRendererWithBlendModes, blendModeOfTheLayerAndPlainCompositingForUnknownIds) {
    TProject project;
    TProjectLayerStack& stack = project.getLayerStack();
    ASSERT_TRUE(stack.setDimensions(stack.getEnabledPlanes(), 8, 8, 1));
    TProjectLayer& bottom = *stack.getLayer(0);
    TProjectLayer& top = *stack.insertLayer(&bottom, TLayerType::ltMultiFrame, false);
    setEntry(colorFrame(bottom, 1), 1, 0x808080u);
    colorFrame(bottom, 1).fill(1);
    setEntry(colorFrame(top, 1), 2, 0x40FF00u);
    colorFrame(top, 1).fill(2);
    TBaseBitmap out;
    ASSERT_TRUE(out.resize(8, 8));
    TLayerRenderer renderer(stack);
    renderer.frameIndex = 1;
    // The empty id, an unknown id and a capitalised "Multiply" all composite plainly, so the
    // opaque top layer covers the bottom.
    for (const char* id : {"", "noSuchMode", "Multiply"}) {
        top.setBlendModeId(id);
        renderer.render(out, TRectangle::fromValues(0, 0, 8, 8), 0, 0);
        EXPECT_EQ(pixelAt(out, 3, 3), 0xFF40FF00u) << id;
    }
    top.setBlendModeId("multiply");
    renderer.render(out, TRectangle::fromValues(0, 0, 8, 8), 0, 0);
    // 0x80 x 0x40 / 255 = 32.1 -> 0x20; 0x80 x 1 -> 0x80; 0.
    EXPECT_EQ(pixelAt(out, 3, 3), 0xFF208000u);
}

// Random stacks with opacities, groups, transparent colours and every kind
// of blend mode (channel tables, colour-space modes, unknown ids), wide
// enough for the 64-pixel row loops, composed on one thread and in bands:
// each pixel equals the background with every visible layer laid on it by
// the plain rule, the blend mode asked through its own call.
TEST_F(TLayerRendererWithBlendModes, blendedCompositeMatchesPixelByPixel) {
    static const char* kModes[] = {"",      "multiply", "screen",     "difference", "hue",
                                   "color", "overlay",  "colorDodge", "noSuchMode", "add"};
    TBaseBitmap mixer;
    std::mt19937 random(31);
    for (int round = 0; round < 16; ++round) {
        const int32_t width = 150, height = 37;
        // One frame and no random blend modes; each layer's id is set just below from this wider
        // list.
        TRandomProject p(random, width, height, 1, false, false);
        for (const auto& owned : p.stack.getLayers())
            owned->setBlendModeId(kModes[random() % 10]);
        const TRectangle area =
            TRectangle::fromValues(int32_t(random() % 9), int32_t(random() % 5), width, height);
        TBaseBitmap out;
        ASSERT_TRUE(out.resize(width, height));
        TLayerRenderer renderer(p.stack);
        renderer.frameIndex = 1;
        renderer.enableMultiThreading = round % 2 == 0;
        renderer.coreCount = 3;
        renderer.render(out, area, 0, 0);

        TRectangle clipped = area;
        clipped.clip(TRectangle::fromValues(0, 0, width, height));
        uint32_t background = 0x00FFFFFFu;
        if (p.stack.backGroundMode == qv::TLayerBackgroundMode::lbmColor)
            background = 0xFF000000u | p.stack.backgroundColor;
        if (p.stack.backGroundMode == qv::TLayerBackgroundMode::lbmPaletteIndex) {
            const auto& e = (*p.stack.getActiveLayerWithFrames()
                                  ->getFramePlanes()
                                  ->getRootRGBTablePtr())[p.stack.backgroundColorIndex];
            background = TPixelARGB::fromChannels(255, e.red, e.green, e.blue).value;
        }
        for (int32_t y = 0; y < clipped.height; ++y)
            for (int32_t x = 0; x < clipped.width; ++x) {
                uint32_t b = background;
                for (int32_t i = p.stack.getCount() - 1; i >= 0; --i) {
                    TProjectLayer& layer = *p.stack.getLayer(i);
                    if (!layer.isEffectivelyVisible() || !layer.hasFrames()) continue;
                    const uint32_t opacity = uint32_t(layer.calculateEffectiveOpacity() * 255 / 100);
                    qv::TFrame& f = colorFrame(layer, 1);
                    const uint8_t index = f.getPixel(clipped.left + x, clipped.top + y);
                    // A transparent pixel or a zero opacity leaves the value below unchanged.
                    if (index == layer.getTransparentColor() || opacity == 0) continue;
                    const auto& e = (*f.getRgbTablePtr())[index];
                    // o carries alpha 0; it is made opaque before combining, and the opacity is
                    // applied by combinePixels.
                    const uint32_t o = TPixelARGB::fromChannels(0, e.red, e.green, e.blue).value;
                    // When nothing opaque lies below, for example over the transparent background,
                    // the layer's colour is used with alpha 255 scaled by its opacity.
                    if (b >> 24 == 0) {
                        // Nothing below to blend with: the layer's own colour.
                        b = uint32_t(opacity >= 255
                                         ? 255
                                         : qv::apGlobalDefinitions::alphaMultiply(255, uint8_t(opacity)))
                                << 24 |
                            o;
                        continue;
                    }
                    uint32_t c = o;
                    // findLayerBlendMode gives null for an unknown or empty id, leaving the plain
                    // colour.
                    if (const qv::TColorBlend* mode = qv::findLayerBlendMode(layer.getBlendModeId())) {
                        qv::TColorRGB blended(o);
                        // blended goes in as the layer's colour and comes out mixed with the
                        // colour below.
                        mode->getBlendValue(qv::TColorRGB(b & 0xFFFFFFu), blended);
                        c = blended.value & 0xFFFFFFu;
                    }
                    TPixelARGB base(b);
                    const TPixelARGB overlay(0xFF000000u | c);
                    mixer.combinePixels(1, &base, &overlay, int32_t(opacity));
                    b = base.value;
                }
                ASSERT_EQ(pixelAt(out, x, y), b) << "round " << round << " at " << x << "," << y;
            }
    }
}

} // namespace qvtest_layer_renderer
