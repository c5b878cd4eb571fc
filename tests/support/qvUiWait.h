#pragma once
// Waiting in UI tests through a real event loop that blocks between events,
// so that timers fire and the application's idle moments come (processEvents
// never blocks).
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <functional>

namespace qvtest {

inline void waitFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// True once condition holds; false when timeoutMs passed first.
inline bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 3000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        waitFor(10);
    }
    return true;
}

}  // namespace qvtest
