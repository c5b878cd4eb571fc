/*
 * Static rules for the fill settings frame, with no state of their own. Bit masks of fill modes
 * decide the halftone panel, which pattern kinds are offered and the mismatch warning. Spread
 * converts between the stored real and the edit's whole percent. visiblePanels maps tool options
 * to panels, and previewSize turns design lengths into screen pixels.
 */
#include "toolwindows/apFillSettingsModel.h"

#include <algorithm>
#include <cmath>

#include "appframe/apUiUtils.h"

namespace qv {

bool TFillSettingsRules::usesHalftonePattern(TShapeFillMode mode) {
    return (fillModesUsingHalftonePattern & fillModeBit(mode)) != 0;
}

bool TFillSettingsRules::acceptsFixedPatterns(TShapeFillMode mode) {
    return (fillModesAcceptingFixedPatterns & fillModeBit(mode)) != 0;
}

std::set<TPatternType> TFillSettingsRules::offeredPatternTypes(TShapeFillMode mode) {
    if (acceptsFixedPatterns(mode)) return {TPatternType::ptRepeating, TPatternType::ptFixed};
    return {TPatternType::ptRepeating};
}

bool TFillSettingsRules::showsPatternMismatchWarning(TPatternType patternType, TShapeFillMode mode) {
    return patternType == TPatternType::ptFixed && !acceptsFixedPatterns(mode);
}

bool TFillSettingsRules::showsSpread(TPatternType patternType) {
    return patternType == TPatternType::ptRepeating;
}

int32_t TFillSettingsRules::spreadPercent(double spread) {
    // NaN is the only value unequal to itself, so a not-a-number spread shows as 100.
    if (!(spread == spread)) return kMaxSpreadPercent;
    // Whole percents are stored as hundredths, which binary reals hold
    // inexactly (0.29 * 100 is 28.999...): a tiny nudge keeps them whole
    // before the fraction is dropped.
    const double percent =
        std::trunc(std::clamp(spread * 100.0 + 1e-7, double(kMinSpreadPercent), double(kMaxSpreadPercent)));
    return int32_t(percent);
}

double TFillSettingsRules::spreadOfPercent(int32_t percent) {
    // The percent is clamped as an integer first, so 0 gives 0.01 and 250 gives 1.0.
    return std::clamp(percent, kMinSpreadPercent, kMaxSpreadPercent) / 100.0;
}

bool TFillSettingsRules::fillModeOfIndex(int32_t index, TShapeFillMode& mode) {
    // On a refused index, mode is left as the caller had it.
    if (index < 0 || index >= kFillModeCount) return false;
    mode = TShapeFillMode(index);
    return true;
}

TFillSettingsPanels TFillSettingsRules::visiblePanels(const TFillSettingsOptions& options,
                                                      TShapeFillMode mode) {
    TFillSettingsPanels panels;
    panels.paintMode = options.paintModeAvailable;
    panels.tolerance = options.floodFill;
    panels.isolatedFill = options.floodFill;
    panels.autoClose = options.autoCloseOptionAvailable;
    panels.halftonePattern = usesHalftonePattern(mode);
    panels.extendedEditMode = options.extendedEditModeAvailable;
    panels.stopOnVisibleLayers = options.stopOnVisibleLayersOptionAvailable;
    return panels;
}

TPoint TFillSettingsRules::previewSize(TPatternType patternType, int32_t patternWidth, int32_t patternHeight,
                                       TPoint pixelSize, int32_t pixelsPerInch, bool scalingOff) {
    const auto scaled = [&](int64_t value) {
        // Clamping to 0 .. 2^20 before narrowing keeps a huge int64 length from wrapping into a
        // negative int32.
        return scaleForDpi(int32_t(std::clamp<int64_t>(value, 0, 1 << 20)), pixelsPerInch, scalingOff);
    };
    if (patternType != TPatternType::ptFixed) return TPoint{scaled(kPreviewWidth), scaled(kPreviewHeight)};
    const int64_t pixelWidth = std::max(pixelSize.x, 1);
    const int64_t pixelHeight = std::max(pixelSize.y, 1);
    // These are int64 products. For a 16 x 8 pattern with 3 x 2 pixels and no scaling, width is 96
    // and height is 32, giving a 96 x 32 preview.
    const int64_t width = int64_t(std::max(patternWidth, 0)) * 2 * pixelWidth;
    const int64_t height = int64_t(std::max(patternHeight, 0)) * 2 * pixelHeight;
    const int32_t maxWidth = scaled(kPreviewWidth);
    const int32_t minHeight = scaled(kPreviewHeight);
    const int32_t maxHeight = scaled(kFixedPreviewMaxHeight);
    // Width is only capped, while height is held between 32 and 64 in design lengths.
    return TPoint{std::min(scaled(width), maxWidth), std::clamp(scaled(height), minHeight, maxHeight)};
}

} // namespace qv
