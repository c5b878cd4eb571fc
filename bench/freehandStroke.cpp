// Latency per input event of a freehand stroke: a press, 200 moves and the
// release with a round 32-pixel brush on a 4096 x 4096 picture, played
// through the drawing framework into the continuous freehand tool (the
// release records the undo step). Beside it the baseline: the same dabs as
// plain masked copies of the brush into the picture.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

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

} // namespace
