/*
 * Moves video between AVI files and frame planes. TAVI wraps TAviFileReader and TAviFileWriter,
 * and TAnimationFileAccessorAvi drives it for one plane at a time or for flattened project frames.
 * Reading opens the file for its header, then decodes frames in order into indexed frames
 * (quantised unless already 8-bit) or grey alpha frames, giving every frame the one delay that the
 * header's rate implies. Writing calls prepareWrite, then writeFrame for each frame, then
 * finalizeWrite, which must follow even after an error so that the writer is dropped. The frame
 * timing comes from the common divisor of the delays.
 */
#include "fileio/fiAnimationFileAccessorAvi.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <filesystem>
#include <new>
#include <system_error>
#include <vector>

#include "appframe/apSystemUtils.h"
#include "appframe/laLanguageManagement.h"
#include "core/apMath.h"
#include "core/apProgress.h"
#include "document/project/prProject.h"
#include "document/project/prProjectSettings.h"
#include "fileio/fiDecodedPicture.h"
#include "pixeldata/Quantize.h"
#include "pixeldata/apBaseBitmap.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFrameContainer.h"
#include "pixeldata/apFramePlanes.h"
#include "pixeldata/suBmpUtils.h"
#include "platform/apAviFile.h"
#include "platform/apPlatformBitmap.h"

