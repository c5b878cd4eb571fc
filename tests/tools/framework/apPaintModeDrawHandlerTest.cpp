/*
 * Checks the paint-mode draw and fill handlers against results computed independently in the test:
 * convolutions, colour-table operations and alpha-table formulas. TPaintModeTest builds a 7 x 5
 * project with a colour plane of random indices, an optional alpha plane and a 3 x 3 brush. It
 * drives a handler through prepare, prepareStroke, paintBrush and finalizeStroke, then takes a new
 * backup so the next stroke starts from the result. A parameterised suite runs every mode on
 * indexed and alpha projects. The pressure fixture swaps the global pen settings and the tablet
 * for the length of each test and restores them in TearDown.
 */
#include "tools/framework/apPaintModeDrawHandler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "appframe/apSharedGlobalUIValues.h"
#include "appframe/apSystemPresets.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "document/selection/apPixelSelection.h"
#include "document/selection/apStencil.h"
#include "pixeldata/apColorTable.h"
#include "pixeldata/apGradient.h"
#include "pixeldata/apGradientCollection.h"
#include "support/qvSettingsFolderTest.h"
#include "support/qvTestFrames.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apInputUtils.h"
#include "tools/framework/apPaintModeSettings.h"
#include "tools/framework/apPenPressureTranslator.h"
#include "tools/framework/suMathLib.h"

namespace qvtest_paint_mode_draw_handler {

using qv::TBitmapBrush;
using qv::TFrame;
using qv::TFrameContainerType;
using qv::TPaintMode;
using qv::TPaintModeDrawHandler;
using qv::TPlaneEditMode;
using qv::TPoint;
using qv::TRectangle;
using qvtest::framePixels;
using qvtest::setFramePixels;

namespace {

constexpr TFrameContainerType kColor = TFrameContainerType::fctIndexedColor;
constexpr TFrameContainerType kAlpha = TFrameContainerType::fctAlpha;
using TRows = std::vector<std::vector<int>>;

// On the 7 x 5 picture a 3 x 3 dab at (2, 1) covers columns 2 to 4 and rows 1 to 3, leaving
// untouched pixels on every side for the checks of what lies outside.
constexpr int kWidth = 7;
constexpr int kHeight = 5;

// A palette of well-spread colours, the same in every run.
qv::TRGBTable8 testPalette() {
    // The fixed seed gives the same palette in every run. Entries 0 and 1 are then set to black
    // and white, which the filter test places next to a corner to push sums out of range.
    qv::TRGBTable8 table{};
    std::mt19937 random(7);
    for (auto& entry : table) {
        entry.red = static_cast<uint8_t>(random() & 255);
        entry.green = static_cast<uint8_t>(random() & 255);
        entry.blue = static_cast<uint8_t>(random() & 255);
    }
    table[0] = {0, 0, 0, 0};
    table[1] = {255, 255, 255, 0};
    return table;
}

// A small project with one layer (colour, optionally alpha), a 3 x 3 brush
// and a handler per stroke, as a brush tool drives them.
class TPaintModeTest : public ::testing::Test {
protected:
    // Sizes the layer and the modification map, then fills the colour plane with indices 2 to 201
    // from the seed. These never equal 0, 1 or the default brush colour 240. The final backup
    // records this picture as the stroke-start state that the handlers and the restore helpers
    // use.
    void setUpProject(bool alpha, int transparentIndex = -1, unsigned seed = 1) {
        qv::TPlaneTypeSet planes{kColor};
        if (alpha) planes.include(kAlpha);
        ASSERT_TRUE(stack().setDimensions(planes, kWidth, kHeight, 1));
        ASSERT_TRUE(project.getModificationMap().resize(kWidth, kHeight, false));
        stack().getActiveLayer()->setTransparentColor(transparentIndex);
        stack().setPlaneEditMode(alpha ? TPlaneEditMode::pemColorAndAlpha : TPlaneEditMode::pemColorOnly);
        color().setPalette(palette, qv::TFramePaletteStorageMode::fpsOverrideBackup);
        std::mt19937 random(seed);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                color().setPixel(x, y, static_cast<uint8_t>(2 + random() % 200));
        // The identity gray palette makes each alpha value read back as written, and fill(255)
        // makes every pixel fully opaque to begin with.
        if (alpha) {
            alphaFrame().setGrayPalette(qvtest::identityGrayTable());
            alphaFrame().fill(255);
        }
        project.backupActiveFrameData();
    }
    // The whole brush is one colour, so every dab paints the same index wherever it lands.
    void setUpBrush(uint8_t brushColor = 240) {
        ASSERT_TRUE(brush.resize(3, 3, 1, {kColor}));
        brush.getCurrentFrame(kColor)->fill(brushColor);
        brush.setColors(brushColor, 0);
    }
    qv::TProjectLayerStack& stack() { return project.getLayerStack(); }
    TFrame& color() { return *project.getSelectedFramePlane(kColor); }
    TFrame& alphaFrame() { return *project.getSelectedFramePlane(kAlpha); }

    // Opacity and background colour are set before prepare, which fixes the effective mode. The
    // last prepare argument is false here; pressureStroke passes true and is the only path that
    // sets a pressure translator.
    std::unique_ptr<TPaintModeDrawHandler> startStroke(TPaintMode mode, TPoint first, bool inverse = false) {
        auto handler = std::make_unique<TPaintModeDrawHandler>();
        handler->setPaintModeSettings(&settings);
        handler->setOpacity255(opacity);
        handler->setBackgroundColor(backgroundColor);
        handler->prepare(&project, &brush, first, mode, inverse, false);
        handler->prepareStroke();
        return handler;
    }
    // One stroke of dabs at the positions; the stroke's changes become the new backup.
    void stroke(TPaintMode mode, const std::vector<TPoint>& positions, bool inverse = false) {
        auto handler = startStroke(mode, positions.front(), inverse);
        for (TPoint p : positions)
            handler->paintBrush(p);
        handler->finalizeStroke();
        // Taking the new backup here makes the next stroke start from this stroke's result.
        // Without it a second stroke would compute again from the older pixels, as
        // twoStrokesBrighten relies on.
        project.backupActiveFrameData();
    }

