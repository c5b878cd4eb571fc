/*
 * Tests the colour edit helpers. Spin, scroll and range-bar results for RGB channels must land on
 * levels of the channel depth. The hex field is read with padding and digit rules, and the HSB and
 * HSL conversions are checked against textbook formulas and round trips through each model. The
 * picked-colours list always normalises to 24 entries and is kept in the settings store by
 * identifier, with the configuration folder pointed into a scratch folder so stored presets stay
 * inside the test.
 */
#include "colourui/apColorModelEdits.h"
#include "colourui/apPickedColors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "appframe/apSystemPresets.h"
#include "platform/apSettingsStore.h"
#include "support/qvScratchFolderTest.h"
#include "support/qvTestEnvironment.h"

using namespace qv;

namespace {

using E = TColorModelEdits;

// A channel value of n bits: the top n bits repeated downwards, as the
// colour tables widen a level to eight bits.
int levelValue(int level, int bits) {
    // Level 16 at 5 bits gives 16 * 255 / 31 = 131 (truncated). Level 17 gives 139 and level 15
    // gives 123, the values the spin and scroll examples expect.
    const int top = (1 << bits) - 1;
    return level * 255 / top;
}

int levelOf(int value, int bits) {
    // Takes the top bits back to a level: 131 >> 3 = 16, 139 >> 3 = 17 and 123 >> 3 = 15.
    return value >> (8 - bits);
}

// HSB and HSL written out from their textbook definitions, for the models'
// round trips.
void referenceHSBToRGB(int h, int s, int v, double& r, double& g, double& b) {
    // s and v are percentages. c is the chroma, hp picks the 60-degree hue sector and x is the
    // second-largest component. h = 0, s = 100, v = 100 gives c = 1 and x = 0, which is (255, 0,
    // 0).
    const double sv = s / 100.0, vv = v / 100.0;
    const double c = vv * sv;
    const double hp = h / 60.0;
    const double x = c * (1 - std::fabs(std::fmod(hp, 2.0) - 1));
    double r1 = 0, g1 = 0, b1 = 0;
    if (hp < 1)
        r1 = c, g1 = x;
    else if (hp < 2)
        r1 = x, g1 = c;
    else if (hp < 3)
        g1 = c, b1 = x;
    else if (hp < 4)
        g1 = x, b1 = c;
    else if (hp < 5)
        r1 = x, b1 = c;
    else
        r1 = c, b1 = x;
    // m lifts all three components so that the largest one equals v.
    const double m = vv - c;
    r = (r1 + m) * 255, g = (g1 + m) * 255, b = (b1 + m) * 255;
}

void referenceHSLToRGB(int h, int s, int l, double& r, double& g, double& b) {
    const double sv = s / 100.0, lv = l / 100.0;
    // Chroma peaks at l = 50 and falls to 0 at either end. h = 120, s = 100, l = 50 gives c = 1,
    // hp = 2 and x = 0, so the green sector yields (0, 255, 0).
    const double c = (1 - std::fabs(2 * lv - 1)) * sv;
    const double hp = h / 60.0;
    const double x = c * (1 - std::fabs(std::fmod(hp, 2.0) - 1));
    double r1 = 0, g1 = 0, b1 = 0;
    if (hp < 1)
        r1 = c, g1 = x;
    else if (hp < 2)
        r1 = x, g1 = c;
    else if (hp < 3)
        g1 = c, b1 = x;
    else if (hp < 4)
        g1 = x, b1 = c;
    else if (hp < 5)
        r1 = x, b1 = c;
    else
        r1 = c, b1 = x;
    // Centres the components on the lightness by subtracting half the chroma.
    const double m = lv - c / 2;
    r = (r1 + m) * 255, g = (g1 + m) * 255, b = (b1 + m) * 255;
}

} // namespace

