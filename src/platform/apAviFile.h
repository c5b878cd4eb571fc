#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/apAviCompressOptions.h"

namespace qv {

// The result codes of the AVI layer; 0 is success.
constexpr uint32_t AVIERR_OK = 0;
constexpr uint32_t AVIERR_UNSUPPORTED = 0x80044065;
constexpr uint32_t AVIERR_BADFORMAT = 0x80044066;
constexpr uint32_t AVIERR_MEMORY = 0x80044067;
constexpr uint32_t AVIERR_INTERNAL = 0x80044068;
constexpr uint32_t AVIERR_BADFLAGS = 0x80044069;
constexpr uint32_t AVIERR_BADPARAM = 0x8004406A;
constexpr uint32_t AVIERR_BADSIZE = 0x8004406B;
constexpr uint32_t AVIERR_BADHANDLE = 0x8004406C;
constexpr uint32_t AVIERR_FILEREAD = 0x8004406D;
constexpr uint32_t AVIERR_FILEWRITE = 0x8004406E;
constexpr uint32_t AVIERR_FILEOPEN = 0x8004406F;
constexpr uint32_t AVIERR_COMPRESSOR = 0x80044070;
constexpr uint32_t AVIERR_NOCOMPRESSOR = 0x80044071;
constexpr uint32_t AVIERR_READONLY = 0x80044072;
constexpr uint32_t AVIERR_NODATA = 0x80044073;
constexpr uint32_t AVIERR_BUFFERTOOSMALL = 0x80044074;
constexpr uint32_t AVIERR_CANTCOMPRESS = 0x80044075;
constexpr uint32_t AVIERR_USERABORT = 0x800440C6;
constexpr uint32_t AVIERR_ERROR = 0x800440C7;

// What the header of an AVI file tells about its first video stream.
struct TAviFileInfo {
    int32_t width = 0;
    int32_t height = 0;
    // Frames of the video stream.
    int64_t frameCount = 0;
    // Frames per second as rate / scale.
    int64_t rate = 0;
    int64_t scale = 0;
    int64_t suggestedBufferSize = 0;
};

// One decompressed frame as a device-independent picture: 8 (with its colour
// table), 16 (5-5-5 bits) or 24 bits (blue, green, red) per pixel, rows
// bottom-up, each row padded to a multiple of 4 bytes.
struct TAviPicture {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitCount = 0;
    // Used entries of colors (8 bits only).
    int32_t usedColors = 0;
    // Blue, green, red, reserved.
    std::array<std::array<uint8_t, 4>, 256> colors{};
    std::vector<uint8_t> bits;

    int32_t rowBytes() const { return int32_t((int64_t(width) * bitCount + 31) / 32 * 4); }
};

// Reads the first video stream of an AVI file frame by frame. The file is
// hostile: it is read only as an AVI (no other container is probed), only
// from the named regular file, with the header's sizes checked before any
// frame is allocated; decoding stops with an error rather than allocate a
// frame larger than the header says.
class TAviFileReader {
public:
    // Sides and pixel count a stream may declare.
    static constexpr int32_t kMaxSide = 32768;
    static constexpr int64_t kMaxPixels = int64_t(1) << 28;

    TAviFileReader();
    ~TAviFileReader();
    TAviFileReader(const TAviFileReader&) = delete;
    TAviFileReader& operator=(const TAviFileReader&) = delete;

    // Opens the file and finds its first video stream: AVIERR_FILEOPEN when
    // the file cannot be opened or is no AVI, AVIERR_NODATA without a video
    // stream, AVIERR_BADSIZE for a frame size outside the limits.
    uint32_t open(const std::string& fileName);
    const TAviFileInfo& getInfo() const { return FInfo; }
    // Prepares decompression: AVIERR_NOCOMPRESSOR when the stream's format
    // has no decoder here.
    uint32_t openDecoder();
    // The next frame of the stream: AVIERR_NODATA after the last one,
    // AVIERR_FILEREAD or AVIERR_BADFORMAT when it cannot be had,
    // AVIERR_USERABORT when the abort test asked to stop.
    uint32_t readFrame(TAviPicture& picture);
    // Asked while the file is read; true stops reading.
    void setAbortTest(std::function<bool()> test);

    struct TState;

private:
    std::unique_ptr<TState> FState;
    TAviFileInfo FInfo;
};

// A compressor that can write AVI frames here.
struct TAviCompressor {
    uint32_t fccHandler = 0;
    std::string name;
    bool lossless = false;
    bool hasQuality = false;
    bool hasKeyFrames = false;
};

// The compressors of the linked libraries, uncompressed full frames first.
const std::vector<TAviCompressor>& availableAviCompressors();
// The compressor of the options' code, null when there is none here.
const TAviCompressor* findAviCompressor(uint32_t fccHandler);

// Writes one video stream of width x height frames at rate / scale frames
// per second into
// a new AVI file. Nothing reaches the named file until finish() succeeds:
// the frames go to a temporary file beside it that replaces it at the end,
// so a failed or abandoned write leaves an earlier file as it was.
class TAviFileWriter {
public:
    TAviFileWriter();
    ~TAviFileWriter();
    TAviFileWriter(const TAviFileWriter&) = delete;
    TAviFileWriter& operator=(const TAviFileWriter&) = delete;

    // AVIERR_NOCOMPRESSOR for a compressor that is not here, AVIERR_FILEOPEN
    // when the file cannot be created, AVIERR_COMPRESSOR when the compressor
    // refuses the size.
    uint32_t create(const std::string& fileName, int32_t width, int32_t height, int32_t rate, int32_t scale,
                    const TAVICompressOptions& options);
    // One frame from a 24-bit picture (blue, green, red; rows bottom-up, each
    // rowBytes long) as the next sample of the stream.
    uint32_t writeFrame(const uint8_t* bits, int32_t rowBytes);
    // Ends the stream and replaces the file; AVIERR_FILEWRITE on failure.
    uint32_t finish();
    int64_t getWrittenFrames() const;

    struct TState;

private:
    std::unique_ptr<TState> FState;
};

} // namespace qv
