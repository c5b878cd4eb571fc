#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "appframe/apMenuModel.h"
#include "core/apGlobalDefinitions.h"
#include "core/apMath2d.h"
#include "core/apRectangle.h"
#include "core/suRectangleList.h"
#include "events/apAppEventQueue.h"
#include "platform/apShiftState.h"
#include "tilemap/tmTileMapUpdateMode.h"

namespace qv {

class ICanvasViewInformation;
class IDrawingAreaView;
class IDrawingFrameworkHost;
class IDrawingFrameworkPenInput;
class IDrawingFrameworkProjectParts;
class TCanvasElementStack;
class TCanvasTool;
class TDrawingFramework;
class TProject;
class TProjectLayerStack;

// The process-wide go-between of the canvas views, the current project's
// canvas element stack and the tool manager. It routes cursor, button, key
// and pen input, turns the middle and extra mouse buttons into what the
// preferences say, and repaints the views from the project areas that
// changes queue with includeForViewUpdate (processPendingViewUpdates).
//
// The project is always the current project. Views are not owned: a window
// sets magnifyFrame, animationFrame and the active drawing area and clears
// them before its view goes.
class TDrawingFramework {
public:
    TDrawingFramework();
    ~TDrawingFramework();
    TDrawingFramework(const TDrawingFramework&) = delete;
    TDrawingFramework& operator=(const TDrawingFramework&) = delete;

    // The services above the framework (see apDrawingFrameworkServices.h);
    // null means none. Not owned.
    void setHost(IDrawingFrameworkHost* host) { FHost = host; }
    void setPenInput(IDrawingFrameworkPenInput* penInput) { FPenInput = penInput; }
    void setProjectParts(IDrawingFrameworkProjectParts* parts) { FProjectParts = parts; }
    IDrawingFrameworkProjectParts* getProjectParts() const { return FProjectParts; }

    // Stops the active tool; the main window calls it when it closes.
    void tearDown();

    TProject* getProject() const;
    // The active drawing area, else magnifyFrame.
    IDrawingAreaView* getActiveDrawingArea() const;
    void setActiveDrawingArea(IDrawingAreaView* area);
    // The active tool's draw action; cdaNone without a tool.
    TCursorDrawAction getCurrentDrawAction() const;

    // Input of the views.
    void cursorMove(TShiftState extraKeys, const TFloatPoint& projectPos, TPoint canvasPos);
    void cursorDown(TExtendedMouseButton button, TShiftState extraKeys, const TFloatPoint& projectPos,
                    TPoint canvasPos);
    void cursorUp(TExtendedMouseButton button, TShiftState extraKeys, const TFloatPoint& projectPos,
                  TPoint canvasPos);
    void cursorDoubleCick(const TFloatPoint& projectPos, TPoint canvasPos);
    void cursorEnter();
    void cursorLeave();
    // key becomes 0 when it was consumed.
    void keyDown(uint16_t& key, TShiftState extraKeys);
    void KeyUp(uint16_t& key, TShiftState extraKeys);
    // The canvas needs the shortcut; the main window then does not take it as a menu shortcut.
    bool isShortCutUsed(TShortCut shortCut) const;

    // The button the element stack sees for a pressed button.
    TExtendedMouseButton prepareMouseButtonBehavior(TExtendedMouseButton button, TShiftState extraKeys);
    // Releases the key stroke the button holds, if any.
    void finalizeMouseButtonBehavior(TExtendedMouseButton button);

    // Pen pressure from the tablet; reset re-applies the pressure settings.
    void processPenPressure(double pressure, bool reset);

    // vumAll: the area's pixels and overlays; vumOverlaysOnly: its overlays.
    void includeForViewUpdate(TViewUpdateMode mode, const TRectangle& area);
    // Repaints the views from the pending areas, work view first, and empties them.
    void processPendingViewUpdates();
    // Repaints at once, bypassing the pending areas.
    void updateViews(TViewUpdateMode mode);
    void updateViews(TViewUpdateMode mode, const TRectangle& area);
    // The bounding rectangle of what both views show; empty when none.
    TRectangle getOverallProjectViewsArea() const;
    // Makes the other view follow the active one.
    void repositionViews(const TRectangle& areaToEnsure, bool forceCenter);
    void repositionViews(const TFloatPoint& projectPositionToMakeVisible, bool forceCenter);
    TFloatPoint getMouseProjectPos() const;
    void cursorRefresh(bool allowMidOperation);
    void rearrangeDrawingAreas();

    bool isTileModificationToolInUse() const;
    bool isTilePlacementToolInUse() const;
    void processAnimPaintingFrameSwitch();
    // Called on every key release; changes nothing.
    void applyPaintModeRollback() {}

    // Recorded stereo offset deltas of the stereo tools.
    void applyLatestOffsetToStereoDrawingShiftValue(int32_t index);
    void removeFirstStereoDrawingShiftValue();
    void resetStereoDrawingShiftValues();
    const std::vector<int32_t>& getStereoDrawingShiftValues() const { return FStereoDrawingShiftValues; }

