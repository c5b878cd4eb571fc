#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace qv {

// Raised by the streams when a file cannot be opened, read, written or
// positioned; its message names the file and the system's reason.
class EStreamError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

// A byte stream with a 64-bit position. `read` and `write` move what they can
// and answer the byte count; `readBuffer` and `writeBuffer` raise
// EStreamError unless every byte was moved.
class TStream {
public:
    virtual ~TStream() = default;

    virtual int64_t read(void* buffer, int64_t count) = 0;
    virtual int64_t write(const void* buffer, int64_t count) = 0;
    // Answers the new position; raises EStreamError when it cannot be set.
    virtual int64_t seek(int64_t offset, TSeekOrigin origin) = 0;
    virtual int64_t getSize() = 0;

    int64_t getPosition() { return seek(0, TSeekOrigin::soCurrent); }
    void setPosition(int64_t position) { seek(position, TSeekOrigin::soBeginning); }
    void readBuffer(void* buffer, int64_t count);
    void writeBuffer(const void* buffer, int64_t count);
};

// How many of `count` bytes written at `position` into the file the file
// system takes; the rest fails as on a full disk. Stands in for a file system
// of limited size (tests of what a full temporary folder does); without one,
// the real file system answers.
using TFileWriteSpace =
    std::function<int64_t(const std::filesystem::path& fileName, int64_t position, int64_t count)>;
// Installs the stand-in for every file stream of the process; empty removes it.
void setFileWriteSpace(TFileWriteSpace space);

// A file opened as a stream; the file is closed when the stream is freed.
class TFileStream : public TStream {
public:
    enum class TMode {
        fmCreate,        // a new empty file, an existing one replaced; read and write
        fmOpenRead,      // an existing file, read only
        fmOpenWrite,     // an existing file, write only, at position 0
        fmOpenReadWrite, // an existing file, read and write, at position 0
    };

    // Raises EStreamError when the file cannot be opened or created.
    TFileStream(const std::filesystem::path& fileName, TMode mode);
    ~TFileStream() override;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    int64_t read(void* buffer, int64_t count) override;
    int64_t write(const void* buffer, int64_t count) override;
    int64_t seek(int64_t offset, TSeekOrigin origin) override;
    int64_t getSize() override;

    const std::filesystem::path& getFileName() const { return FFileName; }

private:
    int FHandle = -1;
    std::filesystem::path FFileName;
};

// A stream over a growing block of memory owned by the stream.
class TMemoryStream : public TStream {
public:
    int64_t read(void* buffer, int64_t count) override;
    int64_t write(const void* buffer, int64_t count) override;
    int64_t seek(int64_t offset, TSeekOrigin origin) override;
    int64_t getSize() override { return static_cast<int64_t>(FData.size()); }

    // Sets the size (new bytes are zero); the position is kept, cut to the size.
    void setSize(int64_t size);
    void clear();
    uint8_t* getMemory() { return FData.data(); }
    const uint8_t* getMemory() const { return FData.data(); }

private:
    std::vector<uint8_t> FData;
    int64_t FPosition = 0;
};

} // namespace qv
