#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/apColorTypes.h"

namespace qv {

enum class TGridEntryMode { grBox, grPattern, grSingleVerticalRule };

// One drawing grid: a box grid, a pattern grid (lines along the borders
// between differently valued cells of a small pattern) or a single vertical
// rule, each with its colour and the zoom range in which it shows. A new
// entry is all zeros and false.
class TGridEntry {
public:
    // A pattern has at most this many cells.
    static constexpr int32_t kMaxPatternCells = 16384;

    TColorBGR color;
    bool enabled = false;
    TGridEntryMode mode = TGridEntryMode::grBox;
    bool horizontalRule = false;
    bool verticalRule = false;
    int32_t singleVerticalRulePos = 0;
    int32_t zoomStartLimit = 0; // 0 = no limit
    int32_t zoomEndLimit = 0;   // 0 = no limit
    int32_t boxWidth = 0;
    int32_t boxHeight = 0;
    int32_t offsetX = 0;
    int32_t offsetY = 0;
    int32_t patternWidth = 0;
    int32_t patternHeight = 0;
    // Cell (x, y) is byte y * patternWidth + x.
    std::array<uint8_t, kMaxPatternCells + 1> pattern{};
    // Byte 2 * (y * patternWidth + x): a line along the cell's left edge;
    // the next byte: a line along its top edge.
    std::array<uint8_t, 2 * kMaxPatternCells + 1> patternGridLines{};

    void assign(const TGridEntry& other) { *this = other; }
    // 1 <= width, height and width * height <= kMaxPatternCells.
    static bool isValidPatternSize(int64_t width, int64_t height);
    bool hasValidPatternSize() const { return isValidPatternSize(patternWidth, patternHeight); }
    // Flags the left edge of every cell whose value differs from its left
    // neighbour and the top edge where it differs from the cell above; the
    // first column compares with the last, the first row with the last row.
    // Nothing for an invalid pattern size.
    void calculateGridLines();
};

// The drawing grids of a project: the entries (index 0 is drawn last, on
// top) and the switches of the whole set.
class TGridSettings {
public:
    // A project holds at most this many entries.
    static constexpr int32_t kMaxGridCount = 32;

    TGridSettings() = default;
    TGridSettings(const TGridSettings&) = delete;
    TGridSettings& operator=(const TGridSettings&) = delete;

    bool enabled = false;
    bool showPatternRepeatGrid = false;
    TColorBGR patternRepeatGridColor;
    std::vector<std::unique_ptr<TGridEntry>> grids;

    // Copies the switches and every entry.
    void assign(const TGridSettings& other);
    int32_t getEnabledGridCount() const;
    // Flips enabled of entry idx; an index outside the list is ignored.
    void toggleGridEntry(int32_t idx);
    // The first box entry of that cell size, or null.
    TGridEntry* findBoxGrid(int32_t width, int32_t height) const;
    // The highest index whose entry is enabled (the enabled entry drawn
    // first); -1 when none is.
    int32_t findLowestEnabledIndex() const;
};

} // namespace qv
