/*
 * Adds and binds the main window's project settings, preferences and resize-frame commands.
 * addProjectDialogMenuItems inserts each item only when the model lacks it, putting both File
 * entries before "miExit" and the resize entry after "miDeleteFrame". installProjectDialogCommands
 * binds the three names to the command functions. Each command opens a modal dialog over the form
 * and afterwards sends a UI update or switches the project tab so the views show the change.
 */
#include "mainwindow/ui/apMainFormProjectDialogs.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "appframe/apMenuModel.h"
#include "appframe/laLanguageManagement.h"
#include "canvas/apDrawingFramework.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "events/ui/apAppEventQueue.h"
#include "mainwindow/apProjectTabs.h"
#include "mainwindow/ui/apDlgPreferences.h"
#include "mainwindow/ui/apDlgResizeProject.h"
#include "mainwindow/ui/apMainForm.h"
#include "mainwindow/ui/apMainFormProjects.h"
#include "mainwindow/ui/prDlgProjectSettings.h"

namespace qv {

namespace projectDialogCommands {

// Puts a new item next to a sibling (before or after it); at the end of the
// parent when the sibling is missing.
void placeItem(TMenuItem& parent, const std::string& name, const std::string& sibling, bool after) {
    // Rebuilds the child list: every child is pulled out, then re-added in the same order with the
    // new item inserted beside the sibling. With children A and miExit and after false, the result
    // is A, name, miExit. If several children share the sibling's name, a new item goes in at each
    // of them.
    std::vector<std::unique_ptr<TMenuItem>> items;
    while (parent.getCount() > 0)
        items.push_back(parent.extract(parent.getItem(0)));
    bool placed = false;
    for (std::unique_ptr<TMenuItem>& item : items) {
        const bool here = item->getName() == sibling;
        if (here && !after) {
            parent.add(name, name);
            placed = true;
        }
        parent.add(std::move(item));
        if (here && after) {
            parent.add(name, name);
            placed = true;
        }
    }
    if (!placed) parent.add(name, name);
}

} // namespace projectDialogCommands

void addProjectDialogMenuItems(TMenu& menu) {
    TMenuItem& root = menu.getItems();
    // Both File entries go before miExit, so the second lands between the first and miExit, giving
    // miProjectSettings, miPreferences, miExit.
    if (TMenuItem* file = root.find("miFile"); file && !root.find("miProjectSettings"))
        projectDialogCommands::placeItem(*file, "miProjectSettings", "miExit", false);
    if (TMenuItem* file = root.find("miFile"); file && !root.find("miPreferences"))
        projectDialogCommands::placeItem(*file, "miPreferences", "miExit", false);
    if (TMenuItem* frame = root.find("miFrame"); frame && !root.find("miResizeFrame"))
        projectDialogCommands::placeItem(*frame, "miResizeFrame", "miDeleteFrame", true);
}

void installProjectDialogCommands(TMainForm& form) {
    form.setCommand("miProjectSettings", [&form] { projectSettingsCommand(form); });
    form.setCommand("miResizeFrame", [&form] { resizeProjectCommand(form); });
    form.setCommand("miPreferences", [&form] { preferencesCommand(form); });
}

void projectSettingsCommand(TMainForm& form) {
    TProject* project = getCurrentProject();
    if (project == nullptr) return;
    TDlgProjectSettings dialog(&form);
    // The dialog edits a copy of the settings, and only OK copies it back and marks the project
    // changed.
    dialog.projectSettings.assign(project->getProjectSettings(), true);
    if (dialog.showModal() != mrOk) return;
    project->getProjectSettings().assign(dialog.projectSettings, true);
    project->setUnsavedChanges(true);
    // Every window shows the project again with its new settings.
    form.getProjects().getProjectTabs().switchProject(project, true);
}

void preferencesCommand(TMainForm& form) {
    {
        TDlgPreferences dialog(&form);
        dialog.showModal();
    }
    // Cancelled or not: the pattern colours and other shown values may have
    // changed while the dialog was open.
    if (TAppEventQueue* queue = getAppEventQueue())
        queue->process(std::make_unique<TUiUpdateEvent>(paletteUiUpdateElements));
}

void resizeProjectCommand(TMainForm& form) {
    TProject* project = getCurrentProject();
    if (project == nullptr) return;
    // Playback is stopped before the pattern-drawing check, so a refused resize has still stopped
    // it.
    form.getProjects().stopPlayback(*project);
    if (project->isPatternDrawingEnabled()) {
        showMessagePopup(getText("STRING_CONST.general.error.disablePatternDrawingBeforeUsingThisFunction"),
                         TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
        return;
    }
    TDlgResizeProject dialog(&form);
    dialog.project = project;
    if (dialog.showModal() != mrOk) return;
    // Only after OK: the drawing areas are rearranged for the new size, the active frame is backed
    // up, and the frame structure elements are refreshed.
    if (TDrawingFramework* framework = getDrawingFramework()) framework->rearrangeDrawingAreas();
    project->backupActiveFrameData();
    if (TAppEventQueue* queue = getAppEventQueue())
        queue->process(std::make_unique<TUiUpdateEvent>(frameStructureUiUpdateElements));
}

} // namespace qv
