/*
 * Keeps a 256-entry RGB palette and answers colour questions against it: edits, nearest-entry
 * searches, derived colours (brighter, translucent, inverted and so on), ramps, flips and sorts.
 * Searches go through a TNearestColorSearch that TColorTable builds lazily from the current
 * entries; it holds each entry's Lab value and the lowest index that shares its colour. Results
 * are memoised in two maps keyed by packed 64-bit keys. Every edit must end in invalidateCaches(),
 * which empties both maps and drops the search object so the next query rebuilds it. Sorters only
 * compute a swap map, and applySwapMap() turns that map into moved entries.
 */
#include "pixeldata/apColorTable.h"

#include "pixeldata/apColorProcessing.h"
#include "pixeldata/apHalftonePattern.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace qv {

namespace {

using CP = TColorProcessing;

// std::round rounds halves away from zero, so 2.5 gives 3 and -2.5 gives -3.
int32_t roundAway(double value) {
    return int32_t(std::round(value));
}

// Cache keys are 64-bit values with fields OR-ed into place and a tag in the
// top byte. A value that does not fit its field is not cached at all, so two
// different requests never share a key.
constexpr uint64_t cTagShift = 56;

// Packs colorToSkip into a 16-bit field at bits 24..39 of a key. Values 0..0x7FFF are stored as
// they are; a negative value is stored as 0x8000 plus its magnitude, so -1 becomes 0x8001 and
// cannot collide with index 1.
bool skipField(int32_t colorToSkip, uint64_t& field) {
    if (colorToSkip >= 0 && colorToSkip <= 0x7FFF)
        field = uint64_t(colorToSkip);
    else if (colorToSkip < 0 && colorToSkip >= -0x7FFF)
        field = 0x8000u + uint64_t(-colorToSkip);
    else
        return false;
    return true;
}

// The same scheme on 8 bits: 0..127 as is, negatives as 0x80 plus the magnitude, so -10 becomes
// 0x8A. Anything outside -127..127 makes the request uncacheable.
bool percentField(int32_t percent, uint64_t& field) {
    if (percent >= 0 && percent <= 0x7F)
        field = uint64_t(percent);
    else if (percent < 0 && percent >= -0x7F)
        field = 0x80u + uint64_t(-percent);
    else
        return false;
    return true;
}

bool isByte(int32_t value) {
    return value >= 0 && value <= 255;
}

// The whole table, or startIndex..endIndex cut to the table.
void tableRange(int32_t& startIndex, int32_t& endIndex) {
    // -1 as the start means the whole table, whatever the end is. Otherwise both ends are only
    // clamped, so a start above the end leaves callers an empty loop.
    if (startIndex == -1) {
        startIndex = 0;
        endIndex = 255;
    }
    startIndex = std::max(startIndex, 0);
    endIndex = std::min(endIndex, 255);
}

} // namespace

// ---- The nearest-colour search

TNearestColorSearch::TNearestColorSearch(const TRGBTable8& rgbTable) : FRGBTable(rgbTable) {
    // Sorting colour-and-index keys brings equal colours together, lowest
    // index first.
    std::array<uint32_t, 256> keys;
    for (size_t i = 0; i < 256; ++i) {
        const TRGBTableEntry& e = rgbTable[i];
        FLab[i] = CP::RGB2CIELAB(e.red, e.green, e.blue);
        // Colour in the top 24 bits and index in the low 8, so sorting groups equal colours and
        // orders each group by ascending index.
        keys[i] = uint32_t(e.red) << 24 | uint32_t(e.green) << 16 | uint32_t(e.blue) << 8 | uint32_t(i);
    }
    std::sort(keys.begin(), keys.end());
    // Sorting puts the smallest key first, so this is the first member of the first colour group.
    uint32_t first = keys[0];
    for (const uint32_t key : keys) {
        // A new group starts when the colour part (key >> 8) changes, and its lowest index becomes
        // the representative.
        if ((key >> 8) != (first >> 8)) first = key;
        // Example: if entries 3 and 9 are both black, both map to 3, and index 3 maps to itself.
        FFirstOfColor[key & 0xFF] = uint8_t(first & 0xFF);
    }
}

// Scans startIndex..endIndex in ascending order. Because the comparison is strict, the lowest
// index wins a tie. If every entry in the range is skipped, the result stays startIndex.
uint8_t TNearestColorSearch::findNearest(int32_t r, int32_t g, int32_t b, uint8_t startIndex, uint8_t endIndex,
                                         int32_t colorToSkip) const {
    const TLABTableEntry lab = CP::RGB2CIELAB(r, g, b);
    uint8_t result = startIndex;
    // A starting bound far above the CIEDE2000 distances this search produces.
    double best = 100000.0;
    for (int32_t i = startIndex; i <= endIndex; ++i) {
        if (i == colorToSkip) continue;
        // An earlier entry of the same colour inside the search has been
        // measured already.
        const int32_t first = FFirstOfColor[size_t(i)];
        // A duplicate is skipped only when its representative is in range and is not the skipped
        // index. If the representative is colorToSkip, or lies below startIndex, this later copy
        // is measured in its place.
        if (first != i && first >= startIndex && first != colorToSkip) continue;
        // Uses the Lab overload, so no colour conversion or cache lookup happens inside the loop.
        const double distance = CP::getPerceivedDistance(lab, FLab[size_t(i)]);
        if (distance < best) {
            best = distance;
            result = uint8_t(i);
        }
    }
    return result;
}

