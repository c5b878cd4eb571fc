#include "mainwindow/ui/apDelayedSubMenuHandler.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>
#include <QToolTip>
#include <QWidget>

namespace qv {

TDelayedSubMenuHandler::TDelayedSubMenuHandler(QObject* parent) : QObject(parent) {
    FSubMenuOpenTimer = new QTimer(this);
    FSubMenuOpenTimer->setInterval(cOpenDelayMs);
    connect(FSubMenuOpenTimer, &QTimer::timeout, this, &TDelayedSubMenuHandler::subMenuOpenTimerTimer);
}

TDelayedSubMenuHandler::~TDelayedSubMenuHandler() {
    FSubMenuOpenTimer->stop();
}

void TDelayedSubMenuHandler::enableSubMenuDelayedOpen(QWidget* initiatingControl, QMenu* menuToUse) {
    FMenuOpeningInProgess = false;
    FSubMenuToOpenDelayed = menuToUse;
    FSubMenuOpeningControl = initiatingControl;
    FSubMenuOpenTimer->start();
}

void TDelayedSubMenuHandler::disableSubMenuDelayedOpen() {
    if (FMenuOpeningInProgess) return;
    FSubMenuOpenTimer->stop();
    FSubMenuOpeningControl = nullptr;
    FSubMenuToOpenDelayed = nullptr;
}

bool TDelayedSubMenuHandler::isArmed() const {
    return FSubMenuOpenTimer->isActive();
}

QPoint TDelayedSubMenuHandler::popupPoint(const QWidget& control) {
    return control.mapToGlobal(QPoint(control.width(), 0));
}

void TDelayedSubMenuHandler::subMenuOpenTimerTimer() {
    FMenuOpeningInProgess = true;
    FSubMenuOpenTimer->stop();
    QPointer<QMenu> menu = FSubMenuToOpenDelayed;
    QPointer<QWidget> control = FSubMenuOpeningControl;
    if (menu && control) {
        const QPoint at = popupPoint(*control);
        QToolTip::hideText();
        // The button leaves its pressed look before the menu takes the mouse;
        // a button is only set up, so that the held press does not count as
        // a click as well.
        if (auto* button = qobject_cast<QAbstractButton*>(control.data())) {
            button->setDown(false);
        } else {
            const QPointF local(1, 1);
            QMouseEvent release(QEvent::MouseButtonRelease, local, control->mapToGlobal(local),
                                Qt::LeftButton, Qt::NoButton, QApplication::keyboardModifiers());
            QApplication::sendEvent(control, &release);
        }
        // exec runs the menu's aboutToShow handlers and waits until it closes.
        if (menu) menu->exec(at);
    }
    FMenuOpeningInProgess = false;
    disableSubMenuDelayedOpen();
}

} // namespace qv
