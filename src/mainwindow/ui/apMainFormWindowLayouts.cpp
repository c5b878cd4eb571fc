/*
 * Keeps the program's window layouts, which are named sets of window positions held by the window
 * layout manager, in step with the windows on screen. TMainFormWindowLayouts lists each layout
 * window in FSlots with a finder function. It captures the windows' positions into
 * TAppWindowPositions and applies stored positions back. It also refreshes the Options menu items,
 * the workspace button's popup, and the "*" that marks unsaved changes. The work window is docked
 * in the workspace panel rather than moved: after each apply or arrange,
 * fitWorkWindowBetweenToolWindows sets the panel's margins so it takes the space between the
 * tool-window columns. FLatestClientArea remembers the workspace rectangle the tool windows were
 * placed for, so that a moving or resized main window can carry them along.
 */
#include "mainwindow/ui/apMainFormWindowLayouts.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLayout>
#include <QMenu>
#include <QScreen>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <stdexcept>

#include "appframe/apKeyboardShortCuts.h"
#include "appframe/apSystemPresets.h"
#include "appframe/laLanguageManagement.h"
#include "appframe/ui/suToolingForm.h"
#include "canvas/apDrawingFramework.h"
#include "colourui/ui/apDlgFloatingPalette.h"
#include "core/apLogging.h"
#include "document/project/prProject.h"
#include "events/ui/apAppEventQueue.h"
#include "mainwindow/apMainFormTexts.h"
#include "mainwindow/ui/apDlgAddWindowLayout.h"
#include "mainwindow/ui/apDlgWindowLayoutSettings.h"
#include "mainwindow/ui/apMainForm.h"
#include "mainwindow/ui/apMainFormPlayback.h"
#include "mainwindow/ui/apMainFormProjects.h"
#include "mainwindow/ui/apWindowArranger.h"
#include "tilemap/ui/tmDlgTilePalette.h"
#include "toolwindows/ui/apAnimationWindow.h"
#include "toolwindows/ui/apDlgBrushContainer.h"
#include "toolwindows/ui/apDlgToolOptions.h"
#include "toolwindows/ui/apMagnifyWindow.h"
#include "toolwindows/ui/laDlgLayers.h"

namespace qv {

namespace mainFormWindowLayoutsDetail {

// The number of layout items in the menu and in the button popup; layouts past the tenth get no
// item.
constexpr int32_t kLayoutItems = 10;

// Item names are numbered from 1 (miUseWindowLayout1 to miUseWindowLayout10), while layout indexes
// are numbered from 0.
std::string layoutItemName(int32_t number) {
    return "miUseWindowLayout" + std::to_string(number);
}

// A top-level window is measured with its frame; a child widget is measured by its global top-left
// corner and its size, with no frame.
TRectangle outerArea(const QWidget& window) {
    const QRect frame =
        window.isWindow() ? window.frameGeometry() : QRect(window.mapToGlobal(QPoint(0, 0)), window.size());
    return TRectangle::fromValues(frame.x(), frame.y(), frame.width(), frame.height());
}

// A tool window as the arranger sees it.
class TArrangedToolWindow : public IArrangedWindow {
public:
    // Holds only a reference, so it must not outlive its window; a new adapter is built for each
    // arrange or follow.
    explicit TArrangedToolWindow(TToolingForm& window) : FWindow(window) {}
    bool isShownWindow() const override { return FWindow.isVisible(); }
    bool isPinnedWindow() const override { return FWindow.getPinnedWindow(); }
    TRectangle getArea() const override { return FWindow.getPosition(); }
    void setArea(const TRectangle& area) override { FWindow.setPosition(area); }
    int32_t preferredHeight(int32_t offered) override { return FWindow.getPreferredHeight(offered); }
    int32_t minWidth() const override { return FWindow.getSizeConstraints().minWidth; }
    bool isEmbeddedWindow() const override { return FWindow.isEmbedded(); }
    TRectangle snapOnSizingToAll(const TRectangle& area, TFormSides sides) override {
        return FWindow.getSnapPosOnSizing(area, sides);
    }

private:
    TToolingForm& FWindow;
};

// The work window is docked in the workspace: its place is the part of the
// workspace the margins leave it, so that the tool-window columns beside it
// do not cover the picture.
void placeDockedWindow(QWidget& workSpace, const TRectangle& wanted) {
    QLayout* layout = workSpace.layout();
    if (layout == nullptr) return;
    const QPoint corner = workSpace.mapToGlobal(QPoint(0, 0));
    const int32_t width = workSpace.width();
    const int32_t height = workSpace.height();
    // At least this much of the workspace stays the work window's.
    const int32_t least = 100;
    // The 64-bit arithmetic keeps far-off screen coordinates from overflowing. Each clamp leaves
    // at least `least` pixels between the margins. Example: a workspace 1000 wide at screen x 200,
    // with wanted left 450 and width 400, gives left 250 (clamped to 0..900) and right 350
    // (clamped to 0..650), so the docked window gets 400 pixels.
    const int64_t left64 = int64_t(wanted.left) - corner.x();
    const int64_t top64 = int64_t(wanted.top) - corner.y();
    int32_t left = int32_t(std::clamp<int64_t>(left64, 0, std::max(0, width - least)));
    int32_t top = int32_t(std::clamp<int64_t>(top64, 0, std::max(0, height - least)));
    int32_t right = int32_t(
        std::clamp<int64_t>(int64_t(width) - (left64 + wanted.width), 0, std::max(0, width - least - left)));
    int32_t bottom = int32_t(
        std::clamp<int64_t>(int64_t(height) - (top64 + wanted.height), 0, std::max(0, height - least - top)));
    // The layout of the workspace is given what its margins leave.
    workSpace.setContentsMargins(left, top, right, bottom);
    // Applies the new margins now rather than at the next layout pass.
    layout->activate();
}

// The work window as the arranger sees it: always shown and never pinned. It ignores setArea and
// gives back any snap area unchanged, because only the workspace margins place it.
class TArrangedDockedWindow : public IArrangedWindow {
public:
    explicit TArrangedDockedWindow(QWidget& window) : FWindow(window) {}
    // Its part of the workspace is kept for it, shown or not.
    bool isShownWindow() const override { return true; }
    bool isPinnedWindow() const override { return false; }
    TRectangle getArea() const override { return outerArea(FWindow); }
    // Its part follows the columns beside it (fitWorkWindowBetweenToolWindows).
    void setArea(const TRectangle&) override {}
    int32_t preferredHeight(int32_t) override { return -1; }
    int32_t minWidth() const override { return 0; }
    bool isEmbeddedWindow() const override { return true; }
    TRectangle snapOnSizingToAll(const TRectangle& area, TFormSides) override { return area; }

private:
    QWidget& FWindow;
};

// A window a layout shows leaves the keyboard where it is.
void showToolWindow(QWidget& window, bool visible) {
    // A window already in the wanted state is left alone.
    if (visible == window.isVisible()) return;
    if (!visible) {
        window.hide();
        return;
    }
    // The attribute's earlier value is kept so that it can be put back after this one show.
    const bool before = window.testAttribute(Qt::WA_ShowWithoutActivating);
    // The window the user draws in stays the one drawn in (a preview window
    // takes the drawing when it is activated).
    TDrawingFramework* framework = getDrawingFramework();
    auto* drawnIn = framework ? framework->getActiveDrawingArea() : nullptr;
    window.setAttribute(Qt::WA_ShowWithoutActivating, true);
    window.show();
    window.setAttribute(Qt::WA_ShowWithoutActivating, before);
    // If showing the window moved the active drawing area, the area drawn in before is made active
    // again.
    if (framework && framework->getActiveDrawingArea() != drawnIn) framework->setActiveDrawingArea(drawnIn);
}

// The outer area of the main window kept on a screen: on the screen it
// overlaps most (else the primary one), no larger than its free area.
TRectangle mainWindowOnScreen(const TRectangle& wanted) {
    // The asked area is at least 1x1, so that an empty wanted area can still overlap a screen.
    const QRect asked(wanted.left, wanted.top, std::max(1, wanted.width), std::max(1, wanted.height));
    // The primary screen stays the choice when no screen overlaps the area. Ties keep the earlier
    // screen.
    QScreen* best = QGuiApplication::primaryScreen();
    int64_t bestOverlap = 0;
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect common = screen->availableGeometry().intersected(asked);
        const int64_t overlap = common.isEmpty() ? 0 : int64_t(common.width()) * common.height();
        if (overlap > bestOverlap) {
            bestOverlap = overlap;
            best = screen;
        }
    }
    if (best == nullptr) return wanted;
    const QRect free = best->availableGeometry();
    TRectangle area = wanted;
    area.width = std::min(area.width, free.width());
    area.height = std::min(area.height, free.height());
    // Example: a free area of 0,0,1920x1040 and a wanted area of 1800,100,400x300 keep 400x300 and
    // move left to 1520.
    area.left = std::clamp(area.left, free.left(), free.left() + free.width() - area.width);
    area.top = std::clamp(area.top, free.top(), free.top() + free.height() - area.height);
    return area;
}

} // namespace mainFormWindowLayoutsDetail

