#pragma once

#include "core/apLineSettings.h"
#include "core/apRectangle.h"
#include "platform/apPlatformTypes.h"

#include <cstdint>
#include <memory>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

namespace qv {

class TLine;
class TSymmetry;

// Non-owning reference to whatever callable receives the pixels of a line walk:
// callback(x, y, line, dotNumber). Costs one indirect call per pixel and never
// allocates; the callable must outlive the call that walks the line.
class TLineProcessCallback {
public:
    template <typename F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, TLineProcessCallback> &&
             std::is_invocable_v<F&, int32_t, int32_t, const TLine&, int32_t>)
        TLineProcessCallback(F&& callable)
    noexcept
        : FObject(const_cast<void*>(static_cast<const void*>(std::addressof(callable)))),
          FInvoke([](void* object, int32_t x, int32_t y, const TLine& line, int32_t dotNumber) {
              (*static_cast<std::remove_reference_t<F>*>(object))(x, y, line, dotNumber);
          }) {}

    void operator()(int32_t x, int32_t y, const TLine& line, int32_t dotNumber) const {
        FInvoke(FObject, x, y, line, dotNumber);
    }

private:
    void* FObject;
    void (*FInvoke)(void*, int32_t, int32_t, const TLine&, int32_t);
};

using TLineList = std::vector<std::unique_ptr<TLine>>;

// A straight line of pixels between two integer dots, both included. It decides
// which pixels a line covers and in which order they are visited, so that every
// tool that draws lines produces the same pixels.
class TLine {
public:
    // A line with the default settings (continuous, no even stepping).
    TLine(const TPoint& firstDot, const TPoint& lastDot);

    void setFirstLastDot(const TPoint& firstDot, const TPoint& lastDot);
    // Same dots; the settings are the defaults, not copied.
    std::unique_ptr<TLine> clone() const;
    bool equals(const TLine& other) const;

    const TLineSettings& getLineSettings() const { return FLineSettings; }
    void setLineSettings(const TLineSettings& settings) { FLineSettings = settings; }

    // Visits the pixels by the dotting mode of the settings, first dot to last.
    void process(TLineProcessCallback callback) const;
    // Visits max(width, height) pixels in runs of nearly equal length.
    void processPixelPrecise(TLineProcessCallback callback) const;

    bool isXinRange(int32_t x) const { return FMinX <= x && x <= FMaxX; }
    bool isYinRange(int32_t y) const { return FMinY <= y && y <= FMaxY; }
    bool isOnLine(const TPoint& dot) const;
    bool isOnLinePixelPrecise(const TPoint& dot) const;
    // The bounding box of the line overlaps the rectangle.
    bool coversArea(const TRectangle& area) const;
    TRectangle getArea() const;
    // The number of pixels of a continuous line.
    int32_t getDotCount() const;
    // Distance between the dots, rounded half away from zero.
    int32_t getLength() const;

    static double getLength(const TPoint& dot1, const TPoint& dot2);
    // Direction in degrees in [0, 360), counter-clockwise on the screen, 0 to
    // the right; equal dots give 90.
    static double getDegree(const TPoint& dot1, const TPoint& dot2);
    static double getDegree(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    // Index of the target angle nearest to the truncated direction; the first
    // on a tie, -1 for no targets.
    static int32_t getNearestDegree(int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                                    std::span<const int32_t> targets);
    // (x2 - x1 + 1, y2 - y1 + 1) reduced by the greatest common divisor.
    static TPoint getRatio(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    // Index of the target pair whose quotient x / y (single precision) lies
    // nearest to that of getRatio; the first on a tie, -1 for no targets.
    static int32_t getNearestRatio(int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                                   std::span<const TPoint> targets);
    // The end position moved onto the nearest of the target directions.
    static TPoint snapBestRatio(const TPoint& startPosition, const TPoint& endPosition,
                                std::span<const TPoint> targetRatios);
    // The end snapped to one of 16 directions; unchanged when a position is
    // undefined.
    static TPoint applyIsomentricLock(const TPoint& startPos, const TPoint& endPos);
    // The end moved so that the major extent is a multiple of the minor one.
    static TPoint applyEvenSteppingLock(const TPoint& startPosition, const TPoint& endPosition);

    // This line and, when the symmetry is on, its symmetric copies.
    TLineList getSymmetricLines(const TSymmetry& symmetry) const;
    int32_t getDiffX() const { return FDiffX; }
    int32_t getDiffY() const { return FDiffY; }
    int32_t getDirectionX() const { return FDirectionX; }
    int32_t getDirectionY() const { return FDirectionY; }
    const TPoint& getFirstDot() const { return FFirstDot; }
    int32_t getHeight() const { return FHeight; }
    const TPoint& getLastDot() const { return FLastDot; }
    double getSlopeX() const { return FSlopeX; }
    double getSlopeY() const { return FSlopeY; }
    int32_t getWidth() const { return FWidth; }
    int32_t getMaxX() const { return FMaxX; }
    int32_t getMaxY() const { return FMaxY; }
    int32_t getMinX() const { return FMinX; }
    int32_t getMinY() const { return FMinY; }
    double getSlopeXScaled() const { return FSlopeXScaled; }
    double getSlopeYScaled() const { return FSlopeYScaled; }

private:
    void processContinuous(TLineProcessCallback callback, bool allowEvenStep) const;
    void processNthPixel(TLineProcessCallback callback) const;
    void processNDots(TLineProcessCallback callback) const;
    int32_t FDiffX = 0, FDiffY = 0;
    int32_t FWidth = 1, FHeight = 1;
    int32_t FDirectionX = 1, FDirectionY = 1;
    double FSlopeX = 0, FSlopeY = 0;
    double FSlopeXScaled = 0, FSlopeYScaled = 0;
    int32_t FMinX = 0, FMaxX = 0, FMinY = 0, FMaxY = 0;
    TPoint FFirstDot, FLastDot;
    TLineSettings FLineSettings;
};

} // namespace qv
