// Merging and flattening layers: the index copy, the true-colour route with
// the destination's palette or a new one, and one undo step that brings the
// whole stack back.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "canvas/laLayerEffectRenderer.h"
#include "document/compose/laLayerFlattener.h"
#include "document/history/hiOperationHistory.h"
#include "document/history/layers/hiLayerStackState.h"
#include "document/layers/laLayerEffectStack.h"
#include "document/layers/laLayerUtils.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerProcessing.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/layers/laShownPicture.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/Quantize.h"
#include "pixeldata/apBaseBitmap.h"
#include "pixeldata/apBlendModes.h"
#include "pixeldata/apColorProcessing.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "support/qvFileSizeLimit.h"
#include "support/qvSettingsFolderTest.h"

namespace qvtest_project_layer_processing {

using namespace qv;

namespace {

using TType = TProjectLayer::TLayerType;
using TOption = TLayerFlatteningOption;
// Every frame these tests paint or read lies in the indexed colour plane.
constexpr auto kColour = TFrameContainerType::fctIndexedColor;

// The options dialog as a script: how often it was asked and what it answers.
struct TDialogScript {
    // Static so that the plain function pointer installed in SetUp can reach them; SetUp resets
    // all three before each test.
    static inline int asked = 0;
    static inline bool ok = true;
    static inline TLayerFlatteningOption answer = TOption::lfoUseDestinationLayerPalette;
    // On ok the scripted answer is written into the option; on cancel the option is left alone and
    // false is returned.
    static bool show(TLayerFlatteningOption& option) {
        ++asked;
        if (ok) option = answer;
        return ok;
    }
};

// Each test gets a new project of 20 x 16 pixels and 3 frames, with the flattening dialog replaced
// by TDialogScript.
class TLayerMergeTest : public qvtest::TSettingsFolderTest {
protected:
    static constexpr int32_t kWidth = 20;
    static constexpr int32_t kHeight = 16;
    static constexpr int32_t kFrames = 3;

    // The event queue is created before the project and freed after it in TearDown, the reverse
    // order.
    void SetUp() override {
        TSettingsFolderTest::SetUp();
        createAppEventQueue();
        FProject = std::make_unique<TProject>();
        ASSERT_TRUE(stack().setDimensions(TPlaneTypeSet{kColour}, kWidth, kHeight, kFrames));
        ASSERT_TRUE(FProject->setFrameCount(kFrames));
        // The handler in place before is kept and put back in TearDown, so the script does not
        // outlive the test.
        FFormerDialog = TProjectLayerProcessing::setFlatteningOptionsDialog(&TDialogScript::show);
        TDialogScript::asked = 0;
        TDialogScript::ok = true;
        TDialogScript::answer = TOption::lfoUseDestinationLayerPalette;
    }
    void TearDown() override {
        TProjectLayerProcessing::setFlatteningOptionsDialog(FFormerDialog);
        FProject.reset();
        freeAppEventQueue();
        TSettingsFolderTest::TearDown();
    }

    TProjectLayerStack& stack() { return FProject->getLayerStack(); }
    // Frame indexes start at 1, as every loop below uses them.
    TFrame& frame(TProjectLayer* layer, int32_t index) {
        return *layer->getFramePlanes()->getFrame(kColour, index);
    }

    // A palette of distinct colours, each far from the others.
    static TRGBTable8 distinctPalette(uint32_t seed) {
        // Each entry takes a 24-bit colour not used by an earlier entry, with 0 in the fourth
        // byte; a repeated draw is thrown away, so all 256 entries differ for any seed.
        TRGBTable8 table{};
        std::mt19937 random(seed);
        std::set<uint32_t> used;
        for (TRGBTableEntry& entry : table) {
            uint32_t color;
            do {
                color = random() & 0xFFFFFFu;
            } while (!used.insert(color).second);
            entry = TRGBTableEntry{uint8_t(color >> 16), uint8_t(color >> 8), uint8_t(color), 0};
        }
        return table;
    }
    void setPalette(TProjectLayer* layer, const TRGBTable8& table) {
        layer->getFramePlanes()->setPalette(kColour, table);
    }
    // Tells the stack whether all layer palettes are equal; the tests call it after every palette
    // change, and the equal-palette route below depends on it.
    void rescanPalettes() { stack().setLayerColorPalettesEqual(stack().scanIfLayerColorPalettesEqual()); }
    // Every pixel of every frame random in 0 .. maxIndex.
    void paintRandom(TProjectLayer* layer, int32_t maxIndex) {
        std::uniform_int_distribution<int> index(0, maxIndex);
        // Loops over the layer's own frame count.
        for (int32_t f = 1; f <= layer->getFramePlanes()->getFrameCount(); ++f)
            for (int32_t y = 0; y < kHeight; ++y)
                for (int32_t x = 0; x < kWidth; ++x)
                    frame(layer, f).setPixel(x, y, uint8_t(index(FRandom)));
    }
    TProjectLayer* addLayer(TType type = TType::ltMultiFrame) {
        TProjectLayer* layer = stack().appendLayer(type);
        EXPECT_NE(layer, nullptr);
        return layer;
    }
    // Clears every flag, sets the listed ones, then has the stack read its selection back from the
    // layers, so that the stack's selection matches the flags.
    void select(std::initializer_list<TProjectLayer*> layers) {
        for (const auto& layer : stack().getLayers())
            layer->setIsSelected(false);
        for (TProjectLayer* layer : layers)
            layer->setIsSelected(true);
        stack().readSelectionStatesFromLayers();
    }

