// Reads arbitrary bytes as a sprite file through the SPR accessor: the header
// first, then every frame into planes of the size the header reports
// (clipped to keep each run small). Every outcome must be an error text or
// frames, never a crash, a hang or a huge allocation.
#include "fileio/fiAnimationFileAccessorSpr.h"
#include "pixeldata/apFramePlanes.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzzScratchFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string* path = qvfuzz::writeScratchFile("/tmp/qv_fuzz_spr_XXXXXX", data, size);
    if (path == nullptr) return 0;
    qv::TAnimationFileAccessorSpr accessor;
    accessor.reset();
    accessor.setFilename(*path);
    if (!accessor.getFileInfo().empty()) return 0;
    // Planes smaller than the file's picture exercise the clipping as well.
    const int32_t width = std::clamp(accessor.getWidth(), 1, 300);
    const int32_t height = std::clamp(accessor.getHeight(), 1, 200);
    const int32_t frames = std::clamp(accessor.getNumberOfFrames(), 1, 12);
    qv::TFramePlanes planes(false);
    if (!planes.setDimensions(qv::TPlaneTypeSet{qv::TFrameContainerType::fctIndexedColor}, width, height,
                              frames))
        return 0;
    accessor.loadAnimation(planes);
    return 0;
}
