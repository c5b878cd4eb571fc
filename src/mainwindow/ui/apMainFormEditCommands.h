#pragma once

namespace qv {

class TMenu;
class TMainForm;

// The Edit menu's clipboard commands: copy, cut and paste of pixels (merged
// and as new layers too), the brush through the clipboard and emptying it.
//
// addEditMenuItems adds the entries the menu model lacks before the menu
// bar is built; installEditCommands gives every entry its command and makes
// the menu enable the clipboard, undo and redo entries when it opens.
void addEditMenuItems(TMenu& menu);
void installEditCommands(TMainForm& form);

} // namespace qv
