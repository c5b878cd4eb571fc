#pragma once

#include <cstdint>

#include "appframe/ui/suBaseForm.h"

class QLabel;
class QPushButton;
class QSpinBox;

namespace qv {

// Asks for the rows of a sprite sheet of frameCount frames. The layout the
// rows give shows as "<columns> x <rows>", green when the rows divide the
// frames and red when not; OK (or Enter) accepts only rows that divide them.
class TDlgAnimStripLayout : public TBaseForm {
    Q_OBJECT
public:
    static constexpr int32_t kMaxRows = 16384;

    explicit TDlgAnimStripLayout(QWidget* owner = nullptr);

    // In: the proposed rows (shown when within 1 .. kMaxRows, else 1);
    // out: the chosen rows.
    int32_t frameRows = 0;
    // In: the number of frames.
    int32_t frameCount = 0;

    void FormShow();
    void SpinEditRowsChange();
    void OkBtnClick();

    QLabel* LabelInfo = nullptr;
    QSpinBox* SpinEditRows = nullptr;
    QLabel* LabelRows = nullptr;
    QLabel* LabelAnimStripLayout = nullptr;
    QPushButton* OkBtn = nullptr;
    QPushButton* Button2 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace qv
