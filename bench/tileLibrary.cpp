// Tile library searches: a canvas block against libraries of 1,000 and
// 16,384 distinct 16 x 16 tiles (a block showing the last tile, a block
// showing none), the duplicate map and the duplicate marks of a full
// library, beside zlib's crc32 of one block as the baseline.
#include "pixeldata/apFrame.h"
#include "tilemap/tmTileLibrary.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

using namespace qv;

namespace {

constexpr int32_t kTileSide = 16;

// Distinct random tiles; tile 0 is the empty tile.
std::shared_ptr<TTileLibrary> makeLibrary(int32_t tileCount) {
    auto library = std::make_shared<TTileLibrary>();
    library->initialize(kTileSide, kTileSide, false);
    std::mt19937 random(3);
    while (library->getTileCount() < tileCount) {
        auto tile = std::make_unique<TTile>(kTileSide, kTileSide, false);
        TFrame& frame = tile->getColorFrame();
        for (intptr_t i = 0; i < intptr_t{kTileSide} * kTileSide; ++i)
            frame.Picture.getPointer()[i] = static_cast<uint8_t>(random());
        tile->resetHashes();
        library->addTile(tile);
    }
    return library;
}

// A 64 x 64 canvas whose block at (16, 16) shows the last tile, or noise.
std::unique_ptr<TFrame> makeCanvas(TTileLibrary& library, bool showLast) {
    auto canvas = std::make_unique<TFrame>();
    canvas->resize(64, 64);
    std::mt19937 random(9);
    for (intptr_t i = 0; i < 64 * 64; ++i)
        canvas->Picture.getPointer()[i] = static_cast<uint8_t>(random());
    if (showLast) library.getTile(library.getTileCount() - 1)->placeData(*canvas, nullptr, {16, 16});
    return canvas;
}

void BM_crc32OfOneBlock(benchmark::State& state) {
    auto library = makeLibrary(2);
    auto canvas = makeCanvas(*library, false);
    std::vector<uint8_t> block(kTileSide * kTileSide);
    for (auto _ : state) {
        for (int32_t r = 0; r < kTileSide; ++r)
            std::memcpy(block.data() + r * kTileSide, canvas->Picture.getPointer() + (16 + r) * 64 + 16,
                        kTileSide);
        benchmark::DoNotOptimize(::crc32(0L, block.data(), static_cast<uInt>(block.size())));
    }
}
BENCHMARK(BM_crc32OfOneBlock);

void BM_findMatchingTileOfABlock(benchmark::State& state) {
    auto library = makeLibrary(static_cast<int32_t>(state.range(0)));
    library->setAllowMirrorX(state.range(2) != 0);
    library->setAllowMirrorY(state.range(2) != 0);
    auto canvas = makeCanvas(*library, state.range(1) != 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(library->findMatchingTile(*canvas, nullptr, {16, 16}));
    state.SetLabel(std::string(state.range(1) != 0 ? "last tile" : "no tile") +
                   (state.range(2) != 0 ? ", mirrors" : ""));
}
BENCHMARK(BM_findMatchingTileOfABlock)
    ->Args({1000, 1, 0})
    ->Args({1000, 0, 0})
    ->Args({16384, 1, 0})
    ->Args({16384, 0, 0})
    ->Args({16384, 0, 1});

void BM_findDuplicateTiles(benchmark::State& state) {
    auto library = makeLibrary(kMaxTileCount);
    std::vector<TTileReference> xmap;
    for (auto _ : state) {
        library->findDuplicateTiles(xmap);
        benchmark::DoNotOptimize(xmap.data());
    }
}
BENCHMARK(BM_findDuplicateTiles)->Unit(benchmark::kMillisecond);

void BM_markAmbiguousTiles(benchmark::State& state) {
    auto library = makeLibrary(kMaxTileCount);
    for (auto _ : state) {
        state.PauseTiming();
        library->setAllowMirrorX(!library->getAllowMirrorX()); // every mark stale again
        state.ResumeTiming();
        library->markAmbiguousTiles();
    }
}
BENCHMARK(BM_markAmbiguousTiles)->Unit(benchmark::kMillisecond);

} // namespace
