#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "appframe/apMenuModel.h"
#include "core/apGlobalDefinitions.h"
#include "core/apMath2d.h"
#include "core/apRectangle.h"
#include "events/apAppEventQueue.h"
#include "platform/apShiftState.h"

namespace qv {

class IDrawingAreaView;
class TCursorActionProcessor;
class TDrawingFramework;
class TPixelSelection;
class TProject;

// The kind of a cursor action; a processor that supports caAny receives every kind.
enum class TCursorAction { caAny, caMove, caStartDraw, caEndDraw };

// A number of the program's cursor strip, or one of the standard cursors.
using TCursor = int32_t;
inline constexpr TCursor crDefault = 0;
inline constexpr TCursor crNo = -18;

using TCursorActionProcessorList = std::vector<std::unique_ptr<TCursorActionProcessor>>;

// Base of every tool of the toolbox. The canvas's tool interoperator element
// drives the active tool with cursorStartDraw, cursorMove and cursorEndDraw in
// project coordinates; the tool runs each call through its chain of cursor
// action processors in the order they were added, and the last of them
// usually turns the actions into the hooks startDrawing, continueDrawing and
// endDrawing. Each tool sets its flags in its constructor.
class TCanvasTool {
public:
    enum class TWorkspaceRestriction { wsrReinitOnProjectSwitch };
    using TWorkspaceRestrictions = TEnumSet<TWorkspaceRestriction>;

    // Null: the process-wide drawing framework, looked up when it is needed.
    explicit TCanvasTool(TDrawingFramework* drawingFramework = nullptr);
    virtual ~TCanvasTool();
    TCanvasTool(const TCanvasTool&) = delete;
    TCanvasTool& operator=(const TCanvasTool&) = delete;

    // A held key may lend out the pipette or the layer mover, never while an
    // interaction runs.
    virtual bool allowsTemporaryPipette() const;
    virtual bool allowsTemporaryLayerMover() const;
    virtual bool respectLayerLock() const { return FRespectLayerLock; }
    // The views may scroll by themselves while the tool is used.
    virtual bool autoScroll() const;

    // The drawing hooks; the default processor calls them.
    virtual void startDrawing(const TFloatPoint& /*projectPos*/) {}
    virtual void continueDrawing(const TFloatPoint& /*projectPos*/) {}
    virtual void endDrawing(const TFloatPoint& /*projectPos*/) {}
    // Post-processes and records the change the tool made.
    virtual void postProcessAndStoreChanges() {}
    // Clears the interaction state: positions empty, area empty, no draw action.
    virtual void reset();
    // The tool becomes active or is armed again; false when it cannot be
    // used now (the tool manager then falls back to another tool).
    virtual bool prepare();
    // Cancels the running interaction; toolSwitch when the tool is left for
    // another one or all tooling is cancelled.
    virtual void stop(bool /*toolSwitch*/) {}
    // Completes a pending interaction.
    virtual void finish() {}
    // The tool's identity; tools without one answer tlUndefined.
    virtual TToolIdentifier getId() const { return TToolIdentifier::tlUndefined; }
    // The tool's translated usage hint.
    virtual std::string getHint() const { return {}; }
    // The default cursor, or the not-allowed one when the tool cannot work now.
    virtual TCursor getCursor() const;
    // A key went down or up while the tool is active; true when the tool
    // consumed it.
    virtual bool processKeyToggle(uint16_t& /*key*/, TShiftState /*extraKeys*/, bool /*down*/) {
        return false;
    }

    // The cursor protocol.
    virtual void cursorStartDraw(TCursorDrawAction drawAction, const TFloatPoint& projectPos);
    virtual void cursorEndDraw(const TFloatPoint& projectPos);
    virtual void cursorMove(const TFloatPoint& projectPos);
    virtual void cursorEnter(const TFloatPoint& /*projectPos*/) {}
    // Forgets the previous position and clears the position display.
    virtual void cursorLeave();
    // False without a current project, and for a locked, hidden or frameless
    // active layer when the tool respects that.
    virtual bool canApplyOperation() const;
    // Runs the last move again so that the tool redraws its preview.
    virtual void refreshOperation();
    // The tool claims the key combination for itself.
    virtual bool isShortCutUsed(TShortCut /*shortCut*/) const { return false; }

