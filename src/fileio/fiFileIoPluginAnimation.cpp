/*
 * Adapts one loaded format library to the animation accessor. Reading asks the library for the
 * header (size, frame count, transparent color, alpha) and then pulls the frames one by one into
 * the indexed-color and alpha planes, copying palettes into the frames and delays into the
 * project. Writing opens the file with beginWrite and pushes each frame's pixels, palette tables
 * and delay, either taken from the planes or as rendered true-color pictures. FHeaderRead is true
 * only while getFileInfo's header belongs to the current file and no frames were read since;
 * setFilename, reset and each read or write clear it. Once a read reaches its frame loop, or a
 * write has called beginWrite, finishProcessing runs on every way out.
 */
#include "fileio/fiFileIoPluginAnimation.h"

#include <algorithm>

#include "appframe/laLanguageManagement.h"
#include "document/project/prProject.h"
#include "fileio/fiFileIoPlugin.h"
#include "pixeldata/apBaseBitmap.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"

namespace qv {

namespace fileIoPluginAnimationDetail {

// The two planes the library fills, each 8 bits per pixel; every plane lookup here goes through
// these two values.
constexpr TFrameContainerType kPluginColorPlane = TFrameContainerType::fctIndexedColor;
constexpr TFrameContainerType kPluginAlphaPlane = TFrameContainerType::fctAlpha;

// Null unless the frame exists, has exactly width x height and its buffer holds at least width *
// height bytes; the product is taken in 64 bits, so 65536 x 65536 cannot wrap. A 100 x 50 frame
// with 5000 bytes passes, with 4999 it does not.
uint8_t* framePixelsOfSize(TFrame* frame, int32_t width, int32_t height) {
    if (frame == nullptr || frame->getWidth() != width || frame->getHeight() != height) return nullptr;
    if (frame->Picture.getPointer() == nullptr ||
        frame->Picture.getSize() < intptr_t(int64_t(width) * height))
        return nullptr;
    return frame->Picture.getPointer();
}

} // namespace fileIoPluginAnimationDetail

// Owns the library: destroying this adapter destroys the plug-in object and so unloads the
// library.
TAnimationFileIoPlugin::TAnimationFileIoPlugin(std::unique_ptr<TGraphicsFileIoPlugin> plugin)
    : fileIoPlugin(std::move(plugin)) {}

TAnimationFileIoPlugin::~TAnimationFileIoPlugin() = default;

// The old header belonged to the old name, so the flag is cleared before the library is pointed at
// the new file.
void TAnimationFileIoPlugin::setFilename(const std::string& name) {
    TAnimationFileAccessor::setFilename(name);
    FHeaderRead = false;
    fileIoPlugin->setFilename(name);
}

void TAnimationFileIoPlugin::reset() {
    TAnimationFileAccessor::reset();
    FHeaderRead = false;
}

// Loads the header of name into the fields, or returns the library's failure text or the
// size-refused text. Fields change only after all checks pass, so a refused file leaves the
// previous values.
std::string TAnimationFileIoPlugin::getFileInfo(const std::string& name) {
    // The library works on its current file: another name becomes current first.
    if (name != FFilename) setFilename(name);
    // Cleared first, so a failed or refused header leaves it false and readFrames asks again.
    FHeaderRead = false;
    if (!fileIoPlugin->loadBasicData()) return fileIoPluginSupport::failureText(*fileIoPlugin);
    const int32_t width = fileIoPlugin->getWidth();
    const int32_t height = fileIoPlugin->getHeight();
    const int32_t frames = fileIoPlugin->getImageCount();
    if (!fileIoPluginSupport::isSizeAccepted(width, height) ||
        !fileIoPluginSupport::isFrameCountAccepted(frames))
        return fileIoPluginSupport::sizeRefusedText();
    FWidth = width;
    FHeight = height;
    FColorBitDepth = 8;
    FNumberOfFrames = frames;
    FTransparentColor = fileIoPlugin->getTransparentColor();
    // A transparent index outside -1..255, say 300, becomes -1 (none).
    if (FTransparentColor < -1 || FTransparentColor > 255) FTransparentColor = -1;
    FAlphaEnabled = fileIoPlugin->isAlphaEnabled();
    FHeaderRead = true;
    return {};
}

// Reads from the current file into every plugin plane the caller's planes contain.
std::string TAnimationFileIoPlugin::loadAnimation(TFramePlanes& framePlanes) {
    return readFrames(framePlanes, framePlanes.contains(fileIoPluginAnimationDetail::kPluginColorPlane),
                      framePlanes.contains(fileIoPluginAnimationDetail::kPluginAlphaPlane));
}

// An empty planeTypes means all planes; a plane is read only if it is both asked for and present.
// The fresh header lets readFrames skip asking again.
std::string TAnimationFileIoPlugin::readPlanes(const std::string& fileName, TFramePlanes& framePlanes,
                                               TPlaneTypeSet planeTypes) {
    const std::string error = getFileInfo(fileName);
    if (!error.empty()) return error;
    const bool all = planeTypes.isEmpty();
    return readFrames(framePlanes,
                      (all || planeTypes.contains(fileIoPluginAnimationDetail::kPluginColorPlane)) &&
                          framePlanes.contains(fileIoPluginAnimationDetail::kPluginColorPlane),
                      (all || planeTypes.contains(fileIoPluginAnimationDetail::kPluginAlphaPlane)) &&
                          framePlanes.contains(fileIoPluginAnimationDetail::kPluginAlphaPlane));
}

// Frame i of the file goes to frame FFirstFrame + i: with FFirstFrame 2 and three frames, frames
// 3, 4 and 5 are filled. The loop stops at the first problem and keeps frames already filled. With
// no plane at all, the library is still called for each frame, with null pixel buffers.
std::string TAnimationFileIoPlugin::readFrames(TFramePlanes& framePlanes, bool withColor, bool withAlpha) {
    if (!FHeaderRead) {
        const std::string error = getFileInfo(FFilename);
        if (!error.empty()) return error;
    }
    TFrameContainer* colorPlane =
        withColor ? framePlanes.getPlane(fileIoPluginAnimationDetail::kPluginColorPlane) : nullptr;
    TFrameContainer* alphaPlane =
        withAlpha ? framePlanes.getPlane(fileIoPluginAnimationDetail::kPluginAlphaPlane) : nullptr;
    std::string result;
    for (int32_t i = 1; i <= FNumberOfFrames; ++i) {
        const int32_t t = FFirstFrame + i;
        TFrame* color = colorPlane != nullptr ? colorPlane->getFrame(t) : nullptr;
        TFrame* alpha = alphaPlane != nullptr ? alphaPlane->getFrame(t) : nullptr;
        // Never beyond the frames the caller prepared.
        if (t < 1 || (colorPlane != nullptr && color == nullptr) ||
            (alphaPlane != nullptr && alpha == nullptr))
            break;
        // The library fills width x height bytes: only frames of that size go in.
        uint8_t* colorPixels = fileIoPluginAnimationDetail::framePixelsOfSize(color, FWidth, FHeight);
        uint8_t* alphaPixels = fileIoPluginAnimationDetail::framePixelsOfSize(alpha, FWidth, FHeight);
        if ((color != nullptr && colorPixels == nullptr) || (alpha != nullptr && alphaPixels == nullptr)) {
            result = fileIoPluginSupport::sizeRefusedText();
            break;
        }
        // Zeroed, so any entry the library leaves unset reads as zero.
        uint8_t rgb[768] = {};
        uint8_t levels[256] = {};
        uint16_t delay = 0;
        if (!fileIoPlugin->loadNextImage(colorPixels, rgb, alphaPixels, levels, &delay)) {
            result = fileIoPluginSupport::failureText(*fileIoPlugin);
            break;
        }
        if (color != nullptr) fileIoPluginSupport::rgbToFrame(*color, rgb);
        if (alpha != nullptr) fileIoPluginSupport::levelsToFrame(*alpha, levels);
        // Delays are kept only for frame numbers below kDelayCount.
        if (FProject != nullptr && t < kDelayCount) FProject->delays[size_t(t)] = delay;
    }
    // The library has consumed frames, so the next read must load the header again.
    fileIoPlugin->finishProcessing();
    FHeaderRead = false;
    return result;
}

// planeTypes is ignored: whichever of the two planes exist are written. The count is clipped to
// the frames after FFirstFrame: ten frames, FFirstFrame 7 and five requested give min(5, 3) = 3,
// frames 8 to 10. The transparent index is the one kept from the last header read.
std::string TAnimationFileIoPlugin::writePlanes(const std::string& fileName, TFramePlanes& framePlanes,
                                                TPlaneTypeSet /*planeTypes*/) {
    const int32_t width = framePlanes.getWidth();
    const int32_t height = framePlanes.getHeight();
    // Never beyond the planes' last frame.
    const int32_t count =
        std::min(getFrameCountToProcess(framePlanes), framePlanes.getFrameCount() - FFirstFrame);
    if (!fileIoPluginSupport::isSizeAccepted(width, height) ||
        !fileIoPluginSupport::isFrameCountAccepted(count) || FFirstFrame < 0)
        return fileIoPluginSupport::sizeRefusedText();
    TFrameContainer* colorPlane = framePlanes.getPlane(fileIoPluginAnimationDetail::kPluginColorPlane);
    TFrameContainer* alphaPlane = framePlanes.getPlane(fileIoPluginAnimationDetail::kPluginAlphaPlane);

    fileIoPlugin->setFilename(fileName);
    FHeaderRead = false;
    std::string result;
    if (!fileIoPlugin->beginWrite(width, height, FTransparentColor, alphaPlane != nullptr, count)) {
        result = fileIoPluginSupport::failureText(*fileIoPlugin);
        fileIoPlugin->finishProcessing();
        return result;
    }
    const TDelays delays = getDelays();
    for (int32_t f = FFirstFrame + 1; f <= FFirstFrame + count; ++f) {
        TFrame* color = colorPlane != nullptr ? colorPlane->getFrame(f) : nullptr;
        TFrame* alpha = alphaPlane != nullptr ? alphaPlane->getFrame(f) : nullptr;
        const uint8_t* colorPixels = fileIoPluginAnimationDetail::framePixelsOfSize(color, width, height);
        const uint8_t* alphaPixels = fileIoPluginAnimationDetail::framePixelsOfSize(alpha, width, height);
        // Unlike reading, a present plane with a missing or wrongly sized frame refuses the write.
        if ((colorPlane != nullptr && colorPixels == nullptr) ||
            (alphaPlane != nullptr && alphaPixels == nullptr)) {
            result = fileIoPluginSupport::sizeRefusedText();
            break;
        }
        uint8_t rgb[768] = {};
        uint8_t levels[256] = {};
        if (color != nullptr) fileIoPluginSupport::tableToRgb(*color->getRgbTablePtr(), rgb);
        if (alpha != nullptr) fileIoPluginSupport::tableToLevels(*alpha->getRgbTablePtr(), levels);
        // Frames at or beyond kDelayCount are written with delay 0.
        const uint16_t delay = f < kDelayCount ? delays[size_t(f)] : 0;
        // No true-color buffer here; each palette is passed only when its frame exists.
        if (!fileIoPlugin->writeNextImage(colorPixels, color != nullptr ? rgb : nullptr, alphaPixels,
                                          alpha != nullptr ? levels : nullptr, nullptr, delay)) {
            result = fileIoPluginSupport::failureText(*fileIoPlugin);
            break;
        }
    }
    fileIoPlugin->finishProcessing();
    return result;
}

// Writing planes as true color is not offered through this adapter.
std::string TAnimationFileIoPlugin::writePlanesTrueColor(const std::string& /*fileName*/,
                                                         TFramePlanes& /*framePlanes*/,
                                                         TPlaneTypeSet /*planeTypes*/) {
    return getText("STRING_CONST.general.error.notPossible");
}

// Renders each project frame into a 4-bytes-per-pixel bitmap of the export size and hands it to
// the library as true-color pixels, with no transparent index and alpha on. Writes to FFilename;
// FFramesToProcess 0 means all project frames, clipped to those after FFirstFrame.
std::string TAnimationFileIoPlugin::writeFlattenedAnimationTrueColor() {
    if (FProject == nullptr) return getText("STRING_CONST.error.noLayersToProcess");
    TProject& project = *FProject;
    const TSize size = getExportSize(project.getWidth(), project.getHeight());
    if (!fileIoPluginSupport::isSizeAccepted(size.cx, size.cy)) return fileIoPluginSupport::sizeRefusedText();
    TBaseBitmap bitmap;
    // The scanline check makes rows lie back to back, width * 4 bytes each, 1200 bytes for 300
    // pixels, with no padding between them.
    if (!bitmap.resize(size.cx, size.cy) || bitmap.getMemory() == nullptr ||
        bitmap.getMemory()->getPointer() == nullptr || bitmap.getScanlineByteSize() != size.cx * 4)
        return getText("STRING_CONST.000D");
    const int32_t count = std::min(FFramesToProcess != 0 ? FFramesToProcess : project.getFrameCount(),
                                   project.getFrameCount() - FFirstFrame);
    if (!fileIoPluginSupport::isFrameCountAccepted(count) || FFirstFrame < 0)
        return fileIoPluginSupport::sizeRefusedText();

    fileIoPlugin->setFilename(FFilename);
    FHeaderRead = false;
    std::string result;
    if (!fileIoPlugin->beginWrite(size.cx, size.cy, -1, true, count)) {
        result = fileIoPluginSupport::failureText(*fileIoPlugin);
        fileIoPlugin->finishProcessing();
        return result;
    }
    const TDelays delays = project.delays;
    for (int32_t f = FFirstFrame + 1; f <= FFirstFrame + count; ++f) {
        if (!renderFlattenedFrame(f, bitmap)) {
            result = getText("STRING_CONST.000D");
            break;
        }
        const uint16_t delay = f < kDelayCount ? delays[size_t(f)] : 0;
        if (!fileIoPlugin->writeNextImage(nullptr, nullptr, nullptr, nullptr,
                                          bitmap.getMemory()->getPointer(), delay)) {
            result = fileIoPluginSupport::failureText(*fileIoPlugin);
            break;
        }
    }
    fileIoPlugin->finishProcessing();
    return result;
}

// The format queries answer from the description stored at load time; they do not call the
// library.
std::string TAnimationFileIoPlugin::getFileBoxDescription() const {
    return fileIoPlugin->getFormat().fileBoxDescription;
}

std::string TAnimationFileIoPlugin::getFileExtension() const {
    return fileIoPlugin->getFormat().fileExtension;
}

std::string TAnimationFileIoPlugin::getFileTypeId() const {
    return fileIoPlugin->getFormat().fileTypeId;
}

bool TAnimationFileIoPlugin::isReadSupported() const {
    return fileIoPlugin->getFormat().readSupported;
}

bool TAnimationFileIoPlugin::isWriteSupported() const {
    return fileIoPlugin->getFormat().writeSupported;
}

// Planes go to separate files unless the library reports alpha support.
bool TAnimationFileIoPlugin::mustWritePlanesWithDifferentFiles(TPlaneTypeSet /*planesToWrite*/) const {
    return !isAlphaEnabled();
}

// An existing alpha plane file forces separate files even when the library supports alpha.
bool TAnimationFileIoPlugin::mustReadPlanesWithDifferentFiles(TPlaneTypeSet /*planesToRead*/) const {
    if (planeFileExists(fileIoPluginAnimationDetail::kPluginAlphaPlane)) return true;
    return !isAlphaEnabled();
}

// Asked of the library on each call; a pending error text is shown, but the answer is returned all
// the same.
bool TAnimationFileIoPlugin::isAlphaEnabled() const {
    const bool answer = fileIoPlugin->isAlphaEnabled();
    fileIoPluginSupport::showPendingError(*fileIoPlugin);
    return answer;
}

// Passed straight to the library, which checks the file it was last given.
bool TAnimationFileIoPlugin::canHandlePluginFile() {
    return fileIoPlugin->canHandle();
}

} // namespace qv
