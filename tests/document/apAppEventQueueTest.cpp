/*
 * Tests the application event queue through its two dispatch paths. `process` hands one event
 * straight to every handler whose `canProcess` accepts it, in registration order, and frees the
 * event when told to. `enqueue` and `processQueuedEvents` hold events and drain them later, and
 * each newly queued event may dismiss older queued events it makes redundant. Counting events and
 * logging or watched handlers make freeing, dispatch order and handler removal visible. The
 * table-driven tests build a fresh queue for each case and label it with `SCOPED_TRACE`.
 */
#include "document/apAppEventQueue.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using qv::TAppEvent;
using qv::TAppEventHandler;
using qv::TAppEventQueue;

namespace {

// Raises the shared counter on construction and lowers it on destruction, so the counter equals
// the number of live instances; a count of 0 after a call proves the queue destroyed every event
// it owned. The counter is held by reference and must outlive every instance.
class TCountedEvent : public TAppEvent {
public:
    explicit TCountedEvent(int& alive) : FAlive(alive) { ++FAlive; }
    ~TCountedEvent() override { --FAlive; }

private:
    int& FAlive;
};

// Logs its name for every event it accepts, and runs an action while processing.
class TLoggingHandler : public TAppEventHandler {
public:
    TLoggingHandler(std::string name, std::vector<std::string>& log, bool accepts,
                    std::function<void()> action = {})
        : FName(std::move(name)), FLog(log), FAccepts(accepts), FAction(std::move(action)) {}
    // Answers the same for every event, so a test decides up front which handlers are asked.
    bool canProcess(const TAppEvent&) override { return FAccepts; }
    void process(TAppEvent&) override {
        // The name is logged before the action runs, so a throwing action still leaves its handler
        // in the log.
        FLog.push_back(FName);
        if (FAction) FAction();
    }

private:
    std::string FName;
    std::vector<std::string>& FLog;
    bool FAccepts;
    std::function<void()> FAction;
};

} // namespace

TEST(TAppEventQueue, dispatchesInRegistrationOrderToAcceptingHandlers) {
    TAppEventQueue queue;
    std::vector<std::string> log;
    queue.addHandler(std::make_unique<TLoggingHandler>("a", log, true));
    queue.addHandler(std::make_unique<TLoggingHandler>("b", log, false));
    // Handler b refuses and stays out of the log; c's action registers d in the middle of the
    // dispatch, and d still receives the current event, giving "a", "c", "d".
    queue.addHandler(std::make_unique<TLoggingHandler>("c", log, true, [&] {
        // A handler added during the dispatch gets the same event.
        queue.addHandler(std::make_unique<TLoggingHandler>("d", log, true));
    }));
    int alive = 0;
    // With the flag true the queue takes the raw pointer and destroys it after dispatch, bringing
    // the counter back to 0.
    queue.process(new TCountedEvent(alive), true);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "c", "d"}));
    EXPECT_EQ(alive, 0);

    // A stack event is passed with the flag false, so the queue must not delete it and the counter
    // stays 1 until the event leaves scope.
    TCountedEvent kept(alive);
    queue.process(&kept, false);
    EXPECT_EQ(alive, 1);
    // A null event with ownership must simply return without touching any handler.
    queue.process(nullptr, true);
}

// A throwing handler ends the dispatch: b is never asked, and the exception reaches the caller.
TEST(TAppEventQueue, eventIsFreedWhenAHandlerRaises) {
    TAppEventQueue queue;
    std::vector<std::string> log;
    queue.addHandler(
        std::make_unique<TLoggingHandler>("a", log, true, [] { throw std::runtime_error("x"); }));
    queue.addHandler(std::make_unique<TLoggingHandler>("b", log, true));
    int alive = 0;
    // The `unique_ptr` overload owns the event, so it is freed even while the exception unwinds.
    EXPECT_THROW(queue.process(std::make_unique<TCountedEvent>(alive)), std::runtime_error);
    EXPECT_EQ(alive, 0);
    EXPECT_EQ(log, (std::vector<std::string>{"a"}));
}