using namespace mainFormWindowLayoutsDetail;

// Runs once per menu: a second call finds miWindowLayouts and returns. It adds Options when that
// is missing. Then it adds the ten layout items and the five layout commands, each named by its
// own key.
void addWindowLayoutMenuItems(TMenu& menu) {
    TMenuItem& root = menu.getItems();
    if (root.find("miWindowLayouts") != nullptr) return;
    TMenuItem* options = root.find("miOptions");
    if (options == nullptr) options = &root.add("miOptions", "miOptions");
    TMenuItem& layouts = options->add("miWindowLayouts", "miWindowLayouts");
    for (int32_t i = 1; i <= kLayoutItems; ++i)
        layouts.add(layoutItemName(i), layoutItemName(i));
    for (const char* name : {"miReloadWorkspace", "miSaveWindowLayout", "miSaveWindowLayoutAs",
                             "miWindowLayoutSettings", "miSetDefaultWindowLayout"})
        layouts.add(name, name);
}

// applyWindowPositions follows the order of FSlots, so the main window is placed before the tool
// windows. buildWorkspaceButton has to come before updateWindowLayoutMenus, which uses the popup's
// actions, miAssignWorkspaceToProjectPM and panelWorkspaces.
TMainFormWindowLayouts::TMainFormWindowLayouts(TMainForm& form) : QObject(&form), FForm(form) {
    setObjectName(QStringLiteral("mainFormWindowLayouts"));
    // The windows in the order their positions are applied. A new tool
    // window joins with one line.
    FSlots = {
        {TLayoutWindow::lwMain, [this]() -> QWidget* { return &FForm; }},
        {TLayoutWindow::lwMagnify, [this]() -> QWidget* { return FForm.getProjects().getMagnifyWindow(); }},
        {TLayoutWindow::lwPreview,
         [this]() -> QWidget* {
             // There is no preview window while the form has no playback part.
             return FForm.getPlayback() ? FForm.getPlayback()->getAnimationWindow() : nullptr;
         }},
        {TLayoutWindow::lwBrushContainer, []() -> QWidget* { return getBrushContainerWindow(); }},
        {TLayoutWindow::lwToolOptions, []() -> QWidget* { return getToolOptionsWindow(); }},
        {TLayoutWindow::lwFloatingPalette, []() -> QWidget* { return getFloatingPalette(); }},
        {TLayoutWindow::lwLayers, []() -> QWidget* { return getLayersWindow(); }},
        {TLayoutWindow::lwTilePalette, []() -> QWidget* { return getTilePaletteWindow(); }},
    };
    buildWorkspaceButton();
    // Item i (numbered from 1) uses the layout at index i - 1.
    for (int32_t i = 1; i <= kLayoutItems; ++i)
        FForm.setCommand(layoutItemName(i), [this, i] { miUseWindowLayoutClick(i - 1); });
    FForm.setCommand("miReloadWorkspace", [this] { miReloadWorkspaceClick(); });
    FForm.setCommand("miSaveWindowLayout", [this] { miSaveWindowLayoutClick(); });
    FForm.setCommand("miSaveWindowLayoutAs", [this] { miSaveWindowLayoutAsClick(); });
    FForm.setCommand("miWindowLayoutSettings", [this] { miWindowLayoutSettingsClick(); });
    FForm.setCommand("miSetDefaultWindowLayout", [this] { miSetDefaultWindowLayoutClick(); });
    updateWindowLayoutMenus();
}

