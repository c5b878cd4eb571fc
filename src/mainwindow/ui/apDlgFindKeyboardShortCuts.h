#pragma once

#include <functional>
#include <string>

#include "appframe/apKeyboardShortCuts.h"
#include "appframe/ui/suBaseForm.h"

class QLineEdit;
class QTreeWidget;

namespace qv {

// A search box over the current shortcuts: the list below it shows what the
// words find, at most 42 rows without scrolling, and is hidden when nothing
// is found. Enter or a click chooses the selected command, which is taken
// only when it can run now; the dialog closes either way. A right click
// edits the command's shortcut in the current set.
class TDlgFindKeyboardShortCuts : public TBaseForm {
    Q_OBJECT
public:
    static constexpr int kMaxRowsShown = 42;

    explicit TDlgFindKeyboardShortCuts(QWidget* owner = nullptr);

    // Whether a command can run now (its menu entry and the menus above it
    // are enabled); without one nothing is chosen.
    void setCommandEnabled(std::function<bool(const TKeyboardShortcut&)> enabled) {
        FCommandEnabled = std::move(enabled);
    }

    // The chosen command (index -1 when nothing is to run) and whether a
    // shortcut of the current set was changed.
    TKeyboardShortcut shortcutToExecute;
    bool shortcutsModified = false;

    void fillList(int position);
    void execute();
    void editSelected();

    QLineEdit* editShortcutFilter = nullptr;
    QTreeWidget* ListViewShortCuts = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void fitToList();

    std::function<bool(const TKeyboardShortcut&)> FCommandEnabled;
    bool FShown = false;
    bool FUpOnFirstRow = false;
};

} // namespace qv
