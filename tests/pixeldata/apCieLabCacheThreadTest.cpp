#include "pixeldata/apColorProcessing.h"

#include <gtest/gtest.h>

#include <atomic>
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

// Every thread keeps its own entries: a value planted by one thread is never
// the answer in another, and clearing reaches the entries of every thread.
TEST(TCieLabCacheThreads, threadsKeepTheirOwnEntriesAndClearReachesAll) {
    freeCieLabCache();
    float real[3];
    TColorProcessing::RGB2CIELAB(9, 9, 9, real[0], real[1], real[2]);
    createCieLabCache();
    getCieLabCache()->setCieLABValue(9, 9, 9, 1.5f, 2.5f, 3.5f);
    float seen[3] = {0, 0, 0};
    std::thread other([&] { TColorProcessing::RGB2CIELAB(9, 9, 9, seen[0], seen[1], seen[2]); });
    other.join();
    EXPECT_EQ(seen[0], real[0]);
    EXPECT_EQ(seen[2], real[2]);

    getCieLabCache()->clear();
    float mine[3];
    TColorProcessing::RGB2CIELAB(9, 9, 9, mine[0], mine[1], mine[2]);
    EXPECT_EQ(mine[0], real[0]);
    freeCieLabCache();
}

// Eight threads read and fill the cache while another clears it again and
// again: every answer stays the uncached one.
TEST(TCieLabCacheThreads, eightThreadsWhileTheCacheIsCleared) {
    constexpr int cPairs = 600;
    auto colourOf = [](int i, int salt) { return TColorRGB(uint32_t(i * 40503u + salt * 977u) & 0xFFFFFFu); };
    freeCieLabCache();
    std::vector<double> expected(cPairs);
    for (int i = 0; i < cPairs; ++i) {
        const TColorRGB a = colourOf(i, 3), b = colourOf(i, 5);
        expected[i] = TColorProcessing::getPerceivedDistance(a.red(), a.green(), a.blue(), b.red(), b.green(),
                                                             b.blue());
    }
    createCieLabCache();
    std::atomic<bool> done{false};
    std::vector<std::vector<double>> results(8, std::vector<double>(cPairs));
    std::thread clearer([&] {
        while (!done.load())
            getCieLabCache()->clear();
    });
    std::vector<std::thread> workers;
    for (int t = 0; t < 8; ++t)
        workers.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round)
                for (int i = 0; i < cPairs; ++i) {
                    const TColorRGB a = colourOf(i, 3), b = colourOf(i, 5);
                    results[t][i] = TColorProcessing::getPerceivedDistance(a.red(), a.green(), a.blue(),
                                                                           b.red(), b.green(), b.blue());
                }
        });
    for (std::thread& worker : workers)
        worker.join();
    done = true;
    clearer.join();
    freeCieLabCache();
    for (int t = 0; t < 8; ++t)
        for (int i = 0; i < cPairs; ++i)
            ASSERT_EQ(results[t][i], expected[i]) << t << " " << i;
}
