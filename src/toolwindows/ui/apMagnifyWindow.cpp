/*
 * Builds the work window as a frame with its own title bar above a client area. The title bar
 * holds the caption, an options button that stays hidden until there is a menu, and a close
 * button; the client area holds the drawing-area frame and, without a project, a home screen. The
 * constructor registers the view with the drawing framework and a handler with the app event
 * queue, and the destructor removes both again. applyProjectSettings switches between view and
 * home screen, then refreshes caption and opacity. The options menu writes straight into the
 * shared appPresets, appOptions and preferences objects, and showCheckMarks reads them back
 * whenever the menu or the window is shown.
 */
#include "toolwindows/ui/apMagnifyWindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPalette>
#include <QShowEvent>
#include <QSizePolicy>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

#include "appframe/apSystemPresets.h"
#include "appframe/laLanguageManagement.h"
#include "appframe/ui/suToolingForm.h"
#include "canvas/apCanvasTypes.h"
#include "canvas/apDrawingFramework.h"
#include "canvas/ui/apDrawingAreaFrame.h"
#include "document/project/prProject.h"
#include "events/apIndicatorLayerEvent.h"
#include "tools/framework/apShortCutDefinitionUpdateEvent.h"

namespace qv {

namespace {

// Half of 255, as the window opacity of a semi-transparent canvas window.
constexpr double kMagnifyWindowSemiOpacity = 128.0 / 255.0;

} // namespace

// The view is built before buildMenu and the event handler, whose callbacks use drawingAreaFrame.
TmagnifyWindow::TmagnifyWindow(QWidget* owner) : QFrame(owner) {
    setObjectName(QStringLiteral("magnifyWindow"));
    const TToolingForm::TTitleColors& colors = TToolingForm::titleColors();
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    panelTitleBar = new QFrame(this);
    panelTitleBar->setObjectName(QStringLiteral("panelTitleBar"));
    // Without autoFillBackground the Window colour set below would not paint the bar's background.
    panelTitleBar->setAutoFillBackground(true);
    QPalette titlePalette = panelTitleBar->palette();
    titlePalette.setColor(QPalette::Window, colors.activeTitle);
    titlePalette.setColor(QPalette::WindowText, colors.activeTitleText);
    titlePalette.setColor(QPalette::ButtonText, colors.activeTitleText);
    panelTitleBar->setPalette(titlePalette);
    auto* title = new QHBoxLayout(panelTitleBar);
    title->setContentsMargins(4, 0, 2, 0);
    title->setSpacing(2);
    labelTitleBarCaption = new QLabel(panelTitleBar);
    labelTitleBarCaption->setObjectName(QStringLiteral("labelTitleBarCaption"));
    // Plain text, so a project file name is shown as it is and never read as rich-text markup.
    labelTitleBarCaption->setTextFormat(Qt::PlainText);
    // The caption never asks for more room than the workspace gives.
    labelTitleBarCaption->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Stretch 1 gives the caption all spare width and pushes the two buttons to the right edge.
    title->addWidget(labelTitleBarCaption, 1);
    // Builds one flat title-bar button; NoFocus keeps a click on it from taking the keyboard
    // focus.
    auto makeButton = [this, title](const char* name, const char* text, const char* hint) {
        auto* button = new QToolButton(panelTitleBar);
        button->setObjectName(QString::fromLatin1(name));
        button->setText(QString::fromUtf8(text));
        button->setToolTip(QString::fromLatin1(hint));
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::NoFocus);
        title->addWidget(button);
        return button;
    };
    btnWindowOptions = makeButton("btnWindowOptions", "\u25BE", "View options");
    btnCloseWindow = makeButton("btnCloseWindow", "\u00D7", "Close the project");
    // Stays hidden until setExtraFunctions hands it a menu, which applyProjectSettings does only
    // with a project.
    btnWindowOptions->hide();
    // The caption font's line height plus 4 pixels, but at least 18: a 13-pixel font gives 18, a
    // 16-pixel one gives 20.
    panelTitleBar->setFixedHeight(std::max(18, labelTitleBarCaption->fontMetrics().height() + 4));
    outer->addWidget(panelTitleBar);
    FClientArea = new QWidget(this);
    FClientArea->setObjectName(QStringLiteral("clientArea"));
    // Stretch 1: the client area takes all the height below the fixed-height title bar.
    outer->addWidget(FClientArea, 1);
    // close() runs closeEvent, which ignores the event, so the window stays and only
    // onCloseRequested acts.
    connect(btnCloseWindow, &QToolButton::clicked, this, [this] { close(); });
    connect(btnWindowOptions, &QToolButton::clicked, this, [this] {
        // Without a menu the click does nothing; the menu pops up below the button, at its
        // lower-left corner mapped to global coordinates.
        if (FExtraFunctions)
            FExtraFunctions->popup(btnWindowOptions->mapToGlobal(QPoint(0, btnWindowOptions->height())));
    });
    // This layout later also takes the home screen in setHomeScreen, which relies on it existing.
    auto* layout = new QVBoxLayout(clientArea());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    drawingAreaFrame = new TDrawingAreaFrame(clientArea(), cCanvasIdWorkWindow);
    // The size a first project is fitted to until the window has been laid out.
    drawingAreaFrame->resize(640, 480);
    drawingAreaFrame->setObjectName(QStringLiteral("magnifyFrame"));
    drawingAreaFrame->showZoomGrid = true;
    drawingAreaFrame->autoActivate = true;
    drawingAreaFrame->showSelection = true;
    drawingAreaFrame->showCoordinates = true;
    drawingAreaFrame->showExtraAttributes = true;
    drawingAreaFrame->centerOnFit = false;
    // The flags above are set first, because applyViewOptions ends by calling the frame's
    // initialize.
    applyViewOptions();
    layout->addWidget(drawingAreaFrame, 1);
    // Hidden until applyProjectSettings gets a project.
    drawingAreaFrame->hide();
    // The drawing framework finds this view through magnifyFrame; the destructor clears it only if
    // it still points here.
    if (TDrawingFramework* framework = getDrawingFramework()) framework->magnifyFrame = drawingAreaFrame;
    buildMenu();
    // The queue takes ownership of the handler; only its raw pointer is kept, so that the
    // destructor can remove it.
    if (TAppEventQueue* queue = getAppEventQueue()) {
        auto handler = std::make_unique<TMagnifyWindowAppEventHandler>(*this);
        FEventHandler = handler.get();
        queue->addHandler(std::move(handler));
    }
    // With no current project this sets the home-screen caption; with one, nullptr is not the
    // current project and the caption is left empty.
    updateCaption(nullptr);
}

