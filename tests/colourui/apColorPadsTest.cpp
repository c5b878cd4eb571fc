/*
 * Tests the square pad and the RGB, RYB and CIE LCh wheels by checking their bitmaps, pointer
 * positions and selected colours against references. The references are built from
 * TColorProcessing conversions and from TWheelReference, a separate model of the wheel geometry.
 * Random cases come from fixed seeds, so any failure repeats on the next run. Rebuild counters
 * check that rendering is skipped when its inputs have not changed. A 5-bit channel setting is
 * checked across every pixel and colour each pad produces.
 */
#include "colourui/apColorPads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <set>

#include "pixeldata/apColorProcessing.h"

using namespace qv;

namespace {

using CP = TColorProcessing;
constexpr int32_t kPadSize = 256;
constexpr int32_t kSliderHeight = 20;
// None of its channels is a 5-bit level, as the five-bit test asserts, so a background pixel can
// never pass for a rebitted one.
const TColorBGR kBackground = TColorBGR::fromChannels(0xF1, 0x33, 0x07);

// The wheel geometry written out again from its description: centred
// coordinates with y up, whole-degree angles counter-clockwise from three
// o'clock, a disk of radius 0.8 r - 8 and a ring from 0.8 r to r.
struct TWheelReference {
    double w = kPadSize, h = kPadSize;
    double radius = kPadSize / 2.0;
    // The bounds are computed through float, so each holds a float-rounded value near 102.4 (ring)
    // or 94.4 (disk) rather than the exact decimal.
    double ringInner = 0.8f * float(kPadSize / 2.0);
    double diskOuter = float(0.8f * float(kPadSize / 2.0)) - 8.0f;

    // Clamps into the pad and then moves the origin to the centre with y pointing up; pixel
    // (128,128) maps to (0,0) and pixel (0,0) maps to (-128,128).
    void centred(int px, int py, double& x, double& y) const {
        px = std::clamp(px, 0, int(w) - 1);
        py = std::clamp(py, 0, int(h) - 1);
        x = px - w / 2;
        y = h / 2 - py;
    }
    // The % 360 catches a tiny negative angle, which after adding 360 can round to exactly 360.0
    // and then floor to 360.
    static int angle(double x, double y) {
        double degrees = std::atan2(y, x) * 180 / std::numbers::pi;
        if (degrees < 0) degrees += 360;
        return int(std::floor(degrees)) % 360;
    }
    // Rounds to the nearest multiple of 15, with ties going down: 7 gives 0, 8 gives 15, and 353
    // gives 360 % 360 = 0.
    static int snap(int a) { return ((a + 7) / 15 * 15) % 360; }
    double distance(int px, int py) const {
        double x, y;
        centred(px, py, x, y);
        return std::hypot(x, y);
    }
    // 0 background, 1 disk, 2 ring
    int region(int px, int py) const {
        // The disk includes its edge, and the ring is the half-open range [ringInner, radius); the
        // gap between them and the corners count as background.
        const double d = distance(px, py);
        if (d <= diskOuter) return 1;
        if (d >= ringInner && d < radius) return 2;
        return 0;
    }
};

// Packs the colour as 0xRRGGBB with no alpha byte, which is the form the pixel comparisons below
// expect.
uint32_t pack(int r, int g, int b) {
    return uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}

// A value is a level of the given depth when rebitting leaves it unchanged.
bool isLevelOf(int value, int bits) {
    return CP::rebit(value, bits) == value;
}

bool isRebitted(uint32_t pixel, int bits) {
    return isLevelOf(int(pixel >> 16 & 0xFF), bits) && isLevelOf(int(pixel >> 8 & 0xFF), bits) &&
           isLevelOf(int(pixel & 0xFF), bits);
}

TChannelBitDepthSettings fiveBits() {
    TChannelBitDepthSettings bits;
    bits.redBits = bits.greenBits = bits.blueBits = 5;
    return bits;
}

} // namespace

