#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "pixeldata/apFrameContainer.h"

namespace qv {

class TFramePlanes;

// Writes the planes of layers to animation files and reads them back, for the
// undo data of the layer operations. The animation file formats live in
// fileio, which installs the maker at start-up. Every accessor starts without
// a project and reset; error texts are empty on success.
class ILayerPlaneFileAccessor {
public:
    virtual ~ILayerPlaneFileAccessor() = default;
    virtual void setFilename(const std::string& name) = 0;
    // The first frame to write (from 0) and how many.
    virtual void setFirstFrame(int32_t value) = 0;
    virtual void setFramesToProcess(int32_t value) = 0;
    // The file that holds one plane of the named file.
    virtual std::string getPlaneFilename(TFrameContainerType planeType) = 0;
    virtual std::string writeAnimation(TFramePlanes& framePlanes) = 0;
    // Reads the size and frame count of the named file, or of the set one.
    virtual std::string getFileInfo(const std::string& name) = 0;
    virtual std::string getFileInfo() = 0;
    virtual int32_t getWidth() const = 0;
    virtual int32_t getHeight() const = 0;
    virtual int32_t getNumberOfFrames() const = 0;
    virtual std::string loadAnimation(TFramePlanes& framePlanes) = 0;
};

using TLayerPlaneFileAccessorFactory = std::unique_ptr<ILayerPlaneFileAccessor> (*)();
void setLayerPlaneFileAccessorFactory(TLayerPlaneFileAccessorFactory factory);
// A new accessor; throws std::logic_error when no maker is installed.
std::unique_ptr<ILayerPlaneFileAccessor> createLayerPlaneFileAccessor();

} // namespace qv
