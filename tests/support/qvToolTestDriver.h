#pragma once

// Plays cursor and key input into the active tool the way the canvas does:
// through the process-wide drawing framework into the current project's
// canvas element stack, whose tool interoperator hands it to the tool in use.
// The key-state tracker holds the same keys and mouse buttons meanwhile, so
// that what a tool asks of the input utilities matches what it was sent.
//
// The driver makes the process-wide services the input passes through and
// frees them again: the application event queue, the project's canvas parts,
// a current project, the current brush (unless one exists), the drawing
// framework with this driver's view as its work view, the tool manager and
// an installed key-state tracker.
//
// Positions are project positions. The view shows the project at scale 10,
// so tenths of a pixel reach the tool exactly; positions up to 5 pixels
// outside the project are still over the canvas.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "canvas/apCanvasProjectParts.h"
#include "canvas/apDrawingFramework.h"
#include "core/apBooleanMap.h"
#include "core/apGlobalDefinitions.h"
#include "core/apMath2d.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "document/selection/apPixelSelection.h"
#include "events/apAppEventQueue.h"
#include "platform/apKeyState.h"
#include "platform/apShiftState.h"
#include "support/qvTestDrawingAreaView.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apCanvasTool.h"
#include "tools/framework/apToolManager.h"

namespace qvtest {

// The work view of the driver: like the canvas, a mouse refresh sends the
// mouse position again as a move.
class TToolTestDriverView : public TTestDrawingAreaView {
public:
    std::function<void(const qv::TFloatPoint&)> onRefresh;
    // Receives every render request after it is recorded, so that a test
    // or benchmark can compose it as the canvas does.
    std::function<void(const qv::TRectangleList& pixelAreas, const qv::TRectangleList& overlayAreas,
                       int32_t frameIndex)>
        onRender;
    void mouseRefresh() override {
        TTestDrawingAreaView::mouseRefresh();
        if (onRefresh && !mouseProjectPos.isEmpty()) onRefresh(mouseProjectPos);
    }
    void renderCanvas(const qv::TRectangleList& pixelAreas, const qv::TRectangleList& overlayAreas,
                      int32_t frameIndex) override {
        TTestDrawingAreaView::renderCanvas(pixelAreas, overlayAreas, frameIndex);
        if (onRender) onRender(pixelAreas, overlayAreas, frameIndex);
    }
};

class TToolTestDriver {
public:
    static constexpr float kScale = 10.0f;

    explicit TToolTestDriver(int32_t projectWidth = 64, int32_t projectHeight = 64) {
        FSavedFactories = qv::getProjectPartFactories();
        qv::installKeyStateTracker(&FKeys);
        qv::createAppEventQueue();
        qv::registerCanvasProjectParts();
        if (qv::getCurrentBrush() == nullptr) {
            qv::createCurrentBrush();
            FOwnsBrush = true;
        }
        FProject = std::make_unique<qv::TProject>();
        qv::TProjectLayerStack& layers = FProject->getLayerStack();
        layers.setDimensions(layers.getEnabledPlanes(), projectWidth, projectHeight, layers.getFrameCount());
        // The project's own per-pixel maps follow its size, as a project resize makes them.
        FProject->getModificationMap().resize(projectWidth, projectHeight, false);
        FProject->getPixelSelection().resize(qv::TPoint{projectWidth, projectHeight});
        qv::setCurrentProject(FProject.get());

        FView.scale = kScale;
        FView.viewPortProject = qv::TRectangle::fromValues(0, 0, projectWidth, projectHeight);
        FView.viewPortCanvas = qv::TRectangle::fromValues(50, 50, int32_t(projectWidth * kScale),
                                                          int32_t(projectHeight * kScale));
        FView.canvasArea = qv::TRectangle::fromValues(0, 0, FView.viewPortCanvas.width + 100,
                                                      FView.viewPortCanvas.height + 100);
        FView.visibleCanvasArea = FView.canvasArea;

        FView.onRefresh = [this](const qv::TFloatPoint& pos) { move(pos); };
        qv::createDrawingFramework();
        qv::getDrawingFramework()->magnifyFrame = &FView;
        qv::getDrawingFramework()->setActiveDrawingArea(&FView);
        qv::createToolManager();
    }

    ~TToolTestDriver() {
        qv::freeToolManager();
        if (qv::TDrawingFramework* framework = qv::getDrawingFramework()) {
            framework->setActiveDrawingArea(nullptr);
            framework->magnifyFrame = nullptr;
        }
        qv::freeDrawingFramework();
        qv::setCurrentProject(nullptr);
        FProject.reset();
        if (FOwnsBrush) qv::freeCurrentBrush();
        qv::freeAppEventQueue();
        qv::setProjectPartFactories(FSavedFactories);
        qv::installKeyStateTracker(nullptr);
    }

    TToolTestDriver(const TToolTestDriver&) = delete;
    TToolTestDriver& operator=(const TToolTestDriver&) = delete;

    qv::TProject& project() { return *FProject; }
    qv::TDrawingFramework& framework() { return *qv::getDrawingFramework(); }
    qv::TToolManager& toolManager() { return *qv::getToolManager(); }
    TToolTestDriverView& view() { return FView; }
    qv::TKeyStateTracker& keys() { return FKeys; }
    // The tool that cursor input reaches (the temporary one while it is set).
    qv::TCanvasTool* toolInUse() { return toolManager().getActiveTool(false); }