TMainFormWindowLayouts::~TMainFormWindowLayouts() = default;

void TMainFormWindowLayouts::buildWorkspaceButton() {
    // The frame, the button, the popup and the timer have Qt parents, which own and delete them.
    panelWorkspaces = new QFrame(FForm.panelUpperControls);
    panelWorkspaces->setObjectName(QStringLiteral("panelWorkspaces"));
    auto* layout = new QHBoxLayout(panelWorkspaces);
    layout->setContentsMargins(0, 0, 0, 0);
    btnWorkspaces = new QToolButton(panelWorkspaces);
    btnWorkspaces->setObjectName(QStringLiteral("btnWorkspaces"));
    btnWorkspaces->setText(QStringLiteral("Workspaces"));
    btnWorkspaces->setPopupMode(QToolButton::MenuButtonPopup);
    btnWorkspaces->setToolButtonStyle(Qt::ToolButtonTextOnly);
    layout->addWidget(btnWorkspaces);
    popupMenuWorkspaceButtons = new QMenu(btnWorkspaces);
    popupMenuWorkspaceButtons->setObjectName(QStringLiteral("popupMenuWorkspaceButtons"));
    // The ten layout actions start empty; updateWindowLayoutMenus gives them their texts, shows or
    // hides them, and checks the selected one.
    for (int32_t i = 1; i <= kLayoutItems; ++i) {
        QAction* item = popupMenuWorkspaceButtons->addAction(QString());
        item->setObjectName(QStringLiteral("miWorkspacesButtonUseWindowLayout%1").arg(i));
        item->setCheckable(true);
        connect(item, &QAction::triggered, this, [this, i] { miUseWindowLayoutClick(i - 1); });
        FButtonLayoutItems.push_back(item);
    }
    popupMenuWorkspaceButtons->addSeparator();
    const auto addItem = [this](const char* name, const char* caption, std::function<void()> run) {
        QAction* item = popupMenuWorkspaceButtons->addAction(QString::fromUtf8(caption));
        item->setObjectName(QString::fromLatin1(name));
        connect(item, &QAction::triggered, this, std::move(run));
        return item;
    };
    addItem("miReloadWorkspacePM", "Reload Workspace", [this] { miReloadWorkspaceClick(); });
    // Save and Manage run the form's named commands; Reload and Save As call their handlers
    // directly.
    addItem("miSaveWorkspacePM", "Save Workspace", [this] { FForm.executeCommand("miSaveWindowLayout"); });
    addItem("miSaveWorkspaceAsPM", "Save Workspace As...", [this] { miSaveWindowLayoutAsClick(); });
    addItem("miManageWorkspacesPM", "Manage Workspaces...",
            [this] { FForm.executeCommand("miWindowLayoutSettings"); });
    miAssignWorkspaceToProjectPM =
        addItem("miAssignWorkspaceToProjectPM", "Use this Workspace for the Current Project",
                [this] { miAssignWorkspaceToProjectPMClick(); });
    miAssignWorkspaceToProjectPM->setCheckable(true);
    btnWorkspaces->setMenu(popupMenuWorkspaceButtons);
    // A click on the button's main part opens the same popup, below the button.
    connect(btnWorkspaces, &QToolButton::clicked, this, [this] { btnWorkspacesClick(); });
    if (QLayout* upper = FForm.panelUpperControls->layout()) upper->addWidget(panelWorkspaces);
    // Hidden until updateWindowLayoutMenus finds more than one layout.
    panelWorkspaces->setVisible(false);
    // Every second, the button compares the windows with the selected layout to set or clear its
    // "*".
    timerWorkspaceButton = new QTimer(this);
    timerWorkspaceButton->setObjectName(QStringLiteral("timerWorkspaceButtonUpdate"));
    timerWorkspaceButton->setInterval(1000);
    connect(timerWorkspaceButton, &QTimer::timeout, this, [this] { timerWorkspaceButtonUpdate(); });
    timerWorkspaceButton->start();
}

// Returns null when no slot names the window, when the slot has no finder, or when the finder
// finds nothing.
QWidget* TMainFormWindowLayouts::findWindow(TLayoutWindow window) const {
    for (const TLayoutWindowSlot& slot : FSlots)
        if (slot.window == window) return slot.find ? slot.find() : nullptr;
    return nullptr;
}

