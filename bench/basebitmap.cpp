#include "pixeldata/apBaseBitmap.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

using namespace qv;

namespace {

constexpr int32_t kRow = 32'768;

// A base row of opaque colours and an overlay row that mixes fully
// transparent, partly transparent and opaque pixels, as layers do.
struct TRows {
    std::vector<TPixelARGB> base, overlay, work;
    TRows() : base(kRow), overlay(kRow), work(kRow) {
        for (int32_t i = 0; i < kRow; ++i) {
            base[i] = TPixelARGB(0xFF000000u | uint32_t(i * 2654435761u) >> 8);
            const uint32_t alpha = (i % 4 == 0) ? 0 : (i % 4 == 1 ? 255 : uint32_t(i * 7) % 255);
            overlay[i] = TPixelARGB(alpha << 24 | (uint32_t(i * 40503u) & 0x00FFFFFFu));
        }
    }
};

TRows& rows() {
    static TRows instance;
    return instance;
}

void BM_combineRow(benchmark::State& state) {
    TRows& r = rows();
    TBaseBitmap bitmap;
    const int32_t opacity = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        std::memcpy(r.work.data(), r.base.data(), kRow * sizeof(TPixelARGB));
        bitmap.combinePixels(kRow, r.work.data(), r.overlay.data(), opacity);
        benchmark::DoNotOptimize(r.work.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kRow * 4);
}
BENCHMARK(BM_combineRow)->Arg(255)->Arg(128);

// Baseline: the same bytes copied twice (the reset of the base row above,
// then the row itself).
void BM_memcpyRow(benchmark::State& state) {
    TRows& r = rows();
    for (auto _ : state) {
        std::memcpy(r.work.data(), r.base.data(), kRow * sizeof(TPixelARGB));
        benchmark::DoNotOptimize(r.work.data());
        std::memcpy(r.work.data(), r.overlay.data(), kRow * sizeof(TPixelARGB));
        benchmark::DoNotOptimize(r.work.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kRow * 4);
}
BENCHMARK(BM_memcpyRow);

// The block combine of a work bitmap, which reads and writes rows through
// the row primitives.
void BM_combineBlock(benchmark::State& state) {
    TRows& r = rows();
    TBaseBitmap base, overlay;
    base.resize(kRow, 8);
    overlay.resize(kRow, 8);
    for (int32_t y = 0; y < 8; ++y) {
        base.setPixels(0, y, kRow, r.base.data());
        overlay.setPixels(0, y, kRow, r.overlay.data());
    }
    for (auto _ : state) {
        base.combinePixels(0, 0, kRow, 8, overlay, 0, 0, 200);
        benchmark::DoNotOptimize(base.getMemory()->getPointer());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kRow * 8 * 4);
}
BENCHMARK(BM_combineBlock);

void BM_memcpyBlock(benchmark::State& state) {
    TRows& r = rows();
    std::vector<TPixelARGB> block(static_cast<size_t>(kRow) * 8);
    for (auto _ : state) {
        for (int32_t y = 0; y < 8; ++y)
            std::memcpy(block.data() + static_cast<size_t>(y) * kRow, r.overlay.data(),
                        kRow * sizeof(TPixelARGB));
        benchmark::DoNotOptimize(block.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kRow * 8 * 4);
}
BENCHMARK(BM_memcpyBlock);

} // namespace
