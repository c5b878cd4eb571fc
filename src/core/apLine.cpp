/*
 * Walks and hit-tests pixel lines between two integer dots, and snaps line ends to preferred
 * angles or step patterns. setFirstLastDot derives every cached value (differences, inclusive
 * extents, directions, slopes, bounds) from the two dots, so it runs before any walk. process
 * dispatches on the dotting mode to the continuous walk, the every-nth-pixel filter or n evenly
 * spread dots, each calling callback(x, y, line, index) in order from the first dot. The hit tests
 * repeat the walks' arithmetic so they agree with what is drawn.
 */
#include "core/apLine.h"

#include "core/apMath2d.h"
#include "core/apSymmetry.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <numeric>

namespace qv {

namespace {

// Converts radians to degrees in getDegree.
constexpr double kPi = 3.141592653589793;

// Two's-complement wrap into 32 bits (defined behaviour, unlike signed overflow).
int32_t wrap32(int64_t v) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}

// a / b (b > 0) rounded half away from zero.
int64_t roundHalfAway(int64_t a, int64_t b) {
    // Both branches divide non-negative values, so truncation acts as floor: 5 / 2 gives (10 + 2)
    // / 4 = 3, and -5 / 2 gives -((2 + 10) / 4) = -3.
    return a >= 0 ? (2 * a + b) / (2 * b) : -((b - 2 * a) / (2 * b));
}

int32_t signOf(int64_t v) {
    // Returns -1, 0 or 1; unlike the direction fields, a zero difference maps to 0.
    return (v > 0) - (v < 0);
}

// towardLastDot drives the continuous walk and its hit test, halfAwayFromZero the nth-pixel walk.
enum class TMinorRounding { towardLastDot, halfAwayFromZero };

// floor((i * step + offset) / divisor) for i = 0, 1, 2, ..., kept as a running
// quotient and remainder; needs 0 <= offset and 0 <= step < divisor.
struct TRunningQuotient {
    int64_t quotient, remainder, step, divisor;
    TRunningQuotient(int64_t offset, int64_t stepValue, int64_t divisorValue)
        : quotient(offset / divisorValue), remainder(offset % divisorValue), step(stepValue),
          divisor(divisorValue) {}
    // One subtraction suffices because step < divisor keeps the remainder below 2 * divisor before
    // the carry.
    void advance() {
        remainder += step;
        if (remainder >= divisor) {
            remainder -= divisor;
            ++quotient;
        }
    }
};

// A line that is not diagonal by its major axis (the longer extent) and its
// minor axis, in 64 bits.
struct TLineWalkAxes {
    int64_t majorStart, majorDirection, minorStart, minorDirection, minorDiff, absMajor, absMinor,
        majorExtent, minorExtent;
    explicit TLineWalkAxes(const TLine& line) {
        // A tie goes to the y axis; the equal-extent diagonal is handled before this is built.
        const bool xMajor = line.getWidth() > line.getHeight();
        majorStart = xMajor ? line.getFirstDot().x : line.getFirstDot().y;
        majorDirection = xMajor ? line.getDirectionX() : line.getDirectionY();
        minorStart = xMajor ? line.getFirstDot().y : line.getFirstDot().x;
        minorDirection = xMajor ? line.getDirectionY() : line.getDirectionX();
        minorDiff = xMajor ? line.getDiffY() : line.getDiffX();
        const int64_t majorDiff = xMajor ? line.getDiffX() : line.getDiffY();
        absMajor = majorDiff < 0 ? -majorDiff : majorDiff;
        absMinor = minorDiff < 0 ? -minorDiff : minorDiff;
        majorExtent = xMajor ? line.getWidth() : line.getHeight();
        minorExtent = xMajor ? line.getHeight() : line.getWidth();
    }
    // Even stepping: the minor extent divides the major one and the line's
    // settings ask for it.
    bool evenStep(const TLine& line, bool allowEvenStep) const {
        // A minor extent of 1 divides every major extent, so straight lines qualify whenever the
        // setting asks.
        return allowEvenStep && line.getLineSettings().snapType == TLineSnapType::stEvenStep &&
               majorExtent % minorExtent == 0;
    }
};

// Walks the pixels of a line from the first dot to the last and hands each to
// visit(x, y, index). The minor coordinate is first + index * diffMinor /
// |diffMajor|, rounded as asked and computed exactly in integers.
template <typename Visit>
void walkLine(const TLine& line, TMinorRounding rounding, bool allowEvenStep, Visit&& visit) {
    const bool xMajor = line.getWidth() > line.getHeight();
    // Equal extents form a pure diagonal: one step on both axes per pixel, with no minor rounding.
    if (!xMajor && line.getHeight() == line.getWidth()) {
        for (int32_t i = 0; i < line.getWidth(); ++i)
            visit(wrap32(int64_t{line.getFirstDot().x} + int64_t{i} * line.getDirectionX()),
                  wrap32(int64_t{line.getFirstDot().y} + int64_t{i} * line.getDirectionY()), i);
        return;
    }
    const int32_t count = xMajor ? line.getWidth() : line.getHeight();
    const TLineWalkAxes axes(line);
    const auto& [majorStart, majorDirection, minorStart, minorDirection, minorDiff, absMajor, absMinor,
                 majorExtent, minorExtent] = axes;
    auto emit = [&](int32_t i, int64_t minor) {
        const int64_t major = axes.majorStart + int64_t{i} * axes.majorDirection;
        if (xMajor)
            visit(wrap32(major), wrap32(minor), i);
        else
            visit(wrap32(minor), wrap32(major), i);
    };

    // absMajor is at least 1 here because the major extent exceeds the minor one. From (0,0) to
    // (4,1), index 2 gives round(2 / 4) = 1, so y steps already at x = 2.
    if (rounding == TMinorRounding::halfAwayFromZero) {
        for (int32_t i = 0; i < count; ++i)
            emit(i, roundHalfAway(minorStart * absMajor + int64_t{i} * minorDiff, absMajor));
        return;
    }
    const bool even = axes.evenStep(line, allowEvenStep);
    // Even stepping: truncate(i * minorExtent / majorExtent). Otherwise the
    // distance from the start rounded with halves away from the start, that is
    // toward the last dot: floor((2 * i * |diff| + |major|) / (2 * |major|)).
    TRunningQuotient offset = even ? TRunningQuotient(0, minorExtent, majorExtent)
                                   : TRunningQuotient(absMajor, 2 * absMinor, 2 * absMajor);
    // When minorDiff is 0 the quotient stays 0 throughout, so the -1 chosen then has no effect.
    const int64_t sign = even ? minorDirection : (minorDiff > 0 ? 1 : -1);
    // From (0,0) to (4,1) the offset starts at quotient 0, remainder 4 over divisor 8 and steps by
    // 2, giving y = 0, 0, 1, 1, 1. With even stepping from (0,0) to (5,1) it is truncate(i * 2 /
    // 6): 0, 0, 0, 1, 1, 1.
    for (int32_t i = 0; i < count; ++i) {
        emit(i, minorStart + sign * offset.quotient);
        offset.advance();
    }
}

// The pixel the continuous walk visits at index i (0 <= i < getDotCount), in
// 64 bits before the wrap: the same arithmetic as walkLine's towardLastDot mode.
TPoint continuousPixelAt(const TLine& line, bool allowEvenStep, int64_t i) {
    // Closed form of the running quotient, so one index costs constant time: same floor formulas,
    // same signs, same diagonal case.
    const bool xMajor = line.getWidth() > line.getHeight();
    if (!xMajor && line.getHeight() == line.getWidth())
        return {wrap32(int64_t{line.getFirstDot().x} + i * line.getDirectionX()),
                wrap32(int64_t{line.getFirstDot().y} + i * line.getDirectionY())};
    const TLineWalkAxes axes(line);
    const auto& [majorStart, majorDirection, minorStart, minorDirection, minorDiff, absMajor, absMinor,
                 majorExtent, minorExtent] = axes;
    const bool even = axes.evenStep(line, allowEvenStep);
    const int64_t minor =
        even ? minorStart + minorDirection * (i * minorExtent / majorExtent)
             : minorStart + (minorDiff > 0 ? 1 : -1) * ((absMajor + i * 2 * absMinor) / (2 * absMajor));
    const int64_t major = majorStart + i * majorDirection;
    return xMajor ? TPoint{wrap32(major), wrap32(minor)} : TPoint{wrap32(minor), wrap32(major)};
}

// Walks the evenly sized runs of processPixelPrecise; visit(x, y, i) returns
// false to stop early.
template <typename Visit> void walkPixelPrecise(const TLine& line, Visit&& visit) {
    // Unlike walkLine, a tie in extents makes x the major axis.
    const bool xMajor = line.getWidth() >= line.getHeight();
    const int32_t count = line.getDotCount();
    const double s = xMajor ? line.getSlopeY() : line.getSlopeX();
    // The accumulator starts at half the slope's fractional part to centre the minor steps: from
    // (0,0) to (4,1), s = 0.4 starts at 0.2, reaches 1.0 after the second dot and steps y, giving
    // y = 0, 0, 1, 1, 1.
    double accumulator = (s - std::trunc(s)) / 2;
    int64_t x = line.getFirstDot().x, y = line.getFirstDot().y;
    for (int32_t i = 0; i < count; ++i) {
        if (!visit(wrap32(x), wrap32(y), i)) return;
        accumulator += s;
        bool stepMinor = false;
        // A sum within 1e-12 of 1 counts as a full step and resets to zero, so a total that should
        // be exactly 1 steps now rather than a pixel later.
        if (std::fabs(std::fabs(accumulator) - 1) <= 1e-12) {
            accumulator = 0;
            stepMinor = true;
        } else if (std::fabs(accumulator) > 1) {
            // Only the fractional part stays, keeping the accumulator's sign.
            accumulator -= std::trunc(accumulator);
            stepMinor = true;
        }
        if (xMajor) {
            x += line.getDirectionX();
            if (stepMinor) y += line.getDirectionY();
        } else {
            y += line.getDirectionY();
            if (stepMinor) x += line.getDirectionX();
        }
    }
}

// Index of the dot along the major axis of a walk, or -1 when it lies outside.
int64_t majorIndex(const TLine& line, const TPoint& dot, bool xMajor) {
    // Multiplying by the direction makes a dot behind the first dot negative, so it is rejected
    // like any index past the last dot.
    const int64_t i = xMajor ? (int64_t{dot.x} - line.getFirstDot().x) * line.getDirectionX()
                             : (int64_t{dot.y} - line.getFirstDot().y) * line.getDirectionY();
    return i >= 0 && i < line.getDotCount() ? i : -1;
}

} // namespace

