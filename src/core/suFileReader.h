#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace qv {

// A sequential reader of a byte stream. Every operation that fails answers
// false and keeps a text for getLatestErrorMessage.
class TFileReader {
public:
    virtual ~TFileReader() = default;
    virtual bool openFile(const std::filesystem::path& fileName) = 0;
    virtual bool seek(int64_t offset) = 0;
    virtual bool skip(int64_t numBytes) = 0;
    virtual bool read(void* data, int64_t size) = 0;
    // True when the stream has ended after a whole item: no byte is left to
    // read. A stream that cannot tell answers false.
    virtual bool isAtEnd() = 0;
    virtual std::string getLatestErrorMessage() = 0;
};

} // namespace qv
