/*
 * Rotates 3D points by per-axis angles in degrees and projects them onto a 2D picture plane.
 * rotatePointDegrees changes a point in place, TPoint3::rotate runs it on a copy, and to2d divides
 * by the point's distance from the viewer's plane.
 */
#include "core/apMath3d.h"

#include <cmath>
#include <numbers>

namespace qv {

void rotatePointDegrees(TPoint3& point, const TPoint3& angles) {
    constexpr double kRadians = std::numbers::pi / 180.0;
    const double ax = angles.x * kRadians;
    const double ay = angles.y * kRadians;
    const double az = angles.z * kRadians;
    // About x.
    const double y1 = point.y * std::cos(ax) - point.z * std::sin(ax);
    const double z1 = point.y * std::sin(ax) + point.z * std::cos(ax);
    // About y.
    const double x2 = point.x * std::cos(ay) + z1 * std::sin(ay);
    const double z2 = -point.x * std::sin(ay) + z1 * std::cos(ay);
    // About z.
    const double x3 = x2 * std::cos(az) - y1 * std::sin(az);
    const double y3 = x2 * std::sin(az) + y1 * std::cos(az);
    point = TPoint3{x3, y3, z2};
}

TPoint3 TPoint3::rotate(const TPoint3& rotation) const {
    TPoint3 result = *this;
    rotatePointDegrees(result, rotation);
    return result;
}

TFloatPoint TPoint3::to2d(int focalLength) const {
    const double f = focalLength;
    // The divisor is kept in float precision. Example: with focalLength 100, the point (10, 20,
    // 100) gives d = 200 and the result (5, 10).
    const float d = float(z + f);
    // Behind the viewer nothing is divided: the point keeps its scaled place.
    if (d <= 0.0f) return TFloatPoint::from(x * f, y * f);
    return TFloatPoint::from(x * f / double(d), y * f / double(d));
}

} // namespace qv
