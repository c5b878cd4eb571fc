/*
 * Tests the formula-driven channel blend mode, the four colour-space modes and the manager that
 * holds modes by id. A channel mode evaluates its formula over a and b (base and overlay, each
 * scaled to 0..1) and is checked through blendChannel, both forms of getBlendValue, the error and
 * title left by a rejected formula, and whether its table counts as the rounded product. The
 * colour-space modes are checked on one known pair, on a grey base, and by their row call against
 * the packed form pixel by pixel. The manager tests cover exact-id lookup, a later mode hiding an
 * earlier one with the same id, and removal handing the id back.
 */
#include "pixeldata/apColorBlending.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace qv {
namespace {

// The formulas the layer blend modes are registered with.
const auto& kLayerFormulas = qv::cLayerBlendFormulas;
using NamedFormula = qv::TNamedBlendFormula;

TEST(TChannelColorBlendMode, multiplyTableEntries) {
    TChannelColorBlendMode mode("multiply", "Multiply", "a * b");
    EXPECT_EQ(mode.getFormulaError(), "");
    EXPECT_EQ(mode.getTitle(), "Multiply");
    EXPECT_EQ(mode.blendChannel(255, 255), 255);
    EXPECT_EQ(mode.blendChannel(255, 128), 128);
    EXPECT_EQ(mode.blendChannel(128, 255), 128);
    // 128 / 255 * 128 / 255 * 255 is 64.25, which rounds to 64.
    EXPECT_EQ(mode.blendChannel(128, 128), 64);
    for (int32_t k = 0; k < 256; ++k) {
        EXPECT_EQ(mode.blendChannel(0, k), 0) << k;
        EXPECT_EQ(mode.blendChannel(k, 0), 0) << k;
    }
    // Every entry is the rounded product.
    for (int32_t a = 0; a < 256; a += 17)
        for (int32_t b = 0; b < 256; b += 5)
            EXPECT_EQ(mode.blendChannel(a, b), std::lround(a / 255.0 * (b / 255.0) * 255.0)) << a << " " << b;
}

// Only a table that holds the rounded product in every entry says so.
TEST(TChannelColorBlendMode, onlyTheProductTableIsTakenForTheRoundedProduct) {
    // Each registered formula's full 256 by 256 table is compared with roundedChannelProduct, and
    // the flag must agree with that comparison and be set for "multiply" alone.
    for (const NamedFormula& entry : kLayerFormulas) {
        TChannelColorBlendMode mode(entry.id, entry.id, entry.formula);
        bool product = true;
        for (uint32_t a = 0; a < 256; ++a)
            for (uint32_t b = 0; b < 256; ++b)
                product = product && mode.blendChannel(int32_t(a), int32_t(b)) ==
                                         TColorBlend::roundedChannelProduct(a, b);
        EXPECT_EQ(mode.isRoundedChannelProduct(), product) << entry.id;
        EXPECT_EQ(mode.isRoundedChannelProduct(), std::string(entry.id) == "multiply") << entry.id;
    }
    // This formula differs from the product in one entry only: a > 0.999 holds only for channel
    // 255, so (255, 255) gives 0.99 * 255 = 252.45, rounded to 252 instead of 255. That single
    // entry must keep the flag off.
    TChannelColorBlendMode almost("almost", "Almost", "if(a > 0.999 && b > 0.999, 0.99, a * b)");
    EXPECT_EQ(almost.getFormulaError(), "");
    EXPECT_FALSE(almost.isRoundedChannelProduct());
}

TEST(TChannelColorBlendMode, resultsOutsideTheRangeAreLimited) {
    TChannelColorBlendMode add("add", "Add", "a + b");
    TChannelColorBlendMode subtract("subtract", "Subtract", "a - b");
    // 200 + 100 scales to 300 / 255, above 1, so the result is limited to 255; 100 - 200 is below
    // 0 and is limited to 0.
    EXPECT_EQ(add.blendChannel(200, 100), 255);
    EXPECT_EQ(subtract.blendChannel(100, 200), 0);
    EXPECT_EQ(subtract.blendChannel(200, 100), 100);
    // Division by zero gives infinity, which is limited like any other value.
    TChannelColorBlendMode infinite("inf", "Inf", "(a + 1) / 0");
    EXPECT_EQ(infinite.getFormulaError(), "");
    // (1 / 255 + 1) / 0 is positive infinity, limited to 255.
    EXPECT_EQ(infinite.blendChannel(1, 0), 255);
}

TEST(TChannelColorBlendMode, roundsHalvesAwayFromZero) {
    // 0.5 * 255 = 127.5 exactly.
    TChannelColorBlendMode half("half", "Half", "0.5");
    // The formula ignores both channels, so any pair gives this entry.
    EXPECT_EQ(half.blendChannel(3, 4), 128);
}

TEST(TChannelColorBlendMode, blendsEachChannelInBothForms) {
    TChannelColorBlendMode mode("multiply", "Multiply", "a * b");
    // The packed form writes its result into its second argument. Base r, g, b = FF, 80, 00 and
    // overlay 00, 80, FF give 0, 64 (0x40), 0, and the overlay's top byte FF is cleared.
    TColorRGB overlay(0xFF0080FFu);
    mode.getBlendValue(TColorRGB(0x00FF8000u), overlay);
    EXPECT_EQ(overlay.value, 0x00004000u);

    int32_t r = 0, g = 128, b = 255;
    // The channel form takes the base channels by value and overwrites the overlay channels: 255 *
    // 0 = 0, 128 * 128 gives 64, 0 * 255 = 0.
    mode.getBlendValue(255, 128, 0, r, g, b);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(g, 64);
    EXPECT_EQ(b, 0);

    // Base is the first operand: a - b with base 200 and overlay 50 is 150.
    TChannelColorBlendMode subtract("subtract", "Subtract", "a - b");
    // 0xC8 is 200, 0x32 is 50 and 0x96 is 150 in every channel.
    TColorRGB over(0x00323232u);
    subtract.getBlendValue(TColorRGB(0x00C8C8C8u), over);
    EXPECT_EQ(over.value, 0x00969696u);
}

TEST(TChannelColorBlendMode, channelsOutsideTheRangeDoNotLeaveTheTable) {
    TChannelColorBlendMode mode("brighten", "Brighten", "max(a, b)");
    // Arguments outside 0..255 give the results of the nearest ends: (-5, 300) acts as (0, 255)
    // and (-5, -7) as (0, 0).
    EXPECT_EQ(mode.blendChannel(-5, 300), 255);
    EXPECT_EQ(mode.blendChannel(-5, -7), 0);
}

TEST(TChannelColorBlendMode, rejectedFormulaGivesAnEmptyTableAndTheErrorInItsTitle) {
    // An unknown variable, a dangling operator, an unclosed parenthesis and an empty formula must
    // each set an error, append it to the title after "-", and leave every entry 0.
    for (const char* formula : {"a * c", "a +", "min(a, b", ""}) {
        TChannelColorBlendMode mode("broken", "Broken", formula);
        ASSERT_FALSE(mode.getFormulaError().empty()) << formula;
        EXPECT_EQ(mode.getTitle(), "Broken-" + mode.getFormulaError()) << formula;
        int32_t nonZero = 0;
        for (int32_t a = 0; a < 256; ++a)
            for (int32_t b = 0; b < 256; ++b)
                nonZero += mode.blendChannel(a, b) != 0;
        EXPECT_EQ(nonZero, 0) << formula;
    }
}

TEST(TChannelColorBlendMode, errorPartWayKeepsTheEntriesBeforeIt) {
    // The square root has no value once a passes 0.5 (from a = 128 / 255 on).
    TChannelColorBlendMode mode("partial", "Partial", "sqrt(0.5 - a) + b");
    ASSERT_FALSE(mode.getFormulaError().empty());
    EXPECT_EQ(mode.getTitle(), "Partial-" + mode.getFormulaError());
    // sqrt(0.5) * 255 is about 180.3, so 180.
    EXPECT_EQ(mode.blendChannel(0, 0), std::lround(std::sqrt(0.5) * 255.0));
    // Adding b = 1 pushes the sum past 1, which is limited to 255.
    EXPECT_EQ(mode.blendChannel(0, 255), 255);
    EXPECT_EQ(mode.blendChannel(127, 0), std::lround(std::sqrt(0.5 - 127 / 255.0) * 255.0));
    // From a = 128 on, 0.5 - a is negative, and those entries read 0 for each sampled b.
    for (int32_t a = 128; a < 256; ++a)
        for (int32_t b = 0; b < 256; b += 15)
            EXPECT_EQ(mode.blendChannel(a, b), 0) << a << " " << b;
}

TEST(TChannelColorBlendMode, layerFormulasAreAllAccepted) {
    // Every registered formula must parse, and the title stays the given title because no error is
    // appended.
    for (const NamedFormula& f : kLayerFormulas) {
        TChannelColorBlendMode mode(f.id, f.id, f.formula);
        EXPECT_EQ(mode.getFormulaError(), "") << f.id;
        EXPECT_EQ(mode.getTitle(), f.id);
    }
}

TEST(TChannelColorBlendMode, layerFormulaSpecialCases) {
    // Formulas are picked by their position in cLayerBlendFormulas, so reordering that list
    // changes which formula each name here gets.
    TChannelColorBlendMode divide("divide", "divide", kLayerFormulas[6].formula);
    TChannelColorBlendMode dodge("colorDodge", "colorDodge", kLayerFormulas[17].formula);
    TChannelColorBlendMode hardMix("hardMix", "hardMix", kLayerFormulas[16].formula);
    TChannelColorBlendMode screen("screen", "screen", kLayerFormulas[14].formula);
    for (int32_t a = 0; a < 256; ++a) {
        EXPECT_EQ(divide.blendChannel(a, 0), a);
        EXPECT_EQ(dodge.blendChannel(a, 255), a == 0 ? 0 : 255);
        for (int32_t b = 0; b < 256; ++b) {
            uint8_t mixed = hardMix.blendChannel(a, b);
            ASSERT_TRUE(mixed == 0 || mixed == 255) << a << " " << b;
        }
    }
    // (64 / 255) / (128 / 255) is 0.5, and 0.5 * 255 = 127.5 rounds to 128.
    EXPECT_EQ(divide.blendChannel(64, 128), 128);
    EXPECT_EQ(screen.blendChannel(0, 128), 128);
    EXPECT_EQ(screen.blendChannel(255, 10), 255);
}

// Runs the packed form on a copy of the overlay and returns what that copy holds afterwards.
int32_t blendPacked(const TColorBlend& mode, uint32_t base, uint32_t overlay) {
    TColorRGB result(overlay);
    mode.getBlendValue(TColorRGB(base), result);
    return static_cast<int32_t>(result.value);
}

TEST(THsbBlendModes, eachModeOnAKnownPair) {
    // Base pure red (hue 0, saturation 100, brightness 100); overlay 0x408040 (hue 120,
    // saturation 50, brightness 50).
    THueBlendMode hue("hue", "Hue");
    TSaturationBlendMode saturation("saturation", "Saturation");
    TColorBlendMode color("color", "Color");
    TLuminanceBlendMode luminance("luminance", "Luminance");
    // The overlay 0x408040 has saturation (128 - 64) * 100 / 128 = 50 and brightness 128 * 100 /
    // 255 = 50 in integers. Wherever a half channel results, 127.5 rounds to 0x80.
    EXPECT_EQ(blendPacked(hue, 0xFF0000, 0x408040), 0x00FF00);
    EXPECT_EQ(blendPacked(saturation, 0xFF0000, 0x408040), 0xFF8080);
    EXPECT_EQ(blendPacked(color, 0xFF0000, 0x408040), 0x80FF80);
    EXPECT_EQ(blendPacked(luminance, 0xFF0000, 0x408040), 0x800000);

    // The channel form gives the same, and the packed form ignores and clears the top byte.
    int32_t r = 0x40, g = 0x80, b = 0x40;
    color.getBlendValue(255, 0, 0, r, g, b);
    EXPECT_EQ(r, 0x80);
    EXPECT_EQ(g, 0xFF);
    EXPECT_EQ(b, 0x80);
    // The top bytes AA and BB are ignored, and the result's top byte is 0.
    EXPECT_EQ(blendPacked(color, 0xAAFF0000u, 0xBB408040u), 0x80FF80);
}

TEST(THsbBlendModes, hueOnGreyKeepsTheGrey) {
    THueBlendMode hue("hue", "Hue");
    // A grey base has saturation 0, so no overlay hue can change it.
    for (uint32_t overlay : {0x000000u, 0xFFFFFFu, 0xFF0000u, 0x12AB34u, 0x808080u})
        EXPECT_EQ(blendPacked(hue, 0x808080, overlay), 0x808080) << std::hex << overlay;
}

// The row call of every mode (the colour-space modes' own, the channel
// modes' through the packed form) gives what the packed form gives pixel by
// pixel: random rows with runs of one overlay colour and random top bytes,
// and channel values that tie, sit at the ends or next to them, against
// random partners.
TEST(THsbBlendModes, aRowEqualsThePackedFormPixelByPixel) {
    // The channel mode is included so that its row call, going through the packed form, is held to
    // the same results.
    std::vector<std::unique_ptr<TColorBlend>> modes;
    modes.push_back(std::make_unique<THueBlendMode>("hue", "Hue"));
    modes.push_back(std::make_unique<TSaturationBlendMode>("saturation", "Saturation"));
    modes.push_back(std::make_unique<TColorBlendMode>("color", "Color"));
    modes.push_back(std::make_unique<TLuminanceBlendMode>("luminance", "Luminance"));
    modes.push_back(std::make_unique<TChannelColorBlendMode>("multiply", "Multiply", "a * b"));
    std::mt19937 random(45103);
    std::vector<uint32_t> base, overlay;
    // Runs of 1 to 12 pixels share one random overlay colour, each with its own random base. The
    // inner loop's size check makes the row exactly count pixels long.
    auto randomRows = [&](size_t count) {
        base.clear();
        overlay.clear();
        while (base.size() < count) {
            const uint32_t o = uint32_t(random());
            for (uint32_t run = 1 + random() % 12; run > 0 && base.size() < count; --run) {
                base.push_back(uint32_t(random()));
                overlay.push_back(o);
            }
        }
    };
    // These are channel values at the ends, next to them, and at points in between. 14 cubed makes
    // 2744 edge colours.
    static const uint32_t kEdges[] = {0, 1, 2, 3, 51, 85, 127, 128, 170, 204, 252, 253, 254, 255};
    auto edgeRows = [&] {
        base.clear();
        overlay.clear();
        for (uint32_t r : kEdges)
            for (uint32_t g : kEdges)
                for (uint32_t b : kEdges) {
                    const uint32_t edge = r << 16 | g << 8 | b;
                    // Each edge colour is used eight times as base and eight times as overlay,
                    // with a random partner each time. As overlay it also carries a random top
                    // byte, giving 2744 * 16 = 43904 pixels in all.
                    for (int k = 0; k < 8; ++k) {
                        const uint32_t other = uint32_t(random());
                        base.push_back(edge);
                        overlay.push_back(other);
                        base.push_back(other);
                        overlay.push_back(edge | uint32_t(random()) << 24);
                    }
                }
    };
    for (const auto& mode : modes) {
        for (int round = 0; round < 3; ++round) {
            // Round 0 uses the edge rows, and rounds 1 and 2 use 150000 random pixels each.
            if (round == 0)
                edgeRows();
            else
                randomRows(150000);
            // Every expected value has a zero top byte, so a pixel the row call leaves unwritten
            // can never match this fill.
            std::vector<uint32_t> out(base.size(), 0xDEADBEEFu);
            // In rows of several lengths, as the renderer's areas are.
            const int32_t rowLength = 1 + int32_t(random() % 700);
            for (size_t first = 0; first < base.size(); first += size_t(rowLength)) {
                const int32_t n = int32_t(std::min<size_t>(size_t(rowLength), base.size() - first));
                mode->blendRow(base.data() + first, overlay.data() + first, out.data() + first, n);
            }
            for (size_t i = 0; i < base.size(); ++i) {
                // The expected value comes from inputs with their top bytes masked off, so the row
                // call must ignore top bytes and write 0 there.
                const uint32_t want =
                    uint32_t(blendPacked(*mode, base[i] & 0xFFFFFFu, overlay[i] & 0xFFFFFFu));
                ASSERT_EQ(out[i], want)
                    << mode->getId() << " base " << std::hex << base[i] << " overlay " << overlay[i];
            }
        }
    }
}

TEST(THsbBlendModes, titleAndIdAreKept) {
    // Id and title are stored separately, so a title may differ from the id.
    TLuminanceBlendMode luminance("luminance", "Luminosity");
    EXPECT_EQ(luminance.getId(), "luminance");
    EXPECT_EQ(luminance.getTitle(), "Luminosity");
}

TEST(TColorBlendManager, findsModesByExactId) {
    TColorBlendManager manager;
    // An empty manager finds nothing.
    EXPECT_EQ(manager.getTrueColorBlendMode("multiply"), nullptr);
    for (const NamedFormula& f : kLayerFormulas)
        manager.addBlendMode(std::make_unique<TChannelColorBlendMode>(f.id, f.id, f.formula));
    manager.addBlendMode(std::make_unique<THueBlendMode>("hue", "Hue"));
    manager.addBlendMode(std::make_unique<TSaturationBlendMode>("saturation", "Saturation"));
    manager.addBlendMode(std::make_unique<TColorBlendMode>("color", "Color"));
    manager.addBlendMode(std::make_unique<TLuminanceBlendMode>("luminance", "Luminance"));

    // 25 assumes cLayerBlendFormulas holds 21 entries, plus the four colour-space modes. Index 5
    // assumes "multiply" is the sixth formula.
    ASSERT_EQ(manager.getBlendModes().size(), 25u);
    EXPECT_EQ(manager.getTrueColorBlendMode("multiply"), manager.getBlendModes()[5].get());
    EXPECT_EQ(manager.getTrueColorBlendMode("luminance"), manager.getBlendModes()[24].get());
    // Lookup is exact: it folds no case, trims no space, and finds no empty id.
    for (const char* id : {"Multiply", "MULTIPLY", "", "multiply ", "nothing"})
        EXPECT_EQ(manager.getTrueColorBlendMode(id), nullptr) << id;
    // Every mode must be found by its own id, so no two ids in this set may collide.
    for (size_t i = 0; i < manager.getBlendModes().size(); ++i)
        EXPECT_EQ(manager.getTrueColorBlendMode(manager.getBlendModes()[i]->getId()),
                  manager.getBlendModes()[i].get());
}

TEST(TColorBlendManager, laterModeTakesOverTheIdAndRemovalKeepsTheOthersReachable) {
    TColorBlendManager manager;
    // addBlendMode keeps the mode and returns a pointer to it.
    TColorBlend* first = manager.addBlendMode(std::make_unique<THueBlendMode>("x", "First"));
    TColorBlend* second = manager.addBlendMode(std::make_unique<TSaturationBlendMode>("x", "Second"));
    TColorBlend* other = manager.addBlendMode(std::make_unique<TColorBlendMode>("y", "Other"));
    EXPECT_EQ(manager.getBlendModes().size(), 3u);
    // Both modes with id "x" stay in the list, but lookup returns the one added last.
    EXPECT_EQ(manager.getTrueColorBlendMode("x"), second);

    // Removing the hidden earlier mode leaves the later one found.
    std::unique_ptr<TColorBlend> removed = manager.removeBlendMode(first);
    EXPECT_EQ(removed.get(), first);
    EXPECT_EQ(manager.getTrueColorBlendMode("x"), second);
    EXPECT_EQ(manager.removeBlendMode(first), nullptr);

    removed = manager.removeBlendMode(second);
    EXPECT_EQ(manager.getTrueColorBlendMode("x"), nullptr);
    EXPECT_EQ(manager.getTrueColorBlendMode("y"), other);
    ASSERT_EQ(manager.getBlendModes().size(), 1u);

    // Removing the mode the id points at hands the id back to an earlier one.
    TColorBlend* again = manager.addBlendMode(std::make_unique<THueBlendMode>("y", "Again"));
    EXPECT_EQ(manager.getTrueColorBlendMode("y"), again);
    manager.removeBlendMode(again);
    EXPECT_EQ(manager.getTrueColorBlendMode("y"), other);
    // Adding nothing adds nothing and returns nullptr.
    EXPECT_EQ(manager.addBlendMode(nullptr), nullptr);
}

} // namespace
} // namespace qv
