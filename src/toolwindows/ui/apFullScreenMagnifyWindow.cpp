/*
 * Creates a frameless window holding its own drawing area view, with the zoom grid, light table,
 * coordinates and playback shown, and makes that view the drawing framework's magnify frame as
 * soon as it is built. Showing the window applies the transparency, maximizes it, shows the view
 * and copies the work view's zoom and centre. Each activation before the hand-back makes the view
 * active and renders it again. handBack runs on close and again in the destructor but acts only
 * once: it tears the view down, saves its below-one flag, returns the active and magnify roles to
 * the work view and copies the zoom and centre back.
 */
#include "toolwindows/ui/apFullScreenMagnifyWindow.h"

#include <QCloseEvent>
#include <QEvent>
#include <QKeyEvent>
#include <QShowEvent>
#include <QVBoxLayout>

#include "appframe/apSystemPresets.h"
#include "canvas/apCanvasTypes.h"
#include "canvas/apDrawingFramework.h"
#include "canvas/ui/apDrawingAreaFrame.h"
#include "document/project/prProject.h"

namespace qv {

namespace {

// 128/255 is about 0.502, so the window is roughly half opaque.
constexpr double kFullScreenSemiOpacity = 128.0 / 255.0;

} // namespace

TfullScreenMagnifyWindow::TfullScreenMagnifyWindow(TDrawingAreaFrame& workView, QWidget* owner)
    : TBaseForm(owner), FWorkView(workView) {
    setObjectName(QStringLiteral("fullScreenMagnifyWindow"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    drawingAreaFrame = new TDrawingAreaFrame(this, cCanvasIdFullScreenWindow);
    drawingAreaFrame->setObjectName(QStringLiteral("fullScreenDrawingArea"));
    drawingAreaFrame->showZoomGrid = true;
    drawingAreaFrame->autoActivate = true;
    drawingAreaFrame->showLightTable = true;
    drawingAreaFrame->showCoordinates = true;
    drawingAreaFrame->showExtraAttributes = true;
    // Read from the presets here and written back in handBack, so a change made in this view
    // carries over to the next full-screen window.
    drawingAreaFrame->allowBelowOne = appPresets.allowFullScreenWindowBelowOne;
    drawingAreaFrame->panAroundCanvas = appPresets.panArroundCanvas;
    drawingAreaFrame->showAnimationPlayback = true;
    drawingAreaFrame->initialize();
    // Stays hidden until showEvent shows it, after the window is maximized.
    drawingAreaFrame->hide();
    layout->addWidget(drawingAreaFrame);
    // Without a framework the view is never registered as the magnify frame.
    if (TDrawingFramework* framework = getDrawingFramework()) framework->magnifyFrame = drawingAreaFrame;
}

TfullScreenMagnifyWindow::~TfullScreenMagnifyWindow() {
    // After a close this does nothing, because FHandedBack is already set; it still covers
    // destruction without a close.
    handBack();
    // The work window's transparency follows once this window has gone.
    if (appPresets.semiTransparentCanvas && onTransparencyChanged) onTransparencyChanged();
}

void TfullScreenMagnifyWindow::applyProjectSettingsFromActiveProject() {
    TProject* project = getCurrentProject();
    // Without a current project the view keeps its zoom and centre.
    if (!project) return;
    drawingAreaFrame->rearrangeDrawingArea();
    drawingAreaFrame->setZoomFactorAndCenter(project->ZoomLevel, project->zoomCenter);
}

void TfullScreenMagnifyWindow::applyProjectSettingsAccordingToMagnifyWindow() {
    drawingAreaFrame->rearrangeDrawingArea();
    drawingAreaFrame->setZoomFactorAndCenter(FWorkView.getZoomFactor(), FWorkView.getZoomCenter());
}

double TfullScreenMagnifyWindow::wantedOpacity() const {
    return appPresets.semiTransparentCanvas ? kFullScreenSemiOpacity : 1.0;
}

void TfullScreenMagnifyWindow::updateTransparency() {
    setWindowOpacity(wantedOpacity());
}

void TfullScreenMagnifyWindow::showEvent(QShowEvent* event) {
    TBaseForm::showEvent(event);
    if (appPresets.semiTransparentCanvas) {
        // The callback is preferred so that the main window sets the transparency of every canvas
        // window; without it, only this window is set.
        if (onTransparencyChanged)
            onTransparencyChanged();
        else
            updateTransparency();
    }
    // The maximized flag is added to the present state rather than replacing it.
    setWindowState(windowState() | Qt::WindowMaximized);
    drawingAreaFrame->show();
    applyProjectSettingsAccordingToMagnifyWindow();
}

bool TfullScreenMagnifyWindow::event(QEvent* event) {
    const bool result = TBaseForm::event(event);
    // The base handling runs first and its result is returned unchanged. After the hand-back,
    // activation is ignored, so a view that has been torn down is not made active again.
    if (event->type() == QEvent::WindowActivate && !FHandedBack) {
        if (TDrawingFramework* framework = getDrawingFramework())
            framework->setActiveDrawingArea(drawingAreaFrame);
        drawingAreaFrame->showSelection = true;
        drawingAreaFrame->initialize();
        drawingAreaFrame->render();
        drawingAreaFrame->updateToolSettings();
    }
    return result;
}

void TfullScreenMagnifyWindow::handBack() {
    if (FHandedBack) return;
    FHandedBack = true;
    drawingAreaFrame->tearDown();
    appPresets.allowFullScreenWindowBelowOne = drawingAreaFrame->allowBelowOne;
    TDrawingFramework* framework = getDrawingFramework();
    if (framework) {
        framework->setActiveDrawingArea(&FWorkView);
        framework->magnifyFrame = &FWorkView;
    }
    // The zoom and centre go back only while a project is open; the tool settings are updated in
    // either case.
    if (getCurrentProject()) {
        FWorkView.rearrangeDrawingArea();
        FWorkView.setZoomFactorAndCenter(drawingAreaFrame->getZoomFactor(),
                                         drawingAreaFrame->getZoomCenter());
    }
    FWorkView.updateToolSettings();
    if (framework && getCurrentProject()) framework->updateViews(TViewUpdateMode::vumAll);
}

void TfullScreenMagnifyWindow::closeEvent(QCloseEvent* event) {
    handBack();
    TBaseForm::closeEvent(event);
}

void TfullScreenMagnifyWindow::keyPressEvent(QKeyEvent* event) {
    passKeyToDrawingFramework(*event);
    // Accepted so the key does not go on to the owner window.
    event->accept();
}

void TfullScreenMagnifyWindow::keyReleaseEvent(QKeyEvent* event) {
    passKeyToDrawingFramework(*event);
    event->accept();
}

} // namespace qv
