/*
 * Tests for the layer blend modes: the order, ids and titles they register with, exact-id lookup,
 * plain alpha composition when no mode matches, and each of the 21 formula modes checked against a
 * reference formula over all 65536 channel pairs. The fixture registers the global modes before
 * each test and frees them after, so every fixture test starts from a fresh manager. The
 * broken-formula and lifecycle tests use no fixture: one builds its own manager from given
 * formulas, the other expects no global manager to exist.
 */
#include "pixeldata/apBlendModes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "appframe/laLanguageManagement.h"
#include "pixeldata/apBaseBitmap.h"

using qv::TColorBlend;
using qv::TColorBlendManager;

namespace {

// Registration order the manager must keep. The first 21 ids are channel formula modes and index 5
// is multiply. Indices 21 to 24 are the hue, saturation, color and luminance modes, which are
// separate types.
const std::vector<std::string> kIds = {
    "add",    "subtract",   "subtractAndHalf", "difference", "average",    "multiply",    "divide",
    "darken", "brighten",   "hardLight",       "softLight",  "vividLight", "linearLight", "pinLight",
    "screen", "overlay",    "hardMix",         "colorDodge", "colorBurn",  "linearBurn",  "exclusion",
    "hue",    "saturation", "color",           "luminance"};

// Pairing register with free keeps global state from leaking into the non-fixture tests, which
// expect no manager at all.
class TBlendModesTest : public ::testing::Test {
protected:
    void SetUp() override { qv::registerBlendModes(); }
    void TearDown() override { qv::freeBlendModes(); }
};

// Looks up the id and casts the result to a channel formula mode. A failure naming the id is
// recorded when the id is not found or the mode is not a formula mode.
const qv::TChannelColorBlendMode& channelMode(const std::string& id) {
    auto* mode = dynamic_cast<const qv::TChannelColorBlendMode*>(qv::findLayerBlendMode(id));
    EXPECT_NE(mode, nullptr) << id;
    return *mode;
}

} // namespace

TEST_F(TBlendModesTest, registersTheModesInOrderWithTheirTitles) {
    TColorBlendManager* manager = qv::getColorBlendManager();
    ASSERT_NE(manager, nullptr);
    const auto& modes = manager->getBlendModes();
    ASSERT_EQ(modes.size(), kIds.size());
    for (size_t i = 0; i < kIds.size(); ++i) {
        EXPECT_EQ(modes[i]->getId(), kIds[i]);
        EXPECT_EQ(modes[i]->getTitle(), qv::getText("STRING_CONST.layers.blendMode." + kIds[i]));
        // Lookup by id must return the very object stored in the list, not an equal copy.
        EXPECT_EQ(manager->getTrueColorBlendMode(kIds[i]), modes[i].get());
    }
    // This title comes from the language text, so the test also depends on the loaded strings
    // giving "Multiply".
    EXPECT_EQ(modes[5]->getTitle(), "Multiply");
    EXPECT_NE(dynamic_cast<const qv::THueBlendMode*>(modes[21].get()), nullptr);
    EXPECT_NE(dynamic_cast<const qv::TSaturationBlendMode*>(modes[22].get()), nullptr);
    EXPECT_NE(dynamic_cast<const qv::TColorBlendMode*>(modes[23].get()), nullptr);
    EXPECT_NE(dynamic_cast<const qv::TLuminanceBlendMode*>(modes[24].get()), nullptr);
    // The cast to a reference throws std::bad_cast, failing the test, if any of the first 21 modes
    // is not a formula mode. Each must also have parsed without error.
    for (size_t i = 0; i < 21; ++i)
        EXPECT_EQ(dynamic_cast<const qv::TChannelColorBlendMode&>(*modes[i]).getFormulaError(), "")
            << kIds[i];
}

// Lookup is exact. Case is not folded, trailing spaces are not trimmed, and "normal" is not a
// registered id.
TEST_F(TBlendModesTest, unknownEmptyAndMiscasedIdsFindNothing) {
    for (const char* id : {"", "Multiply", "MULTIPLY", "normal", "multiply "})
        EXPECT_EQ(qv::findLayerBlendMode(id), nullptr) << id;
    EXPECT_EQ(qv::getColorBlendManager()->getTrueColorBlendMode("multiply"),
              qv::getColorBlendManager()->getBlendModes()[5].get());
}

// An id that matches nothing gives a null mode. The bitmap then composes plainly, so an opaque
// layer pixel at opacity 255 replaces the base.
TEST_F(TBlendModesTest, unknownIdComposesPlainly) {
    // An opaque pixel over an opaque base at full opacity: plain alpha
    // composition gives the pixel itself, a blend mode its own mix.
    const qv::TPixelARGB base(0xFF204060u);
    const qv::TPixelARGB over(0xFFA0B0C0u);
    auto composed = [&](const std::string& id) {
        qv::TBaseBitmap bitmap;
        EXPECT_TRUE(bitmap.resize(1, 1));
        bitmap.setPixel(0, 0, base);
        bitmap.setBlendMode(qv::findLayerBlendMode(id));
        bitmap.combinePixels(0, 0, 1, &over, 255);
        qv::TPixelARGB result;
        bitmap.getPixel(0, 0, result);
        return result.value;
    };
    for (const char* id : {"noSuchMode", "", "Multiply"})
        EXPECT_EQ(composed(id), over.value) << id;
    // Multiply: 0x20 * 0xA0 / 255 = 20.1, 0x40 * 0xB0 / 255 = 44.2, 0x60 * 0xC0 / 255 = 72.3.
    EXPECT_EQ(composed("multiply"), 0xFF142C48u);
}

