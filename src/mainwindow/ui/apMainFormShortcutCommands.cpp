/*
 * Provides the keyboard-shortcut list and the shortcut-search command, adds the list's entry under
 * File, and decides whether a shortcut's command can run. After either dialog, any change is
 * written through applyShortcutsToMainForm, which stores the active shortcuts into the menu model
 * and then has the form apply them.
 */
#include "mainwindow/ui/apMainFormShortcutCommands.h"

#include <QAction>
#include <QMenu>

#include <exception>
#include <string>

#include "appframe/apKeyboardShortCuts.h"
#include "appframe/apMenuModel.h"
#include "appframe/laLanguageManagement.h"
#include "events/ui/apAppEventQueue.h"
#include "mainwindow/apMainFormTexts.h"
#include "mainwindow/ui/apDlgFindKeyboardShortCuts.h"
#include "mainwindow/ui/apDlgKeyboardShortCuts.h"
#include "mainwindow/ui/apMainForm.h"

namespace qv {

namespace {

void showKeyboardShortcuts(TMainForm& form) {
    // The result is kept so that shortcuts are applied only after the dialog has been destroyed.
    int result = mrCancel;
    {
        TDlgKeyboardShortCuts dialog(&form);
        result = dialog.showModal();
    }
    if (result == mrOk) applyShortcutsToMainForm(form);
}

void findShortcuts(TMainForm& form) {
    TKeyboardShortcut chosen;
    bool modified = false;
    {
        TDlgFindKeyboardShortCuts dialog(&form);
        dialog.setCommandEnabled(
            [&form](const TKeyboardShortcut& entry) { return isShortcutCommandEnabled(form, entry); });
        dialog.showModal();
        // Both results are read before the dialog is destroyed at the end of this block.
        chosen = dialog.shortcutToExecute;
        modified = dialog.shortcutsModified;
    }
    if (modified) {
        applyShortcutsToMainForm(form);
        // A failed save is reported, but the shortcuts applied just above stay in effect.
        try {
            activeShortcuts().saveAsUserSettings();
        } catch (const std::exception& error) {
            showMessagePopup(std::string("The shortcuts could not be stored: ") + error.what(),
                             TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
        }
    }
    // A negative index means no command was chosen. Otherwise the command runs only after the
    // dialog has closed and shortcuts were re-applied.
    if (chosen.index < 0) return;
    form.executeCommand(chosen.name);
}

} // namespace

void addShortcutMenuItems(TMenu& menu) {
    TMenuItem& root = menu.getItems();
    // Prevents a duplicate entry; nothing is added if there is no File menu.
    if (root.find("miKeyboradShortCuts")) return;
    if (TMenuItem* file = root.find("miFile")) file->add("miKeyboradShortCuts", "miKeyboradShortCuts");
}

void installShortcutCommands(TMainForm& form) {
    form.setCommand("miKeyboradShortCuts", [&form] { showKeyboardShortcuts(form); });
    form.setCommand("shortcutFindShortcuts", [&form] { findShortcuts(form); });
}

bool isShortcutCommandEnabled(const TMainForm& form, const TKeyboardShortcut& entry) {
    if (!form.hasCommand(entry.name)) return false;
    // The keys of the hidden shortcut menu have no entry of their own.
    const QAction* action = form.findAction(entry.name);
    // A command without a menu action counts as enabled once it has a command.
    if (!action) return true;
    if (!action->isEnabled()) return false;
    // Walks up through the parent QMenus; a disabled menu or menu action at any level disables the
    // command.
    for (const QMenu* menu = qobject_cast<const QMenu*>(action->parent()); menu;
         menu = qobject_cast<const QMenu*>(menu->parent()))
        if (!menu->isEnabled() || !menu->menuAction()->isEnabled()) return false;
    return true;
}

void applyShortcutsToMainForm(TMainForm& form) {
    activeShortcuts().storeToMenu(form.getMainMenu());
    // The main window hands the keys on to every consumer and shows them in the menus.
    form.applyKeyboardShortcuts();
}

} // namespace qv