    // What the tool families tell of themselves: the draw tool base answers
    // isDrawTool and, from its pressure flag, supportsPressure; the
    // brush-drawing tool base answers isBrushDrawTool.
    virtual bool isDrawTool() const { return false; }
    virtual bool isBrushDrawTool() const { return false; }
    virtual bool supportsPressure() const { return false; }
    // The tools that a held key can lend out as the temporary tool (canvas
    // mover, layer mover, pipette): each makes itself the temporary tool when
    // the key is its temporary-activation shortcut.
    virtual void activateTemporaryOnKeyStroke(const TFloatPoint& /*position*/, uint16_t /*key*/) {}
    // Their temporary-activation shortcut; 0 for none.
    virtual TShortCut getTemporaryActivationShortCut() const { return 0; }
    // The main window hands out the hold-to-use keys whenever the shortcuts
    // change: the pipette, layer mover and canvas mover take their activation
    // key, the magnify tool its relative-zoom key. Other tools ignore them.
    virtual void setTemporaryActivationShortCut(TShortCut /*shortCut*/) {}
    virtual void setTemporaryRelativeActivationShortCut(TShortCut /*shortCut*/) {}
    // The layer mover becomes or stops being the temporary tool depending on
    // whether the position lies over floating pixels; true when it took over
    // or let go. Other tools answer false.
    virtual bool controlTemporaryOnFloatingPixels(const TFloatPoint& /*position*/) { return false; }
    // The selection mover becomes or stops being the temporary tool depending
    // on whether the position lies on a selected pixel; true when it became
    // the temporary tool. The selection tools ask it while the cursor hovers.
    virtual bool controlTemporaryMoveTool(TPixelSelection& /*pixelSelection*/,
                                          const TFloatPoint& /*position*/) {
        return false;
    }
    // The pipette reads the colour index and the alpha (-1: no alpha plane)
    // at a project pixel for the cursor-position display.
    virtual int32_t getColorIndexUnderCursor(TPoint /*discretePosition*/) const { return 0; }
    virtual int32_t getAlphaUnderCursor(TPoint /*discretePosition*/) const { return -1; }

    // Left draws with the foreground, right with the background, any other
    // button nothing.
    static TCursorDrawAction cursorButtonToDrawingAction(TExtendedMouseButton button);

    // Stores pos as the current position, then gives the action to every
    // processor of the list that supports it, in order. Each may correct pos
    // for the ones after it.
    void dispatchCursorAction(const TCursorActionProcessorList& processors, TCursorAction cursorAction,
                              TCursorDrawAction drawAction, TFloatPoint& pos);
    void dispatchCursorAction(TCursorAction cursorAction, TCursorDrawAction drawAction, TFloatPoint& pos) {
        dispatchCursorAction(FCursorActionProcessors, cursorAction, drawAction, pos);
    }
    // Appends a processor to the chain; the tool owns it.
    TCursorActionProcessor* addCursorActionProcessor(std::unique_ptr<TCursorActionProcessor> processor);
    const TCursorActionProcessorList& getCursorActionProcessors() const { return FCursorActionProcessors; }

    // The drawing framework's current project, or null.
    TProject* getActiveProject() const;
    TDrawingFramework* getDrawingFramework() const;
    // A foreground or background stroke runs.
    bool isDrawing() const;
    // The project's brush preview, shown with its handle at handlePos, or hidden.
    void showBrushPreview(const TFloatPoint& handlePos);
    void hideBrushPreview();
    void refreshCursorAndViews();
    void captureViewCursor();
    void releaseViewCursor();
    // The framework brings the views that follow the active one to the
    // area or position; the active view scrolls only by auto-scrolling.
    void ensureAreaVisible(const TRectangle& area);
    void ensurePositionVisible(const TFloatPoint& pos);
    IDrawingAreaView* getActiveDrawingArea() const;
    // The area a change of area really touches once pattern drawing, tile
    // mapping and stereo drawing have spread it; an empty area stays empty.
    TRectangle extendAreaForProjectModes(const TRectangle& area) const;

