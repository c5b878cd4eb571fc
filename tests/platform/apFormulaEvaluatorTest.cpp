/*
 * Tests TFormulaEvaluator in two modes. The first takes free formulas over named double variables
 * through prepareDynamicFloat and calculateDynamicFloat. The second takes paint-mode expressions
 * that give an integer index or a colour channel, through prepareIndexed/calculateIndexed and
 * prepareRgb/prepareHsb with calculateRgb/calculateHsb. Calculating without a successful prepare
 * returns 0 and sets an error text. That text stays until resetError or a successful prepare
 * clears it. Helpers build records named a and b and turn a failed prepare into the marker -12345.
 */
#include "platform/apFormulaEvaluator.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <locale>
#include <string>
#include <vector>

namespace qv {
namespace {

// The record is zero-initialized and strncpy pads with zeros, so a short name ends in zero bytes.
// A name as long as the buffer would have no terminator, which a later test shows is accepted.
TFormulaVariable variable(const char* name, double value) {
    TFormulaVariable v{};
    std::strncpy(v.name, name, sizeof(v.name));
    v.value = value;
    return v;
}

struct TwoVariables {
    TFormulaVariable records[2] = {variable("a", 0.0), variable("b", 0.0)};
};

// Returns -12345.0 when preparing fails, a value none of the listed formulas produce, so a
// rejected formula can be told apart from a result. The error text is copied out on both paths.
double evaluate(const char* formula, double a, double b, std::string* error = nullptr) {
    TFormulaEvaluator evaluator;
    TwoVariables vars;
    vars.records[0].value = a;
    vars.records[1].value = b;
    if (!evaluator.prepareDynamicFloat(formula, vars.records, 2)) {
        if (error) *error = evaluator.getError();
        return -12345.0;
    }
    double result = evaluator.calculateDynamicFloat();
    if (error) *error = evaluator.getError();
    return result;
}

TEST(TFormulaEvaluator, evaluatesOperatorsFunctionsAndConditions) {
    struct Case {
        const char* formula;
        double a, b, expected;
    };
    // Worked nested case: with a 0.9 and b 0.3, 2*b-1 is -0.4 and a is not below it. 2*b is 0.6
    // and a is above it, so the result is 0.6. "-7 mod 3" gives -1, so the sign of mod follows the
    // left operand.
    const Case cases[] = {
        {"a * b", 0.5, 0.25, 0.125},
        {"(a - b)/2", 1.0, 0.5, 0.25},
        {"abs(a - b)", 0.25, 0.75, 0.5},
        {"min(a, b) + max(a, b)", 0.25, 0.75, 1.0},
        {"sqrt(a)", 0.25, 0.0, 0.5},
        {"if( b > 0, a / max(0.000001, b), a)", 0.5, 0.0, 0.5},
        {"if( b > 0, a / max(0.000001, b), a)", 0.5, 0.25, 2.0},
        {"if( b <= 0.5, 1, 2)", 0.0, 0.5, 1.0},
        {"if( b <= 0.5, 1, 2)", 0.0, 0.51, 2.0},
        {"if( a < (2*b-1), 2*b-1, if( a > 2*b, 2*b, a ) )", 0.9, 0.3, 0.6},
        {"if(a>=b and a<1, a + 1, a)", 0.5, 0.5, 1.5},
        {"if(a>b or a==b, 1, 0)", 0.5, 0.5, 1.0},
        {"if(a!=b, 1, 0)", 0.5, 0.5, 0.0},
        {"7 mod 3 + a", 0.5, 0.0, 1.5},
        {"-7 mod 3", 0.0, 0.0, -1.0},
        {".5 + 1e-1", 0.0, 0.0, 0.6},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_DOUBLE_EQ(evaluate(c.formula, c.a, c.b, &error), c.expected) << c.formula;
        EXPECT_EQ(error, "") << c.formula;
    }
}

TEST(TFormulaEvaluator, seesValuesWrittenAfterPreparing) {
    TFormulaEvaluator evaluator;
    TwoVariables vars;
    // Values are written only after preparing, and the two results show that each calculate reads
    // the records' current values.
    ASSERT_TRUE(evaluator.prepareDynamicFloat("a - b", vars.records, 2));
    vars.records[0].value = 3.0;
    vars.records[1].value = 1.0;
    EXPECT_DOUBLE_EQ(evaluator.calculateDynamicFloat(), 2.0);
    vars.records[1].value = 5.0;
    EXPECT_DOUBLE_EQ(evaluator.calculateDynamicFloat(), -2.0);
}

TEST(TFormulaEvaluator, rejectedFormulasLeaveAnErrorText) {
    // Covers a dangling operator, an unknown name c, empty text, if with two arguments, an
    // unclosed bracket, two operands with no operator between them, and a comma used as a decimal
    // mark.
    for (const char* formula : {"a *", "a * c", "", "if(a, b)", "max(a, b", "a b", "0,5"}) {
        std::string error;
        EXPECT_EQ(evaluate(formula, 0.5, 0.5, &error), -12345.0) << formula;
        EXPECT_FALSE(error.empty()) << formula;
    }
    std::string error;
    evaluate("a * c", 0, 0, &error);
    // The error text names the unknown variable inside double quotes.
    EXPECT_NE(error.find("\"c\""), std::string::npos) << error;
}

TEST(TFormulaEvaluator, assignmentIsRefusedAndLeavesTheValues) {
    // A single = and += are refused at prepare time rather than read as comparison or assignment,
    // and the record values stay untouched.
    for (const char* formula : {"a = 3", "a=b", "if(a = b, 1, 0)", "b += 1"}) {
        TFormulaEvaluator evaluator;
        TwoVariables vars;
        vars.records[0].value = 0.5;
        vars.records[1].value = 0.25;
        EXPECT_FALSE(evaluator.prepareDynamicFloat(formula, vars.records, 2)) << formula;
        EXPECT_FALSE(evaluator.getError().empty()) << formula;
        EXPECT_EQ(vars.records[0].value, 0.5) << formula;
        EXPECT_EQ(vars.records[1].value, 0.25) << formula;
    }
    // Each comparison yields 1 or 0. With a = b = 0.5, ==, <= and >= are true and != is false,
    // giving 3.
    EXPECT_DOUBLE_EQ(evaluate("(a==b) + (a<=b) + (a>=b) + (a!=b)", 0.5, 0.5), 3.0);
}

// The formula is zero-terminated text: anything after a zero byte is not part of it.
TEST(TFormulaEvaluator, textEndsAtAZeroByte) {
    // The explicit length 10 keeps the zero byte and " = 7" inside the std::string. Preparing must
    // stop at the zero, or the refused assignment would be seen.
    std::string formula("a * b\0 = 7", 10);
    TFormulaEvaluator evaluator;
    TwoVariables vars;
    vars.records[0].value = 0.5;
    vars.records[1].value = 0.5;
    ASSERT_TRUE(evaluator.prepareDynamicFloat(formula, vars.records, 2)) << evaluator.getError();
    EXPECT_DOUBLE_EQ(evaluator.calculateDynamicFloat(), 0.25);
}

TEST(TFormulaEvaluator, errorsAreKeptUntilResetOrPreparedAgain) {
    TFormulaEvaluator evaluator;
    TwoVariables vars;
    // Calculating before any prepare returns 0 and records an error.
    EXPECT_EQ(evaluator.calculateDynamicFloat(), 0.0);
    EXPECT_FALSE(evaluator.getError().empty());
    evaluator.resetError();
    EXPECT_EQ(evaluator.getError(), "");

    EXPECT_FALSE(evaluator.prepareDynamicFloat("a +", vars.records, 2));
    EXPECT_FALSE(evaluator.getError().empty());
    EXPECT_EQ(evaluator.calculateDynamicFloat(), 0.0); // the rejected formula is not kept
    EXPECT_TRUE(evaluator.prepareDynamicFloat("a + b", vars.records, 2));
    EXPECT_EQ(evaluator.getError(), "");

    // initialize drops the prepared formula, so calculating fails again as if nothing had been
    // prepared.
    evaluator.initialize();
    EXPECT_EQ(evaluator.calculateDynamicFloat(), 0.0);
    EXPECT_FALSE(evaluator.getError().empty());
}

TEST(TFormulaEvaluator, resultThatIsNotANumberIsAnError) {
    std::string error;
    // With a 0 and b 1 this takes the square root of -1, which is reported as 0 with an error
    // text.
    EXPECT_EQ(evaluate("sqrt(a - b)", 0.0, 1.0, &error), 0.0);
    EXPECT_FALSE(error.empty());
    // Infinity is a number: callers limit it themselves.
    EXPECT_TRUE(std::isinf(evaluate("a / b", 1.0, 0.0, &error)));
    EXPECT_EQ(error, "");
}

TEST(TFormulaEvaluator, variableNamesUseTheWholeRecordWithoutTerminator) {
    TFormulaEvaluator evaluator;
    TFormulaVariable record{};
    std::memset(record.name, 'v', sizeof(record.name)); // 32 letters, no zero byte
    record.value = 4.0;
    // The formula spells out all 32 letters, matching the full unterminated record name.
    ASSERT_TRUE(evaluator.prepareDynamicFloat(std::string(32, 'v') + " * 2", &record, 1));
    EXPECT_DOUBLE_EQ(evaluator.calculateDynamicFloat(), 8.0);

    // A record name starting with a digit is refused at prepare time, even though the formula
    // never uses it.
    TFormulaVariable bad = variable("1x", 0.0);
    EXPECT_FALSE(evaluator.prepareDynamicFloat("1", &bad, 1));
    EXPECT_FALSE(evaluator.getError().empty());
    // A null array with a positive count, or any negative count, is refused. A null array with
    // count 0 suits a formula without variables.
    EXPECT_FALSE(evaluator.prepareDynamicFloat("1", nullptr, 2));
    EXPECT_FALSE(evaluator.prepareDynamicFloat("1", nullptr, -1));
    EXPECT_TRUE(evaluator.prepareDynamicFloat("1.25", nullptr, 0));
    EXPECT_DOUBLE_EQ(evaluator.calculateDynamicFloat(), 1.25);
}

// Numbers keep the full stop when the process runs in a locale whose decimal mark is a comma.
TEST(TFormulaEvaluator, numbersIgnoreTheProcessLocale) {
    // Copies the current C locale name into a string, since later setlocale calls may overwrite
    // the text the returned pointer refers to.
    const char* previous = std::setlocale(LC_ALL, nullptr);
    std::string saved = previous ? previous : "C";
    const char* found = nullptr;
    for (const char* name :
         {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "nl_NL.UTF-8", "de_DE"}) {
        if (std::setlocale(LC_ALL, name)) {
            found = name;
            break;
        }
    }
    // Skips rather than fails where none of the listed locales is installed.
    if (!found) GTEST_SKIP() << "no locale with a decimal comma is installed";
    // Switches the C++ global locale as well and keeps the previous one for restoring.
    std::locale savedGlobal = std::locale::global(std::locale(found));

    std::string error;
    double half = evaluate("0.5 * a", 1.0, 0.0, &error);
    double comma = evaluate("0,5", 0.0, 0.0);

    // Both locales are restored before the results are checked, so later tests run under the saved
    // locale.
    std::locale::global(savedGlobal);
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_DOUBLE_EQ(half, 0.5);
    EXPECT_EQ(error, "");
    // "0,5" is still refused: the comma is never taken as a decimal mark.
    EXPECT_EQ(comma, -12345.0);
}

} // namespace
} // namespace qv