    qv::TProject project;
    TBitmapBrush brush;
    qv::TPaintModeSettings settings;
    qv::TRGBTable8 palette = testPalette();
    int32_t opacity = 255;
    // The colour that inverse, right-button strokes use as the other colour.
    uint8_t backgroundColor = 9;
};

// accumulates marks the modes whose later dabs in one stroke read earlier dabs' output. These
// modes are exempt from the painted-twice check.
struct TModeCase {
    TPaintMode mode;
    const char* name;
    bool accumulates;
};

// Lets gtest print a case by its name instead of its raw bytes in failure messages.
void PrintTo(const TModeCase& c, std::ostream* os) {
    *os << c.name;
}

const TModeCase kModes[] = {
    {TPaintMode::PMPaint, "Paint", false},
    {TPaintMode::PMPaintOverrideAlphaByTransparentColor, "PaintOverrideAlpha", false},
    {TPaintMode::PMHalftone, "Halftone", false},
    {TPaintMode::PMErase, "Erase", false},
    {TPaintMode::PMFullErase, "FullErase", false},
    {TPaintMode::PMBackgroundColor, "BackgroundColor", false},
    {TPaintMode::PMBrighten, "Brighten", false},
    {TPaintMode::PMTranslucent, "Translucent", false},
    {TPaintMode::PMCycle, "Cycle", false},
    {TPaintMode::PMColorize, "Colorize", false},
    {TPaintMode::PMHue, "Hue", false},
    {TPaintMode::PMSaturation, "Saturation", false},
    {TPaintMode::PMDifference, "Difference", false},
    {TPaintMode::PMHighPass, "HighPass", false},
    {TPaintMode::PMLowPass, "LowPass", false},
    {TPaintMode::PMBlur, "Blur", false},
    {TPaintMode::PMBlurAdditive, "BlurAdditive", true},
    {TPaintMode::PMLightEdgesSE, "LightEdgesSE", false},
    {TPaintMode::PMLightEdgesNW, "LightEdgesNW", false},
    {TPaintMode::PMEmboss, "Emboss", false},
    {TPaintMode::PMEmboss2, "Emboss2", false},
    {TPaintMode::PMGray, "Gray", false},
    {TPaintMode::PMSingleColor, "SingleColor", false},
    {TPaintMode::PMInvert, "Invert", false},
    {TPaintMode::PMShade, "Shade", false},
    {TPaintMode::PMMultiShade, "MultiShade", false},
    {TPaintMode::PMReplace, "Replace", false},
    {TPaintMode::PMSmear, "Smear", true},
    {TPaintMode::PMBlend, "Blend", true},
};

class TPaintModeTableTest : public TPaintModeTest,
                            public ::testing::WithParamInterface<std::tuple<TModeCase, bool>> {
protected:
    void SetUp() override {
        const bool alpha = std::get<1>(GetParam());
        // Alpha projects have no layer transparent index (-1); indexed projects use index 0 as
        // transparent.
        setUpProject(alpha, alpha ? -1 : 0);
        setUpBrush();
        // A gradient that the shade modes walk along, used for multi-shade too.
        qv::TGradient* gradient = project.getGradients().addGradient();
        // The range 2 to 202 spans every random pixel index, 2 to 201, so the shade and
        // multi-shade modes find each pixel on the gradient.
        gradient->setRange(2, 202);
        gradient->multiShadeEnabled = true;
        project.getGradients().setSelectedGradient(gradient);
        if (alpha) {
            // Some half transparent pixels, so that alpha merging shows.
            alphaFrame().setPixel(2, 2, 128);
            alphaFrame().setPixel(3, 1, 0);
            project.backupActiveFrameData();
        }
    }
    // A snapshot of both planes. alpha stays empty on indexed projects, so comparisons there check
    // colour only.
    struct TState {
        TRows color, alpha;
        friend bool operator==(const TState&, const TState&) = default;
    };
    TState state() {
        TState s{framePixels(color()), {}};
        if (project.isAlphaEnabled()) s.alpha = framePixels(alphaFrame());
        return s;
    }
    // Writes the pixels back, takes a new backup and clears the modification map. The next
    // paintOnce then starts from the same state with no marks left behind.
    void restore(const TState& s) {
        setFramePixels(color(), s.color);
        if (project.isAlphaEnabled()) setFramePixels(alphaFrame(), s.alpha);
        project.backupActiveFrameData();
        project.clearModificationMap();
    }
    // One dab with no finalizeStroke. The handler is destroyed on return, after the pixels have
    // been read.
    TState paintOnce(TPaintMode mode, TPoint p) {
        auto handler = startStroke(mode, p);
        handler->paintBrush(p);
        return state();
    }
};

} // namespace

// Within one stroke a mode computes from the pixels at the stroke start: a
// second dab on the same place changes nothing more, and a dab that overlaps
// an earlier one gives in its own area what it gives on the untouched picture.
TEST_P(TPaintModeTableTest, aDabPaintedTwiceInOneStrokeEqualsOnce) {
    const TModeCase& c = std::get<0>(GetParam());
    const TState original = state();
    // Two references, each painted on the untouched picture: a dab at (2, 1) and a dab at (3, 2).
    const TState once = paintOnce(c.mode, {2, 1});
    restore(original);
    const TState atSecond = paintOnce(c.mode, {3, 2});
    restore(original);

    auto handler = startStroke(c.mode, {2, 1});
    handler->paintBrush({2, 1});
    handler->paintBrush({2, 1});
    const TState twice = state();
    handler->paintBrush({3, 2});
    const TState overlapped = state();

    // Of the accumulating modes, only BlurAdditive must change again on a repeated dab. Smear and
    // Blend get no assertion in this test.
    if (c.accumulates) {
        if (c.mode == TPaintMode::PMBlurAdditive) {
            EXPECT_NE(twice, once) << c.name;
        }
        return;
    }
    EXPECT_EQ(twice, once) << c.name;
    // The second dab's area as painted alone, the rest as the first dab left it.
    TState expected = once;
    // The second dab at (3, 2) covers x 3 to 5 and y 2 to 4. The overlap with the first dab, x 3
    // to 4 and y 2 to 3, must equal the lone second dab. This shows the dab read the stroke-start
    // pixels and not the first dab's output.
    for (int y = 2; y < 5; ++y)
        for (int x = 3; x < 6; ++x) {
            expected.color[size_t(y)][size_t(x)] = atSecond.color[size_t(y)][size_t(x)];
            if (!expected.alpha.empty())
                expected.alpha[size_t(y)][size_t(x)] = atSecond.alpha[size_t(y)][size_t(x)];
        }
    EXPECT_EQ(overlapped, expected) << c.name;
}

// Every mode that changes pixels reports them in the modification map and in
// the returned rectangle; pixels outside the dab stay as they were.
TEST_P(TPaintModeTableTest, aDabChangesOnlyItsRectangleAndMarksTheModificationMap) {
    const TModeCase& c = std::get<0>(GetParam());
    const TState original = state();
    auto handler = startStroke(c.mode, {2, 1});
    const TRectangle changed = handler->paintBrush({2, 1});
    const TState after = state();
    // Smear and Blend are exempt from the rectangle check. For the others, a 3 x 3 dab at (2, 1)
    // gives left 2, top 1, width 3 and height 3.
    if (c.mode != TPaintMode::PMSmear && c.mode != TPaintMode::PMBlend) {
        EXPECT_EQ(changed, TRectangle::fromValues(2, 1, 3, 3)) << c.name;
    }
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const bool inside = x >= 2 && x < 5 && y >= 1 && y < 4;
            const bool differs = after.color[size_t(y)][size_t(x)] != original.color[size_t(y)][size_t(x)] ||
                                 (!after.alpha.empty() &&
                                  after.alpha[size_t(y)][size_t(x)] != original.alpha[size_t(y)][size_t(x)]);
            if (!inside) {
                EXPECT_FALSE(differs) << c.name << " at " << x << "," << y;
            }
            // Only pixels that changed must be marked. A marked pixel that kept its value is not
            // counted against the mode.
            if (differs) {
                EXPECT_TRUE(project.getModificationMap().getValue(x, y)) << c.name << " at " << x << "," << y;
            }
        }
}

// Each mode runs on an indexed and an alpha project, with test names such as Paint_alpha and
// Paint_indexed.
INSTANTIATE_TEST_SUITE_P(Modes, TPaintModeTableTest,
                         ::testing::Combine(::testing::ValuesIn(kModes), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_alpha" : "_indexed");
                         });

namespace {

// The alpha tables as the blending rules define them, computed here in
// floating point: M = i * j / 255 and S = i + j - i * j / 255, halves up.
int refMultiply(int i, int j) {
    // For example, i = j = 128 gives 16384 / 255 = 64.25, which rounds to 64.
    return static_cast<int>(std::floor(i * j / 255.0 + 0.5));
}
int refUnion(int i, int j) {
    // For example, 128 and 128 give 256 - 64.25 = 191.75, which rounds to 192, the value the
    // opacity-128 paint test expects.
    return std::min(255, static_cast<int>(std::floor(i + j - i * j / 255.0 + 0.5)));
}
// Base a reduced by the fraction b / 255.
int refReduce(int a, int b) {
    // For example, a = b = 128 gives 128 * 127 / 255 = 63.75, which rounds to 64. a = 255 with b =
    // 128 gives exactly 127.
    return static_cast<int>(std::floor(a * (255 - b) / 255.0 + 0.5));
}

} // namespace

// The brush alpha is first scaled by the opacity (b). A join leaves unmasked or already opaque
// pixels as they are, gives 255 when b is 255, and otherwise takes the union. A removal leaves
// unmasked or already empty pixels as they are, gives 0 when b is 255, and otherwise reduces. Mask
// values 0 to 2 test that any nonzero value selects the pixel.
TEST(TRgbaProcessing, alphaUnionAndItsInverseFollowTheAlphaTablesOverRandomRows) {
    std::mt19937 random(11);
    qv::TByteArray8 identity = qvtest::identityGrayTable();
    for (int round = 0; round < 200; ++round) {
        std::vector<uint8_t> base(16), other(16), mask(16);
        for (size_t i = 0; i < base.size(); ++i) {
            base[i] = static_cast<uint8_t>(random() & 255);
            other[i] = static_cast<uint8_t>(random() & 255);
            mask[i] = static_cast<uint8_t>(random() % 3);
        }
        // Every fifth round forces the edge cases: an opaque base, an empty base and a full brush
        // value.
        if (round % 5 == 0) base[3] = 255, base[4] = 0, other[5] = 255;
        // Every seventh round uses full opacity, so the b == 255 branches are reached with
        // certainty.
        const auto opacity = static_cast<uint8_t>(round % 7 == 0 ? 255 : random() & 255);
        std::vector<uint8_t> joined = base, removed = base;
        qv::TRgbaProcessing::applyAlphaUnion(joined.data(), other.data(), mask.data(), 16, opacity, identity,
                                             identity);
        qv::TRgbaProcessing::applyInverseAlphaUnion(removed.data(), other.data(), mask.data(), 16, opacity,
                                                    identity, identity);
        for (size_t i = 0; i < base.size(); ++i) {
            const int a = base[i];
            const int b = refMultiply(other[i], opacity);
            const int expectJoin = !mask[i] || a == 255 ? a : (b == 255 ? 255 : refUnion(a, b));
            const int expectRemove = !mask[i] || a == 0 ? a : (b == 255 ? 0 : refReduce(a, b));
            ASSERT_EQ(joined[i], expectJoin) << "a " << a << " b' " << b;
            ASSERT_EQ(removed[i], expectRemove) << "a " << a << " b' " << b;
        }
    }
}

TEST(TRgbaProcessing, erasingAtStrengthZeroKeepsAlphaAndHalfStrengthHalvesIt) {
    const qv::TByteArray8 identity = qvtest::identityGrayTable();
    std::vector<uint8_t> base{255, 128, 0, 255};
    const std::vector<uint8_t> brush{128, 255, 255, 0};
    // A null mask selects every pixel. 255 reduced by 128 gives 127, a full brush clears 128 to 0,
    // 0 stays 0, and a brush value of 0 leaves 255.
    qv::TRgbaProcessing::applyInverseAlphaUnion(base.data(), brush.data(), nullptr, 4, 255, identity,
                                                identity);
    EXPECT_EQ(base, (std::vector<uint8_t>{127, 0, 0, 255}));
    std::vector<uint8_t> untouched{255, 128, 7, 1};
    qv::TRgbaProcessing::applyInverseAlphaUnion(untouched.data(), brush.data(), nullptr, 4, 0, identity,
                                                identity);
    EXPECT_EQ(untouched, (std::vector<uint8_t>{255, 128, 7, 1}));
}

