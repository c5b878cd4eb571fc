#pragma once

namespace qv {

class TMenu;
class TMainForm;

// The Colors menu's gradient and pattern windows: Edit Gradients (the
// gradient list of the project's colour plane), Halftone Patterns (the
// pattern of the halftone paint mode, from the pattern library) and Edit
// Color Palette (the palette dialog over the active frame's palette).
void addGradientMenuItems(TMenu& menu);
void installGradientCommands(TMainForm& form);

// The gradient editor on the current project's selected gradient (a double
// click on the tool bar's gradient strip), one undo step on OK.
void openGradientEditor(TMainForm& form);
// The gradient chooser below the tool bar's gradient strip; the gradient
// manager when the chooser asks for it.
void selectGradientCommand(TMainForm& form);

} // namespace qv
