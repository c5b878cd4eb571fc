// Feeds arbitrary bytes to the tile-map chunk reader as a chunk file, into a
// map whose size the first two bytes choose: a failed read must say why and
// leave the map as it was; a read one holds only mirror bytes 0 and 1.
#include "core/cfChunkFileReader.h"
#include "pixeldata/cfFrameChunks.h"
#include "tilemap/tmTileMap.h"

#include "fuzzScratchFile.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const std::string* written = qvfuzz::writeScratchFile("/tmp/qv_fuzz_tmap_XXXXXX", data + 2, size - 2);
    if (written == nullptr) return 0;
    qv::TTileMap map(data[0] % 64, data[1] % 64);
    map.fill(map.getSizeAsRectangle(), 7);
    const auto before = map.clone();
    qv::TChunkFileReader reader;
    if (reader.openFile(*written).code != qv::TChunkFileErrorCode::ECF_NONE) return 0;
    std::string name;
    if (reader.getChunkName(name).code != qv::TChunkFileErrorCode::ECF_NONE) return 0;
    if (qv::readTileMapChunk(reader, map.getMemory()).empty()) {
        const uint8_t* cells = map.getMemory().getPointer();
        for (int64_t at = 0; at < int64_t{map.getWidth()} * map.getHeight() * 4; at += 4)
            if (cells[at + 2] > 1 || cells[at + 3] > 1) __builtin_trap();
    } else if (!map.sameCells(*before)) {
        __builtin_trap();
    }
    return 0;
}
