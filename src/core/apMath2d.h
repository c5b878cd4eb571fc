#pragma once

#include "platform/apPlatformTypes.h"

#include <bit>
#include <cstdint>

namespace qv {

// Coordinate value of the integer point that means "no position".
inline constexpr int32_t kUndefinedCoordinate = 2147483647;

// A position in project space: one unit per pixel, y growing downward. The
// empty point has both coordinates not-a-number. Every operation returns a new
// value and leaves this one alone.
struct TFloatPoint {
    double Fx = 0.0;
    double Fy = 0.0;

    double x() const { return Fx; }
    double y() const { return Fy; }

    // The undefined integer point gives the empty point.
    static TFloatPoint from(const TPoint& discretePoint);
    static TFloatPoint from(double x, double y) { return TFloatPoint{x, y}; }
    static TFloatPoint asEmpty();

    bool isEmpty() const { return Fx != Fx || Fy != Fy; }
    // Not empty and both coordinates zero within 1e-6.
    bool isZero() const;

    // The pixel of this position (round = false: floor, a fraction within
    // 1e-6 of a whole number counting as whole below zero and within 1e-13
    // above it), or the nearest pixel with halves away from zero (round =
    // true). The empty point gives the undefined point.
    TPoint intPoint(bool round) const;
    // Both coordinates through apMath::truncTolerant.
    TFloatPoint truncate() const;
    // Both coordinates rounded half away from zero, kept as doubles.
    TFloatPoint roundHalfUp() const;
    // Coordinate(s) moved to the middle of their unit cell.
    TFloatPoint setToHalf() const;
    TFloatPoint setToHalfX() const;
    TFloatPoint setToHalfY() const;
    // Each coordinate to the nearest of its whole number, the half above
    // or below it, and the next whole number away from zero.
    TFloatPoint snap() const;
    // Puts the absolute fraction of fractionedValue's coordinates into the
    // pixel given by this point's integer coordinates.
    TFloatPoint realignByFraction(const TFloatPoint& fractionedValue) const;
    // Keeps each coordinate's own absolute fraction and takes the integer part
    // (truncated toward zero) of the given values.
    TFloatPoint replaceInt(double intX, double intY) const;
    TFloatPoint replaceInt(const TFloatPoint& intSource) const;

    TFloatPoint add(const TFloatPoint& pointToAdd) const { return {Fx + pointToAdd.Fx, Fy + pointToAdd.Fy}; }
    TFloatPoint add(double x, double y) const { return {Fx + x, Fy + y}; }
    TFloatPoint subtract(const TFloatPoint& p) const { return {Fx - p.Fx, Fy - p.Fy}; }
    TFloatPoint subtract(double x, double y) const { return {Fx - x, Fy - y}; }
    TFloatPoint multiply(const TFloatPoint& other) const { return {Fx * other.Fx, Fy * other.Fy}; }
    TFloatPoint addX(double x) const { return {Fx + x, Fy}; }
    TFloatPoint addY(double y) const { return {Fx, Fy + y}; }
    TFloatPoint setX(double x) const { return {x, Fy}; }
    TFloatPoint setY(double y) const { return {Fx, y}; }
    TFloatPoint negate() const { return {-Fx, -Fy}; }
    TFloatPoint swap() const { return {Fy, Fx}; }
    TFloatPoint median(const TFloatPoint& other) const { return {(Fx + other.Fx) / 2, (Fy + other.Fy) / 2}; }
    double getDistance(const TFloatPoint& other) const;
    // The sign (-1, 0, 1) of x, or of y, differs between the two points.
    bool hasZeroCrossing(const TFloatPoint& other) const;
    // Two empty points are equal, an empty and a non-empty one are not; else
    // both coordinates the same within precision (0: relative default).
    bool equals(const TFloatPoint& other, double precision) const;
    bool equals(const TFloatPoint& other) const;
};

// A direction or offset.
struct TVector2 {
    double Fx = 0.0;
    double Fy = 0.0;

    double x() const { return Fx; }
    double y() const { return Fy; }

    // lastPos - firstPos.
    static TVector2 from(const TFloatPoint& firstPos, const TFloatPoint& lastPos);
    static TVector2 from(double x, double y) { return TVector2{x, y}; }
    static TVector2 from(const TFloatPoint& position) { return TVector2{position.Fx, position.Fy}; }

    double getLength() const;
    double crossMultiply(const TVector2& otherVector) const {
        return Fx * otherVector.Fy - otherVector.Fx * Fy;
    }
    double scalarMultiply(const TVector2& otherVector) const {
        return Fx * otherVector.Fx + Fy * otherVector.Fy;
    }
    TVector2 add(const TVector2& v) const { return {Fx + v.Fx, Fy + v.Fy}; }
    TVector2 subtract(const TVector2& v) const { return {Fx - v.Fx, Fy - v.Fy}; }
    TVector2 scale(double factor) const { return {Fx * factor, Fy * factor}; }
    TVector2 negate() const { return {-Fx, -Fy}; }
    // Unit vector; the zero vector stays zero.
    TVector2 normalize() const;
    // (|x| * sign(direction.x), |y| * sign(direction.y)).
    TVector2 applyOrientation(const TVector2& direction) const;
    bool isXNull() const;
    bool isYNull() const;
    bool isNull() const { return isXNull() && isYNull(); }
    bool isEmpty() const { return Fx != Fx || Fy != Fy; }
    bool isOrthogonal(const TVector2& otherVector) const;
    // Two axis-parallel vectors must point the same way; in the general case
    // opposite directions count as parallel too.
    bool isParallel(const TVector2& otherVector) const;
    // x / y, 0 when y is exactly 0.
    double getSlopeY() const;
    // y / x, 0 when x is exactly 0.
    double getSlopeX() const;
    // Angle in degrees from (0, 0) to (x, y), see TFloatPointMath::getAngle;
    // 0 for an empty vector.
    double getAngle() const;
    // (point - lineStart) x (lineEnd - lineStart) > 0.
    static bool isCcw(const TFloatPoint& point, const TFloatPoint& lineStart, const TFloatPoint& lineEnd);
    TFloatPoint asPoint() const { return TFloatPoint{Fx, Fy}; }
};

// A line from FStart to FStart + FDirection * FScale; crossings treat it as
// the infinite line through those two points.
struct TLine2 {
    TFloatPoint FStart;
    TVector2 FDirection;
    double FScale = 0.0;

