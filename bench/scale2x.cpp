/*
 * Times TScaling's scale2x and scale3x against the qvtest reference versions on one 1024 x 1024
 * indexed picture. The picture is built once and kept in statics. The run template sizes the
 * target Factor times larger and calls the scaler once per iteration. DoNotOptimize and
 * ClobberMemory keep the output live, and the throughput is counted in source pixels.
 */
#include "pixeldata/apScaling.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>

#include "support/qvReferenceScale.h"

using namespace qv;

namespace {

// Side of the square source picture; the targets are 2048 or 3072 pixels wide.
constexpr int32_t kSize = 1024;

// A pixel-art-like picture: flat 8 x 8 areas of a few colours with sparse
// single-pixel noise, so that both branches of the rules run.
const TFrame& sourceFrame() {
    static TFrame frame;
    static bool ready = false;
    if (!ready) {
        frame.resize(kSize, kSize);
        std::mt19937 random(5);
        for (int32_t y = 0; y < kSize; ++y)
            for (int32_t x = 0; x < kSize; ++x) {
                // Each 8 x 8 area takes one of five indices. For example, x = 8 and y = 0 give (1
                // * 7 + 0) % 5 = 2.
                uint8_t index = static_cast<uint8_t>(((x / 8) * 7 + (y / 8) * 3) % 5);
                // About one pixel in 16 is replaced by an index from 0 to 7, which can lie outside
                // the areas' 0 to 4.
                if (random() % 16 == 0) index = static_cast<uint8_t>(random() % 8);
                frame.setPixel(x, y, index);
            }
        ready = true;
    }
    return frame;
}

template <int Factor, class F> void run(benchmark::State& state, F scale) {
    const TFrame& source = sourceFrame();
    TFrame dest;
    dest.resize(kSize * Factor, kSize * Factor);
    for (auto _ : state) {
        scale(source, dest);
        benchmark::DoNotOptimize(dest.Picture.getPointer());
        benchmark::ClobberMemory();
    }
    // One item is one source pixel, whatever the factor.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kSize * kSize);
}

void BM_scale2x(benchmark::State& state) {
    run<2>(state, [](const TFrame& s, TFrame& d) { TScaling::scale2x(s, d); });
}
BENCHMARK(BM_scale2x)->Unit(benchmark::kMillisecond);

void BM_scale2xNaive(benchmark::State& state) {
    run<2>(state, qvtest::referenceScale2x);
}
BENCHMARK(BM_scale2xNaive)->Unit(benchmark::kMillisecond);

void BM_scale3x(benchmark::State& state) {
    run<3>(state, [](const TFrame& s, TFrame& d) { TScaling::scale3x(s, d); });
}
BENCHMARK(BM_scale3x)->Unit(benchmark::kMillisecond);

void BM_scale3xNaive(benchmark::State& state) {
    run<3>(state, qvtest::referenceScale3x);
}
BENCHMARK(BM_scale3xNaive)->Unit(benchmark::kMillisecond);

} // namespace