TEST(TColorPadSquare, edgesOfThePadAndTheHueSlider) {
    TColorPadSquare pad(kPadSize, kSliderHeight);
    pad.sliderPosition = 0;
    pad.renderMainPad();
    pad.renderSlider();
    const TColorPadBitmap& bitmap = pad.padBitmap();
    // Row 0 must be black, so brightness is zero at the top.
    for (int x = 0; x < kPadSize; ++x)
        EXPECT_EQ(bitmap.pixel(x, 0), 0u) << x;
    // Column 0 must be grey, so saturation is zero at the left.
    for (int y = 0; y < kPadSize; ++y) {
        const uint32_t p = bitmap.pixel(0, y);
        EXPECT_EQ(p >> 16 & 0xFF, p & 0xFF) << y;
        EXPECT_EQ(p >> 8 & 0xFF, p & 0xFF) << y;
    }
    int r, g, b;
    // The far corner has s = v = 255 * 100 / 256 = 99.
    CP::HSB2RGB(0, 99, 99, r, g, b);
    EXPECT_EQ(bitmap.pixel(255, 255), pack(r, g, b));
    // The strip's last column shows hue 358, while slider position 255 reports 359.
    CP::HSB2RGB(358, 100, 100, r, g, b);
    EXPECT_EQ(pad.sliderBitmap().pixel(255, 0), pack(r, g, b));
    EXPECT_EQ(pad.sliderBitmap().pixel(255, kSliderHeight - 1), pack(r, g, b));
    pad.sliderPosition = 255;
    EXPECT_EQ(pad.getSliderHue(), 359);
}

// Every pixel of the square, at random hues, is the colour of its saturation
// and brightness; the pointer answers the colour of the pixel under it.
TEST(TColorPadSquare, pixelsAndPointerFollowSaturationAndBrightness) {
    std::mt19937 random(64);
    TColorPadSquare pad(kPadSize, kSliderHeight);
    for (int round = 0; round < 6; ++round) {
        pad.sliderPosition = int(random() % kPadSize);
        // Same mapping as getSliderHue; for example, position 128 gives 128 * 359 / 255 = 180.
        const int hue = pad.sliderPosition * 359 / (kPadSize - 1);
        pad.renderMainPad();
        EXPECT_EQ(pad.getRenderedHue(), hue);
        for (int i = 0; i < 400; ++i) {
            const int x = int(random() % kPadSize), y = int(random() % kPadSize);
            int r, g, b;
            // Percent steps truncate; for example, x = 200 gives saturation 200 * 100 / 256 = 78.
            CP::HSB2RGB(hue, x * 100 / kPadSize, y * 100 / kPadSize, r, g, b);
            ASSERT_EQ(pad.padBitmap().pixel(x, y), pack(r, g, b)) << x << "," << y;
            // Presses and drags alternate, and both must select the colour of the pixel under the
            // pointer.
            pad.setPointerPosition(TPoint{x, y}, i % 2 == 0);
            int pr, pg, pb;
            pad.getSelectedColorRGB(pr, pg, pb);
            ASSERT_EQ(pack(pr, pg, pb), pack(r, g, b));
        }
    }
    // The pointer may stand on the far edge; its colour is the last pixel's.
    pad.setPointerPosition(TPoint{400, -3}, true);
    EXPECT_EQ(pad.mainPadPosition, (TPoint{256, 0}));
}

TEST(TColorPadSquare, setColourPlacesPointerAndSlider) {
    std::mt19937 random(7);
    TColorPadSquare pad(kPadSize, kSliderHeight);
    for (int i = 0; i < 500; ++i) {
        const int r = int(random() % 256), g = int(random() % 256), b = int(random() % 256);
        pad.setSelectedColorRGB(r, g, b);
        int h, s, v;
        CP::RGB2HSB(r, g, b, h, s, v);
        // Inverse of the rendering mapping; for example, s = 50 gives x = int(0.5 * 256) = 128,
        // and h = 180 gives slider int(180 / 359 * 255) = 127.
        EXPECT_EQ(pad.mainPadPosition.x, int(s / 100.0 * kPadSize));
        EXPECT_EQ(pad.mainPadPosition.y, int(v / 100.0 * kPadSize));
        EXPECT_EQ(pad.sliderPosition, int(h / 359.0 * (kPadSize - 1)));
    }
}

