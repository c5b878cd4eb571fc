#pragma once

namespace qv {

class TMenu;
class TMainForm;
class TProject;

// The commands that open the project settings and preferences dialogs (File
// menu) and the resize-project dialog (Frame menu, and the resize button
// beside the project size of the work view).
//
// The items join the menu model before the menu bar is built:
// "miProjectSettings" and "miPreferences" before "miExit" in the File menu,
// "miResizeFrame" after "miDeleteFrame" in the Frame menu.
void addProjectDialogMenuItems(TMenu& menu);
void installProjectDialogCommands(TMainForm& form);

// The commands themselves, on the current project.
void projectSettingsCommand(TMainForm& form);
void resizeProjectCommand(TMainForm& form);
// The preferences dialog; afterwards, OK or not, the pixels, colour selectors,
// palettes and tile views are drawn again.
void preferencesCommand(TMainForm& form);

} // namespace qv