TEST(TColorModelEdits, spinStepsMoveOneLevelOfTheChannelDepth) {
    // Moving up one from 131 at 5 bits jumps to the next level, 139, and moving down gives 123. At
    // 8 bits the typed value stands, so 141 stays 141. The ends clamp at 255 and 0.
    EXPECT_EQ(E::rgbSpinStep(131, 132, 5), 139);
    EXPECT_EQ(E::rgbSpinStep(131, 130, 5), 123);
    EXPECT_EQ(E::rgbSpinStep(131, 132, 8), 132);
    EXPECT_EQ(E::rgbSpinStep(131, 141, 8), 141);
    EXPECT_EQ(E::rgbSpinStep(255, 256, 5), 255);
    EXPECT_EQ(E::rgbSpinStep(0, -1, 5), 0);
    // Every step from a level lands on the neighbouring level, in both
    // directions and at every depth.
    for (int bits = 1; bits < 8; ++bits)
        for (int level = 0; level < (1 << bits); ++level) {
            // Checks every level at every depth below 8 bits. The step must reach the neighbouring
            // level, clamped at the ends, and rebit must leave the result unchanged because it is
            // already a value of that depth.
            const int p = levelValue(level, bits);
            const int up = E::rgbSpinStep(p, p + 1, bits);
            const int down = E::rgbSpinStep(p, p - 1, bits);
            EXPECT_EQ(levelOf(up, bits), std::min(level + 1, (1 << bits) - 1)) << bits << " " << p;
            EXPECT_EQ(levelOf(down, bits), std::max(level - 1, 0)) << bits << " " << p;
            EXPECT_EQ(TColorProcessing::rebit(up, bits), up);
            EXPECT_EQ(TColorProcessing::rebit(down, bits), down);
        }
}

TEST(TColorModelEdits, scrollStepsMoveWholeLevels) {
    using K = E::TScrollKind;
    // A line step moves one 5-bit level, just as the spin does.
    EXPECT_EQ(E::rgbScrollPosition(131, K::skLineDown, 5), 139);
    EXPECT_EQ(E::rgbScrollPosition(131, K::skLineUp, 5), 123);
    // At eight bits an arrow moves by one, never skipping a value.
    EXPECT_EQ(E::rgbScrollPosition(130, K::skLineUp, 8), 129);
    EXPECT_EQ(E::rgbScrollPosition(130, K::skLineDown, 8), 131);
    // Page steps clamp at the ends: 10 paged up gives 0, and 250 at 2 bits paged down gives the
    // top value 255.
    EXPECT_EQ(E::rgbScrollPosition(100, K::skPageDown, 8), 130);
    EXPECT_EQ(E::rgbScrollPosition(10, K::skPageUp, 8), 0);
    EXPECT_EQ(E::rgbScrollPosition(250, K::skPageDown, 2), 255);
    // Every depth, position and scroll kind, including skOther, must stay in 0..255 on a value of
    // the depth.
    for (int bits = 1; bits <= 8; ++bits)
        for (int p = 0; p < 256; ++p)
            for (K kind : {K::skLineDown, K::skLineUp, K::skPageDown, K::skPageUp, K::skOther}) {
                const int at = E::rgbScrollPosition(p, kind, bits);
                ASSERT_GE(at, 0);
                ASSERT_LE(at, 255);
                ASSERT_EQ(TColorProcessing::rebit(at, bits), at);
            }
}

TEST(TColorModelEdits, rangeBarsAndTheirClicks) {
    // A 5-bit red bar: beyond either end of the bar the channel stays at its ends.
    const int w = 200;
    // A 5-bit red bar 200 pixels wide: clicks at or beyond either end give that end's value.
    EXPECT_EQ(E::rgbRangeBarClick(-40, w, 5), 0);
    EXPECT_EQ(E::rgbRangeBarClick(0, w, 5), 0);
    EXPECT_EQ(E::rgbRangeBarClick(w + 50, w, 5), 255);
    EXPECT_EQ(E::rgbRangeBarClick(w, w, 5), 255);
    // The chroma bar shows the wider scale, its click the edit's range.
    EXPECT_EQ(E::rangeBarValue(219, 220, E::rangeBarScale(TColorEditModel::cemLCh, 1)), 145);
    EXPECT_EQ(E::rangeBarClick(219, 220, E::editMaximum(TColorEditModel::cemLCh, 1)), 140);
    EXPECT_EQ(E::rangeBarClick(500, 220, 140), 140);
    EXPECT_EQ(E::rangeBarClick(-5, 220, 359), 0);
    // Halves go to even: 100 / 8 * 1 = 12.5 gives 12, * 3 = 37.5 gives 38.
    EXPECT_EQ(E::rangeBarValue(1, 8, 100), 12);
    EXPECT_EQ(E::rangeBarValue(3, 8, 100), 38);
    // Pixel i of an RGB bar is nearest(255 / w * i) reduced to the channel depth.
    for (int width : {1, 7, 200, 513})
        for (int i = 0; i < width; ++i) {
            const int v = E::rgbRangeBarValue(i, width, 4);
            ASSERT_EQ(v, TColorProcessing::rebit(int(std::nearbyint(255.0 / width * i)), 4));
        }
}

