/*
 * Builds the modal dialog that asks how modified projects are saved at close, and turns the
 * checked radio button into saveProjectOption. The constructor lays out the three buttons, wires
 * OK to OKBtnClick and Cancel to an mrCancel result, fixes the size and then calls
 * loadFromRegistry. OKBtnClick maps the checked button to an option, calls storeToRegistry and
 * ends the dialog with mrOk. showEvent places the dialog and focuses OK only when the program
 * itself shows it, and Enter clicks OK through clickOnEnter.
 */
#include "mainwindow/ui/apDlgSaveAllOptions.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "appframe/laLanguageManagement.h"

namespace qv {

namespace {

// Converts the text getText returns for a language key into the QString the widgets take.
QString textOf(const char* key) {
    return QString::fromStdString(getText(key));
}

} // namespace

TDlgSaveAllOptions::TDlgSaveAllOptions(QWidget* owner)
    : TBaseForm(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("DlgSaveAllOptions"));
    setWindowTitle(QStringLiteral("Save Modified Projects"));
    setModal(true);
    setBorderStyle(TFormBorderStyle::bsDialog);

    auto* question = new QLabel(textOf("STRING_CONST.dlgSaveAllOptions.question"), this);
    question->setObjectName(QStringLiteral("labelQuestion"));
    question->setWordWrap(true);
    rbCreateProject = new QRadioButton(textOf("STRING_CONST.dlgSaveAllOptions.createProject"), this);
    rbCreateProject->setObjectName(QStringLiteral("rbCreateProject"));
    // One button is checked before any stored state is loaded, so the group never starts with all
    // three unchecked.
    rbCreateProject->setChecked(true);
    rbCreateProjectIfNeeded =
        new QRadioButton(textOf("STRING_CONST.dlgSaveAllOptions.createProjectIfNeeded"), this);
    rbCreateProjectIfNeeded->setObjectName(QStringLiteral("rbCreateProjectIfNeeded"));
    rbNoProjects = new QRadioButton(textOf("STRING_CONST.dlgSaveAllOptions.noProjects"), this);
    rbNoProjects->setObjectName(QStringLiteral("rbNoProjects"));
    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    BitBtn2 = new QPushButton(QStringLiteral("Cancel"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));

    auto* bevel = new QFrame(this);
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    buttons->addWidget(OKBtn);
    buttons->addWidget(BitBtn2);
    auto* root = new QVBoxLayout(this);
    root->addWidget(question);
    root->addSpacing(6);
    root->addWidget(rbCreateProject);
    root->addWidget(rbCreateProjectIfNeeded);
    root->addWidget(rbNoProjects);
    root->addStretch(1);
    root->addWidget(bevel);
    root->addLayout(buttons);

    connect(OKBtn, &QPushButton::clicked, this, &TDlgSaveAllOptions::OKBtnClick);
    // Cancel only sets the result, so saveProjectOption keeps whatever value it had.
    connect(BitBtn2, &QPushButton::clicked, this, [this] { setModalResult(mrCancel); });

    TBaseForm::FormCreate();
    resize(420, 190);
    // Locks the dialog at the 420 by 190 size just set, so the user cannot resize it.
    setFixedSize(size());
    // Runs last, after every widget exists and carries its object name.
    loadFromRegistry("");
}

void TDlgSaveAllOptions::showEvent(QShowEvent* event) {
    TBaseForm::showEvent(event);
    // A spontaneous show comes from the window system, for example when a minimized window is
    // restored. Only the program's own show moves the dialog and focuses OK, so a restore does not
    // undo where the user put it.
    if (event->spontaneous()) return;
    const TPoint position = getDefaultPosition();
    move(position.x, position.y);
    OKBtn->setFocus();
}

void TDlgSaveAllOptions::keyPressEvent(QKeyEvent* event) {
    // When clickOnEnter returns true it has handled the key. Every other key goes to the base
    // form.
    if (clickOnEnter(event, OKBtn)) return;
    TBaseForm::keyPressEvent(event);
}

void TDlgSaveAllOptions::OKBtnClick() {
    // The later options are tested first. When neither is checked, the first option is taken.
    if (rbCreateProjectIfNeeded->isChecked())
        saveProjectOption = TSaveProjectOption::spCreateProjectIfNeeded;
    else if (rbNoProjects->isChecked())
        saveProjectOption = TSaveProjectOption::spNoProjects;
    else
        saveProjectOption = TSaveProjectOption::spCreateProject;
    // The choice is stored before setModalResult ends the dialog.
    storeToRegistry("");
    setModalResult(mrOk);
}

} // namespace qv
