// Feeds arbitrary bytes to the GBA map reader as a file, into a map whose
// size the first two bytes choose: a refused file must say why and leave the
// map as it was; a read one holds indexes below 1024 only.
#include "tilemap/tmGBATileMapFileAccessor.h"
#include "tilemap/tmTileMap.h"

#include "fuzzScratchFile.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const std::string* written = qvfuzz::writeScratchFile("/tmp/qv_fuzz_gba_XXXXXX", data + 2, size - 2);
    if (written == nullptr) return 0;
    qv::TTileMap map(data[0] % 64, data[1] % 64);
    map.fill(map.getSizeAsRectangle(), 2000);
    const auto before = map.clone();
    qv::TGBATileMapFileAccessor accessor;
    if (accessor.loadFromFile(*written, map)) {
        for (int32_t y = 0; y < map.getHeight(); ++y)
            for (int32_t x = 0; x < map.getWidth(); ++x)
                if (map.getTile(x, y)->tileIndex > 1023) __builtin_trap();
    } else if (accessor.getLastError().empty() || !map.sameCells(*before)) {
        __builtin_trap();
    }
    return 0;
}
