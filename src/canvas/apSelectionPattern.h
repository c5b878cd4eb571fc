#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "core/apColorTypes.h"

namespace qv {

// An 8 x 8 tile of outline colours, indexed [canvas x and 7][canvas y and 7].
using TSelectionPattern = std::array<std::array<TPixelARGB, 8>, 8>;

// A repeating timer on the user-interface thread; it stops when freed.
class TSelectionPatternTimer {
public:
    virtual ~TSelectionPatternTimer() = default;
};
// Makes a running timer that calls tick every intervalMs milliseconds.
using TSelectionPatternTimerFactory =
    std::function<std::unique_ptr<TSelectionPatternTimer>(int32_t intervalMs, std::function<void()> tick)>;

// The marching-ants stripes of selection outlines: two colours per state in
// diagonal stripes four pixels wide that move by one pixel on every tick of
// one process-wide 100 ms timer.
class TSelectionPatternGenerator {
public:
    enum class TRenderMode { rmNormal, rmEmphasizeBlue, rmEmphasizeGreen, rmWarning };

    static constexpr int32_t kAnimationInterval = 100;

    // Phase 0 and a running timer; stopAnimation frees the timer.
    static void startAnimation();
    static void stopAnimation();
    static bool isAnimationRunning();
    // One timer tick: phase := (phase - 1) and 7.
    static void advanceAnimation();
    static int32_t getPhase();

    // Entry [r][c] is colour B where (r + c + phase) and 4 is set, else A.
    static TSelectionPattern getPattern(TRenderMode renderMode);
    static TPixelARGB getColorA(TRenderMode renderMode);
    static TPixelARGB getColorB(TRenderMode renderMode);

    // The window layer installs how the timer is made; without a factory
    // the phase moves only through advanceAnimation.
    static void setTimerFactory(TSelectionPatternTimerFactory factory);
};

// Start and end steps of the shared services.
void startSelectionPatternAnimation();
void stopSelectionPatternAnimation();

} // namespace qv
