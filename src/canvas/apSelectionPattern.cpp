#include "canvas/apSelectionPattern.h"

#include <utility>

namespace qv {

namespace {

int32_t gPhase = 0;
std::unique_ptr<TSelectionPatternTimer> gTimer;
bool gRunning = false;

TSelectionPatternTimerFactory& timerFactory() {
    static TSelectionPatternTimerFactory factory;
    return factory;
}

} // namespace

void TSelectionPatternGenerator::startAnimation() {
    gPhase = 0;
    gTimer.reset();
    if (timerFactory()) gTimer = timerFactory()(kAnimationInterval, [] { advanceAnimation(); });
    gRunning = true;
}

void TSelectionPatternGenerator::stopAnimation() {
    gTimer.reset();
    gRunning = false;
}

bool TSelectionPatternGenerator::isAnimationRunning() {
    return gRunning;
}

void TSelectionPatternGenerator::advanceAnimation() {
    gPhase = (gPhase - 1) & 7;
}

int32_t TSelectionPatternGenerator::getPhase() {
    return gPhase;
}

TPixelARGB TSelectionPatternGenerator::getColorA(TRenderMode renderMode) {
    switch (renderMode) {
    case TRenderMode::rmEmphasizeBlue:
        return TPixelARGB::fromChannels(255, 64, 255, 255);
    case TRenderMode::rmEmphasizeGreen:
        return TPixelARGB::fromChannels(255, 64, 255, 64);
    case TRenderMode::rmWarning:
        return TPixelARGB::fromChannels(255, 255, 255, 0);
    case TRenderMode::rmNormal:
        break;
    }
    return TPixelARGB::fromChannels(255, 0, 0, 0);
}

TPixelARGB TSelectionPatternGenerator::getColorB(TRenderMode renderMode) {
    switch (renderMode) {
    case TRenderMode::rmEmphasizeBlue:
        return TPixelARGB::fromChannels(255, 0, 0, 128);
    case TRenderMode::rmEmphasizeGreen:
        return TPixelARGB::fromChannels(255, 0, 128, 0);
    case TRenderMode::rmWarning:
        return TPixelARGB::fromChannels(255, 255, 0, 0);
    case TRenderMode::rmNormal:
        break;
    }
    return TPixelARGB::fromChannels(255, 255, 255, 255);
}

TSelectionPattern TSelectionPatternGenerator::getPattern(TRenderMode renderMode) {
    const TPixelARGB a = getColorA(renderMode);
    const TPixelARGB b = getColorB(renderMode);
    TSelectionPattern pattern;
    for (int32_t r = 0; r < 8; ++r)
        for (int32_t c = 0; c < 8; ++c)
            pattern[r][c] = ((r + c + gPhase) & 4) != 0 ? b : a;
    return pattern;
}

void TSelectionPatternGenerator::setTimerFactory(TSelectionPatternTimerFactory factory) {
    timerFactory() = std::move(factory);
}

void startSelectionPatternAnimation() {
    TSelectionPatternGenerator::startAnimation();
}

void stopSelectionPatternAnimation() {
    TSelectionPatternGenerator::stopAnimation();
}

} // namespace qv