namespace {

using qv::TDrawingColorChangedEvent;
using qv::TMessagePopupEvent;
using qv::TObjectSizeInfoEvent;
using qv::TProjectEvent;
using qv::TProjectEventElements;
using qv::TRectangle;
using qv::TRenderCanvasEvent;
using qv::TSimpleOperationTriggerEvent;
using qv::TUiUpdateElements;
using qv::TUiUpdateElementsSet;
using qv::TUiUpdateEvent;

// Short aliases for the two update elements the case table mixes.
constexpr TUiUpdateElements cPalettes = TUiUpdateElements::ueColorPalettes;
constexpr TUiUpdateElements cLayers = TUiUpdateElements::ueLayers;

// A queue whose events carry labels; draining it lists the labels of the
// events that were still queued, in queue order.
class TLabelledQueue {
public:
    // Registers a single catch-all handler that maps the address of each dispatched event back to
    // its label; the lambdas capture this, so they read this object's own maps.
    TLabelledQueue() {
        FQueue.addHandler(std::make_unique<qv::TEmbeddedAppEventHandler>(
            [](const TAppEvent&) { return true; },
            [this](TAppEvent& event) { FDrained.push_back(FLabels.at(&event)); }));
    }
    // The key is taken with `get()` before the move, because after the move the pointer is empty.
    void enqueue(std::string label, std::unique_ptr<TAppEvent> event) {
        // A freed event's address may come back for a new one: the newest label counts.
        FLabels[event.get()] = std::move(label);
        FQueue.enqueue(std::move(event));
    }
    // Only events that reach the handler add a label, so dismissed events are missing from the
    // result; the list is cleared first so each drain reports only itself.
    std::vector<std::string> drain() {
        FDrained.clear();
        FQueue.processQueuedEvents();
        return FDrained;
    }
    TAppEventQueue& queue() { return FQueue; }

private:
    TAppEventQueue FQueue;
    // Addresses are used as keys only and never dereferenced, and entries are never erased; a
    // reused address simply overwrites its stale label.
    std::map<const TAppEvent*, std::string> FLabels;
    std::vector<std::string> FDrained;
};

using TEventMaker = std::function<std::unique_ptr<TAppEvent>()>;

// Returns a maker rather than an event, so the constant case table can build fresh events for
// every run.
TEventMaker update(TUiUpdateElementsSet elements) {
    return [elements] { return std::make_unique<TUiUpdateEvent>(elements); };
}
// Arguments are captured by value and a new rectangle is built on each call.
TEventMaker render(int32_t left, int32_t top, int32_t width, int32_t height) {
    return [=] {
        return std::make_unique<TRenderCanvasEvent>(TRectangle::fromValues(left, top, width, height));
    };
}

// `enqueued` lists label and maker pairs in enqueue order; `left` lists the labels expected to
// survive dismissal, in queue order.
struct TDismissalCase {
    const char* name;
    std::vector<std::pair<std::string, TEventMaker>> enqueued;
    std::vector<std::string> left;
};

} // namespace

