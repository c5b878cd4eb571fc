/*
 * Colour pads for the colour editor: a square HSB pad and round wheels with RGB-hue, RYB-hue and
 * CIE LCh disks. Each pad draws a main pad bitmap and a slider bitmap of packed pixels, and
 * translates between pointer and slider positions and a selected RGB colour re-bitted to the
 * channel depths. The wheel base precomputes each pixel's region (disk, ring or background), angle
 * and distance, while subclasses supply the disk, ring and slider colours. Bitmaps are redrawn
 * only when the key they are drawn for changes, and a wheel drag is governed by where it was first
 * pressed.
 */
#include "colourui/apColorPads.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "pixeldata/apColorProcessing.h"

namespace qv {

namespace colorpads {

// Halves away from zero, clamped through 64 bits.
int32_t nearestAway(double value) {
    const double rounded = std::round(value);
    // A NaN gives 0; the clamp keeps the conversion to int32 defined.
    if (!(rounded == rounded)) return 0;
    return int32_t(std::clamp(rounded, -2147483648.0, 2147483647.0));
}

int32_t truncated(double value) {
    // Rounds toward zero, so -2.7 gives -2; NaN gives 0.
    if (!(value == value)) return 0;
    return int32_t(std::clamp(std::trunc(value), -2147483648.0, 2147483647.0));
}

uint32_t packPixel(int32_t red, int32_t green, int32_t blue) {
    return TColorRGB::fromChannels(red, green, blue).value;
}

// Marks a memo slot not yet computed; the region codes are the values stored in FPixelRegion.
constexpr uint32_t cNoMemo = 0xFFFFFFFFu;
constexpr uint8_t cRegionBackground = 0;
constexpr uint8_t cRegionDisk = 1;
constexpr uint8_t cRegionRing = 2;

} // namespace colorpads

void TColorPadBitmap::resize(int32_t w, int32_t h) {
    // Negative sizes become 0, and every pixel is reset to 0.
    width = std::max(w, 0);
    height = std::max(h, 0);
    pixels.assign(size_t(width) * size_t(height), 0);
}

void TColorPadBitmap::repeatFirstRow() {
    // The slider colour depends on x only, so one row is computed and copied down.
    for (int32_t y = 1; y < height; ++y)
        std::copy(row(0), row(0) + width, row(y));
}

// --- TColorPad ---

TColorPad::TColorPad(int32_t padSquareSize, int32_t sliderHeight) : FSize(std::max(padSquareSize, 2)) {
    // FSize is at least 2, so the divisions by FSize - 1 never divide by zero. The slider keeps at
    // least one row for repeatFirstRow to copy.
    FMainPadBitmap.resize(FSize, FSize);
    FSliderBitmap.resize(FSize, std::max(sliderHeight, 1));
    FChannelBits.reset();
}

TColorPad::~TColorPad() = default;

bool TColorPad::getHueLine(double&, double&, double&, double&) const {
    // The square pad has no hue line; the wheel overrides this.
    return false;
}

void TColorPad::rebitChannels(int32_t& red, int32_t& green, int32_t& blue) const {
    TColorProcessing::rebit(FChannelBits, red, green, blue);
}

uint32_t TColorPad::rebitPixel(int32_t red, int32_t green, int32_t blue) const {
    rebitChannels(red, green, blue);
    return colorpads::packPixel(red, green, blue);
}

// --- TColorPadSquare ---

TColorPadSquare::TColorPadSquare(int32_t padSquareSize, int32_t sliderHeight)
    : TColorPad(padSquareSize, sliderHeight) {}

int32_t TColorPadSquare::getSliderHue() const {
    // Slider 0..FSize - 1 maps to hue 0..359 by integer division: with FSize 256, slider 128 gives
    // 45952 / 255 = 180.
    return sliderPosition * 359 / (FSize - 1);
}

void TColorPadSquare::colorAt(int32_t x, int32_t y, int32_t hue, int32_t& red, int32_t& green,
                              int32_t& blue) const {
    const int32_t w = FMainPadBitmap.width, h = FMainPadBitmap.height;
    x = std::clamp(x, 0, w - 1);
    y = std::clamp(y, 0, h - 1);
    // Saturation grows to the right and brightness grows downwards, so the top row is black. With
    // x and y clamped to w - 1 and h - 1, neither value reaches 100 (w 256 and x 255 give 99).
    const int32_t saturation = x * 100 / w;
    const int32_t brightness = y * 100 / h;
    TColorProcessing::HSB2RGB(hue, saturation, brightness, red, green, blue);
    rebitChannels(red, green, blue);
}

void TColorPadSquare::updateMainPadBitmap() {
    const int32_t hue = getSliderHue();
    if (hue == FRenderedHue) return;
    FRenderedHue = hue;
    const int32_t w = FMainPadBitmap.width, h = FMainPadBitmap.height;
    for (int32_t y = 0; y < h; ++y) {
        uint32_t* line = FMainPadBitmap.row(y);
        // Neighbouring columns share their saturation: convert once per step.
        int32_t lastSaturation = -1;
        uint32_t pixel = 0;
        for (int32_t x = 0; x < w; ++x) {
            const int32_t saturation = x * 100 / w;
            if (saturation != lastSaturation) {
                int32_t r = 0, g = 0, b = 0;
                colorAt(x, y, hue, r, g, b);
                pixel = colorpads::packPixel(r, g, b);
                lastSaturation = saturation;
            }
            line[x] = pixel;
        }
    }
}

void TColorPadSquare::updateSliderBitmap() {
    // The strip is drawn only once. Its hue, x * 360 / FSize, runs from 0 to just below 360 across
    // the width.
    if (FSliderBitmapRendered) return;
    FSliderBitmapRendered = true;
    uint32_t* line = FSliderBitmap.row(0);
    for (int32_t x = 0; x < FSliderBitmap.width; ++x) {
        int32_t r = 0, g = 0, b = 0;
        TColorProcessing::HSB2RGB(x * 360 / FSize, 100, 100, r, g, b);
        line[x] = colorpads::packPixel(r, g, b);
    }
    FSliderBitmap.repeatFirstRow();
}

void TColorPadSquare::setPointerPosition(TPoint position, bool) {
    // Clamped to 0..FSize, one past the last pixel; colorAt clamps again to the bitmap.
    mainPadPosition = TPoint{std::clamp(position.x, 0, FSize), std::clamp(position.y, 0, FSize)};
}

void TColorPadSquare::getSelectedColorRGB(int32_t& red, int32_t& green, int32_t& blue) const {
    colorAt(mainPadPosition.x, mainPadPosition.y, getSliderHue(), red, green, blue);
}

void TColorPadSquare::setSelectedColorRGB(int32_t red, int32_t green, int32_t blue) {
    int32_t hue = 0, saturation = 0, brightness = 0;
    TColorProcessing::RGB2HSB(red, green, blue, hue, saturation, brightness);
    // Inverts colorAt: saturation 50 on a 256-wide pad gives x 128, and saturation 100 gives x =
    // width, which colorAt clamps.
    mainPadPosition = TPoint{colorpads::truncated(saturation / 100.0 * FMainPadBitmap.width),
                             colorpads::truncated(brightness / 100.0 * FMainPadBitmap.height)};
    sliderPosition = colorpads::truncated(hue / 359.0 * (FSize - 1));
}

// --- TColorPadWheel ---

TColorPadWheel::TColorPadWheel(int32_t padSquareSize, int32_t sliderHeight, TColorBGR backgroundColor)
    : TColorPad(padSquareSize, sliderHeight), FBackgroundColor(backgroundColor) {
    FRadius = float(FSize) / 2.0f;
    // With FSize 200 the radius is 100, the ring spans 80 up to 100, and the disk reaches 72.
    // Pixels in the 8-pixel gap and outside the ring are background.
    FOuterWheelInnerRadius = 0.8f * FRadius;
    FInnerWheelOuterRadius = FOuterWheelInnerRadius - 8.0f;
    const size_t count = size_t(FSize) * size_t(FSize);
    FPixelRegion.assign(count, colorpads::cRegionBackground);
    FPixelAngle.assign(count, 0);
    FPixelDistance.assign(count, 0.0f);
    // Region, angle and distance are fixed by the size, so they are computed once here for every
    // pixel and looked up while drawing.
    for (int32_t py = 0; py < FSize; ++py)
        for (int32_t px = 0; px < FSize; ++px) {
            double x = 0, y = 0;
            toCentred(px, py, x, y);
            const double d = std::sqrt(x * x + y * y);
            const size_t at = size_t(py) * size_t(FSize) + size_t(px);
            FPixelDistance[at] = float(d);
            FPixelAngle[at] = int16_t(angleOf(x, y));
            if (d <= FInnerWheelOuterRadius)
                FPixelRegion[at] = colorpads::cRegionDisk;
            else if (d >= FOuterWheelInnerRadius && d < FRadius)
                FPixelRegion[at] = colorpads::cRegionRing;
        }
}

void TColorPadWheel::toCentred(int32_t px, int32_t py, double& x, double& y) const {
    const int32_t w = FMainPadBitmap.width, h = FMainPadBitmap.height;
    px = std::clamp(px, 0, w - 1);
    py = std::clamp(py, 0, h - 1);
    // The origin is at the centre with y pointing up: on a 200-pixel pad, pixel (0, 0) becomes
    // (-100, 100).
    x = px - w / 2.0;
    y = h / 2.0 - py;
}

TPoint TColorPadWheel::toPixel(double x, double y) const {
    const int32_t w = FMainPadBitmap.width, h = FMainPadBitmap.height;
    return TPoint{std::clamp(colorpads::nearestAway(x + w / 2.0), 0, w - 1),
                  std::clamp(colorpads::nearestAway(h / 2.0 - y), 0, h - 1)};
}

int32_t TColorPadWheel::angleOf(double x, double y) {
    // atan2 gives -180..180 degrees, counter-clockwise from +x. Adding 360 makes the value
    // positive before truncation, and the modulo turns 360 into 0: (0, -1) gives -90 + 360 = 270.
    const int32_t degrees = colorpads::truncated(std::atan2(y, x) / (2 * std::numbers::pi) * 360 + 360);
    return ((degrees % 360) + 360) % 360;
}

int32_t TColorPadWheel::ringSnap(int32_t angle) {
    // Rounds to the nearest multiple of 15, giving 24 sectors: 7 gives 0, 8 gives 15, and 353
    // gives 360, which wraps to 0.
    return (angle + 7) / 15 * 15 % 360;
}

double TColorPadWheel::pointerDistance() const {
    double x = 0, y = 0;
    toCentred(mainPadPosition.x, mainPadPosition.y, x, y);
    return std::sqrt(x * x + y * y);
}

int32_t TColorPadWheel::pointerDistancePercent() const {
    return std::clamp(colorpads::nearestAway(pointerDistance() * 100 / FInnerWheelOuterRadius), 0, 100);
}

int32_t TColorPadWheel::pointerAngle() const {
    double x = 0, y = 0;
    toCentred(mainPadPosition.x, mainPadPosition.y, x, y);
    return angleOf(x, y);
}

void TColorPadWheel::placePointerFromPolar() {
    const double radians = double(FAngle) * std::numbers::pi / 180.0;
    // FAngle is in degrees and FDistance in pixels; sin is taken as positive upwards, matching
    // toCentred.
    mainPadPosition = toPixel(FDistance * std::cos(radians), FDistance * std::sin(radians));
}

void TColorPadWheel::setPointerPosition(TPoint position, bool initialClick) {
    double x = 0, y = 0;
    toCentred(position.x, position.y, x, y);
    // The region of the first press governs the whole drag, so a drag that leaves the disk keeps
    // editing the disk.
    if (initialClick) mainPadPositionClick = TFloatPoint{x, y};
    const double pressDistance = std::hypot(mainPadPositionClick.Fx, mainPadPositionClick.Fy);
    const double distance = std::sqrt(x * x + y * y);
    // In the disk, angle and distance follow the pointer, and the distance is clamped to the disk
    // radius so the pointer stays inside it. In the ring, only the angle changes, snapped to 15
    // degrees, and the distance is kept. A press anywhere else changes nothing.
    if (pressDistance <= FInnerWheelOuterRadius) {
        FDistance = float(std::clamp(distance, 0.0, double(FInnerWheelOuterRadius)));
        FAngle = float(angleOf(x, y));
    } else if (pressDistance >= FOuterWheelInnerRadius && pressDistance < FRadius) {
        FAngle = float(ringSnap(angleOf(x, y)));
    } else {
        return;
    }
    placePointerFromPolar();
}

bool TColorPadWheel::getHueLine(double& x1, double& y1, double& x2, double& y2) const {
    // A segment across the ring at FAngle, from its inner to its outer radius, in bitmap
    // coordinates.
    const double radians = double(FAngle) * std::numbers::pi / 180.0;
    const double w = FMainPadBitmap.width, h = FMainPadBitmap.height;
    x1 = w / 2.0 + FOuterWheelInnerRadius * std::cos(radians);
    y1 = h / 2.0 - FOuterWheelInnerRadius * std::sin(radians);
    x2 = w / 2.0 + FRadius * std::cos(radians);
    y2 = h / 2.0 - FRadius * std::sin(radians);
    return true;
}

void TColorPadWheel::updateMainPadBitmap() {
    const std::string key = std::to_string(sliderPosition);
    // The pad is redrawn only when the slider position changes; beginMainPadFill lets a subclass
    // prepare before any pixel is computed.
    if (key == FWheelBitmapRedrawHash) return;
    FWheelBitmapRedrawHash = key;
    ++FMainPadRebuilds;
    beginMainPadFill();
    const uint32_t background =
        colorpads::packPixel(FBackgroundColor.red(), FBackgroundColor.green(), FBackgroundColor.blue());
    // The ring has 24 colours: compute each once.
    std::vector<uint32_t> ringColors(360, colorpads::cNoMemo);
    const int32_t w = FMainPadBitmap.width, h = FMainPadBitmap.height;
    for (int32_t py = 0; py < h; ++py) {
        uint32_t* line = FMainPadBitmap.row(py);
        for (int32_t px = 0; px < w; ++px) {
            const size_t at = size_t(py) * size_t(FSize) + size_t(px);
            int32_t r = 0, g = 0, b = 0;
            switch (FPixelRegion[at]) {
            case colorpads::cRegionDisk:
                getDiskColor(px, py, r, g, b);
                line[px] = colorpads::packPixel(r, g, b);
                break;
            case colorpads::cRegionRing: {
                // Indexed by the snapped angle, so only 24 of the 360 slots are ever filled.
                uint32_t& ring = ringColors[size_t(ringSnap(FPixelAngle[at]))];
                if (ring == colorpads::cNoMemo) {
                    getRingColor(px, py, r, g, b);
                    ring = colorpads::packPixel(r, g, b);
                }
                line[px] = ring;
                break;
            }
            default:
                line[px] = background;
            }
        }
    }
}

void TColorPadWheel::updateSliderBitmap() {
    // The key is built from the pointer position, so the slider is redrawn when the pointer moves.
    const std::string key = std::to_string(mainPadPosition.x * 1000) + std::to_string(mainPadPosition.y);
    if (key == FSliderBitmapRedrawHash) return;
    FSliderBitmapRedrawHash = key;
    ++FSliderRebuilds;
    const int32_t w = FSliderBitmap.width;
    uint32_t* line = FSliderBitmap.row(0);
    for (int32_t x = 0; x < w; ++x) {
        int32_t r = 0, g = 0, b = 0;
        // t runs from 0 at the left pixel to 1 at the right; a one-pixel slider uses 0.
        getSliderColor(w > 1 ? double(x) / double(w - 1) : 0.0, r, g, b);
        line[x] = colorpads::packPixel(r, g, b);
    }
    FSliderBitmap.repeatFirstRow();
}

// --- TColorPadRGBWheel ---

int32_t TColorPadRGBWheel::sliderBrightness() const {
    // Slider 0..FSize - 1 maps to brightness 0..100.
    return sliderPosition * 100 / (FSize - 1);
}

void TColorPadRGBWheel::beginMainPadFill() {
    // A memo of 360 hues by 101 saturations, stamped with the slider position and channel bits it
    // was filled for; FDiskHues caches the wheel-to-RGB hue of each angle.
    FDiskColorMemo.assign(size_t(360 * 101), colorpads::cNoMemo);
    FDiskColorMemoKey = sliderPosition;
    FDiskColorMemoBits = FChannelBits;
    for (int32_t angle = 0; angle < 360; ++angle)
        FDiskHues[size_t(angle)] = wheelHueToRGBHue(angle);
}

void TColorPadRGBWheel::getDiskColor(int32_t px, int32_t py, int32_t& red, int32_t& green,
                                     int32_t& blue) const {
    px = std::clamp(px, 0, FSize - 1);
    py = std::clamp(py, 0, FSize - 1);
    const size_t at = size_t(py) * size_t(FSize) + size_t(px);
    const int32_t hue = FPixelAngle[at];
    // The divisor is 2 pixels short of the disk radius, so the outermost pixels clamp to
    // saturation 100.
    const int32_t saturation = std::clamp(
        colorpads::nearestAway(double(FPixelDistance[at]) * 100 / (FInnerWheelOuterRadius - 2)), 0, 100);
    uint32_t* memo = nullptr;
    // The memo is used only when it was filled for the current slider and bits; otherwise the
    // colour is computed directly and not stored.
    if (FDiskColorMemo.size() == size_t(360 * 101) && FDiskColorMemoKey == sliderPosition &&
        FDiskColorMemoBits.equals(FChannelBits)) {
        memo = &FDiskColorMemo[size_t(hue * 101 + saturation)];
        if (*memo != colorpads::cNoMemo) {
            const TColorRGB known(*memo);
            red = known.red(), green = known.green(), blue = known.blue();
            return;
        }
    }
    TColorProcessing::HSB2RGB(memo ? FDiskHues[size_t(hue)] : wheelHueToRGBHue(hue), saturation,
                              sliderBrightness(), red, green, blue);
    rebitChannels(red, green, blue);
    if (memo) *memo = colorpads::packPixel(red, green, blue);
}

void TColorPadRGBWheel::getRingColor(int32_t px, int32_t py, int32_t& red, int32_t& green,
                                     int32_t& blue) const {
    double x = 0, y = 0;
    toCentred(px, py, x, y);
    // Each ring sector shows its snapped hue at a fixed saturation and brightness of 80.
    TColorProcessing::HSB2RGB(wheelHueToRGBHue(ringSnap(angleOf(x, y))), 80, 80, red, green, blue);
    rebitChannels(red, green, blue);
}

void TColorPadRGBWheel::getSliderColor(double t, int32_t& red, int32_t& green, int32_t& blue) const {
    // Brightness varies along the slider; hue and saturation come from the pointer.
    const int32_t brightness = std::clamp(colorpads::truncated(t * 100), 0, 100);
    TColorProcessing::HSB2RGB(wheelHueToRGBHue(colorpads::truncated(FAngle)), pointerDistancePercent(),
                              brightness, red, green, blue);
    rebitChannels(red, green, blue);
}

void TColorPadRGBWheel::getSelectedColorRGB(int32_t& red, int32_t& green, int32_t& blue) const {
    // FAngle is used as the hue as it stands, and the saturation follows the pointer's pixel
    // position.
    TColorProcessing::HSB2RGB(colorpads::truncated(FAngle), pointerDistancePercent(), sliderBrightness(), red,
                              green, blue);
    rebitChannels(red, green, blue);
}

void TColorPadRGBWheel::setSelectedColorRGB(int32_t red, int32_t green, int32_t blue) {
    rebitChannels(red, green, blue);
    int32_t hue = 0, saturation = 0, brightness = 0;
    TColorProcessing::RGB2HSB(red, green, blue, hue, saturation, brightness);
    // Brightness 50 on FSize 256 gives slider 127; the distance is the saturation's fraction of
    // the disk radius.
    sliderPosition = (FSize - 1) * brightness / 100;
    FAngle = float(hue);
    FDistance = float(saturation / 100.0 * FInnerWheelOuterRadius);
    placePointerFromPolar();
}

// --- TColorPadRYBWheel ---

int32_t TColorPadRYBWheel::wheelHueToRGBHue(int32_t angle) const {
    // The wheel angle is an RYB hue, which is converted before any HSB conversion.
    return TColorProcessing::RYBHueToRGBHue(angle);
}

void TColorPadRYBWheel::getSelectedColorRGB(int32_t& red, int32_t& green, int32_t& blue) const {
    // Saturation comes from the stored distance rather than the pointer pixel. Brightness divides
    // by FSize, so slider 255 of 256 gives 100.
    const int32_t saturation =
        std::clamp(colorpads::nearestAway(FDistance * 100.0 / (FInnerWheelOuterRadius - 2)), 0, 100);
    const int32_t brightness = colorpads::nearestAway(sliderPosition * 100.0 / FSize);
    TColorProcessing::HSB2RGB(wheelHueToRGBHue(colorpads::truncated(FAngle)), saturation, brightness, red,
                              green, blue);
    rebitChannels(red, green, blue);
}

void TColorPadRYBWheel::setSelectedColorRGB(int32_t red, int32_t green, int32_t blue) {
    rebitChannels(red, green, blue);
    int32_t hue = 0, saturation = 0, brightness = 0;
    TColorProcessing::RGB2HSB(red, green, blue, hue, saturation, brightness);
    sliderPosition = (FSize - 1) * brightness / 100;
    // The RGB hue is stored as an RYB angle, the inverse of wheelHueToRGBHue, which the disk uses.
    FAngle = float(TColorProcessing::RGBHueToRYBHue(hue));
    FDistance = float(saturation / 100.0 * FInnerWheelOuterRadius);
    placePointerFromPolar();
}

// --- TColorPadCieLChWheel ---

int32_t TColorPadCieLChWheel::sliderLightness() const {
    return colorpads::truncated(sliderPosition * 100.0 / (FSize - 1));
}

int32_t TColorPadCieLChWheel::pointerChroma() const {
    // The disk radius corresponds to chroma cDiskChromaScale.
    return colorpads::truncated(pointerDistance() * cDiskChromaScale / FInnerWheelOuterRadius);
}

void TColorPadCieLChWheel::getDiskColor(int32_t px, int32_t py, int32_t& red, int32_t& green,
                                        int32_t& blue) const {
    px = std::clamp(px, 0, FSize - 1);
    py = std::clamp(py, 0, FSize - 1);
    const size_t at = size_t(py) * size_t(FSize) + size_t(px);
    const double rho = double(FPixelDistance[at]) / FInnerWheelOuterRadius * cDiskChromaScale;
    const double theta = FPixelAngle[at] * std::numbers::pi / 180.0;
    // Converts the polar pixel to a and b, with the distance scaled to chroma and the angle as
    // hue. a and b are clamped to fixed per-axis bounds before the Lab conversion.
    const double a = std::clamp(rho * std::cos(theta), double(-86.18f), double(98.25f));
    const double b = std::clamp(rho * std::sin(theta), double(-107.86f), double(94.48f));
    TColorProcessing::CIELAB2RGB(float(sliderLightness()), float(a), float(b), red, green, blue);
    rebitChannels(red, green, blue);
}

void TColorPadCieLChWheel::getRingColor(int32_t px, int32_t py, int32_t& red, int32_t& green,
                                        int32_t& blue) const {
    double x = 0, y = 0;
    toCentred(px, py, x, y);
    // Ring sectors show L 70 and C 100 at the snapped hue.
    TColorProcessing::CIELCh2RGB(70, 100, ringSnap(angleOf(x, y)), red, green, blue);
    rebitChannels(red, green, blue);
}

void TColorPadCieLChWheel::getSliderColor(double t, int32_t& red, int32_t& green, int32_t& blue) const {
    // Lightness varies along the slider; chroma and hue come from the pointer.
    TColorProcessing::CIELCh2RGB(std::clamp(colorpads::truncated(t * 100), 0, 100), pointerChroma(),
                                 pointerAngle(), red, green, blue);
    rebitChannels(red, green, blue);
}

void TColorPadCieLChWheel::getSelectedColorRGB(int32_t& red, int32_t& green, int32_t& blue) const {
    TColorProcessing::CIELCh2RGB(sliderLightness(), pointerChroma(), pointerAngle(), red, green, blue);
    rebitChannels(red, green, blue);
}

void TColorPadCieLChWheel::setSelectedColorRGB(int32_t red, int32_t green, int32_t blue) {
    rebitChannels(red, green, blue);
    int32_t cieL = 0, cieC = 0, cieH = 0;
    TColorProcessing::RGB2CIELCh(red, green, blue, cieL, cieC, cieH);
    FAngle = float(cieH);
    // Chroma maps to pixels with cDiskChromaScale, over the disk radius less 2.
    FDistance = float(cieC * (FInnerWheelOuterRadius - 2) / cDiskChromaScale);
    placePointerFromPolar();
    sliderPosition = colorpads::truncated((FSize - 1) * cieL / 100.0);
}

void TColorPadCieLChWheel::setSelectedColorLCh(int32_t cieL, int32_t cieC, int32_t cieH) {
    FAngle = float(cieH);
    // Edit values use cEditChromaScale, unlike setSelectedColorRGB, and the slider is clamped into
    // 0..FSize - 1.
    FDistance = float(cieC / cEditChromaScale * (FInnerWheelOuterRadius - 2));
    placePointerFromPolar();
    sliderPosition = std::clamp(colorpads::truncated(cieL * (FSize - 1) / 100.0), 0, FSize - 1);
}

void TColorPadCieLChWheel::getSelectedColorLCh(int32_t& cieL, int32_t& cieC, int32_t& cieH) const {
    // The inverse of setSelectedColorLCh, with halves rounded away from zero: FAngle 359.6 gives
    // 360, which wraps to 0. Chroma is clamped to 0..140, the chroma edit maximum, and lightness
    // to 0..100.
    cieH = ((colorpads::nearestAway(FAngle) % 360) + 360) % 360;
    cieC = std::clamp(colorpads::nearestAway(FDistance * cEditChromaScale / (FInnerWheelOuterRadius - 2)), 0,
                      140);
    cieL = std::clamp(colorpads::nearestAway(double(sliderPosition) / (FSize - 1) * 100), 0, 100);
}

} // namespace qv
