#pragma once

#include "appframe/apSystemPresets.h"
#include "appframe/ui/suBaseForm.h"

class QCheckBox;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace qv {

// Asks how a true-colour picture becomes an indexed one: colour count,
// optimised or current palette, nearest colour or error diffusion, and
// whether alpha data is imported. It edits the presets it is given; OK with
// a colour count outside 2..256 keeps the dialog open.
class TDlgColorQuantization : public TBaseForm {
    Q_OBJECT
public:
    explicit TDlgColorQuantization(QWidget* owner = nullptr);
    ~TDlgColorQuantization() override;

    TColorQuantizationPresets presets;
    bool showAlphaImportSetting = true;

    QSpinBox* ReduceColSpin = nullptr;
    QRadioButton* OptimizedPalette = nullptr;
    QRadioButton* CustomPalette = nullptr;
    QRadioButton* NearestColor = nullptr;
    QRadioButton* ErrorDiffusion = nullptr;
    QCheckBox* checkBoxImportAlphaData = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

    void FormShow();
    void btnOkClick();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace qv
