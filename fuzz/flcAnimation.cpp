// Reads arbitrary bytes as a FLI/FLC file through the FLC accessor: every
// frame into a plane of the size the header reports (clipped to keep each
// run small). Every outcome must be an error text or frames,
// never a crash or a hang.
#include "fileio/fiAnimationFileAccessorFlc.h"
#include "pixeldata/apFramePlanes.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/qv_fuzz_flc_" + std::to_string(::getpid()) + ".flc";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    // The size comes from the header bytes themselves, so that each run opens
    // the file once; the reader checks the header again.
    auto word = [&](size_t at) { return at + 1 < size ? int32_t(data[at] | data[at + 1] << 8) : 1; };
    const int32_t fileFrames = word(6);
    const int32_t fileWidth = word(8);
    const int32_t fileHeight = word(10);
    // Frames smaller than the file's picture exercise the clipping as well.
    const int32_t width = std::clamp(fileWidth, 1, 300);
    const int32_t height = std::clamp(fileHeight, 1, 200);
    const int32_t frames = std::clamp(fileFrames + 1, 1, 12);
    qv::TFramePlanes planes(false);
    if (!planes.setDimensions(qv::TPlaneTypeSet{qv::TFrameContainerType::fctIndexedColor}, width, height,
                              frames))
        return 0;
    qv::TAnimationFileAccessorFlc accessor;
    accessor.setFilename(path);
    accessor.setFramesToProcess(frames);
    accessor.loadAnimation(planes);
    return 0;
}