TEST(TAppEventQueue, newerQueuedEventsDismissTheOnesTheyMakeRedundant) {
    const TEventMaker sizeOnly = [] { return std::make_unique<TObjectSizeInfoEvent>(3, 4); };
    const TEventMaker sizeAndAngle = [] { return std::make_unique<TObjectSizeInfoEvent>(3, 4, 45.0); };
    const TEventMaker colorChanged = [] { return std::make_unique<TDrawingColorChangedEvent>(); };
    const TEventMaker trigger = [] {
        return std::make_unique<TSimpleOperationTriggerEvent>(
            TSimpleOperationTriggerEvent::TTrigger::trResizeProject);
    };
    const TEventMaker projectEvent = [] {
        return std::make_unique<TProjectEvent>(
            qv::TProjectEventElementsSet{TProjectEventElements::peProjectChanged}, nullptr);
    };
    const TEventMaker popup = [] {
        return std::make_unique<TMessagePopupEvent>("x", qv::TMsgDlgType::mtWarning,
                                                    qv::TMsgDlgButtons{qv::TMsgDlgBtn::mbOK});
    };
    const TEventMaker cursor = [] { return std::make_unique<qv::TCursorPositionInfoEvent>(); };
    const TEventMaker plain = [] { return std::make_unique<TAppEvent>(); };

    // Worked cases: `{palettes}`, `{layers}` and then `{palettes, layers}` leaves only "3",
    // because the last set covers both earlier ones. `render(2,2,3,3)` spans 2..5 and lies inside
    // `render(0,0,10,10)`, so it goes. `render(5,5,10,10)` reaches 15, outside 0..10, so it stays.
    // Updates and renders never dismiss each other, and project, popup, cursor and plain events
    // are never dismissed.
    const std::vector<TDismissalCase> cases = {
        {"repeated updates collapse",
         {{"1", update({cPalettes})}, {"2", update({cPalettes})}, {"3", update({cPalettes})}},
         {"3"}},
        {"a superset dismisses a subset",
         {{"1", update({cPalettes})}, {"2", update({cPalettes, cLayers})}},
         {"2"}},
        {"a subset keeps a superset",
         {{"1", update({cPalettes, cLayers})}, {"2", update({cPalettes})}},
         {"1", "2"}},
        {"disjoint sets stay", {{"1", update({cPalettes})}, {"2", update({cLayers})}}, {"1", "2"}},
        {"an empty set is dismissed by any update", {{"1", update({})}, {"2", update({cLayers})}}, {"2"}},
        {"two consecutive dismissed events both go",
         {{"1", update({cPalettes})}, {"2", update({cLayers})}, {"3", update({cPalettes, cLayers})}},
         {"3"}},
        {"only dismissed events go, the order of the rest stays",
         {{"1", update({cPalettes})},
          {"2", render(0, 0, 1, 1)},
          {"3", update({cLayers})},
          {"4", update({cPalettes})}},
         {"2", "3", "4"}},
        {"a render dismisses one inside its area",
         {{"1", render(2, 2, 3, 3)}, {"2", render(0, 0, 10, 10)}},
         {"2"}},
        {"a render keeps one reaching outside",
         {{"1", render(5, 5, 10, 10)}, {"2", render(0, 0, 10, 10)}},
         {"1", "2"}},
        {"a render dismisses an equal area",
         {{"1", render(0, 0, 10, 10)}, {"2", render(0, 0, 10, 10)}},
         {"2"}},
        {"a smaller render keeps a larger one",
         {{"1", render(0, 0, 10, 10)}, {"2", render(2, 2, 3, 3)}},
         {"1", "2"}},
        {"updates and renders leave each other",
         {{"1", render(0, 0, 1, 1)}, {"2", update({cPalettes})}},
         {"1", "2"}},
        {"size infos with the same elements collapse", {{"1", sizeOnly}, {"2", sizeOnly}}, {"2"}},
        {"size infos with other elements stay", {{"1", sizeOnly}, {"2", sizeAndAngle}}, {"1", "2"}},
        {"drawing colour changes collapse", {{"1", colorChanged}, {"2", colorChanged}}, {"2"}},
        {"triggers of one command collapse", {{"1", trigger}, {"2", trigger}}, {"2"}},
        {"project events stay", {{"1", projectEvent}, {"2", projectEvent}}, {"1", "2"}},
        {"message boxes stay", {{"1", popup}, {"2", popup}}, {"1", "2"}},
        {"cursor infos stay", {{"1", cursor}, {"2", cursor}}, {"1", "2"}},
        {"plain events stay", {{"1", plain}, {"2", plain}}, {"1", "2"}},
    };
    for (const TDismissalCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh queue per case keeps labels and queued events from leaking between cases.
        TLabelledQueue queue;
        for (const auto& [label, make] : c.enqueued)
            queue.enqueue(label, make());
        // The count is checked before draining, so dismissal must already have happened at enqueue
        // time rather than during the drain.
        EXPECT_EQ(queue.queue().queuedEventCount(), int32_t(c.left.size()));
        EXPECT_EQ(queue.drain(), c.left);
        EXPECT_EQ(queue.queue().queuedEventCount(), 0);
    }
}

