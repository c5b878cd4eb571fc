#include "canvas/apPixelSelectionCanvasOverlay.h"

#include <algorithm>
#include <cmath>

#include "appframe/apSystemPresets.h"
#include "canvas/apCanvasCoordinateCalculator.h"
#include "canvas/apCanvasTypes.h"
#include "core/apBooleanMap.h"
#include "document/apFloatingPixelDefinition.h"
#include "document/apPixelSelection.h"
#include "document/apStencil.h"
#include "document/prProject.h"
#include "pixeldata/apBaseBitmap.h"

namespace qv {

namespace {

const TFloatingPixelDefinition* activeFloatingSelection(const TProject* project) {
    const TFloatingPixelDefinition* definition = project->getFloatingPixelDefinition();
    return definition != nullptr && definition->isActive() ? definition : nullptr;
}

// A mask row (or column) from offset, count values long; outside the mask
// every value reads as unset.
void readMaskLine(const TBooleanMap& mask, bool vertical, int32_t line, int32_t offset, int32_t count,
                  std::vector<uint8_t>& values) {
    std::fill(values.begin(), values.begin() + count, uint8_t(0));
    const int32_t lineCount = vertical ? mask.FWidth : mask.FHeight;
    if (line < 0 || line >= lineCount) return;
    if (vertical)
        mask.getAsBytesVertical(line, offset, count, values.data());
    else
        mask.getAsBytes(offset, line, count, values.data());
}

// True when some value is set in current and unset in neighbour.
bool hasEdge(const std::vector<uint8_t>& current, const std::vector<uint8_t>& neighbour, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        if (current[i] != 0 && neighbour[i] == 0) return true;
    return false;
}

} // namespace

TPixelSelectionCanvasOverlay::TPixelSelectionCanvasOverlay(const std::string& id, int32_t zOrderPosition,
                                                           const TProject* project)
    : TCanvasElement(id, zOrderPosition), FProject(project) {
    setVisible(true);
    setCanvasViewBound(true);
}

bool TPixelSelectionCanvasOverlay::isSelectionShown() const {
    if (FProject == nullptr || !appPresets.showMaskSelection) return false;
    const TFloatingPixelDefinition* floating = activeFloatingSelection(FProject);
    if (floating != nullptr) return floating->getEnabled();
    return FProject->isPixelSelectionEnabled();
}

TSelectionPatternGenerator::TRenderMode TPixelSelectionCanvasOverlay::getRenderMode() const {
    using TRenderMode = TSelectionPatternGenerator::TRenderMode;
    if (const TFloatingPixelDefinition* floating = activeFloatingSelection(FProject)) {
        const TFloatingPixelData* data = floating->getPixelData();
        return data != nullptr && data->isValidProjectFrameIndex(FProject->getActiveFrameIndex())
                   ? TRenderMode::rmEmphasizeBlue
                   : TRenderMode::rmWarning;
    }
    return FProject->getStencil().isEnabled(true) ? TRenderMode::rmEmphasizeGreen : TRenderMode::rmNormal;
}

void TPixelSelectionCanvasOverlay::render(const TRectangleList& areas, TBaseBitmap& canvasBitmap,
                                          const ICanvasViewInformation* canvasViewInformation) {
    if (canvasViewInformation == nullptr || !isSelectionShown()) return;
    const TSelectionPatternGenerator::TRenderMode mode = getRenderMode();
    for (int32_t i = 0; i < areas.getCount(); ++i)
        drawSelectionOutline(areas.get(i), canvasBitmap, *canvasViewInformation,
                             TSelectionPatternGenerator::getPattern(mode));
}

void TPixelSelectionCanvasOverlay::drawSelectionOutline(const TRectangle& areaToDraw,
                                                        TBaseBitmap& canvasBitmap,
                                                        const ICanvasViewInformation& view,
                                                        const TSelectionPattern& pattern) {
    if (!isSelectionShown()) return;
    TRectangle area = areaToDraw;
    area.clip(view.getVisibleProjectArea());
    if (area.isEmpty()) return;

    const TFloatingPixelDefinition* floating = activeFloatingSelection(FProject);
    const TBooleanMap* mask =
        floating != nullptr ? floating->getSelectionMap() : FProject->getPixelSelection().getMap();
    if (mask == nullptr) return;
    const TRectangle maskArea =
        floating != nullptr ? floating->getProjectArea() : FProject->getSizeAsRectangle();
    area.clip(maskArea);
    if (floating == nullptr) area.clip(FProject->getSizeAsRectangle());
    // A mask smaller than its rectangle has no pixels beyond its own size.
    area.clip(TRectangle::fromValues(maskArea.left, maskArea.top, mask->FWidth, mask->FHeight));
    if (area.isEmpty()) return;

    const TCanvasCoordinateCalculator calculator = TCanvasCoordinateCalculator::build(view);
    const TRectangle local =
        TRectangle::fromValues(area.left - maskArea.left, area.top - maskArea.top, area.width, area.height);
    const TRectangle canvas = calculator.projectToCanvas(area);
    const double fx = calculator.FScale * calculator.FPixelSize.x;
    const double fy = calculator.FScale * calculator.FPixelSize.y;
    if (canvas.isEmpty() || !(fx > 0.0) || !(fy > 0.0)) return;
    const TRectangle bitmapArea = canvasBitmap.getSizeAsRectangle();

    // One pass per direction: rows give the top and bottom edges, columns
    // the left and right edges.
    auto pass = [&](bool vertical) {
        const int32_t lineCount = vertical ? area.width : area.height;
        const int32_t firstLine = vertical ? local.left : local.top;
        const int32_t valueOffset = vertical ? local.top : local.left;
        const int32_t valueCount = vertical ? local.height : local.width;
        const int32_t canvasStart = vertical ? canvas.top : canvas.left;
        const int32_t canvasCount = vertical ? canvas.height : canvas.width;
        const double factor = vertical ? fy : fx;
        // The canvas pixels of the run that lie in the bitmap.
        const int32_t bitmapStart = vertical ? bitmapArea.top : bitmapArea.left;
        const int32_t bitmapEnd = bitmapStart + (vertical ? bitmapArea.height : bitmapArea.width);
        const int32_t kFirst = std::max(0, bitmapStart - canvasStart);
        const int32_t kEnd = std::min(canvasCount, bitmapEnd - canvasStart);
        if (kFirst >= kEnd) return;
        const int32_t acrossEnd = vertical ? bitmapArea.width : bitmapArea.height;

        FBefore.resize(std::max<size_t>(FBefore.size(), size_t(valueCount)));
        FCurrent.resize(FBefore.size());
        FAfter.resize(FBefore.size());
        FCanvasLine.resize(std::max<size_t>(FCanvasLine.size(), size_t(canvasCount)));
        readMaskLine(*mask, vertical, firstLine - 1, valueOffset, valueCount, FBefore);
        readMaskLine(*mask, vertical, firstLine, valueOffset, valueCount, FCurrent);
        readMaskLine(*mask, vertical, firstLine + 1, valueOffset, valueCount, FAfter);

        // Marks the canvas pixels of one edge line at canvas position `at`
        // across the run, where current is set and the neighbour is not.
        auto drawEdge = [&](int32_t at, const std::vector<uint8_t>& neighbour) {
            if (at < 0 || at >= acrossEnd || !hasEdge(FCurrent, neighbour, valueCount)) return;
            const int32_t first = canvasStart + kFirst;
            const int32_t count = kEnd - kFirst;
            TPixelARGB* line = FCanvasLine.data() + kFirst;
            if (vertical)
                canvasBitmap.getPixelsVertical(at, first, count, line);
            else
                canvasBitmap.getPixels(first, at, count, line);
            bool changed = false;
            for (int32_t k = kFirst; k < kEnd; ++k) {
                const auto m = int64_t(std::trunc(double(k) / factor));
                if (m < 0 || m >= valueCount || FCurrent[size_t(m)] == 0 || neighbour[size_t(m)] != 0)
                    continue;
                const int32_t position = canvasStart + k;
                const TPixelARGB color = vertical ? pattern[size_t(at & 7)][size_t(position & 7)]
                                                  : pattern[size_t(position & 7)][size_t(at & 7)];
                if (FCanvasLine[size_t(k)] == color) continue;
                FCanvasLine[size_t(k)] = color;
                changed = true;
            }
            if (!changed) return;
            if (vertical)
                canvasBitmap.setPixelsVertical(at, first, count, line);
            else
                canvasBitmap.setPixels(first, at, count, line);
        };

        for (int32_t i = 0; i < lineCount; ++i) {
            if (i > 0) {
                std::swap(FBefore, FCurrent);
                std::swap(FCurrent, FAfter);
                readMaskLine(*mask, vertical, firstLine + i + 1, valueOffset, valueCount, FAfter);
            }
            if (vertical) {
                const int32_t leftX = calculator.projectToCanvas(TPoint{area.left + i, area.top}).x;
                const int32_t rightX = calculator.projectToCanvas(TPoint{area.left + i + 1, area.top}).x - 1;
                drawEdge(leftX, FBefore);
                drawEdge(rightX, FAfter);
            } else {
                const int32_t topY = calculator.projectToCanvas(TPoint{area.left, area.top + i}).y;
                const int32_t bottomY = calculator.projectToCanvas(TPoint{area.left, area.top + i + 1}).y - 1;
                drawEdge(topY, FBefore);
                drawEdge(bottomY, FAfter);
            }
        }
    };
    pass(false);
    pass(true);
}

} // namespace qv
