/*
 * Exercises the colour helpers of TColorProcessing with GoogleTest: packed RGB/BGR/ARGB values,
 * HSB, HSL, CIE Lab and LCh conversions and their round trips, channel bit reduction, brightness
 * and contrast, colour distances, hue wheels, harmonies, ramps, mixing, text output and palette
 * table helpers. Expected values are worked numbers, and several are traced in the comments beside
 * them. Tests touching Lab run under fixtures derived from qvtest::TCieLabCacheTest and reach the
 * cache through getCieLabCache(). The cache tests also plant values in it, fill it past its bound,
 * or free and recreate it with freeCieLabCache and createCieLabCache.
 */
#include "pixeldata/apColorProcessing.h"

#include "support/qvCieLabCacheTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

using namespace qv;

namespace {

using CP = TColorProcessing;

// Empty subclasses of the cache fixture; they add no members and only group the TEST_F cases,
// which dereference getCieLabCache() and so need it to be non-null.
class TColorProcessingLab : public qvtest::TCieLabCacheTest {};
class TColorProcessingCache : public qvtest::TCieLabCacheTest {};
class TColorProcessingSpaces : public qvtest::TCieLabCacheTest {};

// Largest absolute difference over the three channels, e.g. (10,20,30) against (12,17,30) gives
// max(2,3,0) = 3; the round-trip tests bound this value.
int maxChannelError(int r, int g, int b, int r2, int g2, int b2) {
    return std::max({std::abs(r - r2), std::abs(g - g2), std::abs(b - b2)});
}

} // namespace

// Packed layouts: TColorRGB holds red in bits 16 to 23, so (255,128,0) is 0xFF8000, and TColorBGR
// holds red in the lowest byte, giving 0x0080FF.
TEST(TColorTypes, layoutsAndExplicitConversions) {
    EXPECT_EQ(CP::RGBToColorRGB(255, 128, 0), TColorRGB(0xFF8000));
    EXPECT_EQ(CP::RGBToColorBGR(255, 128, 0), TColorBGR(0x0080FF));
    EXPECT_EQ(CP::RGBToBGR(TColorRGB(0xFF8000)), TColorBGR(0x0080FF));
    EXPECT_EQ(CP::BGRToRGB(TColorBGR(0x0080FF)), TColorRGB(0xFF8000));
    // The highest byte is kept by the swap.
    EXPECT_EQ(CP::RGBToBGR(TColorRGB(0x12FF8000)).value, 0x120080FFu);
    EXPECT_EQ(CP::BGRToRGB(TColorBGR(0x120080FF)).value, 0x12FF8000u);
    // Channels are masked to 8 bits.
    EXPECT_EQ(CP::RGBToColorRGB(0x1FF, -1, 0x100), TColorRGB(0xFFFF00));

    // toPixelARGB replaces the top byte 0x7F with the given alpha 0x80, and toColorRGB drops it
    // again, leaving 0x102030.
    const TPixelARGB pixel = toPixelARGB(TColorRGB(0x7F102030), 0x80);
    EXPECT_EQ(pixel.value, 0x80102030u);
    EXPECT_EQ(pixel.alpha(), 0x80);
    EXPECT_EQ(toColorRGB(pixel), TColorRGB(0x102030));

    int r, g, b;
    // Both splitters write the channels through reference parameters, so the same three ints are
    // reused for both layouts.
    CP::colorBGRToRGB(TColorBGR(0x0080FF), r, g, b);
    EXPECT_EQ((std::array{r, g, b}), (std::array{255, 128, 0}));
    CP::colorRGBToRGB(TColorRGB(0xFF8000), r, g, b);
    EXPECT_EQ((std::array{r, g, b}), (std::array{255, 128, 0}));
}

// setColorRGB fills the separate red, green and blue fields, and equals compares those channels;
// one changed green is enough to make it false.
TEST(TRGBEntry, packsAndCompares) {
    TRGBEntry entry;
    entry.setColorRGB(TColorRGB(0x102030));
    EXPECT_EQ(entry.red, 0x10);
    EXPECT_EQ(entry.blue, 0x30);
    EXPECT_EQ(entry.getColorRGB(), TColorRGB(0x102030));
    TRGBEntry other;
    other.setRGB(0x10, 0x20, 0x30);
    EXPECT_TRUE(entry.equals(other));
    other.green = 0x21;
    EXPECT_FALSE(entry.equals(other));
}

// Hue is in whole degrees, and saturation and brightness in whole percent; e.g. (128,64,64) has
// max 128 and min 64, so s = 64/128 = 50% and v = 128/255 = 50.2%, which rounds to 50.
TEST(TColorProcessingHSB, knownColours) {
    struct Case {
        int r, g, b, h, s, v;
    };
    for (const Case& c : {Case{255, 0, 0, 0, 100, 100}, Case{0, 255, 0, 120, 100, 100},
                          Case{0, 0, 255, 240, 100, 100}, Case{255, 128, 0, 30, 100, 100},
                          Case{128, 64, 64, 0, 50, 50}, Case{0, 0, 0, 0, 0, 0}, Case{77, 77, 77, 0, 0, 30}}) {
        int h, s, v;
        CP::RGB2HSB(c.r, c.g, c.b, h, s, v);
        // The streamed channels name the failing case, because the loop alone would not show which
        // colour broke.
        EXPECT_EQ((std::array{h, s, v}), (std::array{c.h, c.s, c.v})) << c.r << "," << c.g << "," << c.b;
    }
    int r, g, b;
    CP::HSB2RGB(120, 100, 100, r, g, b);
    EXPECT_EQ((std::array{r, g, b}), (std::array{0, 255, 0}));
    // Hue 300 at full saturation and brightness lands in the magenta sector: red and blue are
    // full, green is zero.
    CP::HSB2RGB(300, 100, 100, r, g, b);
    EXPECT_EQ((std::array{r, g, b}), (std::array{255, 0, 255}));
}

