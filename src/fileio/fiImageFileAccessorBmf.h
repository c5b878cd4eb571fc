#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "fileio/fiDecodedPicture.h"

namespace qv {

class TFrame;

// The 17-byte head of a BMF font file.
struct TFileHeaderBmf {
    std::array<uint8_t, 4> id{};
    uint8_t version = 0;
    uint8_t lineHeight = 0;
    uint8_t sizeOverBaseLine = 0;
    uint8_t sizeUnderBaseLine = 0;
    uint8_t addSpaceAfterChar = 0;
    uint8_t innerSizeNonCaps = 0;
    uint8_t usedColors = 0;
    uint8_t highestColorUsed = 0;
    std::array<uint8_t, 4> reserved1{};
    uint8_t numberOfPaletteEntries = 0;
};

// BMF bitmap fonts ("bmf"): read into and written from the font strip
// picture of the bitmap fonts. Row 0 of the strip holds the marker colour
// at (0, 0) and a marker after each character; the glyphs stand side by
// side below it in character order from code 33, a missing code taking one
// empty column. The file: the header, up to 255 palette entries of three
// 6-bit components for the indexes 1 and up (index 0 is transparent), an
// information text, the character count and per character a 6-byte
// descriptor (code, width, height, x offset, y offset, advance) and its
// pixels. Offered only for fonts; a font of more than 64 colours is not
// saved. Every file is treated as hostile: cut descriptors or glyphs and
// strips beyond the picture limits end in an error text.
class TImageFileAccessorBmf : public TDecodingImageFileAccessor {
public:
    static constexpr int64_t kHeaderSize = 17;
    static constexpr int32_t kDescriptorSize = 6;
    static constexpr int32_t kFirstCode = 33;

    TImageFileAccessorBmf();

    std::string getFileInfo(const std::string& name) override;
    using TDecodingImageFileAccessor::getFileInfo;

    std::string getFileBoxDescription() const override;
    std::string getFileExtension() const override { return "bmf"; }
    std::string getFileTypeId() const override { return "bmf"; }
    bool isReadSupported() const override { return true; }
    bool isWriteSupported() const override { return true; }
    bool mustWritePlanesWithDifferentFiles(TPlaneTypeSet) override { return true; }
    bool mustReadPlanesWithDifferentFiles(TPlaneTypeSet) override { return true; }
    bool canLoadPalette() const override { return true; }
    TImageFileUsage getImageFileUsage() const override { return {TImageFileUsageType::ifuFont}; }

    // The columns of the characters of a strip picture, as the bitmap fonts
    // cut it: (first column, width) per character in code order from 33; a
    // width of 0 for a character without a picture.
    struct TGlyphColumns {
        int32_t left = 0;
        int32_t width = 0;
    };
    static std::vector<TGlyphColumns> cutStrip(const TFrame& strip);

    const TFileHeaderBmf& getFileHeader() const { return FFileHeader; }
    const std::string& getInfo() const { return FInfo; }
    uint16_t getCharacterCount() const { return FCharacterCount; }

protected:
    TFileHeaderBmf FFileHeader;
    std::string FInfo;
    uint16_t FCharacterCount = 0;

    std::string readPlanes(const std::string& fileName, TFramePlanes& framePlanes,
                           TPlaneTypeSet planeTypes) override;
    std::string writePlanes(const std::string& fileName, TFramePlanes& framePlanes,
                            TPlaneTypeSet planeTypes) override;

private:
    // Where the first descriptor starts in the file last read.
    int64_t FFirstDescriptor = 0;
};

} // namespace qv
