#pragma once

#include "core/apGlobalDefinitions.h"
#include "core/apMath2d.h"
#include "core/apRectangle.h"
#include "platform/apPlatformTypes.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace qv {

// A polygon of floating-point dots in project coordinates and the straight
// edges between consecutive dots. It answers point-in-polygon questions and
// produces, row by row, the pixels a filled polygon covers.
class TPolygon2d {
public:
    // Empties both lists and the area; FOptimize is kept.
    void reset();
    // Appends a dot and the edge to it. With FOptimize on (and force off) a
    // repeated dot is ignored, and a dot that continues the last edge in a
    // straight line replaces that edge's end. The dot is taken by value
    // because callers may pass one of this polygon's own dots.
    void addDot(TFloatPoint dot, bool force);
    void addDot(const TPoint& dot, bool force);

    // The empty point for an index outside the list.
    TFloatPoint getDot(int32_t index) const;
    TFloatPoint getFirstDot() const;
    TFloatPoint getLastDot() const;
    int32_t getDotCount() const { return static_cast<int32_t>(FDots.size()); }
    int32_t getLineCount() const { return static_cast<int32_t>(FLines.size()); }
    // Throws std::out_of_range for a bad index.
    const TLine2& getLine(int32_t index) const;
    bool isEmpty() const { return FDots.empty(); }
    // More than one dot and the first equals the last within 1e-6.
    bool isClosed() const;
    // At least 3 dots and the dot lies within maxDotGap of the first dot.
    bool dotCloses(const TFloatPoint& dot, double maxDotGap) const;
    bool lastDotCloses(double maxDotGap) const;
    // Appends the first dot unless the polygon is closed already.
    void close();

    void assign(const TPolygon2d& other);
    std::unique_ptr<TPolygon2d> clone() const;
    // Same dots in the same order, within 1e-6.
    bool equals(const TPolygon2d& other) const;

    // The pixel bounding box of the dots; rebuilt from the dots when it was
    // emptied by a transformation.
    TRectangle getOverallArea() const;

    // Even-odd rule over the dots, the polygon taken as closed; the integer
    // dot is compared as the top-left corner of its pixel.
    bool isDotInPolygon(const TPoint& dot) const;
    bool isDotInPolygon(const TFloatPoint& dot) const;
    bool isDotOnLine(const TFloatPoint& dot) const;

    // The sorted x positions, in pairs, where row y enters and leaves the
    // closed polygon, widened over the runs of shallow edges.
    void generateScanLineCrossPositions(int32_t y, std::vector<int32_t>& crossPositions) const;
    // Sets (never clears) the flags of the pixels of row y that the polygon's
    // edges cover, x = limitXMin .. limitXMax at index x - limitXMin. The
    // window ends where the flag array ends.
    void generateScanLine(int32_t y, int32_t limitXMin, int32_t limitXMax, TBoolArray& scanLine) const;

    // Every dot replaced by its pixel (rounded half away from zero when asked).
    void makeDiscrete(bool roundHalfUp);
    void shift(const TFloatPoint& delta);
    void shift(const TPoint& delta);
    // Shifts the polygon so that its overall area starts at (0, 0).
    void resetOrigin();
    // Turns every dot about the centre, degrees counter-clockwise on the screen.
    void rotate(const TFloatPoint& center, double angle);
    // Keeps only the dots inside the rectangle; no dots are made on its border.
    void clip(const TRectangle& area);
    const std::vector<TFloatPoint>& getDots() const { return FDots; }
    bool getOptimize() const { return FOptimize; }
    void setOptimize(bool value) { FOptimize = value; }

private:
    std::vector<TFloatPoint> FDots;
    // Edge k runs from dot k to dot k + 1; there is no closing edge unless the
    // last dot repeats the first.
    std::vector<TLine2> FLines;
    // Turned on by users that want redundant dots dropped while drawing.
    bool FOptimize = false;
    mutable TRectangle FOverallArea;

    void rebuildLines();
    // Edges rebuilt and the area left to be recomputed.
    void dotsChanged();
};

} // namespace qv
