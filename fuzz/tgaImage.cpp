// Reads arbitrary bytes as a TGA file through the TGA accessor (see
// imageFileHarness.h for what every input must give).
#include "fileio/fiImageFileAccessorTga.h"
#include "imageFileHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return qvfuzz::readImageFile<qv::TImageFileAccessorTga>("/tmp/qv_fuzz_tga_XXXXXX", data, size);
}
