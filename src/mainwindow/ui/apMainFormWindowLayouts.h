#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "appframe/apMenuModel.h"
#include "core/apRectangle.h"
#include "mainwindow/apWindowLayoutManager.h"

class QAction;
class QFrame;
class QMenu;
class QTimer;
class QToolButton;
class QWidget;

namespace qv {

class IArrangedWindow;
class TMainForm;
class TProject;

// The Options menu's workspace entries (sub-menu "miWindowLayouts"): the ten
// layout items and the workspace commands.
void addWindowLayoutMenuItems(TMenu& menu);

// The main window's side of the window layouts: capturing and applying the
// places of the main window and its tool windows, the layout per project,
// the workspace menu items, the workspace button with its pop-up menu, the
// arrangement of the tool windows in the workspace, the default positions,
// and following the workspace when the main window moves or is sized.
class TMainFormWindowLayouts : public QObject {
    Q_OBJECT
public:
    explicit TMainFormWindowLayouts(TMainForm& form);
    ~TMainFormWindowLayouts() override;

    // The windows a layout places, one line each: the tool windows are
    // found when needed (a missing one is skipped).
    struct TLayoutWindowSlot {
        TLayoutWindow window;
        std::function<QWidget*()> find;
    };
    const std::vector<TLayoutWindowSlot>& getWindowSlots() const { return FSlots; }
    QWidget* findWindow(TLayoutWindow window) const;

    TWindowPositionSettings captureWindowPosition(TLayoutWindow window) const;
    TAppWindowPositions captureWindowPositions() const;
    void applyWindowPositions(const TAppWindowPositions& positions);
    void applyWindowLayout(const std::string& name, bool onlyIfNotSelected);
    void applyProjectWindowLayout(TProject* project);
    void updateWindowLayoutMenus();
    // The keys of the ten layout items, as the keyboard shortcut set has them.
    void takeLayoutShortCuts(const std::function<TShortCut(const char*)>& keyOf);

    TRectangle getWorkspaceScreenRect() const;
    TRectangle getLatestClientArea() const { return FLatestClientArea; }
    void arrangeToolWindows(bool threeColumns, bool ignorePinned);
    void setDefaultWindowPositions(bool maximizeMainWindow);
    void storeCurrentPositionsAsDefaultLayout();
    void saveActiveWindowLayout();
    void followWorkspaceMove();
    // The docked work window takes the part of the workspace between the
    // tool-window columns at its left and right edges, so that they do not
    // cover the picture. Runs when a layout is applied, the windows are
    // arranged and the workspace is followed; a tool window the user shows,
    // hides or drags leaves the work window as it is.
    void fitWorkWindowBetweenToolWindows();
    void raiseShownToolWindows();
    // Showing the main window: the default layout (made first when none is
    // stored) is applied.
    void mainWindowShown();
    // The main window moved or changed its size: the workspace is followed
    // at the next turn of the event loop when the preference asks for it.
    void mainWindowGeometryChanged();

    // Commands.
    void miReloadWorkspaceClick();
    void miSaveWindowLayoutClick();
    void miSaveWindowLayoutAsClick();
    void miWindowLayoutSettingsClick();
    void miUseWindowLayoutClick(int32_t index);
    void miAssignWorkspaceToProjectPMClick();
    void miSetDefaultWindowLayoutClick();
    void btnWorkspacesClick();
    void timerWorkspaceButtonUpdate();

    QFrame* panelWorkspaces = nullptr;
    QToolButton* btnWorkspaces = nullptr;
    QMenu* popupMenuWorkspaceButtons = nullptr;
    QAction* miAssignWorkspaceToProjectPM = nullptr;
    QTimer* timerWorkspaceButton = nullptr;

private:
    void applyWindowPosition(TLayoutWindow window, const TWindowPositionSettings& settings);
    void buildWorkspaceButton();
    void reportWriteError(const std::string& error);
    std::vector<std::unique_ptr<IArrangedWindow>>
    arrangedToolWindows(const std::vector<TLayoutWindow>& order);

    TMainForm& FForm;
    std::vector<TLayoutWindowSlot> FSlots;
    TRectangle FLatestClientArea;
    std::vector<QAction*> FButtonLayoutItems;
    bool FFollowPending = false;
    std::string FLastReportedError;
};

} // namespace qv
