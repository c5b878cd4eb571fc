#pragma once

#include "core/cfChunkFileDefinitions.h"

#include <cstdint>
#include <filesystem>
#include <memory>

namespace qv {

class TFileStream;

// The source of one chunk's data, with an optional header block served
// before the data. The chunk-file writer asks for pieces until it gets none.
class TChunkCreator {
public:
    virtual ~TChunkCreator() = default;

    // The block to serve first (restarts it); null or 0 bytes for none.
    void setHeaderDataPointer(const void* dataPointer, int32_t size);
    // Serves the next piece of at most maxLength bytes; numBytes 0 at the end.
    // This base serves the header only.
    virtual TChunkFileError getData(uint8_t* bytes, int32_t maxLength, int32_t& numBytes);

    void setPosition(int64_t position) { filePosition = position; }
    int64_t getPosition() const { return filePosition; }
    void setLength(int64_t value) { length = value; }
    int64_t getLength() const { return length; }

protected:
    const uint8_t* headerDataPointer = nullptr;
    int32_t headerDataSize = 0;
    int32_t headerPosition = 0;
    int64_t filePosition = -1; // where the chunk starts in the file; -1 until written
    int64_t length = 0;        // the chunk's total length once written
};

// Serves a memory block (not owned) after the header.
class TMemoryBasedChunkCreator : public TChunkCreator {
public:
    void setDataPointer(const void* dataPointer, int64_t size);
    // A single call never mixes header and data bytes.
    TChunkFileError getData(uint8_t* bytes, int32_t maxLength, int32_t& numBytes) override;

private:
    const uint8_t* dataPointer = nullptr;
    int64_t dataSize = 0;
    int64_t position = 0;
};

// Serves the content of a file after the header; the file is opened at the
// first data request.
class TFileBasedChunkCreator : public TChunkCreator {
public:
    TFileBasedChunkCreator();
    ~TFileBasedChunkCreator() override;

    void setFile(const std::filesystem::path& fileName);
    TChunkFileError getData(uint8_t* bytes, int32_t maxLength, int32_t& numBytes) override;

private:
    std::filesystem::path filename;
    std::unique_ptr<TFileStream> fileStream;
};

} // namespace qv
