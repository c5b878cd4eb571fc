// Time to build the 21 formula tables of the layer blend modes at start, beside filling the
// same number of 65,536-entry tables from compiled C++ code.

#include "pixeldata/apColorBlending.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace {

const auto& kLayerFormulas = qv::cLayerBlendFormulas;

void BM_buildFormulaTables(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<std::unique_ptr<qv::TChannelColorBlendMode>> modes;
        for (const qv::TNamedBlendFormula& named : kLayerFormulas)
            modes.push_back(std::make_unique<qv::TChannelColorBlendMode>(named.id, named.id, named.formula));
        benchmark::DoNotOptimize(modes.back()->blendChannel(128, 128));
    }
}
BENCHMARK(BM_buildFormulaTables)->Unit(benchmark::kMillisecond);

// Baseline: the same number of tables, filled with the same limiting and rounding from a
// formula compiled into the program.
void BM_fillTablesFromCompiledCode(benchmark::State& state) {
    auto softLight = [](double a, double b) {
        return b <= 0.5 ? (2 * b - 1) * (a - a * a) + a : (2 * b - 1) * (std::sqrt(a) - a) + a;
    };
    for (auto _ : state) {
        std::vector<std::unique_ptr<std::array<uint8_t, 65536>>> tables;
        for (size_t t = 0; t < std::size(kLayerFormulas); ++t) {
            auto table = std::make_unique<std::array<uint8_t, 65536>>();
            for (int i = 0; i < 256; ++i)
                for (int j = 0; j < 256; ++j) {
                    double value = std::clamp(softLight(i / 255.0, j / 255.0), 0.0, 1.0);
                    (*table)[i * 256 + j] = static_cast<uint8_t>(std::round(value * 255.0));
                }
            tables.push_back(std::move(table));
        }
        benchmark::DoNotOptimize(tables.back()->data());
    }
}
BENCHMARK(BM_fillTablesFromCompiledCode)->Unit(benchmark::kMillisecond);

} // namespace
