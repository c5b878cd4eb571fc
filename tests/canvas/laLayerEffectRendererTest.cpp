/*
 * Tests the layer effect renderers (stroke, drop shadow, index add and the external project
 * effect) in two ways: by reading and writing their settings as text, and by drawing through the
 * layer renderer. The option tests cover several things: the text helpers readBoolean and
 * readInteger, round trips of each effect's settings through a TEffectOptionList under a
 * decimal-comma locale, defaults when keys are missing, and clamping of numbers read from a file.
 * The drawing tests use a fixture with two layers over a black background. In the fixture each
 * layer's palette encodes its index in red and blue and the layer in green, so every output pixel
 * shows which index and which palette produced it. Effects are added by name to the upper layer's
 * effect stack and configured, and then the stack is drawn. The ARGB results are compared with
 * hand-worked values, with a second single-threaded render, or with a reference stroke computed in
 * the test.
 */
#include "canvas/laLayerEffectRenderer.h"

#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "canvas/apLayerRenderer.h"
#include "document/layers/laLayerEffectStack.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "fileio/fiFileAccessorManager.h"
#include "fileio/fiPaletteFileAccessor.h"
#include "pixeldata/apBaseBitmap.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "tools/framework/apBitmapBrush.h"

namespace qvtest_layer_effect_renderer {

using qv::TBaseBitmap;
using qv::TDropShadowEffectRenderer;
using qv::TEffectOptionList;
using qv::TIndexAddEffectRenderer;
using qv::TLayerEffectRenderer;
using qv::TPixelARGB;
using qv::TProject;
using qv::TProjectLayer;
using qv::TProjectLayerStack;
using qv::TRectangle;
using qv::TStrokeEffectRenderer;
using TLayerType = qv::TProjectLayer::TLayerType;

namespace {

// Plane types used to fetch frames: the indexed colour plane holds palette indices, the alpha
// plane holds per-pixel alpha.
constexpr auto kColor = qv::TFrameContainerType::fctIndexedColor;
constexpr auto kAlpha = qv::TFrameContainerType::fctAlpha;

// Frame 1 of the colour plane is the frame every renderer here draws (frameIndex = 1), so pixels
// set through this helper are the ones the effects see.
qv::TFrame& colorFrame(TProjectLayer& layer) {
    return *layer.getFramePlanes()->getFrame(kColor, 1);
}

// Returns the packed 0xAARRGGBB value. For example, index 5 on the upper layer reads as
// 0xFF0501FA: alpha FF, red 5, green 1, blue 255 - 5 = 0xFA.
uint32_t pixelAt(const TBaseBitmap& bitmap, int32_t x, int32_t y) {
    TPixelARGB p;
    bitmap.getPixel(x, y, p);
    return p.value;
}

// Sets LC_NUMERIC to a locale that writes decimal commas, when one is installed.
class TCommaLocale {
public:
    // Saves the current LC_NUMERIC name (a null name only queries it), then tries the candidates
    // in order and stops at the first one the C library accepts. If none is accepted, the locale
    // stays as it was.
    TCommaLocale() {
        FOld = std::setlocale(LC_NUMERIC, nullptr);
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "C.UTF-8"})
            if (std::setlocale(LC_NUMERIC, name) != nullptr) break;
    }
    // Restores the saved locale so that tests run after this one format numbers as before.
    ~TCommaLocale() { std::setlocale(LC_NUMERIC, FOld.c_str()); }

private:
    // Held as a std::string because the pointer setlocale returns may be overwritten by the next
    // setlocale call.
    std::string FOld;
};

} // namespace

// readBoolean(text, fallback) accepts True/False in any letter case and numbers with either a
// point or a comma as decimal mark: zero is false and any other value, including -1, is true.
TEST(TLayerEffectOptions, readingBooleansAndIntegers) {
    struct TCase {
        const char* text;
        bool expected;
    };
    for (const TCase& c :
         {TCase{"True", true}, TCase{"tRUE", true}, TCase{"False", false}, TCase{"FALSE", false},
          TCase{"-1", true}, TCase{"0", false}, TCase{"2", true}, TCase{"0.0", false}, TCase{"0,0", false},
          TCase{"0.5", true}, TCase{"0,5", true}}) {
        // The fallback passed is always the opposite of the expected result, so a pass cannot come
        // from falling back.
        EXPECT_EQ(TLayerEffectRenderer::readBoolean(c.text, !c.expected), c.expected) << c.text;
    }
    // Text that is neither a boolean word nor a whole number returns the fallback, so each case is
    // checked with both fallbacks.
    for (const char* keeps : {"", "yes", "1x", "--1", "1.2.3", "."}) {
        EXPECT_TRUE(TLayerEffectRenderer::readBoolean(keeps, true)) << keeps;
        EXPECT_FALSE(TLayerEffectRenderer::readBoolean(keeps, false)) << keeps;
    }
    EXPECT_EQ(TLayerEffectRenderer::readInteger("42", 7), 42);
    EXPECT_EQ(TLayerEffectRenderer::readInteger("-3", 7), -3);
    // Surrounding spaces are accepted: " 12 " reads as 12.
    EXPECT_EQ(TLayerEffectRenderer::readInteger(" 12 ", 7), 12);
    // Any of these returns the fallback 7: empty text, a decimal with either mark, a letter, a
    // value too large for 32 bits, or exponent notation.
    for (const char* bad : {"", "4.5", "4,5", "x", "99999999999", "1e3"})
        EXPECT_EQ(TLayerEffectRenderer::readInteger(bad, 7), 7) << bad;
}

