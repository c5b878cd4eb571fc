// Reads arbitrary bytes as an ILBM or PBM picture through the IFF accessor
// (see imageFileHarness.h for what every input must give).
#include "fileio/fiImageFileAccessorLbm.h"
#include "imageFileHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return qvfuzz::readImageFile<qv::TImageFileAccessorIff>("/tmp/qv_fuzz_iff_XXXXXX", data, size);
}
