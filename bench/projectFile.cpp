// Saving and loading a project file of 512 x 512 pixels, 8 layers and 100
// frames (a textured backdrop with a sprite moving over it on every layer),
// beside packing the same raw pixel bytes into a zip archive with deflate.
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "projectfile/prProjectManager.h"
#include "projectfile/tlZipUtils.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

using namespace qv;

namespace {

// 512 x 512 pixels x 8 layers x 100 frames is 209,715,200 pixels, 200 MiB at one byte each.
constexpr int32_t kSide = 512;
constexpr int32_t kLayers = 8;
constexpr int32_t kFrames = 100;

namespace fs = std::filesystem;

// Removes the folder and what the benchmarks wrote at the end of the run.
struct TFolderCleanup {
    fs::path folder;
    ~TFolderCleanup() {
        // Uses the error_code overload, so a failed removal at exit is ignored rather than thrown
        // from a destructor.
        std::error_code ignored;
        if (!folder.empty()) fs::remove_all(folder, ignored);
    }
};
// Namespace-scope, so it is built before benchFolder's function-local static and destroyed after
// it.
TFolderCleanup gCleanup;

fs::path benchFolder() {
    // Created on the first call only, named with the process id so parallel runs do not share it.
    // Recording the path in gCleanup schedules its removal.
    static const fs::path folder = [] {
        fs::path path = fs::temp_directory_path() / ("qv_bench_project_" + std::to_string(::getpid()));
        fs::create_directories(path);
        gCleanup.folder = path;
        return path;
    }();
    return folder;
}

// One manager shared by all three benchmarks, for creating, saving, loading and deleting projects.
TProjectManager& manager() {
    static TProjectManager instance;
    return instance;
}

TProject& project() {
    // Built on first use and reused, so only the first benchmark to run pays for filling the
    // pixels.
    static TProject* made = [] {
        TProject* p = manager().createNewProject(kSide, kSide, kFrames, false, false);
        // Appends seven layers, l = 1 to 7.
        for (int32_t l = 1; l < kLayers; ++l)
            p->getLayerStack().appendLayer(TProjectLayer::TLayerType::ltMultiFrame);
        std::mt19937 random(5);
        auto& stack = p->getLayerStack();
        for (int32_t l = 0; l < stack.getCount(); ++l) {
            TFramePlanes* planes = stack.getLayer(l)->getFramePlanes();
            for (int32_t f = 1; f <= kFrames; ++f) {
                TFrame* frame = planes->getFrame(TFrameContainerType::fctIndexedColor, f);
                // Backdrop pixels are (y / 8 + l) * 16 plus a 2-bit pattern, wrapping at 256. For
                // example, y = 200 on layer 0 gives 400, stored as 144.
                for (int32_t y = 0; y < kSide; ++y)
                    for (int32_t x = 0; x < kSide; ++x)
                        frame->setPixel(x, y, uint8_t((y / 8 + l) * 16 + ((x ^ y) & 3)));
                // A 48 x 48 sprite moves two pixels per frame, plus some noise.
                const int32_t sx = (f * 2 + l * 30) % (kSide - 48);
                // sx = (f * 2 + l * 30) % 464 keeps the 48-pixel square inside the 512 width.
                // Layer l's square starts at row 100 + 40 l, so layer 7's covers rows 380 to 427.
                frame->fill(TRectangle::fromValues(sx, 100 + l * 40, 48, 48), uint8_t(200 + l));
                for (int i = 0; i < 64; ++i)
                    frame->setPixel(int32_t(random() % kSide), int32_t(random() % kSide), uint8_t(random()));
            }
        }
        return p;
    }();
    return *made;
}

void BM_saveProject(benchmark::State& state) {
    TProject& p = project();
    const std::string file = (benchFolder() / "bench.qvp").string();
    for (auto _ : state) {
        // Each iteration saves over the same file, whose size is reported afterwards in MiB.
        const std::string error = manager().save(p, file, false);
        if (!error.empty()) state.SkipWithError(error.c_str());
    }
    state.counters["file MiB"] = double(fs::file_size(file)) / (1 << 20);
}

void BM_loadProject(benchmark::State& state) {
    const std::string file = (benchFolder() / "bench.qvp").string();
    // If no saved file exists yet, one is written here, before the timed loop.
    if (!fs::exists(file) && !manager().save(project(), file, false).empty()) {
        state.SkipWithError("cannot save");
        return;
    }
    for (auto _ : state) {
        TProject* loaded = manager().load(file, false);
        if (!loaded) {
            state.SkipWithError("cannot load");
            break;
        }
        // Deleting the loaded project is kept out of the measured time.
        state.PauseTiming();
        manager().deleteProject(loaded);
        state.ResumeTiming();
    }
}

// The baseline: the same pixel bytes, one raw file per layer, packed with
// deflate by the same zip library.
void BM_zipRawBytes(benchmark::State& state) {
    TProject& p = project();
    std::vector<std::string> files;
    auto& stack = p.getLayerStack();
    for (int32_t l = 0; l < stack.getCount(); ++l) {
        // Before timing, writes each layer's 100 frames row by row to its own raw file: 26,214,400
        // bytes per layer, 8 files.
        const std::string name = (benchFolder() / ("raw-" + std::to_string(l) + ".bin")).string();
        std::FILE* out = std::fopen(name.c_str(), "wb");
        TFramePlanes* planes = stack.getLayer(l)->getFramePlanes();
        std::vector<uint8_t> row(kSide);
        for (int32_t f = 1; f <= kFrames; ++f) {
            const TFrame* frame = planes->getFrame(TFrameContainerType::fctIndexedColor, f);
            for (int32_t y = 0; y < kSide; ++y) {
                frame->getPixels(0, y, row.data(), kSide);
                std::fwrite(row.data(), 1, row.size(), out);
            }
        }
        std::fclose(out);
        files.push_back(name);
    }
    const std::string archive = (benchFolder() / "raw.zip").string();
    for (auto _ : state) {
        // Only the packing is timed, since the raw files already exist.
        const std::string error = TZipTools::zipFiles(archive, files, false);
        if (!error.empty()) state.SkipWithError(error.c_str());
    }
    state.counters["file MiB"] = double(fs::file_size(archive)) / (1 << 20);
}

} // namespace

// Each of the three runs exactly two iterations instead of an iteration count the library chooses.
BENCHMARK(BM_saveProject)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_loadProject)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_zipRawBytes)->Unit(benchmark::kMillisecond)->Iterations(2);
