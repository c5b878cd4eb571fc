// Feeds arbitrary bytes to the selection file reader as a file; whatever it
// makes of them, a refused file must say why and a read one must hold a mask
// of a size the reader allows.
#include "fileio/fiSelectionFileAccessor.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const std::string& scratchFile() {
    static const std::string name = [] {
        std::string pattern = "/tmp/qv_fuzz_selection_XXXXXX";
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0) std::abort();
        ::close(fd);
        return pattern;
    }();
    return name;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& file = scratchFile();
    FILE* out = std::fopen(file.c_str(), "wb");
    if (out == nullptr) return 0;
    std::fwrite(data, 1, size, out);
    std::fclose(out);
    qv::TSelectionFileAccessor accessor;
    if (accessor.loadFromFile(file)) {
        const qv::TBooleanMap* map = accessor.getSelection();
        if (map == nullptr || map->FWidth < 1 || map->FHeight < 1 ||
            map->FWidth > qv::TSelectionFileAccessor::kMaxSide ||
            map->FHeight > qv::TSelectionFileAccessor::kMaxSide)
            __builtin_trap();
        map->getValue(map->FWidth - 1, map->FHeight - 1);
    } else if (accessor.getLastError().empty() || accessor.getSelection() != nullptr) {
        __builtin_trap();
    }
    return 0;
}
