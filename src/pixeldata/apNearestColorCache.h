#pragma once

#include "core/apColorTypes.h"
#include "core/apGlobalDefinitions.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qv {

// Remembers the nearest entry of one palette for each colour asked, over the
// whole table with no entry skipped (what TColorTable::getNearestColor(r, g,
// b, -1) answers for a table that is not gray only). Answers stay while the
// palette stays the same: usePalette with a different palette forgets them.
// One object serves one thread; forThisThread gives each thread its own, so
// no lock is taken per colour.
class TNearestColorCache {
public:
    // Slots of the open-addressed table; it is emptied when three quarters
    // are taken.
    static constexpr size_t cSlotCount = size_t(1) << 14;

    TNearestColorCache();
    ~TNearestColorCache();
    TNearestColorCache(const TNearestColorCache&) = delete;
    TNearestColorCache& operator=(const TNearestColorCache&) = delete;

    // The palette the answers are for; the same palette as before keeps
    // every answer found so far.
    void usePalette(const TRGBTable8& palette);
    const TRGBTable8& palette() const { return FPalette; }

    uint8_t nearest(uint8_t r, uint8_t g, uint8_t b) {
        const uint32_t rgb = uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
        size_t slot = slotOf(rgb);
        for (;;) {
            const uint64_t entry = FSlots[slot];
            if (entry == 0) return searchAndStore(rgb, slot);
            if ((entry >> 8) == (cUsed | rgb)) return uint8_t(entry);
            slot = (slot + 1) & (cSlotCount - 1);
        }
    }

    // How many colours are remembered (for tests).
    size_t size() const { return FUsed; }
    // Forgets every answer; the palette stays.
    void clear();

    static TNearestColorCache& forThisThread();

private:
    // Bit 24 of rgb set marks a taken slot: (used | rgb) << 8 | index.
    static constexpr uint64_t cUsed = uint64_t(1) << 24;

    static size_t slotOf(uint32_t rgb) {
        return size_t((rgb * 2654435761u) >> (32 - 14)) & (cSlotCount - 1);
    }
    uint8_t searchAndStore(uint32_t rgb, size_t slot);
    // The search of a colour not remembered: the entries by lightness,
    // outward from the colour's own, as far as the lightness difference
    // alone could still make an entry the nearest.
    uint8_t search(int32_t r, int32_t g, int32_t b) const;

    TRGBTable8 FPalette{};
    bool FPrepared = false;
    std::array<TLABTableEntry, 256> FLab{};
    // The first entry of each colour (a later one of the same colour can
    // never win), by lightness, then index.
    std::vector<uint8_t> FByLightness;
    // Lightness within 0..100 everywhere: the bound holds.
    bool FBounded = false;
    std::vector<uint64_t> FSlots;
    size_t FUsed = 0;
};

} // namespace qv