TEST(TColorModelEdits, hexFieldReadsPaddedDigits) {
    TChannelBitDepthSettings eight, five;
    five.redBits = five.greenBits = five.blueBits = 5;
    struct TCase {
        const char* text;
        TChannelBitDepthSettings bits;
        int r, g, b;
    } cases[] = {
        {"3", eight, 48, 0, 0},           {"", eight, 0, 0, 0},       {"FF8081", five, 255, 131, 131},
        {"ff8080", eight, 255, 128, 128}, {"G1Z2x3", eight, 1, 2, 3}, {"12345678", eight, 0x12, 0x34, 0x56},
    };
    for (const TCase& c : cases) {
        const TRGBEntry colour = E::hexFieldColor(c.text, c.bits);
        EXPECT_EQ(colour.red, c.r) << c.text;
        EXPECT_EQ(colour.green, c.g) << c.text;
        EXPECT_EQ(colour.blue, c.b) << c.text;
    }
    // hexText always writes six digits, and at 8 bits reading them back gives the same colour.
    std::mt19937 random(4);
    for (int i = 0; i < 1000; ++i) {
        TRGBEntry colour;
        colour.setRGB(int(random() % 256), int(random() % 256), int(random() % 256));
        const std::string text = E::hexText(colour);
        ASSERT_EQ(text.size(), 6u);
        ASSERT_TRUE(E::hexFieldColor(text, eight).equals(colour)) << text;
    }
}

// The models' conversions agree with the textbook definitions, and a colour
// taken to a model and back stays within the model's rounding.
TEST(TColorModelEdits, modelRoundTripsAgainstTextbookConversions) {
    std::mt19937 random(17);
    for (int i = 0; i < 3000; ++i) {
        // The HSL check feeds the same third value in as lightness, and both models must stay
        // within one channel unit of the reference.
        const int h = int(random() % 360), s = int(random() % 101), v = int(random() % 101);
        double r, g, b;
        referenceHSBToRGB(h, s, v, r, g, b);
        TRGBEntry colour = E::modelToRGB(TColorEditModel::cemHSB, h, s, v);
        ASSERT_NEAR(colour.red, r, 1.0) << h << " " << s << " " << v;
        ASSERT_NEAR(colour.green, g, 1.0);
        ASSERT_NEAR(colour.blue, b, 1.0);
        referenceHSLToRGB(h, s, v, r, g, b);
        colour = E::modelToRGB(TColorEditModel::cemHSL, h, s, v);
        ASSERT_NEAR(colour.red, r, 1.0) << h << " " << s << " " << v;
        ASSERT_NEAR(colour.green, g, 1.0);
        ASSERT_NEAR(colour.blue, b, 1.0);
    }
    for (TColorEditModel model : {TColorEditModel::cemRGB, TColorEditModel::cemHSB, TColorEditModel::cemHSL,
                                  TColorEditModel::cemLCh}) {
        // RGB must come back exactly, and the other models may differ by up to 4 per channel.
        const int tolerance = model == TColorEditModel::cemRGB ? 0 : 4;
        for (int i = 0; i < 2000; ++i) {
            TRGBEntry colour;
            colour.setRGB(int(random() % 256), int(random() % 256), int(random() % 256));
            if (model == TColorEditModel::cemLCh) {
                // The conversion clamps a and b to the colour processing's
                // ranges: colours beyond them cannot come back.
                float l, a, b;
                TColorProcessing::RGB2CIELAB(colour.red, colour.green, colour.blue, l, a, b);
                // Colours whose Lab a or b fall outside these clamp ranges are skipped.
                if (a < -86.18f || a > 98.25f || b < -107.86f || b > 94.48f) continue;
            }
            int v1, v2, v3;
            E::rgbToModel(model, colour, v1, v2, v3);
            ASSERT_LE(v1, E::editMaximum(model, 0) + (model == TColorEditModel::cemLCh ? 0 : 0));
            const TRGBEntry back = E::modelToRGB(model, v1, v2, v3);
            if (model == TColorEditModel::cemLCh) {
                // Whole L, C and h degrees: the way back lands within a
                // small perceptual distance (channels near the gamut's edge
                // move far for a small Lab step).
                float l1, a1, b1, l2, a2, b2;
                TColorProcessing::RGB2CIELAB(colour.red, colour.green, colour.blue, l1, a1, b1);
                TColorProcessing::RGB2CIELAB(back.red, back.green, back.blue, l2, a2, b2);
                // LCh is judged by Lab distance, because one whole-unit step in L, C or h can move
                // channels near the gamut's edge a long way.
                ASSERT_LE(std::hypot(l1 - l2, a1 - a2, b1 - b2), 3.0)
                    << colour.red << "," << colour.green << "," << colour.blue;
                continue;
            }
            ASSERT_LE(std::max({std::abs(back.red - colour.red), std::abs(back.green - colour.green),
                                std::abs(back.blue - colour.blue)}),
                      tolerance)
                << int(model) << ": " << colour.red << "," << colour.green << "," << colour.blue;
        }
    }
}