// Scans the whole table for the nearest entry whose colour differs from excluded, measuring each
// colour once at its lowest index. It returns notFound when every entry has the excluded colour.
uint8_t TNearestColorSearch::findNearestOtherThan(int32_t r, int32_t g, int32_t b,
                                                  const TRGBTableEntry& excluded, uint8_t notFound) const {
    const TLABTableEntry lab = CP::RGB2CIELAB(r, g, b);
    uint8_t result = notFound;
    double best = 100000.0;
    for (size_t i = 0; i < 256; ++i) {
        const TRGBTableEntry& e = FRGBTable[i];
        if (e.red == excluded.red && e.green == excluded.green && e.blue == excluded.blue) continue;
        if (FFirstOfColor[i] != i) continue;
        const double distance = CP::getPerceivedDistance(lab, FLab[i]);
        if (distance < best) {
            best = distance;
            result = uint8_t(i);
        }
    }
    return result;
}

// ---- Caches

void TColorTable::invalidateCaches() {
    // Both maps hold indexes computed from the old entries, so they must go together with the
    // search object.
    FProcessingCache.clear();
    FNearestColorCache.clear();
    // Releasing the search object forces nearestColorSearch() to rebuild Lab values and duplicate
    // groups from the current entries.
    FSearch.reset();
}

const TNearestColorSearch& TColorTable::nearestColorSearch() {
    // Built only on the first search after an edit, so a run of edits pays for one rebuild.
    if (!FSearch) FSearch = std::make_shared<const TNearestColorSearch>(FRGBTable);
    return *FSearch;
}

void TColorTable::putCached(THashMap<int64_t, uint8_t>& cache, int64_t key, uint8_t value) {
    cache.putValue(key, value);
    // The map is emptied whole, not trimmed, once an insertion pushes it over cMaxCacheEntries.
    if (cache.size() > cMaxCacheEntries) cache.clear();
}

// ---- Writing and reading colours

void TColorTable::setPalette(const TRGBTable8& rgbTable) {
    // An identical table keeps the caches and the search object.
    if (rgbTable == FRGBTable) return;
    FRGBTable = rgbTable;
    // In gray-only mode every entry is forced to a gray equal to its red channel.
    if (FGrayOnly)
        for (TRGBTableEntry& entry : FRGBTable)
            entry.green = entry.blue = entry.red;
    invalidateCaches();
}

void TColorTable::setColorRGB(uint8_t index, int32_t r, int32_t g, int32_t b) {
    // The channel depths are applied only when they differ from the default, and never in
    // gray-only mode.
    if (!FChannelBitDepthSettings.isDefault() && !FGrayOnly) {
        r = CP::rebit(r, FChannelBitDepthSettings.redBits);
        g = CP::rebit(g, FChannelBitDepthSettings.greenBits);
        b = CP::rebit(b, FChannelBitDepthSettings.blueBits);
    }
    // The fourth field is always written as 0. Every single-entry write below funnels through here
    // and drops the caches.
    FRGBTable[index] = TRGBTableEntry{uint8_t(r), uint8_t(g), uint8_t(b), 0};
    invalidateCaches();
}

void TColorTable::setColorRGB(uint8_t index, TColorRGB colorRGB) {
    setColorRGB(index, colorRGB.red(), colorRGB.green(), colorRGB.blue());
}

void TColorTable::setColorEntry(uint8_t index, const TRGBTableEntry& entry) {
    setColorRGB(index, entry.red, entry.green, entry.blue);
}

void TColorTable::setColorHSB(uint8_t index, int32_t h, int32_t s, int32_t v) {
    int32_t r, g, b;
    // With hue and saturation 0, HSB2RGB yields a gray at brightness v, and red is copied into all
    // three channels.
    if (FGrayOnly) {
        CP::HSB2RGB(0, 0, v, r, g, b);
        setColorRGB(index, r, r, r);
    } else {
        CP::HSB2RGB(h, s, v, r, g, b);
        setColorRGB(index, r, g, b);
    }
}

void TColorTable::setColorHSL(uint8_t index, int32_t h, int32_t s, int32_t l) {
    int32_t r, g, b;
    if (FGrayOnly) {
        // Hue and saturation 0 give a gray at lightness l.
        CP::HSL2RGB(0, 0, l, r, g, b);
        setColorRGB(index, r, r, r);
    } else {
        CP::HSL2RGB(h, s, l, r, g, b);
        setColorRGB(index, r, g, b);
    }
}

TColorRGB TColorTable::getColorRGB(uint8_t index) const {
    const TRGBTableEntry& e = FRGBTable[index];
    return TColorRGB::fromChannels(e.red, e.green, e.blue);
}

void TColorTable::getColorRGB(uint8_t index, int32_t& r, int32_t& g, int32_t& b) const {
    const TRGBTableEntry& e = FRGBTable[index];
    r = e.red;
    g = e.green;
    b = e.blue;
}

void TColorTable::getColorHSB(uint8_t index, int32_t& h, int32_t& s, int32_t& v) const {
    const TRGBTableEntry& e = FRGBTable[index];
    CP::RGB2HSB(e.red, e.green, e.blue, h, s, v);
}

void TColorTable::getColorHSL(uint8_t index, int32_t& h, int32_t& s, int32_t& l) const {
    const TRGBTableEntry& e = FRGBTable[index];
    CP::RGB2HSL(e.red, e.green, e.blue, h, s, l);
}

void TColorTable::getColorLAB(uint8_t index, float& cieL, float& cieA, float& cieB) const {
    const TRGBTableEntry& e = FRGBTable[index];
    CP::RGB2CIELAB(e.red, e.green, e.blue, cieL, cieA, cieB);
}

// ---- Entry edits

void TColorTable::insertColor(uint8_t index, const TRGBTableEntry& rgbTableEntry) {
    // Moves entries index..254 up by one. The old entry 255 falls off the end.
    std::copy_backward(FRGBTable.begin() + index, FRGBTable.end() - 1, FRGBTable.end());
    // Goes through setColorRGB, so the inserted colour is re-bitted and the caches are dropped.
    setColorEntry(index, rgbTableEntry);
}