TEST(TColorProcessingHSB, edgeCases) {
    int r, g, b;
    // A hue of 360 lies outside every sector and gives black.
    CP::HSB2RGB(360, 50, 50, r, g, b);
    EXPECT_EQ((std::array{r, g, b}), (std::array{0, 0, 0}));
    // Without saturation every hue gives the same gray.
    for (int h : {0, 90, 359, 360}) {
        CP::HSB2RGB(h, 0, 50, r, g, b);
        // 50% brightness of 255 is 127.5, and the expected 128 shows the half is rounded up.
        EXPECT_EQ((std::array{r, g, b}), (std::array{128, 128, 128})) << h;
    }
    EXPECT_EQ(CP::getRGBHue(255, 0, 1), 0); // 359.76 rounds to 360, taken modulo 360
    EXPECT_EQ(CP::getSaturation(0, 0, 0), 0);
    // Saturation is (max - min) / max: (200 - 100) / 200 = 50%, and it is 0 for black rather than
    // a division by zero.
    EXPECT_EQ(CP::getSaturation(200, 100, 100), 50);
    EXPECT_EQ(CP::getSaturation(3, 2, 2), 33); // 33.3 rounded half up
    // The spread of the channels: max 200 minus min 10.
    EXPECT_EQ(CP::getMaxMinDeltaRGB(10, 200, 30), 190);
}

// HSL lightness is (max + min) / 2 as a percent: (128 + 0) / 2 / 255 = 25.1% gives 25, and gray
// 200 gives 78.4%, so 78.
TEST(TColorProcessingHSL, knownColoursAndEdges) {
    int h, s, l;
    CP::RGB2HSL(255, 0, 0, h, s, l);
    EXPECT_EQ((std::array{h, s, l}), (std::array{0, 100, 50}));
    CP::RGB2HSL(0, 0, 128, h, s, l);
    EXPECT_EQ((std::array{h, s, l}), (std::array{240, 100, 25}));
    CP::RGB2HSL(200, 200, 200, h, s, l);
    EXPECT_EQ((std::array{h, s, l}), (std::array{0, 0, 78}));
    // A red with a little blue: HSL keeps 360, the HSB hue wraps to 0.
    CP::RGB2HSL(255, 0, 1, h, s, l);
    EXPECT_EQ(h, 360);
    EXPECT_EQ(CP::getRGBHue(255, 0, 1), 0);

    int r, g, b;
    CP::HSL2RGB(120, 100, 50, r, g, b);
    EXPECT_EQ((std::array{r, g, b}), (std::array{0, 255, 0}));
    CP::HSL2RGB(0, 0, 50, r, g, b);
    EXPECT_EQ((std::array{r, g, b}), (std::array{128, 128, 128}));
    // Lightness 25% at full saturation gives blue 0.25 * 2 * 255 = 127.5, rounded to 128 = 0x80.
    EXPECT_EQ(CP::HSLToColorRGB(240, 100, 25), TColorRGB(0x000080));
    // Out-of-range lightness is cut to 255, not wrapped.
    CP::HSL2RGB(0, 100, 110, r, g, b);
    EXPECT_EQ(r, 255);
    // So is a lightness far beyond any double-to-int range (a hostile settings value).
    for (int32_t light : {INT32_MAX, 50000000}) {
        // Both a zero and a non-zero saturation must saturate to white; with saturation 0 the
        // lightness alone decides every channel.
        CP::HSL2RGB(0, 0, light, r, g, b);
        EXPECT_EQ((std::array{r, g, b}), (std::array{255, 255, 255})) << light;
        CP::HSL2RGB(200, 40, light, r, g, b);
        EXPECT_EQ((std::array{r, g, b}), (std::array{255, 255, 255})) << light;
    }
}

// A step of 15 visits 18 values per channel (0 to 255), so 5832 colours per space.
TEST(TColorProcessingRoundTrip, hsbAndHslStayClose) {
    // Whole-percent precision costs at most a few steps per channel.
    int worstHsb = 0, worstHsl = 0;
    for (int r = 0; r < 256; r += 15)
        for (int g = 0; g < 256; g += 15)
            for (int b = 0; b < 256; b += 15) {
                int x1, x2, x3, r2, g2, b2;
                CP::RGB2HSB(r, g, b, x1, x2, x3);
                CP::HSB2RGB(x1, x2, x3, r2, g2, b2);
                worstHsb = std::max(worstHsb, maxChannelError(r, g, b, r2, g2, b2));
                CP::RGB2HSL(r, g, b, x1, x2, x3);
                CP::HSL2RGB(x1, x2, x3, r2, g2, b2);
                worstHsl = std::max(worstHsl, maxChannelError(r, g, b, r2, g2, b2));
            }
    // The bound of 3 covers both the loss from whole-degree hues and from whole-percent
    // components.
    EXPECT_LE(worstHsb, 3);
    EXPECT_LE(worstHsl, 3);
}

