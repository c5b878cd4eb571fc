/*
 * Times the undo record of a bitmap operation against raw file input and output of the same byte
 * count. A fixture builds a project of one indexed-colour plane and one frame in a temporary
 * folder and paints it with a fixed-seed picture. Each round of the store benchmark then builds a
 * fresh operation, stores the whole frame and undoes it. The raw benchmark writes the frame's
 * bytes twice and reads them once through a file that is removed each round.
 */
#include "document/history/pixels/hiBitmapOperation.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/apRectangle.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"

using namespace qv;

namespace {

constexpr TFrameContainerType kColour = TFrameContainerType::fctIndexedColor;

// A sprite-like picture: a transparent background with flat shapes, some of
// them dithered.
void paint(TFrame& frame, int32_t side, uint32_t seed) {
    // The fixed seed gives every run and both benchmarks the same picture, so their byte counts
    // and contents match.
    std::mt19937 random(seed);
    std::vector<uint8_t> row(size_t(side), 0);
    // Every row is first set to 0, the transparent background, before any shape is drawn.
    for (int32_t y = 0; y < side; ++y)
        frame.setPixels(0, y, row.data(), side);
    for (int shape = 0; shape < 400; ++shape) {
        const int32_t x0 = int32_t(random() % uint32_t(side)), y0 = int32_t(random() % uint32_t(side));
        // Shapes are 8 to 207 pixels on a side; the loops below clip them at the frame edge, so a
        // shape at x0 = side - 5 keeps only 5 columns.
        const int32_t w = 8 + int32_t(random() % 200), h = 8 + int32_t(random() % 200);
        const uint8_t colour = uint8_t(1 + random() % 250);
        // About one shape in four is dithered: pixels where x + y is odd get colour + 1, at most
        // 251, so the value still fits a byte.
        const bool dither = random() % 4 == 0;
        for (int32_t y = y0; y < std::min(side, y0 + h); ++y)
            for (int32_t x = x0; x < std::min(side, x0 + w); ++x)
                frame.setPixel(x, y, uint8_t(dither && ((x + y) & 1) ? colour + 1 : colour));
    }
}

struct TFixture {
    explicit TFixture(int32_t side) {
        folder = std::filesystem::temp_directory_path() / ("qv_bench_bitmap_" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        // The configuration directory points into this run's temporary folder, and the destructor
        // removes that folder with everything in it.
        setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
        createAppEventQueue();
        project = std::make_unique<TProject>();
        project->getLayerStack().setDimensions(TPlaneTypeSet{kColour}, side, side, 1);
        project->setFrameCount(1);
        frame = project->getLayerStack().getActiveLayer()->getFramePlanes()->getFrame(kColour, 1);
        paint(*frame, side, 1);
    }
    ~TFixture() {
        // The project is released before the event queue is freed, the reverse of the order in
        // which the constructor made them.
        project.reset();
        freeAppEventQueue();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    std::filesystem::path folder;
    std::unique_ptr<TProject> project;
    TFrame* frame = nullptr;
};

// Store before the change plus the first undo: the undo record written, the
// redo record written, the undo record read back.
void BM_StoreAndFirstUndo(benchmark::State& state) {
    const int32_t side = int32_t(state.range(0));
    TFixture fixture(side);
    const TRectangle whole = TRectangle::fromValues(side, side);
    for (auto _ : state) {
        TBitmapOperation op(&fixture.project->getOperationHistory(), "Draw", 1,
                            fixture.project->getActiveLayerId());
        // The rectangle covers the whole frame, so each round stores all side x side bytes of the
        // colour plane.
        if (!op.store(whole, TPlaneTypeSet{kColour}, false)) {
            state.SkipWithError("the undo record could not be written");
            break;
        }
        op.undo();
        benchmark::DoNotOptimize(op.getAffectedPlanes());
    }
    // Three passes of side x side bytes are counted per round, matching the store, redo and
    // undo-read in the comment above.
    state.SetBytesProcessed(int64_t(state.iterations()) * 3 * int64_t(side) * side);
}

// The baseline: the same bytes written twice and read once, raw.
void BM_RawWriteAndRead(benchmark::State& state) {
    const int32_t side = int32_t(state.range(0));
    TFixture fixture(side);
    std::vector<uint8_t> bytes(size_t(side) * size_t(side));
    // The painted frame is read into one buffer, so the raw baseline moves the same bytes that the
    // store moves.
    fixture.frame->getPixels(0, 0, bytes.data(), side * side);
    const std::filesystem::path name = fixture.folder / "raw.$$$";
    for (auto _ : state) {
        std::FILE* file = std::fopen(name.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
        file = std::fopen(name.c_str(), "rb");
        benchmark::DoNotOptimize(std::fread(bytes.data(), 1, bytes.size(), file));
        std::fclose(file);
        // The file is removed each round, so every write starts with a new file rather than
        // overwriting an old one.
        std::filesystem::remove(name);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 3 * int64_t(side) * side);
}

} // namespace

BENCHMARK(BM_StoreAndFirstUndo)->Arg(2048)->Arg(4096)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawWriteAndRead)->Arg(2048)->Arg(4096)->Unit(benchmark::kMillisecond);
