#include "pixeldata/apNearestColorCache.h"

#include "pixeldata/apColorTable.h"

#include <algorithm>

namespace qv {

static_assert((TNearestColorCache::cSlotCount & (TNearestColorCache::cSlotCount - 1)) == 0,
              "the slot count is a power of two");

TNearestColorCache::TNearestColorCache() : FSlots(cSlotCount, 0) {}

TNearestColorCache::~TNearestColorCache() = default;

void TNearestColorCache::usePalette(const TRGBTable8& palette) {
    if (FSearch && palette == FPalette) return;
    FPalette = palette;
    FSearch = std::make_unique<const TNearestColorSearch>(palette);
    clear();
}

void TNearestColorCache::clear() {
    if (FUsed == 0) return;
    std::fill(FSlots.begin(), FSlots.end(), uint64_t{0});
    FUsed = 0;
}

uint8_t TNearestColorCache::searchAndStore(uint32_t rgb, size_t slot) {
    // Without usePalette the palette is all black: every colour finds 0.
    if (!FSearch) FSearch = std::make_unique<const TNearestColorSearch>(FPalette);
    const uint8_t index = FSearch->findNearest(int32_t(rgb >> 16), int32_t((rgb >> 8) & 0xFF),
                                               int32_t(rgb & 0xFF), 0, 255, -1);
    if (FUsed >= cSlotCount / 4 * 3) {
        clear();
        slot = slotOf(rgb);
    }
    FSlots[slot] = (cUsed | rgb) << 8 | index;
    ++FUsed;
    return index;
}

TNearestColorCache& TNearestColorCache::forThisThread() {
    thread_local TNearestColorCache cache;
    return cache;
}

} // namespace qv
