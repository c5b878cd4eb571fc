#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fileio/fiAnimationFileAccessor.h"

namespace qv {

// The program's own simple sprites ("spr"): "SPR", the frame count, width
// and height (16 bits each, little-endian), then per frame a 16-bit delay in
// milliseconds, a 768-byte palette (red, green, blue) and the rows of palette
// indexes, top row first; after the last frame "TRANSP" and one byte when
// there is a transparent colour. The alpha plane goes to "<name>.alpha.spr".
//
// A file is decoded whole before any frame is touched: a cut or damaged file
// changes nothing. Escape held between frames stops reading (the frames read
// so far are kept) or writing (the file then counts the frames it holds).
class TAnimationFileAccessorSpr : public TAnimationFileAccessor {
public:
    static constexpr int64_t kHeaderSize = 9;
    static constexpr int64_t kPaletteSize = 768;
    static constexpr char kTransparentMarker[] = "TRANSP";

    TAnimationFileAccessorSpr();

    // Frame count and size; a file that does not hold every frame its header
    // counts is refused before anything is allocated.
    std::string getFileInfo(const std::string& name) override;
    using TAnimationFileAccessor::getFileInfo;

    std::string getFileBoxDescription() const override;
    std::string getFileExtension() const override { return "spr"; }
    std::string getFileTypeId() const override { return "spr"; }
    bool isReadSupported() const override { return true; }
    bool isWriteSupported() const override { return true; }
    bool isAppendingSupported() const override { return true; }
    bool isAreaSaveSupported() const override { return true; }
    bool mustWritePlanesWithDifferentFiles(TPlaneTypeSet) const override { return true; }
    bool mustReadPlanesWithDifferentFiles(TPlaneTypeSet) const override { return true; }

    // One frame as the file holds it.
    struct TSprFrame {
        uint16_t delay = 0;
        TRGBTable8 palette{};
        std::vector<uint8_t> indexes;
    };
    // The whole content of a file: size, frames and transparent index (-1:
    // none). At most maxFrames frames are decoded (0: all); stopOnEscape ends
    // the frame loop early when Escape is down.
    struct TSprContent {
        int32_t width = 0;
        int32_t height = 0;
        int32_t frameCount = 0;
        std::vector<TSprFrame> frames;
        int32_t transparentColor = -1;
    };
    static std::string decode(const std::string& name, int32_t maxFrames, bool stopOnEscape, TSprContent& content);

protected:
    std::string readPlanes(const std::string& fileName, TFramePlanes& framePlanes,
                           TPlaneTypeSet planeTypes) override;
    std::string writePlanes(const std::string& fileName, TFramePlanes& framePlanes,
                            TPlaneTypeSet planeTypes) override;
    // Never called: the format has no true-colour route.
    std::string writePlanesTrueColor(const std::string&, TFramePlanes&, TPlaneTypeSet) override { return {}; }
};

} // namespace qv
