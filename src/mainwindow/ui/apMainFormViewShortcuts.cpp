/*
 * Binds the view keys' named commands on the main form to small functions that act on the current
 * project's canvas. Each command looks up its target again each time it runs: the canvas under the
 * mouse (activeViewFrame) or the work window's canvas (workViewFrame). Nothing happens while there
 * is no drawing framework or no project. Zoom, edge and nudge commands change a frame's zoom or
 * centre and then have the drawing framework reposition the other views. Grid keys toggle one
 * entry of the project's grid settings and redraw only the overlays. Project keys move the tab bar
 * on through nextProjectTab, and timeline keys trigger the timeline bar's actions after refreshing
 * their states.
 */
#include "mainwindow/ui/apMainFormViewShortcuts.h"

#include <QAction>
#include <QPushButton>
#include <QTabBar>

#include <cmath>
#include <memory>
#include <string>

#include "canvas/apDrawingAreaView.h"
#include "canvas/apDrawingFramework.h"
#include "canvas/ui/apDrawingAreaFrame.h"
#include "core/apRectangle.h"
#include "document/project/apGridSettings.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "mainwindow/ui/apMainForm.h"
#include "mainwindow/ui/apMainFormPlayback.h"
#include "mainwindow/ui/apMainFormProjects.h"
#include "tools/framework/apToolSettings.h"
#include "toolwindows/ui/apAnimationWindow.h"
#include "toolwindows/ui/apFrameTimeLine.h"

