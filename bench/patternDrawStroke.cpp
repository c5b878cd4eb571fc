// A freehand stroke with pattern drawing on: a press, 100 moves and the
// release with a small round brush on a 4096 x 4096 picture made of 8 x 8
// pixel cells (512 repeats each way), played through the drawing framework
// into the continuous freehand tool. Every move is repeated over all cells,
// so each segment touches the whole picture. Beside it the baseline: one
// memcpy of the whole picture per segment.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "document/history/hiOperationHistory.h"
#include "document/project/apPatternDrawProcessor.h"
#include "document/project/prProject.h"
#include "pixeldata/apFrame.h"
#include "support/qvToolTestDriver.h"
#include "tools/framework/apBitmapBrush.h"

using namespace qv;

namespace {

constexpr int32_t kPatternCanvasSide = 4096;
constexpr int32_t kPatternCellSide = 8;
constexpr int32_t kPatternRepeats = kPatternCanvasSide / kPatternCellSide;
constexpr int kPatternStrokeSegments = 100;
constexpr uint8_t kPatternPaper = 3;

// A wavy path over the picture, 12 pixels per segment.
std::vector<TFloatPoint> patternStrokePath() {
    std::vector<TFloatPoint> path;
    for (int i = 0; i <= kPatternStrokeSegments; ++i)
        path.push_back(TFloatPoint::from(300.3 + i * 12.0, 2048.3 + 600.0 * std::sin(i * 0.07)));
    return path;
}

// The pattern processor is a project part: it must be installed before the
// driver makes its project. Installed once for the whole run.
bool installPatternDrawingOnce() {
    static const bool installed = [] {
        registerPatternDrawProjectPart();
        return true;
    }();
    return installed;
}

void BM_patternDrawFreehandStroke(benchmark::State& state) {
    installPatternDrawingOnce();
    // One cell, repeated 512 times each way once pattern drawing is on.
    qvtest::TToolTestDriver driver(kPatternCellSide, kPatternCellSide);
    TProject& project = driver.project();
    TPatternDrawProcessor* processor = project.getPatternDrawProcessor();
    if (processor == nullptr) {
        state.SkipWithError("the project has no pattern draw processor");
        return;
    }
    project.getSelectedFramePlane()->fill(kPatternPaper);
    TPatternRepeatSettings settings = processor->getSettings();
    settings.patternRepeatX = kPatternRepeats;
    settings.patternRepeatY = kPatternRepeats;
    processor->updateSettings(settings, nullptr);
    if (!project.enablePatternDrawing(true) || !project.isPatternDrawingEnabled()) {
        state.SkipWithError("pattern drawing could not be switched on");
        return;
    }
    const TPatternRepeatSettings active = processor->getSettings();
    if (project.getWidth() != kPatternCanvasSide || project.getHeight() != kPatternCanvasSide ||
        active.patternWidth != kPatternCellSide || active.patternHeight != kPatternCellSide) {
        state.SkipWithError("the picture is not 4096 x 4096 of 8 x 8 cells");
        return;
    }
    // The driver's view was made for the one cell: let it show the whole picture.
    qvtest::TToolTestDriverView& view = driver.view();
    const float scale = qvtest::TToolTestDriver::kScale;
    view.viewPortProject = TRectangle::fromValues(0, 0, kPatternCanvasSide, kPatternCanvasSide);
    view.viewPortCanvas = TRectangle::fromValues(50, 50, int32_t(kPatternCanvasSide * scale),
                                                 int32_t(kPatternCanvasSide * scale));
    view.canvasArea =
        TRectangle::fromValues(0, 0, view.viewPortCanvas.width + 100, view.viewPortCanvas.height + 100);
    view.visibleCanvasArea = view.canvasArea;

    TBitmapBrush& brush = *getCurrentBrush();
    brush.createCircle(4, 4);
    brush.setColors(9, 0);
    driver.framework().setPaintMode(TPaintMode::PMPaint);
    project.backupActiveFrameData();
    driver.select(TToolIdentifier::tlPaintContinuous);
    const std::vector<TFloatPoint> path = patternStrokePath();

    // One stroke first: a pixel at the same place in a cell far from the
    // stroke must take the ink as well.
    const int32_t startX = int32_t(path.front().Fx), startY = int32_t(path.front().Fy);
    const int32_t farX = kPatternCellSide * 500 + startX % kPatternCellSide;
    const int32_t farY = kPatternCellSide * 10 + startY % kPatternCellSide;
    const TFrame& picture = *project.getSelectedFramePlane();
    if (picture.getPixel(farX, farY) != kPatternPaper) {
        state.SkipWithError("the picture is not blank before the stroke");
        return;
    }
    driver.drag(path);
    if (picture.getPixel(startX, startY) != 9 || picture.getPixel(farX, farY) != 9) {
        state.SkipWithError("the stroke was not repeated into another cell");
        return;
    }
    project.getOperationHistory().clear();

    uint8_t ink = 10;
    for (auto _ : state) {
        driver.drag(path);
        state.PauseTiming();
        project.getOperationHistory().clear();
        // Another colour each stroke, so that every stroke changes pixels.
        ink = ink == 9 ? 10 : 9;
        brush.setColors(ink, 0);
        state.ResumeTiming();
    }
    state.counters["segment"] = benchmark::Counter(double(state.iterations()) * kPatternStrokeSegments,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_patternDrawFreehandStroke)->Unit(benchmark::kMillisecond);

// Baseline: one copy of the whole 4096 x 4096 picture per segment.
void BM_baselineCanvasMemcpyPerSegment(benchmark::State& state) {
    const size_t bytes = size_t(kPatternCanvasSide) * kPatternCanvasSide;
    std::vector<uint8_t> from(bytes, kPatternPaper), to(bytes, 0);
    for (auto _ : state) {
        for (int i = 0; i < kPatternStrokeSegments; ++i) {
            from[size_t(i)] = uint8_t(i);
            std::memcpy(to.data(), from.data(), bytes);
            benchmark::ClobberMemory();
        }
    }
    state.counters["segment"] = benchmark::Counter(double(state.iterations()) * kPatternStrokeSegments,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_baselineCanvasMemcpyPerSegment)->Unit(benchmark::kMillisecond);

} // namespace
