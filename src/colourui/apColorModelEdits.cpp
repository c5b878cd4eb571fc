/*
 * Stateless arithmetic for the colour editor's channel controls. Values are clamped, rounded and
 * re-bitted to a channel's depth through TColorProcessing. Bar pixels and clicks are scaled to
 * channel ranges, and hex text and model values are converted to and from RGB.
 */
#include "colourui/apColorModelEdits.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "core/apGlobalDefinitions.h"

namespace qv {

namespace colormodeledits {

int32_t nearestEven(double value) {
    // Only NaN is unequal to itself, and it yields 0. nearbyint rounds halves to even in the
    // default rounding mode (2.5 gives 2, 3.5 gives 4), and the clamp keeps the conversion to
    // int32 defined.
    if (!(value == value)) return 0;
    return int32_t(std::clamp(std::nearbyint(value), -2147483648.0, 2147483647.0));
}

// Depths outside 1..8 (an unset depth is 0) leave channels at eight bits.
int32_t validBits(int32_t numBits) {
    return numBits < 1 || numBits > 8 ? 8 : numBits;
}

} // namespace colormodeledits

// The hue bars of the non-RGB models run 0..359; the LCh chroma bar runs to 145.9, and every other
// non-hue bar runs to 100.
double TColorModelEdits::rangeBarScale(TColorEditModel model, int32_t channel) {
    switch (model) {
    case TColorEditModel::cemRGB:
        return 255;
    case TColorEditModel::cemLCh:
        if (channel == 0) return 359;
        return channel == 1 ? 145.9 : 100;
    default:
        return channel == 0 ? 359 : 100;
    }
}

int32_t TColorModelEdits::editMaximum(TColorEditModel model, int32_t channel) {
    switch (model) {
    case TColorEditModel::cemRGB:
        return 255;
    case TColorEditModel::cemLCh:
        if (channel == 0) return 359;
        return channel == 1 ? 140 : 100;
    default:
        return channel == 0 ? 359 : 100;
    }
}

int32_t TColorModelEdits::rgbSpinStep(int32_t previous, int32_t value, int32_t numBits) {
    numBits = colormodeledits::validBits(numBits);
    // At eight bits, or when the value has not changed, the proposed value passes through
    // unclamped and not re-bitted.
    if (numBits == 8 || previous == value) return value;
    const int32_t shift = 8 - numBits;
    const int32_t direction = value > previous ? 1 : -1;
    // Moves exactly one level from the previous value, whatever the distance. At 3 bits the shift
    // is 5, so previous 100 is level 3, and any upward value gives level 4, that is 128 before
    // re-bitting. Levels stay in 0..7.
    const int32_t level =
        std::clamp((std::clamp(previous, 0, 255) >> shift) + direction, 0, (1 << numBits) - 1);
    return TColorProcessing::rebit(level << shift, numBits);
}

int32_t TColorModelEdits::rgbTypedValue(int32_t value, int32_t numBits) {
    return TColorProcessing::rebit(std::clamp(value, 0, 255), colormodeledits::validBits(numBits));
}

int32_t TColorModelEdits::rgbScrollPosition(int32_t current, TScrollKind kind, int32_t numBits) {
    numBits = colormodeledits::validBits(numBits);
    const int32_t step = TColorProcessing::getChannelBitStepSize(numBits);
    int32_t position = current;
    switch (kind) {
    case TScrollKind::skLineUp:
        position -= step;
        break;
    case TScrollKind::skLineDown:
        position += step;
        break;
    case TScrollKind::skPageUp:
        // A page moves at least 30, or one level when a level is larger.
        position -= std::max(step, 30);
        break;
    case TScrollKind::skPageDown:
        position += std::max(step, 30);
        break;
    case TScrollKind::skOther:
        break;
    }
    return TColorProcessing::rebit(std::clamp(position, 0, 255), numBits);
}

int32_t TColorModelEdits::rgbRangeBarValue(int32_t i, int32_t width, int32_t numBits) {
    if (width <= 0) return 0;
    // At width 510, pixel 1 gives 0.5, rounded to 0, and pixel 3 gives 1.5, rounded to 2.
    const int32_t value = std::clamp(colormodeledits::nearestEven(255.0 / width * i), 0, 255);
    return TColorProcessing::rebit(value, colormodeledits::validBits(numBits));
}

int32_t TColorModelEdits::rangeBarValue(int32_t i, int32_t width, double scale) {
    if (width <= 0) return 0;
    return colormodeledits::nearestEven(scale / width * i);
}

int32_t TColorModelEdits::rgbRangeBarClick(int32_t x, int32_t width, int32_t numBits) {
    if (width <= 0) return 0;
    // Truncating division in 64 bits: at width 256, x = 255 gives 254. Positions left or right of
    // the bar clamp to 0 or 255.
    const int64_t value = int64_t(x) * 255 / width;
    return TColorProcessing::rebit(int32_t(std::clamp<int64_t>(value, 0, 255)),
                                   colormodeledits::validBits(numBits));
}

int32_t TColorModelEdits::rangeBarClick(int32_t x, int32_t width, int32_t maximum) {
    if (width <= 1) return 0;
    // Dividing by width - 1 lets the last pixel reach the maximum: width 360, x 359 and maximum
    // 359 give 359. A width of 0 or 1 returns 0 instead of dividing by zero.
    const int64_t value = int64_t(x) * maximum / (width - 1);
    return int32_t(std::clamp<int64_t>(value, 0, maximum));
}

TRGBEntry TColorModelEdits::hexFieldColor(const std::string& text, const TChannelBitDepthSettings& bits) {
    // At most six characters are kept and the padding goes on the right, so "ABC" is read as
    // ABC000.
    std::string digits = text.substr(0, 6);
    for (char& ch : digits)
        ch = char(std::toupper(static_cast<unsigned char>(ch)));
    while (digits.size() < 6)
        digits += '0';
    const uint32_t packed = apGlobalDefinitions::hexTextToInt(digits);
    TRGBEntry color;
    color.red = TColorProcessing::rebit(int32_t((packed >> 16) & 0xFFu), bits.redBits);
    color.green = TColorProcessing::rebit(int32_t((packed >> 8) & 0xFFu), bits.greenBits);
    color.blue = TColorProcessing::rebit(int32_t(packed & 0xFFu), bits.blueBits);
    return color;
}

std::string TColorModelEdits::hexText(const TRGBEntry& color) {
    static const char* const digits = "0123456789ABCDEF";
    const uint32_t packed = TColorRGB::fromChannels(color.red, color.green, color.blue).value;
    std::string text(6, '0');
    // The lowest four bits of the packed value give the last character, and each further nibble
    // goes one place to the left.
    for (int32_t i = 0; i < 6; ++i)
        text[size_t(5 - i)] = digits[(packed >> (4 * i)) & 0xFu];
    return text;
}

TRGBEntry TColorModelEdits::modelToRGB(TColorEditModel model, int32_t v1, int32_t v2, int32_t v3) {
    TRGBEntry color;
    switch (model) {
    case TColorEditModel::cemRGB:
        color.setRGB(v1, v2, v3);
        break;
    case TColorEditModel::cemHSB:
        TColorProcessing::HSB2RGB(v1, v2, v3, color.red, color.green, color.blue);
        break;
    case TColorEditModel::cemHSL:
        TColorProcessing::HSL2RGB(v1, v2, v3, color.red, color.green, color.blue);
        break;
    case TColorEditModel::cemLCh:
        // The edits hold hue, chroma, luminance; the conversion takes L, C, h.
        TColorProcessing::CIELCh2RGB(v3, v2, v1, color.red, color.green, color.blue);
        break;
    }
    return color;
}

void TColorModelEdits::rgbToModel(TColorEditModel model, const TRGBEntry& color, int32_t& v1, int32_t& v2,
                                  int32_t& v3) {
    switch (model) {
    case TColorEditModel::cemRGB:
        v1 = color.red, v2 = color.green, v3 = color.blue;
        break;
    case TColorEditModel::cemHSB:
        TColorProcessing::RGB2HSB(color.red, color.green, color.blue, v1, v2, v3);
        break;
    case TColorEditModel::cemHSL:
        TColorProcessing::RGB2HSL(color.red, color.green, color.blue, v1, v2, v3);
        break;
    case TColorEditModel::cemLCh:
        // As in modelToRGB, the LCh outputs land in reverse order, so v1 is the hue.
        TColorProcessing::RGB2CIELCh(color.red, color.green, color.blue, v3, v2, v1);
        break;
    }
    // A hue rounded up to a full turn is the hue 0 that the edits show.
    if (model != TColorEditModel::cemRGB && v1 >= 360) v1 %= 360;
}

} // namespace qv
