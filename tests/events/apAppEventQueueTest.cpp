/*
 * Tests the application event queue and the event classes it carries. process hands one event
 * straight to each accepting handler, in registration order. enqueue holds events until
 * processQueuedEvents drains them, and a newer queued event dismisses older ones it makes
 * redundant. TCountedEvent and TWatchedHandler keep shared counters or maps that show when the
 * queue frees events and handlers, including when a handler throws, removes handlers during a
 * dispatch, or queues events during a drain. The last tests check the process-wide queue, the
 * callback handler, and the constructors and element bit sets of single event types.
 */
#include "events/apAppEventQueue.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"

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

// Raises a shared counter while it lives, so a counter back at zero shows that every counted event
// was freed.
class TCountedEvent : public TAppEvent {
public:
    explicit TCountedEvent(int& alive) : FAlive(alive) { ++FAlive; }
    ~TCountedEvent() override { --FAlive; }

private:
    // A reference: the counter must outlive every event that counts into it.
    int& FAlive;
};

// Logs its name for every event it accepts, and runs an action while processing.
class TLoggingHandler : public TAppEventHandler {
public:
    TLoggingHandler(std::string name, std::vector<std::string>& log, bool accepts,
                    std::function<void()> action = {})
        : FName(std::move(name)), FLog(log), FAccepts(accepts), FAction(std::move(action)) {}
    // Accepts all events or none, fixed at construction.
    bool canProcess(const TAppEvent&) override { return FAccepts; }
    void process(TAppEvent&) override {
        // Logs before running the action, so a handler whose action throws still leaves its name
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
    // b declines, so the expected log has no b; d is added during c's turn and still gets the same
    // event.
    queue.addHandler(std::make_unique<TLoggingHandler>("c", log, true, [&] {
        // A handler added during the dispatch gets the same event.
        queue.addHandler(std::make_unique<TLoggingHandler>("d", log, true));
    }));
    int alive = 0;
    // With true the queue takes ownership of the raw pointer and frees the event after dispatch,
    // bringing alive back to 0.
    queue.process(new TCountedEvent(alive), true);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "c", "d"}));
    EXPECT_EQ(alive, 0);

    TCountedEvent kept(alive);
    // With false the caller keeps ownership, so the stack event stays alive after dispatch.
    queue.process(&kept, false);
    EXPECT_EQ(alive, 1);
    // A null event with ownership passed is accepted without failing.
    queue.process(nullptr, true);
}

// a throws, so b is never called and the log holds only a; the queue still frees the event it
// owns.
TEST(TAppEventQueue, eventIsFreedWhenAHandlerRaises) {
    TAppEventQueue queue;
    std::vector<std::string> log;
    queue.addHandler(
        std::make_unique<TLoggingHandler>("a", log, true, [] { throw std::runtime_error("x"); }));
    queue.addHandler(std::make_unique<TLoggingHandler>("b", log, true));
    int alive = 0;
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

constexpr TUiUpdateElements cPalettes = TUiUpdateElements::ueColorPalettes;
constexpr TUiUpdateElements cLayers = TUiUpdateElements::ueLayers;

// A queue whose events carry labels; draining it lists the labels of the
// events that were still queued, in queue order.
class TLabelledQueue {
public:
    // The single handler accepts every event and records its label, looked up by the event's
    // address; at throws for an address with no label.
    TLabelledQueue() {
        FQueue.addHandler(std::make_unique<qv::TEmbeddedAppEventHandler>(
            [](const TAppEvent&) { return true; },
            [this](TAppEvent& event) { FDrained.push_back(FLabels.at(&event)); }));
    }
    void enqueue(std::string label, std::unique_ptr<TAppEvent> event) {
        // A freed event's address may come back for a new one: the newest label counts.
        FLabels[event.get()] = std::move(label);
        FQueue.enqueue(std::move(event));
    }
    // Clears the record first, so the result lists only the events this drain dispatched.
    std::vector<std::string> drain() {
        FDrained.clear();
        FQueue.processQueuedEvents();
        return FDrained;
    }
    TAppEventQueue& queue() { return FQueue; }

private:
    TAppEventQueue FQueue;
    std::map<const TAppEvent*, std::string> FLabels;
    std::vector<std::string> FDrained;
};

using TEventMaker = std::function<std::unique_ptr<TAppEvent>()>;

// Returns a maker, not an event, so each case builds fresh events.
TEventMaker update(TUiUpdateElementsSet elements) {
    return [elements] { return std::make_unique<TUiUpdateEvent>(elements); };
}
// Builds a render event whose area is given as left, top, width and height; each call makes a new
// event.
TEventMaker render(int32_t left, int32_t top, int32_t width, int32_t height) {
    return [=] {
        return std::make_unique<TRenderCanvasEvent>(TRectangle::fromValues(left, top, width, height));
    };
}

// A named case: the labelled makers to enqueue in order, and the labels expected to survive, in
// queue order.
struct TDismissalCase {
    const char* name;
    std::vector<std::pair<std::string, TEventMaker>> enqueued;
    std::vector<std::string> left;
};

} // namespace

