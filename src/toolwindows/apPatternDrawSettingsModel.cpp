/*
 * Holds the calculations behind the pattern-draw settings dialog. These are limits on repeat
 * counts and shifts, and the two-way mapping between settings and the dialog's combo items. It
 * also renders a preview, which rescales the project's settings onto a fixed model cell. Only the
 * pattern-repeat grid is drawn, through the ordinary grid renderer, using a local view whose
 * canvas and project coordinates coincide at scale 1.
 */
#include "toolwindows/apPatternDrawSettingsModel.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "canvas/apCanvasTypes.h"
#include "canvas/apGridRenderer.h"
#include "document/project/apGridSettings.h"
#include "pixeldata/apBaseBitmap.h"

namespace qv {

namespace {

// The preview picture as a canvas view: canvas and project at once, scale 1.
class TPatternDrawPreviewView : public ICanvasViewInformation {
public:
    // Every area query answers the same rectangle at the origin, so the renderer draws in bitmap
    // pixels with no scrolling or zoom. Cursor capture does nothing.
    TPatternDrawPreviewView(int32_t width, int32_t height) : FWidth(width), FHeight(height) {}
    TRectangle getCanvasArea() const override { return area(); }
    TRectangle getVisibleCanvasArea() const override { return area(); }
    TRectangle getVisibleProjectArea() const override { return area(); }
    TRectangle getViewPortCanvas() const override { return area(); }
    TRectangle getViewPortProject() const override { return area(); }
    float getScale() const override { return 1.0f; }
    TPoint getPixelSize() const override { return TPoint{1, 1}; }
    std::string getCanvasId() const override { return "patternDrawSettings"; }
    bool isCursorCaptured(bool) const override { return false; }
    void captureCursor() override {}
    void releaseCursorCapture() override {}

private:
    TRectangle area() const { return TRectangle::fromValues(0, 0, FWidth, FHeight); }
    int32_t FWidth;
    int32_t FHeight;
};

} // namespace

int32_t TPatternDrawSettingsModel::limitRepeatCount(int32_t count, int32_t cellSide) {
    // The 64-bit product cannot overflow. Count 200 with side 32 gives 6400 > 4000, so the count
    // becomes 4000 / 32 = 125.
    const int64_t side = std::max(cellSide, 1);
    // A cell side above 4000 gives 0 repeats.
    if (int64_t(count) * side > kMaxCanvasSide) return int32_t(kMaxCanvasSide / side);
    return count;
}

int32_t TPatternDrawSettingsModel::shiftMaximum(TPatternRepeatShiftMode mode, int32_t cellWidth,
                                                int32_t cellHeight, int32_t current) {
    switch (mode) {
    case TPatternRepeatShiftMode::prsmHorizontal:
        // A cell width of 1 or less still gives a maximum of 1.
        return std::max(cellWidth - 1, 1);
    case TPatternRepeatShiftMode::prsmVertical:
        return std::max(cellHeight - 1, 1);
    case TPatternRepeatShiftMode::prsmNone:
        break;
    }
    // Without shifting, the maximum already in use is kept unchanged.
    return current;
}

int32_t TPatternDrawSettingsModel::shiftModeItem(TPatternRepeatShiftMode mode) {
    switch (mode) {
    case TPatternRepeatShiftMode::prsmHorizontal:
        return 1;
    case TPatternRepeatShiftMode::prsmVertical:
        return 2;
    case TPatternRepeatShiftMode::prsmNone:
        break;
    }
    return 0;
}

TPatternRepeatShiftMode TPatternDrawSettingsModel::shiftModeOfItem(int32_t item) {
    // Any item other than 1 or 2, negative ones included, reads as no shift.
    switch (item) {
    case 1:
        return TPatternRepeatShiftMode::prsmHorizontal;
    case 2:
        return TPatternRepeatShiftMode::prsmVertical;
    default:
        return TPatternRepeatShiftMode::prsmNone;
    }
}

TPatternRepeatSettings TPatternDrawSettingsModel::getRepeatSettings(int32_t repeatX, int32_t repeatY,
                                                                    int32_t shiftModeItem, int32_t presetItem,
                                                                    int32_t shiftValue) {
    TPatternRepeatSettings settings;
    settings.patternRepeatX = repeatX;
    settings.patternRepeatY = repeatY;
    settings.shiftMode = shiftModeOfItem(shiftModeItem);
    // The preset is clamped to 0..7. Item 3 becomes divider 4, a quarter of the cell, with the
    // pixel shift set to 0.
    const int32_t preset = std::clamp(presetItem, 0, kMaxShiftDivider - 1);
    if (preset == 0) {
        settings.shiftValue = shiftValue;
        settings.shiftDivider = 0;
    } else {
        settings.shiftDivider = preset + 1;
        settings.shiftValue = 0;
    }
    return settings;
}

int32_t TPatternDrawSettingsModel::presetItemOf(const TPatternRepeatSettings& settings) {
    // Dividers 0 and 1 both show as item 0. Divider 4 shows as item 3, and a divider above 8 shows
    // as item 7.
    if (settings.shiftDivider < 2) return 0;
    return std::clamp(settings.shiftDivider - 1, 0, kMaxShiftDivider - 1);
}

TPatternRepeatSettings TPatternDrawSettingsModel::previewSettings(const TPatternRepeatSettings& settings,
                                                                  int32_t cellWidth, int32_t cellHeight) {
    TPatternRepeatSettings preview = settings;
    // Vertical: shift 10 of a 20-high cell becomes round(10 * 32 / 20) = 16. Horizontal: shift 10
    // of a 40-wide cell becomes round(10 * 64 / 40) = 16.
    if (settings.shiftMode == TPatternRepeatShiftMode::prsmVertical)
        preview.shiftValue =
            int32_t(std::lround(double(settings.shiftValue) * kPreviewCellHeight / std::max(cellHeight, 1)));
    else if (settings.shiftMode == TPatternRepeatShiftMode::prsmHorizontal)
        preview.shiftValue =
            int32_t(std::lround(double(settings.shiftValue) * kPreviewCellWidth / std::max(cellWidth, 1)));
    // The cell size is overwritten after scaling, so the shift is always measured against the 64 x
    // 32 model cell.
    preview.patternWidth = kPreviewCellWidth;
    preview.patternHeight = kPreviewCellHeight;
    return preview;
}

void TPatternDrawSettingsModel::renderPreview(TBaseBitmap& bitmap, const TPatternRepeatSettings& settings,
                                              int32_t cellWidth, int32_t cellHeight, TColorBGR gridColor) {
    const int32_t width = bitmap.getWidth();
    const int32_t height = bitmap.getHeight();
    // An empty bitmap is left untouched.
    if (width <= 0 || height <= 0) return;
    bitmap.fill(TPixelARGB::fromChannels(255, 255, 255, 255));
    TGridSettings grid;
    // The ordinary grid is off, so only the pattern-repeat lines appear.
    grid.enabled = false;
    grid.showPatternRepeatGrid = true;
    grid.patternRepeatGridColor = gridColor;
    TPatternDrawProcessor processor;
    processor.updateSettings(previewSettings(settings, cellWidth, cellHeight), nullptr);
    // The processor and the tiling that refers to it are locals that outlive the render call
    // below.
    const TPatternDrawTiling tiling(processor);
    TGridRenderer renderer(grid);
    renderer.setPatternDrawProcessor(&tiling);
    const TRectangle area = TRectangle::fromValues(0, 0, width, height);
    renderer.render(bitmap, area, area, TPatternDrawPreviewView(width, height), false);
}

} // namespace qv
