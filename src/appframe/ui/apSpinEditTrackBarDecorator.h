#pragma once

// A small horizontal track bar that pops up under (or beside) a spin box when
// it is clicked, so that the value can be dragged. The decorator adds this to
// an existing spin box without changing the window that holds it, and leaves
// no trace on the spin box or the window once it is freed.

#include "appframe/apSpinEditTrackBarDecorator.h"

#include <QFrame>
#include <QPointer>
#include <QSlider>
#include <QSpinBox>

#include <memory>

class QTimer;
class QWidget;

namespace qv {

// The pop-up's track bar: a slider whose position can be set without
// announcing the change.
class TSpinEditTrackBar : public QSlider {
    Q_OBJECT
public:
    explicit TSpinEditTrackBar(QWidget* parent = nullptr);
    void setPositionSilently(int position);
};

class TSpinEditTrackBarDecorator : public QObject {
    Q_OBJECT
public:
    // Watches the spin box's changes, focus loss and mouse presses.
    explicit TSpinEditTrackBarDecorator(QSpinBox* spinEdit);
    // Closes the pop-up and lets go of the spin box and its window.
    ~TSpinEditTrackBarDecorator() override;

    QSpinBox* getSpinEdit() const { return FSpinEdit; }
    TSpinEditTrackbarPosition getTrackBarPosition() const { return FPosition; }
    void setTrackBarPosition(TSpinEditTrackbarPosition position) { FPosition = position; }

    void showTrackBar();
    void hideTrackBar();
    bool trackBarHasFocus() const;
    bool isTrackBarVisible() const;

    // The pop-up while it is open (for tests and the window that holds it).
    QWidget* getTrackBarForm() const { return FTrackBarForm; }
    TSpinEditTrackBar* getTrackBar() const { return FTrackBar; }
    QWidget* getRootForm() const { return FRootForm; }
    QTimer* getHideTimer() const { return FHideTimer.get(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void attachRootForm();
    void detachRootForm();
    void startHideTimer(int intervalMs);
    void spinEditChanged(int value);
    void spinEditExit();
    void spinEditMouseDown();
    void trackBarChanged(int value);
    void trackBarLeft();

    QPointer<QSpinBox> FSpinEdit;
    // The same objects by address, for comparing with objects being destroyed.
    QObject* FSpinEditObject = nullptr;
    QObject* FTrackBarObject = nullptr;
    QPointer<TSpinEditTrackBar> FTrackBar;
    QPointer<QFrame> FBevel;
    QPointer<QWidget> FTrackBarForm;
    QPointer<QWidget> FRootForm;
    bool FSpinEditFocused = false;
    TSpinEditTrackbarPosition FPosition = TSpinEditTrackbarPosition::tpAuto;
    std::unique_ptr<QTimer> FHideTimer;
    QMetaObject::Connection FSpinEditOnChange;
    QMetaObject::Connection FSpinEditDestroyed;
};

namespace apSpinEditTrackBarDecorator {
// The unit's start and end steps: the owning list of every decorator.
void createDecoratorList();
void freeDecoratorList();
} // namespace apSpinEditTrackBarDecorator

// Creates a decorator for the spin box and keeps it in the list.
TSpinEditTrackBarDecorator* attachSpinEditTrackBar(QSpinBox* spinEdit);
// Frees the spin box's decorator (the first one, when there are several).
void detachSpinEditTrackBar(QSpinBox* spinEdit);
void detachAllSpinEditTrackBars();
TSpinEditTrackBarDecorator* findSpinEditTrackBar(QSpinBox* spinEdit);
bool isSpinEditTrackBarShown(QSpinBox* spinEdit);
void hideAllSpinEditTrackBars();

} // namespace qv