TEST(TAppEventQueue, dismissedAndDrainedEventsAreFreed) {
    TAppEventQueue queue;
    int alive = 0;
    // Counted events that every newer one dismisses.
    class TSupersedingEvent : public TCountedEvent {
    public:
        using TCountedEvent::TCountedEvent;
        // Dismisses any other event; the expectations show that the newer event's answer decides
        // the fate of older queued ones.
        bool canDismiss(const TAppEvent&) const override { return true; }
    };
    queue.enqueue(std::make_unique<TSupersedingEvent>(alive));
    // The second event dismisses and frees the first immediately, so only one stays alive.
    queue.enqueue(std::make_unique<TSupersedingEvent>(alive));
    EXPECT_EQ(alive, 1);
    // A plain counted event dismisses nothing, so the superseding event before it stays queued.
    queue.enqueue(std::make_unique<TCountedEvent>(alive));
    // An empty pointer is ignored, and the queued count stays at 2.
    queue.enqueue(std::unique_ptr<TAppEvent>());
    EXPECT_EQ(queue.queuedEventCount(), 2);
    queue.processQueuedEvents();
    EXPECT_EQ(queue.queuedEventCount(), 0);
    EXPECT_EQ(alive, 0);

    // Queued events still waiting when the queue ends are freed with it.
    {
        // Destroying the queue frees any event still queued, which is why the counter returns to 0
        // after the block.
        TAppEventQueue ending;
        ending.enqueue(std::make_unique<TCountedEvent>(alive));
    }
    EXPECT_EQ(alive, 0);
}

// With no accepting handler, an owned event is still freed and nothing is logged.
TEST(TAppEventQueue, processFreesAnUnwantedEventAndIgnoresNone) {
    TAppEventQueue queue;
    std::vector<std::string> log;
    queue.addHandler(std::make_unique<TLoggingHandler>("a", log, false));
    int alive = 0;
    queue.process(new TCountedEvent(alive), true);
    EXPECT_EQ(alive, 0);
    EXPECT_TRUE(log.empty());
    // An empty `unique_ptr` is dispatched to nobody.
    queue.process(std::unique_ptr<TAppEvent>());
    EXPECT_TRUE(log.empty());
}

namespace {

// Knows whether it is alive, and runs an action while it processes.
class TWatchedHandler : public TAppEventHandler {
public:
    // Marks itself alive in the shared map, and the destructor marks it dead, so a test can see
    // exactly when the queue destroyed it.
    TWatchedHandler(std::string name, std::vector<std::string>& log, std::map<std::string, bool>& alive)
        : FName(std::move(name)), FLog(log), FAlive(alive) {
        FAlive[FName] = true;
    }
    ~TWatchedHandler() override { FAlive[FName] = false; }
    bool canProcess(const TAppEvent&) override { return true; }
    // Logs the name, runs the action, then logs the name again with "." if the handler is still
    // marked alive; every expected log shows ".", so a removal made during a dispatch never
    // destroys a handler while that handler is still processing.
    void process(TAppEvent& event) override {
        FLog.push_back(FName);
        if (action) action(event);
        // Still here after whatever the action removed.
        FLog.push_back(FName + (FAlive[FName] ? "." : "!"));
    }

    // Public so the test can install the action after the queue already owns the handler.
    std::function<void(TAppEvent&)> action;

private:
    std::string FName;
    std::vector<std::string>& FLog;
    std::map<std::string, bool>& FAlive;
};

struct TRemovalCase {
    const char* name;
    // What handler b does while it processes the first event.
    std::function<void(TAppEventQueue&, std::map<std::string, TWatchedHandler*>&)> action;
    std::vector<std::string> firstDispatch;
    std::vector<std::string> secondDispatch;
    // Collected by walking a `std::map`, so the names come out sorted.
    std::vector<std::string> freed;
};

} // namespace

