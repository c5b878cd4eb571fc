#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/apGlobalDefinitions.h"

namespace qv {

class TBaseBitmap;

// A picture taken from the system clipboard, decoded in whole before any
// frame is touched. Clipboard pictures come from other programs: every
// reader checks sizes against the data before it allocates or reads.
struct TClipboardPicture {
    int32_t width = 0;
    int32_t height = 0;
    // Indexed pictures: one palette index per pixel, top row first, the
    // palette (entries the picture does not give are black), the alpha level
    // of every entry (255 where none is given) and the transparent index the
    // picture marks (-1 none).
    bool indexed = false;
    std::vector<uint8_t> indexes;
    TRGBTable8 palette{};
    TByteArray8 paletteAlpha{};
    int32_t transparentIndex = -1;
    // True-colour pictures: blue, green, red and straight alpha per pixel,
    // top row first.
    std::vector<uint8_t> bgra;

    // Levels between transparent and opaque: the picture needs an alpha plane.
    bool hasPartialAlpha() const;
    // Some pixel is fully transparent.
    bool hasZeroAlpha() const;
};

// The sides a clipboard picture may have, and the most pixels it may hold.
inline constexpr int32_t kMaxClipboardPictureSide = 32768;
inline constexpr int64_t kMaxClipboardPicturePixels = int64_t(1) << 28;

// Reads a Windows bitmap: a whole BMP file ("BM" first) or a bare
// device-independent bitmap (info header first) of 1, 4, 8, 16, 24 or 32
// bits, uncompressed or with bit fields, bottom-up or top-down. Pictures of
// 1, 4 and 8 bits keep their indexes and palette, and the first palette entry
// whose fourth (reserved) byte is 1 is their transparent index. False for
// anything the header does not describe truthfully or the data does not hold.
bool readClipboardBitmap(const uint8_t* data, size_t size, TClipboardPicture& picture);

// A PNG file of the work bitmap as 32 bits with straight alpha; false when
// it cannot be made.
using TClipboardPngEncoder = bool (*)(const TBaseBitmap& bitmap, std::vector<uint8_t>& png);
// Reads a PNG file: palette and gray pictures of up to 8 bits keep their
// indexes, others become true colour. False for damaged data and pictures
// beyond the limits above.
using TClipboardPngDecoder = bool (*)(const uint8_t* data, size_t size, TClipboardPicture& picture);
// The PNG codec lives with the image formats, which install it at start.
void setClipboardPngCodec(TClipboardPngEncoder encoder, TClipboardPngDecoder decoder);
TClipboardPngEncoder getClipboardPngEncoder();
TClipboardPngDecoder getClipboardPngDecoder();

// A BMP file (file header, 40-byte info header, rows bottom-up) of the work
// bitmap as 32 bits with straight alpha in blue, green, red, alpha order;
// empty when the memory cannot be had.
std::vector<uint8_t> createClipboardBitmapFile(const TBaseBitmap& bitmap);

} // namespace qv
