// The outline smoothing of a stroke over square areas (a ring and a
// staircase), beside a copy of the same line buffers it moves through, and
// the animation made from a 200-step undo history.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "core/apBooleanMap.h"
#include "document/history/hiOperationHistory.h"
#include "document/history/pixels/hiMultiFrameOperation.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "mainwindow/suProcessingUtilities.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "pixeldata/apNearestColorCache.h"
#include "projectfile/prProjectManager.h"

using namespace qv;

namespace {

struct TAaBenchCase {
    TFrame color, reference;
    TBooleanMap map;
};

// Shape 0: a ring; 1: a staircase of two-pixel steps.
std::unique_ptr<TAaBenchCase> aaBenchCase(int32_t side, int shape) {
    auto c = std::make_unique<TAaBenchCase>();
    c->color.resize(side, side);
    c->reference.resize(side, side);
    TRGBTable8 table{};
    for (size_t i = 0; i < 256; ++i)
        table[i] = TRGBTableEntry{uint8_t(i), uint8_t(255 - i), uint8_t(i * 3), 0};
    c->color.setPalette(table, TFramePaletteStorageMode::fpsOverrideBackup);
    c->reference.setPalette(table, TFramePaletteStorageMode::fpsOverrideBackup);
    c->map.resize(side, side, false);
    const int64_t r1 = int64_t(side) * side / 9, r2 = int64_t(side) * side / 5;
    for (int32_t y = 0; y < side; ++y)
        for (int32_t x = 0; x < side; ++x) {
            c->reference.setPixel(x, y, uint8_t(10 + (x + y) % 7));
            const int64_t dx = x - side / 2, dy = y - side / 2;
            const bool in = shape == 0 ? dx * dx + dy * dy >= r1 && dx * dx + dy * dy <= r2
                                       : x <= 2 * y / 1 && x >= y / 2;
            c->color.setPixel(x, y, in ? uint8_t(200) : c->reference.getPixel(x, y));
            if (in) c->map.setValue(x, y);
        }
    return c;
}

// Strokes after the first with the same palette: the blended colours met
// before are remembered.
void BM_antiAliasFrameArea(benchmark::State& state) {
    const int32_t side = int32_t(state.range(0));
    auto c = aaBenchCase(side, int(state.range(1)));
    const TRectangle area = TRectangle::fromValues(0, 0, side, side);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            antiAliasFrameArea(&c->color, nullptr, &c->reference, nullptr, &c->map, nullptr, area));
    state.SetItemsProcessed(int64_t(state.iterations()) * side * side);
}

// The first call with a palette: the blended colours are searched, none
// found from an earlier call.
void BM_antiAliasFrameAreaNewPalette(benchmark::State& state) {
    const int32_t side = int32_t(state.range(0));
    auto c = aaBenchCase(side, int(state.range(1)));
    const TRectangle area = TRectangle::fromValues(0, 0, side, side);
    for (auto _ : state) {
        state.PauseTiming();
        TNearestColorCache::forThisThread().clear();
        state.ResumeTiming();
        benchmark::DoNotOptimize(
            antiAliasFrameArea(&c->color, nullptr, &c->reference, nullptr, &c->map, nullptr, area));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * side * side);
}

// The baseline: every line of both passes copied through three line
// buffers of the mask, the colour and the reference plane.
void BM_lineBufferCopy(benchmark::State& state) {
    const int32_t side = int32_t(state.range(0));
    std::vector<uint8_t> source(size_t(side) * side, 7);
    std::vector<uint8_t> buffers(size_t(9) * side);
    for (auto _ : state) {
        for (int pass = 0; pass < 2; ++pass)
            for (int32_t line = 0; line < side; ++line)
                for (int b = 0; b < 9; ++b)
                    std::memcpy(buffers.data() + size_t(b) * side, source.data() + size_t(line) * side,
                                size_t(side));
        benchmark::DoNotOptimize(buffers.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * side * side);
}

BENCHMARK(BM_antiAliasFrameArea)
    ->ArgsProduct({{64, 256, 1024}, {0, 1}})
    ->ArgNames({"side", "staircase"})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_antiAliasFrameAreaNewPalette)
    ->ArgsProduct({{64, 256, 1024}, {0, 1}})
    ->ArgNames({"side", "staircase"})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_lineBufferCopy)->Arg(64)->Arg(256)->Arg(1024)->Unit(benchmark::kMicrosecond);

// A 256 x 256 project with 200 steps of one changed pixel each; the time
// per step is the time divided by 200.
void BM_animationFromUndoHistory(benchmark::State& state) {
    createProjectManager();
    TProject* project = getProjectManager()->createNewProject(256, 256, 1, false, false);
    TProjectLayer* layer = project->getLayerStack().getActiveLayerWithFrames();
    constexpr int kSteps = 200;
    for (int i = 0; i < kSteps; ++i) {
        project->backupFrameData(layer, 1);
        layer->getFramePlanes()
            ->getFrame(TFrameContainerType::fctIndexedColor, 1)
            ->setPixel(i, i, uint8_t(1 + i % 200));
        auto step = std::make_unique<TMultiFrameOperation>(&project->getOperationHistory(), "",
                                                           TMultiFrameOperationType::mfotModification, false);
        step->beginStorage();
        const bool stored = step->store(layer->getId(), 1, TRectangle::fromValues(i, i, 1, 1),
                                        TPlaneTypeSet{TFrameContainerType::fctIndexedColor});
        step->endStorage();
        if (!stored) {
            state.SkipWithError("undo data could not be written");
            break;
        }
        project->getOperationHistory().append(std::move(step));
    }
    for (auto _ : state) {
        TProject* animation = createAnimationFromUndoHistory(*project);
        state.PauseTiming();
        if (animation) getProjectManager()->deleteProject(animation);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSteps);
    freeProjectManager();
}
BENCHMARK(BM_animationFromUndoHistory)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
