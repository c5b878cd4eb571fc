/*
 * A tool window holding a second drawing area for the current project. A placeholder label is
 * shown in its place while no project is open. startPlayBackView and stopPlayBackView bracket
 * playback. Start records the window's visibility and stay-on-top state, enables the speed buttons
 * and may centre the window; stop reverses those steps. toggleCenterView keeps the geometry, pin
 * state and canvas centre in the normal* fields and restores them on its next call. Show, hide and
 * the destructor register or unregister the drawing area with the drawing framework. Menu actions
 * write directly into appPresets.
 */
#include "toolwindows/ui/apAnimationWindow.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "appframe/apSystemPresets.h"
#include "appframe/laLanguageManagement.h"
#include "canvas/apCanvasTypes.h"
#include "canvas/apDrawingFramework.h"
#include "canvas/ui/apDrawingAreaFrame.h"
#include "document/project/apStereoDrawProcessor.h"
#include "document/project/prProject.h"
#include "toolwindows/apAnimationSpeed.h"
#include "toolwindows/apProjectPlayback.h"

namespace qv {

TAnimationWindow::TAnimationWindow(QWidget* owner) : TToolingForm(owner, TFormBorderStyle::bsSizeToolWin) {
    setObjectName(QStringLiteral("AnimationWindow"));
    resize(320, 260);
    auto* layout = new QVBoxLayout(clientArea());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    drawingAreaFrame = new TDrawingAreaFrame(clientArea(), cCanvasIdPreviewWindow);
    drawingAreaFrame->setObjectName(QStringLiteral("previewDrawingArea"));
    drawingAreaFrame->showZoomGrid = false;
    // Taken from the presets here and written back on every deactivation in event(), so the choice
    // outlives the window.
    drawingAreaFrame->allowBelowOne = appPresets.allowAnimWindowBelowOne;
    drawingAreaFrame->showLightTable = false;
    drawingAreaFrame->autoActivate = true;
    drawingAreaFrame->showAnimationPlayback = true;
    drawingAreaFrame->centerOnFit = true;
    drawingAreaFrame->panAroundCanvas = false;
    drawingAreaFrame->initialize();
    // Hidden until enableForUse(true); the label below fills the space meanwhile.
    drawingAreaFrame->hide();
    layout->addWidget(drawingAreaFrame, 1);
    LabelCreateProject =
        new QLabel(QStringLiteral("Create a project or load an image or animation."), clientArea());
    LabelCreateProject->setObjectName(QStringLiteral("LabelCreateProject"));
    LabelCreateProject->setAlignment(Qt::AlignCenter);
    LabelCreateProject->setWordWrap(true);
    LabelCreateProject->setStyleSheet(QStringLiteral("font-weight: bold; color: navy;"));
    layout->addWidget(LabelCreateProject, 1);

    // The speed buttons sit in the title bar's button panel.
    auto makeSpeedButton = [this](const char* name, const char* text, const char* hint) {
        // Each button is inserted at index 0 of the title-bar panel, so btnSlower, created second,
        // ends up left of btnFaster.
        auto* button = new QToolButton(panelTitlebarButtons);
        button->setObjectName(QString::fromLatin1(name));
        button->setText(QString::fromUtf8(text));
        button->setToolTip(QString::fromLatin1(hint));
        button->setAutoRaise(true);
        // Enabled only between startPlayBackView and stopPlayBackView.
        button->setEnabled(false);
        if (auto* box = qobject_cast<QBoxLayout*>(panelTitlebarButtons->layout()))
            box->insertWidget(0, button);
        return button;
    };
    btnFaster = makeSpeedButton("btnFaster", "\u00bb", "Faster playback");
    btnSlower = makeSpeedButton("btnSlower", "\u00ab", "Slower playback");
    connect(btnSlower, &QToolButton::clicked, this, &TAnimationWindow::btnSlowerClick);
    connect(btnFaster, &QToolButton::clicked, this, &TAnimationWindow::btnFasterClick);

    StereoDrawing3dDisplayCorrectionTimer = new QTimer(this);
    StereoDrawing3dDisplayCorrectionTimer->setObjectName(
        QStringLiteral("StereoDrawing3dDisplayCorrectionTimer"));
    // Runs only while toggle3dDisplayActions(true) is in effect; each tick rechecks the canvas row
    // parity.
    StereoDrawing3dDisplayCorrectionTimer->setInterval(1000);
    connect(StereoDrawing3dDisplayCorrectionTimer, &QTimer::timeout, this,
            &TAnimationWindow::correct3dDisplayRow);

    PopupMenuExtra = new QMenu(this);
    PopupMenuExtra->setObjectName(QStringLiteral("PopupMenuExtra"));
    auto addItem = [this](const char* name, const char* caption, bool checkable) {
        QAction* action = PopupMenuExtra->addAction(QString::fromLatin1(caption));
        action->setObjectName(QString::fromLatin1(name));
        action->setCheckable(checkable);
        return action;
    };
    FitWindow = addItem("FitWindow", "Fit window to picture", false);
    FitCanvas1 = addItem("FitCanvas1", "Fit picture to window", false);
    PopupMenuExtra->addSeparator();
    miCenterOnPlayback = addItem("miCenterOnPlayback", "Center on playback", true);
    miFollowMagnify = addItem("miFollowMagnify", "Follow the work window", true);
    PopupMenuExtra->addSeparator();
    miShowGrid = addItem("miShowGrid", "Show grid", true);
    miShowTileIndices = addItem("miShowTileIndices", "Show tile indices", true);
    connect(FitWindow, &QAction::triggered, this, &TAnimationWindow::FitWindowClick);
    connect(FitCanvas1, &QAction::triggered, this, [this] { drawingAreaFrame->inflateToArea(); });
    connect(miCenterOnPlayback, &QAction::triggered, this,
            [this](bool checked) { appPresets.centerPreviewOnPlayback = checked; });
    connect(miFollowMagnify, &QAction::triggered, this,
            [this](bool checked) { appPresets.animWindowFollowsMagnify = checked; });
    // Flips the preset itself instead of using the action's checked argument, then syncs the check
    // mark and redraws to show the change.
    connect(miShowGrid, &QAction::triggered, this, [this] {
        appPresets.showGridInPreviewWindow = !appPresets.showGridInPreviewWindow;
        miShowGrid->setChecked(appPresets.showGridInPreviewWindow);
        drawingAreaFrame->render();
    });
    connect(miShowTileIndices, &QAction::triggered, this, [this] {
        appPresets.showTileIndicesInPreviewWindow = !appPresets.showTileIndicesInPreviewWindow;
        miShowTileIndices->setChecked(appPresets.showTileIndicesInPreviewWindow);
        drawingAreaFrame->render();
    });
    setExtraFunctions(PopupMenuExtra);
    allowPin(true);
    setAllowOnTopPin(true);
    // normalVisible is read after the pinned state is loaded, and the window starts in its "no
    // project" state.
    loadPinnedState();
    normalVisible = isVisible();
    enableForUse(false);
    updateTitle();
}

TAnimationWindow::~TAnimationWindow() {
    // Clears the framework's references only if they still point at this drawing area, so none
    // outlives its teardown.
    if (TDrawingFramework* framework = getDrawingFramework()) {
        if (framework->animationFrame == drawingAreaFrame) framework->animationFrame = nullptr;
        if (framework->getActiveDrawingArea() == drawingAreaFrame) framework->setActiveDrawingArea(nullptr);
    }
    drawingAreaFrame->tearDown();
}

int32_t TAnimationWindow::getPreferredHeight(int32_t) {
    // The offered height is ignored. For example, a header of 20 and a needed canvas height of 60
    // give 80, which is raised to the minimum of 100.
    return std::max(100, getHeaderHeight() + drawingAreaFrame->getMaxSizeNeeded().y);
}

void TAnimationWindow::enableForUse(bool enable) {
    drawingAreaFrame->setVisible(enable);
    FitWindow->setEnabled(enable);
    LabelCreateProject->setVisible(!enable);
    // Disabling the client area also disables every child widget in it.
    clientArea()->setEnabled(enable);
    update();
}

void TAnimationWindow::applyProjectSettings(TProject* project) {
    // A hidden window skips this; showEvent calls it again once the window appears.
    if (!isVisible() || project == nullptr) return;
    drawingAreaFrame->rearrangeDrawingArea();
    TFloatPoint center = project->zoomCenter;
    if (center.isEmpty()) center = project->getSizeAsRectangle().getCenter();
    // An empty zoom centre falls back to the picture's centre, and the stored zoom level is raised
    // to at least 0.01.
    drawingAreaFrame->setZoomFactorAndCenter(std::max(project->ZoomLevelAnimWindow, 0.01f), center);
    drawingAreaFrame->render();
}

void TAnimationWindow::startPlayBackView() {
    // The guard keeps a second call from overwriting the saved state with the already-shown state.
    if (playBackViewStarted) return;
    const auto& fullScreen = getPlaybackServices().isFullScreenOpen;
    // Playback is then seen in the work window.
    if (!isVisible() && (appOptions.animationPlaybackInMagnifyWindow || (fullScreen && fullScreen()))) return;
    btnSlower->setEnabled(true);
    btnFaster->setEnabled(true);
    normalVisible = isVisible();
    normalStaysOnTop = windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    if (appPresets.centerPreviewOnPlayback && !normalStaysOnTop) {
        // Changing window flags hides a Qt widget, which is why show() follows unconditionally.
        setWindowFlag(Qt::WindowStaysOnTopHint, true);
    }
    show();
    if (appPresets.centerPreviewOnPlayback) toggleCenterView();
    playBackViewStarted = true;
}

void TAnimationWindow::stopPlayBackView() {
    if (!playBackViewStarted) return;
    // Centre view is left first so the saved geometry is restored before the window may be hidden.
    if (centerViewEnabled) toggleCenterView();
    if (isVisible() && !normalVisible) hide();
    // Restores the on-top flag saved at start and re-shows the window, because changing the flag
    // hides it.
    if (windowFlags().testFlag(Qt::WindowStaysOnTopHint) != normalStaysOnTop) {
        const bool visible = isVisible();
        setWindowFlag(Qt::WindowStaysOnTopHint, normalStaysOnTop);
        if (visible) show();
    }
    centerViewEnabled = false;
    btnSlower->setEnabled(false);
    btnFaster->setEnabled(false);
    playBackViewStarted = false;
}

QSize TAnimationWindow::neededWindowSize(const QSize& bounds) const {
    const TPoint needed = drawingAreaFrame->getMaxSizeNeeded();
    // Adds the window's frame overhead to the canvas size. For example, a needed width of 640 with
    // a 330-wide window and a 320-wide client gives 650, then capped by the bounds.
    const int32_t width = needed.x + (this->width() - getClientWidth());
    const int32_t height = needed.y + (this->height() - getClientHeight());
    return QSize(std::min(width, bounds.width()), std::min(height, bounds.height()));
}

void TAnimationWindow::toggleCenterView() {
    if (centerViewEnabled) {
        setPinnedWindow(normalPin);
        setGeometry(normalLeft, normalTop, normalWidth, normalHeight);
        drawingAreaFrame->centerDrawingArea(normalCanvasCenter);
        centerViewEnabled = false;
        return;
    }
    // Saved before anything moves so the second toggle can restore exactly this state.
    normalTop = y();
    normalLeft = x();
    normalWidth = width();
    normalHeight = height();
    normalCanvasCenter = drawingAreaFrame->getZoomCenter();
    normalPin = getPinnedWindow();
    setPinnedWindow(true);
    // Uses 1024 x 768 when the widget has no screen.
    const QRect screenArea = screen() != nullptr ? screen()->geometry() : QRect(0, 0, 1024, 768);
    const QSize size = neededWindowSize(screenArea.size());
    // For example, a 1920 x 1080 screen at 0,0 and a size of 650 x 500 place the window at 635,
    // 290.
    setGeometry(screenArea.x() + (screenArea.width() - size.width()) / 2,
                screenArea.y() + (screenArea.height() - size.height()) / 2, size.width(), size.height());
    if (TProject* project = getCurrentProject())
        drawingAreaFrame->setZoomCenter(TFloatPoint(project->getSizeAsRectangle().width / 2.0,
                                                    project->getSizeAsRectangle().height / 2.0));
    centerViewEnabled = true;
}

void TAnimationWindow::FitWindowClick() {
    // Unlike centre view, which uses the full screen geometry, this fits into the available area
    // of the screen.
    const QRect desktop = screen() != nullptr ? screen()->availableGeometry() : QRect(0, 0, 1024, 768);
    resize(neededWindowSize(desktop.size()));
    if (TProject* project = getCurrentProject())
        drawingAreaFrame->setZoomCenter(TFloatPoint(project->getSizeAsRectangle().width / 2.0,
                                                    project->getSizeAsRectangle().height / 2.0));
}

void TAnimationWindow::updateTitle() {
    const TPreviewTitle title = previewWindowTitle(getCurrentProject());
    setCaption(QString::fromStdString(title.caption));
    // The hint is set only for multi-frame titles and cleared otherwise.
    setCaptionHint(title.multiFrame ? QString::fromStdString(getText("animationWindow.multiFrameCaptionHint"))
                                    : QString());
    labelTitleBarCaption->setStyleSheet(title.red ? QStringLiteral("color: red;")
                                                  : QStringLiteral("color: white;"));
    labelTitleBarCaption->repaint();
}

void TAnimationWindow::btnSlowerClick() {
    TProject* project = getCurrentProject();
    // The speed buttons act only while an animation is running; changeSpeed's flag chooses faster
    // (true) or slower.
    if (project == nullptr || project->getPlayback() == nullptr ||
        !project->getPlayback()->isAnimationRunning())
        return;
    TAnimationSpeed::changeSpeed(*project, false);
}

void TAnimationWindow::btnFasterClick() {
    TProject* project = getCurrentProject();
    if (project == nullptr || project->getPlayback() == nullptr ||
        !project->getPlayback()->isAnimationRunning())
        return;
    TAnimationSpeed::changeSpeed(*project, true);
}

void TAnimationWindow::toggle3dDisplayActions(bool enable) {
    if (enable)
        StereoDrawing3dDisplayCorrectionTimer->start();
    else
        StereoDrawing3dDisplayCorrectionTimer->stop();
}

void TAnimationWindow::correct3dDisplayRow() {
    const TProject* project = getCurrentProject();
    const TStereoDrawProcessor* stereo = project != nullptr ? project->getStereoDrawProcessor() : nullptr;
    if (stereo == nullptr || stereo->getSettings().displayMode != TStereoDraw3dDisplayMode::tdd3dDisplay) return;
    // Row-interleaved displays need the canvas on an even screen row.
    if (drawingAreaFrame->mapToGlobal(QPoint(0, 0)).y() % 2 != 0) move(x(), y() ^ 1);
}

bool TAnimationWindow::event(QEvent* event) {
    // The base class handles the event first; activation then makes the preview the framework's
    // active drawing area.
    const bool result = TToolingForm::event(event);
    if (event->type() == QEvent::WindowActivate) {
        if (TDrawingFramework* framework = getDrawingFramework())
            framework->setActiveDrawingArea(drawingAreaFrame);
    } else if (event->type() == QEvent::WindowDeactivate) {
        appPresets.allowAnimWindowBelowOne = drawingAreaFrame->allowBelowOne;
    }
    return result;
}

void TAnimationWindow::showEvent(QShowEvent* event) {
    TToolingForm::showEvent(event);
    // Check marks are refreshed from the presets on every show, since the presets can change while
    // the window is hidden.
    if (TDrawingFramework* framework = getDrawingFramework()) framework->animationFrame = drawingAreaFrame;
    miCenterOnPlayback->setChecked(appPresets.centerPreviewOnPlayback);
    miFollowMagnify->setChecked(appPresets.animWindowFollowsMagnify);
    miShowGrid->setChecked(appPresets.showGridInPreviewWindow);
    miShowTileIndices->setChecked(appPresets.showTileIndicesInPreviewWindow);
    if (onVisibilityChanged) onVisibilityChanged(true);
    applyProjectSettings(getCurrentProject());
    updateTitle();
}

void TAnimationWindow::hideEvent(QHideEvent* event) {
    TToolingForm::hideEvent(event);
    if (TDrawingFramework* framework = getDrawingFramework()) {
        // Cleared only while they still refer to this drawing area, leaving another window's
        // registration intact.
        if (framework->animationFrame == drawingAreaFrame) framework->animationFrame = nullptr;
        if (framework->getActiveDrawingArea() == drawingAreaFrame) framework->setActiveDrawingArea(nullptr);
    }
    if (onVisibilityChanged) onVisibilityChanged(false);
}

void TAnimationWindow::keyPressEvent(QKeyEvent* event) {
    // Every key press goes to the drawing framework and is accepted, so the base class never sees
    // it.
    passKeyToDrawingFramework(*event);
    event->accept();
}

void TAnimationWindow::keyReleaseEvent(QKeyEvent* event) {
    // Escape ends playback; it is not passed on.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    passKeyToDrawingFramework(*event);
    // Other releases reach both the drawing framework and the base class.
    TToolingForm::keyReleaseEvent(event);
}

} // namespace qv
