#pragma once

#include "core/apMath2d.h"
#include "platform/apPlatformTypes.h"

#include <cstdint>
#include <vector>

namespace qv {

enum class TSymmetryType : uint8_t { stXMirror, stYMirror, stXYMirror, stMultiDotMirror, stMultiDotCyclic };

// The drawing symmetry of a project: turns one position into itself followed
// by its mirrored or rotated copies. So far this holds only what pixel lines
// use (the point calculation for an integer reference point); the tool
// framework adds the rest of its interface.
class TSymmetry {
public:
    bool FEnabled = false;
    TFloatPoint FCenter;
    int32_t FnumDots = 6;
    TSymmetryType FsymmetryType = TSymmetryType::stXMirror;

    // Copies enabled, centre, type and number of dots (below 1 becomes 1).
    void assign(const TSymmetry& source);
    // Recalculates the points: the reference point first, then its images.
    void calculatePoints(const TPoint& referencePoint);
    int32_t getResultPointCount() const { return static_cast<int32_t>(FPoints.size()); }
    // The point at the index of the last calculation; the centre for an index
    // outside the list.
    TFloatPoint getPoint(int32_t index) const;

private:
    std::vector<TFloatPoint> FPoints;
};

} // namespace qv