// Dismissal happens while enqueueing: a newer update dismisses an older one whose element set it
// contains, so an equal set counts and an empty set is dismissed by any update. A newer render
// dismisses an older one inside its area; for example render(5, 5, 10, 10) reaches 15, past the
// newer area's edge at 10, so it stays.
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
    // Each case gets its own queue, so labels and dismissals do not carry over between cases.
    for (const TDismissalCase& c : cases) {
        SCOPED_TRACE(c.name);
        TLabelledQueue queue;
        for (const auto& [label, make] : c.enqueued)
            queue.enqueue(label, make());
        // The count before the drain already leaves out dismissed events, which shows that they go
        // at enqueue time.
        EXPECT_EQ(queue.queue().queuedEventCount(), int32_t(c.left.size()));
        EXPECT_EQ(queue.drain(), c.left);
        // After the drain, nothing is left in the queue.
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
        // Dismisses any older queued event, so each such enqueue drops the ones before it.
        bool canDismiss(const TAppEvent&) const override { return true; }
    };
    queue.enqueue(std::make_unique<TSupersedingEvent>(alive));
    queue.enqueue(std::make_unique<TSupersedingEvent>(alive));
    // The second superseding event dismissed and freed the first, leaving one alive.
    EXPECT_EQ(alive, 1);
    // A plain counted event dismisses nothing, so it joins the queue.
    queue.enqueue(std::make_unique<TCountedEvent>(alive));
    // An empty pointer is not queued: the count stays at two.
    queue.enqueue(std::unique_ptr<TAppEvent>());
    EXPECT_EQ(queue.queuedEventCount(), 2);
    // With no handlers, the drain still frees both remaining events.
    queue.processQueuedEvents();
    EXPECT_EQ(queue.queuedEventCount(), 0);
    EXPECT_EQ(alive, 0);

    // Queued events still waiting when the queue ends are freed with it.
    {
        TAppEventQueue ending;
        ending.enqueue(std::make_unique<TCountedEvent>(alive));
    }
    EXPECT_EQ(alive, 0);
}

// No handler accepts the event, so the owned event is freed without any handler being called.
TEST(TAppEventQueue, processFreesAnUnwantedEventAndIgnoresNone) {
    TAppEventQueue queue;
    std::vector<std::string> log;
    queue.addHandler(std::make_unique<TLoggingHandler>("a", log, false));
    int alive = 0;
    queue.process(new TCountedEvent(alive), true);
    EXPECT_EQ(alive, 0);
    EXPECT_TRUE(log.empty());
    // An empty pointer reaches no handler.
    queue.process(std::unique_ptr<TAppEvent>());
    EXPECT_TRUE(log.empty());
}

namespace {

// Knows whether it is alive, and runs an action while it processes.
class TWatchedHandler : public TAppEventHandler {
public:
    // Marks itself alive in the shared map; the destructor marks it dead, so the map shows which
    // handlers the queue has freed.
    TWatchedHandler(std::string name, std::vector<std::string>& log, std::map<std::string, bool>& alive)
        : FName(std::move(name)), FLog(log), FAlive(alive) {
        FAlive[FName] = true;
    }
    ~TWatchedHandler() override { FAlive[FName] = false; }
    bool canProcess(const TAppEvent&) override { return true; }
    // Logs the name again after the action, with "." if the handler is still alive and "!" if
    // freed; every expected log here shows ".", so a removal during a dispatch does not free the
    // handler before its process returns.
    void process(TAppEvent& event) override {
        FLog.push_back(FName);
        if (action) action(event);
        // Still here after whatever the action removed.
        FLog.push_back(FName + (FAlive[FName] ? "." : "!"));
    }

