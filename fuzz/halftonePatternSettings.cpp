// Feeds arbitrary bytes to the halftone pattern library as a folder's
// ".qv_patterns" file: reading must never fail, every level must lie in
// 0..256, and the levels written back must read back the same.
#include "colourui/apHalftonePatternManager.h"
#include "fileio/fiFileAccessorManager.h"
#include "pixeldata/apHalftonePattern.h"

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

// A folder with two files the format registry takes for PNG pictures (only
// their start is looked at), made once per process.
const std::string& halftoneFuzzFolder() {
    static const std::string folder = [] {
        std::string path = "/tmp/qv_fuzz_patterns_XXXXXX";
        if (!::mkdtemp(path.data())) std::abort();
        for (const char* name : {"/a=b.png", "/Dots.png"})
            std::ofstream(path + name, std::ios::binary)
                << std::string("\x89PNG\r\n\x1a\n", 8) << std::string(32, '\0');
        qv::createFileAccessorManager();
        return path;
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& folder = halftoneFuzzFolder();
    {
        FILE* out = std::fopen((folder + "/.qv_patterns").c_str(), "wb");
        if (!out) return 0;
        const bool written = std::fwrite(data, 1, size, out) == size;
        if (std::fclose(out) != 0 || !written) return 0;
    }
    qv::THalftonePatternManager library;
    library.loadPatterns(folder);
    if (library.getPatterns().size() != 2) __builtin_trap();
    for (const auto& pattern : library.getPatterns())
        for (size_t i = 0; i < 8; ++i)
            if (pattern->levels[i] < 0 || pattern->levels[i] > 256) __builtin_trap();
    library.saveSettings();
    qv::THalftonePatternManager again;
    again.loadPatterns(folder);
    for (size_t p = 0; p < 2; ++p)
        if (again.getPatterns()[p]->getScales() != library.getPatterns()[p]->getScales()) __builtin_trap();
    return 0;
}
