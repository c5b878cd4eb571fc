/*
 * Runs the formula paint mode: a list of user formulas followed by the built-ins, one of them
 * active, prepared in the expression evaluator and evaluated per pixel into a palette index.
 * initActiveFormula must run before calculateResult or calculateRow. It copies the active
 * formula's type, gradient limit and dither, compiles its expressions and decides whether results
 * may be kept per index pair. calculateResult and calculateRow share the table FResults and its
 * error list, which are wiped whenever a stroke's other values change. loadData and saveData move
 * the list through the "Formulas" settings section with matching skip rules, and createMathLib,
 * freeMathLib and getMathLib manage the single process-wide instance.
 */
#include "tools/framework/suMathLib.h"

#include <algorithm>
#include <array>
#include <exception>

#include "appframe/apSystemPresets.h"
#include "appframe/laLanguageManagement.h"
#include "pixeldata/apColorProcessing.h"
#include "pixeldata/apColorTable.h"
#include "pixeldata/apGradient.h"
#include "pixeldata/apGradientCollection.h"
#include "pixeldata/apHalftonePattern.h"
#include "platform/apCustomIniFile.h"
#include "platform/apFormulaEvaluator.h"
#include "platform/apSettingsStore.h"

namespace qv {

namespace {

// The section that loadData reads, saveData writes and saveData() erases first.
const char* const kSection = "Formulas";

// The process-wide instance; createMathLib assigns it only after loadData has returned.
std::unique_ptr<TMathLib> gMathLib;

// One built-in formula: a title key passed to getText, its type, and its foreground and background
// expressions. For the HSB entry these are the brightness expressions (see createBuiltInFormulas).
struct TBuiltInFormula {
    const char* titleKey;
    TFormulaType type;
    const char* foreground;
    const char* background;
};

// Indexed formulas; the gradient brighten formula is the HSB one.
const TBuiltInFormula kBuiltIns[] = {
    {"STRING_CONST.mathlib.formula.diagonalGradient", TFormulaType::ftIndexed, "(x+y) mod ((ge-gs)+1) + gs",
     "abs(x-y) mod ((ge-gs)+1) + gs"},
    {"STRING_CONST.mathlib.formula.singleStepShade", TFormulaType::ftIndexed, "if(a>=gs and a<ge, a + 1, a)",
     "if(a>gs and a<=ge, a - 1, a)"},
    {"STRING_CONST.mathlib.formula.gradientBrighten", TFormulaType::ftHsb, "ab + 10", "ab - 10"},
    {"STRING_CONST.mathlib.formula.scanline", TFormulaType::ftIndexed, "if( (y mod 2) == 1, a, b )",
     "if( (y mod 2) == 0, a, b )"},
    {"STRING_CONST.mathlib.formula.gradientInvert", TFormulaType::ftIndexed,
     "if(a>=gs and a<ge, ge - (a-gs), a)", ""},
    {"STRING_CONST.mathlib.formula.conditionalPaint", TFormulaType::ftIndexed, "if( a==b, fg, a )",
     "if( a==b, bg, a )"},
    {"STRING_CONST.mathlib.formula.exclusive", TFormulaType::ftIndexed, "if( a!=bg, fg, a )",
     "if( a!=fg, bg, a )"},
};

// The texts of a formula as they are stored, in key order.
struct TFormulaText {
    const char* key;
    // A pointer to member, so that one loop over kTexts reads, writes and checks all fourteen
    // expression fields.
    std::string TFormula::*field;
};
// loadData and saveData both build their keys from this table, so a key changed here also changes
// where stored expressions are looked for.
const TFormulaText kTexts[] = {
    {".formulaIndexed", &TFormula::formulaIndexed},
    {".formulaIndexed2", &TFormula::formulaIndexed2},
    {".formulaRed", &TFormula::formulaRed},
    {".formulaGreen", &TFormula::formulaGreen},
    {".formulaBlue", &TFormula::formulaBlue},
    {".formulaRed2", &TFormula::formulaRed2},
    {".formulaGreen2", &TFormula::formulaGreen2},
    {".formulaBlue2", &TFormula::formulaBlue2},
    {".formulaHue", &TFormula::formulaHue},
    {".formulaSaturation", &TFormula::formulaSaturation},
    {".formulaBrightness", &TFormula::formulaBrightness},
    {".formulaHue2", &TFormula::formulaHue2},
    {".formulaSaturation2", &TFormula::formulaSaturation2},
    {".formulaBrightness2", &TFormula::formulaBrightness2},
};

// A formula that loading would skip is not written either, so that the stored
// selection counts the same formulas in both directions.
bool isStorable(const TFormula& formula) {
    // Built-ins are rebuilt by addMissingBuiltIns on every load, so storing one would bring it
    // back as an extra user formula with the same title.
    if (formula.builtIn || formula.title.empty() || formula.title.size() > TMathLib::kMaxTitleLength)
        return false;
    for (const TFormulaText& text : kTexts)
        if ((formula.*text.field).size() > TMathLib::kMaxExpressionLength) return false;
    return true;
}

// Key prefix of a stored formula: number 3 gives "formula.3", so its title is under
// "formula.3.title".
std::string prefixOf(int32_t number) {
    return "formula." + std::to_string(number);
}

// Returns a reference to one of its arguments rather than a copy, so the result is valid only as
// long as both strings are.
const std::string& orElse(const std::string& expression, const std::string& fallback) {
    return expression.empty() ? fallback : expression;
}

// Clamps to a byte: 300 gives 255 and -7 gives 0.
int32_t clampByte(int32_t value) {
    return std::clamp<int32_t>(value, 0, 255);
}

// An index outside 0..255 becomes the nearest end rather than wrapping: 256 gives 255, not 0.
uint8_t toIndex(int32_t value) {
    return static_cast<uint8_t>(clampByte(value));
}

} // namespace

// The evaluator is initialized before any formula is prepared. setFormula(nullptr) selects the
// first built-in, because the list has just been filled with them.
TMathLib::TMathLib()
    : FBayerMatrixDither(std::make_unique<THalftonePattern>()),
      FRandomDither(std::make_unique<THalftonePattern>()), FEvaluator(std::make_unique<TFormulaEvaluator>()) {
    FBayerMatrixDither->setBayer16();
    FRandomDither->setRandom16();
    FEvaluator->initialize();
    addMissingBuiltIns();
    setFormula(nullptr);
}

TMathLib::~TMathLib() = default;

// Only a pointer found in the list is accepted. Any other pointer, for example one to a formula
// already removed, is replaced by the first entry, or by null when the list is empty.
void TMathLib::setFormula(TFormula* formula) {
    const auto found = std::find_if(FFormulas.begin(), FFormulas.end(),
                                    [formula](const auto& item) { return item.get() == formula; });
    if (formula != nullptr && found != FFormulas.end())
        FFormula = formula;
    else
        FFormula = FFormulas.empty() ? nullptr : FFormulas.front().get();
}

// Titles come from getText on each call, so they follow the current language. saveData relies on
// this order being the order in which addMissingBuiltIns appends them.
std::vector<std::unique_ptr<TFormula>> TMathLib::createBuiltInFormulas() {
    std::vector<std::unique_ptr<TFormula>> result;
    for (const TBuiltInFormula& builtIn : kBuiltIns) {
        auto formula = std::make_unique<TFormula>();
        formula->title = getText(builtIn.titleKey);
        formula->formulaType = builtIn.type;
        formula->builtIn = true;
        // Hue and saturation take the expressions "ah" and "as". Only brightness differs between
        // the foreground and background actions, and the result is matched within the selected
        // gradient.
        if (builtIn.type == TFormulaType::ftHsb) {
            formula->formulaHue = "ah";
            formula->formulaSaturation = "as";
            formula->formulaBrightness = builtIn.foreground;
            formula->formulaBrightness2 = builtIn.background;
            formula->limitToGradient = true;
        } else {
            formula->formulaIndexed = builtIn.foreground;
            formula->formulaIndexed2 = builtIn.background;
        }
        result.push_back(std::move(formula));
    }
    return result;
}

// Every list holds the seven built-in formulas after the user's own. A user
// formula with a built-in's title stays the user's: it is saved like any other.
void TMathLib::addMissingBuiltIns() {
    for (auto& builtIn : createBuiltInFormulas()) {
        const bool present = std::any_of(FFormulas.begin(), FFormulas.end(), [&](const auto& formula) {
            return formula->builtIn && formula->title == builtIn->title;
        });
        if (!present) FFormulas.push_back(std::move(builtIn));
    }
}

// Linear search. Stored user formulas come before the built-ins, so a user formula that shares a
// built-in's title is the one found.
TFormula* TMathLib::findFormula(const std::string& title) const {
    for (const auto& formula : FFormulas)
        if (formula->title == title) return formula.get();
    return nullptr;
}

// FLatestError always holds the newest message for getLastError. The label is called only for the
// first error after initActiveFormula clears FErrorReported, so a formula that fails on every
// pixel shows one message per stroke.
void TMathLib::reportError(const std::string& message) {
    if (FLatestError != message) FLatestError = message;
    if (FErrorReported) return;
    FErrorReported = true;
    if (FErrorLabel) FErrorLabel(message);
}

// All per-preparation state is cleared first, so an earlier failure or kept-results decision
// cannot carry over. With no active formula it returns with FPrepared false, and calculateResult
// then reports that nothing was prepared.
void TMathLib::initActiveFormula(bool second) {
    FResultsByIndexes = false;
    // A real context always carries a palette pointer, so it never equals this default. The next
    // useResultContext therefore wipes results kept for the previous formula.
    FResultContext = TResultContext{};
    FPrepared = false;
    FPrepareFailed = false;
    FErrorReported = false;
    FEvaluator->resetError();
    const TFormula* f = FFormula;
    if (f == nullptr) return;
    FPreparedType = f->formulaType;
    FPreparedLimitToGradient = f->limitToGradient;
    FPreparedDitherType = f->ditherType;
    bool ok = true;
    std::string tooLong;
    // Expressions may come from a settings file: an overlong one is refused
    // before the parser sees it.
    auto fits = [&](const std::string& expression) {
        if (expression.size() <= kMaxExpressionLength) return true;
        tooLong = "The formula is too long.";
        return false;
    };
    switch (f->formulaType) {
    case TFormulaType::ftIndexed: {
        // The background action uses formulaIndexed2, or formulaIndexed when that is empty.
        const std::string& expression =
            second ? orElse(f->formulaIndexed2, f->formulaIndexed) : f->formulaIndexed;
        ok = fits(expression) && FEvaluator->prepareIndexed(expression, second);
    } break;
    case TFormulaType::ftRgb: {
        // In RGB mode only red falls back between the actions. An empty green or blue then takes
        // the red expression of the same action, so a background with only formulaRed2 set uses
        // that expression for all three channels.
        const std::string& red = second ? orElse(f->formulaRed2, f->formulaRed) : f->formulaRed;
        const std::string& green = second ? f->formulaGreen2 : f->formulaGreen;
        const std::string& blue = second ? f->formulaBlue2 : f->formulaBlue;
        const std::array<const std::string*, 3> channels = {&red, &orElse(green, red), &orElse(blue, red)};
        // Stops at the first channel that fails, so the error reported is that channel's.
        for (int32_t channel = 0; channel < 3 && ok; ++channel)
            ok = fits(*channels[channel]) && FEvaluator->prepareRgb(channel, *channels[channel]);
        break;
    }
    case TFormulaType::ftHsb: {
        const std::array<const std::string*, 3> foreground = {&f->formulaHue, &f->formulaSaturation,
                                                              &f->formulaBrightness};
        const std::array<const std::string*, 3> background = {&f->formulaHue2, &f->formulaSaturation2,
                                                              &f->formulaBrightness2};
        for (int32_t channel = 0; channel < 3 && ok; ++channel) {
            // HSB falls back from background to foreground one channel at a time, never from one
            // channel to another.
            const std::string& expression =
                second ? orElse(*background[channel], *foreground[channel]) : *foreground[channel];
            ok = fits(expression) && FEvaluator->prepareHsb(channel, expression);
        }
        break;
    }
    }
    // A length error takes precedence over the evaluator's message, and a generic text is used
    // when neither supplies one. FPrepareFailed then makes every pixel 0 without reporting again.
    if (!ok) {
        FPrepareFailed = true;
        std::string message = tooLong.empty() ? FEvaluator->getError() : tooLong;
        FEvaluator->resetError();
        reportError(message.empty() ? "The formula is not valid." : message);
        return;
    }
    FPrepared = true;
    // Results are kept by index pair when nothing else of the pixel reaches
    // them: not its position (an expression's or the dither pattern's), not
    // chance, not the gradient, whose automatic slots change as they fill.
    bool perPixel = true;
    switch (f->formulaType) {
    case TFormulaType::ftIndexed:
        perPixel = FEvaluator->indexedDependsOnPixel();
        break;
    case TFormulaType::ftRgb:
        perPixel = FEvaluator->rgbDependsOnPixel();
        break;
    case TFormulaType::ftHsb:
        perPixel = FEvaluator->hsbDependsOnPixel();
        break;
    }
    // Dither patterns use the pixel position, and gradient matching depends on slots that change
    // as they fill, so RGB and HSB results with either are never kept. Indexed formulas use
    // neither.
    if (f->formulaType != TFormulaType::ftIndexed &&
        (FPreparedDitherType != TDitherType::dtNone || FPreparedLimitToGradient))
        perPixel = true;
    // keepResultsByIndexes lets callers turn the table off. The 65536-entry table is allocated
    // once and reused across preparations.
    FResultsByIndexes = keepResultsByIndexes && !perPixel;
    if (FResultsByIndexes && FResults.empty()) FResults.resize(size_t(256) * 256);
}

uint8_t TMathLib::calculateResult(int32_t a, int32_t b, int32_t x, int32_t y, int32_t wi, int32_t he,
                                  int32_t bx, int32_t by, int32_t bwi, int32_t bhe, int32_t gs, int32_t ge,
                                  int32_t fg, int32_t bg, TColorTable& palette,
                                  const TGradientCollection* gradients) {
    // A failed preparation returns 0 silently, because its error was already reported.
    if (FPrepareFailed) return 0;
    if (!FPrepared) {
        reportError("No formula has been prepared.");
        return 0;
    }
    // Indexes outside a byte have no slot in the table and are always computed directly.
    if (!FResultsByIndexes || a < 0 || a > 255 || b < 0 || b > 255) {
        std::string error;
        const uint8_t result =
            computeResult(a, b, x, y, wi, he, bx, by, bwi, bhe, gs, ge, fg, bg, palette, gradients, error);
        if (!error.empty()) reportError(error);
        return result;
    }
    // Every value but the two indexes is the same for a whole stroke: the
    // pairs found so far hold while it stays so.
    useResultContext(TResultContext{wi, he, bwi, bhe, gs, ge, fg, bg, &palette, gradients});
    // The slot of pair (a, b) is a*256 + b: a = 3 and b = 10 give 778.
    uint16_t& entry = FResults[size_t(a) << 8 | size_t(b)];
    // Zero means unknown. A known result carries kResultKnown, so index 0 is stored as 0x100 and
    // stays distinguishable from an empty slot.
    if (entry == 0) {
        std::string error;
        const uint8_t result =
            computeResult(a, b, x, y, wi, he, bx, by, bwi, bhe, gs, ge, fg, bg, palette, gradients, error);
        // Error texts are numbered into FResultErrors. Once kMaxResultErrors texts are held,
        // further failing pairs stay unknown and are evaluated again each time they occur.
        if (!error.empty() && FResultErrors.size() < kMaxResultErrors) {
            FResultErrors.push_back(error);
            entry = uint16_t(kResultFailed | (FResultErrors.size() - 1));
        } else if (error.empty()) {
            entry = uint16_t(kResultKnown | result);
        }
        if (!error.empty()) reportError(error);
        return result;
    }
    // A kept failure reports its text again. This keeps FLatestError current, but the label is
    // called only if no error has been shown since preparation.
    if (entry & kResultFailed) {
        reportError(FResultErrors[entry & ~kResultFailed]);
        return 0;
    }
    // The low byte holds the index.
    return uint8_t(entry & 0xFF);
}

// The indexed path returns the clamped value directly. The RGB and HSB paths pass the palette
// components of a, b, fg and bg in RGB or HSB, then turn the three channel results into a palette
// index.
uint8_t TMathLib::computeResult(int32_t a, int32_t b, int32_t x, int32_t y, int32_t wi, int32_t he,
                                int32_t bx, int32_t by, int32_t bwi, int32_t bhe, int32_t gs, int32_t ge,
                                int32_t fg, int32_t bg, TColorTable& palette,
                                const TGradientCollection* gradients, std::string& error) {
    try {
        if (FPreparedType == TFormulaType::ftIndexed) {
            const int32_t value =
                FEvaluator->calculateIndexed(a, b, x, y, wi, he, bx, by, bwi, bhe, gs, ge, fg, bg);
            error = FEvaluator->getError();
            if (!error.empty()) {
                FEvaluator->resetError();
                return 0;
            }
            return toIndex(value);
        }

        const bool hsb = FPreparedType == TFormulaType::ftHsb;
        TFormulaColorArguments arguments;
        arguments.a = a;
        arguments.b = b;
        arguments.x = x;
        arguments.y = y;
        arguments.wi = wi;
        arguments.he = he;
        arguments.bx = bx;
        arguments.by = by;
        arguments.bwi = bwi;
        arguments.bhe = bhe;
        arguments.gs = gs;
        arguments.ge = ge;
        // Indexes outside 0..255 are clamped before the palette lookup, so a = -1 reads entry 0.
        auto components = [&](int32_t index, std::array<int32_t, 3>& out) {
            if (hsb)
                palette.getColorHSB(toIndex(index), out[0], out[1], out[2]);
            else
                palette.getColorRGB(toIndex(index), out[0], out[1], out[2]);
        };
        components(a, arguments.aColor);
        components(b, arguments.bColor);
        components(fg, arguments.foregroundColor);
        components(bg, arguments.backgroundColor);

        std::array<int32_t, 3> result{};
        for (int32_t channel = 0; channel < 3; ++channel)
            result[channel] = hsb ? FEvaluator->calculateHsb(channel, arguments)
                                  : FEvaluator->calculateRgb(channel, arguments);
        error = FEvaluator->getError();
        if (!error.empty()) {
            FEvaluator->resetError();
            return 0;
        }

        // Channels are clamped to their ranges; hue is an angle and wraps.
        int32_t red = 0, green = 0, blue = 0;
        if (hsb) {
            // Hue wraps in both directions: 370 gives 10 and -30 gives 330.
            result[0] = ((result[0] % 360) + 360) % 360;
            result[1] = std::clamp<int32_t>(result[1], 0, 100);
            result[2] = std::clamp<int32_t>(result[2], 0, 100);
            TColorProcessing::HSB2RGB(result[0], result[1], result[2], red, green, blue);
        } else {
            red = clampByte(result[0]);
            green = clampByte(result[1]);
            blue = clampByte(result[2]);
        }

        // With dtNone there is no pattern; dtOrdered and dtRandom select the patterns set up in
        // the constructor.
        const THalftonePattern* pattern = nullptr;
        if (FPreparedDitherType == TDitherType::dtOrdered) pattern = FBayerMatrixDither.get();
        if (FPreparedDitherType == TDitherType::dtRandom) pattern = FRandomDither.get();

        const TGradient* gradient = gradients ? gradients->getSelectedGradient() : nullptr;
        // The gradient takes precedence only when it yields a slot with an index in 0..255.
        // Otherwise the result falls through to the nearest palette colour.
        if (FPreparedLimitToGradient && gradient && !gradient->isEmpty()) {
            const TGradientSlot* slot =
                pattern ? gradient->findBestMatchingEntryHalftone(red, green, blue, x, y, pattern)
                        : gradient->findBestMatchingEntry(red, green, blue);
            // An automatic slot without a value yet falls back to the palette.
            if (slot && slot->paletteIndex >= 0 && slot->paletteIndex <= 255)
                return uint8_t(slot->paletteIndex);
        }
        // HSB results are matched using the wrapped and clamped HSB channels, RGB results using
        // the clamped bytes.
        if (hsb)
            return pattern
                       ? palette.getNearestColorHsbHalftone(result[0], result[1], result[2], x, y, pattern)
                       : palette.getNearestColorHsb(result[0], result[1], result[2], -1);
        return pattern ? palette.getNearestColorHalftone(red, green, blue, x, y, pattern)
                       : palette.getNearestColor(red, green, blue, -1);
    } catch (const std::exception& e) {
        error = e.what();
        if (error.empty()) error = "The formula could not be calculated.";
        return 0;
    }
}

// Any change of size, gradient range, colours, palette address or gradient collection address
// wipes every kept pair and error text. Palette and gradients are compared by address only.
void TMathLib::useResultContext(const TResultContext& context) {
    if (context == FResultContext) return;
    std::fill(FResults.begin(), FResults.end(), uint16_t(0));
    FResultErrors.clear();
    FResultContext = context;
}

// The fast loop reads the table directly and falls back to calculateResult for unknown or failed
// pairs, which fill the table as they go. Each pixel gets the same index that calculateResult
// alone would give it.
void TMathLib::calculateRow(int32_t count, const uint8_t* a, const uint8_t* b, const uint8_t* mask, int32_t x,
                            int32_t y, int32_t wi, int32_t he, int32_t bx, int32_t by, int32_t bwi,
                            int32_t bhe, int32_t gs, int32_t ge, int32_t fg, int32_t bg, TColorTable& palette,
                            const TGradientCollection* gradients, uint8_t* results) {
    // Without a usable table every masked pixel goes through calculateResult, which handles
    // unprepared and failed formulas itself.
    if (!FResultsByIndexes || !FPrepared || FPrepareFailed) {
        for (int32_t i = 0; i < count; ++i)
            if (mask[i] != 0)
                results[i] = calculateResult(a[i], b[i], x + i, y, wi, he, bx + i, by, bwi, bhe, gs, ge, fg,
                                             bg, palette, gradients);
        return;
    }
    // The context is checked once per row, so the row's pixels can be looked up in the table
    // without comparing it again.
    useResultContext(TResultContext{wi, he, bwi, bhe, gs, ge, fg, bg, &palette, gradients});
    const uint16_t* known = FResults.data();
    for (int32_t i = 0; i < count; ++i) {
        if (mask[i] == 0) continue;
        // Known entries are exactly those whose high byte equals kResultKnown. An unknown 0 and a
        // failure with bit 0x8000 both differ, so they go through calculateResult.
        const uint16_t entry = known[size_t(a[i]) << 8 | b[i]];
        // Pairs not met yet, and failures (which report their error), take
        // the one-pixel way.
        results[i] = (entry & 0xFF00) == kResultKnown
                         ? uint8_t(entry)
                         : calculateResult(a[i], b[i], x + i, y, wi, he, bx + i, by, bwi, bhe, gs, ge, fg, bg,
                                           palette, gradients);
    }
}

void TMathLib::loadData() {
    // Reads the settings store named by getSettingsRegistryKey.
    TRegistryIniFile ini(getSettingsRegistryKey());
    loadData(ini);
}

void TMathLib::saveData() {
    TRegistryIniFile ini(getSettingsRegistryKey());
    // Entries of a longer list written earlier would otherwise stay behind.
    ini.eraseSection(kSection);
    saveData(ini);
    // Writes the store back once the section has been rebuilt.
    ini.updateFile();
}

void TMathLib::loadData(const TCustomIniFile& ini) {
    FFormulas.clear();
    // The list is replaced, so a stroke must prepare again before evaluating.
    FFormula = nullptr;
    FPrepared = false;
    // The count defaults to 100 when absent and is clamped to 0..kMaxStoredFormulas, so a negative
    // count reads nothing and a huge one reads at most 1000 entries.
    const int32_t count = std::clamp<int32_t>(ini.readInteger(kSection, "count", 100), 0, kMaxStoredFormulas);
    for (int32_t i = 0; i < count; ++i) {
        const std::string prefix = prefixOf(i);
        auto formula = std::make_unique<TFormula>();
        formula->title = ini.readString(kSection, prefix + ".title", "");
        // A skipped entry does not shift later numbers: with entry 2 of 5 untitled, entries 0, 1,
        // 3 and 4 are read.
        if (formula->title.empty() || formula->title.size() > kMaxTitleLength) continue;
        bool valid = true;
        for (const TFormulaText& text : kTexts) {
            std::string& field = (*formula).*text.field;
            field = ini.readString(kSection, prefix + text.key, "");
            valid = valid && field.size() <= kMaxExpressionLength;
        }
        // One overlong expression drops the whole formula, matching isStorable on the way out.
        if (!valid) continue;
        const int32_t type = ini.readInteger(kSection, prefix + ".type", 0);
        // Types and dither kinds outside 0..2 fall back to indexed and no dither.
        formula->formulaType = type >= 0 && type <= 2 ? TFormulaType(type) : TFormulaType::ftIndexed;
        formula->limitToGradient = ini.readBool(kSection, prefix + ".limitToGradient", false);
        const int32_t dither = ini.readInteger(kSection, prefix + ".ditherType", 0);
        formula->ditherType = dither >= 0 && dither <= 2 ? TDitherType(dither) : TDitherType::dtNone;
        FFormulas.push_back(std::move(formula));
    }
    // Built-ins are appended after the stored formulas, which is the order saveData's selected
    // index relies on.
    addMissingBuiltIns();

    // A missing or out-of-range selection makes setFormula pick the first entry.
    const int32_t selected = ini.readInteger(kSection, "selected", -1);
    setFormula(selected >= 0 && selected < int32_t(FFormulas.size()) ? FFormulas[size_t(selected)].get()
                                                                     : nullptr);
}

// "selected" is the active formula's position in the list as the next
// loadData builds it: the stored formulas in order, then the built-ins.
void TMathLib::saveData(TCustomIniFile& ini) const {
    // written counts only stored formulas, so the numbering has no gaps and matches what loadData
    // reads back.
    int32_t written = 0;
    int32_t selected = -1;
    for (const auto& formula : FFormulas) {
        if (written >= kMaxStoredFormulas) break;
        if (!isStorable(*formula)) continue;
        const std::string prefix = prefixOf(written);
        ini.writeString(kSection, prefix + ".title", formula->title);
        ini.writeInteger(kSection, prefix + ".type", int32_t(formula->formulaType));
        for (const TFormulaText& text : kTexts)
            ini.writeString(kSection, prefix + text.key, (*formula).*text.field);
        ini.writeBool(kSection, prefix + ".limitToGradient", formula->limitToGradient);
        ini.writeInteger(kSection, prefix + ".ditherType", int32_t(formula->ditherType));
        // If the active formula is neither storable nor built-in, selected stays -1 and the next
        // load selects the first entry.
        if (formula.get() == FFormula) selected = written;
        ++written;
    }
    // A built-in active formula is found by title, and its position follows the written formulas:
    // with 4 written and the third built-in active, selected is 6.
    if (FFormula && FFormula->builtIn) {
        const auto builtIns = createBuiltInFormulas();
        for (size_t k = 0; k < builtIns.size(); ++k)
            if (builtIns[k]->title == FFormula->title) selected = written + int32_t(k);
    }
    ini.writeInteger(kSection, "selected", selected);
    ini.writeInteger(kSection, "count", written);
}

// The kept error is moved out and then cleared, since the content of a moved-from string is
// unspecified. Only when no error was kept is the evaluator's pending error taken and reset.
std::string TMathLib::getLastError() {
    std::string result;
    if (!FLatestError.empty()) {
        result = std::move(FLatestError);
    } else {
        result = FEvaluator->getError();
        FEvaluator->resetError();
    }
    FLatestError.clear();
    return result;
}

void createMathLib() {
    // The list is loaded before the instance is published, so getMathLib never returns a
    // half-loaded library.
    auto mathLib = std::make_unique<TMathLib>();
    mathLib->loadData();
    gMathLib = std::move(mathLib);
}

void freeMathLib() {
    // Does nothing before createMathLib or after an earlier free.
    if (!gMathLib) return;
    try {
        gMathLib->saveData();
    } catch (const std::exception&) {
        // Shutting down: the settings store keeps the file as it was.
    }
    // Freed even when saving threw.
    gMathLib.reset();
}

TMathLib* getMathLib() {
    return gMathLib.get();
}

} // namespace qv
