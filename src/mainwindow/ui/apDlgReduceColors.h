#pragma once

#include <cstdint>

#include "appframe/ui/suBaseForm.h"
#include "mainwindow/apColorReductionChoice.h"

class QCheckBox;
class QFrame;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace qv {

class TFrameRangeAndLayerSelection;
class TProject;

// Asks how the frames of a project are brought onto a palette: keep the
// current palette, one optimised palette for the chosen frames, or one per
// frame, with an optional colour count, dithering, and the frames and layers
// concerned. It only collects the choices; the caller reduces the colours.
// The choices of the last OK are restored when it opens (a control the
// caller disabled keeps the caller's value).
class TDlgReduceColors : public TBaseForm {
    Q_OBJECT
public:
    explicit TDlgReduceColors(QWidget* owner, TProject& project);

    TFrameLayerSelection layerSelection = TFrameLayerSelection::flsAll;
    bool allowLayerSelectionChange = true;
    bool allowFrameRangeChange = true;
    bool allowIndividualPalettes = true;
    int32_t firstFrame = 0;
    int32_t lastFrame = 0;
    int32_t numColorsToReduceTo = -1;
    bool dither = false;
    TColorPaletteSelectionMode colorPaletteSelectionMode = TColorPaletteSelectionMode::cpsCurrent;

    // Fields to and from the shared choice record.
    void takeChoice(const TColorReductionChoice& choice);
    TColorReductionChoice choice() const;

    TFrameRangeAndLayerSelection* frameRangeAndLayerSelection = nullptr;
    QFrame* panelControls = nullptr;
    QRadioButton* radioCurrentPalette = nullptr;
    QRadioButton* radioOptimizedSinglePalette = nullptr;
    QRadioButton* radioOptimizedIndividualPalettes = nullptr;
    QCheckBox* checkBoxReduceColors = nullptr;
    QSpinBox* spinEditMaxColors = nullptr;
    QCheckBox* checkBoxDither = nullptr;
    QPushButton* OkBtn = nullptr;
    QPushButton* btnCancel = nullptr;

    void FormShow();
    void updateEnabling();
    void OkBtnClick();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    TProject& FProject;
};

// Installs the dialog as the one askColorReductionChoice shows.
void installColorReductionDialog(QWidget* owner);

} // namespace qv
