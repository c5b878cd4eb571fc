/*
 * Forwards tablet events seen by the application's event filter to the TDrawingTabletQt back end.
 * The back end is fetched through TInputUtils::getDrawingTablet at each event, and other tablet
 * back ends get nothing. processTabletEvent turns proximity events into processProximity calls and
 * press, move and release events into one TPenSample each.
 */
#include "platform/ui/apTabletEventFilter.h"

#include <QCoreApplication>
#include <QPointingDevice>
#include <QTabletEvent>

#include <cmath>

#include "tools/framework/apInputUtils.h"

namespace qv {

TTabletEventFilter::TTabletEventFilter(QObject* parent) : QObject(parent) {}

TTabletEventFilter* TTabletEventFilter::installOnApplication() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return nullptr;
    auto* filter = new TTabletEventFilter(app); // owned by the application
    app->installEventFilter(filter);
    return filter;
}

bool TTabletEventFilter::processTabletEvent(TDrawingTabletQt& tablet, const QTabletEvent& event) {
    switch (event.type()) {
    case QEvent::TabletEnterProximity:
        tablet.processProximity(true);
        return true;
    case QEvent::TabletLeaveProximity:
        tablet.processProximity(false);
        return true;
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease: {
        TPenSample sample;
        const QPointF global = event.globalPosition();
        // The global position is rounded to whole screen pixels: 100.5 becomes 101 and 99.4
        // becomes 99.
        sample.screenPosition = {int32_t(std::lround(global.x())), int32_t(std::lround(global.y()))};
        sample.pressure = event.pressure();
        const Qt::MouseButtons buttons = event.buttons();
        // The tip is read from the left button, the first barrel button from the middle one and
        // the second from the right one.
        sample.tip = buttons.testFlag(Qt::LeftButton);
        sample.firstButton = buttons.testFlag(Qt::MiddleButton);
        sample.secondButton = buttons.testFlag(Qt::RightButton);
        // The eraser end is recognised by the pointer type, not by a button.
        sample.eraser = event.pointerType() == QPointingDevice::PointerType::Eraser;
        tablet.processPenSample(sample);
        return true;
    }
    default:
        return false;
    }
}

bool TTabletEventFilter::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::TabletEnterProximity:
    case QEvent::TabletLeaveProximity:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
        // Only the back end over the toolkit's events takes them.
        if (auto* tablet = dynamic_cast<TDrawingTabletQt*>(TInputUtils::getDrawingTablet()))
            processTabletEvent(*tablet, *static_cast<QTabletEvent*>(event));
        break;
    default:
        break;
    }
    (void)watched;
    // Returning false lets the event go on to its target as usual.
    return false;
}

} // namespace qv
