/*
 * Implements the export settings panel. The constructor builds the controls. initialize copies the
 * project's frameExportSettings into them and into the frame-range and layer picker, and finalize
 * checks them and writes them back. singleFrameIdx and both allow flags must be set before
 * initialize, which hands them to the picker. check and finalize do nothing until initialize has
 * stored the project.
 */
#include "mainwindow/ui/apFrameFrameExportSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QMessageBox>
#include <QSpinBox>
#include <QVBoxLayout>

#include "appframe/laLanguageManagement.h"
#include "appframe/ui/apUiUtils.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "document/project/prProjectSettings.h"
#include "events/ui/apAppEventQueue.h"
#include "mainwindow/apFrameRangeRules.h"
#include "mainwindow/ui/apFrameRangeAndLayerSelection.h"

namespace qv {

TFrameFrameExportSettings::TFrameFrameExportSettings(QWidget* parent, bool inDialog)
    : QFrame(parent), FInDialog(inDialog) {
    setObjectName(QStringLiteral("FrameFrameExportSettings"));
    comboBoxLayerMerging = new QComboBox(this);
    comboBoxLayerMerging->setObjectName(QStringLiteral("comboBoxLayerMerging"));
    comboBoxLayerMerging->addItem(QStringLiteral("Flatten the layers into one picture"));
    comboBoxLayerMerging->addItem(QStringLiteral("Write one file per layer"));
    CheckBoxFlattenToBackgroundColor = new QCheckBox(QStringLiteral("Flatten to the background color"), this);
    CheckBoxFlattenToBackgroundColor->setObjectName(QStringLiteral("CheckBoxFlattenToBackgroundColor"));
    CheckBoxIncludeEffects = new QCheckBox(QStringLiteral("Include layer effects"), this);
    CheckBoxIncludeEffects->setObjectName(QStringLiteral("CheckBoxIncludeEffects"));
    checkBoxScaleToPixelSize = new QCheckBox(QStringLiteral("Scale to the pixel size"), this);
    checkBoxScaleToPixelSize->setObjectName(QStringLiteral("checkBoxScaleToPixelSize"));
    spinEditZoomScale = new QSpinBox(this);
    spinEditZoomScale->setObjectName(QStringLiteral("spinEditZoomScale"));
    spinEditZoomScale->setRange(1, inDialog ? 600 : 10);
    spinEditZoomScale->setValue(1);
    frameRangeAndLayerSelection = new TFrameRangeAndLayerSelection(this);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Layer files:"), comboBoxLayerMerging);
    form->addRow(QString(), CheckBoxFlattenToBackgroundColor);
    form->addRow(QString(), CheckBoxIncludeEffects);
    form->addRow(QString(), checkBoxScaleToPixelSize);
    form->addRow(QStringLiteral("Scale factor:"), spinEditZoomScale);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(form);
    layout->addWidget(frameRangeAndLayerSelection);
}

void TFrameFrameExportSettings::initialize(TProject& project) {
    FProject = &project;
    const TFrameExportSettings& settings = project.frameExportSettings;
    TFrameRangeAndLayerSelection& picker = *frameRangeAndLayerSelection;
    picker.setLayerSelection(settings.layerSelection);
    picker.allowFrameRangeSelectionChange = allowFrameRangeSelectionChange;
    picker.allowLayerSelectionChange = allowLayerSelectionChange;
    // Without a stored individual range, the picker starts at frames 0 to 0 with automatic range
    // selection on.
    picker.autoSelectRange = true;
    picker.firstFrame = 0;
    picker.lastFrame = 0;
    if (settings.hasIndivdualFrameRange()) {
        picker.firstFrame = settings.firstFrame;
        picker.lastFrame = settings.lastFrame;
        // Embedded, a stored range stands; the dialog lets a range of the
        // whole animation or of one frame give way to the timeline.
        picker.autoSelectRange = FInDialog;
    }
    // A fixed single frame overrides any stored range and locks it. For example, singleFrameIdx 5
    // gives first and last frame 5, no automatic selection and no change by the user.
    if (singleFrameIdx != -1) {
        picker.firstFrame = singleFrameIdx;
        picker.lastFrame = singleFrameIdx;
        picker.autoSelectRange = false;
        picker.allowFrameRangeSelectionChange = false;
    }
    // Called only after every picker field above is set, so it starts from these values.
    picker.initialize(project);

    // Index 0 is the flatten entry and 1 is one file per layer, in the order the constructor added
    // them.
    comboBoxLayerMerging->setCurrentIndex(settings.flattenLayers ? 0 : 1);
    setCheckBoxCheckedSilently(CheckBoxFlattenToBackgroundColor, settings.flattenToBackgroundColor);
    setCheckBoxCheckedSilently(CheckBoxIncludeEffects, settings.includeEffects);
    setCheckBoxCheckedSilently(checkBoxScaleToPixelSize, settings.scalePixelSize);
    setSpinEditValueSilently(spinEditZoomScale, settings.zoomValue);
    // Without a background there is no colour to flatten to.
    const bool background =
        project.getLayerStack().backGroundMode != TLayerBackgroundMode::lbmTransparencyPattern;
    if (!background) setCheckBoxCheckedSilently(CheckBoxFlattenToBackgroundColor, false);
    CheckBoxFlattenToBackgroundColor->setEnabled(background);
}

std::string TFrameFrameExportSettings::check() const {
    // Before initialize there is no project, so there is nothing to check and no error.
    if (!FProject) return {};
    return TFrameRangeRules::checkExportCombination(*FProject, comboBoxLayerMerging->currentIndex() == 0,
                                                    CheckBoxIncludeEffects->isChecked());
}

bool TFrameFrameExportSettings::finalize() {
    // Without a project nothing is stored, and false is returned without any message.
    if (!FProject) return false;
    const std::string error = check();
    if (!error.empty()) {
        QMessageBox::critical(this, messageBoxTitle(), QString::fromStdString(error));
        return false;
    }
    TFrameExportSettings& settings = FProject->frameExportSettings;
    TFrameRangeAndLayerSelection& picker = *frameRangeAndLayerSelection;
    // The picker's own finalize runs before its frames and layer selection are read.
    picker.finalize();
    // The range is stored only when the user could change it and no single frame was fixed.
    // Otherwise the project's stored range stays as it was. storeRange also gets the project's
    // frame count.
    if (allowFrameRangeSelectionChange && singleFrameIdx == -1)
        TFrameRangeRules::storeRange(settings, {picker.firstFrame, picker.lastFrame},
                                     FProject->getFrameCount());
    settings.layerSelection = picker.GetlayerSelection();
    // The inverse of the index mapping in initialize.
    settings.flattenLayers = comboBoxLayerMerging->currentIndex() == 0;
    settings.flattenToBackgroundColor = CheckBoxFlattenToBackgroundColor->isChecked();
    settings.includeEffects = CheckBoxIncludeEffects->isChecked();
    settings.scalePixelSize = checkBoxScaleToPixelSize->isChecked();
    settings.zoomValue = spinEditZoomScale->value();
    return true;
}

} // namespace qv
