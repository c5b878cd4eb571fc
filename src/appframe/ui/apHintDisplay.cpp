/*
 * Keeps one hint duration in a global. The first call to setHintDisplayTime after the application
 * exists installs an application-wide event filter that shows each hint with that duration.
 */
#include "appframe/ui/apHintDisplay.h"

#include <QApplication>
#include <QHelpEvent>
#include <QPointer>
#include <QToolTip>
#include <QWidget>

namespace qv {

namespace {

// -1 means no duration has been set, and then the filter passes every event on.
int gHintDisplayTime = -1;

class THintDisplayFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::ToolTip || gHintDisplayTime < 0 || !watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        // Widgets with their own duration or their own hint handling keep it.
        if (widget->toolTip().isEmpty() || widget->toolTipDuration() >= 0) return false;
        const auto* help = static_cast<QHelpEvent*>(event);
        // Shows the widget's own tooltip text at the pointer; answering true stops the default
        // handling, so the hint is not shown twice.
        QToolTip::showText(help->globalPos(), widget->toolTip(), widget, {}, gHintDisplayTime);
        return true;
    }
};

// The QPointer turns null if the application deletes the filter, and a later call then installs a
// new one.
QPointer<THintDisplayFilter> gFilter;

} // namespace

void setHintDisplayTime(int milliseconds) {
    gHintDisplayTime = milliseconds;
    // Only one filter is made: later calls just change the time it reads. Before qApp exists, only
    // the time is stored.
    if (!gFilter && qApp) {
        gFilter = new THintDisplayFilter(qApp);
        qApp->installEventFilter(gFilter);
    }
}

int getHintDisplayTime() {
    return gHintDisplayTime;
}

} // namespace qv
