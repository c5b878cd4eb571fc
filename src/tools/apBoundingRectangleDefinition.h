#pragma once

#include <cstdint>

#include "core/apMath2d.h"
#include "core/apRectangle.h"
#include "platform/apPlatformTypes.h"

namespace qv {

class TCanvasTool;

// Turns a drag on the canvas (the stroke start and the current position, in
// project coordinates with their sub-pixel fractions) into the pixel
// rectangle a tool works on. Every update applies, in this order:
//   1. the proportion: square mode, else the aspect ratio;
//   2. centred mode: the start pixel becomes the middle;
//   3. the angle lock (isometric or even step), the first call against the
//      unmirrored start;
//   4. the snap grid of the owner's project, with the handle offset taken
//      off before and put back after;
//   5. the effective corners: the constrained pixels with the sub-pixel
//      place of the cursor (of the start while a lock is on).
// The owning tool sets the modes from its keys before each update and reads
// the rectangle and the corners after it.
class TBoundingRectangleDefinition {
public:
    enum class TLockType : uint8_t { ltNone, ltIsometric, ltEvenStep };

    // owner: the tool whose active project decides on the snap grid; null
    // for none. Owners call reset before the first drag.
    explicit TBoundingRectangleDefinition(const TCanvasTool* owner);

    // Dot size 1 x 1, all positions empty, the rectangle empty, square and
    // centred mode off, no aspect ratio. The lock type, the offset and the
    // auto-enlarge flag stay.
    void reset();
    // The size of the brush (or dot) the snap grid fits.
    void setDotSizes(int32_t width, int32_t height) {
        FDotWidth = width;
        FDotHeight = height;
    }
    // The brush handle's offset inside the brush.
    void setOffset(TPoint offset) { FOffset = offset; }

    // An empty start resets; an empty end counts as a drag of no length.
    void updateBoundingRectangle(const TFloatPoint& newStrokeStartPosition,
                                 const TFloatPoint& newStrokeEndPosition);
    void updateBoundingRectangle(TPoint strokeStartPosition, TPoint strokePosition);

    // The corner diagonally across: top-left and bottom-right, top-right and
    // bottom-left swap; any other position comes back unchanged.
    TPoint getOpposite(TPoint position) const;
    // The stroke end while the rectangle is empty, else its middle.
    TFloatPoint getCenterPosition() const;
    // The stroke start; in centred mode the start mirrored away from the end.
    TFloatPoint getDiagonalStartPosition() const;
    // The larger x of the two stroke positions at their mean y; empty while
    // either is empty.
    TFloatPoint getRightEdgeCenter() const;
    // No start position.
    bool isEmpty() const { return FStrokeStartPosition.isEmpty(); }

    const TRectangle& getTopLeftAlignedRectangle() const { return FTopLeftAlignedRectangle; }
    const TFloatPoint& getStrokeStartPosition() const { return FStrokeStartPosition; }
    const TFloatPoint& getStrokeEndPosition() const { return FStrokeEndPosition; }
    const TFloatPoint& getEffectiveStartPosition() const { return FEffectiveStartPosition; }
    const TFloatPoint& getEffectiveEndPosition() const { return FEffectiveEndPosition; }

    bool getSquareMode() const { return FSquareMode; }
    void setSquareMode(bool value) { FSquareMode = value; }
    bool getCenteredMode() const { return FCenteredMode; }
    void setCenteredMode(bool value) { FCenteredMode = value; }
    bool getAutoEnlargeSnapGrid() const { return FAutoEnlargeSnapGrid; }
    void setAutoEnlargeSnapGrid(bool value) { FAutoEnlargeSnapGrid = value; }
    TLockType getLockType() const { return FLockType; }
    void setLockType(TLockType value) { FLockType = value; }
    // Width to height; (0, 0) is free. The signs do not count.
    TPoint getAspectRatio() const { return FAspectRatio; }
    void setAspectRatio(TPoint value) { FAspectRatio = value; }
    int32_t getDotWidth() const { return FDotWidth; }
    int32_t getDotHeight() const { return FDotHeight; }
    TPoint getOffset() const { return FOffset; }

private:
    const TCanvasTool* FCanvasTool;
    TRectangle FTopLeftAlignedRectangle;
    int32_t FDotWidth = 1;
    int32_t FDotHeight = 1;
    bool FSquareMode = false;
    bool FCenteredMode = false;
    TLockType FLockType = TLockType::ltNone;
    TFloatPoint FStrokeStartPosition = TFloatPoint::asEmpty();
    TFloatPoint FStrokeEndPosition = TFloatPoint::asEmpty();
    TFloatPoint FEffectiveStartPosition = TFloatPoint::asEmpty();
    TFloatPoint FEffectiveEndPosition = TFloatPoint::asEmpty();
    TPoint FAspectRatio{0, 0};
    TPoint FOffset{0, 0};
    bool FAutoEnlargeSnapGrid = false;
};

} // namespace qv
