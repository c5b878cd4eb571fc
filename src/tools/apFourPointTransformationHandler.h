#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "appframe/apMenuModel.h"
#include "canvas/apCanvasElement.h"
#include "core/apGlobalDefinitions.h"
#include "events/apAppEventQueue.h"
#include "tools/apFourPointTransformation.h"

namespace qv {

class TCanvasElementStack;
class TDirectionLineCanvasOverlay;
class TFourPointTransformationHandler;
class TTransformationHandleCanvasOverlay;

// The transformation of a handler changed (also when a change was refused).
class TTransformationChanged : public TAppEvent {
public:
    explicit TTransformationChanged(TFourPointTransformationHandler* handler)
        : FFourPointTransformationHandler(handler) {}

    TFourPointTransformationHandler* FFourPointTransformationHandler;
};

// Asks the active transformation tool to carry out an operation on its
// transformation; posted by the transformation settings panel and by undo
// and redo of transformation steps.
class TTransformationOperationTriggered : public TAppEvent {
public:
    enum class TOperation : uint8_t {
        opFlipX,
        opFlipY,
        op90Ccw,
        op90Cw,
        opTransformationModifiedSeparately,
        opSetReferencePointTopLeft,
        opSetReferencePointTopCenter,
        opSetReferencePointTopRight,
        opSetReferencePointLeftCenter,
        opSetReferencePointCenter,
        opSetReferencePointRightCenter,
        opSetReferencePointBottomLeft,
        opSetReferencePointBottomCenter,
        opSetReferencePointBottomRight
    };

    explicit TTransformationOperationTriggered(TOperation operation) : FOperation(operation) {}

    TOperation FOperation;
};

// The interactive front of a four-point transformation: handle overlays,
// edge lines and an interaction element covering the view on the project's
// canvas element stack. Drags on them become handle moves chosen by the
// mode and the modifier keys, shortcuts move, rotate and flip the object,
// and every change is reported to the owner through callbacks and to the
// windows through TTransformationChanged.
//
// Flow: the owner calls setup, then refresh, showCanvasElements and
// enableElements. Each press keeps the transformation as it was
// (initialTransformation); each drag move starts again from there; the
// release (or a key action) that changed it calls onTansformationChangeFinalized
// with that state, where the owner records its undo step. A change that
// makes the object too large (or not finite) is taken back at once.
class TFourPointTransformationHandler {
public:
    using THandleType = TFourPointTransformation::THandleType;
    using THandleTypeSet = TFourPointTransformation::THandleTypeSet;

    enum class TMode : uint8_t {
        fptmFree,
        fptmRotateOnly,
        fptmSkewOnly,
        fptmResizeOnly,
        fptmOrthogonalResizeAndCenteredRotateOnly
    };
    enum class TCornerSnapMode : uint8_t { csmNone, csmOnCornerMove, csmOnCornerMoveAndEdgeMove };

    // Catches every cursor event over the view that no handle takes.
    class TInteractionCanvasElement : public TCanvasElement {
    public:
        explicit TInteractionCanvasElement(TFourPointTransformationHandler& handler);
        void prepareRendering() override;
        TRectangle getCanvasArea(const ICanvasViewInformation* canvasViewInformation) const override;
        TRectangle getProjectArea(const ICanvasViewInformation* canvasViewInformation) const override;
        void render(const TRectangleList& areas, TBaseBitmap& canvasBitmap,
                    const ICanvasViewInformation* canvasViewInformation) override;
        using TCanvasElement::getCanvasArea;
        using TCanvasElement::getProjectArea;
        using TCanvasElement::render;

    private:
        TFourPointTransformationHandler& FTransformationHandler;
    };

    // The size limits of a transformed object.
    static constexpr double kMaxTargetSide = 32768.0;
    static constexpr double kMaxTargetPixels = 200000000.0;
    // Snap distance of the reference point, in screen pixels.
    static constexpr double kReferencePointSnapDistance = 8.0;

    static constexpr const char* cInteractionElementId =
        "CANVAS_OVERLAY_FOUR_POINT_TRANSFORMATION_HANDLER_INTERACTION";
    static constexpr const char* cHandleIdPrefix = "DISTORTION_HANDLE-";
    static constexpr const char* cTopEdgeId = "CANVAS_OVERLAY_DISTORTION_TOP_EDGE";
    static constexpr const char* cRightEdgeId = "CANVAS_OVERLAY_DISTORTION_RIGHT_EDGE";
    static constexpr const char* cBottomEdgeId = "CANVAS_OVERLAY_DISTORTION_BOTTOM_EDGE";
    static constexpr const char* cLeftEdgeId = "CANVAS_OVERLAY_DISTORTION_LEFT_EDGE";
    static constexpr int32_t kEdgeLineZOrder = 20000;
    static constexpr int32_t kInteractionZOrder = 20001;
    static constexpr int32_t kHandleZOrderBase = 20002;
    static constexpr int32_t kReferencePointZOrder = 20022;

