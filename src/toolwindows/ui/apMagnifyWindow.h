#pragma once

#include <functional>
#include <string>

#include <QFrame>

#include "events/apAppEventQueue.h"

class QAction;
class QLabel;
class QMenu;
class QToolButton;

namespace qv {

class TDrawingAreaFrame;
class TProject;

// The work window: the tool window in which the user draws. It holds the
// work view of the current project ("workWindow", the drawing framework's
// magnify frame) and, while no project is open, the home screen in its
// place. Its title names the project, its title bar carries the view
// options, and it can be drawn half transparent. Closing it closes the
// current project; while playback runs it stays. It is docked in the main
// window's workspace: a frame with a title bar of its own (caption, view
// options, close button) over the view, in the tool windows' title colours.
class TmagnifyWindow : public QFrame {
    Q_OBJECT
public:
    explicit TmagnifyWindow(QWidget* owner = nullptr);
    ~TmagnifyWindow() override;

    // The main window's part, installed by it.
    // The key of a main-window command, shown beside the entries.
    std::function<uint16_t(const std::string& command)> shortCutOf;
    // Closing the window: the main window closes the current project, or,
    // without one, switches the home screen off.
    std::function<void()> onCloseRequested;
    // The transparency entry: the main window updates every canvas window.
    std::function<void()> onTransparencyChanged;

    // The home screen that stands in for the view without a project; the
    // window lays it out over its client area.
    void setHomeScreen(QWidget* homeScreen);
    QWidget* getHomeScreen() const { return FHomeScreenFrame; }

    // With a project the view is shown and the view options are offered;
    // without one the home screen. The caption follows in both cases.
    void applyProjectSettings(TProject* project);
    bool isHomeScreenShown() const;
    // The caption for the project of an event; another project than the
    // current one leaves it as it is.
    void updateCaption(TProject* project);
    // Half transparent while the flag is on and a project is open.
    void updateTransparency();
    // The keys of the two main-window commands the view options carry.
    void updateShortcuts();
    // The view draws the indicator layer of the current project when it has one.
    void updateIndicatorLayer();
    // The window opacity the flag asks for now (1 is opaque).
    double wantedOpacity() const;

    void setCaption(const QString& caption);
    // The options button opens the menu; hidden without one.
    void setExtraFunctions(QMenu* popupMenu);
    QWidget* clientArea() const { return FClientArea; }

    QFrame* panelTitleBar = nullptr;
    QLabel* labelTitleBarCaption = nullptr;
    QToolButton* btnWindowOptions = nullptr;
    QToolButton* btnCloseWindow = nullptr;

    TDrawingAreaFrame* drawingAreaFrame = nullptr;
    QMenu* PopupMenuExtra = nullptr;
    QAction* miPanCanvas = nullptr;
    QAction* miFollowPreviewWindow = nullptr;
    QAction* actionAutoScroll = nullptr;
    QAction* actionShowAnimationPlayback = nullptr;
    QAction* miRenderLightTable = nullptr;
    QAction* actionShowGrid = nullptr;
    QAction* actionMakeFullyTransparent = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void buildMenu();
    void showCheckMarks();
    void applyViewOptions();

    QWidget* FClientArea = nullptr;
    QMenu* FExtraFunctions = nullptr;
    QWidget* FHomeScreenFrame = nullptr;
    TAppEventHandler* FEventHandler = nullptr;
};

// Keeps the work window in step: the indicator layer, the caption on
// project events and the keys on shortcut changes.
class TMagnifyWindowAppEventHandler : public TAppEventHandler {
public:
    explicit TMagnifyWindowAppEventHandler(TmagnifyWindow& window) : FWindow(window) {}
    bool canProcess(const TAppEvent& event) override;
    void process(TAppEvent& event) override;

private:
    TmagnifyWindow& FWindow;
};

} // namespace qv
