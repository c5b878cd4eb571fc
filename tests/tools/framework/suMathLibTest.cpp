/*
 * Tests the formula library that works out a new palette index for each painted pixel. The inputs
 * are a formula's indexed, RGB or HSB expressions, the target and brush indexes, positions, sizes,
 * the gradient range, the drawing colours and a palette. setFormula picks one formula from the
 * library's list, and initActiveFormula prepares it for a stroke as either the foreground or the
 * background action. After that, calculateResult or calculateRow evaluate pixels using what was
 * prepared. Errors reach an optional label once per stroke, and getLastError hands back the
 * message and then clears it. The fixtures further down check saving to and loading from a
 * settings store, including hostile entries, caps and the selection. They also check the
 * process-wide instance that createMathLib and freeMathLib manage.
 */
#include "tools/framework/suMathLib.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "appframe/apSystemPresets.h"
#include "appframe/laLanguageManagement.h"
#include "pixeldata/apColorTable.h"
#include "pixeldata/apGradientCollection.h"
#include "platform/apSettingsStore.h"
#include "support/qvScratchFolderTest.h"
#include "support/qvSettingsFolderTest.h"

namespace qvtest_math_lib {

using namespace qv;

namespace {

// The drawing situation of one test frame: an 8 x 6 image with the gradient
// 16..23 selected and fixed drawing colours.
constexpr int32_t kWidth = 8, kHeight = 6;
// The gradient runs over indexes 16..23. The foreground colour 20 lies inside it and the
// background colour 5 lies outside it, so rules about the gradient and rules about the drawing
// colours take different branches.
constexpr int32_t kGs = 16, kGe = 23, kFg = 20, kBg = 5;

// a is the target pixel's index, b the brush's index, and x, y the pixel position.
struct TFormulaPixel {
    int32_t a, b, x, y;
};

// Every pixel of the frame with a target index around the gradient and a brush
// index that often equals it, so that every branch of the built-ins is taken.
std::vector<TFormulaPixel> framePixels(uint32_t seed) {
    std::mt19937 random(seed);
    // The range 12..27 reaches four indexes past each end of the gradient, so pixels below, inside
    // and above it all occur.
    std::uniform_int_distribution<int32_t> index(12, 27);
    std::vector<TFormulaPixel> pixels;
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) {
            const int32_t a = index(random);
            // About one pixel in three gets a brush index equal to its target, which is the case
            // conditionalPaint tests for.
            const int32_t b = random() % 3 == 0 ? a : index(random);
            pixels.push_back({a, b, x, y});
        }
    // Always the gradient's ends and the drawing colours as well.
    pixels.push_back({kGs, kGs, 1, 1});
    pixels.push_back({kGe, kGe, 2, 1});
    pixels.push_back({kBg, kFg, 3, 2});
    pixels.push_back({kFg, kBg, 4, 3});
    return pixels;
}

// The second position repeats the pixel position and the size after it is 3 by 3. The frame size,
// gradient and drawing colours are the fixed constants above.
uint8_t evaluate(TMathLib& lib, const TFormulaPixel& p, TColorTable& palette,
                 const TGradientCollection* gradients = nullptr) {
    return lib.calculateResult(p.a, p.b, p.x, p.y, kWidth, kHeight, p.x, p.y, 3, 3, kGs, kGe, kFg, kBg,
                               palette, gradients);
}

TFormula* selectBuiltIn(TMathLib& lib, const char* titleKey) {
    // Built-ins are found by their title in the current language, so the lookup goes through
    // getText. A title that is not found selects null, which the callers assert against.
    TFormula* formula = lib.findFormula(getText(titleKey));
    EXPECT_NE(formula, nullptr) << titleKey;
    if (formula) {
        EXPECT_TRUE(formula->builtIn);
    }
    lib.setFormula(formula);
    return formula;
}

TFormula* addUserFormula(TMathLib& lib, TFormula formula) {
    // The list holds unique_ptr, so the returned pointer stays valid when later additions make the
    // vector grow.
    lib.formulas().push_back(std::make_unique<TFormula>(std::move(formula)));
    return lib.formulas().back().get();
}

// Fills in only the title and the two indexed expressions; second is the background action's
// expression.
TFormula indexed(const std::string& title, const std::string& expression, const std::string& second = {}) {
    TFormula formula;
    formula.title = title;
    formula.formulaIndexed = expression;
    formula.formulaIndexed2 = second;
    return formula;
}

// Entry i is gray level i.
TColorTable grayPalette() {
    // The fourth byte of each entry is left at 0.
    TRGBTable8 table{};
    for (int i = 0; i < 256; ++i)
        table[size_t(i)] = {uint8_t(i), uint8_t(i), uint8_t(i), 0};
    TColorTable palette;
    palette.setPalette(table);
    return palette;
}

} // namespace

