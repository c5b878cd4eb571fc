/*
 * Binds an image format of one plug-in library to the image accessor, so that header reads,
 * picture reads and single-picture writes become library calls. getFileInfo asks the library for
 * the header of its current file, checks the size, keeps size, transparency, alpha and palette,
 * and sets FHeaderRead. loadImage reuses that header or reads it first, then clears the flag again
 * after each picture because finishProcessing ends the read. Each write that reaches beginWrite
 * ends with finishProcessing, whether it succeeded or failed. The queries that return a bare flag
 * show any error the library left pending right after asking.
 */
#include "fileio/fiFileIoPluginImage.h"

#include <algorithm>
#include <vector>

#include "appframe/laLanguageManagement.h"
#include "fileio/fiFileIoPlugin.h"
#include "pixeldata/apBaseBitmap.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"

namespace qv {

namespace fileIoPluginImageDetail {

// The pixel memory of a frame of exactly width x height; null otherwise.
uint8_t* exactPixels(TFrame* frame, int32_t width, int32_t height) {
    // A null frame, or a frame of another size, gets no memory. For example, a 100 x 80 file and a
    // 120 x 60 frame give null here, so loadImage reads through a temporary frame instead.
    if (frame == nullptr || frame->getWidth() != width || frame->getHeight() != height) return nullptr;
    // The memory must hold at least width x height bytes. The product is taken in 64 bits, so
    // 32768 x 32768 cannot overflow.
    if (frame->Picture.getPointer() == nullptr ||
        frame->Picture.getSize() < intptr_t(int64_t(width) * height))
        return nullptr;
    return frame->Picture.getPointer();
}

// The top left part of source that target has room for.
void copyIntoFrame(const TFrame& source, TFrame& target) {
    // Only the overlap is copied. A 100 x 80 picture copied into a 120 x 60 frame fills 60 rows of
    // 100 pixels, and the frame's other 20 columns keep what they held.
    const int32_t width = std::min(source.getWidth(), target.getWidth());
    const int32_t height = std::min(source.getHeight(), target.getHeight());
    // Source rows are stepped by the source's own width, because the library wrote them without
    // padding.
    for (int32_t y = 0; y < height; ++y)
        target.setPixels(0, y, source.Picture.getPointer() + size_t(y) * size_t(source.getWidth()), width,
                         static_cast<const uint8_t*>(nullptr));
}

} // namespace fileIoPluginImageDetail

TImageFileIoPlugin::TImageFileIoPlugin(std::unique_ptr<TGraphicsFileIoPlugin> plugin)
    : fileIoPlugin(std::move(plugin)) {}

TImageFileIoPlugin::~TImageFileIoPlugin() = default;

// A header read belongs to the file that was current at the time, so the flag is cleared. The
// library also learns the new name, since it only works on its current file.
void TImageFileIoPlugin::setFilename(const std::string& name) {
    TImageFileAccessor::setFilename(name);
    FHeaderRead = false;
    fileIoPlugin->setFilename(name);
}

// The header is forgotten, so the next loadImage asks the library for it again.
void TImageFileIoPlugin::reset() {
    TImageFileAccessor::reset();
    FHeaderRead = false;
}

std::string TImageFileIoPlugin::getFileInfo(const std::string& name) {
    // The library works on its current file: another name becomes current first.
    if (name != FFilename) setFilename(name);
    // The header is read again even when FHeaderRead is already set, and any failure below leaves
    // the flag false.
    FHeaderRead = false;
    if (!fileIoPlugin->loadBasicData()) return fileIoPluginSupport::failureText(*fileIoPlugin);
    const int32_t width = fileIoPlugin->getWidth();
    const int32_t height = fileIoPlugin->getHeight();
    // A refused size leaves FWidth and FHeight as they were.
    if (!fileIoPluginSupport::isSizeAccepted(width, height)) return fileIoPluginSupport::sizeRefusedText();
    FWidth = width;
    FHeight = height;
    // Frames handed to the library are indexed, with one byte per pixel.
    FColorBitDepth = 8;
    FTransparentColor = fileIoPlugin->getTransparentColor();
    // A value outside -1 .. 255 cannot be a palette index, so it becomes -1, meaning no
    // transparent colour.
    if (FTransparentColor < -1 || FTransparentColor > 255) FTransparentColor = -1;
    FAlphaEnabled = fileIoPlugin->isAlphaEnabled();
    uint8_t rgb[768];
    // The palette is taken only when the library offers one; otherwise FColorTable keeps its
    // earlier entries.
    if (fileIoPlugin->canExtractPalette() && fileIoPlugin->getRgbPalette(rgb))
        for (size_t i = 0; i < 256; ++i) {
            FColorTable[i].red = rgb[3 * i];
            FColorTable[i].green = rgb[3 * i + 1];
            FColorTable[i].blue = rgb[3 * i + 2];
        }
    FHeaderRead = true;
    return {};
}

std::string TImageFileIoPlugin::loadImage(TFrame* colorFrame, TFrame* alphaFrame) {
    // Without an accepted header the file's size is unknown, and an error while reading it ends
    // the load.
    if (!FHeaderRead) {
        const std::string error = getFileInfo(FFilename);
        if (!error.empty()) return error;
    }
    // The library fills width x height bytes: it gets frames of exactly that
    // size. A frame of another size (a picture imported into a project)
    // takes the picture through a frame of the file's size, cut to its own.
    TFrame colorOfFileSize, alphaOfFileSize;
    TFrame* colorTarget = colorFrame;
    TFrame* alphaTarget = alphaFrame;
    if (colorFrame != nullptr &&
        fileIoPluginImageDetail::exactPixels(colorFrame, FWidth, FHeight) == nullptr) {
        // A temporary frame that cannot be sized makes the load fail before the library is called.
        if (!colorOfFileSize.resize(FWidth, FHeight)) return getText("STRING_CONST.000D");
        colorTarget = &colorOfFileSize;
    }
    if (alphaFrame != nullptr &&
        fileIoPluginImageDetail::exactPixels(alphaFrame, FWidth, FHeight) == nullptr) {
        if (!alphaOfFileSize.resize(FWidth, FHeight)) return getText("STRING_CONST.000D");
        alphaTarget = &alphaOfFileSize;
    }
    uint8_t* colorPixels = fileIoPluginImageDetail::exactPixels(colorTarget, FWidth, FHeight);
    uint8_t* alphaPixels = fileIoPluginImageDetail::exactPixels(alphaTarget, FWidth, FHeight);
    // Even a temporary frame may lack exact memory, and then the library is given nothing to fill.
    if ((colorTarget != nullptr && colorPixels == nullptr) ||
        (alphaTarget != nullptr && alphaPixels == nullptr))
        return getText("STRING_CONST.000D");
    uint8_t rgb[768] = {};
    uint8_t levels[256] = {};
    uint16_t delay = 0;
    // A palette buffer goes out only when its frame was asked for, and a null pointer tells the
    // library to skip that part. The delay pointer is never null.
    const bool ok =
        fileIoPlugin->loadNextImage(colorPixels, colorTarget != nullptr ? rgb : nullptr, alphaPixels,
                                    alphaTarget != nullptr ? levels : nullptr, &delay);
    // The error text is taken before finishProcessing ends the read.
    const std::string error = ok ? std::string() : fileIoPluginSupport::failureText(*fileIoPlugin);
    fileIoPlugin->finishProcessing();
    // The next read of this file asks for its header again.
    FHeaderRead = false;
    if (!ok) return error;
    // Pixels are copied first, then the palette is applied, both to the caller's own frame.
    if (colorFrame != nullptr) {
        if (colorTarget != colorFrame) fileIoPluginImageDetail::copyIntoFrame(colorOfFileSize, *colorFrame);
        fileIoPluginSupport::rgbToFrame(*colorFrame, rgb);
    }
    if (alphaFrame != nullptr) {
        if (alphaTarget != alphaFrame) fileIoPluginImageDetail::copyIntoFrame(alphaOfFileSize, *alphaFrame);
        fileIoPluginSupport::levelsToFrame(*alphaFrame, levels);
    }
    return {};
}

std::string TImageFileIoPlugin::readPlanes(const std::string& fileName, TFramePlanes& framePlanes,
                                           TPlaneTypeSet planeTypes) {
    // An empty plane set means every plane. Only frame 1 is read, because an image file holds one
    // picture.
    const bool all = planeTypes.isEmpty();
    TFrame* color = all || planeTypes.contains(TFrameContainerType::fctIndexedColor)
                        ? framePlanes.getFrame(TFrameContainerType::fctIndexedColor, 1)
                        : nullptr;
    TFrame* alpha = all || planeTypes.contains(TFrameContainerType::fctAlpha)
                        ? framePlanes.getFrame(TFrameContainerType::fctAlpha, 1)
                        : nullptr;
    // The header is read for fileName here, so loadImage below finds FHeaderRead set and does not
    // ask for it again.
    const std::string error = getFileInfo(fileName);
    if (!error.empty()) return error;
    return loadImage(color, alpha);
}

std::string TImageFileIoPlugin::writePlanes(const std::string& fileName, TFramePlanes& framePlanes,
                                            TPlaneTypeSet /*planeTypes*/) {
    // The planes' own size is written. Frames of any other size are refused, because the library
    // reads exactly width x height bytes.
    const int32_t width = framePlanes.getWidth();
    const int32_t height = framePlanes.getHeight();
    if (!fileIoPluginSupport::isSizeAccepted(width, height)) return fileIoPluginSupport::sizeRefusedText();
    // planeTypes is not consulted: each plane the container holds is written, and whether there is
    // an alpha plane decides hasAlpha for beginWrite.
    TFrame* color = framePlanes.contains(TFrameContainerType::fctIndexedColor)
                        ? framePlanes.getFrame(TFrameContainerType::fctIndexedColor, 1)
                        : nullptr;
    TFrame* alpha = framePlanes.contains(TFrameContainerType::fctAlpha)
                        ? framePlanes.getFrame(TFrameContainerType::fctAlpha, 1)
                        : nullptr;
    const uint8_t* colorPixels = fileIoPluginImageDetail::exactPixels(color, width, height);
    const uint8_t* alphaPixels = fileIoPluginImageDetail::exactPixels(alpha, width, height);
    if ((color != nullptr && colorPixels == nullptr) || (alpha != nullptr && alphaPixels == nullptr))
        return fileIoPluginSupport::sizeRefusedText();
    uint8_t rgb[768] = {};
    uint8_t levels[256] = {};
    if (color != nullptr) {
        // The root table, when present, is used instead of the colour frame's own table.
        const TRGBTable8* root = framePlanes.getRootRGBTablePtr();
        fileIoPluginSupport::tableToRgb(root != nullptr ? *root : *color->getRgbTablePtr(), rgb);
    }
    if (alpha != nullptr) fileIoPluginSupport::tableToLevels(*alpha->getRgbTablePtr(), levels);

    // The library's file changes here while FFilename stays the same, so a header read earlier no
    // longer matches and FHeaderRead is cleared.
    fileIoPlugin->setFilename(fileName);
    FHeaderRead = false;
    std::string result;
    // Writes one frame, using the transparent colour from the last header read, no true-colour
    // pixels and a delay of 0.
    if (!fileIoPlugin->beginWrite(width, height, FTransparentColor, alpha != nullptr, 1)) {
        result = fileIoPluginSupport::failureText(*fileIoPlugin);
    } else if (!fileIoPlugin->writeNextImage(colorPixels, color != nullptr ? rgb : nullptr, alphaPixels,
                                             alpha != nullptr ? levels : nullptr, nullptr, 0)) {
        result = fileIoPluginSupport::failureText(*fileIoPlugin);
    }
    // Called after success and failure alike, because every write needs exactly one
    // finishProcessing.
    fileIoPlugin->finishProcessing();
    return result;
}

std::string TImageFileIoPlugin::writeImageTrueColor(const TBaseBitmap& bmp,
                                                    const std::string& layerIdentifier) {
    const int32_t width = bmp.getWidth();
    const int32_t height = bmp.getHeight();
    if (!fileIoPluginSupport::isSizeAccepted(width, height)) return fileIoPluginSupport::sizeRefusedText();
    const TMemory* memory = bmp.getMemory();
    // For example, 100 x 80 needs 32000 bytes, and rows must be exactly 400 bytes apart because
    // the library expects no padding.
    const int64_t bytes = int64_t(width) * height * 4;
    if (memory == nullptr || memory->getPointer() == nullptr || memory->getSize() < bytes ||
        bmp.getScanlineByteSize() != width * 4)
        return fileIoPluginSupport::sizeRefusedText();
    // The name comes from the colour plane's file name for this layer, not from FFilename.
    fileIoPlugin->setFilename(getPlaneFilename(TFrameContainerType::fctIndexedColor, layerIdentifier));
    FHeaderRead = false;
    std::string result;
    // True colour carries its own alpha, so there is no transparent index and hasAlpha is true.
    if (!fileIoPlugin->beginWrite(width, height, -1, true, 1))
        result = fileIoPluginSupport::failureText(*fileIoPlugin);
    else if (!fileIoPlugin->writeNextImage(nullptr, nullptr, nullptr, nullptr, memory->getPointer(), 0))
        result = fileIoPluginSupport::failureText(*fileIoPlugin);
    fileIoPlugin->finishProcessing();
    return result;
}

// These getters read the format record of the library object.
std::string TImageFileIoPlugin::getFileBoxDescription() const {
    return fileIoPlugin->getFormat().fileBoxDescription;
}

std::string TImageFileIoPlugin::getFileExtension() const {
    return fileIoPlugin->getFormat().fileExtension;
}

std::string TImageFileIoPlugin::getFileTypeId() const {
    return fileIoPlugin->getFormat().fileTypeId;
}

bool TImageFileIoPlugin::isReadSupported() const {
    return fileIoPlugin->getFormat().readSupported;
}

bool TImageFileIoPlugin::isWriteSupported() const {
    return fileIoPlugin->getFormat().writeSupported;
}

bool TImageFileIoPlugin::isWriteTrueColorSupported() const {
    return fileIoPlugin->getFormat().writeTrueColorSupported;
}

// When the format has no alpha, the alpha plane needs a file of its own.
bool TImageFileIoPlugin::mustWritePlanesWithDifferentFiles(TPlaneTypeSet /*planesToWrite*/) {
    return !isAlphaEnabled();
}

bool TImageFileIoPlugin::mustReadPlanesWithDifferentFiles(TPlaneTypeSet /*planesToRead*/) {
    // An existing alpha plane file beside the picture means separate files, even for a format that
    // has alpha.
    if (alphaPlaneFileExists()) return true;
    return !isAlphaEnabled();
}

// These queries return only a flag, so any error the library leaves pending is shown at once
// instead of being lost.
bool TImageFileIoPlugin::isAlphaEnabled() const {
    const bool answer = fileIoPlugin->isAlphaEnabled();
    fileIoPluginSupport::showPendingError(*fileIoPlugin);
    return answer;
}

bool TImageFileIoPlugin::canLoadPalette() const {
    const bool answer = fileIoPlugin->canExtractPalette();
    fileIoPluginSupport::showPendingError(*fileIoPlugin);
    return answer;
}

bool TImageFileIoPlugin::canHandlePluginFile() {
    const bool answer = fileIoPlugin->canHandle();
    fileIoPluginSupport::showPendingError(*fileIoPlugin);
    return answer;
}

} // namespace qv