namespace {

// The formula modes written out once more, from their definitions: a is the
// channel below, b the layer's, both as fractions of 255; the result is
// clamped to 0..1, scaled to 255 and rounded half away from zero.
using TChannelFormula = double (*)(double a, double b);

// Pairs an id with its reference formula. The array order must match the first 21 entries of kIds,
// which is checked in the table test.
struct TReferenceFormula {
    const char* id;
    TChannelFormula formula;
};

// Divisors are held away from 0 and 1 by 0.000001 and 0.999999. For example, colorDodge with a =
// 0.5 and b = 1 gives 0.5 / 0.000001 = 500000, which the caller clamps to 1, i.e. 255. Divide with
// b = 0 returns a unchanged.
const TReferenceFormula kReferenceFormulas[] = {
    {"add", [](double a, double b) { return a + b; }},
    {"subtract", [](double a, double b) { return a - b; }},
    {"subtractAndHalf", [](double a, double b) { return (a - b) / 2; }},
    {"difference", [](double a, double b) { return std::abs(a - b); }},
    {"average", [](double a, double b) { return (a + b) / 2; }},
    {"multiply", [](double a, double b) { return a * b; }},
    {"divide", [](double a, double b) { return b > 0 ? a / std::max(0.000001, b) : a; }},
    {"darken", [](double a, double b) { return std::min(a, b); }},
    {"brighten", [](double a, double b) { return std::max(a, b); }},
    {"hardLight", [](double a, double b) { return b <= 0.5 ? 2 * a * b : 1 - 2 * (1 - b) * (1 - a); }},
    {"softLight",
     [](double a, double b) {
         return b <= 0.5 ? (2 * b - 1) * (a - a * a) + a : (2 * b - 1) * (std::sqrt(a) - a) + a;
     }},
    {"vividLight",
     [](double a, double b) {
         return b <= 0.5 ? 1 - (1 - a) / (2 * std::max(0.000001, b)) : a / (2 * (1 - std::min(0.999999, b)));
     }},
    {"linearLight", [](double a, double b) { return a + 2 * b - 1; }},
    {"pinLight",
     [](double a, double b) {
         if (a < 2 * b - 1) return 2 * b - 1;
         if (a > 2 * b) return 2 * b;
         return a;
     }},
    {"screen", [](double a, double b) { return 1 - (1 - b) * (1 - a); }},
    {"overlay", [](double a, double b) { return a <= 0.5 ? 2 * b * a : 1 - 2 * (1 - b) * (1 - a); }},
    {"hardMix", [](double a, double b) { return a < 1 - b ? 0.0 : 1.0; }},
    {"colorDodge", [](double a, double b) { return a / (1 - std::min(0.999999, b)); }},
    {"colorBurn", [](double a, double b) { return 1 - (1 - a) / std::max(0.000001, b); }},
    {"linearBurn", [](double a, double b) { return a + b - 1; }},
    {"exclusion", [](double a, double b) { return b + a - 2 * b * a; }},
};

// Converts both channels to fractions, applies the formula, then clamps, scales and rounds. For
// example, multiply(255, 128) gives 1 * 128 / 255, which scales back to exactly 128.
int referenceChannel(TChannelFormula formula, int below, int layer) {
    const double value = formula(below / 255.0, layer / 255.0);
    return static_cast<int>(std::round(std::clamp(value, 0.0, 1.0) * 255.0));
}

} // namespace

// Every formula mode over every pair of channel values, through the table
// that composing reads and through blendChannel.
TEST_F(TBlendModesTest, everyFormulaModeMatchesItsDefinitionOverTheWholeTable) {
    // The count ties the reference list to the 21 formula modes before the loop indexes kIds with
    // it.
    ASSERT_EQ(std::size(kReferenceFormulas), size_t(21));
    for (size_t i = 0; i < std::size(kReferenceFormulas); ++i) {
        const TReferenceFormula& reference = kReferenceFormulas[i];
        ASSERT_EQ(reference.id, kIds[i]);
        const qv::TChannelColorBlendMode& mode = channelMode(reference.id);
        const uint8_t* table = mode.getChannelTable();
        ASSERT_NE(table, nullptr) << reference.id;
        int mismatches = 0;
        // The mismatch cap limits output to 5 failures per mode. The break below ends the inner
        // loop, and this loop condition then ends the outer one.
        for (int below = 0; below < 256 && mismatches < 5; ++below)
            for (int layer = 0; layer < 256; ++layer) {
                const int expected = referenceChannel(reference.formula, below, layer);
                // The table is 256 rows of 256: the row is the channel below, the column is the
                // layer's channel.
                const int fromTable = table[below * 256 + layer];
                // Both the precomputed table and the direct call must agree with the reference.
                if (fromTable != expected || mode.blendChannel(below, layer) != expected) {
                    ADD_FAILURE() << reference.id << " below " << below << " layer " << layer << ": table "
                                  << fromTable << ", expected " << expected;
                    if (++mismatches >= 5) break;
                }
            }
    }
}