// Each indexed built-in formula against the rule its title names, written out
// here directly, for both the foreground and the background action.
TEST(TMathLib, indexedBuiltInsEvaluateAsTitled) {
    using TRule = std::function<int32_t(const TFormulaPixel&)>;
    struct TCase {
        const char* titleKey;
        TRule foreground, background;
    };
    // The upper end is left out, so a stepping rule never moves past kGe. For example 23 stays 23.
    const auto inGradientUp = [](int32_t a) { return a >= kGs && a < kGe; };
    // This mirrors the lower part of the gradient: 16 becomes 23, 17 becomes 22, 22 becomes 17,
    // and 23 itself is left unchanged because it falls outside the half-open range.
    const TRule invert = [&](const TFormulaPixel& p) { return inGradientUp(p.a) ? kGe - (p.a - kGs) : p.a; };
    const std::vector<TCase> cases = {
        {"STRING_CONST.mathlib.formula.diagonalGradient",
         [](const TFormulaPixel& p) { return (p.x + p.y) % (kGe - kGs + 1) + kGs; },
         [](const TFormulaPixel& p) { return std::abs(p.x - p.y) % (kGe - kGs + 1) + kGs; }},
        {"STRING_CONST.mathlib.formula.singleStepShade",
         [&](const TFormulaPixel& p) { return inGradientUp(p.a) ? p.a + 1 : p.a; },
         [](const TFormulaPixel& p) { return p.a > kGs && p.a <= kGe ? p.a - 1 : p.a; }},
        {"STRING_CONST.mathlib.formula.scanline",
         [](const TFormulaPixel& p) { return p.y % 2 == 1 ? p.a : p.b; },
         [](const TFormulaPixel& p) { return p.y % 2 == 0 ? p.a : p.b; }},
        {"STRING_CONST.mathlib.formula.gradientInvert", invert, invert},
        {"STRING_CONST.mathlib.formula.conditionalPaint",
         [](const TFormulaPixel& p) { return p.a == p.b ? kFg : p.a; },
         [](const TFormulaPixel& p) { return p.a == p.b ? kBg : p.a; }},
        {"STRING_CONST.mathlib.formula.exclusive",
         [](const TFormulaPixel& p) { return p.a != kBg ? kFg : p.a; },
         [](const TFormulaPixel& p) { return p.a != kFg ? kBg : p.a; }},
    };
    // The palette stays empty, because the indexed built-ins never look at colours.
    TMathLib lib;
    TColorTable palette;
    const auto pixels = framePixels(7);
    for (const TCase& c : cases) {
        ASSERT_NE(selectBuiltIn(lib, c.titleKey), nullptr);
        for (bool second : {false, true}) {
            // The flag chooses the background action when true. Each action is prepared again
            // before its pixels are evaluated.
            lib.initActiveFormula(second);
            const TRule& rule = second ? c.background : c.foreground;
            for (const TFormulaPixel& p : pixels)
                ASSERT_EQ(evaluate(lib, p, palette), rule(p))
                    << c.titleKey << (second ? " background" : " foreground") << " a=" << p.a << " b=" << p.b
                    << " at " << p.x << "," << p.y;
        }
        // A run without errors leaves the error text empty for every built-in.
        EXPECT_EQ(lib.getLastError(), "") << c.titleKey;
    }
}

// The gradient brighten formula moves a pixel one brightness step of 10 up
// (down for the background action) along a gradient of grays 10 % apart.
TEST(TMathLib, gradientBrightenStepsAlongTheSelectedGradient) {
    TRGBTable8 table{};
    // Elsewhere a colour ramp, so that a match outside the gradient would show.
    for (int i = 0; i < 256; ++i)
        table[size_t(i)] = {uint8_t(i), uint8_t(255 - i), uint8_t(i / 2), 0};
    for (int k = 0; k <= 7; ++k) {
        // The gray is rounded to the nearest level at k × 10 % of 255. k 0 gives 0, k 1 gives
        // (2550 + 50) / 100 = 26, k 2 gives 51, and k 7 gives 179.
        const uint8_t gray = uint8_t((255 * k * 10 + 50) / 100);
        table[size_t(kGs + k)] = {gray, gray, gray, 0};
    }
    TColorTable palette;
    palette.setPalette(table);
    TGradientCollection gradients(TFrameContainerType::fctIndexedColor);
    TGradient* gradient = gradients.addGradient();
    gradient->setRange(kGs, kGe);
    gradients.setSelectedGradient(gradient);
    // The range and the selection are set before the gradients are updated from the same table the
    // palette uses.
    gradients.updateGradients(table);

    TMathLib lib;
    const TFormula* formula = selectBuiltIn(lib, "STRING_CONST.mathlib.formula.gradientBrighten");
    ASSERT_NE(formula, nullptr);
    // This built-in works on HSB and is limited to the gradient, so its step happens in brightness
    // and is matched only within 16..23.
    EXPECT_EQ(formula->formulaType, TFormulaType::ftHsb);
    EXPECT_TRUE(formula->limitToGradient);
    for (bool second : {false, true}) {
        lib.initActiveFormula(second);
        for (int32_t a = kGs; a <= kGe; ++a) {
            // At the ends it clamps instead of leaving the gradient. The foreground step keeps 23
            // at 23, and the background step keeps 16 at 16.
            const int32_t expected = second ? std::max(a - 1, kGs) : std::min(a + 1, kGe);
            EXPECT_EQ(lib.calculateResult(a, 0, 1, 1, kWidth, kHeight, 1, 1, 1, 1, kGs, kGe, kFg, kBg,
                                          palette, &gradients),
                      expected)
                << "a=" << a << (second ? " background" : " foreground");
        }
    }
    EXPECT_EQ(lib.getLastError(), "");
}

TEST(TMathLib, rgbFormulaWithOnlyRedUsesItForEveryChannel) {
    TMathLib lib;
    TFormula formula;
    formula.title = "negative";
    formula.formulaType = TFormulaType::ftRgb;
    // Green and blue are left empty, so they use the red expression. On a gray palette a of 100
    // gives (155, 155, 155), which is index 155.
    formula.formulaRed = "255 - ar";
    lib.setFormula(addUserFormula(lib, formula));
    TColorTable palette = grayPalette();
    for (bool second : {false, true}) {
        lib.initActiveFormula(second);
        for (int32_t a : {0, 1, 100, 200, 255})
            EXPECT_EQ(lib.calculateResult(a, 0, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 0, 0, palette, nullptr),
                      255 - a);
    }
    EXPECT_EQ(lib.getLastError(), "");

    // Green and blue of the background action fall back to its own red.
    lib.getFormula()->formulaRed2 = "bb";
    // The change takes effect only after preparing again, because a prepared stroke keeps what it
    // prepared.
    lib.initActiveFormula(true);
    EXPECT_EQ(lib.calculateResult(3, 77, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 0, 0, palette, nullptr), 77);
}

// Results leave their ranges easily (a + 300); they are clamped, never wrapped.
TEST(TMathLib, resultsAreClampedToTheirRanges) {
    struct TCase {
        TFormulaType type;
        std::string expression;
        int32_t a;
        int32_t expected;
    };
    const std::vector<TCase> cases = {
        {TFormulaType::ftIndexed, "a + 300", 10, 255}, {TFormulaType::ftIndexed, "a - 300", 10, 0},
        {TFormulaType::ftIndexed, "2^40", 10, 255},    {TFormulaType::ftIndexed, "-2^40", 10, 0},
        {TFormulaType::ftIndexed, "a + 0.4", 10, 10},  {TFormulaType::ftIndexed, "a + 0.5", 10, 11},
        {TFormulaType::ftRgb, "ar * 10", 100, 255},    {TFormulaType::ftRgb, "ar - 300", 100, 0},
        {TFormulaType::ftRgb, "ar + 256", 0, 255},     {TFormulaType::ftHsb, "ab + 500", 100, 255},
        {TFormulaType::ftHsb, "ab - 500", 100, 0},
    };
    TColorTable palette = grayPalette();
    for (const TCase& c : cases) {
        TMathLib lib;
        TFormula formula;
        formula.title = c.expression;
        formula.formulaType = c.type;
        // The same expression goes into the indexed, red and brightness fields, so whichever type
        // a case picks, it reads the case's expression.
        formula.formulaIndexed = c.expression;
        formula.formulaRed = c.expression;
        // Hue and saturation pass through unchanged, so brightness is the only channel that leaves
        // its range.
        formula.formulaHue = "ah";
        formula.formulaSaturation = "as";
        formula.formulaBrightness = c.expression;
        lib.setFormula(addUserFormula(lib, formula));
        lib.initActiveFormula(false);
        EXPECT_EQ(lib.calculateResult(c.a, 0, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 0, 0, palette, nullptr),
                  c.expected)
            << c.expression;
        EXPECT_EQ(lib.getLastError(), "") << c.expression;
    }
}

