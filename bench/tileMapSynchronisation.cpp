// The tile-map update after a stroke, as it runs on the UI thread after every
// stroke: a 200-segment line of a 32-pixel brush and a fill over 64 x 64
// cells on a 256 x 256-cell map (4096 x 4096 pixels) whose library holds
// 1,000 or 16,384 tiles. Beside it in the same run: a naive reference that
// looks for every touched cell's tile by scanning the library, and a memcpy
// of the touched area.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "core/apBooleanMap.h"
#include "document/history/hiOperationHistory.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "tilemap/tmTileMapEngine.h"
#include "tilemap/tmTileMapOperationBroker.h"

using namespace qv;

namespace {

constexpr int32_t kSide = 4096;
constexpr int32_t kTile = 16;

// Dereferences unchecked: layer 0's indexed frame 1.
TFrame& colourFrame(TProject& project) {
    return *project.getLayerStack().getLayer(0)->getFramePlanes()->getFrame(TFrameContainerType::fctIndexedColor, 1);
}

struct TSyncFixture {
    std::unique_ptr<TProject> project;
    std::unique_ptr<TTileMapOperationBroker> broker;
    uint8_t ink = 1;

    explicit TSyncFixture(int32_t tiles) {
        if (getAppEventQueue() == nullptr) createAppEventQueue();
        project = std::make_unique<TProject>();
        project->setSize(kSide, kSide, 1);
        project->projectType = TProjectType::ptTileMap;
        project->initTileMappingEnine(kTile, kTile);
        TFrame& frame = colourFrame(*project);
        const int32_t cells = kSide / kTile;
        for (int32_t cy = 0; cy < cells; ++cy)
            for (int32_t cx = 0; cx < cells; ++cx) {
                // tiles - 1 different patterns, so the rebuild gives tiles entries together with
                // the empty tile. The update checks the count against range(0).
                const uint32_t tile = uint32_t(cy * cells + cx) % uint32_t(tiles - 1);
                for (int32_t y = 0; y < kTile; ++y)
                    for (int32_t x = 0; x < kTile; ++x) {
                        uint32_t v = (uint32_t(y * kTile + x) * 2654435761u) >> 24;
                        if (y == 0 && x < 2) v = x == 0 ? (tile & 0xFF) : (tile >> 8) | 0x80;
                        frame.setPixel(cx * kTile + x, cy * kTile + y, uint8_t(v));
                    }
            }
        // The library and the maps are built from the picture before any timing starts.
        project->getTileMapEngine()->rebuildMaps(false);
        // Taken here and again after every update, so each stroke starts from a backup that
        // matches the frame.
        project->backupActiveFrameData();
        broker = std::make_unique<TTileMapOperationBroker>(nullptr);
    }

