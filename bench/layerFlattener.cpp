// Flattening 4 layers of 1920 x 1080 into one indexed frame: the index copy
// (one palette for all layers) and the true-colour route (own palettes,
// composed and mapped to the destination's palette by nearest colour), beside
// a copy of the output's bytes in the same run.

#include "document/compose/laLayerFlattener.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerProcessing.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 1080;
constexpr int kLayers = 4;
constexpr auto kColour = qv::TFrameContainerType::fctIndexedColor;

qv::TRGBTable8 randomTable(std::mt19937& random) {
    qv::TRGBTable8 table{};
    for (auto& e : table)
        e = qv::TRGBTableEntry{uint8_t(random()), uint8_t(random()), uint8_t(random()), 0};
    return table;
}

// Four animation layers of one frame: runs of random indexes, a quarter of
// them the layer's transparent colour 0. With palettes of their own, the
// second layer may be at half opacity.
struct TBenchProject {
    qv::TProject project;
    qv::TProjectLayerStack& stack = project.getLayerStack();
    std::vector<qv::TProjectLayer*> layers;
    std::unique_ptr<qv::TProjectLayer> destination;

    explicit TBenchProject(bool sharedPalette, bool halfOpaqueLayer = false) {
        stack.setDimensions(stack.getEnabledPlanes(), kWidth, kHeight, 1);
        for (int i = 1; i < kLayers; ++i)
            stack.insertLayer(stack.getLayer(0), qv::TProjectLayer::TLayerType::ltMultiFrame, false);
        std::mt19937 random(4);
        const qv::TRGBTable8 shared = randomTable(random);
        for (const auto& layer : stack.getLayers()) {
            layers.push_back(layer.get());
            layer->setTransparentColor(0);
            layer->getFramePlanes()->setPalette(kColour, sharedPalette ? shared : randomTable(random));
            qv::TFrame& frame = *layer->getFramePlanes()->getFrame(kColour, 1);
            for (int32_t y = 0; y < kHeight; ++y)
                for (int32_t x = 0; x < kWidth;) {
                    const int run = 1 + int(random() % 32);
                    const uint8_t index = random() % 4 == 0 ? 0 : uint8_t(1 + random() % 255);
                    for (int k = 0; k < run && x < kWidth; ++k, ++x)
                        frame.setPixel(x, y, index);
                }
        }
        if (halfOpaqueLayer) stack.getLayer(1)->setOpacity(50);
        stack.setLayerColorPalettesEqual(stack.scanIfLayerColorPalettesEqual());
        destination = qv::TProjectLayerProcessing(&project).createTemporaryLayer(1);
    }
};

void BM_indexCopy(benchmark::State& state) {
    TBenchProject bench(true);
    qv::TLayerFlattener flattener(&bench.project, bench.layers);
    if (!flattener.canFlattenWithCurrentLayerPalettes()) state.SkipWithError("the indexes cannot be kept");
    for (auto _ : state) {
        flattener.flattenToLayerPalette(1, 1, bench.destination.get(), true, true);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight);
    // The result against a plain loop: the topmost index that is not the
    // layer's transparent colour 0, else the cleared value.
    const qv::TFrame& result = *bench.destination->getFramePlanes()->getFrame(kColour, 1);
    const uint8_t cleared = uint8_t(std::max(bench.project.getTransparentColorIndex(), 0));
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) {
            uint8_t expected = cleared;
            for (const qv::TProjectLayer* layer : bench.layers) {
                const uint8_t index = layer->getFramePlanes()->getFrame(kColour, 1)->getPixel(x, y);
                if (index != 0) {
                    expected = index;
                    break;
                }
            }
            if (result.getPixel(x, y) != expected) {
                state.SkipWithError("the copy differs from the plain loop");
                return;
            }
        }
}

// With freshFlattener every frame is the first of a merge: each composed
// colour is searched. Otherwise the frames follow each other in one merge and
// the colours found for the first frame serve the later ones.
void trueColourAndMapping(benchmark::State& state, bool halfOpaqueLayer, bool freshFlattener = false) {
    TBenchProject bench(false, halfOpaqueLayer);
    auto flattener = std::make_unique<qv::TLayerFlattener>(&bench.project, bench.layers);
    if (flattener->canFlattenWithCurrentLayerPalettes()) state.SkipWithError("the indexes would be kept");
    const qv::TRGBTable8 palette =
        *bench.layers.back()->getFramePlanes()->getFrame(kColour, 1)->getRgbTablePtr();
    // The nearest-colour search runs once per distinct composed colour.
    const auto colours = flattener->countColors(1, 1);
    state.counters["colours"] = colours != nullptr ? double(colours->size()) : 0.0;
    // The later frames of a merge: the first frame's colour search is done
    // before timing starts, so that no iteration reports it.
    if (!freshFlattener) flattener->flattenToNewPalette(1, 1, bench.destination.get(), palette, 0);
    for (auto _ : state) {
        if (freshFlattener) {
            state.PauseTiming();
            flattener = std::make_unique<qv::TLayerFlattener>(&bench.project, bench.layers);
            flattener->getWorkBitmap();
            state.ResumeTiming();
        }
        flattener->flattenToNewPalette(1, 1, bench.destination.get(), palette, 0);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}

// Own palettes at full opacity: at most 4 x 255 composed colours.
void BM_trueColourOpaqueLayers(benchmark::State& state) {
    trueColourAndMapping(state, false);
}
// One layer at half opacity mixes tens of thousands of colours.
void BM_trueColourHalfOpaqueLayer(benchmark::State& state) {
    trueColourAndMapping(state, true);
}

// Each frame the first of its merge.
void BM_trueColourOpaqueLayersFirstFrame(benchmark::State& state) {
    trueColourAndMapping(state, false, true);
}
void BM_trueColourHalfOpaqueLayerFirstFrame(benchmark::State& state) {
    trueColourAndMapping(state, true, true);
}

// Baseline: a copy of the output's bytes (one byte a pixel).
void BM_memcpyOfTheOutput(benchmark::State& state) {
    std::vector<uint8_t> source(size_t(kWidth) * kHeight, 0x5A), target(source.size());
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), source.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}

BENCHMARK(BM_memcpyOfTheOutput)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_indexCopy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_trueColourOpaqueLayers)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_trueColourHalfOpaqueLayer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_trueColourOpaqueLayersFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_trueColourHalfOpaqueLayerFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