// Hue is an angle: a full turn more or less is the same colour, and a
// saturation above 100 % is full saturation.
TEST(TMathLib, hsbHueWrapsAndSaturationIsClamped) {
    TRGBTable8 table{};
    // Eleven distinct colours repeat across all 256 entries. The test expects a itself for every a
    // below 11, so matching returns the lowest of the equal entries.
    const TRGBTableEntry colours[] = {{255, 0, 0, 0},   {0, 255, 0, 0},   {0, 0, 255, 0},
                                      {255, 255, 0, 0}, {0, 255, 255, 0}, {255, 0, 255, 0},
                                      {128, 64, 64, 0}, {64, 128, 64, 0}, {255, 255, 255, 0},
                                      {0, 0, 0, 0},     {200, 100, 30, 0}};
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = colours[i % std::size(colours)];
    TColorTable palette;
    palette.setPalette(table);
    // Adding or subtracting one or two full turns of 360 must give back the same colour, and so
    // the same index.
    for (const char* hue : {"ah", "ah + 360", "ah - 360", "ah + 720"}) {
        TMathLib lib;
        TFormula formula;
        formula.title = hue;
        formula.formulaType = TFormulaType::ftHsb;
        formula.formulaHue = hue;
        formula.formulaSaturation = "as";
        formula.formulaBrightness = "ab";
        lib.setFormula(addUserFormula(lib, formula));
        lib.initActiveFormula(false);
        for (uint8_t a = 0; a < std::size(colours); ++a)
            EXPECT_EQ(lib.calculateResult(a, 0, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 0, 0, palette, nullptr), a)
                << hue << " a=" << int(a);
    }
    // (128, 64, 64) at full saturation is a pure red.
    TMathLib lib;
    TFormula formula;
    formula.title = "saturate";
    formula.formulaType = TFormulaType::ftHsb;
    formula.formulaHue = "ah";
    // Saturation far above its maximum acts as full saturation. Brightness 100 is full, so hue 0
    // makes (255, 0, 0), which is index 0.
    formula.formulaSaturation = "as + 1000";
    formula.formulaBrightness = "100";
    lib.setFormula(addUserFormula(lib, formula));
    lib.initActiveFormula(false);
    EXPECT_EQ(lib.calculateResult(6, 0, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 0, 0, palette, nullptr), 0);
}

// A formula that does not compile paints index 0 everywhere and shows its
// error once for the whole stroke, not once per pixel.
TEST(TMathLib, brokenFormulaGivesZeroAndReportsOnce) {
    // These cover a dangling operator, a wrong argument count for if, an unknown name, an
    // assignment, a comma list and parentheses in the wrong order.
    const std::vector<std::string> broken = {"a +", "if(a, b)", "nosuchname + 1", "a = 3", "1, 2", ")("};
    TColorTable palette;
    for (const std::string& expression : broken) {
        TMathLib lib;
        std::vector<std::string> shown;
        // The label collects each message it is given, so the test can count how many times an
        // error was reported.
        lib.setErrorLabel([&](const std::string& message) { shown.push_back(message); });
        lib.setFormula(addUserFormula(lib, indexed("broken", expression)));
        lib.initActiveFormula(false);
        for (const TFormulaPixel& p : framePixels(3))
            ASSERT_EQ(evaluate(lib, p, palette), 0) << expression;
        // Many pixels failed, yet the error is reported only once for the stroke.
        ASSERT_EQ(shown.size(), 1u) << expression;
        EXPECT_FALSE(shown[0].empty()) << expression;
        EXPECT_EQ(lib.getLastError(), shown[0]) << expression;
        // Reading the error returns it once and then clears it.
        EXPECT_EQ(lib.getLastError(), "") << expression;

        // The next stroke reports it again, once.
        lib.initActiveFormula(false);
        evaluate(lib, {1, 2, 0, 0}, palette);
        evaluate(lib, {1, 2, 1, 0}, palette);
        EXPECT_EQ(shown.size(), 2u) << expression;
    }
}

// An error that only shows while evaluating (a value that is not a number)
// gives 0 for those pixels only, and is shown once.
TEST(TMathLib, evaluationErrorGivesZeroForThatPixelAndReportsOnce) {
    TMathLib lib;
    int shown = 0;
    lib.setErrorLabel([&](const std::string&) { ++shown; });
    // Only odd columns take the square root of -1, which is not a number.
    lib.setFormula(addUserFormula(lib, indexed("odd", "if(x mod 2 == 0, a, sqrt(-1))")));
    lib.initActiveFormula(false);
    TColorTable palette;
    for (const TFormulaPixel& p : framePixels(5))
        ASSERT_EQ(evaluate(lib, p, palette), p.x % 2 == 0 ? p.a : 0) << p.x;
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(lib.getLastError().empty());
}

