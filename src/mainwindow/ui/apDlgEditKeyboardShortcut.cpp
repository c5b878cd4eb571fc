/*
 * A modal editor for one command's shortcut value. The constructor builds the controls and routes
 * every key event of the dialog and its children through eventFilter, so each key press becomes
 * the new value through setShortCutValue. setShortCutValue stores the value in
 * FShortcutToEdit.shortCut and calls display. display splits the value into a main key and
 * modifier flags, fills the edit and the boxes, asks FCurrentShortCuts which entry already holds
 * the value, and refreshes OK. A click on a modifier box rebuilds the value from the edit's text
 * and the boxes in modifierClicked. The caller fills FShortcutToEdit and FCurrentShortCuts before
 * showing the dialog and reads the value after OK.
 */
#include "mainwindow/ui/apDlgEditKeyboardShortcut.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "appframe/laLanguageManagement.h"
#include "mainwindow/ui/apExtCtrls.h"

namespace qv {

namespace {

// Key values that stand for a modifier pressed on its own. display never shows them in the key
// edit, and modifierClicked uses them as the main key when only modifier boxes are checked.
constexpr TShortCut kShiftKey = 0x10;
constexpr TShortCut kCtrlKey = 0x11;
constexpr TShortCut kAltKey = 0x12;

bool isModifierKey(TShortCut key) {
    return key == kShiftKey || key == kCtrlKey || key == kAltKey;
}

} // namespace

TDlgEditKeyboardShortcut::TDlgEditKeyboardShortcut(QWidget* owner)
    : TBaseForm(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("DlgEditKeyboardShortcut"));
    setWindowTitle(QStringLiteral("Edit Shortcut"));
    setModal(true);
    setBorderStyle(TFormBorderStyle::bsDialog);

    labelOperation = new QLabel(this);
    labelOperation->setObjectName(QStringLiteral("labelOperation"));
    labelOperation->setWordWrap(true);
    auto* hint = new QLabel(QStringLiteral("Press the new key combination, or choose the modifiers:"), this);
    hint->setObjectName(QStringLiteral("labelPressKey"));
    editMainKey = new QLineEdit(this);
    editMainKey->setObjectName(QStringLiteral("editMainKey"));
    editMainKey->setReadOnly(true);
    // The edit only shows the key; having no focus, it never takes keys meant for the dialog.
    editMainKey->setFocusPolicy(Qt::NoFocus);
    editMainKey->setMinimumWidth(120);
    checkBoxShift = new QCheckBox(QStringLiteral("Shift"), this);
    checkBoxShift->setObjectName(QStringLiteral("checkBoxShift"));
    checkBoxCtrl = new QCheckBox(QStringLiteral("Ctrl"), this);
    checkBoxCtrl->setObjectName(QStringLiteral("checkBoxCtrl"));
    checkBoxAlt = new QCheckBox(QStringLiteral("Alt"), this);
    checkBoxAlt->setObjectName(QStringLiteral("checkBoxAlt"));
    labelUsedFor = new QLabel(this);
    labelUsedFor->setObjectName(QStringLiteral("labelUsedFor"));
    labelUsedFor->setWordWrap(true);
    labelUsedFor->setMinimumHeight(36);
    btnReset = new QPushButton(QStringLiteral("No Shortcut"), this);
    btnReset->setObjectName(QStringLiteral("btnReset"));
    OkBtn = new QPushButton(QStringLiteral("OK"), this);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));

    auto* keys = new QHBoxLayout();
    keys->addWidget(checkBoxShift);
    keys->addWidget(checkBoxCtrl);
    keys->addWidget(checkBoxAlt);
    keys->addWidget(editMainKey, 1);
    auto* buttons = new QHBoxLayout();
    buttons->addWidget(btnReset);
    buttons->addStretch(1);
    buttons->addWidget(OkBtn);
    buttons->addWidget(CancelBtn);
    auto* root = new QVBoxLayout(this);
    root->addWidget(labelOperation);
    root->addWidget(hint);
    root->addLayout(keys);
    root->addWidget(labelUsedFor);
    root->addLayout(buttons);
    setMinimumWidth(420);

    // clicked is emitted only for user clicks, not for setChecked, so display setting the boxes
    // does not loop back into modifierClicked.
    for (QCheckBox* box : {checkBoxShift, checkBoxCtrl, checkBoxAlt})
        connect(box, &QCheckBox::clicked, this, [this] { modifierClicked(); });
    connect(btnReset, &QPushButton::clicked, this, [this] { setShortCutValue(0); });
    connect(OkBtn, &QPushButton::clicked, this, [this] { setModalResult(mrOk); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { setModalResult(mrCancel); });
    // Every key goes to the dialog first: no control moves the focus with
    // Tab or clicks a button with Space or Enter.
    installEventFilter(this);
    // This runs after every child exists, so the hint label and all buttons get the filter and
    // NoFocus; a child added later would get neither. The dialog itself keeps StrongFocus so key
    // events still arrive.
    for (QWidget* child : findChildren<QWidget*>()) {
        child->installEventFilter(this);
        child->setFocusPolicy(Qt::NoFocus);
    }
    setFocusPolicy(Qt::StrongFocus);
    TBaseForm::FormCreate();
}

