#pragma once

#include "appframe/ui/suBaseForm.h"

class QFrame;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace qv {

class TFrameRangeAndLayerSelection;
class TProject;

// The delay of a range of frames, entered in milliseconds or frames per
// second; OK sets every frame of the range to it as one undoable step.
class TDlgAnimationSpeed : public TBaseForm {
    Q_OBJECT
public:
    explicit TDlgAnimationSpeed(TProject& project, QWidget* owner = nullptr);

    void SpinEditMsChange();
    void spinEditFpsChange();
    void btnOkClick();

    QRadioButton* radioFps = nullptr;
    QRadioButton* radioMs = nullptr;
    QSpinBox* SpinEditMs = nullptr;
    QSpinBox* spinEditFps = nullptr;
    TFrameRangeAndLayerSelection* frameRangeAndLayerSelection = nullptr;
    QFrame* panelButtons = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    TProject& FProject;
};

} // namespace qv
