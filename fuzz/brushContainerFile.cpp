// Feeds arbitrary bytes to the brush container reader as a ".brc" file: it
// must answer with or without an error text and never crash, hang or
// allocate without bound. Whatever it answers, the container keeps its
// shape: the empty entry first, brushes after it, at most 255 entries; a
// file it did not know as a container leaves the entries as they were.
#include "toolwindows/apBrushContainer.h"

#include "tools/framework/apBitmapBrush.h"

#include "fuzzScratchFile.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string* written = qvfuzz::writeScratchFile("/tmp/qv_fuzz_brc_XXXXXX", data, size);
    if (written == nullptr) return 0;
    qv::TBrushContainer container;
    qv::TBitmapBrush kept;
    if (container.addEntry(kept) == nullptr) return 0;
    const std::string error = container.loadFromFile(*written);
    const bool known = size >= 12 && data[0] == 'B' && data[1] == 'R' && data[2] == 'C' && data[3] == 'N';
    if (!known && container.getNumberOfEntries() != 2) __builtin_trap();
    const int32_t count = container.getNumberOfEntries();
    if (count < 1 || count > qv::TBrushContainer::kMaxEntries) __builtin_trap();
    if (!container.getEntry(0).isEmpty()) __builtin_trap();
    for (int32_t i = 1; i < count; ++i) {
        const qv::TBitmapBrush* brush = container.getEntry(i).getStoredBrush();
        if (brush == nullptr || !qv::TBitmapBrush::isValidBrushSize(brush->getWidth(), brush->getHeight()))
            __builtin_trap();
        if (brush->getCurrentFrameIndex() < 1 || brush->getCurrentFrameIndex() > brush->getFrameCount())
            __builtin_trap();
    }
    if (!known && error.empty()) __builtin_trap();
    return 0;
}