TRGBTableEntry TColorTable::deleteColor(uint8_t index) {
    const TRGBTableEntry removed = FRGBTable[index];
    // Moves entries index+1..255 down by one. Entry 255 keeps its old value, so positions 254 and
    // 255 end up holding the same colour.
    std::copy(FRGBTable.begin() + index + 1, FRGBTable.end(), FRGBTable.begin() + index);
    // The entries moved, so cached search results no longer hold.
    invalidateCaches();
    return removed;
}

void TColorTable::copy(uint8_t source, uint8_t dest) {
    // Passes through setColorRGB, so the copy can differ from the source when channel depths
    // apply.
    setColorEntry(dest, FRGBTable[source]);
}

void TColorTable::swap(uint8_t source, uint8_t dest) {
    // The source colour is saved before it is overwritten by the first write.
    const TRGBTableEntry first = FRGBTable[source];
    setColorEntry(source, FRGBTable[dest]);
    setColorEntry(dest, first);
}

// True when every one of the first colorCount entries of rgbTable has an exact colour match here.
// A count of 0 or less gives true.
bool TColorTable::includes(const TRGBTable8& rgbTable, int32_t colorCount) {
    const int32_t count = std::min(colorCount, 256);
    for (int32_t i = 0; i < count; ++i) {
        const TRGBTableEntry& wanted = rgbTable[size_t(i)];
        // An exact match, if one exists, is at distance 0, so the nearest entry is it; any other
        // result means the colour is absent.
        const TRGBTableEntry& found = FRGBTable[getNearestColor(wanted, -1)];
        if (found.red != wanted.red || found.green != wanted.green || found.blue != wanted.blue) return false;
    }
    return true;
}

// ---- Nearest-colour searches

uint8_t TColorTable::getNearestColor(int32_t r, int32_t g, int32_t b, int32_t colorToSkip) {
    return getNearestColor(r, g, b, 0, 255, colorToSkip);
}

uint8_t TColorTable::getNearestColor(const TRGBTableEntry& rgb, int32_t colorToSkip) {
    return getNearestColor(rgb.red, rgb.green, rgb.blue, 0, 255, colorToSkip);
}

uint8_t TColorTable::getNearestColor(TColorRGB rgb, int32_t colorToSkip) {
    return getNearestColor(rgb.red(), rgb.green(), rgb.blue(), 0, 255, colorToSkip);
}

uint8_t TColorTable::getNearestColor(int32_t r, int32_t g, int32_t b, uint8_t startIndex, uint8_t endIndex,
                                     int32_t colorToSkip) {
    uint64_t skip = 0;
    // Only byte-range colours and representable skip values are cached. The key is still built in
    // every case but used only when cacheable.
    const bool cacheable = skipField(colorToSkip, skip) && isByte(r) && isByte(g) && isByte(b);
    // Layout: tag 1 in the top byte, startIndex at 48, endIndex at 40, skip at 24, then red, green
    // and blue. For example, pure red over the whole table with skip -1 is 1<<56 | 255<<40 |
    // 0x8001<<24 | 0xFF<<16.
    const int64_t key =
        int64_t(uint64_t(1) << cTagShift | uint64_t(startIndex) << 48 | uint64_t(endIndex) << 40 |
                skip << 24 | uint64_t(r) << 16 | uint64_t(g) << 8 | uint64_t(b));
    if (cacheable) {
        const auto found = FNearestColorCache.find(key);
        if (found != FNearestColorCache.end()) return found->second;
    }
    const uint8_t result = nearestColorSearch().findNearest(r, g, b, startIndex, endIndex, colorToSkip);
    if (cacheable) putCached(FNearestColorCache, key, result);
    return result;
}

uint8_t TColorTable::getNearestColorHalftone(int32_t r, int32_t g, int32_t b, int32_t imageX, int32_t imageY,
                                             const THalftonePattern* halftonePattern) {
    // Searches the whole table with nothing skipped, so it shares cache entries with plain
    // getNearestColor(r, g, b, -1) calls.
    const uint8_t nearest = getNearestColor(r, g, b, -1);
    if (halftonePattern == nullptr) return nearest;
    // The second best is the nearest entry of another colour: an entry that
    // repeats the nearest colour (unused entries are often all black) would
    // leave nothing to mix.
    const TRGBTableEntry& first = FRGBTable[nearest];
    const bool cacheable = isByte(r) && isByte(g) && isByte(b);
    // Tag 3 in the same map as the tag 1 and tag 2 keys. Only the colour is needed, because the
    // second-best choice ignores ranges and skips.
    const int64_t key =
        int64_t(uint64_t(3) << cTagShift | uint64_t(r) << 16 | uint64_t(g) << 8 | uint64_t(b));
    uint8_t second = nearest;
    const auto found = cacheable ? FNearestColorCache.find(key) : FNearestColorCache.end();
    if (found != FNearestColorCache.end()) {
        second = found->second;
    } else {
        second = nearestColorSearch().findNearestOtherThan(r, g, b, first, nearest);
        if (cacheable) putCached(FNearestColorCache, key, second);
    }
    // Where the requested colour lies on the way from the nearest entry (0) to
    // the second best (1): the pattern shows the second best on the share of
    // its cells whose level lies below that position.
    const TRGBTableEntry& a = FRGBTable[nearest];
    const TRGBTableEntry& c = FRGBTable[second];
    // The RGB vector from the nearest entry to the second best.
    const double sr = double(c.red) - a.red, sg = double(c.green) - a.green, sb = double(c.blue) - a.blue;
    const double span = sr * sr + sg * sg + sb * sb;
    // Zero only when the second best has the nearest entry's colour, which happens when
    // findNearestOtherThan found no other colour and returned nearest.
    if (span == 0) return nearest;
    // Projection parameter of the requested colour onto that vector. Nearest (0,0,0), second
    // (255,255,255) and request (64,64,64) give 64·255·3 / (255²·3) = 64/255 ≈ 0.251.
    const double along = ((r - a.red) * sr + (g - a.green) * sg + (b - a.blue) * sb) / span;
    const double position = std::clamp(along, 0.0, 1.0);
    // With position 0.251, cells whose pattern level is below 0.251 show the second best. Clamping
    // keeps colours beyond either end on a solid entry.
    return position > halftonePattern->getFloatLevel(imageX, imageY) ? second : nearest;
}

