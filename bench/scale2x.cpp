#include "pixeldata/apScaling.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>

using namespace qv;

namespace {

constexpr int32_t kSize = 1024;

// A pixel-art-like picture: flat 8 x 8 areas of a few colours with sparse
// single-pixel noise, so that both branches of the rules run.
const TFrame& sourceFrame() {
    static TFrame frame;
    static bool ready = false;
    if (!ready) {
        frame.resize(kSize, kSize);
        std::mt19937 random(5);
        for (int32_t y = 0; y < kSize; ++y)
            for (int32_t x = 0; x < kSize; ++x) {
                uint8_t index = static_cast<uint8_t>(((x / 8) * 7 + (y / 8) * 3) % 5);
                if (random() % 16 == 0) index = static_cast<uint8_t>(random() % 8);
                frame.setPixel(x, y, index);
            }
        ready = true;
    }
    return frame;
}

uint8_t pixelOr(const TFrame& frame, int32_t x, int32_t y, uint8_t outside) {
    if (x < 0 || y < 0 || x >= frame.getWidth() || y >= frame.getHeight()) return outside;
    return frame.getPixel(x, y);
}

// Baseline: the rule applied pixel by pixel through the frame's checked
// pixel access, every neighbour bounds-tested.
void naiveScale2x(const TFrame& s, TFrame& d) {
    for (int32_t y = 0; y < s.getHeight(); ++y)
        for (int32_t x = 0; x < s.getWidth(); ++x) {
            const uint8_t B = pixelOr(s, x, y - 1, 248), D = pixelOr(s, x - 1, y, 252), E = s.getPixel(x, y),
                          F = pixelOr(s, x + 1, y, 250), H = pixelOr(s, x, y + 1, 254);
            const bool plain = B == H || D == F;
            d.setPixel(2 * x, 2 * y, !plain && D == B ? D : E);
            d.setPixel(2 * x + 1, 2 * y, !plain && F == B ? F : E);
            d.setPixel(2 * x, 2 * y + 1, !plain && D == H ? D : E);
            d.setPixel(2 * x + 1, 2 * y + 1, !plain && F == H ? F : E);
        }
}

void naiveScale3x(const TFrame& s, TFrame& d) {
    for (int32_t y = 0; y < s.getHeight(); ++y)
        for (int32_t x = 0; x < s.getWidth(); ++x) {
            const uint8_t A = pixelOr(s, x - 1, y - 1, 249), B = pixelOr(s, x, y - 1, 248),
                          C = pixelOr(s, x + 1, y - 1, 247), D = pixelOr(s, x - 1, y, 252),
                          E = s.getPixel(x, y), F = pixelOr(s, x + 1, y, 250),
                          G = pixelOr(s, x - 1, y + 1, 255), H = pixelOr(s, x, y + 1, 254),
                          I = pixelOr(s, x + 1, y + 1, 253);
            uint8_t e[9] = {E, E, E, E, E, E, E, E, E};
            if (B != H && D != F) {
                e[0] = D == B ? D : E;
                e[1] = ((D == B && E != C) || (B == F && E != A)) ? B : E;
                e[2] = B == F ? F : E;
                e[3] = ((D == B && E != G) || (D == H && E != A)) ? D : E;
                e[5] = ((B == F && E != I) || (H == F && E != C)) ? F : E;
                e[6] = D == H ? D : E;
                e[7] = ((D == H && E != I) || (H == F && E != G)) ? H : E;
                e[8] = H == F ? F : E;
            }
            for (int32_t k = 0; k < 9; ++k)
                d.setPixel(3 * x + k % 3, 3 * y + k / 3, e[k]);
        }
}

template <int Factor, class F> void run(benchmark::State& state, F scale) {
    const TFrame& source = sourceFrame();
    TFrame dest;
    dest.resize(kSize * Factor, kSize * Factor);
    for (auto _ : state) {
        scale(source, dest);
        benchmark::DoNotOptimize(dest.Picture.FMPointer);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kSize * kSize);
}

void BM_scale2x(benchmark::State& state) {
    run<2>(state, [](const TFrame& s, TFrame& d) { TScaling::scale2x(s, d); });
}
BENCHMARK(BM_scale2x)->Unit(benchmark::kMillisecond);

void BM_scale2xNaive(benchmark::State& state) {
    run<2>(state, naiveScale2x);
}
BENCHMARK(BM_scale2xNaive)->Unit(benchmark::kMillisecond);

void BM_scale3x(benchmark::State& state) {
    run<3>(state, [](const TFrame& s, TFrame& d) { TScaling::scale3x(s, d); });
}
BENCHMARK(BM_scale3x)->Unit(benchmark::kMillisecond);

void BM_scale3xNaive(benchmark::State& state) {
    run<3>(state, naiveScale3x);
}
BENCHMARK(BM_scale3xNaive)->Unit(benchmark::kMillisecond);

} // namespace
