#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace qv {

// Turns SIGTERM and SIGHUP (a logout, a shut-down, a closed terminal) into a
// call on the event loop, so that the program can end in order instead of
// at once. The signal handler only writes the signal number into a pipe
// (async-signal-safe); a socket notifier reads it on the user-interface
// thread and calls the handler there, once per signal. One instance at a
// time; its destruction puts the previous signal actions back.
class TTerminationSignals : public QObject {
    Q_OBJECT
public:
    using THandler = std::function<void(int signalNumber)>;
    explicit TTerminationSignals(THandler handler, QObject* parent = nullptr);
    ~TTerminationSignals() override;

    // False when the pipe or the signal actions could not be set up (the
    // signals then keep their default action).
    bool isInstalled() const { return FInstalled; }

private:
    void readSignals();

    THandler FHandler;
    QSocketNotifier* FNotifier = nullptr;
    bool FInstalled = false;
};

} // namespace qv