uint8_t TColorTable::getNearestColorHsbHalftone(int32_t h, int32_t s, int32_t b, int32_t imageX,
                                                int32_t imageY, const THalftonePattern* halftonePattern) {
    int32_t red, green, blue;
    CP::HSB2RGB(h, s, b, red, green, blue);
    return getNearestColorHalftone(red, green, blue, imageX, imageY, halftonePattern);
}

uint8_t TColorTable::getNearestColorHsb(int32_t h, int32_t s, int32_t b, int32_t colorToSkip) {
    return getNearestColorHsb(h, s, b, 0, 255, colorToSkip);
}

uint8_t TColorTable::getNearestColorHsb(int32_t h, int32_t s, int32_t b, uint8_t startIndex, uint8_t endIndex,
                                        int32_t colorToSkip) {
    int32_t red, green, blue;
    CP::HSB2RGB(h, s, b, red, green, blue);
    return getNearestColor(red, green, blue, startIndex, endIndex, colorToSkip);
}

uint8_t TColorTable::getNearestColorAlphaResolve(uint8_t backgroundColorIndex, int32_t r, int32_t g,
                                                 int32_t b, int32_t alpha, int32_t maxAlphaToBeTransparent,
                                                 int32_t colorToSkip) {
    // With colorToSkip -1 or full opacity, alpha is ignored and the colour is searched as given.
    if (colorToSkip == -1 || alpha == 255) return getNearestColor(r, g, b, colorToSkip);
    // Alpha at or below the threshold yields the background index itself, without any search.
    if (alpha <= maxAlphaToBeTransparent) return backgroundColorIndex;
    const float a = alpha / 255.0f;
    const float inverse = 1 - a;
    const TRGBTableEntry& bg = FRGBTable[backgroundColorIndex];
    // Blends over the background entry. For alpha 128, background red 0 and r 255: a ≈ 0.502, so
    // the red channel becomes 128.
    return getNearestColor(roundAway(bg.red * inverse + r * a), roundAway(bg.green * inverse + g * a),
                           roundAway(bg.blue * inverse + b * a), colorToSkip);
}

// Scans from 255 down with a strict comparison, so the highest index wins a tie. It uses the
// colour overload, which converts each entry through the process-wide cache on every call.
uint8_t TColorTable::findBestMatchFromTail(int32_t r, int32_t g, int32_t b) const {
    uint8_t result = 255;
    double best = 16777216.0;
    for (int32_t i = 255; i >= 0; --i) {
        const TRGBTableEntry& e = FRGBTable[size_t(i)];
        const double distance = CP::getPerceivedDistance(r, g, b, e.red, e.green, e.blue);
        if (distance < best) {
            best = distance;
            result = uint8_t(i);
        }
    }
    return result;
}

// Nearest entry by the Euclidean distance of (h, s, l) triples, the hue taken
// as a plain number.
uint8_t TColorTable::getNearestColorHsl(int32_t h, int32_t s, int32_t l, int32_t colorToSkip) {
    uint64_t skip = 0;
    const bool cacheable = skipField(colorToSkip, skip);
    // Tag 2, with the fixed range 0..255 packed like the RGB keys. h goes at 14, s at 7 and l at
    // 0, fitting hue 0..360 and saturation and lightness 0..100 without overlap.
    const int64_t key = int64_t(uint64_t(2) << cTagShift | uint64_t(0) << 48 | uint64_t(255) << 40 |
                                skip << 24 | uint64_t(h) << 14 | uint64_t(s) << 7 | uint64_t(l));
    if (cacheable) {
        const auto found = FNearestColorCache.find(key);
        if (found != FNearestColorCache.end()) return found->second;
    }
    uint8_t result = 0;
    double best = 1000000.0;
    // Each entry is converted to HSL on every uncached call. Hue 359 and hue 0 count as 359 apart.
    for (int32_t i = 0; i < 256; ++i) {
        if (i == colorToSkip) continue;
        int32_t hi, si, li;
        getColorHSL(uint8_t(i), hi, si, li);
        const double dh = h - hi, ds = s - si, dl = l - li;
        const double distance = std::sqrt(dh * dh + ds * ds + dl * dl);
        // Strict comparison, so the lowest index wins a tie.
        if (distance < best) {
            best = distance;
            result = uint8_t(i);
        }
    }
    if (cacheable) putCached(FNearestColorCache, key, result);
    return result;
}