// A composed pixel takes each channel from the table with the colour below
// as a and the layer's as b.
TEST_F(TBlendModesTest, composingReadsTheTableWithTheColourBelowFirst) {
    for (const TReferenceFormula& reference : kReferenceFormulas) {
        qv::TBaseBitmap bitmap;
        ASSERT_TRUE(bitmap.resize(1, 1));
        // Each channel pair differs, so a mode that read its arguments the wrong way round would
        // fail for the asymmetric formulas.
        const uint32_t below = 0xFF30C0F0u, layer = 0xFFE0501Au;
        bitmap.setPixel(0, 0, qv::TPixelARGB(below));
        bitmap.setBlendMode(qv::findLayerBlendMode(reference.id));
        const qv::TPixelARGB over(layer);
        bitmap.combinePixels(0, 0, 1, &over, 255);
        qv::TPixelARGB result;
        bitmap.getPixel(0, 0, result);
        // Both pixels are opaque, so the expected alpha stays 0xFF while each colour channel comes
        // from the reference formula.
        uint32_t expected = 0xFF000000u;
        for (int shift : {16, 8, 0})
            expected |= uint32_t(referenceChannel(reference.formula, int(below >> shift & 0xFF),
                                                  int(layer >> shift & 0xFF)))
                        << shift;
        EXPECT_EQ(result.value, expected) << reference.id;
    }
}

// Checks the clamps at the extremes. For colorDodge at b = 255, a = 0 stays 0, while a = 1 gives
// (1/255) / 0.000001 ≈ 3922, which clamps to 255. For divide, a zero layer leaves the channel
// below unchanged. For hardMix, every sampled pair must give either 0 or 255.
TEST_F(TBlendModesTest, formulaEdgeValues) {
    const auto& divide = channelMode("divide");
    for (int a : {0, 1, 100, 255})
        EXPECT_EQ(divide.blendChannel(a, 0), a);
    const auto& dodge = channelMode("colorDodge");
    EXPECT_EQ(dodge.blendChannel(0, 255), 0);
    for (int a : {1, 128, 255})
        EXPECT_EQ(dodge.blendChannel(a, 255), 255);
    const auto& hardMix = channelMode("hardMix");
    for (int a = 0; a < 256; a += 3)
        for (int b = 0; b < 256; b += 5) {
            const int v = hardMix.blendChannel(a, b);
            EXPECT_TRUE(v == 0 || v == 255);
        }
    EXPECT_EQ(channelMode("multiply").blendChannel(255, 128), 128);
    EXPECT_EQ(channelMode("add").blendChannel(200, 100), 255);
    EXPECT_EQ(channelMode("subtract").blendChannel(100, 200), 0);
    // (a - b) / 2 = 50 / 255 / 2 * 255 = 25, halves away from zero.
    EXPECT_EQ(channelMode("subtractAndHalf").blendChannel(151, 100), 26);
}

// Builds a manager from three formulas. Together with the four component modes that makes 7
// entries. A formula that fails to parse keeps its place (index 1) and its title gets "-" and the
// error appended, while the following entry keeps its normal title.
TEST(TBlendModesBroken, brokenFormulaKeepsItsEntryWithTheErrorTitle) {
    const std::array<qv::TNamedBlendFormula, 3> formulas{{
        {"add", "a + b"},
        {"divide", "a + * b"},
        {"multiply", "a * b"},
    }};
    auto manager = qv::createLayerBlendModes(formulas);
    ASSERT_EQ(manager->getBlendModes().size(), 7u);
    auto* broken = dynamic_cast<const qv::TChannelColorBlendMode*>(manager->getTrueColorBlendMode("divide"));
    ASSERT_NE(broken, nullptr);
    EXPECT_FALSE(broken->getFormulaError().empty());
    const std::string base = qv::getText("STRING_CONST.layers.blendMode.divide");
    EXPECT_EQ(broken->getTitle(), base + "-" + broken->getFormulaError());
    EXPECT_EQ(manager->getBlendModes()[2]->getTitle(), "Multiply");
    EXPECT_EQ(manager->getBlendModes()[1].get(), broken);
}

// With no registration, the global manager is null and lookups find nothing. Registering makes
// modes findable, and freeing returns the manager to null.
TEST(TBlendModesLifecycle, nothingBeforeAndAfter) {
    EXPECT_EQ(qv::getColorBlendManager(), nullptr);
    EXPECT_EQ(qv::findLayerBlendMode("multiply"), nullptr);
    qv::registerBlendModes();
    EXPECT_NE(qv::findLayerBlendMode("multiply"), nullptr);
    qv::freeBlendModes();
    EXPECT_EQ(qv::getColorBlendManager(), nullptr);
}