    // Hands a tool to the tool manager, which owns it from then on.
    template <class TTool> TTool& addTool(std::unique_ptr<TTool> tool) {
        TTool& result = *tool;
        toolManager().addTool(std::move(tool));
        return result;
    }
    // Selects the tool as the toolbox does.
    void select(qv::TToolIdentifier id) { toolManager().setActiveTool(id); }

    // The canvas pixel the canvas reports for a project position.
    qv::TPoint canvasPosition(const qv::TFloatPoint& pos) const {
        return qv::TCanvasCoordinateCalculator::build(FView).projectToCanvas(pos, true);
    }

    // Modifiers held in the tracker and the held buttons, as input events carry them.
    qv::TShiftState shiftState() const {
        qv::TShiftState state;
        if (FKeys.isKeyDown(qv::vk::Shift)) state.include(qv::TShiftStateItem::ssShift);
        if (FKeys.isKeyDown(qv::vk::Control)) state.include(qv::TShiftStateItem::ssCtrl);
        if (FKeys.isKeyDown(qv::vk::Menu)) state.include(qv::TShiftStateItem::ssAlt);
        if (FKeys.isKeyDown(qv::vk::LButton)) state.include(qv::TShiftStateItem::ssLeft);
        if (FKeys.isKeyDown(qv::vk::RButton)) state.include(qv::TShiftStateItem::ssRight);
        if (FKeys.isKeyDown(qv::vk::MButton)) state.include(qv::TShiftStateItem::ssMiddle);
        return state;
    }

    // Cursor input.
    void move(const qv::TFloatPoint& pos) {
        FView.mouseProjectPos = pos;
        framework().cursorMove(shiftState(), pos, canvasPosition(pos));
    }
    void press(const qv::TFloatPoint& pos,
               qv::TExtendedMouseButton button = qv::TExtendedMouseButton::embLeft) {
        FView.mouseProjectPos = pos;
        if (buttonKey(button) != 0) FKeys.setKeyDown(buttonKey(button), true);
        framework().cursorDown(button, shiftState(), pos, canvasPosition(pos));
    }
    void release(const qv::TFloatPoint& pos,
                 qv::TExtendedMouseButton button = qv::TExtendedMouseButton::embLeft) {
        FView.mouseProjectPos = pos;
        if (buttonKey(button) != 0) FKeys.setKeyDown(buttonKey(button), false);
        framework().cursorUp(button, shiftState(), pos, canvasPosition(pos));
    }
    void click(const qv::TFloatPoint& pos,
               qv::TExtendedMouseButton button = qv::TExtendedMouseButton::embLeft) {
        press(pos, button);
        release(pos, button);
    }
    // A press at the first position, moves through the others, the release at the last.
    void drag(const std::vector<qv::TFloatPoint>& path,
              qv::TExtendedMouseButton button = qv::TExtendedMouseButton::embLeft) {
        if (path.empty()) return;
        press(path.front(), button);
        for (size_t i = 1; i < path.size(); ++i)
            move(path[i]);
        release(path.back(), button);
    }
    // The whole of a left double click: a click, then the second press that
    // arrives as a double click, and its release.
    void doubleClick(const qv::TFloatPoint& pos) {
        click(pos);
        FKeys.setKeyDown(qv::vk::LButton, true);
        framework().cursorDoubleCick(pos, canvasPosition(pos));
        release(pos);
    }
    void enter(const qv::TFloatPoint& pos) {
        FView.mouseProjectPos = pos;
        framework().cursorEnter();
    }
    void leave() {
        FView.mouseProjectPos = qv::TFloatPoint::asEmpty();
        framework().cursorLeave();
    }

    // Keys by virtual-key code (qv::vk). Shift, Control and Menu (Alt)
    // become part of the shift state of later input. True when the canvas
    // consumed the key.
    bool keyDown(uint8_t key) {
        FKeys.setKeyDown(key, true);
        uint16_t code = key;
        framework().keyDown(code, shiftState());
        return code == 0;
    }
    bool keyUp(uint8_t key) {
        FKeys.setKeyDown(key, false);
        uint16_t code = key;
        framework().KeyUp(code, shiftState());
        return code == 0;
    }
    void tap(uint8_t key) {
        keyDown(key);
        keyUp(key);
    }

    static uint8_t buttonKey(qv::TExtendedMouseButton button) {
        switch (button) {
        case qv::TExtendedMouseButton::embLeft:
            return qv::vk::LButton;
        case qv::TExtendedMouseButton::embRight:
            return qv::vk::RButton;
        case qv::TExtendedMouseButton::embMiddle:
            return qv::vk::MButton;
        case qv::TExtendedMouseButton::embExtra1:
            return qv::vk::XButton1;
        case qv::TExtendedMouseButton::embExtra2:
            return qv::vk::XButton2;
        default:
            return 0;
        }
    }

private:
    qv::TProjectPartFactories FSavedFactories;
    qv::TKeyStateTracker FKeys;
    bool FOwnsBrush = false;
    std::unique_ptr<qv::TProject> FProject;
    TToolTestDriverView FView;
};

} // namespace qvtest
