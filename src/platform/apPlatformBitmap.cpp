/*
 * Holds a bitmap's format, size and row-padded pixel storage. Every change of format or size goes
 * through allocate, which builds new zero-filled storage. The old storage is replaced only when
 * that succeeds, so a failure leaves format, size and pixels as they were. Scanline access
 * computes row offsets from the stored row byte size.
 */
#include "platform/apPlatformBitmap.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace qv {

namespace {

bool isTrueColour(TPixelFormat format) {
    return format == TPixelFormat::pfDevice || format == TPixelFormat::pf24bit ||
           format == TPixelFormat::pf32bit;
}

} // namespace

// pfDevice counts as 32 bits, like pf32bit; the trailing return covers a value outside the
// enumerators.
int32_t TPlatformBitmap::bitsPerPixel(TPixelFormat format) {
    switch (format) {
    case TPixelFormat::pf1bit:
        return 1;
    case TPixelFormat::pf4bit:
        return 4;
    case TPixelFormat::pf8bit:
        return 8;
    case TPixelFormat::pf24bit:
        return 24;
    case TPixelFormat::pfDevice:
    case TPixelFormat::pf32bit:
        return 32;
    }
    return 32;
}

// Rounds the bit count up to whole 32-bit words. Example: width 10 at 24 bits gives (240 + 31) /
// 32 * 4 = 32 bytes, and width 1 at 1 bit gives 4.
int64_t TPlatformBitmap::rowBytesFor(TPixelFormat format, int32_t width) {
    return (static_cast<int64_t>(width) * bitsPerPixel(format) + 31) / 32 * 4;
}

bool TPlatformBitmap::allocate(TPixelFormat format, int32_t width, int32_t height,
                               std::vector<uint8_t>& pixels, int32_t& rowBytes) const {
    if (width < 0 || height < 0) return false;
    const int64_t row = rowBytesFor(format, width);
    // Row size and height each fit in 32 bits, so their product cannot overflow 64 bits; max_size
    // then bounds what the vector can hold.
    if (row > std::numeric_limits<int32_t>::max()) return false;
    const int64_t total = row * height;
    if (static_cast<uint64_t>(total) > pixels.max_size()) return false;
    // An allocation failure is reported as false instead of escaping.
    try {
        pixels.assign(static_cast<size_t>(total), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    rowBytes = static_cast<int32_t>(row);
    return true;
}

bool TPlatformBitmap::setPixelFormat(TPixelFormat format) {
    if (format == FPixelFormat) return true;
    std::vector<uint8_t> pixels;
    int32_t rowBytes = 0;
    if (!allocate(format, FWidth, FHeight, pixels, rowBytes)) return false;
    // For true-colour to true-colour changes, only blue, green and red are copied per pixel. A
    // fourth byte in the new format stays 0 from the zero fill.
    if (isTrueColour(format) && isTrueColour(FPixelFormat)) {
        const int32_t fromStep = bitsPerPixel(FPixelFormat) / 8;
        const int32_t toStep = bitsPerPixel(format) / 8;
        for (int32_t y = 0; y < FHeight; ++y) {
            const uint8_t* from = FPixels.data() + static_cast<size_t>(y) * FRowByteSize;
            uint8_t* to = pixels.data() + static_cast<size_t>(y) * rowBytes;
            for (int32_t x = 0; x < FWidth; ++x)
                std::memcpy(to + x * toStep, from + x * fromStep, 3);
        }
    }
    FPixels = std::move(pixels);
    FRowByteSize = rowBytes;
    FPixelFormat = format;
    return true;
}

bool TPlatformBitmap::setSize(int32_t width, int32_t height) {
    if (width == FWidth && height == FHeight) return true;
    std::vector<uint8_t> pixels;
    int32_t rowBytes = 0;
    if (!allocate(FPixelFormat, width, height, pixels, rowBytes)) return false;
    FPixels = std::move(pixels);
    FRowByteSize = rowBytes;
    FWidth = width;
    FHeight = height;
    return true;
}

uint8_t* TPlatformBitmap::getScanline(int32_t y) {
    // A zero-width bitmap has no storage, so no row pointer is given even for an in-range y.
    if (y < 0 || y >= FHeight || FPixels.empty()) return nullptr;
    return FPixels.data() + static_cast<size_t>(y) * FRowByteSize;
}

const uint8_t* TPlatformBitmap::getScanline(int32_t y) const {
    if (y < 0 || y >= FHeight || FPixels.empty()) return nullptr;
    return FPixels.data() + static_cast<size_t>(y) * FRowByteSize;
}

void TPlatformBitmap::setPalette(const std::vector<TPaletteEntry>& palette) {
    // Entries past the 256th are dropped.
    FPalette.assign(palette.begin(), palette.begin() + std::min<size_t>(palette.size(), 256));
}

} // namespace qv