    // A line of 200 segments of a round 32-pixel brush, painted and marked.
    TRectangle paintStroke() {
        TFrame& frame = colourFrame(*project);
        TBooleanMap& changes = project->getModificationMap();
        // The ink runs from 1 to 250 and back to 1, so each stroke paints a different colour from
        // the one before and really changes the pixels.
        ink = uint8_t(ink % 250 + 1);
        TRectangle area;
        for (int segment = 0; segment <= 200; ++segment) {
            // Centres run from x = 200 to 3,000 in steps of 14. y climbs by 12 per segment and
            // starts over every 40 segments, reaching at most 2,268, so the brush stays inside the
            // 4096 picture.
            const int32_t cx = 200 + segment * 14;
            const int32_t cy = 1800 + int32_t((segment % 40) * 12);
            for (int32_t y = -16; y < 16; ++y)
                for (int32_t x = -16; x < 16; ++x)
                    if (x * x + y * y < 256) {
                        frame.setPixel(cx + x, cy + y, ink);
                        changes.setValue(cx + x, cy + y);
                    }
            // The union of the boxes, from (184, 1784) to (3016, 2284).
            area.include(TRectangle::fromValues(cx - 16, cy - 16, 32, 32));
        }
        return area;
    }
    TRectangle paintFill() {
        ink = uint8_t(ink % 250 + 1);
        // 1,024 x 1,024 pixels starting at 512 = 32 cells, so exactly 64 x 64 whole cells.
        const TRectangle area = TRectangle::fromValues(512, 512, 64 * kTile, 64 * kTile);
        TFrame& frame = colourFrame(*project);
        for (int32_t y = area.top; y < area.top + area.height; ++y)
            for (int32_t x = area.left; x < area.left + area.width; ++x)
                frame.setPixel(x, y, ink);
        project->getModificationMap().fill(area, true);
        return area;
    }
};

void update(benchmark::State& state, bool fill) {
    TSyncFixture f(int32_t(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        TRectangle area = fill ? f.paintFill() : f.paintStroke();
        // The history step that receives the update; it is made before the timing resumes.
        TCombinedOperation step(&f.project->getOperationHistory(), "");
        state.ResumeTiming();
        // Only this call is timed. The check after it expects the call to have widened area to the
        // whole picture and to have kept the tile count at range(0).
        f.broker->processCanvasChange(*f.project, f.project->getActiveLayerId(), 1, nullptr, area, &step);
        state.PauseTiming();
        // A followed stroke changes tiles, which the whole canvas shows.
        if (!(area == f.project->getSizeAsRectangle()) ||
            f.project->getTileMapEngine()->getTileLibrary().getTileCount() != int32_t(state.range(0))) {
            state.SkipWithError("the stroke was not followed by the maps");
            break;
        }
        // Clearing the marks and renewing the backup keeps the next iteration from seeing this
        // iteration's changes.
        f.project->clearModificationMap();
        f.project->backupActiveFrameData();
        state.ResumeTiming();
    }
}

// Every cell of the touched area looked up by scanning the library.
void naive(benchmark::State& state, bool fill) {
    TSyncFixture f(int32_t(state.range(0)));
    TTileMapEngine& engine = *f.project->getTileMapEngine();
    ITileLibrary& library = engine.getTileLibrary();
    for (auto _ : state) {
        state.PauseTiming();
        // Turns the painted pixel rectangle into the rectangle of cells it touches.
        const TRectangle cells = engine.getTileArea(fill ? f.paintFill() : f.paintStroke());
        // Cleared so the marks do not pile up; the naive lookup never reads them.
        f.project->clearModificationMap();
        state.ResumeTiming();
        const TFrame& frame = colourFrame(*f.project);
        int64_t found = 0;
        // Each cell scans the library from tile 0 and stops at the first tile whose data matches.
        // The cost therefore grows with the index of the matching tile and is highest for cells
        // that match nothing.
        for (int32_t y = cells.top; y < cells.top + cells.height; ++y)
            for (int32_t x = cells.left; x < cells.left + cells.width; ++x)
                for (int32_t i = 0; i < library.getTileCount(); ++i)
                    if (library.getTile(i)->compareData(frame, nullptr, TPoint{x * kTile, y * kTile}, {})) {
                        ++found;
                        break;
                    }
        benchmark::DoNotOptimize(found);
    }
}

void copyArea(benchmark::State& state, bool fill) {
    // The fixture serves only to give the same area as the timed strokes and fills; the copy reads
    // a separate buffer.
    TSyncFixture f(1000);
    const TRectangle area = fill ? f.paintFill() : f.paintStroke();
    // The source has the full picture's row length, and the target is packed to the area's width.
    std::vector<uint8_t> source(size_t(kSide) * kSide, 7), target(size_t(area.width) * area.height);
    for (auto _ : state) {
        // One memcpy per row, since the area's rows lie kSide bytes apart in the source.
        for (int32_t y = 0; y < area.height; ++y)
            std::memcpy(target.data() + size_t(y) * area.width,
                        source.data() + size_t(area.top + y) * kSide + area.left, size_t(area.width));
        benchmark::DoNotOptimize(target.data());
    }
}

void BM_tileUpdateStroke(benchmark::State& state) { update(state, false); }
void BM_tileUpdateFill(benchmark::State& state) { update(state, true); }
void BM_naiveCellLookupStroke(benchmark::State& state) { naive(state, false); }
void BM_naiveCellLookupFill(benchmark::State& state) { naive(state, true); }
void BM_memcpyStrokeArea(benchmark::State& state) { copyArea(state, false); }
void BM_memcpyFillArea(benchmark::State& state) { copyArea(state, true); }

BENCHMARK(BM_tileUpdateStroke)->Arg(1000)->Arg(16384)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_tileUpdateFill)->Arg(1000)->Arg(16384)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_naiveCellLookupStroke)->Arg(1000)->Arg(16384)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_naiveCellLookupFill)->Arg(1000)->Arg(16384)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_memcpyStrokeArea)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_memcpyFillArea)->Unit(benchmark::kMillisecond);

} // namespace
