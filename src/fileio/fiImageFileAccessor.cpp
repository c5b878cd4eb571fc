/*
 * Implements the shared base of the single-image readers and writers: subclasses supply the
 * format's bytes through readPlanes and writePlanes, and this code decides which file each plane
 * goes to or comes from. The frame-level loadImage and writeImage wrap the frames as planes and
 * use either one file for all planes or one file per plane (the alpha plane in a side file). The
 * project-level writeImage picks layers, scales each frame for export and routes it through the
 * frame-level writeImage, or renders a flattened true-colour bitmap when the format writes one.
 * FCurrentLayerId and FTransparentColor are set before each such write and stay set afterwards.
 */
#include "fileio/fiImageFileAccessor.h"
#include "pixeldata/fiPlaneFileNames.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "appframe/laLanguageManagement.h"
#include "core/apFileUtils.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerProcessing.h"
#include "document/project/prProject.h"
#include "fileio/fiFrameExport.h"
#include "fileio/fiPaletteFileAccessor.h"
#include "pixeldata/Quantize.h"
#include "pixeldata/apBaseBitmap.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "pixeldata/apScaling.h"
#include "platform/apPlatformBitmap.h"

namespace qv {

namespace {

constexpr TFrameContainerType kColor = TFrameContainerType::fctIndexedColor;
constexpr TFrameContainerType kAlpha = TFrameContainerType::fctAlpha;

// The error_code overload turns a filesystem failure into false instead of an exception.
bool fileExists(const std::string& name) {
    std::error_code error;
    return std::filesystem::exists(name, error);
}

// Every pixel of a 24-bit bitmap whose colour the table holds takes that
// entry (the first of equal ones); false, with the frame unchanged, when
// some colour is missing from the table.
bool mapExactColors(const TPlatformBitmap& bitmap, const TRGBTable8& table, TFrame& frame) {
    // Any other pixel format answers false, so the caller falls back to quantising.
    if (bitmap.getPixelFormat() != TPixelFormat::pf24bit) return false;
    std::unordered_map<uint32_t, uint8_t> indexes;
    // Walking down from 255 lets a lower index overwrite a higher one with the same colour: if
    // entries 3 and 10 are both black, black maps to 3.
    for (int i = 255; i >= 0; --i)
        indexes[uint32_t(table[i].red) << 16 | uint32_t(table[i].green) << 8 | table[i].blue] = uint8_t(i);
    // Only the area both share is mapped, and a negative size counts as 0.
    const int32_t width = std::max(std::min(bitmap.getWidth(), frame.getWidth()), 0);
    const int32_t height = std::max(std::min(bitmap.getHeight(), frame.getHeight()), 0);
    // Results are gathered first so that a missing colour found late still leaves the frame
    // untouched.
    std::vector<uint8_t> mapped(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = bitmap.getScanline(y);
        for (int32_t x = 0; x < width; ++x, row += 3) {
            // The scanline holds blue, green, red per pixel, so the key is built in the same
            // red-green-blue order as the table's keys.
            const auto found = indexes.find(uint32_t(row[2]) << 16 | uint32_t(row[1]) << 8 | row[0]);
            if (found == indexes.end()) return false;
            mapped[static_cast<size_t>(y) * width + x] = found->second;
        }
    }
    // The frame is written only once every pixel has found its entry.
    for (int32_t y = 0; y < height; ++y)
        frame.setPixels(0, y, mapped.data() + static_cast<size_t>(y) * width, width);
    return true;
}

bool isColorOnly(TPlaneTypeSet planes) {
    return planes.contains(kColor) && !planes.contains(kAlpha);
}

} // namespace

// FProject is still null here, so reset leaves the project-driven writing options off until a
// later reset.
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
    // The project's settings override the defaults only when a project is bound, so setProject
    // must come before reset for them to apply.
    if (FProject != nullptr) {
        FMinimizeColorDepth = FProject->getProjectSettings().getSaveImageWithLeastColors();
        FSaveTrueColorWithPalette = FProject->getProjectSettings().getSaveTrueColorWithPalette();
    }
    FColorTable = TRGBTable8{};
}

bool TImageFileAccessor::canHandle(const std::string& /*filename*/, std::string& /*error*/) {
    return false;
}

bool TImageFileAccessor::isAlphaEnabled() const {
    return FAlphaEnabled || alphaPlaneFileExists();
}

// An all-black table counts as not filled, since every entry then matches the zeroed table.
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
    int32_t bits = 8;
    if (FProject != nullptr) bits = FProject->getProjectSettings().getChannels().alphaBits;
    // A depth outside 1..8 bits has no meaning; such a project keeps full opacity.
    if (bits < 1 || bits > 8) bits = 8;
    // For example 4 alpha bits give (1 << 4) - 1 = 15, and 8 bits give 255.
    return static_cast<uint8_t>((1u << bits) - 1u);
}