TEST(TAppEventQueue, handlersRemovedDuringADispatchSkipNobody) {
    const std::vector<TRemovalCase> cases = {
        {"b removes itself",
         [](TAppEventQueue& q, auto& h) { q.removeHandler(h["b"]); },
         {"a", "a.", "b", "b.", "c", "c.", "d", "d."},
         {"a", "a.", "c", "c.", "d", "d."},
         {"b"}},
        {"b removes the handler before it",
         [](TAppEventQueue& q, auto& h) { q.removeHandler(h["a"]); },
         {"a", "a.", "b", "b.", "c", "c.", "d", "d."},
         {"b", "b.", "c", "c.", "d", "d."},
         {"a"}},
        {"b removes the handler after it, which is asked no more",
         [](TAppEventQueue& q, auto& h) { q.removeHandler(h["c"]); },
         {"a", "a.", "b", "b.", "d", "d."},
         {"a", "a.", "b", "b.", "d", "d."},
         {"c"}},
        {"b removes two and itself",
         [](TAppEventQueue& q, auto& h) {
             // a has already processed, b is the one running and c is still ahead: c is skipped,
             // all three are freed, and only d remains.
             q.removeHandler(h["a"]);
             q.removeHandler(h["b"]);
             q.removeHandler(h["c"]);
         },
         {"a", "a.", "b", "b.", "d", "d."},
         {"d", "d."},
         {"a", "b", "c"}},
        {"b removes every handler",
         [](TAppEventQueue& q, auto&) { q.removeHandlers(); },
         {"a", "a.", "b", "b."},
         {},
         {"a", "b", "c", "d"}},
        {"b removes a handler inside a nested dispatch",
         [](TAppEventQueue& q, auto& h) {
             // The nested dispatch reaches every handler, since b's own action returns early on
             // re-entry. c is removed only after the nested dispatch, so the outer dispatch skips
             // c.
             q.process(std::make_unique<TAppEvent>());
             q.removeHandler(h["c"]);
         },
         {"a", "a.", "b", "a", "a.", "b", "b.", "c", "c.", "d", "d.", "b.", "d", "d."},
         {"a", "a.", "b", "b.", "d", "d."},
         {"c"}},
        {"b removes a handler it does not know",
         [](TAppEventQueue& q, auto&) {
             // Removing a handler that was never registered changes nothing and frees nothing.
             qv::TEmbeddedAppEventHandler stranger;
             q.removeHandler(&stranger);
         },
         {"a", "a.", "b", "b.", "c", "c.", "d", "d."},
         {"a", "a.", "b", "b.", "c", "c.", "d", "d."},
         {}},
    };
    for (const TRemovalCase& c : cases) {
        SCOPED_TRACE(c.name);
        TAppEventQueue queue;
        std::vector<std::string> log;
        std::map<std::string, bool> alive;
        std::map<std::string, TWatchedHandler*> handlers;
        // Registers a to d in order and keeps raw pointers so actions can name handlers; the queue
        // owns the handlers.
        for (const char* name : {"a", "b", "c", "d"}) {
            auto handler = std::make_unique<TWatchedHandler>(name, log, alive);
            handlers[name] = handler.get();
            queue.addHandler(std::move(handler));
        }
        // Guards against re-entry: a nested dispatch started by b's action reaches b again, and
        // the guard makes that inner call return at once.
        bool running = false;
        handlers["b"]->action = [&](TAppEvent&) {
            if (running) return;
            running = true;
            c.action(queue, handlers);
            running = false;
        };
        queue.process(std::make_unique<TAppEvent>());
        EXPECT_EQ(log, c.firstDispatch);
        std::vector<std::string> freed;
        for (const auto& [name, isAlive] : alive)
            if (!isAlive) freed.push_back(name);
        EXPECT_EQ(freed, c.freed);
        // The handler count drops by one for each freed handler; for example, removing two others
        // and itself leaves 4 - 3 = 1.
        EXPECT_EQ(queue.getHandlerCount(), 4 - int32_t(c.freed.size()));

        // b's action is cleared only while b is alive, since a freed b's pointer must not be
        // touched; the second dispatch then shows only the removals.
        if (alive["b"]) handlers["b"]->action = {};
        log.clear();
        queue.process(std::make_unique<TAppEvent>());
        EXPECT_EQ(log, c.secondDispatch);
    }
}

// The labelling handler is registered first and logs every event; the second handler accepts only
// updates. "first" and "second" each queue a render, "later2" dismisses the equal-area "later1",
// and renders queue nothing more, giving "first", "second", "later2".
TEST(TAppEventQueue, eventsQueuedDuringADrainAreDispatchedByIt) {
    TLabelledQueue queue;
    std::vector<std::string> nestedDrains;
    int enqueued = 0;
    queue.queue().addHandler(std::make_unique<qv::TEmbeddedAppEventHandler>(
        [](const TAppEvent& event) { return dynamic_cast<const TUiUpdateEvent*>(&event) != nullptr; },
        [&](TAppEvent&) {
            // The flag is true inside a handler while the drain runs.
            EXPECT_TRUE(queue.queue().isProcessingQueuedEvents());
            // A second drain refuses to start.
            const int32_t before = queue.queue().queuedEventCount();
            queue.queue().processQueuedEvents();
            EXPECT_EQ(queue.queue().queuedEventCount(), before);
            // The cap stops further renders from being queued; renders never reach this handler
            // anyway.
            if (enqueued < 2) {
                ++enqueued;
                queue.enqueue("later" + std::to_string(enqueued), render(0, 0, 1, 1)());
            }
        }));
    queue.enqueue("first", update({cPalettes})());
    queue.enqueue("second", update({cLayers})());
    // The second render dismisses the first one, which was not reached yet.
    EXPECT_EQ(queue.drain(), (std::vector<std::string>{"first", "second", "later2"}));
    EXPECT_EQ(queue.queue().queuedEventCount(), 0);
    EXPECT_FALSE(queue.queue().isProcessingQueuedEvents());
}

