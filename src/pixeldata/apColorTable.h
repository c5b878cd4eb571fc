#pragma once

#include "core/apColorTypes.h"
#include "core/apGlobalDefinitions.h"
#include "core/apTypeUtils.h"
#include "pixeldata/apItemSelection.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace qv {

class THalftonePattern;

// The nearest-colour search over one 256-entry table by perceived distance,
// with the Lab values of the entries converted once. The object never
// changes after construction, so several threads may search it at once.
class TNearestColorSearch {
public:
    explicit TNearestColorSearch(const TRGBTable8& rgbTable);

    // Over startIndex..endIndex, leaving out colorToSkip (-1 for none); the
    // lowest index wins a tie; an empty range answers startIndex.
    uint8_t findNearest(int32_t r, int32_t g, int32_t b, uint8_t startIndex, uint8_t endIndex,
                        int32_t colorToSkip) const;
    // Over the whole table, leaving out every entry of the colour excluded;
    // the lowest index wins a tie; notFound when every entry is left out.
    uint8_t findNearestOtherThan(int32_t r, int32_t g, int32_t b, const TRGBTableEntry& excluded,
                                 uint8_t notFound) const;

private:
    TRGBTable8 FRGBTable;
    std::array<TLABTableEntry, 256> FLab;
    // The lowest index of the entry's colour: a later entry of the same
    // colour is just as far and so can never win against it.
    std::array<uint8_t, 256> FFirstOfColor;
};

// One 256-entry palette with cached nearest-colour searches, derived colours
// and palette edits. Every change of the entries empties the caches. A table
// is used by one thread at a time.
class TColorTable {
public:
    // Caches are emptied completely once they hold more than this.
    static constexpr size_t cMaxCacheEntries = 10000;

    TColorTable() = default;

    void invalidateCaches();
    // The search over the current entries, made again after any change.
    const TNearestColorSearch& nearestColorSearch();

    const TRGBTable8* getRGBTablePtr() const { return &FRGBTable; }
    const TRGBTable8& rgbTable() const { return FRGBTable; }
    // Changing these touches neither the entries nor the caches.
    bool getGrayOnly() const { return FGrayOnly; }
    void setGrayOnly(bool value) { FGrayOnly = value; }
    const TChannelBitDepthSettings& getChannelBitDepthSettings() const { return FChannelBitDepthSettings; }
    void setChannelBitDepthSettings(const TChannelBitDepthSettings& value) {
        FChannelBitDepthSettings = value;
    }

    // Writing colours: re-bitted to the channel depths unless all are 8 or
    // the table is gray only; the fourth byte becomes 0.
    void setPalette(const TRGBTable8& rgbTable);
    void setColorRGB(uint8_t index, int32_t r, int32_t g, int32_t b);
    void setColorRGB(uint8_t index, TColorRGB colorRGB);
    void setColorEntry(uint8_t index, const TRGBTableEntry& entry);
    void setColorHSB(uint8_t index, int32_t h, int32_t s, int32_t v);
    void setColorHSL(uint8_t index, int32_t h, int32_t s, int32_t l);

    TColorRGB getColorRGB(uint8_t index) const;
    TColorRGB getWebColor(uint8_t index) const { return getColorRGB(index); }
    void getColorRGB(uint8_t index, int32_t& r, int32_t& g, int32_t& b) const;
    TRGBTableEntry getColorEntry(uint8_t index) const { return FRGBTable[index]; }
    void getColorHSB(uint8_t index, int32_t& h, int32_t& s, int32_t& v) const;
    void getColorHSL(uint8_t index, int32_t& h, int32_t& s, int32_t& l) const;
    void getColorLAB(uint8_t index, float& cieL, float& cieA, float& cieB) const;

    // Entries index..254 move up (entry 255 is lost), then the colour is set.
    void insertColor(uint8_t index, const TRGBTableEntry& rgbTableEntry);
    // Entries index+1..255 move down; entry 255 keeps its colour.
    TRGBTableEntry deleteColor(uint8_t index);
    void copy(uint8_t source, uint8_t dest);
    void swap(uint8_t source, uint8_t dest);
    // Every one of the first colorCount entries of the other table has an
    // entry of exactly its colour here.
    bool includes(const TRGBTable8& rgbTable, int32_t colorCount);

    // Nearest colour by perceived distance; the lowest index wins a tie.
    // colorToSkip is an index left out of the search, -1 for none.
    uint8_t getNearestColor(int32_t r, int32_t g, int32_t b, int32_t colorToSkip);
    uint8_t getNearestColor(const TRGBTableEntry& rgb, int32_t colorToSkip);
    uint8_t getNearestColor(TColorRGB rgb, int32_t colorToSkip);
    // Over startIndex..endIndex; an empty range answers startIndex.
    uint8_t getNearestColor(int32_t r, int32_t g, int32_t b, uint8_t startIndex, uint8_t endIndex,
                            int32_t colorToSkip);
    uint8_t getNearestColorHsb(int32_t h, int32_t s, int32_t b, int32_t colorToSkip);
    uint8_t getNearestColorHsb(int32_t h, int32_t s, int32_t b, uint8_t startIndex, uint8_t endIndex,
                               int32_t colorToSkip);
    uint8_t getNearestColorAlphaResolve(uint8_t backgroundColorIndex, int32_t r, int32_t g, int32_t b,
                                        int32_t alpha, int32_t maxAlphaToBeTransparent, int32_t colorToSkip);
    // The nearest entry, or the second nearest where the distance between
    // the two (relative to the largest RGB distance) exceeds the pattern's
    // level at the image position; the nearest without a pattern.
    uint8_t getNearestColorHalftone(int32_t r, int32_t g, int32_t b, int32_t imageX, int32_t imageY,
                                    const THalftonePattern* halftonePattern);
    uint8_t getNearestColorHsbHalftone(int32_t h, int32_t s, int32_t b, int32_t imageX, int32_t imageY,
                                       const THalftonePattern* halftonePattern);
    // Equal distances keep the highest index; no skip, no cache.
    uint8_t findBestMatchFromTail(int32_t r, int32_t g, int32_t b) const;

