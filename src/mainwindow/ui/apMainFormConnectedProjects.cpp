/*
 * Adds the TileMapping menu entries for connected tile-map projects and binds them to two
 * commands. Both commands first require a current project with tile mapping enabled and a tile-map
 * engine, and they tell the user when one is missing. While either command's work runs, a scope
 * object installs a consent callback on the project manager that asks a yes/no question, and
 * clears it when the scope ends. Afterwards the project tabs rebuild their list so that projects
 * opened meanwhile show up.
 */
#include "mainwindow/ui/apMainFormConnectedProjects.h"

#include <string>

#include "appframe/apMenuModel.h"
#include "appframe/laLanguageManagement.h"
#include "appframe/ui/suBaseForm.h"
#include "document/project/prProject.h"
#include "events/ui/apAppEventQueue.h"
#include "mainwindow/apProjectTabs.h"
#include "mainwindow/suProcessingUtilities.h"
#include "mainwindow/ui/apMainForm.h"
#include "mainwindow/ui/apMainFormProjects.h"
#include "projectfile/prProjectManager.h"
#include "tilemap/tmTileMapEngine.h"
#include "tilemap/ui/tmDlgTileMapConnectedProjects.h"

namespace qv {

namespace {

// While a command runs, a member outside the project's folder opens only
// when the user says so.
class TConnectedProjectConsentScope {
public:
    // The manager is looked up once; without one the scope installs nothing and its destructor
    // clears nothing.
    TConnectedProjectConsentScope() : FManager(getProjectManager()) {
        if (FManager == nullptr) return;
        // The callback answers true only for Yes; the message is filled with the other file first,
        // then the project file.
        FManager->setConnectedProjectConsent([](const std::string& projectFile, const std::string& otherFile) {
            return showMessagePopup(getTextWithArguments("STRING_CONST.tileMapping.confirmation.openConnectedProject",
                                                         {otherFile, projectFile}),
                                    TMsgDlgType::mtConfirmation, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}) == mrYes;
        });
    }
    ~TConnectedProjectConsentScope() {
        // An empty callback is set back, so the question is asked only while the scope lives.
        if (FManager != nullptr) FManager->setConnectedProjectConsent({});
    }
    // Copying is deleted so that only one object clears the callback.
    TConnectedProjectConsentScope(const TConnectedProjectConsentScope&) = delete;
    TConnectedProjectConsentScope& operator=(const TConnectedProjectConsentScope&) = delete;

private:
    TProjectManager* FManager;
};

void showConnectedProjectsError(const std::string& key) {
    showMessagePopup(getText(key), TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
}

// The current tile-map project, or null after telling the user why not.
TProject* currentTileMapProject() {
    TProject* project = getCurrentProject();
    // The engine is checked here because both commands call getTileMapEngine() afterwards without
    // checking again.
    if (project == nullptr || !project->isTileMappingEnabled() || project->getTileMapEngine() == nullptr) {
        showConnectedProjectsError("STRING_CONST.tileMapping.error.tileMapProjectRequired");
        return nullptr;
    }
    return project;
}

} // namespace

void addConnectedProjectsMenuItems(TMenu& menu) {
    TMenuItem& root = menu.getItems();
    TMenuItem* tileMapping = root.find("miTileMapping");
    // The TileMapping menu is created at the top level when the model lacks it.
    if (tileMapping == nullptr) tileMapping = &root.add("miTileMapping", "miTileMapping");
    // Each entry is searched in the whole tree, so one that the defaults put elsewhere is not
    // added a second time.
    for (const char* name : {"miConnectedTileMapProjects", "miLoadDependentTileMapProjects"})
        if (root.find(name) == nullptr) tileMapping->add(name, name);
}

void installConnectedProjectsCommands(TMainForm& form) {
    form.setCommand("miConnectedTileMapProjects", [&form] { connectedTileMapProjectsCommand(form); });
    form.setCommand("miLoadDependentTileMapProjects", [&form] { loadDependentTileMapProjectsCommand(form); });
}

void connectedTileMapProjectsCommand(TMainForm& form) {
    TProject* project = currentTileMapProject();
    if (project == nullptr) return;
    // The dialog is offered only while sync mode is on.
    if (!project->getTileMapEngine()->getSyncModeEnabled()) {
        showConnectedProjectsError("STRING_CONST.tileMapping.error.syncModeRequired");
        return;
    }
    TProcessingUtil::cancelAnyTooling(project, false, false, false);
    {
        // The scope closes with the dialog block, so the consent callback is gone before the
        // project list is rebuilt.
        TConnectedProjectConsentScope consent;
        TDlgTileMapConnectedProjects dialog(&form);
        dialog.project = project;
        dialog.showModal();
    }
    form.getProjects().getProjectTabs().updateProjectList();
}

void loadDependentTileMapProjectsCommand(TMainForm& form) {
    TProject* project = currentTileMapProject();
    if (project == nullptr) return;
    {
        TConnectedProjectConsentScope consent;
        // Members that open here go through the same consent question as in the dialog.
        project->getTileMapEngine()->loadConnectedProjects();
    }
    form.getProjects().getProjectTabs().updateProjectList();
}

} // namespace qv
