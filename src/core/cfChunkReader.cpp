/*
 * A chunk reader records where its chunk begins and reads its header through a chunk-file reader
 * it does not own. Its data reads go through the same reader, so the two share one position.
 */
#include "core/cfChunkReader.h"

#include "core/cfChunkFileReader.h"
#include "platform/apStreams.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <vector>

namespace qv {

TChunkFileError TChunkReader::initialize(TChunkFileReader& reader) {
    chunkFileReader = &reader;
    // The start is taken before the header is read, so it points at the name.
    filePosition = reader.getCurrentPosition();
    TChunkFileError error = reader.getChunkName(chunkName);
    if (error.code == TChunkFileErrorCode::ECF_NONE) error = reader.getChunkLength(length);
    return error;
}

TChunkFileError TChunkReader::getData(void* bytes, int64_t maxLength) {
    if (!chunkFileReader) return {TChunkFileErrorCode::ECF_FILE_NOT_OPENED, ""};
    return chunkFileReader->getData(bytes, maxLength);
}

TChunkFileError TFileBasedChunkReader::store(const std::filesystem::path& fileName) {
    constexpr int64_t kPieceSize = 128000;
    std::unique_ptr<TFileStream> target;
    try {
        target = std::make_unique<TFileStream>(fileName, TFileStream::TMode::fmCreate);
    } catch (const std::exception&) {
        return {TChunkFileErrorCode::ECF_COULD_NOT_OPEN_FILE, fileName.string()};
    }
    if (!chunkFileReader) return {TChunkFileErrorCode::ECF_FILE_NOT_OPENED, ""};
    // What remains of the chunk: for a chunk at 1000 with length 300,008, the reader stands at
    // 1008 right after initialize and 300,000 bytes are left.
    int64_t left = filePosition + length - chunkFileReader->getCurrentPosition();
    // The piece buffer is no larger than needed, and empty when nothing is left.
    std::vector<uint8_t> piece(static_cast<size_t>(std::clamp<int64_t>(left, 0, kPieceSize)));
    while (left > 0) {
        const int64_t n = std::min(left, kPieceSize);
        TChunkFileError error = chunkFileReader->getData(piece.data(), n);
        // A failed piece leaves the target file holding only the pieces written so far.
        if (error.code != TChunkFileErrorCode::ECF_NONE) return error;
        try {
            target->writeBuffer(piece.data(), n);
        } catch (const std::exception&) {
            return {TChunkFileErrorCode::ECF_COULD_NOT_WRITE_FILE, fileName.string()};
        }
        left -= n;
    }
    return {};
}

} // namespace qv
