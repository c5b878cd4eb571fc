/*
 * Checks the grid renderer pixel by pixel on a bitmap filled with a background colour. It covers
 * box grids, pattern-cell edges, tile-border (pattern repeat) grids, the snap grid and the stereo
 * ruler. Each test builds TGridSettings, TGridProjectAids or a TProject, wraps them in a
 * TGridRenderer, and renders through TRenderCase::render, which maps the project area to canvas
 * with TCanvasCoordinateCalculator. It then reads back which canvas rows and columns differ from
 * the background. viewOf puts the viewport's project origin at canvas (50, 50), so project column
 * x at zoom s lands near canvas 50 + s·x. A seeded random test compares whole bitmaps against
 * reference painters that re-derive every line for each pixel.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "canvas/apCanvasCoordinateCalculator.h"
#include "canvas/apGridRenderer.h"
#include "document/project/apGridSettings.h"
#include "document/project/prProject.h"
#include "document/project/prProjectSettings.h"
#include "pixeldata/apBaseBitmap.h"
#include "support/qvTestCanvasView.h"
#include "document/project/apPatternDrawProcessor.h"

namespace qvtest_grid_renderer {

using namespace qv;
using qvtest::TTestCanvasView;

namespace {

// Fill colour of every test bitmap. Any pixel that differs from it counts as drawn, so line
// colours must never equal it.
constexpr TPixelARGB cBackground{0xFF010203u};

// Reads one pixel through getPixel, so tests compare whole ARGB values, alpha included.
TPixelARGB pixelAt(const TBaseBitmap& bitmap, int32_t x, int32_t y) {
    TPixelARGB pixel;
    bitmap.getPixel(x, y, pixel);
    return pixel;
}

// Full-alpha ARGB form of a BGR colour, the value expected for a line of that colour. Comparing
// against it also checks that lines are written opaque.
TPixelARGB opaque(TColorBGR color) {
    return TPixelARGB::fromChannels(255, color.red(), color.green(), color.blue());
}

// A view at the scale and pixel size whose viewport shows the project from
// viewPortProject's top-left at canvas (50, 50).
TTestCanvasView viewOf(float scale, TPoint pixelSize = {1, 1}, TPoint projectOrigin = {0, 0}) {
    TTestCanvasView view;
    view.scale = scale;
    view.pixelSize = pixelSize;
    view.viewPortProject = TRectangle::fromValues(projectOrigin.x, projectOrigin.y, 400, 400);
    // The canvas viewport starts at (50, 50), which is why expected canvas positions below are 50
    // plus the scaled distance from viewPortProject's corner.
    view.viewPortCanvas = TRectangle::fromValues(50, 50, 250, 250);
    view.visibleCanvasArea = view.viewPortCanvas;
    view.canvasArea = TRectangle::fromValues(0, 0, 300, 300);
    return view;
}

// Enabled box entry with both rules unless the caller turns one off. Offsets and zoom limits keep
// TGridEntry's defaults.
std::unique_ptr<TGridEntry> boxEntry(int32_t width, int32_t height, TColorBGR color, bool horizontal = true,
                                     bool vertical = true) {
    auto entry = std::make_unique<TGridEntry>();
    entry->mode = TGridEntryMode::grBox;
    entry->enabled = true;
    entry->color = color;
    entry->boxWidth = width;
    entry->boxHeight = height;
    entry->horizontalRule = horizontal;
    entry->verticalRule = vertical;
    return entry;
}

// Cells are copied row by row, so cell (x, y) is at y·width + x, the same layout the reference
// reads. calculateGridLines runs after the cells are filled, in the same order the random test
// uses.
std::unique_ptr<TGridEntry> patternEntry(int32_t width, int32_t height, const std::vector<uint8_t>& cells,
                                         TColorBGR color) {
    auto entry = std::make_unique<TGridEntry>();
    entry->mode = TGridEntryMode::grPattern;
    entry->enabled = true;
    entry->color = color;
    entry->patternWidth = width;
    entry->patternHeight = height;
    for (size_t i = 0; i < cells.size(); ++i)
        entry->pattern[i] = cells[i];
    entry->calculateGridLines();
    return entry;
}

// Each case gets its own 300 × 300 background bitmap, so each expectation sees only that render's
// pixels.
struct TRenderCase {
    TBaseBitmap bitmap;
    TRenderCase(int32_t width = 300, int32_t height = 300) {
        bitmap.resize(width, height);
        bitmap.fill(cBackground);
    }
    // The project area on the view's canvas, rendered.
    void render(TGridRenderer& renderer, const TTestCanvasView& view, const TRectangle& areaInProject,
                bool checkDisplayLimit = true) {
        // The renderer receives the area twice: as the canvas rectangle from this calculator and
        // in project coordinates.
        const auto calculator = TCanvasCoordinateCalculator::build(view);
        renderer.render(bitmap, calculator.projectToCanvas(areaInProject), areaInProject, view,
                        checkDisplayLimit);
    }
    // Canvas columns of row y (rows of column x) that are not background.
    std::vector<int32_t> columnsInRow(int32_t y) const {
        std::vector<int32_t> result;
        for (int32_t x = 0; x < bitmap.getWidth(); ++x)
            if (!(pixelAt(bitmap, x, y) == cBackground)) result.push_back(x);
        return result;
    }
    std::vector<int32_t> rowsInColumn(int32_t x) const {
        std::vector<int32_t> result;
        for (int32_t y = 0; y < bitmap.getHeight(); ++y)
            if (!(pixelAt(bitmap, x, y) == cBackground)) result.push_back(y);
        return result;
    }
    // True while every pixel is still background. Cases use it where a limit, a switch or clipping
    // must suppress all drawing.
    bool untouched() const {
        for (int32_t y = 0; y < bitmap.getHeight(); ++y)
            if (!columnsInRow(y).empty()) return false;
        return true;
    }
};

// Inclusive sequence: every(50, 16, 146) gives 50, 66, 82, 98, 114, 130, 146. last appears only if
// it falls on the step.
std::vector<int32_t> every(int32_t first, int32_t step, int32_t last) {
    std::vector<int32_t> result;
    for (int32_t v = first; v <= last; v += step)
        result.push_back(v);
    return result;
}

// Two line colours distinct from each other and from cBackground, so the owner of a pixel can be
// told by its colour.
const TColorBGR cRed = TColorBGR::fromChannels(200, 10, 20);
const TColorBGR cBlue = TColorBGR::fromChannels(5, 30, 220);

} // namespace

// Only the vertical rule is on, so a row between horizontal positions shows just the vertical
// lines.
TEST(TGridRenderer, boxGridSpacingFollowsTheZoom) {
    TGridSettings settings;
    settings.enabled = true;
    settings.grids.push_back(boxEntry(16, 16, cRed, false, true));
    const TRectangle area = TRectangle::fromValues(0, 0, 100, 100);
    {
        TRenderCase c;
        TGridRenderer renderer(settings);
        c.render(renderer, viewOf(1.0f), area);
        // Project columns 0, 16, ... 96 at canvas 50 + x, each line in the entry's colour.
        EXPECT_EQ(c.columnsInRow(60), every(50, 16, 146));
        // Checked as a literal ARGB value rather than through opaque(), so this expectation does
        // not depend on that helper.
        EXPECT_EQ(pixelAt(c.bitmap, 66, 60), TPixelARGB(0xFFC80A14u));
        // A vertical line spans every canvas row of the 100-row area (50 .. 149), not just the row
        // tested above.
        EXPECT_EQ(c.rowsInColumn(66), every(50, 1, 149));
    }
    // Spacing 2 at zoom 1 is 2 canvas pixels. Lines must be more than 2 canvas pixels apart (the
    // reference's trunc(width · sx) > 2), so nothing is drawn.
    settings.grids[0]->boxWidth = 2;
    {
        TRenderCase c;
        TGridRenderer renderer(settings);
        c.render(renderer, viewOf(1.0f), area);
        EXPECT_TRUE(c.untouched()) << "two canvas pixels apart is too close";
    }
    {
        TRenderCase c;
        TGridRenderer renderer(settings);
        // The same spacing at zoom 2 is 4 canvas pixels. Project columns 0, 2, ... 38 of the
        // 40-wide area land on canvas 50, 54, ... 126.
        c.render(renderer, viewOf(2.0f), TRectangle::fromValues(0, 0, 40, 40));
        EXPECT_EQ(c.columnsInRow(60), every(50, 4, 126));
    }
    {
        // Non-square pixels: a 2 x 1 pixel doubles the distance of the vertical lines only.
        settings.grids[0]->boxWidth = 3;
        settings.grids[0]->boxHeight = 3;
        settings.grids[0]->horizontalRule = true;
        TRenderCase c;
        TGridRenderer renderer(settings);
        // Horizontal spacing is 3 · 2 = 6 and vertical spacing is 3 · 1 = 3. Columns 0 .. 27 give
        // canvas 50 .. 104 step 6, and rows give 50 .. 77 step 3. Row and column 51 lie between
        // lines, so each list holds only the other direction's lines.
        c.render(renderer, viewOf(1.0f, {2, 1}), TRectangle::fromValues(0, 0, 30, 30));
        EXPECT_EQ(c.columnsInRow(51), every(50, 6, 104));
        EXPECT_EQ(c.rowsInColumn(51), every(50, 3, 77));
    }
}

TEST(TGridRenderer, offsetsPlaceOneLineAndRepeatFromIt) {
    struct Case {
        int32_t offset;
        std::vector<int32_t> projectColumns;
    };
    // The offset is taken modulo the box size: 40 mod 16 = 8, and -11 gives the non-negative
    // remainder 5. The lines repeat from there in both directions inside the 48-pixel area.
    for (const Case& k :
         {Case{5, {5, 21, 37}}, Case{40, {8, 24, 40}}, Case{-11, {5, 21, 37}}, Case{0, {0, 16, 32}}}) {
        TGridSettings settings;
        settings.enabled = true;
        settings.grids.push_back(boxEntry(16, 16, cRed));
        settings.grids[0]->offsetX = k.offset;
        settings.grids[0]->offsetY = k.offset;
        TRenderCase c;
        TGridRenderer renderer(settings);
        c.render(renderer, viewOf(1.0f), TRectangle::fromValues(0, 0, 48, 48));
        std::vector<int32_t> expected;
        for (int32_t x : k.projectColumns)
            expected.push_back(50 + x);
        // Row 51 and column 96 (project 1 and 46) sit on no line for any offset here, so each list
        // shows only the crossing direction.
        EXPECT_EQ(c.columnsInRow(51), expected) << k.offset;
        EXPECT_EQ(c.rowsInColumn(96), expected) << k.offset;
    }
}

TEST(TGridRenderer, zoomLimitsHideEntriesOutsideTheirRange) {
    struct Case {
        float scale;
        bool checkLimit;
        bool shown;
    };
    // The reference compares the truncated zoom int(scale) with the limits, which are inclusive.
    // 3.9 gives 3 < 4 and is hidden, 9 > 8 is hidden, and 4 and 8 are shown. With checkLimit false
    // both limits are ignored.
    for (const Case& k : {Case{3.9f, true, false}, Case{4.0f, true, true}, Case{8.0f, true, true},
                          Case{9.0f, true, false}, Case{3.9f, false, true}, Case{9.0f, false, true}}) {
        TGridSettings settings;
        settings.enabled = true;
        settings.grids.push_back(boxEntry(4, 4, cRed));
        settings.grids[0]->zoomStartLimit = 4;
        settings.grids[0]->zoomEndLimit = 8;
        TRenderCase c;
        TGridRenderer renderer(settings);
        c.render(renderer, viewOf(k.scale), TRectangle::fromValues(0, 0, 20, 20), k.checkLimit);
        EXPECT_EQ(!c.untouched(), k.shown) << k.scale << " " << k.checkLimit;
    }
}

TEST(TGridRenderer, disabledEntriesAndDisabledSettingsDrawNothing) {
    TGridSettings settings;
    settings.enabled = true;
    settings.grids.push_back(boxEntry(8, 8, cRed));
    settings.grids[0]->enabled = false;
    TRenderCase c;
    // Rendered on a temporary renderer with a fixed canvas rectangle that equals project (0, 0,
    // 40, 40) at zoom 1 in viewOf, instead of through TRenderCase::render.
    TGridRenderer(settings).render(c.bitmap, TRectangle::fromValues(50, 50, 40, 40),
                                   TRectangle::fromValues(0, 0, 40, 40), viewOf(1.0f), true);
    EXPECT_TRUE(c.untouched());
    settings.grids[0]->enabled = true;
    // The entry is enabled again but the settings are switched off. The settings flag alone must
    // suppress all entries.
    settings.enabled = false;
    TGridRenderer(settings).render(c.bitmap, TRectangle::fromValues(50, 50, 40, 40),
                                   TRectangle::fromValues(0, 0, 40, 40), viewOf(1.0f), true);
    EXPECT_TRUE(c.untouched());
}

TEST(TGridRenderer, entryZeroIsDrawnOverEntryOne) {
    TGridSettings settings;
    settings.enabled = true;
    settings.grids.push_back(boxEntry(8, 8, cRed));
    settings.grids.push_back(boxEntry(8, 8, cBlue));
    // Entry 1 is shifted by 4 columns. Its vertical lines fall halfway between entry 0's and cross
    // entry 0's horizontal lines at rows 0, 8, and so on.
    settings.grids[1]->offsetX = 4;
    TRenderCase c;
    TGridRenderer renderer(settings);
    c.render(renderer, viewOf(1.0f), TRectangle::fromValues(0, 0, 32, 32));
    // Entry 1's vertical lines cross entry 0's horizontal lines: entry 0 wins.
    EXPECT_EQ(pixelAt(c.bitmap, 54, 58), opaque(cRed));
    // Just below that crossing only entry 1's line at project column 4 remains, in blue.
    EXPECT_EQ(pixelAt(c.bitmap, 54, 59), opaque(cBlue));
    // Project (8, 9) lies on entry 0's column 8 only, since entry 1's columns are 4, 12, and so
    // on, so the pixel is red.
    EXPECT_EQ(pixelAt(c.bitmap, 58, 59), opaque(cRed));
}

TEST(TGridRenderer, theLastRowAndColumnOfTheAreaGetTheirLines) {
    // A repaint of project rows and columns 0 .. 15 at zoom 1 with lines on
    // row and column 15: they lie on the area's last canvas row and column.
    TGridSettings settings;
    settings.enabled = true;
    settings.grids.push_back(boxEntry(16, 16, cRed));
    settings.grids[0]->offsetX = 15;
    settings.grids[0]->offsetY = 15;
    TRenderCase c;
    TGridRenderer renderer(settings);
    // The area's canvas rectangle is 50 .. 65 in both directions. The lines at project 15 map to
    // canvas 65, its last row and column.
    c.render(renderer, viewOf(1.0f), TRectangle::fromValues(0, 0, 16, 16));
    EXPECT_EQ(c.columnsInRow(65), every(50, 1, 65));
    EXPECT_EQ(c.rowsInColumn(65), every(50, 1, 65));
    // Row 60 (project 10) crosses only the vertical line.
    EXPECT_EQ(c.columnsInRow(60), std::vector<int32_t>{65});
}

TEST(TGridRenderer, patternGridShowsAboveZoomTwo) {
    TGridSettings settings;
    settings.enabled = true;
    // Values 1, 2: each cell differs from its left neighbour (the first
    // compares with the last); rows repeat, so no top edges.
    settings.grids.push_back(patternEntry(2, 1, {1, 2}, cRed));
    const TRectangle area = TRectangle::fromValues(0, 0, 6, 4);
    {
        TRenderCase c;
        TGridRenderer renderer(settings);
        c.render(renderer, viewOf(2.0f), area);
        // Pattern edges need a scale strictly above 2 (the reference's scale > 2.0f), so zoom 2
        // draws nothing.
        EXPECT_TRUE(c.untouched());
    }
    {
        TRenderCase c;
        TGridRenderer renderer(settings);
        c.render(renderer, viewOf(4.0f), area);
        // Every cell differs from its left neighbour, so each project column 0 .. 5 has a left
        // edge: canvas 50, 54, ... 70.
        EXPECT_EQ(c.columnsInRow(55), every(50, 4, 70));
        // Left edges are one pixel longer than a cell. The extra pixel at canvas row 66 falls
        // outside the area's rectangle (rows 50 .. 65) and is clipped.
        EXPECT_EQ(c.rowsInColumn(54), every(50, 1, 65)) << "left edges run down the whole area";
    }
    {
        // At 2.5 the project pixels are 2 or 3 canvas pixels wide; the lines
        // stay on their edges: canvas 50 + round(2.5 x), halves to even.
        TRenderCase c;
        TGridRenderer renderer(settings);
        c.render(renderer, viewOf(2.5f), area);
        // round(2.5 · x) for x = 0 .. 5 gives 0, 2, 5, 8, 10, 12, since 2.5 and 7.5 round to 2 and
        // 8.
        EXPECT_EQ(c.columnsInRow(53), (std::vector<int32_t>{50, 52, 55, 58, 60, 62}));
    }
}

TEST(TGridRenderer, patternCellsHaveTopAndLeftEdgesWhereValuesChange) {
    TGridSettings settings;
    settings.enabled = true;
    // 2 x 2 cells: only cell (1, 1) differs.
    settings.grids.push_back(patternEntry(2, 2, {0, 0, 0, 7}, cBlue));
    TRenderCase c;
    TGridRenderer renderer(settings);
    // At zoom 3 each project pixel covers 3 canvas pixels: project x maps to canvas 50 + 3x.
    c.render(renderer, viewOf(3.0f), TRectangle::fromValues(0, 0, 4, 4));
    // Cell (1, 1) has a top and a left edge; cells (0, 1) and (1, 0) have the
    // edge toward it on their side ((0, 1)'s left edge compares with (1, 1)).
    const TPixelARGB line = opaque(cBlue);
    // Top edge of project pixel (1, 1) at canvas row 53, columns 53 .. 55.
    for (int32_t x = 53; x <= 55; ++x)
        EXPECT_EQ(pixelAt(c.bitmap, x, 53), line) << x;
    // Top edge of (1, 0) (compared with (1, 1) as the row above wraps): row 50.
    EXPECT_EQ(pixelAt(c.bitmap, 54, 50), line);
    // Left edge of (1, 1), rows 53 .. 56 (one longer, clipped by nothing here).
    for (int32_t y = 53; y <= 56; ++y)
        EXPECT_EQ(pixelAt(c.bitmap, 53, y), line) << y;
    // Left edge of (0, 1): column 50, rows 53 .. 56.
    EXPECT_EQ(pixelAt(c.bitmap, 50, 54), line);
    // Cell (0, 0) has neither edge.
    EXPECT_EQ(pixelAt(c.bitmap, 51, 50), cBackground);
    EXPECT_EQ(pixelAt(c.bitmap, 50, 51), cBackground);
}

TEST(TGridRenderer, patternCellsAreAnchoredAtTheProjectOriginAlsoLeftOfIt) {
    TGridSettings settings;
    settings.enabled = true;
    settings.grids.push_back(patternEntry(3, 1, {0, 0, 5}, cRed));
    // The view starts at project column -6: the areas reach negative columns.
    TRenderCase c;
    TGridRenderer renderer(settings);
    // The view's project origin is (-6, 0), so project -6 maps to canvas 50 and each column is 4
    // canvas pixels wide. Cell indices must wrap to non-negative values left of 0: column -4 is
    // cell 2.
    c.render(renderer, viewOf(4.0f, {1, 1}, {-6, 0}), TRectangle::fromValues(-6, 0, 12, 2));
    // Value 5 sits at columns ≡ 2 (mod 3): its left edge and the edge after it
    // (the next cell compares with it) at columns -6, -4, -3, -1, 0, 2, 3, 5.
    std::vector<int32_t> expected;
    for (int32_t x : {-6, -4, -3, -1, 0, 2, 3, 5})
        expected.push_back(50 + (x + 6) * 4);
    // Row 52 is project row 0. A one-row pattern compares each row with itself, so no top edges
    // appear.
    EXPECT_EQ(c.columnsInRow(52), expected);
}

namespace {

// Tiles of a fixed size, rows shifted right by shiftX per tile row or columns
// shifted down by shiftY per tile column, written from the definition of a
// shifted tiling.
class TTestTiling : public IGridPatternTiling {
public:
    // The shift value is the distance each successive tile row (or column) moves. It is stored as
    // given and reduced modulo the tile size only in getTileStart.
    TTestTiling(int32_t w, int32_t h, TShift shift, int32_t shiftValue)
        : FW(w), FH(h), FShift(shift), FShiftValue(shiftValue) {}
    int32_t getTileWidth() const override { return FW; }
    int32_t getTileHeight() const override { return FH; }
    TShift getShift() const override { return FShift; }
    // Returns the top-left corner of the tile holding (x, y). Floor division puts negative
    // coordinates into the tile to their left or above. Example, horizontal 10 × 10 with shift 4:
    // y = 15 is tile row 1 with b = 4, and x = 2 gives 4 + 10 · floor(-2 / 10) = -6, so the start
    // is (-6, 10).
    TPoint getTileStart(int32_t x, int32_t y) const override {
        auto floorDiv = [](int32_t a, int32_t b) { return int32_t(std::floor(double(a) / b)); };
        if (FShift == TShift::horizontal) {
            const int32_t row = floorDiv(y, FH);
            // The row's shift is reduced to 0 .. FW-1 even for negative rows or shift values: row
            // -1 with shift 4 and FW 10 gives 6.
            const int32_t b = ((row * FShiftValue) % FW + FW) % FW;
            return TPoint{b + FW * floorDiv(x - b, FW), FH * row};
        }
        if (FShift == TShift::vertical) {
            const int32_t column = floorDiv(x, FW);
            const int32_t b = ((column * FShiftValue) % FH + FH) % FH;
            return TPoint{FW * column, b + FH * floorDiv(y - b, FH)};
        }
        // No shift: a plain grid of tiles anchored at (0, 0).
        return TPoint{FW * floorDiv(x, FW), FH * floorDiv(y, FH)};
    }

private:
    int32_t FW, FH;
    TShift FShift;
    int32_t FShiftValue;
};

} // namespace

TEST(TGridRenderer, patternRepeatGridMarksTheTileBorders) {
    TGridSettings settings;
    // Only the repeat grid is switched on here, so every drawn pixel must have its colour.
    settings.showPatternRepeatGrid = true;
    settings.patternRepeatGridColor = cBlue;
    const TRectangle area = TRectangle::fromValues(0, 0, 40, 30);
    {
        TTestTiling tiling(10, 10, IGridPatternTiling::TShift::none, 0);
        TRenderCase c;
        TGridRenderer renderer(settings);
        // The tiling is a local of this block and outlives the render call that uses it through
        // this pointer.
        renderer.setPatternDrawProcessor(&tiling);
        c.render(renderer, viewOf(2.0f), area);
        // Tiles of 10 at zoom 2 are 20 canvas pixels. Vertical borders fall at project 0 .. 30
        // (canvas 50 .. 110), and horizontal borders at 0, 10, 20 (canvas 50, 70, 90) in the
        // 30-row area.
        EXPECT_EQ(c.columnsInRow(55), every(50, 20, 110));
        EXPECT_EQ(c.rowsInColumn(55), every(50, 20, 90));
        EXPECT_EQ(pixelAt(c.bitmap, 70, 55), opaque(cBlue));
    }
    {
        // Rows shifted right by 4: full horizontal lines, and in each tile
        // row the left edges of its tiles, one tile high.
        TTestTiling tiling(10, 10, IGridPatternTiling::TShift::horizontal, 4);
        TRenderCase c;
        TGridRenderer renderer(settings);
        renderer.setPatternDrawProcessor(&tiling);
        c.render(renderer, viewOf(2.0f), area);
        // Column 51 crosses no segment, only the full horizontal lines.
        EXPECT_EQ(c.rowsInColumn(51), every(50, 20, 90));
        // Tile row 0 (canvas rows 50 .. 69) has no shift, so left edges fall at project 0, 10, 20,
        // 30.
        EXPECT_EQ(c.columnsInRow(55), (std::vector<int32_t>{50, 70, 90, 110}));
        // Row 75 is in tile row 1, shifted by 4, so edges fall at project 4, 14, 24, 34. The tile
        // starting at -6 lies left of the area and gets no segment.
        EXPECT_EQ(c.columnsInRow(75), (std::vector<int32_t>{58, 78, 98, 118}));
        // Tile row 2 is shifted by 8, so edges fall at 8, 18, 28, 38.
        EXPECT_EQ(c.columnsInRow(95), (std::vector<int32_t>{66, 86, 106, 126}));
    }
    {
        // Columns shifted down by 3: full vertical lines and the top edges per column.
        TTestTiling tiling(10, 10, IGridPatternTiling::TShift::vertical, 3);
        TRenderCase c;
        TGridRenderer renderer(settings);
        renderer.setPatternDrawProcessor(&tiling);
        c.render(renderer, viewOf(2.0f), area);
        EXPECT_EQ(c.columnsInRow(51), every(50, 20, 110));
        // Column 55 is in tile column 0 (no shift). Column 75 is in tile column 1 (shift 3: rows
        // 3, 13, 23), and column 95 in tile column 2 (shift 6).
        EXPECT_EQ(c.rowsInColumn(55), (std::vector<int32_t>{50, 70, 90}));
        EXPECT_EQ(c.rowsInColumn(75), (std::vector<int32_t>{56, 76, 96}));
        EXPECT_EQ(c.rowsInColumn(95), (std::vector<int32_t>{62, 82, 102}));
    }
    {
        // The segments stop at the bottom of the canvas viewport; the full
        // lines only at the area's edge.
        TTestTiling tiling(10, 10, IGridPatternTiling::TShift::horizontal, 4);
        TTestCanvasView view = viewOf(2.0f);
        // The canvas viewport now ends at row 94, while the area still reaches row 109.
        view.viewPortCanvas.height = 45;
        TRenderCase c;
        TGridRenderer renderer(settings);
        renderer.setPatternDrawProcessor(&tiling);
        c.render(renderer, view, area);
        // Column 86 is project 18, the left edge of a tile starting at project row 20 (canvas 90).
        // Its 20-pixel segment is cut at 95, leaving 90 .. 94. Rows 50, 70 and 90 also come from
        // the full horizontal lines.
        EXPECT_EQ(c.rowsInColumn(86), (std::vector<int32_t>{50, 70, 90, 91, 92, 93, 94}));
        EXPECT_EQ(c.rowsInColumn(51), every(50, 20, 90));
    }
    {
        // Switched off, or without tiles: nothing.
        TTestTiling tiling(10, 10, IGridPatternTiling::TShift::none, 0);
        settings.showPatternRepeatGrid = false;
        TRenderCase c;
        TGridRenderer renderer(settings);
        renderer.setPatternDrawProcessor(&tiling);
        c.render(renderer, viewOf(2.0f), area);
        EXPECT_TRUE(c.untouched());
    }
    // Cells below one pixel (more repeats than the canvas is wide or high):
    // no borders, and the drawing ends.
    settings.showPatternRepeatGrid = true;
    // Every combination of a zero tile side with each shift kind must leave the bitmap untouched.
    for (const auto& [w, h] : {std::pair{0, 10}, std::pair{10, 0}, std::pair{0, 0}}) {
        for (const auto shift : {IGridPatternTiling::TShift::none, IGridPatternTiling::TShift::horizontal,
                                 IGridPatternTiling::TShift::vertical}) {
            TTestTiling tiling(w, h, shift, 3);
            TRenderCase c;
            TGridRenderer renderer(settings);
            renderer.setPatternDrawProcessor(&tiling);
            c.render(renderer, viewOf(2.0f), area);
            EXPECT_TRUE(c.untouched()) << w << " x " << h << ", shift " << int(shift);
        }
    }
}

TEST(TGridRenderer, projectTilingIsUsedUnlessTheRendererHasItsOwn) {
    TGridSettings settings;
    settings.showPatternRepeatGrid = true;
    settings.patternRepeatGridColor = cBlue;
    TTestTiling projectTiles(10, 10, IGridPatternTiling::TShift::none, 0);
    TTestTiling ownTiles(5, 5, IGridPatternTiling::TShift::none, 0);
    TGridProjectAids aids;
    aids.gridSettings = &settings;
    aids.patternTiling = &projectTiles;
    TRenderCase c1;
    // The renderer has no project, only aids, whose patternTiling supplies 10-pixel tiles: columns
    // 0 and 10 map to canvas 50 and 60 at zoom 1.
    TGridRenderer projectRenderer(nullptr, aids);
    c1.render(projectRenderer, viewOf(1.0f), TRectangle::fromValues(0, 0, 20, 20));
    EXPECT_EQ(c1.columnsInRow(51), (std::vector<int32_t>{50, 60}));
    TRenderCase c2;
    TGridRenderer ownRenderer(nullptr, aids);
    // A tiling set on the renderer takes precedence over the aids' one. Its 5-pixel tiles give
    // four borders in the 20-wide area.
    ownRenderer.setPatternDrawProcessor(&ownTiles);
    c2.render(ownRenderer, viewOf(1.0f), TRectangle::fromValues(0, 0, 20, 20));
    EXPECT_EQ(c2.columnsInRow(51), (std::vector<int32_t>{50, 55, 60, 65}));
}

TEST(TGridRenderer, snapGridTakesTheColourOfItsBoxEntryAndItsOwnAlignment) {
    TGridSettings settings;
    settings.enabled = false; // the snap grid shows without the entries
    settings.grids.push_back(boxEntry(8, 8, cRed));
    TSnapGrid snap;
    snap.setWidth(8);
    snap.setHeight(8);
    // The snap grid's alignment acts as the offset: columns 3, 11, 19 and rows 1, 9, 17 of the
    // 24-pixel area.
    snap.setAlignLeft(3);
    snap.setAlignTop(1);
    snap.Enabled = true;
    snap.showGrid = true;
    TGridProjectAids aids;
    aids.gridSettings = &settings;
    aids.lockGrid = &snap;
    {
        TRenderCase c;
        TGridRenderer renderer(nullptr, aids);
        c.render(renderer, viewOf(1.0f), TRectangle::fromValues(0, 0, 24, 24));
        // Row 52 (project 2) is on no horizontal snap line, so only the vertical lines appear.
        EXPECT_EQ(c.columnsInRow(52), every(53, 8, 69));
        EXPECT_EQ(c.rowsInColumn(52), every(51, 8, 67));
        // The colour comes from the 8 × 8 box entry that has the same cell size as the snap grid.
        EXPECT_EQ(pixelAt(c.bitmap, 53, 52), opaque(cRed));
    }
    {
        // No box entry of that size: grey, both rules.
        snap.setWidth(6);
        // Width 6 with height 8 matches no entry, so both rules are drawn in grey at columns 3, 9,
        // 15, 21.
        TRenderCase c;
        TGridRenderer renderer(nullptr, aids);
        c.render(renderer, viewOf(1.0f), TRectangle::fromValues(0, 0, 24, 24));
        EXPECT_EQ(c.columnsInRow(52), (std::vector<int32_t>{53, 59, 65, 71}));
        EXPECT_EQ(pixelAt(c.bitmap, 53, 52), TPixelARGB(0xFFA0A0A0u));
    }
    {
        // showGrid off hides the snap grid even though Enabled stays set.
        snap.showGrid = false;
        TRenderCase c;
        TGridRenderer renderer(nullptr, aids);
        c.render(renderer, viewOf(1.0f), TRectangle::fromValues(0, 0, 24, 24));
        EXPECT_TRUE(c.untouched());
    }
}

TEST(TGridRenderer, stereoRulerStandsAtTheBaseOffset) {
    TGridProjectAids aids;
    aids.showStereoRuler = true;
    // The ruler is at project column 20. At zoom 2 that is canvas 50 + 40 = 90, spanning the
    // 10-row area's canvas rows 50 .. 69.
    aids.stereoRulerPos = 20;
    aids.stereoRulerColor = TColorBGR(0x00FF00);
    TRenderCase c;
    TGridRenderer renderer(nullptr, aids);
    c.render(renderer, viewOf(2.0f), TRectangle::fromValues(0, 0, 40, 10));
    EXPECT_EQ(c.columnsInRow(60), std::vector<int32_t>{90});
    EXPECT_EQ(c.rowsInColumn(90), every(50, 1, 69));
    // An area that does not hold the ruler's column draws nothing.
    TRenderCase d;
    // Columns 0 .. 18 end at canvas 87, so column 90 falls outside the area's rectangle.
    d.render(renderer, viewOf(2.0f), TRectangle::fromValues(0, 0, 19, 10));
    EXPECT_TRUE(d.untouched());
}

TEST(TGridRenderer, withoutGridsOrOutsideTheBitmapNothingHappens) {
    TRenderCase c;
    // A renderer with neither project nor aids has nothing to draw.
    TGridRenderer(nullptr).render(c.bitmap, TRectangle::fromValues(50, 50, 40, 40),
                                  TRectangle::fromValues(0, 0, 40, 40), viewOf(1.0f), true);
    EXPECT_TRUE(c.untouched());
    TGridSettings settings;
    settings.enabled = true;
    settings.grids.push_back(boxEntry(4, 4, cRed));
    // This canvas rectangle starts at x 300, right of the 300-wide bitmap. The next one (-60 ..
    // -21) lies above and left of it, so both clip to nothing.
    TGridRenderer(settings).render(c.bitmap, TRectangle::fromValues(300, 50, 40, 40),
                                   TRectangle::fromValues(0, 0, 40, 40), viewOf(1.0f), true);
    TGridRenderer(settings).render(c.bitmap, TRectangle::fromValues(-60, -60, 40, 40),
                                   TRectangle::fromValues(0, 0, 40, 40), viewOf(1.0f), true);
    EXPECT_TRUE(c.untouched());
}

// ---------------------------------------------------------------------------
// Random grids, zooms and areas against a per-pixel reference: for every
// canvas pixel of the area, which grid (if any) has a line there.

namespace {

// Reference mapping for one random case. clip is the area's canvas rectangle cut to the bitmap,
// and sx and sy are scale times pixel size.
struct TReference {
    const TTestCanvasView& view;
    TRectangle clip;
    TRectangle area;
    double sx, sy;

    // Maps a project column to a canvas column by rounding to nearest (nearbyint, halves to even
    // in the default mode). At sx 2.5, column 3 gives round(7.5) = 8.
    int32_t R(int64_t x) const {
        return int32_t(std::nearbyint(double(x - view.viewPortProject.left) * sx)) + view.viewPortCanvas.left;
    }
    int32_t RY(int64_t y) const {
        return int32_t(std::nearbyint(double(y - view.viewPortProject.top) * sy)) + view.viewPortCanvas.top;
    }
    // Project columns x near the canvas column X.
    int64_t nearColumn(int32_t X) const {
        // Floor of the inverse mapping. Callers scan two columns either side, because the rounding
        // in R can put a column's canvas position beside this estimate.
        return int64_t(std::floor((X - view.viewPortCanvas.left) / sx)) + view.viewPortProject.left;
    }
    int64_t nearRow(int32_t Y) const {
        return int64_t(std::floor((Y - view.viewPortCanvas.top) / sy)) + view.viewPortProject.top;
    }
};

// Remainder in 0 .. b-1 for positive b, also for negative a: modFloor(-11, 16) = 5.
int32_t modFloor(int64_t a, int32_t b) {
    return int32_t(((a % b) + b) % b);
}

// Writes the lines of a box grid (or a single vertical rule) into expected.
void referenceBox(const TReference& r, std::vector<uint32_t>& expected, int32_t stride, TGridEntryMode mode,
                  bool hRule, bool vRule, int32_t bw, int32_t bh, int32_t ox, int32_t oy, int32_t pos,
                  TColorBGR color) {
    const uint32_t c = opaque(color).value;
    const TRectangle& C = r.clip;
    // A single vertical rule is one line, and its spacing test uses its position instead of a box
    // size.
    if (mode == TGridEntryMode::grSingleVerticalRule) {
        // A position whose scaled value truncates to 2 or less is skipped. Because pos ≤ 0 returns
        // here, pos is positive for the division below.
        if (std::trunc(pos * r.sx) <= 2) return;
        // Truncating division picks a repeat of the rule by boxWidth: pos 20, area.left 45, width
        // 10 gives 20 + 2 · 10 = 40. For the stereo ruler the width is 0, so the rule stays at
        // pos.
        const int32_t X = r.R(int64_t(pos) + int64_t(r.area.left / pos) * bw);
        if (X >= C.left && X < C.left + C.width)
            for (int32_t Y = C.top; Y < C.top + C.height; ++Y)
                expected[size_t(Y) * stride + X] = c;
        return;
    }
    // bh > 0 is tested first, so modFloor never divides by zero. The spacing must exceed 2 canvas
    // pixels after truncation; bh 5 at sy 0.5 gives 2 and is skipped.
    if (hRule && bh > 0 && std::trunc(bh * r.sy) > 2) {
        // First line row the grid starts from, using truncating division: area.top -20, oy 5, bh
        // 16 gives (-25 / 16) · 16 + 5 = -11. No lines are expected above y0.
        const int64_t y0 = int64_t((r.area.top - oy) / bh) * bh + oy;
        for (int32_t Y = C.top; Y < C.top + C.height; ++Y) {
            bool line = false;
            // A canvas row is a line row when any project row within two of its floor estimate is
            // on the grid and rounds onto that row.
            for (int64_t y = r.nearRow(Y) - 2; y <= r.nearRow(Y) + 2; ++y)
                if (y >= y0 && modFloor(y - oy, bh) == 0 && r.RY(y) == Y) line = true;
            if (line)
                for (int32_t X = C.left; X < C.left + C.width; ++X)
                    expected[size_t(Y) * stride + X] = c;
        }
    }
    // Vertical lines follow the same rules with bw, ox and sx. They are written after the
    // horizontal ones, so they cover them at crossings.
    if (vRule && bw > 0 && std::trunc(bw * r.sx) > 2) {
        const int64_t x0 = int64_t((r.area.left - ox) / bw) * bw + ox;
        for (int32_t X = C.left; X < C.left + C.width; ++X) {
            bool line = false;
            for (int64_t x = r.nearColumn(X) - 2; x <= r.nearColumn(X) + 2; ++x)
                if (x >= x0 && modFloor(x - ox, bw) == 0 && r.R(x) == X) line = true;
            if (line)
                for (int32_t Y = C.top; Y < C.top + C.height; ++Y)
                    expected[size_t(Y) * stride + X] = c;
        }
    }
}

// Pattern cells anchored at project (0, 0): a top line where a cell differs
// from the one above, a left line (one pixel longer) where it differs from the
// one to its left, both wrapping around the pattern.
void referencePattern(const TReference& r, std::vector<uint32_t>& expected, int32_t stride,
                      const TGridEntry& e, float scale) {
    // Pattern edges depend on the zoom factor alone, not on the pixel size, and need a scale
    // strictly above 2.
    if (!(scale > 2.0f)) return;
    const int32_t pw = e.patternWidth, ph = e.patternHeight;
    // Cell value at any project pixel, with both coordinates wrapped into the pattern, row-major
    // with width pw.
    auto value = [&](int64_t x, int64_t y) {
        return e.pattern[size_t(modFloor(y, ph) * pw + modFloor(x, pw))];
    };
    // Only project pixels inside the area produce edges. A neighbour outside the area is still
    // compared against but never draws.
    auto inArea = [&](int64_t x, int64_t y) {
        return x >= r.area.left && x < int64_t(r.area.left) + r.area.width && y >= r.area.top &&
               y < int64_t(r.area.top) + r.area.height;
    };
    const uint32_t c = opaque(e.color).value;
    const TRectangle& C = r.clip;
    for (int32_t Y = C.top; Y < C.top + C.height; ++Y)
        for (int32_t X = C.left; X < C.left + C.width; ++X) {
            bool line = false;
            // The search stops at the first edge found, since every edge of the entry has the same
            // colour.
            for (int64_t x = r.nearColumn(X) - 2; x <= r.nearColumn(X) + 2 && !line; ++x)
                for (int64_t y = r.nearRow(Y) - 2; y <= r.nearRow(Y) + 2 && !line; ++y) {
                    if (!inArea(x, y)) continue;
                    // Top edge: canvas row RY(y), columns R(x) up to but excluding R(x + 1), where
                    // the cell differs from the one above.
                    if (r.RY(y) == Y && r.R(x) <= X && X < r.R(x + 1) && value(x, y) != value(x, y - 1))
                        line = true;
                    // Left edge: canvas column R(x), rows RY(y) through RY(y + 1) inclusive, so it
                    // reaches one pixel into the next row.
                    if (r.R(x) == X && r.RY(y) <= Y && Y <= r.RY(y + 1) && value(x, y) != value(x - 1, y))
                        line = true;
                }
            if (line) expected[size_t(Y) * stride + X] = c;
        }
}

// The tile borders: full lines at every tile start inside the area's whole
// tiles, or, where rows (columns) are shifted, one tile long segments at the
// left (top) edge of every tile that starts inside the area, ending at the
// viewport's edge. Positions truncated, segment lengths rounded.
void referenceRepeat(const TReference& r, std::vector<uint32_t>& expected, int32_t stride,
                     const TTestTiling& tiling, TColorBGR color) {
    const uint32_t c = opaque(color).value;
    const TRectangle& C = r.clip;
    const TRectangle& A = r.area;
    const TRectangle& V = r.view.viewPortCanvas;
    const int32_t pw = tiling.getTileWidth(), ph = tiling.getTileHeight();
    const auto shift = tiling.getShift();
    // Tile borders use truncation, not rounding. At sx 2.5, project 3 (from the viewport corner)
    // maps to V.left + 7, not + 8.
    auto Tx = [&](int64_t x) {
        return int32_t(std::trunc(double(x - r.view.viewPortProject.left) * r.sx)) + V.left;
    };
    auto Ty = [&](int64_t y) {
        return int32_t(std::trunc(double(y - r.view.viewPortProject.top) * r.sy)) + V.top;
    };
    auto paint = [&](int32_t x, int32_t y) {
        if (C.isInArea(x, y)) expected[size_t(y) * stride + x] = c;
    };
    // Last project column and row inside the area.
    const int64_t aRight = int64_t(A.left) + A.width - 1, aBottom = int64_t(A.top) + A.height - 1;
    // The area's right edge is extended to a whole number of tiles counted from area.left. Left 0,
    // width 35, pw 10 gives 0 + 4 · 10 - 1 = 39, so a border at 30 still counts.
    const int64_t wholeRight = A.left + int64_t((A.width + pw - 1) / pw) * pw - 1;
    const int64_t wholeBottom = A.top + int64_t((A.height + ph - 1) / ph) * ph - 1;
    // Full vertical lines appear only when rows are not shifted, since shifted rows break vertical
    // borders into segments. Likewise, full horizontal lines appear only without a column shift.
    if (shift != IGridPatternTiling::TShift::horizontal)
        for (int64_t s = A.left; s <= wholeRight; ++s)
            if (modFloor(s, pw) == 0)
                for (int32_t y = C.top; y < C.top + C.height; ++y)
                    paint(Tx(s), y);
    if (shift != IGridPatternTiling::TShift::vertical)
        for (int64_t s = A.top; s <= wholeBottom; ++s)
            if (modFloor(s, ph) == 0)
                for (int32_t x = C.left; x < C.left + C.width; ++x)
                    paint(x, Ty(s));
    // The scan starts two tiles before the area, so tiles that begin left of or above it but reach
    // into it are found. A position is a tile start only if getTileStart returns it unchanged.
    for (int64_t ty = A.top - 2 * ph; ty <= aBottom; ++ty)
        for (int64_t tx = A.left - 2 * pw; tx <= aRight; ++tx) {
            const TPoint start = tiling.getTileStart(int32_t(tx), int32_t(ty));
            if (start.x != tx || start.y != ty) continue; // not a tile's top-left
            // For row-shifted tilings, each tile starting at or right of area.left whose rows
            // reach the area gets a left-edge segment. Its length is the tile height, scaled and
            // rounded, and it is cut at the canvas viewport's bottom.
            if (shift == IGridPatternTiling::TShift::horizontal && tx >= A.left && ty + ph - 1 >= A.top) {
                const int32_t top = Ty(ty);
                const int32_t end =
                    std::min<int32_t>(top + int32_t(std::nearbyint(ph * r.sy)), V.top + V.height);
                for (int32_t y = top; y < end; ++y)
                    paint(Tx(tx), y);
            }
            // Column-shifted tilings get the same treatment with top-edge segments, cut at the
            // canvas viewport's right edge.
            if (shift == IGridPatternTiling::TShift::vertical && ty >= A.top && tx + pw - 1 >= A.left) {
                const int32_t left = Tx(tx);
                const int32_t end =
                    std::min<int32_t>(left + int32_t(std::nearbyint(pw * r.sx)), V.left + V.width);
                for (int32_t x = left; x < end; ++x)
                    paint(x, Ty(ty));
            }
        }
}

} // namespace

TEST(TGridRenderer, randomGridsMatchThePerPixelReference) {
    // The seed is fixed so failures repeat. The round number in the failure message identifies the
    // case.
    std::mt19937 rng(20261212);
    auto uni = [&](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); };
    // Fractional zooms and zooms below 1 exercise rounding, truncation and the spacing rule. 1.0
    // appears twice.
    const float scales[] = {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 8.0f, 0.5f, 1.0f / 3.0f, 0.25f, 2.5f, 3.25f, 1.5f};
    int32_t drawnCases = 0;
    for (int32_t round = 0; round < 300; ++round) {
        const float scale = scales[uni(0, 11)];
        // The horizontal pixel size is 2 in one round of four, and the vertical one is 3 in one
        // round of five.
        const TPoint pixelSize{uni(0, 3) == 0 ? 2 : 1, uni(0, 4) == 0 ? 3 : 1};
        TTestCanvasView view = viewOf(scale, pixelSize, TPoint{uni(-20, 30), uni(-20, 30)});
        view.viewPortCanvas.width = uni(30, 250);
        view.viewPortCanvas.height = uni(30, 250);
        const int32_t bitmapWidth = uni(60, 260), bitmapHeight = uni(60, 260);

        TGridSettings settings;
        // Settings are enabled in four rounds of five, and each entry in three of four.
        settings.enabled = uni(0, 4) != 0;
        const int32_t count = uni(1, 5);
        for (int32_t i = 0; i < count; ++i) {
            auto e = std::make_unique<TGridEntry>();
            e->enabled = uni(0, 3) != 0;
            // The third channel, 40 + 30 · i, differs per entry, so overlapping entries have
            // distinct colours.
            e->color = TColorBGR::fromChannels(uni(10, 250), uni(10, 250), 40 + i * 30);
            const int32_t kind = uni(0, 5);
            // Kinds 0 .. 2 are boxes, 3 .. 4 patterns and 5 a single vertical rule.
            e->mode = kind <= 2
                          ? TGridEntryMode::grBox
                          : (kind <= 4 ? TGridEntryMode::grPattern : TGridEntryMode::grSingleVerticalRule);
            e->horizontalRule = uni(0, 3) != 0;
            e->verticalRule = uni(0, 3) != 0;
            // Box sizes may be 0, which must draw no lines in that direction.
            e->boxWidth = uni(0, 20);
            e->boxHeight = uni(0, 20);
            e->offsetX = uni(-30, 50);
            e->offsetY = uni(-30, 50);
            e->singleVerticalRulePos = uni(-5, 60);
            // Zoom limits are set in a third of entries. 0 means no limit, which is how the
            // reference treats it.
            e->zoomStartLimit = uni(0, 2) == 0 ? uni(1, 5) : 0;
            e->zoomEndLimit = uni(0, 2) == 0 ? uni(1, 8) : 0;
            e->patternWidth = uni(1, 6);
            e->patternHeight = uni(1, 6);
            for (int32_t k = 0; k < e->patternWidth * e->patternHeight; ++k)
                e->pattern[size_t(k)] = uint8_t(uni(0, 2));
            e->calculateGridLines();
            settings.grids.push_back(std::move(e));
        }
        TSnapGrid snap;
        snap.Enabled = uni(0, 2) == 0;
        snap.showGrid = uni(0, 1) == 0;
        // The snap size copies entry 0's box size in a quarter of rounds, so the reference's
        // colour-matching branch gets exercised.
        snap.setWidth(uni(0, 3) == 0 ? settings.grids[0]->boxWidth : uni(1, 20));
        snap.setHeight(uni(0, 3) == 0 ? settings.grids[0]->boxHeight : uni(1, 20));
        snap.setAlignLeft(uni(-10, 20));
        snap.setAlignTop(uni(-10, 20));
        TGridProjectAids aids;
        aids.gridSettings = &settings;
        aids.lockGrid = &snap;
        aids.showStereoRuler = uni(0, 2) == 0;
        aids.stereoRulerPos = uni(-3, 80);
        aids.stereoRulerColor = TColorBGR(0x00FF00);
        const bool checkDisplayLimit = uni(0, 3) != 0;
        settings.showPatternRepeatGrid = uni(0, 1) == 0;
        settings.patternRepeatGridColor = TColorBGR::fromChannels(uni(10, 250), 17, uni(10, 250));
        // Tile sides are at least 1, and the shift kind is an enum value from 0 .. 2.
        const TTestTiling tiling(uni(1, 25), uni(1, 25), IGridPatternTiling::TShift(uni(0, 2)), uni(-5, 30));
        // The tiling is given to the aids in two rounds of three. Otherwise no repeat grid is
        // expected.
        if (uni(0, 2) != 0) aids.patternTiling = &tiling;

        // A project area near the viewport and its canvas rectangle, now and
        // then moved or cut so that it reaches beyond the bitmap.
        const TRectangle area =
            TRectangle::fromValues(view.viewPortProject.left + uni(-6, 40),
                                   view.viewPortProject.top + uni(-6, 40), uni(1, 70), uni(1, 70));
        TRectangle areaInScreen = TCanvasCoordinateCalculator::build(view).projectToCanvas(area);
        // One round in five moves the canvas rectangle, possibly off the bitmap, so the renderer
        // must clip to the bitmap itself.
        if (uni(0, 4) == 0) areaInScreen.move(uni(-60, 10), uni(-60, 10));

        TBaseBitmap bitmap;
        bitmap.resize(bitmapWidth, bitmapHeight);
        bitmap.fill(cBackground);
        // The renderer gets only the aids. The reference below reads the same settings, snap grid,
        // tiling and ruler values.
        TGridRenderer(nullptr, aids).render(bitmap, areaInScreen, area, view, checkDisplayLimit);

        // The reference, in drawing order.
        std::vector<uint32_t> expected(size_t(bitmapWidth) * bitmapHeight, cBackground.value);
        TRectangle clip = areaInScreen;
        // Only pixels inside both the (possibly moved) canvas rectangle and the bitmap may change.
        clip.clip(TRectangle::fromValues(0, 0, bitmapWidth, bitmapHeight));
        if (!clip.isEmpty()) {
            const TReference r{view, clip, area, double(scale) * pixelSize.x, double(scale) * pixelSize.y};
            // Zoom limits compare against the truncated scale: 2.5 counts as 2, and 0.5 as 0.
            const int32_t zoom = int32_t(scale);
            if (settings.enabled)
                for (size_t i = settings.grids.size(); i-- > 0;) {
                    const TGridEntry& e = *settings.grids[i];
                    if (!e.enabled) continue;
                    if (checkDisplayLimit && ((e.zoomStartLimit != 0 && zoom < e.zoomStartLimit) ||
                                              (e.zoomEndLimit != 0 && zoom > e.zoomEndLimit)))
                        continue;
                    if (e.mode == TGridEntryMode::grPattern)
                        referencePattern(r, expected, bitmapWidth, e, scale);
                    else
                        referenceBox(r, expected, bitmapWidth, e.mode, e.horizontalRule, e.verticalRule,
                                     e.boxWidth, e.boxHeight, e.offsetX, e.offsetY, e.singleVerticalRulePos,
                                     e.color);
                }
            if (settings.showPatternRepeatGrid && aids.patternTiling != nullptr)
                referenceRepeat(r, expected, bitmapWidth, tiling, settings.patternRepeatGridColor);
            // The snap grid is drawn regardless of settings.enabled. The first box entry with the
            // same width and height lends its rules and colour, and the snap alignment replaces
            // that entry's offsets.
            if (snap.Enabled && snap.showGrid) {
                const TGridEntry* match = nullptr;
                for (const auto& e : settings.grids)
                    if (match == nullptr && e->mode == TGridEntryMode::grBox &&
                        e->boxWidth == snap.getWidth() && e->boxHeight == snap.getHeight())
                        match = e.get();
                if (match != nullptr)
                    referenceBox(r, expected, bitmapWidth, TGridEntryMode::grBox, match->horizontalRule,
                                 match->verticalRule, snap.getWidth(), snap.getHeight(), snap.getAlignLeft(),
                                 snap.getAlignTop(), 0, match->color);
                else
                    referenceBox(r, expected, bitmapWidth, TGridEntryMode::grBox, true, true, snap.getWidth(),
                                 snap.getHeight(), snap.getAlignLeft(), snap.getAlignTop(), 0,
                                 TColorBGR(0xA0A0A0));
            }
            // The stereo ruler is painted last, on top of everything. boxWidth 0 keeps it at
            // stereoRulerPos.
            if (aids.showStereoRuler)
                referenceBox(r, expected, bitmapWidth, TGridEntryMode::grSingleVerticalRule, false, false, 0,
                             0, 0, 0, aids.stereoRulerPos, aids.stereoRulerColor);
        }

        bool anyLine = false;
        for (int32_t y = 0; y < bitmapHeight; ++y)
            for (int32_t x = 0; x < bitmapWidth; ++x) {
                const uint32_t want = expected[size_t(y) * bitmapWidth + x];
                anyLine = anyLine || want != cBackground.value;
                // ASSERT_EQ ends the whole test at the first differing pixel, so a failing round
                // reports a single pixel.
                ASSERT_EQ(pixelAt(bitmap, x, y).value, want)
                    << "round " << round << " pixel " << x << "," << y << " scale " << scale << " pixel size "
                    << pixelSize.x << "x" << pixelSize.y;
            }
        if (anyLine) ++drawnCases;
    }
    // Guards against runs where both sides trivially stay background.
    EXPECT_GT(drawnCases, 100) << "most cases draw something";
}

TEST(TGridRenderer, aProjectShowsItsOwnGridsAndLockGrid) {
    TProject project;
    // Starts from an empty entry list, so only the entry added here can draw.
    project.gridSettings->grids.clear();
    project.gridSettings->grids.push_back(boxEntry(10, 10, cRed, false, true));
    const TRectangle area = TRectangle::fromValues(0, 0, 40, 40);
    {
        // Grids off: nothing, the lock grid not shown either.
        project.gridSettings->enabled = false;
        TRenderCase c;
        TGridRenderer renderer(&project);
        c.render(renderer, viewOf(1.0f), area);
        EXPECT_TRUE(c.untouched());
    }
    {
        project.gridSettings->enabled = true;
        TRenderCase c;
        TGridRenderer renderer(&project);
        c.render(renderer, viewOf(1.0f), area);
        // Vertical lines at project 0, 10, 20, 30 of the 40-wide area.
        EXPECT_EQ(c.columnsInRow(55), every(50, 10, 80));
        EXPECT_EQ(pixelAt(c.bitmap, 60, 55), opaque(cRed));
    }
    {
        // The lock grid shows through the project too, in grey for a cell size no entry has.
        project.gridSettings->enabled = false;
        // The lock grid is the project's own snap grid, reached by reference and changed in place
        // before the renderer is built.
        TSnapGrid& lock = project.getLockGrid();
        lock.setWidth(7);
        lock.setHeight(7);
        lock.setAlignLeft(0);
        lock.setAlignTop(0);
        lock.Enabled = true;
        lock.showGrid = true;
        TRenderCase c;
        TGridRenderer renderer(&project);
        c.render(renderer, viewOf(1.0f), area);
        // Cells of 7 from alignment 0 put lines at project 0 .. 35 (canvas 50 .. 85), drawn even
        // though the entries are off.
        EXPECT_EQ(c.columnsInRow(52), every(50, 7, 85));
        EXPECT_EQ(pixelAt(c.bitmap, 57, 52), TPixelARGB(0xFFA0A0A0u));
    }
}

// While pattern drawing is on, the repeat grid shows the project's own cells.
TEST(TGridRenderer, aProjectWithPatternDrawingShowsItsCells) {
    // Factory registration is global. The saved set is restored at the end, so other tests see the
    // previous factories.
    const TProjectPartFactories saved = getProjectPartFactories();
    registerPatternDrawProjectPart();
    {
        TProject project;
        ASSERT_TRUE(project.setSize(8, 6, 1));
        project.gridSettings->grids.clear();
        project.gridSettings->enabled = true;
        project.gridSettings->showPatternRepeatGrid = true;
        project.gridSettings->patternRepeatGridColor = cBlue;
        const TRectangle area = TRectangle::fromValues(0, 0, 40, 30);
        {
            TRenderCase c;
            TGridRenderer renderer(&project);
            c.render(renderer, viewOf(2.0f), area);
            EXPECT_TRUE(c.untouched()) << "no cells while pattern drawing is off";
        }
        // Enabling pattern drawing makes the project 40 wide (asserted next). The repeat grid then
        // follows the project's cells.
        ASSERT_TRUE(project.enablePatternDrawing(true));
        ASSERT_EQ(project.getWidth(), 40);
        TRenderCase c;
        TGridRenderer renderer(&project);
        c.render(renderer, viewOf(2.0f), area);
        // Borders 16 canvas pixels apart at zoom 2 mean 8-pixel cells horizontally (project 0 ..
        // 32, canvas 50 .. 114). Borders 12 apart vertically mean 6-pixel cells (0 .. 24, canvas
        // 50 .. 98), the size set before enabling.
        EXPECT_EQ(c.columnsInRow(55), every(50, 16, 114));
        EXPECT_EQ(c.rowsInColumn(55), every(50, 12, 98));
        EXPECT_EQ(pixelAt(c.bitmap, 66, 55), opaque(cBlue));
    }
    setProjectPartFactories(saved);
}

} // namespace qvtest_grid_renderer
