#pragma once

namespace qv {

class TMenu;
class TMainForm;

// The Layers, Selection and Processing menus: the layer commands, selecting
// and clearing pixels, selection files, pattern drawing and the stereo
// drawing and 3D view modes.
//
// addSelectionMenuItems puts the entries of the three menus in their order
// (the entries other installers add stay where they are put) before the menu
// bar is built; installSelectionCommands gives them their commands, their
// check marks and a listener that keeps the marks and the selection entries
// in step with the current project.
void addSelectionMenuItems(TMenu& menu);
void installSelectionCommands(TMainForm& form);

} // namespace qv
