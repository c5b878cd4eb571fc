#pragma once

// The PaintMode menu and the colour controls of the upper tool bar: the
// default-colours image, the gradient strip with its buttons, the drawing
// opacity, the paint-mode amount and mix paint on alpha.

namespace qv {

class TMenu;
class TMainForm;

// The PaintMode menu's entries in their order (the modes with a default key
// first).
void addPaintModeMenuItems(TMenu& menu);
// The entries as one radio group, their commands, and the tool-bar controls
// (made here when the window has none) with their handlers.
void installPaintModeCommands(TMainForm& form);

} // namespace qv
