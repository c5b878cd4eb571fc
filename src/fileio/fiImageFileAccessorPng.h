#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fileio/fiImageFileAccessor.h"

namespace qv {

class TBaseBitmap;
struct TClipboardPicture;

// The clipboard's PNG pictures: the work bitmap as 32 bits with straight
// alpha, and any PNG read from memory under the same hostile-input rules as
// files (palette and gray pictures of up to 8 bits keep their indexes).
bool encodeClipboardPng(const TBaseBitmap& bitmap, std::vector<uint8_t>& png);
bool decodeClipboardPng(const uint8_t* data, size_t size, TClipboardPicture& picture);

// PNG images through libpng. "png" reads every PNG: palette and grey
// pictures of up to 8 bits per pixel load as they are, true-colour ones
// (24/32 bits, 16-bit grey, grey with alpha) are reduced through the
// quantiser; it writes palette PNGs, with the alpha plane in
// "<name>.alpha.png". Every file is treated as hostile: damaged or truncated
// data, sizes beyond the limits and libpng's own errors all end in an error
// text.
class TImageFileAccessorPng : public TImageFileAccessor {
public:
    // No side of a picture may exceed this (the widest frame).
    static constexpr int32_t kMaxSide = 32768;
    // Nor may it hold more pixels than this (16384 x 16384).
    static constexpr int64_t kMaxPixels = int64_t(1) << 28;

    TImageFileAccessorPng();

    void reset() override;
    std::string getFileInfo(const std::string& name) override;
    using TImageFileAccessor::getFileInfo;

    std::string getFileBoxDescription() const override;
    std::string getFileExtension() const override { return "png"; }
    std::string getFileTypeId() const override { return "png"; }
    bool isReadSupported() const override { return true; }
    bool isWriteSupported() const override { return true; }
    bool mustWritePlanesWithDifferentFiles(TPlaneTypeSet) override { return true; }
    bool mustReadPlanesWithDifferentFiles(TPlaneTypeSet) override { return alphaPlaneFileExists(); }
    bool canLoadPalette() const override { return true; }
    // Palette entries the file reports (at most 256).
    int32_t getColorCount() const { return FColorCount; }

protected:
    std::string readPlanes(const std::string& fileName, TFramePlanes& framePlanes,
                           TPlaneTypeSet planeTypes) override;
    std::string writePlanes(const std::string& fileName, TFramePlanes& framePlanes,
                            TPlaneTypeSet planeTypes) override;

    // Palette entries the file reports; 256 after construction.
    int32_t FColorCount = 256;
    // The alpha level of every palette entry (255 where the file gives none).
    TByteArray8 FAlphaPalette{};
};

// 24/32-bit PNG images ("png24"): reads as "png" does, writes the colours of
// an indexed picture as true colour with the alpha plane (or the transparent
// colour) as the alpha channel of the same file, and writes flattened 32-bit
// pictures.
class TImageFileAccessorPng24 : public TImageFileAccessorPng {
public:
    std::string getFileBoxDescription() const override;
    std::string getFileTypeId() const override { return "png24"; }
    bool isWriteTrueColorSupported() const override { return true; }
    bool mustWritePlanesWithDifferentFiles(TPlaneTypeSet) override { return false; }
    std::string writeImageTrueColor(const TBaseBitmap& bmp, const std::string& layerIdentifier) override;

protected:
    std::string writePlanes(const std::string& fileName, TFramePlanes& framePlanes,
                            TPlaneTypeSet planeTypes) override;
};

} // namespace qv
