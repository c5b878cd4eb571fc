/*
 * Builds a fixed-size modal form that asks how many frames to insert and whether they copy the
 * frame before them. The spin box value and the current project's frame count feed one check,
 * isInsertFrameCountAllowed, which enables or disables OK. That check runs on every value change,
 * on each show the program itself makes, and again on OK after the typed text is taken in, so mrOk
 * is only set for a count that passes. The checkbox is read into copyPrevious only on OK; the
 * opener reads getFrameCount and copyPrevious afterwards and does the inserting.
 */
#include "mainwindow/ui/apDlgInsertFrames.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "document/project/prProject.h"
#include "mainwindow/apResizeProjectSizes.h"

namespace qv {

TDlgInsertFrames::TDlgInsertFrames(QWidget* owner)
    : TBaseForm(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("DlgInsertFrames"));
    setWindowTitle(QStringLiteral("Insert Frames"));
    setModal(true);
    setBorderStyle(TFormBorderStyle::bsDialog);

    labelFrames = new QLabel(QStringLiteral("Number of frames:"), this);
    labelFrames->setObjectName(QStringLiteral("labelFrames"));
    // The field itself allows more than the project can take: OK tells.
    FrameSpin = new QSpinBox(this);
    FrameSpin->setObjectName(QStringLiteral("FrameSpin"));
    FrameSpin->setRange(0, 99999);
    FrameSpin->setValue(1);
    FrameSpin->setMinimumWidth(90);
    labelFrames->setBuddy(FrameSpin);
    CheckBoxCopy = new QCheckBox(QStringLiteral("Create copies of the previous frame"), this);
    CheckBoxCopy->setObjectName(QStringLiteral("CheckBoxCopy"));

    panelButtons = new QFrame(this);
    panelButtons->setObjectName(QStringLiteral("panelButtons"));
    OKBtn = new QPushButton(QStringLiteral("OK"), panelButtons);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    // Neither button turns into the default when it gets focus; Enter reaches keyPressEvent
    // instead.
    OKBtn->setAutoDefault(false);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), panelButtons);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setAutoDefault(false);
    auto* buttons = new QHBoxLayout(panelButtons);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addStretch(1);
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);

    auto* values = new QGridLayout();
    values->addWidget(labelFrames, 0, 0);
    values->addWidget(FrameSpin, 0, 1);
    values->addWidget(CheckBoxCopy, 1, 0, 1, 2);
    // The empty third column takes the spare width, so the label and the spin box keep their
    // natural widths.
    values->setColumnStretch(2, 1);
    auto* root = new QVBoxLayout(this);
    root->addLayout(values);
    root->addStretch(1);
    root->addWidget(panelButtons);

    connect(FrameSpin, &QSpinBox::valueChanged, this, &TDlgInsertFrames::FrameSpinChange);
    connect(OKBtn, &QPushButton::clicked, this, &TDlgInsertFrames::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, [this] { setModalResult(mrCancel); });

    // The size is fixed only after FormCreate and adjustSize, so it matches the finished layout.
    TBaseForm::FormCreate();
    adjustSize();
    setFixedSize(size());
}

int32_t TDlgInsertFrames::getFrameCount() const {
    return FrameSpin->value();
}

void TDlgInsertFrames::showEvent(QShowEvent* event) {
    TBaseForm::showEvent(event);
    // Shows that come from the window system, such as a restore after minimising, leave the focus
    // and text selection as the user left them.
    if (event->spontaneous()) return;
    FrameSpinChange();
    FrameSpin->setFocus();
    FrameSpin->selectAll();
}

void TDlgInsertFrames::FrameSpinChange() {
    // With no current project the check cannot run, so OK stays disabled.
    const TProject* project = getCurrentProject();
    OKBtn->setEnabled(project != nullptr &&
                      isInsertFrameCountAllowed(FrameSpin->value(), project->getFrameCount()));
}

void TDlgInsertFrames::keyPressEvent(QKeyEvent* event) {
    if (clickOnEnter(event, OKBtn)) return;
    TBaseForm::keyPressEvent(event);
}

void TDlgInsertFrames::OKBtnClick() {
    // Takes in text typed but not yet turned into a value, so the check below sees the same number
    // the opener will read.
    FrameSpin->interpretText();
    FrameSpinChange();
    // A count the check refuses leaves the dialog open with OK disabled.
    if (!OKBtn->isEnabled()) return;
    copyPrevious = CheckBoxCopy->isChecked();
    setModalResult(mrOk);
}

} // namespace qv