// The handler is removed first, so that no event reaches this window while it is being destroyed.
TmagnifyWindow::~TmagnifyWindow() {
    if (FEventHandler)
        if (TAppEventQueue* queue = getAppEventQueue()) queue->removeHandler(FEventHandler);
    // Keeps the view's current zoom-below-1:1 choice, so the next applyViewOptions starts from it.
    appPresets.allowMagnifyWindowBelowOne = drawingAreaFrame->allowBelowOne;
    if (TDrawingFramework* framework = getDrawingFramework()) {
        if (framework->getActiveDrawingArea() == drawingAreaFrame) framework->setActiveDrawingArea(nullptr);
        if (framework->magnifyFrame == drawingAreaFrame) framework->magnifyFrame = nullptr;
    }
    // tearDown runs last, after the framework has been made to forget the frame.
    drawingAreaFrame->tearDown();
}

// Copies the stored view options into the frame and reinitialises it; the menu handlers later
// change the same fields one at a time.
void TmagnifyWindow::applyViewOptions() {
    drawingAreaFrame->allowBelowOne = appPresets.allowMagnifyWindowBelowOne;
    drawingAreaFrame->showLightTable = appPresets.renderLightTableInMagnifyWindow;
    drawingAreaFrame->showAnimationPlayback = appOptions.animationPlaybackInMagnifyWindow;
    drawingAreaFrame->panAroundCanvas = appPresets.panArroundCanvas;
    drawingAreaFrame->initialize();
}

