/*
 * Reads and writes colour constraints for indexed frames and checks a frame against them, painting
 * every offending pixel into an indicator frame. checkConstraints builds a table of globally
 * allowed indexes and clears the indicator. It then counts the whole frame once to flag excess
 * colours and indexes above the maximum entry. Only when that pass marks nothing and tile limits
 * are on does it walk the tiles, recounting and ranking each one. TCheckArea carries the frame
 * pair and the marked flag through every step, and the counts array and used list are reused
 * between counts.
 */
#include "pixeldata/apColorConstraintProcessor.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <system_error>

#include "pixeldata/apFrame.h"
#include "platform/suPropertyContainerFacade.h"

namespace qv {

namespace {

// Items of a delimited list: commas and blanks (any character up to the
// space) separate, a pair of double quotes around an item is dropped.
std::vector<std::string> splitDelimited(const std::string& text) {
    // Example: the text "3", 5,,7 gives 3, 5 and 7; runs of separators yield nothing because empty
    // items are dropped.
    std::vector<std::string> items;
    std::string item;
    auto flush = [&] {
        // Quotes are stripped only when both ends carry one, so an item of just two quotes becomes
        // empty and is dropped below.
        if (item.size() >= 2 && item.front() == '"' && item.back() == '"')
            item = item.substr(1, item.size() - 2);
        if (!item.empty()) items.push_back(item);
        item.clear();
    };
    for (const char c : text) {
        if (c == ',' || static_cast<unsigned char>(c) <= ' ')
            flush();
        else
            item += c;
    }
    flush();
    return items;
}

// A whole decimal number with an optional sign, or nothing.
bool readInteger(const std::string& text, int32_t& value) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    // One leading plus is skipped here because from_chars rejects it; a minus is left for
    // from_chars. "+7" and "-3" pass, while "", "+", "7x" and values past the int32 range fail,
    // since the whole text must be consumed without error.
    if (begin != end && *begin == '+') ++begin;
    if (begin == end) return false;
    const auto result = std::from_chars(begin, end, value);
    return result.ec == std::errc() && result.ptr == end;
}

// The used indexes that are not allowed everywhere, most used first: listed
// in ascending index order, then exchange-sorted by count.
TColorCounterArray rankColors(const TIntArray8& counts, const std::vector<int32_t>& usedIndexes,
                              const TBoolArray8& global) {
    TColorCounterArray ranked;
    // Indexes with a zero count or marked global are left out. Example: counts 5, 9 and 5 for used
    // indexes 2, 7 and 9 rank as 7, 2, 9.
    for (const int32_t index : usedIndexes)
        if (counts[index] > 0 && !global[index]) ranked.push_back(TColorWithCounter{index, counts[index]});
    const size_t n = ranked.size();
    for (size_t i = 0; i + 1 < n; ++i)
        for (size_t j = i + 1; j < n; ++j)
            if (ranked[i].count < ranked[j].count) std::swap(ranked[i], ranked[j]);
    return ranked;
}

// Pixel access to the checked frame and the indicator over one area.
struct TCheckArea {
    const TFrame& frame;
    TFrame& indicator;
    // False when the indicator could not take the frame's size; mark then only sets marked, so the
    // result still reports the violation.
    bool canMark;
    bool marked = false;

    const uint8_t* row(int32_t y) const {
        return frame.Picture.getPointer() + static_cast<intptr_t>(y) * frame.getWidth();
    }
    void mark(int32_t x, int32_t y) {
        marked = true;
        // Indicator rows are addressed with the checked frame's width, which matches the indicator
        // whenever canMark is true.
        if (canMark) indicator.Picture.getPointer()[static_cast<intptr_t>(y) * frame.getWidth() + x] = 1;
    }
    // Counts the area's indexes into counts (which must be 0 there) and lists
    // the used ones in ascending order.
    void count(int32_t x0, int32_t y0, int32_t x1, int32_t y1, TIntArray8& counts,
               std::vector<int32_t>& used) const {
        used.clear();
        for (int32_t y = y0; y < y1; ++y) {
            const uint8_t* pixels = row(y);
            for (int32_t x = x0; x < x1; ++x) {
                // An index is listed the first time its count leaves zero; a count that was not
                // zero on entry would keep its index out of used.
                if (counts[pixels[x]]++ == 0) used.push_back(pixels[x]);
            }
        }
        // Ascending order here is the order rankColors starts from before it sorts by count.
        std::sort(used.begin(), used.end());
    }
    // Marks every pixel of the area whose index is flagged.
    void markIndexes(int32_t x0, int32_t y0, int32_t x1, int32_t y1, const TBoolArray8& flagged) {
        for (int32_t y = y0; y < y1; ++y) {
            const uint8_t* pixels = row(y);
            for (int32_t x = x0; x < x1; ++x)
                if (flagged[pixels[x]]) mark(x, y);
        }
    }
};

} // namespace

