/*
 * Turns a four-point transformation into a per-pixel lookup map. transform moves the quadrilateral
 * to the origin, stores the source size and corners, marks the map unset and calls prepare once;
 * it then scans each row inside both the area and the limit, takes pairs of edge crossings (or the
 * touching span of a flat row), clamps each run to limit, area and map, and hands it to fillRun.
 * The linear processor measures distances to the four edges from per-row and per-column tables;
 * the perspective one applies an inverted projective matrix and falls back to the linear processor
 * when the quadrilateral has no area.
 */
#include "tools/apFourPointTransformationProcessor.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/apPolygon.h"
#include "tools/apFourPointTransformation.h"
#include "tools/framework/apTransformationProvider.h"

namespace qv {

namespace fourpointprocessor {

// The span of a row that only touches the quadrilateral along edges (an
// object one pixel high or wide, or corners on one line): the scan line finds
// no crossing there, yet the pixels on those edges belong to the object.
void degenerateRowSpan(const TPolygon2d& polygon, int32_t y, std::vector<int32_t>& crossings) {
    const double row = y;
    double minX = 0, maxX = 0;
    bool found = false;
    const int32_t n = polygon.getDotCount();
    for (int32_t i = 0; i < n; ++i) {
        const TFloatPoint a = polygon.getDot(i);
        const TFloatPoint b = polygon.getDot((i + 1) % n);
        if (row < std::min(a.Fy, b.Fy) || row > std::max(a.Fy, b.Fy)) continue;
        double x1 = a.Fx, x2 = b.Fx;
        // A sloped edge meets the row in one point, so both ends become that point; a horizontal
        // edge lying on the row keeps both ends. Example: edge (2, 0) to (6, 4) at row 1 gives x =
        // 2 + 4 * 1 / 4 = 3.
        if (a.Fy != b.Fy) x1 = x2 = a.Fx + (b.Fx - a.Fx) * (row - a.Fy) / (b.Fy - a.Fy);
        if (!found) {
            minX = std::min(x1, x2);
            maxX = std::max(x1, x2);
            found = true;
        } else {
            minX = std::min({minX, x1, x2});
            maxX = std::max({maxX, x1, x2});
        }
    }
    // No edge reaches the row: crossings stays empty and the row is skipped.
    if (!found) return;
    crossings.push_back(static_cast<int32_t>(std::lround(minX)));
    crossings.push_back(static_cast<int32_t>(std::lround(maxX)));
}

} // namespace fourpointprocessor

using fourpointprocessor::degenerateRowSpan;

void TFourPointTransformationProcessor::transform(const TFourPointTransformation& fourPointTransformation,
                                                  TTransFormationMap& targetMap,
                                                  const TRectangle& targetAreaLimit) {
    if (targetMap.isEmpty() || targetMap.getEntries() == nullptr) return;
    std::unique_ptr<TPolygon2d> polygon = fourPointTransformation.getRectanglePolygon();
    if (polygon == nullptr || polygon->getDotCount() < 4) return;
    polygon->makeDiscrete(false);
    const TRectangle overall = polygon->getOverallArea();
    // After the shift, row y and column x of the area index the distance tables directly, from 0
    // to height - 1 and width - 1.
    polygon->shift(TPoint{-overall.left, -overall.top});
    const TPoint sourceSize = fourPointTransformation.getSourceSize();
    // This check comes before fillUnset, so an empty source or area leaves the map exactly as it
    // was.
    if (sourceSize.x <= 0 || sourceSize.y <= 0 || overall.isEmpty()) return;
    FSourceWidth = sourceSize.x;
    FSourceHeight = sourceSize.y;
    // The first four dots are taken as A, B, C, D; prepare and fillRun rely on this order.
    for (int32_t i = 0; i < 4; ++i)
        FFloatTargetCornerPoints[static_cast<size_t>(i)] = polygon->getDot(i);

    // Every entry starts unset; fillRun writes only the pixels it maps inside the source, so
    // everything else stays unset.
    targetMap.fillUnset();
    prepare(*polygon, TPoint{overall.width, overall.height});

    // The rows and columns inside both the area and the limit (inclusive).
    const int64_t firstRow = std::max<int64_t>(0, targetAreaLimit.top);
    const int64_t lastRow = std::min<int64_t>(int64_t{overall.height} - 1,
                                              int64_t{targetAreaLimit.top} + targetAreaLimit.height - 1);
    const int64_t limitLeft = targetAreaLimit.left;
    const int64_t limitRight = int64_t{targetAreaLimit.left} + targetAreaLimit.width - 1;
    const int64_t mapWidth = targetMap.getWidth();
    std::vector<int32_t> crossings;
    crossings.reserve(8);
    for (int64_t y = firstRow; y <= lastRow; ++y) {
        const int64_t mapRow = y - targetAreaLimit.top;
        // The map can be shorter than the limit, so rows past its end are skipped rather than
        // written outside it.
        if (mapRow < 0 || mapRow >= targetMap.getHeight()) continue;
        polygon->generateScanLineCrossPositions(static_cast<int32_t>(y), crossings);
        if (crossings.empty()) degenerateRowSpan(*polygon, static_cast<int32_t>(y), crossings);
        // Crossings are used in pairs, each pair one run; a lone last value is left out by the
        // loop bound.
        for (size_t i = 0; i + 1 < crossings.size(); i += 2) {
            // Example: run 5 .. 40, limit left 10 and width 20, area width 50, map width 20: x1 =
            // 10 and x2 = min(40, 29, 49, 29) = 29, written from the row's first entry.
            const int64_t x1 = std::max<int64_t>({crossings[i], limitLeft, 0});
            const int64_t x2 = std::min<int64_t>(
                {crossings[i + 1], limitRight, int64_t{overall.width} - 1, limitLeft + mapWidth - 1});
            if (x2 < x1) continue;
            // The map's column is the area column minus the limit's left edge.
            TTransFormationMapEntry* out = targetMap.getEntries() + mapRow * mapWidth + (x1 - limitLeft);
            fillRun(static_cast<int32_t>(y), static_cast<int32_t>(x1), static_cast<int32_t>(x2), out);
        }
    }
}

void TFourPointTransformationLinearProcessor::prepareCorners(const TPolygon2d& polygon) {
    const TFloatPoint a = polygon.getDot(0);
    const TFloatPoint b = polygon.getDot(1);
    const TFloatPoint c = polygon.getDot(2);
    const TFloatPoint d = polygon.getDot(3);
    const TVector2 ab = TVector2::from(a, b);
    const TVector2 bc = TVector2::from(b, c);
    const TVector2 cd = TVector2::from(c, d);
    const TVector2 da = TVector2::from(d, a);
    FABLength = ab.getLength();
    FBCLength = bc.getLength();
    FCDLength = cd.getLength();
    FDALength = da.getLength();
    FVectorABNormalized = ab.normalize();
    FVectorBCNormalized = bc.normalize();
    FVectorCDNormalized = cd.normalize();
    FVectorDANormalized = da.normalize();
    // An edge of zero length (an object one pixel high or wide) has no line
    // to measure from: it takes the direction square to the edge before it,
    // as in a rectangle, so that the distances still run across the object.
    TVector2* edges[4] = {&FVectorABNormalized, &FVectorBCNormalized, &FVectorCDNormalized,
                          &FVectorDANormalized};
    // Two passes let a fill carry on round the corners: with DA and AB both null, pass one sets DA
    // from CD, and pass two sets AB from the new DA.
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < 4; ++i) {
            TVector2& edge = *edges[i];
            const TVector2& before = *edges[(i + 3) % 4];
            if (edge.isNull() && !before.isNull()) edge = TVector2{-before.Fy, before.Fx};
        }
}

