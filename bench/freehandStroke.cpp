// Latency per input event of a freehand stroke: a press, 200 moves and the
// release with a round 32-pixel brush on a 4096 x 4096 picture, played
// through the drawing framework into the continuous freehand tool (the
// release records the undo step). Beside it the baseline: the same dabs as
// plain masked copies of the brush into the picture.
//
// Then the cost of a move as the stroke grows, with the view rendered after
// every move as the program renders it: the first and the last 20 moves of
// a 300-move stroke on four layers, each timed on its own, beside a copy of
// the screen bytes of one brush area. And the release of a project's first
// stroke beside the release of its second.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <sys/resource.h>

#include "appframe/apSystemPresets.h"
#include "canvas/apDrawingAreaGeometry.h"
#include "canvas/apDrawingAreaRendering.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "pixeldata/apFramePlanes.h"

#include "document/history/hiOperationHistory.h"
#include "document/project/prProject.h"
#include "pixeldata/apFrame.h"
#include "support/qvToolTestDriver.h"
#include "tools/framework/apBitmapBrush.h"

using namespace qv;

namespace {

constexpr int32_t kSide = 4096;
constexpr int32_t kBrushSide = 32;
constexpr int kSegments = 200;

// A wavy path across the picture, 12 pixels per segment.
std::vector<TFloatPoint> strokePath() {
    std::vector<TFloatPoint> path;
    for (int i = 0; i <= kSegments; ++i) {
        const double x = 200.0 + i * 12.0;
        const double y = 2048.0 + 600.0 * std::sin(i * 0.07) + 0.3;
        path.push_back(TFloatPoint::from(x + 0.3, y));
    }
    return path;
}

void BM_freehandStrokePerEvent(benchmark::State& state) {
    qvtest::TToolTestDriver driver(kSide, kSide);
    TBitmapBrush& brush = *getCurrentBrush();
    brush.createCircle(kBrushSide, kBrushSide);
    brush.setColors(9, 0);
    driver.framework().setPaintMode(TPaintMode::PMPaint);
    driver.project().getSelectedFramePlane()->fill(3);
    driver.project().backupActiveFrameData();
    driver.select(TToolIdentifier::tlPaintContinuous);
    const std::vector<TFloatPoint> path = strokePath();
    for (auto _ : state) {
        driver.drag(path);
        state.PauseTiming();
        driver.project().getOperationHistory().clear();
        state.ResumeTiming();
    }
    // Press, moves and release.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(path.size() + 1));
    state.counters["event"] = benchmark::Counter(double(state.iterations()) * double(path.size() + 1),
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_freehandStrokePerEvent)->Unit(benchmark::kMillisecond);

// The dabs a one-pixel-step walk of the same path paints, each a plain
// masked copy of the brush picture into the frame.
void BM_baselineMaskedDabCopies(benchmark::State& state) {
    TFrame frame;
    frame.resize(kSide, kSide);
    frame.fill(3);
    std::vector<uint8_t> mask(size_t(kBrushSide) * kBrushSide);
    for (int32_t y = 0; y < kBrushSide; ++y)
        for (int32_t x = 0; x < kBrushSide; ++x) {
            const double dx = x + 0.5 - kBrushSide / 2.0, dy = y + 0.5 - kBrushSide / 2.0;
            mask[size_t(y) * kBrushSide + size_t(x)] = dx * dx + dy * dy <= kBrushSide * kBrushSide / 4.0;
        }
    std::vector<TPoint> dabs;
    const std::vector<TFloatPoint> path = strokePath();
    for (size_t i = 1; i < path.size(); ++i) {
        const int32_t x0 = int32_t(path[i - 1].Fx), y0 = int32_t(path[i - 1].Fy);
        const int32_t x1 = int32_t(path[i].Fx), y1 = int32_t(path[i].Fy);
        const int32_t steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
        for (int32_t s = 0; s <= steps; ++s)
            dabs.push_back(TPoint{x0 + (steps ? (x1 - x0) * s / steps : 0) - kBrushSide / 2,
                                  y0 + (steps ? (y1 - y0) * s / steps : 0) - kBrushSide / 2});
    }
    std::vector<uint8_t> row(kBrushSide);
    for (auto _ : state) {
        for (const TPoint& dab : dabs)
            for (int32_t y = 0; y < kBrushSide; ++y) {
                frame.getPixels(dab.x, dab.y + y, row.data(), kBrushSide);
                for (int32_t x = 0; x < kBrushSide; ++x)
                    if (mask[size_t(y) * kBrushSide + size_t(x)]) row[size_t(x)] = 9;
                frame.setPixels(dab.x, dab.y + y, row.data(), kBrushSide);
            }
        benchmark::ClobberMemory();
    }
    state.counters["event"] = benchmark::Counter(double(state.iterations()) * double(path.size() + 1),
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_baselineMaskedDabCopies)->Unit(benchmark::kMillisecond);

constexpr int32_t kViewSide = 2048;
constexpr int kStrokeMoves = 300;
constexpr int kTimedMoves = 20;

// A looping path inside a 1920 x 1080 view of a 2048 x 2048 picture, about
// 5 pixels a move.
std::vector<TFloatPoint> viewStrokePath() {
    std::vector<TFloatPoint> path;
    for (int i = 0; i <= kStrokeMoves; ++i)
        path.push_back(TFloatPoint::from(1024.3 + 800.0 * std::sin(i * 0.006) + 60.0 * std::cos(i * 0.05),
                                         1024.3 + 400.0 * std::sin(i * 0.011)));
    return path;
}

// arg 0: the first 20 moves of the stroke, 1: the last 20. Every iteration
// is a whole stroke on four layers at 60 % opacity (the upper three with a
// transparent colour); only the chosen moves, each with its view render,
// are timed.
void BM_freehandMoveWithViewRender(benchmark::State& state) {
    preferences.enableMultiThreading = true;
    qvtest::TToolTestDriver driver(kViewSide, kViewSide);
    TProjectLayerStack& stack = driver.project().getLayerStack();
    for (int i = 1; i < 4; ++i)
        stack.insertLayer(stack.getLayer(0), TProjectLayer::TLayerType::ltMultiFrame, false);
    for (int i = 0; i < 4; ++i) {
        TProjectLayer& layer = *stack.getLayer(i);
        TFrame& frame = *layer.getFramePlanes()->getFrame(TFrameContainerType::fctIndexedColor, 1);
        for (int e = 0; e < 256; ++e)
            (*frame.getRgbTablePtr())[e] =
                TRGBTableEntry{uint8_t(e * 7 + i * 40), uint8_t(e * 13 + i), uint8_t(255 - e), 0};
        for (int32_t y = 0; y < kViewSide; ++y)
            for (int32_t x = 0; x < kViewSide; ++x)
                frame.setPixel(x, y, uint8_t((x / (3 + i) + y / (5 + i)) % 16 + 1));
        if (i < 3) {
            layer.setTransparentColor(1);
            layer.setOpacity(60);
        }
    }
    TBitmapBrush& brush = *getCurrentBrush();
    brush.createCircle(kBrushSide, kBrushSide);
    brush.setColors(9, 0);
    driver.framework().setPaintMode(TPaintMode::PMPaint);
    driver.project().backupActiveFrameData();
    driver.select(TToolIdentifier::tlPaintContinuous);

    TDrawingAreaGeometry geometry;
    geometry.setPanelSize(1920 + 16, 1080 + 16, 16, 16);
    geometry.setProject(kViewSide, kViewSide, TPoint{1, 1});
    geometry.setZoomValueAndCenter(TZoomValues::getZoomValue(1.0f), TFloatPoint::from(1024.0, 1024.0));
    TDrawingAreaRendering rendering(geometry, nullptr);
    rendering.renderScreen(&driver.project());
    driver.view().onRender = [&](const TRectangleList& pixelAreas, const TRectangleList& overlayAreas,
                                 int32_t frameIndex) {
        rendering.renderCanvas(&driver.project(), pixelAreas, overlayAreas, frameIndex);
    };

    const bool last = state.range(0) != 0;
    const std::vector<TFloatPoint> path = viewStrokePath();
    const size_t firstTimed = last ? path.size() - kTimedMoves : 1;
    for (auto _ : state) {
        double seconds = 0.0;
        driver.press(path.front());
        for (size_t i = 1; i < path.size(); ++i) {
            const bool timed = i >= firstTimed && i < firstTimed + kTimedMoves;
            const auto start = std::chrono::steady_clock::now();
            driver.move(path[i]);
            if (timed)
                seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        driver.release(path.back());
        driver.project().getOperationHistory().clear();
        driver.view().renders.clear();
        state.SetIterationTime(seconds / kTimedMoves);
    }
    state.SetLabel(last ? "last 20 moves, per move" : "first 20 moves, per move");
}
BENCHMARK(BM_freehandMoveWithViewRender)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("last")
    // An iteration is a whole stroke, though only 20 moves of it are timed.
    ->Iterations(30)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Baseline: a copy of the screen bytes of one brush area, 32 x 32 pixels.
void BM_memcpyOfABrushAreaOfScreen(benchmark::State& state) {
    std::vector<uint32_t> from(size_t(1920) * 1080, 0x12345678u), to(from.size());
    for (auto _ : state) {
        for (int32_t y = 0; y < kBrushSide; ++y)
            std::memcpy(to.data() + size_t(500 + y) * 1920 + 700, from.data() + size_t(500 + y) * 1920 + 700,
                        kBrushSide * 4);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_memcpyOfABrushAreaOfScreen)->Unit(benchmark::kMillisecond);

// The release of a project's first stroke against the release of its second
// one: each iteration makes a fresh 1920 x 1080 project with four layers,
// draws a 20-move stroke and times its release (the undo step is recorded
// there), then a second stroke whose release is timed too. arg 0: the first
// release, 1: the second. The process-wide set-up of the very first stroke
// in the process is left out: one untimed stroke runs before the iterations
// (the counters processFirstMs and processFirstFaults tell its release time
// and page faults when this benchmark is the first to draw in the process,
// e.g. run alone with a filter).
void BM_strokeRelease(benchmark::State& state) {
    preferences.enableMultiThreading = true;
    const bool second = state.range(0) != 0;
    // The release's time and the page faults it took (fresh memory the
    // process touches for the first time).
    auto stroke = [](qvtest::TToolTestDriver& driver, double y, double* releaseSeconds, long* faults) {
        driver.press(TFloatPoint::from(100.3, y));
        for (int i = 1; i <= 20; ++i)
            driver.move(TFloatPoint::from(100.3 + i * 7.0, y + (i % 5) * 3.0));
        rusage before{};
        getrusage(RUSAGE_SELF, &before);
        const auto start = std::chrono::steady_clock::now();
        driver.release(TFloatPoint::from(100.3 + 20 * 7.0, y));
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        rusage after{};
        getrusage(RUSAGE_SELF, &after);
        if (releaseSeconds != nullptr) *releaseSeconds = seconds;
        if (faults != nullptr)
            *faults = after.ru_minflt - before.ru_minflt + after.ru_majflt - before.ru_majflt;
    };
    auto makeDriver = [] {
        auto driver = std::make_unique<qvtest::TToolTestDriver>(1920, 1080);
        TProjectLayerStack& stack = driver->project().getLayerStack();
        for (int i = 1; i < 4; ++i)
            stack.insertLayer(stack.getLayer(0), TProjectLayer::TLayerType::ltMultiFrame, false);
        TBitmapBrush& brush = *getCurrentBrush();
        brush.createCircle(kBrushSide, kBrushSide);
        brush.setColors(9, 0);
        driver->framework().setPaintMode(TPaintMode::PMPaint);
        driver->project().backupActiveFrameData();
        driver->select(TToolIdentifier::tlPaintContinuous);
        return driver;
    };
    static double processFirst = -1.0;
    static long processFirstFaults = 0;
    if (processFirst < 0.0) {
        auto warm = makeDriver();
        stroke(*warm, 300.3, &processFirst, &processFirstFaults);
    }
    long faults = 0;
    for (auto _ : state) {
        auto driver = makeDriver();
        double first = 0.0, next = 0.0;
        long firstFaults = 0, nextFaults = 0;
        stroke(*driver, 300.3, &first, &firstFaults);
        stroke(*driver, 600.3, &next, &nextFaults);
        state.SetIterationTime(second ? next : first);
        faults += second ? nextFaults : firstFaults;
    }
    state.SetLabel(second ? "second stroke of a project" : "first stroke of a project");
    state.counters["processFirstMs"] = processFirst * 1000.0;
    state.counters["processFirstFaults"] = double(processFirstFaults);
    state.counters["faults"] = benchmark::Counter(double(faults), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_strokeRelease)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("second")
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
