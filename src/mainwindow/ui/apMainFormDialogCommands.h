#pragma once

namespace qv {

class TMenu;
class TMainForm;

// The menu commands that open the selection border dialog, the drawing grid
// settings dialog, the print dialog (File > Print) and the about window
// (Help > About).
//
// The items join the menu model before the menu bar is built: the four
// selection reshaping commands in the sub-menu "miModifySelection" of the
// Selection menu, the grid settings beside "miShowZoomGrid".
void addDialogMenuItems(TMenu& menu);
// Installs the commands; the reshaping items are enabled when the sub-menu
// opens, exactly while the current project's pixel selection is active.
void installDialogCommands(TMainForm& form);

} // namespace qv
