#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/apColorTypes.h"
#include "fileio/fiAnimationFileAccessor.h"

namespace qv {

class TBaseSpriteSheet;
class TImageFileAccessor;

// What a sprite sheet's side file says: the grid and, per frame of the
// sheet, its delay and key frame.
struct TSpriteSheetSideFile {
    struct TExtraFrameData {
        bool keyFrame = false;
        std::string title;
        uint16_t duration = 80;
        TColorBGR color{0};
    };
    // The colour of a frame entry whose "color" is missing.
    static constexpr uint32_t kNoColor = 0x7F000000u;
    // No side file lists more frames than a project can hold.
    static constexpr int32_t kMaxFrames = 9999;
    // Side files are small; a larger one is refused before it is read.
    static constexpr int64_t kMaxFileSize = int64_t(16) << 20;

    // 0 when the file does not give it.
    int32_t columns = 0;
    int32_t rows = 0;
    // The file lists frames ("frames" member); then frames holds them.
    bool framesListed = false;
    std::vector<TExtraFrameData> frames;

    // Reads "<base>.asd.json" text (UTF-8, or UTF-16 after its byte-order
    // mark; text that is no UTF-8 is read as Latin-1) into this record;
    // a text that is no JSON object, a count or size that is no whole
    // number, a caption that is no string, more than kMaxFrames frames or
    // nesting deeper than a side file has give an error text, the record
    // then unchanged.
    std::string parse(std::string_view bytes);
    // Reads the 8 bytes of a legacy "<base>.asd" file ("ASDE", columns and
    // rows as little-endian 16-bit numbers); an error text when they are not.
    std::string parseLegacy(std::string_view bytes);
};

// Animations as sprite sheets: all frames in one picture, a grid of equal
// cells filled row by row, with the side file "<base>.asd.json" (grid,
// delays, key frames) beside it; an older "<base>.asd" (grid only) is still
// read and wins when both exist. A wrapped image accessor reads and writes
// the picture (and its alpha plane file where the format needs one). A
// picture without side file asks the installed sprite-sheet dialogs for
// the cell size; writing asks for the rows unless the project's remembered
// rows divide the frames. Side files are hostile input: a grid that does not
// fit the picture or lists more frames than it has cells is refused. Side
// file names come from the picture's own name only.
class TAnimationFileAccessorSpriteSheet : public TAnimationFileAccessor {
public:
    explicit TAnimationFileAccessorSpriteSheet(std::unique_ptr<TImageFileAccessor> imageFileAccessor);
    ~TAnimationFileAccessorSpriteSheet() override;

    static std::string getSideFileName(const std::string& fileName);
    static std::string getLegacySideFileName(const std::string& fileName);

    void reset() override;
    std::string getFileInfo(const std::string& name) override;
    using TAnimationFileAccessor::getFileInfo;
    // A file of the accessor's extension; without image-to-animation
    // conversion only when it has a side file.
    bool canHandle(const std::string& filename, bool allowImageToAnimConversion, std::string& error) override;

    // Both planes go through the image accessor in one call: it puts the
    // alpha plane into its own file where its format needs one, and one side
    // file describes both.
    std::string loadAnimation(TFramePlanes& framePlanes) override;
    std::string writeAnimation(TFramePlanes& framePlanes, const std::string& layerIdentifier = {}) override;
    std::string writeAnimation() override;
    std::string writeAnimationTrueColor(TFramePlanes& framePlanes, const std::string& layerIdentifier) override;
    std::string writeFlattenedAnimationTrueColor() override;

    bool isReadSupported() const override;
    bool isWriteSupported() const override;
    bool isWriteTrueColorSupported() const override;
    bool isAppendingSupported() const override { return true; }
    bool mustWritePlanesWithDifferentFiles(TPlaneTypeSet planesToWrite) const override;
    bool mustReadPlanesWithDifferentFiles(TPlaneTypeSet planesToRead) const override;

    int32_t getStripColumns() const { return FStripColumns; }
    int32_t getStripRows() const { return FStripRows; }

protected:
    std::string readPlanes(const std::string& fileName, TFramePlanes& framePlanes,
                           TPlaneTypeSet planeTypes) override;
    std::string writePlanes(const std::string& fileName, TFramePlanes& framePlanes,
                            TPlaneTypeSet planeTypes) override;
    std::string writePlanesTrueColor(const std::string& fileName, TFramePlanes& framePlanes,
                                     TPlaneTypeSet planeTypes) override;

    uint16_t FStripColumns = 0;
    uint16_t FStripRows = 0;
    // Entry i belongs to the i-th frame read (frame firstFrame + 1 + i).
    std::vector<TSpriteSheetSideFile::TExtraFrameData> FExtraFrameData;
    std::unique_ptr<TImageFileAccessor> FImageFileAccessor;

private:
    bool hasSideFile(const std::string& filename) const;
    std::string readSideFile(const std::string& filename);
    std::string readLegacySideFile(const std::string& filename);
    std::string writeSideFile(const std::string& filename, const TBaseSpriteSheet& sheet);
    // The rows of a sheet of frameCount frames, remembered in the project.
    int32_t requestRows(int32_t frameCount);
    int32_t projectRows() const;
    TSpriteSheetSideFile::TExtraFrameData extraFrameData(int32_t index) const;

    // The project frame of sheet frame 0 while a project export runs (its
    // merged frames count from 1 again); -1 otherwise.
    int32_t FProjectFirstFrame = -1;
};

// "sbmp": palette BMP sheets.
class TAnimationFileAccessorBmp : public TAnimationFileAccessorSpriteSheet {
public:
    TAnimationFileAccessorBmp();
    std::string getFileBoxDescription() const override;
    std::string getFileExtension() const override { return "bmp"; }
    std::string getFileTypeId() const override { return "sbmp"; }
};

// "sbmp24": 24/32-bit BMP sheets.
class TAnimationFileAccessorBmp24 : public TAnimationFileAccessorSpriteSheet {
public:
    TAnimationFileAccessorBmp24();
    std::string getFileBoxDescription() const override;
    std::string getFileExtension() const override { return "bmp"; }
    std::string getFileTypeId() const override { return "sbmp24"; }
};

// "spng": palette PNG sheets.
class TAnimationFileAccessorPng : public TAnimationFileAccessorSpriteSheet {
public:
    TAnimationFileAccessorPng();
    std::string getFileBoxDescription() const override;
    std::string getFileExtension() const override { return "png"; }
    std::string getFileTypeId() const override { return "spng"; }
};

// "spng24": 24/32-bit PNG sheets.
class TAnimationFileAccessorPng24 : public TAnimationFileAccessorSpriteSheet {
public:
    TAnimationFileAccessorPng24();
    std::string getFileBoxDescription() const override;
    std::string getFileExtension() const override { return "png"; }
    std::string getFileTypeId() const override { return "spng24"; }
};

} // namespace qv