TLine::TLine(const TPoint& firstDot, const TPoint& lastDot) {
    setFirstLastDot(firstDot, lastDot);
}

void TLine::setFirstLastDot(const TPoint& firstDot, const TPoint& lastDot) {
    FFirstDot = firstDot;
    FLastDot = lastDot;
    const int64_t dx = int64_t{lastDot.x} - firstDot.x;
    const int64_t dy = int64_t{lastDot.y} - firstDot.y;
    FDiffX = wrap32(dx);
    FDiffY = wrap32(dy);
    // Extents are inclusive: from (0,0) to (4,1) gives width 5 and height 2.
    FWidth = wrap32(std::llabs(FDiffX) + 1);
    FHeight = wrap32(std::llabs(FDiffY) + 1);
    // A zero difference counts as direction +1.
    FDirectionX = FDiffX < 0 ? -1 : 1;
    FDirectionY = FDiffY < 0 ? -1 : 1;
    // Each slope divides one extent by the other, is signed by its own axis direction and is 0
    // when the other axis has no difference: (0,0) to (4,1) gives FSlopeX 2.5 and FSlopeY 0.4.
    FSlopeX = FDiffY != 0 ? double(FWidth) / double(FHeight) * FDirectionX : 0.0;
    FSlopeY = FDiffX != 0 ? double(FHeight) / double(FWidth) * FDirectionY : 0.0;
    // The scaled slopes divide the signed differences instead of the extents.
    FSlopeXScaled = FDiffY != 0 ? double(FDiffX) / double(FDiffY) * FDirectionY : 0.0;
    FSlopeYScaled = FDiffX != 0 ? double(FDiffY) / double(FDiffX) * FDirectionX : 0.0;
    FMinX = std::min(firstDot.x, lastDot.x);
    FMaxX = std::max(firstDot.x, lastDot.x);
    FMinY = std::min(firstDot.y, lastDot.y);
    FMaxY = std::max(firstDot.y, lastDot.y);
}

