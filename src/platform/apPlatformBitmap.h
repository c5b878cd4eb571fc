#pragma once

#include "core/apColorTypes.h"

#include <cstdint>
#include <vector>

namespace qv {

// Pixel formats of a platform bitmap. pfDevice is the screen's own format,
// kept as 4 bytes per pixel (blue, green, red, unused) like pf32bit.
enum class TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf24bit, pf32bit };

// One palette entry of a platform bitmap.
struct TPaletteEntry {
    uint8_t peRed = 0;
    uint8_t peGreen = 0;
    uint8_t peBlue = 0;
    uint8_t peFlags = 0;
    friend bool operator==(const TPaletteEntry&, const TPaletteEntry&) = default;
};

// The bitmap of the window layer, used where pictures are exchanged with the
// platform (image files, the clipboard, icons). Rows are top-down, each padded
// to a multiple of 4 bytes: 1 bit per pixel (first pixel in the most
// significant bit), 4 bits (first pixel in the high nibble), 8-bit indexes,
// 24 bits (blue, green, red) or 32 bits (blue, green, red, alpha). A new
// bitmap is 0 x 0 in the device format.
class TPlatformBitmap {
public:
    TPlatformBitmap() = default;

    TPixelFormat getPixelFormat() const { return FPixelFormat; }
    // A change between the device, 24- and 32-bit formats keeps the colours
    // (alpha becomes 0); any other change zero-fills the pixels. False, with
    // the bitmap unchanged, when the memory cannot be had.
    bool setPixelFormat(TPixelFormat format);
    static int32_t bitsPerPixel(TPixelFormat format);

    int32_t getWidth() const { return FWidth; }
    int32_t getHeight() const { return FHeight; }
    // Unchanged size keeps the pixels; any other size zero-fills them. False,
    // with the bitmap unchanged, for a negative size or when the memory
    // cannot be had.
    bool setSize(int32_t width, int32_t height);
    // Bytes per row, a multiple of 4.
    int32_t getRowByteSize() const { return FRowByteSize; }
    // Row y; null outside 0 <= y < height.
    uint8_t* getScanline(int32_t y);
    const uint8_t* getScanline(int32_t y) const;

    // The palette of the indexed formats, at most 256 entries.
    const std::vector<TPaletteEntry>& getPalette() const { return FPalette; }
    void setPalette(const std::vector<TPaletteEntry>& palette);

    // A transparent bitmap shows no pixel of its transparent colour.
    bool getTransparent() const { return FTransparent; }
    void setTransparent(bool value) { FTransparent = value; }
    TColorRGB getTransparentColor() const { return FTransparentColor; }
    void setTransparentColor(TColorRGB value) { FTransparentColor = value; }

private:
    static int64_t rowBytesFor(TPixelFormat format, int32_t width);
    // Zero-filled storage for the format and size; false when it cannot be had.
    bool allocate(TPixelFormat format, int32_t width, int32_t height, std::vector<uint8_t>& pixels,
                  int32_t& rowBytes) const;

    TPixelFormat FPixelFormat = TPixelFormat::pfDevice;
    int32_t FWidth = 0;
    int32_t FHeight = 0;
    int32_t FRowByteSize = 0;
    std::vector<uint8_t> FPixels;
    std::vector<TPaletteEntry> FPalette;
    bool FTransparent = false;
    TColorRGB FTransparentColor;
};

} // namespace qv
