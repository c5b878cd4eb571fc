#pragma once

// The harnesses whose readers take a file name write each input to one
// scratch file of their own, made once per process.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace qvfuzz {

// The scratch file's name after the input was written to it; null when it
// could not be written.
inline const std::string* writeScratchFile(const char* pattern, const uint8_t* data, size_t size) {
    static const std::string name = [pattern] {
        std::string path = pattern;
        const int fd = ::mkstemp(path.data());
        if (fd < 0) std::abort();
        ::close(fd);
        return path;
    }();
    FILE* out = std::fopen(name.c_str(), "wb");
    if (out == nullptr) return nullptr;
    const bool written = std::fwrite(data, 1, size, out) == size;
    if (std::fclose(out) != 0 || !written) return nullptr;
    return &name;
}

} // namespace qvfuzz
