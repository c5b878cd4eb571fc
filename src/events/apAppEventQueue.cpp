/*
 * Implements the event hub and the dismissal rules of the event types. The queue owns its handlers
 * and queued events. process walks the handlers by index under a depth counter, and handlers
 * removed during a walk are only nulled out; endDispatch at the outermost level erases the null
 * slots and frees the removed handlers. enqueue drops pending events that the new one's canDismiss
 * marks redundant. processQueuedEvents feeds each queued event through process without giving up
 * ownership, then frees the whole queue from a guard. A single global instance is reached through
 * free functions.
 */
#include "events/apAppEventQueue.h"

#include <algorithm>

namespace qv {

namespace {

std::unique_ptr<TAppEventQueue> gAppEventQueue;

// The alpha plane uses slot 1 of FModifiedAreas and every other plane type uses slot 0.
int planeSlot(TFrameContainerType plane) {
    return plane == TFrameContainerType::fctAlpha ? 1 : 0;
}

} // namespace

// ---------------------------------------------------------------------------
// TAppEventQueue

TAppEventQueue::~TAppEventQueue() {
    // Queued events first, then the handlers. Each list is taken out before
    // its entries are freed, so that a handler that removes itself from its
    // destructor finds nothing to remove.
    std::vector<std::unique_ptr<TAppEvent>> queue;
    queue.swap(FQueue);
    queue.clear();
    std::vector<std::unique_ptr<TAppEventHandler>> handlers;
    handlers.swap(FHandlers);
    handlers.clear();
    // This list is only non-empty if the queue is destroyed while a dispatch is still running.
    FRemovedHandlers.clear();
}

void TAppEventQueue::addHandler(std::unique_ptr<TAppEventHandler> handler) {
    // A null handler is ignored.
    if (handler) FHandlers.push_back(std::move(handler));
}

void TAppEventQueue::removeHandler(TAppEventHandler* handler) {
    if (!handler) return;
    auto found =
        std::find_if(FHandlers.begin(), FHandlers.end(),
                     [handler](const std::unique_ptr<TAppEventHandler>& h) { return h.get() == handler; });
    if (found == FHandlers.end()) return;
    if (FDispatchDepth > 0) {
        // Keep the slot, so that the running walks skip no one, and keep the
        // handler alive: it may be the one whose process runs now.
        FRemovedHandlers.push_back(std::move(*found));
        return;
    }
    // The handler is moved out before the erase, so it is destroyed only after the list no longer
    // holds it.
    std::unique_ptr<TAppEventHandler> removed = std::move(*found);
    FHandlers.erase(found);
}

void TAppEventQueue::removeHandlers() {
    if (FDispatchDepth > 0) {
        // Slots that are already null were removed earlier and are already in FRemovedHandlers.
        for (std::unique_ptr<TAppEventHandler>& handler : FHandlers)
            if (handler) FRemovedHandlers.push_back(std::move(handler));
        return;
    }
    std::vector<std::unique_ptr<TAppEventHandler>> removed;
    removed.swap(FHandlers);
}

int32_t TAppEventQueue::getHandlerCount() const {
    // Only non-null slots count, so handlers removed during a dispatch are not counted even though
    // their slots remain.
    return int32_t(std::count_if(FHandlers.begin(), FHandlers.end(),
                                 [](const std::unique_ptr<TAppEventHandler>& h) { return h != nullptr; }));
}

void TAppEventQueue::endDispatch() {
    // Nested dispatches only lower the depth; for example, depth 2 goes to 1 and returns. Only the
    // outermost dispatch cleans up.
    if (--FDispatchDepth > 0) return;
    std::erase(FHandlers, nullptr);
    std::vector<std::unique_ptr<TAppEventHandler>> removed;
    // The list is swapped out so it is empty before the removed handlers' destructors run.
    removed.swap(FRemovedHandlers);
}

void TAppEventQueue::process(TAppEvent* event, bool free) {
    if (!event) return;
    // With free false, owned holds null and the caller keeps the event. The guard is declared
    // later and so is destroyed first, which means endDispatch runs before the event is freed.
    std::unique_ptr<TAppEvent> owned(free ? event : nullptr);
    struct TDispatchGuard {
        TAppEventQueue& queue;
        ~TDispatchGuard() { queue.endDispatch(); }
    };
    // The increment comes before the guard exists, so the guard's single decrement always pairs
    // with it.
    ++FDispatchDepth;
    TDispatchGuard guard{*this};
    // By position, the count read again at every step.
    for (size_t i = 0; i < FHandlers.size(); ++i) {
        // The pointer is read again by index at every step because addHandler may reallocate the
        // vector; removed slots read as null.
        TAppEventHandler* handler = FHandlers[i].get();
        if (handler && handler->canProcess(*event)) handler->process(*event);
    }
}

void TAppEventQueue::process(std::unique_ptr<TAppEvent> event) {
    // A null pointer makes process return at once, and nothing leaks.
    process(event.release(), true);
}

void TAppEventQueue::enqueue(std::unique_ptr<TAppEvent> event) {
    if (!event) return;
    // During a drain the events up to the one being dispatched stay: they
    // are done or running, and the drain frees them at its end.
    const size_t firstOpen = FDrainPosition < 0 ? 0 : size_t(FDrainPosition) + 1;
    if (firstOpen < FQueue.size()) {
        std::vector<std::unique_ptr<TAppEvent>> dismissed;
        // stable_partition keeps the order of the surviving events.
        auto keepEnd = std::stable_partition(
            FQueue.begin() + std::ptrdiff_t(firstOpen), FQueue.end(),
            [&event](const std::unique_ptr<TAppEvent>& queued) { return !event->canDismiss(*queued); });
        std::move(keepEnd, FQueue.end(), std::back_inserter(dismissed));
        FQueue.erase(keepEnd, FQueue.end());
        // The queue is consistent before any dismissed event is freed.
    }
    // During a drain, the loop in processQueuedEvents reads the size again at every step, so it
    // reaches this event.
    FQueue.push_back(std::move(event));
}

void TAppEventQueue::processQueuedEvents() {
    if (FQueuedEventsInProgress) return;
    FQueuedEventsInProgress = true;
    struct TDrainGuard {
        TAppEventQueue& queue;
        ~TDrainGuard() {
            queue.FDrainPosition = -1;
            std::vector<std::unique_ptr<TAppEvent>> done;
            done.swap(queue.FQueue);
            queue.FQueuedEventsInProgress = false;
        }
    };
    TDrainGuard guard{*this};
    // The guard frees every event, including those enqueued during the drain, and runs even if a
    // handler throws.
    for (size_t i = 0; i < FQueue.size(); ++i) {
        FDrainPosition = int64_t(i);
        // With free false the queue keeps ownership. Access is by index because enqueue may
        // reallocate FQueue.
        process(FQueue[i].get(), false);
    }
}

void createAppEventQueue() {
    // Replacing the pointer frees any earlier queue.
    gAppEventQueue = std::make_unique<TAppEventQueue>();
}

void freeAppEventQueue() {
    gAppEventQueue.reset();
}

TAppEventQueue* getAppEventQueue() {
    return gAppEventQueue.get();
}

void processAppEventNow(std::unique_ptr<TAppEvent> event) {
    // Without a queue, the event is freed as the argument goes out of scope.
    if (gAppEventQueue) gAppEventQueue->process(std::move(event));
}

// ---------------------------------------------------------------------------
// Events

bool TUiUpdateEvent::canDismiss(const TAppEvent& other) const {
    const auto* update = dynamic_cast<const TUiUpdateEvent*>(&other);
    // Only updates are dismissed, and only when this event refreshes all their elements: an old
    // {A} goes when {A, B} arrives, but not the other way round. A queued update with an empty set
    // is always dismissed.
    return update && update->FElements.isSubsetOf(FElements);
}

bool TRenderCanvasEvent::canDismiss(const TAppEvent& other) const {
    const auto* render = dynamic_cast<const TRenderCanvasEvent*>(&other);
    return render && FArea.isCovering(render->FArea);
}

TFrameModificationEvent::TFrameModificationEvent(TProject* project) : FProject(project) {}

void TFrameModificationEvent::addPixelModifiedArea(TFrameContainerType plane, const TRectangle& area) {
    FPixelModifiedPlanes.include(plane);
    // A second call for the same plane replaces its area.
    FModifiedAreas[planeSlot(plane)] = area;
}

TRectangle TFrameModificationEvent::getPixelModifiedArea(TFrameContainerType plane) const {
    return FModifiedAreas[planeSlot(plane)];
}

TObjectStartEndInfoEvent::TObjectStartEndInfoEvent()
    : FStartPosition(TFloatPoint::asEmpty()), FEndPosition(TFloatPoint::asEmpty()),
      FCenterPosition(TFloatPoint::asEmpty()) {}

TObjectStartEndInfoEvent::TObjectStartEndInfoEvent(const TFloatPoint& startPosition,
                                                   const TFloatPoint& endPosition)
    : FStartPosition(startPosition), FEndPosition(endPosition),
      FCenterPosition(TFloatPoint::from((startPosition.Fx + endPosition.Fx) / 2.0,
                                        (startPosition.Fy + endPosition.Fy) / 2.0)) {}

TObjectStartEndInfoEvent::TObjectStartEndInfoEvent(TPoint startPosition, TPoint endPosition)
    : TObjectStartEndInfoEvent(TFloatPoint::from(startPosition), TFloatPoint::from(endPosition)) {}

TObjectStartEndInfoEvent::TObjectStartEndInfoEvent(const TRectangle& rectangle)
    : TObjectStartEndInfoEvent(rectangle.getTopLeft(), rectangle.getBottomRight()) {}

bool TObjectStartEndInfoEvent::isEmpty() const {
    // The event is empty only when all three points are empty.
    return FStartPosition.isEmpty() && FEndPosition.isEmpty() && FCenterPosition.isEmpty();
}

TObjectSizeInfoEvent::TObjectSizeInfoEvent(int32_t width, int32_t height)
    : FWidth(width), FHeight(height), FElements{TObjectSizeInfoElement::osieSize} {}

TObjectSizeInfoEvent::TObjectSizeInfoEvent(TPoint size) : TObjectSizeInfoEvent(size.x, size.y) {}

TObjectSizeInfoEvent::TObjectSizeInfoEvent(const TRectangle& rectangle)
    : TObjectSizeInfoEvent(rectangle.width, rectangle.height) {}

TObjectSizeInfoEvent::TObjectSizeInfoEvent(int32_t width, int32_t height, double angle)
    : FWidth(width), FHeight(height),
      FAngle(angle), FElements{TObjectSizeInfoElement::osieSize, TObjectSizeInfoElement::osieAngle} {}

bool TObjectSizeInfoEvent::canDismiss(const TAppEvent& other) const {
    const auto* size = dynamic_cast<const TObjectSizeInfoEvent*>(&other);
    // Only equal element sets dismiss: a size-only event does not drop a queued size-and-angle
    // one.
    return size && size->FElements == FElements;
}

bool TDrawingColorChangedEvent::canDismiss(const TAppEvent& other) const {
    // Any queued colour change is dropped, whatever it was about.
    return dynamic_cast<const TDrawingColorChangedEvent*>(&other) != nullptr;
}

bool TSimpleOperationTriggerEvent::canDismiss(const TAppEvent& other) const {
    const auto* trigger = dynamic_cast<const TSimpleOperationTriggerEvent*>(&other);
    // Only a queued request for the same trigger is dropped.
    return trigger && trigger->FTrigger == FTrigger;
}

} // namespace qv
