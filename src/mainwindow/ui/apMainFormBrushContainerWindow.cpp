/*
 * Adds a show/hide entry for the brush container window to the Options menu and binds it to a
 * visibility toggle; the entry must be added first, or findAction finds nothing to make checkable.
 */
#include "mainwindow/ui/apMainFormBrushContainerWindow.h"

#include <QAction>
#include <QPointer>

#include "appframe/apMenuModel.h"
#include "mainwindow/ui/apMainForm.h"
#include "toolwindows/ui/apDlgBrushContainer.h"

namespace qv {

void addBrushContainerWindowMenuItems(TMenu& menu) {
    TMenuItem& root = menu.getItems();
    // Returning when the entry exists keeps repeated calls from adding it twice.
    if (root.find("miShowBrushContainer") != nullptr) return;
    TMenuItem* options = root.find("miOptions");
    if (options == nullptr) options = &root.add("miOptions", "miOptions");
    options->add("miShowBrushContainer", "miShowBrushContainer");
}

void installBrushContainerWindow(TMainForm& form, TDlgBrushContainer& window) {
    // The guarded pointer turns null if the window is destroyed, so the command then does nothing.
    QPointer<TDlgBrushContainer> brushContainer = &window;
    if (QAction* item = form.findAction("miShowBrushContainer")) {
        item->setCheckable(true);
        item->setChecked(window.isVisible());
    }
    form.setCommand("miShowBrushContainer", [brushContainer] {
        if (!brushContainer) return;
        // The window's show and hide set the item's check mark.
        const bool show = !brushContainer->isVisible();
        brushContainer->setVisible(show);
        if (show) brushContainer->raise();
    });
}

} // namespace qv