void TmagnifyWindow::buildMenu() {
    // Parented to the window, so it is deleted with it; setExtraFunctions only borrows the
    // pointer.
    PopupMenuExtra = new QMenu(this);
    PopupMenuExtra->setObjectName(QStringLiteral("PopupMenuExtra"));
    // Each entry keeps its plain caption in data(), so updateShortcuts can rebuild the text with a
    // shortcut any number of times without stacking suffixes.
    auto addItem = [this](const char* name, const char* caption) {
        QAction* action = PopupMenuExtra->addAction(QString::fromLatin1(caption));
        action->setObjectName(QString::fromLatin1(name));
        action->setCheckable(true);
        action->setData(action->text());
        return action;
    };
    miPanCanvas = addItem("miPanCanvas", "Pan around the canvas");
    miFollowPreviewWindow = addItem("miFollowPreviewWindow", "Follow the preview window");
    actionAutoScroll = addItem("menuItemAutoScroll", "Scroll automatically");
    PopupMenuExtra->addSeparator();
    actionShowAnimationPlayback = addItem("miShowAnimationPlayback", "Show animation playback");
    miRenderLightTable = addItem("miRenderLightTable", "Show light table");
    actionShowGrid = addItem("miShowGrid", "Show grid");
    PopupMenuExtra->addSeparator();
    actionMakeFullyTransparent = addItem("FullTransparency1", "Semi-transparent");

    // Each entry's check mark has flipped when it runs; the setting follows it.
    connect(miPanCanvas, &QAction::triggered, this, [this](bool checked) {
        // Panning changes the view's arrangement, so besides initialize the drawing area is
        // rearranged.
        appPresets.panArroundCanvas = checked;
        drawingAreaFrame->panAroundCanvas = checked;
        drawingAreaFrame->initialize();
        drawingAreaFrame->rearrangeDrawingArea();
    });
    connect(miFollowPreviewWindow, &QAction::triggered, this,
            [](bool checked) { appPresets.magnifyWindowFollowsPreview = checked; });
    connect(actionAutoScroll, &QAction::triggered, this, [this] {
        // The preference is flipped here and the mark set from the result, so mark and preference
        // agree even if they differed before the click.
        preferences.allowCanvasAutoScrolling = !preferences.allowCanvasAutoScrolling;
        actionAutoScroll->setChecked(preferences.allowCanvasAutoScrolling);
    });
    connect(actionShowAnimationPlayback, &QAction::triggered, this, [this](bool checked) {
        appOptions.animationPlaybackInMagnifyWindow = checked;
        drawingAreaFrame->showAnimationPlayback = checked;
        drawingAreaFrame->initialize();
    });
    connect(miRenderLightTable, &QAction::triggered, this, [this](bool checked) {
        appPresets.renderLightTableInMagnifyWindow = checked;
        drawingAreaFrame->showLightTable = checked;
        drawingAreaFrame->initialize();
        // Re-renders only with a project; without one the view is hidden anyway.
        if (getCurrentProject()) drawingAreaFrame->render();
    });
    connect(actionShowGrid, &QAction::triggered, this, [this](bool checked) {
        appPresets.showGridInMagnifyWindow = checked;
        if (getCurrentProject()) drawingAreaFrame->render();
    });
    connect(actionMakeFullyTransparent, &QAction::triggered, this, [this] {
        // Flips the flag; without an installed callback only this window updates its opacity.
        appPresets.semiTransparentCanvas = !appPresets.semiTransparentCanvas;
        if (onTransparencyChanged)
            onTransparencyChanged();
        else
            updateTransparency();
    });
    // The auto-scroll preference may change elsewhere: the menu shows it as it opens.
    connect(PopupMenuExtra, &QMenu::aboutToShow, this, [this] { showCheckMarks(); });
    // Marks and shortcut texts are set once here; aboutToShow and showEvent refresh the marks
    // later.
    showCheckMarks();
    updateShortcuts();
}

