/*
 * Checks the layer blend mode registry that registerBlendModes builds and freeBlendModes releases.
 * The fixture runs that pair around each test, so every TEST_F starts from a fresh manager and
 * leaves none behind. The tests compare the registered ids, their order and their language-file
 * titles with kIds, check exact-match lookups, and run single channel formulas at edge values. A
 * separate manager built with createLayerBlendModes shows how a formula that fails to parse is
 * kept.
 */
#include "canvas/apBlendModes.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "appframe/laLanguageManagement.h"
#include "pixeldata/apBaseBitmap.h"

using qv::TColorBlend;
using qv::TColorBlendManager;

namespace {

// Registration order: index 5 is multiply, and the last four (21 to 24) are the hue, saturation,
// color and luminance modes, which have their own classes rather than a channel formula.
const std::vector<std::string> kIds = {
    "add",    "subtract",   "subtractAndHalf", "difference", "average",    "multiply",    "divide",
    "darken", "brighten",   "hardLight",       "softLight",  "vividLight", "linearLight", "pinLight",
    "screen", "overlay",    "hardMix",         "colorDodge", "colorBurn",  "linearBurn",  "exclusion",
    "hue",    "saturation", "color",           "luminance"};

class TBlendModesTest : public ::testing::Test {
protected:
    void SetUp() override { qv::registerBlendModes(); }
    void TearDown() override { qv::freeBlendModes(); }
};

// Casts a registered mode to the formula-based channel type so blendChannel can be called directly
// with two channel bytes.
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
        EXPECT_EQ(manager->getTrueColorBlendMode(kIds[i]), modes[i].get());
    }
    // The getText comparison above would pass with any text; this pins the resolved English title
    // of multiply.
    EXPECT_EQ(modes[5]->getTitle(), "Multiply");
    EXPECT_NE(dynamic_cast<const qv::THueBlendMode*>(modes[21].get()), nullptr);
    EXPECT_NE(dynamic_cast<const qv::TSaturationBlendMode*>(modes[22].get()), nullptr);
    EXPECT_NE(dynamic_cast<const qv::TColorBlendMode*>(modes[23].get()), nullptr);
    EXPECT_NE(dynamic_cast<const qv::TLuminanceBlendMode*>(modes[24].get()), nullptr);
    // The 21 modes before hue are formula-based; an empty error string means each formula parsed.
    for (size_t i = 0; i < 21; ++i)
        EXPECT_EQ(dynamic_cast<const qv::TChannelColorBlendMode&>(*modes[i]).getFormulaError(), "")
            << kIds[i];
}

// Lookup compares ids exactly: a different case or a trailing space misses, and no mode has the id
// normal.
TEST_F(TBlendModesTest, unknownEmptyAndMiscasedIdsFindNothing) {
    for (const char* id : {"", "Multiply", "MULTIPLY", "normal", "multiply "})
        EXPECT_EQ(qv::findLayerBlendMode(id), nullptr) << id;
    EXPECT_EQ(qv::getColorBlendManager()->getTrueColorBlendMode("multiply"),
              qv::getColorBlendManager()->getBlendModes()[5].get());
}

TEST_F(TBlendModesTest, unknownIdComposesPlainly) {
    // A bitmap with no blend mode composes as a plain alpha blend.
    qv::TBaseBitmap plain, unknown;
    ASSERT_TRUE(plain.resize(1, 1));
    ASSERT_TRUE(unknown.resize(1, 1));
    plain.setPixel(0, 0, qv::TPixelARGB(0xFF204060u));
    unknown.setPixel(0, 0, qv::TPixelARGB(0xFF204060u));
    // findLayerBlendMode gives nullptr here, so this bitmap gets a null mode and must match the
    // plain bitmap's pixel exactly.
    unknown.setBlendMode(qv::findLayerBlendMode("noSuchMode"));
    const qv::TPixelARGB over(0x80A0B0C0u);
    plain.combinePixels(0, 0, 1, &over, 200);
    unknown.combinePixels(0, 0, 1, &over, 200);
    qv::TPixelARGB a, b;
    plain.getPixel(0, 0, a);
    unknown.getPixel(0, 0, b);
    EXPECT_EQ(a.value, b.value);
}

TEST_F(TBlendModesTest, formulaEdgeValues) {
    // Divide by zero returns a unchanged; colorDodge with b = 255 gives 0 only for a = 0; hardMix,
    // sampled on a grid, gives only 0 or 255; add and subtract clamp 300 and -100 to the byte
    // range; 255 is the identity for multiply.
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

TEST(TBlendModesBroken, brokenFormulaKeepsItsEntryWithTheErrorTitle) {
    const std::array<qv::TNamedBlendFormula, 3> formulas{{
        {"add", "a + b"},
        {"divide", "a + * b"},
        {"multiply", "a * b"},
    }};
    auto manager = qv::createLayerBlendModes(formulas);
    // Three formulas plus the four non-channel modes give seven entries.
    ASSERT_EQ(manager->getBlendModes().size(), 7u);
    auto* broken = dynamic_cast<const qv::TChannelColorBlendMode*>(manager->getTrueColorBlendMode("divide"));
    ASSERT_NE(broken, nullptr);
    EXPECT_FALSE(broken->getFormulaError().empty());
    const std::string base = qv::getText("STRING_CONST.layers.blendMode.divide");
    // The broken entry keeps its place at index 1, and its title is the language text, a hyphen
    // and the parse error; the formula after it still parses and gets its plain title.
    EXPECT_EQ(broken->getTitle(), base + "-" + broken->getFormulaError());
    EXPECT_EQ(manager->getBlendModes()[2]->getTitle(), "Multiply");
    EXPECT_EQ(manager->getBlendModes()[1].get(), broken);
}

// Runs without the fixture, so it relies on every earlier TEST_F having freed the registry in
// TearDown.
TEST(TBlendModesLifecycle, nothingBeforeAndAfter) {
    EXPECT_EQ(qv::getColorBlendManager(), nullptr);
    EXPECT_EQ(qv::findLayerBlendMode("multiply"), nullptr);
    qv::registerBlendModes();
    EXPECT_NE(qv::findLayerBlendMode("multiply"), nullptr);
    qv::freeBlendModes();
    EXPECT_EQ(qv::getColorBlendManager(), nullptr);
}
