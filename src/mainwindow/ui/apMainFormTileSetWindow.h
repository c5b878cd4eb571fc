#pragma once

namespace qv {

class TDlgTilePalette;
class TMainForm;

// TileMapping > Show Tile Set Window ("miShowTilePaletteWindow", checked
// while the window is shown): shows the tile set window for the current
// tile-map project, or closes it. Without the window the entry has no
// command and stays disabled.
void installTileSetWindow(TMainForm& form, TDlgTilePalette& window);
// Shows the window for the current project (a new or converted tile-map
// project); false when there is no window or no tile-map project.
bool showTileSetWindow();

} // namespace qv