// A division by zero is an evaluation error like a value that is not a
// number: those pixels get index 0 and the error shows, in every formula type
// (never the largest index, which the limit of an infinite value would give).
TEST(TMathLib, infiniteResultIsAnErrorLikeNotANumber) {
    for (TFormulaType type : {TFormulaType::ftIndexed, TFormulaType::ftRgb, TFormulaType::ftHsb}) {
        TMathLib lib;
        int shown = 0;
        lib.setErrorLabel([&](const std::string&) { ++shown; });
        // Dividing by zero happens only in odd columns, in the indexed and red expressions.
        // Brightness uses -1/0, so a negative infinity is checked as well.
        TFormula formula = indexed("div", "if(x mod 2 == 0, a, 1/0)");
        formula.formulaType = type;
        formula.formulaRed = "if(x mod 2 == 0, ar, 1/0)";
        formula.formulaHue = "ah";
        formula.formulaSaturation = "as";
        formula.formulaBrightness = "if(x mod 2 == 0, ab, -1/0)";
        lib.setFormula(addUserFormula(lib, formula));
        lib.initActiveFormula(false);
        TColorTable palette = grayPalette();
        for (const TFormulaPixel& p : framePixels(9)) {
            if (p.x % 2 != 0) {
                // Only odd columns are checked. An infinity that were clamped would give 255 or 0
                // and not an error; the test requires 0 together with a reported error.
                ASSERT_EQ(evaluate(lib, p, palette), 0) << int(type) << " at " << p.x;
            }
        }
        EXPECT_EQ(shown, 1) << int(type);
        EXPECT_FALSE(lib.getLastError().empty()) << int(type);
    }
}

TEST(TMathLib, unpreparedOrMissingFormulaGivesZero) {
    TMathLib lib;
    TColorTable palette;
    int shown = 0;
    lib.setErrorLabel([&](const std::string&) { ++shown; });
    // Nothing was prepared with initActiveFormula, so both pixels give 0 and the error is shown
    // once for the two.
    EXPECT_EQ(evaluate(lib, {9, 9, 0, 0}, palette), 0);
    EXPECT_EQ(evaluate(lib, {9, 9, 1, 0}, palette), 0);
    EXPECT_EQ(shown, 1);

    lib.formulas().clear();
    // With an empty list, selecting null leaves no formula at all, and preparing then still gives
    // 0.
    lib.setFormula(nullptr);
    EXPECT_EQ(lib.getFormula(), nullptr);
    lib.initActiveFormula(false);
    EXPECT_EQ(evaluate(lib, {9, 9, 0, 0}, palette), 0);
}

// Expressions come from settings files: whatever they hold, preparing and
// evaluating end, give an index and never crash.
TEST(TMathLib, hostileExpressionsNeverCrash) {
    std::vector<std::string> expressions = {
        std::string(TMathLib::kMaxExpressionLength + 1, '1'),
        std::string(100000, '('),
        std::string(2000, '(') + "a" + std::string(2000, ')'),
        std::string("a\0b", 3),
        "\xff\xfe\x80",
        "1/0",
        "a mod 0",
        "if(1,2,3,4)",
    };
    std::string sum = "a";
    // Adds "+a" while it still fits. For example, with a limit of 10 it grows to 3, 5, 7 and 9
    // characters and then stops.
    while (sum.size() + 2 <= TMathLib::kMaxExpressionLength)
        sum += "+a";
    expressions.push_back(sum);
    std::mt19937 random(11);
    const std::vector<std::string> tokens = {"a",  "b",  "x", "(", ")",  ",",  "if",  "mod",   "and",
                                             "or", "==", "+", "-", "*",  "/",  "^",   "1e308", "0",
                                             "!",  "<",  "?", ":", "\"", "fg", "abs", " ",     "1.5"};
    for (int i = 0; i < 300; ++i) {
        std::string expression;
        // Each random expression has between 0 and 19 tokens taken from the list, so empty
        // expressions and half-finished ones occur.
        const int length = int(random() % 20);
        for (int t = 0; t < length; ++t)
            expression += tokens[random() % tokens.size()];
        expressions.push_back(expression);
    }
    TColorTable palette;
    for (const std::string& expression : expressions) {
        TMathLib lib;
        int shown = 0;
        lib.setErrorLabel([&](const std::string&) { ++shown; });
        lib.setFormula(addUserFormula(lib, indexed("hostile", expression)));
        lib.initActiveFormula(false);
        // If no error was shown while preparing, the formula compiled.
        const bool prepared = shown == 0;
        for (const TFormulaPixel& p :
             {TFormulaPixel{3, 4, 0, 0}, TFormulaPixel{200, 0, 1, 1}, TFormulaPixel{0, 255, 7, 5}}) {
            const uint8_t result = evaluate(lib, p, palette);
            // A pixel whose evaluation failed, and every pixel of a formula
            // that did not compile, is 0.
            if (!lib.getLastError().empty() || !prepared) {
                EXPECT_EQ(result, 0) << expression;
            }
        }
        // Whatever the expression holds, one stroke reports at most one message.
        EXPECT_LE(shown, 1) << expression;
    }
    TMathLib lib;
    lib.setFormula(
        addUserFormula(lib, indexed("long", std::string(TMathLib::kMaxExpressionLength + 1, '1'))));
    // The label is set after the formula is chosen. Reporting happens at preparation, so the one
    // message still reaches it.
    int shown = 0;
    lib.setErrorLabel([&](const std::string&) { ++shown; });
    lib.initActiveFormula(false);
    EXPECT_EQ(evaluate(lib, {3, 4, 0, 0}, palette), 0);
    EXPECT_EQ(shown, 1);
}

TEST(TMathLib, newLibraryHoldsTheSevenBuiltInsFirstActive) {
    TMathLib lib;
    // This builds a fresh set to compare against; the library's own list must equal it entry by
    // entry and in the same order.
    const auto builtIns = TMathLib::createBuiltInFormulas();
    ASSERT_EQ(lib.formulas().size(), builtIns.size());
    ASSERT_EQ(builtIns.size(), 7u);
    for (size_t i = 0; i < builtIns.size(); ++i) {
        EXPECT_EQ(*lib.formulas()[i], *builtIns[i]);
        EXPECT_TRUE(lib.formulas()[i]->builtIn);
        // Each built-in can be found by its title and gives back the list's own object, not a
        // copy.
        EXPECT_EQ(lib.findFormula(builtIns[i]->title), lib.formulas()[i].get());
    }
    EXPECT_EQ(lib.getFormula(), lib.formulas().front().get());
    EXPECT_EQ(lib.findFormula("no such formula"), nullptr);
    // A formula of another list selects the first.
    TFormula stranger = indexed("stranger", "a");
    // A formula that is not in the list is not taken over, and the selection falls back to the
    // first entry.
    lib.setFormula(&stranger);
    EXPECT_EQ(lib.getFormula(), lib.formulas().front().get());
}

