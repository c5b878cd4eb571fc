// Quantising a full-HD picture to 256 colours, with and without error
// diffusion, beside a copy of the same pixels and a plain nearest-colour
// mapping to a fixed 16-colour palette.
#include "pixeldata/Quantize.h"
#include "pixeldata/apFrame.h"
#include "platform/apPlatformBitmap.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

using namespace qv;

namespace {

// Full HD is 2,073,600 pixels, 6,220,800 bytes at three bytes each, the count SetBytesProcessed
// uses per iteration.
constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 1080;

const TPlatformBitmap& picture() {
    // Built on the first call only and shared by every benchmark in the file.
    static const TPlatformBitmap bitmap = [] {
        TPlatformBitmap b;
        b.setPixelFormat(TPixelFormat::pf24bit);
        b.setSize(kWidth, kHeight);
        uint32_t noise = 12345;
        for (int32_t y = 0; y < kHeight; ++y) {
            uint8_t* row = b.getScanline(y);
            for (int32_t x = 0; x < kWidth; ++x) {
                // A linear congruential step from a fixed seed, so every run sees the same
                // picture. noise >> 28 keeps the top four bits, a value from 0 to 15.
                noise = noise * 1103515245u + 12345u;
                const int32_t n = static_cast<int32_t>(noise >> 28);
                // Red rises across x, green down y plus the noise, and blue along the diagonal.
                // For example, at x = 960, red is 960 * 255 / 1920 = 127.
                row[x * 3] = static_cast<uint8_t>(x * 255 / kWidth);
                row[x * 3 + 1] = static_cast<uint8_t>(y * 255 / kHeight + n);
                row[x * 3 + 2] = static_cast<uint8_t>((x + y) * 255 / (kWidth + kHeight));
            }
        }
        return b;
    }();
    return bitmap;
}

// Shared body of both quantise benchmarks. It quantises to 256 colours into a frame sized once
// before the loop, with dither 0 for none or cDitherFloydSteinberg.
void quantize(benchmark::State& state, int32_t dither) {
    const TPlatformBitmap& bitmap = picture();
    TFrame frame;
    frame.resize(kWidth, kHeight);
    std::string error;
    for (auto _ : state) {
        quantizeBitmap(bitmap, frame, 256, dither, false, error);
        benchmark::DoNotOptimize(frame.Picture.getPointer());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kWidth) * kHeight * 3);
}

void BM_QuantizePlain(benchmark::State& state) {
    quantize(state, 0);
}
void BM_QuantizeFloydSteinberg(benchmark::State& state) {
    quantize(state, cDitherFloydSteinberg);
}

// Baseline: the bytes of the picture copied once.
void BM_BaselineCopyPixels(benchmark::State& state) {
    const TPlatformBitmap& bitmap = picture();
    // Sized as row byte size times height, so row y lands at y * rowBytes, the same layout as in
    // the source.
    std::vector<uint8_t> target(static_cast<size_t>(bitmap.getRowByteSize()) * kHeight);
    for (auto _ : state) {
        for (int32_t y = 0; y < kHeight; ++y)
            std::memcpy(target.data() + static_cast<size_t>(y) * bitmap.getRowByteSize(),
                        bitmap.getScanline(y), bitmap.getRowByteSize());
        benchmark::DoNotOptimize(target.data());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kWidth) * kHeight * 3);
}

// Baseline: every pixel to the nearest of 16 fixed colours by squared RGB distance.
void BM_BaselineNearestOf16(benchmark::State& state) {
    const TPlatformBitmap& bitmap = picture();
    uint8_t palette[16][3];
    for (int32_t i = 0; i < 16; ++i) {
        // Bits 0, 1 and 2 of i switch red, green and blue between 0 and 255. With bit 3 set, each
        // channel becomes c / 2 + 64, so i = 9 gives (191, 64, 64).
        palette[i][0] = static_cast<uint8_t>((i & 1) * 255);
        palette[i][1] = static_cast<uint8_t>(((i >> 1) & 1) * 255);
        palette[i][2] = static_cast<uint8_t>(((i >> 2) & 1) * 255);
        if (i & 8)
            for (auto& c : palette[i])
                c = static_cast<uint8_t>(c / 2 + 64);
    }
    std::vector<uint8_t> indexes(static_cast<size_t>(kWidth) * kHeight);
    for (auto _ : state) {
        for (int32_t y = 0; y < kHeight; ++y) {
            const uint8_t* row = bitmap.getScanline(y);
            for (int32_t x = 0; x < kWidth; ++x) {
                // The start value 1 << 30 exceeds the largest possible distance, 3 * 255 * 255 =
                // 195,075, so entry 0 always sets the first best. The strict < keeps the lower
                // index on ties.
                int32_t best = 0, bestDistance = 1 << 30;
                for (int32_t i = 0; i < 16; ++i) {
                    const int32_t d0 = row[x * 3] - palette[i][0];
                    const int32_t d1 = row[x * 3 + 1] - palette[i][1];
                    const int32_t d2 = row[x * 3 + 2] - palette[i][2];
                    const int32_t d = d0 * d0 + d1 * d1 + d2 * d2;
                    if (d < bestDistance) {
                        bestDistance = d;
                        best = i;
                    }
                }
                indexes[static_cast<size_t>(y) * kWidth + x] = static_cast<uint8_t>(best);
            }
        }
        benchmark::DoNotOptimize(indexes.data());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kWidth) * kHeight * 3);
}

} // namespace

BENCHMARK(BM_BaselineCopyPixels)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BaselineNearestOf16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuantizePlain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuantizeFloydSteinberg)->Unit(benchmark::kMillisecond);
