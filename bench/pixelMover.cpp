// The palette engines' loops over every pixel of a project: the pixel
// mover's renumbering beside a plain 256-entry lookup loop over the same
// bytes, the mover with its undo steps recorded, and the colour remover's
// usage count beside a raw byte histogram.
#include "colourui/apColorRemover.h"
#include "colourui/apPixelMover.h"
#include "document/history/hiOperationHistory.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFrameContainer.h"
#include "support/qvTestCanvasProject.h"

#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <vector>

using namespace qv;

namespace {

// A project of one animation layer with frames of random indexes.
struct TMoverProject {
    // Owned here and kept alive by the statics in moverProject for the whole run.
    std::unique_ptr<TProject> project;
    int64_t bytes = 0;

    TMoverProject(int32_t width, int32_t height, int32_t frames) {
        if (getAppEventQueue() == nullptr) createAppEventQueue();
        project = std::make_unique<TProject>();
        qvtest::buildCanvasProject(*project, 1, frames, width, height, qvtest::randomCanvasPalette(5), 5);
        // One byte per pixel: 256 x 256 x 1000 = 65,536,000 for the small shape, and 1920 x 1080 x
        // 100 = 207,360,000 for the large one.
        bytes = int64_t(width) * height * frames;
    }
    // The indexed-colour plane of the first layer, the bytes every benchmark here reads or writes.
    TFrameContainer& colours() const {
        return *project->getLayerStack().getLayer(0)->getFramePlanes()->getPlane(
            TFrameContainerType::fctIndexedColor);
    }
};

// Shape 0 picks the small project and any other value the large one. Each is built on first
// request and then reused by every benchmark that asks for it.
TMoverProject& moverProject(int64_t shape) {
    static std::unique_ptr<TMoverProject> small, large;
    std::unique_ptr<TMoverProject>& slot = shape == 0 ? small : large;
    if (!slot)
        slot = shape == 0 ? std::make_unique<TMoverProject>(256, 256, 1000)
                          : std::make_unique<TMoverProject>(1920, 1080, 100);
    return *slot;
}

// Slot t shows entry t - 1: every pixel changes.
TIntArray8 rotationMap() {
    TIntArray8 map{};
    for (int t = 0; t < 256; ++t)
        map[size_t(t)] = (t + 255) % 256;
    return map;
}

void BM_plainLookupLoop(benchmark::State& state) {
    TMoverProject& p = moverProject(state.range(0));
    std::array<uint8_t, 256> lookup{};
    for (int i = 0; i < 256; ++i)
        lookup[size_t(i)] = uint8_t(i + 1);
    for (auto _ : state) {
        // The loop rewrites the shared project's pixels in place, so each run starts from the
        // previous run's result; a rotation keeps the cost the same for any input.
        for (TFrame* frame : p.colours().distinctFrames()) {
            uint8_t* bytes = frame->Picture.getPointer();
            const size_t count = size_t(frame->getWidth()) * size_t(frame->getHeight());
            for (size_t i = 0; i < count; ++i)
                bytes[i] = lookup[bytes[i]];
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * p.bytes);
}
BENCHMARK(BM_plainLookupLoop)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_pixelMover(benchmark::State& state) {
    TMoverProject& p = moverProject(state.range(0));
    for (auto _ : state) {
        TPixelMover mover(p.project->getLayerStack(), nullptr);
        // A fresh mover per iteration keeps its construction and map setup inside the time.
        mover.setRepositionMap(rotationMap());
        benchmark::DoNotOptimize(mover.remapFrameContainer(p.colours()));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * p.bytes);
}
BENCHMARK(BM_pixelMover)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same with every frame's undo step written; the steps are dropped after
// each run.
void BM_pixelMoverWithUndo(benchmark::State& state) {
    TMoverProject& p = moverProject(state.range(0));
    const std::string id = p.project->getLayerStack().getLayer(0)->getId();
    for (auto _ : state) {
        TCombinedOperation undo(&p.project->getOperationHistory(), "");
        TPixelMover mover(p.project->getLayerStack(), &undo);
        mover.setRepositionMap(rotationMap());
        benchmark::DoNotOptimize(mover.applyMovement(id, 1));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * p.bytes);
}
BENCHMARK(BM_pixelMoverWithUndo)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_rawHistogram(benchmark::State& state) {
    TMoverProject& p = moverProject(state.range(0));
    for (auto _ : state) {
        // Zeroed every iteration so each run counts from scratch; a uint32_t bin holds at most
        // 207,360,000 counts, well under its limit.
        std::array<uint32_t, 256> counts{};
        for (TFrame* frame : p.colours().distinctFrames()) {
            const uint8_t* bytes = frame->Picture.getPointer();
            const size_t count = size_t(frame->getWidth()) * size_t(frame->getHeight());
            for (size_t i = 0; i < count; ++i)
                ++counts[bytes[i]];
        }
        benchmark::DoNotOptimize(counts);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * p.bytes);
}
BENCHMARK(BM_rawHistogram)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_colorRemoverCount(benchmark::State& state) {
    TMoverProject& p = moverProject(state.range(0));
    // distinctFrames is taken once, outside the timing, unlike the loops above that call it on
    // each run.
    const std::vector<TFrame*> frames = p.colours().distinctFrames();
    // All 256 entries are false: no index is treated as transparent.
    TBoolArray8 transparent{};
    for (auto _ : state) {
        TRGBTable8 palette{};
        TIntArray8 mapping{};
        // Measured against BM_rawHistogram over the same frames; the palette and mapping are fresh
        // each iteration, and mapping is kept live by DoNotOptimize.
        TColorRemover::createRemovalPalette(frames, TColorRemovalMethod::crmCompact,
                                            TColorRemovalDetection::crdUnused, transparent, false, palette,
                                            mapping);
        benchmark::DoNotOptimize(mapping);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * p.bytes);
}
BENCHMARK(BM_colorRemoverCount)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
