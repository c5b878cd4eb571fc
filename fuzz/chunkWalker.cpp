// Walks arbitrary bytes as a chunk file the way the stores do: each chunk's
// header, its data in pieces, a peek at the next name, a copy of a chunk to a
// file, and on to the next chunk while the position is below the file size.
#include "core/cfChunkFileReader.h"
#include "core/cfChunkReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::filesystem::path scratchFile(const char* suffix) {
    return std::filesystem::temp_directory_path() / ("qv-fuzz-chunks-" + std::to_string(::getpid()) + suffix);
}

void removeScratchFiles() {
    std::error_code ignored;
    std::filesystem::remove(scratchFile(".in"), ignored);
    std::filesystem::remove(scratchFile(".out"), ignored);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::filesystem::path input = scratchFile(".in");
    static const std::filesystem::path copy = scratchFile(".out");
    static const bool cleanUpAtExit = std::atexit(removeScratchFiles) == 0;
    (void)cleanUpAtExit;
    if (FILE* f = std::fopen(input.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    } else {
        return 0;
    }
    qv::TChunkFileReader reader;
    if (reader.openFile(input).code != qv::TChunkFileErrorCode::ECF_NONE) return 0;
    std::vector<uint8_t> piece(4096);
    int64_t previous = -1;
    for (int chunk = 0; reader.getCurrentPosition() < reader.getFileSize(); ++chunk) {
        const int64_t position = reader.getCurrentPosition();
        if (position <= previous) __builtin_trap(); // the walk must move on
        previous = position;
        qv::TFileBasedChunkReader chunkReader;
        if (chunkReader.initialize(reader).code != qv::TChunkFileErrorCode::ECF_NONE) break;
        const int64_t length = chunkReader.getLength();
        if (length < 8 || position + length > reader.getFileSize()) __builtin_trap();
        if (chunk % 3 == 2) {
            if (chunkReader.store(copy).code != qv::TChunkFileErrorCode::ECF_NONE) break;
        } else {
            int64_t left = length - 8;
            while (left > 0) {
                const int64_t n = left < 4096 ? left : 4096;
                if (chunkReader.getData(piece.data(), n).code != qv::TChunkFileErrorCode::ECF_NONE) return 0;
                left -= n;
            }
        }
        std::string name;
        reader.peekChunkName(name);
        if (reader.setCurrentPosition(position + length).code != qv::TChunkFileErrorCode::ECF_NONE) break;
    }
    return 0;
}
