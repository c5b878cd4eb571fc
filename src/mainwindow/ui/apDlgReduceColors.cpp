/*
 * Implements the modal dialog that collects a colour reduction choice: the palette mode, a maximum
 * colour count, dithering, and an optional frame range and layer selection. takeChoice loads the
 * caller's values into plain fields. On each programmatic show, FormShow turns those fields into
 * control states and then applies the last stored settings. OkBtnClick stores the settings, reads
 * the controls back into the fields, and choice returns them. installColorReductionDialog
 * registers a callback that runs this sequence and changes the caller's choice only on OK.
 */
#include "mainwindow/ui/apDlgReduceColors.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QVBoxLayout>

#include "appframe/ui/apUiUtils.h"
#include "core/apLogging.h"
#include "document/project/prProject.h"
#include "mainwindow/ui/apFrameRangeAndLayerSelection.h"

namespace qv {

// The project is held by reference, so it must outlive the dialog; FormShow reads tile mapping and
// frame data from it.
TDlgReduceColors::TDlgReduceColors(QWidget* owner, TProject& project) : TBaseForm(owner), FProject(project) {
    setObjectName(QStringLiteral("DlgReduceColors"));
    setWindowTitle(tr("Redefine colours"));
    setBorderStyle(TFormBorderStyle::bsDialog);
    auto* top = new QVBoxLayout(this);
    frameRangeAndLayerSelection = new TFrameRangeAndLayerSelection(this);
    frameRangeAndLayerSelection->setObjectName(QStringLiteral("frameRangeAndLayerSelection"));
    top->addWidget(frameRangeAndLayerSelection);
    panelControls = new QFrame(this);
    panelControls->setObjectName(QStringLiteral("panelControls"));
    auto* panel = new QVBoxLayout(panelControls);
    radioCurrentPalette = new QRadioButton(tr("Keep the current palette"), panelControls);
    radioCurrentPalette->setObjectName(QStringLiteral("radioCurrentPalette"));
    radioCurrentPalette->setChecked(true);
    radioOptimizedSinglePalette = new QRadioButton(tr("One optimised palette for all frames"), panelControls);
    radioOptimizedSinglePalette->setObjectName(QStringLiteral("radioOptimizedSinglePalette"));
    radioOptimizedIndividualPalettes =
        new QRadioButton(tr("An optimised palette for each frame"), panelControls);
    radioOptimizedIndividualPalettes->setObjectName(QStringLiteral("radioOptimizedIndividualPalettes"));
    panel->addWidget(radioCurrentPalette);
    panel->addWidget(radioOptimizedSinglePalette);
    panel->addWidget(radioOptimizedIndividualPalettes);
    auto* countRow = new QHBoxLayout;
    checkBoxReduceColors = new QCheckBox(tr("Reduce to"), panelControls);
    checkBoxReduceColors->setObjectName(QStringLiteral("checkBoxReduceColors"));
    // Starts disabled; updateEnabling enables it only while one of the optimised palette modes is
    // chosen.
    checkBoxReduceColors->setEnabled(false);
    spinEditMaxColors = new QSpinBox(panelControls);
    spinEditMaxColors->setObjectName(QStringLiteral("spinEditMaxColors"));
    // The count is limited to 2 to 255 and starts at 128. A numColorsToReduceTo of -1 means no
    // reduction.
    spinEditMaxColors->setRange(2, 255);
    spinEditMaxColors->setValue(128);
    countRow->addWidget(checkBoxReduceColors);
    countRow->addWidget(spinEditMaxColors);
    countRow->addStretch();
    panel->addLayout(countRow);
    checkBoxDither = new QCheckBox(tr("Dither"), panelControls);
    checkBoxDither->setObjectName(QStringLiteral("checkBoxDither"));
    checkBoxDither->setChecked(true);
    panel->addWidget(checkBoxDither);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    OkBtn = new QPushButton(tr("OK"), panelControls);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    OkBtn->setDefault(true);
    btnCancel = new QPushButton(tr("Cancel"), panelControls);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAutoDefault(false);
    buttons->addWidget(OkBtn);
    buttons->addWidget(btnCancel);
    panel->addLayout(buttons);
    top->addWidget(panelControls);
    // toggled fires both for the radio that is unchecked and for the one that is checked;
    // updateEnabling reads the current state each time, so the extra call is harmless.
    for (QRadioButton* radio :
         {radioCurrentPalette, radioOptimizedSinglePalette, radioOptimizedIndividualPalettes})
        connect(radio, &QRadioButton::toggled, this, [this] { updateEnabling(); });
    connect(OkBtn, &QPushButton::clicked, this, [this] { OkBtnClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { setModalResult(mrCancel); });
    FormCreate();
}

// Must be called before the dialog is shown, because FormShow builds the controls from these
// fields.
void TDlgReduceColors::takeChoice(const TColorReductionChoice& c) {
    layerSelection = c.layerSelection;
    allowLayerSelectionChange = c.allowLayerSelectionChange;
    allowFrameRangeChange = c.allowFrameRangeChange;
    allowIndividualPalettes = c.allowIndividualPalettes;
    firstFrame = c.firstFrame;
    lastFrame = c.lastFrame;
    numColorsToReduceTo = c.numColorsToReduceTo;
    dither = c.dither;
    colorPaletteSelectionMode = c.colorPaletteSelectionMode;
}

TColorReductionChoice TDlgReduceColors::choice() const {
    TColorReductionChoice c;
    c.layerSelection = layerSelection;
    c.allowLayerSelectionChange = allowLayerSelectionChange;
    c.allowFrameRangeChange = allowFrameRangeChange;
    c.allowIndividualPalettes = allowIndividualPalettes;
    c.firstFrame = firstFrame;
    c.lastFrame = lastFrame;
    c.numColorsToReduceTo = numColorsToReduceTo;
    c.dither = dither;
    c.colorPaletteSelectionMode = colorPaletteSelectionMode;
    return c;
}

// FormShow runs before the base handler and only on programmatic shows. There is no first-show
// flag here, so showing the dialog again reruns it.
void TDlgReduceColors::showEvent(QShowEvent* event) {
    if (!event->spontaneous()) FormShow();
    TBaseForm::showEvent(event);
}

void TDlgReduceColors::FormShow() {
    radioOptimizedIndividualPalettes->setEnabled(allowIndividualPalettes);
    switch (colorPaletteSelectionMode) {
    case TColorPaletteSelectionMode::cpsCurrent:
        radioCurrentPalette->setChecked(true);
        break;
    case TColorPaletteSelectionMode::cpsSingleOptimized:
        radioOptimizedSinglePalette->setChecked(true);
        break;
    // If individual palettes are requested but not allowed, the single optimised palette is chosen
    // instead.
    case TColorPaletteSelectionMode::cpsIndividualOptimized:
        (allowIndividualPalettes ? radioOptimizedIndividualPalettes : radioOptimizedSinglePalette)
            ->setChecked(true);
        break;
    }
    updateEnabling();
    // The last confirmed choice wins over the caller's mode; a control the
    // caller disabled is not restored.
    try {
        loadFromRegistry("");
    } catch (const std::exception& error) {
        // On a read failure the modes set from the caller's choice stay in effect and the problem
        // is only logged.
        log(std::string("colour reduction settings not read: ") + error.what(), true);
    }
    // The enabling is recomputed because the loaded settings may have changed which radio is
    // checked.
    updateEnabling();
    // With tile mapping, dithering is forced off and disabled, which also overrides any stored
    // setting; OkBtnClick then reports dither as false.
    if (FProject.isTileMappingEnabled()) {
        checkBoxDither->setChecked(false);
        checkBoxDither->setEnabled(false);
    }
    // Any value other than -1 ticks the checkbox. QSpinBox clamps the value, so 300 shows as 255
    // and 1 shows as 2.
    if (numColorsToReduceTo != -1) {
        checkBoxReduceColors->setChecked(true);
        spinEditMaxColors->setValue(numColorsToReduceTo);
    }
    TFrameRangeAndLayerSelection& picker = *frameRangeAndLayerSelection;
    // A firstFrame of 0 means no range was given. A non-zero value fixes the picker to that range
    // and turns automatic range selection off.
    if (firstFrame != 0) {
        picker.firstFrame = firstFrame;
        picker.lastFrame = lastFrame;
        picker.autoSelectRange = false;
    }
    if (allowFrameRangeChange) {
        if (firstFrame == 0) picker.autoSelectRange = true;
        picker.setLayerSelection(layerSelection);
        picker.allowLayerSelectionChange = allowLayerSelectionChange;
        picker.initialize(FProject);
        picker.setVisible(true);
        picker.setFocus();
    } else {
        picker.setVisible(false);
    }
    // The picker can be hidden or shown above, so the dialog is resized to fit.
    adjustSize();
}

void TDlgReduceColors::updateEnabling() {
    const bool optimised =
        radioOptimizedSinglePalette->isChecked() || radioOptimizedIndividualPalettes->isChecked();
    checkBoxReduceColors->setEnabled(optimised);
    spinEditMaxColors->setEnabled(optimised);
}

void TDlgReduceColors::OkBtnClick() {
    // A settings file that cannot be written is reported there, once.
    storeToRegistry("");
    // The picker is finalized before its frames and layers are read, so the values it returns are
    // the ones just confirmed.
    if (frameRangeAndLayerSelection->isVisible() || allowFrameRangeChange) {
        frameRangeAndLayerSelection->finalize();
        firstFrame = frameRangeAndLayerSelection->firstFrame;
        lastFrame = frameRangeAndLayerSelection->lastFrame;
        layerSelection = frameRangeAndLayerSelection->GetlayerSelection();
    }
    // If neither of the first two radios is checked, the mode falls to individual palettes.
    if (radioCurrentPalette->isChecked())
        colorPaletteSelectionMode = TColorPaletteSelectionMode::cpsCurrent;
    else if (radioOptimizedSinglePalette->isChecked())
        colorPaletteSelectionMode = TColorPaletteSelectionMode::cpsSingleOptimized;
    else
        colorPaletteSelectionMode = TColorPaletteSelectionMode::cpsIndividualOptimized;
    // A checked but disabled box gives false; for example, under tile mapping dither is always
    // false.
    dither = checkBoxDither->isChecked() && checkBoxDither->isEnabled();
    numColorsToReduceTo = checkBoxReduceColors->isChecked() ? spinEditMaxColors->value() : -1;
    setModalResult(mrOk);
}

void TDlgReduceColors::keyPressEvent(QKeyEvent* event) {
    // When clickOnEnter handles the key, the event is consumed and does not reach the base class.
    if (clickOnEnter(event, OkBtn)) return;
    TBaseForm::keyPressEvent(event);
}

// The registered callback captures the owner pointer, so the owner must outlive the registration.
// On Cancel it returns false and leaves the caller's choice as it was.
void installColorReductionDialog(QWidget* owner) {
    setColorReductionDialog([owner](TProject& project, TColorReductionChoice& choice) {
        TDlgReduceColors dialog(owner, project);
        dialog.takeChoice(choice);
        if (dialog.showModal() != mrOk) return false;
        choice = dialog.choice();
        return true;
    });
}

} // namespace qv