// Paints an alpha brush at opacity 128 on an alpha project: alpha builds up
// by the union, and the erase mode takes it off again by the same amount.
TEST_F(TPaintModeTest, onAlphaProjectsBrushAlphaAndOpacityProjectOntoTheTargetAlpha) {
    // The brush has no alpha plane, so at opacity 128 it behaves as b = 128. Then 0 joins to 128,
    // 128 joins to 192 and 255 stays 255. (0, 1) lies outside the dab. Erasing at opacity 128
    // reduces 128 to 64 and 255 to 127.
    setUpProject(true);
    setUpBrush();
    alphaFrame().setPixel(1, 1, 0);
    alphaFrame().setPixel(2, 1, 128);
    alphaFrame().setPixel(3, 1, 255);
    project.backupActiveFrameData();
    opacity = 128;
    stroke(TPaintMode::PMPaint, {{1, 1}});
    EXPECT_EQ(alphaFrame().getPixel(1, 1), 128);
    EXPECT_EQ(alphaFrame().getPixel(2, 1), 192);
    EXPECT_EQ(alphaFrame().getPixel(3, 1), 255);
    EXPECT_EQ(alphaFrame().getPixel(0, 1), 255);

    stroke(TPaintMode::PMErase, {{1, 1}});
    EXPECT_EQ(alphaFrame().getPixel(1, 1), refReduce(128, 128));
    EXPECT_EQ(alphaFrame().getPixel(3, 1), 127);

    opacity = 0;
    const TRows before = framePixels(alphaFrame());
    stroke(TPaintMode::PMErase, {{1, 1}});
    EXPECT_EQ(framePixels(alphaFrame()), before);
}

// A full-opacity erase takes the whole 3 x 3 dab at the origin to alpha 0 and resets each of its
// colours to the layer's transparent index 3.
TEST_F(TPaintModeTest, erasingToNoAlphaResetsTheColourToTheTransparentIndex) {
    setUpProject(true, 3);
    setUpBrush();
    stroke(TPaintMode::PMErase, {{0, 0}});
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) {
            EXPECT_EQ(alphaFrame().getPixel(x, y), 0);
            EXPECT_EQ(color().getPixel(x, y), 3);
        }
}

// Brush pixel 0 has the transparent index with alpha 255: target alpha and colour both become 0.
// Pixel 1 carries colour 240 with alpha 100. Pixel 2 has alpha 0, so its target is neither changed
// nor marked.
TEST_F(TPaintModeTest, overrideAlphaModeTakesBrushColourAndAlphaAndTheBrushTransparentIndexErases) {
    setUpProject(true);
    ASSERT_TRUE(brush.resize(3, 1, 1, {kColor, kAlpha}));
    brush.setTransparentColor(0);
    setFramePixels(*brush.getCurrentFrame(kColor), {{0, 240, 241}});
    brush.getCurrentFrame(kAlpha)->setGrayPalette(qvtest::identityGrayTable());
    setFramePixels(*brush.getCurrentFrame(kAlpha), {{255, 100, 0}});
    const int untouched = color().getPixel(3, 2);
    stroke(TPaintMode::PMPaintOverrideAlphaByTransparentColor, {{1, 2}});
    EXPECT_EQ(alphaFrame().getPixel(1, 2), 0);
    EXPECT_EQ(color().getPixel(1, 2), 0);
    EXPECT_EQ(alphaFrame().getPixel(2, 2), 100);
    EXPECT_EQ(color().getPixel(2, 2), 240);
    EXPECT_EQ(alphaFrame().getPixel(3, 2), 255);
    EXPECT_EQ(color().getPixel(3, 2), untouched);
    EXPECT_FALSE(project.getModificationMap().getValue(3, 2));
}

// The 3 x 3 filters against a convolution written out here: source rows and
// columns outside the picture repeat its edge, channels are rounded half away
// from zero and clamped, and the result is the nearest colour but the skip.
TEST_F(TPaintModeTest, filtersMatchAnIndependentConvolutionAtThePictureEdges) {
    // Weights are listed row by row from the top, and index j * 3 + i matches the loops below.
    struct TKernel {
        TPaintMode mode;
        std::array<int, 9> weights;
        int divisor, bias;
    };
    const TKernel kernels[] = {
        {TPaintMode::PMHighPass, {-1, -1, -1, -1, 9, -1, -1, -1, -1}, 1, 0},
        {TPaintMode::PMLowPass, {0, 1, 0, 1, 1, 1, 0, 1, 0}, 5, 0},
        {TPaintMode::PMBlur, {1, 1, 1, 1, 1, 1, 1, 1, 1}, 9, 0},
        {TPaintMode::PMLightEdgesSE, {1, 1, 1, 1, -2, -1, 1, -1, -1}, 1, 0},
        {TPaintMode::PMLightEdgesNW, {-1, -1, 1, -1, -2, 1, 1, 1, 1}, 1, 0},
        {TPaintMode::PMEmboss, {1, 1, 1, 1, -2, -1, 1, -1, -1}, 1, 128},
        {TPaintMode::PMEmboss2, {-1, -1, 1, -1, -2, 1, 1, 1, 1}, 1, 128},
    };
    // Each kernel rebuilds the project with each seed, so every kernel starts from the same
    // picture for that seed.
    for (unsigned seed : {1u, 2u, 3u}) {
        for (const TKernel& k : kernels) {
            setUpProject(false, 5, seed);
            setUpBrush();
            color().setPixel(kWidth - 1, 0, 1); // white next to the corner: high-pass sums below 0 clamp
            // A black pixel beside the white one adds a large local contrast at the top-right dab.
            color().setPixel(kWidth - 2, 1, 0);
            project.backupActiveFrameData();
            const TRows original = framePixels(color());
            qv::TColorTable table;
            table.setPalette(palette);
            TRows expected = original;
            // The top-right dab reaches the top and right edges, and the bottom-left dab reaches
            // the left and bottom edges. The two do not overlap, so both read the original
            // picture.
            for (TPoint dab : {TPoint{kWidth - 3, 0}, TPoint{0, kHeight - 3}}) {
                for (int y = dab.y; y < dab.y + 3; ++y)
                    for (int x = dab.x; x < dab.x + 3; ++x) {
                        int sum[3] = {0, 0, 0};
                        for (int j = 0; j < 3; ++j)
                            for (int i = 0; i < 3; ++i) {
                                // Clamping the source coordinates repeats the edge row or column
                                // for neighbours outside the picture.
                                const int sx = std::clamp(x + i - 1, 0, kWidth - 1);
                                const int sy = std::clamp(y + j - 1, 0, kHeight - 1);
                                const qv::TRGBTableEntry& e =
                                    palette[size_t(original[size_t(sy)][size_t(sx)])];
                                const int w = k.weights[size_t(j * 3 + i)];
                                sum[0] += w * e.red;
                                sum[1] += w * e.green;
                                sum[2] += w * e.blue;
                            }
                        int channel[3];
                        for (int c = 0; c < 3; ++c)
                            channel[c] = static_cast<int>(
                                std::clamp(std::round(double(sum[c]) / k.divisor + k.bias), 0.0, 255.0));
                        expected[size_t(y)][size_t(x)] =
                            table.getNearestColor(channel[0], channel[1], channel[2], 5);
                    }
            }
            stroke(k.mode, {{kWidth - 3, 0}, {0, kHeight - 3}});
            ASSERT_EQ(framePixels(color()), expected) << "mode " << int(k.mode) << " seed " << seed;
        }
    }
}

// The additive blur reads the pixels as they are now, row after row, so a
// second dab on the same place blurs the blurred pixels again.
TEST_F(TPaintModeTest, additiveBlurBlursAgainOnEveryDabOfTheStroke) {
    // -1 gives no transparent index, so the nearest-colour search below skips nothing.
    setUpProject(false, -1, 4);
    setUpBrush();
    qv::TColorTable table;
    table.setPalette(palette);
    TRows expected = framePixels(color());
    // Unlike the filter test, this reads expected as updated so far. A copy taken before each row
    // means pixels in that row see the row before it was blurred, while the rows above are already
    // blurred.
    auto blurDab = [&](int left, int top) {
        for (int y = top; y < top + 3; ++y) {
            const TRows now = expected;
            for (int x = left; x < left + 3; ++x) {
                int sum[3] = {0, 0, 0};
                for (int j = -1; j <= 1; ++j)
                    for (int i = -1; i <= 1; ++i) {
                        const int sx = std::clamp(x + i, 0, kWidth - 1);
                        const int sy = std::clamp(y + j, 0, kHeight - 1);
                        const qv::TRGBTableEntry& e = palette[size_t(now[size_t(sy)][size_t(sx)])];
                        sum[0] += e.red;
                        sum[1] += e.green;
                        sum[2] += e.blue;
                    }
                expected[size_t(y)][size_t(x)] =
                    table.getNearestColor(int(std::round(sum[0] / 9.0)), int(std::round(sum[1] / 9.0)),
                                          int(std::round(sum[2] / 9.0)), -1);
            }
        }
    };
    auto handler = startStroke(TPaintMode::PMBlurAdditive, {2, 1});
    handler->paintBrush({2, 1});
    blurDab(2, 1);
    EXPECT_EQ(framePixels(color()), expected);
    const TRows once = expected;
    // A second dab on the same place blurs the blurred pixels again, so the result has to differ
    // from the first dab.
    handler->paintBrush({2, 1});
    blurDab(2, 1);
    EXPECT_EQ(framePixels(color()), expected);
    EXPECT_NE(expected, once);
}