// An absent window gives default settings. Left, top and width include the frame, but height is
// the inner height; for a tool window it is the client height. State is read only for top-level
// windows.
TWindowPositionSettings TMainFormWindowLayouts::captureWindowPosition(TLayoutWindow window) const {
    TWindowPositionSettings settings;
    QWidget* widget = findWindow(window);
    if (widget == nullptr) return settings;
    const TRectangle outer = outerArea(*widget);
    settings.visible = widget->isVisible();
    settings.left = outer.left;
    settings.top = outer.top;
    settings.width = outer.width;
    settings.height = widget->height();
    if (auto* tool = qobject_cast<TToolingForm*>(widget)) {
        settings.pinned = tool->getPinnedWindow();
        settings.height = tool->getClientHeight();
    }
    if (widget->isWindow()) {
        if (widget->isMaximized())
            settings.state = TWindowState::wsMaximized;
        else if (widget->isMinimized())
            settings.state = TWindowState::wsMinimized;
    }
    return settings;
}

// One entry for each slot, absent windows included.
TAppWindowPositions TMainFormWindowLayouts::captureWindowPositions() const {
    TAppWindowPositions positions;
    for (const TLayoutWindowSlot& slot : FSlots)
        positions.of(slot.window) = captureWindowPosition(slot.window);
    return positions;
}

// Invalid positions change nothing. After the slots are applied, the workspace rectangle is
// recorded as the one the windows were placed for. The docked window is refitted, the shown tool
// windows are raised, and the work window is raised last.
void TMainFormWindowLayouts::applyWindowPositions(const TAppWindowPositions& positions) {
    if (!positions.isValid()) return;
    for (const TLayoutWindowSlot& slot : FSlots)
        applyWindowPosition(slot.window, positions.of(slot.window));
    FLatestClientArea = getWorkspaceScreenRect();
    fitWorkWindowBetweenToolWindows();
    raiseShownToolWindows();
    if (QWidget* work = findWindow(TLayoutWindow::lwMagnify)) work->raise();
}

void TMainFormWindowLayouts::applyWindowPosition(TLayoutWindow window,
                                                 const TWindowPositionSettings& settings) {
    QWidget* widget = findWindow(window);
    if (widget == nullptr) return;
    const bool isMain = window == TLayoutWindow::lwMain;
    auto* tool = qobject_cast<TToolingForm*>(widget);
    // Captured before the work-window check. The work window itself gets no position or visibility
    // from a layout.
    const TWindowPositionSettings current = captureWindowPosition(window);
    // The work window is docked in the workspace: it takes its part of it,
    // and its visibility follows the current project.
    if (window == TLayoutWindow::lwMagnify) return;
    // Invalid settings, or settings equal to the current ones, skip placing and pinning;
    // visibility is still applied below.
    if (settings.isValid() && !current.equals(settings)) {
        if (!settings.positionEquals(current)) {
            auto* form = qobject_cast<TBaseForm*>(widget);
            if (form) form->beginUpdate();
            // Any maximised or minimised state is cleared first, so that move and resize act on
            // the normal geometry.
            if (isMain && widget->windowState() != Qt::WindowNoState)
                widget->setWindowState(Qt::WindowNoState);
            // Frame size is the outer size minus the inner size. The stored height is an inner
            // height, so the main window adds the frame back before it is fitted to a screen.
            // Example: 1200x800 stored, with a frame of 16x39, is fitted as 1200x839 and resized
            // to 1184x800.
            const int32_t frameWidth = std::max(0, outerArea(*widget).width - widget->width());
            const int32_t frameHeight = std::max(0, outerArea(*widget).height - widget->height());
            if (isMain) {
                const TRectangle placed = mainWindowOnScreen(TRectangle::fromValues(
                    settings.left, settings.top, settings.width, settings.height + frameHeight));
                widget->move(placed.left, placed.top);
                widget->resize(std::max(1, placed.width - frameWidth),
                               std::max(1, placed.height - frameHeight));
            } else {
                // The stored left and top are outer coordinates, which is what move expects for a
                // top-level window. The width loses the frame, and the inner height is set apart
                // from it.
                widget->move(settings.left, settings.top);
                widget->resize(std::max(1, settings.width - frameWidth), widget->height());
                if (tool)
                    tool->setClientHeight(settings.height);
                else
                    widget->resize(widget->width(), settings.height);
                if (form) form->ensureScreenRange();
            }
            if (form) form->endUpdate();
        }
        // A layout never opens the main window minimised: it would vanish
        // from the screen at start.
        if (isMain && settings.state == TWindowState::wsMaximized)
            widget->setWindowState(Qt::WindowMaximized);
        if (tool) {
            tool->setPinnedWindow(settings.pinned);
            if (settings.pinned) tool->raise();
        }
    }
    // The main window's visibility is never changed by a layout.
    if (isMain) return;
    // The tile window is shown only for a project with tile mapping, and then only when the layout
    // shows it or the showTileLibraryWindow preset is set.
    if (window == TLayoutWindow::lwTilePalette) {
        const TProject* project = getCurrentProject();
        showToolWindow(*widget, project != nullptr && project->isTileMappingEnabled() &&
                                    (settings.visible || appPresets.showTileLibraryWindow));
        return;
    }
    showToolWindow(*widget, settings.visible);
}

// An unknown name does nothing at all, menus included. With onlyIfNotSelected, the layout already
// selected is not reapplied, but the menus are still refreshed.
void TMainFormWindowLayouts::applyWindowLayout(const std::string& name, bool onlyIfNotSelected) {
    TWindowLayoutManager* manager = getWindowLayoutManager();
    if (manager == nullptr || !manager->exists(name)) return;
    if (!(onlyIfNotSelected && name == manager->getSelectedLayoutName())) {
        applyWindowPositions(manager->get(name).windowPositions);
        manager->setSelectedLayoutName(name);
    }
    updateWindowLayoutMenus();
}

