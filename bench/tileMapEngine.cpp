// The tile-map engine's whole-picture work: rebuilding the maps of a
// 4096 x 4096 picture of 16 x 16 tiles (one tile repeated, or a full library
// of different tiles) beside zlib's crc32 of every block, and rendering the
// maps of two connected projects, whole and filtered by a tile that covers
// 1 % of the cells, beside a memcpy of all their frames.

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "tilemap/tmConnectedMapProjects.h"
#include "tilemap/tmTileMapEngine.h"

using namespace qv;

namespace {

constexpr int32_t kRebuildSide = 4096;
constexpr int32_t kRebuildTile = 16;

// Dereferences every step unchecked, so the project needs a layer 0 with frame planes. Frame 1 is
// the first frame here.
TFrame& firstFrame(TProject& project) {
    return *project.getLayerStack().getLayer(0)->getFramePlanes()->getFrame(
        TFrameContainerType::fctIndexedColor, 1);
}

// A 4096 x 4096 tile-map project of 16 x 16 tiles whose picture is one
// repeated tile, or as many different tiles as the library holds repeated.
struct TRebuildFixture {
    std::unique_ptr<TProject> project;

    explicit TRebuildFixture(bool distinct) {
        // Created only if none exists yet, so fixtures made one after another in a run share one
        // queue.
        if (getAppEventQueue() == nullptr) createAppEventQueue();
        project = std::make_unique<TProject>();
        project->setSize(kRebuildSide, kRebuildSide, 1);
        project->projectType = TProjectType::ptTileMap;
        project->initTileMappingEnine(kRebuildTile, kRebuildTile);
        TFrame& frame = firstFrame(*project);
        const int32_t cells = kRebuildSide / kRebuildTile;
        for (int32_t cy = 0; cy < cells; ++cy)
            for (int32_t cx = 0; cx < cells; ++cx) {
                // With distinct pictures, tile numbers run from 0 to kMaxTileCount - 2 and repeat
                // over the 65,536 cells. Adding the empty tile, the library should come to exactly
                // kMaxTileCount, the count checked after each rebuild.
                const uint32_t tile = distinct ? uint32_t(cy * cells + cx) % uint32_t(kMaxTileCount - 1) : 0;
                for (int32_t y = 0; y < kRebuildTile; ++y)
                    for (int32_t x = 0; x < kRebuildTile; ++x) {
                        // The filler depends only on the pixel's place in the tile, so it is the
                        // same in every block.
                        uint32_t v = (uint32_t(y * kRebuildTile + x) * 2654435761u) >> 24;
                        // The first two pixels of row 0 carry the tile number, which keeps the
                        // blocks apart. For example, tile 300 gives 300 & 0xFF = 44 and (300 >> 8)
                        // | 0x80 = 129.
                        if (y == 0 && x < 2) v = x == 0 ? (tile & 0xFF) : (tile >> 8) | 0x80;
                        frame.setPixel(cx * kRebuildTile + x, cy * kRebuildTile + y, uint8_t(v));
                    }
            }
    }
    // A fresh library and empty maps.
    void reset() {
        // Empties the library and layer 0's map of frame 1. Without this, every rebuild after the
        // first would find all tiles already present.
        TTileMapEngine& engine = *project->getTileMapEngine();
        engine.getTileLibrary().initialize(kRebuildTile, kRebuildTile, false);
        const std::string id = project->getLayerStack().getLayer(0)->getId();
        engine.getTileMap(id, 1)->clear();
    }
};

void rebuild(benchmark::State& state, bool distinct) {
    TRebuildFixture f(distinct);
    // The empty tile and the picture's tiles.
    const int32_t expectedTiles = distinct ? kMaxTileCount : 2;
    for (auto _ : state) {
        // The reset is left out of the timing, so only rebuildMaps is measured.
        state.PauseTiming();
        f.reset();
        state.ResumeTiming();
        const bool rebuilt = f.project->getTileMapEngine()->rebuildMaps(false);
        benchmark::DoNotOptimize(rebuilt);
        // A failed rebuild or a wrong tile count ends the benchmark with an error instead of
        // reporting a time for the wrong work.
        if (!rebuilt || f.project->getTileMapEngine()->getTileLibrary().getTileCount() != expectedTiles) {
            state.SkipWithError("the rebuild did not give the picture's tiles");
            break;
        }
    }
    // One byte per pixel of the 4096 x 4096 indexed frame, so the rate compares directly with the
    // crc32 baseline.
    state.SetBytesProcessed(int64_t(state.iterations()) * kRebuildSide * kRebuildSide);
}

void BM_rebuildMapsOneRepeatedTile(benchmark::State& state) {
    rebuild(state, false);
}
BENCHMARK(BM_rebuildMapsOneRepeatedTile)->Unit(benchmark::kMillisecond);

void BM_rebuildMapsLibraryOfDistinctTiles(benchmark::State& state) {
    rebuild(state, true);
}
BENCHMARK(BM_rebuildMapsLibraryOfDistinctTiles)->Unit(benchmark::kMillisecond);

// Baseline: zlib's crc32 of every 16 x 16 block, row by row.
void BM_crc32OfEveryBlock(benchmark::State& state) {
    // Uses the distinct picture, so the baseline hashes the same bytes as the harder rebuild.
    TRebuildFixture f(true);
    const TFrame& frame = firstFrame(*f.project);
    const int32_t cells = kRebuildSide / kRebuildTile;
    for (auto _ : state) {
        uLong sum = 0;
        for (int32_t cy = 0; cy < cells; ++cy)
            for (int32_t cx = 0; cx < cells; ++cx) {
                // crc32 with a null buffer gives the starting value. Each of the block's 16 rows
                // is then chained in, starting kRebuildSide bytes after the previous row; block
                // (1, 2) begins at byte 32 * 4096 + 16.
                uLong crc = crc32(0L, Z_NULL, 0);
                for (int32_t y = 0; y < kRebuildTile; ++y)
                    crc = crc32(crc,
                                frame.Picture.getPointer() + size_t(cy * kRebuildTile + y) * kRebuildSide +
                                    size_t(cx * kRebuildTile),
                                uInt(kRebuildTile));
                // Summing keeps every block's crc live, so none of them can be optimised away.
                sum += crc;
            }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kRebuildSide * kRebuildSide);
}
BENCHMARK(BM_crc32OfEveryBlock)->Unit(benchmark::kMillisecond);

// Two connected projects (one shared library) of 300 x 300 cells of 8 x 8
// tiles and 10 frames each; the filtered render draws the cells of the tile
// that covers 1 % of the cells.
constexpr int32_t kRenderCells = 300;
// 300 cells of 8 pixels make each frame 2400 x 2400.
constexpr int32_t kRenderTile = 8;
constexpr int32_t kRenderFrames = 10;
constexpr int32_t kRenderProjects = 2;

// The open projects the group's members are found among.
class TBenchOpenProjects : public IConnectedProjectServices {
public:
    // An empty uid never matches, even if a project's uid is empty.
    TProject* findByUid(const std::string& uid) const override {
        for (const auto& p : projects)
            if (!uid.empty() && p->getUid() == uid) return p.get();
        return nullptr;
    }
    TProject* findByFilename(const std::string& fileName) const override {
        for (const auto& p : projects)
            if (p->getFileName() == fileName) return p.get();
        return nullptr;
    }
    // Loads nothing; the fixture puts every member into projects before it connects them.
    TProject* loadConnectedProject(TProject&, const std::string&) override { return nullptr; }
    std::vector<std::unique_ptr<TProject>> projects;
};

// Errors and warnings are dropped, and every confirmation is answered with no, so nothing waits
// for a user.
class TBenchSilentDialogs : public ITileMapEngineDialogs {
public:
    void showError(const std::string&) override {}
    void showWarning(const std::string&) override {}
    bool confirm(const std::string&) override { return false; }
};

struct TRenderFixture {
    TBenchOpenProjects open;
    TBenchSilentDialogs dialogs;
    TTileIndexSet changed;
    // Stays empty when the group, the shared library and the 1 % share all match what the
    // benchmarks assume.
    std::string problem;