uint8_t TColorTable::getShiftedColor(uint8_t index, int32_t percent, int32_t colorToSkip, THslShift shift) {
    uint64_t skip = 0, pct = 0;
    const bool cacheable = skipField(colorToSkip, skip) && percentField(percent, pct);
    // Tags 1, 2 and 3 live in FProcessingCache, apart from the nearest-colour map, so they cannot
    // collide with the tag 1 and 2 keys there.
    const uint64_t tag = shift == THslShift::Lightness ? 1 : shift == THslShift::Hue ? 2 : 3;
    // Percent at bits 24..31, the index at 16..23 and skip at 0..15.
    const int64_t key = int64_t(tag << cTagShift | pct << 24 | uint64_t(index) << 16 | skip);
    if (cacheable) {
        const auto found = FProcessingCache.find(key);
        if (found != FProcessingCache.end()) return found->second;
    }
    int32_t h, s, l;
    getColorHSL(index, h, s, l);
    // Each component is clamped; the hue does not wrap around.
    const int64_t p = percent;
    switch (shift) {
    case THslShift::Lightness:
        // For example, lightness 90 shifted by +20 clamps to 100.
        l = int32_t(std::clamp<int64_t>(l + p, 0, 100));
        break;
    case THslShift::Hue:
        // Hue 350 shifted by +20 becomes 360, not 10.
        h = int32_t(std::clamp<int64_t>(h + p, 0, 360));
        break;
    case THslShift::Saturation:
        s = int32_t(std::clamp<int64_t>(s + p, 0, 100));
        break;
    }
    // The shifted HSL triple is resolved by the HSL nearest search, which caches its own answer
    // under tag 2 in the other map.
    const uint8_t result = getNearestColorHsl(h, s, l, colorToSkip);
    if (cacheable) putCached(FProcessingCache, key, result);
    return result;
}

uint8_t TColorTable::getBrighterColor(uint8_t index, int32_t percent, int32_t colorToSkip) {
    return getShiftedColor(index, percent, colorToSkip, THslShift::Lightness);
}

uint8_t TColorTable::getHueShiftedColor(uint8_t index, int32_t percent, int32_t colorToSkip) {
    return getShiftedColor(index, percent, colorToSkip, THslShift::Hue);
}

uint8_t TColorTable::getSaturationShiftedColor(uint8_t index, int32_t percent, int32_t colorToSkip) {
    return getShiftedColor(index, percent, colorToSkip, THslShift::Saturation);
}

uint8_t TColorTable::getTranslucentColor(uint8_t index1, uint8_t index2, int32_t percent,
                                         int32_t colorToSkip) {
    // Percent 100 returns index1 directly, with no search and no skip check.
    if (percent == 100) return index1;
    uint64_t skip = 0, pct = 0;
    const bool cacheable = skipField(colorToSkip, skip) && percentField(percent, pct);
    // Tag 4: percent at 32..39, index1 at 24..31, index2 at 16..23 and skip at 0..15.
    const int64_t key = int64_t(uint64_t(4) << cTagShift | pct << 32 | uint64_t(index1) << 24 |
                                uint64_t(index2) << 16 | skip);
    if (cacheable) {
        const auto found = FProcessingCache.find(key);
        if (found != FProcessingCache.end()) return found->second;
    }
    // c is the weight of index1. At percent 25 with reds 200 and 0, the mixed red is round(50) =
    // 50.
    const double c = percent / 100.0;
    const TRGBTableEntry& e1 = FRGBTable[index1];
    const TRGBTableEntry& e2 = FRGBTable[index2];
    auto channel = [c](int32_t c1, int32_t c2) {
        // The clamp covers percents outside 0..100. At 150, a red of 1.5·200 − 0.5·0 = 300 becomes
        // 255.
        return std::clamp(std::round(c * c1 + (1 - c) * c2), 0.0, 255.0);
    };
    const uint8_t result =
        getNearestColor(int32_t(channel(e1.red, e2.red)), int32_t(channel(e1.green, e2.green)),
                        int32_t(channel(e1.blue, e2.blue)), colorToSkip);
    if (cacheable) putCached(FProcessingCache, key, result);
    return result;
}

uint8_t TColorTable::getColorized(uint8_t index1, uint8_t index2, int32_t colorToSkip) {
    int32_t h, s, v, h2, s2, v2, r, g, b;
    getColorHSB(index1, h, s, v);
    getColorHSB(index2, h2, s2, v2);
    // Hue and saturation come from index1, brightness from index2; the other components are read
    // but not used.
    CP::HSB2RGB(h, s, v2, r, g, b);
    return getNearestColor(r, g, b, colorToSkip);
}

uint8_t TColorTable::getGrayColor(uint8_t index1, int32_t colorToSkip) {
    const TRGBTableEntry& e = FRGBTable[index1];
    // Looks for the entry nearest to a gray at the perceived brightness of index1.
    const int32_t gray = CP::getPerceivedBrightness(e.red, e.green, e.blue);
    return getNearestColor(gray, gray, gray, colorToSkip);
}

uint8_t TColorTable::getInvertedColor(uint8_t index1, int32_t colorToSkip) {
    const TRGBTableEntry& e = FRGBTable[index1];
    // Complements each channel: (10, 200, 255) looks for (245, 55, 0).
    return getNearestColor(255 - e.red, 255 - e.green, 255 - e.blue, colorToSkip);
}

uint8_t TColorTable::getDifferenceColor(uint8_t index1, uint8_t index2, int32_t colorToSkip) {
    const TRGBTableEntry& e1 = FRGBTable[index1];
    const TRGBTableEntry& e2 = FRGBTable[index2];
    // Absolute per-channel difference, so the order of the two indexes does not matter.
    return getNearestColor(std::abs(e1.red - e2.red), std::abs(e1.green - e2.green),
                           std::abs(e1.blue - e2.blue), colorToSkip);
}

// scale 0 aims at index1's colour and 1 at index2's. Values beyond 0..1 extrapolate, and channels
// outside 0..255 make the search uncacheable.
uint8_t TColorTable::getBetweenColor(uint8_t index1, uint8_t index2, double scale, int32_t colorToSkip) {
    const TRGBTableEntry& e1 = FRGBTable[index1];
    const TRGBTableEntry& e2 = FRGBTable[index2];
    auto channel = [scale](int32_t c1, int32_t c2) {
        // Bounded before the conversion; any scale outside 0..1 still lies far inside.
        return int32_t(std::clamp(std::nearbyint(c1 + (c2 - c1) * scale), -65536.0, 65536.0));
    };
    return getNearestColor(channel(e1.red, e2.red), channel(e1.green, e2.green), channel(e1.blue, e2.blue),
                           colorToSkip);
}

