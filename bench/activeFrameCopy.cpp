#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"

using namespace qv;

namespace {

// A square project of the given side with the alpha plane on.
struct TFixture {
    explicit TFixture(int32_t side) {
        folder = std::filesystem::temp_directory_path() / ("qv_bench_copy_" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
        createAppEventQueue();
        project = std::make_unique<TProject>();
        project->setSize(side, side, 1);
        project->enableAlpha(true, 8);
    }
    ~TFixture() {
        project.reset();
        freeAppEventQueue();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    std::filesystem::path folder;
    std::unique_ptr<TProject> project;
};

// What the history does at the end of every step: both planes of the
// active frame copied into the project's active-frame copy.
void BM_RefreshActiveFrameCopy(benchmark::State& state) {
    TFixture fixture(int32_t(state.range(0)));
    for (auto _ : state)
        fixture.project->refreshActiveFrameCopy();
    state.SetBytesProcessed(int64_t(state.iterations()) * 2 * state.range(0) * state.range(0));
}
BENCHMARK(BM_RefreshActiveFrameCopy)->Arg(256)->Arg(1024)->Arg(4096)->Unit(benchmark::kMicrosecond);

// Baseline: the same bytes moved by one memory copy per plane.
void BM_MemoryCopyOfTwoPlanes(benchmark::State& state) {
    const size_t size = size_t(state.range(0)) * size_t(state.range(0));
    std::vector<uint8_t> colours(size, 1), alpha(size, 2), colourCopy(size), alphaCopy(size);
    for (auto _ : state) {
        std::memcpy(colourCopy.data(), colours.data(), size);
        std::memcpy(alphaCopy.data(), alpha.data(), size);
        benchmark::DoNotOptimize(colourCopy.data());
        benchmark::DoNotOptimize(alphaCopy.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 2 * int64_t(size));
}
BENCHMARK(BM_MemoryCopyOfTwoPlanes)->Arg(256)->Arg(1024)->Arg(4096)->Unit(benchmark::kMicrosecond);

} // namespace
