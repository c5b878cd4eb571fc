#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/apRectangle.h"
#include "pixeldata/apBaseBitmap.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "pixeldata/apFrameProvider.h"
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

    // Fills the destination set, already sized by the caller to the new size
    // with the source's plane types and frame count, from the source: frame
    // frameIndex, or every frame for -1 (only frame 1 of a source in
    // single-frame instance mode); frames missing on either side are
    // skipped. The scaling modes stretch (nearest neighbour) or resample with
    // the kernel and bring the result back to indexes; the anchor modes keep
    // the picture at the anchor on fillColor (alpha 0), cropped or padded.
    // Resampled frames keep the source's tables (rsmResample without
    // dithering) or get a new table; transparent areas stay at alpha 0.
    // False when a frame's true-colour copy cannot be had or the quantiser
    // reports an error; errorText, when given, then receives the reason (it
    // is emptied first). The frames handled before the failure keep their
    // new content. A failing quantiser run raises EJPEG.
    static bool applyScaling(const TFramePlanes& sourceFramePlanes, TFramePlanes& destFramePlanes,
                             int32_t frameIndex, TResizeMode resizeMode, TSampleMode sampleMode, bool dither,
                             uint8_t fillColor, int32_t transparentColor, int32_t alignmentBlockWidth,
                             int32_t alignmentBlockHeight, std::string* errorText = nullptr);

    // The source nearest-neighbour scaled to newSize in a new set (same
    // single-frame mode); a view on the source when the size is unchanged.
    // Null when the new size is not below 32768 both ways or its memory
    // cannot be had. The caller owns the result; a view must not outlive the
    // source.
    static std::unique_ptr<TFramePlanes> simpleScale(TFramePlanes& sourceFramePlanes, int32_t frameIndex,
                                                     TSize newSize);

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
    // Every frame of every plane into the frame of the same number and plane;
    // nothing unless both sets have an alpha plane or neither has.
    static void scale2x(const TFramePlanes& sourceFramePlanes, TFramePlanes& destFramePlanes);
    // Scale3x the same way into a destination of exactly three times the size
    // (nothing otherwise), with the outside neighbours 255 (below-left), 254
    // (below), 253 (below-right), 252 (left), 250 (right), 249 (above-left),
    // 248 (above) and 247 (above-right). The destination then takes the
    // source's colour table in both its tables.
    static void scale3x(const TFrame& sourceFrame, TFrame& destFrame);
};

// Scale3x as a frame processor: three times the size.
class TScale3xFrameProcessor : public IFrameProcessor {
public:
    int32_t getOutWidth(int32_t inWidth) override { return 3 * inWidth; }
    int32_t getOutHeight(int32_t inHeight) override { return 3 * inHeight; }
    // Nothing unless both sets have an alpha plane or neither has; frames
    // missing on either side are skipped.
    void process(const TFramePlanes& sourceFramePlanes, int32_t sourceIndex, TFramePlanes& destFramePlanes,
                 int32_t destIndex) override;
    // Also nothing unless the frame counts match.
    void process(const TFramePlanes& sourceFramePlanes, TFramePlanes& destFramePlanes) override;
};

} // namespace qv
