/*
 * Writes chunk files one chunk at a time. writeChunk records the chunk's start and writes the name
 * with a zeroed length field. It then pulls pieces from the creator through the shared buffer,
 * appends them, seeks back to fill in the length and returns to the end. openFile must succeed
 * first, or writeChunk and setCurrentPosition report ECF_FILE_NOT_OPENED.
 */
#include "core/cfChunkFileCreator.h"

#include "core/cfChunkCreator.h"
#include "platform/apStreams.h"

#include <exception>

namespace qv {

TChunkFileCreator::TChunkFileCreator() : buffer(std::make_unique<uint8_t[]>(kBufferSize)) {}

TChunkFileCreator::~TChunkFileCreator() {
    closeFile();
}

TChunkFileError TChunkFileCreator::openFile(const std::filesystem::path& name) {
    // A stream from an earlier open is released before the new file is created, so a failed open
    // leaves no file open.
    fileStream.reset();
    fileName = name;
    try {
        fileStream = std::make_unique<TFileStream>(name, TFileStream::TMode::fmCreate);
    } catch (const std::exception&) {
        return {TChunkFileErrorCode::ECF_COULD_NOT_OPEN_FILE, name.string()};
    }
    return {};
}

TChunkFileError TChunkFileCreator::closeFile() {
    fileStream.reset();
    return {};
}

int64_t TChunkFileCreator::getCurrentPosition() {
    if (!fileStream) return -1;
    try {
        return fileStream->getPosition();
    } catch (const std::exception&) {
        return -1;
    }
}

TChunkFileError TChunkFileCreator::setCurrentPosition(int64_t position) {
    if (!fileStream) return {TChunkFileErrorCode::ECF_FILE_NOT_OPENED, ""};
    try {
        // Succeeds only when the stream lands exactly on the requested position.
        if (fileStream->seek(position, TSeekOrigin::soBeginning) == position) return {};
    } catch (const std::exception&) {
    }
    return {TChunkFileErrorCode::ECF_FAILED, ""};
}

TChunkFileError TChunkFileCreator::writeBytes(const void* bytes, int64_t count) {
    try {
        fileStream->writeBuffer(bytes, count);
    } catch (const std::exception&) {
        return {TChunkFileErrorCode::ECF_COULD_NOT_WRITE_FILE, fileName.string()};
    }
    return {};
}

TChunkFileError TChunkFileCreator::writeChunk(const std::string& name, TChunkCreator& chunkCreator) {
    if (!fileStream) return {TChunkFileErrorCode::ECF_FILE_NOT_OPENED, ""};
    if (name.size() != 4) return {TChunkFileErrorCode::ECF_WRONG_CHUNK_NAME, name};
    const int64_t start = getCurrentPosition();
    if (start < 0) return {TChunkFileErrorCode::ECF_FAILED, fileName.string()};
    // The start is stored in the creator, and later its total length, for the caller to read back.
    chunkCreator.setPosition(start);

    // The length bytes stay zero until all data is written, because the length is known only then.
    uint8_t header[8] = {};
    for (int i = 0; i < 4; ++i)
        header[i] = static_cast<uint8_t>(name[static_cast<size_t>(i)]);
    TChunkFileError error = writeBytes(header, 8);
    if (error.code != TChunkFileErrorCode::ECF_NONE) return error;

    int64_t length = 8;
    while (true) {
        int32_t numBytes = 0;
        error = chunkCreator.getData(buffer.get(), kBufferSize, numBytes);
        // A creator error or an empty piece ends the chunk.
        if (error.code != TChunkFileErrorCode::ECF_NONE || numBytes <= 0) break;
        // The length field cannot describe a longer chunk: stop rather than wrap.
        if (length + numBytes > kMaxChunkLength) {
            error = {TChunkFileErrorCode::ECF_FAILED, name};
            break;
        }
        error = writeBytes(buffer.get(), numBytes);
        if (error.code != TChunkFileErrorCode::ECF_NONE) break;
        length += numBytes;
    }
    const int64_t end = getCurrentPosition();
    // The stream must have advanced by exactly the counted bytes: for 300,000 data bytes in pieces
    // of 128,000, 128,000 and 44,000, end must be start + 300,008.
    if (error.code == TChunkFileErrorCode::ECF_NONE && end != start + length)
        error = {TChunkFileErrorCode::ECF_FAILED, fileName.string()};
    chunkCreator.setLength(end - start);
    // A failed chunk keeps 0 in its length field.
    if (error.code != TChunkFileErrorCode::ECF_NONE) return error;

    // The length field sits 4 bytes after the name and is written little-endian, so 300,008 gives
    // the bytes E8 93 04 00.
    error = setCurrentPosition(start + 4);
    if (error.code != TChunkFileErrorCode::ECF_NONE) return error;
    const uint32_t value = static_cast<uint32_t>(length);
    const uint8_t lengthBytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                                    static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    error = writeBytes(lengthBytes, 4);
    if (error.code != TChunkFileErrorCode::ECF_NONE) return error;
    // Returning to the end lets the next chunk follow this one.
    return setCurrentPosition(end);
}

} // namespace qv
