#pragma once

#include "appframe/apKeyboardShortCuts.h"
#include "appframe/ui/suBaseForm.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qv {

// Edits the shortcut of one command. Every key pressed while the dialog is
// active becomes the new shortcut (so the dialog is closed with the mouse);
// the modifier boxes change it too. The text below names the command that
// has the shortcut now. OK needs a key, or a lone modifier for a command
// that may have one.
class TDlgEditKeyboardShortcut : public TBaseForm {
    Q_OBJECT
public:
    explicit TDlgEditKeyboardShortcut(QWidget* owner = nullptr);

    // Set before showing: a copy of the command's entry and the set to check
    // against. On OK the new value is FShortcutToEdit.shortCut.
    TKeyboardShortcut FShortcutToEdit;
    const TKeyboardShortcuts* FCurrentShortCuts = nullptr;

    // Takes the value and shows it.
    void setShortCutValue(TShortCut value);

    QLabel* labelOperation = nullptr;
    QLineEdit* editMainKey = nullptr;
    QCheckBox* checkBoxShift = nullptr;
    QCheckBox* checkBoxCtrl = nullptr;
    QCheckBox* checkBoxAlt = nullptr;
    QLabel* labelUsedFor = nullptr;
    QPushButton* btnReset = nullptr;
    QPushButton* OkBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void display();
    void modifierClicked();
    void updateOkButton();
};

} // namespace qv