TEST(TPickedColors, normalisesStoredLists) {
    TPickedColors picks;
    // A new list holds the defaults before any text is set.
    EXPECT_EQ(picks.entries(), TPickedColors::defaults());
    std::string thirty;
    // The text has 30 lines "000010" to "000039". Only the first 24 are kept, so entry 23 is
    // "000033".
    for (int i = 0; i < 30; ++i)
        thirty += "0000" + std::to_string(10 + i) + "\r\n";
    picks.setText(thirty);
    ASSERT_EQ(picks.entries().size(), 24u);
    EXPECT_EQ(picks.entries()[23], "000033");
    // Five lines leave 19 entries, and each is filled with "808080".
    picks.setText("111111\r\n222222\r\n333333\r\n444444\r\n555555\r\n");
    ASSERT_EQ(picks.entries().size(), 24u);
    EXPECT_EQ(picks.entries()[4], "555555");
    for (size_t i = 5; i < 24; ++i)
        EXPECT_EQ(picks.entries()[i], "808080");
    // Lone LF and CR end lines too; a text without a final break keeps its last line.
    picks.setText("A\nB\rC");
    EXPECT_EQ(picks.entries()[0], "A");
    EXPECT_EQ(picks.entries()[2], "C");
    EXPECT_EQ(picks.entries()[3], "808080");
    // Not hexadecimal: other characters count 0, only 24 bits are kept.
    picks.setText("zz12zz\r\nFFFFFFFFFFFFFFFFFFFFFF\r\n");
    EXPECT_EQ(picks.colorOf(0), TColorRGB(0x001200));
    EXPECT_EQ(picks.colorOf(1), TColorRGB(0xFFFFFF));
    EXPECT_EQ(picks.colorOf(99), TColorRGB(0xFFFFFF));
    TPickedColors copy;
    // getText written back through setText gives the same entries.
    copy.setText(picks.getText());
    EXPECT_EQ(copy.entries(), picks.entries());
}

TEST(TPickedColors, hostileTextsGiveTwentyFourEntries) {
    std::mt19937 random(99);
    for (int i = 0; i < 300; ++i) {
        // Random bytes, including NULs and roughly one newline in seven, up to 1999 characters
        // long. The list must still be exactly 24 entries of at most 24 bits each.
        std::string text(size_t(random() % 2000), '\0');
        for (char& ch : text)
            ch = char(random() % 7 == 0 ? '\n' : random() % 256);
        TPickedColors picks;
        picks.setText(text);
        ASSERT_EQ(picks.entries().size(), 24u);
        for (size_t e = 0; e < 24; ++e)
            ASSERT_LE(picks.colorOf(e).value, 0xFFFFFFu);
    }
}

class TPickedColorsStore : public qvtest::TScratchFolderTest {
protected:
    // The scratch folder is named here, and SetUp points the configuration variable into it.
    TPickedColorsStore() : TScratchFolderTest("qv-picks") {}
    void SetUp() override {
        FConfig.set((FFolder / "config").string());
        // The global settings store is reset after the variable changes, and again on tear down,
        // so no store built for another location carries over.
        TSettingsStore::resetGlobal();
    }
    void TearDown() override { TSettingsStore::resetGlobal(); }
    // Holds XDG_CONFIG_HOME for the fixture, and SetUp sets it to the scratch folder's config
    // directory.
    qvtest::TScopedEnvironmentVariable FConfig{"XDG_CONFIG_HOME"};
};

TEST_F(TPickedColorsStore, listsAreStoredByTheirIdentifier) {
    TPickedColors general, rulers;
    general.setEntry(0, "123456");
    general.store("colorEdit.picks.general");
    rulers.setEntry(0, "ABCDEF");
    rulers.store("colorEdit.picks.rulers");
    // The stored value starts with entry 0 followed by CR LF, under the given identifier in the
    // "Presets" section.
    EXPECT_EQ(readSettingsString("Presets", "colorEdit.picks.general", "").substr(0, 8), "123456\r\n");
    TPickedColors loaded;
    loaded.load("colorEdit.picks.general");
    EXPECT_EQ(loaded.entries()[0], "123456");
    // The same object loaded with another identifier takes that list's entries, so the lists do
    // not share storage.
    loaded.load("colorEdit.picks.rulers");
    EXPECT_EQ(loaded.entries()[0], "ABCDEF");
    TPickedColors fresh;
    // An identifier that was never stored loads the defaults.
    fresh.load("colorEdit.picks.keyFrames");
    EXPECT_EQ(fresh.entries(), TPickedColors::defaults());
}