namespace {

// The key under which the ini view below reads and writes in the scratch store.
const char* const kKey = "\\Software\\Brantel\\Quillavine 8";

// A settings store of its own in a scratch folder.
class MathLibStore : public qvtest::TScratchFolderTest {
protected:
    MathLibStore() : TScratchFolderTest("qv_mathlib") {}

    // The store is declared before the ini view, so it is built first; the view refers to it.
    TSettingsStore FStore{FFolder};
    TRegistryIniFile FIni{kKey, FStore};

    // Saves the library and loads what was saved into a new one.
    std::unique_ptr<TMathLib> roundTrip(const TMathLib& lib) {
        // The library is saved into the store and then loaded into a brand-new instance, so
        // nothing carries over except what was stored.
        lib.saveData(FIni);
        auto loaded = std::make_unique<TMathLib>();
        loaded->loadData(FIni);
        return loaded;
    }

    // Writes a raw string into the Formulas section, so tests can plant entries the library would
    // never write.
    void write(const std::string& ident, const std::string& value) {
        FIni.writeString("Formulas", ident, value);
    }
};

// The seed marks every expression field, so a swapped field would show. Odd seeds limit to the
// gradient, and seed mod 3 picks the dither type, so the four seeds 0..3 cover all three types.
TFormula fullFormula(const std::string& title, int seed) {
    const std::string s = std::to_string(seed);
    TFormula f;
    f.title = title;
    f.formulaType = TFormulaType::ftRgb;
    f.formulaIndexed = "a+" + s;
    f.formulaIndexed2 = "a-" + s;
    f.formulaRed = "ar*" + s;
    f.formulaGreen = "ag*" + s;
    f.formulaBlue = "ab*" + s;
    f.formulaRed2 = "br+" + s;
    f.formulaGreen2 = "bg+" + s;
    f.formulaBlue2 = "bb+" + s;
    f.formulaHue = "ah+" + s;
    f.formulaSaturation = "as+" + s;
    f.formulaBrightness = "ab+" + s;
    f.formulaHue2 = "bh+" + s;
    f.formulaSaturation2 = "bs+" + s;
    f.formulaBrightness2 = "bb-" + s;
    f.limitToGradient = seed % 2 == 1;
    f.ditherType = TDitherType(seed % 3);
    return f;
}

std::vector<std::string> titles(const TMathLib& lib) {
    std::vector<std::string> result;
    for (const auto& formula : lib.formulas())
        result.push_back(formula->title);
    return result;
}

} // namespace

TEST_F(MathLibStore, userFormulasRoundTripWithEveryField) {
    TMathLib lib;
    for (int i = 0; i < 4; ++i)
        addUserFormula(lib, fullFormula("user " + std::to_string(i), i));
    auto loaded = roundTrip(lib);
    // The four user formulas are followed by the seven built-ins, which are not stored: the stored
    // count is 4.
    ASSERT_EQ(loaded->formulas().size(), 11u);
    // The stored formulas come first, then the built-ins.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(*loaded->formulas()[size_t(i)], fullFormula("user " + std::to_string(i), i));
    const auto builtIns = TMathLib::createBuiltInFormulas();
    for (size_t i = 0; i < builtIns.size(); ++i)
        EXPECT_EQ(*loaded->formulas()[4 + i], *builtIns[i]);
    EXPECT_EQ(FIni.readInteger("Formulas", "count", -1), 4);
}

// The editor appends new formulas after the built-ins, so a position in the
// whole list is not a position among the stored formulas. Whichever formula is
// active stays active after saving and loading, again and again.
TEST_F(MathLibStore, activeFormulaSurvivesReload) {
    TMathLib lib;
    // Users before and after the built-ins, as a list loaded and then extended.
    lib.formulas().insert(lib.formulas().begin(), std::make_unique<TFormula>(fullFormula("early", 1)));
    addUserFormula(lib, fullFormula("late one", 2));
    addUserFormula(lib, fullFormula("late two", 3));
    const size_t count = lib.formulas().size();
    for (size_t i = 0; i < count; ++i) {
        lib.setFormula(lib.formulas()[i].get());
        const std::string title = lib.getFormula()->title;
        auto loaded = roundTrip(lib);
        ASSERT_NE(loaded->getFormula(), nullptr);
        EXPECT_EQ(loaded->getFormula()->title, title);
        // The builtIn flag must come back too, so a built-in is not confused with a user formula.
        EXPECT_EQ(loaded->getFormula()->builtIn, lib.getFormula()->builtIn);
        auto again = roundTrip(*loaded);
        EXPECT_EQ(again->getFormula()->title, title);
    }
}

// A user formula may carry a built-in's title: it is the user's own and must
// not vanish at the next save; the built-in stays beside it.
TEST_F(MathLibStore, userFormulaTitledLikeBuiltInIsKept) {
    const std::string builtInTitle = getText("STRING_CONST.mathlib.formula.exclusive");
    TMathLib lib;
    TFormula* own = addUserFormula(lib, indexed(builtInTitle, "255 - a"));
    lib.setFormula(own);
    auto loaded = roundTrip(lib);
    // One stored formula plus the seven built-ins. The user's copy comes first and keeps its own
    // expression, and the built-in of the same title is still at the end.
    ASSERT_EQ(loaded->formulas().size(), 8u);
    const TFormula& first = *loaded->formulas().front();
    EXPECT_EQ(first.title, builtInTitle);
    EXPECT_FALSE(first.builtIn);
    EXPECT_EQ(first.formulaIndexed, "255 - a");
    // The selection points to the user's formula and not to the built-in of the same title.
    EXPECT_EQ(loaded->getFormula(), &first);
    const auto& last = loaded->formulas().back();
    EXPECT_TRUE(last->builtIn);
    EXPECT_EQ(last->title, builtInTitle);
    EXPECT_EQ(last->formulaIndexed, "if( a!=bg, fg, a )");

    // Still there after a second round.
    auto again = roundTrip(*loaded);
    EXPECT_EQ(again->formulas().front()->formulaIndexed, "255 - a");
    EXPECT_FALSE(again->formulas().front()->builtIn);
}

