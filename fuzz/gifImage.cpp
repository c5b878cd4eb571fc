// Reads arbitrary bytes as a still GIF through the GIF image accessor (see
// imageFileHarness.h for what every input must give).
#include "fileio/fiImageFileAccessorGif.h"
#include "imageFileHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return qvfuzz::readImageFile<qv::TImageFileAccessorGif>("/tmp/qv_fuzz_gif_XXXXXX", data, size);
}
