/*
 * Runs the project side of the main window. The constructor builds the docked work window, its
 * menus, the tab bar and its commands, registers this object as the drawing framework's host, and
 * adds a listener to the event queue. TProjectTabs (FTabs) decides what tabs exist and which
 * project is current. It calls back through the host methods here (syncTabBar,
 * setWorkWindowVisible, applyProjectToViews, storeViewState) to make the widgets follow. Tab bar
 * signals flow the other way, into FTabs, except while syncTabBar is rewriting the bar. Enabling
 * of menu entries goes by object name through action, panel and mayEnable.
 */
#include "mainwindow/ui/apMainFormProjects.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabBar>
#include <QWidget>

#include <algorithm>
#include <cmath>

#include "appframe/apMenuModel.h"
#include "appframe/apSystemPresets.h"
#include "appframe/laLanguageManagement.h"
#include "appframe/ui/suBaseForm.h"
#include "canvas/apCanvasTypes.h"
#include "canvas/apDrawingFramework.h"
#include "canvas/ui/apDrawingAreaFrame.h"
#include "document/history/hiOperationUtil.h"
#include "document/project/prProject.h"
#include "events/ui/apAppEventQueue.h"
#include "mainwindow/ui/apAnimationBar.h"
#include "mainwindow/ui/apFrameHomeScreen.h"
#include "mainwindow/ui/apKeyboardProcessing.h"
#include "mainwindow/ui/apMainForm.h"
#include "mainwindow/ui/apMainFormBrushCommands.h"
#include "mainwindow/ui/apMainFormFileCommands.h"
#include "mainwindow/ui/apMainFormWindowLayouts.h"
#include "projectfile/prProjectManager.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apCanvasTool.h"
#include "tools/framework/apDrawTool.h"
#include "tools/framework/apToolManager.h"
#include "toolwindows/ui/apFullScreenMagnifyWindow.h"
#include "toolwindows/ui/apMagnifyWindow.h"

