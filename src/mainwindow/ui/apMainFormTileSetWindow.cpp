/*
 * Opens the tile set window for the current tile-map project, and connects the window to the main
 * form's "show tile palette" command and its shortcut list. QPointer guards make the command and
 * the shortcut hook do nothing once the window or the form is gone.
 */
#include "mainwindow/ui/apMainFormTileSetWindow.h"

#include <QAction>
#include <QPointer>

#include <utility>
#include <vector>

#include "appframe/apSystemPresets.h"
#include "document/project/prProject.h"
#include "mainwindow/ui/apMainForm.h"
#include "tilemap/ui/tmDlgTilePalette.h"

namespace qv {

// Returns false, changing nothing, unless there is a window and a current project with tile
// mapping. The presets are updated before the window is shown.
bool showTileSetWindow() {
    TDlgTilePalette* window = getTilePaletteWindow();
    TProject* project = getCurrentProject();
    if (window == nullptr || project == nullptr || !project->isTileMappingEnabled()) return false;
    appPresets.showTileLibraryWindow = true;
    window->setProject(project);
    window->show();
    window->raise();
    window->updateAllTiles();
    return true;
}

void installTileSetWindow(TMainForm& form, TDlgTilePalette& window) {
    // Guards the command against a destroyed window; the captured pointer becomes null then.
    QPointer<TDlgTilePalette> tileSet = &window;
    if (QAction* item = form.findAction("miShowTilePaletteWindow")) {
        item->setCheckable(true);
        // Starts the check mark from the window's current visibility.
        item->setChecked(window.isVisible());
    }
    form.setCommand("miShowTilePaletteWindow", [tileSet] {
        if (!tileSet) return;
        // The window's show and hide set the item's check mark; closing it
        // here is the user's close, which the next start remembers.
        if (tileSet->isVisible())
            tileSet->close();
        else
            showTileSetWindow();
    });
    QPointer<TMainForm> mainForm = &form;
    // Passes the window's shortcuts to the form, moving each command into a vector of key and
    // command pairs.
    window.setWindowShortcuts = [mainForm](TDlgTilePalette::TWindowShortcutList shortcuts) {
        if (!mainForm) return;
        std::vector<std::pair<TShortCut, TMainForm::TCommand>> list;
        for (auto& [key, command] : shortcuts)
            list.emplace_back(key, std::move(command));
        mainForm->setWindowSpecificShortcuts(std::move(list));
    };
    // Applies the menu state now, since the palette entry's visibility depends on the project.
    form.updateTileMappingMenus();
}

} // namespace qv
