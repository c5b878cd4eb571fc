#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/apGlobalDefinitions.h"
#include "fileio/fiAnimationFileAccessor.h"
#include "fileio/fiImageFileAccessorLbm.h"

namespace qv {

class TFrame;

// The decoder of Amiga animations: a "FORM" of form type "ANIM" whose first
// frame is a whole ILBM picture and whose later frames are byte-vertical
// deltas (ANHD operation 5, DLTA chunks), each made against the frame
// `interleave` numbers before it (0 meaning 2, as double-buffered players
// draw them). The whole file is decoded in memory before any frame is
// touched, so that a damaged file changes nothing. One object serves one
// call.
class TIFF {
public:
    // A looping animation repeats its first two pictures in its last two
    // deltas; those are not frames of their own.
    static constexpr int32_t kLoopDeltas = 2;
    static constexpr int32_t kMaxFrames = 9999;
    // Decoding holds every frame in memory once; no more pixels than this.
    static constexpr int64_t kMaxAnimationPixels = int64_t(1) << 30;

    // The frame count, the picture size and the palette of the first frame.
    std::string getInfo(const std::string& fileName, int32_t& frameCount, int32_t& width, int32_t& height);
    // Decodes the frames into frames[firstFrame..lastFrame] (which must
    // exist) and their delays into delays. Holding Escape between deltas
    // ends the read after the frames decoded so far, without an error.
    std::string processFrames(const std::string& fileName, int32_t firstFrame, int32_t lastFrame,
                              const std::vector<TFrame*>& frames, TDelays& delays);

    // The palette of the first frame, after getInfo.
    const TRGBTable8& getRGBTable() const { return FRGBTable; }

private:
    TRGBTable8 FRGBTable{};
    std::vector<uint8_t> FBytes;
    iff::TBitmapHeader FHeader;
    // Offsets of the frame forms in the file (the first holds the picture).
    std::vector<int64_t> FForms;
    int32_t FNumFrames = 0;

    std::string readFile(const std::string& fileName);
};

// Amiga IFF animations ("iffani"): read through TIFF, never written. One
// file holds one plane; the alpha plane comes from "<name>.alpha.iff".
// Frame delays go to the bound project.
class TAnimationFileAccessorIff : public TAnimationFileAccessor {
public:
    std::string getFileInfo(const std::string& name) override;
    using TAnimationFileAccessor::getFileInfo;

    std::string getFileBoxDescription() const override;
    std::string getFileExtension() const override { return "iff"; }
    std::string getFileTypeId() const override { return "iffani"; }
    bool isReadSupported() const override { return true; }
    bool isWriteSupported() const override { return false; }
    bool isAppendingSupported() const override { return true; }
    bool mustWritePlanesWithDifferentFiles(TPlaneTypeSet) const override { return true; }
    bool mustReadPlanesWithDifferentFiles(TPlaneTypeSet) const override { return true; }

protected:
    std::string readPlanes(const std::string& fileName, TFramePlanes& framePlanes,
                           TPlaneTypeSet planeTypes) override;
    // The format is not written: both refuse with an error text.
    std::string writePlanes(const std::string& fileName, TFramePlanes& framePlanes,
                            TPlaneTypeSet planeTypes) override;
    std::string writePlanesTrueColor(const std::string& fileName, TFramePlanes& framePlanes,
                                     TPlaneTypeSet planeTypes) override;
};

} // namespace qv