// Built from the two dots only.
std::unique_ptr<TLine> TLine::clone() const {
    return std::make_unique<TLine>(FFirstDot, FLastDot);
}

// Only the two dots are compared.
bool TLine::equals(const TLine& other) const {
    return FFirstDot == other.FFirstDot && FLastDot == other.FLastDot;
}

void TLine::process(TLineProcessCallback callback) const {
    switch (FLineSettings.dottingSettings.mode) {
    case TDotMode::DContinous:
        // The continuous mode is the only one that lets even stepping apply.
        processContinuous(callback, true);
        break;
    case TDotMode::DNthPixel:
        processNthPixel(callback);
        break;
    case TDotMode::DNDots:
        processNDots(callback);
        break;
    }
}

void TLine::processContinuous(TLineProcessCallback callback, bool allowEvenStep) const {
    walkLine(*this, TMinorRounding::towardLastDot, allowEvenStep,
             [&](int32_t x, int32_t y, int32_t i) { callback(x, y, *this, i); });
}

void TLine::processNthPixel(TLineProcessCallback callback) const {
    const int64_t n = FLineSettings.dottingSettings.n;
    bool first = true;
    int64_t lastX = 0, lastY = 0;
    // The rounded distance from the last emitted pixel decides, not the walk index: on a
    // horizontal line with n = 3, pixels 0, 3, 6 and so on are emitted, each with its walk index.
    walkLine(*this, TMinorRounding::halfAwayFromZero, false, [&](int32_t x, int32_t y, int32_t i) {
        if (!first) {
            const double ddx = double(x - lastX), ddy = double(y - lastY);
            if (std::round(std::sqrt(ddx * ddx + ddy * ddy)) < double(n)) return;
        }
        first = false;
        lastX = x;
        lastY = y;
        callback(x, y, *this, i);
    });
}

