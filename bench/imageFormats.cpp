// BMP, PCX and TGA saving and loading of a 4096 x 4096 indexed picture
// through their accessors (raw and run-length encoded, a pixel-art-like and
// a flat picture), beside a copy of the frame's bytes and, for the saves,
// beside writing the frame's bytes to a file plainly and through the safe
// write.
#include "fileio/fiImageFileAccessorBmp.h"
#include "fileio/fiImageFileAccessorPcx.h"
#include "fileio/fiImageFileAccessorTga.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fcntl.h>
#include <span>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "appframe/apSystemPresets.h"
#include "core/apSafeFileWriter.h"
#include "pixeldata/apFrame.h"

using namespace qv;

namespace {

constexpr int32_t kFormatSide = 4096;

// Bands of shaded shapes over a patterned background with some dithered
// noise; or one colour all over (flat).
void makeFormatPicture(TFrame& frame, bool flat) {
    frame.resize(kFormatSide, kFormatSide);
    std::mt19937 random(3);
    TRGBTable8 table{};
    for (TRGBTableEntry& entry : table)
        entry = TRGBTableEntry{uint8_t(random()), uint8_t(random()), uint8_t(random()), 0};
    frame.setPalette(table, TFramePaletteStorageMode::fpsOverrideBackup);
    std::vector<uint8_t> row(kFormatSide);
    for (int32_t y = 0; y < kFormatSide; ++y) {
        for (int32_t x = 0; x < kFormatSide; ++x) {
            uint8_t value = uint8_t(((x / 16) ^ (y / 16)) & 3);
            if ((x / 64 + y / 64) % 3 == 0) value = uint8_t(16 + ((x + y) / 8) % 32);
            if (random() % 16 == 0) value = uint8_t(64 + random() % 8);
            row[size_t(x)] = flat ? 9 : value;
        }
        frame.setPixels(0, y, row.data(), kFormatSide);
    }
}

std::string formatBenchFile(const std::string& name) {
    return (std::filesystem::temp_directory_path() / ("qv_bench_" + std::to_string(::getpid()) + "_" + name))
        .string();
}

// A flat 8-bit RLE8 bitmap: runs of 255 and an end of line a row.
std::string writeFlatRle8File() {
    const std::string name = formatBenchFile("flat-rle8.bmp");
    std::vector<uint8_t> data;
    for (int32_t y = 0; y < kFormatSide; ++y) {
        for (int32_t left = kFormatSide; left > 0; left -= 255)
            data.insert(data.end(), {uint8_t(std::min(left, 255)), 9});
        data.insert(data.end(), {0, 0});
    }
    data.insert(data.end(), {0, 1});
    std::vector<uint8_t> file(14 + 40 + 1024, 0);
    const auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            file[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    file[0] = 'B';
    file[1] = 'M';
    put32(2, uint32_t(file.size() + data.size()));
    put32(10, uint32_t(file.size()));
    put32(14, 40);
    put32(18, kFormatSide);
    put32(22, kFormatSide);
    put32(26, 1 | (8u << 16));
    put32(30, TImageFileAccessorBmp::kBiRle8);
    file.insert(file.end(), data.begin(), data.end());
    std::ofstream(name, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    return name;
}

void BM_FormatsMemcpyFrame(benchmark::State& state) {
    TFrame frame;
    makeFormatPicture(frame, false);
    std::vector<uint8_t> target(size_t(kFormatSide) * kFormatSide);
    for (auto _ : state) {
        std::memcpy(target.data(), frame.Picture.getPointer(), target.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kFormatSide * kFormatSide);
}

// The frame's bytes written to a file with one write call (created and
// truncated each time, no sync): the kernel's copy into the page cache that
// every encoder's save pays beside its own work.
void BM_FormatsWriteFrameBytes(benchmark::State& state) {
    TFrame frame;
    makeFormatPicture(frame, false);
    const std::string name = formatBenchFile("write.raw");
    const size_t size = size_t(kFormatSide) * kFormatSide;
    for (auto _ : state) {
        const int file = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (file < 0 || ::write(file, frame.Picture.getPointer(), size) != ssize_t(size))
            state.SkipWithError("write failed");
        if (file >= 0) ::close(file);
    }
    std::filesystem::remove(name);
    state.SetBytesProcessed(int64_t(state.iterations()) * kFormatSide * kFormatSide);
}

// The same bytes through the safe write every save takes (a new temporary
// file, one write call, sync, rename over the old file): what a raw
// encoder's save cannot go below.
void BM_FormatsSafeWriteFrameBytes(benchmark::State& state) {
    TFrame frame;
    makeFormatPicture(frame, false);
    const std::string name = formatBenchFile("safewrite.raw");
    const std::span<const uint8_t> bytes(frame.Picture.getPointer(), size_t(kFormatSide) * kFormatSide);
    std::string error;
    for (auto _ : state)
        if (!writeFileSafely(name, bytes, error)) state.SkipWithError("write failed");
    std::filesystem::remove(name);
    state.SetBytesProcessed(int64_t(state.iterations()) * kFormatSide * kFormatSide);
}

// The accessor of a format: 0 BMP, 1 PCX, 2 TGA raw, 3 TGA run-length.
std::unique_ptr<TImageFileAccessor> formatAccessor(int64_t format) {
    preferences.TgaCompressed = format == 3;
    if (format == 0) return std::make_unique<TImageFileAccessorBmp>();
    if (format == 1) return std::make_unique<TImageFileAccessorPcx>();
    return std::make_unique<TImageFileAccessorTga>();
}

const char* formatExtension(int64_t format) {
    return format == 0 ? "bmp" : format == 1 ? "pcx" : "tga";
}

void BM_FormatsEncode(benchmark::State& state) {
    TFrame frame;
    makeFormatPicture(frame, state.range(1) != 0);
    std::unique_ptr<TImageFileAccessor> writer = formatAccessor(state.range(0));
    const std::string name = formatBenchFile(std::string("encode.") + formatExtension(state.range(0)));
    writer->setFilename(name);
    for (auto _ : state)
        if (!writer->writeImage(&frame, nullptr, "").empty()) state.SkipWithError("write failed");
    state.counters["fileBytes"] = double(std::filesystem::file_size(name));
    std::filesystem::remove(name);
    state.SetBytesProcessed(int64_t(state.iterations()) * kFormatSide * kFormatSide);
}

void BM_FormatsDecode(benchmark::State& state) {
    TFrame frame;
    makeFormatPicture(frame, state.range(1) != 0);
    std::unique_ptr<TImageFileAccessor> accessor = formatAccessor(state.range(0));
    const std::string name = formatBenchFile(std::string("decode.") + formatExtension(state.range(0)));
    accessor->setFilename(name);
    if (!accessor->writeImage(&frame, nullptr, "").empty()) std::abort();
    for (auto _ : state) {
        accessor->reset();
        accessor->setFilename(name);
        if (!accessor->getFileInfo().empty() || !accessor->loadImage(&frame, nullptr).empty())
            state.SkipWithError("read failed");
    }
    std::filesystem::remove(name);
    state.SetBytesProcessed(int64_t(state.iterations()) * kFormatSide * kFormatSide);
}

void BM_FormatsDecodeFlatRle8Bmp(benchmark::State& state) {
    const std::string name = writeFlatRle8File();
    TImageFileAccessorBmp reader;
    TFrame frame;
    frame.resize(kFormatSide, kFormatSide);
    for (auto _ : state) {
        reader.reset();
        reader.setFilename(name);
        if (!reader.getFileInfo().empty() || !reader.loadImage(&frame, nullptr).empty())
            state.SkipWithError("read failed");
    }
    std::filesystem::remove(name);
    state.SetBytesProcessed(int64_t(state.iterations()) * kFormatSide * kFormatSide);
}

} // namespace

BENCHMARK(BM_FormatsMemcpyFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FormatsWriteFrameBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FormatsSafeWriteFrameBytes)->Unit(benchmark::kMillisecond);
// Arguments: format (0 BMP, 1 PCX, 2 TGA raw, 3 TGA run-length), flat picture.
BENCHMARK(BM_FormatsEncode)
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1}})
    ->ArgNames({"format", "flat"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FormatsDecode)
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1}})
    ->ArgNames({"format", "flat"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FormatsDecodeFlatRle8Bmp)->Unit(benchmark::kMillisecond);