// Order of choice: the project's own layout, then the tile-map layout for tile-mapping projects,
// then the font layout for font projects. Each must exist. Otherwise the selected layout stays the
// choice, and applyWindowLayout then skips it.
void TMainFormWindowLayouts::applyProjectWindowLayout(TProject* project) {
    TWindowLayoutManager* manager = getWindowLayoutManager();
    if (project == nullptr || manager == nullptr) return;
    std::string candidate = manager->getSelectedLayoutName();
    if (manager->exists(project->getWindowLayoutName()))
        candidate = project->getWindowLayoutName();
    else if (project->isTileMappingEnabled() && !manager->getTileMapProjectLayoutName().empty() &&
             manager->exists(manager->getTileMapProjectLayoutName()))
        candidate = manager->getTileMapProjectLayoutName();
    else if (project->isFontProject() && !manager->getFontProjectLayoutName().empty() &&
             manager->exists(manager->getFontProjectLayoutName()))
        candidate = manager->getFontProjectLayoutName();
    applyWindowLayout(candidate, true);
}

// Slot i shows layout i when there is one. The slot is refreshed in four places: the main menu
// item, the shortcut registry, the form's QAction and the button popup action.
void TMainFormWindowLayouts::updateWindowLayoutMenus() {
    TWindowLayoutManager* manager = getWindowLayoutManager();
    const std::vector<TWindowLayout> none;
    const std::vector<TWindowLayout>& layouts = manager ? manager->getLayouts() : none;
    const std::string selected = manager ? manager->getSelectedLayoutName() : std::string();
    for (int32_t i = 0; i < kLayoutItems; ++i) {
        const bool present = size_t(i) < layouts.size();
        const std::string caption = present ? layouts[size_t(i)].name : std::string();
        const TShortCut key = present ? layouts[size_t(i)].shortCut : 0;
        const std::string name = layoutItemName(i + 1);
        if (TMenuItem* item = FForm.getMainMenu().getItems().find(name)) {
            item->setCaption(caption);
            item->setShortCut(key);
            item->setVisible(present);
            // The item's key can be edited like any command's while it shows
            // a layout. Registered again only when that changes: the list's
            // places must not move under a running key change.
            try {
                TKeyboardShortcuts& shortcuts = activeShortcuts();
                const TKeyboardShortcut entry = shortcuts.findByName(name);
                std::string plain = caption;
                std::erase(plain, '&');
                // Registers the item again only when its presence or its key changed, or its
                // caption without "&" changed. Example: a layout renamed to "&Paint" is compared
                // as "Paint".
                if ((entry.index >= 0) != present ||
                    (present && (entry.caption != plain || entry.shortCut != key)))
                    shortcuts.addFromMenuItem(*item, true);
            } catch (const std::logic_error&) {
                // The shortcut sets exist only between their start and end steps.
            }
        }
        if (QAction* action = FForm.findAction(name)) {
            // "&" is shown as it is, not as a mnemonic.
            QString text = QString::fromStdString(caption).replace(QLatin1Char('&'), QStringLiteral("&&"));
            if (key) text += QLatin1Char('\t') + QString::fromStdString(shortCutToDisplayText(key));
            action->setText(text);
            action->setVisible(present);
            action->setCheckable(true);
            action->setChecked(present && caption == selected);
            // A hidden item has no layout: its key runs nothing.
            if (FForm.hasCommand(name)) action->setEnabled(present);
        }
        QAction* button = FButtonLayoutItems[size_t(i)];
        button->setText(QString::fromStdString(caption).replace(QLatin1Char('&'), QStringLiteral("&&")));
        button->setVisible(present);
        button->setChecked(present && caption == selected);
    }
    // The project item is checked when the current project's layout name is the selected layout's
    // name.
    timerWorkspaceButtonUpdate();
    const TProject* project = getCurrentProject();
    miAssignWorkspaceToProjectPM->setChecked(project != nullptr &&
                                             project->getWindowLayoutName() == selected);
    miAssignWorkspaceToProjectPM->setEnabled(project != nullptr);
    // The workspace button shows only with two or more layouts.
    panelWorkspaces->setVisible(layouts.size() > 1);
}

// Reads the key of each of the ten items through keyOf and passes the keys to the manager. The
// layouts are saved only when some layout's key differs from before, and any write error is then
// reported.
void TMainFormWindowLayouts::takeLayoutShortCuts(const std::function<TShortCut(const char*)>& keyOf) {
    TWindowLayoutManager* manager = getWindowLayoutManager();
    if (manager == nullptr) return;
    std::vector<TShortCut> keys;
    for (int32_t i = 1; i <= kLayoutItems; ++i)
        keys.push_back(keyOf(layoutItemName(i).c_str()));
    std::vector<TShortCut> before;
    for (const TWindowLayout& layout : manager->getLayouts())
        before.push_back(layout.shortCut);
    manager->updateShortCuts(keys);
    bool changed = false;
    for (size_t i = 0; i < before.size(); ++i)
        changed = changed || manager->getLayouts()[i].shortCut != before[i];
    // The keys live with the layouts: a new key is stored at once.
    if (changed) reportWriteError(manager->saveAll());
    updateWindowLayoutMenus();
}

// Captures all window positions on each tick. If they equal the selected layout's positions, the
// tooltip is the layout's name and the "*" is removed. Otherwise the tooltip adds the needs-save
// hint and the "*" is added. Nothing happens while the program is closing.
void TMainFormWindowLayouts::timerWorkspaceButtonUpdate() {
    TWindowLayoutManager* manager = getWindowLayoutManager();
    if (manager == nullptr || applicationClosing) return;
    const std::string selected = manager->getSelectedLayoutName();
    QString caption = btnWorkspaces->text();
    if (captureWindowPositions().equals(manager->getSelectedLayout().windowPositions)) {
        btnWorkspaces->setToolTip(QString::fromStdString(selected));
        if (caption.endsWith(QLatin1Char('*'))) caption.chop(1);
    } else {
        btnWorkspaces->setToolTip(
            QString::fromStdString(selected + getText("STRING_CONST.workSpace.button.hint.needs.save")));
        if (!caption.endsWith(QLatin1Char('*'))) caption += QLatin1Char('*');
    }
    btnWorkspaces->setText(caption);
}