// Runs on every show, because the caller sets FShortcutToEdit after construction. Focus returns to
// the dialog so the next key reaches eventFilter.
void TDlgEditKeyboardShortcut::showEvent(QShowEvent* event) {
    TBaseForm::showEvent(event);
    labelOperation->setText(QString::fromStdString(FShortcutToEdit.fullHierarchyCaption));
    display();
    setFocus();
}

void TDlgEditKeyboardShortcut::setShortCutValue(TShortCut value) {
    FShortcutToEdit.shortCut = value;
    display();
}

void TDlgEditKeyboardShortcut::display() {
    const TShortCut value = FShortcutToEdit.shortCut;
    // Masking off scModifierMask leaves the main key. For example, Ctrl+S is S with the scCtrl
    // bit, so the edit shows S and only checkBoxCtrl is checked.
    const TShortCut key = value & static_cast<TShortCut>(~scModifierMask);
    // A lone modifier is shown only by its box, so the edit stays empty for it, as it does for 0
    // (no shortcut).
    editMainKey->setText(key == 0 || isModifierKey(key) ? QString()
                                                        : QString::fromStdString(shortCutToDisplayText(key)));
    checkBoxShift->setChecked((value & scShift) != 0);
    checkBoxCtrl->setChecked((value & scCtrl) != 0);
    checkBoxAlt->setChecked((value & scAlt) != 0);
    QString usedFor;
    if (value != 0 && FCurrentShortCuts) {
        const TKeyboardShortcut holder = FCurrentShortCuts->findByShortcut(value, -1);
        // A holder index below 0 means no entry has the value. The label then stays empty, as it
        // does for 0 or when no set was given.
        if (holder.index >= 0)
            usedFor = QString::fromStdString(holder.parentHierarchyCaption + "\n" + holder.caption);
    }
    labelUsedFor->setText(usedFor);
    updateOkButton();
}

// Rebuilds the value from what is shown. The main key is parsed back from the edit's text. With no
// key, the first checked box in the order Ctrl, Shift, Alt becomes the key itself, and then each
// checked box adds its flag. Example: an empty edit with Shift and Ctrl checked gives kCtrlKey
// with scShift and scCtrl. No key and no box gives 0.
void TDlgEditKeyboardShortcut::modifierClicked() {
    TShortCut key = shortCutFromDisplayText(editMainKey->text().trimmed().toStdString()) &
                    static_cast<TShortCut>(~scModifierMask);
    if (key == 0) {
        if (checkBoxCtrl->isChecked())
            key = kCtrlKey;
        else if (checkBoxShift->isChecked())
            key = kShiftKey;
        else if (checkBoxAlt->isChecked())
            key = kAltKey;
    }
    TShortCut value = key;
    if (key != 0) {
        if (checkBoxShift->isChecked()) value |= scShift;
        if (checkBoxCtrl->isChecked()) value |= scCtrl;
        if (checkBoxAlt->isChecked()) value |= scAlt;
    }
    setShortCutValue(value);
}

// Any main key enables OK. Without one, the value is a lone modifier or 0, and OK is allowed only
// when at most one box is checked and the entry permits a modifier-only shortcut. Example: only
// Shift checked with allowExtraKeyOnly false keeps OK disabled.
void TDlgEditKeyboardShortcut::updateOkButton() {
    if (!editMainKey->text().trimmed().isEmpty()) {
        OkBtn->setEnabled(true);
        return;
    }
    const int checked =
        int(checkBoxShift->isChecked()) + int(checkBoxCtrl->isChecked()) + int(checkBoxAlt->isChecked());
    OkBtn->setEnabled(checked <= 1 && FShortcutToEdit.allowExtraKeyOnly);
}

bool TDlgEditKeyboardShortcut::eventFilter(QObject* watched, QEvent* event) {
    // Accepting ShortcutOverride keeps application shortcuts from firing while a combination is
    // typed, so the press arrives here as a KeyPress.
    if (event->type() == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    if (event->type() == QEvent::KeyPress) {
        const TShortCut value = shortCutOfKeyEvent(*static_cast<QKeyEvent*>(event));
        // A key that yields 0 leaves the value as it is, but the press is consumed either way so
        // no child acts on it.
        if (value != 0) setShortCutValue(value);
        return true;
    }
    // Releases are eaten as well, so no control reacts to them.
    if (event->type() == QEvent::KeyRelease) return true;
    return TBaseForm::eventFilter(watched, event);
}

} // namespace qv
