#pragma once

#include "core/cfChunkFileDefinitions.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace qv {

class TFileStream;

// Reads a chunk file. The file is treated as untrusted: a read that cannot
// deliver every requested byte is an error, and a chunk length that is below
// the 8 header bytes or runs past the end of the file is refused.
class TChunkFileReader {
public:
    TChunkFileReader();
    virtual ~TChunkFileReader();
    TChunkFileReader(const TChunkFileReader&) = delete;
    TChunkFileReader& operator=(const TChunkFileReader&) = delete;

    TChunkFileError openFile(const std::filesystem::path& fileName);
    // Reads exactly maxLength bytes at the current position.
    virtual TChunkFileError getData(void* bytes, int64_t maxLength);
    // Reads the 4 name bytes of a chunk.
    TChunkFileError getChunkName(std::string& name);
    // The same, then back to where it was.
    TChunkFileError peekChunkName(std::string& name);
    // Reads the length field that follows a chunk's name (the 8 header bytes
    // included) and checks that the chunk fits in the file.
    TChunkFileError getChunkLength(int64_t& length);

    TChunkFileError closeFile();
    // The stream position; -1 without a file.
    int64_t getCurrentPosition();
    TChunkFileError setCurrentPosition(int64_t position);
    // 0 without a file.
    int64_t getFileSize();
    const std::filesystem::path& getFileName() const { return fileName; }

private:
    std::unique_ptr<TFileStream> fileStream;
    std::filesystem::path fileName;
};

} // namespace qv