    // Public, so a test can install b's action after construction and clear it later.
    std::function<void(TAppEvent&)> action;

private:
    std::string FName;
    std::vector<std::string>& FLog;
    std::map<std::string, bool>& FAlive;
};

// freed lists the handlers dead after the first dispatch, in name order, since the map keeps names
// sorted.
struct TRemovalCase {
    const char* name;
    // What handler b does while it processes the first event.
    std::function<void(TAppEventQueue&, std::map<std::string, TWatchedHandler*>&)> action;
    std::vector<std::string> firstDispatch;
    std::vector<std::string> secondDispatch;
    std::vector<std::string> freed;
};

} // namespace

// Removing an earlier handler or b itself does not skip c or d in the current dispatch. A removed
// later handler is not asked again. Removing all handlers ends the dispatch after b.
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
             // The nested dispatch reaches b again, but the running guard skips the action, so a
             // full pass a to d is logged inside b's turn before c is removed.
             q.process(std::make_unique<TAppEvent>());
             q.removeHandler(h["c"]);
         },
         {"a", "a.", "b", "a", "a.", "b", "b.", "c", "c.", "d", "d.", "b.", "d", "d."},
         {"a", "a.", "b", "b.", "d", "d."},
         {"c"}},
        {"b removes a handler it does not know",
         [](TAppEventQueue& q, auto&) {
             // A handler that was never registered, so removing it changes nothing.
             qv::TEmbeddedAppEventHandler stranger;
             q.removeHandler(&stranger);
         },
         {"a", "a.", "b", "b.", "c", "c.", "d", "d."},
         {"a", "a.", "b", "b.", "c", "c.", "d", "d."},
         {}},
    };
    for (const TRemovalCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the queue, which frees its handlers first.
        std::vector<std::string> log;
        std::map<std::string, bool> alive;
        TAppEventQueue queue;
        std::map<std::string, TWatchedHandler*> handlers;
        for (const char* name : {"a", "b", "c", "d"}) {
            auto handler = std::make_unique<TWatchedHandler>(name, log, alive);
            handlers[name] = handler.get();
            queue.addHandler(std::move(handler));
        }
        // Keeps b's action from running the case again inside the nested dispatch of the fifth
        // case.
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
        // Every removed handler is freed by the end of the dispatch, so the count drops by the
        // number freed.
        EXPECT_EQ(queue.getHandlerCount(), 4 - int32_t(c.freed.size()));

        // Cleared only while b lives, since a freed b's pointer in handlers dangles; the second
        // dispatch then shows which handlers remain.
        if (alive["b"]) handlers["b"]->action = {};
        log.clear();
        queue.process(std::make_unique<TAppEvent>());
        EXPECT_EQ(log, c.secondDispatch);
    }
}

