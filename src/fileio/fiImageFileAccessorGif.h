#pragma once

#include <string>

#include "fileio/fiImageFileAccessor.h"

namespace qv {

// Still GIF pictures ("gif"): reads the first image of a file as viewers
// show it (over the screen filled with the transparent or background
// index), writes one picture as a GIF89a file with a loop count of 1 and a
// delay of 0. The transparent colour is the index every transparent image of
// the file names (-1 when they differ); it is written as transparent when it
// is not -1. The alpha plane goes to "<name>.alpha.gif". With optimised
// colours (the project's GIF setting) the picture gets its own compacted
// colour table instead of the global one.
class TImageFileAccessorGif : public TImageFileAccessor {
public:
    TImageFileAccessorGif();

    void reset() override;
    std::string getFileInfo(const std::string& name) override;
    using TImageFileAccessor::getFileInfo;

    std::string getFileBoxDescription() const override;
    std::string getFileExtension() const override { return "gif"; }
    std::string getFileTypeId() const override { return "gif"; }
    bool isReadSupported() const override { return true; }
    bool isWriteSupported() const override { return true; }
    bool mustWritePlanesWithDifferentFiles(TPlaneTypeSet) override { return true; }
    bool mustReadPlanesWithDifferentFiles(TPlaneTypeSet) override { return true; }

    bool getOptimizeColors() const { return FOptimizeColors; }
    void setOptimizeColors(bool value) { FOptimizeColors = value; }

protected:
    std::string readPlanes(const std::string& fileName, TFramePlanes& framePlanes,
                           TPlaneTypeSet planeTypes) override;
    std::string writePlanes(const std::string& fileName, TFramePlanes& framePlanes,
                            TPlaneTypeSet planeTypes) override;

private:
    bool FOptimizeColors = false;
};

} // namespace qv
