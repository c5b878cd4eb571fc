// Repainting a canvas view of 1920 x 1080 screen pixels: a small project
// rectangle and the whole view, at zoom 1, 4, 8 and 1/3, and the whole of a
// 1920 x 1080 project at zoom 1, 4 and 1/3, composed on every
// core; once as the view's rendering alone (composition, scaling, pattern)
// and once through the widget (the same plus the toolkit painting the
// changed region on the offscreen platform). Beside them, a memcpy of the
// screen bytes of the same area.
//
// Then a four-layer project, the upper three layers at 60 % with a
// transparent colour, large enough to fill the view at 1/3: the whole view
// repainted at zoom 1 and at 1/3.

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "appframe/apSystemPresets.h"
#include "canvas/apDrawingAreaGeometry.h"
#include "canvas/apDrawingAreaRendering.h"
#include "canvas/ui/apDrawingAreaFrame.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "support/qvTestCanvasProject.h"

namespace {

constexpr int32_t kScreenWidth = 1920;
constexpr int32_t kScreenHeight = 1080;
constexpr int32_t kScrollBar = 16;

// Large enough to fill the view at 1/3.
qv::TProject& benchProject() {
    static std::unique_ptr<qv::TProject> project = [] {
        auto result = std::make_unique<qv::TProject>();
        qvtest::fillCanvasProject(*result, kScreenWidth * 3 + 60, kScreenHeight * 3 + 60, 17, 0);
        return result;
    }();
    return *project;
}

// A project of exactly full HD.
qv::TProject& fullHdProject() {
    static std::unique_ptr<qv::TProject> project = [] {
        auto result = std::make_unique<qv::TProject>();
        qvtest::fillCanvasProject(*result, kScreenWidth, kScreenHeight, 18, 0);
        return result;
    }();
    return *project;
}

// Four layers: runs of random indexes with their own palettes, a quarter of
// them index 0, which the upper three layers (at 60 %) show as transparent.
qv::TProject& fourLayerProject() {
    static std::unique_ptr<qv::TProject> project = [] {
        auto result = std::make_unique<qv::TProject>();
        const int32_t width = kScreenWidth * 3 + 60, height = kScreenHeight * 3 + 60;
        qv::TProjectLayerStack& stack = result->getLayerStack();
        stack.setDimensions(stack.getEnabledPlanes(), width, height, 1);
        for (int i = 1; i < 4; ++i)
            stack.insertLayer(stack.getLayer(0), qv::TProjectLayer::TLayerType::ltMultiFrame, false);
        std::mt19937 random(60);
        for (int32_t i = 0; i < 4; ++i) {
            qv::TProjectLayer& layer = *stack.getLayer(i);
            if (i < 3) {
                layer.setOpacity(60);
                layer.setTransparentColor(0);
            }
            qv::TFrame& frame =
                *layer.getFramePlanes()->getFrame(qv::TFrameContainerType::fctIndexedColor, 1);
            for (auto& e : *frame.getRgbTablePtr())
                e = qv::TRGBTableEntry{uint8_t(random()), uint8_t(random()), uint8_t(random()), 0};
            for (int32_t y = 0; y < height; ++y)
                for (int32_t x = 0; x < width;) {
                    const int run = 1 + int(random() % 32);
                    const uint8_t index = random() % 4 == 0 ? 0 : uint8_t(1 + random() % 255);
                    for (int k = 0; k < run && x < width; ++k, ++x)
                        frame.setPixel(x, y, index);
                }
        }
        return result;
    }();
    return *project;
}

// Zoom argument: a positive factor, or -n for 1/n.
int32_t zoomValueOf(int64_t zoom) {
    return zoom > 0 ? qv::TZoomValues::getZoomValue(float(zoom))
                    : qv::TZoomValues::cMidZoomValue + 1 + int32_t(zoom);
}

// The project rectangle a repaint covers: 32 x 32 pixels, or everything shown.
qv::TRectangle repaintArea(const qv::TDrawingAreaGeometry& geometry, bool small) {
    const qv::TRectangle shown = geometry.getClippedVisibleProjectArea();
    if (!small) return shown;
    return qv::TRectangle::fromValues(shown.left + shown.width / 2, shown.top + shown.height / 2, 32, 32);
}

void setLabel(benchmark::State& state, const qv::TDrawingAreaGeometry& geometry, const qv::TRectangle& area) {
    const qv::TRectangle canvas = geometry.projectToCanvas(area);
    state.SetLabel(std::to_string(area.width) + "x" + std::to_string(area.height) + " project px -> " +
                   std::to_string(canvas.width) + "x" + std::to_string(canvas.height) + " screen px");
    state.SetBytesProcessed(state.iterations() * int64_t(canvas.width) * canvas.height * 4);
}

// args: zoom, small (1) or whole view (0)
void BM_ViewRendering(benchmark::State& state) {
    qv::preferences.enableMultiThreading = true;
    qv::TProject& project = benchProject();
    qv::TDrawingAreaGeometry geometry;
    geometry.setPanelSize(kScreenWidth + kScrollBar, kScreenHeight + kScrollBar, kScrollBar, kScrollBar);
    geometry.setProject(project.getWidth(), project.getHeight(), qv::TPoint{1, 1});
    geometry.setAllowBelowOne(true);
    geometry.setZoomValueAndCenter(zoomValueOf(state.range(0)), project.getSizeAsRectangle().getCenter());
    qv::TDrawingAreaRendering rendering(geometry, nullptr);
    rendering.renderScreen(&project);
    const qv::TRectangle area = repaintArea(geometry, state.range(1) != 0);
    for (auto _ : state) {
        rendering.renderCanvas(&project, area, -1);
        benchmark::ClobberMemory();
    }
    setLabel(state, geometry, area);
}

// The whole of a 1920 x 1080 project repainted in a view of the same size:
// at 1/3 all of it is composed and scaled to 640 x 360, at 4 the part shown.
void BM_FullHdProjectRepaint(benchmark::State& state) {
    qv::preferences.enableMultiThreading = true;
    qv::TProject& project = fullHdProject();
    qv::TDrawingAreaGeometry geometry;
    geometry.setPanelSize(kScreenWidth + kScrollBar, kScreenHeight + kScrollBar, kScrollBar, kScrollBar);
    geometry.setProject(project.getWidth(), project.getHeight(), qv::TPoint{1, 1});
    geometry.setAllowBelowOne(true);
    geometry.setZoomValueAndCenter(zoomValueOf(state.range(0)), project.getSizeAsRectangle().getCenter());
    qv::TDrawingAreaRendering rendering(geometry, nullptr);
    rendering.renderScreen(&project);
    qv::TRectangle area = project.getSizeAsRectangle();
    area.clip(geometry.getViewPortProject());
    for (auto _ : state) {
        rendering.renderCanvas(&project, area, -1);
        benchmark::ClobberMemory();
    }
    setLabel(state, geometry, area);
}

// The whole view of the four-layer project at 60 % repainted, on every core;
// timed by the clock, as most of the work is on the renderer's threads.
// args: zoom, and whether only the project pixels shown are composed (1, as
// the view does) or every pixel (0, for comparison).
void BM_FourLayers60ViewRepaint(benchmark::State& state) {
    qv::preferences.enableMultiThreading = true;
    qv::TProject& project = fourLayerProject();
    qv::TDrawingAreaGeometry geometry;
    geometry.setPanelSize(kScreenWidth + kScrollBar, kScreenHeight + kScrollBar, kScrollBar, kScrollBar);
    geometry.setProject(project.getWidth(), project.getHeight(), qv::TPoint{1, 1});
    geometry.setAllowBelowOne(true);
    geometry.setZoomValueAndCenter(zoomValueOf(state.range(0)), project.getSizeAsRectangle().getCenter());
    qv::TDrawingAreaRendering rendering(geometry, nullptr);
    rendering.composeShownPixelsOnly = state.range(1) != 0;
    rendering.renderScreen(&project);
    const qv::TRectangle area = repaintArea(geometry, false);
    for (auto _ : state) {
        rendering.renderCanvas(&project, area, -1);
        benchmark::ClobberMemory();
    }
    setLabel(state, geometry, area);
}

void BM_ViewWidgetRepaint(benchmark::State& state) {
    qv::preferences.enableMultiThreading = true;
    qv::TProject& project = benchProject();
    qv::setCurrentProject(&project);
    qv::TDrawingAreaFrame frame(nullptr, qv::cCanvasIdWorkWindow);
    frame.allowBelowOne = true;
    frame.resize(kScreenWidth + kScrollBar,
                 kScreenHeight + kScrollBar + qv::TDrawingAreaFrame::cBottomPanelHeight);
    frame.initialize();
    frame.show();
    QApplication::processEvents();
    frame.setZoomValueAndCenter(zoomValueOf(state.range(0)), project.getSizeAsRectangle().getCenter());
    QApplication::processEvents();
    const qv::TRectangle area = repaintArea(frame.getGeometry(), state.range(1) != 0);
    for (auto _ : state) {
        frame.renderCanvas(area, -1);
        // The toolkit paints the changed region on the next turn of the event loop.
        QApplication::processEvents();
        if (frame.getPaintBox()->takePaintedRegion().isEmpty()) {
            state.SkipWithError("nothing was painted");
            break;
        }
    }
    setLabel(state, frame.getGeometry(), area);
    qv::setCurrentProject(nullptr);
}

// The baseline: copying the screen bytes the repaint produces.
void BM_MemcpyOfScreenBytes(benchmark::State& state) {
    const int64_t width = state.range(0);
    const int64_t height = state.range(1);
    std::vector<uint32_t> from(size_t(width * height), 0x12345678u);
    std::vector<uint32_t> to(size_t(width * height));
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), to.size() * 4);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * width * height * 4);
}

void zoomArgs(benchmark::internal::Benchmark* b) {
    for (int64_t zoom : {1, 4, 8, -3})
        b->Args({zoom, 1});
    for (int64_t zoom : {1, 4, -3})
        b->Args({zoom, 0});
}

BENCHMARK(BM_ViewRendering)->Apply(zoomArgs)->ArgNames({"zoom", "small"})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullHdProjectRepaint)->Arg(1)->Arg(4)->Arg(-3)->ArgName("zoom")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FourLayers60ViewRepaint)
    ->Args({1, 1})
    ->Args({-3, 1})
    ->Args({-3, 0})
    ->ArgNames({"zoom", "shownPixelsOnly"})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewWidgetRepaint)->Apply(zoomArgs)->ArgNames({"zoom", "small"})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyOfScreenBytes)
    ->Args({32 * 8, 32 * 8})
    ->Args({kScreenWidth, kScreenHeight})
    ->ArgNames({"width", "height"})
    ->Unit(benchmark::kMillisecond);

} // namespace

// The widget benchmark needs the toolkit: the offscreen platform unless the
// caller chose another one.
int main(int argc, char** argv) {
    if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