TEST(TColorPadWheel, pressOutsideDiskAndRingMovesNothing) {
    TColorPadRGBWheel wheel(kPadSize, kSliderHeight, kBackground);
    wheel.setSelectedColorRGB(200, 40, 90);
    const float angle = wheel.getAngle(), distance = wheel.getDistance();
    const TPoint pointer = wheel.mainPadPosition;
    // The gap between disk and ring lies at radius 94.4 .. 102.4.
    for (TPoint press : {TPoint{128 + 98, 128}, TPoint{128, 128 - 98}, TPoint{0, 0}, TPoint{255, 255}}) {
        wheel.setPointerPosition(press, true);
        for (TPoint drag : {TPoint{128, 128}, TPoint{150, 100}, TPoint{240, 128}, TPoint{3, 250}}) {
            // A drag that begins with a press outside both disk and ring must leave angle,
            // distance and pointer unchanged.
            wheel.setPointerPosition(drag, false);
            EXPECT_EQ(wheel.getAngle(), angle);
            EXPECT_EQ(wheel.getDistance(), distance);
            EXPECT_EQ(wheel.mainPadPosition, pointer);
        }
    }
}

TEST(TColorPadWheel, ringDragSnapsTheAngleAndKeepsTheDistance) {
    std::mt19937 random(11);
    const TWheelReference ref;
    TColorPadRYBWheel wheel(kPadSize, kSliderHeight, kBackground);
    // Centred, this point is (40,30), at distance 50.
    wheel.setPointerPosition(TPoint{128 + 40, 128 - 30}, true);
    const float distance = wheel.getDistance();
    ASSERT_NEAR(distance, 50.0, 1e-4);
    wheel.setPointerPosition(TPoint{128 - 110, 128}, true); // in the ring, at 180 degrees
    EXPECT_EQ(wheel.getAngle(), 180.0f);
    for (int i = 0; i < 300; ++i) {
        const int x = int(random() % kPadSize), y = int(random() % kPadSize);
        // After a ring press, a drag anywhere turns only the snapped angle, even when the mouse is
        // outside the ring.
        wheel.setPointerPosition(TPoint{x, y}, false);
        double cx, cy;
        ref.centred(x, y, cx, cy);
        ASSERT_EQ(int(wheel.getAngle()), ref.snap(ref.angle(cx, cy))) << x << "," << y;
        ASSERT_EQ(int(wheel.getAngle()) % 15, 0);
        ASSERT_EQ(wheel.getDistance(), distance);
        // The pointer sits on the polar form, inside the disk.
        ASSERT_LE(ref.distance(wheel.mainPadPosition.x, wheel.mainPadPosition.y), ref.diskOuter + 0.75);
    }
}

TEST(TColorPadWheel, diskDragFollowsTheMouseInsideTheDisk) {
    std::mt19937 random(12);
    const TWheelReference ref;
    TColorPadCieLChWheel wheel(kPadSize, kSliderHeight, kBackground);
    // A press at the centre lies in the disk, so later drags follow the mouse. Their distance is
    // clamped to the disk edge and their angle is truncated to whole degrees.
    wheel.setPointerPosition(TPoint{128, 128}, true);
    for (int i = 0; i < 300; ++i) {
        const int x = int(random() % kPadSize), y = int(random() % kPadSize);
        wheel.setPointerPosition(TPoint{x, y}, false);
        double cx, cy;
        ref.centred(x, y, cx, cy);
        ASSERT_EQ(int(wheel.getAngle()), ref.angle(cx, cy));
        ASSERT_NEAR(wheel.getDistance(), std::min(std::hypot(cx, cy), ref.diskOuter), 1e-3);
        // Inside the disk the pointer stays under the mouse (whole degrees
        // may shift it by a pixel).
        if (ref.region(x, y) == 1) {
            ASSERT_LE(std::abs(wheel.mainPadPosition.x - x), 1);
            ASSERT_LE(std::abs(wheel.mainPadPosition.y - y), 1);
        }
    }
}

