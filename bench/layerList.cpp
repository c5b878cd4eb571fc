// Filling the layers window's list for 256 layers: the first time (every row
// created) and again after a layer change (rows reused), each beside the
// other in the same run.

#include <QApplication>

#include <benchmark/benchmark.h>

#include <memory>

#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "toolwindows/ui/laFrameLayerList.h"

namespace {

constexpr int kLayerListBenchLayers = 256;

std::unique_ptr<qv::TProject> layerListBenchProject() {
    auto project = std::make_unique<qv::TProject>();
    qv::TProjectLayerStack& stack = project->getLayerStack();
    while (stack.getCount() < kLayerListBenchLayers)
        stack.appendLayer(qv::TProjectLayer::TLayerType::ltMultiFrame);
    return project;
}

// A new list each time: every row is created.
void BM_LayerListFirstFill(benchmark::State& state) {
    auto project = layerListBenchProject();
    for (auto _ : state) {
        state.PauseTiming();
        auto list = std::make_unique<qv::TFrameLayerList>();
        list->resize(300, 600);
        list->initialize(project.get());
        state.ResumeTiming();
        list->redrawList();
        benchmark::DoNotOptimize(list->entries().data());
        state.PauseTiming();
        list.reset();
        state.ResumeTiming();
    }
}

// One list refilled after the order changed: the rows are reused.
void BM_LayerListRefill(benchmark::State& state) {
    auto project = layerListBenchProject();
    auto list = std::make_unique<qv::TFrameLayerList>();
    list->resize(300, 600);
    list->initialize(project.get());
    list->redrawList();
    qv::TProjectLayerStack& stack = project->getLayerStack();
    for (auto _ : state) {
        state.PauseTiming();
        // The top layer goes to the bottom, as a drop would move it.
        std::vector<qv::TProjectLayer*> order;
        for (int32_t i = 1; i < stack.getCount(); ++i)
            order.push_back(stack.getLayer(i));
        order.push_back(stack.getLayer(0));
        stack.setLayers(order);
        state.ResumeTiming();
        list->redrawList();
        benchmark::DoNotOptimize(list->entries().data());
    }
}

BENCHMARK(BM_LayerListFirstFill)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayerListRefill)->Unit(benchmark::kMillisecond);

} // namespace

// The list needs the toolkit: the offscreen platform unless the caller chose another one.
int main(int argc, char** argv) {
    if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
