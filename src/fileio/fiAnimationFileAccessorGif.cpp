/*
 * Adapts the GIF helpers to the accessor interface. getFileInfo asks TGIF for the screen size,
 * image count and transparent index and stores them. readPlanes decodes the chosen plane's frames
 * through TGIF, with delays going into the bound project. writePlanes hands the chosen plane's
 * frames and delays to TGIFAnimExport. Each call works on one plane, picked from the requested
 * plane set.
 */
#include "fileio/fiAnimationFileAccessorGif.h"

#include <algorithm>

#include "appframe/laLanguageManagement.h"
#include "document/project/prProject.h"
#include "fileio/fiGifFileHelper.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFrameContainer.h"
#include "pixeldata/apFramePlanes.h"

namespace qv {

namespace {

// Alpha is chosen only when the set holds alpha without indexed colour; an empty set, or one
// holding both, picks the colour plane.
TFrameContainerType gifPlaneType(TPlaneTypeSet planeTypes) {
    return planeTypes.contains(TFrameContainerType::fctAlpha) &&
                   !planeTypes.contains(TFrameContainerType::fctIndexedColor)
               ? TFrameContainerType::fctAlpha
               : TFrameContainerType::fctIndexedColor;
}

} // namespace

TAnimationFileAccessorGif::TAnimationFileAccessorGif() {
    reset();
}

void TAnimationFileAccessorGif::reset() {
    TAnimationFileAccessor::reset();
    FOptimizeColors = false;
}

void TAnimationFileAccessorGif::setProject(TProject* project) {
    TAnimationFileAccessor::setProject(project);
    // A null project keeps the current setting rather than clearing it.
    if (project != nullptr) FOptimizeColors = project->getProjectSettings().getOptimizeGifColors();
}

std::string TAnimationFileAccessorGif::getFileBoxDescription() const {
    return getText("STRING_CONST.fileBoxDescription.gif");
}

std::string TAnimationFileAccessorGif::getFileInfo(const std::string& name) {
    TGIF gif;
    int32_t images = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t transparent = -1;
    const std::string error = gif.getInfo(name, images, width, height, transparent);
    if (!error.empty()) return error;
    images = std::min(images, kDelayCount - 1);
    // The product is taken in 64 bits so that many large images cannot overflow before the
    // comparison.
    if (int64_t(images) * width * height > kGifMaxAnimationPixels) return getText("STRING_CONST.001D");
    FWidth = width;
    FHeight = height;
    FNumberOfFrames = images;
    FTransparentColor = transparent;
    FColorBitDepth = 8;
    return {};
}

std::string TAnimationFileAccessorGif::readPlanes(const std::string& fileName, TFramePlanes& framePlanes,
                                                  TPlaneTypeSet planeTypes) {
    std::string error = getFileInfo(fileName);
    if (!error.empty()) return error;
    // Frame slots are 1-based: with FFirstFrame 0 and a count of 5, frames 1 to 5 are filled.
    // FFramesToProcess 0 means every image the file reports.
    const int32_t count = FFramesToProcess != 0 ? FFramesToProcess : FNumberOfFrames;
    TFrameContainer* container = framePlanes.getPlane(gifPlaneType(planeTypes));
    if (container == nullptr) return getText("STRING_CONST.001B");
    TGIF gif;
    int32_t images = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t transparent = -1;
    error = gif.getInfo(fileName, images, width, height, transparent);
    if (!error.empty()) return error;
    TDelays scratch{};
    // Delays decoded without a project land in a local table and are dropped.
    TDelays& delays = FProject != nullptr ? FProject->delays : scratch;
    return gif.processFrames(fileName, FFirstFrame + 1, FFirstFrame + count, container->getAsArray(), delays);
}

std::string TAnimationFileAccessorGif::writePlanes(const std::string& fileName, TFramePlanes& framePlanes,
                                                   TPlaneTypeSet planeTypes) {
    const int32_t count = getFrameCountToProcess(framePlanes);
    // The loop count comes from the project settings, and is 1 when no project is bound.
    const int32_t repeats = FProject != nullptr ? FProject->getProjectSettings().getGifLoopCount() : 1;
    const TFrameContainer* container = framePlanes.getPlane(gifPlaneType(planeTypes));
    if (container == nullptr) return getText("STRING_CONST.001F") + " [" + fileName + "]";
    // This tells the writer whether all frames in the range share one palette, so a single global
    // colour table can serve them.
    const bool tablesEqual = container->scanIfPalettesEqual(FFirstFrame + 1, FFirstFrame + count);
    TGIFAnimExport writer;
    return writer.save(fileName, container->getAsArray(), getDelays(), FFirstFrame + 1, FFirstFrame + count,
                       FTransparentColor != -1, FTransparentColor, repeats, FMinimizeColorDepth,
                       FOptimizeColors, tablesEqual);
}

} // namespace qv
