#pragma once

#include "core/cfChunkFileDefinitions.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace qv {

class TChunkFileReader;

// The chunk a chunk-file reader stands at: initialize reads its header.
class TChunkReader {
public:
    virtual ~TChunkReader() = default;

    // Takes the reader's position as the chunk's start and reads the name and
    // the length; afterwards the reader stands at the chunk's data.
    virtual TChunkFileError initialize(TChunkFileReader& chunkFileReader);
    // Reads through the chunk file reader.
    virtual TChunkFileError getData(void* bytes, int64_t maxLength);

    int64_t getLength() const { return length; }
    const std::string& getName() const { return chunkName; }
    int64_t getPosition() const { return filePosition; }

protected:
    int64_t filePosition = -1;
    int64_t length = 0;
    std::string chunkName;
    TChunkFileReader* chunkFileReader = nullptr;
};

class TFileBasedChunkReader : public TChunkReader {
public:
    // Copies the rest of the chunk, from the reader's position to the chunk's
    // end, into a new file in pieces of at most 128,000 bytes.
    TChunkFileError store(const std::filesystem::path& fileName);
};

} // namespace qv
