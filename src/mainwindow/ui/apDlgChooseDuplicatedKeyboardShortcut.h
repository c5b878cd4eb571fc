#pragma once

#include "appframe/apKeyboardShortCuts.h"
#include "appframe/ui/suBaseForm.h"

class QKeyEvent;
class QLabel;
class QPushButton;
class QRadioButton;

namespace qv {

// Asks which of two commands that share a shortcut keeps it. OK gives the
// key to the chosen command, takes it from the other one and stores the
// shortcuts as the user's; Cancel changes nothing. A store that fails
// changes nothing either: it is reported and the dialog ends as cancelled.
class TDlgChooseDuplicatedKeyboardShortcut : public TBaseForm {
    Q_OBJECT
public:
    explicit TDlgChooseDuplicatedKeyboardShortcut(QWidget* owner = nullptr);

    // The pressed shortcut and the set that holds it twice; shows the two
    // commands, the first one chosen.
    void setup(TKeyboardShortcuts& currentShortCuts, TShortCut mainShortcut);
    void btnOkClick();
    // Shows the dialog modally; true when a choice was stored.
    static bool execute(TKeyboardShortcuts& currentShortCuts, TShortCut mainShortcut,
                        QWidget* owner = nullptr);

    QLabel* labelInfo = nullptr;
    QLabel* labelShortCut = nullptr;
    QRadioButton* radioButtonShortCut1 = nullptr;
    QLabel* labelHintShortCut1 = nullptr;
    QRadioButton* radioButtonShortCut2 = nullptr;
    QLabel* labelHintShortCut2 = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

    TShortCut FMainShortcut = 0;
    TKeyboardShortcuts* FCurrentShortCuts = nullptr;
    TKeyboardShortcut FShortcut1;
    TKeyboardShortcut FShortcut2;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace qv