    // Callbacks. The change listener may change the current transformation;
    // the handler then reports that change again with the next update.
    using TOnTansformationChanged =
        std::function<void(TFourPointTransformation& previous, TFourPointTransformation& current)>;
    using TOnTransformationHandleHoverChange = std::function<void(THandleType handle)>;
    using TOnOperationOptionsChanged = std::function<void()>;
    using TOnCanvasCursorMove = std::function<void(const TFloatPoint& projectPos)>;
    using TOnStamp = std::function<bool(const TFloatPoint& projectPos)>;
    using TOnTansformationChangeFinalized = std::function<void(TFourPointTransformation& previous)>;

    explicit TFourPointTransformationHandler(TMode mode);
    ~TFourPointTransformationHandler();
    TFourPointTransformationHandler(const TFourPointTransformationHandler&) = delete;
    TFourPointTransformationHandler& operator=(const TFourPointTransformationHandler&) = delete;

    // Lifecycle
    void setup(TCanvasElementStack& canvasElementStack, const TFloatPoint& position, TPoint sourceSize,
               TPoint targetSize);
    void resetTransformation(const TFloatPoint& position, TPoint sourceSize, TPoint targetSize);
    void tearDown();
    void showCanvasElements();
    void hideCanvasElements();
    void enableElements();
    void disableCanvasElements();
    void refresh();
    // Shows or hides the handles (the edge lines stay as they are).
    void setHandlesVisibility(bool visible);
    // Checks and reports a change made to the current transformation from
    // outside (an undo, a flip); an oversized one is taken back.
    void updateTransformation();
    // Tells the owner and the windows that the transformation changed.
    void fireChangeEvent();

    // Commands
    void flipHorizontal();
    void flipVertical();
    void rotate90Ccw();
    void rotate90Cw();
    void setReferencePoint(TFourPointTransformation::TReferencePointDock dock);
    void setReferencePointUndocked(const TFloatPoint& position);
    void setTopLeft(const TFloatPoint& position);
    TFloatPoint getTopLeft() const;
    void setRelativeReferencePoint(bool relative);

    // The drawing framework hands a double click to the active tool rather
    // than to the canvas elements, and drops the release that follows it:
    // the owning tool passes it on here, as the press and release of a
    // double click at the position.
    void cursorDoubleClick(const TFloatPoint& projectPos);

    // Queries
    bool isShortCutUsed(TShortCut shortCut) const;
    bool isAnyHandleActive(THandleTypeSet handles) const;
    bool isNoHandleActive() const;
    THandleType getActiveHandle() const;
    bool isPlaceSingleFrameKeyActive() const;
    bool isPlaceAllFramesKeyActive() const;
    int32_t getCursor() const;
    std::string getHint() const;
    // The cursor for a direction angle in degrees.
    static int32_t getCursorForAngle(double angle);
    // Whether a transformation stays within the size limits (and is finite).
    static bool isWithinSizeLimits(const TFourPointTransformation& transformation);

    bool processKeyToggle(uint16_t key, TShiftState extraKeys, bool down);

    TFourPointTransformation& getTransformation() { return FTransformation; }
    const TFourPointTransformation& getTransformation() const { return FTransformation; }
    const TFourPointTransformation& getPreviousTransformation() const { return FPreviousTransformation; }
    const TFourPointTransformation& getInitialTransformation() const { return FInitialTransformation; }
    TFloatPoint getCurrentCursorPos() const { return FCurrentCursorPos; }
    bool isCursorInObjectArea() const { return FIsCursorInObjectArea; }
    TMode getMode() const { return FMode; }
    bool getEnableEdgeLines() const { return FEnableEdgeLines; }
    void setEnableEdgeLines(bool value) { FEnableEdgeLines = value; }
    TCornerSnapMode getCornerSnapMode() const { return FCornerSnapMode; }
    void setCornerSnapMode(TCornerSnapMode value) { FCornerSnapMode = value; }
    float getDisplayScale() const { return FDisplayScale; }
    TCanvasElementStack* getCanvasElementStack() const { return FCanvasElementStack; }
    // The overlay of a handle, null when the mode has none.
    TTransformationHandleCanvasOverlay* getHandleOverlay(THandleType handle) const;
    TInteractionCanvasElement& getInteractionElement() { return *FInteractionCanvasElement; }
    TDirectionLineCanvasOverlay& getTopEdgeOverlay() { return *FTopEdgeOverlay; }

