#pragma once

#include <QObject>

namespace qv {

class TKeyStateTracker;

// An application event filter that keeps a key-state tracker in step with
// the key presses and releases, mouse buttons and modifier states the
// application receives; it releases every key when the application loses
// the keyboard, and the keyboard keys when a window of the application gains
// it (a release may have gone elsewhere unseen). It never consumes an event.
class TKeyStateEventFilter : public QObject {
    Q_OBJECT
public:
    // Feeds the given tracker; null feeds the tracker in force at each event.
    explicit TKeyStateEventFilter(TKeyStateTracker* tracker = nullptr, QObject* parent = nullptr);

    // Creates a filter owned by the application and installs it there.
    static TKeyStateEventFilter* installOnApplication();

    // Brings the tracker in force up to date before its answer decides
    // something (the queue of files to open asks whether Escape is held):
    // modifiers the system no longer reports are released, and so is a key
    // that neither its press nor an auto-repeat has confirmed for a second.
    static void refreshHeldKeys();

    // Feeds the tracker in force with one event. A filter installed after
    // this one that takes a key event for itself (the shortcut dispatch)
    // calls it first, so that the tracker misses no key.
    static void observe(QEvent& event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static void observe(TKeyStateTracker& tracker, QEvent& event);
    TKeyStateTracker& tracker() const;
    TKeyStateTracker* FTracker;
};

} // namespace qv
