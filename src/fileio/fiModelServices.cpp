/*
 * Connects file formats to lower layers through installed callbacks. registerFileioModelServices
 * hands them a factory for FLC-backed layer plane accessors, a reader that loads a halftone
 * pattern from any registered image format, and the clipboard PNG encoder and decoder.
 */
#include "fileio/fiModelServices.h"

#include "document/history/layers/hiLayerPlaneFiles.h"
#include "document/selection/apClipboardPicture.h"
#include "fileio/fiAnimationFileAccessorFlc.h"
#include "fileio/fiFileAccessorManager.h"
#include "fileio/fiImageFileAccessor.h"
#include "fileio/fiImageFileAccessorPng.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apHalftonePattern.h"

namespace qv {

namespace {

// The FLC accessor as the layer operations use it: without a project.
class TFlcLayerPlaneFileAccessor : public ILayerPlaneFileAccessor {
public:
    // The accessor starts with no project and cleared state before any call is forwarded.
    TFlcLayerPlaneFileAccessor() {
        FAccessor.setProject(nullptr);
        FAccessor.reset();
    }
    // Each method forwards unchanged to the wrapped FLC accessor.
    void setFilename(const std::string& name) override { FAccessor.setFilename(name); }
    void setFirstFrame(int32_t value) override { FAccessor.setFirstFrame(value); }
    void setFramesToProcess(int32_t value) override { FAccessor.setFramesToProcess(value); }
    std::string getPlaneFilename(TFrameContainerType planeType) override {
        return FAccessor.getPlaneFilename(planeType);
    }
    std::string writeAnimation(TFramePlanes& framePlanes) override {
        return FAccessor.writeAnimation(framePlanes);
    }
    std::string getFileInfo(const std::string& name) override { return FAccessor.getFileInfo(name); }
    std::string getFileInfo() override { return FAccessor.getFileInfo(); }
    int32_t getWidth() const override { return FAccessor.getWidth(); }
    int32_t getHeight() const override { return FAccessor.getHeight(); }
    int32_t getNumberOfFrames() const override { return FAccessor.getNumberOfFrames(); }
    std::string loadAnimation(TFramePlanes& framePlanes) override {
        return FAccessor.loadAnimation(framePlanes);
    }

private:
    TAnimationFileAccessorFlc FAccessor;
};

std::unique_ptr<ILayerPlaneFileAccessor> createFlcLayerPlaneFileAccessor() {
    return std::make_unique<TFlcLayerPlaneFileAccessor>();
}

// Reads the picture in any image format the process-wide registry knows; the
// pattern takes the picture's size first, which keeps it within its limits.
bool readHalftonePatternPicture(const std::string& fileName, THalftonePattern& pattern) {
    TFileAccessorManager* manager = getFileAccessorManager();
    // Without a registry, no format can be matched, so the read fails.
    if (manager == nullptr) return false;
    std::string error;
    TImageFileAccessor* accessor = manager->getMatchingImageFileAccessor(fileName, error);
    // A null accessor and a non-empty error text both count as failure.
    if (accessor == nullptr || !error.empty()) return false;
    // Resetting before setting the name makes getFileInfo() describe this file, not one the shared
    // accessor read before.
    accessor->reset();
    accessor->setFilename(fileName);
    // The pattern is resized before any pixels are read, and a refused size ends the read; the
    // frame then takes the pattern's size, not the file's.
    if (!accessor->getFileInfo().empty() || !pattern.resize(accessor->getWidth(), accessor->getHeight()))
        return false;
    TFrame frame;
    return frame.resize(pattern.getWidth(), pattern.getHeight()) &&
           accessor->loadImage(&frame, nullptr).empty() && pattern.apply(frame);
}

} // namespace

void registerFileioModelServices() {
    // Each later factory and reader call reaches the functions in this file.
    setLayerPlaneFileAccessorFactory(&createFlcLayerPlaneFileAccessor);
    setHalftonePatternPictureReader(&readHalftonePatternPicture);
    setClipboardPngCodec(&encodeClipboardPng, &decodeClipboardPng);
}

} // namespace qv