void TLine::processNDots(TLineProcessCallback callback) const {
    const int32_t n = FLineSettings.dottingSettings.n;
    // No dots for n below 1; n = 1 gives only the first dot and avoids dividing by n - 1 = 0.
    if (n <= 0) return;
    if (n == 1) {
        callback(FFirstDot.x, FFirstDot.y, *this, 0);
        return;
    }
    const int64_t adx = std::llabs(FDiffX), ady = std::llabs(FDiffY);
    // Dot k lies at first + round(k * diff / (n - 1)), so both end dots are hit: from (0,0) to
    // (10,0) with n = 4, x = 0, 3, 7, 10.
    for (int32_t k = 0; k < n; ++k) {
        const int64_t x = FFirstDot.x + roundHalfAway(int64_t{k} * FDirectionX * adx, n - 1);
        const int64_t y = FFirstDot.y + roundHalfAway(int64_t{k} * FDirectionY * ady, n - 1);
        callback(wrap32(x), wrap32(y), *this, k);
    }
}

void TLine::processPixelPrecise(TLineProcessCallback callback) const {
    walkPixelPrecise(*this, [&](int32_t x, int32_t y, int32_t i) {
        callback(x, y, *this, i);
        // Returning true lets the walk visit every dot.
        return true;
    });
}

