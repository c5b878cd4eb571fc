/*
 * Computes the per-row spans (scanlines) and outline pixels (dots) for rotated ovals, plain and
 * rotated rectangles, and polygons, storing them in the inherited FScanlineAreas and FDots. The
 * setters reset the stored results first. The oval and rotated-rectangle calculateScanlines return
 * at once while spans are already stored, so they must be reset before recomputing. For the
 * rotated shapes, calculateDots computes the spans first and derives the outline from them. The
 * plain rectangle builds its outline directly. The overall and content areas are refreshed through
 * updateAreas after each computation.
 */
#include "core/apShapeCalculators.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace qv {

namespace shapecalc {

constexpr double kShapeCalcPi = 3.14159265358979323846;
constexpr double kShapeCalcEps = 1e-6;

// std::round rounds halves away from zero, so 2.5 gives 3 and -2.5 gives -3.
int32_t roundAway(double value) {
    return static_cast<int32_t>(std::round(value));
}

} // namespace shapecalc

// ---------------------------------------------------------------------------
// TRotatedOvalCalculator

void TRotatedOvalCalculator::setDimensions(int32_t width, int32_t height, float angle) {
    reset();
    FWidth = width;
    FHeight = height;
    FAngle = angle;
    // Integer division: a width of 5 puts the first center at x 2, until calculateScanlines
    // measures the real one.
    FMeasuredRotationCenter = TFloatPoint::from(width / 2, height / 2);
}

void TRotatedOvalCalculator::calculateScanlines() {
    using shapecalc::roundAway;
    if (FWidth <= 0 || FHeight <= 0 || !FScanlineAreas.empty()) return;
    // The angle is mirrored and turned into radians: an angle of 0 gives t = π.
    const float t = static_cast<float>((180.0 - double(FAngle)) / 180.0 * shapecalc::kShapeCalcPi);
    const double c = std::cos(double(t));
    const double s = std::sin(double(t));
    // a and b are the squared half axes. e, f and g are the coefficients of the rotated ellipse
    // equation, (g/2)x² + e·y·x + f·y² - 1 = 0, which is solved for x on each row below.
    const double a = (double(FWidth) / 2) * (double(FWidth) / 2);
    const double b = (double(FHeight) / 2) * (double(FHeight) / 2);
    const double e = 2 * c * s * (1 / a - 1 / b);
    const double f = s * s / a + c * c / b;
    const double g = 2 * (c * c / a + s * s / b);
    const double cos2t = std::cos(2 * double(t));
    // hy and hx are the half height and half width of the rotated oval's bounding box. The max
    // keeps rounding error from taking a square root of a negative. For a 10×6 oval at angle 0: hy
    // 3, hx 5, 8 rows, x0 5, y0 3.
    const double hy = std::sqrt(std::max(0.0, (a + b - (a - b) * cos2t) / 2));
    const double hx = std::sqrt(std::max(0.0, (a + b + (a - b) * cos2t) / 2));
    const int32_t rows = roundAway(2 * hy) + 2;
    initScanlineAreas(rows);
    const int32_t x0 = roundAway(hx);
    const int32_t y0 = roundAway(hy);
    const int32_t oddShift = FHeight % 2 == 1 ? 1 : 0;
    // Solves only the upper half and mirrors each row. Rows where the discriminant is at most
    // kShapeCalcEps stay empty. Continuing the 10×6 example, row 3 (y 0) gives p 0, g 0.08, r 0.4,
    // left 0 and width 11, and that row mirrors onto itself.
    for (int32_t i = 0; i <= rows / 2; ++i) {
        const double y = double(i - y0);
        const double p = e * y;
        const double q = f * y * y - 1;
        const double d = p * p - 2 * g * q;
        if (d <= shapecalc::kShapeCalcEps) continue;
        const double r = std::sqrt(d);
        const int32_t left = roundAway(x0 + (-p - r) / g);
        const int32_t width = roundAway(x0 + (-p + r) / g - left) + 1;
        FScanlineAreas[static_cast<size_t>(i)] = TScanlineArea{left, width};
        // The mirrored row can lie one past the last row when the half
        // height rounds up; such a row has no place in the array.
        const int32_t j = 2 * y0 - i + oddShift;
        if (j >= 0 && j < rows)
            FScanlineAreas[static_cast<size_t>(j)] = TScanlineArea{2 * x0 - left - width + 1, width};
    }
    removeEmptyScanlines();
    // Runs reaching left of column 0 move the whole shape right.
    int32_t minLeft = 0;
    for (const TScanlineArea& run : FScanlineAreas)
        minLeft = std::min(minLeft, run.offset);
    if (minLeft < 0)
        for (TScanlineArea& run : FScanlineAreas)
            run.offset -= minLeft;
    updateAreas();
    // The measured center is the middle of the content area, which may hold a half pixel.
    FMeasuredRotationCenter = TFloatPoint::from(FContentArea.left + double(FContentArea.width) / 2,
                                                FContentArea.top + double(FContentArea.height) / 2);
}

