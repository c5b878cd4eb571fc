/*
 * Keeps a group of projects that share one tile library: the list of member entries (uid and file
 * name), how entries resolve to open projects, and the engine methods that load, change and sync
 * the group. Entries resolve through a global services object set by setConnectedProjectServices:
 * the host first, then by uid, and by file name only where the caller asks for it. Loading and
 * setConnectedProjects hand the host's library to members that can share it and push the list to
 * them through propagate. The forward methods copy settings, palettes and modes from the host to
 * each loaded member and mark changed members unsaved.
 */
#include "tilemap/tmConnectedMapProjects.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "appframe/laLanguageManagement.h"
#include "document/history/hiOperationHistory.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "document/project/prProjectSettings.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apColorConstraintProcessor.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "pixeldata/apGradientCollection.h"
#include "tilemap/tmTileLibrary.h"
#include "tilemap/tmTileMapEngine.h"

namespace qv {

namespace fs = std::filesystem;

namespace {

// Null until setConnectedProjectServices runs; while it is null, entries resolve only to the host.
IConnectedProjectServices* gConnectedProjectServices = nullptr;

// An empty name, a file-system error or a path that is not a regular file all count as missing.
bool connectedFileExists(const std::string& file) {
    if (file.empty()) return false;
    std::error_code error;
    return fs::is_regular_file(fs::path(file), error);
}

// The entry names the host itself: by its uid, or by its file while the
// entry has no uid yet.
bool isHostEntry(const TConnectedMapProjectEntry& entry, const TProject* host) {
    if (host == nullptr) return false;
    // Once an entry has a uid, the uid alone decides: an entry with another uid never matches the
    // host by its file name.
    if (!entry.projectId.empty()) return entry.projectId == host->getUid();
    return !entry.projectFilename.empty() && entry.projectFilename == host->getFileName();
}

// The open project an entry names: the host, else by uid, else by file name.
TProject* findEntryProject(const TConnectedMapProjectEntry& entry, TProject* host, bool byFileName) {
    if (isHostEntry(entry, host)) return host;
    IConnectedProjectServices* services = gConnectedProjectServices;
    if (services == nullptr) return nullptr;
    if (TProject* project = services->findByUid(entry.projectId)) return project;
    // byFileName lets getProjects resolve by uid only, while the load, change and check paths also
    // accept a match by file name.
    if (byFileName && !entry.projectFilename.empty()) return services->findByFilename(entry.projectFilename);
    return nullptr;
}

TTileMapEngine* tileEngineOf(TProject* project) {
    // A project with tile mapping switched off counts as having no engine for the group.
    if (project == nullptr || !project->isTileMappingEnabled()) return nullptr;
    return project->getTileMapEngine();
}

// Only a tile-map project with tiles of the same size and the same alpha
// state can use the library: a project file may name any other file.
bool canShareLibrary(const TTileMapEngine& engine, TProject* project) {
    const TTileMapEngine* other = tileEngineOf(project);
    return other != nullptr && other->getTileWidth() == engine.getTileWidth() &&
           other->getTileHeight() == engine.getTileHeight() &&
           other->getTileLibrary().getIsAlphaEnabled() == engine.getTileLibrary().getIsAlphaEnabled();
}

} // namespace

void setConnectedProjectServices(IConnectedProjectServices* services) {
    gConnectedProjectServices = services;
}

IConnectedProjectServices* getConnectedProjectServices() {
    return gConnectedProjectServices;
}

void registerConnectedMapProjectsPart() {
    // Copies the current factory set, fills in the loaded check and stores the set back, so the
    // other factories stay as they were. The check passes false, so no missing-projects event is
    // sent from it.
    TProjectPartFactories factories = getProjectPartFactories();
    factories.areAllConnectedProjectsLoaded = [](TTileMapEngine& engine) {
        return engine.isAllConnectedProjectsLoaded(false);
    };
    setProjectPartFactories(factories);
}

// ---------------------------------------------------------------------------
// The list

bool TConnectedMapProjectEntry::equals(const TConnectedMapProjectEntry* other) const {
    // Both fields must match exactly; a null other is never equal.
    return other != nullptr && projectId == other->projectId && projectFilename == other->projectFilename;
}

int32_t TConnectedMapProjects::indexOf(const std::string& projectId, const std::string& fileName) const {
    for (size_t i = 0; i < FProjects.size(); ++i) {
        const TConnectedMapProjectEntry& entry = *FProjects[i];
        // An entry matches on either field, and empty arguments are ignored: with both arguments
        // empty nothing matches and the answer is -1.
        if ((!projectId.empty() && entry.projectId == projectId) ||
            (!fileName.empty() && entry.projectFilename == fileName))
            return int32_t(i);
    }
    return -1;
}

void TConnectedMapProjects::add(const std::string& projectId, const std::string& fileName) {
    // An entry is not added when the uid or the file name matches an entry already listed, even if
    // its other field differs.
    if (indexOf(projectId, fileName) >= 0) return;
    auto entry = std::make_unique<TConnectedMapProjectEntry>();
    entry->projectFilename = fileName;
    entry->projectId = projectId;
    FProjects.push_back(std::move(entry));
}

void TConnectedMapProjects::remove(int32_t index) {
    // Out-of-range indices are ignored without effect.
    if (index < 0 || index >= getCount()) return;
    FProjects.erase(FProjects.begin() + index);
}

void TConnectedMapProjects::move(int32_t fromIndex, int32_t toIndex) {
    if (fromIndex < 0 || fromIndex >= getCount() || toIndex < 0 || toIndex >= getCount() || fromIndex == toIndex)
        return;
    // The entry is removed before it is inserted, so toIndex counts in the shortened list: moving
    // index 0 to 2 in [A,B,C] gives [B,C,A].
    std::unique_ptr<TConnectedMapProjectEntry> entry = std::move(FProjects[size_t(fromIndex)]);
    FProjects.erase(FProjects.begin() + fromIndex);
    FProjects.insert(FProjects.begin() + toIndex, std::move(entry));
}

bool TConnectedMapProjects::apply(const TConnectedMapProjects& other) {
    if (&other == this) return true;
    // The answer tells whether both lists held equal entries in the same order before the copy. It
    // is taken before clearing, and FHostProject is left as it was.
    bool equal = other.getCount() == getCount();
    for (size_t i = 0; equal && i < FProjects.size(); ++i)
        equal = FProjects[i]->equals(other.FProjects[i].get());
    // Clearing first is needed because add skips entries already present; adding through add also
    // collapses duplicates found in other.
    FProjects.clear();
    for (const auto& entry : other.FProjects)
        add(entry->projectId, entry->projectFilename);
    return equal;
}

std::vector<TProject*> TConnectedMapProjects::getProjects() const {
    std::vector<TProject*> projects;
    // Unresolved entries are skipped, and each open project appears once, in list order.
    for (const auto& entry : FProjects) {
        TProject* project = findEntryProject(*entry, FHostProject, false);
        if (project != nullptr && std::find(projects.begin(), projects.end(), project) == projects.end())
            projects.push_back(project);
    }
    return projects;
}

void TConnectedMapProjects::setProjectId(const std::string& fileName, const std::string& projectId) {
    // Matches by file name only; only the first entry with that file gets the uid.
    const int32_t index = indexOf({}, fileName);
    if (index >= 0) FProjects[size_t(index)]->projectId = projectId;
}

void TConnectedMapProjects::propagate() {
    for (TProject* project : getProjects()) {
        // The host is skipped; every other resolved member with tile mapping gets this list
        // through apply.
        if (project == FHostProject) continue;
        if (TTileMapEngine* engine = tileEngineOf(project)) engine->getConnectedMapProjects().apply(*this);
    }
}

std::vector<std::string> TConnectedMapProjects::getFileNames(bool omitPath) const {
    std::vector<std::string> names;
    for (const auto& entry : FProjects)
        names.push_back(omitPath ? fs::path(entry->projectFilename).filename().string() : entry->projectFilename);
    return names;
}

void TConnectedMapProjects::reset() {
    FProjects.clear();
    // Leaves a single entry naming the host, or an empty list when no host is set.
    if (FHostProject != nullptr) add(FHostProject->getUid(), FHostProject->getFileName());
}

// ---------------------------------------------------------------------------
// The engine's group

std::vector<TProject*> TTileMapEngine::getLoadedConnectedProjects() const {
    std::vector<TProject*> projects;
    if (FProject == nullptr) return projects;
    // The host comes first. A listed project joins only if it resolves by uid and its engine
    // already holds this very library object, so members that cannot share, or have not been
    // switched over yet, are left out.
    projects.push_back(FProject);
    for (TProject* project : FConnectedMapProjects->getProjects())
        if (project != FProject && tileEngineOf(project) != nullptr &&
            tileEngineOf(project)->getTileLibraryReference() == FTileLibrary)
            projects.push_back(project);
    return projects;
}

bool TTileMapEngine::isUsingConnectedProjects() const {
    return FConnectedMapProjects->isUsed();
}

std::vector<std::string> TTileMapEngine::getStoredConnectedProjectFiles() const {
    std::vector<std::string> files;
    // Only non-host entries with absolute file names are returned; relative names are left out.
    for (const auto& entry : FConnectedMapProjects->projects())
        if (!isHostEntry(*entry, FProject) && fs::path(entry->projectFilename).is_absolute())
            files.push_back(entry->projectFilename);
    return files;
}

void TTileMapEngine::setStoredConnectedProjectFiles(const std::vector<std::string>& files) {
    // Builds a list of the host plus the given files, none with a uid, and installs it without
    // processing changes, so no library is handed over here.
    TConnectedMapProjects list;
    list.setHostProject(FProject);
    list.reset();
    for (const std::string& file : files)
        list.add({}, file);
    setConnectedProjects(list, false);
}

void TTileMapEngine::loadConnectedProjects() {
    if (FProject == nullptr) return;
    TConnectedMapProjects& list = *FConnectedMapProjects;
    // A copy of the list as it was, compared by file names at the end.
    TConnectedMapProjects before;
    before.apply(list);
    // A single-entry list is emptied; the add after the loop then leaves it holding just the host
    // under its current uid and file.
    if (list.getCount() == 1) list.clear();
    IConnectedProjectServices* services = gConnectedProjectServices;
    const fs::path folder = fs::path(FProject->getFileName()).parent_path();
    // i advances only when the entry stays; after a removal the next entry slides into index i.
    for (int32_t i = 0; i < list.getCount();) {
        TConnectedMapProjectEntry& entry = list.getEntry(i);
        if (isHostEntry(entry, FProject)) {
            entry.projectId = FProject->getUid();
            ++i;
            continue;
        }
        // An open project found by uid, or by file name, refreshes both fields of the entry.
        if (TProject* open = findEntryProject(entry, FProject, true)) {
            entry.projectFilename = open->getFileName();
            entry.projectId = open->getUid();
            ++i;
            continue;
        }
        std::string file = entry.projectFilename;
        // A missing file is looked for under its own name in the host's folder; when it is there
        // and the user confirms, the entry takes that path.
        if (!connectedFileExists(file) && !folder.empty() && !file.empty()) {
            const std::string beside = (folder / fs::path(file).filename()).string();
            if (beside != file && connectedFileExists(beside) &&
                getTileMapEngineDialogs().confirm(
                    getText("STRING_CONST.tileMapping.confirmation.connectedProjectMoved") + "\r\nOld file: " +
                    file + "\r\nNew file: " + beside)) {
                file = beside;
                // If the moved-to file is already listed, this entry is dropped rather than kept
                // as a duplicate.
                if (list.indexOf({}, file) >= 0) {
                    // The group lists that file already.
                    list.remove(i);
                    continue;
                }
                entry.projectFilename = file;
                // When that file is already open, its uid is taken and no load is needed.
                if (services != nullptr)
                    if (TProject* open = services->findByFilename(file)) {
                        entry.projectId = open->getUid();
                        ++i;
                        continue;
                    }
            }
        }
        // A file still missing is reported and removed from the list.
        if (!connectedFileExists(file)) {
            getTileMapEngineDialogs().showWarning(
                getTextWithArguments("STRING_CONST.tileMapping.error.connectedProjectMissingAndRemoved", {file}));
            list.remove(i);
            continue;
        }
        // Otherwise the services load the file for this host, and the entry under that file takes
        // the loaded project's uid. A failed load keeps the entry without a new uid, and the check
        // below then counts it as not loaded.
        if (services != nullptr)
            if (TProject* loaded = services->loadConnectedProject(*FProject, file))
                list.setProjectId(file, loaded->getUid());
        ++i;
    }
    // The host is added if no entry names it by uid or file.
    if (list.indexOf(FProject->getUid(), FProject->getFileName()) < 0)
        list.add(FProject->getUid(), FProject->getFileName());
    // The members found share this library and keep the same list.
    isAllConnectedProjectsLoaded(false);
    list.propagate();
    // A member that moved or went missing changed the list the files keep.
    if (before.getFileNames(false) != list.getFileNames(false)) setUnsavedChangesToAllProjects();
}

void TTileMapEngine::setConnectedProjects(const TConnectedMapProjects& newSettings, bool processChanges) {
    // An empty new list is ignored and the current list stays.
    if (newSettings.getCount() == 0) return;
    TConnectedMapProjects copy;
    copy.setHostProject(FProject);
    // The copy has the host set and duplicates collapsed by apply, so it can be handed to the
    // members as it is.
    copy.apply(newSettings);
    TConnectedMapProjects& current = *FConnectedMapProjects;
    if (processChanges && FProject != nullptr) {
        std::vector<TProject*> removed;
        std::vector<TProject*> added;
        // Removed: projects named by current entries that the new list lacks, resolved to open
        // projects other than the host, each listed once.
        for (const auto& entry : current.projects())
            if (copy.indexOf(entry->projectId, entry->projectFilename) < 0)
                if (TProject* project = findEntryProject(*entry, FProject, true))
                    if (project != FProject && std::find(removed.begin(), removed.end(), project) == removed.end())
                        removed.push_back(project);
        // Added: new entries resolved to open projects other than the host that can share the
        // library, each listed once.
        for (const auto& entry : copy.projects())
            if (current.indexOf(entry->projectId, entry->projectFilename) < 0)
                if (TProject* project = findEntryProject(*entry, FProject, true))
                    if (project != FProject && canShareLibrary(*this, project) &&
                        std::find(added.begin(), added.end(), project) == added.end())
                        added.push_back(project);
        // The members are taken before any library changes, so the loop further down still reaches
        // the old group.
        const std::vector<TProject*> members = getLoadedConnectedProjects();
        for (TProject* project : removed) {
            TTileMapEngine* engine = tileEngineOf(project);
            if (engine == nullptr) continue;
            // A removed member gets its own copy of the library, then a list naming only itself,
            // and has something to save.
            engine->takeTileLibraryOwnership();
            engine->getConnectedMapProjects().setHostProject(project);
            engine->getConnectedMapProjects().reset();
            project->setUnsavedChanges(true);
        }
        for (TProject* project : added) {
            TTileMapEngine* engine = tileEngineOf(project);
            // The engine is not null here because canShareLibrary required one. The member takes
            // the new list, the host's settings and the shared library, renders its maps and has
            // its undo history cleared.
            engine->getConnectedMapProjects().apply(copy);
            engine->takeSettingsFromProject(*FProject);
            engine->setTileLibrary(FTileLibrary);
            engine->renderMaps(false);
            project->getOperationHistory().clear();
            project->setUnsavedChanges(true);
        }
        for (TProject* project : members) {
            // Members that were not removed get the new list with processChanges false, so they do
            // not process the change again.
            if (project == FProject || std::find(removed.begin(), removed.end(), project) != removed.end())
                continue;
            if (TTileMapEngine* engine = tileEngineOf(project)) engine->setConnectedProjects(copy, false);
        }
    }
    // The host's list is replaced last, and the host is marked unsaved only when the list
    // differed.
    if (!current.apply(copy) && FProject != nullptr) FProject->setUnsavedChanges(true);
}

void TTileMapEngine::addConnectedProject(TProject& project) {
    if (FProject == nullptr || &project == FProject) return;
    // The new member first takes the host's settings; it is then listed, and every resolved member
    // gets the list. Its library is not changed here.
    if (TTileMapEngine* engine = tileEngineOf(&project)) engine->takeSettingsFromProject(*FProject);
    FConnectedMapProjects->add(project.getUid(), project.getFileName());
    FConnectedMapProjects->propagate();
}

void TTileMapEngine::takeTileLibraryOwnership() {
    auto own = std::make_shared<TTileLibrary>();
    // This engine gets a library object of its own holding a copy of the shared tiles, so later
    // changes here no longer reach the others.
    own->assign(*FTileLibrary);
    FTileLibrary = std::move(own);
}

void TTileMapEngine::updateProjectFilename() {
    if (FProject == nullptr) return;
    // Finds the host's entry by uid only. When its file name changed, the new name goes into the
    // list and out to all members.
    const int32_t index = FConnectedMapProjects->indexOf(FProject->getUid(), {});
    if (index < 0) return;
    TConnectedMapProjectEntry& entry = FConnectedMapProjects->getEntry(index);
    if (entry.projectFilename == FProject->getFileName()) return;
    entry.projectFilename = FProject->getFileName();
    FConnectedMapProjects->propagate();
    // The file just written holds the new name already: the others must
    // store it too.
    for (TProject* project : getLoadedConnectedProjects())
        if (project != FProject) project->setUnsavedChanges(true);
}

TProject* TTileMapEngine::findConnectedProject(const std::string& uid) const {
    // Only loaded members sharing this library are searched, the host included.
    for (TProject* project : getLoadedConnectedProjects())
        if (project->getUid() == uid) return project;
    return nullptr;
}

bool TTileMapEngine::isAllConnectedProjectsLoaded(bool sendMissingProjectsErrorEvent) {
    bool all = true;
    for (const auto& entry : FConnectedMapProjects->projects()) {
        // Each entry that resolves to the host, or to a project able to share, has its uid and
        // file name refreshed. A member other than the host is also switched to this engine's
        // library. Any other entry makes the answer false, but the loop still handles the rest.
        TProject* project = findEntryProject(*entry, FProject, true);
        if (project == nullptr || (project != FProject && !canShareLibrary(*this, project))) {
            all = false;
            continue;
        }
        entry->projectId = project->getUid();
        entry->projectFilename = project->getFileName();
        if (project != FProject) tileEngineOf(project)->setTileLibrary(FTileLibrary);
    }
    // The event goes out only when asked for and at least one entry failed.
    if (!all && sendMissingProjectsErrorEvent)
        processAppEventNow(std::make_unique<TTileMapEngineEvent>(
            TTileMapEngineEventElementsSet{TTileMapEngineEventElements::tmTileChangeRevertedDueToMissingProjects},
            FProject));
    return all;
}

void TTileMapEngine::removeOrphanConnectedProjects() {
    TConnectedMapProjects& list = *FConnectedMapProjects;
    // Walks backwards so removals do not shift entries still to be visited. An entry stays if it
    // names the host, is open by uid, or its file exists.
    for (int32_t i = list.getCount() - 1; i >= 0; --i) {
        const TConnectedMapProjectEntry& entry = list.getEntry(i);
        if (isHostEntry(entry, FProject)) continue;
        const IConnectedProjectServices* services = gConnectedProjectServices;
        const bool open = services != nullptr && services->findByUid(entry.projectId) != nullptr;
        if (!open && !connectedFileExists(entry.projectFilename)) list.remove(i);
    }
}

void TTileMapEngine::setUnsavedChangesToAllProjects() {
    for (TProject* project : getLoadedConnectedProjects())
        project->setUnsavedChanges(true);
}

void TTileMapEngine::takeSettingsFromProject(TProject& other) {
    // Changes to settings, background, colour constraints or gradients copy across only when they
    // differ, and then mark this project unsaved. The engine's modes and its export and display
    // settings are copied whenever the other project has an engine, without marking.
    if (FProject == nullptr || &other == FProject) return;
    bool changed = false;
    if (!FProject->getProjectSettings().equals(other.getProjectSettings())) {
        FProject->getProjectSettings().assign(other.getProjectSettings(), true);
        changed = true;
    }
    TProjectLayerStack& stack = FProject->getLayerStack();
    const TProjectLayerStack& otherStack = other.getLayerStack();
    if (stack.backGroundMode != otherStack.backGroundMode || stack.backgroundColor != otherStack.backgroundColor ||
        stack.backgroundColorIndex != otherStack.backgroundColorIndex) {
        stack.backGroundMode = otherStack.backGroundMode;
        stack.backgroundColor = otherStack.backgroundColor;
        stack.backgroundColorIndex = otherStack.backgroundColorIndex;
        changed = true;
    }
    if (!FProject->getColorConstraintSettings().equals(other.getColorConstraintSettings())) {
        FProject->getColorConstraintSettings().assign(other.getColorConstraintSettings());
        changed = true;
    }
    if (!FProject->getGradients().equals(other.getGradients())) {
        FProject->getGradients().assign(other.getGradients());
        changed = true;
    }
    if (const TTileMapEngine* engine = other.getTileMapEngine()) {
        FExportSettings = engine->FExportSettings;
        FTileSetDisplaySettings = engine->FTileSetDisplaySettings;
        FSyncModeEnabled = engine->FSyncModeEnabled;
        FDuplicateModeEnabled = engine->FDuplicateModeEnabled;
        FNewTilesEditMode = engine->FNewTilesEditMode;
        FExistingTilesEditMode = engine->FExistingTilesEditMode;
        FUpdateMode = engine->FUpdateMode;
    }
    if (changed) FProject->setUnsavedChanges(true);
}

// ---------------------------------------------------------------------------
// Settings kept equal across the group

void TTileMapEngine::forwardEditModeAttributes() {
    // The edit modes reach every other loaded member with tile mapping, and no member is marked
    // unsaved.
    for (TProject* project : getLoadedConnectedProjects()) {
        if (project == FProject) continue;
        TTileMapEngine* engine = tileEngineOf(project);
        if (engine == nullptr) continue;
        engine->FSyncModeEnabled = FSyncModeEnabled;
        engine->FDuplicateModeEnabled = FDuplicateModeEnabled;
        engine->FExistingTilesEditMode = FExistingTilesEditMode;
        engine->FNewTilesEditMode = FNewTilesEditMode;
        engine->FUpdateMode = FUpdateMode;
    }
}

void TTileMapEngine::forwardPaletteChange(const std::string& /*layerId*/, int32_t /*frameIndex*/,
                                          const TRGBTable8& /*palette*/,
                                          TFramePaletteStorageMode /*storageMode*/) {
    // The arguments are not used: the tables sent are always those of the host's active layer,
    // indexed-colour frame 1.
    if (FProject == nullptr) return;
    const TProjectLayer* layer = FProject->getLayerStack().getActiveLayer();
    if (layer == nullptr || !layer->hasFrames()) return;
    const TFrame* frame = layer->getFramePlanes()->getFrame(TFrameContainerType::fctIndexedColor, 1);
    if (frame == nullptr) return;
    // Copies: the source's tables are not to be read while another project is written.
    const TRGBTable8 current = *frame->getRgbTablePtr();
    const TRGBTable8 backup = *frame->getBackupRgbTablePtr();
    for (TProject* project : getLoadedConnectedProjects()) {
        if (project == FProject) continue;
        // A member whose tables change has something to save: otherwise its
        // file would keep the old colours while its pixels share the tiles.
        const TProjectLayer* own = project->getLayerStack().getActiveLayer();
        const TFrame* ownFrame =
            own != nullptr && own->hasFrames() ? own->getFramePlanes()->getFrame(TFrameContainerType::fctIndexedColor, 1)
                                               : nullptr;
        if (ownFrame == nullptr || *ownFrame->getRgbTablePtr() != current ||
            *ownFrame->getBackupRgbTablePtr() != backup)
            project->setUnsavedChanges(true);
        // Two calls per member: the backup table first, with fpsOnlyWriteCurrent, then the current
        // table, with fpsBackupCurrent.
        project->setColorPalette(TProjectLayerStack::kAllLayersId, 1, backup,
                                 TFramePaletteStorageMode::fpsOnlyWriteCurrent, false);
        project->setColorPalette(TProjectLayerStack::kAllLayersId, 1, current,
                                 TFramePaletteStorageMode::fpsBackupCurrent, false);
    }
}

void TTileMapEngine::forwardProjectSettings() {
    if (FProject == nullptr) return;
    for (TProject* project : getLoadedConnectedProjects()) {
        // Only members whose settings differ are written and marked unsaved. assign gets false
        // here, where takeSettingsFromProject passes true.
        if (project == FProject || project->getProjectSettings().equals(FProject->getProjectSettings())) continue;
        project->getProjectSettings().assign(FProject->getProjectSettings(), false);
        project->setUnsavedChanges(true);
    }
}

void TTileMapEngine::forwardWindowLayoutName() {
    if (FProject == nullptr) return;
    for (TProject* project : getLoadedConnectedProjects()) {
        // Same pattern for the window layout name: only members with a different name are written
        // and marked.
        if (project == FProject || project->getWindowLayoutName() == FProject->getWindowLayoutName()) continue;
        project->setWindowLayoutName(FProject->getWindowLayoutName());
        project->setUnsavedChanges(true);
    }
}

void TTileMapEngine::forwardColorConstraints() {
    if (FProject == nullptr) return;
    for (TProject* project : getLoadedConnectedProjects()) {
        // Same pattern for colour constraints.
        if (project == FProject ||
            project->getColorConstraintSettings().equals(FProject->getColorConstraintSettings()))
            continue;
        project->getColorConstraintSettings().assign(FProject->getColorConstraintSettings());
        project->setUnsavedChanges(true);
    }
}

void TTileMapEngine::forwardGradients() {
    if (FProject == nullptr) return;
    for (TProject* project : getLoadedConnectedProjects()) {
        // Same pattern for gradients.
        if (project == FProject || project->getGradients().equals(FProject->getGradients())) continue;
        project->getGradients().assign(FProject->getGradients());
        project->setUnsavedChanges(true);
    }
}

void TTileMapEngine::forwardExportSettings() {
    for (TProject* project : getLoadedConnectedProjects()) {
        // The host maps to a null engine, so one check skips it together with members without tile
        // mapping.
        TTileMapEngine* engine = project == FProject ? nullptr : tileEngineOf(project);
        if (engine == nullptr || engine->FExportSettings.equals(FExportSettings)) continue;
        engine->FExportSettings = FExportSettings;
        project->setUnsavedChanges(true);
    }
}

void TTileMapEngine::forwardSettings() {
    for (TProject* project : getLoadedConnectedProjects()) {
        // Same as forwardExportSettings, for the tile-set display settings.
        TTileMapEngine* engine = project == FProject ? nullptr : tileEngineOf(project);
        if (engine == nullptr || engine->FTileSetDisplaySettings.equals(FTileSetDisplaySettings)) continue;
        engine->FTileSetDisplaySettings = FTileSetDisplaySettings;
        project->setUnsavedChanges(true);
    }
}

} // namespace qv
