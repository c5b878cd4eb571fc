#pragma once

#include <cstdint>
#include <memory>

#include "core/apRectangle.h"
#include "pixeldata/apBaseBitmap.h"
#include "pixeldata/apFrame.h"
#include "platform/apPlatformTypes.h"

namespace qv {

// Changing the size of pictures: scaling (nearest neighbour on the indexes,
// or resampled in true colour and brought back to indexes), resizing the
// canvas with the picture kept at one of nine anchors, and the pixel-art
// magnifiers Scale2x and Scale3x. Stateless.
class TScaling {
public:
    // The four scaling modes, then the nine anchors of a canvas resize.
    enum class TResizeMode {
        rsmSimpleScale,
        rsmResample,
        rsmResampleOptimizeSinglePalette,
        rsmResampleOptimize,
        rsmTopLeft,
        rsmTopCenter,
        rsmTopRight,
        rsmLeftCenter,
        rsmCenter,
        rsmRightCenter,
        rsmBottomLeft,
        rsmBottomCenter,
        rsmBottomRight
    };
    // The resampling kernel.
    enum class TSampleMode { smNone, smBilinear, smBicubic, smLanczos };

    // The part of a sourceOverall-sized picture (its left and top are not
    // used) that a canvas resize to targetSize keeps, and where it lands.
    // Centring offsets snap down to the alignment grid (block sizes below 1
    // count as 1). The scaling modes give (0, 0, min sizes) at (0, 0); values
    // beyond the enumeration leave both results untouched.
    static void getAreas(const TRectangle& sourceOverall, TSize targetSize, TResizeMode resizeMode,
                         TRectangle& sourceArea, TPoint& targetPosition, int32_t alignmentBlockWidth,
                         int32_t alignmentBlockHeight);

    // A new work bitmap of newSize holding the nearest-neighbour scaled
    // source; null when it cannot be sized.
    static std::unique_ptr<TBaseBitmap> simpleScale(TBaseBitmap& source, TSize newSize);

    // Scale2x on palette indexes into a destination of exactly twice the size
    // (nothing otherwise). Neighbours outside the frame count as the fixed
    // indexes 254 (below), 252 (left), 250 (right) and 248 (above). The
    // destination's colour tables are not touched.
    static void scale2x(const TFrame& sourceFrame, TFrame& destFrame);
    // Scale3x the same way into a destination of exactly three times the size
    // (nothing otherwise), with the outside neighbours 255 (below-left), 254
    // (below), 253 (below-right), 252 (left), 250 (right), 249 (above-left),
    // 248 (above) and 247 (above-right). The destination then takes the
    // source's colour table in both its tables.
    static void scale3x(const TFrame& sourceFrame, TFrame& destFrame);
};

} // namespace qv
