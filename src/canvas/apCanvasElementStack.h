#pragma once

#include <memory>
#include <string>
#include <vector>

#include "canvas/apCanvasElement.h"
#include "canvas/apCanvasUpdateAreaRecorder.h"

namespace qv {

// The canvas elements of one project in z order. It draws them into a view's
// canvas bitmap, hit-tests them from the top, gives the pressed element every
// cursor move until the release, and collects the areas they want repainted.
//
// The stack frees the elements whose autoFree is set when it removes them or
// ends; the others stay their owners'. An element that goes while it holds
// the capture or is under the cursor is forgotten there at once.
class TCanvasElementStack {
public:
    TCanvasElementStack();
    ~TCanvasElementStack();
    TCanvasElementStack(const TCanvasElementStack&) = delete;
    TCanvasElementStack& operator=(const TCanvasElementStack&) = delete;

    // Puts the element on the stack; the stack takes it over when autoFree is
    // set (the pointer stays valid until it is removed).
    TCanvasElement* addElement(std::unique_ptr<TCanvasElement> element, bool resort);
    // An element its owner keeps (autoFree must be false).
    TCanvasElement* addElement(TCanvasElement* element, bool resort);
    // By z order, lowest first; equal z orders keep their order.
    void sortElements();
    // The first element with exactly that id, or null.
    TCanvasElement* findElement(const std::string& id) const;
    // The first element with that id leaves the stack (its area recorded when
    // visible), unbound; freed when autoFree. An unknown id does nothing.
    void removeElement(const std::string& id);
    // Takes every element off, freeing those with autoFree.
    void disposeElements();
    void bindElements(ICanvasViewInformation* activeCanvasView);
    void unbindElements() { bindElements(nullptr); }

    void cursorEnter(ICanvasViewInformation* activeCanvasView) { bindElements(activeCanvasView); }
    void cursorMove(TPoint canvasPos, ICanvasViewInformation* view);
    void cursorDown(TPoint canvasPos, ICanvasViewInformation* view, TExtendedMouseButton button,
                    TShiftState shift);
    void cursorUp(TPoint canvasPos, ICanvasViewInformation* view, TExtendedMouseButton button,
                  TShiftState shift);
    void cursorLeave();

    void prepareRendering();
    // The elements' hooks, then the recorded areas are dropped.
    void finalizeRendering();
    // Appends the areas recorded under the canvas id.
    void collectAreasToRender(const std::string& canvasId, TRectangleList& areaCollection) const;
    // Every visible element shown on the view draws the whole list, lowest z first.
    void render(const TRectangleList& areas, TBaseBitmap& canvasBitmap, ICanvasViewInformation* view);

    TCanvasElement* getCapturingElement() const { return FCapturingElement; }
    void setCapturingElement(TCanvasElement* element) { FCapturingElement = element; }
    TCanvasElement* getElementUnderCursor() const { return FInteractiveElementUnderCursor; }
    TCanvasUpdateAreaRecorder& getUpdateAreaRecorder() { return *FUpdateAreaRecorder; }
    int32_t getElementCount() const { return static_cast<int32_t>(FElements.size()); }
    TCanvasElement* getElement(int32_t index) const {
        return FElements.at(static_cast<size_t>(index)).element;
    }

private:
    friend class TCanvasElement;

    struct TEntry {
        TCanvasElement* element;
        std::unique_ptr<TCanvasElement> owned;
    };

    TCanvasElement* addEntry(TEntry entry, bool resort);
    bool contains(const TCanvasElement* element) const;
    bool isElementOnCanvas(const TCanvasElement& element, const ICanvasViewInformation* view) const;
    void updateElementUnderCursor(TPoint canvasPos, ICanvasViewInformation* view);
    // Takes the entry off the list; returns the owned element, if any.
    std::unique_ptr<TCanvasElement> detach(size_t index);
    // Called by an element that goes while still on the stack.
    void forgetElement(TCanvasElement* element);

    std::vector<TEntry> FElements;
    TCanvasElement* FCapturingElement = nullptr;
    TCanvasElement* FInteractiveElementUnderCursor = nullptr;
    std::unique_ptr<TCanvasUpdateAreaRecorder> FUpdateAreaRecorder;
};

} // namespace qv
