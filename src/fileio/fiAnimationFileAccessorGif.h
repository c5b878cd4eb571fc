#pragma once

#include <string>

#include "fileio/fiAnimationFileAccessor.h"

namespace qv {

// Animated GIFs ("gif"): every image of the file composed into a frame of
// its own as viewers show it, with the delays of the images that have a
// graphic control extension (the project's other delays stay); written as
// one GIF89a file with the project's GIF loop count (1 without a project),
// a global colour table when all frames share one (and colours are not
// optimised) and each later frame cut to the box that changed. The alpha
// plane goes to "<name>.alpha.gif".
class TAnimationFileAccessorGif : public TAnimationFileAccessor {
public:
    TAnimationFileAccessorGif();

    void reset() override;
    void setProject(TProject* project) override;
    // Screen size, image count (at most 9999 are read) and the transparent
    // index; a file whose frames would take more than the house limit is
    // refused before anything is allocated.
    std::string getFileInfo(const std::string& name) override;
    using TAnimationFileAccessor::getFileInfo;

    std::string getFileBoxDescription() const override;
    std::string getFileExtension() const override { return "gif"; }
    std::string getFileTypeId() const override { return "gif"; }
    bool isReadSupported() const override { return true; }
    bool isWriteSupported() const override { return true; }
    bool isAppendingSupported() const override { return true; }
    bool mustWritePlanesWithDifferentFiles(TPlaneTypeSet) const override { return true; }
    bool mustReadPlanesWithDifferentFiles(TPlaneTypeSet) const override { return true; }

    bool getOptimizeColors() const { return FOptimizeColors; }
    void setOptimizeColors(bool value) { FOptimizeColors = value; }

protected:
    std::string readPlanes(const std::string& fileName, TFramePlanes& framePlanes,
                           TPlaneTypeSet planeTypes) override;
    std::string writePlanes(const std::string& fileName, TFramePlanes& framePlanes,
                            TPlaneTypeSet planeTypes) override;
    // Never called: the format has no true-colour route.
    std::string writePlanesTrueColor(const std::string&, TFramePlanes&, TPlaneTypeSet) override { return {}; }

private:
    bool FOptimizeColors = false;
};

} // namespace qv
