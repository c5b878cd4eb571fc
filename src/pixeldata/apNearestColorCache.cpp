#include "pixeldata/apNearestColorCache.h"

#include "pixeldata/apColorProcessing.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

using CP = TColorProcessing;

// The perceived distance (CIEDE2000) is the root of tl^2 + tc^2 + th^2 +
// rT * tc * th with |rT| <= 2, so it is at least |tl| = |dL| / sL; sL grows
// with the distance of the mean lightness from 50 and stays below this for
// lightnesses within 0..100.
constexpr double cLightnessWeightLimit = 1.76;
// A margin for rounding: an entry is passed over only when its bound lies
// clearly above the best distance.
constexpr double cBoundMargin = 1.0 - 1e-9;

bool lightnessInRange(float l) {
    return l >= 0.0f && l <= 100.0f;
}

} // namespace

static_assert((TNearestColorCache::cSlotCount & (TNearestColorCache::cSlotCount - 1)) == 0,
              "the slot count is a power of two");

TNearestColorCache::TNearestColorCache() : FSlots(cSlotCount, 0) {}

TNearestColorCache::~TNearestColorCache() = default;

void TNearestColorCache::usePalette(const TRGBTable8& palette) {
    if (FPrepared && palette == FPalette) return;
    FPalette = palette;
    FPrepared = true;
    FBounded = true;
    FByLightness.clear();
    for (size_t i = 0; i < 256; ++i) {
        const TRGBTableEntry& e = palette[i];
        FLab[i] = CP::RGB2CIELAB(e.red, e.green, e.blue);
        FBounded = FBounded && lightnessInRange(FLab[i].l);
        bool repeated = false;
        for (size_t j = 0; j < i && !repeated; ++j)
            repeated = palette[j].red == e.red && palette[j].green == e.green && palette[j].blue == e.blue;
        if (!repeated) FByLightness.push_back(uint8_t(i));
    }
    std::stable_sort(FByLightness.begin(), FByLightness.end(),
                     [this](uint8_t x, uint8_t y) { return FLab[x].l < FLab[y].l; });
    clear();
}

void TNearestColorCache::clear() {
    if (FUsed == 0) return;
    std::fill(FSlots.begin(), FSlots.end(), uint64_t{0});
    FUsed = 0;
}

uint8_t TNearestColorCache::search(int32_t r, int32_t g, int32_t b) const {
    const TLABTableEntry lab = CP::RGB2CIELAB(r, g, b);
    // The least distance wins, the lowest index on a tie: what a scan of
    // the table in index order keeping the first least distance finds
    // (with the same start: entry 0 at a distance no colour reaches).
    double best = 100000.0;
    int32_t result = 0;
    auto consider = [&](uint8_t index) {
        const double distance = CP::getPerceivedDistance(lab, FLab[index]);
        if (distance < best || (distance == best && index < result)) {
            best = distance;
            result = index;
        }
    };
    const auto count = std::ptrdiff_t(FByLightness.size());
    if (!FBounded || !lightnessInRange(lab.l)) {
        for (const uint8_t index : FByLightness)
            consider(index);
        return uint8_t(result);
    }
    auto bound = [&](uint8_t index) {
        return std::abs(double(FLab[index].l) - double(lab.l)) / cLightnessWeightLimit * cBoundMargin;
    };
    std::ptrdiff_t above = std::partition_point(FByLightness.begin(), FByLightness.end(),
                                                [&](uint8_t index) { return FLab[index].l < lab.l; }) -
                           FByLightness.begin();
    std::ptrdiff_t below = above - 1;
    for (;;) {
        const bool belowOpen = below >= 0 && bound(FByLightness[size_t(below)]) <= best;
        const bool aboveOpen = above < count && bound(FByLightness[size_t(above)]) <= best;
        if (!belowOpen && !aboveOpen) break;
        // The nearer lightness first, so that the best distance falls soon.
        const bool takeBelow =
            belowOpen && (!aboveOpen || lab.l - FLab[FByLightness[size_t(below)]].l <=
                                            FLab[FByLightness[size_t(above)]].l - lab.l);
        if (takeBelow)
            consider(FByLightness[size_t(below--)]);
        else
            consider(FByLightness[size_t(above++)]);
    }
    return uint8_t(result);
}

uint8_t TNearestColorCache::searchAndStore(uint32_t rgb, size_t slot) {
    // Without usePalette the palette is all black: every colour finds 0.
    if (!FPrepared) usePalette(FPalette);
    const uint8_t index = search(int32_t(rgb >> 16), int32_t((rgb >> 8) & 0xFF), int32_t(rgb & 0xFF));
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
