#pragma once

// What the fill settings frame computes, without its window: which fill
// modes use the halftone pattern and which of them can take a fixed
// transition pattern, the pattern kinds the pattern library offers for a
// mode, when the mismatch warning shows, the spread as a percentage, the
// panels the tools' options show and the size of the pattern preview.

#include <cstdint>
#include <set>

#include "document/project/apShapeFillModeSettings.h"
#include "pixeldata/apHalftonePattern.h"
#include "platform/apPlatformTypes.h"

namespace qv {

// A set of fill modes as a 16-bit word, bit n for the mode of ordinal n.
using TShapeFillModes = uint16_t;

constexpr TShapeFillModes fillModeBit(TShapeFillMode mode) {
    return TShapeFillModes(1u << uint32_t(mode));
}

// The nine gradient modes: the pattern group is shown for them.
inline constexpr TShapeFillModes fillModesUsingHalftonePattern = 0x07FC;
// The horizontal and vertical gradients: the only modes that can use a fixed
// transition pattern.
inline constexpr TShapeFillModes fillModesAcceptingFixedPatterns = 0x0018;

// The option switches the tool options window gives the frame per tool.
struct TFillSettingsOptions {
    bool floodFill = false;
    bool stopOnVisibleLayersOptionAvailable = false;
    bool autoCloseOptionAvailable = false;
    bool paintModeAvailable = true;
    bool extendedEditModeAvailable = false;
};

// Which panels of the frame are shown.
struct TFillSettingsPanels {
    bool paintMode = false;
    bool tolerance = false;
    bool isolatedFill = false;
    bool autoClose = false;
    bool halftonePattern = false;
    bool extendedEditMode = false;
    bool stopOnVisibleLayers = false;
    friend bool operator==(const TFillSettingsPanels&, const TFillSettingsPanels&) = default;
};

class TFillSettingsRules {
public:
    TFillSettingsRules() = delete;

    // The number of fill modes the mode list offers, in TShapeFillMode order.
    static constexpr int32_t kFillModeCount = int32_t(TShapeFillMode::ftAlignedBrushPattern) + 1;
    // The spread edit's range, in percent.
    static constexpr int32_t kMinSpreadPercent = 1;
    static constexpr int32_t kMaxSpreadPercent = 100;
    // The preview's design lengths at 96 pixels per inch.
    static constexpr int32_t kPreviewWidth = 128;
    static constexpr int32_t kPreviewHeight = 32;
    static constexpr int32_t kFixedPreviewMaxHeight = 64;

    static bool usesHalftonePattern(TShapeFillMode mode);
    static bool acceptsFixedPatterns(TShapeFillMode mode);
    // The pattern kinds the pattern library offers for the mode: fixed ones
    // only where the mode can use them.
    static std::set<TPatternType> offeredPatternTypes(TShapeFillMode mode);
    // A fixed pattern with a mode that cannot use it: allowed, only marked.
    static bool showsPatternMismatchWarning(TPatternType patternType, TShapeFillMode mode);
    // The spread controls are there for a repeating pattern only.
    static bool showsSpread(TPatternType patternType);
    // The pattern's spread (a real, 0.01 to 1) as the edit shows it: the
    // whole percent (a stored hundredth shows as itself), kept within the edit's range (a spread from
    // elsewhere outside 0.01 .. 1, or not a number, shows as the nearest end).
    static int32_t spreadPercent(double spread);
    // The spread an edit value stands for, the value first kept in range.
    static double spreadOfPercent(int32_t percent);
    // The fill mode of a mode list index; an index outside the list is none
    // (false).
    static bool fillModeOfIndex(int32_t index, TShapeFillMode& mode);

    static TFillSettingsPanels visiblePanels(const TFillSettingsOptions& options, TShapeFillMode mode);

    // The preview's size: a repeating pattern 128 x 32; a fixed one its own
    // size at zoom 2 in project pixels, at most 128 wide and 32 to 64 high.
    // Every design length is scaled to the screen's pixels per inch (none
    // with scaling off or an unknown screen, ppi <= 0). Pixel sizes below 1
    // count as 1; huge patterns never overflow.
    static TPoint previewSize(TPatternType patternType, int32_t patternWidth, int32_t patternHeight,
                              TPoint pixelSize, int32_t pixelsPerInch, bool scalingOff);
};

} // namespace qv