namespace qv {

namespace {

// The tool in use is a drawing tool that paints the alpha plane too, so the
// drawing opacity applies to it.
bool activeToolPaintsAlpha() {
    const TToolManager* manager = getToolManager();
    // A missing tool manager or an active tool that is not a TDrawTool gives null here, so the
    // answer is false.
    const auto* tool = dynamic_cast<const TDrawTool*>(manager ? manager->getActiveTool(true) : nullptr);
    return tool != nullptr && tool->supportsAlpha();
}

TProject* tabProject(const QTabBar& bar, int index) {
    // Each tab holds its project's address as a quintptr in its tab data, put there by syncTabBar.
    // A tab without data reads back as null.
    return reinterpret_cast<TProject*>(bar.tabData(index).value<quintptr>());
}

// The three close commands and the menu items whose state they share.
const char* const kCloseActions[][2] = {{"actionCloseProject", "miCloseProject"},
                                        {"actionCloseOtherProjects", "miCloseOtherProjects"},
                                        {"actionCloseAllProjects", "miCloseAllProjects"}};

} // namespace

// FTabs is made first with this object as its host. The work window and FWorkView must exist
// before the later calls (enableProjectWindows, setWorkWindowVisible), because those reach
// FMagnifyWindow through the host methods.
TMainFormProjects::TMainFormProjects(TMainForm& form, TProjectManager* projectManager)
    : FForm(form), FTabs(std::make_unique<TProjectTabs>(*this, projectManager, this)) {
    setObjectName(QStringLiteral("mainFormProjects"));
    // The work window holds the work view of the current project; it is
    // docked in the main window's workspace.
    FMagnifyWindow = new TmagnifyWindow(&FForm);
    // Laid out in the workspace once, so that the view has its size before
    // the first project is fitted into it.
    FForm.setWorkView(FMagnifyWindow);
    // Taken out of the workspace right away. It comes back only when setWorkWindowVisible places
    // it.
    FMagnifyWindow->hide();
    FForm.setWorkView(nullptr);
    // Zoom, centre and rendering of the current project all go through this frame inside the work
    // window.
    FWorkView = FMagnifyWindow->drawingAreaFrame;
    // The work window asks for the shortcut of a main-menu command by name. A command the menu
    // does not know gives 0.
    FMagnifyWindow->shortCutOf = [this](const std::string& command) -> uint16_t {
        TMenuItem* item = FForm.getMainMenu().getItems().find(command);
        return item != nullptr ? item->getShortCut() : 0;
    };
    // Replaced by the closing of the current project, or by switching off the home screen when no
    // project is current.
    FMagnifyWindow->onCloseRequested = [this] {
        // Without a project the home screen goes; otherwise the project closes.
        if (TProject* project = FTabs->getCurrentProject())
            FTabs->closeProject(project);
        else
            FTabs->setHomeScreenEnabled(false);
    };
    // A transparency change made in the work window redraws both canvas windows, so the
    // full-screen view stays in step.
    FMagnifyWindow->onTransparencyChanged = [this] { updateCanvasTransparency(); };
    // Called only after shortCutOf is set, because the update reads shortcuts through it.
    FMagnifyWindow->updateShortcuts();
    // From here the framework asks this object whether the program is closing and hands it
    // mouse-button keys. The destructor removes the host again.
    if (TDrawingFramework* framework = getDrawingFramework()) framework->setHost(this);
    buildMenus();
    buildTabBar();
    installCommands();
    // The queue takes ownership of the handler. Only a raw pointer is kept, so the destructor can
    // remove it.
    if (TAppEventQueue* queue = getAppEventQueue()) {
        auto handler = std::make_unique<TMainFormAppEventHandler>(*this);
        FEventHandler = handler.get();
        queue->addHandler(std::move(handler));
    }
    // Until a project is current the project menus are locked; nothing has
    // changed yet that the other windows need to hear of.
    FTabs->enableProjectWindows(false);
    FTabs->updateProjectList();
    // The work window shows at start only while the home-screen option is on and the tab list is
    // not empty.
    setWorkWindowVisible(appOptions.homeScreenEnabled && FTabs->getTabs().getCount() > 0);
    FTabs->updateApplicationTitle();
}

// The listener goes first, so no queued event reaches an object that is half torn down.
TMainFormProjects::~TMainFormProjects() {
    if (FEventHandler)
        if (TAppEventQueue* queue = getAppEventQueue()) queue->removeHandler(FEventHandler);
    delete FFullScreen;
    FFullScreen = nullptr;
    // The framework must not keep pointers to the work view once it is gone. Each reference is
    // cleared only if it still points at FWorkView.
    if (TDrawingFramework* framework = getDrawingFramework()) {
        if (framework->getActiveDrawingArea() == FWorkView) framework->setActiveDrawingArea(nullptr);
        if (framework->magnifyFrame == FWorkView) framework->magnifyFrame = nullptr;
        framework->setHost(nullptr);
    }
    FWorkView->tearDown();
    // The program-wide current project is cleared only when it is the one these tabs hold.
    if (getCurrentProject() == FTabs->getCurrentProject()) setCurrentProject(nullptr);
}

void TMainFormProjects::buildMenus() {
    // Each action is owned by this object and carries its object name, so action() and the menu
    // lock can find it by that name.
    auto makeAction = [this](const char* name, const char* caption, auto slot) {
        auto* item = new QAction(QString::fromLatin1(caption), this);
        item->setObjectName(QString::fromLatin1(name));
        connect(item, &QAction::triggered, this, slot);
        return item;
    };
    // The close commands are tied to their menu items by name in kCloseActions.
    actionCloseProject = makeAction("actionCloseProject", "Close project",
                                    [this] { FTabs->closeProject(FTabs->getCurrentProject()); });
    actionCloseOtherProjects = makeAction("actionCloseOtherProjects", "Close all other projects",
                                          [this] { FTabs->closeOtherProjects(); });
    actionCloseAllProjects =
        makeAction("actionCloseAllProjects", "Close all projects", [this] { FTabs->closeAllProjects(); });

    PopupMenuProjectTab = new QMenu(&FForm);
    PopupMenuProjectTab->setObjectName(QStringLiteral("PopupMenuProjectTab"));
    QAction* save = PopupMenuProjectTab->addAction(QStringLiteral("Save project"));
    save->setObjectName(QStringLiteral("ptmiSaveProject"));
    connect(save, &QAction::triggered, this, [this] { FForm.executeCommand("miSaveProject"); });
    QAction* saveAs = PopupMenuProjectTab->addAction(QStringLiteral("Save project as..."));
    saveAs->setObjectName(QStringLiteral("ptmiSaveProjectAs"));
    // Does nothing while no project is current or while its playback runs.
    connect(saveAs, &QAction::triggered, this, [this] {
        TProject* project = FTabs->getCurrentProject();
        if (project && !project->isPlaybackRunning()) FForm.executeCommand("miSaveProjectas");
    });
    PopupMenuProjectTab->addSeparator();
    PopupMenuProjectTab->addAction(actionCloseProject);
    PopupMenuProjectTab->addAction(actionCloseOtherProjects);
    PopupMenuProjectTab->addAction(actionCloseAllProjects);
    PopupMenuProjectTab->addSeparator();
    QAction* create = PopupMenuProjectTab->addAction(QStringLiteral("New project..."));
    create->setObjectName(QStringLiteral("miTabsCreateNewProject"));
    connect(create, &QAction::triggered, this, [this] { FForm.executeCommand("miCreateProject"); });
    // Set each time the tab menu opens. It reflects the tab that tabContextPopup was told about
    // just before the popup.
    connect(PopupMenuProjectTab, &QMenu::aboutToShow, this, [this, save, saveAs] {
        const bool project = FTabs->isSelectedTabProject();
        save->setEnabled(project);
        saveAs->setEnabled(project);
        actionCloseProject->setEnabled(project);
    });

    PopupMenuAllProjects = new QMenu(&FForm);
    PopupMenuAllProjects->setObjectName(QStringLiteral("PopupMenuAllProjects"));
    // Rebuilt on every opening, so it lists the projects open at that moment.
    connect(PopupMenuAllProjects, &QMenu::aboutToShow, this, &TMainFormProjects::fillAllProjectsMenu);
}

void TMainFormProjects::fillAllProjectsMenu() {
    // Old entries go first; without a project manager the menu stays empty.
    PopupMenuAllProjects->clear();
    TProjectManager* manager = getProjectManager();
    if (!manager) return;
    for (int32_t i = 0; i < manager->getCount(); ++i) {
        TProject* project = manager->getProject(i);
        QAction* item =
            PopupMenuAllProjects->addAction(QString::fromStdString(TProjectTabs::getTabCaption(project)));
        // The entry keeps the project's integer id, not its pointer. A project closed before the
        // click is not found again, and then the click does nothing.
        const int32_t id = project->integerId;
        item->setData(id);
        connect(item, &QAction::triggered, this, [this, id] {
            if (TProjectManager* list = getProjectManager())
                if (TProject* target = list->findById(id)) FTabs->switchProject(target, false);
        });
    }
}

void TMainFormProjects::buildTabBar() {
    // FTabBar is the main form's existing tab bar; this object only configures it and wires its
    // signals.
    FTabBar = FForm.TabSetProjects;
    FTabBar->setShape(QTabBar::RoundedSouth);
    FTabBar->setTabsClosable(true);
    FTabBar->setMovable(true);
    FTabBar->setExpanding(false);
    FTabBar->setDocumentMode(true);
    FTabBar->setElideMode(Qt::ElideNone);
    FTabBar->setContextMenuPolicy(Qt::CustomContextMenu);
    // Filters on the bar for middle clicks and on the form for window activation, both handled in
    // eventFilter.
    FTabBar->installEventFilter(this);
    FForm.installEventFilter(this);
    connect(FTabBar, &QTabBar::currentChanged, this, [this](int index) {
        // FSyncing is set while syncTabBar rewrites the bar, so its own changes are not mistaken
        // for user choices.
        if (!FSyncing) FTabs->tabSelected(index);
    });
    connect(FTabBar, &QTabBar::tabCloseRequested, this, [this](int index) {
        if (FSyncing) return;
        // A tab is selected before it closes.
        FTabs->tabSelected(index);
        // tabSelected runs first, so the close query works on the project of the clicked tab.
        FTabs->tabCloseQuery(index);
    });
    connect(FTabBar, &QTabBar::tabMoved, this, [this](int from, int to) {
        if (!FSyncing) FTabs->tabMoved(from, to);
    });
    connect(FTabBar, &QWidget::customContextMenuRequested, this, [this](const QPoint& position) {
        // tabAt gives -1 outside every tab. FTabs learns the index before the menu opens, so
        // aboutToShow sees the right tab.
        FTabs->tabContextPopup(FTabBar->tabAt(position));
        PopupMenuProjectTab->popup(FTabBar->mapToGlobal(position));
    });
    // The "..." button lists every open project.
    auto* button = new QPushButton(QStringLiteral("..."), FTabBar->parentWidget());
    button->setObjectName(QStringLiteral("btnAllProjects"));
    button->setFixedWidth(28);
    button->setFlat(true);
    // The button is made in any case, but joins the layout only when the tab bar's parent has one.
    if (QLayout* layout = FTabBar->parentWidget()->layout()) layout->addWidget(button);
    connect(button, &QPushButton::clicked, this,
            [this, button] { PopupMenuAllProjects->popup(button->mapToGlobal(QPoint(0, 0))); });
}

void TMainFormProjects::installCommands() {
    // The same close calls as the tab menu's actions, reachable as named commands of the main
    // form.
    FForm.setCommand("miCloseProject", [this] { FTabs->closeProject(FTabs->getCurrentProject()); });
    // The canvas windows: full screen, semi-transparency and playback in the work view.
    FForm.setCommand("shortCutToggleFullScreen", [this] { toggleFullScreen(); });
    FForm.setCommand("shortCutToggleCanvasWindowTransparency", [this] {
        // The flag is program-wide. Flipping it and then calling updateCanvasTransparency redraws
        // both canvas windows from the new value.
        appPresets.semiTransparentCanvas = !appPresets.semiTransparentCanvas;
        updateCanvasTransparency();
    });
    FForm.setCommand("shortCutCanvasWindowShowAnimationPlayback",
                     [this] { FMagnifyWindow->actionShowAnimationPlayback->trigger(); });
    FForm.setCommand("miCloseOtherProjects", [this] { FTabs->closeOtherProjects(); });
    FForm.setCommand("miCloseAllProjects", [this] { FTabs->closeAllProjects(); });
    // The option flips first; the check mark is then read back from it, so both agree after the
    // call.
    FForm.setCommand("miShowHome", [this] {
        FTabs->setHomeScreenEnabled(!appOptions.homeScreenEnabled);
        if (QAction* home = FForm.findAction("miShowHome")) home->setChecked(appOptions.homeScreenEnabled);
    });
    // The check mark of the home tab follows the option whenever the Options menu opens.
    if (QAction* home = FForm.findAction("miShowHome")) {
        home->setCheckable(true);
        home->setChecked(appOptions.homeScreenEnabled);
        if (auto* options = FForm.mainMenuBar
                                ? FForm.mainMenuBar->findChild<QMenu*>(QStringLiteral("miOptions"))
                                : nullptr)
            connect(options, &QMenu::aboutToShow, home,
                    [home] { home->setChecked(appOptions.homeScreenEnabled); });
    }
    // The history's own undo and redo of the current project.
    FForm.setCommand("miUndo", [this] { TOperationUtil::executeStandardUndo(FTabs->getCurrentProject()); });
    FForm.setCommand("miRedo", [this] { TOperationUtil::executeStandardRedo(FTabs->getCurrentProject()); });
}

bool TMainFormProjects::eventFilter(QObject* watched, QEvent* event) {
    // The animation window takes the drawing while it is active; the work
    // view takes it back when the main window is activated again.
    if (watched == &FForm && event->type() == QEvent::WindowActivate && !FFullScreen && FWorkView &&
        getCurrentProject() != nullptr)
        if (TDrawingFramework* framework = getDrawingFramework();
            framework && framework->getActiveDrawingArea() != FWorkView)
            framework->setActiveDrawingArea(FWorkView);
    // A middle-button release on the tab bar is always consumed, even outside every tab (index
    // -1). The bar itself never sees it.
    if (watched == FTabBar && event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::MiddleButton) {
            const int index = FTabBar->tabAt(mouse->position().toPoint());
            if (index >= 0) FTabs->tabMiddleClicked(index);
            return true;
        }
    }
    // Every other event goes on unchanged.
    return QObject::eventFilter(watched, event);
}

