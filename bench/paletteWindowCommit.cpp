// A committed move of the palette window (drag entry 0 to slot 3 with the
// pixels renumbered, stored as one undo step) on a 256 x 256 x 1000-frame
// project, beside the pixel mover alone on the same project, without and
// with its undo steps. The store adds the palette step and the restore of
// the taken palette to the mover's work.
#include "colourui/apFloatingPaletteEditCycle.h"
#include "colourui/apPixelMover.h"
#include "document/history/hiOperationHistory.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFrameContainer.h"
#include "support/qvTestCanvasProject.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

using namespace qv;

namespace {

// Holds the one project shared by all three benchmarks, and the byte count they report per run.
struct TPaletteCommitProject {
    std::unique_ptr<TProject> project;
    int64_t bytes = 0;
    TPaletteCommitProject() {
        // The application event queue is made here only if no other code has made it already.
        if (getAppEventQueue() == nullptr) createAppEventQueue();
        project = std::make_unique<TProject>();
        qvtest::buildCanvasProject(*project, 1, 1000, 256, 256, qvtest::randomCanvasPalette(9), 9);
        project->setActiveFrameIndex(1);
        project->backupActiveFrameData();
        // One byte per pixel: 256 x 256 x 1000 = 65,536,000 bytes per run, matching the frame size
        // and count passed to buildCanvasProject.
        bytes = int64_t(256) * 256 * 1000;
    }
};

TPaletteCommitProject& paletteCommitProject() {
    // Built on first use and kept for the whole run, so each benchmark starts from the pixels the
    // previous one left.
    static TPaletteCommitProject project;
    return project;
}

// Entry 0 moved by +3: slots 0..3 show entries 1, 2, 3, 0.
TIntArray8 paletteCommitMap() {
    TIntArray8 map{};
    // Slots past 3 stay -1; only the first four are mapped.
    map.fill(-1);
    map[0] = 1;
    map[1] = 2;
    map[2] = 3;
    map[3] = 0;
    return map;
}

void BM_paletteWindowCommittedMove(benchmark::State& state) {
    TPaletteCommitProject& p = paletteCommitProject();
    TOperationHistory& history = p.project->getOperationHistory();
    for (auto _ : state) {
        // The edit cycle is built and loaded from the project outside the timing; only the press,
        // the two moves and the release are timed.
        state.PauseTiming();
        TFloatingPaletteEditCycle cycle;
        cycle.loadDataFromProject(p.project.get());
        cycle.setEditArea(true);
        cycle.setPage(TFloatingPalettePage::fppEdit);
        cycle.setPageSelectionMode(TColorSelectionMode::csmSingle);
        const int32_t position = history.getPosition();
        state.ResumeTiming();
        cycle.mousePress(0, TMouseButton::mbLeft, {});
        cycle.mouseMove(0, 0, {});
        cycle.mouseMove(3, 3, {});
        cycle.mouseRelease(TMouseButton::mbLeft);
        state.PauseTiming();
        // The drag must add exactly one history step; otherwise the benchmark is skipped with an
        // error.
        if (history.getPosition() != position + 1) state.SkipWithError("the move was not stored as one step");
        // The step is undone and then removed from the history, so every iteration starts at the
        // same history position.
        history.undo(nullptr);
        history.removeFrom(position + 1);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * p.bytes);
}
BENCHMARK(BM_paletteWindowCommittedMove)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_paletteWindowMoverAlone(benchmark::State& state) {
    TPaletteCommitProject& p = paletteCommitProject();
    const std::string id = p.project->getLayerStack().getLayer(0)->getId();
    for (auto _ : state) {
        // No operation is passed, so nothing is recorded for undo.
        TPixelMover mover(p.project->getLayerStack(), nullptr);
        mover.setRepositionMap(paletteCommitMap());
        benchmark::DoNotOptimize(mover.applyMovement(id, 1));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * p.bytes);
}
BENCHMARK(BM_paletteWindowMoverAlone)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_paletteWindowMoverWithUndo(benchmark::State& state) {
    TPaletteCommitProject& p = paletteCommitProject();
    const std::string id = p.project->getLayerStack().getLayer(0)->getId();
    for (auto _ : state) {
        // A fresh combined operation on the project's history each iteration collects the mover's
        // undo steps.
        TCombinedOperation undo(&p.project->getOperationHistory(), "");
        TPixelMover mover(p.project->getLayerStack(), &undo);
        mover.setRepositionMap(paletteCommitMap());
        benchmark::DoNotOptimize(mover.applyMovement(id, 1));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * p.bytes);
}
BENCHMARK(BM_paletteWindowMoverWithUndo)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
