/*
 * Runs the project settings dialog: the constructor puts the settings frame above a row of OK and
 * Cancel buttons and freezes the dialog's size. On each show the program itself makes, FormShow
 * copies projectSettings and the mode into the frame and lets it fill its controls. OK has the
 * frame take the controls back, copies the frame's settings out and closes with mrOk. Cancel
 * closes with mrCancel and leaves projectSettings untouched.
 */
#include "mainwindow/ui/prDlgProjectSettings.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "mainwindow/ui/prFrameProjectSettings.h"

namespace qv {

TDlgProjectSettings::TDlgProjectSettings(QWidget* owner)
    : TBaseForm(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("DlgProjectSettings"));
    setWindowTitle(QStringLiteral("Project Settings"));
    setModal(true);
    setBorderStyle(TFormBorderStyle::bsDialog);

    frameProjectSettings = new TFrameProjectSettings(this);
    panelButtons = new QFrame(this);
    panelButtons->setObjectName(QStringLiteral("panelButtons"));
    OkBtn = new QPushButton(QStringLiteral("OK"), panelButtons);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    OkBtn->setAutoDefault(false);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), panelButtons);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setAutoDefault(false);
    auto* buttons = new QHBoxLayout(panelButtons);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addStretch(1);
    buttons->addWidget(OkBtn);
    buttons->addWidget(CancelBtn);

    auto* root = new QVBoxLayout(this);
    root->addWidget(frameProjectSettings, 1);
    root->addWidget(panelButtons);

    connect(OkBtn, &QPushButton::clicked, this, &TDlgProjectSettings::OkBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, [this] { setModalResult(mrCancel); });

    // FormCreate runs only once every child exists. The size comes from the laid-out contents and
    // is then fixed, so the user cannot resize the dialog.
    TBaseForm::FormCreate();
    adjustSize();
    setFixedSize(size());
}

void TDlgProjectSettings::showEvent(QShowEvent* event) {
    TBaseForm::showEvent(event);
    // Spontaneous show events come from the window system, for example when the window is
    // restored. Skipping them means the controls are reloaded only when the program shows the
    // dialog, so edits already made are kept.
    if (!event->spontaneous()) FormShow();
}

void TDlgProjectSettings::FormShow() {
    frameProjectSettings->projectSettings.assign(projectSettings, true);
    frameProjectSettings->defaultSettingsMode = defaultSettingsMode;
    frameProjectSettings->initialize();
}

void TDlgProjectSettings::keyPressEvent(QKeyEvent* event) {
    if (clickOnEnter(event, OkBtn)) return;
    TBaseForm::keyPressEvent(event);
}

void TDlgProjectSettings::OkBtnClick() {
    // The frame must finalize before its copy is read, or values still being typed and unchanged
    // controls would not reach projectSettings.
    frameProjectSettings->finalize();
    projectSettings.assign(frameProjectSettings->projectSettings, true);
    setModalResult(mrOk);
}

} // namespace qv
