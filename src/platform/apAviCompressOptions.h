#pragma once

#include <cstdint>

namespace qv {

// How frames are compressed when an animation is written as an AVI video:
// the compressor by its four-character code and its settings. A project keeps
// the options of its last AVI save and stores them in its file.
struct TAVICompressOptions {
    // The compressor choice may set the key-frame interval and the data rate.
    static constexpr uint32_t kFlagKeyFrames = 0x4;
    static constexpr uint32_t kFlagDataRate = 0x2;
    static constexpr uint32_t kFlagValid = 0x8;

    uint32_t fccType = 0;
    // The compressor; 0 and "DIB " mean full frames (uncompressed).
    uint32_t fccHandler = 0;
    // Every n-th frame a key frame; 0 or below: the compressor's default.
    int32_t dwKeyFrameEvery = -1;
    // 0 (smallest) to 10000 (best); -1: the compressor's default.
    int32_t dwQuality = -1;
    int32_t dwBytesPerSecond = 0;
    uint32_t dwFlags = 14;
    int32_t dwInterleaveEvery = 1;

    bool operator==(const TAVICompressOptions&) const = default;
};

// The four-character code of four letters, the first in the lowest byte.
constexpr uint32_t aviFourCC(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 |
           uint32_t(uint8_t(d)) << 24;
}

} // namespace qv