// The colour operations of the colour table, applied pixel by pixel to the
// pixels at the stroke start; the transparent index is neither produced nor
// changed.
TEST_F(TPaintModeTest, colourModesApplyTheColourTableOperationAndLeaveTheTransparentIndex) {
    struct TCase {
        TPaintMode mode;
        bool inverse;
    };
    const TCase cases[] = {{TPaintMode::PMBrighten, false},    {TPaintMode::PMBrighten, true},
                           {TPaintMode::PMHue, false},         {TPaintMode::PMSaturation, true},
                           {TPaintMode::PMInvert, false},      {TPaintMode::PMGray, false},
                           {TPaintMode::PMTranslucent, false}, {TPaintMode::PMTranslucent, true},
                           {TPaintMode::PMColorize, false},    {TPaintMode::PMDifference, true}};
    for (const TCase& c : cases) {
        setUpProject(false, 4, 9);
        setUpBrush(77);
        // Index 4 is the transparent index here, placed inside the dab to check that every mode
        // leaves it as it is.
        color().setPixel(2, 2, 4);
        project.backupActiveFrameData();
        const TRows original = framePixels(color());
        qv::TColorTable table;
        table.setPalette(palette);
        // An inverse stroke works with the background colour; a normal stroke works with the brush
        // colour 77.
        const uint8_t other = c.inverse ? backgroundColor : 77;
        TRows expected = original;
        for (int y = 1; y < 4; ++y)
            for (int x = 1; x < 4; ++x) {
                const auto p = static_cast<uint8_t>(original[size_t(y)][size_t(x)]);
                if (p == 4) continue;
                int r = p;
                switch (c.mode) {
                case TPaintMode::PMBrighten:
                    // An inverse Brighten uses the negated amount, which darkens.
                    r = table.getBrighterColor(p, c.inverse ? -settings.Brighten : settings.Brighten, 4);
                    break;
                case TPaintMode::PMHue:
                    r = table.getHueShiftedColor(p, settings.Hue, 4);
                    break;
                case TPaintMode::PMSaturation:
                    r = table.getSaturationShiftedColor(p, -settings.Saturation, 4);
                    break;
                case TPaintMode::PMInvert:
                    r = table.getInvertedColor(p, 4);
                    break;
                case TPaintMode::PMGray:
                    r = table.getGrayColor(p, 4);
                    break;
                case TPaintMode::PMTranslucent:
                    r = table.getTranslucentColor(other, p, settings.Translucent, 4);
                    break;
                case TPaintMode::PMColorize:
                    r = table.getColorized(other, p, 4);
                    break;
                default:
                    r = table.getDifferenceColor(p, other, 4);
                    break;
                }
                expected[size_t(y)][size_t(x)] = r;
            }
        stroke(c.mode, {{1, 1}}, c.inverse);
        EXPECT_EQ(framePixels(color()), expected) << "mode " << int(c.mode) << " inverse " << c.inverse;
        EXPECT_EQ(color().getPixel(2, 2), 4);
    }
}

// Within one stroke, dabs that cover (2, 2) more than once brighten it once, from the stroke-start
// pixel. The second stroke starts from the first one's backup and brightens it again.
TEST_F(TPaintModeTest, twoStrokesBrightenTwiceWhereOneStrokeBrightensOnce) {
    setUpProject(false, -1, 5);
    setUpBrush();
    const int start = color().getPixel(2, 2);
    qv::TColorTable table;
    table.setPalette(palette);
    const int once = table.getBrighterColor(uint8_t(start), settings.Brighten, -1);
    stroke(TPaintMode::PMBrighten, {{1, 1}, {1, 1}, {2, 1}});
    EXPECT_EQ(color().getPixel(2, 2), once);
    stroke(TPaintMode::PMBrighten, {{1, 1}});
    EXPECT_EQ(color().getPixel(2, 2), table.getBrighterColor(uint8_t(once), settings.Brighten, -1));
}

// Gradient 10 to 20 under a 4 x 1 brush. 12 steps to 13 and 10 to 11, while 20 stays at the end of
// the range. 30 lies off the gradient and its alpha is 0. The inverse stroke steps back: 13 to 12,
// 20 to 19, 11 to 10.
TEST_F(TPaintModeTest, shadeMovesAlongTheSelectedGradientAndLeavesTransparentPixels) {
    setUpProject(true);
    setUpBrush();
    qv::TGradient* gradient = project.getGradients().addGradient();
    gradient->setRange(10, 20);
    project.getGradients().setSelectedGradient(gradient);
    setFramePixels(color(), {{12, 20, 10, 30}});
    alphaFrame().setPixel(3, 0, 0);
    project.backupActiveFrameData();
    brush.resize(4, 1, 1, {kColor});
    brush.getCurrentFrame(kColor)->fill(240);
    stroke(TPaintMode::PMShade, {{0, 0}});
    EXPECT_EQ(framePixels(color())[0], (std::vector<int>{13, 20, 11, 30, color().getPixel(4, 0),
                                                         color().getPixel(5, 0), color().getPixel(6, 0)}));
    stroke(TPaintMode::PMShade, {{0, 0}}, true);
    EXPECT_EQ(color().getPixel(0, 0), 12);
    EXPECT_EQ(color().getPixel(1, 0), 19);
    EXPECT_EQ(color().getPixel(2, 0), 10);
}

TEST_F(TPaintModeTest, halftoneChoosesForegroundOrBackgroundByThePatternWeight) {
    setUpProject(false);
    setUpBrush(50);
    qv::THalftonePattern& pattern = settings.halftonePattern->getPattern();
    pattern.setBayer4();
    // A level of 128 is read below as a weight threshold of 0.5. The Bayer pattern then gives the
    // brush colour 50 where the weight is 1 and the background colour 9 elsewhere.
    settings.halftonePattern->levels[size_t(settings.halftonePatternSlot)] = 128;
    stroke(TPaintMode::PMHalftone, {{1, 1}});
    int foreground = 0, backgroundCount = 0;
    for (int y = 1; y < 4; ++y)
        for (int x = 1; x < 4; ++x) {
            const int expected = pattern.getWeight(x, y, 0.5) == 1 ? 50 : backgroundColor;
            EXPECT_EQ(color().getPixel(x, y), expected);
            (expected == 50 ? foreground : backgroundCount)++;
        }
    EXPECT_GT(foreground, 0);
    EXPECT_GT(backgroundCount, 0);
}

// The brush {30, 31, 32} at x = -1 has its first column off the picture, so pixels 0 and 1 get 31
// and 32 and the rectangle starts at 0 with width 2. A dab at x = -5 lies wholly outside and
// returns an empty rectangle.
TEST_F(TPaintModeTest, aDabHalfOutsideTheLeftEdgeTakesTheMatchingBrushColumns) {
    setUpProject(false);
    ASSERT_TRUE(brush.resize(3, 1, 1, {kColor}));
    brush.setTransparentColor(0);
    setFramePixels(*brush.getCurrentFrame(kColor), {{30, 31, 32}});
    auto handler = startStroke(TPaintMode::PMPaint, {-1, 0});
    EXPECT_EQ(handler->paintBrush({-1, 0}), TRectangle::fromValues(0, 0, 2, 1));
    EXPECT_EQ(color().getPixel(0, 0), 31);
    EXPECT_EQ(color().getPixel(1, 0), 32);
    EXPECT_TRUE(handler->paintBrush({-5, 0}).isEmpty());
    // The draw limit allows only (4, 0). The dab at x = 3 would cover 3 to 5, but only x 4 takes
    // its middle colour 31.
    handler->setDrawLimit(TRectangle::fromValues(4, 0, 1, 1));
    EXPECT_EQ(handler->paintBrush({3, 0}), TRectangle::fromValues(4, 0, 1, 1));
    EXPECT_EQ(color().getPixel(4, 0), 31);
    EXPECT_NE(color().getPixel(3, 0), 30);
}

