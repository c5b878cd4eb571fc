#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

namespace qv {

class TMemoryStream;

// A binary file read through a 2 MiB read buffer, so that format readers can
// read small pieces cheaply. Writes go straight to the file. Nothing raises:
// a failed step leaves a system error code that `hasError` reports once.
// Positions and sizes are 64-bit.
class TFile {
public:
    static constexpr int64_t kReadBufferSize = 2 * 1024 * 1024;

    TFile();
    ~TFile();
    TFile(const TFile&) = delete;
    TFile& operator=(const TFile&) = delete;

    // Binds the name and opens the file for reading.
    void assignName(const std::filesystem::path& Name);
    // Binds the name and opens the file for reading only when it is a
    // regular file (a pipe or device could block or never end); the test is
    // made on the opened file, so no other file can take the name's place in
    // between. Anything else leaves the file closed with an error.
    void assignRegularFile(const std::filesystem::path& Name);
    // Opens the bound file read-only at position 0.
    void reset();
    // Creates or truncates the bound file and opens it for reading and writing.
    void rewrite();

    // Reads up to numberOfBytesToRead bytes. A request that runs past the end
    // delivers what is there and sets the end-of-file state; later reads then
    // deliver nothing until a seek or reset.
    void read(void* p, int64_t numberOfBytesToRead, int64_t& bytesActuallyRead);
    void write(const void* p, int64_t l, int64_t& ret);
    // Writes the whole stream from its start in pieces of at most 2 MiB; false
    // when a piece was not written completely.
    bool write(TMemoryStream& memoryStream);

    void seek(int64_t pos);
    void jump(int64_t offset);
    int64_t getPosition();
    // The file size, cached until the next write; -1 when it cannot be had.
    int64_t size();
    bool isEndOfFile() const { return endOfFileReached; }

    // Whether the last failed step left an error code; asking clears it.
    bool hasError();
    // That code (an errno value, 0 for none), left as it is.
    int getLastErrorCode() const { return lastError; }
    void close();
    // Closes the file and deletes the file of the bound name.
    void erase();

private:
    int fileHandle = -1;
    int64_t fileSize = -1;
    std::filesystem::path FFileName;
    bool endOfFileReached = false;
    int64_t indexInReadBuffer = -1;
    int64_t readBufferContentSize = 0;
    int64_t readBufferFilePosition = -1;
    // Made at the first read.
    std::unique_ptr<uint8_t[]> readBuffer;
    int64_t readBufferCapacity = 0;
    int lastError = 0;

    void open(int flags);
    void emptyBuffer();
    bool hasBuffer() const { return readBufferFilePosition >= 0 && indexInReadBuffer >= 0; }
};

} // namespace qv