// The panel's rectangle in global screen coordinates.
TRectangle TMainFormWindowLayouts::getWorkspaceScreenRect() const {
    QWidget* panel = FForm.panelAppWorkSpace;
    // The whole panel: the margins that leave the work window its part do not count.
    const QPoint corner = panel->mapToGlobal(QPoint(0, 0));
    return TRectangle::fromValues(corner.x(), corner.y(), panel->width(), panel->height());
}

// Returns one entry per requested window, in the requested order, with null where there is no
// window. Only the work window gets the docked adapter. The adapters are owned by the returned
// vector, so the vector must outlive the arranger's use of them.
std::vector<std::unique_ptr<IArrangedWindow>>
TMainFormWindowLayouts::arrangedToolWindows(const std::vector<TLayoutWindow>& order) {
    std::vector<std::unique_ptr<IArrangedWindow>> windows;
    for (TLayoutWindow window : order) {
        QWidget* widget = findWindow(window);
        if (auto* tool = qobject_cast<TToolingForm*>(widget))
            windows.push_back(std::make_unique<TArrangedToolWindow>(*tool));
        else if (widget != nullptr && window == TLayoutWindow::lwMagnify)
            windows.push_back(std::make_unique<TArrangedDockedWindow>(*widget));
        else
            windows.push_back(nullptr);
    }
    return windows;
}

// The target is the workspace inset by one pixel on each side. In the threeColumns case, the
// arranger gets three groups: layers, tool options and brush container; the work window alone; and
// preview and floating palette. Only the other case includes the tile window.
void TMainFormWindowLayouts::arrangeToolWindows(bool threeColumns, bool ignorePinned) {
    if (findWindow(TLayoutWindow::lwMagnify) == nullptr) return;
    const QWidget* panel = FForm.panelAppWorkSpace;
    const QPoint corner = panel->mapToGlobal(QPoint(1, 1));
    const TRectangle target =
        TRectangle::fromValues(corner.x(), corner.y(), panel->width() - 2, panel->height() - 2);
    TWindowArranger arranger;
    // The windows are placed for the workspace as it is now.
    FLatestClientArea = getWorkspaceScreenRect();
    using W = TLayoutWindow;
    if (threeColumns) {
        const auto windows = arrangedToolWindows({W::lwLayers, W::lwToolOptions, W::lwBrushContainer,
                                                  W::lwMagnify, W::lwPreview, W::lwFloatingPalette});
        const auto raw = [&windows](size_t from, size_t to) {
            std::vector<IArrangedWindow*> list;
            for (size_t i = from; i < to; ++i)
                list.push_back(windows[i].get());
            return list;
        };
        arranger.registerWindows(raw(0, 3), raw(3, 4), raw(4, 6), ignorePinned);
        arranger.arrangeWindows(target);
        fitWorkWindowBetweenToolWindows();
        return;
    }
    // The docked work window keeps its place: only the tool windows are
    // distributed by where they are.
    const auto windows = arrangedToolWindows({W::lwPreview, W::lwTilePalette, W::lwFloatingPalette,
                                              W::lwLayers, W::lwToolOptions, W::lwBrushContainer});
    std::vector<IArrangedWindow*> list;
    for (const auto& window : windows)
        list.push_back(window.get());
    arranger.registerWindows(list, ignorePinned);
    arranger.arrangeWindows(target);
    fitWorkWindowBetweenToolWindows();
}

// Visible tool windows are raised in slot order, so the later slots end on top.
void TMainFormWindowLayouts::raiseShownToolWindows() {
    // Above the main window also where no window manager keeps tool windows there.
    for (const TLayoutWindowSlot& slot : FSlots)
        if (auto* tool = qobject_cast<TToolingForm*>(slot.find ? slot.find() : nullptr);
            tool && tool->isVisible())
            tool->raise();
}

// Example: a workspace at left 0 and 1200 wide has its middle at 600 and its thirds at 400 and
// 800. A window at 0 and 250 wide, with its centre at 125, moves the left edge to 250. A window at
// 950 and 250 wide, with its centre at 1075 and its right edge at 1200, moves the right edge to
// 950. The docked window gets 700 pixels. Hidden windows, pinned windows, and windows that do not
// reach into the workspace's height are ignored.
void TMainFormWindowLayouts::fitWorkWindowBetweenToolWindows() {
    QWidget* workSpace = FForm.panelAppWorkSpace;
    const TRectangle area = getWorkspaceScreenRect();
    if (area.isEmpty()) return;
    const int64_t middle = int64_t(area.left) + area.width / 2;
    int64_t left = area.left;
    int64_t right = int64_t(area.left) + area.width;
    for (const TLayoutWindowSlot& slot : FSlots) {
        auto* tool = qobject_cast<TToolingForm*>(slot.find ? slot.find() : nullptr);
        if (tool == nullptr || !tool->isVisible() || tool->getPinnedWindow()) continue;
        const TRectangle window = tool->getPosition();
        // Only windows standing on the workspace's height count.
        if (window.top >= int64_t(area.top) + area.height || int64_t(window.top) + window.height <= area.top)
            continue;
        const int64_t centre = int64_t(window.left) + window.width / 2;
        if (centre < middle && int64_t(window.left) < int64_t(area.left) + area.width / 3)
            left = std::max(left, int64_t(window.left) + window.width);
        else if (centre >= middle &&
                 int64_t(window.left) + window.width > int64_t(area.left) + area.width * 2 / 3)
            right = std::min(right, int64_t(window.left));
    }
    placeDockedWindow(*workSpace,
                      TRectangle::fromValues(int32_t(left), area.top,
                                             int32_t(std::max<int64_t>(0, right - left)), area.height));
}