// The references for red are the well-known sRGB Lab coordinates; the 0.011 margin on white allows
// for the two-decimal rounding checked below.
TEST_F(TColorProcessingLab, labOfKnownColours) {
    float l, a, b;
    CP::RGB2CIELAB(255, 255, 255, l, a, b);
    EXPECT_FLOAT_EQ(l, 100.0f);
    EXPECT_NEAR(a, 0.0f, 0.011f);
    EXPECT_NEAR(b, 0.0f, 0.011f);
    CP::RGB2CIELAB(255, 0, 0, l, a, b);
    EXPECT_NEAR(l, 53.24f, 0.05f);
    EXPECT_NEAR(a, 80.09f, 0.05f);
    EXPECT_NEAR(b, 67.20f, 0.05f);
    CP::RGB2CIELAB(0, 0, 0, l, a, b);
    EXPECT_EQ((std::array{l, a, b}), (std::array{0.0f, 0.0f, 0.0f}));
    // Two decimals at most.
    CP::RGB2CIELAB(12, 150, 99, l, a, b);
    for (float v : {l, a, b})
        EXPECT_NEAR(v * 100, std::round(v * 100), 1e-3) << v;
}

// A step of 5 gives 52 values per channel, 140608 colours, and ASSERT_EQ stops at the first
// mismatch instead of flooding the log.
TEST_F(TColorProcessingLab, labRoundTripIsExact) {
    for (int r = 0; r < 256; r += 5)
        for (int g = 0; g < 256; g += 5)
            for (int b = 0; b < 256; b += 5) {
                float l, la, lb;
                int r2, g2, b2;
                CP::RGB2CIELAB(r, g, b, l, la, lb);
                CP::CIELAB2RGB(l, la, lb, r2, g2, b2);
                ASSERT_EQ((std::array{r2, g2, b2}), (std::array{r, g, b}));
            }
    // Out-of-gamut Lab values are clamped to the channel range.
    int r, g, b;
    // a = 200 and b = -200 lie far outside sRGB; only the channel range is checked, not a
    // particular colour.
    CP::CIELAB2RGB(50, 200, -200, r, g, b);
    EXPECT_TRUE(r >= 0 && r <= 255 && g >= 0 && g <= 255 && b >= 0 && b <= 255);
    // Lightness 120 is brighter than white and must clamp every channel to 255.
    CP::CIELAB2RGB(120, 0, 0, r, g, b);
    EXPECT_EQ((std::array{r, g, b}), (std::array{255, 255, 255}));
}

// LCh comes back as whole numbers: red with a = 80.09 and b = 67.20 has chroma sqrt(6414.4 +
// 4515.8) = 104.55, giving 105, and hue atan2(67.20, 80.09) = 40 degrees.
TEST_F(TColorProcessingLab, lchKnownValuesAndRoundTrip) {
    int l, c, h;
    CP::RGB2CIELCh(128, 128, 128, l, c, h);
    EXPECT_EQ(c, 0);
    CP::RGB2CIELCh(255, 0, 0, l, c, h);
    EXPECT_EQ((std::array{l, c, h}), (std::array{53, 105, 40}));
    CP::RGB2CIELCh(0, 0, 255, l, c, h);
    EXPECT_EQ(l, 32);
    EXPECT_EQ(c, 134);
    EXPECT_EQ(h, 306);

    // A colour whose a rounds to exactly 0 still has its hue (90 or 270).
    float labL, labA, labB;
    CP::RGB2CIELAB(205, 170, 25, labL, labA, labB);
    // Guards the premise, so the hue check below really covers an a of exactly zero; with positive
    // b the hue is 90.
    ASSERT_EQ(labA, 0.0f);
    CP::RGB2CIELCh(205, 170, 25, l, c, h);
    EXPECT_EQ(h, 90);

    // Whole-unit LCh stays perceptually close to the source colour.
    double worst = 0;
    for (int r = 0; r < 256; r += 15)
        for (int g = 0; g < 256; g += 15)
            for (int b = 0; b < 256; b += 15) {
                int r2, g2, b2;
                CP::RGB2CIELCh(r, g, b, l, c, h);
                CP::CIELCh2RGB(l, c, h, r2, g2, b2);
                // Closeness is measured with getPerceivedDistance, the same measure the cache
                // tests store and read back.
                worst = std::max(worst, CP::getPerceivedDistance(r, g, b, r2, g2, b2));
            }
    EXPECT_LT(worst, 1.5);
    // The LCh triple found for red above converts back to pure red.
    EXPECT_EQ(CP::CIELCh2ColorRGB(53, 105, 40), TColorRGB(0xFF0000));
}

// RGB2XXX selects the conversion by TColorSpace; for csRGB it passes the channels through as
// floats.
TEST_F(TColorProcessingSpaces, genericSpaceConversions) {
    float x1, x2, x3;
    CP::RGB2XXX(255, 128, 0, x1, x2, x3, TColorSpace::csRGB);
    EXPECT_EQ((std::array{x1, x2, x3}), (std::array{255.0f, 128.0f, 0.0f}));
    CP::RGB2XXX(255, 128, 0, x1, x2, x3, TColorSpace::csHSB);
    EXPECT_EQ((std::array{x1, x2, x3}), (std::array{30.0f, 100.0f, 100.0f}));
    CP::RGB2XXX(255, 0, 0, x1, x2, x3, TColorSpace::csHSL);
    EXPECT_EQ((std::array{x1, x2, x3}), (std::array{0.0f, 100.0f, 50.0f}));

    int r, g, b;
    // RGB components are rounded half away from zero and not clamped.
    CP::XXX2RGB(254.5f, -0.5f, 300.4f, r, g, b, TColorSpace::csRGB);
    EXPECT_EQ((std::array{r, g, b}), (std::array{255, -1, 300}));
    // HSB components are rounded too: hue 119.5 becomes 120, which is pure green.
    CP::XXX2RGB(119.5f, 100, 100, r, g, b, TColorSpace::csHSB);
    EXPECT_EQ((std::array{r, g, b}), (std::array{0, 255, 0}));
    // Lab components pass on unrounded.
    for (TColorSpace space :
         {TColorSpace::csHSB, TColorSpace::csHSL, TColorSpace::csCIELab, TColorSpace::csCIELCh}) {
        // Each space must survive the float round trip for one mid-range colour within three steps
        // per channel.
        CP::RGB2XXX(40, 120, 200, x1, x2, x3, space);
        CP::XXX2RGB(x1, x2, x3, r, g, b, space);
        EXPECT_LE(maxChannelError(40, 120, 200, r, g, b), 3) << int(space);
    }
}

