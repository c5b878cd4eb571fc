#pragma once

namespace qv {

class TDlgFloatingPalette;
class TMainForm;
class TMenu;

// The show item of the palette window (Options menu). Without the window
// it has no command and stays disabled.
void addPaletteWindowMenuItems(TMenu& menu);

// Connects the palette window with the main window: the show item toggles
// it and follows it with its check mark, the window takes the keys of the
// main window's palette items while it is active, runs the frame commands,
// and the pipette and the stencil definition tool reach it.
void installPaletteWindow(TMainForm& form, TDlgFloatingPalette& window);

} // namespace qv