void TColorConstraintSettings::reset() {
    // The defaults leave every limit off and no global colours, so a reset object is empty as
    // isEmpty sees it.
    limitOverallColors = false;
    overallColors = 256;
    limitOnTiles = false;
    tileWidth = 8;
    tileHeight = 8;
    globalColors.clear();
    colorsPerTile = 4;
    limitMaxPaletteEntry = false;
    maxPaletteEntry = 255;
    useTilePalettes = false;
    useColor0InsteadOfTilePaletteColor0 = true;
}

bool TColorConstraintSettings::equals(const TColorConstraintSettings& other) const {
    return limitOverallColors == other.limitOverallColors && overallColors == other.overallColors &&
           limitOnTiles == other.limitOnTiles && tileWidth == other.tileWidth &&
           tileHeight == other.tileHeight && globalColors == other.globalColors &&
           colorsPerTile == other.colorsPerTile && limitMaxPaletteEntry == other.limitMaxPaletteEntry &&
           maxPaletteEntry == other.maxPaletteEntry && useTilePalettes == other.useTilePalettes &&
           useColor0InsteadOfTilePaletteColor0 == other.useColor0InsteadOfTilePaletteColor0;
}

bool TColorConstraintSettings::isEmpty() const {
    // Tile sizes and tile palette flags do not count, since checkConstraints reads them only when
    // limitOnTiles is on.
    return !limitOnTiles && !limitOverallColors && !limitMaxPaletteEntry && globalColors.empty();
}

void TColorConstraintSettings::save(TPropertyContainerFacade& iniFile, const std::string& section,
                                    const std::string& prefix) const {
    // Global colours are written comma-joined, for example 1,5,12, the form load parses back
    // through splitDelimited.
    std::string colors;
    for (size_t i = 0; i < globalColors.size(); ++i) {
        if (i > 0) colors += ',';
        colors += std::to_string(globalColors[i]);
    }
    iniFile.WriteString(section, prefix + ".globalColors", colors);
    iniFile.WriteBool(section, prefix + ".useTilePalettes", useTilePalettes);
    iniFile.WriteBool(section, prefix + ".useColor0InsteadOfTilePaletteColor0",
                      useColor0InsteadOfTilePaletteColor0);
    iniFile.WriteBool(section, prefix + ".limitOnTiles", limitOnTiles);
    iniFile.WriteInteger(section, prefix + ".tileWidth", tileWidth);
    iniFile.WriteInteger(section, prefix + ".tileHeight", tileHeight);
    iniFile.WriteInteger(section, prefix + ".colorsPerTile", colorsPerTile);
    iniFile.WriteBool(section, prefix + ".limitMaxPaletteEntry", limitMaxPaletteEntry);
    iniFile.WriteInteger(section, prefix + ".maxPaletteEntry", maxPaletteEntry);
    iniFile.WriteBool(section, prefix + ".limitOverallColors", limitOverallColors);
    iniFile.WriteInteger(section, prefix + ".overallColors", overallColors);
}

