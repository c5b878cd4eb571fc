#pragma once

// The window-free half of the icon lists: cutting a strip picture into its
// images, the white-is-transparent rule for pictures without alpha, and the
// rescaling of an icon to the screen's DPI. The Qt icon handler in
// appframe/ui/rsIconHandler.h calls these on work bitmaps.

#include "core/apColorTypes.h"
#include "pixeldata/apBaseBitmap.h"
#include "platform/apPlatformTypes.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace qv {

class TIconImages {
public:
    // A factor within 0.1 of 1 keeps the icons at their design size.
    static bool keepsDesignSize(double scaling);
    // The design size times the factor, each side truncated; the design size
    // itself when the factor keeps it (or is not a usable number).
    static TSize getScaledSize(int32_t width, int32_t height, double scaling);
    // The whole number within 0.1 of the factor (1 for a factor that keeps
    // the design size), else 0: pixel art is enlarged by whole factors
    // pixel for pixel, and resampled only for the fractions between them.
    static int32_t getWholeFactor(double scaling);

    // The images of a strip of width x height pictures, left to right and
    // then row by row; parts narrower or lower than one image are dropped.
    static std::vector<std::unique_ptr<TBaseBitmap>> splitStrip(const TBaseBitmap& strip, int32_t width,
                                                                int32_t height);

    // Every pixel whose colour is the given one becomes fully transparent
    // (0x00RRGGBB): the image lists' transparent colour for pictures that
    // carry no alpha of their own.
    static void makeColorTransparent(TBaseBitmap& bitmap, TColorRGB transparentColor);

    // One icon rescaled into dest (resized to width x height): fully
    // transparent pixels are lifted to alpha 1 so the cubic kernel keeps
    // their colour, and afterwards every pixel of alpha 0 or 1 becomes fully
    // transparent again, so no faint fringe remains around the icon.
    static void scaleIcon(const TBaseBitmap& source, TBaseBitmap& dest, int32_t width, int32_t height);

    // Pixels of alpha at most 1 get alpha 0; colour kept.
    static void overrideTransparentPixelAlpha(TBaseBitmap& bitmap);
};

} // namespace qv