// Compares the bar's tabs with the tab list pointer by pointer. Only when count or order differ is
// the bar emptied and rebuilt. Example: list [A, B] against bar [B, A] differs at index 0, so the
// bar is rebuilt; an equal list keeps its tabs. Captions and selection are refreshed in both
// cases.
void TMainFormProjects::syncTabBar() {
    if (!FTabBar) return;
    // Signals are blocked as well as flagged. removeTab, addTab and setCurrentIndex would
    // otherwise emit currentChanged into FTabs.
    FSyncing = true;
    {
        const QSignalBlocker blocker(FTabBar);
        const std::vector<TProject*>& tabs = FTabs->getTabs().getTabs();
        bool same = FTabBar->count() == int(tabs.size());
        for (int i = 0; same && i < FTabBar->count(); ++i)
            same = tabProject(*FTabBar, i) == tabs[size_t(i)];
        if (!same) {
            while (FTabBar->count() > 0)
                FTabBar->removeTab(0);
            for (TProject* project : tabs) {
                const int index = FTabBar->addTab(QString());
                FTabBar->setTabData(index,
                                    QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(project)));
            }
        }
        for (int i = 0; i < FTabBar->count(); ++i)
            FTabBar->setTabText(i, QString::fromStdString(TProjectTabs::getTabCaption(tabs[size_t(i)])));
        const int32_t selected = FTabs->getTabs().getSelectedIndex();
        // A negative selected index leaves the bar's current tab as it is.
        if (selected >= 0) FTabBar->setCurrentIndex(selected);
        // An empty tab list hides the bar.
        FTabBar->setVisible(FTabBar->count() > 0);
    }
    FSyncing = false;
}

