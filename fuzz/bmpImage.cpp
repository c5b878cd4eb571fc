// Reads arbitrary bytes as a BMP file through the BMP accessor (see
// imageFileHarness.h for what every input must give).
#include "fileio/fiImageFileAccessorBmp.h"
#include "imageFileHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return qvfuzz::readImageFile<qv::TImageFileAccessorBmp>("/tmp/qv_fuzz_bmp_XXXXXX", data, size);
}
