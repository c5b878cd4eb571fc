/*
 * Checks a formula the way the formula dialog does before accepting it. findMissingFormula looks
 * for a blank required expression of the formula's kind. evaluate runs a copy of the formula once
 * in a throwaway math library: the left-button pass first, then the right-button pass.
 */
#include "toolwindows/apFormulaSettingsCheck.h"

#include <memory>
#include <string>
#include <utility>

namespace qv {

namespace {

// Blank means no character other than space, tab, CR or LF, so an empty string counts as blank
// too.
bool formulaTextIsBlank(const std::string& text) {
    return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

} // namespace

std::optional<TFormulaSettingsCheck::TRequiredFormula>
TFormulaSettingsCheck::findMissingFormula(const TFormula& formula) {
    switch (formula.formulaType) {
    case TFormulaType::ftIndexed:
        if (formulaTextIsBlank(formula.formulaIndexed)) return TRequiredFormula::rfIndexed;
        break;
    case TFormulaType::ftRgb:
        if (formulaTextIsBlank(formula.formulaRed)) return TRequiredFormula::rfRed;
        break;
    case TFormulaType::ftHsb:
        if (formulaTextIsBlank(formula.formulaHue)) return TRequiredFormula::rfHue;
        if (formulaTextIsBlank(formula.formulaSaturation)) return TRequiredFormula::rfSaturation;
        if (formulaTextIsBlank(formula.formulaBrightness)) return TRequiredFormula::rfBrightness;
        break;
    }
    return std::nullopt;
}

std::string TFormulaSettingsCheck::evaluate(const TFormula& formula, TColorTable& palette,
                                            const TGradientCollection* gradients) {
    TMathLib trial;
    // The trial works on a copy, so that nothing of it reaches the program's
    // own list.
    auto copy = std::make_unique<TFormula>(formula);
    copy->builtIn = false;
    // The raw pointer is taken before the move. The object stays where it is, now owned by the
    // trial's formula list, so the pointer stays valid for setFormula.
    TFormula* checked = copy.get();
    trial.formulas().push_back(std::move(copy));
    trial.setFormula(checked);
    trial.keepResultsByIndexes = false;
    // The first pass that reports an error ends the check, so the right-button formulas are only
    // tried once the left-button ones evaluate cleanly.
    for (const bool second : {false, true}) {
        trial.initActiveFormula(second);
        trial.calculateResult(1, 2, 3, 4, 5, 6, 1, 2, 3, 4, 10, 20, 30, 40, palette, gradients);
        std::string error = trial.getLastError();
        if (!error.empty()) return error;
    }
    return {};
}

} // namespace qv
