#pragma once

#include <cstdint>
#include <string>

#include "fileio/fiImageFileAccessor.h"

namespace qv {

// Indexed PNG images (type id "png"), read through libpng. Palette and gray
// images of up to 8 bits per pixel load as indexed pictures. Every file is
// treated as hostile: damaged or truncated data, sizes beyond the limits and
// libpng's own errors all end in an error text.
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

protected:
    std::string readFrames(const std::string& fileName, TFrame& colorFrame, TFrame* alphaFrame) override;

private:
    // Palette entries the file reports; 256 after construction.
    int32_t FColorCount = 256;
    // The alpha level of every palette entry (255 where the file gives none).
    TByteArray8 FAlphaPalette{};
};

} // namespace qv
