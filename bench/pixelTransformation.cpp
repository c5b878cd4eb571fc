// Transformation maps and mappers: the map builds of the two four-point
// processors (whole targets and a limit of one full-HD screen) beside a
// memset of the map, and the nearest-neighbour and bilinear mapping of a
// 1024 x 1024 frame (1 and 10 frames) beside a memcpy of the frame.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "pixeldata/apFrameProvider.h"
#include "tools/apFourPointTransformation.h"
#include "tools/apFourPointTransformationProvider.h"
#include "tools/framework/apTransformation.h"

using namespace qv;

namespace {

using TBenchHandle = TFourPointTransformation::THandleType;

// A skewed, slightly perspective quadrilateral whose target area is size x size.
void benchQuad(TFourPointTransformation& t, int32_t size) {
    const double s = size - 1;
    t.initialize(TFloatPoint{0.5, 0.5}, TPoint{size / 2, size / 2}, TPoint{size, size});
    t.setPosition(TBenchHandle::hetTopLeft, TFloatPoint{0.5 + s * 0.1, 0.5});
    t.setPosition(TBenchHandle::hetTopRight, TFloatPoint{0.5 + s, 0.5 + s * 0.05});
    t.setPosition(TBenchHandle::hetBottomRight, TFloatPoint{0.5 + s * 0.9, 0.5 + s});
    t.setPosition(TBenchHandle::hetBottomLeft, TFloatPoint{0.5, 0.5 + s * 0.95});
}

void mapBuild(benchmark::State& state, TTransformationType type) {
    const int32_t size = static_cast<int32_t>(state.range(0));
    TFourPointTransformation t;
    benchQuad(t, size);
    TFreeFourPointTransformationProvider provider(t, type);
    const TRectangle area = t.getTargetArea();
    const TRectangle limit = state.range(1) != 0 ? TRectangle::fromValues(area.left, area.top, 1920, 1080)
                                                 : TRectangle::emptyRectangle();
    for (auto _ : state) {
        provider.update(limit, true);
        benchmark::DoNotOptimize(provider.getTransFormationMap()->getEntries());
        benchmark::ClobberMemory();
    }
    const TTransFormationMap& map = *provider.getTransFormationMap();
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * map.getWidth() * map.getHeight());
}

