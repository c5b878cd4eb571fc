#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mainwindow/apFileCommands.h"

namespace qv {

class TProject;
class TProjectManager;

// The tabs of the project tab bar: one per open project, optionally preceded
// by the home tab (no project) at position 0. The widget of the main window
// shows this list and hands the user's clicks, drags and closes back.
class TProjectTabList {
public:
    int32_t getCount() const { return int32_t(FTabs.size()); }
    // The project of the tab; null for the home tab. Raises std::out_of_range.
    TProject* getProject(int32_t index) const { return FTabs.at(size_t(index)); }
    const std::vector<TProject*>& getTabs() const { return FTabs; }
    // The first tab that carries the project (null: the home tab); -1 when none.
    int32_t indexOf(const TProject* project) const;
    bool hasHomeTab() const { return indexOf(nullptr) >= 0; }
    // -1: no tab selected.
    int32_t getSelectedIndex() const { return FSelected; }
    void select(int32_t index);

    void insert(int32_t index, TProject* project);
    void append(TProject* project) { insert(getCount(), project); }
    void remove(int32_t index);
    // Moves the tab at from to position to (both in 0 .. count - 1); the
    // home tab keeps position 0.
    void move(int32_t from, int32_t to);

    // Rebuilds the tabs from the projects in manager order: tabs whose
    // project is gone are deleted, tabs that stay keep their places, new
    // projects get tabs at the end, and with withHomeTab the home tab is
    // inserted at position 0 when missing. The selected tab stays selected
    // when it still exists.
    void rebuild(const std::vector<TProject*>& projects, bool withHomeTab);

private:
    std::vector<TProject*> FTabs;
    int32_t FSelected = -1;
};

// What switching and closing projects does to the windows. Every hook has a
// harmless default, so that the tab logic runs without a window.
class IProjectTabsHost {
public:
    virtual ~IProjectTabsHost() = default;

    // The tab list changed (tabs, order, selection, captions).
    virtual void projectTabsChanged() {}
    // The work window, the animation preview and the main window.
    virtual void setWorkWindowsEnabled(bool /*enabled*/) {}
    virtual void setMainWindowEnabled(bool /*enabled*/) {}
    // Stores the views' zoom and centre into the project.
    virtual void storeViewState(TProject& /*project*/) {}
    // The views take the current project's settings and become the drawing
    // framework's active area; none means they show no project.
    virtual void applyProjectToViews(TProject* /*project*/) {}
    virtual void setWorkWindowVisible(bool /*visible*/) {}
    // The windows and menus that need a project (the menu lock is done by
    // the tab logic itself).
    virtual void setProjectWindowsEnabled(bool /*enabled*/) {}
    // The project-dependent controls of the main window.
    virtual void applyCurrentProjectSettings() {}
    virtual void refreshPlaneDependentControls() {}
    // The project's window layout (its own, else the one for its kind).
    virtual void applyProjectWindowLayout(TProject& /*project*/) {}
    virtual void setActionEnabled(const std::string& /*name*/, bool /*enabled*/) {}
    virtual void setApplicationTitle(const std::string& /*title*/) {}
    // The main window's caption, used as title while no project is current.
    virtual std::string getWindowCaption() const { return {}; }
    virtual void focusWorkWindow() {}
    virtual void setBusyCursor(bool /*busy*/) {}
    // Ends the project's playback; the frame being played becomes active.
    virtual void stopPlayback(TProject& project);

