// Reads arbitrary bytes as a JPEG file: the stream decoder itself, then the
// accessor into frames of the size its marker scan reports (the scan gives no
// error for bytes that are no JPEG stream; such inputs stop there). Every
// outcome must be an error text or a picture within the house limits, never
// a crash; a failed read leaves the frames as they were.
#include "fileio/fiImageFileAccessorJpg.h"
#include "fuzzScratchFile.h"
#include "imageFileHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qv::TDecodedPicture picture;
    if (qv::TImageFileAccessorJpg::decode(data, size, picture).empty() &&
        !qv::isPictureSizeAllowed(picture.width, picture.height))
        __builtin_trap();
    const std::string* path = qvfuzz::writeScratchFile("/tmp/qv_fuzz_jpg_XXXXXX", data, size);
    if (path == nullptr) return 0;
    qv::TImageFileAccessorJpg accessor;
    accessor.setFilename(*path);
    if (!accessor.getFileInfo().empty() || accessor.getWidth() < 1 || accessor.getHeight() < 1) return 0;
    if (int64_t(accessor.getWidth()) * accessor.getHeight() > (int64_t(1) << 20)) return 0;
    qv::TFrame color;
    if (!color.resize(accessor.getWidth(), accessor.getHeight())) return 0;
    color.fill(77);
    if (!accessor.loadImage(&color, nullptr).empty() && !qvfuzz::frameIsFilledWith(color, 77)) __builtin_trap();
    return 0;
}
