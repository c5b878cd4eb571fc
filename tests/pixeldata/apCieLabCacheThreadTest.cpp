#include "pixeldata/apColorProcessing.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace qv;

// Two threads share the process-wide Lab and distance cache, as the
// renderer's band tasks do. Enough distinct colours pass through it that
// both maps are emptied several times while the other thread reads them.
TEST(TCieLabCacheThreads, twoThreadsShareThePerceivedDistanceCache) {
    constexpr int cPairs = 2500;
    auto colourOf = [](int i, int salt) { return TColorRGB(uint32_t(i * 2654435761u + salt) & 0xFFFFFFu); };

    // Reference values computed without any cache.
    freeCieLabCache();
    std::vector<double> expected(cPairs);
    for (int i = 0; i < cPairs; ++i) {
        const TColorRGB a = colourOf(i, 1), b = colourOf(i, 7);
        expected[i] = TColorProcessing::getPerceivedDistance(a.red(), a.green(), a.blue(), b.red(), b.green(),
                                                             b.blue());
    }

    createCieLabCache();
    std::vector<double> results[2] = {std::vector<double>(cPairs), std::vector<double>(cPairs)};
    auto work = [&](int thread) {
        for (int round = 0; round < 2; ++round)
            for (int k = 0; k < cPairs; ++k) {
                // The threads walk the pairs in opposite directions.
                const int i = thread == 0 ? k : cPairs - 1 - k;
                const TColorRGB a = colourOf(i, 1), b = colourOf(i, 7);
                results[thread][i] = TColorProcessing::getPerceivedDistance(a.red(), a.green(), a.blue(),
                                                                            b.red(), b.green(), b.blue());
            }
    };
    std::thread first(work, 0), second(work, 1);
    first.join();
    second.join();
    freeCieLabCache();

    for (int i = 0; i < cPairs; ++i) {
        ASSERT_EQ(results[0][i], expected[i]) << i;
        ASSERT_EQ(results[1][i], expected[i]) << i;
    }
}