// Each effect writes its settings under its own key prefix. The lists are read back into fresh
// renderers and written again, and the second list must equal the first key for key.
TEST(TLayerEffectOptions, everyEffectRoundTripsInAnyLocale) {
    // The locale is switched before anything is written, so any number formatting that follows the
    // locale would produce commas and break the checks below.
    TCommaLocale locale;
    TProject project;
    TProjectLayer& layer = *project.getLayerStack().getLayer(0);

    TStrokeEffectRenderer stroke(&layer, &project);
    stroke.setEnabled(true);
    stroke.size = 5;
    stroke.color = 17;
    stroke.alphaTreshold = 90;
    stroke.offsetX = -2;
    stroke.offsetY = 3;
    stroke.mode = TStrokeEffectRenderer::TMode::smBorder;
    TIndexAddEffectRenderer add(&layer, &project);
    add.addIndices = true;
    add.grouping = true;
    add.groupSize = 8;
    add.groupStart = 3;
    add.replacePalette = true;
    // The name holds a space, a comma and dots, so the round trip must keep it verbatim rather
    // than parse it as a number.
    add.paletteFileName = "/tmp/pal ette,1.5.pal";
    add.usePaletteFile = true;
    add.setRenderOnFlatten(false);
    TDropShadowEffectRenderer shadow(&layer, &project);
    shadow.displayOffset = {-4, 6};
    shadow.opacity = 55;
    shadow.color = 0x00ABCD;
    shadow.setTopLevel(true);

    TEffectOptionList options;
    stroke.writeSerializedOptions(options, "layer.0.effect.0.");
    add.writeSerializedOptions(options, "layer.0.effect.1.");
    shadow.writeSerializedOptions(options, "layer.0.effect.2.");

    // Booleans are written in two styles: "True"/"False" for enabled, renderOnFlatten and
    // skipLayerRendering, and "-1" for grouping and usePaletteFile. The stroke mode is written as
    // its enum number (smBorder is 1).
    EXPECT_EQ(options.getValue("layer.0.effect.0.enabled"), "True");
    EXPECT_EQ(options.getValue("layer.0.effect.0.mode"), "1");
    EXPECT_EQ(options.getValue("layer.0.effect.1.grouping"), "-1");
    EXPECT_EQ(options.getValue("layer.0.effect.1.usePaletteFile"), "-1");
    EXPECT_EQ(options.getValue("layer.0.effect.1.renderOnFlatten"), "False");
    // skipLayerRendering is never set above but is written as "True" for the index-add effect.
    EXPECT_EQ(options.getValue("layer.0.effect.1.skipLayerRendering"), "True");
    // The shadow colour is written as hexadecimal without leading zeros: 0x00ABCD becomes "ABCD".
    EXPECT_EQ(options.getValue("layer.0.effect.2.color"), "ABCD");
    EXPECT_EQ(options.getValue("layer.0.effect.2.displayOffset.x"), "-4");

    TStrokeEffectRenderer stroke2(&layer, &project);
    TIndexAddEffectRenderer add2(&layer, &project);
    TDropShadowEffectRenderer shadow2(&layer, &project);
    stroke2.readSerializedOptions(options, "layer.0.effect.0.");
    add2.readSerializedOptions(options, "layer.0.effect.1.");
    shadow2.readSerializedOptions(options, "layer.0.effect.2.");
    TEffectOptionList again;
    stroke2.writeSerializedOptions(again, "layer.0.effect.0.");
    add2.writeSerializedOptions(again, "layer.0.effect.1.");
    shadow2.writeSerializedOptions(again, "layer.0.effect.2.");
    // Equality of the two lists shows that every key read back is written again unchanged.
    EXPECT_EQ(again, options);
    EXPECT_EQ(stroke2.size, 5);
    EXPECT_EQ(stroke2.mode, TStrokeEffectRenderer::TMode::smBorder);
    EXPECT_EQ(add2.paletteFileName, "/tmp/pal ette,1.5.pal");
    EXPECT_EQ(shadow2.color, 0x00ABCDu);
    // The top-level flag set with setTopLevel survives the round trip.
    EXPECT_TRUE(shadow2.isTopLevel());
}