// tlTransparent paints opaque pixels and keeps transparent ones: alpha 0, or index 6 on the
// indexed project. tlImage does the reverse, painting only the transparent pixel and raising its
// alpha to 255. restoreFramePlanes resets to the backup between the two locks.
TEST_F(TPaintModeTest, transparencyLocksProtectTransparentOrImagePixels) {
    for (bool alpha : {false, true}) {
        setUpProject(alpha, alpha ? -1 : 6);
        setUpBrush(70);
        if (alpha)
            alphaFrame().setPixel(1, 1, 0);
        else
            color().setPixel(1, 1, 6);
        project.backupActiveFrameData();
        const int opaqueBefore = color().getPixel(2, 2);
        settings.transparencyLockEnabled = true;
        settings.transparencyLockType = qv::TTransparencyLockType::tlTransparent;
        auto handler = startStroke(TPaintMode::PMPaint, {1, 1});
        handler->paintBrush({1, 1});
        EXPECT_EQ(color().getPixel(2, 2), 70) << alpha;
        if (alpha) {
            EXPECT_EQ(alphaFrame().getPixel(1, 1), 0);
        } else {
            EXPECT_EQ(color().getPixel(1, 1), 6);
        }
        project.restoreFramePlanes(project.getSizeAsRectangle());
        settings.transparencyLockType = qv::TTransparencyLockType::tlImage;
        handler = startStroke(TPaintMode::PMPaint, {1, 1});
        handler->paintBrush({1, 1});
        EXPECT_EQ(color().getPixel(2, 2), opaqueBefore) << alpha;
        EXPECT_EQ(color().getPixel(1, 1), 70) << alpha;
        if (alpha) {
            EXPECT_EQ(alphaFrame().getPixel(1, 1), 255);
        }
        settings.transparencyLockEnabled = false;
    }
}

// On a tile-map project every requested mode becomes Replace, and an inverse stroke becomes
// FullErase. Replace copies the brush's transparent pixel as well. The inverse stroke at (3, 1)
// writes the transparent index 0 into both brush columns.
TEST_F(TPaintModeTest, tileMappingTurnsModesIntoReplaceAndTheRightButtonIntoFullErase) {
    setUpProject(false, 0);
    ASSERT_TRUE(brush.resize(2, 1, 1, {kColor}));
    brush.setTransparentColor(0);
    setFramePixels(*brush.getCurrentFrame(kColor), {{0, 44}});
    project.projectType = qv::TProjectType::ptTileMap;
    for (TPaintMode mode :
         {TPaintMode::PMPaint, TPaintMode::PMBrighten, TPaintMode::PMBlur, TPaintMode::PMSmear}) {
        auto handler = startStroke(mode, {0, 0});
        EXPECT_EQ(handler->getPaintMode(), TPaintMode::PMReplace);
        EXPECT_EQ(startStroke(mode, {0, 0}, true)->getPaintMode(), TPaintMode::PMFullErase);
    }
    stroke(TPaintMode::PMPaint, {{0, 0}});
    // The brush's transparent pixel is copied too: tiles get exact pixels.
    EXPECT_EQ(color().getPixel(0, 0), 0);
    EXPECT_EQ(color().getPixel(1, 0), 44);
    stroke(TPaintMode::PMBrighten, {{3, 1}}, true);
    EXPECT_EQ(color().getPixel(3, 1), 0);
    EXPECT_EQ(color().getPixel(4, 1), 0);

    // While the engine brings its maps in step, the requested mode runs.
    qv::TPaintModeHandler::setTileMapUpdateModeQuery([](const qv::TProject&) { return true; });
    EXPECT_EQ(startStroke(TPaintMode::PMBrighten, {0, 0})->getPaintMode(), TPaintMode::PMBrighten);
    // The query is reset so that the override does not reach later tests.
    qv::TPaintModeHandler::setTileMapUpdateModeQuery(nullptr);
}

// Inverse Paint or Replace with a transparent background colour (0 here) becomes Erase, while
// Brighten is kept. Inverse Cycle with an opaque background becomes BackgroundColor. With
// colour-only editing, background 0 also becomes BackgroundColor. Brush colour 0 turns SingleColor
// into Erase but leaves Replace.
TEST_F(TPaintModeTest, theEffectiveModeOfRightButtonAndTransparentColours) {
    setUpProject(true);
    setUpBrush(70);
    backgroundColor = 0; // the transparent index of an alpha project without a layer index
    EXPECT_EQ(startStroke(TPaintMode::PMPaint, {0, 0}, true)->getPaintMode(), TPaintMode::PMErase);
    EXPECT_EQ(startStroke(TPaintMode::PMReplace, {0, 0}, true)->getPaintMode(), TPaintMode::PMErase);
    EXPECT_EQ(startStroke(TPaintMode::PMBrighten, {0, 0}, true)->getPaintMode(), TPaintMode::PMBrighten);
    backgroundColor = 9;
    EXPECT_EQ(startStroke(TPaintMode::PMCycle, {0, 0}, true)->getPaintMode(), TPaintMode::PMBackgroundColor);
    stack().setPlaneEditMode(TPlaneEditMode::pemColorOnly);
    backgroundColor = 0;
    EXPECT_EQ(startStroke(TPaintMode::PMPaint, {0, 0}, true)->getPaintMode(), TPaintMode::PMBackgroundColor);
    stack().setPlaneEditMode(TPlaneEditMode::pemColorAndAlpha);
    setUpBrush(0);
    EXPECT_EQ(startStroke(TPaintMode::PMSingleColor, {0, 0})->getPaintMode(), TPaintMode::PMErase);
    EXPECT_EQ(startStroke(TPaintMode::PMReplace, {0, 0})->getPaintMode(), TPaintMode::PMReplace);

    // A drawing colour the user forced transparent counts as transparent.
    setUpBrush(70);
    // The forced-transparent flags live in the shared global UI values. They must be created
    // before use and freed afterwards. A fixed background turns the forced-transparent inverse
    // stroke back into BackgroundColor.
    qv::createSharedGlobalUIValues();
    qv::getSharedGlobalUIValues()->setForceForegroundColorTransparent(true);
    EXPECT_EQ(startStroke(TPaintMode::PMPaint, {0, 0})->getPaintMode(), TPaintMode::PMErase);
    backgroundColor = 9;
    qv::getSharedGlobalUIValues()->setForceBackgroundColorTransparent(true);
    EXPECT_EQ(startStroke(TPaintMode::PMPaint, {0, 0}, true)->getPaintMode(), TPaintMode::PMErase);
    ASSERT_TRUE(project.fixBackGround(true));
    EXPECT_EQ(startStroke(TPaintMode::PMPaint, {0, 0}, true)->getPaintMode(), TPaintMode::PMBackgroundColor);
    project.fixBackGround(false);
    qv::freeSharedGlobalUIValues();
    backgroundColor = 0;

    // The inverse paint stroke with a transparent background colour erases.
    setUpBrush(70);
    stroke(TPaintMode::PMPaint, {{0, 0}}, true);
    EXPECT_EQ(alphaFrame().getPixel(1, 1), 0);
    EXPECT_EQ(color().getPixel(1, 1), 0);
}

// Only (1, 1) is selected, so the paint dab changes that pixel alone. Selection strokes are not
// clipped by the selection. A normal stroke at (3, 2) adds x 3 to 5 and y 2 to 4; an inverse
// stroke at (0, 0) removes x 0 to 2 and y 0 to 2.
TEST_F(TPaintModeTest, pixelSelectionClipsDabsButNotTheSelectionMode) {
    setUpProject(false);
    setUpBrush(70);
    project.getPixelSelection().resize(TPoint{kWidth, kHeight});
    ASSERT_TRUE(project.enablePixelSelection(true));
    project.getPixelSelection().getMap()->clear();
    project.getPixelSelection().getMap()->setValue(1, 1);
    const int outside = color().getPixel(2, 1);
    stroke(TPaintMode::PMPaint, {{1, 1}});
    EXPECT_EQ(color().getPixel(1, 1), 70);
    EXPECT_EQ(color().getPixel(2, 1), outside);
    stroke(TPaintMode::PMSelection, {{3, 2}});
    EXPECT_TRUE(project.getPixelSelection().getMap()->getValue(5, 4));
    EXPECT_TRUE(project.getPixelSelection().getMap()->getValue(1, 1));
    stroke(TPaintMode::PMSelection, {{0, 0}}, true);
    EXPECT_FALSE(project.getPixelSelection().getMap()->getValue(1, 1));
    EXPECT_TRUE(project.getPixelSelection().getMap()->getValue(3, 2));
}

// FullErase clears the brush's whole 2 x 1 rectangle, including the column under the brush's
// transparent pixel. Alpha goes to 0 and colour to the layer index 2, while (4, 3) outside the
// rectangle keeps 255.
TEST_F(TPaintModeTest, fullEraseClearsTheWholeBrushRectangle) {
    setUpProject(true, 2);
    ASSERT_TRUE(brush.resize(2, 1, 1, {kColor}));
    brush.setTransparentColor(0);
    setFramePixels(*brush.getCurrentFrame(kColor), {{0, 44}});
    stroke(TPaintMode::PMFullErase, {{2, 3}});
    EXPECT_EQ(alphaFrame().getPixel(2, 3), 0);
    EXPECT_EQ(alphaFrame().getPixel(3, 3), 0);
    EXPECT_EQ(color().getPixel(2, 3), 2);
    EXPECT_EQ(alphaFrame().getPixel(4, 3), 255);
}