TEST(TColorProcessingRebit, channelReduction) {
    // Keeps the top bits and stretches them to the full range: 200 & 0xF0 = 192, and 192 * 255 /
    // 240 = 204, while 250 keeps 240, which maps to 255.
    EXPECT_EQ(CP::rebit(200, 4), 204);
    EXPECT_EQ(CP::rebit(250, 4), 255);
    EXPECT_EQ(CP::rebit(255, 1), 255);
    // One bit splits at 128: 127 keeps no bits and becomes 0, and 128 becomes 255.
    EXPECT_EQ(CP::rebit(127, 1), 0);
    EXPECT_EQ(CP::rebit(128, 1), 255);
    for (int x : {0, 1, 77, 200, 255}) {
        EXPECT_EQ(CP::rebit(x, 8), x);
        // Both 8 bits and 0 bits leave the channel unchanged.
        EXPECT_EQ(CP::rebit(x, 0), x);
    }
    // Every 3-bit result is one of the eight evenly spread levels.
    for (int x = 0; x < 256; ++x)
        EXPECT_EQ(CP::rebit(x, 3), (x & 0xE0) * 255 / 0xE0) << x;

    int r, g, b;
    // Per-channel depths: red at 1 bit turns 200 into 255, green at 2 bits keeps 150 & 0xC0 = 128,
    // then 128 * 255 / 192 = 170, and blue at 8 bits stays 200.
    CP::rebit(1, 2, 8, 200, 150, 200, r, g, b);
    EXPECT_EQ((std::array{r, g, b}), (std::array{255, 170, 200}));

    // The step is 2 to the power of (8 - bits): 1 for 8 bits, 16 for 4 bits and 256 for 0 bits.
    EXPECT_EQ(CP::getChannelBitStepSize(8), 1);
    EXPECT_EQ(CP::getChannelBitStepSize(4), 16);
    EXPECT_EQ(CP::getChannelBitStepSize(0), 256);
}

TEST(TColorProcessingBrightness, perceivedBrightnessContrastAndBrighten) {
    // The pure red, green and blue values 125, 212 and 66 add up to more than 255, so the channels
    // are not combined as a plain weighted sum.
    EXPECT_EQ(CP::getPerceivedBrightness(255, 255, 255), 255);
    EXPECT_EQ(CP::getPerceivedBrightness(0, 0, 0), 0);
    EXPECT_EQ(CP::getPerceivedBrightness(255, 0, 0), 125);
    EXPECT_EQ(CP::getPerceivedBrightness(0, 255, 0), 212);
    // The Windows value holds red in its lowest byte.
    EXPECT_EQ(CP::getPerceivedBrightness(TColorBGR(0x0000FF)), 125);
    EXPECT_EQ(CP::getPerceivedBrightness(TColorBGR(0xFF0000)), 66);

    // A contrast of 0 must leave every channel as it is, including both ends of the range.
    for (int c : {0, 50, 128, 255})
        EXPECT_EQ(CP::contrastChannel(c, 0), c);
    // Full contrast pushes channels away from 128 until they clip, and full negative contrast
    // collapses them onto 128.
    EXPECT_EQ(CP::contrastChannel(200, 255), 255);
    EXPECT_EQ(CP::contrastChannel(20, 255), 0);
    EXPECT_EQ(CP::contrastChannel(20, -255), 128);
    EXPECT_EQ(CP::contrastChannel(200, 100), 255);
    EXPECT_EQ(CP::contrastChannel(150, 50), 160); // F = 1.4822: 32.6 + 128, truncated

    // The results match moving the channel by the percent of its distance to 255 or 0, with the
    // step truncated: 100 + 155 * 0.5 = 177.5 gives 177, and 101 - 50.5 gives 51 because 50.5 is
    // cut to 50.
    EXPECT_EQ(CP::brightenChannel(100, 50), 177);
    EXPECT_EQ(CP::brightenChannel(100, -50), 50);
    EXPECT_EQ(CP::brightenChannel(101, -50), 51);
    EXPECT_EQ(CP::brightenChannel(255, 100), 255);
    EXPECT_EQ(CP::brightenChannel(0, 100), 255);
}