void TRotatedOvalCalculator::calculateDots() {
    calculateScanlines();
    if (FScanlineAreas.empty()) return;
    calculateDotsFromScanlines();
    // A single row has no outline walk: its pixels are the outline.
    if (FDotCount == 0) {
        const TScanlineArea& run = FScanlineAreas.front();
        // The single remaining row is row 0 once empty rows are removed.
        appendSegment(run.offset, run.offset + run.width - 1, 0);
        updateAreas();
    }
}

std::unique_ptr<TPolygon2d> TRotatedOvalCalculator::getAsPolygon() {
    calculateDots();
    auto polygon = std::make_unique<TPolygon2d>();
    polygon->setOptimize(true);
    for (int32_t i = 0; i < FDotCount; ++i)
        polygon->addDot(FDots[static_cast<size_t>(i)], false);
    polygon->makeDiscrete(false);
    return polygon;
}

// ---------------------------------------------------------------------------
// TRectangleCalculator

void TRectangleCalculator::reset() {
    TPrimitiveShapeCalculator::reset();
}

void TRectangleCalculator::setSize(int32_t width, int32_t height) {
    reset();
    FWidth = width;
    FHeight = height;
}

// Walks the border clockwise from the top-left pixel: top row, right column, bottom row leftwards,
// then left column upwards, so each corner appears once. A 3×3 rectangle gives 8 dots.
void TRectangleCalculator::calculateDots() {
    FDots.clear();
    FDotCount = 0;
    const int32_t w = FWidth, h = FHeight;
    if (w > 0 && h > 0) {
        for (int32_t x = 0; x < w; ++x)
            appendDot(x, 0);
        for (int32_t y = 1; y <= h - 2; ++y)
            appendDot(w - 1, y);
        for (int32_t x = w - 1; x >= 0; --x)
            appendDot(x, h - 1);
        for (int32_t y = h - 2; y >= 1; --y)
            appendDot(0, y);
    }
    updateAreas();
}

void TRectangleCalculator::calculateScanlines() {
    // A width of zero or less leaves no spans, whatever the height.
    initScanlineAreas(std::max(FHeight, 0));
    if (FWidth > 0)
        for (TScanlineArea& run : FScanlineAreas)
            run = TScanlineArea{0, FWidth};
    else
        FScanlineAreas.clear();
    updateAreas();
}

// ---------------------------------------------------------------------------
// TRotatedRectangleCalculator

void TRotatedRectangleCalculator::setDimensions(int32_t width, int32_t height, float angle) {
    reset();
    FWidth = width;
    FHeight = height;
    FAngle = angle;
    FRotationCenter = TFloatPoint::from(double(width) / 2, double(height) / 2);
}

std::unique_ptr<TPolygon2d> TRotatedRectangleCalculator::getAsPolygon() const {
    auto polygon = std::make_unique<TPolygon2d>();
    const double cx = FRotationCenter.Fx, cy = FRotationCenter.Fy;
    const double w = FWidth, h = FHeight;
    // The corners sit (w - 1)/2 and (h - 1)/2 from the center, at the centers of the outer pixels.
    // For w = 4 and center x 2, they lie at x 0.5 and 3.5.
    polygon->addDot(TFloatPoint::from(cx + (1 - w) / 2, cy + (1 - h) / 2), true);
    polygon->addDot(TFloatPoint::from(cx + (w - 1) / 2, cy + (1 - h) / 2), true);
    polygon->addDot(TFloatPoint::from(cx + (w - 1) / 2, cy + (h - 1) / 2), true);
    polygon->addDot(TFloatPoint::from(cx + (1 - w) / 2, cy + (h - 1) / 2), true);
    polygon->close();
    polygon->rotate(FRotationCenter, double(FAngle));
    polygon->makeDiscrete(false);
    return polygon;
}

