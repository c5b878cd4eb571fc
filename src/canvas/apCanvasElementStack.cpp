/*
 * Keeps a project's canvas elements as entries that pair a raw pointer with an optional owning
 * pointer. Each added element gets the stack's update area recorder and a back link, and loses
 * both when taken off. Cursor calls run a hit test from the top of the list, which tracks the
 * element under the cursor and the element holding the capture from a press to its release.
 * finalizeRendering empties the recorder, so the areas for each view are collected through
 * collectAreasToRender before it.
 */
#include "canvas/apCanvasElementStack.h"

#include <algorithm>

#include "canvas/apCanvasTypes.h"

namespace qv {

TCanvasElementStack::TCanvasElementStack()
    : FUpdateAreaRecorder(std::make_unique<TCanvasUpdateAreaRecorder>()) {}

TCanvasElementStack::~TCanvasElementStack() {
    disposeElements();
}

TCanvasElement* TCanvasElementStack::addEntry(TEntry entry, bool resort) {
    TCanvasElement* element = entry.element;
    // Adding an element already listed does nothing and returns it; null is returned unchanged.
    if (element == nullptr || contains(element)) return element;
    // An element on another stack is taken off there first, so no element is ever listed on two
    // stacks.
    if (element->FStack != nullptr && element->FStack != this) element->FStack->forgetElement(element);
    // With the recorder set, the element's own state changes record their areas on this stack.
    element->FUpdateAreaRecorder = FUpdateAreaRecorder.get();
    element->FStack = this;
    FElements.push_back(std::move(entry));
    // Without resort the new element sits last, drawn on top and hit first whatever its z order,
    // until sortElements runs.
    if (resort) sortElements();
    return element;
}

TCanvasElement* TCanvasElementStack::addElement(std::unique_ptr<TCanvasElement> element, bool resort) {
    if (!element) return nullptr;
    // autoFree is set to match the owning entry; the raw-pointer overload clears it.
    element->FAutoFree = true;
    TCanvasElement* raw = element.get();
    return addEntry(TEntry{raw, std::move(element)}, resort);
}

TCanvasElement* TCanvasElementStack::addElement(TCanvasElement* element, bool resort) {
    if (element == nullptr) return nullptr;
    element->FAutoFree = false;
    return addEntry(TEntry{element, nullptr}, resort);
}

void TCanvasElementStack::sortElements() {
    // stable_sort keeps insertion order among equal z orders, so of two equal elements the one
    // added later draws later and is hit first.
    std::stable_sort(FElements.begin(), FElements.end(), [](const TEntry& a, const TEntry& b) {
        return a.element->FZOrderPosition < b.element->FZOrderPosition;
    });
}

TCanvasElement* TCanvasElementStack::findElement(const std::string& id) const {
    for (const TEntry& entry : FElements)
        if (entry.element->FId == id) return entry.element;
    return nullptr;
}

bool TCanvasElementStack::contains(const TCanvasElement* element) const {
    return std::any_of(FElements.begin(), FElements.end(),
                       [element](const TEntry& entry) { return entry.element == element; });
}

std::unique_ptr<TCanvasElement> TCanvasElementStack::detach(size_t index) {
    // The entry is moved out before the erase so its owning pointer survives it.
    TEntry entry = std::move(FElements[index]);
    FElements.erase(FElements.begin() + static_cast<std::ptrdiff_t>(index));
    TCanvasElement* element = entry.element;
    // Clearing these keeps later cursor events from reaching an element that is no longer listed
    // and may be freed.
    if (FCapturingElement == element) FCapturingElement = nullptr;
    if (FInteractiveElementUnderCursor == element) FInteractiveElementUnderCursor = nullptr;
    element->FUpdateAreaRecorder = nullptr;
    element->FStack = nullptr;
    // Null for an element the stack does not own; a caller that drops the returned pointer frees
    // an owned element at once.
    return std::move(entry.owned);
}

void TCanvasElementStack::removeElement(const std::string& id) {
    for (size_t i = 0; i < FElements.size(); ++i) {
        TCanvasElement* element = FElements[i].element;
        if (element->FId != id) continue;
        // The area is recorded while the element is still bound, because the unbinding below
        // leaves getProjectArea a null view.
        if (element->FVisible)
            element->addPendingUpdateArea(element->getProjectArea(element->FCanvasViewInformation));
        element->setCanvasView(nullptr);
        // The element may have been taken off by a hook meanwhile.
        auto it = std::find_if(FElements.begin(), FElements.end(),
                               [element](const TEntry& entry) { return entry.element == element; });
        if (it != FElements.end()) detach(static_cast<size_t>(it - FElements.begin()));
        // Only the first element with that id is removed; returning also avoids using i after the
        // list may have changed.
        return;
    }
}

// Reached from the element's destructor, so the element must not be freed here again.
void TCanvasElementStack::forgetElement(TCanvasElement* element) {
    auto it = std::find_if(FElements.begin(), FElements.end(),
                           [element](const TEntry& entry) { return entry.element == element; });
    if (it == FElements.end()) return;
    // Only an element the stack does not own can go this way; keep the
    // entry's owner out of it all the same.
    std::unique_ptr<TCanvasElement> owned = detach(static_cast<size_t>(it - FElements.begin()));
    (void)owned.release();
}

void TCanvasElementStack::disposeElements() {
    // Detaching from the front one at a time frees owned elements as each returned pointer is
    // dropped. Each element has lost its back link by then, so its destructor does not call back
    // into this stack.
    while (!FElements.empty())
        detach(0);
    // setCapturingElement can point the capture at an element that is not listed, which detach
    // would not clear.
    FCapturingElement = nullptr;
    FInteractiveElementUnderCursor = nullptr;
}

void TCanvasElementStack::bindElements(ICanvasViewInformation* activeCanvasView) {
    // Only view-bound elements change; each rebinding records the element's area on the new view.
    for (size_t i = 0; i < FElements.size(); ++i)
        if (FElements[i].element->FCanvasViewBound) FElements[i].element->setCanvasView(activeCanvasView);
}

bool TCanvasElementStack::isElementOnCanvas(const TCanvasElement& element,
                                            const ICanvasViewInformation* view) const {
    // Unbound elements count as on every canvas for hit testing, even with a null view.
    if (!element.FCanvasViewBound) return true;
    return view != nullptr && element.displaysOnCanvas(view->getCanvasId());
}

void TCanvasElementStack::updateElementUnderCursor(TPoint canvasPos, ICanvasViewInformation* view) {
    // While the view holds the capture with no button down, every eligible element counts as hit
    // wherever the cursor is, so the topmost eligible one wins.
    const bool viewCaptured = view != nullptr && view->isCursorCaptured(false);
    TCanvasElement* hit = nullptr;
    // Walking backwards goes from the highest z order down (once sorted), so the topmost element
    // takes the hit.
    for (auto it = FElements.rbegin(); it != FElements.rend(); ++it) {
        const TCanvasElement& element = *it->element;
        if (element.FEnabled && element.FVisible && element.FInteractive &&
            isElementOnCanvas(element, view) && (element.cursorInRange(canvasPos, view) || viewCaptured)) {
            hit = it->element;
            break;
        }
    }

    // Example: moving from A onto B calls A's leave and then B's enter; staying on A skips the
    // leave but still calls A's enter again.
    TCanvasElement* previous = FInteractiveElementUnderCursor;
    if (previous != nullptr && previous != hit) {
        previous->FMouseOver = false;
        // Cleared before the handler runs, so a handler that reads the stack sees no element under
        // the cursor.
        FInteractiveElementUnderCursor = nullptr;
        // The handler is copied so the call stays valid even if it reassigns the element's
        // onCursorLeave.
        TCanvasElementEventHandler handler = previous->onCursorLeave;
        if (handler) handler(*previous);
        // The leave handler may have taken the hit element off the stack.
        if (hit != nullptr && !contains(hit)) hit = nullptr;
    }

    FInteractiveElementUnderCursor = hit;
    if (hit != nullptr) {
        hit->FMouseOver = true;
        TCanvasElementCursorEventHandler handler = hit->onCursorEnter;
        if (handler) handler(*hit, canvasPos, view);
    }
}

void TCanvasElementStack::cursorMove(TPoint canvasPos, ICanvasViewInformation* view) {
    // While an element holds the capture, the hover state is frozen: no enter or leave runs until
    // the release.
    if (FCapturingElement == nullptr) updateElementUnderCursor(canvasPos, view);
    // While an element captures, every move goes to it.
    TCanvasElement* target =
        FCapturingElement != nullptr ? FCapturingElement : FInteractiveElementUnderCursor;
    if (target == nullptr) return;
    TCanvasElementCursorEventHandler handler = target->onCursorMove;
    if (handler) handler(*target, canvasPos, view);
}

void TCanvasElementStack::cursorDown(TPoint canvasPos, ICanvasViewInformation* view,
                                     TExtendedMouseButton button, TShiftState shift) {
    // A press without a button is ignored entirely, without updating the hover state.
    if (button == TExtendedMouseButton::embNone) return;
    updateElementUnderCursor(canvasPos, view);
    // The capture goes to whatever is under the cursor, or to null, so a press on empty space
    // drops any earlier capture.
    FCapturingElement = FInteractiveElementUnderCursor;
    if (FCapturingElement == nullptr) return;
    TCanvasElement* target = FCapturingElement;
    TCanvasElementCursorButtonEventHandler handler = target->onCursorDown;
    if (handler) handler(*target, canvasPos, view, button, shift);
}

void TCanvasElementStack::cursorUp(TPoint canvasPos, ICanvasViewInformation* view,
                                   TExtendedMouseButton button, TShiftState shift) {
    // The release goes to the capturing element wherever the cursor now is; the hover update after
    // it may send that element leave and a new element enter.
    if (FCapturingElement != nullptr) {
        TCanvasElement* target = FCapturingElement;
        TCanvasElementCursorButtonEventHandler handler = target->onCursorUp;
        if (handler) handler(*target, canvasPos, view, button, shift);
        // Cleared after the handler, so a handler reading getCapturingElement still sees its own
        // element.
        FCapturingElement = nullptr;
    }
    updateElementUnderCursor(canvasPos, view);
}

void TCanvasElementStack::cursorLeave() {
    TCanvasElement* notified = nullptr;
    // The capturing element is told first; when it is also the element under the cursor, it is not
    // told twice.
    if (FCapturingElement != nullptr) {
        notified = FCapturingElement;
        FCapturingElement = nullptr;
        notified->FMouseOver = false;
        TCanvasElementEventHandler handler = notified->onCursorLeave;
        if (handler) handler(*notified);
    }
    TCanvasElement* underCursor = FInteractiveElementUnderCursor;
    FInteractiveElementUnderCursor = nullptr;
    if (underCursor != nullptr && underCursor != notified) {
        underCursor->FMouseOver = false;
        TCanvasElementEventHandler handler = underCursor->onCursorLeave;
        if (handler) handler(*underCursor);
    }
}

void TCanvasElementStack::prepareRendering() {
    for (size_t i = 0; i < FElements.size(); ++i)
        FElements[i].element->prepareRendering();
}

void TCanvasElementStack::finalizeRendering() {
    for (size_t i = 0; i < FElements.size(); ++i)
        FElements[i].element->finalizeRendering();
    // Everything recorded so far, including areas recorded by the hooks above, is dropped here.
    FUpdateAreaRecorder->clear();
}

void TCanvasElementStack::collectAreasToRender(const std::string& canvasId,
                                               TRectangleList& areaCollection) const {
    // Only that id's list is appended; areas recorded under the empty id come through only for the
    // empty id.
    if (const TRectangleList* areas = FUpdateAreaRecorder->get(canvasId)) areaCollection.append(*areas);
}

void TCanvasElementStack::render(const TRectangleList& areas, TBaseBitmap& canvasBitmap,
                                 ICanvasViewInformation* view) {
    // A null view gives an empty canvas id, and displaysOnCanvas then decides for each element.
    const std::string canvasId = view != nullptr ? view->getCanvasId() : std::string();
    // List order is lowest z first, so higher elements paint over lower ones; invisible elements
    // are skipped.
    for (size_t i = 0; i < FElements.size(); ++i) {
        TCanvasElement* element = FElements[i].element;
        if (element->FVisible && element->displaysOnCanvas(canvasId))
            element->render(areas, canvasBitmap, view);
    }
}

} // namespace qv
