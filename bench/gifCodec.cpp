// The GIF codec beside giflib in the same run: decoding a 1024 x 1024
// picture of noise and of flat areas from its file (our reader composing it
// into a frame, giflib's DGifSlurp), encoding it (our LZW encoder, giflib's
// EGifPutLine, both into memory), and a 100-frame 320 x 200 animation
// written and read back; a memcpy of the picture as the floor.
#include "fileio/fiGifFileHelper.h"

#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "pixeldata/apFrame.h"

using namespace qv;

namespace {

// One byte per pixel, so a picture is 1,048,576 bytes, the figure the picture benchmarks report as
// processed.
constexpr int32_t kGifSide = 1024;
// Animation size: 320 x 200 x 100 = 6,400,000 pixels per written or read animation.
constexpr int32_t kAnimWidth = 320;
constexpr int32_t kAnimHeight = 200;
constexpr int32_t kAnimFrames = 100;

// The process id in the name keeps files from concurrent runs apart; each benchmark removes its
// file when it ends.
std::string gifBenchFile(const std::string& name) {
    return (std::filesystem::temp_directory_path() / ("qv_bench_" + std::to_string(::getpid()) + "_" + name))
        .string();
}

// Seed 5 gives the same palette on every call, so the single pictures and all animation frames
// share one palette.
TRGBTable8 gifBenchTable() {
    std::mt19937 random(5);
    TRGBTable8 table{};
    for (TRGBTableEntry& entry : table)
        entry = TRGBTableEntry{uint8_t(random()), uint8_t(random()), uint8_t(random()), 0};
    return table;
}

// Noise over all 256 colours, or flat areas: large rectangles of a few colours.
void makeGifPicture(TFrame& frame, bool flat) {
    // The size is set before the palette and the pixels are written.
    frame.resize(kGifSide, kGifSide);
    frame.setPalette(gifBenchTable(), TFramePaletteStorageMode::fpsOverrideBackup);
    // With noise, each pixel takes the low byte of the next value from a fixed seed. Flat cells
    // are 128 wide and 96 high with colour (cx + cy * 3) % 7, so only colours 0 to 6 appear. For
    // example, x = 300, y = 200 gives (2 + 6) % 7 = 1.
    std::mt19937 random(9);
    for (int32_t y = 0; y < kGifSide; ++y)
        for (int32_t x = 0; x < kGifSide; ++x)
            frame.setPixel(x, y, flat ? uint8_t(((x / 128) + (y / 96) * 3) % 7) : uint8_t(random()));
}

// Frames of a sprite moving over a background, as pixel animations are.
void makeGifAnimation(std::vector<std::unique_ptr<TFrame>>& owned, TFrameArray& frames) {
    // Slot 0 stays null, so frames[f] is frame f for f = 1 to 100, the 1-based numbering that the
    // save and read ranges and the giflib write loop use.
    owned.clear();
    frames.assign(1, nullptr);
    for (int32_t f = 0; f < kAnimFrames; ++f) {
        auto frame = std::make_unique<TFrame>();
        frame->resize(kAnimWidth, kAnimHeight);
        frame->setPalette(gifBenchTable(), TFramePaletteStorageMode::fpsOverrideBackup);
        for (int32_t y = 0; y < kAnimHeight; ++y)
            for (int32_t x = 0; x < kAnimWidth; ++x) {
                // The background is a 16-pixel checker of colours 0 to 3. The 40 x 40 sprite moves
                // 2 pixels right per frame and cycles over 20 rows vertically, using colours 16 to
                // 39. For example, frame 10 covers x 20 to 59 and y 70 to 109.
                uint8_t c = uint8_t(((x / 16) ^ (y / 16)) & 3);
                if (x >= 2 * f && x < 2 * f + 40 && y >= 60 + f % 20 && y < 100 + f % 20)
                    c = uint8_t(16 + (x + y + f) % 24);
                frame->setPixel(x, y, c);
            }
        // The raw pointer is taken before the move; owned keeps every frame alive while frames
        // only points at them.
        frames.push_back(frame.get());
        owned.push_back(std::move(frame));
    }
}

// Writes the picture as a one-frame file and returns its name, or an empty name when save returns
// an error message.
std::string writeGifPicture(bool flat) {
    TFrame frame;
    makeGifPicture(frame, flat);
    const std::string name = gifBenchFile(flat ? "flat.gif" : "noise.gif");
    TGIFAnimExport writer;
    // Same 1-based layout as the animation: slot 0 is null and the range 1 to 1 is the only frame.
    if (!writer.save(name, TFrameArray{nullptr, &frame}, TDelays{}, 1, 1, false, -1, 0, false, false, true)
             .empty())
        return {};
    return name;
}

// The floor: a plain copy of the picture bytes. DoNotOptimize and ClobberMemory keep the compiler
// from removing the copy.
void BM_GifMemcpyPicture(benchmark::State& state) {
    TFrame frame;
    makeGifPicture(frame, false);
    std::vector<uint8_t> target(size_t(kGifSide) * kGifSide);
    for (auto _ : state) {
        std::memcpy(target.data(), frame.Picture.getPointer(), target.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kGifSide * kGifSide);
}

// The file is written once, outside the timing; each iteration decodes it with a fresh reader into
// the same frame.
void BM_GifDecodeOurs(benchmark::State& state) {
    const std::string name = writeGifPicture(state.range(0) != 0);
    TFrame frame;
    frame.resize(kGifSide, kGifSide);
    TDelays delays{};
    for (auto _ : state) {
        TGIF gif;
        int32_t count = 0, width = 0, height = 0, transparent = 0;
        // processFrames runs only when getInfo returned an empty message, because of the
        // short-circuit.
        if (!gif.getInfo(name, count, width, height, transparent).empty() ||
            !gif.processFrames(name, 1, 1, TFrameArray{nullptr, &frame}, delays).empty())
            state.SkipWithError("decoding failed");
        benchmark::DoNotOptimize(frame.Picture.getPointer());
    }
    // Read before the file is removed.
    state.counters["fileBytes"] = double(std::filesystem::file_size(name));
    std::filesystem::remove(name);
    state.SetBytesProcessed(int64_t(state.iterations()) * kGifSide * kGifSide);
}

// giflib reads the same file whole with DGifSlurp; the file is closed even when slurping fails.
void BM_GifDecodeGiflib(benchmark::State& state) {
    const std::string name = writeGifPicture(state.range(0) != 0);
    for (auto _ : state) {
        int error = 0;
        GifFileType* gif = DGifOpenFileName(name.c_str(), &error);
        if (gif == nullptr || DGifSlurp(gif) != GIF_OK) state.SkipWithError("giflib failed");
        if (gif != nullptr) {
            benchmark::DoNotOptimize(gif->SavedImages);
            DGifCloseFile(gif, &error);
        }
    }
    std::filesystem::remove(name);
    state.SetBytesProcessed(int64_t(state.iterations()) * kGifSide * kGifSide);
}

// Times the encoder alone, with no file and no headers; dataBytes is the size of the last output.
// Clearing out keeps its capacity, so later iterations do not grow it again.
void BM_GifEncodeOurs(benchmark::State& state) {
    TFrame frame;
    makeGifPicture(frame, state.range(0) != 0);
    std::vector<uint8_t> out;
    for (auto _ : state) {
        out.clear();
        TGIFAnimExport::encodeImage(frame.Picture.getPointer(), kGifSide, kGifSide, kGifSide, 8, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["dataBytes"] = double(out.size());
    state.SetBytesProcessed(int64_t(state.iterations()) * kGifSide * kGifSide);
}

// giflib's output callback appends each chunk to the vector passed as UserData to EGifOpen;
// returning length reports every byte as written.
int gifBenchWrite(GifFileType* gif, const GifByteType* data, int length) {
    auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
    out->insert(out->end(), data, data + length);
    return length;
}

void BM_GifEncodeGiflib(benchmark::State& state) {
    TFrame frame;
    makeGifPicture(frame, state.range(0) != 0);
    // One 256-entry map with no colours given, made once outside the timing and freed after the
    // loop.
    ColorMapObject* map = GifMakeMapObject(256, nullptr);
    std::vector<uint8_t> out;
    for (auto _ : state) {
        out.clear();
        int error = 0;
        GifFileType* gif = EGifOpen(&out, gifBenchWrite, &error);
        if (gif == nullptr || EGifPutScreenDesc(gif, kGifSide, kGifSide, 8, 0, map) != GIF_OK ||
            EGifPutImageDesc(gif, 0, 0, kGifSide, kGifSide, false, nullptr) != GIF_OK)
            state.SkipWithError("giflib failed");
        // Rows lie one after another kGifSide bytes apart, so row y starts at y * 1024.
        for (int32_t y = 0; y < kGifSide && gif != nullptr; ++y)
            EGifPutLine(gif, frame.Picture.getPointer() + intptr_t(y) * kGifSide, kGifSide);
        // Closing writes the end of the stream into out and frees the handle.
        if (gif != nullptr) EGifCloseFile(gif, &error);
        benchmark::DoNotOptimize(out.data());
    }
    GifFreeMapObject(map);
    // Size of the last iteration's output.
    state.counters["fileBytes"] = double(out.size());
    state.SetBytesProcessed(int64_t(state.iterations()) * kGifSide * kGifSide);
}

// Every frame gets delay 100; each iteration rewrites the same file from frames 1 to 100.
void BM_GifAnimationWriteOurs(benchmark::State& state) {
    std::vector<std::unique_ptr<TFrame>> owned;
    TFrameArray frames;
    makeGifAnimation(owned, frames);
    TDelays delays{};
    delays.fill(100);
    const std::string name = gifBenchFile("anim.gif");
    for (auto _ : state) {
        TGIFAnimExport writer;
        if (!writer.save(name, frames, delays, 1, kAnimFrames, false, -1, 0, false, false, true).empty())
            state.SkipWithError("writing failed");
    }
    state.counters["fileBytes"] = double(std::filesystem::file_size(name));
    std::filesystem::remove(name);
    state.SetBytesProcessed(int64_t(state.iterations()) * kAnimFrames * kAnimWidth * kAnimHeight);
}

// Written once before the loop; each iteration reads every frame back into the same frames that
// were written.
void BM_GifAnimationReadOurs(benchmark::State& state) {
    std::vector<std::unique_ptr<TFrame>> owned;
    TFrameArray frames;
    makeGifAnimation(owned, frames);
    TDelays delays{};
    const std::string name = gifBenchFile("anim-read.gif");
    TGIFAnimExport writer;
    if (!writer.save(name, frames, delays, 1, kAnimFrames, false, -1, 0, false, false, true).empty())
        state.SkipWithError("writing failed");
    for (auto _ : state) {
        TGIF gif;
        int32_t count = 0, width = 0, height = 0, transparent = 0;
        if (!gif.getInfo(name, count, width, height, transparent).empty() ||
            !gif.processFrames(name, 1, kAnimFrames, frames, delays).empty())
            state.SkipWithError("reading failed");
    }
    std::filesystem::remove(name);
    state.SetBytesProcessed(int64_t(state.iterations()) * kAnimFrames * kAnimWidth * kAnimHeight);
}

// giflib reading the same file: the images as stored (no composing).
void BM_GifAnimationReadGiflib(benchmark::State& state) {
    std::vector<std::unique_ptr<TFrame>> owned;
    TFrameArray frames;
    makeGifAnimation(owned, frames);
    const std::string name = gifBenchFile("anim-giflib.gif");
    TGIFAnimExport writer;
    // Delays are left at their defaults, since only giflib's reading is timed here.
    if (!writer.save(name, frames, TDelays{}, 1, kAnimFrames, false, -1, 0, false, false, true).empty())
        state.SkipWithError("writing failed");
    for (auto _ : state) {
        int error = 0;
        GifFileType* gif = DGifOpenFileName(name.c_str(), &error);
        if (gif == nullptr || DGifSlurp(gif) != GIF_OK) state.SkipWithError("giflib failed");
        if (gif != nullptr) DGifCloseFile(gif, &error);
    }
    std::filesystem::remove(name);
    state.SetBytesProcessed(int64_t(state.iterations()) * kAnimFrames * kAnimWidth * kAnimHeight);
}

// giflib writing every frame whole (it has no change boxes of its own).
void BM_GifAnimationWriteGiflib(benchmark::State& state) {
    std::vector<std::unique_ptr<TFrame>> owned;
    TFrameArray frames;
    makeGifAnimation(owned, frames);
    ColorMapObject* map = GifMakeMapObject(256, nullptr);
    std::vector<uint8_t> out;
    for (auto _ : state) {
        out.clear();
        int error = 0;
        GifFileType* gif = EGifOpen(&out, gifBenchWrite, &error);
        if (gif == nullptr || EGifPutScreenDesc(gif, kAnimWidth, kAnimHeight, 8, 0, map) != GIF_OK)
            state.SkipWithError("giflib failed");
        // Each frame gets its own full-size image descriptor and all 200 rows.
        for (int32_t f = 1; f <= kAnimFrames && gif != nullptr; ++f) {
            EGifPutImageDesc(gif, 0, 0, kAnimWidth, kAnimHeight, false, nullptr);
            for (int32_t y = 0; y < kAnimHeight; ++y)
                EGifPutLine(gif, frames[size_t(f)]->Picture.getPointer() + intptr_t(y) * kAnimWidth,
                            kAnimWidth);
        }
        if (gif != nullptr) EGifCloseFile(gif, &error);
        benchmark::DoNotOptimize(out.data());
    }
    GifFreeMapObject(map);
    state.SetBytesProcessed(int64_t(state.iterations()) * kAnimFrames * kAnimWidth * kAnimHeight);
}

} // namespace

// Arg 1 selects the flat picture and 0 the noise, both for the decoders and for the encoders.
BENCHMARK(BM_GifMemcpyPicture);
BENCHMARK(BM_GifDecodeOurs)->Arg(0)->Arg(1)->ArgName("flat");
BENCHMARK(BM_GifDecodeGiflib)->Arg(0)->Arg(1)->ArgName("flat");
BENCHMARK(BM_GifEncodeOurs)->Arg(0)->Arg(1)->ArgName("flat");
BENCHMARK(BM_GifEncodeGiflib)->Arg(0)->Arg(1)->ArgName("flat");
BENCHMARK(BM_GifAnimationWriteOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GifAnimationWriteGiflib)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GifAnimationReadOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GifAnimationReadGiflib)->Unit(benchmark::kMillisecond);
