#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "fileio/fiDecodedPicture.h"

namespace qv {

// What the headers of a BMP file say, as far as the reader needs it.
struct TBmpFileInfo {
    uint32_t headerSize = 0;
    int32_t width = 0;
    // The height made positive; topDown when the file gave it negative.
    int32_t height = 0;
    bool topDown = false;
    int32_t bitCount = 0;
    uint32_t compression = 0;
    // Palette entries the file holds (at most 256), and where the pixels start.
    int32_t paletteCount = 0;
    int64_t pixelDataOffset = 0;
    // Red, green, blue and alpha masks of 16- and 32-bit pictures.
    std::array<uint32_t, 4> masks{};
};

// Windows bitmaps, indexed ("bmp"): reads files of 1, 4, 8, 16, 24 and 32
// bits with the 12-byte core header or the 40-, 108- and 124-byte headers,
// uncompressed, with bit fields (an alpha mask honoured) or run-length
// encoded (RLE4, RLE8), stored bottom-up or top-down; true-colour files are
// reduced through the quantiser or to "<name>.pal". Writes the indexed plane
// as an 8-bit file (1 or 4 bits when the least colour depth is asked for),
// the alpha plane in "<name>.alpha.bmp". Every file is treated as hostile:
// cut or damaged data and sizes beyond the house limits end in an error text.
class TImageFileAccessorBmp : public TDecodingImageFileAccessor {
public:
    // Compression values of the info header.
    static constexpr uint32_t kBiRgb = 0;
    static constexpr uint32_t kBiRle8 = 1;
    static constexpr uint32_t kBiRle4 = 2;
    static constexpr uint32_t kBiBitFields = 3;

    TImageFileAccessorBmp();

    void reset() override;
    std::string getFileInfo(const std::string& name) override;
    using TDecodingImageFileAccessor::getFileInfo;

    std::string getFileBoxDescription() const override;
    std::string getFileExtension() const override { return "bmp"; }
    std::string getFileTypeId() const override { return "bmp"; }
    bool isReadSupported() const override { return true; }
    bool isWriteSupported() const override { return true; }
    bool mustWritePlanesWithDifferentFiles(TPlaneTypeSet) override { return true; }
    bool mustReadPlanesWithDifferentFiles(TPlaneTypeSet) override { return alphaPlaneFileExists(); }
    bool canLoadPalette() const override { return true; }

    // The headers read by the last getFileInfo.
    const TBmpFileInfo& getBmpFileInfo() const { return FInfo; }
    bool isBmpTopDown() const { return FBmpIsTopDown; }

protected:
    std::string readPlanes(const std::string& fileName, TFramePlanes& framePlanes,
                           TPlaneTypeSet planeTypes) override;
    std::string writePlanes(const std::string& fileName, TFramePlanes& framePlanes,
                            TPlaneTypeSet planeTypes) override;

    TBmpFileInfo FInfo;
    bool FBmpIsTopDown = false;
};

// Windows bitmaps of 24 and 32 bits ("bmp24"): reads as "bmp" does; writes
// the colours of the indexed plane as 24 bits, or as 32 bits with the alpha
// plane (or the transparent colour) inside the file, and flattened 32-bit
// pictures.
class TImageFileAccessorBmp24 : public TImageFileAccessorBmp {
public:
    std::string getFileBoxDescription() const override;
    std::string getFileTypeId() const override { return "bmp24"; }
    bool isWriteTrueColorSupported() const override { return true; }
    bool mustWritePlanesWithDifferentFiles(TPlaneTypeSet) override { return false; }
    std::string writeImageTrueColor(const TBaseBitmap& bmp, const std::string& layerIdentifier) override;

protected:
    std::string writePlanes(const std::string& fileName, TFramePlanes& framePlanes,
                            TPlaneTypeSet planeTypes) override;
};

} // namespace qv
