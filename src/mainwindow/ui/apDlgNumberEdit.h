#pragma once

#include <cstdint>

#include "appframe/ui/suBaseForm.h"

class QFrame;
class QPushButton;
class QSpinBox;

namespace qv {

// One number within limits the caller sets. A value typed outside them
// disables OK, and then neither OK nor Enter closes the dialog; the arrows
// stay inside the limits.
class TDlgNumberEdit : public TBaseForm {
    Q_OBJECT
public:
    explicit TDlgNumberEdit(QWidget* owner = nullptr);

    void setLimits(int32_t minimum, int32_t maximum);
    int32_t getMinValue() const { return FMinValue; }
    int32_t getMaxValue() const { return FMaxValue; }
    void setValue(int32_t value);
    int32_t getValue() const;

    void FormShow();
    void SpinEditChange();
    void OkBtnClick();

    QSpinBox* SpinEdit = nullptr;
    QFrame* panelButtons = nullptr;
    QPushButton* OkBtn = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    int32_t FMinValue = 0;
    int32_t FMaxValue = 100;
};

} // namespace qv