// Reference pairs and CIEDE2000 values published by Sharma, Wu and Dalal (2005).
TEST(TColorProcessingDistance, ciede2000MatchesPublishedPairs) {
    struct Pair {
        float l1, a1, b1, l2, a2, b2;
        double expected;
    };
    // All 34 pairs of the published set.
    const Pair pairs[] = {
        {50.0000f, 2.6772f, -79.7751f, 50.0000f, 0.0000f, -82.7485f, 2.0425},
        {50.0000f, 3.1571f, -77.2803f, 50.0000f, 0.0000f, -82.7485f, 2.8615},
        {50.0000f, 2.8361f, -74.0200f, 50.0000f, 0.0000f, -82.7485f, 3.4412},
        {50.0000f, -1.3802f, -84.2814f, 50.0000f, 0.0000f, -82.7485f, 1.0000},
        {50.0000f, -1.1848f, -84.8006f, 50.0000f, 0.0000f, -82.7485f, 1.0000},
        {50.0000f, -0.9009f, -85.5211f, 50.0000f, 0.0000f, -82.7485f, 1.0000},
        {50.0000f, 0.0000f, 0.0000f, 50.0000f, -1.0000f, 2.0000f, 2.3669},
        {50.0000f, -1.0000f, 2.0000f, 50.0000f, 0.0000f, 0.0000f, 2.3669},
        {50.0000f, 2.4900f, -0.0010f, 50.0000f, -2.4900f, 0.0009f, 7.1792},
        {50.0000f, 2.4900f, -0.0010f, 50.0000f, -2.4900f, 0.0010f, 7.1792},
        {50.0000f, 2.4900f, -0.0010f, 50.0000f, -2.4900f, 0.0011f, 7.2195},
        {50.0000f, 2.4900f, -0.0010f, 50.0000f, -2.4900f, 0.0012f, 7.2195},
        {50.0000f, -0.0010f, 2.4900f, 50.0000f, 0.0009f, -2.4900f, 4.8045},
        {50.0000f, -0.0010f, 2.4900f, 50.0000f, 0.0010f, -2.4900f, 4.8045},
        {50.0000f, -0.0010f, 2.4900f, 50.0000f, 0.0011f, -2.4900f, 4.7461},
        {50.0000f, 2.5000f, 0.0000f, 50.0000f, 0.0000f, -2.5000f, 4.3065},
        {50.0000f, 2.5000f, 0.0000f, 73.0000f, 25.0000f, -18.0000f, 27.1492},
        {50.0000f, 2.5000f, 0.0000f, 61.0000f, -5.0000f, 29.0000f, 22.8977},
        {50.0000f, 2.5000f, 0.0000f, 56.0000f, -27.0000f, -3.0000f, 31.9030},
        {50.0000f, 2.5000f, 0.0000f, 58.0000f, 24.0000f, 15.0000f, 19.4535},
        {50.0000f, 2.5000f, 0.0000f, 50.0000f, 3.1736f, 0.5854f, 1.0000},
        {50.0000f, 2.5000f, 0.0000f, 50.0000f, 3.2972f, 0.0000f, 1.0000},
        {50.0000f, 2.5000f, 0.0000f, 50.0000f, 1.8634f, 0.5757f, 1.0000},
        {50.0000f, 2.5000f, 0.0000f, 50.0000f, 3.2592f, 0.3350f, 1.0000},
        {60.2574f, -34.0099f, 36.2677f, 60.4626f, -34.1751f, 39.4387f, 1.2644},
        {63.0109f, -31.0961f, -5.8663f, 62.8187f, -29.7946f, -4.0864f, 1.2630},
        {61.2901f, 3.7196f, -5.3901f, 61.4292f, 2.2480f, -4.9620f, 1.8731},
        {35.0831f, -44.1164f, 3.7933f, 35.0232f, -40.0716f, 1.5901f, 1.8645},
        {22.7233f, 20.0904f, -46.6940f, 23.0331f, 14.9730f, -42.5619f, 2.0373},
        {36.4612f, 47.8580f, 18.3852f, 36.2715f, 50.5065f, 21.2231f, 1.4146},
        {90.8027f, -2.0831f, 1.4410f, 91.1528f, -1.6435f, 0.0447f, 1.4441},
        {90.9257f, -0.5406f, -0.9208f, 88.6381f, -0.8985f, -0.7239f, 1.5381},
        {6.7747f, -0.2908f, -2.4247f, 5.8714f, -0.0985f, -2.2286f, 0.6377},
        {2.0776f, 0.0795f, -1.1350f, 0.9033f, -0.0636f, -0.5514f, 0.9082},
    };
    // Fails the build if a pair is dropped or added, so the loop always covers the whole set.
    static_assert(std::size(pairs) == 34);
    for (const Pair& p : pairs) {
        // The tolerance of 1e-4 matches the four decimals of the expected values; the streamed
        // first colour names the failing pair.
        EXPECT_NEAR(CP::getDistanceDeltaE2000(p.l1, p.a1, p.b1, p.l2, p.a2, p.b2), p.expected, 1e-4)
            << p.l1 << " " << p.a1 << " " << p.b1;
        // The formula is symmetric.
        EXPECT_NEAR(CP::getDistanceDeltaE2000(p.l2, p.a2, p.b2, p.l1, p.a1, p.b1), p.expected, 1e-4);
    }
}

TEST(TColorProcessingDistance, cie94WeightsTheFirstColour) {
    // Identical colours are at distance zero.
    EXPECT_DOUBLE_EQ(CP::getDistanceDeltaE94(50, 10, 20, 50, 10, 20), 0.0);
    // A pure lightness difference is not weighted.
    EXPECT_DOUBLE_EQ(CP::getDistanceDeltaE94(60, 10, 20, 50, 10, 20), 10.0);
    // A pure chroma difference is divided by 1 + 0.045 C1.
    EXPECT_NEAR(CP::getDistanceDeltaE94(50, 10, 0, 50, 0, 0), 10 / 1.45, 1e-9);
    // With the first colour's chroma at 0 the divisor is 1, so the same chroma step counts in
    // full, unlike the line before.
    EXPECT_NEAR(CP::getDistanceDeltaE94(50, 0, 0, 50, 10, 0), 10.0, 1e-9);
    // A pure hue difference at equal chroma is divided by 1 + 0.015 C1.
    EXPECT_NEAR(CP::getDistanceDeltaE94(50, 10, 0, 50, 0, 10), std::sqrt(200.0) / 1.15, 1e-5);
}

