/*
 * Pairs spin boxes with a pop-up slider and keeps every pairing in one owning list of decorators.
 * Each decorator watches its spin box through an event filter and its valueChanged and destroyed
 * signals. A press on the spin box's text opens a frameless panel holding a TSpinEditTrackBar on
 * the spin box's root form. The slider and the spin box then follow each other, with the slider
 * always set silently so the two cannot feed back forever. A repeating-but-self-stopping hide
 * timer closes the panel after focus loss, the mouse leaving the slider, or the form being
 * deactivated or resized. Showing any panel first hides every listed one.
 */
#include "appframe/ui/apSpinEditTrackBarDecorator.h"

#include "appframe/ui/apUiUtils.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace qv {

namespace {

// Null before createDecoratorList and after freeDecoratorList; every free function below except
// attach checks for that before touching it.
std::unique_ptr<std::vector<std::unique_ptr<TSpinEditTrackBarDecorator>>> gDecorators;

std::vector<std::unique_ptr<TSpinEditTrackBarDecorator>>& decoratorList() {
    // The list exists from the start step on; a test or tool that skips it gets one on first use.
    if (!gDecorators)
        gDecorators = std::make_unique<std::vector<std::unique_ptr<TSpinEditTrackBarDecorator>>>();
    return *gDecorators;
}

} // namespace

TSpinEditTrackBar::TSpinEditTrackBar(QWidget* parent) : QSlider(Qt::Horizontal, parent) {}

// The blocker holds back valueChanged, so a position copied from the spin box is never sent back
// to it through trackBarChanged.
void TSpinEditTrackBar::setPositionSilently(int position) {
    const QSignalBlocker blocker(this);
    setValue(position);
}

TSpinEditTrackBarDecorator::TSpinEditTrackBarDecorator(QSpinBox* spinEdit)
    : FSpinEdit(spinEdit), FHideTimer(std::make_unique<QTimer>()) {
    // The timer repeats, but its timeout handler stops it first, so each start hides the pop-up at
    // most once; startHideTimer restarts it with a new interval.
    FHideTimer->setSingleShot(false);
    connect(FHideTimer.get(), &QTimer::timeout, this, [this] {
        FHideTimer->stop();
        hideTrackBar();
    });
    // With no spin box the decorator holds only its timer: nothing is watched, and showTrackBar
    // returns without a pop-up.
    if (!spinEdit) return;
    FSpinEditOnChange =
        connect(spinEdit, &QSpinBox::valueChanged, this, &TSpinEditTrackBarDecorator::spinEditChanged);
    // A spin box freed before its decorator takes its pop-up along.
    FSpinEditObject = spinEdit;
    FSpinEditDestroyed = connect(spinEdit, &QObject::destroyed, this, [this] {
        FSpinEditObject = nullptr;
        hideTrackBar();
    });
    spinEdit->installEventFilter(this);
    // Only the first QLineEdit child found gets the filter; presses on it reach eventFilter as
    // presses on a child, which is what opens the pop-up.
    if (spinEdit->findChild<QLineEdit*>()) spinEdit->findChild<QLineEdit*>()->installEventFilter(this);
}

TSpinEditTrackBarDecorator::~TSpinEditTrackBarDecorator() {
    // The pop-up and the form filter go before the connections are cut; the spin box filters are
    // removed only while the spin box still exists, since FSpinEdit empties itself on destruction
    // and the destroyed handler clears FSpinEditObject.
    FHideTimer->stop();
    hideTrackBar();
    detachRootForm();
    disconnect(FSpinEditOnChange);
    disconnect(FSpinEditDestroyed);
    if (FSpinEdit && FSpinEditObject) {
        FSpinEdit->removeEventFilter(this);
        if (QLineEdit* edit = FSpinEdit->findChild<QLineEdit*>()) edit->removeEventFilter(this);
    }
}

