#include "pixeldata/apFrame.h"
#include "pixeldata/suBmpUtils.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

using namespace qv;

namespace {

constexpr int32_t kSide = 4096;
constexpr size_t kBytes = size_t(kSide) * kSide;

// A 4096 x 4096 frame of varied indexes with a palette of distinct colours,
// and the same palette reversed.
struct TFixture {
    TFrame frame;
    TFrame copy;
    TRGBTable8 table{};
    TRGBTable8 reversed{};
    std::vector<uint8_t> target = std::vector<uint8_t>(kBytes);

    TFixture() {
        frame.resize(kSide, kSide);
        copy.resize(kSide, kSide);
        for (size_t i = 0; i < kBytes; ++i)
            frame.Picture.getPointer()[i] = uint8_t((i * 2654435761u) >> 13);
        for (int i = 0; i < 256; ++i) {
            table[i] = TRGBTableEntry{uint8_t(i * 37), uint8_t(i * 91 + 50), uint8_t(i * 53 + 20), 0};
        }
        for (int i = 0; i < 256; ++i)
            reversed[i] = table[255 - i];
        frame.setPalette(table, TFramePaletteStorageMode::fpsOverrideBackup);
    }
};

TFixture& fixture() {
    static TFixture instance;
    return instance;
}

void BM_countColorsUsed(benchmark::State& state) {
    TFixture& f = fixture();
    for (auto _ : state)
        benchmark::DoNotOptimize(f.frame.countColorsUsed());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}
BENCHMARK(BM_countColorsUsed)->Unit(benchmark::kMillisecond);

// Each run stores the other order of the palette and remaps every pixel to keep its look.
void BM_remapColors(benchmark::State& state) {
    TFixture& f = fixture();
    bool flip = false;
    for (auto _ : state) {
        f.frame.setPalette(flip ? f.table : f.reversed, TFramePaletteStorageMode::fpsBackupCurrent);
        f.frame.remapColors(-1);
        flip = !flip;
        benchmark::DoNotOptimize(f.frame.Picture.getPointer());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}
BENCHMARK(BM_remapColors)->Unit(benchmark::kMillisecond);

// Each run stores a table of new colours and remaps every pixel: the
// nearest-colour searches come before the pass over the pixels.
void BM_remapColorsToNewColours(benchmark::State& state) {
    TFixture& f = fixture();
    TRGBTable8 shifted[2];
    for (int i = 0; i < 256; ++i) {
        shifted[0][i] = f.table[i];
        shifted[1][i] = TRGBTableEntry{uint8_t(f.table[i].red ^ 1), f.table[i].green, f.table[i].blue, 0};
    }
    int which = 0;
    for (auto _ : state) {
        which ^= 1;
        f.frame.setPalette(shifted[which], TFramePaletteStorageMode::fpsBackupCurrent);
        f.frame.remapColors(-1);
        benchmark::DoNotOptimize(f.frame.Picture.getPointer());
    }
    f.frame.setPalette(f.table, TFramePaletteStorageMode::fpsOverrideBackup);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}
BENCHMARK(BM_remapColorsToNewColours)->Unit(benchmark::kMillisecond);

// Rows of 32-bit pixels read through the colour-and-alpha adapter; bytes
// counted are the source bytes (one colour and one alpha byte a pixel).
void BM_alphaAdapterRows(benchmark::State& state) {
    TFixture& f = fixture();
    TByteArray8 levels{};
    for (int i = 0; i < 256; ++i)
        levels[i] = uint8_t(i);
    TIndexedBitmapAlphaTransparency adapter;
    adapter.setDataSource(f.frame.Picture.getPointer(), f.copy.Picture.getPointer(), kSide, kSide, f.table,
                          levels);
    std::vector<TPixelARGB> row(kSide);
    for (auto _ : state) {
        for (int32_t y = 0; y < kSide; ++y) {
            adapter.getPixels(0, y, kSide, row.data());
            benchmark::DoNotOptimize(row.data());
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes) * 2);
}
BENCHMARK(BM_alphaAdapterRows)->Unit(benchmark::kMillisecond);

// Baseline of the adapter: memcpy of the 32-bit rows it writes.
void BM_memcpyRows32Baseline(benchmark::State& state) {
    std::vector<uint32_t> source(size_t(kSide) * 4), target(size_t(kSide) * 4);
    for (auto _ : state) {
        for (int32_t y = 0; y < kSide; ++y) {
            std::memcpy(target.data(), source.data() + size_t(y % 4) * kSide, size_t(kSide) * 4);
            benchmark::DoNotOptimize(target.data());
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes) * 2);
}
BENCHMARK(BM_memcpyRows32Baseline)->Unit(benchmark::kMillisecond);

void BM_frameCopy(benchmark::State& state) {
    TFixture& f = fixture();
    for (auto _ : state) {
        f.frame.copyTo(f.copy);
        benchmark::DoNotOptimize(f.copy.Picture.getPointer());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}
BENCHMARK(BM_frameCopy)->Unit(benchmark::kMillisecond);

void BM_frameAssign(benchmark::State& state) {
    TFixture& f = fixture();
    for (auto _ : state) {
        f.copy.assign(f.frame);
        benchmark::DoNotOptimize(f.copy.Picture.getPointer());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}
BENCHMARK(BM_frameAssign)->Unit(benchmark::kMillisecond);

// Baseline: one memcpy of the same bytes.
void BM_memcpyBaseline(benchmark::State& state) {
    TFixture& f = fixture();
    for (auto _ : state) {
        std::memcpy(f.target.data(), f.frame.Picture.getPointer(), kBytes);
        benchmark::DoNotOptimize(f.target.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}
BENCHMARK(BM_memcpyBaseline)->Unit(benchmark::kMillisecond);

} // namespace
