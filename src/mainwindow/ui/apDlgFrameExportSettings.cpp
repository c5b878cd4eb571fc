/*
 * A dialog that wraps TFrameFrameExportSettings with OK and Cancel. The caller sets project and
 * the frame and permission fields. On each show started by the program, FormShow hands these
 * fields to the frame and initializes it from the project. OK asks the frame to finalize and
 * closes with mrOk only when that succeeds. execute builds the dialog on the stack for one project
 * and reports whether OK ended it.
 */
#include "mainwindow/ui/apDlgFrameExportSettings.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "mainwindow/ui/apFrameFrameExportSettings.h"

namespace qv {

TDlgFrameExportSettings::TDlgFrameExportSettings(QWidget* owner) : TBaseForm(owner) {
    setObjectName(QStringLiteral("DlgFrameExportSettings"));
    setWindowTitle(QStringLiteral("Export Settings"));
    setBorderStyle(TFormBorderStyle::bsDialog);
    frameExportSettings = new TFrameFrameExportSettings(this, true);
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
    layout->addWidget(frameExportSettings);
    layout->addLayout(buttons);
    connect(OkBtn, &QPushButton::clicked, this, [this] { OkBtnClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { setModalResult(mrCancel); });
    FormCreate();
}

void TDlgFrameExportSettings::FormShow() {
    // Without a project the frame is left uninitialized, and OK then never closes the dialog.
    if (!project) return;
    frameExportSettings->singleFrameIdx = singleFrameIdx;
    frameExportSettings->allowFrameRangeSelectionChange = allowFrameRangeSelectionChange;
    frameExportSettings->allowLayerSelectionChange = allowLayerSelectionChange;
    frameExportSettings->initialize(*project);
}

void TDlgFrameExportSettings::OkBtnClick() {
    // A combination that cannot be exported keeps the dialog open.
    if (!project || !frameExportSettings->finalize()) return;
    setModalResult(mrOk);
}

void TDlgFrameExportSettings::showEvent(QShowEvent* event) {
    // A spontaneous show, from the window system, does not reinitialize the frame and so keeps the
    // user's changes.
    if (!event->spontaneous()) FormShow();
    TBaseForm::showEvent(event);
}

void TDlgFrameExportSettings::keyPressEvent(QKeyEvent* event) {
    if (clickOnEnter(event, OkBtn)) return;
    TBaseForm::keyPressEvent(event);
}

// Sets only project and singleFrameIdx; both allow flags keep their default of true.
bool TDlgFrameExportSettings::execute(TProject& project, int32_t singleFrameIdx, QWidget* owner) {
    TDlgFrameExportSettings dialog(owner);
    dialog.project = &project;
    dialog.singleFrameIdx = singleFrameIdx;
    return dialog.showModal() == mrOk;
}

} // namespace qv
