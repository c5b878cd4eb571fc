#pragma once

namespace qv {

class TMenu;
class TMainForm;

// The TileMapping menu and the tile-mapping panel of the upper strip.
//
// addTileMappingMenuItems puts the menu's entries in their order (with the
// tile-number display as a sub-menu) before the menu bar is built;
// installTileMappingCommands builds the panel, gives the entries and the
// panel's controls their commands and installs a listener that runs
// updateTileMappingMenus when the current project or its settings change.
// The handlers themselves are TMainForm's methods; their logic lives in
// mainwindow/apTileMappingCommands.h.
void addTileMappingMenuItems(TMenu& menu);
void installTileMappingCommands(TMainForm& form);

} // namespace qv
