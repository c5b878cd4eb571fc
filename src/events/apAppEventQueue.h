#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "core/apMath2d.h"
#include "core/apRectangle.h"
#include "pixeldata/apFrameContainer.h"
#include "platform/apMsgDlgTypes.h"
#include "platform/apPlatformTypes.h"

namespace qv {

class TProject;

// A set of the values of an enumeration with at most 64 values; bit n stands
// for the value with ordinal n.
template <class E> class TEnumSet {
public:
    constexpr TEnumSet() = default;
    constexpr TEnumSet(std::initializer_list<E> values) {
        for (E value : values)
            FBits |= bit(value);
    }
    static constexpr TEnumSet fromBits(uint64_t bits) {
        TEnumSet set;
        set.FBits = bits;
        return set;
    }

    constexpr uint64_t bits() const { return FBits; }
    constexpr bool contains(E value) const { return (FBits & bit(value)) != 0; }
    constexpr bool isEmpty() const { return FBits == 0; }
    constexpr void include(E value) { FBits |= bit(value); }
    constexpr void exclude(E value) { FBits &= ~bit(value); }
    // Every value of this set is in other.
    constexpr bool isSubsetOf(TEnumSet other) const { return (FBits & ~other.FBits) == 0; }

    friend constexpr TEnumSet operator+(TEnumSet a, TEnumSet b) { return fromBits(a.FBits | b.FBits); }
    friend constexpr TEnumSet operator-(TEnumSet a, TEnumSet b) { return fromBits(a.FBits & ~b.FBits); }
    friend constexpr TEnumSet operator*(TEnumSet a, TEnumSet b) { return fromBits(a.FBits & b.FBits); }
    friend constexpr bool operator==(TEnumSet, TEnumSet) = default;

private:
    static constexpr uint64_t bit(E value) { return uint64_t(1) << unsigned(value); }
    uint64_t FBits = 0;
};

// Base of the application events that carry model changes to the windows.
class TAppEvent {
public:
    TAppEvent() = default;
    explicit TAppEvent(const void* sender) : FSender(sender) {}
    virtual ~TAppEvent() = default;

    // Asked of a newly queued event for every queued one; true drops the queued one.
    virtual bool canDismiss(const TAppEvent& /*other*/) const { return false; }

    // The object that sent the event, or null; handlers use it to skip
    // updates they sent themselves.
    const void* getSender() const { return FSender; }

private:
    const void* FSender = nullptr;
};

// Base of the receivers of application events.
class TAppEventHandler {
public:
    virtual ~TAppEventHandler() = default;
    virtual bool canProcess(const TAppEvent& event) = 0;
    virtual void process(TAppEvent& event) = 0;
};

// A handler made of two callbacks, for objects that cannot derive from the
// handler base. Without the first callback it accepts nothing.
class TEmbeddedAppEventHandler : public TAppEventHandler {
public:
    using TCanProcess = std::function<bool(const TAppEvent&)>;
    using TProcess = std::function<void(TAppEvent&)>;

    TEmbeddedAppEventHandler() = default;
    TEmbeddedAppEventHandler(TCanProcess canProcess, TProcess process)
        : onEmbeddedAppEventCanProcess(std::move(canProcess)), onEmbeddedAppEventProcess(std::move(process)) {
    }

    bool canProcess(const TAppEvent& event) override {
        return onEmbeddedAppEventCanProcess ? onEmbeddedAppEventCanProcess(event) : false;
    }
    void process(TAppEvent& event) override {
        if (onEmbeddedAppEventProcess) onEmbeddedAppEventProcess(event);
    }

    TCanProcess onEmbeddedAppEventCanProcess;
    TProcess onEmbeddedAppEventProcess;
};

// The process-wide hub of application events. An event is either processed
// at once by every handler that accepts it, in registration order, or
// queued; a queued event may be dropped by a newer one that makes it
// redundant, and the main window drains the queue from a timer.
//
// Re-entrance: handlers may process further events, add and remove handlers
// and queue events while an event is dispatched.
// - A handler removed during a dispatch is taken out of the walk at once (it
//   is asked no more) but freed only when the outermost dispatch has ended,
//   so no other handler is skipped and none is freed while it runs.
// - An event queued during a drain dismisses only queued events that the
//   drain has not reached yet; those it passed or is dispatching are kept
//   until the drain frees the whole queue. The new event is dispatched by
//   the running drain.
// - A drain started while one runs returns at once.
class TAppEventQueue {
public:
    TAppEventQueue() = default;
    ~TAppEventQueue();
    TAppEventQueue(const TAppEventQueue&) = delete;
    TAppEventQueue& operator=(const TAppEventQueue&) = delete;

