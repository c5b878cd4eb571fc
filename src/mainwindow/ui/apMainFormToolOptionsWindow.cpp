/*
 * Puts the entry that shows and hides the tool options window into the Options menu.
 * addToolOptionsWindowMenuItems works on the menu model, and installToolOptionsWindow binds that
 * entry to a command that flips the window's visibility.
 */
#include "mainwindow/ui/apMainFormToolOptionsWindow.h"

#include <QAction>
#include <QPointer>

#include "appframe/apMenuModel.h"
#include "canvas/apDrawingFramework.h"
#include "mainwindow/ui/apMainForm.h"
#include "toolwindows/ui/apDlgToolOptions.h"

namespace qv {

void addToolOptionsWindowMenuItems(TMenu& menu) {
    TMenuItem& root = menu.getItems();
    // A second call adds nothing; a missing Options menu is created at the root first.
    if (root.find("miShowToolOptions") != nullptr) return;
    TMenuItem* options = root.find("miOptions");
    if (options == nullptr) options = &root.add("miOptions", "miOptions");
    options->add("miShowToolOptions", "miShowToolOptions");
}

void installToolOptionsWindow(TMainForm& form, TDlgToolOptions& window) {
    // QPointer clears itself when the window is destroyed, so the command then returns without
    // touching it.
    QPointer<TDlgToolOptions> toolOptions = &window;
    if (QAction* item = form.findAction("miShowToolOptions")) {
        item->setCheckable(true);
        item->setChecked(window.isVisible());
    }
    form.setCommand("miShowToolOptions", [toolOptions] {
        if (!toolOptions) return;
        // The window's show and hide set the item's check mark.
        const bool show = !toolOptions->isVisible();
        toolOptions->setVisible(show);
        // A window being shown is also raised, so it does not stay hidden behind others.
        if (show) toolOptions->raise();
        if (TDrawingFramework* framework = getDrawingFramework()) framework->cursorRefresh(false);
    });
}

} // namespace qv
