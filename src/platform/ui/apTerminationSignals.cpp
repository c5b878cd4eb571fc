/*
 * Sets up a self-pipe for SIGTERM and SIGHUP. The constructor makes a non-blocking pipe, publishes
 * its write end in gWriteFd for the signal handler and installs the handler for each signal in
 * kSignals, keeping the earlier actions in gPrevious. readSignals drains the read end when the
 * notifier fires. The globals are shared by all instances, so only one can be installed at a time.
 */
#include "platform/ui/apTerminationSignals.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

#include "core/apLogging.h"

namespace qv {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGHUP};

// The pipe of the instance in force; -1 while there is none.
std::atomic<int> gWriteFd{-1};
int gPipe[2] = {-1, -1};
struct sigaction gPrevious[sizeof kSignals / sizeof kSignals[0]];

extern "C" void onTerminationSignal(int signalNumber) {
    // errno is saved and restored because write may change it under the code the signal
    // interrupted.
    const int savedErrno = errno;
    const int fd = gWriteFd.load(std::memory_order_relaxed);
    if (fd >= 0) {
        const unsigned char number = static_cast<unsigned char>(signalNumber);
        // A full pipe already holds a wake-up; losing this byte loses nothing.
        [[maybe_unused]] const ssize_t written = ::write(fd, &number, 1);
    }
    errno = savedErrno;
}

} // namespace

TTerminationSignals::TTerminationSignals(THandler handler, QObject* parent)
    : QObject(parent), FHandler(std::move(handler)) {
    // A pipe that is already published means another instance is active; this one stays
    // uninstalled and its destructor does nothing.
    if (gWriteFd.load() >= 0) {
        log("termination signals: already watched", true);
        return;
    }
    // Non-blocking, so the handler's write never blocks on a full pipe and readSignals stops at an
    // empty one.
    if (::pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        log("termination signals: no pipe", true);
        return;
    }
    // Published before the handlers are installed, so the first signal already finds the pipe.
    gWriteFd.store(gPipe[1]);
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets system calls interrupted by the signal resume instead of failing.
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i)
        ::sigaction(kSignals[i], &action, &gPrevious[i]);
    FNotifier = new QSocketNotifier(gPipe[0], QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, &TTerminationSignals::readSignals);
    FInstalled = true;
}

TTerminationSignals::~TTerminationSignals() {
    if (!FInstalled) return;
    // The previous actions go back before the pipe is closed.
    for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i)
        ::sigaction(kSignals[i], &gPrevious[i], nullptr);
    gWriteFd.store(-1);
    delete FNotifier;
    ::close(gPipe[0]);
    ::close(gPipe[1]);
    gPipe[0] = gPipe[1] = -1;
}

void TTerminationSignals::readSignals() {
    unsigned char numbers[16];
    for (;;) {
        // Reads up to 16 numbers per pass until read returns 0 or fails on the empty pipe; each
        // byte is one signal.
        const ssize_t n = ::read(gPipe[0], numbers, sizeof numbers);
        if (n <= 0) break;
        for (ssize_t i = 0; i < n; ++i)
            if (FHandler) FHandler(numbers[i]);
    }
}

} // namespace qv
