/*
 * Computes the pixel rows of the palette window's range images and maps a click back to a bar
 * position. For each pixel, rangeImageValue turns the position into a channel or HSL value, which
 * is combined with the other current values, cut to the channel bit depths and packed as an opaque
 * pixel by rangeImagePixel. rangeImagePosition goes the other way by truncating.
 */
#include "colourui/apPaletteRangeImages.h"

#include <algorithm>

#include "pixeldata/apColorProcessing.h"

namespace qv {

namespace {

uint32_t rangeImagePixel(int32_t r, int32_t g, int32_t b) {
    // Each channel is clamped to 0..255 before packing, so an out-of-range value cannot spill into
    // the neighbouring byte or the alpha byte.
    return 0xFF000000u | uint32_t(std::clamp(r, 0, 255)) << 16 | uint32_t(std::clamp(g, 0, 255)) << 8 |
           uint32_t(std::clamp(b, 0, 255));
}

// round(maximum / width * x) computed exactly (halves up), so that a
// position like 127.5 does not turn into 127.4999 on the way.
int32_t rangeImageValue(int32_t x, int32_t width, int32_t maximum) {
    // Example: x = 1, width = 2, maximum = 255 gives (510 + 2) / 4 = 128, so 127.5 rounds up.
    return int32_t((2 * int64_t(maximum) * x + width) / (2 * int64_t(width)));
}

} // namespace

std::vector<uint32_t> rgbChannelRangeRow(int32_t channel, int32_t width, const TRGBTableEntry& entry,
                                         const TChannelBitDepthSettings& channelBits, bool alphaMode) {
    std::vector<uint32_t> row;
    if (width < 1 || channel < 0 || channel > 2) return row;
    row.resize(size_t(width));
    const int32_t bits[] = {channelBits.redBits, channelBits.greenBits, channelBits.blueBits};
    for (int32_t x = 0; x < width; ++x) {
        const int32_t value = TColorProcessing::rebit(rangeImageValue(x, width, 255), bits[channel]);
        int32_t rgb[] = {entry.red, entry.green, entry.blue};
        rgb[channel] = value;
        // In alpha mode the red bar's value is copied into green and blue, so the image shows gray
        // levels instead of reds.
        if (alphaMode && channel == 0) rgb[1] = rgb[2] = value;
        row[size_t(x)] = rangeImagePixel(rgb[0], rgb[1], rgb[2]);
    }
    return row;
}

std::vector<uint32_t> hslComponentRangeRow(int32_t component, int32_t width, int32_t hue, int32_t saturation,
                                           int32_t lightness, const TChannelBitDepthSettings& channelBits) {
    std::vector<uint32_t> row;
    if (width < 1 || component < 0 || component > 2) return row;
    row.resize(size_t(width));
    for (int32_t x = 0; x < width; ++x) {
        int32_t hsl[] = {hue, saturation, lightness};
        // Only hue runs to 359; saturation and lightness run to 100.
        hsl[component] = rangeImageValue(x, width, component == 0 ? 359 : 100);
        int32_t r = 0, g = 0, b = 0;
        TColorProcessing::HSL2RGB(hsl[0], hsl[1], hsl[2], r, g, b);
        TColorProcessing::rebit(channelBits, r, g, b);
        row[size_t(x)] = rangeImagePixel(r, g, b);
    }
    return row;
}

int32_t rangeImagePosition(int32_t x, int32_t width, int32_t maximum) {
    if (width < 1) return 0;
    // The result truncates instead of rounding, and x = width reaches maximum. Example: width 200,
    // maximum 100, x 199 gives 99.
    return int32_t(int64_t(std::clamp(x, 0, width)) * maximum / width);
}

} // namespace qv
