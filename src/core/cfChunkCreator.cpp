/*
 * Chunk creators hand out a chunk's bytes in pieces. The base serves the optional header block.
 * Each subclass asks the base first and serves its own data only once the header is spent. The
 * file creator opens its file at its first data request and keeps it open between calls.
 */
#include "core/cfChunkCreator.h"

#include "platform/apStreams.h"

#include <algorithm>
#include <cstring>
#include <exception>

namespace qv {

void TChunkCreator::setHeaderDataPointer(const void* dataPointer, int32_t size) {
    headerDataPointer = static_cast<const uint8_t*>(dataPointer);
    // A null pointer or a negative size leaves no header, so getData serves nothing from it.
    headerDataSize = headerDataPointer ? std::max(size, 0) : 0;
    headerPosition = 0;
}

TChunkFileError TChunkCreator::getData(uint8_t* bytes, int32_t maxLength, int32_t& numBytes) {
    numBytes = 0;
    if (headerDataPointer && headerPosition < headerDataSize && maxLength > 0) {
        numBytes = std::min(maxLength, headerDataSize - headerPosition);
        std::memcpy(bytes, headerDataPointer + headerPosition, static_cast<size_t>(numBytes));
        headerPosition += numBytes;
    }
    return {};
}

void TMemoryBasedChunkCreator::setDataPointer(const void* pointer, int64_t size) {
    dataPointer = static_cast<const uint8_t*>(pointer);
    dataSize = dataPointer ? std::max<int64_t>(size, 0) : 0;
    position = 0;
}

TChunkFileError TMemoryBasedChunkCreator::getData(uint8_t* bytes, int32_t maxLength, int32_t& numBytes) {
    TChunkFileError error = TChunkCreator::getData(bytes, maxLength, numBytes);
    // Any header bytes end this call, so header and data never share a piece: with 10 header bytes
    // and maxLength 4096, the first call yields 10 and the next starts the data.
    if (numBytes > 0 || maxLength <= 0) return error;
    numBytes = static_cast<int32_t>(std::min<int64_t>(maxLength, dataSize - position));
    if (numBytes > 0) {
        std::memcpy(bytes, dataPointer + position, static_cast<size_t>(numBytes));
        position += numBytes;
    } else {
        numBytes = 0;
    }
    return error;
}

TFileBasedChunkCreator::TFileBasedChunkCreator() = default;
TFileBasedChunkCreator::~TFileBasedChunkCreator() = default;

void TFileBasedChunkCreator::setFile(const std::filesystem::path& fileName) {
    // Dropping the stream makes the next data request open the new file from its start.
    fileStream.reset();
    filename = fileName;
}

TChunkFileError TFileBasedChunkCreator::getData(uint8_t* bytes, int32_t maxLength, int32_t& numBytes) {
    TChunkFileError error = TChunkCreator::getData(bytes, maxLength, numBytes);
    if (numBytes > 0 || maxLength <= 0) return error;
    if (!fileStream) {
        try {
            fileStream = std::make_unique<TFileStream>(filename, TFileStream::TMode::fmOpenRead);
        } catch (const std::exception&) {
            return {TChunkFileErrorCode::ECF_COULD_NOT_OPEN_FILE, filename.string()};
        }
    }
    try {
        // numBytes is what the stream read, and 0 tells the chunk-file writer the chunk is
        // finished.
        numBytes = static_cast<int32_t>(fileStream->read(bytes, maxLength));
    } catch (const std::exception&) {
        numBytes = 0;
        return {TChunkFileErrorCode::ECF_COULD_NOT_READ_FILE, filename.string()};
    }
    return error;
}

} // namespace qv