    TShortCut getShortCut() const { return FShortCut; }
    void setShortCut(TShortCut value) { FShortCut = value; }
    bool getActive() const { return FActive; }
    void setActive(bool value) { FActive = value; }
    TCursorDrawAction getActiveDrawAction() const { return FActiveDrawAction; }
    void setActiveDrawAction(TCursorDrawAction value) { FActiveDrawAction = value; }
    TCursorDrawAction getInitialDrawAction() const { return FInitialDrawAction; }
    void setInitialDrawAction(TCursorDrawAction value) { FInitialDrawAction = value; }
    const TRectangle& getModifiedArea() const { return FModifiedArea; }
    void setModifiedArea(const TRectangle& value) { FModifiedArea = value; }
    // Widens the modified area by area.
    void includeModifiedArea(const TRectangle& area) { FModifiedArea.include(area); }
    const TFloatPoint& getCurrentPosition() const { return FCurrentPosition; }
    const TFloatPoint& getPreviousPosition() const { return FPreviousPosition; }
    const TFloatPoint& getStrokeStartPosition() const { return FStrokeStartPosition; }
    void setStrokeStartPosition(const TFloatPoint& value) { FStrokeStartPosition = value; }
    const TFloatPoint& getStrokeEndPosition() const { return FStrokeEndPosition; }
    void setStrokeEndPosition(const TFloatPoint& value) { FStrokeEndPosition = value; }
    bool getStopOnOtherMouseButton() const { return FStopOnOtherMouseButton; }
    void setStopOnOtherMouseButton(bool value) { FStopOnOtherMouseButton = value; }
    bool getSupportsDoubleClick() const { return FSupportsDoubleClick; }
    void setSupportsDoubleClick(bool value) { FSupportsDoubleClick = value; }
    TWorkspaceRestrictions getWorkSpaceRestrictions() const { return FWorkSpaceRestrictions; }
    void setWorkSpaceRestrictions(TWorkspaceRestrictions value) { FWorkSpaceRestrictions = value; }
    bool getRespectLayerVisibility() const { return FRespectLayerVisibility; }
    void setRespectLayerVisibility(bool value) { FRespectLayerVisibility = value; }
    bool getRequiresLayerWithFrames() const { return FRequiresLayerWithFrames; }
    void setRequiresLayerWithFrames(bool value) { FRequiresLayerWithFrames = value; }
    // The tool's own auto-scroll flag; autoScroll() also asks the preferences.
    bool getAutoScroll() const { return FAutoScroll; }
    void setAutoScroll(bool value) { FAutoScroll = value; }

protected:
    bool FRespectLayerVisibility = false;
    bool FRequiresLayerWithFrames = false;
    bool FAutoScroll = false;
    // The drawing framework passes double clicks as cursorStartDraw(cdaDoubleClick).
    bool FSupportsDoubleClick = false;
    // Pressing the other mouse button during a stroke cancels the stroke.
    bool FStopOnOtherMouseButton = true;
    TWorkspaceRestrictions FWorkSpaceRestrictions;
    // Set by the tool manager.
    TShortCut FShortCut = 0;
    bool FActive = false;
    // The running action; cdaNone between strokes.
    TCursorDrawAction FActiveDrawAction = TCursorDrawAction::cdaNone;
    // The action the current interaction began with; kept after the stroke
    // ends until reset.
    TCursorDrawAction FInitialDrawAction = TCursorDrawAction::cdaNone;
    TDrawingFramework* FDrawingFramework = nullptr;
    TRectangle FModifiedArea;
    TFloatPoint FCurrentPosition = TFloatPoint::asEmpty();
    TFloatPoint FPreviousPosition = TFloatPoint::asEmpty();
    TFloatPoint FStrokeStartPosition = TFloatPoint::asEmpty();
    TFloatPoint FStrokeEndPosition = TFloatPoint::asEmpty();
    TCursorActionProcessorList FCursorActionProcessors;
    bool FAllowsTemporaryPipette = false;
    bool FAllowsTemporaryLayerMover = false;
    bool FRespectLayerLock = false;
};

} // namespace qv
