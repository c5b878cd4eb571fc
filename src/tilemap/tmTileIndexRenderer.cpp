/*
 * Draws tile index labels over a canvas. The first render asks the installed factory for a source
 * for the project. The second walks the tile cells that cover the clipped area, prefers the
 * floating map's entry over the layer's, and filters cells by display mode. Each index is written
 * with renderText at (1, 1) into one reused label bitmap, given a black outline by outlineLabel,
 * and laid onto the canvas by drawLabel. The brush's tile set is cached and looked up again only
 * when libraryHash of the source changes.
 */
#include "tilemap/tmTileIndexRenderer.h"

#include <cmath>
#include <string>
#include <vector>

#include "canvas/apCanvasTypes.h"
#include "document/project/prProject.h"
#include "pixeldata/apBaseBitmap.h"
#include "tilemap/tmTileIndexSource.h"

namespace qv {

namespace {

// Rounds toward negative infinity, so cells left of or above the origin get negative indexes. For
// example, floorDiv(-1, 16): q = 0 and the remainder is -1 with the signs differing, so the result
// is -1. Plain division would give 0 and put pixel -1 into cell 0.
int32_t floorDiv(int32_t value, int32_t divisor) {
    int32_t q = value / divisor;
    if ((value % divisor != 0) && ((value < 0) != (divisor < 0))) --q;
    return q;
}

// Around every glyph pixel a black border; the result lies one pixel
// further right and down. The label's last row counts as transparent.
void outlineLabel(TBaseBitmap& label) {
    const int32_t width = label.getWidth(), height = label.getHeight();
    std::vector<TPixelARGB> source(size_t(width) * size_t(height));
    // Only rows 0 .. height - 2 are copied. Output row y reads source row y - 1, so the last
    // source row is only ever reached by the neighbour test below.
    for (int32_t y = 0; y < height - 1; ++y)
        label.getPixels(0, y, width, source.data() + size_t(y) * size_t(width));
    // Anything outside the label counts as transparent, so the neighbour test near the edges needs
    // no special case.
    auto opaque = [&](int32_t x, int32_t y) {
        return x >= 0 && y >= 0 && x < width && y < height &&
               source[size_t(y) * size_t(width) + size_t(x)].alpha() != 0;
    };
    const TPixelARGB black = TPixelARGB::fromChannels(255, 0, 0, 0);
    std::vector<TPixelARGB> row(size_t(width), TPixelARGB{});
    // Every read goes to the copy in `source`, never to `label`, so the pixels written here never
    // feed into later neighbour tests.
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            // The outlined pixel that lands here came from (x - 1, y - 1).
            const int32_t sx = x - 1, sy = y - 1;
            TPixelARGB pixel(0);
            if (opaque(sx, sy)) {
                pixel = source[size_t(sy) * size_t(width) + size_t(sx)];
            } else if (sx >= 0 && sy >= 0) {
                bool nearGlyph = false;
                // Tests the 8 neighbours. The centre is skipped because it is already known to be
                // transparent.
                for (int32_t dy = -1; dy <= 1 && !nearGlyph; ++dy)
                    for (int32_t dx = -1; dx <= 1 && !nearGlyph; ++dx)
                        nearGlyph = (dx != 0 || dy != 0) && opaque(sx + dx, sy + dy);
                if (nearGlyph) pixel = black;
            }
            row[size_t(x)] = pixel;
        }
        label.setPixels(0, y, width, row.data());
    }
}

