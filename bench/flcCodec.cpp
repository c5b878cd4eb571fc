// FLC encoding and decoding of an animation of 100 frames of 320 x 200 with
// small changes from frame to frame (a moving sprite and a few scattered
// pixels), beside a plain copy of the same frame bytes.
#include "fileio/fiAnimationFileAccessorFlc.h"
#include "fileio/fiFlic.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFrameContainer.h"
#include "pixeldata/apFramePlanes.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace qv;

namespace {

constexpr int32_t kWidth = 320;
constexpr int32_t kHeight = 200;
constexpr int32_t kFrames = 100;
constexpr int64_t kFrameBytes = int64_t(kWidth) * kHeight;

// Builds one indexed-colour plane of 100 frames, numbered from 1. Frame 1 is the backdrop. Every
// later frame starts as a copy of it and then gets a sprite and sparkles, so neighbouring frames
// differ only in a few small areas.
std::unique_ptr<TFramePlanes> makeAnimation() {
    auto planes = std::make_unique<TFramePlanes>(false);
    planes->setDimensions(TPlaneTypeSet{TFrameContainerType::fctIndexedColor}, kWidth, kHeight, kFrames);
    TFrameContainer& plane = *planes->getPlane(TFrameContainerType::fctIndexedColor);
    // The fixed seed makes every run build the same animation, so timings and the fileBytes
    // counter can be compared between runs.
    std::mt19937 random(1);
    TRGBTable8 table{};
    // Entry i gets red i, green 255 - i and blue i * 3 cut to a byte, so i = 100 gives blue 300
    // mod 256 = 44.
    for (int i = 0; i < 256; ++i)
        table[size_t(i)] = TRGBTableEntry{uint8_t(i), uint8_t(255 - i), uint8_t(i * 3), 0};
    // A backdrop of horizontal bands with some texture.
    TFrame& first = *plane.getFrame(1);
    first.setPalette(table, TFramePaletteStorageMode::fpsOverrideBackup);
    // Rows give indexes 16 + y / 10, from 16 at y = 0 to 35 at y = 199. A pixel gets one more
    // where (x * 7 + y) is a multiple of 23, so no backdrop index is above 36.
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x)
            first.setPixel(x, y, static_cast<uint8_t>(16 + y / 10 + ((x * 7 + y) % 23 == 0 ? 1 : 0)));
    for (int32_t f = 2; f <= kFrames; ++f) {
        TFrame& frame = *plane.getFrame(f);
        // Copying frame 1 first means a frame keeps nothing from the frame before it. Between two
        // frames the changes are the old and new sprite squares and the two sets of sparkles.
        first.copyTo(frame);
        // A 24 x 24 sprite walking across, and a few sparkles.
        const int32_t sx = (f * 3) % (kWidth - 24);
        // Rows start between 80 and 99, so the sprite never reaches row 200.
        const int32_t sy = 80 + (f % 20);
        // Sprite indexes 200 to 207 repeat every 8 frames and lie outside the backdrop's 16 to 36.
        frame.fill(TRectangle::fromValues(sx, sy, 24, 24), static_cast<uint8_t>(200 + f % 8));
        for (int i = 0; i < 10; ++i)
            frame.setPixel(static_cast<int32_t>(random() % kWidth), static_cast<int32_t>(random() % kHeight),
                           static_cast<uint8_t>(random()));
    }
    return planes;
}

// The process id in the name keeps two benchmark processes running at once from writing the same
// file.
std::string scratchFile(const char* name) {
    return (std::filesystem::temp_directory_path() /
            (std::string("qv_bench_") + std::to_string(::getpid()) + "_" + name))
        .string();
}

void BM_flcEncode(benchmark::State& state) {
    const auto planes = makeAnimation();
    const std::string file = scratchFile("encode.flc");
    const TFrameContainer& plane = *planes->getPlane(TFrameContainerType::fctIndexedColor);
    for (auto _ : state) {
        TFLIC flic;
        const std::string error =
            flic.SaveFrames(file, plane, TDelays{}, 1, kFrames, 0, 0, kWidth - 1, kHeight - 1);
        if (!error.empty()) state.SkipWithError(error.c_str());
    }
    // Bytes are counted as uncompressed pixels, so throughput can be set beside BM_frameCopy.
    state.SetBytesProcessed(state.iterations() * kFrameBytes * kFrames);
    // Reads the size of the last file written before it is removed, which shows how much the
    // encoding compressed.
    state.counters["fileBytes"] = static_cast<double>(std::filesystem::file_size(file));
    std::filesystem::remove(file);
}

void BM_flcDecode(benchmark::State& state) {
    const auto planes = makeAnimation();
    const std::string file = scratchFile("decode.flc");
    {
        TFLIC flic;
        flic.SaveFrames(file, *planes->getPlane(TFrameContainerType::fctIndexedColor), TDelays{}, 1, kFrames,
                        0, 0, kWidth - 1, kHeight - 1);
    }
    // The target planes are sized once and reused, so allocating them is not part of the decode
    // timing.
    TFramePlanes target(false);
    target.setDimensions(TPlaneTypeSet{TFrameContainerType::fctIndexedColor}, kWidth, kHeight, kFrames);
    for (auto _ : state) {
        TAnimationFileAccessorFlc reader;
        reader.setFilename(file);
        const std::string error = reader.loadAnimation(target);
        if (!error.empty()) state.SkipWithError(error.c_str());
    }
    state.SetBytesProcessed(state.iterations() * kFrameBytes * kFrames);
    std::filesystem::remove(file);
}

// The baseline: copying every frame's bytes once.
void BM_frameCopy(benchmark::State& state) {
    const auto planes = makeAnimation();
    // One frame-sized buffer is overwritten by each frame in turn.
    std::vector<uint8_t> target(static_cast<size_t>(kFrameBytes));
    const TFrameContainer& plane = *planes->getPlane(TFrameContainerType::fctIndexedColor);
    for (auto _ : state) {
        for (int32_t f = 1; f <= kFrames; ++f)
            std::memcpy(target.data(), plane.getFrame(f)->Picture.getPointer(),
                        static_cast<size_t>(kFrameBytes));
        // Without these, the copies into a buffer nobody reads could be dropped as dead stores.
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kFrameBytes * kFrames);
}

} // namespace

BENCHMARK(BM_flcEncode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_flcDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_frameCopy)->Unit(benchmark::kMillisecond);