namespace qv {

namespace aviAccessorDetail {

// Set through setAviCompressorChoice. While it is null, a write whose project holds no stored
// compressor options fails in prepareWrite.
IAviCompressorChoice* gAviCompressorChoice = nullptr;

// Made once on the first call and shared by all AVI reads and writes, so the destructor and
// finalizeWrite end the same progress run that prepareWrite began.
int32_t aviProgressSource() {
    static const int32_t source = newProgressSource();
    return source;
}

// Indexed frames of all frames of a video: beyond this many bytes a file is
// refused before its frames are made.
constexpr int64_t kMaxAnimationBytes = int64_t(1) << 31;

// The plane a one-plane read or write uses: colour when the set names it or is empty, alpha only
// when the set names planes other than colour.
TFrameContainerType aviPlaneType(TPlaneTypeSet planeTypes) {
    return planeTypes.contains(TFrameContainerType::fctIndexedColor) || planeTypes.isEmpty()
               ? TFrameContainerType::fctIndexedColor
               : TFrameContainerType::fctAlpha;
}

// Opens the file and reads its header; the error text is empty on success.
std::string openAvi(TAviFileReader& reader, const std::string& name) {
    // AVIERR_FILEOPEN gets its own open-failure text rather than the table entry; every other code
    // goes through getAviErrorText.
    const uint32_t code = reader.open(name);
    if (code == AVIERR_OK) return {};
    if (code == AVIERR_FILEOPEN) return getText("STRING_CONST.0032");
    return TAVI::getAviErrorText(code);
}

// The decoded picture as 24-bit rows, top row first.
bool pictureToBitmap(const TAviPicture& picture, TPlatformBitmap& bitmap) {
    // False when the bitmap cannot take the format or size; callers turn that into the
    // out-of-memory text.
    if (!bitmap.setPixelFormat(TPixelFormat::pf24bit) || !bitmap.setSize(picture.width, picture.height))
        return false;
    const size_t rowBytes = size_t(picture.rowBytes());
    for (int32_t y = 0; y < picture.height; ++y) {
        // Source rows are stored bottom-up, so row y of the bitmap reads stored row height - 1 -
        // y: in a 4-row picture, bitmap row 0 comes from stored row 3.
        const uint8_t* from = picture.bits.data() + size_t(picture.height - 1 - y) * rowBytes;
        uint8_t* to = bitmap.getScanline(y);
        if (picture.bitCount == 24) {
            std::copy(from, from + size_t(picture.width) * 3, to);
        } else if (picture.bitCount == 16) {
            // 5-5-5 bits, blue lowest; the top bit is not used.
            for (int32_t x = 0; x < picture.width; ++x) {
                const uint32_t word = uint32_t(from[2 * x]) | uint32_t(from[2 * x + 1]) << 8;
                // Each 5-bit field is multiplied by 8, so 31 becomes 248 and 0 stays 0; the low
                // three bits of each byte stay 0.
                to[3 * x] = uint8_t((word & 0x1F) * 8);
                to[3 * x + 1] = uint8_t(((word >> 5) & 0x1F) * 8);
                to[3 * x + 2] = uint8_t(((word >> 10) & 0x1F) * 8);
            }
        } else {
            for (int32_t x = 0; x < picture.width; ++x) {
                // Any other depth is read as one palette index per byte; the first three bytes of
                // each palette entry are copied in stored order, just as 24-bit pixels are.
                const auto& colour = picture.colors[from[x]];
                to[3 * x] = colour[0];
                to[3 * x + 1] = colour[1];
                to[3 * x + 2] = colour[2];
            }
        }
    }
    return true;
}

} // namespace aviAccessorDetail

using namespace aviAccessorDetail;

// Only a pointer is stored; nothing here deletes the object, so it must outlive any write that may
// use it.
IAviCompressorChoice* getAviCompressorChoice() {
    return gAviCompressorChoice;
}

void setAviCompressorChoice(IAviCompressorChoice* choice) {
    gAviCompressorChoice = choice;
}

// ---------------------------------------------------------------------------
// TAVI

TAVI::TAVI() = default;

TAVI::~TAVI() {
    // Closes a progress run that prepareWrite started and finalizeWrite did not end, sending -1
    // just as finalizeWrite does.
    if (FProgressStarted) sendProgress(aviProgressSource(), -1);
}

std::string TAVI::getAviErrorText(uint32_t code) {
    // Maps each reader or writer result code to a translated text. AVIERR_OK gives the empty text
    // that callers treat as success, and unknown codes share one fallback text.
    switch (code) {
    case AVIERR_OK:
        return {};
    case AVIERR_UNSUPPORTED:
        return getText("STRING_CONST.100D");
    case AVIERR_BADFORMAT:
        return getText("STRING_CONST.100E");
    case AVIERR_MEMORY:
        return getText("STRING_CONST.100F");
    case AVIERR_INTERNAL:
        return getText("STRING_CONST.1010");
    case AVIERR_BADFLAGS:
        return getText("STRING_CONST.1011");
    case AVIERR_BADPARAM:
        return getText("STRING_CONST.1012");
    case AVIERR_BADSIZE:
        return getText("STRING_CONST.1013");
    case AVIERR_BADHANDLE:
        return getText("STRING_CONST.1014");
    case AVIERR_FILEREAD:
        return getText("STRING_CONST.1015");
    case AVIERR_FILEWRITE:
        return getText("STRING_CONST.1016");
    case AVIERR_FILEOPEN:
        return getText("STRING_CONST.1017");
    case AVIERR_COMPRESSOR:
        return getText("STRING_CONST.1018");
    case AVIERR_NOCOMPRESSOR:
        return getText("STRING_CONST.1019");
    case AVIERR_READONLY:
        return getText("STRING_CONST.101A");
    case AVIERR_NODATA:
        return getText("STRING_CONST.101B");
    case AVIERR_BUFFERTOOSMALL:
        return getText("STRING_CONST.101C");
    case AVIERR_CANTCOMPRESS:
        return getText("STRING_CONST.101D");
    case AVIERR_USERABORT:
        return getText("STRING_CONST.101E");
    default:
        return getText("STRING_CONST.101F");
    }
}

uint16_t TAVI::delayFromRate(int64_t rate, int64_t scale) {
    // A rate the header leaves out plays at ten frames per second.
    if (rate <= 0 || scale <= 0) return 100;
    // Milliseconds per frame are 1000 * scale / rate, rounded: rate 15, scale 1 gives 67 ms; rate
    // 30000, scale 1001 gives 33 ms. The clamp keeps at least 1 ms and fits uint16_t.
    const double delay = std::round(1000.0 * double(scale) / double(rate));
    return uint16_t(std::clamp(delay, 1.0, 65535.0));
}

void TAVI::getInfo(const std::string& name, int32_t& numFrames, uint16_t& delay, int32_t& width,
                   int32_t& height, std::string& error) {
    TAviFileReader reader;
    error = openAvi(reader, name);
    if (!error.empty()) return;
    const TAviFileInfo& info = reader.getInfo();
    // Longer videos are reported as 65535 frames.
    numFrames = int32_t(std::min<int64_t>(info.frameCount, 65535));
    delay = delayFromRate(info.rate, info.scale);
    width = info.width;
    height = info.height;
    FSugBufSize = info.suggestedBufferSize;
}

void TAVI::processFrames(const std::string& name, int32_t startFrame, int32_t maxFrame,
                         const TFrameArray& frames, TDelays& delays, bool quantizeDither,
                         int32_t quantizeColorCount, const TRGBTable8* quantizeColorTable, bool alphaTarget,
                         std::string& error) {
    error.clear();
    TAviFileReader reader;
    error = openAvi(reader, name);
    if (!error.empty()) return;
    const TAviFileInfo& info = reader.getInfo();
    // Every frame gets this one delay, since the header gives a single rate.
    const uint16_t delay = delayFromRate(info.rate, info.scale);
    TFileProgressScope progress(aviProgressSource());
    if (reader.openDecoder() != AVIERR_OK) {
        error = getText("STRING_CONST.0033");
        return;
    }
    // The reader is given an Escape-key test as its abort check. A user abort ends the read below
    // with no error text and keeps the frames already filled.
    reader.setAbortTest([] { return isEscapeKeyDown(); });
    // Example: startFrame 1, maxFrame 10 and a 6-frame video read 6 frames, into frames 1 to 6.
    const int64_t count = std::min<int64_t>(int64_t(maxFrame) - startFrame + 1, info.frameCount);
    TAviPicture picture;
    TPlatformBitmap work;
    for (int64_t k = 0; k < count; ++k) {
        const int32_t t = startFrame + int32_t(k);
        // Stops at target numbers outside the frame array; frame 0 is never written.
        if (t < 1 || size_t(t) >= frames.size()) break;
        const uint32_t code = reader.readFrame(picture);
        if (code == AVIERR_USERABORT) return;
        if (code == AVIERR_MEMORY) {
            error = getText("STRING_CONST.000D");
            return;
        }
        if (code != AVIERR_OK) {
            error = getText("STRING_CONST.0037");
            return;
        }
        TFrame* frame = frames[size_t(t)];
        if (frame != nullptr) {
            try {
                if (alphaTarget) {
                    // A grey video: the level of each pixel is its alpha.
                    if (!pictureToBitmap(picture, work)) throw std::bad_alloc();
                    const int32_t width = std::min(picture.width, frame->getWidth());
                    const int32_t height = std::min(picture.height, frame->getHeight());
                    std::vector<uint8_t> levels(size_t(std::max(width, 0)));
                    for (int32_t y = 0; y < height; ++y) {
                        const uint8_t* row = work.getScanline(y);
                        for (int32_t x = 0; x < width; ++x)
                            levels[size_t(x)] = row[3 * x + 1];
                        frame->setPixels(0, y, levels.data(), width,
                                         static_cast<const TBooleanMap*>(nullptr));
                    }
                    frame->setGrayPalette(8);
                } else if (picture.bitCount == 8) {
                    TRGBTable8 table{};
                    const int32_t used = picture.usedColors > 0 ? std::min(picture.usedColors, 256) : 256;
                    for (int32_t i = 0; i < used; ++i)
                        table[size_t(i)] =
                            TRGBTableEntry{picture.colors[size_t(i)][2], picture.colors[size_t(i)][1],
                                           picture.colors[size_t(i)][0], 0};
                    frame->setPalette(table, TFramePaletteStorageMode::fpsOverrideBackup);
                    // Pictures larger than the frame are cut at its right and bottom edges;
                    // smaller ones leave the rest of the frame as it was.
                    const int32_t width = std::min(picture.width, frame->getWidth());
                    const int32_t height = std::min(picture.height, frame->getHeight());
                    const size_t rowBytes = size_t(picture.rowBytes());
                    for (int32_t y = 0; y < height; ++y)
                        frame->setPixels(0, y,
                                         picture.bits.data() + size_t(picture.height - 1 - y) * rowBytes,
                                         width, static_cast<const TBooleanMap*>(nullptr));
                } else {
                    // Other depths go through 24-bit rows and quantizeBitmap. With a fixed table,
                    // the frame's palette is set first and quantising is told to use it.
                    if (!pictureToBitmap(picture, work)) throw std::bad_alloc();
                    if (quantizeColorTable != nullptr)
                        frame->setPalette(*quantizeColorTable, TFramePaletteStorageMode::fpsOverrideBackup);
                    std::string quantizeError;
                    quantizeBitmap(work, *frame, quantizeColorCount,
                                   quantizeDither ? cDitherFloydSteinberg : 0, quantizeColorTable != nullptr,
                                   quantizeError);
                    if (!quantizeError.empty()) {
                        error = quantizeError;
                        return;
                    }
                }
            } catch (const std::bad_alloc&) {
                error = getText("STRING_CONST.000D");
                return;
            } catch (const EJPEG& failure) {
                // An EJPEG raised during the conversion ends the read with its message.
                error = failure.what();
                return;
            }
        }
        // The delay is set even for a target whose frame object is null.
        if (size_t(t) < delays.size()) delays[size_t(t)] = delay;
        sendProgress(aviProgressSource(), int32_t((k + 1) * 100 / std::max<int64_t>(count, 1)));
        // Escape after any frame ends the read quietly and keeps what was read.
        if (isEscapeKeyDown()) return;
    }
}

// The frame time is the greatest common divisor of the positive delays in range, so every delay is
// a whole number of frames: 100 and 150 ms give 50 ms, rate 20 and scale 1. A 70 ms time gives
// gcd(1000, 70) = 10, so rate 100 and scale 7. Zero delays are skipped; with none left the time is
// 20 ms.
TAVI::TFrameTiming TAVI::computeFrameTiming(const TDelays& delays, int32_t firstFrame, int32_t lastFrame) {
    const int32_t first = std::max(firstFrame, 0);
    const int32_t last = std::min(lastFrame, int32_t(delays.size()) - 1);
    int32_t frameTime = 0;
    for (int32_t f = first; f <= last; ++f) {
        const int32_t delay = delays[size_t(f)];
        if (delay > 0) frameTime = frameTime == 0 ? delay : apMath::greatestCommonDivisor(frameTime, delay);
    }
    // Faster than 50 frames a second is not written: such delays are
    // approximated in 20 ms steps.
    if (frameTime < 20) frameTime = 20;
    TFrameTiming timing;
    timing.frameTime = frameTime;
    const int32_t divisor = apMath::greatestCommonDivisor(1000, frameTime);
    timing.rate = 1000 / divisor;
    timing.scale = frameTime / divisor;
    return timing;
}

int32_t TAVI::repetitionsFor(uint16_t delay, int32_t frameTime) {
    if (frameTime < 1) return 1;
    // nearbyint rounds halves to even in the default mode: 150 ms at 50 ms repeats 3 times, 30 ms
    // at 20 ms twice, and 50 ms at 20 ms also twice (2.5 rounds to 2). The minimum of 1 means no
    // frame is dropped.
    const double repetitions = std::nearbyint(double(delay) / double(frameTime));
    return std::max(int32_t(repetitions), 1);
}

std::string TAVI::prepareWrite(const std::string& filename, const TDelays& delays, int32_t firstFrame,
                               int32_t lastFrame, const TRectangle& area,
                               TAVICompressOptions& aviCompressOptions, bool aviCompressOptionsDefined,
                               bool expandDelayForAVI) {
    // Marked failed until the writer exists, so writeFrame refuses frames after any failure in
    // this method.
    FFailed = true;
    FWriter.reset();
    FNumWrittenAVIFrames = 0;
    FExpandDelayForAVI = expandDelayForAVI;
    FAreaToWrite = area;
    // Used only as the denominator of the progress percentage.
    FFramesToProcessCount = lastFrame - firstFrame + 1;
    FTiming = computeFrameTiming(delays, firstFrame, lastFrame);
    // A copy, so the caller's table may change while frames are written.
    FDelays = delays;

    FFrameDIB = std::make_unique<TDIB24>();
    // An empty area is refused. The 24-bit buffer is sized to the area once and reused by every
    // writeFrame.
    if (area.width < 1 || area.height < 1 || !FFrameDIB->Resize(area.width, area.height))
        return getText("STRING_CONST.0016");
    sendProgress(aviProgressSource(), 1);
    FProgressStarted = true;

    // The compressor is chosen before the file is touched: a cancelled
    // choice leaves an earlier file of the name as it was.
    TAVICompressOptions options = aviCompressOptions;
    // The stream type is set to video on the given options, and again after the chooser, whatever
    // the chooser left there.
    options.fccType = aviFourCC('v', 'i', 'd', 's');
    if (!aviCompressOptionsDefined) {
        IAviCompressorChoice* choice = getAviCompressorChoice();
        // No chooser, or a cancelled choice, returns the same text as AVIERR_USERABORT.
        if (choice == nullptr || !choice->chooseCompressor(options)) return getText("STRING_CONST.101E");
        options.fccType = aviFourCC('v', 'i', 'd', 's');
    }
    // Written back so that the caller can store the chosen compressor for the next write.
    aviCompressOptions = options;

    FWriter = std::make_unique<TAviFileWriter>();
    const uint32_t code =
        FWriter->create(filename, area.width, area.height, FTiming.rate, FTiming.scale, options);
    if (code != AVIERR_OK) {
        FWriter.reset();
        return getAviErrorText(code);
    }
    FFailed = false;
    return {};
}

std::string TAVI::writeFrame(const TBaseBitmap& bitmap, int32_t frameIndex) {
    // Refuses once prepareWrite or any earlier frame has failed, so an error is reported once and
    // later frames are not written.
    if (FWriter == nullptr || FFrameDIB == nullptr || FFailed) return getAviErrorText(AVIERR_BADHANDLE);
    const int32_t width = FAreaToWrite.width;
    const int32_t height = FAreaToWrite.height;
    std::vector<TPixelARGB> row(static_cast<std::size_t>(width));
    for (int32_t y = 0; y < height; ++y) {
        // Cleared first, so any pixels getPixels leaves out are written as zero pixels.
        std::fill(row.begin(), row.end(), TPixelARGB{});
        bitmap.getPixels(FAreaToWrite.left, FAreaToWrite.top + y, width, row.data());
        // Stored bottom-up, with bitmap row 0 going to the buffer's last row; the bytes are blue,
        // green, red.
        uint8_t* stored = FFrameDIB->ScanLine(height - y - 1);
        for (int32_t x = 0; x < width; ++x) {
            stored[3 * x] = row[size_t(x)].blue();
            stored[3 * x + 1] = row[size_t(x)].green();
            stored[3 * x + 2] = row[size_t(x)].red();
        }
    }
    int32_t repetitions = 1;
    // With delay expansion, a 150 ms frame at a 50 ms frame time is written 3 times; otherwise
    // each frame is written once.
    if (FExpandDelayForAVI && frameIndex >= 0 && size_t(frameIndex) < FDelays.size())
        repetitions = repetitionsFor(FDelays[size_t(frameIndex)], FTiming.frameTime);
    std::string result;
    for (int32_t r = 0; r < repetitions; ++r) {
        const uint32_t code = FWriter->writeFrame(FFrameDIB->ScanLine(0), FFrameDIB->getRowBytes());
        if (code != AVIERR_OK) {
            // A failure stops the repetitions and marks the writer failed, so finalizeWrite will
            // not finish the file.
            FFailed = true;
            result = getAviErrorText(code);
            break;
        }
        ++FNumWrittenAVIFrames;
    }
    // Progress is the number of AVI frames written so far over the planned frame count.
    sendProgress(aviProgressSource(),
                 int32_t(int64_t(FNumWrittenAVIFrames) * 100 / std::max<int64_t>(FFramesToProcessCount, 1)));
    return result;
}

std::string TAVI::finalizeWrite() {
    std::string result;
    // finish runs only for a writer with no failure; a failed writer is dropped unfinished.
    if (FWriter != nullptr && !FFailed) {
        const uint32_t code = FWriter->finish();
        if (code != AVIERR_OK) result = getAviErrorText(code);
    }
    // Dropping an unfinished writer removes its temporary file.
    FWriter.reset();
    FFrameDIB.reset();
    if (FProgressStarted) sendProgress(aviProgressSource(), -1);
    FProgressStarted = false;
    return result;
}

// ---------------------------------------------------------------------------
// TAnimationFileAccessorAvi

TAnimationFileAccessorAvi::TAnimationFileAccessorAvi() {
    reset();
}

std::string TAnimationFileAccessorAvi::getFileBoxDescription() const {
    return getText("STRING_CONST.fileBoxDescription.avi");
}

std::string TAnimationFileAccessorAvi::getFileInfo(const std::string& name) {
    // A throwaway TAVI reads only the header.
    TAVI avi;
    int32_t frames = 0;
    uint16_t delay = 0;
    int32_t width = 0;
    int32_t height = 0;
    std::string error;
    avi.getInfo(name, frames, delay, width, height, error);
    if (!error.empty()) return error;
    // The frames the program would make for the file must fit in memory.
    const int64_t bytes = int64_t(width) * height * std::min(std::max(frames, 1), TProject::kMaxFrameCount);
    // A size that isPictureSizeAllowed rejects, or too many bytes, both give the out-of-memory
    // text, and the fields keep their old values.
    if (!isPictureSizeAllowed(width, height) || bytes > kMaxAnimationBytes)
        return getText("STRING_CONST.000D");
    FNumberOfFrames = frames;
    FWidth = width;
    FHeight = height;
    return {};
}

std::string TAnimationFileAccessorAvi::readPlanes(const std::string& fileName, TFramePlanes& framePlanes,
                                                  TPlaneTypeSet planeTypes) {
    // The header is read again for this name, which refreshes the frame count and size used below.
    std::string error = getFileInfo(fileName);
    if (!error.empty()) return error;
    // framesToProcess may exceed the video's length; processFrames then stops at the video's end.
    const int32_t n = FFramesToProcess != 0 ? FFramesToProcess : FNumberOfFrames;
    const TFrameContainerType type = aviPlaneType(planeTypes);
    TFrameContainer* container = framePlanes.getPlane(type);
    if (container == nullptr) return getText("STRING_CONST.0028");
    TDelays delays{};
    const int32_t first = FFirstFrame + 1;
    // Example: firstFrame 2, all of a 10-frame video and 8 frames in the plane fill frames 3 to 8.
    const int32_t last = std::min(FFirstFrame + n, container->getFrameCount());
    if (n < 1 || last < first) return {};
    TAVI avi;
    avi.processFrames(fileName, first, last, container->getAsArray(), delays, FQuantizeDither,
                      FQuantizeColorCount, FQuantizeUseColorTable ? &FQuantizeColorTable : nullptr,
                      type == TFrameContainerType::fctAlpha, error);
    // Only delays that processFrames set are copied, so frames it did not reach keep their project
    // delays; this happens even when an error is returned.
    if (FProject != nullptr)
        for (int32_t f = first; f <= last && f < kDelayCount; ++f)
            if (delays[size_t(f)] != 0) FProject->delays[size_t(f)] = delays[size_t(f)];
    return error;
}

std::string TAnimationFileAccessorAvi::writePlanes(const std::string& fileName, TFramePlanes& framePlanes,
                                                   TPlaneTypeSet planeTypes) {
    // Only the expand-delay switch of these settings is used; without a project, the defaults
    // decide it.
    TProjectSettings settings;
    if (FProject != nullptr)
        settings.assign(FProject->getProjectSettings(), false);
    else
        loadDefaultProjectSettings(settings);
    TAVICompressOptions options = FProject != nullptr ? FProject->AviCompressOptions : TAVICompressOptions{};
    // A project that already holds compressor options skips the chooser; otherwise prepareWrite
    // asks it.
    const bool defined = FProject != nullptr && FProject->AviCompressOptionsDefined;
    const TFrameContainerType type = aviPlaneType(planeTypes);
    const TFrameContainer* container = framePlanes.getPlane(type);
    if (container == nullptr) return getText("STRING_CONST.0016");
    const int32_t first = FFirstFrame + 1;
    const int32_t last =
        std::min(FFirstFrame + getFrameCountToProcess(framePlanes), container->getFrameCount());
    if (last < first) return getText("STRING_CONST.1000");
    const TDelays delays = getDelays();

    TAVI avi;
    std::string error =
        avi.prepareWrite(fileName, delays, first, last,
                         TRectangle::fromValues(0, 0, framePlanes.getWidth(), framePlanes.getHeight()),
                         options, defined, settings.getExpandDelayForAVI());
    if (error.empty()) {
        TIndexedBitmapSimpleTransparency view;
        // The loop stops at the first error; finalizeWrite still follows, so the writer is
        // dropped.
        for (int32_t f = first; f <= last && error.empty(); ++f) {
            const TFrame* frame = container->getFrame(f);
            if (frame == nullptr) {
                error = getText("STRING_CONST.0016");
                break;
            }
            // A single view is pointed at each frame in turn to present it as a bitmap to
            // writeFrame.
            view.setDataSource(*frame, -1);
            error = avi.writeFrame(view, f);
        }
    }
    const std::string finished = avi.finalizeWrite();
    if (error.empty()) error = finished;
    // Options are stored only after a complete write, so a failed or cancelled write asks for a
    // compressor again next time.
    if (error.empty() && FProject != nullptr) {
        FProject->AviCompressOptions = options;
        FProject->AviCompressOptionsDefined = true;
    }
    return error;
}

std::string TAnimationFileAccessorAvi::writeFlattenedAnimationTrueColor() {
    if (FProject == nullptr) return getText("STRING_CONST.error.noLayersToProcess");
    TProject& project = *FProject;
    // Example: 50 project frames, firstFrame 10 and framesToProcess 0 give n = 40, frames 11 to
    // 50.
    const int32_t n = std::min(FFramesToProcess != 0 ? FFramesToProcess : project.getFrameCount(),
                               project.getFrameCount() - FFirstFrame);
    if (n < 1) return getText("STRING_CONST.error.noLayersToProcess");
    TAVICompressOptions options = project.AviCompressOptions;
    // The bitmap takes the export size, which the export zoom and pixel size may make larger than
    // the project.
    const TSize size = getExportSize(project.getWidth(), project.getHeight());
    TBaseBitmap bitmap;
    bool sized = false;
    try {
        sized = bitmap.resize(size.cx, size.cy);
    } catch (const std::bad_alloc&) {
        sized = false;
    }
    if (!sized) return getText("STRING_CONST.000D");
    std::error_code ignored;
    // Any alpha plane file of this name is removed, errors ignored. The flattened video has no
    // alpha, and a leftover file would make isAlphaEnabled report alpha for it.
    std::filesystem::remove(getPlaneFilename(TFrameContainerType::fctAlpha), ignored);

    TAVI avi;
    // Frames keep their project numbers, so the delays and the rendered frames index the same
    // table.
    std::string error = avi.prepareWrite(FFilename, getDelays(), FFirstFrame + 1, FFirstFrame + n,
                                         TRectangle::fromValues(0, 0, size.cx, size.cy), options,
                                         project.AviCompressOptionsDefined,
                                         project.getProjectSettings().getExpandDelayForAVI());
    for (int32_t f = FFirstFrame + 1; error.empty() && f <= FFirstFrame + n; ++f) {
        // A frame that cannot be rendered is reported as out of memory and ends the write.
        if (!renderFlattenedFrame(f, bitmap)) {
            error = getText("STRING_CONST.000D");
            break;
        }
        error = avi.writeFrame(bitmap, f);
    }
    const std::string finished = avi.finalizeWrite();
    if (error.empty()) error = finished;
    // As in writePlanes, the options are kept only after a complete write.
    if (error.empty()) {
        project.AviCompressOptions = options;
        project.AviCompressOptionsDefined = true;
    }
    return error;
}

} // namespace qv
