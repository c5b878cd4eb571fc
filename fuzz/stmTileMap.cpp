// Feeds arbitrary bytes to the STM map reader as a file, into a map whose
// size the first two bytes choose: a refused file must say why and leave the
// map as it was; a read one must hold only mirror bytes 0 and 1.
#include "tilemap/tmSimpleMapFileAccessor.h"
#include "tilemap/tmTileMap.h"

#include "fuzzScratchFile.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const std::string* written = qvfuzz::writeScratchFile("/tmp/qv_fuzz_stm_XXXXXX", data + 2, size - 2);
    if (written == nullptr) return 0;
    qv::TTileMap map(data[0] % 64, data[1] % 64);
    map.fill(map.getSizeAsRectangle(), 7);
    const auto before = map.clone();
    qv::TSimpleMapFileAccessor accessor;
    if (accessor.loadFromFile(*written, map)) {
        const uint8_t* cells = map.getMemory().getPointer();
        for (int64_t at = 0; at < int64_t{map.getWidth()} * map.getHeight() * 4; at += 4)
            if (cells[at + 2] > 1 || cells[at + 3] > 1) __builtin_trap();
    } else if (accessor.getLastError().empty() || !map.sameCells(*before)) {
        __builtin_trap();
    }
    accessor.getInfo(*written);
    return 0;
}
