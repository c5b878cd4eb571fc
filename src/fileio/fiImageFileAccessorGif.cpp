/*
 * Reads the first image of a GIF file into a frame and writes one frame as a single-image GIF
 * through the GIF helpers. getFileInfo keeps the size, transparent index and colour table the
 * helper reports. reset takes the colour optimisation setting from the project when there is one.
 */
#include "fileio/fiImageFileAccessorGif.h"

#include "appframe/laLanguageManagement.h"
#include "document/project/prProject.h"
#include "fileio/fiGifFileHelper.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"

namespace qv {

TImageFileAccessorGif::TImageFileAccessorGif() {
    reset();
}

void TImageFileAccessorGif::reset() {
    TImageFileAccessor::reset();
    // Without a project, colour optimisation is off.
    FOptimizeColors = FProject != nullptr && FProject->getProjectSettings().getOptimizeGifColors();
}

std::string TImageFileAccessorGif::getFileBoxDescription() const {
    return getText("STRING_CONST.fileBoxDescription.gif");
}

std::string TImageFileAccessorGif::getFileInfo(const std::string& name) {
    TGIF gif;
    int32_t images = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t transparent = -1;
    const std::string error = gif.getInfo(name, images, width, height, transparent);
    if (!error.empty()) return error;
    FWidth = width;
    FHeight = height;
    FTransparentColor = transparent;
    FColorTable = gif.getRGBTable();
    FColorBitDepth = 8;
    return {};
}

std::string TImageFileAccessorGif::readPlanes(const std::string& fileName, TFramePlanes& framePlanes,
                                              TPlaneTypeSet planeTypes) {
    TFrame* target = framePlanes.getFrame(isAlphaPlaneOnly(planeTypes) ? TFrameContainerType::fctAlpha
                                                                       : TFrameContainerType::fctIndexedColor,
                                          1);
    if (target == nullptr) return getText("STRING_CONST.001B");
    // The first image is composed aside, so that a damaged file changes nothing.
    TFrame picture;
    // The aside frame gets the target's size, not the size the file reports.
    if (!picture.resize(target->getWidth(), target->getHeight())) return getText("STRING_CONST.001D");
    TGIF gif;
    int32_t images = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t transparent = -1;
    std::string error = gif.getInfo(fileName, images, width, height, transparent);
    if (!error.empty()) return error;
    TDelays delays{};
    // Only image 1 is decoded, from the first image to the first.
    error = gif.processFrames(fileName, 1, 1, TFrameArray{nullptr, &picture}, delays);
    if (!error.empty()) return error;
    // The target changes only after both the info read and the decode have succeeded. An
    // alpha-only read leaves FColorTable as it was.
    picture.copyTo(*target);
    if (!isAlphaPlaneOnly(planeTypes)) FColorTable = *picture.getRgbTablePtr();
    return {};
}

std::string TImageFileAccessorGif::writePlanes(const std::string& fileName, TFramePlanes& framePlanes,
                                               TPlaneTypeSet planeTypes) {
    TFrame* frame = framePlanes.getFrame(isAlphaPlaneOnly(planeTypes) ? TFrameContainerType::fctAlpha
                                                                      : TFrameContainerType::fctIndexedColor,
                                         1);
    if (frame == nullptr) return getText("STRING_CONST.001F") + " [" + fileName + "]";
    TGIFAnimExport writer;
    // The transparent flag follows FTransparentColor, with -1 meaning none. Colour depth and
    // optimisation come from FMinimizeColorDepth and FOptimizeColors, and no delays are given for
    // the single frame.
    return writer.save(fileName, TFrameArray{nullptr, frame}, TDelays{}, 1, 1, FTransparentColor != -1,
                       FTransparentColor, 1, FMinimizeColorDepth, FOptimizeColors, true);
}

} // namespace qv