TEST_F(TColorProcessingSpaces, simpleDistances) {
    // Euclidean in RGB: sqrt(9 + 16 + 144) = 13.
    EXPECT_DOUBLE_EQ(CP::getDistanceRGB(0, 0, 0, 3, 4, 12), 13.0);
    // The expectations fit the mean absolute channel difference, truncated: (10 + 5 + 4) / 3 =
    // 6.33 gives 6, and (1 + 1 + 0) / 3 gives 0.
    EXPECT_EQ(CP::getSimpleDistanceRGB255(10, 20, 30, 0, 25, 34), 6);
    EXPECT_EQ(CP::getSimpleDistanceRGB255(0, 0, 0, 1, 1, 0), 0);
    EXPECT_EQ(CP::getPerceivedDistance(12, 34, 56, 12, 34, 56), 0.0);
    // Black against white is close to the full lightness range of 100.
    EXPECT_GT(CP::getPerceivedDistance(0, 0, 0, 255, 255, 255), 99.0);
}

TEST_F(TColorProcessingCache, cacheRemembersValuesAndDistances) {
    TCieLabCache& cache = *getCieLabCache();
    float l, a, b;
    // A miss before any conversion shows the fixture hands out a cache without this colour.
    EXPECT_FALSE(cache.getCieLABValue(1, 2, 3, l, a, b));
    CP::RGB2CIELAB(1, 2, 3, l, a, b);
    float l2 = -1, a2 = -1, b2 = -1;
    ASSERT_TRUE(cache.getCieLABValue(1, 2, 3, l2, a2, b2));
    EXPECT_EQ((std::array{l, a, b}), (std::array{l2, a2, b2}));

    // A value planted in the cache is what the conversion answers.
    cache.setCieLABValue(9, 9, 9, 1.5f, 2.5f, 3.5f);
    CP::RGB2CIELAB(9, 9, 9, l, a, b);
    EXPECT_EQ((std::array{l, a, b}), (std::array{1.5f, 2.5f, 3.5f}));

    // Distances are kept per ordered pair.
    double d = 0;
    // getPerceivedDistance stores its result under the ordered pair it was given, as the next two
    // checks show.
    const double ab = CP::getPerceivedDistance(10, 20, 30, 200, 100, 0);
    EXPECT_TRUE(cache.getCieLABDistance(10, 20, 30, 200, 100, 0, d));
    EXPECT_EQ(d, ab);
    d = -7;
    EXPECT_FALSE(cache.getCieLABDistance(200, 100, 0, 10, 20, 30, d));
    EXPECT_EQ(d, -7); // untouched on a miss
    cache.setCieLABDistance(1, 1, 1, 2, 2, 2, 42.0);
    // A planted distance is returned in place of a computed one.
    EXPECT_EQ(CP::getPerceivedDistance(1, 1, 1, 2, 2, 2), 42.0);
}

// The Lab values are keyed by (i & 0xFF, i >> 8, 7); with i up to 1000, i >> 8 runs 0 to 3, so all
// 1001 keys are distinct.
TEST_F(TColorProcessingCache, cacheEmptiesItselfPastItsBound) {
    TCieLabCache& cache = *getCieLabCache();
    float l, a, b;
    for (int i = 0; i < 1001; ++i)
        CP::RGB2CIELAB(i & 0xFF, i >> 8, 7, l, a, b);
    EXPECT_EQ(cache.getLabValueCount(), 1001u);
    // Converting the same colour again is a hit and changes nothing.
    CP::RGB2CIELAB(0, 0, 7, l, a, b);
    EXPECT_EQ(cache.getLabValueCount(), 1001u);
    CP::RGB2CIELAB(250, 250, 250, l, a, b);
    // A new colour after 1001 entries empties the cache and stores only itself, leaving a count of
    // 1.
    EXPECT_EQ(cache.getLabValueCount(), 1u);

    for (int i = 0; i < 1002; ++i)
        cache.setCieLABDistance(i & 0xFF, i >> 8, 0, 0, 0, 0, i);
    EXPECT_EQ(cache.getDistanceCount(), 1u);
}

TEST_F(TColorProcessingCache, outOfRangeChannelsNeverReachTheCache) {
    float expected[3], got[3];
    // The reference values are computed with no cache at all, so nothing cached can leak into
    // them.
    freeCieLabCache();
    CP::RGB2CIELAB(44, 0, 0, expected[0], expected[1], expected[2]);
    const double expectedDistance = CP::getPerceivedDistance(44, 0, 0, 0, 0, 0);
    createCieLabCache();
    TCieLabCache& fresh = *getCieLabCache();

    // 300 masked to 8 bits is 44: its Lab must not answer for the real 44.
    CP::RGB2CIELAB(300, 0, 0, got[0], got[1], got[2]);
    CP::RGB2CIELAB(44, 0, 0, got[0], got[1], got[2]);
    EXPECT_EQ((std::array{got[0], got[1], got[2]}), (std::array{expected[0], expected[1], expected[2]}));
    // 300 and -256 both mask to in-range channels, 44 and 0; neither call may leave an entry that
    // answers for the real colour checked next.
    CP::getPerceivedDistance(300, 0, 0, 0, 0, 0);
    CP::getPerceivedDistance(44, 0, -256, 0, 0, 0);
    EXPECT_EQ(CP::getPerceivedDistance(44, 0, 0, 0, 0, 0), expectedDistance);

    // Direct use refuses them too.
    fresh.setCieLABValue(-1, 0, 0, 1, 2, 3);
    float l = 0, a = 0, b = 0;
    // -1 masked to 8 bits is 255, so this checks that the refused store did not land under 255.
    EXPECT_FALSE(fresh.getCieLABValue(255, 0, 0, l, a, b));
    EXPECT_FALSE(fresh.getCieLABValue(-1, 0, 0, l, a, b));
    // 256 masks to 0, so a stored distance here would answer for the all-black pair read next.
    fresh.setCieLABDistance(256, 0, 0, 0, 0, 0, 5.0);
    double d = 0;
    EXPECT_FALSE(fresh.getCieLABDistance(0, 0, 0, 0, 0, 0, d));
}