void TmagnifyWindow::showCheckMarks() {
    miPanCanvas->setChecked(appPresets.panArroundCanvas);
    miRenderLightTable->setChecked(appPresets.renderLightTableInMagnifyWindow);
    actionShowAnimationPlayback->setChecked(appOptions.animationPlaybackInMagnifyWindow);
    miFollowPreviewWindow->setChecked(appPresets.magnifyWindowFollowsPreview);
    actionShowGrid->setChecked(appPresets.showGridInMagnifyWindow);
    actionAutoScroll->setChecked(preferences.allowCanvasAutoScrolling);
    actionMakeFullyTransparent->setChecked(appPresets.semiTransparentCanvas);
}

void TmagnifyWindow::setHomeScreen(QWidget* homeScreen) {
    // Passing the same widget again is a no-op, so it is never added to the layout twice; passing
    // null only forgets the old one, which keeps its parent and place in the layout.
    if (FHomeScreenFrame == homeScreen) return;
    FHomeScreenFrame = homeScreen;
    if (!homeScreen) return;
    homeScreen->setParent(clientArea());
    clientArea()->layout()->addWidget(homeScreen);
    // Shown only when the view is hidden and no project is open, e.g. right after construction
    // with no project.
    homeScreen->setVisible(!drawingAreaFrame->isVisibleTo(this) && getCurrentProject() == nullptr);
}

bool TmagnifyWindow::isHomeScreenShown() const {
    // isVisibleTo(this) leaves out whether the window itself is shown, so this can be true while
    // the work window is hidden.
    return FHomeScreenFrame != nullptr && FHomeScreenFrame->isVisibleTo(this);
}

// The visibility switch comes before updateCaption, because updateCaption asks isHomeScreenShown.
void TmagnifyWindow::applyProjectSettings(TProject* project) {
    if (project) {
        if (FHomeScreenFrame) FHomeScreenFrame->hide();
        drawingAreaFrame->show();
        setExtraFunctions(PopupMenuExtra);
    } else {
        drawingAreaFrame->hide();
        setExtraFunctions(nullptr);
        if (FHomeScreenFrame) FHomeScreenFrame->show();
    }
    updateCaption(project);
    updateTransparency();
}

void TmagnifyWindow::updateCaption(TProject* project) {
    // Events for other projects are dropped; the current project, or nullptr when none is open,
    // updates the caption.
    if (project != getCurrentProject()) return;
    std::string caption;
    // The home-screen title is used without a project or while the home screen is up; otherwise
    // the project title, " : " and the full short file label are joined.
    if (project == nullptr || isHomeScreenShown())
        caption = getText("STRING_CONST.magnifyWindow.title.homeScreen");
    else
        caption = getText("STRING_CONST.magnifyWindow.title.projectActive") + " : " +
                  project->getFilenameShortLabel(TFileNameLabelMode::fnlmAll);
    setCaption(QString::fromStdString(caption));
}

double TmagnifyWindow::wantedOpacity() const {
    // Semi-transparent only when the flag is on and a project is open: the flag on with no project
    // gives 1.0.
    return appPresets.semiTransparentCanvas && getCurrentProject() != nullptr ? kMagnifyWindowSemiOpacity
                                                                              : 1.0;
}

void TmagnifyWindow::updateTransparency() {
    // The check mark is synced here too, because this also runs from applyProjectSettings, outside
    // the menu.
    actionMakeFullyTransparent->setChecked(appPresets.semiTransparentCanvas);
    // A docked window has no opacity of its own: the window it sits in takes it.
    window()->setWindowOpacity(wantedOpacity());
    // When docked, both the top-level window and this frame get the value; when this frame is
    // itself the top-level window it is set once.
    if (window() != this) setWindowOpacity(wantedOpacity());
}

