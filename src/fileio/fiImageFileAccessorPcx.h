#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fileio/fiDecodedPicture.h"

namespace qv {

// 256-colour PCX pictures of version 5 ("pcx"): a 128-byte header, rows of
// one byte per pixel (run-length encoded or raw) and the palette in the last
// 768 bytes. Rows are decoded at the header's bytes per line, runs may pass
// from one row into the next, and the first width bytes of each row are the
// pixels. The alpha plane goes to "<name>.alpha.pcx". Every file is treated
// as hostile: cut or damaged data and sizes beyond the house limits end in
// an error text.
class TImageFileAccessorPcx : public TDecodingImageFileAccessor {
public:
    TImageFileAccessorPcx();

    void reset() override;
    std::string getFileInfo(const std::string& name) override;
    using TDecodingImageFileAccessor::getFileInfo;

    std::string getFileBoxDescription() const override;
    std::string getFileExtension() const override { return "pcx"; }
    std::string getFileTypeId() const override { return "pcx"; }
    bool isReadSupported() const override { return true; }
    bool isWriteSupported() const override { return true; }
    bool mustWritePlanesWithDifferentFiles(TPlaneTypeSet) override { return true; }
    bool mustReadPlanesWithDifferentFiles(TPlaneTypeSet) override { return true; }
    bool canLoadPalette() const override { return true; }

    bool isCompressed() const { return FCompressed; }
    int32_t getBytesPerLine() const { return FBytesPerLine; }

    // The run-length encoding of one row of pixels: runs of 1 to 63 equal
    // bytes as 192 + length and the byte; a lone byte below 192 as itself.
    static void encodeRow(const uint8_t* pixels, int32_t count, std::vector<uint8_t>& out);
    // The same into out, which has room for 2 * count bytes; returns the
    // bytes written.
    static size_t encodeRow(const uint8_t* pixels, int32_t count, uint8_t* out);

protected:
    std::string readPlanes(const std::string& fileName, TFramePlanes& framePlanes,
                           TPlaneTypeSet planeTypes) override;
    std::string writePlanes(const std::string& fileName, TFramePlanes& framePlanes,
                            TPlaneTypeSet planeTypes) override;

    bool FCompressed = false;
    int32_t FBytesPerLine = 0;
};

} // namespace qv