// ---- Ramps

namespace {

// The range of a ramp cut to the table; false when there is nothing between
// its two ends or the step would never end the walk.
bool rampRange(int32_t index, int32_t& length, int32_t step) {
    // Rejects a start outside the table and a step that would not advance the loop.
    if (index < 0 || index > 255 || step < 1) return false;
    // Computed in 64 bits so a huge length cannot overflow. For example, index 250 with length 10
    // is cut to 6, ending at 255.
    if (index + int64_t(length) > 256) length = 256 - index;
    // The two ends stay fixed, so at least one entry must lie between them.
    return length > 2;
}

} // namespace

void TColorTable::ramp(int32_t index, int32_t length, int32_t step) {
    if (!rampRange(index, length, step)) return;
    // The ends are copied before the loop, so interpolation uses the original end colours.
    const TRGBTableEntry first = FRGBTable[size_t(index)];
    const TRGBTableEntry last = FRGBTable[size_t(index + length - 1)];
    // Only offsets step, 2·step and so on, below the last entry, are written; entries between
    // steps keep their colours. From index 0, length 5 and step 1, with reds 0 and 100, the reds
    // become 25, 50 and 75. With step 2, only offset 2 changes, to 50.
    for (int32_t e = step; e < length - 1; e += step) {
        const double x = double(e) / (length - 1);
        // std::nearbyint uses the current rounding mode, which by default sends halves to the even
        // neighbour.
        auto channel = [x](int32_t c1, int32_t c2) { return c1 + int32_t(std::nearbyint(x * (c2 - c1))); };
        setColorRGB(uint8_t(index + e), channel(first.red, last.red), channel(first.green, last.green),
                    channel(first.blue, last.blue));
    }
    // setColorRGB already drops the caches for each written entry; this also covers a loop that
    // writes nothing.
    invalidateCaches();
}

template <typename GetModel, typename SetModel>
void TColorTable::rampInModel(int32_t index, int32_t length, int32_t step, GetModel&& getModel,
                              SetModel&& setModel) {
    if (!rampRange(index, length, step)) return;
    int32_t a1, b1, c1, a2, b2, c2;
    getModel(uint8_t(index), a1, b1, c1);
    getModel(uint8_t(index + length - 1), a2, b2, c2);
    for (int32_t e = step; e < length - 1; e += step) {
        const double x = double(e) / (length - 1);
        auto component = [x](int32_t from, int32_t to) {
            // Truncates toward zero, unlike the RGB ramp's rounding. Hue is interpolated as a
            // plain number, so 350 to 10 passes through 180 rather than through 0.
            return from + int32_t(std::trunc(x * (to - from)));
        };
        // setModel goes through setColorHSB or setColorHSL, so gray-only mode and channel depths
        // apply to every written entry.
        setModel(uint8_t(index + e), component(a1, a2), component(b1, b2), component(c1, c2));
    }
    invalidateCaches();
}

void TColorTable::RampHSV(int32_t index, int32_t length, int32_t step) {
    rampInModel(
        index, length, step,
        [this](uint8_t i, int32_t& h, int32_t& s, int32_t& b) { getColorHSB(i, h, s, b); },
        [this](uint8_t i, int32_t h, int32_t s, int32_t b) { setColorHSB(i, h, s, b); });
}

void TColorTable::RampHSL(int32_t index, int32_t length, int32_t step) {
    rampInModel(
        index, length, step,
        [this](uint8_t i, int32_t& h, int32_t& s, int32_t& l) { getColorHSL(i, h, s, l); },
        [this](uint8_t i, int32_t h, int32_t s, int32_t l) { setColorHSL(i, h, s, l); });
}

template <typename Interpolate>
void TColorTable::rampSelection(const TBoolArray8& selection, Interpolate&& interpolate) {
    // Selected indexes in ascending order. The first and last selected keep their colours.
    std::vector<uint8_t> selected;
    for (int32_t i = 0; i < 256; ++i)
        if (selection[size_t(i)]) selected.push_back(uint8_t(i));
    if (selected.empty()) return;
    const size_t n = selected.size();
    for (size_t k = 1; k + 1 < n; ++k)
        interpolate(selected.front(), selected.back(), selected[k], double(k) / double(n - 1));
    invalidateCaches();
}

namespace {

int32_t between(int32_t first, int32_t last, double x) {
    // Rounds halves away from zero through roundAway.
    return roundAway(first + (last - first) * x);
}

} // namespace

void TColorTable::ramp(const TBoolArray8& selection) {
    rampSelection(selection, [this](uint8_t first, uint8_t last, uint8_t index, double x) {
        // The end entries are never written inside the loop, so reading them on each call sees
        // their original colours.
        const TRGBTableEntry a = FRGBTable[first], b = FRGBTable[last];
        setColorRGB(index, between(a.red, b.red, x), between(a.green, b.green, x),
                    between(a.blue, b.blue, x));
    });
}

void TColorTable::RampHSV(const TBoolArray8& selection) {
    rampSelection(selection, [this](uint8_t first, uint8_t last, uint8_t index, double x) {
        int32_t h1, s1, v1, h2, s2, v2;
        getColorHSB(first, h1, s1, v1);
        getColorHSB(last, h2, s2, v2);
        // Hue is interpolated linearly between the two numbers, not around the colour wheel.
        setColorHSB(index, between(h1, h2, x), between(s1, s2, x), between(v1, v2, x));
    });
}

void TColorTable::RampHSL(const TBoolArray8& selection) {
    rampSelection(selection, [this](uint8_t first, uint8_t last, uint8_t index, double x) {
        int32_t h1, s1, l1, h2, s2, l2;
        getColorHSL(first, h1, s1, l1);
        getColorHSL(last, h2, s2, l2);
        setColorHSL(index, between(h1, h2, x), between(s1, s2, x), between(l1, l2, x));
    });
}

