#include "canvas/apMultiThreadingUtils.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <thread>
#include <vector>

using qv::TMultiThreadingUtils;

namespace qvtest_multithreading {

TEST(TMultiThreadingUtils, everyBandRunsOnceAndTheFirstErrorReachesTheCaller) {
    std::vector<std::atomic<int32_t>> runs(37);
    TMultiThreadingUtils::runBands(runs.size(), [&](size_t band) { runs[band].fetch_add(1); });
    for (size_t k = 0; k < runs.size(); ++k)
        EXPECT_EQ(runs[k].load(), 1) << k;
    EXPECT_THROW(TMultiThreadingUtils::runBands(8,
                                                [](size_t band) {
                                                    if (band == 5) throw std::runtime_error("band 5");
                                                }),
                 std::runtime_error);
}

// Bands started from inside a band (a floating selection mapped in bands
// while the layer renderer draws in bands, under the overlay's lock): the
// thread that waits for the inner bands must not run a band of the outer
// run meanwhile, which would take that lock a second time on one thread.
// (On two cores the pool rarely leaves a thread waiting there; with more
// cores an unisolated wait is caught at once.)
TEST(TMultiThreadingUtils, aThreadWaitingForInnerBandsRunsNoOuterBand) {
    thread_local bool insideOuterBand = false;
    std::atomic<int32_t> reentered{0}, innerRuns{0};
    TMultiThreadingUtils::runBands(64, [&](size_t) {
        if (insideOuterBand) reentered.fetch_add(1);
        insideOuterBand = true;
        TMultiThreadingUtils::runBands(4, [&](size_t) {
            innerRuns.fetch_add(1);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        });
        insideOuterBand = false;
    });
    EXPECT_EQ(innerRuns.load(), 64 * 4);
    EXPECT_EQ(reentered.load(), 0);
}

} // namespace qvtest_multithreading