bool TSpinEditTrackBarDecorator::eventFilter(QObject* watched, QEvent* event) {
    // Our own work first; the event then goes on to the object as before.
    // Objects are compared by address only: a widget being destroyed still
    // sends events, and is then no longer of its own class.
    const QEvent::Type type = event->type();
    // A child counts only when its direct parent is the spin box, such as its line edit.
    if (FSpinEditObject && (watched == FSpinEditObject || watched->parent() == FSpinEditObject)) {
        // A spin box partway through destruction is no longer a QSpinBox, and its events are left
        // alone.
        if (!qobject_cast<QSpinBox*>(FSpinEditObject)) return false;
        // Only a press on the text opens or closes the pop-up; the step arrows
        // belong to the spin box itself and just step.
        if (type == QEvent::MouseButtonPress && watched != FSpinEditObject)
            spinEditMouseDown();
        else if (type == QEvent::FocusOut)
            spinEditExit();
    } else if (FRootForm && watched == FRootForm) {
        // Deactivating or resizing the form closes an open pop-up after 200 ms, which would
        // otherwise sit at a stale place.
        if ((type == QEvent::WindowDeactivate || type == QEvent::Resize) && isTrackBarVisible())
            startHideTimer(200);
    } else if (FTrackBarObject && watched == FTrackBarObject) {
        if (type == QEvent::FocusOut || type == QEvent::Leave)
            trackBarLeft();
        else if (type == QEvent::Enter)
            FHideTimer->stop();
    }
    return QObject::eventFilter(watched, event);
}

void TSpinEditTrackBarDecorator::startHideTimer(int intervalMs) {
    FHideTimer->setInterval(intervalMs);
    FHideTimer->start();
}

void TSpinEditTrackBarDecorator::spinEditChanged(int value) {
    if (FTrackBar) FTrackBar->setPositionSilently(value);
}

void TSpinEditTrackBarDecorator::spinEditExit() {
    FSpinEditFocused = false;
    // A focus change into the slider keeps the pop-up open; any other focus loss closes it after
    // 500 ms.
    if (!trackBarHasFocus() && isTrackBarVisible()) startHideTimer(500);
}

void TSpinEditTrackBarDecorator::spinEditMouseDown() {
    // A press on the text toggles: an open pop-up closes at once, a closed one opens and marks the
    // spin box as focused.
    if (isTrackBarVisible()) {
        hideTrackBar();
    } else {
        FSpinEditFocused = true;
        showTrackBar();
    }
}

void TSpinEditTrackBarDecorator::trackBarChanged(int value) {
    // Not silent: the spin box then sends valueChanged, and spinEditChanged sets the slider
    // silently to the same value, ending the round.
    if (FSpinEdit) FSpinEdit->setValue(value);
}

void TSpinEditTrackBarDecorator::trackBarLeft() {
    // While the press that opened the pop-up still counts as focus, leaving the slider keeps it
    // open; only after spinEditExit does leaving start the hide.
    if (!FSpinEditFocused) startHideTimer(500);
}

void TSpinEditTrackBarDecorator::attachRootForm() {
    // The form is looked for among the spin box's parents: a spin box that is
    // a window of its own lies on no form, and gets no pop-up.
    QWidget* parent = FSpinEdit ? FSpinEdit->parentWidget() : nullptr;
    QWidget* root = parent && !FSpinEdit->isWindow() ? TDialogUtil::getRootForm(parent) : nullptr;
    // The same form keeps its filter; a different one replaces the old, so at most one form is
    // watched.
    if (root == FRootForm) return;
    detachRootForm();
    FRootForm = root;
    if (root) root->installEventFilter(this);
}

void TSpinEditTrackBarDecorator::detachRootForm() {
    if (FRootForm) FRootForm->removeEventFilter(this);
    FRootForm = nullptr;
}

void TSpinEditTrackBarDecorator::showTrackBar() {
    // Closing every listed pop-up keeps only one open; as hideTrackBar also detaches the root
    // form, attachRootForm has to come after it.
    hideAllSpinEditTrackBars();
    attachRootForm();
    if (!FRootForm || !FSpinEdit) return;

    // The pop-up is a frameless panel laid over the window's own controls, so
    // it needs no focus or activation from the window manager.
    auto* form = new QWidget(FRootForm);
    form->setObjectName("TrackBarForm");
    form->setAttribute(Qt::WA_DeleteOnClose);
    FTrackBarForm = form;
    form->resize(scaleForDpi(form, 154), scaleForDpi(form, 24));
    auto* bevel = new QFrame(form);
    bevel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    bevel->setAutoFillBackground(true);
    bevel->setGeometry(0, 0, form->width(), form->height());
    FBevel = bevel;
    auto* trackBar = new TSpinEditTrackBar(form);
    // The slider is inset 2 by 2 in the 154 by 24 panel (before scaling) and is 150 by 20, leaving
    // 2 spare on each side inside the bevel.
    trackBar->setGeometry(scaleForDpi(form, 2), scaleForDpi(form, 2), scaleForDpi(form, 150),
                          scaleForDpi(form, 20));
    trackBar->setTickPosition(QSlider::NoTicks);
    trackBar->setFocusPolicy(Qt::ClickFocus);
    // The range is copied only at opening; a later range change of the spin box reaches the slider
    // on the next opening.
    trackBar->setRange(FSpinEdit->minimum(), FSpinEdit->maximum());
    trackBar->installEventFilter(this);
    // Connected after setRange, so a value clamped by the new range is not sent to the spin box.
    connect(trackBar, &QSlider::valueChanged, this, &TSpinEditTrackBarDecorator::trackBarChanged);
    FTrackBar = trackBar;
    FTrackBarObject = trackBar;

    // The spin box's corner in form coordinates, so the placement is computed against the form's
    // own width and height.
    const QPoint editTopLeft = FSpinEdit->mapTo(FRootForm, QPoint(0, 0));
    const TPoint place = getSpinEditTrackBarPlacement(
        FPosition,
        TRectangle::fromValues(editTopLeft.x(), editTopLeft.y(), FSpinEdit->width(), FSpinEdit->height()),
        form->width(), form->height(), FRootForm->width(), FRootForm->height());
    form->move(place.x, place.y);
    trackBar->setPositionSilently(FSpinEdit->value());
    form->show();
    form->raise();
}

