// Reads arbitrary bytes as a palette file through TMSPaletteFileAccessor.
#include "fileio/fiPaletteFileAccessor.h"
#include "paletteReaderHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return qv::fuzz::readPaletteInput<qv::TMSPaletteFileAccessor>(data, size);
}