void TColorConstraintSettings::load(TPropertyContainerFacade& iniFile, const std::string& section,
                                    const std::string& prefix) {
    // Resetting first empties globalColors, so indexes are appended to an empty list and every
    // missing key falls back to its default.
    reset();
    for (const std::string& item :
         splitDelimited(iniFile.ReadString(section, prefix + ".globalColors", ""))) {
        int32_t index = 0;
        // Items that are not whole numbers or lie outside 0..255 are skipped one by one; the rest
        // keep their order, duplicates included.
        if (readInteger(item, index) && index >= 0 && index <= 255) globalColors.push_back(index);
    }
    useTilePalettes = iniFile.ReadBool(section, prefix + ".useTilePalettes", useTilePalettes);
    useColor0InsteadOfTilePaletteColor0 = iniFile.ReadBool(
        section, prefix + ".useColor0InsteadOfTilePaletteColor0", useColor0InsteadOfTilePaletteColor0);
    limitOnTiles = iniFile.ReadBool(section, prefix + ".limitOnTiles", limitOnTiles);
    // A tile side or colour count below 1 would stall the tile walk or divide
    // by zero: such values keep the reset value.
    auto positive = [&](const char* key, int32_t fallback) {
        const int32_t value = iniFile.ReadInteger(section, prefix + key, fallback);
        return value >= 1 ? value : fallback;
    };
    tileWidth = positive(".tileWidth", tileWidth);
    tileHeight = positive(".tileHeight", tileHeight);
    colorsPerTile = positive(".colorsPerTile", colorsPerTile);
    limitMaxPaletteEntry = iniFile.ReadBool(section, prefix + ".limitMaxPaletteEntry", limitMaxPaletteEntry);
    maxPaletteEntry = iniFile.ReadInteger(section, prefix + ".maxPaletteEntry", maxPaletteEntry);
    limitOverallColors = iniFile.ReadBool(section, prefix + ".limitOverallColors", limitOverallColors);
    overallColors = iniFile.ReadInteger(section, prefix + ".overallColors", overallColors);
}

