// Reads arbitrary bytes as an icon or cursor file through the ICO accessor
// (see imageFileHarness.h for what every input must give).
#include "fileio/fiImageFileAccessorIco.h"
#include "imageFileHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return qvfuzz::readImageFile<qv::TImageFileAccessorIco>("/tmp/qv_fuzz_ico_XXXXXX", data, size);
}
