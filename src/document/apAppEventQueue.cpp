/*
 * Keeps the process-wide queue in a file-local pointer that the free functions create and destroy.
 * It hands each event at once to the handlers it owns.
 */
#include "document/apAppEventQueue.h"

namespace qv {

namespace {
std::unique_ptr<TAppEventQueue> gAppEventQueue;
}

void TAppEventQueue::addHandler(std::unique_ptr<TAppEventHandler> handler) {
    if (handler) FHandlers.push_back(std::move(handler));
}

void TAppEventQueue::process(TAppEvent* event, bool free) {
    if (!event) return;
    // Null when free is off, so the event is freed only when asked, also when a handler throws.
    std::unique_ptr<TAppEvent> owned(free ? event : nullptr);
    // By position, the count read again at every step.
    for (size_t i = 0; i < FHandlers.size(); ++i) {
        TAppEventHandler* handler = FHandlers[i].get();
        if (handler->canProcess(*event)) handler->process(*event);
    }
}

void TAppEventQueue::process(std::unique_ptr<TAppEvent> event) {
    process(event.release(), true);
}

void createAppEventQueue() {
    // Calling again replaces the queue and destroys the old one with its handlers.
    gAppEventQueue = std::make_unique<TAppEventQueue>();
}

void freeAppEventQueue() {
    gAppEventQueue.reset();
}

TAppEventQueue* getAppEventQueue() {
    return gAppEventQueue.get();
}

} // namespace qv