// The hit tests answer exactly for the pixels their walks visit.
bool TLine::isOnLine(const TPoint& dot) const {
    // The tie rule FWidth > FHeight matches walkLine; on a diagonal the y index serves because
    // both axes step alike.
    const int64_t i = majorIndex(*this, dot, FWidth > FHeight);
    return i >= 0 && continuousPixelAt(*this, true, i) == dot;
}

bool TLine::isOnLinePixelPrecise(const TPoint& dot) const {
    // Here a tie selects x, matching walkPixelPrecise.
    const int64_t index = majorIndex(*this, dot, FWidth >= FHeight);
    if (index < 0) return false;
    bool hit = false;
    // The floating walk has no closed form, so it is replayed up to the dot's index and stopped
    // there; the cost grows with that index.
    walkPixelPrecise(*this, [&](int32_t x, int32_t y, int32_t i) {
        if (i < index) return true;
        hit = TPoint{x, y} == dot;
        return false;
    });
    return hit;
}

bool TLine::coversArea(const TRectangle& area) const {
    // Bounding box against the half-open area [left, left + width) by [top, top + height); the far
    // edges are summed in 64 bits.
    return FMaxY >= area.top && int64_t{FMinY} < int64_t{area.top} + area.height && FMaxX >= area.left &&
           int64_t{FMinX} < int64_t{area.left} + area.width;
}

TRectangle TLine::getArea() const {
    return TRectangle::fromValues(FMinX, FMinY, FWidth, FHeight);
}

int32_t TLine::getDotCount() const {
    // The number of pixels the continuous walk visits: 5 from (0,0) to (4,1).
    return std::max(FWidth, FHeight);
}

int32_t TLine::getLength() const {
    // Lines between far dots are longer than 2^31 pixels: clamp through 64 bits.
    const double length = std::round(getLength(FFirstDot, FLastDot));
    return static_cast<int32_t>(
        std::min<int64_t>(static_cast<int64_t>(length), std::numeric_limits<int32_t>::max()));
}

double TLine::getLength(const TPoint& dot1, const TPoint& dot2) {
    // Differences in double avoid int32 overflow.
    const double dx = double(dot2.x) - dot1.x, dy = double(dot2.y) - dot1.y;
    return std::sqrt(dx * dx + dy * dy);
}

double TLine::getDegree(const TPoint& dot1, const TPoint& dot2) {
    return getDegree(dot1.x, dot1.y, dot2.x, dot2.y);
}

double TLine::getDegree(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    const double dx = double(x2) - x1, dy = double(y2) - y1;
    // Degrees counter-clockwise on screen, where y grows downward: 0 points right, 90 up, 180
    // left, 270 down, and coincident dots give 90. (0,0) to (2,1) gives 360 - 26.57 = 333.43.
    double angle = dx == 0 ? 90.0 : std::atan(std::fabs(dy) / std::fabs(dx)) * 180 / kPi;
    if (dx < 0) angle = 180 - angle;
    if (dy > 0) angle = 360 - angle;
    return angle;
}

int32_t TLine::getNearestDegree(int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                                std::span<const int32_t> targets) {
    // The angle is truncated to whole degrees. Distance is the smaller of |t - a| and |t - a +
    // 360|, so target 5 is 15 from angle 350. Ties keep the earlier target; no targets give -1.
    const int64_t a = static_cast<int64_t>(std::trunc(getDegree(x1, y1, x2, y2)));
    int32_t best = -1;
    int64_t bestDistance = 0;
    for (size_t i = 0; i < targets.size(); ++i) {
        const int64_t d = int64_t{targets[i]} - a;
        const int64_t distance = std::min(std::llabs(d), std::llabs(d + 360));
        if (best < 0 || distance < bestDistance) {
            best = static_cast<int32_t>(i);
            bestDistance = distance;
        }
    }
    return best;
}

