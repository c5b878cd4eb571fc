/*
 * Gives each storage test its own empty folder under the system temp directory, deleted again when
 * the object goes out of scope, plus helpers that read or write a whole file and pack or unpack
 * 32-bit values lowest byte first, as the block-file tests need to inspect headers.
 */
#pragma once

// Scratch files for the storage tests: a private folder per test, removed
// afterwards, and helpers to read or write a whole file.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace qvtest {

class TScratchFolder {
public:
    TScratchFolder() {
        static std::atomic<int> counter{0};
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id keeps concurrent test processes apart and the shared atomic counter keeps
        // folders within one process apart, so no two tests share a folder.
        std::string name = "qv-storage-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        if (info) name += std::string("-") + info->name();
        FPath = std::filesystem::temp_directory_path() / name;
        // Clears anything an earlier run left under the same name before creating the folder.
        std::filesystem::remove_all(FPath);
        std::filesystem::create_directories(FPath);
    }
    ~TScratchFolder() {
        // The error_code overload keeps the destructor from throwing if removal fails.
        std::error_code ignored;
        std::filesystem::remove_all(FPath, ignored);
    }
    std::filesystem::path file(const std::string& name) const { return FPath / name; }

private:
    std::filesystem::path FPath;
};

inline std::vector<uint8_t> readWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeWholeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Lowest byte first: bytes 16, 39, 0, 0 give 10000; at() throws on a short vector instead of
// reading past its end.
inline uint32_t littleEndian32(const std::vector<uint8_t>& bytes, size_t at) {
    return static_cast<uint32_t>(bytes.at(at)) | static_cast<uint32_t>(bytes.at(at + 1)) << 8 |
           static_cast<uint32_t>(bytes.at(at + 2)) << 16 | static_cast<uint32_t>(bytes.at(at + 3)) << 24;
}

inline void appendLittleEndian32(std::vector<uint8_t>& bytes, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

} // namespace qvtest