// The stroke reads nothing unless a "size" key is present. In that case it skips even the common
// keys enabled and color, which keep their defaults (off and 1).
TEST(TLayerEffectOptions, defaultsAndMissingKeys) {
    TProject project;
    TProjectLayer& layer = *project.getLayerStack().getLayer(0);
    // Without "size" a stroke reads nothing, not even the common keys.
    TStrokeEffectRenderer stroke(&layer, &project);
    TEffectOptionList options;
    options.putValue("enabled", "True");
    options.putValue("color", "9");
    stroke.readSerializedOptions(options, "");
    EXPECT_FALSE(stroke.isEnabled());
    EXPECT_EQ(stroke.color, 1);
    // Once "size" exists, all keys are read; alphaTreshold is absent and takes 255.
    options.putValue("size", "3");
    stroke.readSerializedOptions(options, "");
    EXPECT_TRUE(stroke.isEnabled());
    EXPECT_EQ(stroke.color, 9);
    EXPECT_EQ(stroke.alphaTreshold, 255);
    // A missing colour reads as black; characters that are no digits add 0.
    TDropShadowEffectRenderer shadow(&layer, &project);
    // With an empty list the shadow falls back to colour 0, opacity 100 and offset (0, 0).
    shadow.readSerializedOptions({}, "");
    EXPECT_EQ(shadow.color, 0u);
    EXPECT_EQ(shadow.opacity, 100);
    EXPECT_EQ(shadow.displayOffset, (qv::TPoint{0, 0}));
    TEffectOptionList hex;
    // The colour is read as hex digits with each non-digit counted as 0: "8x8" gives digits 8, 0,
    // 8, which is 0x808.
    hex.putValue("color", "8x8");
    shadow.readSerializedOptions(hex, "");
    EXPECT_EQ(shadow.color, 0x808u);
    // The skip flag always comes from the effect itself.
    TIndexAddEffectRenderer add(&layer, &project);
    TEffectOptionList skip;
    // The stored "False" is ignored: the index-add effect reports true whatever the file says.
    skip.putValue("skipLayerRendering", "False");
    add.readSerializedOptions(skip, "");
    EXPECT_TRUE(add.isSkipLayerRendering());
}

// calculateIndex(a, b) takes this layer's index as a and the lower index as b. Without addIndices
// it returns b, so (9, 7) gives 7.
TEST(TIndexAddEffect, indexTable) {
    TProject project;
    TIndexAddEffectRenderer add(project.getLayerStack().getLayer(0), &project);
    EXPECT_EQ(add.calculateIndex(9, 7), 7) << "without adding, the lower index";
    add.addIndices = true;
    // With addIndices and no grouping the sum wraps at 256: 100 + 200 = 300, and 300 - 256 = 44.
    EXPECT_EQ(add.calculateIndex(100, 200), 44);
    add.grouping = true;
    add.groupSize = 4;
    add.groupStart = 1;
    // With groups of 4 starting at 1, take (9, 7). The shade is max(7 - 1, 0) % 4 = 2 and the
    // group base is (9 - 1) - (9 - 1) % 4 = 8, so the result is 8 + 2 + 1 = 11. For (13, 0) the
    // shade is 0 and the base is 12, giving 13.
    EXPECT_EQ(add.calculateIndex(9, 7), 11);
    EXPECT_EQ(add.calculateIndex(0, 3), 3);
    EXPECT_EQ(add.calculateIndex(13, 0), 13);
    // The lower index picks the shade inside a group, this layer's index the group.
    for (int a = 1; a < 256; a += 4)
        for (int b = 0; b < 256; ++b) {
            const int v = add.calculateIndex(a, b);
            EXPECT_EQ((v - 1 + 256) % 4, (std::max(b - 1, 0)) % 4);
            EXPECT_EQ((v - (std::max(b - 1, 0) % 4 + 1) + 256) % 256, (a - 1) - (a - 1) % 4);
        }
    add.groupSize = 0;
    // A group size of 0 is expected to return the lower index 44 unchanged.
    EXPECT_EQ(add.calculateIndex(5, 44), 44) << "size 0 is one group of 256";
}

namespace {

// Two layers of 16 x 12 over an opaque background: the lower one and the
// upper one that carries the effect.
struct TLayerEffects : ::testing::Test {
    // The default project supplies layer 0, which becomes the lower layer.
    TProject project;
    TProjectLayerStack& stack = project.getLayerStack();
    TProjectLayer& lower = *stack.getLayer(0);
    TProjectLayer* upper = nullptr;
    TBaseBitmap out;

    void SetUp() override {
        // The stack is resized to 16 x 12 so that the whole canvas fits the out bitmap below.
        ASSERT_TRUE(stack.setDimensions(stack.getEnabledPlanes(), 16, 12, 1));
        // The inserted layer is the one drawn above lower and carries every effect in these tests.
        upper = stack.insertLayer(&lower, TLayerType::ltMultiFrame, false);
        ASSERT_NE(upper, nullptr);
        for (TProjectLayer* layer : {&lower, upper}) {
            // Index 0 is transparent on both layers, so only the pixels a test sets are drawn.
            layer->setTransparentColor(0);
            auto& table = *colorFrame(*layer).getRgbTablePtr();
            for (int i = 0; i < 256; ++i)
                table[i] =
                    qv::TRGBTableEntry{uint8_t(i), uint8_t(layer == upper ? 1 : 2), uint8_t(255 - i), 0};
            // Both frames start fully transparent, so any non-black output comes from pixels the
            // test sets or from an effect.
            colorFrame(*layer).fill(0);
        }
        // A black colour background makes uncovered pixels read as exactly 0xFF000000.
        stack.backGroundMode = qv::TLayerBackgroundMode::lbmColor;
        stack.backgroundColor = 0x000000;
        ASSERT_TRUE(out.resize(16, 12));
        // Effects on the upper layer run only while its effect stack is enabled.
        upper->getEffectStack()->setEnableEffects(true);
    }
    // A fresh renderer per call draws frame 1 of the requested area into out at the area's own
    // left and top, so out coordinates match canvas coordinates.
    void render(const TRectangle& area = TRectangle::fromValues(0, 0, 16, 12)) {
        qv::TLayerRenderer renderer(stack);
        renderer.frameIndex = 1;
        renderer.render(out, area, area.left, area.top);
    }
};

} // namespace

