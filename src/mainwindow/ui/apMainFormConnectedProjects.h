#pragma once

namespace qv {

class TMenu;
class TMainForm;

// The TileMapping menu's commands for connected tile-map projects: the
// connected-projects dialog ("miConnectedTileMapProjects") and opening the
// members that are not open yet ("miLoadDependentTileMapProjects"). Both
// ask before a member outside the project's folder is opened.
void addConnectedProjectsMenuItems(TMenu& menu);
void installConnectedProjectsCommands(TMainForm& form);

void connectedTileMapProjectsCommand(TMainForm& form);
void loadDependentTileMapProjectsCommand(TMainForm& form);

} // namespace qv
