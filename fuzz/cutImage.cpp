// Reads arbitrary bytes as a Dr. Halo CUT picture through its accessor (see
// imageFileHarness.h for what every input must give).
#include "fileio/fiImageFileAccessorCut.h"
#include "imageFileHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return qvfuzz::readImageFile<qv::TImageFileAccessorCut>("/tmp/qv_fuzz_cut_XXXXXX", data, size);
}
