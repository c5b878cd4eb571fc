#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "fileio/fiDecodedPicture.h"

namespace qv {

// Dr. Halo CUT pictures ("cut"): a size header and run-length rows of palette
// indexes; the palette lives in a Dr. Halo palette file "<name>.pal" beside
// the picture (256 entries of three 16-bit values in 512-byte blocks that no
// entry crosses). Without that file the indexes are stretched over a gray
// ramp. Every file is treated as hostile: cut or damaged data and sizes
// beyond the house limits end in an error text.
class TImageFileAccessorCut : public TDecodingImageFileAccessor {
public:
    static constexpr int64_t kPaletteHeaderSize = 40;
    static constexpr int64_t kPaletteBlockSize = 512;

    TImageFileAccessorCut();

    std::string getFileInfo(const std::string& name) override;
    using TDecodingImageFileAccessor::getFileInfo;

    std::string getFileBoxDescription() const override;
    std::string getFileExtension() const override { return "cut"; }
    std::string getFileTypeId() const override { return "cut"; }
    bool isReadSupported() const override { return true; }
    bool isWriteSupported() const override { return true; }
    bool mustWritePlanesWithDifferentFiles(TPlaneTypeSet) override { return true; }
    bool mustReadPlanesWithDifferentFiles(TPlaneTypeSet) override { return true; }
    TImageFileUsage getImageFileUsage() const override {
        return {TImageFileUsageType::ifuIcon, TImageFileUsageType::ifuFont, TImageFileUsageType::ifuAnimationFrame};
    }

    // The runs of one row: repeats of 2..127 equal pixels as 128 + count and
    // the value, other pixels as literals of up to 127 (count, pixels), and
    // the closing 0 byte.
    static void encodeRow(const uint8_t* pixels, int32_t count, std::vector<uint8_t>& out);
    // The bytes of a Dr. Halo palette file of the table.
    static std::vector<uint8_t> paletteFileBytes(const TRGBTable8& table);

    // The header of the palette file last read.
    const std::array<uint8_t, 40>& getPalHeader() const { return FPalHeader; }

protected:
    std::array<uint8_t, 40> FPalHeader{};

    std::string readPlanes(const std::string& fileName, TFramePlanes& framePlanes,
                           TPlaneTypeSet planeTypes) override;
    std::string writePlanes(const std::string& fileName, TFramePlanes& framePlanes,
                            TPlaneTypeSet planeTypes) override;
};

} // namespace qv
