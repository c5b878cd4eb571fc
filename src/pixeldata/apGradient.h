#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/apGlobalDefinitions.h"
#include "core/apRectangle.h"
#include "pixeldata/apFrameContainer.h"
#include "pixeldata/apHalftonePattern.h"

namespace qv {

class TColorSorter;

// One slot of a gradient: a key slot names its palette index itself, an
// automatic slot gets the nearest palette entry of the colour interpolated
// between the key slots around it.
class TGradientSlot {
public:
    // -1 for an automatic slot that has no value yet.
    int32_t paletteIndex = -1;
    TRGBTableEntry colorFromPalette{};
    // The interpolated colour of an automatic slot between two keys, else
    // the same as colorFromPalette.
    TRGBTableEntry calculatedColor{};
    bool isKeyIndex = false;
    // Position in the gradient; -1 marks the hidden slot.
    int32_t slotIndex = 0;
    // Links kept by the gradient (not owned).
    TGradientSlot* previousKeySlot = nullptr;
    TGradientSlot* nextKeySlot = nullptr;
    TGradientSlot* nextDifferentSlot = nullptr;
    TGradientSlot* previousDifferentSlot = nullptr;
    // Rounded RGB distance of the palette colour from the previous key's colour.
    int32_t autoRampColorDistance = 0;

    // Copies everything but the links.
    void assign(const TGradientSlot& other);
    // Compares palette index, key flag and position.
    bool equals(const TGradientSlot& other) const;
    bool isHiddenSlot() const { return slotIndex == -1; }
};

// An ordered list of slots naming palette indexes: drives shading, gradient
// fills, brush colour cycling and palette colour cycling. Lookups only read
// and may run on several threads; every change belongs to one thread.
class TGradient {
public:
    explicit TGradient(TFrameContainerType planeType);
    // A copy of the other gradient with an id of its own.
    explicit TGradient(const TGradient& otherGradient);
    TGradient& operator=(const TGradient&) = delete;
    ~TGradient();

    TFrameContainerType getPlaneType() const { return FPlaneType; }
    const std::string& getId() const { return FId; }
    void setId(const std::string& id) { FId = id; }
    bool getCalculationRequired() const { return FCalculationRequired; }
    int32_t getCurrentCycleIndex() const { return FCurrentCycleIndex; }
    bool isRangeGradient() const { return FRangeGradient; }
    TGradientSlot* getHiddenSlot() const { return FHiddenSlot.get(); }

    // Copies everything but the id, the cycle index and calculationRequired.
    void assign(const TGradient& other);
    // Everything but the id.
    bool equals(const TGradient& other) const;

    // Slot list.
    TGradientSlot* addSlot();
    // A negative position appends.
    void insertSlot(int32_t insertBefore);
    // A position outside the list does nothing.
    void removeSlot(int32_t index);
    void moveSlot(TGradientSlot* slot, int32_t destinationPos);
    int32_t indexOfSlot(const TGradientSlot* slot) const;
    void clear();
    // Key slots pos1, pos1 +- 1, ... pos2.
    void setRange(int32_t pos1, int32_t pos2);
    int32_t getLength() const { return static_cast<int32_t>(FSlots.size()); }
    bool isEmpty() const { return FSlots.empty(); }

    // The slot, or the hidden slot outside the list.
    TGradientSlot* getSlot(int32_t index) const;
    TGradientSlot* getFirstSlot() const;
    TGradientSlot* getLastSlot() const;

    // Position lookups: t from 0 (first slot) to 1 (last slot).
    TGradientSlot* getSlotNormalized(double indexNormalized) const;
    int32_t getPaletteIndexScaled(double scale) const;
    // Slot index mod length; 0 for an empty gradient.
    int32_t getPaletteIndex(int32_t index) const;
    // Position t dithered between the slots around it by the pattern.
    TGradientSlot* getSlotHalftone(double indexNormalized, int32_t x, int32_t y,
                                   const THalftonePattern* halftonePattern) const;
    int32_t getPaletteIndexHalftone(double indexNormalized, int32_t x, int32_t y,
                                    const THalftonePattern* halftonePattern) const;
    // A gradient fill over the area, the slots split by a two-tone pattern.
    TGradientSlot* getSlotFixedPattern(const TRectangle& gradientArea, int32_t x, int32_t y,
                                       bool inverseDirection, const THalftonePattern* halftonePattern,
                                       TPatternOrientation orientation) const;
    int32_t getPaletteIndexFixedPattern(const TRectangle& gradientArea, int32_t x, int32_t y,
                                        bool inverseDirection, const THalftonePattern* halftonePattern,
                                        TPatternOrientation orientation) const;

    // Computes the automatic slots from the palette and refreshes all colours.
    void update(const TRGBTable8& rgbTable);

    // The slot whose palette colour is perceived nearest; the earliest wins ties.
    TGradientSlot* findBestMatchingEntry(const TRGBTableEntry& color) const;
    TGradientSlot* findBestMatchingEntry(int32_t red, int32_t green, int32_t blue) const;
    // Over the positions firstSlotIdx..lastSlotIdx (cut to the list).
    TGradientSlot* findBestMatchingEntry(int32_t red, int32_t green, int32_t blue, int32_t firstSlotIdx,
                                         int32_t lastSlotIdx) const;
    // The colour is first dithered by the pattern's level at the image position.
    TGradientSlot* findBestMatchingEntryHalftone(int32_t red, int32_t green, int32_t blue, int32_t imageX,
                                                 int32_t imageY,
                                                 const THalftonePattern* halftonePattern) const;

    bool containsColorIndex(int32_t color) const;
    // The first position holding the palette index, or -1.
    int32_t getPositionOfColor(int32_t color) const;
    // The first key-slot position at or after start, or -1.
    int32_t findNextKeySlotIndex(int32_t start) const;
    // The palette index direction slots away from the slot holding the start index.
    int32_t getNeighbourPaletteIndex(int32_t startPaletteIndex, int32_t direction) const;
    // The slot whose palette index is closest to the start; null when empty.
    TGradientSlot* findNearestPaletteIndexSlot(int32_t startPaletteIndex) const;

    // Colour cycling.
    int32_t getCycledNextPaletteIndex(bool turnAround);
    int32_t getCycledPreviousPaletteIndex(bool turnAround);
    int32_t resetCycleIndex();
    void setCycleIndex(int32_t cycleIndex);
    // Rotates the palette entries of a range gradient by one place.
    void scrollGradientColors(TRGBTable8& rgbTable) const;

    // Editing.
    void flip();
    void sort(TColorSorter& sorter);
    void fixateAutoSlots();
    bool hasDistinctEntries() const;
    bool hasAutoSlots() const;

    int32_t speed = 25;
    bool multiShadeEnabled = false;
    bool cycleEnabled = false;
    std::string title;

private:
    // Loading fills the slots of a stored set, then relinks once.
    friend class TGradientCollection;

    void relink();
    void updateRangeFlag();

    TFrameContainerType FPlaneType;
    std::vector<std::unique_ptr<TGradientSlot>> FSlots;
    bool FCalculationRequired = false;
    int32_t FCurrentCycleIndex = 0;
    std::unique_ptr<TGradientSlot> FHiddenSlot;
    int32_t FMinColorDistance = 128;
    bool FRangeGradient = true;
    std::string FId;
};

} // namespace qv