    std::unique_ptr<TProject> FProject;
    TProjectLayerProcessing::TFlatteningOptionsDialog FFormerDialog = nullptr;
    // One fixed seed for the whole fixture, so painted pictures repeat from run to run.
    std::mt19937 FRandom{4122};
};

// ---- Route A: equal palettes copy indexes

// Over random stacks of one palette: the flattened layer shows what the
// stack showed. Where every layer has the same transparent colour the
// indexes are copied without a question and the palette stays; where a
// layer shows a pixel of the bottom layer's transparent index, copying
// would hide it, so the layers are composed (a new palette keeps every
// colour).
TEST_F(TLayerMergeTest, equalPalettesKeepTheShownPicture) {
    // If the dialog is asked, it chooses a new palette; the question count below tells the two
    // routes apart.
    TDialogScript::answer = TOption::lfoUseOptimizedPalette;
    int32_t copied = 0, composed = 0;
    for (int trial = 0; trial < 24; ++trial) {
        // Every trial after the first starts from a new project; the answer is set again because
        // SetUp resets it.
        if (trial > 0) {
            TearDown();
            SetUp();
            TDialogScript::answer = TOption::lfoUseOptimizedPalette;
        }
        const TRGBTable8 palette = distinctPalette(uint32_t(trial));
        // Two, three or four layers, cycling with the trial number.
        const int32_t layerCount = 2 + trial % 3;
        std::vector<TProjectLayer*> layers{stack().getLayer(0)};
        for (int32_t i = 1; i < layerCount; ++i)
            layers.push_back(addLayer());
        // Every third trial gives all layers transparent index 1; the other trials draw 0, 1 or 2
        // for each layer.
        const bool oneTransparentColour = trial % 3 == 0;
        for (TProjectLayer* layer : layers) {
            setPalette(layer, palette);
            // Few indexes, so that transparent pixels are common.
            paintRandom(layer, 5);
            layer->setTransparentColor(oneTransparentColour ? 1 : int32_t(FRandom() % 3)); // 0, 1 or 2
        }
        // On even trials with mixed colours, the top layer also gets -1.
        if (trial % 2 == 0 && !oneTransparentColour) layers.front()->setTransparentColor(-1);
        rescanPalettes();
        ASSERT_TRUE(stack().isLayerColorPalettesEqual());
        const auto before = qvtest::shownPicture(*FProject);
        // The bottom layer receives the merge and keeps its id.
        const std::string destinationId = layers.back()->getId();

        TLayerUtils::flattenLayersOnStackInteractive(*FProject, TFrameLayerSelection::flsVisible);

        ASSERT_EQ(stack().getCount(), 1) << "trial " << trial;
        TProjectLayer* result = stack().getLayer(0);
        EXPECT_EQ(result->getId(), destinationId);
        qvtest::expectSameShownPicture(before, qvtest::shownPicture(*FProject), kWidth, false,
                                       "trial " + std::to_string(trial));
        if (oneTransparentColour) {
            EXPECT_EQ(TDialogScript::asked, 0) << "trial " << trial;
        }
        // No question means the index copy was taken, and then every frame must still carry the
        // shared palette.
        if (TDialogScript::asked == 0) {
            ++copied;
            for (int32_t f = 1; f <= kFrames; ++f)
                EXPECT_EQ(*frame(result, f).getRgbTablePtr(), palette);
        } else {
            ++composed;
        }
    }
    // Both routes must occur over the 24 trials, or only one of them was tested.
    EXPECT_GT(copied, 0);
    EXPECT_GT(composed, 0);
}

// The top layer shows opaque pixels of index 0 (its transparent colour is
// another one); the bottom layer's transparent colour is 0. Merged down,
// they still show: through a new palette, or through the bottom layer's
// palette where their colour is found at another index.
TEST_F(TLayerMergeTest, opaqueIndexZeroMergedOntoTransparentZeroStillShows) {
    // Each dialog answer is run on a new project.
    for (const TLayerFlatteningOption option :
         {TOption::lfoUseOptimizedPalette, TOption::lfoUseDestinationLayerPalette}) {
        TearDown();
        SetUp();
        TDialogScript::answer = option;
        TProjectLayer* top = stack().getLayer(0);
        TProjectLayer* bottom = addLayer();
        TRGBTable8 palette = distinctPalette(43);
        // The colour of index 0 is found at index 200 too.
        palette[200] = palette[0];
        for (TProjectLayer* layer : {top, bottom})
            setPalette(layer, palette);
        paintRandom(top, 3);
        paintRandom(bottom, 3);
        // The top layer's transparent index is 2, so its index 0 pixels are opaque, while the
        // bottom layer treats 0 as transparent; copying indexes alone would hide those pixels.
        top->setTransparentColor(2);
        bottom->setTransparentColor(0);
        rescanPalettes();
        const auto before = qvtest::shownPicture(*FProject);
        // The test only proves something if the top layer shows index 0 somewhere, so this is
        // asserted: values 0..3 over 20 x 16 x 3 pixels.
        int32_t opaqueZeros = 0;
        for (int32_t f = 1; f <= kFrames; ++f) {
            const std::vector<uint8_t> pixels = qvtest::allPixels(frame(top, f));
            opaqueZeros += int32_t(std::count(pixels.begin(), pixels.end(), uint8_t(0)));
        }
        ASSERT_GT(opaqueZeros, 0);

        TLayerUtils::mergeDown(*FProject, top);

        ASSERT_EQ(stack().getCount(), 1);
        qvtest::expectSameShownPicture(before, qvtest::shownPicture(*FProject), kWidth, false,
                                       "option " + std::to_string(int(option)));
    }
}

// A visible layer merged into the hidden layer below: the result shows what
// was shown (the top layer alone), and one undo brings both back.
TEST_F(TLayerMergeTest, mergingIntoAHiddenBottomLayerShowsWhatWasShown) {
    TProjectLayer* top = stack().getLayer(0);
    TProjectLayer* bottom = addLayer();
    const TRGBTable8 palette = distinctPalette(7);
    for (TProjectLayer* layer : {top, bottom}) {
        setPalette(layer, palette);
        paintRandom(layer, 6);
        layer->setTransparentColor(3);
    }
    // Only the top layer is shown before the merge.
    bottom->setIsVisible(false);
    rescanPalettes();
    const auto before = qvtest::shownPicture(*FProject);
    // The full state is kept for the undo comparison below.
    const qvtest::TStackState state = qvtest::stackState(stack());

    TLayerUtils::mergeDown(*FProject, top);

    ASSERT_EQ(stack().getCount(), 1);
    // The surviving bottom layer becomes visible, since it now carries the picture that was shown.
    EXPECT_TRUE(bottom->isVisible());
    qvtest::expectSameShownPicture(before, qvtest::shownPicture(*FProject), kWidth, false, "hidden bottom");
    // One undo step brings back both layers, the hidden bottom included.
    FProject->getOperationHistory().undo(nullptr);
    EXPECT_EQ(qvtest::stackState(stack()), state);

    // All merged layers hidden: the merge is hidden too and shows nothing.
    top = stack().getLayer(0);
    // The top layer is taken from the stack again after the undo and hidden, so both layers are
    // now hidden.
    top->setIsVisible(false);
    const auto hidden = qvtest::shownPicture(*FProject);
    // Both merged layers are hidden, so the result is hidden and the shown picture stays as empty
    // as before.
    TLayerUtils::mergeDown(*FProject, top);
    ASSERT_EQ(stack().getCount(), 1);
    EXPECT_FALSE(stack().getLayer(0)->isVisible());
    qvtest::expectSameShownPicture(hidden, qvtest::shownPicture(*FProject), kWidth, false, "all hidden");
}

// A member of a group at 50 % merged down onto a layer below the group: the
// group's opacity goes into the merged picture, and the result stays out of
// the group, so that both layers show as they did.
TEST_F(TLayerMergeTest, groupMemberMergedDownOutOfItsGroupShowsWhatWasShown) {
    // Once with member alone in its group, and once with a sibling above it in the same group.
    for (const bool otherMember : {false, true}) {
        TearDown();
        SetUp();
        TDialogScript::answer = TOption::lfoUseOptimizedPalette;
        TProjectLayer* top = stack().getLayer(0);
        TProjectLayer* group = addLayer(TType::ltGroup);
        TProjectLayer* sibling = otherMember ? addLayer() : nullptr;
        TProjectLayer* member = addLayer();
        TProjectLayer* bottom = addLayer();
        // member ends the group's run, so the layer below it is bottom, outside the group.
        member->setParentId(group->getId());
        if (sibling != nullptr) sibling->setParentId(group->getId());
        ASSERT_TRUE(stack().isGroupStructureValid());
        group->setOpacity(50);
        const TRGBTable8 palette = distinctPalette(50);
        for (const auto& layer : stack().getLayers()) {
            // The group has no frames and is skipped.
            if (!layer->hasFrames()) continue;
            setPalette(layer.get(), palette);
            paintRandom(layer.get(), 4);
            layer->setTransparentColor(0);
        }
        // The top layer is hidden, so that only the group's members and bottom form the picture.
        top->setIsVisible(false);
        // The bottom layer covers everything, so every shown pixel is opaque.
        bottom->setTransparentColor(-1);
        rescanPalettes();
        const auto before = qvtest::shownPicture(*FProject);

        TLayerUtils::mergeDown(*FProject, member);

        // member has left the stack; position -1 means it was not found.
        EXPECT_EQ(stack().getLayerPosition(member), -1);
        // bottom receives the merge and stays at the top level, so the group's 50 % must be
        // applied to the merged pixels.
        EXPECT_FALSE(bottom->hasParent()) << "with another member " << otherMember;
        EXPECT_TRUE(stack().isGroupStructureValid());
        qvtest::expectSameShownPicture(before, qvtest::shownPicture(*FProject), kWidth, false,
                                       otherMember ? "group with another member" : "group of one");
    }
}

// ---- Route B: opacity 50 composes in true colour

struct TIndependentComposition {
    // The 32-bit colour of an index of a layer without alpha plane.
    static TPixelARGB viewPixel(const TRGBTable8& table, uint8_t index, int32_t transparent) {
        // The transparent index gets alpha 0, and any other index alpha 255 with its palette
        // colour.
        const TRGBTableEntry& e = table[index];
        return TPixelARGB::fromChannels(index == transparent ? 0 : 255, e.red, e.green, e.blue);
    }
    // Lowest index of least perceived distance, leaving one index out.
    static uint8_t nearest(const TRGBTable8& table, TPixelARGB pixel, int32_t skip) {
        // Red, green and blue are read from bits 16-23, 8-15 and 0-7 of the packed value.
        const int32_t r = int32_t((pixel.value >> 16) & 0xFF), g = int32_t((pixel.value >> 8) & 0xFF),
                      b = int32_t(pixel.value & 0xFF);
        int32_t best = -1;
        double bestDistance = 0;
        for (int32_t i = 0; i < 256; ++i) {
            if (i == skip) continue;
            const double d = TColorProcessing::getPerceivedDistance(
                r, g, b, table[size_t(i)].red, table[size_t(i)].green, table[size_t(i)].blue);
            // Strict less-than keeps the earlier index on a tie, so the lowest index of least
            // distance wins.
            if (best < 0 || d < bestDistance) {
                best = i;
                bestDistance = d;
            }
        }
        // best is never -1 here, since at most one of the 256 indexes is skipped.
        return uint8_t(best);
    }
};

TEST_F(TLayerMergeTest, halfOpaqueLayerIsComposedAndMappedToTheDestinationPalette) {
    TProjectLayer* top = stack().getLayer(0);
    TProjectLayer* bottom = addLayer();
    // Sixteen spread colours; the rest of the table repeats them, so the
    // nearest colour is always one of the first sixteen.
    TRGBTable8 palette{};
    // Index i takes colour k = i % 16; for i = 21, k = 5 gives red 85, green 190 and blue 355 &
    // 0xFF = 99.
    for (int32_t i = 0; i < 256; ++i) {
        const int32_t k = i % 16;
        palette[size_t(i)] =
            TRGBTableEntry{uint8_t(k * 17), uint8_t(255 - k * 13), uint8_t((k * 71) & 0xFF), 0};
    }
    for (TProjectLayer* layer : {top, bottom}) {
        setPalette(layer, palette);
        paintRandom(layer, 15);
        layer->setTransparentColor(3);
    }
    top->setOpacity(50);
    rescanPalettes();
    // 50 % scaled to 255 by integer division: 255 * 50 / 100 = 127.
    const int32_t opacity = 255 * 50 / 100;

    // The expected result is built independently: a fully transparent pixel, then the bottom layer
    // on top at full opacity, then the top layer at 127, then the nearest palette index other than
    // 3.
    std::vector<std::vector<uint8_t>> expected;
    TBaseBitmap plain;
    for (int32_t f = 1; f <= kFrames; ++f) {
        const std::vector<uint8_t> upper = qvtest::allPixels(frame(top, f));
        const std::vector<uint8_t> lower = qvtest::allPixels(frame(bottom, f));
        std::vector<uint8_t> pixels(upper.size());
        for (size_t p = 0; p < upper.size(); ++p) {
            // Fully transparent: the top layer's transparent colour.
            TPixelARGB pixel = TIndependentComposition::viewPixel(palette, 3, 3);
            TPixelARGB overlay = TIndependentComposition::viewPixel(palette, lower[p], 3);
            // The bottom layer goes on first, at full opacity.
            plain.combinePixels(1, &pixel, &overlay, 255);
            overlay = TIndependentComposition::viewPixel(palette, upper[p], 3);
            plain.combinePixels(1, &pixel, &overlay, opacity);
            // Alpha 0 stays at transparent index 3; any other result takes the nearest colour,
            // which never lands on 3 because that index is skipped.
            pixels[p] = (pixel.value >> 24) == 0 ? 3 : TIndependentComposition::nearest(palette, pixel, 3);
        }
        expected.push_back(pixels);
    }

    TLayerUtils::mergeDown(*FProject, top);

    // With the top layer below 100 % the merge asks the dialog exactly once.
    EXPECT_EQ(TDialogScript::asked, 1);
    ASSERT_EQ(stack().getCount(), 1);
    TProjectLayer* result = stack().getLayer(0);
    EXPECT_EQ(result, bottom);
    // The result is fully opaque and keeps transparent index 3 and the destination palette in
    // every frame.
    EXPECT_EQ(result->getOpacity(), 100);
    EXPECT_EQ(result->getTransparentColor(), 3);
    int32_t transparentPixels = 0;
    for (int32_t f = 1; f <= kFrames; ++f) {
        const std::vector<uint8_t> pixels = qvtest::allPixels(frame(result, f));
        EXPECT_EQ(pixels, expected[size_t(f - 1)]) << "frame " << f;
        EXPECT_EQ(*frame(result, f).getRgbTablePtr(), palette);
        transparentPixels += int32_t(std::count(pixels.begin(), pixels.end(), uint8_t(3)));
    }
    // Both layers are transparent together somewhere, with this many pixels.
    EXPECT_GT(transparentPixels, 0);
}

TEST_F(TLayerMergeTest, cancelInTheDialogChangesNothingAndRecordsNothing) {
    TProjectLayer* top = stack().getLayer(0);
    TProjectLayer* bottom = addLayer();
    paintRandom(top, 20);
    paintRandom(bottom, 20);
    // 40 % opacity makes the merge ask the dialog, and the script refuses.
    top->setOpacity(40);
    const qvtest::TStackState before = qvtest::stackState(stack());
    const int32_t steps = FProject->getOperationHistory().getCount();
    TDialogScript::ok = false;

    TLayerUtils::mergeDown(*FProject, top);

    EXPECT_EQ(TDialogScript::asked, 1);
    EXPECT_EQ(qvtest::stackState(stack()), before);
    // A cancelled merge adds no history step.
    EXPECT_EQ(FProject->getOperationHistory().getCount(), steps);
}

// ---- Route B: a new palette

class TOptimizedPaletteTest : public TLayerMergeTest {
protected:
    // The top layer covers the left half, the bottom one all; each shows
    // colorsPerLayer colours of its own. Returns the composed colours.
    std::set<int32_t> prepare(int32_t colorsPerLayer) {
        TProjectLayer* top = stack().getLayer(0);
        TProjectLayer* bottom = addLayer();
        // Random colours of two seeds; the counts below show that no
        // colour is in both tables.
        const TRGBTable8 upperTable = distinctPalette(77);
        const TRGBTable8 lowerTable = distinctPalette(78);
        setPalette(top, upperTable);
        setPalette(bottom, lowerTable);
        // Index 255 is transparent in both layers; the top layer's right half uses it, so bottom
        // shows there.
        top->setTransparentColor(255);
        bottom->setTransparentColor(255);
        std::set<int32_t> colors;
        for (int32_t f = 1; f <= kFrames; ++f)
            for (int32_t y = 0; y < kHeight; ++y)
                for (int32_t x = 0; x < kWidth; ++x) {
                    // p counts pixels within one half, row by row; halves are 10 wide, so x 13, y
                    // 2 gives p = 2 * 10 + 3 = 23.
                    const int32_t p = y * (kWidth / 2) + (x % (kWidth / 2));
                    // A half holds 160 pixels per frame, so with 150 colours every index 0..149 is
                    // used.
                    const uint8_t index = uint8_t(p % colorsPerLayer);
                    const bool left = x < kWidth / 2;
                    frame(top, f).setPixel(x, y, left ? index : 255);
                    frame(bottom, f).setPixel(x, y, index);
                    const TRGBTableEntry& e = left ? upperTable[index] : lowerTable[index];
                    // Each shown colour is packed as 0xRRGGBB: left pixels show the top layer's
                    // colour, right pixels the bottom layer's.
                    colors.insert(int32_t(e.red) << 16 | int32_t(e.green) << 8 | e.blue);
                }
        rescanPalettes();
        TDialogScript::answer = TOption::lfoUseOptimizedPalette;
        // The top layer's entry at its transparent index, which the merged palette is expected to
        // hold at index 0.
        FExpectedFallback = upperTable[255];
        return colors;
    }
    TRGBTableEntry FExpectedFallback{};
};

TEST_F(TOptimizedPaletteTest, threeHundredColoursAreReducedTo255WithTheFallbackAtIndexZero) {
    // 150 colours in each half, none shared between the tables, give 300.
    const std::set<int32_t> colors = prepare(150);
    ASSERT_EQ(colors.size(), 300u);
    // The same reduction is run on the colour set, each colour with count 1, to predict the merged
    // palette.
    THashMap<int32_t, int32_t> reduced;
    for (int32_t c : colors)
        reduced[c] = 1;
    reduceColorSet(reduced, 255);
    // At most 255 leaves index 0 free for the fallback, and more than 240 shows that the reduction
    // stayed close to the limit.
    ASSERT_LE(reduced.size(), 255u);
    ASSERT_GT(reduced.size(), 240u);

    TLayerUtils::mergeSelected(*FProject); // nothing selected: the active layer alone
    // Merging the active layer alone changes nothing.
    EXPECT_EQ(stack().getCount(), 2);
    select({stack().getLayer(0), stack().getLayer(1)});
    // The two selected layers merge after one question.
    TLayerUtils::mergeSelected(*FProject);

    ASSERT_EQ(stack().getCount(), 1);
    TProjectLayer* result = stack().getLayer(0);
    EXPECT_EQ(TDialogScript::asked, 1);
    const TRGBTable8& table = *frame(result, 1).getRgbTablePtr();
    EXPECT_EQ(table[0], FExpectedFallback);
    // Index 0 becomes the transparent colour, so no opaque pixel may use it.
    EXPECT_EQ(result->getTransparentColor(), 0);
    std::set<int32_t> entries;
    // Entries 1 to reduced.size() must hold exactly the reduced colours.
    for (size_t i = 1; i <= reduced.size(); ++i)
        entries.insert(int32_t(table[i].red) << 16 | int32_t(table[i].green) << 8 | table[i].blue);
    std::set<int32_t> expected;
    for (const auto& [color, count] : reduced)
        expected.insert(color);
    EXPECT_EQ(entries, expected);
    for (int32_t f = 1; f <= kFrames; ++f) {
        EXPECT_EQ(*frame(result, f).getRgbTablePtr(), table);
        const std::vector<uint8_t> pixels = qvtest::allPixels(frame(result, f));
        EXPECT_EQ(std::count(pixels.begin(), pixels.end(), uint8_t(0)), 0)
            << "no opaque pixel is transparent";
    }
}

// Fewer than 255 colours keep every one of them exactly, also with the
// fallback colour pushed in at index 0.
TEST_F(TOptimizedPaletteTest, fewerColoursAreKeptExactly) {
    // 3, 60 and 127 colours per layer give 6, 120 and 254 colours, all under 255.
    for (int32_t perLayer : {3, 60, 127}) {
        if (perLayer != 3) {
            TearDown();
            SetUp();
        }
        const std::set<int32_t> colors = prepare(perLayer);
        ASSERT_EQ(colors.size(), size_t(2 * perLayer));
        TProjectLayer* top = stack().getLayer(0);
        // The shown colours are read before merging from each pixel's own layer: the left half
        // from top, the right half from the layer at index 1.
        std::vector<std::vector<uint32_t>> shown;
        for (int32_t f = 1; f <= kFrames; ++f) {
            std::vector<uint32_t> composed;
            for (int32_t y = 0; y < kHeight; ++y)
                for (int32_t x = 0; x < kWidth; ++x) {
                    TProjectLayer* layer = x < kWidth / 2 ? top : stack().getLayer(1);
                    const TRGBTableEntry& e =
                        (*frame(layer, f).getRgbTablePtr())[frame(layer, f).getPixel(x, y)];
                    composed.push_back(uint32_t(e.red) << 16 | uint32_t(e.green) << 8 | e.blue);
                }
            shown.push_back(composed);
        }
        TLayerUtils::mergeDown(*FProject, top);
        ASSERT_EQ(stack().getCount(), 1);
        TProjectLayer* result = stack().getLayer(0);
        const TRGBTable8& table = *frame(result, 1).getRgbTablePtr();
        EXPECT_EQ(table[0], FExpectedFallback);
        for (int32_t f = 1; f <= kFrames; ++f) {
            size_t i = 0;
            for (int32_t y = 0; y < kHeight; ++y)
                for (int32_t x = 0; x < kWidth; ++x, ++i) {
                    // Each result pixel must map through the new table to exactly the colour shown
                    // before.
                    const TRGBTableEntry& e = table[frame(result, f).getPixel(x, y)];
                    ASSERT_EQ(uint32_t(e.red) << 16 | uint32_t(e.green) << 8 | e.blue,
                              shown[size_t(f - 1)][i])
                        << perLayer << " colours, frame " << f << " at " << x << "," << y;
                }
        }
    }
}

// ---- One undo step restores every layer

enum class TCommand { mergeDown, mergeSelected, flattenVisible };

// One parameter row: the command, whether memberA is half opaque, and the dialog answer.
struct TUndoCase {
    TCommand command;
    bool halfOpaque; // takes the true-colour route
    TLayerFlatteningOption option;
};

class TMergeUndoTest : public TLayerMergeTest, public ::testing::WithParamInterface<TUndoCase> {};

TEST_P(TMergeUndoTest, oneUndoRestoresTheStackAndRedoMergesAgain) {
    const TUndoCase c = GetParam();
    TDialogScript::answer = c.option;
    // top, group (open) with two members, an image layer, the bottom layer.
    TProjectLayer* top = stack().getLayer(0);
    TProjectLayer* group = addLayer(TType::ltGroup);
    TProjectLayer* memberA = addLayer();
    TProjectLayer* memberB = addLayer();
    memberA->setParentId(group->getId());
    memberB->setParentId(group->getId());
    TProjectLayer* image = addLayer(TType::ltSingleFrame);
    TProjectLayer* bottom = addLayer();
    ASSERT_TRUE(stack().isGroupStructureValid());
    int32_t n = 0;
    for (const auto& layer : stack().getLayers()) {
        layer->setCaption("layer " + std::to_string(++n));
        if (!layer->hasFrames()) continue;
        paintRandom(layer.get(), 30);
        layer->setTransparentColor(0);
    }
    // A locked member and a group at 80 % add state that the undo must bring back.
    memberB->setLocked(true);
    image->setIsVisible(true);
    // memberA is at 60 % only in the halfOpaque rows.
    if (c.halfOpaque) memberA->setOpacity(60);
    group->setOpacity(80);
    rescanPalettes();
    stack().setActiveLayer(memberA, true);
    // Only mergeSelected reads the selection: top, memberB and bottom, across the group's
    // boundary.
    if (c.command == TCommand::mergeSelected) select({top, memberB, bottom});

    const qvtest::TStackState before = qvtest::stackState(stack());
    TOperationHistory& history = FProject->getOperationHistory();
    const int32_t steps = history.getCount();

    switch (c.command) {
    case TCommand::mergeDown:
        TLayerUtils::mergeDown(*FProject, memberA);
        break;
    case TCommand::mergeSelected:
        TLayerUtils::mergeSelected(*FProject);
        break;
    case TCommand::flattenVisible:
        TLayerUtils::flattenLayersOnStackInteractive(*FProject, TFrameLayerSelection::flsVisible);
        break;
    }
    // Each command adds exactly one history step.
    ASSERT_EQ(history.getCount(), steps + 1);
    const qvtest::TStackState after = qvtest::stackState(stack());
    ASSERT_LT(after.layers.size(), before.layers.size());
    // After the merge the active layer is fully opaque.
    EXPECT_EQ(stack().getActiveLayer()->getOpacity(), 100);
    EXPECT_TRUE(stack().isGroupStructureValid());

    history.undo(nullptr);
    const qvtest::TStackState undone = qvtest::stackState(stack());
    // differences names the parts of the state that do not match.
    EXPECT_EQ(undone, before) << qvtest::differences(undone, before);

    // Redo leaves the choice of the active layer to the removal.
    history.redo(nullptr);
    qvtest::TStackState redone = qvtest::stackState(stack());
    // The active id is copied over, so only the rest of the state must match.
    redone.activeId = after.activeId;
    EXPECT_EQ(redone, after) << qvtest::differences(redone, after);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, TMergeUndoTest,
    ::testing::Values(TUndoCase{TCommand::mergeDown, false, TOption::lfoUseDestinationLayerPalette},
                      TUndoCase{TCommand::mergeDown, true, TOption::lfoUseDestinationLayerPalette},
                      TUndoCase{TCommand::mergeSelected, false, TOption::lfoUseDestinationLayerPalette},
                      TUndoCase{TCommand::mergeSelected, true, TOption::lfoUseOptimizedPalette},
                      TUndoCase{TCommand::flattenVisible, false, TOption::lfoUseDestinationLayerPalette},
                      TUndoCase{TCommand::flattenVisible, true, TOption::lfoUseOptimizedPalette}));

TEST_F(TLayerMergeTest, mergingAnAnimationIntoAnImageLayerMakesItAnAnimationUntilUndone) {
    TProjectLayer* top = stack().getLayer(0);
    TProjectLayer* image = addLayer(TType::ltSingleFrame);
    paintRandom(top, 9);
    paintRandom(image, 9);
    top->setTransparentColor(0);
    rescanPalettes();
    const qvtest::TStackState before = qvtest::stackState(stack());

    TLayerUtils::mergeDown(*FProject, top);

    ASSERT_EQ(stack().getCount(), 1);
    // The single-frame destination becomes multi-frame once the animation is merged into it.
    EXPECT_EQ(image->getLayerType(), TType::ltMultiFrame);
    // Each frame shows its own picture now.
    for (int32_t f = 1; f <= kFrames; ++f)
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x) {
                // Pixels are stored per layer, per frame, row by row: (3, 2) is at 2 * 20 + 3 =
                // 43.
                const uint8_t upper = before.layers[0].pixels[size_t(f - 1)][size_t(y * kWidth + x)];
                const uint8_t lower = before.layers[1].pixels[size_t(f - 1)][size_t(y * kWidth + x)];
                // Index 0 is the top layer's transparent colour, so its pixel wins unless it is 0,
                // and then the image's pixel shows.
                ASSERT_EQ(frame(image, f).getPixel(x, y), upper != 0 ? upper : lower);
            }
    const qvtest::TStackState after = qvtest::stackState(stack());
    FProject->getOperationHistory().undo(nullptr);
    const qvtest::TStackState undone = qvtest::stackState(stack());
    EXPECT_EQ(undone, before) << qvtest::differences(undone, before);
    // Undo turns the destination back into a single-frame layer.
    EXPECT_EQ(stack().getLayer(1)->getLayerType(), TType::ltSingleFrame);
    FProject->getOperationHistory().redo(nullptr);
    qvtest::TStackState redone = qvtest::stackState(stack());
    redone.activeId = after.activeId;
    EXPECT_EQ(redone, after) << qvtest::differences(redone, after);
}

// Undo data that cannot be written stops the merge before anything changes.
TEST_F(TLayerMergeTest, undoDataThatCannotBeWrittenLeavesTheStackAsItWas) {
    TProjectLayer* top = stack().getLayer(0);
    TProjectLayer* bottom = addLayer();
    // Random indexes over 0..200 in both layers.
    paintRandom(top, 200);
    paintRandom(bottom, 200);
    top->setTransparentColor(0);
    rescanPalettes();
    const qvtest::TStackState before = qvtest::stackState(stack());
    const int32_t steps = FProject->getOperationHistory().getCount();
    {
        // Scoped to the braces, so only the merge runs under the limit.
        qvtest::TFileSizeLimit limit(300);
        TLayerUtils::mergeDown(*FProject, top);
    }
    EXPECT_EQ(qvtest::stackState(stack()), before);
    EXPECT_EQ(FProject->getOperationHistory().getCount(), steps);
}

// ---- The general merge into a layer of the caller's

TEST_F(TLayerMergeTest, offStackMergeFillsATemporaryLayerAndRecordsNothing) {
    TProjectLayer* top = stack().getLayer(0);
    TProjectLayer* bottom = addLayer();
    paintRandom(top, 9);
    paintRandom(bottom, 9);
    top->setTransparentColor(0);
    rescanPalettes();
    const qvtest::TStackState before = qvtest::stackState(stack());
    TProjectLayerProcessing processing(FProject.get());
    // Held by the test through unique_ptr and not placed on the stack.
    std::unique_ptr<TProjectLayer> target = processing.createTemporaryLayer(1);
    ASSERT_NE(target, nullptr);
    const int32_t steps = FProject->getOperationHistory().getCount();

    // Frames 2 and 3 into frames 4 and 5: the layer grows to five frames.
    ASSERT_TRUE(processing.mergeLayers({top, bottom}, target.get(), 2, 3, 4,
                                       {TOption::lfoUseDestinationLayerPalette}));

    // Neither the stack nor the history changes.
    EXPECT_EQ(qvtest::stackState(stack()), before);
    EXPECT_EQ(FProject->getOperationHistory().getCount(), steps);
    ASSERT_EQ(target->getFramePlanes()->getFrameCount(), 5);
    // Frame f of the sources lands in frame f + 2 of the target, and the top pixel wins unless it
    // is 0, the top layer's transparent index.
    for (int32_t f = 2; f <= 3; ++f)
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x) {
                const uint8_t upper = frame(top, f).getPixel(x, y);
                ASSERT_EQ(frame(target.get(), f + 2).getPixel(x, y),
                          upper != 0 ? upper : frame(bottom, f).getPixel(x, y));
            }
}

