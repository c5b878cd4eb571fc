/*
 * Draws a 256-entry palette as a 16 x 16 grid of slots into an off-screen bitmap, using the small
 * TGridPainter helper. Every selection call goes through refreshSelection. refreshSelection
 * rebuilds FSelectedEntries from FItemSelection and then reruns applyMovement with a zero offset.
 * applyMovement turns the selected entries and the offset into FMovedEntries, FOverallMoveMap and
 * the preview table FRenderPalette. applyHsbc writes its colour-adjustment preview into
 * FRenderPalette as well. render reads FRenderPalette and the overlay state, so it must be called
 * after any change that should become visible.
 */
#include "colourui/suPaletteEditDisplay.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "appframe/apSystemPresets.h"
#include "document/selection/apStencil.h"
#include "pixeldata/apColorProcessing.h"

namespace qv {

namespace paletteGridDrawing {

// Fully opaque colours (alpha 255) used to draw the overlays.
constexpr TPixelARGB kBlack = TPixelARGB::fromChannels(255, 0, 0, 0);
constexpr TPixelARGB kWhite = TPixelARGB::fromChannels(255, 255, 255, 255);
constexpr TPixelARGB kCyan = TPixelARGB::fromChannels(255, 0, 255, 255);

// The preferences hold the checker colours as BGR integers: the channels are swapped to RGB and
// full alpha is added.
TPixelARGB presetColor(int32_t bgr) {
    return toPixelARGB(TColorProcessing::BGRToRGB(TColorBGR(uint32_t(bgr))), 255);
}

// Pixels outside the bitmap, or outside the clip rectangle when one is
// given, are left alone.
class TGridPainter {
public:
    // Keeps a reference only, so the bitmap must outlive the painter.
    explicit TGridPainter(TBaseBitmap& bitmap) : FBitmap(bitmap) {}

    void plot(int32_t x, int32_t y, TPixelARGB color) {
        if (x < 0 || y < 0 || x >= FBitmap.getWidth() || y >= FBitmap.getHeight()) return;
        // The clip rectangle is half-open: left + width and top + height are already outside it.
        if (FClip && (x < FClipArea.left || y < FClipArea.top || x >= (FClipArea.left + FClipArea.width) ||
                      y >= (FClipArea.top + FClipArea.height)))
            return;
        FBitmap.setPixel(x, y, color);
    }
    // [left, right) x [top, bottom).
    void fillRect(int32_t left, int32_t top, int32_t right, int32_t bottom, TPixelARGB color) {
        for (int32_t y = top; y < bottom; ++y)
            for (int32_t x = left; x < right; ++x)
                plot(x, y, color);
    }
    // The outline of [left, right) x [top, bottom), one pixel wide.
    void frameRect(int32_t left, int32_t top, int32_t right, int32_t bottom, TPixelARGB color) {
        // An empty or inverted rectangle draws nothing; a rectangle one pixel wide draws the same
        // column twice.
        if (right <= left || bottom <= top) return;
        for (int32_t x = left; x < right; ++x) {
            plot(x, top, color);
            plot(x, bottom - 1, color);
        }
        for (int32_t y = top; y < bottom; ++y) {
            plot(left, y, color);
            plot(right - 1, y, color);
        }
    }
    // A line from the first point up to, but not including, the last.
    void line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, TPixelARGB color) {
        // Bresenham with a combined error term; dy is negative. Example (0,0) to (3,1): dx 3, dy
        // -1, error 2; it plots (0,0), (1,0), (2,1) and stops at (3,1) without plotting it. Equal
        // end points plot nothing.
        const int32_t dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
        const int32_t sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
        int32_t error = dx + dy;
        while (x0 != x1 || y0 != y1) {
            plot(x0, y0, color);
            const int32_t twice = 2 * error;
            if (twice >= dy) {
                error += dy;
                x0 += sx;
            }
            if (twice <= dx) {
                error += dx;
                y0 += sy;
            }
        }
    }
    // A filled triangle (edges included) with its outline in another colour.
    void triangle(const TPoint (&points)[3], TPixelARGB fillColor, TPixelARGB outlineColor) {
        // Cross product telling which side of edge a-b the pixel lies on; int64 keeps the products
        // of large coordinates from overflowing.
        const auto edge = [](const TPoint& a, const TPoint& b, int32_t x, int32_t y) {
            return int64_t(b.x - a.x) * (y - a.y) - int64_t(b.y - a.y) * (x - a.x);
        };
        const int32_t minX = std::min({points[0].x, points[1].x, points[2].x});
        const int32_t maxX = std::max({points[0].x, points[1].x, points[2].x});
        const int32_t minY = std::min({points[0].y, points[1].y, points[2].y});
        const int32_t maxY = std::max({points[0].y, points[1].y, points[2].y});
        for (int32_t y = minY; y <= maxY; ++y)
            for (int32_t x = minX; x <= maxX; ++x) {
                const int64_t e0 = edge(points[0], points[1], x, y);
                const int64_t e1 = edge(points[1], points[2], x, y);
                const int64_t e2 = edge(points[2], points[0], x, y);
                // Accepting all three signs non-negative or all non-positive fills the triangle
                // for either winding order, and a zero includes pixels lying exactly on an edge.
                if ((e0 >= 0 && e1 >= 0 && e2 >= 0) || (e0 <= 0 && e1 <= 0 && e2 <= 0)) plot(x, y, fillColor);
            }
        // Each edge leaves out its end point, which is the start of the next edge, so the closed
        // outline is complete.
        for (int i = 0; i < 3; ++i) {
            const TPoint& a = points[i];
            const TPoint& b = points[(i + 1) % 3];
            line(a.x, a.y, b.x, b.y, outlineColor);
        }
    }
    // The clip stays in force until resetClip.
    void setClip(const TRectangle& area) {
        FClip = true;
        FClipArea = area;
    }
    void resetClip() { FClip = false; }

private:
    TBaseBitmap& FBitmap;
    bool FClip = false;
    TRectangle FClipArea;
};

// Palette entries carry no alpha, so slots are drawn opaque.
TPixelARGB entryPixel(const TRGBTableEntry& entry) {
    return TPixelARGB::fromChannels(255, entry.red, entry.green, entry.blue);
}

// lround rounds halves away from zero.
int32_t roundCoordinate(double value) {
    return int32_t(std::lround(value));
}

} // namespace paletteGridDrawing

