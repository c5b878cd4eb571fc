/*
 * Times the border operations on a 4096 x 4096 selection mask: growing with a round or square
 * brush, inside and outside borders, and growth over a mask of random specks. Both source masks
 * are built once, on first use, and each round copies one of them into a work map before the
 * operation runs, so every round starts from the same pixels. A stamping scan of the same growth
 * and two copy baselines show what part of the time is the operation itself.
 */
#include "document/selection/apBooleanMapOperations.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>

using namespace qv;

namespace {

constexpr int32_t kSide = 4096;

// A selection as a user makes one: a large oval with a rectangular hole, a
// few rectangles and a band of specks that give it a long, ragged border.
const TBooleanMap& selection() {
    static TBooleanMap map;
    // The width check skips the rebuild after the first call; the static map then lasts for the
    // whole run.
    if (map.getWidth() == kSide) return map;
    map.resize(kSide, kSide, false);
    map.clear();
    // The oval test is the ellipse equation multiplied through by rx² ry², which keeps it in
    // integers; 1700² x 1300² is about 4.9 x 10¹², too large for 32 bits, hence int64_t.
    const int64_t cx = 2048, cy = 2048, rx = 1700, ry = 1300;
    for (int32_t y = 0; y < kSide; ++y) {
        const int64_t dy = y - cy;
        for (int32_t x = 0; x < kSide; ++x) {
            const int64_t dx = x - cx;
            if (dx * dx * ry * ry + dy * dy * rx * rx <= rx * rx * ry * ry) map.setValue(x, y);
        }
    }
    // The hole is cut after the oval is drawn; in the other order the oval would refill it.
    map.fill(TRectangle::fromValues(1500, 1700, 900, 500), false);
    map.fill(TRectangle::fromValues(100, 100, 600, 300), true);
    map.fill(TRectangle::fromValues(3300, 3500, 700, 500), true);
    std::mt19937 random(4096);
    // Twenty thousand specks fall in rows 3600 to 3999, a band along the bottom of the oval that
    // lengthens its border.
    for (int n = 0; n < 20000; ++n)
        map.setValue(static_cast<int32_t>(random() % kSide), 3600 + static_cast<int32_t>(random() % 400));
    return map;
}

// The hardest case: specks all over, so that every row has border pixels.
const TBooleanMap& noise() {
    static TBooleanMap map;
    if (map.getWidth() == kSide) return map;
    map.resize(kSide, kSide, false);
    map.clear();
    std::mt19937 random(64);
    for (int32_t y = 0; y < kSide; ++y)
        for (int32_t x = 0; x < kSide; ++x)
            if (random() % 4 == 0) map.setValue(x, y);
    return map;
}

void runOperation(benchmark::State& state, TSelectionBorderModifcationMode mode, TShapeType shape,
                  const TBooleanMap& source = selection()) {
    TBooleanMap map;
    TBooleanMapOperations operations;
    for (auto _ : state) {
        // Copying the source first stops each round from working on the previous round's result;
        // this copy is timed and is measured alone by the assign baseline.
        map.assign(source);
        // The operation is made inside the timed loop, so its setup cost counts; the benchmark
        // argument is passed as its size.
        auto operation = createSelectionBorderOperation(mode, static_cast<int32_t>(state.range(0)), shape);
        operations.process(map, operation.get());
        benchmark::DoNotOptimize(map.getBits());
    }
}

void BM_growRound(benchmark::State& state) {
    runOperation(state, TSelectionBorderModifcationMode::sbmmGrow, TShapeType::stCircle);
}

void BM_growSquare(benchmark::State& state) {
    runOperation(state, TSelectionBorderModifcationMode::sbmmGrow, TShapeType::stSquare);
}

void BM_insideBorderRound(benchmark::State& state) {
    runOperation(state, TSelectionBorderModifcationMode::sbmmInsideBorder, TShapeType::stCircle);
}

void BM_outsideBorderRound(benchmark::State& state) {
    runOperation(state, TSelectionBorderModifcationMode::sbmmOutsideBorder, TShapeType::stCircle);
}

void BM_growRoundOverNoise(benchmark::State& state) {
    runOperation(state, TSelectionBorderModifcationMode::sbmmGrow, TShapeType::stCircle, noise());
}

// The same work by the plain scan, which stamps the brush pixel by pixel.
void BM_growRoundByStamping(benchmark::State& state) {
    const TBooleanMap& source = selection();
    TBooleanMap map;
    TBooleanMapOperations operations;
    for (auto _ : state) {
        map.assign(source);
        TOperationGrow operation(static_cast<int32_t>(state.range(0)), TShapeType::stCircle);
        // This scan stamps the brush pixel by pixel; it is registered only for sizes 1 and 8.
        operations.processByScan(map, &operation);
        benchmark::DoNotOptimize(map.getBits());
    }
}

// Baselines: the copy of the selection that every round above starts with,
// and a plain copy of as many bytes.
void BM_baselineAssign(benchmark::State& state) {
    const TBooleanMap& source = selection();
    TBooleanMap map;
    for (auto _ : state) {
        map.assign(source);
        benchmark::DoNotOptimize(map.getBits());
    }
}

void BM_baselineMemcpy(benchmark::State& state) {
    const TBooleanMap& source = selection();
    // The buffer is as large as the map's memory block, so the copy matches the bytes that assign
    // moves.
    std::unique_ptr<uint8_t[]> copy(new uint8_t[static_cast<size_t>(source.getMemory().getSize())]);
    for (auto _ : state) {
        std::memcpy(copy.get(), source.getBits(), static_cast<size_t>(source.getMemory().getSize()));
        benchmark::DoNotOptimize(copy.get());
        benchmark::ClobberMemory();
    }
}

} // namespace

BENCHMARK(BM_growRound)->Arg(1)->Arg(8)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_growSquare)->Arg(1)->Arg(8)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_insideBorderRound)->Arg(1)->Arg(8)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_outsideBorderRound)->Arg(1)->Arg(8)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_growRoundOverNoise)->Arg(1)->Arg(8)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_growRoundByStamping)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_baselineAssign)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_baselineMemcpy)->Unit(benchmark::kMillisecond);