// The layer's own pixel at (10, 7) keeps its colour, and the shadow with its initial offset
// appears two columns right and two rows down at (12, 9).
TEST_F(TLayerEffects, dropShadowIsMovedByItsOffset) {
    auto* shadow = static_cast<TDropShadowEffectRenderer*>(
        upper->getEffectStack()->addEffectRenderer("DropShadowEffectRenderer", &project, upper));
    shadow->setEnabled(true);
    shadow->color = 0x112233;
    colorFrame(*upper).setPixel(10, 7, 5);
    render();
    EXPECT_EQ(pixelAt(out, 10, 7), 0xFF0501FAu);
    EXPECT_EQ(pixelAt(out, 12, 9), 0xFF112233u);
    int shadowPixels = 0;
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 16; ++x)
            shadowPixels += pixelAt(out, x, y) == 0xFF112233u;
    // Exactly one shadow pixel shows that the shadow copies the shape once and nothing else.
    EXPECT_EQ(shadowPixels, 1);

    // Offset (-3, 0) with a pixel in the last column: the shadow lands three
    // columns to the left, and the last three columns get none.
    colorFrame(*upper).fill(0);
    // Fills the last column with index 5 so the offset moves the shadow across the canvas.
    for (int y = 0; y < 12; ++y)
        colorFrame(*upper).setPixel(15, y, 5);
    shadow->displayOffset = {-3, 0};
    render();
    // Each source pixel in column 15 casts its shadow to column 12. Columns 13 and 14 have no
    // source three columns to their right, so they stay background.
    for (int y = 0; y < 12; ++y) {
        EXPECT_EQ(pixelAt(out, 12, y), 0xFF112233u);
        EXPECT_EQ(pixelAt(out, 13, y), 0xFF000000u);
        EXPECT_EQ(pixelAt(out, 14, y), 0xFF000000u);
    }
    // With offset (-3, 0) the required area moves its left edge by the x offset (1 - 3 = -2) and
    // keeps its size.
    EXPECT_EQ(shadow->getRequiredArea(TRectangle::fromValues(1, 1, 4, 4)),
              TRectangle::fromValues(-2, 1, 4, 4));

    // Half opacity mixes the shadow in by half.
    shadow->opacity = 50;
    // Only columns 5 to 15 are drawn, so the shadow must also be correct in a partial render.
    // Pixel (12, 0) takes its shadow from (15, 0).
    render(TRectangle::fromValues(5, 0, 11, 12));
    TPixelARGB expected(0xFF000000u);
    const TPixelARGB shadowPixel(0xFF112233u);
    // Opacity 50 becomes a weight of 50 * 255 / 100 = 127 in integer arithmetic. The black
    // background is mixed with the shadow colour at that weight to get the expected pixel.
    TBaseBitmap().combinePixels(1, &expected, &shadowPixel, 50 * 255 / 100);
    EXPECT_EQ(pixelAt(out, 12, 0), expected.value);
    EXPECT_NE(expected.value, 0xFF112233u);
}

// The lower layer has index 7 in columns 0-7 and the upper layer has index 9 in columns 4-15. They
// overlap in columns 4-7.
TEST_F(TLayerEffects, indexAddRecoloursTheLowerLayerWhereBothHavePixels) {
    auto* add = static_cast<TIndexAddEffectRenderer*>(
        upper->getEffectStack()->addEffectRenderer("IndexAddEffectRenderer", &project, upper));
    add->setEnabled(true);
    colorFrame(lower).fill(TRectangle::fromValues(0, 0, 8, 12), 7);   // lower: left half
    colorFrame(*upper).fill(TRectangle::fromValues(4, 0, 12, 12), 9); // upper: from column 4
    render();
    // Both: the lower index through the lower palette; only lower: the lower
    // layer; only upper: nothing of it.
    EXPECT_EQ(pixelAt(out, 5, 3), 0xFF0702F8u);
    EXPECT_EQ(pixelAt(out, 1, 3), 0xFF0702F8u);
    EXPECT_EQ(pixelAt(out, 10, 3), 0xFF000000u);
    add->addIndices = true;
    add->replacePalette = true;
    render();
    // With addIndices the sum 7 + 9 = 16 is looked up in the upper palette: red 0x10, green 1,
    // blue 255 - 16 = 0xEF.
    EXPECT_EQ(pixelAt(out, 5, 3), 0xFF1001EFu) << "7 + 9 through the upper palette";
    EXPECT_EQ(pixelAt(out, 10, 3), 0xFF000000u);
}

