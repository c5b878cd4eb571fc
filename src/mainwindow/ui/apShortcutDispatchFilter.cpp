#include "mainwindow/ui/apShortcutDispatchFilter.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include "mainwindow/ui/apKeyboardProcessing.h"
#include "appframe/apKeyboardShortCuts.h"
#include "mainwindow/ui/apMainForm.h"
#include "mainwindow/ui/apMainFormHelpCommands.h"
#include "platform/ui/apKeyStateEventFilter.h"

namespace qv {

TShortcutDispatchFilter::TShortcutDispatchFilter(TMainForm& form) : QObject(&form), FForm(form) {
    if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

TShortcutDispatchFilter::~TShortcutDispatchFilter() {
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

bool TShortcutDispatchFilter::isForOurWindows(QObject* watched) const {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget) return false;
    // A modal dialog or an open menu has the keys to itself.
    if (QApplication::activeModalWidget() || QApplication::activePopupWidget()) return false;
    const QWidget* window = widget->window();
    if (window == &FForm) return true;
    // The tool windows are owned by the main window.
    const QWidget* owner = window->parentWidget();
    return owner && owner->window() == &FForm && !window->isModal();
}

QWidget* TShortcutDispatchFilter::helpKeyWindow(QObject* watched, const QKeyEvent& key) const {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || QApplication::activePopupWidget()) return nullptr;
    QWidget* window = widget->window();
    if (!windowTakesHelpKey(*window)) return nullptr;
    const TShortCut shortCut = TMainForm::shortCutOfKeyEvent(key);
    if (shortCut == 0 || !activeShortcuts().matches("shortCutOpenHelpTopic", shortCut)) return nullptr;
    return window;
}

bool TShortcutDispatchFilter::eventFilter(QObject* watched, QEvent* event) {
    // The help key opens the page of the window it is pressed in, modal
    // dialogs included, before any other use of the key.
    if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (QWidget* window = helpKeyWindow(watched, *key)) {
            event->accept();
            if (event->type() == QEvent::KeyPress && !key->isAutoRepeat()) showHelpForWindow(*window);
            return true;
        }
    }
    switch (event->type()) {
    case QEvent::ShortcutOverride: {
        if (!isForOurWindows(watched)) break;
        // Our commands' keys are delivered as key presses, so that the
        // dispatch decides; the toolkit's shortcuts do not see them.
        auto* key = static_cast<QKeyEvent*>(event);
        if (FForm.isDispatchedKey(*key)) {
            event->accept();
            return true;
        }
        break;
    }
    case QEvent::KeyPress: {
        if (!isForOurWindows(watched)) break;
        auto* key = static_cast<QKeyEvent*>(event);
        if (FForm.IsShortCut(*key)) {
            // The key-state tracker still learns of the key.
            TKeyStateEventFilter::observe(*event);
            event->accept();
            return true;
        }
        break;
    }
    case QEvent::KeyRelease: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (!key->isAutoRepeat() && qobject_cast<QWidget*>(watched))
            FForm.getTemporaryShortcutProcessor().processKeyUp();
        break;
    }
    case QEvent::ApplicationDeactivate:
        FForm.getTemporaryShortcutProcessor().processFocusLoss();
        break;
    case QEvent::ApplicationStateChange:
        if (static_cast<QApplicationStateChangeEvent*>(event)->applicationState() != Qt::ApplicationActive)
            FForm.getTemporaryShortcutProcessor().processFocusLoss();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace qv
