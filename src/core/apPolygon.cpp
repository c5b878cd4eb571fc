#include "core/apPolygon.h"

#include "core/apMath.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace qv {

namespace {

constexpr double kPrecision = 1e-6;

// Rounds half away from zero into 32 bits, clamping values outside the range.
int32_t roundToInt(double v) {
    const double r = std::round(v);
    if (!(r > std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    if (r > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(r);
}

// The smallest whole number at or above v, a fraction below 1e-6 above a
// whole number counting as that number; clamped into 32 bits.
int32_t ceilTolerant(double v) {
    const double t = std::trunc(v);
    const double c = (v >= 0 && v - t >= kPrecision) ? t + 1 : t;
    if (c >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    if (c <= double(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(c);
}

bool isZero(double v) {
    return std::fabs(v) <= kPrecision;
}

// x of the infinite line through a and b at height y (a.y != b.y).
double crossX(const TFloatPoint& a, const TFloatPoint& b, double y) {
    return a.Fx + (y - a.Fy) * (b.Fx - a.Fx) / (b.Fy - a.Fy);
}

bool rowInRange(double y, const TFloatPoint& a, const TFloatPoint& b) {
    return std::min(a.Fy, b.Fy) <= y && y <= std::max(a.Fy, b.Fy);
}

} // namespace

void TPolygon2d::reset() {
    FDots.clear();
    FLines.clear();
    FOverallArea.setEmpty();
}

void TPolygon2d::addDot(TFloatPoint dot, bool force) {
    if (FOptimize && !force && !FDots.empty() && dot.equals(FDots.back())) return;
    if (FOptimize && !force && !FLines.empty()) {
        const TLine2& last = FLines.back();
        // The dot continues the last edge in a straight line: it replaces the edge's end.
        if (!last.isInRange(dot) && isZero(last.getDistance(dot))) {
            FDots.pop_back();
            FLines.pop_back();
        }
    }
    FDots.push_back(dot);
    if (!dot.isEmpty()) FOverallArea.include(dot.intPoint(false));
    if (FDots.size() >= 2) FLines.push_back(TLine2::from(FDots[FDots.size() - 2], FDots.back()));
}

void TPolygon2d::addDot(const TPoint& dot, bool force) {
    addDot(TFloatPoint::from(dot), force);
}

TFloatPoint TPolygon2d::getDot(int32_t index) const {
    if (index < 0 || index >= getDotCount()) return TFloatPoint::asEmpty();
    return FDots[static_cast<size_t>(index)];
}

TFloatPoint TPolygon2d::getFirstDot() const {
    return FDots.empty() ? TFloatPoint::asEmpty() : FDots.front();
}

TFloatPoint TPolygon2d::getLastDot() const {
    return FDots.empty() ? TFloatPoint::asEmpty() : FDots.back();
}

const TLine2& TPolygon2d::getLine(int32_t index) const {
    if (index < 0 || index >= getLineCount()) throw std::out_of_range("polygon edge index out of range");
    return FLines[static_cast<size_t>(index)];
}

bool TPolygon2d::isClosed() const {
    return FDots.size() > 1 && FDots.front().equals(FDots.back());
}

bool TPolygon2d::dotCloses(const TFloatPoint& dot, double maxDotGap) const {
    return FDots.size() >= 3 && TFloatPointMath::getDistance(FDots.front(), dot) <= maxDotGap;
}

bool TPolygon2d::lastDotCloses(double maxDotGap) const {
    return FDots.size() >= 3 && dotCloses(FDots.back(), maxDotGap);
}

void TPolygon2d::close() {
    // An empty polygon has no first dot to repeat.
    if (FDots.empty()) return;
    if (isClosed() || (lastDotCloses(0) && !FLines.empty())) return;
    addDot(FDots.front(), FLines.empty());
}

void TPolygon2d::assign(const TPolygon2d& other) {
    if (&other == this) return;
    reset();
    FDots = other.FDots;
    FLines = other.FLines;
    FOverallArea = other.FOverallArea;
    FOptimize = other.FOptimize;
}

std::unique_ptr<TPolygon2d> TPolygon2d::clone() const {
    auto copy = std::make_unique<TPolygon2d>();
    copy->assign(*this);
    return copy;
}

bool TPolygon2d::equals(const TPolygon2d& other) const {
    if (FDots.size() != other.FDots.size()) return false;
    for (size_t i = 0; i < FDots.size(); ++i)
        if (!FDots[i].equals(other.FDots[i])) return false;
    return true;
}

TRectangle TPolygon2d::getOverallArea() const {
    if (!FOverallArea.isEmpty()) return FOverallArea;
    // The smallest pixel box that holds every dot's pixel and every crossing
    // rounded from the dots: minimum floored, maximum ceiled.
    bool any = false;
    int32_t minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (const TFloatPoint& dot : FDots) {
        if (dot.isEmpty()) continue;
        const TPoint pixel = dot.intPoint(false);
        const int32_t ceilX = ceilTolerant(dot.Fx), ceilY = ceilTolerant(dot.Fy);
        if (!any) {
            minX = pixel.x;
            minY = pixel.y;
            maxX = ceilX;
            maxY = ceilY;
            any = true;
        } else {
            minX = std::min(minX, pixel.x);
            minY = std::min(minY, pixel.y);
            maxX = std::max(maxX, ceilX);
            maxY = std::max(maxY, ceilY);
        }
    }
    if (any) FOverallArea = TRectangle::fromDots(minX, minY, std::max(minX, maxX), std::max(minY, maxY));
    return FOverallArea;
}

bool TPolygon2d::isDotInPolygon(const TPoint& dot) const {
    const double x = dot.x, y = dot.y;
    bool inside = false;
    const size_t n = FDots.size();
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        const TFloatPoint& a = FDots[i];
        const TFloatPoint& b = FDots[j];
        if ((a.Fy <= y && b.Fy > y) || (b.Fy <= y && a.Fy > y)) {
            if ((b.Fx - a.Fx) * (y - a.Fy) / (b.Fy - a.Fy) + a.Fx > x) inside = !inside;
        }
    }
    return inside || isDotOnLine(TFloatPoint::from(dot));
}

bool TPolygon2d::isDotInPolygon(const TFloatPoint& dot) const {
    return isDotInPolygon(dot.intPoint(false));
}

bool TPolygon2d::isDotOnLine(const TFloatPoint& /*dot*/) const {
    return false;
}

void TPolygon2d::generateScanLineCrossPositions(int32_t y, std::vector<int32_t>& crossPositions) const {
    crossPositions.clear();
    const size_t n = FDots.size();
    if (n < 3) return;
    const TRectangle area = getOverallArea();
    if (area.isEmpty() || y < area.top || int64_t{y} > int64_t{area.top} + area.height - 1) return;
    const double row = y;

    for (size_t i = 0; i < n; ++i) {
        const TFloatPoint& a = FDots[i];
        const TFloatPoint& b = FDots[(i + 1) % n];
        if (!rowInRange(row, a, b) || isZero(b.Fy - a.Fy)) continue;
        if (isZero(a.Fy - row)) {
            // The row passes through the start of the edge. The previous edge
            // that is neither horizontal nor of zero length ends on this row
            // too, with only horizontal runs between the two.
            size_t p = (i + n - 1) % n;
            while (p != i && isZero(FDots[(p + 1) % n].Fy - FDots[p].Fy))
                p = (p + n - 1) % n;
            const double before = FDots[(p + 1) % n].Fx;
            if (apMath::sign(FDots[(p + 1) % n].Fy - FDots[p].Fy) == apMath::sign(b.Fy - a.Fy)) {
                // One chain that keeps rising or falling crosses the row once;
                // the pixel row below the line belongs to the edge that goes on
                // below it.
                crossPositions.push_back(roundToInt(b.Fy > a.Fy ? a.Fx : before));
            } else {
                // A peak or a valley (with any plateau between) counts both ends.
                crossPositions.push_back(roundToInt(before));
                crossPositions.push_back(roundToInt(a.Fx));
            }
            continue;
        }
        // An edge that ends on the row leaves the vertex to the edge starting there.
        if (isZero(b.Fy - row)) continue;
        crossPositions.push_back(roundToInt(crossX(a, b, row)));
    }
    if (crossPositions.size() % 2 == 1) crossPositions.push_back(crossPositions.back());
    std::sort(crossPositions.begin(), crossPositions.end());

    // Each span also covers the whole run of a shallow edge on this row.
    for (size_t i = 0; i < n; ++i) {
        TFloatPoint start = FDots[i];
        TFloatPoint end = FDots[(i + 1) % n];
        if (!rowInRange(row, start, end) || isZero(end.Fy - start.Fy) || isZero(end.Fx - start.Fx)) continue;
        if (start.Fx > end.Fx) std::swap(start, end);
        const double slope = (end.Fy - start.Fy) / (end.Fx - start.Fx);
        if (!(std::fabs(slope) < 1)) continue;
        auto rowAt = [&](int64_t x) { return std::round(start.Fy + (double(x) - start.Fx) * slope); };
        for (size_t k = 0; k < crossPositions.size(); ++k) {
            int32_t& c = crossPositions[k];
            if (k % 2 == 1) {
                // Only over the edge itself, never along its line beyond an end.
                while (c < std::numeric_limits<int32_t>::max() && end.Fx > c && start.Fx <= double(c) + 1 &&
                       rowAt(int64_t{c} + 1) == row)
                    ++c;
            } else {
                while (c > std::numeric_limits<int32_t>::min() && start.Fx < c && end.Fx >= double(c) - 1 &&
                       rowAt(int64_t{c} - 1) == row)
                    --c;
            }
        }
    }
}

void TPolygon2d::generateScanLine(int32_t y, int32_t limitXMin, int32_t limitXMax,
                                  TBoolArray& scanLine) const {
    if (FLines.empty() || scanLine.empty()) return;
    // The window never reaches past the flag array.
    limitXMax = static_cast<int32_t>(
        std::min<int64_t>(limitXMax, int64_t{limitXMin} + static_cast<int64_t>(scanLine.size()) - 1));
    if (limitXMax < limitXMin) return;
    const TRectangle area = getOverallArea();
    if (area.isEmpty() || y < area.top || int64_t{y} > int64_t{area.top} + area.height - 1) return;
    const double row = y;
    auto flag = [&](int64_t x) -> std::vector<bool>::reference {
        return scanLine[static_cast<size_t>(x - limitXMin)];
    };
    auto isSet = [&](int64_t x) -> bool { return scanLine[static_cast<size_t>(x - limitXMin)]; };

    for (const TLine2& edge : FLines) {
        const TFloatPoint a = edge.FStart;
        const TFloatPoint b = edge.getEnd();
        if (!rowInRange(row, a, b)) continue;
        if (isZero(b.Fy - a.Fy)) {
            const int32_t lo = roundToInt(std::min(a.Fx, b.Fx));
            const int32_t hi = roundToInt(std::max(a.Fx, b.Fx));
            if (lo > limitXMax) {
                // Wholly right of the window: the border pixel stands in for the
                // edge only when it lies inside, as for an edge wholly left of it.
                if (isDotInPolygon(TPoint{limitXMax, y})) flag(limitXMax) = true;
            } else if (hi >= limitXMin) {
                const int32_t from = std::max(lo, limitXMin);
                const int32_t to = std::min(hi, limitXMax);
                for (int64_t x = from; x <= to; ++x)
                    flag(x) = true;
            } else if (isDotInPolygon(TPoint{limitXMin, y})) {
                flag(limitXMin) = true;
            }
            continue;
        }
        const double crossing = crossX(a, b, row);
        if (std::isnan(crossing)) continue;
        int32_t g = roundToInt(crossing);
        if (g < limitXMin) {
            if (!isDotInPolygon(TPoint{limitXMin, y})) continue;
            g = limitXMin;
        } else if (g > limitXMax) {
            if (!isDotInPolygon(TPoint{limitXMax, y})) continue;
            g = limitXMax;
        }
        flag(g) = true;
        const double dx = b.Fx - a.Fx;
        if (dx != 0 && std::fabs((b.Fy - a.Fy) / dx) < 1) {
            const double smallerX = std::min(a.Fx, b.Fx), largerX = std::max(a.Fx, b.Fx);
            for (int64_t x = int64_t{g} - 1;
                 x >= limitXMin && x >= smallerX && std::round(edge.getY(x)) == row; --x)
                flag(x) = true;
            for (int64_t x = int64_t{g} + 1;
                 x <= limitXMax && x <= largerX && std::round(edge.getY(x)) == row; ++x)
                flag(x) = true;
        }
    }

    // Fill between a set flag and the next one when the pixel midway lies inside.
    for (int64_t x = limitXMin; x <= limitXMax;) {
        if (!isSet(x)) {
            ++x;
            continue;
        }
        const int64_t j = x;
        int64_t k = j + 1;
        while (k <= limitXMax && !isSet(k))
            ++k;
        if (isDotInPolygon(TPoint{static_cast<int32_t>((j + k) / 2), y}))
            for (int64_t f = j; f < k; ++f)
                flag(f) = true;
        x = k;
    }
}

void TPolygon2d::rebuildLines() {
    FLines.clear();
    for (size_t i = 1; i < FDots.size(); ++i)
        FLines.push_back(TLine2::from(FDots[i - 1], FDots[i]));
}

void TPolygon2d::dotsChanged() {
    FOverallArea.setEmpty();
    rebuildLines();
}

void TPolygon2d::makeDiscrete(bool roundHalfUp) {
    for (TFloatPoint& dot : FDots)
        dot = TFloatPoint::from(dot.intPoint(roundHalfUp));
    dotsChanged();
}

void TPolygon2d::shift(const TFloatPoint& delta) {
    for (TFloatPoint& dot : FDots)
        dot = dot.add(delta);
    dotsChanged();
}

void TPolygon2d::shift(const TPoint& delta) {
    shift(TFloatPoint::from(double(delta.x), double(delta.y)));
}

void TPolygon2d::resetOrigin() {
    const TRectangle area = getOverallArea();
    shift(TFloatPoint::from(-double(area.left), -double(area.top)));
}

void TPolygon2d::rotate(const TFloatPoint& center, double angle) {
    for (TFloatPoint& dot : FDots)
        dot = TFloatPointMath::rotate(center, dot, angle);
    dotsChanged();
}

void TPolygon2d::clip(const TRectangle& area) {
    std::erase_if(FDots, [&](const TFloatPoint& dot) { return !area.isInArea(dot); });
    dotsChanged();
}

} // namespace qv
