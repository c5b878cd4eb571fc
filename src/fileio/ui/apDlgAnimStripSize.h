#pragma once

#include <cstdint>

#include "appframe/ui/suBaseForm.h"

class QLabel;
class QPushButton;
class QSpinBox;

namespace qv {

// Asks for the grid of a sprite sheet picture that comes without a side
// file: columns and rows, or the frame width and height, each pair
// following the other. A grid that does not divide the picture into whole
// cells shows the error label, and OK (or Enter) refuses it.
class TDlgAnimStripSize : public TBaseForm {
    Q_OBJECT
public:
    static constexpr int32_t kMaxValue = 16384;

    explicit TDlgAnimStripSize(QWidget* owner = nullptr);

    // In: the size of the sheet picture.
    int32_t animStripWidth = 0;
    int32_t animStripHeight = 0;
    // Out: the chosen cell size.
    int32_t frameWidth = 0;
    int32_t frameHeight = 0;

    void FormShow();
    void layoutChanged();
    void frameSizeChanged();
    void checkLayout();
    void OkBtnClick();
    bool isLayoutValid() const { return FValid; }

    QLabel* LabelInfo = nullptr;
    QLabel* LabelAnimStripSize = nullptr;
    QSpinBox* SpinEditColumns = nullptr;
    QSpinBox* SpinEditRows = nullptr;
    QSpinBox* SpinEditFrameWidth = nullptr;
    QSpinBox* SpinEditFrameHeight = nullptr;
    QLabel* lblNumFrames = nullptr;
    QLabel* labelError = nullptr;
    QPushButton* OkBtn = nullptr;
    QPushButton* Button2 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void setQuietly(QSpinBox* spin, int32_t value);
    bool FValid = false;
};

} // namespace qv
