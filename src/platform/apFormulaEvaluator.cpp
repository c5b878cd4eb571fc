#include "platform/apFormulaEvaluator.h"

#include <muParser.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <optional>

namespace qv {

namespace {

double ifFunction(double condition, double whenTrue, double whenFalse) {
    return condition != 0.0 ? whenTrue : whenFalse;
}

double andOperator(double left, double right) {
    return (left != 0.0 && right != 0.0) ? 1.0 : 0.0;
}

double orOperator(double left, double right) {
    return (left != 0.0 || right != 0.0) ? 1.0 : 0.0;
}

double modOperator(double left, double right) {
    return std::fmod(left, right);
}

// A parser with the functions and operators our expressions may use. Number parsing in
// muparser goes through its own stream locale with a full stop, never the process locale.
std::unique_ptr<mu::Parser> newParser() {
    auto parser = std::make_unique<mu::Parser>();
    parser->DefineFun("if", ifFunction);
    parser->DefineOprt("and", andOperator, mu::prLOGIC);
    parser->DefineOprt("or", orOperator, mu::prLOGIC);
    parser->DefineOprt("mod", modOperator, mu::prMUL_DIV);
    return parser;
}

const char* const kNothingPrepared = "No formula has been prepared.";
const char* const kNotANumber = "The result is not a number.";
const char* const kInfinite = "The result is infinite.";
const char* const kSeveralResults = "The formula gives more than one value.";
const char* const kBadVariables = "The variables of the formula are missing.";
const char* const kBadChannel = "The channel must be 0, 1 or 2.";
const char* const kAssignment = "A formula cannot assign values; compare with \"==\".";

// muparser would let "a = b" overwrite the variable and answer b; a single "=" is refused, so
// that it can neither change the caller's values nor pass for a comparison.
bool hasAssignment(std::string_view expression) {
    for (size_t i = 0; i < expression.size(); ++i) {
        if (expression[i] != '=') continue;
        const char before = i > 0 ? expression[i - 1] : ' ';
        const char after = i + 1 < expression.size() ? expression[i + 1] : ' ';
        if (after == '=') {
            ++i; // "==" is a comparison
            continue;
        }
        if (before != '<' && before != '>' && before != '!') return true;
    }
    return false;
}

const char* const kIndexedNames[] = {"a",  "b",   "x",   "y",  "wi", "he", "bx",
                                     "by", "bwi", "bhe", "gs", "ge", "fg", "bg"};
constexpr size_t kIndexedCount = std::size(kIndexedNames);

// Variables of the RGB and HSB kinds, in the order of the values that calculate writes.
const char* const kRgbNames[] = {"a",  "b",  "ar",  "ag",  "ab",  "br",  "bg",  "bb",
                                 "x",  "y",  "wi",  "he",  "bx",  "by",  "bwi", "bhe",
                                 "gs", "ge", "fgr", "fgg", "fgb", "bgr", "bgg", "bgb"};
const char* const kHsbNames[] = {"a",  "b",  "ah",  "as",  "ab",  "bh",  "bs",  "bb",
                                 "x",  "y",  "wi",  "he",  "bx",  "by",  "bwi", "bhe",
                                 "gs", "ge", "fgh", "fgs", "fgb", "bgh", "bgs", "bgb"};
constexpr size_t kColorCount = std::size(kRgbNames);
static_assert(std::size(kHsbNames) == kColorCount);

// Rounds half away from zero into the 32-bit range.
int32_t toInteger(double value) {
    return static_cast<int32_t>(std::round(std::clamp(value, -2147483648.0, 2147483647.0)));
}

} // namespace

struct TFormulaEvaluator::TImpl {
    std::unique_ptr<mu::Parser> dynamicFloat;
    std::unique_ptr<mu::Parser> indexed;
    std::array<std::unique_ptr<mu::Parser>, 3> rgb;
    std::array<std::unique_ptr<mu::Parser>, 3> hsb;
    // Per prepared slot: its value may depend on the pixel (see dependsOnPixel).
    bool indexedPerPixel = true;
    std::array<bool, 3> rgbPerPixel{true, true, true};
    std::array<bool, 3> hsbPerPixel{true, true, true};
    // The values the paint-mode expressions read; the parsers point into them.
    std::array<double, kIndexedCount> indexedValues{};
    std::array<double, kColorCount> colorValues{};
    std::string error;