TEST_F(MathLibStore, unstorableFormulasAreLeftOutWithoutShiftingTheSelection) {
    TMathLib lib;
    // An empty title, an over-long expression and an over-long title are each left out when
    // saving.
    addUserFormula(lib, indexed("", "a"));
    addUserFormula(lib, indexed("too long", std::string(TMathLib::kMaxExpressionLength + 1, 'a')));
    addUserFormula(lib, indexed(std::string(TMathLib::kMaxTitleLength + 1, 't'), "a"));
    lib.setFormula(addUserFormula(lib, indexed("kept", "b")));
    auto loaded = roundTrip(lib);
    // Only "kept" is stored, although it came fourth among the user formulas, and it is still the
    // active one after loading.
    EXPECT_EQ(FIni.readInteger("Formulas", "count", -1), 1);
    EXPECT_EQ(loaded->formulas().front()->title, "kept");
    EXPECT_EQ(loaded->getFormula()->title, "kept");
}

TEST_F(MathLibStore, storedCountIsCapped) {
    TMathLib lib;
    // Adds 20 more user formulas than may be stored. Only the first kMaxStoredFormulas are
    // written, and loading adds the seven built-ins to them.
    for (int i = 0; i < TMathLib::kMaxStoredFormulas + 20; ++i)
        addUserFormula(lib, indexed("f" + std::to_string(i), "a"));
    auto loaded = roundTrip(lib);
    EXPECT_EQ(FIni.readInteger("Formulas", "count", -1), TMathLib::kMaxStoredFormulas);
    EXPECT_EQ(loaded->formulas().size(), size_t(TMathLib::kMaxStoredFormulas) + 7);
    // A stored count beyond the cap reads no further either.
    write("count", "2147483647");
    write("formula.1000.title", "beyond");
    loaded->loadData(FIni);
    EXPECT_EQ(loaded->findFormula("beyond"), nullptr);
    EXPECT_EQ(loaded->formulas().size(), size_t(TMathLib::kMaxStoredFormulas) + 7);
}

// Settings files are read as hostile input.
TEST_F(MathLibStore, hostileEntriesAreSkippedOrRepaired) {
    // The count says 6, yet only entries 0..4 exist. Entry 0 has an empty title, entry 2 a title
    // that is too long, entry 3 an expression that is too long, and entry 5 is missing; all of
    // these are skipped. That leaves "odd kinds" and "hsb" plus the seven built-ins, which is 9.
    write("count", "6");
    write("formula.0.title", "");
    write("formula.0.formulaIndexed", "a");
    write("formula.1.title", "odd kinds");
    // An unknown type 9 falls back to indexed, a dither type of -3 to none, and "yes" for the
    // limit reads as false.
    write("formula.1.type", "9");
    write("formula.1.ditherType", "-3");
    write("formula.1.limitToGradient", "yes");
    write("formula.2.title", std::string(TMathLib::kMaxTitleLength + 1, 'x'));
    write("formula.3.title", "huge");
    write("formula.3.formulaHue2", std::string(TMathLib::kMaxExpressionLength + 1, '1'));
    write("formula.4.title", "hsb");
    // Type 2 and dither type 1 are read as HSB and ordered, and "1" turns the limit on.
    write("formula.4.type", "2");
    write("formula.4.ditherType", "1");
    write("formula.4.limitToGradient", "1");
    // A selection that is not a number selects the first loaded formula.
    write("selected", "banana");
    TMathLib lib;
    lib.loadData(FIni);
    ASSERT_EQ(titles(lib).size(), 9u);
    EXPECT_EQ(titles(lib)[0], "odd kinds");
    EXPECT_EQ(titles(lib)[1], "hsb");
    const TFormula& odd = *lib.formulas()[0];
    EXPECT_EQ(odd.formulaType, TFormulaType::ftIndexed);
    EXPECT_EQ(odd.ditherType, TDitherType::dtNone);
    EXPECT_FALSE(odd.limitToGradient);
    const TFormula& hsb = *lib.formulas()[1];
    EXPECT_EQ(hsb.formulaType, TFormulaType::ftHsb);
    EXPECT_EQ(hsb.ditherType, TDitherType::dtOrdered);
    EXPECT_TRUE(hsb.limitToGradient);
    EXPECT_EQ(lib.getFormula(), lib.formulas()[0].get());

    // Negative, too large and extreme selections all fall back to the first loaded formula.
    for (const char* selected : {"-1", "9", "-2147483648", "2147483647"}) {
        write("selected", selected);
        lib.loadData(FIni);
        EXPECT_EQ(lib.getFormula(), lib.formulas()[0].get()) << selected;
    }
    // Selection 1 picks "hsb", the second formula loaded, and not stored entry 1.
    write("selected", "1");
    lib.loadData(FIni);
    EXPECT_EQ(lib.getFormula()->title, "hsb");

    // A negative count loads no user formulas, and the first built-in becomes active.
    write("count", "-5");
    lib.loadData(FIni);
    EXPECT_EQ(lib.formulas().size(), 7u);
    EXPECT_TRUE(lib.getFormula()->builtIn);
}

TEST_F(MathLibStore, missingSectionGivesTheBuiltIns) {
    TMathLib lib;
    addUserFormula(lib, indexed("gone", "a"));
    // Loading from an empty section replaces the existing list, so "gone" is dropped and only the
    // built-ins remain.
    lib.loadData(FIni);
    EXPECT_EQ(lib.formulas().size(), 7u);
    EXPECT_EQ(lib.getFormula(), lib.formulas().front().get());
}

namespace {

class MathLibSettings : public qvtest::TSettingsFolderTest {
protected:
    void TearDown() override {
        // Freeing the process-wide library writes its settings, so it is done before the settings
        // folder is torn down.
        freeMathLib();
        TSettingsFolderTest::TearDown();
    }
};

} // namespace