    // Appends the handler; the queue owns it from then on.
    void addHandler(std::unique_ptr<TAppEventHandler> handler);
    // Takes the handler out of the list and frees it; a handler the queue
    // does not hold is left alone.
    void removeHandler(TAppEventHandler* handler);
    // Removes and frees every handler.
    void removeHandlers();
    int32_t getHandlerCount() const;

    // Every handler that can process the event gets it, in registration
    // order; a handler added meanwhile is asked in the same dispatch. With
    // free set the event is freed afterwards (also when a handler raises).
    void process(TAppEvent* event, bool free);
    void process(std::unique_ptr<TAppEvent> event);

    // Drops the queued events that the new one dismisses, then appends it.
    void enqueue(std::unique_ptr<TAppEvent> event);
    // Dispatches every queued event, oldest first, then empties the queue
    // (also when a handler raises).
    void processQueuedEvents();
    int32_t queuedEventCount() const { return int32_t(FQueue.size()); }
    bool isProcessingQueuedEvents() const { return FQueuedEventsInProgress; }

private:
    // Ends a dispatch; the outermost one frees the handlers removed meanwhile.
    void endDispatch();

    std::vector<std::unique_ptr<TAppEvent>> FQueue;
    // Removed slots stay null while a dispatch runs, so that positions keep.
    std::vector<std::unique_ptr<TAppEventHandler>> FHandlers;
    std::vector<std::unique_ptr<TAppEventHandler>> FRemovedHandlers;
    int32_t FDispatchDepth = 0;
    bool FQueuedEventsInProgress = false;
    // The queue position the running drain dispatches; -1 outside a drain.
    int64_t FDrainPosition = -1;
};

void createAppEventQueue();
void freeAppEventQueue();
// The process-wide queue; null before createAppEventQueue.
TAppEventQueue* getAppEventQueue();
// Dispatches an event at once through the process-wide queue; dropped when
// there is no queue.
void processAppEventNow(std::unique_ptr<TAppEvent> event);

// ---------------------------------------------------------------------------
// UI update event

// The parts of the user interface an update event asks to refresh.
enum class TUiUpdateElements {
    ueAllProjectElements,
    ueActiveFramePixelDisplay,
    ueCanvasOverlaysChanged,
    ueForegroundColorSelector,
    ueBackgroundColorSelector,
    ueDimensions,
    ueAnimationSettings,
    ueOpacitySelector,
    ueQuickSigns,
    ueTileMappingEditOptions,
    uePixelSelectionChanged,
    ueEnablePixelSelectionDisplay,
    ueLayers,
    ueLayersNoFocus,
    ueLayerSelection,
    uePlaneEditModeChanged,
    ueBrushAttributes,
    ueBeforePaintModeSettingUpdate,
    uePaintModeSettingUpdate,
    ueDrawingTransparencyUpdate,
    ueColorPalettes,
    ueProjectAttributes,
    ueBrushContainer,
    ueTileLibrary,
    ueContinuousPaintingToolSettings,
    ueMagnifyToolSettings,
    ueSelectionToolSettings,
    ueBrushPickupSettings,
    ueMoveLayerToolSettings,
    ueSprayToolSettings,
    ueFilledShapeToolSettings,
    ueFillSettings,
    ueLineSettings,
    uePenPressureSettings,
    ueSymmetrySettings,
    ueSnapGridSettings,
    ueSnapGridStateChanged,
    ueDottedPaintingToolSettings,
    ueRecentFilesChanged,
    uePatternDrawingModeChanged
};

using TUiUpdateElementsSet = TEnumSet<TUiUpdateElements>;

// After a change of the active frame, and frames moved or rotated by undo or redo.
inline constexpr TUiUpdateElementsSet frameChangeUiUpdateElements{
    TUiUpdateElements::ueActiveFramePixelDisplay, TUiUpdateElements::ueAnimationSettings,
    TUiUpdateElements::ueColorPalettes};
// After frames were added, deleted or resized.
inline constexpr TUiUpdateElementsSet frameStructureUiUpdateElements{
    TUiUpdateElements::ueActiveFramePixelDisplay,
    TUiUpdateElements::ueDimensions,
    TUiUpdateElements::ueAnimationSettings,
    TUiUpdateElements::uePixelSelectionChanged,
    TUiUpdateElements::ueColorPalettes,
    TUiUpdateElements::ueProjectAttributes,
    TUiUpdateElements::ueTileLibrary};
// After a palette was loaded, generated or compacted.
inline constexpr TUiUpdateElementsSet paletteUiUpdateElements{
    TUiUpdateElements::ueActiveFramePixelDisplay, TUiUpdateElements::ueForegroundColorSelector,
    TUiUpdateElements::ueBackgroundColorSelector, TUiUpdateElements::ueColorPalettes,
    TUiUpdateElements::ueTileLibrary};
// After layer commands and layer operations.
inline constexpr TUiUpdateElementsSet layerUiUpdateElements{
    TUiUpdateElements::ueActiveFramePixelDisplay, TUiUpdateElements::ueForegroundColorSelector,
    TUiUpdateElements::ueBackgroundColorSelector, TUiUpdateElements::ueLayers,
    TUiUpdateElements::ueLayerSelection,          TUiUpdateElements::ueColorPalettes};
// After switching projects and other changes of everything shown.
inline constexpr TUiUpdateElementsSet fullUiUpdateElements{TUiUpdateElements::ueActiveFramePixelDisplay,
                                                           TUiUpdateElements::ueForegroundColorSelector,
                                                           TUiUpdateElements::ueBackgroundColorSelector,
                                                           TUiUpdateElements::ueDimensions,
                                                           TUiUpdateElements::ueAnimationSettings,
                                                           TUiUpdateElements::ueOpacitySelector,
                                                           TUiUpdateElements::ueQuickSigns,
                                                           TUiUpdateElements::uePixelSelectionChanged,
                                                           TUiUpdateElements::ueLayers,
                                                           TUiUpdateElements::uePlaneEditModeChanged,
                                                           TUiUpdateElements::ueColorPalettes,
                                                           TUiUpdateElements::ueProjectAttributes,
                                                           TUiUpdateElements::ueBrushContainer,
                                                           TUiUpdateElements::ueTileLibrary};

// Asks the windows to refresh a set of UI parts.
class TUiUpdateEvent : public TAppEvent {
public:
    explicit TUiUpdateEvent(TUiUpdateElementsSet elements) : FElements(elements) {}
    TUiUpdateEvent(const void* sender, TUiUpdateElementsSet elements)
        : TAppEvent(sender), FElements(elements) {}

