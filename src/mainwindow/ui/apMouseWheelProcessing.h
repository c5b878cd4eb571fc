#pragma once

#include <QObject>
#include <QPointer>

#include "mainwindow/apMouseWheelProcessing.h"

class QWheelEvent;
class QWidget;

namespace qv {

class TDrawingAreaFrame;
class TMainForm;

// The wheel turn a Qt wheel event carries. Qt on X11 turns Alt+wheel into a
// sideways turn; with Alt held a sideways turn counts as the wheel's own.
TMouseWheelTurn wheelTurnOf(const QWheelEvent& event);

// The widget, or one of its parents below stop, handles the wheel itself:
// scroll areas, spin boxes, sliders and scroll bars, combo boxes, tab bars.
bool handlesWheelItself(const QWidget* widget, const QWidget* stop);

// A drawing area frame as the view the wheel zooms.
class TDrawingAreaZoomView : public IMouseWheelZoomView {
public:
    void setFrame(TDrawingAreaFrame* frame) { FFrame = frame; }
    TDrawingAreaFrame* getFrame() const { return FFrame; }

    int32_t getNextZoomValue(int32_t delta) const override;
    TFloatPoint desktopScreenPosToProject(TPoint screenPos) const override;
    TPoint desktopScreenPosToCanvasPos(TPoint screenPos) const override;
    void setZoomValueAndCenter(int32_t value, const TFloatPoint& center) override;
    void setZoomValueAligned(int32_t value, TPoint alignedCanvasPosition, bool zoomingIn) override;
    TRectangle getVisibleProjectArea() const override;
    bool isOnCanvas(TPoint screenPos) const override;

private:
    TDrawingAreaFrame* FFrame = nullptr;
};

// The main window's two ways into the wheel processing: the work view's
// own wheel turns (always taken), and the window's hook for the turns that
// no control of the window took (not taken over a control that handles the
// wheel itself, nor while the processing refuses them). It also tells the
// processing about modal dialogs and the active drawing area.
class TMainFormMouseWheel : public QObject, public IMouseWheelWindows {
    Q_OBJECT
public:
    TMainFormMouseWheel(TMainForm& form, TDrawingAreaFrame& workView);
    ~TMainFormMouseWheel() override;

    bool isModalDialogOpen() const override;
    IMouseWheelZoomView* getActiveZoomView() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TMainForm& FForm;
    QPointer<TDrawingAreaFrame> FWorkView;
    mutable TDrawingAreaZoomView FZoomView;
};

// Makes the main window's wheel connection; the window owns it.
void installMainFormMouseWheel(TMainForm& form, TDrawingAreaFrame& workView);

} // namespace qv
