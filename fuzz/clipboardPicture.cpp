// Feeds arbitrary bytes to the clipboard's picture readers, as other programs
// may put them there: the BMP reader (whole files and bare bitmaps) and the
// PNG reader. A picture either is refused or comes out whole; nothing may be
// read outside the bytes given.
#include "document/selection/apClipboardPicture.h"
#include "fileio/fiImageFileAccessorPng.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void checkClipboardPicture(const qv::TClipboardPicture& picture) {
    const size_t pixels = size_t(picture.width) * size_t(picture.height);
    if (picture.indexed ? picture.indexes.size() != pixels : picture.bgra.size() != pixels * 4) std::abort();
    // Every pixel is looked at, as the paste does.
    (void)picture.hasPartialAlpha();
    (void)picture.hasZeroAlpha();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qv::TClipboardPicture picture;
    if (qv::readClipboardBitmap(data, size, picture)) checkClipboardPicture(picture);
    if (qv::decodeClipboardPng(data, size, picture)) checkClipboardPicture(picture);
    return 0;
}
