/*
 * Finds the border pixels of a bit map and answers nearest-border queries for gradient fills. scan
 * runs a three-row window over the map and stores border pixels one row list at a time, each list
 * sorted by x. getNearestPixel visits rows outward from the query row, binary-searches each row
 * and stops once no farther row can beat the best squared distance; the winner's distance field is
 * then overwritten. TContourGradientFill scans its mask once and colours each mask pixel by a
 * fraction built from that nearest distance.
 */
#include "tools/framework/apBorderPixelDetector.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "core/apBooleanMap.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apGradient.h"

namespace qv {

double TBorderPixel::getAbsoluteDistance(int32_t px, int32_t py) const {
    return std::sqrt(double(getRelativeDistance(px, py)));
}

// All stored state is reset first, so an empty or fully clipped area leaves a detector that finds
// nothing.
void TBorderPixelDetector::scan(const TBooleanMap& booleanMap, const TRectangle& area, TScanMode scanMode) {
    FPixelLines.clear();
    FScannedArea = TRectangle::emptyRectangle();
    FMapWidth = booleanMap.getWidth();
    FMapHeight = booleanMap.getHeight();
    if (area.isEmpty()) return;
    TRectangle scanned = area;
    // For smOutline the area is enlarged so that the ring of clear pixels around the mask is
    // inside the scan.
    if (scanMode == TScanMode::smOutline) scanned.increase(1, 1);
    scanned.clip(booleanMap.getSize());
    if (scanned.isEmpty()) return;
    FScannedArea = scanned;
    const int32_t w = scanned.width;
    const int32_t h = scanned.height;
    // There is one list per scanned row, and pixels are pushed left to right, so every list is
    // sorted by x as the binary search needs.
    FPixelLines.resize(size_t(h));
    // Three row windows with a clear pixel on either side.
    std::vector<uint8_t> previous(static_cast<size_t>(w) + 2, 0), current(static_cast<size_t>(w) + 2, 0),
        next(static_cast<size_t>(w) + 2, 0);
    // previous stays all zero, so the row above the area counts as clear.
    booleanMap.getAsBytes(scanned.left, scanned.top, w, current.data() + 1);
    for (int32_t r = 0; r < h; ++r) {
        std::fill(next.begin(), next.end(), uint8_t(0));
        if (r + 1 < h) booleanMap.getAsBytes(scanned.left, scanned.top + r + 1, w, next.data() + 1);
        std::vector<TBorderPixel>& line = FPixelLines[size_t(r)];
        for (int32_t c = 0; c < w; ++c) {
            const size_t i = size_t(c) + 1;
            bool border;
            // In area mode, a set pixel on the scanned area's edge is a border pixel even when its
            // neighbours are set, so clipping also makes borders.
            if (scanMode == TScanMode::smArea)
                border =
                    current[i] != 0 && (c == 0 || c == w - 1 || r == 0 || r == h - 1 || current[i - 1] == 0 ||
                                        current[i + 1] == 0 || previous[i] == 0 || next[i] == 0);
            else
                border = current[i] == 0 &&
                         (current[i - 1] != 0 || current[i + 1] != 0 || previous[i] != 0 || next[i] != 0);
            if (border) line.push_back(TBorderPixel::create(scanned.left + c, scanned.top + r));
        }
        // The swaps rotate the buffers without copying; the old previous becomes next and is
        // zeroed at the start of the next row.
        std::swap(previous, current);
        std::swap(current, next);
    }
}

TBorderPixel* TBorderPixelDetector::getNearestPixel(int32_t x, int32_t y) {
    return getNearestPixel(x, y, FScannedArea);
}

TBorderPixel* TBorderPixelDetector::getNearestPixel(int32_t x, int32_t y, const TRectangle& area) {
    if (FScannedArea.isEmpty() || area.isEmpty()) return nullptr;
    const int64_t rowCount = int64_t(FPixelLines.size());
    // Rows are limited both to area and to the scanned rows, while columns are checked per pixel
    // against area.
    const int64_t firstRow = std::max<int64_t>(0, int64_t(area.top) - FScannedArea.top);
    const int64_t lastRow =
        std::min<int64_t>(rowCount - 1, int64_t(area.top) - FScannedArea.top + area.height - 1);
    if (lastRow < firstRow) return nullptr;
    const int64_t leftColumn = area.left;
    const int64_t rightColumn = int64_t(area.left) + area.width - 1;

    // Squared distances while searching; the root is taken once for the winner.
    TBorderPixel* best = nullptr;
    int64_t bestSquared = int64_t(2147483647) * 2147483647;
    // This binary-searches the row towards x and keeps the in-area pixel with the smallest
    // horizontal gap seen on the search path.
    auto visitRow = [&](int64_t row) {
        std::vector<TBorderPixel>& line = FPixelLines[size_t(row)];
        int64_t low = 0, high = int64_t(line.size()) - 1;
        TBorderPixel* candidate = nullptr;
        int64_t candidateDx = std::numeric_limits<int64_t>::max();
        while (high >= low) {
            const int64_t mid = (low + high) / 2;
            TBorderPixel& p = line[size_t(mid)];
            if (p.x >= leftColumn && p.x <= rightColumn) {
                const int64_t dx = std::llabs(int64_t(p.x) - x);
                if (dx < candidateDx) {
                    candidate = &p;
                    candidateDx = dx;
                    if (dx == 0) break;
                }
            }
            if (x < p.x)
                high = mid - 1;
            else
                low = mid + 1;
        }
        if (candidate == nullptr) return;
        const int64_t squared = candidate->getRelativeDistance(x, y);
        if (squared < bestSquared) {
            bestSquared = squared;
            best = candidate;
        }
    };

    const int64_t rowY = int64_t(y) - FScannedArea.top;
    // A query row outside the allowed rows starts at the nearest allowed row.
    const int64_t startRow = std::clamp<int64_t>(rowY, firstRow, lastRow);
    int64_t up = startRow;
    int64_t down = startRow + 1;
    while (up >= firstRow || down <= lastRow) {
        if (up >= firstRow) visitRow(up);
        if (down <= lastRow) visitRow(down);
        --up;
        ++down;
        // Rows further out lie at least this far away vertically.
        if (best == nullptr) continue;
        // An exhausted side gets a gap of int32 max so that it never limits the other.
        const int64_t upGap = up >= firstRow ? std::llabs(rowY - up) : std::numeric_limits<int32_t>::max();
        const int64_t downGap =
            down <= lastRow ? std::llabs(down - rowY) : std::numeric_limits<int32_t>::max();
        const int64_t gap = std::min(upGap, downGap);
        if (bestSquared < gap * gap) break;
    }
    // The distance is stored in the shared pixel, and a later query overwrites it.
    if (best != nullptr) best->distance = std::sqrt(double(bestSquared));
    return best;
}

void TBorderPixelDetector::getNearestQuadrantPixels(int32_t x, int32_t y,
                                                    std::vector<TBorderPixel*>& listToFill) {
    listToFill.clear();
    // "To the end" is the map's size, so that large projects are searched whole.
    const int32_t endX = std::max(FMapWidth, x + 1);
    const int32_t endY = std::max(FMapHeight, y + 1);
    // The point's own row and column belong to the above-left quadrant. For example, (5, 3) in a
    // 20 × 10 map gives (0,0,6,4), (6,0,14,4), (6,4,14,6) and (0,4,6,6).
    const TRectangle quadrants[4] = {
        TRectangle::fromValues(0, 0, x + 1, y + 1),
        TRectangle::fromValues(x + 1, 0, endX - x - 1, y + 1),
        TRectangle::fromValues(x + 1, y + 1, endX - x - 1, endY - y - 1),
        TRectangle::fromValues(0, y + 1, x + 1, endY - y - 1),
    };
    for (const TRectangle& q : quadrants)
        if (TBorderPixel* p = getNearestPixel(x, y, q)) listToFill.push_back(p);
}

template <class TFraction>
void TContourGradientFill::fillByNearestBorder(TFrame& frame, const TGradient& gradient,
                                               const THalftonePattern* halftonePattern, TFraction fraction) {
    // The fill area is clipped to both the mask and the frame, and the scan then treats its edges
    // as border.
    TRectangle area = FArea;
    area.clip(FMap.getSize());
    area.clip(frame.getRectangle());
    if (area.isEmpty()) return;
    TBorderPixelDetector detector;
    detector.scan(FMap, area, TScanMode::smArea);
    std::vector<uint8_t> mask(static_cast<size_t>(area.width)), row(static_cast<size_t>(area.width));
    for (int32_t y = area.top; y < area.top + area.height; ++y) {
        // Whole rows are read and written back, so pixels outside the mask keep their old indices.
        FMap.getAsBytes(area.left, y, area.width, mask.data());
        frame.getPixels(area.left, y, row.data(), area.width);
        for (int32_t i = 0; i < area.width; ++i) {
            if (mask[size_t(i)] == 0) continue;
            const int32_t x = area.left + i;
            const TBorderPixel* border = detector.getNearestPixel(x, y);
            if (border == nullptr) continue;
            row[size_t(i)] =
                uint8_t(gradient.getPaletteIndexHalftone(fraction(*border, x, y), x, y, halftonePattern));
        }
        frame.setPixels(area.left, y, row.data(), area.width);
    }
}

void TContourGradientFill::fillOutlineGradient(TFrame& frame, const TGradient& gradient,
                                               const THalftonePattern* halftonePattern) {
    const int32_t length = gradient.getLength();
    // The border (distance 0) gives fraction 1. For example, with 5 entries a distance of 2 gives
    // 1 - 2/4 = 0.5.
    fillByNearestBorder(frame, gradient, halftonePattern, [length](const TBorderPixel& b, int32_t, int32_t) {
        // A one-entry gradient needs no fraction: its only entry everywhere.
        return length > 1 ? 1.0 - b.distance / double(length - 1) : 1.0;
    });
}

void TContourGradientFill::fillContourGradient(TFrame& frame, const TGradient& gradient,
                                               const THalftonePattern* halftonePattern,
                                               TPoint highlightPosition) {
    fillByNearestBorder(
        frame, gradient, halftonePattern, [highlightPosition](const TBorderPixel& b, int32_t, int32_t) {
            // For example, a pixel 3 from its border pixel, which lies 12 from the highlight,
            // gives 0.25.
            const double toHighlight = b.getAbsoluteDistance(highlightPosition.x, highlightPosition.y);
            return toHighlight > 0.0 ? b.distance / toHighlight : 0.0;
        });
}

} // namespace qv