// The second handler accepts only updates; each of the first two it sees queues a render. later2
// dismisses later1 before the drain reaches it, so the drain dispatches first, second and later2.
TEST(TAppEventQueue, eventsQueuedDuringADrainAreDispatchedByIt) {
    TLabelledQueue queue;
    std::vector<std::string> nestedDrains;
    int enqueued = 0;
    queue.queue().addHandler(std::make_unique<qv::TEmbeddedAppEventHandler>(
        [](const TAppEvent& event) { return dynamic_cast<const TUiUpdateEvent*>(&event) != nullptr; },
        [&](TAppEvent&) {
            EXPECT_TRUE(queue.queue().isProcessingQueuedEvents());
            // A second drain refuses to start.
            const int32_t before = queue.queue().queuedEventCount();
            // A nested drain returns at once without dispatching, so the count is unchanged.
            queue.queue().processQueuedEvents();
            EXPECT_EQ(queue.queue().queuedEventCount(), before);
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

// While event 1 is dispatched it queues event 3, which may dismiss any older event. The two
// counted events are dismissed and freed, but event 1 itself stays alive until its dispatch ends.
TEST(TAppEventQueue, anEventQueuedDuringADrainNeverFreesTheOneBeingDispatched) {
    TAppEventQueue queue;
    int alive = 0;
    class TSupersedingEvent : public TCountedEvent {
    public:
        TSupersedingEvent(int& alive, int value) : TCountedEvent(alive), value(value) {}
        bool canDismiss(const TAppEvent&) const override { return true; }
        int value;
    };
    std::vector<int> seen;
    queue.addHandler(std::make_unique<qv::TEmbeddedAppEventHandler>(
        [](const TAppEvent&) { return true; },
        [&](TAppEvent& event) {
            auto& superseding = dynamic_cast<TSupersedingEvent&>(event);
            if (superseding.value == 1) {
                // Dismisses everything it may: the event being dispatched stays alive.
                queue.enqueue(std::make_unique<TSupersedingEvent>(alive, 3));
                // Event 1 still holds its value after the enqueue, so it was not freed.
                EXPECT_EQ(superseding.value, 1);
            }
            seen.push_back(superseding.value);
        }));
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

// The first event throws, so the second is never dispatched, yet the drain frees it, empties the
// queue and clears its processing state, so a later drain works.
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

    raise = false;
    queue.enqueue(std::make_unique<TCountedEvent>(alive));
    queue.processQueuedEvents();
    EXPECT_EQ(log, (std::vector<std::string>{"a", "a"}));
    EXPECT_EQ(alive, 0);
}

// Freeing the process-wide queue frees its queued events and sets the global pointer back to null.
TEST(TAppEventQueue, processWideInstance) {
    qv::createAppEventQueue();
    ASSERT_NE(qv::getAppEventQueue(), nullptr);
    int alive = 0;
    qv::getAppEventQueue()->enqueue(std::make_unique<TCountedEvent>(alive));
    qv::freeAppEventQueue();
    EXPECT_EQ(qv::getAppEventQueue(), nullptr);
    EXPECT_EQ(alive, 0);
}

// Without callbacks the handler accepts nothing, and calling process does nothing.
TEST(TEmbeddedAppEventHandler, acceptsNothingWithoutItsCallbacks) {
    qv::TEmbeddedAppEventHandler handler;
    TAppEvent event;
    EXPECT_FALSE(handler.canProcess(event));
    handler.process(event);

    int processed = 0;
    handler.onEmbeddedAppEventProcess = [&](TAppEvent&) { ++processed; };
    TAppEventQueue queue;
    // The handler is moved into the queue; registered keeps a pointer to the queue's copy for
    // later changes.
    auto owned = std::make_unique<qv::TEmbeddedAppEventHandler>(std::move(handler));
    qv::TEmbeddedAppEventHandler* registered = owned.get();
    queue.addHandler(std::move(owned));
    queue.process(std::make_unique<TAppEvent>());
    EXPECT_EQ(processed, 0);
    // A callback set after registration takes effect at the next dispatch.
    registered->onEmbeddedAppEventCanProcess = [](const TAppEvent&) { return true; };
    queue.process(std::make_unique<TAppEvent>());
    EXPECT_EQ(processed, 1);
    queue.removeHandler(registered);
    EXPECT_EQ(queue.getHandlerCount(), 0);
}

// Each element sets the bit at its ordinal: the first element is bit 0, giving 1, and
// ueColorPalettes gives bit 20.
TEST(TUiUpdateEvent, elementsAreBitsByOrdinal) {
    EXPECT_EQ(TUiUpdateElementsSet{TUiUpdateElements::ueAllProjectElements}.bits(), 1u);
    EXPECT_EQ(TUiUpdateElementsSet{TUiUpdateElements::ueColorPalettes}.bits(), uint64_t(1) << 20);
    EXPECT_EQ(TUiUpdateElementsSet{TUiUpdateElements::uePatternDrawingModeChanged}.bits(), uint64_t(1) << 39);
    EXPECT_EQ(TUiUpdateElementsSet{TUiUpdateElements::ueSnapGridStateChanged}.bits(), uint64_t(1) << 36);

    using E = TUiUpdateElements;
    // The preset sets are compared by their bits, so adding or reordering elements changes them.
    EXPECT_EQ(
        qv::frameChangeUiUpdateElements,
        (TUiUpdateElementsSet{E::ueActiveFramePixelDisplay, E::ueAnimationSettings, E::ueColorPalettes}));
    // Bits 1, 5, 6, 10, 20, 21 and 23.
    EXPECT_EQ(qv::frameStructureUiUpdateElements.bits(), 0xB00462u);
    // Bits 1, 3, 4, 20 and 23.
    EXPECT_EQ(qv::paletteUiUpdateElements.bits(), 0x90001Au);
    // Bits 1, 3, 4, 12, 14 and 20.
    EXPECT_EQ(qv::layerUiUpdateElements.bits(), 0x10501Au);
    // Bits 1, 3 to 8, 10, 12, 15, 20 to 23.
    EXPECT_EQ(qv::fullUiUpdateElements.bits(), 0xF095FAu);

    const int sender = 0;
    // The sender is stored as given; the single-argument form leaves it null.
    TUiUpdateEvent fromSender(&sender, {E::ueLayers});
    EXPECT_EQ(fromSender.getSender(), &sender);
    EXPECT_EQ(TUiUpdateEvent({E::ueLayers}).getSender(), nullptr);
    // The palette refresh that the frame buttons queue after their direct update.
    EXPECT_EQ(qv::frameChangeUiUpdateElements - TUiUpdateElementsSet{E::ueColorPalettes},
              (TUiUpdateElementsSet{E::ueActiveFramePixelDisplay, E::ueAnimationSettings}));
}

// The plain constructor sets frame index -1, an empty layer id, no modified planes and
// defined-frame coverage. Each factory fills the layer, frame, coverage and backup flag as listed
// in cases below.
TEST(TFrameModificationEvent, constructorsTakeTheProjectState) {
    using qv::TFrameContainerType;
    using qv::TFrameModificationEvent;
    using qv::TPlaneTypeSet;
    using TCoverage = TFrameModificationEvent::TCoverage;
    const TFrameContainerType colour = TFrameContainerType::fctIndexedColor;
    const TFrameContainerType alpha = TFrameContainerType::fctAlpha;

    qv::TProject project;
    ASSERT_TRUE(project.getLayerStack().setDimensions(TPlaneTypeSet{colour}, 40, 30, 1));
    ASSERT_TRUE(project.setFrameCount(7));
    // Sets the active frame to 7 so the active-frame factories can be checked against that index.
    project.setActiveFrameIndex(7);
    ASSERT_EQ(project.getActiveFrameIndex(), 7);
    const std::string active = project.getActiveLayerId();
    ASSERT_FALSE(active.empty());
    const TRectangle whole = TRectangle::fromValues(0, 0, 40, 30);
    const TRectangle area = TRectangle::fromValues(3, 4, 5, 6);

    TFrameModificationEvent plain(&project);
    EXPECT_EQ(plain.getFrameIndex(), -1);
    EXPECT_EQ(plain.getLayerId(), "");
    EXPECT_EQ(plain.getPixelModifiedPlanes(), TPlaneTypeSet{});
    EXPECT_EQ(plain.getCoverage(), TCoverage::coDefinedFrame);
    EXPECT_FALSE(plain.getProcessActiveFrameBackup());
    EXPECT_TRUE(plain.getPixelModifiedArea(colour).isEmpty());
    // Adding an area marks its plane as modified; adding the whole picture after a smaller area
    // leaves the whole picture as that plane's area.
    plain.addPixelModifiedArea(alpha, area);
    plain.addPixelModifiedArea(alpha, whole);
    EXPECT_EQ(plain.getPixelModifiedPlanes(), TPlaneTypeSet{alpha});
    EXPECT_EQ(plain.getPixelModifiedArea(alpha), whole);
    EXPECT_TRUE(plain.getPixelModifiedArea(colour).isEmpty());

    struct TCase {
        const char* name;
        std::function<std::unique_ptr<TFrameModificationEvent>()> make;
        std::string layerId;
        int32_t frameIndex;
        TRectangle area;
        TCoverage coverage;
        bool backup;
    };
    const std::vector<TCase> cases = {
        {"for a frame", [&] { return TFrameModificationEvent::createForFrame(&project, "{other}", 3); },
         "{other}", 3, whole, TCoverage::coDefinedFrame, false},
        {"for the active frame", [&] { return TFrameModificationEvent::createForActiveFrame(&project); },
         active, 7, whole, TCoverage::coDefinedFrame, true},
        {"for an area of the active frame",
         [&] { return TFrameModificationEvent::createForActiveFrame(&project, area); }, active, 7, area,
         TCoverage::coDefinedFrame, true},
        {"for the active layer", [&] { return TFrameModificationEvent::createForActiveLayer(&project); }, "",
         -1, whole, TCoverage::coAllFramesOfLayer, false},
        {"for an area of the active layer",
         [&] { return TFrameModificationEvent::createForActiveLayer(&project, area); }, "", -1, area,
         TCoverage::coAllFramesOfLayer, false},
        {"for all frames", [&] { return TFrameModificationEvent::createForAllFrames(&project); }, "", -1,
         whole, TCoverage::coAllFramesOfAllLayers, false},
    };
    // Sets the enabled planes directly; each factory marks exactly those planes as modified, and
    // alpha's area stays empty when alpha is off.
    for (bool alphaEnabled : {false, true}) {
        project.getLayerStack().FEnabledPlanes =
            alphaEnabled ? TPlaneTypeSet{colour, alpha} : TPlaneTypeSet{colour};
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (alphaEnabled ? " with alpha" : ""));
            const std::unique_ptr<TFrameModificationEvent> event = c.make();
            EXPECT_EQ(event->getProject(), &project);
            EXPECT_EQ(event->getLayerId(), c.layerId);
            EXPECT_EQ(event->getFrameIndex(), c.frameIndex);
            EXPECT_EQ(event->getCoverage(), c.coverage);
            EXPECT_EQ(event->getProcessActiveFrameBackup(), c.backup);
            EXPECT_EQ(event->getPixelModifiedPlanes(),
                      (alphaEnabled ? TPlaneTypeSet{colour, alpha} : TPlaneTypeSet{colour}));
            EXPECT_EQ(event->getPixelModifiedArea(colour), c.area);
            EXPECT_EQ(event->getPixelModifiedArea(alpha), alphaEnabled ? c.area : TRectangle{});
        }
    }
}

// Centres are midpoints: from (1, 2) and (4, 8) the centre is (2.5, 5.0); from (-3, 0) and (2, 1)
// it is (-0.5, 0.5).
TEST(TInformationEvents, constructors) {
    using qv::TFloatPoint;
    using qv::TObjectSizeInfoElement;
    using qv::TObjectSizeInfoElements;
    using qv::TObjectStartEndInfoEvent;
    using qv::TPoint;

    EXPECT_TRUE(qv::TCursorPositionInfoEvent().isEmpty());
    const qv::TCursorPositionInfoEvent cursor(TFloatPoint::from(2.5, 3.0), true);
    EXPECT_FALSE(cursor.isEmpty());
    EXPECT_TRUE(cursor.getShowFraction());

    EXPECT_TRUE(TObjectStartEndInfoEvent().isEmpty());
    const TObjectStartEndInfoEvent points(TFloatPoint::from(1.0, 2.0), TFloatPoint::from(4.0, 8.0));
    EXPECT_FALSE(points.isEmpty());
    EXPECT_DOUBLE_EQ(points.getCenterPosition().x(), 2.5);
    EXPECT_DOUBLE_EQ(points.getCenterPosition().y(), 5.0);
    const TObjectStartEndInfoEvent integers(TPoint{-3, 0}, TPoint{2, 1});
    EXPECT_DOUBLE_EQ(integers.getStartPosition().x(), -3.0);
    EXPECT_DOUBLE_EQ(integers.getCenterPosition().x(), -0.5);
    EXPECT_DOUBLE_EQ(integers.getCenterPosition().y(), 0.5);
    // From the top-left to the bottom-right pixel.
    const TObjectStartEndInfoEvent rectangle(TRectangle::fromValues(2, 3, 4, 5));
    EXPECT_DOUBLE_EQ(rectangle.getStartPosition().x(), 2.0);
    EXPECT_DOUBLE_EQ(rectangle.getStartPosition().y(), 3.0);
    EXPECT_DOUBLE_EQ(rectangle.getEndPosition().x(), 5.0);
    EXPECT_DOUBLE_EQ(rectangle.getEndPosition().y(), 7.0);
    EXPECT_DOUBLE_EQ(rectangle.getCenterPosition().x(), 3.5);
    EXPECT_DOUBLE_EQ(rectangle.getCenterPosition().y(), 5.0);
    // A rectangle of width 0 gives an end position of (0, 0).
    const TObjectStartEndInfoEvent empty(TRectangle::fromValues(6, 7, 0, 3));
    EXPECT_DOUBLE_EQ(empty.getEndPosition().x(), 0.0);
    EXPECT_DOUBLE_EQ(empty.getEndPosition().y(), 0.0);

    EXPECT_TRUE(TObjectSizeInfoEvent().getElements().isEmpty());
    const TObjectSizeInfoEvent size(TPoint{7, 8});
    EXPECT_EQ(size.getWidth(), 7);
    EXPECT_EQ(size.getHeight(), 8);
    EXPECT_EQ(size.getElements(), TObjectSizeInfoElements{TObjectSizeInfoElement::osieSize});
    // Built from a rectangle, the event takes the rectangle's width, here 9.
    EXPECT_EQ(TObjectSizeInfoEvent(TRectangle::fromValues(1, 1, 9, 4)).getWidth(), 9);
    const TObjectSizeInfoEvent angled(3, 4, 30.0);
    EXPECT_EQ(angled.getElements(),
              (TObjectSizeInfoElements{TObjectSizeInfoElement::osieSize, TObjectSizeInfoElement::osieAngle}));
    EXPECT_DOUBLE_EQ(angled.getAngle(), 30.0);

    const qv::TColorUnderCursorChangedEvent colour(12, 255);
    EXPECT_EQ(colour.getColorIndex(), 12);
    EXPECT_EQ(colour.getAlphaIndex(), 255);

    TProjectEvent withoutProject({TProjectEventElements::peProjectChanged}, nullptr);
    EXPECT_FALSE(withoutProject.hasProject());
    EXPECT_TRUE(withoutProject.getElements().contains(TProjectEventElements::peProjectChanged));
}

// The handler writes its answer into the event. The caller keeps ownership with false, so it can
// read the result after process; the result is 6 because the buttons include mbYes.
TEST(TMessagePopupEvent, aHandlerAnswersThroughTheEvent) {
    TAppEventQueue queue;
    queue.addHandler(std::make_unique<qv::TEmbeddedAppEventHandler>(
        [](const TAppEvent& event) { return dynamic_cast<const TMessagePopupEvent*>(&event) != nullptr; },
        [](TAppEvent& event) {
            auto& popup = static_cast<TMessagePopupEvent&>(event);
            popup.setMsgDlgResult(popup.getMsgDlgButtons().contains(qv::TMsgDlgBtn::mbYes) ? 6 : 1);
        }));
    TMessagePopupEvent question("Revert?", qv::TMsgDlgType::mtConfirmation,
                                {qv::TMsgDlgBtn::mbYes, qv::TMsgDlgBtn::mbNo});
    // The result starts at 0 before any handler answers.
    EXPECT_EQ(question.getMsgDlgResult(), 0);
    queue.process(&question, false);
    EXPECT_EQ(question.getMsgDlgResult(), 6);
}

TEST(TAppEventQueue, aHandlerMayRemoveItselfWhileItIsFreed) {
    // Ends its registration from its destructor, as objects that own a
    // registration do.
    class TSelfRemovingHandler : public TAppEventHandler {
    public:
        TSelfRemovingHandler(TAppEventQueue& queue, int& alive) : FQueue(queue), FAlive(alive) { ++FAlive; }
        ~TSelfRemovingHandler() override {
            FQueue.removeHandler(this);
            --FAlive;
        }
        bool canProcess(const TAppEvent&) override { return false; }
        void process(TAppEvent&) override {}

    private:
        TAppEventQueue& FQueue;
        int& FAlive;
    };
    int alive = 0;
    auto queue = std::make_unique<TAppEventQueue>();
    auto first = std::make_unique<TSelfRemovingHandler>(*queue, alive);
    TAppEventHandler* firstHandler = first.get();
    queue->addHandler(std::move(first));
    queue->addHandler(std::make_unique<TSelfRemovingHandler>(*queue, alive));
    queue->addHandler(std::make_unique<TSelfRemovingHandler>(*queue, alive));
    // The removed handler is freed at once; its destructor's second removeHandler call on itself
    // is tolerated, leaving two alive.
    queue->removeHandler(firstHandler);
    EXPECT_EQ(alive, 2);
    EXPECT_EQ(queue->getHandlerCount(), 2);
    // removeHandlers frees both handlers, even though each destructor calls removeHandler during
    // the removal.
    queue->removeHandlers();
    EXPECT_EQ(alive, 0);
    queue->addHandler(std::make_unique<TSelfRemovingHandler>(*queue, alive));
    queue->addHandler(std::make_unique<TSelfRemovingHandler>(*queue, alive));
    // Destroying the queue frees its handlers, whose destructors call removeHandler on the queue
    // that is being destroyed.
    queue.reset();
    EXPECT_EQ(alive, 0);
}
