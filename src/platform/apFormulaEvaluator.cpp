#include "platform/apFormulaEvaluator.h"

#include <muParser.h>

#include <cmath>
#include <cstring>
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
const char* const kSeveralResults = "The formula gives more than one value.";
const char* const kBadVariables = "The variables of the formula are missing.";

} // namespace

struct TFormulaEvaluator::TImpl {
    std::unique_ptr<mu::Parser> dynamicFloat;
    std::string error;

    void clear() {
        dynamicFloat.reset();
        error.clear();
    }

    // Sets the expression and parses it at once (muparser parses on first evaluation), so
    // that a syntax error shows while preparing. A top-level comma would silently make
    // "0,5" mean 5, so more than one result is refused.
    bool compile(mu::Parser& parser, std::string_view expression) {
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

    std::optional<double> evaluate(mu::Parser* parser) {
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

} // namespace qv