    TShortCut getLockPressureShortCut() const { return FLockPressureShortCut; }
    void setLockPressureShortCut(TShortCut value) { FLockPressureShortCut = value; }
    TPaintMode getPaintMode() const { return FPaintMode; }
    void setPaintMode(TPaintMode value) { FPaintMode = value; }
    TShortCut getMouseButtonBehaviorShortCut() const { return FMouseButtonBehaviorShortCut; }
    TShortCut getLeftToRightMouseButtonShortCut() const { return FLeftToRightMouseButtonShortCut; }
    void setLeftToRightMouseButtonShortCut(TShortCut value) { FLeftToRightMouseButtonShortCut = value; }
    TShortCut getActiveShortCut() const { return FActiveShortCut; }
    void setActiveShortCut(TShortCut value) { FActiveShortCut = value; }
    const TFloatPoint& getLatestProjectPos() const { return FLatestProjectPos; }
    double getLatestProcessedPressure() const { return FLatestProcessedPressure; }
    bool getSkipPendingMouseClick() const { return skipPendingMouseClick; }
    const TRectangleList& getPendingPixelRenderArea() const { return FPendingPixelRenderArea; }
    const TRectangleList& getPendingOverlayRenderArea() const { return FPendingOverlayRenderArea; }

    // Marks the brush preview as changed and repaints; the handler runs it for
    // the brush events.
    void processBrushChange();

    // The work window's drawing area (the full-screen window's while it is shown).
    IDrawingAreaView* magnifyFrame = nullptr;
    // The preview window's drawing area while it is shown.
    IDrawingAreaView* animationFrame = nullptr;
    // While set no view is repainted; pending areas are still consumed.
    bool ignoreViewUpdates = false;
    TPoint latestBrushPickPlacePosition;
    TFloatPoint latestProjectCursorUpPosition;

private:
    TCanvasTool* activeTool() const;
    TCanvasElementStack* elementStack(TProject& project) const;
    TProjectLayerStack* layerStack(TProject& project) const;
    bool hasBrush() const;
    bool isClosing() const;
    bool isTabletPresent() const;
    ICanvasViewInformation* activeView() const;
    void enterCanvasElements();
    void leaveCanvasElements();
    void controlTemporaryLayerMover(const TFloatPoint& projectPos);
    bool processFloatingSelectionKey(TProject& project, uint16_t& key, TShiftState extraKeys);
    bool isFloatingObjectShortCut(TShortCut shortCut) const;
    bool activeToolSupportsPressure() const;
    void processLockPressureShortCut(TShortCut shortCut, bool down);
    void moveView(double deltaX, double deltaY);
    void renderView(IDrawingAreaView& view, TCanvasElementStack* stack, const TRectangleList& pixelAreas,
                    const TRectangleList& overlayAreas);
    void sendUiUpdate(TUiUpdateElementsSet elements);
    bool isTileToolInUse(TTileMapUpdateMode mode) const;

    IDrawingFrameworkHost* FHost = nullptr;
    IDrawingFrameworkPenInput* FPenInput = nullptr;
    IDrawingFrameworkProjectParts* FProjectParts = nullptr;
    TAppEventHandler* FEventHandler = nullptr;

    IDrawingAreaView* FActiveDrawingArea = nullptr;
    TShortCut FActiveShortCut = 0;
    bool skipPendingMouseClick = false;
    TShortCut FLockPressureShortCut = 0;
    double FLatestProcessedPressure = -1.0;
    TShortCut FMouseButtonBehaviorShortCut = 0;
    TExtendedMouseButton FMouseButtonBehaviorShortCutButton = TExtendedMouseButton::embNone;
    TShortCut FLeftToRightMouseButtonShortCut = 0;
    TRectangleList FPendingPixelRenderArea;
    TRectangleList FPendingOverlayRenderArea;
    TPaintMode FPaintMode = TPaintMode::PMPaint;
    std::vector<int32_t> FStereoDrawingShiftValues;
    TFloatPoint FLatestProjectPos;
    bool FControllingTemporaryLayerMover = false;
    // Buttons whose press reached no element; their release is not passed on.
    uint32_t FSuppressedReleases = 0;
};

// The framework's listener on the application event queue: canvas repaints
// for UI updates and render events, pen pressure, and the brush preview.
class TDrawingFrameworkAppEventHandler : public TAppEventHandler {
public:
    explicit TDrawingFrameworkAppEventHandler(TDrawingFramework* drawingFramework)
        : FDrawingFramework(drawingFramework) {}
    bool canProcess(const TAppEvent& event) override;
    void process(TAppEvent& event) override;

    // A brush modification, redefinition or active-frame change: the
    // events after which the brush preview is drawn again.
    static bool isBrushEvent(const TAppEvent& event);

private:
    TDrawingFramework* FDrawingFramework;
};

// The process-wide framework takes its pen input from the pen back end, the
// key state and the pen-pressure translator, and the parts of the current
// project from the project itself.
void createDrawingFramework();
void freeDrawingFramework();
// The process-wide framework; null outside createDrawingFramework .. freeDrawingFramework.
TDrawingFramework* getDrawingFramework();

} // namespace qv
