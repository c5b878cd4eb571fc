#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "fileio/fiAnimationFileAccessor.h"

namespace qv {

class TGraphicsFileIoPlugin;

// An animation format of a plug-in library: the accessor operations become
// calls of the library (fiFileIoPluginApi.h). Owns the library object, so
// destroying the accessor unloads the library.
//
// getFileInfo checks and keeps the size and frame count the library
// reports; a read hands the library only frames of exactly that size.
class TAnimationFileIoPlugin : public TAnimationFileAccessor {
public:
    explicit TAnimationFileIoPlugin(std::unique_ptr<TGraphicsFileIoPlugin> fileIoPlugin);
    ~TAnimationFileIoPlugin() override;

    void setFilename(const std::string& name) override;
    void reset() override;
    using TAnimationFileAccessor::getFileInfo;
    std::string getFileInfo(const std::string& name) override;
    // Reads frames firstFrame + 1 onwards (as many as the file holds and the
    // planes have) with their palettes and, with a project, their delays.
    // Frames read before a failure stay.
    std::string loadAnimation(TFramePlanes& framePlanes) override;
    std::string writeFlattenedAnimationTrueColor() override;

    std::string getFileBoxDescription() const override;
    std::string getFileExtension() const override;
    std::string getFileTypeId() const override;
    bool isReadSupported() const override;
    bool isWriteSupported() const override;
    bool isAppendingSupported() const override { return true; }
    bool mustWritePlanesWithDifferentFiles(TPlaneTypeSet planesToWrite) const override;
    bool mustReadPlanesWithDifferentFiles(TPlaneTypeSet planesToRead) const override;
    bool isAlphaEnabled() const override;

    bool isFileIoPlugin() const override { return true; }
    // Content detection: the library judges the current file.
    bool canHandlePluginFile() override;

    TGraphicsFileIoPlugin& getFileIoPlugin() const { return *fileIoPlugin; }

protected:
    std::string readPlanes(const std::string& fileName, TFramePlanes& framePlanes,
                           TPlaneTypeSet planeTypes) override;
    std::string writePlanes(const std::string& fileName, TFramePlanes& framePlanes,
                            TPlaneTypeSet planeTypes) override;
    // Not offered (isWriteTrueColorSupported is false): refuses.
    std::string writePlanesTrueColor(const std::string& fileName, TFramePlanes& framePlanes,
                                     TPlaneTypeSet planeTypes) override;

private:
    std::string readFrames(TFramePlanes& framePlanes, bool withColor, bool withAlpha);

    bool FHeaderRead = false;
    std::unique_ptr<TGraphicsFileIoPlugin> fileIoPlugin;
};

} // namespace qv
