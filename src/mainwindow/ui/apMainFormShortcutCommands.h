#pragma once

namespace qv {

class TMenu;
class TMainForm;
struct TKeyboardShortcut;

// The commands of the shortcut dialogs: File > Keyboard Shortcuts opens the
// list of every command's shortcut; Help > Find Shortcuts searches the
// commands and runs the one chosen.
//
// The File entry joins the menu model before the menu bar is built.
void addShortcutMenuItems(TMenu& menu);
void installShortcutCommands(TMainForm& form);

// Whether the command can run now: it has a command, and its menu entry and
// every menu above it are enabled.
bool isShortcutCommandEnabled(const TMainForm& form, const TKeyboardShortcut& entry);
// Writes the current shortcuts into the main menu and shows them there.
void applyShortcutsToMainForm(TMainForm& form);

} // namespace qv
