#pragma once

#include <memory>
#include <string>

#include "appframe/ui/suBaseForm.h"
#include "mainwindow/apWindowLayoutManager.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace qv {

class TProject;

// "Manage Workspaces": renames, deletes and reorders the layouts (by drag
// and drop in the list) and chooses the layouts of the current project, of
// tile-map projects and of font projects. Works on a copy that OK hands back.
class TDlgWindowLayoutSettings : public TBaseForm {
    Q_OBJECT
public:
    explicit TDlgWindowLayoutSettings(QWidget* owner = nullptr);
    ~TDlgWindowLayoutSettings() override;

    // Shows the dialog modally for the project (may be none); true on OK.
    static bool start(TProject* project, QWidget* owner = nullptr);

    void refreshLists();
    void listBoxLayoutsClick();
    void btnRenameClick();
    void btnDeleteClick();
    void btnOKClick();
    // The entry at from moved to to (drag and drop in the list).
    void layoutMoved(int from, int to);

    QListWidget* listBoxLayouts = nullptr;
    QLineEdit* editName = nullptr;
    QPushButton* btnRename = nullptr;
    QPushButton* btnDelete = nullptr;
    QLabel* labelCurrentProject = nullptr;
    QComboBox* comboBoxLayoutOfCurrentProject = nullptr;
    QComboBox* comboBoxLayoutForTileMapProjects = nullptr;
    QComboBox* comboBoxLayoutForFontProjects = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

    TProject* FProject = nullptr;
    std::string FProjectWindowLayout;
    std::unique_ptr<TWindowLayoutManager> FWindowLayoutManager;

private:
    void fillComboBox(QComboBox* box, const std::string& assigned);
    std::string selectedName() const;
    bool FRefreshing = false;
    // The list row to choose at the next refresh (-1: the selected layout's).
    int FRowToSelect = -1;
};

} // namespace qv
