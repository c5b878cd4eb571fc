#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fileio/fiDecodedPicture.h"

namespace qv {

// Game Boy tile files ("gbcel", ".cel"): a tile library as a plain sequence
// of 8 x 8 tiles of one palette index per pixel, row by row, the tiles
// following the picture's tile grid left to right, then top to bottom. The
// palette lives in a 15-bit palette file "<name>.pal" beside it. A file
// reads as a picture one tile high. Offered only for tile libraries. Every
// file is treated as hostile: a file too short for the frame's tiles or of
// more tiles than a picture may hold ends in an error text.
class TImageFileAccessorCel : public TDecodingImageFileAccessor {
public:
    static constexpr int32_t kTileSide = 8;
    static constexpr int64_t kTileBytes = 64;

    TImageFileAccessorCel();

    std::string getFileInfo(const std::string& name) override;
    using TDecodingImageFileAccessor::getFileInfo;

    std::string getFileBoxDescription() const override;
    std::string getFileExtension() const override { return "cel"; }
    std::string getFileTypeId() const override { return "gbcel"; }
    bool isReadSupported() const override { return true; }
    bool isWriteSupported() const override { return true; }
    bool mustWritePlanesWithDifferentFiles(TPlaneTypeSet) override { return true; }
    bool mustReadPlanesWithDifferentFiles(TPlaneTypeSet) override { return true; }
    TImageFileUsage getImageFileUsage() const override { return {TImageFileUsageType::ifuTileLibrary}; }

    // The tiles of a width x height picture (indexes row by row) in file
    // order; columns and rows past the last whole tile are left out.
    static std::vector<uint8_t> tileBytes(const uint8_t* pixels, int32_t width, int32_t height);
    // The 15-bit palette file of the table: per entry a little-endian word
    // of red in bits 0-4, green in 5-9 and blue in 10-14.
    static std::vector<uint8_t> paletteFileBytes(const TRGBTable8& table);

protected:
    std::string readPlanes(const std::string& fileName, TFramePlanes& framePlanes,
                           TPlaneTypeSet planeTypes) override;
    std::string writePlanes(const std::string& fileName, TFramePlanes& framePlanes,
                            TPlaneTypeSet planeTypes) override;
};

} // namespace qv
