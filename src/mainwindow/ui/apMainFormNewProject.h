#pragma once

namespace qv {

class TMainForm;
class TMenu;
class TProject;

// File > New: the new-project dialog (Ctrl+N), new projects from the
// current brush, from the clipboard and from single images.
//
// The sub-menu "miNewProject" takes the place of "miCreateProject" in the
// File menu before the menu bar is built and holds "miCreateProject",
// "miCreateProjectFromBrush", "miCreateProjectfromClipboard" and
// "miCreateProjectFromImages"; opening it enables the clipboard entry only
// when the clipboard holds something. The images entry gets its command
// with the image-series commands.
void addNewProjectMenuItems(TMenu& menu);
void installNewProjectCommands(TMainForm& form);

// Shows the new-project dialog; on OK the new project becomes current (and
// the tile set window opens for a tile map). The new project, or null.
TProject* openNewProjectDialog(TMainForm& form);
// The project from the brush and from the clipboard, made current; null
// when nothing was made.
TProject* createProjectFromBrushCommand(TMainForm& form);
TProject* createProjectFromClipboardCommand(TMainForm& form);

} // namespace qv
