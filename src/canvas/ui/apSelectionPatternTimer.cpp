/*
 * Registers a factory so that the selection pattern generator gets its timers as QTimers, each
 * firing the given tick at the given interval.
 */
#include "canvas/ui/apSelectionPatternTimer.h"

#include <memory>
#include <utility>

#include <QTimer>

#include "canvas/apSelectionPattern.h"

namespace qv {

namespace {

class TQtSelectionPatternTimer : public TSelectionPatternTimer {
public:
    TQtSelectionPatternTimer(int32_t intervalMs, std::function<void()> tick) {
        FTimer.setInterval(intervalMs);
        QObject::connect(&FTimer, &QTimer::timeout, [tick = std::move(tick)] { tick(); });
        FTimer.start();
    }

private:
    // Owned by value, so destroying the adapter stops the timer and drops its connection.
    QTimer FTimer;
};

} // namespace

void installSelectionPatternTimer() {
    TSelectionPatternGenerator::setTimerFactory([](int32_t intervalMs, std::function<void()> tick) {
        return std::make_unique<TQtSelectionPatternTimer>(intervalMs, std::move(tick));
    });
}

} // namespace qv
