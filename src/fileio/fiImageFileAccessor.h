#pragma once

#include <cstdint>
#include <string>

#include "core/apGlobalDefinitions.h"

namespace qv {

class TFrame;

// Base of every single-image reader and writer. Accessors are long-lived and
// shared: a use always runs reset, setFilename, getFileInfo, then loadImage.
//
// So far this holds what pattern pictures need: header and indexed pixels of
// one file into a colour frame (and an alpha frame). Writing, plane files,
// quantisation of true-colour input and project export come with the file
// formats work.
class TImageFileAccessor {
public:
    TImageFileAccessor();
    virtual ~TImageFileAccessor();
    TImageFileAccessor(const TImageFileAccessor&) = delete;
    TImageFileAccessor& operator=(const TImageFileAccessor&) = delete;

    virtual void setFilename(const std::string& name) { FFilename = name; }
    virtual std::string getFileName() const { return FFilename; }
    // Size 0, no transparent colour, depth 8, empty colour table, default
    // quantisation; the file name stays.
    virtual void reset();
    // Reads the header of the file set by setFilename; an error text, empty
    // on success.
    virtual std::string getFileInfo() { return getFileInfo(getFileName()); }
    virtual std::string getFileInfo(const std::string& name) = 0;
    virtual int32_t getWidth() const { return FWidth; }
    virtual int32_t getHeight() const { return FHeight; }
    virtual const TRGBTable8* getColorPalette() const { return &FColorTable; }
    // Bits per pixel of the file; above 8 means true colour.
    virtual int32_t getColorBitDepth() const { return FColorBitDepth; }
    virtual bool isAlphaEnabled() const { return FAlphaEnabled; }
    int32_t getTransparentColor() const { return FTransparentColor; }
    // Reads the picture into colorFrame (sized by the caller to the picture)
    // and, when alphaFrame is given, its alpha levels; an error text, empty on
    // success.
    virtual std::string loadImage(TFrame* colorFrame, TFrame* alphaFrame);

    virtual std::string getFileBoxDescription() const = 0;
    virtual std::string getFileExtension() const = 0;
    virtual std::string getFileTypeId() const = 0;
    virtual bool isReadSupported() const { return false; }
    virtual bool isWriteSupported() const { return false; }

protected:
    // Reads the pixels of the named file into the frames.
    virtual std::string readFrames(const std::string& fileName, TFrame& colorFrame, TFrame* alphaFrame) = 0;

    std::string FFilename;
    TRGBTable8 FColorTable{};
    int32_t FWidth = 0;
    int32_t FHeight = 0;
    int32_t FColorBitDepth = 8;
    int32_t FTransparentColor = -1;
    bool FAlphaEnabled = false;
    TRGBTable8 FQuantizeColorTable{};
    bool FQuantizeUseColorTable = false;
    int32_t FQuantizeColorCount = 256;
    bool FQuantizeDither = false;
    bool FMinimizeColorDepth = false;
    bool FSaveTrueColorWithPalette = false;
};

} // namespace qv