// Starting at 1 x 1 with slots 1/16 wide keeps the geometry defined before the first resize.
// clearSelection sets up the empty selection and move state.
TPaletteEditDisplay::TPaletteEditDisplay()
    : FTransparencyColor1(paletteGridDrawing::presetColor(preferences.transparencyPatternColor1)),
      FTransparencyColor2(paletteGridDrawing::presetColor(preferences.transparencyPatternColor2)) {
    (void)FDisplayBitmap.resize(1, 1);
    FColorSlotWidth = 1.0f / 16;
    FColorSlotHeight = 1.0f / 16;
    clearSelection();
}

// ---- Geometry

void TPaletteEditDisplay::resize(uint32_t width, uint32_t height) {
    // Each side is capped at 32768 pixels so the int32 conversion and the slot arithmetic stay in
    // range.
    const int32_t w = int32_t(std::min<uint32_t>(width, 1u << 15));
    const int32_t h = int32_t(std::min<uint32_t>(height, 1u << 15));
    (void)FDisplayBitmap.resize(w, h);
    // Slot size is fractional, for example 100 pixels gives 6.25 per slot.
    FColorSlotWidth = float(w) / 16;
    FColorSlotHeight = float(h) / 16;
}

TRectangle TPaletteEditDisplay::getColorSlotRect(int32_t x, int32_t y) const {
    // Neighbouring slots share their truncated edges, so there are no gaps. At width 100, slot 1
    // spans 6..12 and slot 2 spans 12..18, giving widths of 6 or 7.
    const int32_t left = int32_t(std::trunc(x * FColorSlotWidth));
    const int32_t top = int32_t(std::trunc(y * FColorSlotHeight));
    const int32_t right = int32_t(std::trunc((x + 1) * FColorSlotWidth));
    const int32_t bottom = int32_t(std::trunc((y + 1) * FColorSlotHeight));
    return TRectangle::fromValues(left, top, right - left, bottom - top);
}

TRectangle TPaletteEditDisplay::getColorSlotRect(int32_t colorIndex) const {
    // Column is index mod 16 and row is index div 16, for example 37 gives column 5, row 2.
    return getColorSlotRect(colorIndex % 16, colorIndex / 16);
}

