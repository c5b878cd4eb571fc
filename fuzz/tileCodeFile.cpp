// Feeds arbitrary bytes to the tile-code reader as a file, for a library
// whose tile count the first byte chooses: every tile gets the code its two
// bytes give, 0 where the file ends first.
#include "tilemap/tmBaseTileSettingsFileIo.h"
#include "tilemap/tmTileLibrary.h"

#include "fuzzScratchFile.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const std::string* written = qvfuzz::writeScratchFile("/tmp/qv_fuzz_tls_XXXXXX", data + 1, size - 1);
    if (written == nullptr) return 0;
    auto library = std::make_shared<qv::TTileLibrary>();
    library->initialize(1, 1, false);
    while (library->getTileCount() < 1 + data[0] % 40) {
        auto tile = std::make_unique<qv::TTile>(1, 1, false);
        library->addTile(tile);
    }
    qv::TBaseTileSettingsFileIo io;
    if (!io.loadFromToFile(*written, *library).empty()) __builtin_trap();
    const uint8_t* codes = data + 1;
    const size_t length = size - 1;
    for (int32_t i = 0; i < library->getTileCount(); ++i) {
        const size_t at = size_t(i) * 2;
        const uint16_t expected = at + 2 <= length ? uint16_t(codes[at] | codes[at + 1] << 8) : 0;
        if (library->getTile(i)->getCode() != expected) __builtin_trap();
    }
    return 0;
}
