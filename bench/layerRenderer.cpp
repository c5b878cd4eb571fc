// Composing 8 layers of 1920 x 1080 into the work bitmap, in the normal mode
// and in a formula blend mode, on one thread and in parallel bands on every
// core, beside a copy of the output's bytes in the same run.

#include "canvas/apBlendModes.h"
#include "canvas/apLayerRenderer.h"
#include "canvas/apMultiThreadingUtils.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "pixeldata/apBaseBitmap.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 1080;
constexpr int kLayers = 8;

// Eight animation layers of one frame: runs of random indexes, a quarter of
// them the layer's transparent colour, each layer its own palette.
struct TBenchProject {
    qv::TProject project;
    qv::TProjectLayerStack& stack = *project.FLayerStack;

    explicit TBenchProject(const char* blendModeId) {
        qv::registerBlendModes();
        stack.setDimensions(stack.getEnabledPlanes(), kWidth, kHeight, 1);
        for (int i = 1; i < kLayers; ++i)
            stack.insertLayer(stack.getLayer(0), qv::TProjectLayer::TLayerType::ltMultiFrame, false);
        std::mt19937 random(8);
        for (const auto& layer : stack.getLayers()) {
            layer->setTransparentColor(0);
            layer->setBlendModeId(layer.get() == stack.getLayer(kLayers - 1) ? "" : blendModeId);
            qv::TFrame& frame =
                *layer->getFramePlanes()->getFrame(qv::TFrameContainerType::fctIndexedColor, 1);
            for (auto& e : *frame.getRgbTablePtr())
                e = qv::TRGBTableEntry{uint8_t(random()), uint8_t(random()), uint8_t(random()), 0};
            for (int32_t y = 0; y < kHeight; ++y)
                for (int32_t x = 0; x < kWidth;) {
                    const int run = 1 + int(random() % 32);
                    const uint8_t index = random() % 4 == 0 ? 0 : uint8_t(1 + random() % 255);
                    for (int k = 0; k < run && x < kWidth; ++k, ++x)
                        frame.setPixel(x, y, index);
                }
        }
        stack.backGroundMode = qv::TLayerBackgroundMode::lbmColor;
    }
    ~TBenchProject() { qv::freeBlendModes(); }
};

void renderLayers(benchmark::State& state, const char* blendModeId, int32_t cores) {
    TBenchProject bench(blendModeId);
    qv::TBaseBitmap out;
    out.resize(kWidth, kHeight);
    qv::TLayerRenderer renderer(bench.stack);
    renderer.frameIndex = 1;
    renderer.enableMultiThreading = cores > 1;
    renderer.coreCount = cores;
    for (auto _ : state) {
        renderer.render(out, qv::TRectangle::fromValues(0, 0, kWidth, kHeight), 0, 0);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4);
    state.counters["cores"] = cores;
}

int32_t allCores() {
    return qv::TMultiThreadingUtils::getNumCpuCores();
}

void BM_normalOneThread(benchmark::State& state) {
    renderLayers(state, "", 1);
}
void BM_normalAllCores(benchmark::State& state) {
    renderLayers(state, "", allCores());
}
void BM_multiplyOneThread(benchmark::State& state) {
    renderLayers(state, "multiply", 1);
}
void BM_multiplyAllCores(benchmark::State& state) {
    renderLayers(state, "multiply", allCores());
}

// Baseline: a copy of the output's bytes.
void BM_memcpyOfTheOutput(benchmark::State& state) {
    std::vector<uint32_t> source(size_t(kWidth) * kHeight, 0x12345678u), target(source.size());
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), source.size() * 4);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4);
}

BENCHMARK(BM_memcpyOfTheOutput)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_normalOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_normalAllCores)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_multiplyOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_multiplyAllCores)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