void TFourPointTransformationLinearProcessor::precalculate(TPoint size) {
    const size_t columns = static_cast<size_t>(std::max(size.x, 0));
    const size_t rows = static_cast<size_t>(std::max(size.y, 0));
    // Tables grow to the largest area seen and never shrink; only the first size entries are
    // refreshed and read.
    for (std::vector<double>* column : {&FxPrecalcDab, &FxPrecalcDbc, &FxPrecalcDcd, &FxPrecalcCda})
        if (columns > column->size()) column->resize(columns);
    for (std::vector<double>* row : {&FyPrecalcDab, &FyPrecalcDbc, &FyPrecalcDcd, &FyPrecalcCda})
        if (rows > row->size()) row->resize(rows);
    FPrecalcSize = size;
    const TFloatPoint& a = FFloatTargetCornerPoints[0];
    const TFloatPoint& b = FFloatTargetCornerPoints[1];
    const TFloatPoint& c = FFloatTargetCornerPoints[2];
    const TFloatPoint& d = FFloatTargetCornerPoints[3];
    for (size_t x = 0; x < columns; ++x) {
        const double px = static_cast<double>(x);
        // With unit edge direction n, the signed distance of P from the line through A is (Px -
        // Ax) * ny - nx * (Py - Ay); the x part is kept per column and the y part per row, so
        // fillRun needs one subtraction per edge.
        FxPrecalcDab[x] = (px - a.Fx) * FVectorABNormalized.Fy;
        FxPrecalcDbc[x] = (px - b.Fx) * FVectorBCNormalized.Fy;
        FxPrecalcDcd[x] = (px - c.Fx) * FVectorCDNormalized.Fy;
        FxPrecalcCda[x] = (px - d.Fx) * FVectorDANormalized.Fy;
    }
    for (size_t y = 0; y < rows; ++y) {
        const double py = static_cast<double>(y);
        FyPrecalcDab[y] = FVectorABNormalized.Fx * (py - a.Fy);
        FyPrecalcDbc[y] = FVectorBCNormalized.Fx * (py - b.Fy);
        FyPrecalcDcd[y] = FVectorCDNormalized.Fx * (py - c.Fy);
        FyPrecalcCda[y] = FVectorDANormalized.Fx * (py - d.Fy);
    }
}

