#pragma once

#include "core/apMath2d.h"
#include "platform/apPlatformTypes.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace qv {

enum class TSymmetryType : uint8_t { stXMirror, stYMirror, stXYMirror, stMultiDotMirror, stMultiDotCyclic };

// The drawing symmetry of a project: turns one position into itself followed
// by its mirrored or rotated copies. FPoints is scratch state of the last
// calculation, so tools that need the copies of several positions at once
// calculate on copies (TSymmetryPair, TMultiSymmetry, clone).
class TSymmetry {
public:
    // The number of rotational copies is kept within 1..kMaxNumDots: every
    // brush dot is painted once per copy.
    static constexpr int32_t kMaxNumDots = 360;

    bool getEnabled() const { return FEnabled; }
    void setEnabled(bool value) { FEnabled = value; }
    const TFloatPoint& getCenter() const { return FCenter; }
    void setCenter(const TFloatPoint& value) { FCenter = value; }
    int32_t getNumDots() const { return FnumDots; }
    // Values below 1 become 1, values above kMaxNumDots become kMaxNumDots.
    void setNumDots(int32_t value);
    TSymmetryType getSymmetryType() const { return FsymmetryType; }
    void setSymmetryType(TSymmetryType value) { FsymmetryType = value; }

    // Copies enabled, centre, type and number of dots (through the setter).
    void assign(const TSymmetry& source);
    std::unique_ptr<TSymmetry> clone() const;

    // The number of points a calculation gives for the type, whether or not
    // the symmetry is enabled.
    int32_t getTargetResultPointCount() const;
    int32_t getResultPointCount() const { return static_cast<int32_t>(FPoints.size()); }

    // Recalculates the points: the reference point first, then its images.
    void calculatePoints(const TPoint& referencePoint);
    void calculatePoints(const TFloatPoint& referencePoint);
    // The object size does not change the result.
    void calculatePoints(const TFloatPoint& referencePoint, int32_t objectWidth, int32_t objectHeight);
    // The point at the index of the last calculation; the centre for an index
    // outside the list.
    TFloatPoint getPoint(int32_t index) const;

private:
    bool FEnabled = false;
    TFloatPoint FCenter;
    int32_t FnumDots = 6;
    TSymmetryType FsymmetryType = TSymmetryType::stXMirror;
    std::vector<TFloatPoint> FPoints;
};

// Two copies of one symmetry, so that the images of a line's start and end
// can be calculated independently.
class TSymmetryPair {
public:
    explicit TSymmetryPair(const TSymmetry& symmetry);
    TSymmetry& getSymmetry1() { return *FSymmetry1; }
    TSymmetry& getSymmetry2() { return *FSymmetry2; }

private:
    std::unique_ptr<TSymmetry> FSymmetry1;
    std::unique_ptr<TSymmetry> FSymmetry2;
};

// Several copies of one symmetry, one per defining point of a shape.
class TMultiSymmetry {
public:
    TMultiSymmetry(const TSymmetry& symmetry, int32_t numEntries);
    std::vector<std::unique_ptr<TSymmetry>>& getEntries() { return FSymmentryEntries; }

private:
    std::vector<std::unique_ptr<TSymmetry>> FSymmentryEntries;
};

} // namespace qv
