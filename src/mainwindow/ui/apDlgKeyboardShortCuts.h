#pragma once

#include <memory>
#include <string>

#include "appframe/apKeyboardShortCuts.h"
#include "appframe/ui/suBaseForm.h"

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace qv {

// The list of commands of both shortcut dialogs: menu or category,
// operation and shortcut; each row's data is the command's index.
QTreeWidget* createShortcutListView(QWidget* parent);
// Lists the commands the filter words find; the row at the position (the
// first when it is negative or past the end) is selected and shown.
void fillShortcutList(QTreeWidget* list, const TKeyboardShortcuts& shortcuts, const std::string& filter,
                      int position);
// The command index of a row; -1 for none.
int32_t shortcutIndexOfRow(QTreeWidget* list, int row);

// The file dialogs of shortcut files; an empty name when cancelled. The
// saved name always ends in ".scc".
std::string openShortcutFileDialog(QWidget* parent);
std::string saveShortcutFileDialog(QWidget* parent);

// Every command with its shortcut, to look through and change: a key typed
// on the list becomes the selected command's shortcut, asking first when a
// command of the same group holds it; modify, remove (of every selected
// row), reset to the defaults, save to and load from shortcut files. The
// dialog works on a copy that OK makes the current set and stores in the
// settings.
class TDlgKeyboardShortCuts : public TBaseForm {
    Q_OBJECT
public:
    explicit TDlgKeyboardShortCuts(QWidget* owner = nullptr);
    ~TDlgKeyboardShortCuts() override;

    TKeyboardShortcuts& getWorkingCopy() const { return *FKeyboardShortcuts; }

    // Refills the list with the filtered commands, keeping the position.
    void fillList();
    // The selected row's command, index -1 without one.
    TKeyboardShortcut getSelectedShortcut() const;
    // A key typed on the list: its shortcut for the selected command.
    void assignTypedShortcut(TShortCut value);
    void modifySelected();
    void removeSelected();
    void resetToDefaults();
    void saveToFile(const std::string& fileName);
    void loadFromFile(const std::string& fileName);

    QLineEdit* editShortcutFilter = nullptr;
    QTreeWidget* ListViewShortCuts = nullptr;
    QLabel* LabelShortcutDescription = nullptr;
    QPushButton* btnModify = nullptr;
    QPushButton* btnRemove = nullptr;
    QPushButton* BtnResetShortCuts = nullptr;
    QPushButton* btnSaveShortcuts = nullptr;
    QPushButton* btnLoadShortcuts = nullptr;
    QPushButton* OkBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QAction* actionModify = nullptr;
    QAction* actionRemove = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void selectionChanged();
    void confirm();

    std::unique_ptr<TKeyboardShortcuts> FKeyboardShortcuts;
};

} // namespace qv
