// Reads arbitrary bytes as a PCX file through the PCX accessor (see
// imageFileHarness.h for what every input must give).
#include "fileio/fiImageFileAccessorPcx.h"
#include "imageFileHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return qvfuzz::readImageFile<qv::TImageFileAccessorPcx>("/tmp/qv_fuzz_pcx_XXXXXX", data, size);
}