// The process-wide library reads the program's settings at creation and
// writes them when freed; a shorter list leaves no old entries behind.
TEST_F(MathLibSettings, createAndFreeKeepTheUserFormulas) {
    EXPECT_EQ(getMathLib(), nullptr);
    createMathLib();
    ASSERT_NE(getMathLib(), nullptr);
    for (int i = 0; i < 3; ++i)
        addUserFormula(*getMathLib(), indexed("mine " + std::to_string(i), "a"));
    // "mine 2" is made active before freeing, so the next creation must bring back that selection.
    getMathLib()->setFormula(getMathLib()->formulas().back().get());
    freeMathLib();
    EXPECT_EQ(getMathLib(), nullptr);

    createMathLib();
    EXPECT_EQ(getMathLib()->getFormula()->title, "mine 2");
    // The three user formulas come first, then the seven built-ins.
    ASSERT_EQ(getMathLib()->formulas().size(), 10u);
    auto& list = getMathLib()->formulas();
    // Dropping "mine 0" and "mine 1" leaves "mine 2" as the only user formula.
    list.erase(list.begin(), list.begin() + 2);
    freeMathLib();

    TRegistryIniFile ini(getSettingsRegistryKey());
    // A shorter list stores a count of 1 and removes the entries for 1 and 2 that the longer list
    // had written.
    EXPECT_EQ(ini.readInteger("Formulas", "count", -1), 1);
    EXPECT_FALSE(ini.valueExists("Formulas", "formula.1.title"));
    EXPECT_FALSE(ini.valueExists("Formulas", "formula.2.title"));
    createMathLib();
    EXPECT_EQ(getMathLib()->formulas().front()->title, "mine 2");
    EXPECT_EQ(getMathLib()->getFormula()->title, "mine 2");
}

// A channel far beyond its range matches as its limit would: (2000, -900, 0)
// is pure red, whatever a distance measure makes of such values.
TEST(TMathLib, channelsBeyondRangeMatchAsTheirLimits) {
    TRGBTable8 table{};
    // Each case's expected index is the colour its channels reach once clamped. For example (2000,
    // 2000, 0) would be yellow, but (-900, 900, 900) becomes (0, 255, 255), which is index 5.
    const TRGBTableEntry colours[] = {{255, 0, 0, 0}, {255, 0, 255, 0}, {255, 255, 0, 0},   {0, 0, 0, 0},
                                      {128, 0, 0, 0}, {0, 255, 255, 0}, {255, 128, 128, 0}, {0, 0, 255, 0}};
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = colours[i % std::size(colours)];
    struct TCase {
        const char *red, *green, *blue;
        int32_t expected;
    };
    const TCase cases[] = {{"2000", "-900", "0", 0},    {"2000", "0", "2000", 1},  {"300", "300", "-300", 2},
                           {"-2000", "-2000", "-9", 3}, {"-900", "900", "900", 5}, {"-1", "-1", "5000", 7},
                           {"1e9", "0", "-1e9", 0}};
    // Every dither type must give the same exact match, so dithering never moves a colour that is
    // found exactly.
    for (TDitherType dither : {TDitherType::dtNone, TDitherType::dtOrdered, TDitherType::dtRandom})
        for (const TCase& c : cases) {
            TColorTable palette;
            palette.setPalette(table);
            TMathLib lib;
            TFormula formula;
            formula.title = "far";
            formula.formulaType = TFormulaType::ftRgb;
            formula.formulaRed = c.red;
            formula.formulaGreen = c.green;
            formula.formulaBlue = c.blue;
            formula.ditherType = dither;
            lib.setFormula(addUserFormula(lib, formula));
            lib.initActiveFormula(false);
            // Four columns of a 4-pixel-wide image, so ordered dithering is tried at different
            // positions.
            for (int32_t x = 0; x < 4; ++x)
                EXPECT_EQ(lib.calculateResult(0, 0, x, 0, 4, 1, x, 0, 1, 1, 0, 0, 0, 0, palette, nullptr),
                          c.expected)
                    << c.red << "," << c.green << "," << c.blue << " dither " << int(dither) << " x=" << x;
        }
}

// The formula editor may change the list while a stroke runs: the stroke goes
// on with what was prepared at its start.
TEST(TMathLib, strokeKeepsThePreparedFormulaWhenTheListChanges) {
    TMathLib lib;
    TFormula formula;
    formula.title = "negative";
    formula.formulaType = TFormulaType::ftRgb;
    formula.formulaRed = "255 - ar";
    formula.ditherType = TDitherType::dtNone;
    lib.setFormula(addUserFormula(lib, formula));
    lib.initActiveFormula(false);
    // The formula object is destroyed and the selection is cleared, yet the stroke still uses what
    // it prepared.
    lib.formulas().pop_back();
    lib.setFormula(nullptr);
    TColorTable palette = grayPalette();
    for (int32_t a : {0, 40, 255})
        EXPECT_EQ(lib.calculateResult(a, 0, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 0, 0, palette, nullptr), 255 - a);
    EXPECT_EQ(lib.getLastError(), "");
}