void TSpinEditTrackBarDecorator::hideTrackBar() {
    FHideTimer->stop();
    detachRootForm();
    if (FTrackBarForm) {
        // The fields are cleared and the filter removed before the delete, so while the panel goes
        // the decorator already reports no pop-up and gets no events from it.
        QWidget* form = FTrackBarForm;
        if (FTrackBar) FTrackBar->removeEventFilter(this);
        FTrackBarObject = nullptr;
        FTrackBarForm = nullptr;
        FTrackBar = nullptr;
        FBevel = nullptr;
        form->hide();
        delete form;
    }
}

bool TSpinEditTrackBarDecorator::trackBarHasFocus() const {
    return FTrackBarForm && FTrackBar && FTrackBar->hasFocus();
}

bool TSpinEditTrackBarDecorator::isTrackBarVisible() const {
    return FTrackBarForm && FTrackBarForm->isVisible();
}

namespace apSpinEditTrackBarDecorator {

void createDecoratorList() {
    // An existing list is replaced, and the decorators it held are freed with it.
    gDecorators = std::make_unique<std::vector<std::unique_ptr<TSpinEditTrackBarDecorator>>>();
}

void freeDecoratorList() {
    if (!gDecorators) return;
    // Emptied before it goes, so that a decorator being freed finds a consistent list.
    auto decorators = std::move(*gDecorators);
    gDecorators.reset();
    decorators.clear();
}

} // namespace apSpinEditTrackBarDecorator

TSpinEditTrackBarDecorator* attachSpinEditTrackBar(QSpinBox* spinEdit) {
    auto& list = decoratorList();
    // A spin box attached twice gets two decorators that both watch it; find and detach reach only
    // the first.
    list.push_back(std::make_unique<TSpinEditTrackBarDecorator>(spinEdit));
    return list.back().get();
}

void detachSpinEditTrackBar(QSpinBox* spinEdit) {
    if (!gDecorators) return;
    auto& list = *gDecorators;
    auto it =
        std::find_if(list.begin(), list.end(), [&](const auto& d) { return d->getSpinEdit() == spinEdit; });
    if (it == list.end()) return;
    // Taken out and erased first, the decorator is freed only when this function ends, so its
    // destructor runs on a list that no longer holds it.
    std::unique_ptr<TSpinEditTrackBarDecorator> decorator = std::move(*it);
    list.erase(it);
}

void detachAllSpinEditTrackBars() {
    if (!gDecorators) return;
    // The moved-from list is cleared and stays in place, empty, while the moved decorators are
    // freed.
    auto decorators = std::move(*gDecorators);
    gDecorators->clear();
    decorators.clear();
}

TSpinEditTrackBarDecorator* findSpinEditTrackBar(QSpinBox* spinEdit) {
    if (!gDecorators) return nullptr;
    for (const auto& decorator : *gDecorators)
        if (decorator->getSpinEdit() == spinEdit) return decorator.get();
    return nullptr;
}

bool isSpinEditTrackBarShown(QSpinBox* spinEdit) {
    TSpinEditTrackBarDecorator* decorator = findSpinEditTrackBar(spinEdit);
    return decorator && decorator->isTrackBarVisible();
}

void hideAllSpinEditTrackBars() {
    if (!gDecorators) return;
    // Each decorator's hideTrackBar also stops its timer and detaches its form, even when no
    // pop-up was open.
    for (const auto& decorator : *gDecorators)
        decorator->hideTrackBar();
}

} // namespace qv
