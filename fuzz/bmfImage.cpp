// Reads arbitrary bytes as a BMF font through its accessor (see
// imageFileHarness.h for what every input must give).
#include "fileio/fiImageFileAccessorBmf.h"
#include "imageFileHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return qvfuzz::readImageFile<qv::TImageFileAccessorBmf>("/tmp/qv_fuzz_bmf_XXXXXX", data, size);
}