TEST_F(TLayerMergeTest, effectiveOpacityMultipliesGroupsInTheListOnly) {
    TProject& project = *FProject;
    TProjectLayer* outer = addLayer(TType::ltGroup);
    TProjectLayer* inner = addLayer(TType::ltGroup);
    TProjectLayer* layer = addLayer(TType::ltMultiFrame);
    // layer lies in inner, which lies in outer.
    inner->setParentId(outer->getId());
    layer->setParentId(inner->getId());
    outer->setOpacity(50);
    inner->setOpacity(30);
    layer->setOpacity(70);
    // Table: which layers are listed -> the percent shown, then scaled to
    // 255 as the renderer scales it.
    struct TRow {
        std::vector<TProjectLayer*> list;
        int32_t percent;
    } rows[] = {
        {{layer}, 70},
        {{inner, layer}, 21},        // 0.7 * 0.3 * 100
        {{outer, inner, layer}, 10}, // 10.5, truncated
        // The walk stops at the first group that is not listed.
        {{outer, layer}, 70},
    };
    for (const TRow& row : rows) {
        TLayerFlattener flattener(&project, row.list);
        // At 255 the percent is scaled by integer division: 21 * 255 / 100 = 53, and 10 * 255 /
        // 100 = 25.
        EXPECT_EQ(flattener.calculateEffectiveLayerOpacity(layer, 255), row.percent * 255 / 100);
        EXPECT_EQ(flattener.calculateEffectiveLayerOpacity(layer, 100), row.percent);
    }
    // Composed under a group, the groups below it take part, listed or not.
    TLayerFlattener underOuter(&project, {layer});
    // Composing under outer counts the groups between layer and outer, here inner: 70 % of 30 % =
    // 21.
    underOuter.composeUnder(outer);
    EXPECT_EQ(underOuter.calculateEffectiveLayerOpacity(layer, 100), 21);
    TLayerFlattener atTopLevel(&project, {layer});
    // With nullptr every ancestor counts, which matches the layer's own calculateEffectiveOpacity.
    atTopLevel.composeUnder(nullptr);
    EXPECT_EQ(atTopLevel.calculateEffectiveLayerOpacity(layer, 100), layer->calculateEffectiveOpacity());
}

} // namespace