int32_t TPaletteEditDisplay::getColorIndex(int32_t x, int32_t y, bool clamp) const {
    const int32_t width = FDisplayBitmap.getWidth(), height = FDisplayBitmap.getHeight();
    // A bitmap with no area has no slots.
    if (width <= 0 || height <= 0) return -1;
    if (clamp) {
        x = std::clamp(x, 0, width - 1);
        y = std::clamp(y, 0, height - 1);
    }
    const auto slotOf = [](int32_t position, int32_t size, float slotSize) {
        // Outside the bitmap the quotient goes beyond 0..15, which lets unclamped points give move
        // offsets.
        int32_t slot = int32_t(std::trunc(position / (double(size) / 16)));
        // Inside the grid a point belongs to the slot drawn there: slot
        // edges are truncated, so the plain quotient can miss by a pixel.
        if (position >= 0 && position < size) {
            // Example at width 100: position 12 gives 12 / 6.25 = 1.92, truncated to slot 1.
            // trunc(2 * 6.25) = 12 <= 12 then moves it to slot 2, which is the slot drawn at
            // 12..18.
            if (slot < 15 && int32_t(std::trunc((slot + 1) * slotSize)) <= position) ++slot;
            if (slot > 0 && int32_t(std::trunc(slot * slotSize)) > position) --slot;
        }
        return slot;
    };
    // Row times 16 plus column gives the entry index; without clamp it may fall outside 0..255.
    return slotOf(y, height, FColorSlotHeight) * 16 + slotOf(x, width, FColorSlotWidth);
}

// ---- Drawing

