#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "fileio/fiImageFileAccessor.h"

namespace qv {

class TGraphicsFileIoPlugin;

// An image format of a plug-in library: the accessor operations become calls
// of the library (fiFileIoPluginApi.h). Owns the library object, so
// destroying the accessor unloads the library.
//
// The picture's size, as the library reports it, is checked and kept by
// getFileInfo; a read hands the library only frames of exactly that size.
class TImageFileIoPlugin : public TImageFileAccessor {
public:
    explicit TImageFileIoPlugin(std::unique_ptr<TGraphicsFileIoPlugin> fileIoPlugin);
    ~TImageFileIoPlugin() override;

    void setFilename(const std::string& name) override;
    void reset() override;
    using TImageFileAccessor::getFileInfo;
    // Reads the header: size (checked against the limits), transparency,
    // alpha and, where the file has one, the palette.
    std::string getFileInfo(const std::string& name) override;
    std::string loadImage(TFrame* colorFrame, TFrame* alphaFrame) override;
    using TImageFileAccessor::loadImage;
    std::string writeImageTrueColor(const TBaseBitmap& bmp, const std::string& layerIdentifier) override;

    std::string getFileBoxDescription() const override;
    std::string getFileExtension() const override;
    std::string getFileTypeId() const override;
    bool isReadSupported() const override;
    bool isWriteSupported() const override;
    bool isWriteTrueColorSupported() const override;
    bool mustWritePlanesWithDifferentFiles(TPlaneTypeSet planesToWrite) override;
    bool mustReadPlanesWithDifferentFiles(TPlaneTypeSet planesToRead) override;
    bool isAlphaEnabled() const override;
    bool canLoadPalette() const override;

    bool isFileIoPlugin() const override { return true; }
    // Content detection: the library judges the current file.
    bool canHandlePluginFile() override;

    TGraphicsFileIoPlugin& getFileIoPlugin() const { return *fileIoPlugin; }

protected:
    // Reads the file's picture into frame 1 of the named planes.
    std::string readPlanes(const std::string& fileName, TFramePlanes& framePlanes,
                           TPlaneTypeSet planeTypes) override;
    // Writes frame 1 of the planes (both planes when there is alpha) as one picture.
    std::string writePlanes(const std::string& fileName, TFramePlanes& framePlanes,
                            TPlaneTypeSet planeTypes) override;

private:
    // The header of the current file was read and accepted.
    bool FHeaderRead = false;
    std::unique_ptr<TGraphicsFileIoPlugin> fileIoPlugin;
};

} // namespace qv
