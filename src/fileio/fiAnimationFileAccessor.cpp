/*
 * Base for animation file readers and writers. It holds per-file settings, maps planes onto one or
 * several files, and drives the export of a project's layers. Reading and writing both branch
 * three ways: colour-only planes use the main file, plane sets that can share a file use one
 * unrestricted file, and any other set gets a file per plane. writeAnimation() writes one of four
 * things: a single layer's scaled planes, a flattened true-colour render, a merged temporary
 * layer, or each layer to its own identified files. readPlanes, writePlanes and
 * writePlanesTrueColor do the file work, and canHandle here accepts nothing.
 */
#include "fileio/fiAnimationFileAccessor.h"
#include "pixeldata/fiPlaneFileNames.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "appframe/laLanguageManagement.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerProcessing.h"
#include "document/project/prProject.h"
#include "fileio/fiFrameExport.h"
#include "pixeldata/apFramePlanes.h"

namespace qv {

namespace {

bool fileExists(const std::string& name) {
    std::error_code error;
    return std::filesystem::exists(name, error);
}

void removeFile(const std::string& name) {
    std::error_code error;
    std::filesystem::remove(name, error);
}

} // namespace

TAnimationFileAccessor::TAnimationFileAccessor() {
    reset();
}

TAnimationFileAccessor::~TAnimationFileAccessor() = default;

void TAnimationFileAccessor::reset() {
    FWidth = 0;
    FHeight = 0;
    FColorBitDepth = 0;
    // A value of -1 is what the flattened export below stores when it flattens to the background
    // colour.
    FTransparentColor = -1;
    FQuantizeColorCount = 256;
    FQuantizeDither = false;
    FQuantizeUseColorTable = false;
    FAlphaEnabled = false;
    FMinimizeColorDepth = false;
    FFirstFrame = 0;
    // A value of 0 means all frames, as getFrameCountToProcess shows.
    FFramesToProcess = 0;
}

void TAnimationFileAccessor::setProject(TProject* project) {
    FProject = project;
    // A null project keeps the settings and delays copied from an earlier project, but getDelays
    // then returns empty delays.
    if (project == nullptr) return;
    FMinimizeColorDepth = project->getProjectSettings().getSaveImageWithLeastColors();
    FSaveTrueColorWithPalette = project->getProjectSettings().getSaveTrueColorWithPalette();
    FDelays = project->delays;
}

bool TAnimationFileAccessor::canHandle(const std::string&, bool, std::string&) {
    return false;
}

bool TAnimationFileAccessor::isAlphaEnabled() const {
    // An alpha plane file beside the main file turns alpha on even when the flag is off.
    return FAlphaEnabled || planeFileExists(TFrameContainerType::fctAlpha);
}

std::string TAnimationFileAccessor::getPlaneFilename(const std::string& fileName,
                                                     TFrameContainerType planeType,
                                                     const std::string& layerIdentifier) {
    return planeFileName(fileName, planeType, layerIdentifier);
}

std::string TAnimationFileAccessor::getPlaneFilename(TFrameContainerType planeType,
                                                     const std::string& layerIdentifier) const {
    return getPlaneFilename(FFilename, planeType, layerIdentifier);
}

bool TAnimationFileAccessor::planeFileExists(TFrameContainerType planeType) const {
    return fileExists(getPlaneFilename(planeType));
}

int32_t TAnimationFileAccessor::getFrameCountToProcess(const TFramePlanes& framePlanes) const {
    return FFramesToProcess != 0 ? FFramesToProcess : framePlanes.getFrameCount();
}

TDelays TAnimationFileAccessor::getDelays() const {
    if (FProject == nullptr) return TDelays{};
    return FDelays;
}

uint8_t TAnimationFileAccessor::getOpaqueAlphaValue() const {
    int32_t bits = 8;
    if (FProject != nullptr) bits = FProject->getProjectSettings().getChannels().alphaBits;
    // A depth outside 1..8 bits has no meaning; such a project keeps full opacity.
    if (bits < 1 || bits > 8) bits = 8;
    // Example: alphaBits 4 gives 15, and 8 gives 255.
    return static_cast<uint8_t>((1u << bits) - 1u);
}

std::string TAnimationFileAccessor::loadAnimation(TFramePlanes& framePlanes) {
    const TPlaneTypeSet enabled = framePlanes.getFramePlanes();
    // Exactly the colour plane, and nothing else, is read from the main file restricted to colour.
    if (enabled == TPlaneTypeSet{TFrameContainerType::fctIndexedColor})
        return readPlanes(FFilename, framePlanes, TPlaneTypeSet{TFrameContainerType::fctIndexedColor});
    if (!mustReadPlanesWithDifferentFiles(enabled))
        return readPlanes(FFilename, framePlanes, TPlaneTypeSet{});

    // Planes with no file of their own on disk are skipped without an error. The first reader
    // error stops the loop and is returned.
    for (TFrameContainerType type : kAllPlaneTypes) {
        if (!enabled.contains(type) || !planeFileExists(type)) continue;
        std::string error = readPlanes(getPlaneFilename(type), framePlanes, TPlaneTypeSet{type});
        if (!error.empty()) return error;
    }
    TFrameContainer* alpha = framePlanes.getPlane(TFrameContainerType::fctAlpha);
    if (alpha != nullptr && !planeFileExists(TFrameContainerType::fctAlpha)) {
        // No alpha file: the frames read stand fully opaque.
        const int32_t first = FFirstFrame + 1;
        int32_t count = FFramesToProcess != 0 ? FFramesToProcess : FNumberOfFrames;
        count = std::min(count, alpha->getFrameCount() - FFirstFrame);
        if (first >= 1 && count > 0) alpha->fillFrames(first, count, getOpaqueAlphaValue());
    }
    return {};
}

std::string TAnimationFileAccessor::writeWith(TPlaneWriter writer, TFramePlanes& framePlanes,
                                              const std::string& layerIdentifier) {
    // A stale alpha file would be read with the new colour file.
    const std::string alphaName = getPlaneFilename(TFrameContainerType::fctAlpha, layerIdentifier);
    // Removal errors are ignored. The file is removed before every write, even when the alpha
    // plane is written again below.
    if (fileExists(alphaName)) removeFile(alphaName);

    const TPlaneTypeSet enabled = framePlanes.getFramePlanes();
    const std::string colorName = getPlaneFilename(TFrameContainerType::fctIndexedColor, layerIdentifier);
    if (enabled == TPlaneTypeSet{TFrameContainerType::fctIndexedColor})
        return (this->*writer)(colorName, framePlanes, TPlaneTypeSet{TFrameContainerType::fctIndexedColor});
    if (!mustWritePlanesWithDifferentFiles(enabled))
        return (this->*writer)(colorName, framePlanes, TPlaneTypeSet{});
    // Each enabled plane goes to its own file. The first failing write returns its error, and
    // files already written stay on disk.
    for (TFrameContainerType type : kAllPlaneTypes) {
        if (!enabled.contains(type)) continue;
        std::string error =
            (this->*writer)(getPlaneFilename(type, layerIdentifier), framePlanes, TPlaneTypeSet{type});
        if (!error.empty()) return error;
    }
    return {};
}

std::string TAnimationFileAccessor::writeAnimation(TFramePlanes& framePlanes,
                                                   const std::string& layerIdentifier) {
    return writeWith(&TAnimationFileAccessor::writePlanes, framePlanes, layerIdentifier);
}

std::string TAnimationFileAccessor::writeAnimationTrueColor(TFramePlanes& framePlanes,
                                                            const std::string& layerIdentifier) {
    return writeWith(&TAnimationFileAccessor::writePlanesTrueColor, framePlanes, layerIdentifier);
}

TSize TAnimationFileAccessor::getExportSize(int32_t width, int32_t height) const {
    return TFrameExport::getExportSize(FProject, width, height);
}

std::unique_ptr<TFramePlanes> TAnimationFileAccessor::scalePlanesForExport(TFramePlanes& planes) const {
    return TFrameExport::scalePlanes(FProject, planes, -1);
}

bool TAnimationFileAccessor::renderFlattenedFrame(int32_t frameIndex, TBaseBitmap& bitmap) const {
    // Without a project nothing is rendered and the bitmap is left untouched.
    if (FProject == nullptr) return false;
    const TFrameExportSettings& settings = FProject->frameExportSettings;
    return TFrameExport::renderFlattenedFrame(
        *FProject, TFrameExport::getLayers(*FProject, settings.layerSelection), frameIndex,
        settings.includeEffects, settings.flattenToBackgroundColor, bitmap);
}

std::string TAnimationFileAccessor::writeAnimation() {
    if (FProject == nullptr) return getText("STRING_CONST.error.noLayersToProcess");
    TProject& project = *FProject;
    const TFrameExportSettings& settings = project.frameExportSettings;
    const std::vector<TProjectLayer*> layers = TFrameExport::getLayers(project, settings.layerSelection);
    if (layers.empty()) return getText("STRING_CONST.error.noLayersToProcess");

    // When TFrameExport::isSingleLayer holds and no background flattening is asked for, that
    // layer's planes are scaled and written whole, with no frame clipping.
    if (TFrameExport::isSingleLayer(layers, settings.flattenLayers) && !settings.flattenToBackgroundColor) {
        std::unique_ptr<TFramePlanes> scaled = scalePlanesForExport(*layers.front()->getFramePlanes());
        if (!scaled) return getText("STRING_CONST.000D");
        return writeAnimation(*scaled, {});
    }
    // Never beyond the project's last frame.
    const int32_t count = std::min(FFramesToProcess != 0 ? FFramesToProcess : project.getFrameCount(),
                                   project.getFrameCount() - FFirstFrame);
    if (count < 1) return getText("STRING_CONST.error.noLayersToProcess");
    // Flattened export goes to the true-colour path whenever the format supports it. The merge
    // below is used only otherwise.
    if (settings.flattenLayers && isWriteTrueColorSupported()) return writeFlattenedAnimationTrueColor();
    if (settings.flattenLayers) {
        TProjectLayerProcessing processing(&project);
        std::unique_ptr<TProjectLayer> merged = processing.createTemporaryLayer(count);
        TLayerFlatteningOptions options;
        if (settings.includeEffects) {
            options.include(TLayerFlatteningOption::lfoFlattenEffects);
            options.include(TLayerFlatteningOption::lfoUseEffectsOfAllLayers);
        }
        if (settings.flattenToBackgroundColor)
            options.include(TLayerFlatteningOption::lfoFlattenToBackgroundColor);
        // Project frames FFirstFrame + 1 through FFirstFrame + count are merged into a temporary
        // layer made for count frames.
        if (!merged ||
            !processing.mergeLayers(layers, merged.get(), FFirstFrame + 1, FFirstFrame + count, 1, options))
            return getText("STRING_CONST.000D");
        // Flattening onto the background colour leaves no transparent colour, so -1 is stored.
        FTransparentColor = settings.flattenToBackgroundColor ? -1 : merged->getTransparentColor();
        merged->setIndexedColorTablesEqual(merged->scanIfIndexedColorTablesEqual());
        // The merged frames count from 1: their delays move with them.
        for (int32_t k = 0; FFirstFrame + k <= kDelayCount - 2; ++k)
            if (FFirstFrame + k >= 0) FDelays[size_t(k)] = project.delays[size_t(FFirstFrame + k)];
        // The merged frames already start at frame 1, so the offset is dropped. It stays 0 for any
        // later call on this accessor.
        FFirstFrame = 0;
        std::unique_ptr<TFramePlanes> scaled = scalePlanesForExport(*merged->getFramePlanes());
        if (!scaled) return getText("STRING_CONST.000D");
        return writeAnimation(*scaled, {});
    }
    // Unflattened export writes each layer to files named by its identifier, setting the
    // transparent colour per layer first.
    for (TProjectLayer* layer : layers) {
        FTransparentColor = layer->getTransparentColor();
        std::unique_ptr<TFramePlanes> scaled = scalePlanesForExport(*layer->getFramePlanes());
        if (!scaled) return getText("STRING_CONST.000D");
        const std::string identifier = TFrameExport::getLayerIdentifier(project, *layer);
        // A layer whose frames do not all share one colour table goes to the true-colour writer
        // when the format supports it.
        const std::string error = !layer->isIndexedColorTablesEqual() && isWriteTrueColorSupported()
                                      ? writeAnimationTrueColor(*scaled, identifier)
                                      : writeAnimation(*scaled, identifier);
        // The first failing layer stops the export, and files of earlier layers stay written.
        if (!error.empty()) return error;
    }
    return {};
}

} // namespace qv
