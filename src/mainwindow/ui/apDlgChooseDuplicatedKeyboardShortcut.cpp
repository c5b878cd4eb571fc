/*
 * Dialog that asks which of two commands sharing one key combination keeps it. execute builds the
 * dialog, calls setup to find the pair in the shortcut table and fill both radio buttons and
 * hints, then runs it modally. OK passes the chosen entry's index and the combination to redefine
 * and saves the table as user settings. When saving throws, the table is put back from a copy, the
 * error is logged and shown, and the dialog closes with Cancel.
 */
#include "mainwindow/ui/apDlgChooseDuplicatedKeyboardShortcut.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "appframe/laLanguageManagement.h"
#include "core/apLogging.h"
#include "events/ui/apAppEventQueue.h"

namespace qv {

TDlgChooseDuplicatedKeyboardShortcut::TDlgChooseDuplicatedKeyboardShortcut(QWidget* owner)
    : TBaseForm(owner) {
    setObjectName(QStringLiteral("DlgChooseDuplicatedKeyboardShortcut"));
    setWindowTitle(QStringLiteral("Keyboard shortcut used twice"));
    setBorderStyle(TFormBorderStyle::bsDialog);

    labelInfo = new QLabel(QStringLiteral("This keyboard shortcut belongs to two commands:"), this);
    labelInfo->setObjectName(QStringLiteral("labelInfo"));
    labelShortCut = new QLabel(this);
    labelShortCut->setObjectName(QStringLiteral("labelShortCut"));
    QFont bold = labelShortCut->font();
    bold.setBold(true);
    labelShortCut->setFont(bold);
    auto* question = new QLabel(QStringLiteral("Which command shall keep it? The other one loses it."), this);
    question->setObjectName(QStringLiteral("labelQuestion"));
    radioButtonShortCut1 = new QRadioButton(this);
    radioButtonShortCut1->setObjectName(QStringLiteral("radioButtonShortCut1"));
    labelHintShortCut1 = new QLabel(this);
    labelHintShortCut1->setObjectName(QStringLiteral("labelHintShortCut1"));
    radioButtonShortCut2 = new QRadioButton(this);
    radioButtonShortCut2->setObjectName(QStringLiteral("radioButtonShortCut2"));
    labelHintShortCut2 = new QLabel(this);
    labelHintShortCut2->setObjectName(QStringLiteral("labelHintShortCut2"));
    // Hints sit 22 px in, under the radio text, in the placeholder colour; empty ones are hidden
    // in setup.
    for (QLabel* hint : {labelHintShortCut1, labelHintShortCut2}) {
        hint->setWordWrap(true);
        hint->setContentsMargins(22, 0, 0, 6);
        hint->setForegroundRole(QPalette::PlaceholderText);
    }
    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(labelInfo);
    layout->addWidget(labelShortCut);
    layout->addSpacing(6);
    layout->addWidget(question);
    layout->addWidget(radioButtonShortCut1);
    layout->addWidget(labelHintShortCut1);
    layout->addWidget(radioButtonShortCut2);
    layout->addWidget(labelHintShortCut2);
    layout->addStretch(1);
    layout->addLayout(buttons);
    setMinimumWidth(420);

    connect(btnOk, &QPushButton::clicked, this, &TDlgChooseDuplicatedKeyboardShortcut::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, [this] { setModalResult(mrCancel); });
    FormCreate();
}

void TDlgChooseDuplicatedKeyboardShortcut::setup(TKeyboardShortcuts& currentShortCuts,
                                                 TShortCut mainShortcut) {
    // The caller's table is kept by pointer and changed in place by btnOkClick, so it must outlive
    // the dialog.
    FCurrentShortCuts = &currentShortCuts;
    FMainShortcut = mainShortcut;
    // The second entry is the duplicate of the first; a negative index marks an entry that was not
    // found.
    FShortcut1 = currentShortCuts.findInDuplicated(mainShortcut);
    FShortcut2 = currentShortCuts.getDuplicate(FShortcut1);
    labelShortCut->setText(QString::fromStdString(shortCutToDisplayText(mainShortcut)));
    const TKeyboardShortcut* entries[] = {&FShortcut1, &FShortcut2};
    QRadioButton* radios[] = {radioButtonShortCut1, radioButtonShortCut2};
    QLabel* hints[] = {labelHintShortCut1, labelHintShortCut2};
    for (int i = 0; i < 2; ++i) {
        radios[i]->setText(QString::fromStdString(entries[i]->fullHierarchyCaption));
        // An entry that was not found cannot be chosen.
        radios[i]->setEnabled(entries[i]->index >= 0);
        hints[i]->setText(QString::fromStdString(entries[i]->hint));
        hints[i]->setVisible(!entries[i]->hint.empty());
    }
    // The first entry is preselected, so OK never runs without a choice.
    radioButtonShortCut1->setChecked(true);
    // OK needs both entries; with either missing only Cancel is left.
    btnOk->setEnabled(FShortcut1.index >= 0 && FShortcut2.index >= 0);
    adjustSize();
}

void TDlgChooseDuplicatedKeyboardShortcut::btnOkClick() {
    // Without setup or with a missing entry, OK closes as Cancel and changes nothing.
    if (!FCurrentShortCuts || FShortcut1.index < 0 || FShortcut2.index < 0) {
        setModalResult(mrCancel);
        return;
    }
    const TKeyboardShortcut& chosen = radioButtonShortCut1->isChecked() ? FShortcut1 : FShortcut2;
    TKeyboardShortcuts before;
    // A full copy of the table, so a failed save can undo the redefinition.
    before.assign(*FCurrentShortCuts);
    FCurrentShortCuts->redefine(chosen.index, FMainShortcut);
    try {
        FCurrentShortCuts->saveAsUserSettings();
    } catch (const std::exception& error) {
        // Not stored: the shortcuts stay as they were.
        FCurrentShortCuts->assign(before);
        log(std::string("keyboard shortcuts not stored: ") + error.what());
        showMessagePopup(std::string("The keyboard shortcuts could not be stored:\n") + error.what(),
                         TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
        // A failed save still closes the dialog, with Cancel, so the caller sees nothing changed.
        setModalResult(mrCancel);
        return;
    }
    setModalResult(mrOk);
}

void TDlgChooseDuplicatedKeyboardShortcut::keyPressEvent(QKeyEvent* event) {
    // Enter goes to btnOk through clickOnEnter; other keys keep the base form's handling.
    if (clickOnEnter(event, btnOk)) return;
    TBaseForm::keyPressEvent(event);
}

bool TDlgChooseDuplicatedKeyboardShortcut::execute(TKeyboardShortcuts& currentShortCuts,
                                                   TShortCut mainShortcut, QWidget* owner) {
    // setup must run before showModal so the radio buttons and entries are filled.
    TDlgChooseDuplicatedKeyboardShortcut dialog(owner);
    dialog.setup(currentShortCuts, mainShortcut);
    return dialog.showModal() == mrOk;
}

} // namespace qv