void TPaletteEditDisplay::render() {
    // Layers are drawn in order: slot colours, marks, selection frames, stencil, transparent
    // checker, foreground and background corners. Later layers overwrite earlier ones. Colours
    // come from FRenderPalette, so move and HSBC previews show.
    paletteGridDrawing::TGridPainter painter(FDisplayBitmap);
    const float w = FColorSlotWidth, h = FColorSlotHeight;
    for (int32_t i = 0; i < 256; ++i) {
        const TRectangle slot = getColorSlotRect(i);
        painter.fillRect(slot.left, slot.top, (slot.left + slot.width), (slot.top + slot.height),
                         paletteGridDrawing::entryPixel(FRenderPalette.getColorEntry(uint8_t(i))));
    }
    if (FRenderOptions.contains(TRenderOption::roMarks)) {
        for (int32_t i = 0; i < 256; ++i) {
            if (!FMarkedEntries[size_t(i)]) continue;
            // Mark diagonals start from unrounded slot origins (column times w), which are rounded
            // per coordinate, not from the truncated slot rectangle. White runs top-left to
            // bottom-right, black runs bottom-left to top-right.
            const double x = (i % 16) * double(w), y = (i / 16) * double(h);
            painter.line(paletteGridDrawing::roundCoordinate(x), paletteGridDrawing::roundCoordinate(y),
                         paletteGridDrawing::roundCoordinate(x + w),
                         paletteGridDrawing::roundCoordinate(y + h), paletteGridDrawing::kWhite);
            painter.line(paletteGridDrawing::roundCoordinate(x),
                         paletteGridDrawing::roundCoordinate(y + h - 1),
                         paletteGridDrawing::roundCoordinate(x + w),
                         paletteGridDrawing::roundCoordinate(y - 1), paletteGridDrawing::kBlack);
        }
    }
    if (FRenderOptions.contains(TRenderOption::roSelection)) {
        // The outer frame is cyan in floating transport and white otherwise. The black frame one
        // pixel inside keeps the selection visible on any slot colour.
        const TPixelARGB outer = FTransportMode == TColorTransportMode::ctmFloating
                                     ? paletteGridDrawing::kCyan
                                     : paletteGridDrawing::kWhite;
        for (int32_t i = 0; i < 256; ++i) {
            if (!inSelection(i)) continue;
            const TRectangle s = getColorSlotRect(i);
            painter.frameRect(s.left, s.top, (s.left + s.width), (s.top + s.height), outer);
            painter.frameRect(s.left + 1, s.top + 1, (s.left + s.width) - 1, (s.top + s.height) - 1,
                              paletteGridDrawing::kBlack);
        }
    }
    // The black inner frame and diagonal (top-right to bottom-left) are drawn first. The white
    // outer frame and opposite diagonal come after, so white wins where they cross.
    if (FRenderOptions.contains(TRenderOption::roStencil) && FStencil != nullptr) {
        for (int32_t i = 0; i < 256; ++i) {
            if (!inStencil(i)) continue;
            const TRectangle s = getColorSlotRect(i);
            const int32_t left = s.left, top = s.top, right = (s.left + s.width), bottom = (s.top + s.height);
            painter.frameRect(left + 1, top + 1, right - 1, bottom - 1, paletteGridDrawing::kBlack);
            painter.line(right - 1, top + 1, left + 1, bottom - 1, paletteGridDrawing::kBlack);
            painter.frameRect(left, top, right, bottom, paletteGridDrawing::kWhite);
            painter.line(left, top, right, bottom - 1, paletteGridDrawing::kWhite);
        }
    }
    // -1 or any other out-of-range value draws no checker.
    if (FRenderOptions.contains(TRenderOption::roTransparentColor) && FTransparentColor >= 0 &&
        FTransparentColor < 256) {
        const TRectangle s = getColorSlotRect(FTransparentColor);
        // Cells are 5 x 5 at 4-pixel steps, overlapping by one pixel. The clip stops cells at the
        // slot edge. The checker fills the lower-left quarter: columns while column * 4 < width /
        // 2, rows from the vertical middle downwards.
        painter.setClip(s);
        const int32_t startY = s.top + s.height / 2;
        for (int32_t column = 0; column * 4 < s.width / 2; ++column)
            for (int32_t row = 0; row * 4 < s.height; ++row) {
                const int32_t x = s.left + column * 4, y = startY + row * 4;
                const TPixelARGB color =
                    (column % 2) != (row % 2) ? FTransparencyColor1 : FTransparencyColor2;
                painter.fillRect(x, y, x + 5, y + 5, color);
            }
        painter.resetClip();
    }
    if (FRenderOptions.contains(TRenderOption::roSingleColor)) {
        if (FForegroundColor >= 0 && FForegroundColor < 256) {
            const TRectangle s = getColorSlotRect(FForegroundColor);
            // White corner triangle with a black outline at the top-left; its legs are half the
            // slot plus 2 pixels.
            const TPoint points[3] = {
                {s.left, s.top}, {s.left + s.width / 2 + 2, s.top}, {s.left, s.top + s.height / 2 + 2}};
            painter.triangle(points, paletteGridDrawing::kWhite, paletteGridDrawing::kBlack);
        }
        if (FBackgroundColor >= 0 && FBackgroundColor < 256) {
            const TRectangle s = getColorSlotRect(FBackgroundColor);
            const int32_t right = (s.left + s.width), bottom = (s.top + s.height);
            // Black corner triangle with a white outline at the bottom-right, legs half the slot
            // long.
            const TPoint points[3] = {{right - s.width / 2, bottom - 1},
                                      {right - 1, bottom - s.height / 2},
                                      {right - 1, bottom - 1}};
            painter.triangle(points, paletteGridDrawing::kBlack, paletteGridDrawing::kWhite);
        }
    }
}

// ---- Colour adjustment

void TPaletteEditDisplay::applyHsbc() {
    // Each call starts again from FPalette, so the deltas are never compounded. Only entries in
    // the selection, as given by FMovedEntries, are adjusted.
    FRenderPalette = FPalette;
    for (int32_t i = 0; i < 256; ++i) {
        if (!inSelection(i)) continue;
        const uint8_t index = uint8_t(i);
        int32_t hue, saturation, lightness;
        FPalette.getColorHSL(index, hue, saturation, lightness);
        // A single wrap: 350 + 20 gives 370, then 10. A delta within -360..360 keeps a hue from
        // 0..359 in range.
        if (hueDelta != 0) {
            hue += hueDelta;
            if (hue >= 360)
                hue -= 360;
            else if (hue < 0)
                hue += 360;
        }
        if (saturationDelta != 0) {
            // Saturation is kept within 0..99, for example 90 + 20 gives 99.
            saturation += saturationDelta;
            if (saturation >= 100)
                saturation = 99;
            else if (saturation < 0)
                saturation = 0;
        }
        // Hue and saturation are written back first. The RGB channels are then read from the
        // adjusted entry, and brightness and then contrast are applied to each channel.
        FRenderPalette.setColorHSL(index, hue, saturation, lightness);
        int32_t channels[3];
        FRenderPalette.getColorRGB(index, channels[0], channels[1], channels[2]);
        for (int32_t& channel : channels) {
            if (brightnessDelta != 0) channel = TColorProcessing::brightenChannel(channel, brightnessDelta);
            if (contrastDelta != 0) channel = TColorProcessing::contrastChannel(channel, contrastDelta);
        }
        FRenderPalette.setColorRGB(index, channels[0], channels[1], channels[2]);
    }
}