TEST(TAppEventQueue, anEventQueuedDuringADrainNeverFreesTheOneBeingDispatched) {
    TAppEventQueue queue;
    int alive = 0;
    class TSupersedingEvent : public TCountedEvent {
    public:
        // `value` identifies which instance the handler is looking at.
        TSupersedingEvent(int& alive, int value) : TCountedEvent(alive), value(value) {}
        bool canDismiss(const TAppEvent&) const override { return true; }
        int value;
    };
    std::vector<int> seen;
    queue.addHandler(std::make_unique<qv::TEmbeddedAppEventHandler>(
        [](const TAppEvent&) { return true; },
        [&](TAppEvent& event) {
            // Only superseding events ever reach the handler, because the counted ones are
            // dismissed before the drain gets to them, so this cast does not fail.
            auto& superseding = dynamic_cast<TSupersedingEvent&>(event);
            if (superseding.value == 1) {
                // Dismisses everything it may: the event being dispatched stays alive.
                queue.enqueue(std::make_unique<TSupersedingEvent>(alive, 3));
                // The event being dispatched was neither freed nor overwritten by the new event's
                // dismissals.
                EXPECT_EQ(superseding.value, 1);
            }
            seen.push_back(superseding.value);
        }));
    // Trace: 1, counted, counted gives three live events. Dispatching 1 queues 3, which dismisses
    // the two counted events but not 1, so `seen` is {1, 3} and every event ends up freed.
    queue.enqueue(std::make_unique<TSupersedingEvent>(alive, 1));
    // Queued after the first, so the first stays: a queued event never dismisses a newer one.
    queue.enqueue(std::make_unique<TCountedEvent>(alive));
    queue.enqueue(std::make_unique<TCountedEvent>(alive));
    EXPECT_EQ(queue.queuedEventCount(), 3);
    EXPECT_EQ(alive, 3);
    queue.processQueuedEvents();
    // The two counted events were dismissed before the drain reached them.
    EXPECT_EQ(seen, (std::vector<int>{1, 3}));
    EXPECT_EQ(alive, 0);
    EXPECT_EQ(queue.queuedEventCount(), 0);
}

// The first dispatch throws out of the drain, yet the second event is freed without dispatch and
// the processing flag is reset.
TEST(TAppEventQueue, aDrainThatRaisesStillEmptiesTheQueue) {
    TAppEventQueue queue;
    int alive = 0;
    std::vector<std::string> log;
    bool raise = true;
    queue.addHandler(std::make_unique<TLoggingHandler>("a", log, true, [&] {
        if (raise) throw std::runtime_error("handler failed");
    }));
    queue.enqueue(std::make_unique<TCountedEvent>(alive));
    queue.enqueue(std::make_unique<TCountedEvent>(alive));
    EXPECT_THROW(queue.processQueuedEvents(), std::runtime_error);
    EXPECT_EQ(log, (std::vector<std::string>{"a"}));
    EXPECT_EQ(alive, 0);
    EXPECT_EQ(queue.queuedEventCount(), 0);
    EXPECT_FALSE(queue.isProcessingQueuedEvents());

    // Stops the handler throwing, so a later drain runs normally, showing that the failed drain
    // left the queue usable.
    raise = false;
    queue.enqueue(std::make_unique<TCountedEvent>(alive));
    queue.processQueuedEvents();
    EXPECT_EQ(log, (std::vector<std::string>{"a", "a"}));
    EXPECT_EQ(alive, 0);
}