TEST(TColorProcessingWithoutCache, conversionsStillWork) {
    // A plain TEST, with no fixture, frees the cache first, so both calls below run with no cache
    // present.
    freeCieLabCache();
    float l, a, b;
    CP::RGB2CIELAB(255, 255, 255, l, a, b);
    EXPECT_FLOAT_EQ(l, 100.0f);
    EXPECT_EQ(CP::getPerceivedDistance(1, 2, 3, 1, 2, 3), 0.0);
}

// The sums in the comments are linear interpolations within 15-degree segments, and their
// fractions are rounded to the nearest degree: 12.13 gives 12 and 355.7 gives 356.
TEST(TColorProcessingHue, rybMapping) {
    EXPECT_EQ(CP::RGBHueToRYBHue(0), 0);
    EXPECT_EQ(CP::RGBHueToRYBHue(60), 120);
    EXPECT_EQ(CP::RGBHueToRYBHue(7), 12); // 26 * 7 / 15 = 12.13
    EXPECT_EQ(CP::RGBHueToRYBHue(359), 359);
    EXPECT_EQ(CP::RGBHueToRYBHue(352), 356); // 352 + 8 * 7 / 15 = 355.7
    EXPECT_EQ(CP::RYBHueToRGBHue(120), 60);
    EXPECT_EQ(CP::RYBHueToRGBHue(180), 138);
    EXPECT_EQ(CP::RYBHueToRGBHue(355), 350); // 329 + 31 * 10 / 15 = 349.7
}

TEST(TColorProcessingHue, hue360IsTakenAsZero) {
    // An HSL hue can be 360; the mapping must not read past its table.
    EXPECT_EQ(CP::RGBHueToRYBHue(360), 0);
    EXPECT_EQ(CP::RYBHueToRGBHue(360), 0);
}

TEST_F(TColorProcessingSpaces, harmonies) {
    // Each result starts with the source colour; the opposite hue of red, 180, is cyan.
    auto opposite = CP::getHarmonies(255, 0, 0, THarmonyHueMode::hmRGBHue, THueHarmonyType::htOposite);
    ASSERT_EQ(opposite.size(), 2u);
    EXPECT_EQ(opposite[0], TColorRGB(0xFF0000));
    EXPECT_EQ(opposite[1], TColorRGB(0x00FFFF));

    auto triadic = CP::getHarmonies(255, 0, 0, THarmonyHueMode::hmRGBHue, THueHarmonyType::htTriadic);
    EXPECT_EQ(triadic, (std::vector{TColorRGB(0xFF0000), TColorRGB(0x00FF00), TColorRGB(0x0000FF)}));

    auto analogous = CP::getHarmonies(255, 0, 0, THarmonyHueMode::hmRGBHue, THueHarmonyType::htAnalogous);
    // Analogous gives hue 330 (0xFF0080) before hue 30 (0xFF8000).
    EXPECT_EQ(analogous, (std::vector{TColorRGB(0xFF0000), TColorRGB(0xFF0080), TColorRGB(0xFF8000)}));

    // Only the counts are checked here: four colours for square and rectangular, three for split
    // complementary.
    EXPECT_EQ(CP::getHarmonies(10, 200, 90, THarmonyHueMode::hmLChHue, THueHarmonyType::htSquare).size(), 4u);
    EXPECT_EQ(CP::getHarmonies(10, 200, 90, THarmonyHueMode::hmRYBHue, THueHarmonyType::htRectangular).size(),
              4u);
    EXPECT_EQ(CP::getHarmonies(10, 200, 90, THarmonyHueMode::hmRYBHue, THueHarmonyType::htSplitComplementary)
                  .size(),
              3u);

    // RYB: the opposite of red is green on the painters' wheel (RGB hue 138).
    auto ryb = CP::getHarmonies(255, 0, 0, THarmonyHueMode::hmRYBHue, THueHarmonyType::htOposite);
    EXPECT_EQ(ryb[1], CP::HSLToColorRGB(138, 100, 50));
    // A red whose HSL hue is 360 works in RYB mode too.
    auto wrapped = CP::getHarmonies(255, 0, 1, THarmonyHueMode::hmRYBHue, THueHarmonyType::htOposite);
    // The first entry is 0xFF0000, not the input 0xFF0001, so it too is rebuilt from the converted
    // hue rather than copied.
    EXPECT_EQ(wrapped[0], TColorRGB(0xFF0000));
}

TEST_F(TColorProcessingSpaces, rampFillsGapsBetweenKeys) {
    // Negative entries mark gaps; between 0x000000 and 0x303030 over three steps each channel
    // rises by 0x10.
    const std::vector<int32_t> keys = {0x000000, -1, -1, 0x303030, -1, 0x505050};
    EXPECT_EQ(CP::ramp(keys, TColorSpace::csRGB),
              (std::vector<int32_t>{0x000000, 0x101010, 0x202020, 0x303030, 0x404040, 0x505050}));

    // Gaps after the last key stay gaps.
    EXPECT_EQ(CP::ramp({0x102030, -1, -5}, TColorSpace::csRGB), (std::vector<int32_t>{0x102030, -1, -5}));
    EXPECT_TRUE(CP::ramp({}, TColorSpace::csRGB).empty());
    // Neighbouring keys need nothing.
    EXPECT_EQ(CP::ramp({0x10, 0x20}, TColorSpace::csHSL), (std::vector<int32_t>{0x10, 0x20}));

    // The hue is interpolated as a plain number: from hue 0 to hue 240 the
    // middle is 120 (green), not the short way round through magenta.
    auto hsb = CP::ramp({0xFF0000, -1, 0x0000FF}, TColorSpace::csHSB);
    EXPECT_EQ(hsb[1], 0x00FF00);

    // Every space keeps the keys and fills every gap.
    for (TColorSpace space : {TColorSpace::csHSL, TColorSpace::csCIELab, TColorSpace::csCIELCh}) {
        auto filled = CP::ramp(keys, space);
        EXPECT_EQ(filled[0], 0x000000);
        EXPECT_EQ(filled[3], 0x303030);
        EXPECT_EQ(filled[5], 0x505050);
        for (int32_t c : filled)
            EXPECT_GE(c, 0);
    }
}

