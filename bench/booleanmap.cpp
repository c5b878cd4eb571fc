#include "core/apBooleanMap.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

using namespace qv;

namespace {

constexpr int32_t kSide = 8192;
constexpr size_t kBytes = static_cast<size_t>(kSide) * kSide / 8;

TBooleanMap& bigMap() {
    static TBooleanMap map;
    if (map.getWidth() != kSide) map.resize(kSide, kSide, false);
    return map;
}

void BM_fill(benchmark::State& state) {
    TBooleanMap& map = bigMap();
    for (auto _ : state) {
        map.fill();
        benchmark::DoNotOptimize(map.getBits());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kBytes));
}

// Each round sets one bit first, so the clear really runs over the block.
void BM_clear(benchmark::State& state) {
    TBooleanMap& map = bigMap();
    for (auto _ : state) {
        map.setValue(kSide - 1, kSide - 1);
        map.clear();
        benchmark::DoNotOptimize(map.getBits());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kBytes));
}

// A small selection in the middle: every row has to be looked at.
void BM_minArea(benchmark::State& state) {
    TBooleanMap& map = bigMap();
    map.clear();
    map.fill(TRectangle::fromValues(4000, 4000, 300, 200), true);
    for (auto _ : state)
        benchmark::DoNotOptimize(map.getMinArea());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kBytes));
    map.clear();
}

// Baselines over the same number of bytes.
void BM_baselineMemset(benchmark::State& state) {
    std::vector<unsigned char> bytes(kBytes);
    for (auto _ : state) {
        std::memset(bytes.data(), 0xFF, bytes.size());
        benchmark::DoNotOptimize(bytes.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kBytes));
}

void BM_baselineMemchr(benchmark::State& state) {
    std::vector<unsigned char> bytes(kBytes, 0);
    bytes[kBytes / 2] = 1;
    for (auto _ : state) {
        // Search row by row, as a scan for set bits would.
        size_t found = 0;
        for (size_t row = 0; row < kBytes; row += kSide / 8)
            found += std::memchr(bytes.data() + row, 1, kSide / 8) != nullptr;
        benchmark::DoNotOptimize(found);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kBytes));
}

} // namespace

BENCHMARK(BM_fill);
BENCHMARK(BM_clear);
BENCHMARK(BM_minArea);
BENCHMARK(BM_baselineMemset);
BENCHMARK(BM_baselineMemchr);
