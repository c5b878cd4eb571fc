/*
 * Keeps the project tab bar in line with the project manager and controls which project is
 * current. TProjectTabList holds the tabs as project pointers, with null standing for the home
 * tab, and moves the selected index along on every insert, remove, move and rebuild. TProjectTabs
 * rebuilds that list from the manager's order in updateProjectList. Switching runs a fixed
 * sequence of host hooks and application events. While no project is current,
 * TProjectSpecificMenuLock keeps the project menus disabled. Closing asks about unsaved changes,
 * picks the next project and switches to it before the closed project is destroyed. Tab bar events
 * are ignored while a rebuild runs.
 */
#include "mainwindow/apProjectTabs.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "appframe/apSystemPresets.h"
#include "appframe/laLanguageManagement.h"
#include "canvas/apDrawingFramework.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "mainwindow/suProcessingUtilities.h"
#include "projectfile/prProjectManager.h"
#include "tools/framework/apToolManager.h"
#include "toolwindows/apProjectPlayback.h"

namespace qv {

// ---------------------------------------------------------------------------
// Tab list

int32_t TProjectTabList::indexOf(const TProject* project) const {
    // Only the first match is reported; a null argument finds the home tab.
    auto it = std::find(FTabs.begin(), FTabs.end(), project);
    return it == FTabs.end() ? -1 : int32_t(it - FTabs.begin());
}

void TProjectTabList::select(int32_t index) {
    // An index out of range is not clamped: select(5) on three tabs leaves -1, no selection.
    FSelected = index >= 0 && index < getCount() ? index : -1;
}

void TProjectTabList::insert(int32_t index, TProject* project) {
    // An out-of-range position is clamped: -3 inserts at the front, 99 appends.
    index = std::clamp(index, 0, getCount());
    FTabs.insert(FTabs.begin() + index, project);
    // A tab inserted at or before the selected one shifts the selection right: selected 2, insert
    // at 2 gives 3. With no selection, -1 stays.
    if (FSelected >= index) ++FSelected;
}

void TProjectTabList::remove(int32_t index) {
    if (index < 0 || index >= getCount()) return;
    FTabs.erase(FTabs.begin() + index);
    // Removing the selected tab leaves nothing selected; removing a tab before it moves the index
    // down by one.
    if (FSelected == index)
        FSelected = -1;
    else if (FSelected > index)
        --FSelected;
}

void TProjectTabList::move(int32_t from, int32_t to) {
    if (from < 0 || from >= getCount() || to < 0 || to >= getCount()) return;
    // The home tab stays first: it does not move, and nothing goes before it.
    if (hasHomeTab()) {
        if (FTabs[size_t(from)] == nullptr) return;
        // A drop on the home tab's place lands just behind it: move(3, 0) acts as move(3, 1).
        to = std::max(to, 1);
    }
    if (from == to) return;
    // The selected project is kept by pointer, because erase and insert shift every index between
    // from and to.
    TProject* selected = FSelected >= 0 ? FTabs[size_t(FSelected)] : nullptr;
    const bool hadSelection = FSelected >= 0;
    const bool selectedMoved = FSelected == from;
    TProject* project = FTabs[size_t(from)];
    FTabs.erase(FTabs.begin() + from);
    // Inserting at to after the erase puts the tab exactly at index to: [A,B,C,D] with move(0, 2)
    // gives [B,C,A,D].
    FTabs.insert(FTabs.begin() + to, project);
    if (selectedMoved)
        FSelected = to;
    else if (hadSelection)
        FSelected = indexOf(selected);
}

void TProjectTabList::rebuild(const std::vector<TProject*>& projects, bool withHomeTab) {
    // The selection is kept by pointer, because erasing tabs before it changes its index.
    TProject* selected = FSelected >= 0 ? FTabs[size_t(FSelected)] : nullptr;
    const bool hadSelection = FSelected >= 0;
    // The work list: every project, the home tab's empty entry in front.
    std::vector<TProject*> work;
    // Cleared when the first null tab is kept, so any further null tabs are erased; still set
    // after the loop, it means a home tab must be added.
    bool homeWanted = withHomeTab;
    work.reserve(projects.size());
    for (TProject* project : projects)
        work.push_back(project);
    FSelected = -1;
    for (size_t i = 0; i < FTabs.size();) {
        TProject* project = FTabs[i];
        if (project == nullptr) {
            // The home tab stays while it is wanted.
            if (homeWanted) {
                homeWanted = false;
                ++i;
            } else {
                FTabs.erase(FTabs.begin() + std::ptrdiff_t(i));
            }
            continue;
        }
        // Each project found is taken out of work, so work ends with only the projects that have
        // no tab yet. i moves on only past a kept tab, because an erase shifts the next tab into
        // i.
        auto it = std::find(work.begin(), work.end(), project);
        if (it == work.end()) {
            FTabs.erase(FTabs.begin() + std::ptrdiff_t(i));
            continue;
        }
        work.erase(it);
        ++i;
    }
    // New projects go last in manager order: tabs [A,C] and projects [A,B,C,D] give [A,C,B,D].
    for (TProject* project : work)
        FTabs.push_back(project);
    // The missing home tab is put in front only after the loop, so the project tabs keep their
    // order among themselves.
    if (homeWanted) FTabs.insert(FTabs.begin(), nullptr);
    // A selected tab that was deleted gives -1 from indexOf, so nothing is selected.
    if (hadSelection) FSelected = indexOf(selected);
}

// ---------------------------------------------------------------------------
// Host defaults

void IProjectTabsHost::stopPlayback(TProject& project) {
    // Without a playback object only the project's running flag is cleared.
    if (TProjectPlayback* playback = project.getPlayback())
        playback->stopPlayBack(true);
    else
        project.setPlaybackRunning(false);
}

// ---------------------------------------------------------------------------
// Menu lock

const std::vector<std::string>& TProjectSpecificMenuLock::lockedMenus() {
    // Built once on first use. lock walks through every entry of these menus, including their
    // sub-menus.
    static const std::vector<std::string> menus{"miEdit",       "miBrush",       "miPaintMode", "miFrame",
                                                "miAnimation",  "miLayers",      "miColors",    "miSelection",
                                                "miProcessing", "miTileMapping", "miPlugins"};
    return menus;
}

const std::vector<std::string>& TProjectSpecificMenuLock::lockedEntries() {
    // Unlike the menus, these entries are switched off and on without remembering their earlier
    // state.
    static const std::vector<std::string> entries{"miProjectSettings",
                                                  "miSaveProject",
                                                  "miSaveProjectas",
                                                  "miSaveProjectCopy",
                                                  "miSaveModifiedProjects",
                                                  "actionCloseProject",
                                                  "actionCloseOtherProjects",
                                                  "actionCloseAllProjects",
                                                  "miSaveImage",
                                                  "miSaveImageAs",
                                                  "miSaveAnimation",
                                                  "miSaveAnimationAs",
                                                  "miPrint",
                                                  "miOtherShortcuts",
                                                  "panelUpperControls",
                                                  "PanelAnimationControl",
                                                  "miImportExportAnimation",
                                                  "miZoomGrid"};
    return entries;
}

void TProjectSpecificMenuLock::lock(IMenuEntryStates& states) {
    // A second lock would record the already disabled states as the ones to restore, so it returns
    // early.
    if (FLocked) return;
    FLocked = true;
    FRemembered.clear();
    for (const std::string& menu : lockedMenus())
        for (const std::string& entry : states.getMenuEntries(menu)) {
            // The state is recorded before disabling, so an entry that was already disabled comes
            // back disabled.
            FRemembered.emplace_back(entry, states.isEntryEnabled(entry));
            states.setEntryEnabled(entry, false);
        }
    for (const std::string& entry : lockedEntries())
        states.setEntryEnabled(entry, false);
}

void TProjectSpecificMenuLock::unlock(IMenuEntryStates& states) {
    if (!FLocked) return;
    FLocked = false;
    for (const auto& [entry, enabled] : FRemembered)
        states.setEntryEnabled(entry, enabled);
    FRemembered.clear();
    // The fixed list is applied after the remembered states, so an entry that is in both ends up
    // enabled.
    for (const std::string& entry : lockedEntries())
        states.setEntryEnabled(entry, true);
}

// ---------------------------------------------------------------------------
// Project tabs

namespace {

// Re-enables the windows and clears the view flags when a switch ends, on
// every path.
class TSwitchGuard {
public:
    explicit TSwitchGuard(IProjectTabsHost& host) : FHost(host) {}
    ~TSwitchGuard() {
        FHost.setMainWindowEnabled(true);
        // The work windows are not re-enabled here; only the main window and the framework's view
        // flag are.
        if (TDrawingFramework* framework = getDrawingFramework()) framework->ignoreViewUpdates = false;
    }

private:
    IProjectTabsHost& FHost;
};

} // namespace

TProjectTabs::~TProjectTabs() = default;

TProjectTabs::TProjectTabs(IProjectTabsHost& host, TProjectManager* projectManager,
                           IMenuEntryStates* menuStates)
    : FHost(host), FProjectManager(projectManager), FMenuStates(menuStates) {}

TProjectManager& TProjectTabs::manager() const {
    // The manager given to the constructor comes first, then the program-wide one, then a lazily
    // created empty manager.
    if (FProjectManager) return *FProjectManager;
    if (TProjectManager* manager = getProjectManager()) return *manager;
    // Outside the program-wide manager's life no project is open.
    if (!FNoProjects) FNoProjects = std::make_unique<TProjectManager>();
    return *FNoProjects;
}

std::vector<TProject*> TProjectTabs::managerProjects() const {
    std::vector<TProject*> projects;
    const TProjectManager& list = manager();
    for (int32_t i = 0; i < list.getCount(); ++i)
        projects.push_back(list.getProject(i));
    return projects;
}

void TProjectTabs::processProjectEvent(int32_t element, TProject* project) {
    // The element number becomes a one-bit set, so element 3 gives the mask 8; the shift needs
    // element in 0 .. 63. Nothing is sent while no event queue exists.
    if (TAppEventQueue* queue = getAppEventQueue())
        queue->process(std::make_unique<TProjectEvent>(
            TProjectEventElementsSet::fromBits(uint64_t(1) << unsigned(element)), project));
}

void TProjectTabs::selectTab(int32_t index) {
    // The host is told about the change even when the index left no tab selected.
    FTabs.select(index);
    FHost.projectTabsChanged();
}

std::string TProjectTabs::getTabCaption(const TProject* project) {
    // Null is the home tab, captioned with the home screen's language text.
    if (!project) return getText("STRING_CONST.magnifyWindow.title.homeScreen");
    return project->getFilenameShortLabel(TFileNameLabelMode::fnlmImageAnimIfNoProject);
}

void TProjectTabs::updateProjectList() {
    // While the flag is set, tabSelected and tabCloseQuery ignore tab bar events that arrive
    // during the rebuild.
    FRebuilding = true;
    FTabs.rebuild(managerProjects(), appOptions.homeScreenEnabled);
    FRebuilding = false;
    FHost.projectTabsChanged();
}

void TProjectTabs::switchProject(TProject* newProject, bool force) {
    // Playback and tool actions of the outgoing project end first, even when the switch returns
    // early below.
    if (FCurrentProject) {
        if (FCurrentProject->isPlaybackRunning()) FHost.stopPlayback(*FCurrentProject);
        TProcessingUtil::cancelAnyTooling(FCurrentProject, false, false, false);
    }
    // The list is rebuilt before switching, so the new project's tab exists when selectTab looks
    // for it.
    updateProjectList();
    TProject* old = FCurrentProject;
    // A null project switches to the home screen and selects the home tab when it is shown.
    if (!newProject) {
        clearActiveProject();
        if (const int32_t home = FTabs.indexOf(nullptr); home >= 0) selectTab(home);
        return;
    }
    // force re-runs the whole sequence for the current project, but the window layout is applied
    // only when the project really changes.
    if (newProject == FCurrentProject && !force) return;
    TToolManager* tools = getToolManager();
    // Coming from no project, the continuous paint tool is made active.
    if (!old && tools) tools->setActiveTool(TToolIdentifier::tlPaintContinuous);

    FHost.setWorkWindowsEnabled(false);
    FHost.setMainWindowEnabled(false);
    // Built after both disables; if anything below throws, the guard still re-enables the main
    // window and view updates.
    TSwitchGuard guard(FHost);
    processProjectEvent(int32_t(TProjectEventElements::peProjectChanging), old);
    // The old project's view state is stored only while the manager still holds it; a closing
    // project has already been taken out.
    if (old && manager().exists(old)) FHost.storeViewState(*old);
    FCurrentProject = newProject;
    setCurrentProject(newProject);
    processProjectEvent(int32_t(TProjectEventElements::peProjectChanged), newProject);
    selectTab(FTabs.indexOf(newProject));
    updateApplicationTitle();
    TDrawingFramework* framework = getDrawingFramework();
    // The framework's view updates stay switched off while controls, views and layout are applied,
    // and are switched back on before the UI update event.
    if (framework) framework->ignoreViewUpdates = true;
    FHost.refreshPlaneDependentControls();
    FHost.applyProjectToViews(newProject);
    // This unlocks the menus that were locked while no project was current.
    enableProjectWindows(true);
    FHost.applyCurrentProjectSettings();
    if (newProject != old) FHost.applyProjectWindowLayout(*newProject);
    FHost.setWorkWindowsEnabled(true);
    FHost.setWorkWindowVisible(true);
    if (framework) framework->ignoreViewUpdates = false;
    // Enabled only while the manager holds more than one project.
    FHost.setActionEnabled("actionCloseOtherProjects", manager().getCount() > 1);
    if (TAppEventQueue* queue = getAppEventQueue())
        queue->process(std::make_unique<TUiUpdateEvent>(
            fullUiUpdateElements - TUiUpdateElementsSet{TUiUpdateElements::ueProjectAttributes}));
    // The main window is enabled here so it can take the focus; the guard enables it again on
    // exit.
    FHost.setMainWindowEnabled(true);
    FHost.focusWorkWindow();
    // The active tool, if there is one, is prepared again for the new project.
    if (tools && tools->getActiveTool(true)) tools->reprepareActiveTool();
}

void TProjectTabs::clearActiveProject() {
    TProcessingUtil::cancelAnyTooling(FCurrentProject, false, true, false);
    // Stored only while the manager still holds the project, as during a close it has already been
    // taken out.
    if (FCurrentProject && manager().exists(FCurrentProject)) FHost.storeViewState(*FCurrentProject);
    FCurrentProject = nullptr;
    setCurrentProject(nullptr);
    // The drawing framework loses its active area before the views are told that there is no
    // project.
    if (TDrawingFramework* framework = getDrawingFramework()) framework->setActiveDrawingArea(nullptr);
    FHost.applyProjectToViews(nullptr);
    enableProjectWindows(false);
    // Rebuilt after clearing, so the selection and the home tab reflect that there is no current
    // project.
    updateProjectList();
    // The work window stays visible only to show the home tab.
    FHost.setWorkWindowVisible(appOptions.homeScreenEnabled && FTabs.getCount() > 0);
    updateApplicationTitle();
    FHost.setActionEnabled("actionCloseOtherProjects", false);
    if (TAppEventQueue* queue = getAppEventQueue()) {
        queue->process(
            std::make_unique<TUiUpdateEvent>(TUiUpdateElementsSet{TUiUpdateElements::ueColorPalettes}));
        // A peProjectChanged event carrying null follows the palette update.
        queue->process(std::make_unique<TProjectEvent>(
            TProjectEventElementsSet{TProjectEventElements::peProjectChanged}, nullptr));
    }
}

void TProjectTabs::enableProjectWindows(bool enable) {
    // Menus are unlocked before the windows are enabled, and locked before they are disabled.
    if (enable)
        unlockProjectSpecificMenuEntries();
    else
        lockProjectSpecificMenuEntries();
    FHost.setProjectWindowsEnabled(enable);
}

void TProjectTabs::lockProjectSpecificMenuEntries() {
    // Without a menu-state provider nothing is locked, and isLocked stays false.
    if (FMenuStates) FMenuLock.lock(*FMenuStates);
}

void TProjectTabs::unlockProjectSpecificMenuEntries() {
    if (FMenuStates) FMenuLock.unlock(*FMenuStates);
}

void TProjectTabs::updateProjectTabCaption(TProject& project) {
    // The host is only notified when the project has a tab.
    if (FTabs.indexOf(&project) >= 0) FHost.projectTabsChanged();
}

std::string TProjectTabs::getApplicationTitle() const {
    // The current project's short label, else the main window's caption.
    if (FCurrentProject)
        return FCurrentProject->getFilenameShortLabel(TFileNameLabelMode::fnlmImageAnimIfNoProject);
    return FHost.getWindowCaption();
}

void TProjectTabs::updateApplicationTitle() {
    FHost.setApplicationTitle(getApplicationTitle());
}

void TProjectTabs::deleteTabsOf(const TProject* project) {
    // indexOf is asked again after each removal, because indices shift; every tab carrying the
    // project goes, and null removes the home tab.
    for (int32_t index = FTabs.indexOf(project); index >= 0; index = FTabs.indexOf(project))
        FTabs.remove(index);
    FHost.projectTabsChanged();
}

bool TProjectTabs::closeProject(TProject* project) {
    TProjectManager& list = manager();
    if (project) {
        // A project the manager does not hold is left alone and counts as staying open.
        if (!list.exists(project)) return false;
        if (project->isPlaybackRunning()) {
            // Playback is stopped, but this close is refused: the project stays open.
            FHost.stopPlayback(*project);
            return false;
        }
        if (project->getUnsavedChanges()) {
            // The question is two language strings around the file name, without its folder.
            const std::string name = std::filesystem::path(project->getFileName()).filename().string();
            const std::string text = getText("STRING_CONST.1001") + name + getText("STRING_CONST.1002");
            switch (FHost.askSaveChanges(text)) {
            case TDialogAnswer::daCancel:
                return false;
            case TDialogAnswer::daYes:
                // A failed or cancelled save keeps the project open.
                if (!FHost.saveProjectForClose(*project)) return false;
                break;
            case TDialogAnswer::daNo:
                break;
            }
        }
    }
    // The next current project: the one after the closed one, else the one
    // before it; for the home tab the first project.
    TProject* next = nullptr;
    // Closing index 1 of [A,B,C] picks C; closing C, the last, picks B; closing the only project
    // leaves null, which is the home screen.
    if (project) {
        const int32_t index = list.indexOf(project);
        if (index + 1 < list.getCount())
            next = list.getProject(index + 1);
        else if (index > 0)
            next = list.getProject(index - 1);
    } else if (list.getCount() > 0) {
        next = list.getProject(0);
    }
    // The project leaves the manager but stays alive in closed, so switching and tab removal still
    // see a valid object.
    std::unique_ptr<TProject> closed = project ? list.extractProject(project) : nullptr;
    // The closed project leaves the tabs while it still exists; a project
    // closed while another one is current leaves that one current.
    if (!project || FCurrentProject == project || !FCurrentProject)
        switchProject(next, false);
    else
        updateProjectList();
    // Any tab still carrying the project is removed, and the host notified, before the object is
    // destroyed.
    deleteTabsOf(project);
    closed.reset();
    return true;
}

void TProjectTabs::closeOtherProjects() {
    // Modified projects are dealt with up front; false stops the whole command.
    if (!FHost.saveModifiedProjects(true)) return;
    FHost.setBusyCursor(true);
    TProjectManager& list = manager();
    while (list.getCount() > 1) {
        TProject* first = list.getProject(0);
        // Deletes the first project unless it is current, then the second: [A,B*,C] loses A, then
        // C. With no current project the last one remains.
        list.deleteProject(first == FCurrentProject ? list.getProject(1) : first);
    }
    FHost.setBusyCursor(false);
    updateProjectList();
    FHost.setActionEnabled("actionCloseOtherProjects", false);
}

void TProjectTabs::closeAllProjects() {
    // Nothing is closed while the current project plays.
    if (FCurrentProject && FCurrentProject->isPlaybackRunning()) return;
    if (!FHost.saveModifiedProjects(true)) return;
    // The current project is cleared before any project is deleted.
    clearActiveProject();
    FHost.setBusyCursor(true);
    TProjectManager& list = manager();
    while (list.getCount() > 0)
        list.deleteProject(list.getProject(0));
    FHost.setBusyCursor(false);
    updateProjectList();
    FHost.setWorkWindowVisible(appOptions.homeScreenEnabled && FTabs.getCount() > 0);
}

void TProjectTabs::tabSelected(int32_t index) {
    // Ignored during a rebuild and for indices outside the list.
    if (FRebuilding || index < 0 || index >= FTabs.getCount()) return;
    TProject* project = FTabs.getProject(index);
    // A tab whose project the manager no longer holds does nothing.
    if (project && !manager().exists(project)) return;
    switchProject(project, false);
}

bool TProjectTabs::tabCloseQuery(int32_t index) {
    if (FRebuilding || index < 0 || index >= FTabs.getCount()) return false;
    TProject* project = FTabs.getProject(index);
    if (!project) {
        // Closing the home tab turns the home screen off.
        appOptions.homeScreenEnabled = false;
        closeProject(nullptr);
        return true;
    }
    return closeProject(project);
}

void TProjectTabs::tabMiddleClicked(int32_t index) {
    // The answer is dropped; the tab logic alone decides whether the tab goes.
    tabCloseQuery(index);
}

void TProjectTabs::tabMoved(int32_t from, int32_t to) {
    // Checked here as well because getProject raises std::out_of_range.
    if (from < 0 || from >= FTabs.getCount() || to < 0 || to >= FTabs.getCount()) return;
    TProject* project = FTabs.getProject(from);
    FTabs.move(from, to);
    // The real place is read back, since move may refuse or shift it to keep the home tab first.
    to = FTabs.indexOf(project);
    TProjectManager& list = manager();
    if (project && list.exists(project)) {
        // The position among the project tabs, the home tab not counted.
        int32_t position = 0;
        // The tab index is turned into a manager index by counting project tabs before it:
        // [home,A,B,C] with A dragged to 3 gives [home,B,C,A] and position 2.
        for (int32_t i = 0; i < to; ++i)
            if (FTabs.getProject(i)) ++position;
        const int32_t present = list.indexOf(project);
        if (position != present) list.moveBefore(present, position);
    }
    FHost.projectTabsChanged();
}

void TProjectTabs::tabContextPopup(int32_t index) {
    // The home tab and indices outside the list are ignored; only a tab that is not already
    // selected triggers a switch.
    if (index < 0 || index >= FTabs.getCount() || !FTabs.getProject(index)) return;
    if (FTabs.getSelectedIndex() != index) tabSelected(index);
}

bool TProjectTabs::isSelectedTabProject() const {
    const int32_t selected = FTabs.getSelectedIndex();
    // False while the home tab or no tab is selected.
    return selected >= 0 && FTabs.getProject(selected) != nullptr;
}

void TProjectTabs::setHomeScreenEnabled(bool enabled) {
    appOptions.homeScreenEnabled = enabled;
    updateProjectList();
    // With a current project, the rebuild only adds or removes the home tab; the selection and the
    // work window change only while none is current.
    if (!FCurrentProject) {
        if (const int32_t home = FTabs.indexOf(nullptr); home >= 0) selectTab(home);
        FHost.setWorkWindowVisible(enabled && FTabs.getCount() > 0);
    }
}

} // namespace qv