TPoint TLine::getRatio(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    // Inclusive extents reduced by their gcd: (0,0) to (3,1) gives 4 and 2, then (2,1). std::gcd
    // is 0 only when both are 0, which skips the division.
    int64_t rx = int64_t{x2} - x1 + 1;
    int64_t ry = int64_t{y2} - y1 + 1;
    const int64_t g = std::gcd(rx, ry);
    if (g != 0) {
        rx /= g;
        ry /= g;
    }
    return TPoint{wrap32(rx), wrap32(ry)};
}

namespace {

// x / y in single precision; a zero divisor gives an infinity (or not-a-number
// for 0 / 0) as the floating-point division would.
float quotient(int32_t x, int32_t y) {
    if (y != 0) return float(x) / float(y);
    if (x == 0) return std::numeric_limits<float>::quiet_NaN();
    return x > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
}

} // namespace

int32_t TLine::getNearestRatio(int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                               std::span<const TPoint> targets) {
    const TPoint ratio = getRatio(x1, y1, x2, y2);
    // Ratios compare by their quotient x / y; ties keep the earlier target, and no targets give
    // -1.
    const float q = quotient(ratio.x, ratio.y);
    int32_t best = -1;
    float bestDistance = 0;
    for (size_t i = 0; i < targets.size(); ++i) {
        const float distance = std::fabs(quotient(targets[i].x, targets[i].y) - q);
        if (best < 0 || distance < bestDistance) {
            best = static_cast<int32_t>(i);
            bestDistance = distance;
        }
    }
    return best;
}

TPoint TLine::snapBestRatio(const TPoint& startPosition, const TPoint& endPosition,
                            std::span<const TPoint> targetRatios) {
    // Coincident points have no direction, so the end comes back as is.
    if (startPosition == endPosition || targetRatios.empty()) return endPosition;
    std::vector<int32_t> angles;
    angles.reserve(targetRatios.size());
    for (const TPoint& t : targetRatios)
        angles.push_back(static_cast<int32_t>(std::trunc(getDegree(0, 0, t.x, t.y))));
    const int32_t index =
        getNearestDegree(startPosition.x, startPosition.y, endPosition.x, endPosition.y, angles);
    if (index < 0) return endPosition;

    const TPoint target = targetRatios[static_cast<size_t>(index)];
    const int64_t rx = std::llabs(target.x), ry = std::llabs(target.y);
    const int64_t dx = int64_t{endPosition.x} - startPosition.x;
    const int64_t dy = int64_t{endPosition.y} - startPosition.y;
    const int64_t w = std::llabs(dx) + 1, h = std::llabs(dy) + 1;
    // signOf gives 0 on a zero difference, leaving that coordinate at the start.
    const int64_t sx = signOf(dx), sy = signOf(dy);
    TPoint end = endPosition;
    // A zero component locks the end to the start's column or row. Otherwise the longer axis gets
    // k whole runs of rx or ry pixels and the other advances by k - 1: a drag from (0,0) to (10,4)
    // picks (2,1), k = 11 / 2 = 5, and ends at (9,4).
    if (rx == 0) {
        end.x = startPosition.x;
    } else if (ry == 0) {
        end.y = startPosition.y;
    } else if (std::llabs(dx) >= std::llabs(dy)) {
        const int64_t k = w / rx;
        end.x = wrap32(startPosition.x + sx * (k * rx - 1));
        end.y = wrap32(startPosition.y + sy * (k - 1));
    } else {
        const int64_t k = h / ry;
        end.y = wrap32(startPosition.y + sy * (k * ry - 1));
        end.x = wrap32(startPosition.x + sx * (k - 1));
    }
    return end;
}