namespace {

// Effects not marked for flattening are rendered too; one undo takes the
// pixels back.
TEST_F(TLayerMergeTest, flatteningEffectsRendersEveryEnabledEffectIntoThePixels) {
    TProjectLayer* layer = stack().getLayer(0);
    setPalette(layer, distinctPalette(5));
    layer->setTransparentColor(0);
    // All pixels are set to 0, the transparent index, then each frame gets one index-9 pixel in
    // the middle, at (10, 8).
    layer->getFramePlanes()->clearFrames(0);
    for (int32_t f = 1; f <= kFrames; ++f)
        frame(layer, f).setPixel(kWidth / 2, kHeight / 2, 9);
    rescanPalettes();
    TLayerEffectRenderer* stroke = layer->getEffectStack()->addEffectRenderer(
        TStrokeEffectRenderer::kTypeIdentifier, FProject.get(), layer);
    ASSERT_NE(stroke, nullptr);
    stroke->setEnabled(true);
    // Not marked for flattening, yet mergeEffects is expected to render it anyway.
    stroke->setRenderOnFlatten(false);
    // Stroke colour index 5; pixels of 5 in the result show that the stroke was drawn.
    static_cast<TStrokeEffectRenderer*>(stroke)->color = 5;
    // The stack's switch must be on as well.
    layer->getEffectStack()->setEnableEffects(true);
    const qvtest::TStackState before = qvtest::stackState(stack());

    TProjectLayerProcessing(FProject.get()).mergeEffects(layer);

    EXPECT_EQ(TDialogScript::asked, 1);
    for (int32_t f = 1; f <= kFrames; ++f) {
        const std::vector<uint8_t> pixels = qvtest::allPixels(frame(layer, f));
        EXPECT_GT(std::count(pixels.begin(), pixels.end(), uint8_t(5)), 0) << "frame " << f;
        EXPECT_EQ(frame(layer, f).getPixel(kWidth / 2, kHeight / 2), 9);
        // The corner (0, 0) stays 0, and the middle pixel keeps its 9.
        EXPECT_EQ(frame(layer, f).getPixel(0, 0), 0);
    }
    FProject->getOperationHistory().undo(nullptr);
    const qvtest::TStackState undone = qvtest::stackState(stack());
    EXPECT_EQ(undone, before) << qvtest::differences(undone, before);
}

// Without an enabled effect there is nothing to render: no question, no step.
TEST_F(TLayerMergeTest, flatteningEffectsOfALayerWithoutEnabledEffectsDoesNothing) {
    TProjectLayer* layer = stack().getLayer(0);
    TLayerEffectRenderer* stroke = layer->getEffectStack()->addEffectRenderer(
        TStrokeEffectRenderer::kTypeIdentifier, FProject.get(), layer);
    ASSERT_NE(stroke, nullptr);
    layer->getEffectStack()->setEnableEffects(true);
    const int32_t steps = FProject->getOperationHistory().getCount();
    // The stroke exists and the stack's switch is on, but the stroke was never enabled, so
    // mergeEffects neither asks nor records.
    TProjectLayerProcessing(FProject.get()).mergeEffects(layer);
    EXPECT_EQ(TDialogScript::asked, 0);
    EXPECT_EQ(FProject->getOperationHistory().getCount(), steps);
}

} // namespace

