// Nearest-colour search of the colour table, uncached and cached, beside a
// plain Euclidean RGB search over the same palette.
#include "pixeldata/apColorProcessing.h"
#include "pixeldata/apColorTable.h"

#include <benchmark/benchmark.h>

#include <array>
#include <climits>
#include <cstdint>

using namespace qv;

namespace {

constexpr int cQueries = 64;

TRGBTable8 makePalette() {
    TRGBTable8 table{};
    uint32_t seed = 12345;
    for (TRGBTableEntry& e : table) {
        seed = seed * 1664525u + 1013904223u;
        e = TRGBTableEntry{uint8_t(seed >> 24), uint8_t(seed >> 16), uint8_t(seed >> 8), 0};
    }
    return table;
}

std::array<TColorRGB, cQueries> makeQueries() {
    std::array<TColorRGB, cQueries> queries;
    uint32_t seed = 777;
    for (TColorRGB& q : queries) {
        seed = seed * 1664525u + 1013904223u;
        q = TColorRGB(seed >> 8);
    }
    return queries;
}

const TRGBTable8 gPalette = makePalette();
const std::array<TColorRGB, cQueries> gQueries = makeQueries();

// Baseline: squared RGB distance, lowest index wins a tie.
void BM_EuclideanRgbSearch(benchmark::State& state) {
    for (auto _ : state)
        for (const TColorRGB q : gQueries) {
            int32_t best = INT32_MAX, result = 0;
            for (int32_t i = 0; i < 256; ++i) {
                const TRGBTableEntry& e = gPalette[size_t(i)];
                const int32_t dr = e.red - q.red(), dg = e.green - q.green(), db = e.blue - q.blue();
                const int32_t d = dr * dr + dg * dg + db * db;
                if (d < best) {
                    best = d;
                    result = i;
                }
            }
            benchmark::DoNotOptimize(result);
        }
    state.SetItemsProcessed(state.iterations() * cQueries);
}
BENCHMARK(BM_EuclideanRgbSearch);

// No table cache and no Lab or distance cache: every search computes 256
// CIEDE2000 distances and their Lab values.
void BM_NearestColorUncached(benchmark::State& state) {
    freeCieLabCache();
    TColorTable table;
    table.setPalette(gPalette);
    for (auto _ : state)
        for (const TColorRGB q : gQueries) {
            table.invalidateCaches();
            benchmark::DoNotOptimize(table.getNearestColor(q, -1));
        }
    state.SetItemsProcessed(state.iterations() * cQueries);
}
BENCHMARK(BM_NearestColorUncached);

// The table's cache emptied before every search, the process-wide Lab and
// distance cache in place (the first search of a colour after a palette edit).
void BM_NearestColorLabCacheOnly(benchmark::State& state) {
    createCieLabCache();
    TColorTable table;
    table.setPalette(gPalette);
    for (auto _ : state)
        for (const TColorRGB q : gQueries) {
            table.invalidateCaches();
            benchmark::DoNotOptimize(table.getNearestColor(q, -1));
        }
    freeCieLabCache();
    state.SetItemsProcessed(state.iterations() * cQueries);
}
BENCHMARK(BM_NearestColorLabCacheOnly);

// Repeated searches answered from the table's cache.
void BM_NearestColorCached(benchmark::State& state) {
    createCieLabCache();
    TColorTable table;
    table.setPalette(gPalette);
    for (auto _ : state)
        for (const TColorRGB q : gQueries)
            benchmark::DoNotOptimize(table.getNearestColor(q, -1));
    freeCieLabCache();
    state.SetItemsProcessed(state.iterations() * cQueries);
}
BENCHMARK(BM_NearestColorCached);

// Searches of ever new colours with the table kept as it is: the table's
// cache never answers, the conversion of its entries is done once (the
// nearest-colour mapping of a picture of many colours).
void BM_NearestColorManyDistinctColours(benchmark::State& state) {
    createCieLabCache();
    TColorTable table;
    table.setPalette(gPalette);
    uint32_t next = 0;
    for (auto _ : state) {
        // A step that is odd visits all 2^24 colours before one comes again.
        next = (next + 0x9E3779u) & 0xFFFFFFu;
        benchmark::DoNotOptimize(table.getNearestColor(TColorRGB(next), -1));
    }
    freeCieLabCache();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NearestColorManyDistinctColours);

} // namespace