void TRotatedRectangleCalculator::calculateScanlines() {
    if (FWidth <= 0 || FHeight <= 0 || !FScanlineAreas.empty()) return;
    std::unique_ptr<TPolygon2d> polygon = getAsPolygon();
    polygon->resetOrigin();
    const TRectangle area = polygon->getOverallArea();
    initScanlineAreas(area.height);
    std::vector<int32_t> crossings;
    TBoolArray edgePixels(static_cast<size_t>(std::max(area.width, 0)));
    for (int32_t row = 0; row < area.height; ++row) {
        crossings.clear();
        polygon->generateScanLineCrossPositions(area.top + row, crossings);
        // The pixels the edges cover as well: a rectangle one pixel thin
        // has no inside between its crossings.
        std::fill(edgePixels.begin(), edgePixels.end(), false);
        polygon->generateScanLine(area.top + row, area.left, area.left + area.width - 1, edgePixels);
        // The start values make a row with neither crossings nor edge pixels fail the first > last
        // test, so that row stays empty.
        int32_t first = std::numeric_limits<int32_t>::max(), last = std::numeric_limits<int32_t>::min();
        for (const int32_t x : crossings) {
            first = std::min(first, x);
            last = std::max(last, x);
        }
        for (int32_t x = 0; x < area.width; ++x)
            if (edgePixels[static_cast<size_t>(x)]) {
                first = std::min(first, area.left + x);
                last = std::max(last, area.left + x);
            }
        if (first > last) continue;
        // The span offset is taken from the area's left edge, so the spans start at column 0 of
        // the shape's own box.
        FScanlineAreas[static_cast<size_t>(row)] = TScanlineArea{first - area.left, last - first + 1};
    }
    updateAreas();
    FRotationCenter = TFloatPoint::from(double(FOverallArea.width) / 2, double(FOverallArea.height) / 2);
}

void TRotatedRectangleCalculator::calculateDots() {
    calculateScanlines();
    if (FScanlineAreas.empty()) return;
    calculateDotsFromScanlines();
    // When the outline walk finds no dots, each non-empty row's span is appended as a segment of
    // that row.
    if (FDotCount == 0) {
        for (size_t row = 0; row < FScanlineAreas.size(); ++row) {
            const TScanlineArea& run = FScanlineAreas[row];
            if (run.width > 0) appendSegment(run.offset, run.offset + run.width - 1, int32_t(row));
        }
        updateAreas();
    }
}

// ---------------------------------------------------------------------------
// TPolygonCalculator

void TPolygonCalculator::setPolygon(const TPolygon2d& polygon) {
    reset();
    FPolygon.assign(polygon);
    FPolygon.makeDiscrete(false);
    const TRectangle area = polygon.getOverallArea();
    // The polygon is shifted so the bounding box of the polygon it was given starts at the origin.
    if (!area.isEmpty()) FPolygon.shift(TPoint{-area.left, -area.top});
}

void TPolygonCalculator::calculateScanlines() {
    if (FPolygon.isEmpty()) return;
    const TRectangle area = FPolygon.getOverallArea();
    if (area.isEmpty()) return;
    // The array is sized to area.top + area.height so that the row index equals y; rows with a
    // negative y are skipped below.
    initScanlineAreas(area.top + area.height);
    TBoolArray row(static_cast<size_t>(area.width));
    for (int32_t y = area.top; y < area.top + area.height; ++y) {
        std::fill(row.begin(), row.end(), false);
        FPolygon.generateScanLine(y, area.left, area.left + area.width - 1, row);
        int32_t first = -1, last = -1;
        for (int32_t x = 0; x < area.width; ++x)
            if (row[static_cast<size_t>(x)]) {
                if (first < 0) first = x;
                last = x;
            }
        if (first >= 0 && y >= 0)
            FScanlineAreas[static_cast<size_t>(y)] = TScanlineArea{area.left + first, last - first + 1};
    }
    updateAreas();
}

void TPolygonCalculator::calculateDots() {
    updateAreas();
}

} // namespace qv
