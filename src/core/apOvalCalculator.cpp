/*
 * Computes the pixels of an axis-aligned oval of FWidth by FHeight. calculateFourthQuadrant walks
 * one quarter of the outline as centre offsets, calculateDots mirrors it into FDots around the
 * whole oval, and calculateScanlines turns those dots into one span per row. The quarter is cached
 * and rebuilt only when empty, which setSize and reset ensure. Each row's span comes from the
 * outline dots, so a filled oval covers the same border pixels as an outlined one.
 */
#include "core/apOvalCalculator.h"

#include <algorithm>
#include <limits>

namespace qv {

namespace {

// The error terms grow with the cube of the size; 128 bits keep every 32-bit
// size free of overflow.
__extension__ typedef __int128 TErrorTerm;

} // namespace

void TOvalCalculator::setSize(int32_t width, int32_t height) {
    reset();
    FWidth = width;
    FHeight = height;
}

void TOvalCalculator::reset() {
    TPrimitiveShapeCalculator::reset();
    FFourthQuadrant.clear();
    FFourthQuadrantPixelCount = 0;
}

void TOvalCalculator::addQuadrantPoint(int64_t x, int64_t y) {
    FFourthQuadrant.push_back(TPoint{static_cast<int32_t>(x), static_cast<int32_t>(y)});
    FFourthQuadrantPixelCount = static_cast<int32_t>(FFourthQuadrant.size());
}

void TOvalCalculator::calculateFourthQuadrant() {
    FFourthQuadrant.clear();
    FFourthQuadrantPixelCount = 0;
    const int64_t w = FWidth, h = FHeight;
    // Ovals under 3 pixels on a side have no curve to walk: they give a single pixel, a column or
    // a row of offsets.
    if (w <= 0 || h <= 0) return;
    if (w == 1 && h == 1) {
        addQuadrantPoint(0, 0);
        return;
    }
    if (w < 3) {
        for (int64_t y = 0; y < (h + 1) / 2; ++y)
            addQuadrantPoint(0, y);
        return;
    }
    if (h < 3) {
        for (int64_t x = (w + 1) / 2 - 1; x >= 0; --x)
            addQuadrantPoint(x, 0);
        return;
    }

    // Integer error-term walk from the right end of the middle row up to the top.
    const TErrorTerm a = w - 1, b = h - 1;
    TErrorTerm dx = (4 - 4 * a) * b * b;
    TErrorTerm dy = (h % 2 == 1 ? 4 : 8) * a * a;
    TErrorTerm err = dx + dy + (b % 2) * a * a;
    int64_t x = static_cast<int64_t>(a);
    // The walk starts at the rightmost column, x = a, on the middle row. Offsets subtract w/2, so
    // for w = 5 the first x offset is 4 − 2 = 2.
    int64_t y = static_cast<int64_t>((b + 1) / 2);
    int64_t s = 0;
    // x stays equal to a − s, so the loop ends once x falls below a / 2, the column whose offset
    // is 0.
    do {
        addQuadrantPoint(x - w / 2, y - h / 2);
        const TErrorTerm e2 = 2 * err;
        const bool yStep = e2 <= dy;
        if (yStep) {
            dy += 8 * a * a;
            err += dy;
        }
        if (e2 >= dx || 2 * err > dy) {
            --x;
            dx += 8 * b * b;
            err += dx;
            ++s;
        }
        if (yStep) ++y;
    } while (x >= s);

    // The tips of very flat ovals.
    while (FFourthQuadrant.back().y < (h + 1) / 2 - 1)
        addQuadrantPoint(0, int64_t{FFourthQuadrant.back().y} + 1);
}

void TOvalCalculator::calculateDots() {
    if (FFourthQuadrant.empty()) calculateFourthQuadrant();
    const int64_t n = FFourthQuadrantPixelCount;
    FDotCount = 0;
    FDots.clear();
    if (n > 0) {
        const int64_t w = FWidth, h = FHeight;
        const int64_t oddW = w % 2, oddH = h % 2;
        // Each quarter point fills four slots. With an odd side, points on the centre column or
        // middle row share a slot, through the oddW and oddH index shifts. Example w = 4, h = 1:
        // quarter (1,0),(0,0) gives (3,0),(2,0),(1,0),(0,0),(1,0),(2,0), count 8 − 0 − 2 = 6.
        FDots.assign(static_cast<size_t>(4 * n), TPoint{});
        auto put = [this](int64_t index, int64_t x, int64_t y) {
            FDots[static_cast<size_t>(index)] = TPoint{static_cast<int32_t>(x), static_cast<int32_t>(y)};
        };
        for (int64_t i = 0; i < n; ++i) {
            const TPoint q = FFourthQuadrant[static_cast<size_t>(i)];
            const int64_t right = w / 2 + q.x;
            const int64_t left = w / 2 - q.x - (1 - oddW);
            const int64_t upper = h / 2 - q.y - (1 - oddH);
            const int64_t lower = h / 2 + q.y;
            put(i, right, upper);
            put(2 * n - oddW - i - 1, left, upper);
            put(2 * n + i - oddW - oddH, left, lower);
            put(4 * n - 2 * oddW - oddH - i - 1, right, lower);
        }
        // A 1-by-1 oval gives 4 − 2 − 2 = 0, raised to 1 for its one pixel.
        FDotCount = static_cast<int32_t>(std::max<int64_t>(4 * n - 2 * oddW - 2 * oddH, 1));
    }
    updateAreas();
}

void TOvalCalculator::calculateScanlines() {
    calculateDots();
    initScanlineAreas(FHeight);
    const auto rows = FScanlineAreas.size();
    std::vector<int32_t> maxX(rows, std::numeric_limits<int32_t>::min());
    std::vector<int32_t> minX(rows, std::numeric_limits<int32_t>::max());
    for (int32_t i = 0; i < FDotCount; ++i) {
        const TPoint& dot = FDots[static_cast<size_t>(i)];
        // Dots outside the row range are skipped.
        if (dot.y < 0 || static_cast<size_t>(dot.y) >= rows) continue;
        minX[static_cast<size_t>(dot.y)] = std::min(minX[static_cast<size_t>(dot.y)], dot.x);
        maxX[static_cast<size_t>(dot.y)] = std::max(maxX[static_cast<size_t>(dot.y)], dot.x);
    }
    for (size_t y = 0; y < rows; ++y) {
        // A row with no dots still has min above max and gets the empty span {0, -1}.
        if (minX[y] > maxX[y])
            FScanlineAreas[y] = TScanlineArea{0, -1};
        else
            FScanlineAreas[y] = TScanlineArea{minX[y], maxX[y] - minX[y] + 1};
    }
    removeEmptyScanlines();
    updateAreas();
}

} // namespace qv