bool TColorConstraintProcessor::checkConstraints(const TFrame& frame, TFrame& indicatorFrame) {
    const TColorConstraintSettings& s = FSettings;
    // Rebuilt on every call from the current settings, which callers can change between calls
    // through getSettings; entries outside 0..255 are ignored here.
    FGloballyAllowedColors.fill(false);
    for (const int32_t index : s.globalColors)
        if (index >= 0 && index <= 255) FGloballyAllowedColors[index] = true;
    // The list length is subtracted from both allowances below, because overallColors and
    // colorsPerTile include the global colours.
    const auto globalCount = static_cast<int64_t>(s.globalColors.size());

    // The indicator: every pixel 0, entry 0 white, entry 1 red, the rest black.
    const bool sized = indicatorFrame.resize(frame.getWidth(), frame.getHeight());
    TRGBTable8 table{};
    table[0] = TRGBTableEntry{255, 255, 255, 0};
    table[1] = TRGBTableEntry{255, 0, 0, 0};
    indicatorFrame.setPalette(table, TFramePaletteStorageMode::fpsOverrideBackup);
    indicatorFrame.fill(0);
    TCheckArea area{frame, indicatorFrame,
                    sized && indicatorFrame.getWidth() == frame.getWidth() &&
                        indicatorFrame.getHeight() == frame.getHeight()};
    const int32_t width = frame.getWidth();
    const int32_t height = frame.getHeight();

    // Overall checks.
    TIntArray8 counts{};
    std::vector<int32_t> used;
    used.reserve(256);
    // After this call used holds every index in the frame, which the tile loop relies on when it
    // zeroes counts before each tile.
    area.count(0, 0, width, height, counts, used);
    TBoolArray8 flagged{};
    if (s.limitOverallColors) {
        const TColorCounterArray ranked = rankColors(counts, used, FGloballyAllowedColors);
        // Example: overallColors 16 with two global colours leaves 14; with 20 other colours used,
        // the 6 least used (ranks 15 to 20) are flagged.
        const int64_t allowance = int64_t(s.overallColors) - globalCount;
        if (int64_t(ranked.size()) > allowance) {
            for (size_t rank = 1; rank <= ranked.size(); ++rank)
                if (int64_t(rank) > allowance) flagged[ranked[rank - 1].index] = true;
        }
    }
    if (s.limitMaxPaletteEntry) {
        // Indexes above maxPaletteEntry are flagged unless global: with a maximum of 15 and index
        // 20 global, 16..19 and 21..255 are flagged.
        for (int32_t i = 0; i < 256; ++i)
            if (i > s.maxPaletteEntry && !FGloballyAllowedColors[i]) flagged[i] = true;
    }
    // The pixel pass is skipped when nothing is flagged.
    if (std::find(flagged.begin(), flagged.end(), true) != flagged.end())
        area.markIndexes(0, 0, width, height, flagged);
    // Tile checks run only when the overall pass marked nothing; a frame already failing returns
    // false without them.
    if (area.marked || !s.limitOnTiles) return !area.marked;

    // Tile checks. Sizes below 1 are taken as 1, so the walk always advances
    // and nothing divides by zero.
    const int64_t tileWidth = std::max(s.tileWidth, 1);
    const int64_t tileHeight = std::max(s.tileHeight, 1);
    const int32_t colorsPerTile = std::max(s.colorsPerTile, 1);
    const int64_t tileAllowance = int64_t(colorsPerTile) - globalCount;
    std::array<int64_t, 256> totals{};
    // Tile coordinates are 64-bit so that tx + tileWidth cannot overflow near the int32 limit.
    for (int64_t ty = 0; ty < height; ty += tileHeight) {
        for (int64_t tx = 0; tx < width; tx += tileWidth) {
            const auto x0 = static_cast<int32_t>(tx);
            const auto y0 = static_cast<int32_t>(ty);
            const auto x1 = static_cast<int32_t>(std::min<int64_t>(width, tx + tileWidth));
            const auto y1 = static_cast<int32_t>(std::min<int64_t>(height, ty + tileHeight));
            // Example: width 100 with tiles 8 wide puts the last tile column at 96, whose right
            // edge 104 passes 100, so columns 96..99 are marked; a frame whose sides are not tile
            // multiples never passes.
            if (tx + tileWidth > width || ty + tileHeight > height) {
                // A tile cut by the frame's edge is a violation as a whole.
                for (int32_t y = y0; y < y1; ++y)
                    for (int32_t x = x0; x < x1; ++x)
                        area.mark(x, y);
                continue;
            }
            // Zeroing only the indexes of the previous count returns counts to all zero, as count
            // requires, since every non-zero entry is listed in used.
            for (const int32_t index : used)
                counts[index] = 0;
            area.count(x0, y0, x1, y1, counts, used);
            const TColorCounterArray ranked = rankColors(counts, used, FGloballyAllowedColors);

            // The excess check per tile runs when the allowance is under 24 or tile palettes are
            // on; otherwise any number of colours passes here. As in the overall check, ranks past
            // the allowance (the least used colours) are marked.
            if (tileAllowance < 24 || s.useTilePalettes) {
                if (int64_t(ranked.size()) > tileAllowance) {
                    TBoolArray8 tooMany{};
                    for (size_t rank = 1; rank <= ranked.size(); ++rank)
                        if (int64_t(rank) > tileAllowance) tooMany[ranked[rank - 1].index] = true;
                    area.markIndexes(x0, y0, x1, y1, tooMany);
                }
            }

            if (s.useTilePalettes) {
                // Pixel totals per sub-palette index / colorsPerTile: with 4 colours per tile,
                // index 9 counts toward sub-palette 2. Global colours are absent from ranked and
                // add nothing; index 0 is skipped when it stands in for every sub-palette's first
                // colour.
                totals.fill(0);
                for (const TColorWithCounter& entry : ranked) {
                    if (s.useColor0InsteadOfTilePaletteColor0 && entry.index == 0) continue;
                    totals[entry.index / colorsPerTile] += entry.count;
                }
                int32_t chosen = 0;
                int32_t nonZero = 0;
                // chosen is the first sub-palette with the largest total, as only a strictly
                // larger total replaces it; with all totals zero it stays 0.
                for (int32_t k = 0; k < 256; ++k) {
                    if (totals[k] > 0) ++nonZero;
                    if (totals[k] > totals[chosen]) chosen = k;
                }
                // With one sub-palette in use and index 0 not standing in, every colour counted in
                // totals already lies in the chosen sub-palette, so the tile is not scanned.
                if (nonZero > 1 || s.useColor0InsteadOfTilePaletteColor0) {
                    TBoolArray8 outside{};
                    for (int32_t i = 0; i < 256; ++i) {
                        // Example with 4 colours per tile and chosen 2: indexes 8..11 are inside;
                        // with index 0 standing in, 0 is allowed and 8, that sub-palette's first
                        // entry, is not, leaving 0 and 9..11.
                        bool allowed = i / colorsPerTile == chosen;
                        if (s.useColor0InsteadOfTilePaletteColor0) {
                            if (i == 0)
                                allowed = true;
                            else if (i % colorsPerTile == 0)
                                allowed = false;
                        }
                        outside[i] = !allowed;
                    }
                    area.markIndexes(x0, y0, x1, y1, outside);
                }
            }
        }
    }
    return !area.marked;
}

} // namespace qv
