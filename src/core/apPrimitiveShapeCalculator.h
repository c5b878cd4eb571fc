#pragma once

#include "core/apGlobalDefinitions.h"
#include "core/apRectangle.h"
#include "platform/apPlatformTypes.h"

#include <cstdint>

namespace qv {

// Turns a shape into pixels in two forms: its outline as an ordered list of
// dots and its filled area as one horizontal run per row. Coordinates are local
// to the shape: a shape of width w and height h occupies columns 0 .. w - 1 and
// rows 0 .. h - 1.
class TPrimitiveShapeCalculator {
public:
    virtual ~TPrimitiveShapeCalculator() = default;

    virtual void calculateDots() = 0;
    virtual void calculateScanlines() = 0;
    // No dots, no scanlines, both areas empty.
    virtual void reset();

    // The dot at the index, or the undefined point outside 0 .. FDotCount - 1.
    TPoint getDot(int32_t dotIdx) const;

    // n scanline entries (0, 0).
    void initScanlineAreas(int32_t n);
    // Areas from the dots when there are any, else from the scanlines.
    void updateAreas();
    void updateAreasFromDots();
    void updateAreasFromScanlines();
    // Drops the entries without pixels, keeping the order.
    void removeEmptyScanlines();
    // Traces the outline of the scanlines clockwise from the top left; does
    // nothing when there are dots already.
    void calculateDotsFromScanlines();
    int32_t getDotCount() const { return FDotCount; }
    const TPointArray& getDots() const { return FDots; }
    const TScanlineAreaArray& getScanlineAreas() const { return FScanlineAreas; }
    const TRectangle& getContentArea() const { return FContentArea; }
    const TRectangle& getOverallArea() const { return FOverallArea; }

protected:
    void setOverallAreaFromContent();
    void appendDot(int32_t x, int32_t y);
    // Appends (from, y) .. (to, y), stepping towards to.
    void appendSegment(int32_t from, int32_t to, int32_t y);
    // The outline dots in drawing order; only the first FDotCount are valid.
    TPointArray FDots;
    int32_t FDotCount = 0;
    // One run per row, row y at index y until empty rows are removed.
    TScanlineAreaArray FScanlineAreas;
    // Bounding box of the dots or scanlines.
    TRectangle FContentArea;
    // From (0, 0) to the far edge of the content.
    TRectangle FOverallArea;
};

} // namespace qv
