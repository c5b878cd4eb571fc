/*
 * Keeps a 24-bit picture as one byte block: a bitmap header followed by pixel rows padded to a
 * multiple of 4 pixels, with row pointers handed out into that block.
 */
#include "fileio/Dib24.h"

#include <cstddef>
#include <cstdint>
#include <new>

namespace qv {

namespace dib24Detail {

void putLe32(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        at[i] = uint8_t(value >> (8 * i));
}

} // namespace dib24Detail

TDIB24::TDIB24() {
    Resize(16, 16);
}

bool TDIB24::Resize(int32_t width, int32_t height) {
    if (FIsValid && width == FOWidth && height == FHeight) return true;
    if (width < 1 || height < 1) return false;
    // Rounds the width up to a multiple of 4 pixels. For example, width 5 is stored as 8 pixels,
    // which is 24 bytes per row.
    const int64_t storedWidth = (int64_t(width) + 3) & ~int64_t(3);
    const int64_t bytes = storedWidth * 3 * height + kPixelOffset;
    // The header stores sizes as 32-bit fields, so a larger total is refused.
    if (bytes > int64_t(UINT32_MAX)) return false;
    std::vector<uint8_t> block;
    try {
        block.assign(size_t(bytes), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Members change only after the allocation has succeeded, so a refused size leaves the old
    // picture whole.
    FBmp = std::move(block);
    FOWidth = width;
    FWidth = int32_t(storedWidth);
    FHeight = height;
    FIsValid = true;
    using dib24Detail::putLe32;
    uint8_t* header = FBmp.data();
    putLe32(header, kHeaderSize);
    // The header keeps the visible width, not the padded stored width.
    putLe32(header + 4, uint32_t(width));
    putLe32(header + 8, uint32_t(height));
    header[12] = 1;  // planes
    header[14] = 24; // bits per pixel
    // The image size field counts the padded rows.
    putLe32(header + 20, uint32_t(storedWidth * 3 * height));
    return true;
}

uint8_t* TDIB24::ScanLine(int32_t y) {
    if (!FIsValid || y < 0 || y >= FHeight) return nullptr;
    return FBmp.data() + kPixelOffset + size_t(y) * size_t(getRowBytes());
}

const uint8_t* TDIB24::ScanLine(int32_t y) const {
    return const_cast<TDIB24*>(this)->ScanLine(y);
}

} // namespace qv
