#pragma once

#include "appframe/ui/suBaseForm.h"

class QCheckBox;
class QPushButton;
class QSpinBox;
class QToolButton;

namespace qv {

class TBitmapBrush;
class TProject;

// How the current animated brush plays while the user draws (direction,
// step, the frame shown, rewinding after drawing) and how many frames the
// brush pick-up tools grab for a new animated brush.
class TDlgAnimBrushSettings : public TBaseForm {
    Q_OBJECT
public:
    // project gives the frame count a double click on the frames-to-grab
    // edit takes; it may be null.
    TDlgAnimBrushSettings(TBitmapBrush& brush, TProject* project, QWidget* owner = nullptr);

    // Whether the values may be taken: frames to grab within what the pick-up
    // keeps, a step of 1 .. 9,999 and a frame of the brush.
    static bool isValid(int32_t framesToGrab, int32_t step, int32_t currentFrame, int32_t brushFrames);

    void OKBtnClick();

    QToolButton* BackwardBtn = nullptr;
    QToolButton* StopBtn = nullptr;
    QToolButton* ForwardBtn = nullptr;
    QToolButton* PingPongBtn = nullptr;
    QToolButton* btnRandomPlayback = nullptr;
    QSpinBox* FrameSpin = nullptr;
    QSpinBox* AnimStepSpin = nullptr;
    QSpinBox* CurrentFrameSpin = nullptr;
    QCheckBox* CheckBoxRewind = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* Button2 = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void updateOkButton();

    TBitmapBrush& FBrush;
    TProject* FProject;
};

} // namespace qv
