/*
 * Holds a 256-entry table that marks palette indices as stencil colours. A cached enabled flag
 * goes with it: most edits mark it stale, and isEnabled(true) recomputes it. applyToMask turns the
 * table into a mask in which pixels of marked indices are cleared and all others set. toString and
 * fromString store the table as 256 characters of '0' and '1'.
 */
#include "document/selection/apStencil.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/apBooleanMap.h"
#include "pixeldata/apFrame.h"

namespace qv {

TStencil::TStencil() {
    clear();
}

void TStencil::assign(const TStencil& other) {
    FTable = other.FTable;
    FEnabled = other.FEnabled;
    FEnabledFlagValid = other.FEnabledFlagValid;
    // frameIndex travels with the table and the enabled flags.
    frameIndex = other.frameIndex;
}

void TStencil::clear() {
    FTable.fill(false);
    FEnabledFlagValid = false;
}

void TStencil::invert() {
    for (bool& entry : FTable)
        entry = !entry;
    FEnabledFlagValid = false;
}

void TStencil::setStencil(uint8_t index) {
    FTable[index] = true;
    FEnabledFlagValid = false;
}

void TStencil::setStencil(const TBoolArray8& data) {
    FTable = data;
    // Sets the flag directly but leaves its validity as it was; isEnabled(true) may recompute it
    // and get the same answer.
    FEnabled = !isEmpty();
}

void TStencil::clearStencil(uint8_t index) {
    FTable[index] = false;
    FEnabledFlagValid = false;
}

void TStencil::applyByTolerance(bool select, int32_t start, const TFrame& frame, int32_t tolerance) {
    // Indices outside 0..255 change nothing.
    if (start < 0 || start > 255) return;
    if (tolerance <= 0) {
        FTable[static_cast<size_t>(start)] = select;
    } else {
        const TRGBTableEntry origin = frame.getRgbTableEntry(start);
        for (int32_t i = 0; i < 256; ++i) {
            const TRGBTableEntry entry = frame.getRgbTableEntry(i);
            const double dr = double(entry.red) - origin.red;
            const double dg = double(entry.green) - origin.green;
            const double db = double(entry.blue) - origin.blue;
            // The RGB distance is rescaled to 0..255 by dividing by 442 (just above 255·√3). Take
            // origin (0,0,0), entry (10,10,10) and tolerance 10: 17.32/442·255 ≈ 9.99, so the
            // entry is marked. The start index is always set.
            if (i == start || tolerance >= std::sqrt(dr * dr + dg * dg + db * db) / 442.0 * 255.0)
                FTable[static_cast<size_t>(i)] = select;
        }
    }
    FEnabledFlagValid = false;
}

void TStencil::applyToMask(TBooleanMap& mask, const TFrame& frame) const {
    // Mask pixels outside the frame stay clear.
    mask.clear();
    applyToMask(mask, frame, frame.getRectangle());
}

void TStencil::applyToMask(TBooleanMap& mask, const TFrame& frame, const TRectangle& area) const {
    TRectangle clipped = area;
    clipped.clip(frame.getRectangle());
    // The second overload leaves mask bits outside the clipped area untouched.
    clipped.clip(mask.getSize());
    if (clipped.isEmpty()) return;
    std::vector<uint8_t> pixels(static_cast<size_t>(clipped.width));
    for (int32_t y = clipped.top; y < clipped.top + clipped.height; ++y) {
        frame.getPixels(clipped.left, y, pixels.data(), clipped.width);
        for (uint8_t& pixel : pixels)
            pixel = FTable[pixel] ? 0 : 1;
        mask.setAsBytes(clipped.left, y, clipped.width, pixels.data());
    }
}

std::string TStencil::toString() const {
    std::string text(256, '0');
    for (size_t i = 0; i < 256; ++i)
        if (FTable[i]) text[i] = '1';
    return text;
}

void TStencil::fromString(const std::string& value) {
    // A shorter string changes only the leading entries; any character other than '0' marks the
    // entry.
    const size_t count = std::min<size_t>(value.size(), 256);
    for (size_t i = 0; i < count; ++i)
        FTable[i] = value[i] != '0';
    FEnabledFlagValid = false;
}

bool TStencil::isEnabled(bool update) {
    // Without update the cached flag is returned even while stale.
    if (update && !FEnabledFlagValid) {
        FEnabled = !isEmpty();
        FEnabledFlagValid = true;
    }
    return FEnabled;
}

bool TStencil::isEmpty() const {
    return std::none_of(FTable.begin(), FTable.end(), [](bool entry) { return entry; });
}

} // namespace qv
