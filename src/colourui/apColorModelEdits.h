#pragma once

#include <cstdint>
#include <string>

#include "pixeldata/apColorProcessing.h"

namespace qv {

// What caused a change of the edited colour in the colour editor.
enum class TColorChangeSource {
    ccsNone,
    ccsHarmonies,
    ccsColorPad,
    ccsHexEdit,
    ccsHSBHue,
    ccsHSBSaturation,
    ccsHSBBrightness,
    ccsHSLHue,
    ccsHSLSaturation,
    ccsHSLLightness,
    ccsLChHue,
    ccsLChChroma,
    ccsLChLuminance,
    ccsRGBRed,
    ccsRGBGreen,
    ccsRGBBlue,
    ccsShadeScale
};

// The colour models of the editor's edit pages.
enum class TColorEditModel { cemRGB, cemHSB, cemHSL, cemLCh };

// The arithmetic of the channel edits, scroll bars, range bars and the
// hexadecimal field of the colour editor. Channel values honour a channel's
// bit depth n (1..8): a step moves by one level of that depth.
class TColorModelEdits {
public:
    // The bar maxima of the three channels of a model; the chroma bar shows a
    // wider scale (145.9) than the chroma edit takes (140).
    static double rangeBarScale(TColorEditModel model, int32_t channel);
    static int32_t editMaximum(TColorEditModel model, int32_t channel);

    // A spin-button step of an RGB channel from p towards v.
    static int32_t rgbSpinStep(int32_t previous, int32_t value, int32_t numBits);
    // A typed RGB channel value.
    static int32_t rgbTypedValue(int32_t value, int32_t numBits);

    enum class TScrollKind { skLineDown, skLineUp, skPageDown, skPageUp, skOther };
    // The position an RGB scroll bar takes for the position it proposes:
    // line and page steps move by whole levels; every result is re-bitted.
    // skLineUp / skPageUp move towards 0.
    static int32_t rgbScrollPosition(int32_t proposed, TScrollKind kind, int32_t numBits);

    // Pixel i of a range bar w pixels wide: the RGB channel value, or the
    // model value of another bar (halves to even).
    static int32_t rgbRangeBarValue(int32_t i, int32_t width, int32_t numBits);
    static int32_t rangeBarValue(int32_t i, int32_t width, double scale);
    // The channel value of a press or drag at x on a bar w pixels wide.
    static int32_t rgbRangeBarClick(int32_t x, int32_t width, int32_t numBits);
    static int32_t rangeBarClick(int32_t x, int32_t width, int32_t maximum);

    // The colour of a hexadecimal field text: upper-cased, padded on the right
    // with "0" to six characters, read as RRGGBB (other characters count 0),
    // each channel re-bitted.
    static TRGBEntry hexFieldColor(const std::string& text, const TChannelBitDepthSettings& bits);
    // Six upper-case hexadecimal digits RRGGBB.
    static std::string hexText(const TRGBEntry& color);

    // The RGB colour of model values (hue, saturation or chroma, third).
    static TRGBEntry modelToRGB(TColorEditModel model, int32_t v1, int32_t v2, int32_t v3);
    static void rgbToModel(TColorEditModel model, const TRGBEntry& color, int32_t& v1, int32_t& v2,
                           int32_t& v3);
};

} // namespace qv