    static TLine2 from(const TFloatPoint& firstPos, const TFloatPoint& lastPos);
    // An undefined integer point becomes the empty point.
    static TLine2 from(const TPoint& firstPos, const TPoint& lastPos);
    static TLine2 from(const TFloatPoint& start, const TVector2& direction);
    // Start (0, 0), direction (0, 0), scale 0.
    static TLine2 asEmpty() { return TLine2{}; }

    TFloatPoint getEnd() const;
    double getLength() const;
    TLine2 setLength(double length) const;
    TLine2 scaleLength(double factor) const;
    // start + direction * scale (the line's own scale is not applied).
    TFloatPoint getScaledPoint(double scale) const;
    TFloatPoint getCenter() const { return getScaledPoint(0.5); }
    // Distance of the point from the start, divided by getLength and once
    // more by the scale; negative unless the point lies in the direction's
    // quadrant. 0 for a zero length or a point at the start.
    double getScaleOfPoint(const TFloatPoint& pointOnVector) const;
    bool isInRange(const TFloatPoint& position) const;
    TLine2 move(const TVector2& delta) const;
    TLine2 setStart(const TFloatPoint& start) const;
    // Same start; the direction becomes newEnd itself taken as a vector.
    TLine2 setEnd(const TFloatPoint& newEnd) const;
    TLine2 applyOrientation(const TVector2& direction) const;
    // Starts at the old end and points back.
    TLine2 flip() const;
    // Through startPoint, direction (-dy, dx).
    TLine2 getOrthogonalLine(const TFloatPoint& startPoint) const;
    bool getCrossPoint(const TLine2& other, TFloatPoint& crossPoint) const;
    // The crossing, or the empty point when there is none.
    TFloatPoint getCrossPoint(const TLine2& other) const;
    // Foot of the perpendicular from position; position itself when none.
    TFloatPoint getNearestPoint(const TFloatPoint& position) const;
    double getDistance(const TFloatPoint& position) const;
    // y of the line at x; not-a-number when there is none.
    double getY(double x) const;
    bool isHorizontal() const;
    bool isVertical() const;
    bool isParallel(const TLine2& other) const;
    bool isOrthogonal(const TLine2& other) const;
    bool isCcw(const TFloatPoint& position) const;
    // Direction null or scale zero, within 1e-6.
    bool isEmpty() const;
};

// Rotation, angles, crossings and distances of floating-point points.
class TFloatPointMath {
public:
    // Turns the point about the centre; positive degrees turn counter-clockwise
    // as seen on the screen.
    static TFloatPoint rotate(const TFloatPoint& rotationCenter, const TFloatPoint& pointToRotate,
                              double degree);
    // Degrees in [0, 360), 0 to the right, 90 up on the screen; 0 when either
    // point is empty, 90 for two equal points.
    static double getAngle(const TFloatPoint& rotationCenter, const TFloatPoint& pointToGetAngleFrom);
    // Crossing of the infinite lines (p1, p2) and (p3, p4). A degenerate pair
    // stands for the perpendicular through its point. False, with the empty
    // point, for parallel lines.
    static bool getCrossPoint(TFloatPoint p1, TFloatPoint p2, TFloatPoint p3, TFloatPoint p4,
                              TFloatPoint& crossPoint);
    static double getDistance(const TFloatPoint& p1, const TFloatPoint& p2);
    // Lengths count pixels (a line from a to b is distance + 1 long):
    // start + (end - start) / (distance + 1) * newLength.
    static TFloatPoint getEndPosForLength(const TFloatPoint& startPoint, const TFloatPoint& endPoint,
                                          double newLength);
    static TFloatPoint getEndPosForLengthDelta(const TFloatPoint& startPoint, const TFloatPoint& endPoint,
                                               double lengthDelta);
    static TFloatPoint getEndPosScaled(const TFloatPoint& startPoint, const TFloatPoint& endPoint,
                                       double scale);
};

namespace apMath2d {

// False when x or y is 2147483647.
bool isPointDefined(const TPoint& point);
bool isPointZero(const TPoint& point);
// Direction from (x1, y1) to (x2, y2) as one of numberOfSectors sectors:
// sector 0 to the right, counting counter-clockwise on the screen; an angle
// just below a full turn gives numberOfSectors itself; 0 for equal points.
int32_t getDirectionSector(double x1, double y1, double x2, double y2, int32_t numberOfSectors);

} // namespace apMath2d

} // namespace qv
