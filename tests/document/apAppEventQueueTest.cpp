#include "document/apAppEventQueue.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <memory>
#include <string>
#include <vector>

using qv::TAppEvent;
using qv::TAppEventHandler;
using qv::TAppEventQueue;

namespace {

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
    bool canProcess(const TAppEvent&) override { return FAccepts; }
    void process(TAppEvent&) override {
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
    queue.addHandler(std::make_unique<TLoggingHandler>("c", log, true, [&] {
        // A handler added during the dispatch gets the same event.
        queue.addHandler(std::make_unique<TLoggingHandler>("d", log, true));
    }));
    int alive = 0;
    queue.process(new TCountedEvent(alive), true);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "c", "d"}));
    EXPECT_EQ(alive, 0);

    TCountedEvent kept(alive);
    queue.process(&kept, false);
    EXPECT_EQ(alive, 1);
    queue.process(nullptr, true);
}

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
