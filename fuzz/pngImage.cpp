// Reads arbitrary bytes as a PNG file through the PNG accessor: the header,
// then the pixels (indexed, gray or true colour through the quantiser) into
// colour and alpha frames of the reported size, and into a colour frame
// alone. Every outcome must be an error text or a picture, never a crash.
#include "fileio/fiImageFileAccessorPng.h"
#include "pixeldata/apFrame.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/qv_fuzz_png_" + std::to_string(::getpid()) + ".png";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    qv::TImageFileAccessorPng accessor;
    accessor.setFilename(path);
    if (!accessor.getFileInfo().empty()) return 0;
    const int64_t pixels = int64_t(accessor.getWidth()) * accessor.getHeight();
    if (accessor.getWidth() < 1 || accessor.getHeight() < 1 || pixels > qv::TImageFileAccessorPng::kMaxPixels)
        __builtin_trap();
    // Keep each run small; the limits themselves are tested elsewhere.
    if (pixels > (int64_t(1) << 20)) return 0;
    qv::TFrame color;
    qv::TFrame alpha;
    if (!color.resize(accessor.getWidth(), accessor.getHeight())) return 0;
    if (!alpha.resize(accessor.getWidth(), accessor.getHeight())) return 0;
    accessor.loadImage(&color, &alpha);
    accessor.reset();
    accessor.loadImage(&color, nullptr);
    return 0;
}