// The label's first `width` columns laid over the canvas at (x, y): opaque
// pixels replace, transparent ones leave the canvas.
void drawLabel(const TBaseBitmap& label, int32_t width, TBaseBitmap& canvas, int32_t x, int32_t y) {
    for (int32_t ly = 0; ly < label.getHeight(); ++ly) {
        const int32_t cy = y + ly;
        if (cy < 0 || cy >= canvas.getHeight()) continue;
        // `width` cuts off the label's unused right part, so the five-digit-wide bitmap does not
        // blank canvas pixels beyond short text.
        for (int32_t lx = 0; lx < width && lx < label.getWidth(); ++lx) {
            const int32_t cx = x + lx;
            if (cx < 0 || cx >= canvas.getWidth()) continue;
            TPixelARGB pixel;
            label.getPixel(lx, ly, pixel);
            if (pixel.alpha() == 0) continue;
            if (pixel.alpha() == 255) {
                canvas.setPixel(cx, cy, pixel);
                continue;
            }
            TPixelARGB under;
            canvas.getPixel(cx, cy, under);
            // Blends each colour channel and keeps the canvas alpha. For a = 128, top 255 and
            // bottom 0: (32640 + 0 + 127) / 255 = 128.
            const int32_t a = pixel.alpha();
            auto mix = [a](int32_t top, int32_t bottom) {
                return (top * a + bottom * (255 - a) + 127) / 255;
            };
            canvas.setPixel(cx, cy,
                            TPixelARGB::fromChannels(under.alpha(), mix(pixel.red(), under.red()),
                                                     mix(pixel.green(), under.green()),
                                                     mix(pixel.blue(), under.blue())));
        }
    }
}

} // namespace

TTileIndexRenderer::TTileIndexRenderer(const TProject* project) : FProject(project) {}

TPixelARGB TTileIndexRenderer::labelColor(bool inBrush, bool hasDuplicate, bool mirrored) {
    if (inBrush) return TPixelARGB::fromChannels(255, 255, 0, 255);
    if (hasDuplicate) return TPixelARGB::fromChannels(255, 255, 0, 0);
    if (mirrored) return TPixelARGB::fromChannels(255, 255, 200, 15);
    return TPixelARGB::fromChannels(255, 150, 150, 150);
}

uint32_t TTileIndexRenderer::libraryHash(const ITileIndexSource& source) {
    uint32_t hash = 0;
    const int32_t count = source.getTileCount();
    for (int32_t i = 0; i < count; ++i)
        hash += (uint32_t(i) + 1u) * source.getTileHash(i);
    return hash;
}

void TTileIndexRenderer::resetBrushTiles() {
    FBrushTileIndices.clear();
    FBrushIndicesLibraryHash = 0;
}

void TTileIndexRenderer::updateBrushTileIndices(const ITileIndexSource& source) {
    const uint32_t hash = libraryHash(source);
    // Only a changed library hash triggers a lookup. If the brush changes while the library stays
    // the same, the old set is kept until resetBrushTiles.
    if (hash == FBrushIndicesLibraryHash) return;
    FBrushTileIndices.clear();
    for (int32_t index : source.findBrushTileIndices())
        FBrushTileIndices.insert(index);
    // The brush's own tile number joins the matched indexes unless it is 0.
    if (const int32_t number = source.getBrushTileNumber(); number != 0) FBrushTileIndices.insert(number);
    FBrushIndicesLibraryHash = hash;
}

void TTileIndexRenderer::render(const TRectangle& area, TBaseBitmap& canvasBitmap,
                                const ICanvasViewInformation& canvasViewInformation) {
    // No project, tile mapping off, or a null source from the factory: nothing is drawn.
    if (FProject == nullptr || !FProject->isTileMappingEnabled()) return;
    const std::unique_ptr<ITileIndexSource> source = createTileIndexSource(*FProject);
    if (source != nullptr) render(*source, area, canvasBitmap, canvasViewInformation);
}

