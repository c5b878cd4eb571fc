// Drawing one playback frame of a project with ten layers at 320 x 200 and
// 1024 x 768: the frame composed into two views (the preview and the work
// view, as the playback's display draws them), the animation-settings
// update dispatched and the preview title made; beside it the layer
// renderer alone on the same area. Then one colour-cycling tick of a
// 256-colour range gradient (rotate, put into every layer, redraw one view,
// put back). The frame budget of playback is 20 ms, a cycling tick 10 ms.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>

#include "appframe/apSystemPresets.h"
#include "canvas/apDrawingAreaGeometry.h"
#include "canvas/apDrawingAreaRendering.h"
#include "canvas/apLayerRenderer.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apBaseBitmap.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "pixeldata/apGradient.h"
#include "pixeldata/apGradientCollection.h"
#include "toolwindows/apAnimationSpeed.h"
#include "toolwindows/apProjectPlayback.h"

namespace {

// The setup loop inserts kPlaybackLayers - 1 layers, nine, next to the layer already at index 0.
constexpr int32_t kPlaybackLayers = 10;
// Frames are numbered from 1, so the benchmarks step frame = frame % 4 + 1 through 1, 2, 3, 4 and
// back to 1.
constexpr int32_t kPlaybackFrames = 4;

// Builds a project of the given size. Each frame of each layer gets a random palette and rows made
// of runs of one index.
std::unique_ptr<qv::TProject> playbackBenchProject(int32_t width, int32_t height) {
    auto project = std::make_unique<qv::TProject>();
    qv::TProjectLayerStack& stack = project->getLayerStack();
    stack.setDimensions(stack.getEnabledPlanes(), width, height, kPlaybackFrames);
    project->setFrameCount(kPlaybackFrames);
    for (int32_t i = 1; i < kPlaybackLayers; ++i)
        stack.insertLayer(stack.getLayer(0), qv::TProjectLayer::TLayerType::ltMultiFrame, false);
    // A fixed seed gives the same pictures on every run, so timings of different builds compare.
    std::mt19937 random(68);
    for (const auto& layer : stack.getLayers()) {
        // Index 0 is set as each layer's transparent colour, and the runs below pick it about one
        // time in four.
        layer->setTransparentColor(0);
        for (int32_t f = 1; f <= kPlaybackFrames; ++f) {
            qv::TFrame& frame =
                *layer->getFramePlanes()->getFrame(qv::TFrameContainerType::fctIndexedColor, f);
            for (auto& e : *frame.getRgbTablePtr())
                e = qv::TRGBTableEntry{uint8_t(random()), uint8_t(random()), uint8_t(random()), 0};
            for (int32_t y = 0; y < height; ++y)
                for (int32_t x = 0; x < width;) {
                    // Run length is 1 to 32. The inner loop stops at the row end, so a run near x
                    // = width is cut short rather than carried onto the next row.
                    const int run = 1 + int(random() % 32);
                    // One run in four is index 0. The rest take an index from 1 to 255.
                    const uint8_t index = random() % 4 == 0 ? 0 : uint8_t(1 + random() % 255);
                    for (int k = 0; k < run && x < width; ++k, ++x)
                        frame.setPixel(x, y, index);
                }
        }
    }
    return project;
}

// Two views of the project at zoom 1, drawn as the playback's display does.
class TBenchPlaybackDisplay final : public qv::IPlaybackDisplay {
public:
    // Both views get the same geometry: a panel 16 pixels wider and taller than the project, at
    // zoom 1, centred on the project's middle. Each view's first renderScreen happens here, before
    // any timing.
    explicit TBenchPlaybackDisplay(qv::TProject& project) {
        for (auto* geometry : {&FPreviewGeometry, &FWorkGeometry}) {
            geometry->setPanelSize(project.getWidth() + 16, project.getHeight() + 16, 16, 16);
            geometry->setProject(project.getWidth(), project.getHeight(), qv::TPoint{1, 1});
            geometry->setZoomValueAndCenter(qv::TZoomValues::getZoomValue(1.0f),
                                            project.getSizeAsRectangle().getCenter());
        }
        FPreview = std::make_unique<qv::TDrawingAreaRendering>(FPreviewGeometry, nullptr);
        FWork = std::make_unique<qv::TDrawingAreaRendering>(FWorkGeometry, nullptr);
        FPreview->renderScreen(&project);
        FWork->renderScreen(&project);
    }
    // For each playback frame, both views redraw the whole project area at that frame index. Then
    // the animation-settings update event is processed and the preview title is built.
    // DoNotOptimize keeps the title string from being dropped as unused.
    void showPlaybackFrame(qv::TProject& project, int32_t frameIndex) override {
        FPreview->renderCanvas(&project, project.getSizeAsRectangle(), frameIndex);
        FWork->renderCanvas(&project, project.getSizeAsRectangle(), frameIndex);
        qv::processAppEventNow(std::make_unique<qv::TUiUpdateEvent>(
            qv::TUiUpdateElementsSet{qv::TUiUpdateElements::ueAnimationSettings}));
        benchmark::DoNotOptimize(qv::previewWindowTitle(&project));
    }
    // Only the work view is redrawn, so a colour-cycling tick pays for one view.
    void redrawAllViews(qv::TProject& project) override {
        FWork->renderCanvas(&project, project.getSizeAsRectangle(), -1);
    }

private:
    qv::TDrawingAreaGeometry FPreviewGeometry;
    qv::TDrawingAreaGeometry FWorkGeometry;
    std::unique_ptr<qv::TDrawingAreaRendering> FPreview;
    std::unique_ptr<qv::TDrawingAreaRendering> FWork;
};

// A clock whose waits end at once: the cycling tick is measured without its sleep.
class TBenchPlaybackClock final : public qv::IPlaybackClock {
public:
    void start() override { FRunning = true; }
    void stop() override { FRunning = false; }
    bool isRunning() const override { return FRunning; }
    int64_t getMs() const override { return 0; }
    // Each wait counts one tick and clears the running flag once stopAfter ticks are reached, so
    // with stopAfter 1 the first wait ends the run. The wait's arguments are ignored and nothing
    // sleeps.
    void waitUntil(int64_t, bool, int32_t) override {
        if (++FTicks >= stopAfter) FRunning = false;
    }
    // Set by the services' clock factory to the tick count it was given.
    int64_t stopAfter = 1;

private:
    bool FRunning = false;
    int64_t FTicks = 0;
};

// For its own lifetime, sets up the event queue, the playback project part and the playback
// services. The services are the given display and a factory for clocks that stop after the given
// number of waits.
struct TPlaybackBenchServices {
    explicit TPlaybackBenchServices(qv::IPlaybackDisplay* display, int64_t ticks) {
        qv::createAppEventQueue();
        qv::registerPlaybackProjectPart();
        qv::TPlaybackServices services;
        services.display = display;
        // Each createClock call makes a new bench clock, and each one stops after the captured
        // tick count.
        services.createClock = [ticks] {
            auto clock = std::make_unique<TBenchPlaybackClock>();
            clock->stopAfter = ticks;
            return clock;
        };
        qv::setPlaybackServices(services);
    }
    // Tears down in reverse order: services cleared first, then the event queue freed.
    ~TPlaybackBenchServices() {
        qv::setPlaybackServices({});
        qv::freeAppEventQueue();
    }
};

// Times one playback frame per iteration through renderPlaybackFrame, stepping through frames 1 to
// 4.
void BM_PlaybackFrameTwoViews(benchmark::State& state) {
    qv::preferences.enableMultiThreading = true;
    auto project = playbackBenchProject(int32_t(state.range(0)), int32_t(state.range(1)));
    TBenchPlaybackDisplay display(*project);
    // Declared before playback, so by C++ destruction order the services and event queue go only
    // after the playback object.
    TPlaybackBenchServices services(&display, 1);
    qv::TProject& p = *project;
    qv::TProjectPlayback playback(p);
    int32_t frame = 1;
    for (auto _ : state) {
        playback.renderPlaybackFrame(frame, 0);
        frame = frame % kPlaybackFrames + 1;
    }
    state.SetLabel("2 views, 10 layers");
}

// Same project and area, but only the layer renderer, drawing into one bitmap. The difference from
// BM_PlaybackFrameTwoViews is what the display path adds on top of composing the layers.
void BM_LayerRendererAlone(benchmark::State& state) {
    qv::preferences.enableMultiThreading = true;
    const int32_t width = int32_t(state.range(0)), height = int32_t(state.range(1));
    auto project = playbackBenchProject(width, height);
    qv::TBaseBitmap out;
    out.resize(width, height);
    qv::TLayerRenderer renderer(project->getLayerStack());
    renderer.enableMultiThreading = true;
    int32_t frame = 1;
    for (auto _ : state) {
        renderer.frameIndex = frame;
        renderer.render(out, qv::TRectangle::fromValues(0, 0, width, height), 0, 0);
        // Makes the compiler treat the pixels written into out as read, so the render is not
        // optimised away.
        benchmark::ClobberMemory();
        frame = frame % kPlaybackFrames + 1;
    }
    state.SetLabel("1 output, 10 layers");
}

void BM_ColorCyclingTick(benchmark::State& state) {
    qv::preferences.enableMultiThreading = true;
    auto project = playbackBenchProject(int32_t(state.range(0)), int32_t(state.range(1)));
    qv::TGradient& gradient = *project->getGradients().addGradient();
    // Range 1 to 255 keeps index 0, the layers' transparent colour, out of the rotation.
    gradient.setRange(1, 255);
    gradient.speed = 100;
    gradient.cycleEnabled = true;
    TBenchPlaybackDisplay display(*project);
    TPlaybackBenchServices services(&display, 1);
    qv::TProjectPlayback playback(*project);
    for (auto _ : state)
        playback.playColorCycling(); // one tick each, then its clock stops
    state.SetLabel("rotate, 10 layers in and out, the view redrawn (and once more at the end)");
}

} // namespace

// UseRealTime makes wall time the measure, not the main thread's CPU time. With multithreading
// enabled, the work can run on several threads, and wall time is what compares with the frame
// budget.
BENCHMARK(BM_LayerRendererAlone)
    ->Args({320, 200})
    ->Args({1024, 768})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_PlaybackFrameTwoViews)
    ->Args({320, 200})
    ->Args({1024, 768})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ColorCyclingTick)->Args({1024, 768})->Unit(benchmark::kMillisecond)->UseRealTime();
