// Reads arbitrary bytes as a palette file through TRGB555PaletteFileAccessor: every outcome
// must be a table or an error text, never a crash, a hang or a write outside
// the table.
#include "fileio/fiPaletteFileAccessor.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/qv_fuzz_palette_" + std::to_string(::getpid()) + ".pal";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    qv::TRGB555PaletteFileAccessor accessor;
    qv::TRGBTable8 palette{};
    if (!accessor.loadFromFile(path, palette) && accessor.lastError().empty()) __builtin_trap();
    return 0;
}
