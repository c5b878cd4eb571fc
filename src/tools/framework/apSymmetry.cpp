/*
 * Computes the symmetric copies of a reference point around a centre for the chosen symmetry type.
 * `calculatePoints` rebuilds the point list, with the reference itself first, and `getPoint` reads
 * from it, so `calculatePoints` must run first.
 */
#include "tools/framework/apSymmetry.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

constexpr double kPi = 3.141592653589793;

// A centre on a pixel border moves just before the border, a centre inside a
// pixel just before the pixel's middle.
double adjustCentre(double v) {
    const double t = std::trunc(v);
    const double f = std::fabs(v - t);
    // Example: 10.1 gives t=10 and f=0.1, so 9.9999999999. 10.5 gives 10.4999999999.
    if (f < 0.2) return t - 1 + 0.9999999999;
    if (f > 0.8) return t + 0.9999999999;
    return t + 0.4999999999;
}

} // namespace

void TSymmetry::assign(const TSymmetry& source) {
    FEnabled = source.FEnabled;
    FCenter = source.FCenter;
    FsymmetryType = source.FsymmetryType;
    // At least one dot is kept, so the angle step below is never a division by zero.
    FnumDots = std::max(source.FnumDots, int32_t{1});
}

void TSymmetry::calculatePoints(const TPoint& referencePoint) {
    const TFloatPoint ref = TFloatPoint::from(referencePoint);
    FPoints.clear();
    FPoints.push_back(ref);
    const TFloatPoint c{adjustCentre(FCenter.Fx), adjustCentre(FCenter.Fy)};
    const double dx = c.Fx - ref.Fx;
    const double dy = c.Fy - ref.Fy;
    switch (FsymmetryType) {
    case TSymmetryType::stXMirror:
        // The reference is reflected across x = c.Fx, i.e. 2·c.Fx − ref.Fx. With c.Fx≈10 and
        // ref.Fx=7 this gives about 13.
        FPoints.push_back({c.Fx + dx, ref.Fy});
        break;
    case TSymmetryType::stYMirror:
        FPoints.push_back({ref.Fx, c.Fy + dy});
        break;
    case TSymmetryType::stXYMirror:
        FPoints.push_back({c.Fx + dx, ref.Fy});
        FPoints.push_back({ref.Fx, c.Fy + dy});
        FPoints.push_back({c.Fx + dx, c.Fy + dy});
        break;
    case TSymmetryType::stMultiDotMirror:
    case TSymmetryType::stMultiDotCyclic: {
        const double r = TFloatPointMath::getDistance(c, ref);
        const double a = TFloatPointMath::getAngle(c, ref) * kPi / 180;
        const int32_t numDots = std::max(FnumDots, int32_t{1});
        const double step = 2 * kPi / numDots;
        // k starts at 1 because the reference, at angle a, is already entry 0.
        for (int32_t k = 1; k < numDots; ++k)
            FPoints.push_back({c.Fx + r * std::cos(a + k * step), c.Fy - r * std::sin(a + k * step)});
        if (FsymmetryType == TSymmetryType::stMultiDotMirror) {
            // The angle π − a is the reference's mirror across the vertical line through the
            // centre. Its rotations start at k=0, so the mirror itself is included.
            const double b = kPi - a;
            for (int32_t k = 0; k < numDots; ++k)
                FPoints.push_back({c.Fx + r * std::cos(b - k * step), c.Fy - r * std::sin(b - k * step)});
        }
        break;
    }
    }
}

TFloatPoint TSymmetry::getPoint(int32_t index) const {
    // An out-of-range index gets the unadjusted centre.
    if (index < 0 || index >= getResultPointCount()) return FCenter;
    return FPoints[static_cast<size_t>(index)];
}

} // namespace qv
