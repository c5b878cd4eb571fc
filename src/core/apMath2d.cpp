/*
 * Implements the floating-point geometry used beside the integer points: a point type with
 * rounding, snapping and fraction helpers, a 2D vector, a parametric line and static point
 * helpers. Most point operations hand an empty point on as the empty result instead of computing
 * with it. A line holds a start, a direction and a scale, its end being start + direction * scale.
 * Crossing, nearest point, distance and getY all come from one crossing of two infinite lines
 * given by point pairs. Tolerant comparisons use the shared default precision.
 */
#include "core/apMath2d.h"

#include "core/apMath.h"

#include <cmath>

namespace qv {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kEps = apMath::kDefaultPrecision;

// The empty coordinate: a quiet not-a-number with the sign bit set.
constexpr double kEmptyCoordinate = std::bit_cast<double>(0xFFF8000000000000ull);

// Keeps the low 32 bits, as an integer point coordinate does.
int32_t toInt32Wrapped(int64_t v) {
    // Through the unsigned types, so that values beyond the 32-bit range wrap instead of being
    // undefined; 2^32 + 5 gives 5.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}

// Floor with tolerance: within 1e-13 below a whole number for non-negative
// values, within 1e-6 above one for negative values.
int32_t floorTolerant(double v) {
    // Example: -2.3 truncates to -2 with fraction -0.3, so the result is -3; -2.0000004 has a
    // fraction within 1e-6 and stays -2.
    if (v >= 0.0) return toInt32Wrapped(apMath::truncTolerant(v));
    const int64_t t = apMath::truncToInt64(v);
    const double fraction = v - std::trunc(v);
    return toInt32Wrapped(apMath::isZero(fraction, kEps) ? t : t - 1);
}

// Half away from zero.
int32_t roundAway(double v) {
    const int64_t t = apMath::truncToInt64(v);
    const double fraction = v - std::trunc(v);
    // Example: 2.5 gives 3, -2.5 gives -3 and 2.49 gives 2.
    if (v >= 0.0) return toInt32Wrapped(fraction >= 0.5 ? t + 1 : t);
    return toInt32Wrapped(fraction <= -0.5 ? t - 1 : t);
}

double roundAwayDouble(double v) {
    const double t = std::trunc(v);
    const double fraction = v - t;
    if (v >= 0.0) return fraction >= 0.5 ? t + 1.0 : t;
    return fraction <= -0.5 ? t - 1.0 : t;
}

double toHalf(double v) {
    // Moves to the middle of the unit cell on the side away from zero: 2.7 gives 2.5, -2.7 gives
    // -2.5, and 0 gives 0.5.
    return v >= 0.0 ? std::trunc(v) + 0.5 : std::trunc(v) - 0.5;
}

double snapValue(double v) {
    const double t = static_cast<double>(apMath::truncTolerant(v));
    // The fraction is taken from the tolerant truncation, so that a value that
    // counts as whole stays there; a negative value snaps away from zero by
    // the same steps as a positive one.
    const double fraction = std::fabs(v - t);
    const double direction = v < 0.0 ? -1.0 : 1.0;
    // Example: 1.3 has fraction 0.3 and gives 1.5; -1.8 truncates to -1 with fraction 0.8 and
    // gives -2.
    if (fraction < 0.25) return t;
    if (fraction < 0.75) return t + 0.5 * direction;
    return t + direction;
}

double absFraction(double v) {
    return std::fabs(v - std::trunc(v));
}

} // namespace

// TFloatPoint

TFloatPoint TFloatPoint::from(const TPoint& discretePoint) {
    // An undefined integer point becomes the empty float point, not a number.
    if (!apMath2d::isPointDefined(discretePoint)) return asEmpty();
    return TFloatPoint{static_cast<double>(discretePoint.x), static_cast<double>(discretePoint.y)};
}

TFloatPoint TFloatPoint::asEmpty() {
    return TFloatPoint{kEmptyCoordinate, kEmptyCoordinate};
}

bool TFloatPoint::isZero() const {
    // An empty point never counts as zero; both coordinates must lie within the default precision
    // of 0.
    return !isEmpty() && apMath::isZero(Fx, kEps) && apMath::isZero(Fy, kEps);
}

TPoint TFloatPoint::intPoint(bool round) const {
    // Emptiness maps back to the undefined coordinate, so it survives a round trip; without
    // rounding the coordinates are floored with tolerance, so -0.5 gives -1, not 0.
    if (isEmpty()) return TPoint{kUndefinedCoordinate, kUndefinedCoordinate};
    if (round) return TPoint{roundAway(Fx), roundAway(Fy)};
    return TPoint{floorTolerant(Fx), floorTolerant(Fy)};
}

TFloatPoint TFloatPoint::truncate() const {
    if (isEmpty()) return asEmpty();
    return {static_cast<double>(apMath::truncTolerant(Fx)), static_cast<double>(apMath::truncTolerant(Fy))};
}

TFloatPoint TFloatPoint::roundHalfUp() const {
    if (isEmpty()) return asEmpty();
    return {roundAwayDouble(Fx), roundAwayDouble(Fy)};
}

TFloatPoint TFloatPoint::setToHalf() const {
    if (isEmpty()) return asEmpty();
    return {toHalf(Fx), toHalf(Fy)};
}

TFloatPoint TFloatPoint::setToHalfX() const {
    if (isEmpty()) return asEmpty();
    return {toHalf(Fx), Fy};
}

TFloatPoint TFloatPoint::setToHalfY() const {
    if (isEmpty()) return asEmpty();
    return {Fx, toHalf(Fy)};
}

TFloatPoint TFloatPoint::snap() const {
    if (isEmpty()) return asEmpty();
    return {snapValue(Fx), snapValue(Fy)};
}

TFloatPoint TFloatPoint::realignByFraction(const TFloatPoint& fractionedValue) const {
    if (isEmpty() || fractionedValue.isEmpty()) return asEmpty();
    auto realign = [](double a, double b) {
        const double t = static_cast<double>(apMath::truncTolerant(a));
        const double f = absFraction(b);
        // Below zero the fraction is mirrored inside the pixel [t, t + 1):
        // no fraction is its edge t, never t + 1, which is the next pixel.
        if (a >= 0.0) return t + f;
        // Example: a = -2.3 truncates to -2, and b = 0.25 gives -2 + 1 - 0.25 = -1.25.
        return f == 0.0 ? t : t + 1.0 - f;
    };
    return {realign(Fx, fractionedValue.Fx), realign(Fy, fractionedValue.Fy)};
}

TFloatPoint TFloatPoint::replaceInt(double intX, double intY) const {
    // x != x holds only for not-a-number, so an empty source coordinate gives the empty point.
    if (isEmpty() || intX != intX || intY != intY) return asEmpty();
    auto replace = [](double own, double source) {
        const double t = std::trunc(source);
        const double f = absFraction(own);
        // Integer part from the source, fraction and its sign from this point: own -0.7 with
        // source 3 gives 2.3.
        return own >= 0.0 ? t + f : t - f;
    };
    return {replace(Fx, intX), replace(Fy, intY)};
}

TFloatPoint TFloatPoint::replaceInt(const TFloatPoint& intSource) const {
    return replaceInt(intSource.Fx, intSource.Fy);
}

double TFloatPoint::getDistance(const TFloatPoint& other) const {
    const double dx = other.Fx - Fx;
    const double dy = other.Fy - Fy;
    return std::sqrt(dx * dx + dy * dy);
}

bool TFloatPoint::hasZeroCrossing(const TFloatPoint& other) const {
    // Signs are compared per axis, so zero against a positive value counts as a crossing.
    return apMath::sign(Fx) != apMath::sign(other.Fx) || apMath::sign(Fy) != apMath::sign(other.Fy);
}

bool TFloatPoint::equals(const TFloatPoint& other, double precision) const {
    const bool thisEmpty = isEmpty();
    const bool otherEmpty = other.isEmpty();
    // Two empty points are equal; an empty point and a defined one never are.
    if (thisEmpty || otherEmpty) return thisEmpty && otherEmpty;
    return apMath::sameValue(Fx, other.Fx, precision) && apMath::sameValue(Fy, other.Fy, precision);
}

bool TFloatPoint::equals(const TFloatPoint& other) const {
    return equals(other, kEps);
}

// TVector2

TVector2 TVector2::from(const TFloatPoint& firstPos, const TFloatPoint& lastPos) {
    return TVector2{lastPos.Fx - firstPos.Fx, lastPos.Fy - firstPos.Fy};
}

double TVector2::getLength() const {
    return std::sqrt(Fx * Fx + Fy * Fy);
}

TVector2 TVector2::normalize() const {
    const double length = getLength();
    // A zero vector stays zero instead of dividing by zero.
    if (length == 0.0) return TVector2{0.0, 0.0};
    return TVector2{Fx / length, Fy / length};
}

TVector2 TVector2::applyOrientation(const TVector2& direction) const {
    // Keeps the magnitudes and takes the signs from direction; a zero component there zeroes the
    // result's component, since sign(0) is 0.
    return TVector2{std::fabs(Fx) * apMath::sign(direction.Fx), std::fabs(Fy) * apMath::sign(direction.Fy)};
}

bool TVector2::isXNull() const {
    return apMath::isZero(Fx, kEps);
}
bool TVector2::isYNull() const {
    return apMath::isZero(Fy, kEps);
}

bool TVector2::isOrthogonal(const TVector2& otherVector) const {
    return apMath::isZero(scalarMultiply(otherVector), kEps);
}

bool TVector2::isParallel(const TVector2& otherVector) const {
    // For axis-aligned vectors the signs must match, so (0, 1) and (0, -1) fail here, while the
    // general case below also accepts opposite directions through the negated comparison.
    if (isXNull() && otherVector.isXNull()) return apMath::sign(Fy) == apMath::sign(otherVector.Fy);
    if (isYNull() && otherVector.isYNull()) return apMath::sign(Fx) == apMath::sign(otherVector.Fx);
    const TVector2 a = normalize();
    const TVector2 b = otherVector.normalize();
    auto same = [](const TVector2& u, const TVector2& v) {
        return apMath::sameValue(u.Fx, v.Fx, kEps) && apMath::sameValue(u.Fy, v.Fy, kEps);
    };
    return same(a, b) || same(a, b.negate());
}

double TVector2::getSlopeY() const {
    // Run per rise; 0 instead of a division by zero when Fy is 0.
    return Fy == 0.0 ? 0.0 : Fx / Fy;
}
double TVector2::getSlopeX() const {
    return Fx == 0.0 ? 0.0 : Fy / Fx;
}

double TVector2::getAngle() const {
    if (isEmpty()) return 0.0;
    return TFloatPointMath::getAngle(TFloatPoint{0.0, 0.0}, asPoint());
}

bool TVector2::isCcw(const TFloatPoint& point, const TFloatPoint& lineStart, const TFloatPoint& lineEnd) {
    // Only a strictly positive cross product counts, so a point on the line gives false.
    return TVector2::from(lineStart, point).crossMultiply(TVector2::from(lineStart, lineEnd)) > 0.0;
}

// TLine2

TLine2 TLine2::from(const TFloatPoint& firstPos, const TFloatPoint& lastPos) {
    return TLine2{firstPos, TVector2::from(firstPos, lastPos), 1.0};
}

TLine2 TLine2::from(const TPoint& firstPos, const TPoint& lastPos) {
    return from(TFloatPoint::from(firstPos), TFloatPoint::from(lastPos));
}

TLine2 TLine2::from(const TFloatPoint& start, const TVector2& direction) {
    return TLine2{start, direction, 1.0};
}

TFloatPoint TLine2::getEnd() const {
    // Scaling moves the end without changing the stored direction.
    return getScaledPoint(FScale);
}

double TLine2::getLength() const {
    return FDirection.getLength() * FScale;
}

TLine2 TLine2::setLength(double length) const {
    // Folds the scale into a direction of the given length and resets the scale to 1; a zero
    // direction stays zero.
    return TLine2{FStart, FDirection.normalize().scale(length), 1.0};
}

TLine2 TLine2::scaleLength(double factor) const {
    return TLine2{FStart, FDirection, FScale * factor};
}

TFloatPoint TLine2::getScaledPoint(double scale) const {
    return TFloatPoint{FStart.Fx + FDirection.Fx * scale, FStart.Fy + FDirection.Fy * scale};
}

double TLine2::getScaleOfPoint(const TFloatPoint& pointOnVector) const {
    const double length = getLength();
    const double distance = FStart.getDistance(pointOnVector);
    if (length == 0.0 || distance == 0.0) return 0.0;
    // Example with scale 1: start (0, 0), direction (4, 0) and point (2, 0) give 0.5; the point
    // (-2, 0) differs in the sign of x and gives -0.5.
    double result = distance / length / FScale;
    const TVector2 offset = TVector2::from(FStart, pointOnVector);
    if (apMath::sign(offset.Fx) != apMath::sign(FDirection.Fx) ||
        apMath::sign(offset.Fy) != apMath::sign(FDirection.Fy))
        result = -result;
    return result;
}

bool TLine2::isInRange(const TFloatPoint& position) const {
    const double scale = getScaleOfPoint(position);
    // Both ends are included within tolerance, so the start and the end count as in range.
    return apMath::compareValue(scale, 0.0, kEps) >= 0 && apMath::compareValue(scale, 1.0) <= 0;
}

TLine2 TLine2::move(const TVector2& delta) const {
    return TLine2{FStart.add(delta.Fx, delta.Fy), FDirection, FScale};
}

TLine2 TLine2::setStart(const TFloatPoint& start) const {
    return TLine2{start, FDirection, FScale};
}

TLine2 TLine2::setEnd(const TFloatPoint& newEnd) const {
    return TLine2{FStart, TVector2::from(newEnd), 1.0};
}

TLine2 TLine2::applyOrientation(const TVector2& direction) const {
    return TLine2{FStart, FDirection.applyOrientation(direction), 1.0};
}

TLine2 TLine2::flip() const {
    // Swaps start and end; the scale is folded into the new direction.
    return from(getEnd(), FStart);
}

TLine2 TLine2::getOrthogonalLine(const TFloatPoint& startPoint) const {
    // Turns the direction by a quarter turn, (dx, dy) to (-dy, dx), starting at the given point.
    return TLine2{startPoint, TVector2{-FDirection.Fy, FDirection.Fx}, 1.0};
}

bool TLine2::getCrossPoint(const TLine2& other, TFloatPoint& crossPoint) const {
    return TFloatPointMath::getCrossPoint(FStart, getEnd(), other.FStart, other.getEnd(), crossPoint);
}

TFloatPoint TLine2::getCrossPoint(const TLine2& other) const {
    TFloatPoint crossPoint;
    if (!getCrossPoint(other, crossPoint)) return TFloatPoint::asEmpty();
    return crossPoint;
}

TFloatPoint TLine2::getNearestPoint(const TFloatPoint& position) const {
    TFloatPoint foot;
    // The perpendicular through the position meets this line at its foot; when no crossing is
    // found the position itself is returned.
    if (!getCrossPoint(getOrthogonalLine(position), foot)) return position;
    return foot;
}

double TLine2::getDistance(const TFloatPoint& position) const {
    TFloatPoint foot;
    if (!getCrossPoint(getOrthogonalLine(position), foot)) return 0.0;
    return position.getDistance(foot);
}

double TLine2::getY(double x) const {
    // Crosses with a vertical line at x: for a horizontal line that vertical has zero length and
    // is replaced by the perpendicular inside getCrossPoint, while a vertical line is parallel to
    // it and gives not-a-number.
    const TLine2 vertical = from(TFloatPoint{x, FStart.Fy}, TFloatPoint{x, getEnd().Fy});
    TFloatPoint crossPoint;
    if (!getCrossPoint(vertical, crossPoint)) return std::nan("");
    return crossPoint.Fy;
}

bool TLine2::isHorizontal() const {
    return FDirection.isYNull();
}
bool TLine2::isVertical() const {
    return FDirection.isXNull();
}

bool TLine2::isParallel(const TLine2& other) const {
    // Two horizontal or two vertical lines are parallel whatever their signs, before the vector
    // test.
    if (isHorizontal() && other.isHorizontal()) return true;
    if (isVertical() && other.isVertical()) return true;
    return FDirection.isParallel(other.FDirection);
}

bool TLine2::isOrthogonal(const TLine2& other) const {
    return FDirection.isOrthogonal(other.FDirection);
}

bool TLine2::isCcw(const TFloatPoint& position) const {
    return TVector2::isCcw(position, FStart, getEnd());
}

bool TLine2::isEmpty() const {
    // Also empty when the scale lies within tolerance of zero, whatever the direction.
    return FDirection.isNull() || apMath::isZero(FScale, kEps);
}

// TFloatPointMath

TFloatPoint TFloatPointMath::rotate(const TFloatPoint& rotationCenter, const TFloatPoint& pointToRotate,
                                    double degree) {
    // The angle enters as 360 - degree, so positive degrees turn the way getAngle counts: rotating
    // (1, 0) by 90 about the origin gives (0, -1), whose angle is 90.
    const double a = (360.0 - degree) * kPi / 180.0;
    const double vx = pointToRotate.Fx - rotationCenter.Fx;
    const double vy = pointToRotate.Fy - rotationCenter.Fy;
    const double c = std::cos(a);
    const double s = std::sin(a);
    return TFloatPoint{rotationCenter.Fx + vx * c - vy * s, rotationCenter.Fy + vx * s + vy * c};
}

double TFloatPointMath::getAngle(const TFloatPoint& rotationCenter, const TFloatPoint& pointToGetAngleFrom) {
    if (rotationCenter.isEmpty() || pointToGetAngleFrom.isEmpty()) return 0.0;
    const double dx = pointToGetAngleFrom.Fx - rotationCenter.Fx;
    const double dy = pointToGetAngleFrom.Fy - rotationCenter.Fy;
    // The acute angle to the x axis is mirrored into its quadrant, with dy > 0 landing in 180 to
    // 360; dx = -1, dy = 1 gives 45, then 135, then 225, and a result within tolerance of 360
    // wraps to 0.
    double angle = apMath::isZero(dx, kEps) ? 90.0 : std::atan(std::fabs(dy) / std::fabs(dx)) * 180.0 / kPi;
    if (dx < 0.0) angle = 180.0 - angle;
    if (dy > 0.0) angle = 360.0 - angle;
    if (apMath::compareValue(angle, 360.0, kEps) >= 0) angle -= 360.0;
    return angle;
}

bool TFloatPointMath::getCrossPoint(TFloatPoint p1, TFloatPoint p2, TFloatPoint p3, TFloatPoint p4,
                                    TFloatPoint& crossPoint) {
    if (p1.equals(p2) && p2.equals(p3) && p3.equals(p4)) {
        crossPoint = p1;
        return true;
    }
    // A degenerate pair becomes the perpendicular from its point to the other pair's line, so the
    // result is the foot of that point on that line.
    if (p1.equals(p2)) p2 = TLine2::from(p3, p4).getOrthogonalLine(p1).getEnd();
    if (p3.equals(p4)) p4 = TLine2::from(p1, p2).getOrthogonalLine(p3).getEnd();
    // d is the cross product of the two directions; the lines are infinite, so the crossing may
    // lie outside both pairs.
    const double d = (p4.Fy - p3.Fy) * (p2.Fx - p1.Fx) - (p2.Fy - p1.Fy) * (p4.Fx - p3.Fx);
    // The exact zero check also covers directions too short for the parallel
    // test to see, so that no infinite or undefined point is reported.
    if (TLine2::from(p1, p2).isParallel(TLine2::from(p3, p4)) || d == 0.0 || d != d) {
        crossPoint = TFloatPoint::asEmpty();
        return false;
    }
    // Example: (0, 0)-(2, 2) and (0, 2)-(2, 0) give d = -8, a = 0 and b = 4, so the crossing is
    // (-8 / -8, -8 / -8) = (1, 1).
    const double a = p2.Fx * p1.Fy - p1.Fx * p2.Fy;
    const double b = p4.Fx * p3.Fy - p3.Fx * p4.Fy;
    crossPoint = TFloatPoint{((p4.Fx - p3.Fx) * a - (p2.Fx - p1.Fx) * b) / d,
                             ((p1.Fy - p2.Fy) * b - (p3.Fy - p4.Fy) * a) / d};
    return true;
}

double TFloatPointMath::getDistance(const TFloatPoint& p1, const TFloatPoint& p2) {
    return p1.getDistance(p2);
}

TFloatPoint TFloatPointMath::getEndPosForLength(const TFloatPoint& startPoint, const TFloatPoint& endPoint,
                                                double newLength) {
    // Example: start (0, 0), end (3, 4), distance 5 and newLength 12 give factor 12 / 6 = 2 and
    // the end (6, 8).
    const double factor = newLength / (getDistance(startPoint, endPoint) + 1.0);
    return TFloatPoint{startPoint.Fx + (endPoint.Fx - startPoint.Fx) * factor,
                       startPoint.Fy + (endPoint.Fy - startPoint.Fy) * factor};
}

TFloatPoint TFloatPointMath::getEndPosForLengthDelta(const TFloatPoint& startPoint,
                                                     const TFloatPoint& endPoint, double lengthDelta) {
    // The added 1 matches the distance + 1 divisor of getEndPosForLength, so a delta of 0 returns
    // the end unchanged.
    return getEndPosForLength(startPoint, endPoint, getDistance(startPoint, endPoint) + 1.0 + lengthDelta);
}

TFloatPoint TFloatPointMath::getEndPosScaled(const TFloatPoint& startPoint, const TFloatPoint& endPoint,
                                             double scale) {
    return getEndPosForLength(startPoint, endPoint, getDistance(startPoint, endPoint) * scale);
}

// apMath2d

namespace apMath2d {

bool isPointDefined(const TPoint& point) {
    // Undefined when either coordinate holds the undefined marker.
    return point.x != kUndefinedCoordinate && point.y != kUndefinedCoordinate;
}

bool isPointZero(const TPoint& point) {
    return point.x == 0 && point.y == 0;
}

int32_t getDirectionSector(double x1, double y1, double x2, double y2, int32_t numberOfSectors) {
    // Equal points give sector 0 rather than dividing by a zero length.
    if (x1 == x2 && y1 == y2) return 0;
    const double h = std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1));
    const double s = (y2 - y1) / h;
    const double c = (x2 - x1) / h;
    // The vertical case is set to pi / 2 directly; the angle is then mirrored into its quadrant by
    // the signs, as in getAngle.
    double g = s * s == 1.0 ? kPi / 2 : std::asin(std::fabs(s));
    if (c < 0.0) g = kPi - g;
    if (s > 0.0) g = 2 * kPi - g;
    // Rounds to the nearest sector under the current rounding mode; with 8 sectors (1, -1) gives
    // pi / 4 and sector 1, (0, 1) gives 3 pi / 2 and sector 6, and a direction just short of a
    // full turn gives 8.
    return static_cast<int32_t>(apMath::truncToInt64(std::nearbyint(g * numberOfSectors / (2 * kPi))));
}

} // namespace apMath2d

} // namespace qv
