#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/apGlobalDefinitions.h"
#include "fileio/fiAnimationFileAccessor.h"

namespace qv {

class TFile;
class TFrame;
class TFrameContainer;

// FLC and FLI animations (type id "flc"): reads both, writes FLC through
// TFLIC. One file holds one plane: the palette-index plane goes to the file
// name, the alpha plane to its ".alpha" plane file, each frame with its own
// colour table. This is also how layers, whole-layer undo data and animated
// brushes are stored.
//
// Writing a plane set (frames firstFrame + 1 onwards, framesToProcess of
// them or all):
//   accessor.setProject(project or nullptr); accessor.reset();
//   accessor.setFilename(name); accessor.writeAnimation(planes);
// Reading it back into planes the caller has sized:
//   accessor.setFilename(name); accessor.getFileInfo();
//   accessor.loadAnimation(planes);
// Frame delays travel through the bound project.
//
// Files are treated as hostile: a short or damaged file ends in an error
// text; frames decoded before the damage keep their pixels.
class TAnimationFileAccessorFlc : public TAnimationFileAccessor {
public:
    struct TChunkHeader {
        uint32_t size = 0;
        uint16_t type_ = 0;
    };
    // The 128-byte file header.
    struct TFileHeader {
        TChunkHeader chunkHeader;
        uint16_t frames = 0;
        uint16_t width = 0;
        uint16_t height = 0;
        uint16_t depth = 0;
        uint16_t flags = 0;
        // FLC: milliseconds per frame; FLI: the low word is 1/70 s units.
        uint32_t delayMs = 0;
        uint16_t reserved1 = 0;
        uint32_t created = 0;
        uint32_t creator = 0;
        uint32_t updated = 0;
        uint32_t updater = 0;
        uint16_t aspectDx = 0;
        uint16_t aspectDy = 0;
        uint16_t extFlags = 0;
        uint16_t keyFrames = 0;
        uint16_t totalFrames = 0;
        uint32_t reqMemory = 0;
        uint16_t maxRegions = 0;
        uint16_t transpNum = 0;
        std::array<uint8_t, 24> reserved2{};
        uint32_t oframe1 = 0;
        uint32_t oframe2 = 0;
        std::array<uint8_t, 40> reserved3{};

        static TFileHeader fromBytes(const uint8_t* bytes);
        // The delay for frames whose own delay word is 0, in milliseconds.
        uint16_t getSpeedMs() const;
    };

    TAnimationFileAccessorFlc();

    // Header: frame count (at most 9999), width and height.
    std::string getFileInfo(const std::string& name) override;
    using TAnimationFileAccessor::getFileInfo;
    const TFileHeader& getFileHeader() const { return FFileHeader; }

    std::string getFileBoxDescription() const override;
    std::string getFileExtension() const override { return "flc"; }
    std::string getFileTypeId() const override { return "flc"; }
    bool isReadSupported() const override { return true; }
    bool isWriteSupported() const override { return true; }
    bool isAppendingSupported() const override { return true; }
    bool isAreaSaveSupported() const override { return true; }
    bool mustWritePlanesWithDifferentFiles(TPlaneTypeSet) const override { return true; }
    bool mustReadPlanesWithDifferentFiles(TPlaneTypeSet) const override { return true; }

protected:
    // The plane set names one plane: {fctAlpha} the alpha plane, otherwise
    // the colour plane.
    std::string readPlanes(const std::string& fileName, TFramePlanes& framePlanes,
                           TPlaneTypeSet planeTypes) override;
    std::string writePlanes(const std::string& fileName, TFramePlanes& framePlanes,
                            TPlaneTypeSet planeTypes) override;
    std::string writePlanesTrueColor(const std::string&, TFramePlanes&, TPlaneTypeSet) override { return {}; }

private:
    TFileHeader FFileHeader;
    // One sub-chunk's data at a time.
    std::vector<uint8_t> FChunkData;

    std::string readFileHeader(TFile& file);
    // The chunk's start position; the file size when no whole header is there.
    int64_t readChunkHeader(TFile& file, int64_t fileSize, TChunkHeader& header);
    // Opens the file, reads its header and count frames (0: the header's
    // count) into the container from firstFrameIndex on.
    std::string readFrames(const std::string& fileName, int32_t firstFrameIndex, int32_t count,
                           TFrameContainer& container, TDelays& delays);
    std::string readFrame(TFile& file, int64_t fileSize, TFrameContainer& container, int32_t frameIndex,
                          uint16_t& delay);
};

// Autodesk FLI (type id "fli"): read exactly like FLC, never written.
class TAnimationFileAccessorFli : public TAnimationFileAccessorFlc {
public:
    std::string getFileBoxDescription() const override;
    std::string getFileExtension() const override { return "fli"; }
    std::string getFileTypeId() const override { return "fli"; }
    bool isReadSupported() const override { return true; }
    bool isWriteSupported() const override { return false; }
    bool isAreaSaveSupported() const override { return false; }
    // Writing does nothing at all: no file is written, and no alpha plane
    // file of the name is removed either.
    std::string writeAnimation(TFramePlanes&, const std::string& = {}) override { return {}; }
    using TAnimationFileAccessorFlc::writeAnimation;
    std::string writeAnimationTrueColor(TFramePlanes&, const std::string&) override { return {}; }

protected:
    std::string writePlanes(const std::string&, TFramePlanes&, TPlaneTypeSet) override { return {}; }
};

} // namespace qv
