#pragma once

// The expression evaluator behind the formula blend modes and the formula paint mode.
// Expressions use decimal numbers with a full stop whatever the process locale, the operators
// + - * / ^, parentheses, the comparisons < <= > >= == !=, the logic operators "and" and "or",
// "mod" (remainder with the sign of the dividend), the functions abs, min, max, sqrt and the
// usual mathematical functions, and if(condition, value when true, value when false).
// No call throws: a failure answers false or 0 and leaves its text for getError.

#include <array>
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

// The inputs of one pixel of the formula paint mode in its RGB and HSB kinds. Each triple holds
// red, green, blue (RGB kind) or hue, saturation, brightness (HSB kind).
struct TFormulaColorArguments {
    int32_t a = 0, b = 0; // the indexes of the pixel below and of the brush pixel
    std::array<int32_t, 3> aColor{}, bColor{};
    int32_t x = 0, y = 0;
    int32_t wi = 0, he = 0;                   // image size
    int32_t bx = 0, by = 0, bwi = 0, bhe = 0; // brush position and size
    int32_t gs = 0, ge = 0;                   // gradient start and end
    std::array<int32_t, 3> foregroundColor{}, backgroundColor{};
};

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

    // The formula paint mode's expressions. An indexed expression sees a, b, x, y, wi, he,
    // bx, by, bwi, bhe, gs, ge, fg and bg (the two indexes, position, image size, brush
    // position and size, gradient start and end, the foreground and background indexes).
    // RGB and HSB expressions see a, b, x, y, wi, he, bx, by, bwi, bhe, gs, ge and the colour
    // components named by owner and component letter: a, b, fg and bg followed by r, g, b
    // (RGB: "ar", "bg", "fgb") or by h, s, b (HSB: "ah", "as", "ab", "bgh").
    // Channel 0..2 picks the expression; the "second" flag tells that an indexed expression
    // is the background action's, which changes nothing in its evaluation.
    bool prepareIndexed(std::string_view expression, bool second);
    bool prepareRgb(int32_t channel, std::string_view expression);
    bool prepareHsb(int32_t channel, std::string_view expression);
    // The value of the latest prepared expression of that kind and channel, rounded half away
    // from zero; 0 with an error set when there is none, the channel is out of range or the
    // value is not a finite number.
    int32_t calculateIndexed(int32_t a, int32_t b, int32_t x, int32_t y, int32_t wi, int32_t he, int32_t bx,
                             int32_t by, int32_t bwi, int32_t bhe, int32_t gs, int32_t ge, int32_t fg,
                             int32_t bg);
    int32_t calculateRgb(int32_t channel, const TFormulaColorArguments& arguments);
    int32_t calculateHsb(int32_t channel, const TFormulaColorArguments& arguments);

    // Whether a value of the latest prepared expressions of that kind (any
    // channel of RGB or HSB) may depend on more than the two indexes and the
    // values that stay the same over a stroke: true when one reads the
    // pixel's position (x, y, bx, by) or calls the random function, and when
    // nothing of the kind is prepared.
    bool indexedDependsOnPixel() const;
    bool rgbDependsOnPixel() const;
    bool hsbDependsOnPixel() const;

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};

} // namespace qv
