#pragma once

// Start-up timing: notes the moment a window has painted itself the first
// time (the paint and the flush to the screen are done once the event loop
// comes back), prints it as nanoseconds of the real-time clock on standard
// output and then calls the given end. A script compares the number with the
// time it started the process.

#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <ctime>
#include <functional>

class TFirstPaintProbe : public QObject {
public:
    TFirstPaintProbe(QWidget& window, std::function<void()> end) : FEnd(std::move(end)) {
        window.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !FSeen) {
            FSeen = true;
            watched->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] {
                timespec now{};
                ::clock_gettime(CLOCK_REALTIME, &now);
                std::printf("%lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
                std::fflush(stdout);
                FEnd();
            });
        }
        return false;
    }

private:
    std::function<void()> FEnd;
    bool FSeen = false;
};