    TUiUpdateElementsSet getElements() const { return FElements; }
    // A queued update whose elements are all in this one is redundant.
    bool canDismiss(const TAppEvent& other) const override;

private:
    TUiUpdateElementsSet FElements;
};

// ---------------------------------------------------------------------------
// Canvas render event

// Asks for an area of the current project's canvas to be drawn again at once.
class TRenderCanvasEvent : public TAppEvent {
public:
    explicit TRenderCanvasEvent(const TRectangle& area) : FArea(area) {}

    const TRectangle& getArea() const { return FArea; }
    // A queued render of an area inside this one is redundant.
    bool canDismiss(const TAppEvent& other) const override;

private:
    TRectangle FArea;
};

// Asks the canvas to show the cursor that fits the project as it is now (after
// an undo or redo changed what lies under it).
class TCursorRefreshEvent : public TAppEvent {};

// ---------------------------------------------------------------------------
// Project event

enum class TProjectEventElements {
    peProjectChanging,
    peProjectChanged,
    peSymmetryCenterPicked,
    peProjectSettingsChanged,
    peBeforeActiveFrameChange,
    peActiveFrameChanged,
    peBeforeActiveLayerChange,
    peActiveLayerChanged,
    peUnsavedChangesStateChanged,
    peProjectFileNamingChanged,
    peFloatingSelectionStateChanged
};

using TProjectEventElementsSet = TEnumSet<TProjectEventElements>;

// Something about a project changed. Always processed at once, never queued.
class TProjectEvent : public TAppEvent {
public:
    TProjectEvent(TProjectEventElementsSet elements, TProject* project)
        : FElements(elements), FProject(project) {}