// ---------------------------------------------------------------------------
// What switching does to the windows

void TMainFormProjects::setWorkWindowsEnabled(bool enabled) {
    FWorkView->setEnabled(enabled);
}

void TMainFormProjects::setMainWindowEnabled(bool enabled) {
    // Before the first idle moment the window stays disabled; that moment
    // enables it.
    if (enabled && !mainWindowIdleReached) return;
    FForm.setEnabled(enabled);
}

void TMainFormProjects::storeViewState(TProject& project) {
    // The views show the current project only: another project keeps the
    // view state it has. The full-screen view is the one in use while open.
    if (&project != FTabs->getCurrentProject()) return;
    // While the full-screen view is open, its zoom and centre are the ones saved.
    const TDrawingAreaFrame* view = FFullScreen ? FFullScreen->drawingAreaFrame : FWorkView;
    project.ZoomLevel = view->getZoomFactor();
    project.zoomCenter = view->getZoomCenter();
}

void TMainFormProjects::applyProjectToViews(TProject* project) {
    TDrawingFramework* framework = getDrawingFramework();
    // The animation controls are updated even when no project is current.
    if (TAnimationBar* bar = FForm.findChild<TAnimationBar*>()) bar->UpdateAnimationControls();
    if (!project) {
        // The framework's active drawing area is released only when it is this work view.
        if (framework && framework->getActiveDrawingArea() == FWorkView)
            framework->setActiveDrawingArea(nullptr);
        return;
    }
    if (FFullScreen) {
        // The full-screen view stands in for the work view while it is open.
        FFullScreen->applyProjectSettingsFromActiveProject();
        return;
    }
    if (framework) {
        // The work view becomes both the magnify frame and the active drawing area, so drawing
        // goes to it.
        framework->magnifyFrame = FWorkView;
        framework->setActiveDrawingArea(FWorkView);
    }
    // Rearranged before the view's size is read below.
    FWorkView->rearrangeDrawingArea();
    const TRectangle size = project->getSizeAsRectangle();
    TFloatPoint center = project->zoomCenter;
    float zoom = project->ZoomLevel;
    // A centre that is empty, or has no positive coordinate, counts as never shown.
    if (center.isEmpty() || !(center.x() > 0 || center.y() > 0)) {
        // A project not shown before: centred, at the largest whole zoom
        // that shows it completely (at least 1).
        center = size.getCenter();
        const QSize area = FWorkView->size();
        // The margins of 40 and 100 pixels are taken from the view's size first, and std::max
        // keeps a zero-sized project from dividing by zero. Example: a view of 840 x 700 and a
        // project of 320 x 200 give min(800/320, 600/200) = min(2.5, 3) = 2.5, which floors to
        // zoom 2. A project of 1000 x 800 gives 0.8, which is raised to 1.
        const double fit = std::min(double(area.width() - 40) / std::max(size.width, 1),
                                    double(area.height() - 100) / std::max(size.height, 1));
        zoom = float(std::max(1.0, std::floor(fit)));
    }
    FWorkView->setZoomFactorAndCenter(zoom, center);
    // The size and brush panels of the view are refreshed before the frame is drawn.
    FWorkView->updateProjectSizePanel();
    FWorkView->updateBrushPanel();
    FWorkView->render();
}

