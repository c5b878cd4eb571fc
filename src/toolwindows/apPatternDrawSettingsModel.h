#pragma once

// What the pattern-draw settings dialog computes, without its window: the
// repeat counts kept within the canvas limit, the shift limit of a cell, the
// settings read from the dialog's choices, and the preview of the repeat
// grid on a model cell.

#include <cstdint>

#include "core/apColorTypes.h"
#include "document/project/apPatternDrawProcessor.h"

namespace qv {

class TBaseBitmap;

class TPatternDrawSettingsModel {
public:
    TPatternDrawSettingsModel() = delete;

    // Pattern drawing never makes a canvas wider or higher than this.
    static constexpr int32_t kMaxCanvasSide = 4000;
    // The cell of the preview, whatever the project's cell.
    static constexpr int32_t kPreviewCellWidth = 64;
    static constexpr int32_t kPreviewCellHeight = 32;
    // The shift presets after "individual": 1/2 .. 1/8 of the cell.
    static constexpr int32_t kMaxShiftDivider = 8;

    // The repeat count reduced so that count x cell side stays within the
    // limit (a cell side below 1 counts as 1).
    static int32_t limitRepeatCount(int32_t count, int32_t cellSide);
    // The largest shift of the mode: cell width - 1 for horizontal shifting,
    // cell height - 1 for vertical, at least 1; for none, current.
    static int32_t shiftMaximum(TPatternRepeatShiftMode mode, int32_t cellWidth, int32_t cellHeight,
                                int32_t current);

    // The combo box items, in their order: none, horizontal, vertical.
    static int32_t shiftModeItem(TPatternRepeatShiftMode mode);
    static TPatternRepeatShiftMode shiftModeOfItem(int32_t item);

    // The settings of the dialog's choices: preset item 0 takes the shift in
    // pixels (divider 0), item n > 0 the divider n + 1 (shift 0).
    static TPatternRepeatSettings getRepeatSettings(int32_t repeatX, int32_t repeatY, int32_t shiftModeItem,
                                                    int32_t presetItem, int32_t shiftValue);
    // The preset item of stored settings: 0 for a divider of 0, else divider - 1.
    static int32_t presetItemOf(const TPatternRepeatSettings& settings);

    // The settings moved onto the preview's model cell: a pixel shift scaled
    // by model cell / project cell (rounded), the cell 64 x 32.
    static TPatternRepeatSettings previewSettings(const TPatternRepeatSettings& settings, int32_t cellWidth,
                                                  int32_t cellHeight);
    // White over the whole bitmap, then the repeat grid of the preview's
    // settings in the grid colour.
    static void renderPreview(TBaseBitmap& bitmap, const TPatternRepeatSettings& settings, int32_t cellWidth,
                              int32_t cellHeight, TColorBGR gridColor);
};

} // namespace qv
