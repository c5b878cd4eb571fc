#pragma once

// Generates a palette from a handful of numbers (grays, hue runs,
// luminosities, saturation, bit depths), previews it, and on OK puts it into
// the project (optionally with a gradient per run) as one undo step.

#include "appframe/ui/suBaseForm.h"
#include "colourui/apGeneratedPaletteChange.h"
#include "colourui/apPaletteGenerator.h"
#include "core/apGlobalDefinitions.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace qv {

class TProject;

class TDlgCreateColorPalette : public TBaseForm {
    Q_OBJECT
public:
    explicit TDlgCreateColorPalette(QWidget* owner = nullptr);
    ~TDlgCreateColorPalette() override;

    TProject* project = nullptr;
    // What OK did with the project.
    TGeneratedPaletteResult result;

    QSpinBox* spinEditNumGraysWanted = nullptr;
    QSpinBox* SpinEditRedBits = nullptr;
    QSpinBox* SpinEditGreenBits = nullptr;
    QSpinBox* SpinEditBlueBits = nullptr;
    QSpinBox* spinEditSaturation = nullptr;
    QSpinBox* spinEditMinLuminosity = nullptr;
    QSpinBox* spinEditMaxLuminosity = nullptr;
    QSpinBox* spinEditLuminositySteps = nullptr;
    QSpinBox* spinEditMinHue = nullptr;
    QSpinBox* spinEditMaxHue = nullptr;
    QSpinBox* SpinEditHueSteps = nullptr;
    QCheckBox* checkBoxPreventDuplicates = nullptr;
    QLabel* labelHueDelta = nullptr;
    QSpinBox* spinEditHueDelta = nullptr;
    QLabel* labelSaturationDelta = nullptr;
    QSpinBox* spinEditSaturationDelta = nullptr;
    QCheckBox* checkBoxAddGradientsToManager = nullptr;
    QLabel* imagePalettePreview = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

    // The generator with the fourteen values of the controls.
    TPaletteGenerator generatorFromControls() const;
    void overallValueChange();
    void OKBtnClick();
    const TRGBTable8& generatedPalette() const { return FRgbTable; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void redrawPreview();

    TRGBTable8 FRgbTable{};
    TGradientRangesArray FGradientRanges{};
    int32_t FNumGradients = 0;
    bool FShown = false;
};

} // namespace qv
