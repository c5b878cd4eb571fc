/*
 * Times paint-mode formulas of TMathLib on a 64 x 64 dab against a plain loop with the same
 * shading rule. Each benchmark makes its own TMathLib and picks a formula: the built-in
 * single-step shade, found by its translated title, or an RGB or indexed formula appended to
 * formulas() and selected. It then hands the library to a runner. runFormula evaluates one pixel
 * per call, runFormulaRows one row per call. Both prepare the formula with initActiveFormula
 * before the timed loop. The variants that clear keepResultsByIndexes show the cost with every
 * pixel evaluated.
 */
#include "tools/framework/suMathLib.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "appframe/laLanguageManagement.h"
#include "pixeldata/apColorTable.h"

using namespace qv;

namespace {

// A 64 x 64 dab: every pixel of it goes through the formula once.
constexpr int32_t kSide = 64;
// Gradient start 16 and end 47, foreground 20 and background 5, passed to every evaluation. The
// plain loop uses 16 and 47 as its shading range.
constexpr int32_t kGs = 16, kGe = 47, kFg = 20, kBg = 5;

std::vector<uint8_t> targetPixels() {
    std::vector<uint8_t> pixels(size_t(kSide) * kSide);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t((i * 2654435761u) >> 24);
    return pixels;
}

TColorTable grayPalette() {
    TRGBTable8 table{};
    for (int i = 0; i < 256; ++i)
        table[size_t(i)] = {uint8_t(i), uint8_t(i), uint8_t(i), 0};
    TColorTable palette;
    palette.setPalette(table);
    return palette;
}

void runFormula(benchmark::State& state, TMathLib& lib) {
    const std::vector<uint8_t> source = targetPixels();
    std::vector<uint8_t> target(source.size());
    TColorTable palette = grayPalette();
    // Preparing the formula before the loop keeps that work out of the timing.
    lib.initActiveFormula(false);
    for (auto _ : state) {
        for (int32_t y = 0; y < kSide; ++y)
            for (int32_t x = 0; x < kSide; ++x) {
                const size_t i = size_t(y) * kSide + size_t(x);
                // The dab is both the brush area and the target area, so the same position and
                // size go in twice.
                target[i] = lib.calculateResult(source[i], kFg, x, y, kSide, kSide, x, y, kSide, kSide, kGs,
                                                kGe, kFg, kBg, palette, nullptr);
            }
        benchmark::DoNotOptimize(target.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSide * kSide);
}

// The same dab a row at a time, as the paint mode evaluates it.
void runFormulaRows(benchmark::State& state, TMathLib& lib) {
    const std::vector<uint8_t> source = targetPixels();
    // The brush row is all foreground and the mask row all 1, so every pixel of each row is
    // painted.
    const std::vector<uint8_t> brush(static_cast<size_t>(kSide), uint8_t(kFg));
    const std::vector<uint8_t> mask(static_cast<size_t>(kSide), uint8_t(1));
    std::vector<uint8_t> target(source.size());
    TColorTable palette = grayPalette();
    lib.initActiveFormula(false);
    for (auto _ : state) {
        for (int32_t y = 0; y < kSide; ++y)
            lib.calculateRow(kSide, source.data() + size_t(y) * kSide, brush.data(), mask.data(), 0, y, kSide,
                             kSide, 0, y, kSide, kSide, kGs, kGe, kFg, kBg, palette, nullptr,
                             target.data() + size_t(y) * kSide);
        benchmark::DoNotOptimize(target.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSide * kSide);
}

void BM_formulaIndexedRows(benchmark::State& state) {
    TMathLib lib;
    // The built-in is looked up by its title in the current language.
    lib.setFormula(lib.findFormula(getText("STRING_CONST.mathlib.formula.singleStepShade")));
    runFormulaRows(state, lib);
}
BENCHMARK(BM_formulaIndexedRows);

void BM_formulaRgbRows(benchmark::State& state) {
    TMathLib lib;
    auto formula = std::make_unique<TFormula>();
    formula->title = "negative";
    formula->formulaType = TFormulaType::ftRgb;
    formula->formulaRed = "255 - ar";
    lib.formulas().push_back(std::move(formula));
    // The formula just appended is the last one, so back() selects it.
    lib.setFormula(lib.formulas().back().get());
    runFormulaRows(state, lib);
}
BENCHMARK(BM_formulaRgbRows);

// A formula that reads the position is evaluated for every pixel.
void BM_formulaIndexedByPositionRows(benchmark::State& state) {
    TMathLib lib;
    auto formula = std::make_unique<TFormula>();
    formula->title = "stripes";
    // The result depends on x and y: every pixel where x + y is a multiple of 4 gets the
    // foreground index.
    formula->formulaIndexed = "if((x + y) mod 4 == 0, fg, a)";
    lib.formulas().push_back(std::move(formula));
    lib.setFormula(lib.formulas().back().get());
    runFormulaRows(state, lib);
}
BENCHMARK(BM_formulaIndexedByPositionRows);

// The same two rows with every pixel evaluated, as before results were
// kept by index pair.
void BM_formulaIndexedRowsEveryPixelEvaluated(benchmark::State& state) {
    TMathLib lib;
    // With this flag cleared, TMathLib does not keep results by index pair, so each pixel goes
    // through the formula.
    lib.keepResultsByIndexes = false;
    lib.setFormula(lib.findFormula(getText("STRING_CONST.mathlib.formula.singleStepShade")));
    runFormulaRows(state, lib);
}
BENCHMARK(BM_formulaIndexedRowsEveryPixelEvaluated);

void BM_formulaRgbRowsEveryPixelEvaluated(benchmark::State& state) {
    TMathLib lib;
    lib.keepResultsByIndexes = false;
    auto formula = std::make_unique<TFormula>();
    formula->title = "negative";
    formula->formulaType = TFormulaType::ftRgb;
    formula->formulaRed = "255 - ar";
    lib.formulas().push_back(std::move(formula));
    lib.setFormula(lib.formulas().back().get());
    runFormulaRows(state, lib);
}
BENCHMARK(BM_formulaRgbRowsEveryPixelEvaluated);

// The single-step shade built-in: an indexed formula with a condition.
void BM_formulaIndexed(benchmark::State& state) {
    TMathLib lib;
    lib.setFormula(lib.findFormula(getText("STRING_CONST.mathlib.formula.singleStepShade")));
    runFormula(state, lib);
}
BENCHMARK(BM_formulaIndexed);

// An RGB formula: three expressions and a nearest-colour search per pixel.
void BM_formulaRgb(benchmark::State& state) {
    TMathLib lib;
    auto formula = std::make_unique<TFormula>();
    formula->title = "negative";
    formula->formulaType = TFormulaType::ftRgb;
    formula->formulaRed = "255 - ar";
    lib.formulas().push_back(std::move(formula));
    lib.setFormula(lib.formulas().back().get());
    runFormula(state, lib);
}
BENCHMARK(BM_formulaRgb);

// Baseline: the same rule written as a plain loop.
void BM_plainLoop(benchmark::State& state) {
    const std::vector<uint8_t> source = targetPixels();
    std::vector<uint8_t> target(source.size());
    for (auto _ : state) {
        for (size_t i = 0; i < source.size(); ++i) {
            const int32_t a = source[i];
            // Indexes from 16 up to 46 move one step: 16 becomes 17 and 46 becomes 47, while 47
            // itself and everything outside the range stay as they are.
            target[i] = uint8_t(a >= kGs && a < kGe ? a + 1 : a);
        }
        benchmark::DoNotOptimize(target.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSide * kSide);
}
BENCHMARK(BM_plainLoop);

} // namespace
