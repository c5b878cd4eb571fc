/*
 * Rebuilds the File menu so that a "miNewProject" sub-menu holds the new-project entries.
 * Registers the commands that create a project from the dialog, the current brush or the frame
 * clipboard. Each successful path ends in makeCurrent, which switches the project tabs to the new
 * project. The clipboard entry's enabled state is worked out again each time the sub-menu opens
 * and once at install, because the clipboard changes apart from the menu.
 * installNewProjectCommands finds the built QMenu by the sub-menu's name, so the menu model must
 * already hold it when the menu bar is made.
 */
#include "mainwindow/ui/apMainFormNewProject.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QObject>

#include <memory>
#include <string>
#include <vector>

#include "appframe/apDlgNotification.h"
#include "appframe/apMenuModel.h"
#include "appframe/apSharedGlobalUIValues.h"
#include "appframe/apSystemPresets.h"
#include "document/project/prProject.h"
#include "document/selection/apFrameClipboard.h"
#include "events/apAppEventQueue.h"
#include "events/ui/apAppEventQueue.h"
#include "mainwindow/apNewProjectCommands.h"
#include "mainwindow/apProjectTabs.h"
#include "mainwindow/ui/apDlgCreateProject.h"
#include "mainwindow/ui/apMainForm.h"
#include "mainwindow/ui/apMainFormTileSetWindow.h"
#include "mainwindow/ui/apMainFormProjects.h"
#include "pixeldata/apColorTable.h"
#include "projectfile/prProjectManager.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apBrushEvents.h"

