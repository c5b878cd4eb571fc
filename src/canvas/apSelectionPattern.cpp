/*
 * Keeps one animation phase for all selection outlines in two atomics and turns a render mode into
 * an 8 x 8 two-colour stripe tile. startAnimation resets the phase to 0, and animationTick steps
 * it only while the animation runs. getPattern reads the phase once, so each tile is built from a
 * single phase.
 */
#include "canvas/apSelectionPattern.h"

#include <atomic>

namespace qv {

namespace {

std::atomic<int32_t> gPhase{0};
std::atomic<bool> gRunning{false};

} // namespace

void TSelectionPatternGenerator::startAnimation() {
    gPhase = 0;
    gRunning = true;
}

void TSelectionPatternGenerator::stopAnimation() {
    gRunning = false;
}

bool TSelectionPatternGenerator::isAnimationRunning() {
    return gRunning;
}

void TSelectionPatternGenerator::animationTick() {
    if (!gRunning) return;
    // The phase steps down and wraps within 0..7: 0 becomes 7, then 6, so the stripes shift by one
    // pixel per tick.
    gPhase = (gPhase - 1) & 7;
}

int32_t TSelectionPatternGenerator::getPhase() {
    return gPhase;
}

TPixelARGB TSelectionPatternGenerator::getColorA(TRenderMode renderMode) {
    switch (renderMode) {
    case TRenderMode::rmNormal:
        return TPixelARGB::fromChannels(255, 0, 0, 0);
    case TRenderMode::rmEmphasizeBlue:
        return TPixelARGB::fromChannels(255, 64, 255, 255);
    case TRenderMode::rmEmphasizeGreen:
        return TPixelARGB::fromChannels(255, 64, 255, 64);
    case TRenderMode::rmWarning:
        return TPixelARGB::fromChannels(255, 255, 255, 0);
    }
    // Reached only for a value outside the enumerators; it gives the normal mode's colour.
    return TPixelARGB::fromChannels(255, 0, 0, 0);
}

TPixelARGB TSelectionPatternGenerator::getColorB(TRenderMode renderMode) {
    switch (renderMode) {
    case TRenderMode::rmNormal:
        return TPixelARGB::fromChannels(255, 255, 255, 255);
    case TRenderMode::rmEmphasizeBlue:
        return TPixelARGB::fromChannels(255, 0, 0, 128);
    case TRenderMode::rmEmphasizeGreen:
        return TPixelARGB::fromChannels(255, 0, 128, 0);
    case TRenderMode::rmWarning:
        return TPixelARGB::fromChannels(255, 255, 0, 0);
    }
    return TPixelARGB::fromChannels(255, 255, 255, 255);
}

TSelectionPattern TSelectionPatternGenerator::getPattern(TRenderMode renderMode) {
    const TPixelARGB a = getColorA(renderMode);
    const TPixelARGB b = getColorB(renderMode);
    const int32_t phase = gPhase;
    TSelectionPattern pattern;
    for (int32_t r = 0; r < 8; ++r)
        for (int32_t c = 0; c < 8; ++c)
            pattern[size_t(r)][size_t(c)] = ((r + c + phase) & 4) != 0 ? b : a;
    return pattern;
}

} // namespace qv