void TFourPointTransformationLinearProcessor::prepare(const TPolygon2d& polygon, TPoint areaSize) {
    prepareCorners(polygon);
    precalculate(areaSize);
}

void TFourPointTransformationLinearProcessor::fillRun(int32_t y, int32_t x1, int32_t x2,
                                                      TTransFormationMapEntry* out) const {
    const double maxU = FSourceWidth - 1;
    const double maxV = FSourceHeight - 1;
    const size_t row = static_cast<size_t>(y);
    const double yab = FyPrecalcDab[row];
    const double ybc = FyPrecalcDbc[row];
    const double ycd = FyPrecalcDcd[row];
    const double yda = FyPrecalcCda[row];
    for (int32_t x = x1; x <= x2; ++x, ++out) {
        const size_t column = static_cast<size_t>(x);
        const double dAB = std::fabs(FxPrecalcDab[column] - yab);
        const double dBC = std::fabs(FxPrecalcDbc[column] - ybc);
        const double dCD = std::fabs(FxPrecalcDcd[column] - ycd);
        const double dDA = std::fabs(FxPrecalcCda[column] - yda);
        const double horizontal = dDA + dBC;
        const double vertical = dAB + dCD;
        // Example: source width 11, dDA = 3, dBC = 7: u = 10 * 3 / 10 = 3; a pixel on DA gets 0,
        // one on BC gets 10. A zero sum gives 0.
        const double u = horizontal == 0.0 ? 0.0 : maxU * dDA / horizontal;
        const double v = vertical == 0.0 ? 0.0 : maxV * dAB / vertical;
        if (u >= 0.0 && u < FSourceWidth && v >= 0.0 && v < FSourceHeight) {
            out->x = static_cast<float>(u);
            out->y = static_cast<float>(v);
        }
    }
}

