#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/apGlobalDefinitions.h"
#include "core/apRectangle.h"
#include "fileio/Dib24.h"
#include "fileio/fiAnimationFileAccessor.h"
#include "pixeldata/apFrameContainer.h"
#include "platform/apAviCompressOptions.h"

namespace qv {

class TAviFileReader;
class TAviFileWriter;
class TBaseBitmap;

// The compressor choice before an AVI is written: the main window answers it
// with its dialog; tests script it.
class IAviCompressorChoice {
public:
    virtual ~IAviCompressorChoice() = default;
    // Shows the compressors with options as the proposal; the choice comes
    // back in options. False when the user cancels.
    virtual bool chooseCompressor(TAVICompressOptions& options) = 0;
};

// The installed choice, null when none is (a choice then counts as cancelled).
IAviCompressorChoice* getAviCompressorChoice();
void setAviCompressorChoice(IAviCompressorChoice* choice);

// One read or one write of an AVI video. Reading takes the first video
// stream: 8-bit frames keep their palette and indexes, other frames are
// reduced to a palette. Writing turns the frame delays into one frame rate
// and, when asked, repeats frames to keep their delays; each frame goes to
// the compressor the options name as a 24-bit picture.
class TAVI {
public:
    TAVI();
    ~TAVI();
    TAVI(const TAVI&) = delete;
    TAVI& operator=(const TAVI&) = delete;

    // Frame count (at most 65535 reported), delay in milliseconds (the
    // nearest whole millisecond of one frame's time), size.
    void getInfo(const std::string& name, int32_t& numFrames, uint16_t& delay, int32_t& width,
                 int32_t& height, std::string& error);
    // Frames of the file into frames startFrame .. maxFrame of the array (by
    // frame number), their delays into delays. True-colour frames are
    // reduced to quantizeColorCount colours, or to the nearest colours of
    // quantizeColorTable when one is given. With alphaTarget the frames are
    // an alpha plane: each pixel's grey level is its index. Escape held
    // between frames stops quietly; the frames read so far stay.
    void processFrames(const std::string& name, int32_t startFrame, int32_t maxFrame,
                       const TFrameArray& frames, TDelays& delays, bool quantizeDither,
                       int32_t quantizeColorCount, const TRGBTable8* quantizeColorTable, bool alphaTarget,
                       std::string& error);

    std::string prepareWrite(const std::string& filename, const TDelays& delays, int32_t firstFrame,
                             int32_t lastFrame, const TRectangle& area,
                             TAVICompressOptions& aviCompressOptions, bool aviCompressOptionsDefined,
                             bool expandDelayForAVI);
    std::string writeFrame(const TBaseBitmap& bitmap, int32_t frameIndex);
    // Ends the write; the file is replaced only when every step succeeded.
    std::string finalizeWrite();

    static std::string getAviErrorText(uint32_t code);

    // The frame time of a video of the delays of frames firstFrame ..
    // lastFrame: the largest time that divides every delay, so that repeated
    // frames keep each delay exactly; at least 20 ms (at most 50 frames per
    // second), 20 ms when no delay is set. The rate is 1000 / frameTime
    // frames per second as rate / scale.
    struct TFrameTiming {
        int32_t frameTime = 0;
        int32_t rate = 0;
        int32_t scale = 0;
    };
    static TFrameTiming computeFrameTiming(const TDelays& delays, int32_t firstFrame, int32_t lastFrame);
    // How often a frame of that delay is written at that frame time (the
    // nearest count, halves to even, at least once).
    static int32_t repetitionsFor(uint16_t delay, int32_t frameTime);
    // The delay of one frame at rate / scale frames per second.
    static uint16_t delayFromRate(int64_t rate, int64_t scale);

    int32_t getWrittenFrames() const { return FNumWrittenAVIFrames; }
    const TFrameTiming& getFrameTiming() const { return FTiming; }

    TRGBTable8 FRGBTable{};
    int64_t FSugBufSize = 0;

private:
    std::unique_ptr<TAviFileWriter> FWriter;
    std::unique_ptr<TDIB24> FFrameDIB;
    TRectangle FAreaToWrite;
    int32_t FFramesToProcessCount = 0;
    TDelays FDelays{};
    TFrameTiming FTiming;
    int32_t FNumWrittenAVIFrames = 0;
    bool FExpandDelayForAVI = false;
    bool FFailed = false;
    bool FProgressStarted = false;
};

// AVI videos ("avi"): the video stream read into indexed frames, frames
// written as 24-bit video through a compressor the user picks (kept with the
// project for its later saves). The alpha plane goes to "<name>.alpha.avi" as
// a grey video.
class TAnimationFileAccessorAvi : public TAnimationFileAccessor {
public:
    TAnimationFileAccessorAvi();

    std::string getFileInfo(const std::string& name) override;
    using TAnimationFileAccessor::getFileInfo;
    std::string writeFlattenedAnimationTrueColor() override;

    std::string getFileBoxDescription() const override;
    std::string getFileExtension() const override { return "avi"; }
    std::string getFileTypeId() const override { return "avi"; }
    bool isReadSupported() const override { return true; }
    bool isWriteSupported() const override { return true; }
    bool isWriteTrueColorSupported() const override { return true; }
    bool isAppendingSupported() const override { return true; }
    bool isAreaSaveSupported() const override { return true; }
    bool mustWritePlanesWithDifferentFiles(TPlaneTypeSet) const override { return true; }
    bool mustReadPlanesWithDifferentFiles(TPlaneTypeSet) const override { return true; }

protected:
    std::string readPlanes(const std::string& fileName, TFramePlanes& framePlanes,
                           TPlaneTypeSet planeTypes) override;
    std::string writePlanes(const std::string& fileName, TFramePlanes& framePlanes,
                            TPlaneTypeSet planeTypes) override;
    std::string writePlanesTrueColor(const std::string& fileName, TFramePlanes& framePlanes,
                                     TPlaneTypeSet planeTypes) override {
        return writePlanes(fileName, framePlanes, planeTypes);
    }
};

} // namespace qv
