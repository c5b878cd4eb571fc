#pragma once

#include <QObject>

class QTabletEvent;

namespace qv {

class TDrawingTabletQt;

// An application event filter that hands the toolkit's tablet events to the
// pen back end: presses, moves and releases with their pressure, buttons and
// eraser end, and the pen's proximity. It never consumes an event, so the
// widgets still get the mouse events the toolkit makes of the pen.
class TTabletEventFilter : public QObject {
    Q_OBJECT
public:
    explicit TTabletEventFilter(QObject* parent = nullptr);

    // Creates a filter owned by the application and installs it there.
    static TTabletEventFilter* installOnApplication();

    // Passes one tablet event to the back end; false for other events.
    static bool processTabletEvent(TDrawingTabletQt& tablet, const QTabletEvent& event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace qv