    void clear() {
        dynamicFloat.reset();
        indexed.reset();
        for (auto& parser : rgb)
            parser.reset();
        for (auto& parser : hsb)
            parser.reset();
        error.clear();
    }

    // Compiles an expression over a fixed list of names bound to the given values.
    template <size_t N>
    bool prepareFixed(std::unique_ptr<mu::Parser>& slot, bool& perPixel, std::string_view expression,
                      const char* const (&names)[N], std::array<double, N>& values) {
        slot.reset();
        perPixel = true;
        error.clear();
        auto parser = newParser();
        for (size_t i = 0; i < N; ++i)
            parser->DefineVar(names[i], &values[i]);
        if (!compile(*parser, expression)) return false;
        perPixel = dependsOnPixel(*parser);
        slot = std::move(parser);
        return true;
    }

    // The position variables, or a function whose value is not given by its
    // arguments (muparser's "rnd"), make the value depend on the pixel.
    static bool dependsOnPixel(const mu::Parser& parser) {
        try {
            const mu::varmap_type& used = parser.GetUsedVar();
            for (const char* name : {"x", "y", "bx", "by"})
                if (used.count(name) != 0) return true;
        } catch (const mu::Parser::exception_type&) {
            return true;
        }
        return parser.GetExpr().find("rnd") != std::string::npos;
    }

    int32_t calculateColor(std::array<std::unique_ptr<mu::Parser>, 3>& slots, int32_t channel,
                           const TFormulaColorArguments& args) {
        if (channel < 0 || channel > 2) {
            error = kBadChannel;
            return 0;
        }
        const int32_t values[] = {args.a,
                                  args.b,
                                  args.aColor[0],
                                  args.aColor[1],
                                  args.aColor[2],
                                  args.bColor[0],
                                  args.bColor[1],
                                  args.bColor[2],
                                  args.x,
                                  args.y,
                                  args.wi,
                                  args.he,
                                  args.bx,
                                  args.by,
                                  args.bwi,
                                  args.bhe,
                                  args.gs,
                                  args.ge,
                                  args.foregroundColor[0],
                                  args.foregroundColor[1],
                                  args.foregroundColor[2],
                                  args.backgroundColor[0],
                                  args.backgroundColor[1],
                                  args.backgroundColor[2]};
        static_assert(std::size(values) == kColorCount);
        std::copy(std::begin(values), std::end(values), colorValues.begin());
        auto value = evaluate(slots[channel].get(), true);
        return value ? toInteger(*value) : 0;
    }

    // Sets the expression and parses it at once (muparser parses on first evaluation), so
    // that a syntax error shows while preparing. A top-level comma would silently make
    // "0,5" mean 5, so more than one result is refused.
    bool compile(mu::Parser& parser, std::string_view expression) {
        // The text ends at its first zero byte, as muparser reads it.
        expression = expression.substr(0, expression.find('\0'));
        if (hasAssignment(expression)) {
            error = kAssignment;
            return false;
        }
        try {
            parser.SetExpr(std::string(expression));
            parser.Eval();
            if (parser.GetNumResults() != 1) {
                error = kSeveralResults;
                return false;
            }
            return true;
        } catch (const mu::Parser::exception_type& e) {
            error = e.GetMsg();
            if (error.empty()) error = "The formula is not valid.";
            return false;
        }
    }

