// Feeds arbitrary bytes to the selection file reader as a file; whatever it
// makes of them, a refused file must say why and a read one must hold a mask
// of a size the reader allows.
#include "fileio/fiSelectionFileAccessor.h"

#include "fuzzScratchFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string* written = qvfuzz::writeScratchFile("/tmp/qv_fuzz_selection_XXXXXX", data, size);
    if (written == nullptr) return 0;
    const std::string& file = *written;
    qv::TSelectionFileAccessor accessor;
    if (accessor.loadFromFile(file)) {
        const qv::TBooleanMap* map = accessor.getSelection();
        if (map == nullptr || map->getWidth() < 1 || map->getHeight() < 1 ||
            map->getWidth() > qv::TSelectionFileAccessor::kMaxSide ||
            map->getHeight() > qv::TSelectionFileAccessor::kMaxSide)
            __builtin_trap();
        map->getValue(map->getWidth() - 1, map->getHeight() - 1);
    } else if (accessor.getLastError().empty() || accessor.getSelection() != nullptr) {
        __builtin_trap();
    }
    return 0;
}
