#pragma once

class QWidget;

namespace qv {

class TMenu;
class TMainForm;

// The Help menu's pages (contents, search, the maker's support, tutorial
// and news pages) and the help key: the key of "shortCutOpenHelpTopic"
// (F1 unless the user gave it another) opens the page that explains the
// window it was pressed in.

// The page items join the Help menu around the shortcut search and the
// about window: contents and search first, the maker's pages before About.
void addHelpMenuItems(TMenu& menu);
void installHelpCommands(TMainForm& form);

// Whether the help key opens help in this window: any form of the program
// except the two keyboard shortcut dialogs, where the key can be given to a
// command.
bool windowTakesHelpKey(const QWidget& window);
// Opens the page of the window's class; a page that cannot be opened is
// reported in a message box over the window.
void showHelpForWindow(QWidget& window);

} // namespace qv