// The opacity is the weight of the second colour: black to white at 0.5 gives 127.5, rounded to
// 128, and values outside 0 to 1 clamp.
TEST(TColorProcessingMix, opacityIsClampedAndRounded) {
    TRGBEntry black, white;
    white.setRGB(255, 255, 255);
    EXPECT_EQ(CP::mix(black, white, 0.5f).getColorRGB(), TColorRGB(0x808080));
    EXPECT_EQ(CP::mix(black, white, 2.0f).getColorRGB(), TColorRGB(0xFFFFFF));
    EXPECT_EQ(CP::mix(black, white, -1.0f).getColorRGB(), TColorRGB(0x000000));
    TRGBEntry a, b;
    a.setRGB(10, 100, 200);
    b.setRGB(20, 0, 0);
    const TRGBEntry m = CP::mix(a, b, 0.25f);
    // Red 10 + (20 - 10) * 0.25 = 12.5 rounds up to 13; green 100 * 0.75 = 75 and blue 200 * 0.75
    // = 150.
    EXPECT_EQ((std::array{m.red, m.green, m.blue}), (std::array{13, 75, 150}));
}

TEST(TColorProcessingTexts, hexAndDetails) {
    // Six upper-case hex digits, each channel padded to two.
    EXPECT_EQ(CP::getHexColor(16, 32, 48), "102030");
    EXPECT_EQ(CP::getHexColor(255, 171, 0), "FFAB00");
    EXPECT_EQ(CP::getColorDetailsText(TColorRGB(0x102030), 5), "#5  102030 16,32,48");
    // A negative index drops the "#n " prefix but keeps the space before the hex value.
    EXPECT_EQ(CP::getColorDetailsText(TColorRGB(0x102030), -1), " 102030 16,32,48");
    EXPECT_EQ(CP::getColorDetailsText(TColorRGB(0xFFFFFF), 0), "#0  FFFFFF 255,255,255");
}

TEST(TColorProcessingRebit, settingsAndTables) {
    TChannelBitDepthSettings bits;
    TRGBEntry entry;
    entry.setRGB(200, 150, 100);
    // Default settings leave the entry unchanged.
    EXPECT_TRUE(CP::rebit(bits, entry).equals(entry));
    bits.redBits = 4;
    bits.greenBits = 1;
    const TRGBEntry reduced = CP::rebit(bits, entry);
    EXPECT_EQ((std::array{reduced.red, reduced.green, reduced.blue}), (std::array{204, 255, 100}));
    int r = 200, g = 150, b = 100;
    CP::rebit(bits, r, g, b);
    EXPECT_EQ((std::array{r, g, b}), (std::array{204, 255, 100}));

    TRGBTable8 table{};
    table[0] = {200, 127, 250, 9};
    table[255] = {17, 128, 0, 3};
    // Red at 4 bits turns 200 into 204 and leaves 17 as 17 (16 * 255 / 240), green at 1 bit gives
    // 127 to 0 and 128 to 255, and blue at 8 bits is untouched.
    CP::rebitTableChannels(table, 4, 1, 8);
    EXPECT_EQ(table[0], (TRGBTableEntry{204, 0, 250, 9})); // the fourth byte is left alone
    EXPECT_EQ(table[255], (TRGBTableEntry{17, 255, 0, 3}));
    bits.reset();
    bits.blueBits = 2;
    // After reset only blue is reduced: 250 & 0xC0 = 192 stretches to 255, and the red 204 from
    // the previous pass stays 204.
    CP::rebitTableChannels(table, bits);
    EXPECT_EQ(table[0], (TRGBTableEntry{204, 0, 255, 9}));
}

TEST_F(TColorProcessingSpaces, nearestColorIndexAndGray) {
    TRGBTable8 table{};
    // Entry i is (i, 0, 255 - i), so every entry is distinct until 3 and 7 are overwritten.
    for (int i = 0; i < 256; ++i)
        table[size_t(i)] = {uint8_t(i), 0, uint8_t(255 - i), 0};
    table[3] = table[7] = {10, 200, 30, 0};
    // Equal distances keep the lowest index.
    EXPECT_EQ(CP::nearestColorIndex(table, 10, 200, 30), 3);
    // (100, 0, 155) is exactly entry 100.
    EXPECT_EQ(CP::nearestColorIndex(table, 100, 0, 155), 100);

    CP::makeGray(table);
    // Entry 0 is pure blue and entry 255 pure red; their grays 66 and 125 equal
    // getPerceivedBrightness of those colours above.
    EXPECT_EQ(table[0], (TRGBTableEntry{66, 66, 66, 0}));
    EXPECT_EQ(table[255], (TRGBTableEntry{125, 125, 125, 0}));
    for (const TRGBTableEntry& e : table)
        EXPECT_TRUE(e.red == e.green && e.green == e.blue);
}