// Before maximising a normal main window, it is given the screen minus 50 pixels on each side,
// which becomes its normal geometry. Five tool windows are shown unpinned and arranged in three
// groups. The tile window is pinned, but not shown, at the top right inside the work window.
// Example: a work window at 300 that is 800 wide, with a tile window 260 wide, puts the tile
// window's left at 840.
void TMainFormWindowLayouts::setDefaultWindowPositions(bool maximizeMainWindow) {
    if (maximizeMainWindow) {
        if (FForm.windowState() == Qt::WindowNoState)
            if (QScreen* screen = FForm.screen()) {
                const QRect monitor = screen->geometry();
                FForm.move(monitor.left() + 50, monitor.top() + 50);
                FForm.resize(std::max(1, monitor.width() - 100), std::max(1, monitor.height() - 100));
            }
        FForm.setWindowState(Qt::WindowMaximized);
    }
    FLatestClientArea = getWorkspaceScreenRect();
    for (TLayoutWindow window :
         {TLayoutWindow::lwPreview, TLayoutWindow::lwFloatingPalette, TLayoutWindow::lwLayers,
          TLayoutWindow::lwBrushContainer, TLayoutWindow::lwToolOptions})
        if (auto* tool = qobject_cast<TToolingForm*>(findWindow(window))) {
            showToolWindow(*tool, true);
            tool->setPinnedWindow(false);
        }
    arrangeToolWindows(true, false);
    raiseShownToolWindows();
    // The tile set window stays on top at the inner right edge of the work
    // window, as high as it likes to be for a third of the workspace.
    if (auto* tiles = qobject_cast<TToolingForm*>(findWindow(TLayoutWindow::lwTilePalette))) {
        tiles->setPinnedWindow(true);
        const TRectangle workSpace = getWorkspaceScreenRect();
        QWidget* work = findWindow(TLayoutWindow::lwMagnify);
        const TRectangle beside = work != nullptr ? outerArea(*work) : workSpace;
        const int32_t width = std::max(tiles->getSizeConstraints().minWidth, 260);
        const int32_t height = std::max(100, tiles->getPreferredHeight(workSpace.height / 3));
        tiles->setPosition(TRectangle::fromValues(beside.left + std::max(0, beside.width - width), beside.top,
                                                  width, height));
    }
}