void TMainFormProjects::runColorCyclingPlayCommand() {
    // Colour cycling is started through the main form's named command.
    FForm.executeCommand("shortCutCycleGradient");
}

void TMainFormProjects::setWorkWindowVisible(bool visible) {
    // The work window shows the view of the current project, else the home
    // screen; hidden, the workspace shows its own colour.
    if (!visible) {
        if (FForm.getWorkView() == FMagnifyWindow) {
            FMagnifyWindow->hide();
            FForm.setWorkView(nullptr);
        }
        // The work window is told the current project even while hidden, which may be null.
        FMagnifyWindow->applyProjectSettings(FTabs->getCurrentProject());
        return;
    }
    TProject* project = FTabs->getCurrentProject();
    // With no project, the work window shows the home screen, so the home screen is created and
    // initialized before the window is placed.
    if (!project) homeScreen()->initialize();
    placeMagnifyWindow();
    FMagnifyWindow->applyProjectSettings(project);
}

void TMainFormProjects::placeMagnifyWindow() {
    if (FForm.getWorkView() != FMagnifyWindow) FForm.setWorkView(FMagnifyWindow);
    FMagnifyWindow->show();
}

TFrameHomeScreen* TMainFormProjects::homeScreen() {
    // Made on first use inside the work window's client area, then hidden until the work window
    // shows it.
    if (!FHomeScreen) {
        FHomeScreen = new TFrameHomeScreen(FForm, FMagnifyWindow->clientArea());
        FHomeScreen->hide();
        FMagnifyWindow->setHomeScreen(FHomeScreen);
    }
    return FHomeScreen;
}