// apply takes row, alpha, mask, count and a picture position. Smear has no fill rule, so selected
// pixels take the foreground colour 33. At opacity 128, alpha joins with 255: 0 becomes 128, 128
// becomes 192, and 255 stays.
TEST_F(TPaintModeTest, fillRowsFollowTheModeAndMergeFullAlpha) {
    setUpProject(true);
    alphaFrame().fill(0);
    project.backupActiveFrameData();
    qv::TPaintModeFillHandler fill;
    fill.setPaintModeSettings(&settings);
    fill.setForegroundColor(33);
    fill.setBackgroundColor(9);
    fill.setOpacity255(128);
    fill.prepare(&project, color().getRgbTablePtr(), TPaintMode::PMSmear, false);
    std::vector<uint8_t> row{5, 6, 7, 8}, alpha{0, 128, 255, 0};
    const std::vector<uint8_t> mask{1, 1, 1, 0};
    fill.apply(row.data(), alpha.data(), mask.data(), 4, 0, 0);
    // A mode without a fill rule paints the drawing colour; alpha joins 255 at opacity 128.
    EXPECT_EQ(alpha, (std::vector<uint8_t>{128, 192, 255, 0}));
    EXPECT_EQ(row, (std::vector<uint8_t>{33, 33, 33, 8}));
    // The blur modes leave transparent pixels alone.
    fill.prepare(&project, color().getRgbTablePtr(), TPaintMode::PMBlurAdditive, false);
    alpha = {0, 0, 0, 0};
    row = {5, 5, 5, 5};
    fill.apply(row.data(), alpha.data(), mask.data(), 4, 0, 0);
    EXPECT_EQ(alpha, (std::vector<uint8_t>{0, 0, 0, 0}));

    // Erase at opacity 128 gives 255 to 127, 128 to 64, and 0 stays 0. The masked-out last pixel
    // keeps 255.
    fill.prepare(&project, color().getRgbTablePtr(), TPaintMode::PMErase, false);
    alpha = {255, 128, 0, 255};
    fill.apply(row.data(), alpha.data(), mask.data(), 4, 0, 0);
    EXPECT_EQ(alpha, (std::vector<uint8_t>{127, uint8_t(refReduce(128, 128)), 0, 255}));
    EXPECT_EQ(row[2], 0); // no alpha left: the transparent index

    // At opacity 0, erasing changes no alpha value.
    fill.setOpacity255(0);
    alpha = {255, 128, 7, 255};
    fill.apply(row.data(), alpha.data(), mask.data(), 4, 0, 0);
    EXPECT_EQ(alpha, (std::vector<uint8_t>{255, 128, 7, 255}));
}

// The smear brush takes the 3 x 3 pixels under the stroke start at (0, 0). A dab at (3, 1) places
// them at x 3 to 5 and y 1 to 3, so the target (x, y) takes the original (x - 3, y - 1). Blend
// mixes that carried pixel with the target at translucency 50.
TEST_F(TPaintModeTest, smearCarriesTheStrokeStartPixelsAndBlendMixesThemHalfIn) {
    for (TPaintMode mode : {TPaintMode::PMSmear, TPaintMode::PMBlend}) {
        setUpProject(false, -1, 12);
        setUpBrush();
        const TRows original = framePixels(color());
        auto handler = startStroke(mode, {0, 0});
        ASSERT_NE(handler->getSmearBrush(), nullptr);
        EXPECT_EQ(handler->paintBrush({3, 1}), TRectangle::fromValues(3, 1, 3, 3));
        qv::TColorTable table;
        table.setPalette(palette);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                int expected = original[size_t(y)][size_t(x)];
                if (x >= 3 && x < 6 && y >= 1 && y < 4) {
                    expected = original[size_t(y - 1)][size_t(x - 3)];
                    if (mode == TPaintMode::PMBlend)
                        expected = table.getTranslucentColor(uint8_t(original[size_t(y)][size_t(x)]),
                                                             uint8_t(expected), 50, -1);
                }
                EXPECT_EQ(color().getPixel(x, y), expected) << int(mode) << " at " << x << "," << y;
            }
    }
}

TEST_F(TPaintModeTest, smearBrushShrinksWithEveryFinishedSegmentUntilItIsGone) {
    setUpProject(false);
    ASSERT_TRUE(brush.resize(4, 2, 1, {kColor}));
    brush.getCurrentFrame(kColor)->fill(240);
    auto handler = startStroke(TPaintMode::PMSmear, {0, 0});
    ASSERT_NE(handler->getSmearBrush(), nullptr);
    EXPECT_EQ(handler->getSmearBrush()->getWidth(), 4);
    handler->paintBrush({1, 1});
    for (int i = 0; i < 7; ++i)
        handler->finalizeStroke(); // 1.05 pixels
    ASSERT_NE(handler->getSmearBrush(), nullptr);
    EXPECT_EQ(handler->getSmearBrush()->getWidth(), 3);
    EXPECT_EQ(handler->getSmearBrush()->getHeight(), 1);
    for (int i = 0; i < 20; ++i)
        handler->finalizeStroke(); // 4.05 pixels
    EXPECT_EQ(handler->getSmearBrush(), nullptr);
    const TRows before = framePixels(color());
    EXPECT_TRUE(handler->paintBrush({2, 2}).isEmpty());
    EXPECT_EQ(framePixels(color()), before);
}

// The stroke start at (-1, -1) takes one column and one row from outside the picture. Painted at
// (2, 1), the original pixels (0..1, 0..1) land at (3..4, 2..3), while column 2 and row 1 of the
// dab keep their own pixels.
TEST_F(TPaintModeTest, smearStartedAtThePictureEdgeKeepsThePixelsInTheirPlace) {
    setUpProject(false, -1, 13);
    setUpBrush();
    const TRows original = framePixels(color());
    // The brush hangs one pixel over the left and top edges.
    auto handler = startStroke(TPaintMode::PMSmear, {-1, -1});
    handler->paintBrush({2, 1});
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            EXPECT_EQ(color().getPixel(3 + x, 2 + y), original[size_t(y)][size_t(x)]) << x << "," << y;
    // The part that lay outside the picture carries nothing.
    EXPECT_EQ(color().getPixel(2, 1), original[1][2]);
}

TEST_F(TPaintModeTest, colourCycleRunsThroughTheGradientAndReturnsToItsStart) {
    setUpProject(false);
    setUpBrush(70);
    qv::TGradient* gradient = project.getGradients().addGradient();
    gradient->setRange(10, 20);
    project.getGradients().setSelectedGradient(gradient);
    gradient->setCycleIndex(3);
    auto handler = startStroke(TPaintMode::PMCycle, {0, 0});
    // Against the range 10 to 20, step 0 of 3 gives 10, step 1 gives 15 and step 2 gives 20. The
    // call for step 0 of 1 leaves 20. After finalizeStroke the brush holds 13 with transparent
    // colour 0.
    handler->applyStrokeScalingOperations(0, 3);
    EXPECT_EQ(brush.getColor(), 10);
    handler->applyStrokeScalingOperations(1, 3);
    EXPECT_EQ(brush.getColor(), 15);
    handler->paintBrush({0, 0});
    EXPECT_EQ(color().getPixel(1, 1), 15);
    handler->applyStrokeScalingOperations(2, 3);
    EXPECT_EQ(brush.getColor(), 20);
    handler->applyStrokeScalingOperations(0, 1);
    EXPECT_EQ(brush.getColor(), 20);
    handler->finalizeStroke();
    EXPECT_EQ(brush.getColor(), 13);
    EXPECT_EQ(brush.getTransparentColor(), 0);
}

// In alpha-only editing, paint writes the brush colour 70 into the alpha plane and leaves the
// colour plane alone. A spare frame is created so that the rub stroke has a source.
TEST_F(TPaintModeTest, alphaOnlyEditingPaintsAlphaValuesAndKeepsTheColourPlane) {
    setUpProject(true);
    setUpBrush(70);
    stack().setPlaneEditMode(TPlaneEditMode::pemAlphaOnly);
    const TRows colours = framePixels(color());
    stroke(TPaintMode::PMPaint, {{1, 1}});
    EXPECT_EQ(alphaFrame().getPixel(2, 2), 70);
    EXPECT_EQ(alphaFrame().getPixel(0, 0), 255);
    EXPECT_EQ(framePixels(color()), colours);
    // Erasing, full erasing and rubbing through touch nothing outside colour-and-alpha editing.
    ASSERT_TRUE(project.createSpareFrame());
    const TRows alphas = framePixels(alphaFrame());
    stroke(TPaintMode::PMErase, {{1, 1}});
    stroke(TPaintMode::PMFullErase, {{1, 1}});
    stroke(TPaintMode::PMRub, {{1, 1}});
    EXPECT_EQ(framePixels(alphaFrame()), alphas);
    EXPECT_EQ(framePixels(color()), colours);
}