// With a palette file the sum is looked up in the file's colours; a file
// that cannot be read reports why and leaves the layer's own palette in use.
TEST_F(TLayerEffects, indexAddTakesItsColoursFromAPaletteFile) {
    // The file accessor manager is created before any palette file is saved or loaded, and freed
    // at the end of the test.
    qv::createFileAccessorManager();
    // The folder name carries the process id, so runs in parallel processes use separate folders.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("qv-index-add-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string fileName = (folder / "shades.pal").string();
    qv::TRGBTable8 shades{};
    // In the file's palette, entry i is red 255 - i, green i / 2 and blue 33. Entry 16 is
    // therefore (239, 8, 33), which is 0xEF0821.
    for (int i = 0; i < 256; ++i)
        shades[i] = qv::TRGBTableEntry{uint8_t(255 - i), uint8_t(i / 2), 33, 0};
    ASSERT_TRUE(
        qv::getFileAccessorManager()->getPaletteFileAccessor("jascpal")->saveToFile(fileName, shades));

    auto* add = static_cast<TIndexAddEffectRenderer*>(
        upper->getEffectStack()->addEffectRenderer("IndexAddEffectRenderer", &project, upper));
    add->setEnabled(true);
    colorFrame(lower).fill(TRectangle::fromValues(0, 0, 8, 12), 7);
    colorFrame(*upper).fill(TRectangle::fromValues(4, 0, 12, 12), 9);
    add->addIndices = true;
    add->replacePalette = true;
    add->usePaletteFile = true;
    add->paletteFileName = fileName;
    render();
    // A readable file leaves the error text empty.
    EXPECT_EQ(add->getError(), "");
    EXPECT_EQ(pixelAt(out, 5, 3), 0xFFEF0821u) << "entry 16 of the file";

    add->paletteFileName = (folder / "missing.pal").string();
    // Loading a missing file sets an error. The next render then uses the upper layer's palette,
    // and entry 16 reads as 0xFF1001EF as in the test above.
    add->loadPaletteFile(true);
    EXPECT_NE(add->getError(), "");
    render();
    EXPECT_EQ(pixelAt(out, 5, 3), 0xFF1001EFu) << "entry 16 of the upper layer's palette";

    std::filesystem::remove_all(folder);
    qv::freeFileAccessorManager();
}

// The canvas is enlarged to 300 x 200 so that it splits into several bands. The shadow offset (5,
// 7) crosses band edges, so each band must read pixels beyond its own rows.
TEST_F(TLayerEffects, effectsRunInEveryBandWithTheSameResult) {
    ASSERT_TRUE(stack.setDimensions(stack.getEnabledPlanes(), 300, 200, 1));
    auto* shadow = static_cast<TDropShadowEffectRenderer*>(
        upper->getEffectStack()->addEffectRenderer("DropShadowEffectRenderer", &project, upper));
    shadow->setEnabled(true);
    shadow->displayOffset = {5, 7};
    // Sparse pixels on every third row, shifted per row, with indices 1 to 20.
    for (int y = 0; y < 200; y += 3)
        for (int x = (y * 7) % 11; x < 300; x += 5)
            colorFrame(*upper).setPixel(x, y, uint8_t(1 + (x + y) % 20));
    auto renderWith = [&](int cores) {
        TBaseBitmap bitmap;
        EXPECT_TRUE(bitmap.resize(300, 200));
        qv::TLayerRenderer renderer(stack);
        renderer.frameIndex = 1;
        // Multithreading stays on even for one core. The coreCount alone changes how the area is
        // split.
        renderer.enableMultiThreading = true;
        renderer.coreCount = cores;
        renderer.render(bitmap, TRectangle::fromValues(0, 0, 300, 200), 0, 0);
        std::vector<uint32_t> pixels;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 300; ++x)
                pixels.push_back(pixelAt(bitmap, x, y));
        return pixels;
    };
    // Renders with 16 and 3 cores must match the single-core picture pixel for pixel.
    const auto one = renderWith(1);
    EXPECT_EQ(renderWith(16), one);
    EXPECT_EQ(renderWith(3), one);
}

namespace {

// Collects matches in row-major order (y, then x), which is the order the expected lists below are
// written in.
std::vector<std::pair<int, int>> pixelsOf(const TBaseBitmap& bitmap, uint32_t value) {
    std::vector<std::pair<int, int>> found;
    for (int y = 0; y < bitmap.getHeight(); ++y)
        for (int x = 0; x < bitmap.getWidth(); ++x)
            if (pixelAt(bitmap, x, y) == value) found.emplace_back(x, y);
    return found;
}

} // namespace

// The stroke colour 9 reads as 0xFF0901F6 through the upper palette. In outline mode, a single
// pixel at (5, 5) is ringed by its four direct neighbours only.
TEST_F(TLayerEffects, strokeOutlineMarksTheFourNeighbours) {
    auto* stroke = static_cast<TStrokeEffectRenderer*>(
        upper->getEffectStack()->addEffectRenderer("strokeEffectRenderer", &project, upper));
    stroke->setEnabled(true);
    stroke->color = 9;
    colorFrame(*upper).setPixel(5, 5, 3);
    render();
    const std::vector<std::pair<int, int>> expected{{5, 4}, {4, 5}, {6, 5}, {5, 6}};
    EXPECT_EQ(pixelsOf(out, 0xFF0901F6u), expected);
    EXPECT_EQ(pixelAt(out, 5, 5), 0xFF0301FCu) << "the layer's own pixel stays";
    // Offsets move the stroke; the required area grows by twice size and offset.
    stroke->offsetX = 2;
    render();
    const std::vector<std::pair<int, int>> moved{{7, 4}, {6, 5}, {8, 5}, {7, 6}};
    EXPECT_EQ(pixelsOf(out, 0xFF0901F6u), moved);
    // For area (6, 6, 2, 2) the required area is (0, 4, 14, 6). It grows by 6 columns on each side
    // with offsetX 2, and by 2 rows on each side with offsetY 0.
    EXPECT_EQ(stroke->getRequiredArea(TRectangle::fromValues(6, 6, 2, 2)),
              TRectangle::fromValues(0, 4, 14, 6));
}