void TPaletteEditDisplay::clearHSBC() {
    hueDelta = saturationDelta = brightnessDelta = contrastDelta = 0;
    // Restoring FRenderPalette also drops any move preview held there until applyMovement runs
    // again.
    FRenderPalette = FPalette;
}

bool TPaletteEditDisplay::inStencil(int32_t index) const {
    // Out-of-range indices and a missing stencil both give false.
    return FStencil != nullptr && index >= 0 && index < 256 && FStencil->getStencil(uint8_t(index));
}

void TPaletteEditDisplay::setPaletteColors(const TRGBTable8& rgbTable) {
    // Any pending move or HSBC preview is not redone here: FRenderPalette shows the plain new
    // colours until applyMovement or applyHsbc runs.
    FPalette.setPalette(rgbTable);
    FRenderPalette.setPalette(rgbTable);
}

// ---- Selection

void TPaletteEditDisplay::refreshSelection() {
    // Slot i holds i when selected and -1 otherwise. Zeroing the offset and rerunning
    // applyMovement means any selection change cancels a pending move.
    for (int32_t i = 0; i < 256; ++i)
        FSelectedEntries[size_t(i)] = FItemSelection.isSelected(i) ? i : -1;
    FMovement = 0;
    applyMovement();
}

void TPaletteEditDisplay::setSelectionMode(TColorSelectionMode mode, const TBoolArray8& selectedEntries) {
    // Only a change of mode replaces the selection and redraws. Both happen while the old mode is
    // still stored.
    if (mode != FSelectionMode) {
        setBooleanSelection(selectedEntries);
        render();
    }
    FSelectionMode = mode;
}

void TPaletteEditDisplay::selectRange(int32_t first, int32_t last) {
    // A range always replaces the previous selection; in single mode it stays empty.
    FItemSelection.clear();
    if (first > last) std::swap(first, last);
    first = std::clamp(first, 0, 255);
    last = std::clamp(last, 0, 255);
    switch (FSelectionMode) {
    case TColorSelectionMode::csmFloating:
        FItemSelection.select(first, last, true);
        break;
    case TColorSelectionMode::csmRectangle: {
        // Rectangle mode selects the box spanned by the two corner entries. Example: 18 (column 2,
        // row 1) and 52 (column 4, row 3) select columns 2..4 of rows 1..3, nine entries. After
        // the swap the rows are already in order, while the columns need min and max.
        const int32_t left = std::min(first % 16, last % 16), right = std::max(first % 16, last % 16);
        const int32_t top = first / 16, bottom = last / 16;
        for (int32_t i = 0; i < 256; ++i)
            if (i % 16 >= left && i % 16 <= right && i / 16 >= top && i / 16 <= bottom)
                FItemSelection.select(i, true);
        break;
    }
    case TColorSelectionMode::csmSingle:
        break;
    }
    refreshSelection();
}

void TPaletteEditDisplay::selectSingle(TShiftState shiftState, bool select, int32_t index) {
    // Indices outside 0..255 are ignored.
    if (index < 0 || index > 255) return;
    if (select)
        FItemSelection.processSelectAction(shiftState, index);
    else
        FItemSelection.select(index, false);
    refreshSelection();
}

void TPaletteEditDisplay::clearSelection() {
    FItemSelection.clear();
    FMovedEntries.fill(-1);
    refreshSelection();
}

void TPaletteEditDisplay::selectAll() {
    FItemSelection.selectAll();
    refreshSelection();
}

void TPaletteEditDisplay::invertSelection() {
    FItemSelection.invert();
    refreshSelection();
}

void TPaletteEditDisplay::setBooleanSelection(const TBoolArray8& selection) {
    for (int32_t i = 0; i < 256; ++i)
        FItemSelection.select(i, selection[size_t(i)]);
    refreshSelection();
}

TBoolArray8 TPaletteEditDisplay::getBooleanSelection() const {
    TBoolArray8 result{};
    // inSelection reads FMovedEntries, so during a move these queries report the moved positions,
    // not the item selection.
    for (int32_t i = 0; i < 256; ++i)
        result[size_t(i)] = inSelection(i);
    return result;
}

