// Reads arbitrary bytes as an animated cursor through the ANI accessor: the
// chunk walk first, then every step into planes of the size the first icon
// reports (clipped to keep each run small), with an alpha plane when the
// icon has alpha. Every outcome must be an error text or frames, never a
// crash, a hang or a huge allocation.
#include "fileio/fiAnimationFileAccessorAni.h"
#include "pixeldata/apFramePlanes.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzzScratchFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string* path = qvfuzz::writeScratchFile("/tmp/qv_fuzz_ani_XXXXXX", data, size);
    if (path == nullptr) return 0;
    qv::TAnimationFileAccessorAni accessor;
    accessor.reset();
    accessor.setFilename(*path);
    if (!accessor.getFileInfo().empty()) return 0;
    const int32_t width = std::clamp(accessor.getWidth(), 1, 256);
    const int32_t height = std::clamp(accessor.getHeight(), 1, 256);
    const int32_t frames = std::clamp(accessor.getNumberOfFrames(), 1, 12);
    qv::TPlaneTypeSet types{qv::TFrameContainerType::fctIndexedColor};
    if (accessor.isAlphaEnabled()) types.include(qv::TFrameContainerType::fctAlpha);
    qv::TFramePlanes planes(false);
    if (!planes.setDimensions(types, width, height, frames)) return 0;
    accessor.loadAnimation(planes);
    return 0;
}
