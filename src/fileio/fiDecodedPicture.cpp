#include "fileio/fiDecodedPicture.h"

#include <algorithm>
#include <cstdint>
#include <new>

#include "appframe/laLanguageManagement.h"
#include "core/apLogging.h"
#include "core/apProgress.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"

namespace qv {

namespace decodedpicture {

// The identity gray ramp of an 8-bit alpha frame.
TRGBTable8 decodedAlphaGrayRamp() {
    TRGBTable8 table{};
    for (int i = 0; i < 256; ++i)
        table[size_t(i)] = TRGBTableEntry{uint8_t(i), uint8_t(i), uint8_t(i), 0};
    return table;
}

} // namespace decodedpicture

TFileByteSource::TFileByteSource(std::FILE* file) : FFile(file) {
    if (FFile == nullptr || std::fseek(FFile, 0, SEEK_END) != 0) return;
    const long end = std::ftell(FFile);
    if (end >= 0) FSize = end;
}

TFileByteSource::TFileByteSource(const uint8_t* data, size_t size) : FFile(nullptr), FData(data) {
    // An empty block is an empty file.
    static const uint8_t kNothing = 0;
    if (FData == nullptr) FData = &kNothing;
    if (size <= size_t(INT64_MAX)) FSize = int64_t(size);
}

bool TFileByteSource::read(int64_t offset, int64_t count, std::vector<uint8_t>& out) const {
    return readInto(offset, count, out);
}

bool TFileByteSource::read(int64_t offset, int64_t count, TByteBlock& out) const {
    return readInto(offset, count, out);
}

template <typename Block>
bool TFileByteSource::readInto(int64_t offset, int64_t count, Block& out) const {
    if (!isOpen() || offset < 0 || count < 0 || offset > FSize || count > FSize - offset) return false;
    try {
        out.resize(static_cast<size_t>(count));
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (count == 0) return true;
    if (FData != nullptr) {
        std::copy_n(FData + offset, size_t(count), out.data());
        return true;
    }
    if (std::fseek(FFile, static_cast<long>(offset), SEEK_SET) != 0) return false;
    return std::fread(out.data(), 1, out.size(), FFile) == out.size();
}

std::string TDecodingImageFileAccessor::storeDecodedPicture(const TDecodedPicture& picture,
                                                            TFramePlanes& framePlanes,
                                                            TPlaneTypeSet planeTypes) {
    const bool alphaOnly = isAlphaPlaneOnly(planeTypes);
    TFrame* target = framePlanes.getFrame(
        alphaOnly ? TFrameContainerType::fctAlpha : TFrameContainerType::fctIndexedColor, 1);
    TFrame* alphaTarget = !alphaOnly && planeTypes.contains(TFrameContainerType::fctAlpha)
                              ? framePlanes.getFrame(TFrameContainerType::fctAlpha, 1)
                              : nullptr;
    if (target == nullptr) return getText("STRING_CONST.0028");
    // Pixels go to the overlap of picture and frame.
    const int32_t width = std::max(std::min(picture.width, target->getWidth()), 0);
    const int32_t height = std::max(std::min(picture.height, target->getHeight()), 0);
    const size_t pictureWidth = static_cast<size_t>(picture.width);

    // Alpha levels into the alpha frame, over the gray ramp as every alpha plane.
    const auto storeAlpha = [&](const auto& levelAt) {
        const int32_t alphaWidth = std::max(std::min(picture.width, alphaTarget->getWidth()), 0);
        const int32_t alphaHeight = std::max(std::min(picture.height, alphaTarget->getHeight()), 0);
        std::vector<uint8_t> levels(static_cast<size_t>(alphaWidth));
        for (int32_t y = 0; y < alphaHeight; ++y) {
            for (int32_t x = 0; x < alphaWidth; ++x)
                levels[static_cast<size_t>(x)] = levelAt(x, y);
            alphaTarget->setPixels(0, y, levels.data(), alphaWidth);
        }
        alphaTarget->setPalette(decodedpicture::decodedAlphaGrayRamp(),
                                TFramePaletteStorageMode::fpsOverrideBackup);
    };

    if (picture.indexed) {
        for (int32_t y = 0; y < height; ++y)
            target->setPixels(0, y, picture.indexRow(y), width);
        FColorTable = picture.palette;
        target->setPalette(FColorTable, TFramePaletteStorageMode::fpsOverrideBackup);
        if (alphaTarget != nullptr) {
            const uint8_t opaque = getOpaqueAlphaValue();
            storeAlpha([opaque](int32_t, int32_t) { return opaque; });
        }
        return {};
    }

    if (alphaOnly) {
        // A true-colour alpha side file: its gray levels are the alpha values.
        for (int32_t y = 0; y < height; ++y) {
            const uint8_t* source = picture.colors.getScanline(y);
            for (int32_t x = 0; x < width; ++x, source += 3)
                target->setPixel(x, y,
                                 uint8_t((source[2] * 299 + source[1] * 587 + source[0] * 114 + 500) / 1000));
        }
        target->setPalette(decodedpicture::decodedAlphaGrayRamp(),
                           TFramePaletteStorageMode::fpsOverrideBackup);
        return {};
    }

    // A palette beside the file is the palette to reduce to.
    if (separatePaletteFileExists()) {
        std::string paletteError;
        if (loadSeparatePalette(paletteError)) {
            FQuantizeUseColorTable = true;
            FQuantizeDither = false;
            FQuantizeColorCount = 256;
            FQuantizeColorTable = FColorTable;
        } else {
            log("Side palette not used: " + paletteError);
        }
    }
    const std::string error = quantizeToFrame(picture.colors, *target);
    if (!error.empty()) return error;
    if (alphaTarget == nullptr) return {};
    if (picture.hasAlpha) {
        storeAlpha([&](int32_t x, int32_t y) {
            return picture.alpha[static_cast<size_t>(y) * pictureWidth + static_cast<size_t>(x)];
        });
        framePlanes.insertWhiteForZeroAlpha();
    } else {
        const uint8_t opaque = getOpaqueAlphaValue();
        storeAlpha([&](int32_t x, int32_t y) {
            return x < width && y < height && target->getPixel(x, y) == FTransparentColor ? uint8_t(0)
                                                                                          : opaque;
        });
    }
    return {};
}

TFileProgressScope::TFileProgressScope(int32_t source) : FSource(source) {
    sendProgress(FSource, 1);
}

TFileProgressScope::~TFileProgressScope() {
    sendProgress(FSource, -1);
}

std::string fileOpenError(const std::string& name) {
    return getText("STRING_CONST.001A") + " [" + name + "]";
}

} // namespace qv