// Border mode recolours the layer's own pixels that touch a transparent neighbour instead of
// drawing outside the shape.
TEST_F(TLayerEffects, strokeBorderRecoloursTheEdgeOfASquare) {
    auto* stroke = static_cast<TStrokeEffectRenderer*>(
        upper->getEffectStack()->addEffectRenderer("strokeEffectRenderer", &project, upper));
    stroke->setEnabled(true);
    stroke->color = 9;
    stroke->mode = TStrokeEffectRenderer::TMode::smBorder;
    // The 3 x 3 square has 8 edge pixels next to transparent ones. Its centre (4, 4) has only
    // filled neighbours and keeps index 3.
    colorFrame(*upper).fill(TRectangle::fromValues(3, 3, 3, 3), 3);
    // A pixel in the frame's corner: the frame edge is no transparent neighbour.
    colorFrame(*upper).fill(TRectangle::fromValues(0, 0, 2, 2), 3);
    render();
    EXPECT_EQ(pixelsOf(out, 0xFF0901F6u).size(), 8u + 3u);
    EXPECT_EQ(pixelAt(out, 4, 4), 0xFF0301FCu);
    EXPECT_EQ(pixelAt(out, 0, 0), 0xFF0301FCu);
    // No transparent colour: nothing.
    upper->setTransparentColor(-1);
    render();
    EXPECT_TRUE(pixelsOf(out, 0xFF0901F6u).empty());
}

TEST_F(TLayerEffects, strokeSkipsFramesAboveTheLimit) {
    auto* stroke = static_cast<TStrokeEffectRenderer*>(
        upper->getEffectStack()->addEffectRenderer("strokeEffectRenderer", &project, upper));
    // The limit depends on the stack size at the time of the call: 16 x 12 and 2048 x 2048 are
    // within it, while 2049 x 2048 exceeds it.
    EXPECT_FALSE(stroke->frameSizeExceedsLimit());
    ASSERT_TRUE(stack.setDimensions(stack.getEnabledPlanes(), 2048, 2048, 1));
    EXPECT_FALSE(stroke->frameSizeExceedsLimit());
    ASSERT_TRUE(stack.setDimensions(stack.getEnabledPlanes(), 2049, 2048, 1));
    EXPECT_TRUE(stroke->frameSizeExceedsLimit());
    stroke->setEnabled(true);
    stroke->color = 9;
    colorFrame(*upper).setPixel(5, 5, 3);
    // Above the limit the stroke draws nothing, even though it is enabled and the layer has a
    // pixel.
    render();
    EXPECT_TRUE(pixelsOf(out, 0xFF0901F6u).empty());
}

namespace {

// The stroke as described, written out here: for every outline (border)
// centre of the layer's own frame the circle brush of the size is stamped
// in the stroke colour with its top-left at (x - size / 2 + offset) into a
// copy of the frame, and the copy is composed over the layer's composite.
std::vector<uint8_t> referenceStroke(const qv::TFrame& frame, int32_t transparent, int32_t size,
                                     int32_t color, int32_t offsetX, int32_t offsetY, bool border) {
    // Reference implementation used to check the real stroke pixel for pixel.
    const int32_t w = frame.getWidth();
    const int32_t h = frame.getHeight();
    qv::TBitmapBrush brush;
    // The brush is a circle of the same width and height as the stroke size, painted in the stroke
    // colour.
    EXPECT_TRUE(brush.createCircle(size, size));
    brush.setColors(uint8_t(color), uint8_t(color));
    const qv::TFrame& shape = *brush.getCurrentFrame(kColor);
    std::vector<uint8_t> copy(size_t(w) * size_t(h));
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            copy[size_t(y) * size_t(w) + size_t(x)] = frame.getPixel(x, y);
    // A pixel counts as clear only when its index equals the layer's transparent colour.
    const auto clear = [&](int32_t x, int32_t y) { return frame.getPixel(x, y) == transparent; };
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            // Outline mode (border false) centres on clear pixels that have an opaque direct
            // neighbour. Border mode centres on opaque pixels that have a clear neighbour.
            // Neighbours outside the frame are never counted.
            if (clear(x, y) == border) continue;
            const bool centre =
                (x > 0 && clear(x - 1, y) == border) || (x < w - 1 && clear(x + 1, y) == border) ||
                (y > 0 && clear(x, y - 1) == border) || (y < h - 1 && clear(x, y + 1) == border);
            if (!centre) continue;
            for (int32_t by = 0; by < shape.getHeight(); ++by)
                for (int32_t bx = 0; bx < shape.getWidth(); ++bx) {
                    // Each stamp's top-left sits half the size before the centre, plus the offset.
                    // For size 5 at x = 10 with offset 0 it starts at 8.
                    const int32_t px = x - size / 2 + offsetX + bx;
                    const int32_t py = y - size / 2 + offsetY + by;
                    // Stamp pixels that fall outside the frame are dropped.
                    if (px < 0 || py < 0 || px >= w || py >= h) continue;
                    // Only brush pixels differing from the brush's transparent colour are written,
                    // so the circle's corners leave the copy untouched.
                    if (shape.getPixel(bx, by) != brush.getTransparentColor())
                        copy[size_t(py) * size_t(w) + size_t(px)] = uint8_t(color);
                }
        }
    return copy;
}

} // namespace

