// Reads arbitrary bytes as an AVI video through the AVI accessor: the header
// and stream look-up first, then every frame into planes of the size the
// header reports (clipped to keep each run small). Every outcome must be an
// error text or frames, never a crash, a hang or a huge allocation.
#include "fileio/fiAnimationFileAccessorAvi.h"
#include "pixeldata/apFramePlanes.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzzScratchFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string* path = qvfuzz::writeScratchFile("/tmp/qv_fuzz_avi_XXXXXX", data, size);
    if (path == nullptr) return 0;
    qv::TAnimationFileAccessorAvi accessor;
    accessor.reset();
    accessor.setFilename(*path);
    if (!accessor.getFileInfo().empty()) return 0;
    const int32_t width = std::clamp(accessor.getWidth(), 1, 256);
    const int32_t height = std::clamp(accessor.getHeight(), 1, 256);
    const int32_t frames = std::clamp(accessor.getNumberOfFrames(), 1, 12);
    qv::TFramePlanes planes(false);
    if (!planes.setDimensions(qv::TPlaneTypeSet{qv::TFrameContainerType::fctIndexedColor}, width, height,
                              frames))
        return 0;
    accessor.setFramesToProcess(frames);
    accessor.loadAnimation(planes);
    return 0;
}
