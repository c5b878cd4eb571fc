/*
 * Keeps a shape's outline as a dot list that grows ahead of its valid count, and its fill as one
 * horizontal run per row. From either form it derives two boxes: the content area, which is the
 * tight bounding box, and the overall area, which runs from (0, 0) to the content's far edge.
 * updateAreas reads the scanlines first and lets the dots, when there are any, overwrite that
 * result. calculateDotsFromScanlines walks the runs down the right side and back up the left side.
 */
#include "core/apPrimitiveShapeCalculator.h"

#include <algorithm>

namespace qv {

void TPrimitiveShapeCalculator::reset() {
    FDotCount = 0;
    FDots.clear();
    FScanlineAreas.clear();
    FContentArea.setEmpty();
    FOverallArea.setEmpty();
}

TPoint TPrimitiveShapeCalculator::getDot(int32_t dotIdx) const {
    // Checked against both FDotCount and the list size, since the list grows ahead of the count.
    if (dotIdx < 0 || dotIdx >= FDotCount || static_cast<size_t>(dotIdx) >= FDots.size())
        return gUndefinedPoint;
    return FDots[static_cast<size_t>(dotIdx)];
}

void TPrimitiveShapeCalculator::initScanlineAreas(int32_t n) {
    FScanlineAreas.assign(static_cast<size_t>(std::max(n, int32_t{0})), TScanlineArea{});
}

void TPrimitiveShapeCalculator::updateAreas() {
    FContentArea.setEmpty();
    FOverallArea.setEmpty();
    if (!FScanlineAreas.empty()) updateAreasFromScanlines();
    if (FDotCount > 0) updateAreasFromDots();
}

void TPrimitiveShapeCalculator::setOverallAreaFromContent() {
    // The width and height become the content's far edges: content at (3, 2) of size 4 x 5 gives
    // 0, 0, 7, 7.
    FOverallArea = TRectangle::fromValues(0, 0, FContentArea.left + FContentArea.width,
                                          FContentArea.top + FContentArea.height);
}

void TPrimitiveShapeCalculator::updateAreasFromDots() {
    FContentArea.setEmpty();
    const auto count = std::min(static_cast<size_t>(std::max(FDotCount, int32_t{0})), FDots.size());
    for (size_t i = 0; i < count; ++i)
        FContentArea.include(FDots[i]);
    setOverallAreaFromContent();
}

void TPrimitiveShapeCalculator::updateAreasFromScanlines() {
    FContentArea.setEmpty();
    for (size_t y = 0; y < FScanlineAreas.size(); ++y) {
        const TScanlineArea& run = FScanlineAreas[y];
        // Rows without pixels add nothing; the index stands for the row, so the box matches true
        // rows only before removeEmptyScanlines.
        if (run.width <= 0) continue;
        const auto row = static_cast<int32_t>(y);
        FContentArea.include(TPoint{run.offset, row});
        FContentArea.include(TPoint{run.offset + run.width - 1, row});
    }
    setOverallAreaFromContent();
}

void TPrimitiveShapeCalculator::removeEmptyScanlines() {
    std::erase_if(FScanlineAreas, [](const TScanlineArea& run) { return run.width <= 0; });
}

void TPrimitiveShapeCalculator::appendDot(int32_t x, int32_t y) {
    if (static_cast<size_t>(FDotCount) >= FDots.size()) FDots.resize(FDots.size() * 2 + 8);
    FDots[static_cast<size_t>(FDotCount++)] = TPoint{x, y};
}

void TPrimitiveShapeCalculator::appendSegment(int32_t from, int32_t to, int32_t y) {
    // Both ends are appended, so equal ends give a single dot.
    const int64_t step = from <= to ? 1 : -1;
    for (int64_t x = from;; x += step) {
        appendDot(static_cast<int32_t>(x), y);
        if (x == to) break;
    }
}

void TPrimitiveShapeCalculator::calculateDotsFromScanlines() {
    if (FDotCount > 0) return;
    // The reserve is read from FContentArea, so the areas should be current first; appendDot grows
    // the list if the reserve proves short.
    const int64_t reserve =
        2 * int64_t{std::max(FContentArea.width, 0)} + 2 * int64_t{std::max(FContentArea.height, 0)} + 8;
    FDots.assign(static_cast<size_t>(reserve), TPoint{});
    const auto count = static_cast<int32_t>(FScanlineAreas.size());
    auto hasPixels = [this](int32_t y) { return FScanlineAreas[static_cast<size_t>(y)].width > 0; };
    auto firstColumn = [this](int32_t y) { return FScanlineAreas[static_cast<size_t>(y)].offset; };
    auto lastColumn = [this](int32_t y) {
        const TScanlineArea& run = FScanlineAreas[static_cast<size_t>(y)];
        return run.offset + run.width - 1;
    };

    // Right side, top to bottom: rows whose next row has pixels too.
    bool started = false;
    int32_t a = 0;
    // For three rows, each covering columns 2 to 4, this pass gives (2,0) (3,0) (4,0) (4,1), and
    // the left pass gives (4,2) (3,2) (2,2) (2,1): eight dots clockwise. A lone row with pixels
    // has no neighbour and gives no dots.
    for (int32_t y = 0; y + 1 < count; ++y) {
        if (!hasPixels(y) || !hasPixels(y + 1)) continue;
        const int32_t r = lastColumn(y);
        if (!started) {
            appendSegment(firstColumn(y), r, y);
            a = r;
            started = true;
        } else if (a < r) {
            appendSegment(a + 1, r, y);
            a = r;
        } else if (a == r) {
            appendDot(a, y);
        } else {
            // Moving left, the segment heads for the next row's last column and stops one short of
            // it unless that is within one step: a = 10 and e = 5 give 9 down to 6.
            const int32_t e = lastColumn(y + 1);
            const int32_t end = e < a - 1 ? e + 1 : e;
            appendSegment(a - 1, end, y);
            a = end;
        }
    }

    // Left side, bottom to top: rows whose previous row has pixels too.
    started = false;
    for (int32_t y = count - 1; y >= 1; --y) {
        if (!hasPixels(y) || !hasPixels(y - 1)) continue;
        const int32_t f = firstColumn(y);
        if (!started) {
            appendSegment(lastColumn(y), f, y);
            a = f;
            started = true;
        } else if (f < a) {
            appendSegment(a - 1, f, y);
            a = f;
        } else if (f == a) {
            appendDot(a, y);
        } else {
            const int32_t g = firstColumn(y - 1);
            const int32_t end = a + 1 < g ? g - 1 : g;
            appendSegment(a + 1, end, y);
            a = end;
        }
    }
    updateAreas();
}

} // namespace qv
