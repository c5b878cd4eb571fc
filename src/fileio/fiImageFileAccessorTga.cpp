/*
 * Reads and writes Targa pictures for the image accessor framework. getFileInfo parses only the
 * fixed-size header to report size and depth. readPlanes reads a bounded prefix of the file, hands
 * it to TTargaGraphic::load and stores the decoded picture in the requested planes. writePlanes
 * saves one indexed plane as a colour-mapped file through a file sink. The 32-bit variant builds
 * blue, green, red, alpha pixels from the indexed plane's palette and the alpha plane or
 * transparent colour, writes them as one file, then removes any alpha side file, with all progress
 * reported under one shared source.
 */
#include "fileio/fiImageFileAccessorTga.h"

#include <algorithm>
#include <filesystem>
#include <new>
#include <system_error>
#include <vector>

#include "appframe/apSystemPresets.h"
#include "appframe/laLanguageManagement.h"
#include "core/apProgress.h"
#include "core/apSafeFileWriter.h"
#include "fileio/fiDecodedPicture.h"
#include "fileio/fiRegularFile.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "pixeldata/fiPlaneFileNames.h"

namespace qv {

namespace tgafile {

// The source id is created once, on the first call, and every read and write in this file reports
// under it.
int32_t progressSource() {
    static const int32_t source = newProgressSource();
    return source;
}

// For example, name "a.tga" with reason "out of memory" gives the localised text followed by "
// [a.tga] (out of memory)"; an empty reason adds no parentheses.
std::string writeError(const std::string& name, const std::string& reason) {
    return getText("STRING_CONST.003A") + " [" + name + "]" + (reason.empty() ? "" : " (" + reason + ")");
}

// A null frame fails, and so does a side of 0 or above 65535, since the header stores width and
// height in 16 bits.
bool fitsTarga(const TFrame* frame) {
    return frame != nullptr && frame->getWidth() >= 1 && frame->getHeight() >= 1 &&
           frame->getWidth() <= 65535 && frame->getHeight() <= 65535;
}

} // namespace tgafile

TImageFileAccessorTga::TImageFileAccessorTga() {
    reset();
}

// Clears the base state first, then drops the header of any earlier file so getTgaHeader does not
// report it after a reset.
void TImageFileAccessorTga::reset() {
    TImageFileAccessor::reset();
    TGAHeader = TTargaHeader{};
}

std::string TImageFileAccessorTga::getFileBoxDescription() const {
    return getText("STRING_CONST.fileBoxDescription.tga");
}

std::string TImageFileAccessorTga::getFileInfo(const std::string& name) {
    TFileHandle file = openRegularFile(name);
    if (!file) return fileOpenError(name);
    const TFileByteSource source(file.get());
    std::vector<uint8_t> bytes;
    // A file shorter than the header gets the same error text as an unknown image type.
    if (!source.read(0, TTargaHeader::kSize, bytes)) return getText("STRING_CONST.0029");
    const TTargaHeader header = TTargaHeader::parse(bytes.data());
    // Unknown image types hold no pixels this reader knows.
    if (!header.isKnownImageType() || !isPictureSizeAllowed(header.width, header.height))
        return getText("STRING_CONST.0029");
    TGAHeader = header;
    FWidth = header.width;
    FHeight = header.height;
    // A depth of 32 is reported as 24 bits of colour with alpha enabled; other depths, such as 8
    // or 16, pass through unchanged.
    FColorBitDepth = header.pixelDepth;
    FAlphaEnabled = false;
    if (FColorBitDepth == 32) {
        FColorBitDepth = 24;
        FAlphaEnabled = true;
    }
    return {};
}

std::string TImageFileAccessorTga::readPlanes(const std::string& fileName, TFramePlanes& framePlanes,
                                              TPlaneTypeSet planeTypes) {
    TFileProgressScope progress(tgafile::progressSource());
    TFileHandle file = openRegularFile(fileName);
    if (!file) return fileOpenError(fileName);
    const TFileByteSource source(file.get());
    std::vector<uint8_t> bytes;
    if (!source.read(0, TTargaHeader::kSize, bytes)) return getText("STRING_CONST.0029");
    // The header is parsed here only to bound the read below; the decoder checks it again.
    const TTargaHeader header = TTargaHeader::parse(bytes.data());
    // No file needs more than header, ID, map and pixels as one-pixel packets.
    const int64_t longest =
        int64_t(TTargaHeader::kSize) + 255 + 65536 * 4 + int64_t(header.width) * header.height * 5;
    TByteBlock whole;
    // At most `longest` bytes are read, which bounds memory for a file padded with trailing data;
    // for a 100 x 100 picture the pixel term is 50000 bytes. A shorter file is read whole, and the
    // decoder decides whether it is truncated.
    if (!source.read(0, std::min(source.size(), longest), whole)) return getText("STRING_CONST.0028");
    // All data now lives in `whole`, so the file is closed before decoding.
    file.reset();
    TDecodedPicture picture;
    const std::string error = TTargaGraphic::load(std::move(whole), picture);
    if (!error.empty()) return error;
    return storeDecodedPicture(picture, framePlanes, planeTypes);
}

std::string TImageFileAccessorTga::writePlanes(const std::string& fileName, TFramePlanes& framePlanes,
                                               TPlaneTypeSet planeTypes) {
    TFileProgressScope progress(tgafile::progressSource());
    // Only the alpha plane is written when it alone is requested, else the indexed colour plane;
    // frame 1 in either case.
    const TFrame* frame = framePlanes.getFrame(
        isAlphaPlaneOnly(planeTypes) ? TFrameContainerType::fctAlpha : TFrameContainerType::fctIndexedColor,
        1);
    if (!tgafile::fitsTarga(frame))
        return tgafile::writeError(fileName, "no picture of 1 to 65535 pixels a side");
    // The frame's rows lie top first, one index a pixel, as the file wants them.
    std::string reason;
    if (!writeFileThroughSink(
            fileName,
            [&](TFileByteSink& sink) {
                // One byte per pixel with the frame's palette; compression follows the
                // TgaCompressed preference, and a sink failure comes back through `reason`.
                TTargaGraphic::save(sink, frame->getWidth(), frame->getHeight(), 1,
                                    frame->Picture.getPointer(), frame->getRgbTablePtr(),
                                    preferences.TgaCompressed);
            },
            reason))
        return tgafile::writeError(fileName, reason);
    return {};
}

std::string TImageFileAccessorTga24::getFileBoxDescription() const {
    return getText("STRING_CONST.fileBoxDescription.tga24");
}

std::string TImageFileAccessorTga24::writePlanes(const std::string& fileName, TFramePlanes& framePlanes,
                                                 TPlaneTypeSet /*planeTypes*/) {
    TFileProgressScope progress(tgafile::progressSource());
    const TFrame* color = framePlanes.getFrame(TFrameContainerType::fctIndexedColor, 1);
    const TFrame* alpha = framePlanes.getFrame(TFrameContainerType::fctAlpha, 1);
    if (!tgafile::fitsTarga(color))
        return tgafile::writeError(fileName, "no picture of 1 to 65535 pixels a side");
    const int32_t width = color->getWidth();
    const int32_t height = color->getHeight();
    // A value outside 0..255, such as -1, becomes -1, which no uint8_t index equals, so every
    // pixel stays opaque.
    const int32_t transparent = FTransparentColor >= 0 && FTransparentColor < 256 ? FTransparentColor : -1;
    const TRGBTable8& table = *color->getRgbTablePtr();
    const TRGBTable8* alphaTable = alpha != nullptr ? alpha->getRgbTablePtr() : nullptr;
    std::vector<uint8_t> pixels;
    try {
        // The product is taken in size_t; a failed allocation is caught below and reported as out
        // of memory.
        pixels.resize(size_t(width) * size_t(height) * 4);
        uint8_t* out = pixels.data();
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x, out += 4) {
                const uint8_t index = color->getPixel(x, y);
                // Each pixel is stored as blue, green, red, alpha.
                out[0] = table[index].blue;
                out[1] = table[index].green;
                out[2] = table[index].red;
                // The alpha plane's palette red component is the alpha level, so index 3 whose
                // entry has red 128 gives 128; pixels beyond a smaller alpha plane are opaque.
                if (alphaTable != nullptr)
                    out[3] = x < alpha->getWidth() && y < alpha->getHeight()
                                 ? (*alphaTable)[alpha->getPixel(x, y)].red
                                 : 255;
                else
                    out[3] = index == transparent ? 0 : 255;
            }
    } catch (const std::bad_alloc&) {
        return tgafile::writeError(fileName, "out of memory");
    }
    std::string reason;
    if (!writeFileThroughSink(
            fileName,
            [&](TFileByteSink& sink) {
                // Four bytes per pixel and no colour map.
                TTargaGraphic::save(sink, width, height, 4, pixels.data(), nullptr, preferences.TgaCompressed);
            },
            reason))
        return tgafile::writeError(fileName, reason);
    std::string error;
    // The alpha lives in the file now: no side file may contradict it.
    std::error_code removeError;
    // A failed removal is kept in removeError and not reported, so the saved picture still counts
    // as written.
    std::filesystem::remove(planeFileName(fileName, TFrameContainerType::fctAlpha, ""), removeError);
    // The palette file's error text, if any, becomes the result even though the picture was saved.
    if (FSaveTrueColorWithPalette) {
        FColorTable = table;
        saveSeparatePalette(fileName, error);
    }
    return error;
}

} // namespace qv
