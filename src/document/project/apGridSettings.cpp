/*
 * Derives pattern grid lines by comparing each pattern cell with its wrapped left and upper
 * neighbours. Also copies, counts, toggles and looks up the grid entries of a project's settings.
 */
#include "document/project/apGridSettings.h"

namespace qv {

bool TGridEntry::isValidPatternSize(int64_t width, int64_t height) {
    // The product is taken in int64_t, so large int32 sizes cannot overflow before the cap check.
    return width >= 1 && height >= 1 && width * height <= kMaxPatternCells;
}

void TGridEntry::calculateGridLines() {
    if (!hasValidPatternSize()) return;
    const int32_t w = patternWidth;
    const int32_t h = patternHeight;
    for (int32_t y = 0; y < h; ++y) {
        // Row 0 wraps to the last row: with h = 3, y = 0 gives above = 2.
        const int32_t above = (y == 0 ? h : y) - 1;
        for (int32_t x = 0; x < w; ++x) {
            const int32_t left = (x == 0 ? w : x) - 1;
            const uint8_t value = pattern[y * w + x];
            const size_t cell = static_cast<size_t>(y * w + x);
            // A 2x1 pattern {0, 1} flags both left edges, since each cell differs from its wrapped
            // neighbour. Its top edges stay 0 because each cell is compared with itself.
            patternGridLines[2 * cell] = value != pattern[y * w + left] ? 1 : 0;
            patternGridLines[2 * cell + 1] = value != pattern[above * w + x] ? 1 : 0;
        }
    }
}

void TGridSettings::assign(const TGridSettings& other) {
    // Self-assignment would clear grids before copying from them.
    if (&other == this) return;
    enabled = other.enabled;
    showPatternRepeatGrid = other.showPatternRepeatGrid;
    patternRepeatGridColor = other.patternRepeatGridColor;
    grids.clear();
    for (const auto& entry : other.grids)
        grids.push_back(std::make_unique<TGridEntry>(*entry));
}

int32_t TGridSettings::getEnabledGridCount() const {
    int32_t count = 0;
    for (const auto& entry : grids)
        if (entry->enabled) ++count;
    return count;
}

void TGridSettings::toggleGridEntry(int32_t idx) {
    if (idx < 0 || idx >= static_cast<int32_t>(grids.size())) return;
    grids[static_cast<size_t>(idx)]->enabled = !grids[static_cast<size_t>(idx)]->enabled;
}

TGridEntry* TGridSettings::findBoxGrid(int32_t width, int32_t height) const {
    for (const auto& entry : grids)
        if (entry->mode == TGridEntryMode::grBox && entry->boxWidth == width && entry->boxHeight == height)
            return entry.get();
    return nullptr;
}

int32_t TGridSettings::findLowestEnabledIndex() const {
    // Scans from the end, because higher indexes are drawn first.
    for (int32_t i = static_cast<int32_t>(grids.size()) - 1; i >= 0; --i)
        if (grids[static_cast<size_t>(i)]->enabled) return i;
    return -1;
}

} // namespace qv