void BM_linearMapBuild(benchmark::State& state) {
    mapBuild(state, TTransformationType::ttLinear);
}
void BM_perspectiveMapBuild(benchmark::State& state) {
    mapBuild(state, TTransformationType::ttPerspective);
}
// The baseline: filling a map of the same size.
void BM_mapMemset(benchmark::State& state) {
    const int32_t size = static_cast<int32_t>(state.range(0));
    const int64_t entries = state.range(1) != 0 ? int64_t{1920} * 1080 : int64_t{size} * size;
    std::vector<TTransFormationMapEntry> map(static_cast<size_t>(entries));
    for (auto _ : state) {
        std::memset(static_cast<void*>(map.data()), 0xFF, map.size() * sizeof(TTransFormationMapEntry));
        benchmark::DoNotOptimize(map.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * entries);
}
// {target side, limited to 1920 x 1080}
BENCHMARK(BM_linearMapBuild)->Args({512, 0})->Args({2048, 0})->Args({4096, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_perspectiveMapBuild)
    ->Args({512, 0})
    ->Args({2048, 0})
    ->Args({4096, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_mapMemset)->Args({512, 0})->Args({2048, 0})->Args({4096, 1})->Unit(benchmark::kMillisecond);

constexpr int32_t kFrameSide = 1024;

// A provider with a rotated map over a 1024 x 1024 source.
struct TMappingFixture {
    TFourPointTransformation transformation;
    std::unique_ptr<TFreeFourPointTransformationProvider> provider;
    TFramePlanes source{false};
    TStandardFrameProvider frames;
    TFramePlanes target{false};

    explicit TMappingFixture(int32_t frameCount) {
        transformation.initialize(TFloatPoint{0.5, 0.5}, TPoint{kFrameSide, kFrameSide},
                                  TPoint{kFrameSide, kFrameSide});
        transformation.rotate(7);
        provider = std::make_unique<TFreeFourPointTransformationProvider>(transformation,
                                                                          TTransformationType::ttLinear);
        provider->update(TRectangle::emptyRectangle(), true);
        source.setDimensions(TPlaneTypeSet{TFrameContainerType::fctIndexedColor}, kFrameSide, kFrameSide,
                             frameCount);
        std::mt19937 random(3);
        for (int32_t f = 1; f <= frameCount; ++f) {
            TFrame& frame = *source.getFrame(TFrameContainerType::fctIndexedColor, f);
            TRGBTable8 table{};
            for (auto& entry : table)
                entry = {uint8_t(random()), uint8_t(random()), uint8_t(random()), 0};
            frame.setPalette(table, TFramePaletteStorageMode::fpsOverrideBackup);
            for (int32_t i = 0; i < kFrameSide * kFrameSide; ++i)
                frame.Picture.getPointer()[i] =
                    uint8_t(((i % kFrameSide) / 8 * 7 + (i / kFrameSide) / 8 * 3) % 32);
        }
        frames.setSourceFramePlanes(&source);
        frames.setTransparentColorIndex(0);
        const TTransFormationMap& map = *provider->getTransFormationMap();
        target.setDimensions(TPlaneTypeSet{TFrameContainerType::fctIndexedColor}, map.getWidth(),
                             map.getHeight(), frameCount);
    }
};

// With newMap the map counts as changed before every run (as after a handle
// move), so that the nearest-neighbour mapper prepares it again each time.
// With freshMapper every run has a mapper of its own (the first mapping of a
// transformation, as when the pixels are placed), so nothing a mapper keeps
// from run to run (prepared maps, colours found) is reused.
// With mapperOnly the frame provider's copy of each source frame (its refresh,
// which the mapping reads next, as in the editor) is left out of the time, so
// that the figure is the mapper's own work.
// With oneCore the nearest-neighbour mapper writes every area in one pass
// on the calling thread (no bands of rows on the other cores).
template <class TMapper>
void mapFrames(benchmark::State& state, bool newMap = false, bool freshMapper = false, bool mapperOnly = false,
               bool oneCore = false) {
    const int32_t frameCount = static_cast<int32_t>(state.range(0));
    TMappingFixture fixture(frameCount);
    auto mapper = std::make_unique<TMapper>();
    setTransformationPlanBandRows(oneCore ? -1 : 0);
    for (auto _ : state) {
        if (freshMapper) mapper = std::make_unique<TMapper>();
        if (newMap) benchmark::DoNotOptimize(fixture.provider->getTransFormationMap()->getEntries());
        for (int32_t f = 1; f <= frameCount; ++f) {
            if (mapperOnly) state.PauseTiming();
            fixture.frames.setActiveFrameIndex(f);
            fixture.frames.refresh();
            if (mapperOnly) state.ResumeTiming();
            mapper->transform(*fixture.provider, fixture.frames, fixture.target, f);
        }
        benchmark::ClobberMemory();
    }
    setTransformationPlanBandRows(0);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * frameCount * kFrameSide * kFrameSide);
}

void BM_nearestNeighbourMapping(benchmark::State& state) {
    mapFrames<TNearestNeighbourTransformationMapper>(state);
}
void BM_nearestNeighbourMapperOnly(benchmark::State& state) {
    mapFrames<TNearestNeighbourTransformationMapper>(state, false, false, true);
}
void BM_nearestNeighbourMappingOneCore(benchmark::State& state) {
    mapFrames<TNearestNeighbourTransformationMapper>(state, false, false, false, true);
}
void BM_nearestNeighbourMapperOnlyOneCore(benchmark::State& state) {
    mapFrames<TNearestNeighbourTransformationMapper>(state, false, false, true, true);
}
void BM_nearestNeighbourMappingChangedMap(benchmark::State& state) {
    mapFrames<TNearestNeighbourTransformationMapper>(state, true);
}
void BM_nearestNeighbourMappingChangedMapOneCore(benchmark::State& state) {
    mapFrames<TNearestNeighbourTransformationMapper>(state, true, false, false, true);
}
void BM_bilinearMapping(benchmark::State& state) {
    mapFrames<TBilinearTransformationMapper>(state);
}
void BM_bilinearMappingFreshMapper(benchmark::State& state) {
    mapFrames<TBilinearTransformationMapper>(state, false, true);
}
// The baseline: copying the frames, each from a source frame of its own into
// a target frame of its own (the sizes of the mapping's frames), as the
// mappers read and write distinct frames.
void BM_frameMemcpy(benchmark::State& state) {
    const int32_t frameCount = static_cast<int32_t>(state.range(0));
    const TMappingFixture fixture(1);
    const TTransFormationMap& map = *fixture.provider->getTransFormationMap();
    const size_t frameBytes = size_t(kFrameSide) * kFrameSide;
    const size_t targetBytes = std::max(frameBytes, size_t(map.getWidth()) * size_t(map.getHeight()));
    std::vector<std::vector<uint8_t>> sources, targets;
    for (int32_t f = 0; f < frameCount; ++f) {
        sources.emplace_back(frameBytes, uint8_t(7 + f));
        targets.emplace_back(targetBytes, uint8_t(0));
    }
    for (auto _ : state) {
        for (int32_t f = 0; f < frameCount; ++f) {
            std::memcpy(targets[size_t(f)].data(), sources[size_t(f)].data(), frameBytes);
            benchmark::DoNotOptimize(targets[size_t(f)].data());
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * frameCount * kFrameSide * kFrameSide);
}
BENCHMARK(BM_nearestNeighbourMapping)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_nearestNeighbourMapperOnly)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_nearestNeighbourMappingOneCore)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_nearestNeighbourMapperOnlyOneCore)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_nearestNeighbourMappingChangedMap)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_nearestNeighbourMappingChangedMapOneCore)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_bilinearMapping)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_bilinearMappingFreshMapper)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_frameMemcpy)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

} // namespace