int32_t TPaletteEditDisplay::getSelectionSize() const {
    int32_t count = 0;
    for (int32_t i = 0; i < 256; ++i)
        count += inSelection(i) ? 1 : 0;
    return count;
}

bool TPaletteEditDisplay::isSelectionActive() const {
    for (int32_t i = 0; i < 256; ++i)
        if (inSelection(i)) return true;
    return false;
}

bool TPaletteEditDisplay::isConsecutiveRangeSelected() const {
    // The bounds come from FItemSelection, but the test uses the moved positions; with a zero
    // offset the two agree.
    const int32_t first = FItemSelection.getFirstSelected(), last = FItemSelection.getLastSelected();
    if (first < 0 || first > 255 || last < 0 || last > 255) return false;
    for (int32_t i = first; i <= last; ++i)
        if (!inSelection(i)) return false;
    return true;
}

// ---- Moves

void TPaletteEditDisplay::setMovement(int32_t movement) {
    // The int64 negation keeps INT32_MIN from overflowing before the modulo.
    if (movement < -255)
        movement = -int32_t(-int64_t(movement) % 256);
    else if (movement > 255)
        movement %= 256;
    FMovement = movement;
    applyMovement();
}

TRGBTableEntry TPaletteEditDisplay::sourceColor(int32_t entry) const {
    // An overlay table, when set, supplies the colours that moved entries carry; otherwise they
    // come from the display's own palette.
    const TColorTable& source = FOverlayPalette ? *FOverlayPalette : FPalette;
    return source.getColorEntry(uint8_t(entry));
}

