// The rules behind the fill settings frame, without its window: which fill
// modes show the pattern group and which accept a fixed transition pattern,
// what the pattern library offers per mode, the mismatch warning, the spread
// as a percentage, the panels per tool and the size of the pattern preview.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <set>

#include "toolwindows/apFillSettingsModel.h"

using namespace qv;

namespace qvtest_fill_settings_model {

using M = TShapeFillMode;
using R = TFillSettingsRules;

// The mode groups written out by name, independent of the bit words.
bool referenceIsGradient(M mode) {
    switch (mode) {
    case M::ftCircularGradient:
    case M::ftHorizontalGradient:
    case M::ftVerticalGradient:
    case M::ftLinearGradient:
    case M::ftRadialGradient:
    case M::ftHorizLineContourGradient:
    case M::ftVertLineContourGradient:
    case M::ftContourGradient:
    case M::ftOutlineGradient:
        return true;
    default:
        return false;
    }
}

bool referenceAcceptsFixed(M mode) {
    return mode == M::ftHorizontalGradient || mode == M::ftVerticalGradient;
}

TEST(TFillSettingsRules, patternGroupAndFixedPatternsFollowTheFillMode) {
    ASSERT_EQ(R::kFillModeCount, 14);
    for (int32_t i = 0; i < R::kFillModeCount; ++i) {
        const M mode = M(i);
        EXPECT_EQ(R::usesHalftonePattern(mode), referenceIsGradient(mode)) << i;
        EXPECT_EQ(R::acceptsFixedPatterns(mode), referenceAcceptsFixed(mode)) << i;
        // Only gradient modes accept fixed patterns.
        if (R::acceptsFixedPatterns(mode)) {
            EXPECT_TRUE(R::usesHalftonePattern(mode)) << i;
        }
        const std::set<TPatternType> offered = R::offeredPatternTypes(mode);
        EXPECT_TRUE(offered.count(TPatternType::ptRepeating)) << i;
        EXPECT_EQ(offered.count(TPatternType::ptFixed) == 1, referenceAcceptsFixed(mode)) << i;
        // The warning: a fixed pattern where the mode cannot use it, never a
        // repeating one.
        EXPECT_EQ(R::showsPatternMismatchWarning(TPatternType::ptFixed, mode), !referenceAcceptsFixed(mode))
            << i;
        EXPECT_FALSE(R::showsPatternMismatchWarning(TPatternType::ptRepeating, mode)) << i;
    }
    EXPECT_TRUE(R::showsSpread(TPatternType::ptRepeating));
    EXPECT_FALSE(R::showsSpread(TPatternType::ptFixed));
}

TEST(TFillSettingsRules, modeListIndexesOutsideTheListAreRefused) {
    for (int32_t index :
         {-1, 14, 15, 255, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()}) {
        M mode = M::ftOutline;
        EXPECT_FALSE(R::fillModeOfIndex(index, mode)) << index;
        EXPECT_EQ(mode, M::ftOutline) << index;
    }
    for (int32_t index = 0; index < 14; ++index) {
        M mode = M::ftPaintMode;
        ASSERT_TRUE(R::fillModeOfIndex(index, mode));
        EXPECT_EQ(int32_t(mode), index);
    }
}

TEST(TFillSettingsRules, spreadPercentRoundTripsAndStaysInTheEditsRange) {
    // Every value the edit offers stores its hundredth and shows again as itself.
    for (int32_t percent = 1; percent <= 100; ++percent) {
        const double spread = R::spreadOfPercent(percent);
        EXPECT_DOUBLE_EQ(spread, percent / 100.0);
        EXPECT_EQ(R::spreadPercent(spread), percent) << percent;
    }
    EXPECT_DOUBLE_EQ(R::spreadOfPercent(35), 0.35);
    EXPECT_EQ(R::spreadPercent(0.35), 35);
    // Truncated, not rounded.
    EXPECT_EQ(R::spreadPercent(0.359), 35);
    // Spreads from elsewhere show as the nearest end of the edit's range.
    EXPECT_EQ(R::spreadPercent(0.0), 1);
    EXPECT_EQ(R::spreadPercent(-4.0), 1);
    EXPECT_EQ(R::spreadPercent(7.5), 100);
    EXPECT_EQ(R::spreadPercent(std::numeric_limits<double>::infinity()), 100);
    EXPECT_EQ(R::spreadPercent(-std::numeric_limits<double>::infinity()), 1);
    EXPECT_EQ(R::spreadPercent(std::numeric_limits<double>::quiet_NaN()), 100);
    EXPECT_DOUBLE_EQ(R::spreadOfPercent(0), 0.01);
    EXPECT_DOUBLE_EQ(R::spreadOfPercent(1000), 1.0);
    EXPECT_DOUBLE_EQ(R::spreadOfPercent(std::numeric_limits<int32_t>::min()), 0.01);
}

TEST(TFillSettingsRules, panelsFollowTheToolsOptionsAndTheFillMode) {
    // The options the tool options window gives each tool.
    TFillSettingsOptions flood;
    flood.floodFill = flood.stopOnVisibleLayersOptionAvailable = true;
    TFillSettingsOptions polygon;
    polygon.autoCloseOptionAvailable = true;
    TFillSettingsOptions shape;
    shape.extendedEditModeAvailable = true;

    const TFillSettingsPanels floodPanels = R::visiblePanels(flood, M::ftPaintMode);
    EXPECT_TRUE(floodPanels.paintMode && floodPanels.tolerance && floodPanels.isolatedFill &&
                floodPanels.stopOnVisibleLayers);
    EXPECT_FALSE(floodPanels.autoClose || floodPanels.extendedEditMode || floodPanels.halftonePattern);

    const TFillSettingsPanels polygonPanels = R::visiblePanels(polygon, M::ftRadialGradient);
    EXPECT_TRUE(polygonPanels.autoClose && polygonPanels.halftonePattern && polygonPanels.paintMode);
    EXPECT_FALSE(polygonPanels.tolerance || polygonPanels.isolatedFill || polygonPanels.stopOnVisibleLayers ||
                 polygonPanels.extendedEditMode);

    const TFillSettingsPanels shapePanels = R::visiblePanels(shape, M::ftOutline);
    EXPECT_TRUE(shapePanels.extendedEditMode);
    EXPECT_FALSE(shapePanels.halftonePattern || shapePanels.autoClose || shapePanels.tolerance);

    TFillSettingsOptions none;
    none.paintModeAvailable = false;
    EXPECT_EQ(R::visiblePanels(none, M::ftBrushWrap), TFillSettingsPanels{});
    for (int32_t i = 0; i < R::kFillModeCount; ++i)
        EXPECT_EQ(R::visiblePanels(flood, M(i)).halftonePattern, referenceIsGradient(M(i))) << i;
}

// The preview size written from the rule: lengths in screen pixels at 96 ppi
// scaled by ppi / 96 (truncated).
TPoint referencePreview(TPatternType type, int64_t w, int64_t h, TPoint pixel, int32_t ppi) {
    const auto s = [ppi](int64_t v) { return ppi <= 0 ? v : v * ppi / 96; };
    if (type == TPatternType::ptRepeating) return TPoint{int32_t(s(128)), int32_t(s(32))};
    const int64_t pw = std::max(pixel.x, 1), ph = std::max(pixel.y, 1);
    const int64_t width = std::min(s(w * 2 * pw), s(128));
    const int64_t height = std::clamp(s(h * 2 * ph), s(32), s(64));
    return TPoint{int32_t(width), int32_t(height)};
}

TEST(TFillSettingsRules, previewSizeFollowsThePatternKindWithinItsLimits) {
    // 10 pixels high at pixel size 4: 80, limited to 64.
    EXPECT_EQ(R::previewSize(TPatternType::ptFixed, 16, 10, TPoint{4, 4}, 96, false), (TPoint{128, 64}));
    EXPECT_EQ(R::previewSize(TPatternType::ptFixed, 8, 4, TPoint{1, 1}, 96, false), (TPoint{16, 32}));
    EXPECT_EQ(R::previewSize(TPatternType::ptRepeating, 8, 400, TPoint{9, 9}, 96, false), (TPoint{128, 32}));
    EXPECT_EQ(R::previewSize(TPatternType::ptRepeating, 8, 8, TPoint{1, 1}, 192, false), (TPoint{256, 64}));
    // Scaling off or an unknown screen: the design lengths.
    EXPECT_EQ(R::previewSize(TPatternType::ptFixed, 8, 20, TPoint{1, 1}, 192, true), (TPoint{16, 40}));
    EXPECT_EQ(R::previewSize(TPatternType::ptFixed, 8, 20, TPoint{1, 1}, 0, false), (TPoint{16, 40}));
    // Huge patterns and pixel sizes stay within the limits; zero or negative
    // pixel sizes count as 1.
    EXPECT_EQ(R::previewSize(TPatternType::ptFixed, 32768, 32768, TPoint{1 << 30, 1 << 30}, 144, false),
              (TPoint{192, 96}));
    EXPECT_EQ(R::previewSize(TPatternType::ptFixed, 5, 5, TPoint{0, -3}, 96, false), (TPoint{10, 32}));

    std::mt19937 random(135);
    for (int run = 0; run < 2000; ++run) {
        const TPatternType type = random() % 2 ? TPatternType::ptFixed : TPatternType::ptRepeating;
        const int32_t w = int32_t(random() % 300), h = int32_t(random() % 300);
        const TPoint pixel{int32_t(random() % 12) - 1, int32_t(random() % 12) - 1};
        const int32_t ppi = int32_t(random() % 4) * 48;
        EXPECT_EQ(R::previewSize(type, w, h, pixel, ppi, false), referencePreview(type, w, h, pixel, ppi))
            << w << "x" << h << " pixel " << pixel.x << "x" << pixel.y << " ppi " << ppi;
    }
}

} // namespace qvtest_fill_settings_model
