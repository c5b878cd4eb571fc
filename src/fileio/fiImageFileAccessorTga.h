#pragma once

#include <cstdint>
#include <string>

#include "fileio/fiDecodedPicture.h"
#include "fileio/fiTargaGraphic.h"

namespace qv {

// Truevision TGA pictures, indexed ("tga"): reads colour-mapped, true-colour
// and gray pictures, raw or run-length encoded (types 1, 2, 3, 9, 10, 11),
// of 8, 15, 16, 24 and 32 bits in both row orders; true colour is reduced
// through the quantiser or to "<name>.pal", 32-bit alpha fills the alpha
// plane. Writes the indexed plane as an 8-bit colour-mapped file (run-length
// encoded when the TgaCompressed preference is on), the alpha plane in
// "<name>.alpha.tga". Every file is treated as hostile.
class TImageFileAccessorTga : public TDecodingImageFileAccessor {
public:
    TImageFileAccessorTga();

    void reset() override;
    std::string getFileInfo(const std::string& name) override;
    using TDecodingImageFileAccessor::getFileInfo;

    std::string getFileBoxDescription() const override;
    std::string getFileExtension() const override { return "tga"; }
    std::string getFileTypeId() const override { return "tga"; }
    bool isReadSupported() const override { return true; }
    bool isWriteSupported() const override { return true; }
    bool mustWritePlanesWithDifferentFiles(TPlaneTypeSet) override { return true; }
    bool mustReadPlanesWithDifferentFiles(TPlaneTypeSet) override { return alphaPlaneFileExists(); }
    bool canLoadPalette() const override { return true; }

    // The header read by the last getFileInfo.
    const TTargaHeader& getTgaHeader() const { return TGAHeader; }

protected:
    std::string readPlanes(const std::string& fileName, TFramePlanes& framePlanes,
                           TPlaneTypeSet planeTypes) override;
    std::string writePlanes(const std::string& fileName, TFramePlanes& framePlanes,
                            TPlaneTypeSet planeTypes) override;

    TTargaHeader TGAHeader;
};

// TGA pictures of 32 bits ("tga24"): reads as "tga" does; writes the colours
// of the indexed plane with the alpha plane (or the transparent colour) as
// 32-bit pixels in one file.
class TImageFileAccessorTga24 : public TImageFileAccessorTga {
public:
    std::string getFileBoxDescription() const override;
    std::string getFileTypeId() const override { return "tga24"; }
    bool mustWritePlanesWithDifferentFiles(TPlaneTypeSet) override { return false; }

protected:
    std::string writePlanes(const std::string& fileName, TFramePlanes& framePlanes,
                            TPlaneTypeSet planeTypes) override;
};

} // namespace qv
