#pragma once

#include <cstdint>

#include "pixeldata/apFrameProvider.h"

namespace qv {

class TBaseBitmap;
class TFramePlanes;

// Composes an ordered list of frame providers (the first one on top) into
// indexed frames or into one 32-bit bitmap: plain alpha composition, no
// blend modes, no layer opacity. Every provider has the same frame size.
class TFrameFlattener {
public:
    // Target frames 1 .. frameCount from source frames firstFrame ..
    // firstFrame + frameCount - 1 of every provider. The target already has
    // its size, planes and at least frameCount frames. Providers that share
    // one palette keep their indexes where that hides no pixel; otherwise (and always for a target
    // with an alpha plane) the frames go through true colour and get a
    // palette of their own with index 0 for fully transparent pixels. Every
    // provider ends on the active frame it had before. False only when the
    // work bitmap cannot be had, or for an empty list.
    static bool flatten(const TFrameProviderList& frameLayers, TFramePlanes& target, int32_t firstFrame,
                        int32_t frameCount);
    // Source frame frameIndex of every provider into the bitmap, which has
    // the providers' frame size; the providers stay on that frame.
    static void flatten(const TFrameProviderList& frameLayers, TBaseBitmap& target, int32_t frameIndex);
    // Whether the planes flatten takes the true-colour route for this target:
    // also when copying indexes would hide a pixel of a lower provider that
    // has the top provider's transparent index without being transparent.
    static bool usesTrueColorRoute(const TFrameProviderList& frameLayers, const TFramePlanes& target);
};

} // namespace qv
