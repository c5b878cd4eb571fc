/*
 * Times the tile-map engine's optimisation that removes duplicate, unused and empty tiles from a
 * library holding one tile per cell, beside two baselines. A single static fixture builds the
 * project, its library and its map once and keeps copies of the library and the map. Each
 * iteration restores those copies and makes fresh recorders outside the timing, so every timed
 * optimize starts from the same unoptimised state. The baselines reuse the same fixture.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "tilemap/tmTileLibraryModificationRecorder.h"
#include "tilemap/tmTileMapEngine.h"
#include "tilemap/tmTileMapModificationRecorder.h"

using namespace qv;

namespace {

constexpr int32_t kTile = 16;
// 128 * 128 = 16,384 cells.
constexpr int32_t kCells = 128; // 128 x 128 cells: one per tile of a full library

// A 2048 x 2048 tile-map project whose library holds 16,384 tiles, one per
// cell; every block appears twice (the second time mirrored in X), so that
// optimising drops half of the library and renumbers half of the cells.
struct TOptimizeFixture {
    std::unique_ptr<TProject> project;
    std::unique_ptr<TTileLibrary> libraryBefore;
    std::unique_ptr<TTileMap> mapBefore;
    std::string layerId;

    TOptimizeFixture() {
        if (getAppEventQueue() == nullptr) createAppEventQueue();
        project = std::make_unique<TProject>();
        project->setSize(kCells * kTile, kCells * kTile, 1);
        project->projectType = TProjectType::ptTileMap;
        project->initTileMappingEnine(kTile, kTile);
        TTileMapEngine& engine = *project->getTileMapEngine();
        // With mirroring in X allowed, a block and its X mirror count as duplicates. This is what
        // lets the optimisation halve the library.
        engine.setMirrorX(true);
        layerId = project->getLayerStack().getLayer(0)->getId();
        TFrame& frame =
            *project->getLayerStack().getLayer(0)->getFramePlanes()->getFrame(TFrameContainerType::fctIndexedColor, 1);
        ITileLibrary& library = engine.getTileLibrary();
        TTileMap& map = *engine.getTileMap(layerId, 1);
        // k starts at 1, so cell (0, 0) receives no block or setTile here.
        for (int32_t k = 1; k < kCells * kCells; ++k) {
            const int32_t cx = k % kCells;
            const int32_t cy = k / kCells;
            // Cells pair up on one block, for example k = 1 plain and k = 2 mirrored for block 1,
            // then k = 3 and 4 for block 2. The last cell, k = 16,383, has block 8,192 alone,
            // which makes 8,192 distinct blocks in all.
            const uint32_t block = uint32_t(k + 1) / 2;
            const bool mirrored = (k % 2) == 0;
            for (int32_t y = 0; y < kTile; ++y)
                for (int32_t x = 0; x < kTile; ++x) {
                    // Mirrored cells read their source column in reverse, so their block is the X
                    // mirror of its partner's.
                    const int32_t sx = mirrored ? kTile - 1 - x : x;
                    uint32_t v = (uint32_t(y * kTile + sx) * 2654435761u) >> 24;
                    if (y == 0 && sx < 2) v = sx == 0 ? (block & 0xFF) : (block >> 8) | 0x80;
                    frame.setPixel(cx * kTile + x, cy * kTile + y, uint8_t(v));
                }
            // Every cell's block is added as its own tile, duplicates included, and the map's cell
            // is set to k.
            library.addTile(frame, nullptr, TPoint{cx * kTile, cy * kTile});
            map.setTile(cx, cy, k);
        }
        // Snapshots taken after the build; restore copies them back before each timed run.
        libraryBefore = std::make_unique<TTileLibrary>();
        libraryBefore->assign(library);
        mapBefore = map.clone();
    }
    void restore() {
        TTileMapEngine& engine = *project->getTileMapEngine();
        engine.getTileLibrary().assign(*libraryBefore);
        engine.getTileMap(layerId, 1)->assign(mapBefore.get());
    }
};

// Built on first use and shared by all three benchmarks, so the costly build runs once per
// process.
TOptimizeFixture& fixture() {
    static TOptimizeFixture instance;
    return instance;
}

void BM_Optimize16384Tiles(benchmark::State& state) {
    TOptimizeFixture& f = fixture();
    TTileMapEngine& engine = *f.project->getTileMapEngine();
    for (auto _ : state) {
        state.PauseTiming();
        f.restore();
        TTileMapModificationRecorder maps;
        TTileLibraryModificationRecorder tiles;
        state.ResumeTiming();
        const bool done = engine.optimize({TTileOptimization::toRemoveDuplicateTiles,
                                           TTileOptimization::toRemoveUnusedTiles,
                                           TTileOptimization::toRemoveEmptyTiles},
                                          &tiles, &maps);
        benchmark::DoNotOptimize(done);
        // The 8,192 distinct blocks plus one more tile: 16,384 / 2 + 1 = 8,193.
        if (!done || engine.getTileLibrary().getTileCount() != kCells * kCells / 2 + 1)
            state.SkipWithError("the optimisation did not halve the library");
    }
}
// The number of iterations is fixed at three, each of which includes an untimed restore.
BENCHMARK(BM_Optimize16384Tiles)->Unit(benchmark::kMillisecond)->Iterations(3);

// Baselines in the same run: copying the library (which the optimisation
// does twice, for its backup and its undo record) and one pass over every
// pixel of the picture.
void BM_Baseline_AssignLibrary(benchmark::State& state) {
    TOptimizeFixture& f = fixture();
    TTileLibrary copy;
    for (auto _ : state) {
        copy.assign(*f.libraryBefore);
        benchmark::DoNotOptimize(copy.getTileCount());
    }
}
BENCHMARK(BM_Baseline_AssignLibrary)->Unit(benchmark::kMillisecond);

void BM_Baseline_MemcpyPicture(benchmark::State& state) {
    std::vector<uint8_t> from(size_t(kCells * kTile) * kCells * kTile, 3);
    std::vector<uint8_t> to(from.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
    }
}
BENCHMARK(BM_Baseline_MemcpyPicture)->Unit(benchmark::kMillisecond);

} // namespace