namespace qv {

namespace viewShortcutsDetail {

// The canvas the view keys act on: the one under the mouse, else the work
// window's; null without a project.
TDrawingAreaFrame* activeViewFrame() {
    TDrawingFramework* framework = getDrawingFramework();
    if (framework == nullptr || getCurrentProject() == nullptr) return nullptr;
    return dynamic_cast<TDrawingAreaFrame*>(framework->getActiveDrawingArea());
}

// The framework's magnifyFrame, whatever the mouse is over. It is null without a project, or when
// that frame is no TDrawingAreaFrame.
TDrawingAreaFrame* workViewFrame() {
    TDrawingFramework* framework = getDrawingFramework();
    if (framework == nullptr || getCurrentProject() == nullptr) return nullptr;
    return dynamic_cast<TDrawingAreaFrame*>(framework->magnifyFrame);
}

// The install loop passes factors 1 to 10, each set as a float zoom factor.
void zoomToFactor(int32_t factor) {
    if (TDrawingAreaFrame* frame = activeViewFrame()) frame->setZoomFactor(float(factor));
}

// One step on the zoom ladder; over the canvas the pixel under the mouse
// stays under it, elsewhere the view keeps its centre.
void zoomStep(bool zoomingIn) {
    TDrawingAreaFrame* frame = activeViewFrame();
    if (frame == nullptr) return;
    // The next value up or down the frame geometry's zoom values. The argument 1 is passed as
    // given.
    const int32_t value = zoomingIn ? frame->getGeometry().getNextZoomInValue(1)
                                    : frame->getGeometry().getPreviousZoomOutValue(1);
    const TFloatPoint mouse = frame->getMouseProjectPos();
    // An empty project position means the mouse is not over this canvas.
    if (!mouse.isEmpty()) {
        const TPoint canvasPos = frame->desktopPosToCanvasPos(frame->getDesktopMousePos());
        frame->setZoomValueAligned(value, canvasPos, mouse, zoomingIn);
    } else {
        frame->setZoomValueAndCenter(value, frame->getZoomCenter());
    }
}

// Exchanges the work view's zoom with the project's second zoom factor.
void swapZoom() {
    TDrawingAreaFrame* frame = workViewFrame();
    TProject* project = getCurrentProject();
    if (frame == nullptr || project == nullptr) return;
    // The present zoom goes into the project before switching, so a second press swaps back.
    // Example: present 2 and stored 8 zooms to 8 and stores 2; the next press zooms to 2 and
    // stores 8.
    const float present = frame->getZoomFactor();
    float target = project->ZoomValueZSP;
    // A stored value that is no zoom factor counts as 1:1.
    if (!std::isfinite(target) || target <= 0.0f) target = 1.0f;
    project->ZoomValueZSP = present;
    TFloatPoint center = frame->getZoomCenter();
    // Only a swap that zooms in centres on the project point under the mouse, when there is one. A
    // swap that zooms out keeps the current centre.
    if (present < target) {
        const TFloatPoint mouse = frame->desktopScreenPosToProject(frame->getDesktopMousePos());
        if (!mouse.isEmpty()) center = mouse;
    }
    frame->setZoomFactorAndCenter(target, center);
    // The other views follow the work view's new centre.
    if (TDrawingFramework* framework = getDrawingFramework())
        framework->repositionViews(TRectangle::fromPoints(frame->getZoomCenter()), false);
}

enum class TCanvasEdge { ceBottom, ceTop, ceRight, ceLeft };

void jumpToEdge(TCanvasEdge edge) {
    TDrawingAreaFrame* frame = activeViewFrame();
    TProject* project = getCurrentProject();
    if (frame == nullptr || project == nullptr) return;
    // Only one axis moves; the other keeps the current centre. Example: in a 640x480 project,
    // Bottom sets y to 479 and leaves x as it was.
    const TFloatPoint center = frame->getZoomCenter();
    float x = center.x();
    float y = center.y();
    switch (edge) {
    case TCanvasEdge::ceBottom: y = float(project->getHeight() - 1); break;
    case TCanvasEdge::ceTop: y = 0.0f; break;
    case TCanvasEdge::ceRight: x = float(project->getWidth() - 1); break;
    case TCanvasEdge::ceLeft: x = 0.0f; break;
    }
    frame->setZoomCenter(TFloatPoint(x, y));
    if (TDrawingFramework* framework = getDrawingFramework())
        framework->repositionViews(frame->getVisibleProjectArea(), false);
}

// Centres the active canvas on the project point under the mouse.
void nudge() {
    TDrawingAreaFrame* frame = activeViewFrame();
    if (frame == nullptr) return;
    const TFloatPoint point = frame->desktopScreenPosToProject(frame->getDesktopMousePos());
    if (point.isEmpty()) return;
    frame->setZoomFactorAndCenter(frame->getZoomFactor(), point);
    if (TDrawingFramework* framework = getDrawingFramework())
        framework->repositionViews(TRectangle::fromPoints(point), false);
}

// index is zero-based: the commands for grids 1 to 8 pass 0 to 7.
void toggleGrid(int32_t index) {
    TProject* project = getCurrentProject();
    if (project == nullptr || !project->gridSettings) return;
    project->gridSettings->toggleGridEntry(index);
    if (TDrawingFramework* framework = getDrawingFramework())
        framework->updateViews(TViewUpdateMode::vumOverlaysOnly);
}

void stepProject(TMainForm& form, bool forward) {
    QTabBar* bar = form.TabSetProjects;
    if (bar == nullptr) return;
    const TProjectTabList& tabs = form.getProjects().getProjectTabs().getTabs();
    // Taking the smaller count keeps getProject from being asked about a tab the list does not
    // hold.
    const int32_t count = std::min<int32_t>(bar->count(), tabs.getCount());
    const int32_t index = viewShortcuts::nextProjectTab(
        bar->currentIndex(), count, forward, [&tabs](int32_t i) { return tabs.getProject(i) != nullptr; });
    // -1 (fewer than three tabs) leaves the selection unchanged.
    if (index >= 0) bar->setCurrentIndex(index);
}

// Runs a timeline bar action as its menu would, with the entry states of now.
void runTimeLineAction(TMainForm& form, QAction* TFrameTimeLine::*member) {
    TMainFormPlayback* playback = form.getPlayback();
    TFrameTimeLine* timeLine = playback != nullptr ? playback->getTimeLine() : nullptr;
    if (timeLine == nullptr || getCurrentProject() == nullptr) return;
    // The states are refreshed first, so the action acts on the frame selection and limits of this
    // moment.
    timeLine->updateActionStates();
    if (QAction* action = timeLine->*member) action->trigger();
}

} // namespace viewShortcutsDetail

void installViewShortcutCommands(TMainForm& form) {
    using namespace viewShortcutsDetail;
    // Ten commands, shortCutZoom1 to shortCutZoom10, each zoom to their own factor.
    for (int32_t factor = 1; factor <= 10; ++factor)
        form.setCommand("shortCutZoom" + std::to_string(factor), [factor] { zoomToFactor(factor); });
    form.setCommand("shortCutZoomIn", [] { zoomStep(true); });
    form.setCommand("shortCutZoomOut", [] { zoomStep(false); });
    form.setCommand("shortCutSwapZoomLevel", [] { swapZoom(); });
    form.setCommand("shortCutToggleRelativeZoomMode", [] {
        // After the flag flips, the UI update event is processed at once, so the magnify tool
        // settings show the new mode.
        magnifier.relativeZoom = !magnifier.relativeZoom;
        processAppEventNow(
            std::make_unique<TUiUpdateEvent>(TUiUpdateElementsSet{TUiUpdateElements::ueMagnifyToolSettings}));
    });
    // Grid commands are numbered from 1, while grid entries are numbered from 0.
    for (int32_t grid = 1; grid <= 8; ++grid)
        form.setCommand("shortCutToggleZoomGrid" + std::to_string(grid), [grid] { toggleGrid(grid - 1); });
    form.setCommand("shortCutNudge", [] { nudge(); });
    form.setCommand("shortCutCanvasBottom", [] { jumpToEdge(TCanvasEdge::ceBottom); });
    form.setCommand("shortCutCanvasTop", [] { jumpToEdge(TCanvasEdge::ceTop); });
    form.setCommand("shortCutCanvasRight", [] { jumpToEdge(TCanvasEdge::ceRight); });
    form.setCommand("shortCutCanvasLeft", [] { jumpToEdge(TCanvasEdge::ceLeft); });
    // These lambdas hold the form by reference, so the form must outlive its commands.
    form.setCommand("shortCutToggleAnimationWindowCenterPosition", [&form] {
        if (TMainFormPlayback* playback = form.getPlayback())
            if (TAnimationWindow* window = playback->getAnimationWindow()) window->toggleCenterView();
    });
    form.setCommand("shortCutNextProject", [&form] { stepProject(form, true); });
    form.setCommand("shortCutPreviousProject", [&form] { stepProject(form, false); });
    form.setCommand("shortCutOpenProjectList", [&form] {
        // The button is looked up by object name on each press; without it, the key does nothing.
        if (auto* button = form.findChild<QPushButton*>(QStringLiteral("btnAllProjects"))) button->click();
    });
    form.setCommand("shortCutSetAsPlaybackLimit",
                    [&form] { runTimeLineAction(form, &TFrameTimeLine::ActionSetAsPlaybackLimit); });
    form.setCommand("shortCutResetPlaybackLimit",
                    [&form] { runTimeLineAction(form, &TFrameTimeLine::ActionResetPlaybackLimit); });
    form.setCommand("shortCutReverseFrames", [&form] { runTimeLineAction(form, &TFrameTimeLine::ActionReverse); });
    form.setCommand("shortCutSelectAllFrames",
                    [&form] { runTimeLineAction(form, &TFrameTimeLine::ActionSelectAllFrames); });
    form.setCommand("shortCutSelectNoFrames",
                    [&form] { runTimeLineAction(form, &TFrameTimeLine::ActionSelectNone); });
}

} // namespace qv
