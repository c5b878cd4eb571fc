#include "fileio/fiImageFileAccessor.h"
#include "fileio/fiPlaneFileNames.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "appframe/laLanguageManagement.h"
#include "core/apFileUtils.h"
#include "fileio/fiPaletteFileAccessor.h"
#include "pixeldata/Quantize.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "platform/apPlatformBitmap.h"

namespace qv {

namespace {

constexpr TFrameContainerType kColor = TFrameContainerType::fctIndexedColor;
constexpr TFrameContainerType kAlpha = TFrameContainerType::fctAlpha;

bool fileExists(const std::string& name) {
    std::error_code error;
    return std::filesystem::exists(name, error);
}

// Every pixel of a 24-bit bitmap whose colour the table holds takes that
// entry (the first of equal ones); false, with the frame unchanged, when
// some colour is missing from the table.
bool mapExactColors(const TPlatformBitmap& bitmap, const TRGBTable8& table, TFrame& frame) {
    if (bitmap.getPixelFormat() != TPixelFormat::pf24bit) return false;
    std::unordered_map<uint32_t, uint8_t> indexes;
    for (int i = 255; i >= 0; --i)
        indexes[uint32_t(table[i].red) << 16 | uint32_t(table[i].green) << 8 | table[i].blue] = uint8_t(i);
    const int32_t width = std::max(std::min(bitmap.getWidth(), frame.getWidth()), 0);
    const int32_t height = std::max(std::min(bitmap.getHeight(), frame.getHeight()), 0);
    std::vector<uint8_t> mapped(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = bitmap.getScanline(y);
        for (int32_t x = 0; x < width; ++x, row += 3) {
            const auto found = indexes.find(uint32_t(row[2]) << 16 | uint32_t(row[1]) << 8 | row[0]);
            if (found == indexes.end()) return false;
            mapped[static_cast<size_t>(y) * width + x] = found->second;
        }
    }
    for (int32_t y = 0; y < height; ++y)
        frame.setPixels(0, y, mapped.data() + static_cast<size_t>(y) * width, width);
    return true;
}

bool isColorOnly(TPlaneTypeSet planes) {
    return planes.contains(kColor) && !planes.contains(kAlpha);
}

} // namespace

TImageFileAccessor::TImageFileAccessor() {
    reset();
}

TImageFileAccessor::~TImageFileAccessor() = default;

void TImageFileAccessor::reset() {
    FWidth = 0;
    FHeight = 0;
    FTransparentColor = -1;
    FColorBitDepth = 8;
    FQuantizeColorCount = 256;
    FQuantizeDither = false;
    FQuantizeUseColorTable = false;
    FAlphaEnabled = false;
    FMinimizeColorDepth = false;
    FSaveTrueColorWithPalette = false;
    FCurrentLayerId.clear();
    // The bound project's "save with least colours" and "true colour with
    // palette" settings are copied here once projects carry their settings.
    FColorTable = TRGBTable8{};
}

bool TImageFileAccessor::canHandle(const std::string& /*filename*/, std::string& /*error*/) {
    return false;
}

bool TImageFileAccessor::isAlphaEnabled() const {
    return FAlphaEnabled || alphaPlaneFileExists();
}

bool TImageFileAccessor::isPaletteFilled() const {
    for (const TRGBTableEntry& entry : FColorTable)
        if (entry.red != 0 || entry.green != 0 || entry.blue != 0) return true;
    return false;
}

bool TImageFileAccessor::separatePaletteFileExists() const {
    return fileExists(getSeparatePaletteFilename(FFilename));
}

std::string TImageFileAccessor::getPlaneFilename(TFrameContainerType planeType,
                                                 const std::string& layerIdentifier) const {
    return planeFileName(FFilename, planeType, layerIdentifier);
}

bool TImageFileAccessor::alphaPlaneFileExists() const {
    return planeFileExists(kAlpha);
}

bool TImageFileAccessor::planeFileExists(TFrameContainerType planeType) const {
    return fileExists(getPlaneFilename(planeType, ""));
}

bool TImageFileAccessor::isAlphaPlaneOnly(TPlaneTypeSet planeTypes) {
    return planeTypes.contains(kAlpha) && !planeTypes.contains(kColor);
}

uint8_t TImageFileAccessor::getOpaqueAlphaValue() const {
    // The alpha ramp of a bound project will come from its channel settings;
    // until projects carry them, and without a project, alpha has 8 bits.
    return 255;
}

std::string TImageFileAccessor::loadImage(TFrame* colorFrame, TFrame* alphaFrame) {
    if (colorFrame == nullptr) return {};
    std::unique_ptr<TFramePlanes> planes = TFramePlanes::createAround(colorFrame, alphaFrame);
    return loadImage(*planes);
}

std::string TImageFileAccessor::loadImage(TFramePlanes& framePlanes) {
    const TPlaneTypeSet enabled = framePlanes.getFramePlanes();
    if (isColorOnly(enabled)) return readPlanes(FFilename, framePlanes, {kColor});
    if (!mustReadPlanesWithDifferentFiles(enabled)) return readPlanes(FFilename, framePlanes, enabled);

    for (TFrameContainerType type : kAllPlaneTypes) {
        if (!enabled.contains(type) || !planeFileExists(type)) continue;
        const std::string error = readPlanes(getPlaneFilename(type, ""), framePlanes, {type});
        if (!error.empty()) return error;
    }
    if (!alphaPlaneFileExists() && enabled.contains(kAlpha)) {
        if (TFrame* alpha = framePlanes.getFrame(kAlpha, 1)) alpha->fill(getOpaqueAlphaValue());
    }
    return {};
}

std::string TImageFileAccessor::writeImage(TFrame* colorFrame, TFrame* alphaFrame,
                                           const std::string& layerIdentifier) {
    if (colorFrame == nullptr) return {};
    // No stale side file may contradict the new picture.
    std::error_code removeError;
    std::filesystem::remove(getPlaneFilename(kAlpha, layerIdentifier), removeError);

    std::unique_ptr<TFramePlanes> planes = TFramePlanes::createAround(colorFrame, alphaFrame);
    const TPlaneTypeSet enabled = planes->getFramePlanes();
    if (isColorOnly(enabled))
        return writePlanes(getPlaneFilename(kColor, layerIdentifier), *planes, {kColor});
    if (mustWritePlanesWithDifferentFiles(enabled)) {
        for (TFrameContainerType type : kAllPlaneTypes) {
            if (!enabled.contains(type)) continue;
            const std::string error = writePlanes(getPlaneFilename(type, layerIdentifier), *planes, {type});
            if (!error.empty()) return error;
        }
        return {};
    }
    return writePlanes(getPlaneFilename(kColor, layerIdentifier), *planes, {});
}

std::string TImageFileAccessor::writeImageTrueColor(const TBaseBitmap& /*bmp*/,
                                                    const std::string& /*layerIdentifier*/) {
    return {};
}

std::string TImageFileAccessor::quantizeToFrame(const TPlatformBitmap& bitmap, TFrame& frame) {
    if (FQuantizeUseColorTable) {
        frame.setPalette(FQuantizeColorTable, TFramePaletteStorageMode::fpsOverrideBackup);
        // The quantiser maps by colour cells, so a colour of the table may
        // land on a close neighbour: colours the table holds keep their own
        // (first) entry.
        if (mapExactColors(bitmap, FQuantizeColorTable, frame)) return {};
    }
    std::string error;
    try {
        quantizeBitmap(bitmap, frame, FQuantizeColorCount, FQuantizeDither ? cDitherFloydSteinberg : 0,
                       FQuantizeUseColorTable, error);
    } catch (const EJPEG& failure) {
        error = failure.what();
    }
    return error;
}

std::string TImageFileAccessor::getSeparatePaletteFilename(const std::string& fileName) {
    return replaceExtension(fileName, "pal");
}

bool TImageFileAccessor::loadSeparatePalette(std::string& error) {
    TRGBPaletteFileAccessor palette;
    TRGBTable8 table = FColorTable;
    if (!palette.loadFromFile(getSeparatePaletteFilename(FFilename), table)) {
        error = palette.lastError();
        return false;
    }
    FColorTable = table;
    error.clear();
    return true;
}

bool TImageFileAccessor::saveSeparatePalette(const std::string& fileName, std::string& error) {
    TRGBPaletteFileAccessor palette;
    if (!palette.saveToFile(getSeparatePaletteFilename(fileName), FColorTable)) {
        error = palette.lastError();
        return false;
    }
    error.clear();
    return true;
}

} // namespace qv