void TFourPointTransformationPerspectiveProcessor::prepare(const TPolygon2d& polygon, TPoint areaSize) {
    const TFloatPoint p0 = polygon.getDot(0);
    const TFloatPoint p1 = polygon.getDot(1);
    const TFloatPoint p2 = polygon.getDot(2);
    const TFloatPoint p3 = polygon.getDot(3);
    const double x0 = p0.Fx, y0 = p0.Fy, x1 = p1.Fx, y1 = p1.Fy;
    const double x2 = p2.Fx, y2 = p2.Fy, x3 = p3.Fx, y3 = p3.Fy;
    // The forward mapping of the unit square onto the quadrilateral.
    const double sx = x0 - x1 + x2 - x3;
    const double sy = y0 - y1 + y2 - y3;
    const double dx1 = x1 - x2;
    const double dy1 = y1 - y2;
    const double dx2 = x3 - x2;
    const double dy2 = y3 - y2;
    double den = dx1 * dy2 - dy1 * dx2;
    FDegenerate = std::fabs(den) <= 1e-20;
    if (FDegenerate) {
        // The fallback receives only the polygon and size, yet its tables read the corners and its
        // fillRun the source size, so both are copied first.
        FDegenerateFallback.FSourceWidth = FSourceWidth;
        FDegenerateFallback.FSourceHeight = FSourceHeight;
        FDegenerateFallback.FFloatTargetCornerPoints = FFloatTargetCornerPoints;
        FDegenerateFallback.prepare(polygon, areaSize);
        den = 1e-20;
    }
    const double g = (sx * dy2 - dx2 * sy) / den;
    const double h = (dx1 * sy - dy1 * sx) / den;
    // Forward map x = (a u + b v + c) / (g u + h v + 1), likewise for y, taking (0,0) to P0, (1,0)
    // to P1, (1,1) to P2 and (0,1) to P3; for a parallelogram sx = sy = 0, so g = h = 0.
    const double a = x1 - x0 + g * x1;
    const double b = x3 - x0 + h * x3;
    const double c = x0;
    const double d = y1 - y0 + g * y1;
    const double e = y3 - y0 + h * y3;
    const double f = y0;
    // Its inverse by the adjoint.
    FA = e - f * h;
    FB = c * h - b;
    FC = b * f - c * e;
    FD = f * g - d;
    FE = a - c * g;
    FF = c * d - a * f;
    FG = d * h - e * g;
    FH = b * g - a * h;
    FI = a * e - b * d;
}

void TFourPointTransformationPerspectiveProcessor::fillRun(int32_t y, int32_t x1, int32_t x2,
                                                           TTransFormationMapEntry* out) const {
    if (FDegenerate) {
        FDegenerateFallback.fillRun(y, x1, x2, out);
        return;
    }
    const double maxU = FSourceWidth - 1;
    const double maxV = FSourceHeight - 1;
    const double py = y;
    for (int32_t x = x1; x <= x2; ++x, ++out) {
        const double px = x;
        const double w = FG * px + FH * py + FI;
        // Near the horizon the factor is w itself: no division by (almost) zero.
        const double k = std::fabs(w) > 1e-6 ? 1.0 / w : w;
        const double u = maxU * (FA * px + FB * py + FC) * k;
        // A pixel outside the source keeps its unset entry, and v is not computed for it.
        if (!(u >= 0.0 && u < FSourceWidth)) continue;
        const double v = maxV * (FD * px + FE * py + FF) * k;
        if (!(v >= 0.0 && v < FSourceHeight)) continue;
        out->x = static_cast<float>(u);
        out->y = static_cast<float>(v);
    }
}

} // namespace qv
