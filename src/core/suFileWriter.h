#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace qv {

// A sequential writer of a byte stream. Every operation that fails answers
// false and keeps a text for getLatestErrorMessage.
class TFileWriter {
public:
    virtual ~TFileWriter() = default;
    virtual bool openFile(const std::filesystem::path& fileName, bool erase) = 0;
    virtual bool write(const void* data, int64_t size) = 0;
    virtual bool flush() = 0;
    virtual bool seek(int64_t offset) = 0;
    virtual bool seekToEnd() = 0;
    virtual int64_t getPosition() = 0;
    virtual std::string getLatestErrorMessage() = 0;
};

} // namespace qv
