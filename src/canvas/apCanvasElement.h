#pragma once

#include <functional>
#include <string>

#include "core/apGlobalDefinitions.h"
#include "core/apRectangle.h"
#include "core/suRectangleList.h"
#include "platform/apPlatformTypes.h"
#include "platform/apShiftState.h"

namespace qv {

class ICanvasViewInformation;
class TBaseBitmap;
class TCanvasElement;
class TCanvasElementStack;
class TCanvasUpdateAreaRecorder;

using TCanvasElementCursorEventHandler = std::function<void(TCanvasElement& element, TPoint canvasPos,
                                                            ICanvasViewInformation* canvasViewInformation)>;
using TCanvasElementEventHandler = std::function<void(TCanvasElement& element)>;
using TCanvasElementCursorButtonEventHandler = std::function<void(
    TCanvasElement& element, TPoint canvasPos, ICanvasViewInformation* canvasViewInformation,
    TExtendedMouseButton button, TShiftState shift)>;

// Something drawn over the composed picture of a canvas view, or hit by the
// cursor there: an id, a z order (higher is drawn later and hit first),
// visibility, enabled and interactive flags, five cursor handlers, and the
// project areas it needs repainted, recorded with the stack it is on.
class TCanvasElement {
public:
    TCanvasElement(const std::string& id, int32_t zOrderPosition);
    // Takes itself off the stack it is still on.
    virtual ~TCanvasElement();
    TCanvasElement(const TCanvasElement&) = delete;
    TCanvasElement& operator=(const TCanvasElement&) = delete;

    // Visibility and enabled state: a change records the area the element
    // covers before it, and plans a full update.
    virtual void setVisible(bool value);
    virtual void setEnabled(bool value);
    // Whether the element is drawn on the canvas with that id.
    virtual bool isShownOnCanvas(const std::string& canvasId) const;
    virtual void prepareRendering() {}
    virtual void finalizeRendering() {}
    // The areas the element covers in the view; empty by default.
    virtual TRectangle getCanvasArea(const ICanvasViewInformation* canvasViewInformation) const;
    virtual TRectangle getProjectArea(const ICanvasViewInformation* canvasViewInformation) const;
    // Draws into the view's canvas bitmap, within the project areas.
    virtual void render(const TRectangleList& areas, TBaseBitmap& canvasBitmap,
                        const ICanvasViewInformation* canvasViewInformation) = 0;

    // Binds a view-bound element to the view (null unbinds); a new view
    // records the element's area there.
    void setCanvasView(ICanvasViewInformation* view);
    // Recorded under the bound view's canvas id, else under the empty id;
    // nothing while on no stack.
    void addPendingUpdateArea(const TRectangle& area);
    bool displaysOnCanvas(const std::string& canvasId) const;
    bool cursorInRange(TPoint cursorPos, const ICanvasViewInformation* view) const;
    TRectangle getCanvasArea() const { return getCanvasArea(FCanvasViewInformation); }
    TRectangle getProjectArea() const { return getProjectArea(FCanvasViewInformation); }
    void render(const TRectangle& projectArea, TBaseBitmap& canvasBitmap,
                const ICanvasViewInformation* canvasViewInformation);

    bool getVisible() const { return FVisible; }
    bool getEnabled() const { return FEnabled; }
    const std::string& getId() const { return FId; }
    void setId(const std::string& id) { FId = id; }
    bool getPlanFullUpdate() const { return FPlanFullUpdate; }
    void setPlanFullUpdate(bool value) { FPlanFullUpdate = value; }
    bool getInteractive() const { return FInteractive; }
    void setInteractive(bool value) { FInteractive = value; }
    bool getAutoFree() const { return FAutoFree; }
    void setAutoFree(bool value) { FAutoFree = value; }
    bool getCanvasViewBound() const { return FCanvasViewBound; }
    void setCanvasViewBound(bool value) { FCanvasViewBound = value; }
    ICanvasViewInformation* getCanvasViewInformation() const { return FCanvasViewInformation; }
    bool getMouseOver() const { return FMouseOver; }
    void setMouseOver(bool value) { FMouseOver = value; }
    int32_t getZOrderPosition() const { return FZOrderPosition; }
    void setZOrderPosition(int32_t value) { FZOrderPosition = value; }
    TCanvasUpdateAreaRecorder* getUpdateAreaRecorder() const { return FUpdateAreaRecorder; }
    // The stack the element is on; null once it left or the stack went.
    TCanvasElementStack* getStack() const { return FStack; }
    void setUpdateAreaRecorder(TCanvasUpdateAreaRecorder* recorder) { FUpdateAreaRecorder = recorder; }

    TCanvasElementCursorEventHandler onCursorEnter;
    TCanvasElementEventHandler onCursorLeave;
    TCanvasElementCursorEventHandler onCursorMove;
    TCanvasElementCursorButtonEventHandler onCursorDown;
    TCanvasElementCursorButtonEventHandler onCursorUp;

private:
    friend class TCanvasElementStack;

    TCanvasUpdateAreaRecorder* FUpdateAreaRecorder = nullptr;
    bool FVisible = false;
    bool FEnabled = true;
    std::string FId;
    bool FPlanFullUpdate = false;
    bool FInteractive = false;
    bool FAutoFree = true;
    bool FCanvasViewBound = false;
    bool FMouseOver = false;
    // The bound view; the view outlives its binding (the drawing framework
    // unbinds before a view goes).
    ICanvasViewInformation* FCanvasViewInformation = nullptr;
    int32_t FZOrderPosition = 0;
    // The stack the element is on, so that an element freed by its owner
    // without being taken off leaves no reference behind there.
    TCanvasElementStack* FStack = nullptr;
};

} // namespace qv