TSize TImageFileAccessor::getExportSize(int32_t width, int32_t height) const {
    return TFrameExport::getExportSize(FProject, width, height);
}

std::unique_ptr<TFramePlanes> TImageFileAccessor::scalePlanesForExport(TFramePlanes& planes,
                                                                       int32_t frameIndex) const {
    TFrame* color = planes.getFrame(kColor, frameIndex);
    // Without a colour frame there is nothing to scale; the caller reports an error.
    if (color == nullptr) return nullptr;
    // Only the one frame is scaled, whatever the planes hold.
    std::unique_ptr<TFramePlanes> frame =
        TFramePlanes::createAround(color, planes.getFrame(kAlpha, frameIndex));
    // The wrapped planes hold only the chosen frame, which is why frame 1 is passed.
    std::unique_ptr<TFramePlanes> scaled = TFrameExport::scalePlanes(FProject, *frame, 1);
    if (!scaled) return nullptr;
    // A view of the unscaled frame must not outlive the planes it wraps.
    if (scaled->getWidth() == frame->getWidth() && scaled->getHeight() == frame->getHeight()) return frame;
    return scaled;
}

std::string TImageFileAccessor::writeImage(int32_t frameIndex, const TFrameExportSettings& settings) {
    // Without a project there are no layers to pick from.
    if (FProject == nullptr) return getText("STRING_CONST.error.noLayersToProcess");
    TProject& project = *FProject;
    const std::vector<TProjectLayer*> layers = TFrameExport::getLayers(project, settings.layerSelection);
    if (layers.empty()) return getText("STRING_CONST.error.noLayersToProcess");
    // The alpha plane is written only when the project has alpha enabled; otherwise a null alpha
    // frame is passed.
    const bool alpha = project.isAlphaEnabled();

    // Frame frameIndex of the planes, scaled, written under the identifier.
    auto writeScaled = [&](TFramePlanes& planes, int32_t index, const std::string& identifier) {
        std::unique_ptr<TFramePlanes> scaled = scalePlanesForExport(planes, index);
        // A scaling failure is reported as an error text rather than an empty result.
        if (!scaled) return getText("STRING_CONST.000D");
        return writeImage(scaled->getFrame(kColor, 1), alpha ? scaled->getFrame(kAlpha, 1) : nullptr,
                          identifier);
    };

    // One layer, not flattened to a background colour, is written as it is, without a layer
    // identifier in the file name.
    if (TFrameExport::isSingleLayer(layers, settings.flattenLayers) && !settings.flattenToBackgroundColor) {
        // The transparent index stays as the caller set it.
        FCurrentLayerId = layers.front()->getId();
        return writeScaled(*layers.front()->getFramePlanes(), frameIndex, {});
    }
    if (!settings.flattenLayers) {
        // Each layer brings its own id and transparent index, and its caption goes into the file
        // name; the first failure stops the loop and earlier files stay written.
        for (TProjectLayer* layer : layers) {
            FCurrentLayerId = layer->getId();
            FTransparentColor = layer->getTransparentColor();
            const std::string error = writeScaled(*layer->getFramePlanes(), frameIndex,
                                                  TFrameExport::getLayerIdentifier(project, *layer));
            if (!error.empty()) return error;
        }
        return {};
    }
    // A flattened picture belongs to no single layer.
    FCurrentLayerId.clear();
    // True-colour formats get the rendered project picture, scaled with simpleScale only when the
    // export size differs from the project size.
    if (isWriteTrueColorSupported()) {
        TBaseBitmap flattened;
        if (!flattened.resize(project.getWidth(), project.getHeight())) return getText("STRING_CONST.000D");
        if (!TFrameExport::renderFlattenedFrame(project, layers, frameIndex, settings.includeEffects,
                                                settings.flattenToBackgroundColor, flattened))
            return getText("STRING_CONST.000D");
        const TSize size = getExportSize(project.getWidth(), project.getHeight());
        if (size.cx == project.getWidth() && size.cy == project.getHeight())
            return writeImageTrueColor(flattened, {});
        std::unique_ptr<TBaseBitmap> scaled = TScaling::simpleScale(flattened, size);
        if (!scaled) return getText("STRING_CONST.000D");
        return writeImageTrueColor(*scaled, {});
    }
    // Indexed formats instead merge the chosen frame of every layer into a temporary one-frame
    // layer.
    TProjectLayerProcessing processing(&project);
    std::unique_ptr<TProjectLayer> merged = processing.createTemporaryLayer(1);
    TLayerFlatteningOptions options;
    if (settings.includeEffects) {
        options.include(TLayerFlatteningOption::lfoFlattenEffects);
        options.include(TLayerFlatteningOption::lfoUseEffectsOfAllLayers);
    }
    if (settings.flattenToBackgroundColor)
        options.include(TLayerFlatteningOption::lfoFlattenToBackgroundColor);
    if (!merged || !processing.mergeLayers(layers, merged.get(), frameIndex, frameIndex, 1, options))
        return getText("STRING_CONST.000D");
    // Flattening onto the background colour leaves no transparent pixels, so the transparent index
    // is cleared.
    FTransparentColor = settings.flattenToBackgroundColor ? -1 : merged->getTransparentColor();
    // The merged layer holds the result as its frame 1.
    return writeScaled(*merged->getFramePlanes(), 1, {});
}

