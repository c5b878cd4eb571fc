/*
 * Turns Qt wheel events into the application's wheel turns and connects the main window to the
 * wheel processing. TMainFormMouseWheel registers itself as the processing's window interface when
 * it is built. It routes the work view's own wheel callback straight to the processing, and
 * filters the wheel events that reach the form itself, marking whether the pointer is over a
 * control that scrolls by itself. TDrawingAreaZoomView forwards zoom and coordinate calls to
 * whichever drawing area frame getActiveZoomView last gave it. On destruction the connection
 * unhooks itself from the processing and from the work view.
 */
#include "mainwindow/ui/apMouseWheelProcessing.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QTabBar>
#include <QWheelEvent>
#include <QWidget>

#include "canvas/apDrawingFramework.h"
#include "canvas/ui/apDrawingAreaFrame.h"
#include "mainwindow/ui/apMainForm.h"

namespace qv {

TMouseWheelTurn wheelTurnOf(const QWheelEvent& event) {
    TMouseWheelTurn turn;
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    turn.delta = event.angleDelta().y();
    // Without Alt, a purely sideways turn keeps a delta of 0; only with Alt does the horizontal
    // angle stand in for the vertical one.
    if (turn.delta == 0 && modifiers.testFlag(Qt::AltModifier)) turn.delta = event.angleDelta().x();
    if (modifiers.testFlag(Qt::ShiftModifier)) turn.state.include(TShiftStateItem::ssShift);
    if (modifiers.testFlag(Qt::ControlModifier)) turn.state.include(TShiftStateItem::ssCtrl);
    if (modifiers.testFlag(Qt::AltModifier)) turn.state.include(TShiftStateItem::ssAlt);
    const Qt::MouseButtons buttons = event.buttons();
    if (buttons.testFlag(Qt::LeftButton)) turn.state.include(TShiftStateItem::ssLeft);
    if (buttons.testFlag(Qt::RightButton)) turn.state.include(TShiftStateItem::ssRight);
    if (buttons.testFlag(Qt::MiddleButton)) turn.state.include(TShiftStateItem::ssMiddle);
    const QPoint global = event.globalPosition().toPoint();
    turn.screenPos = TPoint{global.x(), global.y()};
    return turn;
}

bool handlesWheelItself(const QWidget* widget, const QWidget* stop) {
    // Walks up from the widget through its parents, excluding stop itself; a null widget gives
    // false straight away.
    for (const QWidget* w = widget; w != nullptr && w != stop; w = w->parentWidget()) {
        if (qobject_cast<const QAbstractScrollArea*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
            qobject_cast<const QAbstractSlider*>(w) || qobject_cast<const QComboBox*>(w) ||
            qobject_cast<const QTabBar*>(w))
            return true;
        // The window is checked before the break, but the walk does not go on into its parent
        // window, so a scrolling control of an owning window does not count.
        if (w->isWindow()) break;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Zoom view

int32_t TDrawingAreaZoomView::getNextZoomValue(int32_t delta) const {
    // Each of these calls forwards to FFrame, which getActiveZoomView sets before it hands out the
    // view.
    return FFrame->getGeometry().getNextZoomValue(delta);
}

TFloatPoint TDrawingAreaZoomView::desktopScreenPosToProject(TPoint screenPos) const {
    return FFrame->desktopScreenPosToProject(screenPos);
}

TPoint TDrawingAreaZoomView::desktopScreenPosToCanvasPos(TPoint screenPos) const {
    return FFrame->desktopScreenPosToCanvasPos(screenPos);
}

void TDrawingAreaZoomView::setZoomValueAndCenter(int32_t value, const TFloatPoint& center) {
    FFrame->setZoomValueAndCenter(value, center);
}

void TDrawingAreaZoomView::setZoomValueAligned(int32_t value, TPoint alignedCanvasPosition, bool zoomingIn) {
    FFrame->setZoomValueAligned(value, alignedCanvasPosition, zoomingIn);
}

TRectangle TDrawingAreaZoomView::getVisibleProjectArea() const {
    return FFrame->getVisibleProjectArea();
}

bool TDrawingAreaZoomView::isOnCanvas(TPoint screenPos) const {
    // The paint box reaches past its panel; the panel is what shows.
    const QWidget* panel = FFrame->getPaintBox()->parentWidget();
    // A hidden panel means the position counts as off the canvas.
    if (panel == nullptr || !panel->isVisible()) return false;
    // The global position is mapped into panel coordinates and tested against the panel's own
    // rectangle, so parts of the paint box outside the panel do not count.
    return panel->rect().contains(panel->mapFromGlobal(QPoint(screenPos.x, screenPos.y)));
}

// ---------------------------------------------------------------------------
// The main window's connection

TMainFormMouseWheel::TMainFormMouseWheel(TMainForm& form, TDrawingAreaFrame& workView)
    : QObject(&form), FForm(form), FWorkView(&workView) {
    setObjectName(QStringLiteral("mainFormMouseWheel"));
    // When no processing exists yet, nothing is registered.
    if (TMouseWheelProcessing* processing = getMouseWheelProcessing()) processing->setWindows(this);
    // The work view's own turns are always handled there.
    workView.onMouseWheel = [](const QWheelEvent& event) {
        // false marks the turn as the work view's own; the window hook passes true.
        if (TMouseWheelProcessing* processing = getMouseWheelProcessing())
            processing->processCanvasMouseWheelAction(wheelTurnOf(event), false);
    };
    form.installEventFilter(this);
}

TMainFormMouseWheel::~TMainFormMouseWheel() {
    // The registration is cleared only while it is still this object, so a newer connection is
    // left in place.
    if (TMouseWheelProcessing* processing = getMouseWheelProcessing();
        processing && processing->getWindows() == this)
        processing->setWindows(nullptr);
    // FWorkView is a QPointer, so it reads as null when the work view was destroyed first.
    if (FWorkView) FWorkView->onMouseWheel = nullptr;
}

bool TMainFormMouseWheel::isModalDialogOpen() const {
    return QApplication::activeModalWidget() != nullptr;
}

IMouseWheelZoomView* TMainFormMouseWheel::getActiveZoomView() const {
    const TDrawingFramework* framework = getDrawingFramework();
    // No framework, no active area, or an active area that is not a TDrawingAreaFrame all give a
    // null frame and so no zoom view.
    auto* frame = dynamic_cast<TDrawingAreaFrame*>(framework ? framework->getActiveDrawingArea() : nullptr);
    if (frame == nullptr) return nullptr;
    // The single FZoomView is re-pointed on each call, so a pointer handed out earlier follows the
    // latest active frame.
    FZoomView.setFrame(frame);
    return &FZoomView;
}

bool TMainFormMouseWheel::eventFilter(QObject* watched, QEvent* event) {
    // The turns that reach the window itself: no control under the mouse took them.
    if (watched != &FForm || event->type() != QEvent::Wheel || applicationClosing) return false;
    TMouseWheelProcessing* processing = getMouseWheelProcessing();
    if (processing == nullptr) return false;
    auto* wheel = static_cast<QWheelEvent*>(event);
    TMouseWheelTurn turn = wheelTurnOf(*wheel);
    // The position is relative to the form; childAt gives the deepest child there, and the walk
    // stops at the form.
    turn.overOwnWheelHandling = handlesWheelItself(FForm.childAt(wheel->position().toPoint()), &FForm);
    // A turn the processing declines goes on to Qt's normal handling.
    if (!processing->processCanvasMouseWheelAction(turn, true)) return false;
    wheel->accept();
    return true;
}

void installMainFormMouseWheel(TMainForm& form, TDrawingAreaFrame& workView) {
    // The form is the QObject parent and deletes the connection with itself.
    new TMainFormMouseWheel(form, workView);
}

} // namespace qv