TEST(TColorPadWheel, centreMeansNoSaturationAndAngleAloneKeepsTheSlider) {
    TColorPadRGBWheel rgb(kPadSize, kSliderHeight, kBackground);
    TColorPadCieLChWheel lch(kPadSize, kSliderHeight, kBackground);
    for (TColorPadWheel* wheel : {static_cast<TColorPadWheel*>(&rgb), static_cast<TColorPadWheel*>(&lch)}) {
        // Position 200 gives a non-zero brightness, so the grey checked below is not simply black.
        wheel->sliderPosition = 200;
        wheel->setPointerPosition(TPoint{128, 128}, true);
        wheel->renderSlider();
        const int rebuilds = wheel->getSliderRebuildCount();
        std::set<uint32_t> colours;
        for (int angle = 0; angle < 360; angle += 37) {
            // A press at the ring turns the angle; the distance stays 0.
            const double rad = angle * std::numbers::pi / 180;
            // Radius 110 stays inside the ring (102.4 to 128) even after truncating to whole
            // pixels.
            wheel->setPointerPosition(TPoint{int(128 + 110 * std::cos(rad)), int(128 - 110 * std::sin(rad))},
                                      true);
            // With the distance at 0, turning the angle leaves the pointer on the centre.
            EXPECT_EQ(wheel->mainPadPosition, (TPoint{128, 128}));
            int r, g, b;
            wheel->getSelectedColorRGB(r, g, b);
            EXPECT_EQ(r, g);
            EXPECT_EQ(g, b);
            colours.insert(pack(r, g, b));
            wheel->renderSlider();
        }
        EXPECT_EQ(colours.size(), 1u);
        // An angle change at zero distance must not rebuild the slider.
        EXPECT_EQ(wheel->getSliderRebuildCount(), rebuilds);
        EXPECT_EQ(wheel->pointerDistancePercent(), 0);
    }
    EXPECT_EQ(lch.pointerChroma(), 0);
}

// Every pixel of a wheel's main pad is the colour its region describes; the
// RYB wheel's angles are RYB hues.
TEST(TColorPadWheel, mainPadPixelsFollowTheRegions) {
    const TWheelReference ref;
    TColorPadRGBWheel rgbWheel(kPadSize, kSliderHeight, kBackground);
    TColorPadRYBWheel rybWheel(kPadSize, kSliderHeight, kBackground);
    std::mt19937 random(5);
    for (TColorPadRGBWheel* wheelPtr : {&rgbWheel, static_cast<TColorPadRGBWheel*>(&rybWheel)}) {
        TColorPadRGBWheel& wheel = *wheelPtr;
        const bool ryb = wheelPtr == &rybWheel;
        // The RYB wheel draws each angle at its RGB equivalent hue.
        auto hueOf = [ryb](int angle) { return ryb ? CP::RYBHueToRGBHue(angle) : angle; };
        for (int round = 0; round < 3; ++round) {
            wheel.sliderPosition = int(random() % kPadSize);
            // For example, slider 128 gives brightness 128 * 100 / 255 = 50.
            const int brightness = wheel.sliderPosition * 100 / (kPadSize - 1);
            wheel.renderMainPad();
            for (int py = 0; py < kPadSize; ++py)
                for (int px = 0; px < kPadSize; ++px) {
                    double x, y;
                    ref.centred(px, py, x, y);
                    int r = kBackground.red(), g = kBackground.green(), b = kBackground.blue();
                    if (ref.region(px, py) == 1) {
                        // Saturation reaches 100 at diskOuter - 2 = 92.4, and pixels beyond that
                        // clamp to 100; for example, d = 46.2 gives 50.
                        const int s =
                            std::clamp(int(std::round(std::hypot(x, y) * 100 / (ref.diskOuter - 2))), 0, 100);
                        CP::HSB2RGB(hueOf(ref.angle(x, y)), s, brightness, r, g, b);
                    } else if (ref.region(px, py) == 2) {
                        // Ring pixels use the snapped angle at fixed saturation and brightness of
                        // 80.
                        CP::HSB2RGB(hueOf(ref.snap(ref.angle(x, y))), 80, 80, r, g, b);
                    }
                    ASSERT_EQ(wheel.padBitmap().pixel(px, py), pack(r, g, b))
                        << ryb << " " << px << "," << py;
                }
        }
        // The cache key is the slider position: the same position draws nothing.
        const int rebuilds = wheel.getMainPadRebuildCount();
        wheel.renderMainPad();
        EXPECT_EQ(wheel.getMainPadRebuildCount(), rebuilds);
        // The modulo keeps the new position inside 0..255 when the old one was 255.
        wheel.sliderPosition = (wheel.sliderPosition + 1) % kPadSize;
        wheel.renderMainPad();
        EXPECT_EQ(wheel.getMainPadRebuildCount(), rebuilds + 1);
    }
}

