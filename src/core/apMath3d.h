#pragma once

#include "core/apMath2d.h"

namespace qv {

// A point in space: x grows to the right, y upwards, z away from the viewer.
struct TPoint3 {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;

    static TPoint3 fromValues(double x, double y, double z) { return TPoint3{x, y, z}; }
    TPoint3 translate(const TPoint3& translation) const { return add(translation); }
    TPoint3 add(const TPoint3& other) const { return TPoint3{x + other.x, y + other.y, z + other.z}; }
    TPoint3 subtract(const TPoint3& other) const { return TPoint3{x - other.x, y - other.y, z - other.z}; }
    TPoint3 negate() const { return TPoint3{-x, -y, -z}; }
    // A copy turned about the x, then the y, then the z axis by the angles
    // (in degrees) of rotation's coordinates.
    TPoint3 rotate(const TPoint3& rotation) const;
    // The projection onto the picture plane with the focal length: a point
    // at z = 0 keeps its place, the plane z = -focalLength is the viewer's.
    TFloatPoint to2d(int focalLength) const;
    bool operator==(const TPoint3&) const = default;
};

// Turns the point in place about the x, y and z axes in that order, each
// step using the results of the one before; angles in degrees.
void rotatePointDegrees(TPoint3& point, const TPoint3& angles);

} // namespace qv
