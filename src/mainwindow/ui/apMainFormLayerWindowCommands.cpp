/*
 * Adds the layers window's show entry to the Options menu and gives it and the light-table key
 * their commands. The show command reads the action's check state after the trigger. It shows and
 * raises the window, or hides it, to match, then refreshes the canvas cursor. The light-table key
 * opens a modal settings dialog tied to the current project and the drawing framework, and does
 * nothing without a project.
 */
#include "mainwindow/ui/apMainFormLayerWindowCommands.h"

#include <QAction>

#include "appframe/apMenuModel.h"
#include "canvas/apDrawingFramework.h"
#include "document/project/prProject.h"
#include "mainwindow/ui/apMainForm.h"
#include "toolwindows/ui/laDlgLayers.h"
#include "toolwindows/ui/laDlgLightTableSettings.h"

namespace qv {

void addLayerWindowMenuItems(TMenu& menu) {
    TMenuItem& root = menu.getItems();
    // An existing entry ends the call, so a second call adds no duplicate; without an Options menu
    // no entry is added at all.
    if (root.find("miShowLayerWindow") != nullptr) return;
    if (TMenuItem* options = root.find("miOptions")) options->add("miShowLayerWindow", "miShowLayerWindow");
}

void installLayerWindowCommands(TMainForm& form) {
    if (QAction* item = form.findAction("miShowLayerWindow")) item->setCheckable(true);
    form.setCommand("miShowLayerWindow", [&form] {
        TDlgLayers* window = getLayersWindow();
        QAction* item = form.findAction("miShowLayerWindow");
        if (window == nullptr || item == nullptr) return;
        // The item keeps its own check mark: the triggered action has
        // toggled it already.
        if (item->isChecked()) {
            window->show();
            window->raise();
        } else {
            window->hide();
        }
        if (TDrawingFramework* framework = getDrawingFramework()) framework->cursorRefresh(false);
    });
    form.setCommand("shortCutLightTableSettings", [&form] {
        TProject* project = getCurrentProject();
        if (project == nullptr) return;
        // The dialog lives on the stack and is destroyed when the command returns after exec.
        TDlgLightTableSettings dialog(&form);
        dialog.project = project;
        dialog.drawingFramework = getDrawingFramework();
        dialog.exec();
    });
}

} // namespace qv
