// The brush edits of the brush menu on a 1024 x 1024 brush of 16 frames
// (outline, shrink, trim and mirror), beside a memcpy of the same bytes in
// the same run. Each edit builds its result from the pixels it reads.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "pixeldata/apFrame.h"
#include "tools/framework/apBitmapBrush.h"

using namespace qv;

namespace {

constexpr int32_t kSide = 1024;
constexpr int32_t kFrames = 16;

// A brush of round shapes on a transparent ground, different in every frame.
void fillBrush(TBitmapBrush& brush, int32_t side) {
    brush.setTransparentColor(0);
    if (!brush.resize(side, side, kFrames, {TFrameContainerType::fctIndexedColor})) return;
    std::vector<uint8_t> row(static_cast<size_t>(side));
    for (int32_t f = 1; f <= kFrames; ++f) {
        TFrame* frame = brush.getFrame(TFrameContainerType::fctIndexedColor, f);
        for (int32_t y = 0; y < side; ++y) {
            for (int32_t x = 0; x < side; ++x) {
                const int32_t dx = (x % 97) - 48, dy = (y % 89) - 44 + f;
                row[size_t(x)] = dx * dx + dy * dy < 1600 ? uint8_t(1 + (x + y + f) % 250) : 0;
            }
            frame->setPixels(0, y, row.data(), side);
        }
    }
}

void BM_memcpyOfTheBrushBytes(benchmark::State& state) {
    const size_t bytes = size_t(kSide) * kSide * kFrames;
    std::vector<uint8_t> source(bytes, 7), target(bytes);
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), bytes);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_memcpyOfTheBrushBytes)->Unit(benchmark::kMillisecond);

void BM_brushAddOutline(benchmark::State& state) {
    TBitmapBrush brush;
    for (auto _ : state) {
        state.PauseTiming();
        fillBrush(brush, kSide - 2);
        state.ResumeTiming();
        if (!brush.addOutline(255, false)) state.SkipWithError("no memory");
    }
}
BENCHMARK(BM_brushAddOutline)->Unit(benchmark::kMillisecond);

void BM_brushShrink(benchmark::State& state) {
    TBitmapBrush brush;
    for (auto _ : state) {
        state.PauseTiming();
        fillBrush(brush, kSide);
        state.ResumeTiming();
        if (!brush.shrink()) state.SkipWithError("no memory");
    }
}
BENCHMARK(BM_brushShrink)->Unit(benchmark::kMillisecond);

void BM_brushTrim(benchmark::State& state) {
    TBitmapBrush brush;
    for (auto _ : state) {
        state.PauseTiming();
        fillBrush(brush, kSide);
        // A transparent border of 10 pixels for the trim to remove.
        for (int32_t f = 1; f <= kFrames; ++f) {
            TFrame* frame = brush.getFrame(TFrameContainerType::fctIndexedColor, f);
            frame->fill(TRectangle::fromValues(0, 0, kSide, 10), 0);
            frame->fill(TRectangle::fromValues(0, 0, 10, kSide), 0);
        }
        state.ResumeTiming();
        brush.trim();
    }
}
BENCHMARK(BM_brushTrim)->Unit(benchmark::kMillisecond);

void BM_brushMirror(benchmark::State& state) {
    TBitmapBrush brush;
    fillBrush(brush, kSide);
    const auto direction = static_cast<uint8_t>(state.range(0));
    for (auto _ : state)
        brush.mirror(direction);
}
BENCHMARK(BM_brushMirror)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