void TMainFormProjects::toggleFullScreen() {
    if (FFullScreen) {
        TfullScreenMagnifyWindow* window = FFullScreen;
        FFullScreen = nullptr;
        // The key that closes it may be one of its own events: it goes once
        // the event has been handled. The work window's transparency follows now.
        window->onTransparencyChanged = nullptr;
        // onTransparencyChanged was cleared above, so closing fires no callback into this object.
        // FFullScreen is already null, so updateCanvasTransparency touches only the work window.
        window->close();
        window->deleteLater();
        updateCanvasTransparency();
        return;
    }
    // The full-screen view is built over the work view's frame. While it is open, storeViewState
    // and applyProjectToViews use it instead.
    FFullScreen = new TfullScreenMagnifyWindow(*FWorkView, &FForm);
    FFullScreen->onTransparencyChanged = [this] { updateCanvasTransparency(); };
    FFullScreen->show();
    FFullScreen->activateWindow();
}

void TMainFormProjects::updateCanvasTransparency() {
    FMagnifyWindow->updateTransparency();
    // The full-screen view is updated only while it is open.
    if (FFullScreen) FFullScreen->updateTransparency();
}

void TMainFormProjects::setProjectWindowsEnabled(bool enabled) {
    // Only the tool box panel follows this flag, and only when the form has one.
    if (FForm.panelToolBox) FForm.panelToolBox->setEnabled(enabled);
}

void TMainFormProjects::applyCurrentProjectSettings() {
    TProject* project = FTabs->getCurrentProject();
    // Without a current project nothing changes.
    if (!project) return;
    // Whether the opacity controls show depends on the project and on whether the active tool
    // paints alpha.
    FForm.setOpacityControlsVisible(
        TMainFormStateDisplay::areOpacityControlsVisible(project, activeToolPaintsAlpha()));
    applyEntryStates(TMainFormStateDisplay::stereoDrawingEntries(project));
    applyEntryStates(TMainFormStateDisplay::layerDependentEntries(project));
    updateBrushTransparencyMenus();
}

void TMainFormProjects::applyProjectWindowLayout(TProject& project) {
    if (TMainFormWindowLayouts* layouts = FForm.getWindowLayouts()) layouts->applyProjectWindowLayout(&project);
}

void TMainFormProjects::refreshPlaneDependentControls() {
    applyEntryStates(TMainFormStateDisplay::planeSpecificEntries(FTabs->getCurrentProject()));
}

void TMainFormProjects::setActionEnabled(const std::string& name, bool enabled) {
    setEntryEnabled(name, enabled);
}

// The raw title is kept, so getApplicationTitle returns it without the product name.
void TMainFormProjects::setApplicationTitle(const std::string& title) {
    FTitle = title;
    // The title names the product and, while one is current, the project.
    const std::string product = getWindowCaption();
    FForm.setWindowTitle(
        QString::fromStdString(title.empty() || title == product ? product : title + " - " + product));
    // Cleared so the platform adds no application name of its own to the window title.
    QApplication::setApplicationDisplayName(QString());
}

std::string TMainFormProjects::getWindowCaption() const {
    // The product name comes from the language texts by this key.
    return getText("STRING_CONST.100C");
}

void TMainFormProjects::focusWorkWindow() {
    if (FWorkView->isVisible()) FWorkView->setFocus();
}

