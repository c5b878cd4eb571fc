#pragma once

#include <memory>
#include <vector>

#include "appframe/ui/suBaseForm.h"

class QComboBox;
class QListWidget;
class QPushButton;

namespace qv {

class TConnectedMapProjects;
class TProject;
class TProjectManager;

// Lists the projects connected with the current one, adds open compatible
// projects or a newly created one, removes and reorders entries; OK hands
// the edited list to the tile-map engine. The caller sets project and shows
// the dialog modally.
class TDlgTileMapConnectedProjects : public TBaseForm {
    Q_OBJECT
public:
    explicit TDlgTileMapConnectedProjects(QWidget* owner = nullptr);
    ~TDlgTileMapConnectedProjects() override;

    TProject* project = nullptr;
    // Null: the program's project manager.
    TProjectManager* projectManager = nullptr;

    // The list being edited.
    const TConnectedMapProjects& getConnectedMapProjectSettings() const { return *FConnectedMapProjectSettings; }
    // The open projects offered for adding: tile-map projects of the same
    // tile size and alpha state, not in the list and connected with nobody.
    std::vector<TProject*> candidates() const;
    // Moves an entry of the list (a drop inside the list).
    void moveEntry(int32_t fromIndex, int32_t toIndex);

    QListWidget* ListBoxConnectedProjects = nullptr;
    QPushButton* btnDeleteProject = nullptr;
    QComboBox* ComboBoxProjectsToAdd = nullptr;
    QPushButton* BtnAddProject = nullptr;
    QPushButton* btnAddNewProject = nullptr;
    QPushButton* OkBtn = nullptr;
    QPushButton* Button2 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FormShow();
    void OkBtnClick();
    void BtnAddProjectClick();
    void btnAddNewProjectClick();
    void btnDeleteProjectClick();
    void fillLists();
    TProjectManager* manager() const;

    std::unique_ptr<TConnectedMapProjects> FInitialConnectedMapProjectSettings;
    std::unique_ptr<TConnectedMapProjects> FConnectedMapProjectSettings;
    bool FFilling = false;
};

} // namespace qv
