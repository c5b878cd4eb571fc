/*
 * Ties the floating palette window to the main form by filling callback slots rather than by
 * direct references. It fills the show command, the host callbacks the window uses for shortcut
 * lookup, its own keys, main commands and the check mark, and the picking callbacks for the
 * pipette and the stencil tool. Each callback holds a QPointer to the form or the window. Once
 * that object is destroyed, the call returns without effect, and the shortcut lookup returns 0.
 */
#include "mainwindow/ui/apMainFormPaletteWindow.h"

#include <QAction>
#include <QPointer>

#include <string>
#include <utility>
#include <vector>

#include "appframe/apMenuModel.h"
#include "colourui/ui/apDlgFloatingPalette.h"
#include "mainwindow/ui/apMainForm.h"
#include "tools/apPickingToolServices.h"

namespace qv {

void addPaletteWindowMenuItems(TMenu& menu) {
    TMenuItem& root = menu.getItems();
    // Added once; unlike the layers entry, a missing Options menu is created.
    if (root.find("miShowPaletteWindow") != nullptr) return;
    TMenuItem* options = root.find("miOptions");
    if (options == nullptr) options = &root.add("miOptions", "miOptions");
    options->add("miShowPaletteWindow", "miShowPaletteWindow");
}

void installPaletteWindow(TMainForm& form, TDlgFloatingPalette& window) {
    QPointer<TDlgFloatingPalette> palette = &window;
    QPointer<TMainForm> mainForm = &form;
    if (QAction* show = form.findAction("miShowPaletteWindow")) {
        show->setCheckable(true);
        // The mark starts from the window's visibility at install.
        show->setChecked(window.isVisible());
    }
    form.setCommand("miShowPaletteWindow", [palette] {
        if (!palette) return;
        // Toggles from the window's real visibility rather than the action's mark; the mark
        // follows through setShownCheck.
        const bool show = !palette->isVisible();
        palette->setVisible(show);
        if (show) {
            palette->raise();
            palette->activateWindow();
        }
    });

    TDlgFloatingPalette::THost& host = TDlgFloatingPalette::host();
    host.shortCutOf = [mainForm](const std::string& itemName) -> TShortCut {
        if (!mainForm) return 0;
        // 0 when no menu item has the name.
        const TMenuItem* item = mainForm->getMainMenu().getItems().find(itemName);
        return item != nullptr ? item->getShortCut() : TShortCut(0);
    };
    // The window's list replaces the form's window-specific shortcuts; the commands are moved out
    // of the argument.
    host.setWindowShortcuts = [mainForm](std::vector<TWindowShortcut> shortcuts) {
        if (!mainForm) return;
        std::vector<std::pair<TShortCut, TMainForm::TCommand>> list;
        for (TWindowShortcut& shortcut : shortcuts)
            list.emplace_back(shortcut.shortCut, std::move(shortcut.command));
        mainForm->setWindowSpecificShortcuts(std::move(list));
    };
    host.runMainCommand = [mainForm](const std::string& itemName) {
        if (mainForm) mainForm->executeCommand(itemName);
    };
    host.setShownCheck = [mainForm](bool shown) {
        if (!mainForm) return;
        if (QAction* action = mainForm->findAction("miShowPaletteWindow")) action->setChecked(shown);
    };

    // The pipette's pick into the palette and the stencil definition tool's
    // page: the window comes up when it was hidden, so that the user sees
    // what the tool did.
    TPickingToolServices& picking = getPickingToolServices();
    picking.selectColorInPalette = [palette](int32_t index, bool select) {
        if (!palette) return;
        if (!palette->isVisible()) palette->show();
        palette->selectColor(index, select);
    };
    picking.showStencilPage = [palette] {
        if (!palette) return;
        if (!palette->isVisible()) palette->show();
        palette->ensureStencilTab();
    };
}

} // namespace qv
