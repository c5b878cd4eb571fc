#pragma once

// The expression evaluator behind the formula blend modes and the formula paint mode.
// Expressions use decimal numbers with a full stop whatever the process locale, the operators
// + - * / ^, parentheses, the comparisons < <= > >= == !=, the logic operators "and" and "or",
// "mod" (remainder with the sign of the dividend), the functions abs, min, max, sqrt and the
// usual mathematical functions, and if(condition, value when true, value when false).
// No call throws: a failure answers false or 0 and leaves its text for getError.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace qv {

// A variable bound by prepareDynamicFloat: a name of up to 32 bytes of 8-bit text padded
// with zero bytes, then its value. The evaluator keeps a pointer to the value, so values
// written later are seen by the next calculation.
struct TFormulaVariable {
    char name[32];
    double value;
};
static_assert(sizeof(TFormulaVariable) == 40, "name and value are packed as 32 + 8 bytes");

class TFormulaEvaluator {
public:
    TFormulaEvaluator();
    ~TFormulaEvaluator();
    TFormulaEvaluator(const TFormulaEvaluator&) = delete;
    TFormulaEvaluator& operator=(const TFormulaEvaluator&) = delete;

    // Forgets every prepared expression and the last error.
    void initialize();
    void resetError();
    // The text of the last error; empty when there was none.
    std::string getError() const;

    // Compiles a formula over the given variables. Answers false, with the error text set,
    // when the formula or a variable name is not accepted.
    bool prepareDynamicFloat(std::string_view formula, TFormulaVariable* variables, int32_t count);
    // The prepared formula's value for the variables' current values; 0 with an error set
    // when nothing is prepared or the value is not a number.
    double calculateDynamicFloat();

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};

} // namespace qv
