/*
 * Turns one drawing position into itself plus its mirrored or rotated images around an adjusted
 * symmetry centre. calculatePoints fills FPoints with the reference point first, and getPoint
 * reads that list until the next calculation. assign and clone copy only the settings, not the
 * points. TSymmetryPair and TMultiSymmetry hold separate clones, so their calculations do not
 * overwrite each other.
 */
#include "core/apSymmetry.h"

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
    // The result sits just below the border or the middle: 10.0 gives 9.9999999999, 10.5 gives
    // 10.4999999999 and 10.9 gives 10.9999999999.
    if (f < 0.2) return t - 1 + 0.9999999999;
    if (f > 0.8) return t + 0.9999999999;
    return t + 0.4999999999;
}

int32_t clampNumDots(int32_t value) {
    return std::clamp(value, int32_t{1}, TSymmetry::kMaxNumDots);
}

} // namespace

void TSymmetry::setNumDots(int32_t value) {
    FnumDots = clampNumDots(value);
}

void TSymmetry::assign(const TSymmetry& source) {
    FEnabled = source.FEnabled;
    FCenter = source.FCenter;
    FsymmetryType = source.FsymmetryType;
    setNumDots(source.FnumDots);
}

std::unique_ptr<TSymmetry> TSymmetry::clone() const {
    auto copy = std::make_unique<TSymmetry>();
    copy->assign(*this);
    return copy;
}

int32_t TSymmetry::getTargetResultPointCount() const {
    switch (FsymmetryType) {
    case TSymmetryType::stXMirror:
    case TSymmetryType::stYMirror:
        return 2;
    case TSymmetryType::stXYMirror:
        return 4;
    case TSymmetryType::stMultiDotCyclic:
        // These counts agree with what calculatePoints produces: six dots give 6 cyclic points or
        // 12 mirrored ones.
        return clampNumDots(FnumDots);
    case TSymmetryType::stMultiDotMirror:
        return 2 * clampNumDots(FnumDots);
    }
    return 1;
}

void TSymmetry::calculatePoints(const TPoint& referencePoint) {
    calculatePoints(TFloatPoint::from(referencePoint));
}

void TSymmetry::calculatePoints(const TFloatPoint& referencePoint, int32_t, int32_t) {
    calculatePoints(referencePoint);
}

void TSymmetry::calculatePoints(const TFloatPoint& ref) {
    FPoints.clear();
    FPoints.push_back(ref);
    const TFloatPoint c{adjustCentre(FCenter.Fx), adjustCentre(FCenter.Fy)};
    const double dx = c.Fx - ref.Fx;
    const double dy = c.Fy - ref.Fy;
    switch (FsymmetryType) {
    case TSymmetryType::stXMirror:
        // A mirror image is 2c - ref on its axis: adjusted centre 9.9999999999 and x 7 give
        // 12.9999999999.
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
        // The angle is treated as degrees and turned into radians. The y value uses minus sine
        // because screen y grows downward.
        const double a = TFloatPointMath::getAngle(c, ref) * kPi / 180;
        const int32_t numDots = clampNumDots(FnumDots);
        const double step = 2 * kPi / numDots;
        // k starts at 1 because the reference point is already first. With 4 dots the images lie
        // at a + 90°, a + 180° and a + 270°.
        for (int32_t k = 1; k < numDots; ++k)
            FPoints.push_back({c.Fx + r * std::cos(a + k * step), c.Fy - r * std::sin(a + k * step)});
        if (FsymmetryType == TSymmetryType::stMultiDotMirror) {
            // pi - a reflects the reference across the vertical line through the centre. k starts
            // at 0 so that this reflection itself is included, which adds numDots more points.
            const double b = kPi - a;
            for (int32_t k = 0; k < numDots; ++k)
                FPoints.push_back({c.Fx + r * std::cos(b - k * step), c.Fy - r * std::sin(b - k * step)});
        }
        break;
    }
    }
}

TFloatPoint TSymmetry::getPoint(int32_t index) const {
    // Before any calculation the list is empty, so every index gives the centre, unadjusted.
    if (index < 0 || index >= getResultPointCount()) return FCenter;
    return FPoints[static_cast<size_t>(index)];
}

TSymmetryPair::TSymmetryPair(const TSymmetry& symmetry)
    : FSymmetry1(symmetry.clone()), FSymmetry2(symmetry.clone()) {}

TMultiSymmetry::TMultiSymmetry(const TSymmetry& symmetry, int32_t numEntries) {
    for (int32_t i = 0; i < numEntries; ++i)
        FSymmentryEntries.push_back(symmetry.clone());
}

} // namespace qv