// Formulas that read nothing of the pixel but its two indexes are worked out
// once per pair: over random expressions of every kind (errors and position
// readers among them) and random pixels, with the drawing colours, gradient
// range, sizes and palette changing between pixels, every result, and the
// error reported, equal those of one evaluation per pixel.
TEST(TMathLib, resultsKeptByIndexPairEqualOneEvaluationPerPixel) {
    const std::vector<std::string> indexedExpressions = {
        "a + 1",         "if(a >= gs and a < ge, a + 1, a)", "(a * b + fg) mod 256",         "a / (b - 7)",
        "sqrt(a - 100)", "max(a, b) - min(a, bg)",           "if(a == b, fg, bg) + wi - he", "x + a",
        "a + bx * by",   "(a + b) / 2 + bwi - bhe"};
    const std::vector<std::string> colorExpressions = {"255 - ar",      "(ar + br) / 2", "ag * fgr / 255",
                                                       "ab / (bb - 9)", "x * 3 + ar",    "sqrt(ar - 60)",
                                                       "ah + 30",       "as * 2 - bgs",  "ab + by"};
    TRGBTable8 tables[2];
    std::mt19937 random(4506);
    for (TRGBTable8& table : tables)
        for (auto& e : table)
            e = {uint8_t(random()), uint8_t(random()), uint8_t(random()), 0};
    TColorTable palettes[2];
    palettes[0].setPalette(tables[0]);
    palettes[1].setPalette(tables[1]);
    for (int round = 0; round < 60; ++round) {
        TFormula formula;
        formula.title = "random " + std::to_string(round);
        formula.formulaType = TFormulaType(round % 3);
        formula.formulaIndexed = indexedExpressions[random() % indexedExpressions.size()];
        formula.formulaRed = colorExpressions[random() % colorExpressions.size()];
        formula.formulaGreen = colorExpressions[random() % colorExpressions.size()];
        // One formula in three leaves blue empty, so the fallback to red is compared as well.
        formula.formulaBlue = random() % 3 == 0 ? "" : colorExpressions[random() % colorExpressions.size()];
        formula.formulaHue = colorExpressions[random() % colorExpressions.size()];
        formula.formulaSaturation = colorExpressions[random() % colorExpressions.size()];
        formula.formulaBrightness = colorExpressions[random() % colorExpressions.size()];
        TMathLib kept, perPixel;
        // With this turned off, the reference library evaluates every pixel.
        perPixel.keepResultsByIndexes = false;
        std::vector<std::string> keptErrors, perPixelErrors;
        kept.setErrorLabel([&](const std::string& text) { keptErrors.push_back(text); });
        perPixel.setErrorLabel([&](const std::string& text) { perPixelErrors.push_back(text); });
        kept.setFormula(addUserFormula(kept, formula));
        perPixel.setFormula(addUserFormula(perPixel, formula));
        kept.initActiveFormula(round % 2 == 0);
        perPixel.initActiveFormula(round % 2 == 0);
        // Few indexes, so that pairs come again; now and then the values that
        // stay the same over a stroke change.
        int32_t fg = 20, bg = 5, gs = 16, ge = 23, bwi = 3, bhe = 3, tableIndex = 0;
        for (int pixel = 0; pixel < 400; ++pixel) {
            if (random() % 50 == 0) fg = int32_t(random() % 256);
            if (random() % 50 == 0) bg = int32_t(random() % 256);
            if (random() % 50 == 0) gs = int32_t(random() % 256);
            if (random() % 50 == 0) ge = int32_t(random() % 256);
            if (random() % 60 == 0) bwi = 1 + int32_t(random() % 9);
            if (random() % 60 == 0) bhe = 1 + int32_t(random() % 9);
            // Switching between the two random palettes checks that colour results are not reused
            // across palettes.
            if (random() % 40 == 0) tableIndex = 1 - tableIndex;
            // Twelve targets (multiples of 23 up to 253) and twelve brushes (multiples of 21 up to
            // 231) give 144 pairs. Over 400 pixels, most pairs come up more than once.
            const int32_t a = int32_t(random() % 12) * 23, b = int32_t(random() % 12) * 21;
            const int32_t x = int32_t(random() % 64), y = int32_t(random() % 48);
            // The per-pixel reference is evaluated first, with exactly the same arguments as the
            // library under test.
            const uint8_t want = perPixel.calculateResult(a, b, x, y, 64, 48, x / 2, y / 2, bwi, bhe, gs, ge,
                                                          fg, bg, palettes[tableIndex], nullptr);
            const uint8_t got = kept.calculateResult(a, b, x, y, 64, 48, x / 2, y / 2, bwi, bhe, gs, ge, fg,
                                                     bg, palettes[tableIndex], nullptr);
            ASSERT_EQ(got, want) << "round " << round << ", pixel " << pixel << ": a " << a << ", b " << b;
        }
        EXPECT_EQ(keptErrors, perPixelErrors) << "round " << round;
        EXPECT_EQ(kept.getLastError(), perPixel.getLastError()) << "round " << round;
    }
}

// A row at once gives each pixel the result, and the errors, of one
// evaluation per pixel in order; masked-out pixels keep their index.
TEST(TMathLib, rowsGiveThePixelByPixelResults) {
    const std::vector<std::string> expressions = {"if(a >= gs and a < ge, a + 1, a)", "a / (b - 7)",
                                                  "(a + x) mod 256", "max(a, b) - fg + bg", "sqrt(a - 100)"};
    std::mt19937 random(4507);
    TColorTable palette = grayPalette();
    for (int round = 0; round < 30; ++round) {
        TFormula formula =
            indexed("row " + std::to_string(round), expressions[random() % expressions.size()]);
        formula.formulaType = round % 3 == 0 ? TFormulaType::ftRgb : TFormulaType::ftIndexed;
        formula.formulaRed = round % 2 == 0 ? "255 - ar" : "ar / (br - 9)";
        TMathLib rows, perPixel;
        perPixel.keepResultsByIndexes = false;
        std::vector<std::string> rowErrors, perPixelErrors;
        rows.setErrorLabel([&](const std::string& text) { rowErrors.push_back(text); });
        perPixel.setErrorLabel([&](const std::string& text) { perPixelErrors.push_back(text); });
        rows.setFormula(addUserFormula(rows, formula));
        perPixel.setFormula(addUserFormula(perPixel, formula));
        rows.initActiveFormula(false);
        perPixel.initActiveFormula(false);
        for (int line = 0; line < 12; ++line) {
            // Each row has 1..70 pixels and starts at a column from 0 to 39.
            const int32_t count = 1 + int32_t(random() % 70), x = int32_t(random() % 40), y = line;
            const int32_t fg = int32_t(random() % 4) * 60, bg = 5;
            const size_t length = static_cast<size_t>(count);
            std::vector<uint8_t> a(length), b(length), mask(length);
            for (int32_t i = 0; i < count; ++i) {
                // Brush indexes are 0, 7, 14, 21 and 28. b = 7 makes a / (b - 7) divide by zero,
                // so errors occur inside rows.
                a[size_t(i)] = uint8_t(random() % 9 * 29);
                b[size_t(i)] = uint8_t(random() % 5 * 7);
                // About a quarter of the pixels are masked out.
                mask[size_t(i)] = random() % 4 == 0 ? 0 : 1;
            }
            // Masked pixels keep their target index, so the expected row starts as a copy of the
            // targets.
            std::vector<uint8_t> want = a;
            for (int32_t i = 0; i < count; ++i)
                if (mask[size_t(i)] != 0)
                    want[size_t(i)] =
                        perPixel.calculateResult(a[size_t(i)], b[size_t(i)], x + i, y, 64, 48, x + 3 + i,
                                                 y + 1, 7, 7, 16, 23, fg, bg, palette, nullptr);
            // The results written over the targets, as the paint mode does.
            std::vector<uint8_t> got = a;
            // The output buffer is the target buffer itself, so the row must be evaluated
            // correctly in place.
            rows.calculateRow(count, got.data(), b.data(), mask.data(), x, y, 64, 48, x + 3, y + 1, 7, 7, 16,
                              23, fg, bg, palette, nullptr, got.data());
            ASSERT_EQ(got, want) << "round " << round << ", line " << line;
        }
        EXPECT_EQ(rowErrors, perPixelErrors) << "round " << round;
        EXPECT_EQ(rows.getLastError(), perPixel.getLastError()) << "round " << round;
    }
}

} // namespace qvtest_math_lib