TEST_F(TPaintModeTest, rubThroughCopiesTheSpareFrameAndBackgroundColourRestoresAFixedBackground) {
    setUpProject(false, 0, 14);
    setUpBrush();
    stroke(TPaintMode::PMRub, {{0, 0}});
    const TRows original = framePixels(color());
    ASSERT_TRUE(project.createSpareFrame());
    // The spare frame is 4 x 2. Rub at (1, 0) copies it at the same positions: (1, 0) becomes 51
    // and (3, 1) becomes 57. (0, 0) lies outside that dab.
    setFramePixels(*project.getSpareFrame(kColor), {{50, 51, 52, 53}, {54, 55, 56, 57}});
    stroke(TPaintMode::PMRub, {{1, 0}});
    EXPECT_EQ(color().getPixel(0, 0), original[0][0]);
    EXPECT_EQ(color().getPixel(1, 0), 51);
    EXPECT_EQ(color().getPixel(3, 1), 57);

    // While the background is fixed, BackgroundColor restores the pixels that SingleColor painted
    // over. Once it is released, the same stroke paints the background colour 9.
    ASSERT_TRUE(project.fixBackGround(true));
    stroke(TPaintMode::PMSingleColor, {{3, 2}});
    EXPECT_EQ(color().getPixel(4, 3), 240);
    stroke(TPaintMode::PMBackgroundColor, {{3, 2}});
    EXPECT_EQ(color().getPixel(4, 3), original[3][4]);
    project.fixBackGround(false);
    stroke(TPaintMode::PMBackgroundColor, {{3, 2}});
    EXPECT_EQ(color().getPixel(4, 3), backgroundColor);
}

// At opacity 128 the colour is mixed at 128 * 100 / 255 = 50 percent translucency. A pixel that
// holds the transparent index 3 takes 70 outright. With mixPaintOnAlpha off, the stroke paints 70
// without mixing.
TEST_F(TPaintModeTest, mixingOnAlphaBlendsTheBrushColourByTheOpacity) {
    setUpProject(true, 3);
    setUpBrush(70);
    color().setPixel(2, 2, 3);
    project.backupActiveFrameData();
    const TRows original = framePixels(color());
    opacity = 128;
    stroke(TPaintMode::PMPaint, {{1, 1}});
    qv::TColorTable table;
    table.setPalette(palette);
    EXPECT_EQ(color().getPixel(1, 1),
              table.getTranslucentColor(70, uint8_t(original[1][1]), 128 * 100 / 255, 3));
    EXPECT_EQ(color().getPixel(2, 2), 70); // the transparent index takes the colour itself
    settings.mixPaintOnAlpha = false;
    stroke(TPaintMode::PMPaint, {{3, 1}});
    EXPECT_EQ(color().getPixel(4, 2), 70);
}

namespace {

class TFormulaPaintModeTest : public qvtest::TSettingsFolderTest {
protected:
    // Frees the math library after each test, so the formulas set in one test are not seen by the
    // next.
    void TearDown() override {
        qv::freeMathLib();
        TSettingsFolderTest::TearDown();
    }
};

} // namespace

// The formula receives the target and brush pixels, the picture and brush
// positions and sizes and the drawing colours; the background action takes
// the second expression; a broken expression gives index 0.
TEST_F(TFormulaPaintModeTest, dabsAndFillsEvaluateTheActiveFormulaPerPixel) {
    qv::createMathLib();
    qv::TMathLib& lib = *qv::getMathLib();
    qv::TProject project;
    ASSERT_TRUE(project.getLayerStack().setDimensions({kColor}, kWidth, kHeight, 1));
    TFrame& frame = *project.getSelectedFramePlane(kColor);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            frame.setPixel(x, y, uint8_t(100 + x + 10 * y));
    project.backupActiveFrameData();
    TBitmapBrush brush;
    ASSERT_TRUE(brush.resize(3, 2, 1, {kColor}));
    setFramePixels(*brush.getCurrentFrame(kColor), {{31, 32, 33}, {34, 35, 36}});
    brush.setColors(33, 0);
    qv::TPaintModeSettings settings;

    struct TCase {
        const char* expression;
        bool inverse;
        std::function<int(int x, int y, int a, int b)> rule;
    };
    // The dab at (2, 1) covers x 2 to 4 and y 1 to 2. bx and by are brush-relative, so bx = x - 2
    // and by = y - 1. Sizes are 7 x 5 for the picture and 3 x 2 for the brush, with fg 33 and bg
    // 9. An inverse stroke evaluates formulaIndexed2, which is 200. A broken expression gives 0,
    // and results are clamped to 0 to 255.
    const TCase cases[] = {
        {"bx + 3*by", false, [](int x, int y, int, int) { return (x - 2) + 3 * (y - 1); }},
        {"x + 8*y", false, [](int x, int y, int, int) { return x + 8 * y; }},
        {"a - b", false, [](int, int, int a, int b) { return a - b; }},
        {"wi*10 + he + bwi + bhe", false, [](int, int, int, int) { return 70 + 5 + 3 + 2; }},
        {"fg + bg", false, [](int, int, int, int) { return 33 + 9; }},
        {"1", true, [](int, int, int, int) { return 200; }},
        {"a +", false, [](int, int, int, int) { return 0; }},
    };
    for (const TCase& c : cases) {
        qv::TFormula formula;
        formula.title = c.expression;
        formula.formulaIndexed = c.expression;
        formula.formulaIndexed2 = "200";
        lib.formulas().push_back(std::make_unique<qv::TFormula>(formula));
        lib.setFormula(lib.formulas().back().get());
        // Each case starts again from the backed-up picture, because the previous case painted
        // over it.
        setFramePixels(frame, framePixels(*project.getPlaneBackupFrame(kColor)));
        TPaintModeDrawHandler handler;
        handler.setPaintModeSettings(&settings);
        handler.setBackgroundColor(9);
        handler.prepare(&project, &brush, {2, 1}, TPaintMode::PMFormula, c.inverse, false);
        handler.prepareStroke();
        handler.paintBrush({2, 1});
        for (int y = 1; y < 3; ++y)
            for (int x = 2; x < 5; ++x) {
                const int a = 100 + x + 10 * y;
                const int b = 31 + (x - 2) + 3 * (y - 1);
                EXPECT_EQ(frame.getPixel(x, y), std::clamp(c.rule(x, y, a, b), 0, 255))
                    << c.expression << " at " << x << "," << y;
            }
        EXPECT_EQ(frame.getPixel(1, 1), 111) << c.expression;
    }

    // Fill rows: b and the brush position are the fill colour and the picture position.
    qv::TFormula fillFormula;
    fillFormula.title = "fill";
    fillFormula.formulaIndexed = "b + x + bx + 4*y + by + bwi";
    lib.formulas().push_back(std::make_unique<qv::TFormula>(fillFormula));
    lib.setFormula(lib.formulas().back().get());
    qv::TPaintModeFillHandler fill;
    fill.setPaintModeSettings(&settings);
    fill.setForegroundColor(20);
    fill.prepare(&project, frame.getRgbTablePtr(), TPaintMode::PMFormula, false);
    std::vector<uint8_t> row{1, 2, 3}, alpha{0, 0, 0};
    const std::vector<uint8_t> mask{1, 0, 1};
    fill.apply(row.data(), alpha.data(), mask.data(), 3, 2, 3);
    EXPECT_EQ(row, (std::vector<uint8_t>{uint8_t(20 + 2 + 2 + 12 + 3 + kWidth), 2,
                                         uint8_t(20 + 4 + 4 + 12 + 3 + kWidth)}));
}

namespace {

// A tablet whose pen touches the surface, a tool that takes pressure and
// every pressure-driven paint value switched off until a test turns it on.
class TPaintModePressureTest : public TPaintModeTest {
protected:
    // The global pen settings are saved, then every pressure setting is switched off, with min and
    // max pressure set to 0 and 100. A tablet is created, and the active tool is made to report
    // that it takes pressure. TearDown undoes these steps in reverse order.
    void SetUp() override {
        FSaved = qv::appPresets.penTabletSettings;
        qv::TPenTabletSettings& pen = qv::appPresets.penTabletSettings;
        pen = qv::TPenTabletSettings{};
        pen.brushSizePressureSetting.enabled = false;
        pen.brushScalePressureSetting.enabled = false;
        pen.halftonePressureSetting = {false, 0, 100};
        pen.gradientPressureSetting = {false, 0, 100};
        pen.modeScalePressureSetting = {false, 20, 150};
        pen.opacityPressureSetting = {false, 0, 100};
        pen.animBrushPressureSetting.enabled = false;
        pen.minPressure = 0;
        pen.maxPressure = 100;
        qv::TInputUtils::createDrawingTablet();
        qv::TPenPressureTranslator::setActiveToolPressureQuery([] { return true; });
    }
    void TearDown() override {
        qv::TPenPressureTranslator::setActiveToolPressureQuery(nullptr);
        qv::TInputUtils::freeDrawingTablet();
        qv::appPresets.penTabletSettings = FSaved;
    }
    // Each sample reaches both the process-wide tablet and the translator, with the tip down only
    // while the pressure is above 0.
    void pen(double pressure) {
        qv::TPenSample sample;
        sample.pressure = pressure;
        sample.tip = pressure > 0;
        static_cast<qv::TDrawingTabletQt&>(*qv::TInputUtils::getDrawingTablet()).processPenSample(sample);
        translator.processPressureReport(pressure);
    }
    std::unique_ptr<TPaintModeDrawHandler> pressureStroke(TPaintMode mode, TPoint first) {
        auto handler = std::make_unique<TPaintModeDrawHandler>();
        handler->setPaintModeSettings(&settings);
        handler->setOpacity255(opacity);
        handler->setBackgroundColor(backgroundColor);
        handler->setPenPressureTranslator(&translator);
        handler->prepare(&project, &brush, first, mode, false, true);
        handler->prepareStroke();
        return handler;
    }
    qv::TPenTabletSettings& penSettings() { return qv::appPresets.penTabletSettings; }

