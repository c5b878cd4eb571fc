/*
 * Paints grid lines straight into a canvas bitmap for one project area shown in one screen area.
 * render builds a TPass holding the clip, the view's project-to-canvas scales and a one-colour
 * line buffer, then paints in order the enabled grid entries (box rules, single vertical rules or
 * per-cell pattern edges), the tile borders of pattern drawing, the snap grid and the stereo
 * ruler, so each later set lies over the earlier ones. What it reads of the project is gathered in
 * the constructor into TGridProjectAids. Positions are computed in 64 bits and clamped to int32
 * before they reach the bitmap.
 */
#include "canvas/apGridRenderer.h"

#include <algorithm>
#include <cmath>

#include "canvas/apCanvasMath.h"
#include "canvas/apCanvasTypes.h"
#include "document/project/apGridSettings.h"
#include "document/project/apPatternDrawProcessor.h"
#include "document/project/apStereoDrawProcessor.h"
#include "document/project/prProject.h"
#include "document/project/prProjectSettings.h"
#include "pixeldata/apBaseBitmap.h"

namespace qv {

using apCanvasMath::clampToInt32;
using apCanvasMath::roundHalfEven;
using apCanvasMath::truncToInt;

namespace {

// Integer division rounded toward negative infinity, e.g. floorDiv(-7, 3) is -3 where plain
// division gives -2.
int64_t floorDiv(int64_t a, int64_t b) {
    const int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// The matching remainder, in [0, b) for positive b: floorMod(-7, 3) is 2, so negative project
// positions still index a pattern cell.
int32_t floorMod(int64_t a, int32_t b) {
    return int32_t(a - floorDiv(a, b) * b);
}

TPixelARGB opaquePixel(TColorBGR color) {
    return TPixelARGB::fromChannels(255, color.red(), color.green(), color.blue());
}

} // namespace

// The geometry of one grid line set: a box grid, a single vertical rule.
struct TGridRenderer::TBoxGrid {
    TColorBGR color;
    TGridEntryMode mode = TGridEntryMode::grBox;
    bool horizontalRule = false;
    bool verticalRule = false;
    // Read only in grSingleVerticalRule mode.
    int32_t singleVerticalRulePos = 0;
    int32_t boxWidth = 0;
    int32_t boxHeight = 0;
    // Shift the grid's origin: lines lie at offset + k * spacing.
    int32_t offsetX = 0;
    int32_t offsetY = 0;

    static TBoxGrid of(const TGridEntry& entry) {
        return TBoxGrid{entry.color,
                        entry.mode,
                        entry.horizontalRule,
                        entry.verticalRule,
                        entry.singleVerticalRulePos,
                        entry.boxWidth,
                        entry.boxHeight,
                        entry.offsetX,
                        entry.offsetY};
    }
};

// One render call: the target, the clipped screen area, the project area and
// the view's mapping from project to canvas positions.
struct TGridRenderer::TPass {
    TBaseBitmap& bitmap;
    TRectangle clip; // inside the bitmap, not empty
    TRectangle area; // project pixels
    double scale = 0.0;
    double scaleX = 0.0; // canvas pixels per project column
    double scaleY = 0.0;
    TRectangle viewPortProject;
    TRectangle viewPortCanvas;
    // One run of a single colour, as long as the clip's longer side, so any clipped line is
    // written from it in one call; useColor refills it.
    std::vector<TPixelARGB> line;

    // Canvas column (row) of a project column (row): rounded, halves to even.
    int32_t columnOf(int64_t x) const {
        // E.g. viewport project left 10, canvas left 0, scaleX 2.5: column 11 maps to 2 (2.5
        // rounds to even) and column 13 to 8 (7.5 rounds to 8).
        return clampToInt32(double(roundHalfEven(double(x - viewPortProject.left) * scaleX)) +
                            viewPortCanvas.left);
    }
    int32_t rowOf(int64_t y) const {
        return clampToInt32(double(roundHalfEven(double(y - viewPortProject.top) * scaleY)) +
                            viewPortCanvas.top);
    }
    // The same, truncated toward zero.
    int32_t truncColumnOf(int64_t x) const {
        return clampToInt32(double(truncToInt(double(x - viewPortProject.left) * scaleX)) +
                            viewPortCanvas.left);
    }
    int32_t truncRowOf(int64_t y) const {
        return clampToInt32(double(truncToInt(double(y - viewPortProject.top) * scaleY)) +
                            viewPortCanvas.top);
    }