namespace {

// With an alpha plane the colours and the alpha values are composed: the
// colour plane takes the nearest colours, the alpha plane the composed alpha.
TEST_F(TLayerMergeTest, alphaPlanesAreComposedIntoBothPlanes) {
    // An 8-bit alpha plane is added before the second layer is appended.
    ASSERT_TRUE(stack().addAlphaPlane(8));
    TProjectLayer* top = stack().getLayer(0);
    TProjectLayer* bottom = addLayer();
    ASSERT_TRUE(FProject->isAlphaEnabled());
    const TRGBTable8 palette = distinctPalette(11);
    std::uniform_int_distribution<int> level(0, 255);
    for (TProjectLayer* layer : {top, bottom}) {
        setPalette(layer, palette);
        // -1 gives no transparent index, so coverage comes from the alpha plane alone.
        layer->setTransparentColor(-1);
        paintRandom(layer, 40);
        for (int32_t f = 1; f <= kFrames; ++f) {
            // Alpha is 0 when the first draw is below 60, that is 60 of 256 values, and otherwise
            // a second random level.
            TFrame& alpha = *layer->getFramePlanes()->getFrame(TFrameContainerType::fctAlpha, f);
            for (int32_t y = 0; y < kHeight; ++y)
                for (int32_t x = 0; x < kWidth; ++x)
                    alpha.setPixel(x, y, uint8_t(level(FRandom) < 60 ? 0 : level(FRandom)));
        }
    }
    rescanPalettes();
    TBaseBitmap plain;
    std::vector<std::vector<uint8_t>> colours, alphas;
    for (int32_t f = 1; f <= kFrames; ++f) {
        std::vector<uint8_t> c, a;
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x) {
                // The pixel starts as white with alpha 0; bottom and then top are laid on at full
                // opacity.
                TPixelARGB pixel(0x00FFFFFFu);
                for (TProjectLayer* layer : {bottom, top}) {
                    const TFrame& alpha =
                        *layer->getFramePlanes()->getFrame(TFrameContainerType::fctAlpha, f);
                    // The level is read as the red channel of the alpha frame's own table at the
                    // pixel's index.
                    const uint8_t level = (*alpha.getRgbTablePtr())[alpha.getPixel(x, y)].red;
                    const TRGBTableEntry& e = palette[frame(layer, f).getPixel(x, y)];
                    const TPixelARGB overlay = TPixelARGB::fromChannels(level, e.red, e.green, e.blue);
                    plain.combinePixels(1, &pixel, &overlay, 255);
                }
                a.push_back(uint8_t(pixel.value >> 24));
                // No index is skipped, since no index is transparent here.
                c.push_back(TIndependentComposition::nearest(palette, pixel, -1));
            }
        colours.push_back(c);
        alphas.push_back(a);
    }