TEST(TColorPadWheel, fiveBitChannelsReachEveryProducedPixel) {
    std::mt19937 random(9);
    TColorPadSquare square(kPadSize, kSliderHeight);
    TColorPadRGBWheel rgb(kPadSize, kSliderHeight, kBackground);
    TColorPadRYBWheel ryb(kPadSize, kSliderHeight, kBackground);
    TColorPadCieLChWheel lch(kPadSize, kSliderHeight, kBackground);
    std::vector<TColorPad*> pads{&square, &rgb, &ryb, &lch};
    for (TColorPad* pad : pads) {
        // Channel depth must be set before rendering, so that the renders below use 5 bits.
        pad->setChannelBits(fiveBits());
        pad->sliderPosition = 170;
        pad->setPointerPosition(TPoint{150, 90}, true);
        pad->renderMainPad();
        pad->renderSlider();
        for (int y = 0; y < kPadSize; ++y)
            for (int x = 0; x < kPadSize; ++x) {
                const uint32_t p = pad->padBitmap().pixel(x, y);
                // The square has no background area, so each of its pixels must be a 5-bit level.
                if (pad != &square && p == pack(kBackground.red(), kBackground.green(), kBackground.blue())) {
                    continue;
                }
                ASSERT_TRUE(isRebitted(p, 5)) << x << "," << y;
            }
        // The square's hue strip is skipped here and checked at the end to keep full colours.
        if (pad != &square) {
            for (int x = 0; x < kPadSize; ++x)
                ASSERT_TRUE(isRebitted(pad->sliderBitmap().pixel(x, 5), 5)) << x;
        }
        for (int i = 0; i < 200; ++i) {
            // Every fifth move is a press, so pointers land in all regions and both drag modes.
            pad->setPointerPosition(TPoint{int(random() % kPadSize), int(random() % kPadSize)}, i % 5 == 0);
            pad->sliderPosition = int(random() % kPadSize);
            int r, g, b;
            pad->getSelectedColorRGB(r, g, b);
            ASSERT_TRUE(isRebitted(pack(r, g, b), 5));
        }
    }
    // The hue strip and the wheels' background keep their full colours.
    bool fullHue = false;
    for (int x = 0; x < kPadSize; ++x)
        fullHue |= !isRebitted(square.sliderBitmap().pixel(x, 0), 5);
    EXPECT_TRUE(fullHue);
    EXPECT_FALSE(isRebitted(pack(kBackground.red(), kBackground.green(), kBackground.blue()), 5));
    // The corner lies outside the ring, so it shows the background unchanged.
    EXPECT_EQ(rgb.padBitmap().pixel(0, 0), pack(kBackground.red(), kBackground.green(), kBackground.blue()));
}

TEST(TColorPadCieLChWheel, editChromaScaleReachesTheDiskEdgeLessTwoPixels) {
    TColorPadCieLChWheel wheel(kPadSize, kSliderHeight, kBackground);
    const TWheelReference ref;
    for (int hue = 0; hue < 360; hue += 7) {
        for (int lightness : {0, 37, 100}) {
            // Chroma 140 always lands at diskOuter - 2, whatever the hue or lightness, so 140 is
            // the top of the scale that the editor places.
            wheel.setSelectedColorLCh(lightness, 140, hue);
            EXPECT_NEAR(wheel.getDistance(), ref.diskOuter - 2, 1e-3);
            EXPECT_NEAR(ref.distance(wheel.mainPadPosition.x, wheel.mainPadPosition.y), ref.diskOuter - 2,
                        0.75);
            int l, c, h;
            wheel.getSelectedColorLCh(l, c, h);
            EXPECT_EQ(c, 140);
            EXPECT_EQ(h, hue);
            EXPECT_EQ(l, lightness);
        }
    }
    // Random values come back through the LCh path unchanged.
    std::mt19937 random(3);
    for (int i = 0; i < 500; ++i) {
        const int l = int(random() % 101), c = int(random() % 141), h = int(random() % 360);
        wheel.setSelectedColorLCh(l, c, h);
        int l2, c2, h2;
        wheel.getSelectedColorLCh(l2, c2, h2);
        EXPECT_EQ(c2, c);
        EXPECT_EQ(h2, h);
        // Lightness may move by one level on the way through; chroma and hue come back exactly.
        EXPECT_NEAR(l2, l, 1);
    }
}