    void useColor(TColorBGR color) { std::fill(line.begin(), line.end(), opaquePixel(color)); }

    // Lines are clipped to the area; every line is one buffer write.
    void horizontal(int32_t x, int32_t y, int64_t length) {
        // A row outside the clip draws nothing; the span [x, x + length) is cut to the clip's
        // columns in 64 bits, and a span left empty, including one of zero or negative length,
        // writes nothing.
        if (y < clip.top || y > clip.getBottom()) return;
        const int64_t from = std::max<int64_t>(x, clip.left);
        const int64_t to = std::min<int64_t>(int64_t(x) + length, int64_t(clip.left) + clip.width);
        if (to > from) bitmap.setPixels(int32_t(from), y, int32_t(to - from), line.data());
    }
    void vertical(int32_t x, int32_t y, int64_t length) {
        // The same for a column, cut to the clip's rows.
        if (x < clip.left || x > clip.getRight()) return;
        const int64_t from = std::max<int64_t>(y, clip.top);
        const int64_t to = std::min<int64_t>(int64_t(y) + length, int64_t(clip.top) + clip.height);
        if (to > from) bitmap.setPixelsVertical(x, int32_t(from), int32_t(to - from), line.data());
    }
};

int32_t TPatternDrawTiling::getTileWidth() const {
    return FProcessor.getSettings().patternWidth;
}

int32_t TPatternDrawTiling::getTileHeight() const {
    return FProcessor.getSettings().patternHeight;
}

IGridPatternTiling::TShift TPatternDrawTiling::getShift() const {
    // prsmNone, and any value not listed, give no shift.
    switch (FProcessor.getSettings().shiftMode) {
    case TPatternRepeatShiftMode::prsmVertical:
        return TShift::vertical;
    case TPatternRepeatShiftMode::prsmHorizontal:
        return TShift::horizontal;
    case TPatternRepeatShiftMode::prsmNone:
        break;
    }
    return TShift::none;
}

TPoint TPatternDrawTiling::getTileStart(int32_t x, int32_t y) const {
    return FProcessor.getPatternAreaStart(x, y);
}

TGridRenderer::TGridRenderer(const TProject* project)
    : FProject(project), FAids(project != nullptr ? getProjectAids(*project) : TGridProjectAids{}) {
    // The tiling is owned here and FAids points at it, so it lives exactly as long as the
    // renderer.
    if (project != nullptr && project->isPatternDrawingEnabled()) {
        FProjectTiling = std::make_unique<TPatternDrawTiling>(*project->getPatternDrawProcessor());
        FAids.patternTiling = FProjectTiling.get();
    }
}

TGridRenderer::~TGridRenderer() = default;

TGridRenderer::TGridRenderer(const TProject* project, const TGridProjectAids& projectAids)
    : FProject(project), FAids(projectAids) {}

TGridRenderer::TGridRenderer(const TGridSettings& gridSettings) {
    // Only the grid settings are set: no lock grid, tiling or stereo ruler, and the settings must
    // outlive the renderer.
    FAids.gridSettings = &gridSettings;
}

// The project's drawing grids, its lock grid and, while stereo drawing is
// on and shows its rulers, the ruler where the right image starts (none
// for a base offset outside the canvas).
TGridProjectAids TGridRenderer::getProjectAids(const TProject& project) {
    TGridProjectAids aids;
    aids.gridSettings = project.gridSettings.get();
    aids.lockGrid = &project.getLockGrid();
    const TStereoDrawProcessor* stereo = project.getStereoDrawProcessor();
    // All four conditions must hold; otherwise the ruler stays off and its position and colour
    // keep their defaults.
    if (stereo != nullptr && project.isStereoDrawingEnabled() && stereo->getSettings().showRulers &&
        stereo->hasValidSplit()) {
        aids.showStereoRuler = true;
        aids.stereoRulerPos = stereo->getSettings().baseOffset;
        aids.stereoRulerColor = stereo->getSettings().rulerColor;
    }
    return aids;
}

namespace {

// The box lines of one direction: project positions first + k * spacing
// (first is the multiple at or before the area's start, counted from the
// offset toward zero), each on canvas position positionOf(p); drawLine
// is called for those inside [low, high].
template <class PositionOf, class DrawLine>
void boxLines(int32_t areaStart, int32_t spacing, int32_t offset, double canvasSpacing, int32_t low,
              int32_t high, PositionOf positionOf, DrawLine drawLine) {
    // E.g. areaStart 25, spacing 10, offset 3: q is 2 and p is 23, the line at or before 25; the
    // division needs a positive spacing, which every caller checks.
    const int64_t q = (int64_t(areaStart) - offset) / spacing;
    int64_t p = q * spacing + offset;
    const int32_t first = positionOf(p);
    // Skip ahead when the project area starts far before the screen area.
    if (first < low && canvasSpacing > 0) {
        // E.g. first -1000, low 0, canvasSpacing 40 skips 24 spacings, one fewer than the 25 that
        // fit, so rounding cannot carry the first line past low.
        const int64_t skip = int64_t((double(low) - first) / canvasSpacing) - 1;
        if (skip > 0) p += skip * spacing;
    }
    // Canvas positions grow with p because scale and spacing are positive, so the loop ends once a
    // line passes high.
    for (;; p += spacing) {
        const int32_t position = positionOf(p);
        if (position > high) break;
        if (position >= low) drawLine(position);
    }
}

} // namespace

void TGridRenderer::render(TBaseBitmap& destBitmap, const TRectangle& areaInScreen,
                           const TRectangle& areaInProject,
                           const ICanvasViewInformation& canvasViewInformation, bool checkDisplayLimit) {
    TRectangle clip = areaInScreen;
    // The screen area is cut to the bitmap first; an empty result or an empty project area draws
    // nothing.
    clip.clip(destBitmap.getSizeAsRectangle());
    if (clip.isEmpty() || areaInProject.isEmpty()) return;
    const TGridSettings* settings = FAids.gridSettings;

    const double scale = canvasViewInformation.getScale();
    const TPoint pixelSize = canvasViewInformation.getPixelSize();
    // scaleX and scaleY fold the view's pixel size into the zoom, e.g. scale 4 with pixel size (2,
    // 1) gives 8 canvas columns per project column and 4 canvas rows per project row.
    TPass pass{destBitmap,
               clip,
               areaInProject,
               scale,
               scale * pixelSize.x,
               scale * pixelSize.y,
               canvasViewInformation.getViewPortProject(),
               canvasViewInformation.getViewPortCanvas(),
               std::vector<TPixelARGB>(size_t(std::max(clip.width, clip.height)))};
    // The negated tests also return on a NaN scale, besides zero or negative ones; every later
    // division and loop relies on positive scales.
    if (!(pass.scaleX > 0.0) || !(pass.scaleY > 0.0)) return;

    auto drawBoxGrid = [&](const TBoxGrid& grid) {
        pass.useColor(grid.color);
        if (grid.mode == TGridEntryMode::grSingleVerticalRule) {
            // A rule closer than cMinLineDistance canvas pixels to the origin is skipped; this
            // also rejects a zero or negative position before it is used as a divisor below.
            if (truncToInt(grid.singleVerticalRulePos * pass.scaleX) < cMinLineDistance) return;
            // For the stereo ruler boxWidth is 0, so x is the ruler position itself; e.g. position
            // 200 draws at project column 200, across the whole clip.
            const int64_t x = int64_t(grid.singleVerticalRulePos) +
                              int64_t(areaInProject.left / grid.singleVerticalRulePos) * grid.boxWidth;
            pass.vertical(pass.columnOf(x), clip.top, clip.height);
            return;
        }
        // Each rule needs a positive spacing at least cMinLineDistance canvas pixels wide, e.g.
        // box height 2 is skipped at scaleY 1 and drawn at scaleY 2; every line spans the whole
        // clip.
        if (grid.horizontalRule && grid.boxHeight > 0 &&
            truncToInt(grid.boxHeight * pass.scaleY) >= cMinLineDistance)
            boxLines(
                areaInProject.top, grid.boxHeight, grid.offsetY, grid.boxHeight * pass.scaleY, clip.top,
                clip.getBottom(), [&](int64_t y) { return pass.rowOf(y); },
                [&](int32_t row) { pass.horizontal(clip.left, row, clip.width); });
        if (grid.verticalRule && grid.boxWidth > 0 &&
            truncToInt(grid.boxWidth * pass.scaleX) >= cMinLineDistance)
            boxLines(
                areaInProject.left, grid.boxWidth, grid.offsetX, grid.boxWidth * pass.scaleX, clip.left,
                clip.getRight(), [&](int64_t x) { return pass.columnOf(x); },
                [&](int32_t column) { pass.vertical(column, clip.top, clip.height); });
    };

    // Pattern cells are anchored at project (0, 0); the lines run along the
    // project pixels' edges, the left-edge line one pixel longer so that it
    // meets the next cell's top line.
    auto drawPatternGrid = [&](const TGridEntry& entry) {
        // Pattern grids need a zoom above 2 and a valid pattern size; the zoom test uses scale,
        // not the pixel-size scales.
        if (!(scale > 2.0) || !entry.hasValidPatternSize()) return;
        pass.useColor(entry.color);
        const int32_t pw = entry.patternWidth;
        const int32_t ph = entry.patternHeight;
        // The first project row and column whose canvas pixels reach the clip.
        const int64_t firstY = std::max<int64_t>(
            areaInProject.top, int64_t(std::floor((clip.top - pass.viewPortCanvas.top) / pass.scaleY)) +
                                   pass.viewPortProject.top - 1);
        const int64_t firstX = std::max<int64_t>(
            areaInProject.left, int64_t(std::floor((clip.left - pass.viewPortCanvas.left) / pass.scaleX)) +
                                    pass.viewPortProject.left - 1);
        const int64_t lastY = int64_t(areaInProject.top) + areaInProject.height - 1;
        const int64_t lastX = int64_t(areaInProject.left) + areaInProject.width - 1;
        for (int64_t y = firstY; y <= lastY; ++y) {
            const int32_t row = pass.rowOf(y);
            // Rows run downward: one starting below the clip ends the loop, one ending above it is
            // skipped.
            if (row > clip.getBottom()) break;
            const int32_t nextRow = pass.rowOf(y + 1);
            if (nextRow < clip.top) continue;
            const int32_t i = floorMod(y, ph);
            for (int64_t x = firstX; x <= lastX; ++x) {
                const int32_t column = pass.columnOf(x);
                if (column > clip.getRight()) break;
                const int32_t nextColumn = pass.columnOf(x + 1);
                if (nextColumn < clip.left) continue;
                // patternGridLines holds two flags per cell, row by row: index 2 * cell is the
                // cell's left edge, 2 * cell + 1 its top edge.
                const size_t cell = size_t(i) * size_t(pw) + size_t(floorMod(x, pw));
                // The top edge spans the canvas columns of this project column, e.g. columns 8 to
                // 11 at scaleX 4.
                if (entry.patternGridLines[2 * cell + 1] != 0)
                    pass.horizontal(column, row, int64_t(nextColumn) - column);
                if (entry.patternGridLines[2 * cell] != 0)
                    pass.vertical(column, row, int64_t(nextRow) - row + 1);
            }
        }
    };

    // 1. The enabled entries, the last index first, so that entry 0 is on top.
    if (settings != nullptr && settings->enabled) {
        const int32_t zoom = truncToInt(scale);
        // Counts down from the last index; the test idx-- > 0 stops after index 0 and draws
        // nothing for an empty list.
        for (size_t idx = settings->grids.size(); idx-- > 0;) {
            const TGridEntry& entry = *settings->grids[idx];
            if (!entry.enabled) continue;
            // A limit of 0 means none; the zoom is the scale truncated, e.g. scale 3.5 with
            // zoomStartLimit 4 is skipped.
            if (checkDisplayLimit && ((entry.zoomStartLimit != 0 && zoom < entry.zoomStartLimit) ||
                                      (entry.zoomEndLimit != 0 && zoom > entry.zoomEndLimit)))
                continue;
            if (entry.mode == TGridEntryMode::grPattern)
                drawPatternGrid(entry);
            else
                drawBoxGrid(TBoxGrid::of(entry));
        }
    }

    // 2. The tile borders of pattern drawing.
    const IGridPatternTiling* tiling =
        FPatternDrawProcessor != nullptr ? FPatternDrawProcessor : FAids.patternTiling;
    if (settings != nullptr && settings->showPatternRepeatGrid && tiling != nullptr) {
        const int32_t pw = tiling->getTileWidth();
        const int32_t ph = tiling->getTileHeight();
        if (pw > 0 && ph > 0) {
            pass.useColor(settings->patternRepeatGridColor);
            const IGridPatternTiling::TShift shift = tiling->getShift();
            const TRectangle& a = areaInProject;
            // Tile counts round up, e.g. area width 100 with tile width 32 gives 4 columns.
            const int64_t columnCount = (int64_t(a.width) + pw - 1) / pw;
            const int64_t rowCount = (int64_t(a.height) + ph - 1) / ph;
            const int64_t aRight = int64_t(a.left) + a.width - 1;
            const int64_t aBottom = int64_t(a.top) + a.height - 1;
            const auto start = [&](int64_t x, int64_t y) {
                return tiling->getTileStart(clampToInt32(double(x)), clampToInt32(double(y)));
            };
            // For each step of one tile width from the area's left, a border is drawn across the
            // whole clip at the start of the tile that holds the step's last column on the area's
            // top row; with rows shifted right these are drawn per row below instead.
            if (shift != IGridPatternTiling::TShift::horizontal)
                for (int64_t n = 0; n < columnCount; ++n)
                    pass.vertical(pass.truncColumnOf(start(a.left + n * pw + pw - 1, a.top).x), clip.top,
                                  clip.height);
            // The same for rows; skipped when columns are shifted down.
            if (shift != IGridPatternTiling::TShift::vertical)
                for (int64_t n = 0; n < rowCount; ++n)
                    pass.horizontal(clip.left, pass.truncRowOf(start(a.left, a.top + n * ph + ph - 1).y),
                                    clip.width);
            if (shift == IGridPatternTiling::TShift::horizontal) {
                // Each tile row: the left edges of its tiles, one tile high.
                const int32_t length = roundHalfEven(ph * pass.scaleY);
                bool done = false;
                for (int64_t n = 0; n <= rowCount && !done; ++n)
                    for (int64_t m = 0; m <= columnCount; ++m) {
                        const TPoint tile = start(a.left + m * pw + pw - 1, a.top + n * ph);
                        if (tile.y > aBottom) {
                            done = true;
                            break;
                        }
                        if (tile.x > aRight) break;
                        const int32_t top = pass.truncRowOf(tile.y);
                        // Each piece is one tile high in canvas rows, cut at the viewport's
                        // bottom.
                        const int64_t bottom =
                            std::min<int64_t>(int64_t(top) + length,
                                              pass.viewPortCanvas.top + int64_t(pass.viewPortCanvas.height));
                        pass.vertical(pass.truncColumnOf(tile.x), top, bottom - top);
                    }
            } else if (shift == IGridPatternTiling::TShift::vertical) {
                // Each tile column: the top edges of its tiles, one tile wide.
                const int32_t length = roundHalfEven(pw * pass.scaleX);
                bool done = false;
                for (int64_t m = 0; m <= columnCount && !done; ++m)
                    for (int64_t n = 0; n <= rowCount; ++n) {
                        const TPoint tile = start(a.left + m * pw, a.top + n * ph + ph - 1);
                        if (tile.x > aRight) {
                            done = true;
                            break;
                        }
                        if (tile.y > aBottom) break;
                        const int32_t left = pass.truncColumnOf(tile.x);
                        const int64_t right =
                            std::min<int64_t>(int64_t(left) + length,
                                              pass.viewPortCanvas.left + int64_t(pass.viewPortCanvas.width));
                        pass.horizontal(left, pass.truncRowOf(tile.y), right - left);
                    }
            }
        }
    }

    // 3. The snap grid, in the colour of the box entry of its cell size when
    // there is one, at the snap grid's alignment, without zoom limits.
    if (FAids.lockGrid != nullptr && FAids.lockGrid->Enabled && FAids.lockGrid->showGrid) {
        const TSnapGrid& snap = *FAids.lockGrid;
        // A box entry of the snap grid's cell size lends its colour and rules; otherwise both
        // rules are drawn in cSnapGridColor.
        const TGridEntry* entry =
            settings != nullptr ? settings->findBoxGrid(snap.getWidth(), snap.getHeight()) : nullptr;
        TBoxGrid grid;
        if (entry != nullptr) {
            grid = TBoxGrid::of(*entry);
        } else {
            grid.color = cSnapGridColor;
            grid.horizontalRule = grid.verticalRule = true;
            grid.boxWidth = snap.getWidth();
            grid.boxHeight = snap.getHeight();
        }
        // The offsets always follow the snap grid's alignment, and drawBoxGrid applies no zoom
        // limits, only cMinLineDistance.
        grid.offsetX = snap.getAlignLeft();
        grid.offsetY = snap.getAlignTop();
        drawBoxGrid(grid);
    }

    // 4. The stereo ruler where the right image starts.
    if (FAids.showStereoRuler) {
        // Drawn last, over every other grid; boxWidth stays 0, so the rule is not repeated.
        TBoxGrid grid;
        grid.mode = TGridEntryMode::grSingleVerticalRule;
        grid.singleVerticalRulePos = FAids.stereoRulerPos;
        grid.color = FAids.stereoRulerColor;
        drawBoxGrid(grid);
    }
}

} // namespace qv
