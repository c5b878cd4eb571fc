#pragma once

// What the formula dialog checks before it accepts a formula, without its
// window: the formulas each kind needs, and one trial evaluation of the
// left- and then the right-button formulas.

#include <cstdint>
#include <optional>
#include <string>

#include "tools/framework/suMathLib.h"

namespace qv {

class TColorTable;
class TGradientCollection;

class TFormulaSettingsCheck {
public:
    TFormulaSettingsCheck() = delete;

    // The left-button expressions a kind cannot do without, in the order
    // they are checked: the index formula; the red formula (empty green and
    // blue formulas take the red one); hue, saturation and brightness.
    enum class TRequiredFormula { rfIndexed, rfRed, rfHue, rfSaturation, rfBrightness };

    // The first required formula of the formula's kind that is empty (blank
    // counts as empty), or none.
    static std::optional<TRequiredFormula> findMissingFormula(const TFormula& formula);

    // Evaluates the left-button formulas once with fixed sample values
    // (a 1, b 2, x 3, y 4, wi 5, he 6, bx 1, by 2, bwi 3, bhe 4, gs 10, ge 20,
    // fg 30, bg 40) in a library of its own; when they pass, the right-button
    // formulas (an empty one takes its left-button twin) the same way.
    // Answers the evaluator's error text, empty when both passed. Without a
    // gradient collection the check runs with none.
    static std::string evaluate(const TFormula& formula, TColorTable& palette,
                                const TGradientCollection* gradients);
};

} // namespace qv