// ---- Flips, gray, invert, fills

TIntArray8 TColorTable::flip(int32_t startIndex, int32_t endIndex) {
    TIntArray8 swapMap;
    // -1 marks positions that did not move. Any other value names the old position whose colour
    // now sits here.
    swapMap.fill(-1);
    tableRange(startIndex, endIndex);
    if (startIndex <= endIndex) {
        for (int32_t p = startIndex; p <= endIndex; ++p)
            swapMap[size_t(p)] = startIndex + endIndex - p;
        std::reverse(FRGBTable.begin() + startIndex, FRGBTable.begin() + endIndex + 1);
    }
    // Runs even when the range is empty.
    invalidateCaches();
    return swapMap;
}

TIntArray8 TColorTable::flipHorizontal(const TBoolArray8& selection, int32_t lineWidth) {
    TIntArray8 swapMap;
    swapMap.fill(-1);
    // A width of zero or less changes nothing and returns an all -1 map.
    if (lineWidth <= 0) return swapMap;
    // Built on a copy, so every read comes from the unchanged entries.
    TRGBTable8 table = FRGBTable;
    // Only whole rows count. At width 10 there are 25 rows, and entries 250..255 are never
    // touched.
    const int32_t rows = 256 / lineWidth;
    for (int32_t row = 0; row < rows; ++row) {
        const int32_t rowStart = row * lineWidth, rowEnd = rowStart + lineWidth - 1;
        int32_t first = rowStart;
        while (first <= rowEnd && !selection[size_t(first)])
            ++first;
        if (first > rowEnd) continue;
        // Only the first run of selected entries in the row is reversed.
        int32_t last = first;
        // The run ends at the first unselected entry or at the row's end.
        while (last < rowEnd && selection[size_t(last) + 1])
            ++last;
        for (int32_t p = first; p <= last; ++p) {
            const int32_t from = first + last - p;
            table[size_t(p)] = FRGBTable[size_t(from)];
            swapMap[size_t(p)] = from;
        }
    }
    // setPalette keeps the caches when nothing moved, and forces gray in gray-only mode.
    setPalette(table);
    return swapMap;
}

void TColorTable::gray(int32_t startIndex, int32_t endIndex) {
    tableRange(startIndex, endIndex);
    for (int32_t i = startIndex; i <= endIndex; ++i) {
        const TRGBTableEntry e = FRGBTable[size_t(i)];
        // Each entry goes through setColorRGB, so channel depths apply to the gray level.
        const int32_t level = CP::getPerceivedBrightness(e.red, e.green, e.blue);
        setColorRGB(uint8_t(i), level, level, level);
    }
}

void TColorTable::gray(const TBoolArray8& selection) {
    for (int32_t i = 0; i < 256; ++i)
        if (selection[size_t(i)]) gray(i, i);
}

void TColorTable::Invert() {
    TBoolArray8 all;
    all.fill(true);
    Invert(all);
}

void TColorTable::Invert(const TBoolArray8& selection) {
    for (size_t i = 0; i < 256; ++i)
        if (selection[i]) {
            // Written directly, so channel depths and gray-only are not applied. Channels stay in
            // 0..255.
            TRGBTableEntry& e = FRGBTable[i];
            e.red = uint8_t(255 - e.red);
            e.green = uint8_t(255 - e.green);
            e.blue = uint8_t(255 - e.blue);
        }
    invalidateCaches();
}

void TColorTable::fillRgb(const TBoolArray8& selection, int32_t r, int32_t g, int32_t b) {
    for (int32_t i = 0; i < 256; ++i)
        if (selection[size_t(i)]) setColorRGB(uint8_t(i), r, g, b);
}

void TColorTable::fillWithGrayRamp() {
    for (int32_t i = 0; i < 256; ++i)
        setColorRGB(uint8_t(i), i, i, i);
}

void TColorTable::createGrayRamp(int32_t channelBits) {
    // Writes the entries directly, bypassing setColorRGB. channelBits is the argument, not the
    // table's own settings, and the fourth field is set to 0.
    apGlobalDefinitions::clearRgbTable(FRGBTable);
    for (int32_t i = 0; i < 256; ++i) {
        const uint8_t level = uint8_t(CP::rebit(i, channelBits));
        FRGBTable[size_t(i)] = TRGBTableEntry{level, level, level, 0};
    }
    invalidateCaches();
}

void TColorTable::rebitChannels(int32_t redBits, int32_t greenBits, int32_t blueBits) {
    CP::rebitTableChannels(FRGBTable, redBits, greenBits, blueBits);
    invalidateCaches();
}

void TColorTable::sort() {
    TColorSorterByColor sorter;
    applySwapMap(sorter.sort(*this));
}

void TColorTable::applySwapMap(const TIntArray8& swapMap) {
    // Snapshot so that chains such as 1←2, 2←1 read the colours from before any move.
    const TRGBTable8 old = FRGBTable;
    for (int32_t i = 0; i < 256; ++i) {
        const int32_t source = swapMap[size_t(i)];
        // Entries outside the table are ignored like -1.
        if (source != -1 && source != i && isByte(source)) setColorEntry(uint8_t(i), old[size_t(source)]);
    }
    invalidateCaches();
}

// ---- Sorters

