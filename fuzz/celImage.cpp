// Reads arbitrary bytes as a tile file through the tile accessor (see
// imageFileHarness.h for what every input must give).
#include "fileio/fiImageFileAccessorCel.h"
#include "imageFileHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return qvfuzz::readImageFile<qv::TImageFileAccessorCel>("/tmp/qv_fuzz_cel_XXXXXX", data, size);
}
