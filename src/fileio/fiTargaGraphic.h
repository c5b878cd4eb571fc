#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/apGlobalDefinitions.h"
#include "fileio/fiDecodedPicture.h"
#include "platform/apPlatformBitmap.h"

namespace qv {


// A colour conversion the colour manager cannot make; its message is the
// error text of the load.
class EColorConversionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Colour schemes of the source and target side of a conversion.
enum class TColorScheme {
    csUnknown,
    csIndexed,
    csG,
    csGA,
    csRGB,
    csRGBA,
    csBGR,
    csBGRA,
    csCMY,
    csCMYK,
    csCIELab,
    csYCbCr,
    csPhotoYCC
};

// The part of a colour manager that the TGA codec uses: it checks the
// sample layout of the source and target side, chooses the bitmap's pixel
// format and builds palettes. No gamma and no YCbCr.
class TColorManager {
public:
    // Samples per pixel outside 1..4 and bits per sample outside 1..16 raise
    // EColorConversionError.
    void setSourceBitsPerSample(int32_t bits);
    void setTargetBitsPerSample(int32_t bits);
    void setSourceSamplesPerPixel(int32_t samples);
    void setTargetSamplesPerPixel(int32_t samples);
    void setSourceColorScheme(TColorScheme scheme) { FSourceScheme = scheme; }
    void setTargetColorScheme(TColorScheme scheme) { FTargetScheme = scheme; }
    TColorScheme getSourceColorScheme() const { return FSourceScheme; }
    // The bitmap format that holds the target side; 15-bit colour is held
    // in 24 bits.
    TPixelFormat getTargetPixelFormat() const;
    // 2^min(bits x samples, 8) gray steps spread over 0..255.
    TRGBTable8 createGrayscalePalette() const;
    // Entries of blue, green, red (and a fourth byte, ignored) triples or
    // quads; at most 256.
    static TRGBTable8 createColorPalette(const uint8_t* data, int32_t entryBytes, int32_t colorCount);
    [[noreturn]] static void error(const std::string& message);

private:
    static void checkBitsPerSample(int32_t bits);
    static void checkSamplesPerPixel(int32_t samples);

    int32_t FSourceBPS = 8;
    int32_t FTargetBPS = 8;
    int32_t FSourceSPP = 3;
    int32_t FTargetSPP = 3;
    TColorScheme FSourceScheme = TColorScheme::csRGB;
    TColorScheme FTargetScheme = TColorScheme::csBGR;
};

// The 18-byte header of a TGA file.
struct TTargaHeader {
    static constexpr size_t kSize = 18;
    uint8_t idLength = 0;
    uint8_t colorMapType = 0;
    uint8_t imageType = 0;
    uint16_t colorMapFirst = 0;
    uint16_t colorMapLength = 0;
    uint8_t colorMapEntrySize = 0;
    uint16_t xOrigin = 0;
    uint16_t yOrigin = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t pixelDepth = 0;
    uint8_t descriptor = 0;

    static TTargaHeader parse(const uint8_t* bytes);
    void appendTo(std::vector<uint8_t>& out) const;
    // Types 1, 2, 3 (colour-mapped, true colour, gray) and 9, 10, 11 (the
    // same run-length encoded).
    bool isKnownImageType() const;
    bool isRunLengthEncoded() const { return imageType >= 9; }
    // Bit 5 of the descriptor: the first stored row is the top row.
    bool isTopDown() const { return (descriptor & 0x20) != 0; }
};

// The run-length packets of TGA pixel data: a header byte, count = (header
// & 0x7F) + 1; bit 7 set: one pixel repeated, clear: count pixels.
class TTargaRLEDecoder {
public:
    // Bits per pixel: 8, 15, 16, 24 or 32.
    explicit TTargaRLEDecoder(uint32_t colorDepth);
    // Decodes count pixels into dest from the packets at source (advanced
    // past what was used, never beyond sourceEnd). A packet that reaches
    // past count keeps its rest for the next call, so packets may span
    // rows. False when the data ends first.
    bool decode(const uint8_t*& source, const uint8_t* sourceEnd, uint8_t* dest, uint32_t count);
    // Appends the packets of count pixels: a run of two or more equal
    // pixels as a run packet, the pixels before it as a raw packet, at most
    // 128 pixels each.
    void encode(const uint8_t* source, uint32_t count, std::vector<uint8_t>& dest) const;
    // The same into dest, which has room for encodeBound(count) bytes;
    // returns the bytes written.
    size_t encode(const uint8_t* source, uint32_t count, uint8_t* dest) const;
    // The most bytes the packets of count pixels take.
    size_t encodeBound(uint32_t count) const { return size_t(count) * (FPixelBytes + 1); }
    uint32_t getPixelBytes() const { return FPixelBytes; }

private:
    uint32_t FColorDepth;
    uint32_t FPixelBytes;
    // The rest of the last packet: pixels still to come, and the repeated
    // pixel of a run packet.
    uint32_t FPendingCount = 0;
    bool FPendingRun = false;
    uint8_t FPendingPixel[4] = {};
};

// Reads and writes TGA files held in memory.
class TTargaGraphic {
public:
    // Decodes the file into the picture: 8-bit pictures as indexes with the
    // colour map (placed from its first index) or a gray ramp, others as
    // true colour (32 bits with alpha). The error text is empty on success.
    static std::string load(TByteBlock file, TDecodedPicture& picture);
    // Writes a file of the pixels (rows top first, one after the other;
    // pixelBytes 1 with the palette, or 4: blue, green, red, alpha),
    // run-length encoded when asked. Raw pixels go from where they lie.
    static void save(TFileByteSink& sink, int32_t width, int32_t height, int32_t pixelBytes,
                     const uint8_t* pixels, const TRGBTable8* palette, bool compressed);
};

} // namespace qv