// An empty error means success and forgets the last reported error, so a failure that happens
// again later is shown again.
void TMainFormWindowLayouts::reportWriteError(const std::string& error) {
    if (error.empty()) {
        FLastReportedError.clear();
        return;
    }
    log(error, true);
    // Said once: the same failure again (the disk still full) is only logged.
    if (error == FLastReportedError) return;
    FLastReportedError = error;
    showMessagePopup(error, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
}

// The default layout's save error, if any, is reported before the menus refresh.
void TMainFormWindowLayouts::storeCurrentPositionsAsDefaultLayout() {
    TWindowLayoutManager* manager = getWindowLayoutManager();
    if (manager == nullptr) return;
    manager->setDefaultLayout(captureWindowPositions());
    reportWriteError(manager->save(TWindowLayoutManager::getDefaultLayoutName()));
    updateWindowLayoutMenus();
}

// While the default layout is active, the selected layout takes the current positions. The default
// layout is saved in every case.
void TMainFormWindowLayouts::saveActiveWindowLayout() {
    TWindowLayoutManager* manager = getWindowLayoutManager();
    if (manager == nullptr) return;
    if (manager->isDefaultActive())
        manager->update(manager->getSelectedLayout().name, captureWindowPositions());
    const std::string error = manager->save(TWindowLayoutManager::getDefaultLayoutName());
    // The program is closing: the failure goes to the log only.
    if (!error.empty()) log(error, true);
}

// FFollowPending is cleared first, so that a later geometry change can schedule the next follow.
// The tool windows move by followedArea from the old workspace to the new one, and are snapped
// only when the size changed. While the default layout is active, the selected layout stores the
// result. FLatestClientArea is updated last.
void TMainFormWindowLayouts::followWorkspaceMove() {
    FFollowPending = false;
    if (applicationClosing) return;
    const TRectangle oldArea = FLatestClientArea;
    const TRectangle newArea = getWorkspaceScreenRect();
    if (oldArea == newArea) return;
    const bool sized = oldArea.width != newArea.width || oldArea.height != newArea.height;
    const std::vector<TToolingForm*> windows = TToolingForm::toolWindows();
    for (TToolingForm* window : windows)
        window->beginUpdate();
    std::vector<std::unique_ptr<IArrangedWindow>> arranged;
    std::vector<IArrangedWindow*> list;
    for (TToolingForm* window : windows) {
        window->setPosition(
            TWindowArranger::followedArea(window->getPosition(), oldArea, newArea, window->isEmbedded()));
        arranged.push_back(std::make_unique<TArrangedToolWindow>(*window));
        list.push_back(arranged.back().get());
    }
    // Snapping is measured against the main form's position.
    if (sized) TWindowArranger().autoSnapWindows(list, FForm.getPosition());
    fitWorkWindowBetweenToolWindows();
    for (TToolingForm* window : windows)
        window->endUpdate();
    if (TWindowLayoutManager* manager = getWindowLayoutManager(); manager && manager->isDefaultActive()) {
        const std::string selected = manager->getSelectedLayout().name;
        manager->update(selected, captureWindowPositions());
        reportWriteError(manager->save(selected));
    }
    FLatestClientArea = newArea;
}

// On the first start, the manager is empty, so the present positions are stored as the default
// layout first; the apply below then finds it. The default layout is applied even if it is already
// selected.
void TMainFormWindowLayouts::mainWindowShown() {
    TWindowLayoutManager* manager = getWindowLayoutManager();
    if (manager == nullptr) return;
    // The first start keeps the windows as the program opens them (the
    // canvas alone, the tool windows hidden) and makes that the default
    // layout; Reset Window Positions gives the columns.
    if (manager->isEmpty()) storeCurrentPositionsAsDefaultLayout();
    applyWindowLayout(TWindowLayoutManager::getDefaultLayoutName(), false);
    FLatestClientArea = getWorkspaceScreenRect();
}

// Following is skipped when autoMove is off, while the program is closing, and before any
// workspace rectangle has been recorded. Changes that come before the deferred call runs are
// merged into one follow. That call checks autoMove again and follows only if the workspace really
// moved.
void TMainFormWindowLayouts::mainWindowGeometryChanged() {
    if (!preferences.autoMove || FFollowPending || applicationClosing || FLatestClientArea.isEmpty()) return;
    FFollowPending = true;
    QTimer::singleShot(0, this, [this] {
        if (preferences.autoMove && getWorkspaceScreenRect() != FLatestClientArea)
            followWorkspaceMove();
        else
            FFollowPending = false;
    });
}

// Puts the windows back where the selected layout has them, with nothing saved.
void TMainFormWindowLayouts::miReloadWorkspaceClick() {
    TWindowLayoutManager* manager = getWindowLayoutManager();
    if (manager == nullptr) return;
    applyWindowPositions(manager->getSelectedLayout().windowPositions);
    updateWindowLayoutMenus();
}

// Overwrites the selected layout with the present positions and saves only that layout.
void TMainFormWindowLayouts::miSaveWindowLayoutClick() {
    TWindowLayoutManager* manager = getWindowLayoutManager();
    if (manager == nullptr) return;
    const std::string selected = manager->getSelectedLayoutName();
    manager->update(selected, captureWindowPositions());
    reportWriteError(manager->save(selected));
    updateWindowLayoutMenus();
}

// The dialog gets the present positions, the selected name and the current project. Menus are
// refreshed only when it returns true.
void TMainFormWindowLayouts::miSaveWindowLayoutAsClick() {
    TWindowLayoutManager* manager = getWindowLayoutManager();
    if (manager == nullptr) return;
    const TAppWindowPositions positions = captureWindowPositions();
    if (TDlgAddWindowLayout::process(positions, manager->getSelectedLayoutName(), getCurrentProject(),
                                     &FForm))
        updateWindowLayoutMenus();
}

// When the dialog returns true, the current project's layout is applied again.
// applyProjectWindowLayout skips it when it is already the selected one.
void TMainFormWindowLayouts::miWindowLayoutSettingsClick() {
    if (getWindowLayoutManager() == nullptr) return;
    if (!TDlgWindowLayoutSettings::start(getCurrentProject(), &FForm)) return;
    updateWindowLayoutMenus();
    applyProjectWindowLayout(getCurrentProject());
}

// The layout is taken by value before it is applied and selected.
void TMainFormWindowLayouts::miUseWindowLayoutClick(int32_t index) {
    TWindowLayoutManager* manager = getWindowLayoutManager();
    // The item names its layout by its place in the list, so that any name
    // ("&" included) can be chosen.
    if (manager == nullptr || index < 0 || size_t(index) >= manager->getLayouts().size()) return;
    const TWindowLayout layout = manager->getLayouts()[size_t(index)];
    applyWindowPositions(layout.windowPositions);
    manager->setSelectedLayoutName(layout.name);
    updateWindowLayoutMenus();
}

// Assigns the selected layout to the project, or clears the assignment when it was already that
// layout. The project is marked unsaved only when its layout name changed.
void TMainFormWindowLayouts::miAssignWorkspaceToProjectPMClick() {
    TProject* project = getCurrentProject();
    TWindowLayoutManager* manager = getWindowLayoutManager();
    if (project == nullptr || manager == nullptr) return;
    const std::string selected = manager->getSelectedLayout().name;
    const std::string before = project->getWindowLayoutName();
    project->setWindowLayoutName(before != selected ? selected : std::string());
    if (project->getWindowLayoutName() != before) project->setUnsavedChanges(true);
    miAssignWorkspaceToProjectPM->setChecked(project->getWindowLayoutName() ==
                                             manager->getSelectedLayoutName());
}

// Resets the windows without maximising. Only while the default layout is active is the result
// stored in the selected layout and saved.
void TMainFormWindowLayouts::miSetDefaultWindowLayoutClick() {
    if (showMessagePopup(getText("STRING_CONST.general.confirm.resetWindowLayout"),
                         TMsgDlgType::mtConfirmation, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}) != mrYes)
        return;
    setDefaultWindowPositions(false);
    TWindowLayoutManager* manager = getWindowLayoutManager();
    if (manager == nullptr || !manager->isDefaultActive()) return;
    const std::string selected = manager->getSelectedLayout().name;
    manager->update(selected, captureWindowPositions());
    reportWriteError(manager->save(selected));
}

// Opens the popup at the button's lower-left corner, in global coordinates.
void TMainFormWindowLayouts::btnWorkspacesClick() {
    popupMenuWorkspaceButtons->popup(btnWorkspaces->mapToGlobal(QPoint(0, btnWorkspaces->height())));
}

} // namespace qv
