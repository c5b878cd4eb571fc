// Dragging the selection outline with the selection mover: a press on a
// square selection of 64 x 64 (and, to show how the cost follows the
// selection's size, of 512 x 512) on an 8192 x 8192 picture, then 100 moves
// of one pixel each, played through the drawing framework. Only the moves
// are timed. Beside it the baseline: one memset of the whole 8192 x 8192
// mask per move, which is what a move that clears the whole mask costs at
// least.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/apBooleanMap.h"
#include "document/history/hiOperationHistory.h"
#include "document/project/prProject.h"
#include "document/selection/apPixelSelection.h"
#include "support/qvToolTestDriver.h"

using namespace qv;

namespace {

constexpr int32_t kMoveSelCanvasSide = 8192;
constexpr int kMoveSelMoves = 100;

void BM_moveSelectionOutline(benchmark::State& state) {
    const int32_t side = int32_t(state.range(0));
    qvtest::TToolTestDriver driver(kMoveSelCanvasSide, kMoveSelCanvasSide);
    TProject& project = driver.project();
    TPixelSelection& selection = project.getPixelSelection();
    selection.setActive(true);
    if (!selection.getActive() || selection.getMap() == nullptr ||
        selection.getMap()->getSize().width != kMoveSelCanvasSide) {
        state.SkipWithError("the 8192 x 8192 selection could not be made");
        return;
    }
    const int32_t origin = 1000;
    selection.getMap()->fill(TRectangle::fromValues(origin, origin, side, side), true);
    project.backupPixelSelection();
    qvtest::TToolTestDriverView& view = driver.view();
    view.viewPortProject = TRectangle::fromValues(0, 0, kMoveSelCanvasSide, kMoveSelCanvasSide);
    driver.select(TToolIdentifier::tlMoveSelection);

    int64_t step = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Each drag goes right and the next one back.
        const double direction = (step++ % 2 == 0) ? 1.0 : -1.0;
        const double startX = origin + side / 2 + (direction > 0 ? 0.5 : kMoveSelMoves + 0.5);
        const double y = origin + side / 2 + 0.5;
        driver.press(TFloatPoint::from(startX, y));
        state.ResumeTiming();
        for (int i = 1; i <= kMoveSelMoves; ++i)
            driver.move(TFloatPoint::from(startX + direction * i, y));
        state.PauseTiming();
        driver.release(TFloatPoint::from(startX + direction * kMoveSelMoves, y));
        project.getOperationHistory().clear();
        state.ResumeTiming();
    }
    // After an odd number of drags the square lies 100 pixels to the right.
    const int32_t left = origin + (step % 2 == 1 ? kMoveSelMoves : 0);
    if (!selection.getMap()->getValue(left, origin) || selection.getMap()->getValue(left + side, origin) ||
        selection.getMap()->getValue(left - 1, origin)) {
        state.SkipWithError("the selection is not where the drags left it");
        return;
    }
    state.counters["move"] = benchmark::Counter(double(state.iterations()) * kMoveSelMoves,
                                                benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_moveSelectionOutline)->Arg(64)->Arg(512)->Unit(benchmark::kMillisecond);

// Baseline: one memset of the whole mask (one bit per pixel) per move.
void BM_baselineMaskMemsetPerMove(benchmark::State& state) {
    std::vector<uint8_t> mask(size_t(kMoveSelCanvasSide) * kMoveSelCanvasSide / 8, 0);
    for (auto _ : state) {
        for (int i = 0; i < kMoveSelMoves; ++i) {
            std::memset(mask.data(), i & 1, mask.size());
            benchmark::ClobberMemory();
        }
    }
    state.counters["move"] = benchmark::Counter(double(state.iterations()) * kMoveSelMoves,
                                                benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_baselineMaskMemsetPerMove)->Unit(benchmark::kMillisecond);

} // namespace