    // Closing: the save question (Yes, No, Cancel), saving one project for
    // its close (false when cancelled or failed, the error already shown),
    // and the question about every modified project (false: stop).
    virtual TDialogAnswer askSaveChanges(const std::string& /*text*/) { return TDialogAnswer::daNo; }
    virtual bool saveProjectForClose(TProject& /*project*/) { return false; }
    virtual bool saveModifiedProjects(bool /*askFirst*/) { return true; }
};

// The enabled state of menu entries, by component name.
class IMenuEntryStates {
public:
    virtual ~IMenuEntryStates() = default;
    // The entries of a menu and of its sub-menus, by name.
    virtual std::vector<std::string> getMenuEntries(const std::string& menuName) const = 0;
    virtual bool isEntryEnabled(const std::string& name) const = 0;
    virtual void setEntryEnabled(const std::string& name, bool enabled) = 0;
};

// Disables the menus and commands that need a current project while none
// is, and gives every entry of the project menus back the state it had.
class TProjectSpecificMenuLock {
public:
    // The menus whose every entry is locked.
    static const std::vector<std::string>& lockedMenus();
    // The single commands and panels that are locked.
    static const std::vector<std::string>& lockedEntries();

    void lock(IMenuEntryStates& states);
    void unlock(IMenuEntryStates& states);
    bool isLocked() const { return FLocked; }

private:
    bool FLocked = false;
    std::vector<std::pair<std::string, bool>> FRemembered;
};

// The project tabs of the main window and the current project: switching
// makes a project current and brings the windows in line in a fixed order;
// closing asks about unsaved changes and chooses the next current project.
class TProjectTabs {
public:
    // Null manager: the program-wide one.
    explicit TProjectTabs(IProjectTabsHost& host, TProjectManager* projectManager = nullptr,
                          IMenuEntryStates* menuStates = nullptr);
    ~TProjectTabs();
    TProjectTabs(const TProjectTabs&) = delete;
    TProjectTabs& operator=(const TProjectTabs&) = delete;

    TProject* getCurrentProject() const { return FCurrentProject; }
    const TProjectTabList& getTabs() const { return FTabs; }
    TProjectSpecificMenuLock& getMenuLock() { return FMenuLock; }
    void setMenuEntryStates(IMenuEntryStates* states) { FMenuStates = states; }

    void switchProject(TProject* newProject, bool force);
    void clearActiveProject();
    void updateProjectList();
    int32_t tabIndexOfProject(const TProject* project) const { return FTabs.indexOf(project); }
    void updateProjectTabCaption(TProject& project);
    void updateApplicationTitle();
    std::string getApplicationTitle() const;
    // The caption of a project tab (the home tab's text for none).
    static std::string getTabCaption(const TProject* project);

    // False when the project stays open.
    bool closeProject(TProject* project);
    void closeOtherProjects();
    void closeAllProjects();
    void enableProjectWindows(bool enable);
    void lockProjectSpecificMenuEntries();
    void unlockProjectSpecificMenuEntries();

    // The tab bar's events.
    void tabSelected(int32_t index);
    // True when the bar may close the tab.
    bool tabCloseQuery(int32_t index);
    // A tab the user dragged from one place to another.
    void tabMoved(int32_t from, int32_t to);
    // A middle click closes the tab like its close button.
    void tabMiddleClicked(int32_t index);
    // The pop-up menu of the tabs; a project tab under the cursor is
    // selected first, so that the menu acts on it.
    void tabContextPopup(int32_t index);
    // Whether the save items of the tab menu are enabled.
    bool isSelectedTabProject() const;
    // The home option (the View menu's toggle).
    void setHomeScreenEnabled(bool enabled);

private:
    TProjectManager& manager() const;
    std::vector<TProject*> managerProjects() const;
    void processProjectEvent(int32_t element, TProject* project);
    void selectTab(int32_t index);
    void deleteTabsOf(const TProject* project);

    IProjectTabsHost& FHost;
    TProjectManager* FProjectManager;
    IMenuEntryStates* FMenuStates;
    // The empty list used while no program-wide manager exists.
    mutable std::unique_ptr<TProjectManager> FNoProjects;
    TProjectTabList FTabs;
    TProjectSpecificMenuLock FMenuLock;
    TProject* FCurrentProject = nullptr;
    // Set while the list is rebuilt: the bar's events are switched off.
    bool FRebuilding = false;
};

} // namespace qv