namespace {

struct TSortEntry {
    int32_t r, g, b;
    int32_t h, s, l;
    int32_t brightness;
};

// Converts each entry to HSL and perceived brightness once, so the comparisons below only read
// precomputed numbers.
std::vector<TSortEntry> sortEntries(const TColorTable& table) {
    std::vector<TSortEntry> entries(256);
    for (int32_t i = 0; i < 256; ++i) {
        TSortEntry& e = entries[size_t(i)];
        table.getColorRGB(uint8_t(i), e.r, e.g, e.b);
        CP::RGB2HSL(e.r, e.g, e.b, e.h, e.s, e.l);
        e.brightness = CP::getPerceivedBrightness(e.r, e.g, e.b);
    }
    return entries;
}

// The swap map that brings the k-th source's colour to the k-th position.
TIntArray8 toSwapMap(const std::vector<int32_t>& positions, const std::vector<int32_t>& sources) {
    TIntArray8 swapMap;
    swapMap.fill(-1);
    // positions are the selected indexes ascending. With positions {1,4,7} and sources {7,1,4},
    // position 1 takes the colour from 7, position 4 from 1 and position 7 from 4.
    for (size_t k = 0; k < positions.size(); ++k)
        swapMap[size_t(positions[k])] = sources[k];
    return swapMap;
}

// Exchange sort: entries are swapped whenever the one at j belongs before the
// one at i; equal keys are never exchanged. The resulting order of ties is
// part of the behaviour, so no library sort stands in for it.
template <typename BelongsBefore>
std::vector<int32_t> exchangeSort(std::vector<int32_t> list, BelongsBefore belongsBefore) {
    const size_t n = list.size();
    // Quadratic, at most 256 entries. Each outer step leaves the entry that belongs first among
    // the rest at position i.
    for (size_t i = 0; i + 1 < n; ++i)
        for (size_t j = i + 1; j < n; ++j)
            if (belongsBefore(list[j], list[i])) std::swap(list[i], list[j]);
    return list;
}

} // namespace

TColorSorter::TColorSorter() {
    FSelection.resize(256);
    // By default the sorters work on the whole table.
    FSelection.selectAll();
}

void TColorSorter::applySelection(const TBoolArray8& selection) {
    FSelection.clear();
    for (int32_t i = 0; i < 256; ++i)
        if (selection[size_t(i)]) FSelection.select(i, true);
    // Sorting a single entry is meaningless, so zero or one selected falls back to all 256.
    if (FSelection.getNumSelected() <= 1) FSelection.selectAll();
}

TIntArray8 TColorSorterByColor::sort(const TColorTable& colorTable) {
    const std::vector<TSortEntry> entries = sortEntries(colorTable);
    const std::vector<int32_t> positions = FSelection.getSelectionIndexes(false);
    std::vector<int32_t> remaining = positions, sources;
    // The chain starts from white.
    int32_t refR = 255, refG = 255, refB = 255;
    while (!remaining.empty()) {
        size_t pick = 0;
        double best = 1000000.0;
        // Greedy nearest-neighbour walk: each round takes the remaining entry nearest to the last
        // one taken. On a tie, the one earliest in remaining wins.
        for (size_t k = 0; k < remaining.size(); ++k) {
            const TSortEntry& e = entries[size_t(remaining[k])];
            // The colour overload converts through the process-wide cache, so repeated colours are
            // measured cheaply.
            const double distance = CP::getPerceivedDistance(refR, refG, refB, e.r, e.g, e.b);
            if (distance < best) {
                best = distance;
                pick = k;
            }
        }
        const TSortEntry& picked = entries[size_t(remaining[pick])];
        sources.push_back(remaining[pick]);
        remaining.erase(remaining.begin() + std::ptrdiff_t(pick));
        refR = picked.r;
        refG = picked.g;
        refB = picked.b;
        // After pure black the chain starts again from white.
        if (refR == 0 && refG == 0 && refB == 0) refR = refG = refB = 255;
    }
    // sources lists the old positions in pick order and is spread over the selected positions.
    return toSwapMap(positions, sources);
}

TIntArray8 TColorSorterByBrightness::sort(const TColorTable& colorTable) {
    const std::vector<TSortEntry> entries = sortEntries(colorTable);
    const std::vector<int32_t> positions = FSelection.getSelectionIndexes(false);
    return toSwapMap(positions, exchangeSort(positions, [&](int32_t j, int32_t i) {
                         // Brighter belongs before, so the order is by descending perceived
                         // brightness. Equal brightness keeps positions.
                         return entries[size_t(j)].brightness > entries[size_t(i)].brightness;
                     }));
}

TIntArray8 TColorSorterByHue::sort(const TColorTable& colorTable) {
    const std::vector<TSortEntry> entries = sortEntries(colorTable);
    const std::vector<int32_t> positions = FSelection.getSelectionIndexes(false);
    return toSwapMap(positions, exchangeSort(positions, [&](int32_t j, int32_t i) {
                         const TSortEntry &a = entries[size_t(j)], &b = entries[size_t(i)];
                         // Hues more than 4 apart sort ascending. Within 4, saturation more than 4
                         // apart sorts ascending, and otherwise the lighter entry goes first.
                         // These tolerances make the relation non-transitive, so the result
                         // depends on this exact exchange pattern.
                         if (std::abs(a.h - b.h) > 4) return a.h < b.h;
                         if (std::abs(a.s - b.s) > 4) return a.s < b.s;
                         return a.l > b.l;
                     }));
}

TIntArray8 TColorSorterBySaturation::sort(const TColorTable& colorTable) {
    const std::vector<TSortEntry> entries = sortEntries(colorTable);
    const std::vector<int32_t> positions = FSelection.getSelectionIndexes(false);
    return toSwapMap(positions, exchangeSort(positions, [&](int32_t j, int32_t i) {
                         const TSortEntry &a = entries[size_t(j)], &b = entries[size_t(i)];
                         // Saturation with a tolerance of 1 sorts ascending, then hue with a
                         // tolerance of 4 ascending, then lighter entries first.
                         if (std::abs(a.s - b.s) > 1) return a.s < b.s;
                         if (std::abs(a.h - b.h) > 4) return a.h < b.h;
                         return a.l > b.l;
                     }));
}

} // namespace qv
