// The computations behind the paint-mode options frame, the formula dialog's
// check and the pattern-draw dialog, without their windows: the slot under a
// point of the halftone strip, the formulas each kind needs and the trial
// evaluation (hostile formula texts included), the repeat limit, the shift
// settings and the repeat grid preview.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/apColorTypes.h"
#include "document/project/apPatternDrawProcessor.h"
#include "pixeldata/apBaseBitmap.h"
#include "pixeldata/apColorTable.h"
#include "tools/framework/suMathLib.h"
#include "toolwindows/apFormulaSettingsCheck.h"
#include "toolwindows/apPaintModeOptionsModel.h"
#include "toolwindows/apPatternDrawSettingsModel.h"

using namespace qv;

namespace qvtest_paint_mode_options_model {

// The slot of a strip pixel, from the description of the strip alone: eight
// equal fields of width div 8 pixels, the remainder (and anything beyond)
// belonging to the last field; a strip too narrow for eight whole fields is
// cut into eight by proportion.
int32_t referenceSlot(int32_t x, int32_t width) {
    if (width <= 0 || x < 0) return 0;
    int32_t slot = 0;
    if (width >= 8) {
        const int32_t field = width / 8;
        while (slot < 7 && x >= (slot + 1) * field)
            ++slot;
    } else {
        while (slot < 7 && int64_t(x) * 8 >= int64_t(slot + 1) * width)
            ++slot;
    }
    return slot;
}

TEST(THalftoneStripGeometry, slotsFollowTheFieldsAndStayWithinTheEightSlots) {
    // The cases users meet: the fourth field of the 256-pixel strip, and the
    // pixels past the last whole field of a 260-pixel one.
    for (int32_t x = 96; x <= 127; ++x)
        EXPECT_EQ(THalftoneStripGeometry::slotAt(x, 256), 3) << x;
    EXPECT_EQ(THalftoneStripGeometry::slotLeft(3, 256), 96);
    for (int32_t x = 256; x <= 259; ++x)
        EXPECT_EQ(THalftoneStripGeometry::slotAt(x, 260), 7) << x;
    // Widths below 8 (down to none at all) never divide by zero.
    for (int32_t width = -2; width < 8; ++width)
        for (int32_t x = -3; x < 12; ++x) {
            const int32_t slot = THalftoneStripGeometry::slotAt(x, width);
            EXPECT_GE(slot, 0);
            EXPECT_LE(slot, 7);
        }
    std::mt19937 random(20261214);
    std::uniform_int_distribution<int32_t> widths(1, 2000);
    for (int run = 0; run < 3000; ++run) {
        const int32_t width = widths(random);
        const int32_t x = std::uniform_int_distribution<int32_t>(-5, width + 20)(random);
        ASSERT_EQ(THalftoneStripGeometry::slotAt(x, width), referenceSlot(x, width)) << x << " of " << width;
        // The field of a slot starts at its left edge.
        const int32_t slot = std::uniform_int_distribution<int32_t>(0, 7)(random);
        if (width >= 8) {
            EXPECT_EQ(THalftoneStripGeometry::slotAt(THalftoneStripGeometry::slotLeft(slot, width), width),
                      slot);
        }
    }
}

TFormula rgbFormula(const std::string& red, const std::string& green, const std::string& blue) {
    TFormula formula;
    formula.formulaType = TFormulaType::ftRgb;
    formula.formulaRed = red;
    formula.formulaGreen = green;
    formula.formulaBlue = blue;
    return formula;
}

TEST(TFormulaSettingsCheck, eachKindNeedsItsOwnFormulasInTheirOrder) {
    using R = TFormulaSettingsCheck::TRequiredFormula;
    TFormula indexed;
    EXPECT_EQ(TFormulaSettingsCheck::findMissingFormula(indexed), R::rfIndexed);
    indexed.formulaIndexed = "  ";
    EXPECT_EQ(TFormulaSettingsCheck::findMissingFormula(indexed), R::rfIndexed);
    indexed.formulaIndexed = "a";
    EXPECT_EQ(TFormulaSettingsCheck::findMissingFormula(indexed), std::nullopt);

    // Green and blue may be empty (they take the red formula); red may not.
    EXPECT_EQ(TFormulaSettingsCheck::findMissingFormula(rgbFormula("ar", "", "")), std::nullopt);
    EXPECT_EQ(TFormulaSettingsCheck::findMissingFormula(rgbFormula("", "ag", "ab")), R::rfRed);

    TFormula hsb;
    hsb.formulaType = TFormulaType::ftHsb;
    hsb.formulaHue = "ah";
    hsb.formulaBrightness = "ab";
    EXPECT_EQ(TFormulaSettingsCheck::findMissingFormula(hsb), R::rfSaturation);
    hsb.formulaHue.clear();
    EXPECT_EQ(TFormulaSettingsCheck::findMissingFormula(hsb), R::rfHue);
    hsb.formulaHue = "ah";
    hsb.formulaSaturation = "as";
    hsb.formulaBrightness.clear();
    EXPECT_EQ(TFormulaSettingsCheck::findMissingFormula(hsb), R::rfBrightness);
    hsb.formulaBrightness = "ab";
    EXPECT_EQ(TFormulaSettingsCheck::findMissingFormula(hsb), std::nullopt);
    // Formulas of the other kinds do not count.
    hsb.formulaIndexed = "a";
    hsb.formulaSaturation.clear();
    EXPECT_EQ(TFormulaSettingsCheck::findMissingFormula(hsb), R::rfSaturation);
}

TEST(TFormulaSettingsCheck, leftThenRightButtonFormulasAreEvaluatedAndTheirErrorIsAnswered) {
    TColorTable palette;
    TFormula formula;
    formula.formulaIndexed = "a + b * fg";
    EXPECT_EQ(TFormulaSettingsCheck::evaluate(formula, palette, nullptr), "");
    // A right-button formula with a syntax error fails although the left one passes.
    formula.formulaIndexed2 = "a + * b";
    EXPECT_NE(TFormulaSettingsCheck::evaluate(formula, palette, nullptr), "");
    // An empty right-button formula takes the left one.
    formula.formulaIndexed2.clear();
    EXPECT_EQ(TFormulaSettingsCheck::evaluate(formula, palette, nullptr), "");
    // A broken left formula is reported before the right one is looked at.
    formula.formulaIndexed = "(";
    formula.formulaIndexed2 = "nosuchname";
    const std::string left = TFormulaSettingsCheck::evaluate(formula, palette, nullptr);
    TFormula onlyLeft = formula;
    onlyLeft.formulaIndexed2.clear();
    EXPECT_NE(left, "");
    EXPECT_EQ(left, TFormulaSettingsCheck::evaluate(onlyLeft, palette, nullptr));

    // RGB with empty green and blue, and the right-button red failing.
    TFormula rgb = rgbFormula("ar * 2", "", "");
    EXPECT_EQ(TFormulaSettingsCheck::evaluate(rgb, palette, nullptr), "");
    rgb.formulaRed2 = "br +";
    EXPECT_NE(TFormulaSettingsCheck::evaluate(rgb, palette, nullptr), "");
    // The checked formula is never changed by the check.
    const TFormula before = rgb;
    TFormulaSettingsCheck::evaluate(rgb, palette, nullptr);
    EXPECT_EQ(rgb, before);
}

TEST(TFormulaSettingsCheck, hostileFormulaTextsGiveAnErrorTextNeverACrashOrAHang) {
    TColorTable palette;
    std::string deep;
    for (int i = 0; i < 1000; ++i)
        deep += "(";
    deep += "a";
    for (int i = 0; i < 1000; ++i)
        deep += ")";
    std::string unbalanced(1000, '(');
    const std::vector<std::string> hostile = {
        unbalanced, "nosuchvariable * 2", "+-*/^", "*/*/*/", std::string(1024, '+'), "a /", ")"};
    for (const std::string& text : hostile) {
        TFormula formula;
        formula.formulaIndexed = text;
        EXPECT_NE(TFormulaSettingsCheck::evaluate(formula, palette, nullptr), "") << text.substr(0, 40);
        TFormula hsb;
        hsb.formulaType = TFormulaType::ftHsb;
        hsb.formulaHue = hsb.formulaSaturation = hsb.formulaBrightness = text;
        EXPECT_NE(TFormulaSettingsCheck::evaluate(hsb, palette, nullptr), "") << text.substr(0, 40);
    }
    // Deep but well-formed nesting, and a division by zero: either an error
    // text or a pass, but an answer.
    for (const std::string& text : {deep, std::string("a / 0"), std::string("0 / 0")}) {
        TFormula formula;
        formula.formulaIndexed = text;
        const std::string answer = TFormulaSettingsCheck::evaluate(formula, palette, nullptr);
        SUCCEED() << text.substr(0, 20) << ": " << answer;
    }
}

TEST(TPatternDrawSettingsModel, repeatCountsKeepTheCanvasWithin4000Pixels) {
    EXPECT_EQ(TPatternDrawSettingsModel::limitRepeatCount(100, 64), 62);
    EXPECT_EQ(62 * 64, 3968);
    EXPECT_EQ(TPatternDrawSettingsModel::limitRepeatCount(2, 64), 2);
    EXPECT_EQ(TPatternDrawSettingsModel::limitRepeatCount(5, 0), 5);
    std::mt19937 random(4000);
    for (int run = 0; run < 2000; ++run) {
        const int32_t count = std::uniform_int_distribution<int32_t>(1, 100)(random);
        const int32_t side = std::uniform_int_distribution<int32_t>(1, 5000)(random);
        const int32_t limited = TPatternDrawSettingsModel::limitRepeatCount(count, side);
        if (int64_t(count) * side <= 4000) {
            ASSERT_EQ(limited, count);
        } else {
            ASSERT_LE(int64_t(limited) * side, 4000);
            ASSERT_GT(int64_t(limited + 1) * side, 4000);
        }
    }
}

TEST(TPatternDrawSettingsModel, shiftLimitsPresetsAndTheSettingsReadBack) {
    using M = TPatternRepeatShiftMode;
    EXPECT_EQ(TPatternDrawSettingsModel::shiftMaximum(M::prsmVertical, 64, 48, 20), 47);
    EXPECT_EQ(TPatternDrawSettingsModel::shiftMaximum(M::prsmHorizontal, 64, 48, 20), 63);
    EXPECT_EQ(TPatternDrawSettingsModel::shiftMaximum(M::prsmNone, 64, 48, 20), 20);
    EXPECT_EQ(TPatternDrawSettingsModel::shiftMaximum(M::prsmVertical, 64, 1, 20), 1);
    // The combo items: none, horizontal, vertical.
    for (M mode : {M::prsmNone, M::prsmVertical, M::prsmHorizontal})
        EXPECT_EQ(TPatternDrawSettingsModel::shiftModeOfItem(TPatternDrawSettingsModel::shiftModeItem(mode)),
                  mode);
    EXPECT_EQ(TPatternDrawSettingsModel::shiftModeItem(M::prsmHorizontal), 1);
    EXPECT_EQ(TPatternDrawSettingsModel::shiftModeItem(M::prsmVertical), 2);

    // "1/3" is item 2: divider 3, no pixel shift; it reads back as item 2.
    const TPatternRepeatSettings third = TPatternDrawSettingsModel::getRepeatSettings(3, 4, 2, 2, 9);
    EXPECT_EQ(third.patternRepeatX, 3);
    EXPECT_EQ(third.patternRepeatY, 4);
    EXPECT_EQ(third.shiftMode, M::prsmVertical);
    EXPECT_EQ(third.shiftDivider, 3);
    EXPECT_EQ(third.shiftValue, 0);
    EXPECT_EQ(TPatternDrawSettingsModel::presetItemOf(third), 2);
    const TPatternRepeatSettings pixels = TPatternDrawSettingsModel::getRepeatSettings(2, 2, 1, 0, 9);
    EXPECT_EQ(pixels.shiftDivider, 0);
    EXPECT_EQ(pixels.shiftValue, 9);
    EXPECT_EQ(pixels.shiftMode, M::prsmHorizontal);
    EXPECT_EQ(TPatternDrawSettingsModel::presetItemOf(pixels), 0);
    for (int32_t item = 0; item < 8; ++item)
        EXPECT_EQ(TPatternDrawSettingsModel::presetItemOf(
                      TPatternDrawSettingsModel::getRepeatSettings(2, 2, 1, item, 5)),
                  item);

    // The preview's model cell: 64 x 32, pixel shifts scaled and rounded.
    TPatternRepeatSettings vertical = pixels;
    vertical.shiftMode = M::prsmVertical;
    vertical.shiftValue = 5;
    const TPatternRepeatSettings scaled = TPatternDrawSettingsModel::previewSettings(vertical, 100, 48);
    EXPECT_EQ(scaled.patternWidth, 64);
    EXPECT_EQ(scaled.patternHeight, 32);
    EXPECT_EQ(scaled.shiftValue, 3); // 5 * 32 / 48 = 3.33
    vertical.shiftMode = M::prsmHorizontal;
    EXPECT_EQ(TPatternDrawSettingsModel::previewSettings(vertical, 40, 48).shiftValue, 8); // 5 * 64 / 40
}

// The columns and rows of the preview that are the grid colour from end to end.
std::set<int32_t> fullColumns(const TBaseBitmap& bitmap, TPixelARGB colour) {
    std::set<int32_t> columns;
    for (int32_t x = 0; x < bitmap.getWidth(); ++x) {
        bool full = true;
        for (int32_t y = 0; y < bitmap.getHeight() && full; ++y) {
            TPixelARGB pixel;
            bitmap.getPixel(x, y, pixel);
            full = (pixel.value & 0xFFFFFFu) == (colour.value & 0xFFFFFFu);
        }
        if (full) columns.insert(x);
    }
    return columns;
}

std::set<int32_t> fullRows(const TBaseBitmap& bitmap, TPixelARGB colour) {
    std::set<int32_t> rows;
    for (int32_t y = 0; y < bitmap.getHeight(); ++y) {
        bool full = true;
        for (int32_t x = 0; x < bitmap.getWidth() && full; ++x) {
            TPixelARGB pixel;
            bitmap.getPixel(x, y, pixel);
            full = (pixel.value & 0xFFFFFFu) == (colour.value & 0xFFFFFFu);
        }
        if (full) rows.insert(y);
    }
    return rows;
}

TEST(TPatternDrawSettingsModel, thePreviewDrawsTheRepeatGridOnTheModelCell) {
    TBaseBitmap bitmap;
    ASSERT_TRUE(bitmap.resize(256, 208));
    const TColorBGR red{0x0000FF};
    const TPixelARGB redPixel = TPixelARGB::fromChannels(255, 255, 0, 0);
    TPatternRepeatSettings settings = TPatternDrawSettingsModel::getRepeatSettings(4, 4, 0, 0, 0);
    TPatternDrawSettingsModel::renderPreview(bitmap, settings, 48, 48, red);
    // Unshifted: cell borders every 64 columns and every 32 rows, white between.
    const std::set<int32_t> columns = fullColumns(bitmap, redPixel);
    const std::set<int32_t> rows = fullRows(bitmap, redPixel);
    ASSERT_FALSE(columns.empty());
    ASSERT_FALSE(rows.empty());
    // Exactly one line per cell border: every 64th column and 32nd row.
    const auto everyNth = [](int32_t first, int32_t period, int32_t size) {
        std::set<int32_t> lines;
        for (int32_t at = first; at < size; at += period)
            lines.insert(at);
        return lines;
    };
    EXPECT_LT(*columns.begin(), 64);
    EXPECT_LT(*rows.begin(), 32);
    EXPECT_EQ(columns, everyNth(*columns.begin(), 64, 256));
    EXPECT_EQ(rows, everyNth(*rows.begin(), 32, 208));
    TPixelARGB inside;
    bitmap.getPixel(*columns.begin() + 10, *rows.begin() + 10, inside);
    EXPECT_EQ(inside.value & 0xFFFFFFu, 0xFFFFFFu);

    // Shifted vertically, the columns of cells no longer share row borders
    // across the whole width, but the column borders stay.
    settings = TPatternDrawSettingsModel::getRepeatSettings(4, 4, 2, 1, 0); // 1/2
    TPatternDrawSettingsModel::renderPreview(bitmap, settings, 48, 48, red);
    EXPECT_EQ(fullColumns(bitmap, redPixel).size(), 4u);
    EXPECT_TRUE(fullRows(bitmap, redPixel).empty());
}

} // namespace qvtest_paint_mode_options_model
