/*
 * Times collecting overlapping dirty rectangles into a rectangle list and optimising it, for 8, 32
 * and 64 rectangles. The baseline marks the same rectangles pixel by pixel in a byte mask.
 */
#include "core/suRectangleList.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

using namespace qv;

namespace {

// Dirty areas as a repaint collects them: overlapping rectangles on a 1024 x 1024 canvas.
TRectangleArray dirtyAreas(int count) {
    // Fixed seed 7. Left and top run 0 to 900 and width and height 1 to 120, so the largest right
    // or bottom edge is 1020, inside 1024.
    std::mt19937 random(7);
    std::uniform_int_distribution<int32_t> position(0, 900);
    std::uniform_int_distribution<int32_t> size(1, 120);
    TRectangleArray result;
    for (int i = 0; i < count; ++i)
        result.push_back(
            TRectangle::fromValues(position(random), position(random), size(random), size(random)));
    return result;
}

void BM_optimize(benchmark::State& state) {
    const TRectangleArray areas = dirtyAreas(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // A fresh list per iteration, so each optimise starts from the same unmerged rectangles.
        TRectangleList list;
        list.append(areas);
        list.optimize();
        benchmark::DoNotOptimize(list.getCount());
    }
}

// Baseline: marking the same areas pixel by pixel in a 1024 x 1024 byte mask.
void BM_baselineMarkPixels(benchmark::State& state) {
    const TRectangleArray areas = dirtyAreas(static_cast<int>(state.range(0)));
    std::vector<unsigned char> mask(1024 * 1024);
    for (auto _ : state) {
        // Cleared each pass, so every iteration marks the areas into an empty mask.
        std::memset(mask.data(), 0, mask.size());
        for (const TRectangle& r : areas)
            for (int32_t y = r.top; y < r.top + r.height; ++y)
                std::memset(mask.data() + y * 1024 + r.left, 1, static_cast<std::size_t>(r.width));
        benchmark::DoNotOptimize(mask.data());
    }
}

} // namespace

BENCHMARK(BM_optimize)->Arg(8)->Arg(32)->Arg(64);
BENCHMARK(BM_baselineMarkPixels)->Arg(8)->Arg(32)->Arg(64);
