#pragma once

#include <string>

namespace qv {

// Chunk files: a flat sequence of chunks, each a 4-character name, a 32-bit
// little-endian length that counts the 8 header bytes, then the data. No file
// header, no padding.

enum class TChunkFileErrorCode {
    ECF_NONE,
    ECF_FILE_NOT_OPENED,
    ECF_COULD_NOT_OPEN_FILE,
    ECF_COULD_NOT_READ_FILE,
    ECF_COULD_NOT_WRITE_FILE,
    ECF_WRONG_CHUNK_NAME,
    ECF_FAILED,
};

// What every chunk-file operation answers: a code and the file or chunk name concerned.
struct TChunkFileError {
    TChunkFileErrorCode code = TChunkFileErrorCode::ECF_NONE;
    std::string additionalInfo;
};

// The translated text of the code, with " (additionalInfo)" when both are
// non-empty; empty for ECF_NONE.
std::string getErrorText(const TChunkFileError& error);

// The largest chunk, header included: the length field is read as a signed 32-bit number.
constexpr int64_t kMaxChunkLength = 0x7FFFFFFF;

} // namespace qv
