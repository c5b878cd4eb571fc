#pragma once

// The range images above the palette window's RGB and HSL bars: one row of
// colours showing what each position of the bar below would give the
// foreground entry, and the bar position a click on the image picks.

#include <cstdint>
#include <vector>

#include "core/apGlobalDefinitions.h"

namespace qv {

// Opaque 0xFFRRGGBB pixels of the range image of an RGB channel (0 red, 1
// green, 2 blue), width pixels wide: pixel x shows the channel at
// round(255 / width * x), cut to its depth, with the entry's other two
// channels. In alpha mode the red image shows gray levels. Empty when width
// is below 1.
std::vector<uint32_t> rgbChannelRangeRow(int32_t channel, int32_t width, const TRGBTableEntry& entry,
                                         const TChannelBitDepthSettings& channelBits, bool alphaMode);

// The same for the HSL bars (0 hue 0..359, 1 saturation 0..100, 2
// lightness 0..100): pixel x takes round(359 / width * x) or
// round(100 / width * x) for its component and the bars' other two values,
// converted to RGB and cut to the channel depths.
std::vector<uint32_t> hslComponentRangeRow(int32_t component, int32_t width, int32_t hue, int32_t saturation,
                                           int32_t lightness, const TChannelBitDepthSettings& channelBits);

// The bar position a click (or a drag with the left button) at x of an
// image width pixels wide picks: x * maximum / width with x limited to the
// image; maximum is 255 for the RGB bars, 359 for hue, 100 for saturation
// and lightness.
int32_t rangeImagePosition(int32_t x, int32_t width, int32_t maximum);

} // namespace qv