    TRenderFixture() {
        if (getAppEventQueue() == nullptr) createAppEventQueue();
        // Installed as process-wide hooks that point into this fixture; the destructor removes
        // them before the fixture goes away.
        setConnectedProjectServices(&open);
        setTileMapEngineDialogs(&dialogs);
        TConnectedMapProjects members;
        for (int32_t k = 0; k < kRenderProjects; ++k) {
            auto project = std::make_unique<TProject>();
            project->setSize(kRenderCells * kRenderTile, kRenderCells * kRenderTile, kRenderFrames);
            // Distinct file names, so findByFilename can tell the members apart.
            project->setFileName("/bench/render-" + std::to_string(k) + ".qvp");
            project->projectType = TProjectType::ptTileMap;
            project->initTileMappingEnine(kRenderTile, kRenderTile);
            members.add(project->getUid(), project->getFileName());
            open.projects.push_back(std::move(project));
        }
        TTileMapEngine& engine = *open.projects.front()->getTileMapEngine();
        // Connected through the first project's engine; the checks below confirm that both
        // projects were taken in and share one library.
        engine.setConnectedProjects(members, true);
        ITileLibrary& library = engine.getTileLibrary();
        // Adds 100 tiles filled with the colours 1 to 100 to the shared library.
        for (int32_t t = 1; t <= 100; ++t) {
            auto tile = library.createEmptyTile();
            tile->getColorFrame().fill(uint8_t(t));
            library.addTile(tile);
        }
        // Tile 1 is placed in every 100th cell, the others share the rest.
        int64_t cellsOfTileOne = 0;
        for (int32_t k = 0; k < kRenderProjects; ++k) {
            TProject& project = *open.projects[size_t(k)];
            const std::string id = project.getLayerStack().getLayer(0)->getId();
            for (int32_t f = 1; f <= kRenderFrames; ++f)
                for (int32_t y = 0; y < kRenderCells; ++y)
                    for (int32_t x = 0; x < kRenderCells; ++x) {
                        // n mixes the cell, the frame and the project, so tile 1 moves between
                        // frames. For example, project 0, frame 1, cell (99, 0) gives n = 100,
                        // which places tile 1; cell (98, 0) gives 99, which places tile 2 + 0 = 2.
                        // The other tiles come from 2 + n % 99, so they run from 2 to 100.
                        const int32_t n = y * kRenderCells + x + f + k;
                        project.getTileMapEngine()->getTileMap(id, f)->setTile(x, y,
                                                                               n % 100 == 0 ? 1 : 2 + n % 99);
                        cellsOfTileOne += n % 100 == 0 ? 1 : 0;
                    }
        }
        // The filtered render is asked to redraw only the cells of tile 1.
        changed.include(1);
        // 300 * 300 * 10 * 2 = 1,800,000 cells. Each frame of each project covers 90,000
        // consecutive values of n, which hold exactly 900 multiples of 100, so tile 1 fills 18,000
        // cells, exactly 1 %.
        const int64_t cells = int64_t{kRenderCells} * kRenderCells * kRenderFrames * kRenderProjects;
        if (engine.getLoadedConnectedProjects().size() != size_t(kRenderProjects))
            problem = "the projects are not one group";
        else if (&open.projects.back()->getTileMapEngine()->getTileLibrary() != &library)
            problem = "the members do not share the library";
        else if (cellsOfTileOne * 100 != cells)
            problem = "the filter does not touch 1 % of the cells";
    }
    ~TRenderFixture() {
        setTileMapEngineDialogs(nullptr);
        setConnectedProjectServices(nullptr);
    }
    TTileMapEngine& engine() { return *open.projects.front()->getTileMapEngine(); }
};

void BM_renderMapsWhole(benchmark::State& state) {
    TRenderFixture f;
    // Once skipped, the state's loop runs no iterations, so a broken fixture is reported rather
    // than timed.
    if (!f.problem.empty()) state.SkipWithError(f.problem.c_str());
    for (auto _ : state)
        f.engine().renderMaps(true);
}
BENCHMARK(BM_renderMapsWhole)->Unit(benchmark::kMillisecond);

void BM_renderMapsOfOneTileInOnePercentOfTheCells(benchmark::State& state) {
    TRenderFixture f;
    if (!f.problem.empty()) state.SkipWithError(f.problem.c_str());
    for (auto _ : state)
        f.engine().renderMaps(f.changed, true);
}
BENCHMARK(BM_renderMapsOfOneTileInOnePercentOfTheCells)->Unit(benchmark::kMillisecond);

// Baseline: a copy of every frame's bytes.
void BM_memcpyOfAllFrames(benchmark::State& state) {
    // 2400 * 2400 * 10 * 2 = 115,200,000 bytes, one per pixel of every frame of both projects.
    const size_t bytes = size_t(kRenderCells * kRenderTile) * size_t(kRenderCells * kRenderTile) *
                         kRenderFrames * kRenderProjects;
    std::vector<uint8_t> source(bytes, 7);
    std::vector<uint8_t> target(bytes);
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), bytes);
        benchmark::DoNotOptimize(target.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_memcpyOfAllFrames)->Unit(benchmark::kMillisecond);

} // namespace
