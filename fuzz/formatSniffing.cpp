// Sniffs arbitrary bytes as an image or animation file and as a palette file
// under the extensions whose rules differ: every outcome must be a type id,
// an empty answer or an error text, never a crash or a hang.
#include "fileio/fiFileAccessorManager.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static qv::TFileAccessorManager manager;
    static const char* const extensions[] = {".png", ".pal", ".bmp", ".tga", ".jpg", ".cel", ".rgb", ".bin"};
    const std::string base = "/tmp/qv_fuzz_sniff_" + std::to_string(::getpid());
    const std::string path = base + extensions[size % 8];
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    std::string error;
    manager.detectFileType(path, false, false, error);
    manager.detectPaletteFileType(path, error);
    if (qv::TImageFileAccessor* accessor = manager.getMatchingImageFileAccessor(path, error)) {
        accessor->reset();
        accessor->setFilename(path);
        accessor->getFileInfo();
    }
    std::remove(path.c_str());
    return 0;
}
