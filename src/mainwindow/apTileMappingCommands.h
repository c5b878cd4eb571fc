#pragma once

// The TileMapping menu's and the tile-mapping panel's commands without
// widgets: the main window's handlers forward here (after any dialog), and
// tests call these routines directly. Refusals come back as the error text
// the main window shows; an empty text means the command ran.

#include <functional>
#include <string>

#include "tilemap/tmTileIndexSource.h"
#include "tilemap/tmTileMapEngine.h"

namespace qv {

class TProject;

// What the TileMapping menu and the tile-mapping panel show for a project
// (none: no project).
struct TTileMappingMenuState {
    // The project exists and has tile mapping.
    bool tileMapping = false;
    // Tile mapping, and some connected project is not open.
    bool loadDependentEnabled = false;
    bool syncMode = false;
    TTileIndexDisplayMode shownTileNumbers = TTileIndexDisplayMode::tidmNone;
};
TTileMappingMenuState getTileMappingMenuState(const TProject* project);

// The guard of the commands that need a working engine: the text of the
// first refusal (connected projects not all open, sync mode off), empty when
// the command may run. A project without tile mapping gets no text: the
// commands do nothing for it (ask isTileMappingEnabled first).
std::string checkTileMappingGuard(const TProject& project, bool requireConnectedProjectsLoaded,
                                  bool requireSyncMode);

// The engines of every open project that shares the library, this one first.
std::vector<TTileMapEngine*> getConnectedEngines(TTileMapEngine& engine);
// The four edit fields (update mode, duplicate mode, new-tiles and
// existing-tiles edit modes) to every other open project of the group.
void forwardEditModeAttributes(TTileMapEngine& engine);
// Every open project of the group is marked as having unsaved changes.
void setUnsavedChangesToAllProjects(TTileMapEngine& engine);

// The place button: a running tool interaction ends; modify mode becomes
// place mode and duplicate mode goes off. Nothing without tile mapping.
// True when the mode changed.
bool chooseTilePlaceMode(TProject& project);
// The modify button: place mode becomes modify mode, duplicate mode kept.
bool chooseTileModifyMode(TProject& project);
// The edit-mode key: place mode becomes modify mode, any other mode place
// mode; duplicate mode stays as it is.
void toggleTileEditMode(TProject& project);
void setTileDuplicateMode(TProject& project, bool enabled);
void setNewTilesEditMode(TProject& project, TNewTilesEditMode mode);
void setExistingTilesEditMode(TProject& project, TExistingTilesEditMode mode);

// The tile-number display switch: choosing the mode already shown (or
// tidmNone) shows none, any other mode shows that one. Returns the mode now
// shown; tidmNone without tile mapping.
TTileIndexDisplayMode chooseTileNumberDisplay(TProject& project, TTileIndexDisplayMode mode);

// Whether the project may become a tile-map project: pattern drawing off,
// stereo drawing off, and every layer and frame on one colour table, in
// that order; the first refusal's text, else empty.
std::string checkTurnIntoTileMapProject(const TProject& project);
// The project has no alpha plane and a layer without a transparent colour:
// the conversion makes that layer transparent, which the user is told.
bool isOpaqueLayerMadeTransparentByConversion(const TProject& project);

// The library clean-up (remove empty, duplicate or unused tiles, or all
// three): refused (the text) while a connected project is not open or sync
// mode is off; otherwise a running tool interaction ends and the operation
// broker removes the chosen kinds of tiles, renumbering the maps, as one
// undo step when anything changed (changed tells). The project and its
// connected projects count as changed either way.
std::string cleanUpTileLibrary(TProject& project, TTileOptimizationSet modes, bool& changed);

// Turns a tile-map project back into an ordinary one. Refused (the text)
// while a connected project is not open; the question (Yes: go on) is asked
// next and a No changes nothing (empty text, false in turnedBack). Every
// connected project loses its engine and is marked as changed, then the
// project itself loses its engine; no undo step is made (the histories are
// cleared, as the maps they refer to are gone).
std::string turnIntoNormalProject(TProject& project, const std::function<bool(const std::string&)>& confirm,
                                  bool& turnedBack);

} // namespace qv