void TMainFormProjects::setBusyCursor(bool busy) {
    // Override cursors stack: each busy call pushes one, and each non-busy call pops one. A
    // non-busy call with no override in place does nothing.
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else if (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

TDialogAnswer TMainFormProjects::askSaveChanges(const std::string& text) {
    // An installed handler replaces the message box entirely.
    if (onAskSaveChanges) return onAskSaveChanges(text);
    switch (showMessagePopup(text, TMsgDlgType::mtWarning,
                             {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo, TMsgDlgBtn::mbCancel})) {
    case mrYes:
        return TDialogAnswer::daYes;
    case mrNo:
        return TDialogAnswer::daNo;
    // Closing the box, or any other result, counts as cancel.
    default:
        return TDialogAnswer::daCancel;
    }
}

bool TMainFormProjects::saveProjectForClose(TProject& project) {
    // False while the save commands have not installed a handler, so the project stays open.
    return onSaveProjectForClose && onSaveProjectForClose(project);
}

bool TMainFormProjects::saveModifiedProjects(bool askFirst) {
    // Without the save commands nothing modified may be closed unasked.
    if (onSaveModifiedProjects) return onSaveModifiedProjects(askFirst);
    TProjectManager* manager = getProjectManager();
    if (!manager) return true;
    for (int32_t i = 0; i < manager->getCount(); ++i)
        if (manager->getProject(i)->getUnsavedChanges()) return false;
    return true;
}

// ---------------------------------------------------------------------------
// Menu entries

QAction* TMainFormProjects::action(const std::string& name) const {
    // The close actions belong to this object, not to the form, so they are looked up here first.
    for (QAction* own : {actionCloseProject, actionCloseOtherProjects, actionCloseAllProjects})
        if (own && own->objectName().toStdString() == name) return own;
    return FForm.findAction(name);
}

QWidget* TMainFormProjects::panel(const std::string& name) const {
    // Any child widget of the form whose object name matches counts as a panel.
    return FForm.findChild<QWidget*>(QString::fromStdString(name));
}

std::vector<std::string> TMainFormProjects::getMenuEntries(const std::string& menuName) const {
    std::vector<std::string> entries;
    auto* menu =
        FForm.mainMenuBar ? FForm.mainMenuBar->findChild<QMenu*>(QString::fromStdString(menuName)) : nullptr;
    if (!menu) return entries;
    const QList<QAction*> actions = menu->findChildren<QAction*>();
    for (QAction* item : actions)
        if (!item->objectName().isEmpty() && !item->menu())
            entries.push_back(item->objectName().toStdString());
    return entries;
}

bool TMainFormProjects::isEntryHeldByLock(const std::string& name) const {
    // An unlocked menu lock holds nothing.
    if (!FTabs->getMenuLock().isLocked()) return false;
    const std::vector<std::string>& entries = TProjectSpecificMenuLock::lockedEntries();
    // An entry is held when it is on the lock's list, when it is a close menu item whose action is
    // on the list, or when it sits in one of the locked menus.
    if (std::find(entries.begin(), entries.end(), name) != entries.end()) return true;
    // The close commands' menu items follow their actions.
    for (const auto& pair : kCloseActions)
        if (name == pair[1] && std::find(entries.begin(), entries.end(), pair[0]) != entries.end())
            return true;
    for (const std::string& menu : TProjectSpecificMenuLock::lockedMenus()) {
        const std::vector<std::string> inMenu = getMenuEntries(menu);
        if (std::find(inMenu.begin(), inMenu.end(), name) != inMenu.end()) return true;
    }
    return false;
}

bool TMainFormProjects::mayEnable(const std::string& name) const {
    // Names that are not actions of the form, such as panels or this object's own actions, may
    // always be enabled. A form action needs a registered command.
    return !FForm.findAction(name) || FForm.hasCommand(name);
}

bool TMainFormProjects::isEntryEnabled(const std::string& name) const {
    // An action wins over a panel of the same name. An unknown name reads as disabled.
    if (QAction* item = action(name)) return item->isEnabled();
    if (QWidget* widget = panel(name)) return widget->isEnabled();
    return false;
}

void TMainFormProjects::setEntryEnabled(const std::string& name, bool enabled) {
    // Even a request to enable leaves a form action without a command disabled.
    if (QAction* item = action(name)) item->setEnabled(enabled && mayEnable(name));
    // The close actions and their menu items go together.
    for (const auto& pair : kCloseActions)
        if (name == pair[0])
            if (QAction* item = FForm.findAction(pair[1])) item->setEnabled(enabled && mayEnable(pair[1]));
    // A panel is changed only when no action has that name.
    if (!action(name))
        if (QWidget* widget = panel(name)) widget->setEnabled(enabled);
}

void TMainFormProjects::applyEntryStates(const TEntryStates& states) {
    // Only actions are changed here; names that match only a panel are skipped.
    for (const auto& [name, enabled] : states)
        if (QAction* item = action(name)) item->setEnabled(enabled && mayEnable(name));
}

// ---------------------------------------------------------------------------
// State display

void TMainFormProjects::runResizeProjectCommand() {
    FForm.executeCommand("miResizeFrame");
}

void TMainFormProjects::uiRefresh(TUiUpdateElementsSet elements) {
    // Nothing is refreshed once the program is closing.
    if (applicationClosing) return;
    using O = TMainFormDisplayOperation;
    TProject* project = FTabs->getCurrentProject();
    // The requested elements become display operations; whether a project is current changes which
    // ones apply.
    const TMainFormDisplayOperations operations =
        TMainFormStateDisplay::displayOperations(elements, project != nullptr);
    if (operations.contains(O::doRecentFilesMenu)) rebuildRecentFilesMenu(FForm);
    // A forced switch reruns switchProject on the current project and returns at once, so no other
    // operation of this call runs.
    if (operations.contains(O::doForcedProjectSwitch) && project) {
        FTabs->switchProject(project, true);
        return;
    }
    if (operations.contains(O::doAnimationControls))
        if (TAnimationBar* bar = FForm.findChild<TAnimationBar*>()) bar->UpdateAnimationControls();
    if (operations.contains(O::doPixelSelectionDisplay)) {
        // Showing the pixel selection also turns on the program-wide mask-selection flag before
        // the menu items are updated.
        appPresets.showMaskSelection = true;
        FForm.updateSelectionMenuItems();
    }
    // Either colour selector's request redraws both through a single call.
    if (operations.contains(O::doForegroundColorSelector) ||
        operations.contains(O::doBackgroundColorSelector))
        FForm.updateColorSelectors();
    if (operations.contains(O::doPaintModeLabel)) FForm.updatePaintModeLabel();
    if (operations.contains(O::doGradientDisplay)) FForm.updateGradientDisplay();
    if (operations.contains(O::doPlaneDependentControls)) refreshPlaneDependentControls();
    if (operations.contains(O::doProjectSettings)) applyCurrentProjectSettings();
    if (operations.contains(O::doLayerDependentFunctions))
        applyEntryStates(TMainFormStateDisplay::layerDependentEntries(project));
    if (operations.contains(O::doOpacityControls))
        FForm.setOpacityControlsVisible(
            TMainFormStateDisplay::areOpacityControlsVisible(project, activeToolPaintsAlpha()));
}

void TMainFormProjects::updateProjectTabCaption(TProject& project) {
    FTabs->updateProjectTabCaption(project);
}

void TMainFormProjects::updateApplicationTitle() {
    FTabs->updateApplicationTitle();
}

void TMainFormProjects::updateBrushTransparencyMenus() {
    // No current brush counts as a brush without alpha.
    const TBitmapBrush* brush = getCurrentBrush();
    applyEntryStates(TMainFormStateDisplay::brushTransparencyEntries(FTabs->getCurrentProject(),
                                                                     brush && brush->isAlphaEnabled()));
}

void TMainFormProjects::showTileChangeRevertedWarning(const std::string& textKey) {
    // A key containing ".error." opens an error box; any other key opens a warning. Example: a key
    // holding ".error." shows mtError.
    const bool error = textKey.find(".error.") != std::string::npos;
    showMessagePopup(getText(textKey), error ? TMsgDlgType::mtError : TMsgDlgType::mtWarning,
                     {TMsgDlgBtn::mbOK});
}

void TMainFormProjects::updateShortcutHints() {
    FForm.updateShortcutHints();
}

void TMainFormProjects::addBrushTipToHistory(TBrushType shape, int32_t width, int32_t height) {
    // Recorded only when the form has brush-tip controls.
    if (TBrushTipControls* tips = FForm.findChild<TBrushTipControls*>())
        tips->addTipToHistory(shape, width, height);
}

void TMainFormProjects::runNextFrameCommand() {
    // No frame step is taken once the program is closing.
    if (applicationClosing) return;
    FForm.executeCommand("miNextFrame");
}

void TMainFormProjects::commitFrameDelayEdit() {
    if (TAnimationBar* bar = FForm.findChild<TAnimationBar*>()) bar->commitDelayEdit();
}

void TMainFormProjects::setBrushSizeDisplay(int32_t size) {
    // Signals are blocked, so setting the value does not run the spin box's change handler back
    // into the brush.
    const QSignalBlocker blocker(FForm.spinEditBrushSize);
    FForm.spinEditBrushSize->setValue(size);
}

// ---------------------------------------------------------------------------
// Drawing framework host

bool TMainFormProjects::isClosing() const {
    return applicationClosing;
}

void TMainFormProjects::clearActiveControl() {
    // Focus is cleared only from a widget outside the work view, so the view keeps its keyboard
    // focus.
    if (QWidget* focused = QApplication::focusWidget();
        focused && focused != FWorkView && !FWorkView->isAncestorOf(focused))
        focused->clearFocus();
}

void TMainFormProjects::postKeyMessage(uint16_t key, TShiftState shift, bool isDown) {
    if (applicationClosing) return;
    // The key a mouse button stands for goes through the shortcut dispatch
    // as a key of the main window; one the dispatch does not take reaches
    // the drawing framework as a key of the window would. Its release ends a
    // hold-to-use mode as a key's release does.
    // Posted, as a key is: the button's press is handled first.
    QMetaObject::invokeMethod(
        this,
        [this, key, shift, isDown] {
            // Checked again because closing may begin between posting and running.
            if (applicationClosing) return;
            if (!isDown) {
                // A release only ends the hold-to-use mode; it never reaches the shortcut
                // dispatch.
                FForm.getTemporaryShortcutProcessor().processKeyUp();
                return;
            }
            // A key taken by the shortcut dispatch does not reach the drawing framework.
            if (FForm.dispatchShortCut(makeShortCut(key, shift))) return;
            uint16_t passed = key;
            if (TDrawingFramework* framework = getDrawingFramework()) framework->keyDown(passed, shift);
        },
        Qt::QueuedConnection);
}

} // namespace qv
