/*
 * Runs the tile-mapping menu and panel commands on a project's engine and on the group of open
 * projects that share its library. getConnectedEngines builds that group with this engine first.
 * forwardEditModeAttributes and setUnsavedChangesToAllProjects walk the group, so an edit-mode
 * change or a modification reaches each open member. Each command looks up the engine through
 * engineOf or an equal test and does nothing while tile mapping is off; several commands end a
 * running tool interaction before they change anything.
 */
#include "mainwindow/apTileMappingCommands.h"

#include <vector>

#include "appframe/laLanguageManagement.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "mainwindow/apSelectionCommands.h"
#include "mainwindow/suProcessingUtilities.h"
#include "tilemap/tmTileMapOperationBroker.h"

namespace qv {

TTileMappingMenuState getTileMappingMenuState(const TProject* project) {
    TTileMappingMenuState state;
    // No project or no tile mapping: the default state, all flags false and tidmNone.
    if (project == nullptr || !project->isTileMappingEnabled()) return state;
    TTileMapEngine* engine = project->getTileMapEngine();
    if (engine == nullptr) return state;
    state.tileMapping = true;
    // Loading dependants is offered only while some connected project is still closed.
    state.loadDependentEnabled = !engine->isAllConnectedProjectsLoaded(false);
    state.syncMode = engine->getSyncModeEnabled();
    state.shownTileNumbers = engine->getShowTileIndexesOnCanvas();
    return state;
}

std::string checkTileMappingGuard(const TProject& project, bool requireConnectedProjectsLoaded,
                                  bool requireSyncMode) {
    TTileMapEngine* engine = project.getTileMapEngine();
    if (!project.isTileMappingEnabled() || engine == nullptr) return {};
    // The load check runs before the sync check, so its refusal wins when both fail.
    if (requireConnectedProjectsLoaded && !engine->isAllConnectedProjectsLoaded(false))
        return getText("STRING_CONST.tileMapping.error.connectedProjectsNotLoaded");
    if (requireSyncMode && !engine->getSyncModeEnabled())
        return getText("STRING_CONST.tileMapping.error.syncModeRequired");
    return {};
}

std::vector<TTileMapEngine*> getConnectedEngines(TTileMapEngine& engine) {
    // The given engine is put in first, so it is element 0 whatever the loaded list holds. A null
    // project, a project without an engine, or this engine again is skipped.
    std::vector<TTileMapEngine*> engines{&engine};
    for (TProject* project : engine.getLoadedConnectedProjects()) {
        TTileMapEngine* other = project != nullptr ? project->getTileMapEngine() : nullptr;
        if (other != nullptr && other != &engine) engines.push_back(other);
    }
    return engines;
}

void forwardEditModeAttributes(TTileMapEngine& engine) {
    for (TTileMapEngine* other : getConnectedEngines(engine)) {
        // The source engine is skipped; its attributes are the ones copied.
        if (other == &engine) continue;
        other->setUpdateMode(engine.getUpdateMode());
        other->setDuplicateModeEnabled(engine.getDuplicateModeEnabled());
        other->setNewTilesEditMode(engine.getNewTilesEditMode());
        other->setExistingTilesEditMode(engine.getExistingTilesEditMode());
    }
}

void setUnsavedChangesToAllProjects(TTileMapEngine& engine) {
    for (TTileMapEngine* member : getConnectedEngines(engine))
        if (TProject* project = member->getProject()) project->setUnsavedChanges(true);
}

namespace {

// An engine counts only while tile mapping is enabled, the same test the guard makes.
TTileMapEngine* engineOf(TProject& project) {
    return project.isTileMappingEnabled() ? project.getTileMapEngine() : nullptr;
}

} // namespace

bool chooseTilePlaceMode(TProject& project) {
    TTileMapEngine* engine = engineOf(project);
    if (engine == nullptr) return false;
    // Tooling is cancelled even when the mode is already place mode and false is returned.
    TProcessingUtil::cancelAnyTooling(&project, false, false, false);
    if (engine->getUpdateMode() == TTileMapUpdateMode::tmumPlaceTiles) return false;
    engine->setUpdateMode(TTileMapUpdateMode::tmumPlaceTiles);
    // Place mode always turns duplicate mode off, on the connected engines too through the forward
    // below.
    engine->setDuplicateModeEnabled(false);
    forwardEditModeAttributes(*engine);
    return true;
}

bool chooseTileModifyMode(TProject& project) {
    TTileMapEngine* engine = engineOf(project);
    // Unlike place mode, no tooling is cancelled and duplicate mode is kept.
    if (engine == nullptr || engine->getUpdateMode() == TTileMapUpdateMode::tmumModifyTiles) return false;
    engine->setUpdateMode(TTileMapUpdateMode::tmumModifyTiles);
    forwardEditModeAttributes(*engine);
    return true;
}

void toggleTileEditMode(TProject& project) {
    TTileMapEngine* engine = engineOf(project);
    if (engine == nullptr) return;
    // Only place mode becomes modify mode; modify mode or any other mode becomes place mode.
    engine->setUpdateMode(engine->getUpdateMode() == TTileMapUpdateMode::tmumPlaceTiles
                              ? TTileMapUpdateMode::tmumModifyTiles
                              : TTileMapUpdateMode::tmumPlaceTiles);
    forwardEditModeAttributes(*engine);
}

void setTileDuplicateMode(TProject& project, bool enabled) {
    if (TTileMapEngine* engine = engineOf(project)) {
        engine->setDuplicateModeEnabled(enabled);
        forwardEditModeAttributes(*engine);
    }
}

void setNewTilesEditMode(TProject& project, TNewTilesEditMode mode) {
    if (TTileMapEngine* engine = engineOf(project)) {
        engine->setNewTilesEditMode(mode);
        forwardEditModeAttributes(*engine);
    }
}

void setExistingTilesEditMode(TProject& project, TExistingTilesEditMode mode) {
    if (TTileMapEngine* engine = engineOf(project)) {
        engine->setExistingTilesEditMode(mode);
        forwardEditModeAttributes(*engine);
    }
}

TTileIndexDisplayMode chooseTileNumberDisplay(TProject& project, TTileIndexDisplayMode mode) {
    TTileMapEngine* engine = engineOf(project);
    if (engine == nullptr) return TTileIndexDisplayMode::tidmNone;
    // Choosing the mode already shown switches the display off; choosing tidmNone while nothing is
    // shown leaves it off.
    if (mode == engine->getShowTileIndexesOnCanvas()) mode = TTileIndexDisplayMode::tidmNone;
    engine->setShowTileIndexesOnCanvas(mode);
    return mode;
}

std::string checkTurnIntoTileMapProject(const TProject& project) {
    // The checks run in order, and the first failure's text is returned.
    if (project.isPatternDrawingEnabled())
        return getText("STRING_CONST.general.error.disablePatternDrawingBeforeUsingThisFunction");
    if (getProjectStereoDrawMode(project) != TStereoDrawMode::tdmNone)
        return getText("STRING_CONST.general.error.disableStereoDrawingBeforeUsingThisFunction");
    // The library's tiles have one colour table: the layers must share one,
    // and so must the frames of each layer (the flag alone says nothing of
    // a layer whose frames carry tables of their own).
    const TProjectLayerStack& stack = project.getLayerStack();
    // Both the stored flag and a fresh scan must report equal palettes.
    if (!stack.isLayerColorPalettesEqual() || !stack.scanIfLayerColorPalettesEqual())
        return getText("STRING_CONST.tileMapping.error.singleColorPaletteRequires");
    return {};
}

bool isOpaqueLayerMadeTransparentByConversion(const TProject& project) {
    return !project.isAlphaEnabled() && project.getLayerStack().hasOpaqueLayer();
}

std::string turnIntoNormalProject(TProject& project, const std::function<bool(const std::string&)>& confirm,
                                  bool& turnedBack) {
    turnedBack = false;
    TTileMapEngine* engine = engineOf(project);
    if (engine == nullptr) return {};
    // The load check comes before the question, so the user is not asked while a member is closed.
    if (!engine->isAllConnectedProjectsLoaded(false))
        return getText("STRING_CONST.tileMapping.error.connectedProjectsNotLoaded");
    // A missing confirm callback counts as No: nothing changes and turnedBack stays false.
    if (!confirm || !confirm(getText("STRING_CONST.tileMapping.confirmation.turnIntoNormalProject"))) return {};
    TProcessingUtil::cancelAnyTooling(&project, false, false, false);
    // The list first: removing an engine changes the group it came from.
    std::vector<TProject*> others;
    for (TTileMapEngine* member : getConnectedEngines(*engine))
        if (member != engine && member->getProject() != nullptr) others.push_back(member->getProject());
    // The other members lose their engines before this project, whose engine the list was built
    // from.
    for (TProject* other : others) {
        other->removeTileMapEngine();
        other->setUnsavedChanges(true);
    }
    project.removeTileMapEngine();
    project.setUnsavedChanges(true);
    turnedBack = true;
    return {};
}

std::string cleanUpTileLibrary(TProject& project, TTileOptimizationSet modes, bool& changed) {
    changed = false;
    // Without tile mapping: empty text, and changed stays false.
    if (!project.isTileMappingEnabled() || project.getTileMapEngine() == nullptr) return {};
    // Both conditions are required: all connected projects open and sync mode on.
    if (std::string refusal = checkTileMappingGuard(project, true, true); !refusal.empty()) return refusal;
    TTileMapOperationBroker* broker = getTileMapOperationBroker();
    if (broker == nullptr) return getText("STRING_CONST.tileMapping.error.tileLibraryNotAvailable");
    TProcessingUtil::cancelAnyTooling(&project, false, false, false);
    // changed reports whether optimize altered anything; a refusal above leaves it false.
    changed = broker->optimize(project, modes);
    return {};
}

} // namespace qv