void TTileIndexRenderer::render(const ITileIndexSource& source, const TRectangle& areaToDraw,
                                TBaseBitmap& canvasBitmap, const ICanvasViewInformation& view) {
    const TTileIndexDisplayMode mode = source.getDisplayMode();
    if (mode == TTileIndexDisplayMode::tidmNone || !source.hasTileMap()) return;
    updateBrushTileIndices(source);
    TRectangle area = areaToDraw;
    const TRectangle viewPortProject = view.getViewPortProject();
    const TRectangle viewPortCanvas = view.getViewPortCanvas();
    area.clip(viewPortProject);
    if (area.isEmpty()) return;
    const TSize tileSize = source.getTileSize();
    if (tileSize.cx < 1 || tileSize.cy < 1) return;
    // Canvas pixels per project pixel on each axis.
    const double cx = double(view.getPixelSize().x) * view.getScale();
    const double cy = double(view.getPixelSize().y) * view.getScale();
    const int32_t fontHeight = source.getFontHeight();
    // The label bitmap is fontHeight + 4 tall and must fit the cell's canvas height. With 16-pixel
    // tiles at scale 1 and fontHeight 13: 17 > 16, so no labels at all. At scale 2 the cell is 32
    // high and labels fit.
    if (double(fontHeight) + 4 > cy * tileSize.cy) return;
    const double cellWidth = std::trunc(cx * tileSize.cx);

    TBaseBitmap label;
    // Sized for a five-digit index plus margin and reused for every cell. If the resize fails, the
    // whole render is skipped.
    if (!label.resize(source.getTextWidth("00000") + 4, fontHeight + 4)) return;

    const bool floating = source.hasFloatingTileMap();
    const TPoint floatingOrigin = floating ? source.getFloatingTileOrigin() : TPoint{0, 0};

    const int32_t firstColumn = floorDiv(area.left, tileSize.cx);
    const int32_t firstRow = floorDiv(area.top, tileSize.cy);
    // Example: area.left 0, width 16, tile width 16 gives floorDiv(15, 16) - 0 + 2 = 2, so columns
    // 0 and 1 are visited.
    const int32_t columns = floorDiv(area.left + area.width - 1, tileSize.cx) - firstColumn + 2;
    const int32_t rows = floorDiv(area.top + area.height - 1, tileSize.cy) - firstRow + 2;
    for (int32_t y = firstRow; y < firstRow + rows; ++y)
        for (int32_t x = firstColumn; x < firstColumn + columns; ++x) {
            // Floating tiles cover the layer's own where they lie.
            TTileIndexEntry entry;
            bool found =
                floating && source.getFloatingEntry(x - floatingOrigin.x, y - floatingOrigin.y, entry);
            if (!found) found = source.getEntry(x, y, entry);
            if (!found || entry.tileIndex == 0) continue;
            bool hasDuplicate = false;
            const bool exists = source.getTileHasDuplicate(entry.tileIndex, hasDuplicate);
            // A tile missing from the library counts as having no duplicate. Because `exists` is
            // false, duplicates mode still labels it, in gray.
            if (!exists) hasDuplicate = false;
            if (mode == TTileIndexDisplayMode::tidmDuplicates && exists && !hasDuplicate) continue;
            const bool inBrush = isBrushTile(entry.tileIndex);
            if (mode == TTileIndexDisplayMode::tidmBrush && !inBrush) continue;
            if (mode == TTileIndexDisplayMode::tidmMirrored && !entry.mirrored) continue;
            const std::string text = std::to_string(entry.tileIndex);
            const int32_t textWidth = source.getTextWidth(text);
            if (cellWidth < double(textWidth) + 4) continue;
            // Example: cell x = 2, tile width 16, viewport left 8, cx 2: (32 - 8) × 2 = 48, plus
            // the canvas left, plus 1.
            const auto canvasX = int32_t(std::trunc((double(x) * tileSize.cx - viewPortProject.left) * cx)) +
                                 viewPortCanvas.left + 1;
            const auto canvasY = int32_t(std::trunc((double(y) * tileSize.cy - viewPortProject.top) * cy)) +
                                 viewPortCanvas.top + 1;
            label.clear();
            source.renderText(label, 1, 1, text, labelColor(inBrush, hasDuplicate, entry.mirrored));
            outlineLabel(label);
            // Text starts at column 1 and the outline shifts it one more, so textWidth + 2 columns
            // hold both.
            drawLabel(label, textWidth + 2, canvasBitmap, canvasX, canvasY);
        }
}

} // namespace qv