std::string TImageFileAccessor::loadImage(TFrame* colorFrame, TFrame* alphaFrame) {
    // A null colour frame is a no-op that reports success.
    if (colorFrame == nullptr) return {};
    std::unique_ptr<TFramePlanes> planes = TFramePlanes::createAround(colorFrame, alphaFrame);
    return loadImage(*planes);
}

std::string TImageFileAccessor::loadImage(TFramePlanes& framePlanes) {
    const TPlaneTypeSet enabled = framePlanes.getFramePlanes();
    // Colour alone always comes from the main file.
    if (isColorOnly(enabled)) return readPlanes(FFilename, framePlanes, {kColor});
    // The format keeps every requested plane in one file.
    if (!mustReadPlanesWithDifferentFiles(enabled)) return readPlanes(FFilename, framePlanes, enabled);

    for (TFrameContainerType type : kAllPlaneTypes) {
        // A plane whose side file is missing is skipped rather than failing the load.
        if (!enabled.contains(type) || !planeFileExists(type)) continue;
        const std::string error = readPlanes(getPlaneFilename(type, ""), framePlanes, {type});
        if (!error.empty()) return error;
    }
    // With alpha requested but no alpha file, the plane is filled fully opaque at the project's
    // alpha depth.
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
    // The error is ignored: the side file usually does not exist.
    std::filesystem::remove(getPlaneFilename(kAlpha, layerIdentifier), removeError);

    std::unique_ptr<TFramePlanes> planes = TFramePlanes::createAround(colorFrame, alphaFrame);
    const TPlaneTypeSet enabled = planes->getFramePlanes();
    // Colour alone goes to the main file under the layer's name.
    if (isColorOnly(enabled))
        return writePlanes(getPlaneFilename(kColor, layerIdentifier), *planes, {kColor});
    // Each enabled plane goes to its own file, in kAllPlaneTypes order, stopping at the first
    // error.
    if (mustWritePlanesWithDifferentFiles(enabled)) {
        for (TFrameContainerType type : kAllPlaneTypes) {
            if (!enabled.contains(type)) continue;
            const std::string error = writePlanes(getPlaneFilename(type, layerIdentifier), *planes, {type});
            if (!error.empty()) return error;
        }
        return {};
    }
    // The empty set asks writePlanes to put every plane into the one file.
    return writePlanes(getPlaneFilename(kColor, layerIdentifier), *planes, {});
}

std::string TImageFileAccessor::writeImageTrueColor(const TBaseBitmap& /*bmp*/,
                                                    const std::string& /*layerIdentifier*/) {
    return {};
}

std::string TImageFileAccessor::quantizeToFrame(const TPlatformBitmap& bitmap, TFrame& frame) {
    if (FQuantizeUseColorTable) {
        // The fixed palette is installed before mapping, so exactly matched pixels index into it.
        frame.setPalette(FQuantizeColorTable, TFramePaletteStorageMode::fpsOverrideBackup);
        // The quantiser maps by colour cells, so a colour of the table may
        // land on a close neighbour: colours the table holds keep their own
        // (first) entry.
        if (mapExactColors(bitmap, FQuantizeColorTable, frame)) return {};
    }
    std::string error;
    try {
        // Only when some colour is missing from the fixed palette, or no fixed palette is asked
        // for, does the quantiser run; dithering uses Floyd-Steinberg when enabled.
        quantizeBitmap(bitmap, frame, FQuantizeColorCount, FQuantizeDither ? cDitherFloydSteinberg : 0,
                       FQuantizeUseColorTable, error);
    } catch (const EJPEG& failure) {
        // A thrown EJPEG is turned into the returned error text.
        error = failure.what();
    }
    return error;
}

std::string TImageFileAccessor::getSeparatePaletteFilename(const std::string& fileName) {
    // The picture's extension is replaced with "pal".
    return replaceExtension(fileName, "pal");
}

bool TImageFileAccessor::loadSeparatePalette(std::string& error) {
    TRGBPaletteFileAccessor palette;
    // Loading into a copy keeps FColorTable unchanged when the load fails.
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
    // The palette file's name comes from fileName, not from FFilename.
    if (!palette.saveToFile(getSeparatePaletteFilename(fileName), FColorTable)) {
        error = palette.lastError();
        return false;
    }
    error.clear();
    return true;
}

} // namespace qv