// Random shapes, sizes, offsets and both modes: the stroke shows exactly
// where the circle brush lands around the layer's edge.
TEST_F(TLayerEffects, strokeStampsTheCircleBrushAtEveryEdgePixel) {
    auto* stroke = static_cast<TStrokeEffectRenderer*>(
        upper->getEffectStack()->addEffectRenderer("strokeEffectRenderer", &project, upper));
    stroke->setEnabled(true);
    ASSERT_TRUE(stack.setDimensions(stack.getEnabledPlanes(), 40, 30, 1));
    ASSERT_TRUE(out.resize(40, 30));
    // A fixed seed makes the 12 rounds of shapes and settings the same on every run.
    std::mt19937 random(43);
    for (int round = 0; round < 12; ++round) {
        qv::TFrame& frame = colorFrame(*upper);
        frame.fill(0);
        for (int blob = 0; blob < 3; ++blob) {
            // Three random rectangles of up to 8 x 6 with indices 1 to 5 make shapes that touch,
            // overlap or sit at the edge.
            const int32_t left = int32_t(random() % 36), top = int32_t(random() % 26);
            frame.fill(
                TRectangle::fromValues(left, top, 1 + int32_t(random() % 8), 1 + int32_t(random() % 6)),
                uint8_t(1 + random() % 5));
        }
        // Each round draws a size of 1 to 7, colour 200 to 249, and offsets of -3 to 3 on each
        // axis; even rounds use outline mode and odd rounds use border mode.
        stroke->size = 1 + int32_t(random() % 7);
        stroke->color = 200 + int32_t(random() % 50);
        stroke->offsetX = int32_t(random() % 7) - 3;
        stroke->offsetY = int32_t(random() % 7) - 3;
        stroke->mode =
            round % 2 ? TStrokeEffectRenderer::TMode::smBorder : TStrokeEffectRenderer::TMode::smOutline;
        render(TRectangle::fromValues(0, 0, 40, 30));
        const std::vector<uint8_t> expected =
            referenceStroke(frame, 0, stroke->size, stroke->color, stroke->offsetX, stroke->offsetY,
                            stroke->mode == TStrokeEffectRenderer::TMode::smBorder);
        const auto& table = *frame.getRgbTablePtr();
        int mismatches = 0;
        for (int32_t y = 0; y < 30; ++y)
            for (int32_t x = 0; x < 40; ++x) {
                const uint8_t index = expected[size_t(y) * 40 + size_t(x)];
                // Index 0 shows the black background; every other index goes through the upper
                // palette, whose table is the one the test reads here.
                const uint32_t want = index == 0 ? 0xFF000000u
                                                 : 0xFF000000u | uint32_t(table[index].red) << 16 |
                                                       uint32_t(table[index].green) << 8 | table[index].blue;
                // Only the first three mismatches of a round are reported, to keep the failure
                // output short.
                if (pixelAt(out, x, y) != want && ++mismatches <= 3)
                    ADD_FAILURE() << "round " << round << " size " << stroke->size << " at " << x << "," << y;
            }
    }
}

// A size of 0 or less, or one far too large, read from a file, is brought
// into range: the picture is the same however the renderer splits it.
TEST_F(TLayerEffects, strokeNumbersFromAFileAreKeptInRangeAndBandsAgree) {
    // A 120 x 90 canvas with small 3 x 2 blocks gives many stroke edges across band boundaries.
    ASSERT_TRUE(stack.setDimensions(stack.getEnabledPlanes(), 120, 90, 1));
    for (int y = 0; y < 90; y += 7)
        for (int x = (y * 5) % 9; x < 120; x += 11)
            colorFrame(*upper).fill(TRectangle::fromValues(x, y, 3, 2), uint8_t(1 + (x + y) % 20));
    auto renderWith = [&](int cores) {
        TBaseBitmap bitmap;
        EXPECT_TRUE(bitmap.resize(120, 90));
        qv::TLayerRenderer renderer(stack);
        renderer.frameIndex = 1;
        // A single core renders without multithreading, giving a plain reference picture for the
        // banded renders.
        renderer.enableMultiThreading = cores > 1;
        renderer.coreCount = cores;
        renderer.render(bitmap, TRectangle::fromValues(0, 0, 120, 90), 0, 0);
        std::vector<uint32_t> pixels;
        for (int y = 0; y < 90; ++y)
            for (int x = 0; x < 120; ++x)
                pixels.push_back(pixelAt(bitmap, x, y));
        return pixels;
    };
    struct TCase {
        const char* size;
        int32_t expectedSize;
        const char* offset;
        int32_t expectedOffset;
    };
    // Each case gives the text for size and offsetX and the values expected after reading. Sizes
    // below 1 become 1, sizes above 32 become 32, and offsetX is clamped to -100 to 100.
    for (const TCase& c : {TCase{"0", 1, "0", 0}, TCase{"-5", 1, "-1000", -100},
                           TCase{"99999", 32, "4000", 100}, TCase{"3", 3, "2", 2}}) {
        // Removing all effects first leaves exactly one stroke on the layer in each round.
        upper->getEffectStack()->removeAllEffects();
        auto* stroke = static_cast<TStrokeEffectRenderer*>(
            upper->getEffectStack()->addEffectRenderer("strokeEffectRenderer", &project, upper));
        TEffectOptionList options;
        options.putValue("enabled", "True");
        options.putValue("size", c.size);
        // Colour 300 and alphaTreshold -4 are out of range and are expected to read as 255 and 0.
        // offsetY -7 is within range and is kept as is.
        options.putValue("color", "300");
        options.putValue("alphaTreshold", "-4");
        options.putValue("offsetX", c.offset);
        options.putValue("offsetY", "-7");
        stroke->readSerializedOptions(options, "");
        EXPECT_EQ(stroke->size, c.expectedSize);
        EXPECT_EQ(stroke->offsetX, c.expectedOffset);
        EXPECT_EQ(stroke->offsetY, -7);
        EXPECT_EQ(stroke->color, 255);
        EXPECT_EQ(stroke->alphaTreshold, 0);
        const auto one = renderWith(1);
        EXPECT_EQ(renderWith(3), one) << c.size;
        EXPECT_EQ(renderWith(16), one) << c.size;
    }
    // Numbers set in code out of range are drawn as the nearest in range.
    upper->getEffectStack()->removeAllEffects();
    auto* stroke = static_cast<TStrokeEffectRenderer*>(
        upper->getEffectStack()->addEffectRenderer("strokeEffectRenderer", &project, upper));
    stroke->setEnabled(true);
    // A size of -3 set directly is not clamped in the field. It must still draw the same picture
    // on 1 and 7 cores, and the same picture as size 1.
    stroke->size = -3;
    const auto clamped = renderWith(1);
    EXPECT_EQ(renderWith(7), clamped);
    stroke->size = 1;
    EXPECT_EQ(renderWith(1), clamped);
}

