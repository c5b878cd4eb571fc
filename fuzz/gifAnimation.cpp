// Reads arbitrary bytes as an animated GIF through the GIF animation
// accessor: every image composed into frames of the screen size the file
// reports (kept small per run). Every outcome must be an error text or
// frames, never a crash, a hang or a huge allocation.
#include "fileio/fiAnimationFileAccessorGif.h"
#include "fuzzScratchFile.h"
#include "pixeldata/apFramePlanes.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string* path = qvfuzz::writeScratchFile("/tmp/qv_fuzz_gifanim_XXXXXX", data, size);
    if (path == nullptr) return 0;
    qv::TAnimationFileAccessorGif accessor;
    accessor.setFilename(*path);
    if (!accessor.getFileInfo().empty()) return 0;
    const int32_t frames = accessor.getNumberOfFrames();
    if (frames < 1 || int64_t(frames) * accessor.getWidth() * accessor.getHeight() > (int64_t(1) << 20))
        return 0;
    qv::TFramePlanes planes(false);
    if (!planes.setDimensions(qv::TPlaneTypeSet{qv::TFrameContainerType::fctIndexedColor},
                              accessor.getWidth(), accessor.getHeight(), frames))
        return 0;
    accessor.loadAnimation(planes);
    return 0;
}
