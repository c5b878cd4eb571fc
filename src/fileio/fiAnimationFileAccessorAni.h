#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "fileio/fiAnimationFileAccessor.h"

namespace qv {

class TFileByteSource;

// Windows animated cursors ("ani"): a RIFF file of form "ACON" with the
// header chunk "anih", optional display times "rate" (jiffies of 1/60 s) and
// step order "seq ", and a list "fram" of complete icon files. Every icon is
// read and written by the icon accessor in memory; no temporary file is
// made. Cursors are written 32 x 32 pixels, with the project's hot spot, one
// icon per frame (32 bits with the alpha in the icon when the planes have an
// alpha plane). Every chunk length is checked against the file; at most 256
// icons and 257 steps are taken, and the whole animation is decoded before
// any frame of the planes is touched.
class TAnimationFileAccessorAni : public TAnimationFileAccessor {
public:
    static constexpr int32_t kMaxIcons = 256;
    static constexpr int32_t kMaxSteps = 257;
    static constexpr int32_t kCursorSide = 32;
    // No icon of a cursor is larger than this (a 256 x 256 picture of 32
    // bits with its mask takes about 270 KB).
    static constexpr int64_t kMaxIconBytes = 1 << 20;
    static constexpr uint32_t kHeaderSize = 36;

    // The nine numbers of the "anih" chunk.
    struct TAniHeader {
        uint32_t cbSizeOf = 0;
        uint32_t cFrames = 0;
        uint32_t cSteps = 0;
        uint32_t cx = 0;
        uint32_t cy = 0;
        uint32_t cBitCount = 0;
        uint32_t cPlanes = 0;
        uint32_t JifRate = 0;
        uint32_t flags = 0;
    };

    TAnimationFileAccessorAni();

    void reset() override;
    // Walks the chunks: header, display times, step order and the icons;
    // size, alpha and transparency come from the first icon.
    std::string getFileInfo(const std::string& name) override;
    using TAnimationFileAccessor::getFileInfo;
    // One frame per step, all planes from the one file.
    std::string loadAnimation(TFramePlanes& framePlanes) override;

    std::string getFileBoxDescription() const override;
    std::string getFileExtension() const override { return "ani"; }
    std::string getFileTypeId() const override { return "ani"; }
    bool isReadSupported() const override { return true; }
    bool isWriteSupported() const override { return true; }
    bool isAppendingSupported() const override { return true; }
    // The icons carry the alpha themselves: one file holds every plane.
    bool mustWritePlanesWithDifferentFiles(TPlaneTypeSet) const override { return false; }
    bool mustReadPlanesWithDifferentFiles(TPlaneTypeSet) const override { return false; }
    bool isAlphaEnabled() const override { return FAlphaEnabled; }

    const TAniHeader& getHeader() const { return Fanih; }
    // Icon number of each step, as the file gives them.
    const std::vector<uint32_t>& getSequence() const { return FSeq; }

protected:
    std::string readPlanes(const std::string& fileName, TFramePlanes& framePlanes,
                           TPlaneTypeSet planeTypes) override;
    std::string writePlanes(const std::string& fileName, TFramePlanes& framePlanes,
                            TPlaneTypeSet planeTypes) override;
    // Never called: the format has no true-colour route.
    std::string writePlanesTrueColor(const std::string&, TFramePlanes&, TPlaneTypeSet) override { return {}; }

private:
    std::string readInfo(const TFileByteSource& source, const std::string& name);
    std::string readFrames(const std::string& fileName, TFramePlanes& framePlanes);

    // Step order, icon positions (of the data, with their sizes) and display
    // times, as the last getFileInfo found them.
    std::vector<uint32_t> FSeq;
    std::vector<int64_t> FIconOfs;
    std::vector<uint32_t> FIconSizes;
    std::vector<uint32_t> FRates;
    int64_t FrateOfs = 0;
    TAniHeader Fanih;
    int32_t FHotX = -1;
    int32_t FHotY = -1;
};

} // namespace qv