    qv::TPenTabletSettings FSaved;
    qv::TPenPressureTranslator translator;
};

} // namespace

// With the opacity driven by the pen, alpha builds up dab by dab.
TEST_F(TPaintModePressureTest, penOpacityBuildsAlphaUpDabByDab) {
    // Pressure 0.5 on the range 0 to 100 gives opacity 128. Unlike an ordinary paint stroke, each
    // dab joins again: 0 becomes 128, then 128 becomes 192.
    setUpProject(true);
    setUpBrush();
    alphaFrame().fill(0);
    project.backupActiveFrameData();
    penSettings().opacityPressureSetting = {true, 0, 100};
    pen(0.5);
    auto handler = pressureStroke(TPaintMode::PMPaint, {1, 1});
    EXPECT_EQ(handler->getEffectiveOpacity255(), 128);
    handler->paintBrush({1, 1});
    EXPECT_EQ(alphaFrame().getPixel(2, 2), 128);
    handler->paintBrush({1, 1});
    EXPECT_EQ(alphaFrame().getPixel(2, 2), 192);
}

// Pressure 0.5 picks the middle of the gradient 10 to 20, which is 15. The mode amount 85 lies
// halfway between 20 and 150.
TEST_F(TPaintModePressureTest, penPressurePicksTheGradientColourAndScalesModeAmounts) {
    setUpProject(false, -1, 21);
    setUpBrush(70);
    qv::TGradient* gradient = project.getGradients().addGradient();
    gradient->setRange(10, 20);
    project.getGradients().setSelectedGradient(gradient);
    penSettings().gradientPressureSetting = {true, 0, 100};
    pen(0.5);
    pressureStroke(TPaintMode::PMPaint, {0, 0})->paintBrush({0, 0});
    EXPECT_EQ(color().getPixel(1, 1), 15);
    project.backupActiveFrameData();

    penSettings().modeScalePressureSetting = {true, 20, 150};
    const int before = color().getPixel(4, 3);
    auto brighten = pressureStroke(TPaintMode::PMBrighten, {3, 2});
    EXPECT_EQ(brighten->getPaintModeAmount(TPaintMode::PMBrighten), 85);
    brighten->paintBrush({3, 2});
    qv::TColorTable table;
    table.setPalette(palette);
    EXPECT_EQ(color().getPixel(4, 3), table.getBrighterColor(uint8_t(before), 85, -1));

    // Shade steps: 150 % of the gradient's eleven entries, 16 steps.
    pen(1.0);
    // At pressure 1.0, pixel 11 would move past the gradient's end, so it stops at 20.
    EXPECT_DOUBLE_EQ(pressureStroke(TPaintMode::PMShade, {0, 0})->getShadeStepFactor(), 16.5);
    color().setPixel(0, 4, 11);
    project.backupActiveFrameData();
    pressureStroke(TPaintMode::PMShade, {0, 2})->paintBrush({0, 2});
    EXPECT_EQ(color().getPixel(0, 4), 20);
}

// The brush covers the whole picture. At pressure 0.5 the translator's halftone value, divided by
// 256, is the threshold. The brush colour lands only where the pattern weight is 1, and the other
// pixels keep their originals. At least one pixel must be painted and at least one left.
TEST_F(TPaintModePressureTest, penHalftoneThinsTheDabOutByThePattern) {
    setUpProject(false, -1, 22);
    ASSERT_TRUE(brush.resize(kWidth, kHeight, 1, {kColor}));
    brush.getCurrentFrame(kColor)->fill(70);
    brush.setColors(70, 0);
    qv::THalftonePattern& pattern = settings.halftonePattern->getPattern();
    pattern.setBayer4();
    const TRows original = framePixels(color());
    penSettings().halftonePressureSetting = {true, 0, 100};
    pen(0.5);
    ASSERT_TRUE(translator.canApplyHalftone());
    const double level = translator.getHalftoneValue() / 256.0;
    pressureStroke(TPaintMode::PMPaint, {0, 0})->paintBrush({0, 0});
    int painted = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const bool kept = pattern.getWeight(x, y, level) == 1;
            EXPECT_EQ(color().getPixel(x, y), kept ? 70 : original[size_t(y)][size_t(x)]) << x << "," << y;
            painted += kept;
        }
    EXPECT_GT(painted, 0);
    EXPECT_LT(painted, kWidth * kHeight);
}

// The stencil reaches the dabs through the pixel selection it shapes: the
// protected colours stay, in every mode but the selection mode.
// The pen turned over. With "second colour" a stroke does what the second
// button's stroke does (Brighten darkens, Paint takes the background colour);
// with "erase" it erases outright, whatever the opacity.
TEST_F(TPaintModePressureTest, eraserEndRunsTheSecondActionOrErasesOutright) {
    // A process-wide pressure translator is created here and freed at the end of the test. In
    // second-colour mode, an eraser-end stroke must equal the same mode's inverse tip stroke and
    // must still change the picture. stroke() sets no translator, so the eraser state reaches the
    // handler through the process-wide tablet.
    qv::createPenPressureTranslator();
    const auto turnPen = [](bool eraser) {
        qv::TPenSample sample;
        sample.pressure = 0.5;
        sample.tip = true;
        sample.eraser = eraser;
        static_cast<qv::TDrawingTabletQt&>(*qv::TInputUtils::getDrawingTablet()).processPenSample(sample);
    };
    const std::vector<TPoint> dabs = {{1, 1}, {2, 1}, {4, 2}};
    for (TPaintMode mode : {TPaintMode::PMBrighten, TPaintMode::PMPaint, TPaintMode::PMHue,
                            TPaintMode::PMSaturation, TPaintMode::PMTranslucent}) {
        penSettings().eraserMode = qv::TEraserMode::emSecondColor;
        setUpProject(false, -1, 5);
        setUpBrush();
        turnPen(false);
        stroke(mode, dabs, true);
        const TRows secondButton = framePixels(color());

        setUpProject(false, -1, 5);
        const TRows before = framePixels(color());
        turnPen(true);
        stroke(mode, dabs, false);
        EXPECT_EQ(framePixels(color()), secondButton) << int(mode);
        EXPECT_NE(framePixels(color()), before) << int(mode);
    }
    // Brighten on the eraser end darkens.
    setUpProject(false, -1, 5);
    setUpBrush();
    qv::TColorTable table;
    table.setPalette(palette);
    const uint8_t start = color().getPixel(2, 2);
    turnPen(true);
    stroke(TPaintMode::PMBrighten, {{1, 1}});
    EXPECT_EQ(color().getPixel(2, 2), table.getBrighterColor(start, -settings.Brighten, -1));

    // "erase" at opacity 128 clears the alpha under the dab completely; the
    // tip's erase stroke at that opacity only thins it.
    penSettings().eraserMode = qv::TEraserMode::emErase;
    opacity = 128;
    setUpProject(true);
    setUpBrush();
    turnPen(false);
    stroke(TPaintMode::PMErase, {{1, 1}});
    EXPECT_EQ(alphaFrame().getPixel(2, 2), 127);
    setUpProject(true);
    turnPen(true);
    stroke(TPaintMode::PMPaint, {{1, 1}});
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            EXPECT_EQ(alphaFrame().getPixel(x, y), x >= 1 && x <= 3 && y >= 1 && y <= 3 ? 0 : 255)
                << x << "," << y;
    qv::freePenPressureTranslator();
}

// The stencil protects index 12 through the pixel selection it builds. In the checkerboard, every
// 12 at an odd x + y must survive Paint, Invert and Replace, while every 11 must change. The
// picture is restored and backed up again before each mode.
TEST_F(TPaintModeTest, stencilProtectedColoursStayUnderEveryDab) {
    setUpProject(false, -1, 23);
    setUpBrush(70);
    setFramePixels(color(), {{11, 12, 11}, {12, 11, 12}, {11, 12, 11}});
    project.backupActiveFrameData();
    project.getPixelSelection().resize(TPoint{kWidth, kHeight});
    project.getStencil().setStencil(12);
    project.applyStencilToMask();
    ASSERT_TRUE(project.isPixelSelectionEnabled());
    for (TPaintMode mode : {TPaintMode::PMPaint, TPaintMode::PMInvert, TPaintMode::PMReplace}) {
        stroke(mode, {{0, 0}});
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 3; ++x) {
                if ((x + y) % 2 == 1) {
                    EXPECT_EQ(color().getPixel(x, y), 12) << int(mode) << " at " << x << "," << y;
                } else {
                    EXPECT_NE(color().getPixel(x, y), 11) << int(mode) << " at " << x << "," << y;
                }
            }
        project.restoreFramePlanes(project.getSizeAsRectangle());
        setFramePixels(color(), {{11, 12, 11}, {12, 11, 12}, {11, 12, 11}});
        project.backupActiveFrameData();
    }
}

} // namespace qvtest_paint_mode_draw_handler
