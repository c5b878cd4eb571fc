#pragma once

#include <string>
#include <vector>

#include "appframe/apKeyboardShortCuts.h"
#include "appframe/ui/suBaseForm.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace qv {

// Tells the user once which default shortcuts this version changed for
// commands whose key the user never changed (those commands take the new
// key at start). The list can be copied to the clipboard.
class TDlgShortcutChangedInfo : public TBaseForm {
    Q_OBJECT
public:
    explicit TDlgShortcutChangedInfo(QWidget* owner = nullptr);

    // The text of one changed command: the template's "<operation>",
    // "<before>" and "<new>" replaced (each wherever it stands).
    static std::string formatEntry(const std::string& templateText, const TModifiedDefaultShortcut& entry);
    // The commands to report for the defaults of this version, as stored
    // settings show them.
    static std::vector<TModifiedDefaultShortcut> changedShortcuts(const TKeyboardShortcuts& currentDefaults);
    // Shows the dialog modally when something changed; true when it was shown.
    static bool process(const TKeyboardShortcuts& currentDefaults, QWidget* owner = nullptr);

    void fill(const std::vector<TModifiedDefaultShortcut>& entries);
    void btnCopyToClipboardClick();

    QLabel* labelInfo = nullptr;
    // The hidden template of one entry: operation, before and new on three lines.
    QLabel* labelSingleModifiedShortCutText = nullptr;
    QPlainTextEdit* memoModifiedDefaultShortcuts = nullptr;
    QPushButton* btnCopyToClipboard = nullptr;
    QPushButton* OKBtn = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
};

} // namespace qv