// The colour a wheel answers is its conversion of pointer and slider, read
// from the pointer pixel: a reference built from the pointer alone agrees.
TEST(TColorPadWheel, selectedColourFollowsPointerAndSlider) {
    std::mt19937 random(21);
    const TWheelReference ref;
    TColorPadRGBWheel rgb(kPadSize, kSliderHeight, kBackground);
    TColorPadCieLChWheel lch(kPadSize, kSliderHeight, kBackground);
    for (int i = 0; i < 400; ++i) {
        const TPoint at{int(random() % kPadSize), int(random() % kPadSize)};
        const int slider = int(random() % kPadSize);
        for (TColorPadWheel* wheel :
             {static_cast<TColorPadWheel*>(&rgb), static_cast<TColorPadWheel*>(&lch)}) {
            // Pressing at the centre first puts both wheels into disk mode before the drag.
            wheel->setPointerPosition(TPoint{128, 128}, true);
            wheel->setPointerPosition(at, false);
            wheel->sliderPosition = slider;
        }
        double x, y;
        // The reference starts from the pointer, which can differ from the mouse point when
        // clamped to the disk.
        ref.centred(rgb.mainPadPosition.x, rgb.mainPadPosition.y, x, y);
        const double d = std::hypot(x, y);
        int r, g, b, er, eg, eb;
        // Here saturation is scaled by diskOuter, not diskOuter - 2 as in rendering; for example,
        // d = 47.2 gives 50.
        CP::HSB2RGB(int(rgb.getAngle()), std::clamp(int(std::round(d * 100 / ref.diskOuter)), 0, 100),
                    slider * 100 / (kPadSize - 1), er, eg, eb);
        rgb.getSelectedColorRGB(r, g, b);
        ASSERT_EQ(pack(r, g, b), pack(er, eg, eb));
        // Lightness is slider * 100 / 255 truncated, chroma is d * 145.9 / diskOuter, and hue is
        // the pointer's own angle.
        CP::CIELCh2RGB(int(slider * 100.0 / (kPadSize - 1)), int(d * 145.9 / ref.diskOuter), ref.angle(x, y),
                       er, eg, eb);
        lch.getSelectedColorRGB(r, g, b);
        ASSERT_EQ(pack(r, g, b), pack(er, eg, eb));
    }
}

// Setting a colour and reading it back lands near it on every pad.
TEST(TColorPad, setThenGetStaysNearTheColour) {
    std::mt19937 random(33);
    TColorPadSquare square(kPadSize, kSliderHeight);
    TColorPadRGBWheel rgb(kPadSize, kSliderHeight, kBackground);
    TColorPadRYBWheel ryb(kPadSize, kSliderHeight, kBackground);
    for (int i = 0; i < 1000; ++i) {
        const int r = int(random() % 256), g = int(random() % 256), b = int(random() % 256);
        for (TColorPad* pad : {static_cast<TColorPad*>(&square), static_cast<TColorPad*>(&rgb),
                               static_cast<TColorPad*>(&ryb)}) {
            pad->setSelectedColorRGB(r, g, b);
            int r2, g2, b2;
            pad->getSelectedColorRGB(r2, g2, b2);
            // Whole hue degrees, percent steps and pixel positions cost a few levels.
            ASSERT_LE(std::max({std::abs(r - r2), std::abs(g - g2), std::abs(b - b2)}), 16)
                << r << "," << g << "," << b << " -> " << r2 << "," << g2 << "," << b2;
        }
    }
}