TPoint TLine::applyIsomentricLock(const TPoint& startPos, const TPoint& endPos) {
    // Sixteen screen directions in counter-clockwise order from right: the axes, the diagonals and
    // the 2:1 and 1:2 slopes.
    static constexpr std::array<TPoint, 16> kDirections{{{1, 0},
                                                         {2, -1},
                                                         {1, -1},
                                                         {1, -2},
                                                         {0, -1},
                                                         {-1, -2},
                                                         {-1, -1},
                                                         {-2, -1},
                                                         {-1, 0},
                                                         {-2, 1},
                                                         {-1, 1},
                                                         {-1, 2},
                                                         {0, 1},
                                                         {1, 2},
                                                         {1, 1},
                                                         {2, 1}}};
    // Undefined points pass through unchanged.
    if (!apMath2d::isPointDefined(startPos) || !apMath2d::isPointDefined(endPos)) return endPos;
    return snapBestRatio(startPos, endPos, kDirections);
}

TPoint TLine::applyEvenSteppingLock(const TPoint& startPosition, const TPoint& endPosition) {
    // Horizontal and vertical lines already step evenly.
    if (startPosition.x == endPosition.x || startPosition.y == endPosition.y) return endPosition;
    const int64_t dx = int64_t{endPosition.x} - startPosition.x;
    const int64_t dy = int64_t{endPosition.y} - startPosition.y;
    int64_t w = std::llabs(dx) + 1, h = std::llabs(dy) + 1;
    const int64_t sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
    // Makes the major extent a multiple of the minor one: either the minor
    // extent shrinks or the run length does, whichever moves the end less.
    auto fit = [](int64_t major, int64_t& minorExtent) {
        // e is the run length on the major axis, major / minor rounded. When e runs overshoot the
        // major extent, either the minor extent drops to major / e or the run shortens by one,
        // chosen by comparing major - c * minor with e * minor - major.
        int64_t e = roundHalfAway(major, minorExtent);
        if (e * minorExtent > major) {
            const int64_t c = major / e;
            if (major - c * minorExtent < e * minorExtent - major)
                minorExtent = c;
            else
                e -= 1;
        }
        return e;
    };
    // The strictly larger difference picks the major axis. fit may shrink the minor extent, so the
    // end uses the updated h or w: (0,0) to (4,2) gives w = 5, h = 3, e = 2 overshoots, c = 2 and
    // 5 - 6 < 6 - 5, so h becomes 2 and the end is (3,1). Equal differences take the y branch with
    // e = 1 and keep the end.
    if (std::llabs(dx) > std::llabs(dy)) {
        const int64_t e = fit(w, h);
        return TPoint{wrap32(startPosition.x + sx * (e * h - 1)), wrap32(startPosition.y + sy * (h - 1))};
    }
    const int64_t e = fit(h, w);
    return TPoint{wrap32(startPosition.x + sx * (w - 1)), wrap32(startPosition.y + sy * (e * w - 1))};
}

TLineList TLine::getSymmetricLines(const TSymmetry& symmetry) const {
    TLineList lines;
    // The line itself always leads the list, whether symmetry is enabled or not.
    lines.push_back(clone());
    if (!symmetry.getEnabled()) return lines;
    // Local copies take calculatePoints, leaving the passed symmetry untouched; their result
    // points from index 1 pair up into lines, rounded by intPoint(false).
    TSymmetry firstCopy, lastCopy;
    firstCopy.assign(symmetry);
    lastCopy.assign(symmetry);
    firstCopy.calculatePoints(FFirstDot);
    lastCopy.calculatePoints(FLastDot);
    for (int32_t i = 1; i < firstCopy.getResultPointCount(); ++i)
        lines.push_back(std::make_unique<TLine>(firstCopy.getPoint(i).intPoint(false),
                                                lastCopy.getPoint(i).intPoint(false)));
    return lines;
}

} // namespace qv