    TLayerUtils::mergeDown(*FProject, top);

    EXPECT_EQ(TDialogScript::asked, 1);
    ASSERT_EQ(stack().getCount(), 1);
    for (int32_t f = 1; f <= kFrames; ++f) {
        EXPECT_EQ(qvtest::allPixels(frame(bottom, f)), colours[size_t(f - 1)]) << "frame " << f;
        EXPECT_EQ(qvtest::allPixels(*bottom->getFramePlanes()->getFrame(TFrameContainerType::fctAlpha, f)),
                  alphas[size_t(f - 1)])
            << "frame " << f;
    }
}

} // namespace

namespace {

// ---- Random stacks: a merge keeps the picture the renderer shows

class TShownPictureMergeTest : public TLayerMergeTest {
protected:
    static constexpr int32_t kSmallWidth = 9;
    static constexpr int32_t kSmallHeight = 7;
    static constexpr int32_t kSmallFrames = 2;

    void SetUp() override {
        TLayerMergeTest::SetUp();
        // Blend modes are registered after the base SetUp and freed before the base TearDown.
        registerBlendModes();
    }
    void TearDown() override {
        freeBlendModes();
        TLayerMergeTest::TearDown();
    }

    // A new project of groups (nested up to two deep) and layers with random
    // pictures, palettes (one for all or one each), transparent colours,
    // opacities, visibility and, when asked, blend modes. The bottom layer is
    // a visible layer at the top level. Few pixels, so that the composed
    // colours always fit one palette.
    void buildRandomStack(std::mt19937& random, bool blendModes, bool alpha = false) {
        // Replaces the fixture's project; the unique_ptr assignment destroys the old one.
        FProject = std::make_unique<TProject>();
        ASSERT_TRUE(stack().setDimensions(TPlaneTypeSet{kColour}, kSmallWidth, kSmallHeight, kSmallFrames));
        ASSERT_TRUE(FProject->setFrameCount(kSmallFrames));
        if (alpha) {
            ASSERT_TRUE(stack().addAlphaPlane(8));
            // The alpha plane is also made visible, so the shown picture includes it.
            stack().setVisiblePlanes(stack().getEnabledPlanes());
        }
        // 100 is drawn three times as often as the other values, and 0 is among them.
        static const int32_t kOpacities[] = {100, 100, 100, 50, 33, 29, 0, 77};
        // Three of the eight draws give the empty id.
        static const char* kModes[] = {"", "", "", "multiply", "screen", "difference", "hue", "noSuchMode"};
        const bool onePalette = random() % 2 == 0;
        const TRGBTable8 shared = distinctPalette(uint32_t(random()));
        auto setUpLayer = [&](TProjectLayer* layer) {
            layer->setOpacity(kOpacities[random() % 8]);
            layer->setIsVisible(random() % 6 != 0);
            // Groups get only opacity and visibility; the rest applies to layers with frames.
            if (layer->isGroup()) return;
            if (blendModes) layer->setBlendModeId(kModes[random() % 8]);
            static const int32_t kTransparent[] = {-1, 0, 1, 2, 3};
            layer->setTransparentColor(kTransparent[random() % 5]);
            setPalette(layer, onePalette ? shared : distinctPalette(uint32_t(random())));
            for (int32_t f = 1; f <= kSmallFrames; ++f) {
                // Null when the stack has no alpha plane, which the inner loop checks.
                TFrame* alphaFrame = layer->getFramePlanes()->getFrame(TFrameContainerType::fctAlpha, f);
                for (int32_t y = 0; y < kSmallHeight; ++y)
                    for (int32_t x = 0; x < kSmallWidth; ++x) {
                        // Indexes 0..5 only, so transparent colours 0..3 are often hit.
                        frame(layer, f).setPixel(x, y, uint8_t(random() % 6));
                        if (alphaFrame == nullptr) continue;
                        const uint32_t pick = random() % 4;
                        // A quarter of the alpha values are 0, a quarter 255, and the rest random.
                        alphaFrame->setPixel(x, y, uint8_t(pick == 0 ? 0 : pick == 1 ? 255 : random() % 256));
                    }
            }
        };
        setUpLayer(stack().getLayer(0));
        // Two to five items, each a layer (two in three) or a group with members.
        const int32_t items = 2 + int32_t(random() % 4);
        for (int32_t i = 0; i < items; ++i) {
            if (random() % 3 != 0) {
                setUpLayer(addLayer());
                continue;
            }
            TProjectLayer* group = addLayer(TType::ltGroup);
            setUpLayer(group);
            const int32_t members = 1 + int32_t(random() % 3);
            for (int32_t m = 0; m < members; ++m) {
                TProjectLayer* parent = group;
                // One member in four gets its own nested group, so nesting goes two deep at most.
                if (random() % 4 == 0) {
                    parent = addLayer(TType::ltGroup);
                    parent->setParentId(group->getId());
                    setUpLayer(parent);
                }
                TProjectLayer* member = addLayer();
                member->setParentId(parent->getId());
                setUpLayer(member);
            }
        }
        TProjectLayer* bottom = addLayer();
        setUpLayer(bottom);
        // The bottom layer is forced visible; it stays at the top level because no parent is set.
        bottom->setIsVisible(true);
        // Grouping levels are recomputed after all parent ids are set, before the structure check.
        for (const auto& layer : stack().getLayers())
            layer->resetGroupingLevel();
        ASSERT_TRUE(stack().isGroupStructureValid());
        rescanPalettes();
    }
};

// Flattening the visible layers of random stacks: the one layer left shows
// every pixel as the stack did.
TEST_F(TShownPictureMergeTest, flattenedRandomStacksShowWhatTheStackShowed) {
    // 150 seeds; the loop stops at the first failure, so the messages name one seed.
    for (uint32_t seed = 1; seed <= 150; ++seed) {
        std::mt19937 random(seed);
        buildRandomStack(random, true);
        TDialogScript::answer = TOption::lfoUseOptimizedPalette;
        const auto before = qvtest::shownPicture(*FProject);
        TLayerUtils::flattenLayersOnStackInteractive(*FProject, TFrameLayerSelection::flsVisible);
        qvtest::expectSameShownPicture(before, qvtest::shownPicture(*FProject), kSmallWidth, false,
                                       "seed " + std::to_string(seed));
        EXPECT_TRUE(stack().isGroupStructureValid()) << "seed " << seed;
        if (HasFailure()) break;
    }
}

// With an alpha channel the coverage of every pixel is kept too.
TEST_F(TShownPictureMergeTest, flattenedRandomStacksWithAlphaShowWhatTheStackShowed) {
    for (uint32_t seed = 1; seed <= 80; ++seed) {
        std::mt19937 random(seed);
        buildRandomStack(random, true, true);
        ASSERT_TRUE(FProject->isAlphaEnabled());
        TDialogScript::answer = TOption::lfoUseOptimizedPalette;
        const auto before = qvtest::shownPicture(*FProject);
        TLayerUtils::flattenLayersOnStackInteractive(*FProject, TFrameLayerSelection::flsVisible);
        // true also compares the alpha coverage.
        qvtest::expectSameShownPicture(before, qvtest::shownPicture(*FProject), kSmallWidth, true,
                                       "seed " + std::to_string(seed));
        if (HasFailure()) break;
    }
}

// Merging a random layer down onto the layer below it, which covers every
// pixel at full opacity: the whole stack shows exactly as before, coverage
// included, whatever groups, opacities, visibility and blend mode the upper
// layer has.
TEST_F(TShownPictureMergeTest, mergeDownOfRandomStacksShowsWhatTheStackShowed) {
    int32_t merged = 0;
    for (uint32_t seed = 1; seed <= 200; ++seed) {
        std::mt19937 random(seed);
        buildRandomStack(random, true);
        std::vector<int32_t> candidates;
        // Candidates are positions where a layer and the one below it both have frames.
        for (int32_t p = 0; p + 1 < stack().getCount(); ++p)
            if (stack().getLayer(p)->hasFrames() && stack().getLayer(p + 1)->hasFrames())
                candidates.push_back(p);
        if (candidates.empty()) continue;
        const int32_t position = candidates[random() % candidates.size()];
        TProjectLayer* top = stack().getLayer(position);
        TProjectLayer* below = stack().getLayer(position + 1);
        // The layer below is made to cover every pixel at full opacity, with its groups shown and
        // opaque, so nothing beneath it matters.
        below->setOpacity(100);
        below->setIsVisible(true);
        below->setTransparentColor(-1);
        below->setBlendModeId("");
        for (TProjectLayer* group : below->getAncestors()) {
            group->setOpacity(100);
            group->setIsVisible(true);
        }
        rescanPalettes();
        TDialogScript::answer =
            seed % 2 == 0 ? TOption::lfoUseOptimizedPalette : TOption::lfoUseDestinationLayerPalette;
        // With the destination's palette only the colours found there are
        // kept: the upper layer then shows colours of that palette alone.
        if (TDialogScript::answer == TOption::lfoUseDestinationLayerPalette) {
            // The top layer then uses the destination's palette at full opacity, with the plain
            // blend and opaque groups, so it shows no colour outside that palette.
            setPalette(top, *frame(below, 1).getRgbTablePtr());
            top->setOpacity(100);
            top->setBlendModeId("");
            for (TProjectLayer* group : top->getAncestors())
                group->setOpacity(100);
            rescanPalettes();
        }
        const auto before = qvtest::shownPicture(*FProject);
        const int32_t count = stack().getCount();
        TLayerUtils::mergeDown(*FProject, top);
        ASSERT_EQ(stack().getCount(), count - 1) << "seed " << seed;
        ++merged;
        qvtest::expectSameShownPicture(before, qvtest::shownPicture(*FProject), kSmallWidth, true,
                                       "seed " + std::to_string(seed));
        EXPECT_TRUE(stack().isGroupStructureValid()) << "seed " << seed;
        if (HasFailure()) break;
    }
    // More than 100 of the 200 seeds must have found a pair to merge.
    EXPECT_GT(merged, 100);
}

// A layer at 33 in a group at 50: the renderer and the flattener compose it
// at one level, 16 % of 255.
TEST_F(TShownPictureMergeTest, rendererAndFlattenerComposeAGroupMemberAtOneOpacity) {
    TProjectLayer* group = addLayer(TType::ltGroup);
    TProjectLayer* member = addLayer();
    member->setParentId(group->getId());
    group->setOpacity(50);
    member->setOpacity(33);
    member->setTransparentColor(-1);
    // The first layer is hidden, so only the member shows.
    stack().getLayer(0)->setIsVisible(false);
    // 50 % of 33 % is 16.5 %, truncated to 16; 16 * 255 / 100 = 40.
    const int32_t expectedAlpha = 16 * 255 / 100;
    TLayerFlattener flattener(FProject.get(), {group, member});
    EXPECT_EQ(flattener.calculateEffectiveLayerOpacity(member, 255), expectedAlpha);
    TBaseBitmap flattened;
    ASSERT_TRUE(flattened.resize(kWidth, kHeight));
    // Frame 1 is flattened into a bitmap of the full size, and pixel (3, 4) must carry alpha 40.
    flattener.flattenToBitmap(1, flattened);
    TPixelARGB pixel;
    flattened.getPixel(3, 4, pixel);
    EXPECT_EQ(pixel.value >> 24, uint32_t(expectedAlpha));
    const auto shown = qvtest::shownPicture(*FProject);
    // The shown picture is row by row, so (3, 4) is at 4 * 20 + 3 = 83, with the alpha in the top
    // byte.
    EXPECT_EQ(shown[0][size_t(4 * kWidth + 3)] >> 24, uint32_t(expectedAlpha));
}

} // namespace

} // namespace qvtest_project_layer_processing