namespace qv {

namespace newProjectMenu {

constexpr const char* kSubMenu = "miNewProject";
constexpr const char* kFromClipboard = "miCreateProjectfromClipboard";

void makeCurrent(TMainForm& form, TProject* project) {
    form.getProjects().getProjectTabs().switchProject(project, false);
}

void updateClipboardEntry(TMainForm& form) {
    TFrameClipboard* clipboard = getFrameClipboard();
    // Enabled only when a command is registered under the entry's name, a clipboard exists and it
    // is not empty; a missing action is left untouched.
    if (QAction* entry = form.findAction(kFromClipboard))
        entry->setEnabled(form.hasCommand(kFromClipboard) && clipboard != nullptr && !clipboard->isEmpty());
}

} // namespace newProjectMenu

void addNewProjectMenuItems(TMenu& menu) {
    TMenuItem& root = menu.getItems();
    TMenuItem* file = root.find("miFile");
    // Nothing happens without a File menu or when the sub-menu already exists anywhere, which
    // makes a second call harmless.
    if (file == nullptr || root.find(newProjectMenu::kSubMenu)) return;
    // The sub-menu stands where the dialog's entry stood, which moves into it
    // with its shortcut.
    std::vector<std::unique_ptr<TMenuItem>> items;
    // Every File item is detached first so the menu can be refilled in its old order, with the
    // sub-menu in the slot of the dialog's entry.
    while (file->getCount() > 0)
        items.push_back(file->extract(file->getItem(0)));
    bool placed = false;
    // Appends the sub-menu at the File menu's current end. Fills it with the moved dialog entry,
    // or a fresh "miCreateProject" when none is given, then the brush, clipboard and images
    // entries. Each of those is added only when no item of that name exists anywhere in the menu,
    // so an entry placed elsewhere is not duplicated.
    auto addSubMenu = [&](std::unique_ptr<TMenuItem> create) {
        TMenuItem& sub = file->add(newProjectMenu::kSubMenu, newProjectMenu::kSubMenu);
        if (create)
            sub.add(std::move(create));
        else
            sub.add("miCreateProject", "miCreateProject");
        for (const char* name :
             {"miCreateProjectFromBrush", newProjectMenu::kFromClipboard, "miCreateProjectFromImages"})
            if (!root.find(name)) sub.add(name, name);
        placed = true;
    };
    // Only the first "miCreateProject" moves into the sub-menu; any other item, including a second
    // one of that name, goes back into File in its old place.
    for (std::unique_ptr<TMenuItem>& item : items) {
        if (!placed && item->getName() == "miCreateProject")
            addSubMenu(std::move(item));
        else
            file->add(std::move(item));
    }
    // The first pass has already put every item back, so they are detached again, the sub-menu is
    // added, and the rest follow; e.g. File with Open, Save becomes miNewProject, Open, Save.
    if (!placed) {
        // No entry for the dialog in the defaults: the sub-menu goes first.
        items.clear();
        while (file->getCount() > 0)
            items.push_back(file->extract(file->getItem(0)));
        addSubMenu(nullptr);
        for (std::unique_ptr<TMenuItem>& item : items)
            file->add(std::move(item));
    }
}

void installNewProjectCommands(TMainForm& form) {
    form.setCommand("miCreateProject", [&form] { openNewProjectDialog(form); });
    form.setCommand("miCreateProjectFromBrush", [&form] { createProjectFromBrushCommand(form); });
    form.setCommand(newProjectMenu::kFromClipboard, [&form] { createProjectFromClipboardCommand(form); });
    // The hook is set only when the menu bar holds a QMenu named like the sub-menu; otherwise the
    // entry keeps the state set just below.
    if (auto* sub = form.mainMenuBar->findChild<QMenu*>(QString::fromLatin1(newProjectMenu::kSubMenu)))
        QObject::connect(sub, &QMenu::aboutToShow, &form,
                         [&form] { newProjectMenu::updateClipboardEntry(form); });
    newProjectMenu::updateClipboardEntry(form);
}

TProject* openNewProjectDialog(TMainForm& form) {
    TProject* project = nullptr;
    {
        TDlgCreateProject dialog(&form);
        // A cancelled dialog gives null. The dialog is destroyed at the end of this block, before
        // the project is used.
        if (dialog.showModal() != mrOk) return nullptr;
        project = dialog.project;
    }
    // OK may still come with no project, which is treated like a cancel.
    if (project == nullptr) return nullptr;
    // A plain shape brush in the new project's transparent colour would
    // draw nothing visible.
    TSharedGlobalUIValues* values = getSharedGlobalUIValues();
    TBitmapBrush* brush = getCurrentBrush();
    // Only when avoidInvisibleForeground returns true are the colour and brush change events sent,
    // synchronously and before the switch to the new project.
    if (values && brush && TNewProjectCommands::avoidInvisibleForeground(*values, *brush, *project)) {
        processAppEventNow(std::make_unique<TDrawingColorChangedEvent>());
        processAppEventNow(std::make_unique<TBrushModificationEvent>(brush, true));
    }
    newProjectMenu::makeCurrent(form, project);
    // The tile set window opens only for a tile-map project and only when the preset asks for it.
    if (project->projectType == TProjectType::ptTileMap && appPresets.showTileLibraryWindow) showTileSetWindow();
    return project;
}

TProject* createProjectFromBrushCommand(TMainForm& form) {
    TProjectManager* manager = getProjectManager();
    TBitmapBrush* brush = getCurrentBrush();
    // Without a manager or a brush, null is returned and no message is shown.
    if (manager == nullptr || brush == nullptr) return nullptr;
    std::string error;
    TProject* project = TNewProjectCommands::createFromBrush(*manager, *brush, error);
    if (project == nullptr) {
        // A failure with an empty error string shows no popup.
        if (!error.empty()) showMessagePopup(error, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
        return nullptr;
    }
    newProjectMenu::makeCurrent(form, project);
    return project;
}

TProject* createProjectFromClipboardCommand(TMainForm& form) {
    TProjectManager* manager = getProjectManager();
    TFrameClipboard* clipboard = getFrameClipboard();
    // Returns null silently without a clipboard or with an empty one, the same case in which the
    // menu entry is disabled.
    if (manager == nullptr || clipboard == nullptr || clipboard->isEmpty()) return nullptr;
    // The palette of the picture being edited.
    TRGBTable8 palette = getDefaultPalette();
    // The default palette is used only when there is no shared colour table.
    if (TColorTable* shared = getSharedColorTable()) palette = shared->rgbTable();
    std::string error;
    TProject* project = TNewProjectCommands::createFromClipboard(*manager, *clipboard, palette, error);
    if (project == nullptr) {
        if (!error.empty()) showMessagePopup(error, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
        // The list never shows a project that was removed again.
        form.getProjects().getProjectTabs().updateProjectList();
        return nullptr;
    }
    newProjectMenu::makeCurrent(form, project);
    return project;
}

} // namespace qv
