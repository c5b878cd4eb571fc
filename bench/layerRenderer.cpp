// Composing layers of 1920 x 1080 into the work bitmap, on one thread and
// in parallel bands: 8 layers in the normal mode and in a formula blend mode,
// and 4 layers of each kind an artist builds (opacity, alpha planes, formula
// and colour-space modes, a group), beside a copy of the output's bytes in
// the same run.

#include "canvas/apLayerRenderer.h"
#include "canvas/apMultiThreadingUtils.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "pixeldata/apBaseBitmap.h"
#include "pixeldata/apBlendModes.h"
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
    qv::TProjectLayerStack& stack = project.getLayerStack();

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

// Four layers of 1920 x 1080 as artists build them, not only the best case:
// opaque layers at 100 %, the upper layers at 60 %, alpha planes, a formula
// mode (multiply), a colour-space mode (hue), and the upper layers in a
// group at 50 %.
enum class TProjectKind { pkOpaque, pkUpper60, pkAlphaPlanes, pkMultiply, pkHue, pkGroup50 };

struct TFourLayerProject {
    qv::TProject project;
    qv::TProjectLayerStack& stack = project.getLayerStack();

    explicit TFourLayerProject(TProjectKind kind) {
        qv::registerBlendModes();
        qv::TPlaneTypeSet planes{qv::TFrameContainerType::fctIndexedColor};
        if (kind == TProjectKind::pkAlphaPlanes) planes.include(qv::TFrameContainerType::fctAlpha);
        stack.setDimensions(planes, kWidth, kHeight, 1);
        stack.setVisiblePlanes(planes);
        for (int i = 1; i < 4; ++i)
            stack.insertLayer(stack.getLayer(0), qv::TProjectLayer::TLayerType::ltMultiFrame, false);
        std::mt19937 random(4);
        for (const auto& layer : stack.getLayers()) {
            const bool bottom = layer.get() == stack.getLayer(3);
            layer->setTransparentColor(0);
            if (!bottom && kind == TProjectKind::pkUpper60) layer->setOpacity(60);
            if (!bottom && kind == TProjectKind::pkMultiply) layer->setBlendModeId("multiply");
            if (!bottom && kind == TProjectKind::pkHue) layer->setBlendModeId("hue");
            fillFrame(random,
                      *layer->getFramePlanes()->getFrame(qv::TFrameContainerType::fctIndexedColor, 1));
            if (kind == TProjectKind::pkAlphaPlanes) {
                qv::TFrame& alpha = *layer->getFramePlanes()->getFrame(qv::TFrameContainerType::fctAlpha, 1);
                fillFrame(random, alpha);
                for (int e = 0; e < 256; ++e) {
                    const uint8_t level = e == 0 ? 0 : uint8_t(e);
                    (*alpha.getRgbTablePtr())[e] = qv::TRGBTableEntry{level, level, level, 0};
                }
            }
        }
        if (kind == TProjectKind::pkGroup50) {
            stack.insertLayer(stack.getLayer(0), qv::TProjectLayer::TLayerType::ltGroup, false);
            qv::TProjectLayer& group = *stack.getLayer(0);
            group.setOpacity(50);
            for (int i = 1; i < 4; ++i)
                stack.getLayer(i)->setParentId(group.getId());
        }
        stack.backGroundMode = qv::TLayerBackgroundMode::lbmColor;
    }
    ~TFourLayerProject() { qv::freeBlendModes(); }

    // Runs of random indexes, a quarter of them index 0, a palette of its own.
    static void fillFrame(std::mt19937& random, qv::TFrame& frame) {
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
};

// state.range(0): the project kind; state.range(1): cores, 0 for all.
void BM_fourLayers(benchmark::State& state) {
    TFourLayerProject bench(TProjectKind(state.range(0)));
    const int32_t cores = state.range(1) > 0 ? int32_t(state.range(1)) : allCores();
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
    static const char* kNames[] = {"opaque 100%", "upper 60%", "alpha planes",
                                   "multiply",    "hue",       "group 50%"};
    state.SetLabel(kNames[state.range(0)]);
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4);
    state.counters["cores"] = cores;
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
// Each kind on one core and on all cores; the general path (upper layers at
// 60 %, alpha planes) also on 2, 4 and 8 cores for the speed-up. The CPU
// column is the time of every thread of the process: where it grows with
// the cores, the bands do work or wait that one core does not.
BENCHMARK(BM_fourLayers)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5}, {1, 0}})
    ->ArgsProduct({{1, 2}, {2, 4, 8}})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

} // namespace
