#pragma once

namespace qv {

class TMainForm;

// The TileMapping menu's commands that move tiles and maps out of and into a
// tile-map project: Import Tiles ("miImportTiles": a picture chosen in the
// open dialog, then the import dialog), Export Tiles ("miExportTiles") and
// Export Tile Map Data ("miTileMapDataExport").
void installTileExportCommands(TMainForm& form);

void importTilesCommand(TMainForm& form);
void exportTilesCommand(TMainForm& form);
void tileMapDataExportCommand(TMainForm& form);

} // namespace qv
