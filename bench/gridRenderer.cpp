/*
 * Benchmarks how fast the grid is drawn over a whole 1920 x 1080 canvas, with a plain fill of the
 * same bitmap as the baseline. Both grid cases build their settings and pass them to
 * renderFullCanvas. It sets up the view and bitmap once, then times only the render calls.
 */
#include "canvas/apCanvasCoordinateCalculator.h"
#include "canvas/apGridRenderer.h"
#include "document/project/apGridSettings.h"
#include "document/project/prProjectSettings.h"
#include "pixeldata/apBaseBitmap.h"
#include "support/qvTestCanvasView.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace qv;

namespace {

// A full-HD canvas showing a 480 x 270 project at zoom 4.
qvtest::TTestCanvasView fullHdView() {
    qvtest::TTestCanvasView view;
    view.scale = 4.0f;
    view.viewPortProject = TRectangle::fromValues(0, 0, 480, 270);
    view.viewPortCanvas = TRectangle::fromValues(0, 0, 1920, 1080);
    // The visible and total canvas areas equal the viewport, so the whole bitmap is in view and
    // none of it is clipped.
    view.visibleCanvasArea = view.viewPortCanvas;
    view.canvasArea = view.viewPortCanvas;
    return view;
}

void renderFullCanvas(benchmark::State& state, TGridSettings& settings) {
    const auto view = fullHdView();
    TBaseBitmap bitmap;
    bitmap.resize(1920, 1080);
    const TRectangle area = view.viewPortProject;
    // The project area is mapped to canvas pixels once, outside the timed loop.
    const TRectangle screen = TCanvasCoordinateCalculator::build(view).projectToCanvas(area);
    for (auto _ : state) {
        // A new renderer is built each iteration, so building it from the settings is timed along
        // with the drawing.
        TGridRenderer(settings).render(bitmap, screen, area, view, true);
        benchmark::DoNotOptimize(bitmap.getMemory());
    }
    // Items are canvas pixels: 1920 x 1080 = 2,073,600 per iteration, the same count as the fill
    // baseline, so the two rates can be compared.
    state.SetItemsProcessed(int64_t(state.iterations()) * 1920 * 1080);
}

// A one-pixel box grid: a line every 4 canvas pixels in both directions.
void BM_boxGridEveryProjectPixel(benchmark::State& state) {
    TGridSettings settings;
    settings.enabled = true;
    auto entry = std::make_unique<TGridEntry>();
    entry->enabled = true;
    entry->boxWidth = entry->boxHeight = 1;
    entry->horizontalRule = entry->verticalRule = true;
    settings.grids.push_back(std::move(entry));
    renderFullCanvas(state, settings);
}
BENCHMARK(BM_boxGridEveryProjectPixel);

// The isometric 64 x 32 pattern of the default grids.
void BM_patternGridIsometric(benchmark::State& state) {
    TGridSettings settings;
    setDefaultGridEntries(settings);
    settings.enabled = true;
    settings.grids[0]->enabled = true;
    // The line definitions are computed after the first default entry is enabled, so they are
    // based on the settings as they will be rendered.
    calculateGridLineDefinitions(settings);
    renderFullCanvas(state, settings);
}
BENCHMARK(BM_patternGridIsometric);

// Baseline: filling the whole canvas once.
void BM_fillCanvas(benchmark::State& state) {
    TBaseBitmap bitmap;
    bitmap.resize(1920, 1080);
    for (auto _ : state) {
        bitmap.fill(TPixelARGB(0xFF505050u));
        benchmark::DoNotOptimize(bitmap.getMemory());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 1920 * 1080);
}
BENCHMARK(BM_fillCanvas);

} // namespace
