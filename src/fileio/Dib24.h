#pragma once

#include <cstdint>
#include <vector>

namespace qv {

// A 24-bit device-independent picture in one block: the 40-byte bitmap
// header, then from byte 44 on the rows, bottom row first, each row
// width-rounded-up-to-4 pixels of blue, green and red.
class TDIB24 {
public:
    static constexpr int32_t kHeaderSize = 40;
    static constexpr int32_t kPixelOffset = 44;

    // A 16 x 16 picture.
    TDIB24();

    // True when the picture has (or now has) that size; false, with the
    // picture as it was, when the block cannot be had. A new block is
    // zero-filled, so the padding columns of each row are black.
    bool Resize(int32_t width, int32_t height);
    // Stored row y; row 0 is the bottom row of the picture. Null outside.
    uint8_t* ScanLine(int32_t y);
    const uint8_t* ScanLine(int32_t y) const;

    bool isValid() const { return FIsValid; }
    int32_t getWidth() const { return FOWidth; }
    int32_t getHeight() const { return FHeight; }
    // Pixels of a stored row (the width rounded up to a multiple of 4).
    int32_t getStoredWidth() const { return FWidth; }
    int32_t getRowBytes() const { return FWidth * 3; }
    int64_t getImageSize() const { return int64_t(FWidth) * 3 * FHeight; }
    // The 40 header bytes.
    const uint8_t* getBitmapInfo() const { return FBmp.data(); }

private:
    std::vector<uint8_t> FBmp;
    int32_t FWidth = 0;
    int32_t FHeight = 0;
    int32_t FOWidth = 0;
    bool FIsValid = false;
};

} // namespace qv
