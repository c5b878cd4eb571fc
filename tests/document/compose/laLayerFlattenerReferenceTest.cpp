// Merging checked against a plain per-pixel model of what a merge must give,
// over random small stacks: sizes from one pixel up, two to four layers,
// palettes that are equal or differ (with repeated colours, so that the
// nearest-colour tie rule matters), opacities 0, 50, 100 and others, hidden
// layers, transparent colours including none, with and without alpha.
//
// The model knows two ways. When the indexes can be kept (no alpha, one
// palette for every layer, full opacity everywhere, and no layer shows a
// pixel of the result's transparent index) the result shows the composed
// picture: the transparent index exactly where it is fully transparent, the
// composed colour everywhere else. Otherwise the layers
// are composed in true colour from the bottom up and every pixel mapped to
// the destination's palette: fully transparent pixels to its transparent
// colour, the others to the nearest colour that is not the transparent one.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "document/history/hiOperationHistory.h"
#include "document/history/layers/hiLayerStackState.h"
#include "document/layers/laLayerUtils.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerProcessing.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apColorProcessing.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "support/qvSettingsFolderTest.h"

namespace qvtest_layer_flattener_reference {

using namespace qv;

namespace {

using TOption = TLayerFlatteningOption;
constexpr auto kColour = TFrameContainerType::fctIndexedColor;
constexpr auto kAlpha = TFrameContainerType::fctAlpha;

// ---- The model

struct TArgb {
    int32_t a = 0, r = 0, g = 0, b = 0;
};

// a * o / 255, rounded half up (no value is a tie).
int32_t scaledAlpha(int32_t a, int32_t o) {
    return (a * o + 127) / 255;
}

// The alpha of a base a joined by a source alpha c: a + c - a * c / 255,
// rounded half up.
int32_t joinedAlpha(int32_t a, int32_t c) {
    return (255 * (a + c) - a * c + 127) / 255;
}

int32_t floorDiv256(int32_t value) {
    return value >= 0 ? value / 256 : -((-value + 255) / 256);
}

// Composes one source pixel over a base pixel with an opacity 0..255.
void composeOver(TArgb& base, const TArgb& source, int32_t opacity) {
    opacity = std::clamp(opacity, 0, 255);
    if (opacity == 0 || source.a == 0) return;
    const int32_t a = opacity < 255 ? scaledAlpha(source.a, opacity) : source.a;
    if (base.a == 0) {
        base = TArgb{a, source.r, source.g, source.b};
        return;
    }
    if (a == 255) {
        base = TArgb{255, source.r, source.g, source.b};
        return;
    }
    base.r += floorDiv256((source.r - base.r) * a);
    base.g += floorDiv256((source.g - base.g) * a);
    base.b += floorDiv256((source.b - base.b) * a);
    base.a = joinedAlpha(base.a, a);
}

// The lowest index of least perceived distance, never `skip`.
uint8_t nearestIndex(const TRGBTable8& table, const TArgb& colour, int32_t skip) {
    int32_t best = 0;
    double bestDistance = 100000;
    for (int32_t i = 0; i < 256; ++i) {
        if (i == skip) continue;
        const TRGBTableEntry& e = table[size_t(i)];
        const double d =
            TColorProcessing::getPerceivedDistance(colour.r, colour.g, colour.b, e.red, e.green, e.blue);
        if (d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return uint8_t(best);
}

// What the model needs of one layer, taken before the merge changes anything.
struct TLayerCopy {
    TProjectLayer* layer = nullptr;
    int32_t opacity = 100;
    int32_t transparent = -1;
    bool visible = true;
    bool hasAlpha = false;
    // Per frame: the indexes, the table and the alpha levels (through the
    // alpha frame's table).
    std::vector<std::vector<uint8_t>> pixels;
    std::vector<TRGBTable8> tables;
    std::vector<std::vector<uint8_t>> alphas;
};

TLayerCopy copyOf(TProjectLayer* layer) {
    TLayerCopy copy;
    copy.layer = layer;
    copy.opacity = layer->getOpacity();
    copy.transparent = layer->getTransparentColor();
    copy.visible = layer->isVisible();
    const TFramePlanes& planes = *layer->getFramePlanes();
    copy.hasAlpha = planes.getFrame(kAlpha, 1) != nullptr;
    for (int32_t f = 1; f <= planes.getFrameCount(); ++f) {
        const TFrame& colour = *planes.getFrame(kColour, f);
        copy.pixels.push_back(qvtest::allPixels(colour));
        copy.tables.push_back(*colour.getRgbTablePtr());
        std::vector<uint8_t> levels;
        if (copy.hasAlpha) {
            const TFrame& alpha = *planes.getFrame(kAlpha, f);
            for (uint8_t index : qvtest::allPixels(alpha))
                levels.push_back((*alpha.getRgbTablePtr())[index].red);
        }
        copy.alphas.push_back(levels);
    }
    return copy;
}

// The composed true-colour pixels of a frame (0-based) of a list of layers, top first.
std::vector<TArgb> composedFrame(const std::vector<TLayerCopy>& layers, size_t frame) {
    TArgb background{0, 255, 255, 255};
    const TLayerCopy& top = layers.front();
    if (top.transparent >= 0) {
        const TRGBTableEntry& e = top.tables[frame][size_t(top.transparent)];
        background = TArgb{0, e.red, e.green, e.blue};
    }
    std::vector<TArgb> pixels(top.pixels[frame].size(), background);
    for (size_t l = layers.size(); l-- > 0;) {
        const TLayerCopy& layer = layers[l];
        const int32_t opacity = 255 * layer.opacity / 100;
        for (size_t p = 0; p < pixels.size(); ++p) {
            const uint8_t index = layer.pixels[frame][p];
            const TRGBTableEntry& e = layer.tables[frame][index];
            const int32_t a =
                layer.hasAlpha ? layer.alphas[frame][p] : (int32_t(index) == layer.transparent ? 0 : 255);
            composeOver(pixels[p], TArgb{a, e.red, e.green, e.blue}, opacity);
        }
    }
    return pixels;
}

struct TExpectedFrame {
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> alphas; // empty without alpha
    TRGBTable8 table{};
};

// ---- The random stacks

enum class TPalettes { equal, allDiffer, hiddenDiffers };

struct TStackSetup {
    int32_t width = 1, height = 1, frames = 1;
    bool alpha = false;
    TPalettes palettes = TPalettes::equal;
    std::string describe() const {
        std::ostringstream text;
        text << width << "x" << height << ", " << frames << " frame(s), alpha " << alpha << ", palettes "
             << int(palettes);
        return text.str();
    }
};

// The options dialog as a script: it counts the questions and keeps the
// destination's palette.
struct TDialogAnswer {
    static inline int asked = 0;
    static bool show(TLayerFlatteningOption& option) {
        ++asked;
        option = TOption::lfoUseDestinationLayerPalette;
        return true;
    }
};

class TMergeReferenceTest : public qvtest::TSettingsFolderTest {
protected:
    void SetUp() override {
        TSettingsFolderTest::SetUp();
        createAppEventQueue();
        FFormerDialog = TProjectLayerProcessing::setFlatteningOptionsDialog(&TDialogAnswer::show);
        TDialogAnswer::asked = 0;
    }
    void TearDown() override {
        FProject.reset();
        TProjectLayerProcessing::setFlatteningOptionsDialog(FFormerDialog);
        freeAppEventQueue();
        TSettingsFolderTest::TearDown();
    }

    TProjectLayerStack& stack() { return FProject->getLayerStack(); }

    // A table drawn from a pool of a few colours, so that colours repeat.
    static TRGBTable8 pooledTable(std::mt19937& random) {
        static const int32_t poolSizes[] = {3, 8, 40, 256};
        const int32_t poolSize = poolSizes[random() % 4];
        std::vector<TRGBTableEntry> pool;
        for (int32_t i = 0; i < poolSize; ++i) {
            const uint32_t c = random();
            pool.push_back(TRGBTableEntry{uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), 0});
        }
        TRGBTable8 table{};
        for (TRGBTableEntry& entry : table)
            entry = pool[random() % pool.size()];
        return table;
    }

    // Builds a random stack of two to four animation layers, top first.
    std::vector<TProjectLayer*> buildStack(std::mt19937& random, TStackSetup& setup) {
        FProject = std::make_unique<TProject>();
        setup.width = 1 + int32_t(random() % 17);
        setup.height = 1 + int32_t(random() % 17);
        setup.frames = 1 + int32_t(random() % 2);
        setup.alpha = random() % 3 == 0;
        setup.palettes = TPalettes(random() % 3);
        EXPECT_TRUE(stack().setDimensions(TPlaneTypeSet{kColour}, setup.width, setup.height, setup.frames));
        EXPECT_TRUE(FProject->setFrameCount(setup.frames));
        if (setup.alpha) {
            EXPECT_TRUE(stack().addAlphaPlane(8));
        }
        const int32_t layerCount = 2 + int32_t(random() % 3);
        std::vector<TProjectLayer*> layers{stack().getLayer(0)};
        while (int32_t(layers.size()) < layerCount)
            layers.push_back(stack().appendLayer(TProjectLayer::TLayerType::ltMultiFrame));
        // Mostly full opacity, so that the index copy is taken often.
        const bool allOpaque = random() % 2 == 0;
        const TRGBTable8 shared = pooledTable(random);
        for (size_t l = 0; l < layers.size(); ++l) {
            TProjectLayer* layer = layers[l];
            static const int32_t opacities[] = {0, 50, 100, 100, 100, 1, 99, 37};
            layer->setOpacity(allOpaque ? 100 : opacities[random() % 8]);
            layer->setIsVisible(random() % 4 != 0);
            // Few indexes in use mostly, so that transparent pixels are common.
            static const int32_t maxIndexes[] = {2, 5, 15, 255};
            const int32_t maxIndex = maxIndexes[random() % 4];
            const int32_t transparentChoice = int32_t(random() % 4);
            layer->setTransparentColor(transparentChoice == 0   ? -1
                                       : transparentChoice == 1 ? 0
                                                                : int32_t(random() % uint32_t(maxIndex + 1)));
            TFramePlanes& planes = *layer->getFramePlanes();
            planes.setPalette(kColour, shared);
            const bool ownTable = setup.palettes == TPalettes::allDiffer ||
                                  (setup.palettes == TPalettes::hiddenDiffers && !layer->isVisible());
            if (ownTable) planes.setPalette(kColour, pooledTable(random));
            for (int32_t f = 1; f <= setup.frames; ++f) {
                TFrame& colour = *planes.getFrame(kColour, f);
                TFrame* alpha = planes.getFrame(kAlpha, f);
                for (int32_t y = 0; y < setup.height; ++y)
                    for (int32_t x = 0; x < setup.width; ++x) {
                        colour.setPixel(x, y, uint8_t(random() % uint32_t(maxIndex + 1)));
                        if (alpha) {
                            const uint32_t pick = random() % 4;
                            alpha->setPixel(x, y, uint8_t(pick == 0 ? 0 : pick == 1 ? 255 : random() % 256));
                        }
                    }
            }
        }
        stack().setLayerColorPalettesEqual(stack().scanIfLayerColorPalettesEqual());
        return layers;
    }

    // Whether every layer of the stack has one table in every frame.
    bool allTablesEqual() {
        const TRGBTable8& first =
            *stack().getLayer(0)->getFramePlanes()->getFrame(kColour, 1)->getRgbTablePtr();
        for (const auto& layer : stack().getLayers()) {
            const TFramePlanes& planes = *layer->getFramePlanes();
            for (int32_t f = 1; f <= planes.getFrameCount(); ++f)
                if (!(*planes.getFrame(kColour, f)->getRgbTablePtr() == first)) return false;
        }
        return true;
    }

    // Whether the indexes can be kept for a merge of these layers into a
    // destination with that transparent colour: no alpha, one palette, full
    // opacity, and no layer shows a pixel of the destination's transparent
    // index (the copy would hide it).
    bool keepsIndexes(const std::vector<TLayerCopy>& layers, const TStackSetup& setup,
                      int32_t destinationTransparent, const TProjectLayer* destination = nullptr) {
        if (setup.alpha || !allTablesEqual()) return false;
        if (!std::all_of(layers.begin(), layers.end(), [](const TLayerCopy& l) { return l.opacity == 100; }))
            return false;
        if (destinationTransparent < 0) return true;
        for (const TLayerCopy& layer : layers) {
            if (layer.layer == destination || layer.transparent == destinationTransparent) continue;
            for (const std::vector<uint8_t>& pixels : layer.pixels)
                if (std::find(pixels.begin(), pixels.end(), uint8_t(destinationTransparent)) != pixels.end())
                    return false;
        }
        return true;
    }

    // The index copy shows the composed picture: every pixel that is fully
    // transparent there has the result's transparent index, every other one
    // an entry of exactly its composed colour.
    static void compareShown(TProjectLayer* result, int32_t frameIndex, const std::vector<TArgb>& composed,
                             const std::string& where) {
        const TFrame& colour = *result->getFramePlanes()->getFrame(kColour, frameIndex);
        const TRGBTable8& table = *colour.getRgbTablePtr();
        const std::vector<uint8_t> pixels = qvtest::allPixels(colour);
        const int32_t transparent = result->getTransparentColor();
        for (size_t p = 0; p < pixels.size(); ++p) {
            const TArgb& shown = composed[p];
            const TRGBTableEntry& e = table[pixels[p]];
            const bool same = shown.a == 0 ? int32_t(pixels[p]) == transparent
                                           : int32_t(pixels[p]) != transparent && shown.a == 255 &&
                                                 e.red == shown.r && e.green == shown.g && e.blue == shown.b;
            if (!same) {
                ADD_FAILURE() << where << ": frame " << frameIndex << " at pixel " << p << " index "
                              << int(pixels[p]) << " (transparent " << transparent << ")";
                break;
            }
        }
    }

    // Route B: composed and mapped to a table with a transparent index.
    static TExpectedFrame mappedFrame(const std::vector<TLayerCopy>& layers, size_t frame,
                                      const TRGBTable8& table, int32_t transparent, bool alpha) {
        TExpectedFrame expected;
        expected.table = table;
        for (const TArgb& pixel : composedFrame(layers, frame)) {
            expected.pixels.push_back(transparent >= 0 && pixel.a == 0
                                          ? uint8_t(transparent)
                                          : nearestIndex(table, pixel, transparent));
            if (alpha) expected.alphas.push_back(uint8_t(pixel.a));
        }
        return expected;
    }

    static void compare(TProjectLayer* result, int32_t frameIndex, const TExpectedFrame& expected,
                        const std::string& where) {
        const TFramePlanes& planes = *result->getFramePlanes();
        const TFrame& colour = *planes.getFrame(kColour, frameIndex);
        const std::vector<uint8_t> pixels = qvtest::allPixels(colour);
        const int32_t width = colour.getWidth();
        for (size_t p = 0; p < pixels.size(); ++p)
            if (pixels[p] != expected.pixels[p]) {
                ADD_FAILURE() << where << ": frame " << frameIndex << " at " << int32_t(p) % width << ","
                              << int32_t(p) / width << " index " << int(pixels[p]) << ", expected "
                              << int(expected.pixels[p]);
                break;
            }
        EXPECT_TRUE(*colour.getRgbTablePtr() == expected.table) << where << ": table of frame " << frameIndex;
        if (!expected.alphas.empty()) {
            const TFrame* alpha = planes.getFrame(kAlpha, frameIndex);
            ASSERT_NE(alpha, nullptr) << where;
            EXPECT_EQ(qvtest::allPixels(*alpha), expected.alphas)
                << where << ": alpha of frame " << frameIndex;
        }
    }

    void countRoute(bool copyIndexes, const TStackSetup& setup) {
        ++(copyIndexes ? FIndexCopies : setup.alpha ? FTrueColourWithAlpha : FTrueColour);
    }
    // The random stacks must reach every way of merging.
    void expectEveryRouteTaken() {
        EXPECT_GT(FIndexCopies, 0);
        EXPECT_GT(FTrueColour, 0);
        EXPECT_GT(FTrueColourWithAlpha, 0);
    }

    std::unique_ptr<TProject> FProject;
    TProjectLayerProcessing::TFlatteningOptionsDialog FFormerDialog = nullptr;
    int32_t FIndexCopies = 0, FTrueColour = 0, FTrueColourWithAlpha = 0;
};

// Merge of all layers (hidden ones too) into a layer of the caller's that is
// not in the stack.
class TOffStackMergeTest : public TMergeReferenceTest {
public:
    void run(uint32_t seed) {
        std::mt19937 random(seed);
        TStackSetup setup;
        const std::vector<TProjectLayer*> layers = buildStack(random, setup);
        const std::string where = "seed " + std::to_string(seed) + " (" + setup.describe() + ")";
        std::vector<TLayerCopy> copies;
        for (TProjectLayer* layer : layers)
            copies.push_back(copyOf(layer));
        const qvtest::TStackState before = qvtest::stackState(stack());

        TProjectLayerProcessing processing(FProject.get());
        std::unique_ptr<TProjectLayer> target = processing.createTemporaryLayer(1);
        ASSERT_NE(target, nullptr) << where;
        const int32_t targetTransparent = target->getTransparentColor();
        const TRGBTable8 targetTable = *target->getFramePlanes()->getFrame(kColour, 1)->getRgbTablePtr();
        const bool copyIndexes = keepsIndexes(copies, setup, targetTransparent);
        countRoute(copyIndexes, setup);

        ASSERT_TRUE(processing.mergeLayers(layers, target.get(), 1, setup.frames, 1,
                                           {TOption::lfoUseDestinationLayerPalette}))
            << where;

        EXPECT_EQ(qvtest::stackState(stack()), before) << where;
        ASSERT_EQ(target->getFramePlanes()->getFrameCount(), setup.frames) << where;
        for (int32_t f = 1; f <= setup.frames; ++f) {
            const size_t frame = size_t(f - 1);
            if (copyIndexes) {
                compareShown(target.get(), f, composedFrame(copies, frame), where + ", index copy");
                EXPECT_TRUE(*target->getFramePlanes()->getFrame(kColour, f)->getRgbTablePtr() ==
                            copies.front().tables[frame])
                    << where;
            } else {
                compare(target.get(), f,
                        mappedFrame(copies, frame, targetTable, targetTransparent, setup.alpha),
                        where + ", true colour");
            }
        }
        if (!setup.alpha) {
            const bool allTransparent = std::all_of(copies.begin(), copies.end(),
                                                    [](const TLayerCopy& l) { return l.transparent >= 0; });
            const int32_t expectedTransparent =
                allTransparent && targetTransparent < 0 ? copies.back().transparent : targetTransparent;
            EXPECT_EQ(target->getTransparentColor(), expectedTransparent) << where;
        }
    }
};

// Flattening the visible layers on the stack: the bottom visible layer takes
// the picture, the others go.
class TFlattenVisibleTest : public TMergeReferenceTest {
public:
    void run(uint32_t seed) {
        std::mt19937 random(seed);
        TStackSetup setup;
        const std::vector<TProjectLayer*> layers = buildStack(random, setup);
        const std::string where = "seed " + std::to_string(seed) + " (" + setup.describe() + ")";
        std::vector<TLayerCopy> visible;
        for (TProjectLayer* layer : layers)
            if (layer->isVisible()) visible.push_back(copyOf(layer));
        const qvtest::TStackState before = qvtest::stackState(stack());
        const bool copyIndexes =
            visible.size() >= 2 &&
            keepsIndexes(visible, setup, visible.back().transparent, visible.back().layer);

        TLayerUtils::flattenLayersOnStackInteractive(*FProject, TFrameLayerSelection::flsVisible);

        if (visible.size() < 2) {
            EXPECT_EQ(qvtest::stackState(stack()), before) << where;
            EXPECT_EQ(TDialogAnswer::asked, 0) << where;
            return;
        }
        EXPECT_EQ(TDialogAnswer::asked, copyIndexes ? 0 : 1) << where;
        countRoute(copyIndexes, setup);
        ASSERT_EQ(stack().getCount(), int32_t(layers.size() - visible.size() + 1)) << where;
        const TLayerCopy& bottom = visible.back();
        TProjectLayer* result = bottom.layer;
        EXPECT_EQ(stack().getActiveLayer(), result) << where;
        EXPECT_EQ(result->getOpacity(), 100) << where;
        for (int32_t f = 1; f <= setup.frames; ++f) {
            const size_t frame = size_t(f - 1);
            if (copyIndexes) {
                compareShown(result, f, composedFrame(visible, frame), where + ", index copy");
                EXPECT_TRUE(*result->getFramePlanes()->getFrame(kColour, f)->getRgbTablePtr() ==
                            bottom.tables[frame])
                    << where;
            } else {
                compare(result, f,
                        mappedFrame(visible, frame, bottom.tables[0], bottom.transparent, setup.alpha),
                        where + ", true colour");
            }
        }
        if (!setup.alpha) {
            EXPECT_EQ(result->getTransparentColor(), bottom.transparent) << where;
        }

        // One undo brings the stack back as it was.
        FProject->getOperationHistory().undo(nullptr);
        const qvtest::TStackState undone = qvtest::stackState(stack());
        EXPECT_EQ(undone, before) << where << qvtest::differences(undone, before);
    }
};

// A new palette for fewer than 255 composed colours keeps every colour that
// shows: each pixel that is not fully transparent gets an entry of exactly
// its composed colour; the fully transparent ones share one index.
class TOptimizedPaletteReferenceTest : public TMergeReferenceTest {
public:
    void run(uint32_t seed) {
        std::mt19937 random(seed);
        TStackSetup setup;
        const std::vector<TProjectLayer*> layers = buildStack(random, setup);
        const std::string where = "seed " + std::to_string(seed) + " (" + setup.describe() + ")";
        std::vector<TLayerCopy> copies;
        for (TProjectLayer* layer : layers)
            copies.push_back(copyOf(layer));
        if (keepsIndexes(copies, setup, -1)) return;
        std::vector<std::vector<TArgb>> composed;
        std::set<int32_t> colours;
        for (int32_t f = 1; f <= setup.frames; ++f) {
            composed.push_back(composedFrame(copies, size_t(f - 1)));
            for (const TArgb& pixel : composed.back())
                colours.insert(pixel.r << 16 | pixel.g << 8 | pixel.b);
        }
        if (colours.size() >= 255) return;
        ++FChecked;

        TProjectLayerProcessing processing(FProject.get());
        std::unique_ptr<TProjectLayer> target = processing.createTemporaryLayer(1);
        ASSERT_NE(target, nullptr) << where;
        ASSERT_TRUE(processing.mergeLayers(layers, target.get(), 1, setup.frames, 1,
                                           {TOption::lfoUseOptimizedPalette}))
            << where;
        for (int32_t f = 1; f <= setup.frames; ++f) {
            const TFrame& frame = *target->getFramePlanes()->getFrame(kColour, f);
            const TRGBTable8& table = *frame.getRgbTablePtr();
            const std::vector<uint8_t> pixels = qvtest::allPixels(frame);
            int32_t transparentIndex = -1;
            for (size_t p = 0; p < pixels.size(); ++p) {
                const TArgb& pixel = composed[size_t(f - 1)][p];
                if (pixel.a == 0) {
                    if (transparentIndex < 0) transparentIndex = pixels[p];
                    ASSERT_EQ(pixels[p], transparentIndex) << where << ", frame " << f << ", pixel " << p;
                    continue;
                }
                const TRGBTableEntry& e = table[pixels[p]];
                ASSERT_EQ((int32_t(e.red) << 16 | int32_t(e.green) << 8 | e.blue),
                          (pixel.r << 16 | pixel.g << 8 | pixel.b))
                    << where << ", frame " << f << ", pixel " << p << " index " << int(pixels[p]);
            }
        }
    }
    int32_t FChecked = 0;
};

TEST_F(TOptimizedPaletteReferenceTest, fewColoursShowExactlyAsComposed) {
    for (uint32_t seed = 2001; seed <= 2200; ++seed) {
        SCOPED_TRACE(seed);
        run(seed);
        FProject.reset();
        if (HasFailure()) break;
    }
    EXPECT_GT(FChecked, 0);
}

// The top layer's transparent colour may be an ordinary colour of a layer
// below. The shared palette with that transparent index is kept only while
// no pixel that shows needs the transparent entry's colour; otherwise a new
// palette keeps every colour as it was.
TEST_F(TOptimizedPaletteReferenceTest, aColourShownAtTheTopLayersTransparentIndexStays) {
    struct TCase {
        uint8_t shown[4];
        bool sharedPaletteKept;
    } cases[] = {
        {{5, 6, 7, 5}, false},
        {{6, 7, 8, 6}, true},
    };
    TRGBTable8 table{};
    for (int32_t i = 0; i < 256; ++i)
        table[size_t(i)] = TRGBTableEntry{uint8_t(i), uint8_t(255 - i), uint8_t(i * 7), 0};
    for (const TCase& c : cases) {
        FProject = std::make_unique<TProject>();
        ASSERT_TRUE(stack().setDimensions(TPlaneTypeSet{kColour}, 4, 1, 1));
        TProjectLayer* top = stack().getLayer(0);
        TProjectLayer* bottom = stack().appendLayer(TProjectLayer::TLayerType::ltMultiFrame);
        for (TProjectLayer* layer : {top, bottom})
            layer->getFramePlanes()->setPalette(kColour, table);
        top->setTransparentColor(5);
        top->setOpacity(0);
        bottom->setTransparentColor(-1);
        TFrame& lower = *bottom->getFramePlanes()->getFrame(kColour, 1);
        for (int32_t x = 0; x < 4; ++x)
            lower.setPixel(x, 0, c.shown[x]);
        stack().setLayerColorPalettesEqual(stack().scanIfLayerColorPalettesEqual());
        stack().setActiveLayer(top, true);
        TProjectLayerProcessing processing(FProject.get());
        std::unique_ptr<TProjectLayer> target = processing.createTemporaryLayer(1);
        ASSERT_NE(target, nullptr);
        ASSERT_TRUE(
            processing.mergeLayers({top, bottom}, target.get(), 1, 1, 1, {TOption::lfoUseOptimizedPalette}));
        const TFrame& result = *target->getFramePlanes()->getFrame(kColour, 1);
        EXPECT_EQ(*result.getRgbTablePtr() == table, c.sharedPaletteKept) << int(c.shown[0]);
        for (int32_t x = 0; x < 4; ++x) {
            const TRGBTableEntry& e = (*result.getRgbTablePtr())[result.getPixel(x, 0)];
            const TRGBTableEntry& expected = table[c.shown[x]];
            EXPECT_TRUE(e.red == expected.red && e.green == expected.green && e.blue == expected.blue)
                << "pixel " << x << " of " << int(c.shown[0]) << ", " << int(c.shown[1]) << ", ...";
        }
    }
}

TEST_F(TOffStackMergeTest, randomStacksGiveWhatThePixelModelGives) {
    for (uint32_t seed = 1; seed <= 120; ++seed) {
        SCOPED_TRACE(seed);
        run(seed);
        FProject.reset();
        if (HasFailure()) break;
    }
    expectEveryRouteTaken();
}

TEST_F(TFlattenVisibleTest, randomStacksGiveWhatThePixelModelGives) {
    for (uint32_t seed = 1001; seed <= 1120; ++seed) {
        SCOPED_TRACE(seed);
        TDialogAnswer::asked = 0;
        run(seed);
        FProject.reset();
        if (HasFailure()) break;
    }
    expectEveryRouteTaken();
}

// ---- The model itself, on values worked out by hand

TEST(TMergeModelTest, composeOverFollowsTheWorkedValues) {
    struct TCase {
        TArgb base, source;
        int32_t opacity;
        TArgb expected;
    } cases[] = {
        // A transparent base takes the source colour with the scaled alpha.
        {{0, 1, 2, 3}, {255, 200, 100, 50}, 127, {127, 200, 100, 50}},
        // Fully opaque replaces.
        {{40, 1, 2, 3}, {255, 200, 100, 50}, 255, {255, 200, 100, 50}},
        // Half over opaque: 10 + (210 - 10) * 128 / 256 = 110; 200 + (0 - 200) * 128 / 256 = 100.
        {{255, 10, 200, 0}, {128, 210, 0, 255}, 255, {255, 110, 100, 127}},
        // Downwards the step rounds towards minus infinity: 100 - 99 * 3 / 256 -> 98.
        {{128, 100, 100, 100}, {3, 1, 1, 1}, 255, {129, 98, 98, 98}},
        // Opacity 0 and source alpha 0 change nothing.
        {{9, 9, 9, 9}, {255, 1, 1, 1}, 0, {9, 9, 9, 9}},
        {{9, 9, 9, 9}, {0, 1, 1, 1}, 255, {9, 9, 9, 9}},
        // A source alpha scaled down to 0 still colours a transparent base.
        {{0, 9, 9, 9}, {1, 1, 2, 3}, 127, {0, 1, 2, 3}},
    };
    for (const TCase& c : cases) {
        TArgb base = c.base;
        composeOver(base, c.source, c.opacity);
        EXPECT_EQ(base.a, c.expected.a);
        EXPECT_EQ(base.r, c.expected.r);
        EXPECT_EQ(base.g, c.expected.g);
        EXPECT_EQ(base.b, c.expected.b);
    }
    EXPECT_EQ(joinedAlpha(128, 128), 192);
    EXPECT_EQ(joinedAlpha(64, 192), 208);
    EXPECT_EQ(joinedAlpha(1, 1), 2);
    EXPECT_EQ(joinedAlpha(255, 7), 255);
}

} // namespace

} // namespace qvtest_layer_flattener_reference
