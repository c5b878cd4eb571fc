#pragma once

#include <QObject>

namespace qv {

class TKeyStateTracker;

// An application event filter that keeps a key-state tracker in step with
// the key presses and releases, mouse buttons and modifier states the
// application receives; it releases every key when the application loses
// the keyboard. It never consumes an event.
class TKeyStateEventFilter : public QObject {
    Q_OBJECT
public:
    // Feeds the given tracker; null feeds the tracker in force at each event.
    explicit TKeyStateEventFilter(TKeyStateTracker* tracker = nullptr, QObject* parent = nullptr);

    // Creates a filter owned by the application and installs it there.
    static TKeyStateEventFilter* installOnApplication();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TKeyStateTracker& tracker() const;
    TKeyStateTracker* FTracker;
};

} // namespace qv