void TPaletteEditDisplay::applyMovement() {
    TIntArray8 work = FSelectedEntries;
    FOverallMoveMap.fill(-1);
    // Compaction packs the selected entries into consecutive slots starting at the first selected
    // one, and only while moving. Example: 3, 7, 9 become work[3]=3, work[4]=7, work[5]=9. The
    // packed run never passes slot 255, because the k-th selected entry is at least front + k.
    if (FCompactWhenMoving && FMovement != 0) {
        std::vector<int32_t> selected;
        for (int32_t entry : FSelectedEntries)
            if (entry >= 0) selected.push_back(entry);
        work.fill(-1);
        if (!selected.empty())
            for (size_t k = 0; k < selected.size(); ++k)
                work[size_t(selected.front()) + k] = selected[k];
    }
    FMovedEntries.fill(-1);
    for (int32_t i = 0; i < 256; ++i) {
        if (work[size_t(i)] < 0) continue;
        // A single correction is enough because the offset is within -255..255. Example: entry 250
        // moved by 10 lands on 4.
        int32_t target = i + FMovement;
        if (target < 0)
            target += 256;
        else if (target > 255)
            target -= 256;
        FMovedEntries[size_t(target)] = work[size_t(i)];
    }

    TRGBTable8 shown = FPalette.rgbTable();
    switch (FTransportMode) {
    // The block goes to its targets, and the unselected entries fill the other slots in ascending
    // order, so the result is a permutation. Example: selecting entry 0 with offset 2 gives slots
    // 0, 1, 2, 3 holding 1, 2, 0, 3.
    case TColorTransportMode::ctmMove: {
        std::vector<int32_t> unselected;
        for (int32_t i = 0; i < 256; ++i)
            if (FSelectedEntries[size_t(i)] < 0) unselected.push_back(i);
        size_t next = 0;
        for (int32_t t = 0; t < 256; ++t) {
            const int32_t s = FMovedEntries[size_t(t)];
            if (s >= 0) {
                shown[size_t(t)] = sourceColor(s);
                FOverallMoveMap[size_t(t)] = s;
            } else if (next < unselected.size()) {
                const int32_t u = unselected[next++];
                shown[size_t(t)] = FPalette.getColorEntry(uint8_t(u));
                FOverallMoveMap[size_t(t)] = u;
            }
        }
        break;
    }
    // Only target slots change; the source slots keep their colours.
    case TColorTransportMode::ctmCopy:
    case TColorTransportMode::ctmFloating:
        for (int32_t t = 0; t < 256; ++t) {
            const int32_t s = FMovedEntries[size_t(t)];
            if (s < 0) continue;
            shown[size_t(t)] = sourceColor(s);
            FOverallMoveMap[size_t(t)] = s;
        }
        break;
    case TColorTransportMode::ctmRemove:
        // Sources are blacked out first and targets written after, so a slot that is both keeps
        // the moved colour. Slots left black keep -1 in the move map.
        for (int32_t t = 0; t < 256; ++t)
            if (const int32_t s = FMovedEntries[size_t(t)]; s >= 0) {
                shown[size_t(s)].red = shown[size_t(s)].green = shown[size_t(s)].blue = 0;
            }
        for (int32_t t = 0; t < 256; ++t) {
            const int32_t s = FMovedEntries[size_t(t)];
            if (s < 0) continue;
            shown[size_t(t)] = sourceColor(s);
            FOverallMoveMap[size_t(t)] = s;
        }
        break;
    case TColorTransportMode::ctmSwap: {
        // The entries the block lands on go to the slots it leaves. Where
        // the block overlaps its own sources a pairwise exchange would lose
        // colours, so the displaced entries fill the vacated slots in
        // ascending order; without overlap each target goes to its source.
        bool isSource[256] = {};
        bool isTarget[256] = {};
        bool overlap = false;
        for (int32_t t = 0; t < 256; ++t)
            if (const int32_t s = FMovedEntries[size_t(t)]; s >= 0) {
                isSource[s] = true;
                isTarget[t] = true;
            }
        for (int32_t i = 0; i < 256; ++i)
            overlap = overlap || (isSource[i] && isTarget[i]);
        // Example with overlap: entries {0,1} with offset 1 leave 0 vacated and displace 2, so
        // slot 0 gets colour 2. Then slots 1 and 2 get 0 and 1, a rotation.
        if (overlap) {
            std::vector<int32_t> displaced, vacated;
            for (int32_t i = 0; i < 256; ++i) {
                if (isTarget[i] && !isSource[i]) displaced.push_back(i);
                if (isSource[i] && !isTarget[i]) vacated.push_back(i);
            }
            // Sources and targets are equal in number and the overlap is removed from both, so the
            // two lists have the same length.
            for (size_t k = 0; k < displaced.size() && k < vacated.size(); ++k) {
                shown[size_t(vacated[k])] = FPalette.getColorEntry(uint8_t(displaced[k]));
                FOverallMoveMap[size_t(vacated[k])] = displaced[k];
            }
        } else {
            for (int32_t t = 0; t < 256; ++t)
                if (const int32_t s = FMovedEntries[size_t(t)]; s >= 0) {
                    shown[size_t(s)] = FPalette.getColorEntry(uint8_t(t));
                    FOverallMoveMap[size_t(s)] = t;
                }
        }
        // Targets are written last, so the moved block takes priority over the exchange.
        for (int32_t t = 0; t < 256; ++t) {
            const int32_t s = FMovedEntries[size_t(t)];
            if (s < 0) continue;
            shown[size_t(t)] = sourceColor(s);
            FOverallMoveMap[size_t(t)] = s;
        }
        break;
    }
    }
    // Every entry is overwritten from shown, which also replaces any HSBC preview.
    FRenderPalette = FPalette;
    for (int32_t i = 0; i < 256; ++i)
        FRenderPalette.setColorEntry(uint8_t(i), shown[size_t(i)]);
}

void TPaletteEditDisplay::resetMovement() {
    FMovement = 0;
    // The selection is shown unmoved and the palette plain.
    FMovedEntries = FSelectedEntries;
    FRenderPalette = FPalette;
}

void TPaletteEditDisplay::applyMovementToSelection() {
    // FItemSelection is updated too, so a later refreshSelection keeps the new place.
    if (FMovement == 0) return;
    for (int32_t i = 0; i < 256; ++i) {
        const bool selected = FMovedEntries[size_t(i)] >= 0;
        FSelectedEntries[size_t(i)] = selected ? i : -1;
        FMovedEntries[size_t(i)] = selected ? i : -1;
        FItemSelection.select(i, selected);
    }
}

void TPaletteEditDisplay::setOverlayPalette(std::unique_ptr<TColorTable> palette) {
    // Takes ownership and frees any previous table; the colours take effect at the next
    // applyMovement.
    FOverlayPalette = std::move(palette);
}

void TPaletteEditDisplay::resetOverlayPalette() {
    FOverlayPalette.reset();
}

} // namespace qv