    TProjectEventElementsSet getElements() const { return FElements; }
    TProject* getProject() const { return FProject; }
    bool hasProject() const { return FProject != nullptr; }

private:
    TProjectEventElementsSet FElements;
    TProject* FProject;
};

// ---------------------------------------------------------------------------
// Frame modification event

// Pixels of frames changed: the planes with one modified area each, and the
// frames they belong to.
class TFrameModificationEvent : public TAppEvent {
public:
    enum class TCoverage { coDefinedFrame, coAllFramesOfLayer, coAllFramesOfAllLayers };

    // No layer, frame -1, no planes.
    explicit TFrameModificationEvent(TProject* project);
    // The creators read the project, so they are defined beside it
    // (document/project/prFrameModificationEvents.cpp).
    // The whole frame of the layer, in the colour plane and, with alpha on, the alpha plane.
    static std::unique_ptr<TFrameModificationEvent>
    createForFrame(TProject* project, const std::string& layerId, int32_t frameIndex);
    // The active frame of the active layer; asks for the active-frame backup
    // to be brought up to date.
    static std::unique_ptr<TFrameModificationEvent> createForActiveFrame(TProject* project);
    static std::unique_ptr<TFrameModificationEvent> createForActiveFrame(TProject* project,
                                                                         const TRectangle& area);
    // Every frame of the active layer.
    static std::unique_ptr<TFrameModificationEvent> createForActiveLayer(TProject* project);
    static std::unique_ptr<TFrameModificationEvent> createForActiveLayer(TProject* project,
                                                                         const TRectangle& area);
    // Every frame of every layer.
    static std::unique_ptr<TFrameModificationEvent> createForAllFrames(TProject* project);

    // Adds the plane and sets its area, replacing an earlier one.
    void addPixelModifiedArea(TFrameContainerType plane, const TRectangle& area);
    // Empty until set.
    TRectangle getPixelModifiedArea(TFrameContainerType plane) const;

    TProject* getProject() const { return FProject; }
    TPlaneTypeSet getPixelModifiedPlanes() const { return FPixelModifiedPlanes; }
    int32_t getFrameIndex() const { return FFrameIndex; }
    const std::string& getLayerId() const { return FLayerId; }
    TCoverage getCoverage() const { return FCoverage; }
    bool getProcessActiveFrameBackup() const { return FProcessActiveFrameBackup; }
    void setProcessActiveFrameBackup(bool value) { FProcessActiveFrameBackup = value; }

private:
    // The colour plane and, with alpha on, the alpha plane, each with area.
    void addEnabledPlanes(const TRectangle& area);

    TProject* FProject;
    TPlaneTypeSet FPixelModifiedPlanes;
    TRectangle FModifiedAreas[2];
    int32_t FFrameIndex = -1;
    std::string FLayerId;
    TCoverage FCoverage = TCoverage::coDefinedFrame;
    bool FProcessActiveFrameBackup = false;
};

// ---------------------------------------------------------------------------
// Message box request

// Asks the user interface to show a message box for code that has no
// window. Senders process it with free false and read the result.
class TMessagePopupEvent : public TAppEvent {
public:
    TMessagePopupEvent(std::string text, TMsgDlgType msgDlgType, TMsgDlgButtons msgDlgButtons)
        : FText(std::move(text)), FMsgDlgType(msgDlgType), FMsgDlgButtons(msgDlgButtons) {}

    const std::string& getText() const { return FText; }
    TMsgDlgType getMsgDlgType() const { return FMsgDlgType; }
    TMsgDlgButtons getMsgDlgButtons() const { return FMsgDlgButtons; }
    // The modal result of the box; 0 until a handler showed it.
    int32_t getMsgDlgResult() const { return FMsgDlgResult; }
    void setMsgDlgResult(int32_t value) { FMsgDlgResult = value; }

private:
    std::string FText;
    TMsgDlgType FMsgDlgType;
    TMsgDlgButtons FMsgDlgButtons;
    int32_t FMsgDlgResult = 0;
};

// ---------------------------------------------------------------------------
// Information events of the coordinate and size display

// The cursor's position on the canvas; the empty point clears the display.
class TCursorPositionInfoEvent : public TAppEvent {
public:
    TCursorPositionInfoEvent() : FCanvasPosition(TFloatPoint::asEmpty()) {}
    TCursorPositionInfoEvent(const TFloatPoint& canvasPosition, bool showFraction)
        : FCanvasPosition(canvasPosition), FShowFraction(showFraction) {}