    // Derived colours: the entry's HSL moved by percent, searched in HSL.
    uint8_t getBrighterColor(uint8_t index, int32_t percent, int32_t colorToSkip);
    uint8_t getHueShiftedColor(uint8_t index, int32_t percent, int32_t colorToSkip);
    uint8_t getSaturationShiftedColor(uint8_t index, int32_t percent, int32_t colorToSkip);
    uint8_t getTranslucentColor(uint8_t index1, uint8_t index2, int32_t percent, int32_t colorToSkip);
    uint8_t getColorized(uint8_t index1, uint8_t index2, int32_t colorToSkip);
    uint8_t getGrayColor(uint8_t index1, int32_t colorToSkip);
    uint8_t getInvertedColor(uint8_t index1, int32_t colorToSkip);
    uint8_t getDifferenceColor(uint8_t index1, uint8_t index2, int32_t colorToSkip);
    uint8_t getBetweenColor(uint8_t index1, uint8_t index2, double scale, int32_t colorToSkip);

    // Ramps between the first and the last entry of a range or a selection.
    void ramp(int32_t index, int32_t length, int32_t step);
    void ramp(const TBoolArray8& selection);
    void RampHSV(int32_t index, int32_t length, int32_t step);
    void RampHSV(const TBoolArray8& selection);
    void RampHSL(int32_t index, int32_t length, int32_t step);
    void RampHSL(const TBoolArray8& selection);

    // Flips answer a swap map: entry i names the old index whose colour went
    // to i, or -1 where nothing moved. startIndex -1 means the whole table.
    TIntArray8 flip(int32_t startIndex, int32_t endIndex);
    TIntArray8 flipHorizontal(const TBoolArray8& selection, int32_t lineWidth);

    void gray(int32_t startIndex, int32_t endIndex);
    void gray(const TBoolArray8& selection);
    void Invert();
    void Invert(const TBoolArray8& selection);
    void fillRgb(const TBoolArray8& selection, int32_t r, int32_t g, int32_t b);
    void fillWithGrayRamp();
    void createGrayRamp(int32_t channelBits);
    void rebitChannels(int32_t redBits, int32_t greenBits, int32_t blueBits);
    // Sorts the whole table by colour.
    void sort();
    void applySwapMap(const TIntArray8& swapMap);

    size_t getNearestColorCacheCount() const { return FNearestColorCache.size(); }
    size_t getProcessingCacheCount() const { return FProcessingCache.size(); }

private:
    enum class THslShift { Lightness, Hue, Saturation };
    uint8_t getShiftedColor(uint8_t index, int32_t percent, int32_t colorToSkip, THslShift shift);
    uint8_t getNearestColorHsl(int32_t h, int32_t s, int32_t l, int32_t colorToSkip);
    void putCached(THashMap<int64_t, uint8_t>& cache, int64_t key, uint8_t value);
    template <typename Interpolate>
    void rampSelection(const TBoolArray8& selection, Interpolate&& interpolate);
    // Ramps between the two ends in a three-component colour model, read with
    // getModel and written with setModel; components are truncated.
    template <typename GetModel, typename SetModel>
    void rampInModel(int32_t index, int32_t length, int32_t step, GetModel&& getModel, SetModel&& setModel);

    TRGBTable8 FRGBTable{};
    THashMap<int64_t, uint8_t> FProcessingCache;
    THashMap<int64_t, uint8_t> FNearestColorCache;
    // Made on first use after a change; copies of the table share it.
    std::shared_ptr<const TNearestColorSearch> FSearch;
    bool FGrayOnly = false;
    TChannelBitDepthSettings FChannelBitDepthSettings;
};

// Base of the palette sorters: sorts the selected indexes of a table into a
// swap map; unselected indexes stay -1.
class TColorSorter {
public:
    TColorSorter();
    virtual ~TColorSorter() = default;

    // Selects the flagged indexes; none or a single one selects all 256.
    void applySelection(const TBoolArray8& selection);
    virtual TIntArray8 sort(const TColorTable& colorTable) = 0;

protected:
    TItemSelection FSelection;
};

// A chain of nearest colours starting from white; after pure black the chain
// starts again from white.
class TColorSorterByColor : public TColorSorter {
public:
    TIntArray8 sort(const TColorTable& colorTable) override;
};

// Brightest first.
class TColorSorterByBrightness : public TColorSorter {
public:
    TIntArray8 sort(const TColorTable& colorTable) override;
};

// HSL hue ascending, then saturation ascending, then lightness descending.
class TColorSorterByHue : public TColorSorter {
public:
    TIntArray8 sort(const TColorTable& colorTable) override;
};

// HSL saturation ascending, then hue ascending, then lightness descending.
class TColorSorterBySaturation : public TColorSorter {
public:
    TIntArray8 sort(const TColorTable& colorTable) override;
};

} // namespace qv