// With an alpha plane the stroke is painted opaque, whatever the layer's
// own alpha there.
TEST_F(TLayerEffects, strokeOnALayerWithAlphaIsOpaque) {
    // Adds an 8-bit alpha plane and makes it visible. Both layers' alpha is cleared so that only
    // the 2 x 2 block is opaque.
    ASSERT_TRUE(stack.addAlphaPlane(8));
    stack.setVisiblePlanes(qv::TPlaneTypeSet{kColor, kAlpha});
    upper->getFramePlanes()->getFrame(kAlpha, 1)->fill(0);
    lower.getFramePlanes()->getFrame(kAlpha, 1)->fill(0);
    auto* stroke = static_cast<TStrokeEffectRenderer*>(
        upper->getEffectStack()->addEffectRenderer("strokeEffectRenderer", &project, upper));
    stroke->setEnabled(true);
    stroke->color = 9;
    // With an alpha plane, pixels whose alpha is below the threshold appear to be treated as
    // transparent. The block's alpha of 255 passes 128 and the surrounding 0 does not.
    stroke->alphaTreshold = 128;
    qv::TFrame& alpha = *upper->getFramePlanes()->getFrame(kAlpha, 1);
    alpha.fill(0);
    alpha.fill(TRectangle::fromValues(5, 5, 2, 2), 255);
    colorFrame(*upper).fill(TRectangle::fromValues(5, 5, 2, 2), 3);
    render();
    // The 8 direct neighbours of the 2 x 2 block, in row-major order. Each must be fully opaque
    // stroke colour although its alpha is 0, and on failure the pixel at (5, 4) is printed in hex.
    const std::vector<std::pair<int, int>> expected{{5, 4}, {6, 4}, {4, 5}, {7, 5},
                                                    {4, 6}, {7, 6}, {5, 7}, {6, 7}};
    EXPECT_EQ(pixelsOf(out, 0xFF0901F6u), expected) << std::hex << pixelAt(out, 5, 4);
}

// Every number of every effect read from a file stays within what the
// settings panes offer: a hostile file cannot ask for a shift of two billion
// pixels or a group of minus one entries.
TEST(TLayerEffectOptions, numbersReadFromAFileAreKeptInRange) {
    // One option list is read by three effect types, and each takes only the keys it knows.
    TProject project;
    TProjectLayer& layer = *project.getLayerStack().getLayer(0);
    struct TCase {
        const char* text;
        int32_t offset, opacity, groupSize, groupStart;
    };
    // Extreme values are clamped to the expected ranges: offsets to -32000..32000, opacity to
    // 0..100, groupSize to 0..256 and groupStart to 0..255. A value of 77 lies within every range
    // and is kept.
    for (const TCase& c : {TCase{"2147483647", 32000, 100, 256, 255}, TCase{"-2147483648", -32000, 0, 0, 0},
                           TCase{"77", 77, 77, 77, 77}}) {
        TEffectOptionList options;
        for (const char* key : {"displayOffset.x", "displayOffset.y", "opacity", "groupSize", "groupStart",
                                "frameSelectionValue"})
            options.putValue(key, c.text);
        // frameSelection "offset" makes the external effect read frameSelectionValue, which is
        // clamped to the same range as the display offset.
        options.putValue("frameSelection", "offset");
        TDropShadowEffectRenderer shadow(&layer, &project);
        shadow.readSerializedOptions(options, "");
        EXPECT_EQ(shadow.displayOffset, (qv::TPoint{c.offset, c.offset})) << c.text;
        EXPECT_EQ(shadow.opacity, c.opacity) << c.text;
        TIndexAddEffectRenderer add(&layer, &project);
        add.readSerializedOptions(options, "");
        EXPECT_EQ(add.groupSize, c.groupSize) << c.text;
        EXPECT_EQ(add.groupStart, c.groupStart) << c.text;
        qv::TExternalProjectEffectRenderer external(&layer, &project);
        external.readSerializedOptions(options, "");
        EXPECT_EQ(external.displayOffset, (qv::TPoint{c.offset, c.offset})) << c.text;
        EXPECT_EQ(external.frameSelectionValue, c.offset) << c.text;
    }
}

} // namespace qvtest_layer_effect_renderer
