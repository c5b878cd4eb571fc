/*
 * Draws the outline of the project's pixel selection, or of an active floating selection's mask,
 * onto a view's canvas in an 8 by 8 pattern chosen by the render mode. render picks the pattern
 * once and hands each repaint area to drawSelectionOutline. drawSelectionOutline clips the area to
 * the visible project and the mask, then scans the mask row by row and column by column with three
 * rolling lines. A canvas pixel is marked where its mask cell is set and the neighbouring cell
 * across that edge is not, so only the border of the selection is drawn.
 */
#include "canvas/apPixelSelectionCanvasOverlay.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "appframe/apSystemPresets.h"
#include "canvas/apCanvasCoordinateCalculator.h"
#include "canvas/apCanvasTypes.h"
#include "core/apBooleanMap.h"
#include "document/project/prProject.h"
#include "document/selection/apFloatingPixelDefinition.h"
#include "document/selection/apPixelSelection.h"
#include "document/selection/apStencil.h"
#include "pixeldata/apBaseBitmap.h"

namespace qv {

namespace {

// Null unless the project holds a floating definition that is active; callers use this to choose
// between the floating mask and the pixel selection.
const TFloatingPixelDefinition* activeFloating(const TProject& project) {
    const TFloatingPixelDefinition* definition = project.getFloatingPixelDefinition();
    return definition != nullptr && definition->isActive() ? definition : nullptr;
}

// Mask values of one row (or column) from start, count long; a line outside
// the mask reads as unset.
void readLine(const TBooleanMap& mask, bool vertical, int32_t line, int32_t start, int32_t count,
              std::vector<uint8_t>& values) {
    // Zero-filled first, so a line beyond the mask reads as unset and the mask's own border is
    // drawn as an edge.
    std::fill(values.begin(), values.end(), uint8_t(0));
    if (vertical) {
        if (line < 0 || line >= mask.getSize().width) return;
        mask.getAsBytesVertical(line, start, count, values.data());
    } else {
        if (line < 0 || line >= mask.getSize().height) return;
        mask.getAsBytes(start, line, count, values.data());
    }
}

} // namespace

TPixelSelectionCanvasOverlay::TPixelSelectionCanvasOverlay(const std::string& id, int32_t zOrderPosition,
                                                           const TProject* project)
    : TCanvasElement(id, zOrderPosition), FProject(project) {
    setVisible(true);
    setCanvasViewBound(true);
}

bool TPixelSelectionCanvasOverlay::isSelectionShown() const {
    // With no project, or with the preset off, nothing is shown. Otherwise an active floating
    // selection decides by its own enabled flag, and without one the project's pixel selection
    // decides.
    if (FProject == nullptr || !appPresets.showMaskSelection) return false;
    const TFloatingPixelDefinition* floating = activeFloating(*FProject);
    if (floating != nullptr) return floating->getEnabled();
    return FProject->isPixelSelectionEnabled();
}

TSelectionPatternGenerator::TRenderMode TPixelSelectionCanvasOverlay::getRenderMode() const {
    using TMode = TSelectionPatternGenerator::TRenderMode;
    if (FProject == nullptr) return TMode::rmNormal;
    // A floating selection with pixel data for the active frame gives blue emphasis, and one
    // without gives the warning mode. With no floating selection, an enabled stencil gives green.
    if (const TFloatingPixelDefinition* floating = activeFloating(*FProject))
        return floating->getPixelData()->isValidProjectFrameIndex(FProject->getActiveFrameIndex())
                   ? TMode::rmEmphasizeBlue
                   : TMode::rmWarning;
    return FProject->getStencil().isEnabled(true) ? TMode::rmEmphasizeGreen : TMode::rmNormal;
}

void TPixelSelectionCanvasOverlay::render(const TRectangleList& areas, TBaseBitmap& canvasBitmap,
                                          const ICanvasViewInformation* canvasViewInformation) {
    if (canvasViewInformation == nullptr || !isSelectionShown()) return;
    const TSelectionPattern pattern = TSelectionPatternGenerator::getPattern(getRenderMode());
    for (int32_t i = 0; i < areas.getCount(); ++i)
        drawSelectionOutline(areas.get(i), canvasBitmap, *canvasViewInformation, pattern);
}

void TPixelSelectionCanvasOverlay::drawSelectionOutline(TRectangle area, TBaseBitmap& canvasBitmap,
                                                        const ICanvasViewInformation& view,
                                                        const TSelectionPattern& pattern) const {
    // Apart from the preset, this also ensures FProject is not null for the dereferences below.
    if (!isSelectionShown()) return;
    area.clip(view.getVisibleProjectArea());
    if (area.isEmpty()) return;

    const TFloatingPixelDefinition* floating = activeFloating(*FProject);
    const TBooleanMap* mask = nullptr;
    TRectangle maskArea;
    if (floating != nullptr) {
        // A floating selection whose offset is undefined draws nothing.
        if (!apMath2d::isPointDefined(floating->getOffset())) return;
        mask = floating->getSelectionMap();
        maskArea = floating->getProjectArea();
    } else {
        mask = FProject->getPixelSelection().getMap();
        maskArea = FProject->getSizeAsRectangle();
    }
    if (mask == nullptr) return;
    area.clip(maskArea);
    if (floating == nullptr) area.clip(FProject->getSizeAsRectangle());
    if (area.isEmpty()) return;

    // The area in mask coordinates: with the mask area at (10, 5), the project area at (12, 8)
    // becomes (2, 3).
    const TRectangle local =
        TRectangle::fromValues(area.left - maskArea.left, area.top - maskArea.top, area.width, area.height);
    const TCanvasCoordinateCalculator calculator = TCanvasCoordinateCalculator::build(view);
    const TRectangle canvas = calculator.projectToCanvas(area);
    if (canvas.isEmpty()) return;
    // Canvas pixels per project pixel in each direction. drawEdge divides by these, so a zero or
    // negative factor stops the drawing here.
    const double fx = double(view.getScale()) * view.getPixelSize().x;
    const double fy = double(view.getScale()) * view.getPixelSize().y;
    if (fx <= 0.0 || fy <= 0.0) return;
    const int32_t bitmapWidth = canvasBitmap.getWidth();
    const int32_t bitmapHeight = canvasBitmap.getHeight();

    // Marks the canvas pixels of one row or column where the current mask
    // line is set and its neighbour is not.
    std::vector<TPixelARGB> pixels;
    auto drawEdge = [&](bool vertical, int32_t fixed, const std::vector<uint8_t>& current,
                        const std::vector<uint8_t>& neighbour) {
        const int32_t start = vertical ? canvas.top : canvas.left;
        const int32_t length = vertical ? canvas.height : canvas.width;
        const int32_t limit = vertical ? bitmapHeight : bitmapWidth;
        if (fixed < 0 || fixed >= (vertical ? bitmapWidth : bitmapHeight)) return;
        // The run is clipped to the bitmap. With start -3, length 10 and limit 5, first is 3 and
        // last is 8, so canvas pixels 0 to 4 are read.
        const int32_t first = std::max(0, -start);
        const int32_t last = std::min(length, limit - start);
        if (last <= first) return;
        const int32_t count = last - first;
        pixels.resize(size_t(count));
        if (vertical)
            canvasBitmap.getPixelsVertical(fixed, start + first, count, pixels.data());
        else
            canvasBitmap.getPixels(start + first, fixed, count, pixels.data());
        const double factor = vertical ? fy : fx;
        const size_t lineLength = current.size();
        bool changed = false;
        for (int32_t k = first; k < last; ++k) {
            // Maps a canvas offset back to a mask cell of the area. At a factor of 4, offsets 0 to
            // 3 give cell 0 and offsets 4 to 7 give cell 1; cells past the line are skipped.
            const auto m = static_cast<size_t>(std::trunc(k / factor));
            if (m >= lineLength || current[m] == 0 || neighbour[m] != 0) continue;
            const int32_t x = vertical ? fixed : start + k;
            const int32_t y = vertical ? start + k : fixed;
            // Indexing the pattern by canvas x and y modulo 8 tiles it over the canvas, so it
            // lines up across rows, columns and areas.
            pixels[size_t(k - first)] = pattern[size_t(x & 7)][size_t(y & 7)];
            changed = true;
        }
        if (!changed) return;
        if (vertical)
            canvasBitmap.setPixelsVertical(fixed, start + first, count, pixels.data());
        else
            canvasBitmap.setPixels(start + first, fixed, count, pixels.data());
    };

    // Horizontal edges, three rolling mask rows.
    {
        std::vector<uint8_t> above(size_t(local.width)), current(size_t(local.width)),
            below(size_t(local.width));
        // The rows just outside the area are read from the mask too, so an edge on the area's
        // border follows the real neighbour rather than the clip.
        readLine(*mask, false, local.top - 1, local.left, local.width, above);
        readLine(*mask, false, local.top, local.left, local.width, current);
        readLine(*mask, false, local.top + 1, local.left, local.width, below);
        for (int32_t i = 0; i < area.height; ++i) {
            // The swaps rotate the three buffers: the old above buffer ends up as below and is
            // overwritten by the next row.
            if (i > 0) {
                std::swap(above, current);
                std::swap(current, below);
                readLine(*mask, false, local.top + i + 1, local.left, local.width, below);
            }
            // The top edge is the first canvas row of this project row, compared with the row
            // above. The bottom edge is the canvas row just before the next project row, compared
            // with the row below.
            const int32_t top = calculator.projectToCanvas(TPoint{area.left, area.top + i}).y;
            drawEdge(false, top, current, above);
            const int32_t bottom = calculator.projectToCanvas(TPoint{area.left, area.top + i + 1}).y - 1;
            drawEdge(false, bottom, current, below);
        }
    }
    // Vertical edges, three rolling mask columns.
    {
        std::vector<uint8_t> left(size_t(local.height)), current(size_t(local.height)),
            right(size_t(local.height));
        // Columns follow the same scheme, using the left and right neighbours to give the vertical
        // edges.
        readLine(*mask, true, local.left - 1, local.top, local.height, left);
        readLine(*mask, true, local.left, local.top, local.height, current);
        readLine(*mask, true, local.left + 1, local.top, local.height, right);
        for (int32_t j = 0; j < area.width; ++j) {
            if (j > 0) {
                std::swap(left, current);
                std::swap(current, right);
                readLine(*mask, true, local.left + j + 1, local.top, local.height, right);
            }
            const int32_t leftX = calculator.projectToCanvas(TPoint{area.left + j, area.top}).x;
            drawEdge(true, leftX, current, left);
            const int32_t rightX = calculator.projectToCanvas(TPoint{area.left + j + 1, area.top}).x - 1;
            drawEdge(true, rightX, current, right);
        }
    }
}

} // namespace qv