    const TFloatPoint& getCanvasPosition() const { return FCanvasPosition; }
    bool getShowFraction() const { return FShowFraction; }
    bool isEmpty() const { return FCanvasPosition.isEmpty(); }

private:
    TFloatPoint FCanvasPosition;
    bool FShowFraction = false;
};

// Start, end and centre of an object being dragged out.
class TObjectStartEndInfoEvent : public TAppEvent {
public:
    // All three points empty: clears the display.
    TObjectStartEndInfoEvent();
    // The centre is the mean of start and end.
    TObjectStartEndInfoEvent(const TFloatPoint& startPosition, const TFloatPoint& endPosition);
    TObjectStartEndInfoEvent(TPoint startPosition, TPoint endPosition);
    // From the top-left to the bottom-right pixel ((0, 0) for an empty rectangle).
    explicit TObjectStartEndInfoEvent(const TRectangle& rectangle);

    const TFloatPoint& getStartPosition() const { return FStartPosition; }
    const TFloatPoint& getEndPosition() const { return FEndPosition; }
    const TFloatPoint& getCenterPosition() const { return FCenterPosition; }
    bool isEmpty() const;

private:
    TFloatPoint FStartPosition;
    TFloatPoint FEndPosition;
    TFloatPoint FCenterPosition;
};

enum class TObjectSizeInfoElement { osieSize, osieLength, osieAngle };
using TObjectSizeInfoElements = TEnumSet<TObjectSizeInfoElement>;

// Size, length and angle of an object being dragged out.
class TObjectSizeInfoEvent : public TAppEvent {
public:
    // No elements: clears the display.
    TObjectSizeInfoEvent() = default;
    TObjectSizeInfoEvent(int32_t width, int32_t height);
    explicit TObjectSizeInfoEvent(TPoint size);
    explicit TObjectSizeInfoEvent(const TRectangle& rectangle);
    TObjectSizeInfoEvent(int32_t width, int32_t height, double angle);

    int32_t getWidth() const { return FWidth; }
    int32_t getHeight() const { return FHeight; }
    int32_t getLength() const { return FLength; }
    void setLength(int32_t value) { FLength = value; }
    double getAngle() const { return FAngle; }
    TObjectSizeInfoElements getElements() const { return FElements; }
    // A queued one showing the same elements is redundant.
    bool canDismiss(const TAppEvent& other) const override;

private:
    int32_t FWidth = 0;
    int32_t FHeight = 0;
    int32_t FLength = 0;
    double FAngle = 0.0;
    TObjectSizeInfoElements FElements;
};

// The colour and alpha index under the cursor.
class TColorUnderCursorChangedEvent : public TAppEvent {
public:
    TColorUnderCursorChangedEvent(int32_t colorIndex, int32_t alphaIndex)
        : FColorIndex(colorIndex), FAlphaIndex(alphaIndex) {}

    int32_t getColorIndex() const { return FColorIndex; }
    int32_t getAlphaIndex() const { return FAlphaIndex; }

private:
    int32_t FColorIndex;
    int32_t FAlphaIndex;
};

// The foreground or background drawing colour changed.
class TDrawingColorChangedEvent : public TAppEvent {
public:
    bool canDismiss(const TAppEvent& other) const override;
};

// ---------------------------------------------------------------------------
// Operation trigger

// Asks the main window to run a command that the sender cannot reach.
class TSimpleOperationTriggerEvent : public TAppEvent {
public:
    enum class TTrigger { trResizeProject };

    explicit TSimpleOperationTriggerEvent(TTrigger trigger) : FTrigger(trigger) {}

    TTrigger getTrigger() const { return FTrigger; }
    // A queued request for the same command is redundant.
    bool canDismiss(const TAppEvent& other) const override;

private:
    TTrigger FTrigger;
};

} // namespace qv
