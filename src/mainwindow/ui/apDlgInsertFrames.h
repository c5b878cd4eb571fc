#pragma once

#include "appframe/ui/suBaseForm.h"

class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;
class QSpinBox;

namespace qv {

// How many frames to insert after the active frame of the current project,
// and whether they copy the frame before them. OK is enabled for 1 frame up
// to as many as keep the project below 10,000 frames; the opener inserts.
class TDlgInsertFrames : public TBaseForm {
    Q_OBJECT
public:
    explicit TDlgInsertFrames(QWidget* owner = nullptr);

    // Set by OK: the new frames copy the frame before them.
    bool copyPrevious = false;
    int32_t getFrameCount() const;

    void FrameSpinChange();
    void OKBtnClick();

    QLabel* labelFrames = nullptr;
    QSpinBox* FrameSpin = nullptr;
    QCheckBox* CheckBoxCopy = nullptr;
    QFrame* panelButtons = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace qv
