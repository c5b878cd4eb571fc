/*
 * Runs the selection pattern animation on one process-wide QTimer that calls the generator's tick
 * every 100 ms.
 */
#include "canvas/ui/apSelectionPatternAnimation.h"

#include <QTimer>

#include <memory>

#include "canvas/apSelectionPattern.h"

namespace qv {

namespace {

std::unique_ptr<QTimer> gAnimationTimer;

} // namespace

void startSelectionPatternAnimation() {
    TSelectionPatternGenerator::startAnimation();
    gAnimationTimer = std::make_unique<QTimer>();
    gAnimationTimer->setInterval(100);
    QObject::connect(gAnimationTimer.get(), &QTimer::timeout,
                     [] { TSelectionPatternGenerator::animationTick(); });
    gAnimationTimer->start();
}

void stopSelectionPatternAnimation() {
    // The timer is destroyed before the generator stops, so no tick arrives after stopAnimation.
    gAnimationTimer.reset();
    TSelectionPatternGenerator::stopAnimation();
}

} // namespace qv