    // A paint mode maps its result to an index or a channel: there an
    // infinite result (1/0) is as meaningless as one that is not a number.
    // The blend tables take infinity and limit it themselves.
    std::optional<double> evaluate(mu::Parser* parser, bool finiteOnly = false) {
        if (!parser) {
            error = kNothingPrepared;
            return std::nullopt;
        }
        try {
            double value = parser->Eval();
            if (std::isnan(value)) {
                error = kNotANumber;
                return std::nullopt;
            }
            if (finiteOnly && std::isinf(value)) {
                error = kInfinite;
                return std::nullopt;
            }
            return value;
        } catch (const mu::Parser::exception_type& e) {
            error = e.GetMsg();
            return std::nullopt;
        }
    }
};

TFormulaEvaluator::TFormulaEvaluator() : FImpl(std::make_unique<TImpl>()) {}

TFormulaEvaluator::~TFormulaEvaluator() = default;

void TFormulaEvaluator::initialize() {
    FImpl->clear();
}

void TFormulaEvaluator::resetError() {
    FImpl->error.clear();
}

std::string TFormulaEvaluator::getError() const {
    return FImpl->error;
}

bool TFormulaEvaluator::prepareDynamicFloat(std::string_view formula, TFormulaVariable* variables,
                                            int32_t count) {
    FImpl->dynamicFloat.reset();
    FImpl->error.clear();
    if (count < 0 || (count > 0 && variables == nullptr)) {
        FImpl->error = kBadVariables;
        return false;
    }
    auto parser = newParser();
    try {
        for (int32_t i = 0; i < count; ++i) {
            // The name need not carry its own terminator: it ends at the record's 32 bytes.
            TFormulaVariable& variable = variables[i];
            std::string name(variable.name, strnlen(variable.name, sizeof(variable.name)));
            parser->DefineVar(name, &variable.value);
        }
    } catch (const mu::Parser::exception_type& e) {
        FImpl->error = e.GetMsg();
        return false;
    }
    if (!FImpl->compile(*parser, formula)) return false;
    FImpl->dynamicFloat = std::move(parser);
    return true;
}

double TFormulaEvaluator::calculateDynamicFloat() {
    return FImpl->evaluate(FImpl->dynamicFloat.get()).value_or(0.0);
}

bool TFormulaEvaluator::prepareIndexed(std::string_view expression, bool /*second*/) {
    return FImpl->prepareFixed(FImpl->indexed, FImpl->indexedPerPixel, expression, kIndexedNames,
                               FImpl->indexedValues);
}

bool TFormulaEvaluator::prepareRgb(int32_t channel, std::string_view expression) {
    if (channel < 0 || channel > 2) {
        FImpl->error = kBadChannel;
        return false;
    }
    return FImpl->prepareFixed(FImpl->rgb[channel], FImpl->rgbPerPixel[size_t(channel)], expression,
                               kRgbNames, FImpl->colorValues);
}

bool TFormulaEvaluator::prepareHsb(int32_t channel, std::string_view expression) {
    if (channel < 0 || channel > 2) {
        FImpl->error = kBadChannel;
        return false;
    }
    return FImpl->prepareFixed(FImpl->hsb[channel], FImpl->hsbPerPixel[size_t(channel)], expression,
                               kHsbNames, FImpl->colorValues);
}

int32_t TFormulaEvaluator::calculateIndexed(int32_t a, int32_t b, int32_t x, int32_t y, int32_t wi,
                                            int32_t he, int32_t bx, int32_t by, int32_t bwi, int32_t bhe,
                                            int32_t gs, int32_t ge, int32_t fg, int32_t bg) {
    const int32_t values[] = {a, b, x, y, wi, he, bx, by, bwi, bhe, gs, ge, fg, bg};
    std::copy(std::begin(values), std::end(values), FImpl->indexedValues.begin());
    auto value = FImpl->evaluate(FImpl->indexed.get(), true);
    return value ? toInteger(*value) : 0;
}

int32_t TFormulaEvaluator::calculateRgb(int32_t channel, const TFormulaColorArguments& arguments) {
    return FImpl->calculateColor(FImpl->rgb, channel, arguments);
}

int32_t TFormulaEvaluator::calculateHsb(int32_t channel, const TFormulaColorArguments& arguments) {
    return FImpl->calculateColor(FImpl->hsb, channel, arguments);
}

bool TFormulaEvaluator::indexedDependsOnPixel() const {
    return !FImpl->indexed || FImpl->indexedPerPixel;
}

bool TFormulaEvaluator::rgbDependsOnPixel() const {
    for (size_t channel = 0; channel < 3; ++channel)
        if (!FImpl->rgb[channel] || FImpl->rgbPerPixel[channel]) return true;
    return false;
}

bool TFormulaEvaluator::hsbDependsOnPixel() const {
    for (size_t channel = 0; channel < 3; ++channel)
        if (!FImpl->hsb[channel] || FImpl->hsbPerPixel[channel]) return true;
    return false;
}

} // namespace qv
