// The shared Lab and distance cache under one thread and under eight, as the
// renderer's bands use it, beside the same distances computed from Lab values
// held in a plain array (no cache at all).
#include "pixeldata/apColorProcessing.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

using namespace qv;

namespace {

constexpr int cPairs = 256; // few enough that every lookup after the first round hits

struct TPairs {
    std::array<TColorRGB, cPairs> first{}, second{};
    std::array<TLABTableEntry, cPairs> firstLab{}, secondLab{};
    TPairs() {
        uint32_t seed = 4242;
        for (int i = 0; i < cPairs; ++i) {
            seed = seed * 1664525u + 1013904223u;
            first[i] = TColorRGB(seed >> 8);
            seed = seed * 1664525u + 1013904223u;
            second[i] = TColorRGB(seed >> 8);
            TColorProcessing::RGB2CIELAB(first[i].red(), first[i].green(), first[i].blue(), firstLab[i].l,
                                         firstLab[i].a, firstLab[i].b);
            TColorProcessing::RGB2CIELAB(second[i].red(), second[i].green(), second[i].blue(), secondLab[i].l,
                                         secondLab[i].a, secondLab[i].b);
        }
    }
};

const TPairs& pairs() {
    static const TPairs instance;
    return instance;
}

void BM_perceivedDistanceCached(benchmark::State& state) {
    if (state.thread_index() == 0 && getCieLabCache() == nullptr) createCieLabCache();
    const TPairs& p = pairs();
    for (auto _ : state) {
        double sum = 0;
        for (int i = 0; i < cPairs; ++i)
            sum += TColorProcessing::getPerceivedDistance(p.first[i].red(), p.first[i].green(),
                                                          p.first[i].blue(), p.second[i].red(),
                                                          p.second[i].green(), p.second[i].blue());
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * cPairs);
}
BENCHMARK(BM_perceivedDistanceCached)->Threads(1)->Threads(8)->UseRealTime();

// Baseline: CIEDE2000 of Lab values read from an array.
void BM_deltaE2000FromLabArray(benchmark::State& state) {
    const TPairs& p = pairs();
    for (auto _ : state) {
        double sum = 0;
        for (int i = 0; i < cPairs; ++i)
            sum +=
                TColorProcessing::getDistanceDeltaE2000(p.firstLab[i].l, p.firstLab[i].a, p.firstLab[i].b,
                                                        p.secondLab[i].l, p.secondLab[i].a, p.secondLab[i].b);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * cPairs);
}
BENCHMARK(BM_deltaE2000FromLabArray)->Threads(1)->Threads(8)->UseRealTime();

} // namespace
