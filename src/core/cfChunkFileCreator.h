#pragma once

#include "core/cfChunkFileDefinitions.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace qv {

class TChunkCreator;
class TFileStream;

// Writes a chunk file: each chunk's data comes from a chunk creator through a
// 128,000-byte buffer, so a chunk never has to be in memory as a whole.
class TChunkFileCreator {
public:
    static constexpr int32_t kBufferSize = 128000;

    TChunkFileCreator();
    ~TChunkFileCreator();
    TChunkFileCreator(const TChunkFileCreator&) = delete;
    TChunkFileCreator& operator=(const TChunkFileCreator&) = delete;

    // Creates the file; an existing file is replaced.
    TChunkFileError openFile(const std::filesystem::path& fileName);
    // Writes one chunk named by exactly 4 bytes, its data from the creator.
    TChunkFileError writeChunk(const std::string& name, TChunkCreator& chunkCreator);
    TChunkFileError closeFile();
    // The stream position; -1 without a file.
    int64_t getCurrentPosition();
    TChunkFileError setCurrentPosition(int64_t position);

private:
    std::unique_ptr<uint8_t[]> buffer;
    std::unique_ptr<TFileStream> fileStream;
    std::filesystem::path fileName;

    TChunkFileError writeBytes(const void* bytes, int64_t count);
};

} // namespace qv
