#pragma once

// A tool's own handler in the program's event queue: added once per queue,
// and removed from the queue it was added to while that queue is still the
// program's (a queue freed first took its handlers with it).

#include <memory>

#include "events/apAppEventQueue.h"

namespace qv {

class TToolEventHandlerSlot {
public:
    TToolEventHandlerSlot() = default;
    TToolEventHandlerSlot(const TToolEventHandlerSlot&) = delete;
    TToolEventHandlerSlot& operator=(const TToolEventHandlerSlot&) = delete;

    // Adds the handler make() builds, unless one was added to this queue.
    template <class TMake> void add(TMake make) {
        TAppEventQueue* queue = getAppEventQueue();
        if (queue == nullptr || (FHandler != nullptr && FQueue == queue)) return;
        std::unique_ptr<TAppEventHandler> handler = make();
        FHandler = handler.get();
        FQueue = queue;
        queue->addHandler(std::move(handler));
    }
    void remove() {
        if (FHandler != nullptr && FQueue != nullptr && getAppEventQueue() == FQueue)
            FQueue->removeHandler(FHandler);
        FHandler = nullptr;
        FQueue = nullptr;
    }
    TAppEventHandler* handler() const { return FHandler; }

private:
    TAppEventHandler* FHandler = nullptr;
    TAppEventQueue* FQueue = nullptr;
};

} // namespace qv
