/*
 * Keeps an ordered list of gradient slots, each naming a palette index, and maps positions, pixels
 * and colours to slots. Key slots hold chosen indexes. update fills the non-key slots between two
 * keys with interpolated colours snapped to the nearest palette entry, and records each slot's
 * colour distance from the preceding key. relink runs after every reordering or colour change: it
 * renumbers slots, sets the previous/next key and previous/next different-colour links, and
 * recomputes the range flag. The halftone lookup walks those links. Lookups outside the list
 * return a hidden slot rather than null.
 */
#include "pixeldata/apGradient.h"

#include <algorithm>
#include <cmath>

#include "core/apMath.h"
#include "pixeldata/apColorProcessing.h"
#include "pixeldata/apColorTable.h"
#include "platform/apGuid.h"

namespace qv {

namespace {

// Truncation toward zero into the 32-bit range; not-a-number gives 0.
int32_t truncInt(double value) {
    const int64_t v = apMath::truncToInt64(value);
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Rounding with halves to even into the 32-bit range.
int32_t roundEven(double value) {
    if (std::isnan(value)) return 0;
    // Clamping in double before the cast keeps out-of-range values from an undefined conversion.
    return static_cast<int32_t>(std::clamp(std::nearbyint(value), double(INT32_MIN), double(INT32_MAX)));
}

double distanceRGB(const TRGBTableEntry& a, const TRGBTableEntry& b) {
    return TColorProcessing::getDistanceRGB(a.red, a.green, a.blue, b.red, b.green, b.blue);
}

bool sameRGB(const TRGBTableEntry& a, const TRGBTableEntry& b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

} // namespace

// The link pointers are not copied because they point into the other gradient's list;
// TGradient::assign runs relink afterwards.
void TGradientSlot::assign(const TGradientSlot& other) {
    paletteIndex = other.paletteIndex;
    colorFromPalette = other.colorFromPalette;
    calculatedColor = other.calculatedColor;
    isKeyIndex = other.isKeyIndex;
    slotIndex = other.slotIndex;
    autoRampColorDistance = other.autoRampColorDistance;
}

// Colours and links are left out because update and relink derive them from these three fields.
bool TGradientSlot::equals(const TGradientSlot& other) const {
    return paletteIndex == other.paletteIndex && isKeyIndex == other.isKeyIndex &&
           slotIndex == other.slotIndex;
}

TGradient::TGradient(TFrameContainerType planeType)
    : FPlaneType(planeType), FHiddenSlot(std::make_unique<TGradientSlot>()), FId(createGuidText()) {
    // Slot index -1 is no list position, so this slot never matches a real one.
    FHiddenSlot->paletteIndex = 0;
    FHiddenSlot->slotIndex = -1;
}

// Delegating gives the copy its own hidden slot and a fresh id; assign does not copy the id.
TGradient::TGradient(const TGradient& otherGradient) : TGradient(otherGradient.FPlaneType) {
    assign(otherGradient);
}

TGradient::~TGradient() = default;

void TGradient::assign(const TGradient& other) {
    // Without this guard, FSlots.clear() would destroy the very slots about to be copied.
    if (&other == this) return;
    title = other.title;
    speed = other.speed;
    multiShadeEnabled = other.multiShadeEnabled;
    cycleEnabled = other.cycleEnabled;
    FRangeGradient = other.FRangeGradient;
    FMinColorDistance = other.FMinColorDistance;
    FPlaneType = other.FPlaneType;
    FSlots.clear();
    FSlots.reserve(other.FSlots.size());
    for (const auto& slot : other.FSlots) {
        auto copy = std::make_unique<TGradientSlot>();
        copy->assign(*slot);
        FSlots.push_back(std::move(copy));
    }
    relink();
}

// The id, cycle position and calculation flag are not compared.
bool TGradient::equals(const TGradient& other) const {
    if (title != other.title || speed != other.speed || multiShadeEnabled != other.multiShadeEnabled ||
        cycleEnabled != other.cycleEnabled || FRangeGradient != other.FRangeGradient ||
        FMinColorDistance != other.FMinColorDistance || FPlaneType != other.FPlaneType ||
        FSlots.size() != other.FSlots.size())
        return false;
    for (size_t i = 0; i < FSlots.size(); ++i)
        if (!FSlots[i]->equals(*other.FSlots[i])) return false;
    return true;
}

// Positions, the key and different-colour links, then the range flag. Each
// link is found in one pass, so relinking stays linear in the slot count.
void TGradient::relink() {
    const int32_t n = getLength();
    if (n == 0) {
        updateRangeFlag();
        return;
    }
    TGradientSlot* first = FSlots.front().get();
    TGradientSlot* last = FSlots.back().get();
    TGradientSlot* key = nullptr;
    int32_t runStart = 0;
    for (int32_t i = 0; i < n; ++i) {
        TGradientSlot& slot = *FSlots[i];
        slot.slotIndex = i;
        // The link is set before key is updated, so a key points to the key before it, not itself.
        // Example: with keys at 0 and 3, slots 1 to 3 link to slot 0, and slot 0 links to first,
        // itself.
        slot.previousKeySlot = key ? key : first;
        if (slot.isKeyIndex) key = &slot;
        // runStart marks the start of a run of equal colours. Example: colours A A B B give
        // previousDifferent links first, first, slot 1, slot 1.
        if (i > 0 && !sameRGB(FSlots[i - 1]->colorFromPalette, slot.colorFromPalette)) runStart = i;
        slot.previousDifferentSlot = runStart > 0 ? FSlots[runStart - 1].get() : first;
    }
    key = nullptr;
    int32_t runEnd = n - 1;
    for (int32_t i = n - 1; i >= 0; --i) {
        TGradientSlot& slot = *FSlots[i];
        slot.nextKeySlot = key ? key : last;
        if (slot.isKeyIndex) key = &slot;
        // This mirrors the forward pass. For A A B B, slots 0 and 1 get nextDifferent slot 2, and
        // slots 2 and 3 get last.
        if (i < n - 1 && !sameRGB(FSlots[i + 1]->colorFromPalette, slot.colorFromPalette)) runEnd = i;
        slot.nextDifferentSlot = runEnd < n - 1 ? FSlots[runEnd + 1].get() : last;
    }
    updateRangeFlag();
}

// Every slot a key and the indexes a run upwards or downwards from the first.
void TGradient::updateRangeFlag() {
    // An empty or single-slot list counts as a range.
    if (FSlots.size() <= 1) {
        FRangeGradient = true;
        return;
    }
    const int64_t first = FSlots.front()->paletteIndex;
    bool up = true, down = true;
    for (size_t i = 0; i < FSlots.size(); ++i) {
        const TGradientSlot& slot = *FSlots[i];
        if (!slot.isKeyIndex) {
            FRangeGradient = false;
            return;
        }
        // Example: 10, 11, 12 runs up, 10, 9, 8 runs down, and 10, 12 is neither. int64 avoids
        // overflow near the 32-bit limits.
        up = up && slot.paletteIndex == first + int64_t(i);
        down = down && slot.paletteIndex == first - int64_t(i);
    }
    FRangeGradient = up || down;
}

TGradientSlot* TGradient::addSlot() {
    FSlots.push_back(std::make_unique<TGradientSlot>());
    TGradientSlot* slot = FSlots.back().get();
    relink();
    FCalculationRequired = true;
    return slot;
}

void TGradient::insertSlot(int32_t insertBefore) {
    // An index outside the list appends rather than failing.
    if (insertBefore < 0 || insertBefore >= getLength())
        FSlots.push_back(std::make_unique<TGradientSlot>());
    else
        FSlots.insert(FSlots.begin() + insertBefore, std::make_unique<TGradientSlot>());
    relink();
    FCalculationRequired = true;
}

void TGradient::removeSlot(int32_t index) {
    if (index < 0 || index >= getLength()) return;
    FSlots.erase(FSlots.begin() + index);
    FCalculationRequired = true;
    relink();
}

void TGradient::moveSlot(TGradientSlot* slot, int32_t destinationPos) {
    const int32_t from = indexOfSlot(slot);
    if (from < 0) return;
    // from is valid, so length is at least 1. After the erase, to may equal the shortened size,
    // which inserts at the end.
    const int32_t to = std::clamp(destinationPos, 0, getLength() - 1);
    // Taking ownership before the erase keeps the slot alive, so the caller's pointer stays valid.
    auto owned = std::move(FSlots[from]);
    FSlots.erase(FSlots.begin() + from);
    FSlots.insert(FSlots.begin() + to, std::move(owned));
    relink();
}

int32_t TGradient::indexOfSlot(const TGradientSlot* slot) const {
    for (size_t i = 0; i < FSlots.size(); ++i)
        if (FSlots[i].get() == slot) return static_cast<int32_t>(i);
    return -1;
}

void TGradient::clear() {
    FSlots.clear();
    updateRangeFlag();
}

void TGradient::setRange(int32_t pos1, int32_t pos2) {
    clear();
    const int64_t step = pos2 >= pos1 ? 1 : -1;
    // Example: pos1 5, pos2 2 gives step -1 and count 4, so slots 5, 4, 3, 2. The difference is
    // computed in int64 so it cannot overflow.
    const int64_t count = std::abs(int64_t(pos2) - int64_t(pos1)) + 1;
    FSlots.reserve(static_cast<size_t>(count));
    for (int64_t k = 0; k < count; ++k) {
        auto slot = std::make_unique<TGradientSlot>();
        slot->isKeyIndex = true;
        slot->paletteIndex = static_cast<int32_t>(pos1 + k * step);
        FSlots.push_back(std::move(slot));
    }
    FCurrentCycleIndex = 0;
    FCalculationRequired = true;
    relink();
}

TGradientSlot* TGradient::getSlot(int32_t index) const {
    if (index < 0 || index >= getLength()) return FHiddenSlot.get();
    return FSlots[index].get();
}

TGradientSlot* TGradient::getFirstSlot() const {
    return getSlot(0);
}

TGradientSlot* TGradient::getLastSlot() const {
    return getSlot(getLength() - 1);
}

TGradientSlot* TGradient::getSlotNormalized(double indexNormalized) const {
    if (isEmpty()) return FHiddenSlot.get();
    // std::min returns NaN for a NaN argument, which the next line catches; values above 1 map to
    // the last slot.
    const double t = std::min(indexNormalized, 1.0);
    if (std::isnan(t)) return FHiddenSlot.get();
    // Example: length 5 and t 0.625 give 2.5, which rounds away from zero to slot 3. A t of -0.3
    // gives -1, which is hidden.
    const double pos = std::round(t * (getLength() - 1));
    if (pos < 0) return FHiddenSlot.get();
    return getSlot(static_cast<int32_t>(pos));
}

int32_t TGradient::getPaletteIndexScaled(double scale) const {
    return getSlotNormalized(scale)->paletteIndex;
}

int32_t TGradient::getPaletteIndex(int32_t index) const {
    if (isEmpty()) return 0;
    // Example: index 7 with length 5 gives slot 2. A negative index leaves a negative remainder
    // and reads the hidden slot's index 0.
    return getSlot(index % getLength())->paletteIndex;
}

TGradientSlot* TGradient::getSlotHalftone(double indexNormalized, int32_t x, int32_t y,
                                          const THalftonePattern* halftonePattern) const {
    const int32_t length = getLength();
    if (length == 0) return FHiddenSlot.get();
    if (length == 1) return FSlots.front().get();
    const double t = std::isnan(indexNormalized) ? 0.0 : std::clamp(indexNormalized, 0.0, 1.0);
    // Example: length 4 and t 0.6 give trunc(2.4) = slot 2. t 1.0 gives 4, which is clamped to
    // slot 3.
    if (!halftonePattern) return getSlot(std::clamp(truncInt(t * length), 0, length - 1));

    // a is one slot's width in normalized units, and slot i is centred at i*a + a/2. p is the slot
    // whose centre lies below t, capped at length - 2 so that a following key can exist. Example:
    // length 4 and t 0.6 give trunc(1.9) = 1.
    const double a = 1.0 / length;
    int32_t p = std::max(0, truncInt((t - a / 2) * length));
    if (p >= length - 1) p = length - 2;
    const TGradientSlot* s = getSlot(p);
    // A key slot starts the segment itself; otherwise the segment runs from its previous key to
    // its next key.
    TGradientSlot* k1 = s->isKeyIndex ? const_cast<TGradientSlot*>(s) : s->previousKeySlot;
    TGradientSlot* k2 = s->nextKeySlot;
    if (!k1 || !k2 || k1->isHiddenSlot() || k2->isHiddenSlot()) return FHiddenSlot.get();

    // Key centres bound the segment, except that the first and last slots reach 0 and 1, so the
    // ends show the pure key colour. Example: keys 0 and 3 of 4 at t 0.6 give c 0, e 1, f 0.6.
    const double c = k1->slotIndex == 0 ? 0.0 : k1->slotIndex * a + a / 2;
    const double e = k2->slotIndex == length - 1 ? 1.0 : k2->slotIndex * a + a / 2;
    double f;
    if (t < c)
        f = 0;
    else if (t > e)
        f = 1;
    else
        f = e > c ? (t - c) / (e - c) : 0.0;

    // With no automatic slot between the keys, the pattern weight at f alone chooses; a weight of
    // 1 picks the second key.
    if (k2->slotIndex - k1->slotIndex <= 1) return halftonePattern->getWeight(x, y, f) == 1 ? k2 : k1;

    // Automatic slots lie between the keys: find the two slots around the
    // colour at this position and dither between them.
    const TRGBTableEntry& c1 = k1->colorFromPalette;
    const TRGBTableEntry& c2 = k2->colorFromPalette;
    // Only the step from the first key is rounded (halves to even).
    auto mix = [f](int32_t from, int32_t to) {
        return std::clamp(from + roundEven((to - from) * f), 0, 255);
    };
    TRGBTableEntry mixed;
    mixed.red = static_cast<uint8_t>(mix(c1.red, c2.red));
    mixed.green = static_cast<uint8_t>(mix(c1.green, c2.green));
    mixed.blue = static_cast<uint8_t>(mix(c1.blue, c2.blue));
    // w is measured like update's autoRampColorDistance, the distance from the first key's colour,
    // so it places the mixed colour along the ramp of automatic slots.
    const int32_t w = roundEven(distanceRGB(c1, mixed));
    const int32_t g = k2->slotIndex - k1->slotIndex;
    // v is t's share of the span from k1's centre over g slot widths. Example: c 0, g 3, a 0.25
    // and t 0.6 give v 0.8 and a starting slot of 0 + trunc(2.4) = 2.
    float v = static_cast<float>((t - c) / (g * a));
    v = std::clamp(v, 0.0f, 1.0f);
    TGradientSlot* left = getSlot(k1->slotIndex + truncInt(double(v) * g));
    if (left->isHiddenSlot()) return FHiddenSlot.get();
    // Steps back over whole colour runs until left's distance is at most w or left reaches k1. A
    // link to itself at the list start ends the walk.
    while (left != k1 && left->autoRampColorDistance > w) {
        TGradientSlot* previous = left->previousDifferentSlot;
        if (!previous || previous == left) break;
        left = previous;
    }
    TGradientSlot* right = left;
    // right moves at least one run past left, then on while its distance is below w, never beyond
    // k2. The second key's own distance is the full key-to-key distance set in update.
    while (right->slotIndex < k2->slotIndex && (right->autoRampColorDistance < w || right == left)) {
        TGradientSlot* next = right->nextDifferentSlot;
        if (!next || next == right) break;
        right = next;
    }
    double fraction = v;
    // Between two keys the position share v is kept. Otherwise w is placed between the two
    // distances, e.g. b 10, right 30 and w 16 give 0.3.
    if (!(left->isKeyIndex && right->isKeyIndex)) {
        const int32_t b = left == k1 ? 0 : left->autoRampColorDistance;
        const int32_t d = right->autoRampColorDistance - b;
        fraction = d > 0 ? double(w - b) / d : 0.0;
    }
    return halftonePattern->getWeight(x, y, fraction) == 1 ? right : left;
}

int32_t TGradient::getPaletteIndexHalftone(double indexNormalized, int32_t x, int32_t y,
                                           const THalftonePattern* halftonePattern) const {
    if (isEmpty()) return 0;
    return getSlotHalftone(indexNormalized, x, y, halftonePattern)->paletteIndex;
}

TGradientSlot* TGradient::getSlotFixedPattern(const TRectangle& gradientArea, int32_t x, int32_t y,
                                              bool inverseDirection, const THalftonePattern* halftonePattern,
                                              TPatternOrientation orientation) const {
    const int32_t length = getLength();
    if (length == 0) return FHiddenSlot.get();
    const bool horizontal = orientation == TPatternOrientation::pdHorizontal;
    const int64_t dx = int64_t(x) - gradientArea.left;
    const int64_t dy = int64_t(y) - gradientArea.top;
    // Pixels before the area's start count as position 0.
    const double pos = double(std::max<int64_t>(0, horizontal ? dx : dy));
    const double span = horizontal ? gradientArea.width : gradientArea.height;
    const int32_t ds = halftonePattern ? halftonePattern->getDirectionSize(orientation) : 0;
    // s is the pixel length of one slot's zone, and ds is the pattern's size along the gradient, 0
    // without a pattern.
    const double s = span / length;

    // A span of no pixels puts every position into the first slot's zone.
    const int32_t e = s > 0 ? std::max(0, truncInt((pos - s / 2) / s)) : 0;
    const int32_t f = std::min(e + 1, length - 1);
    // The transition is ds pixels wide, centred on the boundary f*s. Continuing the example with
    // ds 8: zoneStart is 46 and c is 14, which is past the zone, so slot 2 results; pos 48 gives c
    // 2, and the pattern decides.
    const int64_t zoneStart = int64_t(roundEven(f * s)) - ds / 2;
    int64_t c = int64_t(pos) - zoneStart;

    // The point of the pattern that decides inside the transition zone.
    const TPatternOrientation own =
        halftonePattern ? halftonePattern->getOrientation() : TPatternOrientation::pdVoid;
    const int32_t across = static_cast<int32_t>(horizontal ? dy : dx);
    const int32_t along = static_cast<int32_t>(std::clamp<int64_t>(c, INT32_MIN, INT32_MAX));
    int32_t px, py;
    // The along-gradient offset goes to x when the gradient is horizontal and matches the
    // pattern's orientation, or is vertical and does not; otherwise it goes to y.
    if (horizontal) {
        const bool same = own == TPatternOrientation::pdHorizontal;
        px = same ? along : across;
        py = same ? across : along;
    } else {
        const bool same = own == TPatternOrientation::pdVertical;
        px = same ? across : along;
        py = same ? along : across;
    }
    // Without a pattern ds is 0, so every branch below chooses before this lambda could be called.
    auto patternSet = [&]() { return halftonePattern && halftonePattern->getInt(px, py) != 0; };

    if (!inverseDirection) {
        if (c < 0) return getSlot(e);
        if (c >= ds) return getSlot(f);
        return getSlot(patternSet() ? f : e);
    }
    // Both the slots and the offset within the zone are mirrored; px and py still come from the
    // unmirrored offset.
    const int32_t mirroredE = length - 1 - e;
    const int32_t mirroredF = length - 1 - f;
    c = ds - c - 1;
    if (c < 0) return getSlot(mirroredF);
    if (c >= ds) return getSlot(mirroredE);
    return getSlot(patternSet() ? mirroredF : mirroredE);
}

int32_t TGradient::getPaletteIndexFixedPattern(const TRectangle& gradientArea, int32_t x, int32_t y,
                                               bool inverseDirection, const THalftonePattern* halftonePattern,
                                               TPatternOrientation orientation) const {
    if (isEmpty()) return 0;
    return getSlotFixedPattern(gradientArea, x, y, inverseDirection, halftonePattern, orientation)
        ->paletteIndex;
}

void TGradient::update(const TRGBTable8& rgbTable) {
    TColorTable table;
    table.setPalette(rgbTable);
    // A palette index outside the table (only hostile stored data gives one)
    // reads as black rather than outside the table.
    auto entryOf = [&table](int32_t index) {
        return index >= 0 && index <= 255 ? table.getColorEntry(static_cast<uint8_t>(index))
                                          : TRGBTableEntry{};
    };
    const int32_t n = getLength();
    // previousKey is the last key seen, -1 until the first, so slots before the first key stay
    // unfilled.
    int32_t previousKey = -1;
    for (int32_t i = 0; i < n; ++i) {
        TGradientSlot& slot = *FSlots[i];
        if (!slot.isKeyIndex) {
            // Stays so unless a later key fills the slots between two keys.
            slot.paletteIndex = -1;
            slot.colorFromPalette = TRGBTableEntry{};
            slot.calculatedColor = TRGBTableEntry{};
            continue;
        }
        slot.colorFromPalette = entryOf(slot.paletteIndex);
        slot.calculatedColor = slot.colorFromPalette;
        // A key closes a segment only if an earlier key opened one.
        if (previousKey >= 0) {
            const TRGBTableEntry begin = FSlots[previousKey]->colorFromPalette;
            const TRGBTableEntry end = slot.colorFromPalette;
            for (int32_t j = previousKey + 1; j < i; ++j) {
                // Example: keys at 2 and 5 with red 0 and 90 give slots 3 and 4 a red of 0 +
                // trunc(30) = 30 and 0 + trunc(60) = 60 before snapping to the palette.
                const double f = double(j - previousKey) / double(i - previousKey);
                auto channel = [f](int32_t b, int32_t e) { return b + truncInt((e - b) * f); };
                TGradientSlot& automatic = *FSlots[j];
                automatic.calculatedColor.red = static_cast<uint8_t>(channel(begin.red, end.red));
                automatic.calculatedColor.green = static_cast<uint8_t>(channel(begin.green, end.green));
                automatic.calculatedColor.blue = static_cast<uint8_t>(channel(begin.blue, end.blue));
                automatic.calculatedColor.padder = 0;
                const uint8_t nearest = table.getNearestColor(automatic.calculatedColor, -1);
                automatic.paletteIndex = nearest;
                automatic.colorFromPalette = table.getColorEntry(nearest);
                // The distance is taken to the snapped palette colour, not the interpolated one,
                // so the halftone walk compares the colours actually shown.
                automatic.autoRampColorDistance = roundEven(distanceRGB(begin, automatic.colorFromPalette));
            }
            // The closing key stores the full distance from the previous key, the upper end of the
            // ramp that getSlotHalftone searches.
            slot.autoRampColorDistance = roundEven(distanceRGB(begin, end));
        }
        previousKey = i;
    }
    // relink must follow because the different-colour links depend on the colours just set.
    relink();
    FCalculationRequired = false;
}

TGradientSlot* TGradient::findBestMatchingEntry(const TRGBTableEntry& color) const {
    return findBestMatchingEntry(color.red, color.green, color.blue);
}

TGradientSlot* TGradient::findBestMatchingEntry(int32_t red, int32_t green, int32_t blue) const {
    return findBestMatchingEntry(red, green, blue, 0, getLength() - 1);
}

TGradientSlot* TGradient::findBestMatchingEntry(int32_t red, int32_t green, int32_t blue,
                                                int32_t firstSlotIdx, int32_t lastSlotIdx) const {
    // An empty list gives last -1 and ends here.
    if (lastSlotIdx < firstSlotIdx) return FHiddenSlot.get();
    // A range beyond the list is cut to it.
    const int32_t first = std::max(firstSlotIdx, 0);
    const int32_t last = std::min(lastSlotIdx, getLength() - 1);
    TGradientSlot* best = FHiddenSlot.get();
    // Only a distance below this starting bound replaces the hidden slot. Strict < keeps the
    // earliest slot on ties.
    double bestDistance = 268435456.0;
    for (int32_t i = first; i <= last; ++i) {
        const TRGBTableEntry& c = FSlots[i]->colorFromPalette;
        const double distance =
            TColorProcessing::getPerceivedDistance(c.red, c.green, c.blue, red, green, blue);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = FSlots[i].get();
        }
    }
    return best;
}

TGradientSlot* TGradient::findBestMatchingEntryHalftone(int32_t red, int32_t green, int32_t blue,
                                                        int32_t imageX, int32_t imageY,
                                                        const THalftonePattern* halftonePattern) const {
    if (halftonePattern) {
        // A level of 0.5 leaves the colour unchanged. Example: level 0.75 with FMinColorDistance
        // 20 adds 5 to each channel before clamping.
        const double level = halftonePattern->getFloatLevel(imageX, imageY);
        auto dither = [&](int32_t c) {
            return std::clamp(roundEven(c + (level - 0.5) * FMinColorDistance), 0, 255);
        };
        red = dither(red);
        green = dither(green);
        blue = dither(blue);
    }
    return findBestMatchingEntry(red, green, blue);
}

bool TGradient::containsColorIndex(int32_t color) const {
    return getPositionOfColor(color) >= 0;
}

int32_t TGradient::getPositionOfColor(int32_t color) const {
    for (size_t i = 0; i < FSlots.size(); ++i)
        if (FSlots[i]->paletteIndex == color) return static_cast<int32_t>(i);
    return -1;
}

int32_t TGradient::findNextKeySlotIndex(int32_t start) const {
    for (int32_t i = std::max(start, 0); i < getLength(); ++i)
        if (FSlots[i]->isKeyIndex) return i;
    return -1;
}

TGradientSlot* TGradient::findNearestPaletteIndexSlot(int32_t startPaletteIndex) const {
    TGradientSlot* nearest = nullptr;
    // An exact match returns at once. Differences of 256 or more are never chosen, so the result
    // can be null, and ties keep the earlier slot.
    int64_t best = 256;
    for (const auto& slot : FSlots) {
        const int64_t difference = std::abs(int64_t(slot->paletteIndex) - startPaletteIndex);
        if (difference == 0) return slot.get();
        if (difference < best) {
            best = difference;
            nearest = slot.get();
        }
    }
    return nearest;
}

int32_t TGradient::getNeighbourPaletteIndex(int32_t startPaletteIndex, int32_t direction) const {
    int32_t start = startPaletteIndex;
    // For the alpha plane an index missing from the gradient is first moved to the nearest one
    // present.
    if (FPlaneType == TFrameContainerType::fctAlpha && !containsColorIndex(start)) {
        if (const TGradientSlot* nearest = findNearestPaletteIndexSlot(start)) start = nearest->paletteIndex;
    }
    const int32_t position = getPositionOfColor(start);
    if (position < 0) return start;
    // Steps stop at the ends rather than wrapping. Example: position 0 with direction -1 stays at
    // 0.
    const int64_t target = std::clamp<int64_t>(int64_t(position) + direction, 0, getLength() - 1);
    return FSlots[static_cast<size_t>(target)]->paletteIndex;
}

int32_t TGradient::getCycledNextPaletteIndex(bool turnAround) {
    if (isEmpty()) {
        FCurrentCycleIndex = 0;
        return 0;
    }
    const int32_t last = getLength() - 1;
    // Example: with length 3, indexes go 1, 2, then 0 with turnAround or 2 without. >= also
    // catches an index left past the end by a shortened list.
    if (FCurrentCycleIndex >= last)
        FCurrentCycleIndex = turnAround ? 0 : last;
    else
        ++FCurrentCycleIndex;
    return FSlots[FCurrentCycleIndex]->paletteIndex;
}

int32_t TGradient::getCycledPreviousPaletteIndex(bool turnAround) {
    if (isEmpty()) {
        FCurrentCycleIndex = 0;
        return 0;
    }
    const int32_t last = getLength() - 1;
    if (FCurrentCycleIndex <= 0)
        FCurrentCycleIndex = turnAround ? last : 0;
    else
        FCurrentCycleIndex = std::min(FCurrentCycleIndex - 1, last);
    return FSlots[FCurrentCycleIndex]->paletteIndex;
}

int32_t TGradient::resetCycleIndex() {
    FCurrentCycleIndex = 0;
    return isEmpty() ? 0 : FSlots.front()->paletteIndex;
}

void TGradient::setCycleIndex(int32_t cycleIndex) {
    FCurrentCycleIndex = std::clamp(cycleIndex, 0, std::max(0, getLength() - 1));
}

void TGradient::scrollGradientColors(TRGBTable8& rgbTable) const {
    // Only a range gradient's indexes are contiguous, so only then do they form a block of the
    // table to rotate.
    if (!FRangeGradient || getLength() <= 1) return;
    const int32_t first = FSlots.front()->paletteIndex;
    const int32_t last = FSlots.back()->paletteIndex;
    if (first < 0 || first > 255 || last < 0 || last > 255) return;
    const TRGBTableEntry taken = rgbTable[last];
    // This rotates the block by one toward last. Example: first 10, last 13 moves 10..12 up to
    // 11..13 and the old 13 to 10; first 13, last 10 moves 11..13 down and the old 10 to 13.
    if (first < last) {
        for (int32_t i = last; i > first; --i)
            rgbTable[i] = rgbTable[i - 1];
    } else {
        for (int32_t i = last; i < first; ++i)
            rgbTable[i] = rgbTable[i + 1];
    }
    rgbTable[first] = taken;
}

void TGradient::flip() {
    FCurrentCycleIndex = 0;
    std::vector<int32_t> distances;
    distances.reserve(FSlots.size());
    for (const auto& slot : FSlots)
        distances.push_back(slot->autoRampColorDistance);
    // The slot order is reversed while the distances stay with their positions, not with the
    // slots.
    std::reverse(FSlots.begin(), FSlots.end());
    for (size_t i = 0; i < FSlots.size(); ++i)
        FSlots[i]->autoRampColorDistance = distances[i];
    relink();
}

void TGradient::sort(TColorSorter& sorter) {
    const int32_t length = getLength();
    TRGBTable8 colors{};
    TBoolArray8 selection{};
    // At most 256 slots fit the palette-sized table, so later slots are not passed to the sorter.
    for (int32_t i = 0; i < std::min(length, 256); ++i) {
        colors[i] = FSlots[i]->colorFromPalette;
        selection[i] = true;
    }
    TColorTable table;
    table.setPalette(colors);
    sorter.applySelection(selection);
    const TIntArray8 swapMap = sorter.sort(table);

    std::vector<std::unique_ptr<TGradientSlot>> sorted;
    sorted.reserve(FSlots.size());
    for (int32_t source : swapMap) {
        // A moved-out entry is null, so a source index repeated in swapMap is skipped rather than
        // taken twice.
        if (source >= 0 && source < length && FSlots[source]) sorted.push_back(std::move(FSlots[source]));
    }
    // Slots the sorter did not place keep their order at the end, so none is lost.
    for (auto& slot : FSlots)
        if (slot) sorted.push_back(std::move(slot));
    FSlots = std::move(sorted);
    relink();
}

void TGradient::fixateAutoSlots() {
    for (auto& slot : FSlots)
        slot->isKeyIndex = true;
    relink();
}

bool TGradient::hasDistinctEntries() const {
    bool seen[256] = {};
    for (const auto& slot : FSlots) {
        const int32_t index = slot->paletteIndex;
        // Indexes outside 0..255, such as the -1 of an unfilled automatic slot, are not checked
        // for duplicates.
        if (index < 0 || index > 255) continue;
        if (seen[index]) return false;
        seen[index] = true;
    }
    return true;
}

bool TGradient::hasAutoSlots() const {
    return std::any_of(FSlots.begin(), FSlots.end(), [](const auto& slot) { return !slot->isKeyIndex; });
}

} // namespace qv
