#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fileio/fiDecodedPicture.h"

namespace qv {

class TGradientCollection;

// The pieces of the Amiga interchange file format that the picture and the
// animation readers share: big-endian numbers, chunk walking, the ByteRun1
// row codec and the decoding of an ILBM or PBM body. Everything works on
// bytes already in memory and checks every offset against their end.
namespace iff {

inline uint16_t readBe16(const uint8_t* p) {
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}
inline uint32_t readBe32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
void appendBe16(std::vector<uint8_t>& out, uint32_t value);
void appendBe32(std::vector<uint8_t>& out, uint32_t value);
void appendId(std::vector<uint8_t>& out, const char* id);

// One chunk inside a block of bytes: its id, where its data starts and how
// many of its bytes the block really holds (the declared length cut to the
// block's end), and where the next chunk starts (the declared length
// rounded up to even).
struct TChunk {
    char id[5] = {};
    int64_t dataOffset = 0;
    int64_t declaredLength = 0;
    int64_t availableLength = 0;
    int64_t nextOffset = 0;

    bool is(const char* name) const;
    bool isWhole() const { return availableLength == declaredLength; }
};

// The chunk whose header starts at offset, when the block [0, end) holds the
// whole 8-byte header.
bool readChunk(const std::vector<uint8_t>& bytes, int64_t offset, int64_t end, TChunk& chunk);

// The header fields that matter to the readers.
struct TBitmapHeader {
    int32_t width = 0;
    int32_t height = 0;
    int32_t planes = 0;
    int32_t masking = 0;
    int32_t compression = 0;
};
TBitmapHeader parseBitmapHeader(const uint8_t* bmhd20);

// The 256-entry colour table of a CMAP chunk's data: entries past the
// chunk's colours are black.
TRGBTable8 parseColorMap(const uint8_t* data, int64_t length);

// Decodes one row of n bytes of ByteRun1 data starting at at (advanced past
// what was used) into out: a control byte c of 0..127 copies c + 1 bytes, 129..255
// repeats the next byte 257 - c times, 128 does nothing. A run is consumed
// whole and what passes the row's end is dropped. False when the data ends
// before the row is complete.
bool decodeByteRun1Row(const uint8_t* data, int64_t size, int64_t& at, uint8_t* out, int64_t n);
// Appends the ByteRun1 encoding of n bytes: repeats of 2 to 128 equal
// bytes, literals of 1 to 128 bytes; nothing crosses the row's end.
void encodeByteRun1Row(const uint8_t* row, int64_t n, std::vector<uint8_t>& out);

// Bytes of one plane row of an interleaved bitmap of that width.
inline int64_t planeRowBytes(int64_t width) {
    return ((width + 15) / 16) * 2;
}
// Bytes of one chunky ("PBM ") row: the width padded to an even count.
inline int64_t chunkyRowBytes(int64_t width) {
    return (width + 1) & ~int64_t(1);
}

// Decodes a whole body into width x height indexes: interleaved plane rows
// (plane 0 the lowest bit, a mask plane row after the colour planes when
// masking is 1) or chunky rows; compression 1 is ByteRun1, 0 raw. Sizes
// are checked before anything is allocated. Returns false when the data
// is cut short or could not be held.
bool decodeBody(const uint8_t* data, int64_t size, const TBitmapHeader& header, bool chunky,
                std::vector<uint8_t>& indexes);

// Colour-cycling ranges (CRNG chunks, 8 bytes each).
struct TColorRange {
    int32_t rate = 0;
    bool active = false;
    int32_t low = 0;
    int32_t high = 0;
};
TColorRange parseColorRange(const uint8_t* crng8);
void appendColorRange(std::vector<uint8_t>& out, const TColorRange& range);

// The gradient speed of a cycling rate and back: 16384 is 60 steps a
// second, one speed step 273 rate units.
inline int32_t speedFromRate(int32_t rate) {
    return rate / 273;
}
int32_t rateFromSpeed(int32_t speed);

} // namespace iff

// Deluxe Paint pictures ("lbm"): a "FORM" of form type "PBM " (one byte per
// pixel) or "ILBM" (interleaved bit planes, 1 to 8 of them) with its bitmap
// header, colour map, colour-cycling ranges and body. Both form types are
// read; this class writes "PBM ". The ranges become range gradients of the
// bound project's plane and are written back from them. The alpha plane
// goes to "<name>.alpha.lbm". Files are treated as hostile: a cut or damaged
// file ends in an error text and changes nothing.
class TImageFileAccessorLbm : public TDecodingImageFileAccessor {
public:
    // At most this many ranges become gradients (the gradient windows hold
    // no more).
    static constexpr int32_t kMaxColorRanges = 64;

    TImageFileAccessorLbm();

    std::string getFileInfo(const std::string& name) override;
    using TDecodingImageFileAccessor::getFileInfo;

    std::string getFileBoxDescription() const override;
    std::string getFileExtension() const override { return "lbm"; }
    std::string getFileTypeId() const override { return "lbm"; }
    bool isReadSupported() const override { return true; }
    bool isWriteSupported() const override { return true; }
    bool mustWritePlanesWithDifferentFiles(TPlaneTypeSet) override { return true; }
    bool mustReadPlanesWithDifferentFiles(TPlaneTypeSet) override { return true; }
    bool canLoadPalette() const override { return true; }
    // The form type that writePlanes writes.
    virtual std::string getFormSubType() const { return "PBM "; }

    // What the last getFileInfo read.
    const std::string& getSubType() const { return FSubType; }
    bool isCompressed() const { return FCompressed; }
    bool hasMaskBitplane() const { return FMaskBitplane; }

protected:
    std::string readPlanes(const std::string& fileName, TFramePlanes& framePlanes,
                           TPlaneTypeSet planeTypes) override;
    std::string writePlanes(const std::string& fileName, TFramePlanes& framePlanes,
                            TPlaneTypeSet planeTypes) override;

private:
    std::string FSubType;
    bool FCompressed = false;
    bool FMaskBitplane = false;

    // The gradients of the bound project for the plane; null without one.
    TGradientCollection* gradientsFor(TPlaneTypeSet planeTypes) const;
};

// Amiga IFF pictures ("iff"): the same reader, written as "ILBM" with eight
// planes.
class TImageFileAccessorIff : public TImageFileAccessorLbm {
public:
    std::string getFileBoxDescription() const override;
    std::string getFileExtension() const override { return "iff"; }
    std::string getFileTypeId() const override { return "iff"; }
    std::string getFormSubType() const override { return "ILBM"; }
};

} // namespace qv
