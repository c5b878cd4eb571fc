/*
 * Changes the size of indexed-colour frame sets in three ways. A canvas resize crops or pads
 * around one of nine anchors. Scaling either stretches by nearest neighbour or resamples in true
 * colour and then returns to palette indexes. The Scale2x and Scale3x pixel-art magnifiers enlarge
 * by two or three. For an anchor mode, applyScaling computes one placement from the set sizes and
 * copies it into each requested frame; for a scaling mode it handles frame by frame until one
 * fails. getAreas gives the same placement arithmetic without touching pixels. The magnifiers
 * first run a fast pass over the interior rows, then redo the outer ring with fixed outside
 * indexes.
 */
#include "pixeldata/apScaling.h"

#include <algorithm>
#include <new>
#include <vector>

#include "appframe/laLanguageManagement.h"
#include "pixeldata/Quantize.h"
#include "pixeldata/apResampler.h"
#include "pixeldata/suBmpUtils.h"

namespace qv {

namespace {

using TResizeMode = TScaling::TResizeMode;

// start is top or left and end is bottom or right, depending on the axis it is used for.
enum class TAnchor { start, centre, end };

// Vertical and horizontal anchor of an anchor mode; false for the scaling
// modes and for values beyond the enumeration.
bool anchorsOf(TResizeMode mode, TAnchor& vertical, TAnchor& horizontal) {
    const int value = static_cast<int>(mode);
    const int first = static_cast<int>(TResizeMode::rsmTopLeft);
    if (value < first || value > static_cast<int>(TResizeMode::rsmBottomRight)) return false;
    // Anchors are listed row by row (top, centre, bottom), each left to right.
    static constexpr TAnchor kOrder[] = {TAnchor::start, TAnchor::centre, TAnchor::end};
    // Row and column of the mode in the 3 x 3 grid: rsmBottomLeft is 6 past rsmTopLeft, so 6 / 3 =
    // 2 gives end vertically and 6 % 3 = 0 gives start horizontally; rsmCenter (4) gives centre on
    // both axes.
    vertical = kOrder[(value - first) / 3];
    horizontal = kOrder[(value - first) % 3];
    return true;
}

// Where a canvas resize takes its block from and where it puts it.
struct TPlacement {
    // In source pixels; its width and height are the kept lengths, never larger than the source or
    // the target on that axis.
    TRectangle sourceArea;
    TPoint targetPosition;
};

// One axis: the kept length and the source and target offsets.
void placeAxis(TAnchor anchor, int32_t sourceLength, int32_t targetLength, int32_t block, int32_t& kept,
               int32_t& sourceOffset, int32_t& targetOffset) {
    // The kept length is the shorter one, so a shrinking axis crops the source and a growing axis
    // pads the target; cut is how much the source loses, zero when padding.
    kept = std::min(sourceLength, targetLength);
    const int32_t cut = std::max(sourceLength - targetLength, 0);
    // Rounds down to a multiple of the block, for the non-negative values it is given here.
    auto snap = [block](int32_t v) { return v - v % block; };
    switch (anchor) {
    case TAnchor::start:
        sourceOffset = 0;
        targetOffset = 0;
        break;
    case TAnchor::centre:
        // Only centring snaps. Source 100, target 60, block 8: kept 60, cut 40, source offset
        // snap(20) = 16, target offset 0. Source 60, target 100: cut 0, target offset snap(20) =
        // 16, so the block sits left of the exact centre at 20.
        sourceOffset = snap(cut / 2);
        targetOffset = snap((targetLength - kept) / 2);
        break;
    case TAnchor::end:
        // End anchoring is not snapped: the kept block is flush with the far edge of both
        // pictures.
        sourceOffset = cut;
        targetOffset = targetLength - kept;
        break;
    }
}

TPlacement placeAtAnchor(TAnchor vertical, TAnchor horizontal, int32_t sourceWidth, int32_t sourceHeight,
                         TSize targetSize, int32_t blockWidth, int32_t blockHeight) {
    TPlacement result;
    int32_t w = 0, h = 0, sx = 0, sy = 0, tx = 0, ty = 0;
    // Block sizes below 1 count as 1, which also keeps the modulo in snap away from zero.
    placeAxis(horizontal, sourceWidth, targetSize.cx, std::max(blockWidth, 1), w, sx, tx);
    placeAxis(vertical, sourceHeight, targetSize.cy, std::max(blockHeight, 1), h, sy, ty);
    result.sourceArea = TRectangle::fromValues(sx, sy, w, h);
    result.targetPosition = TPoint{tx, ty};
    return result;
}

// Fixed indexes that stand in for neighbours outside the frame.
constexpr uint8_t kOutsideBelowLeft = 255;
constexpr uint8_t kOutsideBelow = 254;
constexpr uint8_t kOutsideBelowRight = 253;
constexpr uint8_t kOutsideLeft = 252;
constexpr uint8_t kOutsideRight = 250;
constexpr uint8_t kOutsideAboveLeft = 249;
constexpr uint8_t kOutsideAbove = 248;
constexpr uint8_t kOutsideAboveRight = 247;

// The 3 x 3 neighbourhood A B C / D E F / G H I of one pixel.
struct TNeighbours {
    // Letters run row by row, so e is the pixel itself, b and h lie above and below it, and d and
    // f lie to its left and right.
    uint8_t a, b, c, d, e, f, g, h, i;
};

// The neighbourhood of (x, y), neighbours outside the frame taking the fixed
// indexes.
TNeighbours neighboursAt(const uint8_t* pixels, int32_t width, int32_t height, int32_t x, int32_t y) {
    auto at = [&](int32_t px, int32_t py, uint8_t outside) -> uint8_t {
        // An outside neighbour takes its per-direction index, so border pixels are compared with
        // fixed values instead of reads beyond the buffer; the centre passes 0, which is never
        // returned for in-frame coordinates.
        if (px < 0 || py < 0 || px >= width || py >= height) return outside;
        return pixels[static_cast<intptr_t>(py) * width + px];
    };
    return TNeighbours{at(x - 1, y - 1, kOutsideAboveLeft),
                       at(x, y - 1, kOutsideAbove),
                       at(x + 1, y - 1, kOutsideAboveRight),
                       at(x - 1, y, kOutsideLeft),
                       at(x, y, 0),
                       at(x + 1, y, kOutsideRight),
                       at(x - 1, y + 1, kOutsideBelowLeft),
                       at(x, y + 1, kOutsideBelow),
                       at(x + 1, y + 1, kOutsideBelowRight)};
}

// Scale2x of pixel E into two output pixels of each of two rows.
inline void scale2xPixel(uint8_t b, uint8_t d, uint8_t e, uint8_t f, uint8_t h, uint8_t* out0,
                         uint8_t* out1) {
    // When the pixels above and below match, or those left and right do, the block stays plain e.
    // Otherwise each corner takes the neighbour shared by its two sides: with b = d = 5, e = 1, f
    // = 2, h = 3 only the top-left output becomes 5.
    if (b == h || d == f) {
        out0[0] = out0[1] = out1[0] = out1[1] = e;
        return;
    }
    out0[0] = d == b ? d : e;
    out0[1] = f == b ? f : e;
    out1[0] = d == h ? d : e;
    out1[1] = f == h ? f : e;
}

// Scale3x of one neighbourhood into three output pixels of each of three rows.
inline void scale3xPixel(const TNeighbours& n, uint8_t* out0, uint8_t* out1, uint8_t* out2) {
    const uint8_t e = n.e;
    // Same guard as Scale2x: the whole 3 x 3 block is plain e when b equals h or d equals f.
    if (n.b == n.h || n.d == n.f) {
        out0[0] = out0[1] = out0[2] = e;
        out1[0] = out1[1] = out1[2] = e;
        out2[0] = out2[1] = out2[2] = e;
        return;
    }
    out0[0] = n.d == n.b ? n.d : e;
    // An edge-centre output takes its edge neighbour when one of the two adjacent corner
    // conditions holds and the diagonal at the opposite end of that edge differs from e; the
    // centre output is always e.
    out0[1] = ((n.d == n.b && e != n.c) || (n.b == n.f && e != n.a)) ? n.b : e;
    out0[2] = n.b == n.f ? n.f : e;
    out1[0] = ((n.d == n.b && e != n.g) || (n.d == n.h && e != n.a)) ? n.d : e;
    out1[1] = e;
    out1[2] = ((n.b == n.f && e != n.i) || (n.h == n.f && e != n.c)) ? n.f : e;
    out2[0] = n.d == n.h ? n.d : e;
    out2[1] = ((n.d == n.h && e != n.i) || (n.h == n.f && e != n.g)) ? n.h : e;
    out2[2] = n.h == n.f ? n.f : e;
}

// Calls visit(x, y) for every pixel of the frame's outer ring (corners and
// pixels of narrow frames may come twice; the result is the same).
template <class F> void forBorderPixels(int32_t width, int32_t height, F visit) {
    // Rows 0 and height - 1 first, then columns 0 and width - 1; for height 1 the same row is
    // visited twice, which is harmless since each visit reads only the source.
    for (int32_t x = 0; x < width; ++x) {
        visit(x, 0);
        visit(x, height - 1);
    }
    for (int32_t y = 0; y < height; ++y) {
        visit(0, y);
        visit(width - 1, y);
    }
}

// True when dest is exactly factor times the size of source and source has pixels.
bool isMagnifiedSize(const TFrame& source, const TFrame& dest, int64_t factor) {
    // The products are taken in 64 bits so that factor times a large width cannot overflow before
    // the comparison.
    return source.getWidth() > 0 && source.getHeight() > 0 &&
           int64_t(dest.getWidth()) == factor * source.getWidth() &&
           int64_t(dest.getHeight()) == factor * source.getHeight();
}

constexpr TFrameContainerType kColor = TFrameContainerType::fctIndexedColor;
constexpr TFrameContainerType kAlpha = TFrameContainerType::fctAlpha;

// The frame, or null when the plane is absent or the set has no such frame.
TFrame* frameAt(const TFramePlanes& planes, TFrameContainerType type, int32_t index) {
    // Out-of-range indexes become null here, before getFrame sees them.
    if (index < 0 || index > planes.getFrameCount()) return nullptr;
    return planes.getFrame(type, index);
}

// The magnifiers work on sets that both have an alpha plane or both lack one.
bool alphaPlanesMatch(const TFramePlanes& a, const TFramePlanes& b) {
    return a.contains(kAlpha) == b.contains(kAlpha);
}

// Each plane of the source from frame sourceIndex into frame destIndex.
template <class F>
void forPlaneFrames(const TFramePlanes& source, int32_t sourceIndex, TFramePlanes& dest, int32_t destIndex,
                    F scaleFrame) {
    // Each plane type the source holds is handled with the same index pair; a null frame on either
    // side is skipped.
    for (TFrameContainerType type : kAllPlaneTypes) {
        if (!source.contains(type)) continue;
        TFrame* from = frameAt(source, type, sourceIndex);
        TFrame* to = frameAt(dest, type, destIndex);
        if (from != nullptr && to != nullptr) scaleFrame(type, *from, *to);
    }
}

// Inclusive range over the four scaling enumerators, which come before the nine anchors.
bool isScalingMode(TResizeMode mode) {
    return static_cast<int>(mode) >= static_cast<int>(TResizeMode::rsmSimpleScale) &&
           static_cast<int>(mode) <= static_cast<int>(TResizeMode::rsmResampleOptimize);
}

// A canvas resize of one frame: every plane takes the source's tables and
// the fill (alpha 0), then the kept block.
void resizeCanvasFrame(const TFramePlanes& source, TFramePlanes& dest, int32_t index,
                       const TPlacement& placement, uint8_t fillColor) {
    forPlaneFrames(source, index, dest, index, [&](TFrameContainerType type, const TFrame& from, TFrame& to) {
        to.setPalette(*from.getRgbTablePtr(), TFramePaletteStorageMode::fpsOverrideBackup);
        // Filling first leaves padded areas at fillColor in colour planes and fully transparent in
        // alpha; the kept block then overwrites its own part.
        to.fill(type == kAlpha ? uint8_t(0) : fillColor);
        const TRectangle& area = placement.sourceArea;
        if (area.width <= 0 || area.height <= 0) return;
        // copyTo is given the last column and row of the area, hence the - 1; an area with a
        // zero-sized side was turned away just above.
        from.copyTo(to, area.left, area.top, area.left + area.width - 1, area.top + area.height - 1,
                    placement.targetPosition.x, placement.targetPosition.y);
    });
}

// smNone and any unlisted value fall back to the resampler's default kernel.
TResampleKernel kernelOf(TScaling::TSampleMode sampleMode) {
    switch (sampleMode) {
    case TScaling::TSampleMode::smBilinear:
        return TResampleKernel::rkLinear;
    case TScaling::TSampleMode::smBicubic:
        return TResampleKernel::rkCubic;
    case TScaling::TSampleMode::smLanczos:
        return TResampleKernel::rkLanczos;
    default:
        return TResampler::kDefaultKernel;
    }
}

// What a scaling mode needs besides the frames.
struct TScalingRequest {
    TResizeMode mode;
    TScaling::TSampleMode sampleMode;
    // Whether the quantiser dithers. When it is off and the mode is rsmResample, pixels are mapped
    // onto the existing table instead of a new one.
    bool dither;
    // A palette index treated as transparent in the true-colour copy; -1 is passed in its place
    // when an alpha plane supplies transparency.
    int32_t transparentColor;
};

// Resamples one frame in true colour and brings it back to indexes. False,
// with the reason in errorText, when a bitmap cannot be had or the quantiser
// reports an error.
bool resampleFrame(TFrame& sourceColor, TFrame* sourceAlpha, TFrame& destColor, TFrame* destAlpha,
                   const TScalingRequest& request, std::string& errorText) {
    TSurface32 picture;
    // With an alpha plane the alpha carries transparency and the index is ignored.
    TBitmapUtils::frame2Bmp32(sourceColor, sourceAlpha, picture,
                              sourceAlpha != nullptr ? -1 : request.transparentColor);
    TSurface32 resampled;
    // A copy that does not match the frame's size, or a target surface that cannot be sized, is
    // reported with the same text as a memory failure.
    if (picture.getWidth() != sourceColor.getWidth() || picture.getHeight() != sourceColor.getHeight() ||
        !resampled.setSize(destColor.getWidth(), destColor.getHeight())) {
        errorText = getText("STRING_CONST.000D");
        return false;
    }
    // Alpha 1 instead of 0 keeps the colours of transparent areas in the filter.
    TBitmapUtils::overrideTransparentPixelAlpha(picture, 0, 1);
    // Both whole rectangles are given, so the filter stretches the full picture onto the full
    // destination size.
    TResampler::draw(resampled, resampled.getBoundsRect(), picture, picture.getBoundsRect(),
                     kernelOf(request.sampleMode));
    // What the filter left at level 1 or below is fully transparent again.
    TBitmapUtils::overrideTransparentPixelAlpha(resampled, 1, 0);
    if (sourceAlpha != nullptr && destAlpha != nullptr)
        destAlpha->setPalette(*sourceAlpha->getRgbTablePtr(), TFramePaletteStorageMode::fpsOverrideBackup);
    TFrame* alphaTarget = sourceAlpha != nullptr ? destAlpha : nullptr;
    // Dithering or either Optimize mode goes through the quantiser with up to 256 colours; only
    // plain rsmResample without dithering keeps the source table.
    if (request.dither || request.mode != TResizeMode::rsmResample) {
        quantizeBitmap32Dithered(
            resampled, destColor, alphaTarget, 256, request.dither ? cDitherFloydSteinberg : 0,
            alphaTarget != nullptr && request.mode == TResizeMode::rsmResample, errorText);
        // The quantiser reports failure only through errorText, so an empty text means success.
        return errorText.empty();
    }
    // destColor already holds the source table, set in scaleFrame before this call, so pixels are
    // mapped back to those indexes.
    mapBitmap32ToFramePalettes(resampled, destColor, alphaTarget, request.transparentColor);
    return true;
}

// Scaling of one frame. False, with the reason in errorText, when it fails.
bool scaleFrame(const TFramePlanes& source, TFramePlanes& dest, int32_t index, const TScalingRequest& request,
                std::string& errorText) {
    TFrame* sourceColor = frameAt(source, kColor, index);
    TFrame* destColor = frameAt(dest, kColor, index);
    // A frame missing on either side is skipped, not treated as an error.
    if (sourceColor == nullptr || destColor == nullptr) return true;
    TFrame* sourceAlpha = frameAt(source, kAlpha, index);
    TFrame* destAlpha = frameAt(dest, kAlpha, index);
    // Done before both paths: the stretch keeps indexes that need this table, and the plain
    // resample path maps onto it.
    destColor->setPalette(*sourceColor->getRgbTablePtr(), TFramePaletteStorageMode::fpsOverrideBackup);
    if (request.mode != TResizeMode::rsmSimpleScale)
        return resampleFrame(*sourceColor, sourceAlpha, *destColor, destAlpha, request, errorText);
    // Nearest neighbour on the indexes themselves, so no colours are mixed and no new table is
    // built.
    sourceColor->stretchtoFrame(*destColor);
    if (sourceAlpha != nullptr && destAlpha != nullptr) {
        destAlpha->setPalette(*sourceAlpha->getRgbTablePtr(), TFramePaletteStorageMode::fpsOverrideBackup);
        sourceAlpha->stretchtoFrame(*destAlpha);
    }
    return true;
}

} // namespace

bool TScaling::applyScaling(const TFramePlanes& sourceFramePlanes, TFramePlanes& destFramePlanes,
                            int32_t frameIndex, TResizeMode resizeMode, TSampleMode sampleMode, bool dither,
                            uint8_t fillColor, int32_t transparentColor, int32_t alignmentBlockWidth,
                            int32_t alignmentBlockHeight, std::string* errorText) {
    // Emptied first so that a stale reason never survives a successful call.
    if (errorText != nullptr) errorText->clear();
    try {
        std::string error;
        std::vector<int32_t> frames;
        // A single-frame instance works on frame 1 only, whatever frameIndex asks for; -1 means
        // every frame, counted from 1.
        if (sourceFramePlanes.isSingleFrameInstance())
            frames.push_back(1);
        else if (frameIndex == -1)
            for (int32_t i = 1; i <= sourceFramePlanes.getFrameCount(); ++i)
                frames.push_back(i);
        else
            frames.push_back(frameIndex);

        TAnchor vertical{}, horizontal{};
        // The placement depends only on the set sizes, so it is computed once and applied to each
        // frame; this path cannot fail.
        if (anchorsOf(resizeMode, vertical, horizontal)) {
            const TPlacement placement = placeAtAnchor(
                vertical, horizontal, sourceFramePlanes.getWidth(), sourceFramePlanes.getHeight(),
                TSize{destFramePlanes.getWidth(), destFramePlanes.getHeight()}, alignmentBlockWidth,
                alignmentBlockHeight);
            for (int32_t index : frames)
                resizeCanvasFrame(sourceFramePlanes, destFramePlanes, index, placement, fillColor);
            return true;
        }
        // Values beyond the enumeration do nothing and still report success.
        if (!isScalingMode(resizeMode)) return true;
        // Stops at the first failing frame; frames already done keep their new content.
        for (int32_t index : frames) {
            if (!scaleFrame(sourceFramePlanes, destFramePlanes, index,
                            TScalingRequest{resizeMode, sampleMode, dither, transparentColor}, error)) {
                if (errorText != nullptr) *errorText = error;
                return false;
            }
        }
    } catch (const std::bad_alloc&) {
        // Working memory of the filter or the quantiser, reported like the
        // bitmaps; what the failed attempt held is free again by now.
        if (errorText != nullptr) *errorText = getText("STRING_CONST.000D");
        // Only memory exhaustion is caught here; other exceptions reach the caller.
        return false;
    }
    return true;
}

std::unique_ptr<TFramePlanes> TScaling::simpleScale(TFramePlanes& sourceFramePlanes, int32_t frameIndex,
                                                    TSize newSize) {
    // The caller must keep the source alive while it uses this view.
    if (newSize.cx == sourceFramePlanes.getWidth() && newSize.cy == sourceFramePlanes.getHeight())
        return TFramePlanes::createView(sourceFramePlanes);
    constexpr int32_t kLimit = 32768;
    // A side of 32768 or more is refused before any memory is sized.
    if (newSize.cx >= kLimit || newSize.cy >= kLimit) return nullptr;
    auto result = std::make_unique<TFramePlanes>(sourceFramePlanes.isSingleFrameInstance());
    // The new set takes the source's plane types and frame count, as applyScaling expects of its
    // destination.
    if (!result->setDimensions(sourceFramePlanes.getFramePlanes(), newSize.cx, newSize.cy,
                               sourceFramePlanes.getFrameCount()))
        return nullptr;
    // Plain stretch: no kernel, no dithering, fill 0, no transparent index (-1) and a 1 x 1 grid;
    // no error text is asked for, so any failure just gives null.
    if (!applyScaling(sourceFramePlanes, *result, frameIndex, TResizeMode::rsmSimpleScale,
                      TSampleMode::smNone, false, 0, -1, 1, 1))
        return nullptr;
    return result;
}

void TScaling::getAreas(const TRectangle& sourceOverall, TSize targetSize, TResizeMode resizeMode,
                        TRectangle& sourceArea, TPoint& targetPosition, int32_t alignmentBlockWidth,
                        int32_t alignmentBlockHeight) {
    TAnchor vertical{}, horizontal{};
    if (anchorsOf(resizeMode, vertical, horizontal)) {
        const TPlacement placement =
            placeAtAnchor(vertical, horizontal, sourceOverall.width, sourceOverall.height, targetSize,
                          alignmentBlockWidth, alignmentBlockHeight);
        sourceArea = placement.sourceArea;
        targetPosition = placement.targetPosition;
        return;
    }
    // Same range as isScalingMode; outside it, both outputs keep whatever the caller had in them.
    if (static_cast<int>(resizeMode) < static_cast<int>(TResizeMode::rsmSimpleScale) ||
        static_cast<int>(resizeMode) > static_cast<int>(TResizeMode::rsmResampleOptimize))
        return;
    // For scaling modes the area is the top-left overlap of the two sizes: 100 x 40 into 60 x 80
    // gives (0, 0, 60, 40).
    sourceArea = TRectangle::fromValues(0, 0, std::min(sourceOverall.width, targetSize.cx),
                                        std::min(sourceOverall.height, targetSize.cy));
    targetPosition = TPoint{0, 0};
}

std::unique_ptr<TBaseBitmap> TScaling::simpleScale(TBaseBitmap& source, TSize newSize) {
    auto result = std::make_unique<TBaseBitmap>();
    // Negative sizes or a failed resize give null.
    if (newSize.cx < 0 || newSize.cy < 0 || !result->resize(newSize.cx, newSize.cy)) return nullptr;
    if (source.getWidth() > 0 && source.getHeight() > 0) {
        // Factors per axis: 10 pixels wide to 25 gives 2.5. An empty source skips this, avoiding a
        // division by zero and leaving the result as freshly sized.
        const double scaleX = static_cast<double>(newSize.cx) / source.getWidth();
        const double scaleY = static_cast<double>(newSize.cy) / source.getHeight();
        result->setPixels(result->getSizeAsRectangle(), TPoint{0, 0}, source, TPoint{0, 0}, scaleX, scaleY,
                          TBaseBitmap::TResizeMode::rmNearestNeighbour);
    }
    return result;
}

void TScaling::scale2x(const TFrame& sourceFrame, TFrame& destFrame) {
    // Any other size, or an empty source, leaves the destination untouched.
    if (!isMagnifiedSize(sourceFrame, destFrame, 2)) return;
    const int32_t width = sourceFrame.getWidth();
    const int32_t height = sourceFrame.getHeight();
    const intptr_t destWidth = intptr_t(width) * 2;
    const uint8_t* source = sourceFrame.Picture.getPointer();
    uint8_t* dest = destFrame.Picture.getPointer();

    // Interior: three source rows in, two whole output rows out.
    for (int32_t y = 1; y < height - 1; ++y) {
        // Rows and columns run from 1 to one before the last, so all eight neighbours exist; the
        // ring pass below fills the first and last rows and columns.
        const uint8_t* above = source + intptr_t(y - 1) * width;
        const uint8_t* row = above + width;
        const uint8_t* below = row + width;
        // Source row y becomes output rows 2y and 2y + 1, each destWidth bytes long; column x
        // writes at 2x.
        uint8_t* out0 = dest + intptr_t(y) * 2 * destWidth;
        uint8_t* out1 = out0 + destWidth;
        for (int32_t x = 1; x < width - 1; ++x)
            scale2xPixel(above[x], row[x - 1], row[x], row[x + 1], below[x], out0 + 2 * x, out1 + 2 * x);
    }
    // The outer ring, one pixel at a time.
    forBorderPixels(width, height, [&](int32_t x, int32_t y) {
        // The ring goes through neighboursAt, which bounds-checks every read and substitutes the
        // fixed outside indexes.
        const TNeighbours n = neighboursAt(source, width, height, x, y);
        uint8_t* out0 = dest + intptr_t(y) * 2 * destWidth + intptr_t(x) * 2;
        scale2xPixel(n.b, n.d, n.e, n.f, n.h, out0, out0 + destWidth);
    });
}

void TScaling::scale3x(const TFrame& sourceFrame, TFrame& destFrame) {
    if (!isMagnifiedSize(sourceFrame, destFrame, 3)) return;
    const int32_t width = sourceFrame.getWidth();
    const int32_t height = sourceFrame.getHeight();
    const intptr_t destWidth = intptr_t(width) * 3;
    const uint8_t* source = sourceFrame.Picture.getPointer();
    uint8_t* dest = destFrame.Picture.getPointer();

    // Interior: three source rows in, three whole output rows out.
    for (int32_t y = 1; y < height - 1; ++y) {
        const uint8_t* above = source + intptr_t(y - 1) * width;
        const uint8_t* row = above + width;
        const uint8_t* below = row + width;
        uint8_t* out0 = dest + intptr_t(y) * 3 * destWidth;
        uint8_t* out1 = out0 + destWidth;
        uint8_t* out2 = out1 + destWidth;
        for (int32_t x = 1; x < width - 1; ++x) {
            // Gathered in the same row-by-row order as neighboursAt, so interior and border pixels
            // follow one rule.
            const TNeighbours n{above[x - 1], above[x],     above[x + 1], row[x - 1],  row[x],
                                row[x + 1],   below[x - 1], below[x],     below[x + 1]};
            scale3xPixel(n, out0 + 3 * x, out1 + 3 * x, out2 + 3 * x);
        }
    }
    forBorderPixels(width, height, [&](int32_t x, int32_t y) {
        // Source pixel (x, y) owns the 3 x 3 block starting at output row 3y, column 3x.
        uint8_t* out0 = dest + intptr_t(y) * 3 * destWidth + intptr_t(x) * 3;
        scale3xPixel(neighboursAt(source, width, height, x, y), out0, out0 + destWidth, out0 + 2 * destWidth);
    });
    // Only the 3x magnifier copies the table; scale2x leaves the destination tables as they were.
    destFrame.setPalette(*sourceFrame.getRgbTablePtr(), TFramePaletteStorageMode::fpsOverrideBackup);
}

void TScaling::scale2x(const TFramePlanes& sourceFramePlanes, TFramePlanes& destFramePlanes) {
    // A mismatch leaves the destination unchanged.
    if (!alphaPlanesMatch(sourceFramePlanes, destFramePlanes)) return;
    // Frame numbers follow the source count. Frames the destination lacks give null and are
    // skipped in forPlaneFrames. Frames not exactly twice the size are left alone by the per-frame
    // magnifier.
    for (int32_t i = 1; i <= sourceFramePlanes.getFrameCount(); ++i)
        forPlaneFrames(
            sourceFramePlanes, i, destFramePlanes, i,
            [](TFrameContainerType, const TFrame& from, TFrame& to) { TScaling::scale2x(from, to); });
}

void TScale3xFrameProcessor::process(const TFramePlanes& sourceFramePlanes, int32_t sourceIndex,
                                     TFramePlanes& destFramePlanes, int32_t destIndex) {
    // The per-frame magnifier leaves any frame pair whose sizes are not exactly 1 to 3 unchanged.
    if (!alphaPlanesMatch(sourceFramePlanes, destFramePlanes)) return;
    forPlaneFrames(sourceFramePlanes, sourceIndex, destFramePlanes, destIndex,
                   [](TFrameContainerType, const TFrame& from, TFrame& to) { TScaling::scale3x(from, to); });
}

void TScale3xFrameProcessor::process(const TFramePlanes& sourceFramePlanes, TFramePlanes& destFramePlanes) {
    // Unequal counts leave every destination frame unchanged; otherwise frames pair by number.
    if (sourceFramePlanes.getFrameCount() != destFramePlanes.getFrameCount()) return;
    for (int32_t i = 1; i <= sourceFramePlanes.getFrameCount(); ++i)
        process(sourceFramePlanes, i, destFramePlanes, i);
}

} // namespace qv
