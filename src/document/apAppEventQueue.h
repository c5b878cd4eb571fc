#pragma once

#include <memory>
#include <vector>

namespace qv {

// Base of the application events that carry model changes to the windows.
class TAppEvent {
public:
    virtual ~TAppEvent() = default;
    // Asked of a newly queued event for every queued one; true drops the queued one.
    virtual bool canDismiss(const TAppEvent& /*other*/) const { return false; }
};

// Base of the receivers of application events.
class TAppEventHandler {
public:
    virtual ~TAppEventHandler() = default;
    virtual bool canProcess(const TAppEvent& event) = 0;
    virtual void process(TAppEvent& event) = 0;
};

// The process-wide dispatcher of application events. This first form
// dispatches at once to the registered handlers; the deferred queue and the
// removal of handlers come with the document model.
class TAppEventQueue {
public:
    // Appends the handler; the queue owns it from then on.
    void addHandler(std::unique_ptr<TAppEventHandler> handler);
    // Every handler that can process the event gets it, in registration
    // order; a handler added meanwhile is asked in the same dispatch. With
    // free set the event is freed afterwards (also when a handler raises).
    void process(TAppEvent* event, bool free);
    void process(std::unique_ptr<TAppEvent> event);

private:
    std::vector<std::unique_ptr<TAppEventHandler>> FHandlers;
};

void createAppEventQueue();
void freeAppEventQueue();
// The process-wide queue; null before createAppEventQueue.
TAppEventQueue* getAppEventQueue();

} // namespace qv
