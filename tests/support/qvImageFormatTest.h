#pragma once

// Helpers for the tests of the BMP, PCX and TGA accessors: files as bytes,
// random indexed pictures, and a read of a file into fresh frames.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/apGlobalDefinitions.h"
#include "fileio/fiImageFileAccessor.h"
#include "pixeldata/apFrame.h"

extern char** environ;

namespace qvtest {

// Runs the program with the arguments, its standard output going to the
// file; answers its exit code (-1 when it could not be started).
inline int runProgramToFile(const std::string& program, const std::vector<std::string>& arguments,
                            const std::string& outputFile) {
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> pointers;
    for (std::string& argument : argv)
        pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    const int started = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

inline std::vector<uint8_t> readFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline void put16(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    if (bytes.size() < at + 2) bytes.resize(at + 2, 0);
    bytes[at] = uint8_t(value);
    bytes[at + 1] = uint8_t(value >> 8);
}

inline void put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    put16(bytes, at, value & 0xFFFF);
    put16(bytes, at + 2, value >> 16);
}

inline uint32_t get16(const std::vector<uint8_t>& bytes, size_t at) {
    return uint32_t(bytes.at(at)) | uint32_t(bytes.at(at + 1)) << 8;
}

inline uint32_t get32(const std::vector<uint8_t>& bytes, size_t at) {
    return get16(bytes, at) | get16(bytes, at + 2) << 16;
}

// A random palette and random indexes below colours; the alpha frame (when
// given) random levels over a gray ramp.
inline void makeRandomPicture(qv::TFrame& color, qv::TFrame* alpha, int32_t width, int32_t height,
                              int32_t colours, std::mt19937& random) {
    ASSERT_TRUE(color.resize(width, height));
    qv::TRGBTable8 table{};
    for (auto& entry : table)
        entry = qv::TRGBTableEntry{uint8_t(random()), uint8_t(random()), uint8_t(random()), 0};
    color.setPalette(table, qv::TFramePaletteStorageMode::fpsOverrideBackup);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            color.setPixel(x, y, uint8_t(random() % uint32_t(colours)));
    if (alpha == nullptr) return;
    ASSERT_TRUE(alpha->resize(width, height));
    qv::TRGBTable8 gray{};
    for (int i = 0; i < 256; ++i)
        gray[size_t(i)] = qv::TRGBTableEntry{uint8_t(i), uint8_t(i), uint8_t(i), 0};
    alpha->setPalette(gray, qv::TFramePaletteStorageMode::fpsOverrideBackup);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            alpha->setPixel(x, y, uint8_t(random()));
}

// A picture as the accessor reads it into frames of the size it reports.
struct TReadPicture {
    std::string error;
    std::shared_ptr<qv::TFrame> color = std::make_shared<qv::TFrame>();
    std::shared_ptr<qv::TFrame> alpha = std::make_shared<qv::TFrame>();
    bool alphaEnabled = false;
    int32_t depth = 0;
};

inline TReadPicture readPicture(qv::TImageFileAccessor& accessor, const std::string& file,
                                bool withAlpha = true) {
    TReadPicture result;
    accessor.reset();
    accessor.setFilename(file);
    result.error = accessor.getFileInfo();
    if (!result.error.empty()) return result;
    result.alphaEnabled = accessor.isAlphaEnabled();
    result.depth = accessor.getColorBitDepth();
    if (!result.color->resize(accessor.getWidth(), accessor.getHeight())) {
        result.error = "frame";
        return result;
    }
    qv::TFrame* alpha = nullptr;
    if (withAlpha && result.alphaEnabled) {
        result.alpha->resize(accessor.getWidth(), accessor.getHeight());
        alpha = result.alpha.get();
    }
    result.error = accessor.loadImage(result.color.get(), alpha);
    return result;
}

// The colour of a pixel through its frame's table, as 0xRRGGBB.
inline uint32_t colourAt(const qv::TFrame& frame, int32_t x, int32_t y) {
    const qv::TRGBTableEntry e = frame.getRgbTableEntry(frame.getPixel(x, y));
    return uint32_t(e.red) << 16 | uint32_t(e.green) << 8 | e.blue;
}

// The alpha level of a pixel of an alpha frame.
inline uint8_t levelAt(const qv::TFrame& alpha, int32_t x, int32_t y) {
    return alpha.getRgbTableEntry(alpha.getPixel(x, y)).red;
}

} // namespace qvtest
