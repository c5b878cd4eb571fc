#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "canvas/apDrawingFrameworkServices.h"
#include "mainwindow/apMainFormStateDisplay.h"
#include "mainwindow/apProjectTabs.h"

class QMenu;
class QTabBar;
class QAction;

namespace qv {

class TDrawingAreaFrame;
class TFrameHomeScreen;
class TfullScreenMagnifyWindow;
class TmagnifyWindow;
class TMainForm;
class TProjectManager;

// The project side of the main window: the project tab bar and its menus,
// the work view of the current project in the workspace, the menu lock while
// no project is current, and the window's listener on the event queue,
// which keeps title, tab captions and project-dependent items in step.
class TMainFormProjects : public QObject,
                          public IProjectTabsHost,
                          public IMenuEntryStates,
                          public IMainFormStateDisplay,
                          public IDrawingFrameworkHost {
    Q_OBJECT
public:
    // Null manager: the program-wide one.
    explicit TMainFormProjects(TMainForm& form, TProjectManager* projectManager = nullptr);
    ~TMainFormProjects() override;

    TProjectTabs& getProjectTabs() { return *FTabs; }
    TDrawingAreaFrame* getWorkView() const { return FWorkView; }
    // The work window that holds the work view, docked in the workspace.
    TmagnifyWindow* getMagnifyWindow() const { return FMagnifyWindow; }
    // The full-screen view while it is open, else null.
    TfullScreenMagnifyWindow* getFullScreenWindow() const { return FFullScreen; }
    // Opens the full-screen view, or closes it when it is open.
    void toggleFullScreen();
    // The work window and the full-screen view take the transparency flag.
    void updateCanvasTransparency();
    // The home screen, made when it is first shown.
    TFrameHomeScreen* homeScreen();
    QMenu* getTabMenu() const { return PopupMenuProjectTab; }
    QMenu* getAllProjectsMenu() const { return PopupMenuAllProjects; }

    // Saving for the close questions. The save commands install these; until
    // they do, a project cannot be saved from here and stays open.
    std::function<bool(TProject&)> onSaveProjectForClose;
    std::function<bool(bool askFirst)> onSaveModifiedProjects;
    // The answer to the save question; the default asks with a message box.
    std::function<TDialogAnswer(const std::string&)> onAskSaveChanges;

    // Shows the tab list as it stands.
    void syncTabBar();

    // IProjectTabsHost
    void projectTabsChanged() override { syncTabBar(); }
    void setWorkWindowsEnabled(bool enabled) override;
    void setMainWindowEnabled(bool enabled) override;
    void storeViewState(TProject& project) override;
    void applyProjectToViews(TProject* project) override;
    void setWorkWindowVisible(bool visible) override;
    void setProjectWindowsEnabled(bool enabled) override;
    void applyCurrentProjectSettings() override;
    void refreshPlaneDependentControls() override;
    void applyProjectWindowLayout(TProject& project) override;
    void setActionEnabled(const std::string& name, bool enabled) override;
    void setApplicationTitle(const std::string& title) override;
    std::string getWindowCaption() const override;
    void focusWorkWindow() override;
    void setBusyCursor(bool busy) override;
    TDialogAnswer askSaveChanges(const std::string& text) override;
    bool saveProjectForClose(TProject& project) override;
    bool saveModifiedProjects(bool askFirst) override;

    // Whether the project lock keeps the entry disabled now.
    bool isEntryHeldByLock(const std::string& name) const;

    // IMenuEntryStates, over the main window's actions and panels. A menu
    // entry without a command stays disabled whatever it is asked.
    std::vector<std::string> getMenuEntries(const std::string& menuName) const override;
    bool isEntryEnabled(const std::string& name) const override;
    void setEntryEnabled(const std::string& name, bool enabled) override;

    // IMainFormStateDisplay
    void uiRefresh(TUiUpdateElementsSet elements) override;
    void updateProjectTabCaption(TProject& project) override;
    void updateApplicationTitle() override;
    void updateBrushTransparencyMenus() override;
    void setBrushSizeDisplay(int32_t size) override;
    void addBrushTipToHistory(TBrushType shape, int32_t width, int32_t height) override;
    void commitFrameDelayEdit() override;
    void updateShortcutHints() override;
    void showTileChangeRevertedWarning(const std::string& textKey) override;
    // The work view's resize button: the Frame menu's resize command.
    void runResizeProjectCommand() override;

    // IDrawingFrameworkHost
    bool isClosing() const override;
    void clearActiveControl() override;
    void postKeyMessage(uint16_t key, TShiftState shift, bool isDown) override;
    // Animation painting steps on with the Frame menu's next-frame command.
    void runNextFrameCommand() override;
    void runColorCyclingPlayCommand() override;

    // The application title as the window shows it.
    const std::string& getApplicationTitle() const { return FTitle; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildTabBar();
    void buildMenus();
    void installCommands();
    void applyEntryStates(const TEntryStates& states);
    QAction* action(const std::string& name) const;
    // A menu entry of the window may be enabled only while it has a command.
    bool mayEnable(const std::string& name) const;
    QWidget* panel(const std::string& name) const;
    void fillAllProjectsMenu();
    // Puts the work window into the workspace and shows it.
    void placeMagnifyWindow();

    TMainForm& FForm;
    std::unique_ptr<TProjectTabs> FTabs;
    TmagnifyWindow* FMagnifyWindow = nullptr;
    TfullScreenMagnifyWindow* FFullScreen = nullptr;
    TDrawingAreaFrame* FWorkView = nullptr;
    TFrameHomeScreen* FHomeScreen = nullptr;
    QTabBar* FTabBar = nullptr;
    QMenu* PopupMenuProjectTab = nullptr;
    QMenu* PopupMenuAllProjects = nullptr;
    QAction* actionCloseProject = nullptr;
    QAction* actionCloseOtherProjects = nullptr;
    QAction* actionCloseAllProjects = nullptr;
    TAppEventHandler* FEventHandler = nullptr;
    std::string FTitle;
    bool FSyncing = false;
};

} // namespace qv
