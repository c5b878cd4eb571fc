// The brush resize and bend as the tools finish them: a 1024 x 1024 picture
// brush of 16 frames stretched to 2048 x 2048 (the scale map built, every
// frame mapped, the planes handed to the brush), and the same brush bent by
// 200 pixels; beside each a memcpy of the resulting bytes.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "pixeldata/apFrameProvider.h"
#include "tools/apBendTransformationProvider.h"
#include "tools/apBrushDragSupport.h"
#include "tools/apScaleTransformationProvider.h"
#include "tools/framework/apBitmapBrush.h"

using namespace qv;

namespace {

constexpr int32_t kBenchBrushSide = 1024;
constexpr int32_t kBenchBrushFrames = 16;

void fillBenchBrush(TBitmapBrush& brush) {
    brush.resize(kBenchBrushSide, kBenchBrushSide, kBenchBrushFrames, {TFrameContainerType::fctIndexedColor});
    for (int32_t f = 1; f <= kBenchBrushFrames; ++f) {
        TFrame& frame = *brush.getFrame(TFrameContainerType::fctIndexedColor, f);
        for (int32_t y = 0; y < kBenchBrushSide; ++y)
            for (int32_t x = 0; x < kBenchBrushSide; ++x)
                frame.setPixel(x, y, uint8_t((x * 7 + y * 3 + f) & 255));
    }
}

// A frame provider over the brush's planes. (The tools' own provider follows
// the process's current brush, which a benchmark does not have.)
std::shared_ptr<TStandardFrameProvider> plainBrushFrames(TBitmapBrush& brush) {
    auto frames = std::make_shared<TStandardFrameProvider>();
    TBrushDragPreview::refreshBrushFrameProvider(*frames, brush);
    return frames;
}

// The result must be the mapped brush, not an empty one.
bool benchBrushMapped(TBitmapBrush& brush, int32_t width, int32_t height) {
    if (brush.getWidth() != width || brush.getHeight() != height) return false;
    const TFrame& last = *brush.getFrame(TFrameContainerType::fctIndexedColor, kBenchBrushFrames);
    return last.getPixel(width - 1, height - 1) != 0 || last.getPixel(width / 2, height / 2) != 0;
}

void BM_brushResizeTo2048(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        TBitmapBrush brush;
        fillBenchBrush(brush);
        std::shared_ptr<TStandardFrameProvider> frames = plainBrushFrames(brush);
        state.ResumeTiming();
        TScaleTransformationProvider provider;
        provider.setSourceSize(brush.getSizeAsPoint());
        provider.setTargetArea(TRectangle::fromValues(0, 0, 2 * kBenchBrushSide, 2 * kBenchBrushSide));
        provider.update(TRectangle::emptyRectangle(), true);
        benchmark::DoNotOptimize(TBrushDragPreview::applyMapToBrush(brush, *frames, provider));
        benchmark::ClobberMemory();
        state.PauseTiming();
        if (!benchBrushMapped(brush, 2 * kBenchBrushSide, 2 * kBenchBrushSide)) state.SkipWithError("not mapped");
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 4 * kBenchBrushSide * kBenchBrushSide *
                            kBenchBrushFrames);
}

void BM_brushBendBy200(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        TBitmapBrush brush;
        fillBenchBrush(brush);
        std::shared_ptr<TStandardFrameProvider> frames = plainBrushFrames(brush);
        state.ResumeTiming();
        TBendTransformationProvider provider(TBendTransformationProvider::TBendMode::bmHorizontal);
        provider.setSourceSize(brush.getSizeAsPoint());
        provider.setDelta(TPoint{200, kBenchBrushSide / 2});
        provider.update(TRectangle::emptyRectangle(), true);
        benchmark::DoNotOptimize(TBrushDragPreview::applyMapToBrush(brush, *frames, provider));
        benchmark::ClobberMemory();
        state.PauseTiming();
        if (!benchBrushMapped(brush, kBenchBrushSide + 200, kBenchBrushSide)) state.SkipWithError("not mapped");
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * (kBenchBrushSide + 200) * kBenchBrushSide *
                            kBenchBrushFrames);
}

// The baseline: a copy of as many bytes as the result holds.
void memcpyBaseline(benchmark::State& state, int64_t bytes) {
    std::vector<uint8_t> from(static_cast<size_t>(bytes), 7), to(static_cast<size_t>(bytes));
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), to.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
}
void BM_memcpyResized(benchmark::State& state) {
    memcpyBaseline(state, int64_t{4} * kBenchBrushSide * kBenchBrushSide * kBenchBrushFrames);
}
void BM_memcpyBent(benchmark::State& state) {
    memcpyBaseline(state, int64_t{kBenchBrushSide + 200} * kBenchBrushSide * kBenchBrushFrames);
}

// Every run starts with a warm-up: the first resize of a process takes its
// 64 MB of new frames from fresh pages (a fault per page), every later one
// from the blocks the program keeps for reuse (core/apProcessMemory), as
// the baseline's buffers are warm too. Without it a run of one iteration
// measures the page faults rather than the resize.
BENCHMARK(BM_brushResizeTo2048)->MinWarmUpTime(0.3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_memcpyResized)->MinWarmUpTime(0.3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_brushBendBy200)->MinWarmUpTime(0.3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_memcpyBent)->MinWarmUpTime(0.3)->Unit(benchmark::kMillisecond);

} // namespace
