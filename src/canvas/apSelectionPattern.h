#pragma once

#include <array>
#include <cstdint>

#include "core/apColorTypes.h"

namespace qv {

// 8 x 8 pixels of the marching-ants outline; entry [r][c] is drawn at canvas
// pixels whose x and y end in r and c (modulo 8).
using TSelectionPattern = std::array<std::array<TPixelARGB, 8>, 8>;

// The animated stripes of selection outlines, one phase for all views. The
// phase moves on every 100 ms tick while the animation runs; the views
// repaint the outlines on their own selection timer.
class TSelectionPatternGenerator {
public:
    // Plain selection, stencil on, floating pixels, floating pixels without
    // data for the shown frame.
    enum class TRenderMode { rmNormal, rmEmphasizeBlue, rmEmphasizeGreen, rmWarning };

    static void startAnimation();
    static void stopAnimation();
    static bool isAnimationRunning();
    // One tick of the animation timer: the stripes move by one pixel.
    static void animationTick();
    static int32_t getPhase();
    static TSelectionPattern getPattern(TRenderMode renderMode);
    // The two colours of a mode (opaque).
    static TPixelARGB getColorA(TRenderMode renderMode);
    static TPixelARGB getColorB(TRenderMode renderMode);
};

} // namespace qv
