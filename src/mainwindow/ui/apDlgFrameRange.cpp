/*
 * Asks for a frame range and a layer selection through an embedded TFrameRangeAndLayerSelection.
 * The caller sets the public fields. preparePicker copies them into the picker and initializes it
 * from the project, and OkBtnClick finalizes the picker and copies firstFrame, lastFrame and
 * layerSelection back. ShowModal skips the dialog when there is nothing to choose and returns mrOk
 * with the picker's answer. With a registryClassifier, remembered values are loaded on show and
 * stored on OK.
 */
#include "mainwindow/ui/apDlgFrameRange.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "mainwindow/ui/apFrameRangeAndLayerSelection.h"

namespace qv {

TDlgFrameRange::TDlgFrameRange(QWidget* owner, TProject* forProject)
    : TBaseForm(owner), project(forProject ? forProject : getCurrentProject()) {
    setObjectName(QStringLiteral("DlgFrameRange"));
    setWindowTitle(QStringLiteral("Frame Range"));
    setBorderStyle(TFormBorderStyle::bsDialog);
    frameRangeAndLayerSelection = new TFrameRangeAndLayerSelection(this);
    OkBtn = new QPushButton(QStringLiteral("OK"), this);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    OkBtn->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OkBtn);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(frameRangeAndLayerSelection);
    layout->addLayout(buttons);
    connect(OkBtn, &QPushButton::clicked, this, [this] { OkBtnClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { setModalResult(mrCancel); });
    FormCreate();
}

// There is nothing to choose when the project has one frame and either layers cannot be changed or
// there is only one layer. Example: one frame, three layers and changes allowed means the dialog
// is shown.
bool TDlgFrameRange::answersWithoutShowing() const {
    if (!project || project->getFrameCount() != 1) return false;
    return !allowLayerSelectionChange || project->getLayerStack().getCount() == 1;
}

int TDlgFrameRange::ShowModal() {
    if (!project) return mrCancel;
    if (answersWithoutShowing()) {
        // As if OK had been pressed on what the dialog would have shown.
        preparePicker();
        frameRangeAndLayerSelection->finalize();
        firstFrame = frameRangeAndLayerSelection->firstFrame;
        lastFrame = frameRangeAndLayerSelection->lastFrame;
        layerSelection = frameRangeAndLayerSelection->GetlayerSelection();
        return mrOk;
    }
    return showModal();
}

void TDlgFrameRange::preparePicker() {
    TFrameRangeAndLayerSelection& picker = *frameRangeAndLayerSelection;
    // firstFrame 0 means the caller gave no range: the picker starts at 0 and picks its own range
    // when autoSelectRange is set. A given range is taken as it is, with auto selection off.
    if (firstFrame != 0) {
        picker.firstFrame = firstFrame;
        picker.lastFrame = lastFrame;
        picker.autoSelectRange = false;
    } else {
        picker.firstFrame = 0;
        picker.lastFrame = 0;
        picker.autoSelectRange = autoSelectRange;
    }
    // flsUndefined leaves the picker's own layer choice in place.
    if (layerSelection != TFrameLayerSelection::flsUndefined) picker.setLayerSelection(layerSelection);
    picker.allowLayerSelectionChange = allowLayerSelectionChange;
    picker.allowFrameRangeSelectionChange = allowFrameRangeSelectionChange;
    picker.preferCurrentFrame = preferCurrentFrame;
    picker.initialize(*project);
}

void TDlgFrameRange::FormShow() {
    if (!project) return;
    // Remembered values first: what the caller gives stands over them.
    if (!registryClassifier.empty()) loadFromRegistry(registryClassifier);
    preparePicker();
}

void TDlgFrameRange::OkBtnClick() {
    frameRangeAndLayerSelection->finalize();
    firstFrame = frameRangeAndLayerSelection->firstFrame;
    lastFrame = frameRangeAndLayerSelection->lastFrame;
    layerSelection = frameRangeAndLayerSelection->GetlayerSelection();
    if (!registryClassifier.empty()) storeToRegistry(registryClassifier);
    setModalResult(mrOk);
}

void TDlgFrameRange::showEvent(QShowEvent* event) {
    // A spontaneous show, from the window system, does not run FormShow again, so the user's
    // choices are not reset.
    if (!event->spontaneous()) FormShow();
    TBaseForm::showEvent(event);
}

void TDlgFrameRange::keyPressEvent(QKeyEvent* event) {
    if (clickOnEnter(event, OkBtn)) return;
    TBaseForm::keyPressEvent(event);
}

} // namespace qv
