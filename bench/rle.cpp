/*
 * Times the run-length packer and unpacker on one million bytes of flat, random and sprite-like
 * data. A plain copy and zlib at level 1 on the same bytes serve as baselines. Each benchmark
 * takes the data kind as its argument and reports throughput over the unpacked size. It also
 * reports the ratio of packed to unpacked size and labels the run with the kind's name.
 */
#include "core/apRleCompression.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <vector>

using namespace qv;

namespace {

constexpr size_t kBytes = 1000000; // one undo block of a pixel-area step

// Benchmark argument values: DenseRange(kFlat, kSprite) runs each benchmark for 0, 1 and 2.
enum DataKind { kFlat = 0, kRandom = 1, kSprite = 2 };

// Flat: one colour. Random: noise. Sprite-like: a 1000-pixel-wide picture of
// a transparent background with outlined, shaded shapes and a few dithered rows.
std::vector<uint8_t> makeData(int kind) {
    // Starts all zero, which stays the sprite picture's background wherever no shape is drawn.
    std::vector<uint8_t> data(kBytes, 0);
    std::mt19937 random(5);
    if (kind == kFlat) {
        std::fill(data.begin(), data.end(), 17);
    } else if (kind == kRandom) {
        for (auto& b : data)
            b = static_cast<uint8_t>(random());
    } else {
        const int width = 1000;
        // 1,000,000 / 1000 gives 1000 rows.
        const int height = static_cast<int>(kBytes) / width;
        for (int shape = 0; shape < 60; ++shape) {
            const int cx = static_cast<int>(random() % width), cy = static_cast<int>(random() % height);
            // Radius is 8 to 47, and base is 16 to 215.
            const int r = 8 + static_cast<int>(random() % 40);
            const uint8_t base = static_cast<uint8_t>(16 + random() % 200);
            for (int y = std::max(0, cy - r); y < std::min(height, cy + r); ++y)
                for (int x = std::max(0, cx - r); x < std::min(width, cx + r); ++x) {
                    const int d = (x - cx) * (x - cx) + (y - cy) * (y - cy);
                    if (d > r * r) continue;
                    // A one-pixel ring is index 1; with r = 8, squared distances 50 to 64 form the
                    // outline. Inside, pixels take base + (x - cx + r) / 6, up to 15 steps across
                    // x, so the largest index is 230.
                    uint8_t c = d > (r - 1) * (r - 1) ? 1 : static_cast<uint8_t>(base + (x - cx + r) / 6);
                    // Every seventh row adds 1 on alternate pixels, a dither pattern.
                    if ((y % 7 == 0) && ((x + y) & 1)) c = static_cast<uint8_t>(c + 1);
                    data[static_cast<size_t>(y) * width + x] = c;
                }
        }
    }
    return data;
}

const char* kindName(int kind) {
    return kind == kFlat ? "flat" : kind == kRandom ? "random" : "sprite";
}

void setCounters(benchmark::State& state, size_t packedSize) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kBytes));
    // Packed size over 1,000,000. Above 1 means the data grew.
    state.counters["ratio"] = static_cast<double>(packedSize) / static_cast<double>(kBytes);
    state.SetLabel(kindName(static_cast<int>(state.range(0))));
}

void BM_rlePack(benchmark::State& state) {
    const std::vector<uint8_t> data = makeData(static_cast<int>(state.range(0)));
    int64_t packed = 0;
    for (auto _ : state) {
        std::unique_ptr<uint8_t[]> output;
        // rleCompress fills output and returns the packed length. The last iteration's length is
        // the one reported.
        packed = rleCompress(data.data(), static_cast<int64_t>(data.size()), output);
        benchmark::DoNotOptimize(output.get());
    }
    setCounters(state, static_cast<size_t>(packed));
}

void BM_rleUnpack(benchmark::State& state) {
    const std::vector<uint8_t> data = makeData(static_cast<int>(state.range(0)));
    std::unique_ptr<uint8_t[]> packed;
    // Packed once before timing, so only unpacking into target is measured.
    const int64_t packedLength = rleCompress(data.data(), static_cast<int64_t>(data.size()), packed);
    std::vector<uint8_t> target(kBytes);
    for (auto _ : state) {
        benchmark::DoNotOptimize(rleDecompress(packed.get(), packedLength, target.data(), kBytes));
        benchmark::ClobberMemory();
    }
    setCounters(state, static_cast<size_t>(packedLength));
}

// Baseline: a plain copy of the same bytes.
void BM_baselineMemcpy(benchmark::State& state) {
    const std::vector<uint8_t> data = makeData(static_cast<int>(state.range(0)));
    std::vector<uint8_t> target(kBytes);
    for (auto _ : state) {
        std::memcpy(target.data(), data.data(), kBytes);
        benchmark::ClobberMemory();
    }
    setCounters(state, kBytes);
}

// Baseline: zlib at level 1 on the same bytes, packing and unpacking.
void BM_baselineZlib1Pack(benchmark::State& state) {
    const std::vector<uint8_t> data = makeData(static_cast<int>(state.range(0)));
    std::vector<uint8_t> packed(compressBound(kBytes));
    uLongf packedLength = 0;
    for (auto _ : state) {
        // compress2 overwrites packedLength with the size it wrote. It is reset to the buffer's
        // size, compressBound's worst case, before every call.
        packedLength = static_cast<uLongf>(packed.size());
        compress2(packed.data(), &packedLength, data.data(), kBytes, 1);
        benchmark::ClobberMemory();
    }
    setCounters(state, packedLength);
}

void BM_baselineZlib1Unpack(benchmark::State& state) {
    const std::vector<uint8_t> data = makeData(static_cast<int>(state.range(0)));
    std::vector<uint8_t> packed(compressBound(kBytes));
    uLongf packedLength = static_cast<uLongf>(packed.size());
    compress2(packed.data(), &packedLength, data.data(), kBytes, 1);
    std::vector<uint8_t> target(kBytes);
    for (auto _ : state) {
        // uncompress also overwrites its length argument, so the full target size is restored each
        // pass.
        uLongf targetLength = kBytes;
        uncompress(target.data(), &targetLength, packed.data(), packedLength);
        benchmark::ClobberMemory();
    }
    setCounters(state, packedLength);
}

} // namespace

BENCHMARK(BM_rlePack)->DenseRange(kFlat, kSprite);
BENCHMARK(BM_rleUnpack)->DenseRange(kFlat, kSprite);
BENCHMARK(BM_baselineMemcpy)->DenseRange(kFlat, kSprite);
BENCHMARK(BM_baselineZlib1Pack)->DenseRange(kFlat, kSprite);
BENCHMARK(BM_baselineZlib1Unpack)->DenseRange(kFlat, kSprite);