void TmagnifyWindow::updateShortcuts() {
    // Rebuilds the text from the caption kept in data(); a key of 0, or no shortCutOf installed,
    // leaves the caption alone, otherwise a tab and the key's display text follow it.
    auto show = [this](QAction* action, const char* command) {
        QString text = action->data().toString();
        const uint16_t key = shortCutOf ? shortCutOf(command) : 0;
        if (key != 0) text += QLatin1Char('\t') + QString::fromStdString(shortCutToDisplayText(key));
        action->setText(text);
    };
    show(actionShowAnimationPlayback, "shortCutCanvasWindowShowAnimationPlayback");
    show(actionMakeFullyTransparent, "shortCutToggleCanvasWindowTransparency");
}

void TmagnifyWindow::updateIndicatorLayer() {
    TProject* project = getCurrentProject();
    // Without a project the flag is cleared and nothing is rendered; with one, initialize applies
    // the flag and the whole project rectangle is rendered again.
    drawingAreaFrame->showIndicatorLayer = project != nullptr && project->getIndicatorLayer() != nullptr;
    drawingAreaFrame->initialize();
    if (project) drawingAreaFrame->renderCanvas(project->getSizeAsRectangle(), -1);
}

void TmagnifyWindow::setCaption(const QString& caption) {
    labelTitleBarCaption->setText(caption);
}

void TmagnifyWindow::setExtraFunctions(QMenu* popupMenu) {
    FExtraFunctions = popupMenu;
    btnWindowOptions->setVisible(popupMenu != nullptr);
}

void TmagnifyWindow::showEvent(QShowEvent* event) {
    QFrame::showEvent(event);
    // The marks are refreshed each time the window is shown, after the base handling.
    showCheckMarks();
}

void TmagnifyWindow::closeEvent(QCloseEvent* event) {
    // The window itself never goes; closing it closes the current project.
    event->ignore();
    // During playback of the current project the request is dropped; otherwise nothing happens
    // unless onCloseRequested is installed.
    TProject* project = getCurrentProject();
    if (project && project->isPlaybackRunning()) return;
    if (onCloseRequested) onCloseRequested();
}

void TmagnifyWindow::changeEvent(QEvent* event) {
    QFrame::changeEvent(event);
    // The view's choice to zoom below 1:1 is kept when the window loses the focus.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow())
        appPresets.allowMagnifyWindowBelowOne = drawingAreaFrame->allowBelowOne;
}

void TmagnifyWindow::keyPressEvent(QKeyEvent* event) {
    // Keys the drawing framework takes are accepted and stop here; others go to QFrame, which
    // passes them on to the parent.
    if (passKeyToDrawingFramework(*event)) {
        event->accept();
        return;
    }
    QFrame::keyPressEvent(event);
}

void TmagnifyWindow::keyReleaseEvent(QKeyEvent* event) {
    // A release reaches both the framework and the base class, whatever the framework returns.
    passKeyToDrawingFramework(*event);
    QFrame::keyReleaseEvent(event);
}

bool TMagnifyWindowAppEventHandler::canProcess(const TAppEvent& event) {
    // Accepts by dynamic type; process relies on this set and treats anything that is neither of
    // the first two as a shortcut update.
    return dynamic_cast<const TIndicatorLayerEvent*>(&event) != nullptr ||
           dynamic_cast<const TProjectEvent*>(&event) != nullptr ||
           dynamic_cast<const TShortCutDefinitionUpdateEvent*>(&event) != nullptr;
}

void TMagnifyWindowAppEventHandler::process(TAppEvent& event) {
    if (dynamic_cast<const TIndicatorLayerEvent*>(&event) != nullptr) {
        FWindow.updateIndicatorLayer();
    } else if (const auto* projectEvent = dynamic_cast<const TProjectEvent*>(&event)) {
        using E = TProjectEventElements;
        const TProjectEventElementsSet elements = projectEvent->getElements();
        // Only these four project changes touch the caption; other project events are ignored
        // here.
        if (elements.contains(E::peProjectChanged) || elements.contains(E::peActiveFrameChanged) ||
            elements.contains(E::peUnsavedChangesStateChanged) ||
            elements.contains(E::peProjectFileNamingChanged))
            FWindow.updateCaption(projectEvent->getProject());
    } else {
        FWindow.updateShortcuts();
    }
}

} // namespace qv
