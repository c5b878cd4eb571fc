#include "platform/ui/apKeyStateEventFilter.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include "platform/apKeyState.h"
#include "platform/ui/apVirtualKeyMap.h"

namespace qv {

namespace {

// Releases both sides of a modifier that the event says is not held: a
// release can be lost while another window had the keyboard.
void syncModifiers(TKeyStateTracker& tracker, Qt::KeyboardModifiers modifiers) {
    const struct {
        Qt::KeyboardModifier flag;
        uint8_t left, right;
    } sides[] = {{Qt::ShiftModifier, vk::LShift, vk::RShift},
                 {Qt::ControlModifier, vk::LControl, vk::RControl},
                 {Qt::AltModifier, vk::LMenu, vk::RMenu}};
    for (const auto& side : sides) {
        if (modifiers & side.flag) continue;
        tracker.setKeyDown(side.left, false);
        tracker.setKeyDown(side.right, false);
    }
}

} // namespace

TKeyStateEventFilter::TKeyStateEventFilter(TKeyStateTracker* tracker, QObject* parent)
    : QObject(parent), FTracker(tracker) {}

TKeyStateEventFilter* TKeyStateEventFilter::installOnApplication() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return nullptr;
    auto* filter = new TKeyStateEventFilter(nullptr, app); // owned by the application
    app->installEventFilter(filter);
    return filter;
}

void TKeyStateEventFilter::refreshHeldKeys() {
    TKeyStateTracker& tracker = getKeyStateTracker();
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        syncModifiers(tracker, QGuiApplication::queryKeyboardModifiers());
    tracker.releaseUnconfirmedKeys(std::chrono::milliseconds(1000));
}

TKeyStateTracker& TKeyStateEventFilter::tracker() const {
    return FTracker ? *FTracker : getKeyStateTracker();
}

bool TKeyStateEventFilter::eventFilter(QObject* watched, QEvent* event) {
    (void)watched;
    observe(tracker(), *event);
    return false;
}

void TKeyStateEventFilter::observe(QEvent& event) {
    observe(getKeyStateTracker(), event);
}

void TKeyStateEventFilter::observe(TKeyStateTracker& tracker, QEvent& anEvent) {
    QEvent* event = &anEvent;
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride: {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool down = event->type() != QEvent::KeyRelease;
        // Auto-repeat releases are followed by a press at once: the key stays held.
        if (!(key->isAutoRepeat() && !down)) {
            if (const uint8_t code = qtKeyToVirtualKey(key->key(), key->modifiers(), key->nativeVirtualKey(),
                                                       key->nativeScanCode()))
                tracker.setKeyDown(code, down);
        }
        // A release of a modifier reports the modifier still held; only a
        // key of another kind says which modifiers are held.
        const int k = key->key();
        if (k != Qt::Key_Shift && k != Qt::Key_Control && k != Qt::Key_Alt && k != Qt::Key_AltGr)
            syncModifiers(tracker, key->modifiers());
        break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (const uint8_t code = qtButtonToVirtualKey(mouse->button()))
            tracker.setKeyDown(code, event->type() != QEvent::MouseButtonRelease);
        syncModifiers(tracker, mouse->modifiers());
        break;
    }
    case QEvent::ApplicationDeactivate:
        tracker.clear();
        break;
    case QEvent::ApplicationActivate:
    case QEvent::WindowActivate:
        // The keyboard comes (back) to us: what was held may have been let go elsewhere.
        tracker.releaseKeys();
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            syncModifiers(tracker, QGuiApplication::queryKeyboardModifiers());
        break;
    case QEvent::ApplicationStateChange:
        if (static_cast<QApplicationStateChangeEvent*>(event)->applicationState() != Qt::ApplicationActive)
            tracker.clear();
        break;
    default:
        break;
    }
}

} // namespace qv
