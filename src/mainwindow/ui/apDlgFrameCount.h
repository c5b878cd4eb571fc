#pragma once

#include <cstdint>

#include "appframe/ui/suBaseForm.h"

class QPushButton;
class QSpinBox;

namespace qv {

// Asks for a number of frames. OK is enabled only for 1 .. 9,999, and Enter
// presses it only then; the caller sets the count shown first.
class TDlgFrameCount : public TBaseForm {
    Q_OBJECT
public:
    static constexpr int32_t kMinFrameCount = 1;
    static constexpr int32_t kMaxFrameCount = 9999;

    explicit TDlgFrameCount(QWidget* owner = nullptr);

    // The count shown when the dialog opens (the current frame count).
    void setFrameCount(int32_t count);
    // FrameSpin's value; the answer when the result is OK.
    int32_t getFrameCount() const;

    QSpinBox* FrameSpin = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* BitBtn2 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void updateOkButton();
};

} // namespace qv
