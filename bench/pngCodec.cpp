// PNG saving and loading of a 4096 x 4096 indexed picture through the PNG
// accessor, beside a copy of the frame's bytes and beside libpng's own plain
// read of the same file into one byte per pixel.
#include "fileio/fiImageFileAccessorPng.h"

#include <benchmark/benchmark.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "pixeldata/apFrame.h"

using namespace qv;

namespace {

// 4096 x 4096 is 16,777,216 pixels, the byte count each SetBytesProcessed below counts per
// iteration.
constexpr int32_t kSide = 4096;

// A pixel-art-like picture: bands of shaded shapes over a patterned
// background with some dithered noise, under a full palette.
void makePicture(TFrame& frame) {
    frame.resize(kSide, kSide);
    std::mt19937 random(3);
    TRGBTable8 table{};
    for (TRGBTableEntry& entry : table)
        entry = TRGBTableEntry{uint8_t(random()), uint8_t(random()), uint8_t(random()), 0};
    frame.setPalette(table, TFramePaletteStorageMode::fpsOverrideBackup);
    std::vector<uint8_t> row(kSide);
    for (int32_t y = 0; y < kSide; ++y) {
        for (int32_t x = 0; x < kSide; ++x) {
            // Background is a checker of 16 x 16 blocks using indexes 0 to 3. For example, x = 40
            // and y = 20 give (2 ^ 1) & 3 = 3.
            uint8_t value = uint8_t(((x / 16) ^ (y / 16)) & 3);
            // Where (x / 64 + y / 64) % 3 == 0, a diagonal ramp replaces the checker, with indexes
            // 16 to 47 in steps of 8 pixels.
            if ((x / 64 + y / 64) % 3 == 0) value = uint8_t(16 + ((x + y) / 8) % 32);
            // About one pixel in 16 becomes noise, an index from 64 to 71.
            if (random() % 16 == 0) value = uint8_t(64 + random() % 8);
            row[x] = value;
        }
        frame.setPixels(0, y, row.data(), kSide);
    }
}

// Puts the process id in the name, so two benchmark runs at once do not write the same temporary
// file.
std::string benchFile(const char* name) {
    return (std::filesystem::temp_directory_path() /
            ("qv_bench_" + std::to_string(::getpid()) + "_" + name + ".png"))
        .string();
}

// The file every read benchmark reads, written once and removed at the end.
struct TSampleFile {
    std::string name = benchFile("sample");
    // Writes the sample once and aborts the process if the writer returns a non-empty error
    // string. No read timing means anything without the file.
    TSampleFile() {
        TFrame frame;
        makePicture(frame);
        TImageFileAccessorPng writer;
        writer.setFilename(name);
        if (!writer.writeImage(&frame, nullptr, "").empty()) std::abort();
    }
    ~TSampleFile() { std::filesystem::remove(name); }
};

// The function-local static writes the file on the first call only, and its destructor removes the
// file at program exit.
const std::string& sampleFile() {
    static const TSampleFile file;
    return file.name;
}

void BM_MemcpyFrame(benchmark::State& state) {
    TFrame frame;
    makePicture(frame);
    std::vector<uint8_t> target(size_t(kSide) * kSide);
    for (auto _ : state) {
        // Reads kSide * kSide bytes straight from the picture pointer. This relies on the frame
        // keeping its pixels as one contiguous byte each.
        std::memcpy(target.data(), frame.Picture.getPointer(), target.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kSide * kSide);
}

void BM_PngEncode(benchmark::State& state) {
    TFrame frame;
    makePicture(frame);
    const std::string name = benchFile("encode");
    TImageFileAccessorPng writer;
    writer.setFilename(name);
    for (auto _ : state) {
        // Each iteration overwrites the same file, and its size after the loop is reported as
        // fileBytes.
        if (!writer.writeImage(&frame, nullptr, "").empty()) state.SkipWithError("write failed");
    }
    state.counters["fileBytes"] = double(std::filesystem::file_size(name));
    std::filesystem::remove(name);
    state.SetBytesProcessed(int64_t(state.iterations()) * kSide * kSide);
}

void BM_PngDecode(benchmark::State& state) {
    const std::string& name = sampleFile();
    TImageFileAccessorPng reader;
    TFrame frame;
    frame.resize(kSide, kSide);
    for (auto _ : state) {
        // The reader is reset and given the name on every pass, so each iteration starts it
        // afresh.
        reader.reset();
        reader.setFilename(name);
        // getFileInfo is called before loadImage. A non-empty string from either one marks the run
        // as failed.
        if (!reader.getFileInfo().empty() || !reader.loadImage(&frame, nullptr).empty())
            state.SkipWithError("read failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kSide * kSide);
}

// libpng alone: header, then every row into one byte per pixel.
bool plainLibpngRead(const char* name, png_bytepp rows) {
    std::FILE* file = std::fopen(name, "rb");
    if (file == nullptr) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by longjmp back to this point, where both structures are freed and the
    // file closed.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    // png_set_packing expands pixels of 1, 2 or 4 bits to one byte each. png_read_update_info must
    // follow so the transform applies before the rows are read.
    png_set_packing(png);
    png_read_update_info(png, info);
    png_read_image(png, rows);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return true;
}

void BM_LibpngPlainRead(benchmark::State& state) {
    const std::string& name = sampleFile();
    std::vector<uint8_t> pixels(size_t(kSide) * kSide);
    std::vector<png_bytep> rows(kSide);
    // Row pointers into one contiguous buffer, with row y starting at byte y * 4096.
    for (int32_t y = 0; y < kSide; ++y)
        rows[y] = pixels.data() + size_t(y) * kSide;
    for (auto _ : state) {
        if (!plainLibpngRead(name.c_str(), rows.data())) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kSide * kSide);
}

} // namespace

BENCHMARK(BM_MemcpyFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngEncode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibpngPlainRead)->Unit(benchmark::kMillisecond);
