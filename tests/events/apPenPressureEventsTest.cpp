#include "events/apPenPressureEvents.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace qv;

namespace penPressureEventsTest {

// Records the pressures the queue hands out, in order.
class TPressureLog : public TAppEventHandler {
public:
    explicit TPressureLog(std::vector<double>& pressures, int& resets)
        : FPressures(pressures), FResets(resets) {}
    bool canProcess(const TAppEvent&) override { return true; }
    void process(TAppEvent& event) override {
        if (const auto* pressure = dynamic_cast<const TPenPressureChangeEvent*>(&event))
            FPressures.push_back(pressure->getPressure());
        if (dynamic_cast<const TPenPressureSettingsResetEvent*>(&event) != nullptr) ++FResets;
    }

private:
    std::vector<double>& FPressures;
    int& FResets;
};

// Queued pressures: a newer one replaces every queued non-zero one, a queued
// 0 stays (the pen's lift must arrive); resets keep one of their kind; the
// two kinds and other events never replace each other.
TEST(TPenPressureEvents, newerPressureReplacesQueuedOnesButNeverALift) {
    struct TCase {
        std::vector<double> queued;
        std::vector<double> delivered;
    };
    const std::vector<TCase> cases = {
        {{0.2, 0.5}, {0.5}},      {{0.2, 0.0}, {0.0}},
        {{0.0, 0.3}, {0.0, 0.3}}, {{0.4, 0.0, 0.6, 0.7}, {0.0, 0.7}},
        {{0.0, 0.0}, {0.0, 0.0}},
    };
    for (const TCase& c : cases) {
        TAppEventQueue queue;
        std::vector<double> pressures;
        int resets = 0;
        queue.addHandler(std::make_unique<TPressureLog>(pressures, resets));
        for (double p : c.queued)
            queue.enqueue(std::make_unique<TPenPressureChangeEvent>(p));
        queue.processQueuedEvents();
        EXPECT_EQ(pressures, c.delivered);
    }
}

TEST(TPenPressureEvents, resetsKeepOneAndTheKindsStayApart) {
    TAppEventQueue queue;
    std::vector<double> pressures;
    int resets = 0;
    queue.addHandler(std::make_unique<TPressureLog>(pressures, resets));
    queue.enqueue(std::make_unique<TPenPressureSettingsResetEvent>());
    queue.enqueue(std::make_unique<TPenPressureChangeEvent>(0.5));
    queue.enqueue(std::make_unique<TPenPressureSettingsResetEvent>());
    queue.enqueue(
        std::make_unique<TUiUpdateEvent>(TUiUpdateElementsSet{TUiUpdateElements::ueBrushAttributes}));
    queue.enqueue(std::make_unique<TPenPressureChangeEvent>(0.7));
    EXPECT_EQ(queue.queuedEventCount(), 3);
    queue.processQueuedEvents();
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(pressures, std::vector<double>{0.7});
    // Neither kind dismisses a plain event.
    EXPECT_FALSE(TPenPressureChangeEvent(0.5).canDismiss(TAppEvent()));
    EXPECT_FALSE(TPenPressureSettingsResetEvent().canDismiss(TPenPressureChangeEvent(0.5)));
}

} // namespace penPressureEventsTest
