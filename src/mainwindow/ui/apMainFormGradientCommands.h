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

} // namespace qv