    TOnTansformationChanged onTransformationChanged;
    TOnTransformationHandleHoverChange onCursorEnterHandle;
    TOnTransformationHandleHoverChange onCursorLeaveHandle;
    TOnOperationOptionsChanged onOperationOptionsChanged;
    TOnCanvasCursorMove onCanvasCursorMove;
    TOnStamp onStamp;
    TOnTansformationChangeFinalized onTansformationChangeFinalized;

private:
    struct TFlags {
        bool shift = false;
        bool alt = false;
        bool ctrl = false;
    };

    void createHandleOverlay(THandleType handle);
    void prepareElement(TCanvasElement& element, bool interactive);
    void forEachElement(const std::function<void(TCanvasElement&)>& action);
    void setEdgeLinesVisibility(bool visible);
    void setElementsVisibility(bool visible);
    bool isRotatingMode() const;
    bool canMoveReferencePoint() const;
    // The handle an element stands for: hetNone for the interaction element.
    THandleType handleOfElement(const TCanvasElement& element) const;
    bool isInteractionElement(const TCanvasElement& element) const;
    static TFlags currentFlags();
    static TFlags flagsOf(TShiftState shift);

    void applyTransformationHandlesToOverlays();
    void finalizeTransformationChange();
    void updateCursorInObjectArea(const TFloatPoint& position);
    void setDisplayScale(float scale);

    void cursorEnter(TCanvasElement& element, TPoint canvasPos, ICanvasViewInformation* view);
    void cursorLeave(TCanvasElement& element);
    void cursorMove(TCanvasElement& element, TPoint canvasPos, ICanvasViewInformation* view);
    void cursorDown(TCanvasElement& element, TPoint canvasPos, ICanvasViewInformation* view,
                    TExtendedMouseButton button, TShiftState shift);
    void cursorUp(TCanvasElement& element, TPoint canvasPos, ICanvasViewInformation* view,
                  TExtendedMouseButton button, TShiftState shift);
    void pressAt(TCanvasElement& element, const TFloatPoint& position, TCursorDrawAction action);
    void moveAt(TCanvasElement& element, const TFloatPoint& position, TFlags flags);
    void releaseAt(TCanvasElement& element, const TFloatPoint& position, TCursorDrawAction action,
                   TFlags flags);

    void moveCornerHandle(TFlags flags, const TFloatPoint& position, THandleType handle);
    void moveEdgeHandle(TFlags flags, const TFloatPoint& position, THandleType handle);
    void moveReferencePoint(const TFloatPoint& position);
    void moveOrRotateObject(TFlags flags, const TFloatPoint& position);
    void rotateByCursor(TFlags flags, const TFloatPoint& position);

    TFourPointTransformation FTransformation;
    TFourPointTransformation FPreviousTransformation;
    TFourPointTransformation FInitialTransformation;
    TCanvasElementStack* FCanvasElementStack = nullptr;
    std::map<THandleType, std::unique_ptr<TTransformationHandleCanvasOverlay>> FHandleOverlays;
    std::unique_ptr<TDirectionLineCanvasOverlay> FTopEdgeOverlay;
    std::unique_ptr<TDirectionLineCanvasOverlay> FRightEdgeOverlay;
    std::unique_ptr<TDirectionLineCanvasOverlay> FBottomEdgeOverlay;
    std::unique_ptr<TDirectionLineCanvasOverlay> FLeftEdgeOverlay;
    std::unique_ptr<TInteractionCanvasElement> FInteractionCanvasElement;
    float FDisplayScale = 1.0f;
    TFloatPoint FCursorDownPos = TFloatPoint::asEmpty();
    TFloatPoint FCurrentCursorPos = TFloatPoint::asEmpty();
    bool FIsCursorInObjectArea = false;
    TMode FMode;
    bool FEnableEdgeLines = true;
    TFloatPoint FOverallMovementInitialTopLeft = TFloatPoint::asEmpty();
    bool FStampedOnMoveStart = false;
    TFloatPoint FOverallDragStartPosition = TFloatPoint::asEmpty();
    bool FDragStartedInObjectArea = false;
    TCornerSnapMode FCornerSnapMode = TCornerSnapMode::csmNone;
};

} // namespace qv
