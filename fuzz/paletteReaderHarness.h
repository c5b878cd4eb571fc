// The body shared by the palette reader harnesses: writes the input to a
// file and reads it as a palette through the accessor given. Every outcome
// must be a table or an error text, never a crash, a hang or a write outside
// the table.
#pragma once

#include "fileio/fiPaletteFileAccessor.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace qv::fuzz {

template <typename TAccessor> int readPaletteInput(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/qv_fuzz_palette_" + std::to_string(::getpid()) + ".pal";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    TAccessor accessor;
    TRGBTable8 palette{};
    if (!accessor.loadFromFile(path, palette) && accessor.lastError().empty()) __builtin_trap();
    return 0;
}

} // namespace qv::fuzz