namespace qv {
namespace {

// Fixes every other paint argument so tests vary only a, b, x and y. By position these are wi 5,
// he 6, bx 1, by 2, bwi 3, bhe 4, gs 10, ge 13, fg 30 and bg 40.
int32_t indexed(TFormulaEvaluator& e, int32_t a, int32_t b, int32_t x, int32_t y) {
    // wi 5, he 6, brush 1, 2, 3, 4, gradient 10..13, foreground 30, background 40
    return e.calculateIndexed(a, b, x, y, 5, 6, 1, 2, 3, 4, 10, 13, 30, 40);
}

TEST(TFormulaEvaluator, paintModeIndexedExpressions) {
    TFormulaEvaluator e;
    // The span ge-gs+1 is 4. At x 3, y 4: 7 mod 4 = 3, plus 10 gives 13. At x 4, y 4: 8 mod 4 = 0,
    // giving 10.
    ASSERT_TRUE(e.prepareIndexed("(x+y) mod ((ge-gs)+1) + gs", false));
    EXPECT_EQ(indexed(e, 0, 0, 3, 4), 13);
    EXPECT_EQ(indexed(e, 0, 0, 4, 4), 10);
    ASSERT_TRUE(e.prepareIndexed("if(a>gs and a<=ge, a - 1, a)", true));
    // 11 lies in (10, 13], so it becomes 10. In the next check 10 is not above gs and stays 10.
    EXPECT_EQ(indexed(e, 11, 0, 0, 0), 10);
    EXPECT_EQ(indexed(e, 10, 0, 0, 0), 10);
    ASSERT_TRUE(e.prepareIndexed("if( (y mod 2) == 1, a, b )", false));
    EXPECT_EQ(indexed(e, 7, 9, 0, 3), 7);
    EXPECT_EQ(indexed(e, 7, 9, 0, 2), 9);
    ASSERT_TRUE(e.prepareIndexed("if( a==b, fg, a )", false));
    EXPECT_EQ(indexed(e, 7, 7, 0, 0), 30);
    ASSERT_TRUE(e.prepareIndexed("if( a!=bg, fg, a )", false));
    EXPECT_EQ(indexed(e, 40, 0, 0, 0), 40);
    EXPECT_EQ(indexed(e, 41, 0, 0, 0), 30);
    // 5000 + 600 + 10 + 2 + 0.3 + 0.04 = 5612.34.
    ASSERT_TRUE(e.prepareIndexed("wi*1000 + he*100 + bx*10 + by + bwi/10 + bhe/100", false));
    EXPECT_EQ(indexed(e, 0, 0, 0, 0), 5612); // 5612.34 rounded
    ASSERT_TRUE(e.prepareIndexed("a / 2", false));
    EXPECT_EQ(indexed(e, 5, 0, 0, 0), 3); // 2.5 rounds away from zero
    EXPECT_EQ(indexed(e, -5, 0, 0, 0), -3);
    EXPECT_EQ(e.getError(), "");
}

TEST(TFormulaEvaluator, paintModeColorExpressions) {
    TFormulaColorArguments args;
    args.a = 1;
    args.b = 2;
    args.aColor = {10, 20, 30};
    args.bColor = {40, 50, 60};
    args.x = 3;
    args.gs = 7;
    args.foregroundColor = {70, 80, 90};
    args.backgroundColor = {100, 110, 120};

    TFormulaEvaluator e;
    ASSERT_TRUE(e.prepareRgb(0, "ar + br"));
    // In an RGB expression, "bg" reads b's green, 50 from bColor, not the background colour.
    // Likewise fgb + bgb + gs is 90 + 120 + 7 = 217.
    ASSERT_TRUE(e.prepareRgb(1, "bg"));
    ASSERT_TRUE(e.prepareRgb(2, "fgb + bgb + gs"));
    EXPECT_EQ(e.calculateRgb(0, args), 50);
    EXPECT_EQ(e.calculateRgb(1, args), 50);
    EXPECT_EQ(e.calculateRgb(2, args), 217);

    // HSB names read the same triples as hue, saturation and brightness: ah 10, as 20, and ab 30 +
    // 10 = 40.
    ASSERT_TRUE(e.prepareHsb(0, "ah"));
    ASSERT_TRUE(e.prepareHsb(1, "as"));
    ASSERT_TRUE(e.prepareHsb(2, "ab + 10"));
    EXPECT_EQ(e.calculateHsb(0, args), 10);
    EXPECT_EQ(e.calculateHsb(1, args), 20);
    EXPECT_EQ(e.calculateHsb(2, args), 40);
    // The RGB expressions stay prepared beside the HSB ones.
    EXPECT_EQ(e.calculateRgb(0, args), 50);
    EXPECT_EQ(e.getError(), "");

    EXPECT_FALSE(e.prepareHsb(0, "ar")); // RGB names are unknown to HSB expressions
    EXPECT_FALSE(e.getError().empty());
    EXPECT_EQ(e.calculateHsb(0, args), 0); // the failed channel holds nothing
    // Channel 3 is out of range for prepare, and channel -1 for calculate, which returns 0 with an
    // error.
    EXPECT_FALSE(e.prepareRgb(3, "1"));
    EXPECT_EQ(e.calculateRgb(-1, args), 0);
    EXPECT_FALSE(e.getError().empty());
}

TEST(TFormulaEvaluator, paintModeErrors) {
    TFormulaEvaluator e;
    EXPECT_EQ(indexed(e, 1, 2, 3, 4), 0);
    EXPECT_FALSE(e.getError().empty());
    EXPECT_FALSE(e.prepareIndexed("a +* b", false));
    EXPECT_FALSE(e.getError().empty());
    // The formula itself prepares fine. With a 1 and b 2 the result is not a number, so calculate
    // returns 0 and sets the error.
    ASSERT_TRUE(e.prepareIndexed("sqrt(a - b)", false));
    EXPECT_EQ(e.getError(), "");
    EXPECT_EQ(indexed(e, 1, 2, 0, 0), 0);
    EXPECT_FALSE(e.getError().empty());
    // Cleared so that each infinite case below checks for a fresh error.
    e.resetError();
    // An infinite result is no index either: an error like a value that is
    // not a number, never the largest index.
    for (const char* infinite : {"1/0", "-1/0", "a / b", "fg / (x - y)"}) {
        ASSERT_TRUE(e.prepareIndexed(infinite, false)) << infinite;
        // With a 7, b 0, x 3 and y 3, both a / b and fg / (x - y) divide by zero.
        EXPECT_EQ(indexed(e, 7, 0, 3, 3), 0) << infinite;
        EXPECT_FALSE(e.getError().empty()) << infinite;
        e.resetError();
    }
    // 5e12 and -5e12 are clamped to the 32-bit maximum and minimum rather than wrapped.
    ASSERT_TRUE(e.prepareIndexed("a * 1e12", false)); // far outside 32 bits is limited
    EXPECT_EQ(indexed(e, 5, 0, 0, 0), 2147483647);
    EXPECT_EQ(indexed(e, -5, 0, 0, 0), -2147483647 - 1);
}

} // namespace
} // namespace qv
