/*
 * Times a walk over every pixel of one long line through TLine's process and processPixelPrecise,
 * and through a hand-written Bresenham loop. Each visit adds x ^ y to a sum that DoNotOptimize
 * keeps alive. Items are pixels, so the three rates compare directly.
 */
#include "core/apLine.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>

using namespace qv;

namespace {

// A line of 1,000,000 pixels with a shallow slope, so that the minor
// coordinate changes every few pixels.
constexpr TPoint kFirst{0, 0};
// With dx = 999,999 and dy = 333,331, x is the major axis: x advances on every step, and y on
// about one step in three.
constexpr TPoint kLast{999999, 333331};

void BM_lineProcess(benchmark::State& state) {
    const TLine line(kFirst, kLast);
    for (auto _ : state) {
        int64_t sum = 0;
        line.process([&](int32_t x, int32_t y, const TLine&, int32_t) { sum += x ^ y; });
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * line.getDotCount());
}

void BM_lineProcessPixelPrecise(benchmark::State& state) {
    const TLine line(kFirst, kLast);
    for (auto _ : state) {
        int64_t sum = 0;
        line.processPixelPrecise([&](int32_t x, int32_t y, const TLine&, int32_t) { sum += x ^ y; });
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * line.getDotCount());
}

// Baseline: a plain Bresenham loop over the same line, the work inlined.
void BM_baselineBresenham(benchmark::State& state) {
    for (auto _ : state) {
        int64_t sum = 0;
        int32_t x = kFirst.x, y = kFirst.y;
        const int32_t dx = std::abs(kLast.x - kFirst.x), dy = -std::abs(kLast.y - kFirst.y);
        const int32_t sx = kFirst.x < kLast.x ? 1 : -1, sy = kFirst.y < kLast.y ? 1 : -1;
        int32_t err = dx + dy;
        for (;;) {
            sum += x ^ y;
            // The end test comes after the visit, so the last pixel is counted too.
            if (x == kLast.x && y == kLast.y) break;
            const int32_t e2 = 2 * err;
            if (e2 >= dy) {
                err += dy;
                x += sx;
            }
            if (e2 <= dx) {
                err += dx;
                y += sy;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    // One item per column from 0 through 999,999, since x steps once per pixel: 1,000,000 items
    // per run.
    state.SetItemsProcessed(state.iterations() * (kLast.x - kFirst.x + 1));
}

} // namespace

BENCHMARK(BM_lineProcess);
BENCHMARK(BM_lineProcessPixelPrecise);
BENCHMARK(BM_baselineBresenham);
