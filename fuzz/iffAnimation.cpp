// Reads arbitrary bytes as an IFF ANIM file through the animation accessor:
// every frame into a plane of the size the header reports (clipped to keep
// each run small). Every outcome must be an error text or frames, never a
// crash or a hang, and a failed read leaves every frame as it was.
#include "fileio/fiAnimationFileAccessorIff.h"
#include "fuzzScratchFile.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string* path = qvfuzz::writeScratchFile("/tmp/qv_fuzz_iffani_XXXXXX", data, size);
    if (path == nullptr) return 0;
    qv::TAnimationFileAccessorIff accessor;
    accessor.setFilename(*path);
    if (!accessor.getFileInfo().empty()) return 0;
    // Frames smaller than the file's picture exercise the clipping as well.
    const int32_t width = std::clamp(accessor.getWidth(), 1, 300);
    const int32_t height = std::clamp(accessor.getHeight(), 1, 200);
    const int32_t frames = std::clamp(accessor.getNumberOfFrames(), 1, 12);
    qv::TFramePlanes planes(false);
    if (!planes.setDimensions(qv::TPlaneTypeSet{qv::TFrameContainerType::fctIndexedColor}, width, height, frames))
        return 0;
    for (int32_t f = 1; f <= frames; ++f)
        planes.getFrame(qv::TFrameContainerType::fctIndexedColor, f)->fill(77);
    accessor.setFramesToProcess(frames);
    if (!accessor.loadAnimation(planes).empty())
        for (int32_t f = 1; f <= frames; ++f) {
            const qv::TFrame& frame = *planes.getFrame(qv::TFrameContainerType::fctIndexedColor, f);
            for (int32_t y = 0; y < height; ++y)
                for (int32_t x = 0; x < width; ++x)
                    if (frame.getPixel(x, y) != 77) __builtin_trap();
        }
    return 0;
}
